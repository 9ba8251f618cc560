// The table's editing: insert, edit, post, cancel and delete through the records view, the change
// log with cached updates, applying through the data driver and refreshing from it.

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "framework/db/DBConsts.h"
#include "kvlib/memtable/memtabledata/Internal.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableEditingKv {
// Currency(double) takes a double whose scaled value is below this in its double arithmetic.
constexpr Int64 MaxExactAmount = Int64(1) << 40;
const wchar_t* const SAppendBeforeAllRead =
    L"Attempt to append a record before all records have been read from DataDriver.";
const wchar_t* const SNoRecords = L"There are no records.";
const wchar_t* const SCachedUpdatesPending =
    L"Cached updates cannot be turned off while changes are pending; apply or cancel them first";
const wchar_t* const SRefreshPending = L"Cannot refresh while cached changes are pending; apply or cancel them first";

// Runs the bracket's closing half whatever happens inside.
class TViewUpdate {
 public:
  explicit TViewUpdate(TCustomMemTableKv* Table) : FTable(Table) { Table->BeginRecordsViewUpdate(); }
  ~TViewUpdate() { FTable->EndRecordsViewUpdate(false); }
  TViewUpdate(const TViewUpdate&) = delete;
  TViewUpdate& operator=(const TViewUpdate&) = delete;

 private:
  TCustomMemTableKv* FTable;
};
}  // namespace MemTableEditingKv

void TCustomMemTableKv::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  DataEvent(deDataSetChange, 0);
}

bool TCustomMemTableKv::GetCachedUpdates() const { return GetMemTableData()->GetRecordsList()->GetCachedUpdates(); }

void TCustomMemTableKv::SetCachedUpdates(bool Value) {
  TRecordsListKv* L = GetMemTableData()->GetRecordsList();
  if (Value == L->GetCachedUpdates()) return;
  // Without the log the pending changes could only be thrown away by the next cancel.
  if (!Value && L->HasCachedChanges()) DatabaseError(MemTableEditingKv::SCachedUpdatesPending, this);
  L->SetCachedUpdates(Value);
}

bool TCustomMemTableKv::HasCachedChanges() const { return GetMemTableData()->GetRecordsList()->HasCachedChanges(); }

void TCustomMemTableKv::SetStatusFilter(TUpdateStatusSetKv Value) {
  if (Value == FRecordsView->GetStatusFilter()) return;
  if (GetActive()) CheckBrowseMode();
  FRecordsView->SetStatusFilter(Value);
  if (GetActive()) RefilterView();
}

template <class TVisit>
bool TCustomMemTableKv::ForEachDataValue(TMTRecBuf* B, TVisit&& Visit) {
  TFields* Fields = GetFields();
  for (Integer I = 0; I < Fields->GetCount(); ++I) {
    TField* F = Fields->GetField(I);
    Integer DI = DataIndexOf(F);
    if (F->GetFieldNo() <= 0 || DI < 0) continue;
    if (!Visit(I, F, DI, B->TypedFor(F, DI, I))) return false;
  }
  return true;
}

void TCustomMemTableKv::CopyBufferToRecord(TRecordBuffer Buffer, TMemoryRecordKv* Rec) {
  if (GetState() == dsFilter) DatabaseError(SNotEditing, this);
  TMTRecBuf* B = RecBuf(Buffer);
  WritePostValues(B, Rec, GatherPostValues(B, nullptr, Rec->GetDataStruct()));
}

const std::vector<TCustomMemTableKv::TPostPlace>& TCustomMemTableKv::PostPlan(TMTDataStructKv* Struct) {
  TFields* Fields = GetFields();
  Int64 StructVersion = Struct ? Struct->GetFieldsVersion() : -1;
  if (FPostPlanFields == Fields->GetVersion() && FPostPlanMaps == FMapsVersion && FPostPlanStruct == Struct &&
      FPostPlanStructVersion == StructVersion)
    return FPostPlan;
  FPostPlan.clear();
  Integer Place = 0;
  for (TField* F : *Fields) {
    Integer At = Place++;
    if (F->GetFieldNo() <= 0) continue;
    Integer DI = DataIndexOf(F);
    if (DI < 0) continue;
    TPostAs As = paAsIs;
    if (Struct && DI < Struct->GetCount()) {
      TVarType Stored = Struct->GetDataField(DI)->VarDataType();
      As = Stored == varCurrency ? paAmount : Stored == varDate ? paDate : Stored == varOleStr ? paOleText : paAsIs;
    }
    FPostPlan.push_back({F, At, DI, As});
  }
  FPostPlanFields = Fields->GetVersion();
  FPostPlanMaps = FMapsVersion;
  FPostPlanStruct = Struct;
  FPostPlanStructVersion = StructVersion;
  return FPostPlan;
}

