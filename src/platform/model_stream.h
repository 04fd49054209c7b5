#pragma once

// The model binary stream: a whole engine model (databases, tables, schemas, records) as one
// byte stream, and the record and field levels on their own (property blobs keep single
// records this way). The layout is given as an offset table at the top of model_stream.cpp.
//
// Texts are UTF-8 in memory and GBK in the stream; a short string takes at most 255 GBK
// bytes, and a longer one raises EZEBException 27 "字符串长度必须<=255" instead of being
// written with a length byte that lies. Data type 11 (blobs) is stored as raw bytes.
//
// The record block of each table is the engine's own (IZEBCommandStream of a table); this
// stream only places it. Errors: a wrong header raises EZEBException -1 "非法ZEB模型二进制文件",
// a design part read outside design state 45, a data part outside load state 44; a short or
// damaged stream fails in the stream's own read (base::EReadError) and keeps what was read so
// far in the model. Model files wrap this stream with their own checks (engine model files).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_types.h"

namespace base {
class TStream;
}

namespace zeb {

inline constexpr const char* kModelStreamSignature = "ZEBModel File";
inline constexpr const char* kModelStreamVersion = "2.3.8";

class TZEBModelStreamBuilder {
 public:
  TZEBModelStreamBuilder() = delete;
  // Header, design part, data part.
  static void WriteToStream(base::TStream& stream, IZEBModel& model);
  // Checks the header, sets design state, reads the design part into the (cleared) model,
  // sets load state and reads the data part. The model is left in load state.
  static void ReadFromStream(base::TStream& stream, IZEBModel& model);
  // The first half of ReadFromStream: the header is checked, the model cleared and the design
  // part read, leaving the model in design state and the stream at the data part.
  static void ReadDesign(base::TStream& stream, IZEBModel& model);
  // ReadFromStream that stops reading after the record block of the last of `tables` (database
  // and table name each, found as IZEBModel::FindTable finds them) that the design holds; with
  // none of them in the design it reads no records. Record blocks carry no length, so the
  // tables stored before that one are read too; those after it keep their schema and no
  // records. The stream is left just after the last block read. Errors as ReadFromStream.
  static void ReadFromStreamUpTo(base::TStream& stream, IZEBModel& model,
                                 const std::vector<std::pair<std::string, std::string>>& tables);
  // The data part alone: every table's record block, database by database.
  static void WriteData(base::TStream& stream, IZEBModel& model);
  static void ReadData(base::TStream& stream, IZEBModel& model);
};

class TZEBDatabaseStreamBuilder {
 public:
  TZEBDatabaseStreamBuilder() = delete;
  static void WriteDesign(base::TStream& stream, IZEBDatabase& database);
  // Reads one database design and creates the database in model (design state).
  static std::shared_ptr<IZEBDatabase> ReadDesign(base::TStream& stream, IZEBModel& model);
  static void WriteData(base::TStream& stream, IZEBDatabase& database);
  static void ReadData(base::TStream& stream, IZEBDatabase& database);
};

class TZEBTableStreamBuilder {
 public:
  TZEBTableStreamBuilder() = delete;
  // One table's records through the table's own stream (load state to read).
  static void WriteData(base::TStream& stream, IZEBTable& table);
  static void ReadData(base::TStream& stream, IZEBTable& table);
};

class TZEBTableSchemaStreamBuilder {
 public:
  TZEBTableSchemaStreamBuilder() = delete;
  static void WriteToStream(base::TStream& stream, const IZEBTableSchema& schema);
  // Resets the schema, then reads it (design state).
  static void ReadFromStream(base::TStream& stream, IZEBTableSchema& schema);
};

class TZEBFieldSchemasStreamBuilder {
 public:
  TZEBFieldSchemasStreamBuilder() = delete;
  static void WriteToStream(base::TStream& stream, const IZEBTableSchema& schema);
  // Appends the fields read to the schema.
  static void ReadFromStream(base::TStream& stream, IZEBTableSchema& schema);
};

class TZEBFieldSchemaStreamBuilder {
 public:
  TZEBFieldSchemaStreamBuilder() = delete;
  // The field's kind byte, then its head and the block of its kind.
  static void WriteToStream(base::TStream& stream, const IZEBFieldSchema& field);
  // Reads one field (kind byte first) and adds it to the schema; nil for a kind the engine
  // does not know (such a field stores nothing after its kind byte).
  static std::shared_ptr<IZEBFieldSchema> ReadFromStream(base::TStream& stream,
                                                         IZEBTableSchema& schema);
};

class TZEBRecordStreamBuilder {
 public:
  TZEBRecordStreamBuilder() = delete;
  // Every field in the record's order. wholeRecord puts a field-count byte first (the form
  // property blobs use); the reader then refuses a count that differs from the record's.
  static void WriteFields(base::TStream& stream, const IZEBRecord& record,
                          bool wholeRecord = false);
  static void ReadFields(base::TStream& stream, IZEBRecord& record, bool wholeRecord = false);
  // ReadFields (no count) for a row a record-block reader has just stored in a table being
  // loaded: its fields carry no flags yet, so most values go straight to the record.
  static void ReadNewRecordFields(base::TStream& stream, IZEBRecord& record);
  // One field (by index) of ReadNewRecordFields.
  static void ReadNewRecordField(base::TStream& stream, IZEBRecord& record, int index);
};

class TZEBFieldStreamBuilder {
 public:
  TZEBFieldStreamBuilder() = delete;
  static void WriteField(base::TStream& stream, const IZEBField& field);
  static void ReadField(base::TStream& stream, IZEBField& field);
};

class TZEBExtPropDefsStreamBuilder {
 public:
  TZEBExtPropDefsStreamBuilder() = delete;
  // An int32 count, then (code SS, value LS) per definition.
  static void WriteToStream(base::TStream& stream, const IZEBExtPropDefs& defs);
  // Clears the list, then reads it.
  static void ReadFromStream(base::TStream& stream, IZEBExtPropDefs& defs);
};

}  // namespace zeb
