#pragma once
// An argument of copyWith for a field that may be absent: leave the old value, set it to none,
// or set a value. Passing nothing leaves it, std::nullopt clears it.
#include <optional>
#include <utility>

namespace velorin {

template <typename T>
class Change {
public:
    Change() = default;
    Change(std::nullopt_t) : _kind(Kind::set) {}
    Change(T value) : _kind(Kind::set), _value(std::move(value)) {}
    // Sets what the optional holds, none included.
    Change(std::optional<T> value) : _kind(Kind::set), _value(std::move(value)) {}

    static Change leave() { return Change(); }

    bool leavesOld() const { return _kind == Kind::leave; }
    std::optional<T> applyTo(const std::optional<T>& old) const { return leavesOld() ? old : _value; }

private:
    enum class Kind { leave, set };
    Kind _kind = Kind::leave;
    std::optional<T> _value;
};

}  // namespace velorin
