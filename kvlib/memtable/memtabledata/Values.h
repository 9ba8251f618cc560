#pragma once
// Stored values of the in-memory table: the pool their records come from, the conversion every
// stored value passes through, and a stored value read in place (TMTValueRefKv), which the layers
// above compare and read without building a variant per record.

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Variants.h"

// Blocks for the records and their values, carved from large chunks: a table holds a great many
// small blocks, and the system heap (Wine's above all) spends microseconds on each one. Freed
// blocks are kept for reuse. Blocks are 8-byte aligned. Any thread may allocate.
void* MemTableAllocKv(size_t Size);
void MemTableFreeKv(void* P, size_t Size) noexcept;
// A block sized on a 4-byte grain (a record's): 4-byte aligned, 8-byte aligned when its size rounded
// up to 4 is a multiple of 8. Given back by the same size through MemTableFreeFineKv.
void* MemTableAllocFineKv(size_t Size);
void MemTableFreeFineKv(void* P, size_t Size) noexcept;
// The whole pages of [P, P + Bytes) made present a few megabytes per call rather than one fault
// each on first touch (a large stream about to be written); where refused, they come on first touch.
void MemTableMakePresentKv(void* P, size_t Bytes) noexcept;
// Bytes the pool has taken from the system so far.
Int64 MemTablePoolBytesKv();
// Blocks of up to 1 KB (the pool's own) now handed out and not given back.
Int64 MemTablePoolBlocksInUseKv();
// The bytes of those blocks.
Int64 MemTablePoolBytesInUseKv();

// Blocks given back together: kept here without the pool's lock and handed to the pool under it a
// few hundred at a time. A lock per block is a good part of freeing a large table.
class TMemTableFreeBatchKv {
 public:
  TMemTableFreeBatchKv() = default;
  ~TMemTableFreeBatchKv();
  TMemTableFreeBatchKv(const TMemTableFreeBatchKv&) = delete;
  TMemTableFreeBatchKv& operator=(const TMemTableFreeBatchKv&) = delete;
  void Free(void* P, size_t Size) noexcept;
  // A block of MemTableAllocFineKv.
  void FreeFine(void* P, size_t Size) noexcept;

 private:
  static constexpr size_t Room = 512;
  void Keep(void* P, size_t Class) noexcept;
  void Flush() noexcept;
  void* FBlocks[Room];
  unsigned short FClasses[Room];
  size_t FCount = 0;
};

template <class T>
struct TMemTableAllocatorKv {
  using value_type = T;
  TMemTableAllocatorKv() = default;
  template <class U>
  TMemTableAllocatorKv(const TMemTableAllocatorKv<U>&) {}
  T* allocate(size_t N) { return static_cast<T*>(MemTableAllocKv(N * sizeof(T))); }
  void deallocate(T* P, size_t N) noexcept { MemTableFreeKv(P, N * sizeof(T)); }
  template <class U>
  bool operator==(const TMemTableAllocatorKv<U>&) const { return true; }
};

using TRecDataValues = std::vector<Variant, TMemTableAllocatorKv<Variant>>;
using TIntArray = std::vector<Integer>;
using TVariantArrayKv = std::vector<Variant>;

// ---- Stored value conversion ------------------------------------------------------------------

// Converts Source for storing under AVarType: Null and Empty stay, varVariant copies, a byte
// array meets varString as the 8-bit string of its bytes, anything else the variant cast.
void CastDataValue(Variant& Dest, const Variant& Source, TVarType AVarType);
void StringVarToByteArrayVar(const Variant& Source, Variant& Dest);
void ByteArrayVarToVarType(const Variant& Source, Variant& Dest, TVarType AVarType);
// "2021-03-04T05:06:07.089" (milliseconds only when not 0), with "+03:00" for an offset.
String SQLTimeStampVarToText(const Variant& Value);
String SQLTimeStampOffsetVarToText(const Variant& Value);
Variant TextToSQLTimeStampVar(const String& Text);
Variant TextToSQLTimeStampOffsetVar(const String& Text);

// The variant type code of a one-dimensional byte array and of a Unicode string, set when the
// unit starts.
extern TVarType varByteArrayKv;
extern TVarType varUStringKv;

// ---- A stored value read in place ---------------------------------------------------------------

// How a stored value reads: by value for numbers, dates and Booleans, as a view of the stored
// characters for a text, as the stored variant for any other kind.
enum TMTValueKindKv : Byte {
  mvkNullKv, mvkEmptyKv, mvkIntegerKv, mvkFloatKv, mvkCurrencyKv, mvkDateKv, mvkBooleanKv, mvkTextKv, mvkVariantKv
};

// ---- Narrow texts -------------------------------------------------------------------------------