bool TCustomMemTableKv::GatherPostValues(TMTRecBuf* B, TMTDataStructKv* TextsOf, TMTDataStructKv* Into) {
  // Written by place into vectors kept at the fields' count from post to post: no growth, no
  // clearing, no value made and then copied (a record is posted a million times in a load).
  size_t Texts = size_t(TextsOf ? TextsOf->GetCount() : 0);
  if (FTextChars.size() != Texts) FTextChars.resize(Texts);
  FTextsNarrow = true;
  FSmall = {};
  MTZeroBytesKv(FTextChars.data(), Texts * sizeof(Integer));  // a few: no C runtime call
  if (!B) {
    FPostFields.clear();
    FPostRefs.clear();
    FPostBytes.clear();
    return false;
  }
  // The data fields and their storage fields from the plan: no field's number nor map entry read
  // a post (their lines are cold by the next record).
  const std::vector<TPostPlace>& Plan = PostPlan(Into);
  size_t Count = Plan.size();
  if (FPostFields.size() != Count) FPostFields.resize(Count);
  if (FPostRefs.size() != Count) FPostRefs.resize(Count);
  if (FPostBytes.size() != Count) FPostBytes.resize(Count);
  // A new record's texts narrowed as they are checked, into the room its narrow texts copy: one
  // read of each where the check, and then the record's write, read it apart.
  std::span<Byte> Room(FPostRoom);
  // The typed values, as TypedFor answers them, read here without a call each. The vectors are
  // read through locals: the writes below would otherwise reload them field by field.
  bool Typed = B->TypedCount > 0 && !(B->UseMemRec && B->MemRec);
  size_t TypedEnd = Typed ? std::min(B->Typed.size(), B->Values.size()) : 0;
  const TMTRecBuf::TTypedValue* TypedAt = B->Typed.data();
  Integer* PostFields = FPostFields.data();
  TMTValueRefKv* PostRefs = FPostRefs.data();
  const Byte** PostBytes = FPostBytes.data();
  Integer* TextChars = FTextChars.data();
  size_t N = 0;
  bool Converted = false;
  for (const TPostPlace& P : Plan) {
    size_t At = size_t(P.Place);
    Integer DI = P.DataIndex;
    const TMTRecBuf::TTypedValue* T = At < TypedEnd && TypedAt[At].Kind != mvkNullKv ? &TypedAt[At] : nullptr;
    Integer Chars = 0;
    if (T) {
      PostFields[N] = DI;
      PostBytes[N] = nullptr;
      TMTValueRefKv& R = PostRefs[N++];
      T->RefTo(R);
      if (T->Kind != mvkTextKv) {
        R.Chars = nullptr;
        R.Length = 0;
      } else if (size_t(DI) < Texts && FTextsNarrow) {
        const size_t Length = T->Text.size();
        bool Narrowable = false;
        // A text with a zero (the typed texts end before one) or past the room is checked whole.
        if (Length <= Room.size() && MTNarrowToZeroKv(T->Text.data(), Length, Room.data(), Narrowable) == Length) {
          if (Narrowable) {
            PostBytes[N - 1] = Room.data();
            Room = Room.subspan(Length);
          }
        } else {
          Narrowable = MTNarrowableKv(T->Text.data(), Length);
        }
        FTextsNarrow = Narrowable;
      }
      if (T->Kind == mvkIntegerKv && R.VarType == varInteger && size_t(DI) < Texts) FSmall.NoteInteger(DI, T->Int);
      // A text into a wide memo's storage as the conversion to its OLE string keeps it: the same
      // characters.
      if (T->Kind == mvkTextKv && R.VarType == varUString && P.As == paOleText) R.VarType = varOleStr;
      // A double handed over in the storage field's kind, as the record's write would convert it:
      // a date as it is; an amount when the one it was given as (kept beside it) is what
      // Currency(Float) makes of it: Float * 10000 that very whole number, below 2^40.
      if (T->Kind == mvkFloatKv && R.VarType == varDouble) {
        if (P.As == paDate) {
          R.Kind = mvkDateKv;
          R.VarType = varDate;
          if (size_t(DI) < Texts) FSmall.NoteDate(DI, R.Float);
        } else if (P.As == paAmount && T->Int > -MemTableEditingKv::MaxExactAmount &&
                   T->Int < MemTableEditingKv::MaxExactAmount && T->Float * 10000.0 == Double(T->Int)) {
          R.Kind = mvkCurrencyKv;
          R.VarType = varCurrency;
          R.Int = T->Int;
        }
      }
      Chars = T->Kind == mvkTextKv ? Integer(T->Text.size()) : T->Kind == mvkNullKv || T->Kind == mvkEmptyKv ? 0 : -2;
    } else if (const Variant V = B->GetValue(P.Field, DI); V.IsEmpty() || V.IsNull()) {
      // A field the new record never set is stored as Null, not as Unassigned: it sorts first and can be streamed.
      PostFields[N] = DI;
      PostBytes[N] = nullptr;
      PostRefs[N++] = TMTValueRefKv();
    } else {
      Converted = true;
      Chars = -2;  // stored as its conversion gives it
    }
    if (size_t(DI) < Texts) TextChars[size_t(DI)] = Chars;
  }
  if (N != Count) {
    FPostFields.resize(N);
    FPostRefs.resize(N);
    FPostBytes.resize(N);
  }
  return Converted;
}

