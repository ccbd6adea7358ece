// Mongolian interface texts (Khalkha, Cyrillic script).
#include "l10n/app_copy_table.h"

namespace velorin {

extern const CopyTable mongolianCopy{
    // App frame and start-up
    .appTitle = "Велорин",
    .initError = "Эхлүүлж чадсангүй",
    .retry = "Дахин оролдох",
    .readerName = "Уншигч",

    // First run
    .languageTitle = "Хэлээ сонгоно уу",
    .welcomeTitle = "Тэмдэглэлээ хадгалаарай",
    .welcomeBody = "Энэ утсан дээр профайл үүсгэнэ үү. Бүртгэлд холбовол тэмдэглэл, тодруулга, "
                   "гар бичмэл, хавчуурга шинэ утсан дээр буцаж ирнэ.",
    .welcomeOffline = "Холбохгүй байсан ч энэ утсан дээр уншина.",
    .createProfile = "Профайл үүсгэх",
    .notNow = "Дараа",

    // Home tabs and the Bible tab
    .bible = "Библи",
    .notes = "Тэмдэглэл",
    .bookmarks = "Хавчуурга",
    .navReadingChart = "Төлөвлөгөө",
    .navMyPage = "Миний",
    .continueReading = "Үргэлжлүүлэн унших",

    // Drawer and app menu
    .menu = "Цэс",
    .menuReading = "Унших",
    .menuDisplay = "Харагдах байдал",
    .menuLanguageTranslation = "Хэл ба орчуулга",
    .menuAccount = "Бүртгэл",
    .menuHelp = "Тухай ба тусламж",
    .profileSettings = "Профайл ба нэвтрэх",
    .appVersion = "Аппын хувилбар",
    .dailyVerse = "Өдрийн үг",
    .copyright = "Зохиогчийн эрх",
    .privacyPolicy = "Нууцлалын бодлого",
    .support = "Тусламж",

    // Settings page
    .myPage = "Миний хуудас",
    .readingSettings = "Унших",
    .textSize = "Үсгийн хэмжээ",
    .brightness = "Гэрэлтэлт",
    .themeSystem = "Систем",
    .themeLight = "Гэгээ",
    .themeDark = "Харанхуй",
    .uiLanguage = "Хэл",
    .languageKorean = "Солонгос",
    .translation = "Библийн орчуулга",
    .switchProfile = "Профайл солих",
    .bibleInfo = "Энэ Библи",
    .bookCountLabel = "Ном",
    .chapterCountLabel = "Бүлэг",
    .verseCountLabel = "Эшлэл",
    .footnoteCountLabel = "Тайлбар",
    .licenseHeading = "Зохиогчийн эрх ба лиценз",
    .kjvCrownPatent = "Их Британид King James Version орчуулгын эх бичвэр Титмийн зохиогчийн эрхэд "
                      "хамаарах ба хааны патентаар (Crown patent) хамгаалагдсан.",
    .offlineLine = "Зар сурталчилгаа, төлбөр байхгүй. Библийн эх бичвэрийг өөрчлөөгүй. Бүртгэлгүйгээр "
                   "офлайн уншиж болно.",

    // Reader
    .home = "Нүүр",
    .previous = "Өмнөх",
    .next = "Дараах",
    .chooseBook = "Ном сонгох",
    .chooseChapter = "Бүлэг сонгох",
    .showBookList = "Номын жагсаалт харуулах",
    .hideBookList = "Номын жагсаалт нуух",
    .readerMainTranslation = "Орчуулга",
    .readerCompareWith = "Харьцуулах",
    .done = "Болсон",
    .translationMissing = "Энэ солонгос эх энэ төхөөрөмж дээр алга.",
    .chapterFailed = "Энэ бүлгийг нээж чадсангүй",
    .footnote = "Тайлбар",
    .openNoteHere = "Энэ бүлгийн тэмдэглэл",
    .closeNote = "Тэмдэглэл хаах",
    .showBible = "Библи харах",
    .hideBible = "Библи нуух",
    .copyChapter = "Бүлэг хуулах",
    .chapterCopied = "Бүлгийг хууллаа",
    .markChapterRead = "Уншсан гэж тэмдэглэх",
    .unmarkChapterRead = "Уншсан тэмдгийг арилгах",
    .verseColor = "Эшлэлийн өнгө",
    .clearColor = "Өнгө арилгах",
    .bookmark = "Хавчуулах",
    .removeBookmark = "Хасах",
    .copyVerse = "Эшлэл хуулах",
    .copySelection = "Хуулах",
    .verseActionFailed = "Өөрчлөлтийг хадгалж чадсангүй. Дахин оролдоно уу.",
    .addToNote = "Тэмдэглэлд нэмэх",
    .clearSelection = "Сонголтыг цуцлах",
    .versesInserted = "Тэмдэглэлд нэмлээ",

    // Passage panel and picker
    .back = "Буцах",
    .bookStripLabel = "Ном",
    .searchBooks = "Ном хайх",
    .noMatchingBooks = "Тохирох ном алга",

    // Bookmarks and highlights
    .bookmarksTitle = "Хавчуурга ба тодруулга",
    .highlights = "Тодруулга",
    .noBookmarks = "Хавчуурга алга байна",
    .bookmarkEmptyBody = "Уншиж байхдаа эшлэлийн дугаар дээр дарж хавчуулна уу.",
    .noHighlights = "Тодруулга алга байна",
    .highlightEmptyBody = "Уншиж байхдаа эшлэлүүдийг сонгоод тодруулна уу.",

    // Reading chart
    .readingPlanTitle = "Библи унших төлөвлөгөө",
    .overallProgress = "Бүх Библи",
    .chartHint = "Бүлэг дээр дарж уншина. Удаан дарж уншсан гэж тэмдэглэнэ.",
    .markAllRead = "Бүгдийг уншсан болгох",
    .clearMarks = "Арилгах",
    .readNextChapter = "Дараагийн бүлгийг унших",
    .chartIndexFailed = "Номын жагсаалтыг ачаалж чадсангүй.",

    // Notes
    .newNote = "Шинэ тэмдэглэл",
    .noNotes = "Тэмдэглэл алга байна",
    .notesEmpty = "Уншингаа тэмдэглэл бичээрэй.",
    .handwriting = "Гар бичмэл",
    .deleteNote = "Тэмдэглэл устгах",
    .deleteThisNote = "Энэ тэмдэглэлийг устгах уу?",
    .editNote = "Тэмдэглэл засах",
    .copyNote = "Тэмдэглэл хуулах",
    .shareNote = "Тэмдэглэл хуваалцах",
    .noteCopied = "Тэмдэглэлийг хууллаа",
    .needNoteContent = "Бичнэ үү, эсвэл хуудсан дээр зурна уу.",
    .photoTooBig = "Зураг хэт том байна",
    .typeTool = "Бичих",
    .penTool = "Үзэг",
    .highlightTool = "Тодруулагч",
    .underlineTool = "Доогуур зураас",
    .eraserTool = "Баллуур",
    .photoTool = "Зураг",
    .undoStroke = "Зураасыг буцаах",
    .clearInkColor = "Бичвэрийн өнгө арилгах",
    .noteHint = "Энд бичнэ үү, эсвэл энэ хуудсан дээр зурна уу.",

    // Profiles
    .chooseProfile = "Профайл сонгох",
    .noProfiles = "Профайл алга байна",
    .makeProfile = "Эхлэхийн тулд профайл үүсгэнэ үү",
    .newProfile = "Шинэ профайл",
    .name = "Нэр",
    .nameHint = "Профайлын нэр",
    .color = "Өнгө",
    .save = "Хадгалах",
    .rename = "Нэр солих",
    .newName = "Шинэ нэр",
    .deleteLabel = "Устгах",
    .cancel = "Болих",
    .deleteProfileTitle = "Профайл устгах",
    .linked = "Бүртгэлд холбогдсон",
    .unlinked = "Бүртгэлд холбогдоогүй",
    .accountUnavailable = "Бүртгэлээ дараа холбож болно. Энэ утсан дээрх тэмдэглэл энд үлдэнэ.",

    // Account linking
    .connectAccount = "Бүртгэл холбох",
    .close = "Хаах",
    .linkWithEmail = "И-мэйлээр холбох",
    .newEmailAccount = "Шинэ и-мэйл бүртгэл",
    .email = "И-мэйл",
    .password = "Нууц үг",
    .linking = "Холбож байна...",
    .needEmailPassword = "И-мэйл болон дор хаяж 6 тэмдэгттэй нууц үг оруулна уу.",
    .linkedNotes = "Энэ профайл холбогдлоо. Тэмдэглэл, гар бичмэл тань шилжлээ.",
    .switchedAccount = "Өмнө нь байсан бүртгэлд холбогдож, түүний тэмдэглэлийг энд авчирлаа.",
    .notesFetchFailed = "Тэмдэглэлийг авчирч чадсангүй.",
    .linkFailed = "Бүртгэлийг холбож чадсангүй.",
    .appleFailed = "Apple-ийг холбож чадсангүй. Apple Developer бүртгэл дээр энэ App ID-д Sign in "
                   "with Apple-ийг асаана уу.",
    .appleNoToken = "Apple нэвтрэх токен буцаасангүй.",
    .applePhoneOnly = "Apple-ийг iPhone болон Mac дээр холбож болно.",

    // Patterns
    .googleSetup = "Google нэвтрэлтэд энэ аппын Firebase файлууд хэрэгтэй хэвээр байна. %1 багцын "
                   "Android SHA-1-ийг бүртгээд, OAuth client бүхий google-services.json болон "
                   "CLIENT_ID бүхий GoogleService-Info.plist нэмнэ үү.",
    .chapterCount = "%1 бүлэг",
    .oldTestament = "Хуучин гэрээ (%1)",
    .newTestament = "Шинэ гэрээ (%1)",
    .readProgress = "%1 / %2 бүлэг",
    .chapterTitle = "%1 %2",
    .chapterItem = "%1-р бүлэг",
    .moreVerses = "Дахин %1 эшлэл",
    .selectedCount = "%1 сонгосон",
    .colored = "%1 эшлэл будав",
    .bookmarked = "%1 эшлэл хавчуулав",
    .bookmarksRemoved = "%1 хавчуурга хаслаа",
    .copiedReference = "%1 хуулав",
    .books = "%1 ном",
    .verses = "%1 эшлэл",
    .footnotes = "%1 тайлбар",
    .licenseType = "Лиценз: %1",
    .validRange = "Хүчинтэй: %1 \u2013 %2",
    .deleteNoteAsk = "%1-г устгах уу?",
    .deleteProfile = "%1 профайлыг устгах уу? Хавчуурга, тодруулга, тэмдэглэл устана.",

    // Highlight colours
    .highlightYellow = "Шар",
    .highlightGreen = "Ногоон",
    .highlightBlue = "Цэнхэр",
    .highlightPink = "Ягаан",
    .highlightOrange = "Улбар шар",

    .qtzTranslationName = "Велорин (QTZ 2015)",

    // Sign-in errors
    .authUserNotFound = "Энэ и-мэйл бүртгэлгүй.",
    .authWrongPassword = "Нууц үг буруу.",
    .authInvalidCredential = "И-мэйл эсвэл нууц үг буруу байна.",
    .authEmailInUse = "Энэ и-мэйл аль хэдийн ашиглагдсан.",
    .authWeakPassword = "Дор хаяж 6 тэмдэгт оруулна уу.",
    .authInvalidEmail = "И-мэйлийн хэлбэр буруу.",
    .authOperationNotAllowed = "Энэ нэвтрэх арга боломжгүй.",
    .authTooManyRequests = "Хэт олон оролдлого. Түр хүлээгээд дахин оролдоно уу.",
    .authNetworkFailed = "Сүлжээний холболт алга. Интернэтээ шалгаад дахин оролдоно уу.",
    .authFailed = "Нэвтэрч чадсангүй. (%1)",
};

}  // namespace velorin
