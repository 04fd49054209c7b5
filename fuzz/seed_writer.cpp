// Writes the binary seeds of the fuzz targets: files our own writers produce (model files,
// model streams, a command log, a container, a block store, a zip archive, quantity stores
// and their records). Usage:
// seed_writer <corpus folder>; each target's seeds go to <folder>/<target>/.

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>

#include "base/stream.h"
#include "base/xml.h"
#include "base/zip_file.h"
#include "compare/compare_qty_store.h"
#include "engine/impl/model_file.h"
#include "engine/record_list.h"
#include "fuzz_support.h"
#include "geom/curve.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "platform/block_manager.h"
#include "platform/bp_tree.h"
#include "platform/cipher_file.h"
#include "platform/command_log.h"
#include "platform/model_stream.h"
#include "platform/page_manager.h"
#include "projects/increment_log_file.h"
#include "projects/qty_store.h"
#include "ui/grids/clipbrd_rule.h"

namespace fs = std::filesystem;
using namespace zeb;

namespace {

// Set in main before the first seed is written; Put builds its paths on it.
fs::path gRoot;

// Makes the target's folder when it is first needed. A seed of the same name is overwritten, so
// names must be unique within a target.
void Put(const std::string& target, const std::string& name, std::string_view bytes) {
  const fs::path folder = gRoot / target;
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
}

// Stream buffer iterators take the raw bytes; formatted reading would drop those that count as
// white space.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Saves the small model in several forms. The byte put before each seed is read by the target and
// is not part of the saved data.
void ModelSeeds() {
  auto model = fuzz::SmallModel(false);
  base::TMemoryStream whole, dataPart, fields, record;
  TZEBModelStreamBuilder::WriteToStream(whole, *model);
  // The first byte picks the model file target's mode: 0 the file as it is, 2 the stream
  // wrapped into a file.
  Put("fuzz_model_file", "small.ZEB", std::string(1, '\0') + BuildModelFileBytes(*model));
  Put("fuzz_model_file", "small.stream", std::string(1, '\2') + whole.ToString());
  // Files whose header claims an inflated size that must not be trusted (0, 4 GiB), with
  // the CRC set right so that only the size check stands in the way.
  for (const std::uint64_t claim : {std::uint64_t{0}, std::uint64_t{1} << 32}) {
    // Each claim starts from a fresh file. The header has the claimed size at offset 20, the CRC
    // at 28 and the body from 32 on.
    std::string file = BuildModelFileBytes(*model);
    std::memcpy(file.data() + 20, &claim, 8);
    uLong crc = crc32(0L, Z_NULL, 0);
    // The sum leaves out its own four bytes: it runs over 0 to 27, then over 32 to the end. It has
    // to be computed after the claim is in place, because the claim lies in the first range.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(file.data()), 28);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(file.data() + 32),
                static_cast<uInt>(file.size() - 32));
    const auto crc32Value = static_cast<std::uint32_t>(crc);
    std::memcpy(file.data() + 28, &crc32Value, 4);
    Put("fuzz_model_file", "claims_" + std::to_string(claim) + ".ZEB", std::string(1, '\0') + file);
  }
  TZEBModelStreamBuilder::WriteData(dataPart, *model);
  // Element 11 has a non-ASCII note and no Code, so its streams come from a row with a value left
  // unset.
  auto element = model->FindTable("DB", "Element")->ByID(11);
  // The same row is written twice with only the last argument changed, and each form has its own
  // mode byte below, 2 and 3.
  TZEBRecordStreamBuilder::WriteFields(fields, *element, false);
  TZEBRecordStreamBuilder::WriteFields(record, *element, true);
  Put("fuzz_model_stream", "model", std::string(1, '\0') + whole.ToString());
  Put("fuzz_model_stream", "data", std::string(1, '\1') + dataPart.ToString());
  Put("fuzz_model_stream", "fields", std::string(1, '\2') + fields.ToString());
  Put("fuzz_model_stream", "record", std::string(1, '\3') + record.ToString());
}

