#pragma once

// Elements with rows in a takeoff model, found through the model's box tree: the property
// values they read and a fixture that makes them.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/model.h"
#include "geom/polygon.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/prop_values_intf.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {

// Property values over maps that answer reads through the getters the element registers;
// stored texts (elevations) answer the string reads, and stored floats read the integers
// first, as the element's own values hand integers out as floats.
class TRowPropValues : public TMapPropValues {
 public:
  std::map<std::string, std::string, std::less<>> Texts;
  std::map<std::string, TPropFloatGetter, std::less<>> Getters;
  std::shared_ptr<zeb::IZEBRecord> EDO;
  TMXTUpdateAbleObject* Object = nullptr;

  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return EDO; }
  void SetGetterObject(TMXTUpdateAbleObject* object) override { Object = object; }
  void RegisterGetter(std::string_view name, TPropGetter getter, std::uint8_t) override {
    if (auto* f = std::get_if<TPropFloatGetter>(&getter)) Getters[std::string(name)] = *f;
  }
  double GetFloat(std::string_view name) const override {
    if (auto it = Getters.find(name); it != Getters.end()) return it->second(Object);
    return TMapPropValues::GetFloat(name);
  }
  double GetStoredFloat(std::string_view name) const override {
    if (auto it = Integers.find(name); it != Integers.end()) return it->second;
    return TMapPropValues::GetFloat(name);
  }
  std::string GetStoredString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  bool IsNull(std::string_view name) const override {
    auto it = Texts.find(name);
    return it != Texts.end() ? it->second.empty() : !TMapPropValues::HasField(name);
  }
};

// An element's stored values: texts, integers, floats (omitted ones empty).
struct TElementProps {
  using TTexts = std::map<std::string, std::string, std::less<>>;
  using TIntegers = std::map<std::string, std::int32_t, std::less<>>;
  using TFloats = std::map<std::string, double, std::less<>>;
  TElementProps(TTexts texts = {}, TIntegers integers = {}, TFloats floats = {})
      : Texts(std::move(texts)), Integers(std::move(integers)), Floats(std::move(floats)) {}
  TTexts Texts;
  TIntegers Integers;
  TFloats Floats;
};

inline geom::THVNMultiPolygon2d RectOutline(double x1, double y1, double x2, double y2) {
  geom::THVNMultiPolygon2d m;
  m.Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  return m;
}

// A takeoff model whose elements find each other through its box tree. TValues is the
// property-values class the elements get (a TRowPropValues).
template <class TValues>
class TElementsInModel : public ::testing::Test {
 protected:
  // The element types the test's rows refer to.
  explicit TElementsInModel(std::initializer_list<int> types) : FTypes(types) {}

  void SetUp() override {
    TMXTCustomModelEdo::SetBoxTreeResolver([this](const TMXTElementDrawObj&) { return &BoxTree; });
    auto table = Model->FindTable("Business", "ElementTypeDict");
    for (int type : FTypes)
      if (!table->ByID(type)) AddRow(*table, {{"ID", type}, {"Code", "T" + std::to_string(type)}});
  }
  void TearDown() override { TMXTCustomModelEdo::SetBoxTreeResolver(nullptr); }

  // An element of class T with its rows on the floor and values over props; a unit when
  // unit is set. values receives the element's property values.
  template <class T>
  T& Make(int type, TElementProps props, std::unique_ptr<TMXTShape> shape,
          TMXTElementDrawObj* parent, bool unit, int floor, std::shared_ptr<TValues>& values) {
    const int id = NextId++;
    auto rows = AddElement(*Model, id, type, floor, "E" + std::to_string(id));
    values = std::make_shared<TValues>();
    values->Texts = std::move(props.Texts);
    values->Integers = std::move(props.Integers);
    values->Floats = std::move(props.Floats);
    values->EDO = rows.EDO;
    values->ElementRecord = rows.Element;
    auto edo = std::make_unique<T>();
    edo->Create(parent, std::move(shape), values);
    if (unit) edo->SetRefKind(erk::Unit);
    T& result = *edo;
    Items.push_back(std::move(edo));
    return result;
  }
  // Sections outlive the shapes that point at them.
  const geom::THVNMultiPolygon2d* Keep(geom::THVNMultiPolygon2d section) {
    Sections.push_back(std::move(section));
    return &Sections.back();
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTEDOBoxTreeService BoxTree{Model};
  std::deque<geom::THVNMultiPolygon2d> Sections;
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
  int NextId = 1;

 private:
  std::vector<int> FTypes;
};

}  // namespace mxt::test
