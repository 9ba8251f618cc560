/*
 * Runs worker threads against a main thread and checks what each side sees. A worker hands calls
 * over with Synchronize, which waits for the call to finish, or Queue, which does not; they run
 * while the main thread is inside CheckSynchronize or WaitFor. Thread bodies are lambdas that
 * capture the test's locals by reference, so a test has to wait for its thread, or for a flag the
 * thread sets, before those locals go away. The closing tests apply the same thread class to
 * events and a critical section.
 */
#include <gtest/gtest.h>

#include "framework/Classes.h"
#include "framework/SyncObjs.h"

namespace {

// Serves the main thread's side until Done holds or five seconds pass.
bool ServeUntil(const std::function<bool()>& Done) {
  // A pass waits at most about 10 ms for a request and runs what has come, so 500 passes bound the
  // wait; a pass that finds work can return sooner.
  for (int I = 0; I < 500 && !Done(); ++I) CheckSynchronize(10);
  return Done();
}

// Runs a lambda as the thread's body and hands it the thread itself, so a test can reach the
// members opened up below through Self.
class TLambdaThread : public TThread {
  DECLARE_CLASS(TLambdaThread, TThread)
 public:
  // FBody is set only after the base constructor has run. Tests that want the thread running at
  // once go through TThread::Create; those that call new directly create it suspended and use
  // Start.
  TLambdaThread(bool CreateSuspended, std::function<void(TLambdaThread*)> Body)
      : TThread(CreateSuspended), FBody(std::move(Body)) {}
  ~TLambdaThread() override {
    // Execute uses FBody, so a running thread must end before the members are destroyed. An
    // unstarted thread is left out because its WaitFor throws, and a self-freeing one because it
    // is destroyed as part of its own ending.
    if (GetStarted() && !GetFinished() && !GetFreeOnTerminate()) {
      Terminate();
      WaitFor();
    }
    if (Destroyed) *Destroyed = true;
  }
  using TThread::SetReturnValue;
  using TThread::Synchronize;
  bool IsTerminated() const { return Terminated(); }
  // Lets a test learn of the deletion without touching the object; the flag must outlive the
  // thread.
  std::atomic<bool>* Destroyed = nullptr;

 protected:
  void Execute() override { FBody(this); }

 private:
  std::function<void(TLambdaThread*)> FBody;
};

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileTheWorkerWaits) {
  std::atomic<int> Step{0};
  // Needs no atomic: it is written by the synchronized call and read by the test, both on the main
  // thread.
  TThreadID RanOn = 0;
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread* Self) {
    Self->Synchronize([&] {
      RanOn = GetCurrentThreadId();
      Step = 1;
    });
    EXPECT_EQ(Step, 1) << "the worker resumes after the call";
    Step = 2;
  });
  // The worker stays blocked in Synchronize until this loop runs its call, so Step could not reach
  // 2 without it.
  EXPECT_TRUE(ServeUntil([&] { return Step == 2; }));
  EXPECT_EQ(RanOn, MainThreadID);
  T->WaitFor();
  delete T;
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronizeAndOnTerminate) {
  std::vector<String> Log;
  auto* T = new TLambdaThread(true, [&](TLambdaThread* Self) {
    for (int I = 0; I < 3; ++I) Self->Synchronize([&, I] { Log.push_back(L"sync" + std::to_wstring(I)); });
    Self->SetReturnValue(42);
  });
  TThreadID TerminateOn = 0;
  // Set while the thread is still suspended, so the handler is in place before the body can end.
  T->SetOnTerminate([&](TObject* Sender) {
    EXPECT_EQ(Sender, T);
    TerminateOn = GetCurrentThreadId();
    Log.push_back(L"terminate");
  });
  EXPECT_TRUE(T->GetSuspended());
  T->Start();
  EXPECT_THROW(T->Start(), EThread);
  EXPECT_EQ(T->WaitFor(), 42u);  // would deadlock if WaitFor did not serve the worker
  EXPECT_TRUE(T->GetFinished());
  EXPECT_EQ(Log, (std::vector<String>{L"sync0", L"sync1", L"sync2", L"terminate"}));
  EXPECT_EQ(TerminateOn, MainThreadID);
  delete T;
}

