/*
 * Keeps edit controls in step with one engine record: a data source passes its current record to
 * the registered handlers, and each handler turns it into text, enabled state and read-only state
 * on its control. On a new record a handler rebuilds its expression evaluators, whose listeners
 * then refresh the control without the data source taking part. Committed text takes the opposite
 * path, from the control into the field, after which the value is shown again and the resulting
 * command is handed to a log callback. Data source and handlers point at each other without
 * ownership, so joining and leaving go through SetDataSource, which keeps both sides consistent.
 */
#include "ui/grids/record_data_source.h"

#include <algorithm>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "platform/zeb_exception.h"

namespace grids {

namespace {

std::shared_ptr<zeb::IZEBTable> TableOf(const std::shared_ptr<zeb::IZEBRecord>& record) {
  return record ? record->Table() : nullptr;
}

// A missing, null, invalid or unconvertible value counts as false. Under an enable expression that
// disables the control; under a read-only expression it leaves the control writable.
bool ValueAsBoolean(const std::shared_ptr<zeb::IZEBExprEvaluator>& evaluator) {
  std::shared_ptr<zeb::IXIRData> value = evaluator->Value();
  if (!value || value->GetIsNull() || value->GetIsInvalid()) return false;
  try {
    return value->GetAsBoolean();
  } catch (const base::Exception&) {
    return false;
  }
}

}  // namespace

// ---- data source -------------------------------------------------------------------------

TZEBRecordDataSource::~TZEBRecordDataSource() {
  // Handlers detach themselves from the list while they are told.
  const std::vector<TZEBControlHandler*> handlers = FHandlers;
  for (TZEBControlHandler* handler : handlers) handler->SetDataSource(nullptr);
  // The subscribed callback holds a bare pointer to this object, so the subscription must end
  // before the object does.
  Unwatch();
}

void TZEBRecordDataSource::Watch(const std::shared_ptr<zeb::IZEBTable>& table) {
  Unwatch();
  std::shared_ptr<zeb::IZEBDatabase> database = table ? table->Database() : nullptr;
  if (!database) return;
  const std::string tableName = table->Name();
  // The subscription reports events of the whole database, so the callback filters by event kind
  // and table name. The name is captured by value and does not depend on the table handle staying
  // alive.
  FWatchId =
      database->Subscribe([this, tableName](zeb::TZEBDatabaseEvent event, zeb::IZEBRecord& record,
                                            const std::string& name) {
        if (event == zeb::TZEBDatabaseEvent::RecordDeleted && name == tableName)
          RecordRemoved(record);
      });
  // The strong reference keeps the database available for Unsubscribe; the table is held weakly,
  // so the watch does not prolong its life.
  FWatchedDatabase = database;
  FWatchedTable = table;
}

void TZEBRecordDataSource::Unwatch() {
  if (FWatchedDatabase) FWatchedDatabase->Unsubscribe(FWatchId);
  FWatchedDatabase.reset();
  FWatchedTable.reset();
}

void TZEBRecordDataSource::SetRecord(const std::shared_ptr<zeb::IZEBRecord>& record) {
  // Handles are compared, not keys: another handle of the same row counts as a change and
  // refreshes the controls.
  if (record == FRecord) return;
  std::shared_ptr<zeb::IZEBTable> oldTable = TableOf(FRecord);
  std::shared_ptr<zeb::IZEBTable> newTable = TableOf(record);
  // Moving between two records of one table keeps the existing subscription; only a change of
  // table, or to or from no record, touches it.
  if (FRecord && (!record || newTable != oldTable)) Unwatch();
  if (record && (!FRecord || newTable != oldTable)) Watch(newTable);
  FRecord = record;
  // FRecord is already set here, so a handler that joins during the loop picks up the new record.
  // The copy keeps the iteration valid when the list changes meanwhile.
  const std::vector<TZEBControlHandler*> handlers = FHandlers;
  for (TZEBControlHandler* handler : handlers) handler->SetRecord(record);
}

void TZEBRecordDataSource::AddControl(TZEBControlHandler* handler) {
  if (std::find(FHandlers.begin(), FHandlers.end(), handler) != FHandlers.end())
    throw zeb::EZEBException("控件已存在", 70);
  FHandlers.push_back(handler);
}

void TZEBRecordDataSource::RemoveControl(TZEBControlHandler* handler) {
  auto it = std::find(FHandlers.begin(), FHandlers.end(), handler);
  if (it == FHandlers.end()) throw zeb::EZEBException("控件不存在", 71);
  FHandlers.erase(it);
}

void TZEBRecordDataSource::RecordRemoved(const zeb::IZEBRecord& record) {
  // The engine may hand over another handle of the same record.
  if (FRecord && FRecord->IsSame(record)) SetRecord(nullptr);
}

// ---- control handler ---------------------------------------------------------------------

TZEBControlHandler::TZEBControlHandler(IZEBControlStub* control) : FControl(control) {}

TZEBControlHandler::~TZEBControlHandler() {
  try {
    SetDataSource(nullptr);
  } catch (const base::Exception&) {
  }
  // SetDataSource returns early when no source was set, yet SetRecord may have been called
  // directly. The evaluators can therefore still hold listeners that point at this handler.
  Release(FDisplayEvaluator, FDisplayListener);
  Release(FEnableEvaluator, FEnableListener);
  Release(FReadOnlyEvaluator, FReadOnlyListener);
}

void TZEBControlHandler::SetDataSource(TZEBRecordDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) FDataSource->RemoveControl(this);
  FDataSource = source;
  if (FDataSource) {
    FDataSource->AddControl(this);
    // Takes over the source's current record at once, so a control that joins late does not wait
    // for the next change.
    SetRecord(FDataSource->GetRecord());
  } else {
    SetRecord(nullptr);
  }
}

