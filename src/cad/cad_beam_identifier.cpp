/*
 * Turns parallel border lines and label texts of a drawing into beam elements of the model.
 * Borders are cut at columns and cleared of end caps; the spans paired from them get names and
 * sizes from leaders, nearby texts and neighbouring spans, CreateElements makes the beams, and
 * FitToSupports adjusts their ends. Tags on drawing objects carry state between steps: Free
 * objects may still be taken, Used ones are spent. While labels are assigned, AssignLeaderLabels
 * shares the current span, leader strip and end flag through members which AcceptLeaderLine and
 * FindBeamLabelText read. PointIdentify skips pairing and builds one beam from given texts.
 */
#include "cad/cad_beam_identifier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_element_builders.h"
#include "cad/cad_label_parsing.h"
#include "cad/cad_options.h"
#include "engine/record.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_exception.h"
#include "model/core/selection_set.h"
#include "model/geometry/line_shape.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// Serves twice: as half the side of the square AcceptLeaderLine searches around a leader's outer
// end, and as the largest distance at which a name or size text is looked for.
constexpr double kBeamLabelSearch = 3000;
// Measured along the base line in PrepareRange, from the end of one parallel line to the start of
// the next.
constexpr double kBeamRangeGap = 2000;
// Added to a tolerance when a grid picks the candidates of a test: the grid may offer more
// than the test takes, never less.
constexpr double kBeamGridMargin = 1;

double BeamDeg(double degrees) {
  return geom::Hvncommon2d::DegreeToRadian(degrees);
}

// The cast relies on IsArc alone to tell the class, so a straight curve must come back as null and
// callers test for that.
const geom::THVNArc2d* BeamArc(const geom::THVNCustomLine2d& curve) {
  return curve.IsArc() ? static_cast<const geom::THVNArc2d*>(&curve) : nullptr;
}

// Of one kind and parallel: lines within lineDegrees, arcs concentric within radius / 100.
bool BeamParallel(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b,
                  double lineDegrees) {
  // An arc and a straight line never count as parallel, which also lets the code below treat both
  // curves as the same kind.
  if (a.IsArc() != b.IsArc()) return false;
  // The tolerance grows with the arc: a radius of 5000 allows 50, a radius of 500 only 5. It is
  // taken from the first curve, so the order of the arguments matters slightly.
  if (const geom::THVNArc2d* arc = BeamArc(a))
    return geom::THVNPositionFunc2d::IsParallel(a, b, arc->Radius() / 100);
  // For straight lines the tolerance is handed over as a sine, not as an angle: 5 degrees become
  // about 0.087.
  return geom::THVNPositionFunc2d::IsParallel(a, b, std::sin(BeamDeg(lineDegrees)));
}

// The angle between two straight directions folded into [0, pi/2].
double BeamLineAngle(double a, double b) {
  // Directions that differ by half a turn are the same line. For 350 and 10 degrees the difference
  // 340 leaves 160 after the modulo, and the fold makes it 20.
  double d = std::fmod(std::abs(a - b), geom::kPi);
  if (d > geom::kPi / 2) d = geom::kPi - d;
  return d;
}

// Takes the smallest of four distances, so a long text is measured from whichever end or centre is
// closest instead of being pushed away by its length.
double BeamTextDistance(const geom::THVNVector2d& point, TMXTCADTextEDO& text) {
  return std::min({point.DistanceTo(text.GetPosition()), point.DistanceTo(text.GetBoxLeftCenter()),
                   point.DistanceTo(text.GetBoxRightCenter()),
                   point.DistanceTo(text.GetBoxCenter())});
}

// Null covers three cases at once: no object, an object that is not a line, and a line object
// without a curve. Callers therefore need a single test.
const geom::THVNCustomLine2d* BeamCurveOf(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  return line ? line->GetLine() : nullptr;
}

const geom::THVNCustomLine2d* BeamStraightOf(TMXTCADElementDrawObj* edo) {
  const geom::THVNCustomLine2d* curve = BeamCurveOf(edo);
  return curve && !curve->IsArc() ? curve : nullptr;
}

TMXTLineShape* BeamLineShape(TMXTElementDrawObj& edo) {
  return dynamic_cast<TMXTLineShape*>(edo.GetShape());
}

// The straight line the text's box centre projects onto the curve at, and whether that foot
// lies strictly inside the curve.
bool BeamFootInside(const geom::THVNCustomLine2d& curve, const geom::THVNVector2d& point,
                    geom::THVNVector2d& foot) {
  // The foot is filled in even when the result is false; FindLabelInSpan ignores the result and
  // uses the foot only to read the beam's direction there.
  foot = geom::THVNPositionFunc2d::ClosestPointTo(point, curve, true);
  return geom::THVNPositionFunc2d::PointPosition(foot, curve, geom::kTolerance) ==
         geom::TPointCurvePosition::Within;
}

// The numbers of "typeA,typeB|elevation"; a piece that is no integer reads -1.
int BeamTypeNumber(std::string_view text) {
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty()) return -1;
  try {
    // The whole piece has to be a number: for "12a" stoi reads two of three characters, so the
    // result is -1 and not 12. Numbers too large for an int throw and also end as -1.
    std::size_t used = 0;
    const int value = std::stoi(trimmed, &used);
    return used == trimmed.size() ? value : -1;
  } catch (...) {
    return -1;
  }
}

std::string BeamFormatValue(double value) {
  return base::FormatFloat("0.###", value);
}

}  // namespace

// ---- framework steps ----

TMXTCADLayerTypes TMXTCADBeamIdentifier::GetLayerTypes() const {
  // Only border lines are paired into spans; the label layer is reached separately through
  // InitLabelLayer.
  return CADLayerTypeBit(cadlt::BeamBorder);
}

void TMXTCADBeamIdentifier::InitLabelLayer() {
  // The label layer may stay null, which is why the label steps further down test FLabelLayer
  // before they use it.
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::BeamLabel) : nullptr);
}

// Automatic recognition needs both borders to pair and labels to name them, so an empty layer of
// either type counts as missing.
bool TMXTCADBeamIdentifier::CanIdentify() {
  TMXTCADLayers* layers = GetLayers();
  if (!layers) return false;
  TMXTCADLayer* borders = layers->FindLayerByType(cadlt::BeamBorder);
  TMXTCADLayer* labels = layers->FindLayerByType(cadlt::BeamLabel);
  return borders && labels && borders->GetCount() > 0 && labels->GetCount() > 0;
}

// Borders alone are enough here, unlike in CanIdentify, because labels are not asked for.
bool TMXTCADBeamIdentifier::CanPreciseIdentify() {
  TMXTCADLayer* borders = GetLayers() ? GetLayers()->FindLayerByType(cadlt::BeamBorder) : nullptr;
  return borders && borders->GetCount() > 0;
}

TMXTCadElementTypeSet TMXTCADBeamIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet set;
  set.set(kBeamTypeID);
  set.set(kFDBeamTypeID);
  return set;
}

void TMXTCADBeamIdentifier::Identify(bool rangeMode, const std::string& text, std::int32_t param) {
  // The mode is stored before the question is asked, so it has changed even when the user
  // declines. Range mode asks nothing.
  FMode = rangeMode ? ModeRange : ModeAuto;
  if (!rangeMode && base::ConfirmDlg(kMsgBeamConfirm, 0, base::kDlgYesNo) != base::kMrYes) return;
  TMXTCADLineIdentifier::Identify(rangeMode, text, param);
}

// Which texts are beam names depends on the codes reached through the drawing container; without a
// container no text is a name.
bool TMXTCADBeamIdentifier::IsBeamName(const TMXTCADTextEDO& text) const {
  return FEdoContainer && MXTIdentifyCADCommon::TextHasBeamCode(*FEdoContainer, text.GetText());
}

// A plain size text is tried first and gives its first number as the width; other texts go through
// the beam label parser. The result feeds the width limit in GetMaxWidth.
int TMXTCADBeamIdentifier::LabelWidth(const std::string& text) {
  int a = 0;
  int b = 0;
  std::string matched;
  if (MXTIdentifyCADCommon::ParseSizeText(text, a, b, matched)) return a;
  return MXTIdentifyCADCommon::ParseBeamLabel(text).B;
}

double TMXTCADBeamIdentifier::GetMaxWidth() {
  // Zero or less means not computed yet. Once positive, the value is returned without reading the
  // label layer again, so labels changed later do not alter it here.
  if (FMaxWidthCache > 0) return FMaxWidthCache;
  int widest = 0;
  if (FLabelLayer)
    for (int i = 0; i < FLabelLayer->GetCount(); ++i)
      if (auto* text = dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(i)))
        widest = std::max(widest, LabelWidth(text->GetText()));
  const std::int32_t option =
      FEdoContainer && FEdoContainer->GetOptions()
          ? FEdoContainer->GetOptions()->GetIntOption("CADNoLabelBeamMaxWidth")
          : 0;
  // Only the width read from labels is capped, so one text with a huge first number cannot raise
  // the limit beyond kBeamMaxLabelWidth. The option can: labels up to 300 with an option of 400
  // give 400.
  FMaxWidthCache = std::max(std::min(widest, kBeamMaxLabelWidth), option);
  return FMaxWidthCache;
}

