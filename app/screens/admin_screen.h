#pragma once
// The administrators' page: edits each platform's release and the Mongolian and English release
// notes, and saves the whole version document. AdminScreen is the form; ConnectedAdminPage wires
// it to the sign-in service and the version document. UI thread only.
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/version_config_store.h"
#include "services/version_policy.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velorin {

class AuthService;

// The sentence the page shows for a failure of the version document or of the sign-in.
QString adminFailureText(const AppError& error);

class AdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminScreen(QWidget* parent = nullptr);

    // Editor (true) or sign-in form; the signed-in address, if any.
    void setAccount(bool canEdit, std::optional<QString> email);
    // A newly read configuration replaces whatever was typed; saving becomes possible.
    void setConfig(const VersionConfig& config);
    // The configuration could not be read: the reason shows and saving stays off, so an empty
    // form can never replace the stored document.
    void setLoadFailed(const QString& reason);
    void setBusy(bool busy);
    void setStatus(std::optional<QString> status);

    // The form's configuration: texts as typed; Korean notes and history carried from the
    // loaded configuration.
    VersionConfig collect() const;

    bool isSaving() const { return _saving; }

    // Answers with nothing on success or a sentence to show.
    std::function<void(VersionConfig, std::function<void(std::optional<QString>)>)> onSave;
    std::function<void(QString, QString, std::function<void(std::optional<QString>)>)> onSignIn;

private:
    void _fill(const VersionConfig& config);
    void _save();
    void _signIn();
    void _updateButtons();

    std::optional<VersionConfig> _config;
    bool _loadFailed = false;
    bool _saving = false;
    bool _busy = false;
    bool _canEdit = false;

    QWidget* _editor;
    QWidget* _signInForm;
    QLabel* _editorAccount;
    QLabel* _formAccount;
    QHash<QString, QLineEdit*> _latest;
    QHash<QString, QLineEdit*> _minimum;
    QHash<QString, QLineEdit*> _url;
    QHash<QString, QCheckBox*> _force;
    QPlainTextEdit* _notesMn;
    QPlainTextEdit* _notesEn;
    QPushButton* _saveButton;
    QLineEdit* _email;
    QLineEdit* _password;
    QPushButton* _signInButton;
    QLabel* _status;
};

// The page as pushed by the settings page: loads the version document once, follows the
// sign-in service.
class ConnectedAdminPage : public QWidget {
    Q_OBJECT
public:
    ConnectedAdminPage(bool isAdmin, AuthService& auth, VersionConfigStore store = VersionConfigStore(),
                       QWidget* parent = nullptr);

    AdminScreen* screen() const { return _screen; }

private:
    void _refreshAccount();

    bool _isAdmin;
    QPointer<AuthService> _auth;
    VersionConfigStore _store;
    AdminScreen* _screen;
    bool _signingIn = false;
};

}  // namespace velorin
