#pragma once
// A preference store whose reads come from memory: subclasses only make each change durable.
// A subclass may give writes made with setUtf8StringLater a thread of their own (startWriter).
#include <QHash>
#include <condition_variable>
#include <deque>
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
    // The index of each of the first three alternatives is its Type; Utf8Text is a string too.
    using Value = std::variant<QString, bool, QStringList, Utf8Text>;
    static Type typeOfValue(const Value& value) {
        return value.index() == 3 ? Type::String : static_cast<Type>(value.index());
    }

    // Makes one change durable before it shows in memory; a null value removes the key. Runs
    // with every other persist finished; throws PreferenceError and then nothing changes. Once
    // startWriter was called it may run on the writer thread.
    virtual void persist(const QString& key, const Value* value) = 0;
    using Values = QHash<QString, Value>;
    // Replaces the memory copy by what `read` returns, under the store's lock; when `read`
    // throws, nothing changes.
    template <typename Read>
    void refill(Read&& read) {
        std::lock_guard lock(_mutex);
        Values values = read();
        _values = std::move(values);
    }

    // From now on setUtf8StringLater writes on a thread of the store's own.
    void startWriter();
    // Finishes the waiting writes and ends the writer thread. A subclass calls this in its
    // destructor, before what its persist uses goes away.
    void stopWriter();

private:
    struct LaterWrite {
        QString key;
        std::function<QByteArray()> make;
        std::vector<LaterDone> done;
    };

    void write(const QString& key, Value value);
    // With _persistMutex held: runs the waiting writes in the order they were given; with a key,
    // only as far as the last one of that key.
    void _runWaiting(const QString* key = nullptr);
    void _runLater(LaterWrite& write);
    void _writerLoop();

    mutable std::mutex _mutex;  // the memory copy
    Values _values;

    // Every persist runs with this held, so writes reach the store in the order they were made.
    std::mutex _persistMutex;
    std::mutex _queueMutex;  // the waiting writes; taken inside _persistMutex, never around it
    std::condition_variable _wake;
    std::deque<LaterWrite> _waiting;
    std::thread _writer;
    bool _writerOn = false;
    bool _stopping = false;
    bool _laterFailed = false;  // under _persistMutex
};

}  // namespace velorin::platform
