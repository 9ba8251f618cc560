/*
 * Presents the records of an in-memory store as a dataset: a records view filters and orders them,
 * and record buffers point at a view row and its record until a first write copies the values.
 * Opening settles the storage's structure, makes the indexes, binds the fields, builds the maps
 * from fields to data columns and then filters the view. Cursor moves, bookmarks and edits depend
 * on those maps and on the row position. Between BeginRecordsViewUpdate and the matching
 * EndRecordsViewUpdate a Resync is noted instead of run. An attached driver supplies the structure
 * and further records on demand.
 */
#include "kvlib/memtable/memtablekv/MemTable.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/Forms.h"
#include "framework/db/DBConsts.h"
#include "framework/db/Params.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtablekv/MemTableValueList.h"

namespace MemTableKv {
const wchar_t* const SNoData = L"MemTable doesn't have data.";
const wchar_t* const SExternalWithDriver = L"Assigning to ExternalMemData is not allowed if DataDriver is assigned";
const wchar_t* const SUnknownFieldType = L"Field '%s' is of an unknown type";
const wchar_t* const ActivationWindowClass = L"TMemTableKvActivation";

// A bookmark too short for the data leaves D as constructed, and bytes past the structure are
// ignored. The copy also spares the caller any question of how the bookmark's bytes are aligned.
TBookmarkDataKv ReadBookmark(const TBookmark& B) {
  TBookmarkDataKv D;
  if (B.Size() >= Integer(sizeof(D))) std::memcpy(&D, B.Data(), sizeof(D));
  return D;
}

// Writes into the bytes the bookmark refers to, although the reference is const. One that is too
// small is left untouched without an error, so callers size it to TBookmarkDataKv first.
void WriteBookmark(const TBookmark& B, const TBookmarkDataKv& D) {
  if (B.Size() >= Integer(sizeof(D))) std::memcpy(B.Data(), &D, sizeof(D));
}
}  // namespace MemTableKv

PUBLISHED_DEF(TMemTableKv) {
  // The dataset's own, after Active, AutoCalcFields and its events.
  PROP(FieldDefs).Stored(&TMemTableKv::IsDefsStored);
  PROP(Filter);
  PROP(Filtered).Default(false);
  EVENT(OnDeleteError);
  EVENT(OnEditError);
  EVENT(OnFilterRecord);
  EVENT(OnPostError);
  // The table's.
  PROP(AggregatesActive).Default(false);
  PROP(AutoIncrement);
  PROP(CachedUpdates).Default(false);
  PROP(DataDriver);
  PROP(DetailFields);
  PROP(ExternalMemData);
  PROP(FetchAllOnOpen).Default(false);
  PROP(IndexDefs).Stored(&TMemTableKv::IsDefsStored);
  PROP(MasterDetailSide).Default(mdsOnSelfKv);
  PROP(MasterFields);
  PROP(MasterSource);
  PROP(Options).Default(TMemTableOptionsKv{});
  PROP(Params).Stored(&TMemTableKv::IsParamsStored);
  PROP(ReadOnly).Default(false);
  PROP(SortOrder);
  PROP(StoreDefs).Default(false);
  PROP(TreeList);
  EVENT(OnGetFieldValue);
  EVENT(OnSetFieldValue);
  EVENT(OnRecordsViewTreeNodeExpanding);
  EVENT(OnRecordsViewTreeNodeExpanded);
  EVENT(OnRecordsViewTreeNodeCollapsed);
}

bool TMemTableKv::IsParamsStored() { return GetParams()->GetCount() > 0; }

// ---- TMTRecBuf --------------------------------------------------------------------------------------

TMTValueRefKv TMTRecBuf::TTypedValue::Ref() const {
  TMTValueRefKv R;
  RefTo(R);
  return R;
}

// A slot's value lives either in Typed or in Values. In Typed the kind mvkNullKv marks a free
// slot, not a stored Null, so such a slot is answered from Values. An index out of range gives an
// empty variant.
Variant TMTRecBuf::ValueAt(Integer I) const {
  if (I < 0 || I >= Integer(Values.size())) return Variant();
  if (TypedCount > 0 && I < Integer(Typed.size()) && Typed[size_t(I)].Kind != mvkNullKv)
    return Typed[size_t(I)].Ref().ToVariant();
  return Values[size_t(I)];
}

// Looks in three places by turn: the record itself while the buffer still reads it, the view
// node's lookup buffer for a field without a field number, and last the buffer's own slots.
Variant TMTRecBuf::GetValue(TField* Field, Integer DataIndex) const {
  if (UseMemRec && MemRec && Field->GetFieldNo() > 0 && DataIndex >= 0)
    return MemRec->GetDataValue(DataIndex, ReadsOldData ? dvvOldValueKv : dvvValueKv);
  // A lookup buffer may be shorter than the field list; a field beyond its end falls through to
  // the buffer's own slot.
  Integer I = Field->GetIndex();
  if (UseMemRec && RecView && Field->GetFieldNo() <= 0 && RecView->HasLookupBuffer() &&
      I < Integer(RecView->GetLookupBuffer().size()))
    return RecView->GetLookupBuffer()[size_t(I)];
  return ValueAt(I);
}

// Null tells the caller to read through GetValue instead: no typed value is there, or the record
// is still read in place. A negative Index means the field's own index is used.
const TMTRecBuf::TTypedValue* TMTRecBuf::TypedFor(TField* Field, Integer DataIndex, Integer Index) const {
  if (TypedCount == 0 || Field->GetFieldNo() <= 0 || DataIndex < 0 || (UseMemRec && MemRec)) return nullptr;
  Integer I = Index >= 0 ? Index : Field->GetIndex();
  // Both lengths are checked because the two lists grow apart: SetValue enlarges Values alone,
  // while Typed follows at the next typed write.
  if (I < 0 || I >= Integer(Typed.size()) || I >= Integer(Values.size()) || Typed[size_t(I)].Kind == mvkNullKv)
    return nullptr;
  return &Typed[size_t(I)];
}

// Detaches the buffer from its record before a first write. Afterwards reads come from the slots,
// so the other stored fields have to be copied along with the one being changed. MemRec stays set,
// and without a record the slots are left as they are.
void TMTRecBuf::TakeRecordValues(const std::vector<Integer>& DataIndexes, TFields* Fields) {
  UseMemRec = false;
  if (!MemRec) return;
  // A record with nothing beside it, laid out as the structure is now, is read in place.
  TPackedValuesKv Plain(nullptr, nullptr);
  // Columns below this count are read straight from the packed layout. With a layout of 5 columns,
  // indexes 0 to 4 go that way and 5 onwards through GetValueRef; 0 sends them all through
  // GetValueRef.
  Integer PlainCount = MemRec->PlainValues(Plain) ? Plain.Layout()->Count() : 0;
  // The shortest of the three lists bounds the loop, so 12 fields and 12 data indexes over 10
  // slots fill 10.
  size_t Count = std::min({size_t(Fields->GetCount()), DataIndexes.size(), Values.size()});
  // Numbers, dates and texts come over typed (a text into the room the slot kept); the rest as
  // variants. The slots are made once here.
  if (Typed.size() < Values.size()) Typed.resize(Values.size());
  // Counts places in the field list. It moves on before a field can be skipped, so slot, field and
  // data index stay in step.
  size_t F = 0;
  for (TField* Fd : *Fields) {
    if (F == Count) break;
    size_t At = F++;
    Integer DI = DataIndexes[At];
    // A field with no data column, or without a field number, keeps what its slot holds.
    if (DI < 0 || Fd->GetFieldNo() <= 0) continue;
    // Read in place, inline for the kinds a row holds most (the record's checks made once, above).
    TMTValueRefKv R;
    if (DI >= PlainCount) R = MemRec->GetValueRef(DI, dvvValueKv);
    else if (!Plain.RefInPlace(DI, R)) R = Plain.Ref(DI);
    TTypedValue& T = Typed[At];
    switch (R.Kind) {
      case mvkIntegerKv:
      case mvkCurrencyKv:
        T.Int = R.Int;
        break;
      case mvkFloatKv:
      case mvkDateKv:
        T.Float = R.Float;
        break;
      case mvkBooleanKv:
        // A Boolean shares the integer member, as 0 or 1.
        T.Int = R.Bool;
        break;
      case mvkTextKv:
        // Only a Unicode string is kept typed. Another text type falls through to the variant
        // branch, which preserves its type.
        if (R.VarType == varUString) {
          // A text of the length the slot holds (a row's name, edited row after row) copied
          // over it without the C runtime; else assigned.
          if (R.Narrow) {
            // The resize has to come first: MTWidenKv writes one unit per byte and checks no
            // bounds. A text already of that length keeps its room.
            T.Text.resize(size_t(R.Length));
            MTWidenKv(R.NarrowChars(), size_t(R.Length), T.Text.data());
          } else if (T.Text.size() == size_t(R.Length) && R.Length <= 32) {
            // At most 32 units, that is 64 bytes, are copied over a text of equal length, so the
            // string neither grows nor shrinks.
            CopyShortBytes(T.Text.data(), R.WideChars(), size_t(R.Length) * sizeof(Char));
          } else {
            T.Text.assign(R.WideChars(), size_t(R.Length));
          }
          break;
        }
        [[fallthrough]];
      default:
        // The typed value of the slot has to go before the variant is stored, because ValueAt
        // prefers a typed value and would go on answering the old one.
        DropTyped(Integer(At));
        Values[At] = R.ToVariant();
        // Moves on to the next field, past the bookkeeping below that would mark the slot as
        // typed.
        continue;
    }
    // Counted only when the slot was free, so that taking values again over a used slot does not
    // count it twice.
    if (T.Kind == mvkNullKv) ++TypedCount;
    T.Kind = R.Kind;
    T.VarType = R.VarType;
    // Drops the variant that the typed value replaces; the test spares an assignment for a slot
    // that is empty already.
    if (!Values[At].IsEmpty()) Values[At] = Variant();
  }
}

