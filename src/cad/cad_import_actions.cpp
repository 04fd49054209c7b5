/*
 * Brings a CAD drawing file into the floor's drawing, adds a further one next to it, or clears the
 * drawing. A file is first read into a separate container, so a failed read ends the command
 * before the floor's objects are touched. What was read is then moved into place, merged, given
 * its layers and turned into scene objects. Clearing comes after the read and before the merge;
 * the display step must follow the merge, because it works from the floor's own layers. The
 * project's command log is paused during reading and merging, and progress goes through one
 * optional sink handed from step to step.
 */
#include "cad/cad_import_actions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_converter.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layer_names.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layers.h"
#include "cad/cad_options.h"
#include "cad/cad_scene_objects_3d.h"
#include "cad/cad_view_culling.h"
#include "cad/cadi_file.h"
#include "cad/dxf_reader.h"
#include "model/core/selection_set.h"
#include "model/core/snap_provider_intf.h"
#include "platform/command_log.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// The import shrank text heights by this factor besides the options' rate.
constexpr double kImportTextFactor = 0.85;

// The function-local static is built on first use, so setting and reading the maker reach the same
// object whatever order the program's units are initialised in.
MXTCADImportActions::TProgressMaker& ImportProgressMaker() {
  static MXTCADImportActions::TProgressMaker maker;
  return maker;
}

