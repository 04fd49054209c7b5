/*
 * Turns pairs of parallel border lines into wall elements, by overriding steps of the line
 * identifier it derives from. Candidate spans between borders are merged across gaps or drawn
 * openings, matched to a chosen wall type by thickness and material, created as elements, then
 * joined, fitted to columns and, after an automatic run, classified. A second path works on picked
 * lines: PrepareClear writes a preview text and PointIdentify builds walls from such texts. The
 * entry methods set the mode, the given-thickness flag and the gap limit that later steps read, so
 * these must be set before the steps run. The walls of the current run are kept in FIdentified,
 * which joining, fitting and classification share.
 */
#include "cad/cad_wall_identifier.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <numbers>
#include <utility>

#include "base/dialogs.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_label_parsing.h"
#include "cad/cad_layers.h"
#include "cad/cad_options.h"
#include "cad/cad_wall_exterior.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/draw_operations.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

// Words of the material kinds: a concrete border contradicts the masonry words, a masonry
// border the concrete ones.
constexpr char kWallMasonryWords[] =
    "砖;砌块;砌体;混凝土块;砼块;砖混凝土混合;加气混凝土;砼小型空心;砼空心砖";
// Some masonry words contain these, as 加气混凝土 contains 混凝土, so a hit in this list alone does not
// prove concrete.
constexpr char kWallConcreteWords[] = "砼;混凝土";

// How close another wall's line must pass an end to hold it.
constexpr double kWallEndReach = 5.0;

bool WallTextHasWord(const std::string& text, const char* words) {
  for (const std::string& word : base::SplitString(words, ';')) {
    const std::string trimmed = base::Trim(word);
    // An empty piece has to be skipped, because searching for an empty string succeeds in any
    // text. The match is by substring, so a word also counts inside a longer name.
    if (!trimmed.empty() && text.find(trimmed) != std::string::npos) return true;
  }
  return false;
}

// Whether the text names the material kind a border of the layer type contradicts.
bool WallNamesOtherKind(std::uint8_t layerType, const std::string& text) {
  if (layerType == cadlt::ConcreteWallBorder) return WallTextHasWord(text, kWallMasonryWords);
  // A masonry material whose name holds a concrete word (aerated concrete) is masonry.
  if (layerType == cadlt::MasonryWallBorder)
    return WallTextHasWord(text, kWallConcreteWords) && !WallTextHasWord(text, kWallMasonryWords);
  // A layer of another type contradicts nothing. A text with none of the listed words also passes
  // for both wall layers, so an unknown material is accepted.
  return false;
}

// Distance from a point to the curve's line or circle.
double WallExtDistance(const geom::THVNVector2d& p, const geom::THVNCustomLine2d& curve) {
  return geom::THVNPositionFunc2d::DistanceTo(p, curve, true);
}

bool WallIsValidArc(const geom::THVNCustomLine2d& curve) {
  return MXTIdentifyCADCommon::IsValidArc(curve);
}

// Zero for a straight line. The merging steps subtract this only after WallIsValidArc has accepted
// the curve.
double WallCircumference(const geom::THVNCustomLine2d& curve) {
  const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&curve);
  return arc ? 2 * std::numbers::pi * arc->Radius() : 0.0;
}

// The span's curve extended back so that it starts at the point's place along it.
void WallExtendBackTo(TSpanInfo& span, const geom::THVNVector2d& point) {
  // The position is negative when the point lies before the start: at -300 the curve grows back by
  // 300. A point at or after the start leaves the curve as it is.
  const double at = geom::THVNPositionFunc2d::LengthAtPoint(*span.Line, point);
  if (at < 0) span.Line->ExtendBack(-at);
}

// Whether the border runs beside the wall's line over a stretch: its ends' feet on the line
// bound a piece of it. (The label parser's overlap test wants the two on one line; a wall's
// line lies half its thickness away from its borders.)
bool WallRunsBeside(const geom::THVNCustomLine2d& wall, const geom::THVNCustomLine2d& border) {
  const double a = geom::THVNPositionFunc2d::LengthAtPoint(
      wall, geom::THVNPositionFunc2d::ClosestPointTo(border.StartPt(), wall));
  const double b = geom::THVNPositionFunc2d::LengthAtPoint(
      wall, geom::THVNPositionFunc2d::ClosestPointTo(border.EndPt(), wall));
  // When both ends project to the same place there is no piece, or one without length, and the
  // border does not count as running beside the wall.
  const auto piece = geom::THVNPositionFunc2d::SubSeg(wall, a, b);
  return piece && piece->Length() > geom::kTolerance;
}

// A missing drawing or option set reads as 0, so callers that need a positive value apply their
// own minimum.
double WallOption(const TMXTCADEdoContainer* drawing, const char* name) {
  const TMXTCADOptions* options = drawing ? drawing->GetOptions() : nullptr;
  return options ? options->GetIntOption(name) : 0;
}

}  // namespace

