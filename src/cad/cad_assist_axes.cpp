/*
 * Turns CAD lines into auxiliary axes and defines them by the dimensions drawn against them.
 * CreateAuxiliaryAxes works in passes: it first makes all the axes, then collects and thins out
 * the dimensions of each line, ranks the axes, and last writes their references and saves them.
 * The axes have to exist before references are sought, because FindReferenceAxis searches the
 * floor for elements carrying the new-element tag. While one line is searched, a shared set of
 * used lines and texts keeps a dimension from being counted twice.
 */
#include "cad/cad_assist_axes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

#include "base/format.h"
#include "cad/cad_axis_grid_writer.h"
#include "cad/cad_axis_labels.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/element_types.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr double kAssistTol = geom::kTolerance;

// Null for a null element and for anything that is not a CAD line, so callers need a single test.
// The curve belongs to the element; clone it before changing it.
const THVNCustomLine2d* AssistCurve(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  return line ? line->GetLine() : nullptr;
}

// A display of 3 stands for both ends and so matches 1 as well as 2, while 1 and 2 do not match
// each other.
bool AssistDisplayCompatible(std::uint8_t a, std::uint8_t b) {
  return a == b || a == 3 || b == 3;
}

// The number a whole text states; false for any other text.
bool AssistNumber(const std::string& text, double& value) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  // A blank text has to leave here, before the missing position is used to form pointers.
  if (first == std::string::npos) return false;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  const auto [ptr, error] = std::from_chars(begin, end, value);
  // The number must fill the trimmed text: " 3600 " gives 3600, while "3600mm" stops early and
  // fails. The finite test is needed because from_chars also accepts "inf" and "nan".
  return error == std::errc() && ptr == end && std::isfinite(value);
}

// The leading digits and points of an angle text that carries a degree sign.
bool AssistDegrees(const std::string& text, double& value) {
  const auto sign = text.find("°");
  if (sign == std::string::npos) return false;
  std::size_t n = 0;
  while (n < sign && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '.')) ++n;
  // "30°15" gives 30, and "a30°" fails here because no digit leads. "1.2.3°" gets past this test
  // but is refused by AssistNumber, which reads no further than 1.2.
  if (n == 0) return false;
  return AssistNumber(text.substr(0, n), value);
}

// Used both for the dimension text and for a candidate reference axis. The two answers can be
// compared because both are taken against the same source line running in the same direction.
std::uint8_t AssistSide(const THVNVector2d& p, const THVNCustomLine2d& line) {
  const auto side = THVNPositionFunc2d::PointSegSide(p, line, kAssistTol);
  return side == geom::TPointSide::Right ? 2 : 1;
}

// The element row new auxiliary axes are made from: row 1 when it is one, else the first.
std::int32_t AssistElementRow(TMXTCADEdoContainer& drawing) {
  auto table = drawing.GetElementTable();
  if (!table) return -1;
  auto one = table->ByID(1);
  if (one && one->GetAsInteger("ElementTypeID") == ett::AssitAxis) return 1;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    // Returns the row's ID, not its index i, since the caller passes it on as the element's row
    // ID.
    if (row && row->GetAsInteger("ElementTypeID") == ett::AssitAxis) return row->ID();
  }
  return -1;
}

}  // namespace

// ---- dimension infos ----

void TAxisDimInfos::Add(const TAxisDimInfo& info) {
  auto sortsBefore = [](const TAxisDimInfo& a, const TAxisDimInfo& b) {
    if (a.Kind != b.Kind) return a.Kind < b.Kind;
    if (a.Side != b.Side) return a.Side < b.Side;
    return a.Value < b.Value;
  };
  // One pass is enough because the list is sorted: an equal entry is reached before any entry that
  // would sort after the new one. Adding 2400 between 1200 and 3600 of the same kind and side
  // inserts it at index 1. Values are compared exactly, so 3600 and 3600.5 stay two entries.
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    TAxisDimInfo& item = FItems[i];
    if (item.Kind == info.Kind && item.Side == info.Side && item.Value == info.Value) {
      // Once set, 3 stays: a later equal entry with another display just sets it again.
      if (item.Display != info.Display) item.Display = 3;
      return;
    }
    if (sortsBefore(info, item)) {
      FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(i), info);
      return;
    }
  }
  FItems.push_back(info);
}

