#pragma once
// Inside the storage unit only: how a record's values are packed, by field type, in one block.
//
// A set of values (a record's current values, or a copy of them kept for an edit or a change)
// is laid out by its layout, which the records list makes for its structure:
//   - the variant slots (values of kinds not packed: variant fields, BCDs, time stamps, byte
//     arrays, interfaces), 8-byte aligned (from the set's fifth byte);
//   - two state bits a field: a value, Null, Empty, or a value of another type than the field's
//     (written raw by SetValue; kept beside the record);
//   - the fixed slots, unaligned: 1 to 8 bytes for a number, a date or a Boolean, 2 for a text's
//     length (1 when every text field is declared at most 254 characters long; the first text's
//     0xFF or 0xFFFF: the texts are held out of line). A currency, a date or a double takes 4 bytes
//     (a currency's units, a date's day number, a double's hundredths: an amount kept as a float)
//     while the list's values of that field fit in them; a value that does not fit is kept beside
//     the record as an odd one, and a field whose values often do not fit takes 8 bytes in the
//     layouts made after. An integer of a record made whole takes 1, 2 or 3 bytes when its value
//     fits them, a date 2 when it is a whole day from 1899-12-30 to 2079-06-06 (a layout for each
//     such choice); one written later that does not is kept beside the record;
//   - the text room: the texts' characters one after another (a byte each in a narrow room, which
//     records whose texts are all of the narrow alphabet take), or, when they do not fit, a
//     pointer to a block of their own (UTF-16).
// A set of values starts 4 bytes past an 8-byte boundary, where a record's values begin.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/Records.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"
#include "kvlib/memtable/memtabledata/Values.h"

class TMTDataStructKv;
class TRecordsListKv;
class TMemoryRecordKv;

enum TPackedSlotKindKv : Byte {
  pskShortInt, pskByte, pskSmallint, pskWord, pskInteger, pskLongWord, pskInt64, pskSingle, pskDouble,
  pskCurrency, pskDate, pskBoolean, pskText, pskVariant,
  pskCurrency32,  // a currency of 32 bits of units
  pskDate32,      // a date of whole days, as its day number
  pskDouble32,    // a double of whole hundredths (an amount kept as a float), as their number
  pskInt24,       // an integer of 3 bytes
  pskDate16       // a date of whole days from 0 to 65535, as its day number
};

// Whether Value fits a slot of Kind for values of VarType: an integer's slot of 1, 2 or 3 bytes
// holds only what fits them; every other slot all its type's values (currencies and dates: below).
[[gnu::always_inline]] inline bool PackedIntFitsKv(TPackedSlotKindKv Kind, TVarType VarType, Int64 Value) {
  if (VarType != varInteger) return true;
  if (Kind == pskShortInt) return Value >= -128 && Value <= 127;
  if (Kind == pskSmallint) return Value >= -32768 && Value <= 32767;
  if (Kind == pskInt24) return Value >= -8388608 && Value <= 8388607;
  return true;
}
// A 3-byte integer's bytes (the low three of its 32 bits) and its value.
[[gnu::always_inline]] inline std::int32_t PackedInt24Kv(const Byte* S) {
  return std::int32_t(Cardinal(S[0]) << 8 | Cardinal(S[1]) << 16 | Cardinal(S[2]) << 24) >> 8;
}

// The value in a 4-byte slot of a currency or a date; false when it does not fit there.
[[gnu::always_inline]] inline bool PackedCurrency32Kv(Int64 Raw, std::int32_t& Out) {
  Out = std::int32_t(Raw);
  return Out == Raw;
}
// A double that is a whole number of hundredths: read back as that number over 100 it is the very
// same double (not -0).
[[gnu::always_inline]] inline bool PackedDouble32Kv(Double D, std::int32_t& Out) {
  const Double H = D * 100.0;
  if (!(H > -2147483648.0 && H < 2147483647.0)) return false;
  Out = std::int32_t(H < 0 ? H - 0.5 : H + 0.5);
  return Double(Out) / 100.0 == D && (Out != 0 || !std::signbit(D));
}
// The value in a 2-byte slot of a date: a whole day from 0 (1899-12-30) to 65535 (2079-06-06).
[[gnu::always_inline]] inline bool PackedDate16Kv(Double Date, std::uint16_t& Out) {
  if (!(Date >= 0 && Date <= 65535)) return false;
  Out = std::uint16_t(Date);
  return Double(Out) == Date && !std::signbit(Date);
}
[[gnu::always_inline]] inline bool PackedDate32Kv(Double Date, std::int32_t& Out) {
  // Not NaN, within the day numbers, no time of day, and not -0 (read back as 0).
  if (!(Date >= -2147483648.0 && Date <= 2147483647.0)) return false;
  Out = std::int32_t(Date);
  return Double(Out) == Date && (Out != 0 || !std::signbit(Date));
}

