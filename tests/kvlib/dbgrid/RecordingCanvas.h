#pragma once
// A canvas that records what is drawn on it: a TCanvas over an enhanced-metafile device context,
// whose records are read back as fills (rectangle and brush colour), alpha blends, lines (end
// points, pen colour and style), texts (reference point, string, colour) and clip changes.
// Painting tests check what was drawn through it; the framework's canvas methods are not virtual,
// so the device context is what records. Paint a control into it with
//   Control->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
// then call Finish() before reading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Themes.h"

#include <uxtheme.h>

namespace recordingcanvas {

// A colour as the device shows it.
inline TColor Rgb(TColor C) { return TColor(ColorToRGB(C)); }

// Themes off for a scope, for classic output.
struct TNoThemesScope {
  DWORD Saved = GetThemeAppProperties();
  TNoThemesScope() { SetThemeAppProperties(0); }
  ~TNoThemesScope() { SetThemeAppProperties(Saved); }
};

// The program's custom visual style for a scope.
struct TCustomStyleScope {
  TCustomStyleScope() { EXPECT_TRUE(TStyleManager::TrySetStyle(L"Material Black Pearl")); }
  ~TCustomStyleScope() { TStyleManager::TrySetStyle(TStyleManager::SystemStyleName); }
};

struct TRecordedFill {
  Integer Seq = 0;  // the place in the drawing order
  TRect Rect;
  TColor Color = clNone;  // the brush's colour; clNone for a pattern or hollow brush
  DWORD Rop = PATCOPY;
};

struct TRecordedBlend {
  Integer Seq = 0;  // the place in the drawing order
  TRect Rect;
  TColor Color = clNone;  // the source's first pixel
  Byte Alpha = 0;
};

struct TRecordedLine {
  Integer Seq = 0;  // the place in the drawing order
  TPoint From, To;
  TColor Color = clNone;
  UINT PenStyle = PS_SOLID;  // PS_STYLE_MASK part
};

// An outline drawn by Rectangle (with the hollow brush DrawFocusRect selects).
struct TRecordedRectangle {
  Integer Seq = 0;  // the place in the drawing order
  TRect Rect;
  TColor PenColor = clNone;
  UINT PenStyle = PS_SOLID;
};

// Pixels copied from a bitmap (a cached glyph, an image).
struct TRecordedCopy {
  Integer Seq = 0;
  TRect Rect;
};

struct TRecordedText {
  Integer Seq = 0;  // the place in the drawing order
  TPoint Pos;
  String Text;
  TColor Color = clNone;
  TRect Clip;  // the text's own clipping or opaque rectangle (ETO_CLIPPED/ETO_OPAQUE), else empty
};

struct TRecordedClip {
  Integer Seq = 0;  // the place in the drawing order
  // Intersect: the clip narrowed by Rect; Select: the clip set to Rect; Reset: no clip;
  // Restore: a saved device context (and its clip) given back.
  enum TKind { Intersect, Select, Reset, Restore } Kind = Intersect;
  TRect Rect;
};

// A rectangle filled by GradientFill: from the first colour to the second, top to bottom when
// Vertical, else left to right.
struct TRecordedGradient {
  Integer Seq = 0;
  TRect Rect;
  TColor From = clNone, To = clNone;
  bool Vertical = true;
};

// What was drawn, in order of drawing, by kind; Order holds the kinds in sequence.
struct TRecording {
  enum TKind { Fill, Blend, Line, Text, Clip, Rectangle, Copy, Gradient };
  std::vector<TRecordedFill> Fills;
  std::vector<TRecordedRectangle> Rectangles;
  std::vector<TRecordedCopy> Copies;
  std::vector<TRecordedBlend> Blends;
  std::vector<TRecordedLine> Lines;
  std::vector<TRecordedText> Texts;
  std::vector<TRecordedClip> Clips;
  std::vector<TRecordedGradient> Gradients;
  std::vector<TKind> Order;