void TCustomMemTableKv::WritePostValues(TMTRecBuf* B, TMemoryRecordKv* Rec, bool Converted, bool Narrowed) {
  // Narrowed: the texts were checked (every one of the narrow alphabet when FTextsNarrow), and
  // those FPostBytes has narrowed.
  if (Narrowed) Rec->SetDataRefs(FPostFields.data(), FPostRefs.data(), FPostFields.size(), FTextsNarrow, FPostBytes.data());
  else Rec->SetDataRefs(FPostFields.data(), FPostRefs.data(), FPostFields.size());
  if (Converted)
    ForEachDataValue(B, [&](Integer, TField* F, Integer DI, const TMTRecBuf::TTypedValue* T) {
      if (T) return true;
      if (const Variant V = B->GetValue(F, DI); !V.IsEmpty() && !V.IsNull()) Rec->SetDataValue(DI, dvvValueKv, V);
      return true;
    });
}

void TCustomMemTableKv::InternalInsert() {
  TMTRecBuf* B = RecBuf(GetActiveBuffer());
  if (B && B->BookmarkFlag == bfEOF) {
    if (FDataDriver && !FDataDriver->GetProviderEOF()) {
      Resync({});
      throw Exception(MemTableEditingKv::SAppendBeforeAllRead);
    }
    FInstantReadCurRowNum = FRecordsView->ViewItemsCount();
  }
}

bool TCustomMemTableKv::AnyDefault() {
  // Asked again only when the fields have changed.
  if (TFields* Fields = GetFields(); FDefaultsFields != Fields->GetVersion()) {
    FAnyDefault = std::any_of(Fields->begin(), Fields->end(), [](TField* F) { return !F->GetDefaultExpression().empty(); });
    FDefaultsFields = Fields->GetVersion();
  }
  return FAnyDefault;
}

void TCustomMemTableKv::DoOnNewRecord() {
  if (FDetailMode) AssignDetailFieldsFromMaster();
  if (AnyDefault())
    for (TField* F : *GetFields())
      if (!F->GetDefaultExpression().empty() && F->CanModify()) F->SetText(F->GetDefaultExpression());
  TDataSet::DoOnNewRecord();
}

void TCustomMemTableKv::InternalEdit() {
  if (TMTRecBuf* B = RecBuf(GetActiveBuffer())) B->NeedUpdateCalcFields = true;
}

