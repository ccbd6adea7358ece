#pragma once
// Interface texts in the three interface languages. An AppCopy is a cheap value bound to one
// language; the texts themselves live in one table per language (app_copy_en/mn/ko.cpp).
#include <QString>

#include "l10n/languages.h"
#include "models/app_error.h"


namespace velorin {

struct CopyTable;

class AppCopy {
public:
    explicit AppCopy(UiLanguage language = UiLanguage::en) : _language(language) {}

    UiLanguage language() const { return _language; }

    // App frame and start-up
    QString appTitle() const;
    QString initError() const;
    QString retry() const;
    QString readerName() const;

    // First run
    QString languageTitle() const;
    QString welcomeTitle() const;
    QString welcomeBody() const;
    QString welcomeOffline() const;
    QString createProfile() const;
    QString notNow() const;

    // Home tabs and the Bible tab
    QString bible() const;
    QString notes() const;
    QString bookmarks() const;
    QString navReadingChart() const;
    QString navMyPage() const;
    QString continueReading() const;

    // Drawer and app menu
    QString menu() const;
    QString menuReading() const;
    QString menuDisplay() const;
    QString menuLanguageTranslation() const;
    QString menuAccount() const;
    QString menuHelp() const;
    QString profileSettings() const;
    QString appVersion() const;
    QString dailyVerse() const;
    QString copyright() const;
    QString privacyPolicy() const;
    QString support() const;

    // Settings page
    QString myPage() const;
    QString readingSettings() const;
    QString textSize() const;
    QString brightness() const;
    QString themeSystem() const;
    QString themeLight() const;
    QString themeDark() const;
    QString uiLanguage() const;
    QString languageKorean() const;
    QString translation() const;
    QString switchProfile() const;
    QString bibleInfo() const;
    QString bookCountLabel() const;
    QString chapterCountLabel() const;
    QString verseCountLabel() const;
    QString footnoteCountLabel() const;
    QString licenseHeading() const;
    QString kjvCrownPatent() const;
    QString offlineLine() const;

    // Reader
    QString home() const;
    QString previous() const;
    QString next() const;
    QString chooseBook() const;
    QString chooseChapter() const;
    QString showBookList() const;
    QString hideBookList() const;
    QString readerMainTranslation() const;
    QString readerCompareWith() const;
    QString done() const;
    QString translationMissing() const;
    QString chapterFailed() const;
    QString footnote() const;
    QString openNoteHere() const;
    QString closeNote() const;
    QString showBible() const;
    QString hideBible() const;
    QString copyChapter() const;
    QString chapterCopied() const;
    QString markChapterRead() const;
    QString unmarkChapterRead() const;
    QString verseColor() const;
    QString clearColor() const;
    QString bookmark() const;
    QString removeBookmark() const;
    QString copyVerse() const;
    // The context menu item that copies selected text.
    QString copySelection() const;
    // A change of the profile's data (a bookmark, colour, read mark...) that was not saved.
    QString verseActionFailed() const;
    QString addToNote() const;
    QString clearSelection() const;
    QString versesInserted() const;

    // Passage panel and picker
    QString back() const;
    QString bookStripLabel() const;
    QString searchBooks() const;
    QString noMatchingBooks() const;

    // Bookmarks and highlights
    QString bookmarksTitle() const;
    QString highlights() const;
    QString noBookmarks() const;
    QString bookmarkEmptyBody() const;
    QString noHighlights() const;
    QString highlightEmptyBody() const;

    // Reading chart
    QString readingPlanTitle() const;
    QString overallProgress() const;
    QString chartHint() const;
    QString markAllRead() const;
    QString clearMarks() const;
    QString readNextChapter() const;
    QString chartIndexFailed() const;

