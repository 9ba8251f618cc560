/*
 * Runs a timer on a message-only window and lays out or paints a few simple controls: panel, radio
 * group, image, shape and bevel. Property setters store a value and then invalidate, realign or
 * rebuild, and the Paint methods read the fields back later. Helper objects a control holds (item
 * list, picture, pen, brush) report changes through an OnChange hook that the constructor sets and
 * the destructor clears. The radio group builds its buttons from its item list, and a flag
 * separates its own checking of a button from a user's click.
 */
#include "framework/ExtCtrls.h"

#include "framework/Forms.h"
#include "framework/classes/Strings.h"
#include "framework/graphics/Graphic.h"

namespace {
const wchar_t* TimerWindowClass = L"TTimerWindow";
// Timer ids are scoped to a window and each TTimer has its own window, so one constant serves
// every instance.
constexpr UINT_PTR TimerID = 1;
}  // namespace

PUBLISHED_DEF(TTimer) {
  PROP(Enabled).Default(true);
  PROP(Interval).Default(1000);
  EVENT(OnTimer);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
  // The user data is cleared before the window is destroyed, so messages that arrive during
  // DestroyWindow find no object and go to DefWindowProcW.
  FEnabled = false;
  HWND Wnd = static_cast<HWND>(FWindowHandle);
  if (Wnd) {
    KillTimer(Wnd, TimerID);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
    DestroyWindow(Wnd);
  }
}

// The setters come here after a change. The running timer is stopped first and started again only
// with a nonzero interval, Enabled set and a handler assigned, so a change also starts the current
// period afresh.
void TTimer::UpdateTimer() {
  HWND Wnd = static_cast<HWND>(FWindowHandle);
  if (Wnd) KillTimer(Wnd, TimerID);
  if (FInterval == 0 || !FEnabled || !FOnTimer) return;
  // The timer's window is made when it first runs (in the thread that starts it): many timers never
  // do, and a window is some fifteen trips to the window server, made and destroyed.
  if (!Wnd) {
    // The static initialiser registers the window class once per process, however many timers are
    // started.
    static const bool Registered = [] {
      WNDCLASSW WC{};
      WC.lpfnWndProc = reinterpret_cast<WNDPROC>(&TTimer::WndProc);
      WC.hInstance = reinterpret_cast<HINSTANCE>(HInstance());
      WC.lpszClassName = TimerWindowClass;
      return RegisterClassW(&WC) != 0;
    }();
    (void)Registered;
    Wnd = CreateWindowExW(0, TimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          reinterpret_cast<HINSTANCE>(HInstance()), nullptr);
    if (!Wnd) RaiseLastOSError();
    // Until this is set the window procedure sees a null object, so the messages sent during
    // creation get default handling.
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FWindowHandle = Wnd;
  }
  if (!SetTimer(Wnd, TimerID, FInterval, nullptr)) throw EOutOfResources(L"Not enough timers available");
}

void TTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (FInterval == Value) return;
  FInterval = Value;
  UpdateTimer();
}

// There is no check for an equal value here: assigning a handler, even the same one, restarts the
// period, and assigning an empty one stops the timer.
void TTimer::SetOnTimer(const TNotifyEvent& Value) {
  FOnTimer = Value;
  UpdateTimer();
}

void TTimer::Timer() { DoEvent(FOnTimer, this); }

NativeInt __stdcall TTimer::WndProc(void* Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam) {
  HWND W = static_cast<HWND>(Wnd);
  auto* Self = reinterpret_cast<TTimer*>(GetWindowLongPtrW(W, GWLP_USERDATA));
  if (Msg == WM_TIMER && Self) {
    // The handler may free the timer: its memory stays until the scope closes.
    TDispatchScope Scope(Self);
    try {
      // KillTimer does not remove a WM_TIMER already in the queue, so a tick can still arrive
      // after the timer was disabled; this test drops it.
      if (Self->FEnabled) Self->Timer();
    } catch (...) {
      // Nothing may unwind through the system's frames, whatever the exception handler does.
      try {
        // The handler may have freed the timer before it threw, so the scope is asked first and
        // the sender is null in that case.
        if (Application) Application->HandleException(Scope.Deleted() ? nullptr : Self);
      } catch (...) {
      }
    }
    return 0;
  }
  return DefWindowProcW(W, Msg, WParam, LParam);
}

