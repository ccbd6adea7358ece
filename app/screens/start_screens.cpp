/*
 * Builds the two first-run pages as centred columns of plain-text labels and buttons, and decides
 * which page is due. Each page passes the user's choice to a callback given at construction and
 * lets only the first press through. The callback runs under runGuarded, so a thrown
 * std::exception is logged instead of leaving the click handler. startStepFor picks the page:
 * language first, then welcome, then ready.
 */
#include "screens/start_screens.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "platform/log.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/brand_logo.h"

namespace velorin {
namespace {

// Plain text format keeps markup-like characters in the copy literal, and word wrap lets long
// translations break instead of widening the page.
QLabel* label(const QString& text, const TextStyle& style, QWidget* parent, Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(align);
    applyFont(l, style);
    return l;
}

// The key becomes the object name, so the button can be looked up by it. The kind goes into a
// dynamic property, and every button gets the same font of size 14, weight 500.
QPushButton* button(const QString& text, const QString& key, const char* kind, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(key);
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setCursor(Qt::PointingHandCursor);
    applyFont(b, 14, 500);
    return b;
}

// A column inside 24 px of margin whose free height is split evenly above and below.
QVBoxLayout* centredColumn(QWidget* page) {
    // Marks the widget as a page and turns on WA_StyledBackground, without which a plain QWidget
    // does not paint a stylesheet background.
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above and below centre the column vertically. With no spare height both
    // shrink to zero and the column starts at the 24 px margin.
    outer->addStretch(1);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

void runGuarded(const char* what, const std::function<void()>& action) {
    // An empty callback does nothing. Only std::exception is caught and logged under the step's
    // name; any other exception still propagates.
    if (!action) return;
    try {
        action();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << what << "failed:" << e.what();
    }
}

}  // namespace

// Language comes before welcome: (false, true) still gives language, (true, false) gives welcome
// and (true, true) gives ready.
StartStep startStepFor(bool uiLanguageChosen, bool welcomeSeen) {
    if (!uiLanguageChosen) return StartStep::language;
    if (!welcomeSeen) return StartStep::welcome;
    return StartStep::ready;
}

LanguageStartScreen::LanguageStartScreen(std::function<void(UiLanguage)> onChoose, QWidget* parent)
    : QWidget(parent), _onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("language-start"));
    const ThemeData& theme = currentTheme();
    auto* column = centredColumn(this);
    column->addWidget(new BrandLogo(120, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    TextStyle brand = theme.text.headlineSmall;
    brand.weight = 600;
    auto* name = label(QStringLiteral("Velorin"), brand, this, Qt::AlignHCenter);
    name->setProperty("role", QStringLiteral("primary"));
    column->addWidget(name);
    column->addSpacing(4);
    auto* second = label(QStringLiteral("Velorin"), theme.text.titleMedium, this, Qt::AlignHCenter);
    second->setProperty("role", QStringLiteral("muted"));
    column->addWidget(second);
    column->addSpacing(32);
    // Both lines always: no language is chosen yet.
    column->addWidget(label(AppCopy(UiLanguage::en).languageTitle() + QLatin1Char('\n') +
                                QStringLiteral("Хэлээ сонгоно уу"),
                            theme.text.titleMedium, this, Qt::AlignHCenter));
    column->addSpacing(24);
    auto* english = button(QStringLiteral("English"), QStringLiteral("choose-english"), "filled", this);
    auto* mongolian = button(QStringLiteral("Монгол"), QStringLiteral("choose-mongolian"), "filled", this);
    column->addWidget(english);
    column->addSpacing(12);
    column->addWidget(mongolian);
    connect(english, &QPushButton::clicked, this, [this] { choose(UiLanguage::en); });
    connect(mongolian, &QPushButton::clicked, this, [this] { choose(UiLanguage::mn); });
}

void LanguageStartScreen::choose(UiLanguage language) {
    // The flag is set before the callback runs. A second click, even after a callback that threw,
    // is ignored, although both buttons stay enabled.
    if (_chosen) return;
    _chosen = true;
    runGuarded("Language choice", [&] { _onChoose(language); });
}

WelcomeStartScreen::WelcomeStartScreen(UiLanguage language, std::function<void()> onCreateProfile,
                                       std::function<void()> onNotNow, QWidget* parent)
    : QWidget(parent), _onCreateProfile(std::move(onCreateProfile)), _onNotNow(std::move(onNotNow)) {
    setObjectName(QStringLiteral("welcome-start"));
    // The page's own language, not the scope's.
    const AppCopy copy(language);
    const ThemeData& theme = currentTheme();
    auto* column = centredColumn(this);
    column->addWidget(new BrandLogo(72, this), 0, Qt::AlignLeft);
    column->addSpacing(24);
    column->addWidget(label(copy.welcomeTitle(), theme.text.headlineSmall, this, Qt::AlignLeft));
    column->addSpacing(12);
    column->addWidget(label(copy.welcomeBody(), theme.text.bodyLarge, this, Qt::AlignLeft));
    column->addSpacing(12);
    auto* offline = label(copy.welcomeOffline(), theme.text.bodyMedium, this, Qt::AlignLeft);
    offline->setProperty("role", QStringLiteral("muted"));
    column->addWidget(offline);
    column->addSpacing(32);
    auto* create = button(copy.createProfile(), QStringLiteral("welcome-create-profile"), "filled", this);
    auto* skip = button(copy.notNow(), QStringLiteral("welcome-skip"), "text", this);
    column->addWidget(create);
    column->addSpacing(8);
    column->addWidget(skip);
    _buttons = {create, skip};
    connect(create, &QPushButton::clicked, this, [this] { act(_onCreateProfile); });
    connect(skip, &QPushButton::clicked, this, [this] { act(_onNotNow); });
}

void WelcomeStartScreen::act(const std::function<void()>& action) {
    // Both buttons are disabled and the flag is set before the action runs. An action that throws
    // therefore leaves the page inert rather than offering the other choice.
    if (_acted) return;
    _acted = true;
    for (QPushButton* b : _buttons) b->setEnabled(false);
    runGuarded("Welcome step", action);
}

}  // namespace velorin
