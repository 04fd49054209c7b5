#pragma once

// The point shape: the plan shape of elements placed at one point (columns, foundations,
// pile caps, openings, sumps). It places a section polygon, given in section coordinates,
// in the world: the section is mirrored (when asked) about the horizontal line through its
// base point, turned about the base point by the total angle (own angle plus added angle,
// counter-clockwise), and moved so that the base point lands on the insertion point.
//
// The section belongs to the element's section object and must outlive the shape; the shape
// keeps one edge-attribute slot per section edge (in the section's edge numbering), owning
// what the slots hold. Its record (after the class-name header "TMXTPointShape"):
//
//   field            size  encoding
//   angle            8     f64, the total angle; read back into the own angle
//   mirrored         1     u8
//   base point       16    plane point stream (f64 x, f64 y)
//   insert point     24    solid point stream (f64 x, y, z)
//   extra            ...   written by SaveExtra, read by LoadExtra (none here)
//   attribute count  2     u16 n: the non-empty slots; absent in records written before
//                          attributes existed (the record then ends here)
//   n entries              u16 slot index, then the attribute's data (edge_info.h); the
//                          class is the one registered for (element type, sub-kind 0)
//
// Reading raises base::EReadError for a record that ends early, a slot index beyond the
// section's edges, or entries for an element type without an attribute class. With no
// section (no slots) the entries are not read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/shape_intf.h"
#include "model/core/shape_kinds.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/shape_common.h"

namespace mxt {

class TMXTPointShape : public TMXTShape, public IMXTPointShape {
 public:
  using TEdgeInfoSlots = std::vector<std::unique_ptr<TEdgeInfo>>;

  explicit TMXTPointShape(const geom::THVNMultiPolygon2d* section = nullptr,
                          const geom::THVNVector2d& basePoint = {});
  ~TMXTPointShape() override;

  std::string ClassName() const override { return "TMXTPointShape"; }
  // Refreshes the cached outline before the owner hears of the change.
  void Changed(TMXTUpdateAbleObject* sender, const void* data) override;

  // ---- placement ----
  double GetAngle() const override { return FAngle + FAddedAngle; }
  double GetOwnAngle() const { return FAngle; }
  double GetAddedAngle() const { return FAddedAngle; }
  // Setters change and notify only on a difference beyond the tolerance (mirroring on any
  // difference).
  void SetAngle(double angle);
  void SetAddedAngle(double angle);
  // Folds the added angle into the own angle, silently (done before the shape is stored).
  void ApplyAddedAngle();
  bool IsMirrored() const { return FMirrored != 0; }
  void SetMirrored(bool mirrored);
  geom::THVNVector2d GetBasePoint() const { return FBasePoint; }
  // For an element of the insertion-point types, first records which candidate insertion
  // point the new base point is (UpdateOwnerInsertIndex).
  void SetBasePoint(const geom::THVNVector2d& point);
  // The candidate insertion points, taken on first need (empty before).
  const std::vector<geom::THVNVector2d>& GetInsertCandidates() const { return FInsertCandidates; }
  geom::THVNVector2d GetInsertPoint2d() const override { return {FInsertPoint.X, FInsertPoint.Y}; }
  geom::THVNPoint3d GetInsertPoint3d() const;
  double GetInsertPointZ() const { return FInsertPoint.Z; }
  void SetInsertPoint3d(const geom::THVNPoint3d& point);

  // ---- section and attributes ----
  const geom::THVNMultiPolygon2d* GetSection() const override { return FSection; }
  // Takes the section (not owned); a new section empties and rebuilds the slots.
  virtual void SetSectionPolygon(const geom::THVNMultiPolygon2d* section);
  int GetEdgeInfoCount() const { return static_cast<int>(FEdgeInfos.size()); }
  const TEdgeInfoSlots& GetEdgeInfos() const { return FEdgeInfos; }
  IEdgeInfo* GetEdgeInfo(int index) const;
  // Puts an attribute (or nil) into a slot, freeing what the slot held; the shape owns it
  // and becomes its owner. No notification.
  void SetEdgeInfo(int index, std::unique_ptr<TEdgeInfo> edgeInfo);
  // Empties every slot; one empty slot per section edge.
  void ClearEdgeInfos();

  // ---- elevations, outline, box ----
  double GetTopElev() const override;
  double GetBottomElev() const override;
  double GetTopElevAt(const geom::THVNVector2d& /*point*/) const override { return GetTopElev(); }
  double GetBottomElevAt(const geom::THVNVector2d& /*point*/) const override {
    return GetBottomElev();
  }
  void UpdateOutline() override;
  // The world outline (owned by the shape), nil without a section or with an empty one.
  const geom::THVNMultiPolygon2d* GetOutline() override;
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override;
  // The stored insertion point when the plan distance to it is below the tolerance.
  bool SnapPoint3d(const geom::THVNPoint3d& point, geom::THVNPoint3d& result,
                   double tolerance) const;
  std::string GetDescription() const override;
  bool IsValid() const override;

  // ---- copies and records ----
  // Copies angles, mirror flag, base and insertion point and the attributes of a point shape
  // (not the section nor the property values), then notifies.
  void Assign(const TMXTShape& source) override;
  std::unique_ptr<TMXTShape> Clone() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

 protected:
  // Data that subclasses keep between the insertion point and the attribute count.
  virtual void LoadExtra(base::TStream& /*stream*/) {}
  virtual void SaveExtra(base::TStream& /*stream*/) const {}
  void RebuildEdgeInfos();
  const geom::THVNMultiPolygon2d* RefreshOutline() const;
  void UpdateOwnerInsertIndex(const geom::THVNVector2d& point);

 private:
  std::uint8_t FMirrored = 0;
  double FAddedAngle = 0;
  double FAngle = 0;
  geom::THVNVector2d FBasePoint;
  const geom::THVNMultiPolygon2d* FSection = nullptr;
  geom::THVNPoint3d FInsertPoint;
  TEdgeInfoSlots FEdgeInfos;
  std::vector<geom::THVNVector2d> FInsertCandidates;
  mutable std::unique_ptr<geom::THVNMultiPolygon2d> FOutline;
  // Set while the element is asked for its own outline (which may ask this shape back).
  mutable bool FAskingElement = false;
};

namespace MXTEDOCommon {
// The candidate insertion points of a point element's section, in section coordinates turned
// by the shape's angle: first the section object's point (the centre of the element's plan
// box without one), then each vertex; for a circle of two arcs the two vertices each followed
// by itself with x and y exchanged. Only four-vertex sections and such circles have
// candidates; pts is left alone for others.
void GetPointBasePoints(const TMXTPointShape& shape, TMXTElementDrawObj& edo,
                        std::vector<geom::THVNVector2d>& pts);
}  // namespace MXTEDOCommon

}  // namespace mxt
