#pragma once

// The base of every CAD identifier. An identifier lives for one run over the drawing of the
// floor a view shows: it collects the layers whose type it reads, marks the drawing's objects
// used or free (tag 0 free, anything else used), finds leader lines and label texts for the
// borders it recognises, and reports progress through the services the window side installs.
// Concrete identifiers override the virtual steps; the base one only marks.
//
// Construction is two-phase: the layer collection and the label layer ask virtual methods,
// so identifiers are made through Create<T>() (or MakeIdentifier), which calls Initialize
// after the constructor.
//
// Ties follow visit order: layers in the drawing's order, objects in their layer's order.
// GUI thread only.

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_box_grid.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_layers.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/search_poly.h"
#include "geom/vector2d.h"

namespace zeb {
class IZEBModel;
}

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class IMXTEDOSelSetService;
class TMXTEDOContainer;
class TMXT2008Project;
class TMXTCADEdoContainer;
class TMXTCADLineEDO;
class TMXTCADTextEDO;

// Used marks of a run.
namespace cadmark {
inline constexpr std::int32_t Free = 0;
inline constexpr std::int32_t Used = 1;
inline constexpr std::int32_t Readmitted = 3;
inline constexpr std::int32_t ToDelete = -1;
}  // namespace cadmark

// The element type ids an identifier produces (bit n: type n).
using TMXTCadElementTypeSet = std::bitset<256>;

// Whether a label text may be taken; the second argument is reserved for the caller's data.
using TMXTCadTextFilter = std::function<bool(TMXTCADTextEDO* text, void* data)>;

// What a run shows the user besides prompts: the busy cursor and the progress window (which
// also disables the view's scene control while it shows). The window side installs one at
// start-up; without it a run shows neither.
class IMXTCadIdentifyFeedback {
 public:
  virtual ~IMXTCadIdentifyFeedback() = default;
  virtual void SetBusyCursor(bool busy) = 0;
  virtual void BeginProgress(view::scene::IMXTEdoEditorService* editor, int max,
                             const std::string& hint) = 0;
  virtual void StepProgress(int position, const std::string& hint) = 0;
  virtual void EndProgress(view::scene::IMXTEdoEditorService* editor) = 0;
};
void SetCadIdentifyFeedback(std::shared_ptr<IMXTCadIdentifyFeedback> feedback);
std::shared_ptr<IMXTCadIdentifyFeedback> GetCadIdentifyFeedback();

// The shortest line that can lead from a border to its label.
inline constexpr double kCadMinLeaderLength = 200.0;

class TMXTCadIdentifier : public IMXTCADIdentifier {
 public:
  // drawing: the CAD drawing of the view's floor; nil takes the project's drawing.
  TMXTCadIdentifier(view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project,
                    TMXTCADEdoContainer* drawing = nullptr);
  ~TMXTCadIdentifier() override;
  TMXTCadIdentifier(const TMXTCadIdentifier&) = delete;
  TMXTCadIdentifier& operator=(const TMXTCadIdentifier&) = delete;

  // Constructs and initializes an identifier of class T.
  template <class T, class... TArgs>
  static std::unique_ptr<T> Create(TArgs&&... args) {
    auto identifier = std::make_unique<T>(std::forward<TArgs>(args)...);
    static_cast<TMXTCadIdentifier*>(identifier.get())->Initialize();
    return identifier;
  }

