#pragma once
// Allocation counting and held frees in the test programs (TestAllocator.cpp wraps the memory manager).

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