// A calculated or lookup field written while the record is read in place does not detach the
// buffer: its value goes to the view node and to the slot. A stored field makes the buffer take
// the whole record first, since the other fields would otherwise read as empty.
void TMTRecBuf::SetValue(TField* Field, Integer DataIndex, const Variant& Value, const std::vector<Integer>& DataIndexes,
                         TFields* Fields) {
  Integer I = Field->GetIndex();
  // A place beyond the end enlarges the list just enough: index 7 with 5 values makes it 8 long.
  if (I >= Integer(Values.size())) Values.resize(size_t(I) + 1);
  bool Computed = Field->GetFieldKind() == fkCalculated || Field->GetFieldKind() == fkLookup;
  if (UseMemRec && Computed) {
    // Without a node the value rests in the buffer's slot alone, where GetValue finds it.
    if (RecView) {
      TRecDataValues& L = RecView->GetLookupBuffer();
      if (I >= Integer(L.size())) L.resize(size_t(I) + 1);
      L[size_t(I)] = Value;
    }
  } else if (UseMemRec && Field->GetFieldNo() > 0 && DataIndex >= 0) {
    TakeRecordValues(DataIndexes, Fields);
  }
  DropTyped(I);
  Values[size_t(I)] = Value;
}

// Prepares a slot for a typed write and hands it out unfinished: the caller must set the kind, the
// variant type and the value. The buffer takes the record's values first, as in SetValue, so the
// other fields keep theirs.
TMTRecBuf::TTypedValue& TMTRecBuf::SetTypedSlow(TField* Field, Integer DataIndex, const std::vector<Integer>& DataIndexes,
                                                TFields* Fields, Integer Index) {
  Integer I = Index >= 0 ? Index : Field->GetIndex();
  if (I >= Integer(Values.size())) Values.resize(size_t(I) + 1);
  if (UseMemRec && DataIndex >= 0) TakeRecordValues(DataIndexes, Fields);
  if (Typed.size() < Values.size()) Typed.resize(Values.size());
  TTypedValue& T = Typed[size_t(I)];
  if (T.Kind == mvkNullKv) ++TypedCount;
  // A kind other than mvkNullKv matches the count just raised; left at mvkNullKv, the slot would
  // be counted yet read as free.
  T.Kind = mvkEmptyKv;  // the caller's kind follows
  if (!Values[size_t(I)].IsEmpty()) Values[size_t(I)] = Variant();
  return T;
}

// A record that keeps no old data has its current value as the old one.
Variant TMTRecBuf::GetOldValue(TField* Field, Integer DataIndex) const {
  if (UseMemRec && MemRec && Field->GetFieldNo() > 0 && DataIndex >= 0)
    return MemRec->HasOldData() ? MemRec->GetDataValue(DataIndex, dvvOldValueKv) : GetValue(Field, DataIndex);
  return ValueAt(Field->GetIndex());
}

// Fits the buffer to N fields, a negative N counting as 0, and clears it, so that a reused buffer
// shows nothing of its former row.
void TMTRecBuf::SetLength(Integer N) {
  if (Integer(Values.size()) != N) Values.resize(size_t(std::max(N, 0)));
  // Typed is cut here but not enlarged; it grows when a typed value is first written, so buffers
  // that are merely read do not pay for it.
  if (Typed.size() > Values.size()) Typed.resize(Values.size());
  Clear();
}

// Empties the values but leaves MemRec, RecView and UseMemRec alone; a caller that gives up the
// record resets those itself, as FreeRecBuf and InternalInitRecord do.
void TMTRecBuf::Clear() {
  CalcDeferred = false;
  ReadsOldData = false;
  // A buffer of stored values keeps none here: an instant read of a row clears nothing.
  for (Variant& V : Values)
    if (!V.IsEmpty()) V = Variant();
  if (TypedCount > 0) {
    // Slots are marked free by their kind alone, so their texts keep the room they have for the
    // next row.
    for (TTypedValue& T : Typed) T.Kind = mvkNullKv;
    TypedCount = 0;
  }
}

// ---- Construction --------------------------------------------------------------------------------

TCustomMemTableKv::TCustomMemTableKv(TComponent* AOwner) : TDataSet(AOwner), FParams(new TParams(this)) {
  FInternMemTableData = CreateMemTableData();
  FInternMemTableData->SetName(L"MemTableData");
  FRecordsView = std::make_unique<TRecordsViewKv>(this);
  FRecordsView->SetOnCalcLookupBuffer(
      [this](TMemoryRecordKv* Item, TMemRecViewKv* RecView) { ViewCalcLookupBuffer(Item, RecView); },
      {this, &TCustomMemTableKv::LookupBufferNeeded},  // asked per record: a method closure, not pinned each call
      true);  // it only lets go of what a node keeps: a fill makes no nodes
  FRecordsView->SetOnFetchRecords([this](Integer Count) { return ViewFetchRecords(Count); });
  FRecordsView->SetOnStructChanged([this](TMemTableDataKv* D) { ViewStructChanged(D); });
  // The storage is attached once the callbacks above are set, so whatever attaching sets off finds
  // them in place.
  FRecordsView->SetMemTableData(FInternMemTableData);
  InitTableParts();
  FMasterLink = std::make_unique<TMasterDataLinkKv>(this);
  FMasterLink->SetOnMasterChange({this, &TCustomMemTableKv::MasterChanged});
  FMasterValList = std::make_unique<TSortedVarlistKv>();
}

TCustomMemTableKv::~TCustomMemTableKv() {
  Destroying();
  // Closing comes first because InternalClose still uses the view, the storage, the table's parts
  // and the driver.
  Close();
  DoneTableParts();
  // Takes this table off the driver. It has to run before the view is released, because
  // SetDataDriver also clears a callback on the view.
  SetDataDriver(nullptr);
  if (FExternalMemData) FExternalMemData->RemoveFreeNotification(this);
  FExternalMemData = nullptr;
  FRecordsView.reset();
  FRecordCache.clear();
  FIndexDefs.reset();
  if (FActivationWindow) {
    // A message still posted finds no table.
    HWND Wnd = reinterpret_cast<HWND>(FActivationWindow);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
    // Windows lets a window be destroyed only by the thread that created it.
    DestroyWindow(Wnd);
  }
}

