#include "sample_damage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "sample_container.h"
#include "sample_writer.h"

namespace samplegen {

namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The side's model with one change, saved back and packed again.
template <typename Change>
void ChangeModel(zeb::IZEBEngine& engine, const fs::path& folder, const std::string& fileName,
                 Change change) {
  const fs::path modelFile = folder / "ProjData.ZEB";
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(modelFile.string(), *model);
  model->SetState(zeb::TZEBState::Load);
  change(*model);
  SaveModel(engine, *model, modelFile.string());
  PackTakeoffContainer(folder.string(), fileName);
}

// The drawn row in the middle of the table, so that the damage is not at an edge.
std::shared_ptr<zeb::IZEBRecord> MiddleDrawRow(zeb::IZEBModel& model) {
  auto draws = model.FindTable("Business", "ElementDrawObj");
  if (!draws || draws->Count() == 0) throw std::runtime_error("samplegen: no drawn elements");
  return draws->Item(draws->Count() / 2);
}

// Half of a drawn element's shape: it no longer decodes.
void CutShape(zeb::IZEBRecord& row) {
  const std::string geo = row.GetValue("GeoData").AsBytes();
  row.SetValue("GeoData", base::Variant::FromBytes(geo.substr(0, geo.size() / 2)));
}

}  // namespace

const std::vector<std::string>& DamageKinds() {
  static const std::vector<std::string> kinds = {"notzip",   "cut",   "nomodel",   "badmodel",
                                                 "dangling", "shape", "childshape"};
  return kinds;
}

void DamageContainer(zeb::IZEBEngine& engine, const std::string& kind, const std::string& folder,
                     const std::string& fileName) {
  const fs::path dir(folder);
  if (kind == "notzip") {
    WriteAll(fileName, "This is not a takeoff project.\r\n");
  } else if (kind == "cut") {
    const std::string bytes = ReadAll(fileName);
    WriteAll(fileName, bytes.substr(0, bytes.size() * 2 / 3));
  } else if (kind == "nomodel") {
    fs::remove(dir / "ProjData.ZEB");
    PackTakeoffContainer(folder, fileName);
  } else if (kind == "badmodel") {
    const std::string bytes = ReadAll(dir / "ProjData.ZEB");
    WriteAll(dir / "ProjData.ZEB", bytes.substr(0, bytes.size() / 2));
    PackTakeoffContainer(folder, fileName);
  } else if (kind == "dangling") {
    ChangeModel(engine, dir, fileName, [](zeb::IZEBModel& model) {
      MiddleDrawRow(model)->SetAsInteger("ElementID", 987654);
    });
  } else if (kind == "shape") {
    ChangeModel(engine, dir, fileName,
                [](zeb::IZEBModel& model) { CutShape(*MiddleDrawRow(model)); });
  } else if (kind == "childshape") {
    // A child element (its element names the parent's) whose shape does not decode.
    ChangeModel(engine, dir, fileName, [](zeb::IZEBModel& model) {
      auto draws = model.FindTable("Business", "ElementDrawObj");
      for (int i = 0; i < draws->Count(); ++i) {
        auto row = draws->Item(i);
        if (row->IsNull("EDOPID")) continue;
        auto parent = draws->ByID(row->GetAsInteger("EDOPID"));
        if (!parent) continue;
        model.FindTable("Business", "Element")
            ->ByID(row->GetAsInteger("ElementID"))
            ->SetValue("ElementPID", parent->GetValue("ElementID"));
        CutShape(*row);
        return;
      }
      throw std::runtime_error("samplegen: no child drawn element");
    });
  } else {
    throw std::runtime_error("samplegen: unknown damage " + kind);
  }
}

}  // namespace samplegen
