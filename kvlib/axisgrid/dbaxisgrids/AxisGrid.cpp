/*
 * Ties a dataset to the bars of a grid: the link turns dataset notices into grid calls, and the
 * layout pass turns fields into bars. The link tracks unsaved typing in FModified and calls
 * LinkActive, DataChanged, RecordChanged or UpdateData on the grid. Layout requests go through
 * LayoutChanged, which runs InternalLayout at once or, under a lock, sets a flag that the last
 * EndUpdate acts on. InternalLayout rebuilds the link's field map first and matches the bars to it
 * second. Typed text goes back through FEditText and FEditKeyValue, which UpdateData hands to the
 * selected bar.
 */
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "framework/DB.h"
#include "framework/classes/Reader.h"
#include "framework/classes/Writer.h"
#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/axisgrid/dbaxisgrids/LineParams.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/grids/gridskv/GridFinally.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"

namespace axisgridkv {

bool IsMemoType(TFieldType T) { return T == ftMemo || T == ftOraClob || T == ftWideMemo; }

}  // namespace axisgridkv

// ---- TAxisGridDataLinkKv ------------------------------------------------------------------------

TAxisGridDataLinkKv::TAxisGridDataLinkKv(TCustomDBAxisGridKv* AGrid) : FGrid(AGrid) { SetVisualControl(true); }

TAxisGridDataLinkKv::~TAxisGridDataLinkKv() { ClearMapping(); }

bool TAxisGridDataLinkKv::AddMapping(const String& FieldName) {
  if (FFieldCount >= GetMaxMapSize()) throw EInvalidGridOperationKv(STooManyColumns);
  TDataSet* DataSet = GetDataSet();
  TField* Field = nullptr;
  if (FSparseMap)
    Field = DataSet ? DataSet->FindField(FieldName) : nullptr;
  else if (DataSet)
    Field = DataSet->FieldByName(FieldName);
  AddMappingOf(Field, Field ? DataSet->GetFields()->IndexOf(Field) : -1);
  return true;
}

// Takes a field whose dataset index the caller already knows, which spares DefineFieldMap a search
// per field. FFieldMapSize is the allocated room and FFieldCount the slots in use; slots past the
// count mean nothing.
void TAxisGridDataLinkKv::AddMappingOf(TField* Field, Integer FieldIndex) {
  const Integer Bound = GetMaxMapSize();
  if (FFieldCount >= Bound) throw EInvalidGridOperationKv(STooManyColumns);
  if (FFieldMapSize == FFieldCount) {
    // The room starts at 8 and doubles, but goes straight to the bound once doubling would pass
    // it. With a bound of 100 the sizes run 8, 16, 32, 64, 100, because 64 is more than half of
    // 100.
    Integer NewSize = FFieldMapSize == 0 ? 8 : (FFieldMapSize > Bound / 2 ? Bound : FFieldMapSize * 2);
    if (NewSize < FFieldCount) NewSize = FFieldCount + 1;
    if (NewSize > Bound) NewSize = Bound;
    FFieldMap.resize(size_t(NewSize));
    FFieldMapSize = NewSize;
  }
  FFieldMap[size_t(FFieldCount)] = Field ? FieldIndex : -1;
  // The grid asks to be told when the field is freed; DropRemovedComponent then takes the pointer
  // out of the bars that still hold it.
  if (Field) FGrid->FreeNotification(Field);
  ++FFieldCount;
}

void TAxisGridDataLinkKv::ClearMapping() {
  FFieldMap.clear();
  FFieldMap.shrink_to_fit();
  FFieldMapSize = 0;
  FFieldCount = 0;
}

// Translates a slot of the map into the field's index in the dataset. A slot outside the map and a
// slot without a field both give -1, so callers need a single test.
Integer TAxisGridDataLinkKv::GetMappedIndex(Integer ColIndex) const {
  if (ColIndex < 0 || ColIndex >= FFieldCount) return -1;
  return FFieldMap[size_t(ColIndex)];
}

TField* TAxisGridDataLinkKv::GetFields(Integer I) {
  Integer Index = GetMappedIndex(I);
  if (Index < 0) return nullptr;
  TDataSet* DataSet = GetDataSet();
  // The map stores indexes, not pointers, so it can outlive a change of the field list. An index
  // past the present end gives nil instead of reading beyond the list.
  if (!DataSet || Index >= DataSet->GetFieldCount()) return nullptr;
  return DataSet->GetFields()->GetField(Index);
}

// True when the dataset makes its own fields, and also when there is no dataset. A sparse map with
// an unmatched slot turns the answer to false.
bool TAxisGridDataLinkKv::GetDefaultFields() {
  TDataSet* DataSet = GetDataSet();
  bool Result = DataSet ? DataSet->GetDefaultFields() : true;
  if (Result && FSparseMap)
    for (Integer I = 0; I < FFieldCount; ++I)
      if (FFieldMap[size_t(I)] < 0) return false;
  return Result;
}

// An inactive link keeps the bookmark it took last, since there is no record to mark.
void TAxisGridDataLinkKv::TakeLastBookmark() {
  if (GetActive() && GetDataSet()) FLastBookmark = GetDataSet()->GetBookmark();
}

void TAxisGridDataLinkKv::ActiveChanged() {
  FGrid->LinkActive(GetActive());
  FModified = false;
  TakeLastBookmark();
}

void TAxisGridDataLinkKv::DataEvent(TDataEvent Event, NativeInt Info) {
  // One notice may invalidate the whole grid several times (the data, the layout, the bars), each
  // time the grid and every child window: a round trip to the window system each. Once is enough.
  FGrid->BeginInvalidateBatch();
  // The guard closes the batch even when a handler raises; a batch left open would stay open for
  // later notices too.
  TGridFinallyKv BatchEnd([this] { FGrid->EndInvalidateBatch(); });
  TDataLink::DataEvent(Event, Info);
}

