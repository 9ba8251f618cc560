/*
 * Paints the small parts of grid and edit controls: button faces and glyphs, check boxes, centred
 * images, gradients, dotted lines and tree expanders, themed or classic depending on the active
 * style. PaintButtonControlKv squares or splits the rectangle and hands each piece to
 * DrawButtonGlyph or DrawClassicCheckBox, directly or through a cached bitmap. Most of the
 * hand-made glyphs are first built as horizontal runs and then coloured by DrawGradientLines. Two
 * shared caches hold finished pixels: one of button bitmaps, used when UseButtonsBitmapCacheKv is
 * on, and one of themed check boxes guarded by a mutex. ClearButtonsBitmapCache empties both. Code
 * that narrows the clip region must lift it again before drawing a border that lies outside it.
 */
#include "kvlib/foundation/toolctrls/Painting.h"

#include "framework/WinApi.h"
#include <uxtheme.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

#include "framework/GraphUtil.h"
#include "framework/ImgList.h"
#include "framework/WinApi.h"
#include "framework/sysutils/OSVersion.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Pictures.h"

namespace {

// Clamps and then drops the fraction, so a caller that wants rounding must round first, as
// MixColorsByPercent does.
Byte ClampChannel(Double V) { return Byte(std::clamp(V, 0.0, 255.0)); }
Integer R(TColorRef C) { return Integer(C & 0xFF); }
Integer G(TColorRef C) { return Integer((C >> 8) & 0xFF); }
Integer B(TColorRef C) { return Integer((C >> 16) & 0xFF); }
// Red sits in the lowest byte, the same layout R, G and B read. Nothing is masked here, so each
// channel must already be within 0 to 255 or it spills into its neighbour.
TColor MakeColor(Integer Red, Integer Green, Integer Blue) {
  return TColor(Red | (Green << 8) | (Blue << 16));
}
// The style maps the colour first, then ColorToRGB turns any remaining system colour into plain
// RGB that can be split into channels.
TColorRef StyledRGB(TColor Color) { return ColorToRGB(GetStyledSystemColor(Color)); }

// Keeps a DC's clip region and puts it back when it goes.
class TSavedClip {
 public:
  // GetClipRgn answers 1 only when the DC has a clip region. Otherwise FRegion becomes null, which
  // the destructor passes on to mean no clipping at all.
  explicit TSavedClip(HDC DC) : FDC(DC), FRegion(CreateRectRgn(0, 0, 0, 0)) {
    if (GetClipRgn(DC, FRegion) != 1) {
      DeleteObject(FRegion);
      FRegion = nullptr;
    }
  }
  ~TSavedClip() {
    // SelectClipRgn works on a copy of the region, so the handle still belongs to this object and
    // is deleted afterwards.
    SelectClipRgn(FDC, FRegion);
    if (FRegion) DeleteObject(FRegion);
  }
  // Two copies would restore the clip twice and delete the same region twice.
  TSavedClip(const TSavedClip&) = delete;
  TSavedClip& operator=(const TSavedClip&) = delete;

 private:
  HDC FDC;
  HRGN FRegion;
};

void IntersectClip(HDC DC, const TRect& R) { IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom); }

// Takes the rectangle by value, so the caller's one stays as it is. A negative D shrinks it: D of
// -1 cuts one pixel from each side.
TRect Inflated(TRect R, Integer D) {
  InflateRect(R, D, D);
  return R;
}

void FrameRectColor(HDC DC, const TRect& R, TColor Color) {
  HBRUSH Brush = CreateSolidBrush(ColorToRGB(Color));
  RECT Win = {R.Left, R.Top, R.Right, R.Bottom};
  FrameRect(DC, &Win, Brush);
  DeleteObject(Brush);
}

void DrawThinEdge(HDC DC, const TRect& R, bool Sunken) {
  RECT Win = {R.Left, R.Top, R.Right, R.Bottom};
  DrawEdge(DC, &Win, Sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

// The state offset of the four-state element families: normal, hot, pressed, disabled.
Integer ElementState(bool Enabled, bool Pressed, bool Hot) {
  // The order is a priority: disabled beats pressed, and pressed beats hot, so a disabled button
  // with Pressed set still gives 3. Callers add the result to a Normal element, which relies on
  // each family listing its four states in this order.
  if (!Enabled) return 3;
  if (Pressed) return 2;
  if (Hot) return 1;
  return 0;
}

// A glyph as horizontal runs (pairs of points, the end excluded), painted in the glyph colours:
// classic in one colour (disabled: an embossed highlight first), themed as a gradient.
void PaintGlyphRuns(TCanvas* Canvas, const std::vector<TPoint>& Runs, bool Enabled, bool ArrowColors) {
  if (Runs.empty()) return;
  if (ThemesEnabledKv()) {
    TColor Start = GetStyledSystemColor(Enabled ? cl3DDkShadow : clGrayText);
    // The gradient runs from the base colour to a point 30 percent of the way to black, or to
    // white when disabled. Start is already resolved by the style because MixColorsByPercent does
    // not do that itself.
    TColor End = MixColorsByPercent(Start, Enabled ? clBlack : clWhite, 30);
    DrawGradientLines(Canvas, TPoint(0, 0), Runs, Start, End);
    return;
  }
  // Arrows take the window text colours and skip the embossed look, so a disabled arrow is plain
  // grey text colour.
  if (ArrowColors) {
    TColor C = GetStyledSystemColor(Enabled ? clWindowText : clGrayText);
    DrawGradientLines(Canvas, TPoint(0, 0), Runs, C, C);
    return;
  }
  if (!Enabled) {
    TColor Light = GetStyledSystemColor(clBtnHighlight);
    // The highlight goes one pixel right and down and is painted first, so the shadow-coloured
    // glyph below covers it where they overlap and leaves only a light rim.
    DrawGradientLines(Canvas, TPoint(1, 1), Runs, Light, Light);
  }
  TColor C = GetStyledSystemColor(Enabled ? clBtnText : clBtnShadow);
  DrawGradientLines(Canvas, TPoint(0, 0), Runs, C, C);
}

// Adds one run per row, with X + W as the excluded end. A box at 2, 3 of width 5 and height 2
// gives the runs (2,3)-(7,3) and (2,4)-(7,4).
void AddBox(std::vector<TPoint>& Runs, Integer X, Integer Y, Integer W, Integer H) {
  for (Integer Row = 0; Row < H; ++Row) {
    Runs.push_back(TPoint(X, Y + Row));
    Runs.push_back(TPoint(X + W, Y + Row));
  }
}

void DrawDropDownButton(TCanvas* Canvas, const TRect& R, bool Enabled, bool Flat, bool Active, bool Pressed,
                        bool DrawBack) {
  // Without a background, R is only filled with whatever brush colour the canvas holds at that
  // moment.
  if (!DrawBack) {
    Canvas->FillRect(R);
    return;
  }
  HDC DC = Canvas->GetHandle();
  if (ThemesEnabledKv()) {
    auto E = TThemedComboBox(tcDropDownButtonNormal + ElementState(Enabled, Pressed, Active));
    StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(E), R);
    return;
  }
  RECT Win = {R.Left, R.Top, R.Right, R.Bottom};
  UINT State = DFCS_SCROLLCOMBOBOX | (Pressed ? DFCS_PUSHED : 0) | (Flat ? DFCS_FLAT : 0) | (Enabled ? 0 : DFCS_INACTIVE);
  DrawFrameControl(DC, &Win, DFC_SCROLL, State);
}

void DrawUpDownHalf(TCanvas* Canvas, const TRect& R, bool Enabled, bool Flat, bool Active, bool Pressed,
                    bool DownDirect, bool DrawBack) {
  if (!DrawBack) {
    Canvas->FillRect(R);
    return;
  }
  HDC DC = Canvas->GetHandle();
  if (ThemesEnabledKv()) {
    // The up and down families each have four states in a row, so one offset from ElementState
    // serves both directions.
    auto E = TThemedSpin((DownDirect ? tsDownNormal : tsUpNormal) + ElementState(Enabled, Pressed, Active));
    StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(E), R);
    return;
  }
  RECT Win = {R.Left, R.Top, R.Right, R.Bottom};
  UINT State = (DownDirect ? DFCS_SCROLLDOWN : DFCS_SCROLLUP) | (Pressed ? DFCS_PUSHED : 0) | (Flat ? DFCS_FLAT : 0) |
               (Enabled ? 0 : DFCS_INACTIVE);
  DrawFrameControl(DC, &Win, DFC_SCROLL, State);
}

