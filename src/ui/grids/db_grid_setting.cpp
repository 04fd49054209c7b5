/*
 * Opens, closes and reloads a database grid's layout from a settings file or from kept XML text,
 * as FPersistentStyle says. Open goes through DoOpen, which empties the layout, finds the file and
 * hands its XML to the reader, and ends with the after-open handlers. FActive says the setting is
 * meant to be open, FOpened that it has been loaded; while a form is being read only FActive
 * changes, and Loaded does the opening later. A changed value or style ends in Reopen, which puts
 * Reload between two notices to the clients.
 */
#include "ui/grids/db_grid_setting.h"

#include <algorithm>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/xml.h"
#include "engine/table.h"
#include "platform/cipher_file.h"
#include "platform/data_components_vars.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_setting_xml.h"

namespace grids {

namespace {

// The static sits inside the function, so it is built at first use and may be set while other
// units are still starting up. One folder serves every setting, and an empty one means none was
// set.
std::string& SettingsFolder() {
  static std::string folder;
  return folder;
}

TZEBDBGridSetting::TSaveFileQuery& SaveFileQuery() {
  static TZEBDBGridSetting::TSaveFileQuery query;
  return query;
}

}  // namespace

TZEBDBGridSetting::TZEBDBGridSetting(zeb::TZEBComponent* owner, std::string name)
    : TZEBDBComponent(owner, std::move(name)) {
  FLayout.SetOwnerComponent(this);
  FLayout.SetClients([this] { return LayoutClients(); });
}

TZEBDBGridSetting::~TZEBDBGridSetting() {
  // An exception must not leave a destructor. Close calls the handlers first, so after a failing
  // one the layout is still filled, and ClearSetting below empties it.
  try {
    SetActive(false);
  } catch (const std::exception&) {
    // A handler of the closing failed; the setting goes anyway.
  }
  Notify(zeb::kNotifyDestroying);
  FLayout.ClearSetting();
  NotifyDestroying();
}

void TZEBDBGridSetting::SetSaveFileQuery(TSaveFileQuery query) {
  SaveFileQuery() = std::move(query);
}

void TZEBDBGridSetting::SetSettingsFolder(const std::string& folder) {
  SettingsFolder() = folder;
}

std::string TZEBDBGridSetting::GetSettingsFolder() {
  return SettingsFolder().empty() ? base::GetExePath() : SettingsFolder();
}

// A client stands on two lists: FGridClients feeds LayoutClients and GetDatabase, the base class
// list carries the component messages. RemoveGridClient has to undo both.
void TZEBDBGridSetting::AddGridClient(IZEBDBGridSettingClient* client) {
  if (std::find(FGridClients.begin(), FGridClients.end(), client) == FGridClients.end())
    FGridClients.push_back(client);
  AddClient(client);
}

void TZEBDBGridSetting::RemoveGridClient(IZEBDBGridSettingClient* client) {
  FGridClients.erase(std::remove(FGridClients.begin(), FGridClients.end(), client),
                     FGridClients.end());
  RemoveClient(client);
}

std::vector<IZEBDBGridLayoutClient*> TZEBDBGridSetting::LayoutClients() const {
  return {FGridClients.begin(), FGridClients.end()};
}

void TZEBDBGridSetting::SetActive(bool value) {
  if (value == FActive) return;
  if (IsReading()) {
    FActive = value;
    return;
  }
  if (value)
    Open();
  else
    Close();
}

void TZEBDBGridSetting::Loaded() {
  if (FOpened) return;
  TZEBDBComponent::Loaded();
  if (FActive) Open();
}

void TZEBDBGridSetting::SetPersistentValue(const std::string& text) {
  if (base::SameText(text, FPersistentValue)) return;
  FPersistentValue = text;
  if (IsReading()) return;
  Reopen();
}

void TZEBDBGridSetting::SetPersistentStyle(TPersistentStyle value) {
  if (value == FPersistentStyle) return;
  if (IsReading()) {
    FPersistentStyle = value;
    return;
  }
  // The value is converted while FPersistentStyle still holds the old style, which tells the
  // direction. A declined question returns an empty text, so the value is then dropped just as
  // outside the designer.
  if (FPersistentValue.empty() || !IsDesigning())
    FPersistentValue.clear();
  else if (FPersistentStyle == TPersistentStyle::psFromFile)
    FPersistentValue = FileToKeptText();
  else
    FPersistentValue = KeptTextToFile();
  FPersistentStyle = value;
  Reopen();
}

std::string TZEBDBGridSetting::FileToKeptText() const {
  std::string path;
  try {
    path = ResolveFileName();
  } catch (const zeb::EZEBException&) {
    return {};  // a name that may not be read is not offered
  }
  if (!base::FileExists(path) || base::ConfirmDlg("是否将文件内容装载到DFM？") != base::kMrYes)
    return {};
  base::TXmlDocument document;
  zeb::ZEBEncrypt::LoadXMLFile(path, document);
  return document.SaveToString();
}

std::string TZEBDBGridSetting::KeptTextToFile() const {
  if (base::ConfirmDlg("是否将DFM中的内容保存到文件？") != base::kMrYes) return {};
  std::string chosen;
  if (!SaveFileQuery() || !SaveFileQuery()(GetDefaultExt(), GetFileFilter(), chosen) ||
      chosen.empty())
    return {};
  base::TXmlDocument document;
  document.LoadFromString(FPersistentValue);
  document.SaveToFile(chosen);
  // Stored names are relative to the settings folder; one outside it is kept as chosen and
  // refused when opened.
  std::error_code error;
  // With the folder /app, /app/Config/X.GSF becomes Config/X.GSF, while /other/X.GSF gives
  // ../other/X.GSF and so keeps its full path.
  const std::filesystem::path relative =
      std::filesystem::relative(chosen, GetSettingsFolder(), error);
  if (error || relative.empty() || *relative.begin() == "..") return chosen;
  return relative.string();
}

void TZEBDBGridSetting::Open() {
  DoOpen();
  TZEBColSettings& columns = FLayout.ColSettings();
  // Each column notes the width and place it was opened with before the after-open handlers run.
  for (int i = 0; i < columns.GetCount(); ++i) {
    columns.GetItem(i)->SetOpenWidth(columns.GetItem(i)->GetDisplayWidth());
    columns.GetItem(i)->SetOpenIndex(i);
  }
  DoAfterOpen();
}

void TZEBDBGridSetting::DoOpen() {
  // The old layout goes before the file is looked up, so after a missing file or bad XML the
  // layout is empty or partly read, and this call has not set the flags.
  FLayout.Unprepare();
  FLayout.ClearSetting();
  if (FPersistentStyle == TPersistentStyle::psFromFile) {
    const std::string path = ResolveFileName();
    if (!base::FileExists(path))
      throw zeb::EZEBException(
          base::Format("[%s]属性设置错误，文件[%s]不存在", {Name(), GetFileName()}), -1);
    LoadFromFile(path);
  } else if (!FPersistentValue.empty()) {
    base::TXmlDocument document;
    document.LoadFromString(FPersistentValue);
    LoadFromDocument(document);
  }
  FActive = true;
  FOpened = true;
}

void TZEBDBGridSetting::Close() {
  DoBeforeClose();
  Notify(zeb::kNotifyDeactivated);
  FLayout.Unprepare();
  FLayout.ClearSetting();
  FActive = false;
  FOpened = false;
}

void TZEBDBGridSetting::Reload() {
  // Close is not used here, so the clients get no closing message; DoOpen clears the layout
  // itself.
  if (FActive) DoBeforeClose();
  Open();
}

void TZEBDBGridSetting::Reopen() {
  if (!FActive || !FOpened) return;
  Notify(zeb::kNotifyChanging);
  // While FOpened is false a nested Reopen, for instance from a handler that sets a new value,
  // returns at once.
  FOpened = false;
  try {
    Reload();
  } catch (...) {
    Notify(zeb::kNotifyChanged);
    throw;
  }
  Notify(zeb::kNotifyChanged);
}

void TZEBDBGridSetting::DoAfterOpen() {
  FAfterOpenEvents.Invoke(this);
}

void TZEBDBGridSetting::DoBeforeClose() {
  FBeforeCloseEvents.Invoke(this);
}

void TZEBDBGridSetting::LoadFromFile(const std::string& name) {
  TZEBDBGridSettingXMLReader::LoadFromFile(name, FLayout);
}

void TZEBDBGridSetting::LoadFromDocument(const base::TXmlDocument& document) {
  TZEBDBGridSettingXMLReader::ReadDocument(document, FLayout);
}

void TZEBDBGridSetting::SaveToFile(const std::string& name) const {
  TZEBDBGridSettingXMLWriter::SaveToFile(name, FLayout, false);
}

std::string TZEBDBGridSetting::ResolveFileName() const {
  if (GetFileName().empty())
    throw zeb::EZEBException(base::Format("[%s]属性设置错误，未指定文件名", {Name()}), -1);
  return ResolveGridSettingFileName(GetFileName(), GetSettingsFolder());
}

std::shared_ptr<zeb::IZEBDatabase> TZEBDBGridSetting::GetDatabase() const {
  if (FGridClients.empty()) return nullptr;
  zeb::TZEBDBDataSource* dataSource = FGridClients.front()->GetDataSource();
  if (!dataSource || dataSource->Providers().GetCount() == 0) return nullptr;
  // Only the first provider counts: if it is no view provider the cast gives nil and no later one
  // is tried.
  auto* item = dynamic_cast<zeb::TZEBViewProviderItem*>(dataSource->Providers().GetItem(0));
  if (!item || !item->View()) return nullptr;
  std::shared_ptr<zeb::IZEBTable> table = zeb::ZEBDB::GetProviderTable(item->View());
  return table ? table->Database() : nullptr;
}

std::string TZEBDBGridSetting::GetSettingName() const {
  return base::ExtractFileNameOnly(GetFileName());
}

}  // namespace grids
