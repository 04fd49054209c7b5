#pragma once

// Process-wide objects of the element model that live from program start to shut-down and
// are shared by every open project: the shared schema lock and the fixed message and name
// tables. Objects bound to one model (temporary-element boxes, services) belong to their
// container instead, because a comparison keeps two models open at once.
//
// MXTModelStartup::Initialize runs once at program start, before any model is opened;
// Finalize releases in reverse order at shut-down. Both are idempotent.

#include <array>
#include <string_view>

#include "geom/cmpxchg_lock.h"

namespace mxt {

// The geometry kit's compare-exchange spin lock, held only around short reads of shared
// engine schemas that several threads may run at the same time.
class TMXTSchemaLock {
 public:
  void Acquire() noexcept { FLock.lock(); }
  void Release() noexcept { FLock.unlock(); }
  bool TryAcquire() noexcept { return FLock.try_lock(); }

 private:
  geom::THVNCmpxchgLock FLock;
};

// Holds a schema lock for its scope (released on every path out, exceptions included).
class TMXTSchemaLockGuard {
 public:
  explicit TMXTSchemaLockGuard(TMXTSchemaLock& lock) : FLock(lock) { FLock.Acquire(); }
  ~TMXTSchemaLockGuard() { FLock.Release(); }
  TMXTSchemaLockGuard(const TMXTSchemaLockGuard&) = delete;
  TMXTSchemaLockGuard& operator=(const TMXTSchemaLockGuard&) = delete;

 private:
  TMXTSchemaLock& FLock;
};

namespace MXTPropValuesIntf {
// The shared schema lock; raises EMXTException before Initialize or after Finalize.
TMXTSchemaLock& GetSchemaLock();
}  // namespace MXTPropValuesIntf

namespace MXTCommonTypes {
// Validation messages of elements, in their fixed order (some take %s arguments).
extern const std::array<std::string_view, 42> kEDOValidationMessages;
}  // namespace MXTCommonTypes

namespace MXTModelNames {
// Line and arc kinds by code 0..4.
extern const std::array<std::string_view, 5> kLineArcKindNames;
extern const std::array<std::string_view, 4> kBeamKindNames;
extern const std::array<std::string_view, 3> kNotepadFileNames;
extern const std::array<std::string_view, 2> kColumnCaptions;
// The name of a line or arc kind code; empty for a code outside 0..4.
std::string_view LineArcKindName(int code);
}  // namespace MXTModelNames

namespace MXTAuxAxisIntf {
// Auxiliary-axis kinds in kind order.
extern const std::array<std::string_view, 8> kAuxAxisKindNames;
}  // namespace MXTAuxAxisIntf

namespace MXTModelStartup {
// Creates the process-wide objects (the shared schema lock); a second call does nothing.
// The element-type registry, the view-command set and the options singleton are made by
// their own units (registration at start-up, or first use).
void Initialize();
// Releases them in reverse order; a second call, or one without Initialize, does nothing.
void Finalize();
bool IsInitialized();
}  // namespace MXTModelStartup

}  // namespace mxt
