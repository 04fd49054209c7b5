// The sketch map's logic on the generated sample comparison, without a window: what each
// side's view holds for a row, the same-position painting and its removal on every path, the
// floor and layer lists, rotation mode, the run bracket and the base-point offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "compare/sample_comparison.h"
#include "compare/select_area_store.h"
#include "engine/model.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/scene_object_factory.h"
#include "model/core/selection_set.h"
#include "model/elements/draw_operations.h"
#include "projects/takeoff_project.h"
#include "sample_run.h"
#include "ui/results/sketch_map.h"
#include "ui/setup/calc_qty.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"
#include "view/scene/scene_object.h"

namespace vpq {
namespace {

using mxt::TMXTElementDrawObj;

class SketchMapCore : public test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
  }
  void TearDown() override {
    Map.reset();
    if (Project) Project->Close();
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }

  void OpenSample(const std::filesystem::path& kvt) {
    const std::string file = Box / "S.KVT";
    std::filesystem::copy_file(kvt, file, std::filesystem::copy_options::overwrite_existing);
    Project = Open(file);
    ModifiedAtOpen = Project->IsModified();
    Map = std::make_unique<TVPQSketchMap>(*Project);
  }

  mxt::TMXTEDOContainer& Container(bool audit) { return *Map->Container(audit); }

  // The element of the name on the floor, as the module selects a row's drawn elements.
  TMXTElementDrawObj* Named(bool audit, const std::string& name, std::int32_t floor = 1) {
    auto it = Container(audit).CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == floor && it->Current()->GetName() == name)
        return it->Current();
    return nullptr;
  }
  void Select(bool audit, std::initializer_list<TMXTElementDrawObj*> edos) {
    auto& selection = *Container(audit).GetSelSetService();
    selection.Clear();
    for (TMXTElementDrawObj* edo : edos) {
      ASSERT_NE(edo, nullptr);
      selection.Add(edo, false);
    }
  }
  void SelectThickWall() {
    Select(true, {Named(true, "Q-南1")});
    Select(false, {Named(false, "Q-南1")});
    Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, kNoFinishElementType);
  }
  // The row of side A's ribbon window alone: side B draws its ribbon in the same place at
  // another height, on a row of its own.
  void SelectRibbonA() {
    Select(true, {Named(true, "带形窗", 2)});
    Select(false, {});
    Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, kNoFinishElementType);
  }
  static const std::optional<view::TRGB>& PaintOf(TMXTElementDrawObj* edo) {
    static const std::optional<view::TRGB> none;
    auto* object = dynamic_cast<view::TMXTElementDrawObj3D*>(edo->GetSceneObjectIfAny());
    return object ? object->PaintColour() : none;
  }
  static std::set<std::string> Names(const TVPQEDOList& list) {
    std::set<std::string> names;
    for (auto* edo : list) names.insert(edo->GetName());
    return names;
  }

  std::shared_ptr<TVPQProject> Project;
  std::unique_ptr<TVPQSketchMap> Map;
  bool ModifiedAtOpen = false;
};

std::filesystem::path SampleKvt() {
  return mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT";
}

// The thicker wall's row: each view holds its side's wall and the floor's axis grid; one floor
// and no layer choice leave the lists hidden; captions carry the selection texts.
TEST_F(SketchMapCore, ARowShowsItsDrawnElementsAndTheFloorsAxisGridInBothViews) {
  OpenSample(SampleKvt());
  Map->SetSelectionTexts("[数量: 1]", "[数量: 1]");
  SelectThickWall();
  for (const bool audit : {true, false}) {
    SCOPED_TRACE(audit ? "A" : "B");
    EXPECT_EQ(Names(Map->RowList(audit)), std::set<std::string>{"Q-南1"});
    TMXTElementDrawObj* wall = Map->RowList(audit).front();
    ASSERT_NE(wall->GetSceneObjectIfAny(), nullptr);
    EXPECT_TRUE(wall->GetSceneObjectIfAny()->GetVisible());
    ASSERT_FALSE(Map->AxisList(audit).empty());
    for (auto* axis : Map->AxisList(audit)) EXPECT_EQ(axis->GetFloorID(), 1);
    const auto& lists = Map->Lists(audit);
    EXPECT_EQ(lists.Floors.size(), 1U);
    EXPECT_FALSE(lists.FloorsVisible);
    EXPECT_FALSE(lists.LayersVisible);
    EXPECT_FALSE(lists.TopPanelVisible);
  }
  EXPECT_EQ(Map->Caption(true), "审核工程 [数量: 1]");
  EXPECT_EQ(Map->Caption(false), "送审工程 [数量: 1]");

  // A row that is no element row lists nothing: the views show the current floor instead.
  Map->RowChanged(TVPQGridLevel::glEntType, TVPQTableKind::tkElement, kNoFinishElementType);
  EXPECT_TRUE(Map->AxisList(true).empty());
  EXPECT_TRUE(Map->RowList(true).empty());
}

