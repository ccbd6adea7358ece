// The reader's state without widgets, on the fixture Bible (John 3 and Genesis 1 in the main
// text, whose John has 21 chapters; the English bundles hold John 3 only, so their John has one
// chapter) and a profile in memory.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <QTest>

#include "platform/memory_preference_store.h"
#include "services/bible_service.h"
#include "services/profile_service.h"
#include "services/reader/reader_session.h"
#include "support/test_support.h"
#include "unit/services/bible_fixture.h"

using namespace velorin;
using velorin::test::await;

namespace {

using State = ReaderColumn::State;

// Each test starts from the fixture Bible and a fresh in-memory store, with one profile created
// and selected, so reading positions, bookmarks and underlines have somewhere to be saved.
class ReaderSessionTest : public test::BibleFixture {
protected:
    void SetUp() override {
        test::BibleFixture::SetUp();
        // With a zero interval, the tests check the stored reading position straight after a load,
        // or after a wait of a few milliseconds.
        profiles.setReadingPositionInterval(0);
        await(profiles.initialize());
        // The coroutine lambda gets the service as a parameter rather than a capture, because
        // parameters are copied into the coroutine frame while captures die with the temporary
        // lambda; await runs it to completion before any session opens.
        await([](ProfileService* service) -> QCoro::Task<> {
            const UserProfile profile = co_await service->createProfile(QStringLiteral("Reader"));
            co_await service->selectProfile(profile.id());
        }(&profiles));
    }

    // No extra option is passed (nullopt) and the fixture's BibleService is used; if loading has
    // not ended within 5 seconds, the failure is recorded but the session is still returned.
    std::unique_ptr<ReaderSession> open(const QString& book, int chapter, QStringList translations) {
        auto session =
            std::make_unique<ReaderSession>(book, chapter, profiles, std::move(translations), std::nullopt, &bible);
        session->start();
        EXPECT_TRUE(settled(*session));
        return session;
    }
    static bool settled(const ReaderSession& session) {
        // qWaitFor keeps processing events until the predicate holds or 5000 ms pass, and returns
        // whether it held.
        return QTest::qWaitFor([&] { return !session.isLoading(); }, 5000);
    }
    // States are listed in column order, so each comparison also checks which translation sits in
    // which column.
    static QList<State> states(const ReaderSession& session) {
        QList<State> list;
        for (const ReaderColumn& column : session.columns()) list << column.state;
        return list;
    }
    // Empty when the profile has no data, for example after logout, or when no position was ever
    // stored.
    std::optional<ReadingPosition> position() const {
        const auto& data = profiles.profileData();
        return data ? data->lastPosition() : std::nullopt;
    }

