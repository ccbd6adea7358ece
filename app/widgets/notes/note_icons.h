/*
 * Named char16_t constants, one per icon of the notes, each the code of a glyph in the icon font,
 * so widgets refer to an icon by its name rather than a bare number.
 */
#pragma once
// Glyphs of the icon font that the notes use.
namespace velorin::note_icon {
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t addPhoto = 0xe43e;
inline constexpr char16_t book = 0xe865;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t colorReset = 0xe23b;
inline constexpr char16_t contentCopy = 0xe14d;
// Named with a suffix because "delete" is a C++ keyword and cannot be used as a name.
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t eraser = 0xe664;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t highlighter = 0xe22b;
inline constexpr char16_t keyboard = 0xe312;
inline constexpr char16_t menuBook = 0xea19;
inline constexpr char16_t note = 0xe26c;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t share = 0xe80d;
inline constexpr char16_t underline = 0xe249;
inline constexpr char16_t undo = 0xe166;
}  // namespace velorin::note_icon