double TMXTCADBeamIdentifier::GetSupportExtend() {
  const std::int32_t option =
      FEdoContainer && FEdoContainer->GetOptions()
          ? FEdoContainer->GetOptions()->GetIntOption("CADBeamSupportExtend")
          : 0;
  // A missing, zero or negative option still leaves a reach of 1, so the tolerance tests built on
  // it never get an empty or negative range.
  return std::max<double>(option, 1);
}

std::unique_ptr<TSpanInfos> TMXTCADBeamIdentifier::CreateSpanInfos(TSpanPairFormed onPairFormed,
                                                                   double maxWidth) {
  return std::make_unique<TBeamSpanInfos>(std::move(onPairFormed), maxWidth);
}

// ---- leaders ----

std::unique_ptr<geom::THVNCustomLine2d> TMXTCADBeamIdentifier::FindLeaderLine(
    const geom::THVNPolygon2d& polygon, double extend) {
  // Looks at each label object near the outline and keeps the best copy that LeaderOutOf returns.
  // The result is owned by the caller and is null when nothing leads out of the polygon.
  if (!FLabelLayer) return nullptr;
  const geom::THVNBox2d polyBox = polygon.Box();
  std::unique_ptr<geom::THVNCustomLine2d> best;
  TMXTCADTextEDO* bestText = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  // LeaderOutOf takes no line whose box lies further from the polygon's.
  VisitLabelObjects(
      polyBox, std::max(100.0, extend) + kBeamGridMargin, [&](TMXTCADElementDrawObj* edo) {
        // Both ends of the extended copy count here: exactly one of them must be
        // inside.
        std::unique_ptr<geom::THVNCustomLine2d> copy =
            LeaderOutOf(edo, polygon, polyBox, extend, true);
        // Returning false lets the visit go on, since a better leader may still follow.
        if (!copy) return false;
        // The first leader stands unless a later one ends nearer the name it
        // leads to.
        const double distance = FLeaderText ? copy->EndPt().DistanceTo(FLeaderText->GetBoxCenter())
                                            : std::numeric_limits<double>::max();
        // A leader without a name is kept only if it comes first. One with a name replaces it, and
        // among named ones the nearer wins: after no name, 400 and 900 the second stays. On equal
        // distances the earlier one stands.
        if (!best || (FLeaderText && (!bestText || distance < bestDistance))) {
          best = std::move(copy);
          bestText = FLeaderText;
          bestDistance = distance;
        }
        return false;
      });
  // Each candidate may have overwritten FLeaderText, so the text belonging to the chosen leader is
  // put back. It becomes null when that leader has no name.
  FLeaderText = bestText;
  return best;
}

bool TMXTCADBeamIdentifier::AcceptLeaderLine(const geom::THVNCustomLine2d& line, bool startInside) {
  // Cleared first, so that a rejected line, or one accepted because another line continues it,
  // does not leave the previous candidate's name behind.
  FLeaderText = nullptr;
  // Without a current span there is no beam to compare with, and the line is accepted as it is.
  if (!FCurrentSpan || !FCurrentSpan->Line) return true;
  const geom::THVNCustomLine2d& span = *FCurrentSpan->Line;
  if (!line.IsArc() && !span.IsArc()) {
    const double angle = BeamLineAngle(line.Angle(), span.Angle());
    // A short stroke at a slant to the beam is no leader: with a width of 200, a line at 45
    // degrees has to be at least 400 long. Steeper lines, from 60 degrees on, may be shorter.
    if (angle < BeamDeg(60) && line.Length() < 2 * FCurrentSpan->Width) return false;
  }
  // A line running along the beam is refused whatever its length; for arcs this means concentric
  // with it.
  if (BeamParallel(line, span, 5)) return false;
  if (!FEdoContainer) return false;
  // The end away from the beam is where the leader must go on or where a name must be found;
  // startInside tells which end that is.
  const geom::THVNVector2d outer = startInside ? line.EndPt() : line.StartPt();
  const geom::THVNVector2d inner = startInside ? line.StartPt() : line.EndPt();
  const geom::THVNBox2d box(outer.X - kBeamLabelSearch, outer.Y - kBeamLabelSearch,
                            outer.X + kBeamLabelSearch, outer.Y + kBeamLabelSearch);
  const TMXTCADLayerTypes labelTypes =
      CADLayerTypeBit(FLabelLayer ? FLabelLayer->GetLayerType() : cadlt::BeamLabel);
  const std::vector<TMXTCADElementDrawObj*> found =
      FEdoContainer->FindEdosInRect(box, labelTypes, false);
  for (TMXTCADElementDrawObj* edo : found) {
    const geom::THVNCustomLine2d* other = BeamCurveOf(edo);
    if (!other) continue;
    // Ends within 1 of each other count as joined, so small drawing gaps do not break the chain.
    const bool atStart = other->StartPt().IsEqualTo(outer, 1.0);
    const bool atEnd = other->EndPt().IsEqualTo(outer, 1.0);
    if (!atStart && !atEnd) continue;
    const geom::THVNVector2d far = atStart ? other->EndPt() : other->StartPt();
    // The leader goes on from its outer end; a line folding back over it does not count.
    if (geom::THVNPositionFunc2d::PointPosition(far, line, 1.0) == geom::TPointCurvePosition::Off &&
        !far.IsEqualTo(inner, 1.0))
      return true;
  }
  // With no line going on, a free beam name in the square is enough. The first one found is taken
  // without comparing distances; it only proves that the leader points at something, and
  // FindBeamLabelText makes the final choice.
  for (TMXTCADElementDrawObj* edo : found) {
    auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (!text || text->GetTag() != cadmark::Free || !IsBeamName(*text)) continue;
    FLeaderText = text;
    return true;
  }
  return false;
}

// ---- the point preview and the picked beam ----

bool TMXTCADBeamIdentifier::FindPartner(std::int32_t edoID, TBeamPartner& partner) {
  // Searches all free border lines for the nearest one that runs parallel to the picked line and
  // overlaps it lengthwise. The partner is filled in only on success.
  if (!FEdoContainer) return false;
  TMXTCADElementDrawObj* picked = FEdoContainer->FindEdoByID(edoID);
  const geom::THVNCustomLine2d* line = BeamCurveOf(picked);
  // An unknown ID also ends here, because BeamCurveOf returns null for a null object. Lines
  // shorter than 50 are not taken as a beam border.
  if (!line || line->Length() < 50) return false;
  TMXTCADLayer* borders = GetLayers() ? GetLayers()->FindLayerByType(cadlt::BeamBorder) : nullptr;
  if (!borders) return false;
  const geom::THVNBox2d box = picked->GetBox2d();
  double best = std::numeric_limits<double>::max();
  TMXTCADElementDrawObj* found = nullptr;
  for (int i = 0; i < borders->GetCount(); ++i) {
    TMXTCADElementDrawObj* edo = borders->GetEdo(i);
    if (edo == picked || edo->GetTag() != cadmark::Free) continue;
    const geom::THVNCustomLine2d* other = BeamCurveOf(edo);
    if (!other) continue;
    // The cheap box test uses the same 5000 as the distance limit below, so it drops no line that
    // could still qualify.
    if (geom::THVNPositionFunc2d::BoxBoxPosition(edo->GetBox2d(), box, 5000) ==
        geom::TPolyPosition::Apart)
      continue;
    if (!BeamParallel(*line, *other, 1)) continue;
    // Overlap along the picked line's length.
    const double s = geom::THVNPositionFunc2d::LengthAtPoint(*line, other->StartPt());
    const double e = geom::THVNPositionFunc2d::LengthAtPoint(*line, other->EndPt());
    // Positions before the start are negative. On a picked line of 6000, another from -500 to 200
    // overlaps, while one from 6100 to 9000 does not. The ends are ordered first because the other
    // line may run the opposite way.
    if (!(std::max(s, e) > geom::kTolerance && std::min(s, e) < line->Length() - geom::kTolerance))
      continue;
    const double d = geom::THVNPositionFunc2d::DistanceTo(other->StartPt(), *line, true);
    // Below 10 the two lines count as the same border, above 5000 they are too far apart for one
    // beam. The strict comparison keeps the earlier line on a tie.
    if (d < 10 || d > 5000 || !(d < best)) continue;
    best = d;
    found = edo;
  }
  if (!found) return false;
  const geom::THVNCustomLine2d* other = BeamCurveOf(found);
  partner.Centre = line->Clone();
  const double side = geom::THVNPositionFunc2d::SignedDistanceTo(other->StartPt(), *line, true);
  geom::THVNOffsetFunc2d::Offset(*partner.Centre, side > 0 ? best / 2 : -best / 2);
  partner.Width = best;
  partner.PartnerID = found->GetEDOID();
  return true;
}

