#pragma once

// The axis grid of a custom polygon: two spacing texts, one along X and one along Y, in the
// form "间距*个数,间距,间距*个数,..." (spacing times count, spacing, ...). A full-width comma
// counts as "," and a full-width "×" as "*"; a spacing is digits and "." only, kept rounded to
// four decimals; a count is an integer of at most 80 (0 contributes nothing). The grid
// coordinate of line k is the sum of the first k spacings.

#include <string>
#include <string_view>
#include <vector>

namespace vde {

inline constexpr int kPolyAxisMaxCount = 80;
inline constexpr double kPolyAxisMaxSpacing = 20000;
inline constexpr char kPolyAxisDefault[] = "100*10";

class TPolyAxisData {
 public:
  TPolyAxisData(std::string horzText, std::string vertText);

  // True when both texts are valid; message is empty then, else it names the first fault.
  bool Validate(std::string& message);
  // Validates, then copies both spacing lists; false when a text is invalid.
  bool GetSpacings(std::vector<double>& horz, std::vector<double>& vert);

  // One text's spacings; false with the message of the first faulty item.
  static bool ParseList(std::string_view text, std::vector<double>& spacings, std::string& message);

 private:
  bool CheckText(bool horizontal, std::string& message);

  std::string FHorzText;
  std::string FVertText;
  std::vector<double> FHorzSpacings;
  std::vector<double> FVertSpacings;
};

}  // namespace vde