TMemTableDataKv* TCustomMemTableKv::CreateMemTableData() { return new TMemTableDataKv(this); }

// Goes one step only: with A using B and B using C, A works on B's own storage and not on C's.
TMemTableDataKv* TCustomMemTableKv::GetMemTableData() const {
  return FExternalMemData ? FExternalMemData->FInternMemTableData : FInternMemTableData;
}

void TCustomMemTableKv::SetParams(TParams* Value) { FParams->Assign(Value); }

// Made on first request. InternalCreateIndexes tests the member itself, so opening a table without
// definitions does not create the collection.
TIndexDefs* TCustomMemTableKv::GetIndexDefs() {
  if (!FIndexDefs) FIndexDefs = std::make_unique<TIndexDefs>(this);
  return FIndexDefs.get();
}

void TCustomMemTableKv::SetIndexDefs(TIndexDefs* Value) { GetIndexDefs()->Assign(Value); }

void TCustomMemTableKv::UpdateIndexDefs() {
  // Definitions entered in the designer are kept rather than cleared by the update below.
  if (GetComponentState().Contains(csDesigning) && FIndexDefs && FIndexDefs->GetCount() > 0) return;
  // The second test also creates the collection, which is why FIndexDefs can be used directly
  // below.
  if (!GetActive() || GetIndexDefs()->GetUpdated()) return;
  GetFieldDefs()->Update();
  FIndexDefs->Clear();
  FIndexDefs->SetUpdated(true);
}

// ---- Activation --------------------------------------------------------------------------------------

void TCustomMemTableKv::SetActive(bool Value) {
  if (Value == GetActive()) return;
  // A form being loaded in the designer opens its tables once it has finished loading.
  if (Value && FInLoaded && GetComponentState().Contains(csDesigning)) {
    PostActivation();
    return;
  }
  TDataSet::SetActive(Value);
}

// Opens the table later, from the message loop, instead of in the middle of loading. The window is
// made on the first call and kept for later ones. Several calls post several messages; once the
// table is open, SetActive returns at once for the rest.
void TCustomMemTableKv::PostActivation() {
  // A static local is initialised once even when threads race for it, so the class is registered a
  // single time.
  static const bool Registered = [] {
    WNDCLASSW WC{};
    WC.lpfnWndProc = reinterpret_cast<WNDPROC>(&TCustomMemTableKv::ActivationWndProc);
    WC.hInstance = reinterpret_cast<HINSTANCE>(HInstance());
    WC.lpszClassName = MemTableKv::ActivationWindowClass;
    return RegisterClassW(&WC) != 0;
  }();
  (void)Registered;
  if (!FActivationWindow) {
    // A message-only window: it is not shown and receives no broadcasts, and serves just to get
    // the posted message.
    HWND Wnd = CreateWindowExW(0, MemTableKv::ActivationWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               reinterpret_cast<HINSTANCE>(HInstance()), nullptr);
    if (!Wnd) RaiseLastOSError();
    // Messages sent while the window is being created arrive before this pointer is set; the
    // window procedure then finds no table and passes them to the system.
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FActivationWindow = reinterpret_cast<NativeUInt>(Wnd);
  }
  PostMessageW(reinterpret_cast<HWND>(FActivationWindow), WM_USER, 0, 0);
}

// While the driver's connection is postponed the table is put on the driver's list instead of
// being opened now.
void TCustomMemTableKv::DeferredActivation() {
  if (FDataDriver && FDataDriver->ConnectionIsPostponed()) FDataDriver->AddPostponedActivationDataSet(this);
  else SetActive(true);
}

NativeInt __stdcall TCustomMemTableKv::ActivationWndProc(void* Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam) {
  HWND W = static_cast<HWND>(Wnd);
  auto* Self = reinterpret_cast<TCustomMemTableKv*>(GetWindowLongPtrW(W, GWLP_USERDATA));
  if (Msg == WM_USER && Self) {
    // Opening may run handlers that delete this table. The scope records it, so that the exception
    // handler below is given no pointer to a table that is gone.
    TDispatchScope Scope(Self);
    try {
      Self->DeferredActivation();
    } catch (...) {
      // Nothing may unwind through the system's frames.
      try {
        if (Application) Application->HandleException(Scope.Deleted() ? nullptr : Self);
      } catch (...) {
      }
    }
    return 0;
  }
  return DefWindowProcW(W, Msg, WParam, LParam);
}

void TCustomMemTableKv::Loaded() {
  // Tells SetActive that the call comes from loading. It falls on failure too, or a later opening
  // in the designer would still be put off.
  FInLoaded = true;
  try {
    TDataSet::Loaded();
  } catch (...) {
    FInLoaded = false;
    throw;
  }
  FInLoaded = false;
  // The tree list read with the form waited for the table's other settings.
  if (FTreeList->TakeLoadingActive()) FTreeList->SetActive(true);
}

void TCustomMemTableKv::InternalHandleException() { TDataSet::InternalHandleException(); }

void TCustomMemTableKv::Notification(TComponent* AComponent, TOperation Operation) {
  TDataSet::Notification(AComponent, Operation);
  // The steps below drop pointers to a component that is going; an insertion needs none of them.
  if (Operation != opRemove) return;
  if (AComponent == FExternalMemData) {
    // The shared storage goes: back to the own one, which may have nothing to open on.
    try {
      SetExternalMemData(nullptr);
    } catch (const EDatabaseError&) {
      FExternalMemData = nullptr;
    }
  }
  if (AComponent == FDataSetReader) FDataSetReader = nullptr;
  if (AComponent == FDataDriver) SetDataDriver(nullptr);
  ReceiverRemoved(AComponent);
}

// Settles the structure, then the indexes, then lets the base class open, and filters the view
// last, when fields and maps exist. A query for information alone skips the storage, the view and
// the active flag.
void TCustomMemTableKv::OpenCursor(bool InfoQuery) {
  if (!InfoQuery) {
    TMemTableDataKv* Data = GetMemTableData();
    if (FDataDriver) {
      PassMasterParams();
      FDataSetReader = FDataDriver->GetDataReader();
      // Asks to be told when the reader goes, so that Notification can clear the pointer.
      if (FDataSetReader) FDataSetReader->FreeNotification(this);
      // The structure comes from one of three sources: the one already in the storage when it is
      // to persist, the fields the dataset has, or the driver.
      if (FOptions.Contains(mtoPersistentStructKv)) Data->ResetRecords();
      else if (GetFields()->GetCount() > 0) Data->GetDataStruct()->BuildStructFromFields(GetFields());
      else {
        // The driver fills a prepared structure; the storage takes it only when it is whole.
        Data->ResetRecords();
        TMTDataStructKv* NewStruct = Data->BeginRestruct();
        try {
          NewStruct->Clear();
          FDataDriver->BuildDataStruct(NewStruct);
        } catch (...) {
          Data->CancelRestruct();
          throw;
        }
        Data->CommitRestruct();
      }
    } else if (Data->IsEmpty()) {
      // With no driver there is nothing to fill an empty storage, so the opening is refused.
      DatabaseError(MemTableKv::SNoData, this);
    }
    InternalCreateIndexes();
    // FilterKey and ViewRefiltered test this flag, so it has to be up before RefilterView runs.
    FActive = true;
  }
  TDataSet::OpenCursor(InfoQuery);
  if (!InfoQuery) {
    RefilterView();
    Resync({});
    FBOF = true;  // opened on the first row
  }
}

