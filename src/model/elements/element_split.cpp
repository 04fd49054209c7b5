/*
 * Cuts building elements where they overlap others or pass an open balcony. SplitByHosts picks the
 * way by shape and type: faces are cut by area, column finishes by height, lines by length along
 * their axis, and wall face finishes in a plane of length and elevation. The height and length
 * cuts turn overlaps into intervals and work on the stretches FreeParts leaves; the element takes
 * the first and clones are made for the rest. Line pieces must all have their new geometry before
 * one of them is validated, because validation looks at neighbours.
 */
#include "model/elements/element_split.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/model_change.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/draw_operations.h"
#include "model/elements/edo_transform.h"
#include "model/elements/element_helpers.h"
#include "model/elements/element_merge.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

// One tolerance serves elevations, lengths along an axis and areas alike: a gap, strip or area
// difference of this size or less counts as none.
constexpr double kSplitElevTol = 0.0010123456789;

constexpr char kFloorBottom[] = "层底标高";
constexpr char kWallBottom[] = "墙底标高";
constexpr char kWallTop[] = "墙顶标高";
constexpr char kColumnBottom[] = "柱底标高";
constexpr char kColumnTop[] = "柱顶标高";

// Returns the value in the record's own unit; UpdateElevations multiplies it by 1000 to compare it
// with elevations. Without a floor record the element counts as standing at 0.
double SplitFloorBottom(const TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  return floor ? floor->GetAsFloat("StructuralElevation") : 0;
}

std::string Plus(const char* name, const std::string& value) {
  return std::string(name) + "+" + value;
}

std::string Minus(const char* name, const std::string& value) {
  return std::string(name) + "-" + value;
}

}  // namespace

