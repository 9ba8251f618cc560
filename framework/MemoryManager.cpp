// Small blocks (up to 256 bytes, in 16 sizes of 16 bytes) live in one address range reserved at the
// first allocation and committed 64 KB span by span; a span serves one size, noted in a byte table, so
// delete needs no size and tells a small block by its address alone. Each thread keeps a free list per
// size, found through a Win32 TLS slot read straight from the thread's TEB (MinGW's thread_local goes
// through emutls, a call and a lookup); lists that grow past a limit hand a batch to the size's
// central list under a spin lock, where any thread refills from. A block freed on another thread than
// the one that took it simply joins the freeing thread's list. A thread's lists go back to the central
// ones when it ends.

#include "framework/MemoryManager.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "framework/WinApi.h"

namespace memorymanager {

constexpr std::size_t Granule = 16;
constexpr std::size_t SmallMax = Granule * SmallBlockTypeCount;
constexpr std::size_t SpanSize = 64 * 1024;
constexpr std::size_t RangeSize = std::size_t(32) << 30;  // address space only
constexpr unsigned BatchSize = 32;
constexpr unsigned CacheLimit = 2 * BatchSize;
constexpr std::uintptr_t TebTlsSlots = 0x1480;  // TEB.TlsSlots[64] on x64
// Before the range exists no address passes the range check (user addresses are below 2^47).
constexpr std::uintptr_t NoRange = std::uintptr_t(1) << 63;

struct TBlock {
  TBlock* Next;
  TBlock* NextBatch;  // in the first block of a batch on a central list
};

struct alignas(64) TThreadCache {  // whole cache lines: threads must not share one
  TBlock* Head[SmallBlockTypeCount];
  unsigned Count[SmallBlockTypeCount];
  TThreadCache* NextFree;
};

class TSpinLock {
  std::atomic<bool> FLocked{false};

