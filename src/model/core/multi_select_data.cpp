#include "model/core/multi_select_data.h"

#include <array>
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

  TShard& Of(const void* object) {
    const auto at = reinterpret_cast<std::uintptr_t>(object) * 0x9E3779B97F4A7C15ull;
    return Shards[at >> (64 - kShardBits)];
  }
};

TSectionObjects& SectionObjects() {
  static TSectionObjects objects;
  return objects;
}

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
  auto& shard = SectionObjects().Of(object);
  std::lock_guard lock(shard.Lock);
  return shard.Live.count(object) ? static_cast<const TMXTMultiPolygon2dEx*>(object) : nullptr;
}

}  // namespace mxt