void TMXTCADBeamIdentifier::PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c,
                                         std::string& message) {
  // The inherited step runs first, because whatever it leaves in message is replaced below.
  TMXTCADLineIdentifier::PrepareClear(a, b, c, message);
  TBeamPartner partner;
  if (!FindPartner(a, partner)) {
    // An empty message is how the caller learns that the picked line has no partner.
    message.clear();
    return;
  }
  // The parts are joined by semicolons: the centre line, the width without decimals, and a fixed
  // 0.
  message = MXTIdentifyCADCommon::LineToText(*partner.Centre) + ";" +
            base::FormatFloat("0", partner.Width) + ";0";
}

void TMXTCADBeamIdentifier::PointIdentify(const std::string& lineText, const std::string& labelName,
                                          const std::string& sectionText,
                                          const std::string& typeText) {
  TMXTCADLineIdentifier::PointIdentify(0, 0, 0, 0);
  // Set after the inherited call, so the mode holds for the rest of this method whatever that call
  // does with it.
  FMode = ModePoint;
  int width = 0;
  int height = 0;
  // The size is checked before any type or beam is made, so a badly written section leaves the
  // model untouched.
  if (!MXTIdentifyCADCommon::ParseExactSize(sectionText, width, height))
    MXTException::RaiseMXTError(kMsgBeamSectionFormat, -1);
  // "typeA,typeB|elevation"; a text without "," or "|" names the first type alone.
  std::string_view rest = typeText;
  std::string elevText;
  // The elevation is cut off first, so that a comma after the bar is not taken for the one between
  // the types. "12,15|-0.05" gives 12, 15 and "-0.05"; "12" gives 12 and -1.
  const auto bar = rest.find('|');
  if (bar != std::string_view::npos) {
    elevText = base::Trim(rest.substr(bar + 1));
    rest = rest.substr(0, bar);
  }
  std::int32_t typeA = -1;
  std::int32_t typeB = -1;
  const auto comma = rest.find(',');
  if (comma != std::string_view::npos) {
    typeA = BeamTypeNumber(rest.substr(0, comma));
    typeB = BeamTypeNumber(rest.substr(comma + 1));
  } else {
    typeA = BeamTypeNumber(rest);
  }
  // With no elevation given, the floor top text is used. It is passed on with kind 2 below, which
  // writes it into the record as it stands.
  if (elevText.empty()) elevText = kBeamFloorTopElev;
  std::unique_ptr<geom::THVNCustomLine2d> curve = MXTIdentifyCADCommon::ParseLineText(lineText);
  try {
    // Column shapes have to be loaded before FitToSupports, which fits beam ends to columns, and
    // are cleared on the normal path as well as on the error path.
    LoadColumnShapes();
    CreateBeam(typeA, typeB, width, height, *curve, labelName, CollectAxisLines(), elevText, 2);
    FitToSupports();
    ClearColumnShapes();
    RefreshDisplay();
  } catch (const base::Exception& e) {
    ClearColumnShapes();
    base::ShowError(e.what());
  }
}

// ---- lines ----

void TMXTCADBeamIdentifier::CollectParallelLines(const geom::THVNCustomLine2d& line,
                                                 double maxWidth, TSpanInfos& spans,
                                                 std::uint8_t layerType) {
  // The inherited collection comes first, because the loop below looks for a second beam only
  // among the spans it found.
  TMXTCADLineIdentifier::CollectParallelLines(line, maxWidth, spans, layerType);
  // A beam drawn beside another: the partners of the first line lying apart from this one
  // join the group, so that both beams pair in one pass.
  const geom::THVNVector2d middle = line.MiddlePt();
  for (int i = 0; i < spans.Count(); ++i) {
    const TSpanInfo& span = spans.Items(i);
    if (!span.Line) continue;
    if (geom::THVNIntersectFunc2d::OverlayLength(line, *span.Line) > geom::kTolerance) continue;
    // A line passing within 10 of this line's middle is too close to be the border of another
    // beam.
    if (!(geom::THVNPositionFunc2d::DistanceTo(middle, *span.Line) > 10)) continue;
    // The call below adds to spans while it reads the line, so it gets a copy instead of a
    // reference into the spans being changed.
    const std::unique_ptr<geom::THVNCustomLine2d> other = span.Line->Clone();
    TMXTCADLineIdentifier::CollectParallelLines(*other, maxWidth, spans, layerType);
    // One further line is enough. The inherited version is called on purpose: calling this
    // override would go on from neighbour to neighbour.
    break;
  }
}

void TMXTCADBeamIdentifier::CutAtColumns() {
  TMXTCADLayer* layer = FLayers.empty() ? nullptr : FLayers.front();
  // Only the first layer is cut. Without column shapes there is nothing to cut at and the lines
  // stay whole.
  if (!layer || !FEdoContainer || GetColumnShapes().empty()) return;
  std::vector<int> near;
  // Counting down keeps the loop clear of pieces that registering may append behind the current
  // index.
  for (int i = layer->GetCount() - 1; i >= 0; --i) {
    auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
    if (!edo || edo->GetTag() != cadmark::Free || !edo->GetLine()) continue;
    std::vector<geom::THVNVector2d> points;
    const geom::THVNBox2d lineBox = edo->GetLine()->Box();
    // The grid is asked with more than the 1 used by the box test below, so it cannot leave out a
    // column that test would accept.
    ColumnsNear(lineBox, 1 + kBeamGridMargin, near);
    for (const int k : near) {
      const auto& column = GetColumnShapes()[static_cast<std::size_t>(k)];
      if (!column || !column->Outline) continue;
      const geom::THVNBox2d& box = column->Box;
      // Most columns lie far from the line: their boxes settle it before any intersection.
      if (!lineBox.Intersects(box, 1)) continue;
      const geom::THVNPolygon2d boxPolygon = geom::THVNPolygon2d::FromBox(box);
      // The box is tried before the real outline. A line wholly inside the box meets none of its
      // edges and is not cut; the second pass removes it if its middle lies in the box.
      if (geom::THVNIntersectFunc2d::Intersect(*edo->GetLine(), boxPolygon).empty()) continue;
      for (const geom::THVNVector2d& p :
           geom::THVNIntersectFunc2d::Intersect(*edo->GetLine(), *column->Outline))
        points.push_back(p);
    }
    if (points.empty()) continue;
    // Two edges of an outline meeting at a corner can both report the same point; without this the
    // line would be cut twice there.
    MXTIdentifyCADCommon::RemoveDuplicatePoints(points, 0.001);
    geom::THVNPositionFunc2d::SortPoint(*edo->GetLine(), points);
    // The line keeps the piece after each cut, so the cuts run from its start on.
    for (const geom::THVNVector2d& p : points) {
      TMXTCADLineEDO* rest = nullptr;
      // A point at which the line cannot be split is passed over, and the remaining cuts still go
      // ahead.
      if (!edo->SplitAt(p, rest) || !rest) continue;
      FEdoContainer->RegisterEdo(rest);
    }
  }
  // After cutting, each piece lies either between columns or across one, and its middle tells
  // which. A line from 0 to 6000 with a column from 2800 to 3200 leaves three pieces; the one with
  // its middle at 3000 is deleted. The loop counts down because deleting may shorten the layer.
  for (int i = layer->GetCount() - 1; i >= 0; --i) {
    auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
    if (!edo || edo->GetTag() != cadmark::Free || !edo->GetLine()) continue;
    const geom::THVNVector2d middle = edo->GetLine()->MiddlePt();
    // A box of no size at the middle asks the grid just for the columns around that point.
    ColumnsNear(geom::THVNBox2d(middle.X, middle.Y, middle.X, middle.Y),
                geom::kTolerance + kBeamGridMargin, near);
    const bool inColumn = std::any_of(near.begin(), near.end(), [&](int k) {
      const auto& column = GetColumnShapes()[static_cast<std::size_t>(k)];
      return column && geom::THVNPositionFunc2d::IsPointInBox(middle, column->Box);
    });
    if (!inColumn) continue;
    // Taken out of the selection before it is deleted, so that the selection does not keep an
    // object that is gone.
    Unselect(edo);
    edo->Delete();
  }
}

void TMXTCADBeamIdentifier::DropEndCaps() {
  TMXTCADLayer* layer = FLayers.empty() ? nullptr : FLayers.front();
  if (!layer || !FEdoContainer) return;
  // Nothing as long as the widest beam can be an end cap, so this limit separates caps from
  // borders. CutAtColumns has to run earlier, because its cuts decide how long the pieces are.
  const double maxWidth = GetMaxWidth();
  const TMXTCADLayerTypes types = CADLayerTypeBit(layer->GetLayerType());
  for (int i = 0; i < layer->GetCount(); ++i) {
    auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
    if (!edo || edo->GetTag() != cadmark::Free || edo->GetElementTypeID() != cadet::Line) continue;
    const geom::THVNCustomLine2d* line = edo->GetLine();
    if (!line || line->IsArc()) continue;
    if (!geom::Hvncommon2d::LessThan(line->Length(), maxWidth)) continue;
    std::unique_ptr<geom::THVNCustomLine2d> longer = line->Clone();
    // The longer copy serves only to find neighbours: a line of 250 is searched over about 1250
    // beyond each end, enough to see its continuation across a gap.
    longer->ExtendBoth(5 * line->Length());
    bool continued = false;
    for (TMXTCADElementDrawObj* other :
         FEdoContainer->FindEdosInRect(longer->Box(), types, false)) {
      const geom::THVNCustomLine2d* curve = BeamStraightOf(other);
      if (other == edo || !curve) continue;
      // Parallel within about a tenth of a degree and less than 1 off the other line's extension:
      // the two lie on one line, so the short piece is part of a broken border and stays.
      if (geom::THVNPositionFunc2d::IsParallel(*line, *curve, 0.002) &&
          geom::THVNPositionFunc2d::DistanceTo(line->StartPt(), *curve, true) < 1) {
        continued = true;
        break;
      }
    }
    // A short line that nothing continues closes a beam's end; it is no border to pair.
    if (!continued) edo->SetTag(cadmark::Used);
  }
}

