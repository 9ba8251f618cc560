// The machine's one running wizard against programs that take the lock's names first: each wizard
// here claims on a thread of its own, as a mutex is its taker's.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "installer/WizardLock.h"

#include <sddl.h>

namespace {

const String Running =
    L"Bu bilgisayarda başka bir Qal kurulum sihirbazı çalışıyor, aynı anda yalnızca bir sihirbaz çalışabilir.";

// A wizard's claim, made on a thread of its own with WaitMs; what it held is let go when the
// object goes.
class TWizard {
 public:
  explicit TWizard(Cardinal WaitMs)
      : FThread([this, WaitMs] {
          TWizardLock Lock;
          const String Answer = Lock.Claim(WaitMs, nullptr);
          std::unique_lock<std::mutex> Guard(FMutex);
          FAnswer = Answer;
          FAnswered = true;
          FChanged.notify_all();
          FChanged.wait(Guard, [this] { return FEnd; });
        }) {}
  ~TWizard() {
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      FEnd = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  // Empty: it holds the lock.
  String Answer() {
    std::unique_lock<std::mutex> Guard(FMutex);
    FChanged.wait(Guard, [this] { return FAnswered; });
    return FAnswer;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FAnswered = false, FEnd = false;
  String FAnswer;
  std::thread FThread;
};

// An object another program made under a name first, held for as long as this lives.
class TSquatter {
 public:
  TSquatter(const std::function<HANDLE(const wchar_t*)>& Make, const String& Name) : FHandle(Make(Name.c_str())) {}
  ~TSquatter() {
    if (FHandle) CloseHandle(FHandle);
  }
  TSquatter(const TSquatter&) = delete;
  TSquatter& operator=(const TSquatter&) = delete;
  HANDLE Handle() const { return FHandle; }

 private:
  HANDLE FHandle;
};

// A mutex whose security lets nobody open it.
HANDLE MutexNobodyOpens(const wchar_t* Name) {
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;GA;;;WD)", SDDL_REVISION_1, &Descriptor, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Descriptor, FALSE};
  HANDLE Mutex = CreateMutexW(&Attributes, FALSE, Name);
  LocalFree(Descriptor);
  return Mutex;
}

const struct {
  const char* What;
  std::function<HANDLE(const wchar_t*)> Make;
} Squatters[] = {
    {"a mutex", [](const wchar_t* Name) { return CreateMutexW(nullptr, FALSE, Name); }},
    {"a mutex its maker holds", [](const wchar_t* Name) { return CreateMutexW(nullptr, TRUE, Name); }},
    {"a mutex nobody may open", MutexNobodyOpens},
    {"an event", [](const wchar_t* Name) { return CreateEventW(nullptr, TRUE, FALSE, Name); }},
    {"a semaphore", [](const wchar_t* Name) { return CreateSemaphoreW(nullptr, 0, 1, Name); }},
    {"a file mapping",
     [](const wchar_t* Name) { return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, Name); }},
};

// An object of any kind that a program without an administrator's rights could make under the
// lock's name keeps no wizard from running, and one wizard runs at a time beside it.
TEST(QalWizardLock, AnObjectUnderTheLocksNameKeepsNoWizardFromRunning) {
  for (const auto& S : Squatters) {
    SCOPED_TRACE(S.What);
    TSquatter Squatter(S.Make, WizardLockName(0));
    ASSERT_NE(Squatter.Handle(), nullptr);
    {
      TWizard First(0);
      EXPECT_EQ(First.Answer(), L"");
      TWizard Second(300);
      EXPECT_EQ(Second.Answer(), Running);
    }
    TWizard Next(0);
    EXPECT_EQ(Next.Answer(), L"") << "the first let the lock go";
  }
}

// A name freed after a wizard passed it by: the wizard that takes it waits for the one running,
// so that two never run.
TEST(QalWizardLock, ANameFreedMeanwhileMakesNoSecondWizard) {
  auto Squatter = std::make_unique<TSquatter>(Squatters[3].Make, WizardLockName(0));
  TWizard First(0);
  EXPECT_EQ(First.Answer(), L"");
  Squatter.reset();
  TWizard Second(300);
  EXPECT_EQ(Second.Answer(), Running);
}

// Where every name is another program's, the wizard says what holds the lock and what to do.
TEST(QalWizardLock, EveryNameTakenIsSaidWithWhatToDo) {
  if (WizardLockInPrivateNamespace()) GTEST_SKIP() << "the lock is in a private namespace here";
  std::vector<std::unique_ptr<TSquatter>> Taken;
  for (Integer I = 0; I < WizardLockNameCount; ++I)
    Taken.push_back(std::make_unique<TSquatter>(Squatters[size_t(I) % std::size(Squatters)].Make, WizardLockName(I)));
  {
    TWizard Refused(0);
    EXPECT_EQ(Refused.Answer(), L"Qal'ın çalışma kilidi alınamadı: kilidin adlarını (" + WizardLockName(0) +
                                    L" ve devamı) Qal'a ait olmayan nesneler tutuyor; bunları açan programları kapatıp "
                                    L"Qal'ı yeniden başlatınız.");
  }
  Taken.back().reset();
  TWizard Runs(0);
  EXPECT_EQ(Runs.Answer(), L"");
}

}  // namespace
