#pragma once

// The docked-window layout of each module, kept in "FormInfo" of the user settings: one
// record per zone, that is per registered form of the module. The form carrying a dock
// server (the main form) keeps the server's whole arrangement as its layout blob:
// DockClientData holds QMainWindow::saveState of the server in base64. A dock widget's
// record names its carrier in ParentName while it is docked there (empty while it floats)
// and keeps its place and size in the other fields; loading shows or hides it by Visible
// and floats a top-level one at its undocked bounds.
//
// Loading builds the zone tree from the module's records: top-level zones (no ParentName),
// each with the earlier records naming it (case-sensitive) as children; a record whose
// parent is not in the tree is never applied.

#include <memory>

namespace zeb {
class IZEBTable;
}

namespace orva {

class TORVAFormConfig {
 public:
  // table: "FormInfo".
  explicit TORVAFormConfig(std::shared_ptr<zeb::IZEBTable> table);

  // Applies the module's records to the module's registered forms; a module without records
  // changes nothing. Failures pass on once the forms repaint again.
  void LoadLayout(int moduleId);
  // Writes a record per registered form of the module, each in its own transaction;
  // every failure is swallowed.
  void SaveLayout(int moduleId);

  int CurrentModule() const { return FCurrentModule; }
  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
  int FCurrentModule = -1;
};

}  // namespace orva
