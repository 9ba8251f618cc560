/*
 * Draws small button pictures from coloured polygons and puts them into image lists, so one set of
 * shapes serves several sizes. Shapes are laid out on a 24 x 24 grid with Y growing downwards; the
 * renderer samples them at the wanted size into rows of 0xAARRGGBB pixels, top row first, and
 * these become bitmaps added to a list. The data module finds its six lists by name and then fills
 * them with the same pictures in the same order, plain or greyed. It can also cut one picture back
 * out of a list as a bitmap of its own.
 */
#include "kvlib/foundation/KvLibImageListRes.h"

#include <cmath>
#include <memory>

#include "framework/Graphics.h"
#include "framework/WinApi.h"

// ---- Vector pictures --------------------------------------------------------------------------

TVectorShapeKv VectorPolyKv(std::initializer_list<TVectorPointKv> Points, Cardinal Color) {
  return TVectorShapeKv{std::vector<TVectorPointKv>(Points), Color};
}

TVectorShapeKv VectorRectKv(double L, double T, double R, double B, Cardinal Color) {
  return VectorPolyKv({{L, T}, {R, T}, {R, B}, {L, B}}, Color);
}

// Widens the segment by W / 2 to each side along its unit normal, giving a rectangle with square
// ends. From (8, 12) to (16, 12) with W 3 the normal part is (0, 1.5), so the corners lie at Y
// 13.5 and 10.5. A and B must differ, since their distance is a divisor.
TVectorShapeKv VectorLineKv(TVectorPointKv A, TVectorPointKv B, double W, Cardinal Color) {
  const double DX = B.X - A.X, DY = B.Y - A.Y, Len = std::hypot(DX, DY);
  const double NX = -DY / Len * W / 2, NY = DX / Len * W / 2;
  return VectorPolyKv({{A.X + NX, A.Y + NY}, {B.X + NX, B.Y + NY}, {B.X - NX, B.Y - NY}, {A.X - NX, A.Y - NY}}, Color);
}

// Angles are in degrees; with Y growing downwards, 0 points right and 90 points down. The curve
// becomes 24 straight steps, so the ring piece has 25 points on its outer edge and 25 on its inner
// one.
TVectorShapeKv VectorArcKv(double CX, double CY, double R, double A0, double A1, double W, Cardinal Color) {
  TVectorShapeKv S{{}, Color};
  const int Steps = 24;
  for (int I = 0; I <= Steps; ++I) {
    const double A = (A0 + (A1 - A0) * I / Steps) * 3.14159265358979323846 / 180;
    S.Points.push_back({CX + (R + W / 2) * std::cos(A), CY + (R + W / 2) * std::sin(A)});
  }
  // The inner edge runs back from A1 to A0, so the outline closes as a band and does not cross
  // itself.
  for (int I = Steps; I >= 0; --I) {
    const double A = (A0 + (A1 - A0) * I / Steps) * 3.14159265358979323846 / 180;
    S.Points.push_back({CX + (R - W / 2) * std::cos(A), CY + (R - W / 2) * std::sin(A)});
  }
  return S;
}

