// Stored forms of the quantity records. Little-endian, no gaps; int32 4 bytes, double 8,
// flag and byte 1; a text is an int32 byte count then that many GBK bytes ("T" below).
// Offsets are those of a record whose texts are all empty; each text moves what follows it
// by its length. "[L]" marks a field stored only from layout L on.
//
// Report quantity (49 bytes + texts; 45 before 1858_6)
//   0 Id 4 | 4 Code T | 8 Quantity 8 | 16 Expression T | 20 Expression2 T | 24 HasExpression 1
//   25 Int1 4 | 29 Text1 T | 33 Text2 T | 37 Int2 4 | 41 Int3 4 | 45 Int4 4 [1858_6]
// Internal quantity (16 + text)
//   0 Id 4 | 4 Code T | 8 Quantity 8
// Work-item quantity of an element (24 + texts): the quantity comes last
//   0 Id 4 | 4 WorkQtyItemId 4 | 8 Text1 T | 12 Text2 T | 16 Quantity 8
// Element sum (28 + text; 24 before 1858_7)
//   0 Words1 24 | 24 Text1 T [1858_7]
// Bill work-item sum (80 + texts; 76 before 1858_7)
//   0 Code T | 4 Text1 T | 8 Int1 | 12 Int2 | 16 WorkQtyItemId | 20 Int3 | 24 Int4 (4 each)
//   28 Quantity 8 | 36 Flag1 1 | 37 Flag2 1 | 38 Int5 4 | 42 Text2 T | 46 Int6 4 | 50 Counted 1
//   51 Int7 4 | 55 Int8 4 | 59 Words2 8 | 67 Flag3 1 | 68 Text3 T | 72 Text4 T
//   76 Text5 T [1858_7]
// Norm work-item sum (75 + texts; 71 before 1858_7): Flag2 sits inside Text3
//   0 Code T | 4 Text1 T | 8 Int1 | 12 Int2 | 16 WorkQtyItemId | 20 Int3 | 24 Int4 (4 each)
//   28 Quantity 8 | 36 Flag1 1 | 37 Int5 4 | 41 Int6 4 | 45 Text2 T | 49 Int7 | 53 Int8
//   57 Int9 | 61 Int10 (4 each) | 65 Flag3 1 | 66 count of Text3 4 | 70 Flag2 1
//   71 bytes of Text3 | 71 Text4 T [1858_7]
// Element report quantity (113 + texts; 85 base, 93 from 1858_2, 101 from 1858_5)
//   0 Id 4 | 4 Code T | 8 Quantity 8 | 16 ElementTypeId 4 | 20 Int1 | 24 Int2 | 28 Int3 (4 each)
//   32 Flag1 1 | 33 Kind 1 | 34 Words1 24 | 58 Flag2 1 | 59 Text1 T | 63 Text2 T | 67 Text3 T
//   71 Flag3 1 | 72 Int4 4 | 76 Int5 4 | 80 Flag4 1 | 81 Int6 4 | 85 Int7 4 [1858_2]
//   89 Int8 4 [1858_2] | 93 Int9 4 [1858_5] | 97 Int10 4 [1858_5] | 101 Text4 T [1858_6]
//   105 eight zero bytes [1858_6] (written, never read)
// Element index quantity (37)
//   0 Words1 24 | 24 Flag1 1 | 25 Int1 4 | 29 Int2 4 | 33 Int3 4
// Position information (20 + text; 8 + text before 1858_6)
//   0 Id 4 | 4 Text1 T | 8 Int1 4 [1858_6] | 12 Int2 4 [1858_6] | 16 Int3 4 [1858_6]
// Bill work quantity (45 + texts)
//   0 Id 4 | 4 Text1 T | 8 Int1 4 | 12 Text2 T | 16 Int2 4 | 20 Text3 T | 24 Text4 T
//   28 Flag1 1 | 29 Words1 16
// Norm work quantity (49 + texts): the flag comes after Int4
//   0 Id 4 | 4 Text1 T | 8 Int1 4 | 12 Text2 T | 16 Int2 4 | 20 Text3 T | 24 Text4 T
//   28 Int3 4 | 32 Words1 8 | 40 Int4 4 | 44 Flag1 1 | 45 Int5 4

#include "projects/qty_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/encoding.h"
#include "projects/qty_codec.h"