// The result keeps its dot, so "Plan.DWG" gives ".dwg", and a name without an extension gives an
// empty string. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which plain char can hold for non-ASCII bytes.
std::string ImportLowerExt(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Calling an empty std::function throws, and a run without a progress window passes a sink whose
// functions are all empty, hence the test.
void ImportShow(const TMXTCADProgressSink& sink, int maximum, const std::string& hint) {
  if (sink.Show) sink.Show(maximum, hint);
}

// Pauses the project's command log while a drawing is read and merged: nothing of it is a
// step the user could undo. The log's state comes back however the work ends.
class TImportLogPause {
 public:
  // With no project, or a log of another type, FLog stays null and the destructor does nothing.
  // The earlier state is remembered rather than assumed active, so a log that was already off
  // stays off afterwards.
  explicit TImportLogPause(TMXT2008Project* project) {
    const auto log = project ? project->GetCommandLog() : nullptr;
    FLog = std::dynamic_pointer_cast<zeb::TZEBCustomCommandLog>(log);
    if (!FLog) return;
    FWasActive = FLog->Active();
    FLog->SetActive(false);
  }
  ~TImportLogPause() {
    if (FLog) FLog->SetActive(FWasActive);
  }
  TImportLogPause(const TImportLogPause&) = delete;
  TImportLogPause& operator=(const TImportLogPause&) = delete;

 private:
  std::shared_ptr<zeb::TZEBCustomCommandLog> FLog;
  bool FWasActive = true;
};

// Counts items and moves the progress once per kImportProgressStep of them.
std::function<void()> ImportStepper(const TMXTCADProgressSink& sink, const std::string& hint) {
  // Without a SetPosition the stepper itself is empty, so a direct caller must test it before
  // calling. The count lives behind a shared pointer because std::function copies its lambda: all
  // copies then advance one count instead of each starting at zero.
  if (!sink.SetPosition) return {};
  auto count = std::make_shared<int>(0);
  return [sink, hint, count] {
    if (++*count % kImportProgressStep == 0) sink.SetPosition(*count, hint);
  };
}

// Sets the item callbacks of the drawings for the bracket and takes them away again.
class TImportCallbacks {
 public:
  // The drawings are held as plain pointers and must outlive this object, whose destructor takes
  // the callbacks off again. That also happens when the bracketed work throws, so no drawing keeps
  // a callback into a finished progress display.
  TImportCallbacks(std::vector<TMXTCADEdoContainer*> drawings, const std::function<void()>& step)
      : FDrawings(std::move(drawings)) {
    for (TMXTCADEdoContainer* drawing : FDrawings) drawing->SetItemCallback(step);
  }
  ~TImportCallbacks() {
    for (TMXTCADEdoContainer* drawing : FDrawings) drawing->SetItemCallback(nullptr);
  }
  TImportCallbacks(const TImportCallbacks&) = delete;
  TImportCallbacks& operator=(const TImportCallbacks&) = delete;

 private:
  std::vector<TMXTCADEdoContainer*> FDrawings;
};

// The layer an item of a vector drawing goes to, and the existing layer that stays its
// origin: a known layer's item whose note names a layer of the drawing keeps the known
// layer (the identification put it there); any other known layer's item returns to the
// layer the known-layer name stands for.
std::string YvdTargetLayer(const std::string& layerName, const std::string& note,
                           TMXTCADEdoContainer& drawing, TMXTCADLayer*& origin) {
  // The origin is cleared first, so the caller can take a non-null value as the sign that the item
  // keeps its known layer. A note naming a layer the drawing lacks falls through to the stripped
  // name, just like an item without such a note.
  origin = nullptr;
  if (!IsKnownLayerName(layerName)) return layerName;
  if (IsOriginLayerName(note)) {
    origin = drawing.GetLayers()->FindLayer(StripOriginLayerPrefix(note));
    if (origin) return layerName;
  }
  return StripKnownLayerPrefix(layerName);
}

// Converts one item; what it made is in the converter's created objects.
void YvdConvertItem(vde::TVectorDrawingItem& item, const std::string& layer,
                    TMXTCADConverter& converter) {
  const std::int32_t colour = static_cast<std::int32_t>(item.Color());
  // The static casts rely on the type code matching the item's real class; a new item kind needs
  // its own case with the matching cast.
  switch (item.ItemType()) {
    case vde::kVDIText: {
      const auto& text = static_cast<const vde::TVectorText&>(item);
      converter.AddText(layer, text.Text(), colour, text.InsertPt(), 1, text.FontHeight(),
                        text.Angle(), text.HorzAlignment(), text.VertAlignment(), 0, 0);
      break;
    }
    case vde::kVDILine: {
      const auto& line = static_cast<const vde::TVectorLine&>(item);
      converter.AddLine(layer, line.StartPt(), line.EndPt(), line.LineStyle(), colour,
                        line.LineWidth(), 0, 0);
      break;
    }
    case vde::kVDIArc: {
      const auto& arc = static_cast<const vde::TVectorArc&>(item);
      converter.AddArc(layer, {}, arc.StartPt(), arc.EndPt(), arc.Radius(), arc.ArcType(),
                       arc.LineStyle(), colour, arc.LineWidth(), 0, 0);
      break;
    }
    case vde::kVDICircle: {
      const auto& circle = static_cast<const vde::TVectorCircle&>(item);
      converter.AddCircle(layer, circle.GetCircle().Center(), circle.GetCircle().Radius(),
                          circle.LineStyle(), colour, circle.LineWidth(), 0, 0);
      break;
    }
    case vde::kVDIPolyline: {
      const auto& polyline = static_cast<const vde::TVectorPolyline&>(item);
      converter.AddPolyline(layer, polyline.Vertices(), polyline.LineStyle(), colour,
                            polyline.LineWidth(), 0, 0);
      break;
    }
    default:
      // Points and hatches have no CAD object.
      break;
  }
}

}  // namespace

namespace MXTCADImportActions {

// Setting an empty maker switches the progress window off again, since MakeProgress tests it
// before the call.
void SetProgressMaker(TProgressMaker maker) {
  ImportProgressMaker() = std::move(maker);
}

// Null is a normal result: the commands then work with an empty sink and report nothing.
std::unique_ptr<IMXTCADImportProgress> MakeProgress() {
  const auto& maker = ImportProgressMaker();
  return maker ? maker() : nullptr;
}

// Handing out a reference lets a caller both read and replace the name; it is kept for the
// program's run and starts empty.
std::string& LastDrawingFile() {
  static std::string file;
  return file;
}

}  // namespace MXTCADImportActions

// ---- TMXTImportCadEpureBaseCommand ----

