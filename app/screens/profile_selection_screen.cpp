/*
 * Lets the user pick, create, rename or delete profiles, using a stacked widget whose page 0 is
 * the card list and page 1 is the create form. Changes from the profile and auth services go
 * through ShownRefresh to _refreshList. That method compares a fingerprint of what the cards show
 * and calls _rebuildList only when it differs. Selecting and creating are coroutines guarded by
 * _busy and by QPointers, because the screen may be destroyed while they wait. After an attempt to
 * select, _onSelected runs while the screen still exists. Rename and delete open dialogs that run
 * their own coroutines, and these refresh the list once the store call succeeds.
 */
#include "screens/profile_selection_screen.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>
#include <QEvent>
#include <algorithm>
#include <functional>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "l10n/app_copy.h"
#include "l10n/auth_copy.h"
#include "widgets/app_copy_scope.h"
#include "widgets/dialog_fit.h"
#include "widgets/elided_text.h"
#include "platform/log.h"
#include "services/auth_service.h"
#include "services/profile_service.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/text_scale_service.h"
#include "screens/accounts/account_link_dialog.h"
#include "widgets/account_link_guide.h"
#include "widgets/brand_logo.h"
#include "widgets/overlay.h"
#include "widgets/plain_label.h"
#include "widgets/shown_refresh.h"

namespace velorin {

namespace {

// Runs `onResize` whenever the watched widget changes size.
class ResizeWatch : public QObject {
public:
    // Parented to the watched widget, so it lives exactly as long as that widget and never needs
    // deleting by hand.
    ResizeWatch(QWidget* watched, std::function<void()> onResize) : QObject(watched), _onResize(std::move(onResize)) {
        watched->installEventFilter(this);
    }

protected:
    // Only observes: the event is passed on through the base filter and never consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) _onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _onResize;
};

}  // namespace
namespace {

class Avatar : public QWidget {
public:
    // A filled circle showing one centred white initial. It ignores the mouse so that a tap lands
    // on the card behind it. A radius of 40 or more gets a 32-pt font, anything smaller gets 16.
    Avatar(double radius, QWidget* parent) : QWidget(parent), _radius(radius) {
        setFixedSize(qRound(2 * radius), qRound(2 * radius));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        applyFont(this, radius >= 40 ? 32 : 16, 600);
    }
    void set(const QColor& color, const QString& initial) {
        _color = color;
        _initial = initial;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    double _radius;
    QColor _color;
    QString _initial;
};

// A word-wrapped plain-text label, so profile names are never read as rich text. The optional role
// is stored as a dynamic property.
QLabel* textLabel(QWidget* parent, double size, int weight = 400, const char* role = nullptr) {
    auto* label = new PlainLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) label->setProperty("role", QString::fromLatin1(role));
    applyFont(label, size, weight);
    return label;
}

QPushButton* actionButton(const QString& key, const char* kind, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    button->setProperty("kind", QString::fromLatin1(kind));
    button->setCursor(Qt::PointingHandCursor);
    applyFont(button, 14, 500);
    return button;
}

// The dialog deletes itself on close and copies the parent's palette. The parent must not be null,
// because its palette is read.
QDialog* dialogFor(QWidget* parent, const QString& key, const QString& title) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPalette(parent->palette());
    return dialog;
}

}  // namespace

// The swatch order follows this list (swatch i is colour i), and the first entry is the default
// both for new profiles and for stored values that are missing or malformed.
const QStringList& avatarColors() {
    static const QStringList colors{"#4CAF50", "#2196F3", "#FF9800", "#E91E63",
                                    "#9C27B0", "#00BCD4", "#795548", "#607D8B"};
    return colors;
}

// Accepts only "#RRGGBB". The '#' is swapped for "FF" to make an opaque ARGB value; "#2196F3", for
// example, becomes 0xFF2196F3. A missing prefix, a length other than 7 or a failed hex parse all
// fall back to the first colour.
QColor avatarColor(const std::optional<QString>& stored) {
    const QString text = stored.value_or(avatarColors().front());
    bool ok = false;
    const quint32 value = QString(text).replace(0, 1, QStringLiteral("FF")).toUInt(&ok, 16);
    if (!text.startsWith(QLatin1Char('#')) || text.size() != 7 || !ok) return QColor(avatarColors().front());
    return QColor::fromRgba(value);
}

