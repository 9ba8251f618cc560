/*
 * Works out where each field of a record sits in one packed run of bytes, and reads and writes
 * values in such runs. A layout places the variants first, then two state bits a field, then the
 * fixed slots and text lengths back to back, and last a room for characters. The texts lie one
 * after another in that room; when they do not fit, all move to one allocated block whose pointer
 * takes the room's first bytes, and the first text's length becomes a mark. A set needs Init
 * before its first use and Done before its memory goes. Layouts also draw numbers from a shared,
 * locked table.
 */
#include "kvlib/memtable/memtabledata/RecordLayout.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "kvlib/memtable/memtabledata/DataFields.h"

namespace {


// Gives the slot at its full width; the layout's constructor may narrow it afterwards. A type not
// named here is kept as a whole Variant.
TPackedSlotKindKv PackedKindOf(TVarType T) {
  switch (T) {
    case varShortInt: return pskShortInt;
    case varByte: return pskByte;
    case varSmallint: return pskSmallint;
    case varWord: return pskWord;
    case varInteger: return pskInteger;
    case varLongWord: return pskLongWord;
    case varInt64: return pskInt64;
    case varSingle: return pskSingle;
    case varDouble: return pskDouble;
    case varCurrency: return pskCurrency;
    case varDate: return pskDate;
    case varBoolean: return pskBoolean;
    case varOleStr: case varString: case varUString: return pskText;
    default: return pskVariant;
  }
}

// The default of 8 covers Int64, Double, Date and Currency at full width. For a text the layout
// takes LengthBytes instead of the 2 answered here.
Word PackedSlotBytes(TPackedSlotKindKv K) {
  switch (K) {
    case pskShortInt: case pskByte: case pskBoolean: return 1;
    case pskSmallint: case pskWord: case pskText: case pskDate16: return 2;
    case pskInt24: return 3;
    case pskInteger: case pskLongWord: case pskSingle: case pskCurrency32: case pskDate32: case pskDouble32: return 4;
    case pskVariant: return sizeof(Variant);
    default: return 8;
  }
}

// Slots follow each other without padding, so a value may start at an odd address; copying its
// bytes avoids a misaligned typed read.
template <class T>
T PackedLoad(const Byte* P) {
  T X;
  std::memcpy(&X, P, sizeof(X));
  return X;
}

template <class T>
void PackedStore(Byte* P, T X) {
  std::memcpy(P, &X, sizeof(X));
}

// A currency's units or a date's day number into a 4-byte slot; false when it does not fit there.
bool StoreCurrency32(Byte* P, Int64 Raw) {
  std::int32_t X;
  if (!PackedCurrency32Kv(Raw, X)) return false;
  PackedStore(P, X);
  return true;
}
bool StoreDate32(Byte* P, Double Date) {
  std::int32_t X;
  if (!PackedDate32Kv(Date, X)) return false;
  PackedStore(P, X);
  return true;
}
// The slot counts hundredths: Ref divides by 100, so a stored 1234 reads as 12.34.
bool StoreDouble32(Byte* P, Double D) {
  std::int32_t X;
  if (!PackedDouble32Kv(D, X)) return false;
  PackedStore(P, X);
  return true;
}

// A block of texts held out of line: its size, then each text's length, then the characters.
struct TPackedTextBlock {
  // The size the block was allocated with, which the freeing call needs back. It may exceed what
  // the texts take, and RewriteBlock uses the difference.
  Cardinal Bytes;
  Cardinal Count;
  Cardinal* Lengths() { return reinterpret_cast<Cardinal*>(this + 1); }
  // The characters start behind Count lengths, so Count must be set before this is called.
  Char* Chars() { return reinterpret_cast<Char*>(Lengths() + Count); }
  // For 3 texts of 10 characters in all: the two header fields, 3 lengths, then 10 * sizeof(Char)
  // bytes. The texts have no terminators.
  static size_t BytesFor(size_t Count, size_t Chars) {
    return sizeof(TPackedTextBlock) + Count * sizeof(Cardinal) + Chars * sizeof(Char);
  }
};

}  // namespace

// ---- The layout ---------------------------------------------------------------------------------

