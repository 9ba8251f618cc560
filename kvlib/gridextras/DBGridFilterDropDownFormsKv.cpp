/*
 * Runs the commands of a grid column's filter drop-down through one form shared by all grids. The
 * unit's start hands GetDBGridFilterDropDownForm to the grid, which names a column through
 * SetFilterColumn before an opening. The form's menu buttons each hold a pointer to one of the
 * shared command rows; a click closes the form and calls Execute on that row. The row finds its
 * way back to the form through the owner of the check list, and from there to the column and grid,
 * which GetColumn checks again each time.
 */
#include "kvlib/gridextras/DBGridFilterDropDownFormsKv.h"

#include <algorithm>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/gridextras/DBGridKvSimpleFilterDlg.h"

// Published by name, so that the form's resource can bind its create event to the method; the two
// names have to agree.
PUBLISHED_DEF(TDBGridFilterDropDownForm) { METHOD(CustomDropDownFormKvCreate); }

namespace DBGridFilterDropDownFormsKv {

TComponentRef<TDBGridFilterDropDownForm>& Shared() {
  // A local static is built on the first call, so the reference does not depend on the order in
  // which files are initialized.
  static TComponentRef<TDBGridFilterDropDownForm> Form;
  return Form;
}

// The shared command rows: sort up, sort down, clear all, clear the column, the dialog. They live as
// long as the program: the shared form's buttons keep them beyond the grid unit's end.
TDDFormListboxItemKvSort* SortUpItem = nullptr;
TDDFormListboxItemKvSort* SortDownItem = nullptr;
TDDFormListboxItemKvSpec* ClearFilterItem = nullptr;
TDDFormListboxItemKvSpec* ClearColumnFilterItem = nullptr;
TDDFormListboxItemKvSpec* DialogItem = nullptr;
// Its one object builds the rows during static initialization. The form copies the pointers when
// it is created, so it must be created after that.
struct TRows {
  TRows() {
    SortUpItem = new TDDFormListboxItemKvSort(smUpKv);
    SortDownItem = new TDDFormListboxItemKvSort(smDownKv);
    ClearFilterItem = new TDDFormListboxItemKvSpec(ptFilterSpecItemClearFilter);
    ClearColumnFilterItem = new TDDFormListboxItemKvSpec(ptFilterSpecItemClearColumnFilter);
    DialogItem = new TDDFormListboxItemKvSpec(ptFilterSpecItemDialog);
  }
  ~TRows() {
    delete SortUpItem;
    delete SortDownItem;
    delete ClearFilterItem;
    delete ClearColumnFilterItem;
    delete DialogItem;
    SortUpItem = SortDownItem = nullptr;
    ClearFilterItem = ClearColumnFilterItem = DialogItem = nullptr;
  }
} Rows;

// Works for a list box owned by the form itself, as FFilterList is. Any other sender gives null,
// and the Execute methods then do nothing.
TDBGridFilterDropDownForm* TDDFormFilterPopupListboxItemKv::FormOf(TCustomListboxKv* Sender) {
  return Sender ? dynamic_cast<TDBGridFilterDropDownForm*>(Sender->GetOwner()) : nullptr;
}

void StartUnit() {
  RegisterClasses({TPanel::StaticClass(), TButton::StaticClass()});
  // The name is looked up first, so that a second start does not register the class again.
  if (!GetClass(TDBGridFilterDropDownForm::StaticClass()->ClassName()))
    RegisterClass(TDBGridFilterDropDownForm::StaticClass());
  if (!DBGridFilterDropDownFormProc) DBGridFilterDropDownFormProc = &GetDBGridFilterDropDownForm;
}

void EndUnit() {
  // The address is compared so that a routine the program installed itself stays in place.
  if (DBGridFilterDropDownFormProc == &GetDBGridFilterDropDownForm) DBGridFilterDropDownFormProc = nullptr;
}

}  // namespace DBGridFilterDropDownFormsKv

TCustomDropDownFormKv* GetDBGridFilterDropDownForm() {
  auto& Form = DBGridFilterDropDownFormsKv::Shared();
  if (!Form) {
    // F owns the form until AfterConstruction has returned: if that throws, the form is deleted
    // and the shared reference stays empty, so the next call tries again.
    std::unique_ptr<TDBGridFilterDropDownForm> F(new TDBGridFilterDropDownForm(Application));
    F->AfterConstruction();
    Form = F.release();
  }
  return Form;
}

