#pragma once

// The element container: every element of one takeoff model with the services that keep
// them consistent (data-access object, box trees, elevation service, display styles,
// selection sets, axis grids). It loads all elements when it is made, prepares them in
// calculation order, and relays every change of an element to its observers: the
// selection-set service, the axis-grid service and the elevation service, in that order.
//
// Elements are not listed here: each is the attached object of its ElementDrawObj row, and
// every walk over them is an iterator made by the data-access object. The container frees
// the elements when it goes.
//
// An element that deletes itself (its Delete removes its row) stays the container's: the
// container keeps it from the moment its row goes and frees it when the outermost change
// bracket of its model closes (the command that deleted it is over), else when the
// container goes. Undo does not need the object: it brings the row back and a new element
// is built for it.
//
// Two containers live side by side (one per side of a comparison): nothing here is shared
// between containers. The post-cast-strip view, the temporary box tree and the
// property-expression parser manager belong to each container.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/core/check_error_list.h"
#include "model/core/edo_container_observer.h"
#include "model/core/edo_dao.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/update_able_object.h"

namespace zeb {
class IZEBModel;
class IZEBView;
}  // namespace zeb

namespace mxt {

class IMXTCADEdoContainer;
class IMXTEDOBoxTreeService;
class IMXTProjectModelState;
class IMXTDisplayStyleService;
class TMXTAxisGridService;
class TMXTEDOElevService;
class TMXTEDOSelSetService;
class TMXTZEBDataSource;

namespace MXTEDOContainer {
const zeb::IZEBModel* ModelOf(const TMXTElementDrawObj& edo);
}

inline constexpr char kMsgDamagedPropData[] = "图元属性数据已损坏，已载入可读取的部分";
inline constexpr char kMsgDamagedPropDataSummary[] = "%d个图元的属性数据已损坏，详见检查结果";

class TMXTEDOContainer : public TMXTUpdateAbleObject {
 public:
  // Builds the services and loads every element of the data source's model. project: the
  // owning project, not owned. displayStyles: nil assigns no styles.
  TMXTEDOContainer(TMXTZEBDataSource& dataSource, bool isMain, void* project,
                   const std::string& fileName, std::shared_ptr<IMXTProjectModelState> modelState,
                   std::shared_ptr<IMXTDisplayStyleService> displayStyles = nullptr);
  ~TMXTEDOContainer() override;
  TMXTEDOContainer(const TMXTEDOContainer&) = delete;
  TMXTEDOContainer& operator=(const TMXTEDOContainer&) = delete;

  // From the container itself, data is a TMXTEDOChangeInfo handed to the observers as it
  // is (the way additions and removals are announced); from an element, data is its change
  // kind and the observers hear of a change of that element.
  void Changed(TMXTUpdateAbleObject* sender, const void* data) override;

  TMXTElementDrawObj* LoadEDOByID(std::int32_t edoID) const { return FDAO->FindEDOByID(edoID); }
  std::unique_ptr<TMXTEDOIterator> CreateIteratorAll() { return FDAO->CreateIteratorAll(); }
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByTypes(const TMXTElementTypeSet& types,
                                                         bool select) {
    return FDAO->CreateIteratorByTypes(types, select);
  }
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByFloorAndTypes(std::int32_t floorID,
                                                                 const TMXTElementTypeSet& types,
                                                                 bool select) {
    return FDAO->CreateIteratorByFloorAndTypes(floorID, types, select);
  }
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByFilter(const std::string& filter) {
    return FDAO->CreateIteratorByFilter(filter);
  }

