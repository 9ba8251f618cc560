/*
 * Runs worker threads and carries calls from them to the main thread through one shared list of
 * requests and one event. A caller posts a request, which sets the event and calls the wake
 * handler; the main thread takes requests off the list in CheckSynchronize, or in WaitForEnd for
 * the one thread being destroyed. A synchronous caller sleeps on its own request until it is
 * marked finished, while a queued one goes on at once. Each worker passes through
 * TThreadRunner::Run, which calls Execute, then DoTerminate, then marks the object finished and
 * deletes it if asked.
 */
#include "framework/classes/Thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <process.h>

#include "framework/WinApi.h"

// Set during static initialisation, so IsMainThread answers false to any initialiser that runs
// earlier.
TThreadID MainThreadID = GetCurrentThreadId();
TWakeMainThread WakeMainThread;

namespace {

struct TWakeState {
  std::recursive_mutex Lock;  // recursive: the handler may look at or replace itself
  TNotifyEvent Handler;
};

TWakeState& Wake() {
  static auto* W = new TWakeState;  // never freed: worker threads may outlive static destruction
  return *W;
}

}  // namespace

TWakeMainThread& TWakeMainThread::operator=(const TNotifyEvent& Value) {
  std::lock_guard<std::recursive_mutex> G(Wake().Lock);
  Wake().Handler = Value;
  return *this;
}

TWakeMainThread& TWakeMainThread::operator=(std::nullptr_t) {
  std::lock_guard<std::recursive_mutex> G(Wake().Lock);
  Wake().Handler = nullptr;
  return *this;
}

TWakeMainThread::operator bool() const {
  std::lock_guard<std::recursive_mutex> G(Wake().Lock);
  return bool(Wake().Handler);
}

void TWakeMainThread::operator()(TObject* Sender) const {
  std::lock_guard<std::recursive_mutex> G(Wake().Lock);
  if (Wake().Handler) Wake().Handler(Sender);
}

namespace {

// Held by shared_ptr from both the list's side and the waiting caller, so Lock and Done still
// exist for the notify even when the caller has already woken and let go. Caller stays 0 for
// queued requests.
struct TSyncRequest {
  TThread* Thread = nullptr;
  TThreadID Caller = 0;  // the thread that asked
  TThreadMethod Method;
  bool Queued = false;
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  std::exception_ptr Error;
};

struct TSyncState {
  std::mutex Lock;
  std::deque<std::shared_ptr<TSyncRequest>> List;
  HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

TSyncState& Sync() {
  static TSyncState* S = new TSyncState;  // never freed: worker threads may outlive static destruction
  return *S;
}

void Post(const std::shared_ptr<TSyncRequest>& R) {
  {
    // The request is in the list before the event is set and the handler called, so a main thread
    // woken by either finds it.
    std::lock_guard<std::mutex> G(Sync().Lock);
    Sync().List.push_back(R);
  }
  SetEvent(Sync().Event);
  WakeMainThread(R->Thread);
}

bool IsMainThread() { return GetCurrentThreadId() == MainThreadID; }

thread_local TThread* GCurrentThread = nullptr;

class TExternalThread : public TThread {
  DECLARE_CLASS(TExternalThread, TThread)
 public:
  TExternalThread() : TThread(TExternalTag{}) {}

 protected:
  void Execute() override {}
};

thread_local std::unique_ptr<TExternalThread> GExternalThread;

// Indexed by TThreadPriority, so the order must match that enum: tpNormal is 3 and picks
// THREAD_PRIORITY_NORMAL.
const int Priorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                          THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                          THREAD_PRIORITY_TIME_CRITICAL};

}  // namespace

struct TThreadRunner {
  static unsigned __stdcall Run(void* P) {
    TThread* T = static_cast<TThread*>(P);
    if (T->FCancelled) return 0;
    GCurrentThread = T;
    try {
      // A thread terminated before it began skips Execute but still goes through DoTerminate.
      if (!T->FTerminated) T->Execute();
    } catch (const Exception& E) {
      T->FFatalException = std::current_exception();
      T->FFatalExceptionObject = &E;  // kept alive by FFatalException
    } catch (...) {
      T->FFatalException = std::current_exception();
    }
    // Both values are read before DoTerminate, so an OnTerminate handler that changes them has no
    // effect on this run.
    unsigned Result = static_cast<unsigned>(T->FReturnValue);
    bool FreeThread = T->FFreeOnTerminate;
    try {
      T->DoTerminate();
    } catch (...) {
      // An OnTerminate handler's exception comes back here through Synchronize; one that escaped
      // Execute earlier takes precedence.
      if (!T->FFatalException) T->FFatalException = std::current_exception();
    }
    T->FFinished = true;
    SetEvent(Sync().Event);  // a main thread in WaitFor looks again
    GCurrentThread = nullptr;
    if (FreeThread) delete T;
    return Result;
  }
};

// ---- TThread ----------------------------------------------------------------------------------

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {
  unsigned Id = 0;
  uintptr_t H = _beginthreadex(nullptr, 0, &TThreadRunner::Run, this, CREATE_SUSPENDED, &Id);
  if (!H) throw EThread(L"Thread creation error: " + std::to_wstring(errno));
  FHandle = static_cast<NativeUInt>(H);
  FThreadID = Id;
}