// ---- Command rows -----------------------------------------------------------------------------

void TDDFormListboxItemKvSort::Execute(TCustomListboxKv* Sender, Integer, const TPoint&, TShiftState) {
  TDBGridFilterDropDownForm* Form = FormOf(Sender);
  TColumnKv* Column = Form ? Form->GetColumn() : nullptr;
  TCustomDBGridKv* Grid = Form ? Form->GetGrid() : nullptr;
  if (!Column || !Grid) return;
  // The marker has to be set before the grid is told, since SortMarkingChanged gets no argument
  // that carries the new state.
  Column->GetTitle()->SetSortMarker(FSortState);
  Grid->SortMarkingChanged();
}

void TDDFormListboxItemKvSpec::Execute(TCustomListboxKv* Sender, Integer, const TPoint&, TShiftState) {
  TDBGridFilterDropDownForm* Form = FormOf(Sender);
  TColumnKv* Column = Form ? Form->GetColumn() : nullptr;
  TCustomDBGridKv* Grid = Form ? Form->GetGrid() : nullptr;
  if (!Column || !Grid) return;
  switch (FType) {
    case DBGridFilterDropDownFormsKv::ptFilterSpecItemClearFilter:
      Grid->ClearFilter();
      Grid->InternalApplyFilter();
      break;
    case DBGridFilterDropDownFormsKv::ptFilterSpecItemClearColumnFilter:
      Column->GetSTFilter()->SetExpressionStr(String());
      Grid->InternalApplyFilter();
      break;
    case DBGridFilterDropDownFormsKv::ptFilterSpecItemDialog:
      // Unlike the clearing commands, an accepted dialog filters at once only when the grid's
      // filter has InstantApply on.
      if (ExecuteDBGridKvSimpleFilterDialog(Column) && Grid->GetSTFilter()->GetInstantApply())
        Grid->InternalApplyFilter();
      // Focus goes back to the grid whether the dialog was accepted or not, provided the grid can
      // take it and its form is showing.
      if (TCustomForm* GridForm = GetParentForm(Grid); Grid->CanFocus() && GridForm && GridForm->GetVisible())
        Grid->SetFocus();
      break;
    case DBGridFilterDropDownFormsKv::ptFilterApply:
      Column->GetSTFilter()->SetExpressionFromListItems(Form->GetBaseList(), Form->GetListValuesCheckingState());
      Grid->InternalApplyFilter();
      break;
  }
}

// ---- Menu buttons -----------------------------------------------------------------------------

void TDBGridMenuButtonKv::Paint() {
  TMenuButtonKv::Paint();
  if (FSortState == smNoneKv || IsLine()) return;
  const TRect R = GetClientRect();
  const Integer Side = R.Height();
  const bool RightToLeft = GetParent() && GetParent()->UseRightToLeftAlignment();
  // The marker gets a square as wide as the button is high, at the reading start. For a client
  // area of 200 by 22 that is 0 to 22 from left to right, and 178 to 200 from right to left.
  DrawSortMarker(RightToLeft ? TRect(R.Right - Side, R.Top, R.Right, R.Bottom)
                             : TRect(R.Left, R.Top, R.Left + Side, R.Bottom));
}

void TDBGridMenuButtonKv::DrawSortMarker(const TRect& ARect) {
  auto* Form = dynamic_cast<TDBGridFilterDropDownForm*>(FDropDownForm);
  TCustomDBGridKv* Grid = Form ? Form->GetGrid() : nullptr;
  // GetGrid is null whenever GetColumn is, so past this test the column used below is present too.
  if (!Grid || !Grid->GetStyle()) return;
  TDBGridKvStyle* Style = Grid->GetStyle();
  const TSortMarkerStyleKv MarkerStyle = Grid->TitleParams()->GetSortMarkerStyle();
  const TSize Size = Style->GetSortMarkerSize(GetCanvas(), MarkerStyle);
  // Centres the marker in the square: a marker 8 wide and 6 high in a 22 by 22 square at the
  // origin starts at 7, 8.
  const Integer L = ARect.Left + (ARect.Width() - Size.cx) / 2, T = ARect.Top + (ARect.Height() - Size.cy) / 2;
  Style->DrawSortMarker(GetCanvas(), MarkerStyle, Form->GetColumn(), FSortState, false,
                        TRect(L, T, L + Size.cx, T + Size.cy));
}

