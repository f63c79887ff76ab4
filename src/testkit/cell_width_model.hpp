#pragma once
// The cells a character takes on a terminal, as a model for the doubles: written from
// Unicode's classes (the combining marks, the East Asian wide and full-width ranges,
// the controls) rather than from any host's own rule, so that the screen's rules are
// tested on known widths.

namespace squash::testkit {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Marks that stand over the character before them.
inline constexpr CodeRange MODEL_MARKS[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x1ab0, 0x1aff},
    {0x1dc0, 0x1dff}, {0x20d0, 0x20ff}, {0x3099, 0x309a}, {0xfe20, 0xfe2f},
};

// Characters that take two cells.
inline constexpr CodeRange MODEL_WIDE[] = {
    {0x1100, 0x115f}, {0x2e80, 0x303e}, {0x3041, 0x3096},   {0x309b, 0x33ff},   {0x3400, 0x4dbf},
    {0x4e00, 0x9fff}, {0xa000, 0xa4cf}, {0xac00, 0xd7a3},   {0xf900, 0xfaff},   {0xfe30, 0xfe4f},
    {0xff00, 0xff60}, {0xffe0, 0xffe6}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd},
};

constexpr bool in_ranges(char32_t code, const auto& ranges) {
  for (const CodeRange& range : ranges) {
    if (code >= range.first && code <= range.last) {
      return true;
    }
  }
  return false;
}

// 1, 2 for a wide character, 0 for a mark, -1 for a control character (C0, DEL, C1).
constexpr int model_cells_of(char32_t code) {
  if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
    return -1;
  }
  if (in_ranges(code, MODEL_MARKS)) {
    return 0;
  }
  return in_ranges(code, MODEL_WIDE) ? 2 : 1;
}

}  // namespace squash::testkit