namespace MXTEDOSplit {

// Sweeps a cursor from one end to the other and collects the gaps between taken intervals, which
// may overlap, come unsorted or have their ends swapped. From 0 to 3000 with (2000, 1000) and
// (2500, 3500) taken, the first is turned to (1000, 2000) and gives the gap (0, 1000), the second
// gives (2000, 2500), and nothing is left after 3500. Full cover gives an empty list.
std::vector<TInterval> FreeParts(double from, double to, std::vector<TInterval> taken) {
  for (auto& t : taken)
    if (t.first > t.second) std::swap(t.first, t.second);
  std::sort(taken.begin(), taken.end());
  std::vector<TInterval> free;
  double at = from;
  for (const auto& t : taken) {
    // Ends at or before the cursor, so an earlier interval already covers it: after (0, 2000), an
    // interval (500, 1500) must not pull the cursor back.
    if (t.second <= at + kSplitElevTol) continue;
    // The intervals are sorted by their start, so the ones after this cannot begin inside the
    // range either.
    if (t.first >= to - kSplitElevTol) break;
    if (t.first > at + kSplitElevTol) free.emplace_back(at, t.first);
    at = std::max(at, t.second);
  }
  if (to > at + kSplitElevTol) free.emplace_back(at, to);
  return free;
}

// Moves an element's bottom or top by rewriting its property values, in the form its type keeps
// them: text relative to a floor, wall or column, an absolute text, or a whole-number height.
// Elevations come in thousandths of the unit the texts use. The doTop and doBottom flags matter to
// types 36 and 37 alone; the other cases decide for themselves what to write. A type not listed is
// left as it is.
void UpdateElevations(TMXTElementDrawObj& edo, bool doTop, bool doBottom, double startBottom,
                      double endBottom, double startTop, double endTop) {
  // Written as a negation so that a NaN elevation is turned away along with an empty or
  // upside-down band.
  if (!(startTop > startBottom)) return;
  auto& values = edo.GetPropValues();
  if (!values) return;
  const int type = edo.GetElementTypeID();
  const double floorBottom = SplitFloorBottom(edo) * 1000;
  TMXTElementDrawObj* host = edo.GetParentEDO();
  TMXTShape* hostShape = host ? host->GetShape() : nullptr;
  const auto* own = dynamic_cast<IMXTLineShape*>(edo.GetShape());
  const auto* line = own ? own->GetLine() : nullptr;
  switch (type) {
    case 33: {  // floor finish
      const auto* finish = dynamic_cast<TMXTFloorFinishEDO*>(&edo);
      // A floor finish is only raised: one whose top is already at or above the new bottom stays.
      if (!finish || !(finish->GetTopElev() < startBottom)) return;
      // The sign is read from the rounded text, so a difference that rounds to nothing gives the
      // bare name instead of "+0". With the floor at 3000, a bottom of 3300 gives "层底标高+0.3", and
      // 2900 gives "层底标高-0.1", where the minus comes from the number itself.
      const std::string x = base::FormatFloat("0.#", (startBottom - floorBottom) * 0.001);
      const double v = std::stod(x);
      values->SetString("TopElev", v > 0   ? Plus(kFloorBottom, x)
                                   : v < 0 ? std::string(kFloorBottom) + x
                                           : std::string(kFloorBottom));
      return;
    }
    case 46:  // room backfill
      // Unlike the floor finish, this text is an absolute elevation with no floor name in front.
      values->SetString("TopElev", base::FloatToStr(startBottom * 0.001));
      return;
    case 35: {  // hung ceiling
      // The ceiling goes up by as much as the new bottom lies above the floor: a height of 2600
      // with the bottom 100 above the floor becomes 2700. A result of zero or less is not written.
      const double g = values->GetInteger("AboveFloorHeight") + startBottom - floorBottom;
      if (g > 0) values->SetInteger("AboveFloorHeight", static_cast<std::int32_t>(std::lround(g)));
      return;
    }
    case 36:
    case 37: {  // wall face finish, dado
      // Both ends are measured against the host wall at the finish's own end points, since a
      // wall's bottom and top may slope; without a host shape or a line there is nothing to
      // measure from.
      if (!hostShape || !line) return;
      const auto s = line->StartPt();
      const auto e = line->EndPt();
      if (doBottom) {
        // Rounding to three decimals comes before the test against zero, so a difference under
        // half a thousandth leaves the field untouched. With the wall's bottom at 3000, a new
        // bottom of 3900 gives 0.9 and the text "墙底标高+0.9".
        const double xs = base::FRound((startBottom - hostShape->GetBottomElevAt(s)) * 0.001, 3);
        const double xe = base::FRound((endBottom - hostShape->GetBottomElevAt(e)) * 0.001, 3);
        const bool any = type == 36;
        if (any ? xs > 0 : xs != 0)
          values->SetString("StartPtBottomElev", Plus(kWallBottom, base::FloatToStr(xs)));
        if (any ? xe > 0 : xe != 0)
          values->SetString("EndPtBottomElev", Plus(kWallBottom, base::FloatToStr(xe)));
      }
      if (doTop && type == 36) {
        // Tops are measured downwards from the wall's top: 6000 for the wall and 5400 for the band
        // give "墙顶标高-0.6". A band that reaches the wall's top or passes it keeps its present text.
        const double ys = base::FRound((hostShape->GetTopElevAt(s) - startTop) * 0.001, 3);
        const double ye = base::FRound((hostShape->GetTopElevAt(e) - endTop) * 0.001, 3);
        if (ys > 0) values->SetString("StartPtTopElev", Minus(kWallTop, base::FloatToStr(ys)));
        if (ye > 0) values->SetString("EndPtTopElev", Minus(kWallTop, base::FloatToStr(ye)));
      } else if (doTop) {
        // A dado stores a height instead of top elevations; the fraction is cut off, not rounded.
        values->SetInteger("Height", static_cast<std::int32_t>(std::trunc(startTop - startBottom)));
      }
      return;
    }
    case 38: {  // skirting
      if (!hostShape || !line) return;
      const double hs = hostShape->GetBottomElevAt(line->StartPt());
      const double he = hostShape->GetBottomElevAt(line->EndPt());
      if (!(startBottom > hs && startBottom > he)) return;
      values->SetString("StartPtBottomElev",
                        Plus(kWallBottom, base::FloatToStr((startBottom - hs) * 0.001)));
      values->SetString("EndPtBottomElev",
                        Plus(kWallBottom, base::FloatToStr((endBottom - he) * 0.001)));
      return;
    }
    case 39: {  // isolated column finish
      if (!host) return;
      const auto& hostValues = host->GetPropValues();
      if (!hostValues) return;
      // The column's own extent is the base of both texts. An end is written only where the new
      // band stops short of the column: a column bottom of 0 and a band from 1200 give "柱底标高+1.2".
      const double bottom = hostValues->GetFloat("BottomElev");
      const double top = hostValues->GetFloat("TopElev");
      if (bottom < startBottom)
        values->SetString(
            "BottomElev",
            Plus(kColumnBottom, base::FormatFloat("0.#", (startBottom - bottom) * 0.001)));
      if (top > startTop)
        values->SetString("TopElev",
                          Minus(kColumnTop, base::FormatFloat("0.#", (top - startTop) * 0.001)));
      return;
    }
    default:
      return;
  }
}

// For a level band: both ends get the same bottom and the same top.
void SetElevations(TMXTElementDrawObj& edo, bool doTop, bool doBottom, double bottom, double top) {
  UpdateElevations(edo, doTop, doBottom, bottom, bottom, top, top);
}

// Callers hold the result in a local variable, so the change lasts until their split is finished.
// Null means that the element has no record, table or model, or that the model is not open for
// change; the callers do not test for it and split all the same.
std::unique_ptr<TMXTModelChange> OpenChange(const TMXTElementDrawObj& edo, const char* caption) {
  auto row = edo.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  if (!model || !model->IsOpenForChange()) return nullptr;
  return std::make_unique<TMXTModelChange>(model, caption);
}

}  // namespace MXTEDOSplit

namespace {

void TakeOutline(TMXTElementDrawObj& edo, TMXTFaceShape& face, geom::THVNMultiPolygon2d outline) {
  // A ceiling cut to a new outline no longer follows the old surface model.
  if (edo.GetElementTypeID() == ett::Ceiling && face.GetElevKind() != fek::Plane)
    face.SetElevKind(fek::Plane);
  face.SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(std::move(outline)));
}

// The cut is given up and the outlines stay as they are; the message is dropped when the caller
// passed no list.
void Refuse(TMXTCheckEDOErrList* errors) {
  if (errors) errors->Add(kMsgNoSplitIntoMany);
}

}  // namespace

