#pragma once

// The settings component of a database grid: it holds the grid's layout, takes it from a grid
// settings file or from XML text it keeps, opens, closes and reopens it, and tells the grids
// registered as its clients (2 before a reload, 3 after it, 4 when closed, 5 when freed).
// A file is named relative to the settings folder (the program's folder), as stored settings
// name them ("Config\CompareSetting\X.GSF"); names that leave that folder are refused.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_components.h"
#include "ui/grids/db_grid_layout.h"
#include "ui/grids/grid_event_lists.h"

namespace base {
class TXmlDocument;
}
namespace zeb {
class IZEBDatabase;
}

namespace grids {

class TZEBDBGridSetting;

enum class TPersistentStyle : std::uint8_t { psFromDFM = 0, psFromFile = 1 };

// A grid that uses the setting: its component messages, the layout notices, and the data
// source the setting asks for its database.
class IZEBDBGridSettingClient : public zeb::IZEBComponentClient, public IZEBDBGridLayoutClient {
 public:
  virtual zeb::TZEBDBDataSource* GetDataSource() const = 0;
};

// Handlers called with the setting, every one in order.
class TZEBDBGridSettingNotifyEventList : public TZEBNotifyEventList {
 public:
  void Add(const TZEBPlainNotifyEvent& handler) { AppendHandler(handler); }
};

class TZEBDBGridSetting : public zeb::TZEBDBComponent {
 public:
  explicit TZEBDBGridSetting(zeb::TZEBComponent* owner = nullptr, std::string name = "");
  ~TZEBDBGridSetting() override;

  // Asks where to save a settings file in the form designer (default extension, filter,
  // chosen name); false when cancelled. Without one the question counts as cancelled.
  using TSaveFileQuery = std::function<bool(const std::string& defaultExt,
                                            const std::string& filter, std::string& fileName)>;
  static void SetSaveFileQuery(TSaveFileQuery query);
  // The folder that file names of every setting are relative to; the program's folder
  // until set.
  static void SetSettingsFolder(const std::string& folder);
  static std::string GetSettingsFolder();

  TZEBDBGridLayout& Layout() { return FLayout; }
  const TZEBDBGridLayout& Layout() const { return FLayout; }

  void AddGridClient(IZEBDBGridSettingClient* client);
  void RemoveGridClient(IZEBDBGridSettingClient* client);

  bool GetActive() const { return FActive; }
  // Opens or closes; while a form is read only the value is stored.
  void SetActive(bool value);
  bool GetOpened() const { return FOpened; }
  TPersistentStyle GetPersistentStyle() const { return FPersistentStyle; }
  // Outside the form designer the value is dropped; in it the user may carry the content
  // over (file into kept text, or kept text into a new file), then the setting reopens.
  void SetPersistentStyle(TPersistentStyle value);
  const std::string& GetPersistentValue() const { return FPersistentValue; }
  // A text equal to the current one (letter case ignored) changes nothing; otherwise the
  // setting reopens.
  void SetPersistentValue(const std::string& text);

  void Loaded() override;
  void Open();
  void Close();
  void Reload();
  // Only when active and opened: 2, reload, then 3 (also when the reload fails).
  void Reopen();
  void LoadFromFile(const std::string& name);
  void LoadFromDocument(const base::TXmlDocument& document);
  // Writes the layout as a plain settings file, atomically.
  void SaveToFile(const std::string& name) const;
  // The file PersistentValue names, resolved under the settings folder; raises
  // "[%s]属性设置错误，未指定文件名" or the refusal of an unsafe name.
  std::string ResolveFileName() const;
  // The database of the first client's data source's first view provider; nil when any of
  // them is missing.
  std::shared_ptr<zeb::IZEBDatabase> GetDatabase() const;

  std::string GetFileName() const { return FPersistentValue; }
  static const char* GetDefaultExt() { return "GSF"; }
  static const char* GetFileFilter() { return "GridSetting Files(*.GSF)|*.GSF"; }
  static const char* GetVersion() { return "2.2.4"; }
  // The file name without folder and extension.
  std::string GetSettingName() const;
  std::string GetCaption() const { return GetSettingName(); }

  TZEBDBGridSettingNotifyEventList& AfterOpenEvents() { return FAfterOpenEvents; }
  TZEBDBGridSettingNotifyEventList& BeforeCloseEvents() { return FBeforeCloseEvents; }

 private:
  void DoOpen();
  void DoAfterOpen();
  void DoBeforeClose();
  std::vector<IZEBDBGridLayoutClient*> LayoutClients() const;
  // The designer's carrying over of the value when the style changes.
  std::string FileToKeptText() const;
  std::string KeptTextToFile() const;

  TZEBDBGridLayout FLayout;
  std::vector<IZEBDBGridSettingClient*> FGridClients;
  TZEBDBGridSettingNotifyEventList FAfterOpenEvents;
  TZEBDBGridSettingNotifyEventList FBeforeCloseEvents;
  bool FActive = false;
  bool FOpened = false;
  TPersistentStyle FPersistentStyle = TPersistentStyle::psFromFile;
  std::string FPersistentValue;
};

}  // namespace grids
