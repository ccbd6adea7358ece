#pragma once
// A failure with a kind that the interface turns into a sentence for people
// (AppCopy::failure); what() is the technical detail and goes to the log only.
#include <QString>
#include <stdexcept>
#include <string>

#include "platform/preference_store.h"

namespace velorin {

enum class ErrorKind {
    storage,   // the preference file or another local file could not be read or written
    readOnly,  // a local file or its folder may not be written
    diskFull,  // no space left for a local file
    network,   // no connection, a server error
    timeout,   // no answer in time
    auth,      // sign-in refused or needed
    format,    // stored or received data that is damaged or not understood
    notFound,  // a book, chapter, profile or document that does not exist
    appFiles,  // the program's own installed files (the Bible text) cannot be read
    other,     // anything else; people get a general sentence
};

class AppError : public std::runtime_error {
public:
    AppError(ErrorKind kind, const std::string& detail, QString code = {})
        : std::runtime_error(detail), _kind(kind), _code(std::move(code)) {}
    ErrorKind kind() const { return _kind; }
    // A short machine code when the source gives one (a REST error code, a file path). The
    // storage kinds and format name the file to a person when it is a path.
    const QString& code() const { return _code; }

private:
    ErrorKind _kind;
    QString _code;
};

// The failure of a lower layer with its kind: an AppError as it is, the preference store's and
// the asset bundle's errors by their reason, damaged stored JSON as format, anything else as
// other. The detail (what()) is kept for the log.
AppError toAppError(const std::exception& error);

// Runs `work`, turning a failure of the preference store into an AppError.
template <typename Work>
decltype(auto) storing(Work&& work);

template <typename Work>
decltype(auto) storing(Work&& work) {
    try {
        return work();
    } catch (const platform::PreferenceError& e) {
        throw toAppError(e);
    }
}

}  // namespace velorin
