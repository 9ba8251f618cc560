/*
 * Opens a form under or above a control and carries values between it and an edit control or its
 * data set. CheckShowDropDownForm picks or creates the form, fills a set of named values and
 * starts the form with a callback; closing the form runs that callback, which writes accepted
 * values back and drops the call. The two sides share one call record, held by the parameters
 * object and by the callback, while the form itself keeps plain pointers to the values inside it.
 * Handlers run during showing, closing and deactivation may delete the form, so such steps check a
 * dispatch scope before touching members again. Execute is the other way in: it runs its own
 * message loop and returns the result directly.
 */
#include "kvlib/foundation/DropDownFormKv.h"

#include <algorithm>
#include <map>

#include "framework/DB.h"
#include "framework/StrUtils.h"
#include "framework/SysUtils.h"
#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "framework/sysutils/OSVersion.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"

namespace {

// The shared instance of each class that keeps one; null once that form is gone.
std::map<TClass, TComponentRef<TCustomDropDownFormKv>>& GlobalRefs() {
  // Keyed by the exact class, so a lookup for a descendant does not find the instance of its base
  // class.
  static std::map<TClass, TComponentRef<TCustomDropDownFormKv>> Refs;
  return Refs;
}

// The screen rectangle a control covers.
TRect ScreenRectOf(TControl* Control) {
  // A live window reports its own screen position. Without a handle the position is worked out
  // from the parent's client area, and without a parent Left and Top are taken as screen
  // coordinates as they stand.
  if (auto* W = dynamic_cast<TWinControl*>(Control); W && W->HandleAllocated()) {
    RECT R;
    GetWindowRect(W->GetHandle(), &R);
    return TRect(R.left, R.top, R.right, R.bottom);
  }
  TPoint P = Control->GetParent() ? Control->GetParent()->ClientToScreen(TPoint(Control->GetLeft(), Control->GetTop()))
                                  : TPoint(Control->GetLeft(), Control->GetTop());
  return Bounds(P.X, P.Y, Control->GetWidth(), Control->GetHeight());
}

// Field names separated by ";", blanks around them dropped.
std::vector<String> SplitFieldNames(const String& Names) {
  std::vector<String> Result;
  size_t Start = 0;
  // Start may equal the length, where substr gives an empty piece that is dropped. "ID; Name;" has
  // 9 characters: the pieces are "ID", then "Name" after trimming, then an empty one at 9, and
  // Start = 10 ends the loop.
  while (Start <= Names.size()) {
    size_t End = Names.find(L';', Start);
    if (End == String::npos) End = Names.size();
    String Name = Trim(Names.substr(Start, End - Start));
    if (!Name.empty()) Result.push_back(Name);
    Start = End + 1;
  }
  return Result;
}

}  // namespace

// ---- TDDFCloseButtonKv ----------------------------------------------------------------------------

TDDFCloseButtonKv::TDDFCloseButtonKv(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle << csAcceptsControls;
  if (ThemesEnabledKv())
    SetBounds(0, 0, 17, 16);
  else
    SetBounds(0, 0, GetSystemMetrics(SM_CYSMSIZE), GetSystemMetrics(SM_CYSMSIZE));
  // The inner button fills the control and does its mouse tracking; this class supplies just the
  // picture and the click action.
  FButton = new TSpeedButtonKv(this);
  FButton->SetParent(this);
  FButton->SetAlign(alClient);
  FButton->SetFlat(true);
  FButton->SetOnPaint({this, &TDDFCloseButtonKv::ButtonPaint});
  FButton->SetOnClick({this, &TDDFCloseButtonKv::ButtonClick});
}

void TDDFCloseButtonKv::ButtonPaint(TObject*) {
  TCanvas* C = FButton->GetCanvas();
  C->RequiredState(TCanvasState{csHandleValid});
  HDC DC = C->GetHandle();
  TButtonStateKv State = FButton->GetState();
  TRect R(0, 0, FButton->GetWidth(), FButton->GetHeight());
  if (ThemesEnabledKv()) {
    TThemedElementDetails D = StyleServices()->GetElementDetails(
        State == bsPressedKv ? twSmallCloseButtonPushed : State == bsHotKv ? twSmallCloseButtonHot
                                                                            : twSmallCloseButtonNormal);
    StyleServices()->DrawElement(DC, D, R);
    return;
  }
  Integer Size = GetSystemMetrics(SM_CYSMSIZE);
  // The glyph keeps the system size and is centred. In a button 20 wide and 16 high with Size 16,
  // Left is 2, Right 18, Top 0 and Bottom 16.
  RECT Square{(R.Width() - Size) / 2, (R.Height() - Size) / 2, 0, 0};
  Square.right = Square.left + Size;
  Square.bottom = Square.top + Size;
  UINT Flags = DFCS_CAPTIONCLOSE | DFCS_FLAT;
  if (State == bsPressedKv) Flags |= DFCS_CHECKED;
  if (State == bsHotKv) Flags |= DFCS_HOT;
  DrawFrameControl(DC, &Square, DFC_CAPTION, Flags);
}

void TDDFCloseButtonKv::ButtonClick(TObject*) {
  TCustomForm* Form = GetParentForm(this);
  // A drop-down form is closed through its own Close, which guards against re-entry and gives the
  // focus back to the control it was opened from.
  if (auto* DropDown = dynamic_cast<TCustomDropDownFormKv*>(Form))
    DropDown->Close();
  else if (Form)
    Form->Close();
}

// ---- TDDFSizingBarKv ------------------------------------------------------------------------------

TDDFSizingBarKv::TDDFSizingBarKv(TComponent* AOwner) : TCustomPanel(AOwner) {
  FControlStyle << csCaptureMouse;
  SetBevelOuter(bvNone);
  SetBevelEdges(TBevelEdges{beTop});
  SetBevelKind(bkTile);
  SetShowCaption(false);
}

// The strip that can be dragged lies at the bar's outer edge, the one facing away from the form's
// content. With height 20 and depth 5, a bottom bar accepts Y from 15 to 19 and a top bar from 0
// to 4.
bool TDDFSizingBarKv::InSizingArea(Integer Y) const {
  Integer Depth = GetSizingAreaDepth();
  return FAlign == alBottom ? Y >= FHeight - Depth && Y < FHeight : Y >= 0 && Y < Depth;
}

void TDDFSizingBarKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // A press outside the strip stores nothing. A negative Y in the press point means that no drag
  // is going on, which MouseMove relies on.
  if (Button == mbLeft && InSizingArea(Y)) FMouseDownPoint = TPoint(X, Y);
}

void TDDFSizingBarKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseMove(Shift, X, Y);
  // During a drag the sizing cursor stays even when the mouse runs ahead of the strip.
  SetCursor(InSizingArea(Y) || FMouseDownPoint.Y >= 0 ? crSizeNS : crDefault);
  if (!Shift.Contains(ssLeft) || !GetMouseCapture() || FMouseDownPoint.Y < 0 || !FHostControl) return;
  // Press at Y = 3 and move to Y = 10: Delta is 7 and the host's edge moves by 7. The bar follows,
  // so the mouse is at Y = 3 in it again and the next Delta is 0. A top bar changes Top and Height
  // by opposite amounts, which leaves the bottom edge in place.
  Integer Delta = Y - FMouseDownPoint.Y;
  if (Delta == 0) return;
  TWinControl* Host = FHostControl;
  // The bar moves with the host's edge, so the press point stays under the mouse.
  if (FAlign == alBottom)
    Host->SetHeight(Host->GetHeight() + Delta);
  else
    Host->SetBounds(Host->GetLeft(), Host->GetTop() + Delta, Host->GetWidth(), Host->GetHeight() - Delta);
}

void TDDFSizingBarKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FMouseDownPoint = TPoint(-1, -1);
  inherited::MouseUp(Button, Shift, X, Y);
}

// ---- TCustomDropDownFormKv ------------------------------------------------------------------------

PUBLISHED_DEF(TCustomDropDownFormKv) {
  PROP_READONLY(BorderStyle).Stored(false);
  // Must equal the set InitNew assigns. A value equal to the default is not written when the form
  // is saved, so on loading the form keeps what InitNew gave it.
  PROP(FormElements).Default(TDropDownFormElementsKv{ddfeLeftGripKv, ddfeRightGripKv, ddfeCloseButtonKv,
                                                     ddfeSizingBarKv});
  PROP(DropDownMode);
  EVENT(OnInitForm);
  EVENT(OnPaint);
  EVENT(OnReturnParams);
}

TCustomDropDownFormKv::TCustomDropDownFormKv(TComponent* AOwner) : TForm(AOwner) { InitNew(); }

TCustomDropDownFormKv::TCustomDropDownFormKv(TComponent* AOwner, Integer Dummy) : TForm(AOwner, Dummy) { InitNew(); }

TCustomDropDownFormKv::~TCustomDropDownFormKv() = default;

// Both constructors come through here. The border controls are created hidden; InitElements and
// UpdateGrips show them later according to FFormElements.
void TCustomDropDownFormKv::InitNew() {
  FCanvas = std::make_unique<TControlCanvas>();
  static_cast<TControlCanvas*>(FCanvas.get())->SetControl(this);
  FCloseButton = new TDDFCloseButtonKv(this);
  FCloseButton->SetParent(this);
  FCloseButton->SetVisible(false);
  FCloseButton->SetAnchors(TAnchors{akTop, akRight});
  FSizingBar = new TDDFSizingBarKv(this);
  FSizingBar->SetParent(this);
  FSizingBar->SetVisible(false);
  FSizingBar->SetHostControl(this);
  FSizeGrip = new TSizeGripKv(this);
  FSizeGrip->SetHostControl(this);
  FSizeGrip->SetTriangleWindow(true);
  FSizeGrip->SetParent(this);
  // The qualified call goes straight to TControl's version, past any the grip class has itself.
  // UpdateGrips uses the grip's own call once there is a window handle.
  FSizeGrip->TControl::SetVisible(false);
  FSizeGrip2 = new TSizeGripKv(this);
  FSizeGrip2->SetHostControl(this);
  FSizeGrip2->SetTriangleWindow(true);
  FSizeGrip2->SetPosition(sgpBottomLeft);
  FSizeGrip2->SetParent(this);
  FSizeGrip2->TControl::SetVisible(false);
  FFormElements = TDropDownFormElementsKv{ddfeLeftGripKv, ddfeRightGripKv, ddfeCloseButtonKv, ddfeSizingBarKv};
  SetBorderIcons(TBorderIcons{});
  SetBorderStyle(bsNone);
  FDropDownMode = true;
  // Windows 10 and later get 1 pixel, versions numbered 6.x (Vista to 8.1) get 3, older ones 2.
  FBorderWidth = TOSVersion::Check(10) ? 1 : TOSVersion::Major == 6 ? 3 : 2;
  SetMinimumSize();
  SetPosition(poDesigned);
  SetFormStyle(fsStayOnTop);
}

void TCustomDropDownFormKv::SetBorderWidth(Integer Value) {
  Value = std::max(0, Value);
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  // AdjustClientRect takes its margins from the border width, so aligned children have to be laid
  // out again, not just repainted.
  Realign();
  Invalidate();
}

// Fills in only limits that are still zero, so a minimum set elsewhere survives, and calling it
// twice does no harm. With scroll bars 17 pixels wide the smallest width becomes 34.
void TCustomDropDownFormKv::SetMinimumSize() {
  TSizeConstraints* C = GetConstraints();
  if (C->GetMinWidth() == 0) C->SetMinWidth(2 * GetSystemMetrics(SM_CXVSCROLL));
  if (C->GetMinHeight() == 0) C->SetMinHeight(2 * GetSystemMetrics(SM_CYVSCROLL));
}

void TCustomDropDownFormKv::AfterConstruction() {
  inherited::AfterConstruction();
  // Set once more because a derived constructor runs after InitNew and may have changed these. The
  // field is written directly, so no window is recreated here.
  FDropDownMode = true;
  SetBorderStyle(bsNone);
  SetPosition(poDesigned);
  SetMinimumSize();
}