    platform::MemoryPreferenceStore store;
    ProfileService profiles{store};
    BibleService bible;
};

// The states line up with the translations as opened: qtz and kjv have text, krv has no text on
// the device, and the hidden web bundle cannot be read; column 1 is kjv.
TEST_F(ReaderSessionTest, ColumnsTellTextMissingAndDamagedApart) {
    // A bundle that cannot be read is a failure; a translation without text on the device is
    // missing.
    assets->hide(QStringLiteral("assets/bible/web/web.json"));
    auto session = open("jhn", 3, {"qtz", "kjv", "krv", "web"});
    EXPECT_EQ(session->openTranslations(), (QStringList{"qtz", "kjv", "krv", "web"}));
    EXPECT_EQ(states(*session), (QList<State>{State::text, State::text, State::missing, State::failed}));
    EXPECT_EQ(session->columns()[1].chapter->verses[0].plainText(), "For God so loved the world (kjv).");
    ASSERT_TRUE(position());
    EXPECT_EQ(position()->bookId(), "jhn");
    EXPECT_EQ(position()->chapter(), 3);
}

TEST_F(ReaderSessionTest, PassagesTheBookDoesNotHaveFailAndAreNeverSaved) {
    const struct {
        const char* book;
        int chapter;
        const char* translation;
    } cases[] = {{"jhn", 999, "qtz"}, {"jhn", 22, "qtz"}, {"jhn", 0, "qtz"}, {"xyz", 1, "qtz"}, {"jhn", 3, "bsb"}};
    for (const auto& c : cases) {
        auto session = open(c.book, c.chapter, {c.translation, "kjv"});
        EXPECT_EQ(session->baseChapter(), nullptr) << c.book << c.chapter;
        EXPECT_EQ(states(*session), QList<State>{State::failed}) << c.book << c.chapter;
        // Even after a scroll offset is saved and 5 ms pass, a failed passage leaves the profile
        // without a reading position.
        session->saveScrollOffset(120);
        QTest::qWait(5);
        EXPECT_FALSE(position()) << c.book << c.chapter;
    }
    // Steps stay inside the book.
    auto session = open("jhn", 3, {"qtz"});
    EXPECT_TRUE(session->canGoForward());
    // John has 21 chapters, so the step to 22 is refused and the session stays on chapter 3.
    EXPECT_FALSE(session->goToChapter(22));
    EXPECT_EQ(session->chapterNumber(), 3);
    EXPECT_TRUE(session->goToChapter(21));
    ASSERT_TRUE(settled(*session));
    EXPECT_FALSE(session->canGoForward());
}

// Adding kjv emits columnAdded(1) but no chapterShown; the base chapter keeps the same pointer and
// the read count of jhn/3.json does not change.
TEST_F(ReaderSessionTest, AddingAColumnLoadsOnlyThatColumn) {
    auto session = open("jhn", 3, {"qtz"});
    const auto base = session->baseChapter();
    ASSERT_TRUE(base);
    QSignalSpy added(session.get(), &ReaderSession::columnAdded);
    QSignalSpy shown(session.get(), &ReaderSession::chapterShown);
    const int reads = assets->reads(QStringLiteral("assets/bible/jhn/3.json"));
    session->toggleTranslation("kjv");
    ASSERT_TRUE(settled(*session));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].toInt(), 1);
    EXPECT_EQ(shown.size(), 0);
    EXPECT_EQ(session->baseChapter(), base);  // the base was not loaded again
    EXPECT_EQ(assets->reads(QStringLiteral("assets/bible/jhn/3.json")), reads);
    EXPECT_EQ(states(*session), (QList<State>{State::text, State::text}));

    QSignalSpy removed(session.get(), &ReaderSession::columnRemoved);
    // Closing a column takes effect at once: the signal, the column count and the loading flag are
    // checked without waiting.
    session->toggleTranslation("kjv");
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(session->columns().size(), 1);
    EXPECT_FALSE(session->isLoading());

    // A change of base reloads the passage.
    session->toggleTranslation("web");
    ASSERT_TRUE(settled(*session));
    // With qtz and web open, making web the base leaves web as the only open translation and shows
    // the chapter exactly once.
    session->setBase("web");
    ASSERT_TRUE(settled(*session));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(session->openTranslations(), QStringList{"web"});
}

TEST_F(ReaderSessionTest, AChangeOfBaseKeepsTheSelectedVersesTheNewTextHas) {
    // Genesis 1 has verses 1, 2-3 and 4 in the main text, and 1, 2, 3 and 10 in the BSB.
    const struct {
        const char* name;
        QStringList open;
        QStringList select;
        std::function<void(ReaderSession&)> change;
        QStringList kept;
    } cases[] = {
        {"new base", {"qtz"}, {"4", "1"}, [](ReaderSession& s) { s.setBase("bsb"); }, {"1"}},
        {"base column closed", {"bsb", "qtz"}, {"2", "1"}, [](ReaderSession& s) { s.toggleTranslation("bsb"); }, {"1"}},
        {"column added", {"qtz"}, {"2-3"}, [](ReaderSession& s) { s.toggleTranslation("kjv"); }, {"2-3"}},
    };
    for (const auto& c : cases) {
        auto session = open("gen", 1, c.open);
        ASSERT_TRUE(session->baseChapter()) << c.name;
        for (const QString& verse : c.select) session->toggleVerse(verse);
        c.change(*session);
        // Whole while the new text loads, or already trimmed when it came from the cache.
        const QStringList during = session->selected();
        // The selection is read right after the change, so it may be the whole selection or the
        // already trimmed one.
        EXPECT_TRUE(during == c.select || during == c.kept) << c.name << ": " << during.join(',').toStdString();
        ASSERT_TRUE(settled(*session)) << c.name;
        QTest::qWait(5);
        EXPECT_EQ(session->selected(), c.kept) << c.name;
    }
}

TEST_F(ReaderSessionTest, OnlyTheNewestLoadIsApplied) {
    auto session = open("gen", 1, {"qtz"});
    QSignalSpy shown(session.get(), &ReaderSession::chapterShown);
    // Holding John 3's asset keeps the first load pending while Genesis 1 is selected again; only
    // the newer load may show, once, and set the position to gen.
    assets->hold(QStringLiteral("assets/bible/jhn/3.json"));
    BookMeta john = *bible.getBookById("jhn");
    session->selectPassage(john, 3);
    session->selectPassage(*bible.getBookById("gen"), 1);
    assets->release();
    ASSERT_TRUE(settled(*session));
    // The wait gives the released John load time to finish, so a late apply would be seen in the
    // spy or in shownBookId.
    QTest::qWait(20);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(session->shownBookId(), "gen");
    EXPECT_EQ(position()->bookId(), "gen");
}

