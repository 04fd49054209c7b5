/*
 * Copies records from a source model into a target model as a bound rule directs. Execute prepares
 * a way back, by snapshot or transaction, and starts a TRun, which goes through the target tables
 * in rule order and passes source records through ProcessSource, FindTarget, Write and Assign. The
 * run remembers which target records were made of which source record, so later references can
 * become target keys; referenced tables therefore have to come first. Expression texts are
 * buffered and set after the last table. Failures go to Report, whose answer decides between going
 * on, giving up and rolling back.
 */
#include "platform/data_transfer.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/data_source.h"
#include "platform/data_source_expr.h"
#include "platform/data_transfer_rule.h"
#include "platform/expr_data.h"
#include "platform/model_stream.h"
#include "platform/zeb_utils.h"

namespace zeb {

namespace {

using TRecordPtr = std::shared_ptr<IZEBRecord>;

// GoOn covers the answers ignore and continue. Abort raises inside Report, and the remaining
// answers become Abandon; what is then given up, a field, a record or the run, is up to the
// caller.
enum class TAnswer { GoOn, Abandon };

// A target record made of a source record: 0 new, 1 overridden.
struct TMade {
  TRecordPtr Record;
  int Kind = 0;
};
using TMadeList = std::vector<TMade>;

// An expression text waiting to be set when every record is in place.
struct TBuffered {
  // Null when the text came from a rule's expression and not from a source field.
  std::shared_ptr<IZEBField> SourceField;
  // For a new record, Import points this at the stored record once the table has taken it.
  TRecordPtr Record;
  int Field = -1;
  std::string Text;
};

// Null and invalid count as false, and so does a float or text result. An integer holds when it is
// not 0, so 2 holds.
bool TransferHolds(const IXIRData& value) {
  if (value.GetIsNull() || value.GetIsInvalid()) return false;
  const int type = XIRBaseType(value.GetDataType());
  if (type == ZEBUtils::edtBoolean) return value.GetAsBoolean();
  if (type == ZEBUtils::edtInteger || type == ZEBUtils::edtInt64) return value.GetAsInt64() != 0;
  return false;
}

bool IsNumeric(TZEBDataType type) {
  const auto category = DataTypeCategory(type);
  return category == TZEBTypeCategory::Integer || category == TZEBTypeCategory::Float ||
         category == TZEBTypeCategory::Int64;
}

// A locate value in the form of the target field's data type.
base::Variant ConvertForField(const base::Variant& value, const IZEBFieldSchema& field) {
  // Null and empty values are passed on unconverted, so they are looked up as such.
  if (value.IsNullOrEmpty()) return value;
  const int type = static_cast<int>(NormalizeDataType(field.DataType()));
  const bool text = value.Type() == base::VarType::String;
  if (type >= 2 && type <= 6 && text) return base::Variant(base::StrToInt64(value.AsString()));
  if (type == 7 && text) return base::Variant(base::StrToFloat(value.AsString()));
  // Unlike the codes above, this one also reworks values that are already numbers, so that the
  // lookup compares them at the field's own number of decimals.
  if (type == 8) {
    const double number = text ? base::StrToFloat(value.AsString()) : value.AsDouble();
    return base::Variant(ZEBUtils::RoundTo(field.Props().Decimals, number));
  }
  return value;
}

// Rethrows the failure being handled with prefix before its message, keeping its kind.
[[noreturn]] void RethrowWithPrefix(const std::string& prefix) {
  try {
    // This needs a failure being handled: a bare throw outside a catch handler ends the program.
    // The rollback kind is rebuilt as itself so that callers can still tell it apart, and an
    // EZEBException keeps its error number.
    throw;
  } catch (const EZEBRollbackException& e) {
    throw EZEBRollbackException(prefix + e.Message());
  } catch (const EZEBException& e) {
    throw EZEBException(prefix + e.Message(), e.ErrorNumber());
  } catch (const std::exception& e) {
    throw EZEBException(prefix + e.what(), -1);
  }
}

}  // namespace

// ---- one run --------------------------------------------------------------------------------

// Compiled in a batch, this file is an included one, where GCC takes a class of the
// program holding this file's own (anonymous namespace) types for a fault; alone it
// does not warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
class TZEBDataTransfer::TRun {
 public:
  TRun(TZEBDataTransfer& owner, TZEBDataTransferRule& rule) : T(owner), R(rule) {}

  // The outer loop follows the target tables, the inner one the table rules in their own order.
  // This fixes which made records exist when a later table translates its references, so
  // reordering the target tables changes which keys can be found.
  void RunAll() {
    auto& targets = R.TargetTables();
    const int count = targets.Count();
    for (int i = 0; i < count; ++i) {
      TZEBTargetTable* entry = targets.Item(i);
      for (int r = 0; r < R.TableRuleCount(); ++r) {
        if (R.TableRule(r)->Target == entry) RunTableRule(*R.TableRule(r));
      }
      if (T.OnProgress) T.OnProgress(i + 1, count);
    }
  }

