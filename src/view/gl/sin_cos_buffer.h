#pragma once

// Sine-cosine tables of N equal steps around the circle, computed once per N and shared for
// the whole run. Entry i holds the angle i * 2pi / N with its sine and cosine; entry N repeats
// entry 0 at 2pi.

#include <memory>
#include <vector>

namespace view::gl {

struct TSinCosValueRecord {
  std::vector<double> Sin;
  std::vector<double> Cos;
  int N = 0;
  std::vector<double> Angles;
};

class TSinCosValueBuffer {
 public:
  explicit TSinCosValueBuffer(int n);
  const TSinCosValueRecord& Record() const { return FRecord; }

 private:
  TSinCosValueRecord FRecord;
};

namespace SinCosBuffer {
// The cached table of n steps (n below 1 is taken as 1). The record is shared and never
// changes.
std::shared_ptr<const TSinCosValueRecord> GetSinCosTable(int n);
inline double TableSin(const TSinCosValueRecord& t, int i) {
  return t.Sin[i];
}
inline double TableCos(const TSinCosValueRecord& t, int i) {
  return t.Cos[i];
}
inline double TableAngle(const TSinCosValueRecord& t, int i) {
  return t.Angles[i];
}
}  // namespace SinCosBuffer

}  // namespace view::gl
