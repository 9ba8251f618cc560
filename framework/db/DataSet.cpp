/*
 * Implements a dataset that shows records from a cursor supplied by its descendants through a
 * sliding window of record buffers. Opening binds the window to the cursor, navigation shifts
 * buffers through it, and Resync rebuilds it around the cursor after an edit, a delete or a
 * search. FBuffers holds the window plus one spare, with FRecordCount, FActiveRecord and
 * FCurrentRecord as indexes into it, so these change together. Editing methods follow one path:
 * leave any pending edit, call the Before handler, run the Internal step, set the state, resync,
 * call the After handler. Changes reach data sources through DataEvent, which holds them back
 * while FDisableCount is above zero.
 */
#include "framework/db/DataSet.h"

#include <algorithm>

#include "framework/StrUtils.h"
#include "framework/classes/Streams.h"
#include "framework/db/DBConsts.h"
#include "framework/db/DataLink.h"
#include "framework/sysutils/Strings.h"

// ClearFields accepts these states. UpdateRecord tests the wider set below, which adds the states
// entered while computing or filtering.
const TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
const TDataSetStates dsWriteModes{dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsInternalCalc};

PUBLISHED_DEF(TDataSet) {
  // The value goes through SetActive, so a true read from a stream is noted there and acted on in
  // Loaded.
  PROP_RW(Active, GetActive, SetActive).Default(false);
  PROP(AutoCalcFields).Default(true);
  EVENT(BeforeOpen);
  EVENT(AfterOpen);
  EVENT(BeforeClose);
  EVENT(AfterClose);
  EVENT(BeforeInsert);
  EVENT(AfterInsert);
  EVENT(BeforeEdit);
  EVENT(AfterEdit);
  EVENT(BeforePost);
  EVENT(AfterPost);
  EVENT(BeforeCancel);
  EVENT(AfterCancel);
  EVENT(BeforeDelete);
  EVENT(AfterDelete);
  EVENT(BeforeScroll);
  EVENT(AfterScroll);
  EVENT(BeforeRefresh);
  EVENT(AfterRefresh);
  EVENT(OnCalcFields);
  EVENT(OnNewRecord);
}

// The data sources to tell of an event; a handler may free one of them meanwhile.
static std::vector<TComponentRef<TDataSource>> SourcesSnapshot(const std::vector<TDataSource*>& Sources) {
  return std::vector<TComponentRef<TDataSource>>(Sources.begin(), Sources.end());
}

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner),
      FFields(std::make_unique<TFields>(this)),
      FAggFields(std::make_unique<TFields>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)) {
  // One null entry stands for the spare while no cursor is open. SetBufferCount recognises this
  // form and drops it before allocating real buffers.
  FBuffers.assign(1, 0);
}

TDataSet::~TDataSet() {
  // From here on UpdateBufferCount returns at once because of csDestroying, so detaching the
  // sources below does not try to resize the window.
  Destroying();
  // A descendant has closed itself already; what is left here must not call its overrides.
  FState = dsInactive;
  while (!FDataSources.empty()) {
    TDataSource* Source = FDataSources.back();
    Source->SetDataSet(nullptr);
    // A source whose reference has already let go cannot leave by itself.
    if (!FDataSources.empty() && FDataSources.back() == Source) FDataSources.pop_back();
  }
  DestroyComponents();
  FFields->Clear();
  FAggFields->Clear();
}

// Deleted while open: it closes while whole, before the fields and parts it owns go (its close
// reaches them).
void TDataSet::DestroyContents() {
  Close();
  inherited::DestroyContents();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // SetActive took no action while the component was loading. Its wish to be open is carried out
  // now that the other properties have their values.
  try {
    if (FStreamedActive) SetActive(true);
  } catch (...) {
    // At design time a dataset that cannot open should not stop its form from loading, so the
    // exception goes to a method a descendant can replace. At run time it reaches the caller.
    if (GetComponentState().Contains(csDesigning)) InternalHandleException();
    else throw;
  }
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

// A bare throw passes on the exception being handled, so this may be called from inside a catch
// block and nowhere else.
void TDataSet::InternalHandleException() { throw; }

// ---- Opening and closing ----------------------------------------------------------------------

void TDataSet::SetActive(bool Value) {
  // Properties arrive one at a time while loading, so opening here could run with half of them
  // set.
  if (GetComponentState().Contains(csReading) || GetComponentState().Contains(csLoading)) {
    if (Value) FStreamedActive = true;
    else FStreamedActive = false;
    return;
  }
  if (GetActive() == Value) return;
  if (Value) {
    DoBeforeOpen();
    // Cleared before the attempt, so that after OpenCursor it tells whether InternalOpen ran to
    // its end.
    FInternalOpenComplete = false;
    try {
      OpenCursor(false);
    } catch (...) {
      // The state is written directly, without SetState, so a failed open sends no state event.
      // CloseCursor then releases whatever the attempt had acquired.
      if (FState != dsInactive) FState = dsInactive;
      CloseCursor();
      throw;
    }
    // OpenCursor may return without an exception and without having completed the open. The
    // dataset then stays closed and AfterOpen does not run.
    if (!FInternalOpenComplete) {
      CloseCursor();
      return;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!GetComponentState().Contains(csDestroying)) DoBeforeClose();
    // The state turns inactive before the buffers go, so sources reacting to the event already see
    // a closed dataset.
    SetState(dsInactive);
    CloseCursor();
    if (!GetComponentState().Contains(csDestroying)) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) InternalInitFieldDefs();
  else DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Has to be asked before InternalOpen, which may create fields itself: no fields at this point
  // means none were defined in advance.
  FDefaultFields = FFields->GetCount() == 0;
  InternalOpen();
  // Must be set before the next steps: CompileFilter returns an empty expression without it, and
  // UpdateBufferCount may return without allocating.
  FInternalOpenComplete = true;
  // Before the window is filled: the descendant's GetRecord already filters with it.
  FFilterExpr = CompileFilter(FFilterText, FFilterOptions);
  UpdateCalcFieldsInfo();
  // This also reads the first records. The state is still dsInactive and the window empty, which
  // is the case SetBufferCount fills with GetNextRecords.
  UpdateBufferCount();
  // Set after the fill, because ActivateBuffers clears both flags when the first record comes in.
  FBOF = true;
  FEOF = false;
}

void TDataSet::CloseCursor() {
  // Buffers are released before InternalClose, while the descendant's cursor is still there for
  // FreeRecBuf.
  FreeBuffers();
  FFilterExpr.clear();  // names fields that go with the cursor
  // Either sign is enough. An open that failed halfway can leave the cursor open with the flag
  // still false, and it must be closed as well.
  if (IsCursorOpen() || FInternalOpenComplete) {
    FInternalOpenComplete = false;
    InternalClose();
  }
  FBOF = false;
  FEOF = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) InternalInitFieldDefs();
  else {
    try {
      // With the dataset closed, the cursor is opened just to read the definitions and closed
      // again on success and on failure alike. The state does not change and no open or close
      // handlers run.
      OpenCursor(true);
    } catch (...) {
      CloseCursor();
      throw;
    }
    CloseCursor();
  }
}