void TCustomMemTableKv::InternalPost() {
  TDataSet::InternalPost();
  {
    MemTableEditingKv::TViewUpdate Bracket(this);
    UpdateCursorPos();
    if (GetState() == dsEdit) {
      if (FRecordPos < 0 || FRecordPos >= FRecordsView->ViewItemsCount()) DatabaseError(SRecordNotFound, this);
      TMemoryRecordKv* Rec = FRecordsView->Rec(FRecordPos);
      TMTRecBuf* B = RecBuf(GetActiveBuffer());
      bool Converted = GatherPostValues(B, nullptr, Rec->GetDataStruct());
      bool InPlace = PostsInPlace(B, Rec, Converted);
      // Written in one pass when every value goes as it is; else checked, then written one by one.
      bool Written = InPlace && Rec->PostInPlace(FPostFields.data(), FPostRefs.data(), FPostFields.size());
      if (!Written) {
        if (InPlace && Rec->StoresAsIs(FPostFields.data(), FPostRefs.data(), FPostFields.size())) Rec->EditInPlace();
        else Rec->Edit();
      }
      try {
        if (!Written) WritePostValues(B, Rec, Converted);
        Rec->Post(FRecordPos);  // a row of a view in the storage's order is the record's place
      } catch (...) {
        // Nothing of a refused post stays in the record.
        if (Rec->EditState() == resEditKv) Rec->Cancel();
        throw;
      }
      if (!GetCachedUpdates()) InternalApplyUpdates(GetMemTableData(), -1);
      FRecordPos = RowOfRec(Rec, FRecordPos);
    } else {
      InternalAddRecordBuffer(GetActiveBuffer(), GetEof());
    }
  }
}

bool TCustomMemTableKv::PostsInPlace(TMTRecBuf* B, TMemoryRecordKv* Rec, bool Converted) {
  TMemTableDataKv* Data = GetMemTableData();
  TRecordsListKv* L = Rec->GetRecordsList();
  if (Rec->EditState() != resBrowseKv || !Data || L != Data->GetRecordsList() || L->GetCachedUpdates() ||
      Data->HasApplier())
    return false;
  // An index hears of the post before it is made; one whose key the post leaves as it is cannot
  // refuse it, and its entry stays.
  TMTIndexesKv* Indexes = L->GetIndexes();
  for (Integer I = 0; I < Indexes->GetCount(); ++I)
    if (!Indexes->GetItems(I)->KeepsEntry(Rec, FPostFields.data(), FPostRefs.data(), FPostFields.size())) return false;
  if (Data->NotificatorCount() != 1 || Data->GetNotificator(0) != FRecordsView.get() ||
      FRecordsView->GetViewAsTreeList() || FRecordsView->GetOnDataEvent())
    return false;
  // A variant is written through its conversion, which may refuse it; Null needs none. Whether the
  // record keeps each value as it is the caller asks the record.
  return B && !Converted && !(B->UseMemRec && B->MemRec);
}

void TCustomMemTableKv::InternalAddRecordBuffer(TRecordBuffer Buffer, bool Append) {
  if (GetState() == dsFilter) DatabaseError(SNotEditing, this);
  // Made in a block of the room its texts take, when the buffer tells them.
  TMemTableDataKv* Data = FRecordsView->GetMemTableData();
  TMTRecBuf* B = RecBuf(Buffer);
  TMTDataStructKv* Struct = Data ? Data->GetDataStruct() : nullptr;
  bool Converted = GatherPostValues(B, Struct, Struct);
  // Every text's length known: the block made is already the one FitRecord would make.
  bool Fitted = false;
  TMemoryRecordKv* Rec =
      Data ? Data->GetRecordsList()->NewRecordFitting(FTextChars, &Fitted, FTextsNarrow, FSmall)
           : FRecordsView->NewRecord();
  bool Added = false;
  try {
    WritePostValues(B, Rec, Converted, Struct != nullptr);
    // Made whole: the block keeps the room its texts take.
    if (!Fitted) Rec = Rec->GetRecordsList()->FitRecord(Rec);
    if (Append) FRecordsView->AddRecord(Rec);
    else FRecordsView->InsertRecord(FRecordPos < 0 ? 0 : FRecordPos, Rec);
    Added = true;
  } catch (...) {
    if (!Added) Rec->Cancel();  // a record never added frees itself
    throw;
  }
  if (!GetCachedUpdates()) InternalApplyUpdates(GetMemTableData(), -1);
  FRecordPos = RowOfRec(Rec, Append ? FRecordsView->ViewItemsCount() - 1 : FRecordPos);
}