void TAxisGridDataLinkKv::DataSetChanged() {
  FGrid->DataChanged();
  FModified = false;
  TakeLastBookmark();
}

void TAxisGridDataLinkKv::DataSetScrolled(Integer Distance) {
  FGrid->Scroll(Distance);
  TakeLastBookmark();
}

// FLayoutFromDataset is true just while the grid lays out on the dataset's behalf. The earlier
// value is put back on both exits, so a nested call does not clear the flag for the outer one.
void TAxisGridDataLinkKv::LayoutChanged() {
  bool Saved = FGrid->FLayoutFromDataset;
  FGrid->FLayoutFromDataset = true;
  try {
    FGrid->LayoutChanged();
  } catch (...) {
    FGrid->FLayoutFromDataset = Saved;
    throw;
  }
  FGrid->FLayoutFromDataset = Saved;
  TDataLink::LayoutChanged();
}

// Field is passed by reference, and setting it to nil reports that this grid took the request.
// That happens when a bar shows the field, the selection really moved there and the grid got the
// focus; otherwise Field stays as it was.
void TAxisGridDataLinkKv::FocusControl(TField*& Field) {
  if (!Field) return;
  FGrid->SetSelectedField(Field);
  if (FGrid->GetSelectedField() == Field && FGrid->AcquireEditFocus()) {
    Field = nullptr;
    FGrid->ShowEditor();
  }
}

void TAxisGridDataLinkKv::EditingChanged() {
  if (GetDataSet() && GetDataSet()->GetState() == dsBrowse) FModified = false;
  FGrid->EditingChanged();
}

void TAxisGridDataLinkKv::RecordChanged(TField* Field) {
  FGrid->RecordChanged(Field);
  FModified = false;
}

// Writes the typed text to the dataset. Storing a value can set off further notices that lead back
// here, so FInUpdateData turns a nested call into a no-op; TLeave resets it on exceptions as well.
void TAxisGridDataLinkKv::UpdateData() {
  if (FInUpdateData || !GetActive()) return;
  FInUpdateData = true;
  struct TLeave {
    TAxisGridDataLinkKv* L;
    ~TLeave() { L->FInUpdateData = false; }
  } Leave{this};
  if (FModified) FGrid->UpdateData();
  // Reached when the write did not raise. After an exception this line is skipped, so the edit is
  // not marked as stored here.
  FModified = false;
}

// Drops what was typed. With unsaved text the grid treats the whole record as changed, which
// compares the editor's text with the field again and clears FModified; without it, ending the
// edit is enough.
void TAxisGridDataLinkKv::Reset() {
  if (FModified)
    RecordChanged(nullptr);
  else
    FGrid->CancelEditing();
}

void TAxisGridDataLinkKv::CheckBrowseMode() {
  // The state is noted before the inherited call, because EditingChanged on the grid later
  // compares it with the new state to recognise an edit that has ended.
  if (GetDataSet()) FLastDataSetState = GetDataSet()->GetState();
  TDataLink::CheckBrowseMode();
}

// ---- Creation and destruction --------------------------------------------------------------------

TCustomDBAxisGridKv::TCustomDBAxisGridKv(TComponent* AOwner) : TCustomGridKv(AOwner) {
  FAcquireFocus = true;
  FVisibleAxisBars = std::make_unique<TAxisBarsKvList>();
  FAllowedOperations = {alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv};
  SetRowCount(2);
  SetColCount(2);
  SetColor(clWindow);
  SetParentColor(false);
  FUserChange = true;
  FDefaultDrawing = true;
  FInterlinear = 4;
  FDummiFont = std::make_unique<TFont>();
  FDynProps = std::make_unique<TDynVarsKv>(this);
}

TCustomDBAxisGridKv::~TCustomDBAxisGridKv() {
  // Child windows and owned components go while the grid is whole; the data source is let go
  // before the bars and the link.
  Teardown();
  // With no source the link has nothing left to report while the objects below are freed. If no
  // link was ever made, this call returns early and creates none.
  SetDataSource(nullptr);
  FIntMemTable = nullptr;
  FColCellParamsKv.reset();
  FAxisBars.reset();
  FColumnDefValues.reset();
  FVisibleAxisBars.reset();
  FDataLink.reset();
  FDynProps.reset();
  FHintFont.reset();
  FDummiFont.reset();
}

TAxisBarDefValuesKv* TCustomDBAxisGridKv::CreateAxisBarDefValues() { return new TAxisBarDefValuesKv(this); }
TGridAxisBarsKv* TCustomDBAxisGridKv::CreateAxisBars() { return new TGridAxisBarsKv(this, TAxisBarKv::StaticClass()); }
TAxisColCellParamsKv* TCustomDBAxisGridKv::CreateColCellParams() { return new TAxisColCellParamsKv(); }

// Built on first use, like the other three objects below. A virtual factory called from the
// constructor would reach this class's version, not the one of a derived grid.
TGridAxisBarsKv* TCustomDBAxisGridKv::GetAxisBars() {
  if (!FAxisBars) FAxisBars.reset(CreateAxisBars());
  return FAxisBars.get();
}

TAxisBarDefValuesKv* TCustomDBAxisGridKv::GetAxisBarDefValues() {
  if (!FColumnDefValues) FColumnDefValues.reset(CreateAxisBarDefValues());
  return FColumnDefValues.get();
}

TAxisGridDataLinkKv* TCustomDBAxisGridKv::GetDataLink() {
  if (!FDataLink) FDataLink.reset(CreateDataLink());
  return FDataLink.get();
}

