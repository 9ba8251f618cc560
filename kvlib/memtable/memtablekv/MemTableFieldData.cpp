// The table's field data: values kept as variants converted to and from the dataset's native
// layouts, the checks on writing, calculated, lookup and internal-calculated fields, aggregates
// and the blob stream.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/FMTBcd.h"
#include "framework/SqlTimSt.h"
#include "framework/db/DBConsts.h"
#include "framework/sysutils/Encoding.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableFieldDataKv {

// ToAnsi and FromAnsi are the pair for 8-bit text: what is written through the ANSI encoding is
// read back through the same one, and the length is carried separately, so a zero character does
// not end the text here.
AnsiString ToAnsi(const String& S) {
  TBytes B = TEncoding::ANSI()->GetBytes(S);
  return AnsiString(B.begin(), B.end());
}

String FromAnsi(const char* P, size_t N) {
  return TEncoding::ANSI()->GetString(reinterpret_cast<const Byte*>(P), Integer(N));
}

// Raises with the field type's name and the field's display name; being noreturn, it lets the
// value-returning switches below end in it without a return after it.
[[noreturn]] void Unsupported(TField* Field) {
  DatabaseError(Format(KvLibLanguageConsts()->GetUnsupportedFieldTypeKv(),
                       {String(FieldTypeNames[Field->GetDataType()]), Field->GetDisplayName()}));
}

// The mask strips the array flag from the type, so what is compared is the element type alone.
bool IsByteArray(const Variant& V) { return VarIsArray(V) && (V.Type() & varTypeMask) == varByte; }

// Null and unassigned give no bytes, a byte array its contents and an 8-bit string its characters.
// Other kinds go through their text as wide characters: the number 12 becomes the characters "1"
// and "2", not a binary integer.
TBytes BytesOf(const Variant& V) {
  if (V.IsNull() || V.IsEmpty()) return TBytes();
  if (IsByteArray(V)) {
    Integer Lo = VarArrayLowBound(V, 1), Hi = VarArrayHighBound(V, 1);
    // An array without elements has its high bound one below its low one, so -1 - 0 + 1 gives 0;
    // max keeps a stranger pair of bounds from turning into a huge size.
    TBytes B(size_t(std::max(Hi - Lo + 1, 0)));
    // Locking takes a variant that can be changed and V is const, hence the copy; lock and unlock
    // must stay paired on the same variant.
    Variant Copy = V;
    if (!B.empty()) {
      std::memcpy(B.data(), VarArrayLock(Copy), B.size());
      VarArrayUnlock(Copy);
    }
    return B;
  }
  if (V.Type() == varString) {
    AnsiString A = V.AsAnsiString();
    return TBytes(A.begin(), A.end());
  }
  String S = VarToStr(V);
  TBytes B(S.size() * sizeof(wchar_t));
  if (!B.empty()) std::memcpy(B.data(), S.data(), B.size());
  return B;
}

// A blob's bytes as its stream reads them: a wide memo's UTF-16, another memo's 8-bit text, else
// the stored bytes.
TBytes BlobBytesOf(TBlobType Type, const Variant& V) {
  if (Type == ftWideMemo && VarIsStr(V)) {
    String S = VarToStr(V);
    TBytes B(S.size() * 2);
    if (!B.empty()) std::memcpy(B.data(), S.data(), B.size());
    return B;
  }
  // The wide memo's text has left above, so this takes text in the other blob types, a plain
  // ftBlob included. An 8-bit string keeps its bytes as they are, while wide text is encoded to
  // ANSI first.
  if (V.Type() == varString || (VarIsStr(V) && Type != ftWideMemo)) {
    AnsiString A = V.Type() == varString ? V.AsAnsiString() : ToAnsi(VarToStr(V));
    return TBytes(A.begin(), A.end());
  }
  return BytesOf(V);
}

Variant ByteArrayOf(const Byte* Data, size_t Count) {
  // A Count of 0 gives the bounds 0 to -1, an empty byte array rather than Null; there is then
  // nothing to lock or copy.
  Variant V = VarArrayCreate({0, Integer(Count) - 1}, varByte);
  if (Count) {
    std::memcpy(VarArrayLock(V), Data, Count);
    VarArrayUnlock(V);
  }
  return V;
}

// The buffer is DataSize bytes long but at least as long as T, and what T does not fill stays
// zero. A four-byte Integer with a DataSize of 0 still gets four bytes.
template <class T>
void Put(TValueBuffer& Buffer, const T& Value, Integer DataSize) {
  Buffer.assign(size_t(std::max<Integer>(DataSize, Integer(sizeof(T)))), 0);
  std::memcpy(Buffer.data(), &Value, sizeof(T));
}

// The reverse of Put. A buffer shorter than T fills the leading bytes and leaves the rest zero, so
// on a little-endian machine the two bytes 05 00 read as the Integer 5.
template <class T>
T Get(const Byte* Data, size_t Size) {
  T V{};
  if (Size >= sizeof(T)) std::memcpy(&V, Data, sizeof(T));  // the usual case: a move, no call
  else std::memcpy(&V, Data, Size);
  return V;
}

// A variant placed in the buffer, as variant and blob fields take it out (and destroy it).
void PutVariant(TValueBuffer& Buffer, const Variant& Value) {
  // The byte buffer knows nothing of the object built in it and frees bytes alone. Whoever takes
  // the value must run the Variant's destructor, as the blob stream's destructor does, or what the
  // variant refers to leaks.
  Buffer.assign(sizeof(Variant), 0);
  new (Buffer.data()) Variant(Value);
}

bool IsStringType(TFieldType T) {
  return T == ftString || T == ftMemo || T == ftFmtMemo || T == ftFixedChar || T == ftWideString ||
         T == ftFixedWideChar || T == ftWideMemo;
}

}  // namespace MemTableFieldDataKv

// ---- The buffer field access uses ---------------------------------------------------------------------

bool TCustomMemTableKv::GetActiveRecBuf(TRecordBuffer& Buffer, bool IgnoreInstantRead) {
  // Cleared first, so a state that has no row to offer falls through the switch and answers false.
  Buffer = 0;
  // An instant read points field access at another record without moving the cursor, so it comes
  // before the dataset's state. Writers pass IgnoreInstantRead and so reach the buffer that
  // belongs to the state.
  if (FInstantReadDepth > 0 && !IgnoreInstantRead) {
    Buffer = InstantBuffer();
    return Buffer != 0;
  }
  switch (GetState()) {
    case dsBrowse:
    case dsBlockRead:
      // Browsing an empty table has no row to read. The edit and insert states below do not ask
      // this, since a row being inserted into an empty table already lives in the active buffer.
      if (!IsEmpty()) Buffer = GetActiveBuffer();
      break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      Buffer = GetActiveBuffer();
      break;
    case dsCalcFields:
      Buffer = GetCalcBuffer();
      break;
    case dsFilter:
      Buffer = GetTempBuffer();
      break;
    case dsOldValue:
    case dsCurValue: {
      TMTRecBuf* A = RecBuf(GetActiveBuffer());
      // Leaves Buffer at 0: a row not flagged as current, such as one being inserted, has no
      // stored record to read old or current values from.
      if (!A || A->BookmarkFlag != bfCurrent) break;
      // Must come before FRecordPos is used, which otherwise may still stand on a row other than
      // the active one.
      UpdateCursorPos();
      if (FRecordPos >= 0 && FRecordPos < FRecordsView->ViewItemsCount() && GetTempBuffer()) {
        // The temporary buffer is made to show the stored record instead of the edited copy: with
        // UseMemRec set, values come from MemRec. ReadFieldVar then chooses between old and
        // current values by the dataset's state.
        Buffer = GetTempBuffer();
        TMTRecBuf* T = RecBuf(Buffer);
        T->SetLength(GetFields()->GetCount());
        T->MemRec = FRecordsView->Rec(FRecordPos);
        T->RecView = GetCalcFieldsSize() > 0 ? FRecordsView->RecordView(FRecordPos) : FRecordsView->RowNode(FRecordPos);
        T->RecordNumber = FRecordPos;
        T->UseMemRec = true;
      } else {
        Buffer = GetActiveBuffer();
      }
      break;
    }
    case dsInternalCalc:
      // InternalCalcRecord has put its record on the instant stack before entering this state, so
      // reads and writes alike go to that buffer.
      Buffer = InstantBuffer();
      break;
    default:
      break;
  }
  return Buffer != 0;
}

// The buffers form a stack, so a nested instant read sees its own record and the outer one is back
// in view when the inner one leaves.
TRecordBuffer TCustomMemTableKv::InstantBuffer() { return FInstantBuffers.empty() ? 0 : FInstantBuffers.back(); }

// ---- Reading ---------------------------------------------------------------------------------------------

