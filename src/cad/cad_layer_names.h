#pragma once

// Names of the known layers: a fixed prefix followed by the layer type's display name, so
// that a drawing that went out to a file and came back in gets its known layers back.

#include <cstdint>
#include <string>
#include <string_view>

namespace mxt {

inline constexpr char kCADKnownLayerPrefix[] = "MXT-KL|";
inline constexpr char kCADOriginLayerPrefix[] = "MXT-OL|";

// Whether the name starts with the prefix, letter case aside.
bool IsKnownLayerName(std::string_view name);
bool IsOriginLayerName(std::string_view name);
// The type 1..18 whose display name follows the known-layer prefix (letter case aside); 0
// for any other name.
std::uint8_t GetKnownLayerType(std::string_view name);
// The name from its eighth byte on (the part after either prefix); "" for a shorter name.
std::string StripKnownLayerPrefix(std::string_view name);
std::string StripOriginLayerPrefix(std::string_view name);

}  // namespace mxt