// Callers pass the name trimmed, or the stored name, and get "?" back for an empty name.
QString profileInitial(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("?");
    // The first character as a person sees it: an emoji is a surrogate pair or a longer
    // sequence (joined family, flag, skin tone), a letter may carry combining marks.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // toNextBoundary returns the end of the first grapheme, or −1 when there is none, and in that
    // case the whole name is used. "émile", for example, yields "É".
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size()).toUpper();
}

// Only builds widgets and wiring; the card list is filled later by _refreshList, which _applyCopy
// schedules.
ProfileSelectionScreen::ProfileSelectionScreen(ProfileService& profiles, AuthService& auth, FirestoreSyncService& sync,
                                               std::function<void()> onSelected, QWidget* parent)
    : QWidget(parent),
      _profiles(profiles),
      _auth(auth),
      _sync(sync),
      _onSelected(std::move(onSelected)),
      _selectedColor(avatarColors().front()),
      _modes(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("profile-selection"));
    linkActions = LinkActions::from(auth, sync);
    QPointer<AuthService> a(&auth);
    // Holds the auth service through a QPointer, so the factory hands out empty actions once that
    // service is gone.
    signInAgainFor = [a](QString uid) { return a ? SignInAgainActions::from(*a, uid) : SignInAgainActions{}; };
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_modes);
    const TextTheme& text = currentTheme().text;

    // List mode. Above and below the cards it scrolls as a whole, so that at large text the
    // account guide keeps the height of its wrapped lines instead of being squeezed.
    auto* listPage = new QScrollArea(_modes);
    listPage->setObjectName(QStringLiteral("profile-list-page"));
    listPage->setWidgetResizable(true);
    listPage->setFrameShape(QFrame::NoFrame);
    listPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget();
    list->setProperty("transparent", true);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(48);
    column->addWidget(new BrandLogo(88, list), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    _title = textLabel(list, text.displayLarge.size, 300);
    applyFont(_title, text.displayLarge.size, 300, kNoScaleCap, 2);
    _title->setAlignment(Qt::AlignHCenter);
    column->addWidget(_title);
    column->addSpacing(8);
    _productName = textLabel(list, 16, 400, "muted");
    _productName->setAlignment(Qt::AlignHCenter);
    column->addWidget(_productName);
    column->addSpacing(48);
    _chooseLabel = textLabel(list, text.titleLarge.size, text.titleLarge.weight);
    _chooseLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(_chooseLabel);
    column->addSpacing(24);
    // An empty slot with stretch 1 that _rebuildList fills with the current card scroll area.
    _listColumn = new QVBoxLayout();
    column->addLayout(_listColumn, 1);
    auto* bottom = new QVBoxLayout();
    bottom->setContentsMargins(24, 8, 24, 0);
    bottom->setSpacing(12);
    _createButton = actionButton(QStringLiteral("profile-create"), "outlined", list);
    connect(_createButton, &QPushButton::clicked, this, [this] { setCreateMode(true); });
    bottom->addWidget(_createButton);
    _footer = textLabel(list, 12, 400, "muted");
    _footer->setObjectName(QStringLiteral("profile-footer"));
    _footer->setAlignment(Qt::AlignHCenter);
    bottom->addWidget(_footer);
    // When accounts are available the guide replaces the footer; otherwise the footer shows the
    // unavailable text that _applyCopy sets.
    if (_auth.config().available) {
        // Texts only: linking starts from a profile's menu.
        bottom->addWidget(new AccountLinkGuide({}, {}, false, list));
        _footer->hide();
    }
    column->addLayout(bottom);
    column->addSpacing(16);
    listPage->setWidget(list);
    _modes->addWidget(listPage);

    // Create mode
    auto* form = new QWidget(_modes);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(24, 24, 24, 24);
    formColumn->setSpacing(0);
    auto* header = new QHBoxLayout();
    auto* back = iconButton(icon::arrowBack, QStringLiteral("Back"), QStringLiteral("profile-create-back"), form);
    connect(back, &QToolButton::clicked, this, [this] { setCreateMode(false); });
    header->addWidget(back);
    _newProfileTitle = textLabel(form, text.titleLarge.size, text.titleLarge.weight);
    header->addWidget(_newProfileTitle, 1);
    formColumn->addLayout(header);
    formColumn->addSpacing(32);
    auto* preview = new Avatar(48, form);
    preview->setObjectName(QStringLiteral("profile-preview"));
    _preview = preview;
    formColumn->addWidget(preview, 0, Qt::AlignHCenter);
    formColumn->addSpacing(24);
    _nameLabel = textLabel(form, 12, 500, "muted");
    formColumn->addWidget(_nameLabel);
    formColumn->addSpacing(4);
    _nameField = new QLineEdit(form);
    _nameField->setObjectName(QStringLiteral("profile-name-field"));
    applyFont(_nameField, 16);
    connect(_nameField, &QLineEdit::textChanged, this, &ProfileSelectionScreen::_updateCreateForm);
    // Return goes through _create, which ignores a blank name and runs while _busy is set.
    connect(_nameField, &QLineEdit::returnPressed, this, [this] { _create(); });
    formColumn->addWidget(_nameField);
    formColumn->addSpacing(24);
    _colorLabel = textLabel(form, 14, 500);
    formColumn->addWidget(_colorLabel);
    formColumn->addSpacing(12);
    // The box asks for no width of its own, so a narrow window is not held wide by one row.
    auto* swatchBox = new QWidget(form);
    swatchBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* swatches = new QGridLayout(swatchBox);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(12);
    // The accessible name is the colour's hex text. A click stores the colour and redraws the
    // preview and the swatches.
    for (int i = 0; i < avatarColors().size(); ++i) {
        auto* swatch = new QPushButton(swatchBox);
        swatch->setObjectName(QStringLiteral("profile-color-%1").arg(i));
        swatch->setFixedSize(48, 48);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setAccessibleName(avatarColors()[i]);
        setIconGlyph(swatch, icon::check, 24);
        connect(swatch, &QPushButton::clicked, this, [this, i] {
            _selectedColor = avatarColors()[i];
            _updateCreateForm();
        });
        _swatches << swatch;
    }
    // One row when the form is wide enough, more rows only when narrow.
    // Measured on the page: the form itself is held as wide as its widest row.
    const auto placeSwatches = [this, swatches, placed = std::make_shared<int>(0)] {
        const int available = width() - 48;
        const int perRow = std::clamp(static_cast<int>((available + 12) / 60), 1, static_cast<int>(_swatches.size()));
        // Re-gridding only when the count changes avoids rebuilding the grid on every resize.
        if (perRow == *placed) return;
        *placed = perRow;
        for (QPushButton* swatch : _swatches) swatches->removeWidget(swatch);
        for (int i = 0; i < _swatches.size(); ++i) swatches->addWidget(_swatches[i], i / perRow, i % perRow);
        for (int c = 0; c < swatches->columnCount(); ++c) swatches->setColumnStretch(c, 0);
        // All old stretches are reset and only the column after the last swatch stretches, so the
        // swatches stay packed to the left.
        swatches->setColumnStretch(perRow, 1);
    };
    new ResizeWatch(this, placeSwatches);
    placeSwatches();
    formColumn->addWidget(swatchBox);
    formColumn->addStretch(1);
    _submit = actionButton(QStringLiteral("profile-create-submit"), "filled", form);
    connect(_submit, &QPushButton::clicked, this, [this] { _create(); });
    formColumn->addWidget(_submit);
    _modes->addWidget(form);

    // Loading the chosen profile's data notifies too: the cards are rebuilt only when the
    // profiles themselves changed, and only while the page is shown.
    _refresher = new ShownRefresh(this, [this] { _refreshList(); });
    connect(&_profiles, &Observable::changed, _refresher, &ShownRefresh::runOrDefer);
    // Who is signed in decides which linked cards offer to sign in again.
    connect(&_auth, &Observable::changed, _refresher, &ShownRefresh::runOrDefer);
    // _applyCopy runs for the current copy and again whenever the copy changes.
    AppCopyScope::follow(this, [this](const AppCopy&) { _applyCopy(); });
    _updateCreateForm();
}

