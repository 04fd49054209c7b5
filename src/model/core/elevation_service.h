#pragma once

// Element elevations as expressions over named reference elevations: the floor's bottom,
// the top of the slab above, the bottom of the beam over the element, and so on. The names
// are the "Description" texts of the rows of the takeoff model's table "RefElevTypeDict"
// (key = the reference id below); which element types offer which names is given by
// "ElementRefElevTypeDict". The elevation service evaluates those names for an element at a
// plan point, orders the element types so that suppliers are computed before their users,
// and, when an element is added, moved or removed, tells the elements whose expressions
// depend on it to recompute.
//
// Every container owns one service; its parser manager, names and pending work belong to
// that model alone.
//
// Reference ids and their rules (flags: 1 floors above the element's floor in Floor-table
// order, 2 its own floor, 4 the floors below; Maximize: the highest candidate wins, else the
// lowest; UseTop: candidates compare by top elevation, else by bottom):
//   0, 1, 15, 17, 23        the floor alone (17 is zero)
//   13, 14, 18, 19, 27      the element's host (nearest ancestor of another type)
//   12                      the host for a lintel, a search for any other element
//   others up to 28         a search for the best element of the id's types
//   above 28                zero

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "geom/vector2d.h"
#include "model/core/edo_container_observer.h"
#include "model/core/element_types.h"
#include "model/core/elev_info_digraph.h"
#include "model/core/prop_expr_parser.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class IMXTEDOBoxTreeService;
class IMXTList;
class IMXTProjectModelState;
class TMXTElementDrawObj;
class TMXTRegionFunc;

struct TMXTRefElevRule {
  std::uint8_t Flags = 0;  // 1 floors above, 2 own floor, 4 floors below
  bool Maximize = false;
  bool UseTop = false;
};

inline constexpr int kRefElevRuleCount = 29;
extern const std::array<TMXTRefElevRule, kRefElevRuleCount> kRefElevRules;

class IMXTEDOElevService {
 public:
  virtual ~IMXTEDOElevService() = default;
  virtual TPropExprParserManager& GetPropExprParserManager() = 0;
  virtual std::optional<TMXTElevInfoDigraph::TLevels> GetDependencyLevels(std::int32_t typeID) = 0;
  // The element types in calculation order, one set per level; -1: every type of the
  // graph.
  virtual std::vector<TMXTElementTypeSet> GetCalcOrderTypeSets(std::int32_t typeID) = 0;
  // The text is valid for elements of the type: numeric, or over names the type offers,
  // and it evaluates.
  virtual bool CheckElevExpr(const std::string& text, std::int32_t typeID) = 0;
  // Inside batches, dependants are recomputed once, when the outermost batch ends.
  virtual void BeginBatch() = 0;
  virtual void EndBatch() = 0;
  // While suspended, change notices are ignored.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

// Evaluates one reference name for one element at one point.
class TMXTEDOElevCalculator {
 public:
  TMXTEDOElevCalculator(std::shared_ptr<zeb::IZEBTable> edoTable,
                        std::shared_ptr<IMXTEDOBoxTreeService> boxTree,
                        std::shared_ptr<zeb::IZEBTable> floorTable,
                        std::shared_ptr<zeb::IZEBTable> refElevTypes);

  // The value of the name in metres; found is false when no row carries the name (or
  // there is no element).
  double GetValue(TMXTElementDrawObj* edo, const std::string& name, bool& found,
                  const geom::THVNVector2d& point);
  // The value of the reference row in metres for the current element.
  double Evaluate(const geom::THVNVector2d& point, const zeb::IZEBRecord& row);
  // While kept, the row found for a name is found once, and so are a floor's elevation and
  // height: a load evaluates the same few names for every element and writes no dictionary or
  // floor row. Ending drops what was kept.
  void KeepRowsFound(bool keep);

 private:
  struct TSearch;
  double FloorDefault(int id);
  // A floor row's levels, each read when first asked for.
  struct TFloorLevels {
    std::shared_ptr<zeb::IZEBRecord> Row;  // nil: no floor of the id
    std::optional<double> Bottom, Height;
  };
  TMXTElementDrawObj* FindHost() const;
  // In millimetres.
  double ElevOf(TMXTElementDrawObj& e, int id, const geom::THVNVector2d& point);
  TMXTElementDrawObj* Search(int id, const zeb::IZEBRecord& row, const geom::THVNVector2d& point);
  TMXTElementDrawObj* FindBestOnFloor(const TSearch& search, const zeb::IZEBRecord& floor);
  bool IsBetter(const TSearch& search, TMXTElementDrawObj& candidate,
                TMXTElementDrawObj& current) const;
  double SectionHeight() const;