namespace mxt {

std::uint32_t QtyCodeHashOfBytes(std::string_view gbkBytes) {
  std::uint32_t hash = 0;
  for (unsigned char c : gbkBytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    hash = ((hash << 2) | (hash >> 30)) ^ c;
  }
  return hash;
}

std::uint32_t QtyCodeHash(std::string_view utf8Code) {
  return QtyCodeHashOfBytes(base::Utf8ToGbk(utf8Code));
}

namespace {

// The stored forms below are descriptions run by the shared writer and reader.
using TWriter = detail::TQtyWriter;
using TReader = detail::TQtyReader;

// The stored form of each record, in stored order. R is the record or a const record.
template <class IO, class R>
void Visit(IO& io, R& r, TMXTQtyLayout layout);

bool From(TMXTQtyLayout layout, TMXTQtyLayout first) {
  return static_cast<int>(layout) >= static_cast<int>(first);
}

template <class IO, class R>
void VisitReport(IO& io, R& r, TMXTQtyLayout layout) {
  io.Int(r.Id);
  io.Text(r.Code);
  io.Double(r.Quantity);
  io.Text(r.Expression);
  io.Text(r.Expression2);
  io.Flag(r.HasExpression);
  io.Int(r.Int1);
  io.Text(r.Text1);
  io.Text(r.Text2);
  io.Int(r.Int2);
  io.Int(r.Int3);
  if (From(layout, TMXTQtyLayout::Build1858_6)) io.Int(r.Int4);
}

template <class IO, class R>
void VisitInternal(IO& io, R& r, TMXTQtyLayout) {
  io.Int(r.Id);
  io.Text(r.Code);
  io.Double(r.Quantity);
}

template <class IO, class R>
void VisitEDO(IO& io, R& r, TMXTQtyLayout) {
  io.Int(r.Id);
  io.Int(r.WorkQtyItemId);
  io.Text(r.Text1);
  io.Text(r.Text2);
  io.Double(r.Quantity);
}

template <class IO, class R>
void VisitEntSum(IO& io, R& r, TMXTQtyLayout layout) {
  io.Words(r.Words1);
  if (From(layout, TMXTQtyLayout::Build1858_7)) io.Text(r.Text1);
}

template <class IO, class R>
void VisitWorkSumHead(IO& io, R& r) {
  io.Text(r.Code);
  io.Text(r.Text1);
  io.Int(r.Int1);
  io.Int(r.Int2);
  io.Int(r.WorkQtyItemId);
  io.Int(r.Int3);
  io.Int(r.Int4);
  io.Double(r.Quantity);
  io.Flag(r.Flag1);
}

template <class IO, class R>
void VisitBQWorkSum(IO& io, R& r, TMXTQtyLayout layout) {
  VisitWorkSumHead(io, r);
  io.Flag(r.Flag2);
  io.Int(r.Int5);
  io.Text(r.Text2);
  io.Int(r.Int6);
  io.Flag(r.Counted);
  io.Int(r.Int7);
  io.Int(r.Int8);
  io.Words(r.Words2);
  io.Flag(r.Flag3);
  io.Text(r.Text3);
  io.Text(r.Text4);
  if (From(layout, TMXTQtyLayout::Build1858_7)) io.Text(r.Text5);
}

template <class IO, class R>
void VisitNormWorkSum(IO& io, R& r, TMXTQtyLayout layout) {
  VisitWorkSumHead(io, r);
  io.Int(r.Int5);
  io.Int(r.Int6);
  io.Text(r.Text2);
  io.Int(r.Int7);
  io.Int(r.Int8);
  io.Int(r.Int9);
  io.Int(r.Int10);
  io.Flag(r.Flag3);
  io.TextSplit(r.Text3, [&] { io.Flag(r.Flag2); });
  if (From(layout, TMXTQtyLayout::Build1858_7)) io.Text(r.Text4);
}

template <class IO, class R>
void VisitEntReport(IO& io, R& r, TMXTQtyLayout layout) {
  io.Int(r.Id);
  io.Text(r.Code);
  io.Double(r.Quantity);
  io.Int(r.ElementTypeId);
  io.Int(r.Int1);
  io.Int(r.Int2);
  io.Int(r.Int3);
  io.Flag(r.Flag1);
  io.Byte(r.Kind);
  io.Words(r.Words1);
  io.Flag(r.Flag2);
  io.Text(r.Text1);
  io.Text(r.Text2);
  io.Text(r.Text3);
  io.Flag(r.Flag3);
  io.Int(r.Int4);
  io.Int(r.Int5);
  io.Flag(r.Flag4);
  io.Int(r.Int6);
  if (!From(layout, TMXTQtyLayout::Build1858_2)) return;
  io.Int(r.Int7);
  io.Int(r.Int8);
  if (!From(layout, TMXTQtyLayout::Build1858_5)) return;
  io.Int(r.Int9);
  io.Int(r.Int10);
  if (!From(layout, TMXTQtyLayout::Build1858_6)) return;
  io.Text(r.Text4);
  io.Zeros(8);
}

template <class IO, class R>
void VisitEntIndex(IO& io, R& r, TMXTQtyLayout) {
  io.Words(r.Words1);
  io.Flag(r.Flag1);
  io.Int(r.Int1);
  io.Int(r.Int2);
  io.Int(r.Int3);
}

template <class IO, class R>
void VisitPosInfo(IO& io, R& r, TMXTQtyLayout layout) {
  io.Int(r.Id);
  io.Text(r.Text1);
  if (!From(layout, TMXTQtyLayout::Build1858_6)) return;
  io.Int(r.Int1);
  io.Int(r.Int2);
  io.Int(r.Int3);
}

template <class IO, class R>
void VisitWorkHead(IO& io, R& r) {
  io.Int(r.Id);
  io.Text(r.Text1);
  io.Int(r.Int1);
  io.Text(r.Text2);
  io.Int(r.Int2);
  io.Text(r.Text3);
  io.Text(r.Text4);
}

template <class IO, class R>
void VisitBQWork(IO& io, R& r, TMXTQtyLayout) {
  VisitWorkHead(io, r);
  io.Flag(r.Flag1);
  io.Words(r.Words1);
}

template <class IO, class R>
void VisitNormWork(IO& io, R& r, TMXTQtyLayout) {
  VisitWorkHead(io, r);
  io.Int(r.Int3);
  io.Words(r.Words1);
  io.Int(r.Int4);
  io.Flag(r.Flag1);
  io.Int(r.Int5);
}

// Picks the description of a record type.
template <class R>
struct TVisitorOf;
#define MXT_QTY_VISITOR(Record, Fn)                       \
  template <>                                             \
  struct TVisitorOf<Record> {                             \
    template <class IO, class R>                          \
    static void Run(IO& io, R& r, TMXTQtyLayout layout) { \
      Fn(io, r, layout);                                  \
    }                                                     \
  };
MXT_QTY_VISITOR(TMXTReportQtyRecord, VisitReport)
MXT_QTY_VISITOR(TMXTInternalQtyRecord, VisitInternal)
MXT_QTY_VISITOR(TMXTEDOQtyRecord, VisitEDO)
MXT_QTY_VISITOR(TMXTEntSumQtyRecord, VisitEntSum)
MXT_QTY_VISITOR(TMXTEntBQWorkSumQtyRecord, VisitBQWorkSum)
MXT_QTY_VISITOR(TMXTEntNormWorkSumQtyRecord, VisitNormWorkSum)
MXT_QTY_VISITOR(TMXTEntReportQtyRecord, VisitEntReport)
MXT_QTY_VISITOR(TMXTEntIndexQtyRecord, VisitEntIndex)
MXT_QTY_VISITOR(TMXTEDOPosInfoRecord, VisitPosInfo)
MXT_QTY_VISITOR(TMXTBQWorkQtyRecord, VisitBQWork)
MXT_QTY_VISITOR(TMXTNormWorkQtyRecord, VisitNormWork)
#undef MXT_QTY_VISITOR

}  // namespace

template <class TRecord>
std::vector<std::uint8_t> EncodeQtyRecord(const TRecord& record, TMXTQtyLayout layout) {
  TWriter writer;
  TVisitorOf<TRecord>::Run(writer, record, layout);
  return writer.Take();
}

template <class TRecord>
TRecord DecodeQtyRecord(std::span<const std::uint8_t> block, TMXTQtyLayout layout) {
  TReader reader(block);
  TRecord record;
  TVisitorOf<TRecord>::Run(reader, record, layout);
  return record;
}

namespace {

// Reads as the reader does, converting only the texts at the given places of the record
// read; the others are stepped over and stay as they are.
template <std::size_t N>
class TSomeTextsReader : public TReader {
 public:
  TSomeTextsReader(std::span<const std::uint8_t> block, std::array<const std::string*, N> wanted)
      : TReader(block), FWanted(wanted) {}
  void Text(std::string& text) {
    if (std::find(FWanted.begin(), FWanted.end(), &text) != FWanted.end())
      TReader::Text(text);
    else
      SkipText();
  }

