#pragma once

// What every grid setting shares: the cell format with its byte form, the suit types of
// columns, the exceptions of the setting model and the two state messages.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/zeb_exception.h"

namespace base {
class TStream;
}

// A value member FName with GetName / SetName; for plain values whose setter has no rule.
#define ZEB_GRID_PROP(Type, Name, Default) \
 public:                                   \
  Type Get##Name() const {                 \
    return F##Name;                        \
  }                                        \
  void Set##Name(Type value) {             \
    F##Name = value;                       \
  }                                        \
                                           \
 private:                                  \
  Type F##Name = Default;

namespace grids {

using TZEBColor = std::uint32_t;
inline constexpr TZEBColor kZEBClWindow = 0xFF000005;
inline constexpr TZEBColor kZEBClBtnFace = 0xFF00000F;

inline constexpr const char* kMsgDesignOnly = "该操作只能在设计状态下使用";
inline constexpr const char* kMsgRunOnly = "该操作只能在运行状态下使用";

// Raises the state messages (EZEBException, -1).
[[noreturn]] void RaiseDesignOnly();
[[noreturn]] void RaiseRunOnly();
// The message and error number -1 used by every expression failure of the settings.
[[noreturn]] void RaiseSettingError(const std::string& message);

enum class TZEBCellSuitType : std::uint8_t {
  cstFixed = 0,
  cstSuitRowHeight = 1,
  cstSuitColWidth = 2,
  cstFitColWidth = 3
};
// "固定尺寸", "自动行高", "自动列宽", "合适列宽".
const char* CellSuitTypeCaption(TZEBCellSuitType type);
// A decimal integer or the enumeration name; false when the text is neither.
bool CellSuitTypeFromText(std::string_view text, TZEBCellSuitType& type);

// ---- exceptions -----------------------------------------------------------------------------

class EZEBColSettingException : public zeb::EZEBException {
 public:
  explicit EZEBColSettingException(std::string message) : EZEBException(std::move(message), -1) {}
};

// An exception that names a position (a rule or a column) and the table it belongs to.
class EZEBIndexedSettingException : public zeb::EZEBException {
 public:
  EZEBIndexedSettingException(std::string message, int index, int tableIndex)
      : EZEBException(std::move(message), -1), FIndex(index), FTableIndex(tableIndex) {}
  int Index() const { return FIndex; }
  int TableIndex() const { return FTableIndex; }

 private:
  int FIndex;
  int FTableIndex;
};

class EZEBGridRuleException : public EZEBIndexedSettingException {
 public:
  using EZEBIndexedSettingException::EZEBIndexedSettingException;
};
class EZEBGridRuleRecordConditionException : public EZEBGridRuleException {
 public:
  using EZEBGridRuleException::EZEBGridRuleException;
};
class EZEBGridRuleFieldConditionException : public EZEBGridRuleException {
 public:
  using EZEBGridRuleException::EZEBGridRuleException;
};

class EZEBFieldSettingException : public EZEBIndexedSettingException {
 public:
  using EZEBIndexedSettingException::EZEBIndexedSettingException;
};
#define ZEB_FIELD_SETTING_EXCEPTION(Name)                       \
  class Name : public EZEBFieldSettingException {               \
   public:                                                      \
    using EZEBFieldSettingException::EZEBFieldSettingException; \
  };
ZEB_FIELD_SETTING_EXCEPTION(EZEBFieldNameException)
ZEB_FIELD_SETTING_EXCEPTION(EZEBDisplayExprException)
ZEB_FIELD_SETTING_EXCEPTION(EZEBSaveFieldNameException)
ZEB_FIELD_SETTING_EXCEPTION(EZEBSaveRuleException)
ZEB_FIELD_SETTING_EXCEPTION(EZEBHeaderRowExprException)
ZEB_FIELD_SETTING_EXCEPTION(EZEBTotalRowExprException)
#undef ZEB_FIELD_SETTING_EXCEPTION

// ---- cell format ----------------------------------------------------------------------------

// Font style bits.
inline constexpr std::uint8_t kZEBFsBold = 1;
inline constexpr std::uint8_t kZEBFsItalic = 2;
inline constexpr std::uint8_t kZEBFsUnderline = 4;
inline constexpr std::uint8_t kZEBFsStrikeOut = 8;

class TZEBCellFormat {
  ZEB_GRID_PROP(std::string, FontName, "宋体")
  ZEB_GRID_PROP(std::int32_t, FontSize, 9)
  ZEB_GRID_PROP(TZEBColor, ForeColor, 0)
  ZEB_GRID_PROP(TZEBColor, BackColor, kZEBClWindow)
  ZEB_GRID_PROP(std::uint8_t, LeftLineWidth, 0)
  ZEB_GRID_PROP(std::uint8_t, TopLineWidth, 0)
  ZEB_GRID_PROP(std::uint8_t, BottomLineWidth, 0)
  ZEB_GRID_PROP(std::uint8_t, RightLineWidth, 0)
  ZEB_GRID_PROP(std::uint8_t, DiagonalWidth, 0)
  ZEB_GRID_PROP(std::uint8_t, AntiDiagonalWidth, 0)
  ZEB_GRID_PROP(bool, NullIsZero, false)
  ZEB_GRID_PROP(std::uint8_t, FontStyle, 0)
  ZEB_GRID_PROP(std::uint8_t, LeftMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, RightMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, TopMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, BottomMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, ImageLayout, 0)
  ZEB_GRID_PROP(std::int32_t, ImageIndex, -1)

 public:
  TZEBCellFormat() = default;
  explicit TZEBCellFormat(std::int32_t horzAlignment) { SetHorzAlignment(horzAlignment); }

  std::int32_t GetHorzAlignment() const { return FHorzAlignment; }
  std::int32_t GetVertAlignment() const { return FVertAlignment; }
  // Alignments hold seven bits.
  void SetHorzAlignment(std::int32_t value) { FHorzAlignment = value & 0x7F; }
  void SetVertAlignment(std::int32_t value) { FVertAlignment = value & 0x7F; }
  const std::string& GetFormatStr() const { return FFormatStr; }
  void SetFormatStr(std::string_view value);

  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;

 private:
  std::int32_t FHorzAlignment = 0;
  std::int32_t FVertAlignment = 0;
  std::string FFormatStr;
};

}  // namespace grids
