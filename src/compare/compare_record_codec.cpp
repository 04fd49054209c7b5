// Stored forms of the compared records. Little-endian, no gaps; int32 4 bytes, double 8,
// flag 1 (written as 0 or 1, any other value reads as true); a text ("T") is an int32 byte
// count then that many GBK bytes. "4*" is a one-byte kind stored as an int32: written with
// zero high bytes, read back as its low byte. Offsets are those of a record whose texts are
// all empty; each text moves what follows it by its length. Fields that a record has but
// its stored form does not carry keep a fresh record's value when read.
//
// Drawn-element report quantity, TVPQEDOCompareQtyRecord (167 bytes + texts, 44 items)
//   0 GroupID 4 | 4 Field2 4 | 8 Field3 4 | 12 IsBill 1 | 13 FloorID 4 | 17 FloorKey T
//   21 FloorTextA T | 25 FloorTextB T | 29 FloorOrder 4 | 33 Field10 4 | 37 ElementTypeName T
//   41 ElementTypeID 4 | 45 Field13 4 | 49 Field14 1 | 50 Field15 1 | 51 IsOpening 1
//   52 Field17 1 | 53 ReasonText T | 57 Key T | 61 Remark T | 65 QtyKey T | 69 QtyName T
//   73 QtyUnit T | 77 QtyID 4 | 81 QtyAdds 1 | 82 RowKey T | 86 MarkColor 4 | 90 ConfirmKey T
//   94 ConfirmedQty 8 | 102 IsConfirmed 1 | 103 EDOIDsA T | 107 AuditQty 8 | 115 EDOTextsA T
//   119 ElementIDA 4 | 123 ElementNameA T | 127 CaptionA T | 131 EDOIDsB T | 135 SubmittedQty 8
//   143 EDOTextsB T | 147 ElementIDB 4 | 151 ElementNameB T | 155 CaptionB T | 159 SortNoA 4
//   163 SortNoB 4
// Drawn-element bill work quantity, TVPQEDOCompareBQWorkQtyRecord (205 bytes + texts, 55 items)
//   0 Item1 4 | 4 FromSideA 1 | 5 IsNMItem 1 | 6 DBID 4 | 10 DBItemID 4 | 14 Code T
//   18 Description T | 22 BQItemType 4* | 26 Item9 T | 30 Features T | 34 Item11 T
//   38 ItemKeyText T | 42 IsMeasureItem 1 | 43 Item14 4 | 47 Item15 T | 51 FloorID 4
//   55 FloorKey T | 59 FloorTextA T | 63 FloorTextB T | 67 FloorOrder 4 | 71 Item21 4
//   75 ItemRef 4 | 79 ElementTypeID 4 | 83 Item24 1 | 84 Item25 1 | 85 Item26 T
//   89 ReasonText T | 93 Item28 1 | 94 Item29 1 | 95 Item30 1 | 96 Key T | 100 Remark T
//   104 Attachment T | 108 Unit T | 112 Item35 T | 116 MarkColor 4 | 120 Item37 T
//   124 ConfirmedQty 8 | 132 IsConfirmed 1 | 133 EDOIDsA T | 137 AuditQty 8 | 145 EDOTextsA T
//   149 Item43 T | 153 Item44 T | 157 Item45 T | 161 WorkItemIDA 4 | 165 EDOIDsB T
//   169 SubmittedQty 8 | 177 EDOTextsB T | 181 Item50 T | 185 Item51 T | 189 Item52 T
//   193 WorkItemIDB 4 | 197 SortNoA 4 | 201 SortNoB 4
// Drawn-element norm work quantity, TVPQEDOCompareWorkQtyRecord (193 bytes + texts, 52 items)
//   0 Item1 4 | 4 FromSideA 1 | 5 IsNMItem 1 | 6 WorkQtyItemID 4 | 10 DBID 4 | 14 DBItemID 4
//   18 Code T | 22 Description T | 26 NormItemType 4 | 30 Item10 T | 34 IsMeasureItem 1
//   35 Item12 4 | 39 Item13 T | 43 ItemKeyText T | 47 FloorID 4 | 51 FloorKey T
//   55 FloorTextA T | 59 FloorTextB T | 63 FloorOrder 4 | 67 Item20 4 | 71 ItemRef 4
//   75 ElementTypeID 4 | 79 Item23 1 | 80 Item24 1 | 81 Item25 T | 85 ReasonText T | 89 Item27 1
//   90 Item28 1 | 91 Item29 1 | 92 Key T | 96 Remark T | 100 Attachment T | 104 Unit T
//   108 Item34 T | 112 MarkColor 4 | 116 Item36 T | 120 ConfirmedQty 8 | 128 IsConfirmed 1
//   129 EDOIDsA T | 133 AuditQty 8 | 141 EDOTextsA T | 145 Item42 T | 149 Item43 T
//   153 Item44 T | 157 EDOIDsB T | 161 SubmittedQty 8 | 169 EDOTextsB T | 173 Item48 T
//   177 Item49 T | 181 Item50 T | 185 SortNoA 4 | 189 SortNoB 4
// Bill report row, TVPQBillCompareReportQtyRecord (81 bytes + texts, 16 items)
//   0 SeqNo 4 | 4 DBID 4 | 8 DBItemID 4 | 12 BQItemType 4* | 16 ReportNo 4 | 20 MergedKey T
//   24 IsMeasureItem 1 | 25 Description T | 29 FullCode T | 33 UnitText T | 37 Features T
//   41 AuditQty 8 | 49 SubmittedQty 8 | 57 CollectedQtyA 8 | 65 CollectedQtyB 8
//   73 ConfirmedQty 8
// Norm report row, TVPQNormCompareReportQtyRecord (73 bytes + texts, 14 items)
//   0 DBID 4 | 4 DBItemID 4 | 8 NormItemType 4* | 12 ReportNo 4 | 16 MergedKey T
//   20 IsMeasureItem 1 | 21 Description T | 25 Code T | 29 UnitText T | 33 AuditQty 8
//   41 SubmittedQty 8 | 49 CollectedQtyA 8 | 57 CollectedQtyB 8 | 65 ConfirmedQty 8
// First-calculation element-type quantity, TVPQEntTypeOriginalReportQtyRecord (74 + texts, 18)
//   0 GroupIndex 4 | 4 IsBill 1 | 5 ElementTypeName T | 9 ElementTypeID 4 | 13 FloorKey T
//   17 FloorOrder 4 | 21 Text1 T | 25 Int1 4 | 29 FloorID 4 | 33 QtyKey T | 37 QtyName T
//   41 QtyUnit T | 45 QtyID 4 | 49 QtyAdds 1 | 50 QtyKey2 T | 54 QtyName2 T | 58 AuditQty 8
//   66 SubmittedQty 8
// Element-type report row, TVPQEntCompareReportQtyRecord (91 bytes + texts, 20 items)
//   0 RowKey T | 4 IsBill 1 | 5 Field3 1 | 6 Field4 4 | 10 GroupNo 4 | 14 Field6 4
//   18 ElementTypeName T | 22 ElementTypeID 4 | 26 QtyCode T | 30 QtyName T | 34 Field11 T
//   38 Field12 T | 42 Unit T | 46 QtyOrder 4 | 50 QtyAdds 1 | 51 AuditQty 8 | 59 SubmittedQty 8
//   67 CollectedQtyA 8 | 75 CollectedQtyB 8 | 83 ConfirmedQty 8
//
// In TVPQEDOCompareBQWorkQtyRecord items 37 to 39 follow item 36 on disk, although the
// record holds them directly after Remark.

