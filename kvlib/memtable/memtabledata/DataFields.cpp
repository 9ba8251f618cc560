/*
 * Describes the columns of an in-memory table and keeps them in an ordered list. A descriptor maps
 * its field type to the variant type its values are kept in, converts incoming values, writes them
 * to and reads them from streams, and exchanges display properties with dataset fields. The struct
 * builds descriptors from field definitions, live fields or another struct. Changes raise version
 * counters and are announced through StructChanged, which an open BeginUpdate holds back until the
 * last EndUpdate. When a struct is assigned over one with records, values are matched by GUID and
 * converted before the old descriptors are deleted.
 */
#include "kvlib/memtable/memtabledata/DataFields.h"

#include <algorithm>

#include "framework/FMTBcd.h"
#include "framework/SqlTimSt.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/Records.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"
#include "kvlib/memtable/memtabledata/Storage.h"

// ---- Field descriptors --------------------------------------------------------------------------

TMTDataFieldKv::TMTDataFieldKv(TComponent* AOwner) : TComponent(AOwner) {
  // The GUID is the field's identity across renames and type changes: struct assignment finds the
  // old column of a record value by it, so code that replaces a descriptor but keeps its data must
  // carry the GUID over.
  TGUID G;
  CreateGUID(G);
  FGUID = GUIDToString(G);
  // During a base constructor C++ runs the base version of a virtual method, so a class with
  // another default has to set its alignment in its own constructor, as the numeric one does.
  FAlignment = DefaultAlignment();
}

// Gives the variant type a record keeps for a field type. Several field types share one: ftWord is
// kept as varInteger, which holds its whole range, and ftExtended as varDouble. Memos are kept as
// text while blobs are kept as byte arrays. A type with no case here gives varError.
TVarType TMTDataFieldKv::VarTypeOfFieldType(TFieldType DataType) {
  switch (DataType) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftOraClob: case ftGuid: case ftOraInterval:
      return varString;
    case ftWideString: return varUString;
    case ftFixedWideChar: case ftWideMemo: return varOleStr;
    case ftSmallint: return varSmallint;
    case ftInteger: case ftWord: case ftAutoInc: return varInteger;
    case ftLargeint: return varInt64;
    case ftLongWord: return varUInt32;
    case ftShortint: return varShortInt;
    case ftByte: return varByte;
    case ftFloat: case ftExtended: return varDouble;
    case ftSingle: return varSingle;
    case ftCurrency: case ftBCD: return varCurrency;
    case ftFMTBcd: return VarFMTBcd();
    case ftBoolean: return varBoolean;
    case ftDate: case ftTime: case ftDateTime: return varDate;
    case ftTimeStamp: case ftOraTimeStamp: return VarSQLTimeStamp();
    case ftTimeStampOffset: return VarSQLTimeStampOffset();
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob:
      return varArray | varByte;
    case ftVariant: return varVariant;
    case ftInterface: return varUnknown;
    case ftIDispatch: return varDispatch;
    case ftObject: return varEmpty;
    default: return varError;
  }
}

TVarType TMTDataFieldKv::GetVarDataType() const { return VarTypeOfFieldType(GetDataType()); }

// A descriptor class that can stand for a field type overrides this; one that does not refuses the
// request with an exception.
void TMTDataFieldKv::AssignDataType(TFieldType) { throw Exception(L"Can't assign DataType from Field"); }

// The property version rises even inside an update, but the notification waits for the EndUpdate
// that closes it. A descriptor without a struct has nobody to tell.
void TMTDataFieldKv::Changed() {
  if (!FDataStruct) return;
  ++FDataStruct->FPropsVersion;
  if (!FDataStruct->InUpdate()) FDataStruct->StructChanged();
}

// Refreshes the cached variant type that conversion and streaming use, so it has to follow any
// change of the field type. The layout version rises only if the variant type really differs:
// going from ftInteger to ftWord leaves both as they are, since each is kept as varInteger.
void TMTDataFieldKv::UpdateVarDataType() {
  TVarType T = GetVarDataType();
  if (T == FVarDataType) return;
  FVarDataType = T;
  if (FDataStruct) ++FDataStruct->FLayoutVersion;
}

// Makes a setter that ignores an equal value, so assigning the same properties again causes no
// notification. The field must be named F plus the property name, and its type must support
// comparison with ==.
#define MT_SETTER(Cls, Name, Type)          \
  void Cls::Set##Name(Type Value) {         \
    if (F##Name == Value) return;           \
    F##Name = Value;                        \
    Changed();                              \
  }

MT_SETTER(TMTDataFieldKv, Alignment, TAlignment)
MT_SETTER(TMTDataFieldKv, AutoIncrement, bool)
MT_SETTER(TMTDataFieldKv, DefaultExpression, const String&)
MT_SETTER(TMTDataFieldKv, DisplayLabel, const String&)
MT_SETTER(TMTDataFieldKv, DisplayWidth, Integer)
MT_SETTER(TMTDataFieldKv, EditMask, const String&)
MT_SETTER(TMTDataFieldKv, ReadOnly, bool)
MT_SETTER(TMTDataFieldKv, Required, bool)
MT_SETTER(TMTDataFieldKv, Visible, bool)
MT_SETTER(TMTDataFieldKv, Calculated, bool)

void TMTDataFieldKv::SetSize(Integer Value) {
  // The check comes before the comparison, so a class without a settable size throws even when
  // given the size it already has. Callers therefore ask CanDinaSize first.
  if (!CanDinaSize()) DatabaseError(SInvalidFieldSize, this);
  if (FSize == Value) return;
  FSize = Value;
  Changed();
}

// The position is looked up in the struct's list on each call and is not stored, so it stays right
// after moves and removals. It is -1 without a struct, and also while the descriptor points at a
// struct whose list does not hold it yet.
Integer TMTDataFieldKv::GetIndex() const { return FDataStruct ? FDataStruct->FList.IndexOf(const_cast<TMTDataFieldKv*>(this)) : -1; }

void TMTDataFieldKv::SetIndex(Integer Value) {
  if (!FDataStruct) return;
  Integer Cur = GetIndex();
  // A position outside the list, or the present one, moves nothing.
  if (Cur >= 0 && Value >= 0 && Value < FDataStruct->GetCount() && Value != Cur) FDataStruct->FList.Move(Cur, Value);
  ++FDataStruct->FLayoutVersion;
  FDataStruct->StructChanged();
}

void TMTDataFieldKv::SetDataStruct(TMTDataStructKv* Value) {
  if (FDataStruct == Value) return;
  // Leaving the old struct comes first, because RemoveField acts only while FDataStruct still
  // points at that struct, and InsertField overwrites the pointer.
  if (FDataStruct) FDataStruct->RemoveField(this);
  if (Value) Value->InsertField(this);
}

void TMTDataFieldKv::SetFieldName(const String& Value) {
  if (FFieldName == Value) return;
  TMTDataStructKv* Struct = FDataStruct;
  // The table is told while the descriptor still bears its old name, so both names are at hand
  // during the call.
  if (Struct && Struct->FMemTableData) Struct->FMemTableData->FieldNameChanging(this, Value);
  // A change of letter case alone skips the duplicate check, which ignores case and would find
  // this very field: "Name" to "NAME" would be refused as a duplicate. For other changes the check
  // throws before the name is stored.
  if (Struct && !AnsiSameText(FFieldName, Value)) Struct->CheckFieldName(Value);
  FFieldName = Value;
  // A descriptor being read keeps the component name its stream gives.
  if (!GetComponentState().Contains(csReading)) {
    String NewName = BuildComponentName(Value);
    if (!SameIdent(NewName, GetName())) SetName(NewName);
  }
  Changed();
}

namespace {

// Keeps ASCII letters, digits and underscores and drops the rest, so "Unit price" becomes
// "Unitprice" and a name written wholly in another script becomes empty. BuildComponentName deals
// with the empty result.
String FieldCleanIdent(const String& S) {
  String R;
  for (size_t I = 0; I < S.size(); ++I) {
    wchar_t C = S[I];
    if ((C >= L'a' && C <= L'z') || (C >= L'A' && C <= L'Z') || (C >= L'0' && C <= L'9') || C == L'_') {
      R += C;
    } else if (C >= 0xD800 && C <= 0xDBFF) {
      ++I;  // the trailing unit of the pair goes with it
    }
  }
  return R;
}

}  // namespace

// Derives an identifier for the component from the field name, unique among the components of its
// struct. With the class name TMTStringDataFieldKv, "1st item" is cleaned to "1stitem" and, as an
// identifier cannot begin with a digit, becomes "MTStringDataFieldKv1stitem".
String TMTDataFieldKv::BuildComponentName(const String& AFieldName) {
  String Base = FieldCleanIdent(AFieldName);
  if (Base.empty() || (Base[0] >= L'0' && Base[0] <= L'9')) {
    String Cls = ClassName();
    if (!Cls.empty() && Cls[0] == L'T') Cls.erase(0, 1);
    Base = FieldCleanIdent(Cls + Base);
  }
  // An owning struct sets the scope for uniqueness; otherwise it is the struct the descriptor is
  // listed in. With neither, there is nothing to clash with and the base name is returned
  // unnumbered.
  TComponent* Scope = dynamic_cast<TMTDataStructKv*>(GetOwner());
  if (!Scope) Scope = FDataStruct;
  // The first try uses the bare name and numbering starts at 2: Price, Price2, Price3. The loop
  // ends because the scope holds a finite number of components.
  for (Integer Try = 1;; ++Try) {
    String Candidate = Try == 1 ? Base : Base + IntToStr(Try);
    if (!Scope) return Candidate;
    bool Taken = false;
    for (Integer I = 0; I < Scope->GetComponentCount() && !Taken; ++I)
      Taken = SameIdent(Scope->GetComponents(I)->GetName(), Candidate);  // component names are identifiers
    if (!Taken) return Candidate;
  }
}

void TMTDataFieldKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TMTDataFieldKv*>(Source);
  if (!Src) {
    TComponent::Assign(Source);
    return;
  }
  SetFieldName(Src->GetFieldName());
  // Both sides must have a settable size. This runs before a derived Assign has copied the exact
  // type, so the classes whose size depends on the type set it again afterwards.
  if (CanDinaSize() && Src->CanDinaSize()) SetSize(Src->GetSize());
  SetAlignment(Src->GetAlignment());
  SetDefaultExpression(Src->GetDefaultExpression());
  SetDisplayLabel(Src->GetDisplayLabel());
  SetDisplayWidth(Src->GetDisplayWidth());
  SetEditMask(Src->GetEditMask());
  SetRequired(Src->GetRequired());
  SetVisible(Src->GetVisible());
  SetAutoIncrement(Src->GetAutoIncrement());
  SetCalculated(Src->GetCalculated());
}

// Takes display properties from a live field but not its name or data type.
// BuildAndCopyDataFieldForField sets those two first, and the type has to be in place because
// CanDinaSize is asked here.
void TMTDataFieldKv::AssignProps(TField* Field) {
  SetAlignment(Field->GetAlignment());
  SetDefaultExpression(Field->GetDefaultExpression());
  SetDisplayLabel(Field->GetDisplayLabel());
  SetDisplayWidth(Field->GetDisplayWidth());
  SetEditMask(Field->GetEditMask());
  SetRequired(Field->GetRequired());
  SetVisible(Field->GetVisible());
  if (CanDinaSize()) SetSize(Field->GetSize());
  // The flag is only ever switched on here; a field that does not auto-increment leaves the
  // descriptor's own setting alone.
  if (Field->GetAutoGenerateValue() == arAutoInc) SetAutoIncrement(true);
  SetCalculated(Field->GetFieldKind() == fkInternalCalc);
}

// The reverse of AssignProps, except that the calculated flag is not passed on, as it was read
// from the field's kind.
void TMTDataFieldKv::AssignPropsTo(TField* Field) {
  Field->SetAlignment(GetAlignment());
  Field->SetDefaultExpression(GetDefaultExpression());
  Field->SetDisplayLabel(GetDisplayLabel());
  Field->SetDisplayWidth(GetDisplayWidth());
  Field->SetEditMask(GetEditMask());
  Field->SetRequired(GetRequired());
  Field->SetVisible(GetVisible());
  if (CanDinaSize()) Field->SetSize(GetSize());
  if (GetAutoIncrement()) Field->SetAutoGenerateValue(arAutoInc);
}

// A value of a variant field whose type the stream's own tags would not bring back (a BCD, a time
// stamp, an integer or text of another width, a byte array) is written as a list of the type's
// name and the value, and read back as that type; any other value is written plain.
const wchar_t* MTTypeTagOf(TVarType T) {
  // These names are part of the stream format: changing one makes streams already written
  // unreadable. A null result means the value can be written plain, as varInteger, varDouble or
  // varBoolean are.
  switch (T) {
    case varSmallint: return L"Smallint";
    case varShortInt: return L"ShortInt";
    case varByte: return L"Byte";
    case varWord: return L"Word";
    case varLongWord: return L"LongWord";
    case varInt64: return L"Int64";
    case varUInt64: return L"UInt64";
    case varOleStr: return L"OleStr";
    case varString: return L"String";
    case varArray | varByte: return L"Bytes";
    default: break;
  }
  // The numbers of these three variant types come from function calls and are not constants, so
  // they cannot be case labels.
  if (T == VarFMTBcd()) return L"FMTBcd";
  if (T == VarSQLTimeStampOffset()) return L"SQLTimeStampOffset";
  if (T == VarSQLTimeStamp()) return L"SQLTimeStamp";
  return nullptr;
}

// Must list the same field types as the byte array cases of VarTypeOfFieldType, since both
// streaming directions use it to choose the binary form.
bool MTIsBinaryFieldType(TFieldType T) {
  switch (T) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob:
      return true;
    default:
      return false;
  }
}

namespace {

// Finds the variant type for a tag by asking MTTypeTagOf for the tag of each candidate, so the
// names are spelled in one place. A type given a new tag there must join this list too, or its
// values can be written but not read back. Each candidate must have a tag, as the comparison
// cannot take a null pointer.
bool FieldTypeOfTag(const String& Tag, TVarType& T) {
  const TVarType Tagged[] = {varSmallint, varShortInt,  varByte,     varWord,         varLongWord,
                             varInt64,    varUInt64,    varOleStr,   varString,       varArray | varByte,
                             VarFMTBcd(), VarSQLTimeStampOffset(),   VarSQLTimeStamp()};
  for (TVarType Candidate : Tagged)
    if (Tag == MTTypeTagOf(Candidate)) {
      T = Candidate;
      return true;
    }
  return false;
}

// Writes the list that FieldReadTypedValue expects: the tag, one value, the end mark. Decimals and
// time stamps go as text and byte arrays as binary, while small integers and strings go through
// WriteVariant and get their exact type back from the tag.
void FieldWriteTypedValue(const Variant& Value, const wchar_t* Tag, TWriter* Writer) {
  Writer->WriteListBegin();
  Writer->WriteString(Tag);
  if (VarIsFMTBcd(Value)) {
    Writer->WriteString(VarToStrFixedFormat(Value));
  } else if (VarIsSQLTimeStampOffset(Value)) {
    Writer->WriteString(SQLTimeStampOffsetVarToText(Value));
  } else if (VarIsSQLTimeStamp(Value)) {
    Writer->WriteString(SQLTimeStampVarToText(Value));
  } else if (MTIsByteArray(Value)) {
    TBytes B = MTByteArrayBytes(Value);
    Writer->WriteBinary(B.data(), Integer(B.size()));
  } else if (Value.Type() == varUInt64) {
    Writer->WriteInteger(Int64(Value.AsUInt64()));  // the bits: a stream's integers are signed
  } else {
    Writer->WriteVariant(Value);
  }
  Writer->WriteListEnd();
}

// Rebuilds a tagged value, checking each part before using it, so damaged input ends in EReadError
// and not in a value of the wrong type.
Variant FieldReadTypedValue(TReader* Reader) {
  auto Refuse = [] { throw EReadError(L"Invalid property value"); };
  Reader->ReadListBegin();
  TValueType Next = Reader->NextValue();
  // The tag may be stored in any of the four string encodings; anything else here means the list
  // was not written by FieldWriteTypedValue.
  if (Next != vaString && Next != vaLString && Next != vaWString && Next != vaUTF8String) Refuse();
  TVarType T = varEmpty;
  if (!FieldTypeOfTag(Reader->ReadString(), T)) Refuse();
  Variant V;
  if (T == (varArray | varByte)) {
    if (Reader->NextValue() != vaBinary) Refuse();
    TBytes B = Reader->ReadBinary();
    V = MTBytesToByteArray(B.data(), B.size());
  } else {
    Variant Raw = Reader->ReadVariant();
    bool Text = T == varOleStr || T == varString || T == VarFMTBcd() || T == VarSQLTimeStamp() ||
                T == VarSQLTimeStampOffset();
    bool Whole = Raw.Type() == varInteger || Raw.Type() == varInt64;
    // The stored form must suit the tag: text for strings, decimals and time stamps, a whole
    // number for the integer types. Without this test VarAsType could quietly turn text such as
    // "12" into a Smallint.
    if (Text ? !VarIsStr(Raw) : !Whole) Refuse();
    // Conversion can still fail on a well-formed value, such as 70000 under the tag Smallint,
    // whose largest value is 32767. An unsigned 64-bit number was written as its signed bit
    // pattern, so -1 comes back as 18446744073709551615.
    try {
      if (T == VarFMTBcd()) V = StrToVarFixedFormat(Raw.AsString(), VarFMTBcd());
      else if (T == VarSQLTimeStampOffset()) V = TextToSQLTimeStampOffsetVar(Raw.AsString());
      else if (T == VarSQLTimeStamp()) V = TextToSQLTimeStampVar(Raw.AsString());
      else if (T == varUInt64) V = Variant(static_cast<unsigned long long>(UInt64(Raw.AsInt64())));
      else V = VarAsType(Raw, T);
    } catch (const Exception&) {
      Refuse();  // text that is no value of the type, or a number out of its range: damaged
    }
  }
  Reader->ReadListEnd();
  return V;
}

}  // namespace

