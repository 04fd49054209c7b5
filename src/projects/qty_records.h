#pragma once

// The records of a takeoff project's quantity store and their stored forms. Texts are UTF-8
// in memory and GBK on disk; fields named by kind and number are carried unchanged between
// the file and the consumers.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace mxt {

// A quantity file that cannot be what it claims: a record shorter than its layout, a text
// count past the end of its block.
class EMXTQtyStoreException : public base::Exception {
 public:
  using base::Exception::Exception;
};

inline constexpr char kMsgQtyRecordDamaged[] = "工程量记录已损坏";

// A part file of a takeoff project's quantity store that cannot be opened or read: the
// message names whose store it is (when the owner said), the part file and the cause.
class EMXTQtyFileException : public EMXTQtyStoreException {
 public:
  using EMXTQtyStoreException::EMXTQtyStoreException;
};

inline constexpr char kMsgQtyFileUnreadable[] = "%s的工程量文件[%s]无法读出：%s";
inline constexpr char kMsgQtyFileUnreadableBare[] = "工程量文件[%s]无法读出：%s";

// The stored forms differ by build only in trailing fields; a later layout stores all the
// fields of the earlier ones.
enum class TMXTQtyLayout : std::uint8_t {
  Base,
  Build1858_2,
  Build1858_5,
  Build1858_6,
  Build1858_7
};

// The hash of a code over its GBK bytes: rotate left by 2, then xor the byte (a-z upper-cased).
std::uint32_t QtyCodeHash(std::string_view utf8Code);
std::uint32_t QtyCodeHashOfBytes(std::string_view gbkBytes);

using TWords2 = std::array<std::int32_t, 2>;
using TWords4 = std::array<std::int32_t, 4>;
using TWords6 = std::array<std::int32_t, 6>;

struct TMXTReportQtyRecord {
  std::int32_t Id = 0;
  std::string Code;
  double Quantity = 0;
  std::string Expression;
  std::string Expression2;
  bool HasExpression = false;
  std::int32_t Int1 = 0;
  std::string Text1;
  std::string Text2;
  std::int32_t Int2 = 0;
  std::int32_t Int3 = 0;
  std::int32_t Int4 = 0;
  bool operator==(const TMXTReportQtyRecord&) const = default;
};

struct TMXTInternalQtyRecord {
  std::int32_t Id = 0;
  std::string Code;
  double Quantity = 0;
  bool operator==(const TMXTInternalQtyRecord&) const = default;
};

struct TMXTEDOQtyRecord {
  std::int32_t Id = 0;
  std::int32_t WorkQtyItemId = 0;
  double Quantity = 0;
  std::string Text1;
  std::string Text2;
  bool operator==(const TMXTEDOQtyRecord&) const = default;
};

struct TMXTEntSumQtyRecord {
  TWords6 Words1{};
  std::string Text1;
  bool operator==(const TMXTEntSumQtyRecord&) const = default;
};

struct TMXTEntBQWorkSumQtyRecord {
  std::string Code;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::int32_t Int2 = 0;
  std::int32_t WorkQtyItemId = 0;
  std::int32_t Int3 = 0;
  std::int32_t Int4 = 0;
  double Quantity = 0;
  bool Flag1 = false;
  bool Flag2 = false;
  std::int32_t Int5 = 0;
  std::string Text2;
  std::int32_t Int6 = 0;
  bool Counted = false;
  std::int32_t Int7 = 0;
  std::int32_t Int8 = 0;
  TWords2 Words2{};
  bool Flag3 = false;
  std::string Text3;
  std::string Text4;
  std::string Text5;
  bool operator==(const TMXTEntBQWorkSumQtyRecord&) const = default;
};

struct TMXTEntNormWorkSumQtyRecord {
  std::string Code;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::int32_t Int2 = 0;
  std::int32_t WorkQtyItemId = 0;
  std::int32_t Int3 = 0;
  std::int32_t Int4 = 0;
  double Quantity = 0;
  bool Flag1 = false;
  bool Flag2 = false;
  std::int32_t Int5 = 0;
  std::int32_t Int6 = 0;
  std::string Text2;
  std::int32_t Int7 = 0;
  std::int32_t Int8 = 0;
  std::int32_t Int9 = 0;
  std::int32_t Int10 = 0;
  bool Flag3 = false;
  std::string Text3;
  std::string Text4;
  bool operator==(const TMXTEntNormWorkSumQtyRecord&) const = default;
};