void TAxisDimInfos::KeepNearest() {
  // Runs from the back so that an erase does not shift entries still to be tested; the first entry
  // has nothing smaller before it and is left alone. With 1200 at display 1, 2400 at display 2 and
  // 3600 at display 1 on one side, 3600 goes because of 1200, and 2400 stays because its display
  // differs.
  for (std::size_t i = FItems.size(); i-- > 1;) {
    const TAxisDimInfo& item = FItems[i];
    const bool farther = std::any_of(
        FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(i),
        [&](const TAxisDimInfo& e) {
          return e.Kind == item.Kind && e.Side == item.Side &&
                 AssistDisplayCompatible(e.Display, item.Display) && e.Value < item.Value;
        });
    if (farther) FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool TAxisDimInfos::HasConflict() const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [](const TAxisDimInfo& e) { return e.Display == 3; });
}

void TAssitAxisDimTeams::Rank() {
  // Two dimensions with a conflict score 102 and so come before five without one, which score 5.
  for (auto& team : FItems)
    team->Score = team->Infos.Count() + (team->Infos.HasConflict() ? 100 : 0);
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return a->Score > b->Score; });
}

// ---- the builder ----

class TMXTCadAssistAxes::TUsed {
 public:
  bool Has(const TMXTCADElementDrawObj* edo) const { return FItems.count(edo) != 0; }
  void Add(const TMXTCADElementDrawObj* edo) { FItems.insert(edo); }

 private:
  // Holds lines and texts alike and compares addresses only. One set lives for a single
  // FindDimensions call, so another axis may use the same dimension again.
  std::set<const TMXTCADElementDrawObj*> FItems;
};

// Both pointers are kept without ownership and must outlive this object. A null drawing leads to
// no axes, a null label layer to no dimensions.
TMXTCadAssistAxes::TMXTCadAssistAxes(TMXTCADEdoContainer* drawing, TMXTCADLayer* labelLayer)
    : FDrawing(drawing), FLabelLayer(labelLayer) {}

TMXTAssitAxisEDO* TMXTCadAssistAxes::NewAuxiliaryAxis(const THVNCustomLine2d& line) {
  // Everything that can rule the line out is tested before an element is added, so a line that is
  // too short or a drawing without a usable element row leaves the floor unchanged.
  if (line.Length() < 500 || !FDrawing || !FDrawing->GetEDOContainer()) return nullptr;
  const std::int32_t row = AssistElementRow(*FDrawing);
  if (row < 0) return nullptr;
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(line.Clone());
  auto* axis = dynamic_cast<TMXTAssitAxisEDO*>(FDrawing->GetEDOContainer()->AddNewEDO(
      row, FDrawing->GetFloorID(), std::move(shape), nullptr));
  if (!axis) return nullptr;
  TMXTCadAxisLabelFinder finder(FDrawing, FLabelLayer);
  TMXTCADTextEDO* s = nullptr;
  TMXTCADTextEDO* e = nullptr;
  finder.FindAxisLabels(line, s, e);
  // 0 without a label, 1 or 2 for a label at one end, 3 for both ends. With two labels the name
  // comes from the one at the start.
  int side = 0;
  std::string name;
  if (s && e) {
    side = 3;
    name = s->GetText();
  } else if (s || e) {
    TMXTCADTextEDO* label = s ? s : e;
    const THVNVector2d toLabel = label->GetBoxCenter() - line.StartPt();
    // The sign tells whether the label lies ahead of or behind the start point along the line. For
    // a line from (0,0) to (6000,0), a label centred at (-400,0) gives a negative product and side
    // 1, one at (6400,0) gives side 2.
    side = toLabel.InnerProduct(line.EndPt() - line.StartPt()) >= 0 ? 2 : 1;
    name = label->GetText();
  }
  axis->SetDimSides(side);
  if (!name.empty()) axis->SetAxisName(name);
  // FindReferenceAxis passes over elements without this tag, so an untagged axis could not serve
  // as the base of another.
  axis->SetTag(kCadNewElementTag);
  return axis;
}

