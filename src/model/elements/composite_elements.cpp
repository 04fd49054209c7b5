/*
 * Lets a group of elements act as one. A complex answers for its units: flags, outline and drawing
 * state are read from them or passed down to them, and it has no solid of its own. A composite
 * keeps a list of attached members beside the sub-elements its base class holds, and shows both as
 * one indexed sequence that box calculation, tree walks and display setters go through.
 * UpdateMember keeps that list down to top-most members, so nothing is reached twice through its
 * host. Deletion takes a snapshot of everything reachable before it changes anything, because a
 * failure must restore the links in memory as well as the rows.
 */
#include "model/elements/composite_elements.h"

#include <algorithm>
#include <array>
#include <functional>

#include "engine/guards.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/common_utils.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/outline_memo.h"
#include "model/elements/draw_operations.h"
#include "model/elements/edo_after_draw.h"

namespace mxt {

namespace {

constexpr int kRoom = 32;

// Follows record, table and database, and gives nil at the first missing link. Delete then runs
// without a transaction.
std::shared_ptr<zeb::IZEBModel> CompositeModelOf(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto db = table ? table->Database() : nullptr;
  return db ? db->Model() : nullptr;
}

// The element and everything below it, each once.
void CollectTree(TMXTElementDrawObj* edo, std::vector<TMXTElementDrawObj*>& out) {
  // The search through out also ends the recursion if links form a loop. A parent lands in the
  // list before its children.
  if (!edo || std::find(out.begin(), out.end(), edo) != out.end()) return;
  out.push_back(edo);
  for (int i = 0; i < edo->SubEDOCount(); ++i) CollectTree(edo->GetSubEDO(i), out);
}

// Direct sub-elements only, in their sub-element order, so front() is the unit with the lowest
// index.
std::vector<TMXTElementDrawObj*> UnitsOf(const TMXTElementDrawObj& edo) {
  std::vector<TMXTElementDrawObj*> units;
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i); sub && sub->GetRefKind() == erk::Unit)
      units.push_back(sub);
  return units;
}

}  // namespace

// ---- complex ----

bool TMXTComplexElementEDO::GetFrameMode() const {
  // The first unit speaks for all of them, even if the others differ; a complex without units
  // answers false.
  auto units = UnitsOf(*this);
  return !units.empty() && units.front()->GetFrameMode();
}

bool TMXTComplexElementEDO::GetSceneVisible() const {
  auto units = UnitsOf(*this);
  return !units.empty() && units.front()->GetSceneVisible();
}

void TMXTComplexElementEDO::SetFrameMode(bool value) {
  // Nothing is stored on the complex itself, so a value set while it has no units is lost.
  for (auto* unit : UnitsOf(*this)) unit->SetFrameMode(value);
}

void TMXTComplexElementEDO::SetSceneVisible(bool value) {
  for (auto* unit : UnitsOf(*this)) unit->SetSceneVisible(value);
}

void TMXTComplexElementEDO::SetBoxDirty(bool value) {
  for (auto* unit : UnitsOf(*this)) unit->SetBoxDirty(value);
  TMXTCustomModelEdo::SetBoxDirty(value);
}

void TMXTComplexElementEDO::CalcBox() {
  FBox = TMXTEDODrawOperator::GetSubElementsBox(this, true);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTComplexElementEDO::Build3DBody(bool, double) {
  return nullptr;
}

// Merges the units' outlines one after another. Nil means a merge failed; when the units give no
// area at all, the base class's outline is used instead.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTComplexElementEDO::GetOutline2d() const {
  std::vector<std::unique_ptr<geom::THVNMultiPolygon2d>> outlines;
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* unit = GetSubEDO(i);
    if (!unit || unit->GetRefKind() != erk::Unit) continue;
    if (auto outline = unit->GetOutline2d()) outlines.push_back(std::move(outline));
  }
  // A load asks for the union many times over the same units: it is merged once there.
  TMXTOutlineMemo* memo = TMXTOutlineMemo::Current();
  std::unique_ptr<geom::THVNMultiPolygon2d> result;
  // Kept apart from result because a failed merge is handed to the memo as nil, so a nil result
  // alone does not say whether the memo had an answer.
  bool found = false;
  if (memo) result = memo->Find(this, outlines, found);
  if (!found) {
    result = std::make_unique<geom::THVNMultiPolygon2d>();
    bool ok = true;
    for (const auto& outline : outlines) {
      *result = geom::THVNIntersectFunc2d::MergePolygon(*result, *outline, nullptr,
                                                        geom::kTolerance, &ok);
      if (!ok) break;
    }
    if (!ok) result.reset();  // no outline rather than a wrong one
    // The outlines are moved away here, so they must not be used after this line.
    if (memo) memo->Keep(this, std::move(outlines), result.get());
  }
  if (!result) return nullptr;
  if (result->GetCount() > 0) return result;
  return TMXTCustomModelEdo::GetOutline2d();
}