// The order matters: caps are judged on lines already cut at columns, and the inherited
// preparation then works on the borders that are left.
void TMXTCADBeamIdentifier::PrepareLines() {
  CutAtColumns();
  DropEndCaps();
  if (FLabelLayer) {
    // Label lines drawn in overlapping or touching pieces become whole lines first, so the leader
    // search later sees a leader at its full length, which AcceptLeaderLine and AssignLeaderLabels
    // both test.
    MergeOverlappingLines(*FLabelLayer);
    // Lines absorbed by a join are dropped from the selection. The callback captures nothing, so
    // the identifier travels as the separate last argument.
    FLabelLayer->JoinTouchingLines(
        true,
        [](void* identifier, TMXTCADLineEDO* absorbed) {
          static_cast<TMXTCADBeamIdentifier*>(identifier)->Unselect(absorbed);
        },
        this);
  }
  TMXTCADLineIdentifier::PrepareLines();
}

void TMXTCADBeamIdentifier::PrepareRange(double maxWidth) {
  // A line parallel to the base line, with its position measured along that base line from the
  // base line's start; values before the start are negative.
  struct TRangeLine {
    TMXTCADElementDrawObj* Edo;
    // Decides on which side of the base line's start the line is listed, and orders the lists.
    double Start;  // along B, of the line's start
    // Low and High are the two ends in order, whichever way the line was drawn, so gaps can be
    // measured between neighbours.
    double Low;
    double High;
  };
  // Brings back lines already marked Used that belong to beams in the range. For each free line,
  // parallel ones at an accepted distance are marked Readmitted, those beyond a wide gap are sent
  // back to Used, and what is left at the end becomes Free.
  for (TMXTCADLayer* layer : FLayers) {
    if (!layer) continue;
    for (int i = 0; i < layer->GetCount(); ++i) {
      TMXTCADElementDrawObj* base = layer->GetEdo(i);
      const geom::THVNCustomLine2d* b = BeamCurveOf(base);
      // Only Free lines act as a base. A line just readmitted does not, so the reach does not
      // spread from one readmitted line to the next.
      if (!b || base->GetTag() != cadmark::Free) continue;
      std::vector<TRangeLine> before;
      std::vector<TRangeLine> after;
      for (TMXTCADLayer* other : FLayers) {
        if (!other || other->GetLayerType() != layer->GetLayerType()) continue;
        for (int j = 0; j < other->GetCount(); ++j) {
          TMXTCADElementDrawObj* edo = other->GetEdo(j);
          const geom::THVNCustomLine2d* c = BeamCurveOf(edo);
          if (edo == base || !c || !BeamParallel(*b, *c, 1)) continue;
          if (!AcceptPartnerDistance(maxWidth,
                                     geom::THVNPositionFunc2d::DistanceTo(c->StartPt(), *b, true)))
            continue;
          // The marker in between keeps these lines apart from the ones that were Free before;
          // release may set back only the former.
          if (edo->GetTag() == cadmark::Used) edo->SetTag(cadmark::Readmitted);
          const double s = geom::THVNPositionFunc2d::LengthAtPoint(*b, c->StartPt());
          // The line's start alone decides the list. On a base of 5000, a line from -3000 to -200
          // goes to before with Low -3000 and High -200; one drawn from 6000 back to 5500 goes to
          // after with Low 5500.
          const double e = geom::THVNPositionFunc2d::LengthAtPoint(*b, c->EndPt());
          (s < 0 ? before : after).push_back({edo, s, std::min(s, e), std::max(s, e)});
        }
      }
      const double length = b->Length();
      // Lines beyond a gap of more than 2000 belong to no beam in the range.
      auto release = [](std::vector<TRangeLine>& lines, std::size_t from) {
        for (std::size_t k = from; k < lines.size(); ++k)
          if (lines[k].Edo->GetTag() == cadmark::Readmitted) lines[k].Edo->SetTag(cadmark::Used);
      };
      std::sort(after.begin(), after.end(),
                [](const TRangeLine& x, const TRangeLine& y) { return x.Start < y.Start; });
      if (!after.empty()) {
        // Measured from the base line's end: with a length of 5000, a first line starting at 6500
        // is kept, while one at 7500 releases the whole list.
        if (after.front().Low > length + kBeamRangeGap) {
          release(after, 0);
        } else {
          // Each line is compared with the one before it: if that ends at 9000 and the next starts
          // at 11500, the gap is 2500 and the rest is released.
          for (std::size_t k = 1; k < after.size(); ++k)
            if (after[k].Low > after[k - 1].High + kBeamRangeGap) {
              release(after, k);
              break;
            }
        }
      }
      // The same check mirrored: lines before the start are sorted from the nearest outwards, and
      // gaps run from one line's Low to the next one's High.
      std::sort(before.begin(), before.end(),
                [](const TRangeLine& x, const TRangeLine& y) { return x.Start > y.Start; });
      if (!before.empty()) {
        if (0 > before.front().High + kBeamRangeGap) {
          release(before, 0);
        } else {
          for (std::size_t k = 1; k < before.size(); ++k)
            if (before[k - 1].Low > before[k].High + kBeamRangeGap) {
              release(before, k);
              break;
            }
        }
      }
    }
  }
  // Runs after all base lines are done. Making lines Free earlier would turn them into base lines
  // and extend the reach.
  for (TMXTCADLayer* layer : FLayers)
    if (layer)
      for (int i = 0; i < layer->GetCount(); ++i)
        if (layer->GetEdo(i)->GetTag() == cadmark::Readmitted)
          layer->GetEdo(i)->SetTag(cadmark::Free);
}

// ---- labels ----

void TMXTCADBeamIdentifier::ParseSectionText(const std::string& text, std::string& sectionText,
                                             std::uint8_t& elevKind, std::string& elevText,
                                             double& height, double& width) {
  TMXTBeamSectionLabel label;
  MXTIdentifyCADCommon::ParseBeamSectionLabel(text, true, label);
  sectionText = label.Name;
  elevKind = label.ElevKind;
  elevText = label.ElevText;
  // First is the width and Second the height, while the parameters come in the order height,
  // width. Callers must keep to that order, since both are doubles and a swap would compile.
  width = label.First;
  height = label.Second;
}

void TMXTCADBeamIdentifier::RefineSpans(TSpanInfos& spans) {
  const std::int32_t option =
      FEdoContainer && FEdoContainer->GetOptions()
          ? FEdoContainer->GetOptions()->GetIntOption("CADBeamOutLineExtendLen")
          : 0;
  // Runs first, because the later steps only spread and merge what the labels gave. The reach is
  // half a unit above the option, an option of 100 giving 100.5, and at least 1.
  AssignLeaderLabels(spans, std::max(1.0, option + 0.5));
  PropagateLabels(spans);
  spans.Serialize();
  // Merging compares names, so it has to wait until PropagateLabels has named the spans between
  // labels. The widest beam plus 10 serves both as the sideways limit and as the gap limit.
  MergeSameLabel(spans, GetMaxWidth() + 10);
}

