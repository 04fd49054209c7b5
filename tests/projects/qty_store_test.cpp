/*
 * Exercises the store that keeps quantity records in page files, from the order of keys in one
 * tree node up to stores of eight part files. Records enter through TMXTEDOQtyStoreWriter: the
 * owner id picks the part, the id and then the code hash form the key, and the store's layout
 * decides which fields are kept. They are read back by owner, by owner and code, for several
 * owners together, or gathered from the parts in file order. Some tests work on a
 * TMXTReportQtyTable directly over a page manager, and others damage files to see how they are
 * refused.
 */
#include "projects/qty_store.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <typeinfo>

#include "base/file_utils.h"
#include "base/memory_image.h"
#include "base/stream.h"
#include "base/test_temp_folder.h"
#include "platform/page_manager.h"

namespace mxt {
namespace {

namespace fs = std::filesystem;

// The expression holds both code and quantity, so two records of one owner and code still differ.
// Int4 is set so that a layout without it shows a difference.
TMXTReportQtyRecord Report(std::int32_t id, const std::string& code, double qty) {
  TMXTReportQtyRecord r;
  r.Id = id;
  r.Code = code;
  r.Quantity = qty;
  r.Expression = code + "=" + std::to_string(qty);
  r.Int4 = 4;
  return r;
}

// The codes in the order read, records of one key sorted (their order is the tree's).
std::vector<std::string> Codes(const TMXTReportQtyRecordDynArray& records) {
  // One pass over neighbours sorts at most two records of a key, which is as many as the callers
  // here have; three could stay out of order. Writing i + 1 < size keeps the loop from running on
  // an empty array, where size - 1 would wrap.
  std::vector<std::string> codes;
  for (const auto& r : records) codes.push_back(r.Code);
  for (std::size_t i = 0; i + 1 < records.size(); ++i)
    if (QtyCodeHash(codes[i]) == QtyCodeHash(codes[i + 1]) && codes[i] > codes[i + 1])
      std::swap(codes[i], codes[i + 1]);
  return codes;
}

// The first int32 pair of the global data area of one part file.
std::pair<std::int32_t, std::int32_t> Roots(const std::string& path, std::int32_t offset) {
  // The 120 is the size of the global data area and must match the file's own. The last argument
  // is false for a file that already has its pages and true where the tests start a new one.
  base::TFileStream stream(path, base::TFileMode::OpenReadWrite);
  zeb::TPageManager pages(stream, 120, false);
  std::int32_t roots[2] = {};
  pages.ReadGlobalData(offset, roots, 8);
  return {roots[0], roots[1]};
}

TEST(QtyStore, EightFileStoreRoutesByIdAndReadsBackByIdAndByCode) {
  TTestTempFolder dir;
  const std::string name = dir / "ProjData.Qty";
  {
    TMXTEDOQtyManager1858_7 store;
    store.Open(name);
    TMXTEDOQtyStoreWriter writer(store);
    // The store gets two pairs that share a hash: "abc" and "ABC" (1371), which are one code in
    // two spellings, and "AB" and "@F" (326), which are different codes. The later reads by code
    // must keep the first pair together and separate the second.
    writer.AddReportQty(true, Report(13, "abc", 1));
    writer.AddReportQty(true, Report(13, "ABC", 2));
    writer.AddReportQty(true, Report(13, "AB", 3));
    writer.AddReportQty(true, Report(13, "@F", 4));  // hashes like "AB"
    writer.AddReportQty(false, Report(13, "abc", 5));
    writer.AddReportQty(true, Report(21, "abc", 6));  // another owner of the same file
    writer.AddReportQty(true, Report(21, "墙面积", 10));
    writer.AddInternalQty(true, {13, "V", 7});
    writer.AddEDOQty(true, {13, 2, 8, "t1", "t2"});
    writer.AddEDOQty(true, {13, 1, 9, "", ""});
    store.Close();
  }
  // 13 mod 8 and 21 mod 8 are both 5. The other parts must exist as files, but the second integer
  // of their first pair stays 0 because nothing was written to them.
  for (int i = 0; i < 8; ++i) {
    const std::string part = dir / ("ProjData_ " + std::to_string(i) + ".Qty");
    ASSERT_TRUE(base::FileExists(part)) << part;
    // Owner 13 (and 21) live in file 5 only.
    EXPECT_EQ(Roots(part, 0).second != 0, i == 5) << part;
  }

  auto store = TMXTEDOQtyManagerFactory::CreateForBuild("9.0.7.1858");
  store->Open(name);
  EXPECT_EQ(store->OpenFileNames().size(), 8u);
  EXPECT_EQ(store->OpenFileNames()[5], dir / "ProjData_ 5.Qty");
  // By id: all the owner's records ordered by code hash.
  const auto all = store->GetReportQty(true, 13);
  EXPECT_EQ(Codes(all), (std::vector<std::string>{"@F", "AB", "ABC", "abc"}));
  // "AB" and "@F" have the same key, and their order is up to the tree, so the record is looked
  // for at either of the first two places.
  EXPECT_EQ(all[all[0].Code == "AB" ? 0 : 1], Report(13, "AB", 3));
  EXPECT_EQ(Codes(store->GetReportQty(false, 13)), std::vector<std::string>{"abc"});
  EXPECT_EQ(store->GetReportQty(false, 13)[0].Quantity, 5);
  // By code: letter case ignored, hash collisions dropped.
  EXPECT_EQ(Codes(store->GetReportQtyByCode(true, 13, "Abc")),
            (std::vector<std::string>{"ABC", "abc"}));
  // The hash of "ab" also finds "@F"; it is the comparison of the codes themselves that removes
  // it.
  EXPECT_EQ(Codes(store->GetReportQtyByCode(true, 13, "ab")), std::vector<std::string>{"AB"});
  EXPECT_TRUE(store->GetReportQtyByCode(true, 13, "XYZ").empty());
  EXPECT_EQ(store->GetReportQtyByCode(true, 21, "墙面积"),
            TMXTReportQtyRecordDynArray{Report(21, "墙面积", 10)});
  EXPECT_TRUE(store->GetReportQty(true, 12).empty());
  EXPECT_EQ(store->GetInternalQtyByCode(true, 13, "v"),
            (TMXTInternalQtyRecordDynArray{{13, "V", 7}}));
  EXPECT_TRUE(store->GetInternalQtyByCode(false, 13, "V").empty());
  const auto edo = store->GetEDOQty(true, 13);
  ASSERT_EQ(edo.size(), 2u);
  // The record with 2 was added first but comes second, so an owner's records of this kind are
  // ordered by their second number.
  EXPECT_EQ(edo[1], (TMXTEDOQtyRecord{13, 2, 8, "t1", "t2"}));
}

// A reader that spreads owners over seven files: owner 13 lands in file 6.
class TSevenFileStore : public TMXTEDOQtyManager1858_7 {
 public:
  // Changing the count is enough to move owners: 13 mod 7 is 6, whereas eight files put the same
  // owner in file 5.
  std::int32_t GetFileCount() const override { return 7; }
};

TEST(QtyStore, PositionsComeFromEveryFileAndGatherReadsAllFilesInOrder) {
  TTestTempFolder dir;
  const std::string name = dir / "ProjData.Qty";
  {
    TSevenFileStore seven;
    seven.Open(name);
    // This store is never closed by hand; it goes out of scope at the end of the block, and the
    // record must be in the file before the next store opens it.
    TMXTEDOQtyStoreWriter(seven).AddPosInfo({13, "in file 6", 1, 2, 3});
  }
  TMXTEDOQtyManager1858_7 store;
  store.Open(name);
  TMXTEntReportQtyRecordDynArray reports;
  store.GatherEntReport(reports);
  EXPECT_TRUE(reports.empty());
  TMXTEDOQtyStoreWriter writer(store);
  writer.AddPosInfo({13, "in file 5", 4, 5, 6});
  TMXTEDOPosInfoRecordDynArray positions{{99, "kept", 0, 0, 0}};
  // The array already holds one record, which must stay in front: the reader appends. File 5 is
  // read before file 6, so owner 13's two positions follow in that order, although the one in file
  // 6 was written first.
  store.ReadPosInfos(13, positions);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[1].Text1, "in file 5");
  EXPECT_EQ(positions[2], (TMXTEDOPosInfoRecord{13, "in file 6", 1, 2, 3}));