// ---- the framework's steps ----

TMXTCADLayerTypes TMXTCADWallIdentifier::GetLayerTypes() const {
  return CADLayerTypeBit(cadlt::ConcreteWallBorder) | CADLayerTypeBit(cadlt::MasonryWallBorder);
}

// PointIdentify passes this set to JoinElementEnds, so both wall kinds take part in the joining.
TMXTCadElementTypeSet TMXTCADWallIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet set;
  set.set(kWallTypeID);
  set.set(kInsulatingWallTypeID);
  return set;
}

void TMXTCADWallIdentifier::Identify(bool rangeMode, const std::string& text, std::int32_t param) {
  // A refusal returns before any field changes.
  if (!rangeMode && base::ConfirmDlg(kMsgWallConfirm) != base::kMrYes) return;
  // An earlier PrepareClear or PointIdentify on this object leaves the flag true. Left so,
  // AcceptPartnerDistance would test against a single thickness and CreateWall would keep short
  // remnants.
  FThicknessGiven = false;
  FMaxGap = param;
  TMXTCADLineIdentifier::Identify(rangeMode, text, param);
}

bool TMXTCADWallIdentifier::AutoIdentify(const std::string& text, std::int32_t param) {
  // AfterIdentify classifies the walls in this mode alone, so the mode is set before the base run
  // starts.
  FMode = TMode::Automatic;
  return TMXTCADLineIdentifier::AutoIdentify(text, param);
}

bool TMXTCADWallIdentifier::RangeIdentify(const geom::THVNVector2d& minCorner,
                                          const geom::THVNVector2d& maxCorner,
                                          const std::string& text, std::int32_t param) {
  FMode = TMode::Range;
  return TMXTCADLineIdentifier::RangeIdentify(minCorner, maxCorner, text, param);
}

void TMXTCADWallIdentifier::PrepareClear(std::int32_t lineID, const std::string& recordText,
                                         const std::string& gapText, std::string& message) {
  TMXTCadIdentifier::PrepareClear(lineID, 0, 0, message);
  // From here AcceptPartnerDistance uses its band around one thickness instead of the base rule.
  // The flag stays set until Identify clears it.
  FThicknessGiven = true;
  FMaxGap = base::StrToInt(base::Trim(gapText));
  auto record = FindElementRecord(recordText);
  const double thickness = record ? MXTCommonUtils::GetElementThickness(record) : 0;
  // The ID is brought to its negative form before the lookup, so 12 and -12 both find the object
  // with ID -12.
  auto* picked =
      FEdoContainer
          ? dynamic_cast<TMXTCADLineEDO*>(FEdoContainer->FindEdoByID(lineID < 0 ? lineID : -lineID))
          : nullptr;
  if (!picked || !picked->GetLine() || !picked->GetCADLayer() || thickness <= 0) return;
  const double tolerance = GetWidthTolerance();
  std::unique_ptr<TSpanInfos> spans = CreateSpanInfos(nullptr, thickness);
  // CreateSpanInfos filled the list from the chosen types of a run. The preview concerns one wall
  // type, so its thickness replaces that list.
  if (auto* walls = dynamic_cast<TWallSpanInfos*>(spans.get()))
    walls->Thicknesses = {static_cast<std::int32_t>(thickness)};
  const std::unique_ptr<geom::THVNCustomLine2d> curve = picked->GetLine()->Clone();
  // The width passed is the upper edge of the accepted band. AcceptPartnerDistance works the lower
  // edge out from it, so the tolerance must be added here.
  CollectSpans(*curve, thickness + tolerance, *spans, picked->GetCADLayer()->GetLayerType());
  if (spans->Count() == 0) return;
  RefineSpans(*spans);
  // The first span that lies beside the picked border and has the right width wins. Other spans
  // found along the same line are passed over.
  for (int i = 0; i < spans->Count(); ++i) {
    const TSpanInfo& span = spans->Items(i);
    if (!span.Line || !WallRunsBeside(*span.Line, *curve) ||
        std::abs(span.Width - thickness) > tolerance)
      continue;
    // The text carries the type's thickness, not the measured width of the span. PointIdentify
    // reads back the part before the first semicolon.
    message = MXTIdentifyCADCommon::LineToText(*span.Line) + ";" +
              std::to_string(static_cast<std::int32_t>(thickness)) + ";0";
    return;
  }
}

