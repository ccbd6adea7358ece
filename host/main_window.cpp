#include "host/main_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "platform/private_files.h"

namespace velorin::host {

using platform::keepPrivate;
using platform::makePrivateFolder;

MainWindow::MainWindow() : _container(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Velorin"));
    _container->setObjectName(QStringLiteral("app-container"));
    // The first frame fits the screen, so a small display still shows the whole window.
    QSize size(1100, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    setMinimumSize(360, 420);
    setCentralWidget(_container);
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kSaveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &MainWindow::saveFrame);
}

void MainWindow::frameChanged() {
    // Only a frame the person sees is worth keeping; a drag gives many events, one write.
    if (isVisible()) _saveTimer.start();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    frameChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    frameChanged();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) frameChanged();
}

QString MainWindow::framePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("window.ini"));
}

void MainWindow::restoreFrame() {
    // A file of an older run may still be open to other users.
    keepPrivate(QFileInfo(framePath()).absolutePath());
    keepPrivate(framePath());
    QSettings settings(framePath(), QSettings::IniFormat);
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void MainWindow::saveFrame() {
    _saveTimer.stop();
    makePrivateFolder(QFileInfo(framePath()).absolutePath());
    {
        QSettings settings(framePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("geometry"), saveGeometry());
        settings.sync();
    }
    // A new file takes the usual mode; a rewrite keeps the one it has.
    keepPrivate(framePath());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    event->accept();
}

}  // namespace velorin::host
