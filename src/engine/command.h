#pragma once

// Commands: the undoable record of changes to a model, and the stream interface that
// commands and tables share.
//
// A command names rows by (database, table, record ID) and fields by name, never by
// pointer or position, so a command saved to a stream can be loaded in another session and
// applied to a model reloaded from its file. Changes inside a nested table name the owning
// row and field first, hop by hop. Changes to temporary tables are not captured.
//
// Payload (little-endian; texts UTF-8 as int32 length + bytes):
//   u16 type, i32 kind, text caption, text remark, then the type's own data.
// SaveToStream writes all of it; LoadFromStream is handed the stream just after the type
// (IZEBModel::CreateCommand made the command of that type).
//
// The engine gives commands no caption: the code that makes a change knows what to call it
// and sets the captions (LogModelCommand passes them on).
//
// Undo and Redo apply the change to the command's model as one bracket: view observers get
// one BeginUpdate/RecordsChanged/EndUpdate, and nothing is captured into the pending
// command. A command whose rows cannot be found (the model is not in the state the command
// expects) raises EZEBException and leaves the model as it was.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_types.h"

namespace zeb {

// Save writes with flag 1, load reads with flag 0; the flag changes nothing else.
class IZEBCommandStream {
 public:
  virtual ~IZEBCommandStream() = default;
  virtual void LoadFromStream(base::TStream& stream, std::uint8_t flag) = 0;
  virtual void SaveToStream(base::TStream& stream, std::uint8_t flag) const = 0;
};

class IZEBCommand : public IZEBCommandStream {
 public:
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual std::uint16_t Type() const = 0;

  // The undo caption and the redo caption.
  virtual const std::string& Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual const std::string& Remark() const = 0;
  virtual void SetRemark(const std::string& remark) = 0;
  // Set by the command logger (0 for element edits).
  virtual std::int32_t Kind() const = 0;
  virtual void SetKind(std::int32_t kind) = 0;

  // Number of primitive changes (a batch counts its parts); 0 for an empty command.
  virtual int ChangeCount() const = 0;
};

}  // namespace zeb
