#pragma once
// Starting a coroutine that nobody awaits: its failure is logged here and never reaches the
// event loop; a wait whose owner went (OwnerGone) just ends it.
#include <QCoroTask>
#include <exception>

#include "platform/cloud_error.h"
#include "platform/log.h"

namespace velorin {

// `make` returns the task to run; it is kept alive by the coroutine frame while the task runs.
template <typename Make>
void runGuarded(const char* what, Make make) {
    [](Make make, const char* what) -> QCoro::Task<> {
        try {
            co_await make();
        } catch (const platform::OwnerGone&) {
        } catch (const std::exception& e) {
            qCWarning(velorinLog) << what << "failed:" << e.what();
        }
    }(std::move(make), what);
}

}  // namespace velorin