// Works through the neighbours in order, each cut starting from the outline the previous one left.
// Where part of the face lies outside the neighbour, the face loses the overlap. Where none does,
// the neighbour is changed instead: it gets a hole or gives up the area. Two equal faces fall
// through both branches and stay.
void TMXTEDOSplitHelper::SplitFaceByOverlaps(TMXTElementDrawObj& edo,
                                             const std::vector<TMXTElementDrawObj*>& neighbours,
                                             TMXTCheckEDOErrList* errors) {
  auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
  if (!face || !face->GetOutline()) return;
  // A copy, not a reference, because the outline is replaced during the loop; it is put back at
  // the end if the cuts leave the face invalid.
  const geom::THVNMultiPolygon2d kept = *face->GetOutline();
  for (TMXTElementDrawObj* other : neighbours) {
    // The list may come from outside as well as from Neighbours, so null entries and the element
    // itself are sorted out here too.
    if (!other || other == &edo || other->GetElementTypeID() != edo.GetElementTypeID() ||
        other->GetFloorID() != edo.GetFloorID())
      continue;
    auto* otherFace = dynamic_cast<TMXTFaceShape*>(other->GetShape());
    if (!otherFace || !otherFace->IsValid() || !otherFace->GetOutline() || !face->GetOutline())
      continue;
    // Fetched anew in each round, since a cut replaces the outline object and a reference from the
    // round before would dangle.
    const auto& mine = *face->GetOutline();
    const auto& theirs = *otherFace->GetOutline();
    bool ok = true;
    geom::THVNMultiPolygon2d rest =
        geom::THVNIntersectFunc2d::SubPolygon(mine, theirs, nullptr, geom::kTolerance, &ok);
    if (!ok) continue;
    if (rest.GetCount() > 0) {
      // Several polygons pass only as one outer polygon with holes cut by a one-polygon face.
      const bool ringed =
          rest.GetCount() > 1 && theirs.GetCount() == 1 && !rest.GetItems(0).IsClockwise() && [&] {
            // Outer rings run counter-clockwise and holes clockwise. A face around a smaller one
            // leaves an outer ring and a clockwise hole and passes; a face cut through the middle
            // leaves two counter-clockwise polygons and is refused.
            for (int i = 1; i < rest.GetCount(); ++i)
              if (!rest.GetItems(i).IsClockwise()) return false;
            return true;
          }();
      if (rest.GetCount() == 1 || ringed)
        TakeOutline(edo, *face, std::move(rest));
      else
        Refuse(errors);
      continue;
    }
    // Nothing of this face lies outside the neighbour at this point, so what remains open is
    // whether the boundaries touch.
    const auto at = geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(mine, theirs);
    if (at == geom::TPolyPosition::Inside) {
      // Wholly inside, boundaries apart: the older face gets the newer as a hole.
      geom::THVNPolygon2d hole = mine.GetItems(0);
      // A hole has to run against its outer ring. Just the outer ring of this face is used; its
      // own holes do not become part of the neighbour's outline.
      if (!hole.IsClockwise()) hole.Reverse();
      bool clash = false;
      // When the neighbour already has a hole of exactly this shape, a second one is not added, so
      // repeating the split changes nothing. The loop starts at 1 because item 0 is the outer
      // ring.
      for (int i = 1; i < theirs.GetCount(); ++i)
        if (geom::THVNPositionFunc2d::PolyPolyPosition(mine.GetItems(0), theirs.GetItems(i)) ==
            geom::TPolyPosition::Equal)
          clash = true;
      if (clash) continue;
      // Built on a copy, as theirs refers to the live outline that SetOutline is about to replace.
      geom::THVNMultiPolygon2d holed = theirs;
      holed.Add(std::move(hole));
      otherFace->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(std::move(holed)));
    } else if (at == geom::TPolyPosition::InsideTouching) {
      // Inside and touching the edge: the older face gives up the newer one's area.
      geom::THVNMultiPolygon2d left =
          geom::THVNIntersectFunc2d::SubPolygon(theirs, mine, nullptr, geom::kTolerance, &ok);
      if (!ok) continue;
      // Exactly one polygon may remain; several, or none at all, are refused and the neighbour
      // keeps its outline.
      if (left.GetCount() == 1)
        TakeOutline(*other, *otherFace, std::move(left));
      else
        Refuse(errors);
    }
  }
  if (!face->IsValid()) face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(kept));
}

// Takes the heights of the others out of the finish and returns the number of free stretches. The
// result is 0 in two cases, when there is nothing to cut by and when the finish is wholly covered,
// so a caller that needs to tell them apart must look at its own list.
int TMXTEDOSplitHelper::CutByHeight(TMXTIsolatedColumnFinishEDO& finish,
                                    const std::vector<TMXTIsolatedColumnFinishEDO*>& others) {
  std::vector<MXTEDOSplit::TInterval> taken;
  for (auto* other : others) {
    if (other) taken.emplace_back(other->GetBottomElev(), other->GetTopElev());
  }
  if (taken.empty()) return 0;
  const auto free = MXTEDOSplit::FreeParts(finish.GetBottomElev(), finish.GetTopElev(), taken);
  for (std::size_t i = 0; i < free.size(); ++i) {
    TMXTElementDrawObj* target = &finish;
    if (i > 0) {
      target = MXTEDOTransform::CloneToContainer(finish, finish.GetParentEDO(), true, false);
      // A clone that could not be made is passed over, yet its stretch still counts in the result.
      if (!target) continue;
    }
    MXTEDOSplit::SetElevations(*target, true, true, free[i].first, free[i].second);
  }
  return static_cast<int>(free.size());
}

// The finish gives way to the others on its column first. If they cover it completely, the roles
// are turned round and each of them is cut by the finish: one from 1000 to 2000 inside another
// from 0 to 3000 has no free stretch, so the other is cut. That case returns 0 too, as the finish
// itself was not divided.
int TMXTEDOSplitHelper::SplitColumnFinishByHeight(TMXTIsolatedColumnFinishEDO& finish) {
  TMXTElementDrawObj* column = finish.GetParentEDO();
  if (!column) return 0;
  std::vector<TMXTIsolatedColumnFinishEDO*> others;
  // The list is complete before cutting starts, because cutting clones finishes under the same
  // column while this loop walks its sub-elements.
  for (int i = 0; i < column->SubEDOCount(); ++i)
    if (auto* other = dynamic_cast<TMXTIsolatedColumnFinishEDO*>(column->GetSubEDO(i)))
      if (other != &finish) others.push_back(other);
  const int parts = CutByHeight(finish, others);
  if (parts > 0 || others.empty()) return parts;
  for (auto* other : others) CutByHeight(*other, {&finish});
  return 0;
}

