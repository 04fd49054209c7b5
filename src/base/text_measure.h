#pragma once

// Measuring texts in a font, for code that wraps or fits texts into cells without knowing the
// GUI: the grid widget and the comparison's cell-text wrapping both measure through this.
// The GUI answers with its font metrics, tests with fixed widths.

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Font style bits.
inline constexpr std::uint8_t kFsBold = 1;
inline constexpr std::uint8_t kFsItalic = 2;
inline constexpr std::uint8_t kFsUnderline = 4;
inline constexpr std::uint8_t kFsStrikeOut = 8;

// A font as wrapping code sees it: name, point size, pixel height and style bits.
struct TTextFont {
  std::string Name;
  std::int32_t Size = 0;
  std::int32_t Height = 0;
  std::uint8_t Style = 0;  // kFsBold | kFsItalic | ...
};

// Measures texts in one font, in pixels.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  virtual TTextFont Font() const = 0;
  virtual std::int32_t TextWidth(std::string_view utf8) = 0;
  virtual std::int32_t TextHeight(std::string_view utf8) = 0;
};

// A cell rectangle in pixels.
struct TPixelRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  std::int32_t Width() const noexcept { return Right - Left; }
  std::int32_t Height() const noexcept { return Bottom - Top; }
};

}  // namespace base
