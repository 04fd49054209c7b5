#pragma once

// What a model view's scene and its objects ask of the view that shows them. The view
// implements it; the editing states reach their view through it as well.

namespace view::scene {

class IMXTEdoEditorService {
 public:
  virtual ~IMXTEdoEditorService() = default;
  // How far the view is zoomed in; element labels are written only above 3.
  virtual int GetZoomScale() const = 0;
};

}  // namespace view::scene
