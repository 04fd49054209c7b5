/*
 * Exercises two logs kept in block-structured files: one holds a fixed-size change record per id,
 * the other a polygon region per tagged key. The tests that touch the disk use a temporary folder
 * of their own, change a log through its public calls, and then check either what the log returns
 * or the raw bytes it left. A log is closed, by Close or by leaving its scope, before its file is
 * read or opened again. The item helper puts a known number into the box, so that a test can tell
 * which of two changes a stored box came from.
 */
#include "projects/increment_log_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/test_temp_folder.h"
#include "model/core/model_exception.h"

namespace mxt {
namespace {

// Kind 19 and Value 3 are fixed, so a test can check that a merge leaves them alone. The box is
// one unit wide: 10 gives {10, 10, 10, 11, 11, 11}, and Extent[0] alone tells where an item came
// from.
TMXTIncrementLogItem Item(std::int32_t id, std::uint8_t state, std::int16_t flags, double box) {
  TMXTIncrementLogItem item;
  item.Id = id;
  item.Kind = 19;
  item.ChangeFlags = flags;
  item.Value = 3;
  item.Operation = state;
  item.Extent = {box, box, box, box + 1, box + 1, box + 1};
  return item;
}

// A file that cannot be opened gives an empty vector, because the iterator of a failed stream
// equals the end iterator at once.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. Binary mode matters on Windows, where text mode would write a byte of
// 10 as the pair 13 10 and shift every offset after it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Two changes of one id, and what the log keeps of them (no entry: state -1).
struct TMergeCase {
  std::uint8_t FirstState;
  std::int16_t FirstFlags;
  std::uint8_t SecondState;
  std::int16_t SecondFlags;
  // An int and not a byte like the states above, so that -1 can stand for "no entry".
  int KeptState;
  std::int16_t KeptFlags;
  double KeptBox;  // the box of the first item is 10, of the second 20
};

TEST(IncrementLogFile, MergesTwoChangesOfOneIdByStateAndFlags) {
  // States are 0 added, 1 changed and 2 removed. In the second row, flags 4 and 8 unite to 12 and
  // the removal brings its own box, 20. In the rows where state 1 or 0 comes second, the box stays
  // at 10.
  const TMergeCase cases[] = {
      {0, 12, 2, 12, -1, 0, 0},   // added then removed: leaves the log
      {1, 4, 2, 8, 2, 12, 20},    // changed then removed: removed, with the later box
      {2, 4, 1, 8, 1, 12, 10},    // removed then changed back: changed, the first box stays
      {2, 4, 0, 4, 1, 4, 10},     // removed then added again: changed
      {1, 4, 1, 8, 1, 12, 10},    // the same state twice: flags unite, nothing else moves
      {0, 12, 1, 12, 0, 12, 10},  // added then changed: still an addition
      {0, 4, 0, 4, 0, 4, 10},     // a repeat changes nothing
  };
  TTestTempFolder folder;
  TMXTIncrementLog log;
  log.Open(folder.Path() + "EDOIncrementLog.txt");
  std::int32_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.FirstState) << " then " << int(c.SecondState));
    // Each case gets its own id, 101 to 107, so the cases share one log without meeting each
    // other's entries.
    ++id;
    log.Add(Item(id, c.FirstState, c.FirstFlags, 10));
    log.Add(Item(id, c.SecondState, c.SecondFlags, 20));
    std::unique_ptr<TMXTIncrementLogItem> kept;
    ASSERT_EQ(log.TryGetItem(id, kept), c.KeptState >= 0);
    // When nothing was kept the pointer is still null, and the field checks below would
    // dereference it.
    if (!kept) continue;
    EXPECT_EQ(kept->Operation, c.KeptState);
    EXPECT_EQ(kept->ChangeFlags, c.KeptFlags);
    EXPECT_EQ(kept->Extent[0], c.KeptBox);
    EXPECT_EQ(kept->Kind, 19);
    EXPECT_EQ(kept->Value, 3);
  }
  // Seven ids were used and only the added-then-removed pair left no entry, so six remain.
  EXPECT_EQ(log.GetCount(), 6);
}

