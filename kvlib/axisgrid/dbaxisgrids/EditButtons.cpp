// The bar's edit buttons: the visible extra buttons and the main button's visibility, which the
// bar's ButtonStyle reads and writes.

#include "kvlib/axisgrid/dbaxisgrids/EditButtons.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/CellButtons.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace editbuttonskv {
// Used both as the starting shortcut of the extra buttons and as their published default; the two
// must stay equal for the default to be left out when writing.
constexpr TShortCut AltDown = 0x8028;
}

// ---- A bar's button ----------------------------------------------------------------------------------

TAxisBarEditButtonKv::TAxisBarEditButtonKv(TCollection* Collection) : TEditButtonKv(Collection) {
  // The main button comes here without a collection and sets its bar itself. A button in a
  // collection must find a bar as the collection's owner, or construction fails.
  if (!Collection) return;
  auto* Buttons = dynamic_cast<TEditButtonsKv*>(Collection);
  FAxisBar = dynamic_cast<TAxisBarKv*>(Buttons ? Buttons->GetOwner() : nullptr);
  if (!FAxisBar) RaiseInvalidCast();
}

// The stored bar wins; the collection is asked only when none is stored. A button with neither
// answers null, so callers outside a collection have to test the result.
TAxisBarKv* TAxisBarEditButtonKv::GetAxisBar() const {
  if (FAxisBar || !GetCollection()) return FAxisBar;
  auto* Buttons = dynamic_cast<TEditButtonsKv*>(GetCollection());
  auto* Bar = dynamic_cast<TAxisBarKv*>(Buttons ? Buttons->GetOwner() : nullptr);
  if (!Bar) RaiseInvalidCast();
  return Bar;
}

void TAxisBarEditButtonKv::SetAutoFade(bool Value) {
  // Changed is raised for a real change only, which keeps repeated assignments quiet.
  if (FAutoFade == Value) return;
  FAutoFade = Value;
  Changed();
}

// The base class copies the common part first, and a source that is not a bar's button stops
// there.
void TAxisBarEditButtonKv::Assign(TPersistent* Source) {
  TEditButtonKv::Assign(Source);
  auto* Src = dynamic_cast<TAxisBarEditButtonKv*>(Source);
  if (!Src) return;
  SetAutoFade(Src->FAutoFade);
  // The default action and the background time are copied only when the source has them stored.
  // Otherwise the target keeps what it had instead of turning the source's implied value into an
  // explicit one.
  if (Src->IsDefaultActionStored()) SetDefaultAction(Src->GetDefaultAction());
  if (Src->GetDrawBackTimeStored()) SetDrawBackTime(Src->GetDrawBackTime());
  GetDropDownFormParams()->Assign(Src->GetDropDownFormParams());
}

TDropDownFormCallParamsKv* TAxisBarEditButtonKv::CreateDropDownFormParams() {
  // The parameters hold a pointer back to this button and reach the bar and its field through it,
  // so they must not be used after the button is gone.
  return new TAxisBarDropDownFormCallParamsKv(this);
}