// A comparison limited to stored areas outlines each side's areas with the row it shows, and
// only while the area mode is on.
TEST_F(SketchMapCore, StoredAreasAreOutlinedWhileTheComparisonIsLimitedToThem) {
  OpenSample(SampleKvt());
  VPQRecordSelectArea::SaveArea(*Project, true, false,
                                "0,0;0,6000;4200,6000;4200,0@5000,0;5000,100;6000,100");
  VPQRecordSelectArea::SaveArea(*Project, false, true, "0,0;0,3000;3000,0");
  SelectThickWall();
  EXPECT_EQ(Map->AreaOutlineCount(true), 0U) << "outlined without the area mode";
  Project->SetIsSelectAreaMode(true);
  SelectThickWall();
  EXPECT_EQ(Map->AreaOutlineCount(true), 2U);
  EXPECT_EQ(Map->AreaOutlineCount(false), 1U);
  // A row that shows nothing outlines nothing either; switching the mode off takes them away.
  Map->RowChanged(TVPQGridLevel::glEntType, TVPQTableKind::tkElement, kNoFinishElementType);
  EXPECT_EQ(Map->AreaOutlineCount(true), 0U);
  SelectThickWall();
  EXPECT_EQ(Map->AreaOutlineCount(true), 2U);
  Project->SetIsSelectAreaMode(false);
  SelectThickWall();
  EXPECT_EQ(Map->AreaOutlineCount(true), 0U);
  EXPECT_EQ(Map->AreaOutlineCount(false), 0U);
}

// Same position: the thick wall's pair is selected on both sides and no other wall of either
// lies along it, so nothing is painted; A's ribbon window alone finds B's ribbon in its place,
// painted red on its scene object while the element's display style never changes;
// switching off, another row and the base-point change each take the paint off.
TEST_F(SketchMapCore, SamePositionPaintsTheOtherSidesElementRedAndEveryPathTakesItOff) {
  OpenSample(SampleKvt());
  SelectThickWall();
  Map->SetSamePosition({}, {}, true);
  EXPECT_TRUE(Map->SamePositionList(false).empty());
  EXPECT_TRUE(Map->SamePositionList(true).empty());
  // The module clears the switches before a row the user chooses, then the user switches on.
  Map->ClearModeSwitches();
  SelectRibbonA();
  Map->SetSamePosition({}, {}, true);
  ASSERT_EQ(Names(Map->SamePositionList(false)), std::set<std::string>{"带形窗"});
  EXPECT_TRUE(Map->SamePositionList(true).empty());
  std::vector<std::pair<TMXTElementDrawObj*, std::int32_t>> styles;
  for (const bool audit : {true, false})
    for (TMXTElementDrawObj* edo : Map->SamePositionList(audit)) {
      EXPECT_EQ(edo->GetElementTypeID(), Map->RowList(true).front()->GetElementTypeID());
      EXPECT_FALSE(Container(audit).GetSelSetService()->Contains(edo));
      ASSERT_TRUE(PaintOf(edo).has_value()) << edo->GetName();
      EXPECT_EQ(*PaintOf(edo), (view::TRGB{255, 0, 0}));
      ASSERT_TRUE(edo->GetDisplayStyle());
      EXPECT_NE(edo->GetDisplayStyle()->GetSolidColor(), kSamePositionColour);
      styles.emplace_back(edo, edo->GetDisplayStyle()->GetSolidColor());
    }
  EXPECT_EQ(Project->IsModified(), ModifiedAtOpen);
  const TVPQEDOList paintedB = Map->SamePositionList(false);

  // Off.
  Map->SetSamePosition({}, {}, false);
  EXPECT_TRUE(Map->SamePositionList(false).empty());
  for (TMXTElementDrawObj* edo : paintedB) EXPECT_FALSE(PaintOf(edo).has_value());
  for (const auto& [edo, colour] : styles)
    EXPECT_EQ(edo->GetDisplayStyle()->GetSolidColor(), colour);

  // Another row: the switches cleared, the paint comes off.
  Map->SetSamePosition({}, {}, true);
  ASSERT_FALSE(Map->SamePositionList(false).empty());
  Map->ClearModeSwitches();
  SelectThickWall();
  EXPECT_TRUE(Map->SamePositionList(false).empty());
  for (TMXTElementDrawObj* edo : paintedB) EXPECT_FALSE(PaintOf(edo).has_value());

  // The base point changes.
  Map->ClearModeSwitches();
  SelectRibbonA();
  Map->SetSamePosition({}, {}, true);
  ASSERT_FALSE(Map->SamePositionList(false).empty());
  Map->OriginChanged();
  EXPECT_TRUE(Map->SamePositionList(false).empty());
  for (TMXTElementDrawObj* edo : paintedB) EXPECT_FALSE(PaintOf(edo).has_value());
  EXPECT_EQ(Project->IsModified(), ModifiedAtOpen);
  EXPECT_FALSE(Map->Side(true)->IsModified());
  EXPECT_FALSE(Map->Side(false)->IsModified());
}

