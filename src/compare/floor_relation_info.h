#pragma once

// Report floors of a comparison: one per matched floor pair, plus virtual floors for the
// floor ranges that only the backup copies of the takeoff projects still have. Four maps tell
// for a floor id of the audit project (kind 0), the submitted project (1), the audit backup
// (2) and the submitted backup (3) which report floors it feeds and with which share.
//
// Floor codes are one number (5, -1, 0 the foundation) or a range a~b of standard floors;
// code lists are joined with ",".

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vpq {

class TVPQProject;

struct TORVAPQVFloorInfo {
  std::string Caption;
  std::string Description;
  std::int32_t Index = -1;
  std::int32_t FloorNo = 0;
  bool Selected = false;
  bool IsVirtual = false;
};

struct TORVAPQRVFloorRelationInfo {
  std::int32_t FloorID = 0;
  TORVAPQVFloorInfo* VFloor = nullptr;  // owned by the manager
  double Ratio = 1;
};
using TORVAPQRVFloorRelationList = std::vector<TORVAPQRVFloorRelationInfo>;

namespace ORVAPQCommon {

// Raises the number parser's conversion error for a code that is not a number.
void ParseFloorRange(const std::string& code, std::int32_t& low, std::int32_t& high);
// Top: High of the first code; Bottom: Low of the last code but one (the last is the
// foundation). With fewer than two codes there is no range below floor 1 (Bottom 1).
void GetFloorTableRange(const std::vector<std::string>& codes, std::int32_t& top,
                        std::int32_t& bottom);
std::int32_t FloorOverlapCount(const std::string& codeA, const std::string& codeB);
std::int32_t FloorListOverlapCount(const std::string& codeList, const std::string& code);
double FloorOverlapRatio(const std::string& codeList, const std::string& code);
std::int32_t LowestFloorNo(const std::string& codesA, const std::string& codesB);

}  // namespace ORVAPQCommon

class TORVAPQRVFloorRelationInfoManager {
 public:
  // One floor of a Floor table: its id and code, in table order.
  struct TFloor {
    std::int32_t ID;
    std::string Code;
  };
  // One matched pair: caption, description, and per side its floor ids and codes.
  struct TPair {
    std::string Caption, Description;
    std::vector<std::int32_t> IdsA, IdsB;
    std::vector<std::string> CodesA, CodesB;
  };
  struct TInput {
    std::vector<TPair> Pairs;
    std::vector<TFloor> FloorA, FloorB, BackupFloorA, BackupFloorB;
  };

  explicit TORVAPQRVFloorRelationInfoManager(const TInput& input);
  // The floor pairs, both takeoff projects and both backups of an open comparison.
  explicit TORVAPQRVFloorRelationInfoManager(TVPQProject& project);
  static TInput InputOf(TVPQProject& project);

  // Kind 0..3; nil when the floor has no entry.
  const TORVAPQRVFloorRelationList* GetFloorList(std::int32_t floorID, int kind) const;
  // Whether the backup of kind 2 (audit) or 3 (submitted) has the floor, with or without a
  // report floor for it.
  bool IsBackupFloor(std::int32_t floorID, int kind) const;
  void SelectFloors(const std::vector<std::string>& captions);
  TORVAPQVFloorInfo* FindVFloor(const std::string& caption) const;
  // Report floors in sorted order.
  const std::vector<std::unique_ptr<TORVAPQVFloorInfo>>& VFloors() const { return FVFloors; }

  static bool SameFloorList(const std::string& floorIDs, const std::string& floorIDList);

 private:
  void AddVirtualFloors(const TInput& input);
  void MapBackup(const TInput& input, const std::vector<TFloor>& floors, bool audit, int kind);

  std::unordered_map<std::int32_t, TORVAPQRVFloorRelationList> FMaps[4];
  std::unordered_set<std::int32_t> FBackupIds[2];
  std::vector<std::unique_ptr<TORVAPQVFloorInfo>> FVFloors;
  std::vector<TORVAPQVFloorInfo*> FPairFloors;  // the report floor of each pair
};

}  // namespace vpq
