#include "model/core/multi_select_data.h"

#include <mutex>
#include <utility>

namespace mxt::MXTMultiSelect {

namespace {
std::mutex& ContextLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<IMXTMultiSelectData>& Context() {
  static std::shared_ptr<IMXTMultiSelectData> context;
  return context;
}
}  // namespace

std::shared_ptr<IMXTMultiSelectData> GetCurrentDataContext() {
  std::lock_guard lock(ContextLock());
  return Context();
}

void SetCurrentDataContext(std::shared_ptr<IMXTMultiSelectData> context) {
  std::shared_ptr<IMXTMultiSelectData> previous;
  {
    std::lock_guard lock(ContextLock());
    previous = std::exchange(Context(), std::move(context));
  }
}

}  // namespace mxt::MXTMultiSelect