void DrawEllipsisGlyph(TCanvas* Canvas, const TRect& R, bool Enabled, bool Flat, bool Active, bool Pressed,
                       bool DrawBack) {
  if (DrawBack) DrawButtonBackgroundKv(Canvas, R, clNone, Enabled, Active, Flat, Pressed);
  // Dot size and spacing follow the width. With W = 16, Dot and Gap are 2 and X is Left + 7, so
  // the dots start at Left + 3, + 7 and + 11, centred in the button.
  Integer W = R.Width();
  Integer Dot = W > 7 ? 2 : 1;
  Integer Gap = W < 12 ? 1 : 2;
  Integer X = R.Left + W / 2 - Dot / 2;
  Integer Y = R.Top + R.Height() / 2 - Dot / 2;
  // A pressed button moves its glyph one pixel right and down to look pushed in.
  if (Pressed) {
    ++X;
    ++Y;
  }
  std::vector<TPoint> Runs;
  // Runs go left to right within a row and then down. DrawGradientLines colours by run number, so
  // in a themed glyph the colour also shifts from dot to dot.
  for (Integer Row = 0; Row < Dot; ++Row)
    for (Integer I = -1; I <= 1; ++I) {
      Integer DX = X + I * (Gap + Dot);
      Runs.push_back(TPoint(DX, Y + Row));
      Runs.push_back(TPoint(DX + Dot, Y + Row));
    }
  PaintGlyphRuns(Canvas, Runs, Enabled, false);
}

void DrawPlusMinusGlyph(TCanvas* Canvas, TRect R, bool Plus, bool Enabled, bool Flat, bool Active, bool Pressed,
                        bool DrawBack) {
  bool Themed = ThemesEnabledKv();
  if (DrawBack)
    DrawButtonBackgroundKv(Canvas, R, clNone, Enabled, Active, Flat, Pressed);
  else
    R = Inflated(R, Flat && !Themed ? -1 : -2);
  // Measured after any inset above, so the glyph without a background is sized for the smaller
  // rectangle.
  Integer W = R.Width(), H = R.Height();
  Integer E = std::min(W, H);
  Integer F = std::max(1, E * 4 / 7);
  Integer T = std::max(1, F / 3);
  // Gives the arm length F the same parity as E, so the leftover space splits evenly. Flat buttons
  // round down and others round up: with E = 16, F starts as 9 and becomes 8 when flat or 10
  // otherwise.
  F = F + (Flat ? 0 : 1) - ((((F - (Flat ? 1 : 0)) ^ E) & 1) == 0 ? 1 : 0);
  // In a plus, length and thickness need equal parity or the bars would cross off centre. With E =
  // 16 and T = 3, an F of 8 becomes 7 and an F of 10 becomes 9. The minus has no second bar and
  // keeps F.
  if (Plus && ((F ^ T) & 1)) F = E < 12 ? F + 1 : F - 1;
  Integer Shift = Pressed ? 1 : 0;
  Integer HX = R.Left + (W - F) / 2 + Shift, HY = R.Top + (H - T) / 2 + Shift;
  Integer VX = R.Left + (W - T) / 2 + Shift, VY = R.Top + (H - F) / 2 + Shift;
  std::vector<TPoint> Runs;
  if (!Plus) {
    AddBox(Runs, HX, HY, F, T);
  } else {
    // Top to bottom, so a themed gradient runs down the whole cross.
    for (Integer Y = std::min(HY, VY); Y < std::max(HY + T, VY + F); ++Y) {
      // Rows inside the horizontal bar take its full width and the others only the thickness of
      // the vertical bar. Each row is added once, so no pixel of the cross is painted twice.
      if (Y >= HY && Y < HY + T) {
        Runs.push_back(TPoint(HX, Y));
        Runs.push_back(TPoint(HX + F, Y));
      } else {
        Runs.push_back(TPoint(VX, Y));
        Runs.push_back(TPoint(VX + T, Y));
      }
    }
  }
  PaintGlyphRuns(Canvas, Runs, Enabled, false);
}

void DrawArrowGlyph(TCanvas* Canvas, TRect R, bool Down, bool AltUpDown, bool Enabled, bool Flat, bool Active,
                    bool Pressed, bool DrawBack) {
  bool Themed = ThemesEnabledKv();
  // In the themed look each half grows one pixel toward the other: the lower half upward and the
  // upper half downward.
  if (AltUpDown && Themed) {
    if (Down)
      --R.Top;
    else
      ++R.Bottom;
  }
  if (DrawBack) {
    if (Themed) {
      DrawButtonBackgroundKv(Canvas, R, clNone, Enabled, Active, Flat, Pressed);
      R = Inflated(R, -2);
    } else {
      HDC DC = Canvas->GetHandle();
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(clBtnFace));
      // Flat gives up one pixel and a raised or sunken edge two, so the arrow is measured inside
      // the border that was just drawn.
      if (Flat) {
        Canvas->FillRect(R);
        R = Inflated(R, -1);
      } else {
        RECT Win = {R.Left, R.Top, R.Right, R.Bottom};
        DrawEdge(DC, &Win, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
        R = Inflated(R, -2);
      }
    }
  }
  // A raised 20 by 20 button leaves 16 by 16 after the inset, so E = 16 gives Width 7 and Rows 4,
  // placed 4 pixels across and 6 down. Every width here is odd so that the tip is a single pixel.
  Integer E = std::min(R.Width(), R.Height());
  Integer Width = E >= 19 ? 9 : E >= 16 ? 7 : (E > 11 || Themed) ? 5 : 3;
  Integer Rows = Width / 2 + 1;
  Integer X = R.Left + (R.Width() - Width) / 2, Y = R.Top + (R.Height() - Rows) / 2;
  if (Pressed) {
    ++X;
    ++Y;
  }
  std::vector<TPoint> Runs;
  for (Integer I = 0; I < Rows; ++I) {
    // For Width 7 the down arrow's rows are 7, 5, 3 and 1 pixels wide. The up arrow widens the
    // other way, from 1 at the tip to 7 at the base.
    if (Down) {
      Runs.push_back(TPoint(X + I, Y + I));
      Runs.push_back(TPoint(X + Width - I, Y + I));
    } else {
      Runs.push_back(TPoint(X + Width / 2 - I, Y + I));
      Runs.push_back(TPoint(X + Width / 2 + I + 1, Y + I));
    }
  }
  PaintGlyphRuns(Canvas, Runs, Enabled, true);
}

void DrawAltArrowGlyph(TCanvas* Canvas, const TRect& R, bool Enabled, bool Flat, bool Active, bool Pressed,
                       bool DrawBack) {
  DrawArrowGlyph(Canvas, R, true, false, Enabled, Flat, Active, Pressed, DrawBack);
}

// The glyph of one cache key painted into a bitmap of its size.
void PaintCachedBitmap(TBitmap* Bitmap, const TButtonBitmapInfoKv& Info) {
  TRect R(0, 0, Bitmap->GetWidth(), Bitmap->GetHeight());
  TCanvas* C = Bitmap->GetCanvas();
  // The fill gives every pixel of the new bitmap a defined colour, and it leaves the brush set for
  // the glyph painters that only fill when DrawBack is off.
  C->GetBrush()->SetColor(GetStyledSystemColor(clBtnFace));
  C->FillRect(R);
  // Check boxes need their own branch because DrawButtonGlyph paints nothing for bcsCheckboxKv.
  // The range test for the other styles depends on the declaration order of that enum.
  if (Info.BitmapType == bcsCheckboxKv)
    DrawClassicCheckBox(C->GetHandle(), R, Info.CheckState, Info.Enabled, Info.Flat, Info.Pressed, Info.Active);
  else if (Info.BitmapType >= bcsDropDownKv && Info.BitmapType <= bcsAltUpDownKv)
    DrawButtonGlyph(C, Info.BitmapType, R, Info.Enabled, Info.Flat, Info.Active, Info.Pressed, Info.DownDirect,
                    Info.DrawBack);
}

