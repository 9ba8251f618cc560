/*
 * Implements the typed fields through which a program reads and writes the columns of a dataset's
 * current row, and the list that holds them. A typed getter asks the dataset for the value in
 * native form, directly where the dataset can give it so and otherwise through a byte buffer and
 * GetData. A setter checks the range, checks that writing is allowed, and hands the bytes over the
 * same two ways. While OnValidate runs, reads are served from the buffer being validated instead
 * of the row. Names, order and membership live in TFields, whose cache of found names is dropped
 * at every change that could make it stale.
 */
#include "framework/db/Fields.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <typeinfo>

#include "framework/classes/Streams.h"
#include "framework/db/DBConsts.h"
#include "framework/db/DataSet.h"
#include "framework/sysutils/Encoding.h"
#include "framework/sysutils/FormatSettings.h"
#include "framework/sysutils/Strings.h"

// Indexed by the field type's number, so the order here must follow that of TFieldType. The binary
// and blob fields show these names in place of their contents.
const wchar_t* const FieldTypeNames[FieldTypeCount] = {
    L"Unknown", L"String", L"SmallInt", L"Integer", L"Word", L"Boolean", L"Float", L"Currency", L"BCD",
    L"Date", L"Time", L"DateTime", L"Bytes", L"VarBytes", L"AutoInc", L"Blob", L"Memo", L"Graphic",
    L"FmtMemo", L"ParadoxOle", L"DBaseOle", L"TypedBinary", L"Cursor", L"FixedChar", L"WideString",
    L"Largeint", L"ADT", L"Array", L"Reference", L"DataSet", L"OraBlob", L"OraClob", L"Variant",
    L"Interface", L"IDispatch", L"Guid", L"TimeStamp", L"FMTBcd", L"FixedWideChar", L"WideMemo",
    L"OraTimeStamp", L"OraInterval", L"LongWord", L"Shortint", L"Byte", L"Extended", L"Connection",
    L"Params", L"Stream", L"TimeStampOffset", L"Object", L"Single"};

const TFieldTypes ftBlobTypes{ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary,
                              ftOraBlob, ftOraClob, ftWideMemo};
// Each type in ftBlobTypes stands here too, beside the byte fields, cursors and nested types.
const TFieldTypes ftNonTextTypes{ftBytes, ftVarBytes, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
                                 ftDBaseOle, ftTypedBinary, ftCursor, ftADT, ftArray, ftReference, ftDataSet,
                                 ftOraBlob, ftOraClob, ftWideMemo};

namespace {
AnsiString ToAnsi(const String& S) {
  TBytes B = TEncoding::ANSI()->GetBytes(S);
  return AnsiString(B.begin(), B.end());
}
String FromAnsi(const char* P, size_t N) {
  return TEncoding::ANSI()->GetString(reinterpret_cast<const Byte*>(P), Integer(N));
}
// Compares lookup keys. A key made of several fields is an array, compared element by element from
// each array's own lower bound, so bounds 0..1 and 1..2 can be equal. An array never equals a
// single value, nor an array of another length.
bool KeysEqual(const Variant& A, const Variant& B) {
  if (VarIsArray(A) || VarIsArray(B)) {
    if (!VarIsArray(A) || !VarIsArray(B)) return false;
    Integer L = VarArrayLowBound(A, 1), H = VarArrayHighBound(A, 1);
    if (VarArrayHighBound(B, 1) - VarArrayLowBound(B, 1) != H - L) return false;
    for (Integer I = 0; I <= H - L; ++I)
      if (!KeysEqual(A[L + I], B[VarArrayLowBound(B, 1) + I])) return false;
    return true;
  }
  try {
    return VarSameValue(A, B);
  } catch (const EVariantError&) {
    // Two values that cannot be compared, such as a text that is no number against a number, count
    // as different keys and do not stop the search.
    return false;
  }
}
}  // namespace

// ---- TLookupList ---------------------------------------------------------------------------------

void TLookupList::Add(const Variant& AKey, const Variant& AValue) { FList.emplace_back(AKey, AValue); }

// Searches from the front, so when a key was added twice the first entry wins. A null or empty key
// finds nothing, and neither case raises: the answer is Null.
Variant TLookupList::ValueOfKey(const Variant& AKey) const {
  if (AKey.IsNull() || AKey.IsEmpty()) return Null;
  for (const auto& E : FList)
    if (KeysEqual(E.first, AKey)) return E.second;
  return Null;
}

// ---- TField --------------------------------------------------------------------------------------

PUBLISHED_DEF(TField) {
  PROP(Alignment).Default(taLeftJustify);
  PROP(AutoGenerateValue).Default(arNone);
  PROP(ConstraintErrorMessage);
  PROP(DefaultExpression);
  PROP(DisplayLabel).Stored(&TField::IsDisplayLabelStored);
  PROP(DisplayWidth).Stored(&TField::IsDisplayWidthStored);
  PROP(FieldKind).Default(fkData);
  PROP(FieldName);
  PROP(KeyFields);
  PROP(LookupCache).Default(false);
  PROP(LookupDataSet);
  PROP(LookupKeyFields);
  PROP(LookupResultField);
  PROP(Origin);
  PROP(ProviderFlags).Default(TProviderFlags{pfInUpdate, pfInWhere});
  PROP(ReadOnly).Default(false);
  PROP(Required).Default(false);
  PROP(Visible).Default(true);
  EVENT(OnChange);
  EVENT(OnGetText);
  EVENT(OnSetText);
  EVENT(OnValidate);
}

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  // A field deleted by TFields::Clear arrives here with no dataset and skips this part. Otherwise
  // FDataSet is cleared first, then the field leaves both lists, as it may stand in either.
  if (FDataSet) {
    TDataSet* D = FDataSet;
    FDataSet = nullptr;
    D->FFields->Remove(this);
    D->FAggFields->Remove(this);
    // A dataset that is itself being destroyed is not told, since its listeners would be handed an
    // object half gone.
    if (!D->GetComponentState().Contains(csDestroying)) D->DataEvent(deFieldListChange, 0);
  }
  SetLookupDataSet(nullptr);
}

void TField::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* F = dynamic_cast<TField*>(Source)) {
    SetAsVariant(F->GetAsVariant());
    return;
  }
  TComponent::Assign(Source);
}

// Moves the field from one dataset to another, or to none. All the checks come before the first
// change: both datasets must be closed and the new one must not know the name. A raise therefore
// leaves the field where it was.
void TField::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  if (FDataSet) FDataSet->CheckInactive();
  if (ADataSet) {
    ADataSet->CheckInactive();
    if (!FFieldName.empty() && ADataSet->FindField(FFieldName))
      DatabaseErrorFmt(SDuplicateFieldName, {FFieldName}, ADataSet);
  }
  if (FDataSet) {
    TDataSet* D = FDataSet;
    FDataSet = nullptr;
    D->FFields->Remove(this);
    D->FAggFields->Remove(this);
    D->DataEvent(deFieldListChange, 0);
  }
  if (ADataSet) {
    // The kind decides the list, so it has to be set before the field is attached. TAggregateField
    // does that in its constructor.
    if (FFieldKind == fkAggregate) ADataSet->FAggFields->Add(this);
    else ADataSet->FFields->Add(this);
    FDataSet = ADataSet;
    ADataSet->DataEvent(deFieldListChange, 0);
  }
}

void TField::SetFieldName(const String& Value) {
  if (FFieldName == Value) return;
  if (FDataSet) {
    TField* Other = FDataSet->FindField(Value);
    // FindField ignores case, so the field can find itself when only the case of its name changes.
    // That is no duplicate.
    if (Other && Other != this) DatabaseErrorFmt(SDuplicateFieldName, {Value}, FDataSet);
  }
  FFieldName = Value;
  if (FDataSet) {
    // What was found by the old name is found so no more.
    FDataSet->FFields->Changed();
    FDataSet->FAggFields->Changed();
    FDataSet->DataEvent(deFieldListChange, 0);
  }
}

void TField::SetFieldKind(TFieldKind Value) {
  if (FFieldKind == Value) return;
  if (FDataSet) FDataSet->CheckInactive();
  FFieldKind = Value;
  FieldsChanged();
}

namespace {
// Member set to Value: whether that changed it.
template <class T>
bool SetMember(T& Member, const T& Value) {
  if (Member == Value) return false;
  Member = Value;
  return true;
}
}  // namespace

void TField::SetFieldNo(Integer Value) {
  if (SetMember(FFieldNo, Value)) FieldsChanged();
}

void TField::SetRequired(bool Value) {
  if (SetMember(FRequired, Value)) FieldsChanged();
}

void TField::SetDefaultExpression(const String& Value) {
  if (SetMember(FDefaultExpression, Value)) FieldsChanged();
}

void TField::FieldsChanged() {
  if (FDataSet) FDataSet->FFields->Changed();
}

void TField::SetCalculated(bool Value) { SetFieldKind(Value ? fkCalculated : fkData); }
void TField::SetLookup(bool Value) { SetFieldKind(Value ? fkLookup : fkData); }

Integer TField::GetIndex() const { return FDataSet ? FDataSet->FFields->IndexOf(const_cast<TField*>(this)) : -1; }

void TField::SetIndex(Integer Value) {
  if (!FDataSet) return;
  FDataSet->FFields->SetFieldIndex(this, Value);
  // Sent after the list has been rearranged, so listeners see the new order. The position itself
  // is clamped by SetFieldIndex.
  FDataSet->DataEvent(deFieldListChange, 0);
}

void TField::SetSize(Integer Value) {
  if (FDataSet) FDataSet->CheckInactive();
  // CheckTypeSize is virtual and raises for a size the class cannot take, before FSize is touched.
  // Called from a constructor it is the version of the class whose constructor is running.
  CheckTypeSize(Value);
  FSize = Value;
}

void TField::CheckTypeSize(Integer Value) {
  // A plain field has no size of its own, so 0 is the one value allowed. Classes with a size
  // replace this check.
  if (Value != 0) DatabaseError(SInvalidFieldSize);
}

void TField::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  PropertyChanged(true);
}

void TField::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  PropertyChanged(true);
}

void TField::SetDisplayLabel(const String& Value) {
  // A label equal to the field's name is kept as empty, meaning that the field has no label of its
  // own.
  String V = Value == FFieldName ? String() : Value;
  if (FDisplayLabel == V) return;
  FDisplayLabel = V;
  PropertyChanged(true);
}

void TField::SetDisplayWidth(Integer Value) {
  if (FDisplayWidth == Value) return;
  FDisplayWidth = Value;
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  PropertyChanged(false);
}

void TField::PropertyChanged(bool LayoutAffected) {
  // A change of layout and a change of appearance are different events, and a closed dataset gets
  // neither. Width, label, visibility and read-only state count as layout. Alignment and formats
  // count as data.
  if (FDataSet && FDataSet->GetActive()) FDataSet->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet) return;
  // A field cannot look its value up in the dataset it belongs to: filling the list moves that
  // dataset's cursor through all its rows.
  if (Value && Value == FDataSet) DatabaseError(SCircularDataLink, this);
  FLookupDataSet = Value;
  // The cached pairs came from the former dataset, so they are thrown away here and filled again
  // by RefreshLookupList.
  if (FLookupList) FLookupList->Clear();
}