  // Runs once after RunAll, because a text may name records that are only created by a later table
  // rule. Records deleted or detached since they were buffered are skipped. OnSetExpression sees
  // the text before it is set.
  void SetExpressions() {
    auto buffer = std::move(FBuffer);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    FBuffer.clear();
    for (auto& item : buffer) {
      if (!item.Record || item.Record->IsDeleted() || item.Record->IsDetached()) continue;
      auto field = item.Record->Field(item.Field);
      std::string text = item.Text;
      if (T.OnSetExpression) T.OnSetExpression(item.SourceField, field, text);
      try {
        field->SetExprText(text);
      } catch (const std::exception& e) {
        TZEBDataTransferContext context;
        context.TargetRecord = item.Record;
        context.TargetField = field;
        context.TargetFieldName = field->Name();
        context.SourceField = item.SourceField;
        context.Empty = false;
        auto table = item.Record->Table();
        // The answer is not looked at: after a failing text the loop goes on with the next one,
        // and only abort, which raises inside Report, stops it.
        Report(kTransferErrorAssign, ErrorNumberOf(e),
               base::Format("表[%s]字段[%s]赋值错误，%s",
                            {table ? table->Name() : std::string(), field->Name(), e.what()}),
               nullptr, context, kAnswerContinue);
      }
    }
  }

 private:
  static int ErrorNumberOf(const std::exception& e) {
    auto* zeb = dynamic_cast<const EZEBException*>(&e);
    return zeb ? zeb->ErrorNumber() : -1;
  }

  // ---- table rules ----

  void RunTableRule(TZEBTableRule& rule) {
    TZEBSourceTable* source = rule.Source;
    TZEBTargetTable* target = rule.Target;
    if (!source || !target || !source->Enabled) return;
    // The records are listed before the first RunOver, so rows that a pass adds or removes do not
    // shift the loops below. A missing table gives an empty list.
    auto snapshot = [](const std::shared_ptr<IZEBTable>& table) {
      std::vector<TRecordPtr> records;
      for (int i = 0; table && i < table->Count(); ++i) records.push_back(table->Item(i));
      return records;
    };
    if (!source->IsNested() && !target->IsNested()) {
      RunOver(rule, source->Table, target->Table, nullptr);
    } else if (source->IsNested() && !target->IsNested()) {
      // The nested tables of all the masters are poured one after another into the same plain
      // target table.
      for (auto& master : snapshot(source->OwnerTable)) {
        RunOver(rule, master->NestedTable(source->NestedFieldName), target->Table, nullptr);
      }
    } else if (!source->IsNested()) {
      // The whole source table is gone through once for each owner; ProcessSource then uses the
      // rule's MasterLinks to keep the records that belong to that owner. Without links there is
      // no such selection.
      for (auto& owner : snapshot(target->OwnerTable)) {
        RunOver(rule, source->Table, owner->NestedTable(target->NestedFieldName), owner);
      }
    } else {
      // With both sides nested, the owner is the record made of the source master in the target's
      // owner table. A master that produced none there is passed over with its details, so the
      // rule for the owner table must have run earlier and have recorded its results with AddMade.
      for (auto& master : snapshot(source->OwnerTable)) {
        if (!source->MasterEntry) break;
        TRecordPtr owner;
        for (auto& made : MadeOf(source->MasterEntry, *master)) {
          if (made.Record->Table() == target->OwnerTable) {
            owner = made.Record;
            break;
          }
        }
        if (owner) {
          RunOver(rule, master->NestedTable(source->NestedFieldName),
                  owner->NestedTable(target->NestedFieldName), owner);
        }
      }
    }
  }

  void RunOver(TZEBTableRule& rule, const std::shared_ptr<IZEBTable>& sourceTable,
               const std::shared_ptr<IZEBTable>& targetTable, const TRecordPtr& ownerTarget) {
    if (!sourceTable || !targetTable) return;
    // These fields describe the current pass and are read by the methods below, down to Condition
    // and Context. They are set before the try because the handler at its end names both tables
    // from them.
    FRule = &rule;
    FSource = rule.Source;
    FTarget = rule.Target;
    FSourceTable = sourceTable;
    FTargetTable = targetTable;
    FOwnerTarget = ownerTarget;
    try {
      // A source that is an SQL query gets an empty filter; its Filter text is not applied.
      const std::string filter = FSource->IsSQL ? std::string() : base::Trim(FSource->Filter);
      auto view = sourceTable->View(filter);
      if (!view) {
        throw EZEBException(
            base::Format("表[%s]过滤条件[%s]非法", {FSource->FullName(), FSource->Filter}), -1);
      }
      // Comes before the first record is processed, so lookups in this pass cannot return what an
      // earlier pass made in this same target table.
      ResetMade();
      if (T.OnBeforeTable) T.OnBeforeTable(view, targetTable);
      std::vector<TRecordPtr> records;
      if (sourceTable->IsTree()) {
        // Parents before their children, in the rows of a data source over the view.
        TZEBDataSource rows;
        // Row order matters for a tree: a child's parent key can only be translated when the
        // parent has already been processed and recorded.
        rows.GetViewNodes().AddByForeignKey(view);
        rows.Open();
        for (int i = 0; i < rows.GetRowNodes().GetCount(); ++i) {
          records.push_back(rows.GetRowNodes().GetItem(i)->Record);
        }
        // The records were copied out as shared pointers, so the rows can be closed before they
        // are processed.
        rows.Close();
      } else {
        for (int i = 0; i < view->Count(); ++i) records.push_back(view->Item(i));
      }
      for (auto& record : records) ProcessSource(record);
      if (T.OnAfterTable) T.OnAfterTable(view, targetTable);
    } catch (...) {
      RethrowWithPrefix(base::Format("[%s] -> [%s] 导入错误\r\n详细信息: ",
                                     {FSource->FullName(), FTarget->FullName()}));
    }
  }

