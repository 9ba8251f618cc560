/*
 * Fills an in-memory table from a provider dataset and sends its pending changes back, with events
 * that can replace the default steps. GetDataReader picks the reader and lowers the end flag, so
 * it has to run before ReadData, which pulls records until the count is met or the end is reached.
 * Field values are copied by AssignFieldValue through a name map that reading and refreshing
 * share. ApplyUpdates walks the table's change log and passes each changed record to UpdateRecord,
 * merging it once the provider took it.
 */
#include "kvlib/memtable/DataDriverKv.h"

#include "framework/db/Params.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace DataDriverKv {
const wchar_t* const SKeyFieldsRequired = L"It is required to set DataDriver.KeyFields to refresh record values";
const wchar_t* const SKeyNotFound = L"Key is not found in ProviderDataSet";
const wchar_t* const SCircularProvider =
    L"Circular of ProviderDataSet and TMemTableKv.DataDriver assigning is not allowed";
const wchar_t* const SRecordChanged = L"Record not found or changed by another user";
const wchar_t* const SNoKeyFields = L"No key fields to find the record in ProviderDataSet";

// Goes back to a kept bookmark of the provider when the scope ends.
class TKeepPosition {
 public:
  // The bookmark is taken at construction, so the object has to be made before the provider is
  // moved.
  explicit TKeepPosition(TDataSet* D) : FDataSet(D), FBookmark(D->GetBookmark()) {}
  ~TKeepPosition() {
    // Moving back may raise, and an exception leaving a destructor during unwinding ends the
    // program, so it is swallowed. A cleared or no longer valid bookmark leaves the provider where
    // it stands.
    try {
      if (FBookmark.Size() > 0 && FDataSet->BookmarkValid(FBookmark)) FDataSet->GotoBookmark(FBookmark);
    } catch (...) {
    }
  }
  // A copy would move the provider back a second time when its own scope ends.
  TKeepPosition(const TKeepPosition&) = delete;
  TKeepPosition& operator=(const TKeepPosition&) = delete;
  TDataSet* FDataSet;
  TBookmark FBookmark;
};
}  // namespace DataDriverKv

// Decides which fields may form a key when none is named. Large, nested and object values are left
// out; a type not listed counts as eligible, so a new type that cannot be compared has to be added
// to the list.
bool IsKeyEligibleFieldTypeKv(TFieldType T) {
  switch (T) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftCursor: case ftDataSet: case ftOraBlob: case ftOraClob: case ftConnection:
    case ftParams: case ftStream: case ftTimeStampOffset: case ftObject:
      return false;
    default:
      return true;
  }
}

PUBLISHED_DEF(TDataDriverKv) {
  PROP_RW(KeyFields, GetKeyFields, SetKeyFields);
  PROP_RW(ProviderDataSet, GetProviderDataSet, SetProviderDataSet);
  // This default has to match the initial value of FResolveToDataSet, because streaming leaves out
  // a property that equals its default.
  PROP_RW(ResolveToDataSet, GetResolveToDataSet, SetResolveToDataSet).Default(true);
}

TDataDriverKv::TDataDriverKv(TComponent* AOwner) : TComponent(AOwner) {}

TDataDriverKv::~TDataDriverKv() {
  Destroying();
  // Raising the end flag frees a reader the driver owns. If the end was reached earlier, that
  // reader is already gone and the call returns at once.
  SetProviderEOF(true);
}

// ---- Reading ----------------------------------------------------------------------------------------

void TDataDriverKv::SetProviderEOF(bool Value) {
  if (Value == FProviderEOF) return;
  FProviderEOF = Value;
  if (Value && FReaderDataSet && FReaderDataSetFreeOnEof) {
    // The members are cleared before the delete, so code that runs while the reader is destroyed
    // does not find a pointer to it here. A reader that is not owned stays set, and the raised
    // flag makes GetDataReader ask for one again.
    TDataSet* Reader = FReaderDataSet;
    FReaderDataSet = nullptr;
    FReaderDataSetFreeOnEof = false;
    delete Reader;
  }
}

