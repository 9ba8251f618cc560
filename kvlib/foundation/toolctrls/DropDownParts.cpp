/*
 * Supplies three independent helpers for controls with a drop-down list: a special row with its
 * own cells, key value, colour and font; a list of remembered texts that can be filtered by what
 * is typed; and a corner grip that resizes its host window. The row's setters store a value and
 * call Changed, which stays silent while an update bracket is open. Texts are kept oldest first,
 * and PrepareActiveItems has to run before FilterItemsTo when the texts come from a dataset field.
 * The grip notes the mouse point and host size in MouseDown, and MouseMove works out every new
 * size from those starting figures.
 */
#include "kvlib/foundation/toolctrls/DropDownParts.h"

#include <algorithm>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/TextCaseKv.h"

// ---- TSpecRowKv -------------------------------------------------------------------------------

PUBLISHED_DEF(TSpecRowKv) {
  PROP(CellsText);
  PROP(Color).Stored(&TSpecRowKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(Font).Stored(&TSpecRowKv::IsFontStored);
  PROP(ShortCut).Default(32814);
  PROP(ShowIfNotInKeyList).Default(true);
  PROP(Value).Stored(&TSpecRowKv::IsValueStored);
  PROP(Visible).Default(false);
}

// EmptyParam in FValue means the row has no value. The owner's font is copied before the change
// handler is attached, so this first copy does not count as an assigned font.
TSpecRowKv::TSpecRowKv(TPersistent* Owner)
    : FOwner(Owner), FCellsStrings(std::make_unique<TStringList>()), FFont(std::make_unique<TFont>()),
      FValue(EmptyParam) {
  if (TFont* D = DefaultFont(); D && D != FFont.get()) FFont->Assign(D);
  FFont->SetOnChange({this, &TSpecRowKv::FontChanged});
}

TSpecRowKv::~TSpecRowKv() { FFont->SetOnChange(nullptr); }

void TSpecRowKv::Changed() {
  if (FUpdateCount == 0) DoEvent(FOnChanged, this);
}

// Notifies as soon as the count is back to zero, whether or not anything changed inside the
// bracket. Inner calls of nested brackets stay silent because Changed tests the count.
void TSpecRowKv::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TSpecRowKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TSpecRowKv*>(Source);
  if (!Src) {
    inherited::Assign(Source);
    return;
  }
  // The bracket folds the notifications of all the setters below into one, sent by EndUpdate. The
  // catch block closes it too, since a count left above zero would silence the row for good.
  BeginUpdate();
  try {
    SetCellsText(Src->FCellsText);
    SetColor(Src->GetColor());
    // An unassigned font is not copied, so a target that still follows its own owner's font goes
    // on doing so.
    if (Src->FFontAssigned) SetFont(Src->FFont.get());
    SetShortCut(Src->FShortCut);
    SetShowIfNotInKeyList(Src->FShowIfNotInKeyList);
    SetValue(Src->FValue);
    SetVisible(Src->FVisible);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Runs on any change to FFont, including edits made directly on the object GetFont returns. That
// is how such an edit turns the font into the row's own.
void TSpecRowKv::FontChanged(TObject*) {
  FFontAssigned = true;
  Changed();
}

// Splits FCellsText into cells at semicolons or control characters. For example, a;"b;c";d gives
// the three cells a, b;c and d, while a;;b gives a, an empty cell and b. Spaces are skipped only
// at the very start of the text; later ones belong to their cell. A semicolon at the very end adds
// no further cell.
void TSpecRowKv::ParseCellsText() {
  const String& S = FCellsText;
  const size_t N = S.size();
  auto IsControl = [](Char C) { return C >= 1 && C <= 31; };
  FCellsStrings->BeginUpdate();
  try {
    FCellsStrings->Clear();
    size_t I = 0;
    while (I < N && S[I] >= 1 && S[I] <= 32) ++I;
    while (I < N) {
      size_t Start = I;
      String Item;
      // A quote counts only as the first character of a cell. Inside, a doubled quote stands for
      // one, so "x""y" yields x"y, and semicolons and control characters are plain text. Without a
      // closing quote the cell runs to the end of the text.
      if (S[I] == L'"') {
        ++I;
        while (I < N) {
          if (S[I] == L'"') {
            if (I + 1 < N && S[I + 1] == L'"') {
              Item += L'"';
              I += 2;
              continue;
            }
            ++I;
            break;
          }
          Item += S[I++];
        }
      } else {
        while (I < N && S[I] != L';' && S[I] >= 32) Item += S[I++];
      }
      FCellsStrings->Add(Item);
      while (I < N && IsControl(S[I])) ++I;
      if (I < N && S[I] == L';') {
        ++I;
        while (I < N && IsControl(S[I])) ++I;
      }
      if (I == Start) ++I;  // a NUL character ends nothing: step over it
    }
  } catch (...) {
    FCellsStrings->EndUpdate();
    throw;
  }
  FCellsStrings->EndUpdate();
}

void TSpecRowKv::SetCellsText(const String& Value) {
  if (FCellsText == Value) return;
  FCellsText = Value;
  // FCellsStrings is a parsed copy of FCellsText, so it is rebuilt before Changed lets a handler
  // read the cells.
  ParseCellsText();
  Changed();
}

// An index outside the parsed cells yields an empty string, so a caller may ask for more columns
// than the text supplies.
String TSpecRowKv::GetCellText(Integer Index) const {
  if (Index < 0 || Index >= FCellsStrings->GetCount()) return String();
  return FCellsStrings->GetStrings(Index);
}

TColor TSpecRowKv::DefaultColor() const {
  if (auto* C = dynamic_cast<TCustomControl*>(FOwner)) return C->GetColor();
  return FColor;
}

TColor TSpecRowKv::GetColor() const { return FColorAssigned ? FColor : DefaultColor(); }

void TSpecRowKv::SetColor(TColor Value) {
  // Compared with the colour in effect, not with FColor. Setting the very colour the owner already
  // lends sends no notification, yet still pins it, so later changes of the owner's colour no
  // longer reach the row.
  bool Differs = Value != GetColor();
  FColor = Value;
  FColorAssigned = true;
  if (Differs) Changed();
}

// Without a control as owner this returns FFont itself, which is why callers compare the result
// with FFont before copying.
TFont* TSpecRowKv::DefaultFont() const {
  if (auto* C = dynamic_cast<TControl*>(FOwner)) return C->GetFont();
  return FFont.get();
}

TFont* TSpecRowKv::GetFont() {
  if (!FFontAssigned) {
    // Follows the owner's font without counting as assigned.
    TFont* D = DefaultFont();
    // Differing font handles are the sign that the owner's font has changed since the last copy.
    // The handler is detached during the copy, because FontChanged would otherwise mark the font
    // as assigned and end the following.
    if (D && D != FFont.get() && D->GetHandle() != FFont->GetHandle()) {
      FFont->SetOnChange(nullptr);
      FFont->Assign(D);
      FFont->SetOnChange({this, &TSpecRowKv::FontChanged});
    }
  }
  return FFont.get();
}

// Sets no flag itself: the change handler on FFont marks the font as assigned and notifies.
void TSpecRowKv::SetFont(TFont* Value) { FFont->Assign(Value); }

void TSpecRowKv::SetShowIfNotInKeyList(bool Value) {
  if (FShowIfNotInKeyList == Value) return;
  FShowIfNotInKeyList = Value;
  Changed();
}

void TSpecRowKv::SetValue(const Variant& Value) {
  // EmptyParam equals only EmptyParam and is never passed to the value comparison. For real values
  // the variant type must match as well, so replacing the number 1 with the text "1" counts as a
  // change.
  bool Same = (VarIsEmptyParam(FValue) || VarIsEmptyParam(Value))
                  ? VarIsEmptyParam(FValue) == VarIsEmptyParam(Value)
                  : DBVarValuesEqual(FValue, Value) && VarType(FValue) == VarType(Value);
  if (Same) return;
  FValue = Value;
  Changed();
}

bool TSpecRowKv::IsValueStored() const { return !VarIsEmptyParam(FValue); }

void TSpecRowKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

// A hidden row matches no key. Unlike SetValue, this does not compare variant types, and a row
// without a value matches only a key that is EmptyParam too.
bool TSpecRowKv::LocateKey(const Variant& KeyValue) const {
  if (!FVisible) return false;
  if (VarIsEmptyParam(FValue) || VarIsEmptyParam(KeyValue)) return VarIsEmptyParam(FValue) == VarIsEmptyParam(KeyValue);
  return DBVarValuesEqual(FValue, KeyValue);
}

// ---- TMRUListKv -------------------------------------------------------------------------------

PUBLISHED_DEF(TMRUListKv) {
  PROP(Active).Default(false);
  PROP(AutoAdd).Default(true);
  PROP(CaseSensitive).Default(false);
  PROP(Items);
  PROP(Limit).Default(100);
  PROP(ListSourceKind).Default(lskMRUListItemsKv);
  PROP(Rows).Default(7);
}

TMRUListKv::TMRUListKv(TPersistent* Owner)
    : FOwner(Owner), FItems(std::make_unique<TStringList>()), FAutogenItems(std::make_unique<TStringList>()) {}

TMRUListKv::~TMRUListKv() = default;

void TMRUListKv::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TMRUListKv*>(Source)) {
    SetActive(Src->FActive);
    // The items go in before the limit, so a limit that changes here trims the new items rather
    // than the old ones.
    SetItems(Src->FItems.get());
    SetLimit(Src->FLimit);
    SetRows(Src->FRows);
    SetCaseSensitive(Src->FCaseSensitive);
    return;
  }
  inherited::Assign(Source);
}

void TMRUListKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  DoEvent(FOnActiveChanged, this);
}

void TMRUListKv::SetLimit(Integer Value) {
  if (FLimit == Value) return;
  FLimit = Value;
  TrimToLimit();
}

// Index 0 holds the oldest text, so trimming starts there: with five items and a limit of 3, the
// first two go. A negative limit acts as zero and empties the list.
void TMRUListKv::TrimToLimit() {
  while (FItems->GetCount() > std::max(FLimit, 0)) FItems->Delete(0);
}

TStrings* TMRUListKv::GetActiveItems() const {
  return FListSourceKind == lskDataSetFieldValuesKv ? FAutogenItems.get() : FItems.get();
}

// Has the handler refill the generated list. FilterItemsTo does not call this, so it would
// otherwise work on whatever the last fill left.
void TMRUListKv::PrepareActiveItems() {
  if (FListSourceKind == lskDataSetFieldValuesKv && FOnFillAutogenItems) FOnFillAutogenItems(this, FAutogenItems.get());
}

void TMRUListKv::DropDown() { DoEvent(FOnSetDropDown, this); }

void TMRUListKv::CloseUp(bool Accept) {
  if (FOnSetCloseUpEvent) FOnSetCloseUpEvent(this, Accept);
}

// Blank text is ignored, but other text is stored untrimmed. A known text moves to the end as the
// newest and keeps its old spelling: adding B to a, b, c without case sensitivity gives a, c, b.
// The count does not grow in that case, so no trimming is needed.
void TMRUListKv::Add(const String& Text) {
  if (Trim(Text).empty()) return;
  Integer Found = -1;
  for (Integer I = 0; I < FItems->GetCount() && Found < 0; ++I) {
    const String& Item = FItems->GetStrings(I);
    if (FCaseSensitive ? Item == Text : TextSameNoCaseKv(Item, Text)) Found = I;
  }
  if (Found >= 0) {
    FItems->Move(Found, FItems->GetCount() - 1);
    return;
  }
  FItems->Add(Text);
  TrimToLimit();
}

