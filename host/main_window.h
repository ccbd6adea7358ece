#pragma once
#include <QMainWindow>

namespace velorin::host {

// The one window. Its frame is kept between runs in the user's config folder.
class MainWindow : public QMainWindow {
public:
    MainWindow();

    QWidget* container() const { return _container; }
    void restoreFrame();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QString framePath();
    void saveFrame() const;

    QWidget* _container;
};

}  // namespace velorin::host