void TField::SetKeyFields(const String& Value) { FKeyFields = Value; }
void TField::SetLookupKeyFields(const String& Value) { FLookupKeyFields = Value; }
void TField::SetLookupResultField(const String& Value) { FLookupResultField = Value; }

void TField::SetLookupCache(bool Value) {
  FLookupCache = Value;
  if (Value && FDataSet && FDataSet->GetActive()) RefreshLookupList();
}

TLookupList* TField::GetLookupList() {
  if (!FLookupList) FLookupList = std::make_unique<TLookupList>();
  return FLookupList.get();
}

// Fills the cache by walking the whole lookup dataset once, pairing each row's key with its result
// value. The list is emptied first, so a lookup dataset that is missing or closed leaves an empty
// cache and no error.
void TField::RefreshLookupList() {
  TLookupList* L = GetLookupList();
  L->Clear();
  TDataSet* D = FLookupDataSet;
  if (!D || !D->GetActive()) return;
  if (FLookupKeyFields.empty() || FLookupResultField.empty() || FKeyFields.empty())
    DatabaseErrorFmt(SLookupInfoError, {GetDisplayName()}, FDataSet);
  // The walk moves the lookup dataset's own cursor. The bookmark brings it back, and disabled
  // controls keep the screen from following each step.
  TBookmark B = D->GetBookmark();
  D->DisableControls();
  try {
    D->First();
    while (!D->Eof()) {
      L->Add(D->GetFieldValues(FLookupKeyFields), D->GetFieldValues(FLookupResultField));
      D->Next();
    }
    if (!B.IsEmpty()) D->GotoBookmark(B);
  } catch (...) {
    // EnableControls must match DisableControls on this path too, or the lookup dataset's controls
    // would stay frozen.
    D->EnableControls();
    throw;
  }
  D->EnableControls();
}

// Concerns lookup fields alone. Binding fills the cache when LookupCache is on, and unbinding
// empties it, so no values survive from one opening to the next.
void TField::Bind(bool Binding) {
  if (FFieldKind == fkLookup) {
    if (Binding) {
      if (FLookupCache) RefreshLookupList();
    } else if (FLookupList) {
      FLookupList->Clear();
    }
  }
}

void TField::Change() {
  if (FOnChange) DoEvent(FOnChange, this);
}

void TField::FocusControl() {
  if (FDataSet && FDataSet->GetActive()) {
    TField* Self = this;
    // The event carries the address of a local variable, so a receiver may use it during the call
    // but must not keep it.
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&Self));
  }
}

// A field with no dataset, a read-only one, and a lookup or calculated one are refused here. For
// the rest, internally calculated fields included, the dataset decides.
bool TField::CanModify() {
  if (FReadOnly || !FDataSet) return false;
  if (FFieldKind == fkLookup) return false;
  if (FFieldKind == fkCalculated) return false;
  return FDataSet->CanModify();
}

bool TField::IsValidChar(Char InputChar) {
  if (InputChar == 0) return false;
  // Control characters, backspace (8) among them, are passed so that editing keys work. Character
  // 0 is refused first, and anything printable is left to the set of valid characters or to the
  // class's own rule.
  if (InputChar < 32 || InputChar == 127) return true;
  return FValidCharsSet ? FValidChars.Contains(InputChar) : DefaultValidChar(InputChar);
}

// Runs OnValidate with FValidating pointing at the proposed value. GetData and IsNull look there
// first, so the handler reads the new value through the ordinary getters before it reaches the
// row.
void TField::Validate(const TValueBuffer* Buffer) {
  if (!FOnValidate) return;
  const TValueBuffer* Old = FValidating;
  TValueBuffer NullBuffer;  // an empty buffer stands for Null while validating
  FValidating = Buffer ? Buffer : &NullBuffer;
  try {
    FOnValidate(this);
  } catch (...) {
    // The former pointer comes back on both paths. NullBuffer is a local, and FValidating must not
    // point to it once this method has ended. Restoring the old value instead of null also lets
    // validations nest.
    FValidating = Old;
    throw;
  }
  FValidating = Old;
}

// Gives the dataset its chance to bring calculated and lookup values up to date before they are
// read. FDataSet is not tested here, so callers must have done so.
[[gnu::always_inline]] inline void TField::SettleComputed() {
  if (FFieldKind == fkCalculated || FFieldKind == fkLookup) FDataSet->BeforeComputedRead();
}

// The general way to a value: true with the bytes in Buffer, or false for Null. The buffer under
// validation comes before the test for a closed dataset, and an empty one there means Null.
bool TField::GetData(TValueBuffer& Buffer, bool NativeFormat) {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  if (FValidating) {
    if (FValidating->empty()) return false;
    if (NativeFormat) Buffer = *FValidating;
    else FDataSet->DataConvert(this, *FValidating, Buffer, false);
    return true;
  }
  if (FDataSet->GetState() == dsInactive) DatabaseError(SDataSetClosed, FDataSet);
  // The buffer is grown when too small but never shrunk here, so a caller may pass an empty one,
  // and may find it longer than the value.
  if (Integer(Buffer.size()) < GetDataSize()) Buffer.resize(GetDataSize());
  SettleComputed();
  return FDataSet->GetFieldData(this, Buffer, NativeFormat);
}

void TField::SetData(const TValueBuffer* Buffer, bool NativeFormat) {
  CheckWrite();
  FDataSet->SetFieldData(this, Buffer, NativeFormat);
}

// CheckWrite, whose usual case (a writable field of a row being edited or inserted) passes
// without a call: every value written to a table of a million records asks it.
[[gnu::always_inline]] inline void TField::CheckWriting() {
  // The inline test covers two states. In any other case CheckWrite runs the full rules, and it
  // may still allow the write, as it does for an ordinary field in dsSetKey.
  if (FReadOnly || !FDataSet || (FDataSet->GetState() != dsEdit && FDataSet->GetState() != dsInsert)) CheckWrite();
}

void TField::CheckWrite() {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  TDataSetState S = FDataSet->GetState();
  bool Computed = FFieldKind == fkCalculated || FFieldKind == fkLookup;
  // Calculated and lookup fields pass both tests here whatever the state. The others need one of
  // the dataset's write modes.
  if (!Computed && !dsWriteModes.Contains(S)) DatabaseError(SNotEditing, FDataSet);
  // ReadOnly protects the row being edited. In these further states the value is a search key, a
  // filter value, a calculated result or a new value set by the program, so a read-only field
  // accepts it.
  if (FReadOnly && !Computed && S != dsSetKey && S != dsFilter && S != dsCalcFields && S != dsInternalCalc &&
      S != dsNewValue)
    DatabaseErrorFmt(SFieldReadOnly, {GetDisplayName()}, FDataSet);
}

// Lends out the field's own buffer, so that repeated reads and writes need not allocate. If it is
// already in use, as when OnValidate reads the very field being written, the inner user gets
// FLocal and the outer one's bytes stay intact.
TField::TOwnBuffer::TOwnBuffer(TField* Field, Integer Size, const void* Source) : FField(Field) {
  if (Field->FOwnBusy) {
    // With no field noted, the destructor of this inner user leaves the busy flag alone, as it
    // belongs to the outer one.
    FField = nullptr;
    FBuffer = &FLocal;
  } else {
    Field->FOwnBusy = true;
    FBuffer = &Field->FOwnBuffer;
  }
  // A source is copied in. Without one the buffer is filled with zeros, which the text writers
  // rely on to end their text. A negative size counts as 0.
  if (Source) FBuffer->assign(static_cast<const Byte*>(Source), static_cast<const Byte*>(Source) + std::max<Integer>(Size, 0));
  else FBuffer->assign(size_t(std::max<Integer>(Size, 0)), 0);
}

TField::TOwnBuffer::~TOwnBuffer() {
  if (FField) FField->FOwnBusy = false;
}

// Every typed getter reads through these two: inline, so a read costs the dataset's answer only.
[[gnu::always_inline]] inline Integer TField::ReadCharsDirect(std::wstring_view& Chars) {
  if (!FDataSet || FValidating || FDataSet->GetState() == dsInactive) return -1;
  SettleComputed();
  return FDataSet->ReadFieldChars(this, Chars);
}

[[gnu::always_inline]] inline bool TField::ReadNative(void* Dest, Integer Size, bool NativeFormat) {
  // The dataset's own read first; a value being validated and the errors of GetData go the long way.
  if (FDataSet && !FValidating && FDataSet->GetState() != dsInactive) {
    SettleComputed();
    // A negative answer means that the dataset cannot serve this value directly, and the buffered
    // read follows. 0 is Null and 1 a value.
    if (Integer Read = FDataSet->ReadFieldNative(this, Dest, Size, NativeFormat); Read >= 0) return Read == 1;
  }
  return ReadNativeBuffered(Dest, Size, NativeFormat);
}

// Apart from ReadNative, so that the usual read needs no buffer and no clean-up.
bool TField::ReadNativeBuffered(void* Dest, Integer Size, bool NativeFormat) {
  TOwnBuffer Read(this, Size);
  TValueBuffer& B = Read.Get();
  // For Null this leaves Dest as it was, so the getters start their variables at 0 and can ignore
  // the result when Null should read as 0.
  if (!GetData(B, NativeFormat)) return false;
  // A value shorter than Size leaves zeros in the rest, and a longer one is cut to Size, so Dest
  // is never overrun.
  std::memset(Dest, 0, Size);
  std::memcpy(Dest, B.data(), std::min<size_t>(Size, B.size()));
  return true;
}

void TField::WriteNative(const void* Source, Integer Size, bool NativeFormat) {
  // No source means Null. SetData makes its own check for writing, so CheckWriting is needed just
  // for the path below.
  if (!Source) {
    SetData(nullptr, NativeFormat);
    return;
  }
  // Must come before the direct write: it raises when there is no dataset, which makes the use of
  // FDataSet below valid.
  CheckWriting();
  // Straight into the dataset's own place for the value when it can take it so; OnValidate reads
  // the value from a buffer.
  if (!FOnValidate && FDataSet->WriteFieldNative(this, Source, Size, NativeFormat)) return;
  WriteThroughBuffer(Source, Size, NativeFormat);
}

void TField::WriteThroughBuffer(const void* Source, Integer Size, bool NativeFormat) {
  TOwnBuffer Write(this, Size, Source);
  // Goes to SetFieldData without another CheckWrite, as WriteNative has already made that check.
  FDataSet->SetFieldData(this, &Write.Get(), NativeFormat);
}

bool TField::IsNull() {
  // During validation the answer is in the size of the buffer alone, so no object held in the
  // bytes is touched.
  if (FValidating) return FValidating->empty();
  TOwnBuffer Read(this, GetDataSize());
  TValueBuffer& B = Read.Get();
  if (!GetData(B)) return true;
  // A variant or an interface comes placed in the bytes as a live object: asked only whether it is
  // there, it is destroyed here, as a reader of its value destroys it once copied.
  switch (GetDataType()) {
    case ftVariant:
      if (B.size() >= sizeof(Variant)) std::launder(reinterpret_cast<Variant*>(B.data()))->~Variant();
      break;
    case ftInterface: case ftIDispatch:
      if (B.size() >= sizeof(IPtr<IInterface>))
        std::launder(reinterpret_cast<IPtr<IInterface>*>(B.data()))->~IPtr<IInterface>();
      break;
    default:
      break;
  }
  return false;
}

void TField::Clear() { SetData(nullptr); }