  // ---- made records ----

  // The made records of a source record (empty when none).
  const TMadeList& MadeOf(const TZEBSourceTable* entry, const IZEBRecord& record) {
    static const TMadeList kNone;
    auto byEntry = FMade.find(entry);
    if (byEntry == FMade.end()) return kNone;
    // Source records are identified by their table and their position in it, not by key. The
    // source tables must therefore keep their order from AddMade to the last lookup. A record
    // without a position has no entry.
    auto byTable = byEntry->second.find(record.Table().get());
    const int index = record.Index();
    if (byTable == byEntry->second.end() || index < 0 ||
        index >= static_cast<int>(byTable->second.size())) {
      return kNone;
    }
    return byTable->second[index];
  }

  void AddMade(const IZEBRecord& source, const TRecordPtr& target, int kind) {
    auto& lists = FMade[FSource][source.Table().get()];
    const int index = source.Index();
    if (index < 0) return;
    // The list is indexed by source position, so it grows as needed: position 4 in a list of 3
    // makes it 5 long, with empty entries between.
    if (index >= static_cast<int>(lists.size())) lists.resize(index + 1);
    lists[index].push_back(TMade{target, kind});
  }

  // A table rule starts: the records made earlier of these source records in this target
  // table are forgotten (those made in other target tables stay: later rules may refer to
  // them).
  void ResetMade() {
    auto& lists = FMade[FSource][FSourceTable.get()];
    // Only grows the list, never shortens it, so what other target tables recorded at higher
    // positions stays.
    lists.resize(std::max<std::size_t>(lists.size(), FSourceTable->Count()));
    const IZEBTableSchema* schema = FTarget->Schema.get();
    for (auto& list : lists) {
      std::erase_if(list, [schema](const TMade& made) { return &made.Record->Schema() == schema; });
    }
  }

  // The key of the record made of source in the table of schema; -1 when none. kind gets how
  // it was made.
  std::int32_t MadeKey(const TZEBSourceTable* entry, const IZEBRecord& source,
                       const IZEBTableSchema* schema, int* kind = nullptr, bool* found = nullptr) {
    // When several records were made of one source record in this table, the first one that is not
    // deleted gives the key. Callers that must tell "none" from a key pass found.
    for (const auto& made : MadeOf(entry, source)) {
      if (&made.Record->Schema() != schema || made.Record->IsDeleted()) continue;
      if (kind) *kind = made.Kind;
      if (found) *found = true;
      return made.Record->ID();
    }
    if (found) *found = false;
    return -1;
  }

  // The source record a reference field of record names, in the entry of its table.
  static TRecordPtr Referenced(const TZEBSourceTable* entry, const IZEBRecord& record, int field) {
    // A null reference names no record. Otherwise the field's integer is taken as the ID of a
    // record in the entry's table.
    if (!entry || !entry->Table || field < 0 || record.IsNull(field)) return nullptr;
    return entry->Table->ByID(record.GetAsInteger(field));
  }

  // ---- one source record ----

  void ProcessSource(const TRecordPtr& source) {
    // A nested target takes only source records that refer to what became its owner.
    if (FTarget->IsNested() && !FSource->IsNested() && !FRule->MasterLinks.empty() &&
        FOwnerTarget) {
      // One matching link is enough. Each link field is followed to the source record it names,
      // and the target records made of that one are compared with the current owner.
      bool taken = false;
      for (const auto& link : FRule->MasterLinks) {
        for (int field : link.FieldIndexes) {
          auto referenced = Referenced(link.Entry, *source, field);
          if (!referenced) continue;
          for (const auto& made : MadeOf(link.Entry, *referenced)) {
            if (made.Record->IsSame(*FOwnerTarget)) taken = true;
          }
        }
      }
      if (!taken) return;
    }
    if (FSource->AllowIgnore && SkippedForOverriddenMaster(*source)) return;
    // -1 means that no level rule matched and the parent key is left to the field rules. The first
    // matching rule wins, so their order counts.
    int level = -1;
    for (auto& levelRule : FRule->RecordLevelRules) {
      if (Condition(levelRule->Match.get(), levelRule->MatchExpr, "", *source)) {
        level = levelRule->Level;
        break;
      }
    }
    auto& recordRules = FRule->RecordRules;
    // All record rules are tried, so one source record can produce several target records. A
    // record that matches a rule is written by it; only one that does not match is offered to that
    // rule's extend rules.
    for (int i = 0; i < recordRules.Count(); ++i) {
      TZEBRecordRule* rule = recordRules.Item(i);
      if (Condition(rule->Match.get(), rule->MatchExpr, "", *source)) {
        int mode = 0;
        bool overrideRecord = true;
        TRecordPtr target = FindTarget(*rule, source, mode, overrideRecord);
        if (target) Write(*rule, source, target, mode, overrideRecord, level);
        continue;
      }
      auto& extends = *rule->ExtendRecordRules;
      for (int e = 0; e < extends.Count(); ++e) {
        TZEBRecordRule* extend = extends.Item(e);
        if (!Condition(extend->Match.get(), extend->MatchExpr, "", *source)) continue;
        // An extend rule continues the record its main rule handled last. For example, row 1
        // matches the main rule and becomes target X; row 2 fails that condition but matches the
        // extend rule, so its fields are written onto X. This depends on the source order, and
        // level -1 keeps X at its place in the tree.
        if (rule->LastTargetRecord && rule->LastTargetRecord->Exists()) {
          Override(*extend, source, rule->LastTargetRecord, -1);
        } else {
          Report(kTransferErrorExtend, -1, "扩展记录没有匹配的主记录", nullptr,
                 Context(source, nullptr, nullptr), kAnswerIgnore);
        }
      }
    }
  }