void TMXTCadAssistAxes::DimensionsAlong(const THVNCustomLine2d& along,
                                        const THVNCustomLine2d& source, TUsed& used,
                                        TAxisDimInfos& infos) {
  if (!FDrawing || !FLabelLayer) return;
  const TMXTCADLayerTypes types = CADLayerTypeBit(FLabelLayer->GetLayerType());
  // The search goes by layer type, so it can bring up elements of other layers of the same type as
  // the label layer.
  std::vector<TMXTCADElementDrawObj*> candidates =
      FDrawing->FindEdosInRect(along.Box().Offset(1000), types, false);
  std::erase(candidates, nullptr);
  // The step comes from the axis line, not from the dimension line: 50 for an axis of 200, and 100
  // for one of 400 or more.
  const double step = std::min(along.Length() / 4, 100.0);
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    TMXTCADElementDrawObj* edo = candidates[index];
    const THVNCustomLine2d* curve = AssistCurve(edo);
    if (!curve || used.Has(edo)) continue;
    // A dimension line crosses the axis once, at right angles, with a tick where it does; a
    // short one reaches the axis once lengthened a little.
    std::unique_ptr<THVNCustomLine2d> copy = curve->Clone();
    THVNVector2d x;
    bool crosses = false;
    // Round 0 tries the line as drawn; up to five further rounds each lengthen the same copy, so
    // the growth adds up. The drawing's own curve is not changed.
    for (int round = 0; round <= 5 && !crosses; ++round) {
      if (round > 0) copy->ExtendBoth(step);
      THVNVector2d p2;
      // The box test spares the intersection for lines that are far off. Touching in more than one
      // point does not count, and an arc is let off the right-angle test.
      crosses = THVNPositionFunc2d::BoxBoxPosition(copy->Box(), along.Box(), kAssistTol) !=
                    geom::TPolyPosition::Apart &&
                geom::THVNIntersectFunc2d::Intersect(*copy, along, kAssistTol, x, p2) ==
                    geom::TIntersectResult::OnePoint &&
                (copy->IsArc() || THVNPositionFunc2d::IsApeak(*copy, along, kAssistTol));
    }
    if (!crosses) continue;
    // An arc counts as an angle dimension without a tick; a straight line has to find one at the
    // crossing.
    bool tick = copy->IsArc();
    const geom::THVNBox2d pointBox{x.X, x.Y, x.X, x.Y};
    for (TMXTCADElementDrawObj* other :
         FDrawing->FindEdosInRect(pointBox.Offset(kAssistTol), types, false)) {
      if (tick) break;
      if (!other || other == edo) continue;
      const THVNCustomLine2d* mark = AssistCurve(other);
      if (!mark || mark->IsArc() || mark == &along) continue;
      if (THVNPositionFunc2d::PointPosition(x, *mark, kAssistTol) == geom::TPointCurvePosition::Off)
        continue;
      // A tick is slanted, so a mark parallel to the axis or to the dimension line is not taken
      // for one. This keeps out ordinary lines that merely pass through the crossing.
      tick = !THVNPositionFunc2d::IsParallel(*mark, along, geom::kParallelTolerance) &&
             !THVNPositionFunc2d::IsParallel(*mark, *copy, geom::kParallelTolerance);
    }
    if (!tick) continue;
    if (THVNPositionFunc2d::LengthAtPoint(*copy, x) > copy->Length() / 2) copy->Reverse();
    const double length = copy->Length();
    // Sets how far from the middle of the dimension line its number may stand: 2400 for a line of
    // that length, 3000 for one of 6000. As bestDistance starts here, a text exactly at the limit
    // is refused, and of two equally near texts the first one found stays.
    const double reach = std::min(3000.0, length);
    const THVNVector2d middle = copy->MiddlePt();
    TMXTCADTextEDO* best = nullptr;
    double bestDistance = reach;
    double value = 0;
    for (TMXTCADElementDrawObj* near :
         FDrawing->FindEdosInRect(copy->Box().Offset(1000), types, false)) {
      auto* text = dynamic_cast<TMXTCADTextEDO*>(near);
      if (!text || used.Has(text)) continue;
      if (!text->GetBox2d().Offset(reach).Contains(middle)) continue;
      double v = 0;
      // The kind of line decides which text is accepted: an arc needs a degree sign, a straight
      // line a plain number.
      if (copy->IsArc() ? !AssistDegrees(text->GetText(), v) : !AssistNumber(text->GetText(), v))
        continue;
      const double d = text->GetPosition().DistanceTo(middle);
      if (d < bestDistance) {
        bestDistance = d;
        best = text;
        value = v;
      }
    }
    if (!best) continue;
    TAxisDimInfo info;
    // Numbers too large for the drawn line are dropped. An angle may exceed the sweep by 1 degree.
    // A distance has two limits: at length 3000 these are 3010 and 4350, so the first decides; at
    // length 200 they are 210 and 150, so the second does. The length includes what the rounds
    // above added.
    if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(copy.get())) {
      if (value > Hvncommon2d::RadianToDegree(arc->SweepAngle()) + 1) continue;
      info.Kind = 1;
    } else if (value > length + 10 || value > (length - 100) * 1.5) {
      continue;
    }
    info.Value = value;
    const THVNVector2d centre = best->GetBoxCenter();
    // Side and display are taken against the source axis even when the dimension crosses another
    // line that continues it. A text equally far from both ends counts as the start, 1.
    info.Side = AssistSide(centre, source);
    info.Display = centre.DistanceTo(source.EndPt()) < centre.DistanceTo(source.StartPt()) ? 2 : 1;
    infos.Add(info);
    // Marked after acceptance only, so a line or text turned down here remains available to a
    // later search for the same axis.
    used.Add(edo);
    used.Add(best);
  }
}