// Evaluators are rebuilt before the control hears of the record, because the three calls after
// RecordChanged read them. With a null record they are all released, leaving the control empty,
// disabled and read-only.
void TZEBControlHandler::SetRecord(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (record == FRecord) return;
  FRecord = record;
  PrepareDisplay();
  PrepareEnable();
  PrepareReadOnly();
  FControl->RecordChanged(record);
  ShowValue();
  ApplyEnable();
  ApplyReadOnly();
}

void TZEBControlHandler::SetDisplayExpr(const std::string& text) {
  const std::string trimmed = base::Trim(text);
  if (base::SameText(trimmed, FDisplayExpr)) return;
  FDisplayExpr = trimmed;
  PrepareDisplay();
  ShowValue();
}

void TZEBControlHandler::SetEnableExpr(const std::string& text) {
  SetStateExpr(FEnableExpr, text);
}

void TZEBControlHandler::SetReadOnlyExpr(const std::string& text) {
  SetStateExpr(FReadOnlyExpr, text);
}

void TZEBControlHandler::SetStateExpr(std::string& target, const std::string& text) {
  const std::string trimmed = base::Trim(text);
  if (base::SameText(trimmed, target)) return;
  target = trimmed;
  PrepareEnable();
  PrepareReadOnly();
  ApplyEnable();
  ApplyReadOnly();
}

std::shared_ptr<zeb::IZEBField> TZEBControlHandler::GetField() const {
  if (!FRecord || FFieldName.empty()) return nullptr;
  return FRecord->Field(FFieldName);
}

std::string TZEBControlHandler::FieldText() const {
  std::shared_ptr<zeb::IZEBField> field = GetField();
  if (!field) return {};
  return field->Kind() == zeb::TZEBFieldKind::fkExpr ? field->GetExprText()
                                                     : field->GetDisplayText();
}

void TZEBControlHandler::Release(std::shared_ptr<zeb::IZEBExprEvaluator>& evaluator,
                                 zeb::TZEBHandlerId& id) {
  if (evaluator) evaluator->RemoveListener(id);
  evaluator.reset();
  id = {};
}

