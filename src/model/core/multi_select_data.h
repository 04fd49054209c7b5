#pragma once

// Small shared objects of the modelling engine: the data of the multi-select command
// states, a multipolygon with a base point (the section object attached to Element rows),
// and the key-down argument of the 3D scene viewer.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "geom/polygon.h"
#include "geom/vector2d.h"

namespace mxt {

// What the multi-select command states remember of the last selection.
class IMXTMultiSelectData {
 public:
  virtual ~IMXTMultiSelectData() = default;
  virtual std::uint8_t GetSelectMode() const = 0;
  virtual std::uint8_t GetSelectFlag() const = 0;
  virtual std::uint8_t GetByPolygon() const = 0;
  virtual geom::THVNBox2d GetSelectionBox() const = 0;
  virtual geom::THVNVector2d GetPoint() const = 0;
  // The stored copy of the polygon (nil when none); owned by the data.
  virtual const geom::THVNMultiPolygon2d* GetSelectionPolygon() const = 0;
  // Stores a copy; the previous copy is freed. nil clears it.
  virtual void SetSelectionPolygon(const geom::THVNMultiPolygon2d* polygon) = 0;
  virtual void SetByPolygon(std::uint8_t value) = 0;
  virtual void SetSelectMode(std::uint8_t value) = 0;
  virtual void SetSelectFlag(std::uint8_t value) = 0;
  virtual void SetSelectionBox(const geom::THVNBox2d& box) = 0;
  virtual void SetPoint(const geom::THVNVector2d& point) = 0;
};

class TMXTMultiSelectStateDataContext : public IMXTMultiSelectData {
 public:
  std::uint8_t GetSelectMode() const override { return FSelectMode; }
  std::uint8_t GetSelectFlag() const override { return FSelectFlag; }
  std::uint8_t GetByPolygon() const override { return FByPolygon; }
  geom::THVNBox2d GetSelectionBox() const override { return FSelectionBox; }
  geom::THVNVector2d GetPoint() const override { return FPoint; }
  const geom::THVNMultiPolygon2d* GetSelectionPolygon() const override {
    return FSelectionPolygon.get();
  }
  void SetSelectionPolygon(const geom::THVNMultiPolygon2d* polygon) override {
    FSelectionPolygon = polygon ? polygon->Clone() : nullptr;
  }
  void SetByPolygon(std::uint8_t value) override { FByPolygon = value; }
  void SetSelectMode(std::uint8_t value) override { FSelectMode = value; }
  void SetSelectFlag(std::uint8_t value) override { FSelectFlag = value; }
  void SetSelectionBox(const geom::THVNBox2d& box) override { FSelectionBox = box; }
  void SetPoint(const geom::THVNVector2d& point) override { FPoint = point; }

 private:
  geom::THVNBox2d FSelectionBox{0, 0, 0, 0};
  std::uint8_t FSelectMode = 0;
  std::uint8_t FSelectFlag = 0;
  geom::THVNVector2d FPoint;
  std::unique_ptr<geom::THVNMultiPolygon2d> FSelectionPolygon;
  std::uint8_t FByPolygon = 0;
};

namespace MXTMultiSelect {
// The data of the multi-select state that started last (one GUI, so one per process);
// each new multi-select state makes a new one current, releasing the previous one.
std::shared_ptr<IMXTMultiSelectData> GetCurrentDataContext();
void SetCurrentDataContext(std::shared_ptr<IMXTMultiSelectData> context);
}  // namespace MXTMultiSelect

// A multipolygon (owned) with a 2D position.
// Attached to a row as its user object (an untyped pointer), so every live one is known:
// IsSectionObject tells a section object from anything else a row may carry.
class TMXTMultiPolygon2dEx {
 public:
  TMXTMultiPolygon2dEx(std::unique_ptr<geom::THVNMultiPolygon2d> polygon,
                       const geom::THVNVector2d& point);
  ~TMXTMultiPolygon2dEx();
  TMXTMultiPolygon2dEx(const TMXTMultiPolygon2dEx&) = delete;
  TMXTMultiPolygon2dEx& operator=(const TMXTMultiPolygon2dEx&) = delete;
  geom::THVNMultiPolygon2d* GetPolygon() const { return FPolygon.get(); }
  const geom::THVNVector2d& GetPoint() const { return FPoint; }
  void SetPoint(const geom::THVNVector2d& point) { FPoint = point; }
  // The section's name (a parametric polygon's name; empty otherwise).
  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  // The object at the address, or nil when no section object lives there.
  static const TMXTMultiPolygon2dEx* IsSectionObject(const void* object);
  // Room for about this many more live section objects, made once rather than as they come.
  static void ReserveLive(std::size_t more);

 private:
  std::unique_ptr<geom::THVNMultiPolygon2d> FPolygon;
  geom::THVNVector2d FPoint;
  std::string FName;
};

// The viewer fills Key and Shift and sets InDispatch while its key-down listener runs.
struct TMXTEDOEditorKeyDownEventArg {
  bool InDispatch = false;
  std::uint16_t Key = 0;
  std::uint8_t Shift = 0;
};

}  // namespace mxt
