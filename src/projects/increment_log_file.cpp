#include "projects/increment_log_file.h"

#include <cstring>

#include "base/file_utils.h"
#include "base/stream.h"
#include "model/core/model_exception.h"
#include "platform/bp_tree.h"
#include "platform/page_manager.h"

namespace mxt {

namespace {

constexpr std::int32_t kTreeRootAt = 4;
constexpr std::int32_t kBlocksRootAt = 8;

std::int32_t GetI32(const std::uint8_t* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

TMXTIncrementLog::TMXTIncrementLog() = default;

TMXTIncrementLog::~TMXTIncrementLog() {
  try {
    Close();
  } catch (...) {
    // A failing close at destruction has nobody to tell; the file stays marked unclosed.
  }
}

void TMXTIncrementLog::Open(const std::string& fileName) {
  Close();
  std::uint8_t global[kIncLogGlobalSize] = {1, 1, 0, 0};
  bool fresh = true;
  if (base::FileExists(fileName)) {
    FStream = std::make_unique<base::TFileStream>(fileName, base::TFileMode::OpenReadWrite);
    std::int32_t size = -1;
    try {
      size = zeb::TPageManager::ReadGlobalDataSize(*FStream);
    } catch (const std::exception&) {
      size = -1;  // not a block-store file: replaced below
    }
    if (size == kIncLogGlobalSize) {
      FPages = std::make_unique<zeb::TPageManager>(*FStream, kIncLogGlobalSize, false, 8, 1024);
      FPages->ReadGlobalData(0, global, kIncLogGlobalSize);
      fresh = false;
    } else {
      FStream.reset();
    }
  }
  if (fresh) {
    FStream = std::make_unique<base::TFileStream>(fileName, base::TFileMode::Create);
    FPages = std::make_unique<zeb::TPageManager>(*FStream, kIncLogGlobalSize, true, 8, 1024);
    FPages->WriteGlobalData(0, global, kIncLogGlobalSize);
  }
  try {
    FTree = std::make_unique<zeb::TBPTree>(*FPages, GetI32(global + kTreeRootAt),
                                           std::make_unique<zeb::TIntegerBPTreeNode>());
    FBlocks = std::make_unique<zeb::TBlockManager>(*FPages, GetI32(global + kBlocksRootAt));
  } catch (...) {
    Close();
    throw;
  }
  FTree->OnRootChanged = [this](zeb::TBPTree&, std::int32_t page) { WriteRoot(kTreeRootAt, page); };
  FBlocks->OnFirstPageChanged = [this](zeb::TBlockManager&, std::int32_t page) {
    WriteRoot(kBlocksRootAt, page);
  };
}

void TMXTIncrementLog::WriteRoot(std::int32_t offset, std::int32_t page) {
  FPages->WriteGlobalData(offset, &page, 4);
}

void TMXTIncrementLog::Close() {
  FTree.reset();
  FBlocks.reset();
  std::exception_ptr failure;
  if (FPages) {
    try {
      FPages->Close();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  FPages.reset();
  FStream.reset();
  if (failure) std::rethrow_exception(failure);
}

void TMXTIncrementLog::RequireOpen() const {
  if (!FPages) throw EMXTException("增量日志未打开", 0);
}

std::unique_ptr<TMXTIncrementLogItem> TMXTIncrementLog::ReadItem(zeb::TBlockAddress block) {
  const std::vector<std::uint8_t> bytes = FBlocks->ReadBlock(block);
  auto item = std::make_unique<TMXTIncrementLogItem>();
  item->LoadFromBuffer(bytes.data(), bytes.size());
  return item;
}

zeb::TBlockAddress TMXTIncrementLog::StoreItem(const TMXTIncrementLogItem& item) {
  std::string buffer;
  const std::size_t size = item.SaveToBuffer(buffer);
  const zeb::TBlockAddress block = FBlocks->AllocBlock(static_cast<std::int32_t>(size));
  FBlocks->WriteBlock(block, 0, buffer.data(), static_cast<std::int32_t>(size));
  return block;
}

bool TMXTIncrementLog::TryGetItem(std::int32_t id, std::unique_ptr<TMXTIncrementLogItem>& item) {
  RequireOpen();
  const auto found = FTree->FindEqual(&id);
  if (found->GetCount() == 0) return false;
  item = ReadItem(found->GetItem(0).Value);
  return true;
}

std::unique_ptr<TMXTIncrementLogItem> TMXTIncrementLog::GetItem(std::int32_t id) {
  std::unique_ptr<TMXTIncrementLogItem> item;
  if (!TryGetItem(id, item)) throw EMXTException("没有找到", 0);
  return item;
}

bool TMXTIncrementLog::RefreshItem(std::unique_ptr<TMXTIncrementLogItem>& item) {
  if (!item) return false;
  return TryGetItem(item->Id, item);
}

bool TMXTIncrementLog::Contains(std::int32_t id) {
  RequireOpen();
  return FTree->FindEqual(&id)->GetCount() > 0;
}

void TMXTIncrementLog::Add(const TMXTIncrementLogItem& item) {
  RequireOpen();
  const std::int32_t id = item.Id;
  const auto found = FTree->FindEqual(&id);
  if (found->GetCount() == 0) {
    FTree->Insert(&id, StoreItem(item));
    return;
  }
  zeb::TBlockAddress block = found->GetItem(0).Value;
  auto old = ReadItem(block);
  // Rewrites the stored item in a new block under the same key.
  auto restore = [&] {
    FBlocks->FreeBlock(block);
    const zeb::TBlockAddress fresh = StoreItem(*old);
    FTree->ReplaceValue(&id, block, fresh);
    block = fresh;
  };
  if (old->Operation == 0 && item.Operation == 2) {
    // Added and removed again since the last computation: nothing left to recompute.
    FBlocks->FreeBlock(block);
    FTree->Delete(&id, block);
    return;
  }
  if (old->Operation == 1 && item.Operation == 2) {
    old->Operation = 2;
    old->ChangeFlags = static_cast<std::int16_t>(old->ChangeFlags | item.ChangeFlags);
    old->Extent = item.Extent;
    restore();
  } else if (old->Operation == 2 && (item.Operation == 0 || item.Operation == 1)) {
    old->Operation = 1;
    old->ChangeFlags = static_cast<std::int16_t>(old->ChangeFlags | item.ChangeFlags);
    restore();
  }
  if ((item.ChangeFlags & ~old->ChangeFlags) != 0) {
    old->ChangeFlags = static_cast<std::int16_t>(old->ChangeFlags | item.ChangeFlags);
    restore();
  }
}

void TMXTIncrementLog::Remove(std::int32_t id) {
  RequireOpen();
  const auto found = FTree->FindEqual(&id);
  if (found->GetCount() == 0) return;
  const zeb::TBlockAddress block = found->GetItem(0).Value;
  FBlocks->FreeBlock(block);
  FTree->Delete(&id, block);
}

void TMXTIncrementLog::Clear() {
  RequireOpen();
  const std::int32_t count = FTree->Count();
  for (std::int32_t i = 0; i < count; ++i) FBlocks->FreeBlock(FTree->GetItem(i).Value);
  FTree->Clear();
}

std::int32_t TMXTIncrementLog::GetCount() {
  RequireOpen();
  return FTree->Count();
}

std::unique_ptr<TMXTIncrementLogItem> TMXTIncrementLog::GetItemByIndex(std::int32_t index) {
  RequireOpen();
  if (index < 0 || index >= FTree->Count()) throw EMXTException("增量日志序号越界", 0);
  return ReadItem(FTree->GetItem(index).Value);
}

std::unique_ptr<TMXTIncrementLogContainer> TMXTIncrementLog::GetAll() {
  RequireOpen();
  auto all = std::make_unique<TMXTIncrementLogContainer>();
  const std::int32_t count = FTree->Count();
  for (std::int32_t i = 0; i < count; ++i) all->Add(ReadItem(FTree->GetItem(i).Value));
  return all;
}

}  // namespace mxt
