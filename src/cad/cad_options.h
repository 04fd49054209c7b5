#pragma once

// The CAD identification options of a takeoff project: the single record of the table
// "CADOptions" of the "Business" database. Options are read by field name; a field the
// record lacks reads as 0 (integers), empty (texts) or 1.0 (the text height rate), so that
// projects written before an option existed keep working. Code lists are comma-separated
// element codes; only the comma separates, so blanks belong to the codes.
//
// The option dialog takes a snapshot before the user edits and puts it back on cancel; the
// snapshot is only restored onto a record of the same field count.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"

namespace zeb {
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

inline constexpr char kCADOptionsTable[] = "CADOptions";
inline constexpr char kCADDefaultOptionsTable[] = "CADODefaultptions";

inline constexpr char kMsgCADDuplicateDoorCode[] = "门、窗、门联窗、墙洞代号中不能出现相同的代号";
inline constexpr char kMsgCADDuplicateBeamCode[] = "梁代号中不能出现相同的代号";
inline constexpr char kMsgCADDuplicateColumnCode[] = "柱代号中不能出现相同的代号";

class TMXTCADOptions {
 public:
  // table: "CADOptions"; its first record is the options record. Nil, or an empty table,
  // leaves the options without a record (every read gives its default).
  explicit TMXTCADOptions(const std::shared_ptr<zeb::IZEBTable>& table);
  TMXTCADOptions(const TMXTCADOptions&) = delete;
  TMXTCADOptions& operator=(const TMXTCADOptions&) = delete;

  const std::shared_ptr<zeb::IZEBRecord>& GetRecord() const { return FRecord; }

  std::int32_t GetIntOption(std::string_view name) const;
  std::string GetStrOption(std::string_view name) const;
  std::vector<std::string> GetCodeList(std::string_view name) const;
  double GetTextHeightRate() const;

  // One value per field of the record (at most 255, as the dialog counts them).
  void SaveValues();
  // Writes the snapshot back when the record still has as many fields; otherwise nothing.
  void RestoreValues();
  int GetSnapshotCount() const { return static_cast<int>(FSnapshot.size()); }
  // Every field holding a value is written back as text with full-width characters made
  // half-width.
  void NormalizeTexts();
  // Normalises, then checks the door, beam and column code groups for a code used twice
  // (letter case ignored); the first failing group's message goes to message.
  bool Validate(std::string& message);

 private:
  std::shared_ptr<zeb::IZEBRecord> FRecord;
  std::vector<base::Variant> FSnapshot;
};

namespace MXTCADOptions {
// The parts of a code list text, split at commas only.
std::vector<std::string> SplitCodes(std::string_view text);
}  // namespace MXTCADOptions

}  // namespace mxt