// ---- Frame3D ------------------------------------------------------------------------------------

void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, Integer Width) {
  // Draws Width nested one-pixel frames and leaves Rect as the area inside them, which callers use
  // for the next frame or for content. The canvas pen keeps the width and colour set here.
  TPen* Pen = Canvas->GetPen();
  Pen->SetWidth(1);
  Rect.Bottom -= 1;
  Rect.Right -= 1;
  for (Integer I = 0; I < Width; ++I) {
    Pen->SetColor(TopColor);
    const TPoint Top[] = {{Rect.Left, Rect.Bottom}, {Rect.Left, Rect.Top}, {Rect.Right, Rect.Top}};
    Canvas->Polyline(Top, 3);
    Pen->SetColor(BottomColor);
    // A line leaves out its end point, so the last leg runs to Left - 1 to cover the bottom left
    // pixel. That corner therefore ends in BottomColor.
    const TPoint Bottom[] = {{Rect.Right, Rect.Top}, {Rect.Right, Rect.Bottom}, {Rect.Left - 1, Rect.Bottom}};
    Canvas->Polyline(Bottom, 3);
    Rect.Left += 1;
    Rect.Top += 1;
    Rect.Right -= 1;
    Rect.Bottom -= 1;
  }
  Rect.Bottom += 1;
  Rect.Right += 1;
}

namespace {
// Only bvLowered swaps the colours; other cuts get the raised look, so callers test for bvNone
// beforehand.
void BevelColors(TBevelCut Cut, TColor& Top, TColor& Bottom) {
  Top = Cut == bvLowered ? clBtnShadow : clBtnHighlight;
  Bottom = Cut == bvLowered ? clBtnHighlight : clBtnShadow;
}
}  // namespace

// ---- TCustomPanel -------------------------------------------------------------------------------

PUBLISHED_DEF(TPanel) {
  PROP(Alignment).Default(taCenter);
  PROP(BevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  PROP(BevelInner).Default(bvNone);
  PROP(BevelKind).Default(bkNone);
  PROP(BevelOuter).Default(bvRaised);
  PROP(BevelWidth).Default(1);
  PROP(BorderWidth).Default(0);
  PROP(BorderStyle).Default(bsNone);
  PROP(Caption);
  PROP(ParentBackground).Default(true);
  PROP(ShowCaption).Default(true);
  PROP(VerticalAlignment).Default(taVerticalCenter);
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                csDoubleClicks, csReplicatable, csParentBackground};
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

// Bevel and border widths feed AdjustClientRect, so aligned children have to be placed again as
// well as the panel repainted. Setters that affect only the caption just invalidate.
void TCustomPanel::Changed() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment Value) { FAlignment = Value; Invalidate(); }
void TCustomPanel::SetVerticalAlignment(TVerticalAlignment Value) { FVerticalAlignment = Value; Invalidate(); }
void TCustomPanel::SetBevelInner(TBevelCut Value) { FBevelInner = Value; Changed(); }
void TCustomPanel::SetBevelOuter(TBevelCut Value) { FBevelOuter = Value; Changed(); }
void TCustomPanel::SetBevelWidth(Integer Value) { FBevelWidth = std::max(Value, 1); Changed(); }
void TCustomPanel::SetBorderWidth(Integer Value) { FBorderWidth = std::max(Value, 0); Changed(); }
void TCustomPanel::SetShowCaption(bool Value) { FShowCaption = Value; Invalidate(); }

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is an extended window style applied in CreateParams, so an existing window has to
  // be made again. Without a window the stored value is picked up at creation.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomPanel::SetParentBackground(bool Value) {
  if (Value) FControlStyle << csParentBackground;
  else FControlStyle >> csParentBackground;
  Invalidate();
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Keeps children off the bevels and the border. The inset has to match what Paint draws: with
// BorderWidth 2, a raised outer bevel of width 1 and no inner bevel, each side moves in by 3.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  inherited::AdjustClientRect(Rect);
  Integer W = FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  Rect = TRect(Rect.Left + W, Rect.Top + W, Rect.Right - W, Rect.Bottom - W);
}