TAxisColCellParamsKv* TCustomDBAxisGridKv::GetColCellParams() {
  if (!FColCellParamsKv) FColCellParamsKv.reset(CreateColCellParams());
  return FColCellParamsKv.get();
}
TAxisGridDataLinkKv* TCustomDBAxisGridKv::CreateDataLink() { return new TAxisGridDataLinkKv(this); }

// ---- Side owner ----------------------------------------------------------------------------------

bool TCustomDBAxisGridKv::IsSidePropertyName(const String& PropertyName) { return PropertyName == L"DataSource"; }
bool TCustomDBAxisGridKv::CanSideOwnComponent(TComponent* AComponent) { return Is<TDataSource>(AComponent); }

// ---- Small queries --------------------------------------------------------------------------------

void TCustomDBAxisGridKv::GetMouseDownInfo(TPoint& Pos, Cardinal& Time) {
  Pos = ClientToScreen(FDownMousePos);
  Time = FDownMouseMessageTime;
  FDownMouseMessageTime = 0;
}

void TCustomDBAxisGridKv::GetCellDataRect(Integer ACol, Integer ARow, TRect& ARect) {
  GetCellContentRect(ACol, ARow, ARect);
}

TColor TCustomDBAxisGridKv::GetSelectionColor() { return GrayColor(clHighlight); }

TFont* TCustomDBAxisGridKv::GetTitleFont() {
  throw Exception(L"Write TCustomDBAxisGridKv.GetTitleFont in the inherited class");
}

void TCustomDBAxisGridKv::SetTitleFont(TFont*) {
  throw Exception(L"Write TCustomDBAxisGridKv.SetTitleFont in the inherited class");
}

// SetSelectedField ends here when it finds a bar, so selecting by field works in a derived grid
// that overrides this method.
void TCustomDBAxisGridKv::SetSelectedIndex(Integer) {
  throw Exception(L" TCustomDBAxisGridKv.SetSelectedIndex must be realized in the inherited class.");
}

void TCustomDBAxisGridKv::UpdateCellTextBoundsAtPos(const TPoint&) {
  throw Exception(L" UpdateCellTextBoundsAtPos must be realized in the inherited class.");
}

void TCustomDBAxisGridKv::UpdatePlaceBoxListForCell(Integer, Integer, TInCellPlaceBoxKv*) {
  throw Exception(L"Realize TCustomDBAxisGridKv.UpdatePlaceBoxListForCell in an inherited class");
}

bool TCustomDBAxisGridKv::IsFocusWithin() {
  if (!HandleAllocated()) return false;
  HWND Focus = GetFocus();
  // IsChild also accepts deeper descendants, so the focus in an editor inside the grid counts as
  // focus in the grid.
  return Focus && (Focus == GetHandle() || IsChild(GetHandle(), Focus));
}

bool TCustomDBAxisGridKv::IsWaitingClickMessage(LPARAM Value) {
  if (!HandleAllocated()) return false;
  MSG M;
  // PM_NOREMOVE leaves the message in the queue, so asking does not consume it. Its wParam must be
  // this grid's handle and its lParam the value asked for.
  return PeekMessageW(&M, GetHandle(), WM_USER, WM_USER, PM_NOREMOVE) && M.wParam == WPARAM(GetHandle()) &&
         M.lParam == Value;
}

void TCustomDBAxisGridKv::DoEditButtonClick() { DoEvent(FOnEditButtonClick, this); }

// Gives the current cell whatever bar is passed. RecordChanged repaints the row of this cell, so a
// grid that shows its bars in different rows needs an override.
TGridCoord TCustomDBAxisGridKv::GetAxisBarCell(TAxisBarKv*) { return FCurCell; }

void TCustomDBAxisGridKv::GetDatasetFieldList(TList* FieldList) {
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  if (!DataSet) return;
  // Appends to the list without emptying it first, and takes hidden fields too, unlike
  // DefineFieldMap.
  for (Integer I = 0; I < DataSet->GetFieldCount(); ++I) FieldList->Add(DataSet->GetFields()->GetField(I));
}

void TCustomDBAxisGridKv::AdjustCellContentRect(TRect& ARect, bool Right, bool Bottom) {
  if (Right) ARect.Right += 2;
  if (Bottom) ARect.Bottom += 2;
}

void TCustomDBAxisGridKv::UpdateSelectionActive() {
  Invalidate();
  FSelectionActive = IsFocusWithin();
}

// ---- Locks -----------------------------------------------------------------------------------------

void TCustomDBAxisGridKv::BeginUpdate() {
  // The outermost block starts with no request pending, so a leftover flag cannot cause a layout
  // at its end.
  if (FUpdateLock == 0) FLayoutChangedInUpdateLock = false;
  ++FUpdateLock;
}

// The last level runs one layout however many requests came in while locked. A call without a
// matching BeginUpdate does not take the counter below zero.
void TCustomDBAxisGridKv::EndUpdate() {
  if (FUpdateLock > 0) --FUpdateLock;
  if (FUpdateLock == 0 && FLayoutChangedInUpdateLock && !GetDestroying()) {
    LayoutChanged();
    FLayoutChangedInUpdateLock = false;
  }
}

// A layout block is an update block too, so LayoutChanged calls inside it just set the flag. The
// outermost level also puts the bars' collection into its own update state.
void TCustomDBAxisGridKv::BeginLayout() {
  BeginUpdate();
  if (FLayoutLock == 0) GetAxisBars()->BeginUpdate();
  ++FLayoutLock;
}

