// The fonts the interface draws with are on the machine and in the app's font list.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>

#include "theme/app_theme.h"

namespace {

// An emoji in a profile name (the avatar, the drawer) draws from a colour emoji font, not as a
// missing-glyph box.
TEST(Fonts, EmojiInNamesComeFromAColourEmojiFont) {
    const QString emoji = QStringLiteral("Noto Color Emoji");
    ASSERT_TRUE(QFontDatabase::families().contains(emoji)) << "fonts-noto-color-emoji is not installed";
    EXPECT_TRUE(velorin::appFontFamilies().contains(emoji));
    QFont font(emoji);
    font.setPixelSize(40);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_TRUE(raw.supportsCharacter(char32_t(0x1F600)));
}

}  // namespace