// Works from the outside in: background, outer bevel, border gap, inner bevel, caption. Frame3D
// shrinks R at each bevel, so the caption is laid out in what is left.
void TCustomPanel::Paint() {
  TCanvas* C = GetCanvas();
  TRect R = GetClientRect();
  C->GetBrush()->SetColor(GetColor());
  C->GetBrush()->SetStyle(bsSolid);
  C->FillRect(R);
  TColor Top, Bottom;
  if (FBevelOuter != bvNone) {
    BevelColors(FBevelOuter, Top, Bottom);
    Frame3D(C, R, Top, Bottom, FBevelWidth);
  }
  R = TRect(R.Left + FBorderWidth, R.Top + FBorderWidth, R.Right - FBorderWidth, R.Bottom - FBorderWidth);
  if (FBevelInner != bvNone) {
    BevelColors(FBevelInner, Top, Bottom);
    Frame3D(C, R, Top, Bottom, FBevelWidth);
  }
  String Text = GetText();
  if (!FShowCaption || Text.empty()) return;
  // Both tables are indexed by the enumeration values, so their order has to follow the
  // declarations of TAlignment and TVerticalAlignment.
  static const LongInt Horz[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  static const LongInt Vert[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
  TAlignment A = FAlignment;
  if (UseRightToLeftAlignment() && A != taCenter) A = A == taLeftJustify ? taRightJustify : taLeftJustify;
  C->SetFont(GetFont());
  // DrawTextW bypasses the canvas, so the font has to be selected into the device context before
  // the handle is used directly.
  C->RequiredState({csHandleValid, csFontValid});
  HDC DC = C->GetHandle();
  ::SetBkMode(DC, TRANSPARENT);
  ::SetTextColor(DC, ColorToRGB(GetEnabled() ? GetFont()->GetColor() : clGrayText));
  RECT TR{R.Left, R.Top, R.Right, R.Bottom};
  DrawTextW(DC, Text.c_str(), Integer(Text.size()), &TR,
            UINT(DrawTextBiDiModeFlags(DT_EXPANDTABS | DT_SINGLELINE | Horz[A] | Vert[FVerticalAlignment])));
}

void TCustomPanel::CMTextChanged(TMessage& Message) {
  Invalidate();
  inherited::Dispatch(&Message);
}

// ---- TCustomRadioGroup ---------------------------------------------------------------------------

class TGroupButton : public TRadioButton {
  DECLARE_CLASS(TGroupButton, TRadioButton)
 public:
  // Created without an owner; the group keeps a reference and deletes the button when it rebuilds
  // its list.
  TGroupButton(TCustomRadioGroup* Group) : TRadioButton(nullptr), FGroup(Group) {}
  void Click() override {
    // Guards against Click being entered again while the group is still handling it. The flag is
    // also reset when a handler throws, otherwise the button would ignore later clicks.
    if (FInClick) return;
    FInClick = true;
    try {
      // A click on a button that did not end up checked is not reported, so the group hears only
      // of selections.
      if (GetChecked()) FGroup->ButtonClick(this);
    } catch (...) {
      FInClick = false;
      throw;
    }
    FInClick = false;
  }

 private:
  TCustomRadioGroup* FGroup;
  bool FInClick = false;
};

PUBLISHED_DEF(TRadioGroup) {
  PROP(Caption);
  PROP(Columns).Default(1);
  PROP(ItemIndex).Default(-1);
  PROP(Items);
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FItems(std::make_unique<TStringList>()) {
  FControlStyle >> csAcceptsControls;
  FItems->SetOnChange({this, &TCustomRadioGroup::ItemsChange});
}

TCustomRadioGroup::~TCustomRadioGroup() { FItems->SetOnChange(nullptr); }

TStrings* TCustomRadioGroup::GetItems() const { return FItems.get(); }
void TCustomRadioGroup::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomRadioGroup::ItemsChange(TObject*) {
  // While a form is loading, ItemIndex and Items may arrive in either order, so clamping and
  // building wait for Loaded.
  if (GetComponentState().Contains(csLoading)) return;
  // The index is kept by position, not by text. With the last of three items selected, removing
  // one moves the index from 2 to 1; an emptied list gives -1.
  if (FItemIndex >= FItems->GetCount()) FItemIndex = FItems->GetCount() - 1;
  UpdateButtons();
}

void TCustomRadioGroup::Loaded() {
  inherited::Loaded();
  if (FItemIndex >= FItems->GetCount()) FItemIndex = FItems->GetCount() - 1;
  UpdateButtons();
}

// Rebuilds every button from the items instead of matching old ones to new. FUpdating stays set
// meanwhile, so that checking a button here does not reach the group's Click through ButtonClick.
void TCustomRadioGroup::UpdateButtons() {
  FUpdating = true;
  std::vector<TComponentRef<TRadioButton>> Old;
  // The list is emptied before the old buttons are deleted, so code that runs during their
  // destruction finds no half-deleted entries in FButtons.
  Old.swap(FButtons);
  for (TRadioButton* B : Old)
    if (B) delete B;  // null when somebody else freed it
  for (Integer I = 0; I < FItems->GetCount(); ++I) {
    auto* B = new TGroupButton(this);
    B->SetCaption(FItems->GetStrings(I));
    B->SetEnabled(GetEnabled());
    B->SetParentBiDiMode(true);
    B->SetParent(this);
    FButtons.emplace_back(B);
  }
  if (FItemIndex >= 0 && FItemIndex < Integer(FButtons.size())) FButtons[FItemIndex]->SetChecked(true);
  else if (!FButtons.empty()) FButtons[0]->SetTabStop(true);  // the group stays reachable by Tab
  FUpdating = false;
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  TRect R = GetClientRect();
  AdjustClientRect(R);
  Integer Count = Integer(FButtons.size());
  Integer Cols = std::max(FColumns, 1);
  // Rounds up, and the buttons then fill column by column. Seven items in three columns give (7 +
  // 2) / 3 = 3 rows, and item 4 lands in column 1, row 1.
  Integer Rows = (Count + Cols - 1) / Cols;
  Integer ColWidth = (R.Width() - 8) / Cols;
  Integer RowHeight = std::max(R.Height() / std::max(Rows, 1), 1);
  Integer ButtonHeight = FontHeight(GetFont()) + 3;
  for (Integer I = 0; I < Count; ++I) {
    Integer Col = I / Rows, Row = I % Rows;
    Integer X = R.Left + 8 + Col * ColWidth;
    // Mirrors the columns, with column 0 at the right. For an area from 0 to 208 with two columns,
    // ColWidth is 100: left to right the columns start at 8 and 108, right to left at 108 and 8.
    if (UseRightToLeftAlignment()) X = R.Right - 8 - (Col + 1) * ColWidth + 8;
    Integer Y = R.Top + Row * RowHeight + (RowHeight - ButtonHeight) / 2;
    if (!FButtons[I]) continue;
    // Where the group has its window the buttons have theirs, hidden group or not, whichever
    // was made first.
    if (HandleAllocated() && !GetComponentState().Contains(csDestroying)) FButtons[I]->HandleNeeded();
    FButtons[I]->SetBounds(X, Y, ColWidth - 8, ButtonHeight);
  }
}

void TCustomRadioGroup::SetItemIndex(Integer Value) {
  // The buttons do not exist yet during loading, so the value is stored unchecked and Loaded
  // limits it to the item count.
  if (GetComponentState().Contains(csLoading)) {
    FItemIndex = Value;
    return;
  }
  if (Value < -1) Value = -1;
  // Too large a value selects the last button: with three buttons 7 becomes 2, and with none the
  // result is -1.
  if (Value >= Integer(FButtons.size())) Value = Integer(FButtons.size()) - 1;
  if (FItemIndex == Value) return;
  // Keeps ButtonClick from treating this as a user's choice, so setting the index in code does not
  // run the group's Click that way.
  FUpdating = true;
  if (Value < 0) {
    // With -1 no other button takes over the check mark, so the current one has to be cleared
    // explicitly.
    if (FItemIndex >= 0 && FItemIndex < Integer(FButtons.size()) && FButtons[FItemIndex])
      FButtons[FItemIndex]->SetChecked(false);
  } else if (FButtons[Value]) {
    FButtons[Value]->SetChecked(true);
  }
  FUpdating = false;
  FItemIndex = Value;
}

void TCustomRadioGroup::SetColumns(Integer Value) {
  Value = std::clamp(Value, 1, 16);
  if (FColumns == Value) return;
  FColumns = Value;
  ArrangeButtons();
  Invalidate();
}

// Called by a group button that has become checked. The index is stored before Click runs, so the
// group's handler already reads the new ItemIndex.
void TCustomRadioGroup::ButtonClick(TRadioButton* Button) {
  if (FUpdating) return;
  auto It = std::find_if(FButtons.begin(), FButtons.end(), [Button](TRadioButton* B) { return B == Button; });
  if (It == FButtons.end()) return;
  FItemIndex = Integer(It - FButtons.begin());
  Click();
}

void TCustomRadioGroup::FlipChildren(bool) {
  // The buttons are placed by the group itself, right to left when the group reads so.
  ArrangeButtons();
}

void TCustomRadioGroup::CMEnabledChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  for (TRadioButton* B : FButtons)
    if (B) B->SetEnabled(GetEnabled());
}

void TCustomRadioGroup::CMFontChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  // The button height comes from the font height, so a new font means a new layout.
  ArrangeButtons();
}

void TCustomRadioGroup::WMSize(TWMSize& Message) {
  inherited::Dispatch(&Message);
  ArrangeButtons();
}

// ---- TImage -------------------------------------------------------------------------------------

PUBLISHED_DEF(TImage) {
  PROP(AutoSize).Default(false);
  PROP(Center).Default(false);
  PROP(Picture);
  PROP(Proportional).Default(false);
  PROP(Stretch).Default(false);
  PROP(Transparent).Default(false);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FControlStyle << csReplicatable;
  FPicture->SetOnChange({this, &TImage::PictureChanged});
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() { FPicture->SetOnChange(nullptr); }

void TImage::SetPicture(TPicture* Value) { FPicture->Assign(Value); }
void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  PictureChanged(this);
}
void TImage::SetCenter(bool Value) { FCenter = Value; Invalidate(); }
void TImage::SetProportional(bool Value) { FProportional = Value; Invalidate(); }
void TImage::SetStretch(bool Value) { FStretch = Value; Invalidate(); }
void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  PictureChanged(this);
}

