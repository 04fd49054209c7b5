#pragma once

// A dynamic_cast whose answer is kept per thread. Elements are walked one class after another
// (a load refreshes them type by type) and the same casts are asked of each: a cast across
// to an interface, or one that fails, searches the class tree every time, while the answer
// is fixed by the object's class and the place of the object within it.

#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace mxt::MXTCastMemo {

// dynamic_cast<T*>(object). T may be const when TObject is.
template <class T, class TObject>
T* CastTo(TObject* object) {
  if (!object) return nullptr;
  // A few slots by class: the elements of a load's refresh come one type after another, but
  // the changes they pass on reach the same casts from elements of several classes in turn.
  struct TKept {
    const std::type_info* Class = nullptr;
    std::ptrdiff_t Within = 0;  // the object's offset in its whole object
    std::ptrdiff_t Offset = 0;  // the cast's offset from the object
    bool Found = false;
  };
  constexpr int kSlotBits = 4;
  thread_local TKept kept[1 << kSlotBits];
  const std::type_info* whole = &typeid(*object);
  const char* const at = reinterpret_cast<const char*>(object);
  const std::ptrdiff_t within = at - static_cast<const char*>(dynamic_cast<const void*>(object));
  const std::uint64_t key =
      reinterpret_cast<std::uintptr_t>(whole) ^ static_cast<std::uint64_t>(within);
  TKept& slot = kept[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
  if (whole == slot.Class && within == slot.Within)
    return slot.Found ? reinterpret_cast<T*>(const_cast<char*>(at + slot.Offset)) : nullptr;
  T* cast = dynamic_cast<T*>(object);
  slot.Class = whole;
  slot.Within = within;
  slot.Found = cast != nullptr;
  slot.Offset = cast ? reinterpret_cast<const char*>(cast) - at : 0;
  return cast;
}

}  // namespace mxt::MXTCastMemo