TDataSet* TDataDriverKv::GetDataReader() {
  // The map holds positions in one reader's field list. It is dropped even when the reader is
  // kept, and the next assignment builds it again.
  FDataToRecFields.clear();
  // While records are left the same reader is returned, so repeated calls do not start the reading
  // over.
  if (FReaderDataSet && !FProviderEOF) return FReaderDataSet;
  FReaderDataSetFreeOnEof = false;
  FProviderEOF = false;
  if (FOnProduceDataReader) FOnProduceDataReader(this, FReaderDataSet, FReaderDataSetFreeOnEof);
  else DefaultProduceDataReader(FReaderDataSet, FReaderDataSetFreeOnEof);
  return FReaderDataSet;
}

void TDataDriverKv::DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof) {
  if (!FProviderDataSet) return;
  FProviderDataSet->SetActive(true);
  // The provider may already be open and stand on some other record, and reading has to start from
  // the first one.
  FProviderDataSet->First();
  // The provider is only borrowed here, so reaching its end must not delete it.
  FreeOnEof = false;
  DataSet = FProviderDataSet;
}

// With Count 2 and three records in the provider, the first call returns 2, the second adds the
// third record, meets the end and returns 1, and later calls return 0 until GetDataReader lowers
// the flag. A negative Count moves away from zero as it is decremented, so the end of the provider
// stops the loop instead.
Integer TDataDriverKv::ReadData(TMemTableDataKv* MemTableData, Integer Count) {
  if (FProviderEOF || Count == 0) return 0;
  TRecordsListKv* List = MemTableData->GetRecordsList();
  Integer Added = 0;
  for (;;) {
    TMemoryRecordKv* Rec = List->NewRecord();
    bool Eof = false;
    try {
      if (FOnReadRecord) FOnReadRecord(this, MemTableData, Rec, Eof);
      else DefaultReadRecord(MemTableData, Rec, Eof);
    } catch (...) {
      // The list has not taken the record yet, so nobody else would free it.
      delete Rec;
      throw;
    }
    SetProviderEOF(Eof);
    // The end shows only when a read is tried, so the record made for that try is surplus.
    if (Eof) {
      delete Rec;
      break;
    }
    try {
      List->FetchRecord(Rec);
    } catch (...) {
      // FetchRecord may raise after it has attached the record. The list owns it then, and
      // deleting it here would free it twice.
      if (!Rec->GetAttached()) delete Rec;
      throw;
    }
    ++Added;
    if (--Count == 0) break;
  }
  return Added;
}

void TDataDriverKv::DefaultReadRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* Rec, bool& ProviderEOF) {
  TDataSet* R = FReaderDataSet;
  // A missing or closed reader counts as the end, so reading stops without an error.
  ProviderEOF = !R || !R->GetActive() || R->Eof();
  if (ProviderEOF) return;
  Integer N = MemTableData->GetDataStruct()->GetCount();
  for (Integer I = 0; I < N; ++I) AssignFieldValue(MemTableData, Rec, I, dvvValueKv, R);
  // The reader moves on after the values are copied; moving earlier would lose its first record.
  R->Next();
}

void TDataDriverKv::AssignFieldValue(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec, Integer DataFieldIndex,
                                     TDataValueVersionKv DataValueVersion, TDataSet* ReaderDataSet) {
  if (FOnAssignFieldValue)
    FOnAssignFieldValue(this, MemTableData, MemRec, DataFieldIndex, DataValueVersion, ReaderDataSet);
  else DefaultAssignFieldValue(MemTableData, MemRec, DataFieldIndex, DataValueVersion, ReaderDataSet);
}

