#include "engine/impl/model_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/stream.h"
#include "base/zlib_stream.h"
#include "engine/engine.h"
#include "engine/impl/file_hooks.h"
#include "engine/impl/inflating_stream.h"
#include "platform/heap_policy.h"
#include "platform/model_fixture.h"
#include "platform/model_stream.h"
#include "platform/zeb_exception.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<IZEBEngine> Engine() {
  std::shared_ptr<IZEBEngine> engine;
  ZEBCreateEngine(&engine);
  return engine;
}

std::string StreamBytes(IZEBModel& model) {
  base::TMemoryStream stream;
  TZEBModelStreamBuilder::WriteToStream(stream, model);
  return stream.ToString();
}

template <class T>
T At(const std::string& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// A file of the model file format around a body (by default a zlib body, format 1), with a
// correct header (CRC included) that claims the given inflated size.
std::string WrapBody(std::string_view body, std::uint64_t claimedSize, std::uint32_t format = 1) {
  std::string bytes("\x89ZEB\r\n\x1A\n", 8);
  auto put = [&bytes](auto value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  put(format);
  put(std::uint64_t{body.size()});
  put(claimedSize);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), 28);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), body.size());
  put(static_cast<std::uint32_t>(crc));
  return bytes.append(body);
}

// The same around any stream bytes deflated as one piece, claiming the stream's own size by
// default.
std::string Wrap(std::string_view stream, std::optional<std::uint64_t> claimedSize = {}) {
  return WrapBody(base::ZCompress(stream, 1), claimedSize.value_or(stream.size()));
}

// A zlib body of the stream deflated at level with a sync flush (an empty stored block,
// 00 00 FF FF) after every piece bytes.
std::string DeflateInPieces(std::string_view stream, std::size_t piece, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, level), Z_OK);
  std::string out;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t count = std::min(piece, stream.size() - at);
    const bool last = at + count == stream.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + at));
    z.avail_in = static_cast<uInt>(count);
    do {
      char buffer[1 << 16];
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof(buffer);
      deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
      out.append(buffer, sizeof(buffer) - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// Raw deflate (no zlib wrapper) of bytes, complete on its own.
std::string RawDeflate(std::string_view bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::string RawInflate(std::string_view bytes, std::size_t size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  EXPECT_EQ(z.avail_out, 0u);
  inflateEnd(&z);
  return out;
}

// A piece of a format-2 body: its deflated bytes and the sizes its table entry gives.
struct TBodyPiece {
  std::string Deflated;
  std::uint32_t StoredSize;
  std::uint32_t StreamSize;
};

// The stream cut every `piece` bytes, each part deflated on its own, with true table entries.
std::vector<TBodyPiece> PiecesOf(std::string_view stream, std::size_t piece) {
  std::vector<TBodyPiece> pieces;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::string_view part = stream.substr(at, piece);
    std::string deflated = RawDeflate(part);
    const auto stored = static_cast<std::uint32_t>(deflated.size());
    pieces.push_back({std::move(deflated), stored, static_cast<std::uint32_t>(part.size())});
  }
  return pieces;
}

// A format-2 body: the pieces, their table, their count (count overrides the true one).
std::string PiecesBody(const std::vector<TBodyPiece>& pieces,
                       std::optional<std::uint32_t> count = {}) {
  std::string body;
  auto put = [&body](std::uint32_t value) {
    body.append(reinterpret_cast<const char*>(&value), sizeof(value));
  };
  for (const TBodyPiece& piece : pieces) body += piece.Deflated;
  for (const TBodyPiece& piece : pieces) {
    put(piece.StoredSize);
    put(piece.StreamSize);
  }
  put(count.value_or(static_cast<std::uint32_t>(pieces.size())));
  return body;
}

std::size_t CountOf(std::string_view bytes, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(what); at != std::string_view::npos;
       at = bytes.find(what, at + 1))
    ++count;
  return count;
}

// A model whose stream (about 3.5 MB) is large enough to be inflated beside its reading:
// numbers, texts with and without GBK characters, and integers of -65536, whose bytes
// (00 00 FF FF) are the mark a sync flush leaves, so a stored body holds marks inside blocks.
std::shared_ptr<IZEBModel> BuildLargeModel(IZEBEngine& engine) {
  auto model = engine.CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("Items");
  auto& fields = table->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(TZEBFieldKind::fkNormalData, "I", TZEBDataType::dtInteger);
  fields.Add(TZEBFieldKind::fkNormalData, "D", TZEBDataType::dtFloat);
  fields.Add(TZEBFieldKind::fkNormalData, "S", TZEBDataType::dtShortString);
  fields.Add(TZEBFieldKind::fkNormalData, "T", TZEBDataType::dtString);
  model->SetState(TZEBState::Load);
  for (int i = 1; i <= 40000; ++i) {
    auto row = table->Append(table->NewRecord());
    row->SetAsInteger("I", i % 4000 == 0 ? -65536 : i * 7);
    row->SetAsFloat("D", i * 0.25);
    if (i % 3 != 0) row->SetAsString("S", test::Numbered(i % 2 ? "构件" : "beam ", i));
    row->SetAsString("T", test::Numbered("墙 wall of the floor with a longer text ", i * 13));
  }
  return model;
}

class ModelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           (test::Numbered("model_file_", ::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
    FEngine = Engine();
    FSample = test::BuildSampleModel(*FEngine);
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string Path(const std::string& name) const { return (FDir / name).string(); }

  // Loading must fail with a message starting with `expected` and leave the model empty,
  // even one that held a whole model before.
  void ExpectRefused(const std::function<void(IZEBModel&)>& load, const std::string& expected) {
    auto target = test::BuildSampleModel(*FEngine);
    try {
      load(*target);
      ADD_FAILURE() << "loaded; expected " << expected;
    } catch (const EZEBException& error) {
      EXPECT_EQ(error.Message().substr(0, expected.size()), expected) << error.Message();
    }
    EXPECT_EQ(target->DatabaseCount(), 0);
    EXPECT_TRUE(target->Props() == TZEBModelProps());
    EXPECT_EQ(target->ExtPropDefs()->Count(), 0);
  }

  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FDir)) names.push_back(entry.path().string());
    return names;
  }

  fs::path FDir;
  std::shared_ptr<IZEBEngine> FEngine;
  std::shared_ptr<IZEBModel> FSample;
};

TEST_F(ModelFile, SavedModelLoadsBackWhole) {
  const std::string path = Path("Sample.ZEB");
  FEngine->GetSaver()->Save(path, *FSample, true, true);
  auto copy = FEngine->CreateModel(false);
  FEngine->GetLoader()->Load(path, *copy, 0);
  EXPECT_EQ(copy->State(), TZEBState::Load);
  test::ExpectSameModel(*FSample, *copy);
  copy->SetState(TZEBState::Ready);

  // Saving over the file replaces it.
  auto empty = FEngine->CreateModel(false);
  SaveModelFile(path, *empty);
  LoadModelFile(path, *copy);
  EXPECT_EQ(copy->DatabaseCount(), 0);
}

// The header, then the model stream in pieces that each inflate alone (a small model's in
// one, a large one's in several), then the table of the pieces' sizes and their count.
TEST_F(ModelFile, FileIsHeaderThenTheModelStreamInPiecesThenTheirTable) {
  for (const auto& model : {FSample, BuildLargeModel(*FEngine)}) {
    const std::string expected = StreamBytes(*model);
    const std::string bytes = BuildModelFileBytes(*model);
    ASSERT_GE(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89ZEB\r\n\x1A\n", 8));
    EXPECT_EQ(At<std::uint32_t>(bytes, 8), 2u);
    EXPECT_EQ(At<std::uint64_t>(bytes, 12), bytes.size() - 32);
    EXPECT_EQ(At<std::uint64_t>(bytes, 20), expected.size());
    // The CRC covers the header's first 28 bytes and the body.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), 28);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()) + 32, bytes.size() - 32);
    EXPECT_EQ(At<std::uint32_t>(bytes, 28), static_cast<std::uint32_t>(crc));

    const auto count = At<std::uint32_t>(bytes, bytes.size() - 4);
    EXPECT_EQ(count, expected.size() > (3u << 20) ? (expected.size() + 131071) / 131072 : 1u);
    const std::size_t table = bytes.size() - 4 - std::size_t{count} * 8;
    std::string stream;
    std::size_t at = 32;
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto stored = At<std::uint32_t>(bytes, table + i * 8);
      const auto inflated = At<std::uint32_t>(bytes, table + i * 8 + 4);
      stream += RawInflate(std::string_view(bytes).substr(at, stored), inflated);
      at += stored;
    }
    EXPECT_EQ(at, table);
    EXPECT_EQ(stream, expected);
  }
}

