/*
 * Builds a card that explains linking an account, with an optional filled Connect button and a
 * text-style Later button. Labels and buttons are created empty, and the callback given to
 * AppCopyScope::follow fills in every text in the language that copy carries. When that language
 * is not Mongolian, the card also shows the Mongolian title and body beneath the main text.
 */
#include "widgets/account_link_guide.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/flow_layout.h"
#include "widgets/plain_label.h"

namespace velorin {
namespace {

// Makes a wrapping label whose object name is the given key. Plain-text format keeps the copy from
// being read as rich text, and the optional role property feeds the styling, for example "muted".
QLabel* guideLabel(QWidget* parent, const QString& key, double size, int weight = 400, const char* role = nullptr) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, size, weight);
    return label;
}

}  // namespace

AccountLinkGuide::AccountLinkGuide(std::function<void()> onConnect, std::function<void()> onLater, bool showConnect,
                                   QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("accountLinkGuide"));
    setProperty("role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    _title = guideLabel(this, QStringLiteral("accountLinkGuideTitle"), 16, 700);
    _body = guideLabel(this, QStringLiteral("accountLinkGuideBody"), 16);
    _reassurance = guideLabel(this, QStringLiteral("accountLinkGuideReassurance"), 14);
    _mnTitle = guideLabel(this, QStringLiteral("accountLinkGuideMnTitle"), 14, 700, "muted");
    _mnBody = guideLabel(this, QStringLiteral("accountLinkGuideMnBody"), 14, 400, "muted");
    column->addWidget(_title);
    column->addSpacing(8);
    column->addWidget(_body);
    column->addSpacing(6);
    column->addWidget(_reassurance);
    // The gaps are real widgets with fixed heights rather than layout spacing, so they can be
    // hidden together with the Mongolian labels and leave no empty space.
    auto* mnGap = new QWidget(this);
    mnGap->setFixedHeight(10);
    column->addWidget(mnGap);
    column->addWidget(_mnTitle);
    auto* mnInnerGap = new QWidget(this);
    mnInnerGap->setFixedHeight(4);
    column->addWidget(mnInnerGap);
    column->addWidget(_mnBody);

    // The Connect button needs both the flag and a callback. The button row is built if either
    // showConnect or onLater is set.
    const bool connectShown = showConnect && onConnect;
    if (showConnect || onLater) {
        column->addSpacing(8);
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("accountLinkButtons"));
        auto* flow = new QHBoxLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
        if (connectShown) {
            _connect = new QPushButton(row);
            _connect->setObjectName(QStringLiteral("accountLinkConnect"));
            _connect->setProperty("kind", QStringLiteral("filled"));
            applyFont(_connect, 14, 500);
            // The lambda holds its own copy of the callback.
            connect(_connect, &QPushButton::clicked, this, [onConnect] { onConnect(); });
            flow->addWidget(_connect);
        }
        if (onLater) {
            _later = new QPushButton(row);
            _later->setObjectName(QStringLiteral("accountLinkLater"));
            _later->setProperty("kind", QStringLiteral("text"));
            applyFont(_later, 14, 500);
            connect(_later, &QPushButton::clicked, this, [onLater] { onLater(); });
            flow->addWidget(_later);
        }
        flow->addStretch(1);
        column->addWidget(row);
    }

    // All texts are set here, not above, so the card follows whatever copy the scope supplies.
    AppCopyScope::follow(this, [this, mnGap, mnInnerGap](const AppCopy& appCopy) {
        const AuthCopy copy(appCopy.language());
        const AuthCopy mn(UiLanguage::mn);
        _title->setText(copy.guideTitle());
        _body->setText(copy.guideBody());
        _reassurance->setText(copy.reassurance());
        // Readers of the other languages see the Mongolian wording as well.
        const bool bilingual = appCopy.language() != UiLanguage::mn;
        // The casts give the initializer list a single element type, QWidget*.
        for (QWidget* w : {static_cast<QWidget*>(_mnTitle), static_cast<QWidget*>(_mnBody), mnGap, mnInnerGap})
            w->setVisible(bilingual);
        // The Mongolian texts are set even while hidden, so they are ready when another language
        // makes them visible.
        _mnTitle->setText(mn.guideTitle());
        _mnBody->setText(mn.guideBody());
        // Either button may not have been built above.
        if (_connect) _connect->setText(copy.connect());
        if (_later) _later->setText(copy.later());
    });
}

}  // namespace velorin