bool TCustomMemTableKv::ReadFieldVar(TField* Field, Variant& Value) {
  TRecordBuffer Buffer = 0;
  if (!GetActiveRecBuf(Buffer)) return false;
  // An aggregate belongs to the whole view and not to the row, so it returns before the row's
  // buffer and FOnGetFieldValue come into play.
  if (Field->GetFieldKind() == fkAggregate) {
    Value = GetAggregateValue(Field);
    return true;
  }
  TMTRecBuf* B = RecBuf(Buffer);
  // There are three sources: the row's value, a calculated or lookup field's old value, which has
  // to be worked out from the old data, and a stored field's old value, which the record holds.
  if (GetState() != dsOldValue) Value = B->GetValue(Field, DataIndexOf(Field));
  else if (Field->GetFieldNo() <= 0 && (Field->GetFieldKind() == fkCalculated || Field->GetFieldKind() == fkLookup))
    Value = OldComputedValue(Buffer, Field);
  else Value = B->GetOldValue(Field, DataIndexOf(Field));
  if (FOnGetFieldValue) FOnGetFieldValue(this, Field, Value);
  return true;
}

// Turns a variant into the byte layout of the field's type. An unassigned value becomes that
// type's zero in the numeric and date cases; Null is turned away by both GetFieldData paths before
// they come here.
void TCustomMemTableKv::VarValueToValueBuffer(TField* Field, Variant& Value, TValueBuffer& Buffer, bool NativeFormat) {
  using namespace MemTableFieldDataKv;
  const Integer Size = Field->GetDataSize();
  bool Convert = false;
  switch (Field->GetDataType()) {
    case ftString: case ftFixedChar: case ftGuid: {
      AnsiString A = ToAnsi(VarToStr(Value));
      // Size counts bytes after the ANSI encoding. With a Size of 5, "ABCDEFG" keeps "ABCDE", and
      // the zero-filled buffer, at least N + 1 long, supplies the terminator.
      size_t N = std::min<size_t>(A.size(), size_t(std::max<Integer>(Field->GetSize(), 0)));
      Buffer.assign(size_t(std::max<Integer>(Size, Integer(N) + 1)), 0);
      std::memcpy(Buffer.data(), A.data(), N);
      break;
    }
    case ftWideString: {
      String S = VarToStr(Value);
      // Here Size counts characters and the buffer counts bytes: with a Size of 3, "ABCD" keeps
      // three characters, six bytes, and at least two more zero bytes follow as the terminator.
      size_t N = std::min<size_t>(S.size(), size_t(std::max<Integer>(Field->GetSize(), 0)));
      Buffer.assign(std::max<size_t>(size_t(Size), (N + 1) * 2), 0);
      std::memcpy(Buffer.data(), S.data(), N * 2);
      break;
    }
    case ftSmallint: Put<SmallInt>(Buffer, SmallInt(Value.IsEmpty() ? 0 : Value.AsInteger()), Size); break;
    case ftInteger: case ftAutoInc: Put<Integer>(Buffer, Value.IsEmpty() ? 0 : Value.AsInteger(), Size); break;
    case ftWord: Put<Word>(Buffer, Word(Value.IsEmpty() ? 0 : Value.AsInteger()), Size); break;
    // True is written as a word with all its bits set; the readers of this layout take a non-zero
    // word as true.
    case ftBoolean: Put<Word>(Buffer, Word(!Value.IsEmpty() && Value.AsBoolean() ? 0xFFFF : 0), Size); break;
    case ftFloat: case ftCurrency: Put<double>(Buffer, Value.IsEmpty() ? 0.0 : Value.AsDouble(), Size); break;
    case ftBCD: {
      // The working form is the currency's integer scaled by 10000, so 12.5 goes in as 125000. The
      // native form is made from it by DataConvert after the switch.
      Int64 Raw = Value.IsEmpty() ? 0 : Value.AsCurrency().Raw();
      Put<Int64>(Buffer, Raw, 8);
      Buffer.resize(8);
      Convert = NativeFormat;
      break;
    }
    case ftDate: case ftTime: case ftDateTime: {
      // The working form of the three date kinds is a double counting days, with the time as the
      // fraction: half past a day's start at noon is .5. DataConvert turns it into the native form
      // below.
      Put<double>(Buffer, Value.IsEmpty() ? 0.0 : Value.AsDateTime().Val, 8);
      Buffer.resize(8);
      Convert = NativeFormat;
      break;
    }
    case ftBytes: {
      TBytes B = BytesOf(Value);
      // A fixed-size layout: shorter data is padded with zeros and longer data is cut to the
      // field's data size.
      Buffer.assign(size_t(std::max<Integer>(Size, 0)), 0);
      std::memcpy(Buffer.data(), B.data(), std::min(B.size(), Buffer.size()));
      break;
    }
    case ftVarBytes: {
      TBytes B = BytesOf(Value);
      // The layout is a two-byte count followed by the data. Three bytes in a field with a Size of
      // 10 give 03 00, the three bytes and then zeros; data beyond Size is cut before the count is
      // taken, so the two agree.
      Word N = Word(std::min<size_t>(B.size(), size_t(std::max<Integer>(Field->GetSize(), 0))));
      Buffer.assign(std::max<size_t>(size_t(Size), size_t(N) + 2), 0);
      std::memcpy(Buffer.data(), &N, 2);
      std::memcpy(Buffer.data() + 2, B.data(), N);
      break;
    }
    case ftBlob: case ftMemo: case ftGraphic: case ftOraBlob: case ftOraClob: case ftVariant: case ftWideMemo:
    case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
      // These kinds travel as a live Variant inside the buffer, not as bytes, so the buffer's
      // taker has to destroy it.
      PutVariant(Buffer, Value);
      break;
    case ftLargeint: Put<Int64>(Buffer, Value.IsEmpty() ? 0 : Value.AsInt64(), Size); break;
    case ftInterface: case ftIDispatch: {
      Buffer.assign(sizeof(IPtr<IInterface>), 0);
      // Building the smart pointer in place takes a reference that the byte buffer will not
      // release; the reader of the buffer takes it over.
      new (Buffer.data()) IPtr<IInterface>(Value.AsInterface());
      break;
    }
    case ftTimeStamp: case ftOraTimeStamp:
      Put<TSQLTimeStamp>(Buffer, Value.IsEmpty() ? TSQLTimeStamp{} : VarToSQLTimeStamp(Value), Size);
      break;
    case ftFMTBcd: Put<TBcd>(Buffer, Value.IsEmpty() ? TBcd{} : VarToBcd(Value), Size); break;
    case ftLongWord: Put<Cardinal>(Buffer, Value.IsEmpty() ? 0 : Value.AsCardinal(), Size); break;
    case ftShortint: Put<ShortInt>(Buffer, ShortInt(Value.IsEmpty() ? 0 : Value.AsInteger()), Size); break;
    case ftByte: Put<Byte>(Buffer, Byte(Value.IsEmpty() ? 0 : Value.AsInteger()), Size); break;
    case ftExtended: {
      // The value passes through a double, so it has a double's precision. Extended may occupy
      // more room in memory than the buffer has, which is why the copy stops at the shorter of the
      // two.
      Extended E = Value.IsEmpty() ? 0 : Extended(Value.AsDouble());
      Buffer.assign(size_t(std::max<Integer>(Size, 10)), 0);
      std::memcpy(Buffer.data(), &E, std::min<size_t>(sizeof(E), Buffer.size()));
      break;
    }
    case ftTimeStampOffset:
      Put<TSQLTimeStampOffset>(Buffer, Value.IsEmpty() ? TSQLTimeStampOffset{} : VarToSQLTimeStampOffset(Value), Size);
      break;
    case ftSingle: Put<float>(Buffer, float(Value.IsEmpty() ? 0.0 : Value.AsDouble()), Size); break;
    default:
      Unsupported(Field);
  }
  // Conversion is done into a second buffer and swapped in, because the native form can have
  // another length than the eight-byte working form.
  if (Convert) {
    TValueBuffer Native;
    DataConvert(Field, Buffer, Native, true);
    Buffer.swap(Native);
  }
}

// The pointer comes without a length, so the caller must have room for everything
// VarValueToValueBuffer makes. The three kinds refused here are refused by ValueBufferToVar's
// pointer form too.
void TCustomMemTableKv::VarValueToPointerBuffer(TField* Field, Variant& Value, Pointer Buffer, bool NativeFormat) {
  switch (Field->GetDataType()) {
    case ftExtended: case ftTimeStampOffset: case ftSingle:
      MemTableFieldDataKv::Unsupported(Field);
    default:
      break;
  }
  TValueBuffer V;
  VarValueToValueBuffer(Field, Value, V, NativeFormat);
  // A variant or interface placed in V moves as plain bytes: V destroys no object when it goes, so
  // the one reference now belongs to whoever reads Buffer.
  if (Buffer && !V.empty()) std::memcpy(Buffer, V.data(), V.size());
}