TEST(IncrementLogFile, ReadsBackTheSameAfterCloseAndReopen) {
  TTestTempFolder folder;
  const std::string path = folder.Path() + "WorksIncrementLog.txt";
  {
    TMXTIncrementLog log;
    log.Open(path);
    // Enough items for the tree and the allocator to take several pages.
    for (std::int32_t id = 2000; id > 0; --id) {
      TMXTIncrementLogItem item = Item(id, 1, 4, id);
      if (id % 2 == 0) item.Kind = -1;  // element-level items, stored without a box
      log.AddItem(item);
    }
    log.Remove(7);
    log.Remove(123456);  // absent: nothing happens
  }
  TMXTIncrementLog log;
  log.Open(path);
  ASSERT_EQ(log.GetCount(), 1999);
  EXPECT_FALSE(log.Contains(7));
  EXPECT_TRUE(log.Contains(8));
  const auto all = log.GetAll();
  ASSERT_EQ(all->Count(), 1999);
  // With id 7 gone, ids 1 to 6 sit at positions 0 to 5 and id 8 moves up to position 6. The last
  // of the 1999 positions, 1998, holds id 2000.
  EXPECT_EQ(all->Item(0).Id, 1);
  EXPECT_EQ(all->Item(6).Id, 8);
  EXPECT_EQ(all->Item(1998).Id, 2000);
  EXPECT_EQ(all->Item(1998).Kind, -1);
  // Id 2000 is even, so it went in with Kind -1. Its box started at 2000 when it was added, yet it
  // reads back as 0.
  EXPECT_EQ(all->Item(1998).Extent[0], 0);  // no box stored
  // Position 0 holds id 1, an odd id whose box is stored, and its far corner is 1 + 1 = 2.
  EXPECT_EQ(log.GetItemByIndex(0)->Extent[3], 2);
  EXPECT_EQ(log.GetItem(1999)->Extent[0], 1999);

  // RefreshItem finds the stored record by the Id of the item passed in and overwrites the other
  // fields. State 0 and box 0 go in, state 1 and box 9 come out.
  auto stale = std::make_unique<TMXTIncrementLogItem>(Item(9, 0, 0, 0));
  ASSERT_TRUE(log.RefreshItem(stale));
  EXPECT_EQ(stale->Operation, 1);
  EXPECT_EQ(stale->Extent[0], 9);

  // The message is checked as well as the type, which EXPECT_THROW cannot do. ADD_FAILURE covers
  // the path where nothing is thrown.
  try {
    log.GetItem(7);
    ADD_FAILURE() << "an absent id was found";
  } catch (const EMXTException& e) {
    EXPECT_STREQ(e.what(), "没有找到");
  }
  log.Clear();
  EXPECT_EQ(log.GetCount(), 0);
  // Closing and opening again shows that the clearing reached the file and not just the object in
  // memory. The Add after it shows that a cleared file still takes items.
  log.Close();
  log.Open(path);
  EXPECT_EQ(log.GetCount(), 0);
  log.Add(Item(5, 0, 12, 1));
  EXPECT_EQ(log.GetCount(), 1);
}

TEST(IncrementLogFile, AnEmptyLogHasTheTwelveByteGlobalArea) {
  TTestTempFolder folder;
  const std::string path = folder.Path() + "EDOIncrementLog.txt";
  {
    TMXTIncrementLog log;
    log.Open(path);
  }
  const auto bytes = FileBytes(path);
  // The global area starts at byte 20 and is 12 bytes long, so 32 bytes are the least the slices
  // below may touch.
  ASSERT_GE(bytes.size(), 32u);
  // The header opens with eight characters, followed by the size of the global area as a
  // little-endian 32-bit number: 12, 0, 0, 0.
  const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 12);
  const std::vector<std::uint8_t> expectedHead = {'H', 'Q', 'B', '0', '0', '0',
                                                  '0', '1', 12,  0,   0,   0};
  EXPECT_EQ(head, expectedHead);
  // The last eight bytes of the area, at offsets 24 and 28 of the file, are the two root numbers.
  // Both are 0 while the log has no items.
  const std::vector<std::uint8_t> global(bytes.begin() + 20, bytes.begin() + 32);
  const std::vector<std::uint8_t> expectedGlobal = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(global, expectedGlobal);

  // Once items are stored, both roots are written back into the area.
  {
    TMXTIncrementLog log;
    log.Open(path);
    log.Add(Item(1, 0, 12, 0));
  }
  const auto after = FileBytes(path);
  std::int32_t treeRoot = 0;
  std::int32_t blockRoot = 0;
  // Copying with memcpy avoids reading an int through a pointer that may not be aligned for it.
  std::memcpy(&treeRoot, after.data() + 24, 4);
  std::memcpy(&blockRoot, after.data() + 28, 4);
  EXPECT_GT(treeRoot, 0);
  EXPECT_GT(blockRoot, 0);
  // The item tree and the block store start from separate pages, so equal roots would mean that
  // one had overwritten the other.
  EXPECT_NE(treeRoot, blockRoot);
}

