#include "framework/gui/icons_module.h"

#include <QAction>
#include <QBitmap>
#include <QImage>
#include <QPixmap>
#include <memory>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/gui/qt_text.h"

namespace orva {

namespace {

std::unique_ptr<TORVAIconsModule> GIcons;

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
  if (const auto it = FIndex.find(name); it != FIndex.end()) return it->second;
  if (!base::FileExists(fileName)) return -1;
  QPixmap pixmap(ToQ(fileName));
  if (pixmap.isNull()) return -1;
  // Bitmaps mark their background with the colour of the bottom-left pixel.
  const QImage image = pixmap.toImage();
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

QIcon TORVAIconsModule::Icon(int index) const {
  return index >= 0 && index < Count() ? FIcons[static_cast<std::size_t>(index)] : QIcon();
}

std::vector<int> TORVAIconsModule::AssignActionImages(const std::vector<QAction*>& actions) const {
  std::vector<int> indexes;
  for (QAction* action : actions) {
    const std::string name = FromQ(action->objectName());
    const int index = name.size() > 2 ? IndexOfIcon(name.substr(2)) : -1;
    action->setIcon(Icon(index));
    indexes.push_back(index);
  }
  return indexes;
}

namespace ORVAIconsDM {

TORVAIconsModule* IconsModule() {
  return GIcons.get();
}

void CreateIconsModule() {
  if (!GIcons) GIcons = std::make_unique<TORVAIconsModule>();
}

void ReleaseIconsModule() {
  GIcons.reset();
}

}  // namespace ORVAIconsDM

}  // namespace orva