// A takeoff-like model (Business.ProjInfo, Element, ElementDrawObj whose GeoData holds shape
// records our shape writers make) and the ways a sent file damages it: a shape record cut,
// junk or null, the element table dropped, the project row gone or its table dropped. The
// model file target reads every shape record of a model it parsed.
void TakeoffModelSeeds() {
  // Builds the whole model anew for each seed, so one damage cannot leak into the next. An empty
  // function means no damage.
  auto build = [](const std::function<void(IZEBModel&)>& damage) {
    auto model = fuzz::Engine()->CreateModel(false);
    auto db = model->CreateDatabase("Business");
    auto info = db->CreateTable("ProjInfo")->Schema();
    info->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    info->Fields().Add(TZEBFieldKind::fkNormalData, "ProjName", TZEBDataType::dtShortString);
    auto element = db->CreateTable("Element")->Schema();
    element->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    element->Fields().Add(TZEBFieldKind::fkNormalData, "ElementTypeID", TZEBDataType::dtInteger);
    element->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    auto draw = db->CreateTable("ElementDrawObj")->Schema();
    draw->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto ref = draw->Fields().Add(TZEBFieldKind::fkForeignKey, "ElementID");
    auto props = ref->Props();
    props.RefTableName = "Element";
    ref->SetProps(props);
    draw->Fields().Add(TZEBFieldKind::fkNormalData, "GeoData", TZEBDataType::dtBlob);
    model->SetState(TZEBState::Load);
    auto add = [](IZEBTable& table,
                  std::initializer_list<std::pair<const char*, base::Variant>> values) {
      auto record = table.NewRecord();
      for (auto& [name, value] : values) record->SetValue(name, value);
      table.Append(record);
    };
    // The shape bytes come from the real writers, so the undamaged seed reads whole and each
    // damaged one differs from it in one known place.
    base::TMemoryStream line, point;
    mxt::TMXTLineShape wall;
    wall.SetLine(
        std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{6000, 0}));
    wall.SaveToStream(line);
    mxt::TMXTPointShape column;
    column.SetInsertPoint3d({3000, 0, 0});
    column.SetAngle(0.5);
    column.SaveToStream(point);
    add(*model->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"ProjName", "样例"}});
    add(*model->FindTable("Business", "Element"),
        {{"ID", 1}, {"ElementTypeID", 1}, {"Name", "Q1"}});
    add(*model->FindTable("Business", "Element"),
        {{"ID", 2}, {"ElementTypeID", 2}, {"Name", "KZ1"}});
    // The wall's line must stay the first row: firstShape changes Item(0), and the column's point
    // shape in the second row is left as it was.
    add(*model->FindTable("Business", "ElementDrawObj"),
        {{"ID", 1}, {"ElementID", 1}, {"GeoData", base::Variant::FromBytes(line.ToString())}});
    add(*model->FindTable("Business", "ElementDrawObj"),
        {{"ID", 2}, {"ElementID", 2}, {"GeoData", base::Variant::FromBytes(point.ToString())}});
    model->SetState(TZEBState::Ready);
    // Damage is done once the model is Ready and before the pending command is taken, so that what
    // the damage leaves pending is taken too.
    if (damage) damage(*model);
    model->TakePendingCommand();
    return std::string(1, '\0') + BuildModelFileBytes(*model);
  };
  // Turns a change of one row into a damage for build. The capture copies the change, so the
  // returned function does not depend on the argument living on.
  auto firstShape = [](const std::function<void(IZEBRecord&)>& change) {
    return
        [=](IZEBModel& model) { change(*model.FindTable("Business", "ElementDrawObj")->Item(0)); };
  };
  // The table is deleted in the Design state, and the model goes back to Ready before build saves
  // it.
  auto dropTable = [](const char* name) {
    return [=](IZEBModel& model) {
      auto db = model.DatabaseByName("Business");
      model.SetState(TZEBState::Design);
      db->DeleteTable(db->TableIndexOf(name));
      model.SetState(TZEBState::Ready);
    };
  };
  Put("fuzz_model_file", "takeoff.ZEB", build({}));
  Put("fuzz_model_file", "takeoff_cut_shape.ZEB", build(firstShape([](IZEBRecord& row) {
        // Keeps the first half of the record, so the reader meets a proper beginning and then runs
        // out of bytes.
        const std::string geo = row.GetValue("GeoData").AsBytes();
        row.SetValue("GeoData", base::Variant::FromBytes(geo.substr(0, geo.size() / 2)));
      })));
  Put("fuzz_model_file", "takeoff_junk_shape.ZEB", build(firstShape([](IZEBRecord& row) {
        row.SetValue("GeoData", base::Variant::FromBytes("junk"));
      })));
  Put("fuzz_model_file", "takeoff_null_shape.ZEB",
      build(firstShape([](IZEBRecord& row) { row.SetNull("GeoData"); })));
  // ElementDrawObj was built with a foreign key naming this table, and its two rows carry
  // ElementID values that pointed into it.
  Put("fuzz_model_file", "takeoff_no_element.ZEB", build(dropTable("Element")));
  Put("fuzz_model_file", "takeoff_no_projinfo.ZEB", build(dropTable("ProjInfo")));
  Put("fuzz_model_file", "takeoff_empty_projinfo.ZEB",
      build([](IZEBModel& model) { model.FindTable("Business", "ProjInfo")->DeleteAll(); }));
}