void TField::AccessError(const String& TypeName) {
  DatabaseErrorFmt(SFieldAccessError, {GetDisplayName(), TypeName});
}

void TField::RangeError(const String& Value, const String& Min, const String& Max) {
  DatabaseErrorFmt(SFieldRangeError, {Value, GetDisplayName(), Min, Max});
}

Variant TField::GetAsVariant() { AccessError(L"Variant"); }
// Null can be assigned to a field of any class, through Clear. An actual value raises unless the
// class replaces this method.
void TField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else AccessError(L"Variant");
}
String TField::GetAsString() { return ClassName(); }
void TField::SetAsString(const String&) { AccessError(L"String"); }
Integer TField::GetAsInteger() { AccessError(L"Integer"); }
void TField::SetAsInteger(Integer) { AccessError(L"Integer"); }
Int64 TField::GetAsLargeInt() { AccessError(L"LargeInt"); }
void TField::SetAsLargeInt(Int64) { AccessError(L"LargeInt"); }
// This conversion and those for Single, Extended and Currency go through the large integer or the
// double. A class that implements GetAsLargeInt and GetAsFloat, with their setters, gets them as
// well. The base methods they end in raise an access error.
Cardinal TField::GetAsLongWord() { return Cardinal(GetAsLargeInt()); }
void TField::SetAsLongWord(Cardinal Value) { SetAsLargeInt(Value); }
Double TField::GetAsFloat() { AccessError(L"Float"); }
void TField::SetAsFloat(Double) { AccessError(L"Float"); }
Single TField::GetAsSingle() { return Single(GetAsFloat()); }
void TField::SetAsSingle(Single Value) { SetAsFloat(Value); }
Extended TField::GetAsExtended() { return GetAsFloat(); }
void TField::SetAsExtended(Extended Value) { SetAsFloat(Double(Value)); }
Currency TField::GetAsCurrency() { return Currency(GetAsFloat()); }
void TField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
TBcd TField::GetAsBCD() { AccessError(L"BCD"); }
void TField::SetAsBCD(const TBcd&) { AccessError(L"BCD"); }
TDateTime TField::GetAsDateTime() { AccessError(L"DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError(L"DateTime"); }
TSQLTimeStamp TField::GetAsSQLTimeStamp() { AccessError(L"SQLTimeStamp"); }
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp&) { AccessError(L"SQLTimeStamp"); }
bool TField::GetAsBoolean() { AccessError(L"Boolean"); }
void TField::SetAsBoolean(bool) { AccessError(L"Boolean"); }
AnsiString TField::GetAsAnsiString() { return ToAnsi(GetAsString()); }
void TField::SetAsAnsiString(const AnsiString& Value) { SetAsString(FromAnsi(Value.data(), Value.size())); }
TBytes TField::GetAsBytes() { AccessError(L"Bytes"); }
void TField::SetAsBytes(const TBytes&) { AccessError(L"Bytes"); }
TGUID TField::GetAsGuid() { AccessError(L"TGuid"); }
void TField::SetAsGuid(const TGUID&) { AccessError(L"TGuid"); }

void TField::GetText(String& Text, bool) { Text = GetAsString(); }

String TField::GetText() {
  String T;
  // A handler replaces the class's own text entirely: if it leaves T alone, the result is empty.
  // False asks for the text to edit, while GetDisplayText passes true for the text to show.
  if (FOnGetText) FOnGetText(this, T, false);
  else GetText(T, false);
  return T;
}

void TField::SetText(const String& Value) {
  if (FOnSetText) FOnSetText(this, Value);
  else SetTextValue(Value);
}

String TField::GetDisplayText() {
  String T;
  if (FOnGetText) FOnGetText(this, T, true);
  else GetText(T, true);
  return T;
}

Variant TField::ValueInState(TDataSetState AState) {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  // The dataset finds the value for the state asked for, so old, current and new values come
  // through one call and the field keeps no copy of them.
  return FDataSet->GetStateFieldValue(AState, this);
}

Variant TField::GetOldValue() { return ValueInState(dsOldValue); }
Variant TField::GetCurValue() { return ValueInState(dsCurValue); }
Variant TField::GetNewValue() { return ValueInState(dsNewValue); }
void TField::SetNewValue(const Variant& Value) {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  FDataSet->SetStateFieldValue(dsNewValue, this, Value);
}

// ---- TStringField, TWideStringField, TGuidField ---------------------------------------------------

PUBLISHED_DEF(TStringField) {
  PROP(FixedChar).Default(false);
  PROP(Size).Default(20);
  PROP(Transliterate).Default(true);
}

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  // A default of 20 characters. The virtual size check behind this call is TStringField's even
  // while a descendant is being built, so TGuidField, which accepts a single size, gets past this
  // point and then sets its own.
  TField::SetSize(20);
}

void TStringField::CheckTypeSize(Integer Value) {
  if (Value < 0) DatabaseError(SInvalidFieldSize);
}

bool TStringField::GetValue(String& Value) {
  TOwnBuffer Read(this, GetDataSize());
  TValueBuffer& B = Read.Get();
  if (!GetData(B)) return false;
  // The text ends at the first zero byte or, without one, at the end of the buffer.
  size_t N = std::find(B.begin(), B.end(), Byte(0)) - B.begin();
  Value = FromAnsi(reinterpret_cast<const char*>(B.data()), N);
  return true;
}

String TStringField::GetAsString() {
  String S;
  GetValue(S);
  // A fixed-length text may come padded with blanks, so the trailing ones are dropped. Null reads
  // as an empty text here, while GetAsVariant keeps the two apart.
  if (FFixedChar) S = TrimRight(S);
  return S;
}

void TStringField::SetAsString(const String& Value) { SetAsAnsiString(ToAnsi(Value)); }

AnsiString TStringField::GetAsAnsiString() { return ToAnsi(GetAsString()); }

void TStringField::SetAsAnsiString(const AnsiString& Value) {
  TOwnBuffer Write(this, GetDataSize());
  TValueBuffer& B = Write.Get();
  // Size limits the bytes of the ANSI text: with Size 4, "abcdef" is kept as "abcd". The buffer
  // was zeroed beforehand, so a shorter text is followed by zeros, at which GetValue stops.
  size_t N = std::min<size_t>(Value.size(), size_t(GetSize()));
  std::memcpy(B.data(), Value.data(), N);
  SetData(&B);
}

Variant TStringField::GetAsVariant() {
  String S;
  if (!GetValue(S)) return Null;
  return FFixedChar ? TrimRight(S) : S;
}

void TStringField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (const String* Text = Value.StringData()) SetAsString(*Text);  // read in place, not copied
  else SetAsString(VarToStr(Value));
}

Integer TStringField::GetAsInteger() {
  Int64 V = GetAsLargeInt();
  // Parsed as 64 bits first, then tested: "3000000000" is a valid number but does not fit an
  // Integer, and it raises the same error as text that is no number.
  if (V < std::numeric_limits<Integer>::min() || V > std::numeric_limits<Integer>::max())
    DatabaseErrorFmt(SInvalidIntegerValue, {GetAsString(), GetDisplayName()});
  return Integer(V);
}

Int64 TStringField::GetAsLargeInt() {
  String S = Trim(GetAsString());
  Int64 V = 0;
  if (!TryStrToInt64(S, V)) DatabaseErrorFmt(SInvalidIntegerValue, {S, GetDisplayName()});
  return V;
}

Double TStringField::GetAsFloat() {
  String S = Trim(GetAsString());
  Double V = 0;
  if (!TryStrToFloat(S, V)) DatabaseErrorFmt(SInvalidFloatValue, {S, GetDisplayName()});
  return V;
}

// The first character alone decides, with no blanks skipped: "Yes", "true" and "1" give true.
// Everything else, an empty or null text included, gives false.
bool TStringField::GetAsBoolean() {
  String S = GetAsString();
  return !S.empty() && (S[0] == L'Y' || S[0] == L'y' || S[0] == L'T' || S[0] == L't' || S[0] == L'1');
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

// Tries the dataset's own characters first and falls back to a buffer when they are not to be had.
// For Null it returns false and leaves Value as it was.
bool TWideStringField::GetValue(String& Value) {
  std::wstring_view Chars;
  if (Integer Read = ReadCharsDirect(Chars); Read >= 0) {
    if (Read == 1) Value.assign(Chars);
    return Read == 1;
  }
  return GetValueBuffered(Value);
}

bool TWideStringField::GetValueBuffered(String& Value) {
  TOwnBuffer Read(this, GetDataSize());
  TValueBuffer& B = Read.Get();
  if (!GetData(B)) return false;
  const wchar_t* P = reinterpret_cast<const wchar_t*>(B.data());
  // Two bytes a character. The text runs to the first zero or fills the buffer, so it needs no
  // terminator when it has the full length.
  size_t Max = B.size() / 2, N = 0;
  while (N < Max && P[N]) ++N;
  Value.assign(P, N);
  return true;
}

String TWideStringField::GetAsString() {
  // The dataset's characters straight into the string returned.
  std::wstring_view Chars;
  // Saves GetValue's step through a variable. Null becomes an empty string.
  if (Integer Read = ReadCharsDirect(Chars); Read >= 0) return Read == 1 ? String(Chars) : String();
  String S;
  GetValue(S);
  return S;
}

namespace {
// The length of P's text up to its first zero, at most N: eight characters a step.
size_t TextLengthToZero(const Char* P, size_t N) {
  const __m128i Zero = _mm_setzero_si128();
  size_t I = 0;
  for (; I + 8 <= N; I += 8)
    if (int M = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I)), Zero)))
      return I + size_t(__builtin_ctz(unsigned(M))) / 2;
  // Reached when N is a multiple of eight, 0 included, so an empty text is answered without
  // reading P.
  if (I == N) return N;
  // The last block overlaps the one before. For N = 13 the loop has covered 0 to 7 and this load
  // covers 5 to 12. Characters 5 to 7 are known to hold no zero, so the first hit is still the
  // right one.
  if (N >= 8) {
    // The last eight, of which those before I hold no zero.
    if (int M = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P + N - 8)), Zero)))
      return N - 8 + size_t(__builtin_ctz(unsigned(M))) / 2;
    return N;
  }
  return size_t(std::find(P, P + N, Char(0)) - P);
}
}  // namespace

// How much of a text the field keeps: at most Size characters, and nothing from the first zero on.
// With Size 4, "abcdef" keeps 4 characters, and a text with a zero as its third character keeps 2.
size_t TWideStringField::KeptLength(std::wstring_view Value) const {
  return TextLengthToZero(Value.data(), std::min<size_t>(Value.size(), size_t(std::max<Integer>(GetSize(), 0))));
}

void TWideStringField::SetAsString(const String& Value) {
  CheckWriting();
  const size_t Length = KeptLength(Value);
  // With an OnValidate handler the text has to go through a buffer, because that is where the
  // handler reads it. The same happens when the dataset does not take the text directly.
  if (!HasOnValidate() && GetDataSet()->WriteFieldText(this, Value.data(), Length)) return;
  SetThroughBuffer(Value, Length);
}

void TWideStringField::SetThroughBuffer(const String& Value, size_t N) {
  TOwnBuffer Write(this, GetDataSize());
  TValueBuffer& B = Write.Get();
  // N comes from KeptLength and is at most Size, so the copy fits, and the zeros after it end the
  // text.
  std::memcpy(B.data(), Value.data(), N * 2);
  GetDataSet()->SetFieldData(this, &B, true);
}