void TCustomMemTableKv::InternalOpen() {
  SetBookmarkSize(Integer(sizeof(TBookmarkDataKv)));
  // Marked out of date first, so that Update builds the definitions anew from the storage's
  // present structure.
  GetFieldDefs()->SetUpdated(false);
  GetFieldDefs()->Update();
  if (GetDefaultFields()) CreateFields();
  BindFields(true);
  if (GetFields()->GetCount() == 0) DatabaseError(SNoFieldsDefined);
  FRecBufSize = -1;
  // The maps rest on the field numbers, which binding has just assigned, so they cannot be built
  // earlier.
  RebuildFieldMaps();
  InternalFirst();
  OpenTableParts();
  FRecordsView->GetAggregates()->Reset();
  TMemTableDataKv* Data = GetMemTableData();
  bool HasInternalCalc = false;
  for (TField* F : *GetFields()) HasInternalCalc = HasInternalCalc || F->GetFieldKind() == fkInternalCalc;
  if (FExternalMemData || !HasInternalCalc) {
    Data->SetOnFieldCalculation(nullptr);
  } else {
    // The callback holds a pointer to this table; InternalClose clears it, so that the storage
    // does not call into a closed dataset.
    Data->SetOnFieldCalculation(
        [this](TMemoryRecordKv* MemRec, TVariantArrayKv& Values) { InternalCalcRecord(MemRec, Values); });
    // Indexes are refreshed once the calculation is attached, because one of them may cover a
    // calculated field.
    Data->GetRecordsList()->GetIndexes()->UpdateIndexes();
  }
  UpdateDetailMode(false);
}

// Undoes what the opening set up. The field maps are emptied after the fields are unbound, and the
// driver hears of it at the end, when this table has let go of its reader and maps.
void TCustomMemTableKv::InternalClose() {
  FActive = false;
  FAutoInc = 1;
  FRecordsView->GetAggregates()->Clear();
  BindFields(false);
  if (GetDefaultFields()) DestroyFields();
  FDataSetReader = nullptr;
  GetMemTableData()->SetOnFieldCalculation(nullptr);
  FRecordPos = -1;
  FDataIndexes.clear();
  FFieldsByNo.clear();
  // The version moves on when the maps are cleared as well as when they are built, so a result
  // remembered under the old number no longer matches.
  ++FMapsVersion;
  MasterDetailClosed();
  if (FDataDriver) FDataDriver->ConsumerClosed(this);
}

void TCustomMemTableKv::InternalInitFieldDefs() {
  GetMemTableData()->GetDataStruct()->BuildFieldDefsFromStruct(GetFieldDefs());
}

// Makes a field for each plain column definition and then marks the key fields. Object, array,
// reference and nested dataset definitions are passed over, as are hidden columns unless they are
// asked for.
void TCustomMemTableKv::CreateFields() {
  TMTDataStructKv* S = GetMemTableData()->GetDataStruct();
  for (TFieldDef* D : GetFieldDefs()->FlatList()) {
    TFieldType T = D->GetDataType();
    if (T == ftADT || T == ftArray || T == ftReference || T == ftDataSet) continue;
    if (D->GetAttributes().Contains(faHiddenCol) && !GetFieldDefs()->GetHiddenFields()) continue;
    TField* F = D->CreateField(this);
    // Settings kept with the storage's column are carried to the new field; a definition without a
    // column of that name keeps the field's defaults.
    if (TMTDataFieldKv* DF = S->FindField(D->GetName())) DF->AssignPropsTo(F);
  }
  String Keys = PSGetKeyFields();
  Integer Pos = 1;
  // ExtractFieldName moves Pos past the name and its separator. For "ID;LINE" Pos goes from 1 to 4
  // and then to 8, which is past the length of 7 and ends the loop.
  while (Pos <= Length(Keys)) {
    String Name = ExtractFieldName(Keys, Pos);
    // A key name that matches no field is skipped without an error.
    if (TField* F = FindField(Name)) F->SetProviderFlags(F->GetProviderFlags() + TProviderFlags{pfInKey});
  }
}

TFieldClass TCustomMemTableKv::GetFieldClass(TFieldType FieldType) {
  // An object reference (the storage's reference-object descriptor) has its own field.
  if (FieldType == ftUnknown) return TRefObjectField::StaticClass();
  return TDataSet::GetFieldClass(FieldType);
}

void TCustomMemTableKv::InternalCreateIndexes() {
  if (!FIndexDefs || FIndexDefs->GetCount() == 0) return;
  TMTIndexesKv* Indexes = GetMemTableData()->GetRecordsList()->GetIndexes();
  // The storage's index of a definition's fields serves again: opening does not add one each time
  // (every index is kept up to date at every change). One that cannot be made (a missing field)
  // refuses the opening, and the indexes this opening added go.
  std::vector<TMTIndexKv*> Made, Added;
  try {
    for (Integer I = 0; I < FIndexDefs->GetCount(); ++I) {
      TIndexDef* D = (*FIndexDefs)[I];
      TMTIndexKv* X = Indexes->GetIndexForFields(D->GetFields());
      if (!X) {
        X = Indexes->Add();
        Added.push_back(X);
        X->SetFields(D->GetFields());
      }
      // The options are set on a reused index too, so it follows the definition as it reads now.
      X->SetUnique(D->GetOptions().Contains(ixUnique));
      X->SetPrimary(D->GetOptions().Contains(ixPrimary));
      Made.push_back(X);
    }
    // Activation waits until each definition has its index, so a definition that is refused stops
    // the opening before this call activates any.
    for (TMTIndexKv* X : Made) X->SetActive(true);
  } catch (...) {
    for (TMTIndexKv* X : Added) delete X;
    throw;
  }
}

// Builds a new, empty table and opens it. Fields on the dataset take precedence and the
// definitions are derived from them; without fields the given definitions are used. The former
// structure and records go.
void TCustomMemTableKv::CreateDataSet() {
  CheckInactive();
  if (GetFields()->GetCount() > 0) GetFieldDefs()->Clear();
  if (GetFieldDefs()->GetCount() == 0) {
    FAutoIncrementFieldName.clear();
    // Types are checked in a pass of their own, so that an unsupported field raises before any
    // definition has been added.
    for (TField* F : *GetFields()) {
      if (F->GetFieldKind() != fkData && F->GetFieldKind() != fkInternalCalc) continue;
      TFieldType T = F->GetDataType();
      if (T == ftCursor || T == ftArray || T == ftReference || T == ftDataSet || T == ftConnection ||
          T == ftParams || T == ftStream || T == ftObject || Integer(T) > Integer(ftSingle))
        DatabaseErrorFmt(MemTableKv::SUnknownFieldType, {F->GetDisplayName()});
      // With several such fields the last one in field order becomes the auto-increment column.
      if (F->GetAutoGenerateValue() == arAutoInc) FAutoIncrementFieldName = F->GetFieldName();
    }
    TFieldDefs* Defs = GetFieldDefs();
    Defs->BeginUpdate();
    try {
      for (TField* F : *GetFields()) {
        if (F->GetFieldKind() != fkData && F->GetFieldKind() != fkInternalCalc) continue;
        TFieldDef* D = Defs->AddFieldDef();
        D->SetName(F->GetFieldName());
        D->SetDataType(F->GetDataType());
        D->SetSize(F->GetSize());
        D->SetInternalCalcField(F->GetFieldKind() == fkInternalCalc);
        TFieldAttributes A = D->GetAttributes();
        if (F->GetRequired()) A += TFieldAttributes{faRequired};
        if (F->GetReadOnly()) A += TFieldAttributes{faReadonly};
        D->SetAttributes(A);
        // For a BCD field the size is its number of decimals, so the precision needs a copy of its
        // own.
        if (auto* B = dynamic_cast<TBCDField*>(F)) D->SetPrecision(B->GetPrecision());
        if (auto* B = dynamic_cast<TFMTBCDField*>(F)) D->SetPrecision(B->GetPrecision());
      }
    } catch (...) {
      Defs->EndUpdate();
      throw;
    }
    Defs->EndUpdate();
  }
  TMemTableDataKv* Data = GetMemTableData();
  Data->DestroyTable();
  Data->GetDataStruct()->BuildStructFromFieldDefs(GetFieldDefs());
  if (!FAutoIncrementFieldName.empty())
    if (TMTDataFieldKv* F = Data->GetDataStruct()->FindField(FAutoIncrementFieldName)) F->SetAutoIncrement(true);
  InternalCreateIndexes();
  Open();
}

void TCustomMemTableKv::EmptyTable() {
  if (!GetActive()) return;  // the structure and records of a closed table stay
  // Settles an edit in progress before its record is removed from under it.
  CheckBrowseMode();
  BeginRecordsViewUpdate();
  try {
    GetMemTableData()->GetRecordsList()->Clear();
    GetMemTableData()->GetAutoIncrement()->Reset();
  } catch (...) {
    EndRecordsViewUpdate(false);
    throw;
  }
  // No resync is asked for here, since RefilterView below rebuilds the rows and refills the
  // buffers.
  EndRecordsViewUpdate(false);
  FRecordPos = -1;
  if (GetActive()) RefilterView();
}