#include "compare/compare_record_codec.h"

#include <algorithm>
#include <cstring>

#include "base/encoding.h"
#include "platform/detail_bytes.h"
#include "projects/qty_codec.h"

namespace vpq {

namespace {

using TReader = mxt::detail::TQtyReader;

// Writes the stored form at the end of a buffer of the caller's, so that many records share
// one buffer; the same bytes as the quantity store's writer. Plain ASCII texts are copied
// as they are (their GBK form), without a converted copy.
class TWriter {
 public:
  // The buffer takes room for a typical record at once and gives back what was not used
  // when the writer ends: a field a time, growing the buffer cost more than the writing.
  explicit TWriter(std::vector<std::uint8_t>& out) : FOut(out), FUsed(out.size()) {
    Room(kRecordRoom);
  }
  ~TWriter() { FOut.resize(FUsed); }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;
  template <class T>
  void Scalar(const T& value) {
    Room(sizeof(T));
    zeb::detail::StoreLE<T>(FOut.data() + FUsed, value);
    FUsed += sizeof(T);
  }
  void Int(const std::int32_t& v) { Scalar(v); }
  void Double(const double& v) { Scalar(v); }
  void Flag(const bool& v) { Scalar(static_cast<std::uint8_t>(v ? 1 : 0)); }
  void Text(std::string_view text) {
    if (IsAscii(text)) {
      Bytes(text);
    } else {
      Bytes(base::Utf8ToGbk(text));
    }
  }

