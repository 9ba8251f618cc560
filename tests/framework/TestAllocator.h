#pragma once
// Allocation counting in the framework's test program (TestAllocator.cpp wraps the memory manager).

// Count the heap allocations and frees this thread makes while they point somewhere.
extern thread_local long* AllocationCounter;
extern thread_local long* FreeCounter;

// Counts while open.
struct TAllocations {
  long Count = 0;
  long Freed = 0;
  TAllocations() {
    AllocationCounter = &Count;
    FreeCounter = &Freed;
  }
  ~TAllocations() { AllocationCounter = FreeCounter = nullptr; }
};
