#pragma once

// The CAD menu commands other than importing, inserting, clearing and the two dialogs: the
// picking of classified layers, the identifications, the commands that start a state on the
// drawing, the pictures and the plotting scale, showing, saving and the layer display.
// Menu holders and the commands this program has no work for do nothing when run.

#include <cstdint>
#include <string>
#include <utility>

#include "cad/cad_actions.h"
#include "cad/cad_layers.h"

namespace mxt {

// ---- picking a classified layer ----

// Starts the border or label picking state with parameter 0 = the layer type it fills.
class TMXTCustomPickCadLayerCommand : public TMXTCustomCADCommand {
 public:
  TMXTCustomPickCadLayerCommand(bool label, std::uint8_t layerType)
      : FLabel(label), FLayerType(layerType) {}
  void Execute() override;
  // "TMXTPickCadEdoLabelCommandState" or "TMXTPickCadEdoBorderCommandState".
  std::string GetStateClass() const;
  std::uint8_t GetLayerType() const { return FLayerType; }

 private:
  bool FLabel;
  std::uint8_t FLayerType;
};

#define MXT_CAD_PICK_ACTION(Name, Label, Type)             \
  class Name : public TMXTCustomPickCadLayerCommand {      \
   public:                                                 \
    Name() : TMXTCustomPickCadLayerCommand(Label, Type) {} \
  };

MXT_CAD_PICK_ACTION(TMXTPickAxisBorderAction, false, cadlt::Axis)
MXT_CAD_PICK_ACTION(TMXTPickAxisLabelAction, true, cadlt::AxisLabel)
MXT_CAD_PICK_ACTION(TMXTPickColumnBorderAction, false, cadlt::ColumnBorder)
MXT_CAD_PICK_ACTION(TMXTPickColumnLabelAction, true, cadlt::ColumnLabel)
MXT_CAD_PICK_ACTION(TMXTPickWallBorderAction, false, cadlt::ConcreteWallBorder)
MXT_CAD_PICK_ACTION(TMXTPickBrickWallBorderAction, false, cadlt::MasonryWallBorder)
MXT_CAD_PICK_ACTION(TMXTPickHoleLabelAction, true, cadlt::OpeningLabel)
MXT_CAD_PICK_ACTION(TMXTPickBeamBorderAction, false, cadlt::BeamBorder)
MXT_CAD_PICK_ACTION(TMXTPickBeamLabelAction, true, cadlt::BeamLabel)
MXT_CAD_PICK_ACTION(TMXTPickIsolatedFDBorderAction, false, cadlt::IsolatedFDBorder)
MXT_CAD_PICK_ACTION(TMXTPickIsolatedFDLabelAction, true, cadlt::IsolatedFDLabel)
MXT_CAD_PICK_ACTION(TMXTPickPileCapBorderAction, false, cadlt::PileCapBorder)
MXT_CAD_PICK_ACTION(TMXTPickPileCapLabelAction, true, cadlt::PileCapLabel)
MXT_CAD_PICK_ACTION(TMXTPickPileBorderAction, false, cadlt::PileBorder)
MXT_CAD_PICK_ACTION(TMXTPickPileLabelAction, true, cadlt::PileLabel)
MXT_CAD_PICK_ACTION(TMXTPickCADWindowsLineAction, false, cadlt::DoorWindowLine)
#undef MXT_CAD_PICK_ACTION

// ---- identification by kind ----

#define MXT_CAD_IDENTIFY_ACTION(Name, Kind)                        \
  class Name : public TMXTCustomIdentityCommand {                  \
   public:                                                         \
    std::int32_t GetIdentifyKind() const override { return Kind; } \
  };

MXT_CAD_IDENTIFY_ACTION(TMXTIdentityAxisAction, 25)
MXT_CAD_IDENTIFY_ACTION(TMXTSelectAxisForGridAction, 26)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyColumnAction, 2)
MXT_CAD_IDENTIFY_ACTION(TMXTRangeIdentifyColumnAction, 3)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyHoleTableAction, 8)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyColumnTableAction, 9)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyGDColumnTableAction, 10)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyLinkBeamTableAction, 11)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyRoomTableAction, 12)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyFinishTableAction, 13)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyFloorTableAction, 14)
MXT_CAD_IDENTIFY_ACTION(TMXTRangeIdentifyHoleAction, 16)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyHoleAction, 17)
MXT_CAD_IDENTIFY_ACTION(TMXTPrecisionIdentifyHoleAction, 18)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyBeamAction, 20)
MXT_CAD_IDENTIFY_ACTION(TMXTRangeIdentifyBeamAction, 21)
MXT_CAD_IDENTIFY_ACTION(TMXTIdentifyBeamElementAction, 24)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyPileCapAction, 28)
MXT_CAD_IDENTIFY_ACTION(TMXTRangeIdentifyPileCapAction, 29)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyPileAction, 31)
MXT_CAD_IDENTIFY_ACTION(TMXTRangeIdentifyPileAction, 32)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyIsolatedFDAction, 34)
MXT_CAD_IDENTIFY_ACTION(TMXTRangeIdentifyIsolatedFDAction, 35)
MXT_CAD_IDENTIFY_ACTION(TMXTManualIdentifyColumnDetailAction, 36)
#undef MXT_CAD_IDENTIFY_ACTION