// Saving a form walks its children through this method. Were the four passed on, they would be
// stored as content although InitNew creates them anew for each form.
void TCustomDropDownFormKv::GetChildren(TGetChildProc Proc, TComponent* Root) {
  // The border controls are the form's own, not its content.
  inherited::GetChildren([&](TComponent* Child) {
    if (Child != FCloseButton && Child != FSizingBar && Child != FSizeGrip && Child != FSizeGrip2) Proc(Child);
  }, Root);
}

// Gives null both for a class that never registered an instance and for one whose form has been
// destroyed.
TCustomDropDownFormKv* TCustomDropDownFormKv::GetGlobalRef(TClass FormClass) {
  auto& Refs = GlobalRefs();
  auto It = Refs.find(FormClass);
  return It == Refs.end() ? nullptr : It->second.Get();
}

TCustomDropDownFormKv* TCustomDropDownFormKv::GetGlobalRef() { return GetGlobalRef(ClassType()); }

void TCustomDropDownFormKv::SetAsGlobalRef() { GlobalRefs()[ClassType()] = this; }

void TCustomDropDownFormKv::SetDropDownMode(bool Value) {
  if (FDropDownMode == Value) return;
  FDropDownMode = Value;
  // The drop shadow is decided in CreateParams, so an existing window must be recreated to gain or
  // lose it. Without a handle the next creation picks the mode up by itself.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomDropDownFormKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FDropDownMode) SetDropShadowStyle(this, Params, true);
}

void TCustomDropDownFormKv::CreateWnd() {
  inherited::CreateWnd();
  if (!GetComponentState().Contains(csDesigning)) UpdateGrips(true);
}

void TCustomDropDownFormKv::Loaded() {
  inherited::Loaded();
  // The window may have been created before loading ended, when the stored set of elements had not
  // been read yet, so the grips take their visibility again.
  if (!GetComponentState().Contains(csDesigning) && HandleAllocated()) UpdateGrips(true);
}

// With TakeVisibility the grips get a handle and are shown or hidden by FFormElements. Without it,
// as on size and move messages, only grips already visible are put back in their corners. They are
// brought to the front either way, since content could otherwise cover them.
void TCustomDropDownFormKv::UpdateGrips(bool TakeVisibility) {
  struct {
    TSizeGripKv* Grip;
    TDropDownFormElementKv Element;
  } Grips[] = {{FSizeGrip, ddfeRightGripKv}, {FSizeGrip2, ddfeLeftGripKv}};
  for (auto& G : Grips) {
    if (!G.Grip) continue;
    if (TakeVisibility) {
      G.Grip->HandleNeeded();
      G.Grip->UpdatePosition();
      G.Grip->SetVisible(FFormElements.Contains(G.Element));
      G.Grip->BringToFront();
    } else if (G.Grip->HandleAllocated() && G.Grip->GetVisible()) {
      G.Grip->UpdatePosition();
      G.Grip->BringToFront();
    }
  }
}

// The grips belong at the edge away from the control the form dropped from: the bottom corners
// when it hangs under it, the top corners when it stands above.
void TCustomDropDownFormKv::SetGripCorners(bool Under) {
  FSizeGrip->SetPosition(Under ? sgpBottomRight : sgpTopRight);
  FSizeGrip2->SetPosition(Under ? sgpBottomLeft : sgpTopLeft);
}

bool TCustomDropDownFormKv::DoHandleStyleMessage(TMessage& Message) {
  // Keeps the style from painting a window frame: this form draws its border itself, inside the
  // client area.
  if (Message.Msg == WM_NCPAINT) return false;
  return inherited::DoHandleStyleMessage(Message);
}

void TCustomDropDownFormKv::WMSize(TWMSize& Message) {
  // The inherited handling comes first so the new size is in force when the grips are placed. The
  // repaint is needed because the border lies in the client area, and its old edge would stay
  // visible after a resize.
  inherited::Dispatch(&Message);
  if (FDropDownMode) Invalidate();
  UpdateGrips(false);
}

void TCustomDropDownFormKv::WMWindowPosChanged(TWMWindowPosChanged& Message) {
  inherited::Dispatch(&Message);
  UpdateGrips(false);
}

void TCustomDropDownFormKv::AdjustClientRect(TRect& Rect) {
  inherited::AdjustClientRect(Rect);
  Integer B = FBorderWidth;
  // The top margin is twice the border. With a border of 1, a client area of 200 by 100 leaves (1,
  // 2, 199, 99) for aligned children.
  Rect = TRect(Rect.Left + B, Rect.Top + 2 * B, Rect.Right - B, Rect.Bottom - B);
}

TRect TCustomDropDownFormKv::GetControlClientRect() {
  TRect R = GetClientRect();
  AdjustClientRect(R);
  return R;
}

void TCustomDropDownFormKv::WMPaint(TWMPaint& Message) {
  FControlState << csCustomPaint;
  try {
    PaintHandler(Message);
  } catch (...) {
    // The flag is taken off on the failing path as well; left on, it would still mark the form as
    // painting after the message has ended.
    FControlState >> csCustomPaint;
    throw;
  }
  FControlState >> csCustomPaint;
}

void TCustomDropDownFormKv::PaintWindow(HDC DC) {
  auto* C = static_cast<TControlCanvas*>(FCanvas.get());
  C->Lock();
  C->SetHandle(DC);
  try {
    Paint();
  } catch (...) {
    // The device context is only lent for this paint call, so the canvas must let go of it before
    // it is unlocked, also when painting fails.
    C->SetHandle(nullptr);
    C->Unlock();
    throw;
  }
  C->SetHandle(nullptr);
  C->Unlock();
}

void TCustomDropDownFormKv::Paint() {
  // The handler paints first, so the border ends up on top of whatever it drew near the edges.
  DoEvent(FOnPaint, this);
  PaintFormBorder(GetClientRect());
}

