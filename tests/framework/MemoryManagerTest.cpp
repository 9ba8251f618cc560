/*
 * Checks the memory manager that stands behind operator new: block sizes, alignment, refusal of
 * impossible sizes, and reuse of memory across threads. Blocks are filled with a pattern and
 * checked later, so overlap or damage shows as a wrong byte. Growth is measured by comparing the
 * reserved address space before and after a load. The thread tests warm up first, so that only
 * growth beyond the first load counts.
 */
#include "framework/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace memorymanagertest {

std::size_t ReservedSmallBlockSpace(std::size_t Type) {
  TMemoryManagerState State;
  GetMemoryManagerState(State);
  return State.SmallBlockTypeStates[Type].ReservedAddressSpace;
}

// Takes a new snapshot for each block type, so the sum is consistent only while no other thread
// allocates; the caller reads it after its threads have joined.
std::size_t ReservedSmallBlockSpace() {
  std::size_t Sum = 0;
  for (std::size_t T = 0; T < SmallBlockTypeCount; ++T) Sum += ReservedSmallBlockSpace(T);
  return Sum;
}

// A byte that depends on the block and on the position in it, modulo 256: owner 2 at index 0 gives
// 262, stored as 6. Both factors are odd, so the pattern repeats only after 256 owners or 256
// positions.
unsigned char Stamp(std::uintptr_t Owner, std::size_t I) { return static_cast<unsigned char>(Owner * 131 + I * 7); }

TEST(MemoryManager, IsTheProgramsOperatorNew) {
  auto* I = new int(7);
  std::wstring Name(20, L'ş');  // beyond the string's own buffer
  EXPECT_TRUE(IsSmallBlock(I));
  EXPECT_TRUE(IsSmallBlock(Name.data()));
  delete I;
  TMemoryManagerState State;
  GetMemoryManagerState(State);
  EXPECT_EQ(State.SmallBlockTypeStates[0].UseableBlockSize, 16u);
  EXPECT_EQ(State.SmallBlockTypeStates[SmallBlockTypeCount - 1].UseableBlockSize, 256u);
  EXPECT_GT(State.SmallBlockTypeStates[0].ReservedAddressSpace, 0u);
}

struct SizeCase {
  std::size_t Size;
  bool Small;
};

TEST(MemoryManager, BlocksOfEverySizeAreAlignedAndDisjoint) {
  // The sizes sit on both sides of the limits: 16 and 17 for the smallest block, 256 and 257 for
  // the largest small one. Size 0 must give a real block too.
  const SizeCase Cases[] = {{0, true},    {1, true},     {15, true},   {16, true},     {17, true},
                            {255, true},  {256, true},   {257, false}, {4096, false}, {100000, false}};
  struct Taken {
    unsigned char* P;
    std::size_t Size;
  };
  // All 3000 blocks stay allocated until the end, since blocks freed early could be handed out
  // again and hide an overlap.
  std::vector<Taken> All;
  for (const auto& C : Cases)
    for (int I = 0; I < 300; ++I) {
      auto* P = static_cast<unsigned char*>(::operator new(C.Size));
      EXPECT_EQ(std::uintptr_t(P) % 16, 0u) << C.Size;
      EXPECT_EQ(IsSmallBlock(P), C.Small) << C.Size;
      std::fill(P, P + C.Size, Stamp(All.size(), 0));
      All.push_back({P, C.Size});
    }
  // Read only after every block is filled, so a later block that overlaps an earlier one has
  // already overwritten it.
  for (std::size_t I = 0; I < All.size(); ++I)
    for (std::size_t J = 0; J < All[I].Size; ++J) ASSERT_EQ(All[I].P[J], Stamp(I, 0)) << All[I].Size;
  // Blocks 256 apart in order carry the same stamp, so the addresses are compared as well. An
  // empty block counts as one byte, which makes equal addresses fail.
  std::vector<Taken> Sorted = All;
  std::sort(Sorted.begin(), Sorted.end(), [](const Taken& A, const Taken& B) { return A.P < B.P; });
  for (std::size_t I = 1; I < Sorted.size(); ++I)
    ASSERT_LE(Sorted[I - 1].P + std::max<std::size_t>(Sorted[I - 1].Size, 1), Sorted[I].P);
  // Alternates between the sized and the plain form of delete, which must both accept any block.
  for (std::size_t I = 0; I < All.size(); ++I)
    if (I % 2) ::operator delete(All[I].P, All[I].Size);
    else ::operator delete(All[I].P);
}

