#pragma once

// Expression texts over the records of a table, as data-source variables, component states
// and data transfers use them: one door to the engine's evaluators, compiled paths and SQL
// (names and language: engine/xir_evaluator.h, engine/xir.h).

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

// A text compiled against a table, evaluated on its records one after another.
class TZEBRecordExpr {
 public:
  // Raises EXIRError when text does not compile against the table.
  TZEBRecordExpr(std::shared_ptr<IZEBTable> table, const std::string& text);

  const std::string& Text() const { return FText; }
  const std::shared_ptr<IZEBTable>& Table() const { return FTable; }
  // The compiled result type (the platform's edt... codes).
  int DataType() const { return FDataType; }
  // Evaluates on record; without a record the value is null.
  std::shared_ptr<IXIRData> Evaluate(const IZEBRecord* record) const;
  // True only for a Boolean (or non-zero integer) value that is neither null nor invalid.
  bool Test(const IZEBRecord* record) const;
  // Test, raising EXIRError when the value cannot be computed.
  bool TestStrict(const IZEBRecord* record) const;

 private:
  std::shared_ptr<IZEBTable> FTable;
  std::string FText;
  int FDataType = 0;
};

namespace ZEBDataExprs {

// The expression engine used where no model is at hand: the one set here, else the shared
// engine of the engine library the program loads.
void SetExpressionEngine(std::shared_ptr<IXIREngine> engine);
std::shared_ptr<IXIREngine> ExpressionEngine();

// Compiles text against the table without raising.
TZEBCompileResult Compile(const std::shared_ptr<IZEBTable>& table, const std::string& text);
// An evaluator of text on record; raises EXIRError when the text does not compile.
std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBRecord>& record,
                                                   const std::string& text);
// The same for a table: on its current record (null without one).
std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBTable>& table,
                                                   const std::string& text);
// A text that names nothing, compiled and evaluated; raises EXIRError.
std::shared_ptr<IXIRData> EvaluateText(const std::string& text);
// The tokens of text, with "[" "]" and "{" "}" as the two name-delimiter pairs.
std::vector<TXIRToken> Tokenize(const std::string& text);
// Runs a query read-only on the model: the snapshot table of its rows. Raises EZEBException for
// anything but a query of the engine's SQL subset.
std::shared_ptr<IZEBTable> ExecuteSQL(IZEBModel& model, const std::string& sql);

}  // namespace ZEBDataExprs

}  // namespace zeb
