/*
 * Defers work in two hops: a one-millisecond precise timer bound to the context, then a queued
 * call on that same context. Exceptions derived from std::exception are caught there and logged.
 */
#include "widgets/after_frame.h"

#include <QPointer>
#include <QTimer>
#include <exception>

#include "platform/log.h"

namespace velorin {

void afterFrame(QObject* context, std::function<void()> work) {
    QTimer::singleShot(1, Qt::PreciseTimer, context, [context, work = std::move(work)]() mutable {
        QMetaObject::invokeMethod(
            context,
            [work = std::move(work)] {
                try {
                    work();
                } catch (const std::exception& e) {
                    qCWarning(velorinLog) << "Deferred build failed:" << e.what();
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace velorin
