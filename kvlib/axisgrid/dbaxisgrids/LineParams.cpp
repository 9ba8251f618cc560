/*
 * Works out the colours and switches of the axis grid's lines and draws the grid's border when the
 * system does not. A line setting answers with the value that was set or, failing that, with a
 * default from the scheme, the style, the themes or a derived class. The border is shared between
 * three steps: CreateParams chooses the window style and FBorderWidth, WM_NCCALCSIZE takes that
 * width off the client area, and WM_NCPAINT draws in the strip this leaves. The first step runs at
 * window creation, so a change in who draws the border recreates the window.
 */
#include "kvlib/axisgrid/dbaxisgrids/LineParams.h"

#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "framework/sysutils/OSVersion.h"

#include <uxtheme.h>
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace lineparamskv {

// The edge fill colour of the header theme's first item (TMT_EDGEFILLCOLOR).
constexpr Integer HeaderEdgeFillColorProp = 3808;

// C starts as clNone, which is therefore the answer when the style writes no border colour for the
// element.
TColor StyleBorderColor(TThemedGrid Element) {
  TColor C = clNone;
  StyleServices()->GetElementColor(StyleServices()->GetElementDetails(Element), ecBorderColor, C);
  return C;
}

// A window DC released on every path.
class TWindowDCKv {
 public:
  explicit TWindowDCKv(HWND Wnd) : FWnd(Wnd), FDC(GetWindowDC(Wnd)) {}
  ~TWindowDCKv() {
    if (FDC) ReleaseDC(FWnd, FDC);
  }
  TWindowDCKv(const TWindowDCKv&) = delete;
  TWindowDCKv& operator=(const TWindowDCKv&) = delete;
  HDC DC() const { return FDC; }

 private:
  HWND FWnd;
  HDC FDC;
};

}  // namespace lineparamskv

// ---- TDBAxisGridLineParamsKv ----------------------------------------------------------------------

TDBAxisGridLineParamsKv::TDBAxisGridLineParamsKv(TCustomDBAxisGridKv* AGrid) : TGridLineColorsKv(AGrid) {}

TCustomDBAxisGridKv* TDBAxisGridLineParamsKv::GetAxisGrid() const { return static_cast<TCustomDBAxisGridKv*>(FGrid); }

// Reached from GetDataHorzLines while no value is stored, and from SetDataHorzLinesStored whenever
// the flag changes. Even the first explicit SetDataHorzLines passes through here, so a class
// without an override can neither read nor set the switch.
bool TDBAxisGridLineParamsKv::DefaultDataHorzLines() {
  throw Exception(L"Realize DefaultDataHorzLines in an inherited class");
}

bool TDBAxisGridLineParamsKv::DefaultDataVertLines() {
  throw Exception(L"Realize DefaultDataVertLines in an inherited class");
}

TDBGridLinesColorSchemeKv TDBAxisGridLineParamsKv::GetActualColorScheme() {
  throw Exception(L"Realize GetActualColorScheme in an inherited class");
}

void TDBAxisGridLineParamsKv::RepaintGrid() {
  if (FGrid) FGrid->Invalidate();
}

void TDBAxisGridLineParamsKv::RelayoutGrid() {
  if (FGrid) GetAxisGrid()->LayoutChanged();
}

bool TDBAxisGridLineParamsKv::GetDataHorzLines() {
  return FDataHorzLinesStored ? FDataHorzLines : DefaultDataHorzLines();
}

bool TDBAxisGridLineParamsKv::GetDataVertLines() {
  return FDataVertLinesStored ? FDataVertLines : DefaultDataVertLines();
}

void TDBAxisGridLineParamsKv::SetDataHorzLines(bool Value) {
  if (FDataHorzLinesStored && FDataHorzLines == Value) return;
  // The first time, this call fills the field with the default, so the value must be assigned
  // after it. With a default of true and Value false the field goes true, then false; the layout
  // made inside the call saw true, hence the second one below.
  SetDataHorzLinesStored(true);
  FDataHorzLines = Value;
  // Row heights include the lines.
  RelayoutGrid();
}

// Either change of the flag puts the default in the field, so storing starts from what the grid
// was already showing, and clearing forgets the value set earlier.
void TDBAxisGridLineParamsKv::SetDataHorzLinesStored(bool Value) {
  if (Value == FDataHorzLinesStored) return;
  FDataHorzLinesStored = Value;
  FDataHorzLines = DefaultDataHorzLines();
  RelayoutGrid();
}

void TDBAxisGridLineParamsKv::SetDataVertLines(bool Value) {
  if (FDataVertLinesStored && FDataVertLines == Value) return;
  SetDataVertLinesStored(true);
  FDataVertLines = Value;
  RepaintGrid();
}