// Cuts the item to the length of the typed text and compares the two, so "London" is tested
// against "Lon" by its first three characters. Empty text matches every item.
bool TMRUListKv::ItemBeginsWith(const String& Item, const String& Text) const {
  const String Prefix = Copy(Item, 1, Integer(Text.size()));
  return (FCaseSensitive ? TextCompareWithCaseKv(Prefix, Text) : TextCompareNoCaseKv(Prefix, Text)) == 0;
}

// Fills Items with the accepted texts and returns false if a waiting key cut the run short,
// leaving Items only partly filled. A given Accepts decides alone; without it the prefix test
// gives a first verdict that FOnFilterItem may overturn.
bool TMRUListKv::FilterItemsTo(TStrings* Items, const String& MaskText, const TMRUListAcceptsProcKv& Accepts) {
  bool Result = true;
  Items->BeginUpdate();
  try {
    Items->Clear();
    TStrings* Source = GetActiveItems();
    for (Integer I = 0; I < Source->GetCount(); ++I) {
      String Item = Source->GetStrings(I);
      bool Accept = false;
      if (Accepts) {
        Accepts(Item, Accept);
      } else {
        Accept = ItemBeginsWith(Item, MaskText);
        if (FOnFilterItem) FOnFilterItem(this, Accept);
      }
      if (Accept) Items->Add(Item);
      // A long list gives way to the next key press: the edit filters again for it.
      if (I % 100 == 0 && FCancelIfKeyInQueue) {
        MSG Msg;
        // Looked for after items 0, 100, 200 and so on. PM_NOREMOVE leaves the key in the queue,
        // so it still reaches its window through the normal message loop.
        if (PeekMessageW(&Msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
          Result = false;
          break;
        }
      }
    }
  } catch (...) {
    Items->EndUpdate();
    throw;
  }
  Items->EndUpdate();
  return Result;
}

// ---- TSizeGripKv ------------------------------------------------------------------------------

PUBLISHED_DEF(TSizeGripKv) {
  PROP(Position).Default(sgpBottomRight);
  PROP(TriangleWindow).Default(true);
  PROP(HostControl);
}

TSizeGripKv::TSizeGripKv(TComponent* AOwner) : TCustomControlKv(AOwner) {
  FControlStyle << csCaptureMouse << csReplicatable << csParentBackground;
  SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL));
  SetColor(clBtnFace);
}