bool TCustomMemTableKv::GetFieldData(TField* Field, TValueBuffer& Buffer) { return GetFieldData(Field, Buffer, true); }

// A number that no field has answers false, the same as a field without a value.
bool TCustomMemTableKv::GetFieldData(Integer FieldNo, TValueBuffer& Buffer) {
  TField* F = FieldByNumber(FieldNo);
  return F && GetFieldData(F, Buffer, true);
}

// The value is returned, never assigned: it is made in place where the caller keeps it.
[[gnu::always_inline]] inline TMTValueRefKv TCustomMemTableKv::StoredValueRef(TField* Field, Integer& Found) {
  // Found tells the callers how to go on: -1 means this shortcut cannot answer and the variant
  // path must, 0 means there is no row and so no value, and 1 means the returned reference is the
  // stored value, which can itself be null.
  Found = -1;
  TRecordBuffer Handle = 0;
  if (GetState() == dsBrowse && FInstantReadDepth == 0 && !FOnGetFieldValue) {
    // The usual read, as GetActiveRecBuf answers it, in a few moves.
    if (!IsEmpty()) Handle = GetActiveBuffer();
  } else {
    // The states not listed, such as the old-value and internal-calculation ones, need work that
    // the variant path does, so they leave with Found still at -1.
    switch (GetState()) {
      case dsBrowse: case dsEdit: case dsInsert: case dsCalcFields: case dsFilter: case dsBlockRead: break;
      default: return TMTValueRefKv();
    }
    // A handler has to be shown a variant, which this path exists to avoid making.
    if (FOnGetFieldValue) return TMTValueRefKv();
    GetActiveRecBuf(Handle);
  }
  // Asked before the missing row is, so a calculated or lookup field goes to the variant path even
  // when the table is empty.
  if (Field->GetFieldNo() <= 0) return TMTValueRefKv();
  if (!Handle) {
    Found = 0;
    return TMTValueRefKv();
  }
  const TMTRecBuf* B = RecBuf(Handle);
  // A row whose values sit in the buffer itself, as an edited one's may, or that is being read
  // through its old data cannot be answered by the record's current value.
  if (!B->UseMemRec || !B->MemRec || B->ReadsOldData) return TMTValueRefKv();
  // The map is indexed by field number, and its entry counts only if it names this very field;
  // otherwise the index is found by DataIndexByPlace.
  if (size_t No = size_t(Field->GetFieldNo()); No < FFieldsByNo.size() && FFieldsByNo[No].Field == Field) {
    TFieldByNo& E = FFieldsByNo[No];
    if (E.DataIndex < 0) return TMTValueRefKv();
    Found = 1;
    return B->MemRec->CurrentValueRef(E.DataIndex, E.Place);
  }
  Integer DataIndex = DataIndexByPlace(Field);
  if (DataIndex < 0) return TMTValueRefKv();
  Found = 1;
  return B->MemRec->CurrentValueRef(DataIndex);
}

Integer TCustomMemTableKv::ReadStoredNative(TField* Field, TValueBuffer& Buffer, bool NativeFormat) {
  using namespace MemTableFieldDataKv;
  // Answers 1 when the buffer is filled, 0 for no value and -1 when the variant path must do the
  // reading. A stored kind that does not match the field's type is left to that path, which knows
  // how to convert.
  Integer Stored;
  TMTValueRefKv R = StoredValueRef(Field, Stored);
  if (Stored < 0) return -1;
  // Null and unassigned both count as no value, as they do on GetFieldData's variant path.
  if (Stored == 0 || R.IsNull() || R.IsEmpty()) return 0;
  const Integer Size = Field->GetDataSize();
  switch (Field->GetDataType()) {
    case ftWideString: {
      if (R.Kind != mvkTextKv) return -1;
      // The same cut and the same terminator as VarValueToValueBuffer gives a wide string, so a
      // caller cannot tell which path filled the buffer.
      size_t N = std::min<size_t>(size_t(R.Length), size_t(std::max<Integer>(Field->GetSize(), 0)));
      Buffer.assign(std::max<size_t>(size_t(Size), (N + 1) * 2), 0);
      // Narrow text is stored with one byte to a character and is widened straight into the
      // buffer; N counts characters in both branches.
      if (R.Narrow) MTWidenKv(R.NarrowChars(), N, reinterpret_cast<Char*>(Buffer.data()));
      else std::memcpy(Buffer.data(), R.WideChars(), N * 2);
      return 1;
    }
    case ftInteger: case ftAutoInc:
      // The reference carries 64 bits. A value such as 3000000000 does not fit the field's 32 and
      // is left to the variant path instead of being cut short.
      if (R.Kind != mvkIntegerKv || R.Int < std::numeric_limits<Integer>::min() || R.Int > std::numeric_limits<Integer>::max()) return -1;
      Put<Integer>(Buffer, Integer(R.Int), Size);
      return 1;
    case ftFloat: case ftCurrency:
      if (R.Kind != mvkFloatKv && R.Kind != mvkCurrencyKv) return -1;
      Put<double>(Buffer, R.AsDouble(), Size);
      return 1;
    case ftDate: case ftTime: case ftDateTime:
      if (R.Kind != mvkDateKv) return -1;
      Put<double>(Buffer, R.Float, 8);
      Buffer.resize(8);
      if (NativeFormat) {
        TValueBuffer Native;
        DataConvert(Field, Buffer, Native, true);
        Buffer.swap(Native);
      }
      return 1;
    default:
      return -1;
  }
}

// The kinds ReadStoredNative reads, straight into the field's own memory: no buffer at all.
Integer TCustomMemTableKv::ReadFieldNative(TField* Field, void* Dest, Integer Size, bool NativeFormat) {
  // When the sizes differ, the destination is cleared and the shorter length copied, so bytes
  // beyond the value do not keep what was there before. The result 1 is the method's answer for a
  // value read.
  auto Out = [&](const auto& Value) {
    if (size_t(Size) == sizeof(Value)) {
      std::memcpy(Dest, &Value, sizeof(Value));  // the usual case, in a move or two
    } else {
      std::memset(Dest, 0, size_t(Size));
      std::memcpy(Dest, &Value, std::min(size_t(Size), sizeof(Value)));
    }
    return 1;
  };
  switch (Field->GetDataType()) {
    case ftInteger: case ftAutoInc: case ftFloat: case ftCurrency: break;
    case ftDate: case ftTime: case ftDateTime:
      if (NativeFormat) return -1;  // converted by DataConvert: the buffer's way
      break;
    default:
      return -1;
  }
  Integer Stored;
  TMTValueRefKv R = StoredValueRef(Field, Stored);
  if (Stored < 0) return -1;
  if (Stored == 0 || R.IsNull() || R.IsEmpty()) return 0;
  // The switch is on what is stored, so each case first checks that the field's type fits it. An
  // integer stored under a float field, for one, answers -1 and is converted on the variant path.
  switch (R.Kind) {
    case mvkIntegerKv:
      if (Field->GetDataType() != ftInteger && Field->GetDataType() != ftAutoInc) return -1;
      if (R.Int < std::numeric_limits<Integer>::min() || R.Int > std::numeric_limits<Integer>::max()) return -1;
      return Out(Integer(R.Int));
    case mvkFloatKv: case mvkCurrencyKv:
      if (Field->GetDataType() != ftFloat && Field->GetDataType() != ftCurrency) return -1;
      // The currency's scaled integer is divided back: 125000 becomes 12.5.
      return Out(R.Kind == mvkCurrencyKv ? Double(R.Int) / 10000 : R.Float);
    case mvkDateKv:
      if (Field->GetDataType() != ftDate && Field->GetDataType() != ftTime && Field->GetDataType() != ftDateTime) return -1;
      return Out(R.Float);
    default:
      return -1;
  }
}

// Gives a view of the characters instead of a copy, so the caller must be done with it before the
// value changes or the field's text is read again. Chars is left untouched when the answer is 0 or
// -1.
Integer TCustomMemTableKv::ReadFieldChars(TField* Field, std::wstring_view& Chars) {
  if (Field->GetDataType() != ftWideString) return -1;
  Integer Stored;
  TMTValueRefKv R = StoredValueRef(Field, Stored);
  if (Stored < 0) return -1;
  if (Stored == 0 || R.IsNull() || R.IsEmpty()) return 0;
  if (R.Kind != mvkTextKv) return -1;
  // As the native buffer reads: at most Size characters, up to the first zero.
  size_t N = std::min<size_t>(size_t(R.Length), size_t(std::max<Integer>(Field->GetSize(), 0)));
  const Char* Text = R.WideChars();
  if (R.Narrow) {
    // Made wide into the field's own room, which lasts as the stored characters would.
    const size_t Slot = size_t(Field->GetIndex());
    // There is one string for each field index, grown on demand, so reading another narrow field
    // does not write over this field's characters.
    if (FWideChars.size() <= Slot) FWideChars.resize(Slot + 1);
    String& Room = FWideChars[Slot];
    Room.resize(N);
    MTWidenKv(R.NarrowChars(), N, Room.data());
    Text = Room.data();
  }
  Chars = {Text, size_t(std::find(Text, Text + N, Char(0)) - Text)};
  return 1;
}

