// Ends as a command-line run does: a release of freed memory is started aside and the process
// ends before the release's delay is over. The C library's __cxa_finalize is taken over here so
// that, once the heap policy's library has run its static destructors, the end waits until the
// walk has woken and run: whatever the walk uses must outlive those statics. Answers 0 when the
// process ended cleanly.

#include <dlfcn.h>

#include <thread>

#include "platform/heap_policy.h"

extern "C" void __cxa_finalize(void* dso) {
  using TFinalize = void (*)(void*);
  static const auto real = reinterpret_cast<TFinalize>(dlsym(RTLD_NEXT, "__cxa_finalize"));
  if (real) real(dso);
  Dl_info policy{};
  Dl_info finalized{};
  if (dso && dladdr(reinterpret_cast<void*>(&base::ReleaseFreedHeapAside), &policy) != 0 &&
      dladdr(dso, &finalized) != 0 && policy.dli_fbase == finalized.dli_fbase)
    std::this_thread::sleep_for(base::kAsideReleaseDelay * 3);
}

int main() {
  base::KeepFreedHeap();
  // Each thread that reserves its heap leaves a block for the release to hand back.
  for (int i = 0; i < 4; ++i) std::thread([] { base::ReserveThreadHeap(); }).join();
  base::ReserveThreadHeap();
  base::ReleaseFreedHeapAside();
  return 0;
}