enum TPackedStateKv : Byte { pstValueKv = 0, pstNullKv = 1, pstEmptyKv = 2, pstOddKv = 3 };

// A stored text: UTF-16 units, or (Narrow) bytes of the narrow alphabet.
struct TPackedTextKv {
  const void* At = nullptr;
  size_t Size = 0;
  bool Narrow = false;
  size_t size() const { return Size; }
  // Its units (a narrow text's made wide in Scratch).
  std::wstring_view Wide(TMTWideScratchKv& Scratch) const {
    if (!Narrow) return {static_cast<const Char*>(At), Size};
    Char* To = Scratch.Room(Size);
    MTWidenKv(static_cast<const Byte*>(At), Size, To);
    return {To, Size};
  }
};

struct TPackedFieldKv {
  TPackedSlotKindKv Kind = pskVariant;
  TVarType VarType = varVariant;
  Word Offset = 0;  // of the slot in a set of values
  Word TextNo = 0;  // for a text: its place among the texts
  String GUID;      // the descriptor's identity, by which values follow their fields
};

class TRecordLayoutKv : public TRecordLayoutHeadKv {
 public:
  // A layout of AStruct's fields (none for a null structure), keeping ATextRoom bytes for texts (a
  // byte a character when ANarrowRoom); the currencies, dates and doubles among the first 64
  // fields in 4 bytes, but those of AWide's bits; the integers and dates of ASmall in fewer.
  TRecordLayoutKv(TRecordsListKv* AList, TMTDataStructKv* AStruct, Word ATextRoom, UInt64 AWide = 0,
                  bool ANarrowRoom = false, const TNarrowSlotsKv& ASmall = {});
  // A layout alike, of a number of its own.
  TRecordLayoutKv(const TRecordLayoutKv& Other);
  TRecordLayoutKv& operator=(const TRecordLayoutKv&) = delete;
  ~TRecordLayoutKv();

  Cardinal No = 0;  // its number, by which records name it
  // Never the same for two layouts of the process (numbers are given again): a reader that keeps
  // a field's place in the layout (TFieldPlaceKv) knows the layout by it.
  const UInt64 Serial;
  TRecordsListKv* List;
  TMTDataStructKv* Struct;
  Int64 Version;  // the structure's layout version it was made for
  std::vector<TPackedFieldKv> Fields;
  std::vector<Word> TextFields;  // field indexes of the texts, in order
  std::vector<Word> TextLengthsAt;  // the offsets of the texts' length slots, in order (read per text)
  Word VariantsAt = 0;  // the first variant slot
  Word VariantCount = 0;
  Word StatesAt = 0;
  Word TextRoomAt = 0;
  Word TextRoom = 0;  // at least 8 bytes when there are texts
  Word Size = 0;      // of a set of values
  Byte LengthBytes = 2;  // of a text's length slot
  UInt64 Narrow = 0;     // the fields (by bit) whose currency, date or double takes 4 bytes
  // The room holds its texts a byte a character, of the narrow alphabet (texts held out of line
  // are UTF-16 all the same).
  bool NarrowRoom = false;
  size_t RoomCharBytes() const { return NarrowRoom ? 1 : sizeof(Char); }
  // The integer fields (by bit, of the first 64, not auto-incremented) whose values take 1, 2 or 3
  // bytes, and the date fields whose values take 2.
  TNarrowSlotsKv Small;
  // The fields (by bit, of the first 64) whose integers, and whose dates, take 4 bytes: those a
  // fitted layout may narrow.
  UInt64 Int32Fields = 0, Date32Fields = 0;
  // An inline text's length is below it; the first text's length slot holds it when the texts are
  // held in a block of their own.
  Word LongTextMark() const { return LengthBytes == 1 ? 0xFF : 0xFFFF; }