void TAxisBarEditButtonKv::InCellDraw(TCanvas* Canvas, const TGridCoord& Cell, const TGridCoord&, TAxisBarKv* AxisBar,
                                      const TRect& AreaRect, TAxisColCellParamsKv*, TInCellPlaceBoxKv* PlaceBox) {
  TCustomDBAxisGridKv* Grid = AxisBar->GetGrid();
  if (!Grid) return;
  TRect ButtonRect = PlaceBox->GetCtrlClientRect();
  // The place box keeps its rectangles relative to the cell area. With an area starting at 100 and
  // a button at 4, the button is drawn from 104, and the mouse test below needs that shifted
  // rectangle as well.
  OffsetRect(ButtonRect, AreaRect.Left, AreaRect.Top);
  TRect Area = PlaceBox->GetAreaRect();
  OffsetRect(Area, AreaRect.Left, AreaRect.Top);
  // Zero means no fading; the grid works out the amount for this cell only when AutoFade is on.
  Integer Fade = FAutoFade ? Grid->GetEditButtonAutoFade(Cell.X, Cell.Y) : 0;
  bool Hot = Grid->IsMouseInRect(ButtonRect);
  bool DrawBack = false;
  Integer Transparency = 0;
  // With edbtAlwaysKv the background is drawn every time and fades unless the mouse is over the
  // button. With edbtWhenHotKv it appears under the mouse alone, and with edbtNeverKv not at all;
  // both leave the transparency at 0.
  switch (GetDrawBackTime()) {
    case edbtAlwaysKv:
      DrawBack = true;
      Transparency = Hot ? 0 : Fade;
      break;
    case edbtWhenHotKv: DrawBack = Hot; break;
    case edbtNeverKv: break;
  }
  // The place box and the cell must both match, so a press in one row does not show in another row
  // that draws the same box. The two up-down styles are left out of this whole-button pressed
  // state.
  bool Pressed = Grid->GetMouseDownInCellPlaceBox() == PlaceBox && Grid->GetMouseDownCell() == Cell &&
                 GetStyle() != ebsUpDownKv && GetStyle() != ebsAltUpDownKv;
  Grid->PaintCellButton(AxisBar, Canvas, GetStyle(), ButtonRect, Area, Pressed, Hot, Grid->GetFlat(),
                        Grid->GetDataLink()->GetActive(), clDefault, GetGlyph(), Transparency,
                        GetImages() ? GetImages()->GetNormalImages() : nullptr,
                        GetImages() ? GetImages()->GetNormalIndex() : -1, DrawBack, String(), nullptr);
}

PUBLISHED_DEF(TAxisBarEditButtonKv) { PROP(AutoFade).Default(true); }

// Visibility and shortcut are set here to the same values that are published as defaults below, so
// an untouched button writes neither.
TAxisBarVisibleEditButtonKv::TAxisBarVisibleEditButtonKv(TCollection* Collection) : TAxisBarEditButtonKv(Collection) {
  SetVisible(true);
  FShortCut = editbuttonskv::AltDown;
}

PUBLISHED_DEF(TAxisBarVisibleEditButtonKv) {
  PROP(ShortCut).Stored(&TEditButtonKv::IsShortCutStored).Default(editbuttonskv::AltDown);
  PROP(Visible).Stored(&TEditButtonKv::IsVisibleStored).Default(true);
}

// ---- Main button -------------------------------------------------------------------------------------

TAxisBarMainEditButtonKv::TAxisBarMainEditButtonKv(TAxisBarKv* AxisBar)
    : TAxisBarEditButtonKv(static_cast<TCollection*>(nullptr)) {
  // The bar is given directly because there is no collection to find it through. It also answers
  // the read-only question for the button's drop-down form, through IsDropDownReadOnly.
  FAxisBar = AxisBar;
  if (AxisBar)
    GetDropDownFormParams()->SetOnCheckDataIsReadOnly(
        TCheckDataIsReadOnlyEventKv(AxisBar, &TAxisBarKv::IsDropDownReadOnly));
}

// Answers whether the button shows while nobody has set Visible. The tests run from the lookup to
// the drop-down form, and the first that holds decides. A read-only pick list fails its own test
// but still shows a button when a drop-down form is given; a ctDataList bar shows one even when
// read-only.
bool TAxisBarMainEditButtonKv::DefaultVisible() const {
  if (!FAxisBar) return false;
  if (FAxisBar->GetLookupParams()->GetLookupActive()) return true;
  TAxisBarKvType Type = FAxisBar->GetBarType();
  if ((Type == ctPickList || Type == ctKeyPickList) && !FAxisBar->GetReadOnly()) return true;
  if (Type == ctDataList) return true;
  if (TField* F = FAxisBar->GetField()) {
    TFieldType T = F->GetDataType();
    if ((T == ftDate || T == ftDateTime || T == ftTimeStamp) && !FAxisBar->GetReadOnly()) return true;
  }
  TDropDownFormCallParamsKv* Params = GetDropDownFormParams();
  return Params && (Params->GetDropDownForm() || !Params->GetDropDownFormClassName().empty());
}

