/*
 * Unites selected drawn elements into fewer ones, by one of two paths that MergeEDOs picks from
 * the first element's shape. Face elements are tried pair by pair: CanMergeFaces decides and
 * computes the union without changing either element, then MergeFacePair writes it into the first
 * and deletes the second. The run's flags carry the user's answers from pair to pair, and a
 * journal of undo entries lets the run be taken back inside one model change. Line elements are
 * joined in a node net from an installed factory and written back after the last join.
 */
#include "model/elements/element_merge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_change.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/roof_face_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

using geom::kTolerance;

constexpr char kSingleMessage[] = "单个图元无法合并！";
constexpr char kPointMessage[] = "点式图元不能合并";
constexpr char kFailedMessage[] = "合并失败，相接且在同一平面中的图元可以合并";
constexpr char kMergedMessage[] = "合并成功！";
// The number is that of the elements left afterwards, not of those merged.
constexpr char kPartlyMergedFormat[] = "部分图元合并成功，合并结果为%d个图元";
constexpr char kDrawModeMessage[] = "不同画法的图元无法合并";
constexpr char kTypeMessage[] = "不同构件类型的图元不能合并";
constexpr char kNotCoplanarMessage[] = "不共面的图元不能合并";
constexpr char kPropsMessage[] = "不同属性的图元不能合并";
constexpr char kArcLineMessage[] = "弧形与直线构件不能合并";
// Asked for bedding edges of a kind below 2, and separately for raft slopes that disagree along
// one union edge.
constexpr char kSlopeQuestion[] = "边坡信息不一致，所有边坡将自动删除，是否继续？";
constexpr char kRolledQuestion[] = "合并有卷边/屋脊线的图元，所有卷边/屋脊线将自动删除，是否继续？";
constexpr char kSlopeFactorQuestion[] =
    "合并有放坡系数的图元，相交部分的放坡系数将自动删除，是否继续？";
constexpr char kFootStepQuestion[] = "合并有踏步边的图元，所有踏步边将自动删除，是否继续？";
constexpr char kFloorFinishQuestion[] = "合并有立面的图元，所有立面将自动删除，是否继续？";

constexpr int kSumpType = 56;
constexpr int kMergeRaftType = 48;
constexpr int kBeamType = 15;
constexpr int kMergeFDBeamType = 47;
constexpr std::uint8_t kFullRefresh = 0;

// The flags of one merge run.
struct TMergeRun {
  // Cleared when the user declines either kind of question.
  bool MayContinue = true;
  // One yes covers the rest of the run, whatever edge question a later pair would raise.
  bool EdgeWarningConfirmed = false;
  // Cleared only by a declined raft-slope question; the run is then rolled back instead of
  // committed.
  bool Commit = true;
  // Cleared once the user agrees to drop differing raft slopes; later pairs then carry no slopes
  // over and do not ask.
  bool AskSlopes = true;
};

// Gives access to the link state a cancelled merge puts back.
struct TLinkAccess : TMXTCustomModelEdo {
  using TMXTCustomModelEdo::RestoreLinks;
  using TMXTCustomModelEdo::SaveLinks;
  using TMXTCustomModelEdo::TLinkState;
};

// What one merged pair changed in memory, to put back when the run is cancelled.
struct TPairUndo {
  TMXTElementDrawObj* A = nullptr;
  std::unique_ptr<TMXTShape> SavedShape;
  // Null is a valid saved value: the element had no parent.
  TMXTElementDrawObj* SavedParent = nullptr;
  std::vector<std::pair<TMXTElementDrawObj*, TMXTElementDrawObj*>> MovedSubs;  // sub, old parent
  // Stays empty when the absorbed element is no TMXTCustomModelEdo, or when the pair failed before
  // reaching its deletion.
  std::optional<TLinkAccess::TLinkState> DeletedB;
};

bool Confirmed(const std::string& text) {
  return base::ConfirmDlg(text, base::kMbIconQuestion, base::kDlgYesNo) == base::kMrYes;
}

// Null for a missing shape or one that is no face, so callers also use it as the test for face
// elements.
TMXTFaceShape* MergeFaceOf(const TMXTElementDrawObj& edo) {
  return dynamic_cast<TMXTFaceShape*>(edo.GetShape());
}

// Every kind other than Plane counts as sloped, a three-point model included.
bool HasSlopedModel(const TMXTFaceShape& shape) {
  return shape.GetElevKind() != fek::Plane;
}

