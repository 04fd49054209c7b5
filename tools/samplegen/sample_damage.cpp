#include "sample_damage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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
  // One that no other drawn element hangs on, so the damage stays with that one element.
  std::set<std::int32_t> parents;
  for (int i = 0; i < draws->Count(); ++i)
    for (const char* field : {"EDOPID", "CompositeEDOPID"})
      if (auto row = draws->Item(i); !row->IsNull(field)) parents.insert(row->GetAsInteger(field));
  for (int i = draws->Count() / 2; i < draws->Count(); ++i)
    if (!parents.count(draws->Item(i)->ID())) return draws->Item(i);
  return draws->Item(draws->Count() / 2);
}

// Half of a drawn element's shape: it no longer decodes.
void CutShape(zeb::IZEBRecord& row) {
  const std::string geo = row.GetValue("GeoData").AsBytes();
  row.SetValue("GeoData", base::Variant::FromBytes(geo.substr(0, geo.size() / 2)));
}

// The highest id of a table's rows, 0 when it has none.
std::int32_t MaxID(zeb::IZEBModel& model, const char* table) {
  std::int32_t top = 0;
  auto rows = model.FindTable("Business", table);
  for (int i = 0; rows && i < rows->Count(); ++i) top = std::max(top, rows->Item(i)->ID());
  return top;
}

// The lowest floor above ground (a balcony hangs off an upper storey); the first floor row
// when there is none.
std::int32_t BalconyFloor(zeb::IZEBModel& model) {
  auto floors = model.FindTable("Business", "Floor");
  if (!floors || floors->Count() == 0) throw std::runtime_error("samplegen: no floors");
  std::shared_ptr<zeb::IZEBRecord> found;
  for (int i = 0; i < floors->Count(); ++i) {
    auto floor = floors->Item(i);
    const double elevation = floor->GetAsFloat("StructuralElevation");
    if (elevation > 0 && (!found || elevation < found->GetAsFloat("StructuralElevation")))
      found = floor;
  }
  return (found ? found : floors->Item(0))->ID();
}

// A balcony (a composite element) in front of the building's south side, with its two parts,
// a slab and a parapet along its front edge (drawn elements that name it as their composite).
// Answers the balcony's drawn object id; the slab's is the next, the parapet's the one after.
std::int32_t AddBalcony(zeb::IZEBEngine& engine, zeb::IZEBModel& model) {
  constexpr int kBalcony = 66, kSlab = 19, kParapet = 69;
  const std::int32_t floor = BalconyFloor(model);
  const std::int32_t first = std::max(MaxID(model, "Element"), MaxID(model, "ElementDrawObj")) + 1;
  const double x0 = 0, x1 = 3600, y0 = -1500, y1 = 0;
  TSampleElement balcony;
  balcony.TypeID = kBalcony;
  balcony.FloorID = floor;
  balcony.Name = "YT-1";
  balcony.Kind = TShapeKind::Face;
  balcony.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  balcony.Geo = {{"BalconyIsClosed", "0"}};
  TSampleElement slab = balcony;
  slab.TypeID = kSlab;
  slab.Name = "YT-1-板";
  slab.Geo = {{"Thickness", "100"}, {"TopElev", "层底标高"}};
  slab.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
  TSampleElement parapet;
  parapet.TypeID = kParapet;
  parapet.FloorID = floor;
  parapet.Name = "YT-1-栏板";
  parapet.Kind = TShapeKind::Line;
  parapet.Points = {{x0, y0 + 50}, {x1, y0 + 50}};
  parapet.Geo = {{"SectionTypeID", "0"},
                 {"SectionWidth", "100"},
                 {"SectionHeight", "1100"},
                 {"Thickness", "100"},
                 {"Height", "1100"},
                 {"AxisOffset", "50"},
                 {"Width", "100"},
                 {"Len", "3600"},
                 {"StartPtTopElev", "层底标高+1.1"},
                 {"EndPtTopElev", "层底标高+1.1"},
                 {"StartPtBottomElev", "层底标高"},
                 {"EndPtBottomElev", "层底标高"}};
  parapet.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
  AppendElement(engine, model, balcony, first);
  AppendElement(engine, model, slab, first + 1);
  AppendElement(engine, model, parapet, first + 2);
  auto draws = model.FindTable("Business", "ElementDrawObj");
  for (std::int32_t part : {first + 1, first + 2})
    draws->ByID(part)->SetAsInteger("CompositeEDOPID", first);
  return first;
}