  // The grain a record block of it ends on: the pool's 4 bytes, 8 with variants (kept aligned).
  size_t BlockGrain() const { return VariantCount ? 8 : 4; }
  Integer Count() const { return Integer(Fields.size()); }
  bool HasTexts() const { return !TextFields.empty(); }
  bool Current() const { return !Struct || Struct->GetLayoutVersion() == Version; }
};

// A set of values laid out by Layout at V. The operations never notify anybody.
class TPackedValuesKv {
 public:
  TPackedValuesKv(const TRecordLayoutKv* ALayout, Byte* AV) : L(ALayout), V(AV) {}

  // Fills fresh memory: every value Null.
  void Init();
  // Frees what the set holds outside itself (out-of-line texts) and ends its variants.
  void Done();
  // Copies Source (of the same layout) into this initialised set.
  void CopyFrom(const TPackedValuesKv& Source);
  // Copies Source's values, laid out by another layout of the same fields whose slots hold them
  // (nothing kept beside it), into this initialised set, value by value.
  void CopyAcross(const TPackedValuesKv& Source);

  // A field's index is never negative: unsigned, its place is a shift and a mask.
  [[gnu::always_inline]] TPackedStateKv State(Integer Field) const {
    return TPackedStateKv((V[L->StatesAt + Cardinal(Field) / 4] >> (Cardinal(Field) % 4 * 2)) & 3);
  }
  [[gnu::always_inline]] void SetState(Integer Field, TPackedStateKv S) {
    Byte& B = V[L->StatesAt + Cardinal(Field) / 4];
    B = Byte((B & ~(3u << (Cardinal(Field) % 4 * 2))) | (unsigned(S) << (Cardinal(Field) % 4 * 2)));
  }
  // The stored value in place; an odd one reads as Odd (the caller has it beside the record).
  TMTValueRefKv Ref(Integer Field, const Variant* Odd = nullptr) const;
  // Ref into R (freshly made), inline, for Null and the values of a row's usual slots (a 4- or
  // 8-byte number, a date, a text): how a row or a filter reads them without Ref's call; false
  // for the others (then Ref).
  [[gnu::always_inline]] inline bool RefInPlace(Integer Field, TMTValueRefKv& R) const;
  inline TPackedTextKv Text(Integer Field) const;
  // Whether the room holds the texts a byte a character (they are not held out of line).
  [[gnu::always_inline]] bool NarrowTexts() const { return L->NarrowRoom && !TextsOutOfLine(); }
  // Stores a value of the field's own type (or Null, or Empty). False for another type, or for a
  // value its 4-byte slot cannot hold: the caller keeps it beside the record and marks the field odd.
  bool Put(Integer Field, const Variant& Value);
  // The same for a value read in place (a text's characters are copied).
  bool PutRef(Integer Field, const TMTValueRefKv& Value);
  // PutRef of a number, date or Boolean of the field's type that its slot holds (the caller knows).
  [[gnu::always_inline]] inline void PutFixed(Integer Field, const TMTValueRefKv& R);
  // PutFixed's store into the slot at S of a field of Kind, the state left to the caller.
  [[gnu::always_inline]] static inline void StoreFixed(Byte* S, TPackedSlotKindKv Kind, const TMTValueRefKv& R);
  void PutNull(Integer Field) { SetNullLike(Field, pstNullKv); }
  void PutEmpty(Integer Field) { SetNullLike(Field, pstEmptyKv); }
  // The field holds a value kept elsewhere.
  void MarkOdd(Integer Field) { SetNullLike(Field, pstOddKv); }

  const TRecordLayoutKv* Layout() const { return L; }
  Byte* Data() const { return V; }
  // Inline, as Text: a filter asks it of every record it reads.
  [[gnu::always_inline]] bool TextsOutOfLine() const {
    return L->HasTexts() && InlineLength(0) == L->LongTextMark();
  }
  // Characters of text this set holds. Inline: a load asks it of every record.
  inline size_t TextChars() const;
  // Replaces several texts at once (by text number: New[T] where Given[T]; the others stay). Whatever
  // block they need is taken before any of them changes: the write fails whole or not at all. The
  // fields' states are the caller's.
  void PutTexts(const std::wstring_view* New, const Byte* Given);
  // Every text anew (New[T] by text number) when they all fit the room and the set holds its texts
  // there; false, and nothing changed, when they do not (then PutTexts). Narrowable: the caller
  // found them all of the narrow alphabet. Bytes (by text number, may be null): a text's bytes
  // narrowed already, copied rather than narrowed again.
  bool PutTextsInRoom(const std::wstring_view* New, bool Narrowable = false, const Byte* const* Bytes = nullptr);