// Chooses the stream form by field type first and by value type second; ReadDataFromReader mirrors
// these choices, so the two must change together. In a field that is not binary an empty variant
// is an error, because only Null has a stream form there.
void TMTDataFieldKv::WriteDataToWriter(const Variant& Value, TWriter* Writer) {
  TFieldType T = GetDataType();
  if (MTIsBinaryFieldType(T)) {
    // Null stays Null through a stream: the empty value, not an empty byte array.
    if (Value.IsNull() || Value.IsEmpty()) {
      Writer->WriteValue(vaNil);
      return;
    }
    Variant Bytes;
    // The value may be held as a string or as a byte array; both are brought to a byte array, and
    // whatever does not become one is refused with the field's name and the value's type.
    StringVarToByteArrayVar(Value, Bytes);
    if (!MTIsByteArray(Bytes))
      throw EWriteError(Format(L"Field '%s': a value of type %s cannot be stored as binary data",
                               {GetFieldName(), VarTypeAsText(Value.Type())}));
    TBytes B = MTByteArrayBytes(Bytes);
    Writer->WriteBinary(B.data(), Integer(B.size()));
    return;
  }
  // The order matters: Null and empty have to be dealt with before their type is looked at, and
  // the tagged form has to be tried before the plain text forms, or a time stamp in a variant
  // field would be written as bare text and come back as a string.
  if (Value.IsNull()) {
    Writer->WriteValue(vaNil);
  } else if (Value.IsEmpty()) {
    throw Exception(L"\"TMemoryRecordKv.WriteData\" - Invalid variant type - varEmpty");
  } else if (const wchar_t* Tag = FVarDataType == varVariant ? MTTypeTagOf(Value.Type()) : nullptr) {
    FieldWriteTypedValue(Value, Tag, Writer);
  } else if (VarIsSQLTimeStampOffset(Value)) {
    Writer->WriteString(SQLTimeStampOffsetVarToText(Value));
  } else if (VarIsSQLTimeStamp(Value)) {
    Writer->WriteString(SQLTimeStampVarToText(Value));
  } else if (VarIsFMTBcd(Value)) {
    Writer->WriteString(VarToStrFixedFormat(Value));
  } else {
    Writer->WriteVariant(Value);
  }
}

// Tells whether a converted value needs a further step to fit the field. It spares the other types
// that work, ftDateTime among them.
bool TMTDataFieldKv::KeepsByRule() const {
  switch (GetDataType()) {
    case ftDate: case ftTime: case ftFMTBcd: return true;
    case ftBCD: return FSize < 4;  // a currency keeps four decimals by itself
    default: return false;
  }
}

// Brings a value already of the field's variant type to what the field can hold. With a size of 2,
// a currency of 1.2371 becomes 1.24. Values of other types pass through unchanged.
void TMTDataFieldKv::KeepByRule(Variant& Value) const {
  if (Value.Type() == varDate) Value = TDateTimeField::KeptDateTime(GetDataType(), Value.AsDateTime());
  else if (Value.Type() == varCurrency && GetDataType() == ftBCD) Value = RoundCurrToDecimals(Value.AsCurrency(), FSize);
  else if (VarIsFMTBcd(Value)) Value = VarFMTBcdCreate(RoundBcdToDecimals(VarToBcd(Value), FSize));
}

// The same rule for a value held by reference in raw form. A currency's raw integer counts
// ten-thousandths, so with a size of 2 the raw 12371 (1.2371) becomes 12400. Exact decimals are
// not handled here.
void TMTDataFieldKv::KeepByRule(TMTValueRefKv& Value) const {
  if (Value.Kind == mvkDateKv) Value.Float = TDateTimeField::KeptDateTime(GetDataType(), TDateTime(Value.Float)).Val;
  else if (Value.Kind == mvkCurrencyKv && GetDataType() == ftBCD) Value.Int = RoundCurrToDecimals(Currency::FromRaw(Value.Int), FSize).Raw();
}

void TMTDataFieldKv::TakeValue(Variant& Dest, const Variant& Source) const {
  // An amount given as a double or an exact decimal is rounded from that value, as the field's write
  // rounds it, not from the four decimals or the 15 digits a conversion would make of it first.
  const TFieldType T = GetDataType();
  // The rounding is done once, straight to the field's decimals. At two decimals 1.01496 gives
  // 1.01, whereas going through four decimals would make 1.0150 first and then 1.02.
  if ((T == ftBCD || T == ftFMTBcd) && !Source.IsNull() && !Source.IsEmpty()) {
    const TVarType S = Source.Type();
    if (S == varDouble || S == varSingle || (T == ftBCD && VarIsFMTBcd(Source))) {
      // A currency has room for four decimals at most, so a BCD field with a size of 6 still
      // rounds to 4; an FMTBcd field uses its full size.
      const Integer Decimals = T == ftBCD ? std::min<Integer>(FSize, 4) : FSize;
      const TBcd Exact = S == varDouble || S == varSingle ? RoundFloatToDecimals(Source.AsDouble(), Decimals)
                                                          : RoundBcdToDecimals(VarToBcd(Source), Decimals);
      if (T == ftFMTBcd) {
        Dest = VarFMTBcdCreate(Exact);
        return;
      }
      Currency C;
      // An exact decimal can exceed the range of a currency; the exception leaves Dest untouched.
      if (!BCDToCurr(Exact, C)) throw EBcdOverflowException(L"BCD overflow");
      Dest = C;
      return;
    }
  }
  // Everything else is cast to the cached type first, Null included, and only then trimmed,
  // because KeepByRule picks its rule by the type the value has after the cast.
  CastDataValue(Dest, Source, FVarDataType);
  if (KeepsByRule()) KeepByRule(Dest);
}

void MTRaiseNoDateKv(const TMTDataFieldKv* Field) {
  throw EReadError(L"Invalid property value: the value of field '" + Field->GetFieldName() + L"' is no date");
}

// Reads back what WriteDataToWriter wrote and brings it to the field's present type. NextValue
// only looks at the coming marker, so each path below still has to consume the value itself.
void TMTDataFieldKv::ReadDataFromReader(Variant& Value, TReader* Reader) {
  TFieldType T = GetDataType();
  if (MTIsBinaryFieldType(T)) {
    TValueType Next = Reader->NextValue();
    if (Next == vaNil) {
      // Consumes the nil marker; without it the next read would begin on this value again.
      Reader->ReadValue();
      Value = Null;
      return;
    }
    if (Next != vaBinary) {
      // The unexpected value is stepped over before the throw, so the reader stands after it if
      // the caller catches the exception and reads on.
      Reader->SkipValue();
      throw EReadError(L"Invalid property value");
    }
    TBytes B = Reader->ReadBinary();
    Variant Bytes = MTBytesToByteArray(B.data(), B.size());
    Value = Null;
    // The bytes are converted to the cached type and not assigned directly; Value starts as Null
    // for that call.
    ByteArrayVarToVarType(Bytes, Value, FVarDataType);
    return;
  }
  // In a variant field a list can only be a tagged value, since untagged values are written
  // without one.
  if (FVarDataType == varVariant && Reader->NextValue() == vaList) {
    Value = FieldReadTypedValue(Reader);
    return;
  }
  Variant V = Reader->ReadVariant();
  if (V.IsEmpty()) V = Null;
  if (!V.IsNull()) {
    // Decimals and time stamps were written as fixed-format text, so they are parsed by the
    // matching routines before the general conversion sees them. A time stamp field leaves a value
    // that is not text to TakeValue.
    if (FVarDataType == VarFMTBcd()) {
      V = StrToVarFixedFormat(V.AsString(), VarFMTBcd());
    } else if (VarIsStr(V) && FVarDataType == VarSQLTimeStamp()) {
      V = TextToSQLTimeStampVar(V.AsString());
    } else if (VarIsStr(V) && FVarDataType == VarSQLTimeStampOffset()) {
      V = TextToSQLTimeStampOffsetVar(V.AsString());
    }
  }
  // A variant field keeps the value in the type the stream gave it; other fields convert and round
  // it exactly as they would an assigned value.
  if (FVarDataType == varVariant) {
    Value = V;
  } else {
    TakeValue(Value, V);
  }
  // Tested on the final value, so it covers both a date field and a date held in a variant field.
  if (Value.Type() == varDate && !MTIsDateValueKv(Value.AsDateTime().Val)) MTRaiseNoDateKv(this);
}

void TMTDataFieldKv::ReadState(TReader* Reader) {
  TComponent::ReadState(Reader);
  if (auto* Struct = dynamic_cast<TMTDataStructKv*>(Reader->GetParent())) {
    // SetParentComponent sets only the pointer, so the descriptor can name the right struct and
    // still be absent from its list. Both are tested, and the pointer is reset so that InsertField
    // makes the link as for a new field. By now the stream's properties, the name included, have
    // been read.
    if (FDataStruct != Struct || Struct->FList.IndexOf(this) < 0) {
      FDataStruct = nullptr;
      Struct->InsertField(this);
    }
  }
}

TComponent* TMTDataFieldKv::GetParentComponent() const { return FDataStruct; }

// Deliberately makes no list entry or notification; ReadState adds the descriptor once its
// properties are loaded. A parent that is not a data struct clears the link.
void TMTDataFieldKv::SetParentComponent(TComponent* Value) { FDataStruct = dynamic_cast<TMTDataStructKv*>(Value); }

