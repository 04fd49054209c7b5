// Layout of a model file (.ZEB), little-endian:
//
//   offset  size  field
//   0       8     magic 89 5A 45 42 0D 0A 1A 0A ("\x89ZEB\r\n\x1A\n": a file that went
//                 through a text conversion or is another kind of file fails here)
//   8       4     u32 format (kModelFileFormat)
//   12      8     u64 size of the body as stored (the rest of the file)
//   20      8     u64 size of the model stream once inflated
//   28      4     u32 CRC-32 of bytes 0..27 followed by the body
//   32      ...   body: the model binary stream (platform/model_stream.cpp, with the
//                 engine's table record blocks) in zlib format
//
// A file is read only when every check passes: magic, format, stored size equal to what
// follows the header, CRC, inflated size; and the stream must end exactly at the end of the
// inflated body. The inflated size is only a claim of the file, so it never sets the limit
// on its own: a size of 0, one above kMaxModelStreamSize, or one more than
// kMaxStreamRatio times the stored body (no real model stream shrinks that far; deflate
// itself could reach about 1:1032 on a run of zeros) is refused before inflating. The
// header checks come first, from the header alone: a file that fails them is refused
// before the rest of it is read. A read of a few tables only (ParseModelFileTables) makes the
// same checks up to the CRC, which covers the whole body, then inflates the body a piece at a
// time and stops once those tables' records are read; the end-of-stream checks apply when it
// has to go that far.
// Running out of memory anywhere in a load is reported as the engine's own error. Saving builds the
// whole file in memory and replaces the old file atomically (temporary file beside it, synced,
// renamed), so a failed save leaves the old file as it was.

#include "engine/impl/model_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/stream.h"
#include "engine/impl/file_hooks.h"
#include "engine/impl/parallel_deflate.h"
#include "engine/model.h"
#include "platform/model_stream.h"
#include "platform/zeb_exception.h"

namespace zeb {

namespace {

constexpr char kMagic[8] = {'\x89', 'Z', 'E', 'B', '\r', '\n', '\x1A', '\n'};
constexpr std::size_t kFormatOffset = 8;
constexpr std::size_t kStoredSizeOffset = 12;
constexpr std::size_t kStreamSizeOffset = 20;
constexpr std::size_t kCrcOffset = 28;
constexpr std::size_t kHeaderSize = 32;
// The header's claims are believed only up to this ratio of inflated to stored size. Real
// model streams shrink to between 1:2 and 1:10 at the level saves use (the samples, small
// and large, and the shipped models); a stream padded with zeros reaches about 1:1000.
constexpr std::uint64_t kMaxStreamRatio = 128;
// Lets a tiny model (a few dozen bytes stored) through whatever its ratio.
constexpr std::uint64_t kInflateSlack = 4096;

template <class T>
void Put(std::string& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));  // little-endian hosts
}

template <class T>
T Get(std::string_view bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

std::uint32_t Crc(std::string_view header, std::string_view body) {
  std::uint32_t crc = libdeflate_crc32(0, header.data(), header.size());
  return libdeflate_crc32(crc, body.data(), body.size());
}

[[noreturn]] void RaiseDamaged(const std::string& fileName, std::string_view detail = {}) {
  std::string message = base::Format("模型文件[%s]已损坏或不完整", {fileName});
  if (!detail.empty()) message += base::Format("：%s", {detail});
  throw EZEBException(std::move(message), -1);
}

void ClearQuietly(IZEBModel& model) noexcept {
  try {
    model.SetState(TZEBState::Design);
    model.Clear();
  } catch (...) {
    // The original failure is the one to report.
  }
}

// The inflated model stream, in a buffer that is not filled before inflating into it.
struct TInflated {
  std::unique_ptr<char[]> Data;
  std::size_t Size = 0;
  std::string_view View() const { return {Data.get(), Size}; }
};

}  // namespace

void CheckModelFileHead(std::string_view head, std::uint64_t fileSize,
                        const std::string& fileName) {
  if (head.size() < sizeof(kMagic) || std::memcmp(head.data(), kMagic, sizeof(kMagic)) != 0)
    ZEBException::RaiseErrorFmt("文件[%s]不是ZEB模型文件", {fileName}, -1);
  if (head.size() < kHeaderSize || fileSize < kHeaderSize) RaiseDamaged(fileName);
  const auto format = Get<std::uint32_t>(head, kFormatOffset);
  if (format != kModelFileFormat)
    ZEBException::RaiseErrorFmt("模型文件[%s]的格式版本%u不受支持", {fileName, format}, -1);
  const auto storedSize = Get<std::uint64_t>(head, kStoredSizeOffset);
  const auto streamSize = Get<std::uint64_t>(head, kStreamSizeOffset);
  if (storedSize != fileSize - kHeaderSize) RaiseDamaged(fileName);
  // A body as large as the ceiling holds any claim below it; smaller ones cannot wrap.
  if (streamSize == 0 || streamSize > kMaxModelStreamSize ||
      (storedSize < kMaxModelStreamSize &&
       streamSize > storedSize * kMaxStreamRatio + kInflateSlack)) {
    RaiseDamaged(fileName, base::Format("解压后大小%s字节不可信（压缩数据%s字节）",
                                        {std::to_string(streamSize), std::to_string(storedSize)}));
  }
}