namespace {
// Serials are not reused, unlike layout numbers, so one still tells a layout from a later one.
// Relaxed order is enough, since only distinct values matter.
std::atomic<UInt64> NextLayoutSerial{1};
UInt64 NewLayoutSerial() { return NextLayoutSerial.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

TRecordLayoutKv::TRecordLayoutKv(TRecordsListKv* AList, TMTDataStructKv* AStruct, Word ATextRoom, UInt64 AWide,
                                 bool ANarrowRoom, const TNarrowSlotsKv& ASmall)
    : Serial(NewLayoutSerial()), List(AList), Struct(AStruct), Version(AStruct ? AStruct->GetLayoutVersion() : 0) {
  Integer N = AStruct ? AStruct->GetCount() : 0;
  Fields.resize(size_t(N));
  for (Integer I = 0; I < N; ++I) {
    TMTDataFieldKv* F = AStruct->GetDataField(I);
    TPackedFieldKv& P = Fields[size_t(I)];
    P.VarType = F->VarDataType();
    P.Kind = PackedKindOf(P.VarType);
    // Currency, date and double fields go to 4 bytes unless their AWide bit asks for the full 8.
    // Narrow records which ones did.
    if ((P.Kind == pskCurrency || P.Kind == pskDate || P.Kind == pskDouble) && I < 64 && !(AWide >> I & 1)) {
      P.Kind = P.Kind == pskCurrency ? pskCurrency32 : P.Kind == pskDate ? pskDate32 : pskDouble32;
      Narrow |= UInt64(1) << I;
      // Two-byte dates are a further step from the 4-byte ones, so a field with its Narrow bit set
      // may have its Day16 bit set too.
      if (P.Kind == pskDate32 && ASmall.Day16 >> I & 1) {
        P.Kind = pskDate16;
        Small.Day16 |= UInt64(1) << I;
      }
    }
    // Integers shrink only on request, and the smallest size asked for wins: with both the Int8
    // and Int16 bits set the slot is one byte. Auto-increment fields keep 4 bytes.
    if (P.Kind == pskInteger && P.VarType == varInteger && I < 64 && !(AWide >> I & 1) && !F->GetAutoIncrement() &&
        F->GetDataType() != ftAutoInc) {
      if (ASmall.Int8 >> I & 1) {
        P.Kind = pskShortInt;
        Small.Int8 |= UInt64(1) << I;
      } else if (ASmall.Int16 >> I & 1) {
        P.Kind = pskSmallint;
        Small.Int16 |= UInt64(1) << I;
      } else if (ASmall.Int24 >> I & 1) {
        P.Kind = pskInt24;
        Small.Int24 |= UInt64(1) << I;
      }
    }
    P.GUID = F->GetGUID();
    if (P.Kind == pskVariant) ++VariantCount;
    if (P.Kind == pskText) {
      // A text's number is its place among the text fields alone. Characters and lengths are kept
      // in this order, and the first text, number 0, carries the out-of-line mark.
      P.TextNo = Word(TextFields.size());
      TextFields.push_back(Word(I));
    }
  }
  // Texts declared short keep their lengths in a byte (a longer one goes out of line).
  bool ShortTexts = HasTexts();
  // One text field with no size, or with a size of 255 or more, gives all of them two-byte
  // lengths.
  for (Word T : TextFields) {
    Integer Size = AStruct->GetDataField(T)->GetSize();
    ShortTexts = ShortTexts && Size > 0 && Size < 0xFF;
  }
  LengthBytes = ShortTexts ? 1 : 2;
  // A set of values starts 4 bytes past an 8-byte boundary: the variants first, from the next one.
  Word At = VariantCount ? 4 : 0;
  VariantsAt = At;
  for (TPackedFieldKv& P : Fields)
    if (P.Kind == pskVariant) {
      P.Offset = At;
      At = Word(At + sizeof(Variant));
    }
  // Four fields share a byte, rounded up: 5 fields take 2 bytes. CopyFrom copies everything from
  // here to TextRoomAt in one go, so the variants must stay before this point and the room behind
  // the slots.
  StatesAt = At;
  At = Word(At + (N + 3) / 4);
  // With an integer, a short text and a 4-byte currency and no variants, the states take byte 0,
  // the integer starts at 1, the text's one-byte length is at 5, the currency at 6, and the room
  // begins at 10.
  for (TPackedFieldKv& P : Fields)
    if (P.Kind != pskVariant) {
      P.Offset = At;
      At = Word(At + (P.Kind == pskText ? LengthBytes : PackedSlotBytes(P.Kind)));
    }
  for (Word T : TextFields) TextLengthsAt.push_back(Fields[T].Offset);
  // Built from the final kinds, so a field narrowed further, to Int24 or Day16 for instance, is
  // left out. Fields from 64 on have no bit.
  for (size_t I = 0; I < Fields.size() && I < 64; ++I) {
    if (Fields[I].Kind == pskInteger) Int32Fields |= UInt64(1) << I;
    if (Fields[I].Kind == pskDate32) Date32Fields |= UInt64(1) << I;
  }
  TextRoomAt = At;
  // The room is never smaller than a pointer, because the address of an out-of-line block is
  // stored in it.
  TextRoom = HasTexts() ? std::max<Word>(ATextRoom, sizeof(void*)) : 0;
  NarrowRoom = ANarrowRoom && HasTexts();
  Size = Word(At + TextRoom);
  No = TRecordLayoutNosKv::Take(this);  // last: a constructor that raises leaves no number behind
}

// The copy takes over the offsets but gets its own serial and number. With a shared number, both
// destructors would give it back and two later layouts could receive it at once.
TRecordLayoutKv::TRecordLayoutKv(const TRecordLayoutKv& Other)
    : TRecordLayoutHeadKv(Other), Serial(NewLayoutSerial()), List(Other.List), Struct(Other.Struct), Version(Other.Version),
      Fields(Other.Fields), TextFields(Other.TextFields), TextLengthsAt(Other.TextLengthsAt), VariantsAt(Other.VariantsAt),
      VariantCount(Other.VariantCount), StatesAt(Other.StatesAt), TextRoomAt(Other.TextRoomAt),
      TextRoom(Other.TextRoom), Size(Other.Size), LengthBytes(Other.LengthBytes), Narrow(Other.Narrow),
      NarrowRoom(Other.NarrowRoom), Small(Other.Small), Int32Fields(Other.Int32Fields), Date32Fields(Other.Date32Fields) {
  No = TRecordLayoutNosKv::Take(this);
}

TRecordLayoutKv::~TRecordLayoutKv() { TRecordLayoutNosKv::Give(No); }

// Copies what is needed to reach one field without going through the layout's vectors again. The
// result holds only for the layout whose serial it keeps. A field out of range answers false and
// leaves the earlier place as it was.
bool TFieldPlaceKv::Find(const TRecordLayoutKv* L, Integer Field) {
  if (Field < 0 || Field >= L->Count()) return false;
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  FSerial = L->Serial;
  FOffset = P.Offset;
  // Field 6 has its state in the second state byte (6 / 4 = 1), shifted by 4 bits (6 % 4 * 2).
  FStateAt = Word(L->StatesAt + Cardinal(Field) / 4);
  FStateShift = Byte(Cardinal(Field) % 4 * 2);
  FKind = P.Kind;
  // The first text is singled out because its length slot also tells whether the texts are out of
  // line.
  FFirstText = P.Kind == pskText && P.TextNo == 0;
  FVarType = P.VarType;
  FLengthBytes = L->LengthBytes;
  FLongTextMark = L->LongTextMark();
  FTextRoomAt = L->TextRoomAt;
  FNarrowRoom = L->NarrowRoom;
  return true;
}

// ---- Layout numbers

namespace {

// Lock guards the numbers here and the writes to Table, so a number and its table entry change
// together.
struct TRecordLayoutNosFree {
  std::mutex Lock;
  // Numbers given back, handed out again from the end before a fresh one is used.
  std::vector<Cardinal> Given;
  Cardinal Next = 1;  // number 0 is none
};

TRecordLayoutNosFree& RecordLayoutNosFree() {
  static TRecordLayoutNosFree* F = new TRecordLayoutNosFree();  // never freed: layouts may outlive static destruction
  return *F;
}

}  // namespace

TRecordLayoutHeadKv* TRecordLayoutNosKv::Table[TRecordLayoutNosKv::Capacity];

// Hands out numbers from 1 to Capacity - 1 and enters L in the table under the same lock. Raises
// when none is left, before the table is touched.
Cardinal TRecordLayoutNosKv::Take(TRecordLayoutHeadKv* L) {
  TRecordLayoutNosFree& F = RecordLayoutNosFree();
  std::lock_guard<std::mutex> Guard(F.Lock);
  Cardinal No;
  if (!F.Given.empty()) {
    No = F.Given.back();
    F.Given.pop_back();
  } else {
    if (F.Next >= Capacity) throw Exception(L"Too many record layouts.");
    No = F.Next++;
  }
  Table[No] = L;
  return No;
}

// Clears the table entry before the number can be taken again; the other way round, a new layout's
// entry could be wiped. Number 0 stands for none and is ignored.
void TRecordLayoutNosKv::Give(Cardinal No) noexcept {
  if (No == 0) return;
  TRecordLayoutNosFree& F = RecordLayoutNosFree();
  std::lock_guard<std::mutex> Guard(F.Lock);
  // Done ahead of push_back, which may fail for want of memory: the entry is then gone all the
  // same.
  Table[No] = nullptr;
  try {
    F.Given.push_back(No);
  } catch (...) {
    // The number stays unused.
  }
}

// ---- A set of values ----------------------------------------------------------------------------

void TPackedValuesKv::Init() {
  // Treats V as raw memory: variants or a text block still held there would be lost, so a set in
  // use needs Done first. The text lengths start at zero, which means every text is empty and in
  // the room.
  MTZeroBytesKv(V, L->Size);
  if (L->VariantCount)
    for (const TPackedFieldKv& P : L->Fields)
      if (P.Kind == pskVariant) new (V + P.Offset) Variant();
  // Two bits a field, 01: Null.
  size_t States = size_t((L->Count() + 3) / 4);
  // Eight bytes of states cover up to 32 fields, and a short copy then does the work. Each 0x55
  // byte is 01 four times; spare bits of the last byte are set as well and belong to no field.
  if (States <= 8) {
    UInt64 Nulls = 0x5555555555555555ull;
    CopyShortBytes(V + L->StatesAt, &Nulls, States);
  } else {
    std::memset(V + L->StatesAt, 0x55, States);
  }
}

// Gives back what the set owns: the block of texts, if there is one, and the variants. The
// variants are gone afterwards, so Init must run before the set is used again.
void TPackedValuesKv::Done() {
  if (TextsOutOfLine()) {
    auto* B = PackedLoad<TPackedTextBlock*>(V + L->TextRoomAt);
    MemTableFreeKv(B, B->Bytes);
    // Takes the mark away, so that the freed block is no longer found through the room.
    SetInlineLength(0, 0);
  }
  if (L->VariantCount)
    for (const TPackedFieldKv& P : L->Fields)
      if (P.Kind == pskVariant) VariantAt(Integer(&P - L->Fields.data())).~Variant();
}

// Source must be a different set whose slots lie at the same offsets: its bytes are read at this
// layout's places, and Done drops this set's own values before anything is read.
void TPackedValuesKv::CopyFrom(const TPackedValuesKv& Source) {
  // The fixed part byte for byte; variants and texts by their own rules.
  Done();
  Init();
  // Covers states, fixed slots and text lengths. The variants lie before this stretch and the room
  // behind it, so neither is copied as bytes, which would leave two sets owning the same memory.
  std::memcpy(V + L->StatesAt, Source.V + L->StatesAt, size_t(L->TextRoomAt - L->StatesAt));
  for (Integer I = 0; I < L->Count(); ++I) {
    const TPackedFieldKv& P = L->Fields[size_t(I)];
    if (P.Kind == pskVariant && Source.State(I) == pstValueKv) VariantAt(I) = Source.VariantAt(I);
  }
  if (L->HasTexts()) {
    // The lengths just copied describe Source's texts, and the first may be the out-of-line mark,
    // while this room is still empty. Left in place, they would make PutText take zero bytes for a
    // block's address.
    for (Word T = 0; T < L->TextFields.size(); ++T) SetInlineLength(T, 0);
    // When either side deals in one-byte characters, the texts go through wide copies and are laid
    // out in a single step.
    if (L->NarrowRoom || Source.NarrowTexts()) {
      std::vector<String> Copies;
      std::vector<std::wstring_view> Views;
      Source.CopyTexts(Copies, Views);
      LayOutAnew(Views.data());
      return;
    }
    // The lengths are zero, so each text lands behind those already put. The first one that does
    // not fit sends them all to a block.
    for (Word T = 0; T < L->TextFields.size(); ++T) PutText(T, Source.WideText(L->TextFields[T]));
  }
}

// Copies field by field, so the two layouts may differ in slot widths and offsets, but fields and
// text fields must correspond in number and order. This set must be fresh from Init: Null fields
// are passed over, not written.
void TPackedValuesKv::CopyAcross(const TPackedValuesKv& Source) {
  for (Integer I = 0; I < L->Count(); ++I) {
    const TPackedFieldKv& P = L->Fields[size_t(I)];
    switch (Source.State(I)) {
      // An odd value has no content in the set itself, so its field stays Null here.
      case pstNullKv: case pstOddKv:
        break;
      case pstEmptyKv:
        PutEmpty(I);
        break;
      case pstValueKv:
        if (P.Kind == pskVariant) {
          VariantAt(I) = Source.VariantAt(I);
          SetState(I, pstValueKv);
        } else if (P.Kind == pskText) {
          // Only the state for now; the characters follow together below, so that at most one
          // block is allocated.
          SetState(I, pstValueKv);
        } else {
          // No range check is made here: each value must fit the slot this layout has for it.
          PutFixed(I, Source.Ref(I));
        }
        break;
    }
  }
  if (L->HasTexts()) {
    std::vector<String> Copies;
    std::vector<std::wstring_view> Views;
    Source.CopyTexts(Copies, Views);
    LayOutAnew(Views.data());
  }
}

// Fills Copies with wide copies of all the texts and points Views at them, so the room or block
// may then be overwritten. The views hold only while Copies lives and is not resized.
void TPackedValuesKv::CopyTexts(std::vector<String>& Copies, std::vector<std::wstring_view>& Views) const {
  const size_t N = L->TextFields.size();
  // Sized once before any view is taken: growing it later would move the strings, and the
  // characters of short ones with them.
  Copies.resize(N);
  Views.resize(N);
  for (size_t T = 0; T < N; ++T) {
    const TPackedTextKv X = Text(L->TextFields[T]);
    Copies[T].resize(X.Size);
    if (X.Narrow) MTWidenKv(static_cast<const Byte*>(X.At), X.Size, Copies[T].data());
    else if (X.Size) std::memcpy(Copies[T].data(), X.At, X.Size * sizeof(Char));
    Views[T] = Copies[T];
  }
}

// Total must be the sum of the sizes in Texts. In a narrow room a character takes one byte, so 24
// bytes hold 24 characters, provided every one of them can be narrowed.
bool TPackedValuesKv::RoomTakes(const std::wstring_view* Texts, size_t Total) const {
  if (Total * L->RoomCharBytes() > L->TextRoom) return false;
  // A length equal to the mark would be read as the sign of an out-of-line block, so every text
  // must stay below it.
  const size_t Mark = L->LongTextMark();
  for (size_t T = 0; T < L->TextFields.size(); ++T)
    if (Texts[T].size() >= Mark || (L->NarrowRoom && !MTNarrowableKv(Texts[T].data(), Texts[T].size()))) return false;
  return true;
}

// Replaces all the texts at once. They must not lie in the set's own room or block: the callers
// pass copies, since the direct write does not allow for overlap.
void TPackedValuesKv::LayOutAnew(const std::wstring_view* Texts) {
  size_t Total = 0;
  for (size_t T = 0; T < L->TextFields.size(); ++T) Total += Texts[T].size();
  const bool Fits = RoomTakes(Texts, Total);
  if (Fits && !TextsOutOfLine()) WriteTextsInRoom(Texts);
  else GatherTexts(Texts, Total, Fits);
}

// Valid only while the texts are out of line. The start is the sum of the lengths before it: with
// lengths 3, 0 and 5 the third text begins at character 3.
std::wstring_view TPackedValuesKv::BlockText(Integer Field) const {
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  auto* B = PackedLoad<TPackedTextBlock*>(V + L->TextRoomAt);
  size_t At = 0;
  for (Word T = 0; T < P.TextNo; ++T) At += B->Lengths()[T];
  return {B->Chars() + At, B->Lengths()[P.TextNo]};
}

// The address range a write may move or free, against which incoming texts are tested. In the room
// it spans the whole room, used or not; out of line it spans the whole block, header included.
std::pair<uintptr_t, uintptr_t> TPackedValuesKv::OwnChars() const {
  if (!L->HasTexts()) return {0, 0};
  auto From = reinterpret_cast<uintptr_t>(V + L->TextRoomAt);
  if (!TextsOutOfLine()) return {From, From + L->TextRoom};
  auto* B = PackedLoad<TPackedTextBlock*>(V + L->TextRoomAt);
  return {reinterpret_cast<uintptr_t>(B), reinterpret_cast<uintptr_t>(B) + B->Bytes};
}

// Replaces one text and keeps the others, whichever form they are in now. The field's state is
// left to the caller.
void TPackedValuesKv::PutText(Integer TextNo, std::wstring_view S) {
  // S may be a piece of this set's own characters, which the steps below move or free. The copy
  // lies elsewhere, so the second call does not come back here.
  if (Within(S, OwnChars())) {
    const String Copy(S);
    PutText(TextNo, Copy);
    return;
  }
  size_t N = L->TextFields.size();
  if (NarrowTexts()) {
    // A narrow room's texts move as copies (a text changes its length, or leaves the room).
    std::vector<String> Copies;
    std::vector<std::wstring_view> Views;
    CopyTexts(Copies, Views);
    Views[size_t(TextNo)] = S;
    LayOutAnew(Views.data());
    return;
  }
  // The texts as they will be: every other one stays.
  size_t Total = S.size();
  // From here on the texts are wide: either in a wide room or in a block.
  const size_t Mark = L->LongTextMark();
  bool Fits = S.size() < Mark;
  for (size_t T = 0; T < N; ++T)
    if (Integer(T) != TextNo) {
      size_t Len = Text(L->TextFields[T]).size();
      Total += Len;
      Fits = Fits && Len < Mark;
    }
  // The room's size is in bytes, and RoomCharBytes turns the count of characters into them.
  Fits = Fits && Total * L->RoomCharBytes() <= L->TextRoom;
  bool WasOut = TextsOutOfLine();
  if (Fits && L->NarrowRoom) {
    // Out of line in a narrow room: back in the room only when every text is of the alphabet.
    Fits = MTNarrowableKv(S.data(), S.size());
    for (size_t T = 0; T < N && Fits; ++T)
      if (Integer(T) != TextNo) {
        const std::wstring_view X = WideText(L->TextFields[T]);
        Fits = MTNarrowableKv(X.data(), X.size());
      }
  }
  // Only a wide room gets here, since narrow texts were dealt with above and a narrow room without
  // them has its texts in a block.
  if (Fits && !WasOut) {
    // In place: the texts after this one move by the change in its length.
    Char* Room = reinterpret_cast<Char*>(V + L->TextRoomAt);
    // Changing the second of "ab", "cde", "f" to "x" gives At 2, Old 3 and After 1: the "f" moves
    // from place 5 to 3 and the room reads "abxf".
    size_t At = 0, After = 0;
    for (Integer T = 0; T < TextNo; ++T) At += InlineLength(T);
    size_t Old = InlineLength(TextNo);
    for (size_t T = size_t(TextNo) + 1; T < N; ++T) After += InlineLength(Integer(T));
    // The tail moves before the new text is written, or a longer text would overwrite it. The two
    // ranges may overlap, hence memmove.
    if (After != 0 && S.size() != Old) std::memmove(Room + At + S.size(), Room + At + Old, After * sizeof(Char));
    if (!S.empty()) std::memcpy(Room + At, S.data(), S.size() * sizeof(Char));
    SetInlineLength(TextNo, Word(S.size()));
    return;
  }
  // Gathered anew: in the room when they fit, else in a block of their own.
  std::vector<std::wstring_view> Texts(N);
  // The texts that stay are views of the present room or block, so GatherTexts has to read them
  // before it lets go of either.
  for (size_t T = 0; T < N; ++T) Texts[T] = Integer(T) == TextNo ? S : WideText(L->TextFields[T]);
  GatherTexts(Texts.data(), Total, Fits);
}

// Replaces the texts whose Given byte is set and keeps the rest; New is not read for the others.
// Doing it in one call lets the new total decide between room and block, not the totals in
// between.
void TPackedValuesKv::PutTexts(const std::wstring_view* New, const Byte* Given) {
  size_t N = L->TextFields.size();
  if (NarrowTexts()) {
    std::vector<String> Copies;
    std::vector<std::wstring_view> Views;
    CopyTexts(Copies, Views);
    for (size_t T = 0; T < N; ++T)
      if (Given[T]) Views[T] = New[T];
    LayOutAnew(Views.data());
    return;
  }
  const size_t Mark = L->LongTextMark();
  size_t Total = 0;
  bool Fits = true, All = true, Held = false;
  // Taken once for all the comparisons, as nothing moves during the loop.
  const auto Own = OwnChars();
  for (size_t T = 0; T < N; ++T) {
    size_t Len = Given[T] ? New[T].size() : Text(L->TextFields[T]).size();
    Total += Len;
    Fits = Fits && Len < Mark;
    All = All && Given[T];
    Held = Held || (Given[T] && Within(New[T], Own));
  }
  if (Held) {
    // Written from the set's own characters: copies of them, as the write moves them.
    std::vector<String> Copies(N);
    std::vector<std::wstring_view> Views(N);
    for (size_t T = 0; T < N; ++T)
      if (Given[T]) Views[T] = Copies[T].assign(New[T]);
    // The copies lie outside the set, so this second call finds nothing held and goes on to the
    // write. Views left empty belong to texts not given and are not read.
    PutTexts(Views.data(), Given);
    return;
  }
  Fits = Fits && Total * sizeof(Char) <= L->TextRoom;
  // The sum above counted wide characters, which does not decide for a narrow room; RoomTakes
  // counts bytes and tests the characters too.
  if (L->NarrowRoom) {
    // Held out of line in a narrow room: the texts as they will be decide.
    std::vector<std::wstring_view> Texts(N);
    for (size_t T = 0; T < N; ++T) Texts[T] = Given[T] ? New[T] : WideText(L->TextFields[T]);
    GatherTexts(Texts.data(), Total, RoomTakes(Texts.data(), Total));
    return;
  }
  // In a room of 10 characters, lengths 6 and 4 are to become 3 and 7. Writing the second first
  // would need 13; shrinking first needs 7, then 10. A text written in the first pass already has
  // its new length, so the second pass skips it.
  if (Fits && !TextsOutOfLine()) {
    if (All) {
      WriteTextsInRoom(New);
      return;
    }
    // Those that shrink first: no step needs more room than the last, so none takes a block.
    for (Integer Pass = 0; Pass < 2; ++Pass)
      for (size_t T = 0; T < N; ++T)
        if (Given[T] && (New[T].size() <= InlineLength(Integer(T))) == (Pass == 0)) PutText(Integer(T), New[T]);
    return;
  }
  // Every text given: laid out from the views as they are, with no list of them made.
  if (All) {
    // Reached when the texts do not fit or are in a block now. No view points into the set, as
    // Held was ruled out above.
    GatherTexts(New, Total, Fits);
    return;
  }
  std::vector<std::wstring_view> Texts(N);
  for (size_t T = 0; T < N; ++T) Texts[T] = Given[T] ? New[T] : WideText(L->TextFields[T]);
  GatherTexts(Texts.data(), Total, Fits);
}

// Replaces all the texts without allocating, or answers false with the set unchanged, as every
// test comes before the first write. Narrowable is the caller's word that every character can be
// narrowed, which saves the scan. Bytes may hold texts already narrowed.
bool TPackedValuesKv::PutTextsInRoom(const std::wstring_view* New, bool Narrowable, const Byte* const* Bytes) {
  if (TextsOutOfLine()) return false;
  const size_t N = L->TextFields.size(), Mark = L->LongTextMark();
  const std::pair<uintptr_t, uintptr_t> Own = OwnChars();  // the room: the texts are held in it
  size_t Total = 0;
  for (size_t T = 0; T < N; ++T) {
    // Written from the room's own characters: PutTexts copies them first.
    if (New[T].size() >= Mark || Within(New[T], Own)) return false;
    Total += New[T].size();
  }
  if (Total * L->RoomCharBytes() > L->TextRoom) return false;
  if (L->NarrowRoom && !Narrowable)
    for (size_t T = 0; T < N; ++T)
      if (!MTNarrowableKv(New[T].data(), New[T].size())) return false;
  WriteTextsInRoom(New, Bytes);
  return true;
}

// Writes every text from the start of the room and sets the lengths, with no checks: the texts
// must fit, be narrowable for a narrow room, and lie outside the room.
void TPackedValuesKv::WriteTextsInRoom(const std::wstring_view* New, const Byte* const* Bytes) {
  if (L->NarrowRoom) {
    Byte* Room = V + L->TextRoomAt;
    const size_t N = L->TextFields.size();
    size_t At = 0;
    for (size_t T = 0; T < N;) {
      // A text without ready bytes is narrowed here on its own.
      if (!Bytes || !Bytes[T]) {
        MTNarrowKv(New[T].data(), New[T].size(), Room + At);
        SetInlineLength(Integer(T), Word(New[T].size()));
        At += New[T].size();
        ++T;
        continue;
      }
      // Texts narrowed one after another into the same bytes go over in one copy.
      size_t End = T + 1, Run = New[T].size();
      while (End < N && Bytes[End] == Bytes[T] + Run) Run += New[End++].size();
      // Texts of 3, 4 and 2 characters whose bytes start at P, P + 3 and P + 7 go over as one copy
      // of 9. A text whose bytes lie elsewhere, or are missing, ends the run.
      CopyShortBytes(Room + At, Bytes[T], Run);
      for (; T < End; ++T) SetInlineLength(Integer(T), Word(New[T].size()));
      At += Run;
    }
    return;
  }
  Char* Room = reinterpret_cast<Char*>(V + L->TextRoomAt);
  size_t At = 0;
  for (size_t T = 0; T < L->TextFields.size(); ++T) {
    CopyShortBytes(Room + At, New[T].data(), New[T].size() * sizeof(Char));
    SetInlineLength(Integer(T), Word(New[T].size()));
    At += New[T].size();
  }
}

// Takes the full list of texts as they will be, which may be views of the present room or block.
// Fits may be true only when the texts are in a block now, since the room is then read as that
// block's address.
void TPackedValuesKv::GatherTexts(const std::wstring_view* Texts, size_t Total, bool Fits) {
  size_t N = L->TextFields.size();
  bool WasOut = TextsOutOfLine();
  if (Fits) {
    // Leaving a block of their own (the new texts are never in it).
    auto* Old = PackedLoad<TPackedTextBlock*>(V + L->TextRoomAt);
    if (L->NarrowRoom) {
      // Into bytes: the room and the block are apart.
      WriteTextsInRoom(Texts);
    } else {
      Char* Room = reinterpret_cast<Char*>(V + L->TextRoomAt);
      size_t At = 0;
      for (size_t T = 0; T < N; ++T) {
        // Texts that stayed are read from the old block, which is still allocated. Setting the
        // first length also removes the out-of-line mark.
        std::memmove(Room + At, Texts[T].data(), Texts[T].size() * sizeof(Char));
        SetInlineLength(Integer(T), Word(Texts[T].size()));
        At += Texts[T].size();
      }
    }
    // Freed last, as kept texts were read from it until now. Old was loaded before the room was
    // written, because the texts overwrite the address.
    MemTableFreeKv(Old, Old->Bytes);
    return;
  }
  size_t Bytes = TPackedTextBlock::BytesFor(N, Total);
  // The block records its size in 32 bits. A larger need raises here, with the present texts still
  // untouched.
  if (Bytes > 0xFFFFFFFFu) throw std::bad_alloc();
  TPackedTextBlock* Old = WasOut ? PackedLoad<TPackedTextBlock*>(V + L->TextRoomAt) : nullptr;
  // A block that is already about the right size is reused, which saves an allocation and a
  // release.
  if (Old && RewriteBlock(Old, Texts, Bytes)) return;
  // The pool's blocks end on 8 bytes: what the rounding leaves is room for a later rewrite.
  Bytes = (Bytes + 7) / 8 * 8;
  // The old block stays until the new one is filled: Texts may point into it, and a failed
  // allocation must leave the set as it was.
  auto* B = static_cast<TPackedTextBlock*>(MemTableAllocKv(Bytes));
  B->Bytes = Cardinal(Bytes);
  B->Count = Cardinal(N);
  size_t At = 0;
  for (size_t T = 0; T < N; ++T) {
    B->Lengths()[T] = Cardinal(Texts[T].size());
    std::memcpy(B->Chars() + At, Texts[T].data(), Texts[T].size() * sizeof(Char));
    At += Texts[T].size();
  }
  // The address overwrites the start of the room, where kept texts may have been, so it is stored
  // only after all characters are copied.
  PackedStore(V + L->TextRoomAt, B);
  // From now on the lengths in the block count; the other inline lengths are out of date until the
  // texts return to the room.
  SetInlineLength(0, L->LongTextMark());
  if (Old) MemTableFreeKv(Old, Old->Bytes);
}

// Answers false with the block unchanged when it does not suit. Texts that take 100 bytes keep a
// block of 100 to 200 bytes; one of 208 is replaced.
bool TPackedValuesKv::RewriteBlock(void* Block, const std::wstring_view* Texts, size_t Bytes) {
  auto* B = static_cast<TPackedTextBlock*>(Block);
  size_t N = L->TextFields.size();
  // Kept only while it is not more than twice what the texts take: a text that shrank a lot
  // gives its room back.
  if (B->Count != N || Bytes > B->Bytes || B->Bytes > 2 * Bytes) return false;
  // Held is the old number of characters and bounds the range in which a text counts as kept. It
  // has to be summed before the lengths are overwritten at the end.
  size_t Held = 0, Total = 0;
  for (size_t T = 0; T < N; ++T) {
    Held += B->Lengths()[T];
    Total += Texts[T].size();
  }
  Char* Chars = B->Chars();
  const auto From = reinterpret_cast<uintptr_t>(Chars);
  auto Inside = [Kept = std::pair(From, From + Held * sizeof(Char))](std::wstring_view S) { return Within(S, Kept); };
  // The texts that stay lie in the block, in order: those moving down go first, in order, then
  // those moving up, from the last; none lands on one not yet moved. The new ones go last.
  size_t At = 0;
  for (size_t T = 0; T < N; ++T) {
    // Texts due to move up are passed over here, though their size still advances At.
    if (Inside(Texts[T]) && Chars + At < Texts[T].data())
      std::memmove(Chars + At, Texts[T].data(), Texts[T].size() * sizeof(Char));
    At += Texts[T].size();
  }
  At = Total;
  // If texts of 2, 3 and 4 characters have the first grow to 5, the third moves from 5 to 8 and
  // then the second from 2 to 5. In the other order the second would overwrite the start of the
  // third.
  for (size_t T = N; T-- > 0;) {
    At -= Texts[T].size();
    if (Inside(Texts[T]) && Chars + At > Texts[T].data())
      std::memmove(Chars + At, Texts[T].data(), Texts[T].size() * sizeof(Char));
  }
  // The pass above took every size off Total again, so At is back at 0 for this one.
  for (size_t T = 0; T < N; ++T) {
    if (!Texts[T].empty() && !Inside(Texts[T])) std::memcpy(Chars + At, Texts[T].data(), Texts[T].size() * sizeof(Char));
    At += Texts[T].size();
  }
  // Bytes keeps its value, as it is the size of the allocation and not of the texts.
  for (size_t T = 0; T < N; ++T) B->Lengths()[T] = Cardinal(Texts[T].size());
  return true;
}

// Gives a view of the value without copying text: Chars points into the set's room or block and
// holds only until the texts are written again. Odd supplies the value of a field in the odd
// state; without it the field reads like a Null one.
TMTValueRefKv TPackedValuesKv::Ref(Integer Field, const Variant* Odd) const {
  TMTValueRefKv R;
  switch (State(Field)) {
    case pstNullKv:
      return R;
    case pstEmptyKv:
      R.Kind = mvkEmptyKv;
      R.VarType = varEmpty;
      return R;
    case pstOddKv:
      // Every way out returns R itself, so R is made where the caller wants it (a copy of a value
      // just written piece by piece stalls).
      if (Odd) R = TMTValueRefKv::Of(*Odd);
      return R;
    case pstValueKv:
      break;
  }
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  const Byte* S = V + P.Offset;
  // The type is the field's declared one even when the slot is narrower, so readers do not see how
  // a value is stored.
  R.VarType = P.VarType;
  switch (P.Kind) {
    case pskShortInt: R.Kind = mvkIntegerKv; R.Int = PackedLoad<std::int8_t>(S); break;
    case pskByte: R.Kind = mvkIntegerKv; R.Int = PackedLoad<std::uint8_t>(S); break;
    case pskSmallint: R.Kind = mvkIntegerKv; R.Int = PackedLoad<std::int16_t>(S); break;
    case pskInt24: R.Kind = mvkIntegerKv; R.Int = PackedInt24Kv(S); break;
    // Read as unsigned, so day numbers from 0 to 65535 can be held.
    case pskDate16: R.Kind = mvkDateKv; R.Float = PackedLoad<std::uint16_t>(S); break;
    case pskWord: R.Kind = mvkIntegerKv; R.Int = PackedLoad<std::uint16_t>(S); break;
    case pskInteger: R.Kind = mvkIntegerKv; R.Int = PackedLoad<std::int32_t>(S); break;
    case pskLongWord: R.Kind = mvkIntegerKv; R.Int = PackedLoad<std::uint32_t>(S); break;
    case pskInt64: R.Kind = mvkIntegerKv; R.Int = PackedLoad<Int64>(S); break;
    case pskSingle: R.Kind = mvkFloatKv; R.Float = PackedLoad<Single>(S); break;
    case pskDouble: R.Kind = mvkFloatKv; R.Float = PackedLoad<Double>(S); break;
    case pskDate: R.Kind = mvkDateKv; R.Float = PackedLoad<Double>(S); break;
    case pskCurrency: R.Kind = mvkCurrencyKv; R.Int = PackedLoad<Int64>(S); break;
    case pskCurrency32: R.Kind = mvkCurrencyKv; R.Int = PackedLoad<std::int32_t>(S); break;
    case pskDate32: R.Kind = mvkDateKv; R.Float = PackedLoad<std::int32_t>(S); break;
    case pskDouble32: R.Kind = mvkFloatKv; R.Float = PackedLoad<std::int32_t>(S) / 100.0; break;
    case pskBoolean: R.Kind = mvkBooleanKv; R.Bool = *S != 0; break;
    case pskText: {
      const TPackedTextKv T = Text(Field);
      R.Kind = mvkTextKv;
      R.Chars = T.At;
      R.Length = Integer(T.Size);
      R.Narrow = T.Narrow;
      break;
    }
    case pskVariant:
      R = TMTValueRefKv::Of(VariantAt(Field));
      break;
  }
  return R;
}

// Puts a field in a state without a value. A text is emptied, which returns its characters to the
// others, and a variant lets go of its content. A fixed slot keeps its old bytes, which Ref does
// not read in such a state.
void TPackedValuesKv::SetNullLike(Integer Field, TPackedStateKv S) {
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  if (P.Kind == pskText && State(Field) == pstValueKv) PutText(P.TextNo, {});
  else if (P.Kind == pskVariant) VariantAt(Field).Clear();
  SetState(Field, S);
}

// Stores a value without converting between types. It answers false when the type is not the
// field's or the value does not fit a narrowed slot, and the field then keeps its value and state.
// Null and Empty suit every field.
bool TPackedValuesKv::Put(Integer Field, const Variant& Value) {
  if (Value.IsNull()) {
    PutNull(Field);
    return true;
  }
  if (Value.IsEmpty()) {
    PutEmpty(Field);
    return true;
  }
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  // A field declared varVariant takes any type; other fields need exactly their own.
  if (Value.Type() != P.VarType && P.VarType != varVariant) return false;
  Byte* S = V + P.Offset;
  switch (P.Kind) {
    case pskShortInt:
      // An integer field narrowed to one byte refuses 200, as its slot holds -128 to 127. Without
      // the test the cast would store another number.
      if (!PackedIntFitsKv(P.Kind, P.VarType, Value.AsInteger())) return false;
      PackedStore<std::int8_t>(S, std::int8_t(Value.AsInteger()));
      break;
    case pskByte: PackedStore<std::uint8_t>(S, std::uint8_t(Value.AsInteger())); break;
    case pskSmallint:
      if (!PackedIntFitsKv(P.Kind, P.VarType, Value.AsInteger())) return false;
      PackedStore<std::int16_t>(S, std::int16_t(Value.AsInteger()));
      break;
    case pskInt24: {
      if (!PackedIntFitsKv(P.Kind, P.VarType, Value.AsInteger())) return false;
      TMTValueRefKv R;
      R.Int = Value.AsInteger();
      StoreFixed(S, P.Kind, R);
      break;
    }
    case pskDate16: {
      std::uint16_t X;
      if (!PackedDate16Kv(Value.AsDateTime().Val, X)) return false;
      PackedStore(S, X);
      break;
    }
    case pskWord: PackedStore<std::uint16_t>(S, std::uint16_t(Value.AsInteger())); break;
    case pskInteger: PackedStore<std::int32_t>(S, Value.AsInteger()); break;
    case pskLongWord: PackedStore<std::uint32_t>(S, std::uint32_t(Value.AsInt64())); break;
    case pskInt64: PackedStore<Int64>(S, Value.AsInt64()); break;
    case pskSingle: PackedStore<Single>(S, Single(Value.AsDouble())); break;
    case pskDouble: PackedStore<Double>(S, Value.AsDouble()); break;
    case pskDate: PackedStore<Double>(S, Value.AsDateTime().Val); break;
    case pskCurrency: PackedStore<Int64>(S, Value.AsCurrency().Raw()); break;
    case pskCurrency32: if (!StoreCurrency32(S, Value.AsCurrency().Raw())) return false; break;
    case pskDate32: if (!StoreDate32(S, Value.AsDateTime().Val)) return false; break;
    case pskDouble32: if (!StoreDouble32(S, Value.AsDouble())) return false; break;
    case pskBoolean: *S = Value.AsBoolean() ? 1 : 0; break;
    case pskText: {
      const String* T = Value.StringData();
      PutText(P.TextNo, *T);
      break;
    }
    case pskVariant:
      VariantAt(Field) = Value;
      break;
  }
  // Set last, so the refusals above leave the earlier state standing.
  SetState(Field, pstValueKv);
  return true;
}

// The counterpart of Put for a value given by reference, with the same rules for false. Plain
// values go straight to their slot without a Variant being made.
bool TPackedValuesKv::PutRef(Integer Field, const TMTValueRefKv& R) {
  const TPackedFieldKv& P = L->Fields[size_t(Field)];
  switch (R.Kind) {
    case mvkNullKv:
      PutNull(Field);
      return true;
    case mvkEmptyKv:
      PutEmpty(Field);
      return true;
    case mvkVariantKv:
      return Put(Field, *R.Value);
    default:
      break;
  }
  if (P.Kind == pskVariant) return Put(Field, R.ToVariant());
  if (R.VarType != P.VarType) return false;
  // X and Day only receive the results of the trial conversions below and are not used afterwards.
  std::int32_t X;
  std::uint16_t Day;
  // Every narrowed kind is tested before anything is written, so a refusal leaves the field as it
  // was.
  if ((P.Kind == pskCurrency32 && !PackedCurrency32Kv(R.Int, X)) || (P.Kind == pskDate32 && !PackedDate32Kv(R.Float, X)) ||
      (P.Kind == pskDouble32 && !PackedDouble32Kv(R.Float, X)) || (P.Kind == pskDate16 && !PackedDate16Kv(R.Float, Day)) ||
      !PackedIntFitsKv(P.Kind, P.VarType, R.Int))
    return false;
  if (P.Kind == pskText) {
    // Holds the widened characters of a narrow text, and so must live until PutText has copied
    // them.
    TMTWideScratchKv Scratch;
    PutText(P.TextNo, R.Wide(Scratch));
    SetState(Field, pstValueKv);
  } else {
    PutFixed(Field, R);
  }
  return true;
}

// ---- A copy of a set of values --------------------------------------------------------------------

TValuesCopyKv* TValuesCopyKv::Make(const TRecordLayoutKv* ALayout, const TPackedValuesKv* Source) {
  // Object and values share one allocation: Lead bytes in front, then the layout's Size. Without a
  // Source all fields are Null. The layout must outlive the copy, which needs it to be destroyed.
  void* Block = MemTableAllocKv(Lead + ALayout->Size);
  // Held by an owning pointer until the end, so that the block is given back if copying the values
  // raises.
  TValuesCopyPtrKv C(new (Block) TValuesCopyKv(ALayout));
  TPackedValuesKv V = C->Values();
  // Needed even when a Source follows, because CopyFrom begins with Done, which expects live
  // variants and valid text lengths.
  V.Init();
  if (Source) V.CopyFrom(*Source);
  return C.release();
}

TValuesCopyKv::~TValuesCopyKv() { Values().Done(); }

// A destroying delete gets the object still alive. The block's size is worked out from the layout
// first, since FLayout may not be read once the destructor has run.
void TValuesCopyKv::operator delete(TValuesCopyKv* P, std::destroying_delete_t) noexcept {
  size_t Bytes = Lead + P->FLayout->Size;
  P->~TValuesCopyKv();
  MemTableFreeKv(P, Bytes);
}