  TMXTEntReportQtyRecord r;
  // Added out of order on purpose. Owner 8 belongs to file 0, and 1 and 9 to file 1, so reading
  // file by file and by key within a file gives 8, 1, 9.
  for (std::int32_t id : {9, 1, 8}) {
    r.Id = id;
    r.Code = "C" + std::to_string(id);
    writer.AddEntReport(r);
  }
  TMXTEntBQWorkSumQtyRecord bq;
  bq.Code = "010101";
  // Text5 is set because the older layouts do not store it: if the record comes back equal, the
  // store wrote the current layout.
  bq.Text5 = "current layout";
  // The number is passed beside the record and is not one of its fields, so the gathered record
  // must equal the one handed in.
  writer.AddEntBQWorkSum(3, bq);
  TMXTEntNormWorkSumQtyRecord norm;
  norm.Text3 = "t";
  norm.Flag2 = true;
  writer.AddEntNormWorkSum(4, norm);
  store.GatherEntReport(reports);
  std::vector<std::int32_t> ids;
  for (const auto& e : reports) ids.push_back(e.Id);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{8, 1, 9}));  // files 0, 1, 1 (key order)
  TMXTEntBQWorkSumQtyRecordDynArray bqs;
  store.GatherEntBQWorkSum(bqs);
  EXPECT_EQ(bqs, TMXTEntBQWorkSumQtyRecordDynArray{bq});
  TMXTEntNormWorkSumQtyRecordDynArray norms;
  store.GatherEntNormWorkSum(norms);
  EXPECT_EQ(norms, TMXTEntNormWorkSumQtyRecordDynArray{norm});
}