void TAxisBarMainEditButtonKv::SetVisible(bool Value) {
  // The value alone is not enough to return early: the first assignment must be recorded even if
  // it equals the current one, since it ends the following of DefaultVisible.
  if (FVisibleStored && FVisible == Value) return;
  FVisibleStored = true;
  FVisible = Value;
  Changed();
}

void TAxisBarMainEditButtonKv::SetVisibleStored(bool Value) {
  if (FVisibleStored == Value) return;
  // Switching either way first takes over the default. For a ctDataList bar, storing therefore
  // starts from visible, and a later SetVisible(false) is a real change.
  FVisible = DefaultVisible();
  FVisibleStored = Value;
  Changed();
}

TCellButtonStyleKv TAxisBarMainEditButtonKv::GetButtonStyle() const {
  // While Visible is unset the style reads as automatic, whatever the button's own Style holds.
  if (!FVisibleStored) return cbsAuto;
  if (!FVisible) return cbsNone;
  switch (GetStyle()) {
    case ebsDropDownKv: return cbsDropDown;
    case ebsEllipsisKv: return cbsEllipsis;
    case ebsUpDownKv: return cbsUpDown;
    case ebsAltDropDownKv: return cbsAltDropDown;
    case ebsAltUpDownKv: return cbsAltUpDown;
    default: return cbsAuto;  // glyph, plus and minus have no cell style of their own
  }
}

// Each explicit style sets Visible as well, because GetButtonStyle answers cbsAuto until it is
// stored. Setting cbsUpDown stores a visible ebsUpDownKv button, which reads back as cbsUpDown.
// cbsNone also puts the style back to drop-down, while cbsAuto leaves it alone.
void TAxisBarMainEditButtonKv::SetButtonStyle(TCellButtonStyleKv Value) {
  if (Value == GetButtonStyle()) return;
  switch (Value) {
    case cbsAuto: SetVisibleStored(false); return;
    case cbsNone: SetVisible(false); SetStyle(ebsDropDownKv); return;
    case cbsEllipsis: SetVisible(true); SetStyle(ebsEllipsisKv); return;
    case cbsUpDown: SetVisible(true); SetStyle(ebsUpDownKv); return;
    case cbsDropDown: SetVisible(true); SetStyle(ebsDropDownKv); return;
    case cbsAltUpDown: SetVisible(true); SetStyle(ebsAltUpDownKv); return;
    case cbsAltDropDown: SetVisible(true); SetStyle(ebsAltDropDownKv); return;
  }
}

PUBLISHED_DEF(TAxisBarMainEditButtonKv) {
  // Written whenever it was set, hidden included: unset, it follows DefaultVisible.
  PROP(Visible).NoDefault().Stored(&TAxisBarMainEditButtonKv::GetVisibleStored);
  // Needs no writing of its own: reading a written Visible goes through SetVisible, which marks it
  // as stored.
  PROP(VisibleStored).Stored(false);
}

// ---- Call parameters ---------------------------------------------------------------------------------

TAxisBarDropDownFormCallParamsKv::TAxisBarDropDownFormCallParamsKv(TAxisBarEditButtonKv* EditButton)
    : FEditButton(EditButton) {}

TEditButtonKv* TAxisBarDropDownFormCallParamsKv::GetEditButton() { return FEditButton; }

void TAxisBarDropDownFormCallParamsKv::GetVarValue(Variant& VarValue) {
  // An open editor comes first, since its text may be newer than the field. Without one the
  // field's typed value is taken, or Null when the bar has no field.
  if (TWinControl* Edit = GetEditControl()) {
    VarValue = Variant(Edit->GetText());
    return;
  }
  TAxisBarKv* Bar = FEditButton ? FEditButton->GetAxisBar() : nullptr;
  TField* F = Bar ? Bar->GetField() : nullptr;
  VarValue = F ? F->GetAsVariant() : Variant(Null);
}

