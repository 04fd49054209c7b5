#pragma once

// The floor pairs of a comparison: which floors of the audit project (A) are compared with
// which floors of the submitted one (B). Stored in the comparison model's
// "Business.FloorRelation" (Description, FloorIDsA, FloorIDsB: comma-separated floor ids),
// proposed by floor code when none are stored.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

class TVPQProject;

// Items of a ","-list of floor ids or codes, trimmed, empty ones dropped; and back.
std::vector<std::string> SplitFloorList(const std::string& list);
std::string JoinFloorList(const std::vector<std::string>& items);

// The floors of one takeoff project that a comparison sees (main region, table order).
struct TVPQFloorView {
  explicit TVPQFloorView(const zeb::IZEBModel& model);
  std::vector<std::shared_ptr<zeb::IZEBRecord>> Rows;
  std::unordered_map<std::string, std::shared_ptr<zeb::IZEBRecord>> ById;
  std::shared_ptr<zeb::IZEBRecord> Find(const std::string& id) const;
};

class TVPQCompareFloorItem {
 public:
  TVPQCompareFloorItem(const zeb::IZEBRecord& row, const TVPQFloorView& a, const TVPQFloorView& b);

  void SetIndex(int index) { FIndex = index; }
  int GetIndex() const { return FIndex; }
  const std::string& GetDescription() const { return FDescription; }
  std::string GetCaption() const { return FNamesA + "+" + FNamesB; }
  const std::vector<std::string>& FloorIdsA() const { return FIdsA; }
  const std::vector<std::string>& FloorIdsB() const { return FIdsB; }
  const std::string& NamesA() const { return FNamesA; }
  const std::string& NamesB() const { return FNamesB; }
  const std::string& DescriptionsA() const { return FDescriptionsA; }
  const std::string& DescriptionsB() const { return FDescriptionsB; }

  // The caption a FloorRelation row would have, without making a pair.
  static std::string RowCaption(const zeb::IZEBRecord& row, const TVPQFloorView& a,
                                const TVPQFloorView& b);

 private:
  std::vector<std::string> FIdsA, FIdsB;
  std::string FDescription, FNamesA, FNamesB, FDescriptionsA, FDescriptionsB;
  int FIndex = -1;
};

class TVPQCompareFloorContainer {
 public:
  // markModified is called with false after the pairs are read or written.
  TVPQCompareFloorContainer(std::shared_ptr<zeb::IZEBModel> compareModel,
                            std::shared_ptr<zeb::IZEBModel> modelA,
                            std::shared_ptr<zeb::IZEBModel> modelB,
                            std::function<void(bool)> markModified = {});
  explicit TVPQCompareFloorContainer(TVPQProject& project);

  // Writes the held pairs back to the relation table, in the container's order; without
  // pairs the table is left alone.
  void Save();
  void Refresh();
  std::shared_ptr<TVPQCompareFloorItem> GetItem(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  std::shared_ptr<TVPQCompareFloorItem> FindByCaption(const std::string& caption) const;
  std::shared_ptr<TVPQCompareFloorItem> FindByFloorName(const std::string& code,
                                                        bool isAudit) const;
  std::shared_ptr<TVPQCompareFloorItem> FindByFloorID(std::int32_t id, bool isAudit) const;
  bool FloorsUnchanged() const;
  bool AllFloorsPaired() const;
  bool StandardFloorsMatch() const;
  bool OneToOne() const;
  void Clear();
  void DeleteAll();

  // Descriptions of the stored rows dropped at creation because a floor they list is gone
  // (the other pairs are kept); the caller tells the user.
  const std::vector<std::string>& DroppedRows() const { return FDropped; }

 private:
  using TLookup = std::unordered_map<std::string, std::shared_ptr<TVPQCompareFloorItem>>;
  void DropStaleRows();
  void AutoMatch();
  void Settle();

  std::shared_ptr<zeb::IZEBModel> FModel, FModelA, FModelB;
  std::function<void(bool)> FMarkModified;
  TVPQFloorView FFloorsA, FFloorsB;
  std::vector<std::shared_ptr<TVPQCompareFloorItem>> FItems;
  TLookup FByNameA, FByNameB, FByIdA, FByIdB, FByCaption;
  std::vector<std::string> FDropped;
};

}  // namespace vpq
