#pragma once
// What the window benchmarks share: a microsecond clock, a message pump, the median of rounds,
// the mean time of an operation repeated Count times, and a step's line of both sides printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// A count from the environment; Default when it is unset, not a number or not positive.
inline int EnvCount(const char* Name, int Default) {
  const char* V = std::getenv(Name);
  int N = V && *V ? std::atoi(V) : Default;
  return N > 0 ? N : Default;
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

// A step's line: the side's and the reference's time in each round, and whether both came to the
// same result.
struct TStepLine {
  std::string What;
  std::vector<double> Side, Reference;
  bool Same = true;
};

// Both medians of rounds 2 and later (caches warm), their ratio against the goal; then the first
// round's ratio (what a program meets first), judged by the same goal.
inline void Print(const TStepLine& L, const char* SideName, const char* RefName, double Goal) {
  auto Later = [](const std::vector<double>& V) {
    return Median(std::vector<double>(V.begin() + (V.size() > 1 ? 1 : 0), V.end()));
  };
  const double S = Later(L.Side), R = Later(L.Reference);
  const double First = L.Side.empty() || L.Reference.empty() ? 0 : L.Side[0] / L.Reference[0];
  std::printf("%-34s | %-12s %12.1f | %-14s %12.1f | %5.2f (goal <= %.2f) | %s | round 1 %5.2f%s\n", L.What.c_str(),
              SideName, S, RefName, R, S / R, Goal, L.Same ? "same result" : "RESULTS DIFFER", First,
              First > Goal ? " over the goal" : "");
}

}  // namespace benchtiming