TEST_F(ModelFile, DamagedTruncatedOrForeignFilesAreRefusedAndLeaveTheModelEmpty) {
  const std::string good = BuildModelFileBytes(*FSample);
  const std::string damaged = "模型文件[x]已损坏或不完整";
  const std::string foreign = "文件[x]不是ZEB模型文件";
  auto flip = [&good](std::size_t offset) {
    std::string bytes = good;
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x10);
    return bytes;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
  };
  const TCase cases[] = {
      {"empty file", "", foreign},
      {"text file", "ID,Name\r\n1,a\r\n", foreign},
      {"zip archive", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(40, '\0'), foreign},
      {"magic only", good.substr(0, 8), damaged},
      {"header only", good.substr(0, 32), damaged},
      {"cut in the body", good.substr(0, good.size() / 2), damaged},
      {"last byte missing", good.substr(0, good.size() - 1), damaged},
      {"trailing bytes", good + "x", damaged},
      {"flipped magic", flip(1), foreign},
      {"flipped format", flip(8), "模型文件[x]的格式版本"},
      {"flipped stored size", flip(12), damaged},
      {"flipped stream size", flip(20), damaged},
      {"flipped CRC", flip(30), damaged},
      {"flipped first body byte", flip(32), damaged},
      {"flipped middle byte", flip(good.size() / 2), damaged},
      {"flipped last byte", flip(good.size() - 1), damaged},
      {"stream with a foreign header",
       Wrap("\x03"
            "abc"
            "\x05"
            "2.3.8"),
       damaged},
      {"stream cut short", Wrap(StreamBytes(*FSample).substr(0, 100)), damaged},
      {"stream followed by more", Wrap(StreamBytes(*FSample) + "more"), damaged},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectRefused([&](IZEBModel& model) { ParseModelFileBytes(c.Bytes, model, "x"); }, c.Expected);
    // A read of one table refuses the same files: the CRC covers the whole body. Only bytes
    // after the end of a stream whose CRC is right lie beyond what it reads.
    if (std::string_view(c.Name) != "stream followed by more")
      ExpectRefused(
          [&](IZEBModel& model) {
            ParseModelFileTables(c.Bytes, model, {{"DB", "Master"}}, "x");
          },
          c.Expected);
  }
}

// Pieces made elsewhere load when they match their table; pieces that do not — a table that
// does not add up, a piece that gives more or less than its size or takes more or less than
// its bytes — are refused as damaged and leave the model empty, whether the stream is small
// (inflated whole first) or large (read while its pieces are inflated on other threads).
TEST_F(ModelFile, PiecesThatDoNotMatchTheirTableAreRefused) {
  const std::string damaged = "模型文件[x]已损坏或不完整：压缩数据已损坏";
  for (const auto& model : {FSample, BuildLargeModel(*FEngine)}) {
    const std::string stream = StreamBytes(*model);
    const bool large = stream.size() > (3u << 20);
    SCOPED_TRACE(large ? "large" : "small");
    const std::vector<TBodyPiece> good = PiecesOf(stream, large ? 256 * 1024 : 100);
    ASSERT_GE(good.size(), 4u);
    auto file = [&](const std::vector<TBodyPiece>& pieces, std::optional<std::uint32_t> count = {}) {
      return WrapBody(PiecesBody(pieces, count), stream.size(), 2);
    };
    auto changed = [&](const std::function<void(std::vector<TBodyPiece>&)>& change) {
      std::vector<TBodyPiece> pieces = good;
      change(pieces);
      return file(pieces);
    };
    auto copy = FEngine->CreateModel(false);
    ParseModelFileBytes(file(good), *copy, "x");
    test::ExpectSameModel(*model, *copy);

    const std::size_t late = good.size() - 2;
    struct TCase {
      const char* Name;
      std::string Bytes;
      bool Table;  // found wrong from the table alone, so a read of one table refuses it too
    };
    const TCase cases[] = {
        {"a count of 0", file(good, 0), true},
        {"count beyond the body", file(good, 0x10000000), true},
        {"count one short", file(good, static_cast<std::uint32_t>(good.size() - 1)), true},
        {"stream sizes short of the header's", changed([](auto& p) { --p.back().StreamSize; }),
         true},
        {"a piece of nothing", changed([](auto& p) { p.insert(p.begin() + 1, {"", 0, 0}); }),
         true},
        {"a piece giving less than its size",
         changed([&](auto& p) { ++p[late].StreamSize, --p[late + 1].StreamSize; }), false},
        {"a piece giving more than its size",
         changed([&](auto& p) { --p[late].StreamSize, ++p[late + 1].StreamSize; }), false},
        {"a piece taking a byte of the next",
         changed([&](auto& p) { ++p[late].StoredSize, --p[late + 1].StoredSize; }), false},
        {"a piece cut short", changed([&](auto& p) {
           p[late].Deflated.pop_back();
           --p[late].StoredSize;
         }),
         false},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      ExpectRefused([&](IZEBModel& target) { ParseModelFileBytes(c.Bytes, target, "x"); },
                    damaged);
      if (c.Table)
        ExpectRefused(
            [&](IZEBModel& target) {
              ParseModelFileTables(c.Bytes, target, {{"DB", "Items"}}, "x");
            },
            damaged);
    }
  }
}

// The model stream up to the end of the named tables' record blocks.
std::size_t EndOfTables(const std::string& stream,
                        const std::vector<std::pair<std::string, std::string>>& tables) {
  auto model = Engine()->CreateModel(false);
  base::TMemoryStream in = base::TMemoryStream::View(stream);
  TZEBModelStreamBuilder::ReadFromStreamUpTo(in, *model, tables);
  return static_cast<std::size_t>(in.Position());
}

// A read of the floor table gives the rows a whole load gives, also where the table lies
// beyond the first piece inflated; a stream that ends before the table or inside it is refused
// as damaged, never read as a shorter table; a file without the table reads without it.
TEST_F(ModelFile, ATableReadGivesTheWholeLoadsRowsOrRefusesTheFile) {
  const std::vector<std::pair<std::string, std::string>> floor = {{"Business", "Floor"}};
  auto front = test::BuildFloorModel(*FEngine, 100);
  auto behind = test::BuildFloorModel(*FEngine, 40000, true);  // 2.6 MB of elements first
  const std::string frontStream = StreamBytes(*front), behindStream = StreamBytes(*behind);
  const std::size_t frontDict = EndOfTables(frontStream, {{"Business", "Dict"}});
  const std::size_t frontFloor = EndOfTables(frontStream, floor);
  const std::size_t behindFloor = EndOfTables(behindStream, floor);
  ASSERT_GT(behindFloor, std::size_t{2} << 20);
  const std::string damaged = "模型文件[x]已损坏或不完整";
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::shared_ptr<IZEBModel> Source;  // null: refused
    int Elements = 0;                   // element rows read along
  };
  const TCase cases[] = {
      {"floor table in front", BuildModelFileBytes(*front), front, 0},
      {"floor table behind the elements", BuildModelFileBytes(*behind), behind, 40000},
      {"stream cut before the floor table", Wrap(frontStream.substr(0, frontDict - 1)), nullptr},
      {"stream cut at the floor table", Wrap(frontStream.substr(0, frontDict)), nullptr},
      {"stream cut inside the floor table", Wrap(frontStream.substr(0, frontFloor - 1)), nullptr},
      {"stream cut inside the floor table behind the elements",
       Wrap(behindStream.substr(0, behindFloor - 3)), nullptr},
      {"stream cut right after the floor table", Wrap(frontStream.substr(0, frontFloor)), front},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Source) {
      ExpectRefused([&](IZEBModel& model) { ParseModelFileTables(c.Bytes, model, floor, "x"); },
                    damaged);
      continue;
    }
    auto model = FEngine->CreateModel(false);
    ParseModelFileTables(c.Bytes, *model, floor, "x");
    EXPECT_EQ(model->State(), TZEBState::Load);
    test::ExpectSameRecords(*c.Source->FindTable("Business", "Floor"),
                            *model->FindTable("Business", "Floor"));
    EXPECT_EQ(model->FindTable("Business", "Element")->Count(), c.Elements);
    EXPECT_EQ(model->FindTable("Other", "Late")->Count(), 0);
  }
  // A file without the table: the design only, no records of any table.
  auto model = FEngine->CreateModel(false);
  ParseModelFileTables(BuildModelFileBytes(*FSample), *model, floor, "x");
  EXPECT_EQ(model->FindTable("Business", "Floor"), nullptr);
  EXPECT_EQ(model->FindTable("DB", "Master")->Count(), 0);
  // On disk through the engine's loader, with the file's own errors.
  const std::string path = Path("Floor.ZEB");
  FEngine->GetSaver()->Save(path, *behind, true, true);
  FEngine->GetLoader()->LoadTables(path, *model, floor);
  test::ExpectSameRecords(*behind->FindTable("Business", "Floor"),
                          *model->FindTable("Business", "Floor"));
  ExpectRefused(
      [&](IZEBModel& target) { FEngine->GetLoader()->LoadTables(Path("No.ZEB"), target, floor); },
      "模型文件[" + Path("No.ZEB") + "]不存在");
}