TWinControl* TSizeGripKv::GetHostControl() const { return FHostControl ? FHostControl.Get() : GetParent(); }

// An explicit host becomes the window's parent in place of the control's own Parent, so the grip
// sits in the host's client coordinates.
void TSizeGripKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FHostControl) Params.WndParent = FHostControl->GetHandle();
}

void TSizeGripKv::CreateWnd() {
  inherited::CreateWnd();
  UpdateWindowRegion();
}

void TSizeGripKv::SetPosition(TSizeGripPosition Value) {
  if (FPosition == Value) return;
  FPosition = Value;
  // The new handle passes through CreateWnd, which sets the region, place and cursor for the new
  // corner. Without a handle nothing is lost, as CreateWnd does the same later.
  if (HandleAllocated()) RecreateWndHandle();
}

void TSizeGripKv::SetTriangleWindow(bool Value) {
  if (FTriangleWindow == Value) return;
  FTriangleWindow = Value;
  UpdateWindowRegion();
}

void TSizeGripKv::ChangePosition(TSizeGripChangePosition NewPosition) {
  SetPosition(SizeGripPositionAfterChange(FPosition, NewPosition));
}

namespace {
// The window's own visibility, whatever its parents show.
bool WindowShown(HWND Wnd) { return (GetWindowLongW(Wnd, GWL_STYLE) & WS_VISIBLE) != 0; }
}  // namespace

// Once a window exists, its own style bit is the answer, so showing or hiding it directly through
// the Windows API is noticed as well.
bool TSizeGripKv::GetVisible() { return HandleAllocated() ? WindowShown(FHandle) : TControl::GetVisible(); }

void TSizeGripKv::SetVisible(bool Value) {
  TControl::SetVisible(Value);
  // Calls ShowWindow only if the inherited setter left the window in the other state. SW_SHOWNA
  // shows the grip without activating it.
  if (HandleAllocated() && WindowShown(FHandle) != Value) ShowWindow(FHandle, Value ? SW_SHOWNA : SW_HIDE);
}

// Puts the grip into its corner of the host's adjusted client area. In an area of 300 by 200 from
// the origin, a 17 by 17 grip at the bottom right lands at (283, 183). FInternalMove makes
// MouseMove ignore messages that arrive during the move.
void TSizeGripKv::UpdatePosition() {
  TWinControl* Host = GetHostControl();
  if (!HandleAllocated() || !Host) return;
  TRect R = GetAdjustedClientRect(Host);
  TPoint P;
  switch (FPosition) {
    case sgpTopLeft: P = TPoint(R.Left, R.Top); break;
    case sgpTopRight: P = TPoint(R.Right - FWidth, R.Top); break;
    case sgpBottomRight: P = TPoint(R.Right - FWidth, R.Bottom - FHeight); break;
    case sgpBottomLeft: P = TPoint(R.Left, R.Bottom - FHeight); break;
  }
  FInternalMove = true;
  SetBounds(P.X, P.Y, FWidth, FHeight);
  FInternalMove = false;
}

