#pragma once
// Tests of unwritable files need the permission checks that an ordinary user meets. Run as root,
// the process would pass them all, so the calling thread lays down the capabilities that skip
// them for the life of this object (nothing to do for other users).
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velorin::test {

class OrdinaryFileAccess {
public:
    OrdinaryFileAccess() {
        _header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &_header, _saved) != 0) return;
        __user_cap_data_struct lowered[2] = {_saved[0], _saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        _lowered = syscall(SYS_capset, &_header, lowered) == 0;
    }
    ~OrdinaryFileAccess() {
        if (_lowered) syscall(SYS_capset, &_header, _saved);
    }
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

private:
    __user_cap_header_struct _header{};
    __user_cap_data_struct _saved[2]{};
    bool _lowered = false;
};

}  // namespace velorin::test