void TMXTCADWallIdentifier::PointIdentify(const std::string& previews, std::int32_t b,
                                          std::int32_t c, const std::string& recordText) {
  try {
    TMXTCADLineIdentifier::PointIdentify(0, b, c, 0);
    // Joining and fitting work on this list, so walls of an earlier request must leave it first.
    FIdentified.clear();
    // The shapes are loaded before FitToSupports and cleared on both the normal and the error
    // path, so they do not outlive the request.
    LoadColumnShapes();
    FMode = TMode::Point;
    FThicknessGiven = true;
    auto record = FindElementRecord(recordText);
    if (record) {
      const std::vector<TCustomAxisEDO*> axisLines = CollectAxisLines();
      // Each preview item ends with a bar; what follows the last bar is no item.
      std::string rest = previews;
      for (auto bar = rest.find('|'); bar != std::string::npos; bar = rest.find('|')) {
        const std::string item = rest.substr(0, bar);
        rest = rest.substr(bar + 1);
        // The thickness in the item is ignored, since the wall takes it from the record. An item
        // without a semicolon is used whole, because substr then runs to the end.
        const std::string lineText = item.substr(0, item.find(';'));
        if (auto curve = MXTIdentifyCADCommon::ParseLineText(lineText))
          CreateWall(record, *curve, axisLines);
      }
      // The ends are joined while the walls are still whole. FitToSupports comes after, as it may
      // split a wall or drop it from the list.
      JoinElementEnds(GetElementTypeSet());
      FitToSupports();
      AfterIdentify();
    }
    ClearColumnShapes();
    RefreshDisplay();
  } catch (const std::exception& e) {
    ClearColumnShapes();
    base::ShowError(e.what());
  }
}

// ---- the linear steps ----

double TMXTCADWallIdentifier::GetWidthTolerance() {
  // The minimum of 1 covers an option that is unset and reads as 0. MergeAcrossOpenings asks for
  // distances strictly below the tolerance, which nothing could meet at 0.
  return std::max(WallOption(FEdoContainer, "CADWallWidthTol"), 1.0);
}

double TMXTCADWallIdentifier::GetSupportExtend() {
  return std::max(WallOption(FEdoContainer, "CADWallIntExtTol"), 1.0);
}

std::int32_t TMXTCADWallIdentifier::IntOption(const char* name) const {
  return static_cast<std::int32_t>(WallOption(FEdoContainer, name));
}

bool TMXTCADWallIdentifier::AcceptPartnerDistance(double maxWidth, double distance) {
  if (!FThicknessGiven) return TMXTCADLineIdentifier::AcceptPartnerDistance(maxWidth, distance);
  const double t = GetWidthTolerance();
  // A collinear piece, or a partner at the given thickness within the tolerance (the
  // callers pass the thickness plus the tolerance).
  if (distance < t) return true;
  // With a thickness of 200 and a tolerance of 5 the callers pass 205, so distances from 195 to
  // 205 are accepted.
  return geom::Hvncommon2d::LessEqualThan(distance, maxWidth) &&
         geom::Hvncommon2d::GreaterEqualThan(distance, maxWidth - 2 * t);
}

std::vector<std::shared_ptr<zeb::IZEBRecord>> TMXTCADWallIdentifier::ChosenTypes(
    bool withoutParametric) const {
  std::vector<std::shared_ptr<zeb::IZEBRecord>> types;
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  // An empty choice gives no types at all, not all of them.
  if (!elements || FTypeIds.empty()) return types;
  for (int i = 0; i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    if (!row || row->IsNull("ElementTypeID")) continue;
    const std::int32_t kind = row->GetAsInteger("ElementTypeID");
    if ((kind != kWallTypeID && kind != kInsulatingWallTypeID) || !FTypeIds.count(row->ID()))
      continue;
    // CreateElements is the one caller that leaves parametric types out. GetMaxWidth and
    // CreateSpanInfos count them, so such a type still widens the search for spans, though no wall
    // is made from it.
    if (withoutParametric && row->HasField("ElementParamPID") && !row->IsNull("ElementParamPID")) {
      auto param = row->Ref("~ElementParamPID");
      if (param && param->HasField("IsParam") && param->GetAsBoolean("IsParam")) continue;
    }
    types.push_back(row);
  }
  return types;
}

double TMXTCADWallIdentifier::GetMaxWidth() {
  double widest = 0;
  for (const auto& type : ChosenTypes(false))
    widest = std::max(widest, static_cast<double>(MXTCommonUtils::GetElementThickness(type)));
  return widest;
}

std::unique_ptr<TSpanInfos> TMXTCADWallIdentifier::CreateSpanInfos(TSpanPairFormed onPairFormed,
                                                                   double maxWidth) {
  // The thicknesses follow table order and may repeat when several chosen types share one.
  auto spans = std::make_unique<TWallSpanInfos>(std::move(onPairFormed), maxWidth);
  for (const auto& type : ChosenTypes(false))
    spans->Thicknesses.push_back(MXTCommonUtils::GetElementThickness(type));
  return spans;
}

