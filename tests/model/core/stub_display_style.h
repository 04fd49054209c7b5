/*
 * Gives the element model a display style without any drawing or storage behind it. The border
 * colour, the solid colour and the id can change; the other getters answer constants, and the
 * remaining setters drop their value. A getter therefore need not return what was set: after
 * SetFillColor the fill colour is still 0.
 */
#pragma once

// A display style for tests of the element model: it answers fixed values and keeps what it
// is told; subclasses override what a test watches.

#include <cstdint>

#include "model/core/element_draw_obj.h"

namespace mxt::test {

class TStubDisplayStyle : public IMXTDisplayStyle {
 public:
  explicit TStubDisplayStyle(std::int32_t id = -1) : ID(id) {}
  std::int32_t GetBorderColor() const override { return Border; }
  std::int32_t GetFillColor() const override { return 0; }
  std::int32_t GetFillStyle() const override { return 0; }
  // Stays true even after SetBorderColor, so code that asks this first treats the colour as the
  // default one.
  bool IsDefaultBorderColor() const override { return true; }
  bool IsDefaultFillColor() const override { return true; }
  bool IsDefaultFillStyle() const override { return true; }
  bool IsDefaultSolidColor() const override { return true; }
  bool IsDefaultTransparent() const override { return true; }
  std::int32_t GetSolidColor() const override { return Solid; }
  std::uint8_t GetTransparent() const override { return 100; }
  std::int32_t GetDisplayStyleID() const override { return ID; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SetBorderColor(std::int32_t value) override { Border = value; }
  void SetFillColor(std::int32_t) override {}
  void SetFillStyle(std::int32_t) override {}
  void SetDefaultBorderColor(bool) override {}
  void SetDefaultFillColor(bool) override {}
  void SetDefaultFillStyle(bool) override {}
  void SetDefaultSolidColor(bool) override {}
  void SetDefaultTransparent(bool) override {}
  void SetSolidColor(std::int32_t value) override { Solid = value; }
  void SetTransparent(std::uint8_t) override {}
  // Observers are not kept, so a colour change notifies nobody.
  void AddListener(IMXTDisplayStyleObserver*) override {}
  void RemoveListener(IMXTDisplayStyleObserver*) override {}
  void Assign(const IMXTDisplayStyle&) override {}

  // Public, so a test can change the id after construction, for which the interface here has no
  // setter.
  std::int32_t ID;
  std::int64_t Border = -1, Solid = -1;
};

}  // namespace mxt::test