  // Follows each foreign key of the source to the record it names. If the first target record made
  // of that one was overridden and not newly created, and its entry asks for it, the detail is
  // left out.
  bool SkippedForOverriddenMaster(const IZEBRecord& source) {
    const IZEBFieldSchemas& fields = FSource->Schema->Fields();
    for (int f = 0; f < fields.Count(); ++f) {
      auto field = fields.Item(f);
      if (field->Kind() != TZEBFieldKind::fkForeignKey) continue;
      TZEBSourceTable* entry = R.SourceTables().FindReferenced(*field);
      if (!entry || !entry->IgnoreDetailRecordWhenOverride) continue;
      auto referenced = Referenced(entry, source, f);
      if (!referenced) continue;
      const auto& made = MadeOf(entry, *referenced);
      if (!made.empty() && made.front().Kind == 1) return true;
    }
    return false;
  }

  TRecordPtr FindTarget(TZEBRecordRule& rule, const TRecordPtr& source, int& mode,
                        bool& overrideRecord) {
    TRecordPtr found;
    // Mode 0 creates, mode 1 overrides what is located, and mode 2 overrides if something is
    // located and creates otherwise. On return a 2 has been settled as 1 or 0, which is what Write
    // and AddMade expect.
    mode = FTarget->TransMode;
    if (FTargetTable->Kind() == TZEBTableKind::Property) {
      // A property table is always overridden in its first record, whatever the configured mode;
      // an empty one gives no target.
      found = FTargetTable->Count() > 0 ? FTargetTable->Item(0) : nullptr;
      mode = 1;
    } else if (mode == 0) {
      found = FTargetTable->NewRecord();
    } else if (mode == 1 || mode == 2) {
      found = Locate(rule, *source);
      bool unused = false;
      if (T.OnLocate) T.OnLocate(source, FTargetTable, found, unused, overrideRecord);
      // Decided only after OnLocate has been called. In mode 1 a record that was not found stays
      // null, and ProcessSource then writes nothing.
      if (mode == 2) {
        if (found) {
          mode = 1;
        } else {
          found = FTargetTable->NewRecord();
          mode = 0;
        }
      }
    }
    // Set even when nothing was found, so that an extend rule cannot attach to the target of an
    // earlier source record.
    rule.LastTargetRecord = found;
    return found;
  }

  TRecordPtr Locate(TZEBRecordRule& rule, const IZEBRecord& source) {
    std::vector<std::string> names;
    std::vector<base::Variant> values;
    try {
      for (TZEBFieldRule* field : rule.EffectiveFieldRules) {
        // Only the rules marked as match keys take part; names and values are filled in step,
        // since Locate pairs them by position.
        if (!field->IsMatchKeyField) continue;
        auto target = FTarget->Schema->Fields().Item(field->TargetFieldIndex);
        base::Variant value;
        bool mapped = false;
        // A reference is looked up by its translated key. If source customer 7 became target
        // record 12, the search uses 12. If nothing was made of it, the source value is used as it
        // is.
        if (field->SourceIsReference && field->TargetIsReference && field->SourceReferenced) {
          if (auto referenced =
                  Referenced(field->SourceReferenced, source, field->SourceFieldIndex)) {
            bool made = false;
            const std::int32_t key = MadeKey(field->SourceReferenced, *referenced,
                                             field->TargetReferencedSchema.get(), nullptr, &made);
            if (made) {
              value = key;
              mapped = true;
            }
          }
        }
        if (!mapped && !SourceValue(*field, source, value)) return nullptr;
        names.push_back(target->Name());
        values.push_back(ConvertForField(value, *target));
      }
      // Without a key field there is nothing to search by, which counts as not found; mode 2 then
      // creates a record.
      if (names.empty()) return nullptr;
      return FTargetTable->Locate(base::Join(names, ";"), values);
    } catch (const base::Exception&) {
      return nullptr;  // a failing lookup finds nothing
    }
  }

  void Write(TZEBRecordRule& rule, const TRecordPtr& source, TRecordPtr target, int mode,
             bool overrideRecord, int level) {
    bool written = false;
    if (mode == 0) {
      // The table may hand back another object than the one filled, so target is replaced before
      // it is recorded below.
      target = Import(rule, source, target, level);
      written = target != nullptr;
      if (written) rule.LastTargetRecord = target;
    } else if (mode == 1) {
      // When overriding is switched off for this record, it still counts as written. Its fields
      // stay untouched, but it is recorded, so later references to the source record resolve to
      // it.
      written = overrideRecord ? Override(rule, source, target, level) : true;
    }
    // Recorded only when a later table needs the link; mode is 0 or 1 here and becomes the Kind.
    if (written && FTarget->HasLaterDependent) AddMade(*source, target, mode);
  }

  // ---- import and override ----

