/*
 * Feeds the project's increment logs from two sources. Row and field events of the business
 * database are traced back to an element and written to the works log, while changes of drawn
 * elements are filtered and passed to a dispatcher that holds the drawing log. Floor rows go to a
 * callback instead, and a change of ground level makes the drawn elements announce a refresh.
 * Opening the files comes before subscribing, and closing ends the subscription first.
 */
#include "projects/proj_increment_log.h"

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/element_draw_obj.h"
#include "projects/business_db.h"

namespace mxt {

namespace {

// The same codes TMXTIncrementLog::Add merges by.
constexpr std::uint8_t kStateAdded = 0;
constexpr std::uint8_t kStateChanged = 1;

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (base::SameText(name, n)) return true;
  return false;
}

// Work rows that name their element directly.
bool IsElementWorkRow(const std::string& table) {
  return IsOneOf(table, {"ElementWorkQty", "NMElementBQWorkQtyItem", "NMElementNormWorkQtyItem",
                         "ElementBQWorkItem", "ElementNormWorkItem"});
}

// Work rows that name it through their work quantity.
bool IsWorkQtyItemRow(const std::string& table) {
  return IsOneOf(table, {"ElementBQWorkQtyItem", "ElementNormWorkQtyItem"});
}

// Asks whether the field exists before testing it for null, so tables without the field can be
// passed too. Callers use -1 for no value.
std::int32_t IncLogIntOr(const zeb::IZEBRecord& record, const char* field, std::int32_t none) {
  return record.HasField(field) && !record.IsNull(field) ? record.GetAsInteger(field) : none;
}

}  // namespace

// The logs are created here but stay closed until OpenFiles, so the handlers can ask IsOpen
// without a null check.
TMXTProjIncrementLog::TMXTProjIncrementLog(std::shared_ptr<zeb::IZEBModel> model,
                                           TMXTEDOContainer* container)
    : FEDOLog(std::make_shared<TMXTIncrementLog>()),
      FWorksLog(std::make_shared<TMXTIncrementLog>()),
      FFloorLog(std::make_unique<TMXTFloorIncrementLog>()),
      FModel(std::move(model)),
      FContainer(container),
      FDispatcher(std::make_unique<TMXTEDOIncLogHelper>(FEDOLog, this)) {}

// An exception leaving a destructor would end the program, so a failing close is dropped.
TMXTProjIncrementLog::~TMXTProjIncrementLog() {
  try {
    Close();
  } catch (...) {
  }
}

void TMXTProjIncrementLog::OpenFiles(const std::string& edoLogFile, const std::string& worksLogFile,
                                     const std::string& floorLogFile) {
  FEDOLog->Open(edoLogFile);
  FWorksLog->Open(worksLogFile);
  FFloorLog->Open(floorLogFile);
  auto db = FModel ? FModel->DatabaseByName(kBusiness) : nullptr;
  // Opening again while subscribed only switches the files; a second subscription would deliver
  // each event twice. Without the business database the logs still open, but no row changes
  // arrive.
  if (!db || FSubscribed) return;
  // The callback holds this, so the subscription must end before the object does; Close, also run
  // by the destructor, sees to that.
  FSubscription = db->SubscribeFields([this](zeb::TZEBDatabaseEvent event, zeb::IZEBRecord& record,
                                             const std::string& table, const std::string& field) {
    if (event == zeb::TZEBDatabaseEvent::FieldChanged)
      FieldChanged(record, table, field);
    else
      RecordChanged(record, table);
  });
  FSubscribed = true;
}

void TMXTProjIncrementLog::Open(const std::string& folder) {
  const std::string base = base::IncludeTrailingPathDelimiter(folder);
  OpenFiles(base + kEDOIncrementLogFile, base + kWorksIncrementLogFile,
            base + kFloorIncrementLogFile);
}

void TMXTProjIncrementLog::Close() {
  if (FSubscribed) {
    if (auto db = FModel ? FModel->DatabaseByName(kBusiness) : nullptr)
      db->Unsubscribe(FSubscription);
    // Cleared even when the database is gone, so the next OpenFiles can subscribe again.
    FSubscribed = false;
  }
  FEDOLog->Close();
  FWorksLog->Close();
  FFloorLog->Close();
}

// Looks up the element's floor first; it stays -1 when the table, the row or the value is missing,
// and the item is logged all the same. Needs a model.
void TMXTProjIncrementLog::AddElementItem(std::int32_t elementID, std::uint8_t state,
                                          std::int16_t flags) {
  std::int32_t floorID = -1;
  if (auto elements = FModel->FindTable(kBusiness, "Element"))
    if (auto element = elements->ByID(elementID)) floorID = IncLogIntOr(*element, "FloorID", -1);
  auto item = TMXTEDOIncLogHelper::MakeElementLogItem(elementID, floorID, state, flags);
  FWorksLog->Add(*item);
}