// Renames, a new element, a deletion and an undone change, never committed: replaying the
// log onto the small model redoes all of it.
void CommandLogSeed(const fs::path& scratch) {
  const fs::path path = scratch / "seed.log";
  auto model = fuzz::SmallModel(true);
  {
    // The local log pointer goes at the end of this block, before the file is read back for the
    // seed.
    auto log = std::make_shared<TZEBFileCommandLog>(path.string(), model);
    auto elements = model->FindTable("DB", "Element");
    elements->ByID(10)->SetAsString("Name", "KZ9");
    // Logged after every single change, which makes each change a command of its own. Logging once
    // at the end would not give the four separate commands the seed is named for.
    ZEBCommandLog::LogModelCommand(model, log, "撤销改名", "恢复改名");
    auto record = elements->NewRecord();
    record->SetValue("ID", 13);
    record->SetValue("FloorID", 2);
    record->SetValue("Name", "新构件");
    elements->Append(record);
    ZEBCommandLog::LogModelCommand(model, log, "撤销新增", "恢复新增");
    elements->ByID(12)->Delete();
    ZEBCommandLog::LogModelCommand(model, log, "撤销删除", "");
    elements->ByID(11)->SetAsFloat("Qty", 9.5);
    ZEBCommandLog::LogModelCommand(model, log, "撤销数量", "恢复数量");
    // Undoes the last command, the quantity of element 11 set from 2.5 to 9.5, so the log ends
    // with a command that has been taken back.
    log->Undo();
  }
  Put("fuzz_command_log", "four_commands.log", ReadAll(path));
}

// Seals a small settings document through the XML saver. The item's text mixes Chinese, a space
// and a number, so the sealed content is not plain ASCII.
void CipherSeed() {
  base::TXmlDocument document;
  base::TXmlNode root = document.CreateRoot("Settings");
  root.SetAttribute("Version", "2");
  root.AddChild("Item").SetText("层高 3.5");
  base::TMemoryStream sealed;
  ZEBEncrypt::SaveXMLToStream(document, sealed);
  Put("fuzz_cipher_file", "settings.dat", sealed.ToString());
}

// The block store as the stores keep it: the block chain's first page at global offset 0,
// the tree's root page at offset 4, keys pointing at blocks.
class TMemoryFile : public IPagedFile {
 public:
  // Open to the seed functions, which read the finished store from here and patch its bytes
  // directly.
  std::string Data;
  // The range must lie inside Data; the page manager reads only what it has written or what was
  // put here first.
  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    std::memcpy(buffer, Data.data() + offset, count);
  }
  // Grows the file to the end of the write and fills a gap with zeros: 4 bytes at offset 100 of a
  // 50-byte file make it 104 long, with 50 to 99 zero.
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override {
    if (Data.size() < offset + count) Data.resize(offset + count);
    std::memcpy(Data.data() + offset, buffer, count);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(Data.size()); }
  void SetSize(std::int64_t size) override { Data.resize(static_cast<std::size_t>(size)); }
  void Sync() override {}
};

// AddressInData adds a key whose address points into another block's payload. ChainShortOfPageEnd
// edits the finished bytes so that the slots no longer fill their page.
enum class TBlockDamage { None, AddressInData, ChainShortOfPageEnd };