void TCustomDropDownFormKv::PaintFormBorder(const TRect& Rect) {
  TCanvas* C = FCanvas.get();
  C->RequiredState(TCanvasState{csHandleValid});
  HDC DC = C->GetHandle();
  Integer Saved = SaveDC(DC);
  const Integer B = FBorderWidth;
  // Cutting the inside out of the clip region lets the code below draw full frames while just a
  // ring as wide as the border shows. With a border of 1, only the first of the three rings is
  // visible. RestoreDC brings the old clip region back.
  ExcludeClipRect(DC, Rect.Left + B, Rect.Top + B, Rect.Right - B, Rect.Bottom - B);
  if (ThemesEnabledKv() && !IsCustomStyleActiveKv()) {
    StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(twFrameBottomActive), Rect);
    StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(twCaptionActive),
                                 TRect(Rect.Left, Rect.Top, Rect.Right, Rect.Top + B));
  } else {
    TRect R = Rect;
    const TColor Rings[3] = {cl3DDkShadow, cl3DLight, cl3DLight};
    for (TColor Ring : Rings) {
      C->GetBrush()->SetColor(GetStyledSystemColor(Ring));
      C->FrameRect(R);
      R = TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
    }
  }
  RestoreDC(DC, Saved);
}

// Moves and sizes the form next to R within the work area of R's monitor. Returns true when the
// form is under R and false when it is above; callers derive the layout and the grip corners from
// that.
bool TCustomDropDownFormKv::PlaceAgainst(const TRect& R, TDropDownAlign Align) {
  TRect Work = Screen->MonitorFromRect(R)->GetWorkareaRect();
  Integer W = FWidth, H = FHeight;
  Integer L = R.Left, T = R.Bottom + 1;
  if (Align == daRight)
    L = R.Right - W;
  else if (Align == daCenter)
    L -= (W - R.Width()) / 2;
  if (Work.Width() < W) W = Work.Width();
  // The left edge is checked last and so has the final word, after the right edge has pushed the
  // form back.
  if (L + W > Work.Right) L = Work.Right - W;
  if (L < Work.Left) L = Work.Left;
  bool Under = true;
  // The form goes above only when it does not fit below and there is more room above. In a work
  // area from 0 to 1000 with R from 700 to 720 and a height of 400, the bottom would be 1121; 280
  // below is less than 700 above, so T becomes 300.
  if (T + H > Work.Bottom && Work.Bottom - R.Bottom < R.Top - Work.Top) {
    T = R.Top - H;
    Under = false;
  }
  if (T < Work.Top) {
    // What sticks out at the top is cut off the height. In the same example a height of 800 gives
    // T = -100, which becomes T = 0 with height 700.
    H -= Work.Top - T;
    T = Work.Top;
  }
  if (T + H > Work.Bottom) H = Work.Bottom - T;
  SetBounds(L, T, W, H);
  return Under;
}

// Shows the form and handles messages until a modal result is set, the form is hidden or stops
// being active, or the program ends. The result comes back as the return value, and ReturnParams
// runs only for mrOk; no callback is involved.
bool TCustomDropDownFormKv::Execute(TControl* RelativePosControl, TControl* DownStateControl, TDynVarsKv* DynParams,
                                    TDropDownAlign Align) {
  (void)DownStateControl;
  EndShownCall();
  // Set before showing: Deactivate leaves a form in this mode alone, because the loop below
  // notices the loss of activation itself.
  FModalMode = true;
  FDynParams = DynParams;
  TRect R = RelativePosControl ? ScreenRectOf(RelativePosControl) : Bounds(FLeft, FTop, 0, 0);
  bool Under = PlaceAgainst(R, Align);
  FDropLayout = Under ? dlUnderControlKv : dlAboveControlKv;
  SetGripCorners(GetClientOrigin().Y >= R.Top);
  InitForm(nullptr, DynParams);
  // A result left from an earlier showing would end the loop before its first message.
  SetModalResult(mrNone);
  TDispatchScope Scope(this);
  TCustomForm::Show();
  // Also left when the program ends or the form goes away another way.
  while (!Scope.Deleted() && Screen->GetActiveForm() == this && GetModalResult() == mrNone && GetVisible() &&
         !Application->GetTerminated())
    Application->HandleMessage();
  // After deletion no member may be touched, not even to reset the mode.
  if (Scope.Deleted()) return false;
  Hide();
  FModalMode = false;
  bool Ok = GetModalResult() == mrOk;
  if (Ok) ReturnParams(nullptr, DynParams);
  FDynParams = nullptr;
  return Ok;
}

// Returns as soon as the form is shown; the outcome arrives later through CallbackProc, called
// from DoClose. DynParams and SysParams are kept as plain pointers, so the caller has to keep both
// alive until then.
void TCustomDropDownFormKv::ExecuteNomodal(const TRect& RelativePosRect, TControl* DownStateControl,
                                           const TDropDownFormCallbackProcKv& CallbackProc,
                                           TDropDownFormSysParams* SysParams, TDynVarsKv* DynParams,
                                           TDropDownAlign Align) {
  (void)DownStateControl;
  EndShownCall();
  SetBorderStyle(bsNone);
  SetDropDownMode(true);
  FModalMode = false;
  FDynParams = DynParams;
  FSysParams = SysParams;
  // Taken before Show, which moves activation and focus to this form. Close returns the focus to
  // the control noted here.
  FMasterForm = Screen->GetActiveForm();
  FMasterFocusControl = Screen->GetActiveControl();
  UpdateSize();
  bool Under = PlaceAgainst(RelativePosRect, Align);
  FDropLayout = Under ? dlUnderControlKv : dlAboveControlKv;
  SetGripCorners(Under);
  // Needs the layout and the final size, so it follows PlaceAgainst.
  InitElements();
  InitForm(nullptr, DynParams);
  SetModalResult(mrNone);
  // Keeps Deactivate from closing the form if activation shifts while it is still being shown.
  FActivateShowing = true;
  TDispatchScope Scope(this);
  try {
    TCustomForm::Show();
  } catch (...) {
    if (!Scope.Deleted()) FActivateShowing = false;
    throw;
  }
  if (Scope.Deleted()) return;
  FActivateShowing = false;
  // Stored only once Show has returned, so when Show throws or the form is deleted meanwhile, this
  // callback is not kept.
  FCallbackProc = CallbackProc;
}

