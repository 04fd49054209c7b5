#include "cad/cad_layer_state.h"

#include "cad/cad_container.h"
#include "cad/cad_layers.h"

namespace mxt {

TMXTCADLayerStateLogic::TMXTCADLayerStateLogic(TMXTCADEdoContainer* container)
    : FContainer(container) {}

TMXTCADLayerStateLogic::~TMXTCADLayerStateLogic() {
  DetachContainer();
}

void TMXTCADLayerStateLogic::DetachContainer() {
  // The handler captures this display: it must not outlive it on the drawing.
  if (FContainer && FHandlerInstalled) FContainer->GetLayers()->OnLayerShownChanged = nullptr;
  FHandlerInstalled = false;
  FContainer = nullptr;
}

void TMXTCADLayerStateLogic::FormShow() {
  if (FTree.IsEmpty()) {
    TMXTCADLayerBuilder::CreateKnownLayers(FContainer);
    TMXTCADLayerBuilder::ResetLayerTree(&FTree, FContainer);
  }
  if (!FContainer) return;
  TMXTCADLayerBuilder::SyncLayerTree(&FTree, FContainer);
  FContainer->SetVisibleLayerNames(TMXTCADLayerBuilder::GetCheckedLayerNames(&FTree));
  TMXTCADLayers* layers = FContainer->GetLayers();
  if (!layers->OnLayerShownChanged) {
    layers->OnLayerShownChanged = [this](TMXTCADLayer* layer) { LayerShownChanged(layer); };
    FHandlerInstalled = true;
  }
}

void TMXTCADLayerStateLogic::StateChanged(TMXTCADLayerTreeNode* node) {
  TMXTCADLayerBuilder::UpdateCheckStates(node);
  if (FContainer) {
    FContainer->SetVisibleLayerNames(TMXTCADLayerBuilder::GetCheckedLayerNames(&FTree));
  }
}

void TMXTCADLayerStateLogic::ClickNode(TMXTCADLayerTreeNode* node) {
  if (!node || !FTree.Owns(node)) return;
  node->SetCheckState(TMXTCADLayerTree::NextClickState(node->GetCheckState()));
  StateChanged(node);
}

void TMXTCADLayerStateLogic::LayerShownChanged(TMXTCADLayer* layer) {
  if (!layer) return;
  for (TMXTCADLayerTreeNode* node : FTree.AllNodes()) {
    if (node->GetLayerHandle() != layer->GetHandle()) continue;
    // The box follows the visible names the command has just changed, so a box that was out
    // of step is not flipped the wrong way.
    node->SetCheckState(layer->IsVisible() ? cadcs::Checked : cadcs::Unchecked);
    TMXTCADLayerBuilder::UpdateCheckStates(node);
    return;
  }
}

}  // namespace mxt
