/*
 * Draws the buttons that sit inside grid cells and turns presses on them into actions. One button
 * object serves the cells of its bar, so each call brings the cell and place box, and the pressed
 * look is matched by them. A press is offered to the handlers, a drop-down form, a drop-down menu,
 * up-down stepping and the grid's default action until one sets Handled; a release over the same
 * box makes the click. A single timer, made on demand, drives both the auto-repeat and the short
 * wait after a menu closes.
 */
#include "kvlib/axisgrid/dbaxisgrids/CellButtons.h"

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/EditButtons.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/foundation/DropDownFormKv.h"

namespace cellbuttonskv {

bool IsUpDownStyle(TEditButtonStyleKv Style) { return Style == ebsUpDownKv || Style == ebsAltUpDownKv; }

// A rectangle of the grid's client area in screen coordinates.
TRect ToScreen(TCustomDBAxisGridKv* Grid, const TRect& R) {
  // Without a window handle there is no screen position to compute, so the rectangle comes back
  // unchanged.
  if (!Grid->HandleAllocated()) return R;
  TPoint TL = Grid->ClientToScreen(TPoint(R.Left, R.Top));
  TPoint BR = Grid->ClientToScreen(TPoint(R.Right, R.Bottom));
  return TRect(TL.X, TL.Y, BR.X, BR.Y);
}

// The button's rectangle in the grid's client area.
TRect ButtonClientRect(TCustomDBAxisGridKv* Grid, const TGridCoord& Cell, TInCellPlaceBoxKv* PlaceBox) {
  TRect CellR = Grid->CellRect(Cell.X, Cell.Y, true);
  TRect R = PlaceBox->GetCtrlClientRect();
  // The place box keeps its rectangle relative to the cell content. With the cell at 100, a margin
  // of 2 and the control at 80, the left edge is 182.
  OffsetRect(R, CellR.Left + PlaceBox->CellMargin.X, CellR.Top + PlaceBox->CellMargin.Y);
  return R;
}

bool MouseInClientRect(TCustomDBAxisGridKv* Grid, const TRect& R) {
  if (!Grid->HandleAllocated()) return false;
  POINT P;
  if (!GetCursorPos(&P)) return false;
  TPoint C = Grid->ScreenToClient(TPoint(P.x, P.y));
  // The right and bottom edges are excluded, so two buttons that share an edge are not both hot.
  return C.X >= R.Left && C.X < R.Right && C.Y >= R.Top && C.Y < R.Bottom;
}

}  // namespace cellbuttonskv

void SetDropDownParamsPlaceBoxKv(TDropDownFormCallParamsKv* Params, TInCellPlaceBoxKv* PlaceBox) {
  // Only this parameter class has a place box; for other classes, and for null, the call does
  // nothing.
  if (auto* P = dynamic_cast<TAxisBarDropDownFormCallParamsKv*>(Params)) P->SetPlaceBox(PlaceBox);
}

// ---- Parameter objects ------------------------------------------------------------------------------

TCellButtonDrawParamsKv::TCellButtonDrawParamsKv() : FFont(std::make_unique<TFont>()) {}
TCellButtonDrawParamsKv::~TCellButtonDrawParamsKv() = default;

// Copies into the object's own font, so a draw handler can change it for one painting without
// touching the button's font.
void TCellButtonDrawParamsKv::SetFont(TFont* Value) { FFont->Assign(Value); }

// ---- Cell button --------------------------------------------------------------------------------------

TCellButtonKv::TCellButtonKv(TCollection* Collection)
    : TAxisBarVisibleEditButtonKv(Collection),
      FFont(std::make_unique<TFont>()),
      FButtonDrawParams(std::make_unique<TCellButtonDrawParamsKv>()),
      FCellButtonMouseParams(std::make_unique<TCellButtonMouseParamsKv>()),
      FMargins(std::make_unique<TPadding>(nullptr)) {
  // The default font is copied before the handler is attached, so construction does not set
  // FFontChaned.
  RefreshDefaultFont();
  FFont->SetOnChange([this](TObject* Sender) { FontChanged(Sender); });
  FMargins->SetOnChange([this](TObject*) { Changed(); });
}

TCellButtonKv::~TCellButtonKv() {
  // The timer's handlers capture this, so ticking stops before the members are torn down.
  if (FTimer) FTimer->SetEnabled(false);
}