void TCustomDropDownFormKv::EndShownCall() {
  if (!GetVisible()) return;
  // The call shown until now ends with its own values before another is stored.
  TDispatchScope Scope(this);
  // Close runs the old callback with the old values. The scope check comes after it because that
  // callback may delete the form; a modal showing is just hidden, which ends its loop.
  if (FCallbackProc && !FModalMode) Close();
  if (!Scope.Deleted() && GetVisible()) Hide();
}

void TCustomDropDownFormKv::InitElements() {
  const bool Under = FDropLayout == dlUnderControlKv;
  const bool Bar = FFormElements.Contains(ddfeSizingBarKv);
  if (Bar) {
    FSizingBar->BringToFront();
    if (Under) {
      // Controls with the same alignment are ordered by their position, so the bar is first moved
      // beyond the edge to become the outermost one. The bevel is then set on the side facing the
      // content.
      FSizingBar->SetTop(GetHeight() + 1);
      FSizingBar->SetAlign(alBottom);
      FSizingBar->SetBevelEdges(TBevelEdges{beTop});
    } else {
      FSizingBar->SetTop(-1);
      FSizingBar->SetAlign(alTop);
      FSizingBar->SetBevelEdges(TBevelEdges{beBottom});
    }
    FSizingBar->SetHeight(GetSystemMetrics(SM_CYVSCROLL) + 3);
    FSizingBar->Show();
  } else {
    FSizingBar->Hide();
  }
  if (FFormElements.Contains(ddfeCloseButtonKv)) {
    FCloseButton->BringToFront();
    FCloseButton->SetTop(FBorderWidth);
    FCloseButton->Show();
    const Integer W = FCloseButton->GetWidth(), H = FCloseButton->GetHeight();
    // Above the control the button sits at the top right. Under it, the button goes to the left
    // end of the bottom bar, past the left grip if there is one, or to the top right when there is
    // no bar. Anchors are set after the position, as they hold the distances found at that moment.
    if (!Under) {
      FCloseButton->SetLeft(GetClientWidth() - W - 18);
      FCloseButton->SetAnchors(TAnchors{akTop, akRight});
    } else if (Bar) {
      FCloseButton->SetLeft(FFormElements.Contains(ddfeLeftGripKv) ? 18 : 2);
      FCloseButton->SetTop(GetClientHeight() - H - FBorderWidth);
      FCloseButton->SetAnchors(TAnchors{akLeft, akBottom});
    } else {
      FCloseButton->SetLeft(GetClientWidth() - W - 3);
      FCloseButton->SetAnchors(TAnchors{akTop, akRight});
    }
  } else {
    FCloseButton->Hide();
  }
  // Without a handle CreateWnd does this when the window is made.
  if (HandleAllocated()) UpdateGrips(true);
}

// Called before the form is shown, by all three ways that take values in: Execute, ExecuteNomodal
// and ShowModal. Its counterpart ReturnParams runs only after an mrOk result.
void TCustomDropDownFormKv::InitForm(TWinControl* Host, TDynVarsKv* DynParams) {
  (void)Host;
  if (FOnInitForm) FOnInitForm(this, DynParams);
}

void TCustomDropDownFormKv::ReturnParams(TWinControl* Host, TDynVarsKv* DynParams) {
  (void)Host;
  if (FOnReturnParams) FOnReturnParams(this, DynParams);
}

void TCustomDropDownFormKv::Close() {
  // Closing hides the form, which can deactivate it, and Deactivate calls Close again; the flag
  // turns that second call into nothing.
  if (FClosing) return;
  FClosing = true;
  TDispatchScope Scope(this);
  auto GiveFocusBack = [&] {
    // When the form closes because it lost activation, the user has already gone elsewhere, and
    // pulling the focus back would take them away from there.
    if (FMasterFocusControl && FMasterFocusControl->CanFocus() && !FActivateClosing) FMasterFocusControl->SetFocus();
  };
  try {
    TCustomForm::Close();
  } catch (...) {
    if (!Scope.Deleted()) {
      FClosing = false;
      GiveFocusBack();
    }
    throw;
  }
  if (Scope.Deleted()) return;
  FClosing = false;
  GiveFocusBack();
}

void TCustomDropDownFormKv::CancelCall() {
  // Ends the call without running its callback. The fields are cleared before Hide, so a close set
  // off by the hiding finds no callback, no values and no control to give the focus to.
  FCallbackProc = nullptr;
  FDynParams = nullptr;
  FSysParams = nullptr;
  FMasterFocusControl = nullptr;
  if (GetVisible()) Hide();
}

void TCustomDropDownFormKv::DoClose(TCloseAction& Action) {
  if (!GetComponentState().Contains(csDesigning)) {
    // Read before the callback runs, because the parameters object destroys these system
    // parameters at the end of its close handling.
    if (FSysParams && FSysParams->GetFreeFormOnClose()) Action = caFree;
    TDispatchScope Scope(this);
    if (!FModalMode && FCallbackProc) {
      bool Accept = GetModalResult() == mrOk;
      // ReturnParams lets the form put its results into the values first; the callback then reads
      // them from there.
      if (Accept) ReturnParams(nullptr, FDynParams);
      if (Scope.Deleted()) return;
      // Taken out first: the callback runs once, whatever it does.
      TDropDownFormCallbackProcKv Callback = FCallbackProc;
      FCallbackProc = nullptr;
      Callback(this, Accept, FDynParams, FSysParams);
      if (Scope.Deleted()) return;
    }
    // These point into the call that has just ended and must not be used by a later close.
    FSysParams = nullptr;
    FDynParams = nullptr;
    FCallbackProc = nullptr;
  }
  inherited::DoClose(Action);
}

void TCustomDropDownFormKv::Deactivate() {
  TDispatchScope Scope(this);
  inherited::Deactivate();
  if (Scope.Deleted()) return;
  // Losing activation closes a drop-down, except while it is being shown, is already closing this
  // way, runs in Execute's loop, or is held open for an error message.
  if (!FDropDownMode || GetComponentState().Contains(csDesigning) || FModalMode || FKeepFormVisible ||
      FActivateClosing || FActivateShowing)
    return;
  FActivateClosing = true;
  try {
    Close();
  } catch (...) {
    if (!Scope.Deleted()) FActivateClosing = false;
    throw;
  }
  if (!Scope.Deleted()) FActivateClosing = false;
}

