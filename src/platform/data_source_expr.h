#pragma once

// Expression texts over the records of a table, as data-source variables, component states
// and data transfers use them, compiled by the engine's expression engine.
//
// Names in a text are the table's fields (letter case ignored) and reference paths that
// follow foreign keys hop by hop ("~FloorID.Elev", "~A.~B.C"). Evaluated without a record
// every name reads as null. An evaluator keeps a text bound to one record and tells its
// listeners when a field the text reads (on the way of a path too) may have changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/xir.h"
#include "engine/xir_evaluator.h"

namespace zeb {

class IZEBTable;
class IZEBRecord;
class IZEBModel;
class IZEBRecordList;
class IZEBFieldSchema;

class TZEBRecordExpr {
 public:
  // Raises EXIRError (with the position) when text does not compile against the table.
  TZEBRecordExpr(std::shared_ptr<IZEBTable> table, const std::string& text);
  ~TZEBRecordExpr();
  TZEBRecordExpr(const TZEBRecordExpr&) = delete;
  TZEBRecordExpr& operator=(const TZEBRecordExpr&) = delete;

  const std::string& Text() const { return FText; }
  const std::shared_ptr<IZEBTable>& Table() const { return FTable; }
  // The compiled result type (the platform's edt... codes).
  int DataType() const;
  // Evaluates on record (nil: without a record). The value stays valid until the next call.
  std::shared_ptr<IXIRData> Evaluate(const IZEBRecord* record);
  // True only for a Boolean (or non-zero integer) value that is neither null nor invalid.
  bool Test(const IZEBRecord* record);
  // The field schemas the text reads: every foreign key on a path and the field it ends in.
  const std::vector<std::shared_ptr<IZEBFieldSchema>>& Reads() const { return FReads; }

 private:
  struct TBinding;

  std::shared_ptr<IZEBTable> FTable;
  std::string FText;
  std::shared_ptr<IXIRParser> FParser;
  std::vector<TBinding> FBindings;
  std::vector<std::shared_ptr<IZEBFieldSchema>> FReads;
  const IZEBRecord* FRecord = nullptr;
};

namespace ZEBDataExprs {

// The expression engine used where no model is at hand: the one set here, else the shared
// engine of the engine library the program loads.
void SetExpressionEngine(std::shared_ptr<IXIREngine> engine);
std::shared_ptr<IXIREngine> ExpressionEngine();
// The engine a table's texts compile with: its model's engine's shared one, else the above.
std::shared_ptr<IXIREngine> ExpressionEngineOf(const IZEBTable& table);

// Compiles text against the table without raising.
TZEBCompileResult Compile(const std::shared_ptr<IZEBTable>& table, const std::string& text);
// An evaluator of text on record; raises EXIRError when the text does not compile.
std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBRecord>& record,
                                                   const std::string& text);
// The same for a table without a record (every name reads as null).
std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBTable>& table,
                                                   const std::string& text);
// A text that names nothing, compiled and evaluated; raises EXIRError.
std::shared_ptr<IXIRData> EvaluateText(const std::string& text);
// The tokens of text, with "[" "]" and "{" "}" as the two name-delimiter pairs.
std::vector<TXIRToken> Tokenize(const std::string& text);
// Runs a read-only SQL query on the model. Raises EZEBException when the engine cannot run it.
std::shared_ptr<IZEBRecordList> ExecuteSQL(IZEBModel& model, const std::string& sql);

}  // namespace ZEBDataExprs

}  // namespace zeb