// The inflated size in the header is the file's claim: with a correct CRC it must still
// be refused before anything is inflated when it is 0, beyond the ceiling, or more than the
// deflated body could hold.
TEST_F(ModelFile, UntrustworthyInflatedSizesAreRefusedBeforeInflating) {
  const std::string stream = StreamBytes(*FSample);
  // 16 MiB of zeros deflate to a few KiB: a small bomb. Random bytes do not shrink, so
  // their body could hold a claim just above the ceiling.
  const std::string zeros(16u << 20, '\0');
  std::string noise(kMaxModelStreamSize / 1000, '\0');
  std::mt19937 random(3);
  for (char& c : noise) c = static_cast<char>(random());
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Size;
  };
  const TCase cases[] = {
      {"size 0", Wrap(stream, 0), "0"},
      {"size 0 over a bomb", Wrap(zeros, 0), "0"},
      {"4 GiB", Wrap(stream, std::uint64_t{1} << 32), "4294967296"},
      {"just above the ceiling", Wrap(noise, kMaxModelStreamSize + 1), "1073741825"},
      {"more than the body can hold", Wrap(stream, stream.size() * 2000),
       std::to_string(stream.size() * 2000)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectRefused([&](IZEBModel& model) { ParseModelFileBytes(c.Bytes, model, "x"); },
                  "模型文件[x]已损坏或不完整：解压后大小" + c.Size + "字节不可信");
  }
}

// A stream padded with zeros inflates about 1000 times its stored size; real streams shrink
// to a small fraction of that, so a claim past the bound is refused unread.
TEST_F(ModelFile, AStreamClaimingMoreThanARealModelShrinksIsRefused) {
  const std::string padded = Wrap(StreamBytes(*FSample) + std::string(8u << 20, '\0'));
  ExpectRefused([&](IZEBModel& model) { ParseModelFileBytes(padded, model, "x"); },
                "模型文件[x]已损坏或不完整：解压后大小");
  EXPECT_NO_THROW(ParseModelFileBytes(Wrap(StreamBytes(*FSample)), *FEngine->CreateModel(false)));
}

// A file whose header is foreign, or does not fit the file's size, is refused from its header
// and never read whole. The files are sparse (1.9 GiB to the file system, next to nothing on
// disk) and are loaded in a child process whose address space could not hold them.
TEST_F(ModelFile, AFileIsRefusedFromItsHeaderBeforeItIsRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own allocator cannot live under an address-space limit";
#endif
  const std::uint64_t size = std::uint64_t{1900} << 20;
  const std::string foreign = Path("Foreign.ZEB"), grown = Path("Grown.ZEB");
  base::AtomicWriteFile(foreign, "PK\x03\x04 not a model");
  SaveModelFile(grown, *FSample);
  fs::resize_file(foreign, size);
  fs::resize_file(grown, size);
  auto loadUnderLimit = [&](const std::string& path, const std::string& expected) -> int {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) return 3;
    std::fclose(statm);
    const auto limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (100u << 20);
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) return 4;
    auto target = FEngine->CreateModel(false);
    try {
      FEngine->GetLoader()->Load(path, *target, 0);
    } catch (const EZEBException& error) {
      return error.Message().rfind(expected, 0) == 0 ? 0 : 1;
    } catch (...) {
      return 2;
    }
    return 5;
  };
  EXPECT_EXIT(std::_Exit(loadUnderLimit(foreign, "文件[" + foreign + "]不是ZEB模型文件")),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(loadUnderLimit(grown, "模型文件[" + grown + "]已损坏或不完整")),
              ::testing::ExitedWithCode(0), "");
}

// Memory that runs out in the middle of a load is the engine's error, not std::bad_alloc.
// The child process gets an address-space limit that a 128 MiB stream cannot fit in. The
// body (1.5 MiB of noise) is large enough for the claim to be believed.
TEST_F(ModelFile, RunningOutOfMemoryIsReportedAsTheEnginesError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own allocator cannot live under an address-space limit";
#endif
  std::string noise(3u << 19, '\0');
  std::mt19937 random(5);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string file = Wrap(noise, std::uint64_t{128} << 20);
  auto target = FEngine->CreateModel(false);
  // Runs in the child: 0 when the load fails with the engine's message and an empty model.
  auto loadUnderLimit = [&]() -> int {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) return 3;
    std::fclose(statm);
    const auto limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (48u << 20);
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) return 4;
    try {
      ParseModelFileBytes(file, *target, "big.ZEB");
    } catch (const EZEBException& error) {
      return error.Message() == "内存不足，不能读取模型文件[big.ZEB]" &&
                     target->DatabaseCount() == 0
                 ? 0
                 : 1;
    } catch (...) {
      return 2;
    }
    return 5;
  };
  EXPECT_EXIT(std::_Exit(loadUnderLimit()), ::testing::ExitedWithCode(0), "");
}

// A large stream is inflated piece by piece beside its reading: whatever way its body was
// deflated — as saves do, as one piece, in pieces whose marks also stand inside stored
// blocks — it loads to the same model.
TEST_F(ModelFile, ALargeStreamLoadsTheSameWhateverWayItWasDeflated) {
  auto large = BuildLargeModel(*FEngine);
  const std::string stream = StreamBytes(*large);
  ASSERT_GT(stream.size(), 3u << 20);
  const std::string stored = DeflateInPieces(stream, 256 * 1024, 0);
  const std::size_t flushes = stream.size() / (256 * 1024);
  ASSERT_GT(CountOf(stored, std::string_view("\0\0\xFF\xFF", 4)), flushes);
  const std::pair<const char*, std::string> files[] = {
      {"saved", BuildModelFileBytes(*large)},
      {"one piece", Wrap(stream)},
      {"pieces of 64 KiB", WrapBody(DeflateInPieces(stream, 64 * 1024, 6), stream.size())},
      {"stored pieces", WrapBody(stored, stream.size())},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto copy = FEngine->CreateModel(false);
    ParseModelFileBytes(bytes, *copy, "x");
    test::ExpectSameModel(*large, *copy);
  }
}

// A stream the heap would map on its own is inflated into a mapping made for it: saved in
// pieces, deflated as one zlib stream with flushes or without any, it loads whole. Texts of
// letters that do not repeat in runs keep the body within the ratio a stream may claim.
TEST_F(ModelFile, AStreamInflatedOutsideTheHeapLoadsWhole) {
  auto model = FEngine->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("Items");
  table->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  table->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "T", TZEBDataType::dtString);
  model->SetState(TZEBState::Load);
  std::mt19937 random(5);
  std::string letters(1 << 20, 'a');
  for (char& c : letters) c = static_cast<char>('a' + random() % 26);
  for (int i = 0; i < 33; ++i) {
    std::rotate(letters.begin(), letters.begin() + 4099, letters.end());
    table->Append(table->NewRecord())->SetAsString("T", letters);
  }
  model->SetState(TZEBState::Ready);
  const std::string stream = StreamBytes(*model);
  ASSERT_GT(stream.size(), base::kOwnMappingSize);
  const std::pair<const char*, std::string> files[] = {
      {"saved", BuildModelFileBytes(*model)},
      {"one piece", Wrap(stream)},
      {"pieces of 4 MiB", WrapBody(DeflateInPieces(stream, 4 << 20, 1), stream.size())},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto copy = FEngine->CreateModel(false);
    ParseModelFileBytes(bytes, *copy, "x");
    test::ExpectSameModel(*model, *copy);
  }
}

