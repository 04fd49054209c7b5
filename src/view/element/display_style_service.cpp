/*
 * Keeps the display styles of one project's elements: it builds them, saves them and reads single
 * ones back. The constructor reads defaults from the system model's first database and opens a
 * style pool over the project's own DisplayStyle table. The factory works from that pool, and
 * RefreshDisplayStyle asks it, together with the defaults, for an element's style. Row
 * notifications from the observed views arrive in RecordChanged and lead to the same refresh. A
 * missing model or table is tolerated at each step.
 */
#include "view/element/display_style_service.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "edit/log/command_logger.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_change.h"
#include "projects/takeoff_project.h"

namespace view {

namespace {

constexpr std::int32_t kServiceRegionType = 78;
constexpr char kSaveStylesCommand[] = "保存显示样式";

// Null when there is no system model, it has no database, or its first database lacks the table,
// so the defaults must cope with a null table.
std::shared_ptr<zeb::IZEBTable> SystemStyleTable(const std::shared_ptr<zeb::IZEBModel>& sysModel) {
  if (!sysModel || sysModel->DatabaseCount() == 0) return nullptr;
  return sysModel->Database(0)->TableByName("DisplayStyle");
}

}  // namespace

TMXTDisplayStyleService::TMXTDisplayStyleService(const std::shared_ptr<zeb::IZEBModel>& sysModel,
                                                 std::shared_ptr<zeb::IZEBModel> project)
    : FProject(std::move(project)) {
  FDefaults = std::make_unique<TMXTDefDisplayStyles>(SystemStyleTable(sysModel));
  auto table = FProject ? FProject->FindTable("DisplayStyle") : nullptr;
  FPool = std::make_unique<TMXTEDODisplayStylePool>(table ? table->View("") : nullptr);
  AttachTableObservers();
  // The factory is given a reference to the pool, so the pool has to exist before this line, even
  // when the project has no style table.
  FFactory = std::make_unique<TMXTDisplayStyleFactroy>(FProject, *FPool);
}

TMXTDisplayStyleService::~TMXTDisplayStyleService() {
  FPool.reset();
  FDefaults.reset();
  FFactory.reset();
  DetachTableObservers();
}

void TMXTDisplayStyleService::AttachTableObservers() {
  if (!FProject) return;
  for (const char* name : {"Wall_MXT", "Wall_GEO", "Column_GEO"}) {
    auto table = FProject->FindTable(name);
    auto view = table ? table->View("") : nullptr;
    // A project without one of these tables is simply not observed for it.
    if (!view) continue;
    view->RegisterObserver(this);
    // The shared pointer is kept so that the same view can be unregistered later.
    FObserved.push_back(std::move(view));
  }
}

// The views were handed a plain pointer to this service, so each registration has to end before
// the object does; clearing the list makes a second call harmless.
void TMXTDisplayStyleService::DetachTableObservers() {
  for (const auto& view : FObserved) view->UnregisterObserver(this);
  FObserved.clear();
}

void TMXTDisplayStyleService::RefreshDisplayStyle(mxt::TMXTElementDrawObj* edo) {
  // Null is accepted here, which lets RecordChanged pass on its lookup result without checking it.
  if (!edo || edo->GetElementTypeID() == kServiceRegionType) return;
  edo->SetDisplayStyle(FFactory->CreateDisplayStyle(*edo, *FDefaults));
}

void TMXTDisplayStyleService::SaveDisplayStyles() {
  // A model read as submitted keeps its rows, and its log gains no step.
  if (!FPool->Writable()) return;
  // The purge comes before the log call, so unused rows are already gone when the step is logged.
  FPool->PurgeUnusedRows();
  mxt::CommandLogger().LogModelCommand(
      FProject, base::Format(mxt::kUndoCaptionFormat, {kSaveStylesCommand}),
      base::Format(mxt::kRedoCaptionFormat, {kSaveStylesCommand}), 0);
}

// Rows with no table to look in, no DisplayStyleID field or a null in it are passed over silently.
// An id of 12 opens the view "DisplayStyleID=12", and the pool loads what that view holds.
void TMXTDisplayStyleService::LoadDisplayStyle(zeb::IZEBRecord& record) {
  auto table = FPool->View() ? FPool->View()->Table() : nullptr;
  if (!table || !record.HasField("DisplayStyleID") || record.IsNull("DisplayStyleID")) return;
  auto view =
      table->View(base::Format("DisplayStyleID=%d", {record.GetAsInteger("DisplayStyleID")}));
  if (view) FPool->LoadStyles(*view);
}

void TMXTDisplayStyleService::RecordChanged(zeb::IZEBView& view, int index) {
  auto table = view.Table();
  if (!table || !base::SameText(table->Name(), "ElementDrawObj")) return;
  auto row = view.Item(index);
  if (!row) return;
  RefreshDisplayStyle(mxt::MXTElementDrawObj::EDOOfRecord(*row));
}

void InstallDisplayStyles() {
  mxt::MXT2008Project::SetDisplayStyleServiceMaker(
      [](const std::shared_ptr<zeb::IZEBModel>& sysModel,
         const std::shared_ptr<zeb::IZEBModel>& project)
          -> std::shared_ptr<mxt::IMXTDisplayStyleService> {
        // The lambda captures nothing, so the project class can keep it for as long as it likes.
        return std::make_shared<TMXTDisplayStyleService>(sysModel, project);
      });
}

}  // namespace view