TMXTCADTextEDO* TMXTCADBeamIdentifier::FindBeamLabelText(const geom::THVNVector2d& point,
                                                         const geom::THVNCustomLine2d& curve,
                                                         double maxDist,
                                                         const geom::THVNCustomLine2d* leader) {
  if (!FLabelLayer) return nullptr;
  // At a leader's own end the search centre moves back to halfway between that end and the
  // leader's middle: on a leader from 0 to 1000 ending at the point, it is at 750. Otherwise the
  // point itself is used.
  const geom::THVNVector2d centre =
      FLabelAtLeaderEnd && leader ? point.MiddlePoint(leader->MiddlePt()) : point;
  const bool straightLeader = leader && !leader->IsArc();
  // Three candidates are kept side by side: preferred lies in the strip across the leader, first
  // is the nearest name anywhere in reach, and side is a name at an angle to the leader. They are
  // chosen from in that order at the end.
  TMXTCADTextEDO* side = nullptr;
  TMXTCADTextEDO* first = nullptr;
  TMXTCADTextEDO* preferred = nullptr;
  double sideDistance = std::numeric_limits<double>::max();
  double firstDistance = sideDistance;
  double preferredDistance = sideDistance;
  const auto visitName = [&](TMXTCADElementDrawObj* edo) {
    auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (!text || text->GetTag() != cadmark::Free) return;
    if (!geom::THVNPositionFunc2d::IsPointInBox(centre, text->GetBox2d(), maxDist)) return;
    if (straightLeader && FLabelAtLeaderEnd &&
        !geom::Hvncommon2d::IsSameAnglePI(text->GetAngle(), leader->Angle(), BeamDeg(30))) {
      // A name written along the beam beside the leader's end.
      if (!IsBeamName(*text) || !FLeaderPolygon || curve.IsArc()) return;
      const geom::THVNVector2d boxCentre = text->GetBoxCenter();
      if (geom::THVNPositionFunc2d::PointPosition(boxCentre, *FLeaderPolygon, geom::kTolerance) ==
          geom::TPointPosition::Outside)
        return;
      if (!(geom::THVNPositionFunc2d::DistanceTo(boxCentre, curve) <= 2 * text->GetHeight()))
        return;
      const double d = BeamTextDistance(centre, *text);
      if (d < sideDistance) {
        sideDistance = d;
        side = text;
      }
      return;
    }
    if (!IsBeamName(*text)) return;
    const double d = BeamTextDistance(point, *text);
    if (d < firstDistance) {
      firstDistance = d;
      first = text;
    }
    // Away from the leader's own end there is no strip to honour, so each name qualifies and
    // preferred ends up the same as first.
    const bool inStrip = !FLabelAtLeaderEnd ||
                         (FLeaderPolygon && geom::THVNPositionFunc2d::PointPosition(
                                                text->GetBoxCenter(), *FLeaderPolygon,
                                                geom::kTolerance) != geom::TPointPosition::Outside);
    if (inStrip && d < preferredDistance) {
      preferredDistance = d;
      preferred = text;
    }
  };
  VisitLabelObjects(geom::THVNBox2d(centre.X, centre.Y, centre.X, centre.Y),
                    maxDist + kBeamGridMargin, [&](TMXTCADElementDrawObj* edo) {
                      visitName(edo);
                      return false;
                    });
  TMXTCADTextEDO* result = preferred ? preferred : (first ? first : side);
  if (!result) return nullptr;
  // A name far from the beam, with another label line nearer to it than the beam, belongs
  // to that line.
  const double limit = 2 * result->GetHeight() + 100;
  auto nearer = [&](const geom::THVNCustomLine2d& c) {
    return std::min(geom::THVNPositionFunc2d::DistanceTo(result->GetStartPoint(), c),
                    geom::THVNPositionFunc2d::DistanceTo(result->GetEndPoint(), c));
  };
  // The label line the chain ends with at point (the leader itself when it has no more).
  const geom::THVNCustomLine2d* last = leader;
  VisitLabelObjects(geom::THVNBox2d(point.X, point.Y, point.X, point.Y), 1.0 + kBeamGridMargin,
                    [&](TMXTCADElementDrawObj* edo) {
                      const geom::THVNCustomLine2d* line = BeamStraightOf(edo);
                      if (!line || !(line->StartPt().IsEqualTo(point, 1.0) ||
                                     line->EndPt().IsEqualTo(point, 1.0)))
                        return false;
                      last = line;
                      return true;
                    });
  // The check for a competing line is skipped when the name is near the beam or, away from the
  // leader's end, near the last line of the chain, because then its owner is clear.
  if (nearer(curve) >= limit && (FLabelAtLeaderEnd || !last || nearer(*last) >= limit)) {
    const geom::THVNVector2d boxCentre = result->GetBoxCenter();
    const double r = geom::THVNPositionFunc2d::DistanceTo(boxCentre, curve);
    geom::THVNBox2d box = result->GetBox2d();
    // Grown by the distance to the beam, so the box reaches every line that could pass nearer to
    // the text than the beam does.
    box = geom::THVNBox2d(box.X1 - r, box.Y1 - r, box.X2 + r, box.Y2 + r);
    if (FEdoContainer)
      for (TMXTCADElementDrawObj* edo : FEdoContainer->FindEdosInRect(
               box, CADLayerTypeBit(FLabelLayer->GetLayerType()), false)) {
        const geom::THVNCustomLine2d* line = BeamCurveOf(edo);
        // The other line must be clearly closer: with the beam 1200 away, only a line within 400
        // takes the name.
        if (line && geom::THVNPositionFunc2d::DistanceTo(boxCentre, *line) < r / 3) return nullptr;
      }
  }
  return result;
}

TMXTCADTextEDO* TMXTCADBeamIdentifier::FindLabelInSpan(TSpanInfo& span) {
  if (!FLabelLayer || !span.Line || !FEdoContainer) return nullptr;
  const double length = span.Line->Length();
  // Only the middle half of the span is searched, 2000 to 6000 on a length of 8000, so that names
  // near the ends, where other beams meet, are not taken.
  std::unique_ptr<geom::THVNCustomLine2d> middle =
      geom::THVNPositionFunc2d::SubSeg(*span.Line, length / 4, length * 3 / 4);
  if (!middle) return nullptr;
  // The band is four widths across, and a narrow or unmeasured span counts as 200: a width of 250
  // gives 1000, a width of 100 gives 800.
  const double bandWidth = 4 * std::max(200.0, span.Width);
  const geom::THVNPolygon2d band =
      geom::THVNPolygon2d::BandPolygon(*middle, bandWidth, bandWidth / 2);
  if (band.IsEmpty()) return nullptr;
  const geom::THVNBox2d bandBox = band.Box();
  TMXTCADTextEDO* text = nullptr;
  VisitLabelObjects(bandBox, geom::kTolerance + kBeamGridMargin, [&](TMXTCADElementDrawObj* edo) {
    auto* candidate = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (!candidate || candidate->GetTag() != cadmark::Free) return false;
    if (geom::THVNPositionFunc2d::BoxBoxPosition(candidate->GetBox2d(), bandBox) ==
        geom::TPolyPosition::Apart)
      return false;
    if (!IsBeamName(*candidate)) return false;
    geom::THVNVector2d foot;
    BeamFootInside(*span.Line, candidate->GetBoxCenter(), foot);
    // The direction is read at the foot of the text, not from the span as a whole, because on an
    // arc it changes along the curve. The name has to follow it within 15 degrees.
    const double direction = span.Line->DirectionAt(foot).Angle();
    if (!geom::Hvncommon2d::IsSameAnglePI(candidate->GetAngle(), direction, BeamDeg(15)))
      return false;
    // A name with a leader of its own belongs to whatever that leader points at, even if it
    // happens to be written over this beam.
    if (MXTIdentifyCADCommon::FindLabelLeaderForText(*FEdoContainer, *candidate,
                                                     CADLayerTypeBit(cadlt::BeamLabel), false))
      return false;
    // The boxes met above, but the band's box is much larger than a slanted band, so the text's
    // rectangle is now tested against the band itself.
    const geom::THVNPolygon2d outline = geom::THVNPolygon2d::FromBox(candidate->GetBox2d());
    if (geom::THVNPositionFunc2d::PolyPolyPosition(outline, band) == geom::TPolyPosition::Apart)
      return false;
    text = candidate;
    return true;
  });
  if (text) {
    const TMXTBeamLabel label = MXTIdentifyCADCommon::ParseBeamLabel(text->GetText());
    // Both numbers must be there; a half-read size would otherwise overwrite the width measured
    // between the borders.
    if (label.B > 0 && label.A > 0) {
      span.Width = label.B;
      span.Height = label.A;
    }
    text->SetTag(cadmark::Used);
    span.Labelled = 1;
    span.LabelText = label.Name;
    // At least 1, because a count of 0 marks a span merged away in MergeSameLabel.
    span.SpanCount = std::max(1, label.Spans);
  }
  return text;
}