TEST(MemoryManager, ArrayNothrowAndAlignedForms) {
  int* A = new (std::nothrow) int[10]();
  ASSERT_NE(A, nullptr);
  EXPECT_TRUE(IsSmallBlock(A));
  EXPECT_EQ(A[9], 0);
  delete[] A;
  auto* Big = new std::uint64_t[1000];
  EXPECT_FALSE(IsSmallBlock(Big));
  delete[] Big;
  void* N = ::operator new(24, std::nothrow);
  EXPECT_TRUE(IsSmallBlock(N));
  ::operator delete(N, std::nothrow);
  void* Empty = ::operator new[](0);
  void* Other = ::operator new[](0, std::nothrow);
  EXPECT_NE(Empty, Other) << "every block is distinct, even of no bytes";
  ::operator delete[](Empty);
  ::operator delete[](Other, std::nothrow);
  struct alignas(128) TWide {
    char C[200];
  };
  // The alignment of 128 rounds the struct up from 200 to 256 bytes and selects the aligned forms
  // of new and delete.
  auto* W = new TWide[3];
  EXPECT_EQ(std::uintptr_t(W) % 128, 0u);
  delete[] W;
  void* Wn = ::operator new(40, std::align_val_t(64), std::nothrow);
  EXPECT_EQ(std::uintptr_t(Wn) % 64, 0u);
  ::operator delete(Wn, std::align_val_t(64));
}

TEST(MemoryManager, AnImpossibleSizeIsRefused) {
  // 2^62 bytes is more than a process can address. SysGetMem and the nothrow forms answer with
  // null, the others throw.
  const std::size_t Huge = std::size_t(1) << 62;
  EXPECT_EQ(SysGetMem(Huge), nullptr);
  EXPECT_THROW((void)::operator new(Huge), std::bad_alloc);
  EXPECT_THROW((void)::operator new[](Huge), std::bad_alloc);
  EXPECT_EQ(::operator new(Huge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](Huge, std::nothrow), nullptr);
  EXPECT_THROW((void)::operator new(Huge, std::align_val_t(64)), std::bad_alloc);
  EXPECT_EQ(::operator new(Huge, std::align_val_t(64), std::nothrow), nullptr);
}