TEST(IncrementLogFile, AForeignOrCutFileIsReplacedByAnEmptyLog) {
  TTestTempFolder folder;
  const std::string path = folder.Path() + "FloorIncrementLog.txt";
  std::vector<std::uint8_t> sound;
  {
    TMXTIncrementLog log;
    log.Open(path);
    log.Add(Item(1, 0, 12, 0));
  }
  // Taken only after the scope above has closed the log, so the bytes include the item and the
  // final roots.
  sound = FileBytes(path);
  std::vector<std::uint8_t> otherSize = sound;
  // Byte 8 is the low byte of the size 12. The rest of the file stays as the log wrote it, so this
  // case tests the size check alone.
  otherSize[8] = 16;  // a block store with another global data size
  // The third file ends at byte 10, in the middle of the size field at bytes 8 to 11, so its first
  // eight bytes match and the header is still incomplete.
  const std::vector<std::vector<std::uint8_t>> files = {
      {},
      {'n', 'o', 't', ' ', 'a', ' ', 'l', 'o', 'g'},
      std::vector<std::uint8_t>(sound.begin(), sound.begin() + 10),
      otherSize,
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    WriteBytes(path, files[i]);
    TMXTIncrementLog log;
    log.Open(path);
    // The file with the other size still carries the item with id 1, so a count of 0 shows that
    // the old contents were dropped and not taken over.
    EXPECT_EQ(log.GetCount(), 0);
    // The log is still in scope here, so it has to be closed by hand before its file is read.
    log.Close();
    const auto bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes[8], 12);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[21], 1);
  }
}

TEST(IncrementLogFile, ADamagedRootIsAClearFailureNotACrash) {
  TTestTempFolder folder;
  const std::string path = folder.Path() + "EDOIncrementLog.txt";
  {
    TMXTIncrementLog log;
    log.Open(path);
    log.Add(Item(1, 0, 12, 0));
  }
  auto bytes = FileBytes(path);
  // Page 16777215 lies far beyond the end of a file that holds one item, so following this root
  // cannot reach a real page.
  const std::int32_t farPage = 0x00FFFFFF;
  std::memcpy(bytes.data() + 24, &farPage, 4);
  WriteBytes(path, bytes);
  TMXTIncrementLog log;
  // The test leaves open which of the three calls notices the bad root. Any of them may throw, and
  // any standard exception will do.
  EXPECT_THROW(
      {
        log.Open(path);
        log.GetCount();
        log.Add(Item(2, 0, 12, 0));
      },
      std::exception);
}

// The log here was never opened; both reading and adding must throw instead of working on nothing.
TEST(IncrementLogFile, AClosedLogRefusesWork) {
  TMXTIncrementLog log;
  EXPECT_THROW(log.GetCount(), EMXTException);
  EXPECT_THROW(log.Add(Item(1, 0, 0, 0)), EMXTException);
}

TEST(FloorIncrementLog, MakeKeyTagsTheTopFourBitsByElementType) {
  struct TCase {
    std::int32_t Id;
    std::int32_t ElementType;
    std::uint32_t Key;
  };
  // A key is the low 28 bits of the id with a tag above them. For id 0x12345678 and type 69 the
  // low bits are 0x2345678 and the tag is 2, giving 0x22345678. The id's own top four bits are
  // lost, so two ids that differ only there share a key for the same type.
  const TCase cases[] = {
      {5, 0, 0x00000005u},   {5, 1, 0x00000005u},           {5, 51, 0x30000005u},
      {5, 69, 0x20000005u},  {5, 15, 0x70000005u},          {0x7FFFFFFF, 0, 0x0FFFFFFFu},
      {-1, 51, 0x3FFFFFFFu}, {0x12345678, 69, 0x22345678u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(TMXTFloorIncrementLog::MakeKey(c.Id, c.ElementType)),
              c.Key)
        << c.Id << " of type " << c.ElementType;
  }
}