AnsiString TWideStringField::GetAsAnsiString() { return ToAnsi(GetAsString()); }
void TWideStringField::SetAsAnsiString(const AnsiString& Value) { SetAsString(FromAnsi(Value.data(), Value.size())); }

Variant TWideStringField::GetAsVariant() {
  String S;
  if (!GetValue(S)) return Null;
  return S;
}

void TWideStringField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (const String* Text = Value.StringData()) SetAsString(*Text);  // read in place, not copied
  else SetAsString(VarToStr(Value));
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  // Here the virtual check is already this class's own, which accepts GuidSize and nothing else.
  TField::SetSize(GuidSize);
}

void TGuidField::CheckTypeSize(Integer Value) {
  if (Value != GuidSize) DatabaseError(SInvalidFieldSize);
}

TGUID TGuidField::GetAsGuid() {
  String S = GetAsString();
  // A null or empty value gives a GUID of zeros, as StringToGUID would have no text to parse.
  if (S.empty()) return TGUID{};
  return StringToGUID(S);
}

void TGuidField::SetAsGuid(const TGUID& Value) { SetAsString(GUIDToString(Value)); }

// ---- Numeric fields -------------------------------------------------------------------------------

PUBLISHED_DEF(TNumericField) {
  PROP(Alignment).Default(taRightJustify);
  PROP(DisplayFormat);
  PROP(EditFormat);
}

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }

namespace {
bool TakesFractions(TFieldType Type) {
  static const TFieldTypes Fractional{ftFloat, ftCurrency, ftBCD, ftFMTBcd, ftSingle, ftExtended};
  return Fractional.Contains(Type);
}
}  // namespace

// The same rule as DefaultValidChar below, as a set where that one answers for a single character.
// The two have to be changed together. The decimal separator is read from the current settings at
// each call.
TFieldChars TNumericField::DefaultValidChars() const {
  TFieldChars Chars(L"+-0123456789");
  if (TakesFractions(GetDataType())) Chars.Include(FormatSettings.DecimalSeparator).Include(L'e').Include(L'E');
  return Chars;
}

bool TNumericField::DefaultValidChar(Char C) const {
  if ((C >= L'0' && C <= L'9') || C == L'+' || C == L'-') return true;
  return TakesFractions(GetDataType()) && (C == FormatSettings.DecimalSeparator || C == L'e' || C == L'E');
}

void TNumericField::SetDisplayFormat(const String& Value) {
  if (FDisplayFormat == Value) return;
  FDisplayFormat = Value;
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const String& Value) {
  if (FEditFormat == Value) return;
  FEditFormat = Value;
  PropertyChanged(false);
}

PUBLISHED_DEF(TIntegerField) {
  PROP(MaxValue).Default(0);
  PROP(MinValue).Default(0);
}

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }

[[gnu::always_inline]] inline bool TIntegerField::GetValue(Int64& Value) {
  // Integer and auto-increment fields read their four bytes at once. Widths and signs of the other
  // integer types are sorted out in GetOtherWidth, kept apart so that the inlined part stays
  // small.
  if (GetDataType() != ftInteger && GetDataType() != ftAutoInc) return GetOtherWidth(Value);
  Integer V = 0;
  if (!ReadNative(&V, 4)) return false;
  Value = V;
  return true;
}

// Reads as many bytes as the type has into the low end of a zeroed Int64, then narrows to the type
// so that the sign comes out right. The bytes FF FF give 65535 as a Word and -1 as a Smallint.
bool TIntegerField::GetOtherWidth(Int64& Value) {
  const TFieldType Type = GetDataType();
  Integer Size = 4;
  switch (Type) {
    case ftShortint: case ftByte: Size = 1; break;
    case ftSmallint: case ftWord: Size = 2; break;
    case ftLargeint: Size = 8; break;
    default: break;
  }
  Int64 Raw = 0;  // the value's bytes first, as the native layout has them
  if (!ReadNative(&Raw, Size)) return false;
  switch (Type) {
    case ftShortint: Value = ShortInt(Raw); break;
    case ftByte: Value = Byte(Raw); break;
    case ftSmallint: Value = SmallInt(Raw); break;
    case ftWord: Value = Word(Raw); break;
    case ftLongWord: Value = Cardinal(Raw); break;
    case ftLargeint: Value = Raw; break;
    default: Value = Integer(Raw); break;
  }
  return true;
}

void TIntegerField::SetValue64(Int64 Value) {
  // An Integer without a range of the field's own passes: no call for it.
  if (FMinValue != 0 || FMaxValue != 0 || Value != Int64(Integer(Value)))
    CheckRange(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max());
  Integer V = Integer(Value);
  WriteNative(&V, 4);
}

// The value must lie in the range of the type and in the field's own. Min and Max are then
// narrowed just for the message: a Smallint limited to 1..100000 reports 1 and 32767.
void TIntegerField::CheckRange(Int64 Value, Int64 Min, Int64 Max) {
  if (Value >= Min && Value <= Max && InRange(Value)) return;
  if (FMinValue != 0 || FMaxValue != 0) {
    Min = std::max<Int64>(Min, FMinValue);
    Max = std::min<Int64>(Max, FMaxValue);
  }
  RangeError(IntToStr(Value), IntToStr(Min), IntToStr(Max));
}

Integer TIntegerField::GetAsInteger() {
  Int64 V = 0;
  GetValue(V);
  return Integer(V);
}

void TIntegerField::SetAsInteger(Integer Value) { SetValue64(Value); }
void TIntegerField::SetAsLargeInt(Int64 Value) { SetValue64(Value); }

void TIntegerField::SetAsFloat(Double Value) {
  // An Int64 ends near 9.22e18, so infinities, NaN and anything beyond 9.2e18 are refused before
  // Round, whose result could not hold them.
  if (!std::isfinite(Value) || Value > 9.2e18 || Value < -9.2e18)
    RangeError(FloatToStr(Value), IntToStr(FMinValue), IntToStr(FMaxValue));
  SetValue64(Round(Value));
}

String TIntegerField::GetAsString() {
  Int64 V = 0;
  return GetValue(V) ? IntToStr(V) : String();
}

void TIntegerField::SetAsString(const String& Value) {
  String S = Trim(Value);
  // Blank text means Null and not 0. The error below quotes the text as it was given, before
  // trimming.
  if (S.empty()) {
    Clear();
    return;
  }
  Int64 V = 0;
  if (!TryStrToInt64(S, V)) DatabaseErrorFmt(SInvalidIntegerValue, {Value, GetDisplayName()});
  SetValue64(V);
}

Variant TIntegerField::GetAsVariant() {
  Int64 V = 0;
  if (!GetValue(V)) return Null;
  return Integer(V);
}

void TIntegerField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetValue64(Value.AsInt64());
}

void TIntegerField::GetText(String& Text, bool DisplayText) {
  Int64 V = 0;
  if (!GetValue(V)) {
    Text.clear();
    return;
  }
  // The condition covers both tests before the question mark: the edit format is used when editing
  // and when there is one. In all other cases the display format applies, even to text being
  // edited.
  const String& Fmt = DisplayText || GetEditFormat().empty() ? GetDisplayFormat() : GetEditFormat();
  Text = Fmt.empty() ? IntToStr(V) : FormatFloat(Fmt, Extended(V));
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftSmallint); }
void TSmallintField::SetValue64(Int64 Value) {
  // Checked before narrowing, or 40000 would be stored as -25536. The two bytes written are the
  // two that GetOtherWidth reads back for this type, and the Shortint, Byte and Word fields below
  // follow the same pattern.
  CheckRange(Value, -32768, 32767);
  SmallInt V = SmallInt(Value);
  WriteNative(&V, 2);
}

TShortintField::TShortintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftShortint); }
void TShortintField::SetValue64(Int64 Value) {
  CheckRange(Value, -128, 127);
  ShortInt V = ShortInt(Value);
  WriteNative(&V, 1);
}

TByteField::TByteField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftByte); }
void TByteField::SetValue64(Int64 Value) {
  CheckRange(Value, 0, 255);
  Byte V = Byte(Value);
  WriteNative(&V, 1);
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftWord); }
void TWordField::SetValue64(Int64 Value) {
  CheckRange(Value, 0, 65535);
  Word V = Word(Value);
  WriteNative(&V, 2);
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftAutoInc);
  // Marks the value as one that is generated. Storage and reading are those of an ordinary integer
  // field.
  SetAutoGenerateValue(arAutoInc);
}

TLongWordField::TLongWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftLongWord); }
void TLongWordField::SetValue64(Int64 Value) {
  // The upper half of this range does not fit an Integer, so the check takes its limits as 64-bit
  // numbers.
  CheckRange(Value, 0, 4294967295LL);
  Cardinal V = Cardinal(Value);
  WriteNative(&V, 4);
}
Cardinal TLongWordField::GetAsLongWord() { return Cardinal(GetAsLargeInt()); }
// Returns the full value. Passed through an Integer, 3000000000 would come out as -1294967296.
Int64 TLongWordField::GetAsLargeInt() {
  Int64 V = 0;
  GetValue(V);
  return V;
}
Variant TLongWordField::GetAsVariant() {
  Int64 V = 0;
  if (!GetValue(V)) return Null;
  return Cardinal(V);
}

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftLargeint); }
void TLargeintField::SetValue64(Int64 Value) {
  // This field has limits of its own in 64 bits, and both at 0 mean that there is no range. No
  // limit of the type needs checking, as every Int64 fits.
  if ((FLargeMin != 0 || FLargeMax != 0) && (Value < FLargeMin || Value > FLargeMax))
    RangeError(IntToStr(Value), IntToStr(FLargeMin), IntToStr(FLargeMax));
  WriteNative(&Value, 8);
}
Int64 TLargeintField::GetAsLargeInt() {
  Int64 V = 0;
  GetValue(V);
  return V;
}
Variant TLargeintField::GetAsVariant() {
  Int64 V = 0;
  if (!GetValue(V)) return Null;
  return (long long)V;
}

// ---- Floats ----------------------------------------------------------------------------------------