void TCustomMemTableKv::ViewStructChanged(TMemTableDataKv*) {
  if (!GetActive() || FRestoringDriver) return;
  // Reopened on the new structure; the driver must not rebuild it meanwhile.
  TDataDriverKv* Driver = FDataDriver;
  FDataDriver = nullptr;
  // Closing and reopening may report another structure change; the flag makes that nested call
  // return at once.
  FRestoringDriver = true;
  try {
    // With the driver set aside, InternalClose does not tell it that its consumer closed, and
    // OpenCursor takes the storage's structure as it stands.
    Close();
    if (GetMemTableData()->GetDataStruct()->GetCount() > 0) Open();
  } catch (...) {
    FDataDriver = Driver;
    FRestoringDriver = false;
    throw;
  }
  FDataDriver = Driver;
  FRestoringDriver = false;
}

void TCustomMemTableKv::SetExternalMemData(TCustomMemTableKv* Value) {
  if (Value == FExternalMemData) return;
  if (Value == this) throw Exception(SCircularDataLink);
  if (Value && FDataDriver) throw Exception(MemTableKv::SExternalWithDriver);
  bool WasActive = GetActive();
  // Closing has to happen while FExternalMemData still names the old table, because InternalClose
  // works on the storage it leads to. While loading, nothing is closed here.
  if (!GetComponentState().Contains(csLoading)) Close();
  if (FExternalMemData) FExternalMemData->RemoveFreeNotification(this);
  FRecordsView->SetMemTableData(Value ? Value->FInternMemTableData : FInternMemTableData);
  if (Value) Value->FreeNotification(this);
  // Set before the reopening below, which finds its storage through this pointer.
  FExternalMemData = Value;
  if (WasActive && !GetComponentState().Contains(csDestroying)) Open();
}

// ---- Field maps -------------------------------------------------------------------------------------

void TCustomMemTableKv::RebuildFieldMaps() {
  ++FMapsVersion;
  // An entry of -1 means the field has no data column, or is not calculated in the second list.
  FDataIndexes.assign(size_t(GetFields()->GetCount()), -1);
  FCalcFieldIndexes.assign(size_t(GetFields()->GetCount()), -1);
  FFieldsByNo.clear();
  TMTDataStructKv* S = GetMemTableData()->GetDataStruct();
  Integer Calc = 0;
  for (Integer I = 0; I < GetFields()->GetCount(); ++I) {
    TField* F = GetFields()->GetField(I);
    if (Integer No = F->GetFieldNo(); No > 0) {
      Integer DI = S->FieldIndex(F->GetFieldName());
      FDataIndexes[size_t(I)] = DI;
      // The list is indexed by field number, which starts at 1, so entry 0 stays unused: field
      // number 5 needs 6 entries.
      if (size_t(No) >= FFieldsByNo.size()) FFieldsByNo.resize(size_t(No) + 1);
      FFieldsByNo[size_t(No)] = {F, DI, I, DI >= 0 && DI < S->GetCount() ? S->GetDataField(DI)->VarDataType() : varEmpty};
    }
    // Calculated and lookup fields are numbered among themselves in field order: data, calculated,
    // data, lookup gives -1, 0, -1, 1.
    if (F->GetFieldKind() == fkCalculated || F->GetFieldKind() == fkLookup) FCalcFieldIndexes[size_t(I)] = Calc++;
  }
}

Integer TCustomMemTableKv::DataIndexByPlace(TField* Field) const {
  Integer I = Field->GetIndex();
  return I >= 0 && I < Integer(FDataIndexes.size()) ? FDataIndexes[size_t(I)] : -1;
}

// ---- Record buffers -----------------------------------------------------------------------------------

TRecordBuffer TCustomMemTableKv::AllocRecBuf() {
  size_t I = 0;
  while (I < FRecordCache.size() && FRecordCache[I]->InUse) ++I;
  // The list holds pointers, so buffers already handed out stay where they are when it grows.
  if (I == FRecordCache.size()) FRecordCache.push_back(std::make_unique<TMTRecBuf>());
  TMTRecBuf* B = FRecordCache[I].get();
  B->InUse = true;
  B->RecordNumber = -2;
  B->SetLength(GetFields()->GetCount());
  // A handle is the place plus 1, so that 0 can mean no buffer: the entry at place 2 has handle 3.
  return TRecordBuffer(I + 1);
}

void TCustomMemTableKv::FreeRecBuf(TRecordBuffer& Buffer) {
  TMTRecBuf* B = RecBuf(Buffer);
  if (B) {
    // The last entry goes when more than two spares would be left; handles in use never move. An
    // instant read's buffer (freed while still on its stack) stays for the next row read.
    if (size_t(Buffer) == FRecordCache.size() && FInstantBuffers.empty() &&
        GetBufferCount() < Integer(FRecordCache.size()) - 2) {
      // With 10 buffers in use by the dataset, a 13th entry is dropped, since 10 is below 13 - 2 -
      // 1 + 1 = 11, while a 12th stays as a spare.
      FRecordCache.pop_back();
    } else {
      // A kept entry lets go of its record and node, so it does not hold pointers to rows that may
      // be deleted meanwhile.
      B->InUse = false;
      B->RecordNumber = -1;
      B->Clear();
      B->RecView = nullptr;
      B->MemRec = nullptr;
      B->UseMemRec = false;
    }
  }
  Buffer = 0;
}

void TCustomMemTableKv::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  TMTRecBuf* B = RecBuf(Buffer);
  B->BookmarkData = TBookmarkDataKv();
  B->BookmarkFlag = bfInserted;
  // No row yet: GetRecNo answers 0 for such a buffer.
  B->RecordNumber = -1;
}

void TCustomMemTableKv::InternalInitRecord(TRecordBuffer Buffer) {
  TMTRecBuf* B = RecBuf(Buffer);
  if (Integer(B->Values.size()) != GetFields()->GetCount()) B->Values.resize(size_t(GetFields()->GetCount()));
  B->Clear();
  B->RecView = nullptr;
  B->MemRec = nullptr;
  B->UseMemRec = false;
}

void TCustomMemTableKv::FillRecBufFromRecord(TMemoryRecordKv* Rec, Integer Row, TRecordBuffer Buffer, bool Calculate,
                                             TMemRecViewKv* Node) {
  // Points the buffer at a record without copying values. A negative Row stands for a record that
  // is not a row of the view; it has no node, so the caller must then supply Rec.
  TMTRecBuf* B = RecBuf(Buffer);
  TMemRecViewKv* RowNode = Row < 0 ? nullptr : Node;
  // Calculated fields are computed when one of them is first read (ComputeDeferred): a fill of
  // records nobody reads yet runs no OnCalcFields. With fields kept with the record they are
  // computed now, as before.
  const bool Eager = Calculate && GetInternalCalcFields();
  // A view without nodes has no node to find for a record the caller has.
  if (Row >= 0 && !Node && !(Rec && !FRecordsView->HasNodes() && !(Eager && GetCalcFieldsSize() > 0))) {
    // Null Rec: the record of the row, found with its node (if the view keeps nodes) in one lookup.
    // The values of calculated fields are kept in the row's node: computed now, they need it.
    if (Eager && GetCalcFieldsSize() > 0) RowNode = FRecordsView->ReadRow(Row);
    TMemoryRecordKv* R = RowNode ? RowNode->GetRec() : FRecordsView->ReadRowRec(Row, RowNode);
    if (!Rec) Rec = R;
  }
  B->RecView = RowNode;
  // Reached without a record when the caller knew the row's node but not its record.
  if (!Rec) Rec = RowNode->GetRec();
  B->RecordNumber = Row;
  B->BookmarkFlag = bfCurrent;
  B->MemRec = Rec;
  B->BookmarkData.RecId = Rec->GetHashCode();
  B->BookmarkData.RecViewIndex = Row;
  B->BookmarkData.InSortedListIndex = -1;  // found when a bookmark of it is compared
  B->UseMemRec = true;
  // Marks the calculated fields as still to be computed on first read; it stays off when the
  // dataset has none.
  B->CalcDeferred = Calculate && !Eager && GetCalcFieldsSize() > 0;
  // Runs last, because the calculation reads this buffer's other fields and needs the record
  // attached.
  if (Eager) CalculateFields(Buffer);
}