void TCustomDropDownFormKv::Show() {
  // Shown this way it is an ordinary window: no drop shadow, and it stays open when it loses
  // activation.
  SetDropDownMode(false);
  TCustomForm::Show();
}

Integer TCustomDropDownFormKv::ShowModal() {
  SetDropDownMode(false);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  // Held here: closing the form ends the call and forgets its parameters before the loop returns.
  TDynVarsKv* DynParams = FDynParams;
  InitForm(nullptr, DynParams);
  Integer Result = inherited::ShowModal();
  if (Result == mrOk) ReturnParams(nullptr, DynParams);
  return Result;
}

// ---- TDropDownFormCallParamsKv --------------------------------------------------------------------

// One call in progress: its values and system parameters, and the form showing them. The form's
// callback holds it too, so a form that outlives these call parameters finds it and does nothing.
struct TDropDownCallKv {
  // Set to null when the parameters object lets go of the call; the callback tests it before
  // calling back.
  TDropDownFormCallParamsKv* Params = nullptr;
  std::unique_ptr<TDynVarsKv> DynParams;
  std::unique_ptr<TDropDownFormSysParams> SysParams;
  TComponentRef<TCustomForm> Form;
  // True when the form was made for this one call and is to be freed with it.
  bool FormPerCall = false;
};

namespace {
// Whether the form still serves the call (another caller may have opened it since).
bool FormServes(TCustomForm* Form, const TDropDownCallKv& Call) {
  auto* DropDown = dynamic_cast<TCustomDropDownFormKv*>(Form);
  // Each call allocates its own values, so the same pointer means the same call. A shared form
  // that another caller has reopened carries other values and is left alone.
  return DropDown && DropDown->HasCallback() && DropDown->GetDynParams() == Call.DynParams.get();
}
}  // namespace

PUBLISHED_DEF(TDropDownFormCallParamsKv) {
  PROP(Align).Default(daCenter);
  PROP(AssignBackFieldNames);
  PROP(DropDownForm);
  PROP(DropDownFormClassName);
  // Only positive sizes are applied on opening, so -1 leaves the form its own size. Both sizes are
  // used and updated only while SaveFormSize is on.
  PROP(FormHeight).Default(-1);
  PROP(FormWidth).Default(-1);
  PROP(PassFieldNames);
  PROP(PassParams).Default(pspFieldValueKv);
  PROP(SaveFormSize).Default(true);
}

TDropDownFormCallParamsKv::TDropDownFormCallParamsKv() = default;

// An open form is cancelled, not closed: nothing is written back and no close handler is called on
// an object being destroyed.
TDropDownFormCallParamsKv::~TDropDownFormCallParamsKv() { ReleaseCall(true); }

void TDropDownFormCallParamsKv::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TDropDownFormCallParamsKv*>(Source)) {
    // Copies the nine published settings. Event handlers, the field, the edit control and a call
    // in progress stay those of the target.
    SetAlign(Src->FAlign);
    SetAssignBackFieldNames(Src->FAssignBackFieldNames);
    SetDropDownForm(Src->FDropDownForm);
    SetDropDownFormClassName(Src->FDropDownFormClassName);
    SetFormHeight(Src->FFormHeight);
    SetFormWidth(Src->FFormWidth);
    SetPassFieldNames(Src->FPassFieldNames);
    SetPassParams(Src->FPassParams);
    SetSaveFormSize(Src->FSaveFormSize);
    return;
  }
  inherited::Assign(Source);
}

void TDropDownFormCallParamsKv::SetDropDownForm(TCustomForm* Value) {
  if (FDropDownForm == Value) return;
  FDropDownForm = Value;
  Changed();
}

void TDropDownFormCallParamsKv::SetDropDownFormClassName(const String& Value) {
  if (FDropDownFormClassName == Value) return;
  FDropDownFormClassName = Value;
  Changed();
}

void TDropDownFormCallParamsKv::SetEditButtonControl(TEditButtonControlKv* Value) { FEditButtonControl = Value; }

void TDropDownFormCallParamsKv::SetField(TField* Value) { FField = Value; }

TField* TDropDownFormCallParamsKv::GetField() { return FField; }

void TDropDownFormCallParamsKv::Changed() { DoEvent(FOnChanged, this); }

TCustomForm* TDropDownFormCallParamsKv::GetOpenForm() const { return FCall ? FCall->Form.Get() : nullptr; }

void TDropDownFormCallParamsKv::GetVarValue(Variant& VarValue) {
  if (FOnGetVarValueProc)
    FOnGetVarValueProc(VarValue);
  else
    VarValue = Null;
}

void TDropDownFormCallParamsKv::SetVarValue(const Variant& VarValue) {
  if (FOnSetVarValueProc) FOnSetVarValueProc(VarValue);
}

bool TDropDownFormCallParamsKv::CheckDataIsReadOnly() {
  bool ReadOnly = GetField() ? GetField()->GetReadOnly() : false;
  // The handler gets the field's own answer by reference and can overrule it in either direction.
  if (FOnCheckDataIsReadOnly) FOnCheckDataIsReadOnly(ReadOnly);
  return ReadOnly;
}

TRect TDropDownFormCallParamsKv::GetEditControlScreenRect() {
  if (TWinControl* Edit = GetEditControl()) return ScreenRectOf(Edit);
  return FEditControlScreenRect;
}

TDropDownFormSysParams* TDropDownFormCallParamsKv::CreateSysParams() { return new TEditControlDropDownFormSysParams(); }

void TDropDownFormCallParamsKv::FillSysParams(TDropDownFormSysParams* SysParams) {
  if (auto* P = dynamic_cast<TEditControlDropDownFormSysParams*>(SysParams)) {
    P->SetEditControl(GetEditControl());
    P->SetEditButton(GetEditButton());
  }
}

void TDropDownFormCallParamsKv::DoOpenDropDownForm(TCustomForm*& DropDownForm, TDynVarsKv* DynParams,
                                                   TDropDownFormSysParams*) {
  if (TEditControlShowDropDownFormEventKv Proc = GetOnOpenDropDownFormProc())
    Proc(GetEditControl(), GetEditButton(), DropDownForm, DynParams);
}