// A large file damaged in its stream or its deflated body is refused with the message a
// file of one piece gets, and leaves the model empty.
TEST_F(ModelFile, ALargeDamagedFileIsRefusedAsInOnePiece) {
  const std::string stream = StreamBytes(*BuildLargeModel(*FEngine));
  const std::string cut = stream.substr(0, stream.size() - 1000);
  std::string message;
  try {
    ParseModelFileBytes(Wrap(cut), *FEngine->CreateModel(false), "x");
  } catch (const EZEBException& error) {
    message = error.Message();
  }
  ASSERT_EQ(message.rfind("模型文件[x]已损坏或不完整：", 0), 0u) << message;
  ExpectRefused(
      [&](IZEBModel& model) {
        ParseModelFileBytes(WrapBody(DeflateInPieces(cut, 64 * 1024, 1), cut.size()), model, "x");
      },
      message);

  const std::string body = DeflateInPieces(stream, 64 * 1024, 1);
  std::string late = body, adler = body;
  late[body.size() * 3 / 4] = static_cast<char>(late[body.size() * 3 / 4] ^ 0x5A);
  adler.back() = static_cast<char>(adler.back() ^ 1);
  for (const std::string* damaged : {&late, &adler}) {
    ExpectRefused(
        [&](IZEBModel& model) {
          ParseModelFileBytes(WrapBody(*damaged, stream.size()), model, "x");
        },
        "模型文件[x]已损坏或不完整：压缩数据已损坏");
  }
}

// A large file whose CRC fails is refused as damaged and nothing more, before its pieces or
// its stream are heard, wherever the damage lies: its pieces are inflated while the CRC is
// worked out, and what they find must not be what is reported.
TEST_F(ModelFile, ALargeFileFailingItsCrcIsRefusedBeforeItsPiecesAreHeard) {
  const std::string damaged = "模型文件[x]已损坏或不完整";
  const std::string good = BuildModelFileBytes(*BuildLargeModel(*FEngine));
  ASSERT_EQ(At<std::uint32_t>(good, 8), 2u);
  const std::size_t count = At<std::uint32_t>(good, good.size() - 4);
  ASSERT_GE(count, 4u);  // inflated beside the reading
  const std::size_t table = good.size() - 4 - 8 * count;
  struct TCase {
    const char* Name;
    std::size_t Offset;
  };
  const TCase cases[] = {
      {"the first piece", 40},
      {"a late piece", table - 100},
      {"a piece's size in the table", table + 8},
      {"the pieces' count", good.size() - 2},
      {"the CRC", 30},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = good;
    bytes[c.Offset] = static_cast<char>(bytes[c.Offset] ^ 0x10);
    std::string message;
    ExpectRefused(
        [&](IZEBModel& model) {
          try {
            ParseModelFileBytes(bytes, model, "x");
          } catch (const EZEBException& error) {
            message = error.Message();
            throw;
          }
        },
        damaged);
    EXPECT_EQ(message, damaged);
  }
}

// Loads side by side (as the two sides of a comparison open), each reader waiting for the
// pieces its workers hold and taking those nobody holds: each gets its own file's model whole.
TEST_F(ModelFile, LargeFilesLoadWholeOnSeveralThreadsAtOnce) {
  auto large = BuildLargeModel(*FEngine);
  const std::string path = Path("Large.ZEB");
  SaveModelFile(path, *large);
  const std::string small = Path("Small.ZEB");
  SaveModelFile(small, *FSample);
  constexpr int kLoads = 6;
  std::vector<std::shared_ptr<IZEBModel>> models;
  for (int i = 0; i < kLoads; ++i) models.push_back(FEngine->CreateModel(false));
  std::vector<std::string> failures(kLoads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kLoads; ++i) {
    threads.emplace_back([&, i] {
      try {
        LoadModelFile(i % 3 == 2 ? small : path, *models[i]);
      } catch (const std::exception& error) {
        failures[i] = error.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kLoads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(failures[i], "");
    test::ExpectSameModel(i % 3 == 2 ? *FSample : *large, *models[i]);
  }
}

TEST_F(ModelFile, DamagedFileOnDiskIsRefusedThroughTheLoader) {
  const std::string path = Path("Damaged.ZEB");
  SaveModelFile(path, *FSample);
  std::string bytes = base::ReadFileBytes(path);
  bytes.resize(bytes.size() - 10);
  base::AtomicWriteFile(path, bytes);
  ExpectRefused([&](IZEBModel& model) { FEngine->GetLoader()->Load(path, model, 0); },
                "模型文件[" + path + "]已损坏或不完整");
  // Files that end in or before the header.
  const std::pair<std::size_t, std::string> shortFiles[] = {
      {0, "文件[%s]不是ZEB模型文件"},
      {5, "文件[%s]不是ZEB模型文件"},
      {20, "模型文件[%s]已损坏或不完整"},
  };
  for (const auto& [size, message] : shortFiles) {
    SCOPED_TRACE(size);
    base::AtomicWriteFile(path, bytes.substr(0, size));
    ExpectRefused([&](IZEBModel& model) { LoadModelFile(path, model); },
                  base::Format(message, {path}));
  }
  const std::string missing = Path("Missing.ZEB");
  ExpectRefused([&](IZEBModel& model) { LoadModelFile(missing, model); },
                "模型文件[" + missing + "]不存在");
}

TEST_F(ModelFile, FailedSaveLeavesTheOldFile) {
  // A name so long that no temporary file can be made beside it.
  const std::string path = Path(std::string(250, 'k') + ".ZEB");
  const std::string before = BuildModelFileBytes(*FSample);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(before.data(), 1, before.size(), file);
  std::fclose(file);
  auto empty = FEngine->CreateModel(false);
  try {
    SaveModelFile(path, *empty);
    ADD_FAILURE() << "saved";
  } catch (const EZEBException& error) {
    const std::string expected = "保存模型文件[" + path + "]失败：";
    EXPECT_EQ(error.Message().substr(0, expected.size()), expected);
  }
  EXPECT_EQ(base::ReadFileBytes(path), before);
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{path});  // no temporary left behind

  // The new file is written but cannot take the old one's place: a folder stands there.
  const std::string folder = Path("Folder.ZEB");
  fs::create_directories(fs::path(folder) / "inside");
  EXPECT_THROW(FEngine->GetSaver()->Save(folder, *FSample, true, true), EZEBException);
  EXPECT_TRUE(fs::is_directory(fs::path(folder) / "inside"));
  EXPECT_EQ(FilesInDir().size(), 2u);

  EXPECT_THROW(SaveModelFile(Path("no/such/folder/New.ZEB"), *FSample), EZEBException);
  EXPECT_FALSE(fs::exists(Path("no")));
}

// Record blocks are read and written straight from the columns for common cells; every other
// cell goes through the general field code. Random tables of every kind of cell (nulls,
// invalid and extended flags, texts GBK lacks, expressions, nested rows) must give the bytes
// the general writer gives, and load back the same through both readers.
class TForwardStream : public base::TStream {  // not a memory stream: the general reader
 public:
  explicit TForwardStream(base::TMemoryStream& inner) : FInner(inner) {}
  std::size_t Read(void* buffer, std::size_t count) override { return FInner.Read(buffer, count); }
  std::size_t Write(const void* buffer, std::size_t count) override {
    return FInner.Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, base::TSeekOrigin origin) override {
    return FInner.Seek(offset, origin);
  }
  std::int64_t Position() const override { return FInner.Position(); }
  std::int64_t Size() const override { return FInner.Size(); }
  void SetSize(std::int64_t size) override { FInner.SetSize(size); }

 private:
  base::TMemoryStream& FInner;
};

// Reads a model's bytes through the in-place reader (a memory stream) or the general one.
void ReadBytes(const std::string& bytes, IZEBModel& model, bool inPlace) {
  base::TMemoryStream inner = base::TMemoryStream::View(bytes);
  TForwardStream forward(inner);
  if (inPlace)
    TZEBModelStreamBuilder::ReadFromStream(inner, model);
  else
    TZEBModelStreamBuilder::ReadFromStream(forward, model);
}

// Adds to database (design state) a table `name` with a field of every kind of cell. nested:
// with a nested-table field (whose rows every new record makes) and the foreign key (read by
// the general reader) second; without, a loaded row's cells start empty and the
// reader fills them without reading them back, from the foreign key on to the first cell of
// a kind it leaves to the general reader (bytes and dates).
void AddRandomTable(IZEBDatabase& database, const std::string& name, bool nested) {
  auto table = database.CreateTable(name);
  auto& fields = table->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(TZEBFieldKind::fkForeignKey, "Ref");
  for (auto type : {TZEBDataType::dtInteger, TZEBDataType::dtFloat, TZEBDataType::dtDouble,
                    TZEBDataType::dtShortString, TZEBDataType::dtString, TZEBDataType::dtBoolean,
                    TZEBDataType::dtBlob, TZEBDataType::dtByte, TZEBDataType::dtDateTime})
    fields.Add(TZEBFieldKind::fkNormalData, test::Numbered("V", static_cast<int>(type)), type);
  fields.Add(TZEBFieldKind::fkEnum, "E", TZEBDataType::dtInteger);
  if (!nested) {
    fields.Add(TZEBFieldKind::fkNormalData, "Count", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtString);
  }
  fields.Add(TZEBFieldKind::fkExpr, "X", TZEBDataType::dtFloat);
  if (nested) {
    auto rows = fields.Add(TZEBFieldKind::fkNestedTable, "N");
    rows->NestedSchema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    rows->NestedSchema()->Fields().Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtString);
  }
}

// Fills a table AddRandomTable made (its model in load state) with random rows.
void AddRandomRows(IZEBTable& table, std::mt19937& random) {
  const std::vector<std::string> texts = {"",
                                          "abc",
                                          "构件 element 17",
                                          "€ é",
                                          "\xF0\x9F\x98\x80",
                                          std::string(200, 'x'),
                                          "中文中文中文中文中文中文"};
  auto text = [&] { return texts[random() % texts.size()]; };
  // Blobs: empty, with zeros and high bytes, and one whose length takes two bytes in a cell.
  std::string longBlob(300, '\0');
  for (std::size_t i = 0; i < longBlob.size(); ++i) longBlob[i] = static_cast<char>(i * 37);
  const std::vector<std::string> blobs = {"", std::string("\0\x01\xFF\x80", 4), longBlob};
  const int rows = static_cast<int>(random() % 60);
  for (int r = 0; r < rows; ++r) {
    auto record = table.NewRecord();
    record->SetID(r * 3 + 1);
    record = table.Append(record);
    for (int f = 1; f < record->FieldCount(); ++f) {
      auto field = record->Field(f);
      const TZEBFieldKind kind = field->Kind();
      if (kind == TZEBFieldKind::fkNestedTable) {
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
          auto row = field->NestedTable()->Append(field->NestedTable()->NewRecord());
          if (random() % 2) row->SetAsString(1, text());
        }
        continue;
      }
      switch (random() % 6) {
        case 0:
          field->SetNull();
          break;
        case 1:
          field->SetInvalid(true);
          break;
        default:
          if (kind == TZEBFieldKind::fkForeignKey) {
            // Few keys, so that rows share them and the key index chains several rows.
            field->SetAsInteger(static_cast<int>(random() % 4));
          } else if (field->DataType() == TZEBDataType::dtBlob) {
            field->SetValue(base::Variant::FromBytes(blobs[random() % blobs.size()]));
          } else if (field->DataType() == TZEBDataType::dtShortString ||
              field->DataType() == TZEBDataType::dtString) {
            field->SetAsString(text());
          } else if (field->DataType() == TZEBDataType::dtBoolean) {
            field->SetAsBoolean(random() % 2);
          } else if (field->DataType() == TZEBDataType::dtByte) {
            field->SetAsInteger(static_cast<int>(random() % 256));
          } else {
            field->SetAsFloat(static_cast<double>(static_cast<std::int32_t>(random())) / 7.0);
          }
          break;
      }
      if (random() % 5 == 0) field->SetExtStatus(true);
      if (kind == TZEBFieldKind::fkExpr) field->SetExprText(text());
    }
  }
}