struct TMXTEntReportQtyRecord {
  std::int32_t Id = 0;
  std::string Code;
  double Quantity = 0;
  std::int32_t ElementTypeId = 0;
  std::int32_t Int1 = 0;
  std::int32_t Int2 = 0;
  std::int32_t Int3 = 0;
  bool Flag1 = false;
  std::uint8_t Kind = 0;
  TWords6 Words1{};
  bool Flag2 = false;
  std::string Text1;
  std::string Text2;
  std::string Text3;
  bool Flag3 = false;
  std::int32_t Int4 = 0;
  std::int32_t Int5 = 0;
  bool Flag4 = false;
  std::int32_t Int6 = 0;
  std::int32_t Int7 = 0;
  std::int32_t Int8 = 0;
  std::int32_t Int9 = 0;
  std::int32_t Int10 = 0;
  std::string Text4;
  bool operator==(const TMXTEntReportQtyRecord&) const = default;
};

struct TMXTEntIndexQtyRecord {
  TWords6 Words1{};
  bool Flag1 = false;
  std::int32_t Int1 = 0;
  std::int32_t Int2 = 0;
  std::int32_t Int3 = 0;
  bool operator==(const TMXTEntIndexQtyRecord&) const = default;
};

struct TMXTEDOPosInfoRecord {
  std::int32_t Id = 0;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::int32_t Int2 = 0;
  std::int32_t Int3 = 0;
  bool operator==(const TMXTEDOPosInfoRecord&) const = default;
};

struct TMXTBQWorkQtyRecord {
  std::int32_t Id = 0;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::string Text2;
  std::int32_t Int2 = 0;
  std::string Text3;
  std::string Text4;
  bool Flag1 = false;
  TWords4 Words1{};
  bool operator==(const TMXTBQWorkQtyRecord&) const = default;
};

struct TMXTNormWorkQtyRecord {
  std::int32_t Id = 0;
  std::string Text1;
  std::int32_t Int1 = 0;
  std::string Text2;
  std::int32_t Int2 = 0;
  std::string Text3;
  std::string Text4;
  bool Flag1 = false;
  std::int32_t Int3 = 0;
  TWords2 Words1{};
  std::int32_t Int4 = 0;
  std::int32_t Int5 = 0;
  bool operator==(const TMXTNormWorkQtyRecord&) const = default;
};

using TMXTReportQtyRecordDynArray = std::vector<TMXTReportQtyRecord>;
using TMXTInternalQtyRecordDynArray = std::vector<TMXTInternalQtyRecord>;
using TMXTEDOQtyRecordDynArray = std::vector<TMXTEDOQtyRecord>;
using TMXTEntSumQtyRecordDynArray = std::vector<TMXTEntSumQtyRecord>;
using TMXTEntBQWorkSumQtyRecordDynArray = std::vector<TMXTEntBQWorkSumQtyRecord>;
using TMXTEntNormWorkSumQtyRecordDynArray = std::vector<TMXTEntNormWorkSumQtyRecord>;
using TMXTEntReportQtyRecordDynArray = std::vector<TMXTEntReportQtyRecord>;
using TMXTEntIndexQtyRecordDynArray = std::vector<TMXTEntIndexQtyRecord>;
using TMXTEDOPosInfoRecordDynArray = std::vector<TMXTEDOPosInfoRecord>;
using TMXTBQWorkQtyRecordDynArray = std::vector<TMXTBQWorkQtyRecord>;
using TMXTNormWorkQtyRecordDynArray = std::vector<TMXTNormWorkQtyRecord>;

// The stored form of a record in the given layout (defined for every record type above).
template <class TRecord>
std::vector<std::uint8_t> EncodeQtyRecord(const TRecord& record, TMXTQtyLayout layout);
// Reads the stored form from the start of a block; bytes after it are ignored. A block
// shorter than the layout, or a text count past its end, raises EMXTQtyStoreException.
template <class TRecord>
TRecord DecodeQtyRecord(std::span<const std::uint8_t> block, TMXTQtyLayout layout);
// A report quantity with the texts a comparison's quantity row reads (Code and Text2): the
// expressions and Text1 are stepped over, checked as DecodeQtyRecord checks them, and left
// empty. A block that DecodeQtyRecord refuses is refused alike.
TMXTReportQtyRecord DecodeReportQtyForRows(std::span<const std::uint8_t> block,
                                           TMXTQtyLayout layout);

}  // namespace mxt