// Parts held in memory (a side's store unpacked without files) read as their files do, many
// records read in no order through the image's view; a part that is not held is read from its
// file; a damaged image is refused naming its part, as its file would be.
TEST(QtyStore, PartsHeldInMemoryReadAsTheirFiles) {
  TTestTempFolder dir;
  const std::string name = dir / "ProjData.Qty";
  {
    TMXTEDOQtyManager1858_7 store;
    store.Open(name);
    TMXTEDOQtyStoreWriter writer(store);
    for (std::int32_t id = 0; id < 600; ++id)
      writer.AddReportQty(true, Report(id, "C" + std::to_string(id % 7), id));
    TMXTEntReportQtyRecord r;
    r.Id = 42;
    r.Code = "E42";
    writer.AddEntReport(r);
    store.Close();
  }
  std::map<std::string, std::string> parts;
  for (int i = 0; i < 8; ++i) {
    const std::string part = dir / ("ProjData_ " + std::to_string(i) + ".Qty");
    parts[part] = TTestTempFolder::Read(part);
  }
  const auto image = [](const std::string& bytes) {
    auto held = std::make_shared<base::TMemoryImage>(bytes.size());
    std::memcpy(held->Data(), bytes.data(), bytes.size());
    return held;
  };
  TMXTEDOQtyManager1858_7 fromFiles;
  // Opened before the files are deleted below, and it goes on reading through its open streams. It
  // supplies the expected records.
  fromFiles.Open(name, false);
  // Every part but the last from memory; the files of those are gone.
  std::map<std::string, std::shared_ptr<base::TMemoryImage>> images;
  for (const auto& [part, bytes] : parts)
    if (!part.ends_with("_ 7.Qty")) {
      images[part] = image(bytes);
      fs::remove(part);
    }
  // A null result means that the part is not held, and the store then opens its file. The images
  // are captured by reference, so replacing one later affects the next Open.
  const auto lookUp = [&](const std::string& path) {
    const auto it = images.find(path);
    return it == images.end() ? nullptr : it->second;
  };
  TMXTEDOQtyManager1858_7 fromMemory;
  fromMemory.Open(name, false, lookUp);
  // Owners 7 and 599 belong to part 7, which is still a file; 0 and 299 come from images. Owner
  // 600 was never written, so both stores must give an empty array.
  for (std::int32_t id : {0, 7, 299, 599, 600})
    EXPECT_EQ(fromMemory.GetReportQty(true, id), fromFiles.GetReportQty(true, id)) << id;
  // Owner 13 was given the code "C6", since 13 mod 7 is 6; asking for "c6" also passes through the
  // case-blind comparison.
  EXPECT_EQ(fromMemory.GetReportQtyByCode(true, 13, "c6").size(), 1u);
  TMXTEntReportQtyRecordDynArray reports;
  fromMemory.GatherEntReport(reports);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Code, "E42");
  fromMemory.Close();
  // Reading must leave the images as they were, so their bytes are compared with the copies taken
  // from the files.
  for (const auto& [part, held] : images)
    EXPECT_TRUE(std::memcmp(held->Data(), parts[part].data(), held->Size()) == 0) << part;

  // An image cut short inside its page map: its part is refused by name.
  const std::string cut = dir / "ProjData_ 3.Qty";
  images[cut] = image(parts[cut].substr(0, 5000));
  try {
    // Opening and reading are both inside the try because the damage may be noticed at either
    // step. Owners 3, 11, 19 and so on lead the reads into the cut part.
    fromMemory.Open(name, false, lookUp);
    for (std::int32_t id = 0; id < 600; ++id) fromMemory.GetReportQty(true, id);
    ADD_FAILURE() << "read";
  } catch (const EMXTQtyFileException& e) {
    EXPECT_NE(std::string(e.what()).find("[ProjData_ 3.Qty]"), std::string::npos) << e.what();
  }
}