PUBLISHED_DEF(TFloatField) {
  PROP(Currency).Default(false);
  PROP(MaxValue);
  PROP(MinValue);
  PROP(Precision).Default(15);
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

void TFloatField::SetCurrency(bool Value) {
  if (FCurrency == Value) return;
  FCurrency = Value;
  PropertyChanged(false);
}

// Brought into 2..15 without an error. The comparison comes after that, so asking for 20 when 15
// is set changes nothing and notifies no one.
void TFloatField::SetPrecision(Integer Value) {
  if (Value < 2) Value = 2;
  if (Value > 15) Value = 15;
  if (FPrecision == Value) return;
  FPrecision = Value;
  PropertyChanged(false);
}

namespace {
Double Ext10ToDouble(const Byte* P);  // with the extended field, below
}  // namespace

[[gnu::always_inline]] inline bool TFloatField::GetValue(Double& Value) {
  // Plain floats and currency fields are eight-byte doubles and are read straight into Value.
  // Single and extended have other widths.
  if (GetDataType() == ftSingle || GetDataType() == ftExtended) return GetOtherWidth(Value);
  return ReadNative(&Value, 8);
}

bool TFloatField::GetOtherWidth(Double& Value) {
  if (GetDataType() == ftSingle) {
    Single V = 0;
    if (!ReadNative(&V, 4)) return false;
    Value = V;
    return true;
  }
  // The ten bytes of an extended have no counterpart among the compiler's types used here, so they
  // are read raw and converted.
  Byte B[10];
  if (!ReadNative(B, 10)) return false;
  Value = Ext10ToDouble(B);
  return true;
}
void TFloatField::StoreValue(Double Value) { WriteNative(&Value, 8); }

Double TFloatField::GetAsFloat() {
  Double V = 0;
  GetValue(V);
  return V;
}

void TFloatField::SetAsFloat(Double Value) {
  // The range is tested on the double as given, before StoreValue brings it to the width of the
  // field, so the single and extended fields share this check.
  if (!InRange(Value)) RangeError(FloatToStr(Value), FloatToStr(FMinValue), FloatToStr(FMaxValue));
  StoreValue(Value);
}

Integer TFloatField::GetAsInteger() { return Integer(Round(GetAsFloat())); }

String TFloatField::GetAsString() {
  Double V = 0;
  return GetValue(V) ? FloatToStr(V) : String();
}

void TFloatField::SetAsString(const String& Value) {
  String S = Trim(Value);
  if (S.empty()) {
    Clear();
    return;
  }
  Double V = 0;
  if (!TryStrToFloat(S, V)) DatabaseErrorFmt(SInvalidFloatValue, {Value, GetDisplayName()});
  // Goes through SetAsFloat and not straight to StoreValue, so typed text meets the same range
  // check as a number.
  SetAsFloat(V);
}

Variant TFloatField::GetAsVariant() {
  Double V = 0;
  if (!GetValue(V)) return Null;
  return V;
}

void TFloatField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetAsFloat(Value.AsDouble());
}

void TFloatField::GetText(String& Text, bool DisplayText) {
  Double V = 0;
  if (!GetValue(V)) {
    Text.clear();
    return;
  }
  String Fmt = DisplayText || GetEditFormat().empty() ? GetDisplayFormat() : GetEditFormat();
  // An explicit format wins over the Currency flag. Without one, a currency shown carries the
  // currency sign, while the same amount being edited is a plain number with the same count of
  // decimals. The remaining case uses Precision as its number of digits.
  if (!Fmt.empty()) Text = FormatFloat(Fmt, V);
  else if (FCurrency && DisplayText) Text = FloatToStrF(V, ffCurrency, FPrecision, FormatSettings.CurrencyDecimals);
  else if (FCurrency) Text = FloatToStrF(V, ffFixed, FPrecision, FormatSettings.CurrencyDecimals);
  else Text = FloatToStrF(V, ffGeneral, FPrecision, 0);
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  FCurrency = true;
}

void TCurrencyField::SetAsCurrency(Currency Value) {
  // The amount itself to a dataset that keeps it beside the double (no round trip through the
  // double there), where the float field's own way would store it: no range, no OnValidate, not
  // a class of its own (which may store otherwise).
  if (FMinValue == 0 && FMaxValue == 0 && !HasOnValidate() && typeid(*this) == typeid(TCurrencyField)) {
    // The direct write below makes no check of its own here, so permission is settled first. If
    // the dataset declines, the amount takes the ordinary way through the double.
    CheckWriting();
    if (GetDataSet()->WriteFieldCurrency(this, Value)) return;
  }
  TFloatField::SetAsCurrency(Value);
}

TSingleField::TSingleField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftSingle);
  // A four-byte float carries about seven decimal digits, and showing more would bring out its
  // rounding.
  FPrecision = 7;
}
void TSingleField::StoreValue(Double Value) {
  // Narrowed here, after the range check in SetAsFloat, so the four bytes written match what
  // GetOtherWidth reads for this type.
  Single V = Single(Value);
  WriteNative(&V, 4);
}
Variant TSingleField::GetAsVariant() {
  Double V = 0;
  if (!GetValue(V)) return Null;
  return Single(V);
}

namespace {
// 80-bit extended in its 10-byte form (sign, 15-bit exponent, 64-bit mantissa with the explicit
// integer bit), written from and read into a double.
void DoubleToExt10(Double D, Byte* P) {
  std::memset(P, 0, 10);
  Word SE = std::signbit(D) ? 0x8000 : 0;
  UInt64 Mant = 0;
  if (std::isnan(D) || std::isinf(D)) {
    // The format's own infinity and quiet NaN: the top exponent with the integer bit set.
    SE |= 0x7FFF;
    Mant = std::isnan(D) ? 0xC000000000000000ull : 0x8000000000000000ull;
  } else if (D != 0) {
    int Exp = 0;
    // For 1.0, frexp gives M = 0.5 and Exp = 1. Scaled by 2 to the 64th, M becomes 2 to the 63rd,
    // so the top bit, the explicit integer bit, is set. The exponent is 1 - 1 + 16383 = 16383,
    // which stands for 2 to the power 0.
    double M = std::frexp(std::fabs(D), &Exp);  // 0.5 <= M < 1
    Mant = UInt64(std::ldexp(M, 64));
    SE |= Word(Exp - 1 + 16383);
  }
  // Mantissa in the first eight bytes, sign and exponent in the last two. For zero both parts stay
  // 0 except the sign bit, so -0 survives.
  std::memcpy(P, &Mant, 8);
  std::memcpy(P + 8, &SE, 2);
}
Double Ext10ToDouble(const Byte* P) {
  UInt64 Mant = 0;
  Word SE = 0;
  std::memcpy(&Mant, P, 8);
  std::memcpy(&SE, P + 8, 2);
  Integer E = SE & 0x7FFF;
  const bool Negative = (SE & 0x8000) != 0;
  if (E == 0x7FFF) {
    // The shift drops the integer bit. If nothing is left the value is an infinity, and any other
    // bit makes it a NaN.
    const Double V = (Mant << 1) == 0 ? std::numeric_limits<Double>::infinity() : std::numeric_limits<Double>::quiet_NaN();
    return Negative ? -V : V;
  }
  if (Mant == 0 && E == 0) return Negative ? -0.0 : 0.0;
  // The mantissa is taken as a whole number, hence the further 63 beside the bias: for 1.0 it is 2
  // to the 63rd times 2 to the power 16383 - 16383 - 63. A double keeps 53 of the 64 bits, so the
  // rest is rounded away.
  double V = std::ldexp(double(Mant), E - 16383 - 63);
  return Negative ? -V : V;
}
}  // namespace

TExtendedField::TExtendedField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftExtended);
  FPrecision = 15;
}
void TExtendedField::StoreValue(Double Value) {
  Byte B[10];
  // The value arrives as a double, so the wider format changes how it is stored and adds no
  // digits.
  DoubleToExt10(Value, B);
  WriteNative(B, 10);
}
Extended TExtendedField::GetAsExtended() { return GetAsFloat(); }
void TExtendedField::SetAsExtended(Extended Value) { SetAsFloat(Double(Value)); }

// ---- BCD ---------------------------------------------------------------------------------------------

PUBLISHED_DEF(TBCDField) {
  PROP(Currency).Default(false);
  PROP(MaxValue);
  PROP(MinValue);
  PROP(Precision).Default(0);
  PROP(Size).Default(4);
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  TField::SetSize(4);
}

void TBCDField::CheckTypeSize(Integer Value) {
  // Size is the number of decimals. Four is the most a currency holds, and the value passes
  // through one.
  if (Value < 0 || Value > 4) DatabaseError(SInvalidFieldSize);
}

bool TBCDField::GetValue(Currency& Value) {
  Int64 Raw = 0;
  // Asked for in the converted form, in which the amount is a currency's raw integer, counted in
  // ten-thousandths: 12.5 comes as 125000.
  if (!ReadNative(&Raw, 8, false)) return false;
  Value = Currency::FromRaw(Raw);
  return true;
}

Currency TBCDField::GetAsCurrency() {
  Currency C;
  GetValue(C);
  return C;
}

namespace {
// An exact amount of four decimals at most as a currency; past its range, "BCD overflow".
Currency AmountOf(const TBcd& Value) {
  Currency C;
  if (!BCDToCurr(Value, C)) throw EBcdOverflowException(L"BCD overflow");
  return C;
}
}  // namespace

void TBCDField::StoreAmount(Currency Value) {
  // Both limits at zero mean no range. Once one is set the other counts too, so a maximum of 100
  // with the minimum left at 0 refuses negative amounts. Callers round first, so with two decimals
  // 10.004 passes a maximum of 10.
  if ((FMinValue != Currency() || FMaxValue != Currency()) && (Value < FMinValue || Value > FMaxValue))
    RangeError(CurrToStr(Value), CurrToStr(FMinValue), CurrToStr(FMaxValue));
  Int64 Raw = Value.Raw();
  WriteNative(&Raw, 8, false);
}

// Each write rounds the amount as given to the decimals of Size, half a unit away from zero, as a
// till keeps an amount: once, before any four-decimal step.
void TBCDField::SetAsCurrency(Currency Value) { StoreAmount(RoundCurrToDecimals(Value, GetSize())); }

void TBCDField::SetAsExtended(Extended Value) {
  // No number, or one whose amount a currency cannot hold: Currency's own error, as before.
  Currency C;
  // Written as a negated "less than" so that NaN, for which every comparison is false, also lands
  // here. The limit lies above the largest currency, and BCDToCurr judges what is below it.
  if (!(std::fabs(Value) < 1e16L) || !BCDToCurr(RoundFloatToDecimals(Value, GetSize()), C)) {
    SetAsCurrency(Currency(Double(Value)));
    return;
  }
  // Already rounded to Size above, so it is stored as it is and not rounded again.
  StoreAmount(C);
}

TBcd TBCDField::GetAsBCD() {
  TBcd B;
  // Reads a whole TBcd, the form the default format gives, where GetValue asks for the eight bytes
  // of a currency.
  if (!ReadNative(&B, sizeof(B))) return NullBcd;
  return B;
}

// Rounded straight to Size. With two decimals 0.00495 becomes 0.00, while going through four
// decimals first would give 0.0050 and then 0.01.
void TBCDField::SetAsBCD(const TBcd& Value) { StoreAmount(AmountOf(RoundBcdToDecimals(Value, GetSize()))); }

String TBCDField::GetAsString() {
  Currency C;
  return GetValue(C) ? CurrToStr(C) : String();
}

void TBCDField::SetAsString(const String& Value) {
  String S = Trim(Value);
  if (S.empty()) {
    Clear();
    return;
  }
  TBcd B;
  Currency C;
  // The parser rounds to Size itself, so the amount goes to StoreAmount directly. Text that is no
  // number and a number too large for a currency raise the same error.
  if (!TryStrToBcdRounded(S, GetSize(), B) || !BCDToCurr(B, C))
    DatabaseErrorFmt(SInvalidFloatValue, {Value, GetDisplayName()});
  StoreAmount(C);
}

Variant TBCDField::GetAsVariant() {
  Currency C;
  if (!GetValue(C)) return Null;
  return C;
}

void TBCDField::SetAsVariant(const Variant& Value) {
  // Each kind of number by its own exact value.
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (VarIsStr(Value)) SetAsString(Value.AsString());
  else if (VarIsFMTBcd(Value)) SetAsBCD(VarToBcd(Value));
  else if (Value.Type() == varDouble || Value.Type() == varSingle) SetAsFloat(Value.AsDouble());
  else SetAsCurrency(Value.AsCurrency());
}

