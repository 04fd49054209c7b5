#pragma once
// Saved views of a difference table, so that "恢复到定位前" can bring back what the table
// and the sketch map showed before a locate step. Only the newest view is restored; going
// back drops every older one with it.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vpq::results {

struct TVPQUIStateMemento {
  std::string EntTypeName;  // element table only
  std::vector<std::vector<std::string>> RowKeys;
  bool SamePositionOn = false;
  bool RelatedOn = false;
  std::bitset<256> SamePosTypes;
  std::vector<std::string> SamePosCodes;
  std::vector<std::string> RelatedFloors;
  std::bitset<256> RelatedTypes;
  bool BillQuantities = true;
  std::string FloorTextA, FloorTextB, ChoiceTextA, ChoiceTextB;
};

class TVPQUIStateCaretaker {
 public:
  // An empty memento, appended as the newest; the caller fills it.
  TVPQUIStateMemento& NewMemento() {
    return *FMementos.emplace_back(std::make_unique<TVPQUIStateMemento>());
  }
  TVPQUIStateMemento* GetLast() const {
    return FMementos.empty() ? nullptr : FMementos.back().get();
  }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FMementos.size()); }
  void Clear() { FMementos.clear(); }

 private:
  std::vector<std::unique_ptr<TVPQUIStateMemento>> FMementos;
};

}  // namespace vpq::results