namespace {

using TVectorPicture = TVectorPictureKv;

// Colours here are 0xRRGGBB with red in the high byte, the reverse of a TColor.
constexpr Cardinal NavBlue = 0x2B579A;
constexpr Cardinal Green = 0x2E8B3A;
constexpr Cardinal Red = 0xC8312B;
constexpr Cardinal Dark = 0x505050;
constexpr Cardinal Orange = 0xD98A1C;

TVectorShapeKv Poly(std::initializer_list<TVectorPointKv> P, Cardinal Color) { return VectorPolyKv(P, Color); }
TVectorShapeKv Rect(double L, double T, double R, double B, Cardinal Color) { return VectorRectKv(L, T, R, B, Color); }
TVectorShapeKv Line(TVectorPointKv A, TVectorPointKv B, double W, Cardinal Color) { return VectorLineKv(A, B, W, Color); }
TVectorShapeKv Arc(double CX, double CY, double R, double A0, double A1, double W, Cardinal Color) {
  return VectorArcKv(CX, CY, R, A0, A1, W, Color);
}

// An arrow with a shaft, pointing from A to B.
TVectorPicture Arrow(TVectorPointKv A, TVectorPointKv B, Cardinal Color) {
  const double DX = B.X - A.X, DY = B.Y - A.Y, Len = std::hypot(DX, DY);
  const double UX = DX / Len, UY = DY / Len;
  // The head takes the last 8 units and spreads 7 to each side. For (12, 3) to (12, 21) the shaft
  // ends at (12, 13) and the head's back corners are (5, 13) and (19, 13).
  const TVectorPointKv Base{B.X - UX * 8, B.Y - UY * 8};
  return {Line(A, Base, 4, Color),
          Poly({{B.X, B.Y}, {Base.X - UY * 7, Base.Y + UX * 7}, {Base.X + UY * 7, Base.Y - UX * 7}}, Color)};
}

// The position of a shape matters: where shapes overlap, the later one is seen. The index is also
// the picture's place in the module's lists, so renumbering a case changes what users of an index
// get.
TVectorPicture Picture(Integer Index) {
  switch (Index) {
    case 0:  // first record: a bar and a triangle pointing left
      return {Rect(5, 5, 8, 19, NavBlue), Poly({{19, 5}, {19, 19}, {9, 12}}, NavBlue)};
    case 1:  // prior record
      return {Poly({{16, 5}, {16, 19}, {7, 12}}, NavBlue)};
    case 2:  // next record
      return {Poly({{8, 5}, {8, 19}, {17, 12}}, NavBlue)};
    case 3:  // last record
      return {Poly({{5, 5}, {5, 19}, {15, 12}}, NavBlue), Rect(16, 5, 19, 19, NavBlue)};
    case 4:  // insert: a plus
      return {Rect(10, 4, 14, 20, Green), Rect(4, 10, 20, 14, Green)};
    case 5:  // delete: a minus
      return {Rect(4, 10, 20, 14, Red)};
    case 6:  // edit: a pencil
      return {Line({7, 17}, {18, 6}, 5, Orange), Poly({{3.5, 20.5}, {4.9, 15.0}, {9.0, 19.1}}, Dark),
              Line({17.2, 6.8}, {19.2, 4.8}, 5, Red)};
    case 7:  // post: a check mark
      return {Line({4, 12}, {10, 18}, 4, Green), Line({8.6, 18}, {20, 6}, 4, Green)};
    case 8:  // cancel: a cross
      return {Line({5, 5}, {19, 19}, 4, Red), Line({19, 5}, {5, 19}, 4, Red)};
    case 9:  // refresh: a circular arrow
      return {Arc(12, 12, 7, -60, 220, 3.5, NavBlue), Poly({{16.5, 2.0}, {21.5, 8.5}, {13.0, 9.5}}, NavBlue)};
    case 10:  // search panel: clear the search
      return {Line({7, 7}, {17, 17}, 3, Dark), Line({17, 7}, {7, 17}, 3, Dark)};
    case 11:  // find next: a triangle pointing down
      return {Poly({{5, 8}, {19, 8}, {12, 17}}, NavBlue)};
    case 12:  // find prior: a triangle pointing up
      return {Poly({{5, 16}, {19, 16}, {12, 7}}, NavBlue)};
    case 13:  // search options: three lines
      return {Rect(4, 5, 20, 8, Dark), Rect(4, 10.5, 20, 13.5, Dark), Rect(4, 16, 20, 19, Dark)};
    case 14:  // filter: a funnel
      return {Poly({{3, 4}, {21, 4}, {14, 12}, {14, 20}, {10, 18}, {10, 12}}, NavBlue)};
    case 15:  // not used
      // A picture without shapes still renders as a transparent cell, which keeps the pictures
      // after it at their indexes.
      return {};
    case 16:  // column dialog: down
      return Arrow({12, 3}, {12, 21}, NavBlue);
    case 17:  // up
      return Arrow({12, 21}, {12, 3}, NavBlue);
    case 18:  // left
      return Arrow({21, 12}, {3, 12}, NavBlue);
    case 19:  // right
      return Arrow({3, 12}, {21, 12}, NavBlue);
    case 20: {  // set column width: a double arrow between two bars
      TVectorPicture P{Rect(2, 4, 4.5, 20, Dark), Rect(19.5, 4, 22, 20, Dark), Line({8, 12}, {16, 12}, 3, NavBlue),
                 Poly({{5.5, 12}, {10, 7.5}, {10, 16.5}}, NavBlue), Poly({{18.5, 12}, {14, 7.5}, {14, 16.5}}, NavBlue)};
      return P;
    }
  }
  return {};
}

// Even-odd rule: counts the edges to the right of the point, an odd count meaning inside, so the
// direction of the outline does not matter. For the bar from X 10 to 14, a point at X 12 passes
// one edge and is inside; at X 5 it passes two and is outside. Horizontal edges fail the first
// test, which also keeps the division from meeting zero.
bool Inside(const std::vector<TVectorPointKv>& P, double X, double Y) {
  bool In = false;
  for (size_t I = 0, J = P.size() - 1; I < P.size(); J = I++)
    if ((P[I].Y > Y) != (P[J].Y > Y) && X < (P[J].X - P[I].X) * (Y - P[I].Y) / (P[J].Y - P[I].Y) + P[I].X) In = !In;
  return In;
}

// The disabled look: the grey of the colour's luminance, lightened.
Cardinal DisabledColor(Cardinal C) {
  const Cardinal R = (C >> 16) & 0xFF, G = (C >> 8) & 0xFF, B = C & 0xFF;
  // The weights add up to 256, so the shift brings the sum back to 0..255.
  const Cardinal L = (R * 77 + G * 150 + B * 29) >> 8;
  // Maps 0..255 to 128..255: 0x505050 has luminance 80 and becomes 168 in each channel.
  const Cardinal Grey = 128 + L / 2;
  return (Grey << 16) | (Grey << 8) | Grey;
}

// The static is made on the first call and keeps ownership of the module until the program ends.
std::unique_ptr<TKvLibImageListDataMod>& DataModInstance() {
  static std::unique_ptr<TKvLibImageListDataMod> Instance;
  return Instance;
}

}  // namespace

