/*
 * Maps class names to factories in one mutex-guarded registry for the process, searched linearly
 * without regard to letter case.
 */
#include "model/core/command_state_intf.h"

#include <mutex>
#include <utility>

#include "base/str_utils.h"

namespace mxt {

namespace {

struct TCommandStateRegistry {
  std::mutex Lock;
  std::vector<std::pair<std::string, TMXTCommandStateFactory>> Items;

  // The caller holds Lock and uses the result only while holding it, as a later emplace_back may
  // move the items.
  TMXTCommandStateFactory* Find(std::string_view className) {
    for (auto& item : Items)
      if (base::SameText(item.first, className)) return &item.second;
    return nullptr;
  }
};

TCommandStateRegistry& CommandStateRegistry() {
  // Built on first call, so registrations made during static initialisation find it ready.
  static TCommandStateRegistry registry;
  return registry;
}

}  // namespace

bool RegisterCommandState(std::string_view className, TMXTCommandStateFactory factory) {
  if (className.empty() || !factory) return false;
  auto& registry = CommandStateRegistry();
  const std::lock_guard guard(registry.Lock);
  if (registry.Find(className) != nullptr) return false;
  registry.Items.emplace_back(std::string(className), std::move(factory));
  return true;
}

TMXTCommandStatePtr MakeCommandState(std::string_view className) {
  TMXTCommandStateFactory factory;
  {
    auto& registry = CommandStateRegistry();
    const std::lock_guard guard(registry.Lock);
    // Copied so that the factory runs after the lock is released and may itself register or make
    // states without deadlock.
    if (auto* found = registry.Find(className)) factory = *found;
  }
  return factory ? factory() : nullptr;
}

bool IsCommandStateRegistered(std::string_view className) {
  auto& registry = CommandStateRegistry();
  const std::lock_guard guard(registry.Lock);
  return registry.Find(className) != nullptr;
}

}  // namespace mxt
