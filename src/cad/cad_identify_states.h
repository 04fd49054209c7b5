#pragma once

// The command states that identify model elements from the CAD drawing of a view's floor:
// range identification inside a dragged box (doors and windows) and the identification of a
// drawn schedule (door and window table, column table). The states show the layers the
// identification reads, let the user drag the box, call the identifier (cad_identifiers.h)
// and wrap what it creates into one undo step captioned after the command.
//
// Range states, per round: drag a box (step 1, the box outlined; another drag replaces it),
// then a right click without dragging identifies in it and starts the next round; Esc in step
// 1 drops the box; Esc or a right click in step 0 ends the command. Table states: drag the box
// round the table, then a right click identifies the table and ends the command.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_layers.h"
#include "edit/model_view_state.h"
#include "geom/vector2d.h"

namespace view::scene {
class TMXTPloygon3D;
}

namespace mxt {

class TMXT2008Project;
class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;

// Identify kinds the states are made for (parameter 0 of a state carries its kind).
inline constexpr std::int32_t kCADIdentifyHoleTable = 8;
inline constexpr std::int32_t kCADIdentifyColumnTable = 9;
inline constexpr std::int32_t kCADIdentifyRangeHole = 16;
inline constexpr std::int32_t kCADIdentifyMaxKind = 37;

// The undo captions of the three identifications.
inline constexpr char kCaptionRangeIdentifyHole[] = "框选识别门窗";
inline constexpr char kCaptionIdentifyHoleTable[] = "识别门窗表";
inline constexpr char kCaptionIdentifyColumnTable[] = "识别柱表";

// Shown when no identifier is installed for what the user asked.
inline constexpr char kMsgNoCADIdentifier[] = "本程序未提供此项CAD识别，未识别任何构件。";
// Shown for an identifier failure that carries no message of its own.
inline constexpr char kMsgCADIdentifyFailed[] = "CAD识别失败。";

// One identification run as one model change with its caption: a missing identifier or an
// identifier's error is told to the user, and the change still closes, so that whatever was
// made before a failure is one step the user can undo.
void RunCADIdentification(TMXT2008Project* project, const std::string& caption,
                          const std::function<bool()>& identify);

// Cursors of the identify states: over an object of a shown layer, and elsewhere.
inline constexpr TMXTCursor kCursorIdentifyObject = 7;
inline constexpr TMXTCursor kCursorIdentifyNone = 6;

class TMXTCustomCADIdentifyState : public TMXTCommandState {
 public:
  // Called after a successful range identification (the host refreshes its windows).
  std::function<void()> OnIdentified;

  // Clears the selection and shows the layers the state reads.
  void Restart() override;

  // Shows the layers of the types GetLayerTypes holds and hides every other type 0..18,
  // refreshing the floor's display once when a changed layer held objects.
  virtual void ShowIdentifyLayers();
  // Bit i: layer type i is shown while the state runs.
  virtual TMXTCADLayerTypes GetLayerTypes() const { return CADLayerTypeBit(cadlt::Imported); }

  using TEdoFilter = std::function<bool(TMXTCADElementDrawObj* edo)>;
  // The first CAD object the view lists within radius pixels (rounded) of the point whose
  // layer type is among layerTypes and that the filter (when given) accepts; nil when none.
  TMXTCADElementDrawObj* FindEdoAt(TMXTScreenPoint pt, TMXTCADLayerTypes layerTypes, double radius,
                                   const TEdoFilter& filter = {});
  // The view's floor drawing; nil without one.
  TMXTCADEdoContainer* GetDrawing() const;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;
};

class TMXTCADIdentifyState : public TMXTCustomCADIdentifyState {
 public:
  // The class name of the state for the kind list's first kind; empty for an empty list, a
  // kind outside 0..37 or a kind no state identifies.
  static std::string GetStateClass(const std::vector<std::int32_t>& kinds);

  // The caption of the undo step.
  virtual std::string GetCaption() const { return {}; }
  // Parameter 0.
  virtual std::int32_t GetIdentifyKind() const;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

class TMXTCADRangeIdentifyState : public TMXTCADIdentifyState {
 public:
  TMXTCADRangeIdentifyState();
  ~TMXTCADRangeIdentifyState() override;

  // The range of the identification in world millimetres (minimum and maximum corner).
  const geom::THVNBox2d& GetBox() const { return FBox; }
  view::scene::TMXTPloygon3D* GetBoxOutline() const { return FBoxOutline.get(); }

  virtual std::int32_t GetIdentifyOption() const { return 0; }
  virtual std::string GetIdentifyText() const { return {}; }

  void Restart() override;
  void AfterRestart() override;
  void DoActivate() override;
  // Esc: ends the command in step 0, else drops the box and starts over.
  void DoConfirm(bool& done) override;
  // Right click: ends the command in step 0, else identifies in the box.
  void DoCancel(bool& done) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;

  // Starts the box-dragging child with these selection modes and resets the shared box.
  void StartBoxChild(std::uint8_t selectModes);
  void ShowOutline();
  void HideOutline(bool clear);
  // The model change around one run of identify, with the caption; an identifier error or a
  // missing identifier is told to the user and the change still closes.
  void RunIdentification(const std::string& caption, const std::function<bool()>& identify);

  // The world box of the box last dragged in the child; false when none was dragged.
  bool DraggedBox(geom::THVNBox2d& box) const;

 private:
  void RangeIdentify();

  geom::THVNBox2d FBox{0, 0, 0, 0};
  std::unique_ptr<view::scene::TMXTPloygon3D> FBoxOutline;
  bool FOutlineInScene = false;
};

class TMXTCADRangeIdentifyHoleState : public TMXTCADRangeIdentifyState {
 public:
  // Concrete and masonry wall borders and opening labels.
  TMXTCADLayerTypes GetLayerTypes() const override;
  std::string GetCaption() const override { return kCaptionRangeIdentifyHole; }

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

class TMXTCADIdentifyTableState : public TMXTCADRangeIdentifyState {
 public:
  // Boxes only, no click picks.
  void DoActivate() override;
  // Esc ends the command.
  void DoConfirm(bool& done) override;
  TMXTCADLayerTypes GetLayerTypes() const override { return CADLayerTypeBit(cadlt::Imported); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  // Identifies the table in the box with the table's identifier and ends the command.
  void IdentifyTable(const std::string& caption, bool columns);
};

class TMXTCADIdentifyHoleTableState : public TMXTCADIdentifyTableState {
 public:
  void DoCancel(bool& done) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

class TMXTCADIdentifyColumnTableState : public TMXTCADIdentifyTableState {
 public:
  void DoCancel(bool& done) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// Registers the identify states by class name.
void RegisterCADIdentifyStates();

}  // namespace mxt