  // ---- the virtual steps ----
  // Bit n: layers of type n are read. The base reads imported layers (type 0).
  virtual TMXTCADLayerTypes GetLayerTypes() const { return CADLayerTypeBit(cadlt::Imported); }
  // Sets the label layer; the base has none.
  virtual void InitLabelLayer() { FLabelLayer = nullptr; }
  virtual std::string GetAutoPrompt() const { return {}; }
  virtual std::string GetPointPrompt() const { return {}; }
  virtual std::string GetRangeIdentifyPrompt() const { return {}; }
  // Deletes the lines of the identifier's layers shorter than minLength (equal stays).
  virtual void RemoveLayerLines(double minLength);
  // A straight line of the label layer with exactly one end inside the border, leading out
  // of it; the copy returned starts at the border. Nil when none.
  virtual std::unique_ptr<geom::THVNCustomLine2d> FindLeaderLine(const geom::THVNPolygon2d& polygon,
                                                                 double extend);
  // The nearest free text of the label layer within maxDist (strictly), the earliest on a tie.
  virtual TMXTCADTextEDO* FindNearestLabelText(const geom::THVNVector2d& point, double maxDist,
                                               const TMXTCadTextFilter& filter = {});
  virtual bool AcceptLeaderLine(const geom::THVNCustomLine2d& /*line*/, bool /*startInside*/) {
    return true;
  }
  virtual bool CanIdentify() { return true; }
  virtual bool CanPreciseIdentify() { return false; }
  // Clears the marks and marks what this run must not take.
  virtual void Identify(bool rangeMode, const std::string& text, std::int32_t param);
  virtual TMXTCadElementTypeSet GetElementTypeSet() const { return {}; }
  // Runs over the whole floor; false (after the auto prompt) when it cannot identify.
  virtual bool AutoIdentify(const std::string& text, std::int32_t param);
  // Clears message, removes degenerate lines and clears the marks.
  virtual void PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c, std::string& message);
  // Runs over the objects the view selected in the range (the corners are not read here).
  virtual bool RangeIdentify(const geom::THVNVector2d& minCorner,
                             const geom::THVNVector2d& maxCorner, const std::string& text,
                             std::int32_t param);
  // Identifies at a picked point; the base only clears the marks.
  virtual void PointIdentify(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);

  // ---- what the identify states call ----
  // These overload the run entry points above; a subclass that overrides one of either
  // pair brings the others back with `using TMXTCadIdentifier::AutoIdentify;`.
  void IdentifyInRange(const geom::THVNVector2d& boxMin, const geom::THVNVector2d& boxMax,
                       std::int32_t option, const std::string& text) override;
  // True whenever the run was made: a run refused for want of something to read has shown
  // its own prompt, and the command must not add that no identifier exists.
  bool AutoIdentify(std::int32_t option, const std::string& text) override;

  // ---- shared services ----
  // The point a border's label hangs from: the end of the leader chain that leaves the
  // border (the leader's own end when the chain closes on itself). False, point unchanged,
  // without a leader.
  bool FindLabelForBorder(const geom::THVNPolygon2d& polygon, geom::THVNVector2d& point,
                          double extend);
  // As FindNearestLabelText for texts turned like angle (modulo pi, within angleTolDeg
  // degrees), measured at the insertion point and, unless positionOnly, the box's side middles.
  TMXTCADTextEDO* FindNearestTextAtAngle(const geom::THVNVector2d& point, bool positionOnly,
                                         double angle, double maxDist, double angleTolDeg,
                                         const TMXTCadTextFilter& filter = {});
  void RefreshDisplay();
  void BeginProgress(int max, const std::string& hint);
  void StepProgress(int position, const std::string& hint);
  void EndProgress();
  // Begins the progress window and ends it when the scope is left, also by an exception.
  class TProgressScope {
   public:
    TProgressScope(TMXTCadIdentifier& identifier, int max, const std::string& hint)
        : FIdentifier(identifier) {
      FIdentifier.BeginProgress(max, hint);
    }
    ~TProgressScope() { FIdentifier.EndProgress(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

   private:
    TMXTCadIdentifier& FIdentifier;
  };

  TMXTCADEdoContainer* GetDrawing() const { return FEdoContainer; }
  TMXTCADLayers* GetLayers() const;
  const std::vector<TMXTCADLayer*>& GetIdentifyLayers() const { return FLayers; }
  TMXTCADLayer* GetLabelLayer() const { return FLabelLayer; }
  view::scene::IMXTEdoEditorService* GetEditorService() const { return FEditorService; }
  TMXT2008Project* GetProject() const { return FProject; }
  // The model holding the drawing's element rows (the drawing's data source, else the
  // project's); nil without one.
  std::shared_ptr<zeb::IZEBModel> GetProjectModel() const;
  // The floor's element container that receives what a run identifies.
  TMXTEDOContainer* GetEdoContainer() const;
  bool GetRangeMode() const { return FRangeMode; }

 protected:
  // Collects the layers and the label layer; Create calls it once after construction.
  virtual void Initialize();
  void SetLabelLayer(TMXTCADLayer* layer) { FLabelLayer = layer; }
  // The selection the range command made: the drawing's, else the view's.
  IMXTEDOSelSetService* GetSelection() const;
  // Follows connected straight lines of the label layer from point; true when the last
  // advance reached a new point (point and direction then hold where it ended).
  bool WalkLeaderChain(geom::THVNVector2d& point, geom::THVNVector2d direction, double maxTurn);
  // Adds to search the lines a run reads on layers of the given types: those the range
  // selected in range mode, else every line of the identifier's layers.
  void AddRunLines(geom::THVNSearchPoly2d& search, bool rangeMode, TMXTCADLayerTypes types) const;

  TMXTCADEdoContainer* FEdoContainer = nullptr;
  std::vector<TMXTCADLayer*> FLayers;
  TMXTCADLayer* FLabelLayer = nullptr;
  view::scene::IMXTEdoEditorService* FEditorService = nullptr;
  TMXT2008Project* FProject = nullptr;
  bool FRangeMode = false;

  // The leader a label-layer object is out of the polygon, oriented outwards, or nil: a
  // straight line at least the leader length long, exactly one end inside the polygon (or,
  // with extend above 1 and neither inside, of a copy extended by extend; the extended end
  // is asked only when the extended start is outside unless bothExtendedEnds), the inner end
  // on no other label line, and AcceptLeaderLine agreeing.
  std::unique_ptr<geom::THVNCustomLine2d> LeaderOutOf(TMXTCADElementDrawObj* edo,
                                                      const geom::THVNPolygon2d& polygon,
                                                      const geom::THVNBox2d& polyBox, double extend,
                                                      bool bothExtendedEnds);
  // Whether point lies on a straight line of the label layer, other than self, whose box
  // meets selfBox: a leader's inner end there continues another leader.
  bool LiesOnOtherLabelLine(const geom::THVNVector2d& point, const TMXTCADElementDrawObj* self,
                            const geom::THVNBox2d& selfBox) const;

  // While a run holds the label index, the label layer's searches look only at the objects
  // whose boxes lie near what they look for. Held only while nothing moves, adds or removes
  // label-layer objects (tags may change); a layer whose count changed is searched whole.
  void HoldLabelIndex();
  void ReleaseLabelIndex();
  // Calls visit(object) for the label layer's objects, in the layer's order, that may have a
  // box meeting rect within tol (every object without a held index) until visit returns true.
  template <class TVisit>
  void VisitLabelObjects(const geom::THVNBox2d& rect, double tol, TVisit&& visit) const {
    if (!FLabelLayer) return;
    if (LabelIndexUsable(tol)) {
      std::vector<int> near;
      FLabelIndex.Query(rect, tol, near);
      for (const int i : near)
        if (visit(FLabelLayer->GetEdo(i))) return;
      return;
    }
    for (int i = 0; i < FLabelLayer->GetCount(); ++i)
      if (visit(FLabelLayer->GetEdo(i))) return;
  }

 private:
  bool FProgressOpen = false;
  bool LabelIndexUsable(double tol) const;
  TCadBoxGrid FLabelIndex;
  const TMXTCADLayer* FLabelIndexLayer = nullptr;  // nil while no index is held
  int FLabelIndexCount = 0;

  template <class TRun>
  bool RunGuarded(bool rangeMode, const std::string& prompt, const TRun& run);
};

// Makes the identifier of a kind for a view and a project, nil when the kind has none here.
using TMXTCadIdentifierClass = std::function<std::unique_ptr<TMXTCadIdentifier>(
    view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project)>;

namespace MXTCadIdentifierClasses {
// Which class a kind runs: Base (kinds with no identifier of their own and kinds outside
// 0..37) or the named identifier.
enum class TKindClass {
  Base,
  Axis,
  Column,
  Wall,
  Hole,
  Beam,
  PileCap,
  Pile,
  IsolatedFD,
  ColumnDetail,
};
TKindClass ClassOfKind(std::int32_t kind);
// The concrete identifiers register their maker for their class at start-up.
void RegisterClass(TKindClass kindClass, TMXTCadIdentifierClass maker);
void UnregisterAll();
// The maker of the kind's class: the base class's for Base, nil for a class not registered
// (an identifier that is not built must not pass for one that found nothing).
TMXTCadIdentifierClass GetIdentifierClass(std::int32_t kind);
// GetIdentifierClass(kind) applied; nil when it has none.
std::unique_ptr<TMXTCadIdentifier> MakeIdentifier(std::int32_t kind,
                                                  view::scene::IMXTEdoEditorService* editor,
                                                  TMXT2008Project* project);
// Makes the identify states' range and whole-floor runs (TMXTIdentifyCADOpter) create their
// identifiers through MakeIdentifier.
void InstallIdentifierMaker();
}  // namespace MXTCadIdentifierClasses

}  // namespace mxt
