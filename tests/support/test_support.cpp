#include "support/test_support.h"

#include <QDir>

namespace velorin::test {

QString fixturePath(const QString& relative) {
    return QDir(QStringLiteral(VELORIN_TEST_FIXTURES)).filePath(relative);
}

QString assetRoot() { return QStringLiteral(VELORIN_TEST_ASSET_ROOT); }

QString binDir() { return QStringLiteral(VELORIN_TEST_BIN_DIR); }

}  // namespace velorin::test
