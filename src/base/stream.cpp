// Encodings of the typed readers and writers, all little-endian:
//   int8, uint8            1 byte
//   boolean                1 byte: 0 is false, any other value true (written as 1)
//   int16, uint16          2 bytes
//   int32, uint32, float   4 bytes (float: IEEE single)
//   int64, double          8 bytes (double: IEEE double)
//   short string           offset 0, 1 byte: length n (0..255); offset 1, n bytes: the text
//   long string            offset 0, 4 bytes: int32 length n (>= 0); offset 4, n bytes: the text

#include "base/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

namespace base {

namespace {

// Longest stretch read at once when a long string's length cannot be checked against the
// stream's size; a bogus length then fails at the real end instead of allocating up front.
constexpr std::size_t kStringChunk = 1 << 20;

// Builds the message shared by short reads and rejected lengths, for example "Stream read error
// (int32)". Callers pass the thing being read, so the text tells which field of a format failed.
std::string ReadErrorText(std::string_view what) {
  std::string text = "Stream read error (";
  text.append(what);
  text += ')';
  return text;
}

// Converts in both directions, because reversing bytes is its own inverse: ReadScalar applies it
// after reading and WriteScalar before writing. On a little-endian machine the value passes
// through untouched. The bytes go through memcpy so that float and double work as well as
// integers.
template <class T>
T SwapToLittle(T value) {
  if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
  }
  return value;
}

std::string OsErrorText(int error) {
  return std::system_category().message(error);
}

}  // namespace

// ---- TStream ----

std::int64_t TStream::Remaining() const {
  const std::int64_t size = Size();
  // The clamp matters because Seek may leave the position past the end: size 10 and position 12
  // give 0, not -2, which ReadString and ReadBytes would otherwise take for an unknown size.
  return size < 0 ? -1 : std::max<std::int64_t>(0, size - Position());
}

// Turns the "up to count" contract of Read into all or nothing for the caller. A count of 0 never
// reaches Read, so an empty string can be read at the very end of the data. After a failure the
// position has still moved past whatever bytes did arrive.
void TStream::ReadBuffer(void* buffer, std::size_t count, std::string_view what) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(ReadErrorText(what));
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// ---- TMemoryStream ----

TMemoryStream TMemoryStream::View(std::string_view data) {
  TMemoryStream stream;
  stream.FView = data;
  stream.FBorrowed = true;
  return stream;
}

// Must run before FData is used for a change, since a borrowed stream keeps its bytes in FView and
// not in FData. The position is left alone, so a write after some reads from a view lands at the
// same offset.
void TMemoryStream::MakeOwned() {
  if (!FBorrowed) return;
  FData.assign(FView);
  FView = {};
  FBorrowed = false;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::string_view bytes = Bytes();
  // This test has to precede the subtraction below: with the position past the end the unsigned
  // difference would wrap to a huge count. With 10 bytes, position 8 and count 5, the read yields
  // 2.
  if (FPosition >= static_cast<std::int64_t>(bytes.size())) return 0;
  const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(FPosition));
  std::memcpy(buffer, bytes.data() + FPosition, n);
  FPosition += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  MakeOwned();
  const std::size_t position = static_cast<std::size_t>(FPosition);
  if (position + count > FData.size()) {
    // Grow geometrically so that many small writes stay linear overall.
    if (position + count > FData.capacity()) {
      // Capacity 100 and a need of 101 reserves 200; a need of 500 reserves 500 directly.
      FData.reserve(std::max(position + count, FData.capacity() * 2));
    }
    // Extending also zero-fills a gap left by seeking past the end: size 4, position 10 and count
    // 3 resize to 13, with bytes 4 to 9 zero.
    FData.resize(position + count);
  }
  std::memcpy(FData.data() + position, buffer, count);
  FPosition += static_cast<std::int64_t>(count);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = FPosition;
  if (origin == TSeekOrigin::End) base = Size();
  // Offsets from End are normally negative: -4 on a 10-byte stream gives 6. The check comes before
  // FPosition is assigned, so a rejected seek leaves the position as it was.
  const std::int64_t target = base + offset;
  if (target < 0) throw EStreamError("Stream seek error: position before the start");
  FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be negative");
  MakeOwned();
  FData.resize(static_cast<std::size_t>(size));
  FPosition = std::min(FPosition, size);
}

