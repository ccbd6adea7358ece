#pragma once
// A preference store whose reads come from memory: subclasses only make each change durable.
// A subclass may give its writes a thread of their own (startWriter): every write, plain or made
// later, then goes into one queue that the thread runs in the order given, and every read sees
// the newest value given at once, written yet or not. The caller never waits for the thread but
// in flushLater(). Thread-safe.
#include <QHash>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "platform/preference_store.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT CachedPreferenceStore : public PreferenceStore {
public:
    ~CachedPreferenceStore() override;

    std::optional<QString> getString(const QString& key) const final;
    std::optional<QByteArray> getUtf8String(const QString& key) const final;
    std::optional<bool> getBool(const QString& key) const final;
    std::optional<QStringList> getStringList(const QString& key) const final;
    std::optional<Type> typeOf(const QString& key) const final;
    QStringList keys() const final;
    bool isSlowToRead(const QString& key) const final;

    void setString(const QString& key, const QString& value) final;
    void setUtf8String(const QString& key, const QByteArray& utf8) final;
    using PreferenceStore::setUtf8StringLater;
    void setUtf8StringLater(const QString& key, std::function<QByteArray()> make, LaterDone done) final;
    bool flushLater() final;
    void setBool(const QString& key, bool value) final;
    void setStringList(const QString& key, const QStringList& value) final;
    void remove(const QString& key) final;

protected:
    // A string value kept as the UTF-8 it was given in; reads as a string.
    struct Utf8Text {
        QByteArray bytes;
    };
    // A value the file holds that cannot be read as its stored type: kept so that the key reads
    // as present and damaged, never as absent, and is never written back.
    struct Unreadable {};
    // The index of each of the first three alternatives is its Type; Utf8Text is a string too.
    using Value = std::variant<QString, bool, QStringList, Utf8Text, Unreadable>;
    static Type typeOfValue(const Value& value) {
        if (value.index() == 3) return Type::String;
        if (value.index() == 4) return Type::Unreadable;
        return static_cast<Type>(value.index());
    }

    // Makes one change durable; a null value removes the key. Runs with every write given before
    // it done and never beside another; throws PreferenceError. Once startWriter was called it
    // runs on the writer thread.
    virtual void persist(const QString& key, const Value* value) = 0;
    // Throws what every write would meet now (a store that is not open), so that a write given to
    // the writer thread fails at once instead of later.
    virtual void checkWritable() const {}
    using Values = QHash<QString, Value>;
    // Replaces the memory copy by what `read` returns, under the store's lock; when `read`
    // throws, nothing changes. Only with no write waiting (after flushLater()).
    template <typename Read>
    void refill(Read&& read) {
        std::lock_guard lock(_mutex);
        Values values = read();
        _values = std::move(values);
    }

    // From now on every write goes to a thread of the store's own.
    void startWriter();
    // Finishes the waiting writes and ends the writer thread. A subclass calls this in its
    // destructor, before what its persist uses goes away.
    void stopWriter();

private:
    // The text of a later write, made once by whoever needs it first: the writer, or a read.
    struct LaterText {
        enum class State { waiting, making, made, failed };
        std::mutex mutex;
        std::condition_variable settled;
        State state = State::waiting;
        std::function<QByteArray()> make;
        QByteArray bytes;
        std::exception_ptr error;
    };
    // Makes the text, or waits for the thread that is making it. Throws what making it threw.
    static QByteArray _made(LaterText& text);

    struct Write {
        quint64 serial = 0;
        QString key;
        std::optional<Value> value;        // a plain write; none (and no text) removes the key
        std::shared_ptr<LaterText> text;   // a later write
        std::vector<LaterDone> done;
    };
    // A key with writes given and not yet done.
    struct Pending {
        quint64 newest = 0;                // the serial of the newest write of the key
        std::optional<Value> stored;       // what the file holds meanwhile
        std::shared_ptr<LaterText> text;   // the newest value when it is a later text
    };

    bool _writerRuns() const;
    // A plain write (none removes the key): at once without a writer, else given to it.
    void _write(const QString& key, std::optional<Value> value);
    // At once, on the caller's thread, as before there was a writer.
    void _writeNow(const QString& key, const Value* value);
    // Memory shows the write and the writer gets it.
    void _give(Write write);
    // On the writer: makes, persists, puts memory back on a failure, reports. False when it failed.
    bool _run(Write& write);
    // The newest value of a key; a later text is made first when no one has made it yet.
    std::optional<Value> _current(const QString& key) const;
    void _writerLoop();

    mutable std::mutex _mutex;  // the memory copy and _pending
    Values _values;             // every value but the later texts still pending
    QHash<QString, Pending> _pending;

    std::mutex _persistMutex;  // one persist at a time
    // The writer's queue; taken inside _mutex, never around it.
    mutable std::mutex _queueMutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Write> _waiting;
    quint64 _serial = 0;
    std::thread _writer;
    bool _writerOn = false;
    bool _stopping = false;
    bool _running = false;        // the writer has a write in its hands
    bool _writeFailed = false;    // since the last flushLater()
};

}  // namespace velorin::platform
