/*
 * Merges selected elements through MergeEDOs and checks the message, the surviving elements, their
 * geometry and attributes, the table rows and the undo history. The fixture supplies a model with
 * a command log, a dialog service with prepared answers, and elements that each have a row of
 * their own. A test builds its pieces, calls Settle where the undo step matters, and then merges;
 * the list it passes in is cut down to the elements that are left. Refusals, a declined question
 * and an exception must leave the pieces as they were.
 */
#include "model/elements/element_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/exception.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/model_change.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/polyline_operator.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"
#include "platform/command_log.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Expected both for faces that do not touch and for beams that meet at a corner.
constexpr char kFailed[] = "合并失败，相接且在同一平面中的图元可以合并";

// A dialog service whose questions raise: an exception inside a merge.
class TRaisingDialogs : public base::TAnsweringDialogService {
 public:
  int ConfirmDlg(const std::string&, int, int) override { throw base::Exception("对话框失败"); }
};

class ElementMerge : public ::testing::Test {
 protected:
  // The resolver, the dialog service and the net factory are set globally, not per model, so
  // TearDown has to take them back.
  void SetUp() override {
    // The lambda holds this fixture's address and must not stay installed after the test.
    MXTEDOCommon::SetCommandLogResolver(
        [this](const std::shared_ptr<zeb::IZEBModel>&) -> std::shared_ptr<zeb::IZEBCommandLog> {
          return Log;
        });
    base::SetDialogService(Dialogs);
    MXTEDOCommon::SetPolyLineNetFactory(&MXTPolyLine::CreateNodeNet);
    RegisterShapeClasses();
    // The raft tests use type 48, which needs its row in the type table.
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 48}, {"Code", "RaftFD"}});
    // Private beam properties (the line shape reads the top elevation).
    auto schemaModel = Engine()->CreateModel(false);
    Schema = schemaModel->CreateDatabase("Schema");
    auto wall = Schema->CreateTable("Beam")->Schema();
    Data(*wall, "StartPtTopElev", kFloat);
    Data(*wall, "EndPtTopElev", kFloat);
    Data(*wall, "Grade", kInt);
    Data(*wall, "AxisOffset", kFloat);
    schemaModel->SetState(zeb::TZEBState::Ready);
    // The local handle ends with this function; the member keeps the schema's model alive for the
    // whole test.
    FSchemaModel = schemaModel;
  }
  void TearDown() override {
    MXTEDOCommon::SetCommandLogResolver(nullptr);
    MXTEDOCommon::SetPolyLineNetFactory(nullptr);
    base::SetDialogService(nullptr);
    // The elements are released here, while the model with their rows still exists.
    FEDOs.clear();
  }

  // A face piece of element `element` (its Element row made with its first piece).
  TMXTCustomModelEdo* Face(int element, int type, geom::THVNBox2d box) {
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox(box));
    shape->SetOutline(std::move(outline));
    return Add(element, type, std::move(shape));
  }
  TMXTCustomModelEdo* Beam(int element, THVNVector2d a, THVNVector2d b) {
    // Beams get the private schema, which makes the elevations, grade and offset settable for each
    // piece.
    auto* edo = Add(element, 15, std::make_unique<TMXTLineShape>(), Schema);
    // Both ends at 3000 make the beam level, so two pieces differ only where a test changes them.
    edo->GetPropValues()->SetPrivateValue("StartPtTopElev", 3000.0, false);
    edo->GetPropValues()->SetPrivateValue("EndPtTopElev", 3000.0, false);
    static_cast<TMXTLineShape*>(edo->GetShape())->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    return edo;
  }
  // Rows added by the fixture are no part of the merge's undo step.
  void Settle() { Model->TakePendingCommand(); }
  // The first piece of an element makes the element row and its drawing row; later pieces share
  // the element row and add only a drawing row. Two pieces can thus be merged as parts of the same
  // element. The fixture owns the result, and the returned pointer stays valid until TearDown,
  // even for a piece that was merged away.
  TMXTCustomModelEdo* Add(int element, int type, std::unique_ptr<TMXTShape> shape,
                          std::shared_ptr<zeb::IZEBDatabase> schema = nullptr) {
    TElementRows rows;
    // A new element starts with a count of 0, because operator[] creates the missing entry.
    auto& pieces = FPieces[element];
    if (pieces == 0) {
      rows = AddElement(*Model, element, type, 1, "E" + std::to_string(element));
    } else {
      rows.Element = Model->FindTable("Business", "Element")->ByID(element);
      // The count makes the id: the second piece of element 1 gets 1 * 10 + 1 = 11, next to 10 for
      // the first. An eleventh piece would run into the ids of element 2.
      rows.EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                        {{"ID", element * 10 + pieces}, {"ElementID", element}, {"FloorID", 1}});
    }
    ++pieces;
    auto edo = std::make_unique<TMXTCustomModelEdo>();
    edo->Create(nullptr, std::move(shape), PropValuesOf(rows, std::move(schema)));
    FEDOs.push_back(std::move(edo));
    return FEDOs.back().get();
  }
  int EDORows() const { return Model->FindTable("Business", "ElementDrawObj")->Count(); }
  static TMXTFaceShape& FaceShape(TMXTElementDrawObj* edo) {
    // Unchecked cast: use it only for elements made by Face.
    return static_cast<TMXTFaceShape&>(*edo->GetShape());
  }
  std::vector<std::string> UndoCaptions() const {
    std::vector<std::string> list;
    Log->GetUndoList(10, list);
    return list;
  }
  // Slopes along the bottom edge (y = y1) of a box-outlined face.
  static void SetBottomSlope(TMXTElementDrawObj* edo, double value) {
    auto& shape = FaceShape(edo);
    // Gives the shape one slot per edge before a slot is filled by index.
    shape.SyncEdgeInfoCount();
    const auto& polygon = shape.Outline().GetItems(0);
    const double y = polygon.Box().Y1;
    for (int e = 0; e < polygon.GetEdgeCount(); ++e) {
      auto edge = polygon.GetEdge(e);
      // Exact comparison works for a box outline, since y is taken from the same stored
      // coordinates. Only the edge with both ends at the bottom gets past this line.
      if (edge->StartPt().Y != y || edge->EndPt().Y != y) continue;
      auto info = std::make_unique<TRaftFDEdgeInfo>();
      info->SetValues({value});
      shape.SetEdgeInfo(e, std::move(info));
    }
  }

  // Declared before Log, whose initialiser uses it; members are initialised in the order of
  // declaration.
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::shared_ptr<zeb::IZEBModel> FSchemaModel;
  std::shared_ptr<zeb::IZEBDatabase> Schema;
  std::shared_ptr<zeb::TZEBStreamCommandLog> Log =
      std::make_shared<zeb::TZEBStreamCommandLog>(Model);
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  // Number of pieces made so far for each element id.
  std::map<int, int> FPieces;
  std::vector<std::unique_ptr<TMXTCustomModelEdo>> FEDOs;
};