bool TMXTCADWallIdentifier::IsFreeEnd(const geom::THVNVector2d& point,
                                      TMXTElementDrawObj& element) {
  const double half = ElementWidth(element) / 2;
  double bottom = 0, top = 0;
  if (auto floor = element.GetFloorRecord()) {
    // Elevation and height are scaled by 1000: an elevation of 3.6 and a height of 2.9 give a box
    // from 3600 to 6500. A missing field counts as 0, and without a floor record the box is flat
    // at 0.
    bottom = floor->HasField("StructuralElevation")
                 ? floor->GetAsFloat("StructuralElevation") * 1000
                 : 0;
    top = bottom + (floor->HasField("Height") ? floor->GetAsFloat("Height") * 1000 : 0);
  }
  const TMXTBox3d box{point.X - half, point.Y - half, bottom, point.X + half, point.Y + half, top};
  for (TMXTElementDrawObj* other : TMXTCustomModelEdo::ElementsInBox(element, box)) {
    // The element itself is skipped because its own line passes through its end and would make
    // each end look held.
    if (!other || other == &element || other->IsDeleted()) continue;
    const std::int32_t kind = other->GetElementTypeID();
    if (kind != kWallTypeID && kind != kInsulatingWallTypeID) continue;
    const geom::THVNCustomLine2d* line = ElementLine(*other);
    if (line && geom::THVNPositionFunc2d::PointPosition(point, *line, kWallEndReach) !=
                    geom::TPointCurvePosition::Off)
      return false;
  }
  return true;
}