// Null when the element has no row, table or model; MergeFaces then skips the model's own update
// bracket.
std::shared_ptr<zeb::IZEBModel> MergeModelOf(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  return table ? table->Model() : nullptr;
}

// False when either element has no Depth field, so a missing depth does not refuse a sump merge.
bool DepthsDiffer(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  const auto& va = a.GetPropValues();
  const auto& vb = b.GetPropValues();
  if (!va || !vb || !va->HasField("Depth") || !vb->HasField("Depth")) return false;
  return va->GetStoredValue("Depth") != vb->GetStoredValue("Depth");
}

// The raft slopes of a's and b's edges lying along the union's edge.
std::vector<const TRaftFDEdgeInfo*> OverlappingRaftInfos(const geom::THVNCustomLine2d& edge,
                                                         TMXTFaceShape& a, TMXTFaceShape& b) {
  // The pointers stay owned by the two shapes and hold only until those edge infos are cleared, so
  // the caller copies what it keeps.
  std::vector<const TRaftFDEdgeInfo*> found;
  for (TMXTFaceShape* shape : {&a, &b}) {
    const auto& outline = shape->Outline();
    for (int k = 0; k < outline.GetEdgeCount(); ++k) {
      const auto* info = dynamic_cast<const TRaftFDEdgeInfo*>(shape->GetEdgeInfo(k));
      if (!info) continue;
      geom::THVNVector2d p1, p2;
      // Several source edges can be found for one union edge, as when collinear edges of a and b
      // were joined into one.
      if (geom::THVNIntersectFunc2d::Intersect(edge, *outline.GetEdge(k), kTolerance, p1, p2) ==
          geom::TIntersectResult::Overlap)
        found.push_back(info);
    }
  }
  return found;
}

// Steps 1 to 10 of a pair decide; the union is returned in `merged`, the raft slopes to carry
// in `carried` (one slot per union edge).
bool CanMergeFaces(TMXTElementDrawObj& a, TMXTElementDrawObj& b, std::string* message,
                   TMergeRun& run, std::unique_ptr<geom::THVNMultiPolygon2d>& merged,
                   std::vector<std::unique_ptr<TEdgeInfo>>& carried) {
  // Some exits below return a plain false instead. They leave an earlier pair's text standing, and
  // MergeEDOs supplies the general failure text if there is none.
  const auto refuse = [&](const char* text) {
    if (message) *message = text;
    return false;
  };
  TMXTFaceShape* sa = MergeFaceOf(a);
  TMXTFaceShape* sb = MergeFaceOf(b);
  if (!sa || !sb || sa->ClassName() != sb->ClassName()) return refuse(kDrawModeMessage);
  if (a.GetElementTypeID() != b.GetElementTypeID()) return refuse(kTypeMessage);
  // Sumps compare their Depth values; for every other type the two tops must lie in one plane,
  // since the merged face keeps a single top.
  if (a.GetElementTypeID() == kSumpType ? DepthsDiffer(a, b)
                                        : !MXTShapeFunc::AreFaceTopsCoplanar(*sa, *sb))
    return refuse(kNotCoplanarMessage);
  if (MXTEDOCommon::PropsDiffer(a, b)) return refuse(kPropsMessage);
  // A refusal empties the message, so that no text of an earlier pair is shown for the user's own
  // decision.
  if (!run.EdgeWarningConfirmed) {
    const std::string text = MXTEDOCommon::GetMergeEdgeWarnings(a, b);
    if (!text.empty()) {
      if (!Confirmed(text)) {
        if (message) message->clear();
        run.MayContinue = false;
        return false;
      }
      run.EdgeWarningConfirmed = true;
    }
  }
  const auto& oa = sa->Outline();
  const auto& ob = sb->Outline();
  if (oa.GetCount() == 0 || ob.GetCount() == 0) return false;
  // Only the first polygons are placed against each other, and only codes 1 to 6 go on to the
  // union.
  const int position = static_cast<int>(
      geom::THVNPositionFunc2d::PolyPolyPosition(oa.GetItems(0), ob.GetItems(0), kTolerance));
  if (position < 1 || position > 6) return false;

  bool ok = true;
  auto unionOutline = std::make_unique<geom::THVNMultiPolygon2d>(
      geom::THVNIntersectFunc2d::MergePolygon(oa, ob, nullptr, kTolerance, &ok));
  if (!ok) return false;
  // The union may fall at most 100 square units short of the larger outline. With areas 10000 and
  // 4000 a result of 9950 passes, while 9850 is below 9900 and counts as a failed union.
  if (unionOutline->Area() < std::max(oa.Area(), ob.Area()) - 100) return refuse(kFailedMessage);
  bool outerSeen = false;
  // Runs backward because Delete moves the later polygons down; the indices still to visit stay
  // valid.
  for (int i = unionOutline->GetCount() - 1; i >= 0; --i) {
    auto& polygon = unionOutline->GetItems(i);
    // Slivers go first, so that they neither fail the validity test nor count as a second outer
    // outline.
    if (std::abs(polygon.Area()) < 1) {
      unionOutline->Delete(i);
      continue;
    }
    if (geom::THVNIntersectFunc2d::PolyValidState(polygon) != geom::TPolyValidState::Valid)
      return false;
    if (unionOutline->IsHoleAt(i)) {
      polygon.Normalize(kTolerance);
      continue;
    }
    if (outerSeen) return false;  // the union must be one piece
    outerSeen = true;
    polygon.Normalize(kTolerance);
  }
  if (!outerSeen) return false;

  // Sized after the slivers are gone, so that slot e belongs to edge e of the final union.
  carried.clear();
  carried.resize(static_cast<std::size_t>(unionOutline->GetEdgeCount()));
  // A raft slope is carried over only where all source slopes along a union edge agree. Edges
  // without a source slope keep an empty slot.
  if (a.GetElementTypeID() == kMergeRaftType && run.Commit && run.AskSlopes) {
    for (int e = 0; e < unionOutline->GetEdgeCount() && run.AskSlopes; ++e) {
      auto found = OverlappingRaftInfos(*unionOutline->GetEdge(e), *sa, *sb);
      if (found.empty()) continue;
      const bool allSame = std::all_of(found.begin(), found.end(), [&](const TRaftFDEdgeInfo* i) {
        return found.front()->SameAs(i);
      });
      if (allSame) {
        auto copy = std::make_unique<TRaftFDEdgeInfo>();
        copy->Assign(*found.front());
        carried[static_cast<std::size_t>(e)] = std::move(copy);
        continue;
      }
      // Declining clears Commit as well, which tells MergeFaces to undo the pairs already merged.
      if (!Confirmed(kSlopeQuestion)) {
        if (message) message->clear();
        run.MayContinue = false;
        run.Commit = false;
        return false;
      }
      // Ends this loop and skips the whole block for later pairs, so the question is not repeated
      // in this run.
      run.AskSlopes = false;
    }
  }
  merged = std::move(unionOutline);
  return true;
}