// Each selection is a function, so its pieces come into being only when its row runs. The rows
// share one model and use different element ids, which keeps the pieces of one row apart from
// those of the others.
TEST_F(ElementMerge, RefusalsAndOutcomesWithTheirMessages) {
  struct TCase {
    const char* Name;
    std::function<std::vector<TMXTElementDrawObj*>()> Selection;
    bool Merged;
    std::string Message;
    // Length of the list after the call: unchanged after a refusal, one per remaining element
    // after a merge.
    std::size_t Left;
  };
  const std::vector<TCase> cases = {
      {"one element",
       [&] {
         return std::vector<TMXTElementDrawObj*>{Face(1, 19, {0, 0, 1000, 1000})};
       },
       false, "单个图元无法合并！", 1},
      {"a point element",
       [&] {
         // The two beams would fit together; the point element between them is enough to refuse
         // the whole selection.
         return std::vector<TMXTElementDrawObj*>{Beam(2, {0, 0}, {1000, 0}),
                                                 Add(3, 25, std::make_unique<TMXTPointShape>()),
                                                 Beam(2, {1000, 0}, {2000, 0})};
       },
       false, "点式图元不能合并", 3},
      {"different types",
       [&] {
         return std::vector<TMXTElementDrawObj*>{Face(4, 19, {0, 0, 1000, 1000}),
                                                 Face(5, 55, {1000, 0, 2000, 1000})};
       },
       false, "不同构件类型的图元不能合并", 2},
      {"different elements",
       [&] {
         return std::vector<TMXTElementDrawObj*>{Face(6, 19, {0, 0, 1000, 1000}),
                                                 Face(7, 19, {1000, 0, 2000, 1000})};
       },
       false, "不同属性的图元不能合并", 2},
      {"faces apart",
       [&] {
         return std::vector<TMXTElementDrawObj*>{Face(8, 19, {0, 0, 1000, 1000}),
                                                 Face(8, 19, {3000, 0, 4000, 1000})};
       },
       false, kFailed, 2},
      {"three slabs, two touching",
       [&] {
         // The touching slabs are first and third, so partners have to be found beyond direct
         // neighbours in the list. One merged slab and the separate one make the 2 in the message.
         return std::vector<TMXTElementDrawObj*>{Face(9, 19, {0, 0, 1000, 1000}),
                                                 Face(9, 19, {5000, 0, 6000, 1000}),
                                                 Face(9, 19, {1000, 0, 2000, 1000})};
       },
       true, "部分图元合并成功，合并结果为2个图元", 2},
      {"two touching slabs",
       [&] {
         // The slabs share only x = 500 to 1000 of the line y = 1000; part of an edge is enough.
         return std::vector<TMXTElementDrawObj*>{Face(10, 19, {0, 0, 1000, 1000}),
                                                 Face(10, 19, {500, 1000, 1500, 2000})};
       },
       true, "合并成功！", 1},
      {"beam pieces of one element on one line",
       [&] {
         return std::vector<TMXTElementDrawObj*>{Beam(11, {0, 0}, {1000, 0}),
                                                 Beam(11, {1000, 0}, {2500, 0})};
       },
       true, "合并成功！", 1},
      {"beam pieces meeting at a corner",
       [&] {
         return std::vector<TMXTElementDrawObj*>{Beam(12, {0, 0}, {1000, 0}),
                                                 Beam(12, {1000, 0}, {1000, 1000})};
       },
       false, kFailed, 2},
      {"an arc beam and a straight one",
       [&] {
         // The arc touches the straight beam at (1000, 0), so the refusal is due to mixing the two
         // kinds and not to a gap.
         auto* arc = Add(13, 15, std::make_unique<TMXTLineShape>(), Schema);
         static_cast<TMXTLineShape*>(arc->GetShape())
             ->SetLine(std::make_unique<geom::THVNArc2d>(
                 THVNVector2d(1000, 0), 1000.0, geom::THVNArcType::CCW, THVNVector2d(2000, 1000)));
         return std::vector<TMXTElementDrawObj*>{Beam(13, {0, 0}, {1000, 0}), arc};
       },
       false, "弧形与直线构件不能合并", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto list = c.Selection();
    Settle();
    // A leftover text shows whether the call really writes the message.
    std::string message = "old";
    EXPECT_EQ(MXTEDOCommon::MergeEDOs(list, &message), c.Merged);
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(list.size(), c.Left);
  }
}

TEST_F(ElementMerge, MergedSlabsAreOneUndoStep) {
  auto* a = Face(1, 19, {0, 0, 1000, 1000});
  auto* b = Face(1, 19, {1000, 0, 2000, 1000});
  // The stored geometry of the first piece, compared again after the undo.
  const auto geoBefore = a->GetEDORecord()->GetValue("GeoData");
  const int rowsBefore = EDORows();
  Settle();
  std::vector<TMXTElementDrawObj*> list{a, b};
  std::string message;
  ASSERT_TRUE(MXTEDOCommon::MergeEDOs(list, &message));
  // The later piece survives with the union outline; the earlier one is gone.
  ASSERT_EQ(list, std::vector<TMXTElementDrawObj*>{b});
  EXPECT_NEAR(FaceShape(b).Outline().Area(), 2000000, 1e-6);
  // The object is only marked as deleted; the fixture still owns it, so asking it is allowed.
  EXPECT_TRUE(a->IsDeleted());
  EXPECT_EQ(EDORows(), rowsBefore - 1);
  // Exactly one entry: the removed row and the changed outline belong to the same step.
  EXPECT_EQ(UndoCaptions(), std::vector<std::string>{"撤销 “合并图元” 的操作"});
  Log->Undo();
  EXPECT_EQ(EDORows(), rowsBefore);
  // Id 10 is the row of the first piece, which the merge had removed; undo brings it back with its
  // old geometry.
  EXPECT_EQ(Model->FindTable("Business", "ElementDrawObj")->ByID(10)->GetValue("GeoData"),
            geoBefore);
}

// The elevation model refers to outline vertices by index, and the union has other vertices than
// the survivor had. The plane therefore has to be expressed anew for the merged outline.
TEST_F(ElementMerge, MergedFaceKeepsTheSlopedTopOfTheSurvivor) {
  auto* b = Face(1, 19, {0, 0, 1000, 1000});
  auto* a = Face(1, 19, {1000, 0, 2000, 1000});
  // Both tops on the plane z = 0.1 x (the survivor is the later piece).
  for (auto* edo : {a, b}) {
    auto& shape = FaceShape(edo);
    shape.SetElevKind(1);
    auto& model = static_cast<TMXT3PtElevInfo&>(shape.GetFaceElevInfo());
    const auto& p = shape.Outline().GetItems(0);
    // Height follows from the corner's own x, so a corner at x = 1000 gets 100 in either piece and
    // the two tops form one plane.
    model.GetPoint1() = {0, 0.1 * p.Point(0).X};
    model.GetPoint2() = {1, 0.1 * p.Point(1).X};
    model.GetPoint3() = {2, 0.1 * p.Point(2).X};
  }
  std::vector<TMXTElementDrawObj*> list{b, a};
  std::string message;
  ASSERT_TRUE(MXTEDOCommon::MergeEDOs(list, &message)) << message;
  auto& merged = FaceShape(a);
  EXPECT_EQ(merged.GetElevKind(), 1);
  // x = 0 belonged to the piece that disappears. The survivor's own corners start at x = 1000, so
  // this point shows that the plane reaches across the whole union.
  EXPECT_NEAR(merged.GetTopElevAt({0, 500}), 0, 1e-6);
  EXPECT_NEAR(merged.GetTopElevAt({500, 500}), 50, 1e-6);
  EXPECT_NEAR(merged.GetTopElevAt({2000, 0}), 200, 1e-6);
}

TEST_F(ElementMerge, DifferingRaftSlopesAreAskedOnceAndNoCancelsEverything) {
  // Three rafts in a row; the bottom slopes differ, so each union asks unless told once.
  const auto rafts = [&](int element) {
    std::vector<TMXTElementDrawObj*> list;
    for (int i = 0; i < 3; ++i) {
      auto* raft = Face(element, 48, {1000.0 * i, 0, 1000.0 * (i + 1), 1000});
      SetBottomSlope(raft, 100.0 * (i + 1));
      list.push_back(raft);
    }
    return list;
  };
  // One answer is prepared although joining three rafts takes two unions; the first yes has to
  // hold for the rest of the run.
  Dialogs->QueueAnswer(base::kMrYes);
  auto list = rafts(1);
  Settle();
  std::string message;
  EXPECT_TRUE(MXTEDOCommon::MergeEDOs(list, &message));
  EXPECT_EQ(message, "合并成功！");
  EXPECT_EQ(Dialogs->Texts(),
            std::vector<std::string>{"边坡信息不一致，所有边坡将自动删除，是否继续？"});

  // Declined: model, elements and undo history as before.
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrNo);
  const auto undoBefore = UndoCaptions();
  auto second = rafts(2);
  const int rowsBefore = EDORows();
  const auto geoBefore = second[2]->GetEDORecord()->GetValue("GeoData");
  // Merging works on a copy of the list, and second keeps the pointers for the checks afterwards.
  list = second;
  Settle();
  EXPECT_FALSE(MXTEDOCommon::MergeEDOs(list, &message));
  // The user gave the answer, so no further message is reported.
  EXPECT_EQ(message, "");
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_EQ(EDORows(), rowsBefore);
  EXPECT_EQ(UndoCaptions(), undoBefore);
  EXPECT_EQ(second[2]->GetEDORecord()->GetValue("GeoData"), geoBefore);
  // The outline in memory must be unchanged too, not just the stored row: 1000 * 1000 is one raft.
  EXPECT_NEAR(FaceShape(second[2]).Outline().Area(), 1000000, 1e-6);
}