 private:
  static constexpr std::size_t kRecordRoom = 512;
  static bool IsAscii(std::string_view text) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
  }
  void Bytes(std::string_view gbk) {
    Int(static_cast<std::int32_t>(gbk.size()));
    Room(gbk.size());
    if (!gbk.empty()) std::memcpy(FOut.data() + FUsed, gbk.data(), gbk.size());
    FUsed += gbk.size();
  }
  void Room(std::size_t count) {
    if (FOut.size() - FUsed < count) FOut.resize(FUsed + std::max(count, kRecordRoom));
  }
  std::vector<std::uint8_t>& FOut;
  std::size_t FUsed;
};

void ByteAsInt(TWriter& io, const std::uint8_t& value) {
  io.Int(static_cast<std::int32_t>(value));
}

void ByteAsInt(TReader& io, std::uint8_t& value) {
  std::int32_t word = 0;
  io.Int(word);
  value = static_cast<std::uint8_t>(word & 0xFF);
}

// Texts go through one name for both directions; a row text is read as a string first.
void Text(TWriter& io, std::string_view text) {
  io.Text(text);
}
void Text(TReader& io, std::string& text) {
  io.Text(text);
}
void Text(TReader& io, TVPQRowText& text) {
  std::string read;
  io.Text(read);
  text = std::move(read);
}

// The stored form of each record, in stored order. R is the record or a const record.
template <class IO, class R>
void VisitEDOCompareQty(IO& io, R& r) {
  io.Int(r.GroupID);
  io.Int(r.Field2);
  io.Int(r.Field3);
  io.Flag(r.IsBill);
  io.Int(r.FloorID);
  Text(io, r.FloorKey);
  Text(io, r.FloorTextA);
  Text(io, r.FloorTextB);
  io.Int(r.FloorOrder);
  io.Int(r.Field10);
  Text(io, r.ElementTypeName);
  io.Int(r.ElementTypeID);
  io.Int(r.Field13);
  io.Flag(r.Field14);
  io.Flag(r.Field15);
  io.Flag(r.IsOpening);
  io.Flag(r.Field17);
  Text(io, r.ReasonText);
  Text(io, r.Key);
  Text(io, r.Remark);
  Text(io, r.QtyKey);
  Text(io, r.QtyName);
  Text(io, r.QtyUnit);
  io.Int(r.QtyID);
  io.Flag(r.QtyAdds);
  Text(io, r.RowKey);
  io.Int(r.MarkColor);
  Text(io, r.ConfirmKey);
  io.Double(r.ConfirmedQty);
  io.Flag(r.IsConfirmed);
  Text(io, r.EDOIDsA);
  io.Double(r.AuditQty);
  Text(io, r.EDOTextsA);
  io.Int(r.ElementIDA);
  Text(io, r.ElementNameA);
  Text(io, r.CaptionA);
  Text(io, r.EDOIDsB);
  io.Double(r.SubmittedQty);
  Text(io, r.EDOTextsB);
  io.Int(r.ElementIDB);
  Text(io, r.ElementNameB);
  Text(io, r.CaptionB);
  io.Int(r.SortNoA);
  io.Int(r.SortNoB);
}

template <class IO, class R>
void VisitEDOCompareBQWorkQty(IO& io, R& r) {
  io.Int(r.Item1);
  io.Flag(r.FromSideA);
  io.Flag(r.IsNMItem);
  io.Int(r.DBID);
  io.Int(r.DBItemID);
  Text(io, r.Code);
  Text(io, r.Description);
  ByteAsInt(io, r.BQItemType);
  Text(io, r.Item9);
  Text(io, r.Features);
  Text(io, r.Item11);
  Text(io, r.ItemKeyText);
  io.Flag(r.IsMeasureItem);
  io.Int(r.Item14);
  Text(io, r.Item15);
  io.Int(r.FloorID);
  Text(io, r.FloorKey);
  Text(io, r.FloorTextA);
  Text(io, r.FloorTextB);
  io.Int(r.FloorOrder);
  io.Int(r.Item21);
  io.Int(r.ItemRef);
  io.Int(r.ElementTypeID);
  io.Flag(r.Item24);
  io.Flag(r.Item25);
  Text(io, r.Item26);
  Text(io, r.ReasonText);
  io.Flag(r.Item28);
  io.Flag(r.Item29);
  io.Flag(r.Item30);
  Text(io, r.Key);
  Text(io, r.Remark);
  Text(io, r.Attachment);
  Text(io, r.Unit);
  Text(io, r.Item35);
  io.Int(r.MarkColor);
  Text(io, r.Item37);
  io.Double(r.ConfirmedQty);
  io.Flag(r.IsConfirmed);
  Text(io, r.EDOIDsA);
  io.Double(r.AuditQty);
  Text(io, r.EDOTextsA);
  Text(io, r.Item43);
  Text(io, r.Item44);
  Text(io, r.Item45);
  io.Int(r.WorkItemIDA);
  Text(io, r.EDOIDsB);
  io.Double(r.SubmittedQty);
  Text(io, r.EDOTextsB);
  Text(io, r.Item50);
  Text(io, r.Item51);
  Text(io, r.Item52);
  io.Int(r.WorkItemIDB);
  io.Int(r.SortNoA);
  io.Int(r.SortNoB);
}

template <class IO, class R>
void VisitEDOCompareWorkQty(IO& io, R& r) {
  io.Int(r.Item1);
  io.Flag(r.FromSideA);
  io.Flag(r.IsNMItem);
  io.Int(r.WorkQtyItemID);
  io.Int(r.DBID);
  io.Int(r.DBItemID);
  Text(io, r.Code);
  Text(io, r.Description);
  io.Int(r.NormItemType);
  Text(io, r.Item10);
  io.Flag(r.IsMeasureItem);
  io.Int(r.Item12);
  Text(io, r.Item13);
  Text(io, r.ItemKeyText);
  io.Int(r.FloorID);
  Text(io, r.FloorKey);
  Text(io, r.FloorTextA);
  Text(io, r.FloorTextB);
  io.Int(r.FloorOrder);
  io.Int(r.Item20);
  io.Int(r.ItemRef);
  io.Int(r.ElementTypeID);
  io.Flag(r.Item23);
  io.Flag(r.Item24);
  Text(io, r.Item25);
  Text(io, r.ReasonText);
  io.Flag(r.Item27);
  io.Flag(r.Item28);
  io.Flag(r.Item29);
  Text(io, r.Key);
  Text(io, r.Remark);
  Text(io, r.Attachment);
  Text(io, r.Unit);
  Text(io, r.Item34);
  io.Int(r.MarkColor);
  Text(io, r.Item36);
  io.Double(r.ConfirmedQty);
  io.Flag(r.IsConfirmed);
  Text(io, r.EDOIDsA);
  io.Double(r.AuditQty);
  Text(io, r.EDOTextsA);
  Text(io, r.Item42);
  Text(io, r.Item43);
  Text(io, r.Item44);
  Text(io, r.EDOIDsB);
  io.Double(r.SubmittedQty);
  Text(io, r.EDOTextsB);
  Text(io, r.Item48);
  Text(io, r.Item49);
  Text(io, r.Item50);
  io.Int(r.SortNoA);
  io.Int(r.SortNoB);
}

template <class IO, class R>
void VisitBillCompareReportQty(IO& io, R& r) {
  io.Int(r.SeqNo);
  io.Int(r.DBID);
  io.Int(r.DBItemID);
  ByteAsInt(io, r.BQItemType);
  io.Int(r.ReportNo);
  Text(io, r.MergedKey);
  io.Flag(r.IsMeasureItem);
  Text(io, r.Description);
  Text(io, r.FullCode);
  Text(io, r.UnitText);
  Text(io, r.Features);
  io.Double(r.AuditQty);
  io.Double(r.SubmittedQty);
  io.Double(r.CollectedQtyA);
  io.Double(r.CollectedQtyB);
  io.Double(r.ConfirmedQty);
}

template <class IO, class R>
void VisitNormCompareReportQty(IO& io, R& r) {
  io.Int(r.DBID);
  io.Int(r.DBItemID);
  ByteAsInt(io, r.NormItemType);
  io.Int(r.ReportNo);
  Text(io, r.MergedKey);
  io.Flag(r.IsMeasureItem);
  Text(io, r.Description);
  Text(io, r.Code);
  Text(io, r.UnitText);
  io.Double(r.AuditQty);
  io.Double(r.SubmittedQty);
  io.Double(r.CollectedQtyA);
  io.Double(r.CollectedQtyB);
  io.Double(r.ConfirmedQty);
}

template <class IO, class R>
void VisitEntTypeOriginalReportQty(IO& io, R& r) {
  io.Int(r.GroupIndex);
  io.Flag(r.IsBill);
  Text(io, r.ElementTypeName);
  io.Int(r.ElementTypeID);
  Text(io, r.FloorKey);
  io.Int(r.FloorOrder);
  Text(io, r.Text1);
  io.Int(r.Int1);
  io.Int(r.FloorID);
  Text(io, r.QtyKey);
  Text(io, r.QtyName);
  Text(io, r.QtyUnit);
  io.Int(r.QtyID);
  io.Flag(r.QtyAdds);
  Text(io, r.QtyKey2);
  Text(io, r.QtyName2);
  io.Double(r.AuditQty);
  io.Double(r.SubmittedQty);
}

template <class IO, class R>
void VisitEntCompareReportQty(IO& io, R& r) {
  Text(io, r.RowKey);
  io.Flag(r.IsBill);
  io.Flag(r.Field3);
  io.Int(r.Field4);
  io.Int(r.GroupNo);
  io.Int(r.Field6);
  Text(io, r.ElementTypeName);
  io.Int(r.ElementTypeID);
  Text(io, r.QtyCode);
  Text(io, r.QtyName);
  Text(io, r.Field11);
  Text(io, r.Field12);
  Text(io, r.Unit);
  io.Int(r.QtyOrder);
  io.Flag(r.QtyAdds);
  io.Double(r.AuditQty);
  io.Double(r.SubmittedQty);
  io.Double(r.CollectedQtyA);
  io.Double(r.CollectedQtyB);
  io.Double(r.ConfirmedQty);
}

template <class R>
struct TVisitorOf;
#define VPQ_COMPARE_VISITOR(Record, Fn) \
  template <>                           \
  struct TVisitorOf<Record> {           \
    template <class IO, class R>        \
    static void Run(IO& io, R& r) {     \
      Fn(io, r);                        \
    }                                   \
  };
VPQ_COMPARE_VISITOR(TVPQEDOCompareQtyRecord, VisitEDOCompareQty)
VPQ_COMPARE_VISITOR(TVPQEDOCompareBQWorkQtyRecord, VisitEDOCompareBQWorkQty)
VPQ_COMPARE_VISITOR(TVPQEDOCompareWorkQtyRecord, VisitEDOCompareWorkQty)
VPQ_COMPARE_VISITOR(TVPQBillCompareReportQtyRecord, VisitBillCompareReportQty)
VPQ_COMPARE_VISITOR(TVPQNormCompareReportQtyRecord, VisitNormCompareReportQty)
VPQ_COMPARE_VISITOR(TVPQEntTypeOriginalReportQtyRecord, VisitEntTypeOriginalReportQty)
VPQ_COMPARE_VISITOR(TVPQEntCompareReportQtyRecord, VisitEntCompareReportQty)
#undef VPQ_COMPARE_VISITOR

}  // namespace

