#pragma once

// An in-memory file layer for block-store tests. It can fail the Nth write or the Nth
// sync: as a crash (that and every later write or sync fail, so the bytes are what reached
// the disk) or as a single transient failure.

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/page_manager.h"

namespace zeb::test {

class ETestIOError : public std::runtime_error {
 public:
  ETestIOError() : std::runtime_error("injected I/O failure") {}
};

enum class TFailKind { None, Write, Sync };

class TTestFile : public IPagedFile {
 public:
  TTestFile() = default;
  explicit TTestFile(std::string bytes) : FData(std::move(bytes)) {}

  // Fails the nth (1-based) write or sync from now on; crash makes every later one fail.
  void FailAt(TFailKind kind, int nth, bool crash) {
    std::lock_guard<std::mutex> lock(FLock);
    FKind = kind;
    FNth = nth;
    FCrash = crash;
    FWrites = FSyncs = 0;
    FDead = false;
    FFailed = false;
  }
  bool Failed() {
    std::lock_guard<std::mutex> lock(FLock);
    return FFailed;
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(FLock);
    return FData;
  }
  int Writes() {
    std::lock_guard<std::mutex> lock(FLock);
    return FWrites;
  }

  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    std::lock_guard<std::mutex> lock(FLock);
    if (offset < 0 || static_cast<std::size_t>(offset) + count > FData.size()) {
      throw ETestIOError();
    }
    std::memcpy(buffer, FData.data() + offset, count);
  }
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override {
    std::lock_guard<std::mutex> lock(FLock);
    ++FWrites;
    Check(FKind == TFailKind::Write, FWrites);
    if (FData.size() < static_cast<std::size_t>(offset) + count) FData.resize(offset + count);
    std::memcpy(FData.data() + offset, buffer, count);
  }
  std::int64_t Size() override {
    std::lock_guard<std::mutex> lock(FLock);
    return static_cast<std::int64_t>(FData.size());
  }
  void SetSize(std::int64_t size) override {
    std::lock_guard<std::mutex> lock(FLock);
    if (FDead) throw ETestIOError();
    FData.resize(static_cast<std::size_t>(size));
  }
  void Sync() override {
    std::lock_guard<std::mutex> lock(FLock);
    ++FSyncs;
    Check(FKind == TFailKind::Sync, FSyncs);
  }

 private:
  void Check(bool counted, int n) {
    if (FDead || (counted && n == FNth)) {
      FFailed = true;
      if (FCrash) FDead = true;
      throw ETestIOError();
    }
  }

  std::mutex FLock;
  std::string FData;
  TFailKind FKind = TFailKind::None;
  int FNth = 0;
  bool FCrash = false;
  bool FDead = false;
  bool FFailed = false;
  int FWrites = 0;
  int FSyncs = 0;
};

}  // namespace zeb::test