void TDBAxisGridLineParamsKv::SetDataVertLinesStored(bool Value) {
  if (Value == FDataVertLinesStored) return;
  FDataVertLinesStored = Value;
  FDataVertLines = DefaultDataVertLines();
  RepaintGrid();
}

void TDBAxisGridLineParamsKv::SetGridBoundaries(bool Value) {
  if (FGridBoundaries == Value) return;
  FGridBoundaries = Value;
  RepaintGrid();
}

void TDBAxisGridLineParamsKv::SetColorScheme(TDBGridLinesColorSchemeKv Value) {
  if (FColorScheme == Value) return;
  FColorScheme = Value;
  RepaintGrid();
}

void TDBAxisGridLineParamsKv::SetVertEmptySpaceStyle(TDrawEmptySpaceStyle Value) {
  if (FVertEmptySpaceStyle == Value) return;
  FVertEmptySpaceStyle = Value;
  RepaintGrid();
}

void TDBAxisGridLineParamsKv::SetDataBoundaryColor(TColor Value) {
  if (FDataBoundaryColor == Value) return;
  FDataBoundaryColor = Value;
  RepaintGrid();
}

// The first rule that applies wins: a colour that was set, the custom style's border colour, the
// button face for the themed scheme, then the base class's choice. Under a custom style
// glcsDefaultKv has no case of its own and shares the plain cell's colour with glcsThemedKv.
TColor TDBAxisGridLineParamsKv::GetBrightColor() {
  if (FBrightColor != clDefault) return FBrightColor;
  TDBGridLinesColorSchemeKv Scheme = GetActualColorScheme();
  if (IsCustomStyleActiveKv()) {
    switch (Scheme) {
      case glcsClassicKv: return lineparamskv::StyleBorderColor(tgClassicCellNormal);
      case glcsFlatKv: return lineparamskv::StyleBorderColor(tgGradientCellNormal);
      default: return lineparamskv::StyleBorderColor(tgCellNormal);
    }
  }
  if (ThemesEnabledKv() && Scheme == glcsThemedKv) return clBtnFace;
  return TGridLineColorsKv::GetBrightColor();
}

TColor TDBAxisGridLineParamsKv::GetDarkColor() {
  if (FDarkColor != clDefault) return FDarkColor;
  TDBGridLinesColorSchemeKv Scheme = GetActualColorScheme();
  if (IsCustomStyleActiveKv()) {
    switch (Scheme) {
      case glcsClassicKv: return lineparamskv::StyleBorderColor(tgClassicFixedCellNormal);
      case glcsFlatKv: return lineparamskv::StyleBorderColor(tgGradientFixedCellNormal);
      default: return lineparamskv::StyleBorderColor(tgFixedCellNormal);
    }
  }
  if (ThemesEnabledKv() && Win32MajorVersion >= 6 && Scheme == glcsThemedKv) {
    COLORREF C = 0;
    // A missing theme handle or a failed lookup is not an error: control falls to the switch
    // below, which has a constant colour for the themed scheme.
    HANDLE Theme = StyleServices()->Theme(teHeader);
    if (Theme && SUCCEEDED(GetThemeColor(HTHEME(Theme), 1, 1, lineparamskv::HeaderEdgeFillColorProp, &C)))
      return TColor(C);
  }
  switch (Scheme) {
    case glcsFlatKv: return TColor(0x808080);
    case glcsThemedKv: return TColor(0xB8C7CB);
    case glcsClassicKv:
      if (ThemesEnabledKv()) return cl3DDkShadow;
      return TColor(0);
    default: return TColor(0);
  }
}

// When both line directions share one visible colour, say clSilver, the boundary takes the dark
// colour. Differing colours, or clNone for both, are left to DarkerColor.
TColor TDBAxisGridLineParamsKv::GetDataBoundaryColor() {
  if (FDataBoundaryColor != clDefault) return FDataBoundaryColor;
  TColor V = GetDataVertColor(), H = GetDataHorzColor();
  if (V == H && V != clNone) return GetDarkColor();
  return DarkerColor(V, H);
}

// ---- TControlBorderKv -----------------------------------------------------------------------------

TControlBorderKv::TControlBorderKv(TCustomDBAxisGridKv* AGrid) : FGrid(AGrid) { FOldExtendedDraw = DefaultExtendedDraw(); }

TPersistent* TControlBorderKv::GetOwner() { return FGrid; }

