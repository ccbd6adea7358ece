// English interface texts.
#include "l10n/app_copy_table.h"

namespace velorin {

// Designated initializers must follow CopyTable's declaration order, so a new entry goes in the
// same place as its field there, or the file does not compile. The const object is declared extern
// to give it external linkage, which lets AppCopy::table in app_copy.cpp reach it. Each %1 and %2
// must stay, since the builders fill them by number. For example, chapterTitle with "Genesis" and
// 3 gives "Genesis 3", and validRange with "A" and "B" gives "Valid: A – B" with an en dash.
extern const CopyTable englishCopy{
    // App frame and start-up
    .appTitle = "Velorin",
    .initError = "Could not start",
    .retry = "Try again",
    .readerName = "Reader",

    // First run
    .languageTitle = "Choose a language",
    .welcomeTitle = "Keep your notes safe",
    .welcomeBody = "Create a profile on this phone. You can also connect it to an account, so notes, "
                   "highlights, handwriting, and bookmarks can come back on a new phone.",
    .welcomeOffline = "You can keep reading on this phone without connecting.",
    .createProfile = "Create a profile",
    .notNow = "Not now",

    // Home tabs and the Bible tab
    .bible = "Bible",
    .notes = "Notes",
    .bookmarks = "Bookmarks",
    .navReadingChart = "Reading",
    .navMyPage = "My page",
    .continueReading = "Continue reading",

    // Drawer and app menu
    .menu = "Menu",
    .menuReading = "Reading",
    .menuDisplay = "Display",
    .menuLanguageTranslation = "Language & translation",
    .menuAccount = "Account",
    .menuHelp = "About & help",
    .profileSettings = "Profile & sign-in",
    .appVersion = "App version",
    .dailyVerse = "Daily verse",
    .copyright = "Copyright",
    .privacyPolicy = "Privacy policy",
    .support = "Support",

    // Settings page
    .myPage = "My page",
    .readingSettings = "Reading",
    .textSize = "Text size",
    .brightness = "Brightness",
    .themeSystem = "System",
    .themeLight = "Light",
    .themeDark = "Dark",
    .uiLanguage = "Language",
    .languageKorean = "Korean",
    .translation = "Bible translation",
    .switchProfile = "Switch profile",
    .bibleInfo = "This Bible",
    .bookCountLabel = "Books",
    .chapterCountLabel = "Chapters",
    .verseCountLabel = "Verses",
    .footnoteCountLabel = "Footnotes",
    .licenseHeading = "Copyright and license",
    .kjvCrownPatent = "In the United Kingdom the King James Version text is under Crown copyright, "
                      "protected by royal letters patent (Crown patent).",
    .offlineLine = "No ads and no payments. The Bible text is not changed. You can read offline "
                   "without an account.",

    // Reader
    .home = "Home",
    .previous = "Previous",
    .next = "Next",
    .chooseBook = "Choose a book",
    .chooseChapter = "Choose a chapter",
    .showBookList = "Show books",
    .hideBookList = "Hide books",
    .readerMainTranslation = "Translation",
    .readerCompareWith = "Compare",
    .done = "Done",
    .translationMissing = "This Korean text is not on this device.",
    .chapterFailed = "This chapter could not be opened",
    .footnote = "Footnote",
    .openNoteHere = "Note for this chapter",
    .closeNote = "Close note",
    .showBible = "Show the Bible",
    .hideBible = "Hide the Bible",
    .copyChapter = "Copy chapter",
    .chapterCopied = "Chapter copied",
    .markChapterRead = "Mark chapter as read",
    .unmarkChapterRead = "Unmark chapter",
    .verseColor = "Verse color",
    .clearColor = "Remove color",
    .bookmark = "Bookmark",
    .removeBookmark = "Remove",
    .copyVerse = "Copy verse",
    .copySelection = "Copy",
    .verseActionFailed = "The change could not be saved. Please try again.",
    .addToNote = "Add to note",
    .clearSelection = "Clear",
    .versesInserted = "Added to the note",

    // Passage panel and picker
    .back = "Back",
    .bookStripLabel = "Books",
    .searchBooks = "Search books",
    .noMatchingBooks = "No matching books",

    // Bookmarks and highlights
    .bookmarksTitle = "Bookmarks and highlights",
    .highlights = "Highlights",
    .noBookmarks = "No bookmarks yet",
    .bookmarkEmptyBody = "While you read, tap a verse number and bookmark it.",
    .noHighlights = "No highlights yet",
    .highlightEmptyBody = "While you read, select verses and add a highlight.",

    // Reading chart
    .readingPlanTitle = "Bible reading chart",
    .overallProgress = "Whole Bible",
    .chartHint = "Tap a chapter to read it. Press and hold to check it.",
    .markAllRead = "Mark all read",
    .clearMarks = "Clear",
    .readNextChapter = "Read next chapter",
    .chartIndexFailed = "The list of books could not be loaded.",

    // Notes
    .newNote = "New note",
    .noNotes = "No notes yet",
    .notesEmpty = "Write a note as you read.",
    .handwriting = "Handwriting",
    .deleteNote = "Delete note",
    .deleteThisNote = "Delete this note?",
    .editNote = "Edit note",
    .copyNote = "Copy note",
    .shareNote = "Share note",
    .noteCopied = "Note copied",
    .needNoteContent = "Write something or draw on the page.",
    .photoTooBig = "That photo is too large",
    .typeTool = "Type",
    .penTool = "Pen",
    .highlightTool = "Highlighter",
    .underlineTool = "Underline",
    .eraserTool = "Eraser",
    .photoTool = "Photo",
    .undoStroke = "Undo stroke",
    .clearInkColor = "Clear text color",
    .noteHint = "Type here, or draw on the same page.",

    // Profiles
    .chooseProfile = "Choose a profile",
    .noProfiles = "No profiles yet",
    .makeProfile = "Create a profile to begin",
    .newProfile = "New profile",
    .name = "Name",
    .nameHint = "Profile name",
    .color = "Color",
    .save = "Save",
    .rename = "Rename",
    .newName = "New name",
    .deleteLabel = "Delete",
    .cancel = "Cancel",
    .deleteProfileTitle = "Delete profile",
    .linked = "Connected to an account",
    .unlinked = "Not connected to an account",
    .accountUnavailable = "You can connect an account later. Notes on this phone stay here.",

    // Account linking
    .connectAccount = "Connect an account",
    .close = "Close",
    .linkWithEmail = "Connect with email",
    .newEmailAccount = "New email account",
    .email = "Email",
    .password = "Password",
    .linking = "Connecting...",
    .needEmailPassword = "Enter an email and a password of at least 6 characters.",
    .linkedNotes = "This profile is connected. Your notes and handwriting were brought over.",
    .switchedAccount = "Connected to an existing account and brought its notes here.",
    .notesFetchFailed = "Could not bring the notes over.",
    .linkFailed = "Could not connect the account.",
    .appleFailed = "Apple could not be connected. Turn on Sign in with Apple for this App ID in the "
                   "Apple Developer account.",
    .appleNoToken = "Apple did not return a sign-in token.",
    .applePhoneOnly = "Apple can be connected on iPhone and Mac.",

    // Patterns
    .googleSetup = "Google sign-in still needs the Firebase files for this app. Register the Android "
                   "SHA-1 for %1, then add a google-services.json with an OAuth client and a "
                   "GoogleService-Info.plist with a CLIENT_ID.",
    .chapterCount = "%1 chapters",
    .oldTestament = "Old Testament (%1)",
    .newTestament = "New Testament (%1)",
    .readProgress = "%1 / %2 chapters",
    .chapterTitle = "%1 %2",
    .chapterItem = "Chapter %1",
    .moreVerses = "%1 more verses",
    .selectedCount = "%1 selected",
    .colored = "Colored %1 verses",
    .bookmarked = "Bookmarked %1 verses",
    .bookmarksRemoved = "Removed %1 bookmarks",
    .copiedReference = "%1 copied",
    .books = "%1 books",
    .verses = "%1 verses",
    .footnotes = "%1 footnotes",
    .licenseType = "License: %1",
    .validRange = "Valid: %1 \u2013 %2",
    .deleteNoteAsk = "Delete %1?",
    .deleteProfile = "Delete %1? Bookmarks, highlights, memos, and notes on this profile will be removed.",

    // Highlight colours
    .highlightYellow = "Yellow",
    .highlightGreen = "Green",
    .highlightBlue = "Blue",
    .highlightPink = "Pink",
    .highlightOrange = "Orange",

    .qtzTranslationName = "Velorin (QTZ 2015)",

    // Sign-in errors
    .authUserNotFound = "That email is not registered.",
    .authWrongPassword = "That password is not correct.",
    .authInvalidCredential = "That email or password is not correct.",
    .authEmailInUse = "That email is already in use.",
    .authWeakPassword = "Use at least 6 characters.",
    .authInvalidEmail = "That email does not look right.",
    .authOperationNotAllowed = "This sign-in method is not available.",
    .authTooManyRequests = "Too many attempts. Wait and try again.",
    .authNetworkFailed = "No network connection. Check the internet and try again.",
    .authFailed = "Sign-in failed. (%1)",
};

}  // namespace velorin
