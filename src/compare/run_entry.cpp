/*
 * Takes one comparison run from the refresh question to the engine's answer. RunComparisonResult
 * has the sources refreshed and the floors checked, gets the ticked floor keys from the dialog
 * hook, then passes the same keys to PrepareRecompute, which drops old results, and to the engine
 * hook, which computes new ones. PrepareRecompute is reached only after the dialog is confirmed,
 * so cancelling there drops no rows. The hooks are one process-wide set shared by all runs.
 */
#include "compare/run_entry.h"

#include <algorithm>

#include "base/dialogs.h"
#include "base/format.h"
#include "compare/compare_data_pool.h"
#include "compare/floor_pairs.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/progress_bar.h"

namespace vpq {

namespace {

// Built on first use, so hooks can be installed even while other static objects are still being
// set up.
TVPQRunHooks& Hooks() {
  static TVPQRunHooks hooks;
  return hooks;
}

// Stand-in of the calculation dialog: every floor pair ticked, OK pressed.
bool TickEveryPair(TVPQProject& project, std::vector<std::string>& chosen, bool& flag1,
                   bool& flag2) {
  // Keys passed in are discarded. Without a floor container the list stays empty, yet the dialog
  // still counts as confirmed.
  chosen.clear();
  if (auto* floors = project.GetFloorContainer())
    for (int i = 0; i < floors->Count(); ++i) chosen.push_back(floors->GetItem(i)->GetCaption());
  flag1 = flag2 = true;
  return true;
}

// Calling an empty std::function throws, hence the test. The end notice is sent from a destructor,
// where an escaping exception ends the process, so a Notify hook must not throw.
void NotifyHooks(int notice) {
  if (Hooks().Notify) Hooks().Notify(notice);
}

// No table or no row counts as unchanged, and IsNewProject masks a raised IsSelectChange.
bool AreaChanged(const zeb::IZEBModel& model) {
  auto table = model.FindTable("VPQ", "SelectSimilarArea");
  if (!table || table->Count() == 0) return false;
  auto row = table->Item(0);
  return row->GetAsBoolean("IsSelectChange") && !row->GetAsBoolean("IsNewProject");
}

// Drops drawn-element rows of floors to compute and rows flagged as dropped; clears the
// kept-row flag of the others.
template <class TRow, bool TRow::*Kept, bool TRow::*Dropped>
void PruneRows(TVPQDynArrayWapper& array,
               const std::function<bool(std::string_view)>& recompute) {
  // In one pass: a rerun drops nearly every row, one Delete each would move the rest each time.
  array.DeleteWhere([&](void* record) {
    // The record arrives untyped, so TRow must be the type the array really holds.
    auto& row = *static_cast<TRow*>(record);
    row.*Kept = false;
    return recompute(row.FloorKey) || row.*Dropped;
  });
}

}  // namespace

// The whole set is replaced: a member left empty in the new set also loses the hook installed
// before.
void SetRunHooks(TVPQRunHooks hooks) {
  Hooks() = std::move(hooks);
}

namespace VPQCommon {

bool RefreshBeforeRun(TVPQProject& project, bool checkChanges,
                      orva::IORVAProgressBarIntf* progress) {
  if (!checkChanges) return true;
  const TVPQSourceChange kind = project.CheckSourceChanges();
  if (kind == scNone) return true;
  // Declining is no failure: the run goes on with the sources as they are loaded.
  if (base::ConfirmDlg(kMsgAskRefresh) != base::kMrYes) return true;
  try {
    if (progress) {
      progress->Start(5);
      progress->ShowText(kMsgRefreshing);
      progress->Step();
    }
    project.RefreshSources(kind);
    if (progress) progress->End();
  } catch (const std::exception& e) {
    // A throw from RefreshSources skips the End above, so the progress display is ended here,
    // before the prompt opens.
    if (progress) progress->End();
    base::ShowPrompt(base::Format(kMsgRefreshFailedReason, {e.what()}));
    return false;
  }
  return true;
}

bool RunComparison(TVPQProject& project, bool checkChanges, orva::IORVAProgressBarIntf* progress) {
  return RunComparisonResult(project, checkChanges, progress) == TVPQRunResult::rrRan;
}

TVPQRunResult RunComparisonResult(TVPQProject& project, bool checkChanges,
                                  orva::IORVAProgressBarIntf* progress) {
  if (!RefreshBeforeRun(project, checkChanges, progress)) return TVPQRunResult::rrFailed;
  std::vector<std::string> chosen;
  auto* floors = project.GetFloorContainer();
  // Mismatched standard floors stop the run, while unpaired floors below only bring a message and
  // the dialog still opens.
  if (floors && !floors->StandardFloorsMatch()) {
    base::ShowPrompt(kMsgStandardFloors);
    return TVPQRunResult::rrNotRun;
  }
  if (floors && !floors->AllFloorsPaired()) base::ShowPrompt(kMsgFloorsChanged);
  bool flag1 = false, flag2 = false;
  // One branch is a plain function, so the result is a new std::function that the reference keeps
  // alive; the dialog therefore runs on a copy of the hook.
  const auto& dialog = Hooks().CalcDialog ? Hooks().CalcDialog : TickEveryPair;
  if (!dialog(project, chosen, flag1, flag2)) return TVPQRunResult::rrNotRun;

  NotifyHooks(kNoticeRunStarting);
  // A destructor does the closing work so that each way out from here on, an exception included,
  // sends the end notice and then frees the backups. The engine's answer is already evaluated by
  // then.
  struct TRunEnd {
    TVPQProject& Project;
    ~TRunEnd() {
      NotifyHooks(kNoticeRunEnded);
      Project.FreeBackups();
    }
  } runEnd{project};
  project.ReloadFloors();
  PrepareRecompute(project, chosen);
  if (!Hooks().RunEngine) return TVPQRunResult::rrNotRun;
  return Hooks().RunEngine(project, flag1, chosen, flag2) ? TVPQRunResult::rrRan
                                                          : TVPQRunResult::rrFailed;
}

// Needs a project with a data pool and a model. The area flags are read before they are lowered at
// the end; the other way round, a changed area would go unnoticed.
void PrepareRecompute(TVPQProject& project, const std::vector<std::string>& chosenFloorKeys) {
  TVPQCompareDataPool& pool = *project.GetCompareDataPool();
  pool.EntProvider(true).ClearGroups();
  pool.EntProvider(false).ClearGroups();
  pool.ForgetFloorCache();
  if (TVPQRoomFinishRelation* relation = pool.RoomFinishRelation()) relation->Clear();

  // The question is asked only when the area changed; any answer but yes leads to pruning by
  // floor.
  const bool clearAll =
      AreaChanged(*project.GetModel()) && base::ConfirmDlg(kMsgAskClearArea) == base::kMrYes;
  if (clearAll) {
    pool.ReportGroups(true).clear();
    pool.ReportGroups(false).clear();
    for (TVPQPoolArray which : {TVPQPoolArray::EDOBill, TVPQPoolArray::NMEDOBill,
                                TVPQPoolArray::EDONorm, TVPQPoolArray::NMEDONorm})
      pool.Array(which).Clear();
  } else {
    // A row goes when its floor was ticked or the pool no longer knows it. With "F1" ticked and
    // "F1" and "F2" known, rows of "F1" and of a vanished "F3" go, and those of "F2" stay.
    const auto recompute = [&](std::string_view floorKey) {
      return std::find(chosenFloorKeys.begin(), chosenFloorKeys.end(), floorKey) !=
                 chosenFloorKeys.end() ||
             !pool.IsKnownFloor(std::string(floorKey));
    };
    for (bool isBill : {true, false}) {
      auto& groups = pool.ReportGroups(isBill);
      // A group is judged by its first record alone; one without records is kept.
      std::erase_if(groups, [&](const auto& group) {
        const auto* first = group->GetFirstRecord();
        return first && recompute(first->Rec.FloorKey);
      });
    }
    // The two flags sit in different members per row type: Item29 and Item30 for bill rows, Item28
    // and Item29 for norm rows.
    for (TVPQPoolArray which : {TVPQPoolArray::EDOBill, TVPQPoolArray::NMEDOBill})
      PruneRows<TVPQEDOCompareBQWorkQtyRecord, &TVPQEDOCompareBQWorkQtyRecord::Item29,
                &TVPQEDOCompareBQWorkQtyRecord::Item30>(pool.Array(which), recompute);
    for (TVPQPoolArray which : {TVPQPoolArray::EDONorm, TVPQPoolArray::NMEDONorm})
      PruneRows<TVPQEDOCompareWorkQtyRecord, &TVPQEDOCompareWorkQtyRecord::Item28,
                &TVPQEDOCompareWorkQtyRecord::Item29>(pool.Array(which), recompute);
  }
  // These arrays are emptied even when only some floors are recomputed; rows of unticked floors
  // survive only in the four arrays above.
  for (TVPQPoolArray which :
       {TVPQPoolArray::EntBill, TVPQPoolArray::FloorBill, TVPQPoolArray::NMEntBill,
        TVPQPoolArray::NMFloorBill, TVPQPoolArray::EntNorm, TVPQPoolArray::FloorNorm,
        TVPQPoolArray::NMEntNorm, TVPQPoolArray::NMFloorNorm, TVPQPoolArray::Bill,
        TVPQPoolArray::Norm})
    pool.Array(which).Clear();

  // From here on a change to the area counts again, since IsNewProject no longer masks it.
  auto area = project.GetModel()->FindTable("VPQ", "SelectSimilarArea");
  if (area && area->Count() > 0) {
    area->Item(0)->SetAsBoolean("IsSelectChange", false);
    area->Item(0)->SetAsBoolean("IsNewProject", false);
  }
  // Keeps the flag changes out of the undo log while the project still asks to be saved.
  project.GetModel()->TakePendingCommand();
  project.MarkModified(true);
}

}  // namespace VPQCommon
}  // namespace vpq
