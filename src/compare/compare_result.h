#pragma once

// Compare results pair an item of the audited side (A) with one of the submitted side (B).
// The result container of a run hands out their keys (0, 1, 2, ... never reused within the
// container), finds them by key, and writes the element relation text: one line per pair,
// "A's text|B's text".
//
// The key of a result is the relation index of every element of its items; the result reads
// it back from its items.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compare/compare_item.h"

namespace orva {
class IORVAProgressBarIntf;
}

namespace vpq {

inline constexpr char kRelationTextName[] = "_图元关系";

class IORVAPQCompareResult {
 public:
  virtual ~IORVAPQCompareResult() = default;
  virtual std::shared_ptr<IORVAPQCompareItem> GetItemA() const = 0;
  virtual std::shared_ptr<IORVAPQCompareItem> GetItemB() const = 0;
  // "A's text|B's text".
  virtual std::string GetRelationText() const = 0;
  virtual bool CanTake(const IORVAPQCompareResult& other) const = 0;
  virtual bool HasNoReasons() const = 0;
  virtual bool GetSecondFlag() const = 0;
  // Item A joins the other's item A, item B the other's item B.
  virtual bool Take(const IORVAPQCompareResult& other) = 0;
  // Item A's index, else item B's; -1 when both are empty.
  virtual std::int32_t GetKey() const = 0;
  virtual std::uint8_t GetReasons() const = 0;
  virtual bool GetFirstFlag() const = 0;
  virtual void SetSecondFlag(bool value) = 0;
  // Writes the key into each item that is not empty.
  virtual void SetKey(std::int32_t key) = 0;
  virtual void SetFirstFlag(bool value) = 0;
  virtual void Evaluate() = 0;
};

class TORVACompareResult : public IORVAPQCompareResult {
 public:
  TORVACompareResult(std::shared_ptr<IORVAPQCompareItem> itemA,
                     std::shared_ptr<IORVAPQCompareItem> itemB);

  std::shared_ptr<IORVAPQCompareItem> GetItemA() const override { return FItemA; }
  std::shared_ptr<IORVAPQCompareItem> GetItemB() const override { return FItemB; }
  std::string GetRelationText() const override;
  // Both items may be joined with the other's.
  bool CanTake(const IORVAPQCompareResult& other) const override;
  bool HasNoReasons() const override { return FReasons == 0; }
  bool GetSecondFlag() const override { return FSecondFlag; }
  bool Take(const IORVAPQCompareResult& other) override;
  std::int32_t GetKey() const override;
  std::uint8_t GetReasons() const override { return FReasons; }
  bool GetFirstFlag() const override { return FFirstFlag; }
  void SetSecondFlag(bool value) override { FSecondFlag = value; }
  void SetKey(std::int32_t key) override;
  void SetFirstFlag(bool value) override { FFirstFlag = value; }
  // Nothing here; element results compute their quantities and reasons.
  void Evaluate() override {}

 protected:
  void SetReasons(std::uint8_t reasons) { FReasons = reasons; }

 private:
  std::shared_ptr<IORVAPQCompareItem> FItemA, FItemB;
  bool FFirstFlag = false;
  bool FSecondFlag = false;
  std::uint8_t FReasons = 0;
};

class TORVACompareResultContainer {
 public:
  // Empties the list and the key table; keys go on from where they were.
  void Clear();
  // Empties it as Clear does, handing what held its results over in parts: the list in list
  // order, at most partSize results a part, and the key table in as many parts. A result is
  // freed with the last part that held it, the tables with their last part: a large run's
  // results can then be freed side by side instead of one by one.
  std::vector<std::shared_ptr<void>> TakeInParts(std::size_t partSize);
  int Count() const { return static_cast<int>(FResults.size()); }
  // Nil outside the list.
  std::shared_ptr<IORVAPQCompareResult> GetItem(int index) const;
  int IndexOf(const IORVAPQCompareResult* result) const;
  bool Contains(const IORVAPQCompareResult* result) const { return FListed.contains(result); }
  // Appends a result not yet listed and gives it the next key; its list index, or -1 (and no
  // change) when it is listed already.
  int Add(std::shared_ptr<IORVAPQCompareResult> result);
  std::shared_ptr<IORVAPQCompareResult> GetByKey(std::int32_t key) const;
  void Remove(const IORVAPQCompareResult* result);
  void RemoveByKey(std::int32_t key);
  // Writes the element relation text (GBK, CR LF): one line per result in list order. An
  // empty name writes "_图元关系<version>.txt" in the user's documents folder; a name without
  // ".txt" (any case) gets it. Raises on file errors, leaving an older file as it was.
  void ExportRelationText(const std::string& fileName) const;
  // Lets every result evaluate itself, in list order.
  void EvaluateAll(orva::IORVAProgressBarIntf* progress);
  // Moves the results of a container filled on its own after this one's, as if they had been
  // added here: every key of part (those of results it dropped too) moves up past this one's
  // last key, in the results and their items alike. part ends empty.
  void Append(TORVACompareResultContainer& part);

  // The file name ExportRelationText writes for a given name.
  static std::string RelationTextFileName(const std::string& fileName);

 private:
  std::vector<std::shared_ptr<IORVAPQCompareResult>> FResults;
  std::unordered_map<std::int32_t, std::shared_ptr<IORVAPQCompareResult>> FByKey;
  // The listed results, for the membership tests of every Add.
  std::unordered_set<const IORVAPQCompareResult*> FListed;
  std::int32_t FLastKey = -1;
};

}  // namespace vpq