void TSizeGripKv::UpdateWindowRegion() {
  if (!HandleAllocated()) return;
  const Integer W = FWidth, H = FHeight;
  HRGN Region;
  // Each triangle has its right angle in the grip's own corner; the half facing the host's content
  // is cut away, so it neither paints nor takes the mouse.
  if (FTriangleWindow) {
    std::vector<TPoint> Points;
    switch (FPosition) {
      case sgpBottomRight: Points = {{0, H}, {W, H}, {W, 0}}; break;
      case sgpBottomLeft: Points = {{W, H}, {0, H}, {0, 0}}; break;
      case sgpTopLeft: Points = {{W - 1, 0}, {0, 0}, {0, H - 1}}; break;
      case sgpTopRight: Points = {{W, H - 1}, {W, 0}, {1, 0}}; break;
    }
    Region = WinCreatePolygonRgn(Points, WINDING);
  } else {
    Region = CreateRectRgn(0, 0, W, H);
  }
  // The window owns the region from here on.
  SetWindowRgn(FHandle, Region, TRUE);
  UpdatePosition();
  SetCursor(FPosition == sgpTopLeft || FPosition == sgpBottomRight ? crSizeNWSE : crSizeNESW);
}

void TSizeGripKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Kept in screen coordinates because the grip moves along with the host's corner during the
  // drag, which would shift client coordinates.
  FInitScreenMousePos = ClientToScreen(TPoint(X, Y));
  FOldMouseMovePos = FInitScreenMousePos;
  if (TWinControl* Host = GetHostControl()) {
    // Despite its name the array holds sizes: client width, client height, full width, full
    // height. Full minus client size gives the frame thickness used in MouseMove.
    FParentRect[0] = Host->GetClientWidth();
    FParentRect[1] = Host->GetClientHeight();
    FParentRect[2] = Host->GetWidth();
    FParentRect[3] = Host->GetHeight();
  }
}

void TSizeGripKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!Shift.Contains(ssLeft) || !GetMouseCapture() || FInternalMove) return;
  TPoint P = ClientToScreen(TPoint(X, Y));
  if (P == FOldMouseMovePos) return;
  TWinControl* Host = GetHostControl();
  if (!Host || !Host->HandleAllocated() || !Screen) return;
  RECT WR;
  GetWindowRect(Host->GetHandle(), &WR);
  const TRect HostRect(WR.left, WR.top, WR.right, WR.bottom);
  const TRect Work = Screen->MonitorFromRect(HostRect)->GetWorkareaRect();
  const Integer OldClientWidth = Host->GetClientWidth(), OldClientHeight = Host->GetClientHeight();
  // Distances run from the start of the drag, not from the last move, so clamping in one step
  // leaves no error in the next. A client width of 300 at the start and a mouse 40 to the right
  // give 340.
  const Integer DX = P.X - FInitScreenMousePos.X, DY = P.Y - FInitScreenMousePos.Y;
  const bool RightSide = FPosition == sgpTopRight || FPosition == sgpBottomRight;
  const bool BottomSide = FPosition == sgpBottomLeft || FPosition == sgpBottomRight;
  if (RightSide) {
    Integer Frame = FParentRect[2] - FParentRect[0];
    Integer ClientWidth = FParentRect[0] + DX;
    // Stops the host's right edge at the monitor's work area: with the left edge at 1000, a frame
    // of 16 and a work area ending at 1920, the client width is at most 904.
    if (HostRect.Left + Frame + ClientWidth > Work.Right) ClientWidth = Work.Right - HostRect.Left - Frame;
    Host->SetClientWidth(std::max(ClientWidth, 0));
  } else {
    Integer Width = FParentRect[2] - DX;
    if (HostRect.Right - Width < Work.Left) Width = HostRect.Right - Work.Left;
    // The right edge must stay put, so the left is derived from the width the host really took,
    // which may differ from the one requested. The edge is taken from GetLeft, not HostRect,
    // because SetLeft expects the host's own coordinates rather than screen ones.
    Integer RightEdge = Host->GetLeft() + Host->GetWidth();
    Host->SetWidth(std::max(Width, 0));
    Host->SetLeft(RightEdge - Host->GetWidth());
  }
  if (BottomSide) {
    Integer Frame = FParentRect[3] - FParentRect[1];
    Integer ClientHeight = FParentRect[1] + DY;
    if (HostRect.Top + Frame + ClientHeight > Work.Bottom) ClientHeight = Work.Bottom - HostRect.Top - Frame;
    Host->SetClientHeight(std::max(ClientHeight, 0));
  } else {
    Integer Height = FParentRect[3] - DY;
    if (HostRect.Bottom - Height < Work.Top) Height = HostRect.Bottom - Work.Top;
    Integer BottomEdge = Host->GetTop() + Host->GetHeight();
    Host->SetHeight(std::max(Height, 0));
    Host->SetTop(BottomEdge - Host->GetHeight());
  }
  FOldMouseMovePos = P;
  // Compares real client sizes, so a move that the clamps absorbed raises no event.
  if (Host->GetClientWidth() != OldClientWidth || Host->GetClientHeight() != OldClientHeight) DoParentResized();
  UpdatePosition();
}

