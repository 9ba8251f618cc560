// The framework's test program wraps the memory manager once, for two checks:
// - a single allocation over 512 MB is refused with std::bad_alloc. No test needs that much, and a
//   parser that takes a hostile size field on trust then shows as an exception the framework let
//   escape, instead of a machine committing gigabytes;
// - a test can count the allocations and frees its own thread makes (TestAllocator.h).

#include "TestAllocator.h"

#include "framework/MemoryManager.h"

namespace {
constexpr std::size_t MaxAllocation = std::size_t(512) << 20;
TMemoryManager TestAllocatorWrapped;

void* TestAllocatorGetMem(std::size_t Size) {
  if (Size > MaxAllocation) return nullptr;
  if (AllocationCounter) ++*AllocationCounter;
  return TestAllocatorWrapped.GetMem(Size);
}

void TestAllocatorFreeMem(void* P) {
  if (P && FreeCounter) ++*FreeCounter;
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
