/*
 * Writes typed values through TBinaryWriter and reads them back through TBinaryReader, over memory
 * streams and real files, and checks the byte layout and the errors raised. Writer and reader move
 * the position of the stream they are given, so a memory stream must be rewound before it is read
 * back. Values carry no type marks: reading calls must follow the writing calls in kind and order.
 * Reads that run short are expected as EReadError, refused writes, bad seeks and failed opens as
 * EStreamError.
 */
#include "base/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace base {
namespace {

namespace fs = std::filesystem;

// The loop variable is unsigned so that bytes from 0x80 up give table indexes 0 to 15 and not
// negative ones. 0xFE gives 15 and 14, so "FE"; empty input gives an empty text.
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of a local
    // string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "stream_test_XXXXXX").string();
    FPath = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(FPath); }
  std::string File(const std::string& name) const { return (fs::path(FPath) / name).string(); }

 private:
  std::string FPath;
};

// The explicit 6 keeps the zero byte, which would otherwise end the literal after "a". The 306
// bytes in all do not fit a one-byte length, and \xff never occurs in UTF-8, so the text must pass
// through as raw bytes.
const std::string kLongText = std::string("a\0b\xff\xd6\xd0", 6) + std::string(300, 'x');

// ExpectEveryKind must mirror this list call by call. Many values sit at the edge of their kind,
// where a wrong width or sign shows: 4000000000 is above the int32 maximum of 2147483647, and 255
// is the longest text a one-byte length can announce.
void WriteEveryKind(TStream& stream) {
  TBinaryWriter w(stream);
  w.WriteInt8(std::numeric_limits<std::int8_t>::min());
  w.WriteUInt8(255);
  w.WriteInt16(std::numeric_limits<std::int16_t>::min());
  w.WriteUInt16(65535);
  w.WriteInt32(std::numeric_limits<std::int32_t>::min());
  w.WriteUInt32(4000000000u);
  w.WriteInt64(std::numeric_limits<std::int64_t>::min());
  w.WriteFloat(-1.5f);
  w.WriteDouble(0.1);
  w.WriteDouble(-std::numeric_limits<double>::infinity());
  w.WriteBoolean(true);
  w.WriteBoolean(false);
  w.WriteShortString("");
  w.WriteShortString(std::string(255, 'z'));
  w.WriteString("");
  w.WriteString(kLongText);
  w.WriteBytes(std::string("\x00\x01\x02", 3));
}