std::shared_ptr<IZEBModel> RandomModel(IZEBEngine& engine, std::mt19937& random,
                                       bool nested = true) {
  auto model = engine.CreateModel(false);
  AddRandomTable(*model->CreateDatabase("DB"), "T", nested);
  model->SetState(TZEBState::Load);
  AddRandomRows(*model->Database(0)->Table(0), random);
  return model;
}

// The rows (IDs, in the order given) a key index finds for each key and for null.
void ExpectSameKeyIndex(const IZEBTable& loaded, const IZEBTable& expected,
                        std::string_view field, const std::vector<int>& keys = {0, 1, 2, 3, 4}) {
  auto ids = [field](const IZEBTable& table, const base::Variant& key) {
    std::vector<std::int32_t> found;
    const int number = table.IndexFileOf(field);
    if (number < 0) return found;
    auto rows = table.IndexFile(number)->RecordsWithKey(key);
    for (int i = 0; i < rows->Count(); ++i) found.push_back(rows->Item(i)->ID());
    return found;
  };
  ASSERT_GE(loaded.IndexFileOf(field), 0);
  EXPECT_EQ(ids(loaded, base::Variant::Null()), ids(expected, base::Variant::Null()));
  for (const int key : keys)
    EXPECT_EQ(ids(loaded, base::Variant(key)), ids(expected, base::Variant(key))) << "key " << key;
}

TEST(RecordBlocks, InPlaceReadAndWriteEqualTheGeneralFieldCode) {
  auto engine = Engine();
  std::mt19937 random(2025);
  for (int round = 0; round < 80; ++round) {
    auto model = RandomModel(*engine, random, round % 2 == 0);
    IZEBTable& table = *model->Database(0)->Table(0);
    base::TMemoryStream fast, general;
    table.SaveToStream(fast, 1);
    WriteTableRecords(general, table);
    ASSERT_EQ(fast.ToString(), general.ToString()) << round;

    const std::string bytes = StreamBytes(*model);
    auto viaColumns = engine->CreateModel(false);
    base::TMemoryStream direct = base::TMemoryStream::View(bytes);
    TZEBModelStreamBuilder::ReadFromStream(direct, *viaColumns);
    EXPECT_EQ(direct.Position(), direct.Size());
    auto viaFields = engine->CreateModel(false);
    base::TMemoryStream inner = base::TMemoryStream::View(bytes);
    TForwardStream forward(inner);
    TZEBModelStreamBuilder::ReadFromStream(forward, *viaFields);
    ASSERT_EQ(StreamBytes(*viaColumns), bytes) << round;
    ASSERT_EQ(StreamBytes(*viaFields), bytes) << round;
    // The foreign key's index, filled as the rows are read, answers as the general reader's.
    ExpectSameKeyIndex(*viaColumns->Database(0)->Table(0), *viaFields->Database(0)->Table(0),
                       "Ref");
  }
}

// A damaged record block is refused by the in-place reader as by the general one.
TEST(RecordBlocks, TruncatedBlocksAreRefused) {
  auto engine = Engine();
  std::mt19937 random(7);
  for (const bool nested : {true, false}) {
    auto model = RandomModel(*engine, random, nested);
    while (model->Database(0)->Table(0)->Count() == 0) model = RandomModel(*engine, random, nested);
    const std::string bytes = StreamBytes(*model);
    for (std::size_t cut = bytes.size() - 1; cut > bytes.size() - 400 && cut > 0; --cut) {
      auto copy = engine->CreateModel(false);
      base::TMemoryStream stream =
          base::TMemoryStream::View(std::string_view(bytes).substr(0, cut));
      EXPECT_THROW(TZEBModelStreamBuilder::ReadFromStream(stream, *copy), std::exception) << cut;
    }
  }
}

// A model stream whose bytes come a few at a time, as pieces still being inflated do: each
// wait gives the bytes asked for and `step` more at most. Bytes not come yet read as noise.
class TTrickleBuffer {
 protected:
  explicit TTrickleBuffer(std::size_t size) : FBuffer(size, '\xEE') {}
  std::string FBuffer;
};

class TTrickleStream final : private TTrickleBuffer, public detail::TInflatingStream {
 public:
  TTrickleStream(std::string_view all, std::size_t step)
      : TTrickleBuffer(all.size()), detail::TInflatingStream(FBuffer), FAll(all), FStep(step) {}
  std::size_t WaitFor(std::size_t end) override {
    const std::size_t ready = std::min(FAll.size(), std::max(FReady, end + FStep));
    std::memcpy(FBuffer.data() + FReady, FAll.data() + FReady, ready - FReady);
    FReady = ready;
    ++Waits;
    return FReady;
  }
  int Waits = 0;

 private:
  std::string_view FAll;
  std::size_t FStep;
  std::size_t FReady = 0;
};

// Rows read while their bytes arrive in pieces that end anywhere in a cell load as rows read
// whole; a stream that ends early is refused however its bytes came.
TEST(RecordBlocks, RowsLoadTheSameWhereverTheBytesThereEnd) {
  auto engine = Engine();
  std::mt19937 random(99);
  for (int round = 0; round < 12; ++round) {
    auto model = RandomModel(*engine, random, round % 3 == 0);
    const std::string bytes = StreamBytes(*model);
    for (const std::size_t step : {0, 1, 3, 8, 50}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " step " << step);
      TTrickleStream stream(bytes, step);
      auto copy = engine->CreateModel(false);
      TZEBModelStreamBuilder::ReadFromStream(stream, *copy);
      EXPECT_EQ(stream.Position(), stream.Size());
      if (step < 8 && model->Database(0)->Table(0)->Count() > 0) {
        EXPECT_GT(stream.Waits, 8);
      }
      ASSERT_EQ(StreamBytes(*copy), bytes);
      ExpectSameKeyIndex(*copy->Database(0)->Table(0), *model->Database(0)->Table(0), "Ref");
    }
    if (model->Database(0)->Table(0)->Count() == 0) continue;
    const std::string_view cut = std::string_view(bytes).substr(0, bytes.size() - 3);
    TTrickleStream shortStream(cut, 2);
    auto copy = engine->CreateModel(false);
    EXPECT_THROW(TZEBModelStreamBuilder::ReadFromStream(shortStream, *copy), std::exception);
  }
}