// The id an element's copy is first written under: no sample reaches it, and its four bytes
// (EF BE AD 3E) appear nowhere else in a sample's model stream (checked when it is replaced).
constexpr std::int32_t kStandInID = 0x3EADBEEF;

// A copy of a drawn element's definition (its Element row, its <Code>_GEO and <Code>_MXT rows)
// under kStandInID, after the originals; the original's id. The element is one of the middle
// of the table.
std::int32_t CopyElementUnderStandIn(zeb::IZEBModel& model) {
  auto elements = model.FindTable("Business", "Element");
  auto types = model.FindTable("Business", "ElementTypeDict");
  auto draws = model.FindTable("Business", "ElementDrawObj");
  if (!elements || !types || !draws) throw std::runtime_error("samplegen: no element tables");
  std::set<std::int32_t> drawn;
  for (int i = 0; i < draws->Count(); ++i) drawn.insert(draws->Item(i)->GetAsInteger("ElementID"));
  for (int i = elements->Count() / 2; i < elements->Count(); ++i) {
    auto element = elements->Item(i);
    if (!drawn.count(element->ID())) continue;
    auto type = types->ByID(element->GetAsInteger("ElementTypeID"));
    if (!type) continue;
    const std::string code = type->GetAsString("Code");
    auto geo = model.FindTable("Business", code + "_GEO");
    auto mxt = model.FindTable("Business", code + "_MXT");
    if (!geo || !mxt) continue;
    auto own = [&](const std::shared_ptr<zeb::IZEBTable>& table) {
      std::shared_ptr<zeb::IZEBRecord> found;
      for (int r = 0; r < table->Count(); ++r)
        if (table->Item(r)->GetAsInteger("ElementID") == element->ID()) found = table->Item(r);
      return found;
    };
    auto geoRow = own(geo), mxtRow = own(mxt);
    if (!geoRow || !mxtRow) continue;
    auto copy = elements->NewRecord();
    copy->Assign(*element);
    copy->SetID(kStandInID);
    elements->Append(copy);
    for (auto [table, row] : {std::pair{geo, geoRow}, std::pair{mxt, mxtRow}}) {
      auto part = table->NewRecord();
      part->Assign(*row);
      part->SetAsInteger("ElementID", kStandInID);
      table->Append(part);
    }
    return element->ID();
  }
  throw std::runtime_error("samplegen: no element to repeat");
}

// The model stream of a model file's bytes, taken apart by the file's layout: magic (8
// bytes), u32 format, u64 stored size, u64 stream size, u32 CRC-32 of bytes 0..27 and the
// body, then the body, all little-endian. The body of format 1 is the stream in zlib format;
// that of format 2 is the stream's pieces, each raw deflate data on its own, then per piece
// u32 deflated and u32 inflated size, then u32 the number of pieces.
std::string ModelStreamOf(const std::string& bytes, const fs::path& file) {
  constexpr std::size_t kHead = 32;
  if (bytes.size() < kHead || bytes.compare(0, 4, "\x89ZEB") != 0)
    throw std::runtime_error("samplegen: not a model file " + file.string());
  const auto unreadable = [&file] {
    return std::runtime_error("samplegen: model stream unreadable " + file.string());
  };
  std::uint32_t format = 0;
  std::uint64_t streamSize = 0;
  std::memcpy(&format, bytes.data() + 8, 4);
  std::memcpy(&streamSize, bytes.data() + 20, 8);
  std::string stream(streamSize, '\0');
  if (format == 1) {
    uLongf inflated = static_cast<uLongf>(streamSize);
    if (uncompress(reinterpret_cast<Bytef*>(stream.data()), &inflated,
                   reinterpret_cast<const Bytef*>(bytes.data() + kHead),
                   static_cast<uLong>(bytes.size() - kHead)) != Z_OK ||
        inflated != streamSize)
      throw unreadable();
    return stream;
  }
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + bytes.size() - 4, 4);
  std::size_t table = bytes.size() - 4 - std::size_t{count} * 8, at = kHead, out = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t stored = 0, size = 0;
    std::memcpy(&stored, bytes.data() + table + i * 8, 4);
    std::memcpy(&size, bytes.data() + table + i * 8 + 4, 4);
    z_stream z{};
    if (out + size > stream.size() || inflateInit2(&z, -15) != Z_OK) throw unreadable();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    z.avail_in = stored;
    z.next_out = reinterpret_cast<Bytef*>(stream.data() + out);
    z.avail_out = size;
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.avail_out != 0) throw unreadable();
    at += stored;
    out += size;
  }
  if (out != stream.size()) throw unreadable();
  return stream;
}

