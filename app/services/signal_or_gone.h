#pragma once
// Waits for a one-argument signal of an object that may go without sending it, as a dialog does
// when its window closes. Awaited through qCoro alone, such a wait never resumes: the waiting
// coroutines stay suspended for good and their frames are never freed. Here the object's end
// resumes the wait at once with OwnerGone, so nothing after it acts on an answer it did not get.
// The signal resumes the wait while it is sent.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/cloud_error.h"

namespace velorin {

template <typename Object, typename Arg>
class SignalOrGone {
public:
    using Value = std::decay_t<Arg>;
    SignalOrGone(Object* object, void (Object::*signal)(Arg)) : _object(object), _signal(signal) {}
    SignalOrGone(const SignalOrGone&) = delete;
    SignalOrGone& operator=(const SignalOrGone&) = delete;
    ~SignalOrGone() { _cutOff(); }

    bool await_ready() const { return !_object; }
    void await_suspend(std::coroutine_handle<> handle) {
        _handle = handle;
        _sent = QObject::connect(_object.data(), _signal, [this](Arg value) {
            _value.emplace(value);
            _wake();
        });
        _gone = QObject::connect(_object.data(), &QObject::destroyed, [this] { _wake(); });
    }
    Value await_resume() {
        if (!_value) throw platform::OwnerGone{};
        return std::move(*_value);
    }

private:
    void _cutOff() {
        QObject::disconnect(_sent);
        QObject::disconnect(_gone);
    }
    void _wake() {
        _cutOff();
        if (_handle) std::exchange(_handle, nullptr).resume();
    }

    QPointer<Object> _object;
    void (Object::*_signal)(Arg);
    QMetaObject::Connection _sent;
    QMetaObject::Connection _gone;
    std::coroutine_handle<> _handle;
    std::optional<Value> _value;
};

// The signal's argument; OwnerGone when the object goes first (or is gone already).
template <typename Object, typename Arg>
QCoro::Task<std::decay_t<Arg>> signalOrGone(Object* object, void (Object::*signal)(Arg)) {
    SignalOrGone<Object, Arg> wait(object, signal);
    // The promise may copy what it awaits: this only points at the wait, which stays in the frame.
    struct Await {
        SignalOrGone<Object, Arg>* wait;
        bool await_ready() const { return wait->await_ready(); }
        void await_suspend(std::coroutine_handle<> handle) { wait->await_suspend(handle); }
        std::decay_t<Arg> await_resume() { return wait->await_resume(); }
    };
    co_return co_await Await{&wait};
}

}  // namespace velorin
