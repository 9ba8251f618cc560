/*
 * Runs a parser over hostile and mutated inputs and reports each outcome other than success or a
 * framework exception. Fuzz first requires the valid seeds to load, then feeds the hand-made cases
 * under negative numbers and the generated ones from 0 up. Mutations draw on a single generator,
 * so a case number stands for the same input on each run. In probe mode the running case and its
 * start time are shared through atomics with a watchdog thread and a fault handler, which name the
 * case on stderr before ending the process.
 */
#include "FuzzHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "framework/WinApi.h"

#include <psapi.h>

TBytes FuzzMutate(const TBytes& Seed, TFuzzRandom& R, const std::vector<TBytes>& Seeds,
                  const std::vector<std::string>& Tokens) {
  TBytes B = Seed;
  size_t Steps = 1 + R.Below(4);
  for (size_t S = 0; S < Steps; ++S) {
    // Each step works on the result of the one before, so the size is read again. At may equal N,
    // which lets the insertions append.
    size_t N = B.size();
    size_t At = R.Below(N + 1);
    // Choice 9 needs a token, so it is drawn only when there are some.
    switch (R.Below(Tokens.empty() ? 9 : 10)) {
      case 0:
        if (N) B[R.Below(N)] ^= Byte(1u << R.Below(8));
        break;
      case 1: {
        static const Byte Interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x0E, 0x10, 0x20};
        if (N) B[R.Below(N)] = Interesting[R.Below(std::size(Interesting))];
        break;
      }
      case 2: {
        // A length field made hostile.
        static const std::uint32_t Sizes[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x40000000, 0x10000000, 0xFFFF, 0};
        if (N >= 4) {
          std::uint32_t V = Sizes[R.Below(std::size(Sizes))];
          // N - 3 start positions keep all four bytes inside: with N = 4 the only offset is 0.
          std::memcpy(B.data() + R.Below(N - 3), &V, 4);
        }
        break;
      }
      case 3:
        B.resize(R.Below(N + 1));
        break;
      case 4: {
        // The length is cut to what follows At: with N = 10 and At = 8 at most 2 bytes go, and at
        // the very end none.
        size_t Len = std::min(N - std::min(At, N), 1 + R.Below(16));
        B.erase(B.begin() + At, B.begin() + At + Len);
        break;
      }
      case 5: {
        TBytes Ins(1 + R.Below(8));
        for (auto& X : Ins) X = Byte(R.Next());
        B.insert(B.begin() + At, Ins.begin(), Ins.end());
        break;
      }
      case 6: {
        if (!N) break;
        size_t From = R.Below(N), Len = std::min(N - From, 1 + R.Below(64));
        // The block is copied out first, because a vector cannot insert a range of its own
        // elements.
        TBytes Block(B.begin() + From, B.begin() + From + Len);
        B.insert(B.begin() + At, Block.begin(), Block.end());
        break;
      }
      case 7: {
        // A short slice repeated many times: deep nesting, many frames, many sections.
        if (!N) break;
        size_t From = R.Below(N), Len = std::min(N - From, 1 + R.Below(16));
        TBytes Block(B.begin() + From, B.begin() + From + Len), Run;
        // Up to 300 copies of up to 16 bytes, so one step adds at most 4800 bytes.
        for (size_t I = 0, Times = 1 + R.Below(300); I < Times; ++I) Run.insert(Run.end(), Block.begin(), Block.end());
        B.insert(B.begin() + At, Run.begin(), Run.end());
        break;
      }
      case 8: {
        // Seeds must not be empty, which Fuzz asserts before its first mutation.
        const TBytes& Other = Seeds[R.Below(Seeds.size())];
        size_t From = R.Below(Other.size() + 1);
        // Keeps the first At bytes and continues with the tail of another seed. The tail may be
        // the whole seed or nothing.
        B.resize(At);
        B.insert(B.end(), Other.begin() + From, Other.end());
        break;
      }
      case 9: {
        const std::string& T = Tokens[R.Below(Tokens.size())];
        B.insert(B.begin() + At, T.begin(), T.end());
        break;
      }
    }
  }
  return B;
}

TBytes FuzzHex(const char* Hex) {
  TBytes B;
  // Reads two digits per byte and stops when a full pair is not left, so "0AF" gives the single
  // byte 0A.
  for (; Hex[0] && Hex[1]; Hex += 2) B.push_back(Byte(std::stoi(std::string(Hex, 2), nullptr, 16)));
  return B;
}