// ---- automatic identification ----

// Runs the identifier of its kind over the whole floor as one undo step with its caption.
// With layer types, first drops the view's command and shows those two types only.
class TMXTCustomAutoIdentifyCommand : public TMXTCustomIdentityCommand {
 public:
  // shownTypes: the layer types shown while identifying; 0 leaves the view and layers as
  // they are.
  TMXTCustomAutoIdentifyCommand(std::int32_t kind, TMXTCADLayerTypes shownTypes,
                                std::string caption)
      : FKind(kind), FShownTypes(shownTypes), FCaption(std::move(caption)) {}
  void Execute() override;
  std::int32_t GetIdentifyKind() const override { return FKind; }
  TMXTCADLayerTypes GetShownLayerTypes() const { return FShownTypes; }
  const std::string& GetCaption() const { return FCaption; }

 private:
  // Shows the types of FShownTypes and hides every other type, one refresh when a layer
  // that held objects changed.
  void ShowLayerTypes();

  std::int32_t FKind;
  TMXTCADLayerTypes FShownTypes;
  std::string FCaption;
};

#define MXT_CAD_AUTO_IDENTIFY_ACTION(Name, Kind, Type1, Type2, Caption)                        \
  class Name : public TMXTCustomAutoIdentifyCommand {                                          \
   public:                                                                                     \
    Name()                                                                                     \
        : TMXTCustomAutoIdentifyCommand(Kind, CADLayerTypeBit(Type1) | CADLayerTypeBit(Type2), \
                                        Caption) {}                                            \
  };

MXT_CAD_AUTO_IDENTIFY_ACTION(TMXTAutoIdentifyColumnAction, 1, cadlt::ColumnBorder,
                             cadlt::ColumnLabel, "自动识别柱")
MXT_CAD_AUTO_IDENTIFY_ACTION(TMXTAutoIdentifyBeamAction, 19, cadlt::BeamBorder, cadlt::BeamLabel,
                             "自动识别梁")
MXT_CAD_AUTO_IDENTIFY_ACTION(TMXTAutoIdentifyPileCapAction, 27, cadlt::PileCapBorder,
                             cadlt::PileCapLabel, "自动识别桩承台")
MXT_CAD_AUTO_IDENTIFY_ACTION(TMXTAutoIdentifyPileAction, 30, cadlt::PileBorder, cadlt::PileLabel,
                             "自动识别桩")
MXT_CAD_AUTO_IDENTIFY_ACTION(TMXTAutoIdentifyIsolatedFDAction, 33, cadlt::IsolatedFDBorder,
                             cadlt::IsolatedFDLabel, "自动识别独立基础")
MXT_CAD_AUTO_IDENTIFY_ACTION(TMXTAutoIdentifyColumnDetailAction, 37, cadlt::ColumnBorder,
                             cadlt::ColumnLabel, "自动识别柱大样")
#undef MXT_CAD_AUTO_IDENTIFY_ACTION

// Openings are identified on whatever the view shows.
class TMXTAutoIdentifyHoleAction : public TMXTCustomAutoIdentifyCommand {
 public:
  TMXTAutoIdentifyHoleAction() : TMXTCustomAutoIdentifyCommand(15, 0, "自动识别门窗") {}
};

// ---- commands that start a state without parameters ----

class TMXTCustomStateCadCommand : public TMXTCustomCADCommand {
 public:
  explicit TMXTCustomStateCadCommand(std::string stateClass) : FStateClass(std::move(stateClass)) {}
  void Execute() override;
  const std::string& GetStateClass() const { return FStateClass; }

 private:
  std::string FStateClass;
};

#define MXT_CAD_STATE_ACTION(Name, State)         \
  class Name : public TMXTCustomStateCadCommand { \
   public:                                        \
    Name() : TMXTCustomStateCadCommand(State) {}  \
  };