TEST(Thread, QueuedCallsRunInOrderWithoutTheWorkerWaiting) {
  std::vector<int> Order;
  std::atomic<bool> WorkerDone{false};
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread*) {
    for (int I = 1; I <= 5; ++I) TThread::Queue(nullptr, [&, I] { Order.push_back(I); });
    WorkerDone = true;
  });
  EXPECT_TRUE(ServeUntil([&] { return WorkerDone.load(); }));
  // WorkerDone only says that the calls are queued; they still have to be served here before Order
  // holds all five.
  EXPECT_TRUE(ServeUntil([&] { return Order.size() == 5; }));
  EXPECT_EQ(Order, (std::vector<int>{1, 2, 3, 4, 5}));
  T->WaitFor();
  delete T;
  bool RanNow = false;
  TThread::Queue(nullptr, [&] { RanNow = true; });
  EXPECT_TRUE(RanNow) << "on the main thread a queued call runs at once";
  // Unlike Queue, this defers the call even on the main thread, so Order stays at five until
  // CheckSynchronize runs it; the second CheckSynchronize then finds nothing and returns false.
  TThread::ForceQueue(nullptr, [&] { Order.push_back(6); });
  EXPECT_EQ(Order.size(), 5u);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(Order.back(), 6);
  EXPECT_FALSE(CheckSynchronize());
}

// A wait for a request is not ended by the signal of one already gone.
TEST(Thread, AWaitOutlastsTheSignalOfARemovedCall) {
  bool Stale = false, Ran = false;
  TThread::ForceQueue(nullptr, [&] { Stale = true; });
  TThread::RemoveQueuedEvents(nullptr);
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread* Self) {
    // Gives the main thread time to be waiting already when the real request arrives.
    TThread::Sleep(100);
    Self->Queue([&] { Ran = true; });
  });
  // If the leftover signal ended this wait, it would return before the worker queued anything, and
  // Ran would still be false.
  EXPECT_TRUE(CheckSynchronize(60000));
  EXPECT_TRUE(Ran);
  EXPECT_FALSE(Stale);
  T->WaitFor();
  delete T;
}

TEST(Thread, WakeMainThreadIsToldOfEveryRequest) {
  std::atomic<int> Wakes{0};
  WakeMainThread = [&](TObject*) { ++Wakes; };
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread* Self) {
    Self->Queue([] {});
    Self->Synchronize([] {});
  });
  T->WaitFor();
  // The hook refers to the local Wakes, so it has to be removed before the test returns.
  WakeMainThread = nullptr;
  EXPECT_EQ(Wakes, 2);
  delete T;
}

TEST(Thread, QueuedCallsOfADestroyedThreadAreDropped) {
  bool Ran = false;
  // The end is polled for instead of using WaitFor, which serves requests and would run the queued
  // call before the thread is deleted.
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread* Self) { Self->Queue([&] { Ran = true; }); });
  while (!T->GetFinished()) TThread::Sleep(1);
  delete T;
  CheckSynchronize();
  EXPECT_FALSE(Ran);
}

TEST(Thread, FreeOnTerminateThreadFreesItself) {
  std::atomic<bool> Destroyed{false};
  bool Terminated = false;
  auto* T = new TLambdaThread(true, [](TLambdaThread*) {});
  T->Destroyed = &Destroyed;
  T->SetFreeOnTerminate(true);
  T->SetOnTerminate([&](TObject*) { Terminated = true; });
  EXPECT_THROW(T->WaitFor(), EThread);
  T->Start();
  // Once started, T may be deleted at any moment, so only the flag is looked at from here on.
  EXPECT_TRUE(ServeUntil([&] { return Destroyed.load(); }));
  EXPECT_TRUE(Terminated);
}

