/*
 * Creates, refreshes, validates and registers the parts that a parametric element generates from
 * its parameter text. The text's type number selects a shape function from one registry and a list
 * of sub-element kinds from another, and both creation and refresh walk that list in order. For
 * each kind the shapes are written first in the element's local frame, then the elevations, and
 * only then does placement move them into the model, because placing twice moves twice. A
 * sub-element is recognised by its composite parent and the kind number in its row, so it can be
 * found wherever it hangs below the element.
 */
#include "model/param/param_element.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numbers>

#include "base/str_utils.h"
#include "engine/record.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/elevation_checks.h"
#include "model/elements/element_merge.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_dormer.h"
#include "model/param/param_stair.h"
#include "model/param/param_swing_win.h"

namespace mxt {

namespace {

// These are element type numbers, not sub-element kinds. A dormer's slab hole, for example, has
// type 24 here but kind 7 in the creation code below.
constexpr int kElemSlabHole = 24, kElemCeiling = 34, kElemWallFaceFinish = 36, kElemDormer = 11,
              kRibbonOpening = 9;

// The map is built on the first call, so registration works whatever the order of static
// initialisation. It borrows its pointers and deletes none of them.
std::map<std::int32_t, const TParamEDOFunc*>& Funcs() {
  static std::map<std::int32_t, const TParamEDOFunc*> funcs;
  return funcs;
}

// Visits the descendants whose composite parent is the element, depth first in index
// order; a sub-element of another composite is skipped with everything under it.
void WalkOwnSubs(const TMXTElementDrawObj& element, TMXTElementDrawObj& from,
                 const std::function<void(TMXTElementDrawObj&)>& visit) {
  for (int i = 0; i < from.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = from.GetSubEDO(i);
    if (!sub || sub->GetCompositeParent() != &element) continue;
    // The visit comes before the descent, so a parent stands ahead of its own sub-elements in any
    // list collected this way.
    visit(*sub);
    WalkOwnSubs(element, *sub, visit);
  }
}

// Kinds are table positions counted from 0, so -1 for a missing row, a missing field or a null
// value matches no real kind.
std::int32_t ParamSubIDOf(const TMXTElementDrawObj& edo) {
  auto row = edo.GetElementRecord();
  if (!row || !row->HasField("ParamSubID") || row->IsNull("ParamSubID")) return -1;
  return row->GetAsInteger("ParamSubID");
}

// Joins the pieces of a ribbon opening where they meet, as merging drawn openings does (its
// message is no one's to read here); answers the pieces left. A piece joined into another is
// deleted by the merge; one that never entered the model is freed here, since nothing else
// holds it.
std::vector<TMXTElementDrawObj*> MergeOpeningPieces(const std::vector<TMXTElementDrawObj*>& pieces,
                                                    bool inModel) {
  // The merge works on a copy. The untouched original list is needed afterwards to find the pieces
  // that dropped out.
  std::vector<TMXTElementDrawObj*> left = pieces;
  MXTEDOCommon::MergeEDOs(left, nullptr);
  for (TMXTElementDrawObj* piece : pieces)
    if (!inModel && piece->IsDeleted() && std::find(left.begin(), left.end(), piece) == left.end())
      delete piece;
  return left;
}

// The kinds of the element's parametric type, in creation order, with its shape function.
struct TKinds {
  // Both pointers are borrowed from the registries and are looked up separately, so either can be
  // null while the other is set.
  const TParamEDOFunc* Func = nullptr;
  const TParamElementInfo* Info = nullptr;
};

TKinds KindsOf(const TParamPolyInfo& info) {
  return {MXTParamElementDrawObj::FindParamEDOFunc(info.GetType()),
          MXTParamElementUtils::ParamElementInfo(info.GetType())};
}

}  // namespace

// ---- the element ----

void TMXTParamElementDrawObj::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                     std::shared_ptr<IPropValues> propValues) {
  TMXTCompositeElementEDO::Create(parent, std::move(shape), std::move(propValues));
  // This follows the base call so that the value set here is the one that stays.
  SetRefKind(erk::TopLevel);
}

void TMXTParamElementDrawObj::SetSceneVisible(bool value) {
  TMXTCompositeElementEDO::SetSceneVisible(value);
  // The loop runs after the base call and so has the last word on the direct sub-elements. The
  // three finish and hole types get false even when the element is being shown.
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (!sub) continue;
    const int type = sub->GetElementTypeID();
    sub->SetSceneVisible(
        type == kElemSlabHole || type == kElemCeiling || type == kElemWallFaceFinish ? false
                                                                                     : value);
  }
}

