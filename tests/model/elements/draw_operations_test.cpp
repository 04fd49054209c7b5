/*
 * Exercises the operations that walk a tree of elements: finding chains of one type, merging the
 * boxes of sub-elements and handing elements to the scene. The fixture fills the type dictionary
 * and its Add method builds the trees, each parent before its children. Boxes and chains are
 * compared directly, while the scene test uses a recording scene that notes which element was
 * added and whether it was visible at that moment.
 */
#include "model/elements/draw_operations.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/table.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/scene_context.h"
#include "model/core/selection_set.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/composite_elements.h"
#include "model/elements/opening_elements.h"

namespace mxt::test {
namespace {

// Only visibility carries state; the other members are inert because the tests look at nothing
// else.
class TSceneObject : public IMXTSceneObject {
 public:
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override {}
  void StructureChanged() override {}
  bool IsPostRender() const override { return false; }
  void Repaint() override {}
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool) override {}
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool value) override { Visible = value; }
  bool Visible = true;
};

// Records what reaches the scene root, in order, with the visibility it had then.
class TRecordingScene : public IMXTSceneContext {
 public:
  // Creates one object per element on first request and returns the same one afterwards, so a
  // visibility set earlier is still there when the object is added.
  IMXTSceneObject* SceneObjectOf(TMXTElementDrawObj& edo) override {
    auto& object = Objects[&edo];
    if (!object) object = std::make_unique<TSceneObject>();
    return object.get();
  }
  void AddToRoot(IMXTSceneObject& object) override {
    // The root is handed an object, not an element, so the owner is found by address. Visibility
    // is copied at this moment; a later SetVisible does not alter the record.
    for (auto& [edo, o] : Objects)
      if (o.get() == &object) Added.push_back({edo, object.GetVisible()});
  }
  void SetPlanPosition(IMXTSceneObject&, double, double) override {}
  std::map<TMXTElementDrawObj*, std::unique_ptr<TSceneObject>> Objects;
  std::vector<std::pair<TMXTElementDrawObj*, bool>> Added;
};

// A plain element that keeps sub-element rows.
class TPartEDO : public TMXTCustomModelEdo {};

