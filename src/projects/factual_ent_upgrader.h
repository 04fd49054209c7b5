#pragma once

// Older takeoff projects let one element serve drawn objects on several floors, and let a
// layered element cover a range of floors through child elements with start and end
// elevations. Newer ones give every element exactly one floor. The two upgraders here convert
// the project model's tables (no element objects are involved):
//
// - TMXTNotCorrectFactualEntUpgrader moves each drawn object of a layered element to the child
//   whose elevation range [StartElev, EndElev) holds the drawn object's floor.
// - TMXTFactualEntUpgrader gives every element its own floor: it copies an element (with its
//   _GEO/_MXT rows, work data, units, composite details and attached rows) for every further
//   floor it is drawn on, moves the drawn objects there, deletes elements nothing draws any
//   more and renames duplicate names ("A", "A-1", "A-2").

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTNotCorrectFactualEntList;

class TMXTNotCorrectFactualEntUpgrader {
 public:
  // log may be nil (the comparison keeps no upgrade log).
  static void Run(zeb::IZEBModel& model, TMXTNotCorrectFactualEntList* log);
};

struct TMXTFactualEntPair {
  std::shared_ptr<zeb::IZEBRecord> Source;
  std::shared_ptr<zeb::IZEBRecord> Copy;
};

class TMXTFactualEntUpgrader {
 public:
  TMXTFactualEntUpgrader(zeb::IZEBModel& model, std::shared_ptr<zeb::IZEBModel> systemModel);
  static void Run(zeb::IZEBModel& model, std::shared_ptr<zeb::IZEBModel> systemModel);
  void Execute();

  // Whether the floor lies in the element's range [StartElev, EndElev) (absent ends: open).
  static bool InRange(const zeb::IZEBRecord& element, const zeb::IZEBRecord& floor);

 private:
  using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;
  enum class TDetailMode { NewRows, InPlace };

  const std::vector<std::int32_t>& FloorsOf(std::int32_t element);
  std::vector<std::int32_t> FloorsInRange(const zeb::IZEBRecord& element, std::int32_t region,
                                          const std::vector<std::int32_t>* filter) const;
  TRecordPtr CopyToFloor(const TRecordPtr& element, std::int32_t floor);
  void AssignFloor(const TRecordPtr& element, std::int32_t floor);
  void CopyDetails(const TRecordPtr& element, const TRecordPtr& copy, TDetailMode mode,
                   std::int32_t floor);
  void MoveDrawnObjects(const TRecordPtr& element, const TRecordPtr& copy);
  void CopyAttachedRows(zeb::IZEBTable& table, const zeb::IZEBRecord& typeRow);
  void ClearLayerLinks();
  void RemoveUnused();
  void MakeNamesUnique();
  void SortElements();
  TRecordPtr FindCopy(const zeb::IZEBRecord& element, std::int32_t floor) const;
  void RegisterPair(const TRecordPtr& source, const TRecordPtr& copy);
  std::vector<TRecordPtr> UnitsOf(const zeb::IZEBRecord& element) const;
  std::vector<std::shared_ptr<zeb::IZEBTable>> AttachedTables(const zeb::IZEBRecord& typeRow) const;
  std::int32_t FloorOf(const zeb::IZEBRecord& element) const;

  zeb::IZEBModel& FModel;
  std::shared_ptr<zeb::IZEBModel> FSystemModel;
  std::shared_ptr<zeb::IZEBTable> FElements;
  std::shared_ptr<zeb::IZEBTable> FDrawObjs;
  std::shared_ptr<zeb::IZEBTable> FDetails;
  std::shared_ptr<zeb::IZEBTable> FFloors;
  bool FWorkMode = false;
  std::vector<TMXTFactualEntPair> FPairs;
  std::multimap<std::int32_t, std::size_t> FPairIndex;
  bool FFloorIndexBuilt = false;
  std::map<std::int32_t, std::vector<std::int32_t>> FElementFloors;
};

}  // namespace mxt
