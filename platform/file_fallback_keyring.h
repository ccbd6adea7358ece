#pragma once
// The session's secrets where no keyring answers: the system keyring first, and when it cannot be
// used, a file in the program's data folder that only the user may read (0600), as command-line
// cloud tools keep theirs. One log line says so, once per run. Throws CloudError("keyring", ...)
// only when neither place can be written. UI thread only.
#include <memory>

#include "platform/export.h"
#include "platform/keyring.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT FileFallbackKeyring : public Keyring {
public:
    FileFallbackKeyring(std::shared_ptr<Keyring> primary, QString filePath);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString& filePath() const { return _filePath; }
    // "session.json" in the program's data folder.
    static QString defaultPath();

private:
    QHash<QString, QString> _readFile() const;
    void _writeFile(const QHash<QString, QString>& values) const;
    void _noteFallback();

    std::shared_ptr<Keyring> _primary;
    QString _filePath;
    bool _told = false;
};

}  // namespace velorin::platform
