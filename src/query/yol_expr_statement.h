#pragma once

#include <memory>
#include <string>

#include "query/yol_object.h"

namespace query {

// An expression held as text: the statement of kind 0 and the holder of every expression
// inside other nodes (conditions, values, field expressions). The expression engine reads
// the text; this node keeps it trimmed, prints it and rewrites its names.
class TYOLExprStatement : public TYOLStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLExprStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 0; }

  const std::string& Text() const { return FText; }
  void SetText(std::string_view text);

  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  // The expression checked on the language's expression engine (an empty one passes).
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FText;
};

}  // namespace query
