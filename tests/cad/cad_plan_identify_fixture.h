#pragma once

// The sample's floor plan identified as a user identifies it: side A of the generated sample
// opened with its drawing (the CAD commands' fixture), its first floor stripped of its columns
// and pile caps, the sample plan drawing read at its own coordinates into the floor's drawing,
// and the real column and foundation identifiers behind the automatic commands. The column
// layers of the plan are given their types before the read, as the border extraction would;
// the pile-cap layers carry theirs in their names.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cad/cad_actions_fixture.h"
#include "cad/cad_column_identifier.h"
#include "cad/cad_converter.h"
#include "cad/cad_foundation_identifiers.h"
#include "cad/cad_identifier_base.h"
#include "cad/dxf_reader.h"
#include "engine/engine_fixture.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/elements/foundation_elements.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_type_ids.h"

namespace mxt::test {

inline constexpr char kPlanColumnLayer[] = "COLU";
inline constexpr char kPlanColumnLabelLayer[] = "COLU_TEXT";
inline constexpr std::int32_t kPlanFloor = 1;

class TCADPlanIdentifyTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    if (HasFatalFailure()) return;
    MXTCadIdentifierClasses::UnregisterAll();
    RegisterColumnIdentifiers();
    RegisterFoundationIdentifiers();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    ASSERT_EQ(Drawing->GetFloorID(), kPlanFloor);
    for (TMXTElementDrawObj* edo : OnFloor({kColumnTypeID, kTieColumnTypeID, kPileCapType}))
      edo->Delete(0);
    // The stripped floor is where the test starts, not a step it can undo.
    Model->TakePendingCommand();
    Drawing->FindOrCreateLayer(kPlanColumnLayer, cadlt::ColumnBorder);
    Drawing->FindOrCreateLayer(kPlanColumnLabelLayer, cadlt::ColumnLabel);
    TMXTCADConverter converter(Drawing, 1, 1);
    ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(
        converter, std::string(ZEB_PLANS_DIR) + "/plan.dxf", false));
    Sample = samplegen::BuildCommonPlan({});
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }

  std::vector<TMXTElementDrawObj*> OnFloor(const TMXTElementTypeSet& types) {
    std::vector<TMXTElementDrawObj*> edos;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(kPlanFloor, types, false);
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) edos.push_back(it->Current());
    return edos;
  }
  TRecordPtr TypeOf(const TMXTElementDrawObj& edo) {
    return Model->FindTable("Business", "Element")->ByID(MXTElementDrawObj::GetElementID(edo));
  }
  std::string Digest() { return zeb::test::Digest(*Model); }
  // Every undo step of the model's log, the latest first.
  std::vector<std::string> Steps() {
    std::vector<std::string> captions;
    Log()->GetUndoList(100000, captions);
    return captions;
  }

  // The sample's columns of the floor.
  std::vector<const samplegen::TSampleElement*> SampleColumns() const {
    std::vector<const samplegen::TSampleElement*> columns;
    for (const auto& e : Sample.Elements)
      if (e.FloorID == kPlanFloor && e.TypeID == samplegen::kColumn && e.DrawingOf == 0 &&
          e.Points.size() == 1)
        columns.push_back(&e);
    return columns;
  }
  // The corners of the sample's axis grid, where the plan draws its pile caps.
  std::vector<geom::THVNVector2d> GridCorners() const {
    double x = Sample.Grid.Origin.X, y = Sample.Grid.Origin.Y;
    std::vector<double> xs, ys;
    for (double s : Sample.Grid.Bays) xs.push_back(x += s);
    for (double s : Sample.Grid.Depths) ys.push_back(y += s);
    std::vector<geom::THVNVector2d> corners;
    if (xs.empty() || ys.empty()) return corners;
    for (double cx : {xs.front(), xs.back()})
      for (double cy : {ys.front(), ys.back()}) corners.push_back({cx, cy});
    return corners;
  }

  samplegen::TSamplePlan Sample;
};

}  // namespace mxt::test
