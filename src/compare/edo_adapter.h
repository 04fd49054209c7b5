#pragma once

// The element adapters of one comparison side and their container. The container wraps
// every comparable element of a takeoff project (axis grids feed its axis service instead;
// units and members of parametric elements stand behind their owners), keeps the adapters
// by EDO id, the concrete grade names and the axis texts, and answers the candidate queries
// of the relation builder through the element container's box tree.
//
// Adapters are built and used on the compare thread while the GUI waits; they read the
// takeoff model and write nothing into it (a room whose finishes cannot be collected rebuilds
// its region in memory only).

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/edo_adapter_intf.h"
#include "model/core/box3d.h"

namespace mxt {
class TMXT2008Project4VPQ;
class TMXTEDOContainer;
class IMXTEDOBoxTreeService;
class TMXTEDOBoxTreeService;
class IPropValues;
class TMXTShape;
}  // namespace mxt
namespace orva {
class IORVAProgressBarIntf;
}

namespace vpq {

class TVPQEdoContainer;

inline constexpr char kMsgInitAdapters[] = "初始化图元信息";
inline constexpr char kMsgNoSamePropsTest[] = "没有可用的属性对比";
inline constexpr std::int32_t kNoStartFloorNo = -10524;

class TVPQPropsAdapter : public IORVAPQPropsAdapter {
 public:
  explicit TVPQPropsAdapter(mxt::TMXTElementDrawObj* edo);

  bool GetBool(std::string_view name) const override;
  std::int32_t GetInt(std::string_view name) const override;
  double GetFloat(std::string_view name) const override;
  std::string GetString(std::string_view name) const override;
  base::Variant GetValue(std::string_view name) const override;
  bool TestField(std::string_view name) const override;
  void SetBool(std::string_view name, bool value) override;
  void SetInt(std::string_view name, std::int32_t value) override;
  void SetFloat(std::string_view name, double value) override;
  void SetString(std::string_view name, const std::string& value) override;
  void SetValue(std::string_view name, const base::Variant& value) override;
  void SetBoolFlagged(std::string_view name, bool value) override;
  mxt::TMXTElementDrawObj* GetEDO() const override { return FEDO; }
  bool HasSameProps(const IORVAPQPropsAdapter& other,
                    std::shared_ptr<TVPQPropertyCompareCondition> condition) const override;

 private:
  mxt::IPropValues& Values() const;

  std::shared_ptr<mxt::IPropValues> FValues;
  mxt::TMXTElementDrawObj* FEDO;
};

class TVPQEdoAdapter : public IORVAPQEdoAdapter {
 public:
  // Makes the unit adapters and, for a room, the adapters of its finishes.
  explicit TVPQEdoAdapter(mxt::TMXTElementDrawObj* edo);
  ~TVPQEdoAdapter() override;

  std::int32_t GetRelationIndex() const override { return FRelationIndex; }
  void SetRelationIndex(std::int32_t value) override { FRelationIndex = value; }
  bool IsMatch(IORVAPQEdoAdapter* other, bool planOnly) override;
  bool RelatedTo(IORVAPQEdoAdapter& other, bool planOnly) override;
  mxt::TMXTBox3d GetBox() override;
  std::int32_t GetFloorID() const override;
  std::string GetFloorCode() const override;
  std::int32_t GetElementTypeID() const override;
  std::string GetElementTypeDescription() const override;
  std::int32_t GetElementID() const override;
  std::int32_t GetEDOID() const override;
  std::string GetAxisText() const override { return FAxisText; }
  std::string GetElementName() const override;
  std::string GetDisplayText() const override;
  std::string GetFloorDescription() const override;
  const TVPQAdapterList& GetUnitAdapters() const override { return FUnitAdapters; }
  const TVPQAdapterList& GetChildAdapters() const override { return FChildAdapters; }
  void TakeItemValue(double) override {}
  std::shared_ptr<IORVAPQPropsAdapter> GetPropsAdapter() override;
  int OverlapScore(IORVAPQEdoAdapter& other) override;
  int OverlapScoreOfList(const TVPQAdapterList& list) override;
  int ShapeDifference(IORVAPQEdoAdapter& other) override;
  std::int32_t GetSortKey() const override { return FSortKey; }
  // The start floor number the container's concurrent queries read for this element, settled
  // when they are prepared (the model is not edited while they run).
  std::int32_t QueryStartFloorNo() const { return FQueryStartFloorNo; }
  void SetQueryStartFloorNo(std::int32_t value) { FQueryStartFloorNo = value; }
  // The element's floor as the container read it when its concurrent queries were prepared:
  // GetFloorID answers it until they end, instead of reading the element's record, which the
  // threads of a run contend for, at every candidate's floor test.
  void SetQueryFloorID(std::optional<std::int32_t> floor) {
    FQueryFloorID = floor.value_or(kNoQueryFloor);
  }
  void SetSortKey(std::int32_t value) override { FSortKey = value; }
  int GetShapeKind() const override;
  std::int32_t StdFloorCount() const override;
  std::int32_t GetStartFloorNo() const override;
  bool GetInArea() const override { return FInArea; }
  void SetInArea(bool value) override { FInArea = value; }
  const TVPQAdapterList& GetRelatedAdapters() const override { return FRelatedAdapters; }
  void SetRelatedAdapters(TVPQAdapterList list) override { FRelatedAdapters = std::move(list); }
  void AddRelatedAdapter(std::shared_ptr<IORVAPQEdoAdapter> adapter) override;
  mxt::TMXTElementDrawObj* GetEDO() const override { return FEDO; }