void TDataDriverKv::DefaultAssignFieldValue(TMemTableDataKv*, TMemoryRecordKv* MemRec, Integer DataFieldIndex,
                                            TDataValueVersionKv DataValueVersion, TDataSet* ReaderDataSet) {
  // An empty map means it has to be built. Table fields NAME, ID over reader fields ID, NAME, NOTE
  // give 1, 0. Names are compared without case, the first match wins, and a table field without a
  // match keeps -1 and is not written.
  if (FDataToRecFields.empty()) {
    TMTDataStructKv* S = MemRec->GetDataStruct();
    FDataToRecFields.assign(size_t(S->GetCount()), -1);
    for (Integer I = 0; I < S->GetCount(); ++I)
      for (Integer J = 0; J < ReaderDataSet->GetFields()->GetCount(); ++J)
        if (AnsiSameText(ReaderDataSet->GetFields()->GetField(J)->GetFieldName(), (*S)[I]->GetFieldName())) {
          FDataToRecFields[size_t(I)] = J;
          break;
        }
  }
  if (DataFieldIndex < 0 || DataFieldIndex >= Integer(FDataToRecFields.size())) return;
  Integer J = FDataToRecFields[size_t(DataFieldIndex)];
  if (J < 0 || J >= ReaderDataSet->GetFields()->GetCount()) return;
  MemRec->SetDataValue(DataFieldIndex, DataValueVersion, ReaderDataSet->GetFields()->GetField(J)->GetAsVariant());
}

// The structure event comes first. With a reader event but no structure event, the reader is
// produced here already, and GetDataReader hands the same one out again for the reading that
// follows, as long as its end is not reached.
void TDataDriverKv::BuildDataStruct(TMTDataStructKv* DataStruct) {
  if (FOnBuildDataStruct) FOnBuildDataStruct(this, DataStruct);
  else if (FOnProduceDataReader) {
    if (TDataSet* R = GetDataReader()) DataStruct->BuildStructFromFields(R->GetFields());
  } else DefaultBuildDataStruct(DataStruct);
}

void TDataDriverKv::DefaultBuildDataStruct(TMTDataStructKv* DataStruct) {
  if (FReaderDataSet) {
    DataStruct->BuildStructFromFields(FReaderDataSet->GetFields());
    AdjustDataStruct(FReaderDataSet->GetFields(), DataStruct);
  } else if (FProviderDataSet) {
    // A dataset without fields gets them on opening, so it is opened just long enough to copy
    // them; closing it before the copy would take them away. A provider that has fields is
    // described without being opened.
    if (FProviderDataSet->GetFields()->GetCount() == 0) {
      FProviderDataSet->Open();
      DataStruct->BuildStructFromFields(FProviderDataSet->GetFields());
      FProviderDataSet->Close();
    } else {
      DataStruct->BuildStructFromFields(FProviderDataSet->GetFields());
    }
    AdjustDataStruct(FProviderDataSet->GetFields(), DataStruct);
  }
}

// ---- Applying -----------------------------------------------------------------------------------------

