// The framework's test program wraps the memory manager once, for two checks:
// - a single allocation over 512 MB is refused with std::bad_alloc. No test needs that much, and a
//   parser that takes a hostile size field on trust then shows as an exception the framework let
//   escape, instead of a machine committing gigabytes;
// - a test can count the allocations and frees its own thread makes (TestAllocator.h);
// - a test can hold its thread's frees back, poisoned (THeldFrees), to catch a use after free;
// - a test can have one of its thread's allocations refused (TRefusedAllocation).

#include "TestAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/MemoryManager.h"

namespace {
constexpr std::size_t MaxAllocation = std::size_t(512) << 20;
TMemoryManager TestAllocatorWrapped;
// Allocations until the refused one, -1 when none is to be refused.
thread_local long RefuseAfter = -1;
thread_local bool Refused = false;

void* TestAllocatorGetMem(std::size_t Size) {
  if (Size > MaxAllocation) return nullptr;
  if (RefuseAfter >= 0 && RefuseAfter-- == 0) {
    Refused = true;
    return nullptr;
  }
  if (AllocationCounter) ++*AllocationCounter;
  return TestAllocatorWrapped.GetMem(Size);
}

// The held frees, oldest first from Next once the ring is full.
struct THeldRing {
  static constexpr std::size_t Capacity = std::size_t(1) << 20;
  void** Blocks = nullptr;
  std::size_t Next = 0;
  std::size_t Count = 0;
};
thread_local THeldRing* HeldRing = nullptr;

void TestAllocatorFreeMem(void* P) {
  if (P && FreeCounter) ++*FreeCounter;
  if (P && HeldRing) {
    std::memset(P, 0xA5, sizeof(void*));
    void*& Slot = HeldRing->Blocks[HeldRing->Next];
    if (HeldRing->Count == THeldRing::Capacity)
      TestAllocatorWrapped.FreeMem(Slot);
    else
      ++HeldRing->Count;
    Slot = P;
    HeldRing->Next = (HeldRing->Next + 1) % THeldRing::Capacity;
    return;
  }
  TestAllocatorWrapped.FreeMem(P);
}

[[maybe_unused]] const bool TestAllocatorInstalled = [] {
  GetMemoryManager(TestAllocatorWrapped);
  SetMemoryManager({TestAllocatorGetMem, TestAllocatorFreeMem});
  return true;
}();
}  // namespace

thread_local long* AllocationCounter = nullptr;
thread_local long* FreeCounter = nullptr;

THeldFrees::THeldFrees() {
  if (HeldRing) return;
  auto* Ring = new THeldRing;
  Ring->Blocks = static_cast<void**>(TestAllocatorWrapped.GetMem(THeldRing::Capacity * sizeof(void*)));
  HeldRing = Ring;
  FOwns = true;
}

THeldFrees::~THeldFrees() {
  THeldRing* Ring = HeldRing;
  if (!FOwns || !Ring) return;
  HeldRing = nullptr;
  for (std::size_t I = 0; I < Ring->Count; ++I) TestAllocatorWrapped.FreeMem(Ring->Blocks[I]);
  TestAllocatorWrapped.FreeMem(Ring->Blocks);
  delete Ring;
}

TRefusedAllocation::TRefusedAllocation(long Left) {
  Refused = false;
  RefuseAfter = Left;
}

TRefusedAllocation::~TRefusedAllocation() { RefuseAfter = -1; }

bool TRefusedAllocation::Came() { return Refused; }

long RefuseEachAllocationInTurn(const std::function<void()>& Start, const std::function<void(long)>& AfterFailure) {
  long Failures = 0;
  for (long Left = 0; Left < 1000000; ++Left) {
    bool Raised = false;
    {
      TRefusedAllocation Refuse(Left);
      try {
        Start();
      } catch (...) {  // the refusal itself, or an error that carries it (a form's reading)
        Raised = true;
      }
      if (Raised != TRefusedAllocation::Came()) {
        ADD_FAILURE() << (Raised ? "raised without a refusal at " : "a refused allocation went unnoticed at ") << Left;
        return Failures;
      }
    }
    if (!Raised) return Failures;
    ++Failures;
    AfterFailure(Left);
    if (testing::Test::HasFatalFailure()) return Failures;
  }
  ADD_FAILURE() << "no run went through";
  return Failures;
}