TEST(QtyStore, FactoryPicksTheReaderByRevisionAndBuild) {
  struct TCase {
    const char* Version;
    const std::type_info& Reader;
  };
  // The fourth number is decided first: below 1858 or absent gives the oldest reader, and 1859 the
  // newest even with revision 0. For 1858 the third number chooses: up to 1, then 2 to 4, then 5
  // and 6, then 7. An unreadable "x" counts as a low revision, but -1 gets the newest reader.
  const TCase cases[] = {
      {"9.0.0.1857", typeid(TMXTEDOQtyManagerLessThan1858)},
      {"9.0", typeid(TMXTEDOQtyManagerLessThan1858)},
      {"", typeid(TMXTEDOQtyManagerLessThan1858)},
      {"9.0.x.1858", typeid(TMXTEDOQtyManager1858_0)},
      {"9.0.1.1858", typeid(TMXTEDOQtyManager1858_0)},
      {"9.0.2.1858", typeid(TMXTEDOQtyManager1858_2)},
      {"9.0.4.1858", typeid(TMXTEDOQtyManager1858_2)},
      {"9.0.5.1858", typeid(TMXTEDOQtyManager1858_5)},
      {"9.0.6.1858", typeid(TMXTEDOQtyManager1858_5)},
      {"9.0.7.1858", typeid(TMXTEDOQtyManager1858_7)},
      {"9.0.-1.1858", typeid(TMXTEDOQtyManager1858_7)},
      {"9.0.0.1859", typeid(TMXTEDOQtyManager1858_7)},
  };
  for (const auto& c : cases) {
    const auto reader = TMXTEDOQtyManagerFactory::CreateForBuild(c.Version);
    // Applied to the object and not the pointer, typeid gives the class the factory really made.
    EXPECT_EQ(typeid(*reader), c.Reader) << c.Version;
    EXPECT_FALSE(reader->IsOpen());
  }
}

TEST(QtyStore, OneFileStoreKeepsEverythingInProjDataQty) {
  TTestTempFolder dir;
  auto store = TMXTEDOQtyManagerFactory::CreateForBuild("9.0.0.1857");
  // The one-file reader ignores the file name it is given and keeps just the folder, so
  // "Other.Qty" and "ProjData.Qty" lead to the same store.
  EXPECT_EQ(store->FileNames(dir / "Other.Qty", false), std::vector<std::string>{"ProjData.Qty"});
  EXPECT_EQ(store->GetFileCount(), 1);
  store->Open(dir / "Other.Qty");
  EXPECT_EQ(store->OpenFileNames(), std::vector<std::string>{dir / "ProjData.Qty"});
  TMXTEDOQtyStoreWriter writer(*store);
  // With one file there is nothing to spread over, so ids that eight parts would separate, such as
  // 0 and 13, are stored side by side.
  for (std::int32_t id : {0, 5, 13, 1000}) writer.AddReportQty(true, Report(id, "L", id));
  store->Close();
  EXPECT_FALSE(base::FileExists(dir / "Other_ 0.Qty"));
  store->Open(dir / "ProjData.Qty");
  for (std::int32_t id : {0, 5, 13, 1000}) {
    auto read = store->GetReportQtyByCode(true, id, "l");
    ASSERT_EQ(read.size(), 1u) << id;
    // This build's report records carry no Int4.
    auto expected = Report(id, "L", id);
    expected.Int4 = 0;
    EXPECT_EQ(read[0], expected);
  }
  EXPECT_EQ(TMXTEDOQtyManager::ListFileNames("/w/ProjData.Qty", true)[0], "ProjData_ 0.Qty");
}

TEST(QtyStore, OlderBuildsReadTheirShorterLayouts) {
  TTestTempFolder dir;
  TMXTEntReportQtyRecord full;
  full.Id = 3;
  full.Code = "V";
  full.Int6 = 6, full.Int7 = 7, full.Int8 = 8, full.Int9 = 9, full.Int10 = 10;
  full.Text4 = "t4";
  // Revision 3 selects the reader whose element reports include Int7 and Int8 but end before Int9,
  // Int10 and Text4. The writer follows the store's layout, so those values are lost on writing
  // without an error.
  auto store = TMXTEDOQtyManagerFactory::CreateForBuild("9.0.3.1858");
  store->Open(dir / "ProjData.Qty");
  TMXTEDOQtyStoreWriter writer(*store);
  writer.AddEntReport(full);
  writer.AddReportQty(true, Report(3, "V", 1));
  writer.AddPosInfo({3, "p", 1, 2, 3});
  TMXTEntReportQtyRecordDynArray reports;
  store->GatherEntReport(reports);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Int8, 8);
  EXPECT_EQ(reports[0].Int9, 0);
  EXPECT_EQ(reports[0].Text4, "");
  EXPECT_EQ(store->GetReportQty(true, 3)[0].Int4, 0);
  TMXTEDOPosInfoRecordDynArray positions;
  store->ReadPosInfos(3, positions);
  // The three integers of a position are missing from this layout and read back as 0; the id and
  // the text remain.
  EXPECT_EQ(positions, (TMXTEDOPosInfoRecordDynArray{{3, "p", 0, 0, 0}}));
}