void ProfileSelectionScreen::_applyCopy() {
    const AppCopy copy = AppCopyScope::of(this);
    _title->setText(copy.bible());
    // Korean shows the localized app title; every other language shows a fixed name.
    _productName->setText(copy.language() == UiLanguage::ko ? copy.appTitle() : QStringLiteral("Velorin"));
    _chooseLabel->setText(copy.chooseProfile());
    _createButton->setText(QStringLiteral("+  ") + copy.createProfile());
    _footer->setText(_auth.config().available ? QString() : copy.accountUnavailable());
    _newProfileTitle->setText(copy.newProfile());
    _nameLabel->setText(copy.name());
    _nameField->setPlaceholderText(copy.nameHint());
    _colorLabel->setText(copy.color());
    _submit->setText(copy.createProfile());
    // The language is part of what _refreshList compares, so a change of copy rebuilds the cards.
    _refresher->runOrDefer();
}

// Both directions refresh the form, so the preview and the submit state match the cleared or
// current name.
void ProfileSelectionScreen::setCreateMode(bool on) {
    _createMode = on;
    // Leaving the form clears the name; the chosen colour stays.
    if (!on) _nameField->clear();
    _modes->setCurrentIndex(on ? 1 : 0);
    if (on) _nameField->setFocus();
    _updateCreateForm();
}