std::string TMemoryStream::TakeString() {
  // A borrowed view is copied first, so the result owns its bytes and the viewed memory is not
  // touched.
  MakeOwned();
  std::string result = std::move(FData);
  // A moved-from string has unspecified contents, so it is cleared explicitly, and the position
  // returns to 0 with it.
  Clear();
  return result;
}

void TMemoryStream::Clear() {
  FData.clear();
  FView = {};
  FBorrowed = false;
  FPosition = 0;
}

// ---- TFileStream ----

TFileStream::TFileStream(std::string path, TFileMode mode) : FPath(std::move(path)) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case TFileMode::OpenRead:
      flags |= O_RDONLY;
      break;
    case TFileMode::OpenReadWrite:
      flags |= O_RDWR;
      break;
  }
  do {
    // The permission bits apply only when O_CREAT makes a new file, and the process umask reduces
    // them. A call interrupted by a signal is repeated.
    FHandle = ::open(FPath.c_str(), flags, 0666);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) {
    Fail(mode == TFileMode::Create ? "Cannot create file" : "Cannot open file");
  }
  struct stat info {};
  // Opening a directory read-only succeeds on POSIX systems, so it is detected here and reported
  // like any other failed open.
  if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(FHandle);
    // The destructor does not run when a constructor throws, which is why the descriptor is closed
    // by hand. errno is set after the close, as Fail takes its reason from there.
    FHandle = -1;
    errno = EISDIR;
    Fail("Cannot open file");
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::Fail(std::string_view action) const {
  // Saved first, because building the strings below may allocate and change errno.
  const int error = errno;
  std::string text(action);
  text += " \"" + FPath + "\". " + OsErrorText(error);
  throw EStreamError(text);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // pread takes the offset from FPosition, so the descriptor's own file offset is neither used
    // nor moved, and Seek needs no system call to position. One call may return fewer bytes than
    // asked, hence the loop: 100 wanted may arrive as 60 and then 40.
    const ssize_t n = ::pread(FHandle, out + done, count - done, FPosition);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      throw EReadError("Stream read error (\"" + FPath + "\"). " + OsErrorText(error));
    }
    // Zero means end of file. The short count is returned, and ReadBuffer turns it into
    // EReadError.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    FPosition += n;
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // Works like Read, at FPosition and until all bytes are stored. Writing past the end extends
    // the file, and the skipped range reads back as zeros.
    const ssize_t n = ::pwrite(FHandle, in + done, count - done, FPosition);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      throw EWriteError("Stream write error (\"" + FPath + "\"). " + OsErrorText(error));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    FPosition += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = FPosition;
  if (origin == TSeekOrigin::End) base = Size();
  const std::int64_t target = base + offset;
  if (target < 0) throw EStreamError("Stream seek error: position before the start");
  FPosition = target;
  return FPosition;
}

std::int64_t TFileStream::Size() const {
  struct stat info {};
  // The size is asked of the system on each call and not cached, so it follows writes and SetSize.
  if (::fstat(FHandle, &info) != 0) Fail("Cannot read the size of file");
  return static_cast<std::int64_t>(info.st_size);
}

void TFileStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be negative");
  int rc;
  do {
    rc = ::ftruncate(FHandle, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) Fail("Cannot change the size of file");
  // ftruncate does not know FPosition, so it is clamped here: position 50 with a new size of 20
  // becomes 20, while extending leaves it alone.
  FPosition = std::min(FPosition, size);
}

void TFileStream::Sync() {
  if (::fsync(FHandle) != 0) Fail("Cannot write file");
}

// ---- TBinaryReader ----

template <class T>
T TBinaryReader::ReadScalar(std::string_view what) {
  // Left uninitialised on purpose: ReadBuffer either fills every byte or throws.
  T value;
  FStream.ReadBuffer(&value, sizeof(T), what);
  return SwapToLittle(value);
}

std::int8_t TBinaryReader::ReadInt8() {
  return ReadScalar<std::int8_t>("int8");
}
std::uint8_t TBinaryReader::ReadUInt8() {
  return ReadScalar<std::uint8_t>("uint8");
}
std::int16_t TBinaryReader::ReadInt16() {
  return ReadScalar<std::int16_t>("int16");
}
std::uint16_t TBinaryReader::ReadUInt16() {
  return ReadScalar<std::uint16_t>("uint16");
}
std::int32_t TBinaryReader::ReadInt32() {
  return ReadScalar<std::int32_t>("int32");
}
std::uint32_t TBinaryReader::ReadUInt32() {
  return ReadScalar<std::uint32_t>("uint32");
}
std::int64_t TBinaryReader::ReadInt64() {
  return ReadScalar<std::int64_t>("int64");
}
float TBinaryReader::ReadFloat() {
  return ReadScalar<float>("float");
}
double TBinaryReader::ReadDouble() {
  return ReadScalar<double>("double");
}
bool TBinaryReader::ReadBoolean() {
  // Read as a byte and compared, since a bool object holding a byte other than 0 or 1 would be
  // undefined behaviour.
  return ReadScalar<std::uint8_t>("boolean") != 0;
}

