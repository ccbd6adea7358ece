// A note too large for one cloud document, against the local emulators: the store refuses such
// a document and the whole commit that holds it, so the push leaves that note out (one log line)
// and copies everything else; the note stays on the device. A note with much handwriting, whose
// request is far larger than the document the store keeps, still goes.
#include <gtest/gtest.h>

#include "cloud/emulator_support.h"
#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/rest_cloud_core.h"
#include "services/clock.h"
#include "services/cloud/cloud_values.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/test_support.h"
#include "unit/services/cloud/log_capture.h"

using namespace velorin;
using test::await;

namespace {

struct Device {
    explicit Device(const QString& name) {
        core = std::make_shared<platform::RestCloudCore>(test::transport(), std::make_shared<platform::MemoryKeyring>());
        platform::CloudOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = test::emulatorProject;
        app = core->initializeApp(QStringLiteral("[DEFAULT]"), options);
        const UserProfile profile = await(profiles.createProfile(name));
        await(profiles.selectProfile(profile.id()));
    }
    ~Device() { sync.dispose(); }

    QSet<QString> noteIds() const {
        QSet<QString> ids;
        for (const Note& n : profiles.profileData()->notes()) ids.insert(n.id());
        return ids;
    }

    std::shared_ptr<platform::RestCloudCore> core;
    std::shared_ptr<platform::CloudApp> app;
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    FirestoreSyncService sync{profiles};
};

class OversizeNoteCloud : public ::testing::Test {
protected:
    OversizeNoteCloud() {
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", test::authEmulatorHost().toUtf8());
        qputenv("FIRESTORE_EMULATOR_HOST", test::storeEmulatorHost().toUtf8());
        test::resetEmulators();
        Clock::setInstance(&clock);
    }
    ~OversizeNoteCloud() override { Clock::setInstance(nullptr); }

    ManualClock clock{QDateTime::currentDateTimeUtc()};
};

// 750,000 letters and 4000 points of ink: about 820 KB as the device stores it and 900 KB as the
// store counts it, but over 1.1 MB as the request's typed JSON.
Note inkHeavyNote() {
    QList<InkStroke> strokes;
    for (int s = 0; s < 4; ++s) {
        QList<InkPoint> points;
        for (int i = 0; i < 1000; ++i) points.append({i / 1000.0, 0.1 * (s + 1) + (i % 7) / 100.0, 0.5});
        strokes.append(InkStroke(points));
    }
    return Note(QStringLiteral("Sketches"), QStringLiteral("Sketches\n") + QString(750000, QLatin1Char('s')),
                {.id = QStringLiteral("ink-heavy"), .ink = Handwriting(strokes, QString(Handwriting::pageSpace))});
}

TEST_F(OversizeNoteCloud, ANoteTooLargeForOneDocumentStaysLocalAndTheRestIsCopied) {
    Device laptop(QStringLiteral("Laptop"));
    await(laptop.app->auth->createUserWithEmail(QStringLiteral("anna@example.com"), QStringLiteral("secret-1")));
    const QString uid = laptop.app->auth->currentUser()->uid;

    // The store itself: a document over 1 MiB is refused, and with it every write of the commit.
    {
        platform::Write big;
        big.path = QStringLiteral("users/%1/notes/raw").arg(uid);
        big.fields = platform::Fields::object();
        big.fields["content"] = cloud::stringValue(QString(1100 * 1000, QLatin1Char('r')));
        platform::Write small;
        small.path = QStringLiteral("users/%1/notes/beside").arg(uid);
        small.fields = test::stringField(QStringLiteral("content"), QStringLiteral("fits"));
        EXPECT_THROW(await(laptop.app->firestore->commit({small, big})), platform::CloudError);
        EXPECT_FALSE(await(laptop.app->firestore->get(QStringLiteral("users/%1/notes/beside").arg(uid))));
    }

    const Note oversize(QStringLiteral("Journal"), QStringLiteral("Journal\n") + QString(1100 * 1000, QLatin1Char('j')),
                        {.id = QStringLiteral("oversize")});
    const Note small(QStringLiteral("Psalm"), QStringLiteral("Psalm\nThe Lord is my shepherd"),
                     {.id = QStringLiteral("small")});
    await(laptop.profiles.addBookmark(VerseReference("gen", 1, "1")));
    await(laptop.profiles.addNote(oversize));
    await(laptop.profiles.addNote(inkHeavyNote()));
    await(laptop.profiles.addNote(small));
    await(laptop.profiles.addUnderline(VerseReference("rom", 8, "28"), HighlightColor::green));

    test::LogCapture log;
    await(laptop.sync.initialize(laptop.app->firestore, laptop.app->auth));
    ASSERT_EQ(await(laptop.sync.restoreForActiveProfile(true)), SyncResult::ok());
    EXPECT_GE(log.count("too large"), 1);
    const auto inCloud = [&](const QString& path) {
        return await(laptop.app->firestore->get(QStringLiteral("users/%1/%2").arg(uid, path))).has_value();
    };
    EXPECT_FALSE(inCloud(QStringLiteral("notes/oversize")));
    EXPECT_TRUE(inCloud(QStringLiteral("notes/ink-heavy")));
    EXPECT_TRUE(inCloud(QStringLiteral("notes/small")));
    EXPECT_TRUE(inCloud(QStringLiteral("bookmarks/") + laptop.profiles.profileData()->bookmarks()[0].id()));
    EXPECT_TRUE(inCloud(QStringLiteral("underlines/") + laptop.profiles.profileData()->underlines()[0].id()));
    EXPECT_TRUE(inCloud(QStringLiteral("settings/preferences")));

    // The next pull and push keep the note on the device, still left out of the cloud.
    ASSERT_EQ(await(laptop.sync.restoreForActiveProfile(true)), SyncResult::ok());
    const QSet<QString> all{QStringLiteral("oversize"), QStringLiteral("ink-heavy"), QStringLiteral("small")};
    EXPECT_EQ(laptop.noteIds(), all);
    EXPECT_FALSE(inCloud(QStringLiteral("notes/oversize")));

    // Another device gets everything else, the handwriting whole.
    Device phone(QStringLiteral("Phone"));
    await(phone.app->auth->signInWithEmail(QStringLiteral("anna@example.com"), QStringLiteral("secret-1")));
    await(phone.sync.initialize(phone.app->firestore, phone.app->auth));
    ASSERT_EQ(await(phone.sync.restoreForActiveProfile(true)), SyncResult::ok());
    EXPECT_EQ(phone.noteIds(), (QSet<QString>{QStringLiteral("ink-heavy"), QStringLiteral("small")}));
    EXPECT_EQ(phone.profiles.profileData()->bookmarks(), laptop.profiles.profileData()->bookmarks());
    for (const Note& note : phone.profiles.profileData()->notes()) {
        if (note.id() == QStringLiteral("ink-heavy")) {
            EXPECT_EQ(note.ink(), inkHeavyNote().ink());
        }
    }
}

}  // namespace