// Writes one block per key and stores its address in the tree, then saves the file as a seed.
// Damage is done either while the store is filled or on its bytes afterwards, depending on the
// kind.
void BlockStoreSeed(int keys, const std::string& name, TBlockDamage damage = TBlockDamage::None) {
  TMemoryFile file;
  std::int64_t firstBlockPage = 0;
  {
    // Eight bytes of global data hold two page numbers of four bytes each: the first block page
    // and the tree root.
    TPageManager pages(file, 8, true);
    TBlockManager blocks(pages, 0);
    // Both handlers must be in place before the first block and the first key. They are what
    // records the page numbers in the global data, and without them a reader could not find the
    // chain or the tree.
    blocks.OnFirstPageChanged = [&pages](TBlockManager&, std::int32_t page) {
      pages.WriteGlobalData(0, &page, 4);
    };
    TBPTree tree(pages, 0, std::make_unique<TIntegerBPTreeNode>());
    tree.OnRootChanged = [&pages](TBPTree&, std::int32_t page) {
      pages.WriteGlobalData(4, &page, 4);
    };
    for (std::int32_t k = 0; k < keys; ++k) {
      std::string payload = "row " + std::to_string(k);
      // The payload is 24 bytes: 4 of filler, a false header (flag 1, size 8), 8 bytes of data, a
      // matching trailer and 4 more of filler.
      if (damage == TBlockDamage::AddressInData && k == 0) {
        // Data that look like a used slot of 8 bytes, four bytes in.
        payload = std::string("abcd\x01\x00\x08\x00", 8) + "fakedata" +
                  std::string("\x01\x00\x08\x00", 4) + "tail";
      }
      const TBlockAddress address = blocks.AllocBlock(static_cast<std::int32_t>(payload.size()));
      blocks.WriteBlock(address, 0, payload.data(), static_cast<std::int32_t>(payload.size()));
      tree.Insert(&k, address);
      if (damage == TBlockDamage::AddressInData && k == 0) {
        // Key 1000 lies above the keys of the loop, so it replaces none of them. Its address is 8
        // bytes into the payload, past the filler and the false header, where "fakedata" begins.
        const std::int32_t inside = 1000;
        tree.Insert(&inside, TBlockAddress{address.PageId, address.Offset + 8});
      }
    }
    // Asked for while the managers still exist; the patch below works on the bare bytes and needs
    // the page's place in the file.
    firstBlockPage = pages.PageOffset(blocks.FirstPage());
    pages.Close();
  }
  if (damage == TBlockDamage::ChainShortOfPageEnd) {
    // The page's last slot shrinks by two bytes, header and trailer agreeing: the chain
    // then ends at 4094, and a merge that trusted it would read past the page.
    auto u16 = [&file](std::int64_t at) {
      // Low byte first. The casts to an unsigned byte matter because a plain char above 0x7F may
      // be negative and would spoil the high bits.
      return static_cast<std::uint16_t>(static_cast<std::uint8_t>(file.Data[at]) |
                                        static_cast<std::uint8_t>(file.Data[at + 1]) << 8);
    };
    auto put = [&file](std::int64_t at, std::uint16_t value) {
      file.Data[at] = static_cast<char>(value & 0xFF);
      file.Data[at + 1] = static_cast<char>(value >> 8);
    };
    const std::int64_t page = firstBlockPage;
    // A slot has a 4-byte header, its data and a 4-byte trailer, each of the two holding flag and
    // size. The last two bytes of the page are therefore the last slot's size, and the header is
    // found by going back from there.
    const std::uint16_t size = u16(page + kPageSize - 2);
    const std::int64_t header = page + kPageSize - 8 - size;
    // With size 100 the header is at 3988. The size becomes 98 and the new trailer goes to 4090,
    // its flag copied from the header, so the slot ends at 4094.
    put(header + 2, size - 2);
    put(header + 4 + size - 2, u16(header));
    put(header + 6 + size - 2, size - 2);
  }
  Put("fuzz_block_store", name, fuzz::WithoutReservedTail(file.Data));
}

