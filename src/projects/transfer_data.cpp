/*
 * Gives an element its work-quantity rows in the project model, either from the library defaults
 * through a rule-driven transfer or by duplicating the rows of another element. In the first way
 * the transfer reads and writes the same model, and callbacks filter each proposed row, fix its
 * references and remember the stored rows so that later child rows can find their parents. In the
 * second way, copy passes run table by table, each handing its map of old to new ids to the next.
 * Both ways need parents handled before children, since a reference can only be rewritten once the
 * parent's new id is known.
 */
#include "projects/transfer_data.h"

#include <unordered_map>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir_literal.h"
#include "platform/data_transfer_rule.h"
#include "projects/business_db.h"

namespace mxt {

namespace {

// Null stands for both a missing ProjInfo table and an empty one, so callers must test the result
// before reading project settings.
std::shared_ptr<zeb::IZEBRecord> FirstProjInfo(zeb::IZEBModel& model) {
  auto table = model.FindTable(kBusiness, "ProjInfo");
  return table && table->Count() > 0 ? table->Item(0) : nullptr;
}

// An integer field of a row; -1 when the row lacks the field or it is null.
std::int32_t IntOrNone(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsInteger(field) : -1;
}

// Marks rows with a record tag for the life of the object; unmarks them when it ends, also
// when the run between fails.
class TTagged {
 public:
  explicit TTagged(std::shared_ptr<zeb::IZEBView> view) : FView(std::move(view)) { Set(1); }
  ~TTagged() { Set(0); }
  TTagged(const TTagged&) = delete;
  TTagged& operator=(const TTagged&) = delete;