 private:
  Variant& VariantAt(Integer Field) const { return *reinterpret_cast<Variant*>(V + L->Fields[size_t(Field)].Offset); }
  void SetNullLike(Integer Field, TPackedStateKv S);
  // Replaces text TextNo with S (the other texts stay).
  void PutText(Integer TextNo, std::wstring_view S);
  // Where this set's own characters lie (its room or its texts' block), as [first byte, end): a
  // text written from them (a view GetValueRef gave) is copied first, as the write moves them.
  std::pair<uintptr_t, uintptr_t> OwnChars() const;
  static bool Within(std::wstring_view S, std::pair<uintptr_t, uintptr_t> Own) {
    return !S.empty() && reinterpret_cast<uintptr_t>(S.data()) - Own.first < Own.second - Own.first;
  }
  // Writes every text anew into the room, one after another (they fit there, of the narrow
  // alphabet in a narrow room; Bytes as PutTextsInRoom's).
  void WriteTextsInRoom(const std::wstring_view* New, const Byte* const* Bytes = nullptr);
  // Whether texts of Total characters, each below the length mark, fit the room: in a narrow room,
  // when each is of the narrow alphabet.
  bool RoomTakes(const std::wstring_view* Texts, size_t Total) const;
  // Texts laid out anew, from texts that do not lie in this set: in the room when they fit, else
  // in a block of their own. For a narrow room, whose texts are not read in place while they move.
  void LayOutAnew(const std::wstring_view* Texts);
  // Every text as UTF-16, copied: a narrow room's texts are rewritten from such copies.
  void CopyTexts(std::vector<String>& Copies, std::vector<std::wstring_view>& Views) const;
  // Lays Texts (one a text field, Total characters) out anew: in the room when they fit, else in a
  // block of their own.
  void GatherTexts(const std::wstring_view* Texts, size_t Total, bool Fits);
  // Writes Texts (Bytes of a block's) over the texts' own block when it has the room; false, and
  // nothing changed, when it has not. Cannot fail otherwise.
  bool RewriteBlock(void* Block, const std::wstring_view* Texts, size_t Bytes);
  [[gnu::always_inline]] Word InlineLength(Integer TextNo) const {
    const Byte* S = V + L->TextLengthsAt[size_t(TextNo)];
    if (L->LengthBytes == 1) return *S;
    Word N;
    std::memcpy(&N, S, sizeof(N));
    return N;
  }
  void SetInlineLength(Integer TextNo, Word N) {
    Byte* S = V + L->TextLengthsAt[size_t(TextNo)];
    if (L->LengthBytes == 1) *S = Byte(N);
    else std::memcpy(S, &N, sizeof(N));
  }
  // Text() of a set whose texts are held in a block of their own.
  std::wstring_view BlockText(Integer Field) const;
  // The units of a text where they are UTF-16 (out of line, or a room that is not narrow).
  std::wstring_view WideText(Integer Field) const {
    const TPackedTextKv T = Text(Field);
    return {static_cast<const Char*>(T.At), T.Size};
  }

  const TRecordLayoutKv* L;
  Byte* V;
};

// Inline: the dataset reads a row's texts one after another through it.
[[gnu::always_inline]] inline TPackedTextKv TPackedValuesKv::Text(Integer Field) const {
  if (TextsOutOfLine()) {
    const std::wstring_view B = BlockText(Field);
    return {B.data(), B.size(), false};
  }
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  size_t At = 0;
  for (Word T = 0; T < P.TextNo; ++T) At += InlineLength(T);
  return {V + L->TextRoomAt + At * L->RoomCharBytes(), InlineLength(P.TextNo), L->NarrowRoom};
}

inline size_t TPackedValuesKv::TextChars() const {
  size_t N = 0;
  if (TextsOutOfLine()) {
    for (Word F : L->TextFields) N += Text(F).size();
  } else {
    // In the room: their lengths alone.
    for (size_t T = 0; T < L->TextFields.size(); ++T) N += InlineLength(Integer(T));
  }
  return N;
}

[[gnu::always_inline]] inline void TPackedValuesKv::PutFixed(Integer Field, const TMTValueRefKv& R) {
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  StoreFixed(V + P.Offset, P.Kind, R);
  SetState(Field, pstValueKv);
}

