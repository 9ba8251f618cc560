/*
 * Carries state and record events from a dataset through a data source to the links attached to
 * it. The source mirrors the dataset's state, or dsInactive when it is disabled or has no dataset,
 * and each link derives its active and editing flags from that mirror. Other events pass only
 * while the source is active, reaching the links before the source's own event handlers. Each link
 * also keeps a window, starting at FFirstRecord, over the dataset's record buffers, and realigns
 * it as records move or buffer counts change.
 */
#include "framework/db/DataLink.h"

#include <algorithm>

#include "framework/ActnList.h"
#include "framework/db/DBConsts.h"
#include "framework/db/DataSet.h"

// ---- TDataSource ---------------------------------------------------------------------------------

PUBLISHED_DEF(TDataSource) {
  // The declared defaults of AutoEdit and Enabled repeat the in-class initialisers of FAutoEdit
  // and FEnabled; keep them in step.
  PROP(AutoEdit).Default(true);
  PROP(DataSet);
  PROP(Enabled).Default(true);
  EVENT(OnStateChange);
  EVENT(OnDataChange);
  EVENT(OnUpdateData);
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Comes first so that the csDestroying test in SetState holds back the user events while links
  // and dataset are detached.
  Destroying();
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) {
  // Walk from DataSet through the datasets its links feed (detail links answer them).
  for (TDataLink* L : FDataLinks) {
    TDataSet* D = L->GetDetailDataSet();
    if (D && (D == DataSet || D->IsLinkedTo(this))) return true;
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  // Tested before anything is detached, so a refused dataset leaves the present connection as it
  // was.
  if (ADataSet && IsLinkedTo(ADataSet)) DatabaseError(SCircularDataLink, this);
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    FDataSet->RemoveFreeNotification(this);
  }
  FDataSet = ADataSet;
  if (FDataSet) {
    FDataSet->FreeNotification(this);
    FDataSet->AddDataSource(this);
  }
  // Runs last, so the state is read from the new dataset.
  UpdateState();
}

// The reference clears itself; the notification is heard to leave the dataset's list and to take
// the links to the inactive state while the dataset is still whole.
void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

// Disabling takes the links to inactive without closing the dataset; enabling picks up whatever
// state the dataset has by then.
void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::UpdateState() {
  if (FEnabled && FDataSet) SetState(FDataSet->GetState());
  else SetState(dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
  if (FState == Value) return;
  TDataSetState Prior = FState;
  // Stored before the links are told, because their UpdateState reads it back through GetState.
  FState = Value;
  NotifyDataLinks(deUpdateState, 0);
  if (!GetComponentState().Contains(csDestroying)) {
    DoEvent(FOnStateChange, this);
    // Leaving dsInactive makes data available, so OnDataChange fires too; a step from dsBrowse to
    // dsEdit raises only OnStateChange.
    if (Prior == dsInactive) DoEvent(FOnDataChange, this);
  }
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
  FDataLinks.push_back(DataLink);
  DataLink->FDataSource = this;
  // The dataset recounts its buffers before the link turns active, since activation runs
  // UpdateRange against that count.
  if (FDataSet) FDataSet->UpdateBufferCount();
  DataLink->UpdateState();
}

// The link leaves the list before the recount, and its cleared FDataSource makes UpdateState
// switch it to inactive.
void TDataSource::RemoveDataLink(TDataLink* DataLink) {
  DataLink->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), DataLink), FDataLinks.end());
  DataLink->UpdateState();
  if (FDataSet) FDataSet->UpdateBufferCount();
}

// Iterates over a copy because a handler may attach or detach links; one detached meanwhile is
// skipped, and one added meanwhile is not told.
void TDataSource::NotifyDataLinks(TDataEvent Event, NativeInt Info) {
  // Links that show records are told first, so that a field link's edit sees the grid settled.
  std::vector<TDataLink*> Links(FDataLinks);
  for (TDataLink* L : Links)
    if (L->FBufferCount > 1 && std::find(FDataLinks.begin(), FDataLinks.end(), L) != FDataLinks.end())
      L->DataEvent(Event, Info);
  for (TDataLink* L : Links)
    if (L->FBufferCount <= 1 && std::find(FDataLinks.begin(), FDataLinks.end(), L) != FDataLinks.end())
      L->DataEvent(Event, Info);
}

void TDataSource::DataEvent(TDataEvent Event, NativeInt Info) {
  // Handled ahead of the inactive test, as this event is what brings the source out of dsInactive.
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      DoEvent(FOnDataChange, this);
      break;
    case deUpdateRecord:
      DoEvent(FOnUpdateData, this);
      break;
    default:
      break;
  }
}

// ---- TDataLink -----------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

// Overrides in descendants no longer run at this point, so ActiveChanged and EditingChanged reach
// only the empty base versions.
TDataLink::~TDataLink() {
  if (FDataSource) FDataSource->RemoveDataLink(this);
}

TDataSet* TDataLink::GetDataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* ADataSource) {
  if (ADataSource == FDataSource) return;
  if (FDataSourceFixed) DatabaseError(SNotAllowedInDBCtrlGrid);
  if (ADataSource && GetDetailDataSet() && GetDetailDataSet()->IsLinkedTo(ADataSource))
    DatabaseError(SCircularDataLink);
  // Moving between two active sources calls ActiveChanged twice, first for inactive and then for
  // active.
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (ADataSource) ADataSource->AddDataLink(this);
}