void TDataSet::InitFieldDefsFromFields() {
  // Existing definitions win; they are not merged with the fields.
  if (FFieldDefs->GetCount() != 0) return;
  FFieldDefs->BeginUpdate();
  try {
    for (TField* F : *FFields)
      if (F->GetFieldKind() == fkData || F->GetFieldKind() == fkInternalCalc) {
        TFieldDef* D = FFieldDefs->AddFieldDef();
        D->SetName(F->GetFieldName());
        D->SetDataType(F->GetDataType());
        D->SetSize(F->GetSize());
        D->SetRequired(F->GetRequired());
        D->SetInternalCalcField(F->GetFieldKind() == fkInternalCalc);
      }
  } catch (...) {
    // BeginUpdate and EndUpdate have to balance on the failure path too.
    FFieldDefs->EndUpdate();
    throw;
  }
  FFieldDefs->EndUpdate();
}

void TDataSet::CreateFields() {
  for (TFieldDef* D : FFieldDefs->FlatList()) {
    // The flat list includes nested definitions. Those with a parent are left out, so this loop
    // handles the top level and no more.
    if (D->GetParentDef()) continue;
    if (D->GetAttributes().Contains(faHiddenCol) && !FFieldDefs->GetHiddenFields()) continue;
    // A column of unknown type is skipped unless the descendant names a field class for it.
    if (D->GetDataType() == ftUnknown && !GetFieldClass(ftUnknown)) continue;
    D->CreateField(this);
  }
}

void TDataSet::DestroyFields() { FFields->Clear(); }

// Ties each field to its column when Binding is true and releases it when false. A missing or
// mismatched column raises midway, with the earlier fields already bound.
void TDataSet::BindFields(bool Binding) {
  FFields->Changed();  // the numbers given below
  Integer FieldIndex = 0;
  for (TField* F : *FFields) {
    if (Binding) {
      if (F->GetFieldKind() == fkCalculated || F->GetFieldKind() == fkLookup || F->GetFieldKind() == fkAggregate) {
        // Computed fields have no column, and -1 marks that.
        F->FFieldNo = -1;
      } else {
        Integer I = FFieldDefs->IndexOf(F->GetFieldName());
        if (I < 0) DatabaseErrorFmt(SFieldNotFound, {F->GetDisplayName()}, this);
        TFieldDef* D = FFieldDefs->GetItem(I);
        // The types must be equal, except that ftAutoInc and ftInteger may stand in for each other
        // in either direction.
        if (F->GetDataType() != D->GetDataType() &&
            !(F->GetDataType() == ftAutoInc && D->GetDataType() == ftInteger) &&
            !(F->GetDataType() == ftInteger && D->GetDataType() == ftAutoInc))
          DatabaseErrorFmt(SFieldTypeMismatch,
                           {F->GetDisplayName(), String(FieldTypeNames[F->GetDataType()]),
                            String(FieldTypeNames[D->GetDataType()])},
                           this);
        F->FFieldNo = D->GetFieldNo();
      }
      ++FieldIndex;
    }
    F->Bind(Binding);
  }
}

void TDataSet::SetFieldDefs(TFieldDefs* Value) { FFieldDefs->Assign(Value); }

// Lays out the computed values one after another. Each takes its data size, at least 1, plus one
// byte: a 4-byte field followed by a 20-byte one gets offsets 0 and 5, for a total of 26. It has
// to run again when the field list changes, which DataEvent does on deFieldListChange.
void TDataSet::UpdateCalcFieldsInfo() {
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  for (TField* F : *FFields) {
    if (F->GetFieldKind() == fkCalculated || F->GetFieldKind() == fkLookup) {
      F->SetOffset(FCalcFieldsSize);
      FCalcFieldsSize += std::max<Integer>(F->GetDataSize(), 1) + 1;
    }
    // These are flagged but get no offset here, as they are kept with the record itself.
    if (F->GetFieldKind() == fkInternalCalc) FInternalCalcFields = true;
  }
}

void TDataSet::CheckActive() {
  if (FState == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() {
  if (GetActive()) DatabaseError(SDataSetOpen, this);
}

// Brings the dataset out of an edit before anything moves the cursor or closes the row. It may
// post, so callers have to expect the post handlers and errors.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  SendDataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Lets controls write their pending text first. That can turn FModified true, so the choice
      // between Post and Cancel comes after it.
      UpdateRecord();
      if (FModified) Post();
      else Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// ---- States and events -------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState Value) {
  // Setting the same state again leaves FModified and the pending calculation as they are and
  // sends nothing.
  if (FState == Value) return;
  FState = Value;
  FCalcPending = false;  // a row posted, cancelled or newly begun computes its fields as it is filled
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without an event and raises FDisableCount, so field access in the temporary
// state stays hidden from the controls. The caller must hand the returned state to RestoreState on
// each way out, exceptions included; a missed call leaves the controls disabled.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  TDataSetState Old = FState;
  FState = Value;
  ++FDisableCount;
  return Old;
}

// Unlike EnableControls, this sends nothing when the count returns to zero: the state is back
// where it was.
void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  --FDisableCount;
}

void TDataSet::DisableControls() {
  // The outermost call alone records the state and resets the event to send later; nested calls
  // just count.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
  // The event's Info is whether the controls are enabled now.
  if (FDisableCount == 1)
    for (TDataSource* S : SourcesSnapshot(FDataSources))
      if (S) S->DataEvent(deDisabledStateChange, 0);
}