TThread::TThread(TExternalTag) : FExternalThread(true) {
  FThreadID = GetCurrentThreadId();
  FStarted = true;
}

TThread::~TThread() {
  if (!FExternalThread && FHandle) {
    HANDLE H = reinterpret_cast<HANDLE>(FHandle);
    if (!FStarted) {
      FCancelled = true;  // the thread returns without running Execute
      ResumeThread(H);
      WaitForSingleObject(H, INFINITE);
    } else if (!FFinished && GetCurrentThreadId() != FThreadID) {
      // The descendant part is already destroyed here, so Terminate reaches TThread's own
      // TerminatedSet, not an override.
      Terminate();
      FFreeOnTerminate = false;
      WaitForEnd();
    }
    CloseHandle(H);
  }
  RemoveQueuedEvents(this);
}

void TThread::AfterConstruction() {
  // A descendant that called Start in its own constructor is passed over, since a second Start
  // would raise.
  if (!FCreateSuspended && !FStarted) Start();
}

void TThread::Start() {
  if (FExternalThread) throw EThread(L"Cannot call Start on an external thread");
  // The exchange lets just one of two simultaneous callers through to ResumeThread.
  if (FStarted.exchange(true)) throw EThread(L"Cannot call Start on a running or suspended thread");
  ResumeThread(reinterpret_cast<HANDLE>(FHandle));
}

void TThread::Terminate() {
  // The flag is set first, so an override of TerminatedSet that wakes Execute lets it see the
  // request to stop.
  FTerminated = true;
  TerminatedSet();
}

Cardinal TThread::WaitFor() {
  if (FExternalThread) throw EThread(L"Cannot call WaitFor on an external thread");
  if (!FStarted) throw EThread(L"Cannot call WaitFor on a thread that was not started");
  // Such a thread frees itself, handle included, while the caller would still wait on it.
  if (FFreeOnTerminate) throw EThread(L"Cannot call WaitFor on a thread that frees itself");
  if (GetCurrentThreadId() == FThreadID) throw EThread(L"A thread cannot wait for itself");
  // The order fixes the results below: WAIT_OBJECT_0 is the thread's end, +1 the request event, +2
  // a sent message. A timeout matches none of them and simply waits again.
  HANDLE H[2] = {reinterpret_cast<HANDLE>(FHandle), Sync().Event};
  if (IsMainThread()) {
    DWORD R = 0;
    do {
      if (R == WAIT_OBJECT_0 + 2) {
        // Lets a worker's SendMessage to this thread's windows through.
        MSG Msg;
        PeekMessageW(&Msg, nullptr, 0, 0, PM_NOREMOVE);
      }
      R = MsgWaitForMultipleObjects(2, H, FALSE, 1000, QS_SENDMESSAGE);
      if (R == WAIT_FAILED) RaiseLastOSError();
      // This serves every thread's requests, so an exception from a queued call leaves WaitFor
      // before the thread has ended.
      if (R == WAIT_OBJECT_0 + 1) CheckSynchronize();
    } while (R != WAIT_OBJECT_0);
  } else {
    WaitForSingleObject(H[0], INFINITE);
  }
  // The exit code is the return value as unsigned: a ReturnValue of -1 is answered as 4294967295.
  DWORD Code = 0;
  GetExitCodeThread(H[0], &Code);
  return Code;
}

