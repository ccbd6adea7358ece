/*
 * Installs a Qt message handler that appends each message's text to one static list, emptied on
 * construction, and restores the previous handler on destruction; all instances share that list.
 */
#pragma once
// Collects the log lines written while it lives.
#include <QStringList>
#include <QtGlobal>

namespace velorin::test {

class LogCapture {
public:
    LogCapture() {
        _lines().clear();
        // The lambda captures nothing so it converts to a QtMessageHandler, which is why the lines
        // live in static storage.
        _previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { _lines().append(text); });
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return _lines(); }
    // Counts lines containing `part`, not occurrences: a line holding it twice adds one.
    int count(const QString& part) const {
        int n = 0;
        for (const QString& line : _lines()) n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    static QStringList& _lines() {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler _previous;
};

}  // namespace velorin::test
