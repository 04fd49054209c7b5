#pragma once

// Solids of foundation units and piles whose section is parametric: the section's type number
// and its numeric parameters, read from the element's "SectionInfo" text, say which prisms,
// frustums, hand-built faces and solids of revolution make the body.
//
// Where they live: the foundation units (this library) need these solids for their bodies,
// boxes and outlines, and the parametric library sits above this one. They use nothing but the
// element, its rows and the geometry kit, so they are built here beside the units rather than
// installed through a hook.
//
// Conventions this code fixes:
// - Parameter k is the k-th ";"-separated entry of the parameter text; its value is the piece
//   after "=" (pieces split at "=" and blanks, a quoted run kept whole), the whole entry when
//   it has one piece. Names are never looked at; a missing or non-numeric value reads 0.
// - A frustum's top outline is its bottom polygon with edge i moved outward by half the
//   difference of the lengths of edge i + 1 of the top and bottom rectangles: only the top's
//   edge lengths count, so the top is centred over the bottom.
// - A solid of revolution closes its profile by horizontal lines to the axis at both ends (the
//   geometry kit's rule); a tip arc runs counter-clockwise from the axis with its centre on
//   the axis.
// - Placing mirrors a section about the vertical line through the shape's base point; the
//   kit's mirror renumbers a polygon (vertex k becomes n - 1 - k), and the start offsets of
//   the hand-built pile-cap transitions (56, 58, 59) rely on that numbering: a mirrored
//   transition is the mirror image of the unmirrored one.
// - Zero or negative sizes go to the geometry kit unchanged: it answers the empty solid for
//   what has no volume, never a non-finite box. An unknown section type, a section that is not
//   parametric or too few SectionInfo fields give the empty solid.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"

namespace geom {
class THVNPolyhedron3d;
}

namespace zeb {
class IZEBRecord;
}

namespace mxt {

class TMXTCustomModelEdo;

class TMXTParamPolyhedron3dBuilder {
 public:
  // Keeps the element (not owned).
  explicit TMXTParamPolyhedron3dBuilder(TMXTCustomModelEdo* element) : FElement(element) {}
  virtual ~TMXTParamPolyhedron3dBuilder() = default;

  // The empty solid unless the section is parametric; else the section read and built.
  std::unique_ptr<geom::THVNPolyhedron3d> Build();
  // The empty solid at the base.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildSolid();
  // The element's _GEO row exists, its table has "SectionTypeID" and the value is 3.
  bool IsParamSection();
  // Reads "SectionInfo" of the _GEO row into the section fields.
  void ReadSectionInfo();
  // Splits a SectionInfo text at "+": outline, type, parameters, insertion point. With fewer
  // than three fields the type is -1 and the rest empty.
  void SetSectionInfo(std::string_view text);

  std::int32_t GetSectionType() const { return FSectionType; }
  const geom::THVNVector2d& GetInsertPoint() const { return FInsertPoint; }
  // The value of parameter k (from 1) as text; "" when missing.
  std::string GetParam(int k) const;
  double Param(int k) const;

  // The vertex list as one polygon, cleaned up (a multipolygon of one polygon).
  static std::unique_ptr<geom::THVNMultiPolygon2d> OutlineFromText(std::string_view text);
  // The vertex list as written, without clean-up or reorientation.
  static geom::THVNPolygon2d RawOutlineFromText(std::string_view text);
  // (0, 0), (|w|, 0), (|w|, |h|), (0, |h|).
  static geom::THVNPolygon2d MakeRect(double w, double h);
  // Moves the polygon so that the centre of its box lies on the point.
  static void CenterOn(geom::THVNPolygon2d& polygon, const geom::THVNVector2d& point);
  // c² / 8h + h / 2: the radius of a circle through a chord c with sagitta h.
  static double ArcRadius(double h, double c);

 protected:
  // From the section's local frame to the plan by the element's point shape: mirrored about
  // the vertical line through the base point, turned by its angle, moved by the insertion
  // point minus the base point.
  void PlaceSection(geom::THVNPolygon2d& polygon) const;
  bool IsMirrored() const;
  // R(a, b) and C(a, b) of the solid tables: a placed rectangle, centred on the section's
  // insertion point for C.
  geom::THVNPolygon2d R(double a, double b) const;
  geom::THVNPolygon2d C(double a, double b) const;
  static std::unique_ptr<geom::THVNPolyhedron3d> MakePrism(const geom::THVNPolygon2d& polygon,
                                                           double base, double height);
  // The frustum from the placed bottom up by height whose top has the edge lengths of an
  // a x b rectangle.
  static std::unique_ptr<geom::THVNPolyhedron3d> MakeFrustum(const geom::THVNPolygon2d& bottom,
                                                             double a, double b, double base,
                                                             double height);
  // a := a op b (1 union, 2 difference); an empty operand leaves the other. False when the
  // operation fails (the caller answers no solid rather than a wrong one).
  static bool Combine(std::unique_ptr<geom::THVNPolyhedron3d>& a,
                      std::unique_ptr<geom::THVNPolyhedron3d> b, int kind);

  TMXTCustomModelEdo* FElement = nullptr;
  std::string FOutlineText;
  std::int32_t FSectionType = -1;
  std::string FParamText;
  geom::THVNVector2d FInsertPoint;
  std::shared_ptr<zeb::IZEBRecord> FGeoRecord;
  std::shared_ptr<zeb::IZEBRecord> FElementRecord;
};

class TMXTPointParamPolyhedron3dBuilder : public TMXTParamPolyhedron3dBuilder {
 public:
  using TMXTParamPolyhedron3dBuilder::TMXTParamPolyhedron3dBuilder;
  static geom::THVNPoint3d Point3dAt(const geom::THVNVector2d& p, double z) {
    return {p.X, p.Y, z};
  }
};

// Units of isolated foundations: types 1 to 5 and 24.
class TMXTIsolatedFDParamPolyhedron3dBuilder : public TMXTPointParamPolyhedron3dBuilder {
 public:
  using TMXTPointParamPolyhedron3dBuilder::TMXTPointParamPolyhedron3dBuilder;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildSolid() override;
  double BaseElev = 0;
};

// Units of pile caps: types 50 to 59, 140 and 141.
class TMXTPileCapParamPolyhedron3dBuilder : public TMXTPointParamPolyhedron3dBuilder {
 public:
  using TMXTPointParamPolyhedron3dBuilder::TMXTPointParamPolyhedron3dBuilder;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildSolid() override;
  // The cleaned section outline, placed, from base up by height.
  std::unique_ptr<geom::THVNPolyhedron3d> MakeOutlinePrism(double base, double height) const;
  double BaseElev = 0;

 private:
  // The sloped transition of types 56, 58 and 59 from the outline at zb to a top rectangle.
  std::unique_ptr<geom::THVNPolyhedron3d> MakeTransition(double zb, double zt,
                                                         const geom::THVNPolygon2d& top) const;
};

// Piles: types 42 to 49 and 142 to 146.
class TMXTPileParamPolyhedron3dBuilder : public TMXTPointParamPolyhedron3dBuilder {
 public:
  using TMXTPointParamPolyhedron3dBuilder::TMXTPointParamPolyhedron3dBuilder;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildSolid() override;
  // The centre of the box of the cleaned, placed outline.
  geom::THVNVector2d GetAxisPoint() const;
  double BaseElev = 0;

 private:
  std::unique_ptr<geom::THVNPolyhedron3d> MakeRevolved(const geom::THVNLines2d& profile) const;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildSquareWithTip() const;
};

}  // namespace mxt