void TSizeGripKv::DoParentResized() { DoEvent(FParentResized, this); }

void TSizeGripKv::Paint() {
  TCanvas* C = GetCanvas();
  const TRect R(0, 0, FWidth, FHeight);
  C->RequiredState(TCanvasState{csHandleValid});
  TThemedScrollBar Element = tsSizeBoxRightAlign;
  switch (FPosition) {
    case sgpTopLeft: Element = tsSizeBoxTopLeftAlign; break;
    case sgpTopRight: Element = tsSizeBoxTopRightAlign; break;
    case sgpBottomLeft: Element = tsSizeBoxLeftAlign; break;
    default: break;
  }
  TThemedElementDetails Details = StyleServices()->GetElementDetails(Element);
  // Native themes draw the whole size box. With a custom style or no themes, the diagonals below
  // are drawn instead, in the style's colours where it supplies them.
  if (ThemesEnabledKv() && !IsCustomStyleActiveKv()) {
    StyleServices()->DrawElement(C->GetHandle(), Details, R);
    return;
  }
  TColor Highlight = clBtnHighlight, Shadow = clBtnShadow, Face = clBtnFace;
  if (IsCustomStyleActiveKv()) {
    TColor Styled;
    if (StyleServices()->GetElementColor(Details, ecFillColor, Styled) && Styled != clNone) Face = Styled;
    if (StyleServices()->GetElementColor(Details, ecEdgeHighLightColor, Styled) && Styled != clNone) Highlight = Styled;
    if (StyleServices()->GetElementColor(Details, ecEdgeShadowColor, Styled) && Styled != clNone) Shadow = Styled;
  }
  // One groove is four diagonals wide: a light line, two dark ones and a gap in the face colour.
  // The loop repeats this outwards from the corner.
  const TColor Colors[4] = {Highlight, Shadow, Shadow, Face};
  const bool Left = FPosition == sgpTopLeft || FPosition == sgpBottomLeft;
  const bool Top = FPosition == sgpTopLeft || FPosition == sgpTopRight;
  const Integer W = FWidth, H = FHeight;
  // Diagonals at distance D from the grip's corner, drawn in the bottom-right frame and mirrored.
  auto MapX = [&](Integer X) { return Left ? W - 1 - X : X; };
  auto MapY = [&](Integer Y) { return Top ? H - 1 - Y : Y; };
  for (Integer I = 1; I < W; I += 4)
    for (Integer K = 0; K < 4; ++K) {
      Integer D = I + K;
      C->GetPen()->SetColor(GetStyledSystemColor(Colors[K]));
      // D pixels from (W - 1, H - D) down to (W - D, H - 1).
      C->MoveTo(MapX(W - 1), MapY(H - D));
      // LineTo leaves out its end point, so the target lies one step past the last pixel. With a
      // 17 by 17 grip and D = 4, the line from (16, 13) towards (12, 17) paints four pixels,
      // ending at (13, 16).
      C->LineTo(MapX(W - D - 1), MapY(H));
    }
}