void ExpectEveryKind(TStream& stream) {
  TBinaryReader r(stream);
  EXPECT_EQ(r.ReadInt8(), std::numeric_limits<std::int8_t>::min());
  EXPECT_EQ(r.ReadUInt8(), 255);
  EXPECT_EQ(r.ReadInt16(), std::numeric_limits<std::int16_t>::min());
  EXPECT_EQ(r.ReadUInt16(), 65535);
  EXPECT_EQ(r.ReadInt32(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r.ReadUInt32(), 4000000000u);
  EXPECT_EQ(r.ReadInt64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(r.ReadFloat(), -1.5f);
  EXPECT_EQ(r.ReadDouble(), 0.1);
  EXPECT_EQ(r.ReadDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_FALSE(r.ReadBoolean());
  EXPECT_EQ(r.ReadShortString(), "");
  EXPECT_EQ(r.ReadShortString(), std::string(255, 'z'));
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadString(), kLongText);
  // WriteBytes stores no length, so the reader must already know the 3.
  EXPECT_EQ(r.ReadBytes(3), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(stream.Remaining(), 0);
}

TEST(Stream, EveryKindRoundTripsInMemory) {
  TMemoryStream stream;
  WriteEveryKind(stream);
  stream.SetPosition(0);
  ExpectEveryKind(stream);
}

TEST(Stream, EveryKindRoundTripsThroughAFileAcrossReopen) {
  TempDir dir;
  const std::string path = dir.File("kinds.bin");
  {
    TFileStream out(path, TFileMode::Create);
    WriteEveryKind(out);
    out.Sync();
  }
  TFileStream in(path, TFileMode::OpenRead);
  ExpectEveryKind(in);
}

TEST(Stream, WritesTheExpectedBytes) {
  struct Case {
    const char* name;
    std::function<void(TBinaryWriter&)> write;
    const char* hex;
  };
  // Numbers are stored lowest byte first: 258 is 1 * 256 + 2, so 02 01 00 00, and -2 in 16 bits is
  // FFFE, so FE FF. A short string has one length byte in front, a long string four, which an
  // empty text writes too.
  const std::vector<Case> cases = {
      {"int32 258", [](TBinaryWriter& w) { w.WriteInt32(258); }, "02 01 00 00"},
      {"int16 -2", [](TBinaryWriter& w) { w.WriteInt16(-2); }, "FE FF"},
      {"uint16", [](TBinaryWriter& w) { w.WriteUInt16(0x1234); }, "34 12"},
      {"int8 -1", [](TBinaryWriter& w) { w.WriteInt8(-1); }, "FF"},
      {"int64", [](TBinaryWriter& w) { w.WriteInt64(0x0102030405060708); },
       "08 07 06 05 04 03 02 01"},
      {"float 1", [](TBinaryWriter& w) { w.WriteFloat(1.0f); }, "00 00 80 3F"},
      {"double 1", [](TBinaryWriter& w) { w.WriteDouble(1.0); }, "00 00 00 00 00 00 F0 3F"},
      {"boolean", [](TBinaryWriter& w) { w.WriteBoolean(true); }, "01"},
      {"short string", [](TBinaryWriter& w) { w.WriteShortString("ab"); }, "02 61 62"},
      {"long string", [](TBinaryWriter& w) { w.WriteString("abc"); }, "03 00 00 00 61 62 63"},
      {"empty long string", [](TBinaryWriter& w) { w.WriteString(""); }, "00 00 00 00"},
  };
  for (const Case& c : cases) {
    TMemoryStream stream;
    TBinaryWriter writer(stream);
    c.write(writer);
    EXPECT_EQ(Hex(stream.ToString()), c.hex) << c.name;
  }
}

TEST(Stream, ReadsAHandWrittenFixture) {
  // These bytes do not come from the writer, so a mistake made alike in writer and reader cannot
  // hide. The parts are 4 + 1 + 3 + 5 = 13 bytes; the count is needed since the zeros would end
  // the text early.
  const std::string bytes(
      "\x02\x01\x00\x00"       // int32 258
      "\x02"                   // boolean, any nonzero byte is true
      "\x02\x61\x62"           // short string "ab"
      "\x01\x00\x00\x00\x7a",  // long string "z"
      13);
  TMemoryStream stream = TMemoryStream::View(bytes);
  TBinaryReader r(stream);
  EXPECT_EQ(r.ReadInt32(), 258);
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadShortString(), "ab");
  EXPECT_EQ(r.ReadString(), "z");
}

TEST(Stream, EveryReadPastTheEndRaisesReadError) {
  struct Case {
    const char* name;
    std::string data;  // one byte short of what the read needs
    std::function<void(TBinaryReader&)> read;
  };
  // Literals such as "\x03" "ab" are split because a and b are hex digits and would be drawn into
  // the escape. Both string kinds appear twice, as either the length itself or the text it
  // announces may be cut short.
  const std::vector<Case> cases = {
      {"int8", "", [](TBinaryReader& r) { r.ReadInt8(); }},
      {"uint8", "", [](TBinaryReader& r) { r.ReadUInt8(); }},
      {"boolean", "", [](TBinaryReader& r) { r.ReadBoolean(); }},
      {"int16", "x", [](TBinaryReader& r) { r.ReadInt16(); }},
      {"uint16", "x", [](TBinaryReader& r) { r.ReadUInt16(); }},
      {"int32", "xyz", [](TBinaryReader& r) { r.ReadInt32(); }},
      {"uint32", "xyz", [](TBinaryReader& r) { r.ReadUInt32(); }},
      {"float", "xyz", [](TBinaryReader& r) { r.ReadFloat(); }},
      {"int64", "1234567", [](TBinaryReader& r) { r.ReadInt64(); }},
      {"double", "1234567", [](TBinaryReader& r) { r.ReadDouble(); }},
      {"short string length", "", [](TBinaryReader& r) { r.ReadShortString(); }},
      {"short string text",
       "\x03"
       "ab",
       [](TBinaryReader& r) { r.ReadShortString(); }},
      {"long string length", "xyz", [](TBinaryReader& r) { r.ReadString(); }},
      {"long string text",
       std::string("\x03\x00\x00\x00"
                   "ab",
                   6),
       [](TBinaryReader& r) { r.ReadString(); }},
      {"bytes", "ab", [](TBinaryReader& r) { r.ReadBytes(3); }},
      {"buffer", "ab",
       [](TBinaryReader& r) {
         char b[3];
         r.ReadBuffer(b, 3);
       }},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.data);
    TBinaryReader reader(stream);
    try {
      c.read(reader);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("Stream read error"), std::string::npos) << c.name;
    }
  }
}