  const std::shared_ptr<IMXTEDOBoxTreeService>& GetBoxTreeService() const { return FBoxTree; }
  // Takes the boxes of the elements of the given types (of every element without) again and
  // moves their entries in the box tree to them: after elements moved without telling (a
  // quiet shift), or where a box depends on neighbours the tree did not hold yet.
  void RetakeBoxes(const TMXTElementTypeSet* types = nullptr);
  // Retakes the boxes that depend on neighbours in the box tree, in the order they depend on
  // each other: the ribbons (a ribbon boxes with the wall it finds there), then the swing
  // windows (a swing window's box holds its parts', among them ribbons).
  void RetakeNeighbourBoxes();
  const std::shared_ptr<IMXTEDOBoxTreeService>& GetTempBoxTreeService() const {
    return FTempBoxTree;
  }
  const std::shared_ptr<TMXTEDOElevService>& GetElevService() const { return FElevService; }
  const std::shared_ptr<IMXTDisplayStyleService>& GetDisplayStyleService() const {
    return FDisplayStyles;
  }
  const std::shared_ptr<TMXTEDOSelSetService>& GetSelSetService() const { return FSelSet; }
  const std::shared_ptr<TMXTAxisGridService>& GetAxisService() const { return FAxisService; }
  void* GetProject() const { return FProject; }
  const std::shared_ptr<IMXTProjectModelState>& GetModelState() const { return FModelState; }
  void SetProject(void* project) { FProject = project; }
  TMXTZEBDAO& GetDAO() { return *FDAO; }
  // The rows of post-cast strips (type 63) of this model.
  const std::shared_ptr<zeb::IZEBView>& GetPostCastStripView() const { return FPostCastStrips; }
  bool IsMain() const { return FIsMain; }
  bool GetDeferChanges() const { return FDeferChanges; }
  void SetDeferChanges(bool value) { FDeferChanges = value; }

  // A new element with its rows (not yet part of the model).
  TMXTElementDrawObj* CreateEDO(std::int32_t elementID, std::int32_t floorID,
                                std::unique_ptr<TMXTShape> shape, TMXTElementDrawObj* parent);
  TMXTElementDrawObj* AddNewEDO(std::int32_t elementID, std::int32_t floorID,
                                std::unique_ptr<TMXTShape> shape, TMXTElementDrawObj* parent);
  // Makes a new element part of the model: stores it and tells the observers. A CAD object
  // goes to the project's CAD drawing instead (dropped when there is none).
  void AddEDO(TMXTElementDrawObj& edo);
  // The project's CAD drawing, not owned; nil when it has none.
  IMXTCADEdoContainer* GetCADContainer() const { return FCADContainer; }
  void SetCADContainer(IMXTCADEdoContainer* container) { FCADContainer = container; }

  void AddObserver(std::shared_ptr<IMXTEDOContainerObserver> observer);
  void RemoveObserver(const IMXTEDOContainerObserver* observer);
  const std::vector<std::shared_ptr<IMXTEDOContainerObserver>>& GetObservers() const {
    return FObservers;
  }

  void BeginBatchUpdate();
  void EndBatchUpdate();
  void ApplyDisplayState(TMXTElementDrawObj& edo);

  // What elements of this model found wrong with their own data while they read it
  // (elevation texts that do not evaluate, damaged property blobs), one entry per fault.
  TMXTCheckEDOErrList& GetCheckErrors() { return FCheckErrors; }
  // Adds the message for the element unless the same one is listed already.
  void ReportCheckError(TMXTElementDrawObj& edo, const std::string& message);

  // The container that holds the elements of the model; nil when none does.
  static TMXTEDOContainer* Of(const zeb::IZEBModel* model);
  // Brings the elements in step with their rows after rows changed from outside the
  // elements (undo and redo): an element whose row went is dropped and freed, a row without
  // element gets one, linked to its parent and composite. Runs by itself when a bracket of
  // changes to the ElementDrawObj table ends.
  void SyncWithRows();
  // Frees the elements that deleted themselves and are still deleted; runs when the outermost
  // change bracket of the model closes, so no command holds them any more.
  void FreeDeletedEDOs();
  static TMXTEDOContainer* Of(const TMXTElementDrawObj& edo) {
    return Of(MXTEDOContainer::ModelOf(edo));
  }

  // The "CenterAxisOffset" of a lintel of an older model (the load callback while an upgrade
  // asks for it): from the face of the host's wall.
  void DeriveLintelAxisOffset(TMXTElementDrawObj* host, IPropValues& values, TMXTShape* shape);

  // Failures of building elements, then of preparing them.
  const TMXTLoadReport& GetBuildReport() const { return FDAO->GetLoadReport(); }
  const TMXTLoadReport& GetLoadReport() const { return FLoadReport; }

