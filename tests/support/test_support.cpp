/*
 * Resolves the test folders from paths fixed at build time, and gzips a byte array in one zlib
 * call so tests can build data in the same form as the stored assets.
 */
#include "support/test_support.h"

#include <QDir>
#include <zlib.h>

namespace velorin::test {

QString fixturePath(const QString& relative) {
    return QDir(QStringLiteral(VELORIN_TEST_FIXTURES)).filePath(relative);
}

QString assetRoot() { return QStringLiteral(VELORIN_TEST_ASSET_ROOT); }

QString binDir() { return QStringLiteral(VELORIN_TEST_BIN_DIR); }

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    // Window bits of 16 + MAX_WBITS make zlib write a gzip header and trailer instead of a bare
    // zlib stream.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

}  // namespace velorin::test
