/*
 * Checks the desktop host's parts: the plug-in report and registry, the main window's saved frame,
 * the file picker's dialog, and clipboard sharing. The window tests share one frame file through
 * MainWindow::framePath(), so each run overwrites what the previous one saved. The picker test
 * changes two pieces of process-wide state, the application palette and the static dialog hook,
 * and puts both back. textContrast measures readability from a grabbed image, using the commonest
 * colour as the background.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QPushButton>
#include <cmath>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "host/main_window.h"
#include "host/plugins.h"
#include "host/dialog_file_picker.h"
#include "platform/cloud_core.h"
#include "theme/app_theme.h"
#include "platform/file_picker.h"
#include "platform/google_sign_in.h"
#include "platform/local_notifications.h"
#include "platform/preference_store.h"
#include "platform/share_sheet.h"
#include "platform/time_zone_lookup.h"
#include "platform/url_launcher.h"

namespace {

using velorin::platform::PluginKind;
using velorin::platform::PluginRegistry;

// The whole table in its fixed order: which kinds the app can reach and which stay absent.
TEST(HostPlugins, ElevenKindsInOrderWithTheirAvailability) {
    PluginRegistry registry;
    // registerPlugins fills the registry and returns one report row per kind; both are checked
    // against the fixed order below.
    const auto report = velorin::host::registerPlugins(registry);

    // AppleSignIn is the one kind reported unavailable.
    const std::vector<std::pair<PluginKind, bool>> expected{
        {PluginKind::FilePicker, true},     {PluginKind::CloudCore, true},          {PluginKind::CloudFirestore, true},
        {PluginKind::Authentication, true}, {PluginKind::LocalNotifications, true}, {PluginKind::TimeZone, true},
        {PluginKind::GoogleSignIn, true},   {PluginKind::ShareSheet, true},         {PluginKind::Preferences, true},
        {PluginKind::AppleSignIn, false},   {PluginKind::UrlLauncher, true},
    };
    // ASSERT rather than EXPECT, so the indexed loop never reads past the end of report.
    ASSERT_EQ(report.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Names the row's kind, so a failure points at the plug-in rather than an index.
        SCOPED_TRACE(PluginRegistry::keyOf(expected[i].first).toStdString());
        EXPECT_EQ(report[i].kind, expected[i].first);
        EXPECT_EQ(report[i].available, expected[i].second);
        // Every row carries a note, whether available or not.
        EXPECT_FALSE(report[i].note.isEmpty());
    }

    // The registry holds exactly the stand-alone plug-ins, in the same order, each behind the
    // interface the app asks for; unavailable ones are absent, never stand-ins.
    const std::vector<PluginKind> registered{
        PluginKind::FilePicker,   PluginKind::CloudCore,  PluginKind::LocalNotifications, PluginKind::TimeZone,
        PluginKind::GoogleSignIn, PluginKind::ShareSheet, PluginKind::Preferences,        PluginKind::UrlLauncher};
    // Compared as vectors, so order matters as well as membership. CloudFirestore and
    // Authentication are reported available yet are absent here.
    EXPECT_EQ(registry.registered(), registered);
    // Each get must find the object through the interface type the app asks for, not only by its
    // kind.
    EXPECT_TRUE(registry.get<velorin::platform::CloudCore>(PluginKind::CloudCore));
    EXPECT_TRUE(registry.get<velorin::platform::LocalNotifications>(PluginKind::LocalNotifications));
    EXPECT_TRUE(registry.get<velorin::platform::TimeZoneLookup>(PluginKind::TimeZone));
    EXPECT_TRUE(registry.get<velorin::platform::ShareSheet>(PluginKind::ShareSheet));
    EXPECT_TRUE(registry.get<velorin::platform::PreferenceStore>(PluginKind::Preferences));
    EXPECT_TRUE(registry.get<velorin::platform::UrlLauncher>(PluginKind::UrlLauncher));
    EXPECT_TRUE(registry.get<velorin::platform::GoogleSignIn>(PluginKind::GoogleSignIn));
    EXPECT_TRUE(registry.get<velorin::platform::FilePicker>(PluginKind::FilePicker));
    // The unavailable kind must not be registered at all.
    EXPECT_FALSE(registry.has(PluginKind::AppleSignIn));
}

// The frame a window had when it closed is the frame of the next run's window.
TEST(HostWindow, FrameComesBackAfterARestart) {
    // Chosen to differ from a new window's default size; the check at 330 depends on that.
    const QRect frame(140, 90, 720, 530);
    {
        // The block destroys the window after close, so the second window can learn the frame only
        // from the saved file.
        velorin::host::MainWindow first;
        first.setGeometry(frame);
        first.show();
        first.close();
    }
    velorin::host::MainWindow second;
    // Shows construction alone does not apply the frame, so restoreFrame is what moves the window.
    ASSERT_NE(second.geometry().size(), frame.size());
    second.restoreFrame();
    EXPECT_EQ(second.geometry(), frame);
}

// The frame file and its folder are the user's alone: one left open by an older run is closed
// at start, a new one is made owner-only.
TEST(HostWindow, FrameFileIsTheUsersAlone) {
    const QString path = velorin::host::MainWindow::framePath();
    const QString folder = QFileInfo(path).absolutePath();
    // Keeps the set-id and sticky bits too (07777), so 01777 would not pass as 0777. Returns -1
    // when stat fails, which no real mode can equal.
    const auto mode = [](const QString& p) {
        struct stat info {};
        return ::stat(QFile::encodeName(p).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    {
        velorin::host::MainWindow first;
        first.show();
        first.close();
    }
    // Loosens both to modes that others can read, as an older run might have left them.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    velorin::host::MainWindow second;
    second.restoreFrame();
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(folder), 0700);

    // With the folder gone, the next save must create it afresh, owner-only, rather than repair an
    // existing one.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    second.show();
    second.close();
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(folder), 0700);
}

// A moved or resized window keeps its frame even when the program never closes it (a crash,
// a kill, a logout).
TEST(HostWindow, FrameIsSavedSoonAfterItChanges) {
    // Two frames, so the second save must replace the first rather than only create a file.
    const QRect frames[] = {{120, 80, 700, 500}, {60, 40, 820, 610}};
    auto* window = new velorin::host::MainWindow();
    window->show();
    // Reads the frame back through a fresh window, as the next run would.
    const auto savedFrame = [] {
        velorin::host::MainWindow next;
        next.restoreFrame();
        return next.geometry();
    };
    for (const QRect& frame : frames) {
        window->setGeometry(frame);
        // Polls for up to 5000 ms. Streaming x tells which of the two frames failed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return savedFrame() == frame; }, 5000)) << frame.x();
    }
    // Never closed: the window goes as a killed program's would, without its close event.
    window->hide();
    // No close() call is made before this delete.
    delete window;
}

// The largest contrast ratio between the commonest colour of an image (its background) and any
// other pixel: text that cannot be read leaves it near 1.
double textContrast(const QImage& image) {
    // A count per exact colour; the colour with the highest count is taken as the background.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            // sRGB linearisation: 255 gives 1.0 and 0 gives 0.0.
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        // Weighted sum giving relative luminance, from 0 for black to 1 for white.
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    // 1 is the background's ratio with itself, and the result for a one-colour or empty image.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double a = luminance(background), b = luminance(it.key());
        // The 0.05 terms keep a black denominator above zero. White on black gives 1.05 / 0.05 =
        // 21; text too faint to read stays near 1.
        best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return best;
}

// The file picker is a plug-in with Qt's dialog, and its lists and buttons read in both themes,
// whether it is asked from a page under the program's style sheet or from the bare window: it
// takes the application's palette, which the program sets to its theme's.
TEST(DialogFilePicker, SaveDialogReadsInBothThemesAndGivesTheChosenPath) {
    QTemporaryDir dir;
    // Gives the folder at least one entry, which the row wait at 443 needs before anything is
    // grabbed.
    QFile existing(dir.filePath("older-note.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("x");
    existing.close();
    // Kept so the bare window can carry the stock palette and the application can be restored at
    // 473.
    const QPalette stock = QApplication::palette();
    for (const bool dark : {false, true}) {
        const velorin::ThemeData theme = dark ? velorin::AppTheme::darkTheme() : velorin::AppTheme::lightTheme();
        QApplication::setPalette(velorin::AppTheme::palette(theme));
        QWidget window;
        // The window keeps the stock palette, so a dialog opened from it cannot inherit the theme
        // through its parent.
        window.setPalette(stock);
        auto* root = new QWidget(&window);
        root->setPalette(velorin::AppTheme::palette(theme));
        root->setStyleSheet(velorin::AppTheme::styleSheet(theme));
        auto* page = new QWidget(root);
        window.resize(600, 400);
        root->resize(600, 400);
        page->resize(600, 400);
        window.show();
        // Four dialogs in all: two parents for each of the two themes.
        for (QWidget* parent : {page, &window}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            SCOPED_TRACE(parent == page ? "from a page" : "from the window");
            bool checked = false;
            velorin::host::DialogFilePicker::setDialogHook([&](QFileDialog* dialog) {
                // Queued with the dialog as context, so the checks run inside the dialog's event
                // loop while saveFile waits. They are dropped if the dialog is destroyed first.
                QTimer::singleShot(0, dialog, [&, dialog] {
                    checked = true;
                    EXPECT_EQ(dialog->objectName(), "file-picker");
                    EXPECT_EQ(dialog->palette().color(QPalette::Window), theme.pageBackground);
                    // Wait until the folder's entries are listed.
                    EXPECT_TRUE(QTest::qWaitFor(
                        [&] {
                            for (auto* view : dialog->findChildren<QAbstractItemView*>())
                                if (view->isVisible() && view->model() && view->model()->rowCount(view->rootIndex()) > 0)
                                    return true;
                            return false;
                        },
                        5000));
                    // Gives the views time to paint the rows that have just appeared before they
                    // are grabbed.
                    QTest::qWait(50);
                    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
                        if (!view->isVisible()) continue;
                        // Lists must reach a ratio of 4.0; buttons only 3.0.
                        EXPECT_GE(textContrast(view->viewport()->grab().toImage()), 4.0)
                            << view->metaObject()->className();
                    }
                    for (auto* button : dialog->findChildren<QPushButton*>()) {
                        if (!button->isVisible() || button->text().isEmpty()) continue;
                        EXPECT_GE(textContrast(button->grab().toImage()), 3.0) << button->text().toStdString();
                    }
                    static_cast<QDialog*>(dialog)->accept();
                });
            });
            auto picker = std::make_shared<velorin::host::DialogFilePicker>();
            velorin::platform::FileRequest request;
            request.folder = dir.path();
            request.suggestedName = "note-ink.png";
            request.nameFilters = {"PNG (*.png)"};
            const QString chosen = picker->saveFile(parent, request);
            // Cleared at once, so no later dialog runs a lambda whose captured locals are gone.
            velorin::host::DialogFilePicker::setDialogHook({});
            // Without this, an unfired hook would leave every contrast check unrun and the test
            // would still pass.
            EXPECT_TRUE(checked);
            EXPECT_EQ(chosen, dir.filePath("note-ink.png"));
        }
    }
    QApplication::setPalette(stock);
}

TEST(ClipboardShare, TextToClipboardAndFileWhereChosen) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString fileName;
        QString chosen;  // what the save dialog answers
        QString expectedPath;
        bool throws;
    };
    // An empty fileName means text only; an empty chosen path means the user declined; a missing
    // folder must raise ShareError.
    const std::vector<Case> cases{
        {"text only: no dialog", {}, dir.filePath("never.png"), {}, false},
        {"saved where chosen", "note-ink.png", dir.filePath("note-ink.png"), dir.filePath("note-ink.png"), false},
        {"declined", "note-ink.png", {}, {}, false},
        {"unwritable folder", "note-ink.png", dir.filePath("missing/note-ink.png"), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString askedFor;
        // The callback gets the suggested file name and returns the path; askedFor records what it
        // was given.
        velorin::platform::ClipboardShare share([&](const QString& suggested) {
            askedFor = suggested;
            return c.chosen;
        });
        // Cleared, so the clipboard check at 505 cannot pass on text left by an earlier case.
        QGuiApplication::clipboard()->clear();
        const velorin::platform::ShareItem item{QStringLiteral("In the beginning"), c.fileName, QByteArray("PNGDATA")};
        if (c.throws) {
            EXPECT_THROW(share.share(item), velorin::platform::ShareError);
        } else {
            EXPECT_EQ(share.share(item), c.expectedPath);
        }
        // The text reaches the clipboard in every case, even when share throws.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "In the beginning");
        // In the text-only case askedFor must stay empty, so that case passes only if the callback
        // was never given a name.
        EXPECT_EQ(askedFor, c.fileName);
        // Only a saved case has a file to read back, and it must hold exactly the item's bytes.
        if (!c.expectedPath.isEmpty()) {
            QFile f(c.expectedPath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "PNGDATA");
        }
    }
    // The path the text-only callback would have answered was never written.
    EXPECT_FALSE(QFile::exists(dir.filePath("never.png")));
}

}  // namespace