bool TCustomMemTableKv::DirectValue(TField* Field, TVarType Stored, const TVarArg& Value, TMTValueRefKv& R,
                                    bool& Narrowable, std::span<Byte>& Room, const Byte*& Bytes) {
  // The length up to a zero and the check, with the bytes into Room when the whole text fits it.
  auto Check = [&](std::wstring_view S, size_t N) {
    if (N > Room.size()) return MTNarrowableToZeroKv(S.data(), N, Narrowable);
    const size_t Length = MTNarrowToZeroKv(S.data(), N, Room.data(), Narrowable);
    if (Narrowable) {
      Bytes = Room.data();
      Room = Room.subspan(Length);
    }
    return Length;
  };
  // Each pair (taken, see DirectTakes) as the field's own write keeps it in the buffer and the
  // post hands it over: what the field keeps of a value is asked of the field (its class's rule,
  // which its write takes too), a value it would refuse left to the long road to refuse.
  switch (Field->GetDataType()) {
    case ftWideString: {
      const std::wstring_view S = Value.Text();
      R.Kind = mvkTextKv;
      R.VarType = varUString;
      R.SetText(S.data(), Integer(Check(S, static_cast<TWideStringField*>(Field)->KeptLength(S))));
      return true;
    }
    case ftWideMemo: {
      // The storage keeps a text with a zero through the blob's stream.
      const std::wstring_view S = Value.Text();
      if (Check(S, S.size()) != S.size()) return false;
      R.Kind = mvkTextKv;
      R.VarType = Stored;
      R.SetText(S.data(), Integer(S.size()));
      return true;
    }
    case ftInteger: {
      const Integer V = Value.Value().AsInteger();
      if (!static_cast<TIntegerField*>(Field)->InRange(V)) return false;
      R.Kind = mvkIntegerKv;
      R.VarType = varInteger;
      R.Int = V;
      return true;
    }
    case ftCurrency: {
      // A double past the amounts (or NaN) the storage refuses, as the variant path does.
      const Double D = Value.Value().AsDouble();
      if (!static_cast<TFloatField*>(Field)->InRange(D) || !MTAmountFitsKv(D)) return false;
      R.Kind = mvkFloatKv;
      R.VarType = varDouble;
      R.Float = D;
      return true;
    }
    case ftDate: {
      R.Kind = mvkDateKv;
      R.VarType = varDate;
      R.Float = TDateTimeField::KeptDateTime(Field->GetDataType(), Value.Value().AsDateTime()).Val;
      return true;
    }
    case ftBoolean: {
      R.Kind = mvkBooleanKv;
      R.VarType = varBoolean;
      R.Bool = Value.Value().AsBoolean();
      return true;
    }
    case ftFloat: {
      const Double D = Value.Value().AsDouble();
      if (!static_cast<TFloatField*>(Field)->InRange(D)) return false;
      R.Kind = mvkFloatKv;
      R.VarType = varDouble;
      R.Float = D;
      return true;
    }
    default:
      return false;
  }
}

bool TCustomMemTableKv::DirectTakes(TField* Field, TVarType Stored, TVarType Type) {
  // A field of another class may write otherwise; any other variant type is the conversions'.
  switch (Field->GetDataType()) {
    case ftWideString:
      return Type == varUString && Stored == varUString && typeid(*Field) == typeid(TWideStringField);
    case ftWideMemo:
      return Type == varUString && (Stored == varUString || Stored == varOleStr) && typeid(*Field) == typeid(TWideMemoField);
    case ftInteger: return Type == varInteger && Stored == varInteger && typeid(*Field) == typeid(TIntegerField);
    case ftCurrency: return Type == varDouble && Stored == varCurrency && typeid(*Field) == typeid(TCurrencyField);
    case ftDate: return Type == varDate && Stored == varDate && typeid(*Field) == typeid(TDateField);
    case ftBoolean: return Type == varBoolean && Stored == varBoolean && typeid(*Field) == typeid(TBooleanField);
    case ftFloat: return Type == varDouble && Stored == varDouble && typeid(*Field) == typeid(TFloatField);
    default: return false;
  }
}

