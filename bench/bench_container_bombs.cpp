// How fast crafted takeoff containers (.MXT9) are refused, and, as the peer, how long a
// sound container of a like stored size takes to open (unpack into a work folder). Each
// refusal must come from the archive's directory or a member's first bytes, so it costs
// microseconds whatever the member claims to unpack to; the peer shows what unpacking
// costs at all. The containers are made once per run in the temporary folder:
//   Ratio       four quantity parts stated as 1.9 GiB each over a few bytes stored
//   Zeros       a log of 256 MiB of zeros (deflated to some 250 KiB)
//   Foreign     a "ProjData.ZEB" of 16 MiB of noise that is no model file
//   Padded      a "ProjData.ZEB" whose header claims a 1 GiB stream over a 100 KiB body
//   Duplicate   "ProjData.ZEB" twice
//   Stranger    a sound container with a 256 MiB stranger entry (skipped, not refused)
//   Sound       the peer: model, eight quantity parts and logs, 16 MiB stored
// The engine is loaded the way the program loads it (libZEBEngine.so beside this binary).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/app_exceptions.h"
#include "framework/project_file_mgr.h"
#include "platform/engine_loader.h"

namespace {

namespace fs = std::filesystem;

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const std::uint32_t value = random();
    std::memcpy(bytes.data() + i, &value, 4);
  }
  return bytes;
}

std::string ModelFile() {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  const std::string path = (fs::temp_directory_path() / "bench_bombs_model.ZEB").string();
  engine->GetSaver()->Save(path, *model);
  std::string bytes(fs::file_size(path), '\0');
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) bytes.clear();
  std::fclose(in);
  fs::remove(path);
  return bytes;
}

std::string ModelWithClaim(const std::string& body, std::uint64_t streamSize) {
  std::string bytes("\x89ZEB\r\n\x1A\n", 8);
  const std::uint32_t format = 1, crc = 0;
  const std::uint64_t stored = body.size();
  bytes.append(reinterpret_cast<const char*>(&format), 4);
  bytes.append(reinterpret_cast<const char*>(&stored), 8);
  bytes.append(reinterpret_cast<const char*>(&streamSize), 8);
  bytes.append(reinterpret_cast<const char*>(&crc), 4);
  return bytes + body;
}

// Sets the stated size of the named entry in both of its records.
void StateSize(std::string& bytes, const std::string& name, std::uint32_t size) {
  for (const auto& [signature, sizeAt, nameAt] :
       {std::tuple{"PK\3\4", 22, 30}, std::tuple{"PK\1\2", 24, 46}}) {
    for (auto at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 4)) {
      if (bytes.compare(at + nameAt, name.size(), name) == 0)
        std::memcpy(bytes.data() + at + sizeAt, &size, 4);
    }
  }
}

struct TContainers {
  fs::path Folder = fs::temp_directory_path() / ("bench_bombs_" + std::to_string(::getpid()));
  std::string Path(const char* name) const { return (Folder / name).string(); }

  void Write(const char* name, const std::vector<std::pair<std::string, std::string>>& entries) {
    base::TZipFile zip;
    for (const auto& [entry, bytes] : entries) zip.AddBuffer(entry, bytes);
    zip.SaveAs(Path(name));
  }

  TContainers() {
    fs::create_directories(Folder);
    const std::string model = ModelFile();
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < 4; ++i)
      parts.push_back({"ProjData_ " + std::to_string(i) + ".Qty", "HQB00001"});
    parts.push_back({"ProjData.ZEB", model});
    Write("Ratio.MXT9", parts);
    std::string ratio = ReadBytes(Path("Ratio.MXT9"));
    for (int i = 0; i < 4; ++i)
      StateSize(ratio, "ProjData_ " + std::to_string(i) + ".Qty", 1900u << 20);
    WriteBytes(Path("Ratio.MXT9"), ratio);
    Write("Zeros.MXT9", {{"ProjData.ZEB", model}, {"ProjV.Log", std::string(256u << 20, '\0')}});
    Write("Foreign.MXT9", {{"ProjData.ZEB", "PK\x03\x04" + Noise(16u << 20, 1)}});
    Write("Padded.MXT9",
          {{"ProjData.ZEB", ModelWithClaim(Noise(100u << 10, 2), std::uint64_t{1} << 30)}});
    Write("Duplicate.MXT9", {{"ProjData.ZEB", model}, {"ProjData.ZEX", model}});
    std::string twice = ReadBytes(Path("Duplicate.MXT9"));
    for (auto at = twice.find("ProjData.ZEX"); at != std::string::npos;
         at = twice.find("ProjData.ZEX", at))
      twice[at + 11] = 'B';
    WriteBytes(Path("Duplicate.MXT9"), twice);
    Write("Stranger.MXT9", {{"ProjData.ZEB", model}, {"junk.bin", std::string(256u << 20, '\0')}});
    std::vector<std::pair<std::string, std::string>> sound{{"ProjData.ZEB", model}};
    for (int i = 0; i < 8; ++i)
      sound.push_back(
          {"ProjData_ " + std::to_string(i) + ".Qty", "HQB00001" + Noise(2u << 20, 10 + i)});
    sound.push_back({"ProjV.Log", "9.1.2.345"});
    Write("Sound.MXT9", sound);
  }
  ~TContainers() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }

  static std::string ReadBytes(const std::string& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) bytes.clear();
    std::fclose(in);
    return bytes;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
};

TContainers& Containers() {
  static TContainers containers;
  return containers;
}

// Opens (and closes) the container; counts the refusals.
void Open(benchmark::State& state, const char* name) {
  const std::string path = Containers().Path(name);
  std::int64_t refused = 0;
  for (auto _ : state) {
    orva::TORVAProjectFileMgr manager(path, false, true, "", nullptr);
    try {
      manager.Open();
    } catch (const orva::EORVAFileBadFormatException&) {
      ++refused;
    }
    manager.Close();
  }
  state.counters["refused"] =
      benchmark::Counter(static_cast<double>(refused) / static_cast<double>(state.iterations()));
}

void BM_RefuseRatio(benchmark::State& state) {
  Open(state, "Ratio.MXT9");
}
void BM_RefuseZeros(benchmark::State& state) {
  Open(state, "Zeros.MXT9");
}
void BM_RefuseForeignModel(benchmark::State& state) {
  Open(state, "Foreign.MXT9");
}
void BM_RefusePaddedModel(benchmark::State& state) {
  Open(state, "Padded.MXT9");
}
void BM_RefuseDuplicate(benchmark::State& state) {
  Open(state, "Duplicate.MXT9");
}
void BM_SkipStranger(benchmark::State& state) {
  Open(state, "Stranger.MXT9");
}
void BM_PeerOpenSound(benchmark::State& state) {
  Open(state, "Sound.MXT9");
}

BENCHMARK(BM_RefuseRatio)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseZeros)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseForeignModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefusePaddedModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseDuplicate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkipStranger)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerOpenSound)->Unit(benchmark::kMicrosecond);

}  // namespace