void TMXTCADBeamIdentifier::AssignLeaderLabels(TSpanInfos& spans, double extend) {
  // Clears the shared leader state on every way out, exceptions included. FCurrentSpan points into
  // spans and must not outlive this call.
  struct TResetCurrent {
    TMXTCADBeamIdentifier& Self;
    ~TResetCurrent() {
      Self.FCurrentSpan = nullptr;
      Self.FLeaderPolygon.reset();
      Self.FLabelAtLeaderEnd = false;
    }
  } reset{*this};
  for (int i = 0; i < spans.Count(); ++i) {
    TSpanInfo& span = spans.Items(i);
    FCurrentSpan = &span;
    // Reset for each span, because several paths below move on early and the next span must not
    // see the previous leader's strip.
    FLeaderPolygon.reset();
    FLabelAtLeaderEnd = false;
    if (!span.Line || !span.Outline) continue;
    geom::THVNVector2d at;
    // When no label point is found at the outline, the name may still be written along the beam
    // without a leader.
    if (!FindLabelForBorder(*span.Outline, at, extend)) {
      FindLabelInSpan(span);
      continue;
    }
    std::unique_ptr<geom::THVNCustomLine2d> leader = FindLeaderLine(*span.Outline, extend);
    if (!leader) continue;
    // The strip across the leader in which the name it points at is looked for.
    {
      // The strip is as wide as the leader is long and reaches 3000 to each side of its middle: a
      // leader of 800 gives 6000 by 800, covering texts written above or beside it.
      const geom::THVNVector2d m = leader->MiddlePt();
      const geom::THVNVector2d across =
          (leader->EndPt() - leader->StartPt()).Normal().RotateHalfPi();
      const geom::THVNLine2d strip(m - across * 3000, m + across * 3000);
      FLeaderPolygon = std::make_unique<geom::THVNPolygon2d>(
          geom::THVNPolygon2d::BandPolygon(strip, leader->Length(), leader->Length() / 2));
    }
    // True when the label point is the leader's own end; false when it lies elsewhere, as at the
    // end of further lines. FindBeamLabelText searches differently in the two cases.
    FLabelAtLeaderEnd = at.IsEqualTo(leader->EndPt(), geom::kTolerance);
    // A leader that ends the chain itself has to cross the beam and reach beyond its width; a
    // stroke shorter than that or running along the beam is left alone.
    if (FLabelAtLeaderEnd &&
        (!(leader->Length() > span.Width) || BeamParallel(*leader, *span.Line, 5)))
      continue;
    TMXTCADTextEDO* name = FindBeamLabelText(at, *span.Line, kBeamLabelSearch, leader.get());
    if (!name) continue;
    // Tagged at once, so that the same text does not name a second span.
    name->SetTag(cadmark::Used);
    span.Labelled = 1;
    const TMXTBeamLabel label = MXTIdentifyCADCommon::ParseBeamLabel(name->GetText());
    span.LabelText = label.Name;
    span.SpanCount = std::max(1, label.Spans);
    int width = label.B;
    int height = label.A;
    if (!(label.B > 0 && label.A > 0)) {
      // A section written beside the name (for example below it) belongs to it when nothing
      // else claims it.
      TMXTCADTextEDO* nameText = name;
      TMXTCADTextEDO* size = FindNearestTextAtAngle(
          name->GetBoxCenter(), false, name->GetAngle(), kBeamLabelSearch, 10,
          [](TMXTCADTextEDO* t, void*) { return MXTIdentifyCADCommon::HasSizeText(t->GetText()); });
      if (size &&
          geom::Hvncommon2d::IsSameAnglePI(size->GetAngle(), nameText->GetAngle(), BeamDeg(5))) {
        const double own = BeamTextDistance(size->GetBoxCenter(), *nameText);
        // Within three text heights the size belongs to the name without further checks, for a
        // text 250 high up to 750. Farther away, any other beam name at the same angle that lies
        // nearer takes it.
        bool belongs = own <= 3 * size->GetHeight();
        if (!belongs) {
          belongs = true;
          for (int k = 0; k < FLabelLayer->GetCount() && belongs; ++k) {
            auto* other = dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(k));
            if (!other || other == nameText || other == size || !IsBeamName(*other)) continue;
            if (!geom::Hvncommon2d::IsSameAnglePI(other->GetAngle(), size->GetAngle(), BeamDeg(5)))
              continue;
            if (BeamTextDistance(size->GetBoxCenter(), *other) < own) belongs = false;
          }
        }
        if (belongs) {
          int a = 0;
          int b = 0;
          std::string matched;
          MXTIdentifyCADCommon::ParseSizeText(size->GetText(), a, b, matched);
          width = a;
          height = b;
          // The size text is spent only if its width agrees with the measured one. Otherwise it
          // stays Free, and AssignSectionLabels may still give it to an unlabelled span.
          if (std::abs(a - span.Width) <= GetWidthTolerance()) size->SetTag(cadmark::Used);
        }
      }
    }
    // Without a written width the measured one stays. The height has no measured value to fall
    // back on, so it may become 0, which AssignLabels and CreateElements take as a missing size.
    if (width > 0) span.Width = width;
    span.Height = height;
    std::vector<std::int32_t> ids;
    std::string group;
    if (FEdoContainer && MXTIdentifyCADCommon::CollectMultiLineLabel(
                             *FEdoContainer, *name, FLabelLayer->GetLayerType(), {}, ids, group)) {
      std::string section;
      std::uint8_t kind = 0;
      std::string elevText;
      double h = 0;
      double w = 0;
      ParseSectionText(group, section, kind, elevText, h, w);
      // The grouped lines around the name supply a size only when none was found so far; the
      // elevation is taken from them in any case and reads 0 when it is no number.
      if (!(span.Height > 0) && h > 0 && w > 0) {
        span.Width = w;
        span.Height = h;
      }
      span.ElevValue = base::StrToFloatDef(elevText, 0);
      span.ElevKind = kind;
    }
  }
}

void TMXTCADBeamIdentifier::PropagateLabels(TSpanInfos& spans) {
  const int n = spans.Count();
  if (n == 0) return;
  // A break: span i + 1 does not continue span i's beam line.
  auto breakAfter = [&](int i) {
    const TSpanInfo& a = spans.Items(i);
    const TSpanInfo& b = spans.Items(i + 1);
    if (!a.Line || !b.Line) return true;
    // Sideways distance beyond the mean width less 1 is a break: for widths of 200 and 300,
    // anything over 249. A smaller shift still counts as the same beam line.
    return geom::THVNPositionFunc2d::DistanceTo(a.Line->StartPt(), *b.Line, true) >
           (a.Width + b.Width) / 2 - 1;
  };
  auto copy = [&](int from, int to) {
    const TSpanInfo& a = spans.Items(from);
    TSpanInfo& b = spans.Items(to);
    // The name and elevation always pass on, the size only between spans less than 10 apart in
    // width. Labelled is not copied, so CreateElements can still tell a name of its own from an
    // inherited one.
    b.LabelText = a.LabelText;
    if (std::abs(a.Width - b.Width) < 10) {
      b.Width = a.Width;
      b.Height = a.Height;
    }
    b.ElevValue = a.ElevValue;
    b.ElevKind = a.ElevKind;
  };
  // First span that no label has dealt with yet. The variable previous is the label handled last,
  // and last is where the search for the next one resumes.
  int next = 0;
  int previous = -1;
  int last = -1;
  while (true) {
    int labelled = -1;
    int breakAt = -1;
    for (int i = last + 1; i < n; ++i) {
      if (spans.Items(i).Labelled) {
        labelled = i;
        break;
      }
      // Ends up as the last break before the next label, since the search stops at that label.
      if (i + 1 < n && breakAfter(i)) breakAt = i;
    }
    if (labelled < 0) break;
    if (breakAt >= 0 && breakAt >= next) {
      // Spans up to the break cannot belong to the label behind it, so they take the previous one.
      // Before the first label there is none, and they stay without a name.
      if (previous >= 0)
        for (int i = next; i <= breakAt; ++i) copy(previous, i);
      next = breakAt + 1;
    }
    const int count = spans.Items(labelled).SpanCount;
    // Spans too far ahead to fit the label's count still take its data. With the label at 3, a
    // count of 2 and next at 0, spans 0 and 1 are filled here and next becomes 2.
    if (next < labelled - count + 1) {
      for (int i = next; i <= labelled - count; ++i) copy(labelled, i);
      next = labelled - count + 1;
    }
    int i = next;
    const int stop = next + count;
    for (; i < n && i < stop; ++i) {
      // A span with its own label ends the run even if the count is not used up. With the label at
      // 1, a count of 3 and next at 0, spans 0 and 2 are filled and next becomes 3.
      if (i != labelled && spans.Items(i).Labelled) break;
      if (i != labelled) copy(labelled, i);
    }
    next = i;
    previous = labelled;
    last = labelled;
  }
  // A label without a span count of its own runs on along its beam line; a count names
  // that many spans and no more.
  if (previous >= 0 && spans.Items(previous).SpanCount <= 1)
    for (int i = std::max(next, previous + 1); i < n; ++i) {
      if (spans.Items(i).Labelled || breakAfter(i - 1)) break;
      copy(previous, i);
    }
}

bool TMXTCADBeamIdentifier::CanMergeSpans(const TSpanInfo& a, const TSpanInfo& b, double distance) {
  if (!geom::Hvncommon2d::SameValue(a.Width, b.Width) ||
      !geom::Hvncommon2d::SameValue(a.Height, b.Height))
    return false;
  // Positions run along the beam line, so this is the gap between the spans; overlapping spans
  // give a negative value and pass too.
  if (b.StartPos - a.EndPos < distance) return true;
  if (!a.Line || !b.Line) return false;
  // Reach around a span end for finding its column: the support extension, 50 or half the width,
  // whichever is largest. A width of 300 gives 150.
  const double r = std::max({GetSupportExtend(), 50.0, a.Width / 2});
  auto columnAt = [&](const geom::THVNVector2d& p) -> const TColumnShapeInfo* {
    for (const auto& column : GetColumnShapes())
      if (column && column->Outline && geom::THVNPositionFunc2d::IsPointInBox(p, column->Box, r) &&
          geom::THVNPositionFunc2d::PointPosition(p, *column->Outline, r) !=
              geom::TPointPosition::Outside)
        return column.get();
    return nullptr;
  };
  const TColumnShapeInfo* atEnd = columnAt(a.Line->EndPt());
  // A wider gap is bridged only when both ends sit at the very same column; two ends with no
  // column at all must not match, hence the test for null.
  return atEnd && atEnd == columnAt(b.Line->StartPt());
}

