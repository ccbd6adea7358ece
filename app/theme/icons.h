#pragma once
// Icons come from the Material icon font (Debian's fonts-material-design-icons-iconfont); an
// icon is one glyph, so it takes the colour of the text around it.
#include <QChar>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace velorin {

namespace icon {
inline constexpr char16_t accountCircle = 0xe853;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t autoStories = 0xe666;
inline constexpr char16_t book = 0xe865;
inline constexpr char16_t bookmark = 0xe866;
inline constexpr char16_t bookmarkBorder = 0xe867;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t checklist = 0xe6b1;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t copyright = 0xe90c;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t factCheck = 0xf0c5;
inline constexpr char16_t formatSize = 0xe245;
inline constexpr char16_t helpOutline = 0xe8fd;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t language = 0xe894;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t menuBook = 0xea19;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t notificationsNone = 0xe7f5;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t personOutline = 0xe7ff;
inline constexpr char16_t privacyTip = 0xf0dc;
inline constexpr char16_t radioChecked = 0xe837;
inline constexpr char16_t radioUnchecked = 0xe836;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t systemUpdate = 0xe62a;
}  // namespace icon

QString iconFontFamily();
QString iconText(char16_t glyph);

// A label showing one icon glyph at `size` logical pixels (icons do not follow the text scale).
QLabel* iconLabel(char16_t glyph, int size, QWidget* parent = nullptr);
// A round icon button with a tooltip (also its accessible name, see accessible_controls.h) and an
// automation key; reached
// with Tab, it shows a focus ring.
QToolButton* iconButton(char16_t glyph, const QString& tooltip, const QString& key, QWidget* parent = nullptr,
                        int size = 24);
void setIconGlyph(QWidget* labelOrButton, char16_t glyph, int size);

}  // namespace velorin