bool TCustomMemTableKv::AppendsUnheard() {
  // Everything that hears of a new record or may give it a value of its own, in one list: the
  // dataset's (its handlers, sources, calculated and required fields); the table's own class (a
  // descendant may add to any step), open on its own storage, writable, with no driver, master,
  // change log, applier, index, event receiver or value handler of either way, its own view alone
  // listening, in the storage's order with no filter, sort order or tree; no default; and each
  // field a data field, writable, without OnValidate or OnChange.
  TMemTableDataKv* Data = GetMemTableData();
  if (!FOwnDataEvent || !Data || !TDataSet::AppendsUnheard() || FReadOnly || FDetailMode || FDataDriver ||
      FOnSetFieldValue || FOnGetFieldValue || !FEventReceivers.empty() || GetFiltered() ||
      FRecordsView->GetMemTableData() != Data || FRecordsView->HasNodes() || FRecordsView->GetOrderByList()->GetCount() != 0 ||
      FRecordsView->GetViewAsTreeList() || FRecordsView->GetOnDataEvent())
    return false;
  TRecordsListKv* L = Data->GetRecordsList();
  if (L->GetCachedUpdates() || Data->HasApplier() || L->GetIndexes()->GetCount() != 0 || Data->NotificatorCount() != 1 ||
      Data->GetNotificator(0) != FRecordsView.get() || AnyDefault())
    return false;
  for (TField* F : *GetFields())
    if (F->GetFieldKind() != fkData || F->GetReadOnly() || F->GetOnValidate() || F->GetOnChange()) return false;
  return true;
}