void TDataSet::EnableControls() {
  // A call without a matching DisableControls is ignored, so the count cannot drop below zero
  // here.
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  for (TDataSource* S : SourcesSnapshot(FDataSources))
    if (S) S->DataEvent(deDisabledStateChange, 1);
  // Catches up on what was held back. If the dataset was closed and reopened meanwhile, the state
  // is dsBrowse at both ends, so no state event goes out, but the close has set FEnableEvent to
  // deLayoutChange and that is sent next.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

// A change of another buffer's row while one still waits (made while a control had another row of
// its window active): the waiting one is computed now, in its own buffer, rather than forgotten.
void TDataSet::MarkCalcPending() {
  TRecordBuffer Buffer = GetActiveBuffer();
  // While a calculation is already running, the waiting row is not computed from inside it; the
  // new row simply replaces it.
  if (!FRefreshingCalcFields) {
    FCalcPending = false;
    FRefreshingCalcFields = true;
    try {
      CalculateFields(FCalcPendingBuffer);
    } catch (...) {
      FRefreshingCalcFields = false;
      throw;
    }
    FRefreshingCalcFields = false;
  }
  FCalcPending = true;
  // There is room for one waiting row, identified by its buffer and not by its place in the
  // window.
  FCalcPendingBuffer = Buffer;
}

void TDataSet::SettleCalcFieldsNow() {
  // Only a read of the changed row computes it: a read of another row (a temporary state, another
  // buffer of the window a control made active for a moment) leaves it waiting.
  if ((FState != dsEdit && FState != dsInsert && FState != dsNewValue) || FRefreshingCalcFields ||
      GetActiveBuffer() != FCalcPendingBuffer || !ReadsActiveBuffer())
    return;
  // Cleared before computing, so a handler that raises does not leave the row waiting and raise
  // again at the next read.
  FCalcPending = false;
  CalcOnDataChange();
}

// The fields kept with the record are computed in the row's own state: a data field that
// OnCalcFields writes there comes back to DoCalcOnFieldChange, and must not start it again.
void TDataSet::CalcOnDataChange() {
  FRefreshingCalcFields = true;
  try {
    if (FInternalCalcFields) RefreshInternalCalcFields(GetActiveBuffer());
    else CalculateFields(GetActiveBuffer());
  } catch (...) {
    FRefreshingCalcFields = false;
    throw;
  }
  FRefreshingCalcFields = false;
}

// Does the dataset's own bookkeeping first, even with controls disabled, then passes the event on
// or remembers what to send when they are enabled. The meaning of Info depends on the event: for
// deFieldChange it is a TField pointer.
void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  if (DataEventQuiet(Event)) return;
  switch (Event) {
    case deFieldChange:
      NoteFieldChange(reinterpret_cast<TField*>(Info));
      break;
    case deFieldListChange:
      UpdateCalcFieldsInfo();
      break;
    case dePropertyChange:
      // A property change can alter which columns the data has, so the definitions are marked for
      // reading again.
      FFieldDefs->SetUpdated(false);
      break;
    default:
      break;
  }
  // deDisabledStateChange has to pass while controls are disabled, as it is about that very
  // condition.
  if (FDisableCount == 0 || Event == deDisabledStateChange) {
    if (!FDataSources.empty()) TellSources(Event, Info);
  } else if (Event == deUpdateState && FState == dsInactive) {
    // Closing while controls are disabled: the enable must refresh the layout, not just data.
    FEnableEvent = deLayoutChange;
  } else if (Event == deLayoutChange || Event == deFieldListChange) {
    FEnableEvent = deLayoutChange;
  }
}

// Apart from DataEvent, which runs several times a record with nobody to tell.
void TDataSet::TellSources(TDataEvent Event, NativeInt Info) {
  for (TDataSource* S : SourcesSnapshot(FDataSources))
    if (S) S->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
  FDataSources.push_back(DataSource);
  // The new source may bring links that want more rows than the window holds, and a source that
  // leaves may allow a smaller one.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), DataSource), FDataSources.end());
  UpdateBufferCount();
}

// Follows the chain from a source to its dataset and on to the source that dataset depends on.
// Reaching this dataset means that linking to DataSource would close a circle.
bool TDataSet::IsLinkedTo(TDataSource* DataSource) {
  for (TDataSource* S = DataSource; S; ) {
    TDataSet* D = S->GetDataSet();
    if (!D) return false;
    if (D == this) return true;
    S = D->GetDataSource();
  }
  return false;
}

// ---- The buffer window --------------------------------------------------------------------------

void TDataSet::SetBufListSize(Integer Value) {
  // Value is the buffer count; one spare more is kept for fetching.
  Integer Have = Integer(FBuffers.size());
  if (!IsCursorOpen() && !FInternalOpenComplete) return;
  if (Value + 1 > Have) {
    for (Integer I = Have; I < Value + 1; ++I) FBuffers.push_back(AllocRecBuf());
  } else {
    for (Integer I = Have - 1; I >= Value + 1; --I) {
      FreeRecBuf(FBuffers[I]);
      FBuffers.pop_back();
    }
  }
}

void TDataSet::UpdateBufferCount() {
  // While the dataset is destroyed its descendant's overrides are gone.
  if (GetComponentState().Contains(csDestroying)) return;
  if (!IsCursorOpen() && !FInternalOpenComplete) return;
  // The window is as large as the most demanding link asks for, and at least one row, so a dataset
  // without controls still has an active buffer.
  Integer Count = 1;
  for (TDataSource* S : FDataSources)
    for (TDataLink* L : S->FDataLinks)
      if (L->GetBufferCount() > Count) Count = L->GetBufferCount();
  SetBufferCount(Count);
}

// Resizes the window and keeps FBuffers at Value + 1 entries. FTempBuffer, used for searching, is
// allocated here as well but lies outside the window.
void TDataSet::SetBufferCount(Integer Value) {
  if (Value < 1) Value = 1;
  // The count alone does not prove that buffers exist, so FTempBuffer is tested too.
  if (Value == FBufferCount && FTempBuffer) return;
  if (FBuffers.size() == 1 && FBuffers[0] == 0) FBuffers.clear();
  if (!FTempBuffer) FTempBuffer = AllocRecBuf();
  if (FBuffers.empty()) FBuffers.push_back(AllocRecBuf());  // the spare
  if (Value < FBufferCount) {
    // Keep the active record: drop records from the front until it fits.
    Integer Drop = FActiveRecord - (Value - 1);
    for (Integer I = 0; I < Drop; ++I) {
      ShiftBuffersDown(0, FRecordCount);  // the first record becomes the spare
      --FRecordCount;
      --FActiveRecord;
      if (FCurrentRecord >= 0) --FCurrentRecord;
    }
    if (FRecordCount > Value) FRecordCount = Value;
    // The row the cursor stood on has left the window. With -1, the next SetCurrentRecord moves
    // the cursor instead of assuming it is in place.
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
    // Free the buffers past the new window and its spare.
    while (Integer(FBuffers.size()) > Value + 1) {
      FreeRecBuf(FBuffers.back());
      FBuffers.pop_back();
    }
    FBufferCount = Value;
  } else {
    while (Integer(FBuffers.size()) < Value + 1) FBuffers.push_back(AllocRecBuf());
    bool Grow = Value > FBufferCount;
    FBufferCount = Value;
    // Rows are added after the present ones first. If the data ends before the window is full, the
    // rest is filled from the front.
    if (Grow && FRecordCount > 0) {
      FScrollShift = 0;
      GetNextRecords();
      Integer Before = FRecordCount;
      GetPriorRecords();
      (void)Before;
    } else if (FRecordCount == 0 && FState == dsInactive && FInternalOpenComplete) {
      GetNextRecords();
    }
  }
  // Told after the resize, so each link works out its range from the new counts.
  for (TDataSource* S : FDataSources)
    for (TDataLink* L : S->FDataLinks) L->UpdateRange();
}