[[gnu::always_inline]] inline void TPackedValuesKv::StoreFixed(Byte* S, TPackedSlotKindKv Kind, const TMTValueRefKv& R) {
  auto Store = [S](auto X) { std::memcpy(S, &X, sizeof(X)); };
  switch (Kind) {
    case pskShortInt: Store(std::int8_t(R.Int)); break;
    case pskByte: Store(std::uint8_t(R.Int)); break;
    case pskSmallint: Store(std::int16_t(R.Int)); break;
    case pskInt24: {
      const std::int32_t X = std::int32_t(R.Int);
      S[0] = Byte(X);
      S[1] = Byte(X >> 8);
      S[2] = Byte(X >> 16);
      break;
    }
    case pskDate16: Store(std::uint16_t(R.Float)); break;
    case pskWord: Store(std::uint16_t(R.Int)); break;
    case pskInteger: case pskCurrency32: Store(std::int32_t(R.Int)); break;
    case pskLongWord: Store(std::uint32_t(R.Int)); break;
    case pskInt64: case pskCurrency: Store(R.Int); break;
    case pskSingle: Store(Single(R.Float)); break;
    case pskDouble: case pskDate: Store(R.Float); break;
    case pskDate32: Store(std::int32_t(R.Float)); break;
    case pskDouble32: {
      std::int32_t X;
      PackedDouble32Kv(R.Float, X);
      Store(X);
      break;
    }
    case pskBoolean: *S = R.Bool ? 1 : 0; break;
    case pskText: case pskVariant: break;
  }
}

[[gnu::always_inline]] inline bool TFieldPlaceKv::Of(const TRecordLayoutKv* L) const { return FSerial == L->Serial; }

inline TRecordLayoutKv* TMemoryRecordKv::Layout() const {
  return static_cast<TRecordLayoutKv*>(TRecordLayoutNosKv::Table[LayoutNo()]);
}

inline void TMemoryRecordKv::SetLayout(const TRecordLayoutKv* L) {
  static_assert(TRecordLayoutNosKv::Capacity - 1 <= LayoutNoMask, "a layout's number fits below the slot hint");
  FLayoutWord = (FLayoutWord & ~LayoutNoMask) | (L ? L->No : 0);
}

[[gnu::always_inline]] inline bool TMemoryRecordKv::PlainValues(TPackedValuesKv& Out) const {
  const TRecordLayoutKv* L = Layout();
  if (HasChanges() || !L || !L->Current()) return false;
  Out = TPackedValuesKv(L, ValuesOut() ? ValuesData() : InlineValues());
  return true;
}

[[gnu::always_inline]] inline const Byte* TMemoryRecordKv::CurrentSlot(Integer FieldIndex, TPackedSlotKindKv& Kind,
                                                                       TPackedStateKv& State) const {
  const TRecordLayoutKv* L = Layout();
  // Nothing kept beside the record, its values in its own block, laid out as the structure is now.
  if (FPlace >> HasChangesBit & 3 || !L || size_t(FieldIndex) >= L->Fields.size() || !L->Current()) return nullptr;
  const TPackedFieldKv& P = L->Fields[size_t(FieldIndex)];
  Kind = P.Kind;
  State = TPackedValuesKv(L, InlineValues()).State(FieldIndex);
  return InlineValues() + P.Offset;
}

