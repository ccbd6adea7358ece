/*
 * Drives the upgrade dialog inside a real, exposed top-level widget and checks three things: which
 * controls it shows, which body text it uses, and how each way of answering or abandoning it
 * resolves the awaited result. showUpgradeDialog yields a coroutine task of bool. record awaits
 * that task and stores the answer, or marks the outcome gone when platform::OwnerGone is thrown.
 * show starts that recording and returns a shared Outcome that the tests poll with
 * test::waitUntil, because the answer only arrives after the event loop runs. The DialogWindow
 * fixture gives each test a shown 480x800 window and helpers that find widgets by key.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/cloud_error.h"
#include "support/test_support.h"
#include "support/widget_support.h"
#include "widgets/upgrade_dialog.h"

using namespace velorin;

namespace {

// The first string is the body the dialog falls back to when the release notes are blank, as
// OptionalAnswers checks; every dialog in this file gets these same texts.
const UpgradeTexts texts{"A newer version of the app is ready.", "Later", "Please update",
                         "The store link is not published yet.", "Update"};

// Builds a decision for version "1.0.4". The link decides between the open button and the no-link
// notice, and the default notes are the text bodyText is compared with.
UpdateDecision decision(UpdatePrompt prompt, std::optional<QString> link, QString notes = "Faster search.") {
    return UpdateDecision{prompt, "1.0.4", std::move(notes), std::move(link)};
}

// done and gone are set on different exit paths of record, so at most one of them becomes true.
struct Outcome {
    bool done = false;
    bool later = false;
    bool gone = false;  // the dialog went unanswered
};

// later receives the awaited bool, so true means the Later answer and false means Update. The
// shared_ptr lets the coroutine keep writing after show has returned.
QCoro::Task<> record(QCoro::Task<bool> shown, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->later = co_await std::move(shown);
        outcome->done = true;
    } catch (const platform::OwnerGone&) {
        outcome->gone = true;
    }
}

// Shows the dialog in a window; the outcome fills in once it closes.
std::shared_ptr<Outcome> show(QWidget& window, const UpdateDecision& d) {
    // Shared so both the coroutine started below and the calling test hold the same Outcome.
    auto outcome = std::make_shared<Outcome>();
    record(showUpgradeDialog(&window, d, texts), outcome);
    return outcome;
}

struct DialogWindow : ::testing::Test {
    QWidget window;
    void SetUp() override {
        window.resize(480, 800);
        window.show();
        // An assertion in SetUp stops the test if the window never appears, instead of letting
        // every visibility check fail for the wrong reason.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Returns false both when no widget has the key and when it exists but is hidden.
    bool visible(const char* key) {
        auto* w = test::findKey(&window, key);
        return w && w->isVisible();
    }
    // Looks the label up afresh on each call, so the dialog must be on screen when this is called.
    QString bodyText() { return test::findKey<QLabel>(&window, "upgrade-body")->text(); }
};

TEST_F(DialogWindow, ButtonsFollowThePromptAndTheLink) {
    const struct {
        const char* name;
        UpdateDecision decision;
        // The expected visibility of the Later button, the open button and the no-link notice for
        // each case.
        bool later, open, noLink;
    } cases[] = {
        {"optional with link", decision(UpdatePrompt::optional, "https://s.example"), true, true, false},
        {"optional without link", decision(UpdatePrompt::optional, std::nullopt), true, false, true},
        {"required with link", decision(UpdatePrompt::required, "https://s.example"), false, true, false},
        {"required without link", decision(UpdatePrompt::required, std::nullopt), false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the dialog directly, without the awaiting coroutine, so this test checks layout
        // only.
        auto* dialog = UpgradeDialog::open(&window, c.decision, texts);
        ASSERT_TRUE(test::waitUntil([&] { return visible("upgrade-dialog"); }));
        EXPECT_EQ(visible("upgrade-later"), c.later);
        EXPECT_EQ(visible("upgrade-open"), c.open);
        EXPECT_EQ(visible("upgrade-no-link"), c.noLink);
        EXPECT_EQ(bodyText(), "Faster search.");
        // Only when both buttons are shown: Later must sit to the left of Update, compared by
        // their x positions in window coordinates.
        if (c.later && c.open) {
            auto* later = test::findKey(&window, "upgrade-later");
            auto* open = test::findKey(&window, "upgrade-open");
            EXPECT_LT(later->mapTo(&window, QPoint()).x(), open->mapTo(&window, QPoint()).x());
        }
        // Deleting the dialog before the next case ensures that findKey only finds that case's own
        // dialog.
        delete dialog;
    }
}

TEST_F(DialogWindow, OptionalAnswers) {
    // The notes are whitespace only, so the body must fall back to the default text.
    auto later = show(window, decision(UpdatePrompt::optional, "https://s.example", "  \n "));
    ASSERT_TRUE(test::waitUntil([&] { return visible("upgrade-later"); }));
    EXPECT_EQ(bodyText(), "A newer version of the app is ready.");  // blank notes
    ASSERT_TRUE(test::tap(&window, "upgrade-later"));
    ASSERT_TRUE(test::waitUntil([&] { return later->done; }));
    EXPECT_TRUE(later->later);

    auto update = show(window, decision(UpdatePrompt::optional, "https://s.example"));
    ASSERT_TRUE(test::waitUntil([&] { return visible("upgrade-open"); }));
    ASSERT_TRUE(test::tap(&window, "upgrade-open"));
    ASSERT_TRUE(test::waitUntil([&] { return update->done; }));
    EXPECT_FALSE(update->later);

    // A tap outside counts as "Update".
    auto outside = show(window, decision(UpdatePrompt::optional, std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return visible("upgrade-dialog"); }));
    // The point (5,5) in the dialog widget's own coordinates is what the comment above calls
    // outside. With no link there is no open button, yet the answer is still Update.
    QTest::mouseClick(test::findKey(&window, "upgrade-dialog"), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return outside->done; }));
    EXPECT_FALSE(outside->later);
    // Answering also removes the dialog widget from the window, not just hides it.
    EXPECT_TRUE(test::waitUntil([&] { return !test::findKey(&window, "upgrade-dialog"); }));
}

TEST_F(DialogWindow, RequiredStaysUntilItsButton) {
    auto required = show(window, decision(UpdatePrompt::required, "https://s.example"));
    ASSERT_TRUE(test::waitUntil([&] { return visible("upgrade-dialog"); }));
    auto* dialog = test::findKey<UpgradeDialog>(&window, "upgrade-dialog");
    // Neither the outside tap nor dismiss() may end a required prompt.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    dialog->dismiss();  // the back action
    // A negative check cannot wait for a condition, so a fixed short wait gives the event loop
    // time to act on the tap and the dismiss.
    QTest::qWait(20);
    EXPECT_FALSE(required->done);
    EXPECT_TRUE(visible("upgrade-dialog"));
    ASSERT_TRUE(test::tap(&window, "upgrade-open"));
    ASSERT_TRUE(test::waitUntil([&] { return required->done; }));
    EXPECT_FALSE(required->later);

    // Without a link nothing closes it.
    auto stuck = show(window, decision(UpdatePrompt::required, std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return visible("upgrade-no-link"); }));
    test::findKey<UpgradeDialog>(&window, "upgrade-dialog")->dismiss();
    QTest::qWait(20);
    EXPECT_FALSE(stuck->done);
    // For a required prompt the Later button is absent, not merely hidden.
    EXPECT_EQ(test::findKey<QPushButton>(&window, "upgrade-later"), nullptr);
}

// A dialog that goes unanswered with its window ends the wait, with no answer to act on.
TEST(UpgradeDialogGone, ClosingTheWindowEndsTheWaitUnanswered) {
    // Heap-allocated rather than a fixture member so the test can destroy it while the dialog is
    // still open.
    auto window = std::make_unique<QWidget>();
    window->resize(480, 800);
    window->show();
    auto stuck = show(*window, decision(UpdatePrompt::required, std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return test::findKey(window.get(), "upgrade-dialog") != nullptr; }));
    // gone is expected right after the reset, with no event-loop wait, and without done ever being
    // set.
    window.reset();
    EXPECT_TRUE(stuck->gone);
    EXPECT_FALSE(stuck->done);
}

}  // namespace
