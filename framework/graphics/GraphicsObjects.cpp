/*
 * Implements fonts, pens and brushes that create their GDI handle on the first GetHandle call and
 * share it among objects with the same description. A setter changes the description, lets go of
 * the shared resource and sends the change notice; the next GetHandle finds a matching live
 * resource in a cache or makes one. Reference counting decides when a handle is deleted. The old
 * resource is held until the notice has been handled, because GDI cannot delete an object properly
 * while a device context has it selected.
 */
#include "framework/graphics/GraphicsObjects.h"

#include <mutex>
#include <vector>

#include "framework/WinApi.h"
#include "framework/graphics/Bitmap.h"

namespace fw_detail {

// Data is the key the cache compares, so it must not change once the resource is shared. The
// handle is deleted with the last font that holds the resource.
struct TFontResource {
  TFontData Data;
  HFONT Handle = nullptr;
  ~TFontResource() {
    if (Handle) DeleteObject(Handle);
  }
};

struct TPenResource {
  TColor Color;
  Integer Width;
  TPenStyle Style;
  HPEN Handle = nullptr;
  ~TPenResource() {
    if (Handle) DeleteObject(Handle);
  }
};

struct TBrushResource {
  TColor Color;
  TBrushStyle Style;
  // Not owned; a null value marks a brush that may be shared through the cache.
  TBitmap* Bitmap;
  HBRUSH Handle = nullptr;
  ~TBrushResource() {
    if (Handle) DeleteObject(Handle);
  }
};

}  // namespace fw_detail

using namespace fw_detail;

namespace {

// Guards the three caches and the creation of handles, so that two objects sharing a resource do
// not both create one. It is not recursive: FindResource has to return, and so unlock, before
// GetHandle locks it again.
std::mutex ResourceLock;

// Finds a live resource with the same description, or makes one; dead entries are dropped.
template <class R, class Match>
std::shared_ptr<R> FindResource(std::vector<std::weak_ptr<R>>& Cache, Match&& Same, std::shared_ptr<R> Fresh) {
  std::lock_guard<std::mutex> Guard(ResourceLock);
  for (size_t I = 0; I < Cache.size();) {
    // Locking the weak pointer gives a real reference, so the resource cannot vanish between the
    // comparison and the return. On a match Fresh is dropped, which costs no GDI object, as its
    // handle is still null.
    if (auto P = Cache[I].lock()) {
      if (Same(*P)) return P;
      ++I;
    } else {
      // The index stays put, because the next entry slides into this place.
      Cache.erase(Cache.begin() + I);
    }
  }
  Cache.push_back(Fresh);
  return Fresh;
}

// Weak pointers, so that the caches do not keep any handle alive by themselves.
std::vector<std::weak_ptr<TFontResource>> FontCache;
std::vector<std::weak_ptr<TPenResource>> PenCache;
std::vector<std::weak_ptr<TBrushResource>> BrushCache;

}  // namespace

Integer ScreenLogPixels() {
  // Measured once and kept for the life of the process; 96 stands in when the screen gives no
  // usable answer.
  static const Integer Value = [] {
    HDC DC = GetDC(nullptr);
    Integer V = DC ? GetDeviceCaps(DC, LOGPIXELSY) : 96;
    if (DC) ReleaseDC(nullptr, DC);
    return V > 0 ? V : 96;
  }();
  return Value;
}

TFontData DefFontData() {
  TFontData D;
  D.Name = L"Tahoma";
  // A negative height asks GDI for character height, without internal leading. At 96 pixels per
  // inch, 8 points give 8 * 96 / 72 = 10.67, which MulDiv rounds to 11, so Height is -11.
  D.Height = -MulDiv(8, ScreenLogPixels(), 72);
  return D;
}

// Colour is not part of the description, so fonts that differ in colour alone share a handle.
// Names are compared with regard to case.
bool TFontData::operator==(const TFontData& R) const {
  return Height == R.Height && Orientation == R.Orientation && Pitch == R.Pitch && Style == R.Style &&
         Charset == R.Charset && Quality == R.Quality && Name == R.Name;
}

void TGraphicsObject::Changed() { DoEvent(FOnChange, this); }

// ---- TFont ------------------------------------------------------------------------------------

TFont::TFont() : FData(DefFontData()), FPixelsPerInch(ScreenLogPixels()) {}
TFont::~TFont() = default;