TEST(Stream, ImplausibleLongStringLengthsRaiseWithoutAllocating) {
  // The four length bytes count as a signed int32, so these announce 2147483647, -1 and
  // -2147483648. Each must end as EReadError, not as an allocation failure.
  const std::vector<std::string> fixtures = {
      std::string("\xff\xff\xff\x7f"
                  "abc",
                  7),  // 2 GiB announced, 3 bytes present
      std::string("\xff\xff\xff\xff"
                  "abc",
                  7),                      // -1
      std::string("\x00\x00\x00\x80", 4),  // int32 minimum
  };
  for (const std::string& bytes : fixtures) {
    TMemoryStream stream(bytes);
    EXPECT_THROW(TBinaryReader(stream).ReadString(), EReadError) << Hex(bytes);
  }
}

TEST(Stream, OverlongShortStringIsRefusedAndNothingIsWritten) {
  TMemoryStream stream;
  TBinaryWriter w(stream);
  // The length is checked before the length byte goes out, as the size of 0 shows; 256 cut to one
  // byte would have been 0. With 255 letters the stream holds 1 + 255 = 256 bytes.
  EXPECT_THROW(w.WriteShortString(std::string(256, 'a')), EStreamError);
  EXPECT_EQ(stream.Size(), 0);
  w.WriteShortString(std::string(255, 'a'));
  EXPECT_EQ(stream.Size(), 256);
}

TEST(Stream, MemoryStreamPositioning) {
  TMemoryStream stream;
  stream.Seek(3, TSeekOrigin::Begin);
  TBinaryWriter(stream).WriteUInt8(7);  // past the end: the gap becomes zeros
  EXPECT_EQ(Hex(stream.ToString()), "00 00 00 07");
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 2);
  EXPECT_EQ(stream.Seek(1, TSeekOrigin::Current), 3);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::Begin), EStreamError);
  EXPECT_EQ(stream.Position(), 3);

  // Cutting the size to 2 pulls the position back from 3 to the new end.
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(stream.Remaining(), 0);
  // At position 10 of 2 bytes a raw Read returns 0 where TBinaryReader would raise, and Remaining
  // stops at 0 rather than giving -8.
  stream.Seek(10, TSeekOrigin::Begin);
  char byte;
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
  EXPECT_EQ(stream.Remaining(), 0);
}

TEST(Stream, ViewCopiesOnFirstChangeAndLeavesTheSourceAlone) {
  const std::string source = "abcd";
  TMemoryStream stream = TMemoryStream::View(source);
  EXPECT_EQ(stream.Data(), source.data());  // no copy for reading
  // The write at position 1 replaces b and moves the stream onto its own copy. ToString leaves the
  // content in place, since TakeString still finds it; TakeString hands it over and leaves the
  // stream empty.
  stream.Seek(1, TSeekOrigin::Begin);
  TBinaryWriter(stream).WriteUInt8('X');
  EXPECT_EQ(source, "abcd");
  EXPECT_EQ(stream.ToString(), "aXcd");
  EXPECT_EQ(stream.TakeString(), "aXcd");
  EXPECT_EQ(stream.Size(), 0);
}

TEST(Stream, FileErrorsNameThePathAndTheReason) {
  TempDir dir;
  const std::string missing = dir.File("missing.bin");
  try {
    TFileStream stream(missing, TFileMode::OpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EStreamError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
  }
  EXPECT_THROW(TFileStream(dir.File("no/such/dir.bin"), TFileMode::Create), EStreamError);
  EXPECT_THROW(TFileStream(dir.File(""), TFileMode::OpenReadWrite), EStreamError);  // a folder

  const std::string path = dir.File("ro.bin");
  { TFileStream created(path, TFileMode::Create); }
  TFileStream readOnly(path, TFileMode::OpenRead);
  EXPECT_THROW(TBinaryWriter(readOnly).WriteInt32(1), EStreamError);
}

TEST(Stream, FileOffsetsBeyondFourGigabytes) {
  TempDir dir;
  const std::string path = dir.File("sparse.bin");
  // The shift is done in 64 bits, as shifting a 32-bit int by 32 is undefined. The result is
  // 4294967306; cut to 32 bits it would be 10, and the size below would be wrong.
  const std::int64_t far = (std::int64_t{1} << 32) + 10;
  {
    TFileStream out(path, TFileMode::Create);
    out.Seek(far, TSeekOrigin::Begin);
    TBinaryWriter(out).WriteInt32(258);
  }
  TFileStream in(path, TFileMode::OpenReadWrite);
  EXPECT_EQ(in.Size(), far + 4);
  EXPECT_EQ(in.Seek(-4, TSeekOrigin::End), far);
  EXPECT_EQ(TBinaryReader(in).ReadInt32(), 258);
  // Reading left the position at far + 4; the cut to 3 bytes brings it back to 3.
  in.SetSize(3);
  EXPECT_EQ(in.Size(), 3);
  EXPECT_EQ(in.Position(), 3);
}

}  // namespace
}  // namespace base
