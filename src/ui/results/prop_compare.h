#pragma once

// The 属性 tab's verdicts: which properties of the two shown elements (or drawn elements)
// differ, by field name, and the texts the element property sheet shows for reading. The
// first verdict for a name stands, so the records are compared in the order that decides.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace zeb {
class IZEBField;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

class TVPQPropDiffTable {
 public:
  using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;
  // Whether two fields of one name count as the same, for an element of that type.
  using TSameField = std::function<bool(const zeb::IZEBField& a, const zeb::IZEBField& b,
                                        std::int32_t elementTypeID)>;

  void Clear() { FTable.clear(); }
  bool Empty() const { return FTable.empty(); }
  // A missing side marks all fields of the other; a detached record (index -1) is skipped.
  void CompareRecords(const TRecordPtr& a, const TRecordPtr& b, std::int32_t elementTypeID,
                      const TSameField& same);
  // Every field except the element keys, when not judged yet.
  void MarkAllFields(const zeb::IZEBRecord& record);
  // Two element rows with their "_GEO" and "_MXT" rows; nothing when the types differ.
  void CompareElementRecords(const TRecordPtr& a, const TRecordPtr& b, const TSameField& same);
  // "SectionTypeID" also differs when "SectionInfo" does.
  bool IsPropertyDifferent(const std::string& fieldName) const;
  // 1 differs, 0 same, -1 not judged.
  int Verdict(const std::string& fieldName) const;

 private:
  std::unordered_map<std::string, int> FTable;
};

namespace VPQPropText {

// The value cell of the element sheet as shown: elevations to three decimals, a zero lintel
// width or bedding height and "[无]" empty, a beam of varying height as "start/end". text is
// what the grid made of the field.
std::string ElementValueText(const zeb::IZEBField& field, const std::string& text);
// "%s(%s)" with the field's "Unit" property, when it has one.
std::string CaptionWithUnit(const zeb::IZEBField& field, const std::string& text);
// Whether fieldName is one of the ";"-separated names of an "AddinInfo" text (any case).
bool InAddinInfo(const std::string& addinInfo, const std::string& fieldName);
// A numeric text rounded to three decimals; other texts unchanged.
std::string RoundElevation(const std::string& text);

}  // namespace VPQPropText

}  // namespace vpq