PUBLISHED_DEF(TFont) {
  PROP(Charset);
  PROP(Color).Idents(&IdentToColor, &ColorToIdent);
  PROP(Height);
  PROP(Name);
  PROP(Orientation).Default(0);
  PROP(Pitch).Default(fpDefault);
  PROP(Size).Stored(false);  // Height carries it
  PROP(Style);
  PROP(Quality).Default(fqDefault);
}

// Creates nothing. It can be true for a font whose own GetHandle was never called, when Assign
// gave it a resource that already has a handle.
bool TFont::HandleAllocated() const { return FResource && FResource->Handle; }

void TFont::DataChanged() {
  // The move leaves FResource null during the notice, so a handler that calls GetHandle gets a
  // font made from the new data.
  auto Old = std::move(FResource);  // released after the notice: a canvas deselects it first
  Changed();
}

HFONT TFont::GetHandle() {
  if (!FResource) {
    auto Fresh = std::make_shared<TFontResource>();
    Fresh->Data = FData;
    FResource = FindResource(FontCache, [&](const TFontResource& R) { return R.Data == FData; }, Fresh);
  }
  std::lock_guard<std::mutex> Guard(ResourceLock);
  // Still null for a new resource, and also after a failed creation, which is thus tried again on
  // the next call.
  if (!FResource->Handle) {
    LOGFONTW LF{};
    LF.lfHeight = FData.Height;
    // Angles are in tenths of a degree, 900 being text that runs upwards. In GDI's compatible
    // graphics mode both fields must be equal.
    LF.lfEscapement = FData.Orientation;
    LF.lfOrientation = FData.Orientation;
    LF.lfWeight = FData.Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    LF.lfItalic = FData.Style.Contains(fsItalic);
    LF.lfUnderline = FData.Style.Contains(fsUnderline);
    LF.lfStrikeOut = FData.Style.Contains(fsStrikeOut);
    LF.lfCharSet = FData.Charset;
    LF.lfOutPrecision = OUT_DEFAULT_PRECIS;
    LF.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    static const BYTE Qualities[] = {DEFAULT_QUALITY,     DRAFT_QUALITY,       PROOF_QUALITY,
                                     NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY,
                                     CLEARTYPE_NATURAL_QUALITY};
    // Both tables are indexed by the enum's value, so their entries must keep the order of
    // TFontQuality and TFontPitch and grow with them.
    LF.lfQuality = Qualities[FData.Quality];
    static const BYTE Pitches[] = {DEFAULT_PITCH, VARIABLE_PITCH, FIXED_PITCH};
    LF.lfPitchAndFamily = Pitches[FData.Pitch];
    String Name = FData.Name == L"Default" ? DefFontData().Name : FData.Name;
    // Copies at most 31 characters; the structure was zeroed, so a longer name is cut and still
    // terminated.
    wcsncpy(LF.lfFaceName, Name.c_str(), LF_FACESIZE - 1);
    FResource->Handle = CreateFontIndirectW(&LF);
  }
  return FResource->Handle;
}

// Takes over the description, not the handle: Value stays the caller's, and GetHandle later
// supplies a handle of this font's own. A null handle, or one GDI cannot describe, changes
// nothing.
void TFont::SetHandle(HFONT Value) {
  LOGFONTW LF{};
  if (!Value || GetObjectW(Value, sizeof(LF), &LF) == 0) return;
  TFontData D;
  D.Height = LF.lfHeight;
  D.Orientation = LF.lfEscapement;
  D.Charset = LF.lfCharSet;
  D.Name = LF.lfFaceName;
  // Weight is reduced to bold or not: a semi-bold font of 600 is below FW_BOLD (700) and comes
  // back as normal.
  if (LF.lfWeight >= FW_BOLD) D.Style << fsBold;
  if (LF.lfItalic) D.Style << fsItalic;
  if (LF.lfUnderline) D.Style << fsUnderline;
  if (LF.lfStrikeOut) D.Style << fsStrikeOut;
  // The low four bits hold the pitch and the high four the family: FIXED_PITCH with FF_MODERN is
  // 0x31, and the mask leaves 1, the fixed pitch.
  switch (LF.lfPitchAndFamily & 0x0F) {
    case VARIABLE_PITCH: D.Pitch = fpVariable; break;
    case FIXED_PITCH: D.Pitch = fpFixed; break;
    default: D.Pitch = fpDefault;
  }
  switch (LF.lfQuality) {
    case DRAFT_QUALITY: D.Quality = fqDraft; break;
    case PROOF_QUALITY: D.Quality = fqProof; break;
    case NONANTIALIASED_QUALITY: D.Quality = fqNonAntialiased; break;
    case ANTIALIASED_QUALITY: D.Quality = fqAntialiased; break;
    case CLEARTYPE_QUALITY: D.Quality = fqClearType; break;
    case CLEARTYPE_NATURAL_QUALITY: D.Quality = fqClearTypeNatural; break;
    default: D.Quality = fqDefault;
  }
  SetData(D);
}