 public:
  void Enter() {
    for (unsigned Spins = 0; FLocked.exchange(true, std::memory_order_acquire);)
      while (FLocked.load(std::memory_order_relaxed))
        if (++Spins % 64 == 0) SwitchToThread();  // the holder may be in a system call
        else YieldProcessor();
  }
  void Leave() { FLocked.store(false, std::memory_order_release); }
};

struct alignas(64) TCentral {
  TSpinLock Lock;
  TBlock* Batches = nullptr;
  char* Bump = nullptr;  // the size's current span, carved a batch at a time
  char* BumpEnd = nullptr;
  std::size_t Reserved = 0;
};

TSpinLock RangeLock;  // the range, the TLS slot, the cache records
std::atomic<std::uintptr_t> Base{NoRange};
char* Cursor = nullptr;
char* RangeEnd = nullptr;
std::atomic<std::uintptr_t> SlotOffset{0};  // gs-relative address of our TLS slot; 0 until ready
DWORD TlsSlot = TLS_OUT_OF_INDEXES;
std::atomic<bool> Failed{false};            // no range or no slot: every block comes from the C runtime
TThreadCache* FreeCaches = nullptr;
TCentral Centrals[SmallBlockTypeCount];
unsigned char SpanType[RangeSize / SpanSize];
// A thread that has ended keeps this one: its lists look empty and full, so every call takes the
// slow path, which then goes to the central lists directly.
TThreadCache Ended = {{}, {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}, nullptr};

TMemoryManager Active = {SysGetMem, SysFreeMem};

inline TThreadCache* CurrentCache() {
  return reinterpret_cast<TThreadCache*>(__readgsqword(DWORD(SlotOffset.load(std::memory_order_relaxed))));
}

inline std::size_t BlockSize(unsigned Type) { return (Type + 1) * Granule; }

bool Initialize() {
  RangeLock.Enter();
  if (!SlotOffset.load(std::memory_order_relaxed) && !Failed) {
    TlsSlot = TlsAlloc();
    void* Range = VirtualAlloc(nullptr, RangeSize, MEM_RESERVE, PAGE_NOACCESS);
    // The slot must be one of the TEB's own 64, and read back where we look for it.
    bool SlotOk = TlsSlot < 64 && TlsSetValue(TlsSlot, &Ended) &&
                  __readgsqword(DWORD(TebTlsSlots + TlsSlot * sizeof(void*))) == std::uintptr_t(&Ended);
    if (Range && SlotOk) {
      TlsSetValue(TlsSlot, nullptr);
      Cursor = static_cast<char*>(Range);
      RangeEnd = Cursor + RangeSize;
      SlotOffset.store(TebTlsSlots + TlsSlot * sizeof(void*), std::memory_order_release);
      Base.store(std::uintptr_t(Range), std::memory_order_release);
    } else {
      if (Range) VirtualFree(Range, 0, MEM_RELEASE);
      if (TlsSlot != TLS_OUT_OF_INDEXES) TlsFree(TlsSlot);
      Failed = true;
    }
  }
  bool Ok = !Failed;
  RangeLock.Leave();
  return Ok;
}

TThreadCache* CreateCache() {
  RangeLock.Enter();
  TThreadCache* C = FreeCaches;
  if (C) FreeCaches = C->NextFree;
  RangeLock.Leave();
  if (!C) {
    constexpr std::uintptr_t Align = alignof(TThreadCache);
    if (void* P = HeapAlloc(GetProcessHeap(), 0, sizeof(TThreadCache) + Align))
      C = new (reinterpret_cast<void*>((std::uintptr_t(P) + Align) & ~(Align - 1))) TThreadCache{};
  }
  if (C) TlsSetValue(TlsSlot, C);
  return C;
}

char* NewSpan(unsigned Type) {
  RangeLock.Enter();
  char* S = nullptr;
  if (RangeEnd - Cursor >= std::ptrdiff_t(SpanSize) && VirtualAlloc(Cursor, SpanSize, MEM_COMMIT, PAGE_READWRITE)) {
    S = Cursor;
    Cursor += SpanSize;
    SpanType[(std::uintptr_t(S) - Base.load(std::memory_order_relaxed)) / SpanSize] = static_cast<unsigned char>(Type);
  }
  RangeLock.Leave();
  return S;
}

// A batch from the size's central list, or a new one carved from its span; null when out of memory.
TBlock* TakeBatch(unsigned Type) {
  TCentral& Z = Centrals[Type];
  const std::size_t Size = BlockSize(Type);
  Z.Lock.Enter();
  TBlock* First = Z.Batches;
  if (First) {
    Z.Batches = First->NextBatch;
  } else {
    if (std::size_t(Z.BumpEnd - Z.Bump) < Size) {
      if (char* S = NewSpan(Type)) {
        Z.Bump = S;
        Z.BumpEnd = S + SpanSize;
        Z.Reserved += SpanSize;
      }
    }
    std::size_t N = std::min<std::size_t>(BatchSize, (Z.BumpEnd - Z.Bump) / Size);
    if (N) {
      First = reinterpret_cast<TBlock*>(Z.Bump);
      for (std::size_t I = 0; I + 1 < N; ++I)
        reinterpret_cast<TBlock*>(Z.Bump + I * Size)->Next = reinterpret_cast<TBlock*>(Z.Bump + (I + 1) * Size);
      reinterpret_cast<TBlock*>(Z.Bump + (N - 1) * Size)->Next = nullptr;
      Z.Bump += N * Size;
    }
  }
  Z.Lock.Leave();
  return First;
}

void GiveBatch(unsigned Type, TBlock* First) {
  TCentral& Z = Centrals[Type];
  Z.Lock.Enter();
  First->NextBatch = Z.Batches;
  Z.Batches = First;
  Z.Lock.Leave();
}

void* AllocSlow(unsigned Type) {
  if (!SlotOffset.load(std::memory_order_acquire) && (Failed || !Initialize())) return nullptr;
  TThreadCache* C = CurrentCache();
  if (!C) C = CreateCache();
  if (C && C->Head[Type]) {  // filled since the fast path looked (a wrapping manager's own allocation)
    TBlock* B = C->Head[Type];
    C->Head[Type] = B->Next;
    --C->Count[Type];
    return B;
  }
  TBlock* B = TakeBatch(Type);
  if (!B) return nullptr;
  if (!C || C == &Ended) {
    if (B->Next) GiveBatch(Type, B->Next);
    return B;
  }
  unsigned N = 0;
  for (TBlock* X = B->Next; X; X = X->Next) ++N;
  C->Head[Type] = B->Next;
  C->Count[Type] = N;
  return B;
}

void FreeSlow(TThreadCache* C, TBlock* B, unsigned Type) {
  if (!C) C = CreateCache();
  if (!C || C == &Ended) {
    B->Next = nullptr;
    GiveBatch(Type, B);
    return;
  }
  B->Next = C->Head[Type];
  C->Head[Type] = B;
  if (++C->Count[Type] <= CacheLimit) return;
  // Keep the most recently freed blocks (warm in the cache) and hand on the rest.
  TBlock* Cut = B;
  for (unsigned I = 1; I < BatchSize; ++I) Cut = Cut->Next;
  GiveBatch(Type, Cut->Next);
  Cut->Next = nullptr;
  C->Count[Type] = BatchSize;
}

void NTAPI ThreadDetach(PVOID, DWORD Reason, PVOID) {
  if (Reason != DLL_THREAD_DETACH || !SlotOffset.load(std::memory_order_acquire)) return;
  TThreadCache* C = CurrentCache();
  TlsSetValue(TlsSlot, &Ended);
  if (!C || C == &Ended) return;
  for (unsigned T = 0; T < SmallBlockTypeCount; ++T)
    if (C->Head[T]) GiveBatch(T, C->Head[T]);
  *C = TThreadCache{};
  RangeLock.Enter();
  C->NextFree = FreeCaches;
  FreeCaches = C;
  RangeLock.Leave();
}

// Called by the loader for every thread that ends, after the C runtime's own thread callbacks.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK MemoryManagerThreadCallback =
    ThreadDetach;

// The fast paths, inlined into operator new and delete while the default manager is installed.
inline void* FromCache(std::size_t Size) {
  if (Size > SmallMax || !SlotOffset.load(std::memory_order_relaxed)) return nullptr;
  TThreadCache* C = CurrentCache();
  if (!C) return nullptr;
  unsigned Type = unsigned(Size - (Size != 0)) / Granule;
  TBlock* B = C->Head[Type];
  if (!B) return nullptr;
  C->Head[Type] = B->Next;
  --C->Count[Type];
  return B;
}

void* GetMemSlow(std::size_t Size) {
  if (Size <= SmallMax)
    if (void* P = AllocSlow(unsigned(Size - (Size != 0)) / Granule)) return P;
  return std::malloc(Size ? Size : 1);
}

inline bool ToCache(void* P) {
  std::uintptr_t Offset = std::uintptr_t(P) - Base.load(std::memory_order_relaxed);
  if (Offset >= RangeSize) return false;
  unsigned Type = SpanType[Offset / SpanSize];
  TThreadCache* C = CurrentCache();
  if (!C || C->Count[Type] >= CacheLimit) return false;
  TBlock* B = static_cast<TBlock*>(P);
  B->Next = C->Head[Type];
  C->Head[Type] = B;
  ++C->Count[Type];
  return true;
}

void FreeMemSlow(void* P) {
  std::uintptr_t Offset = std::uintptr_t(P) - Base.load(std::memory_order_relaxed);
  if (Offset >= RangeSize) return std::free(P);
  FreeSlow(CurrentCache(), static_cast<TBlock*>(P), SpanType[Offset / SpanSize]);
}

void* NewBlockSlow(std::size_t Size) {
  for (;;) {
    if (void* P = Active.GetMem(Size)) return P;
    std::new_handler Handler = std::get_new_handler();
    if (!Handler) throw std::bad_alloc();
    Handler();
  }
}

inline void* NewBlock(std::size_t Size) {
  if (Active.GetMem == SysGetMem)
    if (void* P = FromCache(Size)) return P;
  return NewBlockSlow(Size);
}

inline void DeleteBlock(void* P) noexcept {
  if (Active.FreeMem == SysFreeMem && ToCache(P)) return;
  Active.FreeMem(P);
}

void* NewBlockOrNull(std::size_t Size) noexcept {
  try {
    return NewBlock(Size);
  } catch (...) {
    return nullptr;
  }
}

void* NewAligned(std::size_t Size, std::align_val_t Align) {
  for (;;) {
    if (void* P = _aligned_malloc(Size ? Size : 1, std::size_t(Align))) return P;
    std::new_handler Handler = std::get_new_handler();
    if (!Handler) throw std::bad_alloc();
    Handler();
  }
}

void* NewAlignedOrNull(std::size_t Size, std::align_val_t Align) noexcept {
  try {
    return NewAligned(Size, Align);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace memorymanager

void* SysGetMem(std::size_t Size) {
  if (void* P = memorymanager::FromCache(Size)) return P;
  return memorymanager::GetMemSlow(Size);
}

void SysFreeMem(void* P) {
  if (!memorymanager::ToCache(P)) memorymanager::FreeMemSlow(P);
}

bool IsSmallBlock(const void* P) {
  using namespace memorymanager;
  return std::uintptr_t(P) - Base.load(std::memory_order_relaxed) < RangeSize;
}

void GetMemoryManager(TMemoryManager& MemMgr) { MemMgr = memorymanager::Active; }
void SetMemoryManager(const TMemoryManager& MemMgr) { memorymanager::Active = MemMgr; }

void GetMemoryManagerState(TMemoryManagerState& State) {
  using namespace memorymanager;
  for (unsigned T = 0; T < SmallBlockTypeCount; ++T) {
    Centrals[T].Lock.Enter();
    State.SmallBlockTypeStates[T] = {BlockSize(T), Centrals[T].Reserved};
    Centrals[T].Lock.Leave();
  }
}

// ---- The replaced global operators -------------------------------------------------------------

void* operator new(std::size_t Size) { return memorymanager::NewBlock(Size); }
void* operator new[](std::size_t Size) { return memorymanager::NewBlock(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return memorymanager::NewBlockOrNull(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return memorymanager::NewBlockOrNull(Size); }
void operator delete(void* P) noexcept { memorymanager::DeleteBlock(P); }
void operator delete[](void* P) noexcept { memorymanager::DeleteBlock(P); }
void operator delete(void* P, std::size_t) noexcept { memorymanager::DeleteBlock(P); }
void operator delete[](void* P, std::size_t) noexcept { memorymanager::DeleteBlock(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { memorymanager::DeleteBlock(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { memorymanager::DeleteBlock(P); }

void* operator new(std::size_t Size, std::align_val_t A) { return memorymanager::NewAligned(Size, A); }
void* operator new[](std::size_t Size, std::align_val_t A) { return memorymanager::NewAligned(Size, A); }
void* operator new(std::size_t Size, std::align_val_t A, const std::nothrow_t&) noexcept {
  return memorymanager::NewAlignedOrNull(Size, A);
}
void* operator new[](std::size_t Size, std::align_val_t A, const std::nothrow_t&) noexcept {
  return memorymanager::NewAlignedOrNull(Size, A);
}
void operator delete(void* P, std::align_val_t) noexcept { _aligned_free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { _aligned_free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { _aligned_free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { _aligned_free(P); }
void operator delete(void* P, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(P); }
void operator delete[](void* P, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(P); }
