#pragma once
// The search panel tests' parts: a panel control that answers the master-control hooks against
// its grid (as the accessories' grid panel does, without the hit count), the factory swap that
// makes every grid of a test take it, and a grid over the records "Abc", "Abd" and "Xyz".

#include <vector>

#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridtest {

class TGridSearchPanelControl : public TSearchPanelControlKv {
  DECLARE_CLASS(TGridSearchPanelControl, TSearchPanelControlKv)
 public:
  explicit TGridSearchPanelControl(TComponent* AOwner)
      : TSearchPanelControlKv(AOwner), FGrid(dynamic_cast<TCustomDBGridKv*>(AOwner)) {}

  bool CancelSearchFilterEnable() override { return FGrid->GetSearchPanelMode(); }
  bool GetMasterControlSearchEditMode() override { return FGrid->GetSearchPanelMode(); }
  void SetMasterControlSearchEditMode(bool Value) override { FGrid->SetSearchPanelMode(Value); }
  bool OptionsButtonVisible() override { return !Settings()->GetOptionsPopupMenuItems().Empty(); }
  bool FilterButtonVisible() override { return Settings()->GetFilterEnabled(); }
  bool FilterEnabled() override { return Settings()->GetFilterEnabled(); }
  bool FilterOnTyping() override { return Settings()->GetFilterOnTyping(); }
  void AcquireMasterControlFocus() override { FGrid->AcquireEditFocus(); }
  void FindEditorUserChanged() override {
    TSearchPanelControlKv::FindEditorUserChanged();
    const String Text = GetFindEditor()->GetText();
    Settings()->SetSearchingTextInternal(Text);
    if (Settings()->GetOnSearchEditChange()) Settings()->GetOnSearchEditChange()(FGrid);
    const bool Filtering = Settings()->GetFilterEnabled() && Settings()->GetFilterOnTyping();
    if (!Text.empty()) {
      if (Filtering) ApplySearchFilter();
      MasterControlRestartFind();
    } else if (Filtering) {
      ClearSearchFilter();
    }
  }
  void MasterControlApplySearchFilter() override { FGrid->SetSearchFilter(GetFindEditor()->GetText()); }
  void MasterControlCancelSearchEditorMode() override {
    Settings()->SetSearchingText(GetFindEditor()->GetText());
    SetMasterControlSearchEditMode(false);
    ClearSearchFilter();
  }
  void MasterControlFindNext() override { Settings()->FindNext(); }
  void MasterControlFindPrev() override { Settings()->FindPrev(); }
  void MasterControlRestartFind() override { Settings()->RestartFind(0); }
  void MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift) override {
    if (Settings()->GetOnSearchEditKeyDown()) Settings()->GetOnSearchEditKeyDown()(GetFindEditor(), Key, Shift);
  }
  void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key) override {
    if (Settings()->GetOnSearchEditKeyPress()) Settings()->GetOnSearchEditKeyPress()(GetFindEditor(), Key);
  }
  void MasterControlProcessFindEditorKeyUp(Word& Key, TShiftState Shift) override {
    if (Settings()->GetOnSearchEditKeyUp()) Settings()->GetOnSearchEditKeyUp()(GetFindEditor(), Key, Shift);
  }
  bool CanPerformSearchActionInMasterControl() override {
    TDataSource* Source = FGrid->GetDataSource();
    return Source && Source->GetState() != dsInactive;
  }
  void ClearSearchFilter() override { FGrid->CancelSearchFilter(); }
  void GetPaintColors(TColor& FromColor, TColor& ToColor) override {
    FromColor = FGrid->GetColor();
    ToColor = FGrid->GetFixedColor();
  }

 private:
  TDBGridSearchPanelKv* Settings() const { return FGrid->GetSearchPanel(); }
  TCustomDBGridKv* FGrid;
};

// While it lives, every grid made takes a TGridSearchPanelControl.
struct TGridSearchPanelFactoryScope {
  TDBGridSearchPanelControlFactory Saved = DBGridSearchPanelControlFactory;
  TGridSearchPanelFactoryScope() {
    DBGridSearchPanelControlFactory = [](TCustomDBGridKv* Grid) -> TSearchPanelControlKv* {
      return TComponent::Create<TGridSearchPanelControl>(Grid);
    };
  }
  ~TGridSearchPanelFactoryScope() { DBGridSearchPanelControlFactory = Saved; }
};

// The grid fixture with the answering panel, over "Abc", "Abd" and "Xyz" (NAME), the first
// current; the NAME column is the selected one.
struct TSearchGridFixture {
  TGridSearchPanelFactoryScope Factory;
  TDBGridKvFixture F;
  TSearchGridFixture() {
    while (!F.DS->IsEmpty()) F.DS->Delete();
    F.DS->AppendRecord({1, L"Abc", 1.0, EncodeDate(2024, 1, 1)});
    F.DS->AppendRecord({2, L"Abd", 2.0, EncodeDate(2024, 1, 2)});
    F.DS->AppendRecord({3, L"Xyz", 3.0, EncodeDate(2024, 1, 3)});
    F.DS->First();
    F.Customize({L"NAME", L"ID"});
    F.Grid->SetSelectedIndex(0);
  }
  TCustomDBGridKv* Grid() const { return F.Grid; }
  TDBGridSearchPanelKv* Settings() const { return F.Grid->GetSearchPanel(); }
  TSearchPanelControlKv* Control() const { return F.Grid->GetSearchPanelControl(); }
  String Name() const { return F.DS->FieldByName(L"NAME")->GetAsString(); }
};

// One call of the center's LocateText as its OnLocateText handler sees it.
struct TLocateCall {
  String Text;
  TLocateTextOptionsKv Options;
  TLocateTextDirectionKv Direction;
  TLocateTextMatchingKv Matching;
  TLocateTextTreeFindRangeKv TreeFindRange;
};

// Records the grid center's text searches (answering Found) while it lives.
struct TLocateRecorder {
  TDBGridKvCenter* Center;
  std::vector<TLocateCall> Calls;
  bool Found = false;
  explicit TLocateRecorder(TCustomDBGridKv* Grid) : Center(Grid->GetDBGridCenter()) {
    Center->SetOnLocateText([this](TCustomDBGridKv*, const String&, const String& Text, TLocateTextOptionsKv Options,
                                   TLocateTextDirectionKv Direction, TLocateTextMatchingKv Matching,
                                   TLocateTextTreeFindRangeKv Range) {
      Calls.push_back({Text, Options, Direction, Matching, Range});
      return Found;
    });
  }
  ~TLocateRecorder() { Center->SetOnLocateText(nullptr); }
};

}  // namespace dbgridtest
