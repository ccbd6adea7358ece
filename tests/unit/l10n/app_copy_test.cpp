/*
 * Checks the interface copy in English, Mongolian and Korean. Every plain text must exist and be
 * translated, builder methods must place their arguments, and selected texts must match exactly.
 * Named lookups and sign-in error codes must map as expected, and failures must become one plain
 * sentence per error kind. The getter table comes from the VELORIN_APP_COPY_TEXTS list macro plus
 * googleSetup, so each text that list names is covered without editing this file.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "l10n/app_copy.h"
#include "l10n/app_copy_table.h"
#include "models/json_fields.h"
#include "platform/asset_bundle.h"

using namespace velorin;

// Failure messages that show texts as text. QString lives in the global namespace, so this is
// where gtest looks for it.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// One copy per language, built once and shared by the tests in this file.
const AppCopy en(UiLanguage::en);
const AppCopy mn(UiLanguage::mn);
const AppCopy ko(UiLanguage::ko);

// Pairs a text's name, used in failure messages, with a pointer to its parameterless getter.
struct Getter {
    const char* name;
    QString (AppCopy::*get)() const;
};

// Each field the list macro names becomes one entry; googleSetup is added by hand after it.
const Getter getters[] = {
#define VELORIN_TEST_GETTER(field) {#field, &AppCopy::field},
    VELORIN_APP_COPY_TEXTS(VELORIN_TEST_GETTER)
#undef VELORIN_TEST_GETTER
    {"googleSetup", &AppCopy::googleSetup},
};

TEST(AppCopy, EveryTextIsWrittenInEveryLanguage) {
    for (const Getter& g : getters) {
        // English is the reference: it must not be blank and must have no '%' left from an
        // unfilled pattern.
        const QString english = (en.*g.get)();
        EXPECT_FALSE(english.trimmed().isEmpty()) << g.name;
        EXPECT_FALSE(english.contains('%')) << g.name << ": pattern left unfilled";
        for (const AppCopy& other : {mn, ko}) {
            const QString text = (other.*g.get)();
            EXPECT_FALSE(text.trimmed().isEmpty()) << g.name << " in " << uiLanguageName(other.language()).toStdString();
            // A translation equal to the English text counts as left untranslated.
            EXPECT_NE(text, english) << g.name << " left in English in " << uiLanguageName(other.language()).toStdString();
            EXPECT_FALSE(text.contains('%')) << g.name;
        }
    }
}

TEST(AppCopy, LanguageTestGoesKoreanThenMongolianThenEnglish) {
    // Indices outside the enum still land on a table.
    EXPECT_EQ(AppCopy(static_cast<UiLanguage>(7)).bible(), "성경");
    // With the out-of-range values around them, these pin the table choice: 7 gets the Korean
    // text, -1 the English one, and a default-built copy reports English.
    EXPECT_EQ(AppCopy(UiLanguage::ko).bible(), "성경");
    EXPECT_EQ(AppCopy(UiLanguage::mn).bible(), "Библи");
    EXPECT_EQ(AppCopy(UiLanguage::en).bible(), "Bible");
    EXPECT_EQ(AppCopy(static_cast<UiLanguage>(-1)).bible(), "Bible");
    EXPECT_EQ(AppCopy().language(), UiLanguage::en);
}

TEST(AppCopy, BuildersPutTheirValuesInEveryLanguage) {
    // 12345 shows any digit grouping; "%2" in a value shows a second substitution pass.
    const QString text = QStringLiteral("Ruth %2 3:1");
    // Each case builds one text and lists the pieces that must appear in it verbatim in every
    // language.
    struct Case {
        const char* name;
        std::function<QString(const AppCopy&)> build;
        QStringList values;
    };
    // Bracketed or quoted expected values also fix the marks around the argument, as in (12345)
    // for the testament counts.
    const Case cases[] = {
        {"chapterCount", [](const AppCopy& c) { return c.chapterCount(12345); }, {"12345"}},
        {"oldTestament", [](const AppCopy& c) { return c.oldTestament(12345); }, {"(12345)"}},
        {"newTestament", [](const AppCopy& c) { return c.newTestament(12345); }, {"(12345)"}},
        {"readProgress", [](const AppCopy& c) { return c.readProgress(1001, 12345); }, {"1001 / 12345"}},
        {"chapterTitle", [&](const AppCopy& c) { return c.chapterTitle(text, 12345); }, {text + " 12345"}},
        {"chapterItem", [](const AppCopy& c) { return c.chapterItem(12345); }, {"12345"}},
        {"moreVerses", [](const AppCopy& c) { return c.moreVerses(12345); }, {"12345"}},
        {"selectedCount", [](const AppCopy& c) { return c.selectedCount(12345); }, {"12345"}},
        {"colored", [](const AppCopy& c) { return c.colored(12345); }, {"12345"}},
        {"bookmarked", [](const AppCopy& c) { return c.bookmarked(12345); }, {"12345"}},
        {"bookmarksRemoved", [](const AppCopy& c) { return c.bookmarksRemoved(12345); }, {"12345"}},
        {"copiedReference", [&](const AppCopy& c) { return c.copiedReference(text); }, {text}},
        {"books", [](const AppCopy& c) { return c.books(12345); }, {"12345"}},
        {"verses", [](const AppCopy& c) { return c.verses(12345); }, {"12345"}},
        {"footnotes", [](const AppCopy& c) { return c.footnotes(12345); }, {"12345"}},
        {"licenseType", [&](const AppCopy& c) { return c.licenseType(text); }, {text}},
        {"validRange", [&](const AppCopy& c) { return c.validRange(text, "2030-01-01"); }, {text, "2030-01-01"}},
        {"deleteNoteAsk", [&](const AppCopy& c) { return c.deleteNoteAsk(text); }, {'"' + text + '"'}},
        {"deleteProfile", [&](const AppCopy& c) { return c.deleteProfile(text); }, {'"' + text + '"'}},
        {"authError", [&](const AppCopy& c) { return c.authError(text); }, {'(' + text + ')'}},
    };
    for (const Case& k : cases) {
        for (const AppCopy& copy : {en, mn, ko}) {
            const QString built = k.build(copy);
            // Each listed piece is checked on its own, so validRange must show both of its
            // arguments.
            for (const QString& value : k.values) {
                EXPECT_TRUE(built.contains(value))
                    << k.name << " in " << uiLanguageName(copy.language()).toStdString() << ": "
                    << built.toStdString() << " lacks " << value.toStdString();
            }
            // No builder may leave a '%1' placeholder behind in any language.
            EXPECT_FALSE(built.contains("%1")) << k.name << ": " << built.toStdString();
        }
    }

    // The package id is a build setting: read it from the English hint, find it in the others.
    const QRegularExpressionMatch id = QRegularExpression("SHA-1 for (\\S+), then").match(en.googleSetup());
    // The id is whatever run of non-space characters the English hint has between "SHA-1 for " and
    // ", then", so the check holds for any build's id.
    ASSERT_TRUE(id.hasMatch()) << en.googleSetup().toStdString();
    EXPECT_FALSE(id.captured(1).isEmpty());
    // The translated hints must carry that same id unchanged.
    EXPECT_TRUE(mn.googleSetup().contains(id.captured(1)));
    EXPECT_TRUE(ko.googleSetup().contains(id.captured(1)));
}

// Fixed expectations for singular and plural forms, per-language numbering, and range punctuation
// such as the en dash in English and the tilde in Korean.
TEST(AppCopy, QuotedTextsAreExact) {
    const std::pair<QString, QString> cases[] = {
        {en.appTitle(), "Velorin"},
        {ko.appTitle(), "Velorin - 벨로린"},
        {en.welcomeBody(),
         "Create a profile on this phone. You can also connect it to an account, so notes, highlights, "
         "handwriting, and bookmarks can come back on a new phone."},
        {en.linking(), "Connecting..."},
        {mn.readerName(), "Уншигч"},
        {mn.languageTitle(), "Хэлээ сонгоно уу"},
        {mn.navMyPage(), "Миний"},
        {mn.close(), "Хаах"},
        {ko.languageTitle(), "언어를 고르세요"},
        {ko.navReadingChart(), "성경통독표"},
        {ko.photoTooBig(), "사진이 너무 커서 넣지 못했습니다"},
        {ko.chooseChapter(), "장 선택"},

        {en.readProgress(12, 1189), "12 / 1189 chapters"},
        {ko.readProgress(12, 1189), "12 / 1189 장"},
        {en.chapterItem(3), "Chapter 3"},
        {mn.chapterItem(3), "3-р бүлэг"},
        {ko.chapterItem(3), "3장"},
        {ko.chapterTitle("창세기", 1), "창세기 1장"},
        {mn.chapterTitle("Эхлэл", 1), "Эхлэл 1"},
        {mn.moreVerses(2), "Дахин 2 эшлэл"},
        {ko.bookmarksRemoved(2), "북마크 2개 해제"},
        {en.bookmarked(1), "Bookmarked 1 verse"},
        {en.bookmarksRemoved(1), "Removed 1 bookmark"},
        {en.bookmarksRemoved(0), "Removed 0 bookmarks"},
        {mn.bookmarked(1), "1 эшлэл хавчуулав"},
        {ko.bookmarksRemoved(1), "북마크 1개 해제"},
        {en.colored(2), "Colored 2 verses"},
        {en.colored(1), "Colored 1 verse"},
        {en.validRange("2015", "2030"), "Valid: 2015 \u2013 2030"},
        {mn.validRange("2015", "2030"), "Хүчинтэй: 2015 \u2013 2030"},
        {ko.validRange("2015", "2030"), "유효 기간: 2015 ~ 2030"},
        {en.deleteNoteAsk("Psalm 23"), "Delete \"Psalm 23\"?"},
        {mn.deleteNoteAsk("Psalm 23"), "\"Psalm 23\"-г устгах уу?"},
        {ko.deleteNoteAsk("Psalm 23"), "\"Psalm 23\" 노트를 삭제하시겠습니까?"},
        {en.deleteProfile("Anna"),
         "Delete \"Anna\"? Bookmarks, highlights, memos, and notes on this profile will be removed."},
        {ko.deleteProfile("Anna"),
         "\"Anna\" 프로필을 삭제하시겠습니까?\n\n모든 북마크, 밑줄, 메모, 노트가 삭제됩니다. 이 작업은 되돌릴 수 없습니다."},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(AppCopy, NamedValues) {
    // Unknown colour names, the empty one and wrong case included, read as yellow.
    for (const char* name : {"yellow", "purple", "", "Green"}) {
        EXPECT_EQ(en.highlightName(name), "Yellow") << name;
        EXPECT_EQ(mn.highlightName(name), "Шар") << name;
        EXPECT_EQ(ko.highlightName(name), "노랑") << name;
    }
    // Other known colours map to their own names, so the fallback is not the only path.
    EXPECT_EQ(mn.highlightName("orange"), "Улбар шар");
    EXPECT_EQ(ko.highlightName("pink"), "분홍");

    // Some names read the same in every language; the chip labels for qtz and nrsv come out as the
    // uppercased code.
    for (const AppCopy& copy : {en, mn, ko}) {
        EXPECT_EQ(copy.translationName("web"), "World English Bible");
        EXPECT_EQ(copy.languageName(UiLanguage::mn), "Монгол");
        EXPECT_EQ(copy.languageName(UiLanguage::en), "English");
        EXPECT_EQ(copy.chipLabel("krv"), "개역한글");
        EXPECT_EQ(copy.chipLabel("qtz"), "QTZ");
        EXPECT_EQ(copy.chipLabel("nrsv"), "NRSV");
    }
    // In English, qtz and krv share one translation name, and the Mongolian name for qtz differs
    // from it.
    EXPECT_EQ(en.translationName("qtz"), "Velorin (QTZ 2015)");
    EXPECT_EQ(en.translationName("krv"), "Velorin (QTZ 2015)");
    EXPECT_NE(mn.translationName("qtz"), en.translationName("qtz"));
    // Language names follow the copy's language, so Korean is named differently in each of the
    // three copies.
    EXPECT_EQ(en.languageName(UiLanguage::ko), "Korean");
    EXPECT_EQ(mn.languageName(UiLanguage::ko), "Солонгос");
    EXPECT_EQ(ko.languageName(UiLanguage::ko), "한국어");
}

TEST(AppCopy, AuthErrorTexts) {
    struct Case {
        const char* code;
        const char* english;
        const char* mongolian;
        const char* korean;
    };
    // Codes with the same meaning share a sentence, such as invalid-credential and
    // invalid-login-credentials, or email-already-in-use and credential-already-in-use.
    const Case cases[] = {
        {"user-not-found", "That email is not registered.", "Энэ и-мэйл бүртгэлгүй.", "등록되지 않은 이메일입니다."},
        {"wrong-password", "That password is not correct.", "Нууц үг буруу.", "비밀번호가 올바르지 않습니다."},
        {"invalid-credential", "That email or password is not correct.", "И-мэйл эсвэл нууц үг буруу байна.",
         "이메일 또는 비밀번호가 올바르지 않습니다."},
        {"invalid-login-credentials", "That email or password is not correct.", "И-мэйл эсвэл нууц үг буруу байна.",
         "이메일 또는 비밀번호가 올바르지 않습니다."},
        {"email-already-in-use", "That email is already in use.", "Энэ и-мэйл аль хэдийн ашиглагдсан.",
         "이미 사용 중인 이메일입니다."},
        {"credential-already-in-use", "That email is already in use.", "Энэ и-мэйл аль хэдийн ашиглагдсан.",
         "이미 사용 중인 이메일입니다."},
        {"weak-password", "Use at least 6 characters.", "Дор хаяж 6 тэмдэгт оруулна уу.",
         "비밀번호가 너무 약합니다. 6자 이상 입력하세요."},
        {"invalid-email", "That email does not look right.", "И-мэйлийн хэлбэр буруу.", "올바른 이메일 형식이 아닙니다."},
        {"operation-not-allowed", "This sign-in method is not available.", "Энэ нэвтрэх арга боломжгүй.",
         "이 로그인 방식은 사용할 수 없습니다."},
        {"too-many-requests", "Too many attempts. Wait and try again.",
         "Хэт олон оролдлого. Түр хүлээгээд дахин оролдоно уу.", "너무 많은 요청이 있었습니다. 잠시 후 다시 시도하세요."},
        {"network-request-failed", "No network connection. Check the internet and try again.",
         "Сүлжээний холболт алга. Интернэтээ шалгаад дахин оролдоно уу.",
         "네트워크에 연결할 수 없습니다. 인터넷을 확인한 뒤 다시 시도해 주세요."},
        // Codes are compared exactly; anything else is shown inside the fallback.
        {"", "Sign-in failed. ()", "Нэвтэрч чадсангүй. ()", "로그인 중 오류가 발생했습니다. ()"},
        {"USER-NOT-FOUND", "Sign-in failed. (USER-NOT-FOUND)", "Нэвтэрч чадсангүй. (USER-NOT-FOUND)",
         "로그인 중 오류가 발생했습니다. (USER-NOT-FOUND)"},
        {"internal-error", "Sign-in failed. (internal-error)", "Нэвтэрч чадсангүй. (internal-error)",
         "로그인 중 오류가 발생했습니다. (internal-error)"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(en.authError(k.code), k.english) << k.code;
        EXPECT_EQ(mn.authError(k.code), k.mongolian) << k.code;
        EXPECT_EQ(ko.authError(k.code), k.korean) << k.code;
    }
}

}  // namespace

// Failures reach people as one sentence per kind in their language: the file when the error
// names one, never the technical detail or a code that is not a path.
TEST(AppCopyFailure, OneSentencePerKindNamingOnlyTheFile) {
    // The ten kinds checked here; the loop requires each to give its own sentence in each
    // language.
    const ErrorKind kinds[] = {ErrorKind::storage,  ErrorKind::readOnly, ErrorKind::diskFull, ErrorKind::format,
                               ErrorKind::appFiles, ErrorKind::network,  ErrorKind::timeout,  ErrorKind::auth,
                               ErrorKind::notFound, ErrorKind::other};
    // A path shaped like the preference file, used to see which kinds quote the file they name.
    const QString path = QStringLiteral("/home/u/.local/share/Velorin/preferences.sqlite3");
    for (const AppCopy& copy : {en, mn, ko}) {
        QStringList seen;
        for (ErrorKind kind : kinds) {
            SCOPED_TRACE(int(kind));
            const QString plain = copy.failure(AppError(kind, "sqlite: disk I/O error 0x1a", QStringLiteral("E_CODE")));
            EXPECT_FALSE(plain.isEmpty());
            EXPECT_FALSE(plain.contains(QStringLiteral("sqlite")) || plain.contains(QStringLiteral("E_CODE"))) << qPrintable(plain);
            // seen collects this language's sentences, so two kinds cannot share one wording.
            EXPECT_FALSE(seen.contains(plain)) << qPrintable(plain);
            seen << qPrintable(plain);
            const QString withFile = copy.failure(AppError(kind, "detail", path));
            // Only these four storage kinds quote the path; the other six must leave it out even
            // when given one.
            const bool namesFiles = kind == ErrorKind::storage || kind == ErrorKind::readOnly ||
                                    kind == ErrorKind::diskFull || kind == ErrorKind::format;
            EXPECT_EQ(withFile.contains(path), namesFiles) << qPrintable(withFile);
        }
    }
    // A fixed fragment of the Mongolian read-only sentence must appear.
    EXPECT_TRUE(mn.failure(AppError(ErrorKind::readOnly, "x", QStringLiteral("/p"))).contains(QStringLiteral("бичих эрхгүй")));
}

// Errors of the layers below get their kind; a plain exception gets the general sentence.
TEST(AppCopyFailure, LowerLayerErrorsGetTheirKind) {
    using Reason = platform::PreferenceError::Reason;
    // Each case throws a lower-layer exception and names the kind and code that toAppError should
    // give it.
    struct Case {
        std::function<void()> raise;
        ErrorKind kind;
        QString code;
    };
    // A PreferenceError keeps its path as the code and maps damaged to format and full to
    // diskFull. Without a reason it becomes plain storage with an empty code.
    const Case cases[] = {
        {[] { throw platform::PreferenceError("x", Reason::damaged, QStringLiteral("/f")); }, ErrorKind::format, "/f"},
        {[] { throw platform::PreferenceError("x", Reason::readOnly, QStringLiteral("/f")); }, ErrorKind::readOnly, "/f"},
        {[] { throw platform::PreferenceError("x", Reason::full, QStringLiteral("/f")); }, ErrorKind::diskFull, "/f"},
        {[] { throw platform::PreferenceError("x"); }, ErrorKind::storage, ""},
        {[] { throw platform::AssetError("refused: assets/bible/index.json"); }, ErrorKind::appFiles, ""},
        {[] { throw RecordFormatError("bad"); }, ErrorKind::format, ""},
        {[] { throw AppError(ErrorKind::network, "x", QStringLiteral("UNAVAILABLE")); }, ErrorKind::network, "UNAVAILABLE"},
        {[] { throw std::logic_error("no registry"); }, ErrorKind::other, ""},
    };
    // Throwing inside the loop lets toAppError see each exception only through its std::exception
    // base, as a catch site would.
    for (const Case& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            // toAppError must also keep the original what() text, checked below, though the
            // failure sentence never shows it.
            const AppError error = toAppError(e);
            EXPECT_EQ(error.kind(), c.kind) << e.what();
            EXPECT_EQ(error.code(), c.code) << e.what();
            EXPECT_STREQ(error.what(), e.what());
        }
    }
    // A standard exception passed straight to failure gets the English general sentence.
    EXPECT_EQ(en.failure(std::logic_error("no registry")), QStringLiteral("Something went wrong. Try again."));
}