// Makes a the survivor: the union goes into its shape, qualifying sub-elements of b move under it,
// and b is deleted. False means that neither element was changed.
bool MergeFacePair(TMXTElementDrawObj& a, TMXTElementDrawObj& b, std::string* message,
                   TMergeRun& run, std::vector<TPairUndo>& journal) {
  std::unique_ptr<geom::THVNMultiPolygon2d> merged;
  std::vector<std::unique_ptr<TEdgeInfo>> carried;
  if (!CanMergeFaces(a, b, message, run, merged, carried)) return false;

  TMXTFaceShape& shape = *MergeFaceOf(a);
  TPairUndo undo;
  undo.A = &a;
  undo.SavedShape = shape.Clone();
  undo.SavedParent = a.GetParentEDO();
  const auto& saved = static_cast<const TMXTFaceShape&>(*undo.SavedShape);
  // Entered before the first change, so that an exception further down still finds the saved
  // state. The reference taken above survives the move, as the cloned shape itself stays where it
  // is on the heap.
  journal.push_back(std::move(undo));
  TPairUndo& entry = journal.back();

  a.BeginUpdate();
  try {
    // The slope is not lost here: the saved clone still has it, and RebuildMergedElevation reads
    // it from there.
    if (a.GetElementTypeID() == ett::Ceiling && HasSlopedModel(shape))
      shape.SetElevKind(fek::Plane);
    // A copy, since the union is still measured against the parents below.
    shape.SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(*merged));
    // A takes the parent whose outline it overlaps more.
    TMXTElementDrawObj* parentA = a.GetParentEDO();
    TMXTElementDrawObj* parentB = b.GetParentEDO();
    // Both parents must exist and be faces; otherwise a keeps what it has, even if that is no
    // parent at all.
    if (parentA != parentB && parentA && parentB && MergeFaceOf(*parentA) &&
        MergeFaceOf(*parentB)) {
      const auto& own = MergeFaceOf(*parentA)->Outline();
      const auto& other = MergeFaceOf(*parentB)->Outline();
      const auto& mine = merged->GetItems(0);
      if (own.GetCount() > 0 && other.GetCount() > 0) {
        bool okOther = true, okOwn = true;
        const double overOther = geom::THVNIntersectFunc2d::IntPolygonArea(
            mine, other.GetItems(0), geom::kTolerance, &okOther);
        const double overOwn = geom::THVNIntersectFunc2d::IntPolygonArea(mine, own.GetItems(0),
                                                                         geom::kTolerance, &okOwn);
        // An overlap that cannot be measured right moves nothing: A keeps its parent.
        if (okOther && okOwn && overOther > overOwn) a.SetParentEDO(parentB);
      }
    }
    // The saved shape is asked, not the current one, which may just have been flattened as a
    // ceiling.
    if (HasSlopedModel(saved)) MXTEDOCommon::RebuildMergedElevation(shape, saved);
    if (auto* roof = dynamic_cast<TMXTRoofFaceShape*>(&shape)) roof->ResetRoofPolygon();
    // The old entries are numbered by the old outline's edges, so they go before the count is
    // fitted to the new one.
    shape.ClearEdgeInfos();
    shape.SyncEdgeInfoCount();
    if (a.GetElementTypeID() == kMergeRaftType)
      for (std::size_t e = 0; e < carried.size() && static_cast<int>(e) < shape.GetEdgeInfoCount();
           ++e)
        if (carried[e]) shape.SetEdgeInfo(static_cast<int>(e), std::move(carried[e]));
  } catch (...) {
    // The update has to be closed on failure too, or it would still be open when the run is
    // cancelled.
    a.EndUpdate(&a, &kFullRefresh);
    throw;
  }
  a.EndUpdate(&a, &kFullRefresh);

  // Has to come before b is deleted. Counting down keeps the index valid when a re-parented sub
  // drops out of b's list. Subs that are neither of reference kind 1 nor param elements stay with
  // b.
  for (int i = b.SubEDOCount() - 1; i >= 0; --i) {
    TMXTElementDrawObj* sub = b.GetSubEDO(i);
    if (!sub || (sub->GetRefKind() != 1 && !sub->IsParamElement())) continue;
    entry.MovedSubs.emplace_back(sub, sub->GetParentEDO());
    sub->SetParentEDO(&a);
  }
  // Taken while b still has its links; after Delete there would be nothing left to save.
  if (auto* custom = dynamic_cast<TMXTCustomModelEdo*>(&b))
    entry.DeletedB = TLinkAccess::SaveLinks(*custom);
  b.Delete(0);
  return true;
}

