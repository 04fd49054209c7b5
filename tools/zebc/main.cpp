// zebc: compiles the text sources of a shipped model into a model file.
//
//   zebc -o <output model file> <source.txt>...
//
// The sources are read in the order given (the build passes them sorted by name). Any
// fault in a source stops the build with its file and line.

#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file_utils.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else {
      sources.push_back(arg);
    }
  }
  if (output.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: zebc -o <output model file> <source.txt>...\n");
    return 2;
  }
  try {
    const std::string folder = base::ExtractFilePath(output);
    if (!folder.empty() && !base::ForceDirectories(folder)) {
      std::fprintf(stderr, "zebc: cannot create the folder %s\n", folder.c_str());
      return 1;
    }
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    orva::CompileSystemModel(*engine, sources, output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zebc: %s\n", e.what());
    return 1;
  }
  return 0;
}