TEST(QtyStore, DamagedStoresAreRefused) {
  TTestTempFolder dir;
  const std::string name = dir / "ProjData.Qty";
  {
    // A part file with a global data area of another size.
    base::TFileStream stream(dir / "ProjData_ 3.Qty", base::TFileMode::Create);
    // The store expects 120 bytes of global data and this part has 88. The inner block closes the
    // stream before the store opens the same file.
    zeb::TPageManager::Format(stream, 88);
  }
  TMXTEDOQtyManager1858_7 store;
  try {
    store.Open(name);
    FAIL() << "opened";
  } catch (const EMXTQtyFileException& e) {
    // The part by its own name, without the folder (a working copy the user never saw).
    EXPECT_STREQ(e.what(), "工程量文件[ProjData_ 3.Qty]无法读出：全局数据大小错误");
  }
  // Whose store it is leads the refusal when the owner said.
  store.SetOwnerText("审核工程[/p/A.MXT9]");
  try {
    store.Open(name);
    FAIL() << "opened";
  } catch (const EMXTQtyFileException& e) {
    EXPECT_STREQ(e.what(),
                 "审核工程[/p/A.MXT9]的工程量文件[ProjData_ 3.Qty]无法读出：全局数据大小错误");
  }
  // The parts before it stay open.
  EXPECT_EQ(store.OpenFileNames().size(), 4u);
  store.Close();
  fs::remove(dir / "ProjData_ 3.Qty");

  // Records of an older build read with a reader expecting longer ones.
  {
    // The older reader writes shorter element reports into files with the same page structure.
    // Opening them with the newest reader therefore succeeds, and the mismatch appears when a
    // report is decoded.
    TMXTEDOQtyManager1858_0 old;
    old.Open(name);
    TMXTEDOQtyStoreWriter writer(old);
    TMXTEntReportQtyRecord r;
    r.Id = 2;
    writer.AddEntReport(r);
    // Owner 5's 400 records make part 5 grow, so that cutting the file in half further down
    // removes pages that are in use.
    for (std::int32_t id = 0; id < 400; ++id) writer.AddReportQty(true, Report(5, "C", id));
  }
  store.Open(name);
  TMXTEntReportQtyRecordDynArray reports;
  EXPECT_THROW(store.GatherEntReport(reports), EMXTQtyStoreException);
  store.Close();

  // A truncated part file.
  const std::string part = dir / "ProjData_ 5.Qty";
  fs::resize_file(part, fs::file_size(part) / 2);
  // The cut may be noticed while opening or while reading, and by different layers, so both calls
  // are inside and the general exception type is accepted.
  EXPECT_THROW(
      {
        store.Open(name);
        store.GetReportQty(true, 5);
      },
      base::Exception);
}

// A part whose second table names a tree root past the file's end: the part's first table is
// made before the failure and must go with it, not outlive the part's pages.
TEST(QtyStore, APartWithADamagedRootIsRefusedWhole) {
  TTestTempFolder dir;
  const std::string name = dir / "ProjData.Qty";
  const std::string part = dir / "ProjData_ 2.Qty";
  {
    base::TFileStream stream(part, base::TFileMode::Create);
    zeb::TPageManager pages(stream, 120, true);
    const std::int32_t root = 1000;
    // The first table's two integers take offsets 0 to 7 and the second's 8 to 15, so offset 12 is
    // the second table's root. The new file has no page 1000.
    pages.WriteGlobalData(12, &root, 4);
    pages.Close();
  }
  TMXTEDOQtyManager1858_7 store;
  EXPECT_THROW(store.Open(name), base::Exception);
  // Owner 0 belongs to part 0, opened before the failure, so the store must still answer after a
  // refused Open.
  EXPECT_EQ(store.GetReportQty(true, 0).size(), 0u);
  store.Close();
  fs::remove(part);
  // With the bad file gone, the same store object can open again and make a new part 2, which the
  // record of owner 2 then uses.
  store.Open(name);
  TMXTEDOQtyStoreWriter(store).AddReportQty(true, Report(2, "C", 1));
  EXPECT_EQ(store.GetReportQty(true, 2).size(), 1u);
}