  // The texts drawn, in order.
  std::vector<String> TextStrings() const {
    std::vector<String> R;
    for (const TRecordedText& T : Texts) R.push_back(T.Text);
    return R;
  }
  const TRecordedText* FindText(const String& S) const {
    for (const TRecordedText& T : Texts)
      if (T.Text == S) return &T;
    return nullptr;
  }
  // Solid fills lying inside R.
  std::vector<TRecordedFill> FillsIn(const TRect& R) const {
    std::vector<TRecordedFill> Out;
    for (const TRecordedFill& F : Fills)
      if (F.Rop == PATCOPY && F.Rect.Left >= R.Left && F.Rect.Top >= R.Top && F.Rect.Right <= R.Right &&
          F.Rect.Bottom <= R.Bottom)
        Out.push_back(F);
    return Out;
  }
  // The rectangles DrawFocusRect drew: a dotted outline, or four inverting strips (top, bottom,
  // left, right), as the system draws it.
  std::vector<TRect> FocusRects() const {
    std::vector<TRect> Out;
    for (const TRecordedRectangle& R : Rectangles)
      if (R.PenStyle == PS_ALTERNATE || R.PenStyle == PS_DOT) Out.push_back(R.Rect);
    std::vector<TRect> Strips;
    for (const TRecordedFill& F : Fills)
      if (F.Rop == PATINVERT) Strips.push_back(F.Rect);
    for (size_t I = 0; I + 3 < Strips.size(); I += 4) {
      TRect U = Strips[I];
      for (size_t J = I + 1; J < I + 4; ++J) {
        U.Left = std::min(U.Left, Strips[J].Left);
        U.Top = std::min(U.Top, Strips[J].Top);
        U.Right = std::max(U.Right, Strips[J].Right);
        U.Bottom = std::max(U.Bottom, Strips[J].Bottom);
      }
      Out.push_back(U);
    }
    return Out;
  }
};

class TRecordingCanvas {
 public:
  TRecordingCanvas() : FCanvas(std::make_unique<TCanvas>()) {
    FDC = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    FCanvas->SetHandle(FDC);
  }
  ~TRecordingCanvas() {
    if (FDC) {
      FCanvas->SetHandle(nullptr);
      DeleteEnhMetaFile(CloseEnhMetaFile(FDC));
    }
  }
  TRecordingCanvas(const TRecordingCanvas&) = delete;
  TRecordingCanvas& operator=(const TRecordingCanvas&) = delete;

  TCanvas* Canvas() const { return FCanvas.get(); }
  HDC DC() const { return FDC; }

  // Closes the metafile and reads its records; nothing more can be drawn afterwards.
  const TRecording& Finish() {
    if (!FDC) return FRecording;
    FCanvas->SetHandle(nullptr);
    HENHMETAFILE Meta = CloseEnhMetaFile(FDC);
    FDC = nullptr;
    UINT Size = GetEnhMetaFileBits(Meta, 0, nullptr);
    std::vector<BYTE> Bits(Size);
    GetEnhMetaFileBits(Meta, Size, Bits.data());
    DeleteEnhMetaFile(Meta);
    Read(Bits);
    return FRecording;
  }

 private:
  struct TObj {
    enum { Brush, Pen, Other } Kind = Other;
    TColor Color = clNone;
    UINT Style = 0;
  };

  static TColor Stock(DWORD Index, bool& IsPen, UINT& Style) {
    IsPen = false;
    Style = PS_SOLID;
    switch (Index & 0x7FFFFFFF) {
      case WHITE_BRUSH: return clWhite;
      case LTGRAY_BRUSH: return TColor(RGB(192, 192, 192));
      case GRAY_BRUSH: return TColor(RGB(128, 128, 128));
      case DKGRAY_BRUSH: return TColor(RGB(64, 64, 64));
      case BLACK_BRUSH: return clBlack;
      case NULL_BRUSH: return clNone;
      case WHITE_PEN: IsPen = true; return clWhite;
      case BLACK_PEN: IsPen = true; return clBlack;
      case NULL_PEN: IsPen = true; Style = PS_NULL; return clNone;
      case DC_BRUSH: return clNone;
      case DC_PEN: IsPen = true; return clNone;
      default: return clNone;
    }
  }