// Equal slopes on the two bottom edges raise no question. The edges, 1000 long each, become one
// edge of 2000, which carries the slope once.
TEST_F(ElementMerge, EqualRaftSlopesCarryOverToTheMergedEdge) {
  auto* a = Face(1, 48, {0, 0, 1000, 1000});
  auto* b = Face(1, 48, {1000, 0, 2000, 1000});
  SetBottomSlope(a, 100);
  SetBottomSlope(b, 100);
  Settle();
  std::vector<TMXTElementDrawObj*> list{a, b};
  std::string message;
  ASSERT_TRUE(MXTEDOCommon::MergeEDOs(list, &message));
  EXPECT_TRUE(Dialogs->Texts().empty());
  auto& merged = FaceShape(list.front());
  const auto& polygon = merged.Outline().GetItems(0);
  int carried = 0;
  for (int e = 0; e < polygon.GetEdgeCount(); ++e) {
    // Empty slots give null here as well, so only edges with a slope are counted.
    const auto* info = dynamic_cast<const TRaftFDEdgeInfo*>(merged.GetEdgeInfo(e));
    if (!info) continue;
    ++carried;
    EXPECT_EQ(info->GetValues(), std::vector<double>{100});
    EXPECT_NEAR(polygon.GetEdge(e)->Length(), 2000, 1e-6);
    EXPECT_NEAR(polygon.GetEdge(e)->StartPt().Y, 0, 1e-6);
  }
  // Guards the loop: without a slope on some edge, its checks would not have run at all.
  EXPECT_EQ(carried, 1);
}

