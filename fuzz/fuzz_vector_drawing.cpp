// Vector drawings from arbitrary bytes, in either stored form: a load answers true with a
// drawing, or false with an empty one, both at the current version. What loads is painted,
// searched and saved in both forms, and what is saved loads again to as many items.

#include <memory>

#include "base/dialogs.h"
#include "base/stream.h"
#include "fuzz_support.h"
#include "polygon/recording_device.h"
#include "polygon/vector_drawing.h"

namespace {

void CheckLoaded(const vde::TVectorDrawing& drawing, bool ok) {
  if (!ok && drawing.GetItemCount() != 0) zeb::fuzz::Fail("a failed load left items");
  if (drawing.Version() != "1.5") zeb::fuzz::Fail("a load did not end at version 1.5");
  if (drawing.ModifyCount() != 0) zeb::fuzz::Fail("a load left the drawing modified");
}

void SaveAndReload(vde::TVectorDrawing& drawing, std::uint8_t format) {
  base::TMemoryStream saved;
  if (!drawing.SaveToStream(saved, format, false)) return;  // refused: too long for its field
  vde::TVectorDrawing again;
  saved.SetPosition(0);
  const bool ok = again.LoadFromStream(saved);
  CheckLoaded(again, ok);
  if (!ok) zeb::fuzz::Fail("a saved drawing does not load");
  if (again.GetItemCount() != drawing.GetItemCount()) {
    zeb::fuzz::Fail("a saved drawing loads with another item count");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    vde::RegisterVectorItemClasses();
    base::SetDialogService(std::make_shared<base::TAnsweringDialogService>());
    return true;
  }();
  (void)ready;
  vde::TVectorDrawing drawing;
  base::TMemoryStream stream = base::TMemoryStream::View(zeb::fuzz::Bytes(data, size));
  const bool ok = drawing.LoadFromStream(stream);
  CheckLoaded(drawing, ok);
  if (!ok) return 0;
  vde::TRecordingDrawDevice dc;
  drawing.PaintFit(dc, {0, 0, 640, 480}, 10, 10);
  const geom::THVNBox2d box = drawing.GetExtent();
  drawing.FindItemAt(box.Center(), {}, 0.5);
  for (int i = 0; i < drawing.GetItemCount() && i < 64; ++i) {
    vde::TVectorDrawingItem& item = *drawing.GetItem(i);
    item.HitTestRect({box.X2, box.Y2}, {box.Center().X, box.Center().Y}, 0.5);
    item.DrawItem(dc, geom::THVNCoordTrans(), true);
  }
  SaveAndReload(drawing, 0);
  SaveAndReload(drawing, 1);
  return 0;
}
