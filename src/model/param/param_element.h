#pragma once

// Parametric elements: swing (bay) windows (element type 10), dormers (11) and stairs (29)
// whose Element row has child rows (ElementParamPID = its id). Their parts, the
// sub-elements, are ordinary elements generated from a few named parameters by a shape
// function registered for the parametric type of the element's parameter text.
//
// Shape functions build sub-element shapes in the element's local frame: origin at the
// insertion point, x along the element's reference line, y at right angles, millimetres.
// Placement maps them into the model frame with the element's point shape: mirror across
// the local y axis (when mirrored), rotate by the element's angle about the origin, move to
// the insertion point. Placement is not idempotent: placing twice moves twice.
//
// Shape functions are stateless objects, one per class, registered once at start-up for
// their parametric types (first registration wins). A type without one gets no
// sub-elements.
//
// Lists of sub-elements are fresh per call: a nested call never empties a list a caller
// still reads.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/elements/composite_elements.h"
#include "model/param/param_element_utils.h"

namespace mxt {

class TMXTCheckEDOErrList;
class TMXTFaceShape;
class TParamEDOFunc;

// A scene object that the 3D view can place by a position and a roll angle about the
// vertical (sub-elements of parametric elements are drawn so).
class IMXTPlacedSceneObject {
 public:
  virtual ~IMXTPlacedSceneObject() = default;
  virtual void SetPlacedByPosition() = 0;
  virtual void SetPosition(double x, double y, double z) = 0;
  virtual void SetRollAngle(float degrees) = 0;
};

class TMXTParamElementDrawObj : public TMXTCompositeElementEDO {
 public:
  // A parametric element builds its sub-elements instead of loading composite children:
  // its reference kind is 0.
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // Slab holes, ceilings and wall face finishes among the direct sub-elements stay hidden.
  void SetSceneVisible(bool value) override;
  // "TopElev" and "BottomElev" from the box.
  void RegisterCalcProps() override;
  // No body of its own unless asked for the plain one (the sub-elements carry the bodies).
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // A sub-element that hangs outside the element (a dormer's slab hole: made without a
  // parent, later under its host slab) is the element's own member, attached whatever its
  // type's reference kind, so the element's walks reach it and it is saved and deleted with
  // the element. One that hangs inside is reached through its parent and is never a member
  // besides.
  void RegisterMember(TMXTElementDrawObj* member) override;

  // The sub-elements of a kind ("ParamSubID" of their Element row) whose composite parent
  // is this element, depth first in index order; a new list per call.
  std::vector<TMXTElementDrawObj*> GetSubEDOsByParamSubID(std::int32_t kind) const;
  // The parameter info of the element's "SectionInfo"; type -1 without a _GEO row.
  std::unique_ptr<TParamPolyInfo> GetParamPolyInfo() const;
  // The bottom elevation of the element's point shape (mm); 0 without a shape.
  double GetPointBottomElev() const;
  // The elevation (mm) the sub-elements are placed from; the point shape's bottom here.
  virtual double GetBaseElev() const { return GetPointBottomElev(); }
  // What the computed property "BottomElev" answers (mm): the box's bottom here.
  virtual double BottomElevProp() { return GetBottomElev(); }

  // Checks the sub-elements only, stopping at the first failure, whose first message is
  // reported once for the element ("<type><name>中的<sub-element type>" in place of the
  // sub-element's name, or in front of the message). Marks the element and its
  // sub-elements invalid exactly when it fails.
  bool ValidateAndApply(bool checkFlag, bool overlapFlag, TMXTCheckEDOErrList* errors,
                        const TMXTEDOCheckContext& context);
};

// A shape function. The base walks create and refresh the sub-elements kind by kind, in
// the order of the type's sub-element list.
class TParamEDOFunc {
 public:
  virtual ~TParamEDOFunc() = default;

  // The element under which the sub-element of a shape is created; nil: not created.
  virtual TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                           int shapeIndex) const;
  virtual void AfterCreateSub(TMXTElementDrawObj& /*sub*/) const {}
  // One new shape per sub-element to create, in the local frame.
  virtual std::vector<std::unique_ptr<TMXTShape>> BuildSubShapes(
      std::int32_t kind, const zeb::IZEBRecord& kindRecord, const TParamPolyInfo& info) const = 0;
  // Writes the elevation properties of the sub-elements (parent bottom in mm).
  virtual void SetSubElevations(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                                double parentBottom, const TParamPolyInfo& info) const = 0;
  // Fills the sub-elements' shapes in the local frame.
  virtual void SetSubShapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                            const TParamPolyInfo& info) const = 0;

  // Creates the sub-elements of every kind that has its Element row (not placed); true.
  virtual bool CreateSubEDOs(TMXTParamElementDrawObj& element, const TParamPolyInfo& info) const;
  virtual void UpdateSubShapes(TMXTParamElementDrawObj& element, const TParamPolyInfo& info) const;
  virtual void UpdateSubElevations(TMXTParamElementDrawObj& element,
                                   const TParamPolyInfo& info) const;
  // Creates the sub-elements of one kind in the element's container (added to the model
  // and placed when add is set) and answers them; the pieces of a ribbon opening are merged
  // where they join, and only the pieces left are answered.
  std::vector<TMXTElementDrawObj*> CreateSubEDOsOfKind(
      TMXTParamElementDrawObj& element, const TParamPolyInfo& info, bool add,
      const std::shared_ptr<zeb::IZEBRecord>& kindRecord, std::int32_t kind) const;
};

// The dispatchers and the placement of sub-elements.
struct TMXTParamEDOFunc {
  // Each reads the element's parameter info and calls the shape function of its type;
  // without one nothing happens (and BuildSubElements answers false).
  static bool BuildSubElements(TMXTParamElementDrawObj& element);
  static bool BuildDormerSubElements(TMXTParamElementDrawObj& dormer);
  static void UpdateSubElevations(TMXTParamElementDrawObj& element);
  static void UpdateSubShapes(TMXTParamElementDrawObj& element);
  // Re-shapes, re-elevates and places the existing sub-elements, kind by kind; true.
  static bool RefreshSubElements(const TParamEDOFunc& func, TMXTParamElementDrawObj& element,
                                 const TParamPolyInfo& info);

  // A sub-element of a parametric element: places it; a parametric element: places every
  // descendant whose composite parent it is; anything else: nothing.
  static void PlaceSubEDO(TMXTElementDrawObj& edo);
  // Maps the sub-element's shape from its composite parent's local frame into the model
  // frame, in place, and reports the change once.
  static void TransformSubShape(TMXTElementDrawObj& sub);
  // Re-seats the edge attributes of a face whose outline was mirrored: slot i moves to
  // slot n - i - 2 (mod n).
  static void RemapEdgeInfosReversed(TMXTFaceShape& face);
  // Places the scene objects of the EDO and its descendants that are sub-elements of a
  // parametric element (reset: back to the origin).
  static void SetSubScenePlacement(TMXTElementDrawObj& edo, bool reset);
  static void PlaceObject3D(TMXTParamElementDrawObj& element, TMXTElementDrawObj& sub);
};

namespace MXTParamElementDrawObj {
// The first registration of a type wins; the function object must outlive the program's
// use of it (shape functions are static objects).
void RegisterParamEDOFunc(std::int32_t type, const TParamEDOFunc* func);
// nil when the type has none.
const TParamEDOFunc* FindParamEDOFunc(std::int32_t type);
// The parametric element classes for types 10, 11 and 29 (the element families register
// their own classes first).
void RegisterParamElementClasses();
}  // namespace MXTParamElementDrawObj

}  // namespace mxt