// Null while the button is in no collection, or in one that no bar owns; GetGrid and DefaultFont
// depend on this test.
TAxisBarKv* TCellButtonKv::GetAxisBar() const {
  auto* C = dynamic_cast<TEditButtonsKv*>(GetCollection());
  return C ? dynamic_cast<TAxisBarKv*>(C->GetOwner()) : nullptr;
}

TCustomDBAxisGridKv* TCellButtonKv::GetGrid() const {
  TAxisBarKv* Bar = GetAxisBar();
  return Bar ? Bar->GetGrid() : nullptr;
}

TFont* TCellButtonKv::DefaultFont() const {
  if (TAxisBarKv* Bar = GetAxisBar()) return Bar->GetFont();
  return Screen ? Screen->GetMenuFont() : nullptr;
}

void TCellButtonKv::Assign(TPersistent* Source) {
  TAxisBarVisibleEditButtonKv::Assign(Source);
  auto* Src = dynamic_cast<TCellButtonKv*>(Source);
  if (!Src) return;
  SetHorzPlacement(Src->FHorzPlacement);
  SetPressable(Src->FPressable);
  SetCaption(Src->FCaption);
  // Copied only when the source's font was set on purpose; otherwise the target goes on following
  // its own default.
  if (Src->FFontChaned) SetFont(Src->FFont.get());
  SetMargins(Src->FMargins.get());
  FOnGetEnabledState = Src->FOnGetEnabledState;
  FOnDraw = Src->FOnDraw;
  FOnMouseDown = Src->FOnMouseDown;
  FOnMouseClick = Src->FOnMouseClick;
}

void TCellButtonKv::FontChanged(TObject*) {
  // Changes caused by RefreshDefaultFont are ignored, or copying the default would turn it into a
  // font set by the user.
  if (FFontRefreshing) return;
  FFontChaned = true;
  Changed();
}

void TCellButtonKv::RefreshDefaultFont() {
  if (FFontChaned) return;
  TFont* Default = DefaultFont();
  if (!Default) return;
  FFontRefreshing = true;
  try {
    FFont->Assign(Default);
  } catch (...) {
    // The flag is reset on failure too; left on, FontChanged would ignore every later change.
    FFontRefreshing = false;
    throw;
  }
  FFontRefreshing = false;
}

void TCellButtonKv::SetCollection(TCollection* Value) {
  inherited::SetCollection(Value);
  // Another collection can mean another bar and so another default font. Null means the button is
  // leaving its collection, and its font stays.
  if (Value) RefreshDefaultFont();
}

void TCellButtonKv::SetMargins(TPadding* Value) { FMargins->Assign(Value); }

TTimer* TCellButtonKv::GetTimer() {
  if (!FTimer) {
    FTimer = std::make_unique<TTimer>(nullptr);
    // A new TTimer is enabled by default. It is switched off because StartRepeatTimer and
    // StartWaitForRepress read Enabled as "in use".
    FTimer->SetEnabled(false);
  }
  return FTimer.get();
}

void TCellButtonKv::RepaintCell(const TGridCoord& Cell) {
  if (TCustomDBAxisGridKv* Grid = GetGrid()) Grid->InvalidateCell(Cell.X, Cell.Y);
}

bool TCellButtonKv::GetEnabledState() {
  TCustomDBAxisGridKv* Grid = GetGrid();
  bool Result = Grid && Grid->GetDataLink()->GetActive() && GetEnabled();
  // The handler has the last word: it receives the computed state and may turn it either way, even
  // for an inactive link or no grid.
  if (FOnGetEnabledState) FOnGetEnabledState(Grid, GetAxisBar(), this, Result);
  return Result;
}

// ---- Drawing ----------------------------------------------------------------------------------------------