  TVPQEdoContainer* GetContainer() const { return FContainer; }
  void SetContainer(TVPQEdoContainer* container) { FContainer = container; }
  void SetAxisText(std::string text) { FAxisText = std::move(text); }
  // Drops the related adapters here and in the units and children (adapters of two sides may
  // name each other).
  void ReleaseRelations();

 protected:
  // The same-kind and overlap test of ordinary elements.
  virtual bool SameKindAndOverlapping(IORVAPQEdoAdapter* other, bool planOnly);

 private:
  std::string DisplaySummary() const;
  std::string GradeText() const;

  mxt::TMXTElementDrawObj* FEDO;
  std::int32_t FRelationIndex = -1;
  TVPQEdoContainer* FContainer = nullptr;
  std::shared_ptr<IORVAPQPropsAdapter> FPropsAdapter;
  std::string FAxisText;
  TVPQAdapterList FUnitAdapters;
  TVPQAdapterList FChildAdapters;
  std::int32_t FSortKey = -1;
  std::int32_t FQueryStartFloorNo = 0;
  // In the room the members beside it leave, as no optional value would be: every element
  // of both sides has an adapter, kept for the whole comparison.
  static constexpr std::int32_t kNoQueryFloor = INT32_MIN;
  std::int32_t FQueryFloorID = kNoQueryFloor;
  bool FInArea = true;
  TVPQAdapterList FRelatedAdapters;
};

// Slab holes: the same kind is the same section; position does not count.
class TVPQSpecEdoAdapter : public TVPQEdoAdapter {
 public:
  using TVPQEdoAdapter::TVPQEdoAdapter;

 protected:
  bool SameKindAndOverlapping(IORVAPQEdoAdapter* other, bool planOnly) override;
};

namespace TVPQEdoAdapterFactory {
// A slab hole (type 24) gets the section-comparing adapter, any other element the ordinary.
std::shared_ptr<TVPQEdoAdapter> CreateAdapter(mxt::TMXTElementDrawObj* edo);
}  // namespace TVPQEdoAdapterFactory

class TVPQEdoContainer : public IORVAPQEdoContainer {
 public:
  // Wraps the project's elements; progress (optional) shows the walk.
  TVPQEdoContainer(mxt::TMXT2008Project4VPQ& project, orva::IORVAProgressBarIntf* progress);
  ~TVPQEdoContainer() override;
  TVPQEdoContainer(const TVPQEdoContainer&) = delete;
  TVPQEdoContainer& operator=(const TVPQEdoContainer&) = delete;

  TVPQAdapterList GetCandidates(IORVAPQEdoAdapter& adapter) override;
  TVPQAdapterList GetCandidatesOfTypes(IORVAPQEdoAdapter& adapter,
                                       const mxt::TMXTElementTypeSet& types) override;
  TVPQAdapterList GetCandidatesOnFloors(IORVAPQEdoAdapter& adapter, const std::string& floorCodes,
                                        const mxt::TMXTElementTypeSet& types) override;
  std::shared_ptr<IORVAPQEdoAdapter> FindByEDOID(std::int32_t edoID) const override;
  TVPQAdapterList GetAdaptersOnFloors(const std::string& floorCodes,
                                      const mxt::TMXTElementTypeSet& types) const override;
  int Count() const override { return static_cast<int>(FAdapters.size()); }
  std::shared_ptr<IORVAPQEdoAdapter> GetItem(int index) const override;
  TVPQAxisIntsService& GetAxisService() override { return *FAxisService; }
  void ResetRelationIndexes() override;
  bool PrepareConcurrentQueries() override;
  void EndConcurrentQueries() override;

  // The grade's description; empty for an unknown id.
  std::string GetConcGradeText(std::int32_t gradeID) const;
  // The standard floor count of the element's floor (-1 where the floor stores none), as the
  // run's start read it; read from the floor's record for a floor it did not see.
  std::int32_t StdFloorCountOf(const mxt::TMXTElementDrawObj* edo) const;
  // The same for the floor's code and its start floor number as stored.
  std::string FloorCodeOf(const mxt::TMXTElementDrawObj* edo) const;
  std::int32_t StartFloorNoOf(const mxt::TMXTElementDrawObj* edo) const;
  mxt::TMXT2008Project4VPQ& GetProject() const { return FProject; }

