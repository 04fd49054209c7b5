#pragma once

// What the element model sets up once when the program starts and releases when it ends:
// the shared objects (schema lock, fixed texts), the shape, edge-attribute and
// face-elevation factories the loader reads shapes with, and the element classes (the
// generic point, line and face elements, and a plain class for every type whose own class
// is not built yet). Both calls are idempotent; registries keep the first registration, so
// classes registered before Initialize win.

namespace mxt {

// A start-up's Initialize for the scope's life, its Finalize at the end (the program's main
// holds one per start-up).
template <void (*Init)(), void (*Fin)()>
class TStartupScope {
 public:
  TStartupScope() { Init(); }
  ~TStartupScope() { Fin(); }
  TStartupScope(const TStartupScope&) = delete;
  TStartupScope& operator=(const TStartupScope&) = delete;
};

namespace MXTElementModelStartup {

void Initialize();
// Frees the element dictionaries and the shared objects, in reverse order.
void Finalize();

using TScope = TStartupScope<&Initialize, &Finalize>;

}  // namespace MXTElementModelStartup

}  // namespace mxt