std::vector<Cardinal> RenderVectorPictureKv(const TVectorPictureKv& Pic, Integer Size, bool Disabled) {
  // 4 x 4 samples a pixel: the share of samples a shape covers is the pixel's opacity.
  constexpr int N = 4;
  // Zero is fully transparent, and pixels that no shape touches stay so.
  std::vector<Cardinal> Pixels(size_t(Size) * Size, 0);
  const double Scale = 24.0 / Size;
  for (Integer Y = 0; Y < Size; ++Y)
    for (Integer X = 0; X < Size; ++X) {
      Cardinal R = 0, G = 0, B = 0, Covered = 0;
      for (int SY = 0; SY < N; ++SY)
        for (int SX = 0; SX < N; ++SX) {
          // Takes the middle of each subcell, converted to grid units: at Size 16 a pixel is 1.5
          // units wide and its first sample lies 0.1875 in.
          const double PX = (X + (SX + 0.5) / N) * Scale, PY = (Y + (SY + 0.5) / N) * Scale;
          // Walks from the topmost shape down and stops at the first hit, so a sample counts once
          // and Covered stays within 16.
          for (auto It = Pic.rbegin(); It != Pic.rend(); ++It)
            if (!It->Points.empty() && Inside(It->Points, PX, PY)) {
              const Cardinal C = Disabled ? DisabledColor(It->Color) : It->Color;
              R += (C >> 16) & 0xFF;
              G += (C >> 8) & 0xFF;
              B += C & 0xFF;
              ++Covered;
              break;
            }
        }
      if (!Covered) continue;
      // With 8 of 16 samples covered the alpha is 127, or 95 when disabled.
      Cardinal Alpha = Covered * 255 / (N * N);
      if (Disabled) Alpha = Alpha * 3 / 4;
      // The colour is averaged over the covered samples only, not all 16, so edge pixels keep the
      // shape's full colour and only their alpha fades.
      Pixels[size_t(Y) * Size + X] = (Alpha << 24) | ((R / Covered) << 16) | ((G / Covered) << 8) | (B / Covered);
    }
  return Pixels;
}