void TAxisBarDropDownFormCallParamsKv::SetVarValue(const Variant& VarValue) {
  TAxisBarKv* Bar = FEditButton ? FEditButton->GetAxisBar() : nullptr;
  // With an editor the value goes as text to both the editor and the bar, so the two agree, and
  // Null becomes an empty text. Without one the bar gets the variant itself and keeps its type.
  if (TWinControl* Edit = GetEditControl()) {
    String Text = VarIsNull(VarValue) ? String() : VarToStr(VarValue);
    Edit->SetText(Text);
    if (Bar) Bar->SetValueAsText(Text);
  } else if (Bar) {
    Bar->SetValueAsVariant(VarValue);
  }
}

TDropDownFormSysParams* TAxisBarDropDownFormCallParamsKv::CreateSysParams() {
  // FillSysParams and the closing code cast to this class; with another one they would skip the
  // bar, the button and the place box.
  return new TAxisGridDropDownFormSysParams();
}

void TAxisBarDropDownFormCallParamsKv::FillSysParams(TDropDownFormSysParams* SysParams) {
  TDropDownFormCallParamsKv::FillSysParams(SysParams);
  auto* P = dynamic_cast<TAxisGridDropDownFormSysParams*>(SysParams);
  if (!P) return;
  P->FAxisBar = FEditButton ? FEditButton->GetAxisBar() : nullptr;
  P->FEditButton = FEditButton;
  if (TWinControl* Edit = GetEditControl())
    P->FEditorScreenRect = Edit->HandleAllocated() ? GetEditControlScreenRect() : TRect();
  // Recorded with the opening, so that the closing code can find the cell button that was held
  // down.
  P->FPlaceBox = FPlaceBox;
}

void TAxisBarDropDownFormCallParamsKv::DoOpenDropDownForm(TCustomForm*& DropDownForm, TDynVarsKv* DynParams,
                                                          TDropDownFormSysParams* SysParams) {
  // The base class opens first and may set the form. The bar's event then sees that form and,
  // getting it by reference, can replace it.
  TDropDownFormCallParamsKv::DoOpenDropDownForm(DropDownForm, DynParams, SysParams);
  TAxisBarKv* Bar = FEditButton ? FEditButton->GetAxisBar() : nullptr;
  if (Bar && Bar->GetOnOpenDropDownForm())
    Bar->GetOnOpenDropDownForm()(Bar->GetGrid(), Bar, FEditButton, DropDownForm, DynParams);
}

void TAxisBarDropDownFormCallParamsKv::PrepareDropDownForm(TCustomForm* DropDownForm, TDynVarsKv* DynParams,
                                                           TDropDownFormSysParams* SysParams) {
  TDropDownFormCallParamsKv::PrepareDropDownForm(DropDownForm, DynParams, SysParams);
  // Only a form that really opens holds the cell button down: a press that opens none leaves it up.
  if (FPlaceBox) CellButtonDropDownOpenedKv(FPlaceBox);
}

void TAxisBarDropDownFormCallParamsKv::DropDownFormClosed(bool Accept, TCustomForm* DropDownForm,
                                                          TDropDownFormSysParams* SysParams, TDynVarsKv* DynParams) {
  TEditButtonsBoxKv* Box = nullptr;
  // Two kinds of editor carry a button strip. Any other control, or none, leaves Box null and
  // there is nothing to bring up.
  if (auto* Edit = dynamic_cast<TCustomDBEditKv*>(GetEditControl())) Box = Edit->GetButtonsBox();
  if (auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetEditControl())) Box = Editor->GetButtonsBox();
  if (Box)
    for (TEditButtonControlLineRec& Entry : Box->GetBtnCtlList())
      if (Entry.EditButtonControl) Entry.EditButtonControl->SetAlwaysDown(false);
  TAxisBarKv* Bar = FEditButton ? FEditButton->GetAxisBar() : nullptr;
  TCustomDBAxisGridKv* Grid = Bar ? Bar->GetGrid() : nullptr;
  auto* P = dynamic_cast<TAxisGridDropDownFormSysParams*>(SysParams);
  // The place box recorded for this form is preferred; the one held by the parameters serves when
  // none was recorded.
  TInCellPlaceBoxKv* PlaceBox = P && P->FPlaceBox ? P->FPlaceBox : FPlaceBox;
  // The cell button comes up again; the click that closed the form must not open it again.
  if (PlaceBox && Grid) CellButtonDropDownClosedKv(Grid, PlaceBox);
  // Raised last, when the buttons are already up again. Grid may be null here, for a bar outside a
  // grid.
  if (Bar && Bar->GetOnCloseDropDownForm())
    Bar->GetOnCloseDropDownForm()(Grid, Bar, FEditButton, Accept, DropDownForm, DynParams);
}