namespace {

// The display properties every typed descriptor publishes after its own: alignment (unless the
// class places it among its own), label, width, required, visible, and the default expression and
// edit mask where the class has them.
template <class TField>
void PublishDisplayPropsKv(TTypeData* FwD_, bool WithAlignment, bool WithExpression, bool WithEditMask) {
  using FwPublishedSelf_ = TField;
  if (WithAlignment) PROP(Alignment).Default(taLeftJustify);
  PROP(DisplayLabel);
  PROP(DisplayWidth).Stored(&TMTDataFieldKv::IsDisplayWidthStored);
  PROP(Required).Default(false);
  PROP(Visible).Default(true);
  if (WithExpression) PROP(DefaultExpression);
  if (WithEditMask) PROP(EditMask);
}

}  // namespace

PUBLISHED_DEF(TMTDataFieldKv) {
  // A property equal to its declared default is left out of a stream and then keeps what the
  // constructor gave it, so the defaults in these blocks and the constructors' values must agree.
  PROP(FieldName);
  PROP(Calculated).Default(false);
}

// -- Strings

TMTStringDataFieldKv::TMTStringDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) {
  if (GetSize() == 0) SetSize(20);
  // Called in the constructor of each concrete class and not in the base, where the class's own
  // GetDataType would not be reached yet.
  UpdateVarDataType();
}

TFieldType TMTStringDataFieldKv::GetDataType() const {
  // Indexed by the enum's ordinal, so the order of entries must follow TStringDataFieldTypesKv.
  // The other Map tables below rely on their enums in the same way.
  static const TFieldType Map[] = {ftString, ftFixedChar, ftWideString, ftGuid, ftFixedWideChar, ftOraInterval};
  return Map[FStringDataType];
}

void TMTStringDataFieldKv::AssignDataType(TFieldType FieldType) {
  switch (FieldType) {
    case ftString: SetStringDataType(fdtStringKv); break;
    case ftFixedChar: SetStringDataType(fdtFixedCharKv); break;
    case ftWideString: SetStringDataType(fdtWideStringKv); break;
    case ftGuid: SetStringDataType(fdtGuidKv); break;
    case ftFixedWideChar: SetStringDataType(fdtFixedWideCharKv); break;
    case ftOraInterval: SetStringDataType(fdtOraIntervalKv); break;
    default: throw Exception(L"Can not assign DataType from Field");
  }
  UpdateVarDataType();
}

void TMTStringDataFieldKv::SetStringDataType(TStringDataFieldTypesKv Value) {
  if (FStringDataType == Value) return;
  FStringDataType = Value;
  // A GUID in its usual text form with braces takes 38 characters: 32 digits, 4 hyphens and 2
  // braces. The size is forced here, so a caller wanting another must set it after the type.
  if (Value == fdtGuidKv) SetSize(38);
  UpdateVarDataType();
  Changed();
}

MT_SETTER(TMTStringDataFieldKv, FixedChar, bool)
MT_SETTER(TMTStringDataFieldKv, Transliterate, bool)

void TMTStringDataFieldKv::Assign(TPersistent* Source) {
  TMTDataFieldKv::Assign(Source);
  if (auto* Src = dynamic_cast<TMTStringDataFieldKv*>(Source)) {
    SetStringDataType(Src->GetStringDataType());
    // Repeated after the type: had the base Assign set 50 and the type then become GUID, the size
    // would be 38 until this line restores the source's own.
    SetSize(Src->GetSize());
    SetFixedChar(Src->GetFixedChar());
    SetTransliterate(Src->GetTransliterate());
  }
}

void TMTStringDataFieldKv::AssignProps(TField* Field) {
  TMTDataFieldKv::AssignProps(Field);
  if (auto* F = dynamic_cast<TStringField*>(Field)) {
    SetFixedChar(F->GetFixedChar());
    SetTransliterate(F->GetTransliterate());
  }
}

void TMTStringDataFieldKv::AssignPropsTo(TField* Field) {
  TMTDataFieldKv::AssignPropsTo(Field);
  if (auto* F = dynamic_cast<TStringField*>(Field)) {
    F->SetFixedChar(GetFixedChar());
    F->SetTransliterate(GetTransliterate());
  }
}

PUBLISHED_DEF(TMTStringDataFieldKv) {
  // The type is published ahead of Size so that a stream sets it first; the other way round, the
  // GUID type would overwrite the size just read.
  PROP(StringDataType).Default(fdtStringKv);
  PROP(FixedChar).Default(false);
  PROP(Size).Default(20);
  PROP(Transliterate).Default(false);
  PublishDisplayPropsKv<TMTStringDataFieldKv>(FwD_, true, true, true);
}

// -- Numbers

namespace {
// The position in this table is the ordinal in TNumericDataFieldTypesKv: GetDataType reads it by
// index and AssignDataType searches it to get the enum value. A new numeric type must take the
// same place in both.
const TFieldType FieldNumericTypes[] = {ftSmallint, ftInteger, ftWord,     ftFloat,    ftCurrency, ftBCD,      ftAutoInc,
                                   ftLargeint, ftFMTBcd,  ftLongWord, ftShortint, ftByte,     ftExtended, ftSingle};
}

TMTNumericDataFieldKv::TMTNumericDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) {
  // Replaces the alignment the base constructor chose; the published default is right-justified
  // too.
  SetAlignment(taRightJustify);
  UpdateVarDataType();
}

TFieldType TMTNumericDataFieldKv::GetDataType() const { return FieldNumericTypes[FNumericDataType]; }

// Decimals with a known precision are given one place more than it, so a precision of 18 gives a
// width of 19. A precision of 0 or less falls back to 10.
Integer TMTNumericDataFieldKv::GetDefaultDisplayWidth() const {
  if (FNumericDataType == fdtLargeintKv) return 15;
  if ((FNumericDataType == fdtBCDKv || FNumericDataType == fdtFMTBcdKv) && FPrecision > 0) return FPrecision + 1;
  return 10;
}

void TMTNumericDataFieldKv::AssignDataType(TFieldType FieldType) {
  for (Integer I = 0; I < Integer(std::size(FieldNumericTypes)); ++I)
    if (FieldNumericTypes[I] == FieldType) {
      SetNumericDataType(TNumericDataFieldTypesKv(I));
      UpdateVarDataType();
      return;
    }
  throw Exception(L"Can not assign DataType from Field");
}

void TMTNumericDataFieldKv::SetNumericDataType(TNumericDataFieldTypesKv Value) {
  if (FNumericDataType == Value) return;
  FNumericDataType = Value;
  // The new type is already stored here, so CanDinaSize and DefaultSize can answer for it. A size
  // that was set earlier is kept; only 0 is replaced.
  if (CanDinaSize() && GetSize() == 0) SetSize(DefaultSize());
  UpdateVarDataType();
  Changed();
}

MT_SETTER(TMTNumericDataFieldKv, DisplayFormat, const String&)
MT_SETTER(TMTNumericDataFieldKv, EditFormat, const String&)
MT_SETTER(TMTNumericDataFieldKv, MaxValue, Double)
MT_SETTER(TMTNumericDataFieldKv, MinValue, Double)
MT_SETTER(TMTNumericDataFieldKv, Precision, Integer)

void TMTNumericDataFieldKv::Setcurrency(bool Value) {
  if (FCurrency == Value) return;
  FCurrency = Value;
  Changed();
}

void TMTNumericDataFieldKv::Assign(TPersistent* Source) {
  TMTDataFieldKv::Assign(Source);
  if (auto* Src = dynamic_cast<TMTNumericDataFieldKv*>(Source)) {
    SetNumericDataType(Src->GetNumericDataType());
    SetDisplayFormat(Src->GetDisplayFormat());
    SetEditFormat(Src->GetEditFormat());
    Setcurrency(Src->Getcurrency());
    SetMaxValue(Src->GetMaxValue());
    SetMinValue(Src->GetMinValue());
    SetPrecision(Src->GetPrecision());
    // The scale comes after the type because the type decides whether it can be set; the size step
    // in the base Assign ran under the old type.
    if (CanDinaSize()) SetScale(Src->GetScale());
  }
}

// The first test covers formats common to numeric fields. The chain after it takes the first
// matching field class, since limits, precision and scale are typed differently in each.
void TMTNumericDataFieldKv::AssignProps(TField* Field) {
  TMTDataFieldKv::AssignProps(Field);
  if (auto* F = dynamic_cast<TNumericField*>(Field)) {
    SetDisplayFormat(F->GetDisplayFormat());
    SetEditFormat(F->GetEditFormat());
  }
  if (auto* F = dynamic_cast<TIntegerField*>(Field)) {
    SetMaxValue(F->GetMaxValue());
    SetMinValue(F->GetMinValue());
  } else if (auto* F = dynamic_cast<TLargeintField*>(Field)) {
    // Limits are kept as Double for all numeric types, which holds whole numbers exactly up to
    // 2^53, or 9007199254740992.
    SetMaxValue(Double(F->GetMaxValue()));
    SetMinValue(Double(F->GetMinValue()));
  } else if (auto* F = dynamic_cast<TFloatField*>(Field)) {
    Setcurrency(F->GetCurrency());
    SetMaxValue(F->GetMaxValue());
    SetMinValue(F->GetMinValue());
    SetPrecision(F->GetPrecision());
  } else if (auto* F = dynamic_cast<TBCDField*>(Field)) {
    Setcurrency(F->GetCurrency());
    SetMaxValue(F->GetMaxValue().ToDouble());
    SetMinValue(F->GetMinValue().ToDouble());
    SetPrecision(F->GetPrecision());
    if (CanDinaSize()) SetScale(F->GetSize());
  } else if (auto* F = dynamic_cast<TFMTBCDField*>(Field)) {
    Setcurrency(F->GetCurrency());
    SetPrecision(F->GetPrecision());
    if (CanDinaSize()) SetScale(F->GetSize());
  }
}

