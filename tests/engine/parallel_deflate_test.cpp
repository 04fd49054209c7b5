/*
 * Checks that a stream which deflates in pieces on several threads still yields one ordinary zlib
 * stream. A helper appends the compressed form of an input to a string, writing it in random
 * chunks and calling Finish before the result is used. One test runs that helper over lengths
 * around the piece size, with one and three threads, then inflates the output and bounds its size.
 * The other covers calls the stream must refuse.
 */
#include "engine/impl/parallel_deflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/zlib_stream.h"

namespace zeb::detail {
namespace {

std::string Deflated(const std::string& input, unsigned threads, std::size_t piece,
                     std::mt19937& random) {
  // Text already in the string must survive, since the stream appends after it; the last lines
  // check the prefix and cut it off.
  std::string out = "prefix";
  TParallelDeflateStream stream(out, 1, threads, piece);
  // Writes of every size: single bytes, pieces straddling the cuts, more than a piece.
  for (std::size_t done = 0; done < input.size();) {
    // A part can be 0 bytes, so empty writes are tried too, and can reach one byte short of three
    // pieces.
    const std::size_t part = std::min<std::size_t>(input.size() - done, random() % (3 * piece));
    stream.WriteBuffer(input.data() + done, part);
    done += part;
  }
  stream.Finish();
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(input.size()));
  EXPECT_EQ(out.substr(0, 6), "prefix");
  return out.substr(6);
}

// Whatever the cut, the output is one zlib stream of the input, and text repeating across
// the cuts shrinks as in one stream (each piece sees the window before it).
TEST(ParallelDeflate, GivesOneZlibStreamOfTheInput) {
  constexpr std::size_t kPiece = 32 * 1024;
  std::mt19937 random(7);
  std::string noise(5 * kPiece + 17, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string phrases;
  while (phrases.size() < 9 * kPiece) phrases += "wall W" + std::to_string(random() % 5000) + " ";
  // The noise does not compress by itself, so only the second copy can shrink. It starts 20000
  // bytes after the first, within deflate's 32 KB window, and runs across the cut at 32768.
  const std::string repeated = std::string(noise, 0, 20000) + std::string(noise, 0, 20000);
  struct TCase {
    const char* Name;
    std::string Input;
  };
  const TCase cases[] = {{"empty", ""},
                         {"one byte", "x"},
                         {"a piece less one", phrases.substr(0, kPiece - 1)},
                         {"exactly a piece", phrases.substr(0, kPiece)},
                         {"a piece and one", phrases.substr(0, kPiece + 1)},
                         {"many pieces", phrases},
                         {"incompressible", noise},
                         {"repeat across a cut", repeated}};
  for (const TCase& c : cases) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.Name) + ", threads " + std::to_string(threads));
      const std::string zlib = Deflated(c.Input, threads, kPiece, random);
      EXPECT_EQ(base::ZDecompress(zlib), c.Input);
      EXPECT_EQ(zlib.substr(0, 2), base::ZCompress("", 1).substr(0, 2));
      if (c.Input.size() > kPiece) {
        // Allows 5 percent plus 64 bytes over a single stream. For the repeated noise that is
        // about 21000 bytes; a second piece blind to the window would store its 7232 bytes again
        // and pass the limit.
        EXPECT_LT(zlib.size(), base::ZCompress(c.Input, 1).size() * 21 / 20 + 64);
      }
    }
  }
}

TEST(ParallelDeflate, RefusesReadsSeeksAndWritesAfterTheEnd) {
  std::string out;
  TParallelDeflateStream stream(out, 1);
  stream.WriteBuffer("abc", 3);
  char buffer[4];
  EXPECT_THROW(stream.Read(buffer, 1), base::EStreamError);
  EXPECT_THROW(stream.Seek(0, base::TSeekOrigin::Begin), base::EStreamError);
  // Seeking by zero from the current position only asks where the stream is, so it is allowed and
  // gives the bytes written.
  EXPECT_EQ(stream.Seek(0, base::TSeekOrigin::Current), 3);
  stream.Finish();
  EXPECT_THROW(stream.WriteBuffer("d", 1), base::EStreamError);
  EXPECT_EQ(base::ZDecompress(out), "abc");
  EXPECT_THROW(TParallelDeflateStream(out, 0), base::EZlibError);
}

}  // namespace
}  // namespace zeb::detail
