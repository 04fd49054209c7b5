#pragma once

// The engine's root interface and the one function the shared library exports.
//
// libZEBEngine.so exports ZEBCreateEngine (extern "C"); the platform's engine loader finds
// it with dlsym. It hands out the process-wide root engine (one per loaded library).
//
// The expression engine (XIR, engine/xir.h) hangs off this interface; SQL runs on a model
// (IZEBModel::ExecuteSQL).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/xml.h"
#include "engine/engine_types.h"

namespace zeb {

class IXIREngine;

// Fills a model (which it clears first) from a model file. Raises EZEBException when the
// file is missing, unreadable or damaged; the model is then left empty. The model is left in
// load state; callers set ready state themselves.
class IZEBModelLoader {
 public:
  // How many first bytes of a model file CheckHead needs.
  static constexpr std::size_t kHeadSize = 32;
  virtual ~IZEBModelLoader() = default;
  virtual void Load(const std::string& fileName, IZEBModel& model, int flags = 0) = 0;
  // Load for a reader that needs the records of a few tables only (database and table name
  // each, as IZEBModel::FindTable takes them): every table of the file is there, but the
  // records are read only as far as the last of those tables; tables stored after it have
  // none. The file's header and its CRC over all of it are checked as Load checks them, so a
  // file damaged anywhere is refused; a table the file does not have is simply absent.
  virtual void LoadTables(const std::string& fileName, IZEBModel& model,
                          const std::vector<std::pair<std::string, std::string>>& tables) = 0;
  // Raises EZEBException when a model file of fileSize bytes that begins with head (its
  // first kHeadSize bytes, or all of a shorter file) would be refused by Load whatever
  // follows: lets a packed model be refused before it is unpacked.
  virtual void CheckHead(std::string_view head, std::uint64_t fileSize,
                         const std::string& fileName) = 0;
};

// Writes the whole model and replaces the file atomically; raises when it cannot.
class IZEBModelSaver {
 public:
  virtual ~IZEBModelSaver() = default;
  virtual void Save(const std::string& fileName, IZEBModel& model, bool replace = true,
                    bool compress = true) = 0;
};

// Writes a table under an XML element, for report data that our report engine reads back:
//
//   <node>
//     <Table Name="T" Caption="...">
//       <Fields>                                      (only with withSchema)
//         <Field Name="ID" Caption="..." Kind="0" DataType="2"/>   Kind, DataType: the codes
//       </Fields>
//       <Records>
//         <Record ID="1" Name="KZ1" Qty="2.5">          one attribute per field with a value
//           <Table Field="Holes" ...>...</Table>      rows of a nested-table field, same form
//         </Record>
//       </Records>
//     </Table>
//   </node>
//
// A null or invalid value writes no attribute. Integers are decimal, floats and date-times
// (days since 1899-12-30) the shortest text that reads back as the same double, Booleans
// "true"/"false", texts as they are, blobs (type 11) as lower-case hex; type 12 writes
// nothing. Rows come in table order.
class IZEBTableXmlWriter {
 public:
  virtual ~IZEBTableXmlWriter() = default;
  virtual void Write(base::TXmlNode node, const IZEBTable& table, bool withSchema = true) = 0;
};

class IZEBEngine {
 public:
  virtual ~IZEBEngine() = default;

  // An empty model in design state. undoable: changes are captured for undo (projects,
  // polygon libraries); false for read-only or scratch models.
  virtual std::shared_ptr<IZEBModel> CreateModel(bool undoable) = 0;
  virtual std::shared_ptr<IZEBModelLoader> GetLoader() = 0;
  virtual std::shared_ptr<IZEBModelSaver> GetSaver() = 0;
  virtual std::shared_ptr<IZEBTableXmlWriter> GetXmlWriter() = 0;
  // A table living in model but listed in no database, in its own design state: add
  // fields, set load state, copy rows in, set ready state. Its changes are not captured.
  // model may be nil (a table without a model).
  virtual std::shared_ptr<IZEBTable> CreateTempTable(const std::string& name,
                                                     std::shared_ptr<IZEBModel> model) = 0;
  // A new private expression engine with the built-in functions only.
  virtual std::shared_ptr<IXIREngine> CreateExpressionEngine() = 0;
  // The process's shared expression engine. Filters, expression fields, evaluators and SQL
  // compile against it, so functions registered there work in all of them.
  virtual std::shared_ptr<IXIREngine> GetExpressionEngine() = 0;
};

}  // namespace zeb

extern "C" {
// Stores the process-wide root engine in *engine. C linkage keeps the symbol name plain for
// dlsym; the C++ type stays behind the pointer.
void ZEBCreateEngine(std::shared_ptr<zeb::IZEBEngine>* engine);
}