  bool RequiredPresent(TZEBRecordRule& rule, const TRecordPtr& source, const TRecordPtr& target,
                       bool import) {
    // Checks the required fields before the first assignment, so a record given up here has not
    // been changed by this rule. A required field whose condition does not hold would stay
    // unassigned, and that is what gets reported.
    for (TZEBFieldRule* field : rule.EffectiveFieldRules) {
      if (!field->IsRequired || !(import ? field->IsImportField : field->IsOverrideField)) continue;
      const bool holds = import ? Condition(field->Import.get(), field->ImportCondition,
                                            field->ImportError, *target)
                                : Condition(field->Override.get(), field->OverrideCondition,
                                            field->OverrideError, *target);
      if (holds) continue;
      auto context = Context(source, target, field);
      if (Report(
              kTransferErrorRequired, -1,
              base::Format("表[%s]字段[%s]没赋值", {FTarget->FullName(), field->TargetFieldName}),
              field, context, kAnswerContinue) != TAnswer::GoOn) {
        return false;
      }
    }
    return true;
  }

  TRecordPtr Import(TZEBRecordRule& rule, const TRecordPtr& source, const TRecordPtr& record,
                    int level) {
    if (!RequiredPresent(rule, source, record, true)) return nullptr;
    // Texts buffered from here on belong to this record. If the mark is 5 and Assign adds two,
    // giving up the record cuts the buffer back from 7 to 5, so no text is set later on a record
    // that was never stored.
    const std::size_t mark = FBuffer.size();
    if (!Assign(rule, source, record, 0, level)) {
      FBuffer.resize(mark);
      return nullptr;
    }
    auto context = Context(source, record, nullptr);
    int position = -1;
    bool accept = true;
    if (T.OnBeforeAddRecord) T.OnBeforeAddRecord(record, context, position, accept);
    if (!accept) {
      FBuffer.resize(mark);
      return nullptr;
    }
    bool handled = false;
    // A handler that reports the record as handled has dealt with storing it; the table is then
    // not touched here, and the record passed in counts as the stored one.
    if (T.OnAddRecord) T.OnAddRecord(record, context, handled);
    TRecordPtr stored = record;
    if (!handled) {
      try {
        stored =
            position >= 0 ? FTargetTable->Insert(position, record) : FTargetTable->Append(record);
      } catch (const std::exception& e) {
        // GoOn here means dropping this record and going on with the next. Otherwise the insert
        // failure itself is rethrown and ends the run.
        if (Report(kTransferErrorInsert, ErrorNumberOf(e), e.what(), nullptr, context,
                   kAnswerSkip) != TAnswer::GoOn) {
          throw;
        }
        FBuffer.resize(mark);
        return nullptr;
      }
      // The buffered texts were noted against the record being filled; they must be set on the one
      // the table holds.
      for (std::size_t i = mark; i < FBuffer.size(); ++i) FBuffer[i].Record = stored;
    }
    context.TargetRecord = stored;
    if (T.OnAfterAddRecord) T.OnAfterAddRecord(stored, context);
    return stored;
  }

  bool Override(TZEBRecordRule& rule, const TRecordPtr& source, const TRecordPtr& record,
                int level) {
    auto context = Context(source, record, nullptr);
    bool goOn = true;
    if (T.OnBeforeOverride) T.OnBeforeOverride(record, context, goOn);
    // A declined or abandoned override returns false, so Write does not record it as made.
    if (!goOn) return false;
    if (!RequiredPresent(rule, source, record, false)) return false;
    const std::size_t mark = FBuffer.size();
    if (!Assign(rule, source, record, 1, level)) {
      FBuffer.resize(mark);
      return false;
    }
    if (T.OnAfterOverride) T.OnAfterOverride(record, context);
    return true;
  }

  // The value of a field rule's source on the record: the source field, or its expression.
  // false (after reporting) when it cannot be evaluated.
  bool SourceValue(TZEBFieldRule& field, const IZEBRecord& source, base::Variant& value) {
    // A false result is left to the caller: Assign reports it, while Locate gives up the search. A
    // rule with neither a field nor an expression also ends there.
    if (field.SourceFieldIndex >= 0) {
      value = source.GetValue(field.SourceFieldIndex);
      return true;
    }
    if (field.Source) {
      try {
        auto data = field.Source->Evaluate(&source);
        if (!data->GetIsInvalid()) {
          // A null result is a proper value and returns true; only an invalid or failing
          // evaluation counts as no value.
          value = data->GetIsNull() ? base::Variant::Null() : data->GetAsVariant();
          return true;
        }
      } catch (const base::Exception&) {
      }
    }
    return false;
  }

