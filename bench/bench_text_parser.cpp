// Tokenizer throughput over about 1 MB of query and script text mixing strings, comments,
// numbers, groups and Chinese words; and ReplaceTokens rewriting identifiers in it.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "platform/text_parser.h"

namespace {

// Times tokenizing and token rewriting over one text of SQL-like and Pascal-like lines. The text
// is built once from a fixed seed and kept, so both benchmarks and each run of one binary parse
// the same bytes. The building loop tests the length before each group, so the text ends on a
// whole group, at 1,048,576 bytes or a little more, and the byte rates use its real size.
const std::string& SampleText() {
  static const std::string text = [] {
    const char* const tables[] = {"BillItem", "NormItem", "构件", "Floor", "QtyDict", "墙体"};
    const char* const fields[] = {"Code", "Name", "工程量", "Qty", "FloorID", "描述", "Unit"};
    const char* const words[] = {"墙", "混凝土C30", "钢筋", "wall's", "Slab", "梁"};
    std::uint32_t seed = 12345;
    auto pick = [&seed](std::uint32_t n) {
      // Unsigned arithmetic wraps modulo 2^32; the shift drops the low bits, which repeat with
      // short periods in such a generator. The first pick(6) makes seed 87628868, then 342300 % 6
      // = 0, so the first table is BillItem.
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % n;
    };
    std::string out;
    out.reserve(1 << 20);
    while (out.size() < (1u << 20)) {
      const std::string table = tables[pick(6)];
      const std::string field = fields[pick(7)];
      out += "// 计算" + table + "的" + field + "\r\n";
      out += "SELECT T." + field + ", T.Name, Sum(Q.Qty * 1." + std::to_string(pick(100)) +
             ") AS 合计 FROM " + table + " T WHERE T.Kind = '" + words[pick(6)] +
             "' AND Q.FloorID IN (1, 2, " + std::to_string(pick(50)) + ") AND T.[" + field +
             "] <> '' { 过滤条件 }\r\n";
      out += "begin\r\n  FTotal := FTotal + Sqr(x[" + std::to_string(pick(9)) +
             "]) / 2.5; /* 累加 */\r\n  if Flag = True then FName := \"" + words[pick(6)] +
             "\" else FCount := FCount - " + std::to_string(pick(1000)) + ";\r\nend;\r\n";
    }
    return out;
  }();
  return text;
}

void BM_NextToken(benchmark::State& state) {
  auto parser =
      zeb::MirokTextParser::CreateTextParser(SampleText(), state.range(0) != 0, state.range(0) != 0,
                                             state.range(0) != 0, state.range(0) != 0);
  std::int64_t tokens = 0;
  for (auto _ : state) {
    // The previous pass ended at the end of the text, so each one has to start over.
    parser->SetPos(1);
    for (;;) {
      benchmark::DoNotOptimize(parser->NextToken(1));
      if (parser->GetTokenKind() == zeb::TTokenKind::EndOfText) break;
      ++tokens;
    }
  }
  state.SetItemsProcessed(tokens);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SampleText().size()));
}
// 0: every token apart; 1: groups, blocks and skipped comments.
BENCHMARK(BM_NextToken)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplaceTokens(benchmark::State& state) {
  auto parser = zeb::MirokTextParser::CreateTextParser({}, false, false, false, false);
  std::int64_t replaced = 0;
  for (auto _ : state) {
    // ReplaceTokens changes the parser's text, so each pass loads it again; otherwise the second
    // would find Self.Total where FTotal stood and have nothing to rewrite.
    parser->SetText(SampleText());
    parser->ReplaceTokens(&replaced, [](std::string& token, zeb::TTokenKind kind, void* arg) {
      // Field-style names grow, one table name shrinks: lengths change all over the text.
      if (kind != zeb::TTokenKind::Word) return;
      // FTotal becomes Self.Total, while Floor fails on its second letter and FROM on its third.
      // The size test guards token[2].
      if (token.size() > 2 && token[0] == 'F' &&
          std::isupper(static_cast<unsigned char>(token[1])) &&
          std::islower(static_cast<unsigned char>(token[2]))) {
        token = "Self." + token.substr(1);
      } else if (token == "BillItem") {
        token = "BI";
      } else {
        return;
      }
      ++*static_cast<std::int64_t*>(arg);
    });
    benchmark::DoNotOptimize(parser->GetText().data());
  }
  state.counters["replaced/iter"] =
      benchmark::Counter(static_cast<double>(replaced) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SampleText().size()));
}
BENCHMARK(BM_ReplaceTokens)->Unit(benchmark::kMillisecond);

}  // namespace