 private:
  // Walks the view by index and does nothing for a null view. Unmarking writes 0, so a tag the
  // rows carried before the marking is not restored.
  void Set(std::int64_t tag) {
    for (int i = 0; FView && i < FView->Count(); ++i) FView->Item(i)->SetTag(tag);
  }
  std::shared_ptr<zeb::IZEBView> FView;
};

}  // namespace

// The three parts are joined as they are, with no delimiter added between them, so each must bring
// its own.
std::string AddElementWorkQtyRuleFileName() {
  return base::GetExePath() + kWorkQtyConfigFolder + kAddElementWorkQtyRuleFile;
}

// ---- TMXTTransferData ----

TMXTTransferData::TMXTTransferData(std::shared_ptr<zeb::IZEBModel> sourceModel,
                                   const std::string& ruleFileName,
                                   std::shared_ptr<zeb::IZEBModel> targetModel)
    : FSourceModel(std::move(sourceModel)),
      FTargetModel(std::move(targetModel)),
      FRuleFileName(ruleFileName),
      FRule(std::make_unique<zeb::TZEBDataTransferRule>()) {
  FRule->LoadFromFile(ruleFileName);
  // The rule is loaded before it is bound to the two models, and only then handed to the transfer,
  // which gets a raw pointer and does not own it.
  FRule->Bind(FSourceModel, FTargetModel);
  FTransfer = std::make_unique<zeb::TZEBDataTransfer>(FRule.get());
}

TMXTTransferData::~TMXTTransferData() {
  // The transfer goes first because it was built on the raw pointer to FRule; the other order
  // would leave it pointing at a freed rule.
  FTransfer.reset();
  FRule.reset();
}

// Callbacks are handed to the transfer here, at the start of the run, so a caller must assign them
// before calling Execute. Those left unset are not forwarded.
void TMXTTransferData::Execute(bool loadState, bool rollback) {
  zeb::TZEBDataTransfer& t = *FTransfer;
  if (OnProgress) t.OnProgress = OnProgress;
  if (OnBeforeInsert)
    t.OnBeforeAddRecord = [this](const std::shared_ptr<zeb::IZEBRecord>& record,
                                 const zeb::TZEBDataTransferContext& context, int& position,
                                 bool& accept) {
      // The engine's callback passes position before accept, while OnBeforeInsert takes accept
      // before position; this wrapper swaps them. Both are references, so the handler's answers
      // reach the engine.
      OnBeforeInsert(record, context, accept, position);
    };
  if (OnAfterInsert) t.OnAfterAddRecord = OnAfterInsert;
  if (OnBeforeUpdate)
    t.OnBeforeOverride = [this](const std::shared_ptr<zeb::IZEBRecord>& record,
                                const zeb::TZEBDataTransferContext& context,
                                bool& goOn) { OnBeforeUpdate(record, context, goOn); };
  if (OnAfterUpdate) t.OnAfterOverride = OnAfterUpdate;
  if (OnExpressionField) t.OnSetExpression = OnExpressionField;
  t.Execute(FSourceModel, FTargetModel, loadState, true, rollback);
}

// ---- TMXTNewElementWorkQtyMachine ----

TMXTNewElementWorkQtyMachine::TMXTNewElementWorkQtyMachine(std::shared_ptr<zeb::IZEBRecord> element,
                                                           std::string ruleFileName)
    : FElement(std::move(element)), FRuleFileName(std::move(ruleFileName)) {}

// Collects what the callbacks need before the transfer starts. The lists are created anew, so a
// lookup cannot hit rows of an earlier run. FModel must be set before the project row is read
// through it.
void TMXTNewElementWorkQtyMachine::Prepare() {
  FModel = FElement->Table()->Model();
  FNewWorkQtys = zeb::CreateRecordList();
  FNewBQItems = zeb::CreateRecordList();
  FElementTypeID = FElement->GetAsInteger("ElementTypeID");
  FElementID = FElement->ID();
  if (auto info = FirstProjInfo(*FModel)) {
    // A result of -1 means the project names no database; BeforeInsert then leaves the DBID of a
    // new row as the transfer filled it.
    FBQDBID = IntOrNone(*info, "BQDBID");
    FNormDBID = IntOrNone(*info, "NormDBID");
    FBidMode = info->HasField("BidMode") ? info->GetAsInteger("BidMode") : 0;
  }
}

// Tags the default WorkQty rows of this element's type, then runs the rule over the whole model;
// BeforeInsert uses the tag to tell the wanted rows from the others. A missing table or a rejected
// filter raises before anything is transferred.
void TMXTNewElementWorkQtyMachine::Run() {
  Prepare();
  auto workQty = FModel->FindTable(kBusiness, "WorkQty");
  if (!workQty) throw base::Exception(base::Format("[%s]表不存在", {"WorkQty"}));
  auto view = workQty->View(base::Format("(ElementTypeID=%s) and (DefaultFlag=True)",
                                         {zeb::LiteralOf(base::Variant(FElementTypeID))}));
  if (!view) throw base::Exception("WorkQty: 默认工程量的过滤条件非法");
  // Must stand before the transfer and live until it has finished, because BeforeInsert reads the
  // tags during Execute. Left behind, they would let these rows through in a later run for another
  // element type.
  TTagged tagged(view);
  TMXTTransferData transfer(FModel, FRuleFileName, FModel);
  transfer.OnBeforeInsert = [this](const std::shared_ptr<zeb::IZEBRecord>& record,
                                   const zeb::TZEBDataTransferContext& context, bool& accept,
                                   int&) { BeforeInsert(record, context, accept); };
  transfer.OnAfterInsert = [this](const std::shared_ptr<zeb::IZEBRecord>& record,
                                  const zeb::TZEBDataTransferContext&) {
    AfterChange(record, true);
  };
  // Overwritten rows are recorded as well as inserted ones, so that items arriving later can link
  // to a parent row that already existed.
  transfer.OnAfterUpdate = [this](const std::shared_ptr<zeb::IZEBRecord>& record,
                                  const zeb::TZEBDataTransferContext&) {
    AfterChange(record, false);
  };
  transfer.Execute(false, true);
}

// Translates a library id into the id of the element's own row made from it. If the list holds row
// 50 with WorkQtyID 7, asking for 7 answers 50. The first match wins, null fields are skipped, and
// -1 means no match.
std::int32_t TMXTNewElementWorkQtyMachine::NewIDByField(const zeb::IZEBRecordList& list,
                                                        const char* field, std::int32_t value) {
  for (int i = 0; i < list.Count(); ++i) {
    auto row = list.Item(i);
    if (!row->IsNull(field) && row->GetAsInteger(field) == value) return row->ID();
  }
  return -1;
}

// Decides whether a proposed row is stored and completes it, by target table. Parent lookups
// search the lists AfterChange fills, so the rule has to deliver ElementWorkQty rows before bill
// items, and bill items before norm items. Rows of other tables pass unchanged.
void TMXTNewElementWorkQtyMachine::BeforeInsert(const std::shared_ptr<zeb::IZEBRecord>& record,
                                                const zeb::TZEBDataTransferContext& context,
                                                bool& accept) {
  const std::string& table = record->Schema().Name();
  // The library row a new item was made of, read by the id the rule copied.
  auto libraryRow = [&](const char* libraryTable, const char* field) {
    auto rows = FModel->FindTable(kBusiness, libraryTable);
    return rows && !record->IsNull(field) ? rows->ByID(record->GetAsInteger(field)) : nullptr;
  };
  // NewIDByField answers -1 when no parent was made; the field is then set to null instead of
  // keeping a library id that means nothing in the element's tables.
  auto setReference = [&](const char* field, std::int32_t id) {
    if (id >= 0)
      record->SetValue(field, id);
    else
      record->SetNull(field);
  };
  if (base::SameText(table, "ElementWorkQty")) {
    // Only the rows selected for this element; the rule sees every default row.
    if (context.SourceRecord && context.SourceRecord->Tag() != 1) {
      accept = false;
      return;
    }
    record->SetValue("ElementID", FElementID);
  } else if (base::SameText(table, "ElementBQWorkQtyItem")) {
    // BidMode decides which items an element gets: 2 drops the bill items here, 1 drops the norm
    // items below, and 3 also ties each norm item to its bill item.
    if (FBidMode == 2) {
      accept = false;
      return;
    }
    // Without a library row, or with a null WorkQtyID in it, ElementWorkQtyID is left as the
    // transfer set it.
    if (auto bill = libraryRow("BQWorkQtyItem", "BQWorkQtyItemID");
        bill && !bill->IsNull("WorkQtyID"))
      setReference("ElementWorkQtyID",
                   NewIDByField(*FNewWorkQtys, "WorkQtyID", bill->GetAsInteger("WorkQtyID")));
    if (FBQDBID != -1) record->SetValue("DBID", FBQDBID);
    record->SetValue("UsedFlag", true);
  } else if (base::SameText(table, "ElementNormWorkQtyItem")) {
    if (FBidMode == 1) {
      accept = false;
      return;
    }
    auto norm = libraryRow("NormWorkQtyItem", "NormWorkQtyItemID");
    if (FBidMode == 3 && norm && !norm->IsNull("BQWorkQtyItemID"))
      setReference("ElementBQWorkQtyItemID", NewIDByField(*FNewBQItems, "BQWorkQtyItemID",
                                                          norm->GetAsInteger("BQWorkQtyItemID")));
    if (norm && !norm->IsNull("WorkQtyID"))
      setReference("ElementWorkQtyID",
                   NewIDByField(*FNewWorkQtys, "WorkQtyID", norm->GetAsInteger("WorkQtyID")));
    if (FNormDBID != -1) record->SetValue("DBID", FNormDBID);
    record->SetValue("UsedFlag", true);
  }
}

// Runs once the row is stored and has its final id, which is what the lookups in BeforeInsert hand
// out.
void TMXTNewElementWorkQtyMachine::AfterChange(const std::shared_ptr<zeb::IZEBRecord>& record,
                                               bool inserted) {
  const std::string& table = record->Schema().Name();
  if (base::SameText(table, "ElementWorkQty")) {
    FNewWorkQtys->Add(record);
  } else if (base::SameText(table, "ElementBQWorkQtyItem")) {
    FNewBQItems->Add(record);
    // Only an inserted row was given the project's DBID in BeforeInsert; an updated one keeps the
    // DBID it has.
    if (!inserted) return;
    // A measure item belongs to no bill database.
    auto bills = FModel->FindTable(kBusiness, "BQWorkQtyItem");
    auto bill = bills && !record->IsNull("BQWorkQtyItemID")
                    ? bills->ByID(record->GetAsInteger("BQWorkQtyItemID"))
                    : nullptr;
    if (bill && bill->HasField("IsMeasureItem") && bill->GetAsBoolean("IsMeasureItem"))
      record->SetNull("DBID");
  }
}

// ---- copies ----

namespace MXTTransferData {

// Does nothing unless the project row exists, has a WorkMode field and holds 0 there, so calling
// it for other projects is harmless but adds no rows.
void AddDefaultWorkQtyItems(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) {
  auto model = elementRecord->Table()->Model();
  auto info = FirstProjInfo(*model);
  if (!info || !info->HasField("WorkMode") || info->GetAsInteger("WorkMode") != 0) return;
  TMXTNewElementWorkQtyMachine(elementRecord).Run();
}

namespace {

using TIDMap = std::unordered_map<std::int32_t, std::int32_t>;

// One pass of a copy: every row of table selected by filter becomes a new row of the same
// table with the copied row's values; adjust rewrites the copy's references. Answers the map
// of old to new ids. orderBy: the rows' order ("" table order).
class TCopyPass {
 public:
  TCopyPass(zeb::IZEBModel& model, const char* table) : FTable(model.FindTable(kBusiness, table)) {
    FMap.reserve(257);
  }
  template <typename Adjust>
  const TIDMap& Run(const std::string& filter, const std::string& orderBy, Adjust adjust) {
    // A missing table gives an empty map, and Remap with an empty map changes nothing.
    if (!FTable) return FMap;
    auto view = FTable->View(filter, nullptr, orderBy);
    if (!view)
      throw base::Exception(base::Format("表[%s]过滤条件[%s]非法", {FTable->Name(), filter}));
    // The sources are gathered before the first Append, so the set is fixed up front. When source
    // and target element are the same, new copies meet the filter too and must not be copied in
    // turn.
    std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
    for (int i = 0; i < view->Count(); ++i) rows.push_back(view->Item(i));
    for (const auto& row : rows) {
      auto copy = FTable->NewRecord();
      for (int f = 0; f < row->FieldCount(); ++f) {
        auto field = row->Field(f);
        const auto kind = field->Kind();
        // The primary key is left out so that the copy gets an id of its own; calculated and
        // nested-table fields are not assigned either. Matching fields by index works because both
        // rows belong to the same table.
        if (kind == zeb::TZEBFieldKind::fkPrimaryKey || kind == zeb::TZEBFieldKind::fkCalc ||
            kind == zeb::TZEBFieldKind::fkNestedTable)
          continue;
        copy->Field(f)->AssignFrom(*field);
      }
      // References are rewritten before Append, so the row enters the table already pointing at
      // its new parents.
      adjust(*copy);
      auto stored = FTable->Append(copy);
      // Entered row by row, so adjust can already look up rows copied earlier in the same pass.
      // The returned reference is to this live map and is valid only while the pass object exists.
      FMap[row->ID()] = stored->ID();
      FCopies.push_back(stored);
    }
    return FMap;
  }
  // Rewrites a reference field of every copy through map (references into rows not copied
  // stay as they were). Used for a table's parent key, which may point to a row copied later
  // in the pass.
  void RemapAfter(const char* field) {
    // Say row 10 has parent 11 and is copied first, as 20: its parent is not in the map yet, so 20
    // keeps 11. Once 11 is copied as 21, this loop changes the 11 to 21. Parents already rewritten
    // during the pass hold new ids, which are not keys of the map.
    for (const auto& copy : FCopies) {
      if (copy->IsNull(field)) continue;
      auto found = FMap.find(copy->GetAsInteger(field));
      if (found != FMap.end() && found->second != copy->GetAsInteger(field))
        copy->SetValue(field, found->second);
    }
  }
  const TIDMap& Map() const { return FMap; }

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
  TIDMap FMap;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FCopies;
};

// A non-null reference mapped through map; a value that is not in it stays.
void Remap(zeb::IZEBRecord& record, const char* field, const TIDMap& map) {
  if (!record.HasField(field) || record.IsNull(field)) return;
  auto found = map.find(record.GetAsInteger(field));
  if (found != map.end()) record.SetValue(field, found->second);
}

std::string IDLiteral(std::int32_t id) {
  return zeb::LiteralOf(base::Variant(id));
}

}  // namespace

// Adds copies beside whatever the target element already has; nothing is removed. The result is
// always true, and a rejected filter raises, which leaves the earlier passes' rows in place as far
// as this function is concerned.
bool CopyElementWorkQty(std::int32_t sourceElement, std::int32_t targetElement,
                        zeb::IZEBModel& model) {
  const std::string id = IDLiteral(sourceElement);
  TCopyPass works(model, "ElementWorkQty");
  const TIDMap& workMap =
      works.Run(base::Format("%s=%s", {"ElementID", id}), "",
                [&](zeb::IZEBRecord& r) { r.SetValue("ElementID", targetElement); });
  TCopyPass bills(model, "ElementBQWorkQtyItem");
  // Bill items are selected through their parent: for source element 5 the filter reads
  // ~ElementWorkQtyID.ElementID=5. The copies get their new element only through the remapped
  // ElementWorkQtyID.
  const TIDMap& billMap =
      bills.Run(base::Format("~%s.%s=%s", {"ElementWorkQtyID", "ElementID", id}), "",
                [&](zeb::IZEBRecord& r) { Remap(r, "ElementWorkQtyID", workMap); });
  TCopyPass norms(model, "ElementNormWorkQtyItem");
  const TIDMap& normMap =
      norms.Run(base::Format("~%s.%s=%s", {"ElementWorkQtyID", "ElementID", id}), "",
                [&](zeb::IZEBRecord& r) {
                  Remap(r, "ElementBQWorkQtyItemID", billMap);
                  Remap(r, "ElementWorkQtyID", workMap);
                });
  TCopyPass conv(model, "ConvInfo");
  // Two references are followed here, from the conversion row to its norm item and on to the work
  // quantity, whose ElementID is compared.
  conv.Run(base::Format("~%s.~%s.%s=%s", {"NormItemID", "ElementWorkQtyID", "ElementID", id}),
           "PID", [&](zeb::IZEBRecord& r) {
             Remap(r, "NormItemID", normMap);
             Remap(r, "PID", conv.Map());
           });
  conv.RemapAfter("PID");
  return true;
}

// Same parent-first scheme for the work items, except that bill and norm rows carry ElementID
// themselves, so it is both filtered on and rewritten directly, and the conversion rows are one
// reference away from it.
bool CopyElementWorkItems(std::int32_t sourceElement, std::int32_t targetElement,
                          zeb::IZEBModel& model) {
  const std::string id = IDLiteral(sourceElement);
  TCopyPass bills(model, "ElementBQWorkItem");
  const TIDMap& billMap =
      bills.Run(base::Format("%s=%s", {"ElementID", id}), "",
                [&](zeb::IZEBRecord& r) { r.SetValue("ElementID", targetElement); });
  TCopyPass norms(model, "ElementNormWorkItem");
  const TIDMap& normMap =
      norms.Run(base::Format("%s=%s", {"ElementID", id}), "", [&](zeb::IZEBRecord& r) {
        r.SetValue("ElementID", targetElement);
        Remap(r, "ElementBQWorkQtyItemID", billMap);
      });
  TCopyPass conv(model, "WorkConvInfo");
  conv.Run(base::Format("~%s.%s=%s", {"NormItemID", "ElementID", id}), "PID",
           [&](zeb::IZEBRecord& r) {
             Remap(r, "NormItemID", normMap);
             Remap(r, "PID", conv.Map());
           });
  // Needed after the pass because ordering by PID does not ensure that a parent is copied before
  // its children.
  conv.RemapAfter("PID");
  return true;
}

}  // namespace MXTTransferData

}  // namespace mxt