// Record by record, in the order of the changes: a record the provider took is merged at once, so
// however the pass ends (a raise, an abort, the end) what the provider holds is no longer pending
// and what is still pending the provider does not hold. Answers how many records the provider took.
Integer TDataDriverKv::ApplyUpdates(TMemTableDataKv* MemTableData) {
  TRecordsListKv* List = MemTableData->GetRecordsList();
  TMemoryRecordListKv* Delta = List->GetDeltaList();
  // The log packed on every way out (merged records leave empty slots).
  struct TPack {
    TRecordsListKv* List;
    ~TPack() { List->CleanupChangedRecs(); }
  } Pack{List};
  Integer N = Delta->GetCount();
  Integer Applied = 0;
  // N keeps records logged during the pass out of it, and the second test keeps the index inside
  // the log if a handler shortens it.
  for (Integer I = 0; I < N && I < Delta->GetCount(); ++I) {
    auto* Rec = static_cast<TMemoryRecordKv*>(Delta->GetItems(I));
    if (!Rec || Rec->GetUpdateStatus() == usUnmodified) continue;
    TUpdateErrorActionKv Action = ueaBreakRaiseKv;
    bool Taken = false;
    // Runs again only when the handler asks for a retry. A return from UpdateRecord without an
    // exception counts as taken. Exceptions other than EDatabaseError leave the method without
    // asking the handler.
    for (bool Done = false; !Done;) {
      try {
        UpdateRecord(MemTableData, Rec);
        Taken = true;
        Done = true;
      } catch (const EDatabaseError&) {
        // Set again on each failure, so a handler that leaves Action alone stops the pass.
        // Otherwise an earlier retry would carry over and the loop could run forever.
        Action = ueaBreakRaiseKv;
        TMemTableDataKv* Storage = Rec->GetRecordsList()->GetMemTableData();
        if (FOnUpdateError) FOnUpdateError(this, Storage, Rec, Action);
        else DefaultUpdateError(Storage, Rec, Action);
        // Stored before the rethrow, so the record carries its error however the pass goes on. A
        // later success clears it.
        Rec->SetUpdateError(new TUpdateErrorKv(std::current_exception()));
        if (Action == ueaBreakRaiseKv) throw;
        Done = Action != ueaRetryKv;
      }
    }
    if (Taken) {
      ++Applied;
      Rec->SetUpdateError(nullptr);
      Rec->MergeChanges();
      continue;
    }
    // Abort ends the pass without an exception; the records merged so far stay merged and are
    // counted in the result.
    if (Action == ueaBreakAbortKv) return Applied;
    // Continue: the change is given up as the handler asked (merged without the provider); skip:
    // it stays pending with its error.
    if (Action == ueaCountinueKv) Rec->MergeChanges();
  }
  return Applied;
}

void TDataDriverKv::UpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec) {
  if (FOnUpdateRecord) FOnUpdateRecord(this, MemTableData, MemRec);
  else DefaultUpdateRecord(MemTableData, MemRec);
}

void TDataDriverKv::DefaultUpdateError(TMemTableDataKv*, TMemoryRecordKv*, TUpdateErrorActionKv& Action) {
  Action = ueaBreakRaiseKv;
}

// Fields ID, NAME and a memo give "ID;NAME" when KeyFields is empty. The provider must be set,
// because its fields are walked without a test.
String TDataDriverKv::ProviderKeyFields() {
  if (!FKeyFields.empty()) return FKeyFields;
  String R;
  for (TField* F : *FProviderDataSet->GetFields()) {
    if (!IsKeyEligibleFieldTypeKv(F->GetDataType())) continue;
    if (!R.empty()) R += L";";
    R += F->GetFieldName();
  }
  return R;
}