// With side B drawn around another base point, the same element is found and painted: the
// offset between the base points is applied before the overlap test and taken back after.
TEST_F(SketchMapCore, ShiftedSideBPaintsTheSameElements) {
  OpenSample(SampleKvt());
  SelectRibbonA();
  Map->SetSamePosition({}, {}, true);
  const auto plainB = Names(Map->SamePositionList(false));
  const auto plainA = Names(Map->SamePositionList(true));
  ASSERT_FALSE(plainB.empty());
  Map.reset();
  Project->Close();

  const std::filesystem::path generated = Box / "shifted";
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string command = (bin / "samplegen").string() + " --shifted " + generated.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  OpenSample(generated / "Sample.KVT");
  ASSERT_GT(Project->GetOriginOffset().Length(), 1.0);
  TMXTElementDrawObj* wallA = Named(true, "带形窗", 2);
  ASSERT_NE(wallA, nullptr);
  const auto boxBefore = wallA->GetBox();
  SelectRibbonA();
  Map->SetSamePosition({}, {}, true);
  EXPECT_EQ(Names(Map->SamePositionList(false)), plainB);
  EXPECT_EQ(Names(Map->SamePositionList(true)), plainA);
  // The shifted element is back where it was.
  const auto boxAfter = wallA->GetBox();
  EXPECT_NEAR(boxAfter.MinX, boxBefore.MinX, 1e-6);
  EXPECT_NEAR(boxAfter.MinY, boxBefore.MinY, 1e-6);
  EXPECT_EQ(Project->IsModified(), ModifiedAtOpen);
  EXPECT_FALSE(Map->Side(true)->IsModified());
  EXPECT_FALSE(Map->Side(true)->GetModel()->HasPendingChanges()) << "the move reached the log";
}

