#pragma once

// This system's own actions beside the main form's: one action list holding
// acExportDiscrepancyFile, whose work belongs to a later part of the program (it does
// nothing yet).

#include <QAction>
#include <QObject>
#include <vector>

namespace orva {

class TVPQAppActionsModule : public QObject {
 public:
  TVPQAppActionsModule();
  // alMain, in order.
  const std::vector<QAction*>& Actions() const { return FActions; }
  QAction* ExportDiscrepancyFile() const { return FActions.front(); }

 private:
  std::vector<QAction*> FActions;
};

namespace VPQAppActions {

TVPQAppActionsModule* ActionsModule();
void CreateActionsModule();
void ReleaseActionsModule();

}  // namespace VPQAppActions

}  // namespace orva
