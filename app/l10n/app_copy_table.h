#pragma once
// The shape of one language's interface texts. Each language fills one CopyTable in its own
// file (app_copy_en.cpp, app_copy_mn.cpp, app_copy_ko.cpp), so a translator reviews one file.
// Texts are UTF-8. A missing entry is a -Wmissing-field-initializers warning.

namespace velorin {

// Every fixed text, in table order; AppCopy has one getter of the same name for each.
#define VELORIN_APP_COPY_TEXTS(X)                                                              \
    /* app frame and start-up */                                                               \
    X(appTitle) X(initError) X(retry) X(readerName)                                            \
    /* first run */                                                                            \
    X(languageTitle) X(welcomeTitle) X(welcomeBody) X(welcomeOffline) X(createProfile)         \
    X(notNow)                                                                                  \
    /* home tabs and the Bible tab */                                                          \
    X(bible) X(notes) X(bookmarks) X(navReadingChart) X(navMyPage) X(continueReading)          \
    /* drawer and app menu */                                                                  \
    X(menu) X(menuReading) X(menuDisplay) X(menuLanguageTranslation) X(menuAccount)            \
    X(menuHelp) X(profileSettings) X(appVersion) X(dailyVerse) X(copyright) X(privacyPolicy)    \
    X(support)                                                                                 \
    /* settings page */                                                                        \
    X(myPage) X(readingSettings) X(textSize) X(brightness) X(themeSystem) X(themeLight)        \
    X(themeDark) X(uiLanguage) X(languageKorean) X(translation) X(switchProfile) X(bibleInfo)  \
    X(bookCountLabel) X(chapterCountLabel) X(verseCountLabel) X(footnoteCountLabel)            \
    X(licenseHeading) X(kjvCrownPatent) X(offlineLine)                                         \
    /* reader */                                                                               \
    X(home) X(previous) X(next) X(chooseBook) X(chooseChapter) X(showBookList)                 \
    X(hideBookList) X(readerMainTranslation) X(readerCompareWith) X(done)                      \
    X(translationMissing) X(chapterFailed) X(footnote) X(openNoteHere) X(closeNote)            \
    X(showBible) X(hideBible) X(copyChapter) X(chapterCopied) X(markChapterRead)               \
    X(unmarkChapterRead) X(verseColor) X(clearColor) X(bookmark) X(removeBookmark)             \
    X(copyVerse) X(copySelection) X(verseActionFailed) X(addToNote) X(clearSelection) X(versesInserted)                              \
    /* passage panel and picker */                                                             \
    X(back) X(bookStripLabel) X(searchBooks) X(noMatchingBooks)                                \
    /* bookmarks and highlights */                                                             \
    X(bookmarksTitle) X(highlights) X(noBookmarks) X(bookmarkEmptyBody) X(noHighlights)        \
    X(highlightEmptyBody)                                                                      \
    /* reading chart */                                                                        \
    X(readingPlanTitle) X(overallProgress) X(chartHint) X(markAllRead) X(clearMarks)           \
    X(readNextChapter) X(chartIndexFailed)                                                     \
    /* notes */                                                                                \
    X(newNote) X(noNotes) X(notesEmpty) X(handwriting) X(deleteNote) X(deleteThisNote)         \
    X(editNote) X(copyNote) X(shareNote) X(noteCopied) X(needNoteContent) X(photoTooBig)       \
    X(typeTool) X(penTool) X(highlightTool) X(underlineTool) X(eraserTool) X(photoTool)        \
    X(undoStroke) X(clearInkColor) X(noteHint) X(noteSaveFailed) X(photoUnreadable) X(noteFull) \
    X(saveInkImage) X(inkImageSaved) X(inkImageNotSaved)                                       \
    X(noteKeptBoth) X(closeNotSaved) X(quitWithoutText) X(keepOpen) X(changesBack)            \
    /* profiles */                                                                             \
    X(chooseProfile) X(noProfiles) X(makeProfile) X(newProfile) X(name) X(nameHint) X(color)   \
    X(save) X(rename) X(newName) X(deleteLabel) X(cancel) X(deleteProfileTitle) X(linked)      \
    X(unlinked) X(accountUnavailable) X(profileUnreadable)                                                       \
    /* account linking */                                                                      \
    X(connectAccount) X(close) X(linkWithEmail) X(newEmailAccount) X(email) X(password)        \
    X(linking) X(needEmailPassword) X(linkedNotes) X(switchedAccount) X(notesFetchFailed)      \
    X(linkFailed) X(appleFailed) X(appleNoToken) X(applePhoneOnly)

struct CopyTable {
#define VELORIN_COPY_FIELD(name) const char* name;
    VELORIN_APP_COPY_TEXTS(VELORIN_COPY_FIELD)
#undef VELORIN_COPY_FIELD

    // Patterns: %1 and %2 are the arguments in the order the builder takes them, so each
    // language puts them where its grammar needs them.
    const char* googleSetup;  // %1: the Android package id
    const char* chapterCount;
    const char* oldTestament;
    const char* newTestament;
    const char* readProgress;  // %1 read, %2 total
    const char* chapterTitle;  // %1 book name, %2 chapter
    const char* chapterItem;
    const char* moreVerses;
    const char* selectedCount;
    const char* colored;
    const char* bookmarked;
    const char* bookmarksRemoved;
    // The same for one, where the language says one differently.
    const char* coloredOne;
    const char* bookmarkedOne;
    const char* bookmarksRemovedOne;
    const char* copiedReference;
    const char* books;
    const char* verses;
    const char* footnotes;
    const char* licenseType;
    const char* validRange;     // %1 from, %2 to
    const char* deleteNoteAsk;  // %1 the title, already in double quotes
    const char* deleteProfile;  // %1 the name, already in double quotes

    // Highlight colour names; any unknown stored name reads as yellow.
    const char* highlightYellow;
    const char* highlightGreen;
    const char* highlightBlue;
    const char* highlightPink;
    const char* highlightOrange;

    // The name of the Mongolian translation ("qtz"), with the product's name in this language.
    const char* qtzTranslationName;

    // Sign-in errors by code; authFailed takes the code as %1.
    const char* authUserNotFound;
    const char* authWrongPassword;
    const char* authInvalidCredential;
    const char* authEmailInUse;
    const char* authWeakPassword;
    const char* authInvalidEmail;
    const char* authOperationNotAllowed;
    const char* authTooManyRequests;
    const char* authNetworkFailed;
    const char* authFailed;

    // Failures by kind (AppCopy::failure); the ...File forms take the file's path as %1.
    const char* failStorage;
    const char* failStorageFile;
    const char* failReadOnly;
    const char* failReadOnlyFile;
    const char* failDiskFull;
    const char* failDiskFullFile;
    const char* failDamaged;
    const char* failDamagedFile;
    const char* failAppFiles;
    const char* failNetwork;
    const char* failTimeout;
    const char* failAuth;
    const char* failNotFound;
    const char* failUnknown;
};

extern const CopyTable englishCopy;
extern const CopyTable mongolianCopy;
extern const CopyTable koreanCopy;

}  // namespace velorin