  // false: the record is abandoned.
  bool Assign(TZEBRecordRule& rule, const TRecordPtr& source, const TRecordPtr& record, int mode,
              int level) {
    // The conditions are evaluated on the target record, all of them before the first field is
    // written, so none of them sees a value assigned by this pass.
    std::vector<TZEBFieldRule*> taking;
    for (TZEBFieldRule* field : rule.EffectiveFieldRules) {
      const bool takes =
          mode == 0
              ? field->IsImportField && Condition(field->Import.get(), field->ImportCondition,
                                                  field->ImportError, *record)
              : field->IsOverrideField && Condition(field->Override.get(), field->OverrideCondition,
                                                    field->OverrideError, *record);
      if (takes) taking.push_back(field);
    }
    // 1. references: keys of the records made of the records the source refers to
    std::vector<std::pair<TZEBFieldRule*, std::int32_t>> keys;
    // Keys are only collected in this loop and written in the next one. The detail checks below
    // can therefore abandon the record before a field has changed.
    for (TZEBFieldRule* field : taking) {
      if (!field->TargetIsReference) continue;
      auto context = Context(source, record, field);
      const IZEBTableSchema* refSchema = field->TargetReferencedSchema.get();
      std::int32_t key = -1;
      if (field->IsOwnKey()) {
        // The key of what this same source record became in another target table, as when one
        // source row is split over two tables.
        key = MadeKey(FSource, *source, refSchema);
      } else if (field->IsMasterKey()) {
        auto owner = FSourceTable->OwnerRecord();
        // For a nested source table, the key of what its owner record became.
        if (owner && FSource->MasterEntry) key = MadeKey(FSource->MasterEntry, *owner, refSchema);
      } else if (field->SourceIsReference && field->SourceReferenced) {
        TZEBSourceTable* entry = field->SourceReferenced;
        if (auto referenced = Referenced(entry, *source, field->SourceFieldIndex)) {
          int kind = 0;
          bool made = false;
          key = MadeKey(entry, *referenced, refSchema, &kind, &made);
          // Nothing was made of the referenced record: its entry can demand that details without a
          // match are left out. Otherwise key stays -1 and the reference is cleared below.
          if (!made && entry->IgnoreDetailRecordWhenNotMatch) return false;
          if (made && kind == 1 && entry->IgnoreDetailRecordWhenOverride && FSource->AllowIgnore) {
            return false;
          }
        }
      } else {
        base::Variant value;
        if (!SourceValue(*field, *source, value)) {
          if (Report(kTransferErrorEvaluate, -1,
                     base::Format("源表[%s]表达式[%s]求值错误",
                                  {FSource->FullName(), field->SourceExpr}),
                     field, context, kAnswerContinue) != TAnswer::GoOn) {
            return false;
          }
          // Without an entry in keys, the field keeps the value it has.
          continue;
        }
        // Here the value is taken directly as a key of the target, so it is checked against the
        // referenced table before use. An empty value means no reference.
        key = value.IsNullOrEmpty() ? -1 : value.AsInteger();
        auto refTable = refSchema ? refSchema->Table() : nullptr;
        if (key != -1 && refTable && !refTable->ByID(key)) {
          if (Report(kTransferErrorAssign, -1,
                     base::Format("源表[%s]非法外键字段值[%d]", {FSource->FullName(), key}), field,
                     context, kAnswerContinue) != TAnswer::GoOn) {
            continue;  // the field keeps its value
          }
          key = -1;
        }
      }
      keys.emplace_back(field, key);
    }
    for (auto& [field, key] : keys) {
      try {
        auto target = record->Field(field->TargetFieldIndex);
        // -1 stands for no record. A required field is not set to null; it keeps what it holds.
        if (key != -1) {
          target->SetAsInteger(key);
        } else if (!target->Schema()->Props().Required) {
          target->SetNull();
        }
      } catch (const std::exception& e) {
        if (!AssignFailed(*field, source, record, e)) return false;
      }
    }
    // 2. the parent key from the record level
    if (FTarget->ParentKeyFieldIndex >= 0 && level != -1) {
      const int parentKey = FTarget->ParentKeyFieldIndex;
      bool placed = level == 0;
      try {
        if (level == 0) {
          record->SetNull(parentKey);
        } else {
          // Searches backwards for the nearest record that settles the place: one on the same
          // level lends its parent key, one a level higher becomes the parent. With levels 0, 1,
          // 2, 2 in the table, a new record of level 1 skips both 2s and shares the parent of the
          // 1. With levels 0, 1, a record of level 3 stops at the 1, which is above level 2, and
          // is reported as unplaced.
          for (int i = FTargetTable->Count() - 1; i >= 0; --i) {
            auto candidate = FTargetTable->Item(i);
            // When overriding, the record is itself in the table and must not become its own
            // sibling or parent.
            if (candidate->IsSame(*record)) continue;
            const int candidateLevel = candidate->TreeLevel();
            if (candidateLevel == level) {
              record->SetValue(parentKey, candidate->GetValue(parentKey));
              placed = true;
            } else if (candidateLevel == level - 1) {
              record->SetAsInteger(parentKey, candidate->ID());
              placed = true;
            }
            if (placed || candidateLevel < level - 1) break;
          }
        }
      } catch (const std::exception& e) {
        // Raised and not reported, so a failure in this step ends the run without asking OnError
        // for an answer.
        throw EZEBException(base::Format("表[%s]记录级别非法，%s", {FTarget->FullName(), e.what()}),
                            ErrorNumberOf(e));
      }
      if (!placed &&
          Report(kTransferErrorLevel, -1, base::Format("表[%s]记录级别非法", {FTarget->FullName()}),
                 nullptr, Context(source, record, nullptr), kAnswerContinue) != TAnswer::GoOn) {
        return false;
      }
    }
    // 3. the other fields, in rule order
    for (TZEBFieldRule* field : taking) {
      if (field->TargetIsReference) continue;
      auto target = record->Field(field->TargetFieldIndex);
      if (target->IsReadOnly()) continue;  // fields that cannot be written are left alone
      auto context = Context(source, record, field);
      std::shared_ptr<IZEBField> sourceField =
          field->SourceFieldIndex >= 0 ? source->Field(field->SourceFieldIndex) : nullptr;
      try {
        if (field->CopiesExpression()) {
          // An expression field receives the source's text and not its value. The text waits in
          // the buffer until all tables are done; a field of another kind gets the value at once.
          if (target->Kind() == TZEBFieldKind::fkExpr) {
            FBuffer.push_back(TBuffered{sourceField, record, field->TargetFieldIndex,
                                        sourceField->GetExprText()});
          } else {
            ZEBUtils::AssignFieldValue(*sourceField, *target, false, false);
          }
          continue;
        }
        base::Variant value;
        if (!SourceValue(*field, *source, value)) {
          if (Report(kTransferErrorEvaluate, -1,
                     base::Format("源表[%s]表达式[%s]求值错误",
                                  {FSource->FullName(), field->SourceExpr}),
                     field, context, kAnswerContinue) != TAnswer::GoOn) {
            return false;
          }
          continue;
        }
        context.Value = value;
        if (value.IsNullOrEmpty()) {
          // An empty source value clears the field, unless it is required; then the old value
          // stays.
          if (!target->Schema()->Props().Required) target->SetNull();
        } else if (value.Type() == base::VarType::String && IsNumeric(target->DataType())) {
          if (target->Kind() == TZEBFieldKind::fkExpr) {
            FBuffer.push_back(
                TBuffered{sourceField, record, field->TargetFieldIndex, value.AsString()});
          } else {
            target->SetValue(base::Variant(ToNumber(value.AsString())));
          }
        } else {
          target->SetValue(value);
        }
      } catch (const std::exception& e) {
        if (!AssignFailed(*field, source, record, e)) return false;
      }
    }
    return true;
  }