// The model file's stream with every occurrence of the stand-in id's bytes turned into id's,
// written back whole, as a file of format 1 (see ModelStreamOf). expected: how many
// occurrences the copy leaves in the stream (anything else means the stand-in met other data).
void RepeatIDInModelFile(const fs::path& file, std::int32_t id, int expected) {
  const std::string bytes = ReadAll(file);
  constexpr std::size_t kHead = 32;
  std::string stream = ModelStreamOf(bytes, file);
  char from[4], to[4];
  std::memcpy(from, &kStandInID, 4);
  std::memcpy(to, &id, 4);
  int found = 0;
  for (std::size_t at = stream.find(std::string_view(from, 4)); at != std::string::npos;
       at = stream.find(std::string_view(from, 4), at + 4)) {
    std::memcpy(stream.data() + at, to, 4);
    ++found;
  }
  if (found != expected)
    throw std::runtime_error("samplegen: the stand-in id occurs " + std::to_string(found) +
                             " times in " + file.string());
  uLongf bodySize = compressBound(static_cast<uLong>(stream.size()));
  std::string body(bodySize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(body.data()), &bodySize,
                reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::runtime_error("samplegen: cannot deflate " + file.string());
  body.resize(bodySize);
  std::string head = bytes.substr(0, kHead);
  const std::uint32_t format = 1;
  const std::uint64_t stored = body.size();
  std::memcpy(head.data() + 8, &format, 4);
  std::memcpy(head.data() + 12, &stored, 8);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), 28);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  const std::uint32_t crc32Value = static_cast<std::uint32_t>(crc);
  std::memcpy(head.data() + 28, &crc32Value, 4);
  WriteAll(file, head + body);
}

}  // namespace

const std::vector<std::string>& DamageKinds() {
  static const std::vector<std::string> kinds = {
      "notzip", "cut",        "nomodel",        "badmodel", "dangling",
      "shape",  "childshape", "compositeshape", "sameid"};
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
  } else if (kind == "compositeshape") {
    // A balcony with its parts, written for this damage only, whose own shape does not
    // decode, nor does its slab's: the balcony is to wait until the slab is repaired.
    ChangeModel(engine, dir, fileName, [&engine](zeb::IZEBModel& model) {
      const std::int32_t balcony = AddBalcony(engine, model);
      auto draws = model.FindTable("Business", "ElementDrawObj");
      CutShape(*draws->ByID(balcony));
      CutShape(*draws->ByID(balcony + 1));
    });
  } else if (kind == "sameid") {
    // An element saved twice under one id (its Element, _GEO and _MXT rows each twice). The
    // engine writes no repeated id, so the copy is written under a stand-in id whose bytes are
    // then overwritten in the file: the Element row's id and key cell and the two ElementIDs.
    const fs::path modelFile = dir / "ProjData.ZEB";
    auto model = engine.CreateModel(false);
    engine.GetLoader()->Load(modelFile.string(), *model);
    model->SetState(zeb::TZEBState::Load);
    const std::int32_t id = CopyElementUnderStandIn(*model);
    SaveModel(engine, *model, modelFile.string());
    RepeatIDInModelFile(modelFile, id, 4);
    PackTakeoffContainer(folder, fileName);
  } else {
    throw std::runtime_error("samplegen: unknown damage " + kind);
  }
}

}  // namespace samplegen