void TMTNumericDataFieldKv::AssignPropsTo(TField* Field) {
  TMTDataFieldKv::AssignPropsTo(Field);
  if (auto* F = dynamic_cast<TNumericField*>(Field)) {
    F->SetDisplayFormat(GetDisplayFormat());
    F->SetEditFormat(GetEditFormat());
  }
  if (auto* F = dynamic_cast<TIntegerField*>(Field)) {
    // The conversion to an integer drops any fraction, so a limit of 10.9 reaches the field as 10.
    F->SetMaxValue(Integer(GetMaxValue()));
    F->SetMinValue(Integer(GetMinValue()));
  } else if (auto* F = dynamic_cast<TLargeintField*>(Field)) {
    F->SetMaxValue(Int64(GetMaxValue()));
    F->SetMinValue(Int64(GetMinValue()));
  } else if (auto* F = dynamic_cast<TFloatField*>(Field)) {
    F->SetCurrency(Getcurrency());
    F->SetMaxValue(GetMaxValue());
    F->SetMinValue(GetMinValue());
    F->SetPrecision(GetPrecision());
  } else if (auto* F = dynamic_cast<TBCDField*>(Field)) {
    F->SetCurrency(Getcurrency());
    F->SetMaxValue(Currency(GetMaxValue()));
    F->SetMinValue(Currency(GetMinValue()));
    F->SetPrecision(GetPrecision());
    F->SetSize(GetScale());
  } else if (auto* F = dynamic_cast<TFMTBCDField*>(Field)) {
    F->SetCurrency(Getcurrency());
    F->SetPrecision(GetPrecision());
    F->SetSize(GetScale());
  }
}

PUBLISHED_DEF(TMTNumericDataFieldKv) {
  // The type precedes Scale, whose validity depends on it. Alignment is published here with the
  // right-justified default, so the shared list below is told to leave it out.
  PROP(NumericDataType).Default(fdtSmallintKv);
  PROP(AutoIncrement).Default(false);
  PROP(Alignment).Default(taRightJustify);
  PROP(DisplayFormat);
  PROP(EditFormat);
  PROP(currency).Default(false);
  PROP(MaxValue);
  PROP(MinValue);
  PROP(Precision).Default(15);
  PROP(Scale).Stored(&TMTNumericDataFieldKv::IsScaleStored);
  PublishDisplayPropsKv<TMTNumericDataFieldKv>(FwD_, false, true, true);
}

// -- Dates and times

TMTDateTimeDataFieldKv::TMTDateTimeDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) { UpdateVarDataType(); }

TFieldType TMTDateTimeDataFieldKv::GetDataType() const {
  // All three types are kept as varDate, so switching between them leaves the layout version
  // alone; what differs is the trimming in KeepByRule, which applies to dates and times but not to
  // full date-times.
  static const TFieldType Map[] = {ftDate, ftTime, ftDateTime};
  return Map[FDateTimeDataType];
}

void TMTDateTimeDataFieldKv::AssignDataType(TFieldType FieldType) {
  switch (FieldType) {
    case ftDate: SetDateTimeDataType(fdtDateKv); break;
    case ftTime: SetDateTimeDataType(fdtTimeKv); break;
    case ftDateTime: SetDateTimeDataType(fdtDateTimeKv); break;
    default: throw Exception(L"Can not assign DataType from Field");
  }
  UpdateVarDataType();
}

void TMTDateTimeDataFieldKv::SetDateTimeDataType(TDateTimeDataFieldTypesKv Value) {
  if (FDateTimeDataType == Value) return;
  FDateTimeDataType = Value;
  UpdateVarDataType();
  Changed();
}

MT_SETTER(TMTDateTimeDataFieldKv, DisplayFormat, const String&)

void TMTDateTimeDataFieldKv::Assign(TPersistent* Source) {
  TMTDataFieldKv::Assign(Source);
  if (auto* Src = dynamic_cast<TMTDateTimeDataFieldKv*>(Source)) {
    SetDateTimeDataType(Src->GetDateTimeDataType());
    SetDisplayFormat(Src->GetDisplayFormat());
  }
}

void TMTDateTimeDataFieldKv::AssignProps(TField* Field) {
  TMTDataFieldKv::AssignProps(Field);
  if (auto* F = dynamic_cast<TDateTimeField*>(Field)) SetDisplayFormat(F->GetDisplayFormat());
}

void TMTDateTimeDataFieldKv::AssignPropsTo(TField* Field) {
  TMTDataFieldKv::AssignPropsTo(Field);
  if (auto* F = dynamic_cast<TDateTimeField*>(Field)) F->SetDisplayFormat(GetDisplayFormat());
}

PUBLISHED_DEF(TMTDateTimeDataFieldKv) {
  PROP(DateTimeDataType).Default(fdtDateKv);
  PROP(DisplayFormat);
  PublishDisplayPropsKv<TMTDateTimeDataFieldKv>(FwD_, true, true, true);
}

// -- Blobs

TMTBlobDataFieldKv::TMTBlobDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) { UpdateVarDataType(); }

void TMTBlobDataFieldKv::AssignDataType(TFieldType FieldType) {
  // Any type from ftBlob to ftWideMemo is taken; others leave the type as it is.
  if (FieldType >= ftBlob && FieldType <= ftWideMemo) SetBlobType(FieldType);
  UpdateVarDataType();
}

void TMTBlobDataFieldKv::SetBlobType(TBlobType Value) {
  if (FBlobType == Value) return;
  FBlobType = Value;
  // A switch between a memo and a binary blob changes the kept variant type from text to byte
  // array, which raises the layout version here; between two binary kinds it stays.
  UpdateVarDataType();
  Changed();
}

MT_SETTER(TMTBlobDataFieldKv, GraphicHeader, bool)
MT_SETTER(TMTBlobDataFieldKv, Transliterate, bool)

void TMTBlobDataFieldKv::Assign(TPersistent* Source) {
  TMTDataFieldKv::Assign(Source);
  if (auto* Src = dynamic_cast<TMTBlobDataFieldKv*>(Source)) {
    SetBlobType(Src->GetBlobType());
    SetGraphicHeader(Src->GetGraphicHeader());
    SetTransliterate(Src->GetTransliterate());
  }
}

void TMTBlobDataFieldKv::AssignProps(TField* Field) {
  TMTDataFieldKv::AssignProps(Field);
  if (auto* F = dynamic_cast<TBlobField*>(Field)) {
    SetBlobType(F->GetBlobType());
    SetGraphicHeader(F->GetGraphicHeader());
    SetTransliterate(F->GetTransliterate());
  }
}

void TMTBlobDataFieldKv::AssignPropsTo(TField* Field) {
  TMTDataFieldKv::AssignPropsTo(Field);
  if (auto* F = dynamic_cast<TBlobField*>(Field)) {
    F->SetBlobType(GetBlobType());
    F->SetGraphicHeader(GetGraphicHeader());
    F->SetTransliterate(GetTransliterate());
  }
}

PUBLISHED_DEF(TMTBlobDataFieldKv) {
  PROP(BlobType).Default(ftBlob);
  PROP(GraphicHeader).Default(true);
  PROP(Transliterate).Default(false);
  PublishDisplayPropsKv<TMTBlobDataFieldKv>(FwD_, true, true, true);
}

// -- Booleans

TMTBooleanDataFieldKv::TMTBooleanDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) { UpdateVarDataType(); }

Integer TMTBooleanDataFieldKv::GetDefaultDisplayWidth() const {
  // The column is made wide enough for the longer of the two texts, whatever their length in the
  // language in use.
  return Integer(std::max(String(STextTrue).size(), String(STextFalse).size()));
}

void TMTBooleanDataFieldKv::AssignDataType(TFieldType FieldType) {
  if (FieldType != ftBoolean) throw Exception(L"Can not assign DataType from Field");
  UpdateVarDataType();
}

MT_SETTER(TMTBooleanDataFieldKv, DisplayValues, const String&)

void TMTBooleanDataFieldKv::Assign(TPersistent* Source) {
  TMTDataFieldKv::Assign(Source);
  if (auto* Src = dynamic_cast<TMTBooleanDataFieldKv*>(Source)) SetDisplayValues(Src->GetDisplayValues());
}

void TMTBooleanDataFieldKv::AssignProps(TField* Field) {
  TMTDataFieldKv::AssignProps(Field);
  if (auto* F = dynamic_cast<TBooleanField*>(Field)) SetDisplayValues(F->GetDisplayValues());
}

void TMTBooleanDataFieldKv::AssignPropsTo(TField* Field) {
  TMTDataFieldKv::AssignPropsTo(Field);
  // An empty text is not passed on, so the field keeps the display values it already has.
  if (auto* F = dynamic_cast<TBooleanField*>(Field))
    if (!GetDisplayValues().empty()) F->SetDisplayValues(GetDisplayValues());
}