// Cells of fields with defaults load as they were stored: a null stays null, a value is kept.
TEST(RecordBlocks, CellsOfFieldsWithDefaultsLoadAsStored) {
  auto engine = Engine();
  auto source = engine->CreateModel(false);
  IZEBTable& rows = *source->CreateDatabase("DB")->CreateTable("T");
  auto& fields = rows.Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  auto count = fields.Add(TZEBFieldKind::fkNormalData, "Count", TZEBDataType::dtInteger);
  auto name = fields.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
  for (const auto& [field, text] : {std::pair{count, "7"}, std::pair{name, "混凝土"}}) {
    auto props = field->Props();
    props.DefaultText = text;
    props.HasDefault = true;
    field->SetProps(props);
  }
  source->SetState(TZEBState::Load);
  for (int i = 1; i <= 6; ++i) {
    auto record = rows.NewRecord();
    record->SetID(i);
    record = rows.Append(record);
    if (i % 2) record->Field(1)->SetNull();
    if (i % 3) record->Field(2)->SetNull();
  }
  ASSERT_EQ(rows.Item(1)->GetAsInteger(1), 7);
  const std::string bytes = StreamBytes(*source);
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "general");
    auto copy = engine->CreateModel(false);
    ReadBytes(bytes, *copy, inPlace);
    EXPECT_EQ(StreamBytes(*copy), bytes);
    IZEBTable& loaded = *copy->Database(0)->Table(0);
    EXPECT_TRUE(loaded.Item(0)->Field(1)->IsNull());
    EXPECT_EQ(loaded.Item(1)->GetAsInteger(1), 7);
    EXPECT_EQ(loaded.Item(2)->GetAsString(2), "混凝土");
  }
}

// A long table's key indexes get their room from the keys its first rows bring: keys that
// all differ at first and repeat later, repeat at first and all differ later, or are null
// at first, all load into an index that finds every row it found before the save.
TEST(RecordBlocks, LongTablesIndexTheirKeysWhateverTheFirstRowsSuggest) {
  auto engine = Engine();
  struct TCase {
    const char* Name;
    std::function<int(int row)> Key;  // -1: null
  };
  const TCase cases[] = {
      {"own keys, then repeated", [](int row) { return row < 700 ? row : row % 5; }},
      {"repeated, then own keys", [](int row) { return row < 700 ? row % 5 : row; }},
      {"null, then own keys", [](int row) { return row < 700 ? -1 : row; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = engine->CreateModel(false);
    auto table = model->CreateDatabase("DB")->CreateTable("T");
    table->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    table->Schema()->Fields().Add(TZEBFieldKind::fkForeignKey, "Ref");
    model->SetState(TZEBState::Load);
    constexpr int kRows = 5000;
    for (int row = 0; row < kRows; ++row) {
      auto record = table->NewRecord();
      record->SetID(row + 1);
      record = table->Append(record);
      if (c.Key(row) >= 0) record->SetAsInteger(1, c.Key(row));
    }
    model->SetState(TZEBState::Ready);
    const std::string bytes = StreamBytes(*model);
    auto copy = engine->CreateModel(false);
    base::TMemoryStream direct = base::TMemoryStream::View(bytes);
    TZEBModelStreamBuilder::ReadFromStream(direct, *copy);
    ASSERT_EQ(StreamBytes(*copy), bytes);
    std::vector<int> keys;
    for (int key = 0; key <= kRows; key += 7) keys.push_back(key);
    ExpectSameKeyIndex(*copy->Database(0)->Table(0), *table, "Ref", keys);
  }
}

// A boolean is stored as one byte of which any but zero reads as true: a 2 written by another
// program loads as true, and is saved back as 1, by either reader.
TEST(RecordBlocks, AnyNonZeroBooleanByteLoadsAsTrue) {
  auto engine = Engine();
  auto source = engine->CreateModel(false);
  IZEBTable& rows = *source->CreateDatabase("DB")->CreateTable("T");
  rows.Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  rows.Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "On", TZEBDataType::dtBoolean);
  source->SetState(TZEBState::Load);
  auto record = rows.NewRecord();
  record->SetID(1);
  rows.Append(record)->SetAsBoolean(1, true);
  const std::string saved = StreamBytes(*source);
  // The block ends with the row's cells: ID (flags 00, 01 00 00 00), then On (flags 00, 01).
  ASSERT_EQ(saved.substr(saved.size() - 7), std::string("\0\x01\0\0\0\0\x01", 7));
  std::string bytes = saved;
  bytes.back() = '\x02';
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "general");
    auto copy = engine->CreateModel(false);
    ReadBytes(bytes, *copy, inPlace);
    EXPECT_TRUE(copy->Database(0)->Table(0)->Item(0)->GetAsBoolean(1));
    EXPECT_EQ(StreamBytes(*copy), saved);
  }
}

