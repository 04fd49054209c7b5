#pragma once

// What the small polygon dialogs check: the values of the value dialog by kind (radius,
// angle, offset, ...), and the names of polygon classes and polygons.

#include <string>
#include <string_view>
#include <vector>

namespace vde {

inline constexpr int kValueKindCount = 21;
// The value dialog's caption and value label of a kind (0 to 20).
std::string ValueKindCaption(int kind);
std::string ValueKindLabel(int kind);

// A plain decimal number: an optional sign, digits and at most one ".", blanks around allowed.
bool IsPlainNumber(std::string_view text, double& value);

// The value dialog's check of a typed text: false with the message to show. Only kind 13
// reads lower and upper; every other kind has its own range.
bool CheckValueText(int kind, const std::string& text, double lower, double upper,
                    std::string& message, double& value);

// A name that can be a file name: not empty, at most 255 characters, no control character
// and none of \ / : * ? " < > |.
bool IsValidPolyName(std::string_view name);

// A node of the library tree as the name checks see it: level 0 a class, 1 a polygon.
struct TPolyNameNode {
  std::string Text;
  int Level = 0;
};
// The name dialog's check: "" when the name may be used, else the message.
std::string CheckNewPolyName(const std::string& name, const std::vector<TPolyNameNode>& nodes);
// Letter case ignored (ASCII letters; other characters as they are).
bool SameTextPoly(std::string_view a, std::string_view b);

}  // namespace vde