bool TCustomMemTableKv::GetFieldData(TField* Field, TValueBuffer& Buffer, bool NativeFormat) {
  // A stored value of the common kinds goes straight into the buffer, without a variant.
  if (Integer Stored = ReadStoredNative(Field, Buffer, NativeFormat); Stored >= 0) return Stored == 1;
  Variant V;
  if (!ReadFieldVar(Field, V)) return false;
  if (V.IsNull() || V.IsEmpty()) return false;
  // A blob's buffer holds its bytes, as the framework's blob fields read one: nothing placed in
  // it that a reader asking only whether there is a value (IsNull) would have to destroy.
  if (Field->IsBlob()) {
    Buffer = MemTableFieldDataKv::BlobBytesOf(Field->GetDataType(), V);
    return true;
  }
  VarValueToValueBuffer(Field, V, Buffer, NativeFormat);
  return true;
}

bool TCustomMemTableKv::GetFieldData(TField* Field, Pointer Buffer) { return GetFieldData(Field, Buffer, true); }

bool TCustomMemTableKv::GetFieldData(TField* Field, Pointer Buffer, bool NativeFormat) {
  // The pointer form does not try the stored shortcut. With a null Buffer it is a plain question
  // whether the field has a value, and nothing is converted.
  Variant V;
  if (!ReadFieldVar(Field, V)) return false;
  // An unassigned value reads as an empty one here; only Null answers false.
  if (V.IsNull()) return false;
  if (Buffer) VarValueToPointerBuffer(Field, V, Buffer, NativeFormat);
  return true;
}

// ---- Writing ---------------------------------------------------------------------------------------------

Variant TCustomMemTableKv::ValueBufferToVar(TField* Field, const Byte* P, size_t N, bool NativeFormat, bool PointerForm) {
  using namespace MemTableFieldDataKv;
  // The reverse of VarValueToValueBuffer. Working is declared outside the switch because P is
  // pointed into it after a conversion and is still read in the second switch.
  TValueBuffer Working;
  switch (Field->GetDataType()) {
    case ftBCD: case ftDate: case ftTime: case ftDateTime:
      if (NativeFormat) {
        // Passing false asks for the direction from native to working form, the opposite of the
        // call in VarValueToValueBuffer; the cases below then expect the eight-byte form.
        DataConvert(Field, TValueBuffer(P, P + N), Working, false);
        P = Working.data();
        N = Working.size();
      }
      break;
    default:
      break;
  }
  switch (Field->GetDataType()) {
    case ftString: case ftFixedChar: case ftGuid: {
      // The text ends at the first zero or at the buffer's end, so a buffer without a terminator
      // is not read past.
      size_t L = 0;
      while (L < N && P[L]) ++L;
      AnsiString A(reinterpret_cast<const char*>(P), L);
      // The pointer form keeps the 8-bit string as it came, and the other form hands over wide
      // text decoded from ANSI.
      return PointerForm ? Variant(A) : Variant(FromAnsi(A.data(), A.size()));
    }
    case ftWideString: {
      const wchar_t* W = reinterpret_cast<const wchar_t*>(P);
      // L counts characters, and N / 2 is how many whole ones fit; a trailing odd byte is ignored.
      size_t L = 0;
      while (L < N / 2 && W[L]) ++L;
      return Variant(String(W, L));
    }
    case ftSmallint: return Variant(Get<SmallInt>(P, N));
    case ftInteger: case ftAutoInc: return Variant(Get<Integer>(P, N));
    case ftWord: return Variant(Get<Word>(P, N));
    case ftBoolean: return Variant(Get<Word>(P, N) != 0);
    case ftFloat: case ftCurrency: return Variant(Get<double>(P, N));
    case ftBCD: return Variant(Currency::FromRaw(Get<Int64>(P, N)));
    case ftDate: case ftTime: case ftDateTime: {
      double D = Get<double>(P, N);
      // The same moment in two kinds of variant, a date for the pointer form and a plain double
      // otherwise. CheckFieldDataVarValue accepts both and keeps the kind it was given.
      return PointerForm ? Variant(TDateTime(D)) : Variant(D);
    }
    case ftBytes: return ByteArrayOf(P, std::min(N, size_t(std::max<Integer>(Field->GetSize(), 0))));
    case ftVarBytes: {
      // The count in the buffer is held to the bytes that are really there: a prefix of 10 in a
      // six-byte buffer gives 4 bytes, and a buffer under two bytes gives none.
      Word L = N >= 2 ? Get<Word>(P, N) : 0;
      return ByteArrayOf(P + 2, std::min<size_t>(L, N >= 2 ? N - 2 : 0));
    }
    case ftBlob: case ftMemo: case ftGraphic: case ftOraBlob: case ftOraClob: case ftVariant: case ftWideMemo:
      // The buffer must hold a live Variant as PutVariant builds it; a shorter one reads as Null.
      // The value is copied out, so the buffer's owner still has to destroy the original.
      if (N < sizeof(Variant)) return Variant(Null);
      return *std::launder(reinterpret_cast<const Variant*>(P));
    case ftLargeint: return Variant(Get<Int64>(P, N));
    case ftInterface: case ftIDispatch:
      // As with the variant above: the returned variant is made from a copy, and the pointer in
      // the buffer stays its owner's to release.
      if (N < sizeof(IPtr<IInterface>)) return Variant(Null);
      return Variant(*std::launder(reinterpret_cast<const IPtr<IInterface>*>(P)));
    case ftTimeStamp: case ftOraTimeStamp: return VarSQLTimeStampCreate(Get<TSQLTimeStamp>(P, N));
    case ftFMTBcd: return VarFMTBcdCreate(Get<TBcd>(P, N));
    case ftLongWord: return Variant(Get<Cardinal>(P, N));
    case ftShortint: return Variant(Get<ShortInt>(P, N));
    case ftByte: return Variant(Get<Byte>(P, N));
    case ftExtended:
      if (PointerForm) Unsupported(Field);
      {
        Extended E = 0;
        std::memcpy(&E, P, std::min(N, sizeof(E)));
        return Variant(double(E));
      }
    case ftTimeStampOffset:
      if (PointerForm) Unsupported(Field);
      return VarSQLTimeStampOffsetCreate(Get<TSQLTimeStampOffset>(P, N));
    case ftSingle:
      if (PointerForm) Unsupported(Field);
      return Variant(double(Get<float>(P, N)));
    default:
      Unsupported(Field);
  }
}

// Raises unless the field may be written now. A calculated or lookup field passes without a
// question about the state, since its value is set while the dataset is calculating and not
// editing.
void TCustomMemTableKv::CheckFieldWriteState(TField* Field, bool PointerForm) {
  TFieldKind K = Field->GetFieldKind();
  TDataSetState S = GetState();
  bool Checked = K == fkData || K == fkAggregate || (PointerForm && K == fkInternalCalc);
  if (Checked && !dsWriteModes.Contains(S)) DatabaseError(SNotEditing, this);
  // Read-only binds the user's editing. The key, filter and calculation states put values into
  // such fields for the table's own work and are let through.
  if ((K == fkData || K == fkInternalCalc) && Field->GetReadOnly() && S != dsSetKey && S != dsFilter &&
      S != dsCalcFields && S != dsInternalCalc)
    DatabaseErrorFmt(SFieldReadOnly, {Field->GetDisplayName()}, this);
}