// ---- splits found through the model ----

namespace {

constexpr int kSplitWallFaceFinishType = 36;
constexpr int kSplitDadoType = 37;
constexpr int kSplitSkirtType = 38;
constexpr int kBalconyType = 66;
constexpr double kBalconyMargin = 50;

using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;

// Walls of these types split one another although their type numbers differ; for other lines the
// types must be equal.
bool IsSplitWallKind(int type) {
  return type == 0 || type == 1 || type == 69;
}

TMXTEDOCheckContext SplitContextOf(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  // The table goes in as a raw pointer that the context does not keep alive; an element without a
  // record gets null.
  return {TMXTCustomModelEdo::BoxTreeOf(edo), row ? row->Table().get() : nullptr};
}

bool Validate(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* errors) {
  return MXTEDOValidation::Validate(edo, true, true, true, errors, SplitContextOf(edo));
}

// The other elements whose boxes meet the element's.
std::vector<TMXTElementDrawObj*> Neighbours(TMXTElementDrawObj& edo) {
  std::vector<TMXTElementDrawObj*> found;
  // Meeting boxes do not mean an overlap, so callers test the real relation themselves. They do
  // rely on the list holding no null, no deleted element and not the element itself.
  for (TMXTElementDrawObj* other : TMXTCustomModelEdo::ElementsInBox(edo, edo.GetBox()))
    if (other && other != &edo && !other->IsDeleted()) found.push_back(other);
  return found;
}

// A wall finish changed by a split is not split by room again on the way.
class TNoRoomBreak {
 public:
  explicit TNoRoomBreak(TMXTElementDrawObj& edo)
      : FFinish(dynamic_cast<TMXTWallFinishBaseEDO*>(&edo)) {
    // For an element that is no wall finish the pointer is null and the guard does nothing.
    if (FFinish) {
      FWas = FFinish->GetAutoBreakByRoom();
      FFinish->SetAutoBreakByRoom(false);
    }
  }
  ~TNoRoomBreak() {
    // Puts back the value found at the start, not simply true, so guards may be nested. The
    // element has to outlive the guard.
    if (FFinish) FFinish->SetAutoBreakByRoom(FWas);
  }
  TNoRoomBreak(const TNoRoomBreak&) = delete;
  TNoRoomBreak& operator=(const TNoRoomBreak&) = delete;

 private:
  TMXTWallFinishBaseEDO* FFinish;
  bool FWas = true;
};

// The element takes the line (its units too) and writes its geometry; a finish finds its
// side of the host again.
void GiveLine(TMXTElementDrawObj& edo, std::unique_ptr<THVNCustomLine2d> line) {
  // Must stand before the move and live through the save, so that the flag is off during all the
  // steps below.
  TNoRoomBreak guard(edo);
  TMXTEDODrawOperator::MoveLineShape(&edo, std::move(line));
  // Follows the move because the side of the host depends on the new line.
  if (auto* associate = dynamic_cast<TMXTWallAssociateBaseEDO*>(&edo)) associate->PlacementHook();
  edo.SetBoxDirty(true);
  edo.SaveGeoData();
}

// The element along the part of the axis; each attached line sub-element keeps the piece of
// its own axis across the part.
void RefitToPart(TMXTElementDrawObj& edo, const THVNCustomLine2d& axis,
                 const MXTEDOSplit::TInterval& part) {
  // No piece means the stretch could not be cut out; the element then keeps the line it has.
  auto piece = THVNPositionFunc2d::SubSeg(axis, part.first, part.second, geom::kTolerance);
  if (!piece) return;
  // Both ends are read now, since the line is given away below and the sub-elements still need
  // them.
  const auto from = piece->StartPt();
  const auto to = piece->EndPt();
  GiveLine(edo, std::move(piece));
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    auto* subShape = sub ? LineShapeOf(*sub) : nullptr;
    if (!subShape || !subShape->GetLine() || sub->GetRefKind() != erk::Attached) continue;
    const auto& own = *subShape->GetLine();
    // A sub-element has an axis of its own, so lengths on the main axis do not fit it. The ends of
    // the part are looked up on the sub-element's axis, and the stretch between them is kept.
    auto cut =
        THVNPositionFunc2d::SubSeg(own, THVNPositionFunc2d::LengthAtPoint(own, from),
                                   THVNPositionFunc2d::LengthAtPoint(own, to), geom::kTolerance);
    if (cut) GiveLine(*sub, std::move(cut));
  }
}

// The clone gets the same parent as the element. It may be null, which callers have to check.
TMXTElementDrawObj* NewPiece(TMXTElementDrawObj& edo) {
  return MXTEDOTransform::CloneToContainer(edo, edo.GetParentEDO(), true, false);
}

void SplitWriteText(TMXTElementDrawObj& edo, const char* name, double mm) {
  // Types differ in the fields they have, so a missing field is skipped. The text is an absolute
  // elevation: 2700 is written as "2.7".
  if (auto& values = edo.GetPropValues(); values && values->HasField(name))
    values->SetString(name, base::FloatToStr(mm * 0.001));
}

// Writes what the piece was given into its rows and reads it back.
void Store(TMXTElementDrawObj& edo) {
  auto& values = edo.GetPropValues();
  // Saving comes before the reload, which would otherwise bring back the values from before the
  // cut.
  if (auto row = edo.GetEDORecord(); values && row) values->SavePropData(*row);
  MXTElementDrawObj::ReloadProps(edo);
  edo.SetBoxDirty(true);
  edo.Changed(nullptr, eck::Kind(eck::FullRefresh));
}

