#pragma once

// The roof (type 67): the 2 mm covering layer of a roof face, its upper face the top surface
// (flat, sloped, or an arch, sphere or cone). Along chosen outline edges the covering turns
// up as a rolled edge of a given height. A curved roof over a slab with the same curved top
// is built as a shell lifted by that slab's thickness less its own. The roof keeps its
// "TopElev" and its curved top in step, and a cone's base circle in step with a round
// outline.

#include <cstdint>
#include <functional>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/element_bases.h"

namespace mxt {

class TMXTFaceShape;
class TMXTCustomSlabEDO;

// Fits an element against its hosts after its outline changed (errors are not shown).
using TMXTHostRefitter = std::function<void(TMXTElementDrawObj& edo)>;

class TMXTRoofEDO : public TMXTSlabBaseEDO, public IMXTOwnParentCheck {
 public:
  static constexpr std::int32_t kTypeID = 67;
  static constexpr double kThickness = 2;

  // A cone top follows a round outline about its apex (else the top turns plane) and the
  // roof is fitted to its hosts again; a curved top the user moved writes its new top into
  // "TopElev", only while the model is open for change.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  void RegisterCalcProps() override;
  // Plane tops: the layer under the top with the rolled edges; curved tops: the shell,
  // lifted over a supporting slab. Empty for an invalid outline, nil when a rolled edge
  // cannot be joined on.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // A curved top is moved to meet "TopElev" and written back, only on a stored row while
  // the model is open for change.
  void LoadProps(IPropValues* propValues) override;
  // The calculator's point on the arch's axis middle, or the sphere's or cone's centre.
  void PrepareElevCalculator() override;
  // "%s图形不合法" when the box reaches beyond the integer range in x.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // Every edge without an attribute gets a rolled edge of height 0.
  void RebuildFaceShape();

  double GetThickness() const override { return kThickness; }
  void GetTopPlanePoint(geom::THVNPoint3d& point) const override;
  void GetTopPlaneNormal(geom::THVNPoint3d& normal) const override;
  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FTopElev - kThickness; }
  TMXTFaceShape* GetFaceShape() const;
  // The first slab in the roof's box with the same curved top; nil when none.
  TMXTCustomSlabEDO* FindSupport() const;

  // Who fits a roof to its hosts after a cone outline change; none by default.
  static void SetHostRefitter(TMXTHostRefitter refitter);

 private:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildPlaneBody(const geom::THVNMultiPolygon2d& outline,
                                                         bool plain);
  std::unique_ptr<geom::THVNPolyhedron3d> BuildCurvedBody(const geom::THVNMultiPolygon2d& outline,
                                                          bool plain) const;
  bool IsModelOpenForChange() const;

  double FTopElev = 0;
};

namespace MXTRoofElements {
// Type 67.
void RegisterRoofClasses();
}  // namespace MXTRoofElements

}  // namespace mxt
