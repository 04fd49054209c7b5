#pragma once

// The name of the takeoff model's database that holds the project's tables (elements, floors,
// work quantities, project settings); internal to the projects library.

namespace mxt {

inline constexpr char kBusiness[] = "Business";

}  // namespace mxt
