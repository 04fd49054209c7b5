#pragma once

// How many of the process's task pool threads the takeoff project loading on this thread may
// hand work to beside itself. A load alone has no helpers: the program that opens two sides
// side by side says how many each may take, for the thread that loads it, while it loads.
// Only work that reads rows and tables nothing writes meanwhile is handed out; what it finds
// is taken in on the loading thread in the order the load would have met it.

#include <algorithm>

namespace mxt {

namespace detail {
inline thread_local int gLoadHelpers = 0;
}  // namespace detail

class TMXTLoadHelpersScope {
 public:
  explicit TMXTLoadHelpersScope(int helpers) : FPrevious(detail::gLoadHelpers) {
    detail::gLoadHelpers = std::max(0, helpers);
  }
  ~TMXTLoadHelpersScope() { detail::gLoadHelpers = FPrevious; }
  TMXTLoadHelpersScope(const TMXTLoadHelpersScope&) = delete;
  TMXTLoadHelpersScope& operator=(const TMXTLoadHelpersScope&) = delete;

 private:
  int FPrevious;
};

// The helpers the innermost scope on this thread allows; 0 without one.
inline int MXTLoadHelpers() {
  return detail::gLoadHelpers;
}

}  // namespace mxt