// The band of a wall finish in the (length along axis, elevation) plane of an axis, from the
// lengths of its ends; turned counter-clockwise.
geom::THVNPolygon2d SplitProfile(double from, double to, double startBottom, double endBottom,
                                 double startTop, double endTop) {
  geom::THVNPolygon2d band;
  band.AddLinePoint({from, startBottom});
  band.AddLinePoint({to, endBottom});
  band.AddLinePoint({to, endTop});
  band.AddLinePoint({from, startTop});
  // The ring comes out clockwise when from is greater than to, as happens when a finish runs
  // against the axis it is projected on.
  if (band.IsClockwise()) band.Reverse();
  return band;
}

double AreaOf(const geom::THVNMultiPolygon2d& outline) {
  double area = 0;
  for (int i = 0; i < outline.GetCount(); ++i) area += outline.GetItems(i).Area();
  return area;
}

}  // namespace

// Entry point that chooses the split for one element. An element without a valid shape is left
// alone, as are faces of types 32 and 56. The column finish is tested before the general line
// shape so that it is divided by height.
void TMXTEDOSplitHelper::SplitByHosts(TMXTElementDrawObj& edo, bool display,
                                      TMXTCheckEDOErrList* errors) {
  TMXTShape* shape = edo.GetShape();
  if (!shape || !shape->IsValid()) return;
  // Opened here and held to the end, although some of the methods called below open one of their
  // own.
  auto change = MXTEDOSplit::OpenChange(edo, kCaptionSplitEDO);
  const int type = edo.GetElementTypeID();
  if (dynamic_cast<TMXTFaceShape*>(shape)) {
    if (type != 32 && type != 56) SplitFaceByOverlaps(edo, errors);
    return;
  }
  if (auto* finish = dynamic_cast<TMXTIsolatedColumnFinishEDO*>(&edo)) {
    SplitColumnFinishByHeight(*finish);
    return;
  }
  if (!dynamic_cast<TMXTLineShape*>(shape)) return;
  if (type == kSplitWallFaceFinishType || type == kSplitDadoType) {
    // Balconies come first, because they decide which pieces of the finish exist; each piece then
    // cuts the older finishes it overlaps. An empty result means no piece came out of it, and the
    // element itself does the cutting.
    const auto made = SplitByOpenBalconies(edo, errors);
    if (made.empty()) {
      CutOverlappedWallFaceFinishes(edo);
    } else {
      for (TMXTElementDrawObj* piece : made) CutOverlappedWallFaceFinishes(*piece);
    }
  } else if (type == kSplitSkirtType) {
    CutOverlappedWallFaceFinishes(edo);
  } else {
    SplitLineByOverlaps(edo, display, errors);
  }
}

void TMXTEDOSplitHelper::SplitFaceByOverlaps(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* errors) {
  auto change = MXTEDOSplit::OpenChange(edo, kCaptionSplitEDO);
  SplitFaceByOverlaps(edo, Neighbours(edo), errors);
}

// Takes the stretches covered by related neighbours out of the element's axis. On an axis of 6000
// with a neighbour from 2000 to 3000, the element shrinks to (0, 2000) and a clone takes (3000,
// 6000). The result starts with the element, followed by the clones that passed validation.
std::vector<TMXTElementDrawObj*> TMXTEDOSplitHelper::SplitLineByOverlaps(
    TMXTElementDrawObj& edo, bool /*display*/, TMXTCheckEDOErrList* errors) {
  std::vector<TMXTElementDrawObj*> result{&edo};
  const int type = edo.GetElementTypeID();
  auto* shape = LineShapeOf(edo);
  if (edo.GetRefKind() == erk::CADObject || type == ett::Lintel || !shape || !shape->GetLine())
    return result;
  // The free stretches are lengths on the original axis, and the shape's own line is replaced when
  // the element takes its part, so a copy has to be kept.
  const std::unique_ptr<THVNCustomLine2d> axis = shape->GetLine()->Clone();
  std::vector<MXTEDOSplit::TInterval> taken;
  std::vector<double> recorded;
  auto known = [&](double at) {
    return std::any_of(recorded.begin(), recorded.end(),
                       [&](double r) { return std::fabs(r - at) <= kSplitElevTol; });
  };
  for (TMXTElementDrawObj* other : Neighbours(edo)) {
    const int otherType = other->GetElementTypeID();
    if (otherType != type && !(IsSplitWallKind(type) && IsSplitWallKind(otherType))) continue;
    auto* otherShape = LineShapeOf(*other);
    if (!otherShape || !otherShape->GetLine()) continue;
    if (!MXTEDOValidation::GetRelation(edo, *other)) continue;
    const auto& line = *otherShape->GetLine();
    // A neighbour drawn in the opposite direction gives a greater than b; FreeParts puts the two
    // in order.
    const double a = THVNPositionFunc2d::LengthAtPoint(*axis, line.StartPt());
    const double b = THVNPositionFunc2d::LengthAtPoint(*axis, line.EndPt());
    if (known(a) && known(b)) continue;
    recorded.push_back(a);
    recorded.push_back(b);
    taken.emplace_back(a, b);
  }
  if (taken.empty()) return result;
  const auto free = MXTEDOSplit::FreeParts(0, axis->Length(), taken);
  // Wholly covered: the element stays in full length and is neither cut nor deleted.
  if (free.empty()) return result;
  auto change = MXTEDOSplit::OpenChange(edo, kCaptionSplitEDO);
  std::vector<TMXTElementDrawObj*> pieces;
  // Cloned while the element still has its whole line, because a part further along could not be
  // cut from an already shortened one.
  for (std::size_t i = 1; i < free.size(); ++i)
    if (TMXTElementDrawObj* piece = NewPiece(edo)) pieces.push_back(piece);
  // Every piece takes its part before any is checked: a piece still along the whole axis
  // would overlap the others.
  RefitToPart(edo, *axis, free[0]);
  for (std::size_t i = 0; i < pieces.size(); ++i) RefitToPart(*pieces[i], *axis, free[i + 1]);
  for (TMXTElementDrawObj* piece : pieces) {
    if (Validate(*piece, errors)) {
      result.push_back(piece);
    } else {
      piece->Delete(0);
    }
  }
  return result;
}