// Puts the in-memory state of the merged pairs back, last pair first.
void RestorePairs(std::vector<TPairUndo>& journal) {
  // The survivor of one pair can be the absorbed element of a later one, so the later deletion
  // must be undone before the earlier merge.
  for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
    // The absorbed element comes back first, so that the subs return to a parent that is live
    // again.
    if (it->DeletedB) TLinkAccess::RestoreLinks(*it->DeletedB);
    for (auto sub = it->MovedSubs.rbegin(); sub != it->MovedSubs.rend(); ++sub)
      sub->first->SetParentEDO(sub->second);
    if (it->A->GetParentEDO() != it->SavedParent) it->A->SetParentEDO(it->SavedParent);
    // Assigned into the existing shape object, so that pointers to it stay valid.
    if (auto* shape = it->A->GetShape()) shape->Assign(*it->SavedShape);
  }
  journal.clear();
}

// Each element, from the back, is tried against those before it. A survivor takes the slot of the
// element it absorbed and so is tried again: if C absorbs A in the list A, B, C, the list becomes
// C, B, and B is then tried against C.
bool MergeFaces(std::vector<TMXTElementDrawObj*>& list, std::string* message, bool& merged) {
  TMergeRun run;
  std::vector<TPairUndo> journal;
  // The first element's model brackets the whole run, so the selection is expected to lie in one
  // model.
  auto model = MergeModelOf(*list.front());
  MXTEDOCommon::BeginModelChange(model);
  if (model) model->BeginUpdate();
  // The bracket is closed whatever the restoring of the elements does.
  const auto cancel = [&]() {
    // Memory is restored while the bracket is still open, so that any row writes this causes are
    // discarded with the rest.
    try {
      RestorePairs(journal);
    } catch (...) {
      if (model) model->CancelUpdate();
      MXTEDOCommon::AbandonModelChange(model);
      throw;
    }
    if (model) model->CancelUpdate();
    MXTEDOCommon::AbandonModelChange(model);
  };
  const auto commit = [&]() {
    if (model) model->EndUpdate();
    MXTEDOCommon::EndModelChange(model, MXTEDOCommon::kMergeCaption);
  };
  bool stop = false, refusedByUser = false;
  try {
    for (int index = static_cast<int>(list.size()) - 1; index >= 1 && !stop; --index) {
      for (int idx = index - 1; idx >= 0; --idx) {
        if (MergeFacePair(*list[static_cast<std::size_t>(index)],
                          *list[static_cast<std::size_t>(idx)], message, run, journal)) {
          merged = true;
          list[static_cast<std::size_t>(idx)] = list[static_cast<std::size_t>(index)];
          list.erase(list.begin() + index);
          break;
        }
        // Tested first: a slope refusal clears MayContinue too, and the branch below would end in
        // a commit.
        if (!run.Commit) {
          // The user declined to drop the slopes: nothing of this run is kept.
          stop = true;
          break;
        }
        if (!run.MayContinue && !run.EdgeWarningConfirmed) {
          // The user declined an edge question: what was merged so far stays.
          stop = refusedByUser = true;
          break;
        }
      }
    }
  } catch (...) {
    cancel();
    throw;
  }
  // The merged pairs are committed and the list keeps their survivors, yet the result is false, so
  // MergeEDOs ends with the message left empty.
  if (refusedByUser) {
    commit();
    return false;
  }
  if (run.Commit) {
    commit();
    return true;
  }
  cancel();
  if (message) message->clear();
  merged = false;
  return false;
}

