#pragma once
// What the table benchmarks measure memory with: the process's committed private memory and a
// clock in seconds, and the process's processor time, steadier than the clock on a busy machine.
#include <chrono>

#include "framework/System.h"
#include "framework/WinApi.h"
// (after windows.h, which it needs)
#include <psapi.h>

namespace benchmemory {

// Committed private memory, region by region (Wine answers no private usage of its own).
inline Int64 PrivateBytes() {
  Int64 Sum = 0;
  MEMORY_BASIC_INFORMATION M;
  for (char* P = nullptr; VirtualQuery(P, &M, sizeof(M)) == sizeof(M); P = static_cast<char*>(M.BaseAddress) + M.RegionSize) {
    if (M.State == MEM_COMMIT && M.Type == MEM_PRIVATE) Sum += Int64(M.RegionSize);
    if (static_cast<char*>(M.BaseAddress) + M.RegionSize <= P) break;
  }
  return Sum;
}

// Bytes of the process present in memory (its working set): what a step grows it by is the pages
// it touched for the first time, each of which costs the machine a fault (10-70 us in a loaded
// virtual machine).
inline Int64 ResidentBytes() {
  PROCESS_MEMORY_COUNTERS C = {};
  C.cb = sizeof(C);
  return K32GetProcessMemoryInfo(GetCurrentProcess(), &C, sizeof(C)) ? Int64(C.WorkingSetSize) : 0;
}

inline double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// User and kernel time of all the process's threads, in seconds.
inline double CpuSeconds() {
  FILETIME Created, Exited, Kernel, User;
  if (!GetProcessTimes(GetCurrentProcess(), &Created, &Exited, &Kernel, &User)) return 0;
  auto Ticks = [](const FILETIME& F) { return (UInt64(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  return double(Ticks(Kernel) + Ticks(User)) / 1e7;
}

// User and kernel time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
  FILETIME Created, Exited, Kernel, User;
  if (!GetThreadTimes(GetCurrentThread(), &Created, &Exited, &Kernel, &User)) return 0;
  auto Ticks = [](const FILETIME& F) { return (UInt64(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  return double(Ticks(Kernel) + Ticks(User)) / 1e7;
}

}  // namespace benchmemory