void TDataLink::UpdateState() {
  SetActive(FDataSource && FDataSource->GetState() != dsInactive);
  // A read-only link stays non-editing even while its dataset is being edited.
  SetEditing(FDataSource && dsEditModes.Contains(FDataSource->GetState()) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value) UpdateRange();
  else FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  UpdateState();
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  // FEditing is refreshed by state notifications, so the answer reflects whether the dataset's
  // change has reached this link.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // Blocks re-entry; DataEvent also checks the flag, so field changes caused by UpdateData do not
  // come back as RecordChanged. It must be reset on an exception, or later updates would be
  // ignored.
  if (FUpdating) return;
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// Requires an attached dataset.
Integer TDataLink::MoveBy(Integer Distance) { return GetDataSet()->MoveBy(Distance); }

void TDataLink::UpdateRange() {
  TDataSet* D = GetDataSet();
  if (!D || !FActive) {
    FFirstRecord = 0;
    return;
  }
  // With 10 dataset buffers, a window of 5 and active record 7, Min is 3 and Max is 5, so a first
  // row of 0 becomes 3 and the window covers 3 to 7.
  Integer Min = D->FActiveRecord - FBufferCount + 1;
  if (Min < 0) Min = 0;
  Integer Max = D->FBufferCount - FBufferCount;
  if (Max < 0) Max = 0;
  if (Max > D->FActiveRecord) Max = D->FActiveRecord;
  if (FFirstRecord < Min) FFirstRecord = Min;
  if (FFirstRecord > Max) FFirstRecord = Max;
  // A window that runs past the filled buffers moves up to show as many records as it can.
  if (FFirstRecord != 0 && FFirstRecord + FBufferCount > D->FRecordCount) {
    // With 6 records, a window of 5 and first row 4, Best is 1, which shows rows 1 to 5. The Min
    // bound keeps the active record in view.
    Integer Best = D->FRecordCount - FBufferCount;
    if (Best < Min) Best = Min;
    if (Best < 0) Best = 0;
    if (Best < FFirstRecord) FFirstRecord = Best;
  }
}

Integer TDataLink::GetActiveRecord() const {
  TDataSet* D = GetDataSet();
  // In dsSetKey the link presents a single row, matching the count of 1 from GetRecordCount.
  if (!D || !FActive || D->GetState() == dsSetKey) return 0;
  return D->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(Integer Value) {
  TDataSet* D = GetDataSet();
  if (D && FActive && D->GetState() != dsSetKey) D->SetActiveRecordIndex(Value + FFirstRecord);
}

void TDataLink::SetBufferCount(Integer Value) {
  if (Value < 1) Value = 1;
  if (FBufferCount == Value) return;
  // Set before the dataset recounts; the window is then refitted to the resulting buffers.
  FBufferCount = Value;
  if (TDataSet* D = GetDataSet()) {
    if (D->GetActive()) D->UpdateBufferCount();
    UpdateRange();
  }
}

Integer TDataLink::GetRecordCount() const {
  TDataSet* D = GetDataSet();
  if (!D || !FActive) return 0;
  if (D->GetState() == dsSetKey) return 1;
  // With 6 records, first row 3 and a window of 5, the result is 3.
  Integer Result = D->FRecordCount - FFirstRecord;
  if (Result > FBufferCount) Result = FBufferCount;
  return Result < 0 ? 0 : Result;
}

bool TDataLink::GetBOF() const { return GetDataSet() && GetDataSet()->Bof(); }
bool TDataLink::GetEOF() const { return GetDataSet() && GetDataSet()->Eof(); }

void TDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      Integer Distance = 0;
      if (FDataSource->GetState() != dsSetKey) {
        // The records moved by Info rows within the dataset's buffers; follow them, then keep
        // the active record in view. What the window moved beyond that is the scroll.
        Integer Shifted = FFirstRecord + (Event == deDataSetScroll ? Integer(Info) : 0);
        FFirstRecord = Shifted;
        UpdateRange();
        // With a window of 5, first row 3 and Info -1, Shifted is 2. If the active record is 7,
        // the window returns to 3 and Distance is 1; if it is 6, the window stays at 2 and
        // Distance is 0.
        Distance = FFirstRecord - Shifted;
      }
      // By default all three end in RecordChanged(nullptr), so a link overriding just that method
      // still hears of them.
      if (Event == deDataSetChange) DataSetChanged();
      else if (Event == deDataSetScroll) DataSetScrolled(Distance);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      // Info is the address of the caller's field pointer, which lets an override change that
      // pointer.
      FocusControl(*reinterpret_cast<TField**>(Info));
      break;
    default:
      break;
  }
}

// The action is offered the data source, not the link or the dataset; false means it was not
// handled here.
bool TDataLink::ExecuteAction(TBasicAction* Action) {
  if (!FDataSource || !Action->HandlesTarget(FDataSource)) return false;
  Action->ExecuteTarget(FDataSource);
  return true;
}

bool TDataLink::UpdateAction(TBasicAction* Action) {
  if (!FDataSource || !Action->HandlesTarget(FDataSource)) return false;
  Action->UpdateTarget(FDataSource);
  return true;
}