  bool AssignFailed(TZEBFieldRule& field, const TRecordPtr& source, const TRecordPtr& record,
                    const std::exception& e) {
    // The bare throw passes on the exception being handled, so this method may only be called from
    // a catch block. A rollback request must not be turned into a field error that could be
    // answered with continue.
    if (dynamic_cast<const EZEBRollbackException*>(&e)) throw;
    return Report(kTransferErrorAssign, ErrorNumberOf(e),
                  base::Format("表[%s]字段[%s]赋值错误，%s",
                               {FTarget->FullName(), field.TargetFieldName, e.what()}),
                  &field, Context(source, record, &field), kAnswerContinue) == TAnswer::GoOn;
  }

  // ---- conditions, context, errors ----

  // An empty condition holds; one that cannot be evaluated counts as false and is logged.
  bool Condition(const TZEBRecordExpr* expr, const std::string& text, const std::string& error,
                 const IZEBRecord& record) {
    // A text without a compiled expression falls through to the log, with the caller's error as
    // the reason. A valid result that is false or null returns false without a log entry.
    if (base::Trim(text).empty()) return true;
    std::string reason = error;
    if (expr) {
      try {
        auto value = expr->Evaluate(&record);
        if (!value->GetIsInvalid()) return TransferHolds(*value);
        reason = "节点值非法";
      } catch (const base::Exception& e) {
        reason = e.Message();
      }
    }
    T.AppendLog(base::Format("源表：%s \r\n目标表：%s\r\n表达式%s求值异常，原因：%s",
                             {FSource->FullName(), FTarget->FullName(), text, reason}));
    return false;
  }

  TZEBDataTransferContext Context(const TRecordPtr& source, const TRecordPtr& target,
                                  TZEBFieldRule* field) {
    TZEBDataTransferContext context;
    context.SourceTableName = FSource ? FSource->FullName() : std::string();
    context.TargetTableName = FTarget ? FTarget->FullName() : std::string();
    context.SourceRecord = source;
    context.TargetRecord = target;
    if (field) {
      context.SourceExpr = field->SourceExpr;
      context.TargetFieldName = field->TargetFieldName;
      // The fields are looked up only where the rule has an index for them; a rule based on an
      // expression leaves SourceField unset.
      if (target && field->TargetFieldIndex >= 0)
        context.TargetField = target->Field(field->TargetFieldIndex);
      if (source && field->SourceFieldIndex >= 0) {
        context.SourceField = source->Field(field->SourceFieldIndex);
        if (auto schema = context.SourceField->Schema())
          context.SourceFieldCaption = schema->Caption();
      }
    }
    context.Empty = false;
    return context;
  }

  TAnswer Report(int kind, int errorNumber, const std::string& message, TZEBFieldRule* field,
                 const TZEBDataTransferContext& context, int defaultAnswer) {
    int answer = defaultAnswer;
    // The handler is asked before the message is logged, and the answer is acted on after that, so
    // an abort still leaves its cause in the log.
    if (T.OnError) T.OnError(kind, errorNumber, answer, context);
    T.AppendLog(message);
    if (answer == kAnswerAbort) throw EZEBRollbackException();
    if (answer != kAnswerIgnore && answer != kAnswerContinue) return TAnswer::Abandon;
    // A failure on a required field also means that the field goes without its value, so after a
    // go-on answer the handler is asked a second time, now about the missing field. Both answers
    // must allow going on.
    if (kind != kTransferErrorRequired && field && field->IsRequired) {
      answer = defaultAnswer;
      if (T.OnError) T.OnError(kTransferErrorRequired, -1, answer, context);
      if (answer == kAnswerAbort) throw EZEBRollbackException();
      if (answer != kAnswerIgnore && answer != kAnswerContinue) return TAnswer::Abandon;
    }
    return TAnswer::GoOn;
  }

