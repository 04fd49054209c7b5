#pragma once

// What a model view answers a test engine: the information lines of the elements selected in
// the view, read from the selection set of the view's project.

#include <cstdint>
#include <string>

#include "framework/test_host.h"

namespace mxt {

class IMXTEDOSelSetService;

inline constexpr char kMsgSelectedEdoNone[] = "SelectedEdo错误: 没有选择图元";
inline constexpr char kMsgSelectedEdoMany[] = "SelectedEdo错误: 选择了多个图元";

class TWKMViewerDataProvider : public orva::IGLViewerDataProvider {
 public:
  // selSet: the view's selection set (owned by the view's project); nil selects nothing.
  explicit TWKMViewerDataProvider(IMXTEDOSelSetService* selSet) : FSelSetService(selSet) {}

  // Query 1: the lines of the one selected element; query 2: a block per selected element
  // in selection order, each opened by a line "-" and indented. Nothing selected, or more
  // than one element for query 1, raises EMXTException (-1).
  void GetText(std::int32_t query, std::string& text) override;
  // Query 1: how many elements are selected; any other query 0.
  std::int32_t GetValue(std::int32_t query) override;
  std::string GetExtraText(std::int32_t query) override;

 private:
  int SelectedCount() const;

  IMXTEDOSelSetService* FSelSetService;
};

}  // namespace mxt