// Three records of every type the store writer puts, for owners 0, 8 and 16: with eight part
// files all land in the first. Each reader's first part file is a seed, its first byte the
// fuzz target's pick of that reader; single records of every type are seeds as well.
template <class TReader>
void QtyStoreSeed(const fs::path& scratch, char build) {
  using namespace mxt;
  // The build number is a char used in two ways: to_string gives its digits for names, while the
  // seed's first byte is the raw value. Build 3 makes folder "qty3" and seed "store_3", which
  // begins with byte 3.
  const fs::path folder = scratch / ("qty" + std::to_string(build));
  fs::create_directories(folder);
  TReader store;
  store.Open((folder / "ProjData.Qty").string());
  // The name is taken while the store is open; the file itself is read only after Close.
  const std::string first = store.OpenFileNames().front();
  TMXTEDOQtyStoreWriter writer(store);
  const char* codes[] = {"abc", "墙", "KZ-1"};
  for (std::int32_t k = 0; k < 3; ++k) {
    const std::int32_t id = 8 * k;
    TMXTReportQtyRecord report;
    report.Id = id;
    report.Code = codes[k];
    report.Expression = "1.5*2";
    report.Text1 = "体积";
    // The flag is false for one of the three rounds, so both of its values end up in the store.
    // The calls for internal and EDO quantities do the same.
    writer.AddReportQty(k != 1, report);
    TMXTInternalQtyRecord internal;
    internal.Id = id;
    internal.Code = codes[k];
    writer.AddInternalQty(k != 1, internal);
    TMXTEDOQtyRecord edo;
    edo.Id = id;
    edo.WorkQtyItemId = 100 + k;
    edo.Text1 = "m3";
    writer.AddEDOQty(k != 2, edo);
    TMXTEDOPosInfoRecord pos;
    pos.Id = id;
    pos.Text1 = codes[k];
    writer.AddPosInfo(pos);
    TMXTEntBQWorkSumQtyRecord bqSum;
    bqSum.Code = codes[k];
    bqSum.Text3 = "清单";
    // The two work sum records are given their owner as a separate argument, where the others
    // carry it in their Id.
    writer.AddEntBQWorkSum(id, bqSum);
    TMXTEntNormWorkSumQtyRecord normSum;
    normSum.Code = codes[k];
    normSum.Text3 = "定额";
    writer.AddEntNormWorkSum(id, normSum);
    TMXTEntReportQtyRecord entReport;
    entReport.Id = id;
    entReport.Code = codes[k];
    entReport.Text4 = "构件";
    writer.AddEntReport(entReport);
  }
  store.Close();
  Put("fuzz_qty_store", "store_" + std::to_string(build),
      std::string(1, build) + fuzz::WithoutReservedTail(ReadAll(first)));
}

template <class... TRecords>
void QtyRecordSeeds() {
  using namespace mxt;
  for (const TMXTQtyLayout layout : {TMXTQtyLayout::Base, TMXTQtyLayout::Build1858_7}) {
    // Counts from 0 again for each layout, so the same number means the same type in both. The
    // fold below runs from left to right, which ties the numbers to the order of the template
    // arguments.
    int kind = 0;
    auto put = [&](const auto& record) {
      const auto bytes = EncodeQtyRecord(record, layout);
      Put("fuzz_qty_store",
          "record_" + std::to_string(kind++) + "_" + std::to_string(static_cast<int>(layout)),
          std::string(1, '\0') + std::string(bytes.begin(), bytes.end()));
    };
    // Fills only the fields a type really has, so one helper serves record types with different
    // members. The rest stay at their defaults.
    auto filled = [](auto record) {
      if constexpr (requires { record.Code; }) record.Code = "墙";
      if constexpr (requires { record.Text1; }) record.Text1 = "text";
      return record;
    };
    (put(filled(TRecords{})), ...);
  }
}