void TDropDownFormCallParamsKv::PrepareDropDownForm(TCustomForm* DropDownForm, TDynVarsKv*, TDropDownFormSysParams*) {
  if (TEditButtonControlKv* Control = GetEditButtonControl()) Control->SetAlwaysDown(true);
  // Passed on at each opening, since one shared form can serve editable and read-only data in
  // turn.
  IDropDownFormKv* Intf = nullptr;
  if (DropDownForm && Supports(DropDownForm, Intf)) Intf->SetReadOnly(CheckDataIsReadOnly());
}

TCustomForm* TDropDownFormCallParamsKv::GetActualDropDownForm(bool& FreeFormOnClose) {
  // The handler has the first say, then the assigned form, then the class name. FreeFormOnClose
  // tells the caller whether the form lasts for just this call; an assigned or shared form
  // outlives it.
  if (FOnGetActualDropDownFormProc) {
    TCustomForm* Form = nullptr;
    FOnGetActualDropDownFormProc(Form, FreeFormOnClose);
    return Form;
  }
  FreeFormOnClose = false;
  if (FDropDownForm) return FDropDownForm;
  if (FDropDownFormClassName.empty()) return nullptr;
  TClass Class = GetClass(FDropDownFormClassName);
  if (!Class || !Class->InheritsFrom(TCustomForm::StaticClass()))
    throw Exception(L"Class '" + FDropDownFormClassName + L"' is not registered");
  if (Class->InheritsFrom(TCustomDropDownFormKv::StaticClass()))
    if (TCustomDropDownFormKv* Shared = TCustomDropDownFormKv::GetGlobalRef(Class)) return Shared;
  TCustomForm* Form = TFormClass(Class).Create(static_cast<TComponent*>(GetEditControl()));
  try {
    Form->AfterConstruction();
  } catch (...) {
    delete Form;
    throw;
  }
  auto* DropDown = dynamic_cast<TCustomDropDownFormKv*>(Form);
  // A form may register itself as the shared instance of its class while it is being created. It
  // must then survive the close, so only an unregistered one is freed.
  FreeFormOnClose = !(DropDown && TCustomDropDownFormKv::GetGlobalRef(Class) == DropDown);
  return Form;
}

void TDropDownFormCallParamsKv::AssignPassParams(TDynVarsKv* DynParams) {
  TDataSet* DataSet = GetDataLink() ? GetDataLink()->GetDataSet() : nullptr;
  auto PassNamedFields = [&] {
    if (FPassFieldNames.empty() || !DataSet) return;
    for (const String& Name : SplitFieldNames(FPassFieldNames)) {
      TField* Field = DataSet->FieldByName(Name);
      DynParams->CreateDynVar(Field->GetFieldName(), Field->GetValue());
    }
  };
  // With this flag and a list of names the named fields are passed whatever FPassParams says.
  if (FPassNamedFieldsAlways && !FPassFieldNames.empty()) {
    PassNamedFields();
    return;
  }
  switch (FPassParams) {
    case pspByFieldNamesKv:
      PassNamedFields();
      return;
    case pspFieldValueKv: {
      Variant Value;
      GetVarValue(Value);
      // Becomes the first value of the set, the one AssignBackValues takes back when no field
      // names are given. Without a field its name is empty.
      DynParams->CreateDynVar(GetField() ? GetField()->GetFieldName() : String(), Value);
      return;
    }
    case pspRecordValuesKv:
      if (!DataSet) return;
      for (Integer I = 0; I < DataSet->GetFieldCount(); ++I) {
        TField* Field = DataSet->GetFields()->GetField(I);
        DynParams->CreateDynVar(Field->GetFieldName(), Field->GetValue());
      }
      return;
    case pspCustomValuesKv:
      return;
  }
}

void TDropDownFormCallParamsKv::AssignBackValues(TDynVarsKv* DynParams) {
  // These two modes have no single value to return, so without names there is nothing to write.
  // The other two go on and use the first value.
  if ((FPassParams == pspByFieldNamesKv || FPassParams == pspCustomValuesKv) && FAssignBackFieldNames.empty()) return;
  TDataSet* DataSet = GetDataLink() ? GetDataLink()->GetDataSet() : nullptr;
  bool Began = false;
  // A record already being edited is left in that state for the user to post or cancel. Only an
  // edit begun here is posted here.
  if (DataSet && DataSet->GetState() != dsEdit && DataSet->GetState() != dsInsert) {
    DataSet->Edit();
    Began = true;
  }
  try {
    if (!FAssignBackFieldNames.empty()) {
      if (DataSet)
        for (const String& Name : SplitFieldNames(FAssignBackFieldNames))
          DataSet->FieldByName(Name)->SetValue(DynParams->GetDynVar(Name)->GetValue());
    } else if (DynParams->GetCount() > 0) {
      SetVarValue(DynParams->GetItem(0)->GetValue());
    }
    if (Began) DataSet->Post();
  } catch (...) {
    // A record this step put into edit mode is not left half written.
    if (Began && (DataSet->GetState() == dsEdit || DataSet->GetState() == dsInsert)) DataSet->Cancel();
    throw;
  }
}

void TDropDownFormCallParamsKv::EndPreviousCall() {
  if (!FCall) return;
  TCustomForm* Form = FCall->Form;
  IDropDownFormKv* Intf = nullptr;
  // A drop-down form is closed only if it still serves this call. Other kinds of form cannot be
  // asked, so they are closed whenever they are visible.
  if (Form && Form->GetVisible() && Supports(Form, Intf) &&
      (FormServes(Form, *FCall) || !dynamic_cast<TCustomDropDownFormKv*>(Form)))
    Intf->Close();
  ReleaseCall(true);
}

