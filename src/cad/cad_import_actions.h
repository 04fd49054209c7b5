#pragma once

// Importing, inserting and clearing the floor's CAD drawing. A file is read into a temporary
// drawing first; only a read that succeeded replaces (import) or joins (insert) the floor's
// drawing, so a refused or broken file leaves the drawing as it was.

#include <cstdint>
#include <string>

#include "cad/cad_actions.h"

namespace mxt {

class TMXTCADConverter;

// What importing and inserting share: reading a file into a drawing, clearing the floor's
// drawing, and loading the layers of a drawing that changed into the tree and the view.
class TMXTImportCadEpureBaseCommand : public TMXTCustomCADCommand {
 public:
  virtual void LoadLayers(TMXTCADEdoContainer* drawing);

 protected:
  // Empties the floor's drawing, its visible layer names, the has-drawing flag and the layer
  // tree.
  void ClearDrawing();
  // Reads the file (by extension: .dwg/.dxf, .cadi, .yvd) into drawing at the scale ratio;
  // false with the user told why when nothing could be read.
  bool ImportFile(const std::string& fileName, TMXTCADEdoContainer& drawing, double ratio);
  bool ImportYvd(const std::string& fileName, TMXTCADConverter& converter,
                 TMXTCADEdoContainer& drawing);
};

class TMXTImportCadEpureAction : public TMXTImportCadEpureBaseCommand {
 public:
  void Execute() override;
  // Import, picture import and options work without a drawing.
  bool IsEnabled() const override { return IsVisibleRule(); }
  // Moves the drawing so that the lower-left corner of its box lies at the origin.
  static void MoveToOrigin(TMXTCADEdoContainer& drawing);

 protected:
  std::int32_t FProgressCount = 0;
  std::string FProgressText;
};

class TMXTInsertCadEpureAction : public TMXTImportCadEpureBaseCommand {
 public:
  void Execute() override;
  // Moves added 1000 mm to the right of existing, bottoms aligned.
  static void PlaceBeside(const TMXTCADEdoContainer& existing, TMXTCADEdoContainer& added);

 protected:
  std::int32_t FProgressCount = 0;
  std::string FProgressText;
};

class TMXTClearCadEpureAction : public TMXTImportCadEpureBaseCommand {
 public:
  void Execute() override;
};

}  // namespace mxt
