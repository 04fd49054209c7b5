#include "model/elements/element_split.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/check_error_list.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/edo_transform.h"
#include "model/elements/floor_finish_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

constexpr double kElevTol = 0.0010123456789;

constexpr char kFloorBottom[] = "层底标高";
constexpr char kWallBottom[] = "墙底标高";
constexpr char kWallTop[] = "墙顶标高";
constexpr char kColumnBottom[] = "柱底标高";
constexpr char kColumnTop[] = "柱顶标高";

double FloorBottom(const TMXTElementDrawObj& edo) {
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

std::vector<TInterval> FreeParts(double from, double to, std::vector<TInterval> taken) {
  for (auto& t : taken)
    if (t.first > t.second) std::swap(t.first, t.second);
  std::sort(taken.begin(), taken.end());
  std::vector<TInterval> free;
  double at = from;
  for (const auto& t : taken) {
    if (t.second <= at + kElevTol) continue;
    if (t.first >= to - kElevTol) break;
    if (t.first > at + kElevTol) free.emplace_back(at, t.first);
    at = std::max(at, t.second);
  }
  if (to > at + kElevTol) free.emplace_back(at, to);
  return free;
}

void UpdateElevations(TMXTElementDrawObj& edo, bool doTop, bool doBottom, double startBottom,
                      double endBottom, double startTop, double endTop) {
  if (!(startTop > startBottom)) return;
  auto& values = edo.GetPropValues();
  if (!values) return;
  const int type = edo.GetElementTypeID();
  const double floorBottom = FloorBottom(edo) * 1000;
  TMXTElementDrawObj* host = edo.GetParentEDO();
  TMXTShape* hostShape = host ? host->GetShape() : nullptr;
  const auto* own = dynamic_cast<IMXTLineShape*>(edo.GetShape());
  const auto* line = own ? own->GetLine() : nullptr;
  switch (type) {
    case 33: {  // floor finish
      const auto* finish = dynamic_cast<TMXTFloorFinishEDO*>(&edo);
      if (!finish || !(finish->GetTopElev() < startBottom)) return;
      const std::string x = base::FormatFloat("0.#", (startBottom - floorBottom) * 0.001);
      const double v = std::stod(x);
      values->SetString("TopElev", v > 0   ? Plus(kFloorBottom, x)
                                   : v < 0 ? std::string(kFloorBottom) + x
                                           : std::string(kFloorBottom));
      return;
    }
    case 46:  // room backfill
      values->SetString("TopElev", base::FloatToStr(startBottom * 0.001));
      return;
    case 35: {  // hung ceiling
      const double g = values->GetInteger("AboveFloorHeight") + startBottom - floorBottom;
      if (g > 0) values->SetInteger("AboveFloorHeight", static_cast<std::int32_t>(std::lround(g)));
      return;
    }
    case 36:
    case 37: {  // wall face finish, dado
      if (!hostShape || !line) return;
      const auto s = line->StartPt();
      const auto e = line->EndPt();
      if (doBottom) {
        const double xs = base::FRound((startBottom - hostShape->GetBottomElevAt(s)) * 0.001, 3);
        const double xe = base::FRound((endBottom - hostShape->GetBottomElevAt(e)) * 0.001, 3);
        const bool any = type == 36;
        if (any ? xs > 0 : xs != 0)
          values->SetString("StartPtBottomElev", Plus(kWallBottom, base::FloatToStr(xs)));
        if (any ? xe > 0 : xe != 0)
          values->SetString("EndPtBottomElev", Plus(kWallBottom, base::FloatToStr(xe)));
      }
      if (doTop && type == 36) {
        const double ys = base::FRound((hostShape->GetTopElevAt(s) - startTop) * 0.001, 3);
        const double ye = base::FRound((hostShape->GetTopElevAt(e) - endTop) * 0.001, 3);
        if (ys > 0) values->SetString("StartPtTopElev", Minus(kWallTop, base::FloatToStr(ys)));
        if (ye > 0) values->SetString("EndPtTopElev", Minus(kWallTop, base::FloatToStr(ye)));
      } else if (doTop) {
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

void SetElevations(TMXTElementDrawObj& edo, bool doTop, bool doBottom, double bottom, double top) {
  UpdateElevations(edo, doTop, doBottom, bottom, bottom, top, top);
}

}  // namespace MXTEDOSplit

namespace {

constexpr int kCeilingType = 34;

void TakeOutline(TMXTElementDrawObj& edo, TMXTFaceShape& face, geom::THVNMultiPolygon2d outline) {
  // A ceiling cut to a new outline no longer follows the old surface model.
  if (edo.GetElementTypeID() == kCeilingType && face.GetElevKind() != fek::Plane)
    face.SetElevKind(fek::Plane);
  face.SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(std::move(outline)));
}

void Refuse(TMXTCheckEDOErrList* errors) {
  if (errors) errors->Add(kMsgNoSplitIntoMany);
}

}  // namespace

void TMXTEDOSplitHelper::SplitFaceByOverlaps(TMXTElementDrawObj& edo,
                                             const std::vector<TMXTElementDrawObj*>& neighbours,
                                             TMXTCheckEDOErrList* errors) {
  auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
  if (!face || !face->GetOutline()) return;
  const geom::THVNMultiPolygon2d kept = *face->GetOutline();
  for (TMXTElementDrawObj* other : neighbours) {
    if (!other || other == &edo || other->GetElementTypeID() != edo.GetElementTypeID() ||
        other->GetFloorID() != edo.GetFloorID())
      continue;
    auto* otherFace = dynamic_cast<TMXTFaceShape*>(other->GetShape());
    if (!otherFace || !otherFace->IsValid() || !otherFace->GetOutline() || !face->GetOutline())
      continue;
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
    const auto at = geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(mine, theirs);
    if (at == geom::TPolyPosition::Inside) {
      // Wholly inside, boundaries apart: the older face gets the newer as a hole.
      geom::THVNPolygon2d hole = mine.GetItems(0);
      if (!hole.IsClockwise()) hole.Reverse();
      bool clash = false;
      for (int i = 1; i < theirs.GetCount(); ++i)
        if (geom::THVNPositionFunc2d::PolyPolyPosition(mine.GetItems(0), theirs.GetItems(i)) ==
            geom::TPolyPosition::Equal)
          clash = true;
      if (clash) continue;
      geom::THVNMultiPolygon2d holed = theirs;
      holed.Add(std::move(hole));
      otherFace->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(std::move(holed)));
    } else if (at == geom::TPolyPosition::InsideTouching) {
      // Inside and touching the edge: the older face gives up the newer one's area.
      geom::THVNMultiPolygon2d left =
          geom::THVNIntersectFunc2d::SubPolygon(theirs, mine, nullptr, geom::kTolerance, &ok);
      if (!ok) continue;
      if (left.GetCount() == 1)
        TakeOutline(*other, *otherFace, std::move(left));
      else
        Refuse(errors);
    }
  }
  if (!face->IsValid()) face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(kept));
}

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
      if (!target) continue;
    }
    MXTEDOSplit::SetElevations(*target, true, true, free[i].first, free[i].second);
  }
  return static_cast<int>(free.size());
}

int TMXTEDOSplitHelper::SplitColumnFinishByHeight(TMXTIsolatedColumnFinishEDO& finish) {
  TMXTElementDrawObj* column = finish.GetParentEDO();
  if (!column) return 0;
  std::vector<TMXTIsolatedColumnFinishEDO*> others;
  for (int i = 0; i < column->SubEDOCount(); ++i)
    if (auto* other = dynamic_cast<TMXTIsolatedColumnFinishEDO*>(column->GetSubEDO(i)))
      if (other != &finish) others.push_back(other);
  const int parts = CutByHeight(finish, others);
  if (parts > 0 || others.empty()) return parts;
  for (auto* other : others) CutByHeight(*other, {&finish});
  return 0;
}

}  // namespace mxt
