/*
 * Gets large blocks of memory straight from the kernel and reads how much is available.
 * TLargeBuffer is a private mapping aligned to huge pages; TMemoryImage is a memory file that
 * Write and Read reach by offset and Data maps on first request. Each object owns what it acquired
 * and gives it back in its destructor.
 */
#include "base/memory_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <new>
#include <string>

namespace base {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t WholeHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

TLargeBuffer::TLargeBuffer(std::size_t size) : FSize(size) {
  if (size == 0) return;
  // Leaves room for the rounding up and the extra huge page, which could otherwise wrap around.
  if (size > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t mapped = WholeHugePages(size);
  // Mapped a huge page longer, then trimmed to huge-page boundaries at both ends, so that
  // every page of it can be a huge one.
  void* raw = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  // With 3 MiB asked for and a mapping from 5 to 11 MiB, the block kept is 6 to 10 MiB, and one
  // MiB goes back at each end.
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + mapped + kHugePage;
  if (end > aligned + mapped)
    ::munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
  FData = reinterpret_cast<std::uint8_t*>(aligned);
  FMapped = mapped;
#ifdef MADV_HUGEPAGE
  ::madvise(FData, FMapped, MADV_HUGEPAGE);  // only a hint: without huge pages, small ones serve
#endif
}

TLargeBuffer::~TLargeBuffer() {
  if (FData) ::munmap(FData, FMapped);
}

TMemoryImage::TMemoryImage(std::size_t size) : FSize(size) {
  FFd = ::memfd_create("member", MFD_CLOEXEC);
  if (FFd < 0) throw std::bad_alloc();
  // A constructor that throws runs no destructor, so the descriptor has to be closed here.
  if (::ftruncate(FFd, static_cast<off_t>(size)) != 0) {
    ::close(FFd);
    throw std::bad_alloc();
  }
}

TMemoryImage::~TMemoryImage() {
  if (FView) ::munmap(FView, FSize);
  ::close(FFd);
}

void TMemoryImage::Write(std::size_t offset, const void* data, std::size_t count) {
  // Subtracting instead of adding keeps a huge count from wrapping past the test.
  if (offset > FSize || count > FSize - offset) throw std::bad_alloc();
  const auto* from = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::pwrite(FFd, from, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // The memory the file needs could not be had.
    if (n <= 0) throw std::bad_alloc();
    from += n;
    offset += static_cast<std::size_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

bool TMemoryImage::Read(std::size_t offset, void* data, std::size_t count) const {
  if (offset > FSize || count > FSize - offset) return false;
  auto* to = static_cast<char*>(data);
  while (count > 0) {
    const ssize_t n = ::pread(FFd, to, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    offset += static_cast<std::size_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint8_t* TMemoryImage::Data() {
  // A failed mapping still uses up the flag, so later calls throw as well without trying again.
  // MAP_SHARED makes the view and Write work on the same bytes.
  std::call_once(FViewMade, [this] {
    if (FSize == 0) return;
    void* view = ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
    if (view != MAP_FAILED) FView = static_cast<std::uint8_t*>(view);
  });
  if (!FView && FSize != 0) throw std::bad_alloc();
  return FView;
}

std::uint64_t AvailableMemory() {
  std::ifstream info("/proc/meminfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    try {
      // The 13 characters of the label are cut off; stoull skips the blanks and stops at the unit,
      // kB, hence 1024.
      return std::stoull(line.substr(13)) * 1024;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

}  // namespace base
