/*
 * Saves the arrangement of a module's forms into table records and puts it back. SaveLayout passes
 * each form to WriteZone; LoadLayout turns the records into zone trees with MakeZone and walks
 * them with ApplyZone, a parent before its children. That order matters: the main window's blob is
 * restored first, then the visibility of each docked form is set on top of it. Records and forms
 * are matched by object name, so names must be unique within a module and stay the same between
 * runs. Loading reads back only the names, Visible, the undocked bounds and the blob.
 */
#include "framework/gui/form_config.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/guards.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/ui_service.h"

namespace orva {

namespace {

using TRecords = std::vector<std::shared_ptr<zeb::IZEBRecord>>;

struct TZone {
  std::shared_ptr<zeb::IZEBRecord> Record;
  std::vector<TZone> Children;
};

TRecords ModuleRecords(zeb::IZEBTable& table, int moduleId) {
  return table
      .Select([&](zeb::IZEBRecord& record) { return record.GetAsInteger("ModuleID") == moduleId; })
      ->ToArray();
}

// Looks only at records before index, nearest first. The index falls with each level, so the
// recursion ends even when records name each other or themselves as parent. With records B, A,
// Main, where A and B name Main, index 2 gives Main the children A, then B.
TZone MakeZone(const TRecords& records, std::size_t index) {
  TZone zone{records[index], {}};
  const std::string name = records[index]->GetAsString("DockFormName");
  for (std::size_t j = index; j-- > 0;) {
    if (records[j]->GetAsString("ParentName") == name)
      zone.Children.push_back(MakeZone(records, j));
  }
  return zone;
}

QWidget* FormNamed(const std::vector<QWidget*>& forms, const std::string& name) {
  for (QWidget* form : forms) {
    if (FromQ(form->objectName()) == name) return form;
  }
  return nullptr;
}

std::string AreaName(Qt::DockWidgetArea area) {
  switch (area) {
    case Qt::LeftDockWidgetArea:
      return "dpLeft";
    case Qt::RightDockWidgetArea:
      return "dpRight";
    case Qt::TopDockWidgetArea:
      return "dpTop";
    case Qt::BottomDockWidgetArea:
      return "dpBottom";
    default:
      return {};
  }
}

void ApplyZone(const TZone& zone, const std::vector<QWidget*>& forms) {
  zeb::IZEBRecord& record = *zone.Record;
  QWidget* form = FormNamed(forms, record.GetAsString("DockFormName"));
  // A record whose form is not registered is passed over, but its children are still applied.
  if (form != nullptr) {
    if (QMainWindow* server = ORVAFormService::DockServerOf(form)) {
      const std::string blob = record.GetAsString("DockClientData");
      if (!blob.empty())
        server->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(blob)));
    } else if (auto* dock = qobject_cast<QDockWidget*>(form)) {
      const bool topLevel = record.GetAsString("ParentName").empty();
      // A docked form's record can still carry undocked bounds from an earlier float, so the width
      // does not decide alone; ParentName must be empty too.
      if (topLevel && record.GetAsBoolean("Visible") && record.GetAsInteger("UnDockWidth") > 0) {
        // Floating comes first: while docked, the main window's layout decides the geometry.
        dock->setFloating(true);
        dock->setGeometry(record.GetAsInteger("UnDockLeft"), record.GetAsInteger("UnDockTop"),
                          record.GetAsInteger("UnDockWidth"), record.GetAsInteger("UnDockHeight"));
      }
      dock->setVisible(record.GetAsBoolean("Visible"));
    }
  }
  for (const auto& child : zone.Children) ApplyZone(child, forms);
}

// The registered form of the module whose dock server holds dock, "" when none.
std::string CarrierName(const QDockWidget* dock, const std::vector<QWidget*>& forms) {
  for (QWidget* form : forms) {
    QMainWindow* server = ORVAFormService::DockServerOf(form);
    // A main window is the parent of its docks and remains so while they float, so WriteZone
    // checks for floating before it asks here.
    if (server != nullptr && dock->parentWidget() == server) return FromQ(form->objectName());
  }
  return {};
}