// Submit is enabled only for a name that is not blank while nothing is busy. The chosen swatch
// shows a white check and a dark 3-px border; the others draw the check in their own background
// colour, which hides it.
void ProfileSelectionScreen::_updateCreateForm() {
    static_cast<Avatar*>(_preview)->set(avatarColor(_selectedColor), profileInitial(_nameField->text().trimmed()));
    _submit->setEnabled(!_nameField->text().trimmed().isEmpty() && !_busy);
    for (int i = 0; i < _swatches.size(); ++i) {
        const bool selected = avatarColors()[i] == _selectedColor;
        _swatches[i]->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 24px; "
                                                   "border: %3; }")
                                        .arg(avatarColors()[i], selected ? QStringLiteral("white") : avatarColors()[i],
                                             selected ? QStringLiteral("3px solid #16213A") : QStringLiteral("none")));
    }
}

// Each profile's id, name, colour, linked id and e-mail are joined with NUL characters, and the
// signed-in uid is added. The list is rebuilt only when there is none yet, or when these entries,
// the language or account availability differ from the last build.
void ProfileSelectionScreen::_refreshList() {
    // What a card shows of its profile (a selection's new "last used" time is not among it).
    QStringList profiles;
    for (const UserProfile& profile : _profiles.profiles())
        profiles << QStringList{profile.id(), profile.name(), profile.avatarColor().value_or(QString()),
                                profile.linkedAccountId().value_or(QString()),
                                profile.linkedAccountEmail().value_or(QString())}
                        .join(QChar(0));
    const UiLanguage language = AppCopyScope::of(this).language();
    const bool cloud = _auth.config().available;
    if (const auto user = _auth.currentUser()) profiles << QStringLiteral("signed-in:") + user->uid;
    if (_listBody && profiles == _listProfiles && language == _listLanguage && cloud == _listCloud) return;
    _listProfiles = profiles;
    _listLanguage = language;
    _listCloud = cloud;
    _rebuildList();
}