PUBLISHED_DEF(TMTBooleanDataFieldKv) {
  PROP(DisplayValues);
  PublishDisplayPropsKv<TMTBooleanDataFieldKv>(FwD_, true, true, true);
}

// -- Interfaces

TMTInterfaceDataFieldKv::TMTInterfaceDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) { UpdateVarDataType(); }

TFieldType TMTInterfaceDataFieldKv::GetDataType() const {
  return FInterfaceDataType == fdtInterfaceKv ? ftInterface : ftIDispatch;
}

void TMTInterfaceDataFieldKv::AssignDataType(TFieldType FieldType) {
  if (FieldType == ftInterface) SetInterfaceDataType(fdtInterfaceKv);
  else if (FieldType == ftIDispatch) SetInterfaceDataType(fdtIDispatchKv);
  else throw Exception(L"Can not assign DataType from Field");
  UpdateVarDataType();
}

void TMTInterfaceDataFieldKv::SetInterfaceDataType(TInterfaceDataFieldTypesKv Value) {
  if (FInterfaceDataType == Value) return;
  FInterfaceDataType = Value;
  UpdateVarDataType();
  Changed();
}

PUBLISHED_DEF(TMTInterfaceDataFieldKv) {
  // This class publishes no edit mask, which is why the last argument below is false.
  PROP(InterfaceDataType).Default(fdtInterfaceKv);
  PublishDisplayPropsKv<TMTInterfaceDataFieldKv>(FwD_, true, true, false);
}

// -- Variants

TMTVariantDataFieldKv::TMTVariantDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) { UpdateVarDataType(); }

TFieldType TMTVariantDataFieldKv::GetDataType() const {
  // The two byte types are streamed as binary like blobs, while ftVariant is the one type whose
  // values may carry a type tag in the stream.
  static const TFieldType Map[] = {ftVariant, ftBytes, ftVarBytes};
  return Map[FVariantDataType];
}

void TMTVariantDataFieldKv::AssignDataType(TFieldType FieldType) {
  if (FieldType == ftVariant) SetVariantDataType(fdtVariant);
  else if (FieldType == ftBytes) SetVariantDataType(fdtBytes);
  else if (FieldType == ftVarBytes) SetVariantDataType(fdtVarBytes);
  else throw Exception(L"Can not assign DataType from Field");
  UpdateVarDataType();
}

void TMTVariantDataFieldKv::SetVariantDataType(TVariantDataFieldTypesKv Value) {
  if (FVariantDataType == Value) return;
  FVariantDataType = Value;
  UpdateVarDataType();
  Changed();
}

PUBLISHED_DEF(TMTVariantDataFieldKv) {
  PROP(VariantDataType).Default(fdtVariant);
  PROP(Size).Stored(&TMTVariantDataFieldKv::IsSizeStored);
  PublishDisplayPropsKv<TMTVariantDataFieldKv>(FwD_, true, true, false);
}

// -- Object references

TMTRefObjectFieldKv::TMTRefObjectFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) { UpdateVarDataType(); }

void TMTRefObjectFieldKv::AssignDataType(TFieldType FieldType) {
  if (FieldType != ftUnknown) throw Exception(L"Can not assign DataType from Field");
  UpdateVarDataType();
}

PUBLISHED_DEF(TMTRefObjectFieldKv) {
  // Neither a default expression nor an edit mask is published for object references.
  PublishDisplayPropsKv<TMTRefObjectFieldKv>(FwD_, true, false, false);
}

// -- SQL time stamps

TMTSQLTimeStampDataFieldKv::TMTSQLTimeStampDataFieldKv(TComponent* AOwner) : TMTDataFieldKv(AOwner) {
  UpdateVarDataType();
}

TFieldType TMTSQLTimeStampDataFieldKv::GetDataType() const {
  // The first two share one variant type. Only the offset kind has its own, and with it another
  // text form in streams, so moving to or from it changes the layout.
  static const TFieldType Map[] = {ftTimeStamp, ftOraTimeStamp, ftTimeStampOffset};
  return Map[FSQLTimeStampDataFieldType];
}

void TMTSQLTimeStampDataFieldKv::AssignDataType(TFieldType FieldType) {
  if (FieldType == ftTimeStamp) SetSQLTimeStampDataFieldType(fdtTimeStampKv);
  else if (FieldType == ftOraTimeStamp) SetSQLTimeStampDataFieldType(fdtOraTimeStampKv);
  else if (FieldType == ftTimeStampOffset) SetSQLTimeStampDataFieldType(fdtTimeStampOffsetKv);
  else throw Exception(L"Can not assign DataType from Field");
  UpdateVarDataType();
}

void TMTSQLTimeStampDataFieldKv::SetSQLTimeStampDataFieldType(TSQLTimeStampDataFieldTypesKv Value) {
  if (FSQLTimeStampDataFieldType == Value) return;
  FSQLTimeStampDataFieldType = Value;
  UpdateVarDataType();
}

MT_SETTER(TMTSQLTimeStampDataFieldKv, DisplayFormat, const String&)

void TMTSQLTimeStampDataFieldKv::Assign(TPersistent* Source) {
  TMTDataFieldKv::Assign(Source);
  if (auto* Src = dynamic_cast<TMTSQLTimeStampDataFieldKv*>(Source)) {
    SetSQLTimeStampDataFieldType(Src->GetSQLTimeStampDataFieldType());
    SetDisplayFormat(Src->GetDisplayFormat());
  }
}

void TMTSQLTimeStampDataFieldKv::AssignProps(TField* Field) {
  TMTDataFieldKv::AssignProps(Field);
  if (auto* F = dynamic_cast<TSQLTimeStampField*>(Field)) SetDisplayFormat(F->GetDisplayFormat());
}

void TMTSQLTimeStampDataFieldKv::AssignPropsTo(TField* Field) {
  TMTDataFieldKv::AssignPropsTo(Field);
  if (auto* F = dynamic_cast<TSQLTimeStampField*>(Field)) F->SetDisplayFormat(GetDisplayFormat());
}

PUBLISHED_DEF(TMTSQLTimeStampDataFieldKv) {
  PROP(SQLTimeStampDataFieldType).Default(fdtTimeStampKv);
  PROP(DisplayFormat);
  PublishDisplayPropsKv<TMTSQLTimeStampDataFieldKv>(FwD_, true, true, true);
}

// Chooses the descriptor class for a field type. The class returned must accept that type in its
// AssignDataType, because the builders below call it next. Null means the type is not supported,
// which the builders report as an error naming the field.
TMTDataFieldClassKv DataFieldClassForType(TFieldType DataType) {
  switch (DataType) {
    case ftUnknown: return TMTRefObjectFieldKv::StaticClass();
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftFixedWideChar: case ftOraInterval:
      return TMTStringDataFieldKv::StaticClass();
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return TMTNumericDataFieldKv::StaticClass();
    case ftBoolean: return TMTBooleanDataFieldKv::StaticClass();
    case ftDate: case ftTime: case ftDateTime: return TMTDateTimeDataFieldKv::StaticClass();
    case ftBytes: case ftVarBytes: case ftVariant: return TMTVariantDataFieldKv::StaticClass();
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob: case ftOraClob: case ftWideMemo:
      return TMTBlobDataFieldKv::StaticClass();
    case ftInterface: case ftIDispatch: return TMTInterfaceDataFieldKv::StaticClass();
    case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset: return TMTSQLTimeStampDataFieldKv::StaticClass();
    default: return nullptr;
  }
}


// ---- The data structure -------------------------------------------------------------------------

TMTDataStructKv::TMTDataStructKv(TComponent* AOwner) : TComponent(AOwner) {
  // An owner of any other class leaves the struct without a table; it then only records that it
  // changed.
  FMemTableData = dynamic_cast<TMemTableDataKv*>(AOwner);
}

// Links the struct to a table without making the table its owner, so the caller has to free it. A
// null table gives a free-standing struct, as GetCopy needs.
TMTDataStructKv* TMTDataStructKv::CreateFor(TMemTableDataKv* AMemTableData) {
  auto* S = new TMTDataStructKv(nullptr);
  S->FMemTableData = AMemTableData;
  return S;
}

TMTDataStructKv::~TMTDataStructKv() = default;

void TMTDataStructKv::DestroyContents() {
  // The descriptors are owned components; forget them before the owner frees them.
  FList.Clear();
  TComponent::DestroyContents();
}

TMTDataFieldKv* TMTDataStructKv::CreateField(TMTDataFieldClassKv FieldClass) {
  TMTDataFieldKv* F = FieldClass.Create(static_cast<TComponent*>(this));
  // The number is given before InsertField, because that call may notify listeners, who should
  // find the descriptor with its number.
  F->FFieldId = FNextFieldId++;
  InsertField(F);
  return F;
}

// Appends a descriptor at the end; one already listed is ignored, so a repeated call does no harm.
// Ownership does not change here: CreateField and TakeFieldsFrom see to that themselves.
void TMTDataStructKv::InsertField(TMTDataFieldKv* Field) {
  if (FList.IndexOf(Field) >= 0) return;
  FList.Add(Field);
  ++FLayoutVersion;
  Field->FDataStruct = this;
  if (!InUpdate()) StructChanged();
}