// Appends the pictures in one Add of a single wide strip, which the list splits by its width. Only
// the width is asked for, so the list's pictures must be square.
void AddVectorPicturesKv(TCustomImageList* ImageList, const std::vector<TVectorPictureKv>& Pictures, bool Disabled) {
  const Integer Size = ImageList->GetWidth(), Count = Integer(Pictures.size());
  if (Count == 0) return;
  std::vector<Cardinal> Pixels(size_t(Size) * Size * Count);
  for (Integer I = 0; I < Count; ++I) {
    const std::vector<Cardinal> One = RenderVectorPictureKv(Pictures[size_t(I)], Size, Disabled);
    // Rows of the pictures are interleaved across the strip. With Size 16 and three pictures a
    // strip row is 48 pixels, so row 1 of picture 2 starts at 48 + 32 = 80.
    for (Integer Y = 0; Y < Size; ++Y)
      std::copy_n(One.begin() + size_t(Y) * Size, Size, Pixels.begin() + size_t(Y) * Size * Count + size_t(I) * Size);
  }
  TBitmap Strip;
  Strip.SetPixelsBGRA(Size * Count, Size, Pixels.data(), afDefined);
  ImageList->Add(&Strip, nullptr);
}

std::vector<Cardinal> RenderKvLibStdImage(Integer Index, Integer Size, bool Disabled) {
  return RenderVectorPictureKv(Picture(Index), Size, Disabled);
}

// Pixels must hold width x width entries for the list. It is taken by value because the masked
// branch rewrites it. That branch replaces partial opacity with a yes-or-no mask, blending what
// stays visible onto the button face colour.
void AddPictureKv(TCustomImageList* ImageList, std::vector<Cardinal> Pixels, bool Masked) {
  const Integer Size = ImageList->GetWidth();
  TBitmap B;
  if (!Masked) {
    B.SetPixelsBGRA(Size, Size, Pixels.data(), afDefined);
    ImageList->Add(&B, nullptr);
    return;
  }
  constexpr Cardinal MaskBGRA = 0xFFFF00FF;  // fuchsia, opaque
  const TColor Face = ColorToRGB(clBtnFace);
  const Cardinal FaceR = GetRValue(Face), FaceG = GetGValue(Face), FaceB = GetBValue(Face);
  for (Cardinal& P : Pixels) {
    const Cardinal A = P >> 24;
    // A mask has no half tones, so pixels less than about half opaque are dropped entirely.
    if (A < 128) {
      P = MaskBGRA;
      continue;
    }
    // Adding 127 rounds to the nearest value: channel 0 over 240 at alpha 128 gives 30607 / 255 =
    // 120.
    auto Blend = [A](Cardinal Channel, Cardinal Under) { return (Channel * A + Under * (255 - A) + 127) / 255; };
    P = 0xFF000000 | Blend((P >> 16) & 0xFF, FaceR) << 16 | Blend((P >> 8) & 0xFF, FaceG) << 8 |
        Blend(P & 0xFF, FaceB);
  }
  B.SetPixelsBGRA(Size, Size, Pixels.data(), afIgnored);
  ImageList->AddMasked(&B, clFuchsia);
}

TImageList* ModuleImageListKv(TComponent* Module, const wchar_t* Name) {
  // The cast gives null both for a missing component and for one of another class, so either
  // raises the error. The module keeps ownership of the list.
  auto* L = dynamic_cast<TImageList*>(Module->FindComponent(Name));
  if (!L) throw EResNotFound(String(L"Image list ") + Name + L" missing from the resource");
  return L;
}

TKvLibImageListDataMod::TKvLibImageListDataMod(TComponent* AOwner) : TDataModule(AOwner) {
  // Streaming finds component classes by their registered name, which the lists in the resource
  // depend on.
  RegisterClasses({TImageList::StaticClass()});
}

