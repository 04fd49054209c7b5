#pragma once

// Which calculation rules applied to a drawn element: a rule row's match text (or any Boolean
// expression text) evaluated over the element's property values. The names of a text are the
// drawn element's fields and properties; a ditch's "SlopeFactor" is its steeper side and a
// wall-face finish or dado without a material of its own takes its host's.
//
// Nothing is caught: a text the expression engine cannot compile or evaluate raises its error
// to the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "projects/qty_records.h"

namespace zeb {
class IXIRData;
class IXIRParser;
class IZEBDatabase;
class IZEBRecord;
}  // namespace zeb

namespace mxt {
class TMXTElementDrawObj;
}

namespace lur {

namespace MXTShowEDOQtyExpr {

// True when the table exists in the first database of the element's model and has the field;
// dataType is then the field's expression data type.
bool FindFieldType(const mxt::TMXTElementDrawObj& edo, std::string_view tableName,
                   std::string_view fieldName, int& dataType);
// The expression data type of a name of a match text: the field's in the element's drawn
// row, its "<Code>_GEO" and "<Code>_MXT" rows and its Element row, in that order; a ditch's
// "SlopeFactor" is a float; any other name an integer.
void GetVarType(const mxt::TMXTElementDrawObj& edo, std::string_view name, int& dataType);
// The value of a name for the element; leaves it null where the element has no such value
// (a "SlopeFactor" of an element that is no ditch). A name no record of the element has at
// all is read from its drawn row, which raises.
void GetVarValue(const mxt::TMXTElementDrawObj& edo, std::string_view name, zeb::IXIRData& value,
                 zeb::IZEBDatabase* database);

}  // namespace MXTShowEDOQtyExpr

class TMXTQtyCalcRuleMatcher {
 public:
  // matchKind 1: rule rows of "QtyCalcRule" (their "MatchExpr"); 0: rows of
  // "InternalQtyCalcRule" (their "SubjectMatchExpr"). The database is the takeoff project's
  // "Business" database (not owned; may be nil).
  TMXTQtyCalcRuleMatcher(zeb::IZEBDatabase* database, std::uint8_t matchKind);
  ~TMXTQtyCalcRuleMatcher();
  TMXTQtyCalcRuleMatcher(const TMXTQtyCalcRuleMatcher&) = delete;
  TMXTQtyCalcRuleMatcher& operator=(const TMXTQtyCalcRuleMatcher&) = delete;

  // Evaluates the rule row's match text (trimmed; empty or blank, or a row without the field,
  // matches) for the element; the answer is read with GetResult.
  void MatchRule(const mxt::TMXTElementDrawObj& edo, const zeb::IZEBRecord& ruleRecord);
  // The same with a given text; an empty text matches.
  void MatchText(const mxt::TMXTElementDrawObj& edo, const std::string& exprText);
  // The answer of the last match; false before the first and for a null result.
  bool GetResult() const;

  std::uint8_t MatchKind() const noexcept { return FMatchKind; }

 private:
  void Evaluate(const std::string& text);

  const mxt::TMXTElementDrawObj* FEDO = nullptr;
  std::shared_ptr<zeb::IXIRParser> FParser;
  std::uint8_t FMatchKind = 1;
  zeb::IZEBDatabase* FDatabase = nullptr;
};

// One report quantity of a drawn element as the quantity-expression viewer lists it: the
// quantity store's record joined with its "QtyDict" row.
struct TMXTReportQtyRecordObj {
  std::int32_t SortKey = 0;  // the position of the "QtyDict" row in its table
  std::string UnitText;
  std::string Expr;
  std::string DetailExpr;
  double Value = 0;
  std::shared_ptr<zeb::IZEBRecord> QtyRecord;
  bool HasExpr = false;

  void Assign(const mxt::TMXTReportQtyRecord& record, std::shared_ptr<zeb::IZEBRecord> qtyDictRow);
};

}  // namespace lur