[[gnu::always_inline]] inline void TCustomMemTableKv::FieldChanged(TField* Field) {
  // The table's own event is the short way, taken under these conditions; otherwise the change
  // goes through the dataset's general DataEvent, which carries the field as an integer.
  if (FOwnDataEvent && (FMTViewDataEventInactiveCount == 0 || ControlsDisabled()) && FOldActive && GetActive()) {
    FieldChangeEvent(Field);
    if (!GetActive()) TableDataEventAfter();  // closed by a listener: the table's step after it
    return;
  }
  DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

// The end of the variant path: the value is brought to the field's precision, tried against the
// storage type, shown to the handler, put in the row and announced, in that order. The last
// parameter is not used.
void TCustomMemTableKv::StoreFieldValue(TField* Field, Variant& Value, bool) {
  TRecordBuffer Buffer = 0;
  if (!GetActiveRecBuf(Buffer, true)) return;
  // Comes before the trial conversion, so that what is tried is the rounded value the row will
  // keep.
  CheckFieldDataVarValue(Field, Value);
  // A value the stored field cannot take is refused here, before anything is kept.
  Integer DataIndex = DataIndexOf(Field);
  if (DataIndex >= 0 && !Value.IsNull() && !Value.IsEmpty()) {
    TMTDataFieldKv* DF = GetMemTableData()->GetDataStruct()->GetDataField(DataIndex);
    // A currency field's usual value (a float field's buffer gives a double) needs no trial
    // conversion: only a double outside the currency's range fails it.
    bool InRange = Value.Type() == varDouble && DF->VarDataType() == varCurrency && MTAmountFitsKv(Value.AsDouble());
    // Converted is thrown away, as the trial serves to raise an error that names the field while
    // the row is still unchanged. The row keeps the value in the kind it came in. A storage type
    // of varEmpty takes a value of whatever kind, so nothing is tried.
    if (!InRange && Value.Type() != DF->VarDataType() && DF->VarDataType() != varEmpty) {
      Variant Converted;
      try {
        CastDataValue(Converted, Value, DF->VarDataType());
      } catch (const EVariantError& E) {
        DatabaseError(Format(SFieldValueError, {DF->GetFieldName()}) + L": " + E.Message());
      } catch (const EConvertError& E) {
        DatabaseError(Format(SFieldValueError, {DF->GetFieldName()}) + L": " + E.Message());
      }
    }
  }
  // The handler is called after rounding and the trial conversion and before the row keeps the
  // value.
  if (FOnSetFieldValue) FOnSetFieldValue(this, Field, Value);
  RecBuf(Buffer)->SetValue(Field, DataIndex, Value, FDataIndexes, GetFields());
  TDataSetState S = GetState();
  // Values set while calculating, filtering or filling in a new value are no edits of the row, so
  // no field change is announced for them.
  if (S != dsCalcFields && S != dsFilter && S != dsNewValue && S != dsInternalCalc)
    FieldChanged(Field);
}

void TCustomMemTableKv::SetFieldData(TField* Field, const TValueBuffer* Buffer) { SetFieldData(Field, Buffer, true); }

// Tells whether the typed path may be taken. The three output parameters mean something only when
// the answer is true.
[[gnu::always_inline]] inline bool TCustomMemTableKv::TypedWritable(TField* Field, Integer& DataIndex, TVarType& Stored, Integer& Index) {
  // Only what the variant path would pass unchanged, with nobody to see the variant: a data
  // field's number, date or text in an edited or inserted row, no value handler.
  TDataSetState S = GetState();
  if ((S != dsEdit && S != dsInsert) || FOnSetFieldValue || Field->GetFieldKind() != fkData || Field->GetFieldNo() <= 0)
    return false;
  // DataIndexOf's answer, the field's Index and its stored type from one entry of the map.
  size_t No = size_t(Field->GetFieldNo());
  // Without an entry that names this very field, the index is passed on as -1 and the stored type
  // is read from the data structure.
  const TFieldByNo* E = No < FFieldsByNo.size() && FFieldsByNo[No].Field == Field ? &FFieldsByNo[No] : nullptr;
  DataIndex = E ? E->DataIndex : DataIndexByPlace(Field);
  if (DataIndex < 0) return false;
  Index = E ? E->Index : -1;
  Stored = E ? E->Stored : GetMemTableData()->GetDataStruct()->GetDataField(DataIndex)->VarDataType();
  return true;
}

Double TCustomMemTableKv::NativeDateValue(TField* Field, const Byte* P, size_t N) {
  using namespace MemTableFieldDataKv;
  // Turns a native date buffer into the double of days that the typed path stores;
  // ValueBufferToVar uses the same conversion in the same direction.
  TValueBuffer Working;
  DataConvert(Field, TValueBuffer(P, P + N), Working, false);
  return Get<Double>(Working.data(), Working.size());
}

[[gnu::always_inline]] inline bool TCustomMemTableKv::StoreTypedIn(TMTRecBuf* B, TField* Field, Integer DataIndex,
                                                                   Integer Index, TVarType Stored, const Byte* P, size_t N,
                                                                   bool NativeFormat) {
  using namespace MemTableFieldDataKv;
  // A false answer sends the value to another path, so it must leave the row as it was. That is
  // why each case tests the stored type before it calls SetTyped.
  switch (Field->GetDataType()) {
    case ftInteger: {
      if (Stored != varInteger) return false;
      TMTRecBuf::TTypedValue& T = B->SetTyped(Field, DataIndex, FDataIndexes, GetFields(), Index);
      T.Kind = mvkIntegerKv;
      T.VarType = varInteger;
      T.Int = Get<Integer>(P, N);
      break;
    }
    case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime: {
      // The buffer's double (a date's through DataConvert, as the variant path reads it).
      Double D;
      if (Field->GetDataType() == ftFloat || Field->GetDataType() == ftCurrency) {
        D = Get<Double>(P, N);
      } else {
        if (Stored != varDate) return false;
        // A program's own buffer too keeps a date's day (a field's write has kept it already).
        D = TDateTimeField::KeptDateTime(Field->GetDataType(), NativeFormat ? NativeDateValue(Field, P, N) : Get<Double>(P, N)).Val;
      }
      // A currency field takes a double in its range without a trial (the variant path's check).
      if (Stored == varCurrency ? !MTAmountFitsKv(D) : Stored != varDouble && Stored != varDate)
        return false;
      TMTRecBuf::TTypedValue& T = B->SetTyped(Field, DataIndex, FDataIndexes, GetFields(), Index);
      // A date is kept as a double as well, just as the variant path's buffer form gives it, so
      // both paths leave the same kind in the row.
      T.Kind = mvkFloatKv;
      T.VarType = varDouble;
      T.Float = D;
      T.Int = FGivenAmount;  // the amount D was given as, if any (the post checks it against D)
      // The amount is good for one write. Left in place, it would be attached to the next field's
      // unrelated double.
      FGivenAmount = NoAmount;
      break;
    }
    case ftBoolean: {
      // Any non-zero word is true, as the variant path reads the buffer.
      if (Stored != varBoolean) return false;
      TMTRecBuf::TTypedValue& T = B->SetTyped(Field, DataIndex, FDataIndexes, GetFields(), Index);
      T.Kind = mvkBooleanKv;
      T.VarType = varBoolean;
      T.Int = Get<Word>(P, N) != 0;
      break;
    }
    case ftWideString: {
      const wchar_t* W = reinterpret_cast<const wchar_t*>(P);
      size_t L = 0;
      while (L < N / 2 && W[L]) ++L;
      // StoreFieldText announces the change itself, so this returns past the FieldChanged below;
      // going on to it would announce the change twice.
      return StoreFieldText(Field, W, L);
    }
    default:
      return false;
  }
  FieldChanged(Field);
  return true;
}

// An empty buffer is not a value of zero: it is refused here so that SetFieldData can store it as
// Null.
bool TCustomMemTableKv::StoreFieldTyped(TField* Field, const Byte* P, size_t N, bool NativeFormat) {
  Integer DataIndex, Index;
  TVarType Stored;
  if (N == 0 || !TypedWritable(Field, DataIndex, Stored, Index)) return false;
  return StoreTypedIn(RecBuf(GetActiveBuffer()), Field, DataIndex, Index, Stored, P, N, NativeFormat);
}

// Answers false, with nothing written, unless the field is a wide string stored as one.
// StoreTypedIn and WriteFieldText both come through here.
bool TCustomMemTableKv::StoreFieldText(TField* Field, const Char* Text, size_t Length) {
  Integer DataIndex, Index;
  TVarType Stored;
  if (Field->GetDataType() != ftWideString || !TypedWritable(Field, DataIndex, Stored, Index) || Stored != varUString)
    return false;
  StoreTextIn(RecBuf(GetActiveBuffer()), Field, DataIndex, Index, Text, Length);
  return true;
}

void TCustomMemTableKv::StoreTextIn(TMTRecBuf* B, TField* Field, Integer DataIndex, Integer Index, const Char* Text,
                                    size_t Length) {
  // The slot is overwritten in place; Kind and VarType have to be set with the text, because the
  // slot may last have held another kind.
  TMTRecBuf::TTypedValue& T = B->SetTyped(Field, DataIndex, FDataIndexes, GetFields(), Index);
  T.Kind = mvkTextKv;
  T.VarType = varUString;
  // The slot keeps its room from value to value: a text no longer than the last one is copied
  // into it (the caller's characters are never the slot's own).
  if (Length <= T.Text.size()) {
    // Three characters going into a slot of five are copied as 3 * sizeof(Char) bytes, and the
    // slot is then cut to 3 without a new allocation.
    CopyShortBytes(T.Text.data(), Text, Length * sizeof(Char));
    if (Length < T.Text.size()) T.Text.resize(Length);
  } else {
    T.Text.assign(Text, Length);
  }
  FieldChanged(Field);
}

// SetFieldData's way without its buffer, for the values StoreFieldTyped keeps (the field has no
// OnValidate: Validate has nothing to do).
bool TCustomMemTableKv::WriteFieldNative(TField* Field, const void* Source, Integer Size, bool NativeFormat) {
  // True means the write is settled, false that nothing was written and the caller must use the
  // buffer path. The kinds listed are the ones StoreTypedIn keeps as numbers, dates or booleans;
  // text has WriteFieldText.
  switch (Field->GetDataType()) {
    case ftInteger: case ftFloat: case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftBoolean: break;
    default: return false;
  }
  // A writable data field of a row being edited or inserted passes CheckFieldWriteState: the
  // usual write asks its questions once.
  if (!Field->GetReadOnly() && (GetState() == dsEdit || GetState() == dsInsert) && Field->GetFieldKind() == fkData) {
    const TRecordBuffer Buffer = GetActiveBuffer();
    if (!Buffer) return true;
    // TypedWritable's answer from the field's entry of the map, its other questions asked above.
    const size_t No = size_t(Field->GetFieldNo());
    // If one of these fails, control goes to StoreFieldTyped at the end, which asks in full and
    // can still find the data index without the map.
    if (Size > 0 && !FOnSetFieldValue && Field->GetFieldNo() > 0 && No < FFieldsByNo.size() && FFieldsByNo[No].Field == Field &&
        FFieldsByNo[No].DataIndex >= 0) {
      const TFieldByNo& E = FFieldsByNo[No];
      return StoreTypedIn(RecBuf(Buffer), Field, E.DataIndex, E.Index, E.Stored, static_cast<const Byte*>(Source),
                          size_t(Size), NativeFormat);
    }
  } else {
    // Raises the same errors as SetFieldData, so a refused write looks the same whichever way it
    // came.
    CheckFieldWriteState(Field, false);
    TRecordBuffer Target = 0;
    if (!GetActiveRecBuf(Target, true)) return true;  // as SetFieldData: nowhere to write
  }
  // A negative size counts as none, which StoreFieldTyped answers with false.
  return StoreFieldTyped(Field, static_cast<const Byte*>(Source), size_t(std::max<Integer>(Size, 0)), NativeFormat);
}

bool TCustomMemTableKv::WriteFieldCurrency(TField* Field, Currency Value) {
  // The double's write, the amount kept in its slot beside it.
  struct TForget {
    Int64& Amount;
    // Clears the amount on the way out, also when the write is refused or raises before
    // StoreTypedIn has taken it.
    ~TForget() { Amount = NoAmount; }
  } Forget{FGivenAmount};
  Double D = Value.ToDouble();
  // A Currency of 12.34 is exactly 123400 here, while D is just the nearest double. StoreTypedIn
  // puts both in the slot, so the exact amount is still at hand when the row is posted.
  FGivenAmount = Value.Raw();
  return WriteFieldNative(Field, &D, 8, true);
}

// Answers as WriteFieldNative does: true when settled, also when there is no row to write to, and
// false when the caller must take the buffer path.
bool TCustomMemTableKv::WriteFieldText(TField* Field, const Char* Text, size_t Length) {
  // A wide memo keeps its text as a wide string does.
  if (Field->GetDataType() != ftWideString && Field->GetDataType() != ftWideMemo) return false;
  // As WriteFieldNative: the usual write passes the checks, and StoreFieldText's are asked here.
  Integer DataIndex, Index;
  TVarType Stored;
  if (!Field->GetReadOnly() && TypedWritable(Field, DataIndex, Stored, Index)) {
    TMTRecBuf* B = RecBuf(GetActiveBuffer());
    if (!B) return true;
    // A wide memo's storage keeps an OLE string: the buffer holds the text as the variant path's
    // does, and the post converts it.
    if (Stored != varUString && !(Stored == varOleStr && Field->GetDataType() == ftWideMemo)) return false;
    StoreTextIn(B, Field, DataIndex, Index, Text, Length);
    return true;
  }
  // Reached by a read-only field or one the typed path turned down. The check raises where the
  // write is forbidden; what passes goes to StoreFieldText, which still refuses a wide memo.
  CheckFieldWriteState(Field, false);
  TRecordBuffer Target = 0;
  if (!GetActiveRecBuf(Target, true)) return true;
  return StoreFieldText(Field, Text, Length);
}

void TCustomMemTableKv::SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) {
  // The order matters: the state check and the field's validation can both raise, and they run
  // before anything reaches the row, so a refused value leaves the old one in place.
  CheckFieldWriteState(Field, false);
  TRecordBuffer Target = 0;
  if (!GetActiveRecBuf(Target, true)) return;
  Field->Validate(Buffer);
  // The typed path settles the common kinds here; false means nothing was written and the variant
  // path takes over.
  if (Buffer && StoreFieldTyped(Field, Buffer->data(), Buffer->size(), NativeFormat)) return;
  // A missing buffer and an empty one both clear the field.
  Variant V = Null;
  if (Buffer && !Buffer->empty()) V = ValueBufferToVar(Field, Buffer->data(), Buffer->size(), NativeFormat, false);
  StoreFieldValue(Field, V, false);
}

