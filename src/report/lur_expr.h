#pragma once

// The report expression language. A cell text starting with "=" is an expression:
//   literals    123, 1.5, 'text' ('' is a quote), "text", True, False, Null
//   fields      Field, Source.Field, [Any Name], Source.[Any Name] (Source defaults to the
//               template's data source); the value on the current record
//   parameters  @Name
//   operators   or; and; not; = <> < > <= >=; + - (+ joins texts); * /; unary minus
//   functions   IIF(c, a, b), IsNull(x), FRound(x, digits), FloatToStr(x), and over the
//               records of the current group: Sum(x), Min(x), Max(x), Count(), Count(x)
// Names of functions and keywords ignore letter case. A null operand gives null; a comparison
// with null is false; division by zero gives null. Nothing in the language reaches files,
// programs or the outside. Compile errors raise ELUREngine with the 1-based position.

#include <functional>
#include <memory>
#include <string>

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

 private:
  TLURExpr() = default;
  std::string FText;
  std::unique_ptr<TNode> FRoot;
};

// A value as a cell shows it: null empty, numbers as FloatToStr writes them.
std::string LURValueText(const base::Variant& value);
// A value as a condition: null is false, texts "True"/"False" or a number.
bool LURValueTrue(const base::Variant& value);

}  // namespace lur