void TFont::SetData(const TFontData& Value) {
  if (Value == FData) return;
  FData = Value;
  DataChanged();
}

void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    // The pixels per inch stay this font's own; across different ones the point size is kept.
    TFontData D = F->FData;
    // A source of Height -11 at 96 pixels per inch has size 8; a font at 144 then gets -(8 * 144 /
    // 72) = -16.
    if (F->FPixelsPerInch != FPixelsPerInch) D.Height = -MulDiv(F->GetSize(), FPixelsPerInch, 72);
    // Nothing changed: the handle stays, as a canvas may have it selected.
    if (D == FData && F->FColor == FColor) return;
    FData = D;
    FColor = F->FColor;
    auto Old = std::move(FResource);  // released after the notice: a canvas deselects it first
    // The source's resource fits only when its description is the same; after a change of height
    // GetHandle must find or make another.
    FResource = D == F->FData ? F->FResource : nullptr;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  // Sends the notice but keeps the handle, since a GDI font carries no colour.
  Changed();
}

void TFont::SetHeight(Integer Value) {
  if (Value == FData.Height) return;
  FData.Height = Value;
  DataChanged();
}

// The inverse of SetSize, with rounding: -11 at 96 pixels per inch is 8.25 and reads as 8. A
// positive Height, which GDI takes as cell height, gives a negative size.
Integer TFont::GetSize() const { return -MulDiv(FData.Height, 72, FPixelsPerInch); }

void TFont::SetSize(Integer Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetName(const TFontName& Value) {
  // An empty name is ignored and the previous one stays.
  if (Value.empty() || Value == FData.Name) return;
  FData.Name = Value;
  DataChanged();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FData.Style) return;
  FData.Style = Value;
  DataChanged();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FData.Pitch) return;
  FData.Pitch = Value;
  DataChanged();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FData.Charset) return;
  FData.Charset = Value;
  DataChanged();
}

void TFont::SetOrientation(Integer Value) {
  if (Value == FData.Orientation) return;
  FData.Orientation = Value;
  DataChanged();
}

void TFont::SetQuality(TFontQuality Value) {
  if (Value == FData.Quality) return;
  FData.Quality = Value;
  DataChanged();
}

// ---- TPen -------------------------------------------------------------------------------------

TPen::TPen() = default;
TPen::~TPen() = default;

PUBLISHED_DEF(TPen) {
  PROP(Color).Default(clBlack).Idents(&IdentToColor, &ColorToIdent);
  PROP(Mode).Default(pmCopy);
  PROP(Style).Default(psSolid);
  PROP(Width).Default(1);
}

bool TPen::HandleAllocated() const { return FResource && FResource->Handle; }

void TPen::DataChanged() {
  auto Old = std::move(FResource);  // released after the notice: a canvas deselects it first
  Changed();
}

HPEN TPen::GetHandle() {
  if (!FResource) {
    auto Fresh = std::make_shared<TPenResource>();
    Fresh->Color = FColor;
    Fresh->Width = FWidth;
    Fresh->Style = FStyle;
    FResource = FindResource(
        PenCache, [&](const TPenResource& R) { return R.Color == FColor && R.Width == FWidth && R.Style == FStyle; },
        Fresh);
  }
  std::lock_guard<std::mutex> Guard(ResourceLock);
  if (!FResource->Handle) {
    COLORREF C = ColorToRGB(FColor);
    if (FStyle == psAlternate) {
      // Every other pixel: only a cosmetic pen can draw it.
      LOGBRUSH LB{BS_SOLID, C, 0};
      // The width is fixed at 1, as a cosmetic pen allows no other; FWidth has no effect on this
      // style.
      FResource->Handle = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &LB, 0, nullptr);
    } else {
      static const UINT Styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT,
                                    PS_NULL,  PS_INSIDEFRAME, PS_SOLID, PS_SOLID};
      // Indexed by the style's value, so the table must follow the order of TPenStyle. GDI draws
      // dashes and dots only up to width 1; a wider pen with such a style comes out solid.
      FResource->Handle = CreatePen(Styles[FStyle], FWidth, C);
    }
  }
  return FResource->Handle;
}

