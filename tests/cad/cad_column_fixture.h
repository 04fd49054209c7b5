#pragma once

// Column and column-detail identification run as the CAD menu runs them, on side A of the
// generated sample (the CAD actions' fixture) with the column identifiers registered: a
// border layer "COLU" (type 3) and a label layer "COLU_TEXT" (type 4) on the drawing of the
// current floor, and helpers that draw borders, labels and dimensions there. Drawings sit
// far from the sample's own elements so that nothing of the sample is in their way.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_actions_fixture.h"
#include "cad/cad_column_detail_identifier.h"
#include "cad/cad_column_identifier.h"
#include "cad/cad_draw_objects.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"

namespace mxt::test {

inline constexpr char kColumnBorderLayer[] = "COLU";
inline constexpr char kColumnLabelLayer[] = "COLU_TEXT";

// Draws on a drawing's column layers.
class TColumnDrawer {
 public:
  explicit TColumnDrawer(TMXTCADEdoContainer* drawing) : FDrawing(drawing) {
    FDrawing->FindOrCreateLayer(kColumnBorderLayer, cadlt::ColumnBorder);
    FDrawing->FindOrCreateLayer(kColumnLabelLayer, cadlt::ColumnLabel);
  }

  TMXTCADLineEDO* Segment(const char* layer, geom::THVNVector2d a, geom::THVNVector2d b) {
    return FDrawing->AddLine(layer, 0, CADSegment(a.X, a.Y, b.X, b.Y), 0xFF, 0);
  }
  // The closed outline through the points, one border line per edge.
  std::vector<TMXTCADLineEDO*> Border(const std::vector<geom::THVNVector2d>& points) {
    std::vector<TMXTCADLineEDO*> lines;
    for (std::size_t i = 0; i < points.size(); ++i)
      lines.push_back(Segment(kColumnBorderLayer, points[i], points[(i + 1) % points.size()]));
    return lines;
  }
  std::vector<TMXTCADLineEDO*> Rect(double x, double y, double w, double h) {
    return Border({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
  }
  TMXTCADTextEDO* Label(const std::string& text, double x, double y, double angle = 0,
                        double height = 3) {
    return FDrawing->AddText(kColumnLabelLayer, text, CADTextPlace(x, y, angle), 0xFF00,
                             cadva::Bottom, cadha::Left, height);
  }
  // A dimension of the edge a-b drawn `offset` to its right (outside a counter-clockwise
  // outline): extension lines from near the edge out past the dimension line, tick marks
  // where they cross it, and the value's text (none when empty) over its middle. shift moves the
  // dimension line along the edge and stretch makes it that many times the edge's length.
  TMXTCADLineEDO* Dimension(geom::THVNVector2d a, geom::THVNVector2d b, double offset,
                            const std::string& value, double shift = 0, double stretch = 1) {
    const geom::THVNVector2d along = (b - a).Normal();
    const geom::THVNVector2d out = along.RotateHalfPi(true);
    const double length = a.DistanceTo(b) * stretch;
    const geom::THVNVector2d middle = a.MiddlePoint(b) + along * shift + out * offset;
    const geom::THVNVector2d s = middle - along * (length / 2);
    const geom::THVNVector2d e = middle + along * (length / 2);
    TMXTCADLineEDO* line = Segment(kColumnLabelLayer, s, e);
    for (const geom::THVNVector2d& at : {s, e}) {
      const geom::THVNVector2d foot = at - out * (offset - 2);
      Segment(kColumnLabelLayer, foot, at + out * 3);
      Segment(kColumnLabelLayer, at - along * 1.5 - out * 1.5, at + along * 1.5 + out * 1.5);
    }
    const geom::THVNVector2d textAt = middle + out * 2;
    if (!value.empty()) Label(value, textAt.X, textAt.Y, std::atan2(along.Y, along.X), 2.5);
    return line;
  }

 private:
  TMXTCADEdoContainer* FDrawing;
};

class TColumnIdentifyTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    RegisterColumnIdentifiers();
    Draw = std::make_unique<TColumnDrawer>(Drawing);
    Elements = Model->FindTable("Business", "Element");
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    Draw.reset();
    TCADActionsTest::TearDown();
  }

  template <class T = TMXTCADColumnIdentifier>
  std::unique_ptr<T> Identifier() {
    return TMXTCadIdentifier::Create<T>(&ActionView, Project.get());
  }
  std::int32_t Floor() const { return Drawing->GetFloorID(); }
  // The column types (25, 26) of the current floor, by Description.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> ColumnTypes() const {
    std::vector<std::shared_ptr<zeb::IZEBRecord>> types;
    for (int i = 0; i < Elements->Count(); ++i) {
      auto row = Elements->Item(i);
      const int type = row->GetAsInteger("ElementTypeID");
      if ((type == 25 || type == 26) && !row->IsNull("FloorID") &&
          row->GetAsInteger("FloorID") == Floor())
        types.push_back(row);
    }
    return types;
  }
  std::shared_ptr<zeb::IZEBRecord> TypeNamed(const std::string& name) const {
    for (auto& row : ColumnTypes())
      if (row->GetAsString("Description") == name) return row;
    return nullptr;
  }
  std::int32_t GeoInt(const std::shared_ptr<zeb::IZEBRecord>& type, const char* field) const {
    auto geo = MXTModelDBUtils::GetElementGeoRecord(type);
    return geo && geo->HasField(field) ? geo->GetAsInteger(field) : -1;
  }
  // The elements of the model on the current floor whose element type is 25 or 26.
  std::vector<TMXTElementDrawObj*> Columns() const {
    std::vector<TMXTElementDrawObj*> columns;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Floor(), TMXTElementTypeSet{25, 26}, true);
    for (it->First(); !it->Eof(); it->Next()) columns.push_back(it->Current());
    return columns;
  }

  std::unique_ptr<TColumnDrawer> Draw;
  std::shared_ptr<zeb::IZEBTable> Elements;
};

}  // namespace mxt::test
