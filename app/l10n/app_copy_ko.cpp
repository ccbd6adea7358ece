// Korean interface texts.
#include "l10n/app_copy_table.h"

namespace velorin {

// Follows CopyTable's field order, as designated initializers require. The Korean bytes are read
// with QString::fromUtf8, so they come out right only when the compiler keeps narrow literals in
// UTF-8. The patterns place each value where Korean grammar needs it. For example, chapterTitle
// with "창세기" and 3 gives "창세기 3장". deleteProfile puts the quoted name first and moves the warning
// to its own paragraph with two newlines.
extern const CopyTable koreanCopy{
    // App frame and start-up
    .appTitle = "Velorin - 벨로린",
    .initError = "초기화 오류",
    .retry = "다시 시도",
    .readerName = "독자",

    // First run
    .languageTitle = "언어를 고르세요",
    .welcomeTitle = "프로필을 계정에 연결하세요",
    .welcomeBody = "이 폰에 프로필을 만드세요. 계정에 연결하면 노트, 형광펜, 손글씨, 북마크를 새 기기에서도 "
                   "다시 열 수 있습니다.",
    .welcomeOffline = "연결하지 않아도 이 폰에서는 그대로 읽을 수 있습니다.",
    .createProfile = "프로필 만들기",
    .notNow = "나중에",

    // Home tabs and the Bible tab
    .bible = "성경",
    .notes = "노트",
    .bookmarks = "북마크",
    .navReadingChart = "성경통독표",
    .navMyPage = "마이페이지",
    .continueReading = "이어 읽기",

    // Drawer and app menu
    .menu = "메뉴",
    .menuReading = "읽기",
    .menuDisplay = "화면",
    .menuLanguageTranslation = "언어 및 번역",
    .menuAccount = "계정",
    .menuHelp = "정보 및 도움말",
    .profileSettings = "프로필 및 로그인",
    .appVersion = "앱 버전",
    .dailyVerse = "오늘의 구절",
    .copyright = "저작권",
    .privacyPolicy = "개인정보 처리방침",
    .support = "지원",

    // Settings page
    .myPage = "마이페이지",
    .readingSettings = "읽기",
    .textSize = "글자 크기",
    .brightness = "밝기",
    .themeSystem = "시스템",
    .themeLight = "밝게",
    .themeDark = "어둡게",
    .uiLanguage = "언어",
    .languageKorean = "한국어",
    .translation = "성경 번역",
    .switchProfile = "프로필 전환",
    .bibleInfo = "이 성경",
    .bookCountLabel = "책",
    .chapterCountLabel = "장",
    .verseCountLabel = "절",
    .footnoteCountLabel = "각주",
    .licenseHeading = "저작권 및 라이선스",
    .kjvCrownPatent = "영국에서 King James Version 본문은 왕실 저작권(Crown copyright)에 속하며 "
                      "왕실 특허장(Crown patent)으로 보호됩니다.",
    .offlineLine = "광고와 결제가 없습니다. 성경 본문은 바꾸지 않았습니다. 계정 없이 오프라인으로 읽을 수 "
                   "있습니다.",

    // Reader
    .home = "홈",
    .previous = "이전",
    .next = "다음",
    .chooseBook = "책 선택",
    .chooseChapter = "장 선택",
    .showBookList = "책 목록 보기",
    .hideBookList = "책 목록 숨기기",
    .readerMainTranslation = "번역",
    .readerCompareWith = "비교",
    .done = "완료",
    .translationMissing = "이 기기에 한국어 본문이 없습니다.",
    .chapterFailed = "장을 불러올 수 없습니다",
    .footnote = "각주",
    .openNoteHere = "이 장의 노트",
    .closeNote = "노트 닫기",
    .showBible = "성경 보기",
    .hideBible = "성경 숨기기",
    .copyChapter = "장 복사",
    .chapterCopied = "장을 복사했습니다",
    .markChapterRead = "읽음으로 표시",
    .unmarkChapterRead = "읽음 표시 해제",
    .verseColor = "구절 색",
    .clearColor = "색 지우기",
    .bookmark = "북마크",
    .removeBookmark = "북마크 해제",
    .copyVerse = "구절 복사",
    .copySelection = "복사",
    .verseActionFailed = "변경 내용을 저장하지 못했습니다. 다시 시도해 주세요.",
    .addToNote = "노트에 추가",
    .clearSelection = "선택 해제",
    .versesInserted = "노트에 추가했습니다",

    // Passage panel and picker
    .back = "뒤로",
    .bookStripLabel = "책",
    .searchBooks = "책 검색",
    .noMatchingBooks = "맞는 책이 없습니다",

    // Bookmarks and highlights
    .bookmarksTitle = "북마크와 밑줄",
    .highlights = "밑줄",
    .noBookmarks = "아직 북마크가 없습니다",
    .bookmarkEmptyBody = "읽는 중에 절 번호를 눌러 북마크하세요.",
    .noHighlights = "아직 밑줄이 없습니다",
    .highlightEmptyBody = "읽는 중에 구절을 선택해 밑줄을 추가하세요.",

    // Reading chart
    .readingPlanTitle = "성경통독표",
    .overallProgress = "성경 전체",
    .chartHint = "장을 누르면 읽고, 길게 누르면 읽음으로 표시합니다.",
    .markAllRead = "모두 읽음",
    .clearMarks = "지우기",
    .readNextChapter = "다음 장 읽기",

    // Notes
    .newNote = "새 노트",
    .noNotes = "아직 노트가 없습니다",
    .notesEmpty = "읽으면서 노트를 써 보세요.",
    .handwriting = "손글씨",
    .deleteNote = "노트 삭제",
    .deleteThisNote = "이 노트를 삭제하시겠습니까?",
    .editNote = "노트 편집",
    .copyNote = "노트 복사",
    .shareNote = "노트 공유",
    .noteCopied = "노트를 복사했습니다",
    .needNoteContent = "내용 또는 손글씨를 입력하세요",
    .photoTooBig = "사진이 너무 커서 넣지 못했습니다",
    .typeTool = "입력",
    .penTool = "펜",
    .highlightTool = "형광펜",
    .underlineTool = "밑줄",
    .eraserTool = "지우개",
    .photoTool = "사진",
    .undoStroke = "획 되돌리기",
    .clearInkColor = "글자 색 지우기",
    .noteHint = "여기에 입력하거나 같은 페이지에 그리세요.",
    .noteSaveFailed = "노트를 저장하지 못했습니다. 변경 내용은 그대로 있습니다.",
    .photoUnreadable = "사진을 열 수 없습니다",
    .noteFull = "노트가 가득 차서 사진을 더 넣을 수 없습니다",
    .saveInkImage = "손글씨 이미지 저장",
    .inkImageSaved = "이미지를 저장했습니다",
    .inkImageNotSaved = "이미지를 저장하지 못했습니다",

    // Profiles
    .chooseProfile = "프로필 선택",
    .noProfiles = "아직 프로필이 없습니다",
    .makeProfile = "프로필을 만들어 시작하세요",
    .newProfile = "새 프로필",
    .name = "이름",
    .nameHint = "프로필 이름",
    .color = "색",
    .save = "저장",
    .rename = "이름 변경",
    .newName = "새 이름",
    .deleteLabel = "삭제",
    .cancel = "취소",
    .deleteProfileTitle = "프로필 삭제",
    .linked = "계정에 연결됨",
    .unlinked = "계정에 연결되지 않음",
    .accountUnavailable = "계정은 나중에 연결할 수 있습니다. 이 폰의 노트는 여기에 그대로 남습니다.",

    // Account linking
    .connectAccount = "계정 연결",
    .close = "닫기",
    .linkWithEmail = "이메일로 연결",
    .newEmailAccount = "새 이메일 계정",
    .email = "이메일",
    .password = "비밀번호",
    .linking = "연결 중...",
    .needEmailPassword = "이메일과 6자 이상의 비밀번호를 입력하세요.",
    .linkedNotes = "이 프로필이 연결되었습니다. 노트와 손글씨를 가져왔습니다.",
    .switchedAccount = "기존 계정에 연결하고 그 계정의 노트를 가져왔습니다.",
    .notesFetchFailed = "노트를 가져오지 못했습니다.",
    .linkFailed = "계정에 연결하지 못했습니다.",
    .appleFailed = "Apple을 연결하지 못했습니다. Apple Developer 계정에서 이 App ID의 Sign in with Apple을 "
                   "켜 주세요.",
    .appleNoToken = "Apple에서 로그인 토큰을 받지 못했습니다.",
    .applePhoneOnly = "Apple은 iPhone과 Mac에서 연결할 수 있습니다.",

    // Patterns
    .googleSetup = "Google 로그인에 이 앱의 Firebase 파일이 아직 필요합니다. %1의 Android SHA-1을 등록한 "
                   "뒤 OAuth 클라이언트가 있는 google-services.json과 CLIENT_ID가 있는 "
                   "GoogleService-Info.plist를 추가하세요.",
    .chapterCount = "%1장",
    .oldTestament = "구약 (%1)",
    .newTestament = "신약 (%1)",
    .readProgress = "%1 / %2 장",
    .chapterTitle = "%1 %2장",
    .chapterItem = "%1장",
    .moreVerses = "외 %1개 구절",
    .selectedCount = "%1절",
    .colored = "%1개 절에 밑줄 추가됨",
    .bookmarked = "%1개 절 북마크됨",
    .bookmarksRemoved = "북마크 %1개 해제",
    .copiedReference = "%1 복사됨",
    .books = "%1권",
    .verses = "%1절",
    .footnotes = "%1개",
    .licenseType = "라이선스: %1",
    .validRange = "유효 기간: %1 ~ %2",
    .deleteNoteAsk = "%1 노트를 삭제하시겠습니까?",
    .deleteProfile = "%1 프로필을 삭제하시겠습니까?\n\n모든 북마크, 밑줄, 메모, 노트가 삭제됩니다. 이 작업은 "
                     "되돌릴 수 없습니다.",

    // Highlight colours
    .highlightYellow = "노랑",
    .highlightGreen = "초록",
    .highlightBlue = "파랑",
    .highlightPink = "분홍",
    .highlightOrange = "주황",

    .qtzTranslationName = "벨로린 (QTZ 2015)",

    // Sign-in errors
    .authUserNotFound = "등록되지 않은 이메일입니다.",
    .authWrongPassword = "비밀번호가 올바르지 않습니다.",
    .authInvalidCredential = "이메일 또는 비밀번호가 올바르지 않습니다.",
    .authEmailInUse = "이미 사용 중인 이메일입니다.",
    .authWeakPassword = "비밀번호가 너무 약합니다. 6자 이상 입력하세요.",
    .authInvalidEmail = "올바른 이메일 형식이 아닙니다.",
    .authOperationNotAllowed = "이 로그인 방식은 사용할 수 없습니다.",
    .authTooManyRequests = "너무 많은 요청이 있었습니다. 잠시 후 다시 시도하세요.",
    .authNetworkFailed = "네트워크에 연결할 수 없습니다. 인터넷을 확인한 뒤 다시 시도해 주세요.",
    .authFailed = "로그인 중 오류가 발생했습니다. (%1)",
};

}  // namespace velorin