void TMXTParamElementDrawObj::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  // Builds a getter around a member pointer. The object is passed in at each read and nothing of
  // this instance is captured, and an object of another class reads as 0.
  auto getter = [](double (TMXTCompositeElementEDO::*method)()) -> TPropFloatGetter {
    return [method](TMXTUpdateAbleObject* object) {
      auto* edo = dynamic_cast<TMXTParamElementDrawObj*>(object);
      return edo ? (edo->*method)() : 0.0;
    };
  };
  values->BeginRegister();
  values->RegisterGetter("TopElev", getter(&TMXTCompositeElementEDO::GetTopElev), 1);
  // This one goes through BottomElevProp instead of the box directly, so a derived class can
  // answer a different bottom while TopElev keeps coming from the box.
  values->RegisterGetter("BottomElev", TPropFloatGetter([](TMXTUpdateAbleObject* object) {
                           auto* edo = dynamic_cast<TMXTParamElementDrawObj*>(object);
                           return edo ? edo->BottomElevProp() : 0.0;
                         }),
                         1);
  values->EndRegister();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTParamElementDrawObj::Build3DBody(bool plain,
                                                                             double hostThickness) {
  if (!plain) return nullptr;
  return TMXTCompositeElementEDO::Build3DBody(plain, hostThickness);
}

void TMXTParamElementDrawObj::RegisterMember(TMXTElementDrawObj* member) {
  if (!member) return;
  const TMXTElementDrawObj* parent = member->GetParentEDO();
  // One level is enough for this test. Every generated sub-element carries the element as its
  // composite parent, so a part nested deeper is recognised by its immediate parent.
  const bool inside = parent && (parent == this || parent->GetCompositeParent() == this);
  if (inside) {
    UpdateMember(member, false);
    return;
  }
  // The composite keeps as members only attached elements; a sub-element without a parent
  // inside the element waits for, or already has, a host outside it.
  if (member->GetCompositeParent() == this && !member->IsDeleted())
    member->SetRefKind(erk::Attached);
  UpdateMember(member, true);
}

std::vector<TMXTElementDrawObj*> TMXTParamElementDrawObj::GetSubEDOsByParamSubID(
    std::int32_t kind) const {
  std::vector<TMXTElementDrawObj*> result;
  // The cast only lets the walk hand out non-const sub-elements. Collecting them changes nothing
  // in the element.
  WalkOwnSubs(*this, const_cast<TMXTParamElementDrawObj&>(*this), [&](TMXTElementDrawObj& sub) {
    if (ParamSubIDOf(sub) == kind) result.push_back(&sub);
  });
  return result;
}

// The text is parsed anew on each call, so the result is a snapshot owned by the caller and does
// not follow later edits of the row. It is never null: without a text it is built from an empty
// string.
std::unique_ptr<TParamPolyInfo> TMXTParamElementDrawObj::GetParamPolyInfo() const {
  auto geo = GetGeoRecord();
  std::string text;
  if (geo && geo->HasField("SectionInfo") && !geo->IsNull("SectionInfo"))
    text = MXTCommonUtils::BlobToText(geo->GetValue("SectionInfo"));
  return std::make_unique<TParamPolyInfo>(text);
}

double TMXTParamElementDrawObj::GetPointBottomElev() const {
  TMXTShape* shape = GetShape();
  return shape ? shape->GetBottomElev() : 0;
}

bool TMXTParamElementDrawObj::ValidateAndApply(bool checkFlag, bool overlapFlag,
                                               TMXTCheckEDOErrList* errors,
                                               const TMXTEDOCheckContext& context) {
  bool result = true;
  // The sub-elements report into this private list, so that the caller's list receives a single
  // message rewritten in the element's name.
  TMXTCheckEDOErrList own;
  for (int i = 0; i < SubEDOCount() && result; ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (!sub || MXTEDOValidation::Validate(*sub, true, checkFlag, overlapFlag, &own, context))
      continue;
    result = false;
    std::string message = own.Count() > 0 ? own.GetMessage(0) : std::string();
    const std::string subName = MXTElementDrawObj::GetElementDescription(*sub);
    const std::string element = MXTElementDrawObj::GetElementTypeDescription(*this) +
                                MXTElementDrawObj::GetElementDescription(*this);
    const std::string subType = MXTElementDrawObj::GetElementTypeDescription(*sub);
    // The empty name is ruled out first because searching for an empty string always succeeds. If
    // the element reads 飘窗 + PC1 and the failing part is named 飘窗_PC1_顶板 with type 板, that name in
    // the message becomes 飘窗PC1中的板. A message that does not mention the part gets 飘窗PC1中的 in front
    // instead.
    if (!subName.empty() && message.find(subName) != std::string::npos) {
      message = base::StringReplace(message, subName, element + "中的" + subType, true, false);
    } else {
      message = element + "中的" + message;
    }
    if (errors) MXTEDOCommon::AddEDOError(errors, message, this);
  }
  // The mark is written on success too, which clears what an earlier failure left. The walk below
  // reaches nested sub-elements as well, although the loop above calls the validation on direct
  // ones only.
  SetInvalid(!result);
  WalkOwnSubs(*this, *this, [&](TMXTElementDrawObj& sub) { sub.SetInvalid(!result); });
  return result;
}