// Reached from the picture's change hook and from the AutoSize and Transparent setters, since each
// can alter the size or the way the graphic is drawn. An empty picture leaves the control's size
// alone.
void TImage::PictureChanged(TObject*) {
  TGraphic* G = FPicture->GetGraphic();
  if (G && !G->GetEmpty()) {
    if (FAutoSize) SetBounds(FLeft, FTop, G->GetWidth(), G->GetHeight());
    G->SetTransparent(FTransparent);
  }
  if (G && !G->GetEmpty() && !G->GetTransparent()) FControlStyle << csOpaque;
  else FControlStyle >> csOpaque;
  Invalidate();
}

// Answers where the picture goes in control coordinates. Proportional alone only shrinks a picture
// that is too large; with Stretch it also enlarges a small one. Without either, the natural size
// is kept and may exceed the control.
TRect TImage::DestRect() {
  Integer W = FPicture->GetWidth(), H = FPicture->GetHeight();
  Integer CW = FWidth, CH = FHeight;
  // Besides having nothing to draw, a zero size would be a divisor in the scaling below.
  if (W <= 0 || H <= 0) return TRect(0, 0, 0, 0);
  if (FStretch || (FProportional && (W > CW || H > CH))) {
    if (FProportional) {
      // Scale to fit, keeping the picture's shape.
      if (Int64(CW) * H < Int64(CH) * W) {
        // The products are taken in 64 bits so that large pictures do not overflow. A 200 by 100
        // picture in a 105 by 105 control is limited by its width: H becomes 100 * 105 / 200 = 52
        // and W becomes 105. With Center the top is then (105 - 52) / 2 = 26.
        H = Integer(Int64(H) * CW / W);
        W = CW;
      } else {
        W = Integer(Int64(W) * CH / H);
        H = CH;
      }
    } else {
      W = CW;
      H = CH;
    }
  }
  TRect R(0, 0, W, H);
  if (FCenter) R = Bounds((CW - W) / 2, (CH - H) / 2, W, H);
  return R;
}

