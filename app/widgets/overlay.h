#pragma once
// Overlays inside the window: a dimmed layer over a host widget that the back action closes
// (sheets, the drawer), and the snack bar. While an overlay is open the keys stay in it: Tab
// cycles among its controls, nothing behind it takes the focus, and closing it gives the focus
// back to where it was before.
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace velorin {

// The widget that holds a window's overlays: the nearest ancestor marked with
// markOverlayHost() (the app's root, so overlays share its theme and scopes), else the one marked
// inside the widget's window, else the window.
QWidget* overlayHost(const QWidget* widget);
void markOverlayHost(QWidget* widget);

class Overlay : public QWidget {
    Q_OBJECT
public:
    // Covers `host` and follows its size.
    explicit Overlay(QWidget* host);
    ~Overlay() override;

    bool isOpen() const { return _open; }
    // Closes the overlay (the back action, a tap on the scrim).
    virtual void dismiss();

    // The most recently opened overlay that is still open in the window of `widget`.
    static Overlay* topmostIn(const QWidget* widget);

signals:
    void closed();

protected:
    void showOverlay();
    // Puts the focus back where it was when the overlay opened.
    void returnFocus();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    virtual void layoutPanel() {}

    bool _open = false;
    quint64 _openedAt = 0;
    QPointer<QWidget> _host;

private:
    bool _takesTab(const QWidget* widget) const;
    QWidget* _firstStop() const;
    // Watches the whole window while open: a focus or a key behind the overlay is brought inside.
    bool _trap(QObject* watched, QEvent* event);

    QPointer<QWidget> _focusBefore;
    QPointer<QWidget> _focusInside;
    class Trap;
    Trap* _trapFilter = nullptr;
};

// A panel at the bottom of the window over a dimmed page. Deletes itself once closed.
class Sheet : public Overlay {
    Q_OBJECT
public:
    static Sheet* open(QWidget* from, QWidget* content, const QString& key = QString());
    QWidget* panel() const { return _panel; }
    void dismiss() override;
    // Places the panel again after its content changed the height it asks for.
    void relayout() { layoutPanel(); }

protected:
    void layoutPanel() override;

private:
    Sheet(QWidget* host, QWidget* content);
    QWidget* _panel;
};

// The side menu of the home shell: slides in from the leading edge over the shell.
class DrawerOverlay : public Overlay {
    Q_OBJECT
public:
    DrawerOverlay(QWidget* host, QWidget* content);

    QWidget* panel() const { return _panel; }
    void open();
    void dismiss() override;

protected:
    void layoutPanel() override;

private:
    int panelWidth() const;

    QWidget* _panel;
    QVariantAnimation* _slide;
    double _progress = 0;  // 0 hidden, 1 fully in
};

// A short message at the bottom of the window for 4 seconds from when it is first painted, so a
// busy moment before the first paint does not eat its time; a new one replaces the old.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    static SnackBar* show(QWidget* from, const QString& text);
    // The snack bar currently shown in the window of `widget`, or none.
    static SnackBar* current(const QWidget* widget);

    QString text() const;
    static constexpr int kDurationMs = 4000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit SnackBar(QWidget* window);
    void _applyColours();
    void place();
    void _end();

    QLabel* _label;
    QTimer* _timer;
    bool _ended = false;
};

}  // namespace velorin