void TMTDataStructKv::RemoveField(TMTDataFieldKv* Field) {
  if (Field->FDataStruct != this) return;
  FList.Remove(Field);
  ++FLayoutVersion;
  Field->FDataStruct = nullptr;
  // A descriptor owned by this struct is released, not deleted. From here the caller must free it
  // or give it a new owner, as ChangeFieldType and BuildDataFieldForDef do.
  if (Field->GetOwner() == this) RemoveComponent(Field);
  if (!InUpdate()) StructChanged();
}

void TMTDataStructKv::Clear() {
  ++FLayoutVersion;
  // Works from the end, so no entries have to shift. Each descriptor is taken off the list and
  // loses its link before it is deleted, so it is destroyed as a field of no struct.
  while (FList.GetCount() > 0) {
    auto* F = static_cast<TMTDataFieldKv*>(FList.GetItems(FList.GetCount() - 1));
    FList.Delete(FList.GetCount() - 1);
    F->FDataStruct = nullptr;
    delete F;
  }
  if (!InUpdate()) StructChanged();
}

TMTDataFieldKv* TMTDataStructKv::GetDataField(Integer Index) const {
  return static_cast<TMTDataFieldKv*>(FList.GetItems(Index));
}

// Names are compared without regard to case, and an unknown name gives null. FieldByName is the
// variant that throws.
TMTDataFieldKv* TMTDataStructKv::FindField(const String& FieldName) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (AnsiSameText(GetDataField(I)->GetFieldName(), FieldName)) return GetDataField(I);
  return nullptr;
}

TMTDataFieldKv* TMTDataStructKv::FieldByName(const String& FieldName) {
  TMTDataFieldKv* F = FindField(FieldName);
  if (!F) DatabaseErrorFmt(SFieldNotFound, {FieldName}, this);
  return F;
}

Integer TMTDataStructKv::FieldIndex(const String& FieldName) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(GetDataField(I)->GetFieldName(), FieldName)) return I;
  return -1;
}

TMTDataFieldKv* TMTDataStructKv::FindFieldByGIUD(const String& GUID) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetDataField(I)->GetGUID() == GUID) return GetDataField(I);
  return nullptr;
}

// The two forms treat an unknown name differently: in a list separated by semicolons it throws,
// while a single unknown name gives an empty result.
TIntArray TMTDataStructKv::FieldsIndex(const String& FieldNames) {
  TIntArray Result;
  if (Pos(L";", FieldNames) > 0) {
    Integer P = 1;
    // ExtractFieldName returns the name at P, counted from 1, and moves P past the separator. For
    // "ID;Name" P goes 1, 4, 8, and 8 exceeds the length of 7.
    while (P <= Integer(FieldNames.size())) {
      String Name = ExtractFieldName(FieldNames, P);
      Result.push_back(FieldByName(Name)->GetIndex());
    }
  } else {
    Integer I = FieldIndex(FieldNames);
    if (I >= 0) Result.push_back(I);
  }
  return Result;
}

// With a null List it only checks that the names exist. An unknown name throws, and the fields
// found before it are by then already in List.
void TMTDataStructKv::GetFieldList(TList* List, const String& FieldNames) {
  Integer P = 1;
  while (P <= Integer(FieldNames.size())) {
    TMTDataFieldKv* F = FieldByName(ExtractFieldName(FieldNames, P));
    if (List) List->Add(F);
  }
}

void TMTDataStructKv::CheckFieldName(const String& FieldName) {
  if (FieldName.empty()) DatabaseError(SFieldNameMissing, FMemTableData);
  if (FindField(FieldName)) DatabaseErrorFmt(SDuplicateFieldName, {FieldName}, FMemTableData);
}

// Replaces a descriptor by one of another class at the same position, keeping name, properties and
// GUID. The open update joins the steps into one notification, sent when the replacement is
// complete.
TMTDataFieldKv* TMTDataStructKv::ChangeFieldType(const String& FieldName, TMTDataFieldClassKv FieldClass) {
  TMTDataFieldKv* Old = FieldByName(FieldName);
  Integer At = Old->GetIndex();
  BeginUpdate();
  TMTScopeExitKv Done([this] { EndUpdate(true); });
  TMTDataFieldKv* New = CreateField(FieldClass);
  // The new field was appended, so it is moved into place before the old one goes. Changing B in
  // A, B, C runs through A, B, C, N, then A, N, B, C, and ends as A, N, C.
  FList.Move(FList.IndexOf(New), At);
  ++FLayoutVersion;
  RemoveField(Old);
  // RemoveField released the old descriptor from this struct, so it is held here. Being declared
  // after Done, this pointer frees it before EndUpdate notifies, even when a later step throws.
  std::unique_ptr<TMTDataFieldKv> Gone(Old);
  String Name = Old->GetFieldName();
  // With both names empty, the SetFieldName inside Assign finds nothing to change and neither
  // checks nor announces a rename. The real name is set at the end, once the old descriptor is
  // gone.
  Old->FFieldName.clear();
  New->Assign(Old);
  // Assign also copied the alignment. Where the two types differ in their default, text to number
  // for instance, the new type's default wins, even over an alignment that had been chosen by
  // hand.
  if (New->DefaultAlignment() != Old->DefaultAlignment()) New->SetAlignment(New->DefaultAlignment());
  // The same identity: the records' values follow the field to its new type.
  New->FGUID = Old->FGUID;
  Gone.reset();
  New->SetFieldName(Name);
  return New;
}

TMTDataFieldKv* TMTDataStructKv::BuildDataFieldForDef(const String& Name, TFieldType DataType, Integer Size,
                                                      Integer Precision) {
  TMTDataFieldClassKv Cls = DataFieldClassForType(DataType);
  if (!Cls) DatabaseErrorFmt(SUnknownFieldType, {Name}, this);
  TMTDataFieldKv* F = CreateField(Cls);
  // A refused type or a duplicate name throws after the field is already in the list; this takes
  // it out and frees it, so a failed build leaves no half-made field.
  TMTScopeExitKv Undo([this, F] {
    RemoveField(F);
    delete F;
  });
  // The type comes first because it decides whether a size can be set and may force one itself.
  // The size from the definition follows and has the last word.
  F->AssignDataType(DataType);
  F->SetFieldName(Name);
  if (auto* N = dynamic_cast<TMTNumericDataFieldKv*>(F))
    if (Precision != 0) N->SetPrecision(Precision);
  if (F->CanDinaSize()) F->SetSize(Size);
  if (DataType == ftAutoInc) F->SetAutoIncrement(true);
  Undo.Dismiss();
  return F;
}

TMTDataFieldKv* TMTDataStructKv::BuildDataFieldForFieldDef(TFieldDef* AFieldDef) {
  TMTDataFieldKv* F = BuildDataFieldForDef(AFieldDef->GetName(), AFieldDef->GetDataType(), AFieldDef->GetSize(),
                                           AFieldDef->GetPrecision());
  F->SetRequired(AFieldDef->GetRequired());
  F->SetCalculated(AFieldDef->GetInternalCalcField());
  return F;
}

// Makes a descriptor of the right type but leaves name and properties unset, so a caller can fill
// them in its own way.
TMTDataFieldKv* TMTDataStructKv::BuildDataFieldForField(TField* AField) {
  TMTDataFieldClassKv Cls = DataFieldClassForType(AField->GetDataType());
  if (!Cls) DatabaseErrorFmt(SUnknownFieldType, {AField->GetFieldName()}, this);
  TMTDataFieldKv* F = CreateField(Cls);
  F->AssignDataType(AField->GetDataType());
  return F;
}

TMTDataFieldKv* TMTDataStructKv::BuildAndCopyDataFieldForField(TField* AField) {
  TMTDataFieldKv* F = BuildDataFieldForField(AField);
  F->SetFieldName(AField->GetFieldName());
  F->AssignProps(AField);
  return F;
}

void TMTDataStructKv::BuildStructFromFieldDefs(TFieldDefs* FieldDefs) {
  // The table's data belongs to the old columns, so it is dropped before the fields change. New
  // fields are added after whatever the list still holds, since nothing is cleared here.
  if (FMemTableData) FMemTableData->DestroyTable();
  BeginUpdate();
  TMTScopeExitKv Done([this] { EndUpdate(true); });
  for (Integer I = 0; I < FieldDefs->GetCount(); ++I) BuildDataFieldForFieldDef(FieldDefs->GetItem(I));
}

void TMTDataStructKv::BuildStructFromFields(TFields* Fields) {
  if (FMemTableData) FMemTableData->DestroyTable();
  BeginUpdate();
  TMTScopeExitKv Done([this] { EndUpdate(true); });
  for (Integer I = 0; I < Fields->GetCount(); ++I) {
    TField* F = Fields->GetField(I);
    // Only fields that have stored values get a column; lookup fields and ordinarily calculated
    // ones are skipped.
    if (F->GetFieldKind() != fkData && F->GetFieldKind() != fkInternalCalc) continue;
    TDatasetFeaturesKv* Provider = GetDatasetFeatureProvider(F->GetDataSet());
    // A provider registered for the field's dataset may build the column itself. The general copy
    // is made only when there is no provider or it reports that it added nothing.
    if (!Provider || !Provider->AddDataField(this, F)) BuildAndCopyDataFieldForField(F);
  }
}