MXT_CAD_STATE_ACTION(TMXTRepositionCadEpureAction, "TMXTRepostionCadEpureCommandState")
MXT_CAD_STATE_ACTION(TMXTChangeCADTextAction, "TMXTChangeCADTextCommandState")
MXT_CAD_STATE_ACTION(TMXTRestoreCadFigureAction, "TMXTRestoreCadEdoCommandState")
MXT_CAD_STATE_ACTION(TMXTExportSelectCadEdoAction, "TMXTExportSelectCadEdoCommandState")
MXT_CAD_STATE_ACTION(TMXTCADSearchAndReplaceAction, "TMXTSearchAndReplaceCommandState")
MXT_CAD_STATE_ACTION(TMXTShowSelCadLayerAction, "TMXTShowSelCadLayerCommandState")
MXT_CAD_STATE_ACTION(TMXTShowNonSelCadLayerAction, "TMXTShowNonSelCadLayerCommandState")
MXT_CAD_STATE_ACTION(TMXTSelectSameLayerEdoAction, "TMXTSelectSameLayerCommandState")
MXT_CAD_STATE_ACTION(TMXTSelectSameColorEdoAction, "TMXTSelectSameColorCommandState")
MXT_CAD_STATE_ACTION(TMXTSetPlottingScaleAction, "TMXTSetPlottingScaleCommandState")
#undef MXT_CAD_STATE_ACTION

// ---- pictures ----

// Placing a picture works without a drawing; the host's actions follow once it started.
class TMXTImportCadImageAction : public TMXTCustomStateCadCommand {
 public:
  TMXTImportCadImageAction() : TMXTCustomStateCadCommand("TMXTImportCadImageCommandState") {}
  void Execute() override;
  bool IsEnabled() const override { return IsVisibleRule(); }
};

// Moving, rotating, scaling and deleting need a picture on the floor.
class TMXTCustomCadImageCommand : public TMXTCustomStateCadCommand {
 public:
  using TMXTCustomStateCadCommand::TMXTCustomStateCadCommand;
  bool IsEnabled() const override;
};

#define MXT_CAD_IMAGE_ACTION(Name, State)         \
  class Name : public TMXTCustomCadImageCommand { \
   public:                                        \
    Name() : TMXTCustomCadImageCommand(State) {}  \
  };

MXT_CAD_IMAGE_ACTION(TMXTRepositionCadImageAction, "TMXTRepostionCadImageCommandState")
MXT_CAD_IMAGE_ACTION(TMXTRotateCadImageAction, "TMXTRotateCadImageCommandState")
MXT_CAD_IMAGE_ACTION(TMXTClearCadImageAction, "TMXTDeleteCadImageCommandState")
MXT_CAD_IMAGE_ACTION(TMXTScaleCadImageAction, "TMXTScaleCadImageCommandState")
#undef MXT_CAD_IMAGE_ACTION

// ---- menu holders and commands without work here ----

#define MXT_CAD_IDLE_ACTION(Name, Base) \
  class Name : public Base {};

MXT_CAD_IDLE_ACTION(TMXTShowIdentityAxisMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTIdentityAxisGridAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyColumnMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTPickWallThicknessAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTIdentifyWallAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTAutoSplitWallAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyHoleMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyBeamMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyIsolatedFDMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyPileCapMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyPileMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowIdentifyColumnDetailMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTShowCadLayerStateMenuAction, TMXTCustomCADCommand)
MXT_CAD_IDLE_ACTION(TMXTDrawPolygonSectionAction, TMXTModelInputAction)
MXT_CAD_IDLE_ACTION(TMXTSelPolygonSectionAction, TMXTModelInputAction)
#undef MXT_CAD_IDLE_ACTION

// ---- the drawing and its layers ----

inline constexpr char kCaptionShowCadEpure[] = "显示CAD图";
inline constexpr char kCaptionHideCadEpure[] = "隐藏CAD图";

// Shows or hides the drawing (the drawing-shown flag); the screen action is checked and
// captioned "显示CAD图" while the drawing is hidden, "隐藏CAD图" while it shows.
class TMXTShowCadEpureAction : public TMXTCustomCADCommand {
 public:
  void Execute() override;
  void UpdateScreenState() override;
  bool IsDrawingShown() const;
};

inline constexpr char kYvdSaveFilter[] = "矢量图文件(*.YVD)|*.yvd";
inline constexpr char kMsgYvdSaved[] = "矢量图保存成功！";

// Writes the whole drawing to a vector drawing file the user names.
class TMXTSaveCadEpureAction : public TMXTCustomCADCommand {
 public:
  void Execute() override;
};

// Shows or hides the layer display window; checked while it shows.
class TMXTSetCadLayerStateAction : public TMXTCustomCADCommand {
 public:
  void Execute() override;
  bool IsVisible() const override { return true; }
  void UpdateScreenState() override;
};

// Ticks every node of the original layers when none is ticked, else unticks them all.
class TMXTShowHideCADLayerAction : public TMXTCustomCADCommand {
 public:
  void Execute() override;
  // Visible whenever the project is in its model state.
  bool IsVisible() const override;
};

}  // namespace mxt