// ---- composite ----

void TMXTCompositeElementEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                     std::shared_ptr<IPropValues> propValues) {
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
  FMembers.clear();
  FCloning = false;
  // Decides how parents treat this element later: the tree walks below branch on the reference
  // kind.
  SetRefKind(IsComposite() ? erk::Composite : erk::TopLevel);
  FInsertPt = {};
  auto geo = GetGeoRecord();
  // Without a stored point the insertion point stays at the zero set above.
  if (geo && geo->HasField("InsertPt") && !geo->IsNull("InsertPt")) {
    std::array<double, 3> values{};
    double extra = 0;
    MXTCommonUtils::ReadPointBlob(geo->GetValue("InsertPt"), values, nullptr, extra, false);
    FInsertPt = {values[0], values[1], values[2]};
  }
}

// Runs over the attached members from last to first, and the first failure ends the pass with
// false, leaving the remaining ones untouched.
bool TMXTCompositeElementEDO::AfterDraw(TMXTCheckEDOErrList* messages,
                                        const TMXTEDOCheckContext& context) {
  // Finishes re-fitted to their wall's edge and rooms rebuilt from their walls join this
  // once those element classes exist.
  for (auto it = FMembers.rbegin(); it != FMembers.rend(); ++it)
    if (*it && !MXTEDOAfterDraw::AfterDraw(**it, messages, nullptr, false, context)) return false;
  return true;
}

// Counts the attached members even while cloning, unlike SubEDOCount.
int TMXTCompositeElementEDO::MemberCount() const {
  return TMXTCustomModelEdo::SubEDOCount() + static_cast<int>(FMembers.size());
}

int TMXTCompositeElementEDO::SubEDOCount() const {
  // While cloning, the attached members are hidden, so a walk over the sub-elements meets only
  // those the base class holds.
  return FCloning ? TMXTCustomModelEdo::SubEDOCount() : MemberCount();
}

// Base sub-elements come first, then members. With 2 base sub-elements and 3 members, index 3
// gives FMembers[1] and index 5 gives nil.
TMXTElementDrawObj* TMXTCompositeElementEDO::GetSubEDO(int index) const {
  const int rows = TMXTCustomModelEdo::SubEDOCount();
  if (index < rows || FCloning) return TMXTCustomModelEdo::GetSubEDO(index);
  const int member = index - rows;
  return member < static_cast<int>(FMembers.size()) ? FMembers[static_cast<std::size_t>(member)]
                                                    : nullptr;
}

void TMXTCompositeElementEDO::SwapSubEDOs(int i, int j) {
  if (i == j) return;
  const int rows = TMXTCustomModelEdo::SubEDOCount();
  // The two parts of the sequence never mix. With 2 base sub-elements and 3 members, swapping 2
  // and 4 exchanges FMembers[0] and FMembers[2], while swapping 1 and 3 changes nothing.
  if (FCloning || (i < rows && j < rows)) {
    TMXTCustomModelEdo::SwapSubEDOs(i, j);
    return;
  }
  const int members = static_cast<int>(FMembers.size());
  if (i >= rows && j >= rows && i < rows + members && j < rows + members)
    std::swap(FMembers[static_cast<std::size_t>(i - rows)],
              FMembers[static_cast<std::size_t>(j - rows)]);
}