class DrawOperations : public ::testing::Test {
 protected:
  DrawOperations() {
    // The dictionary rows go in during the Load state, and the model is Ready before the first
    // element is added.
    Model->SetState(zeb::TZEBState::Load);
    for (auto [id, code] : std::vector<std::pair<int, const char*>>{{5, "Window"},
                                                                    {9, "RibbonOpening"},
                                                                    {11, "Dormer"},
                                                                    {14, "Rooflight"},
                                                                    {24, "SlabHole"},
                                                                    {34, "Ceiling"},
                                                                    {36, "WallFaceFinish"}})
      AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", id}, {"Code", code}});
    Model->SetState(zeb::TZEBState::Ready);
  }
  template <class T = TPartEDO>
  T& Add(int id, int type, TMXTElementDrawObj* parent = nullptr, double width = 0, double top = 0) {
    auto rows = AddElement(*Model, id, type, 1, "E" + std::to_string(id));
    auto edo = std::make_unique<T>();
    // A width of 0, the default, leaves the element without a shape, which suffices where a test
    // only follows parent links or scene entries.
    edo->Create(parent, width > 0 ? std::make_unique<TTestShape>(width, top) : nullptr,
                PropValuesOf(rows));
    // Taken before the pointer moves into Items. The element itself stays where it is when the
    // vector grows, so returned references remain valid as more are added.
    T& result = *edo;
    Items.push_back(std::move(edo));
    return result;
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
};

TEST_F(DrawOperations, SameTypeChains) {
  auto& wall = Add(1, 0);
  auto& a = Add<TMXTRibbonOpeningEDO>(2, 9, &wall);
  auto& b = Add<TMXTRibbonOpeningEDO>(3, 9, &a);
  auto& c = Add<TMXTRibbonOpeningEDO>(4, 9, &b);
  Add(5, 4, &b);                                         // a door under B is no part of the chain
  EXPECT_EQ(TMXTEDODrawOperator::GetChainHead(&a), &a);  // its parent is a wall
  EXPECT_EQ(TMXTEDODrawOperator::GetChainHead(&c), &a);
  EXPECT_EQ(TMXTEDODrawOperator::GetChainHead(nullptr), nullptr);
  using TList = std::vector<TMXTElementDrawObj*>;
  // Asked from the middle of the chain, the list still runs from head to tail.
  EXPECT_EQ(TMXTEDODrawOperator::GetChainList(&b), (TList{&a, &b, &c}));
  // The leftover null entry must be gone after the call: the output vector is replaced, not
  // appended to. A null start likewise leaves it empty.
  std::vector<TMXTRibbonOpeningBaseEDO*> chain{nullptr};
  TMXTEDODrawOperator::GetRibbonChain(&c, chain);
  EXPECT_EQ(chain, (std::vector<TMXTRibbonOpeningBaseEDO*>{&a, &b, &c}));
  TMXTEDODrawOperator::GetRibbonChain(nullptr, chain);
  EXPECT_TRUE(chain.empty());
  // A chain of another class is a programming error.
  auto& x = Add(6, 12);
  Add(7, 12, &x);
  EXPECT_THROW(TMXTEDODrawOperator::GetRibbonChain(&x, chain), std::bad_cast);
}

TEST_F(DrawOperations, SubElementBoxSkipsRooflightsHolesAndOpeningChildren) {
  auto& composite = Add<TMXTCompositeElementEDO>(1, 10);
  // An unset box has its minimum above its maximum. Both a composite without sub-elements and a
  // null element give it.
  EXPECT_EQ(TMXTEDODrawOperator::GetSubElementsBox(&composite, false),
            (TMXTBox3d{1, 1, 1, -1, -1, -1}));
  EXPECT_EQ(TMXTEDODrawOperator::GetSubElementsBox(nullptr, false),
            (TMXTBox3d{1, 1, 1, -1, -1, -1}));
  // The oversized shapes that follow act as markers: if a skipped element were merged, the box
  // would reach 5000, 7000 or 9000. Expected instead is 1500 in x from the plain child and 2500 in
  // height from this part.
  auto& part = Add(2, 12, &composite, 1000, 2500);
  Add(3, 14, &composite, 9000, 9000);  // rooflight
  Add(4, 24, &composite, 9000, 9000);  // slab hole
  auto& window = Add(5, 5, &part, 5000, 5000);
  Add(6, 12, &window, 7000, 7000);  // refreshed with the window, not merged
  Add(7, 12, &part, 1500, 1000);    // a plain child of the part is merged
  // Confirms that passing a parent to Create also enters the child in the parent's list. The
  // grandchild under the window is not counted here.
  ASSERT_EQ(part.SubEDOCount(), 2);
  EXPECT_EQ(TMXTEDODrawOperator::GetSubElementsBox(&composite, false),
            (TMXTBox3d{0, 0, 0, 1500, 200, 2500}));
  // Units only: none here.
  EXPECT_TRUE(TMXTEDODrawOperator::GetSubElementsBox(&composite, true).IsUnset());
}

TEST_F(DrawOperations, SceneShowsUnitsForTheirParentAndHidesDormerFinishes) {
  TRecordingScene scene;
  TMXTNullDisplayStyleService styles;
  auto& complex = Add<TMXTComplexElementEDO>(1, 51);
  complex.SetRefKind(erk::UnitOwner);
  auto& unit = Add(2, 81, &complex);
  unit.SetRefKind(erk::Unit);
  auto& other = Add(3, 12, &complex);
  TMXTEDODrawOperator::AddToScene(&scene, &complex, &styles, true);
  using TAdded = std::vector<std::pair<TMXTElementDrawObj*, bool>>;
  // Neither the owner nor the plain sub-element reaches the root; the unit alone does.
  EXPECT_EQ(scene.Added, (TAdded{{&unit, true}}));
  (void)other;

  // A dormer (parametric: its Element row has a child row) with a wall face finish and a
  // ceiling of its own, and a plain slab.
  scene.Added.clear();
  auto& dormer = Add<TMXTCompositeElementEDO>(10, 11);
  // ElementParamPID 10 refers to the dormer's id given to Add above, and this child row makes the
  // dormer parametric. The assertion after it guards that premise, without which the hidden
  // finishes would prove nothing.
  AddRow(*Model->FindTable("Business", "Element"),
         {{"ID", 99}, {"ElementTypeID", 36}, {"FloorID", 1}, {"ElementParamPID", 10}});
  ASSERT_TRUE(dormer.IsParamElement());
  auto& wall = Add(11, 0, &dormer);
  auto& face = Add(12, 36, &dormer);
  auto& ceiling = Add(13, 34, &dormer);
  auto& slab = Add(14, 19, &dormer);
  for (TMXTElementDrawObj* sub : {&wall, &face, &ceiling, &slab}) sub->SetCompositeParent(&dormer);
  TMXTEDODrawOperator::AddToScene(&scene, &dormer, &styles, true);
  // A map is used because the order of adding is not under test here. Hidden elements are still
  // added to the root, only with visibility off, so all five must appear.
  std::map<TMXTElementDrawObj*, bool> shown;
  for (auto [edo, visible] : scene.Added) shown[edo] = visible;
  EXPECT_EQ(shown,
            (std::map<TMXTElementDrawObj*, bool>{
                {&dormer, true}, {&wall, true}, {&face, false}, {&ceiling, false}, {&slab, true}}));
}

}  // namespace
}  // namespace mxt::test
