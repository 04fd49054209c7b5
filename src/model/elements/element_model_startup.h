#pragma once

// What the element model sets up once when the program starts and releases when it ends:
// the shared objects (schema lock, fixed texts), the shape, edge-attribute and
// face-elevation factories the loader reads shapes with, and the element classes (the
// generic point, line and face elements, and a plain class for every type whose own class
// is not built yet). Both calls are idempotent; registries keep the first registration, so
// classes registered before Initialize win.

namespace mxt::MXTElementModelStartup {

void Initialize();
// Frees the element dictionaries and the shared objects, in reverse order.
void Finalize();

// Initialize for the scope's life (the program's main holds one).
class TScope {
 public:
  TScope() { Initialize(); }
  ~TScope() { Finalize(); }
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;
};

}  // namespace mxt::MXTElementModelStartup