// Fills a comparison store in memory, keeps one encoded record of each type, and then makes three
// damaged copies of store files.
void CompareQtySeeds() {
  using namespace vpq;
  TMemoryFile file;
  TVPQCompareQtyManager store;
  store.Open(file);
  std::vector<std::vector<std::uint8_t>> records;
  auto keep = [&records](const auto& record) { records.push_back(EncodeCompareRecord(record)); };
  for (std::int32_t k = 0; k < 3; ++k) {
    TVPQEDOCompareQtyRecord edo;
    edo.GroupID = k;
    // Floors go down while groups go up, giving the pairs (0, 2), (1, 1) and (2, 0), so the order
    // of one is not the order of the other.
    edo.FloorID = 2 - k;
    edo.ElementTypeName = "墙";
    edo.QtyName = "体积";
    edo.EDOIDsA = "1,2";
    store.AddEDOReportQty(k != 1, edo);
    TVPQEDOCompareBQWorkQtyRecord bqWork;
    bqWork.Item1 = k;
    bqWork.Code = "010101001";
    bqWork.Description = "挖土方";
    store.AddBQEDOWorkQty(bqWork);
    TVPQEDOCompareWorkQtyRecord normWork;
    normWork.Item1 = k;
    normWork.Code = "A1-1";
    store.AddNormEDOWorkQty(normWork);
    TVPQBillCompareReportQtyRecord bill;
    bill.SeqNo = k;
    bill.FullCode = "010101001001";
    bill.Description = "挖土方";
    store.AddBillReport(bill);
    TVPQNormCompareReportQtyRecord norm;
    norm.ReportNo = k;
    norm.Code = "A1-1";
    store.AddNormReport(norm);
    TVPQEntCompareReportQtyRecord ent;
    ent.GroupNo = k;
    ent.ElementTypeName = "柱";
    ent.QtyCode = "TJ";
    store.AddEntCompareReport(ent);
    TVPQEntTypeOriginalReportQtyRecord original;
    original.IsBill = k != 1;
    store.AddEntOriginalReport(original);
    // One record of each type is enough as a single seed. The order of these calls sets the names,
    // from record_0 for edo to record_6 for ent, so a new type belongs at the end.
    if (k == 0) {
      keep(edo);
      keep(bqWork);
      keep(normWork);
      keep(bill);
      keep(norm);
      keep(original);
      keep(ent);
    }
  }
  store.Close();
  Put("fuzz_compare_qty_store", "store", fuzz::WithoutReservedTail(file.Data));
  Put("fuzz_compare_qty_file", "store", fuzz::WithoutReservedTail(file.Data));
  // Damaged roots, refused on open: one byte of an empty store's global data area (the second
  // table's tree root becomes 0x8000), a tree root naming a block page, and a root node whose
  // key count is junk.
  std::string damaged;
  {
    TMemoryFile empty;
    TVPQCompareQtyManager emptyStore;
    emptyStore.Open(empty);
    emptyStore.Close();
    damaged = fuzz::WithoutReservedTail(empty.Data);
    // The global data starts at byte 20 of the file. Each table has a block page and a root there,
    // four bytes each, so the second root is at 12 to 15, and setting its second byte to 0x80
    // gives 0x8000.
    damaged[20 + 13] = static_cast<char>(0x80);
  }
  std::string rootIsBlockPage = file.Data;
  // Copies the first table's block page number over its root number, so the root names a page that
  // exists but holds blocks.
  std::memcpy(rootIsBlockPage.data() + 20 + 4, file.Data.data() + 20, 4);
  std::string junkCount = file.Data;
  {
    // The page manager works on a copy and is used only to find the root page. The count is then
    // patched into junkCount, leaving file.Data as the store wrote it.
    TMemoryFile copy;
    copy.Data = file.Data;
    TPageManager pages(copy, TVPQCompareQtyManager::GetGlobalDataSize(), false);
    std::int32_t root = 0;
    pages.ReadGlobalData(4, &root, 4);
    // Still positive as a signed 32-bit number, so a test for negative counts alone would let it
    // through.
    const std::int32_t count = 0x7fffff00;
    std::memcpy(junkCount.data() + pages.PageOffset(root) + 16, &count, 4);
  }
  for (const char* target : {"fuzz_compare_qty_store", "fuzz_compare_qty_file"}) {
    Put(target, "damaged_root_byte", damaged);
    Put(target, "root_is_block_page", fuzz::WithoutReservedTail(rootIsBlockPage));
    Put(target, "junk_root_count", fuzz::WithoutReservedTail(junkCount));
  }
  // Single records go to the store target only; the file target gets whole files.
  for (std::size_t i = 0; i < records.size(); ++i)
    Put("fuzz_compare_qty_store", "record_" + std::to_string(i),
        std::string(records[i].begin(), records[i].end()));
}