void TCustomDBAxisGridKv::EndLayout() {
  if (FLayoutLock == 0) return;
  struct TClose {
    TCustomDBAxisGridKv* G;
    // The destructor may throw because EndUpdate can run a layout; without noexcept(false) an
    // exception from it would end the program. Being a destructor, it closes the block even when
    // InternalLayout raises.
    ~TClose() noexcept(false) {
      if (G->FLayoutLock == 1) {
        G->GetAxisBars()->EndUpdate();
        // Requests made during the block are served by the pass that just ran. Clearing the flag
        // after the bars' EndUpdate and before the grid's keeps EndUpdate from laying out a second
        // time.
        G->FLayoutChangedInUpdateLock = false;
      }
      if (G->FLayoutLock > 0) --G->FLayoutLock;
      G->EndUpdate();
      if (!G->GetDestroying()) G->UpdateBoundaries();
    }
  };
  TClose Close{this};
  // Runs while the lock is still 1, so a BeginLayout and EndLayout pair inside the pass goes to 2
  // and back and does not start another pass.
  if (FLayoutLock == 1) InternalLayout();
}

// Closes a block without running InternalLayout itself. A LayoutChanged recorded inside the block
// is still honoured by EndUpdate once the last lock goes.
void TCustomDBAxisGridKv::EndLayoutQuiet() {
  if (FLayoutLock <= 0) return;
  if (FLayoutLock == 1) GetAxisBars()->EndUpdate();
  --FLayoutLock;
  EndUpdate();
}

bool TCustomDBAxisGridKv::TryBeginLayout() {
  if (FUpdateLock == 0 && FLayoutLock == 0) {
    BeginLayout();
    return true;
  }
  return false;
}

// With no lock held the layout happens before this returns. Otherwise the caller must not count on
// the bars matching the fields until the outer block has ended.
void TCustomDBAxisGridKv::LayoutChanged() {
  if (TryBeginLayout())
    EndLayout();
  else if (FUpdateLock > 0)
    FLayoutChangedInUpdateLock = true;
}

void TCustomDBAxisGridKv::EndLayoutDeferred() {
  if (HandleAllocated()) {
    MSG M;
    // One message is enough, because the pass it triggers covers every change made until then.
    // Without a window handle nothing is posted.
    if (!PeekMessageW(&M, GetHandle(), WM_DEFERREDLAYOUTKV, WM_DEFERREDLAYOUTKV, PM_NOREMOVE))
      PostMessageW(GetHandle(), WM_DEFERREDLAYOUTKV, GetDeferredLayoutParam(), 0);
  }
  EndLayoutQuiet();
  EndUpdate();
}

void TCustomDBAxisGridKv::WMDeferredLayout(TMessage&) {
  if (TryBeginLayout())
    EndLayout();
  else
    EndLayoutDeferred();
}

// Many bars can ask for a refill in a row; the look into the queue reduces them to one message,
// and the caches are refilled when it is dispatched, not in the caller's stack.
void TCustomDBAxisGridKv::RequestLookupCacheRefill() {
  if (!HandleAllocated() || GetDestroying()) return;
  MSG M;
  if (!PeekMessageW(&M, GetHandle(), WM_LOOKUPCACHEREFILLKV, WM_LOOKUPCACHEREFILLKV, PM_NOREMOVE))
    PostMessageW(GetHandle(), WM_LOOKUPCACHEREFILLKV, 0, 0);
}

void TCustomDBAxisGridKv::WMLookupCacheRefill(TMessage&) {
  if (GetDestroying()) return;
  bool Refilled = false;
  TGridAxisBarsKv* Bars = GetAxisBars();
  // The loop does not stop at the first refilled bar: each bar's cache gets its turn, and the
  // repaint follows once at the end.
  for (Integer I = 0; I < Bars->GetCount(); ++I)
    if (Bars->GetAxisBar(I)->GetLookupParams()->RefillStaleCache()) Refilled = true;
  if (Refilled) Invalidate();
}

void TCustomDBAxisGridKv::Loaded() {
  TCustomGridKv::Loaded();
  LayoutChanged();
  EndLayoutDeferred();
}

// ---- The layout pass -------------------------------------------------------------------------------