template <class TRecord>
std::vector<std::uint8_t> EncodeCompareRecord(const TRecord& record) {
  std::vector<std::uint8_t> bytes;
  EncodeCompareRecordTo(record, bytes);
  return bytes;
}

template <class TRecord>
void EncodeCompareRecordTo(const TRecord& record, std::vector<std::uint8_t>& out) {
  TWriter writer(out);
  TVisitorOf<TRecord>::Run(writer, record);
}

template <class TRecord>
TRecord DecodeCompareRecord(std::span<const std::uint8_t> block) {
  TReader reader(block);
  TRecord record;
  TVisitorOf<TRecord>::Run(reader, record);
  return record;
}

template <class TRecord>
std::size_t CompareRecordFixedSize() {
  static const std::size_t size = EncodeCompareRecord(TRecord{}).size();
  return size;
}

#define VPQ_COMPARE_INSTANTIATE(Record)                                                   \
  template std::vector<std::uint8_t> EncodeCompareRecord<Record>(const Record&);          \
  template void EncodeCompareRecordTo<Record>(const Record&, std::vector<std::uint8_t>&); \
  template Record DecodeCompareRecord<Record>(std::span<const std::uint8_t>);             \
  template std::size_t CompareRecordFixedSize<Record>();
VPQ_COMPARE_INSTANTIATE(TVPQEDOCompareQtyRecord)
VPQ_COMPARE_INSTANTIATE(TVPQEDOCompareBQWorkQtyRecord)
VPQ_COMPARE_INSTANTIATE(TVPQEDOCompareWorkQtyRecord)
VPQ_COMPARE_INSTANTIATE(TVPQBillCompareReportQtyRecord)
VPQ_COMPARE_INSTANTIATE(TVPQNormCompareReportQtyRecord)
VPQ_COMPARE_INSTANTIATE(TVPQEntTypeOriginalReportQtyRecord)
VPQ_COMPARE_INSTANTIATE(TVPQEntCompareReportQtyRecord)
#undef VPQ_COMPARE_INSTANTIATE

}  // namespace vpq