void TMXTImportCadEpureBaseCommand::ClearDrawing() {
  // Each service may be absent, so every step tests its own and the rest still run.
  TMXTCADEdoContainer* drawing = GetCADContainer();
  view::scene::IMXTEdoEditorService* view = GetEditorService();
  // The snap points and the selection hold objects the clear frees.
  if (IMXTSnapEDOPointProvider* snap = view ? view->GetSnapProvider() : nullptr)
    snap->Clear(false, false);
  if (const auto selection = GetSelSetService()) selection->Clear();
  if (drawing) {
    drawing->Clear();
    drawing->SetVisibleLayerNames({});
  }
  if (TMXTProjectModelState* state = ModelState()) state->SetOption(3, false);
  // The emptied tree is what makes the next LoadLayers create the known layers and rebuild the
  // tree from its root.
  if (TMXTCADLayerTree* tree = GetLayerTree()) {
    TMXTCADLayerTree::TUpdateGuard guard(*tree);
    tree->Clear();
  }
}

// The extension alone picks the reader. False means nothing usable was read, and ReadDrawing then
// discards the container. Only base::Exception becomes a message here; other exceptions pass on to
// the caller.
bool TMXTImportCadEpureBaseCommand::ImportFile(const std::string& fileName,
                                               TMXTCADEdoContainer& drawing, double ratio,
                                               const TMXTCADProgressSink& progress) {
  const std::string ext = ImportLowerExt(fileName);
  // A text height rate of 2 gives 2 * 0.85 = 1.7; a drawing without options counts as rate 1 and
  // gives 0.85.
  const double textFactor =
      (drawing.GetOptions() ? drawing.GetOptions()->GetTextHeightRate() : 1) * kImportTextFactor;
  try {
    if (ext == ".dwg" || ext == ".dxf") {
      TMXTCADConverter converter(&drawing, textFactor, ratio, progress);
      return MXTCADConverterImpl::ImportCADFile(converter, fileName, false);
    }
    // This format takes the scale but neither the text factor nor the progress sink.
    if (ext == ".cadi") return TMXTCADIOperator::LoadFromFile(fileName, drawing, ratio);
    if (ext == ".yvd") {
      TMXTCADConverter converter(&drawing, textFactor, ratio, progress);
      return ImportYvd(fileName, converter, drawing);
    }
  } catch (const base::Exception& e) {
    // A missing or unreadable file: the user reads why, and nothing was merged.
    base::ShowError(e.Message());
    return false;
  }
  base::ShowPrompt(kMsgUnknownDrawingFormat);
  return false;
}

// Layers are added before items, so that each layer has its visibility and colour from the file
// before anything is placed on it. A failed load returns before the converter's import is begun.
bool TMXTImportCadEpureBaseCommand::ImportYvd(const std::string& fileName,
                                              TMXTCADConverter& converter,
                                              TMXTCADEdoContainer& drawing) {
  // The item classes have to be registered before the load, which creates items from the file.
  vde::RegisterVectorItemClasses();
  vde::TVectorDrawing vector;
  if (!vector.LoadFromFile(fileName)) return false;
  converter.BeginImport(vector.GetItemCount() + 1);
  for (int i = 0; i < vector.Layers().GetCount(); ++i) {
    const vde::TLayer* layer = vector.Layers().GetLayer(i);
    converter.AddLayer(layer->Name(), layer->Visible(), static_cast<std::int32_t>(layer->Color()));
  }
  for (int i = 0; i < vector.GetItemCount(); ++i) {
    vde::TVectorDrawingItem* item = vector.GetItem(i);
    // An item may have no layer; it then goes on under an empty layer name.
    const std::string layerName = item->Layer() ? item->Layer()->Name() : std::string();
    TMXTCADLayer* origin = nullptr;
    const std::string target = YvdTargetLayer(layerName, item->Note(), drawing, origin);
    YvdConvertItem(*item, target, converter);
    // One item can yield several objects, and each of them gets the same origin layer.
    if (origin)
      for (TMXTCADElementDrawObj* edo : converter.GetCreatedObjects()) edo->SetOriginLayer(origin);
    converter.Step();
  }
  converter.EndImport();
  return true;
}