Integer TDataDriverKv::DefaultUpdateRecord(TMemTableDataKv*, TMemoryRecordKv* MemRec) {
  using namespace DataDriverKv;
  if (!FResolveToDataSet || !FProviderDataSet) return 0;
  TDataSet* P = FProviderDataSet;
  TUpdateStatus Status = MemRec->GetUpdateStatus();
  if (Status == usUnmodified) return 0;
  // Made before Locate and Insert move the provider, so whoever else uses it finds it on its
  // former record, also after an exception.
  TKeepPosition Keep(P);
  if (Status == usModified || Status == usDeleted) {
    // A record its key no longer finds was changed or removed by someone else: reporting it applied
    // would lose the change, so it raises and stays in the log.
    String Keys = ProviderKeyFields();
    if (Keys.empty()) DatabaseError(SNoKeyFields, this);
    // The oldest values are used because the provider still holds what was read before the pending
    // edits, even if a key field was edited.
    if (!P->Locate(Keys, MemRec->GetDataValues(Keys, dvvOldestValue), {})) DatabaseError(SRecordChanged, this);
    // If the record to delete is the one the provider stood on, its bookmark will have nothing to
    // return to, so it is cleared. The comparison has to come before the delete, while both
    // positions exist.
    if (Status == usDeleted && Keep.FBookmark.Size() > 0 && P->CompareBookmarks(P->GetBookmark(), Keep.FBookmark) == 0)
      Keep.FBookmark = TBookmark();
  }
  TMTDataStructKv* S = MemRec->GetDataStruct();
  try {
    if (Status == usModified) P->Edit();
    else if (Status == usInserted) P->Insert();
    else {
      P->Delete();
      return 1;
    }
    for (Integer I = 0; I < S->GetCount(); ++I) {
      TField* F = P->FindField((*S)[I]->GetFieldName());
      // Table fields the provider does not have, and those it does not let be written, are passed
      // over.
      if (F && !F->GetReadOnly()) F->SetAsVariant(MemRec->GetDataValue(I, dvvValueKv));
    }
    P->Post();
  } catch (const EDatabaseError&) {
    // Leaves the edit or insert state before Keep moves the provider back, so the refused values
    // are not carried into that move or into the next record.
    if (P->GetState() == dsEdit || P->GetState() == dsInsert || P->GetState() == dsSetKey) P->Cancel();
    throw;
  }
  // Values the provider made (keys, defaults) come back to the record.
  MemRec->Edit();
  try {
    for (Integer I = 0; I < S->GetCount(); ++I)
      if (TField* F = P->FindField((*S)[I]->GetFieldName())) MemRec->SetDataValue(I, dvvValueKv, F->GetAsVariant());
  } catch (...) {
    // The record is taken out of its edit state before the error goes on, also when only some of
    // the values were copied.
    MemRec->Post();
    throw;
  }
  MemRec->Post();
  return 1;
}

// ---- Refreshing ------------------------------------------------------------------------------------------

void TDataDriverKv::RefreshRecord(TMemoryRecordKv* MemRecord) {
  if (FOnRefreshRecord) FOnRefreshRecord(this, MemRecord->GetDataStruct()->GetMemTableData(), MemRecord);
  else DefaultRefreshRecord(MemRecord);
}

void TDataDriverKv::DefaultRefreshRecord(TMemoryRecordKv* MemRecord) {
  using namespace DataDriverKv;
  if (!FProviderDataSet) return;
  // Unlike applying, refreshing does not build a key from the eligible fields; KeyFields has to be
  // set.
  if (FKeyFields.empty()) throw Exception(SKeyFieldsRequired);
  TKeepPosition Keep(FProviderDataSet);
  // A modified record may hold an edited key the provider does not know yet, so it is searched by
  // its old values.
  TDataValueVersionKv V = MemRecord->GetUpdateStatus() == usModified ? dvvOldValueKv : dvvValueKv;
  if (!FProviderDataSet->Locate(FKeyFields, MemRecord->GetDataValues(FKeyFields, V), {})) throw Exception(SKeyNotFound);
  TMTDataStructKv* S = MemRecord->GetDataStruct();
  // The map may belong to another reader with another field order. It is cleared here so it is
  // built against the provider, and again at the end so that reading does not use the provider's
  // positions.
  FDataToRecFields.clear();
  for (Integer I = 0; I < S->GetCount(); ++I)
    AssignFieldValue(S->GetMemTableData(), MemRecord, I, dvvRefreshValue, FProviderDataSet);
  FDataToRecFields.clear();
}

void TDataDriverKv::RefreshReader() {
  if (!FProviderDataSet) return;
  FProviderDataSet->Refresh();
  FProviderDataSet->First();
}

void TDataDriverKv::ConsumerClosed(TDataSet*) {
  if (FProviderDataSet) FProviderDataSet->Close();
  // Raising the flag frees an owned reader and makes the next GetDataReader start over.
  SetProviderEOF(true);
}

// ---- Master-detail ----------------------------------------------------------------------------------------

TParams* TDataDriverKv::GetProviderParams() { return FProviderDataSet ? FProviderDataSet->PSGetParams() : nullptr; }