// Returns to the form the constructor sets up. The buffer count of 0 makes the next open allocate
// afresh.
void TDataSet::FreeBuffers() {
  for (TRecordBuffer& B : FBuffers)
    if (B) FreeRecBuf(B);
  FBuffers.assign(1, 0);
  if (FTempBuffer) FreeRecBuf(FTempBuffer);
  FTempBuffer = 0;
  FBufferCount = 0;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
}

// Rotates buffer handles without copying record data: the one at From lands at To and those
// between move one place to close the gap. For a, b, c, d, a call with (0, 3) gives b, c, d, a,
// and (3, 0) gives d, a, b, c. Callers use it to bring the spare in or to send a row out to it.
void TDataSet::ShiftBuffersDown(Integer From, Integer To) {
  TRecordBuffer B = FBuffers[From];
  // One place down, the usual step of a window of one or two buffers: no call for it.
  if (From == To + 1) FBuffers[From] = FBuffers[To];
  else if (From < To) std::move(FBuffers.begin() + From + 1, FBuffers.begin() + To + 1, FBuffers.begin() + From);
  else if (From > To) std::move_backward(FBuffers.begin() + To, FBuffers.begin() + From, FBuffers.begin() + From + 1);
  FBuffers[To] = B;
}

// Empties the window without freeing a buffer. Both flags true is how an empty dataset looks.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Declares the buffer in slot 0 to be the sole row of the window, with the cursor on it. The
// record must have been read into that slot already.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Puts the descendant's cursor on the given row of the window. FCurrentRecord remembers where it
// stands, so the repositioning is skipped when it is there already.
void TDataSet::SetCurrentRecord(Integer Index) {
  if (FCurrentRecord == Index) return;
  TRecordBuffer Buffer = FBuffers[Index];
  switch (GetBookmarkFlag(Buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(Buffer);
      break;
    // A row inserted at an end has no record to return to, so the cursor goes to that end instead.
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = Index;
}

void TDataSet::SetActiveRecordIndex(Integer Value) {
  // The lower bound of 1 keeps index 0 valid in an empty window. Other indexes out of range are
  // ignored.
  if (Value >= 0 && Value < std::max(FRecordCount, 1)) FActiveRecord = Value;
}

// Reads the record after the last one in the window. The cursor must stand on that last row first,
// since gmNext is relative to it. The record goes into the spare, so a failed read leaves the rows
// untouched.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0 && FCurrentRecord != FRecordCount - 1) SetCurrentRecord(FRecordCount - 1);
  bool Result = GetRecord(FBuffers[FRecordCount], gmNext, true) == grOK;
  if (Result) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
      ++FRecordCount;
    } else {
      // Window full: the first record leaves, the others move up one (a window of one: a swap).
      if (FRecordCount == 1) std::swap(FBuffers[0], FBuffers[1]);
      else ShiftBuffersDown(0, FRecordCount);
      // The index follows its row up. At index 0 the active row itself has left, and the index now
      // means the row after it; MoveBy corrects for this.
      if (FActiveRecord > 0) --FActiveRecord;
      --FScrollShift;
    }
    FCurrentRecord = FRecordCount - 1;
  } else {
    CursorPosChanged();
  }
  return Result;
}

// The mirror of GetNextRecord: the record read into the spare is rotated to the front. In a full
// window the last row becomes the new spare.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  bool Result = GetRecord(FBuffers[FRecordCount], gmPrior, true) == grOK;
  if (Result) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      ShiftBuffersDown(FRecordCount, 0);
      if (FRecordCount < FBufferCount) {
        ++FRecordCount;
        ++FActiveRecord;
      } else if (FActiveRecord < FRecordCount - 1) {
        // Keeps the same row active. If that was the last row it has just dropped out, and the
        // index stays on the new last row.
        ++FActiveRecord;
      }
      ++FScrollShift;
    }
    FCurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return Result;
}

// Fills free places and stops when the window is full, so it does not scroll. The result is the
// number of rows added.
Integer TDataSet::GetNextRecords() {
  Integer Result = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++Result;
  return Result;
}

Integer TDataSet::GetPriorRecords() {
  Integer Result = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++Result;
  return Result;
}

// ---- Navigation ---------------------------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    // Must leave the cursor before the first record, because the gmNext read that follows has to
    // return that record.
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // Even after a failure the controls are told, as the rows they showed are already gone.
    FBOF = true;
    SendDataEvent(deDataSetChange, 0);
    throw;
  }
  // ActivateBuffers cleared the flag when the first row arrived, so it is set again after the
  // fill.
  FBOF = true;
  SendDataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Fills backwards from the end. Each further row pushes the active one down, so with 3 records
    // in a window of 5 FActiveRecord goes 0, 1, 2 and ends on the last record.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    SendDataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  SendDataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the distance really moved, with its sign: MoveBy(5) with three rows left returns 3 and
// sets FEOF. Arriving on the last row does not set the flag; failing to go past it does.
Integer TDataSet::MoveBy(Integer Distance) {
  CheckBrowseMode();
  Integer Result = 0;
  DoBeforeScroll();
  if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    Integer OldRecordCount = FRecordCount;
    FScrollShift = 0;
    auto Finish = [&] {
      // A changed row count needs a full redraw. Otherwise the controls can shift by FScrollShift:
      // moving 2 down from the last row of a full window of 3 gives -2 while FActiveRecord stays
      // 2.
      if (FRecordCount != OldRecordCount) SendDataEvent(deDataSetChange, 0);
      else SendDataEvent(deDataSetScroll, FScrollShift);
    };
    try {
      while (Distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else if (GetNextRecord()) {
          ++FActiveRecord;
          // In a window of one row the fetched record has replaced the active one at index 0, so
          // the step just counted is taken back.
          if (FActiveRecord > FRecordCount - 1) FActiveRecord = FRecordCount - 1;
        } else {
          FEOF = true;
          break;
        }
        --Distance;
        ++Result;
      }
      while (Distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else if (GetPriorRecord()) {
          --FActiveRecord;
          if (FActiveRecord < 0) FActiveRecord = 0;
        } else {
          FBOF = true;
          break;
        }
        ++Distance;
        --Result;
      }
    } catch (...) {
      // Rows fetched before the failure are already in the window, so the controls are told before
      // the exception leaves.
      Finish();
      throw;
    }
    Finish();
    DoAfterScroll();
  }
  return Result;
}

