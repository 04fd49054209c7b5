#pragma once

// Columns (type 25), tie columns (26) whose bodies grow teeth into the masonry walls they
// stand in, column caps (27) under slabs and column bases (28) on rafts. A column is a
// section placed at an insertion point (a point shape) between a bottom and a top.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace geom {
class THVNPolygon2d;
}

namespace mxt {

inline constexpr int kErrColumnHeight = 33;

class TMXTCustomColumnEDO : public TMXTCustomModelEdo,
                            public IMXTOwnParentCheck,
                            public IMXTOwnGeometryCheck {
 public:
  // Standing on a foundation, a floor-bottom text takes the foundation bottom.
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // The bottom must lie below the top (a column of no height fails).
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // {33} when the height check fails.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // The box widened by 1 in plan on every side.
  void CalcBox() override;

  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FBottomElev; }

 protected:
  // The outline between bottom and top (either way round).
  std::unique_ptr<geom::THVNPolyhedron3d> BuildPlainBody(bool flag) const;

 private:
  double FTopElev = 0;
  double FBottomElev = 0;
};

class TMXTColumnEDO : public TMXTCustomColumnEDO {
 public:
  // The rooms the column bounds go with it.
  void Delete(int flag) override;
  // After the element's own reaction, a resized column takes its dados and skirtings along.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // A column of a plain section resized about the same centre lays each dado and skirting it
  // carries on the first side of its new outline running the same way.
  void SnapAttachedFinishes();
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // The quantity summary counts the deducted body.
  bool InfoVolumeFromPlainBody() const override { return false; }

  // True when the column overlaps no wall, insulating wall or parapet (virtual walls do not
  // count); forgets the cached room.
  bool CheckNoOverlap();
  // The EDO id of the room on the column's floor whose outline holds the column (the
  // smallest id among several), -2 for none; searched once until CheckNoOverlap.
  std::int32_t FindContainingRoom();

 private:
  // -1: not searched yet (a room 0 would be a real room's id).
  std::int32_t FRoomID = -1;
};

class TMXTTieColumnEDO : public TMXTCustomColumnEDO {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  bool InfoVolumeFromPlainBody() const override { return false; }

  std::int32_t GetType() const { return FType; }
  std::int32_t GetIndentingWidth() const { return FIndentingWidth; }
  void SetNoTeeth(bool value) { FNoTeeth = value; }

  // The plan outlines of the teeth that reach from the column's outline into the wall's
  // outline, depth deep, their ends along the wall's axis (its tangent when it is an arc).
  // Straight sides count where they cross the wall; arc sides where they lie in the wall
  // and face along it (radius within 45 degrees of the axis), so a round column's teeth do
  // not depend on where its edges start or which way the wall runs. Straight sides that
  // meet in the wall grow one tooth around their corner (a closed run of them gives the
  // outline and its copy moved out by depth).
  static std::vector<geom::THVNPolygon2d> ToothOutlines(const geom::THVNMultiPolygon2d& column,
                                                        const geom::THVNMultiPolygon2d& wall,
                                                        const geom::THVNCustomLine2d& axis,
                                                        double depth);
  // The elevations of the teeth's bottoms from bottom while a 300 tooth fits under top,
  // every 600.
  static std::vector<double> ToothBottoms(double bottom, double top);

 private:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildTeeth(bool plain);

  std::int32_t FType = 0;
  std::int32_t FIndentingWidth = 0;
  std::int32_t FIndentingHeight = 0;
  bool FNoTeeth = false;
};

// Caps and bases: solids built by type from named section sizes, clipped to the slab or raft
// they belong to (less its holes) unless they stand at an edge ("IsEdge").
class TMXTColumnAccBaseEDO : public TMXTCustomModelEdo, public IMXTOwnRelation {
 public:
  void RegisterCalcProps() override;
  // The accessory's solid, clipped to its hosts' region where it reaches beyond it.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // Related only to an accessory lying exactly where it lies (same outline, bottom and top).
  bool GetOwnRelation(TMXTElementDrawObj& other) override;
  // Element types of the host and of the holes cut out of it.
  virtual TMXTElementTypeSet GetHostTypes() const = 0;
  virtual TMXTElementTypeSet GetCutTypes() const = 0;
  // The elevation the host must span.
  virtual double GetRefElev() const = 0;
  virtual double GetBottomElev() const = 0;
  virtual double GetTopElev() const = 0;
  // The solid by type before clipping; nil for an unknown type.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildAccessoryBody(bool flag) = 0;

