// The framework's memory manager (operator new and delete) against the C runtime's heap (malloc and
// free) on the patterns the system makes: a block taken and given back at once, a thousand held
// then freed in order and in random order, Strings of 10 to 40 characters made and dropped (the
// other side a string whose allocator is malloc), the same pairs on four threads at once, and
// blocks freed on another thread than the one that took them. Then what a thread-local lookup costs:
// a thread_local variable (emutls), TlsGetValue and the TEB's slot read directly.
// Medians of 5 rounds, nanoseconds per allocation (with its free).
//   memory_manager_bench [operations]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/MemoryManager.h"
#include "framework/System.h"
#include "framework/WinApi.h"
#include "tools/bench/BenchTiming.h"

namespace memorymanagerbench {

// Out of line, so that the compiler cannot drop a malloc paired with its free.
struct TMallocSide {
  __attribute__((noinline)) static void* Get(std::size_t N) { return std::malloc(N); }
  __attribute__((noinline)) static void Free(void* P) { std::free(P); }
};
struct TNewSide {
  __attribute__((noinline)) static void* Get(std::size_t N) { return ::operator new(N); }
  __attribute__((noinline)) static void Free(void* P) { ::operator delete(P); }
};

template <class T>
struct TCrtAllocator {
  using value_type = T;
  TCrtAllocator() = default;
  template <class U>
  TCrtAllocator(const TCrtAllocator<U>&) {}
  T* allocate(std::size_t N) { return static_cast<T*>(std::malloc(N * sizeof(T))); }
  void deallocate(T* P, std::size_t) { std::free(P); }
  bool operator==(const TCrtAllocator&) const { return true; }
};
using TCrtString = std::basic_string<wchar_t, std::char_traits<wchar_t>, TCrtAllocator<wchar_t>>;

thread_local std::uintptr_t Sink;  // per thread: the threads must not share a line

std::vector<std::size_t> Sizes(int N, unsigned Seed) {
  std::vector<std::size_t> V(N);
  for (auto& S : V) {
    Seed = Seed * 1103515245u + 12345u;
    S = 8 + (Seed >> 8) % 249;  // 8..256 bytes
  }
  return V;
}

template <class Side>
double Pairs(int Ops) {
  std::uintptr_t Sum = 0;
  double T = benchtiming::TimePerOp(Ops, [&Sum](int I) {
    auto* P = static_cast<char*>(Side::Get(16 + I % 4 * 16));
    P[0] = char(I);
    Sum += std::uintptr_t(P[0]);
    Side::Free(P);
  });
  Sink = Sink + Sum;
  return T;
}

template <class Side>
double HeldThenFreed(int Ops, bool Shuffled) {
  const int Held = 1000;
  std::vector<std::size_t> S = Sizes(Held, 7);
  std::vector<int> Order(Held);
  for (int I = 0; I < Held; ++I) Order[I] = I;
  if (Shuffled)
    for (int I = Held - 1; I > 0; --I) std::swap(Order[I], Order[(I * 7919u + 13) % (I + 1)]);
  std::vector<char*> P(Held);
  double T0 = benchtiming::NowUs();
  for (int R = 0; R < Ops / Held; ++R) {
    for (int I = 0; I < Held; ++I) {
      P[I] = static_cast<char*>(Side::Get(S[I]));
      P[I][0] = char(I);
    }
    for (int I : Order) Side::Free(P[I]);
  }
  return (benchtiming::NowUs() - T0) / (Ops / Held * Held);
}

template <class TStr>
double Strings(int Ops) {
  std::uintptr_t Sum = 0;
  double T = benchtiming::TimePerOp(Ops, [&Sum](int I) {
    TStr S(10 + I % 31, wchar_t(L'a' + I % 26));
    Sum += S.size() + S[I % 10];
  });
  Sink = Sink + Sum;
  return T;
}

template <class Side>
double PairsOnThreads(int Ops, int Threads) {
  std::vector<std::thread> Pool;
  double T0 = benchtiming::NowUs();
  for (int T = 0; T < Threads; ++T) Pool.emplace_back([Ops] { Pairs<Side>(Ops); });
  for (auto& T : Pool) T.join();
  return (benchtiming::NowUs() - T0) / Ops;
}

// One thread takes blocks and hands them over in batches of 256; another frees them.
template <class Side>
double HandedOver(int Ops) {
  std::mutex Lock;
  std::vector<std::vector<void*>> Queue;
  bool Done = false;
  std::vector<std::size_t> S = Sizes(256, 3);
  double T0 = benchtiming::NowUs();
  std::thread Consumer([&] {
    for (;;) {
      std::vector<std::vector<void*>> Taken;
      bool Last;
      {
        std::lock_guard<std::mutex> G(Lock);
        Taken.swap(Queue);
        Last = Done;
      }
      for (auto& Batch : Taken)
        for (void* P : Batch) Side::Free(P);
      if (Last && Taken.empty()) return;
      if (Taken.empty()) std::this_thread::yield();
    }
  });
  for (int R = 0; R < Ops / 256; ++R) {
    std::vector<void*> Batch(256);
    for (int I = 0; I < 256; ++I) Batch[I] = Side::Get(S[I]);
    std::lock_guard<std::mutex> G(Lock);
    Queue.push_back(std::move(Batch));
  }
  {
    std::lock_guard<std::mutex> G(Lock);
    Done = true;
  }
  Consumer.join();
  return (benchtiming::NowUs() - T0) / (Ops / 256 * 256);
}

thread_local std::uintptr_t EmuTlsValue = 1;

__attribute__((noinline)) std::uintptr_t ReadThreadLocal() { return EmuTlsValue; }

void Row(const char* Name, double Mm, double Crt) {
  std::printf("%-34s %9.1f %9.1f %8.2f\n", Name, Mm * 1000, Crt * 1000, Mm / Crt);
}

template <class F>
double Median5(F&& Run) {
  std::vector<double> V;
  for (int R = 0; R < 5; ++R) V.push_back(Run());
  return benchtiming::Median(V);
}

}  // namespace memorymanagerbench