void TCustomMemTableKv::SetFieldData(TField* Field, Pointer Buffer) { SetFieldData(Field, Buffer, true); }

void TCustomMemTableKv::SetFieldData(TField* Field, Pointer Buffer, bool NativeFormat) {
  CheckFieldWriteState(Field, true);
  TRecordBuffer Target = 0;
  if (!GetActiveRecBuf(Target, true)) return;
  Integer Size = Field->GetDataSize();
  // The working form of these kinds is eight bytes long, whatever length the native form reported
  // by GetDataSize has.
  if (!NativeFormat) {
    switch (Field->GetDataType()) {
      case ftDate: case ftTime: case ftDateTime: case ftBCD: Size = 8; break;
      default: break;
    }
  }
  TValueBuffer Copy;
  // The bare pointer is given a length here, because Validate and ValueBufferToVar need one; the
  // caller must supply at least Size readable bytes.
  if (Buffer) Copy.assign(static_cast<const Byte*>(Buffer), static_cast<const Byte*>(Buffer) + Size);
  Field->Validate(Buffer ? &Copy : nullptr);
  Variant V = Null;
  if (Buffer) V = ValueBufferToVar(Field, Copy.data(), Copy.size(), NativeFormat, true);
  StoreFieldValue(Field, V, false);
}

// Brings a value to what the field can hold, in place, or raises if it is too large.
// StoreFieldValue calls it for writes on the variant path.
void TCustomMemTableKv::CheckFieldDataVarValue(TField* Field, Variant& VarValue) {
  // A cleared field has nothing to round or to check.
  if (VarValue.IsNull() || VarValue.IsEmpty()) return;
  if ((Field->GetDataType() == ftDate || Field->GetDataType() == ftTime) &&
      (VarValue.Type() == varDouble || VarValue.Type() == varDate)) {
    // As the field's write keeps it, in the kind of variant the buffer gave (any other kind is the
    // storage's conversion to refuse).
    const TDateTime Kept = TDateTimeField::KeptDateTime(Field->GetDataType(), VarValue.AsDateTime());
    // The kind of variant is preserved, so the trial conversion in StoreFieldValue sees the same
    // type the buffer produced.
    VarValue = VarValue.Type() == varDouble ? Variant(Kept.Val) : Variant(Kept);
  } else if (Field->GetDataType() == ftBCD) {
    // The field's rounding on every write, whatever its precision (a program's own buffer as well).
    auto* F = dynamic_cast<TBCDField*>(Field);
    // A field that is not a TBCDField has no precision to ask for and counts as 0, which skips the
    // limit below but not the rounding.
    Integer Precision = F ? F->GetPrecision() : 0;
    if (Precision <= 0 && VarValue.Type() != varCurrency) return;  // the storage's conversion's to refuse
    Currency C = VarValue.AsCurrency();
    Int64 Raw = C.Raw();
    // The limit is on the magnitude: a large negative value overflows as a large positive one.
    double Limit = std::pow(10.0, double(Precision - Field->GetSize()));
    if (Precision > 0 && std::fabs(double(Raw) / 10000.0) > Limit) throw EBcdOverflowException(L"BCD overflow");
    // A Currency has four decimals, so a Size of 4 or more has nothing to round; with a Size of 2,
    // 1.239 becomes 1.24.
    if (Field->GetSize() < 4)
      VarValue = Variant(RoundCurrToDecimals(C, Field->GetSize()));
  } else if (Field->GetDataType() == ftFMTBcd) {
    auto* F = dynamic_cast<TFMTBCDField*>(Field);
    Integer Precision = F ? F->GetPrecision() : 0;
    if (Precision <= 0 && !VarIsFMTBcd(VarValue)) return;
    // Rounding comes before the digits are counted, because it can carry into a new one: at two
    // decimals 99.996 becomes 100.00, and that is the value to be judged.
    TBcd B = RoundBcdToDecimals(VarToBcd(VarValue), Field->GetSize());
    // Zero fits whatever the precision, and without a precision there is no limit to hold the
    // value to, so both are stored as rounded.
    if (Precision <= 0 || IsBcdZero(B)) {
      VarValue = VarFMTBcdCreate(B);
      return;
    }
    if (Integer(BcdPrecision(B)) > Precision - Field->GetSize()) throw EBcdOverflowException(L"BCD overflow");
    TBcd N;
    // Puts the value in the field's own precision and scale; a value that cannot be brought to
    // them is reported as an overflow.
    if (!NormalizeBcd(B, N, Word(Precision), Word(Field->GetSize()))) throw EBcdOverflowException(L"BCD overflow");
    VarValue = VarFMTBcdCreate(N);
  }
}