// Finds the element in one or two steps. An item row with ElementWorkQtyID 12 leads to row 12 of
// ElementWorkQty, and its ElementID, say 40, is logged as changed. The second call passes false,
// so it goes no deeper. A row whose link is missing logs nothing.
void TMXTProjIncrementLog::AddWorkRowItem(zeb::IZEBRecord& record, bool throughWorkQty) {
  if (!throughWorkQty) {
    if (const std::int32_t element = IncLogIntOr(record, "ElementID", -1); element != -1)
      AddElementItem(element, kStateChanged);
    return;
  }
  auto works = FModel->FindTable(kBusiness, "ElementWorkQty");
  const std::int32_t workID = IncLogIntOr(record, "ElementWorkQtyID", -1);
  auto work = works && workID != -1 ? works->ByID(workID) : nullptr;
  if (work) AddWorkRowItem(*work, false);
}

void TMXTProjIncrementLog::RecordChanged(zeb::IZEBRecord& record, const std::string& table) {
  if (!FWorksLog->IsOpen()) return;
  if (IsOneOf(table, {"Element", "NMElement"})) {
    // The floor is read from the record in hand; AddElementItem would search the Element table
    // only, which does not serve NMElement rows.
    auto item = TMXTEDOIncLogHelper::MakeElementLogItem(
        record.ID(), IncLogIntOr(record, "FloorID", -1), kStateAdded, 0);
    FWorksLog->Add(*item);
  } else if (IsElementWorkRow(table)) {
    AddWorkRowItem(record, false);
  } else if (IsWorkQtyItemRow(table)) {
    AddWorkRowItem(record, true);
  } else if (base::SameText(table, "Floor")) {
    if (FFloorChanged) FFloorChanged(record);
  }
}

// For work rows only QtyExpr counts, so edits to their other fields log nothing. Floor rows report
// a change of any field.
void TMXTProjIncrementLog::FieldChanged(zeb::IZEBRecord& record, const std::string& table,
                                        const std::string& field) {
  if (!FWorksLog->IsOpen()) return;
  if (IsElementWorkRow(table)) {
    if (base::SameText(field, "QtyExpr")) AddWorkRowItem(record, false);
  } else if (IsWorkQtyItemRow(table)) {
    if (base::SameText(field, "QtyExpr")) AddWorkRowItem(record, true);
  } else if (base::SameText(table, "Floor")) {
    if (FFloorChanged) FFloorChanged(record);
  } else if (IsOneOf(field, {"GroundElev", "FrozenEarthThickness"}) &&
             base::SameText(table, "ProjInfo")) {
    GroundLevelChanged();
  }
}

void TMXTProjIncrementLog::GroundLevelChanged() {
  auto draws = FModel->FindTable(kBusiness, "ElementDrawObj");
  // A missing table ends the loop at once, and rows without a drawn element are skipped. Nothing
  // is written to a log here directly.
  for (int i = 0; draws && i < draws->Count(); ++i)
    if (TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*draws->Item(i)))
      edo->Changed(edo, eck::Kind(eck::Refresh));
}

// Turns the change kind into the operation codes 0, 1 and 2 that the log merges by. This path
// depends on the drawing log being open, not the works log.
void TMXTProjIncrementLog::EDOChanged(const TMXTEDOChangeInfo& info) {
  if (!info.EDO || !FEDOLog->IsOpen()) return;
  std::uint8_t kind = 0;
  switch (info.Kind) {
    case TMXTEDOChangeKind::Added:
      kind = 0;
      break;
    case TMXTEDOChangeKind::Changed: {
      // A change carries its detail as one byte behind Data, so without it the change cannot be
      // classified and is dropped. Added or removed sub-elements are not logged as a change of
      // this element.
      if (!info.Data) return;
      const std::uint8_t detail = *static_cast<const std::uint8_t*>(info.Data);
      if (detail == eck::SubAdded || detail == eck::SubRemoved) return;
      kind = 1;
      break;
    }
    case TMXTEDOChangeKind::Removed:
      kind = 2;
      break;
    default:
      return;
  }
  // Additions and changes of an element still flagged as new are held back, but a removal always
  // goes through.
  if (kind != 2 && info.EDO->IsNewEDO()) return;
  FDispatcher->Notify(*info.EDO, FContainer, kind);
}

}  // namespace mxt