namespace {

// The stored body of a file whose header and CRC pass.
std::string_view CheckedStoredBody(std::string_view bytes, const std::string& fileName) {
  CheckModelFileHead(bytes.substr(0, kHeaderSize), bytes.size(), fileName);
  const std::string_view body = bytes.substr(kHeaderSize);
  if (Get<std::uint32_t>(bytes, kCrcOffset) != Crc(bytes.substr(0, kCrcOffset), body))
    RaiseDamaged(fileName);
  return body;
}

// The model stream inside a checked file.
TInflated CheckedBody(std::string_view bytes, const std::string& fileName) {
  const std::string_view body = CheckedStoredBody(bytes, fileName);
  const auto streamSize = Get<std::uint64_t>(bytes, kStreamSizeOffset);
  // One call inflates the whole body (the sizes are known), checks the zlib wrapper and its
  // Adler-32, and tells where the zlib stream ended: it must end with the body and fill
  // exactly the size the header gives.
  TInflated stream;
  stream.Data.reset(new char[static_cast<std::size_t>(streamSize)]);
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  std::size_t read = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(
      inflater.get(), body.data(), body.size(), stream.Data.get(),
      static_cast<std::size_t>(streamSize), &read, &stream.Size);
  if (result != LIBDEFLATE_SUCCESS || read != body.size() || stream.Size != streamSize)
    RaiseDamaged(fileName, "压缩数据已损坏");
  return stream;
}

}  // namespace

std::string BuildModelFileBytes(IZEBModel& model) {
  // The stream is deflated as it is written (in pieces, on several threads), behind room for
  // the header: the whole uncompressed stream is never held. The fastest level: saves are
  // interactive, and the stream is repetitive enough that level 1 already shrinks it to a
  // fraction.
  std::string bytes(kHeaderSize, '\0');
  std::int64_t streamSize = 0;
  {
    detail::TParallelDeflateStream stream(bytes, 1);
    TZEBModelStreamBuilder::WriteToStream(stream, model);
    stream.Finish();
    streamSize = stream.Size();
  }
  const std::string_view body = std::string_view(bytes).substr(kHeaderSize);
  std::memcpy(bytes.data(), kMagic, sizeof(kMagic));
  Put<std::uint32_t>(bytes, kFormatOffset, kModelFileFormat);
  Put<std::uint64_t>(bytes, kStoredSizeOffset, body.size());
  Put<std::uint64_t>(bytes, kStreamSizeOffset, static_cast<std::uint64_t>(streamSize));
  Put<std::uint32_t>(bytes, kCrcOffset, Crc(std::string_view(bytes).substr(0, kCrcOffset), body));
  return bytes;
}

namespace {

// Runs a load step; memory running out becomes the engine's error, with the model emptied.
template <class F>
void GuardMemory(IZEBModel& model, const std::string& fileName, F&& load) {
  try {
    load();
  } catch (const std::bad_alloc&) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("内存不足，不能读取模型文件[%s]", {fileName}, -1);
  }
}

}  // namespace

void ParseModelFileBytes(std::string_view bytes, IZEBModel& model, const std::string& fileName) {
  GuardMemory(model, fileName, [&] {
    ClearQuietly(model);
    const TInflated body = CheckedBody(bytes, fileName);
    bool complete = false;
    try {
      base::TMemoryStream stream = base::TMemoryStream::View(body.View());
      TZEBModelStreamBuilder::ReadFromStream(stream, model);
      complete = stream.Position() == stream.Size();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      // The file's checks passed, so whatever the stream reader refuses is damage too.
      ClearQuietly(model);
      RaiseDamaged(fileName, error.what());
    }
    if (!complete) {
      ClearQuietly(model);
      RaiseDamaged(fileName);
    }
  });
}

namespace {

// The front of a checked body's model stream, inflated a piece at a time as a reader asks
// for more, with the whole load's checks once it reaches the end: the zlib stream must end
// with the body and fill exactly the size the header gives.
class TFrontInflater {
 public:
  TFrontInflater(std::string_view body, std::uint64_t streamSize, const std::string& fileName)
      : FBody(body), FStreamSize(static_cast<std::size_t>(streamSize)), FFileName(fileName) {
    if (inflateInit(&FZip) != Z_OK) throw std::bad_alloc();
  }
  ~TFrontInflater() { inflateEnd(&FZip); }
  TFrontInflater(const TFrontInflater&) = delete;
  TFrontInflater& operator=(const TFrontInflater&) = delete;

  // Inflates until the front holds `size` bytes or the whole stream.
  void Grow(std::size_t size) {
    const std::size_t target = std::min(size, FStreamSize);
    if (target <= FFront.size()) return;
    std::size_t done = FFront.size();
    FFront.resize(target);
    while (done < target) {
      done += Inflate(FFront.data() + done, target - done);
      if (FEnded && done < target) Damaged();  // shorter than the header says
    }
    if (done == FStreamSize && !FEnded) {
      // Whole: the zlib stream must end here, with nothing left over.
      char spare = 0;
      if (Inflate(&spare, 1) != 0 || !FEnded) Damaged();
    }
  }
  std::string_view Front() const { return FFront; }
  bool Whole() const { return FFront.size() == FStreamSize; }

