/*
 * Lets a test lay out two sets of elements as rectangles and run the relation builder on them
 * without real geometry. The project lends out its two containers, a container finds candidates by
 * walking its items, and the adapters settle matches from type, kind and box. The builder's
 * relation indexes and sort keys are kept in the adapters, where a test can read them. Calls
 * outside this path give a neutral value or raise.
 */
#pragma once

// Stand-ins for the relation builder's tests: adapters over plan boxes whose kind and overlap
// the test decides, containers over them, and a comparison project that holds two such
// containers, the sample's floor pairs ("1+1", "2+2") and the select-area flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/edo_adapter.h"
#include "compare/ent_type_compare_dict.h"
#include "compare/floor_pairs.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "model/core/element_draw_obj.h"
#include "projects/container_fixture.h"

namespace vpq::test {

// A default box is a single point at the origin. Two of them do not meet, but one lying strictly
// inside a larger box does meet it.
struct TFakeBox {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  // The comparisons are strict, so a shared edge is no overlap: X ranges 0 to 1 and 1 to 2 fail on
  // 1 < 1, while 0 to 2 and 1 to 3 pass. Corners must be given in ascending order.
  bool Meets(const TFakeBox& o) const { return X1 < o.X2 && o.X1 < X2 && Y1 < o.Y2 && o.Y1 < Y2; }
};

class TFakeProps : public IORVAPQPropsAdapter {
 public:
  explicit TFakeProps(std::int32_t shape) : FShape(shape) {}
  bool GetBool(std::string_view) const override { return false; }
  std::int32_t GetInt(std::string_view name) const override {
    // Only "Shape" is known. Raising on another name exposes an unexpected integer or float query,
    // whereas the bool, string and variant getters quietly return empty values.
    if (name != "Shape") throw std::runtime_error("no property " + std::string(name));
    return FShape;
  }
  double GetFloat(std::string_view name) const override { return GetInt(name); }
  std::string GetString(std::string_view) const override { return {}; }
  base::Variant GetValue(std::string_view) const override { return {}; }
  bool TestField(std::string_view) const override { return false; }
  // The setters drop their values; the shape is fixed at construction.
  void SetBool(std::string_view, bool) override {}
  void SetInt(std::string_view, std::int32_t) override {}
  void SetFloat(std::string_view, double) override {}
  void SetString(std::string_view, const std::string&) override {}
  void SetValue(std::string_view, const base::Variant&) override {}
  void SetBoolFlagged(std::string_view, bool) override {}
  mxt::TMXTElementDrawObj* GetEDO() const override { return nullptr; }
  bool HasSameProps(const IORVAPQPropsAdapter&,
                    std::shared_ptr<TVPQPropertyCompareCondition>) const override {
    return true;
  }

 private:
  std::int32_t FShape;
};

// IsMatch: same Kind and boxes meeting; RelatedTo: boxes meeting.
class TFakeAdapter : public IORVAPQEdoAdapter {
 public:
  // With the defaults, two adapters whose boxes overlap already match, so a test sets Type or Kind
  // to keep them apart. EDOID should be unique within a container, because lookup by id stops at
  // the first hit.
  int Type = 0, Floor = 1, ElementID = 0, EDOID = 0, ShapeKind = 0, Kind = 0;
  TFakeBox Box;
  bool InArea = true;
  std::int32_t Shape = 0;  // a bedding's Shape
  std::shared_ptr<mxt::TMXTElementDrawObj> EDO;
  bool FailsToMatch = false;  // its matching raises, as a damaged element may