bool TCustomMemTableKv::AppendRecordDirect(const TVarArg* Values, size_t Count) {
  if (!AppendsUnheard()) return false;
  TMemTableDataKv* Data = GetMemTableData();
  TRecordsListKv* L = Data->GetRecordsList();
  TFields* Fields = GetFields();
  // Every field a data field of the storage, in the plan at its own place, and each value one the
  // direct road takes: asked of all before any text is worked on, so that a record the long road
  // takes costs little here.
  TMTDataStructKv* Struct = Data->GetDataStruct();
  const std::vector<TPostPlace>& Plan = PostPlan(Struct);
  const size_t N = Plan.size();
  if (N != size_t(Fields->GetCount())) return false;
  for (size_t I = 0; I < N; ++I) {
    const TPostPlace& P = Plan[I];
    TField* F = P.Field;
    const size_t No = size_t(F->GetFieldNo());
    if (size_t(P.Place) != I || No >= FFieldsByNo.size() || FFieldsByNo[No].Field != F ||
        FFieldsByNo[No].DataIndex != P.DataIndex)
      return false;
    if (I < Count && !Values[I].IsEmpty() && !Values[I].IsNull() &&
        !DirectTakes(F, FFieldsByNo[No].Stored, Values[I].Type()))
      return false;
  }
  // What GatherPostValues answers for the buffer the field writes would fill.
  const size_t Texts = size_t(Struct->GetCount());
  if (FTextChars.size() != Texts) FTextChars.resize(Texts);
  if (FPostFields.size() != N) FPostFields.resize(N);
  if (FPostRefs.size() != N) FPostRefs.resize(N);
  if (FPostBytes.size() != N) FPostBytes.resize(N);
  // The texts' bytes as their check works them out: the narrow room copies them. A text past what
  // is left is narrowed there as before.
  Byte Narrowed[1024];
  std::span<Byte> Room(Narrowed);
  FTextsNarrow = true;
  FSmall = {};
  MTZeroBytesKv(FTextChars.data(), Texts * sizeof(Integer));
  Integer* TextChars = FTextChars.data();
  for (size_t I = 0; I < N; ++I) {
    const TPostPlace& P = Plan[I];
    TField* F = P.Field;
    const size_t No = size_t(F->GetFieldNo());
    const Integer DI = P.DataIndex;
    FPostFields[I] = DI;
    TMTValueRefKv& R = FPostRefs[I] = TMTValueRefKv();
    const Byte*& Bytes = FPostBytes[I] = nullptr;
    Integer Chars = 0;
    // A gap in the list or Null: the new record's field is Null, as the buffer leaves it.
    if (I < Count && !Values[I].IsEmpty() && !Values[I].IsNull()) {
      bool Narrowable = false;
      if (!DirectValue(F, FFieldsByNo[No].Stored, Values[I], R, Narrowable, Room, Bytes)) return false;
      if (R.Kind == mvkTextKv) {
        Chars = R.Length;
        if (size_t(DI) < Texts) FTextsNarrow = FTextsNarrow && Narrowable;
      } else {
        Chars = -2;
        if (R.Kind == mvkIntegerKv && size_t(DI) < Texts) FSmall.NoteInteger(DI, R.Int);
        if (R.Kind == mvkDateKv && size_t(DI) < Texts) FSmall.NoteDate(DI, R.Float);
      }
    }
    if (size_t(DI) < Texts) TextChars[size_t(DI)] = Chars;
  }
  // InternalPost's steps for a record appended: its row at the end of the view. The receivers'
  // bookkeeping of the row Append shows and Post takes back, as that road's.
  const Integer Row = FRecordsView->ViewItemsCount();
  TMemoryRecordKv* Rec;
  {
    MemTableEditingKv::TViewUpdate Bracket(this);
    bool Fitted = false;
    Rec = L->NewRecordFitting(FTextChars, &Fitted, FTextsNarrow, FSmall);
    try {
      Rec->SetDataRefs(FPostFields.data(), FPostRefs.data(), N, FTextsNarrow, FPostBytes.data());
      if (!Fitted) Rec = L->FitRecord(Rec);
      FRecordsView->AddRecord(Rec);
    } catch (...) {
      // Refused before it was added: the usual road meets the refusal as it did.
      Rec->Cancel();
      return false;
    }
    NotifyEventReceivers(Row, mtRowInsertedKv, -1);
    InternalApplyUpdates(Data, -1);
    FRecordPos = RowOfRec(Rec, FRecordsView->ViewItemsCount() - 1);
  }
  NotifyEventReceivers(Row, mtRowDeletedKv, -1);
  // The window reads the record just added, which its row's lookup would find (RowOfRec's).
  FKnownRec = Rec;
  FKnownRow = FRecordPos;
  TMTScopeExitKv Forget([this] { FKnownRec = nullptr; });
  Resync({});
  return true;
}

Integer TCustomMemTableKv::RowOfRec(TMemoryRecordKv* Rec, Integer Likely) {
  // A record has one row at most: found there, that is its row.
  if (Likely >= 0 && Likely < FRecordsView->ViewItemsCount() && FRecordsView->Rec(Likely) == Rec) return Likely;
  return FRecordsView->IndexOfRec(Rec);
}

void TCustomMemTableKv::InternalCancel() {
  {
    MemTableEditingKv::TViewUpdate Bracket(this);
    // Only the record being edited goes back: the change log of the others stays as it is.
    if (GetState() == dsEdit && FRecordPos >= 0 && FRecordPos < FRecordsView->ViewItemsCount()) {
      TMemoryRecordKv* Rec = FRecordsView->Rec(FRecordPos);
      if (Rec->EditState() == resEditKv) Rec->Cancel();
    }
  }
  if (GetState() == dsEdit)
    if (TMTRecBuf* B = RecBuf(GetActiveBuffer())) {
      B->UseMemRec = true;
      B->NeedUpdateCalcFields = true;
    }
}

void TCustomMemTableKv::InternalDelete() {
  MemTableEditingKv::TViewUpdate Bracket(this);
  if (FRecordPos < 0 || FRecordPos >= FRecordsView->ViewItemsCount()) DatabaseError(SRecordNotFound, this);
  FRecordsView->DeleteRecord(FRecordPos);
  if (!GetCachedUpdates()) InternalApplyUpdates(GetMemTableData(), -1);
  if (FRecordPos >= FRecordsView->ViewItemsCount()) --FRecordPos;
}