void TCellButtonKv::InCellDraw(TCanvas* Canvas, const TGridCoord& Cell, const TGridCoord& AreaCell,
                               TAxisBarKv* AxisBar, const TRect& AreaRect, TAxisColCellParamsKv*,
                               TInCellPlaceBoxKv* PlaceBox) {
  TCustomDBAxisGridKv* Grid = GetGrid();
  if (!Grid) return;
  TCellButtonDrawParamsKv* P = FButtonDrawParams.get();
  TRect ARect = PlaceBox->GetCtrlClientRect();
  OffsetRect(ARect, AreaRect.Left, AreaRect.Top);
  P->SetMasterRect(AreaRect);

  Integer Fade = Grid->GetEditButtonAutoFade(Cell.X, Cell.Y);
  bool Hot = cellbuttonskv::MouseInClientRect(Grid, ARect);
  P->SetHotTrack(Hot);
  // Under the mouse the button is drawn without fading; elsewhere it takes the fade the grid gives
  // for this cell.
  P->SetTransparency(Hot ? 0 : Fade);
  // Only edbtAlwaysKv keeps the fade set above. The other two modes clear it, since there the
  // presence of the background takes over that role.
  switch (GetDrawBackTime()) {
    case edbtAlwaysKv: P->SetDrawButtonBack(true); break;
    case edbtWhenHotKv: P->SetDrawButtonBack(Hot); P->SetTransparency(0); break;
    case edbtNeverKv: P->SetDrawButtonBack(false); P->SetTransparency(0); break;
  }
  // Down holds the pressed part: 0 for none, 1 for the upper half or the whole of a plain button,
  // 2 for the lower half.
  Integer PressedPart = cellbuttonskv::IsUpDownStyle(GetStyle()) ? FUpDownButtonNum : 1;
  Integer Down = PlaceBox == Grid->GetMouseDownInCellPlaceBox() ? PressedPart : 0;
  // A button held down by its drop-down shows so in the current row only, because the same object
  // is drawn in the other rows too.
  if (FPersistentDown && Cell.Y == Grid->GetRow()) {
    Down = PressedPart;
    if (GetDrawBackTime() != edbtNeverKv) P->SetDrawButtonBack(true);
    P->SetTransparency(0);
  }
  // Comes after both sources of Down, so a button that is not pressable stays up even with its
  // drop-down open.
  if (!FPressable) Down = 0;
  P->SetDownButton(Down);
  P->SetPressed(Down >= 1);

  bool Enabled = GetEnabledState();
  P->SetEnabled(Enabled);
  TButtonStateKv State = Enabled ? bsNormalKv : bsDisabledKv;
  P->SetImageList(GetImages()->GetStateImages(State));
  P->SetImageIndex(GetImages()->GetStateIndex(State));
  P->SetGlyph(GetGlyph());
  P->SetCaption(FCaption);
  P->SetFont(FFont.get());

  bool Handled = false;
  // P is filled afresh for each painting. A handler may paint by itself and set Handled, or adjust
  // P and let the default drawing use it.
  if (FOnDraw) FOnDraw(Grid, AxisBar, this, Canvas, Cell, AreaCell, ARect, P, Handled);
  if (!Handled) DefaultDrawEditButton(Canvas, ARect, P);
}

void TCellButtonKv::DefaultDrawEditButton(TCanvas* Canvas, const TRect& ARect, TCellButtonDrawParamsKv* P) {
  TCustomDBAxisGridKv* Grid = GetGrid();
  if (!Grid) return;
  Grid->PaintCellButton(GetAxisBar(), Canvas, GetStyle(), ARect, P->GetMasterRect(), P->GetPressed(),
                        P->GetHotTrack(), Grid->GetFlat(), P->GetEnabled(), clDefault, P->GetGlyph(),
                        P->GetTransparency(), P->GetImageList(), P->GetImageIndex(), P->GetDrawButtonBack(),
                        P->GetCaption(), P->GetFont());
}

// ---- Mouse ---------------------------------------------------------------------------------------------------

