/*
 * Turns a section type and its parameter text into the closed outline of a strip foundation.
 * BuildStripSectionPolygon checks the element row and runs a builder, which first tries the plain
 * shapes and then the brick footings, and hands over the cleaned-up polygon. Contours start at the
 * bottom right and run anticlockwise, up the right side and down the left; brick footings build
 * one side as a chain of steps and either mirror it or close it along the axis. Apart from that, a
 * process-wide flag records whether property propagation is suspended.
 */
#include "model/param/param_poly_builder.h"

#include <atomic>
#include <cmath>
#include <initializer_list>

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/model_db_utils.h"

namespace mxt {

namespace {

constexpr double kStepSetback = 62.5;
constexpr double kBrickStepHeight = 126;

void AddPoints(geom::THVNPolygon2d& polygon, std::initializer_list<geom::THVNVector2d> points) {
  for (const auto& p : points) polygon.AddLinePoint(p);
}

}  // namespace

TMXTParamPolyBuilder::TMXTParamPolyBuilder(std::shared_ptr<zeb::IZEBRecord> elementRecord,
                                           std::string paramText, std::int32_t sectionType)
    : FElementRecord(std::move(elementRecord)),
      FSectionType(sectionType),
      FParamText(std::move(paramText)) {}

bool TMXTParamPolyBuilder::BuildPolygon() {
  FGeoRecord = MXTModelDBUtils::GetElementGeoRecord(FElementRecord);
  return true;
}

void TMXTParamPolyBuilder::AddBrickSteps(geom::THVNPolygon2d& polygon,
                                         const TBrickFootingInfo& info) {
  // The wall's outer face; the bottom step reaches n setbacks beyond it. With no inner offset,
  // wall width 120, two equal steps of 126 and height 1000, the chain is (245, 0), (245, 126),
  // (182.5, 126), (182.5, 252), (120, 252), (120, 1000).
  const double a = info.InnerOffset + info.WallWidth;
  const int n = info.StepCount;
  const double w = info.StepHeight;
  polygon.AddLinePoint({a + n * kStepSetback, 0});
  double y = 0;
  for (int i = 1; i <= n; ++i) {
    // The integer divisions count the full and half steps up to i and must stay integer. With w =
    // 126 the alternating tops lie at 126, 189, 315 and 378.
    y = info.EqualSteps ? i * w : ((i + 1) / 2) * w + (i / 2) * w / 2;
    polygon.AddLinePoint({a + (n - i + 1) * kStepSetback, y});
    polygon.AddLinePoint({a + (n - i) * kStepSetback, y});
  }
  polygon.AddLinePoint({a, info.Height});
  // Without an offset the wall has no inner face here, and the chain ends at its top. Otherwise it
  // comes down to y, the top of the last step, or 0 when there are no steps.
  if (std::fabs(info.InnerOffset) > 0.001) {
    polygon.AddLinePoint({info.InnerOffset, info.Height});
    polygon.AddLinePoint({info.InnerOffset, y});
  }
}

// ---- strip foundation ----

std::string TMXTStripFDParamPolyBuilder::GetParam(int k) const {
  return MXTCommonUtils::GetSubStringEx(GetParamText(), ';', k, false, '=', 1);
}

double TMXTStripFDParamPolyBuilder::P(int k) const {
  return base::StrToFloatDef(base::Trim(GetParam(k)), 0);
}

std::int32_t TMXTStripFDParamPolyBuilder::IntP(int k) const {
  return base::StrToIntDef(base::Trim(GetParam(k)), 0);
}

// Going backwards keeps the contour in one direction: a source that climbs from bottom to top is
// continued on the other side from top to bottom.
void TMXTStripFDParamPolyBuilder::AppendMirrored(geom::THVNPolygon2d& target,
                                                 const geom::THVNPolygon2d& source) {
  const int count = source.Count();
  for (int i = count - 1; i >= 0; --i) {
    geom::THVNVertex2d v = source.Vertex(i);
    v.Pt.X = -v.Pt.X;
    target.Vertices().push_back(v);
  }
}

geom::THVNPolygon2d TMXTStripFDParamPolyBuilder::SymmetricBrickPolygon(
    const TBrickFootingInfo& info) {
  geom::THVNPolygon2d polygon;
  AddBrickSteps(polygon, info);
  // The half is copied first because the polygon being extended is also the one being mirrored.
  const geom::THVNPolygon2d half = polygon;
  AppendMirrored(polygon, half);
  return polygon;
}

geom::THVNPolygon2d TMXTStripFDParamPolyBuilder::OneSidedBrickPolygon(
    const TBrickFootingInfo& info) {
  geom::THVNPolygon2d polygon;
  AddBrickSteps(polygon, info);
  // The last point is the wall top as long as the inner offset is 0, as it is for the types that
  // come here. The outline then closes down the y axis, which is the flat face of the wall.
  const double top = polygon.Vertex(polygon.Count() - 1).Pt.Y;
  AddPoints(polygon, {{0, top}, {0, 0}});
  return polygon;
}

geom::THVNPolygon2d TMXTStripFDParamPolyBuilder::TwoWallBrickPolygon(const TBrickFootingInfo& info,
                                                                     double rightWidth,
                                                                     double leftWidth) {
  TBrickFootingInfo right = info;
  right.WallWidth = rightWidth;
  TBrickFootingInfo left = info;
  left.WallWidth = leftWidth;
  geom::THVNPolygon2d a, b;
  AddBrickSteps(a, right);
  AddBrickSteps(b, left);
  // The right chain ends at its inner face on top of the steps and the mirrored left one begins at
  // the same height, so the edge between them is the top of the base between the walls.
  AppendMirrored(a, b);
  return a;
}

// Answers false and leaves the polygon untouched for a type it does not know, so that the brick
// footings can be tried next.
bool TMXTStripFDParamPolyBuilder::BuildPlainShape(geom::THVNPolygon2d& polygon) const {
  switch (GetSectionType()) {
    case 6: {
      const double p1 = P(1), p2 = P(2), p3 = P(3);
      AddPoints(polygon, {{p2 / 2, 0}, {p1 / 2, p3}, {-p1 / 2, p3}, {-p2 / 2, 0}});
      return true;
    }
    case 103: {
      const double p1 = P(1), p2 = P(2), p3 = P(3), p4 = P(4);
      AddPoints(polygon, {{p2 / 2, 0},
                          {p2 / 2, p4},
                          {p1 / 2, p4 + p3},
                          {-p1 / 2, p4 + p3},
                          {-p2 / 2, p4},
                          {-p2 / 2, 0}});
      return true;
    }
    case 137: {
      const double p1 = P(1), p2 = P(2), p3 = P(3), p4 = P(4), p5 = P(5);
      AddPoints(polygon, {{p2 / 2, 0},
                          {p2 / 2, p5},
                          {p1 / 2, p5 + p4},
                          {p1 / 2, p5 + p4 + p3},
                          {-p1 / 2, p5 + p4 + p3},
                          {-p1 / 2, p5 + p4},
                          {-p2 / 2, p5},
                          {-p2 / 2, 0}});
      return true;
    }
    case 138: {
      const double p1 = P(1), p2 = P(2), p3 = P(3), p4 = P(4), p5 = P(5), p6 = P(6);
      AddPoints(polygon, {{p3 / 2, 0},
                          {p3 / 2, p6},
                          {p1 / 2 + p2, p6 + p5},
                          {p1 / 2, p6 + p5},
                          {p1 / 2, p6 + p5 + p4},
                          {-p1 / 2, p6 + p5 + p4},
                          {-p1 / 2, p6 + p5},
                          {-p1 / 2 - p2, p6 + p5},
                          {-p3 / 2, p6},
                          {-p3 / 2, 0}});
      return true;
    }
    case 139: {
      const double p1 = P(1), p2 = P(2), p3 = P(3), p4 = P(4);
      AddPoints(polygon, {{p2 / 2, 0},
                          {p2 / 2, p4},
                          {p1 / 2, p4},
                          {p1 / 2, p4 + p3},
                          {-p1 / 2, p4 + p3},
                          {-p1 / 2, p4},
                          {-p2 / 2, p4},
                          {-p2 / 2, 0}});
      return true;
    }
    case 171: {
      double p[11] = {};
      for (int k = 1; k <= 10; ++k) p[k] = P(k);
      double sum[7] = {};
      // Running widths from the left edge l, so sum[k] is where the k-th stretch ends. With
      // parameters 1 to 7 as 100, 50, 240, 600, 240, 50 and 1400, l is -700, the left wall spans
      // -550 to -310 and the right one 290 to 530.
      for (int k = 1; k <= 6; ++k) sum[k] = sum[k - 1] + p[k];
      const double s = p[7] / 2, l = -s, t = p[8] + p[9] + p[10], b = p[9] + p[10];
      AddPoints(polygon, {{s, 0},
                          {s, p[10]},
                          {l + sum[6], b},
                          {l + sum[5], b},
                          {l + sum[5], t},
                          {l + sum[4], t},
                          {l + sum[4], b},
                          {l + sum[3], b},
                          {l + sum[3], t},
                          {l + sum[2], t},
                          {l + sum[2], b},
                          {l + p[1], b},
                          {l, p[10]},
                          {l, 0}});
      return true;
    }
    default:
      return false;
  }
}

bool TMXTStripFDParamPolyBuilder::BuildBrickFooting(geom::THVNPolygon2d& polygon) const {
  TBrickFootingInfo info;
  const int type = GetSectionType();
  switch (type) {
    case 9:
    case 10:
    case 21:
    case 18:
      // Half the wall, because the mirrored side adds the other half.
      info.WallWidth = P(1) / 2;
      info.Height = P(2);
      info.StepCount = IntP(3);
      // For the types that read it, parameter 4 is half of a full step: 60 gives type 18 step tops
      // at 120, 180 and 300.
      info.StepHeight = (type == 9 || type == 10) ? kBrickStepHeight : 2 * P(4);
      info.EqualSteps = type == 9 || type == 21;
      polygon = SymmetricBrickPolygon(info);
      return true;
    case 14:
    case 15:
    case 19:
      info.WallWidth = P(1);
      info.Height = P(2);
      info.StepCount = IntP(3);
      info.StepHeight = type == 19 ? 2 * P(4) : kBrickStepHeight;
      info.EqualSteps = type == 14;
      polygon = OneSidedBrickPolygon(info);
      return true;
    case 16:
    case 17:
    case 20:
      // Half the clear gap between the walls, parameter 5 being the distance between their centre
      // lines. Widths 240 and 370 at 2000 give 847.5: the right wall runs from 847.5 to 1217.5,
      // the left from -847.5 to -1087.5.
      info.InnerOffset = (P(5) - P(1) / 2 - P(2) / 2) / 2;
      info.Height = P(3);
      info.StepCount = IntP(4);
      info.StepHeight = type == 20 ? 2 * P(6) : kBrickStepHeight;
      info.EqualSteps = type == 16;
      polygon = TwoWallBrickPolygon(info, P(2), P(1));
      return true;
    default:
      return false;
  }
}

bool TMXTStripFDParamPolyBuilder::BuildPolygon() {
  if (!TMXTParamPolyBuilder::BuildPolygon()) return false;
  geom::THVNPolygon2d polygon;
  // When neither knows the type, FPolygon stays null and the answer is still true.
  if (BuildPlainShape(polygon) || BuildBrickFooting(polygon)) {
    polygon.Normalize(geom::kTolerance);
    FPolygon = std::make_unique<geom::THVNPolygon2d>(std::move(polygon));
  }
  return true;
}

namespace MXTParamPolyBuilder {

namespace {
// A flag, not a counter: one resume ends any number of suspends.
std::atomic<bool> gPropSyncSuspended{false};
}

bool BuildStripSectionPolygon(const std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                              std::int32_t sectionType, std::string_view paramText,
                              std::unique_ptr<geom::THVNPolygon2d>& polygon) {
  // Cleared first, so each early false leaves the caller with null instead of an older polygon.
  polygon.reset();
  if (!elementRecord || elementRecord->IsDeleted()) return false;
  auto table = elementRecord->Table();
  if (!table || !base::SameText(table->Name(), "Element")) return false;
  if (!elementRecord->HasField("ElementTypeID")) return false;
  const std::int32_t type = elementRecord->GetAsInteger("ElementTypeID");
  if (type != 51 && type != 81) return false;
  TMXTStripFDParamPolyBuilder builder(elementRecord, std::string(paramText), sectionType);
  // True even for a type without a shape, so callers must test the polygon itself before using it.
  const bool result = builder.Build();
  polygon = builder.TakePolygon();
  return result;
}

void SuspendPropSync() {
  gPropSyncSuspended = true;
}
void ResumePropSync() {
  gPropSyncSuspended = false;
}
bool IsPropSyncSuspended() {
  return gPropSyncSuspended;
}

}  // namespace MXTParamPolyBuilder

}  // namespace mxt
