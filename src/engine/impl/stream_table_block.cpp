// A table's record block: what IZEBTable::SaveToStream writes and LoadFromStream reads, and
// what the model binary stream places for every table (nested tables included).
//
//   offset  size  field
//   0       4     u32 record count
//   4       ...   per record: i32 ID (4 bytes), then the record's fields as the model stream
//                 writes a record (no count; platform/model_stream.cpp gives the field layout)
//
// Deleted records are not written. Reading appends the records to the table, which must be
// in load state, keeping their IDs; a repeated ID is refused by the table.

#include <cstdint>

#include "base/format.h"
#include "base/stream.h"
#include "engine/impl/file_hooks.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/model_stream.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

void WriteTableRecords(base::TStream& stream, IZEBTable& table) {
  const int count = table.Count();
  ZEBUtils::WriteInteger(stream, count);
  for (int i = 0; i < count; ++i) {
    const std::shared_ptr<IZEBRecord> record = table.Item(i);
    ZEBUtils::WriteInteger(stream, record->ID());
    TZEBRecordStreamBuilder::WriteFields(stream, *record);
  }
}

void ReadTableRecords(base::TStream& stream, IZEBTable& table) {
  if (table.State() != TZEBState::Load) ZEBException::RaiseError("当前操作只能在装载期执行", 44);
  const std::uint32_t count = static_cast<std::uint32_t>(ZEBUtils::ReadInteger(stream));
  // Every record takes at least its four-byte ID: a count the remaining bytes cannot hold
  // is damage, found before anything is read.
  const std::int64_t remaining = stream.Remaining();
  if (remaining >= 0 && static_cast<std::int64_t>(count) * 4 > remaining)
    throw base::EReadError("Stream read error: record count beyond the data");
  // Where a damaged stream stops the read, for its message: the record and its field.
  std::uint32_t i = 0;
  std::string field = "ID";
  try {
    for (; i < count; ++i) {
      field = "ID";
      const std::int32_t id = ZEBUtils::ReadInteger(stream);
      std::shared_ptr<IZEBRecord> record = table.NewRecord();
      record->SetID(id);
      record = table.Append(std::move(record));
      for (int f = 0; f < record->FieldCount(); ++f) {
        field = record->Field(f)->Name();
        TZEBRecordStreamBuilder::ReadNewRecordField(stream, *record, f);
      }
    }
  } catch (const base::EReadError& e) {
    throw base::EReadError(base::Format(kMsgRecordFieldUnreadable,
                                        {table.Name(), static_cast<int>(i) + 1, field, e.what()}));
  }
}

}  // namespace zeb