int main(int argc, char** argv) {
  using namespace memorymanagerbench;
  const int Ops = argc > 1 ? std::atoi(argv[1]) : 2000000;
  std::printf("%d operations per round, medians of 5 rounds; ns per allocation and its free\n", Ops);
  std::printf("%-34s %9s %9s %8s\n", "pattern", "manager", "CRT heap", "ratio");
  Row("take and free at once (16-64 B)", Median5([&] { return Pairs<TNewSide>(Ops); }),
      Median5([&] { return Pairs<TMallocSide>(Ops); }));
  Row("1000 held, freed in order", Median5([&] { return HeldThenFreed<TNewSide>(Ops, false); }),
      Median5([&] { return HeldThenFreed<TMallocSide>(Ops, false); }));
  Row("1000 held, freed in random order", Median5([&] { return HeldThenFreed<TNewSide>(Ops, true); }),
      Median5([&] { return HeldThenFreed<TMallocSide>(Ops, true); }));
  Row("String of 10-40 characters", Median5([&] { return Strings<String>(Ops); }),
      Median5([&] { return Strings<TCrtString>(Ops); }));
  Row("4 threads taking and freeing", Median5([&] { return PairsOnThreads<TNewSide>(Ops / 4, 4); }),
      Median5([&] { return PairsOnThreads<TMallocSide>(Ops / 4, 4); }));
  Row("freed on another thread", Median5([&] { return HandedOver<TNewSide>(Ops); }),
      Median5([&] { return HandedOver<TMallocSide>(Ops); }));

  DWORD Slot = TlsAlloc();
  TlsSetValue(Slot, reinterpret_cast<void*>(1));
  volatile std::uintptr_t Out = 0;
  double Emu = Median5([&] { return benchtiming::TimePerOp(Ops, [&](int) { Out = Out + ReadThreadLocal(); }); });
  double Api = Median5([&] {
    return benchtiming::TimePerOp(Ops, [&](int) { Out = Out + std::uintptr_t(TlsGetValue(Slot)); });
  });
  double Teb = Median5([&] {
    return benchtiming::TimePerOp(Ops, [&](int) { Out = Out + __readgsqword(DWORD(0x1480 + Slot * 8)); });
  });
  std::printf("\nthread-local lookup, ns: thread_local (emutls) %.2f, TlsGetValue %.2f, TEB slot read %.2f\n",
              Emu * 1000, Api * 1000, Teb * 1000);
  TMemoryManagerState State;
  GetMemoryManagerState(State);
  std::size_t Reserved = 0;
  for (auto& T : State.SmallBlockTypeStates) Reserved += T.ReservedAddressSpace;
  std::printf("small blocks reserved at the end: %zu KB\n", Reserved / 1024);
}