// Rebuilds the window around the record under the cursor, which the caller must have positioned.
// With rmExact that record has to exist; otherwise a neighbour will do, and when there is none the
// window becomes empty.
void TDataSet::Resync(TResyncMode Mode) {
  if (FState == dsInactive) return;
  TRecordBuffer Spare = FBuffers[FRecordCount];
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(Spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(Spare, gmCurrent, false) != grOK && GetRecord(Spare, gmNext, false) != grOK &&
             GetRecord(Spare, gmPrior, false) != grOK) {
    ClearBuffers();
    SendDataEvent(deDataSetChange, 0);
    return;
  }
  // The number of rows wanted above the record, taken before ActivateBuffers resets FActiveRecord.
  // Centred in a window of 5 it is 2; otherwise the record keeps its former place.
  Integer Count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  ShiftBuffersDown(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (Count > 0 && GetPriorRecord()) --Count;
    GetNextRecords();
    // Near the end of the data there may be too few rows below, and more rows above then fill the
    // window.
    GetPriorRecords();
  } catch (...) {
    SendDataEvent(deDataSetChange, 0);
    throw;
  }
  SendDataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  // Resync starts from the cursor, so it is placed on the active row before the data is read
  // again.
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    Resync({});
    throw;
  }
  Resync({});
  DoAfterRefresh();
}

// ---- Editing ------------------------------------------------------------------------------------

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      // Repeated for each attempt, since a failed one or the handler may have moved the cursor.
      UpdateCursorPos();
      (this->*Operation)();
      return;
    } catch (EDatabaseError& E) {
      TDataAction Action = daFail;
      if (ErrorEvent) ErrorEvent(this, E, Action);
      if (Action == daFail) throw;
      if (Action == daAbort) Abort();
    }
  }
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The state comes first, so that OnNewRecord can write default values into the new row.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    // The half-made row is dropped and the window read again from the data.
    Resync({});
    throw;
  }
  // Defaults set by OnNewRecord do not count as a change. CheckBrowseMode therefore cancels a new
  // row that was left untouched instead of posting it.
  FModified = false;
  SendDataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the shift, after which the active buffer is the new row.
  TBookmark OldCurrent = GetBookmark();
  // The spare slides in at the active place. In a full window of a, b, c with b active, the order
  // becomes a, new, b, c, and c is now the spare.
  ShiftBuffersDown(FRecordCount, FActiveRecord);
  TRecordBuffer Buffer = GetActiveBuffer();
  InitRecord(Buffer);
  // The new row remembers where it belongs: at the start of an empty dataset, otherwise at the
  // record that was active.
  if (FRecordCount == 0) SetBookmarkFlag(Buffer, bfBOF);
  else SetBookmarkData(Buffer, OldCurrent);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  InternalInsert();
  // The rows have moved under the index, so the cursor's place in the window no longer counts as
  // known.
  FCurrentRecord = -1;
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer Buffer = FBuffers[0];
  InitRecord(Buffer);
  // The flag makes SetCurrentRecord go to the end of the data, so GetPriorRecords below fills the
  // window with the last records above the new row.
  SetBookmarkFlag(Buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  FEOF = true;
  GetPriorRecords();
  FActiveRecord = FRecordCount - 1;
  InternalInsert();
  FEOF = true;
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // An empty dataset has no row to edit, so editing starts a new one.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, FOnEditError);
  SetState(dsEdit);
  SendDataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::UpdateRecord() {
  if (!dsWriteModes.Contains(FState)) DatabaseError(SNotEditing, this);
  SendDataEvent(deUpdateRecord, 0);
}

// Posts the edited or new row. In dsSetKey this does no more than UpdateRecord, and in a state
// that cannot be written UpdateRecord raises.
void TDataSet::Post() {
  UpdateRecord();
  if (FState == dsEdit || FState == dsInsert) {
    SendDataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    // If this raises, the state is still dsEdit or dsInsert, so the values stay in the buffer for
    // correction or Cancel.
    CheckOperation(&TDataSet::InternalPost, FOnPostError);
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
  }
}

void TDataSet::InternalPost() {
  // Whether any field is required, asked again only when the fields have changed.
  if (FRequiredFields != FFields->GetVersion()) {
    // The cached answer holds while the version stands still, so it relies on the version moving
    // when a field's Required changes.
    FAnyRequired = std::any_of(FFields->begin(), FFields->end(), [](TField* F) { return F->GetRequired(); });
    FRequiredFields = FFields->GetVersion();
  }
  if (!FAnyRequired) return;
  // Read-only fields are passed over, as the user could not fill them, and so are computed ones.
  for (TField* F : *FFields)
    if (F->GetRequired() && !F->GetReadOnly() && (F->GetFieldKind() == fkData || F->GetFieldKind() == fkInternalCalc) &&
        F->IsNull())
      RequiredMissing(F);
}

void TDataSet::RequiredMissing(TField* Field) {
  // The focus moves first, because the next call raises.
  Field->FocusControl();
  DatabaseErrorFmt(SFieldRequired, {Field->GetDisplayName()}, this);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  SendDataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Remembered before the state changes. Cancelling an insert makes another row active, which
  // counts as a scroll; cancelling an edit stays on its row.
  bool DoScroll = FState == dsInsert;
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (DoScroll) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A new row is not stored yet, so deleting it means cancelling it.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  SendDataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, FOnDeleteError);
  SetState(dsBrowse);
  // Without rmExact, because the deleted record is gone and a neighbour has to take its place.
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckValueCount(size_t Count) {
  // A value past the last field would be lost without a word (a field list that changed under the
  // program): refused whole, before anything is written.
  if (Count > size_t(FFields->GetCount()))
    DatabaseErrorFmt(STooManyValues, {Int64(Count), FFields->GetCount()}, this);
}

void TDataSet::SetFields(const Variant* Values, size_t Count) {
  CheckValueCount(Count);
  for (size_t I = 0; I < Count; ++I) {
    TField* F = FFields->GetField(Integer(I));
    if (Values[I].IsEmpty()) continue;  // a gap in the list leaves the field alone
    F->SetAsVariant(Values[I]);
  }
}

void TDataSet::ClearFields() {
  if (!dsEditModes.Contains(FState)) DatabaseError(SNotEditing, this);
  SendDataEvent(deCheckBrowseMode, 0);
  InternalInitRecord(GetActiveBuffer());
  // Search keys have no computed values, so these are worked out for a real row alone.
  if (FState != dsSetKey) GetCalcFields(GetActiveBuffer());
  SendDataEvent(deRecordChange, 0);
}

// Tells whether an append could go past the buffer window without anyone noticing: no enabled
// controls, no handler for its steps, nothing to compute and no required field to check. A new
// event in the append path belongs in this test as well.
bool TDataSet::AppendsUnheard() {
  if (FState != dsBrowse || FBufferCount != 1 || (FDisableCount == 0 && !FDataSources.empty())) return false;
  if (FBeforeInsert || FAfterInsert || FBeforeScroll || FAfterScroll || FOnNewRecord || FBeforePost || FAfterPost ||
      FOnPostError || FOnCalcFields || FCalcFieldsSize != 0 || FInternalCalcFields)
    return false;
  // Asked as InternalPost asks it.
  if (FRequiredFields != FFields->GetVersion()) {
    FAnyRequired = std::any_of(FFields->begin(), FFields->end(), [](TField* F) { return F->GetRequired(); });
    FRequiredFields = FFields->GetVersion();
  }
  return !FAnyRequired;
}

void TDataSet::AddRecordValues(const TVarArg* Values, size_t Count, bool Append) {
  CheckValueCount(Count);
  // The count has been checked before this, so the direct way refuses surplus values too.
  if (Append && AppendRecordDirect(Values, Count)) return;
  // The values as the call gave them, taken before a handler of the steps below could change what
  // the list reads.
  std::vector<Variant> Taken;
  Taken.reserve(Count);
  for (size_t I = 0; I < Count; ++I) Taken.push_back(Values[I].ToVariant());
  // A new record through the buffer, filled and posted: each step's events once (they came twice,
  // BeforeInsert to AfterScroll, with the record read back twice, around an inner Append and Post).
  if (Append) this->Append();
  else Insert();
  // A value that a field rejects raises here and leaves the dataset in dsInsert with the new row,
  // for the caller to correct or cancel.
  SetFields(Taken.data(), Count);
  Post();
}

void TDataSet::AddRecordValues(const std::vector<Variant>& Values, bool Append) {
  // The inner call gets a pointer and a count, so this vector has to live until it returns.
  const std::vector<TVarArg> Args(Values.begin(), Values.end());
  AddRecordValues(Args.data(), Args.size(), Append);
}

TUpdateStatus TDataSet::UpdateStatus() {
  if (FState == dsInsert) return usInserted;
  return usUnmodified;
}

// ---- Bookmarks -----------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // An empty bookmark means there is no stored record to return to: no rows, a row just inserted,
  // or a descendant that gives bookmarks no size. GotoBookmark ignores such a bookmark.
  if (FRecordCount == 0 || FActiveRecord >= FRecordCount) return TBookmark();
  TRecordBuffer B = GetActiveBuffer();
  if (GetBookmarkFlag(B) != bfCurrent || FBookmarkSize <= 0) return TBookmark();
  TBookmark Result(FBookmarkSize);
  GetBookmarkData(B, Result);
  return Result;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.IsEmpty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark);
  // The exact mode raises if the marked record no longer exists, instead of settling on a
  // neighbour.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

