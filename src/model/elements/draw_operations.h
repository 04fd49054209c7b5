#pragma once

// Small operations on elements that the rest of the model relies on whenever an element is
// shown, boxed, re-shaped or copied: same-type chains (ribbon windows and openings), the box
// of a complex or composite element from its sub-elements, copies of lines, outlines and
// point placements onto elements and their units, shapes for new elements, and adding
// elements to a scene (units for their complex parent, members of parametric elements).

#include <memory>
#include <vector>

#include "model/core/box3d.h"

namespace geom {
class THVNCustomLine2d;
}
namespace zeb {
class IZEBRecord;
}

namespace mxt {

class IMXTDisplayStyleService;
class IMXTSceneContext;
class TMXTElementDrawObj;
class TMXTFaceShape;
class TMXTLineShape;
class TMXTPointShape;
class TMXTRibbonOpeningBaseEDO;
class TMXTShape;

class TMXTEDODrawOperator {
 public:
  // The first element of the element's same-type chain (nil for nil).
  static TMXTElementDrawObj* GetChainHead(TMXTElementDrawObj* edo);
  // The chain from its head down to the last same-type descendant.
  static std::vector<TMXTElementDrawObj*> GetChainList(TMXTElementDrawObj* edo);
  // The chain as ribbon openings; an item of another class raises std::bad_cast.
  static void GetRibbonChain(TMXTElementDrawObj* edo,
                             std::vector<TMXTRibbonOpeningBaseEDO*>& chain);
  // The union of the sub-elements' boxes, with their own sub-elements' boxes (openings'
  // children are refreshed, not merged); rooflights and slab holes are skipped, and the
  // ribbon windows of a parametric element. The inverted box when nothing is merged.
  static TMXTBox3d GetSubElementsBox(TMXTElementDrawObj* edo, bool unitsOnly);
  // A new wall's parallel ribbon windows and openings within its width rebuild their scene.
  static void RefreshRibbonOpeningsAlongWall(TMXTElementDrawObj* edo);
  // A wall, insulating wall or parapet being drawn (its row not yet stored) has the scene
  // objects of the other elements in its box rebuilt, each once; ribbon windows and openings
  // are left to RefreshRibbonOpeningsAlongWall.
  static void RefreshDependentAxisObjects(TMXTElementDrawObj* edo);
  static void MoveLineShape(TMXTElementDrawObj* edo, std::unique_ptr<geom::THVNCustomLine2d> line);
  static void CopyLine(TMXTElementDrawObj* edo, const TMXTLineShape* source);
  static void CopyFaceOutline(TMXTElementDrawObj* edo, TMXTFaceShape* source);
  static void CopyPointShape(TMXTElementDrawObj* edo, const TMXTPointShape* source,
                             bool withSection);
  static void ApplyDisplayStyle(TMXTElementDrawObj* edo, IMXTDisplayStyleService* styles);
  static void AddToScene(IMXTSceneContext* scene, TMXTElementDrawObj* edo,
                         IMXTDisplayStyleService* styles, bool visible);
  static std::unique_ptr<TMXTPointShape> CreatePointShapeFromRecord(const zeb::IZEBRecord& row);
  static std::unique_ptr<TMXTLineShape> CreateLineShapeFromRecord(const zeb::IZEBRecord& row);
  static std::unique_ptr<TMXTFaceShape> CreateFaceShapeFromRecord(const zeb::IZEBRecord& row);
  // A new shape of the element's shape kind; the row's section (when it carries one) in
  // place of the element's. Nil for nil or another kind of shape.
  static std::unique_ptr<TMXTShape> CopyShape(TMXTElementDrawObj* edo, const zeb::IZEBRecord* row);
};

class TMXTCompositeEDOOperator {
 public:
  static void AddToScene(IMXTSceneContext* scene, IMXTDisplayStyleService* styles, bool visible,
                         TMXTElementDrawObj* composite);
  static void UpdateBox(TMXTElementDrawObj* edo);
};

}  // namespace mxt