// The step edges hold the same value 150 on each slab, and still the question comes: unlike equal
// raft slopes, they are not carried over. One answer covers the whole run, and a no ends it with
// an empty message and the list intact.
TEST_F(ElementMerge, EdgeAttributeQuestionsAreAskedOnceAndNoEndsTheRunSilently) {
  const auto steps = [&](int element) {
    std::vector<TMXTElementDrawObj*> list;
    for (int i = 0; i < 3; ++i) {
      auto* slab = Face(element, 19, {1000.0 * i, 0, 1000.0 * (i + 1), 1000});
      auto& shape = FaceShape(slab);
      shape.SyncEdgeInfoCount();
      auto step = std::make_unique<TFootStepEdgeInfo>();
      step->SetValue(150);
      // Slot 0 is enough, as the question depends on the presence of a step and not on which edge
      // has it.
      shape.SetEdgeInfo(0, std::move(step));
      list.push_back(slab);
    }
    return list;
  };
  const std::string question = "合并有踏步边的图元，所有踏步边将自动删除，是否继续？";
  Dialogs->QueueAnswer(base::kMrNo);
  auto list = steps(1);
  Settle();
  std::string message = "old";
  EXPECT_FALSE(MXTEDOCommon::MergeEDOs(list, &message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(list.size(), 3u);
  // A declined merge must not leave an empty step in the history.
  EXPECT_FALSE(Log->CanUndo());
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{question});

  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  list = steps(2);
  Settle();
  EXPECT_TRUE(MXTEDOCommon::MergeEDOs(list, &message));
  EXPECT_EQ(message, "合并成功！");
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{question});
  // The merged outline starts with empty edge attributes.
  auto& merged = FaceShape(list.front());
  for (int e = 0; e < merged.GetEdgeInfoCount(); ++e) EXPECT_EQ(merged.GetEdgeInfo(e), nullptr);
}