TEST(QtyStore, ConcurrentReadersSeeTheSameRecords) {
  TTestTempFolder dir;
  TMXTEDOQtyManager1858_7 store;
  store.Open(dir / "ProjData.Qty");
  TMXTEDOQtyStoreWriter writer(store);
  // Writing ends before the first thread starts, so the threads only read. The 64 owners fill all
  // eight parts, and each quantity equals its owner id, which exposes a record taken from another
  // owner.
  for (std::int32_t id = 0; id < 64; ++id)
    for (const char* code : {"a", "b", "c"}) writer.AddReportQty(true, Report(id, code, id));
  std::vector<std::thread> threads;
  // Atomic because four threads may count at once; it is compared after the joins, when no thread
  // can still change it.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        for (std::int32_t id = 0; id < 64; ++id) {
          if (store.GetReportQty(true, id).size() != 3) ++wrong;
          auto one = store.GetReportQtyByCode(true, id, "B");
          if (one.size() != 1 || one[0].Quantity != id) ++wrong;
        }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(QtyStore, KeysOrderByIdThenHashAsSignedIntegers) {
  TMXTIDCodeKeyBPTreeNode node;
  node.Init();
  EXPECT_EQ(node.KeySize(), 8);
  EXPECT_EQ(node.MaxKeys(), 254);
  auto key = [](std::int32_t id, std::uint32_t hash) {
    std::array<std::int32_t, 2> k{id, static_cast<std::int32_t>(hash)};
    return k;
  };
  // 0x80000000 becomes the lowest int32, so `a` sorts before `b` although its hash is larger when
  // unsigned. `c` against `b` shows that the id decides before the hash, since 0 is less than 5.
  const auto a = key(1, 0x80000000u), b = key(1, 5), c = key(2, 0), d = key(-1, 9);
  EXPECT_EQ(node.Compare(a.data(), b.data()), -1);  // a negative hash sorts first
  EXPECT_EQ(node.Compare(c.data(), b.data()), 1);
  EXPECT_EQ(node.Compare(d.data(), a.data()), -1);
  EXPECT_EQ(node.Compare(b.data(), b.data()), 0);
}

TEST(QtyStore, ClearEmptiesATableAndZeroesItsRoots) {
  base::TMemoryStream stream;
  zeb::TPageManager pages(stream, 120, true);
  zeb::TReadWriteLocker lock;
  TMXTReportQtyTable table(pages, lock, 16, TMXTQtyLayout::Build1858_7);
  // 500 different ids make 500 keys, more than the 254 that one key node holds, so clearing has to
  // deal with more than a single full node.
  for (std::int32_t id = 0; id < 500; ++id) table.Insert(id, QtyCodeHash("c"), Report(id, "c", 1));
  std::int32_t roots[2] = {};
  pages.ReadGlobalData(16, roots, 8);
  EXPECT_NE(roots[0], 0);
  EXPECT_NE(roots[1], 0);
  EXPECT_EQ(table.ReadAll().size(), 500u);
  table.Clear();
  EXPECT_TRUE(table.ReadAll().empty());
  pages.ReadGlobalData(16, roots, 8);
  EXPECT_EQ(roots[1], 0);
}

