#pragma once

// Parametric polygons with a dimensioned sketch: texts of the sketch show the parameter
// values, and the drawing parameter editor edits them in place through IVDParamEditorServe.

#include <cstdint>
#include <memory>
#include <string>

#include "polygon/para_poly.h"
#include "polygon/vector_items.h"

namespace vde {

// Text items that mark a parameter's name, code or value in a sketch. They differ from a
// plain text only in their stored item type.
class TVectorParamVarAttr : public TVectorText {
 public:
  using TVectorText::TVectorText;
};

class TVectorVarName : public TVectorParamVarAttr {
 public:
  using TVectorParamVarAttr::TVectorParamVarAttr;
  static constexpr std::uint8_t kItemType = 255;
  std::uint8_t ItemType() const override { return kItemType; }

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorVarName>(drawing);
  }
};

class TVectorVarCode : public TVectorParamVarAttr {
 public:
  using TVectorParamVarAttr::TVectorParamVarAttr;
  static constexpr std::uint8_t kItemType = 254;
  std::uint8_t ItemType() const override { return kItemType; }

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorVarCode>(drawing);
  }
};

class TVectorVarValue : public TVectorParamVarAttr {
 public:
  using TVectorParamVarAttr::TVectorParamVarAttr;
  static constexpr std::uint8_t kItemType = 253;
  std::uint8_t ItemType() const override { return kItemType; }

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorVarValue>(drawing);
  }
};

// Registers the name, code and value text kinds so that reading a sketch recreates them.
void RegisterVectorParamTextClasses();

// What the drawing parameter editor asks about the texts of a drawing.
class IVDParamEditorServe {
 public:
  virtual ~IVDParamEditorServe() = default;
  // On success message holds the text to show.
  virtual bool CheckValue(std::int32_t itemID, const std::string& text, std::string& message) = 0;
  virtual std::int32_t GetNextItemID(std::int32_t itemID) = 0;
  virtual bool IsParamItem(std::int32_t itemID) = 0;
  virtual void GetItemText(std::int32_t itemID, std::string& text) = 0;
  // True when the stored value changed.
  virtual bool SetValue(std::int32_t itemID, const std::string& text) = 0;
};

// The editor's service is a member object rather than a base: its CheckValue and SetValue
// take the same arguments as the property grid's calls, which index parameters, while the
// editor's name drawing items.
class TMXTVDParaPoly : public TMXTParaPoly {
 public:
  explicit TMXTVDParaPoly(std::shared_ptr<zeb::IZEBModel> model);
  ~TMXTVDParaPoly() override;

  TVectorDrawing& Drawing() { return *FDrawing; }
  IVDParamEditorServe& EditorServe() { return *FServe; }
  // Also reloads the sketch, discarding texts an editor changed in it. A damaged sketch
  // raises the drawing library's error.
  void SetParamPoly(const std::string& valuesText, std::int32_t paramPolyID) override;

  // The service's calls, by the ID of the drawing item that shows a parameter.
  bool CheckItemValue(std::int32_t itemID, const std::string& text, std::string& message);
  std::int32_t GetNextItemID(std::int32_t itemID);
  bool IsParamItem(std::int32_t itemID);
  void GetItemText(std::int32_t itemID, std::string& text);
  bool SetItemValue(std::int32_t itemID, const std::string& text);

 private:
  int IndexOfItem(std::int32_t itemID);
  void LoadDrawing();
  std::unique_ptr<TVectorDrawing> FDrawing;
  std::unique_ptr<IVDParamEditorServe> FServe;
};

}  // namespace vde
