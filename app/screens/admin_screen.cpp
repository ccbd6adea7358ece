/*
 * Edits the app's version settings stored in the cloud: the latest and minimum versions per
 * platform, store links, force flags and release notes. AdminScreen is the view. It shows either
 * the editor or a sign-in form, gathers the fields into a VersionConfig, and reports saves and
 * sign-ins through its onSave and onSignIn callbacks, each given a done function that reports a
 * failure text or nothing. ConnectedAdminPage wires those callbacks to AuthService and a
 * VersionConfigStore. It reads the stored document once when the page opens and chooses the form
 * again whenever the auth state changes. Saving stays off until a read has succeeded.
 */
#include "screens/admin_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "build_settings.h"
#include "l10n/languages.h"
#include "services/auth_service.h"
#include "services/deliver.h"
#include "theme/text_scale_service.h"
#include "widgets/app_bar.h"
#include "widgets/page_frame.h"

namespace velorin {

namespace {

// Plain text, so captions and messages show exactly as written and are never read as rich text.
// The role property selects the style.
QLabel* textLabel(const QString& text, QWidget* parent, const char* role = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, 14);
    return label;
}

// The label serves as both placeholder and accessible name; the constructor also reuses it as the
// caption above the field.
QLineEdit* field(const QString& label, const QString& key, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(key);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    applyFont(edit, 16);
    return edit;
}

// Tab moves the focus rather than typing a tab. The height runs from two to five lines plus 24
// pixels of padding: with a line spacing of 20 that is 64 to 124 pixels.
QPlainTextEdit* notesField(const QString& label, const QString& key, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(key);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setTabChangesFocus(true);
    applyFont(edit, 16);
    // Two to five lines.
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(line * 2 + 24);
    edit->setMaximumHeight(line * 5 + 24);
    return edit;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

}  // namespace

// The not-configured code is checked before the kind, so it wins whatever kind the error carries.
// Auth, timeout and format errors each get their own sentence, and every other kind falls through
// to the connection sentence after the switch.
QString adminFailureText(const AppError& error) {
    if (error.code() == kCloudNotConfigured) return QStringLiteral("Firebase is not configured.");
    switch (error.kind()) {
        case ErrorKind::auth:
            return QStringLiteral("This account may not change the version settings.");
        case ErrorKind::timeout:
            return QStringLiteral("The cloud did not answer in time. Try again.");
        case ErrorKind::format:
            return QStringLiteral("The stored version settings are damaged.");
        case ErrorKind::notFound:
        case ErrorKind::network:
        case ErrorKind::storage:
        case ErrorKind::readOnly:
        case ErrorKind::diskFull:
        case ErrorKind::appFiles:
        case ErrorKind::other:
            break;
    }
    return QStringLiteral("The cloud could not be reached. Check the connection and try again.");
}

AdminScreen::AdminScreen(QWidget* parent) : QWidget(parent) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setProperty("transparent", true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(textLabel(QStringLiteral("Latest version, minimum version, and store links. An empty link stays "
                                               "\u201CComing soon\u201D on the download page."),
                                content, "muted"));
    column->addSpacing(16);

    // The editor.
    _editor = new QWidget(content);
    auto* editor = new QVBoxLayout(_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(0);
    _editorAccount = textLabel(QString(), _editor);
    _editorAccount->setObjectName(QStringLiteral("admin-account"));
    editor->addWidget(_editorAccount);
    editor->addSpacing(16);
    // Each platform key gets a heading, three captioned fields, a force checkbox and a divider.
    // The widgets are kept in maps under the same key, so _fill and collect reach them by key.
    // Their object names are the key with a prefix, such as "latest-" plus the key.
    for (const QString& key : kPlatformKeys) {
        auto* heading = textLabel(key, _editor, "section");
        applyFont(heading, 16, 600);
        editor->addWidget(heading);
        editor->addSpacing(8);
        _latest[key] = field(QStringLiteral("Latest"), QStringLiteral("latest-") + key, _editor);
        _minimum[key] = field(QStringLiteral("Minimum"), QStringLiteral("minimum-") + key, _editor);
        _url[key] = field(QStringLiteral("Store link"), QStringLiteral("url-") + key, _editor);
        // A caption over each field: a placeholder alone is gone once the field holds text.
        for (QLineEdit* edit : {_latest[key], _minimum[key], _url[key]}) {
            auto* caption = textLabel(edit->placeholderText(), _editor, "muted");
            applyFont(caption, 12);
            editor->addWidget(caption);
            editor->addSpacing(2);
            editor->addWidget(edit);
            editor->addSpacing(8);
        }
        auto* force = new QCheckBox(QStringLiteral("Force this update"), _editor);
        force->setObjectName(QStringLiteral("force-") + key);
        applyFont(force, 16);
        _force[key] = force;
        editor->addWidget(force);
        editor->addWidget(textLabel(QStringLiteral("Below the minimum is always required."), _editor, "muted"));
        editor->addSpacing(8);
        editor->addWidget(divider(_editor));
        editor->addSpacing(16);
    }
    _notesMn = notesField(QStringLiteral("Release notes (Mongolian)"), QStringLiteral("notes-mn"), _editor);
    _notesEn = notesField(QStringLiteral("Release notes (English)"), QStringLiteral("notes-en"), _editor);
    editor->addWidget(_notesMn);
    editor->addSpacing(8);
    editor->addWidget(_notesEn);
    editor->addSpacing(16);
    _saveButton = new QPushButton(QStringLiteral("Save"), _editor);
    _saveButton->setObjectName(QStringLiteral("admin-save"));
    _saveButton->setProperty("kind", QStringLiteral("filled"));
    applyFont(_saveButton, 16, 500);
    connect(_saveButton, &QPushButton::clicked, this, &AdminScreen::_save);
    editor->addWidget(_saveButton);
    column->addWidget(_editor);

    // The sign-in form.
    _signInForm = new QWidget(content);
    auto* form = new QVBoxLayout(_signInForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(textLabel(QStringLiteral("Only the verified admin account can save. The app writes admins/{uid}, "
                                             "and Firestore rules check the email on the ID token."),
                              _signInForm));
    form->addSpacing(12);
    _email = field(QStringLiteral("Email"), QStringLiteral("admin-email"), _signInForm);
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _password = field(QStringLiteral("Password"), QStringLiteral("admin-password"), _signInForm);
    _password->setEchoMode(QLineEdit::Password);
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    form->addWidget(_email);
    form->addSpacing(8);
    form->addWidget(_password);
    form->addSpacing(12);
    _signInButton = new QPushButton(QStringLiteral("Sign in"), _signInForm);
    _signInButton->setObjectName(QStringLiteral("admin-sign-in"));
    _signInButton->setProperty("kind", QStringLiteral("filled"));
    applyFont(_signInButton, 16, 500);
    connect(_signInButton, &QPushButton::clicked, this, &AdminScreen::_signIn);
    connect(_password, &QLineEdit::returnPressed, this, &AdminScreen::_signIn);
    form->addWidget(_signInButton);
    _formAccount = textLabel(QString(), _signInForm);
    _formAccount->setObjectName(QStringLiteral("admin-form-account"));
    form->addSpacing(8);
    form->addWidget(_formAccount);
    column->addWidget(_signInForm);

    _status = textLabel(QString(), content);
    _status->setObjectName(QStringLiteral("admin-status"));
    column->addSpacing(12);
    column->addWidget(_status);
    column->addStretch();

    // Starts with empty fields, the sign-in form showing and no status. _config stays unset, so
    // Save is off until setConfig.
    _fill(VersionConfig::empty());
    setAccount(false, std::nullopt);
    setStatus(std::nullopt);
}

// canEdit picks between the editor and the sign-in form. The editor's line falls back to
// settings::adminEmail when no address is given. The form's line appears only with an address, so
// a user who is signed in but may not edit sees "Signed in as" and their address under the form.
void AdminScreen::setAccount(bool canEdit, std::optional<QString> email) {
    _canEdit = canEdit;
    _editor->setVisible(canEdit);
    _signInForm->setVisible(!canEdit);
    _editorAccount->setText(QStringLiteral("Signed in as ") + email.value_or(settings::adminEmail));
    _formAccount->setVisible(email.has_value());
    _formAccount->setText(email ? QStringLiteral("Signed in as ") + *email : QString());
    _updateButtons();
}

// Refills every field, which replaces unsaved edits, and clears an earlier load failure. The
// status line is left as it is.
void AdminScreen::setConfig(const VersionConfig& config) {
    _config = config;
    _loadFailed = false;
    _fill(config);
    _updateButtons();
}

// _config is kept, but _loadFailed keeps Save off. The reason follows the fixed sentence in the
// status line.
void AdminScreen::setLoadFailed(const QString& reason) {
    _loadFailed = true;
    setStatus(QStringLiteral("The version settings could not be read, so saving is off. ") + reason);
    _updateButtons();
}

// Affects only the sign-in button; saving has its own _saving flag.
void AdminScreen::setBusy(bool busy) {
    _busy = busy;
    _updateButtons();
}

void AdminScreen::setStatus(std::optional<QString> status) {
    _status->setVisible(status.has_value());
    _status->setText(status.value_or(QString()));
}

void AdminScreen::_fill(const VersionConfig& config) {
    _notesMn->setPlainText(config.notesMn());
    _notesEn->setPlainText(config.notesEn());
    for (const QString& key : kPlatformKeys) {
        const PlatformRelease& release = config.releaseFor(key);
        _latest[key]->setText(release.latest());
        _minimum[key]->setText(release.minimum());
        _url[key]->setText(release.storeUrl());
        _force[key]->setChecked(release.force());
    }
}

// Fields are taken as typed, without trimming, in kPlatformKeys order. The Korean notes and the
// history are not edited on this screen, so they come from the loaded configuration, or from the
// empty one when none was read, and are not dropped on save.
VersionConfig AdminScreen::collect() const {
    QList<std::pair<QString, PlatformRelease>> releases;
    for (const QString& key : kPlatformKeys)
        releases.append({key, PlatformRelease(_latest[key]->text(), _minimum[key]->text(), _force[key]->isChecked(),
                                              _url[key]->text())});
    const VersionConfig& loaded = _config ? *_config : VersionConfig::empty();
    return VersionConfig(releases, _notesMn->toPlainText(), _notesEn->toPlainText(), loaded.notesKo(),
                         loaded.history());
}

void AdminScreen::_updateButtons() {
    // Saving needs a configuration that was read: a failed or unfinished read must never be
    // replaced by an empty form.
    _saveButton->setEnabled(!_saving && _config.has_value() && !_loadFailed);
    _saveButton->setText(_saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
    _signInButton->setEnabled(!_busy);
}

void AdminScreen::_save() {
    // These are the same conditions that enable the button, so a direct call cannot save either.
    // _saving is set before onSave, so repeated clicks are ignored until done runs.
    if (_saving || !_config || _loadFailed || !onSave) return;
    _saving = true;
    _updateButtons();
    // done may run after the screen is destroyed, so the callback checks a QPointer first. A
    // failure of nullopt shows "Saved.".
    QPointer<AdminScreen> self(this);
    onSave(collect(), [self](std::optional<QString> failure) {
        if (!self) return;
        self->_saving = false;
        self->_updateButtons();
        self->setStatus(failure.value_or(QStringLiteral("Saved.")));
    });
}

// The address is trimmed but the password is not. The busy state is set by the onSignIn handler,
// not here. On success the done callback passes nullopt, which hides the status line.
void AdminScreen::_signIn() {
    if (_busy || !onSignIn) return;
    QPointer<AdminScreen> self(this);
    onSignIn(_email->text().trimmed(), _password->text(), [self](std::optional<QString> failure) {
        if (self) self->setStatus(failure);
    });
}

ConnectedAdminPage::ConnectedAdminPage(bool isAdmin, AuthService& auth, VersionConfigStore store, QWidget* parent)
    : QWidget(parent), _isAdmin(isAdmin), _auth(&auth), _store(std::move(store)) {
    const PageFrame frame = buildPageFrame(this, QStringLiteral("admin-page"), PageLead::back, QStringLiteral("Versions"));
    auto* layout = frame.column;
    _screen = new AdminScreen(this);
    layout->addWidget(_screen, 1);

    // A save result of nullopt means success. A thrown exception is reported the same way as a
    // network error.
    _screen->onSave = [this](VersionConfig config, std::function<void(std::optional<QString>)> done) {
        deliver(
            _store.save(std::move(config)), this,
            [done](std::optional<AppError> failure) {
                done(failure ? std::optional<QString>(adminFailureText(*failure)) : std::nullopt);
            },
            [done](const std::exception&) { done(adminFailureText(AppError(ErrorKind::network, ""))); });
    };
    // finish clears the busy state before calling done. A failure names the sign-in code, for
    // example "Sign-in failed (wrong-password).", and shows "error" when there is no code.
    _screen->onSignIn = [this](QString email, QString password, std::function<void(std::optional<QString>)> done) {
        if (!_auth) return;
        _signingIn = true;
        _screen->setBusy(true);
        const auto finish = [this, done](std::optional<QString> failure) {
            _signingIn = false;
            _screen->setBusy(false);
            done(std::move(failure));
        };
        deliver(
            _auth->signInWithEmailPassword(std::move(email), std::move(password)), this,
            [finish](AuthResult result) {
                finish(result.success
                           ? std::nullopt
                           : std::optional<QString>(QStringLiteral("Sign-in failed (%1).")
                                                        .arg(result.code.value_or(QStringLiteral("error")))));
            },
            [finish](const std::exception&) { finish(QStringLiteral("Sign-in failed.")); });
    };
    // A successful sign-in reaches the editor through the auth changed signal and _refreshAccount,
    // not through the done callback.
    connect(&auth, &AuthService::changed, this, &ConnectedAdminPage::_refreshAccount);
    _refreshAccount();

    // The document is read once, when the page opens.
    deliver(
        _store.read(), this,
        [this](std::variant<VersionConfig, AppError> result) {
            // On success setConfig enables saving. A read error or a thrown exception marks the
            // load as failed, which keeps Save off for as long as the page is open.
            if (const auto* config = std::get_if<VersionConfig>(&result))
                _screen->setConfig(*config);
            else
                _screen->setLoadFailed(adminFailureText(std::get<AppError>(result)));
        },
        [this](const std::exception&) { _screen->setLoadFailed(adminFailureText(AppError(ErrorKind::network, ""))); });
}

void ConnectedAdminPage::_refreshAccount() {
    if (!_auth) return;
    const std::optional<CloudUser>& user = _auth->currentUser();
    // Editing needs a signed-in user, the page's isAdmin flag, and tokenSaysAdmin to accept the
    // user's email and verification. A verification flag that is unknown counts as not verified.
    const bool canEdit = user && _isAdmin && tokenSaysAdmin(user->email, user->emailVerified.value_or(false));
    _screen->setAccount(canEdit, user ? user->email : std::nullopt);
}

}  // namespace velorin
