#include "kvlib/memtable/memtabledata/Values.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <emmintrin.h>
#include <mutex>
#include <thread>

#include "framework/FMTBcd.h"
#include "framework/SqlTimSt.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/Internal.h"

TVarType varByteArrayKv = varArray | varByte;
TVarType varUStringKv = varUString;

// ---- Blocks for records and values --------------------------------------------------------------

namespace {

// Size classes of 4 bytes up to 1 KB; larger blocks go to the system heap (the largest through the
// kept rooms below). Blocks are asked for on the 8-byte grain, except a record's, which is sized to
// its values on the 4-byte one (MemTableAllocFineKv): records of a million make a byte a megabyte.
// Pieces of a megabyte: what a growing pool holds ahead (the piece taken ahead and the rest of the
// one being carved, both present) counts in a large table's memory.
constexpr size_t MemPoolGrain = 4, MemPoolLimit = 1024, MemPoolChunk = 1024 * 1024;
constexpr size_t MemPoolClasses = MemPoolLimit / MemPoolGrain + 1;

// A build for checking memory (QAL_MEMTABLE_HEAP_BLOCKS defined) takes every block from the system
// heap and gives it back there at once, so that the heap's own checks (a debug heap filling freed
// blocks) see the table's records, values and nodes; the pool then counts nothing.
#ifdef QAL_MEMTABLE_HEAP_BLOCKS
constexpr bool HeapBlocks = true;
#else
constexpr bool HeapBlocks = false;
#endif

void* HeapBlock(size_t Size) {
  void* P = HeapAlloc(GetProcessHeap(), 0, Size ? Size : 1);
  if (!P) throw std::bad_alloc();
  return P;
}

// A block on the 4-byte grain, room for a free block's link at least.
constexpr size_t FineBytes(size_t Size) {
  return std::max<size_t>((Size + MemPoolGrain - 1) / MemPoolGrain * MemPoolGrain, sizeof(void*));
}

// A spin lock: taken for a few instructions, and far cheaper than a mutex under Wine.
class TMemPoolLock {
 public:
  void lock() {
    while (FFlag.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { FFlag.clear(std::memory_order_release); }

 private:
  std::atomic_flag FFlag = ATOMIC_FLAG_INIT;
};

// Rooms of a megabyte and more (an identity map, a long node list) given back are kept for the
// next request of the same size, up to RoomKeepLimit in all: a table filled again then writes
// memory the process has touched before, not fresh pages whose first touch faults (zeroing the
// maps of a million appends on fresh pages took a sixth of their time under Wine).
constexpr size_t RoomKeepMin = 1024 * 1024, RoomKeepLimit = 64 * 1024 * 1024, RoomKeepSlots = 16;

struct TKeptRoom {
  void* Block = nullptr;
  size_t Size = 0;
};

// A piece of the pool, aligned to its size: a block finds its piece by its address. The piece
// counts the blocks it has handed out and keeps its own free blocks, class by class; when its
// last block comes back it is carved again from its start (a table freed whole and filled again
// writes memory front to back, with no free block's link to read per block).
struct TMemPiece;

struct TMemPieceList {
  void* Head = nullptr;  // the piece's free blocks of the class, linked through their first bytes
  TMemPiece* Prev = nullptr;  // the other pieces with free blocks of the class
  TMemPiece* Next = nullptr;
};

struct TMemPiece {
  Int64 Used = 0;
  TMemPiece* NextWhole = nullptr;
  UInt64 Mark = 0;  // the flush of a batch that found it wholly free
  size_t ListedClasses = 0;  // the classes it has free blocks of
  TMemPieceList Lists[MemPoolClasses];
};

// Blocks are carved past the header, on a line.
constexpr size_t PieceHeader = (sizeof(TMemPiece) + 63) / 64 * 64;

[[gnu::always_inline]] inline TMemPiece* PieceOf(const void* Block) {
  return reinterpret_cast<TMemPiece*>(reinterpret_cast<uintptr_t>(Block) & ~uintptr_t(MemPoolChunk - 1));
}

struct TMemBlockPool {
  TMemPoolLock Lock;
  // The piece after the current one while the pool grows piece by piece (a table filled), made
  // present by a thread of its own meanwhile: State 0 none, 1 being touched, 2 ready.
  char* Spare = nullptr;
  std::atomic<int> SpareState{0};
  HANDLE SpareWake = nullptr;
  bool SpareFailed = false;
  Int64 Pieces = 0;
  TKeptRoom Kept[RoomKeepSlots] = {};
  size_t KeptBytes = 0;
  // Per class, the pieces holding free blocks of it; a piece given one links in first.
  TMemPiece* Listed[MemPoolClasses] = {};
  // Pieces wholly free, carved again in the order they came free.
  TMemPiece* WholeFirst = nullptr;
  TMemPiece* WholeLast = nullptr;
  UInt64 Flushes = 0;
  TMemPiece* Current = nullptr;  // the piece being carved
  char* Next = nullptr;
  char* End = nullptr;
  Int64 Taken = 0;
  Int64 InUse = 0;
  Int64 InUseBytes = 0;
};

// Inline: every block taken asks for it, and a call for the guard's test costs more than the test.
[[gnu::always_inline]] inline TMemBlockPool& MemPool() {
  static TMemBlockPool* P = new TMemBlockPool();  // never freed: blocks may outlive static destruction
  return *P;
}

// A large room: one kept of the same size, else the system heap's. A room growing past the kept
// ones (a map doubling) lets them go: what it leaves behind is kept instead.
void* MemPoolTakeRoom(size_t Size) {
  if (Size >= RoomKeepMin) {
    TMemBlockPool& P = MemPool();
    void* Smaller[RoomKeepSlots];
    size_t Let = 0;
    {
      std::lock_guard<TMemPoolLock> Guard(P.Lock);
      for (TKeptRoom& K : P.Kept)
        if (K.Block && K.Size == Size) {
          void* Block = K.Block;
          K = {};
          P.KeptBytes -= Size;
          return Block;
        }
      for (TKeptRoom& K : P.Kept)
        if (K.Block && K.Size < Size) {
          Smaller[Let++] = K.Block;
          P.KeptBytes -= K.Size;
          K = {};
        }
    }
    for (size_t I = 0; I < Let; ++I) ::operator delete(Smaller[I]);
  }
  return ::operator new(Size);
}

void MemPoolGiveRoom(void* Block, size_t Size) noexcept {
  if (Size >= RoomKeepMin) {
    TMemBlockPool& P = MemPool();
    std::lock_guard<TMemPoolLock> Guard(P.Lock);
    if (P.KeptBytes + Size <= RoomKeepLimit)
      for (TKeptRoom& K : P.Kept)
        if (!K.Block) {
          K = {Block, Size};
          P.KeptBytes += Size;
          return;
        }
  }
  ::operator delete(Block);
}

// A free block's link to the next of its class (a record's block may be only 4-byte aligned).
void* MemPoolLink(const void* Block) {
  void* Next;
  std::memcpy(&Next, Block, sizeof(Next));
  return Next;
}

void MemPoolSetLink(void* Block, void* Next) { std::memcpy(Block, &Next, sizeof(Next)); }

// A piece's pages (straight from the system) made present in one call rather than
// one fault each on first touch, which costs 10-40 us a page in a virtual machine (a million
// records' first load paid a quarter of a second for it). Where the lock is refused (a small
// working set), they come on first touch.
void MemPoolMakePresent(char* Piece) {
  if (VirtualLock(Piece, MemPoolChunk)) VirtualUnlock(Piece, MemPoolChunk);
}

// A piece on an address that is a multiple of its size: twice the size reserved, let go, and the
// aligned part inside taken (another thread may take that room meanwhile: then tried again).
char* MemPoolAllocPiece() {
  for (int Try = 0; Try < 16; ++Try) {
    void* Room = VirtualAlloc(nullptr, 2 * MemPoolChunk, MEM_RESERVE, PAGE_NOACCESS);
    if (!Room) return nullptr;
    uintptr_t At = (reinterpret_cast<uintptr_t>(Room) + MemPoolChunk - 1) & ~uintptr_t(MemPoolChunk - 1);
    VirtualFree(Room, 0, MEM_RELEASE);
    if (void* Piece = VirtualAlloc(reinterpret_cast<void*>(At), MemPoolChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))
      return static_cast<char*>(Piece);
  }
  return nullptr;
}

char* MemPoolNewPiece() {
  char* Chunk = MemPoolAllocPiece();
  if (Chunk) MemPoolMakePresent(Chunk);
  return Chunk;
}

// Even present, a page's first write costs the virtual machine 5-12 us (its host backs the page
// then): 17,000 pages for a million appended records. The spare piece takes that first write here,
// on another processor, while the records fill the piece before it.
DWORD WINAPI MemPoolSpareToucher(LPVOID) {
  TMemBlockPool& P = MemPool();
  for (;;) {
    WaitForSingleObject(P.SpareWake, INFINITE);
    if (P.SpareState.load(std::memory_order_acquire) != 1) continue;
    MemPoolMakePresent(P.Spare);
    volatile char* Piece = P.Spare;
    for (size_t At = 0; At < MemPoolChunk; At += 4096) Piece[At] = 0;
    P.SpareState.store(2, std::memory_order_release);
  }
}

// Under the pool's lock: the next piece asked for ahead.
void MemPoolPrepareSpare(TMemBlockPool& P) {
  if (P.SpareFailed || P.SpareState.load(std::memory_order_relaxed) != 0) return;
  if (!P.SpareWake) {
    P.SpareWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE Thread = P.SpareWake ? CreateThread(nullptr, 64 * 1024, MemPoolSpareToucher, nullptr,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                : nullptr;
    if (!Thread) {
      P.SpareFailed = true;
      return;
    }
    CloseHandle(Thread);
  }
  // Its pages made present there too.
  P.Spare = MemPoolAllocPiece();
  if (!P.Spare) return;
  P.SpareState.store(1, std::memory_order_release);
  SetEvent(P.SpareWake);
}

// ---- Pieces' free blocks (all under the pool's lock)

void MemPoolLinkPiece(TMemBlockPool& P, TMemPiece* Pc, size_t Class) {
  TMemPieceList& L = Pc->Lists[Class];
  L.Prev = nullptr;
  L.Next = P.Listed[Class];
  if (L.Next) L.Next->Lists[Class].Prev = Pc;
  P.Listed[Class] = Pc;
  ++Pc->ListedClasses;
}

// (Its list of the class is emptied with it.)
void MemPoolUnlinkPiece(TMemBlockPool& P, TMemPiece* Pc, size_t Class) {
  TMemPieceList& L = Pc->Lists[Class];
  if (L.Prev) L.Prev->Lists[Class].Next = L.Next;
  else P.Listed[Class] = L.Next;
  if (L.Next) L.Next->Lists[Class].Prev = L.Prev;
  L = {};
  --Pc->ListedClasses;
}

// A block given back is the next of its class taken (still in cache): first in its piece's list,
// and the piece first of the class's.
void MemPoolPushFree(TMemBlockPool& P, TMemPiece* Pc, void* Block, size_t Class) {
  TMemPieceList& L = Pc->Lists[Class];
  void* Head = L.Head;
  if (Head && P.Listed[Class] != Pc) MemPoolUnlinkPiece(P, Pc, Class);
  if (!Head || P.Listed[Class] != Pc) MemPoolLinkPiece(P, Pc, Class);
  MemPoolSetLink(Block, Head);
  L.Head = Block;
}

// A piece whose last block came back: its free blocks are forgotten and it is carved anew, at once
// if it is the piece being carved, else after the pieces that came free before it.
void MemPoolPieceFree(TMemBlockPool& P, TMemPiece* Pc) {
  for (size_t Class = 0; Pc->ListedClasses > 0 && Class < MemPoolClasses; ++Class)
    if (Pc->Lists[Class].Head) MemPoolUnlinkPiece(P, Pc, Class);
  if (Pc == P.Current) {
    P.Next = reinterpret_cast<char*>(Pc) + PieceHeader;
    return;
  }
  Pc->NextWhole = nullptr;
  if (P.WholeLast) P.WholeLast->NextWhole = Pc;
  else P.WholeFirst = Pc;
  P.WholeLast = Pc;
}

// The next piece to carve: one wholly free, else the spare one made ready, else a new one.
bool MemPoolNextPiece(TMemBlockPool& P) {
  TMemPiece* Pc = P.WholeFirst;
  if (Pc) {
    P.WholeFirst = Pc->NextWhole;
    if (!P.WholeFirst) P.WholeLast = nullptr;
    Pc->NextWhole = nullptr;
  } else {
    // Straight from the system in large pieces: the heap is slow to grow by many medium blocks.
    char* Chunk = nullptr;
    if (P.SpareState.load(std::memory_order_acquire) == 2) {
      Chunk = P.Spare;
      P.Spare = nullptr;
      P.SpareState.store(0, std::memory_order_relaxed);
    } else {
      Chunk = MemPoolNewPiece();
    }
    if (!Chunk) return false;
    // Growing piece after piece: the next one is made ready meanwhile.
    if (++P.Pieces >= 2) MemPoolPrepareSpare(P);
    P.Taken += Int64(MemPoolChunk);
    Pc = ::new (Chunk) TMemPiece();
  }
  P.Current = Pc;
  P.Next = reinterpret_cast<char*>(Pc) + PieceHeader;
  P.End = reinterpret_cast<char*>(Pc) + MemPoolChunk;
  return true;
}

// Bytes is a multiple of the grain, at least a link's, at most the limit.
void* MemPoolTake(size_t Bytes) {
  size_t Class = Bytes / MemPoolGrain;
  TMemBlockPool& P = MemPool();
  std::lock_guard<TMemPoolLock> Guard(P.Lock);
  if (TMemPiece* Pc = P.Listed[Class]) {
    TMemPieceList& L = Pc->Lists[Class];
    void* Block = L.Head;
    L.Head = MemPoolLink(Block);
    ++Pc->Used;
    ++P.InUse;
    P.InUseBytes += Int64(Bytes);
    // The next block of the class is read (and written) by the next request: fetched meanwhile.
    if (char* Next = static_cast<char*>(L.Head)) {
      __builtin_prefetch(Next, 1);
      if (Bytes > 64) __builtin_prefetch(Next + 64, 1);
    } else {
      MemPoolUnlinkPiece(P, Pc, Class);
    }
    return Block;
  }
  // A block of a size off the 8-byte grain is carved with its twin, which goes to the class's free
  // list: the carving stays on the 8-byte grain, so a block of a size on it is 8-byte aligned.
  size_t Carve = Bytes % 8 ? 2 * Bytes : Bytes;
  if (size_t(P.End - P.Next) < Carve && !MemPoolNextPiece(P)) throw std::bad_alloc();
  void* Block = P.Next;
  P.Next += Carve;
  ++P.Current->Used;
  ++P.InUse;
  P.InUseBytes += Int64(Bytes);
  // As with a free block: the room the next request carves is fetched meanwhile, as far as a
  // block of this size and its twin reach (a record read back soon after it is written, or a
  // twin's link, would otherwise wait for its fresh lines).
  const size_t Ahead = std::clamp<size_t>(Carve, 128, 512);
  if (size_t(P.End - P.Next) >= Ahead)
    for (size_t At = 0; At < Ahead; At += 64) __builtin_prefetch(P.Next + At, 1);
  if (Carve != Bytes) MemPoolPushFree(P, P.Current, static_cast<char*>(Block) + Bytes, Class);
  return Block;
}

}  // namespace

void* MemTableAllocKv(size_t Size) {
  if constexpr (HeapBlocks) return HeapBlock(Size);
  if (Size == 0) Size = 1;
  if (Size > MemPoolLimit) return MemPoolTakeRoom(Size);
  return MemPoolTake((Size + 7) / 8 * 8);
}

void* MemTableAllocFineKv(size_t Size) {
  if constexpr (HeapBlocks) return HeapBlock(Size);
  if (Size == 0) Size = 1;
  if (Size > MemPoolLimit) return MemPoolTakeRoom(Size);
  return MemPoolTake(FineBytes(Size));
}

void MemTableMakePresentKv(void* P, size_t Bytes) noexcept {
  constexpr uintptr_t Page = 4096;
  uintptr_t From = (reinterpret_cast<uintptr_t>(P) + Page - 1) & ~(Page - 1);
  uintptr_t To = (reinterpret_cast<uintptr_t>(P) + Bytes) & ~(Page - 1);
  // A piece at a time: a lock is held to a few megabytes (a small working set refuses more).
  for (uintptr_t At = From; At < To; At += MemPoolChunk) {
    void* Piece = reinterpret_cast<void*>(At);
    size_t N = size_t(std::min<uintptr_t>(To - At, MemPoolChunk));
    if (!VirtualLock(Piece, N)) return;
    VirtualUnlock(Piece, N);
  }
}

Int64 MemTablePoolBytesKv() {
  TMemBlockPool& P = MemPool();
  std::lock_guard<TMemPoolLock> Guard(P.Lock);
  return P.Taken;
}

namespace {

// The size class a block given back goes to (Grain: the grain it was asked for on); 0 for none (a
// large block goes straight back to the system heap).
size_t MemPoolClassToFree(void* Block, size_t Size, size_t Grain) noexcept {
  if (!Block) return 0;
  if constexpr (HeapBlocks) return 1;
  if (Size > MemPoolLimit) {
    MemPoolGiveRoom(Block, Size);
    return 0;
  }
  return (Grain == 8 ? (std::max<size_t>(Size, 1) + 7) / 8 * 8 : FineBytes(Size)) / MemPoolGrain;
}

void MemPoolGive(void* Block, size_t Class) noexcept {
  if constexpr (HeapBlocks) {
    if (Block) HeapFree(GetProcessHeap(), 0, Block);
    return;
  }
  if (Class == 0) return;
  TMemBlockPool& P = MemPool();
  std::lock_guard<TMemPoolLock> Guard(P.Lock);
  --P.InUse;
  P.InUseBytes -= Int64(Class * MemPoolGrain);
  TMemPiece* Pc = PieceOf(Block);
  if (--Pc->Used == 0) MemPoolPieceFree(P, Pc);
  else MemPoolPushFree(P, Pc, Block, Class);
}

}  // namespace

void MemTableFreeKv(void* Block, size_t Size) noexcept { MemPoolGive(Block, MemPoolClassToFree(Block, Size, 8)); }

void MemTableFreeFineKv(void* Block, size_t Size) noexcept {
  MemPoolGive(Block, MemPoolClassToFree(Block, Size, MemPoolGrain));
}

Int64 MemTablePoolBlocksInUseKv() {
  TMemBlockPool& P = MemPool();
  std::lock_guard<TMemPoolLock> Guard(P.Lock);
  return P.InUse;
}

Int64 MemTablePoolBytesInUseKv() {
  TMemBlockPool& P = MemPool();
  std::lock_guard<TMemPoolLock> Guard(P.Lock);
  return P.InUseBytes;
}

static_assert(MemPoolClasses < 65536, "the batch keeps a block's class in 16 bits");

void TMemTableFreeBatchKv::Keep(void* Block, size_t Class) noexcept {
  if constexpr (HeapBlocks) return MemPoolGive(Block, Class);
  if (Class == 0) return;
  if (FCount == Room) Flush();
  FBlocks[FCount] = Block;
  FClasses[FCount] = static_cast<unsigned short>(Class);
  ++FCount;
}

void TMemTableFreeBatchKv::Free(void* Block, size_t Size) noexcept { Keep(Block, MemPoolClassToFree(Block, Size, 8)); }

void TMemTableFreeBatchKv::FreeFine(void* Block, size_t Size) noexcept {
  Keep(Block, MemPoolClassToFree(Block, Size, MemPoolGrain));
}

// The blocks' pieces are counted down first: a piece left with none in use is carved anew and
// the blocks of it are not listed at all. The others' are given back last first, so that they
// come back in the order freed: a table freed record by record hands its blocks to the next one
// filled in the same address order, which then writes memory front to back, not back to front.
void TMemTableFreeBatchKv::Flush() noexcept {
  if (FCount == 0) return;
  TMemBlockPool& P = MemPool();
  std::lock_guard<TMemPoolLock> Guard(P.Lock);
  UInt64 Mark = ++P.Flushes;
  Int64 Bytes = 0;
  for (size_t I = 0; I < FCount; ++I) {
    --PieceOf(FBlocks[I])->Used;
    Bytes += Int64(FClasses[I] * MemPoolGrain);
  }
  P.InUse -= Int64(FCount);
  P.InUseBytes -= Bytes;
  for (size_t I = FCount; I-- > 0;) {
    TMemPiece* Pc = PieceOf(FBlocks[I]);
    if (Pc->Used != 0) {
      MemPoolPushFree(P, Pc, FBlocks[I], FClasses[I]);
    } else if (Pc->Mark != Mark) {
      Pc->Mark = Mark;
      MemPoolPieceFree(P, Pc);
    }
  }
  FCount = 0;
}

TMemTableFreeBatchKv::~TMemTableFreeBatchKv() { Flush(); }

// ---- Stored value conversion --------------------------------------------------------------------

bool MTIsByteArray(const Variant& V) { return V.Type() == (varArray | varByte); }

TBytes MTByteArrayBytes(const Variant& V) {
  Variant Copy = V;
  Integer Low = VarArrayLowBound(Copy, 1), High = VarArrayHighBound(Copy, 1);
  TBytes Result(size_t(std::max(0, High - Low + 1)));
  if (!Result.empty()) {
    const Byte* P = static_cast<const Byte*>(VarArrayLock(Copy));
    std::copy(P, P + Result.size(), Result.begin());
    VarArrayUnlock(Copy);
  }
  return Result;
}

Variant MTBytesToByteArray(const Byte* Data, size_t Count) {
  Variant Result = VarArrayCreate({0, Integer(Count) - 1}, varByte);
  if (Count) {
    Byte* P = static_cast<Byte*>(VarArrayLock(Result));
    std::copy(Data, Data + Count, P);
    VarArrayUnlock(Result);
  }
  return Result;
}

namespace {

Integer StampTextNumber(const String& Text, Integer Pos, Integer Len) { return StrToInt(Copy(Text, Pos, Len)); }

String StampText(Integer Year, Integer Month, Integer Day, Integer Hour, Integer Minute, Integer Second,
                 Integer Fractions) {
  if (Fractions != 0)
    return Format(L"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", {Year, Month, Day, Hour, Minute, Second, Fractions});
  return Format(L"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", {Year, Month, Day, Hour, Minute, Second});
}

// Parses the fixed layout, the zone included.
TSQLTimeStampOffset ParseStampText(const String& Text) {
  TSQLTimeStampOffset T;
  Integer Len = Integer(Text.size());
  T.Year = SmallInt(StampTextNumber(Text, 1, 4));
  T.Month = Word(StampTextNumber(Text, 6, 2));
  T.Day = Word(StampTextNumber(Text, 9, 2));
  T.Hour = Len >= 13 ? Word(StampTextNumber(Text, 12, 2)) : 0;
  T.Minute = Len >= 16 ? Word(StampTextNumber(Text, 15, 2)) : 0;
  T.Second = Len >= 19 ? Word(StampTextNumber(Text, 18, 2)) : 0;
  Integer Zone = 20;
  if (Len >= 20 && Text[19] == L'.') {
    T.Fractions = LongWord(StampTextNumber(Text, 21, 3));
    Zone = 24;
  }
  if (Len >= Zone && (Text[size_t(Zone - 1)] == L'+' || Text[size_t(Zone - 1)] == L'-')) {
    Integer Sign = Text[size_t(Zone - 1)] == L'-' ? -1 : 1;
    T.TimeZoneHour = SmallInt(Sign * StampTextNumber(Text, Zone + 1, 2));
    T.TimeZoneMinute = SmallInt(Sign * StampTextNumber(Text, Zone + 4, 2));
  }
  // A text that is no date and time (a damaged month, say) is refused here: kept, every read of
  // its value would raise.
  TDateTime Value;
  if (!TrySQLTimeStampToDateTime(SQLTimeStampOffsetToSQLTimeStamp(T), Value) || T.TimeZoneHour < -14 ||
      T.TimeZoneHour > 14 || T.TimeZoneMinute < -59 || T.TimeZoneMinute > 59)
    throw EConvertError(L"'" + Text + L"' is not a valid SQL time stamp");
  return T;
}

}  // namespace

void CastDataValue(Variant& Dest, const Variant& Source, TVarType AVarType) {
  if (Source.IsNull() || Source.IsEmpty()) {
    Dest = Source;
  } else if (AVarType == varVariant) {
    Dest = Source;
  } else if (MTIsByteArray(Source) && AVarType == varString) {
    ByteArrayVarToVarType(Source, Dest, varString);
  } else if (Source.Type() == varString && AVarType == (varArray | varByte)) {
    StringVarToByteArrayVar(Source, Dest);
  } else if (Source.Type() == AVarType) {
    Dest = Source;
  } else {
    Variant Result;
    VarCast(Result, Source, AVarType);
    Dest = std::move(Result);
  }
}

Variant MTConvertOrNull(const Variant& Source, TVarType AVarType) {
  Variant R;
  try {
    CastDataValue(R, Source, AVarType);
  } catch (const EVariantError&) {
    return Null;
  } catch (const EConvertError&) {
    return Null;
  }
  return R;
}

void StringVarToByteArrayVar(const Variant& Source, Variant& Dest) {
  if (MTIsByteArray(Source)) {
    Dest = Source;
  } else if (Source.Type() == varString) {
    AnsiString S = Source.AsAnsiString();
    Dest = MTBytesToByteArray(reinterpret_cast<const Byte*>(S.data()), S.size());
  }
}

void ByteArrayVarToVarType(const Variant& Source, Variant& Dest, TVarType AVarType) {
  if (AVarType == (varArray | varByte)) {
    Dest = Source;
  } else if (AVarType == varString) {
    TBytes B = MTByteArrayBytes(Source);
    Dest = Variant(AnsiString(B.begin(), B.end()));
  }
}

String SQLTimeStampVarToText(const Variant& Value) {
  TSQLTimeStamp T = VarToSQLTimeStamp(Value);
  return StampText(T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second, Integer(T.Fractions));
}

String SQLTimeStampOffsetVarToText(const Variant& Value) {
  TSQLTimeStampOffset T = VarToSQLTimeStampOffset(Value);
  String S = StampText(T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second, Integer(T.Fractions));
  if (T.TimeZoneHour != 0 || T.TimeZoneMinute != 0) {
    Integer Total = T.TimeZoneHour * 60 + T.TimeZoneMinute;
    S += Format(L"%s%.2d:%.2d", {String(Total < 0 ? L"-" : L"+"), std::abs(Integer(T.TimeZoneHour)),
                                 std::abs(Integer(T.TimeZoneMinute))});
  }
  return S;
}

Variant TextToSQLTimeStampVar(const String& Text) {
  return VarSQLTimeStampCreate(SQLTimeStampOffsetToSQLTimeStamp(ParseStampText(Text)));
}

Variant TextToSQLTimeStampOffsetVar(const String& Text) { return VarSQLTimeStampOffsetCreate(ParseStampText(Text)); }

// ---- Narrow texts -----------------------------------------------------------------------------------

namespace {

constexpr std::array<Char, 256> NarrowUnits() {
  std::array<Char, 256> U{};
  for (unsigned B = 0; B < 256; ++B) U[B] = Char(B);
  // The Turkish letters where ISO 8859-9 has them.
  U[0xD0] = 0x011E;  // Ğ
  U[0xDD] = 0x0130;  // İ
  U[0xDE] = 0x015E;  // Ş
  U[0xF0] = 0x011F;  // ğ
  U[0xFD] = 0x0131;  // ı
  U[0xFE] = 0x015F;  // ş
  // Code page 1252's punctuation and letters in place of the C1 controls, and in its five empty
  // places the Latin-1 letters moved for the Turkish ones (þ has no place).
  const Char C1[32] = {0x20AC, 0x00D0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                       0x2039, 0x0152, 0x00DD, 0x017D, 0x00DE, 0x00F0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x00FD, 0x017E, 0x0178};
  for (unsigned B = 0; B < 32; ++B) U[0x80 + B] = C1[B];
  return U;
}

// The byte of each unit below 0x2200 (0: none, but for unit 0); the few above are found by search.
// Made by the compiler: a text's check reads it with no guard of a first use.
struct TNarrowBytes {
  Byte Of[0x2200] = {};
};

constexpr TNarrowBytes MakeNarrowBytes() {
  TNarrowBytes B;
  const std::array<Char, 256> U = NarrowUnits();
  for (unsigned X = 1; X < 256; ++X)
    if (U[X] < std::size(B.Of)) B.Of[U[X]] = Byte(X);
  return B;
}

constexpr TNarrowBytes NarrowBytes = MakeNarrowBytes();

[[gnu::always_inline]] inline bool NarrowableUnit(Char C) {
  return C < 0x80 || (C < std::size(NarrowBytes.Of) && NarrowBytes.Of[C]);
}

[[gnu::always_inline]] inline __m128i LoadChunk(const Char* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// The units of eight that narrow by rule rather than by the table: ASCII, Latin-1's upper half
// where it keeps its places (all but Ð, Ý, Þ, ð, ý and þ, whose places the Turkish letters took)
// and the six Turkish letters. Their bytes into Bytes (a 16-bit lane each); the answer has the
// lanes so narrowed set. No branch: a shop's texts mix these in most chunks.
[[gnu::always_inline]] inline __m128i RuleChunk(__m128i X, __m128i& Bytes) {
  const __m128i Ascii = _mm_cmpeq_epi16(_mm_and_si128(X, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
  // The moved six are D0, DD, DE and the same with bit 5 set.
  const __m128i Case = _mm_and_si128(X, _mm_set1_epi16(short(0xFFDF)));
  const __m128i Moved = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(Case, _mm_set1_epi16(0xD0)),
                                                  _mm_cmpeq_epi16(Case, _mm_set1_epi16(0xDD))),
                                     _mm_cmpeq_epi16(Case, _mm_set1_epi16(0xDE)));
  const __m128i Latin = _mm_andnot_si128(
      Moved, _mm_and_si128(_mm_cmpgt_epi16(X, _mm_set1_epi16(0x9F)), _mm_cmplt_epi16(X, _mm_set1_epi16(0x100))));
  // Each Turkish capital and its small letter differ in the lowest bit; their bytes in bit 5:
  // Ğ ğ D0 F0, İ ı DD FD, Ş ş DE FE.
  const __m128i Pair = _mm_and_si128(X, _mm_set1_epi16(short(0xFFFE)));
  const __m128i G = _mm_cmpeq_epi16(Pair, _mm_set1_epi16(0x011E)), I = _mm_cmpeq_epi16(Pair, _mm_set1_epi16(0x0130)),
                S = _mm_cmpeq_epi16(Pair, _mm_set1_epi16(0x015E));
  const __m128i Turkish = _mm_or_si128(_mm_or_si128(G, I), S);
  const __m128i Small = _mm_slli_epi16(_mm_and_si128(X, _mm_set1_epi16(1)), 5);
  const __m128i TurkishBytes = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(G, _mm_set1_epi16(0xD0)), _mm_and_si128(I, _mm_set1_epi16(0xDD))),
      _mm_or_si128(_mm_and_si128(S, _mm_set1_epi16(0xDE)), _mm_and_si128(Turkish, Small)));
  const __m128i InPlace = _mm_or_si128(Ascii, Latin);
  Bytes = _mm_or_si128(_mm_and_si128(InPlace, X), TurkishBytes);
  return _mm_or_si128(InPlace, Turkish);
}

// The rest through the table.
[[gnu::noinline]] bool NarrowableByTable(const Char* P, size_t N) {
  for (size_t J = 0; J < N; ++J)
    if (!NarrowableUnit(P[J])) return false;
  return true;
}

}  // namespace

const std::array<Char, 256> MTNarrowUnitsKv = NarrowUnits();

int MTNarrowByteKv(Char C) {
  if (C < 0x80) return C;
  if (C < std::size(NarrowBytes.Of)) return NarrowBytes.Of[C] ? NarrowBytes.Of[C] : -1;
  return -1;
}

// Eight units a step; a text of eight or more ends with the last eight, read again in part.
bool MTNarrowableKv(const Char* S, size_t N) {
  if (N < 8) {
    for (size_t I = 0; I < N; ++I)
      if (!NarrowableUnit(S[I])) return false;
    return true;
  }
  // The lanes of every chunk taken by rule; a text with a unit they do not take asks the table.
  __m128i All = _mm_set1_epi16(-1), Bytes;
  for (size_t I = 0;; I += 8) {
    const size_t At = std::min(I, N - 8);
    All = _mm_and_si128(All, RuleChunk(LoadChunk(S + At), Bytes));
    if (At == N - 8) break;
  }
  return _mm_movemask_epi8(All) == 0xFFFF || NarrowableByTable(S, N);
}

namespace {

// One read for both answers: the chunks before the first zero checked as MTNarrowableKv checks
// them; a text with a zero (rare) checks its part before it again. Store: the chunks' bytes go to
// Out as the check works them out; a chunk the rule does not take leaves the text to the table,
// and to MTNarrowKv once it passes.
template <bool Store>
size_t NarrowToZero(const Char* S, size_t N, Byte* Out, bool& Narrowable) {
  if (N < 8) {
    const size_t Length = size_t(std::find(S, S + N, Char(0)) - S);
    Narrowable = MTNarrowableKv(S, Length);
    if (Store && Narrowable) MTNarrowKv(S, Length, Out);
    return Length;
  }
  const __m128i Zero = _mm_setzero_si128();
  __m128i All = _mm_set1_epi16(-1), Bytes;
  for (size_t I = 0;; I += 8) {
    const size_t At = std::min(I, N - 8);
    const __m128i X = LoadChunk(S + At);
    if (const int M = _mm_movemask_epi8(_mm_cmpeq_epi16(X, Zero))) {
      const size_t Length = At + size_t(__builtin_ctz(unsigned(M))) / 2;
      Narrowable = MTNarrowableKv(S, Length);
      if (Store && Narrowable) MTNarrowKv(S, Length, Out);
      return Length;
    }
    All = _mm_and_si128(All, RuleChunk(X, Bytes));
    if constexpr (Store) _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + At), _mm_packus_epi16(Bytes, Bytes));
    if (At == N - 8) {
      Narrowable = _mm_movemask_epi8(All) == 0xFFFF;
      if (!Narrowable && NarrowableByTable(S, N)) {
        Narrowable = true;
        if constexpr (Store) MTNarrowKv(S, N, Out);
      }
      return N;
    }
  }
}

}  // namespace