namespace {

// ---- Probe mode --------------------------------------------------------------------------------

struct TFuzzProbe {
  const char* Name = "";
  // Written by the thread that runs the cases and read by the watchdog, hence atomic.
  std::atomic<int> Case{0};
  std::atomic<long long> Started{0};  // the running case's start (FuzzProbeNowMs), 0 between cases
};
TFuzzProbe FuzzProbeState;

void FuzzProbeSay(const char* Text) {
  // Writes straight to the handle, with no C runtime buffer that TerminateProcess would discard.
  DWORD Written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), Text, DWORD(std::strlen(Text)), &Written, nullptr);
}

double FuzzProbeNowMs() {
  LARGE_INTEGER F, C;
  QueryPerformanceFrequency(&F);
  QueryPerformanceCounter(&C);
  return double(C.QuadPart) * 1000.0 / double(F.QuadPart);
}

// Runs on the faulting thread's last stack: formats into a static buffer, calls nothing heavy.
LONG WINAPI FuzzProbeFault(EXCEPTION_POINTERS* Info) {
  const DWORD Code = Info->ExceptionRecord->ExceptionCode;
  // A vectored handler runs before frame handlers and sees C++ throws too. Other codes must be
  // passed on, or the catch blocks in Fuzz would not get their exceptions.
  if (Code != EXCEPTION_STACK_OVERFLOW && Code != EXCEPTION_ACCESS_VIOLATION && Code != EXCEPTION_INT_DIVIDE_BY_ZERO &&
      Code != EXCEPTION_ILLEGAL_INSTRUCTION)
    return EXCEPTION_CONTINUE_SEARCH;
  static char Line[160];
  std::snprintf(Line, sizeof Line, "FUZZ %s crash case %d (0x%08lx)\n", FuzzProbeState.Name, FuzzProbeState.Case.load(),
                Code);
  FuzzProbeSay(Line);
  // Exit code 3 marks a crash; the watchdog uses 4 for a hang.
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI FuzzProbeWatch(void*) {
  for (;;) {
    Sleep(200);
    const long long Start = FuzzProbeState.Started.load();
    // Zero means no case is running. With a poll every 200 ms, a hang is named shortly after the
    // five seconds are over.
    if (Start && (long long)FuzzProbeNowMs() - Start > 5000) {
      char Line[160];
      std::snprintf(Line, sizeof Line, "FUZZ %s hang case %d\n", FuzzProbeState.Name, FuzzProbeState.Case.load());
      FuzzProbeSay(Line);
      TerminateProcess(GetCurrentProcess(), 4);
    }
  }
}

bool FuzzProbing() {
  // The static runs this setup once. The stack guarantee applies to the calling thread alone, so
  // the first call must come from the thread that will run the parser.
  static const bool On = [] {
    // Only the variable's presence counts: a value of 0 turns probing on as well.
    if (!GetEnvironmentVariableW(L"QAL_FUZZ_PROBE", nullptr, 0)) return false;
    // Stack kept in reserve so that the fault handler can still run after a stack overflow.
    ULONG Guarantee = 64 * 1024;
    SetThreadStackGuarantee(&Guarantee);
    AddVectoredExceptionHandler(1, FuzzProbeFault);
    // Closing the handle does not stop the thread, which runs until the process ends.
    CloseHandle(CreateThread(nullptr, 0, FuzzProbeWatch, nullptr, 0, nullptr));
    return true;
  }();
  return On;
}


// The most memory the process has committed so far, in MB.
double FuzzProbePeakMB() {
  PROCESS_MEMORY_COUNTERS C{};
  C.cb = sizeof C;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &C, sizeof C);
  return double(C.PeakPagefileUsage) / (1024.0 * 1024.0);
}

int FuzzFirstCase(int HandMade) {
  wchar_t Buf[32] = {};
  if (!FuzzProbing() || !GetEnvironmentVariableW(L"QAL_FUZZ_FROM", Buf, 32)) return -HandMade;
  // A start before the first hostile case is raised to it: with 3 hostile inputs, -10 becomes -3.
  return std::max(-HandMade, int(std::wcstol(Buf, nullptr, 10)));
}

int FuzzFailureCount() {
  // Passing EXPECT checks record no part, so a rise in this count between two calls reveals a
  // failed one.
  const testing::TestInfo* Info = testing::UnitTest::GetInstance()->current_test_info();
  return Info ? Info->result()->total_part_count() : 0;
}

}  // namespace