void TDataDriverKv::AssignParamsFromCursor(TParams* Params, TDataSet* DataSet, bool All) {
  DataSet->GetFieldDefs()->Update();
  for (Integer I = 0; I < Params->GetCount(); ++I) {
    TParam* P = Params->GetItem(I);
    // A bound parameter counts as set by someone else and keeps its value unless All is true.
    if (!All && P->GetBound()) continue;
    P->AssignField(DataSet->FieldByName(P->GetName()));
    // Left unbound, so the next call with All false assigns it again when the master record
    // changes.
    P->SetBound(false);
  }
}

bool TDataDriverKv::ParamsDifferFromCursor(TParams* Params, TDataSet* DataSet) {
  if (!Params) return false;
  for (Integer I = 0; I < Params->GetCount(); ++I) {
    TParam* P = Params->GetItem(I);
    // A parameter without a field of its name is ignored here, while AssignParamsFromCursor looks
    // the field up with FieldByName, which raises when it is missing.
    if (TField* F = DataSet->FindField(P->GetName()))
      if (!DBVarValuesEqual(P->GetValue(), F->GetAsVariant())) return true;
  }
  return false;
}

void TDataDriverKv::SetReaderParamsFromCursor(TDataSet* DataSet) {
  TParams* Params = GetProviderParams();
  if (!Params || Params->GetCount() == 0) return;
  AssignParamsFromCursor(Params, DataSet, false);
}

bool TDataDriverKv::RefreshReaderParamsFromCursor(TDataSet* DataSet) {
  // Compares and assigns nothing; true tells the caller that the parameters no longer match the
  // cursor.
  return ParamsDifferFromCursor(GetProviderParams(), DataSet);
}

// ---- The component ---------------------------------------------------------------------------------------

void TDataDriverKv::SetProviderDataSet(TDataSet* Value) {
  if (Value == FProviderDataSet) return;
  // The circle is tested in the designer, and not while a form loads.
  if (GetComponentState().Contains(csDesigning) && !GetComponentState().Contains(csLoading))
    if (auto* T = dynamic_cast<TCustomMemTableKv*>(Value); T && T->GetDataDriver() == this)
      DatabaseError(DataDriverKv::SCircularProvider);
  // The free notification moves along with the pointer, so that Notification can clear it when the
  // provider is destroyed.
  if (FProviderDataSet) FProviderDataSet->RemoveFreeNotification(this);
  FProviderDataSet = Value;
  if (Value) Value->FreeNotification(this);
}

void TDataDriverKv::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FProviderDataSet) SetProviderDataSet(nullptr);
  if (AComponent == FReaderDataSet) {
    // The reader is already being destroyed, so it is forgotten and not deleted.
    FReaderDataSet = nullptr;
    FReaderDataSetFreeOnEof = false;
  }
  if (AComponent == FSideParent) FSideParent = nullptr;
}

bool TDataDriverKv::IsSideParentedBy(TComponent* AComponent) { return FSideParentable && AComponent == FSideParent; }

void TDataDriverKv::SetSideParent(TComponent* AComponent) {
  if (FSideParentable) FSideParent = AComponent;
}

void TDataDriverKv::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  if (!FSideParentable) return;
  // The writer takes the name from FSideParent; the last argument keeps it from being called when
  // there is no parent.
  Filer->DefineProperty(
      L"SideParentName", [this](TReader* R) { FSideParentName = R->ReadString(); },
      [this](TWriter* W) { W->WriteString(FSideParent->GetName()); }, FSideParent != nullptr);
}

void TDataDriverKv::Loaded() {
  TComponent::Loaded();
  if (FSideParentable && !FSideParentName.empty()) {
    // The name read from the stream is looked up after loading, when the owner's other components
    // exist. A name that is not found leaves no parent.
    FSideParent = GetOwner() ? GetOwner()->FindComponent(FSideParentName) : nullptr;
    FSideParentName.clear();
  }
}