void WriteZone(zeb::IZEBTable& table, TRecords& records, int moduleId, QWidget* form,
               const std::vector<QWidget*>& forms) {
  const std::string name = FromQ(form->objectName());
  std::shared_ptr<zeb::IZEBRecord> record;
  for (const auto& candidate : records) {
    // There is no break: of several records with this name the last one is used.
    if (candidate->GetAsString("DockFormName") == name) record = candidate;
  }
  zeb::IZEBModel& model = *table.Model();
  // This stands outside the try: an exception here reaches SaveLayout and ends the whole save,
  // while one inside costs only this zone.
  zeb::TZEBTransaction transaction(model);
  try {
    const bool appended = !record;
    if (appended) {
      record = table.NewRecord();
      record->SetAsString("DockFormName", name);
      record = table.Append(record);
    }
    const QRect bounds = form->geometry();
    record->SetAsInteger("ModuleID", moduleId);
    record->SetAsInteger("DockLeft", bounds.left());
    record->SetAsInteger("DockTop", bounds.top());
    // QRect::right() is left + width - 1, so the edge is computed: left 100 and width 300 store
    // 400, not 399.
    record->SetAsInteger("DockRight", bounds.left() + bounds.width());
    record->SetAsInteger("DockBottom", bounds.top() + bounds.height());
    // isVisible() would also be false when only a parent window is hidden.
    record->SetAsBoolean("Visible", !form->isHidden());
    record->SetAsInteger("FormStyle", 0);
    record->SetAsInteger("DockFormStyle", 0);
    if (QMainWindow* server = ORVAFormService::DockServerOf(form)) {
      const Qt::WindowStates state = form->windowState();
      record->SetAsString("ParentName", "");
      record->SetAsString("LastDockSiteName", "");
      record->SetAsInteger("WindowState", state & Qt::WindowMaximized   ? 2
                                          : state & Qt::WindowMinimized ? 1
                                                                        : 0);
      record->SetAsInteger("BorderStyle", 2);
      for (const char* field : {"CanDocked", "EachOtherDocked", "LeftDocked", "TopDocked",
                                "RightDocked", "BottomDocked"}) {
        record->SetAsBoolean(field, false);
      }
      record->SetAsString("DockClientData", server->saveState().toBase64().toStdString());
    } else if (auto* dock = qobject_cast<QDockWidget*>(form)) {
      const bool floating = dock->isFloating();
      record->SetAsString("ParentName", floating ? std::string() : CarrierName(dock, forms));
      if (auto* server = qobject_cast<QMainWindow*>(dock->parentWidget()); server && !floating) {
        const Qt::DockWidgetArea area = server->dockWidgetArea(dock);
        record->SetAsString("LastDockSiteName", AreaName(area));
        // Only the size across the docking edge is stored; the other field keeps its earlier
        // value.
        if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
          record->SetAsInteger("LRDockWidth", bounds.width());
        } else {
          record->SetAsInteger("TBDockHeight", bounds.height());
        }
      }
      // A docked form leaves these fields alone, so the bounds of its last float stay in the
      // record. geometry() excludes the window frame, as setGeometry does on loading, so the two
      // agree.
      if (floating) {
        record->SetAsInteger("UnDockLeft", bounds.left());
        record->SetAsInteger("UnDockTop", bounds.top());
        record->SetAsInteger("UnDockWidth", bounds.width());
        record->SetAsInteger("UnDockHeight", bounds.height());
      }
      record->SetAsInteger("WindowState", 0);
      record->SetAsInteger("BorderStyle", 5);
      const Qt::DockWidgetAreas areas = dock->allowedAreas();
      record->SetAsBoolean("CanDocked", (dock->features() & QDockWidget::DockWidgetMovable) != 0);
      record->SetAsBoolean("EachOtherDocked", false);
      record->SetAsBoolean("LeftDocked", (areas & Qt::LeftDockWidgetArea) != 0);
      record->SetAsBoolean("TopDocked", (areas & Qt::TopDockWidgetArea) != 0);
      record->SetAsBoolean("RightDocked", (areas & Qt::RightDockWidgetArea) != 0);
      record->SetAsBoolean("BottomDocked", (areas & Qt::BottomDockWidgetArea) != 0);
      record->SetAsString("DockClientData", "");
    }
    transaction.Commit();
    // Added only after the commit, so a rolled-back record never enters the list in which later
    // forms are looked up.
    if (appended) records.push_back(record);
  } catch (...) {
    // The transaction rolls this zone back; the other zones go on.
  }
}

}  // namespace

TORVAFormConfig::TORVAFormConfig(std::shared_ptr<zeb::IZEBTable> table)
    : FTable(std::move(table)) {}

void TORVAFormConfig::LoadLayout(int moduleId) {
  FCurrentModule = moduleId;
  if (!FTable) return;
  const std::vector<QWidget*> forms =
      TORVAUiService::Instance().GetFormCenter().GetModuleForms(moduleId);
  const TRecords records = ModuleRecords(*FTable, moduleId);
  if (records.empty()) return;
  std::vector<TZone> zones;
  for (std::size_t i = records.size(); i-- > 0;) {
    if (records[i]->GetAsString("ParentName").empty()) zones.push_back(MakeZone(records, i));
  }
  for (QWidget* form : forms) form->setUpdatesEnabled(false);
  struct TRepaint {
    const std::vector<QWidget*>& Forms;
    // The destructor turns repainting on again even when ApplyZone throws. It works through a
    // reference, so forms must outlive it.
    ~TRepaint() {
      for (QWidget* form : Forms) form->setUpdatesEnabled(true);
    }
  } repaint{forms};
  for (const auto& zone : zones) ApplyZone(zone, forms);
}

void TORVAFormConfig::SaveLayout(int moduleId) {
  FCurrentModule = moduleId;
  try {
    if (!FTable) return;
    const std::vector<QWidget*> forms =
        TORVAUiService::Instance().GetFormCenter().GetModuleForms(moduleId);
    if (forms.empty()) return;
    TRecords records = ModuleRecords(*FTable, moduleId);
    // Goes from last to first because MakeZone finds children only before their parent. For forms
    // Main, A, B the new records are appended as B, A, Main.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
      WriteZone(*FTable, records, moduleId, *it, forms);
    }
  } catch (...) {
    // A layout that cannot be saved is not worth stopping the work for.
  }
}

}  // namespace orva