void TImage::Paint() {
  TGraphic* G = FPicture->GetGraphic();
  if (!G || G->GetEmpty()) return;
  GetCanvas()->StretchDraw(DestRect(), G);
}

// ---- TShape -------------------------------------------------------------------------------------

PUBLISHED_DEF(TShape) {
  PROP(Brush);
  PROP(Pen);
  PROP(Shape).Default(stRectangle);
}

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  FControlStyle << csReplicatable;
  SetBounds(0, 0, 65, 65);
  FPen->SetOnChange({this, &TShape::StyleChanged});
  FBrush->SetOnChange({this, &TShape::StyleChanged});
}

TShape::~TShape() {
  FPen->SetOnChange(nullptr);
  FBrush->SetOnChange(nullptr);
}

void TShape::SetBrush(TBrush* Value) { FBrush->Assign(Value); }
void TShape::SetPen(TPen* Value) { FPen->Assign(Value); }
void TShape::SetShape(TShapeType Value) {
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* C = GetCanvas();
  C->SetPen(FPen.get());
  C->SetBrush(FBrush.get());
  Integer PW = FPen->GetWidth();
  // The pen is centred on the outline, so the shape is pulled in by half its width. In a 65 pixel
  // control with a pen of 3, the outline starts at 1 with W = 63, and the stroke covers pixels 0
  // to 64.
  Integer X = PW / 2, Y = X;
  Integer W = FWidth - PW + 1, H = FHeight - PW + 1;
  // A pen of width 0 still draws one pixel, so it gets the same extent as width 1.
  if (PW == 0) {
    W -= 1;
    H -= 1;
  }
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    // The square and circle kinds use the shorter side and are centred along the longer one: 100
    // by 60 gives a side of 60, moved 20 to the right.
    Integer S = std::min(W, H);
    X += (W - S) / 2;
    Y += (H - S) / 2;
    W = H = S;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare: C->Rectangle(X, Y, X + W, Y + H); break;
    case stRoundRect:
    case stRoundSquare: C->RoundRect(X, Y, X + W, Y + H, std::min(W, H) / 4, std::min(W, H) / 4); break;
    case stEllipse:
    case stCircle: C->Ellipse(X, Y, X + W, Y + H); break;
  }
}

