#pragma once

// What the shape functions and property writers of swing windows and dormers share: writing
// a sub-element's plan geometry (face outlines, axis lines, three-point and arch elevation
// models) and its elevation properties, painting its display style, the parameter checks,
// and the dictionary look-ups for a concrete wall's type and material.
//
// Elevation properties are written in metres: line elevations as texts (the millimetre value
// x 0.001 in the general float format), "TopElev" as a number. A sub-element whose property
// values lack a name is left without it (the writers never raise for a missing field).

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/param/param_element_utils.h"

namespace zeb {
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;
class TMXTShape;

inline constexpr std::uint32_t kSwingWinSlabColour = 13642709;  // red 213, green 43, blue 208
inline constexpr std::uint32_t kDormerWallColour = 0x0000FFFF;
inline constexpr std::uint32_t kDormerSlabColour = 0x00FFFF00;

namespace MXTParamSubWriters {

using TPoints = std::vector<geom::THVNVector2d>;

// Raises base::Exception naming the first name the parameter text lacks, so that nothing is
// written from an incomplete text.
void RequireParams(const TParamPolyInfo& info, std::initializer_list<const char*> names);
void RequireParams(const TParamPolyInfo& info, const std::vector<const char*>& names);

// A polygon of straight edges through the points.
geom::THVNPolygon2d Polygon(const TPoints& points);
// Every vertex and radius finite.
bool IsFinite(const geom::THVNPolygon2d& polygon);
bool IsFinite(const geom::THVNCustomLine2d& line);

// Polygon 0 of the sub-element's face outline becomes the polygon (the other polygons stay);
// nothing for a sub-element without a face shape. An outline with a non-finite vertex is
// written empty.
void SetFaceOutline(TMXTElementDrawObj& sub, const geom::THVNPolygon2d& polygon);
// As SetFaceOutline, then a three-point elevation model bound to the vertices given.
void SetThreePointFace(TMXTElementDrawObj& sub, const geom::THVNPolygon2d& polygon, int v1 = 1,
                       int v2 = 2, int v3 = 3);
// The elevations (mm) of the three points of a face's three-point model; nothing for
// another model.
void SetThreePointElevs(TMXTElementDrawObj& sub, double e1, double e2, double e3);

// The sub-element's axis becomes the curve (an empty line when not finite); nothing for a
// sub-element without a line shape.
void SetAxis(TMXTElementDrawObj& sub, std::unique_ptr<geom::THVNCustomLine2d> curve);
void SetAxis(TMXTElementDrawObj& sub, const geom::THVNVector2d& a, const geom::THVNVector2d& b);

// "TopElev" := mm x 0.001 as a number.
void WriteTopElev(TMXTElementDrawObj& sub, double mm);
// The four line elevations (mm) as texts in metres; the private record is stored back when
// it holds any of them.
void WriteLineElevs(TMXTElementDrawObj& sub, double startBottom, double endBottom, double startTop,
                    double endTop);
// "AboveFloorHeight" in mm.
void WriteAboveFloorHeight(TMXTElementDrawObj& sub, double mm);
// The structural elevation of the sub-element's floor in mm (0 without a floor row).
double FloorElevation(const TMXTElementDrawObj& sub);

// Border and solid colour of the sub-element's display style, inside one update.
void PaintStyle(TMXTElementDrawObj& sub, std::uint32_t colour);

// The new shapes BuildSubShapes hands out.
std::unique_ptr<TMXTShape> NewFace();
std::unique_ptr<TMXTShape> NewLine(const zeb::IZEBRecord* sectionRow = nullptr);
std::unique_ptr<TMXTShape> NewParamWall();
// A point shape with the section object of the row and its base point, else an empty one.
std::unique_ptr<TMXTShape> NewPoint(const zeb::IZEBRecord& sectionRow);

// ---- property writers ----

// The field of the first of the rows (geometry, attribute, element) that has it; false when
// none has.
bool SetRowValue(const TParamSubRows& rows, std::string_view name, const base::Variant& value);
// The text of the field, from the first row that has it ("" when none has).
std::string RowText(const TParamSubRows& rows, std::string_view name);
// The dictionary table of the database that holds the row; nil when there is none.
std::shared_ptr<zeb::IZEBTable> DictionaryOf(const zeb::IZEBRecord& row, const std::string& name);
// The filter of the wall (element type 0) rows whose Description names concrete and not a
// block; made from the fixed words only.
std::string ConcreteWallFilter();
// A material that names concrete and not a block stays; otherwise the first concrete wall
// material of the dictionary, else the material as it was.
std::string NormaliseWallMaterial(zeb::IZEBTable* materialDict, const std::string& material);
// "Type" := the "Index" of the first concrete wall row of "TypeDict", and "Material" made
// concrete through "MaterialDict"; each stays when its dictionary holds no such row.
void WriteConcreteWall(const TParamSubRows& rows);
// Halves and doubles of parameters rounded to the nearest integer, halves to even.
std::int32_t RoundHalfEven(double value);

}  // namespace MXTParamSubWriters

}  // namespace mxt