std::string TBinaryReader::ReadShortString() {
  const std::uint8_t length = ReadScalar<std::uint8_t>("short string length");
  std::string text(length, '\0');
  FStream.ReadBuffer(text.data(), length, "short string");
  return text;
}

std::string TBinaryReader::ReadString() {
  const std::int32_t length = ReadScalar<std::int32_t>("string length");
  if (length < 0) {
    throw EReadError(ReadErrorText("string length " + std::to_string(length) + " is negative"));
  }
  // Taken after the length field was consumed, so it counts only bytes that can belong to the
  // text.
  const std::int64_t remaining = FStream.Remaining();
  if (remaining >= 0) {
    if (length > remaining) {
      throw EReadError(ReadErrorText("string length " + std::to_string(length) + ", only " +
                                     std::to_string(remaining) + " bytes left"));
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    FStream.ReadBuffer(text.data(), text.size(), "string");
    return text;
  }
  // A stream that cannot tell its size: grow as the bytes actually arrive.
  std::string text;
  std::size_t left = static_cast<std::size_t>(length);
  while (left > 0) {
    // A length of 2,500,000 is read as 1,048,576, 1,048,576 and 402,848 bytes; a stream ending
    // early throws after at most one chunk too many was allocated.
    const std::size_t chunk = std::min(left, kStringChunk);
    const std::size_t at = text.size();
    text.resize(at + chunk);
    FStream.ReadBuffer(text.data() + at, chunk, "string");
    left -= chunk;
  }
  return text;
}

std::string TBinaryReader::ReadBytes(std::size_t count) {
  const std::int64_t remaining = FStream.Remaining();
  // The sign is tested first, because -1 for an unknown size would become a huge unsigned number.
  // The check comes before the allocation below.
  if (remaining >= 0 && static_cast<std::uint64_t>(remaining) < count) {
    throw EReadError(ReadErrorText("bytes"));
  }
  std::string bytes(count, '\0');
  FStream.ReadBuffer(bytes.data(), count, "bytes");
  return bytes;
}

// ---- TBinaryWriter ----

template <class T>
void TBinaryWriter::WriteScalar(T value) {
  value = SwapToLittle(value);
  FStream.WriteBuffer(&value, sizeof(T));
}

void TBinaryWriter::WriteInt8(std::int8_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteUInt8(std::uint8_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteInt16(std::int16_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteUInt16(std::uint16_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteInt32(std::int32_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteUInt32(std::uint32_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteInt64(std::int64_t value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteFloat(float value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteDouble(double value) {
  WriteScalar(value);
}
void TBinaryWriter::WriteBoolean(bool value) {
  WriteScalar<std::uint8_t>(value ? 1 : 0);
}

void TBinaryWriter::WriteShortString(std::string_view text) {
  if (text.size() > 255) {
    throw EStreamError("Short string of " + std::to_string(text.size()) +
                       " bytes cannot be stored (at most 255)");
  }
  // One buffer, one write: a failure leaves no length byte without its text.
  char buffer[256];
  // Lengths above 127 keep their bit pattern in the char, and ReadShortString reads it back as
  // unsigned. The buffer's 256 bytes hold the length byte and the longest text of 255.
  buffer[0] = static_cast<char>(text.size());
  std::memcpy(buffer + 1, text.data(), text.size());
  FStream.WriteBuffer(buffer, text.size() + 1);
}

void TBinaryWriter::WriteString(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EStreamError("String of " + std::to_string(text.size()) +
                       " bytes cannot be stored (longer than an int32 length)");
  }
  // The narrowing cast relies on the limit check above. "abc" is stored as 03 00 00 00 61 62 63,
  // and an empty text as four zero bytes alone.
  WriteScalar(static_cast<std::int32_t>(text.size()));
  FStream.WriteBuffer(text.data(), text.size());
}

}  // namespace base