void TKvLibImageListDataMod::AfterConstruction() {
  inherited::AfterConstruction();
  auto List = [this](const wchar_t* Name) { return ModuleImageListKv(this, Name); };
  // All six lookups come before any drawing, so a missing list raises while the lists are still
  // unfilled.
  imList12_12 = List(L"imList12_12");
  imList12_12_Dis = List(L"imList12_12_Dis");
  imList16_16 = List(L"imList16_16");
  imList16_16_Dis = List(L"imList16_16_Dis");
  imList24_24 = List(L"imList24_24");
  imList24_24_Dis = List(L"imList24_24_Dis");
  std::vector<TVectorPictureKv> Pictures;
  for (Integer I = 0; I < KvLibStdImageCount; ++I) Pictures.push_back(Picture(I));
  for (TImageList* L : {imList12_12, imList12_12_Dis, imList16_16, imList16_16_Dis, imList24_24, imList24_24_Dis})
    AddVectorPicturesKv(L, Pictures, L == imList12_12_Dis || L == imList16_16_Dis || L == imList24_24_Dis);
}

// The caller owns the returned bitmap. Raises EInvalidOperation when there is no bitmap, the index
// is out of range or the pixels cannot be read.
TGraphic* TKvLibImageListDataMod::GetImageFromImageList(TCustomImageList* ImageList, Integer ImageIndex) {
  const Integer W = ImageList->GetWidth(), H = ImageList->GetHeight();
  HBITMAP Source = ImageList->GetImageBitmap();
  BITMAP Info{};
  if (!Source || !GetObjectW(Source, sizeof(Info), &Info) || W <= 0 || H <= 0)
    throw EInvalidOperation(L"The image list has no pictures");
  const Integer Columns = std::max(1, Integer(Info.bmWidth / W));
  // Pictures sit in a grid filled row by row: with 4 columns, index 6 is row 1, column 2.
  const Integer BlockRow = ImageIndex / Columns, Column = ImageIndex % Columns;
  // The sign needs its own test, because -1 / 4 is 0 and would pass as the first row.
  if (ImageIndex < 0 || (BlockRow + 1) * H > Info.bmHeight) throw EInvalidOperation(L"Image index out of range");
  // The whole strip as top-down 32-bit rows, then the picture's block of it.
  std::vector<Cardinal> All(size_t(Info.bmWidth) * Info.bmHeight);
  BITMAPINFO BI{};
  BI.bmiHeader.biSize = sizeof(BI.bmiHeader);
  BI.bmiHeader.biWidth = Info.bmWidth;
  // A negative height asks for the top row first, the order the copy below counts in.
  BI.bmiHeader.biHeight = -Info.bmHeight;
  BI.bmiHeader.biPlanes = 1;
  BI.bmiHeader.biBitCount = 32;
  BI.bmiHeader.biCompression = BI_RGB;
  HDC DC = GetDC(nullptr);
  const int Lines = GetDIBits(DC, Source, 0, UINT(Info.bmHeight), All.data(), &BI, DIB_RGB_COLORS);
  // Released before the result is checked, so the error path does not leak the screen DC.
  ReleaseDC(nullptr, DC);
  if (Lines != Info.bmHeight) throw EInvalidOperation(L"Cannot read the image list's pictures");
  std::vector<Cardinal> Pixels(size_t(W) * H);
  for (Integer R = 0; R < H; ++R)
    std::copy_n(All.begin() + size_t(BlockRow * H + R) * Info.bmWidth + size_t(Column) * W, W,
                Pixels.begin() + size_t(R) * W);
  // Held by a smart pointer until the end, so a failure while setting the pixels frees it.
  auto Result = std::make_unique<TBitmap>();
  Result->SetPixelsBGRA(W, H, Pixels.data(), afDefined);
  return Result.release();
}

TKvLibImageListDataMod* KvLibImageListDataMod() {
  auto& M = DataModInstance();
  // Created without an owner, since the static pointer is what frees it. If creation raises, the
  // pointer stays empty and the next call tries again.
  if (!M) M.reset(TComponent::Create<TKvLibImageListDataMod>(nullptr));
  return M.get();
}