// Returns the pointer itself by reference, so ButtonsBitmapCache can fill it on first use while
// ClearButtonsBitmapCache can look without creating anything.
std::unique_ptr<TButtonsBitmapCache>& SharedCache() {
  static std::unique_ptr<TButtonsBitmapCache> Cache;
  return Cache;
}

}  // namespace

// In the default floating-point mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
Integer RoundEvenKv(Double V) { return Integer(std::nearbyint(V)); }

// ---- Colours ----------------------------------------------------------------------------------

TColor GetStyledSystemColor(TColor Color) { return StyleServices()->GetSystemColor(Color); }

// Amount runs on a scale of 0 to 255, not percent. From 100 to 200 with Amount 128 the step is
// 50.196, cut to 50, giving 150. An Amount outside the scale overshoots and is then clamped.
TColor MixColors(TColor C1, TColor C2, Double Amount) {
  TColorRef A = StyledRGB(C1), Z = StyledRGB(C2);
  auto Mix = [Amount](Integer From, Integer To) {
    return ClampChannel(From + std::trunc(Double(To - From) / 255.0 * Amount));
  };
  return MakeColor(Mix(R(A), R(Z)), Mix(G(A), G(Z)), Mix(B(A), B(Z)));
}

// Percent runs from 0 to 100. Unlike MixColors this does not ask the style, so pass colours that
// are already resolved. From 0 to 255 at 30 percent gives 76.5, which rounds to the even 76.
TColor MixColorsByPercent(TColor C1, TColor C2, Double Percent) {
  TColorRef A = ColorToRGB(C1), Z = ColorToRGB(C2);
  auto Mix = [Percent](Integer From, Integer To) {
    return ClampChannel(RoundEvenKv(From + Percent * (To - From) / 100.0));
  };
  return MakeColor(Mix(R(A), R(Z)), Mix(G(A), G(Z)), Mix(B(A), B(Z)));
}

Integer ColorLuminance(TColor Color) {
  TColorRef C = ColorToRGB(Color);
  // The weights add up to 256, so white comes out as exactly 255 and the result never leaves 0 to
  // 255. The division drops the fraction: pure red gives 76.
  return (77 * R(C) + 150 * G(C) + 29 * B(C)) / 256;
}

TColor GrayColor(TColor Color) {
  Integer L = ColorLuminance(Color);
  return MakeColor(L, L, L);
}

// When both are equally bright, C1 wins.
TColor DarkerColor(TColor C1, TColor C2) { return ColorLuminance(C2) < ColorLuminance(C1) ? C2 : C1; }

TColor ChangeColorLuminance(TColor Color, Integer L) {
  Word Hue = 0, Lum = 0, Sat = 0;
  ColorRGBToHLS(ColorToRGB(Color), Hue, Lum, Sat);
  // L counts from 0 to 256 and is rescaled to HLSMax, so 128 means half brightness. Values outside
  // are clamped, while hue and saturation stay as they were.
  Lum = Word(std::clamp(RoundEvenKv(L * Double(HLSMax) / 256.0), 0, Integer(HLSMax)));
  return TColor(ColorHLSToRGB(Hue, Lum, Sat));
}

// ---- Themes -----------------------------------------------------------------------------------

bool ThemesEnabledKv() { return StyleServices()->Enabled(); }

bool ThemesEnabledVistaKv() { return ThemesEnabledKv() && TOSVersion::Check(6); }

bool IsCustomStyleActiveKv() { return !StyleServices()->IsSystemStyle(); }

bool IsThemeElementDefinedKv(const TThemedElementDetails& Details) {
  // A custom style or a disabled theme gives false at once, which makes DrawButtonBackgroundKv
  // fall back to its toolbar or push-button element.
  if (IsCustomStyleActiveKv() || !ThemesEnabledKv()) return false;
  if (Details.Part == 0) return true;
  HANDLE Theme = StyleServices()->Theme(Details.Element);
  // With no theme handle there is nothing to ask, so the element counts as defined, just as part 0
  // does above.
  if (!Theme) return true;
  return IsThemePartDefined(HTHEME(Theme), Details.Part, 0);
}

// ---- Gradients --------------------------------------------------------------------------------

void FillGradientRect(TCanvas* Canvas, const TRect& Rect, TColor C1, TColor C2) {
  Integer Rows = Rect.Height();
  // An empty or inverted rectangle paints nothing and leaves the brush untouched.
  if (Rows <= 0 || Rect.Width() <= 0) return;
  TColorRef A = ColorToRGB(C1), Z = ColorToRGB(C2);
  TBrush* Brush = Canvas->GetBrush();
  TColor Saved = Brush->GetColor();
  for (Integer Row = 0; Row < Rows; ++Row) {
    // One row takes C1 alone: there is no second row to run toward.
    auto Channel = [&](Integer From, Integer To) {
      // Dividing by Rows - 1 makes the first row exactly C1 and the last exactly C2. Three rows
      // from 0 to 100 give 0, 50 and 100.
      return Rows == 1 ? From : RoundEvenKv(From - Row * Double(From - To) / (Rows - 1));
    };
    Brush->SetColor(MakeColor(Channel(R(A), R(Z)), Channel(G(A), G(Z)), Channel(B(A), B(Z))));
    Canvas->FillRect(TRect(Rect.Left, Rect.Top + Row, Rect.Right, Rect.Top + Row + 1));
  }
  Brush->SetColor(Saved);
}

void DrawGradientLines(TCanvas* Canvas, const TPoint& Origin, const std::vector<TPoint>& Lines, TColor StartColor,
                       TColor EndColor) {
  // Lines is a flat list of start and end points, two per run, so a leftover single point at the
  // end is ignored.
  Integer Count = Integer(Lines.size() / 2);
  if (Count == 0) return;
  TColorRef A = ColorToRGB(StartColor), Z = ColorToRGB(EndColor);
  // While the alpha bitmap is captured the runs go into it and the canvas pen is not used for
  // drawing.
  TCacheAlphaBitmapKv* Alpha = IsCacheAlphaBitmapCaptured() ? CacheAlphaBitmapIfAny() : nullptr;
  TPen* Pen = Canvas->GetPen();
  TColor Saved = Pen->GetColor();
  for (Integer I = 0; I < Count; ++I) {
    auto Channel = [&](Integer From, Integer To) {
      // Colour advances by the index of the run and not by its height, so callers must list runs
      // in the order the gradient should follow. A single run takes StartColor.
      return Count == 1 ? From : RoundEvenKv(From + I * Double(To - From) / (Count - 1));
    };
    TColor C = MakeColor(Channel(R(A), R(Z)), Channel(G(A), G(Z)), Channel(B(A), B(Z)));
    TPoint P1(Lines[2 * I].X + Origin.X, Lines[2 * I].Y + Origin.Y);
    TPoint P2(Lines[2 * I + 1].X + Origin.X, Lines[2 * I + 1].Y + Origin.Y);
    if (Alpha) {
      // The length is the difference of the X values, which leaves out the end point just as
      // LineTo does in the other branch. P2.Y is not looked at here, so runs must be horizontal.
      Alpha->DrawHorzLine(P1, P2.X - P1.X, C);
    } else {
      Pen->SetColor(C);
      Canvas->MoveTo(P1.X, P1.Y);
      Canvas->LineTo(P2.X, P2.Y);
    }
  }
  Pen->SetColor(Saved);
}

// ---- Images -----------------------------------------------------------------------------------

namespace {
COLORREF ColorToImageListColor(TColor Color) {
  // These two values have their own image list constants and must be caught before ColorToRGB,
  // which would treat them as ordinary colours.
  if (Color == clNone) return CLR_NONE;
  if (Color == clDefault) return CLR_DEFAULT;
  return ColorToRGB(Color);
}
}  // namespace