void TMXTCadAssistAxes::FindDimensions(const THVNCustomLine2d& source, TAxisDimInfos& infos) {
  if (!FDrawing || !FLabelLayer) return;
  TUsed used;
  // A curved source is not searched along itself; its dimensions come from straight lines of the
  // label layer nearby.
  if (!source.IsArc()) DimensionsAlong(source, source, used, infos);
  std::vector<TMXTCADElementDrawObj*> candidates;
  const THVNVector2d s = source.StartPt();
  const THVNVector2d e = source.EndPt();
  const bool vertical = !source.IsArc() && std::fabs(s.X - e.X) <= 5;
  const bool horizontal = !source.IsArc() && std::fabs(s.Y - e.Y) <= 5;
  if (vertical || horizontal) {
    // An upright or level axis needs just a narrow strip along its direction. An upright line at x
    // 1000 from y 0 to 6000 gives x 990 to 1010 and y -10000 to 16000. Other directions have no
    // such strip, so the whole label layer is gone through below.
    geom::THVNBox2d box = source.Box();
    box = vertical ? geom::THVNBox2d{box.X1 - 10, box.Y1 - 10000, box.X2 + 10, box.Y2 + 10000}
                   : geom::THVNBox2d{box.X1 - 10000, box.Y1 - 10, box.X2 + 10000, box.Y2 + 10};
    candidates = FDrawing->FindEdosInRect(box, CADLayerTypeBit(FLabelLayer->GetLayerType()), false);
    // Only the label layer itself.
    std::erase_if(candidates, [&](TMXTCADElementDrawObj* edo) {
      return !edo || edo->GetCADLayer() != FLabelLayer;
    });
  } else {
    for (int i = 0; i < FLabelLayer->GetCount(); ++i) candidates.push_back(FLabelLayer->GetEdo(i));
  }
  for (TMXTCADElementDrawObj* edo : candidates) {
    const THVNCustomLine2d* curve = AssistCurve(edo);
    if (!curve || curve->IsArc() || used.Has(edo)) continue;
    // The whole-layer list is not limited by place, so lines more than 10000 away are dropped
    // here.
    if (THVNPositionFunc2d::BoxBoxPosition(edo->GetBox2d(), source.Box(), 10000) ==
        geom::TPolyPosition::Apart)
      continue;
    // A line on the label layer that continues the axis carries its dimensions too.
    const bool continues =
        source.IsArc() ||
        (THVNPositionFunc2d::IsParallel(*curve, source, geom::kParallelTolerance) &&
         THVNPositionFunc2d::DistanceTo(source.StartPt(), *curve, true) < 1);
    if (!continues) continue;
    // Marked before the search along it, so that the line cannot be taken for a dimension line
    // itself.
    used.Add(edo);
    DimensionsAlong(*curve, source, used, infos);
  }
}

