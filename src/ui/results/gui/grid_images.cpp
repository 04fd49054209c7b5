/*
 * Fetches pictures from the Images folder under the program's path, one appended to a grid's image
 * list, others returned.
 */
#include "ui/results/gui/grid_images.h"

#include <QPixmap>

#include "base/file_utils.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/view_grid.h"

namespace vpq::VPQCommon {

void LoadAttachImage(grids::TMirokViewGrid& grid) {
  const std::string path = base::GetExePath() + "Images/attach.bmp";
  if (!base::FileExists(path)) return;
  QPixmap image(orva::ToQ(path));
  // An existing file that cannot be decoded gives a null pixmap and is not appended.
  if (!image.isNull()) grid.Images().append(image);
}

QPixmap ProgramGlyph(const std::string& name) {
  return QPixmap(orva::ToQ(base::GetExePath() + "Images/" + name + ".png"));
}

}  // namespace vpq::VPQCommon