// Writes a plain archive and several that the target is expected to refuse or limit. Each is saved
// to the scratch folder first, because the archive is written to a path and read back as bytes.
void ZipSeed(const fs::path& scratch) {
  const fs::path path = scratch / "seed.zip";
  base::TZipFile zip;
  zip.AddBuffer("ProjData.ZEB", "model bytes");
  zip.AddFolderEntry("图纸/", 0x10);
  zip.AddBuffer("图纸/一层.txt", std::string(200, 'a'));
  zip.SaveAs(path.string());
  Put("fuzz_zip", "project.zip", ReadAll(path));
  // A bomb: 64 MiB of zeros in one entry, more than the target's ceiling of 16 MiB.
  base::TZipFile bomb;
  bomb.AddBuffer("ProjData.ZEB", "model bytes");
  bomb.AddBuffer("bomb.bin", std::string(64u << 20, '\0'));
  const fs::path bombPath = scratch / "bomb.zip";
  bomb.SaveAs(bombPath.string());
  Put("fuzz_zip", "bomb.zip", ReadAll(bombPath));

  // Makes an archive from name and content pairs and returns its bytes. The name given is only
  // that of the scratch file, not of the seed.
  const auto write = [&](const char* name,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    base::TZipFile zip;
    for (const auto& [entry, bytes] : entries) zip.AddBuffer(entry, bytes);
    const fs::path path = scratch / name;
    zip.SaveAs(path.string());
    return ReadAll(path);
  };
  // A member named twice: written under a second name, then renamed in the bytes.
  std::string twice = write("twice.zip", {{"ProjData.ZEB", "first"}, {"ProjData.ZEX", "second"}});
  // A zip file keeps each name in the local header and again in the central directory, so every
  // occurrence is changed. Index 11 is the final X; the length stays the same, so no offset moves,
  // and the search can go on from the same place because the name there no longer matches.
  for (auto at = twice.find("ProjData.ZEX"); at != std::string::npos;
       at = twice.find("ProjData.ZEX", at))
    twice[at + 11] = 'B';
  Put("fuzz_zip", "duplicate_names.zip", twice);
  // Zeros past the ratio bound, under the size ceilings.
  Put("fuzz_zip", "ratio_bomb.zip",
      write("ratio.zip", {{"ProjV.Log", std::string(8u << 20, '\0')}}));
  // A model whose header claims a stream of 1 GiB over a small body.
  std::string padded("\x89ZEB\r\n\x1A\n", 8);
  const std::uint32_t format = 1;
  // The body really has 4096 bytes, while the header claims 1 GiB once inflated, about 262,000
  // times as much.
  const std::uint64_t stored = 4096, claimed = std::uint64_t{1} << 30;
  padded.append(reinterpret_cast<const char*>(&format), 4);
  padded.append(reinterpret_cast<const char*>(&stored), 8);
  padded.append(reinterpret_cast<const char*>(&claimed), 8);
  // Four zero bytes fill the CRC field and the other 4096 are the body, so the model file is 4128
  // bytes long.
  padded.append(4 + stored, '\0');
  Put("fuzz_zip", "padded_model.zip", write("padded.zip", {{"ProjData.ZEB", padded}}));
  // A head the target's check refuses.
  Put("fuzz_zip", "refused_head.zip", write("head.zip", {{"ProjData.ZEB", "BAD head"}}));
}

}  // namespace

// A clipboard payload of two Element rows of the small model, whole and cut.
void ClipboardSeeds() {
  auto model = fuzz::SmallModel(false);
  auto table = model->FindTable("DB", "Element");
  auto records = CreateRecordList();
  // Stops at two rows although the table has three, to keep the payload small.
  for (int i = 0; i < table->Count() && i < 2; ++i) records->Add(table->Item(i));
  grids::TZEBClipbrdRule rule;
  rule.Tables().GetItem(0)->DatabaseName = "DB";
  rule.Tables().GetItem(0)->TableName = "Element";
  rule.Tables().GetItem(0)->Fields().GetItem(0)->FieldName = "* - [FloorID]";
  grids::TZEBClipbrdExecuter executer;
  base::TMemoryStream payload;
  executer.CopyRecords(0, *records, rule, &payload);
  const std::string bytes = payload.ToString();
  Put("fuzz_clipbrd_payload", "two_rows.bin", bytes);
  // The cut falls at half the length wherever that is, so the reader gets a good start and a
  // missing end.
  Put("fuzz_clipbrd_payload", "cut.bin", bytes.substr(0, bytes.size() / 2));
}