void TDataSet::InternalGotoBookmark(const TBookmark&) {}

// Orders an empty bookmark before a non-empty one. The contents are not looked at, so two
// non-empty bookmarks give 0.
Integer TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  bool E1 = Bookmark1.IsEmpty(), E2 = Bookmark2.IsEmpty();
  if (E1 && E2) return 0;
  if (E1) return -1;
  if (E2) return 1;
  return 0;
}

TBookmarkStr TDataSet::GetBookmarkStr() {
  TBookmark B = GetBookmark();
  // The bytes are carried unchanged in a string, zeros included, because the length is passed
  // along.
  return TBookmarkStr(reinterpret_cast<const char*>(B.Data()), size_t(B.Size()));
}

void TDataSet::SetBookmarkStr(const TBookmarkStr& Value) {
  GotoBookmark(TBookmark(TBytes(Value.begin(), Value.end())));
}

// ---- Fields -------------------------------------------------------------------------------------

TField* TDataSet::FindField(const String& FieldName) {
  TField* F = FFields->FindField(FieldName);
  // Aggregate fields live in a list of their own, so an ordinary field wins when both have the
  // name.
  if (!F) F = FAggFields->FindField(FieldName);
  return F;
}

TField* TDataSet::FieldByName(const String& FieldName) {
  TField* F = FindField(FieldName);
  if (!F) DatabaseErrorFmt(SFieldNotFound, {FieldName}, this);
  return F;
}

TField* TDataSet::FindField(const Char* FieldName) {
  // The length is taken at once, so FieldName must not be null. No String is built unless
  // FieldByName has to report an error.
  const size_t Length = std::char_traits<Char>::length(FieldName);
  TField* F = FFields->FindField(FieldName, Length);
  if (!F) F = FAggFields->FindField(FieldName, Length);
  return F;
}

TField* TDataSet::FieldByName(const Char* FieldName) {
  TField* F = FindField(FieldName);
  if (!F) DatabaseErrorFmt(SFieldNotFound, {String(FieldName)}, this);
  return F;
}

// Splits the names, as in ID;Name, and appends the fields in that order. Empty names are skipped
// and an unknown one raises, by which time List may hold the earlier ones.
void TDataSet::GetFieldList(std::vector<TField*>& List, const String& FieldNames) {
  Integer Pos = 1;
  while (Pos <= Length(FieldNames)) {
    String Name = ExtractFieldName(FieldNames, Pos);
    if (!Name.empty()) List.push_back(FieldByName(Name));
  }
}

void TDataSet::GetFieldNames(std::vector<String>& List) {
  for (TField* F : *FFields) List.push_back(F->GetFieldName());
}

Variant TDataSet::GetFieldValues(const String& FieldName) {
  std::vector<TField*> List;
  GetFieldList(List, FieldName);
  // One name gives the plain value. Several give an array, so ID;Name returns bounds 0 to 1 in the
  // order of the names.
  if (List.size() == 1) return List[0]->GetAsVariant();
  Variant Result = VarArrayCreate({0, Integer(List.size()) - 1}, varVariant);
  for (size_t I = 0; I < List.size(); ++I) Result[Integer(I)] = List[I]->GetAsVariant();
  return Result;
}

void TDataSet::SetFieldValues(const String& FieldName, const Variant& Value) {
  if (VarIsArray(Value)) {
    std::vector<TField*> List;
    GetFieldList(List, FieldName);
    // Values are matched to fields by position, so the array needs an element for each name. A
    // value that is not an array goes to FieldByName, which takes the whole text as one name.
    for (size_t I = 0; I < List.size(); ++I) List[I]->SetAsVariant(Value[Integer(I)]);
  } else {
    FieldByName(FieldName)->SetAsVariant(Value);
  }
}