void TCustomDBAxisGridKv::InternalLayout() {
  // While the grid is loading the bars are still being read and must not be rebuilt; Loaded asks
  // for the layout afterwards.
  if (GetLoading() || GetDestroying()) return;
  // This pass does the work of a deferred one still in the queue, so that message is taken out.
  if (HandleAllocated()) RemovePendingMessage(GetHandle(), WM_DEFERREDLAYOUTKV);
  LockPaint();
  struct TUnlock {
    TCustomDBAxisGridKv* G;
    ~TUnlock() { G->UnlockPaint(); }
  } Unlock{this};

  TGridAxisBarsKv* Bars = GetAxisBars();
  // A default bar followed by a stored one: the default bars go.
  bool SeenDefault = false;
  // Default, default, stored becomes just the stored bar, and the collection then counts as
  // customized. Stored followed by default is left alone. Deleting from the end keeps the indexes
  // still to be visited valid.
  for (Integer I = 0; I < Bars->GetCount(); ++I) {
    if (!Bars->GetAxisBar(I)->GetStored()) {
      SeenDefault = true;
    } else if (SeenDefault) {
      for (Integer J = Bars->GetCount() - 1; J >= 0; --J)
        if (!Bars->GetAxisBar(J)->GetStored()) Bars->Delete(J);
      break;
    }
  }

  // A dataset that is going away lends no fields any more: its bars stay unbound.
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  bool Active = GetDataLink()->GetActive() && DataSet && !DataSet->GetComponentState().Contains(csDestroying);
  // AddMapping appends, so the old slots must go before the map is defined again. When the dataset
  // is not usable the map stays empty.
  GetDataLink()->ClearMapping();
  if (Active) DefineFieldMap();

  if (Bars->GetState() == csCustomized) {
    // Skipped in one case: the link is active but its dataset is being destroyed, whose fields
    // must not be bound again.
    if (Active || !GetDataLink()->GetActive()) BindAxisBarsToFields();
  } else {
    // A closed dataset that makes its own fields has none to show, so its bars go. In the other
    // branch, a dataset that is closed but has persistent fields leaves the map empty, and that
    // removes the bars as well.
    if (!Active && GetDataLink()->GetDefaultFields()) {
      Bars->Clear();
    } else {
      // The fields of the map, found by pointer so that the pass stays linear in the fields.
      std::unordered_map<TField*, Integer> Mapped;
      for (Integer I = 0; I < GetDataLink()->GetFieldCount(); ++I)
        if (TField* F = GetDataLink()->GetFields(I)) Mapped.emplace(F, I);
      for (Integer J = Bars->GetCount() - 1; J >= 0; --J) {
        TField* F = Bars->GetAxisBar(J)->GetField();
        if (!F || !Mapped.count(F)) Bars->Delete(J);
      }
    }
    if (Bars->BuildsBarsPerField()) {
      Integer N = GetDataLink()->GetFieldCount();
      // With nothing to show the grid still gets one bar without a field, so it is not left
      // without bars.
      if (N == 0 && Bars->GetCount() == 0) N = 1;
      // Each field's bar found through an index, so that the pass stays linear in the fields;
      // the bars placed so far are exactly those before position I.
      std::unordered_map<TField*, TAxisBarKv*> BarOfField;
      // When two bars show the same field, emplace keeps the first one.
      for (Integer J = 0; J < Bars->GetCount(); ++J)
        if (TField* F = Bars->GetAxisBar(J)->GetField()) BarOfField.emplace(F, Bars->GetAxisBar(J));
      std::unordered_set<TAxisBarKv*> Placed;
      for (Integer I = 0; I < N; ++I) {
        TField* F = GetDataLink()->GetFields(I);
        TAxisBarKv* Bar = nullptr;
        if (F) {
          auto It = BarOfField.find(F);
          if (It != BarOfField.end() && !Placed.count(It->second)) Bar = It->second;
          if (!Bar) {
            Bar = Bars->AddDefaultBar();
            Bar->SetField(F);
          }
        } else {
          Bar = Bars->AddDefaultBar();
        }
        Placed.insert(Bar);
        // Fields A, B, C with bars C, A: A moves to 0, giving A, C; a new bar for B is added at
        // the end and moves to 1, giving A, B, C; C is then already at 2. A bar in its place is
        // not touched.
        if (Bars->GetAxisBar(I) != Bar) Bar->SetIndex(I);
      }
    } else if (!Bars->KeepsDefaultBars()) {
      Bars->Clear();
      for (Integer I = 0; I < GetDataLink()->GetFieldCount(); ++I) Bars->AddDefaultBar()->SetField(GetDataLink()->GetFields(I));
    } else if (Bars->GetCount() == 0) {
      Bars->AddDefaultBar();
    }
  }
  // The list does not own its bars and may point to ones deleted above, so it must not survive the
  // pass.
  FVisibleAxisBars->Clear();
}

// Fills an empty map and needs a dataset, which InternalLayout has checked. Stored bars name their
// fields, so each bar gets a slot, matched or not.
void TCustomDBAxisGridKv::DefineFieldMap() {
  if (GetAxisBars()->GetState() == csCustomized) {
    GetDataLink()->SetSparseMap(true);
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) GetDataLink()->AddMapping(GetAxisBars()->GetAxisBar(I)->GetFieldName());
  } else {
    GetDataLink()->SetSparseMap(false);
    TDataSet* DataSet = GetDataLink()->GetDataSet();
    // By position: a name lookup per field would make the map quadratic in the fields.
    for (Integer I = 0; I < DataSet->GetFieldCount(); ++I) {
      TField* F = DataSet->GetFields()->GetField(I);
      // Hidden fields take no slot, so slots and field indexes drift apart: with the middle one of
      // three fields hidden the map is 0, 2, and slot 1 leads to field 2.
      if (F->GetVisible() && !F->GetComponentState().Contains(csDestroying)) GetDataLink()->AddMappingOf(F, I);
    }
  }
}

void TCustomDBAxisGridKv::BindAxisBarsToFields() {
  for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(I);
    // A closed dataset with persistent fields can still be bound to. If it makes its own fields
    // they are gone once it closes, so the bars drop their pointers.
    if (GetDataLink()->GetActive() || !GetDataLink()->GetDefaultFields())
      Bar->BindField();
    else
      Bar->SetField(nullptr);
  }
}

// ---- Data source --------------------------------------------------------------------------------------

TDataSource* TCustomDBAxisGridKv::GetDataSource() { return FDataLink ? FDataLink->GetDataSource() : nullptr; }

bool TCustomDBAxisGridKv::DataSetActive() {
  return GetDataLink()->GetActive() && GetDataLink()->GetDataSet() && GetDataLink()->GetDataSet()->GetActive();
}

