#pragma once
// The fixture Bible (tests/fixtures/bible) behind an asset bundle that counts reads, can hide
// assets as missing and can hold one asset's read until the test releases it.
#include <gtest/gtest.h>

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include "app_platform.h"
#include "platform/file_asset_bundle.h"
#include "platform/plugin_registry.h"
#include "support/test_support.h"

namespace velorin::test {

class FixtureAssets : public platform::AssetBundle {
public:
    explicit FixtureAssets(const QString& root) : _files(root) {}

    QByteArray load(const QString& path) const override {
        bool block = false;
        {
            QMutexLocker lock(&_mutex);
            ++_reads[path];
            if (_hidden.contains(path)) throw platform::AssetError("asset not found: " + path.toStdString());
            block = path == _held;
        }
        if (block && !_release.tryAcquire(1, 10000)) throw platform::AssetError("held read never released");
        return _files.load(path);
    }

    int reads(const QString& path) const {
        QMutexLocker lock(&_mutex);
        return _reads.value(path);
    }
    int totalReads() const {
        QMutexLocker lock(&_mutex);
        int total = 0;
        for (int n : _reads) total += n;
        return total;
    }
    void hide(const QString& path) {
        QMutexLocker lock(&_mutex);
        _hidden.insert(path);
    }
    void show(const QString& path) {
        QMutexLocker lock(&_mutex);
        _hidden.remove(path);
    }
    // Reads of this path wait until release().
    void hold(const QString& path) {
        QMutexLocker lock(&_mutex);
        _held = path;
    }
    // Lets every waiting and later read of the held path through.
    void release() {
        QMutexLocker lock(&_mutex);
        _held.clear();
        _release.release(64);
    }

private:
    platform::FileAssetBundle _files;
    mutable QMutex _mutex;
    mutable QHash<QString, int> _reads;
    QSet<QString> _hidden;
    QString _held;
    mutable QSemaphore _release;
};

// Installs a registry whose asset bundle is the fixture Bible (or another root).
class BibleFixture : public ::testing::Test {
protected:
    void SetUp() override { useAssetRoot(fixturePath(QStringLiteral("bible"))); }
    void TearDown() override { setPlatformRegistry(nullptr); }

    void useAssetRoot(const QString& root) {
        // A held read occupies a pool thread while others must still run.
        if (QThreadPool::globalInstance()->maxThreadCount() < 4) QThreadPool::globalInstance()->setMaxThreadCount(4);
        _registry = std::make_unique<platform::PluginRegistry>();
        assets = std::make_shared<FixtureAssets>(root);
        _registry->setAssetBundle(assets);
        setPlatformRegistry(_registry.get());
    }

    std::shared_ptr<FixtureAssets> assets;

private:
    std::unique_ptr<platform::PluginRegistry> _registry;
};

// Runs the event loop for about `ms` milliseconds: timers fire and finished work is delivered
// (merely processing what is pending returns at once while nothing is).
inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace velorin::test