void TMXTCADBeamIdentifier::MergeSameLabel(TSpanInfos& spans, double distance) {
  for (int j = 1; j < spans.Count(); ++j) {
    TSpanInfo& a = spans.Items(j - 1);
    TSpanInfo& b = spans.Items(j);
    // A count of 0 marks a span that has already been merged into its successor.
    if (!a.Line || !b.Line || a.SpanCount == 0) continue;
    if (!(geom::THVNPositionFunc2d::DistanceTo(a.Line->StartPt(), *b.Line, true) <= distance) ||
        !(geom::THVNPositionFunc2d::DistanceTo(a.Line->EndPt(), *b.Line, true) <= distance))
      continue;
    if (base::LowerCase(a.LabelText) != base::LowerCase(b.LabelText)) continue;
    // Two spans that each have a label stay separate even if the names agree, since each label
    // stands for a beam of its own.
    if (!CanMergeSpans(a, b, distance) || (a.Labelled && b.Labelled)) continue;
    // The earlier span is merged into the later one, so the result is compared with the next
    // neighbour in turn and a whole row can grow into one span.
    b.StartPos = a.StartPos;
    // The start of the earlier span lies before this line, so its position is negative: at -4000
    // the line is lengthened backwards by 4000.
    const double back = -geom::THVNPositionFunc2d::LengthAtPoint(*b.Line, a.Line->StartPt());
    if (back > 0) b.Line->ExtendBack(back);
    a.SpanCount = 0;
    // The label's own size, elevation and position outweigh inherited ones, so the merged line is
    // also shifted sideways onto the labelled span's line.
    if (a.Labelled) {
      b.Width = a.Width;
      b.Height = a.Height;
      b.ElevValue = a.ElevValue;
      b.ElevKind = a.ElevKind;
      b.Labelled = 1;
      const double shift =
          geom::THVNPositionFunc2d::SignedDistanceTo(a.Line->MiddlePt(), *b.Line, true);
      geom::THVNOffsetFunc2d::Offset(*b.Line, shift);
    }
  }
  // Done once after the loop, so that the indices used above stay valid while spans are only
  // marked.
  spans.Compact(false);
}

// Gives texts that consist of a size and nothing else to the nearest span running along them. The
// texts keep their Free tag.
void TMXTCADBeamIdentifier::AssignSectionLabels(TSpanInfos& spans) {
  if (!FLabelLayer) return;
  TProgressScope progress(*this, FLabelLayer->GetCount(), kMsgBeamSectionProgress);
  for (int i = 0; i < FLabelLayer->GetCount(); ++i) {
    StepProgress(i, kMsgBeamSectionProgress);
    auto* text = dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(i));
    if (!text || text->GetTag() != cadmark::Free) continue;
    int width = 0;
    int height = 0;
    if (!MXTIdentifyCADCommon::ParseExactSize(text->GetText(), width, height)) continue;
    const geom::THVNVector2d centre = text->GetBoxCenter();
    TSpanInfo* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (int k = 0; k < spans.Count(); ++k) {
      TSpanInfo& span = spans.Items(k);
      if (!span.Line) continue;
      const geom::THVNBox2d box = span.Outline ? span.Outline->Box() : span.Line->Box();
      // Cheap rejection before the projection: the text has to come within two widths of the
      // span's box.
      if (geom::THVNPositionFunc2d::BoxBoxPosition(box, text->GetBox2d(), 2 * span.Width) ==
          geom::TPolyPosition::Apart)
        continue;
      geom::THVNVector2d foot;
      // The text must stand beside the span, not beyond one of its ends, where it would belong to
      // the next span.
      if (!BeamFootInside(*span.Line, centre, foot)) continue;
      if (!geom::Hvncommon2d::IsSameAnglePI(text->GetAngle(), span.Line->DirectionAt(foot).Angle(),
                                            BeamDeg(10)))
        continue;
      const double d = geom::THVNPositionFunc2d::DistanceTo(centre, *span.Line);
      if (d < best) {
        best = d;
        nearest = &span;
      }
    }
    // When the nearest span has its own label the text is dropped, not handed to the second
    // nearest. For an unlabelled span it replaces an inherited size, and of several texts the last
    // one counts.
    if (nearest && !nearest->Labelled) {
      nearest->Width = width;
      nearest->Height = height;
    }
  }
}

void TMXTCADBeamIdentifier::AssignLabels(TSpanInfos& spans) {
  // Spans named but without a size take it from a span of the same beam, else from a label
  // of that beam elsewhere on the floor.
  for (int i = 0; i < spans.Count(); ++i) {
    TSpanInfo& span = spans.Items(i);
    if (span.LabelText.empty() || (span.Width != 0 && span.Height != 0)) continue;
    // Names are compared without the span suffix and regardless of case, so that all spans of one
    // beam match each other.
    const std::string name = base::LowerCase(MXTIdentifyCADCommon::StripSpanSuffix(span.LabelText));
    bool found = false;
    for (int k = 0; k < spans.Count() && !found; ++k) {
      const TSpanInfo& other = spans.Items(k);
      // Only spans with a label of their own and a full size may give it, so a guessed or partial
      // size is not passed around.
      if (!other.Labelled || !(other.Width > 0) || !(other.Height > 0)) continue;
      if (base::LowerCase(MXTIdentifyCADCommon::StripSpanSuffix(other.LabelText)) != name) continue;
      span.Width = other.Width;
      span.Height = other.Height;
      span.ElevValue = other.ElevValue;
      span.ElevKind = other.ElevKind;
      found = true;
    }
    if (found || !FLabelLayer || !FEdoContainer) continue;
    // Tags are not tested here, because a label already used for another span can still tell the
    // size of this beam.
    for (int k = 0; k < FLabelLayer->GetCount() && !found; ++k) {
      auto* text = dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(k));
      if (!text) continue;
      const TMXTBeamLabel label = MXTIdentifyCADCommon::ParseBeamLabel(text->GetText());
      if (base::LowerCase(MXTIdentifyCADCommon::StripSpanSuffix(label.Name)) != name) continue;
      std::vector<std::int32_t> ids;
      std::string group;
      if (!MXTIdentifyCADCommon::CollectMultiLineLabel(*FEdoContainer, *text,
                                                       FLabelLayer->GetLayerType(), {}, ids, group))
        continue;
      std::string section;
      std::uint8_t kind = 0;
      std::string elevText;
      double h = 0;
      double w = 0;
      ParseSectionText(group, section, kind, elevText, h, w);
      if (!(w > 0 && h > 0)) continue;
      span.Width = w;
      span.Height = h;
      span.ElevValue = base::StrToFloatDef(elevText, 0);
      span.ElevKind = kind;
      found = true;
    }
  }
  // Comes last, so that a size written beside an unlabelled span replaces the one inherited above.
  AssignSectionLabels(spans);
}

// ---- beams ----

std::string TMXTCADBeamIdentifier::RelativeElevationText(const std::string& text,
                                                         const std::string& elevText) {
  // An offset already in the text is cut off before the new one is added, so repeated calls do not
  // pile up: "Top+0.1" with "-0.05" becomes "Top-0.05". A value of 0, or one that is no number,
  // leaves the bare base text. Negative numbers bring their own sign, positive ones need the plus.
  std::string result = text;
  std::size_t cut = result.find('+');
  if (cut == std::string::npos) cut = result.find('-');
  if (cut != std::string::npos) result.erase(cut);
  const double value = base::StrToFloatDef(base::Trim(elevText), 0);
  if (value > 0)
    result += "+" + BeamFormatValue(value);
  else if (value < 0)
    result += BeamFormatValue(value);
  return result;
}

void TMXTCADBeamIdentifier::ApplyElevation(zeb::IZEBRecord& geoRecord, const std::string& elevText,
                                           std::uint8_t elevKind) {
  // Both ends get the same elevation. Kind 2 replaces the text, kind 1 puts an offset on the text
  // already there, and with any other kind the fields stay as they are.
  for (const char* field : {"StartPtTopElev", "EndPtTopElev"}) {
    if (!geoRecord.HasField(field)) continue;
    if (elevKind == 2)
      geoRecord.SetAsString(field, elevText);
    else if (elevKind == 1)
      geoRecord.SetAsString(field, RelativeElevationText(geoRecord.GetAsString(field), elevText));
  }
}