// ---- Cursor -------------------------------------------------------------------------------------------

void TCustomMemTableKv::FetchMore(bool All) {
  // Without a driver, or with a provider that has run dry, the view has all the rows it will get.
  if (!FDataDriver || FDataDriver->GetProviderEOF()) return;
  BeginRecordsViewUpdate();
  try {
    // A negative count asks for the remaining records, and 1 for just the next.
    GetMemTableData()->FetchRecords(All ? -1 : 1);
  } catch (...) {
    EndRecordsViewUpdate(false);
    throw;
  }
  EndRecordsViewUpdate(false);
}

TGetResult TCustomMemTableKv::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  // The node found by the last bookmark jump serves one read. It is cleared whatever the mode, so
  // a later read cannot pick up a node that has since gone.
  TMemRecViewKv* GotoNode = FGotoNode;
  FGotoNode = nullptr;
  TGetResult Result = grOK;
  Integer Count = FRecordsView->ViewItemsCount();
  switch (GetMode) {
    case gmCurrent:
      if (FRecordPos < 0 || FRecordPos >= Count) Result = grError;
      break;
    case gmNext:
      // On the last row the driver is asked for more before the end is reported, so records are
      // fetched as the cursor reaches them.
      if (FRecordPos >= Count - 1) {
        FetchMore(FFetchAllOnOpen);
        Count = FRecordsView->ViewItemsCount();
      }
      if (FRecordPos < Count - 1) {
        ++FRecordPos;
      } else {
        // Rests one past the last row, so that a move back from here lands on the last one.
        FRecordPos = Count;
        Result = grEOF;
      }
      break;
    case gmPrior:
      if (FRecordPos > 0) {
        // The position may lie beyond the end after rows have gone: 10 with 4 rows left becomes 3.
        // With no rows left it becomes -1 and the beginning is reported.
        FRecordPos = std::min(FRecordPos, Count) - 1;
        if (FRecordPos < 0) Result = grBOF;
      } else {
        FRecordPos = -1;
        FInstantReadCurRowNum = 0;
        Result = grBOF;
      }
      break;
  }
  if (FRecordPos >= 0) FInstantReadCurRowNum = FRecordPos;
  // A record or node known beforehand is used only when reading the current row and only if it
  // belongs to that row; otherwise the row is looked up.
  if (Result == grOK)
    FillRecBufFromRecord(GetMode == gmCurrent && FKnownRec && FKnownRow == FRecordPos ? FKnownRec : nullptr, FRecordPos,
                         Buffer, true, GetMode == gmCurrent && FGotoRow == FRecordPos ? GotoNode : nullptr);
  else if (Result == grError && DoCheck) DatabaseError(SNoDataFound, this);
  return Result;
}

void TCustomMemTableKv::InternalFirst() {
  FRecordPos = -1;
  FInstantReadCurRowNum = 0;
}

void TCustomMemTableKv::InternalLast() {
  // The last row is not known until the provider has given up its remaining records.
  FetchMore(true);
  Integer Count = FRecordsView->ViewItemsCount();
  FRecordPos = Count;
  FInstantReadCurRowNum = dsEditModes.Contains(GetState()) ? Count : Count - 1;
}

Integer TCustomMemTableKv::GetRecordCount() {
  CheckActive();
  return FRecordsView->ViewItemsCount();
}

Integer TCustomMemTableKv::GetRecNo() {
  CheckActive();
  // An instant read numbers the row it reads, as it answers that row's values and bookmark.
  if (FInstantReadDepth > 0) {
    TMTRecBuf* I = RecBuf(InstantBuffer());
    return I ? I->RecordNumber + 1 : -1;
  }
  TMTRecBuf* B = RecBuf(GetActiveBuffer());
  // An empty dataset has no record number, except while a new record is being inserted.
  if (!B || (GetState() != dsInsert && IsEmpty())) return -1;
  return B->RecordNumber + 1;
}

void TCustomMemTableKv::SetRecNo(Integer Value) {
  CheckBrowseMode();
  // A number outside the rows is ignored: the cursor stays and no scroll events are raised.
  if (Value < 1 || Value > FRecordsView->ViewItemsCount()) return;
  DoBeforeScroll();
  FRecordPos = Value - 1;
  // A jump moves the cursor over rows that did not change: receivers hear of a scroll by as far
  // as the window's records moved (DataEvent), so that none takes the whole dataset again.
  FJumpFirstRow = WindowFirstRow();
  FJumpWindow = FRecordCount;
  FJumping = true;
  try {
    Resync({});
  } catch (...) {
    FJumping = false;
    throw;
  }
  // DataEvent lowers the flag at the first change it sees; this covers a resync that sent none.
  FJumping = false;
  DoAfterScroll();
}

Integer TCustomMemTableKv::WindowFirstRow() const {
  const TMTRecBuf* B = FRecordCount > 0 ? RecBuf(FBuffers[0]) : nullptr;
  return B ? B->RecordNumber : -1;
}

TMemoryRecordKv* TCustomMemTableKv::GetRec() {
  TRecordBuffer B = 0;
  if (!GetActiveRecBuf(B)) return nullptr;
  // The record is answered during an edit too, since taking its values leaves MemRec set. A new
  // record that is not stored yet has none.
  return RecBuf(B)->MemRec;
}

// Null can also mean that the view keeps no node for the row, not just that there is no active
// buffer.
TMemRecViewKv* TCustomMemTableKv::GetRecView() {
  TRecordBuffer B = 0;
  if (!GetActiveRecBuf(B)) return nullptr;
  return RecBuf(B)->RecView;
}

bool TCustomMemTableKv::GotoRec(TMemoryRecordKv* Rec) {
  CheckActive();
  Integer Row = FRecordsView->IndexOfRec(Rec);
  // A record that is not among the rows, such as one the filter refuses, leaves the cursor where
  // it is.
  if (Row < 0) return false;
  SetRecNo(Row + 1);
  return true;
}

// ---- Bookmarks ----------------------------------------------------------------------------------------

TMemoryRecordKv* TCustomMemTableKv::RefreshBookmark(TBookmarkDataKv& D, TMemRecViewKv*& Node, bool SortedIndex) {
  // The record's id decides and the two indexes are mere hints, corrected here for the caller. An
  // id of 0 stands for no record.
  Node = nullptr;
  if (D.RecId == 0) {
    D.RecViewIndex = -1;
    D.InSortedListIndex = -1;
    return nullptr;
  }
  // Without nodes the rows are the stored records in order: a row is also the record's place
  // among the sorted records.
  bool Nodes = FRecordsView->HasNodes();
  // The row hint first: a record at that row with the same identity is the one.
  if (D.RecViewIndex >= 0 && D.RecViewIndex < FRecordsView->ViewItemsCount()) {
    if (!Nodes) {
      TMemoryRecordKv* R = FRecordsView->Rec(D.RecViewIndex);
      if (R && R->GetHashCode() == D.RecId) {
        if (SortedIndex) D.InSortedListIndex = D.RecViewIndex;
        return R;
      }
    } else {
      TMemRecViewKv* N = FRecordsView->RecordView(D.RecViewIndex);
      if (N && N->GetRec()->GetHashCode() == D.RecId) {
        Node = N;
        // The sorted place is kept when the same record is still found there; otherwise the node
        // is asked for it.
        if (SortedIndex && (D.InSortedListIndex < 0 || FRecordsView->SortedListRec(D.InSortedListIndex) != N->GetRec()))
          D.InSortedListIndex = N->GetInSortedListIndex();
        return N->GetRec();
      }
    }
  }
  // The hint missed, so the record is sought by its id. If a row was inserted above a bookmark of
  // row 5, that row now holds another id, and the search brings the hint to 6.
  TMemoryRecordKv* Rec = FRecordsView->RecOfRecId(D.RecId, Node);
  if (!Rec) {
    D.RecViewIndex = -1;
    D.InSortedListIndex = -1;
    return nullptr;
  }
  D.RecViewIndex = Nodes ? FRecordsView->RowOfNode(Node) : FRecordsView->IndexOfRec(Rec);
  // A view with nodes for its rows only has none for a record that is not a row.
  D.InSortedListIndex = !SortedIndex ? -1
                        : !Nodes     ? D.RecViewIndex
                        : Node       ? Node->GetInSortedListIndex()
                                     : FRecordsView->IndexOfSortedListRec(Rec);
  // A record answered here need not be a row at present, so a caller that moves the cursor must
  // still test RecViewIndex.
  return Rec;
}