// ---- The bar's side of the editor's buttons -----------------------------------------------------------

namespace editbuttonskv {

// The strip a control of Sender belongs to, and the control's index in it.
TEditButtonsBoxKv* BoxOfControl(TObject* Sender, Integer& Index) {
  auto* Control = As<TControl>(Sender);
  auto* Box = As<TEditButtonsBoxKv>(Control->GetParent());
  TEditButtonControlList& List = Box->GetBtnCtlList();
  Index = -1;
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I].EditButtonControl == Sender) Index = Integer(I);
  if (Index < 0) RaiseInvalidCast();
  return Box;
}

bool AnyHandler(TEditButtonKv* Button) { return bool(Button->GetOnClick()) || bool(Button->GetOnDown()); }

}  // namespace editbuttonskv

void TAxisBarKv::SetupEditButtonsBox(TEditButtonsBoxKv* Box, const TRect& Rect) {
  // The layout is ended on the error path too; a strip left inside BeginLayout would stay
  // unfinished.
  Box->BeginLayout();
  try {
    TAxisBarEditButtonsKv* Extras = GetEditButtons();
    // One place more than the extras, for the main button in front. Two extras give three places,
    // and the extra with index 1 lands in List[2].
    Box->SetButtonsCount(Extras->GetCount() + 1);
    Box->SetFlat(FGrid && FGrid->GetFlat());
    Box->SetMaxButtonHeight(Rect.Height());
    TEditButtonControlList& List = Box->GetBtnCtlList();
    List[0].EditButton = GetEditButton();
    for (Integer I = 0; I < Extras->GetCount(); ++I) List[size_t(I) + 1].EditButton = Extras->GetItem(I);
  } catch (...) {
    Box->EndLayout();
    throw;
  }
  Box->EndLayout();
  // The width is read after the layout has ended, when the new buttons count. No width means no
  // visible button, and the strip is hidden rather than given empty bounds.
  Integer W = Box->GetButtonsWidth();
  if (W <= 0) {
    Box->SetVisible(false);
    return;
  }
  // The strip stands against the right edge: with Rect.Right at 200 and a width of 34 it starts at
  // 166.
  Box->SetBounds(Rect.Right - W, Rect.Top, W, Rect.Height());
  Box->SetVisible(true);
}

bool TAxisBarKv::ReleaseEditButtonsBox(TEditButtonsBoxKv* Box) {
  TEditButtonControlList& List = Box->GetBtnCtlList();
  // Only buttons already made can be shown: none is made now.
  TAxisBarEditButtonsKv* Extras = FEditButtons.get();
  // Tells whether an entry shows this bar's main button or one of its extras; an empty entry
  // belongs to nobody.
  auto Mine = [this, Extras](const TEditButtonControlLineRec& E) {
    if (!E.EditButton) return false;
    if (E.EditButton == FEditButton.get()) return true;
    for (Integer I = 0; Extras && I < Extras->GetCount(); ++I)
      if (E.EditButton == Extras->GetItem(I)) return true;
    return false;
  };
  // A strip that has passed to another bar is left untouched, and the false result tells the
  // caller so.
  if (std::none_of(List.begin(), List.end(), Mine)) return false;
  Box->BeginLayout();
  for (TEditButtonControlLineRec& E : List) {
    // The entries let go of the buttons and their images before the strip is hidden, so it does
    // not point to them if the bar is destroyed afterwards.
    E.EditButton = nullptr;
    if (E.EditButtonControl) E.EditButtonControl->SetExternalImages(nullptr);
  }
  Box->EndLayout();
  Box->SetVisible(false);
  return true;
}