// Brings FMembers up to date after e joined (add) or left. It reads the composite parents of e and
// its host, so those must be set before the call. With a nil e only the final sweep runs.
void TMXTCompositeElementEDO::UpdateMember(TMXTElementDrawObj* e, bool add) {
  if (!add && e) {
    // Attached elements that stayed behind follow their host to its new composite.
    for (int i = e->SubEDOCount() - 1; i >= 0; --i) {
      TMXTElementDrawObj* d = e->GetSubEDO(i);
      if (d && d->GetStoredRefKind() == erk::Attached && d->GetCompositeParent() == this)
        d->SetCompositeParent(e->GetCompositeParent());
    }
  }
  if (e && e->GetStoredRefKind() == erk::Attached && !e->IsParamElement() && IsComposite()) {
    auto it = std::find(FMembers.begin(), FMembers.end(), e);
    TMXTElementDrawObj* parent = e->GetParentEDO();
    if (it != FMembers.end()) {
      // An element already listed stays only while its host is outside this composite; otherwise
      // it is reached through the host.
      const bool keep = add && (!parent || parent->GetCompositeParent() != this);
      if (!keep) {
        FMembers.erase(it);
        for (int i = 0; i < e->SubEDOCount(); ++i) {
          TMXTElementDrawObj* c = e->GetSubEDO(i);
          // Children still naming this composite are offered in e's place, and are listed only if
          // e itself no longer belongs here.
          if (c && c->GetCompositeParent() == this) UpdateMember(c, true);
        }
      }
    } else if (add && !(parent && parent->GetCompositeParent() == this)) {
      FMembers.push_back(e);
      for (int i = 0; i < e->SubEDOCount(); ++i) {
        TMXTElementDrawObj* c = e->GetSubEDO(i);
        // The children are now reached through e, so their own entries have to go.
        if (c && c->GetCompositeParent() == this) UpdateMember(c, false);
      }
    }
  }
  // A member whose host chain leads into this composite is no top-most member.
  for (int i = static_cast<int>(FMembers.size()) - 1; i >= 0; --i) {
    // Going backwards keeps the indexes still to be visited valid after an erase. The climb passes
    // attached hosts and stops at the first one that is parametric or not attached; that host's
    // composite decides.
    TMXTElementDrawObj* m = FMembers[static_cast<std::size_t>(i)];
    TMXTElementDrawObj* p = m->GetParentEDO();
    while (p && p->GetStoredRefKind() == erk::Attached && !p->IsParamElement())
      p = p->GetParentEDO();
    if (p && p->GetCompositeParent() == this) FMembers.erase(FMembers.begin() + i);
  }
}

void TMXTCompositeElementEDO::Delete(int flag) {
  // Deleting members can lead back here; the flag turns such a nested call into a no-op.
  if (IsDeleted() || FDeleting) return;
  // Clears the flag on every way out, including the rethrow below, so a failed deletion can be
  // tried again.
  struct TDeleting {
    bool& Flag;
    explicit TDeleting(bool& flag) : Flag(flag) { Flag = true; }
    ~TDeleting() { Flag = false; }
  } deleting(FDeleting);
  auto model = CompositeModelOf(*this);
  // What a failure puts back: every element that the deletion can reach.
  std::vector<TMXTElementDrawObj*> reach;
  CollectTree(this, reach);
  // Elements whose row names this composite but which it does not list (a host outside it
  // keeps them): they go with it, so no row is left naming a composite that is gone.
  std::vector<TMXTElementDrawObj*> strays;
  if (auto row = GetEDORecord(); row && row->Table() && row->HasField("CompositeEDOPID")) {
    auto table = row->Table();
    for (int i = 0; i < table->Count(); ++i) {
      auto other = table->Item(i);
      if (other->IsNull("CompositeEDOPID") || other->GetAsInteger("CompositeEDOPID") != GetEDOID())
        continue;
      TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*other);
      // Skips rows with no live element and elements the tree walk has already reached. Collecting
      // each stray's tree at once keeps its later-found children from being listed as strays too.
      if (edo && !edo->IsDeleted() && std::find(reach.begin(), reach.end(), edo) == reach.end()) {
        strays.push_back(edo);
        CollectTree(edo, reach);
      }
    }
  }
  std::vector<TLinkState> saved;
  for (TMXTElementDrawObj* edo : reach)
    if (auto custom = dynamic_cast<TMXTCustomModelEdo*>(edo)) saved.push_back(SaveLinks(*custom));
  // Composites nested below lose members as well, so each one's list is copied, not just this
  // one's.
  std::vector<std::pair<TMXTCompositeElementEDO*, std::vector<TMXTElementDrawObj*>>> members;
  for (TMXTElementDrawObj* edo : reach)
    if (auto composite = dynamic_cast<TMXTCompositeElementEDO*>(edo))
      members.emplace_back(composite, composite->FMembers);

  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  // From here rows to be deleted are gathered in the batch instead of going at once. The previous
  // batch must be put back on both the normal and the failing path, since deletions can nest.
  auto* previousBatch = SetDeletionBatch(&rows);
  std::unique_ptr<zeb::TZEBTransaction> transaction;
  try {
    if (model) transaction = std::make_unique<zeb::TZEBTransaction>(*model);
    while (!FMembers.empty()) {
      TMXTElementDrawObj* member = FMembers.back();
      // Taken off the list before its deletion, so the loop shrinks on every pass whatever Delete
      // does to the list.
      FMembers.pop_back();
      member->Delete(0);
    }
    for (TMXTElementDrawObj* stray : strays) stray->Delete(0);
    // Backwards, because a deletion can shorten the list. Only rooms are deleted here; other
    // sub-elements are left to the base class's Delete.
    for (int i = TMXTCustomModelEdo::SubEDOCount() - 1; i >= 0; --i) {
      TMXTElementDrawObj* sub = TMXTCustomModelEdo::GetSubEDO(i);
      if (sub && sub->GetElementTypeID() == kRoom) sub->Delete(0);
    }
    TMXTCustomModelEdo::Delete(flag);
    SetDeletionBatch(previousBatch);
    // Rows go last, once nothing else can fail half-way.
    for (auto& row : rows)
      if (!row->IsDeleted()) row->Delete();
    if (transaction) transaction->Commit();
  } catch (...) {
    SetDeletionBatch(previousBatch);
    // Rows come back first, then the links between elements, then the member lists, and the caller
    // still gets the exception.
    if (transaction) transaction->Rollback();
    for (const auto& state : saved) RestoreLinks(state);
    for (auto& [composite, list] : members) composite->FMembers = list;
    throw;
  }
}

