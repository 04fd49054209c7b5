// Names, identifier checks, error shortcuts and column storage.

#include <cstring>

#include "base/encoding.h"
#include "base/format.h"
#include "engine/impl/core.h"

namespace zeb::detail {

namespace {

// Folds A to Z only ('A' 65 becomes 'a' 97), whatever the locale; bytes of multi-byte characters
// pass unchanged.
char FoldAscii(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) noexcept {
  // Folding keeps the length, so names of different sizes cannot be equal.
  if (a.size() != b.size()) return false;
  // Names are mostly asked for as they were declared.
  if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Hashes the folded bytes, so names that SameName calls equal hash alike, as TNameMap needs; both
// must keep using FoldAscii. The values also decide the order in which such maps are walked.
std::size_t TNameHash::operator()(std::string_view name) const noexcept {
  std::size_t h = 1469598103934665603ull;
  for (char c : name) {
    // Without the unsigned cast, bytes from 0x80 up would be sign-extended where char is signed
    // and hash differently.
    h ^= static_cast<unsigned char>(FoldAscii(c));
    h *= 1099511628211ull;
  }
  return h;
}

// The first broken rule decides the error number: an empty name gives 1, "1-a" gives 2 for the
// hyphen before its leading digit is looked at, "1a" gives 4 and "TRUE" gives 7.
void CheckIdentifier(std::string_view name, std::string_view caption) {
  if (name.empty()) throw EZEBException(std::string(caption) + "不能为空", 1);
  std::string head = base::Format("[%s]错误，", {name}) + std::string(caption);
  if (name.size() > 255) throw EZEBException(head + "字符串长度必须<=255", 27);
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) throw EZEBException(head + "只能包含字母/数字/下划线", 2);
  }
  if (name[0] >= '0' && name[0] <= '9') throw EZEBException(head + "只能由字母/下划线开头", 4);
  if (SameName(name, "True") || SameName(name, "False")) {
    throw EZEBException(head + "与保留字冲突", 7);
  }
}

// The limit counts GBK bytes, while text arrives as UTF-8, which is never shorter; up to 255 bytes
// therefore pass without the count. 100 Chinese characters take 300 bytes here but 200 in GBK and
// pass; 128 take 256 in GBK and are refused.
void CheckShortText(std::string_view text) {
  if (text.size() > 255 && base::GbkLength(text) > 255) {
    throw EZEBException("字符串长度必须<=255", 27);
  }
}

void RaiseDesignOnly() {
  throw EZEBException("当前操作只能在设计期执行", 45);
}
void RaiseLoadOnly() {
  throw EZEBException("当前操作只能在装载期执行", 44);
}
void RaiseNotInDesign() {
  throw EZEBException("当前操作不允许在设计期执行", 46);
}
void RaiseReadOnly() {
  throw EZEBException("当前操作不允许在只读模式下执行", 62);
}
// This error and the two below share the number -1, so a caller can tell them apart only by their
// message.
void RaiseRecordDeleted() {
  throw EZEBException("记录已被删除", -1);
}
void RaiseNoField(std::string_view name) {
  throw EZEBException(base::Format("字段[%s]不存在", {name}), -1);
}
void RaiseIndex(int index) {
  throw EZEBException(base::Format("下标[%d]访问越界", {index}), -1);
}

// The kind decides first: keys and nested tables ignore the data type. For other kinds the type's
// top bit is dropped, so 0x82 counts as 2 and is stored as I32.
TStore StoreOf(TZEBFieldKind kind, TZEBDataType type) {
  switch (kind) {
    case TZEBFieldKind::fkPrimaryKey:
      return TStore::Key;
    case TZEBFieldKind::fkForeignKey:
      return TStore::I32;
    case TZEBFieldKind::fkNestedTable:
      return TStore::Nested;
    default:
      break;
  }
  switch (NormalizeDataType(type)) {
    case TZEBDataType::dtShortString:
    case TZEBDataType::dtString:
    case TZEBDataType::dtBlob:
      return TStore::Str;
    case TZEBDataType::dtBoolean:
      return TStore::Bool;
    case TZEBDataType::dtInteger:
      return TStore::I32;
    case TZEBDataType::dtShortInt:
      return TStore::I8;
    case TZEBDataType::dtByte:
      return TStore::U8;
    case TZEBDataType::dtSmallInt:
      return TStore::I16;
    case TZEBDataType::dtWord:
      return TStore::U16;
    case TZEBDataType::dtFloat:
    case TZEBDataType::dtDouble:
    case TZEBDataType::dtDateTime:
      return TStore::F64;
    case TZEBDataType::dtInt64:
      return TStore::I64;
    // Unstored types and the codes from 14 up get a column that holds flags but no values.
    default:
      return TStore::None;
  }
}

// ---- TColumn ----------------------------------------------------------------------------------

namespace {

// Bytes per cell in FPod. Zero means that the value lives elsewhere: texts in FStr, nested tables
// in FNested, record keys in the table's FIds.
unsigned WidthOf(TStore store) {
  switch (store) {
    case TStore::Bool:
    case TStore::I8:
    case TStore::U8:
      return 1;
    case TStore::I16:
    case TStore::U16:
      return 2;
    case TStore::I32:
      return 4;
    case TStore::I64:
    case TStore::F64:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

TColumn::TColumn(TStore store, bool hasExpr)
    : FStore(store), FHasExpr(hasExpr), FWidth(WidthOf(store)) {}

void TColumn::Grow(std::size_t slots) {
  ++FVersion;
  // New cells start as null and nothing else, the state ClearNewCellFlags counts on.
  FFlags.resize(slots, kFieldFlagNull);
  if (FWidth) FPod.resize(slots * FWidth, 0);
  if (FStore == TStore::Str) FStr.Resize(slots);
  if (FHasExpr) FExpr.resize(slots);
  if (FStore == TStore::Nested) FNested.resize(slots);
}

// Only capacity changes here, so the version stays and Resize must still be called before the
// slots are used.
void TColumn::Reserve(std::size_t slots) {
  FFlags.reserve(slots);
  if (FWidth) FPod.reserve(slots * FWidth);
  if (FStore == TStore::Str) FStr.Reserve(slots);
  if (FHasExpr) FExpr.reserve(slots);
  if (FStore == TStore::Nested) FNested.reserve(slots);
}

// Brings a slot back to the state Grow gives a new one, so a row that reuses it shows nothing of
// the row before.
void TColumn::ClearSlot(std::uint32_t slot) {
  ++FVersion;
  FFlags[slot] = kFieldFlagNull;
  if (FWidth) std::memset(&FPod[slot * FWidth], 0, FWidth);
  if (FStore == TStore::Str) FStr.Assign(slot, {});
  if (FHasExpr) FExpr[slot].Assign({});
  if (FStore == TStore::Nested) FNested[slot].reset();
}

// Flags are not consulted, so callers test for null themselves. Columns without a width, record
// keys included, give 0.
std::int64_t TColumn::GetInt(std::uint32_t slot) const noexcept {
  const unsigned char* p = FPod.data() + static_cast<std::size_t>(slot) * FWidth;
  switch (FStore) {
    case TStore::Bool:
    case TStore::U8:
      return *p;
    case TStore::I8:
      return static_cast<std::int8_t>(*p);
    case TStore::I16: {
      // FPod is a plain byte array, so wider values are copied out rather than read through a cast
      // pointer.
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case TStore::U16: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case TStore::I32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case TStore::I64: {
      std::int64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    case TStore::F64: {
      double v;
      std::memcpy(&v, p, 8);
      // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<std::int64_t>(v);
    }
    default:
      return 0;
  }
}

// Neither clears the null flag nor counts a version; the caller does that through the flag
// methods. Narrow stores keep the low bits only, 300 in a U8 cell becoming 44, so ranges must be
// checked before.
void TColumn::SetInt(std::uint32_t slot, std::int64_t value) noexcept {
  unsigned char* p = FPod.data() + static_cast<std::size_t>(slot) * FWidth;
  switch (FStore) {
    // Tested against zero rather than narrowed, since 256 cut to one byte would read as false.
    case TStore::Bool:
      *p = value ? 1 : 0;
      break;
    case TStore::U8:
    case TStore::I8:
      *p = static_cast<unsigned char>(value);
      break;
    case TStore::I16:
    case TStore::U16: {
      // Both signs share one bit pattern and GetInt restores the sign: -2 is stored as 0xFFFE and
      // reads as -2 from I16, as 65534 from U16.
      std::uint16_t v = static_cast<std::uint16_t>(value);
      std::memcpy(p, &v, 2);
      break;
    }
    case TStore::I32: {
      std::int32_t v = static_cast<std::int32_t>(value);
      std::memcpy(p, &v, 4);
      break;
    }
    case TStore::I64:
      std::memcpy(p, &value, 8);
      break;
    case TStore::F64: {
      double v = static_cast<double>(value);
      std::memcpy(p, &v, 8);
      break;
    }
    default:
      break;
  }
}

double TColumn::GetDouble(std::uint32_t slot) const noexcept {
  // Integers above 2^53 in an I64 column may be rounded here.
  if (FStore != TStore::F64) return static_cast<double>(GetInt(slot));
  double v;
  std::memcpy(&v, FPod.data() + static_cast<std::size_t>(slot) * 8, 8);
  return v;
}

// Unlike SetInt, which converts for a double column, this leaves cells of other stores untouched;
// integer columns need SetInt.
void TColumn::SetDouble(std::uint32_t slot, double value) noexcept {
  if (FStore != TStore::F64) return;
  std::memcpy(FPod.data() + static_cast<std::size_t>(slot) * 8, &value, 8);
}

}  // namespace zeb::detail
