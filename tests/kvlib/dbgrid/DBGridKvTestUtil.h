#pragma once
// The data grid tests' fixture: a form holding a TDBGridKv over the framework tests' array
// dataset (ID integer, NAME text, PRICE float, CREATED date), with the grid unit started; and an
// in-memory table stand-in that counts what the grid asks of it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/kvlib/axisgrid/MemTableFakeTestUtil.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

namespace dbgridtest {

// The grid with the protected parts the tests reach.
// Every shown child window of Grid with room to paint (its bars; Except aside) is left to repaint.
// Of a scroll-bar panel that is its bar: the panel repaints only what changed, and the changes
// that call for this check all move the bar.
inline void ExpectShownChildrenToRepaint(TDBGridKv* Grid, TControl* Except = nullptr) {
  Integer Bars = 0;
  for (Integer I = 0; I < Grid->GetControlCount(); ++I) {
    TWinControl* Child = dynamic_cast<TWinControl*>(Grid->GetControl(I));
    if (auto* Panel = dynamic_cast<TGridScrollBarPanelControlKv*>(Child); Panel && Panel != Except)
      Child = Panel->GetScrollBar();
    // (A bar without room has nothing to paint.)
    if (!Child || Child == Except || !Child->HandleAllocated() || !IsWindowVisible(Child->GetHandle()) ||
        Child->GetWidth() == 0 || Child->GetHeight() == 0)
      continue;
    ++Bars;
    EXPECT_TRUE(GetUpdateRect(Child->GetHandle(), nullptr, FALSE)) << I;
  }
  EXPECT_GT(Bars, 0);
}

class TTestDBGridKv : public TDBGridKv {
  DECLARE_CLASS(TTestDBGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  using TCustomDBGridKv::ColMoved;
  using TCustomDBGridKv::DoExit;
  using TCustomDBGridKv::ReadState;
  using TCustomDBGridKv::CanEditShow;
  using TCustomDBGridKv::CanEditModify;
  using TCustomDBGridKv::CanEditAcceptChar;
  TMemTableFilterItemKv*& FilterObj() { return FFilterObj; }
  bool& SuppressDataSetChanged() { return FSuppressDataSetChanged; }
  Integer& StdDefaultRowHeight() { return FStdDefaultRowHeight; }
  Integer InplaceEditorButtonWidth() const { return FInplaceEditorButtonWidth; }
  Integer InplaceEditorButtonHeight() const { return FInplaceEditorButtonHeight; }
  TGridOptionsKv DesignOptionsBoost() const { return FDesignOptionsBoost; }
  IMemTableKv* IntMemTable() const { return FIntMemTable; }
  TGroupDataTreeNodeKv*& CurGroupDataNode() { return FCurGroupDataNode; }
  using TCustomDBGridKv::DoMouseWheelDown;
  using TCustomDBGridKv::DoMouseWheelUp;
  using TCustomDBGridKv::FlatChanged;
  // What the position keeping remembered.
  const TBookmark& LockedBookmark() const { return FLockedBookmark; }
  Integer LookedOffset() const { return FLookedOffset; }
  Integer LookedTopPos() const { return FLookedTopPos; }
  bool UpdatingDataRowHeightsNeeded() const { return FUpdatingDataRowHeightsNeeded; }
  bool& FilterEditMode() { return FFilterEditMode; }
  // The columns the editors and the hot tracking hold by address.
  TColumnKv* FilterEditColumn() const { return FFilterEditColumn; }
  TEditButtonsBoxKv* EditButtonsBoxIfMade() const { return FEditButtonsBox; }
  TAxisBarKv* HotTrackAxisBar() const { return FHotTrackAxisBar; }
  using TCustomDBGridKv::CanSelectCell;
  // The in-title filter list's column and group level.
  TColumnKv*& InTitleFilterListboxColumn() { return FInTitleFilterListboxColumn; }
  TGridDataGroupLevelKv*& InTitleFilterListboxGroupLevel() { return FInTitleFilterListboxGroupLevel; }
  // Timer scrolling and the window messages.
  bool& DataTracking() { return FDataTracking; }
  TPoint& DownMousePos() { return FDownMousePos; }
  TShiftState& MouseShift() { return FMouseShift; }
  TDBGridKvState& GridKvState() { return FDBGridKvState; }
  Integer TimerInterval() const { return FTimerInterval; }
  using TCustomDBGridKv::GridTimerTick;
  using TCustomDBGridKv::VertScroll;
  using TCustomDBGridKv::GetHitTestCursor;
  using TCustomDBGridKv::SetColWidth;
};

// Starts the grid unit for one test and ends it afterwards (counted, so tests may nest it).
struct TDBGridKvUnit {
  TDBGridKvUnit() { DBGridKvStartup(); }
  ~TDBGridKvUnit() { DBGridKvShutdown(); }
};

// Records without numbers (the vertical scroll bar then has five places).
class TUnsequencedDataSet : public TArrayDataSet {
 public:
  using TArrayDataSet::TArrayDataSet;
  bool IsSequenced() override { return false; }
};

inline void AddTestFields(TDataSet* DS) {
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  DS->GetFieldDefs()->Add(L"PRICE", ftFloat);
  DS->GetFieldDefs()->Add(L"CREATED", ftDate);
}

inline void AddTestRecords(TDataSet* DS) {
  DS->AppendRecord({1, L"Elma", 2.5, EncodeDate(2024, 1, 15)});
  DS->AppendRecord({2, L"Armut", 4.0, EncodeDate(2024, 2, 20)});
  DS->AppendRecord({3, L"Ayva", 6.25, EncodeDate(2024, 3, 25)});
  DS->First();
}

// Asks the grid for its hint at client point P.
inline THintInfo AskHint(TCustomDBGridKv* Grid, const TPoint& P) {
  THintInfo Info;
  Info.HintControl = Grid;
  Info.CursorPos = P;
  Info.CursorRect = Grid->GetClientRect();
  Info.HintPos = Grid->ClientToScreen(P);
  Info.HintStr = L"grid hint";
  Grid->Perform(CM_HINTSHOW, 0, LPARAM(&Info));
  return Info;
}

// A component's stream as text.
inline String StreamText(TComponent* C) {
  TMemoryStream Bin;
  Bin.WriteComponent(C);
  Bin.SetPosition(0);
  TStringStream Text(L"");
  ObjectBinaryToText(&Bin, &Text);
  return Text.GetDataString();
}

// The grid on a form with its window made, over the test dataset (open, three records).
struct TDBGridKvFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TTestDBGridKv* Grid;

