/*
 * Keeps one process-wide table of cursors by id, filled by RegisterCursors and searched linearly
 * by the lookups. Registration needs a running GUI application, because it may load pixmaps.
 * Before it, or after Clear, Cursor answers the arrow for every id.
 */
#include "framework/gui/cursors.h"

#include <QPixmap>
#include <map>

#include "base/file_utils.h"
#include "framework/app_file_utils.h"
#include "framework/gui/qt_text.h"

namespace orva::ORVACursors {

namespace {

struct TRegistered {
  int ID;
  QCursor Cursor;
};

std::vector<TRegistered>& Table() {
  // Built on first use, so it does not depend on the order of static initialisation.
  static std::vector<TRegistered> table;
  return table;
}

struct TDefinition {
  int ID;
  const char* Name;
  Qt::CursorShape Standard;
};

// Registration order.
constexpr TDefinition kCursors[] = {
    {1, "PANRUNTIME", Qt::OpenHandCursor},
    {2, "ZOOMRUNTIME", Qt::SizeVerCursor},
    {5, "SNAPPOINT", Qt::CrossCursor},
    {4, "SEEKPOINT", Qt::CrossCursor},
    {7, "SNAPEDO", Qt::PointingHandCursor},
    {6, "SEEKEDO", Qt::PointingHandCursor},
    {3, "HIDE", Qt::BlankCursor},
    {8, "BRUSH", Qt::CrossCursor},
    {10, "THREEDIMENSION", Qt::SizeAllCursor},
    {11, "CROSS", Qt::CrossCursor},
};

}  // namespace

void RegisterCursors() {
  const std::string folder = ORVAFileUtils::GetSupportPath() + "Cursors/";
  for (const auto& definition : kCursors) {
    // A repeated call keeps the existing entries; to load the pictures again, call Clear first.
    if (IsRegistered(definition.ID)) continue;
    const std::string file = folder + definition.Name + ".png";
    // The standard shape stays in place when the file is absent or exists but cannot be loaded as
    // a picture.
    QCursor cursor(definition.Standard);
    if (base::FileExists(file)) {
      const QPixmap picture(ToQ(file));
      if (!picture.isNull()) cursor = QCursor(picture);
    }
    Table().push_back({definition.ID, cursor});
  }
}

QCursor Cursor(int id) {
  for (const auto& entry : Table()) {
    if (entry.ID == id) return entry.Cursor;
  }
  return QCursor(Qt::ArrowCursor);
}

bool IsRegistered(int id) {
  for (const auto& entry : Table()) {
    if (entry.ID == id) return true;
  }
  return false;
}

std::vector<int> RegisteredIds() {
  std::vector<int> ids;
  for (const auto& entry : Table()) ids.push_back(entry.ID);
  return ids;
}

void Clear() {
  // Cursors already handed out stay valid, since Cursor returns them by value.
  Table().clear();
}

}  // namespace orva::ORVACursors