// ---- The form ---------------------------------------------------------------------------------

TDBGridFilterDropDownForm::TDBGridFilterDropDownForm(TComponent* AOwner) : TFilterDropDownForm(AOwner) {}

TDBGridFilterDropDownForm::~TDBGridFilterDropDownForm() {
  auto& Form = DBGridFilterDropDownFormsKv::Shared();
  // Without this the shared reference would still name the dying form. A form that is not the
  // shared one leaves the reference alone.
  if (Form == this) Form = nullptr;
}

void TDBGridFilterDropDownForm::SetFilterColumn(TColumnKv* Column) {
  FColumn = Column;
  FColumnGrid = Column ? Column->GetGrid() : nullptr;
}

TColumnKv* TDBGridFilterDropDownForm::GetColumn() const {
  // FColumn is a plain pointer and the column may have been freed since the opening, so it is
  // compared as an address and never followed here. The search runs on each call; a caller should
  // not keep the result across changes to the columns.
  TCustomDBGridKv* Grid = FColumnGrid;
  if (!FColumn || !Grid) return nullptr;
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I) == FColumn) return FColumn;
  return nullptr;
}

TCustomDBGridKv* TDBGridFilterDropDownForm::GetGrid() const { return GetColumn() ? FColumnGrid.Get() : nullptr; }

void TDBGridFilterDropDownForm::CustomDropDownFormKvCreate(TObject* Sender) {
  TFilterDropDownForm::CustomDropDownFormKvCreate(Sender);
  struct TEntry {
    TDBGridMenuButtonKv** Field;
    TCustomListboxItemKv* Item;
    TSortMarkerKv Sort;
    bool Line;
  };
  // The order of the entries is the order on the form and has to match the list in
  // RealignControls. Field points at the member that receives the button, so one loop can fill
  // them all.
  const TEntry Entries[] = {
      {&FSortButton1, DBGridFilterDropDownFormsKv::SortUpItem, smUpKv, false},
      {&FSortButton2, DBGridFilterDropDownFormsKv::SortDownItem, smDownKv, false},
      {&FLineMenuButton1, nullptr, smNoneKv, true},
      {&FClearFilterButton, DBGridFilterDropDownFormsKv::ClearFilterItem, smNoneKv, false},
      {&FClearColumnFilterButton, DBGridFilterDropDownFormsKv::ClearColumnFilterItem, smNoneKv, false},
      {&FCustomFilterButton, DBGridFilterDropDownFormsKv::DialogItem, smNoneKv, false},
      {&FLineMenuButton2, nullptr, smNoneKv, true},
  };
  Integer Top = 0;
  for (const TEntry& E : Entries) {
    auto* B = TComponent::Create<TDBGridMenuButtonKv>(this);
    *E.Field = B;
    B->SetDropDownForm(this);
    B->SetCaptionMargin(FLeftMargin);
    B->SetParent(this);
    B->SetBounds(0, Top, GetClientWidth(), E.Line ? 5 : FMenuItemHeight);
    B->SetAnchors(TAnchors{akLeft, akTop, akRight});
    // Separators get neither an action item nor a click handler.
    if (E.Line) {
      B->SetCaption(L"-");
      B->SetEnabled(false);
    } else {
      B->SetActionItem(E.Item);
      B->SetSortState(E.Sort);
      B->SetOnClick({this, &TDBGridFilterDropDownForm::MenuButtonClick});
    }
    // Adds the height the button really has. With a menu item height of 20 the tops are 0, 20, 40,
    // 45, 65, 85 and 105; RealignControls stacks them again later.
    Top += B->GetHeight();
  }
  UpdateCommandCaptions();
}

void TDBGridFilterDropDownForm::UpdateCommandCaptions() {
  // The texts are fetched anew on each call, so that WMSettingChange can bring in changed ones.
  // The tests allow a call before the buttons are made.
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  if (FSortButton1) FSortButton1->SetCaption(T->GetSTFilterListItem_SortingByAscend());
  if (FSortButton2) FSortButton2->SetCaption(T->GetSTFilterListItem_SortingByDescend());
  if (FClearFilterButton) FClearFilterButton->SetCaption(T->GetSTFilterListItem_ClearFilter());
  if (FClearColumnFilterButton) FClearColumnFilterButton->SetCaption(T->GetSTFilterListItem_ClearFilterInColumn());
  if (FCustomFilterButton) FCustomFilterButton->SetCaption(T->GetSTFilterListItem_CustomFilter());
}