  // Hosts: elements of the host types with a flat top, over or under the accessory in plan,
  // spanning the reference elevation.
  std::vector<TMXTElementDrawObj*> FindHosts();
  // Elements of the cut types in the box meeting the accessory in plan.
  std::vector<TMXTElementDrawObj*> FindCutters(const TMXTBox3d& box);
  // The hosts' outlines less the cutters' (found in the accessory's box raised by 5), merged.
  // ok false when an outline operation failed.
  geom::THVNMultiPolygon2d GetHostRegion(bool& ok);
  // The region between the accessory's bottom and top where the accessory reaches beyond
  // it; nil when there is no region or the accessory lies within it.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildHostRegionBody(bool flag, bool& ok);

 protected:
  bool IsEdge() const { return Prop("IsEdge") != 0; }
  double Prop(const char* name) const;
  // The section placed as the point shape places the element (mirror, angle, insertion).
  void PlaceSection(geom::THVNPolygon2d& polygon) const;
  // Bottom rectangle wb x hb to top rectangle wt x ht; a circle of rb to rt.
  std::unique_ptr<geom::THVNPolyhedron3d> RectFrustum(double height, double z, double wb, double hb,
                                                      double wt, double ht) const;
  std::unique_ptr<geom::THVNPolyhedron3d> RoundFrustum(double height, double z, double rb,
                                                       double rt) const;
  std::unique_ptr<geom::THVNPolyhedron3d> RoundRectLoft(double height, double z, double radius,
                                                        double width, double depth,
                                                        bool rectBelow) const;
};

class TMXTColumnCapEDO : public TMXTColumnAccBaseEDO {
 public:
  void LoadProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetHostTypes() const override { return {19}; }
  TMXTElementTypeSet GetCutTypes() const override { return {14, 24}; }
  double GetRefElev() const override { return FTopElev; }
  double GetTopElev() const override { return FTopElev; }
  // With hosts, a plate 50 thick on the highest host's top over the cap's outline (within the
  // hosts' region unless at an edge); nil otherwise.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  // Two-tier types hang both tiers under the top.
  double GetBottomElev() const override;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAccessoryBody(bool flag) override;

 private:
  double FTopElev = 0;
};

class TMXTColumnBaseEDO : public TMXTColumnAccBaseEDO {
 public:
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetHostTypes() const override { return {48}; }
  TMXTElementTypeSet GetCutTypes() const override { return {24, 56}; }
  double GetRefElev() const override;
  double GetTopElev() const override { return FTopElev; }
  double GetBottomElev() const override { return FBottomElev; }
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAccessoryBody(bool flag) override;
  std::int32_t GetBrickMoldThicknessValue() const { return FBrickMoldThickness; }
  // 1 when a hanging base (types 5 and 6) has a visible brick mould of positive thickness.
  int GetBrickMoldThickness() const;
  bool HasBrickMold() const override { return GetBrickMoldThickness() != 0; }
  // The mould: a ring BrickMoldThickness wide around the section over the base's height,
  // within its host region unless at an edge; empty when the ring cannot be made.
  std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> BuildBrickMoldBodies(bool flag);
  // The base's section outline (types 7 and 8) or plan outline, grown by the mould where it
  // has one.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOffsetOutline() const override;

 private:
  double FBottomElev = 0;
  double FTopElev = 0;
  std::int32_t FBrickMoldThickness = 0;
};

namespace MXTColumnElements {
// Types 25 to 28.
void RegisterColumnClasses();

// Element lists handed over to be released later, process-wide (the model views keep such
// lists while they draw). The lists hold elements they do not own. Window thread only.
using TDeferredList = std::vector<TMXTElementDrawObj*>;
std::vector<std::unique_ptr<TDeferredList>>& GetDeferredLists();
// Clears the tag of every element of every list, frees the lists and empties the outer one.
void FreeDeferredLists();
// Frees the lists without touching their elements: at the end of the program the elements
// they named may be gone already.
void DropDeferredLists();
}  // namespace MXTColumnElements

}  // namespace mxt