void TPen::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPen*>(Source)) {
    if (P->FColor == FColor && P->FWidth == FWidth && P->FStyle == FStyle && P->FMode == FMode) return;
    FColor = P->FColor;
    FWidth = P->FWidth;
    FStyle = P->FStyle;
    FMode = P->FMode;
    auto Old = std::move(FResource);  // released after the notice: a canvas deselects it first
    // All fields are equal by now, so the resource can be taken without a search. If it is null,
    // GetHandle makes one later.
    FResource = P->FResource;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  DataChanged();
}

void TPen::SetWidth(Integer Value) {
  // Negative widths are ignored. Zero is accepted, and GDI draws it one pixel wide under any
  // scaling.
  if (Value < 0 || Value == FWidth) return;
  FWidth = Value;
  DataChanged();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  DataChanged();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  // The mode is not part of the GDI pen, so the handle is kept and just the notice goes out.
  Changed();
}

// ---- TBrush -----------------------------------------------------------------------------------

TBrush::TBrush() = default;
TBrush::~TBrush() = default;

PUBLISHED_DEF(TBrush) {
  PROP(Color).Default(clWhite).Idents(&IdentToColor, &ColorToIdent);
  PROP(Style).Default(bsSolid);
}

bool TBrush::HandleAllocated() const { return FResource && FResource->Handle; }

void TBrush::DataChanged() {
  auto Old = std::move(FResource);  // released after the notice: a canvas deselects it first
  Changed();
}

HBRUSH TBrush::GetHandle() {
  if (!FResource) {
    auto Fresh = std::make_shared<TBrushResource>();
    Fresh->Color = FColor;
    Fresh->Style = FStyle;
    Fresh->Bitmap = FBitmap;
    if (FBitmap)
      FResource = Fresh;  // a pattern is copied from the bitmap as it is now: never shared
    else
      FResource = FindResource(
          BrushCache,
          [&](const TBrushResource& R) { return !R.Bitmap && R.Color == FColor && R.Style == FStyle; }, Fresh);
  }
  std::lock_guard<std::mutex> Guard(ResourceLock);
  if (!FResource->Handle) {
    LOGBRUSH LB{};
    LB.lbColor = ColorToRGB(FColor);
    // A bitmap with content takes precedence over style and colour; an empty one is passed over
    // and the style decides.
    if (FBitmap && !FBitmap->GetEmpty()) {
      FResource->Handle = CreatePatternBrush(FBitmap->GetHandle());
    } else if (FStyle == bsSolid) {
      LB.lbStyle = BS_SOLID;
      FResource->Handle = CreateBrushIndirect(&LB);
    } else if (FStyle == bsClear) {
      LB.lbStyle = BS_HOLLOW;
      FResource->Handle = CreateBrushIndirect(&LB);
    } else {
      // The two zeros fill the places of bsSolid and bsClear, handled above, so that the style's
      // value can serve as the index.
      static const LONG Hatches[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
      LB.lbStyle = BS_HATCHED;
      LB.lbHatch = Hatches[FStyle];
      FResource->Handle = CreateBrushIndirect(&LB);
    }
  }
  return FResource->Handle;
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TBrush*>(Source)) {
    if (B->FColor == FColor && B->FStyle == FStyle && B->FBitmap == FBitmap) return;
    FColor = B->FColor;
    FStyle = B->FStyle;
    FBitmap = B->FBitmap;
    auto Old = std::move(FResource);  // released after the notice: a canvas deselects it first
    FResource = B->FResource;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
  // Giving a clear brush a colour makes it solid, so even an unchanged colour must go through: a
  // white clear brush set to white becomes solid white. Both fields change before the one notice.
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  DataChanged();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  // Not visible while a bitmap with content is set, as GetHandle prefers the bitmap.
  FStyle = Value;
  DataChanged();
}

void TBrush::SetBitmap(TBitmap* Value) {
  if (Value == FBitmap) return;
  // Stores the pointer alone, without copying or taking ownership, so the bitmap must stay alive
  // while the brush refers to it.
  FBitmap = Value;
  DataChanged();
}
