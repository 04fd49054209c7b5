// Cell-format stream (integers little-endian; short strings: one length byte and the bytes
// in GBK):
//   offset  size  field
//   0       1+n   FontName (short string)
//   ..      4     FontSize
//   ..      4     ForeColor
//   ..      4     BackColor
//   ..      6     LeftLineWidth, TopLineWidth, RightLineWidth, BottomLineWidth,
//                 DiagonalWidth, AntiDiagonalWidth (one byte each; right before bottom)
//   ..      8     HorzAlignment, VertAlignment (int32 each)
//   ..      1+n   FormatStr (short string)
//   ..      1     NullIsZero
//   ..      5     FontStyle, LeftMargin, RightMargin, TopMargin, BottomMargin
//   ..      4     ImageIndex
//   ..      4     ImageLayout (int32; the low byte is kept)

#include "ui/grids/grid_setting_types.h"

#include <charconv>

#include "base/str_utils.h"
#include "platform/zeb_utils.h"

namespace grids {

using namespace zeb::ZEBUtils;

void RaiseDesignOnly() {
  throw zeb::EZEBException(kMsgDesignOnly, -1);
}

void RaiseRunOnly() {
  throw zeb::EZEBException(kMsgRunOnly, -1);
}

void RaiseSettingError(const std::string& message) {
  throw zeb::EZEBException(message, -1);
}

namespace {
// One row per TZEBCellSuitType value, in enumeration order. CellSuitTypeCaption indexes the table
// by the value and CellSuitTypeFromText turns a matching index back into one, so reordering the
// rows would change both.
struct TSuitTypeInfo {
  const char* Name;
  const char* Caption;
};
constexpr TSuitTypeInfo kSuitTypes[] = {{"cstFixed", "固定尺寸"},
                                        {"cstSuitRowHeight", "自动行高"},
                                        {"cstSuitColWidth", "自动列宽"},
                                        {"cstFitColWidth", "合适列宽"}};
}  // namespace

// A value outside the table gives an empty caption rather than a read past the end.
const char* CellSuitTypeCaption(TZEBCellSuitType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kSuitTypes) ? kSuitTypes[index].Caption : "";
}

// The whole trimmed text must parse as a number; otherwise it is looked up as a name. "2" and
// "cstSuitColWidth" both give cstSuitColWidth. On false, type keeps the value the caller put
// there.
bool CellSuitTypeFromText(std::string_view text, TZEBCellSuitType& type) {
  const std::string trimmed = base::Trim(text);
  int value = -1;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) {
    // The parse of "2x" stops after the digit but has already stored 2, so value is reset before
    // the name search.
    value = -1;
    for (std::size_t i = 0; i < std::size(kSuitTypes); ++i)
      if (base::SameText(trimmed, kSuitTypes[i].Name)) value = static_cast<int>(i);
  }
  // Catches both the -1 left by a failed name search and numbers that parse but have no table row,
  // such as "4".
  if (value < 0 || value >= static_cast<int>(std::size(kSuitTypes))) return false;
  type = static_cast<TZEBCellSuitType>(value);
  return true;
}

void TZEBCellFormat::SetFormatStr(std::string_view value) {
  FFormatStr = base::Trim(value);
}

// Fields carry no tags, so this order and these widths must match SaveToStream exactly; one
// changed read shifts everything after it. Values go straight into the members, so an exception
// part way leaves a mix of new and old settings.
void TZEBCellFormat::LoadFromStream(base::TStream& stream) {
  FFontName = ReadShortString(stream);
  FFontSize = ReadInteger(stream);
  // Colours travel as signed integers and return with the same bits: 0xFF000005 is written as
  // -16777211 and read back unchanged.
  FForeColor = static_cast<TZEBColor>(ReadInteger(stream));
  FBackColor = static_cast<TZEBColor>(ReadInteger(stream));
  FLeftLineWidth = ReadByte(stream);
  FTopLineWidth = ReadByte(stream);
  FRightLineWidth = ReadByte(stream);
  FBottomLineWidth = ReadByte(stream);
  FDiagonalWidth = ReadByte(stream);
  FAntiDiagonalWidth = ReadByte(stream);
  // Goes through the setter so that stream values are masked too: 133 (0x85) becomes 5.
  SetHorzAlignment(ReadInteger(stream));
  SetVertAlignment(ReadInteger(stream));
  SetFormatStr(ReadShortString(stream));
  FNullIsZero = ReadBoolean(stream);
  FFontStyle = ReadByte(stream);
  FLeftMargin = ReadByte(stream);
  FRightMargin = ReadByte(stream);
  FTopMargin = ReadByte(stream);
  FBottomMargin = ReadByte(stream);
  FImageIndex = ReadInteger(stream);
  // Keeps the low byte, so 0x0103 loads as 3.
  FImageLayout = static_cast<std::uint8_t>(ReadInteger(stream) & 0xFF);
}

void TZEBCellFormat::SaveToStream(base::TStream& stream) const {
  WriteShortString(stream, FFontName);
  WriteInteger(stream, FFontSize);
  WriteInteger(stream, static_cast<std::int32_t>(FForeColor));
  WriteInteger(stream, static_cast<std::int32_t>(FBackColor));
  WriteByte(stream, FLeftLineWidth);
  WriteByte(stream, FTopLineWidth);
  WriteByte(stream, FRightLineWidth);
  WriteByte(stream, FBottomLineWidth);
  WriteByte(stream, FDiagonalWidth);
  WriteByte(stream, FAntiDiagonalWidth);
  WriteInteger(stream, FHorzAlignment);
  WriteInteger(stream, FVertAlignment);
  WriteShortString(stream, FFormatStr);
  WriteBoolean(stream, FNullIsZero);
  WriteByte(stream, FFontStyle);
  WriteByte(stream, FLeftMargin);
  WriteByte(stream, FRightMargin);
  WriteByte(stream, FTopMargin);
  WriteByte(stream, FBottomMargin);
  WriteInteger(stream, FImageIndex);
  // The one-byte member is widened to four bytes, the width LoadFromStream reads.
  WriteInteger(stream, FImageLayout);
}

}  // namespace grids