// Change logs as the project writes them: an element log of EDO and element items over two
// tree levels, and a floor log of three regions.
void IncrementLogSeeds(const fs::path& scratch) {
  const std::string edoFile = (scratch / "EDOIncrementLog.txt").string();
  {
    mxt::TMXTIncrementLog log;
    log.Open(edoFile);
    // The fields follow the id, so the items vary but each run writes the same ones. Item 6 has
    // Kind -1, Value 2 and Operation 0; Kind -1 comes only with Operation 0, since both depend on
    // id % 3.
    for (std::int32_t id = 1; id <= 300; ++id) {
      mxt::TMXTIncrementLogItem item;
      item.Id = id;
      item.Kind = static_cast<std::int16_t>(id % 3 == 0 ? -1 : 19);
      item.ChangeFlags = 12;
      item.Value = id % 4;
      item.Operation = static_cast<std::uint8_t>(id % 3);
      item.Extent = {0, 0, 0, 1000.0 + id, 200, 3000};
      log.Add(item);
    }
    // Closed before the file is read, so the seed is the finished log.
    log.Close();
  }
  Put("fuzz_increment_log", "edo_log.txt", fuzz::WithoutReservedTail(ReadAll(edoFile)));
  const std::string floorFile = (scratch / "FloorIncrementLog.txt").string();
  {
    mxt::TMXTFloorIncrementLog log;
    log.Open(floorFile);
    for (std::int32_t id = 1; id <= 3; ++id) {
      // Each region is a box 500 high and 1000, 2000 or 3000 wide. The polygon is handed over to
      // the new item and must not be used after the move.
      auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
      polygon->Add(geom::THVNPolygon2d::FromBox({0, 0, 1000.0 * id, 500}));
      log.Add(*mxt::TMXTFloorIncrementLog::NewItem(mxt::TMXTFloorIncrementLog::MakeKey(id, 51),
                                                   std::move(polygon)));
    }
    log.Close();
  }
  Put("fuzz_increment_log", "floor_log.txt", fuzz::WithoutReservedTail(ReadAll(floorFile)));
}

// Takes the corpus folder as its one argument and answers 2 when it is missing or there are more.
// The seed functions do not depend on each other, but all of them need gRoot.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: seed_writer <corpus folder>\n";
    return 2;
  }
  gRoot = argv[1];
  // Lives until main returns, so every function can leave its working files there; the destructor
  // removes them together.
  fuzz::TScratchFolder scratch;
  ModelSeeds();
  TakeoffModelSeeds();
  CommandLogSeed(scratch.Path());
  CipherSeed();
  ClipboardSeeds();
  // Three keys make a small tree, and 400 are meant to need a second level. The two damaged stores
  // are small as well.
  BlockStoreSeed(3, "three_keys.db");
  BlockStoreSeed(400, "two_levels.db");
  BlockStoreSeed(3, "address_in_data.db", TBlockDamage::AddressInData);
  BlockStoreSeed(3, "chain_short_of_page_end.db", TBlockDamage::ChainShortOfPageEnd);
  ZipSeed(scratch.Path());
  IncrementLogSeeds(scratch.Path());
  // The number beside each reader is the byte the target uses to pick it, so the pairs must stay
  // as they are.
  QtyStoreSeed<mxt::TMXTEDOQtyManagerLessThan1858>(scratch.Path(), 0);
  QtyStoreSeed<mxt::TMXTEDOQtyManager1858_0>(scratch.Path(), 1);
  QtyStoreSeed<mxt::TMXTEDOQtyManager1858_2>(scratch.Path(), 2);
  QtyStoreSeed<mxt::TMXTEDOQtyManager1858_5>(scratch.Path(), 3);
  QtyStoreSeed<mxt::TMXTEDOQtyManager1858_6>(scratch.Path(), 4);
  QtyStoreSeed<mxt::TMXTEDOQtyManager1858_7>(scratch.Path(), 5);
  // The order gives the record numbers, 0 for the first type to 10 for the last. Eleven types in
  // two layouts make 22 seeds.
  QtyRecordSeeds<mxt::TMXTReportQtyRecord, mxt::TMXTInternalQtyRecord, mxt::TMXTEDOQtyRecord,
                 mxt::TMXTEntSumQtyRecord, mxt::TMXTEntBQWorkSumQtyRecord,
                 mxt::TMXTEntNormWorkSumQtyRecord, mxt::TMXTEntReportQtyRecord,
                 mxt::TMXTEntIndexQtyRecord, mxt::TMXTEDOPosInfoRecord, mxt::TMXTBQWorkQtyRecord,
                 mxt::TMXTNormWorkQtyRecord>();
  CompareQtySeeds();
  return 0;
}
