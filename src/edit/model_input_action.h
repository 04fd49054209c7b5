#pragma once

// Model-input actions tie the screen actions of a form ("ac" + command name) to command
// states. Each row of the system model's table Action (database "DB") becomes one action
// object; the action says whether its screen action is enabled and shown for the element the
// user works on (ActionEnabled and ActionVisible rows name the element types; none means
// every type), and running it starts its command state in the view with the project's
// context.
//
// Action classes come from registries filled by explicit registration functions at start-up;
// the first registration of a class name wins, and a name nobody registered gets the plain
// TVPQModelInputAction, whose Execute does nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "edit/model_view_state.h"
#include "model/core/element_types.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class IMXTAxisService;
class IMXTCADLayerStateService;
class IMXTDisplayStyleService;
class IMXTEDOSelSetService;
class TMXT2008Project;
class TMXTModelInputActionContainer;
class TMXTProjectModelState;

// What an action sets on the screen action it is bound to (the form's GUI action).
class IMXTScreenAction {
 public:
  virtual ~IMXTScreenAction() = default;
  virtual void SetEnabled(bool value) = 0;
  virtual void SetVisible(bool value) = 0;
  virtual void SetAutoCheck(bool value) = 0;
  virtual void SetGroupIndex(int value) = 0;
  // Only the actions that switch something over (a check mark) or name their next effect
  // (a caption) set these.
  virtual void SetChecked(bool value) { (void)value; }
  virtual void SetCaption(const std::string& value) { (void)value; }
};

class TMXTModelInputAction {
 public:
  TMXTModelInputAction() = default;
  virtual ~TMXTModelInputAction() = default;
  TMXTModelInputAction(const TMXTModelInputAction&) = delete;
  TMXTModelInputAction& operator=(const TMXTModelInputAction&) = delete;

  // The virtual constructor: the type sets and flags of the Action row. A type list entry
  // that is no number raises base::EConvertError.
  virtual void Create(const std::shared_ptr<zeb::IZEBRecord>& row);
  // Subclasses start their state through RunState; nothing here.
  virtual void Execute() {}
  virtual bool IsEnabled() const;
  virtual bool IsVisible() const;
  // A state of the class made through the model-view states' virtual constructor with the
  // container's view and project and the parameters (none: five zeros), prepared and run.
  virtual TMXTModelViewStatePtr RunState(std::string_view stateClass,
                                         std::vector<std::int32_t> params = {});
  virtual void PrepareState(TMXTCommandState& state);
  // What the screen action shows besides enabled and visible (check mark, caption), set on
  // every update of the container's actions; nothing here.
  virtual void UpdateScreenState() {}

  // Set by the container after Create: the owner, the command name and the form's action
  // (nil when the form has none of that name).
  void Bind(TMXTModelInputActionContainer* container, std::string name,
            IMXTScreenAction* screenAction);

  view::scene::IMXTEdoEditorService* GetEditorService();
  // Taken from the project's element container on first need and kept.
  std::shared_ptr<IMXTEDOSelSetService> GetSelSetService();
  std::shared_ptr<IMXTAxisService> GetAxisService();
  std::shared_ptr<IMXTDisplayStyleService> GetDisplayStyleService();
  void SetSelSetService(std::shared_ptr<IMXTEDOSelSetService> value) {
    FSelSetService = std::move(value);
  }
  void SetAxisService(std::shared_ptr<IMXTAxisService> value) { FAxisService = std::move(value); }
  void SetEditorService(view::scene::IMXTEdoEditorService* value) { FEditorService = value; }

  const std::string& GetName() const { return FName; }
  IMXTScreenAction* GetScreenAction() const { return FScreenAction; }
  const TMXTElementTypeSet& GetVisibleTypes() const { return FVisibleTypes; }
  const TMXTElementTypeSet& GetEnabledTypes() const { return FEnabledTypes; }
  bool GetNeedElementExist() const { return FNeedElementExist; }
  bool GetModifiesModel() const { return FModifiesModel; }

  // Commands that only look at the model (zoom, pan, views, measuring, showing properties).
  static bool IsViewCommand(std::string_view name);

 protected:
  TMXTModelInputActionContainer* GetContainer() const { return FContainer; }
  // The model state of the container's project; nil without project.
  TMXTProjectModelState* ModelState() const;
  // The element row a state draws on: the project state's current element, or its parent
  // element when it is a unit; the project model's ElementDrawObj table.
  void GetElementToDraw(std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                        std::shared_ptr<zeb::IZEBTable>& edoTable) const;

 private:
  TMXTElementTypeSet FVisibleTypes;
  TMXTElementTypeSet FEnabledTypes;
  bool FNeedElementExist = false;
  TMXTModelInputActionContainer* FContainer = nullptr;
  IMXTScreenAction* FScreenAction = nullptr;
  std::shared_ptr<IMXTAxisService> FAxisService;
  std::shared_ptr<IMXTDisplayStyleService> FDisplayStyleService;
  std::shared_ptr<IMXTEDOSelSetService> FSelSetService;
  view::scene::IMXTEdoEditorService* FEditorService = nullptr;
  std::string FName;
  // Row groups by the Action row's id, which narrow the drawing layers' commands.
  bool FRowGroupA = false;
  bool FRowGroupD = false;
  bool FRowGroupB = false;
  bool FRowGroupC = false;
  bool FModifiesModel = true;
};