void TCellButtonKv::InCellMouseDown(const TGridCoord& Cell, const TPoint& InCellPos, TMouseButton Button,
                                    TShiftState Shift, TInCellPlaceBoxKv* PlaceBox) {
  TCustomDBAxisGridKv* Grid = GetGrid();
  TAxisBarKv* Bar = GetAxisBar();
  // A disabled button returns before its place box is recorded, so this press does not prepare a
  // click in InCellMouseUp.
  if (!Grid || !GetEnabledState()) return;
  bool Handled = false;
  TRect DataRect;
  Grid->GetCellDataRect(Cell.X, Cell.Y, DataRect);
  TRect ScreenRect = cellbuttonskv::ToScreen(Grid, DataRect);
  // Recorded before any handler runs: InCellDraw uses it for the pressed look and InCellMouseUp to
  // recognise the release.
  Grid->SetMouseDownInCellPlaceBox(PlaceBox);
  RepaintCell(Cell);

  TCellButtonMouseParamsKv* M = FCellButtonMouseParams.get();
  M->SetAutoRepeat(false);
  if (TEditButtonDownEventKv OnDown = GetOnDown()) {
    bool AutoRepeat = false;
    OnDown(this, true, AutoRepeat, Handled);
    M->SetAutoRepeat(AutoRepeat);
  }
  if (!Handled && FOnMouseDown) {
    M->SetCell(Cell);
    M->SetCellRect(DataRect);
    M->SetTopButton(true);
    M->SetButtonRect(PlaceBox->GetCtrlClientRect());
    FOnMouseDown(Grid, Bar, this, Button, Shift, InCellPos, M, Handled);
  }
  LPARAM BoxParam = reinterpret_cast<LPARAM>(PlaceBox);
  // The place box pointer is the key: CellButtonDropDownClosedKv posts a message with the same
  // pointer in its LPARAM, and the grid is asked about it before a form opens.
  if (!Handled && !Grid->IsWaitingClickMessage(BoxParam)) {
    Grid->ShowCellButtonDropDown(PlaceBox, this, Bar, ScreenRect, Handled);
    if (Handled) {
      // The form stays open after this call returns, so the button is held down until
      // CellButtonDropDownClosedKv releases it.
      FPersistentDown = true;
      RepaintCell(Cell);
    }
  }
  // While the wait after a closed menu runs, a press on the same box skips the menu. Otherwise the
  // click that closed the menu would open it again at once.
  if (!Handled && GetDropdownMenu() && !(FWaitingForRepress && FPressedPlaceBox == PlaceBox)) {
    TPopupMenu* Menu = GetDropdownMenu();
    TRect R = cellbuttonskv::ToScreen(Grid, cellbuttonskv::ButtonClientRect(Grid, Cell, PlaceBox));
    FPersistentDown = true;
    RepaintCell(Cell);
    // Popup returns when the menu has closed, so the pressed state is set and cleared around it,
    // and cleared on an exception as well.
    try {
      Menu->Popup(Menu->GetAlignment() == paRight ? R.Right : R.Left, R.Bottom);
    } catch (...) {
      FPersistentDown = false;
      RepaintCell(Cell);
      throw;
    }
    FPersistentDown = false;
    RepaintCell(Cell);
    // The menu takes the real button release, so the grid is sent one to end its own mouse
    // handling.
    if (Grid->HandleAllocated()) Grid->Perform(WM_LBUTTONUP, 0, 0);
    Handled = true;
    StartWaitForRepress(PlaceBox);
  }
  if (!Handled && GetDefaultAction()) UpDownMouseDown(InCellPos, PlaceBox, Handled);
  if (!Handled && GetDefaultAction() && !Grid->IsWaitingClickMessage(BoxParam)) {
    Grid->EditButtonDefaultAction(Bar, nullptr, PlaceBox, this, nullptr, ScreenRect, true, Handled);
    if (Handled) RepaintCell(Cell);
  }
}

void TCellButtonKv::UpDownMouseDown(const TPoint& InButtonPos, TInCellPlaceBoxKv* PlaceBox, bool& Handled) {
  if (!cellbuttonskv::IsUpDownStyle(GetStyle())) return;
  // Split at half the height: the upper part steps up, all the rest down, with no dead middle.
  Integer Half = PlaceBox->GetCtrlClientRect().Height() / 2;
  // At a height of 17, Half is 8: positions 0 to 7 step up and 8 to 16 step down.
  FUpDownButtonNum = InButtonPos.Y < Half ? 1 : 2;
  // The first step comes at once and the timer gives the rest. It runs before the timer starts, so
  // an exception here leaves no repeat behind.
  StepUpDown();
  StartRepeatTimer(ButtonRepeatFirstDelayKv);
  Handled = true;
}

void TCellButtonKv::StepUpDown() {
  TAxisBarKv* Bar = GetAxisBar();
  if (!Bar || FUpDownButtonNum == 0) return;
  // Both directions use the bar's increment; the lower part passes it negated, which
  // SetNextFieldValue takes as backward when the increment is positive.
  Bar->SetNextFieldValue(FUpDownButtonNum == 1 ? Bar->GetIncrement() : -Bar->GetIncrement());
}

void TCellButtonKv::StartRepeatTimer(Cardinal Interval) {
  TTimer* T = GetTimer();
  if (!T->GetEnabled()) {
    T->SetOnTimer([this](TObject* Sender) { RepeatTimerTick(Sender); });
    T->SetInterval(Interval);
    T->SetEnabled(true);
  } else if (T->GetInterval() != Interval) {
    T->SetOnTimer([this](TObject* Sender) { RepeatTimerTick(Sender); });
    T->SetEnabled(false);
    T->SetInterval(Interval);
    T->SetEnabled(true);
  }
}