TMXTElementDrawObj* TMXTCadAssistAxes::FindReferenceAxis(const TAxisDimInfo& info,
                                                         const THVNCustomLine2d& source,
                                                         std::int32_t ownID,
                                                         TMXTAxisEDO** gridAxis) {
  // Cleared first, so a caller does not read an axis left from an earlier call when nothing is
  // found or an auxiliary axis is returned.
  if (gridAxis) *gridAxis = nullptr;
  TMXTEDOContainer* container = FDrawing ? FDrawing->GetEDOContainer() : nullptr;
  if (!container) return nullptr;
  // A base axis must run parallel, lie on the side where the text stands, and be as far away as
  // the number says, give or take 1.2. A dimension of 3600 thus accepts an axis at 3601 but not
  // one at 3602.
  auto qualifies = [&](const THVNCustomLine2d* curve) {
    return curve && THVNPositionFunc2d::IsParallel(*curve, source, geom::kParallelTolerance) &&
           AssistSide(curve->StartPt(), source) == info.Side &&
           Hvncommon2d::SameValue(THVNPositionFunc2d::DistanceTo(curve->StartPt(), source),
                                  info.Value, 1.2);
  };
  auto it = container->CreateIteratorByFloorAndTypes(
      FDrawing->GetFloorID(), TMXTElementTypeSet{ett::AxisGrid, ett::AssitAxis}, false);
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* edo = it->Current();
    if (!edo || edo->GetTag() != kCadNewElementTag) continue;
    if (auto* grid = dynamic_cast<TMXTAxisGridEDO*>(edo)) {
      if (grid->GetGridKind() != info.Kind) continue;
      for (int i = 0; i < grid->GetAxisCount(); ++i) {
        TMXTAxisEDO* axis = grid->GetAxisItem(i);
        if (axis && qualifies(axis->GetFullCurve())) {
          if (gridAxis) *gridAxis = axis;
          // The grid is the result and the axis comes through gridAxis, because the reference
          // needs the grid's ID as well as the axis's place in it.
          return grid;
        }
      }
    } else if (auto* aux = dynamic_cast<TMXTAssitAxisEDO*>(edo)) {
      // The axis being described carries the new-element tag too, so its own ID has to be ruled
      // out.
      if (aux->GetEDOID() != ownID && qualifies(aux->GetFullCurve())) return aux;
    }
  }
  return nullptr;
}