TMXTElementDrawObj* TMXTCADBeamIdentifier::CreateBeam(std::int32_t typeA, std::int32_t typeB,
                                                      int width, int height,
                                                      const geom::THVNCustomLine2d& curve,
                                                      const std::string& name,
                                                      const std::vector<TCustomAxisEDO*>& axisLines,
                                                      const std::string& elevText,
                                                      std::uint8_t elevKind) {
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  if (!model || !FEdoContainer) return nullptr;
  // Height comes before width in this call, the reverse of this method's own parameters.
  TRecordPtr type = TMXTBeamBuilder::FindOrCreateBeamType(
      FEdoContainer->GetFloorID(), typeA, *model, *FEdoContainer, height, width, name, typeB);
  if (!type) return nullptr;
  // The elevation is written to the type's geometry record, and before the beam is made from that
  // type.
  if (TRecordPtr geo = MXTModelDBUtils::GetElementGeoRecord(type))
    ApplyElevation(*geo, elevText, elevKind);
  // A curve whose ends coincide gives no beam. By then the type has been found or created and its
  // elevation set.
  if (curve.StartPt().IsEqualTo(curve.EndPt(), geom::kTolerance)) return nullptr;
  TMXTEDOContainer* container = GetEdoContainer();
  TMXTElementDrawObj* beam = TMXTBeamBuilder::CreateBeamEdo(
      container ? container->GetModelState().get() : nullptr, *type, *FEdoContainer, curve);
  if (!beam) return nullptr;
  SnapAxisOffset(*beam, axisLines);
  SplitAndValidate(beam, 10);
  // Tested again because SplitAndValidate may leave no beam. Those added here are the ones
  // FitToSupports goes through later.
  if (beam) AddIdentified(beam);
  return beam;
}

void TMXTCADBeamIdentifier::CreateElements(TSpanInfos& spans, const std::string& /*text*/) {
  const std::vector<TCustomAxisEDO*> axisLines = CollectAxisLines();
  TProgressScope progress(*this, spans.Count(), kMsgBeamProgress);
  // Remembers which spans the first pass handled. That pass takes spans with their own label and a
  // height, so their types are requested before those of spans with inherited data.
  std::vector<bool> made(static_cast<std::size_t>(spans.Count()), false);
  for (int i = 0; i < spans.Count(); ++i) {
    StepProgress(i, kMsgBeamProgress);
    const TSpanInfo& span = spans.Items(i);
    if (!span.Labelled || geom::Hvncommon2d::SameValue(span.Height, 0, 0.001) ||
        span.LabelText.empty() || !span.Line)
      continue;
    // Marked before the call, so a span is not tried again in the second pass even if no beam came
    // of it.
    made[static_cast<std::size_t>(i)] = true;
    CreateBeam(-1, -1, static_cast<int>(base::Round(span.Width)),
               static_cast<int>(base::Round(span.Height)), *span.Line, span.LabelText, axisLines,
               BeamFormatValue(span.ElevValue), span.ElevKind);
  }
  // Takes the named spans that are left: those with an inherited name and labelled ones without a
  // height. Spans without a name produce nothing.
  for (int i = 0; i < spans.Count(); ++i) {
    const TSpanInfo& span = spans.Items(i);
    if (made[static_cast<std::size_t>(i)] || span.LabelText.empty() || !span.Line) continue;
    if (geom::Hvncommon2d::SameValue(span.Height, 0, 0.001) ||
        geom::Hvncommon2d::SameValue(span.Width, 0, 0.001)) {
      // Only the missing dimension gets its default; a measured width is kept while the height is
      // filled in.
      const int width = geom::Hvncommon2d::SameValue(span.Width, 0, 0.001)
                            ? kBeamDefaultWidth
                            : static_cast<int>(base::Round(span.Width));
      const int height = geom::Hvncommon2d::SameValue(span.Height, 0, 0.001)
                             ? kBeamDefaultHeight
                             : static_cast<int>(base::Round(span.Height));
      // Kind 0 makes ApplyElevation leave the record alone, so the "0" is not written.
      CreateBeam(-1, -1, width, height, *span.Line, span.LabelText, axisLines, "0", 0);
    } else {
      CreateBeam(-1, -1, static_cast<int>(base::Round(span.Width)),
                 static_cast<int>(base::Round(span.Height)), *span.Line, span.LabelText, axisLines,
                 BeamFormatValue(span.ElevValue), span.ElevKind);
    }
  }
}

void TMXTCADBeamIdentifier::ExtendToSupports(TMXTElementDrawObj& beam) {
  TMXTLineShape* shape = BeamLineShape(beam);
  TMXTEDOContainer* container = GetEdoContainer();
  if (!shape || !shape->GetLine() || !container || !container->GetBoxTreeService()) return;
  // One distance sets all limits here: the search box, how near an end must be to the other beam,
  // and, doubled, how far it may move.
  const double e = GetSupportExtend();
  const TMXTBox3d own = beam.GetBox();
  const TMXTBox3d box{own.MinX - e, own.MinY - e, own.MinZ - e,
                      own.MaxX + e, own.MaxY + e, own.MaxZ + e};
  const geom::THVNBox2d beamBox(own.MinX, own.MinY, own.MaxX, own.MaxY);
  auto ids = container->GetBoxTreeService()->Query(box, true);
  for (int i = 0; ids && i < ids->Count(); ++i) {
    TMXTElementDrawObj* other = container->LoadEDOByID(static_cast<std::int32_t>(ids->Get(i)));
    if (!other || other == &beam) continue;
    const std::int32_t type = other->GetElementTypeID();
    if (type != 0 && type != kBeamTypeID && type != kFDBeamTypeID) continue;
    TMXTLineShape* otherShape = BeamLineShape(*other);
    if (!otherShape || !otherShape->GetLine()) continue;
    const TMXTBox3d ob = other->GetBox();
    if (geom::THVNPositionFunc2d::BoxBoxPosition(
            geom::THVNBox2d(ob.MinX, ob.MinY, ob.MaxX, ob.MaxY), beamBox, e) ==
        geom::TPolyPosition::Apart)
      continue;
    const geom::THVNCustomLine2d& otherLine = *otherShape->GetLine();
    // Beams within 19 degrees of each other cross far out or not at all, so one cannot serve as
    // the end support of the other.
    if (BeamParallel(*shape->GetLine(), otherLine, 19)) continue;
    const geom::THVNMultiPolygon2d* outline = otherShape->GetOutline();
    if (!outline) continue;
    for (const bool atStart : {true, false}) {
      // Read anew for each end, because the start may just have been moved through SetElementLine.
      const geom::THVNCustomLine2d& line = *shape->GetLine();
      const geom::THVNVector2d end = atStart ? line.StartPt() : line.EndPt();
      if (geom::THVNPositionFunc2d::PointPosition(end, *outline, e) ==
          geom::TPointPosition::Outside)
        continue;
      geom::THVNVector2d p1, p2;
      // Both lines count as extended here, so p1 may lie beyond the beam's end; that is the case
      // looked for.
      if (geom::THVNIntersectFunc2d::FirstExtIntersect(line, otherLine, geom::kTolerance, p1, p2) ==
          geom::TIntersectResult::None)
        continue;
      const double along = geom::THVNPositionFunc2d::LengthAtPoint(line, p1);
      // Ends are only lengthened. A crossing inside the beam means that it already reaches the
      // other line.
      const bool beyond = atStart ? along < 0 : along > line.Length();
      // With a reach of 200, a line of 5000 whose crossing lies at 5150 is lengthened to it; a
      // crossing at 5500 is left alone.
      if (!beyond || !(p1.DistanceTo(end) <= 2 * e)) continue;
      // The change is made on a copy and handed over through SetElementLine; the shape's own line
      // is only read here.
      std::unique_ptr<geom::THVNCustomLine2d> moved = line.Clone();
      if (atStart)
        geom::THVNPositionFunc2d::SetExactVertex(*moved, p1, line.EndPt());
      else
        geom::THVNPositionFunc2d::SetExactVertex(*moved, line.StartPt(), p1);
      SetElementLine(beam, *moved);
    }
  }
}

void TMXTCADBeamIdentifier::FitToSupports() {
  // This is the list itself, not a copy, and it may hold null entries, so each loop tests for
  // them.
  std::vector<TMXTElementDrawObj*>& beams = GetIdentified();
  for (int i = static_cast<int>(beams.size()) - 1; i >= 0; --i) {
    if (!beams[static_cast<std::size_t>(i)]) continue;
    // Columns come first, so that ExtendToSupports starts from the end positions that fitting to
    // the columns has left.
    FitToColumns(*beams[static_cast<std::size_t>(i)]);
    ExtendToSupports(*beams[static_cast<std::size_t>(i)]);
  }
  // A second loop, so that scene objects are rebuilt and beams split only after all ends have been
  // moved. The reference to the list entry lets a change to the pointer show in the list.
  for (int i = static_cast<int>(beams.size()) - 1; i >= 0; --i) {
    TMXTElementDrawObj*& beam = beams[static_cast<std::size_t>(i)];
    if (!beam) continue;
    beam->RebuildSceneObject(beam);
    SplitAndValidate(beam, 10);
  }
}

// Registers the factory that makes this identifier for the Beam kind; it has to run before an
// identifier of that kind is asked for.
void RegisterBeamIdentifiers() {
  MXTCadIdentifierClasses::RegisterClass(
      MXTCadIdentifierClasses::TKindClass::Beam,
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADBeamIdentifier>(editor, project);
      });
}

}  // namespace mxt