void TCellButtonKv::StopRepeat() {
  // During the re-press wait the timer belongs to EndWaitForRepress; stopping it here would leave
  // FWaitingForRepress set.
  if (!FTimer || FWaitingForRepress) return;
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer(nullptr);
}

void TCellButtonKv::RepeatTimerTick(TObject*) {
  // The interval itself tells the first tick from later ones: the first switches from the initial
  // delay to the repeat interval.
  if (GetTimer()->GetInterval() == ButtonRepeatFirstDelayKv) StartRepeatTimer(ButtonRepeatIntervalKv);
  try {
    StepUpDown();
  } catch (...) {
    // Stopped before the report, so the error is shown once and not every 100 ms.
    FUpDownButtonNum = 0;
    StopRepeat();
    if (Application) Application->HandleException(this);
    return;
  }
  // The style may have changed while the button was held, perhaps by the step itself; repeating
  // then has no meaning.
  if (!cellbuttonskv::IsUpDownStyle(GetStyle())) StopRepeat();
}

void TCellButtonKv::InCellMouseUp(const TGridCoord& Cell, const TPoint& InCellPos, TMouseButton Button,
                                  TShiftState Shift, TInCellPlaceBoxKv* PlaceBox) {
  // Comes before anything that may raise or return, so a release ends the repeat even when the
  // button no longer has a grid.
  StopRepeat();
  TCustomDBAxisGridKv* Grid = GetGrid();
  if (!Grid) {
    FUpDownButtonNum = 0;
    return;
  }
  TAxisBarKv* Bar = GetAxisBar();
  // Only a release over the pressed button clicks it.
  bool Handled = true;
  const TRect& Ctrl = PlaceBox->GetCtrlClientRect();
  // InCellPos is measured from the button's own corner. For a width of 16, X from 0 to 15 is
  // inside. A release elsewhere leaves Handled true, so neither the handlers nor the default
  // action run.
  if (PlaceBox == Grid->GetMouseDownInCellPlaceBox() && InCellPos.X >= 0 && InCellPos.Y >= 0 &&
      InCellPos.X < Ctrl.Width() && InCellPos.Y < Ctrl.Height()) {
    Handled = false;
    Click(this, Handled);
    if (!Handled && FOnMouseClick) {
      TCellButtonMouseParamsKv* M = FCellButtonMouseParams.get();
      M->SetCell(Cell);
      M->SetCellRect(Grid->CellRectAbs(Cell.X, Cell.Y, false));
      M->SetAutoRepeat(false);
      M->SetTopButton(true);
      M->SetButtonRect(Ctrl);
      FOnMouseClick(Grid, Bar, this, Button, Shift, InCellPos, M, Handled);
    }
  }
  if (!Handled && GetDefaultAction() && !Grid->IsWaitingClickMessage(reinterpret_cast<LPARAM>(PlaceBox))) {
    TRect ScreenRect = cellbuttonskv::ToScreen(Grid, Grid->CellRectAbs(Cell.X, Cell.Y, false));
    Grid->EditButtonDefaultAction(Bar, nullptr, PlaceBox, this, nullptr, ScreenRect, false, Handled);
    if (Handled) RepaintCell(Cell);
  }
  // Cleared last, so the handlers above can still have the cell drawn with the pressed part.
  FUpDownButtonNum = 0;
}

// Ends a press without a click: the part is forgotten and the repeat stops, but no handler is
// called.
void TCellButtonKv::InCellCancelPress(TInCellPlaceBoxKv*) {
  FUpDownButtonNum = 0;
  StopRepeat();
}

// ---- Re-press guard ----------------------------------------------------------------------------------------

void TCellButtonKv::StartWaitForRepress(TInCellPlaceBoxKv* PlaceBox) {
  TTimer* T = GetTimer();
  // The timer is shared, so no wait begins while it is in use.
  if (T->GetEnabled()) return;
  FWaitingForRepress = true;
  FPressedPlaceBox = PlaceBox;
  T->SetOnTimer([this](TObject* Sender) { EndWaitForRepress(Sender); });
  // The wait lasts 100 ms, after which a press on the same place box opens the menu again.
  T->SetInterval(100);
  T->SetEnabled(true);
}