void TDropDownFormCallParamsKv::ReleaseCall(bool Abandon) {
  // Moved out first, so a nested release set off by the steps below finds no call and returns.
  std::shared_ptr<TDropDownCallKv> Call = std::move(FCall);
  if (!Call) return;
  Call->Params = nullptr;
  if (!Abandon) return;
  TCustomForm* Form = Call->Form;
  // Another kind of drop-down keeps its callback, which finds no call parameters any more.
  if (!Form || !FormServes(Form, *Call)) return;
  auto* DropDown = static_cast<TCustomDropDownFormKv*>(Form);
  DropDown->CancelCall();
  // Release frees the form after its pending messages; a direct delete could pull it away from
  // under one of its own handlers.
  if (Call->FormPerCall) DropDown->Release();
}

// Sets Handled only once the form is really open; when no usable form is found it returns with
// Handled untouched.
void TDropDownFormCallParamsKv::CheckShowDropDownForm(bool& Handled) {
  EndPreviousCall();
  bool FreeFormOnClose = false;
  TCustomForm* Created = GetActualDropDownForm(FreeFormOnClose);
  TCustomForm* Form = Created;
  auto Call = std::make_shared<TDropDownCallKv>();
  Call->DynParams = std::make_unique<TDynVarsKv>(nullptr);
  Call->SysParams.reset(CreateSysParams());
  // A form made for this call goes with it when the call goes wrong before the form opened.
  auto DropCreated = [&] {
    if (FreeFormOnClose && Created) {
      TCustomForm* F = Created;
      // Cleared before the delete, so a second use of this helper on a later path does nothing.
      Created = nullptr;
      delete F;
    }
  };
  try {
    Call->SysParams->SetFreeFormOnClose(FreeFormOnClose);
    FillSysParams(Call->SysParams.get());
    AssignPassParams(Call->DynParams.get());
    DoOpenDropDownForm(Form, Call->DynParams.get(), Call->SysParams.get());
    if (Form != Created) {
      // The open procedure put another form in: the one made for the call is not needed.
      DropCreated();
      FreeFormOnClose = false;
      Call->SysParams->SetFreeFormOnClose(false);
    }
  } catch (...) {
    DropCreated();
    throw;
  }
  IDropDownFormKv* Intf = nullptr;
  if (!Form || !Supports(Form, Intf)) {
    DropCreated();
    return;
  }
  if (FSaveFormSize) {
    // The form's own size is noted before the remembered one is applied, so that closing can
    // restore it.
    FOldFormWidth = Form->GetWidth();
    if (FFormWidth > 0) Form->SetWidth(FFormWidth);
    FOldFormHeight = Form->GetHeight();
    if (FFormHeight > 0) Form->SetHeight(FFormHeight);
  }
  Call->Params = this;
  Call->Form = Form;
  Call->FormPerCall = FreeFormOnClose;
  // Stored before opening, because ReleaseCall in the failing path below works on this member.
  FCall = Call;
  try {
    PrepareDropDownForm(Form, Call->DynParams.get(), Call->SysParams.get());
    // The callback keeps the call's values alive for as long as the form holds it.
    TDropDownFormCallbackProcKv Callback = [Call](TCustomForm* F, bool Accept, TDynVarsKv* Dyn,
                                                  TDropDownFormSysParams* Sys) {
      if (Call->Params) Call->Params->DoCloseDropDownForm(F, Accept, Dyn, Sys);
    };
    Intf->ExecuteNomodal(GetEditControlScreenRect(), nullptr, Callback, Call->SysParams.get(), Call->DynParams.get(),
                         FAlign);
  } catch (...) {
    // Detaches the callback from this object, and cancels the form if it had already taken the
    // call.
    ReleaseCall(true);
    throw;
  }
  Handled = true;
}

void TDropDownFormCallParamsKv::DoCloseDropDownForm(TCustomForm* DropDownForm, bool Accept, TDynVarsKv* DynParams,
                                                    TDropDownFormSysParams* SysParams) {
  std::shared_ptr<TDropDownCallKv> Call = FCall;  // kept whole until the end of this close
  try {
    // Values are written back while the form is still visible, so an error here is reported before
    // the form has gone.
    if (Accept) AssignBackValues(DynParams);
    DropDownForm->Hide();
    if (FSaveFormSize) {
      // A form 300 wide that the user dragged to 420: FFormWidth becomes 420 for the next opening
      // and the form returns to 300, so a shared form does not carry this size to other callers.
      FFormWidth = DropDownForm->GetWidth();
      if (FOldFormWidth > 0) DropDownForm->SetWidth(FOldFormWidth);
      FFormHeight = DropDownForm->GetHeight();
      if (FOldFormHeight > 0) DropDownForm->SetHeight(FOldFormHeight);
    }
    if (TEditControlCloseDropDownFormEventKv Proc = GetOnCloseDropDownFormProc())
      Proc(GetEditControl(), nullptr, Accept, DropDownForm, DynParams);
    DropDownFormClosed(Accept, DropDownForm, SysParams, DynParams);
    if (TWinControl* Edit = GetEditControl(); Edit && Edit->HandleAllocated()) {
      auto* EditSys = dynamic_cast<TEditControlDropDownFormSysParams*>(SysParams);
      TObject* Clicked = EditSys && EditSys->GetEditButton() ? static_cast<TObject*>(EditSys->GetEditButton()) : Edit;
      // Posted rather than sent, so the edit control handles it after this close has finished. It
      // names the button that opened the form, or the edit control itself when there is none.
      PostMessageW(Edit->GetHandle(), WM_USER, WPARAM(Edit->GetHandle()), LPARAM(Clicked));
    }
  } catch (...) {
    // Shown with the form held open, so it does not close under the message.
    auto* DropDown = dynamic_cast<TCustomDropDownFormKv*>(DropDownForm);
    bool Keep = DropDown && DropDown->GetKeepFormVisible();
    if (DropDown) DropDown->SetKeepFormVisible(true);
    if (Application) Application->HandleException(this);
    if (DropDown) DropDown->SetKeepFormVisible(Keep);
  }
  // A close handler may already have started a new call; that one must stay. The form is not
  // cancelled here because it is in the middle of closing itself.
  if (FCall == Call) ReleaseCall(false);
  if (Call) {
    // The callback's copy still holds the call record, so the values are destroyed explicitly
    // here. After the callback returns, the form only clears its pointers to them.
    Call->SysParams.reset();
    Call->DynParams.reset();
  }
}
