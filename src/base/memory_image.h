#pragma once

// The unpacked bytes of a container member held in memory instead of a file of the work
// folder. A member of tens of megabytes written to a file of the work folder costs the file
// system its block bookkeeping, its journal, a later write-back to the disk and a removal
// at close. Held in a memory file it costs none of those, and its pages count towards the
// process only as far as they are read through a view, as a file's would.

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace base {

// A buffer in an anonymous mapping of its own, asked for in huge pages where the system
// offers them: a fresh small page costs a fault each, which on virtual machines outweighs
// the work done in it. For large, short-lived buffers written whole.
class TLargeBuffer {
 public:
  // size bytes, zero until written; raises std::bad_alloc when they cannot be mapped.
  explicit TLargeBuffer(std::size_t size);
  ~TLargeBuffer();
  TLargeBuffer(const TLargeBuffer&) = delete;
  TLargeBuffer& operator=(const TLargeBuffer&) = delete;

  std::uint8_t* Data() noexcept { return FData; }
  std::size_t Size() const noexcept { return FSize; }

 private:
  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FMapped = 0;
};

// A file in memory of a fixed size (zeros until written), with one view of its bytes made
// when first asked for. Raises std::bad_alloc when it cannot be made.
class TMemoryImage {
 public:
  explicit TMemoryImage(std::size_t size);
  ~TMemoryImage();
  TMemoryImage(const TMemoryImage&) = delete;
  TMemoryImage& operator=(const TMemoryImage&) = delete;

  // Writes count bytes at offset; raises std::bad_alloc when they do not fit or cannot be
  // stored.
  void Write(std::size_t offset, const void* data, std::size_t count);
  // Copies count bytes from offset into data, as a read of a file does: the pages read count
  // towards the process only while a view holds them. False when they are not all there.
  bool Read(std::size_t offset, void* data, std::size_t count) const;
  // The view: every byte, readable and writable (a write there is a write of the file);
  // nullptr for an image of no bytes.
  std::uint8_t* Data();
  const std::uint8_t* Data() const { return const_cast<TMemoryImage*>(this)->Data(); }
  std::size_t Size() const noexcept { return FSize; }

 private:
  int FFd = -1;
  std::size_t FSize = 0;
  std::once_flag FViewMade;
  std::uint8_t* FView = nullptr;
};

// The memory the system could still give without swapping (MemAvailable), in bytes; 0 when
// it does not say.
std::uint64_t AvailableMemory();

}  // namespace base