void TCellButtonKv::EndWaitForRepress(TObject*) {
  // The timer is one-shot here: it is switched off and its handler removed, leaving it free for
  // StartRepeatTimer.
  if (FTimer) {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer(nullptr);
  }
  FWaitingForRepress = false;
}

// ---- Shortcut -----------------------------------------------------------------------------------------------

void TCellButtonKv::DoDownUpAction() {
  TCustomDBAxisGridKv* Grid = GetGrid();
  if (!Grid) return;
  TGridCoord Cell = Grid->GetCurCell();
  TInCellPlaceBoxKv* Box = Grid->GetCellPlaceBox(Cell.X, Cell.Y);
  TInCellPlaceBoxKv* Child = Box ? Box->FindChildBoxByControl(this) : nullptr;
  if (!Child) return;
  // Plays a press and a release on the button in the current cell. The point (0, 0) lies in the
  // upper half, so an up-down button steps up, and the release that follows directly stops the
  // repeat.
  InCellMouseDown(Cell, TPoint(0, 0), mbLeft, TShiftState(), Child);
  InCellMouseUp(Cell, TPoint(0, 0), mbLeft, TShiftState(), Child);
}

// ---- Collection ----------------------------------------------------------------------------------------------

TCellButtonKv* TCellButtonsKv::GetButtonByShortCut(TShortCut ShortCut) const {
  // When several buttons share a shortcut, the first in collection order answers.
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetCellButton(I)->GetShortCut() == ShortCut) return GetCellButton(I);
  return nullptr;
}

void TCellButtonsKv::Added(TCollectionItem* Item) {
  inherited::Added(Item);
  // Done after the inherited call, once the item belongs to the collection and its bar's font can
  // be reached.
  if (auto* B = dynamic_cast<TCellButtonKv*>(Item)) B->RefreshDefaultFont();
}

void TCellButtonsKv::RefreshDefaultFont() {
  for (Integer I = 0; I < GetCount(); ++I) GetCellButton(I)->RefreshDefaultFont();
}

// ---- The grid's side -------------------------------------------------------------------------------------

bool TCustomDBAxisGridKv::ShowCellButtonDropDown(TInCellPlaceBoxKv* PlaceBox, TCellButtonKv* Button,
                                                 TAxisBarKv* AxisBar, const TRect& ScreenRect, bool& Handled) {
  TDropDownFormCallParamsKv* Params = Button->GetDropDownFormParams();
  // Without drop-down parameters the button has no form; Handled is returned unchanged and
  // InCellMouseDown goes on to the menu.
  if (!Params) return Handled;
  // The parameter object is kept by the button, so its fields are set on each call. There is no
  // edit control here: the form is placed by the screen rectangle alone.
  Params->SetEditButtonControl(nullptr);
  Params->SetDataLink(GetDataLink());
  Params->SetField(AxisBar ? AxisBar->GetField() : nullptr);
  Params->SetOnGetActualDropDownFormProc(nullptr);
  SetDropDownParamsPlaceBoxKv(Params, PlaceBox);
  Params->SetEditControl(nullptr);
  Params->SetEditControlScreenRect(ScreenRect);
  Params->CheckShowDropDownForm(Handled);
  return Handled;
}

// A null place box, or one whose control is not a cell button, is ignored.
void CellButtonDropDownOpenedKv(TInCellPlaceBoxKv* PlaceBox) {
  if (auto* B = PlaceBox ? dynamic_cast<TCellButtonKv*>(PlaceBox->GetControl()) : nullptr) B->SetPersistentDown(true);
}

void CellButtonDropDownClosedKv(TCustomDBAxisGridKv* Grid, TInCellPlaceBoxKv* PlaceBox) {
  if (!PlaceBox) return;
  // The button is released first, so the repaint requested below shows it up. This happens even
  // without a grid.
  if (auto* B = dynamic_cast<TCellButtonKv*>(PlaceBox->GetControl())) B->SetPersistentDown(false);
  if (!Grid) return;
  Grid->Invalidate();
  // The message is posted, not sent, so it arrives after the current one has been handled. Posting
  // needs an existing window, and asking for the handle must not create one.
  if (Grid->HandleAllocated())
    PostMessageW(Grid->GetHandle(), WM_USER, WPARAM(Grid->GetHandle()), reinterpret_cast<LPARAM>(PlaceBox));
}
