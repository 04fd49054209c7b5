/*
 * Turns the arch record of a line element into a closed side-view profile and, where a body is
 * wanted, into a solid swept across the element's width. The two profile builders walk the outline
 * in the same order and differ in where the arches stop; End1 equal to -1 picks the half-arch one,
 * for the solid and for the callback given to the line shape alike. The lintel filler works the
 * other way round and writes the record's words from an opening's section text. Nothing is
 * remembered between calls, but the callback must be installed before line shapes need an arch
 * profile.
 */
#include "model/elements/arch_profiles.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "engine/record.h"
#include "geom/plane_common.h"
#include "geom/solid_constructors.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/shape_intf.h"
#include "model/geometry/line_shape.h"

namespace mxt::MXTEDOCommon {

namespace {

using namespace arch_word;
using geom::THVNVector2d;

long long RoundOf(double x) {
  return geom::Hvncommon2d::Round(x);
}

void AddLine(geom::THVNPolygon2d& p, double x, double y) {
  p.AddLinePoint({x, y});
}

// The arc starts at this point and runs to the next point added, so the point where it ends must
// follow each call.
void AddArc(geom::THVNPolygon2d& p, double x, double y, int direction, double radius) {
  p.AddArcPoint({x, y}, static_cast<geom::THVNArcType>(direction), radius);
}

std::unique_ptr<geom::THVNCustomLine2d> CrossLine(const geom::THVNCustomLine2d& axis,
                                                  bool offsetMode, double total, double left) {
  // With an axis along +x, a total of 200 and a left part of 50, offset mode runs from y = -150 to
  // y = 50, and centred mode from -100 to 100.
  const THVNVector2d n = axis.StartDirection().RotateHalfPi().Normal();
  const THVNVector2d s = axis.StartPt();
  if (offsetMode) return std::make_unique<geom::THVNLine2d>(s - n * (total - left), s + n * left);
  return std::make_unique<geom::THVNLine2d>(s - n * (total / 2), s + n * (total / 2));
}

std::unique_ptr<geom::THVNMultiPolygon2d> Wrap(geom::THVNPolygon2d&& polygon) {
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  result->Add(std::make_unique<geom::THVNPolygon2d>(std::move(polygon)));
  return result;
}

}  // namespace

int ArcDirection(std::int32_t value, bool upper) {
  if (value == 0) return 0;
  if (upper) return value > 0 ? 2 : 1;
  return value > 0 ? 1 : 2;
}

double ArcRadius(double sagitta, double chord) {
  // From r² = (r - s)² + (c/2)². A sagitta of 300 over a chord of 1200 gives (90000 + 360000) /
  // 600 = 750. A sagitta of 0 would divide by zero, so callers test the direction code first.
  return (sagitta * sagitta + (chord / 2) * (chord / 2)) / (2 * std::abs(sagitta));
}

std::unique_ptr<geom::THVNMultiPolygon2d> BuildLinePolygon(
    const geom::THVNCustomLine2d& axis, const TMXTLineArchInfo& arch, bool offsetMode,
    double totalWidth, double leftWidth, double height,
    std::unique_ptr<geom::THVNCustomLine2d>& crossLine) {
  const auto& w = arch.Words;
  crossLine = CrossLine(axis, offsetMode, totalWidth, leftWidth);
  const double length = axis.Length();
  const double h = height;
  geom::THVNPolygon2d p;

  // An arch reaching past the axis is cut at the axis end and keeps its full rise over the shorter
  // chord: length 3000, start 500 and end 3500 leave a chord of 2500.
  const double p1 = std::min<double>(length, w[kEnd1]);
  // With a start of 0 the corner would coincide with the arch's own first point.
  if (w[kStart1] != 0) AddLine(p, 0, 0);
  if (w[kMode1] == 1) {
    const int d = ArcDirection(w[kRise1], true);
    if (d != 0)
      AddArc(p, w[kStart1], 0, d, ArcRadius(w[kRise1], p1 - w[kStart1]));
    else
      AddLine(p, w[kStart1], 0);
  } else {
    // Outside mode 1 the radius is taken as given; its sign only decides which way the arc bulges.
    const int d = ArcDirection(w[kRadius1], true);
    if (d != 0)
      AddArc(p, w[kStart1], 0, d, std::abs(static_cast<double>(w[kRadius1])));
    else
      AddLine(p, w[kStart1], 0);
  }
  AddLine(p, p1, 0);
  if (geom::Hvncommon2d::GreaterThan(length, p1)) AddLine(p, length, 0);

  const double p2 = std::min<double>(length, w[kEnd2]);
  // When the lower arch reaches the axis end, its first point already is the corner (length, -h).
  if (p2 != length) AddLine(p, length, -h);
  if (w[kMode2] == 1) {
    const int d = ArcDirection(w[kRise2], false);
    if (d != 0)
      AddArc(p, p2, -h, d, ArcRadius(w[kRise2], p2 - w[kStart2]));
    else
      AddLine(p, p2, -h);
  } else {
    const int d = ArcDirection(w[kRadius2], false);
    if (d != 0)
      AddArc(p, p2, -h, d, std::abs(static_cast<double>(w[kRadius2])));
    else
      AddLine(p, p2, -h);
  }
  AddLine(p, w[kStart2], -h);
  if (w[kStart2] != 0) AddLine(p, 0, -h);
  return Wrap(std::move(p));
}

std::unique_ptr<geom::THVNMultiPolygon2d> BuildLinePolygonEx(
    const geom::THVNCustomLine2d& axis, const TMXTLineArchInfo& arch, bool offsetMode,
    double totalWidth, double leftWidth, double height,
    std::unique_ptr<geom::THVNCustomLine2d>& crossLine) {
  const auto& w = arch.Words;
  crossLine = CrossLine(axis, offsetMode, totalWidth, leftWidth);
  const double length = axis.Length();
  const double lr = static_cast<double>(RoundOf(length));
  const double h = height;
  geom::THVNPolygon2d p;

  if (w[kStart1] != 0) AddLine(p, 0, 0);
  const double s1 = w[kStart1];
  if (w[kMode1] == 1) {
    const int d = ArcDirection(w[kRise1], true);
    // The axis end is the crown of a full arch, so the chord is twice the run: a run of 3000 with
    // rise 300 gives chord 6000 and radius 15150. The chord uses the rounded length, the points
    // the exact one.
    if (d != 0)
      AddArc(p, s1, 0, d, ArcRadius(w[kRise1], 2 * lr - 2 * s1));
    else
      AddLine(p, s1, 0);
    AddLine(p, length, w[kRise1]);
  } else {
    const double r = w[kRadius1];
    const int d = ArcDirection(w[kRadius1], true);
    if (d != 0) {
      AddArc(p, s1, 0, d, std::abs(r));
      // Height of the arc at the axis end. Radius 5000 over a run of 3000 has root 4000 and ends
      // at y = 1000, radius -5000 at y = -1000. The clamp keeps a radius shorter than the run from
      // giving the root a negative argument.
      const double root = std::sqrt(std::max(0.0, r * r - (length - s1) * (length - s1)));
      AddLine(p, length, r < 0 ? root + r : r - root);
    } else {
      AddLine(p, s1, 0);
      AddLine(p, length, 0);
    }
  }

  // The lower side is walked from the axis end back to Start2, so the raised or lowered end point
  // comes first and carries the arc.
  const double s2 = w[kStart2];
  if (w[kMode2] == 1) {
    const int d = ArcDirection(w[kRise2], false);
    if (d != 0)
      AddArc(p, length, w[kRise2] - h, d, ArcRadius(w[kRise2], 2 * lr - 2 * s2));
    else
      AddLine(p, length, -h);
  } else {
    const double r = w[kRadius2];
    const int d = ArcDirection(w[kRadius2], false);
    if (d != 0) {
      const double root = std::sqrt(std::max(0.0, r * r - (length - s2) * (length - s2)));
      if (r < 0)
        AddArc(p, length, root + r - h, d, std::abs(r));
      else
        AddArc(p, length, r - root - h, d, r);
    } else {
      AddLine(p, length, -h);
    }
  }
  AddLine(p, s2, -h);
  if (w[kStart2] != 0) AddLine(p, 0, -h);
  return Wrap(std::move(p));
}

std::unique_ptr<geom::THVNPolyhedron3d> BuildArchedBody(const geom::THVNCustomLine2d& axis,
                                                        const TMXTLineArchInfo& arch,
                                                        std::uint8_t flag, double totalWidth,
                                                        double leftWidth, double height, double e1,
                                                        double e2) {
  std::unique_ptr<geom::THVNCustomLine2d> cross;
  auto profile = arch.Words[kEnd1] == -1
                     ? BuildLinePolygonEx(axis, arch, true, totalWidth, leftWidth, height, cross)
                     : BuildLinePolygon(axis, arch, true, totalWidth, leftWidth, height, cross);
  const double length = axis.Length();
  // The guard avoids a division by zero on an axis without length. A climb of 300 over 3000 turns
  // the profile by atan(0.1), about 5.7 degrees.
  if (length > geom::kTolerance)
    geom::THVNRotateFunc2d::Rotate(*profile, {0, 0}, std::atan((e2 - e1) / length));
  // The slope is already in the turned profile, hence e1 for both elevations.
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeSweep(*profile, *cross, {0, 0}, e1, e1, flag != 0, 0, 2));
}

