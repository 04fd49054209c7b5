#pragma once

// Input rules put in front of a drawing parameter editor's service.

#include <cstdint>
#include <string>

#include "polygon/vd_para_poly.h"

namespace vde {

// Passes every call to the inner service; CheckValue is the one a rule overrides.
class TEditorServeDecorator : public IVDParamEditorServe {
 public:
  // The inner service must outlive the decorator.
  explicit TEditorServeDecorator(IVDParamEditorServe& inner) : FInner(inner) {}
  bool CheckValue(std::int32_t itemID, const std::string& text, std::string& message) override;
  std::int32_t GetNextItemID(std::int32_t itemID) override { return FInner.GetNextItemID(itemID); }
  bool IsParamItem(std::int32_t itemID) override { return FInner.IsParamItem(itemID); }
  void GetItemText(std::int32_t itemID, std::string& text) override {
    FInner.GetItemText(itemID, text);
  }
  bool SetValue(std::int32_t itemID, const std::string& text) override {
    return FInner.SetValue(itemID, text);
  }

 private:
  IVDParamEditorServe& FInner;
};

// Lets the user type a numeric expression ("300*2"): the number, rounded to four decimals,
// is what the inner service checks and what the editor shows afterwards.
class TEditorServeNumExprDecorator : public TEditorServeDecorator {
 public:
  TEditorServeNumExprDecorator(IVDParamEditorServe& inner, bool option)
      : TEditorServeDecorator(inner), FOption(option) {}
  bool CheckValue(std::int32_t itemID, const std::string& text, std::string& message) override;
  bool Option() const { return FOption; }

 private:
  bool FOption;
};

}  // namespace vde