TMemRecViewKv* TCustomMemTableKv::ResolveBookmark(const TBookmark& Bookmark, TBookmarkDataKv* Out, bool SortedIndex,
                                                  TMemoryRecordKv** Rec) {
  // The node answered may be null although the record exists, as in a view without nodes. A caller
  // that needs the record takes it through Rec.
  if (Rec) *Rec = nullptr;
  if (Bookmark.Size() < Integer(sizeof(TBookmarkDataKv))) {
    if (Out) *Out = TBookmarkDataKv();
    return nullptr;
  }
  TBookmarkDataKv D = MemTableKv::ReadBookmark(Bookmark);
  TMemRecViewKv* Node = nullptr;
  TMemoryRecordKv* Found = RefreshBookmark(D, Node, SortedIndex);
  if (Rec) *Rec = Found;
  // The bytes are shared: every holder of the bookmark sees the refreshed hints.
  MemTableKv::WriteBookmark(Bookmark, D);
  if (Out) *Out = D;
  return Node;
}

TBookmark TCustomMemTableKv::GetBookmark() {
  // Outside an instant read the active record's bookmark is meant, which the base class answers.
  if (FInstantReadDepth == 0) return TDataSet::GetBookmark();
  // A grid reading other rows asks each row's bookmark as it asks its values.
  const TMTRecBuf* B = RecBuf(InstantBuffer());
  if (!B || B->BookmarkFlag != bfCurrent || B->BookmarkData.RecId == 0) return TBookmark();
  TBookmark Result(Integer(sizeof(TBookmarkDataKv)));
  MemTableKv::WriteBookmark(Result, B->BookmarkData);
  return Result;
}

TMemoryRecordKv* TCustomMemTableKv::BookmarkToRec(const TBookmark& Bookmark) {
  TMemoryRecordKv* Rec;
  ResolveBookmark(Bookmark, nullptr, true, &Rec);
  return Rec;
}

TBookmark TCustomMemTableKv::RecToBookmark(TMemoryRecordKv* Rec) {
  TBookmark B(Integer(sizeof(TBookmarkDataKv)));
  TBookmarkDataKv D;
  // Only the identity is written; the first use of the bookmark finds the row. A null record gives
  // id 0, which resolves to nothing.
  D.RecId = Rec ? Rec->GetHashCode() : 0;
  MemTableKv::WriteBookmark(B, D);
  return B;
}

bool TCustomMemTableKv::BookmarkValid(const TBookmark& Bookmark) {
  if (Bookmark.IsEmpty() || !GetActive()) return false;
  TBookmarkDataKv D;
  ResolveBookmark(Bookmark, &D);
  // A place among the sorted records is enough, so a record that is not a row at the moment still
  // counts as valid; BookmarkInVisibleView asks for the row as well.
  return D.InSortedListIndex >= 0;
}

bool TCustomMemTableKv::UniBookmarkValid(const TBytes& Bookmark) { return BookmarkValid(TBookmark(Bookmark)); }

bool TCustomMemTableKv::BookmarkStrValid(const AnsiString& Bookmark) {
  return BookmarkValid(TBookmark(TBytes(Bookmark.begin(), Bookmark.end())));
}

Integer TCustomMemTableKv::BookmarkToRecNo(const TBookmark& Bookmark) {
  if (Bookmark.IsEmpty() || !GetActive()) return 0;
  TBookmarkDataKv D;
  ResolveBookmark(Bookmark, &D);
  // No row is -1, which becomes 0, while the first row becomes 1.
  return D.RecViewIndex + 1;
}

Integer TCustomMemTableKv::UniBookmarkToRecNo(const TBytes& Bookmark) { return BookmarkToRecNo(TBookmark(Bookmark)); }

Integer TCustomMemTableKv::BookmarkStrToRecNo(const AnsiString& Bookmark) {
  return BookmarkToRecNo(TBookmark(TBytes(Bookmark.begin(), Bookmark.end())));
}

bool TCustomMemTableKv::BookmarkInVisibleView(const TBookmark& Bookmark) {
  if (Bookmark.IsEmpty() || !GetActive()) return false;
  TBookmarkDataKv D;
  ResolveBookmark(Bookmark, &D);
  return D.InSortedListIndex >= 0 && D.RecViewIndex >= 0;
}

Integer TCustomMemTableKv::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  bool E1 = Bookmark1.IsEmpty(), E2 = Bookmark2.IsEmpty();
  if (E1 || E2) return TDataSet::CompareBookmarks(Bookmark1, Bookmark2);
  TBookmarkDataKv D1, D2;
  ResolveBookmark(Bookmark1, &D1);
  ResolveBookmark(Bookmark2, &D2);
  // Bookmarks whose record is gone have place -1: they come before those that resolve, and two of
  // them compare as equal.
  if (D1.InSortedListIndex < D2.InSortedListIndex) return -1;
  if (D1.InSortedListIndex > D2.InSortedListIndex) return 1;
  return 0;
}

Integer TCustomMemTableKv::GotoBookmarkData(const TBookmark& Bookmark, TMemRecViewKv** Node) {
  TBookmarkDataKv D;
  // Going there needs the row only.
  TMemRecViewKv* Found = ResolveBookmark(Bookmark, &D, false);
  // Raised before the position is touched, so a failed jump leaves the cursor alone.
  if (D.RecViewIndex < 0 || D.RecViewIndex >= FRecordsView->ViewItemsCount()) DatabaseError(SRecordNotFound, this);
  FRecordPos = D.RecViewIndex;
  FInstantReadCurRowNum = D.RecViewIndex;
  if (Node) *Node = Found;
  return D.RecViewIndex;
}

void TCustomMemTableKv::InternalGotoBookmark(const TBookmark& Bookmark) {
  // The dataset's Resync reads the row at once: it takes the node found here.
  TMemRecViewKv* Node = nullptr;
  // GetRecord compares this row with the cursor before it uses the node, so a cursor moved in
  // between does not get the wrong one.
  FGotoRow = GotoBookmarkData(Bookmark, &Node);
  FGotoNode = Node;
}

void TCustomMemTableKv::InternalSetToRecord(TRecordBuffer Buffer) {
  TMTRecBuf* B = RecBuf(Buffer);
  // A new record with no neighbour under it has nowhere to go.
  if (!B || B->BookmarkData.RecId == 0) return;
  TBookmark Bm(Integer(sizeof(TBookmarkDataKv)));
  MemTableKv::WriteBookmark(Bm, B->BookmarkData);
  GotoBookmarkData(Bm);
  // Takes back the hints refreshed in the temporary bookmark, so the next use of this buffer finds
  // its row directly.
  B->BookmarkData = MemTableKv::ReadBookmark(Bm);
}

void TCustomMemTableKv::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Bookmark) {
  if (TMTRecBuf* B = RecBuf(Buffer)) MemTableKv::WriteBookmark(Bookmark, B->BookmarkData);
}

void TCustomMemTableKv::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Bookmark) {
  if (TMTRecBuf* B = RecBuf(Buffer)) B->BookmarkData = MemTableKv::ReadBookmark(Bookmark);
}

TBookmarkFlag TCustomMemTableKv::GetBookmarkFlag(TRecordBuffer Buffer) {
  TMTRecBuf* B = RecBuf(Buffer);
  return B ? B->BookmarkFlag : bfCurrent;
}

