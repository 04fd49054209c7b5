#pragma once

// The report expression language. A cell text starting with "=" is an expression:
//   literals    123, 1.5, 'text' ('' is a quote), "text", True, False, Null
//   fields      Field, Source.Field, [Any Name], Source.[Any Name] (Source defaults to the
//               template's data source); the value on the current record
//   parameters  @Name
//   operators   or; and; not; = <> < > <= >=; + - (+ joins texts); * /; unary minus
//   functions   IIF(c, a, b), IsNull(x), FRound(x, digits), FloatToStr(x), and over the
//               records of the current group: Sum(x), Min(x), Max(x), Count(), Count(x)
//   sets        Source.Field[condition|key;key] reads the field only on records the condition
//               holds for (names without a source in the brackets are the field's source) and
//               orders an expanding cell's records by the keys; either part may be left out.
//               Group(x) makes an expanding cell group its records by x. In a cross table a
//               cell's name (LURCellName: "D5") reads that cell's value where it was last
//               printed, and Name[] inside Sum/Min/Max/Count every value it printed there.
// Names of functions and keywords ignore letter case. A null operand gives null; a comparison
// with null is false; division by zero gives null. Nothing in the language reaches files,
// programs or the outside. Compile errors raise ELUREngine with the 1-based position.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"

namespace lur {

// What an expression reads while it is evaluated.
class ILURExprScope {
 public:
  virtual ~ILURExprScope() = default;
  // A handle for a field (raises ELUREngine when unknown); called once per reference.
  virtual int ResolveField(const std::string& source, const std::string& field) = 0;
  virtual base::Variant FieldValue(int handle) = 0;
  virtual base::Variant ParamValue(const std::string& name) = 0;
  // Makes each record of the current group the current record in turn.
  virtual void ForEachInGroup(const std::function<void()>& visit) = 0;
  // A name written without a source: a scope may take it for something other than a field
  // (a cross table's cell names). The default resolves it as a field.
  virtual int ResolveName(const std::string& source, const std::string& name) {
    return ResolveField(source, name);
  }
  // The records of source (empty: the default source) in the current group, each made current
  // in turn; the default visits the group.
  virtual void ForEachRecordOf(const std::string& source, const std::function<void()>& visit) {
    (void)source;
    ForEachInGroup(visit);
  }
  // A handle that stands for a cell: its printed values, for Name[] in a sum.
  virtual bool IsCellHandle(int handle) const {
    (void)handle;
    return false;
  }
  virtual std::vector<base::Variant> CellValues(int handle) {
    (void)handle;
    return {};
  }
};

// The set an expanding cross-table cell runs over: Source.Field[condition|keys], maybe inside
// Group(...).
struct TLURSetRef {
  std::string Source;  // as written; empty for the default source
  std::string Field;
  bool Group = false;
  bool HasFilter = false;
};

class TLURExpr {
 public:
  struct TNode;
  static std::shared_ptr<TLURExpr> Compile(const std::string& text);
  ~TLURExpr();
  // Field handles are resolved on the first evaluation: use one compiled expression with
  // scopes that resolve names the same way.
  base::Variant Evaluate(ILURExprScope& scope) const;
  // A bare field reference (a group key): its source and field name.
  bool IsFieldRef(std::string* source, std::string* field) const;
  const std::string& Text() const { return FText; }
  // Whether the expression uses Group(...) or brackets after a name: a cross-table feature.
  bool UsesSets() const;
  // The set of an expanding cell: the expression is Source.Field[...] or Group(of one).
  bool IsSetRef(TLURSetRef* ref) const;
  // On the current record of the set's source: whether the condition holds (true without one),
  // the keys' values and the field's value.
  bool SetFilter(ILURExprScope& scope) const;
  std::vector<base::Variant> SetKeys(ILURExprScope& scope) const;
  base::Variant SetValue(ILURExprScope& scope) const;

 private:
  TLURExpr() = default;
  std::string FText;
  std::unique_ptr<TNode> FRoot;
};

// A value as a cell shows it: null empty, numbers as FloatToStr writes them.
std::string LURValueText(const base::Variant& value);
// A value as a condition: null is false, texts "True"/"False" or a number.
bool LURValueTrue(const base::Variant& value);
// The name a cross table gives its design cell (column, row): column letters and the row
// counted from 1, "D5" for (3, 4).
std::string LURCellName(int col, int row);
// The cell a name gives; false when the text is not a cell name.
bool LURParseCellName(const std::string& name, int* col, int* row);
// Values ordered as sort keys: nulls first, numbers by value, texts by their bytes.
int LURCompareValues(const base::Variant& a, const base::Variant& b);

}  // namespace lur
