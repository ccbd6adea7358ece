#include "services/admin_access.h"

#include "l10n/languages.h"

namespace velorin {

void AdminAccess::setValue(bool value) {
    if (value == _value) return;
    _value = value;
    notifyListeners();
}

QCoro::Task<> AdminAccess::refresh(std::optional<CloudUser> user) {
    if (!user || !tokenSaysAdmin(user->email, user->emailVerified.value_or(false))) setValue(false);
    co_return;
}

}  // namespace velorin
