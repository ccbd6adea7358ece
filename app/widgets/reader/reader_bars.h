#pragma once
// The reader's three bars. They show what the screen tells them and report presses as signals;
// they hold no reader state. Colours come from the theme in force and follow a theme change.
#include <QFrame>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace velorin {

class ElidedText;
class ProfileService;
class TextScaleButtons;

// The top bar: panel toggle, translation accordion, passage title, home, note, menu.
class ReaderAppBar : public QWidget {
    Q_OBJECT
public:
    explicit ReaderAppBar(QWidget* parent = nullptr);

    // Base first; shown as "BSB +KJV" on one line cut with an ellipsis.
    void setTranslations(const QStringList& chipLabels);
    void setTranslationPanelOpen(bool open);
    void setPassageTitle(const QString& title);
    // The panel toggle shows on wide readers only; its glyph tells what a press does.
    void setPanelToggle(bool visible, bool panelHidden);
    // What the menu's read item says, set while the menu opens (see menuOpening).
    void setChapterRead(bool read) { _chapterRead = read; }
    // The note button shows whether the note pane is open.
    void setNoteOpen(bool open);
    // The last control Tab reaches in the bar (what comes below follows it).
    QWidget* lastControl() const;
    QWidget* translationButton() const;

signals:
    void panelToggleClicked();
    void translationsClicked();
    void passageClicked();
    void homeClicked();
    void noteClicked();
    // Emitted just before the menu builds its items.
    void menuOpening();
    // "chapter", "book", "copy-chapter", "toggle-read".
    void menuAction(const QString& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void _applyTexts();
    void _applyColours();

    QToolButton* _panelToggle;
    QPushButton* _translationButton;
    QLabel* _translationLabel;
    QLabel* _translationIcon;
    QLabel* _passageLabel;
    QToolButton* _homeButton;
    QToolButton* _noteButton;
    QToolButton* _menuButton;
    QMenu* _menu;
    QString _translationsText;
    bool _panelOpen = false;
    bool _panelHidden = false;
    bool _chapterRead = false;
    bool _noteOpen = false;
};

// The verse action bar shown while verses are selected.
class ReaderActionBar : public QFrame {
    Q_OBJECT
public:
    explicit ReaderActionBar(QWidget* parent = nullptr);

    void setSelection(int count, bool allBookmarked);

signals:
    void clearClicked();
    void copyClicked();
    void bookmarkClicked();
    void colourClicked();
    void addToNoteClicked();

private:
    void _applyTexts();

    QLabel* _count;
    QToolButton* _clear;
    ElidedText* _copyLabel;
    QLabel* _bookmarkIcon;
    ElidedText* _bookmarkLabel;
    ElidedText* _colourLabel;
    QPushButton* _noteAction;
    ElidedText* _noteLabel;
    int _selected = 0;
    bool _allBookmarked = false;
};

// Previous and next chapter with the text-size buttons between them; never text scaled.
class ReaderChapterBar : public QWidget {
    Q_OBJECT
public:
    ReaderChapterBar(ProfileService& profiles, QWidget* parent = nullptr);

    void setSteps(bool canGoBack, bool canGoForward);

signals:
    void previousClicked();
    void nextClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _applyColours();

    QFrame* _nav;
    QToolButton* _prev;
    QToolButton* _next;
};

}  // namespace velorin
