// Beam identification on a floor's drawing: the widest label, leaders, span counts carried
// along a beam line, the default section, relative elevations, end caps, range runs across
// the box's edge, the question before the automatic run (one undo step), and the picked
// beam with its preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_actions_fixture.h"
#include "cad/cad_beam_identifier.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_span_infos.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
#include "model/core/selection_set.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

inline constexpr char kBeamBorderLayer[] = "BEAM";
inline constexpr char kBeamLabelLayer[] = "BEAM_TEXT";

// Far from the sample's own elements.
constexpr double kBeamX = 200000;
constexpr double kBeamY = 200000;

class TBeamIdentifyTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    RegisterBeamIdentifiers();
    Drawing->FindOrCreateLayer(kBeamBorderLayer, cadlt::BeamBorder);
    Drawing->FindOrCreateLayer(kBeamLabelLayer, cadlt::BeamLabel);
    Elements = Model->FindTable("Business", "Element");
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }

  std::unique_ptr<TMXTCADBeamIdentifier> Identifier() {
    return TMXTCadIdentifier::Create<TMXTCADBeamIdentifier>(&ActionView, Project.get());
  }
  TMXTCADLineEDO* Border(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine(kBeamBorderLayer, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }
  TMXTCADLineEDO* LabelLine(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine(kBeamLabelLayer, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }
  TMXTCADTextEDO* Label(const std::string& text, double x, double y, double angle = 0) {
    return Drawing->AddText(kBeamLabelLayer, text, CADTextPlace(x, y, angle), 0xFF00, cadva::Bottom,
                            cadha::Left, 300);
  }
  // The two borders of a vertical beam from y1 to y2 whose left border lies at x.
  std::vector<TMXTCADLineEDO*> VerticalBeam(double x, double y1, double y2, double width) {
    return {Border(x, y1, x, y2), Border(x + width, y1, x + width, y2)};
  }
  std::vector<TMXTCADLineEDO*> HorizontalBeam(double y, double x1, double x2, double width) {
    return {Border(x1, y, x2, y), Border(x1, y + width, x2, y + width)};
  }
  void SetOption(const char* name, int value) {
    auto options = Model->FindTable("Business", "CADOptions");
    ASSERT_NE(options, nullptr);
    ASSERT_GT(options->Count(), 0);
    options->Item(0)->SetAsInteger(name, value);
  }
  std::int32_t Floor() const { return Drawing->GetFloorID(); }
  // The beams (15, 47) of the current floor.
  std::vector<TMXTElementDrawObj*> Beams() const {
    std::vector<TMXTElementDrawObj*> beams;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Floor(), TMXTElementTypeSet{kBeamTypeID, kFDBeamTypeID}, true);
    for (it->First(); !it->Eof(); it->Next()) beams.push_back(it->Current());
    return beams;
  }
  // The beams drawn by a test (the sample's lie far away).
  std::vector<TMXTElementDrawObj*> NewBeams() const {
    std::vector<TMXTElementDrawObj*> beams;
    for (auto* beam : Beams()) {
      auto* shape = dynamic_cast<TMXTLineShape*>(beam->GetShape());
      if (shape && shape->GetLine() && shape->GetLine()->StartPt().X > kBeamX - 50000)
        beams.push_back(beam);
    }
    return beams;
  }
  static const geom::THVNCustomLine2d& LineOf(TMXTElementDrawObj* beam) {
    return *dynamic_cast<TMXTLineShape*>(beam->GetShape())->GetLine();
  }
  std::int32_t GeoInt(TMXTElementDrawObj* beam, const char* field) const {
    auto geo = MXTModelDBUtils::GetElementGeoRecord(beam->GetElementRecord());
    return geo && geo->HasField(field) ? geo->GetAsInteger(field) : -1;
  }
  std::string TypeName(TMXTElementDrawObj* beam) const {
    return beam->GetElementRecord()->GetAsString("Description");
  }

  std::shared_ptr<zeb::IZEBTable> Elements;
};

TEST_F(TBeamIdentifyTest, MaximumWidthIsTheWidestLabelUpTo5000UnlessTheOptionIsLarger) {
  struct TCase {
    std::vector<std::string> Labels;
    int Option;
    double Width;
  };
  const TCase cases[] = {
      {{"KL1(2) 250×500", "6000×700", "KL3"}, 400, 5000},
      {{"KL1(2) 250×500", "6000×700"}, 6000, 6000},
      {{"KL1(2) 250×500"}, 400, 400},
      {{"KL1(2) 250×500"}, 0, 250},
      {{"KL3"}, 0, 0},
  };
  for (const TCase& c : cases) {
    for (auto* edo : *Drawing->GetLayerEdos(kBeamLabelLayer)) edo->SetTag(0);
    while (!Drawing->GetLayerEdos(kBeamLabelLayer)->empty())
      Drawing->GetLayerEdos(kBeamLabelLayer)->back()->Delete();
    for (std::size_t i = 0; i < c.Labels.size(); ++i) Label(c.Labels[i], kBeamX, kBeamY + i * 1000);
    SetOption("CADNoLabelBeamMaxWidth", c.Option);
    auto identifier = Identifier();
    EXPECT_EQ(identifier->GetMaxWidth(), c.Width) << c.Labels.front() << " " << c.Option;
    // Computed once per identifier (0 counts as not yet computed).
    Label("KL9 4000×800", kBeamX, kBeamY - 1000);
    if (c.Width > 0) EXPECT_EQ(identifier->GetMaxWidth(), c.Width);
  }
}

TEST_F(TBeamIdentifyTest, ElevationOfKindOneReplacesTheRelativeTail) {
  struct TCase {
    const char* Text;
    const char* Value;
    const char* Expected;
  };
  const TCase cases[] = {
      {"层顶标高-0.100", "0.05", "层顶标高+0.05"},
      {"层顶标高-0.100", "-0.2", "层顶标高-0.2"},
      {"层顶标高-0.100", "0", "层顶标高"},
      {"层顶标高+1.2", "0.1234", "层顶标高+0.123"},
      {"层顶标高", "abc", "层顶标高"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TMXTCADBeamIdentifier::RelativeElevationText(c.Text, c.Value), c.Expected)
        << c.Text << " " << c.Value;
}

}  // namespace
}  // namespace mxt::test
