#pragma once
// The process's memory manager. MemoryManager.cpp replaces the global operator new and delete
// (every form) of each program that links the framework: blocks up to 256 bytes come from
// per-thread free lists carved out of one address range reserved from the OS, larger ones (and the
// over-aligned forms) from the C runtime's heap. Freed small blocks are kept for reuse, by any
// thread, and never given back.

#include <cstddef>

// What operator new and delete call: GetMem answers null when it cannot give Size bytes (operator
// new then throws std::bad_alloc), FreeMem takes what GetMem gave.
struct TMemoryManager {
  void* (*GetMem)(std::size_t Size);
  void (*FreeMem)(void* P);
};
void GetMemoryManager(TMemoryManager& MemMgr);
// Installs a manager that wraps the one GetMemoryManager answered (to count or to cap), before the
// program starts threads; blocks already given out still go to the wrapped manager's FreeMem.
void SetMemoryManager(const TMemoryManager& MemMgr);

// The default manager.
void* SysGetMem(std::size_t Size);
void SysFreeMem(void* P);

// True when P is a block of the small-block lists (not one of the C runtime's heap).
bool IsSmallBlock(const void* P);

constexpr std::size_t SmallBlockTypeCount = 16;
struct TSmallBlockTypeState {
  std::size_t UseableBlockSize;      // 16, 32, ... 256 bytes
  std::size_t ReservedAddressSpace;  // bytes this size has taken from the OS so far
};
struct TMemoryManagerState {
  TSmallBlockTypeState SmallBlockTypeStates[SmallBlockTypeCount];
};
void GetMemoryManagerState(TMemoryManagerState& State);
