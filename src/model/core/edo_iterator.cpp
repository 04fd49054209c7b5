/*
 * Walks element rows and hands out the element object attached to each, either over a table view
 * or over a fixed array of rows. The factory functions choose the source and set FViewMode, which
 * Eof and Current then follow to decide where FPosition points. A type-filtered iterator also
 * resolves field indexes first, because its view calls back into AcceptRow.
 */
#include "model/core/edo_iterator.h"

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/element_draw_obj.h"

namespace mxt {

std::unique_ptr<TMXTEDOIterator> TMXTEDOIterator::CreateOnView(
    std::shared_ptr<zeb::IZEBView> rows) {
  std::unique_ptr<TMXTEDOIterator> it(new TMXTEDOIterator());
  it->FRows = std::move(rows);
  it->FTable = it->FRows ? it->FRows->Table() : nullptr;
  it->ReadFieldIndexes();
  it->FViewMode = true;
  return it;
}

std::unique_ptr<TMXTEDOIterator> TMXTEDOIterator::CreateByTypes(
    std::shared_ptr<zeb::IZEBTable> table, const TMXTElementTypeSet& types) {
  std::unique_ptr<TMXTEDOIterator> it(new TMXTEDOIterator());
  it->FTable = std::move(table);
  // The field indexes and the type set must be in place before the view is made, since its
  // predicate reads both through the raw self pointer.
  it->ReadFieldIndexes();
  it->FElementTypes = types;
  TMXTEDOIterator* self = it.get();
  if (it->FTable)
    it->FRows = it->FTable->View("", [self](zeb::IZEBRecord& row) { return self->AcceptRow(row); });
  it->FViewMode = true;
  return it;
}

std::unique_ptr<TMXTEDOIterator> TMXTEDOIterator::CreateOnRows(
    std::vector<std::shared_ptr<zeb::IZEBRecord>> rows) {
  std::unique_ptr<TMXTEDOIterator> it(new TMXTEDOIterator());
  it->FRowArray = std::move(rows);
  it->FViewMode = false;
  return it;
}

void TMXTEDOIterator::ReadFieldIndexes() {
  auto model = FTable ? FTable->Model() : nullptr;
  auto edoTable = model ? model->FindTable("Business", "ElementDrawObj") : nullptr;
  auto elementTable = model ? model->FindTable("Business", "Element") : nullptr;
  // Without a model or its ElementDrawObj table, the indexes come from the iterator's own table;
  // the element table has no such substitute.
  if (!edoTable) edoTable = FTable;
  if (edoTable) {
    FElementIDIndex = edoTable->FieldIndex("ElementID");
    FFloorIDIndex = edoTable->FieldIndex("FloorID");
  }
  if (elementTable) FElementTypeIDIndex = elementTable->FieldIndex("ElementTypeID");
}

bool TMXTEDOIterator::AcceptRow(zeb::IZEBRecord& row) const {
  // Rows with no element attached are left out, and an unresolved field index rejects every row.
  if (!row.UserObject() || FElementIDIndex < 0 || FElementTypeIDIndex < 0) return false;
  auto field = row.Field(FElementIDIndex);
  auto element = field ? field->RefRecord() : nullptr;
  if (!element || element->IsNull(FElementTypeIDIndex)) return false;
  const std::int32_t type = element->GetAsInteger(FElementTypeIDIndex);
  // The range test runs first, so a type of 300 is rejected without asking the set.
  return type >= 0 && type <= 255 && FElementTypes.Contains(type);
}

bool TMXTEDOIterator::Eof() const {
  if (FViewMode) return !(FRows && FRows->Count() > 0 && FPosition < FRows->Count());
  return !(!FRowArray.empty() && FPosition < static_cast<int>(FRowArray.size()));
}

TMXTElementDrawObj* TMXTEDOIterator::Current() const {
  if (FViewMode) {
    if (!FRows || FPosition < 0 || FPosition >= FRows->Count()) return nullptr;
    auto row = FRows->Item(FPosition);
    // A null here does not mean the end: a detached row in the view yields null while Eof is still
    // false.
    if (!row || row->IsDetached()) return nullptr;
    return MXTElementDrawObj::EDOOfRecord(*row);
  }
  if (FPosition < 0 || FPosition >= static_cast<int>(FRowArray.size())) return nullptr;
  const auto& row = FRowArray[FPosition];
  return row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
}

int TMXTEDOIterator::Count() const {
  return FRows ? FRows->Count() : 0;
}

}  // namespace mxt
