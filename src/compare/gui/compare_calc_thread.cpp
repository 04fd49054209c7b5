/*
 * Runs one comparison job on its own thread, from the optional area limit to the finish
 * notification. Execute first has SetCompareRanges turn each side's stored polygons into a set of
 * element ids and mark the side's adapters from it, then takes hold of both element containers and
 * calls the job. Whatever is raised on the way ends as a failed result handed to the finish
 * handler, which therefore has to be set before Start. The range helpers are static and keep no
 * state, so they work without a thread object.
 */
#include "compare/gui/compare_calc_thread.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "base/math_utils.h"
#include "compare/edo_adapter_intf.h"
#include "compare/select_area_store.h"
#include "compare/vpq_project_intf.h"
#include "framework/progress_bar.h"
#include "geom/position.h"
#include "model/core/box3d.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/core/list_wrapper.h"
#include "model/elements/draw_operations.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

// Kinds that are never compared: axes, auxiliary axes, size marks and two helper kinds.
constexpr mxt::TMXTElementTypeSet kNotInAreas = {mxt::ett::AxisGrid, mxt::ett::AssitAxis, 77,
                                                 mxt::ett::SizeMark, 250};
constexpr int kRibbonWindow = 8, kRibbonOpening = 9;

// Narrows the side's elements in two steps: the box tree yields those whose boxes meet the area's
// plan box at any height, then the outline test keeps those that really share area with the
// polygon. Without a box tree, or with an empty plan box, nothing is added.
void AddInArea(mxt::TMXTEDOContainer& elements, const geom::THVNPolygon2d& area,
               std::unordered_set<std::int32_t>& inArea) {
  const geom::THVNBox2d plan = area.Box();
  const auto& tree = elements.GetBoxTreeService();
  if (plan.IsEmpty() || !tree) return;
  mxt::TMXTBox3d box;
  box.MinX = plan.X1;
  box.MinY = plan.Y1;
  box.MaxX = plan.X2;
  box.MaxY = plan.Y2;
  box.MinZ = -mxt::kOpenBound;
  box.MaxZ = mxt::kOpenBound;
  const auto ids = tree->Query(box, false);
  for (int i = 0; ids && i < ids->Count(); ++i) {
    mxt::TMXTElementDrawObj* edo = elements.LoadEDOByID(static_cast<std::int32_t>(ids->Get(i)));
    if (!edo || edo->ParentIsParamElement()) continue;
    // A unit is compared as its composite.
    mxt::TMXTElementDrawObj* subject = edo;
    // From here on the kind and the kept id are the composite's, but the outline tested below
    // stays the unit's own, so a composite counts as inside once one of its units shares area with
    // the polygon.
    if (edo->GetRefKind() == mxt::erk::Unit && edo->GetParentEDO()) subject = edo->GetParentEDO();
    const int type = subject->GetElementTypeID();
    if (kNotInAreas.Contains(type)) continue;
    const auto outline = edo->GetOutline2d();
    if (!outline || !geom::SharesArea(geom::THVNPositionFunc2d::PolyMultiPolyPosition(
                        area, *outline, base::kGeomTolerance)))
      continue;
    // A ribbon window or opening is compared as one piece: its chain's head.
    if (type == kRibbonWindow || type == kRibbonOpening)
      subject = mxt::TMXTEDODrawOperator::GetChainHead(subject);
    // Several units of one composite, or pieces of one ribbon, arrive at the same id; the set
    // keeps it once.
    inArea.insert(subject->GetEDOID());
  }
}

}  // namespace

TVPQCompareCalcThread::TVPQCompareCalcThread(IVPQProject& project,
                                             orva::IORVAProgressBarIntf* progress,
                                             TVPQCompareJob job)
    : FProject(project), FProgress(progress), FJob(std::move(job)) {}

// A std::thread destroyed while still joinable terminates the process, so the join has to come
// before the members go.
TVPQCompareCalcThread::~TVPQCompareCalcThread() {
  WaitFor();
}