// A scalar slot's value at S into R; false for a kind not read in place (a text, a variant).
[[gnu::always_inline]] inline bool ScalarRefKv(TPackedSlotKindKv Kind, const Byte* S, TMTValueRefKv& R) {
  auto Load = [S](auto X) {
    std::memcpy(&X, S, sizeof(X));
    return X;
  };
  switch (Kind) {
    case pskInteger: R.Kind = mvkIntegerKv; R.Int = Load(std::int32_t()); return true;
    case pskShortInt: R.Kind = mvkIntegerKv; R.Int = Load(std::int8_t()); return true;
    case pskSmallint: R.Kind = mvkIntegerKv; R.Int = Load(std::int16_t()); return true;
    case pskInt24: R.Kind = mvkIntegerKv; R.Int = PackedInt24Kv(S); return true;
    case pskDate16: R.Kind = mvkDateKv; R.Float = Load(std::uint16_t()); return true;
    case pskInt64: R.Kind = mvkIntegerKv; R.Int = Load(Int64()); return true;
    case pskDouble: R.Kind = mvkFloatKv; R.Float = Load(Double()); return true;
    case pskDate: R.Kind = mvkDateKv; R.Float = Load(Double()); return true;
    case pskCurrency: R.Kind = mvkCurrencyKv; R.Int = Load(Int64()); return true;
    case pskCurrency32: R.Kind = mvkCurrencyKv; R.Int = Load(std::int32_t()); return true;
    case pskDate32: R.Kind = mvkDateKv; R.Float = Load(std::int32_t()); return true;
    case pskDouble32: R.Kind = mvkFloatKv; R.Float = Load(std::int32_t()) / 100.0; return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline bool TPackedValuesKv::RefInPlace(Integer Field, TMTValueRefKv& R) const {
  TPackedStateKv State = this->State(Field);
  if (State == pstNullKv) return true;
  if (State != pstValueKv) return false;
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  R.VarType = P.VarType;
  if (P.Kind != pskText) return ScalarRefKv(P.Kind, V + P.Offset, R);
  const TPackedTextKv T = Text(Field);
  R.Kind = mvkTextKv;
  R.Chars = T.At;
  R.Length = Integer(T.Size);
  R.Narrow = T.Narrow;
  return true;
}

[[gnu::always_inline]] inline TMTValueRefKv TMemoryRecordKv::CurrentValueRef(Integer FieldIndex) {
  TPackedSlotKindKv Kind;
  TPackedStateKv State;
  TMTValueRefKv R;
  if (CurrentSlot(FieldIndex, Kind, State) && TPackedValuesKv(Layout(), InlineValues()).RefInPlace(FieldIndex, R))
    return R;
  return GetValueRef(FieldIndex);
}

[[gnu::always_inline]] inline bool TFieldPlaceKv::RefInPlace(const Byte* V, TMTValueRefKv& R) const {
  TPackedStateKv State = TPackedStateKv(V[FStateAt] >> FStateShift & 3);
  if (State == pstNullKv) return true;
  if (State != pstValueKv) return false;
  const Byte* S = V + FOffset;
  R.VarType = FVarType;
  if (FKind != pskText) return ScalarRefKv(FKind, S, R);
  // The room holds the first text's characters first, unless the texts are held out of line.
  if (!FFirstText) return false;
  Word N = *S;
  if (FLengthBytes != 1) std::memcpy(&N, S, sizeof(N));
  if (N == FLongTextMark) return false;
  R.Kind = mvkTextKv;
  R.Chars = V + FTextRoomAt;
  R.Length = N;
  R.Narrow = FNarrowRoom;
  return true;
}

[[gnu::always_inline]] inline TMTValueRefKv TMemoryRecordKv::CurrentValueRef(Integer FieldIndex, TFieldPlaceKv& Place) {
  const TRecordLayoutKv* L = Layout();
  TMTValueRefKv R;
  if (!(FPlace >> HasChangesBit & 3) && L && L->Current() && (Place.Of(L) || Place.Find(L, FieldIndex)) &&
      (Place.RefInPlace(InlineValues(), R) || TPackedValuesKv(L, InlineValues()).RefInPlace(FieldIndex, R)))
    return R;
  return GetValueRef(FieldIndex);
}

// A set of values of its own (a copy kept for an edit or a change): one block of the pool, its
// layout first and the values 4 bytes past an 8-byte boundary, as in a record.
class TValuesCopyKv {
 public:
  // A copy of Source, or a set of Nulls when Source is null.
  static TValuesCopyKv* Make(const TRecordLayoutKv* ALayout, const TPackedValuesKv* Source);
  static void operator delete(TValuesCopyKv* P, std::destroying_delete_t) noexcept;
  TValuesCopyKv(const TValuesCopyKv&) = delete;
  TValuesCopyKv& operator=(const TValuesCopyKv&) = delete;
  TPackedValuesKv Values() const { return {FLayout, reinterpret_cast<Byte*>(const_cast<TValuesCopyKv*>(this)) + Lead}; }
  const TRecordLayoutKv* Layout() const { return FLayout; }

 private:
  static constexpr size_t Lead = sizeof(void*) + 4;  // to the values, past the layout
  explicit TValuesCopyKv(const TRecordLayoutKv* ALayout) : FLayout(ALayout) {}
  ~TValuesCopyKv();
  // Its delete destroys through operator delete; some compilers still check the destructor here.
  friend struct TValuesCopyDeleteKv;
  const TRecordLayoutKv* FLayout;
};
struct TValuesCopyDeleteKv {
  void operator()(TValuesCopyKv* P) const noexcept { delete P; }
};
using TValuesCopyPtrKv = std::unique_ptr<TValuesCopyKv, TValuesCopyDeleteKv>;

// What a record keeps only while it is edited, changed under cached updates, refused by an applier
// or holding a value of another type than its field's: made when first needed, so that a record
// that is only browsed stays small. Its records list keeps it for the record.
struct TMemoryRecordKv::TChanges {
  struct TOdd {
    TValueSet Set;
    Integer Field;
    Variant Value;
  };
  TValuesCopyPtrKv TmpOld;      // the pre-edit copy
  TValuesCopyPtrKv Old;         // the values before the first cached modification
  TValuesCopyPtrKv RefreshOld;  // the values before a refresh, for the indexes alone
  std::unique_ptr<TUpdateErrorKv> UpdateError;
  Integer UpdateIndex = -1;
  std::vector<TOdd> Odd;
  bool Empty() const { return !TmpOld && !Old && !RefreshOld && !UpdateError && UpdateIndex < 0 && Odd.empty(); }
};

// Records read and not yet in a list, in blocks of the storage's pool: a pointer array as large
// as a big table's would be fresh memory, slow to touch, on every read. Frees what it still holds.
class TRecordsListKv::TReadRecords {
 public:
  TReadRecords() = default;
  TReadRecords(const TReadRecords&) = delete;
  TReadRecords& operator=(const TReadRecords&) = delete;
  ~TReadRecords() {
    for (size_t I = 0; I < FCount; ++I)
      if (FChunks[I / ChunkSize]) delete Slot(I);
    for (TMemoryRecordKv** Chunk : FChunks)
      if (Chunk) MemTableFreeKv(Chunk, ChunkBytes);
  }
  // Takes the record over.
  void Add(std::unique_ptr<TMemoryRecordKv>& Rec) {
    Reserve();
    Slot(FCount++) = Rec.release();
  }
  size_t Count() const { return FCount; }
  TMemoryRecordKv* Peek(size_t I) { return Slot(I); }
  // Hands the record over: this no longer frees it.
  TMemoryRecordKv* Take(size_t I) { return std::exchange(Slot(I), nullptr); }
  // Take of records taken in turn, from the first: a chunk goes back to the pool once its last
  // record is taken, and the list's chunks the records go to take its memory meanwhile (a large
  // read does not hold both at once). Records after I may still be peeked.
  TMemoryRecordKv* TakeInTurn(size_t I) {
    TMemoryRecordKv* Rec = Take(I);
    if ((I + 1) % ChunkSize == 0 || I + 1 == FCount) {
      MemTableFreeKv(FChunks[I / ChunkSize], ChunkBytes);
      FChunks[I / ChunkSize] = nullptr;
    }
    return Rec;
  }
  // A chunk of the size of the list's own, whose memory it serves next.
  static constexpr size_t ChunkSize = 126, ChunkBytes = ChunkSize * sizeof(TMemoryRecordKv*);

 private:
  void Reserve() {
    if (FCount % ChunkSize != 0) return;
    auto* Chunk = static_cast<TMemoryRecordKv**>(MemTableAllocKv(ChunkBytes));
    TMTScopeExitKv Undo([Chunk] { MemTableFreeKv(Chunk, ChunkBytes); });
    FChunks.push_back(Chunk);
    Undo.Dismiss();
  }
  TMemoryRecordKv*& Slot(size_t I) { return FChunks[I / ChunkSize][I % ChunkSize]; }
  std::vector<TMemoryRecordKv**> FChunks;
  size_t FCount = 0;
};

// A run of records in order; records know their chunk by its number.
struct TRecordsListKv::TChunk {
  static constexpr Integer Capacity = 124;  // a chunk fills one block of the pool's largest class
  Integer Ordinal = 0;
  Cardinal Id = 0;
  Integer Count = 0;
  TMemoryRecordKv* Items[Capacity];
  static_assert(Capacity <= 1 << (32 - TMemoryRecordKv::SlotHintShift), "a record's slot hint names every slot");
  static void* operator new(size_t Size) { return MemTableAllocKv(Size); }
  static void operator delete(void* P, size_t Size) noexcept { MemTableFreeKv(P, Size); }
};
