#pragma once

// Binary streams and the little-endian typed readers and writers over them.
// Streams carry bytes only; converting 8-bit text to or from UTF-8 is the caller's
// business (base/encoding.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/exception.h"

namespace base {

// Failure of a stream: opening, positioning, writing, or a value that cannot be stored.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A read that ran past the end of the data, or data that cannot be what is being read.
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A write that could not store all its bytes.
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; answers how many were read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes; answers how many were written.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position and answers the new one. A position before the start raises
  // EStreamError; one past the end is allowed (a later write fills the gap with zeros).
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t Position() const = 0;
  // Total bytes, or -1 for a stream that cannot tell (reads then check as they go).
  virtual std::int64_t Size() const = 0;
  // Truncates or extends (with zeros); the position is kept but not beyond the new size.
  virtual void SetSize(std::int64_t size) = 0;

  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::Begin); }
  // Bytes between the position and the end (0 when the position is past the end, -1 when
  // the size is unknown).
  std::int64_t Remaining() const;

  // Read or write exactly count bytes, raising EReadError / EWriteError otherwise.
  // what names the thing being read for the message ("int32", "string").
  void ReadBuffer(void* buffer, std::size_t count, std::string_view what = "data");
  void WriteBuffer(const void* buffer, std::size_t count);
};

// A growable buffer of bytes in memory. It owns its bytes, or borrows a read-only view
// (View) that is copied into an owned buffer on the first change.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : FData(std::move(data)) {}
  // A stream over bytes owned elsewhere, which must outlive it (until the first change).
  static TMemoryStream View(std::string_view data);

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Position() const override { return FPosition; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(Bytes().size()); }
  void SetSize(std::int64_t size) override;

  const char* Data() const noexcept { return Bytes().data(); }
  std::string ToString() const { return std::string(Bytes()); }
  // Moves the bytes out, leaving the stream empty at position 0.
  std::string TakeString();
  void Clear();

 private:
  std::string_view Bytes() const noexcept { return FBorrowed ? FView : std::string_view(FData); }
  void MakeOwned();

  std::string FData;
  std::string_view FView;
  bool FBorrowed = false;
  std::int64_t FPosition = 0;
};

enum class TFileMode {
  Create,        // create, or truncate an existing file; read and write
  OpenRead,      // an existing file, read only
  OpenReadWrite  // an existing file, read and write
};

// A file on disk with 64-bit offsets. Failures raise EStreamError naming the path and the
// system's reason.
class TFileStream : public TStream {
 public:
  TFileStream(std::string path, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Position() const override { return FPosition; }
  std::int64_t Size() const override;
  void SetSize(std::int64_t size) override;

  // Forces the written bytes to the disk (for saves that replace a file by renaming).
  void Sync();
  const std::string& Path() const noexcept { return FPath; }
  // The open file's descriptor, for mapping the file; it stays the stream's.
  int Handle() const noexcept { return FHandle; }

 private:
  [[noreturn]] void Fail(std::string_view action) const;

  std::string FPath;
  int FHandle = -1;
  std::int64_t FPosition = 0;
};

// Typed little-endian reads. Every read that runs out of data raises EReadError.
class TBinaryReader {
 public:
  explicit TBinaryReader(TStream& stream) : FStream(stream) {}

  std::int8_t ReadInt8();
  std::uint8_t ReadUInt8();
  std::int16_t ReadInt16();
  std::uint16_t ReadUInt16();
  std::int32_t ReadInt32();
  std::uint32_t ReadUInt32();
  std::int64_t ReadInt64();
  float ReadFloat();
  double ReadDouble();
  bool ReadBoolean();  // one byte, any nonzero value is true
  // One length byte, then the bytes.
  std::string ReadShortString();
  // An int32 length, then the bytes. A negative length, or one beyond the remaining data,
  // raises EReadError before anything is allocated.
  std::string ReadString();
  std::string ReadBytes(std::size_t count);
  void ReadBuffer(void* buffer, std::size_t count) { FStream.ReadBuffer(buffer, count); }

  TStream& Stream() noexcept { return FStream; }

 private:
  template <class T>
  T ReadScalar(std::string_view what);

  TStream& FStream;
};

// Typed little-endian writes. A value that cannot be stored raises EStreamError before
// anything is written.
class TBinaryWriter {
 public:
  explicit TBinaryWriter(TStream& stream) : FStream(stream) {}

  void WriteInt8(std::int8_t value);
  void WriteUInt8(std::uint8_t value);
  void WriteInt16(std::int16_t value);
  void WriteUInt16(std::uint16_t value);
  void WriteInt32(std::int32_t value);
  void WriteUInt32(std::uint32_t value);
  void WriteInt64(std::int64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteBoolean(bool value);  // 1 or 0
  // At most 255 bytes; a longer text raises rather than writing a length that lies.
  void WriteShortString(std::string_view text);
  void WriteString(std::string_view text);
  void WriteBytes(std::string_view bytes) { FStream.WriteBuffer(bytes.data(), bytes.size()); }
  void WriteBuffer(const void* buffer, std::size_t count) { FStream.WriteBuffer(buffer, count); }

  TStream& Stream() noexcept { return FStream; }

 private:
  template <class T>
  void WriteScalar(T value);

  TStream& FStream;
};

}  // namespace base
