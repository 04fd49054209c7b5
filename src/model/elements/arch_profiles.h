#pragma once

// Side-view arches of line elements: a lintel over an arched opening follows the opening's
// arch, an arched beam is cut by arches along its top or bottom. The line shape keeps the
// arch record (13 words, see TMXTLineArchInfo); here it becomes the element's side-view
// profile and body, and a lintel's record is filled from the section of the opening below.
//
// Profile coordinates: x along the axis from 0 (start) to its length L, y 0 on the upper
// side and -H on the lower side. The profile runs along the top from x = 0, down the end
// and back along the bottom; the lower arch is walked backwards, so one sign of rise or
// radius bulges the same way on both sides (positive: upward).

#include <cstdint>
#include <memory>
#include <string_view>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

struct TMXTLineArchInfo;

// Word positions of the arch record.
namespace arch_word {
inline constexpr int kEnabled = 0, kSide1 = 1, kStart1 = 2, kEnd1 = 3, kMode1 = 4, kRise1 = 5,
                     kRadius1 = 6, kSide2 = 7, kStart2 = 8, kEnd2 = 9, kMode2 = 10, kRise2 = 11,
                     kRadius2 = 12;
}

namespace MXTEDOCommon {

// The arc direction code of a signed rise or radius: 0 straight; on the upper side 2 for a
// positive value and 1 for a negative one, the other way round on the lower side.
int ArcDirection(std::int32_t value, bool upper);
// Radius of the arc of that sagitta over that chord (sagitta not 0).
double ArcRadius(double sagitta, double chord);

// The profile for arches that end inside the axis. crossLine: the line across the element at
// its start (from its right edge to its left edge in offset mode, else centred on the axis).
std::unique_ptr<geom::THVNMultiPolygon2d> BuildLinePolygon(
    const geom::THVNCustomLine2d& axis, const TMXTLineArchInfo& arch, bool offsetMode,
    double totalWidth, double leftWidth, double height,
    std::unique_ptr<geom::THVNCustomLine2d>& crossLine);
// The half-arch profile (End1 = -1: the arches run to the end of the axis).
std::unique_ptr<geom::THVNMultiPolygon2d> BuildLinePolygonEx(
    const geom::THVNCustomLine2d& axis, const TMXTLineArchInfo& arch, bool offsetMode,
    double totalWidth, double leftWidth, double height,
    std::unique_ptr<geom::THVNCustomLine2d>& crossLine);
// The body: the profile turned by the slope from e1 to e2 and swept across the width, placed
// at elevation e1.
std::unique_ptr<geom::THVNPolyhedron3d> BuildArchedBody(const geom::THVNCustomLine2d& axis,
                                                        const TMXTLineArchInfo& arch,
                                                        std::uint8_t flag, double totalWidth,
                                                        double leftWidth, double height, double e1,
                                                        double e2);
// A lintel's arches from the opening row's "SectionInfo" (span w first, rise h third):
// the lower arch is the opening's, the upper one keeps the lintel height t above it. a is
// where the opening begins along the lintel.
void FillLintelArch(const zeb::IZEBRecord& openingRow, std::int32_t startOffset,
                    std::int32_t lintelHeight, TMXTLineArchInfo& arch);
// The same from the opening's "SectionInfo" text.
void FillLintelArch(std::string_view sectionInfo, std::int32_t startOffset,
                    std::int32_t lintelHeight, TMXTLineArchInfo& arch);
// Gives line shapes the arch profile for their arched boxes (the half-arch profile when
// End1 is -1, as the body uses).
void InstallArchSectionBuilder();

}  // namespace MXTEDOCommon

}  // namespace mxt