  std::int32_t GetRelationIndex() const override { return FIndex; }
  void SetRelationIndex(std::int32_t value) override { FIndex = value; }
  bool IsMatch(IORVAPQEdoAdapter* other, bool) override {
    // Only the adapter being asked raises. A damaged one passed as the other side is compared
    // normally.
    if (FailsToMatch) throw std::runtime_error("damaged outline");
    // A null or foreign adapter gives a null cast and therefore no match.
    auto* o = dynamic_cast<TFakeAdapter*>(other);
    // The type has to agree as well: overlapping boxes of equal Kind but types 1 and 2 do not
    // match.
    return o && o->Type == Type && o->Kind == Kind && Box.Meets(o->Box);
  }
  bool RelatedTo(IORVAPQEdoAdapter& other, bool) override {
    // Type and Kind play no part here. The reference cast raises std::bad_cast for a foreign
    // adapter, where IsMatch would answer false.
    return Box.Meets(dynamic_cast<TFakeAdapter&>(other).Box);
  }
  // Not derived from Box: callers get a default box, and overlap is decided only through the plan
  // rectangle.
  mxt::TMXTBox3d GetBox() override { return {}; }
  std::int32_t GetFloorID() const override { return Floor; }
  // The code is the id in decimal, so Floor 2 has code "2" and falls in the sample's pair "2+2".
  std::string GetFloorCode() const override { return std::to_string(Floor); }
  std::int32_t GetElementTypeID() const override { return Type; }
  std::string GetElementTypeDescription() const override { return {}; }
  std::int32_t GetElementID() const override { return ElementID; }
  std::int32_t GetEDOID() const override { return EDOID; }
  std::string GetAxisText() const override { return {}; }
  std::string GetElementName() const override { return "e" + std::to_string(EDOID); }
  std::string GetDisplayText() const override { return GetElementName(); }
  std::string GetFloorDescription() const override { return "F" + std::to_string(Floor); }
  // The same empty member backs the unit, child and related lists, so the returned references stay
  // valid as long as the adapter lives.
  const TVPQAdapterList& GetUnitAdapters() const override { return FNone; }
  const TVPQAdapterList& GetChildAdapters() const override { return FNone; }
  void TakeItemValue(double) override {}
  std::shared_ptr<IORVAPQPropsAdapter> GetPropsAdapter() override {
    return std::make_shared<TFakeProps>(Shape);
  }
  // Scores and shape differences are equal for all adapters, so these numbers cannot favour one
  // candidate over another.
  int OverlapScore(IORVAPQEdoAdapter&) override { return 0; }
  int OverlapScoreOfList(const TVPQAdapterList&) override { return 0; }
  int ShapeDifference(IORVAPQEdoAdapter&) override { return 0; }
  std::int32_t GetSortKey() const override { return FSortKey; }
  void SetSortKey(std::int32_t value) override { FSortKey = value; }
  int GetShapeKind() const override { return ShapeKind; }
  std::int32_t StdFloorCount() const override { return 1; }
  std::int32_t GetStartFloorNo() const override { return Floor; }
  bool GetInArea() const override { return InArea; }
  void SetInArea(bool value) override { InArea = value; }
  const TVPQAdapterList& GetRelatedAdapters() const override { return FNone; }
  // Related adapters are discarded, and GetRelatedAdapters stays empty even after a call.
  void SetRelatedAdapters(TVPQAdapterList) override {}
  void AddRelatedAdapter(std::shared_ptr<IORVAPQEdoAdapter>) override {}
  // Borrowed from EDO, and null unless the test assigns one.
  mxt::TMXTElementDrawObj* GetEDO() const override { return EDO.get(); }

 private:
  // Both start at -1, the value ResetRelationIndexes also restores for the relation index.
  std::int32_t FIndex = -1, FSortKey = -1;
  TVPQAdapterList FNone;
};

class TFakeContainer : public IORVAPQEdoContainer {
 public:
  // Results keep this order, so a test controls which of several equal candidates comes first. Do
  // not change the list while a run is querying it from threads.
  std::vector<std::shared_ptr<TFakeAdapter>> Items;
  // Whether the run may query it from several threads (its lookups only read).
  bool Concurrent = false;

  bool PrepareConcurrentQueries() override { return Concurrent; }

  TVPQAdapterList GetCandidates(IORVAPQEdoAdapter& adapter) override {
    const auto& box = dynamic_cast<TFakeAdapter&>(adapter).Box;
    TVPQAdapterList list;
    // Only the box counts here: items of any type, kind or floor come back, including the queried
    // adapter itself if it is in this container and its box has an area.
    for (const auto& item : Items)
      if (item->Box.Meets(box)) list.push_back(item);
    return list;
  }
  TVPQAdapterList GetCandidatesOnFloors(IORVAPQEdoAdapter& adapter, const std::string& codes,
                                        const mxt::TMXTElementTypeSet& types) override {
    TVPQAdapterList list;
    // Narrows the box candidates by type and floor code. An empty type set lets nothing through
    // here, unlike in GetAdaptersOnFloors.
    for (const auto& item : GetCandidates(adapter))
      if (types.Contains(item->GetElementTypeID()) &&
          VPQEdoAdapters::CodeInList(item->GetFloorCode(), VPQEdoAdapters::SplitCommaText(codes)))
        list.push_back(item);
    return list;
  }
  std::shared_ptr<IORVAPQEdoAdapter> FindByEDOID(std::int32_t id) const override {
    for (const auto& item : Items)
      if (item->EDOID == id) return item;
    return nullptr;
  }
  TVPQAdapterList GetAdaptersOnFloors(const std::string& codes,
                                      const mxt::TMXTElementTypeSet& types) const override {
    TVPQAdapterList list;
    // Searches all items without regard to boxes. An empty type set means every type.
    for (const auto& item : Items)
      if ((types.IsEmpty() || types.Contains(item->Type)) &&
          VPQEdoAdapters::CodeInList(item->GetFloorCode(), VPQEdoAdapters::SplitCommaText(codes)))
        list.push_back(item);
    return list;
  }
  int Count() const override { return static_cast<int>(Items.size()); }
  // An index outside the list gives null instead of reading past the end.
  std::shared_ptr<IORVAPQEdoAdapter> GetItem(int i) const override {
    return i >= 0 && i < Count() ? Items[static_cast<std::size_t>(i)] : nullptr;
  }
  TVPQAxisIntsService& GetAxisService() override { throw std::logic_error("no axis service"); }
  // Clears what an earlier run left behind, so the same items can be related again.
  void ResetRelationIndexes() override {
    for (auto& item : Items) item->SetRelationIndex(-1);
  }
};

class TFakeProject : public IVPQProject {
 public:
  // RelationModel is static because it runs while the members are still being initialised. With no
  // stored relations, Refresh pairs the sample floors by code.
  TFakeProject()
      : FFloors(RelationModel(), mxt::test::LoadSampleModel("A"), mxt::test::LoadSampleModel("B")) {
    FFloors.Refresh();
  }

