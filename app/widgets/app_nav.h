#pragma once
// The home shell's navigation: the side rail (full, or a compact 64 px column on short windows)
// and the bottom bar. Each destination is keyed "nav-" and the tab's name.
#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

namespace velorin {

struct NavDestination {
    QString name;  // the tab's name, for the key
    char16_t icon;
    char16_t selectedIcon;
    QString label;
};

class NavButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { rail, compact, bar };
    NavButton(const NavDestination& destination, Style style, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setLabel(const QString& label);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The width of the label's widest word in the font in force.
    int _widestWord() const;

    NavDestination _destination;
    Style _style;
    bool _selected = false;
};

// One navigation widget for the three forms; `select` gets the destination's index.
class AppNav : public QWidget {
    Q_OBJECT
public:
    enum class Form { rail, compactRail, bottomBar };
    AppNav(Form form, std::vector<NavDestination> destinations, std::function<void(int)> select,
           std::function<void()> openMenu, QWidget* parent = nullptr);

    Form form() const { return _form; }
    void setCurrent(int index);
    void setLabels(const QStringList& labels, const QString& menuTooltip);
    NavButton* button(int index) const { return _buttons.at(static_cast<size_t>(index)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rail is as wide as its widest label word needs, at least 88.
    void _fitRail();

    Form _form;
    std::vector<NavButton*> _buttons;
    QWidget* _menuButton = nullptr;
};

}  // namespace velorin