void Fuzz(const TFuzzSuite& Suite, const std::function<void(const TBytes&)>& Parse) {
  // Seeds are picked by case number modulo their count, so an empty list must stop here.
  ASSERT_FALSE(Suite.Seeds.empty());
  const bool Probe = FuzzProbing();
  for (const TBytes& S : Suite.Seeds) EXPECT_NO_THROW(Parse(S)) << Suite.Name << ": a seed does not load";
  TFuzzRandom R(Suite.Seed);
  const int HandMade = int(Suite.Hostile.size());
  const int First = FuzzFirstCase(HandMade);
  int Failures = 0, Ok = 0, Errors = 0, Huge = 0, Foreign = 0, Wrong = 0;
  FuzzProbeState.Name = Suite.Name;
  // Probing also measures: the slowest case and the memory committed at the peak.
  double Slowest = -1;
  int SlowestCase = 0;
  size_t SlowestSize = 0, Largest = 0;
  // Five failing cases are enough for a test run; probing goes through them all.
  for (int I = -HandMade; I < Suite.Cases && (Probe || Failures < 5); ++I) {
    // The generator runs for the cases skipped too, so that case N is the same whatever the start.
    TBytes Input = I < 0 ? Suite.Hostile[size_t(I + HandMade)]
                         : FuzzMutate(Suite.Seeds[size_t(I) % Suite.Seeds.size()], R, Suite.Seeds, Suite.Tokens);
    if (I < First) continue;
    if (Probe) {
      char Line[120];
      std::snprintf(Line, sizeof Line, "FUZZ %s case %d\n", Suite.Name, I);
      FuzzProbeSay(Line);
      FuzzProbeState.Case = I;
      // The case number is stored first, so the watchdog does not blame the previous case. The
      // start is at least 1 because 0 means idle.
      FuzzProbeState.Started = std::max(1LL, (long long)FuzzProbeNowMs());
    }
    const double Start = Probe ? FuzzProbeNowMs() : 0;
    const int Checks = FuzzFailureCount();
    bool Threw = false;
    try {
      Parse(Input);
      ++Ok;
    } catch (const Exception&) {
      ++Errors;
    } catch (const std::bad_alloc&) {
      // bad_alloc derives from std::exception, so its handler has to stand before the general one.
      Threw = true;
      ++Huge;
      ADD_FAILURE() << Suite.Name << " case " << I << ": an allocation taken on trust (std::bad_alloc)";
    } catch (const std::exception& E) {
      Threw = true;
      ++Foreign;
      ADD_FAILURE() << Suite.Name << " case " << I << ": " << typeid(E).name() << " " << E.what();
    } catch (...) {
      Threw = true;
      ++Foreign;
      ADD_FAILURE() << Suite.Name << " case " << I << ": an unknown exception";
    }
    // Reached after every outcome caught above, so the time between cases is not taken for a hang.
    FuzzProbeState.Started = 0;
    if (Probe) {
      const double Ms = FuzzProbeNowMs() - Start;
      if (Ms > Slowest) Slowest = Ms, SlowestCase = I, SlowestSize = Input.size();
      Largest = std::max(Largest, Input.size());
    }
    // A check of the parse's own that failed: a wrong success.
    const bool Checked = FuzzFailureCount() > Checks + (Threw ? 1 : 0);
    if (Checked) ++Wrong;
    if (Threw || Checked) ++Failures;
    if (Probe && (Threw || Checked)) {
      char Line[120];
      std::snprintf(Line, sizeof Line, "FUZZ %s %s case %d\n", Suite.Name, Checked ? "wrong" : "defect", I);
      FuzzProbeSay(Line);
    }
  }
  if (Probe) {
    char Line[320];
    std::snprintf(Line, sizeof Line,
                  "FUZZ %s tally from %d: ok %d, errors %d, huge allocations %d, other exceptions %d, "
                  "wrong successes %d; slowest case %d: %.1f ms (%zu bytes); largest input %zu bytes; "
                  "peak commit %.0f MB\n",
                  Suite.Name, First, Ok, Errors, Huge, Foreign, Wrong, SlowestCase, Slowest, SlowestSize, Largest,
                  FuzzProbePeakMB());
    FuzzProbeSay(Line);
  }
}