void DrawImageListCenteredDC(HDC DC, const TRect& Rect, TCustomImageList* Images, Integer ImageIndex, bool Selected) {
  // A null list or an index outside 0 to count - 1 draws nothing, so callers may pass -1 for no
  // image.
  if (!Images || ImageIndex < 0 || ImageIndex >= Images->GetCount()) return;
  Integer W = Images->GetWidth(), H = Images->GetHeight();
  Integer X = (Rect.Left + Rect.Right - W) / 2, Y = (Rect.Top + Rect.Bottom - H) / 2;
  // An image larger than Rect starts outside it: 16 pixels centred in 0 to 10 begin at -3. Only
  // then is the clip region saved and narrowed.
  bool Fits = X >= Rect.Left && Y >= Rect.Top && X + W <= Rect.Right && Y + H <= Rect.Bottom;
  std::unique_ptr<TSavedClip> Clip;
  if (!Fits) {
    Clip = std::make_unique<TSavedClip>(DC);
    IntersectClip(DC, Rect);
  }
  UINT Style = Images->GetImageType() == itMask ? ILD_MASK : ILD_NORMAL;
  if (Selected) Style |= ILD_SELECTED;
  COLORREF Blend = Selected ? ColorToRGB(clHighlight) : ColorToImageListColor(Images->GetBlendColor());
  // Zero for both sizes makes the image list draw the whole image.
  ImageList_DrawEx(Images->GetHandle(), ImageIndex, DC, X, Y, 0, 0, ColorToImageListColor(Images->GetBkColor()),
                   Blend, Style);
}

void DrawImageListCentered(TCanvas* Canvas, const TRect& Rect, TCustomImageList* Images, Integer ImageIndex,
                           bool Selected) {
  Canvas->RequiredState(TCanvasState{csHandleValid});
  DrawImageListCenteredDC(Canvas->GetHandle(), Rect, Images, ImageIndex, Selected);
}

void DrawImageInRect(TCustomImageList* Images, TGraphic* Graphic, TCanvas* Canvas, const TRect& DestRect,
                     Integer ImageIndex, Integer DX, Integer DY, TAlignment HorzAlign, const TRect& PaintRect,
                     Double Zoom, bool Enabled) {
  // Visible serves only for this test. PaintRect decides whether anything is drawn at all, while
  // clipping further down goes by DestRect.
  TRect Visible;
  if (!IntersectRect(Visible, DestRect, PaintRect)) return;
  if (!Images && !Graphic) return;
  // Images takes precedence when both sources are given.
  Integer W = Images ? Images->GetWidth() : Graphic->GetWidth();
  Integer H = Images ? Images->GetHeight() : Graphic->GetHeight();
  // A zoom of 1, zero or less means natural size. This also keeps the divisions by Zoom below away
  // from zero.
  bool Zoomed = Zoom != 1.0 && Zoom > 0;
  if (Zoomed) {
    W = RoundEvenKv(W * Zoom);
    H = RoundEvenKv(H * Zoom);
  }
  Integer X = DX + DestRect.Left;
  if (HorzAlign == taRightJustify)
    X = DX + DestRect.Right - W;
  else if (HorzAlign == taCenter)
    X = DX + (DestRect.Left + DestRect.Right - W) / 2;
  Integer Y = DY + (DestRect.Top + DestRect.Bottom - H) / 2;
  // Tested with the zoomed size, since W and H were already scaled above.
  bool Inside = X >= DestRect.Left && Y >= DestRect.Top && X + W <= DestRect.Right && Y + H <= DestRect.Bottom;
  Canvas->RequiredState(TCanvasState{csHandleValid});
  // The clip is set before the transform, so it is in the caller's (device) coordinates.
  HRGN Saved = nullptr;
  bool Clipped = !Inside;
  if (Clipped) Saved = SetClipRectKv(Canvas, DestRect);
  if (Zoomed) {
    SetWorldTransformRotation(Canvas, Zoom, 0, 0, 0);
    // The transform multiplies coordinates, so they are divided first to land in the intended
    // place. With Zoom 1.5, an X of 30 becomes 20 and is scaled back to 30.
    X = RoundEvenKv(X / Zoom);
    Y = RoundEvenKv(Y / Zoom);
  }
  if (Images)
    Images->Draw(Canvas, X, Y, ImageIndex, Enabled);
  else
    Canvas->Draw(X, Y, Graphic);
  // Undone in the reverse order of setting up: first the transform, then the clip region.
  if (Zoomed) ResetWorldTransformKv(Canvas);
  if (Clipped) RestoreClipRgnKv(Canvas, Saved);
}

// ---- Check boxes ------------------------------------------------------------------------------

TSize MeasureCheckBoxSize() {
  // Tries three sources in turn: the theme's actual size, the system bitmap and finally a fixed 13
  // by 13. A theme that reports an empty size is passed over.
  if (ThemesEnabledKv()) {
    TSize S;
    HDC DC = GetDC(nullptr);
    bool Got =
        StyleServices()->GetElementSize(DC, StyleServices()->GetElementDetails(tbCheckBoxCheckedNormal), esActual, S);
    ReleaseDC(nullptr, DC);
    if (Got && S.cx > 0 && S.cy > 0) return S;
  }
  // The system's check-box bitmap holds four columns and three rows of glyphs.
  HBITMAP Bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(32759));
  BITMAP Info = {};
  TSize S(13, 13);
  // The minimums of 4 and 3 guarantee that the divisions yield at least one pixel.
  if (Bmp && GetObjectW(Bmp, sizeof(Info), &Info) && Info.bmWidth >= 4 && Info.bmHeight >= 3)
    S = TSize(Info.bmWidth / 4, Info.bmHeight / 3);
  if (Bmp) DeleteObject(Bmp);
  return S;
}

TSize CheckBoxSizeKv() {
  // Measured on the first call and kept for the life of the program, so a later theme change does
  // not alter the answer.
  static const TSize Size = MeasureCheckBoxSize();
  return Size;
}

TRect AlignCheckBoxRect(const TRect& CellRect, TAlignment HorzAlign, TVerticalAlignment VertAlign) {
  TSize Glyph = CheckBoxSizeKv();
  Integer CW = CellRect.Width(), CH = CellRect.Height();
  // The glyph never exceeds the cell. In a dimension where it fills the cell, alignment has no
  // effect.
  Integer W = std::min<Integer>(Glyph.cx, CW), H = std::min<Integer>(Glyph.cy, CH);
  Integer X = CellRect.Left, Y = CellRect.Top;
  // Centring halves each width separately: a 13-pixel glyph in a 20-pixel cell starts at 10 - 6 =
  // 4, not at 7 / 2 = 3. Any alignment not named here stays at the left or top.
  if (W < CW) {
    if (HorzAlign == taRightJustify)
      X = CellRect.Right - W;
    else if (HorzAlign == taCenter)
      X = CellRect.Left + (CW >> 1) - (W >> 1);
  }
  if (H < CH) {
    if (VertAlign == taAlignBottom)
      Y = CellRect.Bottom - H;
    else if (VertAlign == taVerticalCenter)
      Y = CellRect.Top + (CH >> 1) - (H >> 1);
  }
  return TRect(X, Y, X + W, Y + H);
}

namespace paintingcheckboxkv {

void DrawCheckBoxNow(HDC DC, const TRect& Rect, TCheckBoxState State, bool Enabled, bool Flat, bool Pressed, bool Hot,
                     bool Themed) {
  TRect Square = Rect;
  Integer W = Rect.Width(), H = Rect.Height();
  // Reduces the rectangle to a centred square on its shorter side. One of 20 by 13 moves in 3
  // pixels from the left and ends 13 pixels later.
  if (W > H) {
    Square.Left += (W - H) / 2;
    Square.Right = Square.Left + H;
  } else if (H > W) {
    Square.Top += (H - W) / 2;
    Square.Bottom = Square.Top + W;
  }
  std::unique_ptr<TSavedClip> Clip;
  // Flat boxes lose the glyph's own border to the clip and get a one-pixel frame afterwards. For a
  // 13-pixel square at 0, the themed clip covers 2 to 11 with the frame on 1 to 12. The classic
  // clip covers 1 to 12 with the frame on 0 to 13.
  if (Flat) {
    Clip = std::make_unique<TSavedClip>(DC);
    IntersectClip(DC, Inflated(Square, Themed ? -2 : -1));
    if (!Themed) Square = Inflated(Square, 1);
  }
  if (Themed) {
    // The sum works only while the four states of each check-box family stand in the order
    // ElementState numbers them.
    Integer Base = State == cbChecked ? tbCheckBoxCheckedNormal : State == cbGrayed ? tbCheckBoxMixedNormal
                                                                                   : tbCheckBoxUncheckedNormal;
    auto E = TThemedButton(Base + ElementState(Enabled, Pressed, Hot));
    StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(E), Square);
  } else {
    UINT Flags = DFCS_BUTTONCHECK;
    if (State == cbChecked) Flags |= DFCS_CHECKED;
    if (State == cbGrayed) Flags |= DFCS_BUTTON3STATE | DFCS_CHECKED;
    if (!Enabled) Flags |= DFCS_INACTIVE;
    if (Pressed) Flags |= DFCS_PUSHED;
    RECT Win = {Square.Left, Square.Top, Square.Right, Square.Bottom};
    DrawFrameControl(DC, &Win, DFC_BUTTON, Flags);
  }
  if (Flat) {
    // The frame lies just outside the clipped area, so the clip has to go first or nothing of it
    // would show.
    Clip.reset();
    TColor Frame = Themed ? clBtnShadow : Hot ? clBtnFace : clBtnShadow;
    FrameRectColor(DC, Inflated(Square, -1), GetStyledSystemColor(Frame));
  }
}

