/*
 * Checks one-shot compression, decompression and the compressing stream against each other: what
 * goes in has to come back whole, and input that is damaged, oversized or asks for an unknown
 * level has to throw. The random generators have fixed seeds, so each run sees the same bytes. The
 * stream test shows the order a caller keeps: write the pieces, call Finish, and only then read
 * the string the stream was writing to.
 */
#include "base/zlib_stream.h"

#include <gtest/gtest.h>

#include <random>

namespace base {
namespace {

// Random bytes leave deflate almost nothing to gain, so the round trip also covers data that does
// not shrink.
std::string ZlibRandomBytes(std::size_t size) {
  std::mt19937 random(42);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(ZlibStream, RoundTripsAtEveryLevel) {
  const std::string samples[] = {"", "a", "工程量对比 ProjData.ZEB", std::string(1 << 20, 'x'),
                                 ZlibRandomBytes(100000)};
  for (const int level : {kZDefaultCompression, 0, 1, 9}) {
    for (const auto& sample : samples) {
      const std::string packed = ZCompress(sample, level);
      // zlib format: CMF byte with deflate and a 32K window.
      ASSERT_GE(packed.size(), 6u);
      EXPECT_EQ(packed[0], '\x78');
      EXPECT_EQ(ZDecompress(packed), sample) << "level " << level << ", size " << sample.size();
    }
  }
  EXPECT_LT(ZCompress(std::string(1 << 20, 'x')).size(), 5000u);
}

TEST(ZlibStream, RefusesDamagedTruncatedAndTrailingData) {
  const std::string good =
      ZCompress("Some XML text <a>that</a> compresses " + std::string(500, 'z'));
  std::string flipped = good;
  // XOR with a non-zero mask changes the byte whatever its value was.
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
  std::string badChecksum = good;
  // The last byte belongs to the checksum, so the compressed data itself stays intact and only the
  // final comparison can refuse it.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"not zlib", "<?xml version=\"1.0\"?><a/>"},
      {"header only", good.substr(0, 2)},
      {"cut in the data", good.substr(0, good.size() / 2)},
      {"cut in the checksum", good.substr(0, good.size() - 1)},
      {"flipped byte", flipped},
      {"wrong checksum", badChecksum},
      {"trailing bytes", good + "x"},
      {"two streams", good + good},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ZDecompress(c.data), EZlibError) << c.what;
  }
}

TEST(ZlibStream, OutputCapStopsExpansionBombs) {
  const std::string bomb = ZCompress(std::string(10 << 20, '\0'), 9);
  ASSERT_LT(bomb.size(), 20000u);
  EXPECT_THROW(ZDecompress(bomb, 1 << 20), EZlibError);
  // The cap is inclusive: output of exactly the allowed size still passes.
  EXPECT_EQ(ZDecompress(bomb, 10 << 20).size(), 10u << 20);
}

TEST(ZlibStream, RefusesUnknownLevel) {
  EXPECT_THROW(ZCompress("x", 10), EZlibError);
  EXPECT_THROW(ZCompress("x", -2), EZlibError);
}

}  // namespace
}  // namespace base

namespace base {
namespace {

// Written in pieces of every size, the stream deflates to what inflates back whole; with a
// size hint, too. Bytes before the stream in the output stay.
TEST(ZlibStream, CompressingStreamRoundTripsPieceByPiece) {
  std::mt19937 random(11);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{5}, std::size_t{300000}, std::size_t{3} << 20}) {
    std::string data(size, '\0');
    // The literal holds eight bytes, five letters and one three-byte character, so random() % 8
    // never reaches its terminator.
    for (std::size_t i = 0; i < size; ++i)
      data[i] = static_cast<char>("abcab\xe4\xb8\xad"[random() % 8]);
    std::string out = "head";
    {
      TZCompressStream stream(out, 1);
      for (std::size_t at = 0; at < size;) {
        // Mostly 0 to 15 bytes, now and then up to 400000, cut to what is left. A piece of 0
        // leaves the position alone and so tests an empty write.
        const std::size_t piece =
            std::min<std::size_t>(size - at, random() % 9 == 0 ? 400000 : random() % 16);
        stream.WriteBuffer(data.data() + at, piece);
        at += piece;
      }
      EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(size));
      EXPECT_THROW(stream.SetPosition(stream.Size() + 1), EStreamError) << "no seeking";
      stream.Finish();
    }
    ASSERT_EQ(out.substr(0, 4), "head");
    const std::string_view body = std::string_view(out).substr(4);
    EXPECT_EQ(ZDecompress(body), data) << size;
    EXPECT_EQ(ZDecompress(body, size, size), data) << size;
  }
}

}  // namespace
}  // namespace base
