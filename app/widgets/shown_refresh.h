#pragma once
// Keeps a screen's refresh for when the screen can be seen. Notifications heard while it is
// hidden (another tab, a page pushed over it, a closed drawer) are only remembered; the refresh
// runs once when it is shown again, before that first frame is painted. Notifications heard
// while it is shown are merged into one refresh on the next turn of the event loop.
// UI thread only. The refresh itself decides whether what it shows changed.
#include <QObject>
#include <functional>

class QWidget;

namespace velorin {

class ShownRefresh : public QObject {
    Q_OBJECT
public:
    ShownRefresh(QWidget* screen, std::function<void()> refresh);

    // Asks for a refresh: soon when the screen is visible, else when it is next shown.
    void request();
    // Runs the refresh now when the screen is visible (or remembers it, as request does).
    void runOrDefer();
    // Whether a refresh waits for the screen to be shown.
    bool pending() const { return _pending; }
    // How many refreshes ran; tests read it to see that a hidden screen did nothing.
    int runs() const { return _runs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _run();

    QWidget* _screen;
    std::function<void()> _refresh;
    bool _pending = false;
    bool _queued = false;
    int _runs = 0;
};

}  // namespace velorin
