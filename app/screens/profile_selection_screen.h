#pragma once
// The page on which the reader picks, creates, renames or deletes a local profile. The root
// shows it whenever no profile is active; choosing one makes it active and calls onSelected.
#include <QColor>
#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/accounts/account_link_dialog.h"
#include "screens/accounts/sign_in_again_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velorin {

class AuthService;
class FirestoreSyncService;
class ProfileService;
class ShownRefresh;
class UserProfile;

// The colours offered for a new profile, in order.
const QStringList& avatarColors();
// "#RRGGBB" read as an opaque colour; anything else gives the first colour.
QColor avatarColor(const std::optional<QString>& stored);
// The first character of the name in upper case, "?" for an empty name.
QString profileInitial(const QString& name);

class ProfileSelectionScreen : public QWidget {
    Q_OBJECT
public:
    ProfileSelectionScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync,
                           std::function<void()> onSelected, QWidget* parent = nullptr);

    // The account operations of the link dialog; tests replace them.
    LinkActions linkActions;
    // The sign-in-again operations for one account; tests replace them.
    std::function<SignInAgainActions(QString)> signInAgainFor;

    bool isCreateMode() const { return _createMode; }
    QString selectedColor() const { return _selectedColor; }
    void setCreateMode(bool on);

    QCoro::Task<> _select(QString id);
    QCoro::Task<> _create();
    void _rename(const UserProfile& profile);
    void _delete(const UserProfile& profile);

private:
    // Rebuilds the cards when the profiles, the language or the cloud's availability changed.
    void _refreshList();
    void _rebuildList();
    void _updateCreateForm();
    void _applyCopy();

    ProfileService& _profiles;
    AuthService& _auth;
    FirestoreSyncService& _sync;
    std::function<void()> _onSelected;
    bool _createMode = false;
    bool _busy = false;  // a selection or creation is running: further taps do nothing
    QString _selectedColor;

    QStackedWidget* _modes;
    QVBoxLayout* _listColumn;
    QWidget* _listBody = nullptr;
    QStringList _listProfiles;  // what the cards were built from
    UiLanguage _listLanguage = UiLanguage::en;
    bool _listCloud = false;
    ShownRefresh* _refresher = nullptr;
    QLabel* _title;
    QLabel* _productName;
    QLabel* _chooseLabel;
    QPushButton* _createButton;
    QLabel* _footer;
    QLabel* _newProfileTitle;
    QWidget* _preview;
    QLineEdit* _nameField;
    QLabel* _nameLabel;
    QLabel* _colorLabel;
    QList<QPushButton*> _swatches;
    QPushButton* _submit;
};

}  // namespace velorin
