#pragma once

// Elements made of other elements. A complex element owns units (its body is their union);
// a composite groups independent elements as members (elements whose CompositeEDOPID names
// it) besides its own sub-element rows, and deletes them with itself.

#include <memory>
#include <vector>

#include "geom/solid_point.h"
#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

class TMXTComplexElementEDO : public TMXTCustomModelEdo {
 public:
  // No body of its own: the calculation body unites the units.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // The union of the units' outlines; the own shape's outline when there is none.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  // Display state and the box belong to the units.
  bool GetFrameMode() const override;
  bool GetSceneVisible() const override;
  void SetFrameMode(bool value) override;
  void SetSceneVisible(bool value) override;
  void SetBoxDirty(bool value) override;
  void CalcBox() override;
};

class TMXTCompositeElementEDO : public TMXTCustomModelEdo, public IMXTCompositeMembers {
 public:
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;

  bool IsComposite() const override { return true; }
  // Read from the InsertPt field of the _GEO row when created; (0, 0, 0) without one.
  const geom::THVNPoint3d& GetInsertPt() const { return FInsertPt; }
  void SetInsertPt(const geom::THVNPoint3d& point) { FInsertPt = point; }
  // Each member, last to first, finds its host; the first failure stops the visit and is
  // the answer (its message in messages).
  bool AfterDraw(TMXTCheckEDOErrList* messages, const TMXTEDOCheckContext& context);
  // Rows plus members, as the base's parent handling counts them.
  int MemberCount() const override;
  void RegisterMember(TMXTElementDrawObj* member) override { UpdateMember(member, true); }
  void UnregisterMember(TMXTElementDrawObj* member) override { UpdateMember(member, false); }
  // Keeps exactly the top-most attached elements of this composite as members.
  void UpdateMember(TMXTElementDrawObj* edo, bool add);
  int GetMemberCount() const { return static_cast<int>(FMembers.size()); }
  TMXTElementDrawObj* GetMember(int index) const { return FMembers.at(static_cast<std::size_t>(index)); }

  int SubEDOCount() const override;
  TMXTElementDrawObj* GetSubEDO(int index) const override;
  void SwapSubEDOs(int i, int j) override;

  // Members first (last to first), then rooms, then the rest with the composite itself. When
  // any step fails the model and the elements are left as they were and the error passes on.
  void Delete(int flag) override;

  // Sub-elements and members (units only through their owner) follow the composite.
  void SetFrameMode(bool value) override;
  void SetSceneVisible(bool value) override;
  void SetBoxDirty(bool value) override;
  void CalcBox() override;
  // The sub-elements' box; without any, the outline over the floor's height (0 to 3000
  // without a floor, unbounded in plan without an outline).
  TMXTBox3d CalcCompositeBox();

  // While cloning only the sub-element rows count as sub-elements.
  bool GetCloning() const { return FCloning; }
  void SetCloning(bool value) { FCloning = value; }

  double GetTopElev() { return GetBox().MaxZ; }
  double GetBottomElev() { return GetBox().MinZ; }
  // The outline as a prism over the composite's height.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;

 private:
  std::vector<TMXTElementDrawObj*> FMembers;
  geom::THVNPoint3d FInsertPt;
  bool FCloning = false;
  bool FDeleting = false;  // the last member leaving must not start a second deletion
};

}  // namespace mxt
