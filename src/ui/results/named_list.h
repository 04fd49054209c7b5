#pragma once
// A list of named objects in registration order that owns them; names compare without case
// and the first entry of a name wins.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/str_utils.h"

namespace vpq::results {

template <class T>
class TVPQNamedList {
 public:
  void Add(const std::string& name, std::unique_ptr<T> item) {
    FEntries.emplace_back(name, std::move(item));
  }
  T* Find(const std::string& name) const {
    for (const auto& [entry, item] : FEntries)
      if (base::SameText(entry, name)) return item.get();
    return nullptr;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(FEntries.size()); }

 protected:
  std::vector<std::pair<std::string, std::unique_ptr<T>>> FEntries;
};

}  // namespace vpq::results