  TZEBDataTransfer& T;
  TZEBDataTransferRule& R;
  // Source entry, then source table, then position in that table, each position with the target
  // records made of it. The table level is needed because one nested entry covers a separate table
  // for each master.
  std::map<const TZEBSourceTable*, std::unordered_map<const IZEBTable*, std::vector<TMadeList>>>
      FMade;
  // Shared by all the table rules of a run and emptied by SetExpressions at the end.
  std::vector<TBuffered> FBuffer;
  TZEBTableRule* FRule = nullptr;
  TZEBSourceTable* FSource = nullptr;
  TZEBTargetTable* FTarget = nullptr;
  std::shared_ptr<IZEBTable> FSourceTable;
  std::shared_ptr<IZEBTable> FTargetTable;
  // The record that owns the nested target table of this pass; null for a plain target.
  TRecordPtr FOwnerTarget;

  friend class TZEBDataTransfer;
};
#pragma GCC diagnostic pop

// ---- the run object -------------------------------------------------------------------------

TZEBDataTransfer::TZEBDataTransfer(TZEBDataTransferRule* rule)
    : LogFileName(base::GetExePath() + "ZEBDataTransfer.Log"), FRule(rule) {}

TZEBDataTransfer::~TZEBDataTransfer() {
  // The rule is deleted only when ownership was handed over; otherwise the caller must keep it
  // alive as long as this object uses it.
  if (OwnsRule) delete FRule;
}

void TZEBDataTransfer::AppendLog(const std::string& message) const {
  // An empty file name turns logging off. The file is opened and closed for each message, so
  // entries written before a failure are kept.
  if (LogFileName.empty()) return;
  std::ofstream out(LogFileName, std::ios::app);
  if (!out) return;  // a log that cannot be written does not stop the run
  const std::time_t now = std::time(nullptr);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  out << stamp << " " << message << "\n";
}

// Reads a formatted amount: "$1,234.50" becomes 1234.5, and blank text becomes 0. Text that is
// still no number without its commas and currency signs raises error 17.
double TZEBDataTransfer::ToNumber(std::string_view text) {
  std::string clean = base::Trim(text);
  if (clean.empty()) return 0;
  for (const char* sign : {",", "$", "￥"})
    clean = base::StringReplace(clean, sign, "", true, false);
  // Trimmed again, because removing a sign can leave a space in front, as in "$ 12".
  clean = base::Trim(clean);
  double value = 0;
  if (!base::TryStrToFloat(clean, value)) throw EZEBException("数据类型不匹配", 17);
  return value;
}

namespace {

// Puts the data part of a model back as it was written into snapshot.
void RestoreData(IZEBModel& model, base::TMemoryStream& snapshot, TZEBState state) {
  // The order matters: the model is in the load state while its tables are emptied and refilled,
  // the stream goes back to its start because writing left it at the end, and the wanted state is
  // set last.
  model.SetState(TZEBState::Load);
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    auto db = model.Database(d);
    for (int t = 0; t < db->TableCount(); ++t) db->Table(t)->DeleteAll();
  }
  snapshot.SetPosition(0);
  TZEBModelStreamBuilder::ReadData(snapshot, model);
  model.SetState(state);
}

}  // namespace

void TZEBDataTransfer::Execute(std::shared_ptr<IZEBModel> source, std::shared_ptr<IZEBModel> target,
                               bool loadState, bool setFinalState, bool rollback) {
  if (!FRule) throw EZEBException("数据转换规则为空", -1);
  // Binding comes before the target is touched, so a rule that fails to bind leaves its state and
  // data alone.
  FRule->Bind(source, target);
  // Taken before the switch to the load state, since a restore must go back to this one.
  const TZEBState saved = target->State();
  if (loadState) target->SetState(TZEBState::Load);
  std::unique_ptr<base::TMemoryStream> snapshot;
  bool transaction = false;
  if (rollback) {
    // A target that is being loaded is protected by a copy of its data, another one by a
    // transaction. Only one of the two is active in a run.
    if (loadState || saved == TZEBState::Load) {
      snapshot = std::make_unique<base::TMemoryStream>();
      TZEBModelStreamBuilder::WriteData(*snapshot, *target);
    } else {
      target->BeginTransaction();
      transaction = true;
    }
  }
  try {
    // A new TRun for each execution starts without made records or buffered texts from an earlier
    // one.
    TRun run(*this, *FRule);
    run.RunAll();
    run.SetExpressions();
    // Still inside the try, so a failing change of state is rolled back like a failing transfer.
    if (setFinalState && target->State() != TZEBState::Ready) target->SetState(TZEBState::Ready);
    if (transaction) {
      // Cleared before the commit: if Commit itself raises, the handler below does not call
      // Rollback as well.
      transaction = false;
      target->Commit();
    }
  } catch (...) {
    // Without rollback the exception simply goes on to the caller, and the target keeps what was
    // written so far.
    if (rollback) {
      std::string failure;
      try {
        if (snapshot) {
          RestoreData(*target, *snapshot, saved);
        } else if (transaction) {
          target->Rollback();
        }
      } catch (const std::exception& e) {
        failure = e.what();
      } catch (...) {
        failure = "未知错误";
      }
      if (!failure.empty()) {
        // The target is not as it was: both failures are reported.
        std::string cause = "未知错误";
        try {
          // Raises the original failure once more, only to read its message; the handlers for the
          // failed restore have ended by now, so it is again the current exception.
          throw;
        } catch (const std::exception& e) {
          cause = e.what();
        } catch (...) {
        }
        throw EZEBException(base::Format("%s\r\n回滚失败: %s", {cause, failure}), -1);
      }
    }
    // After a successful restore the caller gets the original exception, with its type and error
    // number unchanged.
    throw;
  }
}

}  // namespace zeb
