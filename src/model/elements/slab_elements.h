#pragma once

// Slabs: the cast-in-place slab (type 19), the precast slab (20), the spiral slab (21) and
// the slab hole (24). A slab is its plan outline under its top surface (a plane, or an arch,
// sphere or cone) with its thickness below; the openings in it are cut out of it. A slab
// opening's parent is its host slab.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "model/core/edo_validation.h"
#include "model/elements/element_bases.h"

namespace mxt {

class TMXTFaceShape;

inline constexpr int kErrSlabOpeningOffHost = 1;

class TMXTCustomSlabEDO : public TMXTSlabBaseEDO {
 public:
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  double GetThickness() const override { return FThickness; }
  void GetTopPlanePoint(geom::THVNPoint3d& point) const override;
  void GetTopPlaneNormal(geom::THVNPoint3d& normal) const override;

  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FTopElev - FThickness; }
  geom::THVNPlane3d GetSlopePlane() const;
  TMXTFaceShape* GetFaceShape() const;

 protected:
  // The getters of "TopElev", "BottomElev" and "Thickness".
  void RegisterSlabProps();

  double FTopElev = 0;
  double FThickness = 0;
};

class TMXTSlabEDO : public TMXTCustomSlabEDO {
 public:
  bool IsCastInPlace() const override { return true; }
  void RegisterCalcProps() override { RegisterSlabProps(); }
  // A cone top keeps its cone only over a circle about its apex (else the top turns plane);
  // a new outline is cut against the slabs it overlaps; a curved top the user moved writes
  // its new top into "TopElev", only while the model is open for change.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // The outline under the top surface; an outline that crosses itself is rebuilt from the
  // largest closed polygons its edges make.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // Every solid of the outline is built alike for either flag, and the host thickness plays
  // no part: a roof deducting an arched slab takes the slab's kept shell.
  bool SameOwnBodyForEveryOption() const override { return true; }
  // Curved tops are raised to meet "TopElev", and the shape is written back, only while the
  // model is open for change.
  void LoadProps(IPropValues* propValues) override;
  std::unique_ptr<geom::THVNPolyhedron3d> DeductSlabPartners(
      bool plain, std::unique_ptr<geom::THVNPolyhedron3d> body,
      const std::vector<TMXTElementDrawObj*>& partners, double hostThickness) override;

  // Openings cut out of the body: under a flat top each opening that runs through the slab
  // becomes a hole of the outline (or is subtracted from it where it crosses the edge) and
  // the body is built again; other openings and curved tops subtract their bodies.
  std::unique_ptr<geom::THVNPolyhedron3d> ApplyDeductions(
      bool flag, std::unique_ptr<geom::THVNPolyhedron3d> body,
      const std::vector<TMXTElementDrawObj*>& openings, double hostThickness);
  // The solid over an outline by the kind of the top.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildFromOutline(const geom::THVNMultiPolygon2d& outline,
                                                           bool flag) const;

  // An arch or sphere top given by radius (value = R, elevation = centre) or by span c, rise
  // f and base b: R = ((c/2)² + f²) / 2f, centre f + b - R. False for a rise of 0.
  static bool ArchRadiusAndCentre(bool byRadius, double value, double rise, double elevation,
                                  double& radius, double& centre);

  // The downhill direction of the top as last recomputed on a change; none before the first.
  const std::optional<geom::THVNPoint3d>& GetSlabEdge() const { return FSlabEdge; }

 private:
  std::optional<geom::THVNPoint3d> FSlabEdge;

  // The slab's rows are stored and their model takes changes (not a side opened for
  // reading, not while loading).
  bool IsModelOpenForChange() const;
  // A stored slab whose outline changed keeps only what the same-kind slabs it overlaps leave
  // (or cuts them), one undo step.
  void RefitToOverlaps();
};

class TMXTPrecastSlabEDO : public TMXTCustomSlabEDO {
 public:
  void RegisterCalcProps() override { RegisterSlabProps(); }
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
};

class TMXTSpiralSlabEDO : public TMXTSpiralBaseEdo {
 public:
  bool IsCastInPlace() const override { return true; }
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  void GetSpiralElevations(double& top, double& bottom) const override;

  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FBottomElev; }

 private:
  std::int32_t FThickness = 0;
  double FTopElev = 0;
  double FBottomElev = 0;
};

class TMXTSlabOpeningEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  void CalcBox() override;
  void RegisterCalcProps() override;
  // With the flag the solid that cuts the host; without it the opening as shown.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  // {1} naming the host when the opening does not lie within its host's outline.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody();
  virtual double GetThickness() const = 0;
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetCutOutline() const = 0;

  // The floor's top ((StructuralElevation + Height) x 1000), 3000 without a floor record.
  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FTopElev - GetThickness(); }
  double GetCutDepth() const { return FCutDepth; }
  TMXTSlabBaseEDO* GetHostSlab() const;

 protected:
  double FCutDepth = 0;
  double FTopElev = 3000.0;
};

class TMXTSlabHoleEDO : public TMXTSlabOpeningEDO {
 public:
  // A cut through a host always reaches 5000 either way; without a host and without the
  // flag a 20 mm plate under the floor top; with a host and without the flag nothing.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // The host slab's thickness, 20 without a host.
  double GetThickness() const override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetCutOutline() const override;
};

namespace MXTSlabElements {
// Types 19, 20, 21 and 24.
void RegisterSlabClasses();

// For the 3D view. Twice the plan distance from the element's box centre to the line of its
// reference edge (the edge the elevation model hangs on for a top that is not flat, else
// the first edge); 0 without a face shape or an edge.
double GetSpanAcrossRefEdge(TMXTElementDrawObj& edo);
// The point a label stands on: the box centre in plan, 50 above the top over it. False
// without a face shape.
bool GetLabelPoint(TMXTElementDrawObj& edo, geom::THVNPoint3d& point);
}  // namespace MXTSlabElements

}  // namespace mxt