// Cancelling the scale question leads back to the file question; only cancelling the file, or an
// empty name, gives up. Every round starts again from the last file and a scale of 1, so nothing
// of a dropped choice carries over.
bool TMXTImportCadEpureBaseCommand::AskDrawingFile(std::string& fileName, double& ratio) {
  MXTCadCommandHooks::TMXTCadFileQuestion question;
  question.Title = kImportCadTitle;
  question.Filter = kImportCadFilter;
  for (;;) {
    fileName = LastFile();
    if (!MXTCadCommandHooks::AskFile(question, fileName) || fileName.empty()) return false;
    ratio = 1;
    if (MXTCadCommandHooks::AskScale(ratio)) return true;
  }
}

// The result belongs to the caller and is null when there is no drawing or project or the read
// failed. The new container shares the floor drawing's data source and the project's model state,
// but holds its own objects.
std::unique_ptr<TMXTCADEdoContainer> TMXTImportCadEpureBaseCommand::ReadDrawing(
    const std::string& fileName, double ratio, const TMXTCADProgressSink& progress) {
  TMXTCADEdoContainer* drawing = GetCADContainer();
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  if (!drawing || !project) return nullptr;
  std::shared_ptr<IMXTProjectModelState> floors;
  if (const auto state = project->GetProjectState()) floors = state->GetModelState();
  auto read = std::make_unique<TMXTCADEdoContainer>(nullptr, true, std::move(floors),
                                                    drawing->GetDataSource());
  TImportLogPause pause(project);
  if (!ImportFile(fileName, *read, ratio, progress)) return nullptr;
  return read;
}

void TMXTImportCadEpureBaseCommand::MergeRead(TMXTCADEdoContainer& drawing,
                                              TMXTCADEdoContainer& read,
                                              const TMXTCADProgressSink& progress,
                                              const std::function<void()>& place) {
  TImportLogPause pause(GetContainer() ? GetContainer()->GetProject() : nullptr);
  // The maximum leaves room for two passes over the read objects, placing and merging: 500 objects
  // give 1000.
  ImportShow(progress, 2 * read.GetEdoCount(), kProgressAdjustCad);
  // Both drawings get the same stepper, so their items advance one common count.
  TImportCallbacks callbacks({&drawing, &read}, ImportStepper(progress, kProgressAdjustCad));
  // Placing comes before the merge, while the read objects are still apart from the floor's;
  // afterwards a move would shift the existing objects too.
  if (place) place();
  drawing.MergeFrom(read);
}

// MakeSceneObjects, called inside LoadLayers, finds the sink in FCreateProgress. It is reset on
// both ways out, because the sink belongs to a progress window that lives only as long as the
// command.
void TMXTImportCadEpureBaseCommand::LoadLayersWithProgress(TMXTCADEdoContainer& drawing,
                                                           const TMXTCADProgressSink& progress) {
  ImportShow(progress, drawing.GetEdoCount(), kProgressCreateCad3D);
  FCreateProgress = progress;
  try {
    LoadLayers(&drawing);
  } catch (...) {
    FCreateProgress = {};
    throw;
  }
  FCreateProgress = {};
}

// The names to show are settled first, then the redisplay uses them, and only then are the
// remaining scene objects made.
void TMXTImportCadEpureBaseCommand::LoadLayers(TMXTCADEdoContainer* drawing) {
  if (!drawing) return;
  TMXTCADLayerTree* tree = GetLayerTree();
  std::vector<std::string> names;
  if (tree) {
    TMXTCADLayerTree::TUpdateGuard guard(*tree);
    // Only an empty tree is rebuilt, as after ClearDrawing. An insertion that finds a filled tree
    // goes straight to the sync.
    if (tree->IsEmpty()) {
      TMXTCADLayerBuilder::CreateKnownLayers(drawing);
      TMXTCADLayerBuilder::ResetLayerTree(tree, drawing);
    }
    TMXTCADLayerBuilder::SyncLayerTree(tree, drawing);
    names = TMXTCADLayerBuilder::GetCheckedLayerNames(tree);
  } else {
    // Without a layer display every imported layer is shown, as a fresh tree ticks them all.
    TMXTCADLayerBuilder::CreateKnownLayers(drawing);
    for (const std::string& name : drawing->GetLayerNames())
      if (!TMXTCADLayerBuilder::HasKnownPrefix(name)) names.push_back(name);
  }
  if (TMXTProjectModelState* state = ModelState()) state->SetOption(3, true);
  drawing->SetVisibleLayerNames(names);
  BeforeLayerDisplay();
  view::scene::IMXTEdoEditorService* view = GetEditorService();
  drawing->GetLayers()->RefreshDisplay(view,
                                       GetContainer() ? GetContainer()->GetProject() : nullptr);
  MakeSceneObjects(*drawing);
  if (view) {
    // The second zoom fits what the first one brought into the view's depth range.
    view->ZoomExtents();
    view->ZoomExtents();
  }
}

