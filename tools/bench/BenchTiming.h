#pragma once
// What the window benchmarks share: a microsecond clock, a message pump, the median of rounds and
// the mean time of an operation repeated Count times.
#include <algorithm>
#include <vector>

#include "framework/WinApi.h"

namespace benchtiming {

inline double NowUs() {
  static LARGE_INTEGER Freq{};
  if (!Freq.QuadPart) QueryPerformanceFrequency(&Freq);
  LARGE_INTEGER C;
  QueryPerformanceCounter(&C);
  return double(C.QuadPart) * 1e6 / double(Freq.QuadPart);
}

inline void PumpBench() {
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
}

inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

template <class F>
double TimePerOp(int Count, F&& Op) {
  double T0 = NowUs();
  for (int I = 0; I < Count; ++I) Op(I);
  return (NowUs() - T0) / Count;
}

// Runs a round's two timings, the reference first in odd rounds, so that neither side always
// meets the warmer caches.
template <class S, class R>
void InTurn(int Round, S&& Side, R&& Reference) {
  if (Round % 2) {
    Reference();
    Side();
  } else {
    Side();
    Reference();
  }
}

}  // namespace benchtiming
