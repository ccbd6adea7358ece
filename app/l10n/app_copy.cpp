/*
 * Builds each interface text by choosing the language's CopyTable and turning its UTF-8 pattern
 * into a QString, filling %1 and %2 with QString::arg where the text takes values. Plain texts
 * come from one macro-generated getter per field. The builders pass numbers as plain decimal and
 * put titles between quotes. The lookups by colour name, translation id, error kind and sign-in
 * code fall back to a default text for anything they do not know.
 */
#include "l10n/app_copy.h"

#include "build_settings.h"
#include "l10n/app_copy_table.h"

namespace velorin {
namespace {

// Table entries are UTF-8 byte strings, so Korean and Mongolian text survives the conversion.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// QString::arg replaces in one pass, so a value that itself holds "%1" stays as given.
QString fill(const char* pattern, const QString& value) { return text(pattern).arg(value); }
// QString::number gives plain decimal with no grouping: 1189 becomes "1189", so "%1 chapters"
// reads "1189 chapters".
QString fill(const char* pattern, int value) { return fill(pattern, QString::number(value)); }
// The two-value arg fills %1 and %2 together, so a book name that holds "%2" is not filled a
// second time.
QString fill(const char* pattern, const QString& first, const QString& second) {
    return text(pattern).arg(first, second);
}

QString quoted(const QString& value) { return QLatin1Char('"') + value + QLatin1Char('"'); }

}  // namespace

// Korean above 1, Mongolian above 0, English otherwise; an index outside the enum still lands.
const CopyTable& AppCopy::table() const {
    const int index = languageIndex(_language);
    if (index > 1) return koreanCopy;
    if (index > 0) return mongolianCopy;
    return englishCopy;
}


// Expands into one getter per field named in VELORIN_APP_COPY_TEXTS, each converting that field of
// the current table. A text added to the tables needs its name in that list and a declaration in
// AppCopy, since the getter defines AppCopy::field.
#define VELORIN_COPY_GETTER(field) \
    QString AppCopy::field() const { return text(table().field); }
VELORIN_APP_COPY_TEXTS(VELORIN_COPY_GETTER)
#undef VELORIN_COPY_GETTER

QString AppCopy::googleSetup() const { return fill(table().googleSetup, settings::androidPackageId); }

QString AppCopy::chapterCount(int n) const { return fill(table().chapterCount, n); }
QString AppCopy::oldTestament(int books) const { return fill(table().oldTestament, books); }
QString AppCopy::newTestament(int books) const { return fill(table().newTestament, books); }
// Example: read 3 and total 1189 with the English pattern give "3 / 1189 chapters".
QString AppCopy::readProgress(int read, int total) const {
    return fill(table().readProgress, QString::number(read), QString::number(total));
}
QString AppCopy::chapterTitle(const QString& bookName, int chapter) const {
    return fill(table().chapterTitle, bookName, QString::number(chapter));
}
QString AppCopy::chapterItem(int chapter) const { return fill(table().chapterItem, chapter); }
QString AppCopy::moreVerses(int n) const { return fill(table().moreVerses, n); }
QString AppCopy::selectedCount(int n) const { return fill(table().selectedCount, n); }
QString AppCopy::colored(int n) const {
    // The singular pattern is used only when n == 1 and only when the table sets it. A table that
    // leaves the singular null falls back to the plural pattern with the same count.
    return n == 1 && table().coloredOne ? fill(table().coloredOne, n) : fill(table().colored, n);
}
QString AppCopy::bookmarked(int n) const {
    return n == 1 && table().bookmarkedOne ? fill(table().bookmarkedOne, n) : fill(table().bookmarked, n);
}
QString AppCopy::bookmarksRemoved(int n) const {
    return n == 1 && table().bookmarksRemovedOne ? fill(table().bookmarksRemovedOne, n) : fill(table().bookmarksRemoved, n);
}
QString AppCopy::copiedReference(const QString& reference) const {
    return fill(table().copiedReference, reference);
}
QString AppCopy::books(int n) const { return fill(table().books, n); }
QString AppCopy::verses(int n) const { return fill(table().verses, n); }
QString AppCopy::footnotes(int n) const { return fill(table().footnotes, n); }
QString AppCopy::licenseType(const QString& type) const { return fill(table().licenseType, type); }
QString AppCopy::validRange(const QString& from, const QString& to) const {
    return fill(table().validRange, from, to);
}
QString AppCopy::deleteNoteAsk(const QString& title) const {
    // Example: the title Psalm notes with the English pattern gives Delete "Psalm notes"?
    return fill(table().deleteNoteAsk, quoted(title));
}
QString AppCopy::deleteProfile(const QString& name) const {
    return fill(table().deleteProfile, quoted(name));
}

// The comparison is exact and case-sensitive, so "Green" or any unlisted name reads as yellow.
QString AppCopy::highlightName(const QString& colorName) const {
    const CopyTable& t = table();
    if (colorName == QLatin1String("green")) return text(t.highlightGreen);
    if (colorName == QLatin1String("blue")) return text(t.highlightBlue);
    if (colorName == QLatin1String("pink")) return text(t.highlightPink);
    if (colorName == QLatin1String("orange")) return text(t.highlightOrange);
    return text(t.highlightYellow);
}

QString AppCopy::translationName(const QString& translationId) const {
    if (translationId == QLatin1String("bsb")) return QStringLiteral("Berean Standard Bible");
    if (translationId == QLatin1String("web")) return QStringLiteral("World English Bible");
    if (translationId == QLatin1String("kjv")) return QStringLiteral("King James Version");
    // Any other id gets the table's own name for QTZ, so an unknown id is never shown raw.
    return text(table().qtzTranslationName);
}

QString AppCopy::languageName(UiLanguage language) const {
    switch (language) {
    case UiLanguage::ko: return text(table().languageKorean);
    case UiLanguage::mn: return QStringLiteral("Монгол");
    case UiLanguage::en: break;
    }
    return QStringLiteral("English");
}

// Ids other than krv are shown upper-cased: "web" gives "WEB".
QString AppCopy::chipLabel(const QString& translationId) const {
    if (translationId == QLatin1String("krv")) return QStringLiteral("개역한글");
    return translationId.toUpper();
}

QString AppCopy::failure(const AppError& error) const {
    const CopyTable& t = table();
    // Only a path names a file; other codes (a REST code) are for the log.
    const QString file = error.code().startsWith(QLatin1Char('/')) ? error.code() : QString();
    // Picks the plain sentence when no path was found, and otherwise the pattern with the path in
    // %1.
    const auto pick = [&](const char* plain, const char* withFile) {
        return file.isEmpty() ? text(plain) : fill(withFile, file);
    };
    switch (error.kind()) {
    case ErrorKind::storage: return pick(t.failStorage, t.failStorageFile);
    case ErrorKind::readOnly: return pick(t.failReadOnly, t.failReadOnlyFile);
    case ErrorKind::diskFull: return pick(t.failDiskFull, t.failDiskFullFile);
    case ErrorKind::format: return pick(t.failDamaged, t.failDamagedFile);
    // These kinds have no file variant, so a path in the code is dropped.
    case ErrorKind::appFiles: return text(t.failAppFiles);
    case ErrorKind::network: return text(t.failNetwork);
    case ErrorKind::timeout: return text(t.failTimeout);
    case ErrorKind::auth: return text(t.failAuth);
    case ErrorKind::notFound: return text(t.failNotFound);
    // "other", and any value outside the listed kinds, ends at failUnknown after the switch.
    case ErrorKind::other: break;
    }
    return text(t.failUnknown);
}

QString AppCopy::failure(const std::exception& error) const { return failure(toAppError(error)); }

// Codes are matched exactly, as whole strings. An unmatched code such as "quota-exceeded" is shown
// in English as "Sign-in failed. (quota-exceeded)".
QString AppCopy::authError(const QString& code) const {
    const CopyTable& t = table();
    if (code == QLatin1String("user-not-found")) return text(t.authUserNotFound);
    if (code == QLatin1String("wrong-password")) return text(t.authWrongPassword);
    if (code == QLatin1String("invalid-credential") || code == QLatin1String("invalid-login-credentials")) {
        return text(t.authInvalidCredential);
    }
    if (code == QLatin1String("email-already-in-use") || code == QLatin1String("credential-already-in-use")) {
        return text(t.authEmailInUse);
    }
    if (code == QLatin1String("weak-password")) return text(t.authWeakPassword);
    if (code == QLatin1String("invalid-email")) return text(t.authInvalidEmail);
    if (code == QLatin1String("operation-not-allowed")) return text(t.authOperationNotAllowed);
    if (code == QLatin1String("too-many-requests")) return text(t.authTooManyRequests);
    if (code == QLatin1String("network-request-failed")) return text(t.authNetworkFailed);
    return fill(t.authFailed, code);
}

}  // namespace velorin
