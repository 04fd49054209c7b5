#pragma once

// Texts of menu and toolbar items: the caption a toolbar button shows (no accelerator marks,
// no trailing "...") and two small string routines of the toolbar utilities.

#include <string>
#include <string_view>

namespace orva {

namespace TORVATrimTBItemCaptionOpr {

// Removes every single '&' (an even run "&&" is a literal and stays; in an odd run the first
// '&' is the mark), the mark's parentheses when it stands as "(&X)", and a trailing "...":
// "保存(&S)..." gives "保存", "&Open" gives "Open", "A&&B" stays "A&&B".
std::string TrimCaption(std::string_view caption);

}  // namespace TORVATrimTBItemCaptionOpr

namespace ORVAToolbarUtils {

// The value with at most digits decimals, trailing zeros dropped (the mask "0.##...").
std::string FormatFloatDigits(int digits, double value);

// The index-th sep-separated part of text (counted from 1). When subSep is given and whole
// is false, that part is split again at subSep and its subIndex-th item (from 0) is taken:
// the first item when subIndex is out of range, "" when there is none.
std::string GetSubField(std::string_view text, std::string_view sep, int index, int subIndex = 0,
                        std::string_view subSep = {}, bool whole = true);

}  // namespace ORVAToolbarUtils

}  // namespace orva
