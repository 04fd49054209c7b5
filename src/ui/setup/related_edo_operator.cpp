/*
 * Works out which element types and floors are related to the current selection, lets the user
 * adjust them, and can store the choice in the comparison model. Execute takes the first selected
 * element as the current one and sets its type and floor code, which the load and save methods use
 * as lookup keys. Stored choices win; types fall back to the system model's ElementSubtractDict,
 * and floors to the selection's own floors when the project pairs floors one to one. FRelatedTypes
 * and FFloorCodes hold the result. All access to models goes through FSources, so a caller can
 * supply its own.
 */
#include "ui/setup/related_edo_operator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/str_utils.h"
#include "compare/floor_pairs.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/edo_materials.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "ui/setup/floor_type_chooser.h"

namespace setup {

namespace {

constexpr char kRelatedDatabase[] = "VPQ";

// An element without a floor record gives "", which then serves as its floor code.
std::string FloorCodeOf(const mxt::TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  return floor ? floor->GetAsString("Code") : std::string();
}

void AddCodesOf(mxt::IMXTEDOSelSetService* selSet, std::vector<std::string>& codes) {
  for (int i = 0; selSet && i < selSet->GetCount(); ++i) {
    auto* edo = selSet->GetItem(i);
    if (!edo) continue;
    std::string code = FloorCodeOf(*edo);
    // Codes keep the order in which they are first met. Both selections fill the same list, so a
    // floor selected on both sides appears once.
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
}

// Ids 0..255 of the column in the rows, as a type set.
mxt::TMXTElementTypeSet FillTypeSet(const zeb::IZEBRecordList& rows, const char* field) {
  mxt::TMXTElementTypeSet types;
  for (int i = 0; i < rows.Count(); ++i) types.Include(rows.Item(i)->GetAsInteger(field));
  return types;
}

}  // namespace

std::vector<std::string> SplitDelimitedText(const std::string& text) {
  return mxt::MXTEDOCommon::SplitDelimitedText(text, ',', false);
}

TVPQShowRelatedEDOOperator::TSources TVPQShowRelatedEDOOperator::ForProject(
    const std::shared_ptr<vpq::IVPQProject>& project) {
  TSources sources;
  // A null project, or one that is no IORVABaseProject, leaves CompareModel unset; the load
  // methods then use their fallbacks and the save methods return at once.
  auto* base = dynamic_cast<orva::IORVABaseProject*>(project.get());
  if (base) sources.CompareModel = base->GetModel();
  sources.SystemModel = orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
  vpq::IVPQProject* raw = project.get();
  // The callbacks hold plain pointers and do not keep the project alive. Whoever keeps these
  // sources must also hold the project, as the operator does through FProject.
  sources.IsOneToOne = [raw] {
    auto* floors = raw ? raw->GetFloorContainer() : nullptr;
    return floors && floors->OneToOne();
  };
  sources.SetModified = [base] {
    if (base) base->SetModified(true);
  };
  return sources;
}

TVPQShowRelatedEDOOperator::TVPQShowRelatedEDOOperator(std::shared_ptr<vpq::IVPQProject> project)
    : FProject(std::move(project)), FSources(ForProject(FProject)) {}

TVPQShowRelatedEDOOperator::TVPQShowRelatedEDOOperator(std::shared_ptr<vpq::IVPQProject> project,
                                                       TSources sources)
    : FProject(std::move(project)), FSources(std::move(sources)) {}

mxt::TMXTElementDrawObj* TVPQShowRelatedEDOOperator::FirstSelected(
    mxt::IMXTEDOSelSetService* selSetA, mxt::IMXTEDOSelSetService* selSetB) {
  // Side A wins whenever it has a selection; side B is consulted only when A is null or empty.
  if (selSetA && selSetA->GetCount() > 0) return selSetA->GetItem(0);
  if (selSetB && selSetB->GetCount() > 0) return selSetB->GetItem(0);
  return nullptr;
}

std::vector<std::string> TVPQShowRelatedEDOOperator::FloorCodesFromSelection(
    mxt::IMXTEDOSelSetService* selSetA, mxt::IMXTEDOSelSetService* selSetB) {
  std::vector<std::string> codes;
  AddCodesOf(selSetA, codes);
  AddCodesOf(selSetB, codes);
  return codes;
}

mxt::TMXTElementTypeSet TVPQShowRelatedEDOOperator::LoadDefaultTypes(std::int32_t typeID) const {
  // Without a system model or the table the default is an empty set, not an error.
  auto table =
      FSources.SystemModel ? FSources.SystemModel->FindTable("DB", "ElementSubtractDict") : nullptr;
  if (!table) return {};
  // The dictionary is read in one direction: rows with the given type in ElementTypeID1 supply
  // their ElementTypeID2. With rows (5,3), (5,7) and (3,5), type 5 gives 3 and 7.
  auto rows = table->Select(
      [typeID](zeb::IZEBRecord& row) { return row.GetAsInteger("ElementTypeID1") == typeID; });
  return FillTypeSet(*rows, "ElementTypeID2");
}

bool TVPQShowRelatedEDOOperator::Execute(mxt::IMXTEDOSelSetService* selSetA,
                                         mxt::IMXTEDOSelSetService* selSetB,
                                         const mxt::TMXTElementTypeSet& extra, bool showChooser) {
  auto* first = FirstSelected(selSetA, selSetB);
  // Set before the load calls, which look up by these two members. -1 stands for no current
  // element and also blocks saving.
  FCurrentTypeID = first ? first->GetElementTypeID() : -1;
  FCurrentFloorCode = first ? FloorCodeOf(*first) : std::string();
  LoadRelatedFloors(selSetA, selSetB);
  LoadRelatedTypes();
  // Added after loading, so the extra types join the stored or default ones and do not suppress
  // the fallback to the defaults.
  FRelatedTypes |= extra;
  // Without the chooser the loaded lists are the result, and nothing is written to the model.
  if (!showChooser) return true;

  std::vector<std::string> typeCodes;
  TVPQChooserRun run;
  run.SystemModel = FSources.SystemModel;
  run.Project = FProject.get();
  run.Types = FRelatedTypes;
  // The chooser gets addresses of a local and of members, so they have to outlive the call below.
  run.TypeCodes = &typeCodes;
  run.FloorCodes = &FFloorCodes;
  run.KeepOption = &KeepOption;
  run.Caption = kRelatedChooserCaption;
  const std::int32_t current = FCurrentTypeID;
  // Reverting goes back to the system defaults, without the stored types and without the extra
  // ones passed to Execute.
  run.OnRevert = [this, current](mxt::TMXTElementTypeSet& types) {
    types = LoadDefaultTypes(current);
  };
  // Any result but OK returns before FRelatedTypes is replaced and before anything is saved.
  if (ExecuteFloorAndEntTypeChooser(run) != kChooserOK) return false;
  FRelatedTypes = mxt::MXTCommonUtils::TextToTypeSet(base::Join(typeCodes, ","));
  // KeepOption is read only after the chooser has run, because the chooser was given its address.
  if (KeepOption) {
    SaveRelatedFloors();
    SaveRelatedTypes();
  }
  return true;
}

void TVPQShowRelatedEDOOperator::ResetToDefault() {
  // With KeepOption set, the types and floors of the last run stay in place.
  if (KeepOption) return;
  FRelatedTypes.Clear();
  FFloorCodes.clear();
}

void TVPQShowRelatedEDOOperator::LoadRelatedFloors(mxt::IMXTEDOSelSetService* selSetA,
                                                   mxt::IMXTEDOSelSetService* selSetB) {
  FFloorCodes.clear();
  // The list is already cleared here, so without a current element no floor of an earlier run
  // remains.
  if (FCurrentTypeID == -1) return;
  auto table = FSources.CompareModel
                   ? FSources.CompareModel->FindTable(kRelatedDatabase, kRelatedFloorTable)
                   : nullptr;
  if (table) {
    // Compared as values: no floor Code can change what is selected.
    auto rows = table->Select([this](zeb::IZEBRecord& row) {
      return row.GetAsInteger("ElementTypeID") == FCurrentTypeID &&
             row.GetAsString("FloorCode") == FCurrentFloorCode;
    });
    if (rows->Count() > 0)
      FFloorCodes = SplitDelimitedText(rows->Item(0)->GetAsString("FloorCodes"));
  }
  // A stored row with an empty list is treated like no row. The callback is tested before it is
  // called, as calling an empty std::function throws.
  if (FFloorCodes.empty() && FSources.IsOneToOne && FSources.IsOneToOne())
    FFloorCodes = FloorCodesFromSelection(selSetA, selSetB);
}

void TVPQShowRelatedEDOOperator::LoadRelatedTypes() {
  FRelatedTypes.Clear();
  auto table = FSources.CompareModel
                   ? FSources.CompareModel->FindTable(kRelatedDatabase, kRelatedTypeTable)
                   : nullptr;
  if (table) {
    auto rows = table->Select([this](zeb::IZEBRecord& row) {
      // Types are stored by element type alone, while floors are stored by type and floor code;
      // one type choice therefore serves every floor.
      return row.GetAsInteger("ElementTypeID1") == FCurrentTypeID;
    });
    FRelatedTypes = FillTypeSet(*rows, "ElementTypeID2");
  }
  // Storing an empty set leaves no rows, so it reads back as the defaults.
  if (FRelatedTypes.IsEmpty()) FRelatedTypes = LoadDefaultTypes(FCurrentTypeID);
}

// Runs a change and takes the model's pending command before and after it, dropping both results,
// so the change leaves none pending. CompareModel is dereferenced without a test; both save
// methods check it first.
void TVPQShowRelatedEDOOperator::StoreQuietly(const std::function<void()>& change) {
  auto& model = *FSources.CompareModel;
  model.TakePendingCommand();
  try {
    change();
  } catch (...) {
    // The command is also taken when the change throws. The exception then goes on to the caller,
    // and SetModified is not reached.
    model.TakePendingCommand();
    throw;
  }
  model.TakePendingCommand();
  if (FSources.SetModified) FSources.SetModified();
}

void TVPQShowRelatedEDOOperator::SaveRelatedFloors() {
  if (FCurrentTypeID == -1 || !FSources.CompareModel) return;
  auto table = FSources.CompareModel->FindTable(kRelatedDatabase, kRelatedFloorTable);
  if (!table) return;
  StoreQuietly([&] {
    auto rows = table->Select([this](zeb::IZEBRecord& row) {
      return row.GetAsInteger("ElementTypeID") == FCurrentTypeID &&
             row.GetAsString("FloorCode") == FCurrentFloorCode;
    });
    // Old rows go first, so one row remains per type and floor code. Counting down keeps the
    // indexes still to come valid even if deleting shortens the list.
    for (int i = rows->Count() - 1; i >= 0; --i) table->Delete(*rows->Item(i));
    std::string text;
    for (const auto& code : FFloorCodes) text += code + "\r\n";
    auto row = table->NewRecord();
    row->SetAsInteger("ElementTypeID", FCurrentTypeID);
    row->SetAsString("FloorCode", FCurrentFloorCode);
    row->SetAsString("FloorCodes", text);
    table->Append(row);
  });
}

void TVPQShowRelatedEDOOperator::SaveRelatedTypes() {
  if (FCurrentTypeID == -1 || !FSources.CompareModel) return;
  auto table = FSources.CompareModel->FindTable(kRelatedDatabase, kRelatedTypeTable);
  if (!table) return;
  StoreQuietly([&] {
    auto rows = table->Select([this](zeb::IZEBRecord& row) {
      return row.GetAsInteger("ElementTypeID1") == FCurrentTypeID;
    });
    for (int i = rows->Count() - 1; i >= 0; --i) table->Delete(*rows->Item(i));
    // One row per related type: current type 5 with types 3 and 7 is written as (5,3) and (5,7),
    // the form LoadRelatedTypes reads back.
    for (int id : FRelatedTypes.Members()) {
      auto row = table->NewRecord();
      row->SetAsInteger("ElementTypeID1", FCurrentTypeID);
      row->SetAsInteger("ElementTypeID2", id);
      table->Append(row);
    }
  });
}

}  // namespace setup
