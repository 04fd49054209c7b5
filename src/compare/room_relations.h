#pragma once

// What a comparison run finds about rooms and their finishes, kept in the comparison model
// so that the result views and the room reason analysis work after reopening without a new
// run. TVPQSavedEDOCompareRelation keeps which group of audited room or finish elements was
// paired with which group of submitted ones; TVPQRoomFinishRelation keeps, per side, which
// finishes belong to which room. Both are stored as texts in property tables of database
// "VPQ"; a missing table (or field) is skipped on load and save.
//
// Stored texts: "key@value" entries joined by "#" (the saved relation), "key,value" entries
// joined by "+" (the room-finish pairs). Texts inside entries escape the separators and the
// escape character: "^" as "^^", "#" as "^H", "@" as "^A", "+" as "^P", "," as "^C"; texts
// written without escapes read back unchanged (a "^" before any other character is kept).
//
// Filled and saved on the compare thread during a run, loaded on the GUI thread; no locks.
//
// The comparison data pool owns one of each, made with the comparison model: it loads them
// when it loads a project, the run fills them (through AddPair per compared room or finish
// group, AddRoomFinishes / AddRoomFinishIDs per room) and saves them with its results.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"

namespace zeb {
class IZEBModel;
}

namespace vpq {

inline constexpr char kRoomEDOCompareRelationTable[] = "RoomEDOCompareRelation";
inline constexpr char kFinishRoomRelationTable[] = "FinishRoomRelation";
inline constexpr char kRoomIDHasFinishIDsTable[] = "RoomIDHasFinishIDs";

// Element types of rooms and finishes (room, floor finish ... column finish).
inline constexpr std::int32_t kRoomElementType = 32;
inline constexpr std::int32_t kLastFinishElementType = 39;

using TVPQTextHash = base::TStrKeyHash<std::string>;
using TVPQIdHash = base::TIntKeyHash<std::int32_t>;

// One element of a compared group, as the relation texts need it.
struct TVPQRelationEdo {
  std::int32_t ElementType = 0;
  std::string Name;
  std::int32_t EdoID = 0;
  std::string AxisText;
};

// One finish of a room.
struct TVPQRoomFinish {
  std::int32_t ElementType = 0;
  std::string DisplayText;
  std::int32_t ElementID = 0;
  std::int32_t EdoID = 0;
};

namespace VPQRelationText {
// The separators and "^" escaped, and back.
std::string Escape(std::string_view text);
std::string Unescape(std::string_view text);
}  // namespace VPQRelationText

class TVPQSavedEDOCompareRelation {
 public:
  explicit TVPQSavedEDOCompareRelation(std::shared_ptr<zeb::IZEBModel> model);

  void Clear();
  // One compared pair of groups: counts only when both hold elements and the first element
  // of each is a room or a finish.
  void AddPair(const std::vector<TVPQRelationEdo>& a, const std::vector<TVPQRelationEdo>& b);
  // Whether a pair of groups whose first elements are of these types counts.
  static bool CountsPair(std::int32_t firstTypeA, std::int32_t firstTypeB);
  void Load();
  void Save();

  // "%s(%d)%s" of name, id and axis text for a room, "(%d)%s" for the others.
  static std::string EdoText(const TVPQRelationEdo& edo);
  // The texts of the group joined by ";", each (letter case aside) once.
  static std::string GroupText(const std::vector<TVPQRelationEdo>& group);

  TVPQTextHash& AFindB() { return FAFindB; }
  TVPQTextHash& BFindA() { return FBFindA; }
  TVPQTextHash& InGroupA() { return FInGroupA; }
  TVPQTextHash& InGroupB() { return FInGroupB; }

 private:
  // The four hashes and their fields.
  std::array<std::pair<const char*, TVPQTextHash*>, 4> Fields();

  std::shared_ptr<zeb::IZEBModel> FModel;
  TVPQTextHash FAFindB{997}, FBFindA{997}, FInGroupA{997}, FInGroupB{997};
};

class TVPQRoomFinishRelation {
 public:
  explicit TVPQRoomFinishRelation(std::shared_ptr<zeb::IZEBModel> model);

  // Empties both sides (a run fills them again).
  void Clear();
  void LoadFinishRoom();
  void LoadRoomFinishIDs();
  void SaveFinishRoom();
  void SaveRoomFinishIDs();
  // Per finish: (room, finish type) -> (display text, element), and (room, finish type,
  // display text) -> finish EDO id; a pair already there is not added again.
  void AddRoomFinishes(bool isAudit, std::int32_t roomEdoID,
                       const std::vector<TVPQRoomFinish>& finishes);
  // Per finish: room EDO id -> finish EDO id, once.
  void AddRoomFinishIDs(bool isAudit, std::int32_t roomEdoID,
                        const std::vector<TVPQRoomFinish>& finishes);

  // Finish EDO id -> room EDO id (filled by the run).
  TVPQIdHash& FinishRoomRelation(bool isAudit) { return Side(isAudit).FinishRoom; }
  // Finish element id -> room element id (filled by the run, a pair once).
  TVPQIdHash& FinishRoomEntRelation(bool isAudit) { return Side(isAudit).FinishRoomEnt; }
  TVPQTextHash& RoomHasFinishEnt(bool isAudit) { return Side(isAudit).RoomHasFinishEnt; }
  TVPQTextHash& FinishEntHasEdos(bool isAudit) { return Side(isAudit).FinishEntHasEdos; }
  TVPQIdHash& RoomIDHasFinishIDs(bool isAudit) { return Side(isAudit).RoomIDHasFinishIDs; }

 private:
  struct TSide {
    TVPQIdHash FinishRoom{997, true}, FinishRoomEnt{997, true};
    TVPQTextHash RoomHasFinishEnt{997, true}, FinishEntHasEdos{997, true};
    TVPQIdHash RoomIDHasFinishIDs{997, true};
  };
  TSide& Side(bool isAudit) { return isAudit ? FA : FB; }

  std::shared_ptr<zeb::IZEBModel> FModel;
  TSide FA, FB;
};

}  // namespace vpq
