#pragma once

// The sample's floor plan read back into its linear elements as a user reads it: side A of the
// generated sample opened with its drawing (the CAD commands' fixture), its first floor
// stripped of its walls, beams, doors and windows (parts of composites such as a stair stay),
// the sample plan drawing read at its own coordinates into the floor's drawing, and the real
// wall, beam and opening identifiers behind the identify kinds. The plan's layers are given
// their types before the read, as the border extraction would: the walls are masonry, so
// their borders lie on a masonry layer.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "cad/cad_actions_fixture.h"
#include "cad/cad_beam_identifier.h"
#include "cad/cad_converter.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_opening_identifier.h"
#include "cad/cad_wall_identifier.h"
#include "cad/dxf_reader.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/core/model_db_utils.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_type_ids.h"

namespace mxt::test {

inline constexpr std::int32_t kPlanLinearFloor = 1;
// The widest gap the plan leaves in a wall (a 1500 window): wall pieces across it are one wall.
inline constexpr std::int32_t kPlanWallGap = 1500;

class TCADPlanLinearTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    if (HasFatalFailure()) return;
    MXTCadIdentifierClasses::UnregisterAll();
    RegisterWallIdentifiers();
    RegisterBeamIdentifiers();
    RegisterOpeningIdentifiers();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    // The wall and beam runs ask before they start.
    Dialogs->SetDefaultAnswer(base::kMrYes);
    ASSERT_EQ(Drawing->GetFloorID(), kPlanLinearFloor);
    Sample = samplegen::BuildCommonPlan({});
    // Openings first: they stand in the walls.
    for (const TMXTElementTypeSet& types :
         {TMXTElementTypeSet{samplegen::kDoor, samplegen::kWindow},
          TMXTElementTypeSet{samplegen::kWall, samplegen::kBeam}})
      for (TMXTElementDrawObj* edo : OnFloor(types))
        if (!edo->GetCompositeParent()) edo->Delete(0);
    // The stripped floor is where the test starts, not a step it can undo.
    Model->TakePendingCommand();
    Drawing->FindOrCreateLayer("WALL", cadlt::MasonryWallBorder);
    Drawing->FindOrCreateLayer("BEAM", cadlt::BeamBorder);
    Drawing->FindOrCreateLayer("BEAM_TEXT", cadlt::BeamLabel);
    Drawing->FindOrCreateLayer("WINDOW_TEXT", cadlt::OpeningLabel);
    TMXTCADConverter converter(Drawing, 1, 1);
    ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(
        converter, std::string(ZEB_PLANS_DIR) + "/plan.dxf", false));
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }

  std::vector<TMXTElementDrawObj*> OnFloor(const TMXTElementTypeSet& types) {
    std::vector<TMXTElementDrawObj*> edos;
    auto it =
        Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(kPlanLinearFloor, types, false);
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) edos.push_back(it->Current());
    return edos;
  }
  // The elements of the types on the floor that no composite holds.
  std::vector<TMXTElementDrawObj*> OwnOnFloor(const TMXTElementTypeSet& types) {
    std::vector<TMXTElementDrawObj*> edos;
    for (TMXTElementDrawObj* edo : OnFloor(types))
      if (!edo->GetCompositeParent()) edos.push_back(edo);
    return edos;
  }
  TRecordPtr TypeOf(const TMXTElementDrawObj& edo) {
    return Model->FindTable("Business", "Element")->ByID(MXTElementDrawObj::GetElementID(edo));
  }
  std::string Digest() { return zeb::test::Digest(*Model); }
  std::vector<std::string> Steps() {
    std::vector<std::string> captions;
    Log()->GetUndoList(100000, captions);
    return captions;
  }

  // The sample's own elements of the type on the floor, as the plan draws them: walls and
  // beams with their two points, doors and windows in their host walls; none that a composite
  // holds (their drawing stays on the stripped floor).
  std::vector<const samplegen::TSampleElement*> SampleOf(int typeID) const {
    std::vector<const samplegen::TSampleElement*> elements;
    for (const auto& e : Sample.Elements) {
      if (e.FloorID != kPlanLinearFloor || e.TypeID != typeID || e.DrawingOf != 0 ||
          e.CompositeKey != 0 || e.ParamSubID >= 0)
        continue;
      const bool opening = typeID == samplegen::kDoor || typeID == samplegen::kWindow;
      if (opening ? e.ParentKey != 0 : e.Points.size() == 2) elements.push_back(&e);
    }
    return elements;
  }
  // The ElementIDs of the floor's wall types, as the wall type choice passes them.
  std::string SampleWallTypeIDs() {
    std::vector<std::string> ids;
    auto elements = Model->FindTable("Business", "Element");
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") == samplegen::kWall &&
          row->GetAsInteger("FloorID") == kPlanLinearFloor)
        ids.push_back(std::to_string(row->ID()));
    }
    return base::Join(ids, ",");
  }

  // The ElementID of the floor's wall type of that name, as the wall type choice passes it;
  // empty when there is none.
  std::string SampleWallTypeID(const std::string& name) {
    auto elements = Model->FindTable("Business", "Element");
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") == samplegen::kWall &&
          row->GetAsInteger("FloorID") == kPlanLinearFloor &&
          row->GetAsString("Description") == name)
        return std::to_string(row->ID());
    }
    return {};
  }
  // What a window box dragged over the drawing selects, as a range run reads it: the lines and
  // texts lying wholly inside the box.
  void SelectInWindow(const geom::THVNBox2d& box) {
    auto selection = Drawing->GetSelectionService();
    ASSERT_NE(selection, nullptr);
    selection->Clear();
    for (TMXTCADElementDrawObj* edo : Drawing->FindEdosInRect(box, 0, true)) {
      const TMXTBox3d b = edo->GetBox();
      if (b.MinX >= box.X1 && b.MaxX <= box.X2 && b.MinY >= box.Y1 && b.MaxY <= box.Y2)
        selection->Add(edo, false);
    }
  }

  // The automatic wall run of the identify kind with the sample's wall types, as an identify
  // state runs it: one model change under the run's caption.
  void RunWalls(std::int32_t kind) {
    const std::string types = SampleWallTypeIDs();
    RunCADIdentification(Project.get(), "自动识别墙", [&] {
      return TMXTIdentifyCADOpter::AutoIdentify(&ActionView, Project.get(), kPlanWallGap, types,
                                                kind);
    });
  }

  // The range wall run (the wall kinds' third) over the box with the chosen wall types, on
  // what the box selected, as a range state runs it: one model change under the run's caption.
  void RunWallsInRange(const geom::THVNBox2d& box, const std::string& types) {
    RunCADIdentification(Project.get(), "框选识别墙", [&] {
      return TMXTIdentifyCADOpter::IdentifyInRange(&ActionView, Project.get(), kPlanWallGap, types,
                                                   {box.X1, box.Y1}, {box.X2, box.Y2}, 7);
    });
    Drawing->GetSelectionService()->Clear();
  }

  // The centre line of a line element, nil for another shape.
  static std::unique_ptr<geom::THVNCustomLine2d> CentreOf(TMXTElementDrawObj& edo) {
    const auto* shape = dynamic_cast<TMXTLineShape*>(edo.GetShape());
    return shape ? shape->GetCenterLine() : nullptr;
  }
  // The element of the list whose centre line runs between the sample element's two points
  // (either way round), nil when none.
  static TMXTElementDrawObj* AlongSample(const std::vector<TMXTElementDrawObj*>& edos,
                                         const samplegen::TSampleElement& e) {
    return AlongLine(edos, {e.Points[0].X, e.Points[0].Y}, {e.Points[1].X, e.Points[1].Y});
  }
  static TMXTElementDrawObj* AlongLine(const std::vector<TMXTElementDrawObj*>& edos,
                                       const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
    for (TMXTElementDrawObj* edo : edos) {
      const auto line = CentreOf(*edo);
      if (!line) continue;
      if ((line->StartPt().IsEqualTo(a, 1) && line->EndPt().IsEqualTo(b, 1)) ||
          (line->StartPt().IsEqualTo(b, 1) && line->EndPt().IsEqualTo(a, 1)))
        return edo;
    }
    return nullptr;
  }
  // The element's straight centre line passes through both of the sample element's points.
  static bool CoversSample(TMXTElementDrawObj& edo, const samplegen::TSampleElement& e) {
    const auto line = CentreOf(edo);
    if (!line || line->IsArc()) return false;
    const geom::THVNVector2d a = line->StartPt(), d = line->EndPt() - a;
    const double length = d.Length();
    if (length <= 0) return false;
    for (const auto& p : e.Points) {
      const geom::THVNVector2d v{p.X - a.X, p.Y - a.Y};
      const double along = (v.X * d.X + v.Y * d.Y) / length;
      const double across = std::abs(v.X * d.Y - v.Y * d.X) / length;
      if (across > 1 || along < -1 || along > length + 1) return false;
    }
    return true;
  }
  // The elements' centre lines, for a failure message.
  static std::string DescribeLines(const std::vector<TMXTElementDrawObj*>& edos) {
    std::string text;
    for (TMXTElementDrawObj* edo : edos)
      if (const auto line = CentreOf(*edo))
        text += base::Format("(%.0f,%.0f)-(%.0f,%.0f) ", {line->StartPt().X, line->StartPt().Y,
                                                          line->EndPt().X, line->EndPt().Y});
    return text;
  }
  static geom::THVNVector2d InsertPointOf(TMXTElementDrawObj& edo) {
    const auto* shape = dynamic_cast<TMXTPointShape*>(edo.GetShape());
    return shape ? shape->GetInsertPoint2d() : geom::THVNVector2d{};
  }

  samplegen::TSamplePlan Sample;
};

}  // namespace mxt::test