TEST_F(ReaderSessionTest, VerseActionsOnTheSelection) {
    auto session = open("jhn", 3, {"qtz"});
    const VerseReference v16("jhn", 3, "16");
    ASSERT_TRUE(session->baseChapter());
    const QString book = session->book()->shortName;
    session->toggleVerse("16");
    // The text is "16 ", the verse's plain text, a newline and "— " followed by the book's short
    // name and " 3:16"; taking it clears the selection, so a second call returns an empty string.
    EXPECT_EQ(session->takeSelectedText(),
              "16 " + session->baseChapter()->verses[0].plainText() + "\n— " + book + " 3:16");
    EXPECT_TRUE(session->selected().isEmpty());
    EXPECT_TRUE(session->takeSelectedText().isEmpty());

    // Bookmarks: added, and every copy goes when all selected verses have one.
    session->toggleVerse("16");
    auto outcome = await(session->bookmarkSelected());
    EXPECT_FALSE(outcome.removed);
    EXPECT_EQ(profiles.bookmarks().size(), 1);
    EXPECT_TRUE(session->selected().isEmpty());
    // With two bookmarks of 3:16, removal reports a count of 1, one per selected verse, yet both
    // copies go.
    await(profiles.addBookmark(v16));  // a copy, as a cloud merge can leave
    session->toggleVerse("16");
    EXPECT_TRUE(session->allSelectedBookmarked());
    outcome = await(session->bookmarkSelected());
    EXPECT_TRUE(outcome.removed);
    EXPECT_EQ(outcome.count, 1);
    EXPECT_TRUE(profiles.bookmarks().isEmpty());

    session->toggleVerse("16");
    EXPECT_EQ(await(session->colourSelected(HighlightColor::pink)), 1);
    EXPECT_EQ(session->underline("16"), HighlightColor::pink);
    session->toggleVerse("16");
    await(session->removeColours());
    EXPECT_FALSE(session->underline("16"));

    // The first toggleChapterRead marks the chapter and returns true, the second unmarks it and
    // returns false.
    EXPECT_TRUE(await(session->toggleChapterRead()));
    EXPECT_TRUE(profiles.isChapterRead("jhn", 3));
    EXPECT_FALSE(await(session->toggleChapterRead()));
    // With nothing selected, chapterText still ends with the chapter's reference line.
    EXPECT_TRUE(session->chapterText().endsWith("— " + book + " 3:16"));
}

// The chapter's marks are gathered once per change of the profile's lists; marks of another
// chapter or book never count, the first colour in list order wins, and every change shows.
TEST_F(ReaderSessionTest, MarksAreTheChaptersOwnAndFollowEveryChange) {
    auto session = open("jhn", 3, {"bsb"});
    const auto at = [](const char* book, int chapter, const char* verse) {
        return VerseReference(book, chapter, verse);
    };
    // Only jhn 3:2 belongs to John 3; jhn 4:16 and act 3:16 share a verse number but not the
    // chapter or book.
    QList<Bookmark> bookmarks{Bookmark(at("jhn", 4, "16")), Bookmark(at("act", 3, "16")), Bookmark(at("jhn", 3, "2"))};
    // Both green and pink underline 3:5, and the green one comes first in the list, so it wins;
    // the blue one on jhn 2:7 is from another chapter.
    QList<Underline> underlines{Underline(at("jhn", 3, "5"), HighlightColor::green),
                                Underline(at("jhn", 3, "5"), HighlightColor::pink),
                                Underline(at("jhn", 2, "7"), HighlightColor::blue)};
    // The merged data replaces the profile's lists, and the open session reflects them without a
    // reload.
    await(profiles.applyMergedData(ProfileData(bookmarks, underlines, {}, {}, {}, {}, std::nullopt)));
    EXPECT_FALSE(session->isBookmarked("16"));
    EXPECT_TRUE(session->isBookmarked("2"));
    EXPECT_EQ(session->underline("5"), HighlightColor::green);
    EXPECT_FALSE(session->underline("7"));

    await(profiles.addBookmark(at("jhn", 3, "16")));
    EXPECT_TRUE(session->isBookmarked("16"));
    // One removeUnderline call clears both colours on 3:5.
    await(profiles.removeUnderline(at("jhn", 3, "5")));
    EXPECT_FALSE(session->underline("5"));
    // Logging out drops the profile data, so the bookmark of 3:16 no longer shows.
    await(profiles.logout());
    EXPECT_FALSE(session->isBookmarked("16"));
}

}  // namespace
