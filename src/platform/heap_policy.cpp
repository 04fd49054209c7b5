#include "platform/heap_policy.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

bool KeepFreedHeap(std::size_t keep, std::size_t ownMapping) {
#if defined(__GLIBC__)
  if (keep > static_cast<std::size_t>(INT_MAX) || ownMapping > static_cast<std::size_t>(INT_MAX))
    return false;
  // Either setting also stops glibc from moving the thresholds by itself.
  return mallopt(M_TRIM_THRESHOLD, static_cast<int>(keep)) == 1 &&
         mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownMapping)) == 1;
#else
  (void)keep;
  (void)ownMapping;
  return false;
#endif
}

}  // namespace base