  TFakeContainer A, B;
  bool SelectArea = false;

  // The pointer shares ownership with an empty one: it is non-null but owns nothing, so releasing
  // it never deletes the member. The project must outlive every copy handed out.
  std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerA(orva::IORVAProgressBarIntf*) override {
    return {std::shared_ptr<IORVAPQEdoContainer>(), &A};
  }
  std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerB(orva::IORVAProgressBarIntf*) override {
    return {std::shared_ptr<IORVAPQEdoContainer>(), &B};
  }
  bool GetIsSelectAreaMode() const override { return SelectArea; }
  TVPQCompareFloorContainer* GetFloorContainer() const override {
    // The interface wants a mutable pointer from a const method. The cast is valid as long as the
    // project object itself is not const.
    return const_cast<TVPQCompareFloorContainer*>(&FFloors);
  }
  TVPQEntTypeCanCompareDict& GetEntTypeCanCompareDict() override { return FDict; }

  // Not used by the builder.
  mxt::TMXT2008Project4VPQ* GetProjectA() const override { return nullptr; }
  mxt::TMXT2008Project4VPQ* GetProjectB() const override { return nullptr; }
  // A reference cannot be null, so the unused getters that return one raise instead, while those
  // that return a pointer give null.
  mxt::TMXTEDOQtyManager& GetQtyManagerA() const override { throw Unused(); }
  mxt::TMXTEDOQtyManager& GetQtyManagerB() const override { throw Unused(); }
  bool GetShowSetOriginPointPrompt() const override { return false; }
  bool GetIsDoFloorMatch() const override { return false; }
  geom::THVNVector2d GetOriginA() const override { return {}; }
  geom::THVNVector2d GetOriginB() const override { return {}; }
  geom::THVNVector2d GetOriginOffset() const override { return {}; }
  void SetProjectA(std::unique_ptr<mxt::TMXT2008Project4VPQ>) override {}
  void SetProjectB(std::unique_ptr<mxt::TMXT2008Project4VPQ>) override {}
  void SetOriginA(const geom::THVNVector2d&) override {}
  void SetOriginB(const geom::THVNVector2d&) override {}
  void SetShowSetOriginPointPrompt(bool) override {}
  void SetIsSelectAreaMode(bool value) override { SelectArea = value; }
  void SetIsDoFloorMatch(bool) override {}
  // Reports unchanged sources, so a caller sees no reason to refresh.
  TVPQSourceChange CheckSourceChanges() override { return scNone; }
  std::shared_ptr<TORVAPQCompareConditions> GetCompareConditions() const override {
    return nullptr;
  }
  grids::TZEBRecordGridSetting* GetGridSetting(const std::string&) const override {
    return nullptr;
  }
  grids::TZEBRecordGridSetting* GetReadOnlyGridSetting(const std::string&) const override {
    return nullptr;
  }
  void RefreshSources(TVPQSourceChange) override {}
  void FreeBackups() override {}
  TVPQBackupProject* GetBackupA() override { return nullptr; }
  TVPQBackupProject* GetBackupB() override { return nullptr; }
  TVPQCompareQtyManager* GetCompareQtyManager() const override { return nullptr; }
  const TVPQCalcRuleDB& GetBillCalcRuleDBA() const override { throw Unused(); }
  const TVPQCalcRuleDB& GetBillCalcRuleDBB() const override { throw Unused(); }
  const TVPQCalcRuleDB& GetNormCalcRuleDBA() const override { throw Unused(); }
  const TVPQCalcRuleDB& GetNormCalcRuleDBB() const override { throw Unused(); }
  // Refers to a member that stays empty, which keeps the reference valid for the project's
  // lifetime.
  const std::string& GetAttachFolder() const override { return FFolder; }
  TMirokDrawCellTextStrategy& GetCellTextStrategy() override { throw Unused(); }
  TVPQProject* GetImplementation() override { return nullptr; }

 private:
  static std::logic_error Unused() { return std::logic_error("not used by the builder"); }
  // A comparison model whose FloorRelation is empty: floors pair by code.
  static std::shared_ptr<zeb::IZEBModel> RelationModel() {
    // Built through the test engine with just the table needed here. The key and the three text
    // fields are declared before the model is set to Ready, and no row is added.
    auto model = mxt::test::Engine()->CreateModel(false);
    auto& schema = *model->CreateDatabase("Business")->CreateTable("FloorRelation")->Schema();
    mxt::test::Key(schema, "ID");
    for (const char* name : {"Description", "FloorIDsA", "FloorIDsB"})
      mxt::test::Data(schema, name, zeb::TZEBDataType::dtString);
    model->SetState(zeb::TZEBState::Ready);
    return model;
  }

  TVPQCompareFloorContainer FFloors;
  TVPQEntTypeCanCompareDict FDict;
  std::string FFolder;
};

}  // namespace vpq::test