// ---- shape functions ----

TMXTElementDrawObj* TParamEDOFunc::GetSubParent(TMXTParamElementDrawObj& element, std::int32_t,
                                                int) const {
  return &element;
}

bool TParamEDOFunc::CreateSubEDOs(TMXTParamElementDrawObj& element,
                                  const TParamPolyInfo& info) const {
  const TParamElementInfo* kinds = MXTParamElementUtils::ParamElementInfo(info.GetType());
  auto row = element.GetElementRecord();
  // Having nothing to create counts as success, so the answer is true here as well.
  if (!kinds || !row) return true;
  // Held for the whole loop so that the lookups of all kinds share one read of the element's child
  // rows.
  MXTParamElementUtils::TSubRecordCacheScope cache;
  for (const TParamSubElementInfo& sub : kinds->SubElements)
    if (auto kindRow = MXTParamElementUtils::FindSubElementRecord(*row, sub.Kind))
      CreateSubEDOsOfKind(element, info, false, kindRow, sub.Kind);
  return true;
}

std::vector<TMXTElementDrawObj*> TParamEDOFunc::CreateSubEDOsOfKind(
    TMXTParamElementDrawObj& element, const TParamPolyInfo& info, bool add,
    const std::shared_ptr<zeb::IZEBRecord>& kindRecord, std::int32_t kind) const {
  std::vector<TMXTElementDrawObj*> created;
  // Sub-elements are made by the container that owns the element. Without one, or without a row
  // for the kind, the answer is an empty list.
  auto* container = dynamic_cast<TMXTEDOContainer*>(element.GetOwner());
  if (!container || !kindRecord) return created;
  auto shapes = BuildSubShapes(kind, *kindRecord, info);
  const bool dormer = element.GetElementTypeID() == kElemDormer;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    // Only a dormer passes the real shape index, since its parts of one kind can hang under
    // different walls. For other types every shape of a kind asks with index 0.
    TMXTElementDrawObj* parent = GetSubParent(element, kind, dormer ? static_cast<int>(i) : 0);
    // A dormer's slab hole is made without a parent.
    if (!parent && !(dormer && kind == 7)) continue;
    // The shape moves into the new sub-element. A shape skipped above is still owned by the vector
    // and is freed with it.
    TMXTElementDrawObj* sub = add ? container->AddNewEDO(kindRecord->ID(), element.GetFloorID(),
                                                         std::move(shapes[i]), parent)
                                  : container->CreateEDO(kindRecord->ID(), element.GetFloorID(),
                                                         std::move(shapes[i]), parent);
    // Must be set before anything looks for the sub-element: the kind lookup, the invalid marking
    // and the placement all go by the composite parent.
    sub->SetCompositeParent(&element);
    AfterCreateSub(*sub);
    created.push_back(sub);
  }
  if (created.empty()) return created;
  // Shapes and elevations are written while everything is still in the local frame. Writing shapes
  // after placement would put local coordinates back into the model.
  SetSubShapes(kind, created, info);
  SetSubElevations(kind, created, element.GetBaseElev(), info);
  // Only sub-elements added to the model are placed here. Otherwise they stay in the local frame,
  // and the caller has to place them once.
  if (add)
    for (TMXTElementDrawObj* sub : created) TMXTParamEDOFunc::PlaceSubEDO(*sub);
  // Merging comes last, when the pieces have their final outlines. The test reads the row's
  // element type rather than the kind, so it holds for every parametric type. The merged list
  // replaces the old one, which may point to pieces already freed.
  if (created.size() > 1 && kindRecord->HasField("ElementTypeID") &&
      !kindRecord->IsNull("ElementTypeID") &&
      kindRecord->GetAsInteger("ElementTypeID") == kRibbonOpening)
    created = MergeOpeningPieces(created, add);
  return created;
}

// Leaves the shapes in the local frame, without placement. Anyone who needs them in the model must
// place them exactly once afterwards.
void TParamEDOFunc::UpdateSubShapes(TMXTParamElementDrawObj& element,
                                    const TParamPolyInfo& info) const {
  const TParamElementInfo* kinds = MXTParamElementUtils::ParamElementInfo(info.GetType());
  if (!kinds) return;
  for (const TParamSubElementInfo& sub : kinds->SubElements) {
    const auto list = element.GetSubEDOsByParamSubID(sub.Kind);
    // A kind without sub-elements is skipped, so shape functions are not called with an empty list
    // from here.
    if (!list.empty()) SetSubShapes(sub.Kind, list, info);
  }
}