  template <class T>
  static const T* At(const std::vector<BYTE>& Bits, size_t Offset) {
    return reinterpret_cast<const T*>(Bits.data() + Offset);
  }

  template <class T>
  void Add(std::vector<T>& List, T Item, TRecording::TKind Kind) {
    Item.Seq = Integer(FRecording.Order.size());
    List.push_back(Item);
    FRecording.Order.push_back(Kind);
  }

  void AddLine(TPoint From, TPoint To) {
    Add(FRecording.Lines, TRecordedLine{0, From, To, FPenColor, FPenStyle}, TRecording::Line);
  }

  void Read(const std::vector<BYTE>& Bits) {
    size_t Pos = 0;
    while (Pos + sizeof(EMR) <= Bits.size()) {
      const EMR* R = At<EMR>(Bits, Pos);
      if (R->nSize < sizeof(EMR) || Pos + R->nSize > Bits.size()) break;
      ReadRecord(Bits, Pos, *R);
      Pos += R->nSize;
    }
  }

  void ReadRecord(const std::vector<BYTE>& Bits, size_t Pos, const EMR& R) {
    switch (R.iType) {
      case EMR_CREATEBRUSHINDIRECT: {
        auto* B = At<EMRCREATEBRUSHINDIRECT>(Bits, Pos);
        TObj O;
        O.Kind = TObj::Brush;
        O.Color = B->lb.lbStyle == BS_SOLID ? TColor(B->lb.lbColor) : clNone;
        FObjects[B->ihBrush] = O;
        break;
      }
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEMONOBRUSH: {
        auto* B = At<EMRCREATEDIBPATTERNBRUSHPT>(Bits, Pos);
        TObj O;
        O.Kind = TObj::Brush;
        FObjects[B->ihBrush] = O;
        break;
      }
      case EMR_CREATEPEN: {
        auto* P = At<EMRCREATEPEN>(Bits, Pos);
        TObj O;
        O.Kind = TObj::Pen;
        O.Color = TColor(P->lopn.lopnColor);
        O.Style = P->lopn.lopnStyle & PS_STYLE_MASK;
        FObjects[P->ihPen] = O;
        break;
      }
      case EMR_EXTCREATEPEN: {
        auto* P = At<EMREXTCREATEPEN>(Bits, Pos);
        TObj O;
        O.Kind = TObj::Pen;
        O.Color = TColor(P->elp.elpColor);
        O.Style = P->elp.elpPenStyle & PS_STYLE_MASK;
        FObjects[P->ihPen] = O;
        break;
      }
      case EMR_SELECTOBJECT: {
        DWORD H = At<EMRSELECTOBJECT>(Bits, Pos)->ihObject;
        if (H & 0x80000000) {
          bool IsPen;
          UINT Style;
          TColor C = Stock(H, IsPen, Style);
          if (IsPen) {
            FPenColor = C;
            FPenStyle = Style;
          } else if ((H & 0x7FFFFFFF) <= NULL_BRUSH || (H & 0x7FFFFFFF) == DC_BRUSH) {
            FBrushColor = C;
          }
          break;
        }
        auto It = FObjects.find(H);
        if (It == FObjects.end()) break;
        if (It->second.Kind == TObj::Brush) FBrushColor = It->second.Color;
        if (It->second.Kind == TObj::Pen) {
          FPenColor = It->second.Color;
          FPenStyle = It->second.Style;
        }
        break;
      }
      case EMR_SETTEXTCOLOR:
        FTextColor = TColor(At<EMRSETTEXTCOLOR>(Bits, Pos)->crColor);
        break;
      case EMR_BITBLT: {
        auto* B = At<EMRBITBLT>(Bits, Pos);
        TRect Rect(B->xDest, B->yDest, B->xDest + B->cxDest, B->yDest + B->cyDest);
        if (B->cbBmiSrc != 0)
          Add(FRecording.Copies, TRecordedCopy{0, Rect}, TRecording::Copy);
        else
          Add(FRecording.Fills, TRecordedFill{0, Rect, FBrushColor, B->dwRop}, TRecording::Fill);
        break;
      }
      case EMR_STRETCHBLT: {
        auto* B = At<EMRSTRETCHBLT>(Bits, Pos);
        Add(FRecording.Copies, TRecordedCopy{0, TRect(B->xDest, B->yDest, B->xDest + B->cxDest, B->yDest + B->cyDest)},
            TRecording::Copy);
        break;
      }
      case EMR_STRETCHDIBITS: {
        auto* B = At<EMRSTRETCHDIBITS>(Bits, Pos);
        Add(FRecording.Copies, TRecordedCopy{0, TRect(B->xDest, B->yDest, B->xDest + B->cxDest, B->yDest + B->cyDest)},
            TRecording::Copy);
        break;
      }
      case EMR_GRADIENTFILL: {
        auto* G = At<EMRGRADIENTFILL>(Bits, Pos);
        if (G->nVer < 2 || G->ulMode == GRADIENT_FILL_TRIANGLE) break;
        const TRIVERTEX* V = G->Ver;
        auto Color = [](const TRIVERTEX& T) { return TColor(RGB(T.Red >> 8, T.Green >> 8, T.Blue >> 8)); };
        Add(FRecording.Gradients,
            TRecordedGradient{0, TRect(V[0].x, V[0].y, V[1].x, V[1].y), Color(V[0]), Color(V[1]),
                              G->ulMode == GRADIENT_FILL_RECT_V},
            TRecording::Gradient);
        break;
      }
      case EMR_FILLRGN: {
        auto* F = At<EMRFILLRGN>(Bits, Pos);
        TColor C = FBrushColor;
        auto It = FObjects.find(F->ihBrush);
        if (It != FObjects.end()) C = It->second.Color;
        const RECTL& B = F->rclBounds;
        Add(FRecording.Fills, TRecordedFill{0, TRect(B.left, B.top, B.right + 1, B.bottom + 1), C, PATCOPY},
            TRecording::Fill);
        break;
      }
      case EMR_ALPHABLEND: {
        auto* A = At<EMRALPHABLEND>(Bits, Pos);
        TRecordedBlend Blend;
        Blend.Rect = TRect(A->xDest, A->yDest, A->xDest + A->cxDest, A->yDest + A->cyDest);
        Blend.Alpha = Byte((A->dwRop >> 16) & 0xFF);
        if (A->cbBmiSrc >= sizeof(BITMAPINFOHEADER) && A->cbBitsSrc >= 3) {
          // The colour of the source's first pixel blended: a shared source bitmap may be larger
          // than the rectangle, and its rows are stored bottom-up unless the height is negative.
          auto* Info = At<BITMAPINFOHEADER>(Bits, Pos + A->offBmiSrc);
          const LONG Height = Info->biHeight < 0 ? -Info->biHeight : Info->biHeight;
          const size_t Stride = ((size_t(Info->biWidth) * Info->biBitCount + 31) / 32) * 4;
          const LONG Row = Info->biHeight > 0 ? Height - 1 - A->ySrc : A->ySrc;
          const size_t Offset = size_t(Row) * Stride + size_t(A->xSrc) * (Info->biBitCount / 8);
          if (Info->biBitCount >= 24 && A->xSrc >= 0 && A->xSrc < Info->biWidth && Row >= 0 && Row < Height &&
              Offset + 3 <= A->cbBitsSrc) {
            const BYTE* Px = Bits.data() + Pos + A->offBitsSrc + Offset;
            Blend.Color = TColor(RGB(Px[2], Px[1], Px[0]));
          }
        }
        Add(FRecording.Blends, Blend, TRecording::Blend);
        break;
      }
      case EMR_MOVETOEX: {
        auto* M = At<EMRMOVETOEX>(Bits, Pos);
        FCurrent = TPoint(M->ptl.x, M->ptl.y);
        break;
      }
      case EMR_LINETO: {
        auto* L = At<EMRLINETO>(Bits, Pos);
        TPoint To(L->ptl.x, L->ptl.y);
        AddLine(FCurrent, To);
        FCurrent = To;
        break;
      }
      case EMR_POLYLINE16: {
        auto* P = At<EMRPOLYLINE16>(Bits, Pos);
        for (DWORD I = 1; I < P->cpts; ++I)
          AddLine(TPoint(P->apts[I - 1].x, P->apts[I - 1].y), TPoint(P->apts[I].x, P->apts[I].y));
        break;
      }
      case EMR_POLYLINE: {
        auto* P = At<EMRPOLYLINE>(Bits, Pos);
        for (DWORD I = 1; I < P->cptl; ++I)
          AddLine(TPoint(P->aptl[I - 1].x, P->aptl[I - 1].y), TPoint(P->aptl[I].x, P->aptl[I].y));
        break;
      }
      case EMR_RECTANGLE: {
        // The box's right and bottom are inclusive.
        const RECTL& B = At<EMRRECTANGLE>(Bits, Pos)->rclBox;
        Add(FRecording.Rectangles,
            TRecordedRectangle{0, TRect(B.left, B.top, B.right + 1, B.bottom + 1), FPenColor, FPenStyle},
            TRecording::Rectangle);
        break;
      }
      case EMR_POLYPOLYLINE16: {
        auto* P = At<EMRPOLYPOLYLINE16>(Bits, Pos);
        auto* Points = reinterpret_cast<const POINTS*>(P->aPolyCounts + P->nPolys);
        DWORD First = 0;
        for (DWORD Poly = 0; Poly < P->nPolys; ++Poly) {
          for (DWORD I = First + 1; I < First + P->aPolyCounts[Poly]; ++I)
            AddLine(TPoint(Points[I - 1].x, Points[I - 1].y), TPoint(Points[I].x, Points[I].y));
          First += P->aPolyCounts[Poly];
        }
        break;
      }
      case EMR_EXTTEXTOUTW: {
        auto* T = At<EMREXTTEXTOUTW>(Bits, Pos);
        const EMRTEXT& E = T->emrtext;
        TRecordedText Text;
        Text.Pos = TPoint(E.ptlReference.x, E.ptlReference.y);
        auto* Chars = reinterpret_cast<const wchar_t*>(Bits.data() + Pos + E.offString);
        Text.Text = String(Chars, E.nChars);
        Text.Color = FTextColor;
        if (E.fOptions & (ETO_CLIPPED | ETO_OPAQUE)) Text.Clip = TRect(E.rcl.left, E.rcl.top, E.rcl.right, E.rcl.bottom);
        Add(FRecording.Texts, Text, TRecording::Text);
        break;
      }
      case EMR_INTERSECTCLIPRECT: {
        auto* C = At<EMRINTERSECTCLIPRECT>(Bits, Pos);
        const RECTL& B = C->rclClip;
        AddClip(TRecordedClip::Intersect, TRect(B.left, B.top, B.right, B.bottom));
        break;
      }
      case EMR_EXTSELECTCLIPRGN: {
        auto* C = At<EMREXTSELECTCLIPRGN>(Bits, Pos);
        if (C->cbRgnData == 0) {
          AddClip(TRecordedClip::Reset, TRect());
        } else {
          auto* Data = reinterpret_cast<const RGNDATAHEADER*>(C->RgnData);
          const RECT& B = Data->rcBound;
          AddClip(C->iMode == RGN_COPY ? TRecordedClip::Select : TRecordedClip::Intersect,
                  TRect(B.left, B.top, B.right, B.bottom));
        }
        break;
      }
      case EMR_RESTOREDC:
        AddClip(TRecordedClip::Restore, TRect());
        break;
      default:
        break;
    }
  }

  void AddClip(TRecordedClip::TKind Kind, const TRect& Rect) {
    Add(FRecording.Clips, TRecordedClip{0, Kind, Rect}, TRecording::Clip);
  }

  std::unique_ptr<TCanvas> FCanvas;
  HDC FDC = nullptr;
  TRecording FRecording;
  std::map<DWORD, TObj> FObjects;
  TColor FBrushColor = clWhite, FPenColor = clBlack, FTextColor = clBlack;
  UINT FPenStyle = PS_SOLID;
  TPoint FCurrent;
};

}  // namespace recordingcanvas