void TCustomMemTableKv::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  if (TMTRecBuf* B = RecBuf(Buffer)) B->BookmarkFlag = Value;
}

// ---- Re-synchronisation and the view --------------------------------------------------------------------

void TCustomMemTableKv::Resync(TResyncMode Mode) {
  // While the view is being updated its rows may shift, so the request is just noted and the
  // remembered node dropped. EndRecordsViewUpdate carries the request out.
  if (FRecordsViewUpdating > 0) {
    FGotoNode = nullptr;
    FRecordsViewUpdated = true;
    return;
  }
  TDataSet::Resync(Mode);
}

void TCustomMemTableKv::EndRecordsViewUpdate(bool DoResync) {
  if (FRecordsViewUpdating > 0) --FRecordsViewUpdating;
  // With DoResync false a noted request is not lost: the flag stays up for a later call that asks
  // for it.
  if (DoResync && FRecordsViewUpdating == 0 && FRecordsViewUpdated) {
    FRecordsViewUpdated = false;
    // A resync would refill the buffers, and with them the record being edited or inserted.
    if (GetState() != dsEdit && GetState() != dsInsert) Resync({});
  }
}

void TCustomMemTableKv::RefilterView() {
  const String From = FRowsFilterKey;
  // Cleared before the work starts, so that a failure does not leave a key describing rows that
  // were not built.
  FRowsFilterKey.clear();
  BeginRecordsViewUpdate();
  try {
    // The present rows may be narrowed rather than rebuilt when the filters differ from the last
    // pass in one item alone. That is checked by making the key with that item's former text and
    // comparing it with the key the rows were built under.
    const bool Narrowed = FNarrowItem && !From.empty() && FilterKey(FNarrowItem, FNarrowFrom) == From &&
                          FRecordsView->RefineRows();
    if (!Narrowed) FRecordsView->RefreshFilteredRecsList(true);
  } catch (...) {
    EndRecordsViewUpdate(false);
    throw;
  }
  EndRecordsViewUpdate(false);
  // Recorded only now that the rows match these filters, for the next pass to compare with.
  FRowsFilterKey = FilterKey();
  ViewRefiltered();
}

String TCustomMemTableKv::FilterKey(TMemTableFilterItemKv* Item, const String& ItemText) {
  // An empty key means the rows cannot be described by filter texts: an event handler or a master
  // record has a say in them, or the table is not active. RefilterView then rebuilds in full.
  if (!FActive || FOnFilterRecord || FExtraFilters->HasEventActiveFilter() || DetailFilterActive()) return String();
  // With options 0, the filter A=1 on and one active extra item B=2, the key reads 0+A=1, a
  // separator character, then +B=2.
  String Key = IntToStr(Integer(GetFilterOptions().ToInt())) + (GetFiltered() ? L"+" + GetFilter() : String(L"-"));
  for (Integer I = 0; I < FExtraFilters->GetCount(); ++I) {
    TMemTableFilterItemKv* F = FExtraFilters->GetFilterItem(I);
    Key += (F->GetActive() ? L"\x1+" : L"\x1-") + (F == Item ? ItemText : F->GetFilter());
  }
  // The clock's value moves on between passes.
  return Pos(L"GETDATE", AnsiUpperCase(Key)) > 0 ? String() : Key;
}

void TCustomMemTableKv::ViewRefiltered() {
  if (!GetActive() && GetState() != dsOpening && !FActive) return;
  // The old buffers describe rows of the former list, so they go before the cursor returns to the
  // start and the window is read again.
  ClearBuffers();
  InternalFirst();
  FBOF = true;
  GetNextRecord();
  GetNextRecords();
  NotifyEventReceivers(-1, mtViewDataChangedKv, -1);
  DataEvent(deDataSetChange, 0);
}

void TCustomMemTableKv::DataEvent(TDataEvent Event, NativeInt Info) {
  // A jump's window refilled with as many records: the same rows further on.
  if (FJumping && Event == deDataSetChange) {
    // Lowered at the first change, so that later changes within the same jump are passed on as
    // they are.
    FJumping = false;
    const Integer First = WindowFirstRow();
    if (First >= 0 && FJumpFirstRow >= 0 && FRecordCount == FJumpWindow) {
      Event = deDataSetScroll;
      // The distance is the old first row less the new one: a window that started at row 10 and
      // now starts at 50 gives -40.
      Info = FJumpFirstRow - First;
    }
  }
  // A scroll, a browse check and the like with nothing put off for the receivers (or nothing sent
  // them yet: controls disabled) and the table open before and after: the table's own steps have
  // nothing to do.
  if ((FMTViewDataEventInactiveCount == 0 || ControlsDisabled()) && FOldActive && GetActive() && Event != deUpdateState &&
      Event != deLayoutChange && Event != deFieldListChange) {
    if (DataEventQuiet(Event)) return;
    TDataSet::DataEvent(Event, Info);
    if (GetActive()) return;  // closed by a receiver: the steps after it still apply
    TableDataEventAfter();
    return;
  }
  TableDataEventBefore(Event);
  if (Event == deFieldListChange) {
    if (GetActive() && !GetComponentState().Contains(csLoading)) {
      FRecordsView->GetAggregates()->Reset();
      // The maps go by a field's place in the list, so they must be renewed before Resync fills
      // buffers and values are read through them.
      RebuildFieldMaps();
      Resync({});
    } else {
      RebuildFieldMaps();
    }
  }
  TDataSet::DataEvent(Event, Info);
  TableDataEventAfter();
}

// ---- The driver's fetch -----------------------------------------------------------------------------------

Integer TCustomMemTableKv::ViewFetchRecords(Integer Count) {
  // Without a driver there is nothing to read from.
  if (!FDataDriver) return 0;
  TMemTableDataKv* Data = GetMemTableData();
  Integer N0 = FRecordsView->ViewItemsCount();
  Integer R = FDataDriver->ReadData(Data, Count);
  // Records the filter refuses do not count: Count visible rows come when the provider has them.
  while (Count >= 0 && !FDataDriver->GetProviderEOF() && FRecordsView->ViewItemsCount() < N0 + Count) {
    // Asked for 10 rows with 6 of the first 10 records passing the filter, this reads one at a
    // time until 4 more show. The total answered includes the refused records.
    Integer More = FDataDriver->ReadData(Data, 1);
    // A driver that delivers nothing without reporting its end would otherwise keep this loop
    // going for ever.
    if (More <= 0) break;
    R += More;
  }
  return R;
}

Integer TCustomMemTableKv::FetchRecords(Integer Count) {
  if (!GetActive()) return 0;
  Integer R = 0;
  BeginRecordsViewUpdate();
  try {
    R = GetMemTableData()->FetchRecords(Count);
  } catch (...) {
    EndRecordsViewUpdate(false);
    throw;
  }
  // Set here so that the resync below happens even if nobody asked for one while the records came
  // in.
  if (R > 0) FRecordsViewUpdated = true;
  EndRecordsViewUpdate(R > 0);
  return R;
}

void TCustomMemTableKv::SetDataDriver(TDataDriverKv* Value) {
  if (Value == FDataDriver) return;
  if (Value && FExternalMemData)
    throw Exception(L"Assigning to DataDriver is not allowed if ExternalMemData is assigned");
  if (FDataDriver) {
    // The old driver is released before the new one is stored, so it does not go on naming this
    // table as its consumer.
    FDataDriver->SetDataDriverConsumer(nullptr);
    FDataDriver->RemoveFreeNotification(this);
  }
  FDataDriver = Value;
  if (Value) {
    // A driver serves one table.
    if (auto* Other = dynamic_cast<TCustomMemTableKv*>(Value->GetDataDriverConsumer()); Other && Other != this)
      Other->SetDataDriver(nullptr);
    // Must follow the release of the other table, since that release clears the driver's consumer
    // and would wipe this entry.
    Value->SetDataDriverConsumer(this);
    Value->FreeNotification(this);
    DriverStructChanged();
    FRecordsView->SetOnApplyUpdates([this](TMemTableDataKv* D) { ViewApplyUpdates(D); });
  } else {
    FRecordsView->SetOnApplyUpdates(nullptr);
  }
}
