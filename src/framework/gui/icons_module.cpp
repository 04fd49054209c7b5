/*
 * Keeps one list of icons read from bitmap files and hands them out to actions by name, with a
 * themed icon as the fallback. Creating the module scans its folder, and each file goes through
 * AddIcon, which fills the icon list and an index from upper-case name to position.
 * AssignActionImages turns an action's object name into such a key, looks up the bitmap, and asks
 * the theme table only when no bitmap is there. UseIconTheme has to run before that for the
 * fallback to work as meant, because theme lookups use the search paths and theme name it sets.
 */
#include "framework/gui/icons_module.h"

#include <QAction>
#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <memory>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/gui/qt_text.h"

namespace orva {

namespace {

std::unique_ptr<TORVAIconsModule> GIcons;

// Action (name without "ac") -> icon of the theme.
const std::map<std::string, const char*, std::less<>>& ThemeIcons() {
  // Keys are compared with their case, unlike the bitmap index: an action "acsave" can find a
  // bitmap Save.bmp, yet gets nothing from this table.
  static const std::map<std::string, const char*, std::less<>> icons{
      {"New", "document-new"},
      {"Open", "document-open"},
      {"OpenDialog", "document-open"},
      {"NewWizard", "tools-wizard"},
      {"Close", "document-close"},
      {"Save", "document-save"},
      {"SaveAs", "document-save-as"},
      {"MergeProject", "merge"},
      {"ExportSwapFile", "document-export"},
      {"ImportSwapFile", "document-import"},
      {"ImportMXTProject", "project-open"},
      {"ExportDiscrepancyFile", "document-export-table"},
      {"Exit", "application-exit"},
      {"Undo", "edit-undo"},
      {"Redo", "edit-redo"},
      {"Cut", "edit-cut"},
      {"Copy", "edit-copy"},
      {"Paste", "edit-paste"},
      {"Common", "configure-toolbars"},
      {"Navigation", "view-list-tree"},
      {"AllTBShowText", "view-list-text"},
      {"AllTBShowImageOnly", "view-list-icons"},
      {"RevertToRBX", "edit-reset"},
      {"RevertToMXT", "edit-reset"},
      {"PolygonMgr", "draw-polygon"},
      {"Calculator", "accessories-calculator"},
      {"Option", "configure"},
      {"Notepad", "story-editor"},
      {"NotepadTxt", "text-plain"},
      {"NotepadWord", "x-office-document"},
      {"NotepadExcel", "x-office-spreadsheet"},
      {"Help", "help-contents"},
      {"Index", "help-whatsthis"},
      {"AviHelp", "media-playback-start"},
      {"FAQ", "help-feedback"},
      {"Copyright", "view-certificate"},
      {"NewFunction", "help-hint"},
      {"About", "help-about"},
      {"OnLineService", "internet-services"},
      // acShowVersion stays without: it sits in the menu bar itself, where an icon would
      // take the place of its caption.
  };
  return icons;
}

}  // namespace

TORVAIconsModule::TORVAIconsModule(const std::string& folder)
    : FIconFolder(folder.empty() ? base::GetExePath() + "Images" : folder) {
  if (!base::DirectoryExists(FIconFolder)) return;
  std::vector<std::string> files;
  base::FindFiles(FIconFolder, "*.bmp", files);
  for (const auto& file : files) AddIcon(file);
}

int TORVAIconsModule::AddIcon(const std::string& fileName) {
  const std::string name = base::UpperCase(base::Trim(base::ExtractFileNameOnly(fileName)));
  // Looked up before the file itself is checked, so a second file of a known name, from whatever
  // folder, answers the first one's index and is not read.
  if (const auto it = FIndex.find(name); it != FIndex.end()) return it->second;
  if (!base::FileExists(fileName)) return -1;
  QPixmap pixmap(ToQ(fileName));
  if (pixmap.isNull()) return -1;
  // Bitmaps mark their background with the colour of the bottom-left pixel.
  const QImage image = pixmap.toImage();
  // Every pixel of exactly that colour turns transparent, inside the picture too. The null check
  // above ensures at least one row, so height() - 1 is a valid row.
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1))));
  FIcons.emplace_back(pixmap);
  const int index = static_cast<int>(FIcons.size()) - 1;
  FIndex[name] = index;
  return index;
}

int TORVAIconsModule::IndexOfIcon(const std::string& name) const {
  if (name.empty()) return -1;
  const auto it = FIndex.find(base::UpperCase(name));
  return it != FIndex.end() ? it->second : -1;
}

// An index outside the list, such as the -1 of a failed lookup, gives a null QIcon, which
// AssignActionImages takes as the sign to try the theme.
QIcon TORVAIconsModule::Icon(int index) const {
  return index >= 0 && index < Count() ? FIcons[static_cast<std::size_t>(index)] : QIcon();
}

std::vector<int> TORVAIconsModule::AssignActionImages(const std::vector<QAction*>& actions) const {
  std::vector<int> indexes;
  for (QAction* action : actions) {
    const std::string name = FromQ(action->objectName());
    const std::string iconName = name.size() > 2 ? name.substr(2) : std::string();
    const int index = IndexOfIcon(iconName);
    QIcon icon = Icon(index);
    if (icon.isNull()) {
      if (const char* themed = ORVAIconsDM::ThemeIconName(iconName); themed[0] != '\0') {
        icon = QIcon::fromTheme(QString::fromLatin1(themed));
      }
    }
    action->setIcon(icon);
    // Still the bitmap index: an action that took a theme icon, or none, reports -1.
    indexes.push_back(index);
  }
  return indexes;
}

namespace ORVAIconsDM {

void UseIconTheme() {
  // Not every platform integration tells Qt where icon themes live: add the system's folders.
  QStringList paths = QIcon::themeSearchPaths();
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString icons = dir + QStringLiteral("/icons");
    if (!paths.contains(icons)) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(QString::fromLatin1(kIconTheme));
}

const char* ThemeIconName(const std::string& name) {
  const auto& icons = ThemeIcons();
  const auto it = icons.find(name);
  return it != icons.end() ? it->second : "";
}

TORVAIconsModule* IconsModule() {
  return GIcons.get();
}

void CreateIconsModule() {
  if (!GIcons) GIcons = std::make_unique<TORVAIconsModule>();
}

void ReleaseIconsModule() {
  // Pointers got from IconsModule end here; actions keep their icons, because a QIcon shares its
  // data with its copies.
  GIcons.reset();
}

}  // namespace ORVAIconsDM

}  // namespace orva
