#pragma once

// The shared images of the program's actions: every "*.bmp" of <program folder>Images is
// loaded once at creation, named by its file name without extension; an action takes the
// image named after it without its first two characters ("acSave" takes "Save").
//
// An action without such a bitmap takes the icon its name maps to in one table
// (ORVAIconsDM::ThemeIconName), looked up by Qt in the icon theme the program sets itself
// (breeze, from /usr/share/icons), so the program looks the same on every desktop.

#include <QIcon>
#include <map>
#include <string>
#include <vector>

class QAction;

namespace orva {

class TORVAIconsModule {
 public:
  // folder: the image folder; empty means <program folder>Images.
  explicit TORVAIconsModule(const std::string& folder = {});

  // The index of the icon of that file (loaded once per name); -1 when the file is missing
  // or no image.
  int AddIcon(const std::string& fileName);
  // -1 for an empty or unknown name.
  int IndexOfIcon(const std::string& name) const;
  QIcon Icon(int index) const;
  int Count() const { return static_cast<int>(FIcons.size()); }
  const std::string& IconFolder() const { return FIconFolder; }
  // Gives each action the icon of its name without its first two characters (none when
  // there is no such icon); answers the indexes given, in order.
  std::vector<int> AssignActionImages(const std::vector<QAction*>& actions) const;

 private:
  std::string FIconFolder;
  std::vector<QIcon> FIcons;
  std::map<std::string, int> FIndex;  // by upper-case name
};

namespace ORVAIconsDM {

inline constexpr char kIconTheme[] = "breeze";

// Makes Qt's icon lookup use the program's icon theme; call once the application exists.
void UseIconTheme();
// The theme icon of an action's name without its first two characters ("Save" for
// "acSave"); "" when the table has none.
const char* ThemeIconName(const std::string& name);

// The process-wide module made at start-up, nil before.
TORVAIconsModule* IconsModule();
void CreateIconsModule();
void ReleaseIconsModule();

}  // namespace ORVAIconsDM

}  // namespace orva