void ProfileSelectionScreen::_rebuildList() {
    // deleteLater leaves the old scroll area until the event loop runs, and the new one is added
    // below it in _listColumn.
    if (_listBody) _listBody->deleteLater();
    const AppCopy copy = AppCopyScope::of(this);
    const auto profiles = _profiles.profiles();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _listBody = scroll;
    auto* body = new QWidget(scroll);
    body->setProperty("transparent", true);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(8);
    // With no profiles, an icon and two lines of text take the place of the cards.
    if (profiles.isEmpty()) {
        auto* empty = new QWidget(body);
        empty->setObjectName(QStringLiteral("profiles-empty"));
        auto* emptyColumn = new QVBoxLayout(empty);
        auto* mark = iconLabel(icon::personOutline, 64, empty);
        mark->setProperty("role", QStringLiteral("muted"));
        emptyColumn->addWidget(mark, 0, Qt::AlignHCenter);
        auto* none = textLabel(empty, 16, 500);
        none->setText(copy.noProfiles());
        none->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(none);
        auto* make = textLabel(empty, 14, 400, "muted");
        make->setText(copy.makeProfile());
        make->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(make);
        column->addWidget(empty);
    }
    // Each card is a button whose click selects the profile. Its avatar, texts and buttons are
    // children laid out inside it.
    for (const UserProfile& profile : profiles) {
        auto* card = new QPushButton(body);
        card->setObjectName(QStringLiteral("profile-card-") + profile.id());
        card->setProperty("role", QStringLiteral("profile-card"));
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(72);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(16);
        auto* avatar = new Avatar(20, card);
        avatar->set(avatarColor(profile.avatarColor()), profileInitial(profile.name()));
        row->addWidget(avatar);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        // A long name (an e-mail address) is cut with an ellipsis and never widens the card.
        auto* name = new ElidedText(1, card);
        name->setObjectName(QStringLiteral("profile-name-") + profile.id());
        name->setText(profile.name());
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        applyFont(name, 16, 500);
        texts->addWidget(name);
        auto* subtitle = textLabel(card, 12, 400, "muted");
        subtitle->setObjectName(QStringLiteral("profile-subtitle-") + profile.id());
        if (!profile.linkedAccountId())
            subtitle->setText(copy.unlinked());
        else
            subtitle->setText(iconText(icon::link) + QLatin1Char(' ') +
                              profile.linkedAccountEmail().value_or(copy.linked()));
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // Linked to an account that is not signed in: its sync waits for that account.
        const auto& signedIn = _auth.currentUser();
        // Shown only when accounts are available and the profile is linked while either nobody is
        // signed in or a different uid is.
        if (_auth.config().available && profile.linkedAccountId() &&
            (!signedIn || signedIn->uid != *profile.linkedAccountId())) {
            const AuthCopy auth(copy.language());
            auto* again = new QPushButton(auth.signInAgain(), card);
            again->setObjectName(QStringLiteral("sign-in-again-") + profile.id());
            again->setProperty("kind", QStringLiteral("text"));
            again->setCursor(Qt::PointingHandCursor);
            applyFont(again, 14, 500);
            connect(again, &QPushButton::clicked, this, [this, profile] {
                showSignInAgainDialog(signInAgainFor(*profile.linkedAccountId()), this,
                                      profile.linkedAccountEmail().value_or(QString()),
                                      AuthCopy(AppCopyScope::of(this).language()).signInAgainSyncPaused());
            });
            row->addWidget(again);
        }
        auto* more = iconButton(icon::moreVert, copy.menu(), QStringLiteral("profile-menu-") + profile.id(), card);
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        QAction* edit = menu->addAction(copy.rename());
        edit->setObjectName(QStringLiteral("edit"));
        connect(edit, &QAction::triggered, this, [this, profile] { _rename(profile); });
        // Rename and delete are always offered; linking only for an unlinked profile while
        // accounts are available.
        if (!profile.linkedAccountId() && _auth.config().available) {
            QAction* link = menu->addAction(copy.connectAccount());
            link->setObjectName(QStringLiteral("link"));
            connect(link, &QAction::triggered, this,
                    [this, profile] { showAccountLinkDialog(linkActions, this, profile, _profiles); });
        }
        // Deleting is drawn in red, which a plain menu entry cannot be.
        auto* remove = new QWidgetAction(menu);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setText(copy.deleteLabel());
        auto* removeButton = new QPushButton(copy.deleteLabel(), menu);
        removeButton->setObjectName(QStringLiteral("profile-menu-delete"));
        removeButton->setProperty("kind", QStringLiteral("menu-danger"));
        removeButton->setCursor(Qt::PointingHandCursor);
        applyFont(removeButton, 14);
        remove->setDefaultWidget(removeButton);
        menu->addAction(remove);
        // The embedded button takes the click itself, so it closes the menu and triggers the
        // action by hand, which runs _delete.
        connect(removeButton, &QPushButton::clicked, menu, [menu, remove] {
            menu->close();
            remove->trigger();
        });
        connect(remove, &QAction::triggered, this, [this, profile] { _delete(profile); });
        more->setMenu(menu);
        row->addWidget(more);
        // Only the id is captured, so the click selects whatever the store then holds under that
        // id.
        connect(card, &QPushButton::clicked, this, [this, id = profile.id()] { _select(id); });
        column->addWidget(card);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    _listColumn->addWidget(scroll);
    scroll->show();
}

QCoro::Task<> ProfileSelectionScreen::_select(QString id) {
    // A second tap while a selection or creation is pending is ignored.
    if (_busy) co_return;
    _busy = true;
    QPointer<ProfileSelectionScreen> self(this);
    // A large profile is read behind the loading page, which replaces this one: the answer then
    // goes to the root that holds the pages, and the store is reached without this page.
    QPointer<QWidget> host = overlayHost(this);
    // The store and the copy are taken before the await, because this screen may be destroyed
    // before it resumes.
    ProfileService& profiles = _profiles;
    const AppCopy copy = AppCopyScope::of(this);
    try {
        co_await profiles.selectProfile(id);
        // The root replaces this page; until it does, further taps do nothing.
        if (self && _onSelected) _onSelected();
        // _busy stays set after a successful selection. It is cleared only when no profile became
        // active, and a snack bar then explains why, with a format failure reported as unreadable.
        if (!profiles.activeProfile()) {
            if (self) _busy = false;
            // Say why nothing opened, instead of leaving the tap without an answer.
            if (const auto& failure = profiles.selectionFailure(); failure && host) {
                SnackBar::show(
                    host, failure->kind() == ErrorKind::format ? copy.profileUnreadable() : copy.failure(*failure));
            }
        }
    } catch (const std::exception& e) {
        // An exception is only logged and frees the screen for another tap; no message is shown.
        qCWarning(velorinLog) << "Profile selection failed:" << e.what();
        if (self) _busy = false;
    }
}

// Creates the profile with the chosen colour and then selects it. Returns right after creation if
// the screen has been destroyed, without selecting.
QCoro::Task<> ProfileSelectionScreen::_create() {
    const QString name = _nameField->text().trimmed();
    if (name.isEmpty() || _busy) co_return;
    _busy = true;
    // Refreshing here disables submit while the calls are pending.
    _updateCreateForm();
    QPointer<ProfileSelectionScreen> self(this);
    try {
        const UserProfile profile = co_await _profiles.createProfile(name, _selectedColor);
        if (!self) co_return;
        co_await _profiles.selectProfile(profile.id());
        // The root replaces this page; until it does, further taps do nothing.
        if (self && _onSelected) _onSelected();
        // On success _busy stays set. Otherwise any selection failure is shown, and execution
        // falls through to re-enable the form.
        if (self && _profiles.activeProfile()) co_return;
        if (self && _profiles.selectionFailure())
            SnackBar::show(self, AppCopyScope::of(self).failure(*_profiles.selectionFailure()));
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Profile creation failed:" << e.what();
        if (self) SnackBar::show(self, AppCopyScope::of(self).failure(e));
    }
    // Reached after a failed selection or an exception; it clears _busy and re-enables submit.
    if (!self) co_return;
    _busy = false;
    _updateCreateForm();
}

// The field starts with the current name. Cancel rejects the dialog, which deletes itself on
// close.
void ProfileSelectionScreen::_rename(const UserProfile& profile) {
    const AppCopy copy = AppCopyScope::of(this);
    QDialog* dialog = dialogFor(this, QStringLiteral("profile-rename-dialog"), copy.rename());
    auto* column = new QVBoxLayout(dialogBody(dialog));
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = textLabel(dialog, 20, 500);
    title->setText(copy.rename());
    column->addWidget(title);
    auto* label = textLabel(dialog, 12, 500, "muted");
    label->setText(copy.newName());
    column->addWidget(label);
    auto* field = new QLineEdit(profile.name(), dialog);
    field->setObjectName(QStringLiteral("profile-rename-field"));
    // The label names the field to a screen reader.
    label->setBuddy(field);
    applyFont(field, 16);
    column->addWidget(field);
    QLayout* actions = dialogActions();
    auto* cancel = actionButton(QStringLiteral("profile-rename-cancel"), "text", dialog);
    cancel->setText(copy.cancel());
    auto* save = actionButton(QStringLiteral("profile-rename-save"), "text", dialog);
    save->setText(copy.save());
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<QDialog> guard(dialog);
    // A blank name after trimming is ignored and the dialog stays open.
    connect(save, &QPushButton::clicked, this, [this, guard, field, profile] {
        const QString name = field->text().trimmed();
        if (name.isEmpty()) return;  // a blank name is refused; the dialog stays
        // Invoked at once with QPointers and a copy of the renamed profile, so it neither relies
        // on this lambda's captures nor touches a destroyed screen or dialog. On failure the
        // dialog stays open and a snack bar reports the error.
        [](QPointer<ProfileSelectionScreen> self, QPointer<QDialog> dialog, UserProfile updated) -> QCoro::Task<> {
            try {
                if (self) co_await self->_profiles.updateProfile(updated);
                if (dialog) dialog->accept();
                if (self) self->_refreshList();
            } catch (const std::exception& e) {
                qCWarning(velorinLog) << "Rename failed:" << e.what();
                if (self) SnackBar::show(self, AppCopyScope::of(self).failure(e));
            }
        }(this, guard, profile.copyWith({.name = name}));
    });
    dialog->open();
}

// Asks for confirmation before deleting the profile by id.
void ProfileSelectionScreen::_delete(const UserProfile& profile) {
    const AppCopy copy = AppCopyScope::of(this);
    QDialog* dialog = dialogFor(this, QStringLiteral("profile-delete-dialog"), copy.deleteProfileTitle());
    auto* column = new QVBoxLayout(dialogBody(dialog));
    column->setContentsMargins(24, 20, 24, 16);
    auto* title = textLabel(dialog, 20, 500);
    title->setText(copy.deleteProfileTitle());
    column->addWidget(title);
    auto* text = textLabel(dialog, 14);
    text->setText(copy.deleteProfile(profile.name()));
    column->addWidget(text);
    QLayout* actions = dialogActions();
    auto* cancel = actionButton(QStringLiteral("profile-delete-cancel"), "text", dialog);
    cancel->setText(copy.cancel());
    auto* confirm = actionButton(QStringLiteral("profile-delete-confirm"), "danger", dialog);
    confirm->setText(copy.deleteLabel());
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<QDialog> guard(dialog);
    connect(confirm, &QPushButton::clicked, this, [this, guard, id = profile.id()] {
        // Disabling the dialog blocks a second confirm while the delete is pending.
        if (guard) guard->setEnabled(false);
        [](QPointer<ProfileSelectionScreen> self, QPointer<QDialog> dialog, QString id) -> QCoro::Task<> {
            try {
                if (self) co_await self->_profiles.deleteProfile(id);
                if (dialog) dialog->accept();
                if (self) self->_refreshList();
            } catch (const std::exception& e) {
                qCWarning(velorinLog) << "Delete failed:" << e.what();
                // A failed delete re-enables the dialog so the user can retry or cancel, and the
                // error is shown on the screen.
                if (dialog) dialog->setEnabled(true);
                if (self) SnackBar::show(self, AppCopyScope::of(self).failure(e));
            }
        }(this, guard, id);
    });
    dialog->open();
}

}  // namespace velorin
