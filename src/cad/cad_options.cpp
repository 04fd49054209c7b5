/*
 * Reads typed options from one record, guards them with a value snapshot and checks the code lists
 * for duplicates. The getters and the snapshot functions tolerate a missing record, so an options
 * object built over an empty table still works and passes Validate. Validate changes data as well
 * as checking it: it normalises the record's texts first, then splits and compares the codes group
 * by group.
 */
#include "cad/cad_options.h"

#include <algorithm>
#include <utility>

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"

namespace mxt {

namespace {

// The code groups that must not share a code, in the order they are checked.
struct TOptionCodeGroup {
  std::vector<const char*> Fields;
  const char* Message;
};

// Order matters: Validate stops at the first group with a duplicate, so only that group's message
// is shown. A code may appear in two different groups without being reported.
const std::vector<TOptionCodeGroup>& OptionCodeGroups() {
  static const std::vector<TOptionCodeGroup> groups = {
      {{"CADDoorCode", "CADWindowCode", "CADDoorWinCode", "CADOpeningCode"},
       kMsgCADDuplicateDoorCode},
      {{"CADCTLCode", "CADDKLCode", "CADFCLCode", "CADFLLCode", "CADKLCode", "CADKZLCode",
        "CADLCode"},
       kMsgCADDuplicateBeamCode},
      {{"CADAZCode", "CADDZCode", "CADGZCode", "CADKZCode", "CADKZZCode"},
       kMsgCADDuplicateColumnCode},
  };
  return groups;
}

}  // namespace

namespace MXTCADOptions {

// Empty parts are kept: "AZ,,GZ" gives "AZ", "" and "GZ", and a trailing comma adds an empty last
// part. Only a wholly empty text gives no parts.
std::vector<std::string> SplitCodes(std::string_view text) {
  std::vector<std::string> codes;
  if (text.empty()) return codes;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      codes.emplace_back(text.substr(start));
      break;
    }
    codes.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return codes;
}

}  // namespace MXTCADOptions

TMXTCADOptions::TMXTCADOptions(const std::shared_ptr<zeb::IZEBTable>& table) {
  if (table && table->Count() > 0) FRecord = table->Item(0);
}

std::int32_t TMXTCADOptions::GetIntOption(std::string_view name) const {
  if (!FRecord || !FRecord->HasField(name)) return 0;
  return FRecord->GetAsInteger(name);
}

std::string TMXTCADOptions::GetStrOption(std::string_view name) const {
  if (!FRecord || !FRecord->HasField(name)) return {};
  return FRecord->GetAsString(name);
}

// A field the record lacks reads as empty text and so gives an empty list, adding nothing to the
// duplicate check.
std::vector<std::string> TMXTCADOptions::GetCodeList(std::string_view name) const {
  return MXTCADOptions::SplitCodes(GetStrOption(name));
}

double TMXTCADOptions::GetTextHeightRate() const {
  if (!FRecord || !FRecord->HasField("CADTextHeightRate")) return 1.0;
  return FRecord->GetAsFloat("CADTextHeightRate");
}

void TMXTCADOptions::SaveValues() {
  FSnapshot.clear();
  if (!FRecord) return;
  // The dialog counts the fields in a byte.
  const int count = static_cast<std::uint8_t>(FRecord->FieldCount());
  FSnapshot.reserve(count);
  for (int i = 0; i < count; ++i) FSnapshot.push_back(FRecord->GetValue(i));
}

void TMXTCADOptions::RestoreValues() {
  // Values go back by position, so a different field count could put them into the wrong fields.
  if (!FRecord || FRecord->FieldCount() != static_cast<int>(FSnapshot.size())) return;
  for (int i = 0; i < static_cast<int>(FSnapshot.size()); ++i) FRecord->SetValue(i, FSnapshot[i]);
}

void TMXTCADOptions::NormalizeTexts() {
  if (!FRecord) return;
  for (int i = 0; i < FRecord->FieldCount(); ++i) {
    if (FRecord->IsNull(i)) continue;
    const std::string text = FRecord->GetAsString(i);
    const std::string normal = MXTCommonUtils::FullWidthToHalfWidth(text);
    // Only texts that change are written: a number field keeps its own value.
    if (normal != text) FRecord->SetAsString(i, normal);
  }
}

bool TMXTCADOptions::Validate(std::string& message) {
  message.clear();
  // Has to come before the splitting, since only the half-width comma separates codes. The
  // rewritten texts stay in the record even when the check fails.
  NormalizeTexts();
  for (const TOptionCodeGroup& group : OptionCodeGroups()) {
    std::vector<std::string> codes;
    for (const char* field : group.Fields) {
      // Upper case is used for the comparison only; the record keeps the letters as typed.
      for (std::string& code : GetCodeList(field)) codes.push_back(base::UpperCase(code));
    }
    // Compares every pair in the pooled list, so a repeat inside one field counts too. Door codes
    // "M,FM" and window codes "C,m" pool to M, FM, C, M, and the first and last match.
    for (std::size_t i = 0; i < codes.size(); ++i) {
      for (std::size_t j = i + 1; j < codes.size(); ++j) {
        if (codes[i] == codes[j]) {
          message = group.Message;
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace mxt
