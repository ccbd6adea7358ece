#pragma once
#include <QMainWindow>
#include <QTimer>

namespace velorin::host {

// The one window. Its frame is kept between runs in the user's config folder, written shortly
// after each move or resize, so a crash, a kill or a logout keeps it too. Only the user may read
// that folder and file.
class MainWindow : public QMainWindow {
public:
    MainWindow();

    QWidget* container() const { return _container; }
    void restoreFrame();
    // The file that keeps the frame.
    static QString framePath();

    // How long the frame must rest before it is written.
    static constexpr int kSaveDelayMs = 500;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void saveFrame();
    void frameChanged();

    QWidget* _container;
    QTimer _saveTimer;
};

}  // namespace velorin::host