void TMTDataStructKv::BuildFieldDefsFromStruct(TFieldDefs* FieldDefs) {
  FieldDefs->BeginUpdate();
  // Guarantees the matching EndUpdate on the definitions if a step below throws.
  TMTScopeExitKv Done([FieldDefs] { FieldDefs->EndUpdate(); });
  FieldDefs->Clear();
  for (Integer I = 0; I < GetCount(); ++I) {
    TMTDataFieldKv* F = GetDataField(I);
    TFieldDef* D = FieldDefs->AddFieldDef();
    D->SetName(F->GetFieldName());
    D->SetDataType(F->GetDataType());
    D->SetSize(F->GetSize());
    D->SetInternalCalcField(F->GetCalculated());
    // Required is one flag in a set of attributes, so it is added to those already there and does
    // not replace them.
    if (F->GetRequired()) D->SetAttributes(D->GetAttributes() + TFieldAttributes{faRequired});
    if (auto* N = dynamic_cast<TMTNumericDataFieldKv*>(F)) D->SetPrecision(N->GetPrecision());
  }
}

namespace {

// One old value converted for a new descriptor; a value the new type cannot take becomes Null.
Variant FieldConvertForField(const Variant& Old, TMTDataFieldKv* OldField, TMTDataFieldKv* NewField) {
  Variant R = MTConvertOrNull(Old, NewField->VarDataType());
  auto* NewStr = dynamic_cast<TMTStringDataFieldKv*>(NewField);
  if (NewStr && !R.IsNull() && !R.IsEmpty()) {
    auto* OldStr = dynamic_cast<TMTStringDataFieldKv*>(OldField);
    // Cutting is needed only if the old field was no string or could hold more than the new one;
    // text from a field of size 10 fits one of size 20 without a check.
    if (!OldStr || OldStr->GetSize() > NewStr->GetSize()) {
      TVarType T = NewField->VarDataType();
      if (T == varString || T == varOleStr || T == varUString) {
        String S = R.AsString();
        // Lengths are counted in units of String: 35 characters going into a field of size 20 lose
        // the last 15. A negative size counts as 0.
        if (Integer(S.size()) > NewStr->GetSize()) S.resize(size_t(std::max(0, NewStr->GetSize())));
        // A Variant made from a String does not have the type varString, so that type has to be
        // restored.
        if (T == varString) R = VarAsType(Variant(S), varString);
        else R = Variant(S);
      }
    }
  }
  return R;
}

}  // namespace

// Makes this struct a copy of another and carries the table's records along. The values are
// converted while both sets of descriptors exist, then the fields are replaced, and last the
// records take the new rows, all within one update.
void TMTDataStructKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TMTDataStructKv*>(Source);
  if (!Src) {
    TComponent::Assign(Source);
    return;
  }
  // Without this exit, Clear would delete the very descriptors that are to be copied.
  if (Src == this) return;
  BeginUpdate();
  TMTScopeExitKv Done([this] { EndUpdate(true); });
  TRecordsListKv* Recs = FMemTableData ? FMemTableData->GetRecordsList() : nullptr;
  TLaidValuesKv Laid;
  if (Recs && Recs->GetCount() > 0) {
    Integer N = Src->GetCount();
    std::vector<TMTDataFieldKv*> Match(static_cast<size_t>(N), nullptr);
    std::vector<Integer> OldPos(static_cast<size_t>(N), -1);
    for (Integer I = 0; I < N; ++I) {
      // Matching goes by GUID, so a renamed, moved or retyped field keeps its data, while a new
      // field under an old name starts out Null. This works for a struct from GetCopy, which
      // preserves the GUIDs.
      Match[size_t(I)] = FindFieldByGIUD(Src->GetDataField(I)->GetGUID());
      if (Match[size_t(I)]) OldPos[size_t(I)] = Match[size_t(I)]->GetIndex();
    }
    // Convert everything first, so a failure leaves the records as they were.
    auto Relay = [&](const TRecDataValues& Old) {
      // Rows start as Null and matched columns are filled in. From A, B, C to C, D, A the old
      // positions are 2, -1, 0, so the row 1, 2, 3 becomes 3, Null, 1. A row shorter than the old
      // layout leaves Null as well.
      TRecDataValues New(size_t(N), Null);
      for (Integer I = 0; I < N; ++I) {
        Integer P = OldPos[size_t(I)];
        if (P >= 0 && P < Integer(Old.size()))
          New[size_t(I)] = FieldConvertForField(Old[size_t(P)], Match[size_t(I)], Src->GetDataField(I));
      }
      return New;
    };
    Laid.resize(size_t(Recs->GetCount()));
    for (Integer R = 0; R < Recs->GetCount(); ++R) {
      TMemoryRecordKv* Rec = Recs->GetRec(R);
      // The first half of the pair holds the current values and the second the old ones. The
      // second stays empty for a record without old data.
      Laid[size_t(R)].first = Relay(Rec->GetCurrentValues());
      if (Rec->HasOldData()) Laid[size_t(R)].second = Relay(Rec->GetOldData());
    }
  }
  // Deletes the descriptors Match points to, so no conversion may happen after this line.
  Clear();
  for (Integer I = 0; I < Src->GetCount(); ++I) {
    TMTDataFieldKv* S = Src->GetDataField(I);
    TMTDataFieldKv* D = CreateField(S->ClassType());
    D->Assign(S);
  }
  // The rows are handed over only when the new fields exist, and before the guard closes the
  // update and announces the new structure.
  if (!Laid.empty()) Recs->TakeLaidValues(Laid);
}

// Returns a free-standing copy that the caller owns, usually to edit it and hand it to
// EndRestructure. The unique_ptr frees it if copying fails halfway.
TMTDataStructKv* TMTDataStructKv::GetCopy() {
  std::unique_ptr<TMTDataStructKv> Copy(CreateFor(nullptr));
  Copy->BeginUpdate();
  for (Integer I = 0; I < GetCount(); ++I) {
    TMTDataFieldKv* S = GetDataField(I);
    TMTDataFieldKv* D = Copy->CreateField(S->ClassType());
    D->Assign(S);
    // Assign does not copy the GUID, yet it is what ties an edited copy to the existing records;
    // without this line a restructure would leave every value Null.
    D->FGUID = S->FGUID;
  }
  // The update ends without a notification and the flag is cleared, so the flag later tells only
  // of changes made to the copy after this point.
  Copy->EndUpdate(false);
  Copy->ClearStructChanged();
  return Copy.release();
}

// Takes ownership of the new struct in either case: it is freed on return whether it was applied
// or dropped, so the caller must not use it again.
void TMTDataStructKv::EndRestructure(TMTDataStructKv* NewStrcuture, bool ApplyNewStrcuture) {
  std::unique_ptr<TMTDataStructKv> Holder(NewStrcuture);
  if (ApplyNewStrcuture) Assign(NewStrcuture);
}

void TMTDataStructKv::EndUpdate(bool AStructChanged) {
  // A call without a matching BeginUpdate is ignored, which keeps the count from going negative.
  if (FUpdateCount == 0) return;
  // With nested updates only the outermost call decides: an inner EndUpdate(true) takes the count
  // from 2 to 1 and announces nothing, and a final EndUpdate(false) then keeps silent about it.
  if (--FUpdateCount == 0 && AStructChanged) StructChanged();
}

void TMTDataStructKv::StructChanged() {
  // With a table the change is passed on at once; without one it is remembered in a flag. The
  // event fires in both cases.
  if (FMemTableData) FMemTableData->StructChanged();
  else FStructChanged = true;
  DoEvent(FOnStructChanged, this);
}

void TMTDataStructKv::ReadState(TReader* Reader) {
  BeginUpdate();
  TMTScopeExitKv Done([this] { EndUpdate(true); });
  // Fields from the stream replace the present ones and are not added to them. They enter the list
  // one by one through their own ReadState, under this one update.
  Clear();
  TComponent::ReadState(Reader);
}

// Moves the descriptors themselves out of another struct, which ends up empty and receives no
// notification. Their GUIDs stay as they were because no new objects are made.
void TMTDataStructKv::TakeFieldsFrom(TMTDataStructKv* Other) {
  BeginUpdate();
  Clear();
  ++Other->FLayoutVersion;
  while (Other->GetCount() > 0) {
    TMTDataFieldKv* F = Other->GetDataField(0);
    Other->FList.Delete(0);
    // The old owner must let go before this struct takes over, since a component has one owner at
    // a time and would otherwise be freed by both.
    if (F->GetOwner()) F->GetOwner()->RemoveComponent(F);
    InsertComponent(F);
    FList.Add(F);
    F->FDataStruct = this;
    // Field numbers are counted per struct, so the number from the other struct is replaced to
    // avoid a clash here.
    F->FFieldId = FNextFieldId++;
  }
  EndUpdate(true);
}

void TMTDataStructKv::GetChildren(TGetChildProc Proc, TComponent*) {
  // The fields are handed out in list order. Reading appends them in the order they arrive, so the
  // column order survives a trip through a stream.
  for (Integer I = 0; I < GetCount(); ++I) Proc(GetDataField(I));
}

#undef MT_SETTER