    // Notes
    QString newNote() const;
    QString noNotes() const;
    QString notesEmpty() const;
    QString handwriting() const;
    QString deleteNote() const;
    QString deleteThisNote() const;
    QString editNote() const;
    QString copyNote() const;
    QString shareNote() const;
    QString noteCopied() const;
    QString needNoteContent() const;
    QString photoTooBig() const;
    QString typeTool() const;
    QString penTool() const;
    QString highlightTool() const;
    QString underlineTool() const;
    QString eraserTool() const;
    QString photoTool() const;
    QString undoStroke() const;
    QString clearInkColor() const;
    QString noteHint() const;
    QString noteSaveFailed() const;
    QString photoUnreadable() const;
    QString noteFull() const;
    QString saveInkImage() const;
    QString inkImageSaved() const;
    QString inkImageNotSaved() const;
    QString noteKeptBoth() const;
    // Closing the window while a note's text could not be stored: the question and its answers
    // (the first answer is retry()).
    QString closeNotSaved() const;
    QString quitWithoutText() const;
    QString keepOpen() const;
    // Changes that could not be stored after a profile was left are back in it.
    QString changesBack() const;

    // Profiles
    QString chooseProfile() const;
    QString noProfiles() const;
    QString makeProfile() const;
    QString newProfile() const;
    QString name() const;
    QString nameHint() const;
    QString color() const;
    QString save() const;
    QString rename() const;
    QString newName() const;
    QString deleteLabel() const;  // "Delete"; `delete` is taken by the language
    QString cancel() const;
    QString deleteProfileTitle() const;
    QString linked() const;
    QString unlinked() const;
    QString accountUnavailable() const;
    QString profileUnreadable() const;

    // Account linking
    QString connectAccount() const;
    QString close() const;
    QString linkWithEmail() const;
    QString newEmailAccount() const;
    QString email() const;
    QString password() const;
    QString linking() const;
    QString needEmailPassword() const;
    QString linkedNotes() const;
    QString switchedAccount() const;
    QString notesFetchFailed() const;
    QString linkFailed() const;
    QString appleFailed() const;
    QString appleNoToken() const;
    QString applePhoneOnly() const;
    // Names the app's Android package id (a build setting).
    QString googleSetup() const;

    // Builders: numbers in plain decimal, values where each language needs them.
    QString chapterCount(int n) const;
    QString oldTestament(int books) const;
    QString newTestament(int books) const;
    QString readProgress(int read, int total) const;
    QString chapterTitle(const QString& bookName, int chapter) const;
    QString chapterItem(int chapter) const;
    QString moreVerses(int n) const;
    QString selectedCount(int n) const;
    QString colored(int n) const;
    QString bookmarked(int n) const;
    QString bookmarksRemoved(int n) const;
    QString copiedReference(const QString& reference) const;
    QString books(int n) const;
    QString verses(int n) const;
    QString footnotes(int n) const;
    QString licenseType(const QString& type) const;
    QString validRange(const QString& from, const QString& to) const;
    // The title or name goes between straight double quotes.
    QString deleteNoteAsk(const QString& title) const;
    QString deleteProfile(const QString& name) const;

    // A highlight colour by its stored name; unknown names read as yellow.
    QString highlightName(const QString& colorName) const;
    // A translation by its id; any id other than the three English ones names "qtz".
    QString translationName(const QString& translationId) const;
    // An interface language; "English" and "Монгол" read the same in every language.
    QString languageName(UiLanguage language) const;
    // The reader's chip label of a translation, the same in every language.
    QString chipLabel(const QString& translationId) const;
    // One sentence for a failure by its kind, naming the file when the error carries its path.
    // Never the error's own text, which is for the log.
    QString failure(const AppError& error) const;
    // The same for any exception, through toAppError.
    QString failure(const std::exception& error) const;
    // The message for a sign-in error code; unknown codes are shown inside the fallback text.
    QString authError(const QString& code) const;

    friend bool operator==(const AppCopy&, const AppCopy&) = default;

private:
    const CopyTable& table() const;

    UiLanguage _language;
};

}  // namespace velorin