TEST(Thread, ExceptionsAreCapturedOrPassedBack) {
  // An exception that leaves the body is kept in the thread object; WaitFor returns normally.
  auto* T = TThread::Create<TLambdaThread>(false, [](TLambdaThread*) { throw EConvertError(L"bad number"); });
  T->WaitFor();
  ASSERT_NE(T->GetFatalException(), nullptr);
  EXPECT_EQ(T->GetFatalException()->Message(), L"bad number");
  EXPECT_TRUE(T->GetFatalException()->InheritsFrom(EConvertError::StaticClass()));
  delete T;
  String Caught;
  auto* S = TThread::Create<TLambdaThread>(false, [&](TLambdaThread* Self) {
    try {
      // The exception is raised on the main thread but comes out of Synchronize on the worker. It
      // is caught there, so no fatal exception is recorded.
      Self->Synchronize([] { throw EAbort(L"from main"); });
    } catch (const EAbort& E) {
      Caught = E.Message();
    }
  });
  S->WaitFor();
  EXPECT_EQ(Caught, L"from main");
  EXPECT_EQ(S->GetFatalException(), nullptr);
  delete S;
}

TEST(Thread, TerminateBeforeStartSkipsExecuteAndUnstartedThreadsCanBeFreed) {
  bool Ran = false;
  auto* T = new TLambdaThread(true, [&](TLambdaThread*) { Ran = true; });
  // The thread still runs to its end without calling the body, so WaitFor returns.
  T->Terminate();
  T->Start();
  T->WaitFor();
  EXPECT_FALSE(Ran);
  delete T;
  auto* Never = new TLambdaThread(true, [&](TLambdaThread*) { Ran = true; });
  EXPECT_THROW(Never->WaitFor(), EThread);
  delete Never;
  EXPECT_FALSE(Ran);
}

TEST(Thread, CurrentThreadAndTerminatedFlag) {
  EXPECT_TRUE(TThread::CurrentThread()->GetExternalThread());
  EXPECT_EQ(TThread::CurrentThread()->GetThreadID(), MainThreadID);
  TThread* Seen = nullptr;
  std::atomic<bool> Started{false};
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread* Self) {
    Seen = TThread::CurrentThread();
    // Set after Seen, so the main thread reads Seen only once it has been written.
    Started = true;
    while (!Self->IsTerminated()) TThread::Sleep(1);
    // Requests may be served on the main thread only.
    EXPECT_THROW(CheckSynchronize(), EThread);
  });
  while (!Started) TThread::Sleep(1);
  EXPECT_EQ(Seen, T);
  T->Terminate();
  T->WaitFor();
  delete T;
}

TEST(SyncObjs, EventWaitsUntilSignaledOrTimeout) {
  TSimpleEvent E;
  EXPECT_EQ(E.WaitFor(10), wrTimeout);
  auto* T = TThread::Create<TLambdaThread>(false, [&](TLambdaThread*) { E.SetEvent(); });
  EXPECT_EQ(E.WaitFor(5000), wrSignaled);
  EXPECT_EQ(E.WaitFor(0), wrSignaled) << "manual reset";
  E.ResetEvent();
  EXPECT_EQ(E.WaitFor(0), wrTimeout);
  T->WaitFor();
  delete T;
  // Auto reset and signaled from the start: the first wait consumes the signal, so the second
  // times out.
  TEvent AutoReset(nullptr, false, true, String());
  EXPECT_EQ(AutoReset.WaitFor(0), wrSignaled);
  EXPECT_EQ(AutoReset.WaitFor(0), wrTimeout);
}

TEST(SyncObjs, CriticalSectionSerializesThreads) {
  TCriticalSection Lock;
  int Counter = 0;
  std::vector<TLambdaThread*> Threads;
  for (int I = 0; I < 4; ++I)
    Threads.push_back(TThread::Create<TLambdaThread>(false, [&](TLambdaThread*) {
      for (int J = 0; J < 10000; ++J) {
        Lock.Enter();
        // Reading and writing in separate steps makes a lost update likely if the lock fails to
        // hold; with it, 4 threads times 10000 rounds give 40000.
        int V = Counter;
        Counter = V + 1;
        Lock.Leave();
      }
    }));
  for (auto* T : Threads) {
    T->WaitFor();
    delete T;
  }
  EXPECT_EQ(Counter, 40000);
  EXPECT_TRUE(Lock.TryEnter());
  Lock.Release();
}

}  // namespace
