#pragma once

// The 属性 tab's verdicts: which properties of the two shown elements (or drawn elements)
// differ, by field name, and the texts the element property sheet shows for reading. The
// first verdict for a name stands, so the records are compared in the order that decides.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/room_relations.h"

namespace mxt {
class IPropExprParserManager;
class IPropValues;
class TMXTElementDrawObj;
}  // namespace mxt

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
  // The same, weighing the pair by the value class given.
  using TSameFieldAs = std::function<bool(const zeb::IZEBField& a, const zeb::IZEBField& b,
                                          std::int32_t elementTypeID, std::uint8_t valueClass)>;

  void Clear() { FTable.clear(); }
  bool Empty() const { return FTable.empty(); }
  // A missing side marks all fields of the other; a detached record (index -1) is skipped.
  void CompareRecords(const TRecordPtr& a, const TRecordPtr& b, std::int32_t elementTypeID,
                      const TSameField& same);
  // Two drawn elements of one type: their own values first, then their Element, "_GEO" and
  // "_MXT" rows (each field weighed by its own value class). A drawing's own values (its
  // private record) belong to no table, so the detached rule does not hold for them: they
  // are compared, their key aside, each weighed as A's element weighs its field of that name
  // (the layout cannot carry the classes); one side without them marks the other's.
  void CompareDrawnElements(const mxt::IPropValues& a, const mxt::IPropValues& b,
                            std::int32_t elementTypeID, const TSameFieldAs& same);
  // Every field except the element keys, when not judged yet.
  void MarkAllFields(const zeb::IZEBRecord& record);
  // Two element rows with their "_GEO" and "_MXT" rows; nothing when the types differ.
  void CompareElementRecords(const TRecordPtr& a, const TRecordPtr& b, const TSameField& same);
  // "SectionTypeID" also differs when "SectionInfo" does.
  bool IsPropertyDifferent(const std::string& fieldName) const;
  // 1 differs, 0 same, -1 not judged.
  int Verdict(const std::string& fieldName) const;

 private:
  void ComparePrivateRecords(const TRecordPtr& a, const TRecordPtr& b, std::int32_t elementTypeID,
                             const TSameField& same);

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
// Two computed values count as one within max(min(|a|, |b|) * 1e-12, 1e-12).
bool SameValue(double a, double b);
// An elevation expression with, behind it, the value in metres that every shown drawn element
// gives it (millimetres, rounded to whole ones); the text alone when they disagree or none
// gave one.
std::string WithElevation(const std::string& text, const std::vector<double>& millimetres);
// A depth expression with the depth of the first drawn element behind it (whole for pits and
// trenches, whole == true); "?" when another gives a different depth.
std::string WithDepth(const std::string& text, const std::vector<double>& depths, bool whole);

}  // namespace VPQPropText

// Values the drawn-element sheet computes for the drawn element it shows.
namespace VPQEdoValues {

// The value (mm) of an elevation text at the plan point its field belongs to: the end of a
// line-shaped element's axis for the end elevations, else the start of the axis or the
// centre of the element's plan box. Nothing when the text does not evaluate.
std::optional<double> Elevation(mxt::TMXTElementDrawObj& edo, mxt::IPropExprParserManager& parser,
                                const std::string& fieldName, const std::string& text);
// How deep the element's bottom lies under the project's ground elevation (mm): the bottom
// of a point shape, the lower end of a line shape, the face of a face shape. Nothing without
// a shape or a ground elevation.
std::optional<double> Depth(mxt::TMXTElementDrawObj& edo);

}  // namespace VPQEdoValues

// A drawn element's position match in the saved room and finish relation of a run.
struct TVPQFinishMatch {
  // The info group of this side that holds the text (the text itself when it is a key).
  std::string Group;
  // The ";"-joined info texts of the other side's matched group; empty when none.
  std::string MatchList;
  // The first of them.
  std::string Matched;
  bool Multiple = false;
};

namespace VPQFinishWalk {

// The finish elements a room lists for a finish type, in the relation's order: the part of
// each entry before its first ";", with every "^$" taken out.
std::vector<std::string> FinishElements(const TVPQTextHash& roomHasFinishEnt,
                                        std::int32_t roomEdoID, std::int32_t finishType);
// The drawn elements of one finish element in a room; entries that are no number are skipped.
std::vector<std::int32_t> FinishEdoIDs(const TVPQTextHash& finishEntHasEdos, std::int32_t roomEdoID,
                                       std::int32_t finishType, const std::string& finishText);
// info is a drawn element's info text on this side: a key of findOther, or a member of a
// group that inGroup names.
TVPQFinishMatch MatchPosition(const TVPQTextHash& findOther, const TVPQTextHash& inGroup,
                              const std::string& info);
// The ids of ";"-joined info texts joined by ","; "-" when there are none.
std::string IdList(const std::string& infos);
// The hint labels of both sides (audited first) for a match found from the audited side.
std::pair<std::string, std::string> Hints(const TVPQFinishMatch& match);

}  // namespace VPQFinishWalk

}  // namespace vpq