 private:
  // Inflates into out (up to count bytes); the bytes written. Damage raises.
  std::size_t Inflate(char* out, std::size_t count) {
    if (FEnded) return 0;
    FZip.next_out = reinterpret_cast<Bytef*>(out);
    FZip.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
    const uInt before = FZip.avail_out;
    while (FZip.avail_out > 0) {
      if (FZip.avail_in == 0 && FFed < FBody.size()) {
        const std::size_t piece = std::min<std::size_t>(FBody.size() - FFed, std::size_t{1} << 30);
        FZip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FBody.data() + FFed));
        FZip.avail_in = static_cast<uInt>(piece);
        FFed += piece;
      }
      const int result = inflate(&FZip, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        FEnded = true;
        if (FZip.avail_in != 0 || FFed != FBody.size()) Damaged();  // bytes after the stream
        break;
      }
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK) Damaged();  // corrupt, or the body ran out (Z_BUF_ERROR)
    }
    return before - FZip.avail_out;
  }
  [[noreturn]] void Damaged() const { RaiseDamaged(FFileName, "压缩数据已损坏"); }

  std::string_view FBody;
  std::size_t FStreamSize;
  const std::string& FFileName;
  z_stream FZip{};
  std::size_t FFed = 0;
  bool FEnded = false;
  std::string FFront;
};

// What a partial read inflates first; each retry takes four times as much. A takeoff
// model's design part and its small front tables fit in the first piece.
constexpr std::size_t kFirstFront = std::size_t{1} << 20;

}  // namespace

void ParseModelFileTables(std::string_view bytes, IZEBModel& model,
                          const std::vector<std::pair<std::string, std::string>>& tables,
                          const std::string& fileName) {
  GuardMemory(model, fileName, [&] {
    ClearQuietly(model);
    const std::string_view body = CheckedStoredBody(bytes, fileName);
    TFrontInflater inflater(body, Get<std::uint64_t>(bytes, kStreamSizeOffset), fileName);
    // The reader is run on a growing front of the stream. Reading is the same whatever follows
    // the bytes it takes, so a read that succeeds on a front is the read of the whole stream;
    // one that fails may only have run out of front, and is tried again on more, until the
    // whole stream decides.
    for (std::size_t front = kFirstFront;; front *= 4) {
      try {
        inflater.Grow(front);
      } catch (...) {
        ClearQuietly(model);
        throw;
      }
      try {
        base::TMemoryStream stream = base::TMemoryStream::View(inflater.Front());
        TZEBModelStreamBuilder::ReadFromStreamUpTo(stream, model, tables);
        return;
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& error) {
        if (inflater.Whole()) {
          ClearQuietly(model);
          RaiseDamaged(fileName, error.what());
        }
      }
    }
  });
}

namespace {

// The bytes of a model file whose header passes (the rest is not checked here).
std::string ReadModelFile(const std::string& path, IZEBModel& model) {
  if (!base::FileExists(path)) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("模型文件[%s]不存在", {path}, -1);
  }
  // The header first: a file it refuses is never read whole into memory.
  std::string head(kHeaderSize, '\0');
  std::uint64_t fileSize = 0;
  {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff end = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    in.seekg(0);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (end < 0 || in.bad()) {
      ClearQuietly(model);
      ZEBException::RaiseErrorFmt("不能读取模型文件[%s]", {path}, -1);
    }
    head.resize(static_cast<std::size_t>(in.gcount()));
    fileSize = static_cast<std::uint64_t>(end);
  }
  ClearQuietly(model);
  CheckModelFileHead(head, fileSize, path);
  std::string bytes;
  try {
    bytes = base::ReadFileBytes(path);
  } catch (const base::Exception& error) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("不能读取模型文件[%s]：%s", {path, error.Message()}, -1);
  }
  return bytes;
}

}  // namespace

void LoadModelFile(const std::string& path, IZEBModel& model) {
  GuardMemory(model, path, [&] { ParseModelFileBytes(ReadModelFile(path, model), model, path); });
}

void LoadModelFileTables(const std::string& path, IZEBModel& model,
                         const std::vector<std::pair<std::string, std::string>>& tables) {
  GuardMemory(model, path,
              [&] { ParseModelFileTables(ReadModelFile(path, model), model, tables, path); });
}

void SaveModelFile(const std::string& path, IZEBModel& model) {
  std::string bytes;
  try {
    bytes = BuildModelFileBytes(model);
    base::AtomicWriteFile(path, bytes);
  } catch (const EZEBException& error) {
    throw EZEBException(base::Format("保存模型文件[%s]失败：%s", {path, error.Message()}),
                        error.ErrorNumber());
  } catch (const std::exception& error) {
    ZEBException::RaiseErrorFmt("保存模型文件[%s]失败：%s", {path, error.what()}, -1);
  }
}

}  // namespace zeb