// s1 and s2 touch and could be merged, while s0 stands apart and brings in the question that
// raises. After the exception neither of the two may show a trace of a merge, in the rows or in
// memory.
TEST_F(ElementMerge, AnExceptionInsideAFaceMergeCancelsTheRun) {
  auto* s0 = Face(1, 19, {3000, 0, 4000, 1000});
  auto* s1 = Face(1, 19, {0, 0, 1000, 1000});
  auto* s2 = Face(1, 19, {1000, 0, 2000, 1000});
  // s0 carries a floor-finish edge: its pair asks, and the question raises.
  auto& shape = FaceShape(s0);
  shape.SyncEdgeInfoCount();
  auto finish = std::make_unique<TFloorFinishEdgeInfo>();
  finish->SetValue(100);
  shape.SetEdgeInfo(0, std::move(finish));
  // Takes the place of the service set in SetUp; TearDown removes this one in the same way.
  base::SetDialogService(std::make_shared<TRaisingDialogs>());
  const int rowsBefore = EDORows();
  const auto geoBefore = s2->GetEDORecord()->GetValue("GeoData");
  Settle();
  std::vector<TMXTElementDrawObj*> list{s0, s1, s2};
  std::string message;
  // The exception must reach the caller after the cleanup, not be turned into a message.
  EXPECT_THROW(MXTEDOCommon::MergeEDOs(list, &message), base::Exception);
  EXPECT_EQ(EDORows(), rowsBefore);
  EXPECT_FALSE(s1->IsDeleted());
  EXPECT_EQ(s2->GetEDORecord()->GetValue("GeoData"), geoBefore);
  EXPECT_NEAR(FaceShape(s2).Outline().Area(), 1000000, 1e-6);
  EXPECT_FALSE(Log->CanUndo());
  // A depth left above zero would make later changes look nested in a run that has already ended.
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

// The pieces rise by 300 over 1000 and by 450 over 1500, both 0.3, so they lie on one sloped line.
// The merged beam takes its start elevation from the first piece and its end elevation from the
// second.
TEST_F(ElementMerge, BeamPiecesDifferingOnlyInElevationsMergeAndLoseTheirHaunches) {
  // One slope over both: 3000 to 3300 over 1000, then 3300 to 3750 over 1500.
  auto* a = Beam(1, {0, 0}, {1000, 0});
  auto* b = Beam(1, {1000, 0}, {2500, 0});
  a->GetPropValues()->SetPrivateValue("EndPtTopElev", 3300.0, false);
  b->GetPropValues()->SetPrivateValue("StartPtTopElev", 3300.0, false);
  b->GetPropValues()->SetPrivateValue("EndPtTopElev", 3750.0, false);
  // Set on one piece only, and the merge still goes through; the differing grade further down
  // stops it.
  b->GetPropValues()->SetPrivateValue("AxisOffset", 50.0, false);
  auto haunch = std::make_unique<TBeamHaunchedInfo>();
  haunch->SetFirstSize(600);
  haunch->SetSecondSize(200);
  static_cast<TMXTLineShape*>(a->GetShape())->AddHaunchInfo(std::move(haunch));
  Settle();
  std::vector<TMXTElementDrawObj*> list{a, b};
  std::string message;
  ASSERT_TRUE(MXTEDOCommon::MergeEDOs(list, &message));
  // For beams the first piece survives here, whereas for slabs it was the later one.
  ASSERT_EQ(list, std::vector<TMXTElementDrawObj*>{a});
  const auto* axis = static_cast<TMXTLineShape*>(a->GetShape())->GetLine();
  EXPECT_EQ(axis->StartPt(), THVNVector2d(0, 0));
  EXPECT_EQ(axis->EndPt(), THVNVector2d(2500, 0));
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_EQ(a->GetPropValues()->GetFloat("StartPtTopElev"), 3000.0);
  EXPECT_EQ(a->GetPropValues()->GetFloat("EndPtTopElev"), 3750.0);
  // The haunch was on the surviving piece itself, so it is removed and not merely left uncopied.
  EXPECT_EQ(static_cast<TMXTLineShape*>(a->GetShape())->GetHaunchCount(), 0);

  // Another private value differs: refused.
  auto* c = Beam(2, {0, 1000}, {1000, 1000});
  auto* d = Beam(2, {1000, 1000}, {2000, 1000});
  // Level beams in one line that differ only in this value, so the refusal can have no other
  // cause.
  d->GetPropValues()->SetPrivateValue("Grade", 50, false);
  list = {c, d};
  EXPECT_FALSE(MXTEDOCommon::MergeEDOs(list, &message));
  EXPECT_EQ(message, "不同属性的图元不能合并");
}

// Dividing an arc adds a vertex but must keep the curve: the area stays pi * 1000 * 1000. The edge
// slots have to grow along with the vertices, to 3.
TEST(SplitFirstArcVertex, ACircleGainsAThirdVertex) {
  TMXTFaceShape shape;
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromCircle({0, 0}, 1000));
  shape.SetOutline(std::move(outline));
  MXTEDOCommon::SplitFirstArcVertex(shape);
  const auto& p = shape.Outline().GetItems(0);
  ASSERT_EQ(p.Count(), 3);
  EXPECT_NEAR(p.Area(), geom::kPi * 1000 * 1000, 1);
  EXPECT_EQ(shape.GetEdgeInfoCount(), 3);
  // A square is left alone.
  outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 10, 10}));
  shape.SetOutline(std::move(outline));
  MXTEDOCommon::SplitFirstArcVertex(shape);
  // Without an arc there is nothing to divide, so the four corners remain.
  EXPECT_EQ(shape.Outline().GetItems(0).Count(), 4);
}

}  // namespace
}  // namespace mxt::test
