#pragma once
// Allocation counting, held frees and a refused allocation in the test programs (TestAllocator.cpp
// wraps the memory manager).

#include <functional>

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

// While open, the blocks this thread frees are not given back at once: each is poisoned (its first
// word, where an object keeps its virtual table, made an address no program owns) and held until a
// million later frees came, or the close. An object read after it was freed then shows: its
// address is not taken by a new one, and a virtual call through it stops the program.
struct THeldFrees {
  THeldFrees();
  ~THeldFrees();
  THeldFrees(const THeldFrees&) = delete;
  THeldFrees& operator=(const THeldFrees&) = delete;

 private:
  bool FOwns = false;  // an inner one leaves the frees to the outer
};

// While open, the allocation after the next Left ones this thread makes is refused (operator new
// then raises std::bad_alloc): what fails half way can be failed at each of its allocations in turn.
struct TRefusedAllocation {
  explicit TRefusedAllocation(long Left);
  ~TRefusedAllocation();
  TRefusedAllocation(const TRefusedAllocation&) = delete;
  TRefusedAllocation& operator=(const TRefusedAllocation&) = delete;
  // Whether the allocation was refused.
  static bool Came();
};

// Runs Start with its first allocation refused, then its second, and so on until a run goes through.
// After each run that raised, AfterFailure(Left) checks what it left (Left allocations went through).
// A run that raised with no refusal, or went through past one, fails the test; a fatal failure ends
// the walk. Answers how many runs raised.
long RefuseEachAllocationInTurn(const std::function<void()>& Start, const std::function<void(long)>& AfterFailure);
