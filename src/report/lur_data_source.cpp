/*
 * Looks up the records and fields a concrete source has put in its two lists, by position, by name
 * or by role. The pointers handed out still belong to those lists. A bad position raises, while a
 * name or role that nothing fits answers null.
 */
#include "report/lur_data_source.h"

#include "base/str_utils.h"

namespace lur {

ILURDataFieldSchema& TLURRecord::Data(ILURFieldSchema& field) {
  auto* data = dynamic_cast<ILURDataFieldSchema*>(&field);
  if (!data) throw ELUREngine("报表字段 " + field.FieldName() + " 没有数据");
  return *data;
}

namespace {
[[noreturn]] void IndexError(int index) {
  throw ELUREngine("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

ILURFieldSchema* TLURDataSource::GetField(int index) const {
  if (index < 0 || index >= FieldCount()) IndexError(index);
  return FFields[index].get();
}

ILURRecord* TLURDataSource::GetRecord(int index) const {
  if (index < 0 || index >= RecordCount()) IndexError(index);
  return FRecords[index].get();
}

ILURFieldSchema* TLURDataSource::FieldByName(const std::string& name) const {
  // Field names get a full pass first, so a field name late in the list beats an equal display
  // name early in it.
  for (auto& field : FFields)
    if (base::SameText(field->FieldName(), name)) return field.get();
  for (auto& field : FFields)
    if (base::SameText(field->DisplayName(), name)) return field.get();
  return nullptr;
}

ILURFieldSchema* TLURDataSource::KeyField() const {
  for (auto& field : FFields)
    if (field->Kind() == 0) return field.get();
  return nullptr;
}

ILURFieldSchema* TLURDataSource::ParentField() const {
  for (auto& field : FFields)
    if (base::SameText(field->ReferenceTableName(), FName)) return field.get();
  return nullptr;
}

}  // namespace lur
