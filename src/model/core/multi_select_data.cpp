#include "model/core/multi_select_data.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace mxt::MXTMultiSelect {

namespace {
std::mutex& ContextLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<IMXTMultiSelectData>& Context() {
  static std::shared_ptr<IMXTMultiSelectData> context;
  return context;
}
}  // namespace

std::shared_ptr<IMXTMultiSelectData> GetCurrentDataContext() {
  std::lock_guard lock(ContextLock());
  return Context();
}

void SetCurrentDataContext(std::shared_ptr<IMXTMultiSelectData> context) {
  std::shared_ptr<IMXTMultiSelectData> previous;
  {
    std::lock_guard lock(ContextLock());
    previous = std::exchange(Context(), std::move(context));
  }
}

}  // namespace mxt::MXTMultiSelect

namespace mxt {

namespace {

// An object's address mixed so that its top bits tell objects apart.
std::uint64_t Mixed(const void* object) {
  return reinterpret_cast<std::uintptr_t>(object) * 0x9E3779B97F4A7C15ull;
}

// Every live section object, in shards by its address: both sides of a comparison build and
// read their sections at once, and one lock for all of them made each wait on the other at
// every section.
struct TSectionObjects {
  struct alignas(64) TShard {  // a cache line or more each: no shard slows its neighbours
    std::mutex Lock;
    std::unordered_set<const void*> Live;
  };
  static constexpr int kShardBits = 4;
  std::array<TShard, 1u << kShardBits> Shards;

  TShard& Of(const void* object) { return Shards[Mixed(object) >> (64 - kShardBits)]; }
};

TSectionObjects& SectionObjects() {
  static TSectionObjects objects;
  return objects;
}

// Section objects ended so far. A thread remembers the objects it last found live together
// with this count: while no section object has ended since, they are live still, and are told
// without a lock. Every element built asks for its element's section, both sides of a
// comparison at once: the shard locks passed between their cores at every ask, and the asks took
// some 8% of each side's element building in a profile of the 100,000-element open.
std::atomic<std::uint64_t> gSectionsEnded{0};

struct TSeenLive {
  const void* Object = nullptr;
  std::uint64_t Ended = 0;
};
constexpr int kSeenLiveBits = 8;

}  // namespace

TMXTMultiPolygon2dEx::TMXTMultiPolygon2dEx(std::unique_ptr<geom::THVNMultiPolygon2d> polygon,
                                           const geom::THVNVector2d& point)
    : FPolygon(std::move(polygon)), FPoint(point) {
  auto& shard = SectionObjects().Of(this);
  std::lock_guard lock(shard.Lock);
  shard.Live.insert(this);
}

TMXTMultiPolygon2dEx::~TMXTMultiPolygon2dEx() {
  auto& shard = SectionObjects().Of(this);
  std::lock_guard lock(shard.Lock);
  shard.Live.erase(this);
  // Before the memory goes: what any thread remembers as live no longer holds.
  gSectionsEnded.fetch_add(1, std::memory_order_acq_rel);
}

void TMXTMultiPolygon2dEx::ReserveLive(std::size_t more) {
  auto& objects = SectionObjects();
  const std::size_t each = more / objects.Shards.size() + more / (8 * objects.Shards.size());
  for (auto& shard : objects.Shards) {
    std::lock_guard lock(shard.Lock);
    shard.Live.reserve(shard.Live.size() + each);
  }
}

const TMXTMultiPolygon2dEx* TMXTMultiPolygon2dEx::IsSectionObject(const void* object) {
  if (!object) return nullptr;
  thread_local std::array<TSeenLive, std::size_t{1} << kSeenLiveBits> seen;
  // Read before the look-up: an object that ends after it counts as ended for what is kept.
  const std::uint64_t ended = gSectionsEnded.load(std::memory_order_acquire);
  TSeenLive& slot = seen[Mixed(object) >> (64 - kSeenLiveBits)];
  if (slot.Object == object && slot.Ended == ended)
    return static_cast<const TMXTMultiPolygon2dEx*>(object);
  auto& shard = SectionObjects().Of(object);
  std::lock_guard lock(shard.Lock);
  if (!shard.Live.count(object)) return nullptr;
  slot = {object, ended};
  return static_cast<const TMXTMultiPolygon2dEx*>(object);
}

}  // namespace mxt
