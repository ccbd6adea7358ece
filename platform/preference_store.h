#pragma once
// Key-value preferences of the user. Values are typed: a key holds a string, a bool or a string
// list, and reading it as another type gives nothing. Every write is atomic. A store without a
// writer thread makes each durable before the call returns, and a failed write throws
// PreferenceError and leaves the old value. A store with a writer thread (the file store) queues
// every write for it in the order given and returns: reads see the value at once, a failure it
// can tell at once is thrown, any other is logged, puts the key back to what is stored, and is
// reported by flushLater() (and to `done` of a later write).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT PreferenceError : public std::runtime_error {
public:
    // What a person could do about it differs by reason, so callers get it apart from the text.
    enum class Reason {
        failed,    // any other failure of the file or the disk
        damaged,   // the file is not a preference database or is corrupt
        readOnly,  // the file or its folder may not be written
        full,      // no space left for the file or its side files
    };

    explicit PreferenceError(const std::string& detail, Reason reason = Reason::failed, QString path = {})
        : std::runtime_error(detail), _reason(reason), _path(std::move(path)) {}
    Reason reason() const { return _reason; }
    // The file concerned, when there is one.
    const QString& path() const { return _path; }

private:
    Reason _reason;
    QString _path;
};

class VELORIN_PLATFORM_EXPORT PreferenceStore : public Plugin {
public:
    // Unreadable: a value is stored but cannot be read as the type it was stored as (a damaged
    // file). Every getter gives nothing for it, and it stays as it is until the key is written.
    enum class Type { String, Bool, StringList, Unreadable };

    virtual std::optional<QString> getString(const QString& key) const = 0;
    // A string value as UTF-8, for large values parsed as bytes.
    virtual std::optional<QByteArray> getUtf8String(const QString& key) const {
        const auto text = getString(key);
        return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    }
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual std::optional<Type> typeOf(const QString& key) const = 0;
    bool containsKey(const QString& key) const { return typeOf(key).has_value(); }
    virtual QStringList keys() const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    // The same as setString for a text that is at hand as UTF-8 (large values serialized as
    // UTF-8): stored and read back exactly as setString would store it, without a UTF-16 copy.
    virtual void setUtf8String(const QString& key, const QByteArray& utf8) { setString(key, QString::fromUtf8(utf8)); }
    // What a later write reports once it is done: null when written, else why not. Called on
    // the thread that wrote it (often the store's own), so it must only hand the result on.
    using LaterDone = std::function<void(std::exception_ptr)>;
    // For a value that is slow to make (a whole profile of megabytes): a store with a writer
    // thread makes the text with `make` there, in its place among the other writes. Reads see it
    // at once (a read before the writer made it makes it itself, see isSlowToRead). A newer text
    // of the same key given right after it, with no other write between, takes its place, and
    // `done` of both hears the outcome of the newer. A failure is logged and given to `done`.
    // Other stores write at once: a failure goes to `done`, or is thrown without one.
    // `make` runs on any thread, so it may only read values that no one changes.
    virtual void setUtf8StringLater(const QString& key, std::function<QByteArray()> make, LaterDone done) {
        std::exception_ptr error;
        try {
            setUtf8String(key, make());
        } catch (...) {
            if (!done) throw;
            error = std::current_exception();
        }
        if (done) done(error);
    }
    void setUtf8StringLater(const QString& key, std::function<QByteArray()> make) {
        setUtf8StringLater(key, std::move(make), {});
    }
    // True while the newest value of the key is the text of a later write that nobody has made
    // yet: a read makes it first, which takes as long as `make` does, so it belongs off the UI
    // thread.
    virtual bool isSlowToRead(const QString& key) const {
        (void)key;
        return false;
    }
    // Waits until every write given so far is done; false when one failed since the last call.
    // Not from a `done`.
    virtual bool flushLater() { return true; }
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;

    // A store that could not be opened tries again; an open store does nothing. Throws
    // PreferenceError while it still cannot be opened.
    virtual void ensureOpen() {}
    // Reads every value again from where the store keeps them (opening it when it is not open).
    // Throws PreferenceError; the values in memory then stay as they were.
    virtual void reload() {}
};

}  // namespace velorin::platform
