// Every dialog of the program fits its texts and sits centred inside the main window, at the
// smallest and the largest text size, on a narrow and a wide window, in every interface language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "support/dialog_gallery.h"
#include "support/widget_support.h"
#include "widgets/dialog_fit.h"

using namespace velorin;

namespace {

QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// The area in which a widget of the dialog can be seen: the content of the scroll area it sits
// in (it can be scrolled to), else the dialog.
QRect seenArea(const QWidget* widget, const QWidget* dialog) {
    for (const QWidget* w = widget->parentWidget(); w && w != dialog; w = w->parentWidget())
        if (auto* scroll = qobject_cast<const QScrollArea*>(w)) return globalRect(scroll->widget());
    return globalRect(dialog);
}

QString where(const QWidget* w) {
    const QString key = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto* label = qobject_cast<const QLabel*>(w)) return key + " \"" + label->text().left(30) + "\"";
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return key + " \"" + button->text() + "\"";
    return key;
}

// What is cut, out of place or too small to read; empty when the dialog shows everything.
// `scale` is the text scale in force: every button's text follows it, as the body does.
QStringList problems(const QWidget* window, const QWidget* dialog, double scale) {
    QStringList found;
    const QRect area = globalRect(window);
    const QRect box = globalRect(dialog);
    if (!area.contains(box)) found << QStringLiteral("dialog %1 outside the window").arg(QDebug::toString(box));
    if (std::abs(box.center().x() - area.center().x()) > 1 || std::abs(box.center().y() - area.center().y()) > 1)
        found << QStringLiteral("dialog %1 not centred on %2").arg(QDebug::toString(box), QDebug::toString(area));
    // Only a dialog as tall as the window allows may scroll.
    const bool tallest = box.height() >= area.height() - 2 * kDialogMargin;
    for (const QScrollArea* scroll : dialog->findChildren<QScrollArea*>())
        if (!tallest && scroll->isVisibleTo(dialog) && scroll->verticalScrollBar()->maximum() > 0)
            found << QStringLiteral("scrolls by %1 px although the window has room")
                         .arg(scroll->verticalScrollBar()->maximum());
    for (const QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog)) continue;
        const auto* label = qobject_cast<const QLabel*>(w);
        // Buttons that show their text themselves; rows with a layout show it in labels, checked
        // as such, and icon buttons show one glyph in a fixed square.
        const auto* button = qobject_cast<const QPushButton*>(w);
        if (button && button->layout()) button = nullptr;
        if (!label && !button && !qobject_cast<const QLineEdit*>(w)) continue;
        if (label && label->text().isEmpty()) continue;
        // No button text is smaller than the smallest text style (12 px) at the scale in force.
        if (button && !button->text().isEmpty() && QFontInfo(button->font()).pixelSize() < std::floor(12 * scale))
            found << QStringLiteral("%1 has text of %2 px").arg(where(w)).arg(QFontInfo(button->font()).pixelSize());
        if (!seenArea(w, dialog).contains(globalRect(w)))
            found << where(w) + " lies outside what the dialog shows";
        if (label && label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                found << QStringLiteral("%1 needs %2 px, has %3").arg(where(w)).arg(label->heightForWidth(label->width())).arg(label->height());
        } else if (label || button) {
            const QSize need = w->sizeHint();
            if (need.width() > w->width() || need.height() > w->height())
                found << QStringLiteral("%1 needs %2x%3, has %4x%5")
                             .arg(where(w)).arg(need.width()).arg(need.height()).arg(w->width()).arg(w->height());
        }
    }
    return found;
}

TEST(DialogFit, EveryDialogFitsItsTextsAndSitsCentredInTheWindow) {
    const struct {
        double size;
        int width;
    } frames[] = {{14, 480}, {28, 480}, {14, 1280}, {28, 1280}};
    for (const test::DialogKind& kind : test::dialogKinds()) {
        for (const auto& frame : frames) {
            for (UiLanguage language : {UiLanguage::en, UiLanguage::mn, UiLanguage::ko}) {
                SCOPED_TRACE(QStringLiteral("%1, size %2, %3 px, %4")
                                 .arg(kind.name).arg(frame.size).arg(frame.width).arg(uiLanguageName(language))
                                 .toStdString());
                auto window = std::make_unique<QWidget>();
                window->setGeometry(40, 30, frame.width, 800);
                test::dressAsRoot(window.get(), AppTheme::lightTheme(), frame.size, language);
                window->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
                QWidget* dialog = kind.open(window.get());
                ASSERT_TRUE(dialog);
                ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }));
                const double scale = std::clamp(frame.size / 18, 14.0 / 18, 28.0 / 18);
                test::waitUntil([&] { return problems(window.get(), dialog, scale).isEmpty(); }, 2000);
                EXPECT_EQ(problems(window.get(), dialog, scale).join(QStringLiteral("\n")).toStdString(), "");
            }
        }
    }
}

// A dialog already shown follows the window it belongs over when that window changes size.
TEST(DialogFit, AShownDialogFollowsTheWindow) {
    QWidget window;
    window.setGeometry(40, 30, 1280, 800);
    test::dressAsRoot(&window, AppTheme::darkTheme(), 28, UiLanguage::mn);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* dialog = test::dialogKinds().front().open(&window);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->width(), kDialogWidth);
    // Narrow, then too short for the dialog (it scrolls), then roomy again (it no longer does).
    for (const QRect frame : {QRect(100, 60, 480, 520), QRect(100, 60, 480, 180), QRect(40, 30, 1280, 800)}) {
        SCOPED_TRACE(QDebug::toString(frame).toStdString());
        window.setGeometry(frame);
        ASSERT_TRUE(test::waitUntil([&] {
            return dialog->width() == std::min(kDialogWidth, frame.width() - 2 * kDialogMargin);
        }));
        EXPECT_TRUE(test::waitUntil([&] { return problems(&window, dialog, 28.0 / 18).isEmpty(); }))
            << problems(&window, dialog, 28.0 / 18).join(QStringLiteral("\n")).toStdString();
    }
}

TEST(DialogFit, ThePlaceIsCentredAndBoundedByTheWindow) {
    const struct {
        const char* name;
        QRect area;
        int cap, need;
        QRect place;
    } cases[] = {
        {"room to spare", {0, 0, 1280, 800}, 480, 200, {400, 300, 480, 200}},
        {"narrow window", {10, 20, 480, 800}, 480, 300, {26, 270, 448, 300}},
        {"taller than the window", {0, 0, 480, 400}, 480, 900, {16, 16, 448, 368}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialogPlace(c.area, c.cap, [&](int) { return c.need; }), c.place);
    }
}

}  // namespace
