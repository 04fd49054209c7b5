#pragma once

// The scene object of a size mark: its dimension line and two extension lines at the mark's
// elevation, 45-degree ticks where the dimension line crosses the extension lines, and its
// text over the scene in window pixels, 200 mm off the dimension line on the side that keeps
// it upright. The mark is kept unowned; the view's editor service comes from the scene
// service.

#include <array>
#include <cstdint>

#include "view/element/axis_grid_objects.h"

namespace mxt {
class TMXTSizeMarkEDO;
}

namespace view {

class TMXTGLSSizeMark : public TMXTAxisSceneObjectBase {
 public:
  explicit TMXTGLSSizeMark(mxt::TMXTSizeMarkEDO* element);

  void SetScene(scene::IMXTEdoEditorService* service) override { FService = service; }
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool value);
  std::uint32_t ColorWin() const { return FColor; }
  mxt::TMXTSizeMarkEDO* Element() const { return FElement; }

  // Where the text goes (model coordinates, at the mark's elevation) and its angle; false
  // for an empty text or a mark without a dimension line.
  bool TextPlace(geom::THVNVector2d& position, double& angle) const;

  // ---- scene ----
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override;
  mxt::TMXTElementDrawObj* PartitionEDO() const override;
  scene::TAABB LocalCullBox() const override;
  void BuildList(scene::TGLRenderContext& ctx) override;
  void DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;

 private:
  void DrawText(scene::TGLRenderContext& ctx);

  mxt::TMXTSizeMarkEDO* FElement;
  bool FSelected = false;
  std::uint32_t FColor = kAxisNewColor;
};

}  // namespace view
