/*
 * Recognises known and origin layers by a prefix at the start of the name, ignoring letter case,
 * unlike TMXTCADLayerBuilder::HasKnownPrefix, which finds it anywhere but only in exact case, and
 * maps a known layer's name back to its type number.
 */
#include "cad/cad_layer_names.h"

#include <cstring>

#include "base/str_utils.h"
#include "cad/cad_layers.h"

namespace mxt {

namespace {

bool StartsWithPrefix(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && base::SameText(name.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsKnownLayerName(std::string_view name) {
  return StartsWithPrefix(name, kCADKnownLayerPrefix);
}

bool IsOriginLayerName(std::string_view name) {
  return StartsWithPrefix(name, kCADOriginLayerPrefix);
}

std::uint8_t GetKnownLayerType(std::string_view name) {
  if (!IsKnownLayerName(name)) return 0;
  const std::string rest(name.substr(std::strlen(kCADKnownLayerPrefix)));
  for (std::uint8_t t = 1; t <= cadlt::Last; ++t) {
    if (base::SameText(rest, CADKnownLayerName(t))) return t;
  }
  return 0;
}

// The prefix itself is not checked, so test the name with IsKnownLayerName first: any nine-byte
// name comes back as its last two bytes.
std::string StripKnownLayerPrefix(std::string_view name) {
  const std::size_t length = std::strlen(kCADKnownLayerPrefix);
  return name.size() > length ? std::string(name.substr(length)) : std::string();
}

std::string StripOriginLayerPrefix(std::string_view name) {
  const std::size_t length = std::strlen(kCADOriginLayerPrefix);
  return name.size() > length ? std::string(name.substr(length)) : std::string();
}

}  // namespace mxt