void TCustomDBAxisGridKv::SetDataSource(TDataSource* Value) {
  // GetDataSource creates no link, so clearing a source that was never set ends here without
  // building one.
  if (Value == GetDataSource()) return;
  TComponent* OldSideOwned = nullptr;
  TComponent* NewSideOwned = nullptr;
  bool Designing = GetComponentState().Contains(csDesigning) && !GetLoading();
  if (Designing) {
    ISideOwnedComponentKv* Intf = nullptr;
    TDataSource* Old = GetDataLink()->GetDataSource();
    // A source this grid owns on the side must be freed when it is replaced; a new source without
    // a side parent is adopted below. Both apply at design time alone.
    if (Old && Supports(Old, Intf) && Intf->IsSideParentedBy(this)) OldSideOwned = Old;
    if (Value && Supports(Value, Intf) && Intf->IsSideParentedBy(nullptr)) NewSideOwned = Value;
  }
  if (OldSideOwned && !GetDestroying()) {
    String Q = L"Component \"" + OldSideOwned->GetName() + L"\" belongs to \"" + GetName() + L"\"" +
               L"and will be deleted if DataSource property is assigned by a new component or nil." + L"\r\n" +
               L"Do you want to assign new component to the DataSource property and delete \"" +
               OldSideOwned->GetName() + L"\" ?";
    // A refusal leaves both sources as they are: the new one is the user's, not ours to free.
    if (MessageDlg(Q, mtConfirmation, mbYesNo, 0) != mrYes) return;
  }
  try {
    GetDataLink()->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
  } catch (...) {
    delete NewSideOwned;
    throw;
  }
  if (NewSideOwned) {
    ISideOwnedComponentKv* Intf = nullptr;
    if (Supports(NewSideOwned, Intf)) Intf->SetSideParent(this);
  }
  // Freed last, when the link already points to the new source. For a source that was not owned
  // this deletes nil, which does nothing.
  delete OldSideOwned;
}

// ---- Link reactions ------------------------------------------------------------------------------------

void TCustomDBAxisGridKv::LinkActive(bool Value) {
  if (GetDestroying()) return;
  // The editor is closed before the layout, which may delete the bar it is editing. In the other
  // direction the editor opens after the layout, when the bars exist.
  if (!Value) HideEditor();
  LayoutChanged();
  if (Value && CanReshowEditor() && GetOptions().Contains(goAlwaysShowEditorKv)) ShowEditor();
  if (!GetLoading()) GetAxisBars()->ActiveChanged();
}

void TCustomDBAxisGridKv::EditingChanged() {
  if (GetDestroying() || !GetDataLink()->GetDataSet()) return;
  // Reacts when an edit ends, whether it was stored or given up. Nil tells each bar that no single
  // field is meant.
  if (GetDataLink()->GetDataSet()->GetState() == dsBrowse && GetDataLink()->GetLastDataSetState() == dsEdit)
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) GetAxisBars()->GetAxisBar(I)->FieldDataChanged(nullptr);
}

// A field limits the repaint to the rows of its bars; nil stands for the whole record. The second
// half then checks the open editor against the selected field.
void TCustomDBAxisGridKv::RecordChanged(TField* Field) {
  if (!HandleAllocated()) return;
  if (Field) {
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
      TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(I);
      Bar->FieldDataChanged(Field);
      if (Bar->GetField() == Field) InvalidateRow(GetAxisBarCell(Bar).Y);
    }
  } else {
    InvalidateCurrentRecord();
  }
  // Builds the text in the form the editor would hold: memo text, the display text of a key pick
  // list, or the bar's edit text. Comparing it with FEditText leaves the editor alone when the
  // change came from its own typing.
  TField* Selected = GetSelectedField();
  if ((!Field || Field == Selected) && Selected) {
    TAxisBarKv* Bar = FindFieldColumn(Selected->GetFieldName());
    String Current;
    if (axisgridkv::IsMemoType(Selected->GetDataType()) && FDrawMemoText)
      Current = AdjustLineBreaks(Selected->GetAsString());
    else if (Bar && Bar->GetBarType() == ctKeyPickList)
      Current = Bar->DisplayText();
    else if (Bar)
      Current = Bar->EditText();
    else
      Current = Selected->GetText();
    if (Current != FEditText) {
      InvalidateEditor();
      if (TInplaceEdit* Editor = GetInplaceEditor()) Editor->Deselect();
    }
  }
}

// Sends the typed text, and for lookups and key lists the chosen key, to the selected bar. The
// link calls this while FModified is set.
void TCustomDBAxisGridKv::UpdateData() {
  Integer Index = GetSelectedIndex();
  if (Index < 0 || Index >= GetAxisBars()->GetCount()) return;
  TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(Index);
  TDBLookupDataKv* Lookup = Bar->GetLookupParams();
  if (Lookup->GetLookupActive()) {
    // Text typed without a chosen key: its key is taken from the list, which the handler may
    // first extend.
    TDataSet* List = GetListDataSet(Bar);
    if ((VarIsEmpty(FEditKeyValue) || VarIsNull(FEditKeyValue)) && !FEditText.empty() && Bar->GetOnNotInList() && List) {
      const String DisplayName = Lookup->GetLookupDisplayFieldName(), Keys = Lookup->GetLookupKeyFieldNames();
      Variant Key;
      // The list is searched first, so the handler runs just for text without a match. If it
      // accepts, the search is repeated to pick up a row it may have added; if that fails too, the
      // key stays empty and the key fields are cleared below.
      bool Found = LookupListKeyOfText(List, DisplayName, FEditText, Keys, Key);
      if (!Found) {
        bool Accept = false;
        Bar->GetOnNotInList()(Bar, FEditText, Accept);
        Found = Accept && LookupListKeyOfText(List, DisplayName, FEditText, Keys, Key);
      }
      if (Found) FEditKeyValue = Key;
    }
    TFieldsArrKv Keys;
    Lookup->GetKeyFields(Keys);
    // The dataset is put into edit mode after this test, so key fields that cannot be changed do
    // not start an edit.
    if (FieldsArrCanModify(Keys)) {
      GetDataLink()->Edit();
      // No key clears every key field (a Null cannot be spread over several).
      bool NoKey = VarIsEmpty(FEditKeyValue) || VarIsNull(FEditKeyValue);
      Bar->UpdateDataValues(FEditText, NoKey ? Variant(EmptyParam) : FEditKeyValue, false);
    }
    return;
  }
  if (!GetSelectedField()) {
    // A bar without a field still receives the text and decides itself what to do with it.
    Bar->UpdateDataValues(FEditText, FEditText, true);
    return;
  }
  switch (Bar->GetBarType()) {
    case ctPickList:
      if (Bar->GetOnNotInList() && Bar->LocatePickList(FEditText, false) == -1) {
        bool Recheck = false;
        Bar->GetOnNotInList()(Bar, FEditText, Recheck);
      }
      Bar->UpdateDataValues(FEditText, FEditText, true);
      break;
    case ctKeyPickList:
      // The list maps keys to texts, so the key goes into the field here, where the other kinds
      // pass the text as the value.
      Bar->UpdateDataValues(FEditText, FEditKeyValue, false);
      break;
    default:
      Bar->UpdateDataValues(FEditText, FEditText, true);
      break;
  }
}