size_t MTNarrowableToZeroKv(const Char* S, size_t N, bool& Narrowable) {
  return NarrowToZero<false>(S, N, nullptr, Narrowable);
}

size_t MTNarrowToZeroKv(const Char* S, size_t N, Byte* Out, bool& Narrowable) {
  return NarrowToZero<true>(S, N, Out, Narrowable);
}

void MTNarrowKv(const Char* S, size_t N, Byte* Out) {
  if (N < 8) {
    for (size_t I = 0; I < N; ++I) Out[I] = S[I] < 0x80 ? Byte(S[I]) : NarrowBytes.Of[S[I]];
    return;
  }
  for (size_t I = 0;; I += 8) {
    const size_t At = std::min(I, N - 8);
    __m128i Bytes;
    if (_mm_movemask_epi8(RuleChunk(LoadChunk(S + At), Bytes)) == 0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + At), _mm_packus_epi16(Bytes, Bytes));
    } else {
      for (size_t J = At; J < At + 8; ++J) Out[J] = S[J] < 0x80 ? Byte(S[J]) : NarrowBytes.Of[S[J]];
    }
    if (At == N - 8) return;
  }
}

bool TMTValueRefKv::SameText(const TMTValueRefKv& B) const {
  if (Length != B.Length) return false;
  const size_t N = size_t(Length);
  if (Narrow == B.Narrow) return N == 0 || std::memcmp(Chars, B.Chars, N * (Narrow ? 1 : sizeof(Char))) == 0;
  const Byte* X = Narrow ? NarrowChars() : B.NarrowChars();
  const Char* Y = Narrow ? B.WideChars() : WideChars();
  for (size_t I = 0; I < N; ++I)
    if (MTNarrowUnitsKv[X[I]] != Y[I]) return false;
  return true;
}