  std::shared_ptr<zeb::IZEBTable> FEDOTable;
  std::shared_ptr<zeb::IZEBTable> FRefElevTypes;
  std::shared_ptr<zeb::IZEBTable> FFloorTable;
  TMXTElementDrawObj* FCurrentEDO = nullptr;
  std::shared_ptr<IMXTEDOBoxTreeService> FBoxTree;
  bool FKeepRowsFound = false;
  std::unordered_map<std::string, std::shared_ptr<zeb::IZEBRecord>> FRowsFound;  // nil: none
  std::unordered_map<std::int32_t, TFloorLevels> FFloorsFound;
};

class TMXTEDOElevService : public IMXTEDOElevService, public IMXTEDOContainerObserver {
 public:
  // The tables are those of the model's first database: ElementDrawObj, Floor,
  // RefElevTypeDict and ElementRefElevTypeDict. modelState gives the current floor and may
  // be nil.
  TMXTEDOElevService(std::shared_ptr<IMXTEDOBoxTreeService> boxTree,
                     std::shared_ptr<zeb::IZEBModel> model,
                     std::shared_ptr<IMXTProjectModelState> modelState);
  ~TMXTEDOElevService() override;
  TMXTEDOElevService(const TMXTEDOElevService&) = delete;
  TMXTEDOElevService& operator=(const TMXTEDOElevService&) = delete;

  TPropExprParserManager& GetPropExprParserManager() override { return *FParserManager; }
  std::optional<TMXTElevInfoDigraph::TLevels> GetDependencyLevels(std::int32_t typeID) override;
  std::vector<TMXTElementTypeSet> GetCalcOrderTypeSets(std::int32_t typeID) override;
  bool CheckElevExpr(const std::string& text, std::int32_t typeID) override;
  void BeginBatch() override { ++FBatchCount; }
  void EndBatch() override;
  void Suspend() override { ++FSuspendCount; }
  void Resume() override { --FSuspendCount; }
  // See TMXTEDOElevCalculator::KeepRowsFound.
  void KeepRowsFound(bool keep) { FCalculator->KeepRowsFound(keep); }

  void EDOChanged(const TMXTEDOChangeInfo& info) override;

  const TMXTElevInfoDigraph& GetDigraph() const { return FDigraph; }
  TMXTRegionFunc& GetRegionFunc() { return *FRegionFunc; }

 private:
  void GetVariableValue(zeb::IXIRIdentifierNode& node, zeb::IXIRData& value);
  void ElementAdded(TMXTElementDrawObj& edo);
  void ElementMoved(TMXTElementDrawObj& edo, const void* data);
  void RecalcDependents(TMXTElementDrawObj& edo, const IMXTList& ids);
  std::int32_t CurrentFloorID() const;
  static bool IsOutsideDependencies(std::int32_t typeID);

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBTable> FEDOTable;
  std::shared_ptr<zeb::IZEBTable> FFloorTable;
  std::unique_ptr<TMXTEDOElevCalculator> FCalculator;
  std::unique_ptr<TPropExprParserManager> FParserManager;
  TMXTElevInfoDigraph FDigraph;
  std::unique_ptr<TMXTRegionFunc> FRegionFunc;
  bool FTestMode = false;
  std::vector<std::int32_t> FPending;
  int FBatchCount = 0;
  int FSuspendCount = 0;
  bool FEnding = false;
  std::shared_ptr<IMXTEDOBoxTreeService> FBoxTree;
  std::shared_ptr<IMXTProjectModelState> FModelState;
};

namespace MXTElementDrawObj {
// The texts of the element's elevation properties that it has (StartPtTopElev,
// StartPtBottomElev, EndPtTopElev, EndPtBottomElev, TopElev, BottomElev, SlabTopElev).
std::vector<std::string> GetElevExprTexts(const TMXTElementDrawObj& edo);
}  // namespace MXTElementDrawObj

}  // namespace mxt