void TVPQCompareCalcThread::Start() {
  // The flag is not reset when the thread ends, so an object carries out its job at most once
  // through Start.
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread([this] { Execute(); });
}

void TVPQCompareCalcThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TVPQCompareCalcThread::Execute() {
  bool success = false;
  std::string message;
  // Held for the whole run so that neither side's adapters go away meanwhile.
  std::shared_ptr<IORVAPQEdoContainer> holdA, holdB;
  try {
    if (FProject.GetIsSelectAreaMode()) SetCompareRanges(FProject, FProgress);
    holdA = FProject.GetEdoContainerA(FProgress);
    holdB = FProject.GetEdoContainerB(FProgress);
    if (!FJob) throw std::logic_error("no comparison job");
    success = FJob(FProgress, message);
  } catch (const std::exception& e) {
    success = false;
    if (message.empty()) message = e.what();
  } catch (...) {
    success = false;
  }
  // Called outside the try blocks, so the handler itself must not raise. Both containers are still
  // held while it runs.
  if (FOnFinished) FOnFinished(message, success);
}

void TVPQCompareCalcThread::SetCompareRanges(IVPQProject& project,
                                             orva::IORVAProgressBarIntf* progress) {
  for (const bool isAudit : {true, false}) {
    const TVPQCompareRange range = CompareRange(
        isAudit ? project.GetProjectA() : project.GetProjectB(), StoredAreas(project, isAudit));
    if (auto container = project.GetEdoContainer(isAudit, progress))
      ApplyCompareRange(*container, project.GetIsSelectAreaMode(), range,
                        isAudit ? kMsgSetRangeA : kMsgSetRangeB, progress);
  }
}

std::vector<geom::THVNPolygon2d> TVPQCompareCalcThread::StoredAreas(IVPQProject& project,
                                                                    bool isAudit) {
  std::vector<geom::THVNPolygon2d> areas;
  bool isPoly = false;
  for (const std::string& text : VPQRecordSelectArea::LoadArea(project, isAudit, isPoly)) {
    geom::THVNPolygon2d area;
    for (const geom::THVNVector2d& p : VPQRecordSelectArea::ParsePoints(text)) area.AddLinePoint(p);
    // An area without points is dropped here; kept, it would make the side restricted although
    // nothing can lie inside it.
    if (area.Count() > 0) areas.push_back(std::move(area));
  }
  return areas;
}

TVPQCompareRange TVPQCompareCalcThread::CompareRange(
    mxt::TMXT2008Project4VPQ* side, const std::vector<geom::THVNPolygon2d>& areas) {
  TVPQCompareRange range;
  // Set from the areas alone, even when no element is found: one stored area that touches nothing
  // gives Restricted with an empty InArea, and ApplyCompareRange then marks each adapter of the
  // side as outside.
  range.Restricted = !areas.empty();
  if (side && side->GetEDOContainer())
    for (const auto& area : areas) AddInArea(*side->GetEDOContainer(), area, range.InArea);
  return range;
}

void TVPQCompareCalcThread::ApplyCompareRange(IORVAPQEdoContainer& container, bool areaMode,
                                              const TVPQCompareRange& range,
                                              const std::string& title,
                                              orva::IORVAProgressBarIntf* progress) {
  const int count = container.Count();
  if (progress) {
    progress->ShowText(title);
    progress->Start(count);
  }
  const bool limited = areaMode && range.Restricted;
  for (int i = 0; i < count; ++i) {
    auto adapter = container.GetItem(i);
    if (!adapter) continue;
    // The flag is written for adapters inside and outside alike, so marks from an earlier run do
    // not survive. With InArea {7}, adapter 7 gets true and adapter 9 false; if the side is not
    // limited both get true.
    adapter->SetInArea(!limited || range.InArea.contains(adapter->GetEDOID()));
    if (progress) {
      progress->SetPosition(i);
      progress->ShowText(title + "(" + std::to_string(i) + "/" + std::to_string(count) + ")");
    }
  }
}

}  // namespace vpq
