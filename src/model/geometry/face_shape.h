#pragma once

// The face shape: the plan shape of slab-like and area elements (slabs, rooms, floor
// finishes, earthwork, rafts, roofs). Its outline is kept in world coordinates (polygon 0 the
// outer boundary, further polygons holes); its top surface is one face elevation model and
// its bottom lies the element's "Thickness" below the top, measured across a sloped top.
// It keeps one edge-attribute slot per outline edge (the multipolygon's edge numbering).
//
// Record (after the class-name header "TMXTFaceShape"), little-endian:
//   version tag   4    u32 0xDCBA0001 (absent in version-0 records)
//   outline       ...  multipolygon stream
//   model         ...  the elevation model's record (class-name header and its data)
//   entries       4    i32 n, then n entries: i32 slot index; for a roof (element type 67)
//                      in a version-1 record an i32 sub-kind (0 rolled edge, 1 other); the
//                      attribute's data. The class is the one registered for (element
//                      type, sub-kind), sub-kind 0 when absent.
// Entries that name no slot (surplus entries, or an index outside the outline's edges) are
// still read through and dropped, so that whatever follows the entries stays in step.
// Reading raises base::EReadError for a record that ends early, holds impossible counts, an
// unknown model class, or entries for an element without an attribute class.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/shape_kinds.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_common.h"

namespace mxt {

class TMXTFaceShape : public TMXTShape, public IMXTFaceShape, public IMXTFaceThickness {
 public:
  using TEdgeInfoSlots = std::vector<std::unique_ptr<TEdgeInfo>>;

  TMXTFaceShape();
  ~TMXTFaceShape() override;

  std::string ClassName() const override { return "TMXTFaceShape"; }

  // ---- outline ----
  const geom::THVNMultiPolygon2d* GetSection() const override { return FOutline.get(); }
  const geom::THVNMultiPolygon2d* GetOutline() override { return FOutline.get(); }
  const geom::THVNMultiPolygon2d& Outline() const { return *FOutline; }
  // Takes the outline and notifies; nil or an outline without polygons changes nothing
  // (the argument is then dropped).
  virtual void SetOutline(std::unique_ptr<geom::THVNMultiPolygon2d> outline);

  // ---- elevation model ----
  TMXTFaceElevInfo& GetFaceElevInfo() const { return *FElevInfo; }
  int GetElevKind() const override { return FElevInfo->GetKind(); }
  bool IsCurvedTop() const { return GetElevKind() >= fek::Arch; }
  bool IsFlatTop() const override;
  // Replaces the model by a new one of the kind (no notification). Leaving a curved kind
  // first stores the curved model's base elevation (in metres) as the element's "TopElev".
  // Raises EMXTShapeError for a kind above 6.
  void SetElevKind(int kind);
  double GetThickness() const override;

  // ---- edge attributes ----
  int GetEdgeInfoCount() const { return static_cast<int>(FEdgeInfos.size()); }
  const TEdgeInfoSlots& GetEdgeInfos() const { return FEdgeInfos; }
  // The slot's attribute, nil for an empty slot or an index outside the slots.
  IEdgeInfo* GetEdgeInfo(int index);
  // Stores (and owns) an attribute in a slot, freeing what it held; no notification.
  // Raises EMXTShapeError for an index outside the slots.
  void SetEdgeInfo(int index, std::unique_ptr<TEdgeInfo> edgeInfo);
  void ClearEdgeInfos();
  // One slot per outline edge: surplus slots are dropped from the end, missing ones added.
  void SyncEdgeInfoCount();

  // ---- elevations, box, validity ----
  double GetTopElevAt(const geom::THVNVector2d& point) const override;
  double GetBottomElevAt(const geom::THVNVector2d& point) const override;
  double GetTopElev() const override;
  double GetBottomElev() const override;
  // The points of an arc edge where the top rises or falls fastest (the line through its
  // centre along the top's plan slope direction).
  std::vector<geom::THVNVector2d> GetArcSlopePoints(const geom::THVNCustomLine2d& arc) const;
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override;
  bool IsValid() const override;
  bool SnapPoint3d(const geom::THVNPoint3d& point, geom::THVNPoint3d& result,
                   double tolerance) const;
  std::string GetDescription() const override;

  // ---- copies and records ----
  void Assign(const TMXTShape& source) override;
  std::unique_ptr<TMXTShape> Clone() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  int GetStreamVersion() const { return FStreamVersion; }

 protected:
  virtual std::unique_ptr<TMXTFaceShape> NewShape() const;
  // Binds a new model to this shape (plane event, polygon, owner) and keeps it.
  void AdoptElevInfo(std::unique_ptr<TMXTFaceElevInfo> elevInfo);
  void RebuildEdgeInfos();
  std::int32_t ElementTypeID() const;

  std::unique_ptr<geom::THVNMultiPolygon2d> FOutline;
  std::unique_ptr<TMXTFaceElevInfo> FElevInfo;
  TEdgeInfoSlots FEdgeInfos;
  mutable std::uint8_t FStreamVersion = 0;
};

}  // namespace mxt