void TAxisBarKv::UpdateEditButtonsBoxState(TEditButtonsBoxKv* Box) {
  Box->SetBorderActive(true);
  Box->UpdateEditButtonControlsState();
  TAxisBarMainEditButtonKv* Main = GetEditButton();
  // The main button takes the default action when it is visible and the bar has neither a click
  // nor a down handler. If it does not, the extras without handlers take it. With
  // OnEditButtonClick set and two extras, one of them with OnDown, just the other extra gets it.
  bool MainTakes = Main->GetVisible() && !FOnEditButtonClick && !FOnEditButtonDown;
  Main->SetOwnerDefaultAction(MainTakes);
  TAxisBarEditButtonsKv* Extras = GetEditButtons();
  for (Integer I = 0; I < Extras->GetCount(); ++I) {
    TEditButtonKv* B = Extras->GetItem(I);
    B->SetOwnerDefaultAction(!MainTakes && !editbuttonskv::AnyHandler(B));
  }
}

void TAxisBarKv::InitInplaceEditorEvents(TEditButtonsBoxKv* Box, const TRect& Rect) {
  // A bar that does not use the graphic editor leaves the strip's events and buttons as they are.
  if (!UseGraphicEditor()) return;
  Box->SetOnDown(TEditButtonDownEventKv(this, &TAxisBarKv::EditButtonDown));
  Box->SetOnButtonClick(TNotifyEvent(this, &TAxisBarKv::EditButtonClick));
  Box->SetOnButtonMouseMove(TMouseMoveEvent(this, &TAxisBarKv::EditButtonMouseMoveAt));
  Box->SetOnButtonMouseUp(TMouseEvent(this, &TAxisBarKv::EditButtonMouseUpAt));
  // The buttons are put into the strip before their state is updated, since the update works on
  // the controls filled here.
  SetupEditButtonsBox(Box, Rect);
  UpdateEditButtonsBoxState(Box);
}

void TAxisBarKv::EditButtonClick(TObject* Sender) {
  Integer Index = -1;
  editbuttonskv::BoxOfControl(Sender, Index);
  TCellButtonStyleKv Style = GetButtonStyle();
  // The grid's own click comes before the bar's handler, and only for the main button in these
  // three styles. A button with automatic style does not reach it.
  if (Index == 0 && FGrid && (Style == cbsEllipsis || Style == cbsDropDown || Style == cbsAltDropDown))
    FGrid->DoEditButtonClick();
  bool Handled = false;
  TEditButtonKv* Button;
  if (Index == 0) {
    Button = GetEditButton();
    if (FOnEditButtonClick) FOnEditButtonClick(Sender, Handled);
  } else {
    Button = GetEditButtons()->GetItem(Index - 1);
    Button->Click(Sender, Handled);
  }
  // The default action runs only when no handler claimed the click. The false argument marks a
  // click; EditButtonDown passes true for a press.
  if (!Handled && Button->GetDefaultAction() && FGrid) FGrid->EditButtonDefaultAction(this, Button, Sender, false, Handled);
}