void TParamEDOFunc::UpdateSubElevations(TMXTParamElementDrawObj& element,
                                        const TParamPolyInfo& info) const {
  const TParamElementInfo* kinds = MXTParamElementUtils::ParamElementInfo(info.GetType());
  if (!kinds) return;
  // Read once, so that all kinds are measured from the same base. GetBaseElev is virtual, and a
  // derived element may place its parts from something other than its point shape's bottom.
  const double bottom = element.GetBaseElev();
  for (const TParamSubElementInfo& sub : kinds->SubElements) {
    const auto list = element.GetSubEDOsByParamSubID(sub.Kind);
    if (!list.empty()) SetSubElevations(sub.Kind, list, bottom, info);
  }
}

// ---- dispatchers ----

bool TMXTParamEDOFunc::BuildSubElements(TMXTParamElementDrawObj& element) {
  const auto info = element.GetParamPolyInfo();
  const TKinds kinds = KindsOf(*info);
  return kinds.Func ? kinds.Func->CreateSubEDOs(element, *info) : false;
}

// Creates nothing: the sub-elements the dormer already has are reshaped, given new elevations and
// placed. The answer is true even when the type has no shape function.
bool TMXTParamEDOFunc::BuildDormerSubElements(TMXTParamElementDrawObj& dormer) {
  const auto info = dormer.GetParamPolyInfo();
  if (const TKinds kinds = KindsOf(*info); kinds.Func)
    RefreshSubElements(*kinds.Func, dormer, *info);
  return true;
}

void TMXTParamEDOFunc::UpdateSubElevations(TMXTParamElementDrawObj& element) {
  const auto info = element.GetParamPolyInfo();
  if (const TKinds kinds = KindsOf(*info); kinds.Func)
    kinds.Func->UpdateSubElevations(element, *info);
}

void TMXTParamEDOFunc::UpdateSubShapes(TMXTParamElementDrawObj& element) {
  const auto info = element.GetParamPolyInfo();
  if (const TKinds kinds = KindsOf(*info); kinds.Func) kinds.Func->UpdateSubShapes(element, *info);
}

bool TMXTParamEDOFunc::RefreshSubElements(const TParamEDOFunc& func,
                                          TMXTParamElementDrawObj& element,
                                          const TParamPolyInfo& info) {
  const TParamElementInfo* kinds = MXTParamElementUtils::ParamElementInfo(info.GetType());
  if (!kinds) return true;
  const double bottom = element.GetBaseElev();
  for (const TParamSubElementInfo& sub : kinds->SubElements) {
    const auto list = element.GetSubEDOsByParamSubID(sub.Kind);
    if (list.empty()) continue;
    // Rewriting the shape in the local frame is what makes the placement below repeatable. With
    // the insertion point at x = 1000 and no rotation, a local x of 0 becomes 1000 on every
    // refresh. Placing again without this step would give 2000.
    func.SetSubShapes(sub.Kind, list, info);
    func.SetSubElevations(sub.Kind, list, bottom, info);
    for (TMXTElementDrawObj* edo : list) PlaceSubEDO(*edo);
  }
  return true;
}

// ---- registries ----

namespace MXTParamElementDrawObj {

void RegisterParamEDOFunc(std::int32_t type, const TParamEDOFunc* func) {
  // A null function is ignored, and try_emplace leaves an existing entry alone, so a later
  // registration cannot replace the first.
  if (func) Funcs().try_emplace(type, func);
}

const TParamEDOFunc* FindParamEDOFunc(std::int32_t type) {
  auto it = Funcs().find(type);
  return it == Funcs().end() ? nullptr : it->second;
}

void RegisterParamElementClasses() {
  // The dormer's and the swing window's own classes first: the first registration of a type
  // wins.
  MXTElementDrawObj::RegisterParamEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTParamDormerEdo>("TMXTParamDormerEdo"), 11);
  MXTParamSwingWin::RegisterParamSwingWinClass();
  MXTParamStair::RegisterParamStairClass();
  // The general class fills whichever of these types are still free. For 11 the dormer class above
  // already holds the place, so this registration changes nothing there.
  for (int type : {10, 11, 29})
    MXTElementDrawObj::RegisterParamEDOClass(
        MXTElementDrawObj::EDOClassOf<TMXTParamElementDrawObj>("TMXTParamElementDrawObj"), type);
}

}  // namespace MXTParamElementDrawObj

}  // namespace mxt