// A row on two floors: the floor list shows, ground storey first; choosing the other floor
// hides the first floor's element and sets the working elevation to the floor's structural
// elevation in millimetres. Rotation mode shows both and hides the panel.
TEST_F(SketchMapCore, TwoFloorsShowTheListAndAFloorChoiceFiltersAndSetsTheElevation) {
  OpenSample(SampleKvt());
  TMXTElementDrawObj* low = Named(true, "Q-南1", 1);
  TMXTElementDrawObj* high = nullptr;
  auto it = Container(true).CreateIteratorAll();
  for (it->First(); !it->Eof() && !high; it->Next())
    if (it->Current() && it->Current()->GetFloorID() == 2 && it->Current()->GetElementTypeID() == 0)
      high = it->Current();
  ASSERT_NE(high, nullptr);
  Select(true, {high, low});
  Select(false, {});
  Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, kNoFinishElementType);
  const auto& lists = Map->Lists(true);
  ASSERT_EQ(lists.Floors.size(), 2U);
  EXPECT_TRUE(lists.FloorsVisible);
  EXPECT_TRUE(lists.TopPanelVisible);
  EXPECT_EQ(lists.Floors[0].Description, "首层");
  EXPECT_EQ(Map->CurrentFloorID(true), 1);
  EXPECT_TRUE(low->GetSceneObjectIfAny()->GetVisible());
  EXPECT_FALSE(high->GetSceneObjectIfAny()->GetVisible());

  Map->FloorChanged(true, 1);
  EXPECT_EQ(Map->CurrentFloorID(true), 2);
  EXPECT_FALSE(low->GetSceneObjectIfAny()->GetVisible());
  EXPECT_TRUE(high->GetSceneObjectIfAny()->GetVisible());
  EXPECT_NEAR(Map->Viewer(true).GetWorkPlaneElevation(), lists.Floors[1].StructuralElevation * 1000,
              1e-6);
  EXPECT_GT(Map->Viewer(true).GetWorkPlaneElevation(), 1000);
  EXPECT_EQ(Map->FloorText(true), lists.Floors[1].Description);
  // Side B has no floor of its own: it follows A's by Code.
  EXPECT_EQ(Map->CurrentFloorID(false), 2);

  Map->SetRotationMode(true);
  EXPECT_TRUE(low->GetSceneObjectIfAny()->GetVisible());
  EXPECT_TRUE(high->GetSceneObjectIfAny()->GetVisible());
  EXPECT_FALSE(Map->Lists(true).TopPanelVisible);
  Map->SetRotationMode(false);
  EXPECT_FALSE(low->GetSceneObjectIfAny()->GetVisible());
  EXPECT_TRUE(Map->Lists(true).TopPanelVisible);

  Map->SelectFloorText("首层", true);
  EXPECT_EQ(Map->CurrentFloorID(true), 1);
}

// The room row of the element table: its finishes of the related types come from the run's
// room-finish relation, each side its own; a room-finish kind chosen in the table narrows them
// to that kind.
TEST_F(SketchMapCore, TheRoomRowShowsItsFinishesAsRelatedElements) {
  OpenSample(SampleKvt());
  ASSERT_NO_FATAL_FAILURE(test::RunComparison(*Project));
  Select(true, {Named(true, "办公室")});
  Select(false, {Named(false, "办公室")});
  Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, kNoFinishElementType);
  mxt::TMXTElementTypeSet finishes;
  for (int t = 33; t <= 39; ++t) finishes.Include(t);
  Map->SetRelatedTypes(finishes, {}, true);
  for (const bool audit : {true, false}) {
    SCOPED_TRACE(audit ? "A" : "B");
    const auto names = Names(Map->RelatedList(audit));
    EXPECT_TRUE(names.count("楼地面-办公室")) << names.size();
    EXPECT_TRUE(names.count("天棚-办公室"));
    for (auto* edo : Map->RelatedList(audit)) {
      EXPECT_TRUE(finishes.Contains(edo->GetElementTypeID())) << edo->GetName();
      ASSERT_NE(edo->GetSceneObjectIfAny(), nullptr) << edo->GetName();
    }
  }
  // The table's floor-finish kind: only floor finishes.
  Map->ClearModeSwitches();
  Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, 33);
  EXPECT_TRUE(Map->RelatedMode());
  for (const bool audit : {true, false}) {
    ASSERT_FALSE(Map->RelatedList(audit).empty());
    for (auto* edo : Map->RelatedList(audit)) EXPECT_EQ(edo->GetElementTypeID(), 33);
  }
}

// Between the run's brackets nothing is shown or searched; the end clears the views.
TEST_F(SketchMapCore, TheRunBracketShowsNothingUntilTheNextRow) {
  OpenSample(SampleKvt());
  SelectRibbonA();
  Map->SetSamePosition({}, {}, true);
  const TVPQEDOList painted = Map->SamePositionList(false);
  ASSERT_FALSE(painted.empty());
  Map->BeginRun();
  EXPECT_TRUE(Map->RowList(true).empty());
  EXPECT_TRUE(Map->SamePositionList(false).empty());
  for (TMXTElementDrawObj* edo : painted) EXPECT_FALSE(PaintOf(edo).has_value());
  Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, kNoFinishElementType);
  Map->SetSamePosition({}, {}, true);
  EXPECT_TRUE(Map->RowList(true).empty());
  EXPECT_TRUE(Map->SamePositionList(false).empty());
  EXPECT_TRUE(Map->AxisList(true).empty());
  Map->EndRun();
  EXPECT_TRUE(Map->AxisList(true).empty());
  Map->RowChanged(TVPQGridLevel::glElement, TVPQTableKind::tkElement, kNoFinishElementType);
  EXPECT_FALSE(Map->RowList(true).empty());
}

