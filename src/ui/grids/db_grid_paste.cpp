/*
 * Hooks into the two paste events of a clipboard executer for as long as the helper lives. The
 * before-paste step walks the foreign keys of the pasted table and fills two parallel vectors: the
 * referenced table names and the record found for each. The before-insert step reads them to
 * redirect foreign keys or to veto a record. It relies on the first step having run, since with
 * empty vectors it links and vetoes nothing. Handlers found on the executer run after the helper's
 * own work and see its results.
 */
#include "ui/grids/db_grid_paste.h"

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_components.h"

namespace grids {

namespace {

// The table name a reference field points to ("Db.Table" or "Table").
std::string ReferencedTable(const zeb::IZEBFieldSchema& field) {
  // Fields of other kinds yield an empty name, which both callers take as no reference.
  if (field.Kind() != zeb::TZEBFieldKind::fkForeignKey) return {};
  const std::string& name = field.Props().RefTableName;
  const std::size_t dot = name.rfind('.');
  // The last dot counts: "Sales.Customer" gives "Customer", and a name without a dot is returned
  // whole.
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Databases are tried in order and the first match wins; nil when none has the table.
std::shared_ptr<zeb::IZEBTable> FindTable(const zeb::IZEBModel& model, const std::string& name) {
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    if (auto table = model.Database(d)->TableByName(name)) return table;
  }
  return nullptr;
}

}  // namespace

// The initializer list saves the current handlers before the body replaces them. The new ones
// capture this, and the executer is held by reference, so it must outlive the helper.
TZEBDBGridPasteHelper::TZEBDBGridPasteHelper(zeb::TZEBComponent* owner,
                                             TZEBClipbrdExecuter& executer)
    : FOwner(owner),
      FExecuter(executer),
      FChainedBeforePaste(executer.OnBeforePasteFromClipbrd),
      FChainedBeforeInsert(executer.OnClipbrdBeforeInsert) {
  executer.OnBeforePasteFromClipbrd =
      [this](TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBModel>& subModel,
             bool& canPaste) { BeforePasteFromClipbrd(rule, subModel, canPaste); };
  executer.OnClipbrdBeforeInsert =
      [this](TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& record,
             const zeb::TZEBDataTransferContext& context, int& insertIndex, bool& canInsert) {
        ClipbrdBeforeInsert(rule, record, context, insertIndex, canInsert);
      };
}

// Puts back the handlers saved at construction, whatever is set by now. Helpers nested on one
// executer must therefore go in reverse order of their creation.
TZEBDBGridPasteHelper::~TZEBDBGridPasteHelper() {
  FExecuter.OnBeforePasteFromClipbrd = FChainedBeforePaste;
  FExecuter.OnClipbrdBeforeInsert = FChainedBeforeInsert;
}

// The nearest owner wins. A source that serves the table but stands on a record of another table
// is passed over and the search goes on; nil when none fits.
std::shared_ptr<zeb::IZEBRecord> TZEBDBGridPasteHelper::FindShownRecord(
    const std::string& tableName) const {
  for (zeb::TZEBComponent* owner = FOwner; owner; owner = owner->Owner()) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      auto* source = dynamic_cast<zeb::TZEBDBDataSource*>(owner->Component(i));
      if (!source || !source->Active()) continue;
      for (int p = 0; p < source->Providers().GetCount(); ++p) {
        zeb::TZEBViewProvider* provider = source->Providers().Item(p)->View();
        if (!provider || !base::SameText(provider->GetTableName(), tableName)) continue;
        std::shared_ptr<zeb::IZEBRecord> current = source->GetCurrentRecord();
        // The current record counts only when it is a record of that table.
        if (current && current->Table() && base::SameText(current->Table()->Name(), tableName))
          return current;
      }
    }
  }
  return nullptr;
}

void TZEBDBGridPasteHelper::BeforePasteFromClipbrd(TZEBClipbrdRule& rule,
                                                   const std::shared_ptr<zeb::IZEBModel>& subModel,
                                                   bool& canPaste) {
  FTableNames.clear();
  FRecords.clear();
  std::shared_ptr<zeb::IZEBTable> table =
      subModel ? FindTable(*subModel, rule.GetFirstTableName()) : nullptr;
  if (table) {
    const zeb::IZEBFieldSchemas& fields = table->Schema()->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
      const std::string referenced = ReferencedTable(*fields.Item(i));
      // A table's reference to itself, such as a tree's parent key, is left out so that pasted
      // rows keep their own parents.
      if (referenced.empty() || base::SameText(referenced, table->Name())) continue;
      FTableNames.push_back(referenced);
      // A nil record is stored too, which keeps both vectors at the same indices.
      FRecords.push_back(FindShownRecord(referenced));
    }
  }
  if (FChainedBeforePaste) FChainedBeforePaste(rule, subModel, canPaste);
}

void TZEBDBGridPasteHelper::ClipbrdBeforeInsert(TZEBClipbrdRule& rule,
                                                const std::shared_ptr<zeb::IZEBRecord>& record,
                                                const zeb::TZEBDataTransferContext& context,
                                                int& insertIndex, bool& canInsert) {
  std::shared_ptr<zeb::IZEBTable> table = record ? record->Table() : nullptr;
  if (table && base::SameText(table->Name(), rule.GetFirstTableName())) {
    const zeb::IZEBFieldSchemas& fields = table->Schema()->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
      const std::string referenced = ReferencedTable(*fields.Item(i));
      if (referenced.empty()) continue;
      for (const auto& shown : FRecords) {
        if (shown && base::SameText(shown->Table()->Name(), referenced)) {
          // The foreign key copied from the clipboard is overwritten with the ID of the shown
          // record.
          record->SetAsInteger(fields.Item(i)->Name(), shown->ID());
          break;
        }
      }
    }
  } else if (table) {
    for (std::size_t i = 0; i < FTableNames.size(); ++i) {
      // Without a shown record the referenced record may be inserted as usual. This step can
      // withdraw permission but does not grant it.
      if (FRecords[i] && base::SameText(FTableNames[i], table->Name())) canInsert = false;
    }
  }
  if (FChainedBeforeInsert) {
    const zeb::TZEBDataTransferContext copy = context;
    FChainedBeforeInsert(rule, record, copy, insertIndex, canInsert);
  }
}

}  // namespace grids
