/*
 * Builds closed-circle sine and cosine tables and keeps one per step count in a process-wide map
 * guarded by a mutex.
 */
#include "view/gl/sin_cos_buffer.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace view::gl {

TSinCosValueBuffer::TSinCosValueBuffer(int n) {
  FRecord.N = n;
  double step = 2 * std::numbers::pi / n;
  // The inclusive bound gives n + 1 entries: n = 4 stores 0, pi/2, pi, 3pi/2 and 2pi, so closed
  // outlines need no index wrap.
  for (int i = 0; i <= n; ++i) {
    double angle = i * step;
    FRecord.Sin.push_back(std::sin(angle));
    FRecord.Cos.push_back(std::cos(angle));
    FRecord.Angles.push_back(angle);
  }
}

namespace SinCosBuffer {

std::shared_ptr<const TSinCosValueRecord> GetSinCosTable(int n) {
  static std::mutex lock;
  static std::map<int, std::shared_ptr<const TSinCosValueRecord>> cache;
  if (n < 1) n = 1;
  std::lock_guard guard(lock);
  auto& entry = cache[n];
  if (!entry) entry = std::make_shared<const TSinCosValueRecord>(TSinCosValueBuffer(n).Record());
  return entry;
}

}  // namespace SinCosBuffer

}  // namespace view::gl