void TMXTCADWallIdentifier::FitToSupports() {
  // Going backwards keeps the index valid: an erase shifts just the entries after it, which have
  // been handled already.
  for (std::size_t i = FIdentified.size(); i-- > 0;) {
    TMXTElementDrawObj* wall = FIdentified[i];
    // NeedsJoin overwrites a refused wall with null instead of shortening the list, so a slot can
    // be empty here.
    if (!wall) continue;
    FitToColumns(*wall);
    // The call can set the local pointer to null when the wall does not survive. The list still
    // holds the old pointer then, so its entry has to go.
    SplitAndValidate(wall, 10);
    if (!wall) FIdentified.erase(FIdentified.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool TMXTCADWallIdentifier::CanJoin(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  // With openings drawn, the decision is left to the geometry test in NeedsJoin.
  if (IsOpeningMode()) return true;
  return TMXTCADLineIdentifier::CanJoin(a, b);
}

double TMXTCADWallIdentifier::GetJoinReach() {
  return IsOpeningMode() ? -1 : TMXTCADLineIdentifier::GetJoinReach();
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTCADWallIdentifier::GetJoinLine(
    TMXTElementDrawObj& element) {
  if (!IsOpeningMode()) return TMXTCADLineIdentifier::GetJoinLine(element);
  const geom::THVNCustomLine2d* own = ElementLine(element);
  if (!own) return nullptr;
  // The wall's own line stays unchanged. Both searches measure on it rather than on the copy, so
  // extending the start does not disturb the search at the end.
  std::unique_ptr<geom::THVNCustomLine2d> line = own->Clone();
  const double width = ElementWidth(element);
  // An opening of 900 with the option at 50 extends the line by 900 + 50 + 1 = 951. An end without
  // an opening is not extended.
  const double beyond = IntOption("CADWallIntWinHor") + 1;
  double length = 0;
  if (FindOpeningRun(true, *own, length, width)) line->ExtendBack(beyond + length);
  if (FindOpeningRun(false, *own, length, width)) line->ExtendForward(beyond + length);
  return line;
}

TMXTElementDrawObj* TMXTCADWallIdentifier::IdentifiedOfLine(
    const geom::THVNCustomLine2d& line) const {
  // The joining hands over copies of the walls' lines: the wall is the one whose line has
  // the same ends.
  for (TMXTElementDrawObj* wall : FIdentified) {
    const geom::THVNCustomLine2d* own = wall && !wall->IsDeleted() ? ElementLine(*wall) : nullptr;
    // The ends are compared start to start and end to end, so a reversed copy does not match. Null
    // entries and deleted walls have been ruled out above.
    if (own && (own == &line || (own->StartPt().DistanceTo(line.StartPt()) <= geom::kTolerance &&
                                 own->EndPt().DistanceTo(line.EndPt()) <= geom::kTolerance)))
      return wall;
  }
  return nullptr;
}

bool TMXTCADWallIdentifier::ExtendAcrossOpening(geom::THVNCustomLine2d& line,
                                                const geom::THVNVector2d& point, double otherWidth,
                                                double ownWidth) {
  // The end nearer the meeting point is extended, and a tie goes to the start. NeedsJoin chooses
  // the end to move by the same rule, and the two must stay in step.
  const bool atStart = point.DistanceTo(line.StartPt()) <= point.DistanceTo(line.EndPt());
  double length = 0;
  if (!FindOpeningRun(atStart, line, length, otherWidth)) return false;
  // Half of the wall's own width is added to the run: opening 900, option 50 and width 200 give
  // 900 + 50 + 1 + 100 = 1051.
  const double by = length + IntOption("CADWallIntWinHor") + 1 + ownWidth / 2;
  if (atStart)
    line.ExtendBack(by);
  else
    line.ExtendForward(by);
  return true;
}

// In opening mode this does more than answer: when the walls meet through an opening it moves
// their ends itself and returns false. True means that the lines, even extended, still miss each
// other and the joining is left to the caller.
bool TMXTCADWallIdentifier::NeedsJoin(const geom::THVNCustomLine2d& a,
                                      const geom::THVNCustomLine2d& b) {
  if (!IsOpeningMode()) return TMXTCADLineIdentifier::NeedsJoin(a, b);
  geom::THVNVector2d p1, p2;
  if (geom::THVNIntersectFunc2d::Intersect(a, b, geom::kTolerance, p1, p2) ==
      geom::TIntersectResult::OnePoint)
    return false;
  // Lines that meet in no single point even when extended, such as parallel ones, have no corner
  // to move the ends to.
  if (geom::THVNIntersectFunc2d::ExtIntersect(a, b, geom::kTolerance, p1, p2) !=
      geom::TIntersectResult::OnePoint)
    return false;
  // This must be a copy, because the trial intersection below writes to p1 and p2 again.
  const geom::THVNVector2d x = p1;
  const bool outsideA =
      geom::THVNPositionFunc2d::PointPosition(x, a) == geom::TPointCurvePosition::Off;
  const bool outsideB =
      geom::THVNPositionFunc2d::PointPosition(x, b) == geom::TPointCurvePosition::Off;
  TMXTElementDrawObj* wallA = IdentifiedOfLine(a);
  TMXTElementDrawObj* wallB = IdentifiedOfLine(b);
  // A line that matches no wall of this run counts as width 0, and its wall is not moved later.
  const double widthA = wallA ? ElementWidth(*wallA) : 0;
  const double widthB = wallB ? ElementWidth(*wallB) : 0;
  // The lines extended through the openings beside their ends nearer the meeting point.
  std::unique_ptr<geom::THVNCustomLine2d> trialA = a.Clone(), trialB = b.Clone();
  if (outsideA) ExtendAcrossOpening(*trialA, x, widthB, widthA);
  if (outsideB) ExtendAcrossOpening(*trialB, x, widthA, widthB);
  if (geom::THVNIntersectFunc2d::Intersect(*trialA, *trialB, geom::kTolerance, p1, p2) !=
      geom::TIntersectResult::OnePoint)
    return true;
  // The walls meet through the opening: their ends move onto the meeting point.
  auto move = [&](TMXTElementDrawObj* wall, const geom::THVNCustomLine2d& line) {
    if (!wall) return;
    std::unique_ptr<geom::THVNCustomLine2d> moved = line.Clone();
    if (x.DistanceTo(line.StartPt()) <= x.DistanceTo(line.EndPt()))
      moved->SetStartPt(x);
    else
      moved->SetEndPt(x);
    SetElementLine(*wall, *moved);
    // The check may set its argument to null. The separate variable keeps the old pointer, which
    // is needed to find the wall's entry in the list.
    TMXTElementDrawObj* kept = wall;
    SplitAndValidate(kept, 0);
    // A wall the check refused leaves the run's list, so the joining skips it.
    if (!kept) std::replace(FIdentified.begin(), FIdentified.end(), wall, kept);
  };
  if (outsideA) move(wallA, a);
  if (outsideB) move(wallB, b);
  return false;
}

void TMXTCADWallIdentifier::RefineSpans(TSpanInfos& spans) {
  // MergeSameWidth adds 10 of its own to the limit it is given, so without openings the gap must
  // be below MaxGap + 20: a MaxGap of 300 merges gaps shorter than 320.
  if (IsOpeningMode())
    MergeAcrossOpenings(spans);
  else
    MergeSameWidth(spans, FMaxGap + 10.0, GetWidthTolerance());
}

void TMXTCADWallIdentifier::MergeSameWidth(TSpanInfos& spans, double x, double tolerance) {
  // Only neighbours in the list are compared, so it must be ordered along the line. Each merge
  // folds the earlier span into the later one, which is then the earlier one of the next pair, so
  // a chain of pieces ends up in its last span.
  for (int c = 1; c < spans.Count(); ++c) {
    TSpanInfo& next = spans.Items(c);
    TSpanInfo& prev = spans.Items(c - 1);
    // Widths are compared after rounding: 199.6 and 200.4 both count as 200.
    if (!next.Line || !prev.Line || base::Round(next.Width) != base::Round(prev.Width)) continue;
    if (WallExtDistance(prev.Line->StartPt(), *next.Line) > tolerance ||
        WallExtDistance(prev.Line->EndPt(), *next.Line) > tolerance)
      continue;
    // This is where the earlier span ends, measured from the start of the later one. A gap of 300
    // gives -300, while touching or overlapping spans give 0 or more and pass the test below.
    double h = geom::THVNPositionFunc2d::LengthAtPoint(*next.Line, prev.Line->EndPt());
    // On an arc, a place before the start can be measured the long way round. With radius 1000 the
    // circumference is about 6283, so 6000 becomes a gap of about 283.
    if (WallIsValidArc(*next.Line) && h > 0) h -= WallCircumference(*next.Line);
    if (!(h > -(x + 10))) continue;
    next.StartPos = prev.StartPos;
    WallExtendBackTo(next, prev.Line->StartPt());
    // A count of 0 marks the span for Compact. Removing it inside the loop would shift the
    // indices.
    prev.SpanCount = 0;
  }
  spans.Compact(true);
}

void TMXTCADWallIdentifier::MergeAcrossOpenings(TSpanInfos& spans) {
  const double x = FMaxGap + 10.0;
  const double t = GetWidthTolerance();
  for (int r = 1; r < spans.Count(); ++r) {
    TSpanInfo& next = spans.Items(r);
    TSpanInfo& prev = spans.Items(r - 1);
    // Widths may differ by up to the tolerance here, whereas MergeSameWidth wants them equal after
    // rounding.
    if (!next.Line || !prev.Line || std::abs(next.Width - prev.Width) > t) continue;
    if (!(WallExtDistance(prev.Line->StartPt(), *next.Line) < t) ||
        !(WallExtDistance(prev.Line->EndPt(), *next.Line) < t))
      continue;
    // The copies serve to measure the gap that remains once the opening is bridged. The span
    // itself grows further down, by WallExtendBackTo.
    std::unique_ptr<geom::THVNCustomLine2d> a = next.Line->Clone();
    std::unique_ptr<geom::THVNCustomLine2d> b = prev.Line->Clone();
    double length = 0;
    // The opening is looked for before the later span first, and after the earlier one only if
    // that fails, so it is not counted twice. An opening of 900 that fills the whole gap leaves h
    // near 0.
    if (FindOpeningRun(true, *next.Line, length, next.Width))
      a->ExtendBack(length);
    else if (FindOpeningRun(false, *prev.Line, length, next.Width))
      b->ExtendForward(length);
    double h = geom::THVNPositionFunc2d::LengthAtPoint(*a, b->EndPt());
    // Values up to 50 are kept as a small overlap, which the extension above can cause. Larger
    // ones are read as a gap measured round the circle.
    if (WallIsValidArc(*a) && h > 50) h -= WallCircumference(*a);
    if (!(h > -x)) continue;
    next.StartPos = prev.StartPos;
    WallExtendBackTo(next, prev.Line->StartPt());
    prev.SpanCount = 0;
  }
  spans.Compact(true);
}

bool TMXTCADWallIdentifier::IsOpeningMode() const {
  TMXTCADLayers* layers = GetLayers();
  TMXTCADLayer* layer = layers ? layers->FindLayerByType(cadlt::DoorWindowLine) : nullptr;
  return layer && layer->GetCount() > 0;
}

// halfWidth goes in as half the width of the searched band and comes back as the largest distance
// of a found line end from the wall's line, never less than it was. FindOpeningRun uses this to
// widen its next probe.
bool TMXTCADWallIdentifier::ScanOpeningLines(const geom::THVNCustomLine2d& probe,
                                             const geom::THVNCustomLine2d& line, bool atStart,
                                             double& halfWidth, double& length) const {
  if (!FEdoContainer || probe.Length() <= 0) return false;
  const geom::THVNPolygon2d band =
      geom::THVNPolygon2d::BandPolygon(probe, 2 * halfWidth, halfWidth);
  std::vector<double> feet;
  double widest = halfWidth;
  for (TMXTCADElementDrawObj* object :
       FEdoContainer->FindEdosInRect(band.Box(), CADLayerTypeBit(cadlt::DoorWindowLine), false)) {
    auto* cadLine = dynamic_cast<TMXTCADLineEDO*>(object);
    const geom::THVNCustomLine2d* curve = cadLine ? cadLine->GetLine() : nullptr;
    // The rectangle query is coarse, as the box of a slanting band covers more than the band.
    // Lines that miss the band itself are dropped here.
    if (!curve ||
        geom::THVNPositionFunc2d::LinePolyPosition(*curve, band) == geom::TLinePosition::Apart)
      continue;
    for (const geom::THVNVector2d& end : {curve->StartPt(), curve->EndPt()}) {
      // The foot is taken on the extended line, so an end lying past the wall gets a position
      // below 0 or above the wall's length.
      const geom::THVNVector2d foot = geom::THVNPositionFunc2d::ClosestPointTo(end, line, true);
      feet.push_back(geom::THVNPositionFunc2d::LengthAtPoint(line, foot));
      widest = std::max(widest, end.DistanceTo(foot));
    }
  }
  halfWidth = widest;
  // Each line found adds two feet, so fewer than two means that none was found.
  if (feet.size() < 2) return false;
  std::sort(feet.begin(), feet.end());
  // At the start a lowest foot at -900 gives 900. At the end of a wall 3000 long a furthest foot
  // at 3900 also gives 900.
  length = atStart ? -feet.front() : feet.back() - line.Length();
  // Lines that do not reach past the end are no opening. The length has been written all the same,
  // so callers may use it only when the result is true.
  return length > 0.1;
}

bool TMXTCADWallIdentifier::FindOpeningRun(bool atStart, const geom::THVNCustomLine2d& line,
                                           double& length, double width) {
  length = 0;
  if (line.Length() <= 0) return false;
  const geom::THVNVector2d at = atStart ? line.StartPt() : line.EndPt();
  // The direction points away from the wall at either end, so positive probe distances lie outside
  // the wall.
  const geom::THVNVector2d out = atStart ? -line.StartDirection() : line.EndDirection();
  // This is the step by which the search advances: 210 for a width of 200.
  const double k = static_cast<double>(base::Round(width + 10));
  const double across = IntOption("CADWallIntWinVer") + width / 2;
  const double along = IntOption("CADWallIntWinHor");
  auto probe = [&](double from, double to) {
    return geom::THVNLine2d(at + out * from, at + out * to);
  };
  double half = across;
  // The first probe starts inside the wall, so that lines touching its end are caught. With width
  // 200 and the option at 50 it runs from -105 to 55.
  if (!ScanOpeningLines(probe(-k / 2, along + 5), line, atStart, half, length)) return false;
  // Follow the opening lines outwards while they lengthen the run.
  for (int guard = 0; guard < 1000; ++guard) {
    const double before = half;
    double further = 0;
    // Each probe overlaps the known run by 5: from a length of 900 it covers 895 to 1105. The band
    // may have widened in the scan before.
    if (!ScanOpeningLines(probe(length - 5, length + k - 5), line, atStart, half, further)) break;
    // A wider band also counts as progress, since it may reach further lines in the next pass. The
    // guard bounds the loop in any case.
    if (further <= length && half == before) break;
    length = further;
  }
  half = across;
  double refined = 0;
  // The run is measured once more in a single probe with the original band width. A run no longer
  // than half a step is left alone, as the probe would have no length or point backwards.
  if (length > k / 2 && ScanOpeningLines(probe(k / 2, length), line, atStart, half, refined))
    length = refined;
  return true;
}

// ---- elements ----

std::shared_ptr<zeb::IZEBRecord> TMXTCADWallIdentifier::FindElementRecord(
    const std::string& text) const {
  int id = 0;
  // Text that is no integer gives null here, unlike the gap text in PrepareClear, which raises.
  if (!base::TryStrToInt(base::Trim(text), id)) return nullptr;
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  return elements ? elements->ByID(id) : nullptr;
}

bool TMXTCADWallIdentifier::MaterialFits(std::uint8_t layerType,
                                         const std::shared_ptr<zeb::IZEBRecord>& record) const {
  if (!record) return false;
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  const std::int32_t kind = record->GetAsInteger("ElementTypeID");
  std::vector<std::shared_ptr<zeb::IZEBRecord>> examined;
  // An insulating wall is judged by its leaves, the Element rows that name it as parent and have
  // UnitFlag set. With no such rows nothing is examined and the type does not fit.
  if (kind == kInsulatingWallTypeID && elements) {
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      if (!row->IsNull("ElementPID") && row->GetAsInteger("ElementPID") == record->ID() &&
          row->GetAsBoolean("UnitFlag"))
        examined.push_back(row);
    }
  } else {
    examined.push_back(record);
  }
  // The sub-type names of walls, by the index their Type field stores.
  auto typeName = [&](std::int32_t index, bool& found) -> std::string {
    // The flag tells an unknown index from an entry whose description is empty.
    found = false;
    auto dict = model ? model->FindTable("Business", "TypeDict") : nullptr;
    if (!dict) return {};
    for (int i = 0; i < dict->Count(); ++i) {
      auto row = dict->Item(i);
      if (row->GetAsInteger("ElementTypeID") == 0 && row->GetAsInteger("TypeIndex") == 0 &&
          row->GetAsInteger("Index") == index) {
        found = true;
        return row->GetAsString("Description");
      }
    }
    return {};
  };
  // Insulating walls skip the sub-type test. Other walls need a part whose sub-type is found in
  // the dictionary and does not contradict the layer, so an unknown index means no fit.
  bool typeFits = kind == kInsulatingWallTypeID;
  bool materialFits = false;
  bool first = true;
  for (const auto& row : examined) {
    for (const auto& part : MXTModelDBUtils::GetElementPropRecords(row)) {
      if (!part) continue;
      if (part->HasField("Material")) {
        const bool fits = !WallNamesOtherKind(layerType, part->GetAsString("Material"));
        // In the first row one fitting material is enough; in later rows each material must fit.
        // If the first row gives no fit, later rows cannot restore it.
        if (first) {
          if (fits) materialFits = true;
        } else {
          materialFits = materialFits && fits;
        }
      }
      if (kind != kInsulatingWallTypeID && part->HasField("Type") && !part->IsNull("Type")) {
        bool found = false;
        const std::string name = typeName(part->GetAsInteger("Type"), found);
        if (found && !WallNamesOtherKind(layerType, name)) typeFits = true;
      }
    }
    first = false;
  }
  return typeFits && materialFits;
}

TMXTElementDrawObj* TMXTCADWallIdentifier::CreateWall(
    const std::shared_ptr<zeb::IZEBRecord>& record, const geom::THVNCustomLine2d& curve,
    const std::vector<TCustomAxisEDO*>& axisLines) {
  TMXTEDOContainer* container = GetEdoContainer();
  if (!record || !container || !FEdoContainer) return nullptr;
  if (curve.StartPt().DistanceTo(curve.EndPt()) <= geom::kTolerance) return nullptr;
  std::unique_ptr<TMXTLineShape> shape = TMXTEDODrawOperator::CreateLineShapeFromRecord(*record);
  // The shape gets its own copy, as the curve belongs to the caller.
  shape->SetLine(curve.Clone());
  TMXTElementDrawObj* wall =
      container->AddNewEDO(record->ID(), FEdoContainer->GetFloorID(), std::move(shape), nullptr);
  if (!wall) return nullptr;
  SnapAxisOffset(*wall, axisLines);
  // The line is read after the snapping, so the length test applies to the line the wall ends up
  // with.
  const geom::THVNCustomLine2d* line = ElementLine(*wall);
  if (!FThicknessGiven && (!line || line->Length() < kWallMinLength)) {
    // The wall is already in the container at this point, so dropping it takes a delete and not
    // just a null result.
    wall->Delete(0);
    return nullptr;
  }
  // A wall the user picked in point mode stays however short; a run's pieces shorter than
  // their thickness are remnants of the split.
  SplitAndValidate(wall, FThicknessGiven ? 0.0 : ElementWidth(*wall));
  if (wall) AddIdentified(wall);
  return wall;
}

void TMXTCADWallIdentifier::CreateElements(TSpanInfos& spans, const std::string& /*text*/) {
  TProgressScope progress(*this, spans.Count(), kMsgWallProgress);
  const auto candidates = ChosenTypes(true);
  if (candidates.empty()) return;
  const std::vector<TCustomAxisEDO*> axisLines = CollectAxisLines();
  const double tolerance = GetWidthTolerance();
  // A type's fit depends on the layer type only; a large plan asks for it once per span.
  std::map<std::pair<std::uint8_t, std::int32_t>, bool> fits;
  auto fitsLayer = [&](std::uint8_t layerType, const std::shared_ptr<zeb::IZEBRecord>& type) {
    const auto key = std::make_pair(layerType, type->ID());
    auto found = fits.find(key);
    if (found == fits.end()) found = fits.emplace(key, MaterialFits(layerType, type)).first;
    return found->second;
  };
  for (int i = 0; i < spans.Count(); ++i) {
    const TSpanInfo& span = spans.Items(i);
    for (const auto& type : candidates) {
      const double thickness = MXTCommonUtils::GetElementThickness(type);
      // The thickness is compared first, so the costlier material check runs only for types of a
      // matching width.
      if (std::abs(thickness - span.Width) > tolerance || !fitsLayer(span.LayerType, type))
        continue;
      if (span.Line) CreateWall(type, *span.Line, axisLines);
      // The first fitting type in table order wins, even if several share the thickness. A span
      // that no type fits yields no wall.
      break;
    }
    StepProgress(i + 1, kMsgWallProgress);
  }
}

void TMXTCADWallIdentifier::AfterIdentify() {
  if (FMode != TMode::Automatic || !FEdoContainer) return;
  TMXTCADWallExteriorClassifier classifier(GetProjectModel(), GetEdoContainer(),
                                           FEdoContainer->GetFloorID(), FEditorService);
  // The classifier receives the walls of this run, not all walls of the floor.
  classifier.Classify(FIdentified);
}

void RegisterWallIdentifiers() {
  // The lambda is a factory: each call builds a new identifier for the given editor and project.
  MXTCadIdentifierClasses::RegisterClass(
      MXTCadIdentifierClasses::TKindClass::Wall,
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADWallIdentifier>(editor, project);
      });
}

}  // namespace mxt
