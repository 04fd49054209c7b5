#include "model/core/multi_select_data.h"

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

struct TSectionObjects {
  std::mutex Lock;
  std::unordered_set<const void*> Live;
};

TSectionObjects& SectionObjects() {
  static TSectionObjects objects;
  return objects;
}

}  // namespace

TMXTMultiPolygon2dEx::TMXTMultiPolygon2dEx(std::unique_ptr<geom::THVNMultiPolygon2d> polygon,
                                           const geom::THVNVector2d& point)
    : FPolygon(std::move(polygon)), FPoint(point) {
  auto& objects = SectionObjects();
  std::lock_guard lock(objects.Lock);
  objects.Live.insert(this);
}

TMXTMultiPolygon2dEx::~TMXTMultiPolygon2dEx() {
  auto& objects = SectionObjects();
  std::lock_guard lock(objects.Lock);
  objects.Live.erase(this);
}

const TMXTMultiPolygon2dEx* TMXTMultiPolygon2dEx::IsSectionObject(const void* object) {
  if (!object) return nullptr;
  auto& objects = SectionObjects();
  std::lock_guard lock(objects.Lock);
  return objects.Live.count(object) ? static_cast<const TMXTMultiPolygon2dEx*>(object) : nullptr;
}

}  // namespace mxt