// Whole-range reads (all, by owner, by code) read the blocks together in page order and put
// each record back in key order. Against a model, over a store larger than the page cache,
// read cold after a reopen: many records per owner and per key, negative ids, and records
// of several pages among the small ones.
TEST(QtyStore, RangeReadsGiveEveryRecordInKeyOrderFromAColdStore) {
  TTestTempFolder dir;
  const std::string path = dir / "range.Qty";
  std::mt19937 rng(5150);
  const std::vector<std::string> codes = {"TJ", "MJ", "cd", "墙面积", "tj"};
  // Keyed by id and signed hash, the same order the tree uses, so walking the map gives the
  // expected reading order. The multiset leaves the order of records with one key open.
  std::map<std::pair<std::int32_t, std::int32_t>, std::multiset<std::string>> model;
  {
    base::TFileStream stream(path, base::TFileMode::Create);
    zeb::TPageManager pages(stream, 120, true);
    zeb::TReadWriteLocker lock;
    TMXTReportQtyTable table(pages, lock, 16, TMXTQtyLayout::Build1858_7);
    for (std::int32_t n = 0; n < 20000; ++n) {
      const auto id = static_cast<std::int32_t>(rng() % 3000) - 1000;
      const std::string& code = codes[rng() % codes.size()];
      TMXTReportQtyRecord r = Report(id, code, n);
      // About one record in 60 gets an expression of 5000 to 8999 characters, long enough to need
      // several pages.
      if (rng() % 60 == 0) r.Expression = std::string(5000 + rng() % 4000, 'x');
      // The running number makes each record's text unique, so a lost or repeated record cannot be
      // hidden by an equal one.
      r.Text1 = std::to_string(n);
      table.Insert(id, QtyCodeHash(code), r);
      model[{id, static_cast<std::int32_t>(QtyCodeHash(code))}].insert(r.Text1 + r.Expression);
    }
    pages.Close();
  }
  base::TFileStream stream(path, base::TFileMode::OpenReadWrite);
  zeb::TPageManager pages(stream, 120, false);
  // If the whole file fitted in the page cache, the reads below would not show what happens when
  // pages have to be replaced.
  ASSERT_GT(pages.PageCount(), zeb::kDefaultFrameCapacity);
  zeb::TReadWriteLocker lock;
  TMXTReportQtyTable table(pages, lock, 16, TMXTQtyLayout::Build1858_7);
  // The records of one key in the read, as the model keeps them.
  const auto sameKey = [](const TMXTReportQtyRecordDynArray& records, std::size_t from,
                          std::size_t to) {
    std::multiset<std::string> got;
    for (std::size_t i = from; i < to; ++i) got.insert(records[i].Text1 + records[i].Expression);
    return got;
  };
  const auto all = table.ReadAll();
  std::size_t at = 0;
  // `at` moves through the result by the number of records the model has for each key. The length
  // is checked before the records are indexed, and the final comparison finds extra records at the
  // end.
  for (const auto& [key, texts] : model) {
    ASSERT_LE(at + texts.size(), all.size());
    for (std::size_t i = at; i < at + texts.size(); ++i) {
      ASSERT_EQ(all[i].Id, key.first) << i;
      ASSERT_EQ(static_cast<std::int32_t>(QtyCodeHash(all[i].Code)), key.second) << i;
    }
    ASSERT_EQ(sameKey(all, at, at + texts.size()), texts);
    at += texts.size();
  }
  EXPECT_EQ(at, all.size());
  // -1000 and 1999 are the lowest and highest ids that can occur; 2000 is just outside and must
  // give nothing.
  for (const std::int32_t id : {-1000, -1, 0, 777, 1999, 2000}) {
    SCOPED_TRACE(id);
    std::size_t expected = 0;
    for (const auto& [key, texts] : model)
      if (key.first == id) expected += texts.size();
    const auto owner = table.ReadById(id);
    ASSERT_EQ(owner.size(), expected);
    for (const auto& r : owner) EXPECT_EQ(r.Id, id);
    const auto byCode = table.ReadByCode(id, "tj");  // both spellings of one code
    const auto key = std::pair{id, static_cast<std::int32_t>(QtyCodeHash("TJ"))};
    EXPECT_EQ(sameKey(byCode, 0, byCode.size()),
              model.count(key) ? model[key] : std::multiset<std::string>{});
  }
  // Many owners at once give each owner's records as its own read does, in the same order:
  // owners next to one another, far apart (searched apart), without records, negative, and
  // more of them than one walk takes.
  std::vector<std::int32_t> dense, spread;
  // Goes ten ids past either end of the used range, so the 3020 owners include some that certainly
  // have no records.
  for (std::int32_t id = -1010; id < 2010; ++id) dense.push_back(id);
  // The step is 97 from an even id and 997 from an odd one, giving -1000, -903, 94, 191, 1188 and
  // 1285: close pairs with wide gaps between them.
  for (std::int32_t id = -1000; id < 2000; id += 97 + (id & 1) * 900) spread.push_back(id);
  const std::vector<std::vector<std::int32_t>> lists = {
      {5}, {-3, -2, 0, 1, 700}, {-2000, 1500, 3000}, dense, spread};
  for (const auto& ids : lists) {
    SCOPED_TRACE(ids.size());
    std::vector<std::pair<std::size_t, TMXTReportQtyRecordDynArray>> taken;
    table.ReadByIds(ids, [&](std::size_t k, TMXTReportQtyRecordDynArray&& records) {
      taken.emplace_back(k, std::move(records));
    });
    // The callback must run for owners without records too, once per id and in list order, because
    // `k` is how a caller matches the result to its owner.
    ASSERT_EQ(taken.size(), ids.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
      ASSERT_EQ(taken[k].first, k);
      ASSERT_EQ(taken[k].second, table.ReadById(ids[k])) << ids[k];
    }
    // The same into one array that already holds a record: each owner's stretch of it, in
    // owner order, one after another.
    TMXTReportQtyRecordDynArray all(1);
    // ends[k] is where owner k's stretch begins and ends[k + 1] where it stops. The first value is
    // 1 because the array already holds one record; an owner without records repeats the previous
    // end.
    std::vector<std::size_t> ends = {1};
    table.ReadByIdsInto(
        ids, &DecodeQtyRecord<TMXTReportQtyRecord>, [](TMXTReportQtyRecord r) { return r; }, all,
        [&](std::size_t k, std::size_t from, std::size_t to) {
          ASSERT_EQ(k + 1, ends.size());
          ASSERT_EQ(from, ends.back());
          ends.push_back(to);
        });
    ASSERT_EQ(ends.size(), ids.size() + 1);
    EXPECT_EQ(ends.back(), all.size());
    for (std::size_t k = 0; k < ids.size(); ++k)
      ASSERT_EQ(TMXTReportQtyRecordDynArray(all.begin() + static_cast<std::ptrdiff_t>(ends[k]),
                                            all.begin() + static_cast<std::ptrdiff_t>(ends[k + 1])),
                table.ReadById(ids[k]))
          << ids[k];
  }
}

