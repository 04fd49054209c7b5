// The shape factory registry and the shape reader.
//
// Shape record (one per GeoData blob)   offset  size
//   class-name length n                 0       1    u8
//   class name                          1       n    ASCII
//   class data                          1+n     ...  see the shape's unit

#include "model/geometry/shape_factory.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/record.h"
#include "model/core/edo_dao.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/fixed3d_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/param_wall_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/roof_face_shape.h"
#include "model/geometry/shape_common.h"

namespace mxt {

namespace {

struct TFactoryTable {
  std::shared_mutex Lock;
  base::TStrKeyHash<std::shared_ptr<const TAbstractShapeFactory>> Factories{
      16, false, base::TKeyCase::Insensitive};
  // Registrations so far: what a thread found holds while no factory was registered since.
  std::atomic<std::uint64_t> Registered{0};
};

TFactoryTable& FactoryTable() {
  static TFactoryTable registry;
  return registry;
}

// The factory registered under the name, nil for none. Every shape read asks, both sides of a
// comparison at once: each thread keeps what it found (a handful of names), valid while no
// factory is registered, rather than taking the registry's lock and a share of the factory
// every other reading thread takes as well. What a thread kept before the last registration
// stays until the next one, so a factory in use lives on while a registration comes meanwhile.
const TAbstractShapeFactory* FindFactory(std::string_view name) {
  auto& r = FactoryTable();
  struct TFound {
    std::string Name;
    std::shared_ptr<const TAbstractShapeFactory> Factory;
  };
  thread_local std::vector<TFound> found, retired;
  thread_local std::uint64_t foundAt = 0;
  auto lookUp = [&]() -> const TAbstractShapeFactory* {
    for (const TFound& f : found)
      if (base::SameText(f.Name, name)) return f.Factory.get();
    return nullptr;
  };
  if (r.Registered.load(std::memory_order_acquire) == foundAt)
    if (const auto* factory = lookUp()) return factory;
  std::shared_lock lock(r.Lock);
  // Registrations count under the registry's lock: what is found now holds for this count.
  if (const std::uint64_t registered = r.Registered.load(std::memory_order_relaxed);
      registered != foundAt) {
    retired = std::move(found);
    found.clear();
    foundAt = registered;
  }
  if (const auto* factory = lookUp()) return factory;
  const auto* node = r.Factories.FindNode(name);
  if (!node || !node->Value) return nullptr;
  found.push_back({std::string(name), node->Value});
  return found.back().Factory.get();
}

}  // namespace

std::unique_ptr<TMXTShape> TPointShapeFactory::CreateShape(
    const std::shared_ptr<IPropValues>& propValues) const {
  if (const TMXTMultiPolygon2dEx* section = MXTShape::SectionObjectOf(propValues.get()))
    return std::make_unique<TMXTPointShape>(section->GetPolygon(), section->GetPoint());
  return std::make_unique<TMXTPointShape>();
}

std::unique_ptr<TMXTShape> TLineShapeFactory::CreateShape(
    const std::shared_ptr<IPropValues>& propValues) const {
  const TMXTMultiPolygon2dEx* section = MXTShape::SectionObjectOf(propValues.get());
  return std::make_unique<TMXTLineShape>(section ? section->GetPolygon() : nullptr);
}

std::unique_ptr<TMXTShape> TMXTShapeFactroy::ReadShape(base::TStream& stream,
                                                       std::shared_ptr<IPropValues> propValues) {
  const std::string name = MXTShape::ReadClassName(stream);
  const auto factory = FindFactory(name);
  if (!factory) return nullptr;
  std::unique_ptr<TMXTShape> shape = factory->CreateShape(propValues);
  if (!shape) return nullptr;
  shape->SetPropValues(std::move(propValues));
  shape->LoadFromStream(stream);
  return shape;
}

namespace MXTShape {

void RegisterShapeFactory(std::string_view className,
                          std::shared_ptr<const TAbstractShapeFactory> factory) {
  if (!factory) return;
  auto& r = FactoryTable();
  std::unique_lock lock(r.Lock);
  r.Registered.fetch_add(1, std::memory_order_release);
  if (auto* node = r.Factories.FindNode(className)) {
    node->Value = std::move(factory);
  } else {
    r.Factories.Add(className, std::move(factory));
  }
}

void RegisterShapeFactories() {
  RegisterShapeFactory("TMXTPointShape", std::make_shared<TPointShapeFactory>());
  RegisterShapeFactory("TMXTLineShape", std::make_shared<TLineShapeFactory>());
  RegisterFaceShapeFactories();
  // Replaces the plain line factory: walls of a parametric element get the parametric wall.
  RegisterParamWallShapeFactories();
  RegisterFixed3DShapeFactories();
  // The element loader reads shapes through these.
  TMXTShapeHooks hooks;
  hooks.Read = [](base::TStream& stream, std::shared_ptr<IPropValues> propValues) {
    return TMXTShapeFactroy::ReadShape(stream, std::move(propValues));
  };
  hooks.InheritSection = [](TMXTShape& child, const TMXTShape& parent) {
    auto* point = dynamic_cast<TMXTPointShape*>(&child);
    const auto* parentPoint = dynamic_cast<const TMXTPointShape*>(&parent);
    if (!point || !parentPoint) return false;
    point->SetSectionPolygon(parentPoint->GetSection());
    point->SetBasePoint(parentPoint->GetBasePoint());
    return true;
  };
  hooks.ApplySection = [](TMXTShape& shape, const TMXTMultiPolygon2dEx& section) {
    if (auto* point = dynamic_cast<TMXTPointShape*>(&shape)) {
      point->SetSectionPolygon(section.GetPolygon());
      point->SetBasePoint(section.GetPoint());
    } else if (auto* line = dynamic_cast<TMXTLineShape*>(&shape)) {
      line->SetSection(section.GetPolygon());
    }
  };
  MXTZEBLoadDAO::SetShapeHooks(std::move(hooks));
}

std::unique_ptr<TMXTShape> ParseShape(std::string_view bytes,
                                      std::shared_ptr<IPropValues> propValues) {
  base::TMemoryStream stream = base::TMemoryStream::View(bytes);
  return TMXTShapeFactroy::ReadShape(stream, std::move(propValues));
}

const TMXTMultiPolygon2dEx* SectionObjectOf(const IPropValues* propValues) {
  if (!propValues) return nullptr;
  const auto element = propValues->GetElementRecord();
  // The row may carry another kind of object: only a section object is taken.
  return element ? TMXTMultiPolygon2dEx::IsSectionObject(element->UserObject()) : nullptr;
}

}  // namespace MXTShape

}  // namespace mxt
