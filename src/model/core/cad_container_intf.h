#pragma once

// What the element model and the takeoff project know of a project's CAD drawing. The
// drawing itself (layers, lines, texts, pictures, options) lives in a library above the
// projects, which makes it through the project's hooks; below it only this interface is seen.

#include <string>
#include <vector>

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXTElementDrawObj;

class IMXTCADEdoContainer {
 public:
  virtual ~IMXTCADEdoContainer() = default;
  // Puts a CAD line or text onto its layer and makes this drawing its owner; anything that
  // is not a CAD line or text is left alone.
  virtual void RegisterEdo(TMXTElementDrawObj* edo) = 0;
  // The number of lines and texts on all layers.
  virtual int GetEdoCount() const = 0;

  // The layers a model view shows: their names, putting their objects into a view, and
  // freeing the view objects of named layers.
  virtual const std::vector<std::string>& GetVisibleLayerNames() const = 0;
  virtual void ApplyVisibleLayers(view::scene::IMXTEdoEditorService* view,
                                  const std::vector<std::string>& names) = 0;
  virtual void ReleaseLayerSceneObjects(const std::vector<std::string>& names) = 0;
  // The lines and texts on shown layers whose index entries meet the plan box
  // (x1, y1)-(x2, y2); the corners in any order.
  virtual std::vector<TMXTElementDrawObj*> FindVisibleEdosInRect(double x1, double y1, double x2,
                                                                 double y2) = 0;

  // The drawing file a comparison keeps beside each side. Whether the drawing has a layer at
  // all; writing it (false when it holds no object or cannot be written, the old file kept
  // either way, a failure said in the error box); reading one into it (added to what the
  // drawing holds; false, the drawing as it was, after a message naming the file when it
  // cannot be read; a missing file raises).
  virtual bool HasLayers() const = 0;
  virtual bool SaveDrawingFile(const std::string& fileName) = 0;
  virtual bool LoadDrawingFile(const std::string& fileName) = 0;
};

}  // namespace mxt
