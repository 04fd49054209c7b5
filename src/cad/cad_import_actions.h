#pragma once

// Importing, inserting and clearing the floor's CAD drawing. A file is read into a temporary
// drawing first; only a read that succeeded replaces (import) or joins (insert) the floor's
// drawing, so a refused or broken file leaves the drawing as it was.
//
// Files by extension (letter case aside): ".dwg" and ".dxf" go through the DXF reader (a DWG
// or a binary DXF is refused with its message), ".cadi" is a drawing file read at its stored
// size, ".yvd" a vector drawing whose known-layer names come back as known layers. Any other
// extension is refused with kMsgUnknownDrawingFormat.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cad/cad_actions.h"
#include "cad/cad_converter.h"

namespace mxt {

class TMXTCADConverter;

inline constexpr char kImportCadTitle[] = "导入CAD图形";
// The importer's filter; DWG stays listed so that a user who picks one is told what to do.
inline constexpr char kImportCadFilter[] =
    "DWG文件与矢量图文件(*.DWG;*.DXF;*.YVD;*.CADI)|*.dwg; *.dxf; *.yvd; *.cadi|"
    "DWG文件(*.DWG; *.DXF)|*.dwg; *.dxf|YVD文件(*.YVD)|*.yvd|CADI文件(*.CADI)|*.cadi";
inline constexpr char kMsgUnknownDrawingFormat[] = "未知格式的文件，不支持导入。";
inline constexpr char kMsgClearCadDrawing[] = "是否删除当前CAD图形?";
// A side file that stayed after "Yes" to clearing: the file.
inline constexpr char kMsgCadFileNotDeleted[] = "未能删除CAD图文件[%s]。";
inline constexpr char kProgressAdjustCad[] = "正在调整CAD图元";
inline constexpr char kProgressCreateCad3D[] = "正在创建CAD图元3D对象";
// The import's progress moves once per this many objects.
inline constexpr int kImportProgressStep = 10;

// The progress window of one import; closes it (when shown) when freed.
class IMXTCADImportProgress {
 public:
  virtual ~IMXTCADImportProgress() = default;
  // The sink the converter and the import report to; valid while this object lives.
  virtual TMXTCADProgressSink GetSink() = 0;
};

namespace MXTCADImportActions {
// Makes the progress window of an import; the window side installs it at start-up. Without
// one an import shows no progress.
using TProgressMaker = std::function<std::unique_ptr<IMXTCADImportProgress>()>;
void SetProgressMaker(TProgressMaker maker);
std::unique_ptr<IMXTCADImportProgress> MakeProgress();

// The file the modelling commands imported or inserted last ("" at start); the dialog offers
// it.
std::string& LastDrawingFile();
}  // namespace MXTCADImportActions

// What importing and inserting share: reading a file into a drawing, clearing the floor's
// drawing, and loading the layers of a drawing that changed into the tree and the view.
class TMXTImportCadEpureBaseCommand : public TMXTCustomCADCommand {
 public:
  // After the drawing changed: known layers and the tree when the tree is empty (without a
  // layer display there is no tree and every imported layer is shown), the tree follows the
  // drawing, the has-drawing flag goes on, the checked layers are shown, the floor redisplays,
  // the objects get their scene objects and the view zooms to the whole model.
  virtual void LoadLayers(TMXTCADEdoContainer* drawing);

 protected:
  // Empties the floor's drawing, its visible layer names, the has-drawing flag and the layer
  // tree; the snap points and the selection forget the objects first.
  void ClearDrawing();
  // Reads the file (by extension: .dwg/.dxf, .cadi, .yvd) into drawing at the scale ratio;
  // false with the user told why when nothing could be read.
  bool ImportFile(const std::string& fileName, TMXTCADEdoContainer& drawing, double ratio,
                  const TMXTCADProgressSink& progress = {});
  // Converts every item of the vector drawing; false when the file cannot be read.
  bool ImportYvd(const std::string& fileName, TMXTCADConverter& converter,
                 TMXTCADEdoContainer& drawing);

  // The file and scale dialogs: false when the user cancelled the file dialog (a cancelled
  // scale brings the file dialog back).
  bool AskDrawingFile(std::string& fileName, double& ratio);
  // A temporary drawing of the floor holding what the file brought, the project's command
  // log paused meanwhile; nil when the read failed (the user was told).
  std::unique_ptr<TMXTCADEdoContainer> ReadDrawing(const std::string& fileName, double ratio,
                                                   const TMXTCADProgressSink& progress);
  // Moves what was read into the floor's drawing with the progress of the adjustment: place
  // (origin or beside) and merge, each object counted once by both.
  void MergeRead(TMXTCADEdoContainer& drawing, TMXTCADEdoContainer& read,
                 const TMXTCADProgressSink& progress, const std::function<void()>& place);
  // LoadLayers with the progress of making the scene objects.
  void LoadLayersWithProgress(TMXTCADEdoContainer& drawing, const TMXTCADProgressSink& progress);

  // The file the dialog offers and the import remembers.
  virtual std::string& LastFile() { return MXTCADImportActions::LastDrawingFile(); }
  // Just before LoadLayers redisplays the floor.
  virtual void BeforeLayerDisplay() {}
  // Gives every object of the drawing its scene object (hidden unless its layer is shown).
  virtual void MakeSceneObjects(TMXTCADEdoContainer& drawing);

 private:
  TMXTCADProgressSink FCreateProgress;
};

class TMXTImportCadEpureAction : public TMXTImportCadEpureBaseCommand {
 public:
  void Execute() override;
  // Import, picture import and options work without a drawing.
  bool IsEnabled() const override { return IsVisibleRule(); }
  // Moves the drawing so that the lower-left corner of its box lies at the origin.
  static void MoveToOrigin(TMXTCADEdoContainer& drawing);

 protected:
  // After the floor's drawing was cleared: the layer display shows.
  virtual void AfterClear();

  std::int32_t FProgressCount = 0;
  std::string FProgressText;
};

class TMXTInsertCadEpureAction : public TMXTImportCadEpureBaseCommand {
 public:
  void Execute() override;
  // Moves added 1000 mm to the right of existing, bottoms aligned; nothing while existing
  // holds no object.
  static void PlaceBeside(TMXTCADEdoContainer& existing, TMXTCADEdoContainer& added);

 protected:
  std::int32_t FProgressCount = 0;
  std::string FProgressText;
};

class TMXTClearCadEpureAction : public TMXTImportCadEpureBaseCommand {
 public:
  // The file that keeps the drawing of the project the action works on, deleted when the
  // user clears the drawing; "" keeps every file. The comparison sets it to the side's file
  // in its attachment folder; unset, no file is deleted.
  using TDrawingFileOf = std::function<std::string(const TMXT2008Project& project)>;

  void Execute() override;
  void SetDrawingFileOf(TDrawingFileOf drawingFileOf) { FDrawingFileOf = std::move(drawingFileOf); }

 private:
  TDrawingFileOf FDrawingFileOf;
};

}  // namespace mxt