// Cuts a region of the length and elevation plane into cells with a straight bottom and top, which
// a single finish can represent. Strips run between neighbouring X values of the vertices. A band
// 6000 by 3000 with a hole from 2000 to 3000 along and 1000 to 2000 up gives four cells: one on
// each side, one under and one over the hole. With bothWays the Y values cut as well, and the same
// band gives eight.
std::vector<TMXTEDOSplitHelper::TBandCell> TMXTEDOSplitHelper::BandCells(
    const geom::THVNMultiPolygon2d& region, bool bothWays) {
  std::vector<TBandCell> cells;
  std::vector<double> xs, ys;
  for (int i = 0; i < region.GetCount(); ++i) {
    const auto& polygon = region.GetItems(i);
    for (int k = 0; k < polygon.Count(); ++k) {
      xs.push_back(polygon.Point(k).X);
      ys.push_back(polygon.Point(k).Y);
    }
  }
  if (xs.size() < 3) return cells;
  // Coordinates closer than the tolerance become one, which prevents strips too thin to be a
  // finish.
  auto unique = [](std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end(),
                             [](double a, double b) { return b - a <= kSplitElevTol; }),
                 values.end());
  };
  unique(xs);
  unique(ys);
  // Without bothWays a single row spans the region, with 1 to spare at both ends so that it cuts
  // along X alone.
  const std::vector<double> rows =
      bothWays ? ys : std::vector<double>{ys.front() - 1, ys.back() + 1};
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < rows.size(); ++j) {
      geom::THVNMultiPolygon2d window;
      window.Add(geom::THVNPolygon2d::FromBox({xs[i], rows[j], xs[i + 1], rows[j + 1]}));
      bool ok = true;
      const auto parts =
          geom::THVNIntersectFunc2d::IntPolygon(region, window, nullptr, geom::kTolerance, &ok);
      if (!ok) continue;
      for (int p = 0; p < parts.GetCount(); ++p) {
        const auto& part = parts.GetItems(p);
        // Clockwise parts are holes and the rest of this test drops slivers; neither can become a
        // piece.
        if (part.IsClockwise() || std::fabs(part.Area()) <= kSplitElevTol) continue;
        TBandCell cell;
        cell.From = 1e300;
        cell.To = -1e300;
        for (int k = 0; k < part.Count(); ++k) {
          cell.From = std::min(cell.From, part.Point(k).X);
          cell.To = std::max(cell.To, part.Point(k).X);
        }
        if (cell.To - cell.From <= kSplitElevTol) continue;
        bool startSet = false, endSet = false;
        for (int k = 0; k < part.Count(); ++k) {
          const auto v = part.Point(k);
          // The first vertex found on a side sets both its bottom and its top, and later ones
          // widen them. A triangle with one vertex on a side therefore gets bottom and top equal
          // there.
          auto take = [&](bool& set, double& bottom, double& top) {
            bottom = set ? std::min(bottom, v.Y) : v.Y;
            top = set ? std::max(top, v.Y) : v.Y;
            set = true;
          };
          if (std::fabs(v.X - cell.From) <= kSplitElevTol)
            take(startSet, cell.StartBottom, cell.StartTop);
          if (std::fabs(v.X - cell.To) <= kSplitElevTol) take(endSet, cell.EndBottom, cell.EndTop);
        }
        if (startSet && endSet) cells.push_back(cell);
      }
    }
  return cells;
}