// ---- Selection and lookup by field -----------------------------------------------------------------------

TField* TCustomDBAxisGridKv::GetSelectedField() {
  Integer Index = GetSelectedIndex();
  if (Index < 0 || Index >= GetAxisBars()->GetCount()) return nullptr;
  return GetAxisBars()->GetAxisBar(Index)->GetField();
}

void TCustomDBAxisGridKv::SetSelectedField(TField* Value) {
  if (!Value) return;
  // The first bar showing the field wins. A field that no bar shows leaves the selection where it
  // is, which FocusControl checks afterwards.
  for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I)
    if (GetAxisBars()->GetAxisBar(I)->GetField() == Value) {
      SetSelectedIndex(I);
      return;
    }
}

TAxisBarKv* TCustomDBAxisGridKv::FindFieldColumn(const String& FieldName) {
  for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I)
    if (CompareTextLocale(GetAxisBars()->GetAxisBar(I)->GetFieldName(), FieldName) == 0) return GetAxisBars()->GetAxisBar(I);
  return nullptr;
}

// For callers that cannot go on without the bar: a missing name raises, where FindFieldColumn
// returns nil.
TAxisBarKv* TCustomDBAxisGridKv::GetFieldAxisBars(const String& FieldName) {
  TAxisBarKv* Bar = FindFieldColumn(FieldName);
  if (!Bar) throw EInvalidGridOperationKv(Format(KvLibLanguageConsts()->GetFieldNameNotFound(), {FieldName}));
  return Bar;
}

// ---- Editor -------------------------------------------------------------------------------------------

void TCustomDBAxisGridKv::ShowEditor() { TCustomGridKv::ShowEditor(); }
void TCustomDBAxisGridKv::HideEditor() { TCustomGridKv::HideEditor(); }
void TCustomDBAxisGridKv::InvalidateEditor() {
  auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetInplaceEditor());
  if (!Editor) {
    TCustomGridKv::InvalidateEditor();
    return;
  }
  Editor->SetReadOnlyStored(false);
  bool OldLock = Editor->GetLockCloseList();
  // Refreshing the editor could close its open drop-down list, so closing is locked for the
  // duration. The former lock is restored on both exits, which keeps a lock set by an outer
  // caller.
  if (Editor->GetDroppedDown()) Editor->SetLockCloseList(true);
  try {
    TCustomGridKv::InvalidateEditor();
  } catch (...) {
    Editor->SetLockCloseList(OldLock);
    throw;
  }
  Editor->SetLockCloseList(OldLock);
}

// The text is just remembered; it reaches the dataset when the link calls UpdateData.
void TCustomDBAxisGridKv::SetEditText(Integer, Integer, const String& Value) { FEditText = Value; }

// The data grid gives the real text.
String TCustomDBAxisGridKv::GetEditText(Integer, Integer) { return L"Must be rewrited in the inherited class"; }

// ---- Properties --------------------------------------------------------------------------------------

void TCustomDBAxisGridKv::SetDrawGraphicData(bool Value) {
  if (FDrawGraphicData == Value) return;
  FDrawGraphicData = Value;
  LayoutChanged();
}

void TCustomDBAxisGridKv::SetDrawMemoText(bool Value) {
  if (FDrawMemoText == Value) return;
  FDrawMemoText = Value;
  LayoutChanged();
}

void TCustomDBAxisGridKv::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  Invalidate();
  // While properties are being read the grid is incomplete, so the button height and the data are
  // left for later.
  if (!GetComponentState().Contains(csReading)) {
    EditButtonHeightChanged();
    DataChanged();
  }
}

void TCustomDBAxisGridKv::SetAllowedOperations(TDBGridKvAllowedOperations Value) {
  if (FAllowedOperations == Value) return;
  FAllowedOperations = Value;
  // Goes through the link and not straight to the grid, so the layout runs with FLayoutFromDataset
  // set.
  if (!GetDestroying()) GetDataLink()->LayoutChanged();
}

// ---- Components going away, scaling, fonts -------------------------------------------------------------------