// ---- Other readers and writers ---------------------------------------------------------------------------

bool TCustomMemTableKv::GetFieldValue(TField* Field, Variant& Value) {
  // Set first, so that the answer false goes together with Null in Value. Unlike ReadFieldVar,
  // this has no branch for aggregates or old values, and an unassigned value answers true.
  Value = Null;
  TRecordBuffer Buffer = 0;
  if (!GetActiveRecBuf(Buffer)) return false;
  Variant V = RecBuf(Buffer)->GetValue(Field, DataIndexOf(Field));
  if (FOnGetFieldValue) FOnGetFieldValue(this, Field, V);
  if (V.IsNull()) return false;
  Value = V;
  return true;
}

String TCustomMemTableKv::GetFieldDisplayText(TField* Field) {
  // A field with its own OnGetText handler keeps that handler's text; the shortcut below is for
  // text fields without one, which need no formatting.
  if (Field->GetOnGetText()) return Field->GetDisplayText();
  if (MemTableFieldDataKv::IsStringType(Field->GetDataType())) {
    TRecordBuffer Buffer = 0;
    if (!GetActiveRecBuf(Buffer)) return String();
    Variant V = RecBuf(Buffer)->GetValue(Field, DataIndexOf(Field));
    return V.IsNull() || V.IsEmpty() ? String() : VarToStr(V);
  }
  return Field->GetDisplayText();
}

bool TCustomMemTableKv::GetFieldDataAsObject(TField* Field, TObject*& Value) {
  Value = nullptr;
  Variant V;
  // Without a value the answer is false, and Value stays the null set above.
  if (!GetFieldValue(Field, V)) return false;
  Value = RefObjectFromVariant(V);
  return true;
}

void TCustomMemTableKv::SetFieldDataAsObject(TField* Field, TObject* Value) {
  TDataSetState S = GetState();
  if (!dsWriteModes.Contains(S)) DatabaseError(SNotEditing, this);
  Variant V = Null;
  // A null object stores Null. Otherwise the object travels in a variant that GetFieldDataAsObject
  // turns back with RefObjectFromVariant.
  if (Value) RefObjectToVariant(Value, V);
  StoreFieldValue(Field, V, true);
}

// ---- Calculated and lookup fields ---------------------------------------------------------------------

void TCustomMemTableKv::ClearCalcFields(TRecordBuffer Buffer) {
  if (GetCalcFieldsSize() <= 0) return;
  TMTRecBuf* B = RecBuf(Buffer);
  if (!B) return;
  // Values go into the buffer directly with a data index of -1, as such fields have no stored
  // column. StoreFieldValue is not involved, so clearing calls no handler and announces nothing.
  for (TField* F : *GetFields())
    if (F->GetFieldKind() == fkCalculated || F->GetFieldKind() == fkLookup)
      B->SetValue(F, -1, Variant(Null), FDataIndexes, GetFields());
}

void TCustomMemTableKv::GetCalcFields(TRecordBuffer Buffer) {
  TMTRecBuf* B = RecBuf(Buffer);
  if (!B) return;
  // Cleared before the calculation starts, so a computed field read during it does not begin the
  // work again through BeforeComputedRead.
  B->CalcDeferred = false;
  // The values kept in the row's node stand until something asks for them anew.
  if (B->UseMemRec && !B->NeedUpdateCalcFields && B->RecView && B->RecView->HasLookupBuffer()) return;
  // The buffer may still hold another row's results; a field that OnCalcFields does not set must
  // read as Null.
  ClearCalcFields(Buffer);
  // Lookups are filled before OnCalcFields runs, so the handler can use their values.
  for (TField* F : *GetFields())
    if (F->GetFieldKind() == fkLookup) F->SetAsVariant(CalcLookupValue(F));
  DoOnCalcFields();
  // Reached when the work is complete: if the handler raises, the flag is unchanged and the row
  // can be calculated again.
  B->NeedUpdateCalcFields = false;
}

Variant TCustomMemTableKv::CalcLookupValue(TField* AField) {
  // With a cache the key values are looked up in the field's own list, and the lookup dataset is
  // not asked at all.
  if (AField->GetLookupCache()) return AField->GetLookupList()->ValueOfKey(GetFieldValues(AField->GetKeyFields()));
  TDataSet* L = AField->GetLookupDataSet();
  // A lookup dataset that is missing or closed gives Null and no error.
  if (L && L->GetActive())
    return L->Lookup(AField->GetLookupKeyFields(), GetFieldValues(AField->GetKeyFields()),
                     AField->GetLookupResultField());
  return Null;
}

void TCustomMemTableKv::BeforeComputedRead() {
  SettleCalcFields();
  // The buffer the read takes (GetActiveRecBuf's, without its temporary states' own fills).
  TRecordBuffer Buffer = 0;
  if (FInstantReadDepth > 0) {
    // An instant read has its own row, which may have been deferred too, so that buffer is checked
    // and not the active one.
    Buffer = InstantBuffer();
  } else {
    TDataSetState S = GetState();
    if (S == dsBrowse || S == dsBlockRead || S == dsEdit || S == dsInsert) Buffer = GetActiveBuffer();
  }
  if (TMTRecBuf* B = RecBuf(Buffer); B && B->CalcDeferred) ComputeDeferred(Buffer);
}

void TCustomMemTableKv::ComputeDeferred(TRecordBuffer Buffer) {
  TMTRecBuf* B = RecBuf(Buffer);
  // Lowered before CalculateFields, as reads made during the calculation come through
  // BeforeComputedRead and would otherwise start it over.
  B->CalcDeferred = false;
  // The row's node keeps what is computed, so that the row computes once: made now when the
  // buffer still shows that row's record.
  const Integer Row = B->RecordNumber;
  // The row number may be out of date after the view has changed, so the node is taken only if
  // that row still holds the very same record; otherwise the values would be kept under another
  // row.
  if (B->UseMemRec && !B->RecView && B->MemRec && Row >= 0 && Row < FRecordsView->ViewItemsCount() &&
      FRecordsView->Rec(Row) == B->MemRec)
    B->RecView = FRecordsView->ReadRow(Row);
  CalculateFields(Buffer);
}

// A calculated or lookup field's old value, in the buffer OldValue reads (the stored row): the
// value the row's old data gives. Without old data that is the value its node keeps, else it is
// computed there; over old data it is computed with the buffer reading them, kept from the node.
Variant TCustomMemTableKv::OldComputedValue(TRecordBuffer Buffer, TField* Field) {
  TMTRecBuf* B = RecBuf(Buffer);
  // A row that shows no stored record, or a table without calculated fields, has nothing to
  // compute from; the buffer gives what it has.
  if (!B->UseMemRec || !B->MemRec || GetCalcFieldsSize() == 0) return B->GetOldValue(Field, -1);
  const bool Old = B->MemRec->HasOldData();
  if (Old || !B->RecView || !B->RecView->HasLookupBuffer()) {
    TMemRecViewKv* Node = B->RecView;
    // While the flag is set, the fields that OnCalcFields reads give their old values. Say the
    // price went from 10 to 12 with a quantity of 3: this computes 30, and with the node detached
    // the 36 it keeps is not overwritten.
    B->ReadsOldData = Old;
    if (Old) B->RecView = nullptr;
    try {
      CalculateFields(Buffer);
    } catch (...) {
      // Both must be put back when the calculation raises too, or the temporary buffer would go on
      // reading old data without its node.
      B->ReadsOldData = false;
      B->RecView = Node;
      throw;
    }
    B->ReadsOldData = false;
    B->RecView = Node;
    // The values just computed over old data sit on the buffer's old side; a row without old data
    // reads its present value from the node instead.
    if (Old) return B->GetOldValue(Field, -1);
  }
  return B->GetValue(Field, -1);
}

bool TCustomMemTableKv::LookupBufferNeeded() const { return GetCalcFieldsSize() > 0 && FActive && GetTempBuffer(); }

