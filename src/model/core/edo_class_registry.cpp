/*
 * Maps element type ids to the classes that build their draw objects, in two tables: one for
 * ordinary elements, one for elements with parametric sub-elements. Writers take the lock
 * exclusively and raise a generation number before touching a table. Lookups of ordinary classes
 * compare that number with the one stored beside a thread's earlier answer, and go to the locked
 * table when the two differ.
 */
#include "model/core/edo_class_registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "base/hash.h"
#include "engine/record.h"
#include "model/core/model_db_utils.h"

namespace mxt {

std::unique_ptr<TMXTElementDrawObj> TMXTEDOClass::Create(
    TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
    std::shared_ptr<IPropValues> propValues) const {
  auto edo = New();
  // The object is already held by a unique_ptr here, so a Create that throws still frees it.
  edo->Create(parent, std::move(shape), std::move(propValues));
  return edo;
}

namespace MXTElementDrawObj {

namespace {

struct TRegistry {
  std::shared_mutex Lock;
  // Changed with the classes, under the lock: a thread's kept answers hold while it stays.
  std::atomic<std::uint64_t> Generation{1};
  base::TIntKeyHash<std::unique_ptr<TMXTEDOClass>> Classes{257};
  base::TIntKeyHash<std::unique_ptr<TMXTEDOClass>> ParamClasses{16};
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

const TMXTEDOClass* Register(base::TIntKeyHash<std::unique_ptr<TMXTEDOClass>>& classes,
                             TMXTEDOClass edoClass, int typeID) {
  if (auto* node = classes.FindNode(typeID)) return node->Value.get();
  classes.Add(typeID, std::make_unique<TMXTEDOClass>(std::move(edoClass)));
  // The pointer handed out is to the class on the heap, not to the table's node, so it stays good
  // when the table rearranges its nodes.
  return classes.FindNode(typeID)->Value.get();
}

}  // namespace

const TMXTEDOClass* RegisterEDOClass(TMXTEDOClass edoClass, int typeID) {
  auto& r = Registry();
  std::unique_lock lock(r.Lock);
  r.Generation.fetch_add(1, std::memory_order_release);
  return Register(r.Classes, std::move(edoClass), typeID);
}

const TMXTEDOClass* RegisterParamEDOClass(TMXTEDOClass edoClass, int typeID) {
  auto& r = Registry();
  std::unique_lock lock(r.Lock);
  r.Generation.fetch_add(1, std::memory_order_release);
  return Register(r.ParamClasses, std::move(edoClass), typeID);
}

std::unique_ptr<TMXTEDOClass> ExchangeEDOClass(int typeID,
                                               std::unique_ptr<TMXTEDOClass> edoClass) {
  auto& r = Registry();
  std::unique_lock lock(r.Lock);
  r.Generation.fetch_add(1, std::memory_order_release);
  std::unique_ptr<TMXTEDOClass> previous;
  // The class is moved out before Remove drops the node; otherwise Remove would destroy the class
  // the caller is to get back.
  if (auto* node = r.Classes.FindNode(typeID)) previous = std::move(node->Value);
  r.Classes.Remove(typeID);
  if (edoClass) r.Classes.Add(typeID, std::move(edoClass));
  return previous;
}

const TMXTEDOClass* EDOClassOfType(int typeID) {
  auto& r = Registry();
  // Every element's class is looked up as it loads, on both sides' threads at once: a thread
  // keeps the classes it found while the registry stays as it was, instead of taking the
  // shared lock (whose counter both threads wrote) each time.
  struct TFound {
    // The registry counts from 1, so an entry still at 0 never matches and the first lookup of an
    // id goes to the table.
    std::uint64_t Generation = 0;
    const TMXTEDOClass* Class = nullptr;
  };
  constexpr int kKept = 256;
  thread_local std::array<TFound, kKept> found{};
  const bool keep = typeID >= 0 && typeID < kKept;
  if (keep && found[typeID].Generation == r.Generation.load(std::memory_order_acquire))
    return found[typeID].Class;
  std::shared_lock lock(r.Lock);
  auto* node = r.Classes.FindNode(typeID);
  const TMXTEDOClass* result = node ? node->Value.get() : nullptr;
  // A nil answer is kept too, so an id without a class also skips the lock next time. Id 255 is
  // kept, while 256 or -1 takes the lock on each call. The shared lock holds writers off, so the
  // generation read here belongs to the result found above.
  if (keep) found[typeID] = {r.Generation.load(std::memory_order_relaxed), result};
  return result;
}

const TMXTEDOClass* GetEDOClass(const zeb::IZEBRecord& elementRow) {
  const int typeID = elementRow.GetAsInteger("ElementTypeID");
  if (TMXTParamElementUtils::HasParamSubElements(elementRow)) {
    // Other types get nil here even when they have an ordinary class; the container's CreateEDO
    // then falls back to its generic class.
    if (typeID != ett::SwingWin && typeID != ett::Dormer && typeID != ett::Stair) return nullptr;
    auto& r = Registry();
    std::shared_lock lock(r.Lock);
    auto* node = r.ParamClasses.FindNode(typeID);
    return node ? node->Value.get() : nullptr;
  }
  return EDOClassOfType(typeID);
}

}  // namespace MXTElementDrawObj

}  // namespace mxt