 private:
  std::array<const std::string*, N> FWanted;
};

}  // namespace

TMXTReportQtyRecord DecodeReportQtyForRows(std::span<const std::uint8_t> block,
                                           TMXTQtyLayout layout) {
  TMXTReportQtyRecord record;
  TSomeTextsReader<2> reader(block, {&record.Code, &record.Text2});
  VisitReport(reader, record, layout);
  return record;
}

#define MXT_QTY_INSTANTIATE(Record)                                                         \
  template std::vector<std::uint8_t> EncodeQtyRecord<Record>(const Record&, TMXTQtyLayout); \
  template Record DecodeQtyRecord<Record>(std::span<const std::uint8_t>, TMXTQtyLayout);
MXT_QTY_INSTANTIATE(TMXTReportQtyRecord)
MXT_QTY_INSTANTIATE(TMXTInternalQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEDOQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEntSumQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEntBQWorkSumQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEntNormWorkSumQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEntReportQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEntIndexQtyRecord)
MXT_QTY_INSTANTIATE(TMXTEDOPosInfoRecord)
MXT_QTY_INSTANTIATE(TMXTBQWorkQtyRecord)
MXT_QTY_INSTANTIATE(TMXTNormWorkQtyRecord)
#undef MXT_QTY_INSTANTIATE

}  // namespace mxt
