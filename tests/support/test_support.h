#pragma once
// Small helpers shared by the unit, widget and benchmark binaries.
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include <QCoroTask>

namespace velorin::test {

// Folder of the committed test fixtures.
QString fixturePath(const QString& relative);

// Root folder that holds the generated "assets/bible/..." tree.
QString assetRoot();

// Folder of the built programs (the host, helper processes).
QString binDir();

// Runs a task to completion on a nested event loop and returns its value (rethrows its failure).
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

}  // namespace velorin::test