// The action every name without a registered class gets.
class TVPQModelInputAction : public TMXTModelInputAction {};

using TMXTModelInputActionClass = std::function<std::unique_ptr<TMXTModelInputAction>()>;

class TMXTModelInputActionContainer {
 public:
  TMXTModelInputActionContainer() = default;
  virtual ~TMXTModelInputActionContainer() = default;
  TMXTModelInputActionContainer(const TMXTModelInputActionContainer&) = delete;
  TMXTModelInputActionContainer& operator=(const TMXTModelInputActionContainer&) = delete;

  // Runs the action of the key ("ac" + command name); a key of no action does nothing.
  virtual void Execute(const std::string& key);
  // Every bound screen action takes its action's enabled and visible answers: the Action
  // rows in order, then the further actions.
  void UpdateActions();

  TMXTModelInputAction* FindAction(const std::string& key) const;
  // Further actions beside the table's (the second map), owned.
  void AddFurtherAction(const std::string& key, std::unique_ptr<TMXTModelInputAction> action);

  TMXT2008Project* GetProject() const { return FProject; }
  void SetProject(TMXT2008Project* project) { FProject = project; }
  view::scene::IMXTEdoEditorService* GetEditorService() const { return FEditorService; }
  void SetEditorService(view::scene::IMXTEdoEditorService* service) { FEditorService = service; }
  // The CAD drawing's layer display window of the view the actions work in (nil: none).
  IMXTCADLayerStateService* GetCADLayerStateService() const { return FCADLayerStateService; }
  void SetCADLayerStateService(IMXTCADLayerStateService* service) {
    FCADLayerStateService = service;
  }
  // What the host refreshes after an action changed the model (identifications); may be empty.
  void RefreshHost() const {
    if (FRefreshHost) FRefreshHost();
  }
  void SetRefreshHost(std::function<void()> refresh) { FRefreshHost = std::move(refresh); }
  const std::shared_ptr<zeb::IZEBModel>& GetSystemModel() const { return FSystemModel; }
  const std::shared_ptr<zeb::IZEBTable>& GetActionTable() const { return FActionTable; }

 protected:
  std::map<std::string, std::unique_ptr<TMXTModelInputAction>> FActions;
  std::map<std::string, std::unique_ptr<TMXTModelInputAction>> FFurtherActions;
  std::shared_ptr<zeb::IZEBTable> FActionTable;
  std::shared_ptr<zeb::IZEBModel> FSystemModel;
  TMXT2008Project* FProject = nullptr;
  view::scene::IMXTEdoEditorService* FEditorService = nullptr;
  IMXTCADLayerStateService* FCADLayerStateService = nullptr;
  std::function<void()> FRefreshHost;
};

class TVPQModelInputActionContainer : public TMXTModelInputActionContainer {
 public:
  // One action per Action row of the system model, of the class registered as
  // "TVPQ" + Description + "Action", bound to screenActions["ac" + Description].
  TVPQModelInputActionContainer(const std::map<std::string, IMXTScreenAction*>& screenActions,
                                std::shared_ptr<zeb::IZEBModel> systemModel);

  // The action gets the container's selection and axis services before it runs.
  void Execute(const std::string& key) override;

  void SetSelSetService(std::shared_ptr<IMXTEDOSelSetService> value) {
    FSelSetService = std::move(value);
  }
  void SetAxisService(std::shared_ptr<IMXTAxisService> value) { FAxisService = std::move(value); }

 private:
  std::shared_ptr<IMXTEDOSelSetService> FSelSetService;
  std::shared_ptr<IMXTAxisService> FAxisService;
};

namespace MXTModelInputActions {
// The action classes of the modelling engine's commands and of this program's, by class
// name; the first registration of a name wins. The flag goes under "ac" + the class name
// without its first four and last six characters.
void RegisterModelInputAction(const std::string& className, TMXTModelInputActionClass actionClass,
                              int flag);
void RegisterVPQModelInputAction(const std::string& className,
                                 TMXTModelInputActionClass actionClass, int flag);
// This program's registered class names in the order of their first registration.
std::vector<std::string> RegisteredVPQModelInputActions();
// The registered class of this program's registry, else TVPQModelInputAction's.
TMXTModelInputActionClass FindVPQModelInputActionClass(const std::string& className);
// The flag registered under the key; -1 when none.
int FindVPQModelInputActionFlag(const std::string& key);
// The same questions of the modelling engine's registry: the class (empty when none), the
// flag, and the registered class names in the order of their first registration.
TMXTModelInputActionClass FindModelInputActionClass(const std::string& className);
int FindModelInputActionFlag(const std::string& key);
std::vector<std::string> RegisteredModelInputActions();
}  // namespace MXTModelInputActions

}  // namespace mxt