// ---- TBevel -------------------------------------------------------------------------------------

PUBLISHED_DEF(TBevel) {
  PROP(Shape).Default(bsBox);
  PROP(Style).Default(bsLowered);
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle << csReplicatable;
  // Only thin lines are drawn, so whatever lies behind the bevel has to be painted by others.
  FControlStyle >> csOpaque;
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value) { FShape = Value; Invalidate(); }
void TBevel::SetStyle(TBevelStyle Value) { FStyle = Value; Invalidate(); }

void TBevel::Paint() {
  TCanvas* C = GetCanvas();
  TColor C1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor C2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  TPen* Pen = C->GetPen();
  Pen->SetWidth(1);
  auto Line = [&](TColor Color, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    Pen->SetColor(Color);
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
  };
  Integer W = FWidth, H = FHeight;
  TRect R(0, 0, W, H);
  switch (FShape) {
    case bsBox: Frame3D(C, R, C1, C2, 1); break;
    case bsFrame: {
      // Two single-colour frames, offset by one pixel, form a groove when lowered and a ridge when
      // raised. The outer one is drawn second and wins where they cross.
      TRect Inner(1, 1, W, H);
      Frame3D(C, Inner, C2, C2, 1);
      TRect Outer(0, 0, W - 1, H - 1);
      Frame3D(C, Outer, C1, C1, 1);
      break;
    }
    // LineTo leaves out its end point, so ending at W or H still covers the last pixel of the
    // control. Each edge is a pair of adjacent lines, one in each colour.
    case bsTopLine: Line(C1, 0, 0, W, 0); Line(C2, 0, 1, W, 1); break;
    case bsBottomLine: Line(C1, 0, H - 2, W, H - 2); Line(C2, 0, H - 1, W, H - 1); break;
    case bsLeftLine: Line(C1, 0, 0, 0, H); Line(C2, 1, 0, 1, H); break;
    case bsRightLine: Line(C1, W - 2, 0, W - 2, H); Line(C2, W - 1, 0, W - 1, H); break;
    case bsSpacer: break;
  }
}

void RegisterExtControls() {
  // The TCustom base classes are left out, and so is TGroupButton, which only the radio group
  // creates.
  RegisterClasses({TTimer::StaticClass(), TPanel::StaticClass(), TRadioGroup::StaticClass(), TImage::StaticClass(),
                   TShape::StaticClass(), TBevel::StaticClass()});
}