// Must run after RefreshDisplay: an object still without a scene object is taken to be on a hidden
// layer, so running earlier would hide the shown ones as well.
void TMXTImportCadEpureBaseCommand::MakeSceneObjects(TMXTCADEdoContainer& drawing) {
  view::scene::IMXTEdoEditorService* view = GetEditorService();
  const auto step = ImportStepper(FCreateProgress, kProgressCreateCad3D);
  TMXTCADLayers& layers = *drawing.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    for (TMXTCADElementDrawObj* edo : layers.GetItem(i)->GetEdoList()) {
      // Stepping comes before the skip, so objects that already have a scene object count towards
      // the maximum too.
      if (step) step();
      if (edo->GetSceneObjectIfAny()) continue;
      // The redisplay made the objects of shown layers; the others wait hidden, so that
      // showing their layer later only switches them on.
      auto* object = dynamic_cast<TMXTCADElementDrawObj3D*>(edo->GetSceneObject());
      if (!object) continue;
      object->SetVisible(false);
      object->LayerShown = false;
      if (view) view->AddToScene(object);
    }
  }
}

// ---- TMXTImportCadEpureAction ----

void TMXTImportCadEpureAction::MoveToOrigin(TMXTCADEdoContainer& drawing) {
  // An empty drawing has no extent to move by. A box whose minimum corner is (12000, -3000) is
  // moved by (-12000, 3000), which puts that corner at (0, 0).
  if (drawing.GetEdoCount() == 0) return;
  const TMXTBox3d box = drawing.GetBox3d();
  drawing.MoveBy({-box.MinX, -box.MinY});
}

void TMXTImportCadEpureAction::AfterClear() {
  if (IMXTCADLayerStateService* service = GetLayerStateService()) service->ShowForm();
}

void TMXTImportCadEpureAction::Execute() {
  view::scene::IMXTEdoEditorService* view = GetEditorService();
  if (view) {
    const TMXTCommandStatePtr current = view->GetCurrentState();
    if (current && !current->IsKindOf("TMXTRootMultiSelectState")) view->ResetState();
  }
  std::string fileName;
  double ratio = 1;
  if (!AskDrawingFile(fileName, ratio)) return;
  TMXTCADEdoContainer* drawing = GetCADContainer();
  if (!drawing) return;

  // Declared before the work that uses its sink, so the window lasts until the command returns.
  const std::unique_ptr<IMXTCADImportProgress> progressWindow = MXTCADImportActions::MakeProgress();
  const TMXTCADProgressSink progress =
      progressWindow ? progressWindow->GetSink() : TMXTCADProgressSink{};
  const std::unique_ptr<TMXTCADEdoContainer> read = ReadDrawing(fileName, ratio, progress);
  // A file that could not be read leaves the floor's drawing as it was.
  if (!read) return;

  ClearDrawing();
  AfterClear();
  // These two pairs follow the maximum and hint of the progress shown by MergeRead and, after the
  // merge, by LoadLayersWithProgress.
  FProgressCount = 2 * read->GetEdoCount();
  FProgressText = kProgressAdjustCad;
  const std::string ext = ImportLowerExt(fileName);
  // A drawing file and a vector drawing hold model coordinates; a CAD drawing starts at the
  // origin.
  const bool toOrigin = ext == ".dwg" || ext == ".dxf";
  TMXTCADEdoContainer& source = *read;
  MergeRead(*drawing, source, progress, [&] {
    if (toOrigin) MoveToOrigin(source);
  });
  FProgressCount = drawing->GetEdoCount();
  FProgressText = kProgressCreateCad3D;
  LoadLayersWithProgress(*drawing, progress);
  // Remembered only at the end, so a cancelled or failed import leaves the earlier name as the
  // next suggestion.
  LastFile() = fileName;
}