// ---- A stored value read in place -----------------------------------------------------------------

TMTValueRefKv TMTValueRefKv::Of(const Variant& V) {
  TMTValueRefKv R;
  R.VarType = V.Type();
  switch (V.Type()) {
    case varNull: R.Kind = mvkNullKv; break;
    case varEmpty: R.Kind = mvkEmptyKv; break;
    case varShortInt: case varByte: case varSmallint: case varWord: case varInteger: case varLongWord: case varInt64:
      R.Kind = mvkIntegerKv;
      R.Int = V.AsInt64();
      break;
    case varSingle: case varDouble:
      R.Kind = mvkFloatKv;
      R.Float = V.AsDouble();
      break;
    case varDate:
      R.Kind = mvkDateKv;
      R.Float = V.AsDateTime().Val;
      break;
    case varCurrency:
      R.Kind = mvkCurrencyKv;
      R.Int = V.AsCurrency().Raw();
      break;
    case varBoolean:
      R.Kind = mvkBooleanKv;
      R.Bool = V.AsBoolean();
      break;
    case varOleStr: case varString: case varUString: {
      const String* S = V.StringData();
      R.Kind = mvkTextKv;
      R.SetText(S->data(), Integer(S->size()));
      break;
    }
    default:
      R.Kind = mvkVariantKv;
      R.Value = &V;
      break;
  }
  return R;
}