bool TDataSet::GetFieldData(Integer FieldNo, TValueBuffer& Buffer) {
  TField* F = FieldByNumber(FieldNo);
  return F && GetFieldData(F, Buffer);
}

bool TDataSet::GetFieldData(TField* Field, TValueBuffer& Buffer, bool NativeFormat) {
  if (NativeFormat) return GetFieldData(Field, Buffer);
  TValueBuffer Native(Field->GetDataSize());
  bool Result = GetFieldData(Field, Native);
  // A null field returns false before this, and Buffer is left as it was.
  if (Result) DataConvert(Field, Native, Buffer, false);
  return Result;
}

bool TDataSet::GetFieldData(TField* Field, Pointer Buffer) { return GetFieldData(Field, Buffer, true); }

bool TDataSet::GetFieldData(TField* Field, Pointer Buffer, bool NativeFormat) {
  TValueBuffer V(Field->GetDataSize());
  bool Result = GetFieldData(Field, V, NativeFormat);
  // A null Buffer just asks whether the field has a value. DataConvert may resize V: an ftDate is
  // 4 bytes in native form and 8 in working form, and the caller's memory must have room for that.
  if (Result && Buffer && !V.empty()) std::memcpy(Buffer, V.data(), V.size());
  return Result;
}

void TDataSet::SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) {
  // A null Buffer carries no value to convert, so it is passed on as it is.
  if (NativeFormat || !Buffer) {
    SetFieldData(Field, Buffer);
    return;
  }
  TValueBuffer Native(Field->GetDataSize());
  DataConvert(Field, *Buffer, Native, true);
  SetFieldData(Field, &Native);
}

void TDataSet::SetFieldData(TField* Field, Pointer Buffer) { SetFieldData(Field, Buffer, true); }

void TDataSet::SetFieldData(TField* Field, Pointer Buffer, bool NativeFormat) {
  if (!Buffer) {
    SetFieldData(Field, static_cast<const TValueBuffer*>(nullptr), NativeFormat);
    return;
  }
  // The working form's size is the native size except for the converted kinds.
  Integer Size = Field->GetDataSize();
  // A raw pointer has no length, so it is set from the type here. Taking the native size would
  // read 4 of the 8 bytes of an ftDate.
  if (!NativeFormat) {
    switch (Field->GetDataType()) {
      case ftDate: case ftTime: case ftDateTime: Size = 8; break;
      case ftBCD: Size = 8; break;
      default: break;
    }
  }
  const Byte* P = static_cast<const Byte*>(Buffer);
  TValueBuffer V(P, P + Size);
  SetFieldData(Field, &V, NativeFormat);
}

// There is no blob storage at this level, so the result is null.
TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// ---- Calculated and lookup fields ---------------------------------------------------------------

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  // Has to name the row before the state changes, as field access during the calculation depends
  // on both.
  FCalcBuffer = Buffer;
  TDataSetState Old = SetTempState(dsCalcFields);
  try {
    GetCalcFields(Buffer);
  } catch (...) {
    RestoreState(Old);
    throw;
  }
  RestoreState(Old);
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize == 0 && !FInternalCalcFields) return;
  // Buffers are reused from row to row, so old results are cleared first. A field that
  // OnCalcFields does not set then stays empty instead of showing another row's value.
  ClearCalcFields(Buffer);
  for (TField* F : *FFields)
    if (F->GetFieldKind() == fkLookup) CalcLookupValue(F);
  // Runs after the lookups, so the handler can use their values.
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* Field) {
  // Stays Null when the key is not found or the lookup dataset is missing or closed.
  Variant V = Null;
  if (Field->GetLookupCache()) {
    V = Field->GetLookupList()->ValueOfKey(GetFieldValues(Field->GetKeyFields()));
  } else if (TDataSet* L = Field->GetLookupDataSet(); L && L->GetActive()) {
    // With several key fields GetFieldValues returns an array, which LocateRecord takes apart
    // again by position.
    V = L->Lookup(Field->GetLookupKeyFields(), GetFieldValues(Field->GetKeyFields()), Field->GetLookupResultField());
  }
  Field->SetAsVariant(V);
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  if (!GetActive()) return Null;
  TDataSetState Old = SetTempState(State);
  Variant Result;
  try {
    Result = Field->GetAsVariant();
  } catch (...) {
    RestoreState(Old);
    throw;
  }
  RestoreState(Old);
  return Result;
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  TDataSetState Old = SetTempState(State);
  try {
    Field->SetAsVariant(Value);
  } catch (...) {
    RestoreState(Old);
    throw;
  }
  RestoreState(Old);
}

// ---- Filters and search -------------------------------------------------------------------------

void TDataSet::SetFiltered(bool Value) {
  if (FFiltered == Value) return;
  FFiltered = Value;
  if (GetActive()) {
    CheckBrowseMode();
    // The rows in the window were chosen under the old setting, so the window is filled again from
    // the first record.
    First();
  }
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
  if (FFilterOptions == Value) return;
  // Compiled before anything is stored: an expression that raises leaves the old options and
  // filter in force.
  TExprData Expr = CompileFilter(FFilterText, Value);  // the options shape constant comparisons
  FFilterOptions = Value;
  FFilterExpr = std::move(Expr);
  if (GetActive() && FFiltered) First();
}

void TDataSet::SetFilterText(const String& Value) {
  if (FFilterText == Value) return;
  // The same order as in SetFilterOptions, so a text with an error in it does not replace the one
  // in use.
  TExprData Expr = CompileFilter(Value, FFilterOptions);
  FFilterText = Value;
  FFilterExpr = std::move(Expr);
  if (GetActive() && FFiltered) First();
}

TExprData TDataSet::CompileFilter(const String& Text, TFilterOptions Options) {
  // While closed the text is only stored: the fields it names may not exist yet.
  if (!EvaluatesFilterText() || !FInternalOpenComplete || Trim(Text).empty()) return {};
  TExprParser Parser(this, Text, Options, {}, String(), nullptr, GetFilterFieldMap());
  return Parser.GetFilterData();
}

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  FOnFilterRecord = Value;
  // There is no test for an equal handler, so assigning the same one again also filters afresh.
  if (GetActive() && FFiltered) First();
}

// Joins the names of the fields flagged pfInKey, as in ID;Line. If there are none, the fields of
// the primary index serve, and without one the result is empty.
String TDataSet::PSGetKeyFields() {
  String Result;
  for (TField* Field : *FFields) {
    if (!Field->GetProviderFlags().Contains(pfInKey)) continue;
    if (!Result.empty()) Result += L';';
    Result += Field->GetFieldName();
  }
  if (!Result.empty()) return Result;
  if (TIndexDefs* Defs = PSGetIndexDefs())
    for (Integer I = 0; I < Defs->GetCount(); ++I)
      if ((*Defs)[I]->GetOptions().Contains(ixPrimary)) return (*Defs)[I]->GetFields();
  return Result;
}