void TMXTCadAssistAxes::WriteReferences(TAssitAxisDimTeam& team) {
  const std::int32_t own = team.Axis->GetEDOID();
  std::string text;
  for (int i = 0; i < team.Infos.Count(); ++i) {
    const TAxisDimInfo& info = team.Infos.Item(i);
    TMXTAxisEDO* axis = nullptr;
    TMXTElementDrawObj* reference = FindReferenceAxis(info, *team.Source, own, &axis);
    if (!reference) continue;
    // The offset written is the one measured; the axis itself follows its base by the
    // grid, side, index and display position alone.
    const int offset = static_cast<int>(Hvncommon2d::Round(info.Value));
    std::string entry;
    if (axis) {
      const TMXTAxis& gridAxis = axis->GetGridAxis();
      const int index = gridAxis.GetOwnerList() ? gridAxis.GetOwnerList()->IndexOf(&gridAxis) : -1;
      entry = base::Format(kAuxAxisParallelFormat,
                           {axis->GetAxisName(), offset, reference->GetEDOID(),
                            gridAxis.GetSideKind(), index, static_cast<int>(info.Display)});
    } else if (auto* aux = dynamic_cast<TMXTAssitAxisEDO*>(reference)) {
      // Skips a base whose definition already names this axis; otherwise the two would be defined
      // by each other. The test relies on the definitions written for axes ranked earlier.
      if (aux->GetDefinition().find("GridID: " + std::to_string(own)) != std::string::npos)
        continue;
      // The two -1 values fill the places of side and index, which an auxiliary axis outside a
      // grid does not have.
      entry = base::Format(kAuxAxisParallelFormat, {aux->GetAxisName(), offset, aux->GetEDOID(), -1,
                                                    -1, static_cast<int>(info.Display)});
    }
    if (entry.empty()) continue;
    // Reached once a reference has been written, so an axis without one keeps the kind it was
    // created with. Several references are joined with "@" in one definition.
    team.Axis->SetAxisKind(1);
    if (!text.empty()) text += "@";
    text += entry;
  }
  if (!text.empty()) team.Axis->DescribeAxis(text);
}

std::vector<TMXTAssitAxisEDO*> TMXTCadAssistAxes::CreateAuxiliaryAxes(
    const std::vector<TMXTCADLineEDO*>& lines) {
  std::vector<TMXTAssitAxisEDO*> made;
  TMXTEDOContainer* container = FDrawing ? FDrawing->GetEDOContainer() : nullptr;
  std::shared_ptr<TMXTAxisGridService> service = container ? container->GetAxisService() : nullptr;
  // The axis intersections are recalculated once, when the last axis is in.
  struct TServiceHold {
    std::shared_ptr<TMXTAxisGridService> Service;
    // The destructor ends the update on every way out, exceptions included. As hold is declared
    // before the teams and the pending list, it goes after them, when the geometry has been saved.
    ~TServiceHold() {
      if (Service) Service->EndUpdate();
    }
  } hold{service};
  if (service) service->BeginUpdate();
  TAssitAxisDimTeams teams;
  std::vector<std::pair<TMXTAssitAxisEDO*, std::unique_ptr<THVNCustomLine2d>>> pending;
  for (TMXTCADLineEDO* source : lines) {
    const THVNCustomLine2d* curve = source ? source->GetLine() : nullptr;
    if (!curve) continue;
    // Axes run left to right, or upwards when upright.
    std::unique_ptr<THVNCustomLine2d> line = curve->Clone();
    const THVNVector2d s = line->StartPt();
    const THVNVector2d e = line->EndPt();
    // X values within 1.2 of each other count as upright. A line from (0,6000) to (0.5,0) is
    // therefore judged by Y and turned to run upwards, although its X grows.
    if (Hvncommon2d::SameValue(s.X, e.X, 1.2) ? s.Y > e.Y : s.X > e.X) line->Reverse();
    TMXTAssitAxisEDO* axis = NewAuxiliaryAxis(*line);
    if (!axis) continue;
    // Set once the axis exists, so lines that were too short or failed keep their old tag.
    source->SetTag(1);
    made.push_back(axis);
    pending.emplace_back(axis, std::move(line));
  }
  for (auto& [axis, line] : pending) {
    auto team = std::make_unique<TAssitAxisDimTeam>();
    team->Axis = axis;
    // Has to come before the line is moved into the team below, since the pointer is empty after
    // that.
    FindDimensions(*line, team->Infos);
    team->Infos.KeepNearest();
    team->Source = std::move(line);
    teams.Add(std::move(team));
  }
  // Must precede the writing, because the order of the teams decides which of two mutually
  // dimensioned axes gets the reference.
  teams.Rank();
  for (int i = 0; i < teams.Count(); ++i) {
    WriteReferences(teams.Item(i));
    // Saved for axes without references as well, since their sides and names were set after they
    // were created.
    teams.Item(i).Axis->SaveGeoData();
  }
  return made;
}

}  // namespace mxt