// A function-local static is built on first use, so setting the factory does not depend on the
// order of global initialisers.
TMXTPolyLineNetFactory& NetFactory() {
  static TMXTPolyLineNetFactory factory;
  return factory;
}

// A refusal only skips this pair; if nothing joins, the text of the last refused pair is what the
// user sees.
bool CanMergeLinePair(TMXTElementDrawObj& a, TMXTElementDrawObj& b, std::string* message) {
  const auto refuse = [&](const char* text) {
    if (message) *message = text;
    return false;
  };
  auto* sa = a.GetShape();
  auto* sb = b.GetShape();
  if (!sa || !sb || sa->ClassName() != sb->ClassName()) return refuse(kDrawModeMessage);
  const int type = a.GetElementTypeID();
  if (type != b.GetElementTypeID()) return refuse(kTypeMessage);
  const auto* la = LineShapeOf(a);
  const auto* lb = LineShapeOf(b);
  // Types 8 and 9 skip this test, as does a pair in which either shape has no line.
  if (type != 8 && type != 9 && la && lb && la->GetLine() && lb->GetLine() &&
      la->GetLine()->IsArc() != lb->GetLine()->IsArc())
    return refuse(kArcLineMessage);
  if (MXTEDOCommon::PropsDiffer(a, b)) return refuse(kPropsMessage);
  // The room rule of wall finishes comes with the wall-finish class.
  return true;
}

// A join has to be recorded in the net itself: the two operators made for a pair are dropped at
// once, and the loop after it creates new ones that must show the joined polyline.
bool MergeLines(std::vector<TMXTElementDrawObj*>& list, std::string* message, bool& merged) {
  auto net = MXTEDOCommon::CreatePolyLineNet();
  // Without the node net nothing joins.
  if (!net) return false;
  for (const auto& members : net->GroupNets(list)) {
    const bool more = members.size() > 2;
    for (std::size_t j = 0; j < members.size(); ++j)
      for (std::size_t h = j + 1; h < members.size(); ++h) {
        if (!CanMergeLinePair(*members[j], *members[h], message)) continue;
        auto first = net->CreateOperator(*members[j]);
        auto second = net->CreateOperator(*members[h]);
        if (first->Join(*second, more)) merged = true;
      }
  }
  // Joined elements stand for one polyline, so only the first of them in list order keeps an
  // operator. If two of four elements were joined, three operators remain.
  std::vector<std::unique_ptr<IMXTPolyLineOperator>> kept;
  for (auto* edo : list) {
    auto op = net->CreateOperator(*edo);
    const bool covered =
        std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k->SamePolyLine(*op); });
    if (!covered) kept.push_back(std::move(op));
  }
  std::vector<TMXTElementDrawObj*> survivors;
  for (auto& op : kept) {
    // FirstEDO is read after the write, when the polyline's other elements are gone; the old list
    // may name those, so it is replaced as a whole.
    op->WriteBack();
    survivors.push_back(op->FirstEDO());
  }
  list = std::move(survivors);
  // Once anything has joined, all surviving beams lose their haunches, including those that joined
  // nothing.
  if (merged && !list.empty() &&
      (list.front()->GetElementTypeID() == kBeamType ||
       list.front()->GetElementTypeID() == kMergeFDBeamType))
    for (auto* edo : list)
      if (auto* line = LineShapeOf(*edo)) line->ClearHaunchInfos();
  return merged;
}

}  // namespace

