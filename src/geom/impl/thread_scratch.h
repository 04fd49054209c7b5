#pragma once

// Working lists kept per thread, so that operations run thousands of times (one or more
// per element body) reuse their room instead of allocating afresh.

namespace geom::detail {

// The calling thread's instance of T, made on first use. Not inlined on purpose: in a
// shared library the compiler recomputes the address of a thread-local variable (a call
// into the dynamic linker) at each use it sees; a reference from an opaque call is taken
// once. Every T (in practice a struct local to its one user) gets its own instance.
template <class T>
[[gnu::noinline]] T& ThreadScratch() {
  thread_local T value;
  return value;
}

}  // namespace geom::detail
