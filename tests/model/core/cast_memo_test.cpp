#include "model/core/cast_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace mxt::test {
namespace {

struct TRoot {
  virtual ~TRoot() = default;
};
struct IKind {
  virtual ~IKind() = default;
  virtual int Kind() const = 0;
};
template <int N>
struct TWith : TRoot, IKind {  // the interface is reached across, from the root
  int Kind() const override { return N; }
};
template <int N>
struct TWithout : TRoot {
  long Pad[N + 1] = {};
};
struct TLead {
  virtual ~TLead() = default;
  long Lead = 0;
};
template <int N>
struct TShifted : TLead, TWith<100 + N> {};  // the root part further in

template <int... N>
void AddAll(std::vector<std::pair<std::unique_ptr<TRoot>, int>>& objects,
            std::integer_sequence<int, N...>) {
  (objects.emplace_back(std::make_unique<TWith<N>>(), N), ...);
  (objects.emplace_back(std::make_unique<TWithout<N>>(), -1), ...);
  (objects.emplace_back(std::make_unique<TShifted<N>>(), 100 + N), ...);
}

// More classes than the memo keeps, read in several orders: every read answers as the cast
// itself, through a const pointer to the root, whatever was read before it.
TEST(CastMemo, AnswersAsTheCastForManyClassesInAnyOrder) {
  std::vector<std::pair<std::unique_ptr<TRoot>, int>> objects;
  AddAll(objects, std::make_integer_sequence<int, 24>{});
  const std::size_t n = objects.size();
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i) order.push_back(i);
  for (std::size_t i = n; i-- > 0;) order.push_back(i);
  for (std::size_t i = 0; i < 3 * n; ++i) order.push_back(i * 7 % n);
  for (std::size_t k : order) {
    const TRoot* root = objects[k].first.get();
    const IKind* kind = MXTCastMemo::CastTo<const IKind>(root);
    const int expected = objects[k].second;
    if (expected < 0) {
      EXPECT_EQ(kind, nullptr) << "object " << k;
    } else {
      ASSERT_NE(kind, nullptr) << "object " << k;
      EXPECT_EQ(kind, dynamic_cast<const IKind*>(root));
      EXPECT_EQ(kind->Kind(), expected);
    }
  }
  EXPECT_EQ(MXTCastMemo::CastTo<const IKind>(static_cast<const TRoot*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace mxt::test