namespace MXTEDOCommon {

// Passing nullptr empties the factory, after which line merges join nothing.
void SetPolyLineNetFactory(TMXTPolyLineNetFactory factory) {
  NetFactory() = std::move(factory);
}

std::unique_ptr<IMXTPolyLineNet> CreatePolyLineNet() {
  // The first pair of brackets fetches the stored function, the second runs it.
  return NetFactory() ? NetFactory()() : nullptr;
}

bool MergeEDOs(std::vector<TMXTElementDrawObj*>& edos, std::string* message) {
  if (message) message->clear();
  if (edos.empty()) return false;
  if (edos.size() == 1) {
    if (message) *message = kSingleMessage;
    return false;
  }
  // A single point element refuses the whole selection, before anything has been changed.
  for (auto* edo : edos)
    if (dynamic_cast<TMXTPointShape*>(edo->GetShape())) {
      if (message) *message = kPointMessage;
      return false;
    }
  bool merged = false;
  // The first element alone chooses the path. A mixed selection is not turned away here; its
  // unlike pairs fail on the class-name test.
  if (MergeFaceOf(*edos.front())) {
    if (!MergeFaces(edos, message, merged)) return false;
  } else {
    MergeLines(edos, message, merged);
  }
  // A specific refusal left by a pair wins over the general text.
  if (!merged) {
    if (message && message->empty()) *message = kFailedMessage;
    return false;
  }
  // If two of five elements were united, four are left and the second text reports 4.
  if (message)
    *message = edos.size() == 1
                   ? std::string(kMergedMessage)
                   : base::Format(kPartlyMergedFormat, {static_cast<int>(edos.size())});
  return true;
}

bool PropsDiffer(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  // Two elements of type 150 count as alike whatever their rows and properties hold.
  if (a.GetElementTypeID() == 150 && b.GetElementTypeID() == 150) return false;
  auto rowA = a.GetEDORecord();
  auto rowB = b.GetEDORecord();
  if (rowA && rowB && rowA->HasField("ElementID") && rowB->HasField("ElementID") &&
      rowA->GetAsInteger("ElementID") != rowB->GetAsInteger("ElementID"))
    return true;
  const auto& va = a.GetPropValues();
  const auto& vb = b.GetPropValues();
  auto da = va ? va->GetPropDataRecord() : nullptr;
  auto db = vb ? vb->GetPropDataRecord() : nullptr;
  // Without property data on both sides there is nothing to compare, and the elements count as
  // alike.
  if (!da || !db) return false;
  // Fields are paired by position, not by name, and only up to the shorter record.
  for (int i = 0; i < da->FieldCount() && i < db->FieldCount(); ++i) {
    auto field = da->Field(i);
    const std::string& name = field->Name();
    // The test finds the letters anywhere in the name and in any case, so a field called "TopElev"
    // is passed over.
    if (base::Pos("ELEV", base::UpperCase(name)) > 0 || base::SameText(name, "AxisOffset"))
      continue;
    if (field->DiffersFrom(db->Field(i)->GetValue())) return true;
  }
  return false;
}

// The first edge with something to lose decides the question, and on that edge the order of the
// tests below does.
std::string GetMergeEdgeWarning(TMXTElementDrawObj& face) {
  auto* shape = MergeFaceOf(face);
  if (!shape || shape->Outline().GetCount() == 0) return {};
  const int edges = shape->Outline().GetItems(0).GetEdgeCount();
  for (int e = 0; e < edges; ++e) {
    IEdgeInfo* info = shape->GetEdgeInfo(e);
    if (!info) continue;
    if (const auto* bedding = dynamic_cast<const TBeddingEdgeInfo*>(info);
        bedding && bedding->GetKind() < 2)
      return kSlopeQuestion;
    if (const auto* rolled = dynamic_cast<const TRolledEdgeFactorEdgeInfo*>(info);
        rolled && rolled->GetFactor() > 0)
      return kRolledQuestion;
    if (const auto* slope = dynamic_cast<const TSlopeFactorEdgeInfo*>(info);
        slope && slope->GetSlopeFactor() > 0)
      return kSlopeFactorQuestion;
    if (const auto* step = dynamic_cast<const TFootStepEdgeInfo*>(info);
        step && step->GetValue() > 0)
      return kFootStepQuestion;
    if (const auto* finish = dynamic_cast<const TFloorFinishEdgeInfo*>(info);
        finish && finish->GetValue() > 0)
      return kFloorFinishQuestion;
    if (const auto* ridge = dynamic_cast<const TRidgeLineEdgeInfo*>(info);
        ridge && ridge->GetIsRidge() != 0)
      return kRolledQuestion;
  }
  return {};
}

// Only one question is returned, that of a before that of b; a yes to it then covers the whole
// run.
std::string GetMergeEdgeWarnings(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  std::string text = GetMergeEdgeWarning(a);
  return text.empty() ? GetMergeEdgeWarning(b) : text;
}

void SplitFirstArcVertex(TMXTFaceShape& shape) {
  if (shape.Outline().GetCount() == 0) return;
  const auto& first = shape.Outline().GetItems(0);
  const int n = first.Count();
  // A circle of two arcs has no third vertex to lie off the line: it is split too.
  if (n < 2) return;
  // Three-point elevations need three vertices that are not in one line. A vertex off the line
  // through the first two ends the check, and the outline stays as it is.
  const geom::THVNLine2d line(first.Point(0), first.Point(1));
  for (int i = 2; i < n; ++i)
    if (geom::THVNPositionFunc2d::PointSegSide(first.Point(i), line) != geom::TPointSide::On)
      return;
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>(shape.Outline());
  auto& polygon = outline->GetItems(0);
  for (int i = 0; i < n; ++i) {
    auto vertex = polygon.Vertex(i);
    if (!vertex.IsArc()) continue;
    // A circle with vertices (-5,0) and (5,0) whose first arc runs counter-clockwise gets the
    // vertex (0,-5). Both halves keep the radius, and the outline has three vertices that span a
    // plane.
    const auto mid = polygon.GetEdge(i)->MiddlePt();
    const auto code = static_cast<int>(vertex.ArcType);
    const auto type = code == 1 || code == 3   ? geom::THVNArcType::CCW
                      : code == 2 || code == 4 ? geom::THVNArcType::CW
                                               : geom::THVNArcType::None;
    polygon.Vertex(i).ArcType = type;
    polygon.Vertices().insert(polygon.Vertices().begin() + i + 1,
                              geom::THVNVertex2d::Arc(mid, type, vertex.Radius));
    break;
  }
  shape.SetOutline(std::move(outline));
  shape.SyncEdgeInfoCount();
}

// The order matters: the kind is set first so that the cast finds a three-point model, and the arc
// is split before the polygon is read, because the split replaces the outline.
void RebuildMergedElevation(TMXTFaceShape& merged, const TMXTFaceShape& saved) {
  if (!HasSlopedModel(saved)) return;
  merged.SetElevKind(fek::ThreePoints);
  SplitFirstArcVertex(merged);
  auto* model = dynamic_cast<TMXT3PtElevInfo*>(&merged.GetFaceElevInfo());
  if (!model || merged.Outline().GetCount() == 0) return;
  const auto& polygon = merged.Outline().GetItems(0);
  if (polygon.Count() < 3) return;
  TMXTVertexElev* points[] = {&model->GetPoint1(), &model->GetPoint2(), &model->GetPoint3()};
  for (int i = 0; i < 3; ++i) {
    points[i]->Index = i;
    // The heights come from the old top at the new vertices. If it rises 1 in 10 along x from 0,
    // the points (0,0), (100,0) and (100,50) get 0, 10 and 10.
    points[i]->Elevation = saved.GetFaceElevInfo().GetElevAt(polygon.Point(i));
  }
}

}  // namespace MXTEDOCommon

}  // namespace mxt
