#include <cstdio>

// The shell comes later; for now the program only introduces itself.
int main() {
  std::printf("%s %s\n", "Tavelorix—KVT KVT2011", "1.0");
  return 0;
}
