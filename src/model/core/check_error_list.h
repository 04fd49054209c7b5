#pragma once

// The list in which element checks collect their messages. The comparison's worker thread
// and the GUI thread add to one list, so every operation, reads included, takes the
// list's lock: a reader never sees an entry half added. A reader that walks by index while
// another thread changes the list must still expect the count to move; GetMessages and
// GetText give a consistent copy in one call.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mxt {

// Where a message came from.
struct TEDOInfo {
  std::int32_t FloorID = 0;
  std::string Name;  // the element's display name
  std::int32_t ElementTypeID = 0;
  std::int32_t ElementID = 0;
  std::int32_t EDOID = 0;
  std::int32_t Extra = 0;  // not filled by the element checks
  std::string Text;        // not filled by the element checks
};

class TMXTCheckEDOErrList {
 public:
  // Negative, zero or positive like strcmp.
  using TCompare = std::function<int(const std::string& a, const TEDOInfo* infoA,
                                     const std::string& b, const TEDOInfo* infoB)>;

  // ownsInfos: the list deletes the TEDOInfo of every entry it removes (and on
  // destruction); otherwise the infos stay their creator's.
  explicit TMXTCheckEDOErrList(bool ownsInfos = true) : FOwnsInfos(ownsInfos) {}
  virtual ~TMXTCheckEDOErrList();
  TMXTCheckEDOErrList(const TMXTCheckEDOErrList&) = delete;
  TMXTCheckEDOErrList& operator=(const TMXTCheckEDOErrList&) = delete;

  virtual int Count() const;
  virtual int Capacity() const;
  virtual void SetCapacity(int capacity);
  // Answers the new entry's index.
  virtual int Add(const std::string& text);
  // With ownsInfos the list takes info over (also when the call fails).
  virtual int AddObject(const std::string& text, TEDOInfo* info);
  virtual void Clear();
  // An index outside 0..Count-1 does nothing.
  virtual void Delete(int index);
  // Indexes outside the list do nothing.
  virtual void Exchange(int i, int j);
  // Binary search of a sorted list (letter case ignored): true with the entry's index,
  // false with the index where the text would go.
  virtual bool Find(const std::string& text, int& index) const;
  // The first entry equal to text (letter case ignored), -1 when none.
  virtual int IndexOf(const std::string& text) const;
  // An index below 0 or past the end appends.
  virtual void Insert(int index, const std::string& text);
  virtual void InsertObject(int index, const std::string& text, TEDOInfo* info);
  // By text, letter case ignored; equal texts keep their order.
  virtual void Sort();
  virtual void CustomSort(const TCompare& compare);

  // "" for an index outside the list.
  std::string GetMessage(int index) const;
  // A copy of the info of an entry; false when the entry has none.
  bool GetInfo(int index, TEDOInfo& info) const;
  std::vector<std::string> GetMessages() const;
  // Every entry followed by a line break.
  std::string GetText() const;
  bool OwnsInfos() const { return FOwnsInfos; }

 private:
  struct TItem {
    std::string Text;
    TEDOInfo* Info = nullptr;
  };
  void DisposeInfo(TItem& item);

  mutable std::mutex FLock;
  std::vector<TItem> FItems;
  bool FOwnsInfos;
};

}  // namespace mxt