void TThread::WaitForEnd() noexcept {
  HANDLE H[2] = {reinterpret_cast<HANDLE>(FHandle), Sync().Event};
  if (!IsMainThread()) {
    WaitForSingleObject(H[0], INFINITE);
    return;
  }
  DWORD R = 0;
  do {
    if (R == WAIT_OBJECT_0 + 2) {
      MSG Msg;
      PeekMessageW(&Msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    if (R == WAIT_OBJECT_0 + 1) ServeOwnSynchronize();
    R = MsgWaitForMultipleObjects(2, H, FALSE, 1000, QS_SENDMESSAGE);
  } while (R != WAIT_OBJECT_0 && R != WAIT_FAILED);
  // Being noexcept, this falls back to a plain wait where WaitFor would raise.
  if (R == WAIT_FAILED) WaitForSingleObject(H[0], INFINITE);
  std::lock_guard<std::mutex> G(Sync().Lock);
  // ServeOwnSynchronize resets the event even when it leaves requests behind, so it is set again
  // for them.
  if (!Sync().List.empty()) SetEvent(Sync().Event);  // the others' requests wait for the loop
}

void TThread::ServeOwnSynchronize() noexcept {
  TSyncState& S = Sync();
  ResetEvent(S.Event);
  for (;;) {
    std::shared_ptr<TSyncRequest> R;
    {
      std::lock_guard<std::mutex> G(S.Lock);
      // Matches the thread that asked, not the object passed along, so a static Synchronize with
      // another or no TThread is served too. The search restarts each time because the list may
      // change while a method runs unlocked.
      auto It = std::find_if(S.List.begin(), S.List.end(),
                             [this](const auto& Q) { return !Q->Queued && Q->Caller == FThreadID; });
      if (It == S.List.end()) return;
      R = *It;
      S.List.erase(It);
    }
    try {
      R->Method();
    } catch (...) {
      R->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> G(R->Lock);
      R->Finished = true;
    }
    R->Done.notify_all();
  }
}

void TThread::DoTerminate() {
  if (FOnTerminate) Synchronize([this] { DoEvent(FOnTerminate, this); });
}

TThreadPriority TThread::GetPriority() const {
  int P = GetThreadPriority(reinterpret_cast<HANDLE>(FExternalThread ? NativeUInt(GetCurrentThread()) : FHandle));
  // A value outside the table, including the error return, is answered as tpNormal.
  for (int I = 0; I < int(std::size(Priorities)); ++I)
    if (Priorities[I] == P) return TThreadPriority(I);
  return tpNormal;
}

void TThread::SetPriority(TThreadPriority Value) {
  if (!SetThreadPriority(reinterpret_cast<HANDLE>(FHandle), Priorities[Value])) RaiseLastOSError();
}

void TThread::Synchronize(TThread* AThread, const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  auto R = std::make_shared<TSyncRequest>();
  R->Thread = AThread;
  R->Caller = GetCurrentThreadId();
  R->Method = Method;
  Post(R);
  std::unique_lock<std::mutex> G(R->Lock);
  // Finished is checked and set under the request's lock, so a notify that comes before the wait
  // is not lost.
  R->Done.wait(G, [&] { return R->Finished; });
  if (R->Error) std::rethrow_exception(R->Error);
}

void TThread::Queue(TThread* AThread, const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  ForceQueue(AThread, Method);
}

void TThread::ForceQueue(TThread* AThread, const TThreadMethod& Method) {
  auto R = std::make_shared<TSyncRequest>();
  R->Thread = AThread;
  R->Method = Method;
  R->Queued = true;
  Post(R);
}

void TThread::RemoveQueuedEvents(TThread* AThread) {
  std::lock_guard<std::mutex> G(Sync().Lock);
  auto& L = Sync().List;
  for (auto It = L.begin(); It != L.end();)
    It = (*It)->Queued && (*It)->Thread == AThread ? L.erase(It) : It + 1;
}

TThread* TThread::CurrentThread() {
  if (GCurrentThread) return GCurrentThread;
  // Made on first use and kept per thread; it goes when that thread ends.
  if (!GExternalThread) GExternalThread = std::make_unique<TExternalThread>();
  return GExternalThread.get();
}

bool TThread::CheckTerminated() { return CurrentThread()->GetTerminated(); }

// A Timeout of -1 becomes INFINITE, a sleep without end.
void TThread::Sleep(Integer Timeout) { ::Sleep(static_cast<DWORD>(Timeout)); }

void TThread::Yield() { SwitchToThread(); }

// ---- The main thread's side -------------------------------------------------------------------

bool CheckSynchronize(Integer Timeout) {
  if (!IsMainThread())
    throw EThread(L"CheckSynchronize called from thread " + std::to_wstring(GetCurrentThreadId()) +
                  L", which is NOT the main thread");
  TSyncState& S = Sync();
  if (Timeout > 0) {
    // A signal may outlive its request (removed queued calls, a call served by an earlier pass):
    // only a request present, or the time running out, ends the wait.
    const ULONGLONG End = GetTickCount64() + static_cast<ULONGLONG>(Timeout);
    for (;;) {
      {
        std::lock_guard<std::mutex> G(S.Lock);
        if (!S.List.empty()) break;
      }
      const ULONGLONG Now = GetTickCount64();
      // Only the time left is waited: with Timeout 100 and a stale signal after 30 ms, the next
      // wait lasts up to 70 ms.
      if (Now >= End || WaitForSingleObject(S.Event, static_cast<DWORD>(End - Now)) != WAIT_OBJECT_0) break;
      ResetEvent(S.Event);
    }
  }
  // Reset before the list is counted: a request posted after this sets the event again and is not
  // overlooked.
  ResetEvent(S.Event);
  size_t Count;
  {
    std::lock_guard<std::mutex> G(S.Lock);
    Count = S.List.size();
  }
  bool Result = false;
  // Only the requests present now: a call that queues another does not keep this loop busy.
  for (; Count > 0; --Count) {
    std::shared_ptr<TSyncRequest> R;
    {
      // The lock covers only the removal, so the method can post requests itself without blocking
      // on this mutex.
      std::lock_guard<std::mutex> G(S.Lock);
      // The list may be shorter than Count, as a method may call CheckSynchronize itself or remove
      // queued calls.
      if (S.List.empty()) break;
      R = S.List.front();
      S.List.pop_front();
    }
    Result = true;
    if (R->Queued) {
      R->Method();
      continue;
    }
    try {
      R->Method();
    } catch (...) {
      R->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> G(R->Lock);
      R->Finished = true;
    }
    R->Done.notify_all();
  }
  return Result;
}

NativeUInt SyncEvent() { return reinterpret_cast<NativeUInt>(Sync().Event); }
