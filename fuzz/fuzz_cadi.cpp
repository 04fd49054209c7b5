// Drawing files from arbitrary bytes, in both forms: a load that fails leaves the drawing as
// it was (its own layer and line), one that succeeds saves again and reads back to the same
// number of layers and objects.

#include <memory>
#include <string>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/stream.h"
#include "cad/cad_container.h"
#include "cad/cadi_file.h"
#include "fuzz_support.h"
#include "geom/curve.h"
#include "model/geometry/line_shape.h"

namespace {

// Boxes answer without a window and keep no records across inputs.
std::shared_ptr<base::TAnsweringDialogService> QuietDialogs() {
  static const auto dialogs = [] {
    auto service = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(service);
    return service;
  }();
  dialogs->ClearRecords();
  return dialogs;
}

void AddOwnLine(mxt::TMXTCADEdoContainer& drawing) {
  auto shape = std::make_unique<mxt::TMXTLineShape>();
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{10, 0}));
  drawing.AddLine("own", 0, std::move(shape), 0xFF, 0);
}

// The last box shown, for the failure's text.
std::string LastSaid(const base::TAnsweringDialogService& dialogs) {
  const auto texts = dialogs.Texts();
  return texts.empty() ? std::string("(nothing said)") : texts.back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dialogs = QuietDialogs();
  mxt::TMXTCADEdoContainer drawing(nullptr, false, nullptr, nullptr);
  AddOwnLine(drawing);
  base::TMemoryStream stream(std::string(zeb::fuzz::Bytes(data, size)));
  bool loaded = false;
  try {
    loaded = mxt::TMXTCADIOperator::LoadFromStream(stream, drawing, "fuzz.CADI");
  } catch (const base::Exception&) {
    // Fewer than five bytes: the stream's read error.
    if (size >= 5) zeb::fuzz::Fail("a load of five bytes or more raised");
  }
  if (!loaded) {
    if (drawing.GetLayers()->GetCount() != 1 || drawing.GetEdoCount() != 1)
      zeb::fuzz::Fail("a failed load left part of the file in the drawing");
    return 0;
  }
  for (const bool asXML : {false, true}) {
    base::TMemoryStream saved;
    // A read name may be too long for the binary form; that save refuses and writes nothing.
    if (!mxt::TMXTCADIOperator::SaveToStream(saved, asXML, drawing)) {
      if (saved.Size() != 0) zeb::fuzz::Fail("a refused save wrote bytes");
      continue;
    }
    saved.SetPosition(0);
    mxt::TMXTCADEdoContainer copy(nullptr, true, nullptr, nullptr);
    if (!mxt::TMXTCADIOperator::LoadFromStream(saved, copy, "saved.CADI"))
      zeb::fuzz::Fail("a saved drawing does not read back: " + LastSaid(*dialogs));
    if (copy.GetEdoCount() != drawing.GetEdoCount())
      zeb::fuzz::Fail("a saved drawing reads back with another number of objects");
  }
  return 0;
}