void TAxisBarKv::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  Handled = false;
  Integer Index = -1;
  TEditButtonsBoxKv* Box = editbuttonskv::BoxOfControl(Sender, Index);
  // The editor takes the focus before any handler runs. The checks keep SetFocus from a control
  // that cannot take it, and HandleAllocated comes before GetHandle, which would otherwise create
  // the window.
  if (auto* Editor = dynamic_cast<TWinControl*>(Box->GetParent()))
    if (Editor->CanFocus() && Editor->HandleAllocated() && IsWindowVisible(Editor->GetHandle())) Editor->SetFocus();
  TEditButtonKv* Button;
  if (Index == 0) {
    Button = GetEditButton();
    if (FOnEditButtonDown) FOnEditButtonDown(Sender, TopButton, AutoRepeat, Handled);
  } else {
    Button = GetEditButtons()->GetItem(Index - 1);
    if (Button->GetOnDown()) Button->GetOnDown()(Sender, TopButton, AutoRepeat, Handled);
    TPopupMenu* Menu = Button->GetDropdownMenu();
    // A handler that claims the press suppresses the menu.
    if (!Handled && Menu) {
      auto* Control = static_cast<TControl*>(Sender);
      // The menu hangs from the button's lower edge, at the right corner for a right-aligned menu
      // and at the left otherwise. For a right-aligned menu on a button 17 wide and 20 high, the
      // point is (17, 20) before conversion to the screen.
      Integer X = Menu->GetAlignment() == paRight ? Control->GetWidth() : 0;
      TPoint P = Control->ClientToScreen(TPoint(X, Control->GetHeight()));
      Menu->Popup(P.X, P.Y);
      PeekMouseDownAtControl(Control);
      // The menu's own message loop takes the mouse release, so the button is sent one by hand;
      // without it, it would still look pressed after the menu closes.
      Control->Perform(WM_LBUTTONUP, 0, 0);
    }
  }
  if (!Handled && Button->GetDefaultAction() && FGrid) FGrid->EditButtonDefaultAction(this, Button, Sender, true, Handled);
}

void TAxisBarKv::IsDropDownReadOnly(bool& ReadOnly) {
  ReadOnly = !CanModify(false);
  if (ReadOnly || !FGrid) return;
  TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
  TDataSource* Source = FGrid->GetDataSource();
  // Outside edit mode, a source with AutoEdit off does not let the form start an edit, so the data
  // counts as read-only. When editing has already begun, AutoEdit no longer matters.
  if (!Link->GetEditing() && Source && !Source->GetAutoEdit()) ReadOnly = true;
}

void TAxisBarKv::GetDropDownForm(TCustomForm*& Form, bool& FreeFormOnClose) {
  if (GetBarType() == ctGraphicData)
    Form = nullptr;
  else
    Form = DefaultTextDropDownFormClass ? GetGlobalDropDownFormKv(DefaultTextDropDownFormClass) : nullptr;
  // The default form is a global one that other bars can use too, so the caller must not free it
  // on closing. Without a form the caller's flag stays as it was.
  if (Form) FreeFormOnClose = false;
}

void TAxisBarKv::DoOpenDropDownForm(TEditButtonKv* Button, TCustomForm*& DropDownForm, TDynVarsKv* DynParams) {
  if (FOnOpenDropDownForm) FOnOpenDropDownForm(FGrid, this, Button, DropDownForm, DynParams);
}

void TAxisBarKv::DropDownFormCloseUp(TEditButtonKv* Button, bool Accept, TCustomForm* DropDownForm,
                                     TDynVarsKv* DynParams) {
  if (FOnCloseDropDownForm) FOnCloseDropDownForm(FGrid, this, Button, Accept, DropDownForm, DynParams);
  auto* Form = dynamic_cast<TCustomDropDownFormKv*>(DropDownForm);
  // The place box is known only through the form's parameters, so a form of another class, or one
  // opened with other parameters, ends after the event.
  auto* P = Form ? dynamic_cast<TAxisGridDropDownFormSysParams*>(Form->GetSysParams()) : nullptr;
  // The message is posted, not sent, so the grid handles it after the closing is done.
  // HandleAllocated is tested first, because asking for the handle would create a window just for
  // this.
  if (P && P->FPlaceBox && FGrid && FGrid->HandleAllocated())
    PostMessageW(FGrid->GetHandle(), WM_USER, WPARAM(FGrid->GetHandle()), reinterpret_cast<LPARAM>(P->FPlaceBox));
}