TEST(QtyStore, ManyOwnersOfOnePartReadTogetherAndOthersAreRefused) {
  TTestTempFolder dir;
  TMXTEDOQtyManager1858_7 store;
  store.Open(dir / "ProjData.Qty");
  TMXTEDOQtyStoreWriter writer(store);
  // Owners 5, 13 and 21 share a part file (8 files: (8 + id) mod 8 == 5); 6 does not.
  for (std::int32_t id : {5, 13, 21, 6}) {
    writer.AddReportQty(true, Report(id, "TJ", id));
    writer.AddEDOQty(false, {id, 3, 1.5 * id, "e", ""});
  }
  std::map<std::int32_t, TMXTReportQtyRecordDynArray> reports;
  const std::vector<std::int32_t> ids = {5, 13, 21};
  store.ReadReportQtyForRows(true, ids, [&](std::size_t k, TMXTReportQtyRecordDynArray&& r) {
    reports[ids[k]] = std::move(r);
  });
  ASSERT_EQ(reports.size(), 3u);
  // The joint read must give the same records as asking for one owner at a time by the same
  // reduced reading.
  for (std::int32_t id : ids) EXPECT_EQ(reports[id], store.GetReportQtyForRows(true, id)) << id;
  std::vector<TMXTEDOQtyRecordDynArray> edo;
  store.ReadEDOQty(false, ids,
                   [&](std::size_t, TMXTEDOQtyRecordDynArray&& r) { edo.push_back(std::move(r)); });
  ASSERT_EQ(edo.size(), 3u);
  EXPECT_EQ(edo[2], store.GetEDOQty(false, 21));
  // Into one array, each record made into what the reader keeps of it.
  std::vector<double> quantities;
  std::map<std::int32_t, std::pair<std::size_t, std::size_t>> spans;
  const auto quantity = [](const TMXTReportQtyRecord& r) { return r.Quantity; };
  store.ReadReportQtyForRowsInto(true, ids, quantity, quantities,
                                 [&](std::size_t k, std::size_t from, std::size_t to) {
                                   spans[ids[k]] = {from, to};
                                 });
  ASSERT_EQ(spans.size(), 3u);
  for (std::int32_t id : ids) {
    // A half-open range, so its length is to - from. That length is checked before the loop uses
    // it to index the owner's records.
    const auto [from, to] = spans[id];
    ASSERT_EQ(to - from, reports[id].size()) << id;
    for (std::size_t i = from; i < to; ++i)
      EXPECT_EQ(quantities[i], reports[id][i - from].Quantity) << id;
  }
  const auto ignore = [](std::size_t, TMXTReportQtyRecordDynArray&&) {};
  // The ids must share a part and rise strictly: {5, 6} spans parts 5 and 6, {13, 5} goes down and
  // {13, 13} repeats an owner.
  for (const std::vector<std::int32_t>& wrong :
       std::vector<std::vector<std::int32_t>>{{5, 6}, {13, 5}, {13, 13}}) {
    EXPECT_THROW(store.ReadReportQtyForRows(true, wrong, ignore), EMXTQtyStoreException)
        << wrong[0] << "," << wrong[1];
    std::vector<double> none;
    EXPECT_THROW(store.ReadReportQtyForRowsInto(true, wrong, quantity, none,
                                                [](std::size_t, std::size_t, std::size_t) {}),
                 EMXTQtyStoreException);
    // The refusal has to come before anything is appended, so a caller's array is not left with
    // some owners' values in it.
    EXPECT_TRUE(none.empty());
  }
}

}  // namespace
}  // namespace mxt