Variant TMTValueRefKv::ToVariant() const {
  switch (Kind) {
    case mvkNullKv: return Null;
    case mvkEmptyKv: return Unassigned;
    case mvkIntegerKv:
      switch (VarType) {
        case varShortInt: return Variant(static_cast<signed char>(Int));
        case varByte: return Variant(static_cast<unsigned char>(Int));
        case varSmallint: return Variant(static_cast<short>(Int));
        case varWord: return Variant(static_cast<unsigned short>(Int));
        case varLongWord: return Variant(static_cast<unsigned>(Int));
        case varInt64: return Variant(static_cast<long long>(Int));
        default: return Variant(static_cast<int>(Int));
      }
    case mvkFloatKv: return VarType == varSingle ? Variant(static_cast<float>(Float)) : Variant(Float);
    case mvkDateKv: return Variant(TDateTime(Float));
    case mvkCurrencyKv: return Variant(Currency::FromRaw(Int));
    case mvkBooleanKv: return Variant(Bool);
    case mvkTextKv: {
      String S;
      if (Narrow) {
        S.resize(size_t(Length));
        MTWidenKv(NarrowChars(), size_t(Length), S.data());
      } else {
        S.assign(WideChars(), size_t(Length));
      }
      Variant V(std::move(S));
      return VarType == varUString ? V : VarAsType(V, VarType);
    }
    case mvkVariantKv: return *Value;
  }
  return Null;
}

