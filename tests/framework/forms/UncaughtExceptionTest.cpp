// How a program ends on an exception nothing caught: it names the exception first. Each case runs
// in a child process of this test program, which ends there.

#include <gtest/gtest.h>

#include <thread>

#include "framework/Forms.h"
#include "framework/SysUtils.h"

namespace {

const wchar_t* const ChildVariable = L"QAL_UNCAUGHT_CASE";

// The end of an exception that passed a destructor and found nothing to resume in: while this
// thread's exception is in flight, another thread raises and catches one of its own and ends (its
// exception freed), then the process aborts, as the unwinder does.
struct TAbortWhileUnwinding {
  ~TAbortWhileUnwinding() {
    std::thread Other([] {
      try {
        throw EConvertError(L"another thread's, caught and freed");
      } catch (const Exception&) {
      }
    });
    Other.join();
    std::abort();
  }
};

// This test program run again for Case, with its standard error; its exit code in Code.
std::string RunChild(const wchar_t* Case, DWORD& Code) {
  wchar_t Self[MAX_PATH];
  GetModuleFileNameW(nullptr, Self, MAX_PATH);
  SECURITY_ATTRIBUTES Inherit{sizeof(Inherit), nullptr, TRUE};
  HANDLE Read = nullptr, Write = nullptr;
  if (!CreatePipe(&Read, &Write, &Inherit, 0)) return "no pipe";
  SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW Si{};
  Si.cb = sizeof(Si);
  Si.dwFlags = STARTF_USESTDHANDLES;
  Si.hStdError = Write;
  Si.hStdOutput = Write;
  Si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION Pi{};
  String Line = String(L"\"") + Self + L"\" --gtest_filter=" +
                UTF8ToString(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + L"." +
                UTF8ToString(testing::UnitTest::GetInstance()->current_test_info()->name());
  SetEnvironmentVariableW(ChildVariable, Case);
  SetEnvironmentVariableW(L"QAL_NO_CRASH_FILTER", L"1");
  const BOOL Started = CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Si, &Pi);
  SetEnvironmentVariableW(ChildVariable, nullptr);
  SetEnvironmentVariableW(L"QAL_NO_CRASH_FILTER", nullptr);
  CloseHandle(Write);
  std::string Out;
  if (Started) {
    char Buf[4096];
    DWORD Got = 0;
    while (ReadFile(Read, Buf, sizeof(Buf), &Got, nullptr) && Got > 0) Out.append(Buf, Got);
    WaitForSingleObject(Pi.hProcess, INFINITE);
    GetExitCodeProcess(Pi.hProcess, &Code);
    CloseHandle(Pi.hThread);
    CloseHandle(Pi.hProcess);
  }
  CloseHandle(Read);
  return Started ? Out : "not started";
}

}  // namespace

// An exception that passes a destructor on its way out ends the program through abort(): the
// program names the exception the aborting thread has in flight, never one another thread raised
// since (caught and freed by then).
TEST(UncaughtException, AnAbortNamesTheExceptionOfItsOwnThread) {
  if (GetEnvironmentVariable(ChildVariable) == L"abort") {
    try {
      TAbortWhileUnwinding Guard;
      throw EInvalidOperation(L"this thread's own");
    } catch (...) {
    }
    ExitProcess(0);  // not reached
  }
  DWORD Code = 0;
  const std::string Out = RunChild(L"abort", Code);
  EXPECT_NE(Out.find("The program ends: an exception was not handled: EInvalidOperation: this thread's own"),
            std::string::npos)
      << Out;
  EXPECT_EQ(Out.find("another thread's"), std::string::npos) << Out;
  EXPECT_EQ(Code, 3u);
}