void TMXTCompositeElementEDO::SetFrameMode(bool value) {
  TMXTCustomModelEdo::SetFrameMode(value);
  if (!IsComposite()) return;
  std::function<void(TMXTElementDrawObj&)> down = [&](TMXTElementDrawObj& edo) {
    for (int i = 0; i < edo.SubEDOCount(); ++i) {
      TMXTElementDrawObj* sub = edo.GetSubEDO(i);
      // A unit and all below it are left out: a complex passes the value on to its units itself.
      if (!sub || sub->GetRefKind() == erk::Unit) continue;
      sub->SetFrameMode(value);
      down(*sub);
    }
  };
  down(*this);
}

void TMXTCompositeElementEDO::SetSceneVisible(bool value) {
  TMXTCustomModelEdo::SetSceneVisible(value);
  if (!IsComposite()) return;
  const bool param = IsParamElement();
  std::function<void(TMXTElementDrawObj&)> down = [&](TMXTElementDrawObj& edo) {
    for (int i = 0; i < edo.SubEDOCount(); ++i) {
      TMXTElementDrawObj* sub = edo.GetSubEDO(i);
      if (!sub || sub->GetRefKind() == erk::Unit) continue;
      const int type = sub->GetElementTypeID();
      // Holes, ceilings and finishes of a parametric element stay hidden.
      sub->SetSceneVisible(param && (type == 24 || type == 34 || type == 36) ? false : value);
      // Continues with the original value, so a child of a hidden element is hidden only if its
      // own type is one of the three.
      down(*sub);
    }
  };
  down(*this);
}

void TMXTCompositeElementEDO::SetBoxDirty(bool value) {
  TMXTCustomModelEdo::SetBoxDirty(value);
  if (!IsComposite()) return;
  std::vector<TMXTElementDrawObj*> tree;
  // The tree is collected before any flag is set, and units are included here, unlike in the
  // display setters.
  CollectTree(this, tree);
  for (TMXTElementDrawObj* edo : tree)
    if (edo != this) edo->SetBoxDirty(value);
}

void TMXTCompositeElementEDO::CalcBox() {
  FBox = CalcCompositeBox();
}

// With sub-elements the box is theirs. Without any, the height comes from the floor: an elevation
// of 3 and a height of 3.3 give 3000 to 6300, and no floor record gives 0 to 3000.
TMXTBox3d TMXTCompositeElementEDO::CalcCompositeBox() {
  if (SubEDOCount() != 0) return TMXTEDODrawOperator::GetSubElementsBox(this, false);
  double bottom = 0, top = 3000;
  if (auto floor = GetFloorRecord()) {
    bottom = floor->GetAsFloat("StructuralElevation") * 1000;
    top = floor->GetAsFloat("Height") * 1000 + bottom;
  }
  constexpr double kUnbounded = 2147483647;
  auto outline = GetOutline2d();
  if (outline && outline->GetCount() > 0) {
    auto b = outline->Box();
    // Polygons without vertices bound nothing.
    if (b.X1 <= b.X2) return {b.X1, b.Y1, bottom, b.X2, b.Y2, top};
  }
  // No usable outline leaves the plan practically unlimited, while the height stays that of the
  // floor.
  return {-kUnbounded, -kUnbounded, bottom, kUnbounded, kUnbounded, top};
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCompositeElementEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  // The outline is extruded over the box's height, so a box from 3000 to 6300 gives a prism 3300
  // high starting at 3000.
  const TMXTBox3d box = GetBox();
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakePrism(*outline, box.MinZ, box.MaxZ - box.MinZ, plain));
}

}  // namespace mxt