 private:
  void LoadEDO(const std::string& fileName);
  void RefreshByCalcOrder(TMXTEDOIterator& it, bool fillBoxTree, bool markAuxAxes);
  void PrepareEDO(TMXTElementDrawObj& edo, bool fillBoxTree);
  void AttachEDOTree(TMXTElementDrawObj& edo);
  void NotifyObservers(const TMXTEDOChangeInfo& info);
  void UpdateBoxTree(const TMXTEDOChangeInfo& info);
  void FreeAllEDOs();
  void ReportFailure(TMXTElementDrawObj& edo, const char* message);
  // The units of a new complex element, one per unit row of its Element row, on copies of
  // its shape.
  void CreateComplexUnits(TMXTElementDrawObj& edo);
  // The members of a new composite from the CompositeElementDetail rows of its element.
  void LoadCompositeMembers(TMXTElementDrawObj& composite);

  // After undo or redo: the elements whose rows (ElementDrawObj by id, property rows by
  // ElementID) changed read their shape and values again. skip: elements being dropped;
  // fresh: elements just built.
  void Reattach(const std::set<std::int32_t>& edoIDs, const std::set<std::int32_t>& elementIDs,
                const std::function<bool(const TMXTElementDrawObj*)>* skip,
                const std::vector<TMXTElementDrawObj*>& fresh);
  // Lists an element whose PropData could not be read in full; true when it did.
  bool ReportDamagedPropData(TMXTElementDrawObj& edo);

  int FBatchCount = 0;
  TMXTZEBDataSource& FDataSource;
  std::unique_ptr<TMXTZEBDAO> FDAO;
  std::vector<std::shared_ptr<IMXTEDOContainerObserver>> FObservers;
  std::shared_ptr<IMXTEDOBoxTreeService> FBoxTree;
  std::shared_ptr<IMXTEDOBoxTreeService> FTempBoxTree;
  std::shared_ptr<TMXTEDOElevService> FElevService;
  std::shared_ptr<IMXTDisplayStyleService> FDisplayStyles;
  std::shared_ptr<TMXTEDOSelSetService> FSelSet;
  std::shared_ptr<TMXTAxisGridService> FAxisService;
  std::shared_ptr<IMXTProjectModelState> FModelState;
  bool FDeferChanges = false;
  void* FProject = nullptr;
  bool FIsMain = false;
  std::shared_ptr<zeb::IZEBView> FPostCastStrips;
  TMXTLoadReport FLoadReport;
  TMXTCheckEDOErrList FCheckErrors;
  class TRowSync;
  std::unique_ptr<TRowSync> FRowSync;
  // Elements whose own Delete removed their rows, kept until FreeDeletedEDOs.
  std::vector<TMXTElementDrawObj*> FDeletedEDOs;
  // Elements read their rows once while loading and again in calculation order, when the
  // elements they refer to exist: faults of the first read are not reported.
  bool FLoadingRows = false;
  IMXTCADEdoContainer* FCADContainer = nullptr;
};

namespace MXTEDOContainer {
// The class an element of a type without a registered class is built with: a plain
// element over any shape.
const TMXTEDOClass& GenericEDOClass();
// What CreateEDO runs for a new parametric element (swing window, dormer, stair with
// parametric sub-element rows) to make its sub-elements. The parametric frame sits above this
// library and installs it at start-up; nil (the default) makes none. Set it before containers
// are used.
using TParamSubElementBuilder = std::function<void(TMXTElementDrawObj&)>;
void SetParamSubElementBuilder(TParamSubElementBuilder builder);
// What loading runs on each element of a type once every element is prepared and boxed
// (rooms find the region their walls close). Element classes register it at start-up, in
// the order loading runs them; nil removes it. An exception is listed in the load report
// and loading goes on.
using TLoadPreparation = std::function<void(TMXTElementDrawObj&)>;
void SetLoadPreparation(std::int32_t typeID, TLoadPreparation preparation);
// What CreateEDO runs for each unit row of a complex element to make its drawn unit (the
// unit records of the element model place foundation steps and tell the parent). The element
// model sits above this library and installs it at start-up; nil (the default) builds each
// unit on a copy of the parent's shape with the unit's section.
using TComplexUnitMaker =
    std::function<void(TMXTEDOContainer&, const std::shared_ptr<zeb::IZEBRecord>& unitRow,
                       TMXTElementDrawObj& parent)>;
void SetComplexUnitMaker(TComplexUnitMaker maker);
// ModelOf (above): the model an element's rows belong to (its EDO row, else its Element
// row); nil without rows.
}  // namespace MXTEDOContainer

}  // namespace mxt