// The theme blends its check-box image on every call (some hundreds of microseconds under Wine,
// once per painted cell of a check-box column). A themed glyph painted on a rectangle of one
// colour is kept as the pixels of that rectangle, keyed by all that shapes them, and copied.
// Only where a copy gives the very pixels the theme would: a plain 32-bit DC (no mirroring,
// scaling or world transform) whose rectangle holds a single colour before the glyph.
class TCheckBoxGlyphCacheKv {
 public:
  ~TCheckBoxGlyphCacheKv() {
    Clear();
    // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
    // before the probe is deleted.
    if (FDC && FOldBitmap) SelectObject(FDC, FOldBitmap);
    if (FProbe) DeleteObject(FProbe);
    if (FDC) DeleteDC(FDC);
  }

  // False when the glyph was not painted: the caller paints it itself.
  bool Paint(HDC DC, const TRect& Rect, TCheckBoxState State, bool Enabled, bool Flat, bool Pressed, bool Hot) {
    const Integer W = Rect.Width(), H = Rect.Height();
    // MaxSide is the side of the probe bitmap, so a larger rectangle could not be read back. Every
    // refusal in this method happens before DC is drawn on, so the caller can still paint from
    // scratch.
    if (W <= 0 || H <= 0 || W > MaxSide || H > MaxSide || !PlainDC(DC)) return false;
    HANDLE Theme = StyleServices()->Theme(teButton);
    if (!Theme) return false;
    // Held to the end because the memory DC, the probe and the map are shared by all callers.
    std::lock_guard<std::mutex> Guard(FLock);
    if (!Prepare()) return false;
    // What lies under the glyph, read through the probe; one colour or nothing is cached.
    if (!BitBlt(FDC, 0, 0, W, H, DC, Rect.Left, Rect.Top, SRCCOPY)) return false;
    // GDI may queue the copy. The flush makes sure it has been carried out before the pixels are
    // read straight from memory.
    GdiFlush();
    const Cardinal Back = FProbeBits[0];
    // Rows in the probe are MaxSide pixels apart whatever W is, so column 3 of row 2 is at index
    // 131.
    for (Integer Y = 0; Y < H; ++Y)
      for (Integer X = 0; X < W; ++X)
        if (FProbeBits[Y * MaxSide + X] != Back) return false;
    // Back is the raw pixel read from the target. The frame colour, theme handle and style
    // generation are part of the key, so a change in one of them leads to a new glyph instead of
    // an outdated copy.
    const TKey Key{W, H, Integer(State), Integer(ElementState(Enabled, Pressed, Hot)), Flat, Hot, Back,
                   ColorToRGB(GetStyledSystemColor(clBtnShadow)), Theme, TStyleManager::Generation()};
    auto Found = FGlyphs.find(Key);
    if (Found == FGlyphs.end()) {
      // A full cache is emptied as a whole, with no order of age. This must come before Render so
      // the new glyph is not deleted too.
      if (FGlyphs.size() >= MaxGlyphs) Clear();
      HBITMAP Glyph = Render(Key, State, Enabled, Flat, Pressed, Hot);
      if (!Glyph) return false;
      Found = FGlyphs.emplace(Key, Glyph).first;
    }
    HGDIOBJ Old = SelectObject(FDC, Found->second);
    BitBlt(DC, Rect.Left, Rect.Top, W, H, FDC, 0, 0, SRCCOPY);
    // Puts the probe back in the DC, which the next Paint reads through, and frees the glyph
    // bitmap so that Clear can delete it.
    SelectObject(FDC, Old);
    return true;
  }

  // For callers that do not hold the lock. Paint already holds it and must call Clear directly,
  // since a std::mutex cannot be locked twice by one thread.
  void ClearLocked() {
    std::lock_guard<std::mutex> Guard(FLock);
    Clear();
  }

 private:
  static constexpr Integer MaxSide = 64;
  static constexpr size_t MaxGlyphs = 256;

  void Clear() {
    for (auto& Item : FGlyphs) DeleteObject(Item.second);
    FGlyphs.clear();
  }

  // Whatever affects the rendered pixels must be a field here and also appear in Tied, which alone
  // decides the map order. A field left out of Tied would let different glyphs share one entry.
  struct TKey {
    Integer W, H, State, ElementState;
    bool Flat, Hot;
    Cardinal Back;
    TColorRef Frame;
    HANDLE Theme;
    Cardinal Generation;
    auto Tied() const { return std::tie(W, H, State, ElementState, Flat, Hot, Back, Frame, Theme, Generation); }
    bool operator<(const TKey& O) const { return Tied() < O.Tied(); }
  };

  // A memory DC has its bitmap's depth, a window's DC the screen's (read once: asking the
  // device waits on the display settings every time under Wine); other DCs (printers,
  // metafiles) are not cached for.
  static Integer DepthOf(HDC DC) {
    // A result of 0 means the depth is unknown or the kind of DC is not supported. PlainDC then
    // refuses it because it asks for exactly 32.
    const DWORD Kind = GetObjectType(DC);
    if (Kind == OBJ_MEMDC) {
      BITMAP Info{};
      HGDIOBJ Bitmap = GetCurrentObject(DC, OBJ_BITMAP);
      return Bitmap && GetObjectW(Bitmap, sizeof(Info), &Info) ? Integer(Info.bmBitsPixel * Info.bmPlanes) : 0;
    }
    if (Kind != OBJ_DC || !WindowFromDC(DC)) return 0;
    static const Integer ScreenDepth = [] {
      HDC Screen = GetDC(nullptr);
      Integer Bits = GetDeviceCaps(Screen, BITSPIXEL) * GetDeviceCaps(Screen, PLANES);
      ReleaseDC(nullptr, Screen);
      return Bits;
    }();
    return ScreenDepth;
  }

  static bool PlainDC(HDC DC) {
    if (GetLayout(DC) != 0 || GetMapMode(DC) != MM_TEXT) return false;
    if (DepthOf(DC) != 32) return false;
    // A DC in compatible graphics mode cannot carry a world transform, so only the advanced mode
    // needs the matrix check below.
    if (GetGraphicsMode(DC) == GM_COMPATIBLE) return true;
    XFORM X{};
    return GetWorldTransform(DC, &X) && X.eM11 == 1 && X.eM12 == 0 && X.eM21 == 0 && X.eM22 == 1 && X.eDx == 0 &&
           X.eDy == 0;
  }

