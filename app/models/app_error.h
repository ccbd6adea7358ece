#pragma once
// A failure with a kind that the interface turns into a sentence for people
// (AppCopy::failure); what() is the technical detail and goes to the log only.
#include <QString>
#include <stdexcept>
#include <string>

namespace velorin {

enum class ErrorKind {
    storage,   // the preference file or another local file could not be read or written
    network,   // no connection, a server error
    timeout,   // no answer in time
    auth,      // sign-in refused or needed
    format,    // stored or received data that is damaged or not understood
    notFound,  // a book, chapter, profile or document that does not exist
};

class AppError : public std::runtime_error {
public:
    AppError(ErrorKind kind, const std::string& detail, QString code = {})
        : std::runtime_error(detail), _kind(kind), _code(std::move(code)) {}
    ErrorKind kind() const { return _kind; }
    // A short machine code when the source gives one (a REST error code, a file name).
    const QString& code() const { return _code; }

private:
    ErrorKind _kind;
    QString _code;
};

}  // namespace velorin