// Each thread sends every block it allocates to the next one, which checks and frees it: all frees
// cross threads, and the blocks of all sizes (large ones too) stay intact.
void ChurnAcrossThreads(int Threads, int Blocks) {
  struct Mailbox {
    std::mutex Lock;
    std::vector<unsigned char*> Items;
  };
  // Sized once and never resized, because a mutex cannot be moved.
  std::vector<Mailbox> Boxes(Threads);
  std::atomic<int> Bad{0}, Done{0};
  // Reads the header the sender wrote: the size in two bytes, low one first, and the stamp's owner
  // in the third. A size of 300 is stored as 44 and 1, and 44 + 256 gives 300 back.
  auto Check = [&](unsigned char* P) {
    std::size_t Size = P[0] | std::size_t(P[1]) << 8;
    for (std::size_t I = 3; I < Size; ++I)
      if (P[I] != Stamp(P[2], I)) ++Bad;
    ::operator delete(P);
  };
  auto Drain = [&](Mailbox& Box) {
    std::vector<unsigned char*> Taken;
    {
      std::lock_guard<std::mutex> G(Box.Lock);
      // Swaps the list out so that checking and freeing run without the lock and the sender can go
      // on.
      Taken.swap(Box.Items);
    }
    for (auto* P : Taken) Check(P);
    return !Taken.empty();
  };
  auto Run = [&](int Me) {
    std::uint32_t Seed = 12345u + Me;
    Mailbox& Next = Boxes[(Me + 1) % Threads];
    for (int N = 0; N < Blocks; ++N) {
      Seed = Seed * 1103515245u + 12345u;
      // Sizes run from 3 to 302, and up to 3002 for every fiftieth block, which brings in large
      // blocks. The 3 is the room for the header, and the top still fits its two size bytes.
      std::size_t Size = 3 + (Seed >> 8) % (N % 50 ? 300 : 3000);
      auto* P = static_cast<unsigned char*>(::operator new(Size));
      P[0] = static_cast<unsigned char>(Size);
      P[1] = static_cast<unsigned char>(Size >> 8);
      P[2] = static_cast<unsigned char>(Seed);
      for (std::size_t I = 3; I < Size; ++I) P[I] = Stamp(P[2], I);
      for (;;) {
        {
          std::lock_guard<std::mutex> G(Next.Lock);
          // The limit bounds how many blocks are alive at once.
          if (Next.Items.size() < 256) {
            Next.Items.push_back(P);
            break;
          }
        }
        // With the next box full, a thread empties its own instead of just waiting; otherwise a
        // ring of full boxes would stop every thread.
        if (!Drain(Boxes[Me])) std::this_thread::yield();
      }
      if (N % 16 == 0) Drain(Boxes[Me]);
    }
    // Raised after the last send. The thread then keeps draining until all are done, since the one
    // before it may still be waiting for room in this box.
    ++Done;
    while (Done < Threads) Drain(Boxes[Me]) || (std::this_thread::yield(), true);
    // Catches blocks that arrived after the last drain in the loop but before their sender raised
    // Done.
    Drain(Boxes[Me]);
  };
  std::vector<std::thread> Pool;
  for (int I = 0; I < Threads; ++I) Pool.emplace_back(Run, I);
  for (auto& T : Pool) T.join();
  for (auto& Box : Boxes) Drain(Box);
  EXPECT_EQ(Bad, 0);
}

TEST(MemoryManager, BlocksFreedOnOtherThreadsStayIntactAndAreReused) {
  // Warms up, so that the space the load needs anyway is reserved before the measurement.
  ChurnAcrossThreads(4, 5000);
  const std::size_t Before = ReservedSmallBlockSpace();
  for (int Round = 0; Round < 4; ++Round) ChurnAcrossThreads(4, 20000);
  // 320,000 blocks went through; at most a few thousand were alive at once.
  EXPECT_LT(ReservedSmallBlockSpace() - Before, std::size_t(4) << 20);
}

TEST(MemoryManager, AnEndingThreadGivesItsFreeBlocksBack) {
  const std::size_t Type = 12;  // 208-byte blocks, which little else here uses
  auto Work = [] {
    std::vector<void*> Blocks;
    // Asks for 200 bytes, which fall in the 208-byte type. All 2000 are alive together, about
    // 416,000 bytes, before the first is freed.
    for (int I = 0; I < 2000; ++I) Blocks.push_back(::operator new(200));
    for (void* P : Blocks) ::operator delete(P);
  };
  std::thread(Work).join();
  const std::size_t Before = ReservedSmallBlockSpace(Type);
  // Each thread ends before the next starts, so one thread's space should serve them all. The 64
  // KB allowed below is about 315 blocks, roughly what five threads would keep.
  for (int I = 0; I < 100; ++I) std::thread(Work).join();
  // Each thread keeps up to 64 blocks of its own; kept past its end they would take 1.3 MB more.
  EXPECT_LE(ReservedSmallBlockSpace(Type) - Before, 64u * 1024);
}

}  // namespace memorymanagertest