// ---- Applying ---------------------------------------------------------------------------------------------

Integer TCustomMemTableKv::InternalApplyUpdates(TMemTableDataKv* MemTableData, Integer) {
  if (FDataDriver) return FDataDriver->ApplyUpdates(MemTableData);
  if (MemTableData->GetRecordsList()->HasCachedChanges()) FRecordsView->MergeChangeLog();
  return 0;
}

void TCustomMemTableKv::ViewApplyUpdates(TMemTableDataKv* AMemTableData) { InternalApplyUpdates(AMemTableData, -1); }

Integer TCustomMemTableKv::ApplyUpdates(Integer MaxErrors) {
  CheckActive();
  Integer R = 0;
  try {
    R = InternalApplyUpdates(GetMemTableData(), MaxErrors);
  } catch (...) {
    // The records applied before the stop are merged: the rows show it.
    UpdateCursorPos();
    Resync({});
    throw;
  }
  UpdateCursorPos();
  Resync({});
  return R;
}

void TCustomMemTableKv::CancelUpdates() {
  CheckActive();
  CheckBrowseMode();
  FRecordsView->CancelUpdates();
  Resync({});
}

void TCustomMemTableKv::MergeChangeLog() { FRecordsView->MergeChangeLog(); }

void TCustomMemTableKv::RevertRecord() {
  Cancel();
  CheckBrowseMode();
  UpdateCursorPos();
  if (IsEmpty()) throw Exception(MemTableEditingKv::SNoRecords);
  // Tree mode keeps the record's changes (its rows are nodes of the tree, not of the view).
  FRecordsView->RevertRecord(GetRecNo() - 1);
  Resync({});
}

TUpdateStatus TCustomMemTableKv::UpdateStatus() {
  CheckActive();
  Integer R = GetRecNo();
  if (R < 1 || R > FRecordsView->ViewItemsCount()) return usUnmodified;
  return FRecordsView->Rec(R - 1)->GetUpdateStatus();
}

TUpdateErrorKv* TCustomMemTableKv::GetUpdateError() {
  CheckActive();
  TMTRecBuf* B = RecBuf(GetActiveBuffer());
  if (!B || B->RecordNumber < 0 || B->RecordNumber >= FRecordsView->ViewItemsCount()) return nullptr;
  return FRecordsView->Rec(B->RecordNumber)->GetUpdateError();
}

// ---- Refreshing -------------------------------------------------------------------------------------------

void TCustomMemTableKv::InternalRefresh() {
  // Emptying the records for the provider's would lose what has not been applied.
  if (FDataDriver && HasCachedChanges()) DatabaseError(MemTableEditingKv::SRefreshPending, this);
  DisableControls();
  try {
    if (FDataDriver) {
      PassMasterParams();
      FDataDriver->RefreshReader();
      FDataSetReader = FDataDriver->GetDataReader();
      if (FDataSetReader) FDataSetReader->FreeNotification(this);
      MemTableEditingKv::TViewUpdate Bracket(this);
      GetMemTableData()->GetRecordsList()->Clear();
      GetMemTableData()->GetAutoIncrement()->Reset();
      FRecordPos = -1;
      GetMemTableData()->FetchRecords(FFetchAllOnOpen ? -1 : 1);
    }
    RefilterView();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TCustomMemTableKv::RefreshRecord() {
  CheckActive();
  UpdateCursorPos();
  if (!FDataDriver || FRecordsView->ViewItemsCount() == 0) return;
  if (FRecordPos < 0 || FRecordPos >= FRecordsView->ViewItemsCount()) return;
  TMemoryRecordKv* Rec = FRecordsView->Rec(FRecordPos);
  FDataDriver->RefreshRecord(Rec);
  Rec->UpdateCalculatedFields();
  TRecordBuffer B = GetActiveBuffer();
  if (TMTRecBuf* R = RecBuf(B)) R->NeedUpdateCalcFields = true;
  CalculateFields(B);
  RefreshInternalCalcFields(B);
  Resync({});
}