// A record keeps the texts of its room a byte a character when each of their UTF-16 units is one of
// 256: ASCII, Latin-1's letters and signs with the Turkish letters in the places ISO 8859-9 gives
// them (Ð, Ý, Þ, ð and ý moved among the punctuation), and code page 1252's punctuation (the euro,
// quotes, dashes, ellipsis). Most texts of a Turkish or English shop are so; any other text is kept
// as it is, two bytes a unit.
extern const std::array<Char, 256> MTNarrowUnitsKv;  // the unit of each byte
// The byte of unit C, or -1 when C has none.
int MTNarrowByteKv(Char C);
// Whether every unit of S has a byte.
bool MTNarrowableKv(const Char* S, size_t N);
// The length of S up to its first zero (N without one), and whether every unit before it has a byte.
size_t MTNarrowableToZeroKv(const Char* S, size_t N, bool& Narrowable);
// The same, with the bytes of those units into Out (room for N) when they all have one.
size_t MTNarrowToZeroKv(const Char* S, size_t N, Byte* Out, bool& Narrowable);
// S's bytes into Out (every unit has one: the caller checked).
void MTNarrowKv(const Char* S, size_t N, Byte* Out);
// Bytes back to their units.
[[gnu::always_inline]] inline void MTWidenKv(const Byte* S, size_t N, Char* Out) {
  for (size_t I = 0; I < N; ++I) Out[I] = MTNarrowUnitsKv[S[I]];
}

// Room for a narrow text made wide where it is read: on the stack for short texts.
class TMTWideScratchKv {
 public:
  TMTWideScratchKv() = default;
  TMTWideScratchKv(const TMTWideScratchKv&) = delete;
  TMTWideScratchKv& operator=(const TMTWideScratchKv&) = delete;
  Char* Room(size_t N) {
    if (N <= std::size(FShort)) return FShort;
    FLong.resize(N);
    return FLong.data();
  }

 private:
  Char FShort[64];
  std::wstring FLong;
};

// One stored value, read without a copy: valid until the record's values change. VarType is the
// type the value has as a variant (GetDataValue answers a variant of that type).
struct TMTValueRefKv {
  TMTValueKindKv Kind = mvkNullKv;
  TVarType VarType = varNull;
  union {
    Int64 Int;          // mvkIntegerKv (any width, signed or not), mvkCurrencyKv (the raw value, 1/10000)
    Double Float;       // mvkFloatKv, mvkDateKv
    bool Bool;          // mvkBooleanKv
    const Variant* Value;  // mvkVariantKv
  };
  // mvkTextKv: the characters, UTF-16 units or (Narrow) bytes of the narrow texts' alphabet.
  const void* Chars = nullptr;
  Integer Length = 0;
  bool Narrow = false;

  TMTValueRefKv() : Int(0) {}
  bool IsNull() const { return Kind == mvkNullKv; }
  bool IsEmpty() const { return Kind == mvkEmptyKv; }
  void SetText(const Char* S, Integer N) {
    Chars = S;
    Length = N;
    Narrow = false;
  }
  void SetNarrowText(const Byte* S, Integer N) {
    Chars = S;
    Length = N;
    Narrow = true;
  }
  // The units of a text that is not narrow.
  const Char* WideChars() const { return static_cast<const Char*>(Chars); }
  const Byte* NarrowChars() const { return static_cast<const Byte*>(Chars); }
  // The text as UTF-16 units: in place, or a narrow one made wide in Scratch.
  std::wstring_view Wide(TMTWideScratchKv& Scratch) const {
    if (!Narrow) return {WideChars(), size_t(Length)};
    Char* To = Scratch.Room(size_t(Length));
    MTWidenKv(NarrowChars(), size_t(Length), To);
    return {To, size_t(Length)};
  }
  // The text's unit I, whatever its form.
  Char UnitAt(Integer I) const { return Narrow ? MTNarrowUnitsKv[NarrowChars()[I]] : WideChars()[I]; }
  // Whether two texts hold the same units, whatever the form of each.
  bool SameText(const TMTValueRefKv& B) const;
  // The value as a number: integers, floats, dates and currency (Booleans as -1 and 0); a text
  // or a variant through the variant's conversion.
  Double AsDouble() const;
  Variant ToVariant() const;
  // A reference to a variant's value (which must outlive it); a text variant reads in place.
  static TMTValueRefKv Of(const Variant& V);
};

// The order of DBVarCompareValue on the two values' variants (Null equals Null and comes first;
// texts by the user's collation; numbers of any kinds by value), without making the variants when
// both are of the kinds read in place.
TVariantRelationship CompareValueRefsKv(const TMTValueRefKv& A, const TMTValueRefKv& B);