// The old evaluator is released even when no new one follows. A null evaluator is the sign for
// ShowValue, ApplyEnable and ApplyReadOnly to use their defaults.
void TZEBControlHandler::Prepare(std::shared_ptr<zeb::IZEBExprEvaluator>& evaluator,
                                 zeb::TZEBHandlerId& id, const std::string& text,
                                 std::function<void()> listener) {
  Release(evaluator, id);
  if (!FRecord || text.empty()) return;
  evaluator = FRecord->CreateEvaluator(text);
  if (evaluator) id = evaluator->AddListener(std::move(listener));
}

// With no display expression the field name itself is compiled, so a plainly bound control also
// follows its field through an evaluator.
void TZEBControlHandler::PrepareDisplay() {
  Prepare(FDisplayEvaluator, FDisplayListener, GetDisplayExpr(), [this] { ShowValue(); });
}

void TZEBControlHandler::PrepareEnable() {
  Prepare(FEnableEvaluator, FEnableListener, FEnableExpr, [this] { ApplyEnable(); });
}

void TZEBControlHandler::PrepareReadOnly() {
  Release(FReadOnlyEvaluator, FReadOnlyListener);
  if (!FRecord) return;
  // The handler's own expression wins over the one in the field's schema. With neither, the
  // evaluator stays null and a control with a record is writable.
  std::string text = FReadOnlyExpr;
  if (text.empty())
    if (std::shared_ptr<zeb::IZEBField> field = GetField())
      if (std::shared_ptr<zeb::IZEBFieldSchema> schema = field->Schema())
        text = schema->Props().ReadOnlyExpr;
  if (text.empty()) {
    ApplyReadOnly();
    return;
  }
  Prepare(FReadOnlyEvaluator, FReadOnlyListener, text, [this] { ApplyReadOnly(); });
}

void TZEBControlHandler::ShowValue() {
  if (FDisplayEvaluator) {
    std::shared_ptr<zeb::IXIRData> value = FDisplayEvaluator->Value();
    FControl->SetControlText(value && !value->GetIsNull() ? value->GetAsString() : std::string());
    return;
  }
  FControl->SetControlText(FieldText());
}

void TZEBControlHandler::ApplyEnable() {
  if (FEnableEvaluator)
    FControl->SetControlEnabled(ValueAsBoolean(FEnableEvaluator));
  else
    FControl->SetControlEnabled(FRecord != nullptr);
}

void TZEBControlHandler::ApplyReadOnly() {
  if (FReadOnlyEvaluator)
    FControl->SetControlReadOnly(ValueAsBoolean(FReadOnlyEvaluator));
  else
    FControl->SetControlReadOnly(FRecord == nullptr);
}

bool TZEBControlHandler::CommitText(const std::string& text, const std::string& lastShown,
                                    const TZEBControlLogCommandEvent& log, void* sender) {
  std::shared_ptr<zeb::IZEBField> field = GetField();
  // An unchanged text, say "12" committed over a shown "12", causes no write and so no command to
  // log.
  if (text == lastShown || !field) {
    ShowValue();
    return false;
  }
  // If the engine refuses the text by raising, the lines below are skipped: the value is not shown
  // again and nothing is logged.
  if (field->Kind() == zeb::TZEBFieldKind::fkExpr)
    field->SetExprText(text);
  else
    field->SetAsString(text);
  ShowValue();
  LogLastCommand(log, sender);
  return true;
}

void TZEBControlHandler::LogLastCommand(const TZEBControlLogCommandEvent& log, void* sender) {
  std::shared_ptr<zeb::IZEBField> field = GetField();
  std::shared_ptr<zeb::IZEBRecord> record = field ? field->Record() : nullptr;
  std::shared_ptr<zeb::IZEBTable> table = TableOf(record);
  std::shared_ptr<zeb::IZEBModel> model = table ? table->Model() : nullptr;
  // Checked before the command is taken, so without a log callback the pending command stays with
  // the model.
  if (!model || !log) return;
  if (std::shared_ptr<zeb::IZEBCommand> command = model->TakePendingCommand())
    log(sender, model, command);
}

}  // namespace grids
