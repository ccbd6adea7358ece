// Photos reduced before they join a note, and the ink image written for sharing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "services/notes/note_files.h"

using namespace velorin;

namespace {

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG whose EXIF orientation says "turn 90 degrees clockwise".
QByteArray rotatedJpeg(const QImage& image) {
    QByteArray jpeg = encode(image, "JPEG");
    const QByteArray tiff = QByteArray::fromHex(
        "4d4d002a00000008"
        "0001"
        "011200030000000100060000"
        "00000000");
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int length = static_cast<int>(app1.size()) + 2;
    app1.prepend(static_cast<char>(length & 0xFF));
    app1.prepend(static_cast<char>(length >> 8));
    app1.prepend(QByteArray::fromHex("ffe1"));
    jpeg.insert(2, app1);
    return jpeg;
}

QImage reduced(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const auto result = reducePhoto(buffer);
    return result ? QImage::fromData(*result, "JPEG") : QImage();
}

TEST(PhotoReduction, TurnsUprightThenNarrowsToAtMost480) {
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::red);
    EXPECT_EQ(reduced(rotatedJpeg(wide)).size(), QSize(20, 40));
    QImage big(1000, 500, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    const QImage small = reduced(encode(big, "PNG"));
    EXPECT_EQ(small.size(), QSize(480, 240));
    EXPECT_EQ(small.pixel(10, 10), qRgb(255, 255, 255));  // transparency becomes white
    EXPECT_TRUE(reduced("not an image").isNull());
}

// A camera photo larger than Qt lets a reader allocate (a small limit here stands in for the
// 8000 x 6000 photo against the real one) is decoded scaled down instead of being refused.
TEST(PhotoReduction, ImagesPastTheReadersAllocationLimitOpenScaledDown) {
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8);  // megabytes; each image below needs about 17 at full size
    QImage photo(2400, 1800, QImage::Format_RGB32);
    photo.fill(QColor(0x2E, 0x7D, 0x32));
    QImage sideways(2400, 1200, QImage::Format_RGB32);
    sideways.fill(Qt::blue);
    const struct {
        const char* name;
        QByteArray bytes;
        QSize expected;
    } cases[] = {
        {"jpeg", encode(photo, "JPEG"), QSize(480, 360)},
        {"png", encode(photo, "PNG"), QSize(480, 360)},
        {"jpeg turned by its EXIF", rotatedJpeg(sideways), QSize(480, 960)},
    };
    for (const auto& c : cases) EXPECT_EQ(reduced(c.bytes).size(), c.expected) << c.name;
    QImageReader::setAllocationLimit(limit);
}

TEST(SharedInkImage, IsWrittenWholeIntoAPrivateFolder) {
    const auto path = writeSharedInkImage(QByteArray("png bytes"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral("/note-ink.png")));
    EXPECT_FALSE(path->startsWith(QStringLiteral("/tmp/")));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("png bytes"));
    const QFileInfo folder(QFileInfo(*path).absolutePath());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

}  // namespace