void InstallArchSectionBuilder() {
  TMXTLineShape::SetArchSectionBuilder(
      [](const geom::THVNCustomLine2d& axis, const TMXTLineArchInfo& arch, double sectionHeight,
         double axisOffset, double width) {
        std::unique_ptr<geom::THVNCustomLine2d> cross;
        // The callback receives the axis offset before the width, while the builders take the
        // width first. The cross line is required by their signature and dropped here.
        return arch.Words[kEnd1] == -1
                   ? BuildLinePolygonEx(axis, arch, true, width, axisOffset, sectionHeight, cross)
                   : BuildLinePolygon(axis, arch, true, width, axisOffset, sectionHeight, cross);
      });
}

void FillLintelArch(const zeb::IZEBRecord& openingRow, std::int32_t startOffset,
                    std::int32_t lintelHeight, TMXTLineArchInfo& arch) {
  FillLintelArch(openingRow.GetAsString("SectionInfo"), startOffset, lintelHeight, arch);
}

void FillLintelArch(std::string_view sectionInfo, std::int32_t startOffset,
                    std::int32_t lintelHeight, TMXTLineArchInfo& arch) {
  const auto info = MXTCommonUtils::ParseSectionInfo(base::Trim(sectionInfo));
  const auto items = base::SplitString(info.Part4, ';');
  // A missing item or one that is not a number counts as 0, so an incomplete section still fills
  // the record.
  const auto value = [&](std::size_t i) {
    return i < items.size()
               ? base::StrToFloatDef(base::Trim(base::GetSubString(items[i], '=', 2)), 0)
               : 0.0;
  };
  const double w = value(0), h = value(2);
  const double a = startOffset, t = lintelHeight;
  auto& words = arch.Words;
  words[kEnabled] = 1;
  words[kSide1] = 1;
  // Half the span of the upper arch. Span 1200, rise 300 and lintel height 400 give sqrt(360000 +
  // 240000), about 774.6; with a = 250 the upper arch runs from 75 to 1624 and the lower one from
  // 250 to 1450.
  const double s = std::sqrt(std::max(0.0, w * w / 4 + 2 * h * t));
  words[kStart1] = static_cast<std::int32_t>(a + RoundOf(w / 2 - s));
  // The wider upper arch would begin before the lintel does, as with a = 100 in that case (100 -
  // 175 = -75); it then takes the opening's own start and span.
  if (words[kStart1] < 0) {
    words[kStart1] = startOffset;
    words[kEnd1] = static_cast<std::int32_t>(RoundOf(w) + startOffset);
  } else {
    words[kEnd1] = static_cast<std::int32_t>(RoundOf(2 * s) + words[kStart1]);
  }
  // Mode 1 makes the profile builders read the rise words, so the radius words are left untouched.
  words[kMode1] = 1;
  words[kRise1] = static_cast<std::int32_t>(RoundOf(h));
  words[kSide2] = 2;
  words[kStart2] = startOffset;
  words[kEnd2] = static_cast<std::int32_t>(RoundOf(w) + startOffset);
  words[kMode2] = 1;
  words[kRise2] = static_cast<std::int32_t>(RoundOf(h));
}

}  // namespace mxt::MXTEDOCommon
