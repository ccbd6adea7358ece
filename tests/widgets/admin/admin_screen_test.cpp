/*
 * Drives the version-settings admin page against a fake document store, covering failed reads, a
 * full edit-and-save round trip, and the sign-in form shown to a non-administrator. The fixture
 * builds a ConnectedAdminPage over a real AuthService and a store factory that hands back the
 * fixture's FakeDocumentStore. Tests set the store's fields (failGet, documents, holdCommits,
 * failCommit) before open() or before a save, so the page meets them on its next read or commit.
 * Status text counts only while its label is visible, so waiting for a non-empty status waits for
 * the label to appear.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include "screens/admin_screen.h"
#include "services/auth_service.h"
#include "support/widget_support.h"
#include "unit/services/fake_document_store.h"

using namespace velorin;
using Json = nlohmann::ordered_json;

namespace {

// Builds the typed field shape the store holds, with a string wrapped under stringValue.
Json text(const char* value) { return Json{{"stringValue", value}}; }
// Nests the given fields under mapValue.fields, so test documents can be built in the same nested
// field JSON the store keeps.
Json map(Json fields) { return Json{{"mapValue", Json{{"fields", std::move(fields)}}}}; }

struct AdminPage : ::testing::Test {
    std::shared_ptr<test::FakeDocumentStore> store = std::make_shared<test::FakeDocumentStore>();
    AuthService auth;
    // Each open() assigns a new page, and the assignment destroys the previous one, so the failure
    // loop can reopen freely.
    std::unique_ptr<ConnectedAdminPage> page;

    void open() {
        // The factory lambda returns the fixture's store each time it is called, so store settings
        // changed after open() still reach the page.
        page = std::make_unique<ConnectedAdminPage>(true, auth, VersionConfigStore([this] { return store; }));
        page->resize(480, 800);
        page->show();
        // The form of an administrator signed in (the sign-in service decides that in the app).
        page->screen()->setAccount(true, QStringLiteral("admin@example.com"));
    }
    QPushButton* save() { return test::findKey<QPushButton>(page.get(), "admin-save"); }
    QString status() {
        auto* label = test::findKey<QLabel>(page.get(), "admin-status");
        // A hidden label reads as empty; a stale text left in a hidden label is never mistaken for
        // a new status.
        return label->isVisible() ? label->text() : QString();
    }
    QLineEdit* edit(const QString& key) { return test::findKey<QLineEdit>(page.get(), key); }
    // Scrolls to the save button, as a person would, and presses it.
    bool tapSave() {
        // Assumes the page has a QScrollArea; findChild returns null otherwise and this line would
        // crash.
        page->findChild<QScrollArea*>()->ensureWidgetVisible(save());
        return test::tap(save());
    }
};

TEST_F(AdminPage, AFailedReadShowsWhyAndNeverSaves) {
    for (const char* code : {"PERMISSION_DENIED", "network"}) {
        // Set before open() so the very first read fails with this code.
        store->failGet = code;
        open();
        ASSERT_TRUE(test::waitUntil([&] { return !status().isEmpty(); })) << code;
        EXPECT_TRUE(status().startsWith("The version settings could not be read")) << code;
        EXPECT_FALSE(save()->isEnabled()) << code;
        EXPECT_FALSE(test::reachable(save()));
        EXPECT_TRUE(store->committed.isEmpty());
    }
    // A damaged document is a failed read too, not an empty one.
    store->failGet.clear();
    // The field latest is given as an integerValue where a string is expected; the page must
    // report this as a failed read and keep Save disabled.
    store->documents["app_config/versions"] =
        Json{{"platforms", map({{"ios", map({{"latest", Json{{"integerValue", "2"}}}})}})}};
    open();
    ASSERT_TRUE(test::waitUntil([&] { return !status().isEmpty(); }));
    EXPECT_FALSE(save()->isEnabled());
}

TEST_F(AdminPage, EditsAndSavesTheWholeDocument) {
    store->documents["app_config/versions"] = Json{
        {"platforms", map({{"ios", map({{"latest", text("1.0.3")}, {"force", Json{{"booleanValue", true}}}})}})},
        {"notes", map({{"en", text("Old notes")}, {"ko", text("한국어")}})},
        {"history", Json{{"arrayValue", Json{{"values", Json::array({map({{"v", text("1.0.1")}})})}}}}},
    };
    open();
    // Save turns enabled only once the document has been read, so this doubles as the wait for
    // loading.
    ASSERT_TRUE(test::waitUntil([&] { return save()->isEnabled(); }));
    EXPECT_EQ(edit("latest-ios")->text(), "1.0.3");
    EXPECT_TRUE(test::findKey<QCheckBox>(page.get(), "force-ios")->isChecked());
    EXPECT_EQ(test::findKey<QPlainTextEdit>(page.get(), "notes-en")->toPlainText(), "Old notes");
    // The platforms in their order, top to bottom.
    int previous = -1;
    // The first y is compared with -1, so it always passes; each later key must sit lower than the
    // one before, with force-windows after latest-windows.
    for (const char* key : {"latest-android", "latest-ios", "latest-macos", "latest-windows", "force-windows"}) {
        const int y = test::findKey(page.get(), key)->mapTo(page.get(), QPoint()).y();
        EXPECT_GT(y, previous) << key;
        previous = y;
    }

    // The padding is kept in the field but trimmed away in what is stored, as the read-back check
    // of "1.0.4" shows.
    edit("latest-macos")->setText("  1.0.4 ");
    edit("url-macos")->setText("https://store.example/app");
    test::findKey<QPlainTextEdit>(page.get(), "notes-mn")->setPlainText("Шинэ");
    // Held commits stay pending until releaseHeld(), which leaves time to see the busy label and
    // the disabled button.
    store->holdCommits = true;
    ASSERT_TRUE(tapSave());
    EXPECT_EQ(save()->text(), QString::fromUtf8("Saving\u2026"));
    EXPECT_FALSE(save()->isEnabled());
    store->releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return status() == "Saved."; }));
    EXPECT_TRUE(save()->isEnabled());
    EXPECT_EQ(save()->text(), "Save");

    // Reads the stored document back, so fields the form never shows (the ko notes, the history)
    // are checked as carried over.
    const VersionConfig stored = VersionConfig::fromFields(store->documents["app_config/versions"]);
    EXPECT_EQ(stored.releaseFor("macos"), PlatformRelease("1.0.4", "", false, "https://store.example/app"));
    EXPECT_EQ(stored.releaseFor("ios"), PlatformRelease("1.0.3", "", true, ""));
    EXPECT_EQ(stored.notesMn(), QString::fromUtf8("Шинэ"));
    EXPECT_EQ(stored.notesKo(), QString::fromUtf8("한국어"));  // not editable here, carried over
    EXPECT_EQ(stored.history().size(), 1);

    // A refused save shows a sentence and keeps what was typed.
    store->failCommit = "PERMISSION_DENIED";
    ASSERT_TRUE(tapSave());
    // Waits for the status to leave "Saved.", the text the previous save left behind.
    ASSERT_TRUE(test::waitUntil([&] { return status() != "Saved."; }));
    EXPECT_EQ(status(), "This account may not change the version settings.");
    // The typed text keeps its spaces, so a refused save did not reload or trim the form.
    EXPECT_EQ(edit("latest-macos")->text(), "  1.0.4 ");
}

TEST_F(AdminPage, WithoutTheAdministratorTheSignInFormShows) {
    open();
    // Switching the account after open() replaces the administrator form with the sign-in form on
    // the same page.
    page->screen()->setAccount(false, QStringLiteral("reader@example.com"));
    EXPECT_FALSE(save()->isVisible());
    EXPECT_TRUE(test::reachable(test::findKey(page.get(), "admin-sign-in")));
    EXPECT_EQ(test::findKey<QLabel>(page.get(), "admin-form-account")->text(), "Signed in as reader@example.com");
    // Without a cloud app the sign-in service refuses; the reason shows.
    edit("admin-email")->setText("admin@example.com");
    edit("admin-password")->setText("secret1");
    ASSERT_TRUE(test::tap(page.get(), "admin-sign-in"));
    ASSERT_TRUE(test::waitUntil([&] { return !status().isEmpty(); }));
    EXPECT_TRUE(status().startsWith("Sign-in failed")) << status().toStdString();
}

}  // namespace