Double TMTValueRefKv::AsDouble() const {
  switch (Kind) {
    case mvkIntegerKv: return Double(Int);
    case mvkFloatKv: case mvkDateKv: return Float;
    case mvkCurrencyKv: return Double(Int) / 10000;
    case mvkBooleanKv: return Bool ? -1 : 0;
    default: return ToVariant().AsDouble();
  }
}

namespace {

template <class T>
TVariantRelationship ValuesOrderOf(T A, T B) {
  return A < B ? vrLessThan : B < A ? vrGreaterThan : vrEqual;
}

}  // namespace

TVariantRelationship CompareValueRefsKv(const TMTValueRefKv& A, const TMTValueRefKv& B) {
  if (A.Kind == mvkNullKv || B.Kind == mvkNullKv)
    return A.Kind == B.Kind ? vrEqual : A.Kind == mvkNullKv ? vrLessThan : vrGreaterThan;
  switch (A.Kind) {
    case mvkTextKv:
      if (B.Kind == mvkTextKv) {
        // The user's order, as the keys and the filters have it.
        TMTWideScratchKv SA, SB;
        const std::wstring_view X = A.Wide(SA), Y = B.Wide(SB);
        const Integer R = TextCompareWithCaseKv(X.data(), X.size(), Y.data(), Y.size());
        return R < 0 ? vrLessThan : R > 0 ? vrGreaterThan : vrEqual;
      }
      break;
    case mvkIntegerKv:
      if (B.Kind == mvkIntegerKv) return ValuesOrderOf(A.Int, B.Int);
      if (B.Kind == mvkCurrencyKv && A.Int > -(Int64(1) << 49) && A.Int < (Int64(1) << 49))
        return ValuesOrderOf(A.Int * 10000, B.Int);
      if (B.Kind == mvkFloatKv || B.Kind == mvkDateKv) {
        if (std::isnan(B.Float)) return vrNotEqual;
        return ValuesOrderOf(Double(A.Int), B.Float);
      }
      break;
    case mvkCurrencyKv:
      if (B.Kind == mvkCurrencyKv) return ValuesOrderOf(A.Int, B.Int);
      if (B.Kind == mvkIntegerKv && B.Int > -(Int64(1) << 49) && B.Int < (Int64(1) << 49))
        return ValuesOrderOf(A.Int, B.Int * 10000);
      break;
    case mvkFloatKv: case mvkDateKv:
      if (B.Kind == mvkFloatKv || B.Kind == mvkDateKv || B.Kind == mvkIntegerKv) {
        Double X = A.Float, Y = B.Kind == mvkIntegerKv ? Double(B.Int) : B.Float;
        if (std::isnan(X) || std::isnan(Y)) return vrNotEqual;
        return ValuesOrderOf(X, Y);
      }
      break;
    case mvkBooleanKv:
      if (B.Kind == mvkBooleanKv) return ValuesOrderOf(A.Bool, B.Bool);
      break;
    default:
      break;
  }
  // Mixed kinds, and kinds kept as variants, compare as their variants.
  return DBVarCompareValue(A.Kind == mvkVariantKv ? *A.Value : A.ToVariant(),
                           B.Kind == mvkVariantKv ? *B.Value : B.ToVariant());
}