// The view asks for a row's values when the row is added, changed or chosen again: what its node
// kept goes, and the row computes them when it is next read (GetCalcFields), once. A fill of records
// nobody reads runs no OnCalcFields.
void TCustomMemTableKv::ViewCalcLookupBuffer(TMemoryRecordKv*, TMemRecViewKv* RecView) {
  if (RecView) RecView->DropLookupBuffer();
}

void TCustomMemTableKv::InternalCalcRecord(TMemoryRecordKv* MemRec, TVariantArrayKv& FieldValues) {
  // Fills a record's internal-calculated columns. The state makes GetActiveRecBuf answer the
  // instant buffer, and the next line puts the record there; the row is -1 because the record is
  // not addressed through a view row.
  TDataSetState Old = SetTempState(dsInternalCalc);
  InstantReadEnter(MemRec, -1);
  try {
    TRecordBuffer B = InstantBuffer();
    // Forces the work: otherwise GetCalcFields could return early with values kept from before.
    RecBuf(B)->NeedUpdateCalcFields = true;
    TRecordBuffer SavedCalc = FCalcBuffer;
    // The calculation is pointed at the instant buffer, and the earlier one is put back on success
    // and on failure, since this can run in the middle of another calculation.
    FCalcBuffer = B;
    try {
      GetCalcFields(B);
    } catch (...) {
      FCalcBuffer = SavedCalc;
      throw;
    }
    FCalcBuffer = SavedCalc;
    TMTRecBuf* R = RecBuf(B);
    for (TField* F : *GetFields()) {
      // Takes just the internal-calculated columns and checks the index against the caller's
      // array, so other entries of FieldValues keep what they had.
      Integer DI = DataIndexOf(F);
      if (F->GetFieldNo() > 0 && F->GetFieldKind() == fkInternalCalc && DI >= 0 && DI < Integer(FieldValues.size()))
        FieldValues[size_t(DI)] = R->GetValue(F, DI);
    }
  } catch (...) {
    // Undone in the reverse order of entering, on both ways out; a buffer left on the stack would
    // be what later reads see.
    InstantReadLeave();
    RestoreState(Old);
    throw;
  }
  InstantReadLeave();
  RestoreState(Old);
}

// ---- Aggregates ------------------------------------------------------------------------------------------

bool TCustomMemTableKv::GetAggregatesActive() const { return FRecordsView->GetAggregates()->GetActive(); }

void TCustomMemTableKv::SetAggregatesActive(bool Value) {
  if (Value == GetAggregatesActive()) return;
  FRecordsView->GetAggregates()->SetActive(Value);
  // Showing the new totals takes a fresh fill of the buffers, needed when the table is open and
  // has aggregate fields. The cursor is first put on the active row so that Resync stays there.
  if (GetActive() && GetAggFields()->GetCount() > 0) {
    UpdateCursorPos();
    Resync({});
  }
}

Variant TCustomMemTableKv::GetAggregateValue(TField* Field) {
  auto* A = dynamic_cast<TAggregateField*>(Field);
  if (!A || !A->GetHandle() || !GetAggregatesActive()) return Null;
  TRecordBuffer B = 0;
  // An open table without rows still has a value for its aggregates, so a missing buffer gives
  // Null only when there are rows or the table is closed.
  if (!GetActiveRecBuf(B) && !(GetActive() && GetBufferRecordCount() == 0)) return Null;
  return static_cast<TMTAggregateKv*>(A->GetHandle())->GetValue();
}

void TCustomMemTableKv::ResetAggField(TField* Field) {
  auto* A = dynamic_cast<TAggregateField*>(Field);
  if (!A || !A->GetHandle()) return;
  auto* Item = static_cast<TMTAggregateKv*>(A->GetHandle());
  TMTAggregatesKv* All = FRecordsView->GetAggregates();
  // Assign, Reset and Recalc happen as one update, and EndUpdate is called on the failing way too,
  // or the aggregates would stay suspended.
  All->BeginUpdate();
  try {
    Item->Assign(A);
    Item->Reset();
    Item->Recalc();
  } catch (...) {
    All->EndUpdate();
    throw;
  }
  All->EndUpdate();
  // Tells the attached controls to read again, as no row changed that would have made them do so.
  if (GetActive()) DataEvent(deDataSetChange, 0);
}

// ---- Blobs -------------------------------------------------------------------------------------------------

TStream* TCustomMemTableKv::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  auto* Blob = dynamic_cast<TBlobField*>(Field);
  // A field that is not a blob is left to the base class.
  if (!Blob) return TDataSet::CreateBlobStream(Field, Mode);
  // The caller owns the stream and must destroy it: that is the moment a changed blob is written
  // to the field.
  return new TMemBlobStreamKv(Blob, Mode);
}

TMemBlobStreamKv::TMemBlobStreamKv(TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(static_cast<TCustomMemTableKv*>(Field->GetDataSet())), FFieldNo(Field->GetFieldNo() - 1) {
  // A write is refused as a field's own write is, the table closed too (it was taken and dropped).
  if (Mode != bmRead && FDataSet) {
    // Stricter than CheckFieldWriteState, which accepts more states: a blob stream is opened for
    // writing in an edited or inserted row alone.
    if (FDataSet->GetState() != dsEdit && FDataSet->GetState() != dsInsert) DatabaseError(SNotEditing, FDataSet);
    if (Field->GetReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {Field->GetDisplayName()}, FDataSet);
  }
  // With no row to read, the stream simply starts empty and is ready for use.
  if (!FDataSet || !FDataSet->GetActiveRecBuf(FBuffer)) {
    FReady = true;
    return;
  }
  if (Mode == bmWrite) {
    // Opening for writing marks the stream as modified at once through Truncate, so closing it
    // without a write stores an empty blob.
    FReady = true;
    Truncate();
  } else {
    // FReady stays false during the load, so filling the stream with the present value does not
    // count as a change and a stream merely read writes nothing back.
    ReadBlobData();
    FReady = true;
  }
}

void TMemBlobStreamKv::ReadBlobData() {
  Variant V;
  if (!FDataSet->GetFieldValue(FField, V) || V.IsNull()) return;
  TBytes B = MemTableFieldDataKv::BlobBytesOf(FField->GetBlobType(), V);
  if (!B.empty()) TMemoryStream::Write(B.data(), Integer(B.size()));
  // Loading leaves the position at the end; a reader expects to start at the first byte.
  SetPosition(0);
}

Integer TMemBlobStreamKv::Write(const void* Buffer, Integer Count) {
  Integer R = TMemoryStream::Write(Buffer, Count);
  if (FReady) FModified = true;
  return R;
}

void TMemBlobStreamKv::SetSize(Int64 NewSize) {
  TMemoryStream::SetSize(NewSize);
  if (FReady) FModified = true;
}

void TMemBlobStreamKv::Truncate() {
  TMemoryStream::SetSize(0);
  FModified = true;
}

TMemBlobStreamKv::~TMemBlobStreamKv() {
  // The field is written here and not in Write, so a blob written in many pieces is stored once,
  // and changes are not in the field until the stream is destroyed.
  if (FModified && FDataSet) {
    try {
      const Byte* P = static_cast<const Byte*>(GetMemory());
      size_t N = size_t(GetSize());
      Variant V;
      switch (FField->GetBlobType()) {
        case ftMemo: case ftFmtMemo: case ftFixedChar: case ftOraClob:
          // The bytes are taken as 8-bit text by their length, zeros included, with no conversion.
          V = Variant(AnsiString(reinterpret_cast<const char*>(P), N));
          break;
        case ftFixedWideChar: case ftWideMemo:
          // N counts bytes and the string takes characters, so ten bytes make five characters and
          // an odd last byte is dropped.
          V = Variant(String(reinterpret_cast<const wchar_t*>(P), N / 2));
          break;
        default:
          // A stream emptied to zero bytes stores an empty byte array here, not Null.
          V = MemTableFieldDataKv::ByteArrayOf(P, N);
          break;
      }
      TValueBuffer B;
      // SetFieldData reads a blob field's buffer as a live Variant, so the value is built into it.
      // The buffer will not destroy it, which is why the destructor is run by hand on both ways
      // out.
      MemTableFieldDataKv::PutVariant(B, V);
      try {
        FDataSet->SetFieldData(FField, &B);
      } catch (...) {
        std::launder(reinterpret_cast<Variant*>(B.data()))->~Variant();
        throw;
      }
      std::launder(reinterpret_cast<Variant*>(B.data()))->~Variant();
    } catch (...) {
      // A destructor cannot raise: the application's handler hears of it.
      try {
        FDataSet->InternalHandleException();
      } catch (...) {
      }
    }
  }
  // Comes last, because P above points into this memory while the value is being made.
  Clear();
}