bool TDataSet::FindRecord(bool, bool) {
  DatabaseError(SFindRecordNotSupported, this);
}

namespace {
bool FieldValueMatches(TField* Field, const Variant& Key, TLocateOptions Options) {
  Variant V = Field->GetAsVariant();
  // An empty key matches an empty field and nothing else, so it does not act as a wildcard.
  if (Key.IsNull() || Key.IsEmpty()) return V.IsNull() || V.IsEmpty();
  if (V.IsNull() || V.IsEmpty()) return false;
  // Text on either side makes it a text comparison, so the key 10 given as a string finds a
  // numeric 10.
  bool TextCompare = VarIsStr(Key) || Field->GetDataType() == ftString || Field->GetDataType() == ftWideString ||
                     Field->GetDataType() == ftFixedChar || Field->GetDataType() == ftFixedWideChar ||
                     Field->GetDataType() == ftMemo || Field->GetDataType() == ftWideMemo;
  if (!TextCompare) {
    try {
      return VarCompareValue(V, Key) == vrEqual;
    } catch (const EVariantError&) {
      // Values that cannot be compared count as different, so the search goes on to the next
      // record.
      return false;
    }
  }
  String S = VarToStr(V), K = VarToStr(Key);
  // The field is cut to the key's length: for the key Sm, Smith becomes Sm and matches.
  if (Options.Contains(loPartialKey)) S = Copy(S, 1, Length(K));
  return Options.Contains(loCaseInsensitive) ? AnsiCompareText(S, K) == 0 : AnsiCompareStr(S, K) == 0;
}
}  // namespace

// Walks the records from the first until all key fields match, and leaves the cursor on the match.
// The window is not refreshed here; Locate does that itself. A pending edit is posted or cancelled
// first, and with no key fields the first record matches.
bool TDataSet::LocateRecord(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                            bool SyncCursor) {
  CheckBrowseMode();
  std::vector<TField*> Fields;
  GetFieldList(Fields, KeyFields);
  auto KeyOf = [&](size_t I) -> Variant {
    // A single field may take its key as a plain value. Several fields need an array with one
    // element each.
    if (Fields.size() == 1 && !VarIsArray(KeyValues)) return KeyValues;
    return KeyValues[Integer(I)];
  };
  // Scan with the cursor into the temporary buffer; the window and the controls see nothing
  // until a record is found.
  CursorPosChanged();
  InternalFirst();
  bool Found = false;
  // In this state the fields read the record in FTempBuffer instead of the active row, and the
  // controls stay silent.
  TDataSetState Old = SetTempState(dsFilter);
  try {
    while (!Found && GetRecord(FTempBuffer, gmNext, false) == grOK) {
      bool All = true;
      for (size_t I = 0; I < Fields.size() && All; ++I) All = FieldValueMatches(Fields[I], KeyOf(I), Options);
      Found = All;
    }
  } catch (...) {
    RestoreState(Old);
    throw;
  }
  RestoreState(Old);
  return Found;
}

bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  bool Found = LocateRecord(KeyFields, KeyValues, Options, true);
  // BeforeScroll waits until there is a match, so a search without a result fires no scroll events
  // and leaves the window as it was.
  if (Found) {
    DoBeforeScroll();
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  FFound = Found;
  return Found;
}

Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
  Variant Result = Null;
  if (LocateRecord(KeyFields, KeyValues, {}, false)) {
    // The match is still in FTempBuffer, so the result is read in the state used for the search.
    // Without a resync the active row stays the same.
    TDataSetState Old = SetTempState(dsFilter);
    try {
      Result = GetFieldValues(ResultFields);
    } catch (...) {
      RestoreState(Old);
      throw;
    }
    RestoreState(Old);
  }
  return Result;
}

// ---- Native conversions --------------------------------------------------------------------------

void TDataSet::DataConvert(TField* Field, const TValueBuffer& Source, TValueBuffer& Dest, bool ToNative) {
  auto Put = [&Dest](const void* P, size_t N) {
    Dest.assign(static_cast<const Byte*>(P), static_cast<const Byte*>(P) + N);
  };
  switch (Field->GetDataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (ToNative) {
        double D = 0;
        // A source shorter than 8 bytes is copied as far as it goes; the rest stays zero.
        std::memcpy(&D, Source.data(), std::min<size_t>(8, Source.size()));
        TTimeStamp TS = DateTimeToTimeStamp(TDateTime(D));
        if (Field->GetDataType() == ftDate) Put(&TS.Date, 4);
        else if (Field->GetDataType() == ftTime) Put(&TS.Time, 4);
        else {
          double MS = double(TimeStampToMSecs(TS));
          Put(&MS, 8);
        }
      } else {
        double D = 0;
        if (Field->GetDataType() == ftDateTime) {
          double MS = 0;
          std::memcpy(&MS, Source.data(), std::min<size_t>(8, Source.size()));
          D = TimeStampToDateTime(MSecsToTimeStamp(Int64(MS))).Val;
        } else {
          Integer V = 0;
          std::memcpy(&V, Source.data(), std::min<size_t>(4, Source.size()));
          TTimeStamp TS;
          if (Field->GetDataType() == ftDate) {
            TS.Date = V;
            TS.Time = 0;
          } else {
            // DateDelta stands for day zero of TDateTime, so 21600000 comes back as 0.25 with no
            // date part.
            TS.Date = DateDelta;
            TS.Time = V;
          }
          D = TimeStampToDateTime(TS).Val;
        }
        Put(&D, 8);
      }
      break;
    }
    case ftBCD: {
      if (ToNative) {
        Int64 Raw = 0;
        std::memcpy(&Raw, Source.data(), std::min<size_t>(8, Source.size()));
        TBcd B;
        // Rounded to the field's decimals first: with a size of 2, 12.3456 is stored as 12.35.
        CurrToBCD(RoundCurrToDecimals(Currency::FromRaw(Raw), Field->GetSize()), B, 32, Field->GetSize());
        Put(&B, sizeof(B));
      } else {
        TBcd B;
        std::memcpy(&B, Source.data(), std::min(sizeof(B), Source.size()));
        Currency C;
        // A number beyond the range of Currency raises; it is not cut to fit.
        if (!BCDToCurr(B, C)) throw EBcdOverflowException(L"BCD overflow");
        Int64 Raw = C.Raw();
        Put(&Raw, 8);
      }
      break;
    }
    default:
      // Other types have the same bytes in both forms.
      Dest = Source;
      break;
  }
}