  explicit TDBGridKvFixture(bool Connect = true)
      : DS(new TArrayDataSet(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTestDBGridKv(Form.Form)) {
    AddTestFields(DS);
    DS->Open();
    AddTestRecords(DS);
    Source->SetDataSet(DS);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    if (Connect) Grid->SetDataSource(Source);
  }
  TDBGridColumnsKv* Columns() const { return Grid->GetColumns(); }
  TColumnKv* Column(Integer I) const { return Columns()->GetColumn(I); }
  std::vector<String> ColumnFields() const {
    std::vector<String> R;
    for (Integer I = 0; I < Columns()->GetCount(); ++I) R.push_back(Column(I)->GetFieldName());
    return R;
  }
  std::vector<String> DataSetFields() const {
    std::vector<String> R;
    for (Integer I = 0; I < DS->GetFieldCount(); ++I) R.push_back(DS->GetFields()->GetField(I)->GetFieldName());
    return R;
  }
  // Stored columns on the given fields, in order.
  void Customize(std::initializer_list<const wchar_t*> Fields) {
    Columns()->BeginUpdate();
    Columns()->Clear();
    for (const wchar_t* F : Fields) Columns()->Add()->SetFieldName(F);
    Columns()->EndUpdate();
    Grid->LayoutChanged();
  }
  bool Go(Integer Id) { return DS->Locate(L"ID", Id, {}); }
};

// An array dataset answering the in-memory table's interface, counting the receivers and extra
// filters the grid registers and drops.
class TCountingMemTable : public axisgridtest::TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  void RegisterEventReceiver(TObject* Receiver) override {
    ++Registered;
    Receivers.push_back(Receiver);
  }
  void UnregisterEventReceiver(TObject* Receiver) override {
    ++Unregistered;
    std::erase(Receivers, Receiver);
  }
  bool DeleteExtraFilter(TMemTableFilterItemKv* Item) override {
    DeletedFilters.push_back(Item);
    return true;
  }
  Integer Registered = 0;
  Integer Unregistered = 0;
  std::vector<TObject*> Receivers;
  std::vector<TMemTableFilterItemKv*> DeletedFilters;
};

using gridtest::CaughtMessage;

}  // namespace dbgridtest