// Here the given finish stays whole and the older ones under it give way: each is replaced by
// clones for what the new one leaves uncovered. The result holds those clones, not the given
// element, and is empty when nothing was cut or the type is not 36.
std::vector<TMXTElementDrawObj*> TMXTEDOSplitHelper::CutOverlappedWallFaceFinishes(
    TMXTElementDrawObj& edo) {
  std::vector<TMXTElementDrawObj*> pieces;
  auto* finish = dynamic_cast<TMXTWallFinishBaseEDO*>(&edo);
  if (!finish || edo.GetElementTypeID() != kSplitWallFaceFinishType || !finish->GetLine())
    return pieces;
  double sTop = 0, sBottom = 0, eTop = 0, eBottom = 0;
  // The order is start top, start bottom, end top, end bottom; the height grouping further down
  // depends on it.
  finish->GetElevs(sTop, sBottom, eTop, eBottom);
  std::vector<TMXTWallFinishBaseEDO*> targets;
  for (TMXTElementDrawObj* other : Neighbours(edo)) {
    const int type = other->GetElementTypeID();
    auto* target = dynamic_cast<TMXTWallFinishBaseEDO*>(other);
    if (!target || (type != kSplitWallFaceFinishType && type != kSplitDadoType) ||
        !target->GetLine())
      continue;
    if (MXTEDOValidation::GetRelation(edo, *other)) targets.push_back(target);
  }
  if (targets.empty()) return pieces;
  auto change = MXTEDOSplit::OpenChange(edo, kCaptionSplitEDO);
  for (TMXTWallFinishBaseEDO* target : targets) {
    const std::unique_ptr<THVNCustomLine2d> axis = target->GetLine()->Clone();
    double tsTop = 0, tsBottom = 0, teTop = 0, teBottom = 0;
    target->GetElevs(tsTop, tsBottom, teTop, teBottom);
    geom::THVNMultiPolygon2d band, mine;
    band.Add(SplitProfile(0, axis->Length(), tsBottom, teBottom, tsTop, teTop));
    // The new finish is projected on the older one's axis so that both bands share one plane. On
    // an older band 6000 long, a new one of full height from 2000 to 3000 leaves the cells (0,
    // 2000) and (3000, 6000).
    mine.Add(SplitProfile(THVNPositionFunc2d::LengthAtPoint(*axis, finish->GetLine()->StartPt()),
                          THVNPositionFunc2d::LengthAtPoint(*axis, finish->GetLine()->EndPt()),
                          sBottom, eBottom, sTop, eTop));
    bool ok = true;
    const auto rest =
        geom::THVNIntersectFunc2d::SubPolygon(band, mine, nullptr, geom::kTolerance, &ok);
    // Untouched, or wholly covered: the older finish stays as it is.
    if (!ok || rest.GetCount() == 0 || std::fabs(AreaOf(rest) - AreaOf(band)) <= kSplitElevTol)
      continue;
    const auto& targetValues = target->GetPropValues();
    // A finish without top fields has one Height for its whole length, so its remainder is cut in
    // both directions and a step in the outline does not fall inside one piece.
    const bool hasTops = targetValues && targetValues->HasField("StartPtTopElev");
    std::vector<TMXTElementDrawObj*> made;
    for (const TBandCell& cell : BandCells(rest, !hasTops)) {
      TMXTElementDrawObj* piece = NewPiece(*target);
      if (!piece) continue;
      GiveLine(*piece, THVNPositionFunc2d::SubSeg(*axis, cell.From, cell.To, geom::kTolerance));
      if (hasTops) {
        SplitWriteText(*piece, "StartPtTopElev", cell.StartTop);
        SplitWriteText(*piece, "EndPtTopElev", cell.EndTop);
      } else if (auto& values = piece->GetPropValues(); values && values->HasField("Height")) {
        values->SetInteger(
            "Height", static_cast<std::int32_t>(base::FRound(cell.StartTop - cell.StartBottom, 0)));
      }
      SplitWriteText(*piece, "StartPtBottomElev", cell.StartBottom);
      SplitWriteText(*piece, "EndPtBottomElev", cell.EndBottom);
      Store(*piece);
      made.push_back(piece);
    }
    // If no clone could be made the older finish is kept, so the wall does not lose it.
    if (made.empty()) continue;
    // Deleted only now because the pieces are cloned from it.
    target->Delete(0);
    pieces.insert(pieces.end(), made.begin(), made.end());
  }
  // Pieces that join are merged, but only among level bands of one height: the merge keeps
  // one piece's elevations, which would undo the cut between bands of different heights.
  std::vector<std::vector<TMXTElementDrawObj*>> groups;
  std::vector<std::array<double, 4>> heights;
  for (TMXTElementDrawObj* piece : pieces) {
    std::array<double, 4> h{};
    dynamic_cast<TMXTWallFinishBaseEDO&>(*piece).GetElevs(h[0], h[1], h[2], h[3]);
    auto same = [&](const std::array<double, 4>& o) {
      for (int i = 0; i < 4; ++i)
        if (std::fabs(o[i] - h[i]) > kSplitElevTol) return false;
      return true;
    };
    // Indexes 0 and 2 are the tops, 1 and 3 the bottoms; a band is level when both pairs agree.
    const bool level =
        std::fabs(h[0] - h[2]) <= kSplitElevTol && std::fabs(h[1] - h[3]) <= kSplitElevTol;
    auto it = std::find_if(heights.begin(), heights.end(), same);
    if (!level || it == heights.end()) {
      // A sloping band is entered with heights no real piece can match, so it stays in a group of
      // its own. The entry is still needed, because heights and groups are matched by index.
      heights.push_back(level ? h : std::array<double, 4>{1e300, 1e300, 1e300, 1e300});
      groups.push_back({piece});
    } else {
      groups[static_cast<std::size_t>(it - heights.begin())].push_back(piece);
    }
  }
  // Rebuilt from the groups, since a merge may change which pieces a group still holds.
  pieces.clear();
  for (auto& group : groups) {
    if (group.size() > 1) MXTEDOCommon::MergeEDOs(group, nullptr);
    pieces.insert(pieces.end(), group.begin(), group.end());
  }
  return pieces;
}