  static HBITMAP NewDib(Integer W, Integer H, Cardinal** Bits) {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = W;
    // The negative height stores the top row first, so pixel X, Y is found at Y times the width
    // plus X.
    Info.bmiHeader.biHeight = -H;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* Raw = nullptr;
    // The pixel memory belongs to the bitmap and goes away with it. If creation fails, Bits
    // receives null.
    HBITMAP Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Raw, nullptr, 0);
    *Bits = static_cast<Cardinal*>(Raw);
    return Bitmap;
  }

  // Creates the DC and the probe on first use and tries again on a later call for whichever is
  // still missing. FOldBitmap is kept for the destructor.
  bool Prepare() {
    if (!FDC) FDC = CreateCompatibleDC(nullptr);
    if (FDC && !FProbe) {
      FProbe = NewDib(MaxSide, MaxSide, &FProbeBits);
      if (FProbe) FOldBitmap = SelectObject(FDC, FProbe);
    }
    return FDC && FProbe;
  }

  // The glyph painted as DrawCheckBoxNow paints it, on the key's background.
  HBITMAP Render(const TKey& Key, TCheckBoxState State, bool Enabled, bool Flat, bool Pressed, bool Hot) {
    Cardinal* Bits = nullptr;
    HBITMAP Glyph = NewDib(Key.W, Key.H, &Bits);
    if (!Glyph) return nullptr;
    // Writes the background straight into the pixels before anything is drawn, so translucent
    // parts of the theme image blend with the same colour as on the target.
    std::fill(Bits, Bits + size_t(Key.W) * size_t(Key.H), Key.Back);
    SelectObject(FDC, Glyph);
    DrawCheckBoxNow(FDC, TRect(0, 0, Key.W, Key.H), State, Enabled, Flat, Pressed, Hot, true);
    GdiFlush();
    // Restores the rule that the probe is the selected bitmap between operations, and leaves the
    // glyph free to be selected or deleted later.
    SelectObject(FDC, FProbe);
    return Glyph;
  }

  std::mutex FLock;
  HDC FDC = nullptr;
  HBITMAP FProbe = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  // Points into FProbe's memory, so it is valid only as long as that bitmap exists and must not be
  // freed separately.
  Cardinal* FProbeBits = nullptr;
  // Owns the glyph bitmaps. Erasing an entry does not free its handle, so removal goes through
  // Clear.
  std::map<TKey, HBITMAP> FGlyphs;

 public:
  TCheckBoxGlyphCacheKv() = default;
  TCheckBoxGlyphCacheKv(const TCheckBoxGlyphCacheKv&) = delete;
  TCheckBoxGlyphCacheKv& operator=(const TCheckBoxGlyphCacheKv&) = delete;
};

TCheckBoxGlyphCacheKv& GlyphCache() {
  static TCheckBoxGlyphCacheKv Cache;
  return Cache;
}

}  // namespace paintingcheckboxkv

void DrawClassicCheckBox(HDC DC, const TRect& Rect, TCheckBoxState State, bool Enabled, bool Flat, bool Pressed,
                         bool Hot) {
  const bool Themed = ThemesEnabledKv();
  // The direct painter runs when no theme is active or the cache declines. Render uses that same
  // painter, so both routes follow the same drawing rules.
  if (Themed && paintingcheckboxkv::GlyphCache().Paint(DC, Rect, State, Enabled, Flat, Pressed, Hot)) return;
  paintingcheckboxkv::DrawCheckBoxNow(DC, Rect, State, Enabled, Flat, Pressed, Hot, Themed);
}

// ---- Buttons ----------------------------------------------------------------------------------

bool UseButtonsBitmapCacheKv = false;

// Keep this list of fields in step with ButtonBitmapKey, which packs the same ones for the lookup.
bool CompareButtonBitmapInfo(const TButtonBitmapInfoKv& A, const TButtonBitmapInfoKv& B) {
  return A.Size == B.Size && A.BitmapType == B.BitmapType && A.Flat == B.Flat && A.Pressed == B.Pressed &&
         A.Active == B.Active && A.Enabled == B.Enabled && A.DownDirect == B.DownDirect &&
         A.CheckState == B.CheckState && A.DrawBack == B.DrawBack;
}

TButtonsBitmapCache::~TButtonsBitmapCache() { Clear(); }

namespace {
// Equal exactly when CompareButtonBitmapInfo holds.
std::pair<std::pair<Integer, Integer>, UInt64> ButtonBitmapKey(const TButtonBitmapInfoKv& Info) {
  // Packs eight bytes: the type on top, then six flags, then the check state lowest. That fills
  // all 64 bits, so another field would push the type out and needs a wider key.
  UInt64 Flags = UInt64(Byte(Info.BitmapType));
  for (bool B : {Info.Flat, Info.Pressed, Info.Active, Info.Enabled, Info.DownDirect, Info.DrawBack})
    Flags = (Flags << 8) | UInt64(B);
  Flags = (Flags << 8) | UInt64(Byte(Info.CheckState));
  return {{Info.Size.X, Info.Size.Y}, Flags};
}
}  // namespace

// The bitmap stays the property of the cache, and the pointer is good only until Clear. Adding
// further entries does not move it, because FItems holds pointers and not the bitmaps themselves.
TBitmap* TButtonsBitmapCache::GetButtonBitmap(const TButtonBitmapInfoKv& Info) {
  const auto Key = ButtonBitmapKey(Info);
  auto Found = FIndex.find(Key);
  if (Found != FIndex.end()) return FItems[Found->second]->Bitmap.get();
  auto Item = std::make_unique<TButtonBitmapInfoBitmapKv>();
  Item->BitmapInfo = Info;
  Item->Bitmap = std::make_unique<TBitmap>();
  // Negative sizes become 0. Such a bitmap is stored but not painted, so repeated requests find it
  // again.
  Item->Bitmap->SetSize(std::max<Integer>(Info.Size.X, 0), std::max<Integer>(Info.Size.Y, 0));
  if (Info.Size.X > 0 && Info.Size.Y > 0) PaintCachedBitmap(Item->Bitmap.get(), Info);
  FItems.push_back(std::move(Item));
  // FIndex stores the position in FItems, which holds true because items are only appended or all
  // removed together.
  FIndex.emplace(Key, FItems.size() - 1);
  return FItems.back()->Bitmap.get();
}

void TButtonsBitmapCache::Clear() {
  FIndex.clear();
  FItems.clear();
}

TButtonsBitmapCache* ButtonsBitmapCache() {
  auto& Cache = SharedCache();
  if (!Cache) Cache = std::make_unique<TButtonsBitmapCache>();
  return Cache.get();
}

// The key of a button bitmap holds no colour or theme, so this has to be called when either
// changes or old pictures keep being drawn. The shared cache is not created merely to be emptied.
void ClearButtonsBitmapCache() {
  if (SharedCache()) SharedCache()->Clear();
  paintingcheckboxkv::GlyphCache().ClearLocked();
}