 private:
  struct TCandidateFilter {
    const std::vector<std::string>* FloorCodes = nullptr;
    const mxt::TMXTElementTypeSet* Types = nullptr;
  };
  TVPQAdapterList QueryCandidates(IORVAPQEdoAdapter& adapter, bool allElevations,
                                  const TCandidateFilter& filter);
  void LoadConcGrades();
  // What the lookups of a run read of an element's floor, by floor id: read once per floor
  // when the run starts (ResetRelationIndexes) instead of once per element and query.
  struct TFloorFacts {
    std::string Code;
    std::int32_t StartFloorNo = 0;  // as stored
    std::int32_t StdFloorCount = -1;  // -1: none stored
  };
  void ReadFloorFacts();
  // Fills FQueryEntries from the elements the preparing walk found.
  void ReadQueryEntries(const std::vector<mxt::TMXTElementDrawObj*>& elements);

  mxt::TMXT2008Project4VPQ& FProject;
  mxt::TMXTEDOContainer& FElements;
  std::shared_ptr<mxt::IMXTEDOBoxTreeService> FBoxTree;
  std::unique_ptr<TVPQAxisIntsService> FAxisService;
  std::vector<std::shared_ptr<TVPQEdoAdapter>> FAdapters;
  std::unordered_map<std::int32_t, std::shared_ptr<TVPQEdoAdapter>> FByEDOID;
  std::unordered_map<std::int32_t, std::string> FConcGrades;
  std::unordered_map<std::int32_t, TFloorFacts> FFloorFacts;
  // Each adapter's floor id as ReadFloorFacts read it (none without an element), by index in
  // FAdapters.
  std::vector<std::optional<std::int32_t>> FAdapterFloors;
  // Shapes whose outlines PrepareConcurrentQueries froze (a point or line shape works its
  // outline out again on every request, which two threads must not do at once).
  std::vector<mxt::TMXTShape*> FFrozenShapes;
  // Every element by EDO id while concurrent queries run: what a query finds is looked up
  // here instead of through the model's tables (a table lookup by name and shared records
  // per candidate, which threads contend for).
  std::unordered_map<std::int32_t, mxt::TMXTElementDrawObj*> FElementsByID;
  // What a query tests of an element the index answers, read once when the queries are
  // prepared (nothing changes while they run) instead of from the element at every query
  // that finds it: by EDO id, ids being small and dense. Empty while no queries are prepared,
  // or when the ids spread too far (then FElementsByID serves).
  struct TQueryEntry {
    mxt::TMXTBox3d Box;
    mxt::TMXTElementDrawObj* EDO = nullptr;  // nil: no element of the id
    // The adapter of the element's owner (the element itself, its unit's owner or its
    // parametric element), as FByEDOID holds it; nil: none.
    const std::shared_ptr<TVPQEdoAdapter>* Adapter = nullptr;
    std::int32_t AdapterID = 0;  // the id FByEDOID holds it by
    std::int32_t OwnerType = -1;
    std::int32_t OwnerFloor = -1;
    std::int32_t StartFloorNo = 0;  // the adapter's QueryStartFloorNo
    // False: the box could not be worked out when prepared and is asked of the element at
    // each query, to raise there as a query one after another would.
    bool BoxKnown = false;
    bool SlabHole = false;
  };
  std::vector<TQueryEntry> FQueryEntries;
  mxt::TMXTEDOBoxTreeService* FQueryTree = nullptr;
  // The owner types of the entries with an adapter, when every entry's box is known: a
  // query for none of them finds nothing (without that, a found element's box may still
  // have to raise).
  std::optional<mxt::TMXTElementTypeSet> FQueryTypes;
  // The index's entries that a query may keep (an element with an adapter, not a slab
  // hole), in groups by owner type and floor: a query for some types (the same kind,
  // ribbons along a wall, matches in plan) looks through the groups of those types only
  // instead of walking the side's whole index, and past those of floors it does not take.
  // A group keeps its ids by the low x of their boxes, and the highest x of the boxes up to
  // each, so that a query tests only the ids between the first whose predecessors may reach
  // its box and the first that starts beyond it. By owner type 0..255; built only when
  // FQueryTypes is (with a box still to be worked out, a found element of any type may have
  // to raise) and every box the index holds is its element's box as read (the groups keep
  // no boxes of their own; a query's box test is the index's).
  struct TQueryGroup {
    std::int32_t Floor = -1;
    std::vector<std::int32_t> Ids;
    std::vector<double> Reach;
    mxt::TMXTBox3d Bounds;
  };
  std::vector<std::vector<TQueryGroup>> FQueryGroups;
  // Groups the prepared entries into FQueryGroups.
  void GroupQueryEntries();
};

namespace VPQEdoAdapters {
// Splits a floor-code list as a comma text: at commas, blanks and control characters
// outside double quotes; quoted entries lose their quotes; empty entries are dropped.
std::vector<std::string> SplitCommaText(const std::string& text);
// Whether the code is one of the entries, ignoring letter case.
bool CodeInList(const std::string& code, const std::vector<std::string>& entries);
}  // namespace VPQEdoAdapters

}  // namespace vpq
