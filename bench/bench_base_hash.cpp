// Ordered hashes against std::unordered_map on the same keys: build, then look every key up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/hash.h"
#include "platform/heap_policy.h"

namespace {

constexpr int kKeys = 100000;

// The program keeps freed heap for reuse from its start on; the tables here are filled and
// freed round after round under the same policy, or each round would measure the C library
// handing the last round's pages back and faulting them in again.
const bool kHeapKept = base::KeepFreedHeap();

// Lookups come in another order than the adds, as they do in use.
template <class T>
std::vector<T> Shuffled(std::vector<T> keys) {
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

std::vector<std::int64_t> IntKeys() {
  std::vector<std::int64_t> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(0x7f0000000000 + std::int64_t{i} * 48);
  return keys;
}

std::vector<std::string> TextKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back("Element_" + std::to_string(i * 7919));
  return keys;
}

void IntKeyHash(benchmark::State& state) {
  const auto keys = IntKeys();
  const auto lookups = Shuffled(keys);
  for (auto _ : state) {
    base::TIntKeyHash<int> hash(257);
    for (int i = 0; i < kKeys; ++i) hash.Add(keys[i], i);
    std::int64_t sum = 0;
    for (auto key : lookups) sum += hash.ValueOf(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(IntKeyHash);

void IntUnorderedMap(benchmark::State& state) {
  const auto keys = IntKeys();
  const auto lookups = Shuffled(keys);
  for (auto _ : state) {
    std::unordered_map<std::int64_t, int> map(257);
    for (int i = 0; i < kKeys; ++i) map.emplace(keys[i], i);
    std::int64_t sum = 0;
    for (auto key : lookups) sum += map.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(IntUnorderedMap);

void StrKeyHash(benchmark::State& state) {
  const auto keys = TextKeys();
  const auto lookups = Shuffled(keys);
  const auto keyCase = state.range(0) ? base::TKeyCase::Insensitive : base::TKeyCase::Sensitive;
  for (auto _ : state) {
    base::TStrKeyHash<int> hash(257, false, keyCase);
    for (int i = 0; i < kKeys; ++i) hash.Add(keys[i], i);
    std::int64_t sum = 0;
    for (const auto& key : lookups) sum += hash.ValueOf(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(StrKeyHash)->ArgName("insensitive")->Arg(0)->Arg(1);

void StrUnorderedMap(benchmark::State& state) {
  const auto keys = TextKeys();
  const auto lookups = Shuffled(keys);
  for (auto _ : state) {
    std::unordered_map<std::string, int> map(257);
    for (int i = 0; i < kKeys; ++i) map.emplace(keys[i], i);
    std::int64_t sum = 0;
    for (const auto& key : lookups) sum += map.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(StrUnorderedMap);

}  // namespace