void TDBGridFilterDropDownForm::WMSettingChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateCommandCaptions();
  if (bOk) bOk->SetCaption(KvLibLanguageConsts()->GetOKButtonKv());
  if (bCancel) bCancel->SetCaption(KvLibLanguageConsts()->GetCancelButtonKv());
}

void TDBGridFilterDropDownForm::MenuButtonClick(TObject* Sender) {
  auto* Button = dynamic_cast<TMenuButtonKv*>(Sender);
  TCustomListboxItemKv* Item = Button ? Button->GetActionItem() : nullptr;
  if (!Item) return;
  // Closed first, with Cancel: the ticks are not applied and the command works on the grid as is.
  SetModalResult(mrCancel);
  Close();
  // The row finds the column through FFilterList, so closing must leave FColumn set. The -1 says
  // that no list row was clicked.
  Item->Execute(FFilterList, -1, TPoint(0, 0), TShiftState());
}

void TDBGridFilterDropDownForm::RealignControls() {
  TFilterDropDownForm::RealignControls();
  // The base class may realign before CustomDropDownFormKvCreate has made the buttons.
  if (!FSortButton1) return;
  TCustomDBGridKv* Grid = GetGrid();
  const bool Sorting =
      Grid && Grid->GetOptionsKv().Contains(dghAutoSortMarking) && GetColumn()->GetTitle()->GetTitleButton();
  // The commands stack from the top of the area inside the border, the width of the form.
  const TRect Area = GetControlClientRect();
  Integer Top = Area.Top;
  for (TDBGridMenuButtonKv* B : {FSortButton1, FSortButton2, FLineMenuButton1, FClearFilterButton,
                                 FClearColumnFilterButton, FCustomFilterButton, FLineMenuButton2}) {
    // Without sorting, both sort buttons and the line under them go, and the rest move up because
    // hidden buttons add nothing to Top.
    const bool Shown = Sorting || (B != FSortButton1 && B != FSortButton2 && B != FLineMenuButton1);
    B->SetVisible(Shown);
    if (!Shown) continue;
    B->SetBounds(Area.Left, Top, Area.Width(), B->GetHeight());
    Top += B->GetHeight();
  }
  // FLineMenuButton2 is always shown, so its place is current. With items 20 high and an area top
  // of 1, the search box lands at 116 with sorting and at 71 without.
  const Integer SearchTop = FLineMenuButton2->GetTop() + FLineMenuButton2->GetHeight() + 5;
  FSearchEdit->SetTop(SearchTop);
  const Integer ListTop = SearchTop + FSearchEdit->GetHeight() + 5;
  // The list takes what is left above Panel1; a form too low for it gives height 0, not a negative
  // one.
  FFilterList->SetBounds(FFilterList->GetLeft(), ListTop, FFilterList->GetWidth(),
                         std::max(0, Panel1->GetTop() - 5 - ListTop));
}

bool TDBGridFilterDropDownForm::CanResize(Integer& NewWidth, Integer& NewHeight) {
  const bool Result = TFilterDropDownForm::CanResize(NewWidth, NewHeight);
  if (FFilterList && HandleAllocated() && FFilterList->HandleAllocated()) {
    const Integer RowHeight = std::max(1, FFilterList->GetItemHeight());
    // The list's client height at the offered form height, as the list grows with the form. With a
    // form of 400, a list of 200 and 410 offered, Extra is 210; rows of 17 leave 6 over, so 404 is
    // returned and 12 rows fit.
    const Integer Extra = NewHeight + FFilterList->GetClientHeight() - GetHeight();
    // The second remainder is for a negative Extra, for which % gives a negative result in C++: -5
    // with rows of 17 becomes 12, so the height is never raised.
    NewHeight -= ((Extra % RowHeight) + RowHeight) % RowHeight;
  }
  return Result;
}

void DBGridFilterDropDownFormsKvStartup() { DBGridFilterDropDownFormsKv::StartUnit(); }

void DBGridFilterDropDownFormsKvShutdown() { DBGridFilterDropDownFormsKv::EndUnit(); }