// Divides a wall face finish or dado where its axis runs through open balconies. The free
// stretches go to the element and its clones; for a wall face finish, further clones cover the
// wall above and below each balcony. An empty result tells SplitByHosts to go on with the element
// itself.
std::vector<TMXTElementDrawObj*> TMXTEDOSplitHelper::SplitByOpenBalconies(
    TMXTElementDrawObj& edo, TMXTCheckEDOErrList* errors) {
  std::vector<TMXTElementDrawObj*> result;
  const int type = edo.GetElementTypeID();
  auto* shape = LineShapeOf(edo);
  const auto& values = edo.GetPropValues();
  if (!shape || !shape->GetLine() || !values) return result;
  if (type == kSplitWallFaceFinishType) {
    // A wall face finish takes part only when this flag is there and not zero; a dado has no such
    // condition.
    if (!values->HasField("InnerOuterFlag") || values->GetInteger("InnerOuterFlag") == 0)
      return result;
  } else if (type != kSplitDadoType) {
    return result;
  }
  const std::unique_ptr<THVNCustomLine2d> axis = shape->GetLine()->Clone();
  const double length = axis->Length();
  // Each open balcony on the axis claims the stretch of the axis within its outline.
  std::vector<MXTEDOSplit::TInterval> claimed;
  std::vector<TMXTElementDrawObj*> balconies;
  for (TMXTElementDrawObj* other : Neighbours(edo)) {
    if (other->GetElementTypeID() != kBalconyType) continue;
    const auto& balconyValues = other->GetPropValues();
    // A balcony without this field counts as open.
    if (balconyValues && balconyValues->HasField("BalconyIsClosed") &&
        balconyValues->GetInteger("BalconyIsClosed") != 0)
      continue;
    auto outline = other->GetOutline2d();
    if (!outline || outline->GetCount() == 0) continue;
    const auto& polygon = outline->GetItems(0);
    if (THVNPositionFunc2d::LinePolyPosition(*axis, polygon) == geom::TLinePosition::Apart)
      continue;
    const auto crossings = geom::THVNIntersectFunc2d::Intersect(*axis, polygon, false);
    if (crossings.empty()) continue;
    std::vector<double> at;
    for (const auto& p : crossings) at.push_back(THVNPositionFunc2d::LengthAtPoint(*axis, p));
    // An axis that ends inside the balcony has no crossing at that end, so the end itself is
    // added. With one crossing at 4000 on an axis of 6000 and the end point inside, the claim is
    // (4000, 6000).
    if (THVNPositionFunc2d::PointPosition(axis->StartPt(), polygon) == geom::TPointPosition::Inside)
      at.push_back(0);
    if (THVNPositionFunc2d::PointPosition(axis->EndPt(), polygon) == geom::TPointPosition::Inside)
      at.push_back(length);
    const auto [lo, hi] = std::minmax_element(at.begin(), at.end());
    claimed.emplace_back(*lo, *hi);
    // Kept in step with the claims: the same index is used for both when the bands are made.
    balconies.push_back(other);
  }
  if (claimed.empty()) return result;
  auto change = MXTEDOSplit::OpenChange(edo, kCaptionSplitEDO);
  const auto free = MXTEDOSplit::FreeParts(0, length, claimed);
  auto keep = [&](TMXTElementDrawObj* piece) {
    if (Validate(*piece, errors)) {
      result.push_back(piece);
    } else {
      piece->Delete(0);
    }
  };
  // The pieces are cloned before the element changes, so that they start from its whole band.
  std::vector<TMXTElementDrawObj*> pieces;
  // A clone that failed stays in the list as null, so that piece i still belongs to free stretch i
  // + 1; the loops below test for it.
  for (std::size_t i = 1; i < free.size(); ++i) pieces.push_back(NewPiece(edo));
  // Wall face finishes: a piece above and one below each balcony where the wall reaches more
  // than the margin beyond it.
  struct TBand {
    TMXTElementDrawObj* Piece;
    MXTEDOSplit::TInterval Part;
    // Says which edge Elev is: the bottom of a piece above the balcony, or the top of one below
    // it.
    bool Above;
    double Elev;
  };
  std::vector<TBand> bands;
  if (type == kSplitWallFaceFinishType) {
    TMXTElementDrawObj* wall = edo.GetParentEDO();
    const TMXTBox3d host = wall ? wall->GetBox() : TMXTBox3d{};
    // With an unset host box there is no wall height to compare with, and no bands are made.
    for (std::size_t k = 0; k < claimed.size() && !host.IsUnset(); ++k) {
      const TMXTBox3d balcony = balconies[k]->GetBox();
      // Projected crossings are clamped to the axis, so a band cannot reach past its ends.
      const MXTEDOSplit::TInterval part = std::minmax(std::clamp(claimed[k].first, 0.0, length),
                                                      std::clamp(claimed[k].second, 0.0, length));
      if (part.second - part.first <= kSplitElevTol) continue;
      // For a wall from 0 to 3300 and a balcony from 300 to 2800, 3300 exceeds 2850 and 300
      // exceeds 50, so there is one piece from 2800 up and one up to 300. A balcony top at 3270
      // would leave less than the margin and give no upper piece.
      if (host.MaxZ > balcony.MaxZ + kBalconyMargin)
        bands.push_back({NewPiece(edo), part, true, balcony.MaxZ});
      if (balcony.MinZ > host.MinZ + kBalconyMargin)
        bands.push_back({NewPiece(edo), part, false, balcony.MinZ});
    }
  }
  // Every piece takes its part before any is checked: a piece still along the whole band
  // would overlap the others.
  if (!free.empty()) RefitToPart(edo, *axis, free[0]);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i]) RefitToPart(*pieces[i], *axis, free[i + 1]);
  for (const TBand& band : bands) {
    if (!band.Piece) continue;
    RefitToPart(*band.Piece, *axis, band.Part);
    // Just the edge next to the balcony is rewritten; the other one keeps the elevation cloned
    // from the element.
    SplitWriteText(*band.Piece, band.Above ? "StartPtBottomElev" : "StartPtTopElev", band.Elev);
    SplitWriteText(*band.Piece, band.Above ? "EndPtBottomElev" : "EndPtTopElev", band.Elev);
    Store(*band.Piece);
  }
  if (!free.empty()) {
    if (Validate(edo, errors)) {
      result.push_back(&edo);
    } else {
      // The element itself is not deleted when it fails, unlike a clone: it gets its whole axis
      // back and is left out of the result.
      GiveLine(edo, axis->Clone());
    }
  }
  for (TMXTElementDrawObj* piece : pieces)
    if (piece) keep(piece);
  for (const TBand& band : bands)
    if (band.Piece) keep(band.Piece);
  return result;
}

}  // namespace mxt