// ---- TMXTInsertCadEpureAction ----

void TMXTInsertCadEpureAction::PlaceBeside(TMXTCADEdoContainer& existing,
                                           TMXTCADEdoContainer& added) {
  // With either side empty nothing moves, so a first insertion keeps its file coordinates.
  // Otherwise the added drawing stands 1000 to the right with lower edges level: existing MaxX
  // 5000 and MinY 0, added MinX 200 and MinY 300, give a move of (5800, -300) and a new left edge
  // at 6000.
  if (existing.GetEdoCount() == 0 || added.GetEdoCount() == 0) return;
  const TMXTBox3d old = existing.GetBox3d();
  const TMXTBox3d box = added.GetBox3d();
  added.MoveBy({old.MaxX + 1000 - box.MinX, old.MinY - box.MinY});
}

// Unlike the import, this neither clears the drawing nor resets the view's state.
void TMXTInsertCadEpureAction::Execute() {
  std::string fileName;
  double ratio = 1;
  if (!AskDrawingFile(fileName, ratio)) return;
  TMXTCADEdoContainer* drawing = GetCADContainer();
  if (!drawing) return;

  const std::unique_ptr<IMXTCADImportProgress> progressWindow = MXTCADImportActions::MakeProgress();
  const TMXTCADProgressSink progress =
      progressWindow ? progressWindow->GetSink() : TMXTCADProgressSink{};
  const std::unique_ptr<TMXTCADEdoContainer> read = ReadDrawing(fileName, ratio, progress);
  if (!read) return;

  FProgressCount = 2 * read->GetEdoCount();
  FProgressText = kProgressAdjustCad;
  TMXTCADEdoContainer& source = *read;
  // The existing box is measured inside the placing step, before the merge would make it include
  // the added objects.
  MergeRead(*drawing, source, progress, [&] { PlaceBeside(*drawing, source); });
  FProgressCount = drawing->GetEdoCount();
  FProgressText = kProgressCreateCad3D;
  LoadLayersWithProgress(*drawing, progress);
  LastFile() = fileName;
}

// ---- TMXTClearCadEpureAction ----

void TMXTClearCadEpureAction::Execute() {
  if (base::ConfirmDlg(kMsgClearCadDrawing, 0, base::kDlgYesNo) != base::kMrYes) return;
  view::scene::IMXTEdoEditorService* view = GetEditorService();
  // Pending input is settled before the objects it may refer to are cleared.
  if (view) view->ConfirmRootInput();
  TMXTCADEdoContainer* drawing = GetCADContainer();
  if (drawing) drawing->GetHideEdosContainer()->ClearAll();
  ClearDrawing();
  TMXT2008Project* project = GetContainer() ? GetContainer()->GetProject() : nullptr;
  if (drawing) {
    drawing->SetVisibleLayerNames({});
    drawing->GetLayers()->RefreshDisplay(view, project);
    // The known layers stay ready for lines drawn by hand, and the tree shows its root again.
    TMXTCADLayerBuilder::CreateKnownLayers(drawing);
    if (TMXTCADLayerTree* tree = GetLayerTree()) {
      TMXTCADLayerTree::TUpdateGuard guard(*tree);
      TMXTCADLayerBuilder::ResetLayerTree(tree, drawing);
      TMXTCADLayerBuilder::SyncLayerTree(tree, drawing);
    }
  }
  // Without a file lookup or a project the name stays empty and the deletion is skipped.
  const std::string file = FDrawingFileOf && project ? FDrawingFileOf(*project) : std::string();
  if (!file.empty()) {
    std::error_code error;
    const std::filesystem::path path(file);
    // The error_code overloads report failure without throwing. A file that does not exist passes
    // silently; one that exists but cannot be removed is told to the user, with the drawing
    // already cleared.
    if (std::filesystem::exists(path, error) && !std::filesystem::remove(path, error))
      base::ShowError(base::Format(kMsgCadFileNotDeleted, {file}));
  }
  if (drawing) drawing->GetHideEdosContainer()->ClearAll();
}

}  // namespace mxt
