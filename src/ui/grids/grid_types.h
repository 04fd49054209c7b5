#pragma once

// The value types every grid shares: cell coordinates and rectangles, the attribute record a
// grid fills for one cell, editor kinds, move reasons, selections as lists of ranges, and the
// text measurer through which wrapping code measures texts in a cell's font.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_measure.h"

namespace grids {

// Colours are 32-bit values laid out 0x00BBGGRR; values with the top byte 0xFF name a system
// colour by its index in the low byte. kClDefault means "let the grid choose".
using TColor = std::uint32_t;
inline constexpr TColor kClDefault = 0x1FFFFFFF;
inline constexpr TColor kClBtnFace = 0xFF00000F;
inline constexpr TColor kClWindow = 0xFF000005;
inline constexpr TColor kClHighlight = 0xFF00000D;
inline constexpr TColor kClInfoBk = 0xFF000018;
inline constexpr TColor kClGradientActiveCaption = 0xFF00001B;
constexpr TColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// A cell: X is the column, Y the row.
struct TGridCoord {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// Columns Left..Right and rows Top..Bottom, both ends included.
struct TGridRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = -1;
  std::int32_t Bottom = -1;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
  bool IsEmpty() const { return Right < Left || Bottom < Top; }
  bool Contains(std::int32_t col, std::int32_t row) const {
    return col >= Left && col <= Right && row >= Top && row <= Bottom;
  }
  // The smallest rectangle holding both corners, whatever their order.
  static TGridRect Span(TGridCoord a, TGridCoord b);
};

// Which members of TCellAttrInfo the grid asks for, one bit each.
using TCellAttributes = std::uint32_t;
namespace ca {
inline constexpr TCellAttributes kFontName = 1u << 0;
inline constexpr TCellAttributes kFontSize = 1u << 1;
inline constexpr TCellAttributes kFontColor = 1u << 2;
inline constexpr TCellAttributes kFontStyle = 1u << 3;
inline constexpr TCellAttributes kBackColor = 1u << 4;
inline constexpr TCellAttributes kRightLine = 1u << 5;
inline constexpr TCellAttributes kBottomLine = 1u << 6;
inline constexpr TCellAttributes kDiagonal = 1u << 7;
inline constexpr TCellAttributes kAntiDiagonal = 1u << 8;
inline constexpr TCellAttributes kHorzAlign = 1u << 9;
inline constexpr TCellAttributes kVertAlign = 1u << 10;
inline constexpr TCellAttributes kCellKind = 1u << 11;
inline constexpr TCellAttributes kMergeId = 1u << 12;
inline constexpr TCellAttributes kLayout = 1u << 13;
inline constexpr TCellAttributes kComment = 1u << 14;
inline constexpr TCellAttributes kMargins = 0x78000u;
inline constexpr TCellAttributes kHandleSymbol = 1u << 19;
inline constexpr TCellAttributes kImage = 1u << 20;
inline constexpr TCellAttributes kImageLayout = 1u << 21;
inline constexpr TCellAttributes kShowComment = 1u << 22;
inline constexpr TCellAttributes kAll = 0x7FFFFFu;
}  // namespace ca

// Font style bits of TCellAttrInfo::FontStyle.
using base::kFsBold;
using base::kFsItalic;
using base::kFsStrikeOut;
using base::kFsUnderline;

// Cell kinds: how a cell shows its value.
inline constexpr std::uint8_t kCellText = 0;
inline constexpr std::uint8_t kCellCheckBox = 1;
inline constexpr std::uint8_t kCellNumber = 2;
inline constexpr std::uint8_t kCellImage = 4;

// What one cell looks like. Every member starts at "the grid's default".
struct TCellAttrInfo {
  std::string FontName;       // empty: the grid's font
  std::int32_t FontSize = 0;  // points; 0: the grid's size
  TColor FontColor = kClDefault;
  std::uint8_t FontStyle = 0;
  TColor BackColor = kClDefault;
  std::uint8_t RightLine = 0;  // line widths 0..3 drawn over the grid lines
  std::uint8_t BottomLine = 0;
  std::uint8_t Diagonal = 0;
  std::uint8_t AntiDiagonal = 0;
  std::uint8_t HorzAlign = 0;  // 0 default, 1 left, 2 right, 3 centre
  std::uint8_t VertAlign = 0;  // 0 default, 1 top, 2 bottom, 3 centre
  std::uint8_t CellKind = kCellText;
  std::int32_t MergeId = 0;  // equal non-zero ids of adjacent cells form one area
  std::uint8_t LeftMargin = 2;
  std::uint8_t RightMargin = 2;
  std::uint8_t TopMargin = 2;
  std::uint8_t BottomMargin = 2;
  bool HandleSymbol = false;
  std::int32_t ImageIndex = -1;
  std::uint8_t ImageKind = 0;  // 1 a glyph before the text, 2 an image filling the cell
  std::uint8_t ImageLayout = 0;
  // Two free layout codes: Layout 1 draws the cell like a header cell; Layout2 10 wraps the
  // text over several lines through the grid's wrapping hooks.
  std::uint8_t Layout = 0;
  std::uint8_t Layout2 = 0;
  bool ShowComment = false;
  std::string Comment;
};

// The in-place editor a cell gets.
enum class TEditStyle : std::uint8_t {
  esSimple = 0,    // a plain text line
  esEllipsis = 1,  // a text line with a button
  esPickList = 2,  // a drop-down list
  esButton = 3,    // a button only; the text cannot be typed
  esCheckBox = 4,  // a check box, committed as "T" or "F"
  esNone = 5,      // no editor at all
};

enum class TMoveReason : std::uint8_t {
  mrNone = 0,
  mrKeyboard = 1,
  mrMouse = 2,
  mrProgram = 3,
};

// Shift state bits and mouse buttons of the key and mouse events.
using TShiftState = std::uint8_t;
inline constexpr TShiftState kSsShift = 1;
inline constexpr TShiftState kSsAlt = 2;
inline constexpr TShiftState kSsCtrl = 4;
enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// A selection: whole rows, whole columns, a range of cells, or everything. The rectangle of a
// row selection spans every column, that of a column selection every row.
enum class TSelectionKind : std::uint8_t { skRange, skRow, skCol, skFull };
struct TSelection {
  TSelectionKind Kind = TSelectionKind::skRange;
  TGridRect Rect;
  friend bool operator==(const TSelection&, const TSelection&) = default;
};

class TSelections {
 public:
  void Add(const TSelection& selection) { FItems.push_back(selection); }
  void AddRange(const TGridRect& rect) { FItems.push_back({TSelectionKind::skRange, rect}); }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TSelection& Item(int index) const;  // raises out of range
  TSelection& Last() { return FItems.back(); }
  bool Contains(std::int32_t col, std::int32_t row) const;
  friend bool operator==(const TSelections&, const TSelections&) = default;

 private:
  std::vector<TSelection> FItems;
};

// The wrapping code measures through the shared text measurer.
using TGridFont = base::TTextFont;
using ITextMeasurer = base::ITextMeasurer;
using TPixelRect = base::TPixelRect;

}  // namespace grids
