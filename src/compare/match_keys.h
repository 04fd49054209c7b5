#pragma once

// The text keys by which every compared row is found again. They are stored in comparison
// files, so a key rebuilt from the same inputs must equal the stored one byte for byte.
// Texts are UTF-8: bytes of a multibyte character are all 0x80 or above, so the byte rules
// below (blank = code up to 32, '"', ';', '\'') never touch a character's inner bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "compare/row_text.h"

namespace vpq {

struct TBillRecord;
struct TNormRecord;

class TVPQKeyGenerator {
 public:
  static TVPQKeyGenerator& Instance();

  static std::string BillKey(std::int32_t dbId, std::int32_t dbItemId, std::string_view code,
                             std::string_view description, std::string_view unit, bool measureItem,
                             std::string_view features);
  static std::string BillKeyOf(const TBillRecord& record);
  static std::string NormKey(std::int32_t dbId, std::int32_t dbItemId, std::string_view code,
                             std::string_view description, std::string_view unit, bool measureItem);
  static std::string NormKeyOf(const TNormRecord& record);
  static std::string EDOKey(std::string_view code, std::string_view name, bool flag);
  static std::string EDOWorkKey(std::string_view prefix, std::string_view code,
                                std::string_view name, bool flag);
  static std::string EntKey(std::string_view id, std::string_view name, std::string_view code,
                            std::string_view alt, bool flag);
  static std::string EntWorkKey(std::string_view prefix, std::string_view id, std::string_view name,
                                std::string_view code, std::string_view alt, bool flag);
  static std::string FloorKey(std::string_view id, std::string_view name, bool flag);
  static std::string FloorWorkKey(std::string_view prefix, std::string_view text, bool flag);
  static std::string TextFlagKey(std::string_view text, bool flag);
  static std::string BoolPairKey(std::string_view text, bool flag);
  static std::string PairKey(std::string_view a, std::string_view b);
  // The same as a row text, made in one allocation.
  static TVPQRowText PairKeyText(std::string_view a, std::string_view b);
};

class TVPQTradeNameProcess {
 public:
  // The one-character prefix of a known trade name, else the name itself.
  static std::string TradePrefix(std::string_view tradeName);
};

}  // namespace vpq