// The base-point form as the map sees it: it keeps the hook its show calls.
class TMapOriginFormStub : public setup::IVPQSetOriginPointForm {
 public:
  void SetBasePoints(const geom::THVNVector2d&, const geom::THVNVector2d&) override {}
  int ShowModal() override {
    if (BeforeShow) BeforeShow(0);
    return 0;
  }
  geom::THVNVector2d BasePointA() const override { return {}; }
  geom::THVNVector2d BasePointB() const override { return {}; }
  bool IsSelectSimilarArea() const override { return false; }
  void SetOnBeforeShow(std::function<void(int)> handler) override {
    BeforeShow = std::move(handler);
  }
  std::function<void(int)> BeforeShow;
};

// Whether the element's own scene object hangs in the viewer's scene.
bool MapShowsInViewer(view::element::TMXTSceneViewer& viewer, TMXTElementDrawObj& edo) {
  auto* object = dynamic_cast<view::scene::TGLBaseSceneObject*>(edo.GetSceneObjectIfAny());
  while (object && object != &viewer.SceneService().GetSceneRoot()) object = object->Parent();
  return object != nullptr;
}

// A bill row names no drawn element: each view shows its side's current floor (the walls the
// current layer lists) without changing the side. The base-point form's show takes the map's
// views down, so that the form's own views can take the same elements.
TEST_F(SketchMapCore, ARowWithoutElementsShowsTheCurrentFloorUntilTheBasePointFormShows) {
  auto form = std::make_shared<TMapOriginFormStub>();
  setup::VPQSetOriginPointFrm::SetActiveFormProvider([form] { return form; });
  OpenSample(SampleKvt());
  ASSERT_TRUE(form->BeforeShow) << "the map did not hook the base-point form";
  Select(true, {});
  Select(false, {});
  Map->RowChanged(TVPQGridLevel::glBill, TVPQTableKind::tkBill, kNoFinishElementType);
  for (const bool audit : {true, false}) {
    SCOPED_TRACE(audit ? "A" : "B");
    EXPECT_TRUE(Map->RowList(audit).empty());
    TMXTElementDrawObj* wall = Named(audit, "Q-南1");
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(MapShowsInViewer(Map->Viewer(audit), *wall));
    EXPECT_TRUE(wall->GetSceneObjectIfAny()->GetVisible());
    // Another floor's wall stays out.
    auto it = Container(audit).CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      TMXTElementDrawObj* edo = it->Current();
      if (edo && edo->GetElementTypeID() == 0 && edo->GetFloorID() != 1) {
        EXPECT_FALSE(MapShowsInViewer(Map->Viewer(audit), *edo)) << edo->GetName();
      }
    }
  }
  EXPECT_EQ(Project->IsModified(), ModifiedAtOpen);
  for (const bool audit : {true, false})
    EXPECT_FALSE(Map->Side(audit)->GetModel()->HasPendingChanges()) << "a side was changed";

  form->ShowModal();
  view::element::TMXTSceneViewer other;
  for (const bool audit : {true, false}) {
    TMXTElementDrawObj* wall = Named(audit, "Q-南1");
    EXPECT_FALSE(MapShowsInViewer(Map->Viewer(audit), *wall));
    mxt::TMXTEDODrawOperator::AddToScene(&other.SceneService(), wall,
                                         Container(audit).GetDisplayStyleService().get(), true);
    EXPECT_TRUE(MapShowsInViewer(other, *wall)) << (audit ? "A" : "B");
  }
  other.SceneService().ClearScene(false);
  // A map that goes lets go of the hook.
  Map.reset();
  EXPECT_FALSE(form->BeforeShow);
  setup::VPQSetOriginPointFrm::SetActiveFormProvider(nullptr);
}

}  // namespace
}  // namespace vpq