void TCustomDBAxisGridKv::DropRemovedComponent(TComponent* AComponent) {
  bool IsMenu = Is<TPopupMenu>(AComponent);
  bool IsImages = Is<TCustomImageList>(AComponent);
  auto* Source = dynamic_cast<TDataSource*>(AComponent);
  auto* Field = dynamic_cast<TField*>(AComponent);
  if (IsMenu)
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
      TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(I);
      if (Bar->GetPopupMenu() == AComponent) Bar->SetPopupMenu(nullptr);
      if (Bar->GetTitle()->GetPopupMenu() == AComponent) Bar->GetTitle()->SetPopupMenu(nullptr);
    }
  if (IsImages)
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I)
      if (GetAxisBars()->GetAxisBar(I)->GetImageList() == AComponent) GetAxisBars()->GetAxisBar(I)->SetImageList(nullptr);
  if (Source) {
    // Several bars can share one list source, so the loop does not stop at the first match. The
    // same source may also feed the grid itself, which is tested separately.
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
      TColumnDropDownBoxKv* Box = GetAxisBars()->GetAxisBar(I)->GetDropDownBox();
      if (Box->GetListSource() == Source) Box->SetListSource(nullptr);
    }
    if (Source == GetDataSource()) SetDataSource(nullptr);
  }
  if (Field) {
    TDataSet* DataSet = GetDataLink()->GetDataSet();
    bool Direct = DataSet && DataSet->ControlsDisabled();
    // A dataset that is going away frees its fields one by one: the bars only let go of them.
    // A layout now would bind the bars to the fields still waiting (whose removal would lay out
    // again) or delete a bar this loop still holds.
    bool Going = (DataSet && DataSet->GetComponentState().Contains(csDestroying)) ||
                 Field->GetComponentState().Contains(csDestroying);
    // The bars are collected before any is changed, so one layout block covers them all and none
    // is opened when no bar holds the field.
    std::vector<TAxisBarKv*> Marked;
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
      TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(I);
      if (Bar->GetFieldRef() != Field) continue;
      // With controls disabled the dataset wants no reactions yet, so the bar lets go of the field
      // outside any layout block.
      if (Direct && !Going)
        Bar->SetField(nullptr);
      else
        Marked.push_back(Bar);
    }
    if (!Marked.empty()) {
      BeginLayout();
      try {
        for (TAxisBarKv* Bar : Marked) Bar->SetField(nullptr);
      } catch (...) {
        EndLayoutQuiet();
        throw;
      }
      if (Going)
        EndLayoutQuiet();
      else if (!DataSet || DataSet->ControlsDisabled())
        EndLayoutDeferred();
      else
        EndLayout();
    }
  }
}

void TCustomDBAxisGridKv::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGridKv::Notification(AComponent, Operation);
  // Both objects are tested directly because their getters would create them. Early in the grid's
  // life and late in its destruction there are no bars to clean up.
  if (Operation == opRemove && FAxisBars && FDataLink) DropRemovedComponent(AComponent);
}

void TCustomDBAxisGridKv::ChangeScale(Integer M, Integer D, bool IsDpiChange) {
  // Equal factors change nothing. Otherwise bars with a font of their own are scaled here; the
  // rest have no assigned height to adjust.
  if (M != D) {
    GetAxisBars()->BeginUpdate();
    struct TEnd {
      TCollection* C;
      ~TEnd() { C->EndUpdate(); }
    } End{GetAxisBars()};
    for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
      TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(I);
      if (Bar->GetAssignedValues().Contains(cvFont))
        Bar->GetFont()->SetHeight(MulDiv(Bar->GetFont()->GetHeight(), M, D));
      if (Bar->GetAssignedValues().Contains(cvTitleFont))
        Bar->GetTitle()->GetFont()->SetHeight(MulDiv(Bar->GetTitle()->GetFont()->GetHeight(), M, D));
    }
  }
  TCustomGridKv::ChangeScale(M, D, IsDpiChange);
}

void TCustomDBAxisGridKv::CMFontChanged(TMessage& Message) {
  TCustomGridKv::CMFontChanged(Message);
  TAxisGridLayoutBlockKv Block(this);
  for (Integer I = 0; I < GetAxisBars()->GetCount(); ++I) {
    GetAxisBars()->GetAxisBar(I)->GetFont();
    GetAxisBars()->GetAxisBar(I)->GetTitle()->RefreshDefaultFont();
  }
}

// ---- Streaming -------------------------------------------------------------------------------------

void TCustomDBAxisGridKv::DefineProperties(TFiler* Filer) {
  TCustomGridKv::DefineProperties(Filer);
  TGridAxisBarsKv* Bars = GetAxisBars();
  // A form that inherits from another writes its bars if they differ from the ancestor's. Without
  // an ancestor just customized bars are written, because default ones are made again from the
  // fields.
  bool WriteBars;
  if (auto* Ancestor = dynamic_cast<TCustomDBAxisGridKv*>(Filer->GetAncestor()))
    WriteBars = Ancestor->GetAxisBars()->GetState() != Bars->GetState() ||
                !CollectionsEqual(Bars, Ancestor->GetAxisBars());
  else
    WriteBars = Bars->GetState() == csCustomized;
  Filer->DefineProperty(GetAxisBarsPropertyName(), {this, &TCustomDBAxisGridKv::ReadAxisBars},
                        {this, &TCustomDBAxisGridKv::WriteAxisBars}, WriteBars);
  Filer->DefineProperty(L"DesignInfoCollection", {this, &TCustomDBAxisGridKv::ReadDesignInfo},
                        {this, &TCustomDBAxisGridKv::WriteDesignInfo},
                        FDesignInfoCollection && FDesignInfoCollection->GetCount() > 0);
}

void TCustomDBAxisGridKv::ReadAxisBars(TReader* Reader) {
  // The bars in the stream replace those present instead of being added to them.
  GetAxisBars()->Clear();
  Reader->CheckValue(vaCollection);
  Reader->ReadCollection(GetAxisBars());
}

void TCustomDBAxisGridKv::WriteAxisBars(TWriter* Writer) { Writer->WriteCollection(GetAxisBars()); }

void TCustomDBAxisGridKv::ReadDesignInfo(TReader* Reader) {
  // Design information has no holder at run time: it is read past.
  if (!FDesignInfoCollection) {
    // Skipping the value moves the reader to the next property; returning without it would leave
    // the collection's data to be read as something else.
    Reader->SkipValue();
    return;
  }
  Reader->CheckValue(vaCollection);
  Reader->ReadCollection(FDesignInfoCollection.get());
}

void TCustomDBAxisGridKv::WriteDesignInfo(TWriter* Writer) { Writer->WriteCollection(FDesignInfoCollection.get()); }
