#pragma once

// An object whose properties a property grid shows and edits: a list of rows, each described
// by a TPropInfo, whose values the object checks and stores itself. The parametric section
// polygon implements it; the property grid of the editing windows shows it.

#include <cstdint>
#include <string>

namespace mxt {

// How a row's value is edited.
enum class TPropEditKind : std::uint8_t {
  ChoiceList = 1,  // a drop-down of Choices
  Text = 2,
  Action = 4,  // a button that runs IMXTProp::Execute
  ActionButton = 5,
  Plain = 6,
  Color = 7,  // a colour dialog; the value is the colour number
  Font = 8,   // a font dialog; the value as TMXTPropGrid::FontToText writes it
};

// One property as the object describes it.
struct TPropInfo {
  std::uint16_t ID = 0;  // reported when the value changes
  std::string Name;
  std::uint8_t DataType = 0;  // the object's own value type
  std::uint8_t EditKind = 0;  // a TPropEditKind
  bool ReadOnly = false;
  bool Visible = true;
  // Choice lists: one choice a line, an integer code, a colon and the caption ("0:否").
  std::string Choices;
  std::uint32_t Color = 0;  // the name's font colour, 0x00BBGGRR
  // The value as text: for choices the code, for colours the colour number.
  std::string Value;
  bool Expanded = false;
};

// Indexes are 0-based.
class IMXTProp {
 public:
  virtual ~IMXTProp() = default;
  virtual std::int32_t GetCount() = 0;
  virtual void GetPropInfo(std::int32_t index, TPropInfo& info) = 0;
  // False when the object did not take the value.
  virtual bool SetValue(std::int32_t index, const std::string& text) = 0;
  // False with the reason in message when text is no valid value of the property.
  virtual bool CheckValue(std::int32_t index, const std::string& text, std::string& message) = 0;
  // The action of a button row.
  virtual void Execute(std::int32_t /*index*/) {}
  // The tree level of a property, 0 at the top.
  virtual std::uint8_t GetLevel(std::int32_t /*index*/) { return 0; }
  virtual void SetExpanded(std::int32_t /*index*/, bool /*expanded*/) {}
};

}  // namespace mxt
