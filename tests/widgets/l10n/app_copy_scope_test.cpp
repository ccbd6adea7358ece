/*
 * Checks how an AppCopyScope hands a language's copy to the widgets under it. AppCopyScope::follow
 * registers a callback on a widget; the callback runs once straight away and again whenever the
 * nearest scope's language changes. AppCopyScope::of reports the copy in force for a widget. Each
 * test hangs a scope on a fresh root, places labels under it in different ways, switches languages
 * with setCopy, and checks read counts and label texts. A widget under no scope, and a null
 * widget, get English.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <memory>
#include <stdexcept>

#include "widgets/app_copy_scope.h"

using namespace velorin;

// Failure messages that show texts as text. QString lives in the global namespace, so this is
// where gtest looks for it.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
namespace velorin {
// Kept in velorin beside UiLanguage, so gtest's argument-dependent lookup finds it and failures
// print the language by name.
static void PrintTo(UiLanguage language, std::ostream* os) { *os << uiLanguageName(language).toStdString(); }
}  // namespace velorin

namespace {

// A label that shows one text and counts how often it re-read it.
struct Dependant {
    // Owned by its parent when one is given; a parentless label is the creator's to delete, as the
    // placement test does with `loose`.
    QLabel* label;
    // Starts at 0, but follow runs the callback once at registration, so a new Dependant already
    // reads 1.
    int reads = 0;

    explicit Dependant(QWidget* parent = nullptr) : label(new QLabel(parent)) {
        // The callback captures `this`, so a Dependant must stay where it was built for as long as
        // its label lives.
        AppCopyScope::follow(label, [this](const AppCopy& copy) {
            ++reads;
            label->setText(copy.bible());
        });
    }
};

class AppCopyScopeTest : public ::testing::Test {
protected:
    // Parented to root, so root deletes the scope; the raw pointer stays valid for the whole test.
    AppCopyScopeTest() : scope(new AppCopyScope(&root)) {}

    QWidget root;
    AppCopyScope* scope;
};

TEST_F(AppCopyScopeTest, WithoutAScopeEverythingIsEnglish) {
    QWidget lone;
    EXPECT_EQ(AppCopyScope::of(&lone).language(), UiLanguage::en);
    EXPECT_EQ(AppCopyScope::of(nullptr).language(), UiLanguage::en);
    // Even with no scope, follow runs the callback once, with the English copy.
    Dependant d(&lone);
    EXPECT_EQ(d.reads, 1);
    EXPECT_EQ(d.label->text(), "Bible");
}

TEST_F(AppCopyScopeTest, DependantsReReadOnlyWhenTheLanguageChanges) {
    // A plain child of root holds d's label, one level deeper than `other`'s, and both still reach
    // the scope.
    Dependant d(new QWidget(&root));
    Dependant other(&root);
    EXPECT_EQ(d.reads, 1);

    // The scope already holds English, so setting English again is no change and nothing re-reads.
    scope->setCopy(AppCopy(UiLanguage::en));
    EXPECT_EQ(d.reads, 1);

    scope->setCopy(AppCopy(UiLanguage::mn));
    EXPECT_EQ(d.reads, 2);
    EXPECT_EQ(d.label->text(), "Библи");
    EXPECT_EQ(AppCopyScope::of(d.label).language(), UiLanguage::mn);

    // A fresh AppCopy of the language already held is no change either.
    scope->setCopy(AppCopy(UiLanguage::mn));
    EXPECT_EQ(d.reads, 2);

    scope->setCopy(AppCopy(UiLanguage::ko));
    EXPECT_EQ(d.reads, 3);
    EXPECT_EQ(d.label->text(), "성경");
    // `other` was counted alongside: every follower under the scope sees each real change.
    EXPECT_EQ(other.reads, 3);
}

TEST_F(AppCopyScopeTest, AFailingDependantDoesNotStopTheOthers) {
    auto* failing = new QLabel(&root);
    // The scope starts in English, so the registration call does not throw; only the later switch
    // does.
    AppCopyScope::follow(failing, [](const AppCopy& copy) {
        if (copy.language() != UiLanguage::en) throw std::runtime_error("broken");
    });
    Dependant d(&root);
    // The throw must not escape setCopy, and d, registered after the failing label, still gets the
    // new text.
    EXPECT_NO_THROW(scope->setCopy(AppCopy(UiLanguage::mn)));
    EXPECT_EQ(d.label->text(), "Библи");
}

// Every way a widget can come to sit under the root reaches its scope, and follows it.
TEST_F(AppCopyScopeTest, ScopeReachesDialogsWindowsAndMovedWidgets) {
    auto* layout = new QVBoxLayout(&root);
    // Gives root a native window, so root.windowHandle() is non-null for the transient-parent
    // case.
    root.winId();
    root.show();
    // Switches to Mongolian first, so finding "mn" proves a label reached this scope instead of
    // falling back to English.
    scope->setCopy(AppCopy(UiLanguage::mn));

    struct Place {
        const char* name;
        // Makes the parent of the dependant's label; `owned` keeps a parentless window or page.
        std::function<QWidget*(QWidget& root, std::unique_ptr<QWidget>& owned)> build;
        // Runs once the label exists: moves it, or what holds it, under the root.
        std::function<void(QLabel* label, std::unique_ptr<QWidget>& owned)> attach;
    };
    const Place places[] = {
        {"grandchild", [](QWidget& root, auto&) { return new QWidget(new QWidget(&root)); }, nullptr},
        {"dialog over the root", [](QWidget& root, auto&) { return new QDialog(&root); }, nullptr},
        {"window transient for the root",
         [](QWidget& root, auto& owned) {
             // A top-level widget with no QWidget parent; its only tie to root is the window
             // handle's transient parent.
             owned = std::make_unique<QWidget>();
             owned->winId();
             owned->windowHandle()->setTransientParent(root.windowHandle());
             return owned.get();
         },
         nullptr},
        {"label given a parent after it was built", [](QWidget&, auto&) { return nullptr; },
         [&](QLabel* label, auto&) { label->setParent(&root); }},
        {"page built apart, then added to the shown root",
         [](QWidget&, auto& owned) {
             // The page, and the label built under it, stay owned by `owned` until attach hands
             // the page to the layout.
             owned = std::make_unique<QWidget>();
             return new QWidget(owned.get());
         },
         [&](QLabel*, auto& owned) {
             // release() gives ownership to the layout, and through it to root; processEvents lets
             // posted events run before the checks.
             layout->addWidget(owned.release());
             QApplication::processEvents();
         }},
    };

    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        std::unique_ptr<QWidget> owned;
        Dependant d(place.build(root, owned));
        // Owns the label only when build gave it no parent, so a parentless label is deleted if
        // the round ends early.
        std::unique_ptr<QLabel> loose(d.label->parent() ? nullptr : d.label);
        if (place.attach) {
            place.attach(d.label, owned);
            // Once attach has given the label a parent, the parent owns it.
            loose.release();
        }
        EXPECT_EQ(AppCopyScope::of(d.label).language(), UiLanguage::mn);
        EXPECT_EQ(d.label->text(), "Библи");

        // Flips to Korean and back, so every place starts its round from Mongolian.
        scope->setCopy(AppCopy(UiLanguage::ko));
        EXPECT_EQ(d.label->text(), "성경");
        scope->setCopy(AppCopy(UiLanguage::mn));
    }
}

TEST_F(AppCopyScopeTest, TheNearestScopeWins) {
    auto* page = new QWidget(&root);
    // A second scope on `page` holds Korean; labels under page see it instead of root's.
    auto* inner = new AppCopyScope(page, AppCopy(UiLanguage::ko));
    Dependant outside(&root);
    Dependant inside(page);
    EXPECT_EQ(inside.label->text(), "성경");

    scope->setCopy(AppCopy(UiLanguage::mn));
    // Outer changes stop at the inner scope: `outside` re-read (1 + 1 = 2), `inside` did not.
    EXPECT_EQ(outside.reads, 2);
    EXPECT_EQ(inside.reads, 1);

    // Once the inner scope is gone its dependants follow the outer one.
    delete inner;
    // Lets posted events run, after which the labels under page follow root's Mongolian scope.
    QApplication::processEvents();
    EXPECT_EQ(inside.label->text(), "Библи");
    scope->setCopy(AppCopy(UiLanguage::en));
    EXPECT_EQ(inside.label->text(), "Bible");
}

}  // namespace