// IDs far apart, negative and repeated go through the bulk reader's ID index as through a
// record-by-record append: a repeat is refused naming its table and ID, or kept where the
// model was told to keep that table's repeats, the ID then finding its first row.
TEST(RecordBlocks, IdsOfEveryKindLoadAsAppendsTakeThem) {
  auto engine = Engine();
  const std::vector<std::int32_t> ids = {5, 1, -7, 3000000, 2, 70000, 4, 1, 2147483647, 6};
  auto source = engine->CreateModel(false);
  source->SetRepeatedIDTables({"T"});
  auto table = source->CreateDatabase("DB")->CreateTable("T");
  table->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  table->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtString);
  source->SetState(TZEBState::Load);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto record = table->NewRecord();
    record->SetID(ids[i]);
    record = table->Append(record);
    record->SetAsString(1, "行" + std::to_string(i));
  }
  const std::string bytes = StreamBytes(*source);
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "general");
    auto read = [&](IZEBModel& into) { ReadBytes(bytes, into, inPlace); };
    auto kept = engine->CreateModel(false);
    kept->SetRepeatedIDTables({"T"});
    read(*kept);
    IZEBTable& loaded = *kept->Database(0)->Table(0);
    ASSERT_EQ(loaded.Count(), static_cast<int>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(loaded.Item(static_cast<int>(i))->ID(), ids[i]);
    EXPECT_EQ(loaded.ByID(1)->GetAsString(1), "行1");
    EXPECT_EQ(loaded.ByID(-7)->GetAsString(1), "行2");
    EXPECT_EQ(loaded.ByID(3000000)->GetAsString(1), "行3");
    EXPECT_EQ(loaded.ByID(2147483647)->GetAsString(1), "行8");
    EXPECT_EQ(loaded.ByID(3), nullptr);
    EXPECT_EQ(StreamBytes(*kept), bytes);

    auto refusing = engine->CreateModel(false);
    try {
      read(*refusing);
      ADD_FAILURE() << "a repeated ID read";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("表[T]中记录ID[1]重复"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// A text field whose stored length runs past the data is refused naming its table, its
// record and its field, by the in-place reader and by the general one.
TEST(RecordBlocks, AnUnreadableFieldIsNamedWithItsTableRecordAndField) {
  auto engine = Engine();
  auto model = engine->CreateModel(false);
  auto table = model->CreateDatabase("Business")->CreateTable("ProjInfo");
  auto& fields = table->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(TZEBFieldKind::fkNormalData, "Description", TZEBDataType::dtShortString);
  fields.Add(TZEBFieldKind::fkNormalData, "LastWriteDBVersion", TZEBDataType::dtShortString);
  model->SetState(TZEBState::Load);
  for (const char* version : {"9.0", "9.75"}) {
    auto record = table->NewRecord();
    record->SetID(table->Count() + 1);
    record = table->Append(record);
    record->SetAsString("Description", "office");
    record->SetAsString("LastWriteDBVersion", version);
  }
  std::string bytes = StreamBytes(*model);
  const std::size_t at = bytes.find("9.75");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes[at - 1], '\x04');
  bytes[at - 1] = '\xFF';
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "general");
    auto copy = engine->CreateModel(false);
    try {
      ReadBytes(bytes, *copy, inPlace);
      ADD_FAILURE() << "read";
    } catch (const base::EReadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(
                    "数据表[ProjInfo]第2条记录的字段[LastWriteDBVersion]无法读出：", 0),
                0u)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// A long table's text columns get their room from what its first rows take: texts that grow,
// shrink or only start after those rows still load back exactly, through both readers.
TEST(RecordBlocks, LongTablesLoadTheirTextsWholeWhateverTheFirstRowsSuggest) {
  auto engine = Engine();
  const std::string longText = "构件 element " + std::string(120, 'x') + " 中文中文";
  struct TCase {
    const char* Name;
    std::function<std::string(int row)> Text;
  };
  const TCase cases[] = {
      {"longer after the first rows", [&](int row) { return row < 700 ? "a" : longText; }},
      {"shorter after the first rows", [&](int row) { return row < 700 ? longText : "b"; }},
      {"none in the first rows", [&](int row) { return row < 700 ? "" : longText; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = engine->CreateModel(false);
    auto table = model->CreateDatabase("DB")->CreateTable("T");
    auto& fields = table->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(TZEBFieldKind::fkNormalData, "S", TZEBDataType::dtString);
    fields.Add(TZEBFieldKind::fkNormalData, "Short", TZEBDataType::dtShortString);
    model->SetState(TZEBState::Load);
    constexpr int kRows = 5000;
    for (int row = 0; row < kRows; ++row) {
      auto record = table->NewRecord();
      record->SetID(row + 1);
      record = table->Append(record);
      record->SetAsString(1, c.Text(row));
      record->SetAsString(2, c.Text(kRows - 1 - row));
    }
    model->SetState(TZEBState::Ready);
    const std::string bytes = StreamBytes(*model);
    auto viaColumns = engine->CreateModel(false);
    base::TMemoryStream direct = base::TMemoryStream::View(bytes);
    TZEBModelStreamBuilder::ReadFromStream(direct, *viaColumns);
    ASSERT_EQ(StreamBytes(*viaColumns), bytes);
    auto viaFields = engine->CreateModel(false);
    base::TMemoryStream inner = base::TMemoryStream::View(bytes);
    TForwardStream forward(inner);
    TZEBModelStreamBuilder::ReadFromStream(forward, *viaFields);
    ASSERT_EQ(StreamBytes(*viaFields), bytes);
    IZEBTable& loaded = *viaColumns->Database(0)->Table(0);
    EXPECT_EQ(loaded.Item(kRows - 1)->GetAsString(1), c.Text(kRows - 1));
    EXPECT_EQ(loaded.Item(0)->GetAsString(2), c.Text(kRows - 1));
  }
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// A long block of plain rows is walked by the loading thread and its cells filled on others.
// Every kind of cell they take (nulls, empty, long and very long texts, short texts past 255
// bytes in UTF-8 that fit their 255 bytes of GBK, blobs, booleans), and the rows the walk
// leaves to the reader in turn (from a flag but null, or a repeated ID, on), load as the
// general reader loads them, whether the bytes are there whole or still arriving; a block cut
// short is refused with the general reader's message.
TEST(RecordBlocks, LongBlocksFilledSideBySideLoadAsTheGeneralReader) {
  auto engine = Engine();
  constexpr int kRows = 20000;
  const std::string longText = "构件 element " + std::string(150, 'x') + " 中文中文";
  std::string veryLong;  // texts take up to three times their bytes while they are converted
  for (int i = 0; i < 5000; ++i) veryLong += "长";
  std::string nearLimit;  // 250 bytes in GBK: converted to know that it fits
  for (int i = 0; i < 125; ++i) nearLimit += "混";
  std::string euros;  // 200 bytes in GBK, 300 once converted
  for (int i = 0; i < 100; ++i) euros += "€";
  auto build = [&](int extStatusRow, int repeatedRow) {
    auto model = engine->CreateModel(false);
    model->SetRepeatedIDTables({"T"});
    auto table = model->CreateDatabase("DB")->CreateTable("T");
    auto& fields = table->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(TZEBFieldKind::fkNormalData, "N", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "X", TZEBDataType::dtFloat);
    fields.Add(TZEBFieldKind::fkNormalData, "On", TZEBDataType::dtBoolean);
    fields.Add(TZEBFieldKind::fkNormalData, "S", TZEBDataType::dtShortString);
    fields.Add(TZEBFieldKind::fkNormalData, "L", TZEBDataType::dtString);
    fields.Add(TZEBFieldKind::fkNormalData, "Data", TZEBDataType::dtBlob);
    model->SetState(TZEBState::Load);
    for (int row = 0; row < kRows; ++row) {
      auto record = table->NewRecord();
      record->SetID(row == repeatedRow ? 5 : row + 1);
      record = table->Append(record);
      if (row % 7) record->SetAsInteger(1, row * 3 - 9000);
      if (row % 5) record->SetAsFloat(2, row / 7.0);
      if (row % 3) record->SetAsBoolean(3, row % 2);
      const std::string shortText = row % 11 == 0   ? std::string()
                                    : row % 13 == 0 ? nearLimit
                                    : row % 17 == 0 ? euros
                                    : row >= 6000 && row < 7000 ? euros
                                                                : "名称" + std::to_string(row);
      if (row % 19) record->SetAsString(4, shortText);
      record->SetAsString(5, row % 997 == 0 ? veryLong
                             : row % 4 == 0 ? longText
                             : row % 4 == 1 ? ""
                                            : "L" + std::to_string(row));
      if (row % 9 == 0) record->SetValue(6, base::Variant::FromBytes(std::string(row % 40 + 1, '\x01')));
      if (row == extStatusRow) record->Field(4)->SetExtStatus(true);
    }
    return StreamBytes(*model);  // in load state, which a repeated ID needs
  };
  auto read = [&](const std::string& bytes, bool inPlace, std::size_t trickle) {
    auto model = engine->CreateModel(false);
    model->SetRepeatedIDTables({"T"});
    try {
      if (trickle) {
        TTrickleStream stream(bytes, trickle);
        TZEBModelStreamBuilder::ReadFromStream(stream, *model);
      } else {
        ReadBytes(bytes, *model, inPlace);
      }
    } catch (const std::exception& e) {
      return std::string("refused: ") + e.what();
    }
    return StreamBytes(*model);
  };
  const std::string plain = build(-1, -1);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::size_t Trickle;
    std::uint64_t FilledSideBySide;
  };
  const TCase cases[] = {
      {"plain rows", plain, 0, kRows},
      {"bytes still arriving", plain, 4093, kRows},
      {"a flag but null from row 17001 on", build(17000, -1), 0, 17000},
      {"a repeated ID in row 18001", build(-1, 18000), 0, 18000},
      {"cut short in row 18944", plain.substr(0, plain.size() * 19 / 20), 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::uint64_t before = detail::RowsFilledSideBySide();
    const std::string sideBySide = read(c.Bytes, true, c.Trickle);
    const std::uint64_t filled = detail::RowsFilledSideBySide() - before;
    const std::string general = read(c.Bytes, false, 0);
    // Where two streams first differ (npos: nowhere), so that a failure shows a place, not
    // megabytes.
    auto differ = [](const std::string& a, const std::string& b) {
      const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
      return at.first == a.end() && at.second == b.end()
                 ? std::string::npos
                 : static_cast<std::size_t>(at.first - a.begin());
    };
    if (c.FilledSideBySide > 0) {
      EXPECT_EQ(differ(sideBySide, general), std::string::npos);
      EXPECT_EQ(differ(sideBySide, c.Bytes), std::string::npos);
      EXPECT_EQ(filled, c.FilledSideBySide);
    } else {
      // The same record and field named, by either reader.
      EXPECT_GT(filled, 17000u);  // the rows before the cut
      const std::string named = "refused: 数据表[T]第18944条记录的字段[L]无法读出：";
      EXPECT_EQ(general.rfind(named, 0), 0u) << general;
      EXPECT_EQ(sideBySide.rfind(named, 0), 0u) << sideBySide;
    }
  }
  // Loaded values, as read back.
  auto model = engine->CreateModel(false);
  ReadBytes(plain, *model, true);
  IZEBTable& loaded = *model->Database(0)->Table(0);
  EXPECT_EQ(loaded.ByID(14)->GetAsString(4), nearLimit);
  EXPECT_EQ(loaded.ByID(6001)->GetAsString(4), euros);
  EXPECT_EQ(loaded.ByID(5)->GetAsString(5), longText);
  EXPECT_EQ(loaded.ByID(997 * 3 + 1)->GetAsString(5), veryLong);
  EXPECT_TRUE(loaded.ByID(20)->Field(4)->IsNull());
  EXPECT_EQ(loaded.ByID(kRows - 1)->GetAsInteger(1), (kRows - 2) * 3 - 9000);
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// Reads a model stream's bytes as a model file's load does, its record blocks side by side
// however few their bytes. The outcome: the loaded model's stream, or the refusal; aside: how
// many tables were read side by side.
std::string ReadAside(base::TMemoryStream& stream, IZEBEngine& engine,
                      std::size_t* aside = nullptr) {
  auto model = engine.CreateModel(false);
  try {
    TZEBModelStreamBuilder::ReadDesign(stream, *model);
    model->SetState(TZEBState::Load);
    const std::size_t read = detail::ReadModelData(stream, *model, 0);
    if (read == detail::kReadAgainInTurn) return "read again in turn";
    if (aside) *aside = read;
    if (stream.Position() != stream.Size()) return "stopped early";
  } catch (const std::exception& e) {
    return std::string("refused: ") + typeid(e).name() + ": " + e.what();
  }
  return StreamBytes(*model);
}

std::string ReadInTurn(const std::string& bytes, IZEBEngine& engine) {
  auto model = engine.CreateModel(false);
  base::TMemoryStream stream = base::TMemoryStream::View(bytes);
  try {
    TZEBModelStreamBuilder::ReadFromStream(stream, *model);
  } catch (const std::exception& e) {
    return std::string("refused: ") + typeid(e).name() + ": " + e.what();
  }
  return StreamBytes(*model);
}

// Tables of every kind of cell (nested rows, expressions, flags, blobs, keys), in two
// databases, read side by side from bytes there whole or still arriving, load as read in turn.
TEST(RecordBlocks, TablesReadSideBySideLoadAsReadInTurn) {
  auto engine = Engine();
  std::mt19937 random(4242);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    auto model = engine->CreateModel(false);
    for (const char* name : {"A", "B"}) {
      IZEBDatabase& database = *model->CreateDatabase(name);
      for (int t = 0; t < 3; ++t)
        AddRandomTable(database, test::Numbered("T", t), (round + t) % 2 == 0);
    }
    model->SetState(TZEBState::Load);
    for (int d = 0; d < 2; ++d)
      for (int t = 0; t < 3; ++t) AddRandomRows(*model->Database(d)->Table(t), random);
    const std::string bytes = StreamBytes(*model);
    std::size_t aside = 0;
    base::TMemoryStream whole = base::TMemoryStream::View(bytes);
    EXPECT_EQ(ReadAside(whole, *engine, &aside), bytes);
    EXPECT_EQ(aside, 6u);
    TTrickleStream arriving(bytes, 5);
    EXPECT_EQ(ReadAside(arriving, *engine, &aside), bytes);
    EXPECT_EQ(aside, 6u);

    auto copy = engine->CreateModel(false);
    base::TMemoryStream again = base::TMemoryStream::View(bytes);
    TZEBModelStreamBuilder::ReadDesign(again, *copy);
    copy->SetState(TZEBState::Load);
    ASSERT_EQ(detail::ReadModelData(again, *copy, 0), 6u);
    for (int d = 0; d < 2; ++d)
      for (int t = 0; t < 3; ++t)
        ExpectSameKeyIndex(*copy->Database(d)->Table(t), *model->Database(d)->Table(t), "Ref");
  }
}

// Four tables of 30 rows, row r of table t (from 1) having the ID t * 1000 + r and texts
// named after it, whose bytes are easy to find and damage.
std::string FourTablesBytes(IZEBEngine& engine) {
  auto model = engine.CreateModel(false);
  IZEBDatabase& database = *model->CreateDatabase("DB");
  for (int t = 1; t <= 4; ++t) {
    auto& fields = database.CreateTable(test::Numbered("T", t))->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    fields.Add(TZEBFieldKind::fkNormalData, "Count", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtString);
  }
  model->SetState(TZEBState::Load);
  for (int t = 1; t <= 4; ++t) {
    IZEBTable& table = *database.Table(t - 1);
    for (int r = 1; r <= 30; ++r) {
      auto record = table.NewRecord();
      record->SetID(t * 1000 + r);
      record = table.Append(record);
      record->SetAsString(1, test::Numbered("row ", t * 1000 + r));
      record->SetAsInteger(2, r);
      record->SetAsString(3, test::Numbered("note of row ", t * 1000 + r));
    }
  }
  return StreamBytes(*model);
}

// Where a row's record starts: its ID, then its key cell (no flag, the ID).
std::size_t RowAt(const std::string& bytes, std::int32_t id) {
  std::string key(9, '\0');
  std::memcpy(key.data(), &id, 4);
  std::memcpy(key.data() + 5, &id, 4);
  const std::size_t at = bytes.find(key);
  EXPECT_NE(at, std::string::npos) << id;
  return at == std::string::npos ? 0 : at;
}

void PutI32(std::string& bytes, std::size_t at, std::int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// A stream damaged anywhere, in one table or several, is refused as reading in turn refuses
// it, with the fault that comes first in the stream, or loads as reading in turn loads it.
TEST(RecordBlocks, DamagedBlocksReadSideBySideAreRefusedAsReadInTurn) {
  auto engine = Engine();
  const std::string sound = FourTablesBytes(*engine);
  auto repeat = [](std::string& bytes, std::int32_t id) {
    const std::size_t at = RowAt(bytes, id);
    PutI32(bytes, at, id - 1);
    PutI32(bytes, at + 5, id - 1);
  };
  // A Note's length beyond the end of the stream.
  auto overrun = [](std::string& bytes, std::int32_t id) {
    const std::size_t at = bytes.find(test::Numbered("note of row ", id), RowAt(bytes, id));
    PutI32(bytes, at - 4, 0x7FFFFFF0);
  };
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Damage;
  };
  const TCase cases[] = {
      {"a text past the end in the first table", [&](std::string& b) { overrun(b, 1005); }},
      {"a repeated ID in a middle table", [&](std::string& b) { repeat(b, 2010); }},
      {"repeated IDs in the second table and the last",
       [&](std::string& b) {
         repeat(b, 4003);
         repeat(b, 2010);
       }},
      {"a repeated ID in the first table, a text past the end in the last",
       [&](std::string& b) {
         repeat(b, 1002);
         overrun(b, 4020);
       }},
      {"a record count beyond the data in the last table",
       [&](std::string& b) { PutI32(b, RowAt(b, 4001) - 4, 0x7FFFFFF0); }},
      {"a stream cut short in the last table", [](std::string& b) { b.resize(b.size() - 7); }},
      // The cell's value is then read as the cells after it.
      {"a value flagged invalid in a middle table",
       [&](std::string& b) { b[b.find(test::Numbered("row ", 3007)) + 8] = '\x02'; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = sound;
    c.Damage(bytes);
    const std::string expected = ReadInTurn(bytes, *engine);
    EXPECT_NE(expected, sound);
    base::TMemoryStream whole = base::TMemoryStream::View(bytes);
    EXPECT_EQ(ReadAside(whole, *engine), expected);
    TTrickleStream arriving(bytes, 64);
    EXPECT_EQ(ReadAside(arriving, *engine), expected);
  }
}

// Bytes changed at random in the record blocks of tables of every kind of cell: whatever the
// damage, reading side by side loads or refuses as reading in turn does, and never needs the
// stream read again (the quick pass finds each block where its reader ends it).
TEST(RecordBlocks, RandomlyDamagedBlocksReadSideBySideAsInTurn) {
  auto engine = Engine();
  std::mt19937 random(5150);
  auto model = engine->CreateModel(false);
  IZEBDatabase& database = *model->CreateDatabase("DB");
  for (int t = 0; t < 4; ++t) AddRandomTable(database, test::Numbered("T", t), t % 2 == 0);
  model->SetState(TZEBState::Load);
  for (int t = 0; t < 4; ++t)
    while (database.Table(t)->Count() < 5) AddRandomRows(*database.Table(t), random);
  const std::string sound = StreamBytes(*model);
  // The data part starts after the design, where the first table's record count lies.
  auto design = engine->CreateModel(false);
  base::TMemoryStream head = base::TMemoryStream::View(sound);
  TZEBModelStreamBuilder::ReadDesign(head, *design);
  const auto data = static_cast<std::size_t>(head.Position());
  for (int round = 0; round < 400; ++round) {
    std::string bytes = sound;
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
      bytes[data + random() % (bytes.size() - data)] = static_cast<char>(random());
    base::TMemoryStream whole = base::TMemoryStream::View(bytes);
    ASSERT_EQ(ReadAside(whole, *engine), ReadInTurn(bytes, *engine)) << round;
  }
}

}  // namespace
}  // namespace zeb
