#pragma once

// Expressions bound to a table or a record: evaluators and compiled field paths.
//
// A text evaluated on a record names the record's fields ("Qty * 2"), reference paths
// ("~FloorID.Elev", "~A.~B.C"), the key ("ID"), and rows of other tables through a path
// with a condition ("T.F[Cond]" gives the list of F over the rows of T meeting Cond; inside
// Cond, "?X" is field X of the record being evaluated): "Concat(',', T.F[PID = ?ID])",
// "Sum(Item.Amount[ElementID = ?ID])". Names follow the field names of the table without
// regard to letter case; "[...]" and "{...}" delimit a name with any characters.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine_types.h"
#include "engine/xir.h"

namespace zeb {

class IZEBExprEvaluator {
 public:
  virtual ~IZEBExprEvaluator() = default;

  virtual const std::string& Text() const = 0;
  // The compiled result type.
  virtual int DataType() const = 0;

  // The value now (evaluated again when something it reads may have changed).
  virtual std::shared_ptr<IXIRData> Value() = 0;
  // Forces a new evaluation.
  virtual void Refresh() = 0;
  bool IsNull() { return Value()->GetIsNull(); }
  bool IsError() { return Value()->GetIsInvalid(); }
  // The typed reads raise EXIRError "节点值非法" for a value in error.
  std::int64_t AsInteger() { return Value()->GetAsInt64(); }
  double AsFloat() { return Value()->GetAsFloat(); }
  std::string AsString() { return Value()->GetAsString(); }
  bool AsBoolean() { return Value()->GetAsBoolean(); }
  // List results (types 2, 20..24); nil for other types.
  std::shared_ptr<IXIRListData> AsList() {
    return std::dynamic_pointer_cast<IXIRListData>(Value());
  }

  // Called whenever a field the expression reads (on the way of a path too) may have
  // changed; inside a change bracket, once when the outermost bracket ends.
  virtual TZEBHandlerId AddListener(std::function<void()> listener) = 0;
  virtual void RemoveListener(TZEBHandlerId id) = 0;
  // One more listener slot, replaced by each call (nil clears it).
  virtual void SetOnChange(std::function<void()> handler) = 0;
};

// A compiled field path of a table.
class IZEBVarInfo {
 public:
  virtual ~IZEBVarInfo() = default;
  virtual bool IsValid() const = 0;
  // The path as given.
  virtual const std::string& Name() const = 0;
  // The field the path ends in.
  virtual const std::string& FieldName() const = 0;
  // The schema of the table holding that field.
  virtual std::shared_ptr<IZEBTableSchema> TableSchema() const = 0;
  // Expression data type of the path (lists for "T.F[...]").
  virtual int DataType() const = 0;
  // The field's index when the path is a plain field of the table, else -1.
  virtual int GetIndex() const = 0;
  // The foreign keys followed, in order ("~A.~B.C" has two).
  virtual int HopCount() const = 0;
  virtual std::shared_ptr<IZEBFieldSchema> Hop(int index) const = 0;
};

// What compiling a text against a table gives.
struct TZEBCompileResult {
  bool Error = false;
  int DataType = 0;
  std::string Message;  // the engine's error message when Error
};

}  // namespace zeb