bool TControlBorderKv::GetCtl3D() const { return FGrid->GetCtl3D(); }
void TControlBorderKv::SetCtl3D(bool Value) { FGrid->SetCtl3D(Value); }
TBorderStyle TControlBorderKv::GetStyle() const { return FGrid->GetBorderStyle(); }
void TControlBorderKv::SetStyle(TBorderStyle Value) { FGrid->SetBorderStyle(Value); }

bool TControlBorderKv::DefaultExtendedDraw() {
  if (!FGrid->GetFlat()) return false;
  if (FGrid->GetCtl3D()) return true;
  return FColor != clDefault || FEdgeBorders != TEdgeBordersKv{ebLeft, ebTop, ebRight, ebBottom};
}

void TControlBorderKv::FrameChanged() {
  // SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, so a new set of edges reaches
  // AdjustClientRect. Without a handle nothing needs refreshing, since the frame is computed when
  // the window is created.
  if (FGrid->HandleAllocated())
    SetWindowPos(FGrid->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControlBorderKv::SetColor(TColor Value) {
  if (FColor == Value) return;
  // The default is taken before the field changes, so that UpdateExtendedDraw can compare. On a
  // flat grid without Ctl3D and with all four edges, going from clDefault to clRed turns it from
  // false to true; going on to clBlue leaves it true, and the frame refresh is enough.
  FOldExtendedDraw = DefaultExtendedDraw();
  FColor = Value;
  FrameChanged();
  UpdateExtendedDraw();
}

void TControlBorderKv::SetEdgeBorders(TEdgeBordersKv Value) {
  if (FEdgeBorders == Value) return;
  FOldExtendedDraw = DefaultExtendedDraw();
  FEdgeBorders = Value;
  FrameChanged();
  UpdateExtendedDraw();
}

bool TControlBorderKv::GetExtendedDraw() { return FExtendedDrawStored ? FExtendedDraw : DefaultExtendedDraw(); }

void TControlBorderKv::SetExtendedDraw(bool Value) {
  if (FExtendedDrawStored && FExtendedDraw == Value) return;
  // Raising the flag overwrites FExtendedDraw with the default, so the value has to follow. The
  // window is then recreated because AdjustCreateParams applies the setting at creation.
  SetExtendedDrawStored(true);
  FExtendedDraw = Value;
  FGrid->RecreateWnd();
}

void TControlBorderKv::SetExtendedDrawStored(bool Value) {
  if (Value == FExtendedDrawStored) return;
  FExtendedDrawStored = Value;
  FExtendedDraw = DefaultExtendedDraw();
  FGrid->Invalidate();
}

void TControlBorderKv::UpdateExtendedDraw() {
  bool Default = DefaultExtendedDraw();
  if (Default == FOldExtendedDraw) return;
  // Remembered, so that a second notice of the same change recreates nothing.
  FOldExtendedDraw = Default;
  // A stored choice outranks the default, so the window can stay as it is.
  if (!FExtendedDrawStored) FGrid->RecreateWnd();
}

// Sets FBorderWidth for the later steps: at 0 AdjustClientRect takes nothing off and PaintBorder
// returns at once. With extended drawing both system borders go, and a bsSingle grid reserves one
// pixel for its own.
void TControlBorderKv::AdjustCreateParams(TCreateParams& Params) {
  if (GetExtendedDraw()) {
    Params.Style &= ~DWORD(WS_BORDER);
    Params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
    FGrid->FBorderWidth = FGrid->GetBorderStyle() == bsSingle ? 1 : 0;
  } else {
    FGrid->FBorderWidth = 0;
    // A grid without a border keeps none; a bordered one gets the client edge.
    if (Params.Style & WS_BORDER || Params.ExStyle & WS_EX_CLIENTEDGE) {
      Params.Style &= ~DWORD(WS_BORDER);
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    }
  }
  Params.Style |= WS_CLIPCHILDREN;
}

// An edge that is left out gives up no pixel. At width 1 with just left and top chosen, the
// rectangle 0,0,100,50 becomes 1,1,100,50.
void TControlBorderKv::AdjustClientRect(RECT& R) {
  Integer W = FGrid->FBorderWidth;
  if (FEdgeBorders.Contains(ebLeft)) R.left += W;
  if (FEdgeBorders.Contains(ebTop)) R.top += W;
  if (FEdgeBorders.Contains(ebRight)) R.right -= W;
  if (FEdgeBorders.Contains(ebBottom)) R.bottom -= W;
}

void TControlBorderKv::PaintBorder() {
  if (FGrid->FBorderWidth == 0 || !FGrid->HandleAllocated()) return;
  lineparamskv::TWindowDCKv DC(FGrid->GetHandle());
  if (!DC.DC()) return;
  RECT W{};
  GetWindowRect(FGrid->GetHandle(), &W);
  PaintBorderTo(DC.DC(), TSize(W.right - W.left, W.bottom - W.top));
}

void TControlBorderKv::PaintBorderTo(HDC DC, const TSize& Size) {
  if (FGrid->FBorderWidth == 0) return;
  RECT R{0, 0, Size.cx, Size.cy};
  if (FColor == clDefault) {
    UINT Flags = 0;
    if (FEdgeBorders.Contains(ebLeft)) Flags |= BF_LEFT;
    if (FEdgeBorders.Contains(ebTop)) Flags |= BF_TOP;
    if (FEdgeBorders.Contains(ebRight)) Flags |= BF_RIGHT;
    if (FEdgeBorders.Contains(ebBottom)) Flags |= BF_BOTTOM;
    if (!GetCtl3D()) Flags |= BF_MONO;
    DrawEdge(DC, &R, BDR_SUNKENOUTER, Flags);
    return;
  }
  HPEN Pen = CreatePen(PS_SOLID, 1, ColorToRGB(GetStyledSystemColor(FColor)));
  HGDIOBJ Old = SelectObject(DC, Pen);
  auto Line = [&](Integer X1, Integer Y1, Integer X2, Integer Y2) {
    MoveToEx(DC, X1, Y1, nullptr);
    LineTo(DC, X2, Y2);
  };
  // LineTo leaves out its end point, so the lines run one pixel past the last one wanted: at
  // height 50 the left edge goes from 49 to -1 and paints 49 down to 0.
  if (FEdgeBorders.Contains(ebLeft)) Line(R.left, R.bottom - 1, R.left, R.top - 1);
  if (FEdgeBorders.Contains(ebTop)) Line(R.left, R.top, R.right, R.top);
  if (FEdgeBorders.Contains(ebRight)) Line(R.right - 1, R.top, R.right - 1, R.bottom);
  if (FEdgeBorders.Contains(ebBottom)) Line(R.right - 1, R.bottom - 1, R.left - 1, R.bottom - 1);
  SelectObject(DC, Old);
  DeleteObject(Pen);
}

// ---- The grid's lines and border ------------------------------------------------------------------

TGridLineColorsKv* TCustomDBAxisGridKv::CreateGridLineColors() { return new TDBAxisGridLineParamsKv(this); }

TDBAxisGridLineParamsKv* TCustomDBAxisGridKv::GetLineParams() {
  return static_cast<TDBAxisGridLineParamsKv*>(GetGridLineColors());
}

TControlBorderKv* TCustomDBAxisGridKv::GetControlBorder() {
  if (!FControlBorder) FControlBorder = std::make_unique<TControlBorderKv>(this);
  return FControlBorder.get();
}

void TCustomDBAxisGridKv::CreateParams(TCreateParams& Params) {
  TCustomGridKv::CreateParams(Params);
  // Must follow the base call, because AdjustCreateParams tests and clears border bits that are
  // already in Params.
  GetControlBorder()->AdjustCreateParams(Params);
}

void TCustomDBAxisGridKv::CreateWnd() {
  BeginUpdate();
  try {
    TCustomGridKv::CreateWnd();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  FInplaceEditorButtonWidth = GetFlat() ? DefaultFlatButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
  FOriginalImeName = GetImeName();
  FOriginalImeMode = GetImeMode();
}

void TCustomDBAxisGridKv::FlatChanged() {
  TCustomGridKv::FlatChanged();
  FInterlinear = GetFlat() ? 2 : 4;
  GetControlBorder()->UpdateExtendedDraw();
}

// The base handling turns rgrc[0] from the window's rectangle into the client area, so the border
// comes off afterwards.
void TCustomDBAxisGridKv::WMNCCalcSize(TWMNCCalcSize& Message) {
  inherited::Dispatch(&Message);
  if (Message.CalcSize_Params) GetControlBorder()->AdjustClientRect(Message.CalcSize_Params->rgrc[0]);
}

void TCustomDBAxisGridKv::PaintBorder() { GetControlBorder()->PaintBorder(); }

void TCustomDBAxisGridKv::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    ++FPaintDepth;
    struct TLeave {
      Integer& Depth;
      ~TLeave() { --Depth; }
    } Leave{FPaintDepth};
    TCustomGridKv::WndProc(Message);
  } else {
    TCustomGridKv::WndProc(Message);
  }
  // Drawn after the base handling, so that the system's frame painting does not cover it.
  if (Message.Msg == WM_NCPAINT && GetControlBorder()->GetExtendedDraw() &&
      !GetControlStyle().Contains(csOverrideStylePaint))
    PaintBorder();
}
