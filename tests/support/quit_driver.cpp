// Loaded into the real program with LD_PRELOAD by the process tests: once the program shows its
// window, it presses through to a note editor as a user would, types a text and sends the program
// a quit signal in the same turn of the event loop, so nothing could have saved the text yet.
// Set by the test: VELORIN_DRIVE_NOTE ("pane": the note beside the passage of the open reader;
// "editor": a new note from the notes tab), VELORIN_DRIVE_TEXT, VELORIN_DRIVE_SIGNAL (a number);
// VELORIN_DRIVE_SECOND, a second line typed after Return; VELORIN_DRIVE_FULL_DISK set: no file of
// the program can grow from then on (as on a full disk), set just before the signal.
// It writes "drive: ..." lines to stderr; it does nothing when VELORIN_DRIVE_NOTE is not set.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The first visible widget of the program's windows with this key.
template <typename T = QWidget>
T* visibleKey(const QString& key) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* self = qobject_cast<T*>(top); self && top->objectName() == key) return self;
        for (T* w : top->findChildren<T*>(key))
            if (w->isVisible() && w->isEnabled()) return w;
    }
    return nullptr;
}

void say(const char* what) {
    std::fprintf(stderr, "drive: %s\n", what);
    std::fflush(stderr);
}

bool press(const QString& key) {
    auto* button = visibleKey<QAbstractButton>(key);
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return true;
}

// One step per tick, each waiting for the widgets it needs; the steps run in order.
void drive() {
    const QString mode = qEnvironmentVariable("VELORIN_DRIVE_NOTE");
    const QString text = qEnvironmentVariable("VELORIN_DRIVE_TEXT");
    const int signal = qEnvironmentVariableIntValue("VELORIN_DRIVE_SIGNAL");
    auto* timer = new QTimer(qApp);
    auto step = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* body = visibleKey<QTextEdit>(QStringLiteral("note-body"));
        switch (*step) {
            case 0:  // the reader with the verse that the test opens
                if (!visibleKey<QAbstractButton>(QStringLiteral("reader-open-note"))) return;
                if (mode == QLatin1String("pane")) {
                    if (press(QStringLiteral("reader-open-note"))) *step = 1;
                } else if (press(QStringLiteral("nav-notes"))) {
                    say("on the notes tab");
                    *step = 2;
                }
                return;
            case 2:  // the notes tab: a new note
                if (press(QStringLiteral("notes-create")) || press(QStringLiteral("notes-empty-create"))) {
                    say("new note");
                    *step = 1;
                }
                return;
            case 1:  // the editor's text
                if (!body) return;
                body->setFocus();
                QTest::keyClicks(body, text);
                if (const QString second = qEnvironmentVariable("VELORIN_DRIVE_SECOND"); !second.isEmpty()) {
                    QTest::keyClick(body, Qt::Key_Return);
                    QTest::keyClicks(body, second);
                    if (body->toPlainText() != text + '\n' + second) return say("typing failed");
                } else if (body->toPlainText() != text) {
                    return say("typing failed");
                }
                timer->stop();
                say("typed");
                if (qEnvironmentVariableIsSet("VELORIN_DRIVE_FULL_DISK")) {
                    // A write past the limit fails instead of ending the process.
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit limit{};
                    getrlimit(RLIMIT_FSIZE, &limit);
                    limit.rlim_cur = 0;
                    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return say("no file size limit");
                    say("disk full");
                }
                kill(getpid(), signal);
                return;
        }
    });
    timer->start(100);
}

void start() {
    if (qEnvironmentVariableIsEmpty("VELORIN_DRIVE_NOTE")) return;
    // Runs as the application object is made: the steps start once its event loop runs.
    QMetaObject::invokeMethod(qApp, drive, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
