#pragma once

// The property, element-level and room reason analyzers.
//
// The property analyzer decides field by field whether two elements have the same properties
// under the property compare condition; a field name is compared once per comparison, in the
// first record that has it. The element-level analyzer gives the reason of an element row
// from the element ids of both sides. The room analyzer carries the reasons of finish rows
// over to their rooms: the finish rows are collected first, then the room rows ask.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/hash.h"

namespace zeb {
class IZEBField;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {
class IPropValues;
class TMXTElementDrawObj;
}  // namespace mxt

namespace vpq {

class IVPQProject;
class TVPQPropertyCompareCondition;

class TVPQPropReasonAnalyzer {
 public:
  explicit TVPQPropReasonAnalyzer(std::shared_ptr<TVPQPropertyCompareCondition> condition)
      : FCondition(std::move(condition)) {}

  // The private property record, the Element row, the geometry and the calculation type
  // rows of both elements, in this order. The private records are always detached, so they
  // are compared whatever their row number; their fields are weighed as the element's.
  bool SameEDOProps(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b);
  // The Element rows, strictly, with their geometry and calculation type rows.
  bool SameElementRows(const std::shared_ptr<zeb::IZEBRecord>& rowA,
                       const std::shared_ptr<zeb::IZEBRecord>& rowB);
  bool SameRecords(const std::shared_ptr<zeb::IZEBRecord>& a,
                   const std::shared_ptr<zeb::IZEBRecord>& b, std::int32_t elementType, bool strict,
                   mxt::TMXTElementDrawObj* edoA, mxt::TMXTElementDrawObj* edoB);
  bool IsComparedField(const zeb::IZEBField& field, std::int32_t elementType) const;

 private:
  // The field-by-field part of SameRecords; classOf, when given, names the record whose
  // same-named field gives each field's value class.
  bool SameFields(const zeb::IZEBRecord& a, const zeb::IZEBRecord& b, std::int32_t elementType,
                  bool strict, mxt::TMXTElementDrawObj* edoA, mxt::TMXTElementDrawObj* edoB,
                  const mxt::IPropValues* classOf);

  std::shared_ptr<TVPQPropertyCompareCondition> FCondition;
  std::unordered_set<std::string> FSeenFields;  // upper-cased names
};

// Installs the property analyzer as the props adapters' property test.
void InstallSamePropsTest();

class TVPQElementLevelReasonAnalyzer {
 public:
  // Over both sides' Business.Element tables and the project's property condition.
  explicit TVPQElementLevelReasonAnalyzer(IVPQProject& project);
  // Tables given directly (either may be nil: its rows are then not found).
  TVPQElementLevelReasonAnalyzer(std::shared_ptr<zeb::IZEBTable> tableA,
                                 std::shared_ptr<zeb::IZEBTable> tableB,
                                 std::shared_ptr<TVPQPropertyCompareCondition> condition);

  // idsA, idsB: comma lists of element ids; "-1" or empty is a missing side.
  std::string AnalyzeElement(bool workSame, const std::string& idsA, const std::string& idsB);

 private:
  std::shared_ptr<zeb::IZEBTable> FTableA, FTableB;
  TVPQPropReasonAnalyzer FAnalyzer;
};

// Multi-valued integer hashes (a key may hold several values).
using TVPQMultiIdHash = base::TIntKeyHash<std::int32_t>;

class TVPQRoomReasonAnalyzer {
 public:
  // The relation hashes are not owned.
  TVPQRoomReasonAnalyzer(const TVPQMultiIdHash& finishRoomEDOsA,
                         const TVPQMultiIdHash& finishRoomElementsB,
                         const TVPQMultiIdHash& finishRoomElementsA,
                         const TVPQMultiIdHash& finishRoomEDOsB);

  // finishKind: the finish part's mark character.
  void CollectPropertyReason(const std::string& finishEDOIDsA, const std::string& finishEDOIDsB,
                             char finishKind, const std::string& rowReason);
  void CollectWorkReason(const std::string& finishElementIDsA, const std::string& finishElementIDsB,
                         char finishKind, const std::string& rowReason);
  std::string RoomReason(const std::string& roomEDOIDsA, const std::string& roomEDOIDsB,
                         const std::string& rowReason) const;
  std::string RoomWorkReason(const std::string& roomElementIDsA, const std::string& roomElementIDsB,
                             const std::string& rowReason) const;

  // Every part split at "," and blanks, empty items dropped, linked by "," keeping the first
  // of equal items (without case).
  static std::string Join(const std::vector<std::string>& parts);

 private:
  using TTextHash = base::TIntKeyHash<std::string>;
  static void Collect(const std::string& ids, const TVPQMultiIdHash& relation, TTextHash& texts,
                      const std::string& tag);
  static std::string TextsOf(const std::string& ids, const TTextHash& texts);

  const TVPQMultiIdHash& FFinishRoomEDOsA;
  const TVPQMultiIdHash& FFinishRoomEDOsB;
  const TVPQMultiIdHash& FFinishRoomElementsA;
  const TVPQMultiIdHash& FFinishRoomElementsB;
  TTextHash FRoomPropTextsA{257}, FRoomPropTextsB{257}, FRoomWorkTextsA{257}, FRoomWorkTextsB{257};
};

}  // namespace vpq