void TBCDField::GetText(String& Text, bool DisplayText) {
  Currency C;
  if (!GetValue(C)) {
    Text.clear();
    return;
  }
  String Fmt = DisplayText || GetEditFormat().empty() ? GetDisplayFormat() : GetEditFormat();
  // The same order as in the float field: an explicit format, then the Currency flag, shown with
  // its sign and edited without it, and last the plain amount.
  if (!Fmt.empty()) Text = FormatCurr(Fmt, C);
  else if (FCurrency && DisplayText) Text = CurrToStrF(C, ffCurrency, FormatSettings.CurrencyDecimals);
  else if (FCurrency) Text = CurrToStrF(C, ffFixed, FormatSettings.CurrencyDecimals);
  else Text = CurrToStr(C);
}

PUBLISHED_DEF(TFMTBCDField) {
  PROP(Currency).Default(false);
  PROP(MaxValue);
  PROP(MinValue);
  PROP(Precision).Default(0);
  PROP(Size).Default(8);
}

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftFMTBcd);
  TField::SetSize(8);
}

void TFMTBCDField::CheckTypeSize(Integer Value) {
  if (Value < 0 || Value > MaxFMTBcdFractionSize) DatabaseError(SInvalidFieldSize);
}

bool TFMTBCDField::GetValue(TBcd& Value) { return ReadNative(&Value, sizeof(TBcd)); }

TBcd TFMTBCDField::GetAsBCD() {
  TBcd B;
  if (!GetValue(B)) return NullBcd;
  return B;
}

void TFMTBCDField::SetAsBCD(const TBcd& Value) {
  // The decimals of Size, half a unit away from zero, as a till keeps an amount.
  TBcd V = RoundBcdToDecimals(Value, GetSize());
  // Precision 0 means no limit on the digits. Otherwise the rounded value has to fit Precision
  // digits with Size decimals, or it raises and is not cut.
  if (FPrecision > 0) {
    TBcd N;
    if (!NormalizeBcd(V, N, Word(FPrecision), Word(GetSize()))) throw EBcdOverflowException(L"BCD overflow");
    V = N;
  }
  // The limits are kept as text, so each is optional by itself: an empty one leaves its side open.
  // They are applied to the rounded value, the one that is about to be stored.
  if (!FMinValue.empty() && BcdCompare(V, StrToBcd(FMinValue)) < 0) RangeError(BcdToStr(V), FMinValue, FMaxValue);
  if (!FMaxValue.empty() && BcdCompare(V, StrToBcd(FMaxValue)) > 0) RangeError(BcdToStr(V), FMinValue, FMaxValue);
  WriteNative(&V, sizeof(V));
}

Currency TFMTBCDField::GetAsCurrency() {
  // Four decimals by the fields' own rule, half away from zero.
  Currency C;
  BCDToCurr(RoundBcdToDecimals(GetAsBCD(), 4), C);
  return C;
}

void TFMTBCDField::SetAsCurrency(Currency Value) {
  TBcd B;
  CurrToBCD(Value, B);
  // Goes through SetAsBCD, so an amount in currency is rounded to Size and checked against the
  // limits like any other.
  SetAsBCD(B);
}

String TFMTBCDField::GetAsString() {
  TBcd B;
  return GetValue(B) ? BcdToStr(B) : String();
}

void TFMTBCDField::SetAsString(const String& Value) {
  String S = Trim(Value);
  if (S.empty()) {
    Clear();
    return;
  }
  TBcd B;
  if (!TryStrToBcdRounded(S, GetSize(), B)) DatabaseErrorFmt(SInvalidFloatValue, {Value, GetDisplayName()});
  SetAsBCD(B);
}

Variant TFMTBCDField::GetAsVariant() {
  TBcd B;
  if (!GetValue(B)) return Null;
  return VarFMTBcdCreate(B);
}

void TFMTBCDField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (VarIsStr(Value)) SetAsString(Value.AsString());
  else if (Value.Type() == varDouble || Value.Type() == varSingle) SetAsFloat(Value.AsDouble());
  else SetAsBCD(VarToBcd(Value));
}

void TFMTBCDField::GetText(String& Text, bool DisplayText) {
  TBcd B;
  if (!GetValue(B)) {
    Text.clear();
    return;
  }
  String Fmt = DisplayText || GetEditFormat().empty() ? GetDisplayFormat() : GetEditFormat();
  if (!Fmt.empty()) Text = FormatBcd(Fmt, B);
  else if (FCurrency && DisplayText) Text = BcdToStrF(B, ffCurrency, 32, FormatSettings.CurrencyDecimals);
  else Text = BcdToStr(B);
}

// ---- Boolean -------------------------------------------------------------------------------------

PUBLISHED_DEF(TBooleanField) { PROP(DisplayValues); }

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBoolean);
  FTextValues[0] = STextFalse;
  FTextValues[1] = STextTrue;
}

// Takes the text for true, a semicolon, and the text for false. For "Yes;No" the semicolon is at
// 4, so true gets "Yes" and false gets "No". FTextValues is indexed by the value, false at 0 and
// true at 1.
void TBooleanField::SetDisplayValues(const String& Value) {
  FDisplayValues = Value;
  if (Value.empty()) {
    FTextValues[0] = STextFalse;
    FTextValues[1] = STextTrue;
  } else {
    Integer P = Pos(L';', Value);
    // Without a semicolon the whole text stands for true and the one for false is empty.
    if (P == 0) P = Length(Value) + 1;
    FTextValues[1] = Copy(Value, 1, P - 1);
    FTextValues[0] = Copy(Value, P + 1);
  }
  PropertyChanged(true);
}

Integer TBooleanField::GetDefaultWidth() const {
  // The longer of the two texts, so either can be shown in full.
  return std::max(Length(FTextValues[0]), Length(FTextValues[1]));
}

bool TBooleanField::GetAsBoolean() {
  // A boolean takes two bytes, and any value but 0 is true. V stays 0 for Null, which therefore
  // reads as false here but as Null from GetAsVariant.
  Word V = 0;
  ReadNative(&V, 2);
  return V != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
  Word V = Value ? 1 : 0;
  WriteNative(&V, 2);
}

String TBooleanField::GetAsString() {
  Word V = 0;
  if (!ReadNative(&V, 2)) return String();
  return FTextValues[V != 0 ? 1 : 0];
}

void TBooleanField::SetAsString(const String& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // A leading part of a text counts, so "T" and "F" (or "Y" for "Yes") are accepted.
  auto Matches = [&](const String& Text) {
    // An empty text for a value matches nothing. With "Yes;No" the input "n" is compared with "N"
    // and gives false. Input longer than the text cannot match.
    return !Text.empty() && AnsiCompareText(Copy(Text, 1, Length(Value)), Value) == 0;
  };
  // The text for false is tried first, so input that begins both texts is taken as false.
  if (Matches(FTextValues[0])) SetAsBoolean(false);
  else if (Matches(FTextValues[1])) SetAsBoolean(true);
  else DatabaseErrorFmt(SInvalidBoolValue, {Value, GetDisplayName()});
}

Variant TBooleanField::GetAsVariant() {
  Word V = 0;
  if (!ReadNative(&V, 2)) return Null;
  return V != 0;
}

void TBooleanField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetAsBoolean(Value.AsBoolean());
}

void TBooleanField::GetText(String& Text, bool) { Text = GetAsString(); }

// ---- Dates and times -----------------------------------------------------------------------------

PUBLISHED_DEF(TDateTimeField) { PROP(DisplayFormat); }

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }

void TDateTimeField::SetDisplayFormat(const String& Value) {
  if (FDisplayFormat == Value) return;
  FDisplayFormat = Value;
  PropertyChanged(false);
}

[[gnu::always_inline]] inline bool TDateTimeField::GetValue(TDateTime& Value) {
  Double D = 0;
  // Asks for the converted form, so the date, time and date-time types all arrive as one double:
  // days, with the time of day as the fraction.
  if (!ReadNative(&D, 8, false)) return false;
  Value = TDateTime(D);
  return true;
}

TDateTime TDateTimeField::GetAsDateTime() {
  TDateTime D;
  GetValue(D);
  return D;
}

// The part of a value that a field of the given type stores: a date field keeps the day, a time
// field the time of day, and any other type the value unchanged.
TDateTime TDateTimeField::KeptDateTime(TFieldType DataType, TDateTime Value) {
  // A value that is no date and time at all is left to whoever reads it as one.
  if ((DataType != ftDate && DataType != ftTime) || !std::isfinite(Value.Val)) return Value;
  // Past every calendar a time stamp reads as zeros: the day is all there is to keep.
  if (std::fabs(Value.Val) > 1e8) return TDateTime(DataType == ftDate ? std::trunc(Value.Val) : 0.0);
  // A whole day is its own day (as a time stamp gives it back: -0 as 0); no time stamp made for it.
  if (DataType == ftDate && Value.Val == std::trunc(Value.Val)) return TDateTime(Value.Val + 0.0);
  const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
  // Through a time stamp the value is cut to milliseconds. 45000.5 gives a time field 43200000 /
  // 86400000 = 0.5, and a date field the day count 45000 once DateDelta is taken off.
  return TDateTime(DataType == ftDate ? Double(Stamp.Date - DateDelta) : Double(Stamp.Time) / MSecsPerDay);
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
  // Reduced before writing, so a date field assigned the current moment compares equal to the
  // plain date.
  Double D = KeptDateTime(GetDataType(), Value).Val;
  WriteNative(&D, 8, false);
}

String TDateTimeField::GetAsString() {
  String T;
  // The text comes from GetText in its editing form, the reverse of TField, where GetText calls
  // GetAsString. A descendant's GetText must not call GetAsString, or the two would call each
  // other without end.
  GetText(T, false);
  return T;
}

void TDateTimeField::SetAsString(const String& Value) {
  if (Trim(Value).empty()) {
    Clear();
    return;
  }
  switch (GetDataType()) {
    // The text is parsed according to the type, so a time field accepts a time without a date.
    // Blank text was already turned into Null.
    case ftDate: SetAsDateTime(StrToDate(Value)); break;
    case ftTime: SetAsDateTime(StrToTime(Value)); break;
    default: SetAsDateTime(StrToDateTime(Value)); break;
  }
}

Variant TDateTimeField::GetAsVariant() {
  TDateTime D;
  if (!GetValue(D)) return Null;
  return D;
}

void TDateTimeField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else if (VarIsStr(Value)) SetAsString(Value.AsString());
  else SetAsDateTime(Value.AsDateTime());
}

void TDateTimeField::GetText(String& Text, bool DisplayText) {
  TDateTime D;
  if (!GetValue(D)) {
    Text.clear();
    return;
  }
  String Fmt;
  // The field's own format applies to shown text alone. Text for editing uses the regional
  // settings, which the parser in SetAsString can read back.
  if (DisplayText && !FDisplayFormat.empty()) Fmt = FDisplayFormat;
  else if (GetDataType() == ftDate) Fmt = FormatSettings.ShortDateFormat;
  else if (GetDataType() == ftTime) Fmt = FormatSettings.LongTimeFormat;
  Text = Fmt.empty() ? DateTimeToStr(D) : FormatDateTime(Fmt, D);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

PUBLISHED_DEF(TSQLTimeStampField) { PROP(DisplayFormat); }

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftTimeStamp); }