// Key 0x30000005, size 10, then a multipolygon holding one polygon without vertices.
const std::vector<std::uint8_t> kFloorRecord = {0x05, 0x00, 0x00, 0x30, 0x0A, 0x00,
                                                0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                                0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

TEST(FloorIncrementLog, StoredRecordMatchesTheByteFixture) {
  auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
  polygon->Add(geom::THVNPolygon2d());
  // The key is passed ready-made here: tag 3 over id 5, the value MakeKey gives for id 5 of type
  // 51.
  const auto item = TMXTFloorIncrementLog::NewItem(0x30000005, std::move(polygon));
  const std::string record = TMXTFloorIncrementLog::SaveItem(*item);
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.end()), kFloorRecord);

  const auto back = TMXTFloorIncrementLog::LoadItem(kFloorRecord.data(), kFloorRecord.size());
  EXPECT_EQ(back->GetKey(), 0x30000005);
  // A polygon without vertices still counts as one polygon after the round trip.
  EXPECT_EQ(back->GetPolygon().GetCount(), 1);

  // A size running past the block, a short header, or a region that does not decode.
  auto pastBlock = kFloorRecord;
  // The record has 10 bytes after its 8-byte header, so a size of 11 asks for one byte too many.
  pastBlock[4] = 11;
  auto negative = kFloorRecord;
  // Byte 7 is the highest byte of the size, and setting its top bit makes the size negative when
  // read as a signed number.
  negative[7] = 0x80;
  auto badRegion = kFloorRecord;
  badRegion[8] = 9;  // unknown layout
  const std::vector<std::vector<std::uint8_t>> bad = {
      pastBlock, negative, badRegion,
      std::vector<std::uint8_t>(kFloorRecord.begin(), kFloorRecord.begin() + 7)};
  for (const auto& bytes : bad) {
    EXPECT_THROW(TMXTFloorIncrementLog::LoadItem(bytes.data(), bytes.size()), EMXTException);
  }
}

TEST(FloorIncrementLog, AddReplacesTheRegionOfAKeyAndReadsBackAfterReopen) {
  TTestTempFolder folder;
  const std::string path = folder.Path() + "FloorIncrementLog.txt";
  // Builds one triangle per polygon asked for. The second vertex lies at 1000, 2000, 3000 and so
  // on, so the count and a single X value identify a region.
  auto region = [](int polygons) {
    auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
    for (int i = 0; i < polygons; ++i) {
      geom::THVNPolygon2d p;
      p.AddLinePoint({0, 0});
      p.AddLinePoint({1000.0 * (i + 1), 0});
      p.AddLinePoint({0, 500});
      polygon->Add(p);
    }
    return polygon;
  };
  {
    TMXTFloorIncrementLog log;
    log.Open(path);
    const std::int32_t key = TMXTFloorIncrementLog::MakeKey(42, 51);
    log.Add(*TMXTFloorIncrementLog::NewItem(key, region(1)));
    log.Add(*TMXTFloorIncrementLog::NewItem(key, region(3)));
    log.Add(*TMXTFloorIncrementLog::NewItem(TMXTFloorIncrementLog::MakeKey(42, 0), region(2)));
    // Three adds but two keys: the second add replaced the region of the first, and id 42 without
    // a tag is a separate key.
    EXPECT_EQ(log.GetCount(), 2);
  }
  TMXTFloorIncrementLog log;
  log.Open(path);
  EXPECT_EQ(log.GetCount(), 2);
  // An absent key gives null here, whereas GetItem of the increment log above throws.
  EXPECT_EQ(log.GetItem(7), nullptr);
  const auto item = log.GetItem(TMXTFloorIncrementLog::MakeKey(42, 51));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->GetPolygon().GetCount(), 3);
  // Polygon 2 of region(3) was built with i = 2, so its second vertex is at 1000 * 3. The
  // one-triangle region stored first has no such polygon.
  EXPECT_EQ(item->GetPolygon().GetItems(2).Point(1).X, 3000);
  ASSERT_EQ(log.GetItem(42)->GetPolygon().GetCount(), 2);
  log.Clear();
  EXPECT_EQ(log.GetCount(), 0);
}

}  // namespace
}  // namespace mxt