void DrawButtonBackgroundKv(TCanvas* Canvas, const TRect& Rect, TColor FillColor, bool Enabled, bool Active, bool Flat,
                            bool Pressed) {
  HDC DC = Canvas->GetHandle();
  if (ThemesEnabledKv()) {
    Integer State = ElementState(Enabled, Pressed, Active);
    TCustomStyleServices* S = StyleServices();
    TThemedElementDetails D = S->GetElementDetails(TThemedComboBox(tcReadOnlyNormal + State));
    // The read-only combo box face is preferred. Where it is not available, a flat button takes
    // the toolbar look and any other the push-button look.
    if (!IsThemeElementDefinedKv(D))
      D = Flat ? S->GetElementDetails(TThemedToolBar(ttbButtonNormal + State))
               : S->GetElementDetails(TThemedButton(tbPushButtonNormal + State));
    if (FillColor != clNone) {
      Canvas->GetBrush()->SetColor(FillColor);
      // The fill is needed only where the element lets the background show through. The brush
      // keeps FillColor afterwards in either case.
      if (S->HasTransparentParts(D)) Canvas->FillRect(Rect);
    }
    S->DrawElement(Canvas->GetHandle(), D, Rect);
    return;
  }
  bool Clipped = Flat && Active;
  std::unique_ptr<TSavedClip> Clip;
  // An active flat button reserves its outer pixel for a thin edge: the face is clipped to one
  // pixel inside Rect, and the edge follows once the clip is lifted.
  if (Clipped) {
    Clip = std::make_unique<TSavedClip>(DC);
    IntersectClip(DC, Inflated(Rect, -1));
  }
  TRect R = Rect;
  if (Flat) R = Inflated(R, Active ? 1 : 2);
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(clBtnFace));
  if (Flat) {
    Canvas->FillRect(R);
  } else {
    RECT Win = {R.Left, R.Top, R.Right, R.Bottom};
    DrawEdge(Canvas->GetHandle(), &Win, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
  if (Clipped) {
    // The edge runs along the outermost pixels of Rect, which the clip excludes, so the clip must
    // be dropped first.
    Clip.reset();
    DrawThinEdge(Canvas->GetHandle(), Rect, Pressed);
  }
}

void DrawButtonGlyph(TCanvas* Canvas, TDrawButtonControlStyleKv Style, const TRect& Rect, bool Enabled, bool Flat,
                     bool Active, bool Pressed, bool DownDirect, bool DrawBack) {
  Canvas->RequiredState(TCanvasState{csHandleValid});
  HDC DC = Canvas->GetHandle();
  bool Themed = ThemesEnabledKv();
  bool Clipped = Flat && Active && !Themed;
  std::unique_ptr<TSavedClip> Clip;
  if (Clipped) {
    Clip = std::make_unique<TSavedClip>(DC);
    IntersectClip(DC, Inflated(Rect, -1));
  }
  TRect R = Rect;
  // Works together with PaintButtonControlKv, which shrinks an inactive flat button by 1. Growing
  // by 2 then gives the same rectangle as an active one grown by 1, so a single glyph keeps its
  // place when the button becomes active.
  if (Flat && !Themed) R = Inflated(R, Active ? 1 : 2);
  switch (Style) {
    case bcsDropDownKv: DrawDropDownButton(Canvas, R, Enabled, Flat, Active, Pressed, DrawBack); break;
    case bcsEllipsisKv: DrawEllipsisGlyph(Canvas, R, Enabled, Flat, Active, Pressed, DrawBack); break;
    case bcsUpDownKv: DrawUpDownHalf(Canvas, R, Enabled, Flat, Active, Pressed, DownDirect, DrawBack); break;
    case bcsPlusKv:
    case bcsMinusKv:
      DrawPlusMinusGlyph(Canvas, R, Style == bcsPlusKv, Enabled, Flat, Active, Pressed, DrawBack);
      break;
    case bcsAltDropDownKv: DrawAltArrowGlyph(Canvas, R, Enabled, Flat, Active, Pressed, DrawBack); break;
    case bcsAltUpDownKv: DrawArrowGlyph(Canvas, R, DownDirect, true, Enabled, Flat, Active, Pressed, DrawBack); break;
    // Check boxes are drawn by DrawClassicCheckBox. The case is there so that the style is
    // accepted without painting.
    case bcsCheckboxKv: break;
  }
  if (Clipped) {
    Clip.reset();
    // Uses the original Rect and not the grown R, so the edge falls on the real border of the
    // button.
    if (DrawBack) DrawThinEdge(DC, Rect, Pressed);
  }
}

namespace {
// One glyph into R, through the shared cache when it is in use.
void PaintOneGlyph(TCanvas* Canvas, const TRect& R, TDrawButtonControlStyleKv Style, bool Flat, bool Active,
                   bool Enabled, bool Pressed, bool DownDirect, bool DrawBack) {
  if (UseButtonsBitmapCacheKv) {
    TButtonBitmapInfoKv Info;
    // The cached bitmap is made exactly as large as R, so StretchDraw copies it without scaling.
    Info.Size = TPoint(R.Width(), R.Height());
    Info.BitmapType = Style;
    Info.Flat = Flat;
    Info.Pressed = Pressed;
    Info.Active = Active;
    Info.Enabled = Enabled;
    Info.DownDirect = DownDirect;
    Info.DrawBack = DrawBack;
    Canvas->StretchDraw(R, ButtonsBitmapCache()->GetButtonBitmap(Info));
  } else {
    DrawButtonGlyph(Canvas, Style, R, Enabled, Flat, Active, Pressed, DownDirect, DrawBack);
  }
}
}  // namespace

// DownButton is 0 when nothing is pressed. For the two up-down styles, 1 means the upper half and
// 2 the lower. For every other style any nonzero value means pressed.
void PaintButtonControlKv(TCanvas* Canvas, const TRect& Rect, TColor BorderColor, TDrawButtonControlStyleKv Style,
                          Integer DownButton, bool Flat, bool Active, bool Enabled, TCheckBoxState CheckState,
                          Double ScaleFactor, bool DrawBack) {
  (void)ScaleFactor;
  Canvas->RequiredState(TCanvasState{csHandleValid});
  HDC DC = Canvas->GetHandle();
  bool Themed = ThemesEnabledKv();
  TRect R = Rect;
  if (Style == bcsCheckboxKv) {
    Integer W = R.Width(), H = R.Height();
    if (W > H) {
      R.Left += (W - H) / 2;
      R.Right = R.Left + H;
    } else if (H > W) {
      R.Top += (H - W) / 2;
      R.Bottom = R.Top + W;
    }
    // Leaves a one-pixel ring for the border. The matching growth after painting brings R back to
    // that ring.
    if (Flat && !Themed) R = Inflated(R, -1);
    if (UseButtonsBitmapCacheKv) {
      TButtonBitmapInfoKv Info;
      Info.Size = TPoint(R.Width(), R.Height());
      Info.BitmapType = bcsCheckboxKv;
      Info.Flat = Flat;
      Info.Pressed = DownButton != 0;
      Info.Active = Active;
      Info.Enabled = Enabled;
      Info.CheckState = CheckState;
      Info.DrawBack = DrawBack;
      Canvas->StretchDraw(R, ButtonsBitmapCache()->GetButtonBitmap(Info));
    } else {
      DrawClassicCheckBox(DC, R, CheckState, Enabled, Flat, DownButton != 0, Active);
    }
    if (!Flat) return;
    if (!Themed) {
      R = Inflated(R, 1);
      // An active flat box in the classic look gets a thin sunken edge, and BorderColor is then
      // not used.
      if (Active) {
        DrawThinEdge(DC, R, true);
        return;
      }
    }
    if (BorderColor != clNone) FrameRectColor(DC, R, GetStyledSystemColor(BorderColor));
    return;
  }

  // Inactive flat buttons in the classic look are painted one pixel smaller, and the ring left
  // free takes the border at the end.
  bool FlatClip = Flat && !Active && !Themed;
  std::unique_ptr<TSavedClip> Clip;
  if (FlatClip) {
    R = Inflated(R, -1);
    // The clip is needed only for direct painting, because the painters enlarge flat rectangles. A
    // cached bitmap cannot draw beyond the area it is copied to.
    if (!UseButtonsBitmapCacheKv) {
      Clip = std::make_unique<TSavedClip>(DC);
      IntersectClip(DC, R);
    }
  }
  if (Style == bcsUpDownKv || Style == bcsAltUpDownKv) {
    // Both halves get the same height, so an odd total leaves one row between them. With a height
    // of 21 from row 0, the halves take rows 0 to 9 and 11 to 20, and row 10 is the separator.
    Integer Half = R.Height() / 2;
    PaintOneGlyph(Canvas, TRect(R.Left, R.Top, R.Right, R.Top + Half), Style, Flat, Active, Enabled, DownButton == 1,
                  false, DrawBack);
    PaintOneGlyph(Canvas, TRect(R.Left, R.Bottom - Half, R.Right, R.Bottom), Style, Flat, Active, Enabled,
                  DownButton == 2, true, DrawBack);
    if (BorderColor != clNone && ((R.Height() & 1) || FlatClip)) {
      Integer M = (R.Top + R.Bottom) / 2;
      TRect Sep(R.Left, M, R.Right, (R.Height() & 1) ? M + 1 : M);
      // The separator grows one row up and down here: an even height gets two rows and an odd one
      // three.
      if (FlatClip) {
        --Sep.Top;
        ++Sep.Bottom;
      }
      Canvas->GetBrush()->SetColor(BorderColor);
      Canvas->FillRect(Sep);
    }
  } else {
    // DownDirect matters only to the up-down styles. The constant keeps the cache from storing the
    // same glyph under two keys.
    PaintOneGlyph(Canvas, R, Style, Flat, Active, Enabled, DownButton != 0, true, DrawBack);
  }
  if (FlatClip) {
    R = Inflated(R, 1);
    Clip.reset();
    if (BorderColor != clNone) FrameRectColor(DC, R, GetStyledSystemColor(BorderColor));
  }
}

// ---- Trees ------------------------------------------------------------------------------------

void DrawDottedLine(TCanvas* Canvas, const TPoint& Start, Integer Length, bool Horizontal, bool Phase) {
  Integer Step = 2 * std::max<Integer>(1, Canvas->GetPen()->GetWidth());
  TPoint P = Start;
  // Dots sit on a checkerboard fixed to the canvas, so separate lines join without doubled dots.
  // Start (3,4) is an odd cell, so with Phase false the line begins at (4,4) and is one shorter.
  // This holds for a pen of width 1.
  bool OddCell = ((Start.X ^ Start.Y) & 1) != 0;
  if (Phase != OddCell) {
    if (Horizontal)
      ++P.X;
    else
      ++P.Y;
    --Length;
  }
  // A Length of 0 can have become -1 through the shift above.
  if (Length < 0 || Length / Step < 0) return;
  // With a pen of width 1, a Length of 7 gives 3 + 1 = 4 dots at 0, 2, 4 and 6, and a Length of 6
  // gives 3.
  Integer Dots = Length / Step + (Length & 1);
  if (Dots <= 0) return;
  std::vector<POINT> Points;
  std::vector<DWORD> Counts(size_t(Dots), 2);
  Points.reserve(size_t(Dots) * 2);
  for (Integer I = 0; I < Dots; ++I) {
    Integer X = P.X + (Horizontal ? I * Step : 0), Y = P.Y + (Horizontal ? 0 : I * Step);
    Points.push_back(POINT{X, Y});
    // Each dot is a line of its own, one unit long, so all dots can be sent in a single call.
    Points.push_back(POINT{X + (Horizontal ? 1 : 0), Y + (Horizontal ? 0 : 1)});
  }
  // PolyPolyline goes straight to the DC, so the canvas has to select its pen first.
  Canvas->RequiredState(TCanvasState{csHandleValid, csPenValid});
  PolyPolyline(Canvas->GetHandle(), Points.data(), Counts.data(), DWORD(Counts.size()));
}

namespace {
// The explorer look of tree glyphs, opened on first use (the plain tree-view theme where the
// explorer one is missing) and closed when the program ends.
struct TExplorerTreeTheme {
  HTHEME Handle = nullptr;
  // Separate from Handle so that a failed attempt is remembered and not repeated on every tree
  // glyph.
  bool Opened = false;
  ~TExplorerTreeTheme() {
    if (Handle) CloseThemeData(Handle);
  }
};
HTHEME ExplorerTreeTheme() {
  static TExplorerTreeTheme Theme;
  if (!Theme.Opened) {
    Theme.Opened = true;
    Theme.Handle = OpenThemeData(nullptr, L"Explorer::Treeview");
    if (!Theme.Handle) Theme.Handle = OpenThemeData(nullptr, L"Treeview");
  }
  return Theme.Handle;
}
}  // namespace

void DrawTreeElementKv(TCanvas* Canvas, const TRect& Rect, Integer Element, bool LinePhase, Double HorzScale,
                       Double VertScale, bool RightToLeftShift, bool DefaultColors, TTreeViewGlyphStyleKv GlyphStyle) {
  // Codes 0 to 4 are expanded buttons, 5 to 9 collapsed ones and 10 to 14 bare connecting lines.
  // Anything else paints nothing.
  if (Element < 0 || Element > 14) return;
  Integer CX = (Rect.Left + Rect.Right) / 2, CY = (Rect.Top + Rect.Bottom) / 2;
  Integer HX = Integer(std::trunc(4 * HorzScale)), HY = Integer(std::trunc(4 * VertScale));
  Integer InsetX = Integer(std::trunc(2 * HorzScale)), InsetY = Integer(std::trunc(2 * VertScale));
  TBrush* Brush = Canvas->GetBrush();
  TPen* Pen = Canvas->GetPen();
  TColor SavedBrush = Brush->GetColor();
  TColor Shadow = GetStyledSystemColor(clBtnShadow);
  // Skips empty stretches, for example when the button reaches the edge of the row and leaves no
  // room for a line.
  auto VLine = [&](Integer Y1, Integer Y2) {
    if (Y2 > Y1) DrawDottedLine(Canvas, TPoint(CX, Y1), Y2 - Y1, false, LinePhase);
  };
  auto HLine = [&](Integer X1, Integer X2) {
    if (X2 > X1) DrawDottedLine(Canvas, TPoint(X1, CY), X2 - X1, true, LinePhase);
  };
  if (Element >= 10) {
    if (DefaultColors) Pen->SetColor(Shadow);
    switch (Element) {
      case 10: VLine(Rect.Top, Rect.Bottom); HLine(CX, Rect.Right); break;
      case 11: VLine(Rect.Top, CY); HLine(CX, Rect.Right); break;
      case 12: VLine(CY, Rect.Bottom); HLine(CX, Rect.Right); break;
      case 13: VLine(Rect.Top, Rect.Bottom); break;
      default: HLine(CX, Rect.Right); break;
    }
    return;
  }
  bool Expanded = Element <= 4;
  // Expanded and collapsed buttons share the line codes: 0 joins up and down, 1 only up, 2 only
  // down, 3 neither, and each of these also runs right. Code 4 has no lines. Element 7 is thus a
  // collapsed button with a line below and one to the right.
  Integer Code = Element % 5;
  if (DefaultColors) {
    Brush->SetColor(GetStyledSystemColor(clWindow));
    Pen->SetColor(Shadow);
  }
  // The extra 1 makes the side odd, so CX and CY are the exact middle. At scale 1 the button is 9
  // by 9.
  TRect Button(CX - HX, CY - HY, CX + HX + 1, CY + HY + 1);
  bool ThemedGlyph = (GlyphStyle == tvgsThemedKv || GlyphStyle == tvgsExplorerThemedKv) && ThemesEnabledKv();
  if (ThemedGlyph) {
    TRect Glyph = Button;
    std::unique_ptr<TSavedClip> Clip;
    HDC DC = Canvas->GetHandle();
    // In a low row the glyph is enlarged and can outgrow the row, so it is clipped. At a height of
    // 10 it grows by 3 on each side, from 9 to 15.
    if (Rect.Height() < 16) {
      Clip = std::make_unique<TSavedClip>(DC);
      IntersectClip(DC, Rect);
      Glyph = Inflated(Glyph, (17 - Rect.Height()) / 2);
    }
    auto D = StyleServices()->GetElementDetails(Expanded ? ttGlyphOpened : ttGlyphClosed);
    // A custom style must draw its own glyph, so the system theme handle is used only under the
    // system style.
    HTHEME Explorer = GlyphStyle == tvgsExplorerThemedKv && !IsCustomStyleActiveKv() ? ExplorerTreeTheme() : nullptr;
    if (Explorer) {
      RECT Win = {Glyph.Left, Glyph.Top, Glyph.Right, Glyph.Bottom};
      DrawThemeBackground(Explorer, DC, D.Part, D.State, &Win, nullptr);
    } else {
      StyleServices()->DrawElement(DC, D, Glyph);
    }
  } else {
    TRect Box = Button;
    if (RightToLeftShift) OffsetRect(Box, -1, 0);
    Canvas->Rectangle(Box);
    TColor Text = GetStyledSystemColor(clWindowText);
    Pen->SetColor(Text);
    // At scale 1 the inset of 2 leaves a 5-pixel bar in the 9-pixel box, since LineTo omits its
    // end point.
    Canvas->MoveTo(Box.Left + InsetX, CY);
    Canvas->LineTo(Box.Right - InsetX, CY);
    if (!Expanded) {
      Canvas->MoveTo(CX, Button.Top + InsetY);
      Canvas->LineTo(CX, Button.Bottom - InsetY);
    }
  }
  Pen->SetColor(Shadow);
  // The lines start at the button's edges and not at its centre, so they do not cross the glyph.
  if (Code != 4) HLine(Button.Right, Rect.Right);
  if (Code == 0 || Code == 1) VLine(Rect.Top, Button.Top);
  if (Code == 0 || Code == 2) VLine(Button.Bottom, Rect.Bottom);
  Brush->SetColor(SavedBrush);
}
