#pragma once

// Base64 (the standard alphabet with "=" padding) for texts carried inside XML attributes.

#include <string>
#include <string_view>

namespace base {

std::string Base64Encode(std::string_view bytes);
// Decodes into out and answers true when the text is valid Base64: only alphabet characters,
// a length that is a multiple of four, and at most two "=" at the very end. Whitespace is not
// allowed. On false out is left empty.
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace base
