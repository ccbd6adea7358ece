#pragma once
// Glyphs of the icon font that only the reader uses.
namespace velorin::reader_icon {
inline constexpr char16_t arrowDropDown = 0xe5c5;
inline constexpr char16_t bookmarkAdd = 0xe598;
inline constexpr char16_t bookmarkRemove = 0xe59a;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t formatColorFill = 0xe23a;
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t noteAdd = 0xe89c;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t sidebar = 0xe949;  // vertical split
inline constexpr char16_t stickyNote = 0xe26c;
}  // namespace velorin::reader_icon