void TSQLTimeStampField::SetDisplayFormat(const String& Value) {
  if (FDisplayFormat == Value) return;
  FDisplayFormat = Value;
  PropertyChanged(false);
}

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() {
  TSQLTimeStamp T;
  // Null gives the constant null time stamp, so a caller that must tell Null from a value asks
  // IsNull or reads the variant.
  if (!ReadNative(&T, sizeof(T))) return NullSQLTimeStamp;
  return T;
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) { WriteNative(&Value, sizeof(Value)); }

String TSQLTimeStampField::GetAsString() {
  String T;
  GetText(T, false);
  return T;
}

void TSQLTimeStampField::SetAsString(const String& Value) {
  if (Trim(Value).empty()) Clear();
  else SetAsSQLTimeStamp(StrToSQLTimeStamp(Value));
}

Variant TSQLTimeStampField::GetAsVariant() {
  TSQLTimeStamp T;
  if (!ReadNative(&T, sizeof(T))) return Null;
  return VarSQLTimeStampCreate(T);
}

void TSQLTimeStampField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else SetAsSQLTimeStamp(VarToSQLTimeStamp(Value));
}

void TSQLTimeStampField::GetText(String& Text, bool DisplayText) {
  TSQLTimeStamp T;
  if (!ReadNative(&T, sizeof(T))) {
    Text.clear();
    return;
  }
  // An empty format asks for the default text, so the display format does not affect editing or
  // GetAsString.
  Text = SQLTimeStampToStr(DisplayText ? FDisplayFormat : String(), T);
}

TSQLTimeStampOffsetField::TSQLTimeStampOffsetField(TComponent* AOwner) : TSQLTimeStampField(AOwner) {
  SetDataType(ftTimeStampOffset);
}

TSQLTimeStampOffset TSQLTimeStampOffsetField::GetAsSQLTimeStampOffset() {
  TSQLTimeStampOffset T;
  if (!ReadNative(&T, sizeof(T))) return NullSQLTimeStampOffset;
  return T;
}

void TSQLTimeStampOffsetField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) {
  WriteNative(&Value, sizeof(Value));
}

TSQLTimeStamp TSQLTimeStampOffsetField::GetAsSQLTimeStamp() {
  // The stored structure here also carries an offset and is larger than a plain time stamp, so the
  // inherited read does not fit. Reads and writes of a plain time stamp are converted through the
  // offset form.
  return SQLTimeStampOffsetToSQLTimeStamp(GetAsSQLTimeStampOffset());
}

void TSQLTimeStampOffsetField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
  SetAsSQLTimeStampOffset(SQLTimeStampToSQLTimeStampOffset(Value));
}

String TSQLTimeStampOffsetField::GetAsString() {
  TSQLTimeStampOffset T;
  if (!ReadNative(&T, sizeof(T))) return String();
  return SQLTimeStampOffsetToStr(String(), T);
}

Variant TSQLTimeStampOffsetField::GetAsVariant() {
  TSQLTimeStampOffset T;
  if (!ReadNative(&T, sizeof(T))) return Null;
  return VarSQLTimeStampOffsetCreate(T);
}

void TSQLTimeStampOffsetField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else SetAsSQLTimeStampOffset(VarToSQLTimeStampOffset(Value));
}

// ---- Binary --------------------------------------------------------------------------------------

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) { TField::SetSize(16); }

void TBinaryField::CheckTypeSize(Integer Value) {
  // Size counts the bytes the field holds, and a binary field of none is refused.
  if (Value < 1) DatabaseError(SInvalidFieldSize);
}

TBytes TBinaryField::GetAsBytes() {
  TValueBuffer B(GetDataSize());
  if (!GetData(B)) return TBytes();
  if (GetDataType() == ftVarBytes) {
    Word L = 0;
    std::memcpy(&L, B.data(), 2);
    // The first two bytes give the length. It is held to the space after them, so a length larger
    // than the buffer cannot lead the copy past its end.
    L = std::min<Word>(L, Word(B.size() - 2));
    return TBytes(B.begin() + 2, B.begin() + 2 + L);
  }
  // A fixed-length field returns exactly Size bytes, whatever length the read left in the buffer.
  B.resize(GetSize());
  return B;
}

void TBinaryField::SetAsBytes(const TBytes& Value) {
  // Zeroed first, so a fixed-length value shorter than the field is padded. With Size 4 the bytes
  // 1, 2 are stored as 1, 2, 0, 0.
  TValueBuffer B(GetDataSize(), 0);
  if (GetDataType() == ftVarBytes) {
    // A variable-length value puts its length in front, which tells real zeros at the end from
    // padding: 1, 2 is stored as 2, 0, 1, 2. Anything beyond Size is cut.
    Word L = Word(std::min<size_t>(Value.size(), size_t(GetSize())));
    std::memcpy(B.data(), &L, 2);
    std::memcpy(B.data() + 2, Value.data(), L);
  } else {
    std::memcpy(B.data(), Value.data(), std::min<size_t>(Value.size(), B.size()));
  }
  SetData(&B);
}

Variant TBinaryField::GetAsVariant() {
  // Asked first because GetAsBytes returns no bytes for Null. The result is a byte array counted
  // from 0.
  if (IsNull()) return Null;
  TBytes B = GetAsBytes();
  Variant V = VarArrayCreate({0, Integer(B.size()) - 1}, varByte);
  for (size_t I = 0; I < B.size(); ++I) V[Integer(I)] = B[I];
  return V;
}

void TBinaryField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) {
    Clear();
  } else if (VarIsArray(Value)) {
    TBytes B;
    // Runs from the array's own lower bound, so arrays counted from 1 work too. Each element is
    // narrowed to a byte.
    for (Integer I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I)
      B.push_back(Byte(Value[I].AsInteger()));
    SetAsBytes(B);
  } else {
    SetAsString(VarToStr(Value));
  }
}

String TBinaryField::GetAsString() {
  TBytes B = GetAsBytes();
  return FromAnsi(reinterpret_cast<const char*>(B.data()), B.size());
}

void TBinaryField::SetAsString(const String& Value) {
  AnsiString A = ToAnsi(Value);
  SetAsBytes(TBytes(A.begin(), A.end()));
}

void TBinaryField::GetText(String& Text, bool) {
  // Shows the kind of value, such as "(Bytes)", and not its bytes. Null shows nothing.
  Text = IsNull() ? String() : L"(" + String(FieldTypeNames[GetDataType()]) + L")";
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) { SetDataType(ftBytes); }
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) { SetDataType(ftVarBytes); }

// ---- Blobs ---------------------------------------------------------------------------------------

PUBLISHED_DEF(TBlobField) {
  PROP(BlobType).Default(ftBlob);
  PROP(GraphicHeader).Default(true);
  PROP(Size).Default(0);
  PROP(Transliterate).Default(false);
}

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }

void TBlobField::CheckTypeSize(Integer Value) {
  if (Value < 0) DatabaseError(SInvalidFieldSize);
}

void TBlobField::SetBlobType(TBlobType Value) {
  // A type that is no blob type is ignored without an error, and the field keeps the type it has.
  if (ftBlobTypes.Contains(Value)) SetDataType(Value);
}

// The whole value as bytes, preferably from the dataset's blob stream, which is released here even
// if reading raises. A dataset that returns no stream is asked through GetData. Null comes back as
// no bytes, so IsNull has to tell it from an empty blob.
TBytes TBlobField::ReadAll() {
  if (!GetDataSet()) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  SettleComputed();
  std::unique_ptr<TStream> S(GetDataSet()->CreateBlobStream(this, bmRead));
  if (S) {
    TBytes B(size_t(S->GetSize()));
    // The size has been taken already, and reading starts from the front wherever the stream
    // stood.
    S->SetPosition(0);
    if (!B.empty()) S->ReadBuffer(B.data(), Integer(B.size()));
    return B;
  }
  TValueBuffer B;
  if (!GetData(B)) return TBytes();
  return B;
}

void TBlobField::WriteAll(const TBytes& Data) {
  if (!GetDataSet()) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  std::unique_ptr<TStream> S(GetDataSet()->CreateBlobStream(this, bmWrite));
  if (S) {
    // For empty data the write stream is still opened and released, with nothing written to it.
    if (!Data.empty()) S->WriteBuffer(Data.data(), Integer(Data.size()));
    return;
  }
  // Without a stream the bytes go the ordinary way, where CheckWrite applies.
  SetData(&Data);
}

void TBlobField::Clear() { TField::Clear(); }

// Reads the entire value to measure it, so it costs as much as fetching the blob.
Integer TBlobField::GetBlobSize() { return Integer(ReadAll().size()); }

void TBlobField::LoadFromStream(TStream* Stream) {
  // Takes what lies between the stream's current position and its end. A caller who wants all of
  // it must go back to the start first.
  TBytes B(size_t(Stream->GetSize() - Stream->GetPosition()));
  if (!B.empty()) Stream->ReadBuffer(B.data(), Integer(B.size()));
  WriteAll(B);
}

void TBlobField::SaveToStream(TStream* Stream) {
  TBytes B = ReadAll();
  if (!B.empty()) Stream->WriteBuffer(B.data(), Integer(B.size()));
}

void TBlobField::LoadFromFile(const String& FileName) {
  // Opened for reading while others are kept from writing, so the size taken and the bytes read
  // belong together.
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&S);
}

void TBlobField::SaveToFile(const String& FileName) {
  TFileStream S(FileName, fmCreate);
  SaveToStream(&S);
}

TBytes TBlobField::GetAsBytes() { return ReadAll(); }
void TBlobField::SetAsBytes(const TBytes& Value) { WriteAll(Value); }

String TBlobField::GetAsString() {
  TBytes B = ReadAll();
  return FromAnsi(reinterpret_cast<const char*>(B.data()), B.size());
}

void TBlobField::SetAsString(const String& Value) { SetAsAnsiString(ToAnsi(Value)); }

AnsiString TBlobField::GetAsAnsiString() {
  TBytes B = ReadAll();
  return AnsiString(B.begin(), B.end());
}

void TBlobField::SetAsAnsiString(const AnsiString& Value) { WriteAll(TBytes(Value.begin(), Value.end())); }

Variant TBlobField::GetAsVariant() {
  // Null and an empty blob both read as no bytes, so the difference is settled before reading. The
  // memo classes replace this method to return text.
  if (IsNull()) return Null;
  TBytes B = ReadAll();
  Variant V = VarArrayCreate({0, Integer(B.size()) - 1}, varByte);
  for (size_t I = 0; I < B.size(); ++I) V[Integer(I)] = B[I];
  return V;
}

void TBlobField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) {
    Clear();
  } else if (VarIsArray(Value)) {
    TBytes B;
    for (Integer I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I)
      B.push_back(Byte(Value[I].AsInteger()));
    WriteAll(B);
  } else if (const String* Text = Value.StringData()) {
    SetAsString(*Text);  // read in place, not copied
  } else {
    SetAsString(VarToStr(Value));
  }
}

void TBlobField::GetText(String& Text, bool) {
  String Name = FieldTypeNames[GetDataType()];
  // The case of the letters tells whether there is data: a null memo shows "(Memo)" and one with
  // contents "(MEMO)".
  Text = IsNull() ? L"(" + Name + L")" : L"(" + UpperCase(Name) + L")";
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
  SetDataType(ftMemo);
  SetTransliterate(true);
}
String TMemoField::GetAsString() { return TBlobField::GetAsString(); }
void TMemoField::SetAsString(const String& Value) { TBlobField::SetAsString(Value); }
Variant TMemoField::GetAsVariant() {
  if (IsNull()) return Null;
  return GetAsString();
}

TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftWideMemo); }
String TWideMemoField::GetAsString() {
  TBytes B = ReadAll();
  // Two bytes a character, with the length taken from the blob and not from a terminator, so zeros
  // inside the text are kept.
  return String(reinterpret_cast<const wchar_t*>(B.data()), B.size() / 2);
}
void TWideMemoField::SetAsString(const String& Value) {
  // Straight into the dataset's own place for a text when it takes one so, as a wide string's, in
  // the usual case alone: a writable field of a row being edited or inserted, no OnValidate (it reads
  // the value from a buffer), no zero in the text. Anything else meets the blob stream's own checks.
  TDataSet* D = GetDataSet();
  if (D && !GetReadOnly() && (D->GetState() == dsEdit || D->GetState() == dsInsert) && !HasOnValidate() &&
      Value.find(L'\0') == String::npos && D->WriteFieldText(this, Value.data(), Value.size()))
    return;
  const Byte* P = reinterpret_cast<const Byte*>(Value.data());
  // The characters go out as their raw bytes, without a terminator, as GetAsString expects them.
  WriteAll(TBytes(P, P + Value.size() * 2));
}
Variant TWideMemoField::GetAsVariant() {
  if (IsNull()) return Null;
  return GetAsString();
}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

// ---- Variant, interface, aggregate ----------------------------------------------------------------
// Their native buffers hold a live object placed in the bytes: whoever fills a buffer constructs
// it there, and whoever receives the buffer copies the object out and destroys the one in place.

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftVariant); }

Variant TVariantField::GetAsVariant() {
  TValueBuffer B(sizeof(Variant));
  if (!GetData(B)) return Null;
  Variant* P = std::launder(reinterpret_cast<Variant*>(B.data()));
  // The buffer knows bytes and not objects, so it would not release what the variant holds. The
  // value is copied, then the one in the buffer is destroyed by hand.
  Variant Result = *P;
  P->~Variant();
  return Result;
}

void TVariantField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) {
    Clear();
    return;
  }
  alignas(Variant) TValueBuffer B(sizeof(Variant));
  Variant* P = new (B.data()) Variant(Value);
  try {
    SetData(&B);
  } catch (...) {
    // What was constructed in the buffer is destroyed here whether or not the write succeeds. The
    // dataset therefore has to hold a copy of its own once SetData returns.
    P->~Variant();
    throw;
  }
  P->~Variant();
}

TInterfaceField::TInterfaceField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftInterface); }

IPtr<IInterface> TInterfaceField::GetAsInterface() {
  TValueBuffer B(sizeof(IPtr<IInterface>));
  if (!GetData(B)) return nullptr;
  auto* P = std::launder(reinterpret_cast<IPtr<IInterface>*>(B.data()));
  IPtr<IInterface> Result = *P;
  P->~IPtr<IInterface>();
  return Result;
}

void TInterfaceField::SetAsInterface(const IPtr<IInterface>& Value) {
  // A null interface is stored as Null, and Null reads back as a null interface.
  if (!Value) {
    Clear();
    return;
  }
  TValueBuffer B(sizeof(IPtr<IInterface>));
  // Placing the pointer in the buffer counts as one more reference. Both paths below give it back,
  // or the object would never be released.
  auto* P = new (B.data()) IPtr<IInterface>(Value);
  try {
    SetData(&B);
  } catch (...) {
    P->~IPtr<IInterface>();
    throw;
  }
  P->~IPtr<IInterface>();
}

Variant TInterfaceField::GetAsVariant() {
  IPtr<IInterface> I = GetAsInterface();
  if (!I) return Null;
  return Variant(I);
}

void TInterfaceField::SetAsVariant(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) Clear();
  else SetAsInterface(Value.AsInterface());
}

TIDispatchField::TIDispatchField(TComponent* AOwner) : TInterfaceField(AOwner) { SetDataType(ftIDispatch); }

PUBLISHED_DEF(TAggregateField) {
  PROP(Active).Default(false);
  PROP(Currency).Default(false);
  PROP(DisplayFormat);
  PROP(Expression);
  PROP(Precision).Default(15);
}

TAggregateField::TAggregateField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftUnknown);
  // Set while there is no dataset yet, so SetDataSet puts the field among the aggregates and not
  // among the row's fields.
  TField::SetFieldKind(fkAggregate);
}

void TAggregateField::SetExpression(const String& Value) {
  FExpression = Value;
  // The dataset computes the value, so it has to be told that the expression is another one.
  // SetActive does the same.
  if (GetDataSet()) GetDataSet()->ResetAggField(this);
}

void TAggregateField::SetActive(bool Value) {
  FActive = Value;
  if (GetDataSet()) GetDataSet()->ResetAggField(this);
}

Variant TAggregateField::GetAsVariant() {
  if (!GetDataSet()) return Null;
  // There is no buffer behind this field: each read asks the dataset for the current result, and
  // without a dataset the answer is Null.
  return GetDataSet()->GetAggregateValue(this);
}

void TAggregateField::SetAsVariant(const Variant&) { DatabaseErrorFmt(SFieldReadOnly, {GetDisplayName()}); }

String TAggregateField::GetAsString() { return VarToStr(GetAsVariant()); }

void TAggregateField::GetText(String& Text, bool DisplayText) {
  Variant V = GetAsVariant();
  if (V.IsNull() || V.IsEmpty()) {
    Text.clear();
    return;
  }
  // Formats apply to numbers alone. A result of another kind, such as the largest name, is shown
  // as plain text, and so is text for editing.
  if (DisplayText && !FDisplayFormat.empty() && VarIsNumeric(V)) Text = FormatFloat(FDisplayFormat, V.AsDouble());
  else if (DisplayText && FCurrency && VarIsNumeric(V))
    Text = FloatToStrF(V.AsDouble(), ffCurrency, FPrecision, FormatSettings.CurrencyDecimals);
  else Text = VarToStr(V);
}

// ---- TFields -------------------------------------------------------------------------------------

TFields::~TFields() { FList.clear(); }

void TFields::Add(TField* Field) {
  FList.push_back(Field);
  Changed();
}

void TFields::Remove(TField* Field) {
  // A field that is not in the list does no harm, so callers remove it from both lists without
  // asking. Changed makes the cache forget it, as the pointer may soon be invalid.
  FList.erase(std::remove(FList.begin(), FList.end(), Field), FList.end());
  Changed();
}

void TFields::Clear() {
  Changed();
  while (!FList.empty()) {
    TField* F = FList.back();
    // The field leaves the list and loses its dataset before it is deleted, so its destructor does
    // not come back to change the list or send an event for each field.
    FList.pop_back();
    F->FDataSet = nullptr;
    delete F;
  }
}

TField* TFields::FindField(const String& FieldName) const { return FindField(FieldName.data(), FieldName.size()); }

TField* TFields::FindField(const Char* FieldName, size_t Length) const {
  // The cache holds spellings already asked for. It is valid for one state of the list and one
  // locale, since the rules for ignoring case depend on the locale.
  if (FFoundVersion != FVersion || FFoundLocale != SysLocale.DefaultLCID) {
    FFound.clear();
    FFoundVersion = FVersion;
    FFoundLocale = SysLocale.DefaultLCID;
  }
  // Compared in place: a name is a few characters, and the runtime's compare is a call each.
  auto Same = [FieldName, Length](const String& Name) {
    if (Name.size() != Length) return false;
    for (size_t I = 0; I < Length; ++I)
      if (Name[I] != FieldName[I]) return false;
    return true;
  };
  // An exact match of the spelling is enough here. "NAME" and "Name" become two entries for the
  // same field, each found by the slower rules once.
  for (const auto& [Name, F] : FFound)
    if (Same(Name)) return F;
  return FindFieldByRules(String(FieldName, Length));
}

TField* TFields::FindFieldByRules(const String& FieldName) const {
  for (TField* F : FList)
    if (AnsiCompareText(F->GetFieldName(), FieldName) == 0) {
      // A few spellings a field: a program asking for ever new ones starts the list again.
      if (FFound.size() >= 4 * FList.size()) FFound.clear();
      FFound.emplace_back(FieldName, F);
      return F;
    }
  return nullptr;
}

TField* TFields::FieldByName(const String& FieldName) const {
  TField* F = FindField(FieldName);
  // FindField answers null for an unknown name, and this method raises instead, so its result can
  // be used without a test.
  if (!F) DatabaseErrorFmt(SFieldNotFound, {FieldName}, FDataSet);
  return F;
}

TField* TFields::FieldByNumber(Integer FieldNo) const {
  for (TField* F : FList)
    if (F->GetFieldNo() == FieldNo) return F;
  return nullptr;
}

Integer TFields::IndexOf(TField* Field) const {
  auto It = std::find(FList.begin(), FList.end(), Field);
  return It == FList.end() ? -1 : Integer(It - FList.begin());
}

void TFields::IndexError() const { DatabaseError(SFieldIndexError, FDataSet); }

void TFields::SetFieldIndex(TField* Field, Integer Value) {
  Integer Cur = IndexOf(Field);
  if (Cur < 0) return;
  if (Value < 0) Value = 0;
  // Positions outside the list are moved to its nearest end instead of raising.
  if (Value >= GetCount()) Value = GetCount() - 1;
  if (Value == Cur) return;
  FList.erase(FList.begin() + Cur);
  // The field ends up exactly at Value, although the others have shifted: moving A to 2 in A, B,
  // C, D first leaves B, C, D and then gives B, C, A, D.
  FList.insert(FList.begin() + Value, Field);
  Changed();
}

// ---- Field classes by type -------------------------------------------------------------------------

TFieldClass DefaultFieldClass(TFieldType FieldType) {
  switch (FieldType) {
    case ftString: case ftFixedChar: return TStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: return TBlobField::StaticClass();
    case ftMemo: case ftFmtMemo: case ftOraClob: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    case ftWideString: case ftFixedWideChar: return TWideStringField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftVariant: return TVariantField::StaticClass();
    case ftInterface: return TInterfaceField::StaticClass();
    case ftIDispatch: return TIDispatchField::StaticClass();
    case ftGuid: return TGuidField::StaticClass();
    case ftTimeStamp: case ftOraTimeStamp: return TSQLTimeStampField::StaticClass();
    case ftFMTBcd: return TFMTBCDField::StaticClass();
    case ftWideMemo: return TWideMemoField::StaticClass();
    case ftLongWord: return TLongWordField::StaticClass();
    case ftShortint: return TShortintField::StaticClass();
    case ftByte: return TByteField::StaticClass();
    case ftExtended: return TExtendedField::StaticClass();
    case ftTimeStampOffset: return TSQLTimeStampOffsetField::StaticClass();
    case ftSingle: return TSingleField::StaticClass();
    default: return nullptr;
  }
}

// Answers no for the number and date types listed, whose alignment is to stay as it is, and yes
// for the others. Without a field there is nothing to protect, so the answer is yes.
bool OkToChangeFieldAlignment(TField* AField, TAlignment /*Alignment*/) {
  if (!AField) return true;
  switch (AField->GetDataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc:
      return false;
    default:
      return true;
  }
}
