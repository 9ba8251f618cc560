/*
 * Paints and drives buttons without a window of their own, and keeps the settings of the buttons
 * shown inside edit controls. A glyph helper cuts a strip bitmap into cells, caches the picture of
 * a state in an image list and lays it out with the caption. Mouse and enabled messages feed one
 * state field, from which painting picks picture, theme element and offset. An edit button item
 * holds settings, can follow an action, and reports changes to its own handler or its collection.
 * Handlers may free a button, so the mouse code checks for that before touching it again.
 */
#include "kvlib/foundation/ButtonsKv.h"

#include <algorithm>

#include "framework/Buttons.h"
#include "framework/ExtCtrls.h"
#include "framework/Menus.h"
#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "framework/stdctrls/StdTypes.h"
#include "framework/sysutils/OSVersion.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibImageReses.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

// Styles without a case fall to the drop-down arrow. The glyph style shares the up/down entry just
// to have a value: TEditButtonControlKv::DefaultPaint takes another path for it and does not ask
// for its draw style.
TDrawButtonControlStyleKv EditButtonDrawStyleKv(TEditButtonStyleKv Style) {
  switch (Style) {
    case ebsEllipsisKv: return bcsEllipsisKv;
    case ebsGlyphKv:
    case ebsUpDownKv: return bcsUpDownKv;
    case ebsPlusKv: return bcsPlusKv;
    case ebsMinusKv: return bcsMinusKv;
    case ebsAltDropDownKv: return bcsAltDropDownKv;
    case ebsAltUpDownKv: return bcsAltUpDownKv;
    default: return bcsDropDownKv;
  }
}

namespace {

RECT WinRect(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }

// A state without a case gets the normal element, so the result can be drawn whatever the state.
TThemedElementDetails PushButtonDetails(TButtonStateKv State) {
  switch (State) {
    case bsHotKv: return StyleServices()->GetElementDetails(tbPushButtonHot);
    case bsPressedKv: return StyleServices()->GetElementDetails(tbPushButtonPressed);
    case bsDisabledKv: return StyleServices()->GetElementDetails(tbPushButtonDisabled);
    default: return StyleServices()->GetElementDetails(tbPushButtonNormal);
  }
}

TThemedElementDetails ToolButtonDetails(TButtonStateKv State) {
  switch (State) {
    case bsHotKv: return StyleServices()->GetElementDetails(ttbButtonHot);
    case bsPressedKv: return StyleServices()->GetElementDetails(ttbButtonPressed);
    case bsDisabledKv: return StyleServices()->GetElementDetails(ttbButtonDisabled);
    default: return StyleServices()->GetElementDetails(ttbButtonNormal);
  }
}

// What the parent paints under a windowless control: its own background brush.
void EraseWithParentBackground(TControl* Control, TCanvas* Canvas, const TRect& Rect) {
  TWinControl* Parent = Control->GetParent();
  // FillRect below works on the raw device context, so the canvas must have its handle before it
  // is asked for.
  Canvas->RequiredState(TCanvasState{csHandleValid});
  RECT R = WinRect(Rect);
  if (Parent)
    ::FillRect(Canvas->GetHandle(), &R, Parent->GetBrush()->GetHandle());
  else {
    // Without a parent there is no brush to borrow, and the control's own colour stands in for it.
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(Control->GetColor()));
    Canvas->FillRect(Rect);
  }
}

TDrawButtonControlStyleKv DrawStyleOf(TEditButtonStyleKv Style) { return EditButtonDrawStyleKv(Style); }

}  // namespace

// Registration lets the streaming system find both classes by name when a form is loaded.
void RegisterButtonsKv() { RegisterClasses({TSpeedButtonKv::StaticClass(), TEditButtonControlKv::StaticClass()}); }

// ---- TButtonImagesKv ------------------------------------------------------------------------------

PUBLISHED_DEF(TButtonImagesKv) {
  PROP(NormalImages);
  PROP(HotImages);
  PROP(PressedImages);
  PROP(DisabledImages);
  PROP(NormalIndex).Default(0);
  PROP(HotIndex).Default(0);
  PROP(PressedIndex).Default(0);
  PROP(DisabledIndex).Default(0);
}

// Goes through the setters, so a value that really differs is announced and an equal one stays
// silent. Assigning from an identical object therefore causes no repaint.
void TButtonImagesKv::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TButtonImagesKv*>(Source)) {
    SetNormalImages(Src->FNormalImages);
    SetHotImages(Src->FHotImages);
    SetPressedImages(Src->FPressedImages);
    SetDisabledImages(Src->FDisabledImages);
    SetNormalIndex(Src->FNormalIndex);
    SetHotIndex(Src->FHotIndex);
    SetPressedIndex(Src->FPressedIndex);
    SetDisabledIndex(Src->FDisabledIndex);
    return;
  }
  inherited::Assign(Source);
}

// A state without a list of its own borrows the normal list, but not the normal index. With
// NormalIndex 3, HotIndex 0 and no hot list, the hot button shows entry 0 of the normal list.
TCustomImageList* TButtonImagesKv::GetStateImages(TButtonStateKv State) const {
  TCustomImageList* Own = nullptr;
  switch (State) {
    case bsNormalKv: return FNormalImages;
    case bsHotKv: Own = FHotImages; break;
    case bsPressedKv: Own = FPressedImages; break;
    case bsDisabledKv: Own = FDisabledImages; break;
    default: return nullptr;
  }
  return Own ? Own : FNormalImages.Get();
}

// A negative index switches the pictures off for that state alone: IsCustomGlyph and the drawing
// code then pass over the lists.
Integer TButtonImagesKv::GetStateIndex(TButtonStateKv State) const {
  switch (State) {
    case bsNormalKv: return FNormalIndex;
    case bsHotKv: return FHotIndex;
    case bsPressedKv: return FPressedIndex;
    case bsDisabledKv: return FDisabledIndex;
    default: return -1;
  }
}

// Announces the new list itself, null when it was cleared, so that the listener can tell which
// component is now referred to.
void TButtonImagesKv::SetList(TComponentRef<TCustomImageList>& Field, TCustomImageList* Value) {
  if (Field == Value) return;
  Field = Value;
  ImagesListChanged(Value);
}

void TButtonImagesKv::SetIndex(Integer& Field, Integer Value) {
  if (Field == Value) return;
  Field = Value;
  ImagesIndexChanged();
}

void TButtonImagesKv::SetNormalImages(TCustomImageList* Value) { SetList(FNormalImages, Value); }
void TButtonImagesKv::SetHotImages(TCustomImageList* Value) { SetList(FHotImages, Value); }
void TButtonImagesKv::SetPressedImages(TCustomImageList* Value) { SetList(FPressedImages, Value); }
void TButtonImagesKv::SetDisabledImages(TCustomImageList* Value) { SetList(FDisabledImages, Value); }
void TButtonImagesKv::SetNormalIndex(Integer Value) { SetIndex(FNormalIndex, Value); }
void TButtonImagesKv::SetHotIndex(Integer Value) { SetIndex(FHotIndex, Value); }
void TButtonImagesKv::SetPressedIndex(Integer Value) { SetIndex(FPressedIndex, Value); }
void TButtonImagesKv::SetDisabledIndex(Integer Value) { SetIndex(FDisabledIndex, Value); }

// ---- TGlyphList -----------------------------------------------------------------------------------

TGlyphList::TGlyphList(Integer AWidth, Integer AHeight) : TImageList(nullptr, AWidth, AHeight) {}

// Reuses the first freed entry before the list grows. With entries used, free, used, the next
// picture replaces entry 1 and the list stays at three.
Integer TGlyphList::AddMasked(TBitmap* Image, TColor MaskColor) {
  auto Free = std::find(FUsed.begin(), FUsed.end(), false);
  Integer Slot;
  if (Free == FUsed.end()) {
    Slot = TImageList::AddMasked(Image, MaskColor);
    // FUsed runs parallel to the image list, so it grows until it covers the new entry.
    if (Integer(FUsed.size()) <= Slot) FUsed.resize(size_t(Slot) + 1, false);
  } else {
    Slot = Integer(Free - FUsed.begin());
    ReplaceMasked(Slot, Image, MaskColor);
  }
  FUsed[size_t(Slot)] = true;
  ++FCount;
  return Slot;
}

// Just marks the entry as free. The picture stays in the list, because removing it would shift the
// later indexes that are still cached elsewhere. An index out of range or already freed is
// ignored, which keeps FCount from dropping twice for one entry.
void TGlyphList::Delete(Integer Index) {
  if (Index < 0 || Index >= Integer(FUsed.size()) || !FUsed[size_t(Index)]) return;
  FUsed[size_t(Index)] = false;
  --FCount;
}

// ---- TButtonGlyph ---------------------------------------------------------------------------------

TButtonGlyph::TButtonGlyph(TCustomSpeedButtonKv* Owner) : FOwner(Owner), FOriginal(std::make_unique<TBitmap>()) {
  FOriginal->SetOnChange({this, &TButtonGlyph::GlyphChanged});
}

// Unhooks first, so no change notice from the bitmap reaches a glyph that is being destroyed.
TButtonGlyph::~TButtonGlyph() { FOriginal->SetOnChange(nullptr); }

// Gives the cached pictures back and sets their indexes to -1, the mark by which CreateButtonGlyph
// knows that a state must be built again. It has to run while FGlyphList is still the list the
// indexes belong to.
void TButtonGlyph::Invalidate() {
  for (Integer& Index : FIndexs) {
    if (Index >= 0 && FGlyphList) FGlyphList->Delete(Index);
    Index = -1;
  }
}

void TButtonGlyph::GlyphChanged(TObject* Sender) {
  if (Sender != FOriginal.get()) return;
  // An emptied bitmap has no colour to offer, so the last transparent colour stays.
  if (!FOriginal->GetEmpty()) FTransparentColor = FOriginal->GetTransparentColor();
  Invalidate();
  DoEvent(FOnChange, this);
}

// Takes the number of cells from the bitmap's shape when the width is a multiple of the height. A
// 64 by 16 bitmap gives 4 cells; 80 by 16 would give 5, more than the four allowed, and counts as
// 1. A 20 by 16 bitmap, a null one or one without height leaves the number as it was.
void TButtonGlyph::SetGlyph(TBitmap* Value) {
  Invalidate();
  FOriginal->Assign(Value);
  if (!Value || Value->GetHeight() <= 0) return;
  FTransparentColor = Value->GetTransparentColor();
  Integer W = Value->GetWidth(), H = Value->GetHeight();
  if (W > 0 && W % H == 0) {
    Integer Glyphs = W / H;
    if (Glyphs > 4) Glyphs = 1;
    SetNumGlyphs(Glyphs);
  }
}

void TButtonGlyph::SetNumGlyphs(TNumGlyphsKv Value) {
  if (Value == FNumGlyphs || Value <= 0) return;
  Invalidate();
  FNumGlyphs = Value;
  // The bitmap itself did not change, so its notification is raised by hand; that is how the owner
  // learns that it must repaint.
  GlyphChanged(FOriginal.get());
}

// Returns the image list index of the picture for a state and builds it on first use. The answer
// is -1 when the bitmap is empty or narrower than its number of cells. Callers must test for that,
// since FGlyphList may not exist yet in that case.
Integer TButtonGlyph::CreateButtonGlyph(TButtonStateKv State) {
  // A strip with fewer than three cells has no pressed picture; the pressed state then shares the
  // normal state's cache entry instead of building a second copy.
  if (State == bsPressedKv && FNumGlyphs < 3) State = bsNormalKv;
  // A reference into the cache: assigning Result further down is what stores the index for the
  // next call.
  Integer& Result = FIndexs[State];
  if (Result != -1) return Result;
  if (FOriginal->GetEmpty() || FOriginal->GetWidth() <= 0 || FOriginal->GetHeight() <= 0) return -1;
  Integer IWidth = FOriginal->GetWidth() / FNumGlyphs, IHeight = FOriginal->GetHeight();
  if (IWidth <= 0) return -1;
  // One image list holds one picture size. When the cell size changes, the old indexes are
  // released first, while their list still exists, and a new list is started.
  if (!FGlyphList || FGlyphList->GetWidth() != IWidth || FGlyphList->GetHeight() != IHeight) {
    Invalidate();
    FGlyphList = std::make_unique<TGlyphList>(IWidth, IHeight);
  }
  // The cell's pixels, top-down, as the source bitmap holds them.
  auto CellPixels = [&](Integer Cell) {
    // Column X of a cell is column Cell * IWidth + X of the strip: in cells 16 wide, column 3 of
    // cell 2 is column 35. The alpha byte is forced to opaque, because the comparisons below use
    // opaque colours and would otherwise fail on a bitmap that leaves it zero.
    std::vector<Cardinal> All = FOriginal->GetPixelsBGRA();
    Integer W = FOriginal->GetWidth();
    std::vector<Cardinal> P(size_t(IWidth) * IHeight);
    for (Integer Y = 0; Y < IHeight; ++Y)
      for (Integer X = 0; X < IWidth; ++X) P[size_t(Y) * IWidth + X] = All[size_t(Y) * W + Cell * IWidth + X] | 0xFF000000u;
    return P;
  };
  // ColorToRGB resolves system colours and yields red in the lowest byte, while the pixel arrays
  // hold blue there, so the two are swapped. Pure red, 0x0000FF, becomes 0xFFFF0000.
  auto Bgra = [](TColor C) {
    Cardinal Rgb = ColorToRGB(C);
    return 0xFF000000u | ((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF);
  };
  TBitmap Tmp;
  Tmp.SetPixelFormat(pf32bit);
  const Cardinal Transparent = Bgra(FTransparentColor);
  const Cardinal Face = Bgra(clBtnFace);
  if (State != bsDisabledKv) {
    Integer Cell = Integer(State);
    // A state beyond the last cell shows the first one, so a single-cell bitmap serves the hot
    // state too.
    if (Cell >= FNumGlyphs) Cell = 0;
    std::vector<Cardinal> P = CellPixels(Cell);
    Tmp.SetPixelsBGRA(IWidth, IHeight, P.data(), afIgnored);
    // The mask uses the bitmap's own transparent colour just in tmFixed mode; in the other mode
    // the image list receives clDefault.
    Result = FGlyphList->AddMasked(&Tmp, FOriginal->GetTransparentMode() == tmFixed ? FTransparentColor : clDefault);
    return Result;
  }
  // Starts as plain button face. That colour is passed as the mask colour at the end, so whatever
  // is not painted over becomes transparent.
  std::vector<Cardinal> Out(size_t(IWidth) * IHeight, Face);
  if (FNumGlyphs > 1) {
    // The disabled cell recoloured: white to highlight, grey to shadow, the transparent colour
    // to the face.
    std::vector<Cardinal> P = CellPixels(FNumGlyphs == 4 ? 3 : 0);
    // Exact matches only: a nearly white or nearly grey pixel is copied unchanged.
    const Cardinal White = 0xFFFFFFFFu, Grey = 0xFF808080u;
    for (size_t I = 0; I < P.size(); ++I) {
      if (P[I] == White) Out[I] = Bgra(clBtnHighlight);
      else if (P[I] == Grey) Out[I] = Bgra(clBtnShadow);
      else if (P[I] == Transparent) Out[I] = Face;
      else Out[I] = P[I];
    }
  } else {
    // Embossed from the shape: every pixel that is neither transparent nor white, once in the
    // highlight colour one pixel down and right, then in the shadow colour in place.
    std::vector<Cardinal> P = CellPixels(0);
    auto Ink = [&](Integer X, Integer Y) {
      Cardinal C = P[size_t(Y) * IWidth + X];
      return C != Transparent && C != 0xFFFFFFFFu;
    };
    const Cardinal Highlight = Bgra(clBtnHighlight), Shadow = Bgra(clBtnShadow);
    // The highlight of a pixel in the last row or column would fall outside the cell and is
    // dropped.
    for (Integer Y = 0; Y < IHeight; ++Y)
      for (Integer X = 0; X < IWidth; ++X)
        if (Ink(X, Y) && X + 1 < IWidth && Y + 1 < IHeight) Out[size_t(Y + 1) * IWidth + X + 1] = Highlight;
    // Has to follow the highlight pass, so that the shape covers the highlights of its neighbours.
    // With ink at (2,2) and (3,3), the highlight put on (3,3) is overwritten by shadow, and just
    // the one at (4,4) remains.
    for (Integer Y = 0; Y < IHeight; ++Y)
      for (Integer X = 0; X < IWidth; ++X)
        if (Ink(X, Y)) Out[size_t(Y) * IWidth + X] = Shadow;
  }
  Tmp.SetPixelsBGRA(IWidth, IHeight, Out.data(), afIgnored);
  Result = FGlyphList->AddMasked(&Tmp, clBtnFace);
  return Result;
}

// Must describe the same picture that DrawButtonGlyph will draw, so the custom glyph is asked
// first here as well. A size of zero tells the layout that there is no picture and no gap to
// leave.
TSize TButtonGlyph::GlyphSize() {
  if (FOwner->IsCustomGlyph()) return FOwner->GetCustomGlyphSize();
  if (FOriginal->GetEmpty() || FNumGlyphs <= 0) return TSize{0, 0};
  return TSize{FOriginal->GetWidth() / FNumGlyphs, FOriginal->GetHeight()};
}

// Works in client coordinates from 0,0 and shifts the result at the end. For a 100 by 24 client, a
// 16 by 16 glyph on the left, text of 40 by 13, Margin -1 and Spacing 4, the content is 60 wide.
// The margin becomes (100 - 60 + 1) / 2 = 20, which puts the glyph at 20,4 and the text at 40,6.
void TButtonGlyph::CalcButtonLayout(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                                    TButtonLayoutKv Layout, Integer Margin, Integer Spacing, TPoint& GlyphPos,
                                    TRect& TextBounds, LongInt BiDiFlags) {
  // Right-to-left reading mirrors left and right; the top and bottom layouts stay.
  if (BiDiFlags & DT_RTLREADING) {
    if (Layout == blGlyphLeftKv) Layout = blGlyphRightKv;
    else if (Layout == blGlyphRightKv) Layout = blGlyphLeftKv;
  }
  TPoint ClientSize(Client.Width(), Client.Height());
  TSize G = GlyphSize();
  TPoint GlyphSz(G.cx, G.cy);
  TPoint TextSize(0, 0);
  if (!Caption.empty()) {
    TRect R(0, 0, Client.Width(), 0);
    // DrawTextW measures with the font selected into the device context, so the canvas font must
    // be there before the call.
    Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
    RECT WR = WinRect(R);
    ::DrawTextW(Canvas->GetHandle(), Caption.c_str(), Integer(Caption.size()), &WR, UINT(DT_CALCRECT | BiDiFlags));
    TextSize = TPoint(WR.right - WR.left, WR.bottom - WR.top);
  }
  // The cross axis is centred right away; the main axis depends on margin and spacing and is
  // settled in the switch below.
  bool Horizontal = Layout == blGlyphLeftKv || Layout == blGlyphRightKv;
  TPoint TextPos;
  if (Horizontal) {
    GlyphPos.Y = (ClientSize.Y - GlyphSz.Y + 1) / 2;
    TextPos.Y = (ClientSize.Y - TextSize.Y + 1) / 2;
  } else {
    GlyphPos.X = (ClientSize.X - GlyphSz.X + 1) / 2;
    TextPos.X = (ClientSize.X - TextSize.X + 1) / 2;
  }
  // The gap separates two things. Clearing it when one is missing also keeps a negative Spacing
  // from spreading a lone caption or picture.
  if (TextSize.X == 0 || GlyphSz.X == 0) Spacing = 0;
  if (Margin == -1) {
    // Both values are automatic, so the free room is split in three: before, between and after.
    // With 100 for 16 plus 40, margin and gap are 44 / 3 = 14; the glyph starts at 14, the text at
    // 44, and 16 remain behind it.
    if (Spacing < 0) {
      TPoint Total(GlyphSz.X + TextSize.X, GlyphSz.Y + TextSize.Y);
      Margin = Horizontal ? (ClientSize.X - Total.X) / 3 : (ClientSize.Y - Total.Y) / 3;
      Spacing = Margin;
    } else {
      TPoint Total(GlyphSz.X + Spacing + TextSize.X, GlyphSz.Y + Spacing + TextSize.Y);
      Margin = Horizontal ? (ClientSize.X - Total.X + 1) / 2 : (ClientSize.Y - Total.Y + 1) / 2;
    }
  } else if (Spacing < 0) {
    // The margin is fixed and the gap automatic, so the text is centred in what the glyph leaves.
    // With Margin 4 in a width of 100, 80 remain after a 16 wide glyph, and text of 40 gets a gap
    // of 20.
    TPoint Total(ClientSize.X - (Margin + GlyphSz.X), ClientSize.Y - (Margin + GlyphSz.Y));
    Spacing = Horizontal ? (Total.X - TextSize.X) / 2 : (Total.Y - TextSize.Y) / 2;
  }
  switch (Layout) {
    case blGlyphLeftKv:
      GlyphPos.X = Margin;
      TextPos.X = GlyphPos.X + GlyphSz.X + Spacing;
      break;
    case blGlyphRightKv:
      GlyphPos.X = ClientSize.X - Margin - GlyphSz.X;
      TextPos.X = GlyphPos.X - Spacing - TextSize.X;
      break;
    case blGlyphTopKv:
      GlyphPos.Y = Margin;
      TextPos.Y = GlyphPos.Y + GlyphSz.Y + Spacing;
      break;
    case blGlyphBottomKv:
      GlyphPos.Y = ClientSize.Y - Margin - GlyphSz.Y;
      TextPos.Y = GlyphPos.Y - Spacing - TextSize.Y;
      break;
  }
  // Offset carries the shift of a pressed button and is added to both parts, so picture and
  // caption move together.
  GlyphPos = TPoint(GlyphPos.X + Client.Left + Offset.X, GlyphPos.Y + Client.Top + Offset.Y);
  TextBounds = Bounds(TextPos.X + Client.Left + Offset.X, TextPos.Y + Client.Top + Offset.Y, TextSize.X, TextSize.Y);
}

// The owner's custom picture takes precedence over the bitmap. Otherwise the cell is built here if
// needed, and nothing is drawn when that yields no index.
void TButtonGlyph::DrawButtonGlyph(TCanvas* Canvas, const TPoint& GlyphPos, TButtonStateKv State, bool Transparent) {
  if (FOwner->IsCustomGlyph()) {
    FOwner->DrawCustomGlyph(Canvas, GlyphPos);
    return;
  }
  if (FOriginal->GetEmpty() || FOriginal->GetWidth() == 0 || FOriginal->GetHeight() == 0) return;
  Integer Index = CreateButtonGlyph(State);
  if (Index < 0) return;
  Canvas->RequiredState(TCanvasState{csHandleValid});
  HDC DC = Canvas->GetHandle();
  if (FThemesEnabled) {
    // The style draws the icon in the manner of a push button, whatever element the background
    // used; a hot button is treated as a normal one.
    TThemedElementDetails D = StyleServices()->GetElementDetails(
        State == bsPressedKv ? tbPushButtonPressed : State == bsDisabledKv ? tbPushButtonDisabled : tbPushButtonNormal);
    TRect R = Bounds(GlyphPos.X, GlyphPos.Y, FGlyphList->GetWidth(), FGlyphList->GetHeight());
    StyleServices()->DrawIcon(DC, D, R, FGlyphList->GetHandle(), Index);
  } else if (Transparent) {
    ImageList_DrawEx(FGlyphList->GetHandle(), Index, DC, GlyphPos.X, GlyphPos.Y, 0, 0, CLR_NONE, CLR_NONE,
                     ILD_TRANSPARENT);
  } else {
    // A button that is not transparent has the masked parts filled with the face colour instead of
    // showing what lies beneath.
    ImageList_DrawEx(FGlyphList->GetHandle(), Index, DC, GlyphPos.X, GlyphPos.Y, 0, 0, ColorToRGB(clBtnFace), CLR_NONE,
                     ILD_NORMAL);
  }
}

// TextBounds comes by value, so the caller's rectangle is not touched by the shifts made here.
void TButtonGlyph::DrawButtonText(TCanvas* Canvas, const String& Caption, TRect TextBounds, TButtonStateKv State,
                                  LongInt BiDiFlags) {
  if (Caption.empty()) return;
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
  HDC DC = Canvas->GetHandle();
  UINT Flags = UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE | BiDiFlags);
  ::SetBkMode(DC, TRANSPARENT);
  if (!FThemesEnabled) {
    RECT R = WinRect(TextBounds);
    if (State == bsDisabledKv) {
      // The light copy goes one pixel down and right, then the shadow copy is drawn over it in
      // place, which gives the engraved look of disabled text.
      OffsetRect(&R, 1, 1);
      ::SetTextColor(DC, ColorToRGB(clBtnHighlight));
      ::DrawTextW(DC, Caption.c_str(), Integer(Caption.size()), &R, Flags);
      OffsetRect(&R, -1, -1);
      ::SetTextColor(DC, ColorToRGB(clBtnShadow));
    } else {
      ::SetTextColor(DC, ColorToRGB(Canvas->GetFont()->GetColor()));
    }
    ::DrawTextW(DC, Caption.c_str(), Integer(Caption.size()), &R, Flags);
    return;
  }
  TColor Color = clNone;
  // The control's font colour is used under the system style, when the button opts out of themed
  // font colours and is not disabled, or when the style names no colour. A disabled button under a
  // custom style therefore still asks the style first.
  bool FontColor = StyleServices()->IsSystemStyle() || (!FThemeTextColor && State != bsDisabledKv) ||
                   !StyleServices()->GetElementColor(FThemeDetails, ecTextColor, Color) || Color == clNone;
  if (FontColor) Color = Canvas->GetFont()->GetColor();
  StyleServices()->DrawText(DC, FThemeDetails, Caption, TextBounds, Flags, Color, 20);
}

// The layout comes first because both drawing steps need its positions. The caption's rectangle is
// returned for callers that want to place something relative to it.
TRect TButtonGlyph::Draw(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                         TButtonLayoutKv Layout, Integer Margin, Integer Spacing, TButtonStateKv State,
                         bool Transparent, LongInt BiDiFlags) {
  TPoint GlyphPos;
  TRect TextBounds;
  CalcButtonLayout(Canvas, Client, Offset, Caption, Layout, Margin, Spacing, GlyphPos, TextBounds, BiDiFlags);
  DrawButtonGlyph(Canvas, GlyphPos, State, Transparent);
  DrawButtonText(Canvas, Caption, TextBounds, State, BiDiFlags);
  return TextBounds;
}

// ---- TCustomSpeedButtonKv -------------------------------------------------------------------------

TCustomSpeedButtonKv::TCustomSpeedButtonKv(TComponent* AOwner)
    : TGraphicControl(AOwner),
      FInternalEditButtonImages(std::make_unique<TButtonImagesKv>()),
      FButtonGlyph(std::make_unique<TButtonGlyph>(this)) {
  SetBounds(0, 0, 23, 22);
  // Mouse capture is what brings MouseMove and MouseUp here after the pointer has left the button
  // during a press. csOpaque is left out; SetTransparent adds and removes it.
  FControlStyle = TControlStyle{csCaptureMouse, csDoubleClicks};
  FParentFont = true;
  FColor = clBtnFace;
  FButtonGlyph->SetOnChange({this, &TCustomSpeedButtonKv::GlyphBitmapChanged});
}

// The glyph is a member and outlives this body, so it is unhooked before it could call back into a
// half-destroyed button.
TCustomSpeedButtonKv::~TCustomSpeedButtonKv() { FButtonGlyph->SetOnChange(nullptr); }

void TCustomSpeedButtonKv::Loaded() {
  inherited::Loaded();
  // Properties read from the form may have disabled the button, so the state is worked out again
  // when loading is done.
  RecalcButtonState();
}

void TCustomSpeedButtonKv::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

TBitmap* TCustomSpeedButtonKv::GetGlyph() const { return FButtonGlyph->GetGlyph(); }

// The glyph may derive a new number of cells from the bitmap, so NumGlyphs can change along with
// it.
void TCustomSpeedButtonKv::SetGlyph(TBitmap* Value) {
  FButtonGlyph->SetGlyph(Value);
  Invalidate();
}

void TCustomSpeedButtonKv::SetLayout(TButtonLayoutKv Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TCustomSpeedButtonKv::SetMargin(Integer Value) {
  // -1 means that the layout works the margin out; anything lower has no meaning and is ignored.
  if (Value < -1 || Value == FMargin) return;
  FMargin = Value;
  Invalidate();
}

TNumGlyphsKv TCustomSpeedButtonKv::GetNumGlyphs() const { return FButtonGlyph->GetNumGlyphs(); }

void TCustomSpeedButtonKv::SetNumGlyphs(TNumGlyphsKv Value) {
  // Layout divides the bitmap by the number of cells: none or fewer is one.
  Value = std::clamp(Value, 1, 4);
  if (Value == GetNumGlyphs()) return;
  FButtonGlyph->SetNumGlyphs(Value);
  Invalidate();
}

void TCustomSpeedButtonKv::SetSpacing(Integer Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Invalidate();
}

void TCustomSpeedButtonKv::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  // csOpaque promises the parent that the button covers its whole area. A transparent button
  // cannot keep that promise, and what lies behind it would be left unpainted.
  if (Value) FControlStyle >> csOpaque;
  else FControlStyle << csOpaque;
  Invalidate();
}

HPALETTE TCustomSpeedButtonKv::GetPalette() { return FButtonGlyph->GetGlyph()->GetPalette(); }

void TCustomSpeedButtonKv::SetForegroundScaleFactor(Double Value) {
  if (FForegroundScaleFactor == Value) return;
  FForegroundScaleFactor = Value;
  Invalidate();
}

void TCustomSpeedButtonKv::SetResourceImageItem(TResourceImageItemKv* Value) {
  if (FResourceImageItem == Value) return;
  FResourceImageItem = Value;
  Invalidate();
}

void TCustomSpeedButtonKv::GlyphBitmapChanged(TObject*) { Invalidate(); }

TButtonImagesKv* TCustomSpeedButtonKv::GetActiveButtonImages() { return FInternalEditButtonImages.get(); }

// The answer depends on the current state: with PressedIndex -1, a button with image lists falls
// back to its resource image or bitmap just while it is pressed.
bool TCustomSpeedButtonKv::IsCustomGlyph() {
  TButtonImagesKv* Images = GetActiveButtonImages();
  if (Images && Images->GetStateImages(FState) && Images->GetStateIndex(FState) >= 0) return true;
  return FResourceImageItem != nullptr;
}

// Chooses in the same order as DrawCustomGlyph, image list first and resource image second. The
// two must stay in step, or the layout would reserve room for a different picture than the one
// drawn.
TSize TCustomSpeedButtonKv::GetCustomGlyphSize() {
  TButtonImagesKv* Images = GetActiveButtonImages();
  if (Images && Images->GetStateIndex(FState) >= 0)
    if (TCustomImageList* List = Images->GetStateImages(FState)) return TSize{List->GetWidth(), List->GetHeight()};
  if (FResourceImageItem) {
    // Size, scale factor and enabled state must match the call in DrawCustomGlyph, so that the
    // graphic measured is the graphic drawn.
    TGraphic* G = FResourceImageItem->GetGraphic(TSize{FWidth, FHeight}, FForegroundScaleFactor, !GetEnabled(), false);
    if (G) return TSize{G->GetWidth(), G->GetHeight()};
  }
  return TSize{0, 0};
}

void TCustomSpeedButtonKv::DrawCustomGlyph(TCanvas* Canvas, const TPoint& Pos) {
  TButtonImagesKv* Images = GetActiveButtonImages();
  Integer Index = Images ? Images->GetStateIndex(FState) : -1;
  TCustomImageList* List = Index >= 0 ? Images->GetStateImages(FState) : nullptr;
  if (List) {
    // A disabled button without pictures of its own greys the normal ones.
    bool Enabled = !(FState == bsDisabledKv && !Images->GetDisabledImages());
    DrawImageInRect(List, nullptr, Canvas, Bounds(Pos.X, Pos.Y, List->GetWidth(), List->GetHeight()), Index, 0, 0,
                    taLeftJustify, TRect(0, 0, FWidth, FHeight), FForegroundScaleFactor, Enabled);
  } else if (FResourceImageItem) {
    if (TGraphic* G =
            FResourceImageItem->GetGraphic(TSize{FWidth, FHeight}, FForegroundScaleFactor, !GetEnabled(), false))
      Canvas->Draw(Pos.X, Pos.Y, G);
  }
}

// Without a handler AutoRepeat keeps the value it came with; a handler can switch repeating on or
// off for this press.
void TCustomSpeedButtonKv::DoButtonDown(bool& AutoRepeat, bool& Handled) {
  if (FOnDown) FOnDown(this, AutoRepeat, Handled);
}

void TCustomSpeedButtonKv::RecalcButtonState() {
  if (TakeButtonState()) Invalidate();
}

// Works out the state and says whether it changed, leaving the repaint to the caller. Disabled
// comes before hot, hot before pressed. The pressed look of a normal click is set by MouseDown
// itself, not by this method.
bool TCustomSpeedButtonKv::TakeButtonState() {
  TButtonStateKv NewState;
  if (!GetEnabled()) {
    NewState = bsDisabledKv;
    // Ends a press in progress, so that letting the mouse go later makes no click on a button
    // disabled in the meantime.
    FLocalDragging = false;
  } else if (FMouseInControl) {
    NewState = bsHotKv;
  } else if (FLocalDragging) {
    NewState = bsPressedKv;
  } else {
    NewState = bsNormalKv;
  }
  if (NewState == FState) return false;
  FState = NewState;
  return true;
}

void TCustomSpeedButtonKv::Paint() {
  // A paint handler replaces the whole drawing; it has to paint the background too.
  if (FOnPaint) FOnPaint(this);
  else DefaultPaint();
}

void TCustomSpeedButtonKv::DefaultPaint() {
  TRect PaintRect;
  TPoint Offset;
  TThemedElementDetails Details{};
  PaintBackground(PaintRect, Offset, Details);
  PaintForeground(PaintRect, Offset, Details);
}

// Paints the ground and hands three results to PaintForeground: PaintRect narrowed to the content
// area, Offset for the pressed shift, and Details, which stays empty on the classic path.
void TCustomSpeedButtonKv::PaintBackground(TRect& PaintRect, TPoint& Offset, TThemedElementDetails& Details) {
  TCanvas* C = GetCanvas();
  C->SetFont(GetFont());
  PaintRect = TRect(0, 0, FWidth, FHeight);
  bool Pressed = FState == bsPressedKv;
  Details = TThemedElementDetails{};
  if (!StyleServices()->ThemeControl(this)) {
    Offset = Pressed ? TPoint(1, 1) : TPoint(0, 0);
    if (FFlat) {
      // While designing, the edge is drawn in every state, since a flat button would otherwise be
      // invisible on the form.
      if (FState == bsHotKv || Pressed || GetComponentState().Contains(csDesigning)) {
        C->RequiredState(TCanvasState{csHandleValid});
        RECT R = WinRect(PaintRect);
        ::DrawEdge(C->GetHandle(), &R, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                   BF_RECT | (FTransparent ? 0 : BF_MIDDLE));
      } else if (!FTransparent) {
        C->GetBrush()->SetStyle(bsSolid);
        C->GetBrush()->SetColor(GetColor());
        C->FillRect(PaintRect);
      }
      // Room for the edge is taken off whether or not it was drawn, so the content does not jump
      // when the mouse enters.
      PaintRect = TRect(PaintRect.Left + 1, PaintRect.Top + 1, PaintRect.Right - 1, PaintRect.Bottom - 1);
    } else {
      PaintRect = DrawButtonFace(C, PaintRect, 1, bsNew, false, Pressed, false);
    }
    return;
  }
  // Theme elements can be partly see-through, so the ground must be painted before the element
  // goes over it.
  if (FTransparent) {
    EraseWithParentBackground(this, C, PaintRect);
  } else {
    C->GetBrush()->SetStyle(bsSolid);
    C->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
    C->FillRect(PaintRect);
  }
  // A disabled parent makes the button look disabled while FState keeps its own value.
  TButtonStateKv S = IsEnabledWithParents() ? FState : bsDisabledKv;
  Details = FFlat ? ToolButtonDetails(S) : PushButtonDetails(S);
  C->RequiredState(TCanvasState{csHandleValid});
  HDC DC = C->GetHandle();
  StyleServices()->DrawElement(DC, Details, PaintRect);
  TRect Content;
  // When the style gives no content rectangle, the full button area remains in use.
  if (StyleServices()->GetElementContentRect(DC, Details, PaintRect, Content)) PaintRect = Content;
  // Applies to flat pressed buttons on Windows versions before 6 (Vista).
  if (Pressed && FFlat && !TOSVersion::Check(6)) C->GetFont()->SetColor(clHighlightText);
  Offset = Pressed ? TPoint(1, 0) : TPoint(0, 0);
}

void TCustomSpeedButtonKv::PaintForeground(TRect& PaintRect, const TPoint& Offset,
                                           const TThemedElementDetails& Details) {
  // DrawButtonText reads these three settings, so they are handed over before Draw is called.
  FButtonGlyph->SetThemeDetails(Details);
  FButtonGlyph->SetThemesEnabled(StyleServices()->ThemeControl(this));
  FButtonGlyph->SetThemeTextColor(GetStyleElements().Contains(seFont));
  FButtonGlyph->Draw(GetCanvas(), PaintRect, Offset, GetCaption(), FLayout, FMargin, FSpacing, FState, FTransparent,
                     DrawTextBiDiModeFlags(0));
}

// The press is recorded before the handler runs, so the handler sees the button down. A handler
// may free the button, which is why the scope is asked after each call that can run user code.
void TCustomSpeedButtonKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TDispatchScope Scope(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (Scope.Deleted() || Button != mbLeft || !GetEnabled()) return;
  if (FState != bsPressedKv) {
    FState = bsPressedKv;
    Invalidate();
  }
  FLocalDragging = true;
  // A local copy: the handler's choice counts for this press and leaves the property alone.
  bool AutoRepeat = FAutoRepeat, Handled = false;
  DoButtonDown(AutoRepeat, Handled);
  if (Scope.Deleted()) return;
  if (AutoRepeat) StartRepeatTimer(ButtonRepeatFirstDelayKv);
}

void TCustomSpeedButtonKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TDispatchScope Scope(this);
  inherited::MouseMove(Shift, X, Y);
  if (Scope.Deleted()) return;
  if (FLocalDragging) {
    // Sliding off a held button shows it hot instead of pressed. The repeat timer keeps ticking,
    // but its ticks do nothing until the pointer returns.
    TButtonStateKv NewState = PointInButton(X, Y) ? bsPressedKv : bsHotKv;
    if (NewState != FState) {
      FState = NewState;
      Invalidate();
    }
  } else if (!PointInButton(X, Y)) {
    UpdateTracking();
  }
}

// Stops repeating for whichever mouse button was released, then finishes a left press. The click
// happens just when the pointer is still over the button; releasing elsewhere cancels it.
void TCustomSpeedButtonKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TDispatchScope Scope(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (Scope.Deleted()) return;
  StopRepeatTimer();
  if (Button != mbLeft || !FLocalDragging) return;
  // Cleared before Click, so a state worked out while the click handler runs no longer counts the
  // press.
  FLocalDragging = false;
  if (PointInButton(X, Y)) {
    Click();
    if (Scope.Deleted()) return;
  }
  UpdateTracking();
  // UpdateTracking sends nothing when the hover flag is already right, so the pressed look has to
  // be cleared here.
  RecalcButtonState();
}

// Brings the hover flag in line with the real cursor position, for flat enabled buttons.
void TCustomSpeedButtonKv::UpdateTracking() {
  if (!FFlat || !GetEnabled()) return;
  TPoint P;
  SafeGetCursorPos(P);
  // Only a cursor over the button can make it hot; finding the window under the cursor costs a
  // round trip to the window system and a hit-test message.
  const TPoint Local = ScreenToClient(P);
  bool Inside = PointInButton(Local.X, Local.Y) && FindDragTarget(P, true) == this;
  // Goes through the messages instead of setting the flag, so derived classes that handle enter
  // and leave take part.
  if (Inside != FMouseInControl) Perform(Inside ? CM_MOUSEENTER : CM_MOUSELEAVE);
}

// The timer is made on first use and belongs to the button, which frees it. A timer already
// running at this interval is left alone, because a restart would put off the next tick.
void TCustomSpeedButtonKv::StartRepeatTimer(Cardinal Interval) {
  if (!FRepeatTimer) {
    FRepeatTimer = new TTimer(this);
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetOnTimer({this, &TCustomSpeedButtonKv::RepeatTimerTick});
  }
  if (FRepeatTimer->GetEnabled() && FRepeatTimer->GetInterval() == Interval) return;
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(Interval);
  FRepeatTimer->SetEnabled(true);
}

void TCustomSpeedButtonKv::StopRepeatTimer() {
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TCustomSpeedButtonKv::RepeatTimerTick(TObject*) {
  // The first tick comes after the longer first delay; from then on the shorter repeat interval
  // applies.
  if (FRepeatTimer->GetInterval() != ButtonRepeatIntervalKv) FRepeatTimer->SetInterval(ButtonRepeatIntervalKv);
  // The tick is skipped but the timer goes on, so repeating resumes when the pointer slides back
  // onto the held button.
  if (FState != bsPressedKv || !GetMouseCapture()) return;
  bool AutoRepeat = FAutoRepeat, Handled = false;
  TDispatchScope Scope(this);
  try {
    DoButtonDown(AutoRepeat, Handled);
  } catch (...) {
    // An error from the handler ends the repeating; otherwise the same error could come back with
    // each tick. The button may already be gone, in which case its timer must not be touched.
    if (!Scope.Deleted()) StopRepeatTimer();
    throw;
  }
  if (!Scope.Deleted() && !AutoRepeat) StopRepeatTimer();
}

void TCustomSpeedButtonKv::CMEnabledChanged(TMessage& Message) {
  // The inherited handler invalidates the button: it is painted with the next paint, not now (a
  // state set on every keystroke, a clear button that comes with the first letter, would repaint
  // its parent at once each time). The new state needs no second invalidation, each being a
  // round trip to the window system; a navigator toggles three buttons per edit and per post.
  inherited::Dispatch(&Message);
  TakeButtonState();
  // Builds the picture of the new state ahead of the paint that is already due; when it is cached,
  // this costs nothing.
  FButtonGlyph->CreateButtonGlyph(GetEnabled() ? bsNormalKv : bsDisabledKv);
  // A button enabled under a resting cursor gets no mouse message of its own, so the hover state
  // is fetched here.
  UpdateTracking();
}

void TCustomSpeedButtonKv::CMMouseEnter(TCMMouseEnter& Message) {
  inherited::Dispatch(&Message);
  FMouseInControl = true;
  RecalcButtonState();
}

void TCustomSpeedButtonKv::CMMouseLeave(TCMMouseLeave& Message) {
  inherited::Dispatch(&Message);
  FMouseInControl = false;
  RecalcButtonState();
}

// An accelerator clicks the button just when it is enabled and really on screen. Result 1 tells
// the caller that the key is used up, so no other control answers it.
void TCustomSpeedButtonKv::CMDialogChar(TCMDialogChar& Message) {
  if (IsAccel(Message.CharCode, GetCaption()) && GetEnabled() && GetVisible() && GetParent() &&
      GetParent()->IsShowing()) {
    Click();
    Message.Result = 1;
    return;
  }
  inherited::Dispatch(&Message);
}

void TCustomSpeedButtonKv::CMTextChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  Invalidate();
}

void TCustomSpeedButtonKv::CMFontChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  Invalidate();
}

void TCustomSpeedButtonKv::CMSysColorChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  // The cached pictures have the old face, highlight and shadow colours painted into them, so they
  // must be built anew.
  FButtonGlyph->Invalidate();
  FButtonGlyph->CreateButtonGlyph(FState);
}

// ---- TSpeedButtonKv -------------------------------------------------------------------------------

PUBLISHED_DEF(TSpeedButtonKv) {
  PROP(Flat).Default(false);
  PROP(Caption);
  PROP(Action);
  PROP(Glyph);
  PROP(Layout).Default(blGlyphLeftKv);
  PROP(Margin).Default(-1);
  PROP(NumGlyphs).Default(1);
  PROP(Spacing).Default(4);
  PROP(Transparent).Default(true);
}

// ---- TEditButtonImagesKv --------------------------------------------------------------------------

TPersistent* TEditButtonImagesKv::GetOwner() { return FOwner; }

void TEditButtonImagesKv::ImagesIndexChanged() { FOwner->Changed(); }

// A changed list goes out as a component reference, not as a plain change like a new index, so the
// listener learns which list is meant.
void TEditButtonImagesKv::ImagesListChanged(TCustomImageList* NewList) { FOwner->RefComponentChanged(NewList); }

// ---- TEditButtonActionLinkKv ----------------------------------------------------------------------

bool TEditButtonActionLinkKv::IsEnabledLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return inherited::IsEnabledLinked() && A && FClient->GetEnabled() == A->GetEnabled();
}

bool TEditButtonActionLinkKv::IsHintLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return inherited::IsHintLinked() && A && FClient->GetHint() == A->GetHint();
}

bool TEditButtonActionLinkKv::IsShortCutLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return inherited::IsShortCutLinked() && A && FClient->GetShortCut() == A->GetShortCut();
}

bool TEditButtonActionLinkKv::IsVisibleLinked() const {
  auto* A = dynamic_cast<TCustomAction*>(FAction.Get());
  return inherited::IsVisibleLinked() && A && FClient->GetVisible() == A->GetVisible();
}

// The comparison comes first, so an action that is switched off leaves alone a button that was
// already set differently.
void TEditButtonActionLinkKv::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}

void TEditButtonActionLinkKv::SetHint(const String& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
}

void TEditButtonActionLinkKv::SetShortCut(TShortCut Value) {
  if (IsShortCutLinked()) FClient->SetShortCut(Value);
}

void TEditButtonActionLinkKv::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}

// ---- TEditButtonKv --------------------------------------------------------------------------------

PUBLISHED_DEF(TEditButtonKv) {
  PROP(Action);
  PROP(DefaultAction).Stored(&TEditButtonKv::IsDefaultActionStored);
  PROP(DropdownMenu);
  PROP(DropDownFormParams);
  PROP(Enabled).Stored(&TEditButtonKv::IsEnabledStored).Default(true);
  PROP(Glyph);
  PROP(Hint).Stored(&TEditButtonKv::IsHintStored);
  PROP(Images);
  PROP(NumGlyphs).Default(1);
  PROP(ShortCut).Stored(&TEditButtonKv::IsShortCutStored).Default(0);
  PROP(Style).Default(ebsDropDownKv);
  PROP(Visible).Stored(&TEditButtonKv::IsVisibleStored).Default(false);
  PROP(Width).Default(0);
  PROP(DrawBackTime).Stored(&TEditButtonKv::IsDrawBackTimeStored);
  PROP(DrawBackTimeStored).Stored(false);
  EVENT(OnClick);
  EVENT(OnDown);
}

namespace {
// Opens the collection's update bracket before the item joins it, so the collection hears of
// the new item once, when it is whole.
TCollection* BeginCollectionUpdate(TCollection* Collection) {
  // The base class constructor adds the item to the collection, too late for a bracket opened in
  // the constructor body; hence this call sits in the base class argument. A null collection
  // passes straight through.
  if (Collection) Collection->BeginUpdate();
  return Collection;
}
}  // namespace

TEditButtonKv::TEditButtonKv(TCollection* Collection) : TCollectionItem(BeginCollectionUpdate(Collection)) {
  try {
    Init();
  } catch (...) {
    if (Collection) Collection->EndUpdate();
    throw;
  }
  if (Collection) Collection->EndUpdate();
}

// A button that stands alone for one edit control: there is no collection to report to, so changes
// are heard through the button's own handlers.
TEditButtonKv::TEditButtonKv(TWinControl* EditControl) : TCollectionItem(nullptr), FEditControl(EditControl) {
  Init();
}

void TEditButtonKv::Init() {
  FGlyph = std::make_unique<TBitmap>();
  FGlyph->SetTransparent(true);
  FImages = std::make_unique<TEditButtonImagesKv>(this);
}

TEditButtonKv::~TEditButtonKv() = default;

TDropDownFormCallParamsKv* TEditButtonKv::GetDropDownFormParams() const {
  // Made when first read, so a button without a drop-down form need not carry the parameters. The
  // button owns them.
  if (!FDropDownFormParams) FDropDownFormParams.reset(const_cast<TEditButtonKv*>(this)->CreateDropDownFormParams());
  return FDropDownFormParams.get();
}

TDropDownFormCallParamsKv* TEditButtonKv::CreateDropDownFormParams() { return new TDropDownFormCallParamsKv(); }

TEditButtonActionLinkClassKv TEditButtonKv::GetActionLinkClass() const {
  return TEditButtonActionLinkKv::StaticClass();
}

// The action comes first because SetAction copies the action's hint, shortcut and flags into the
// button. The setters after it then put the source's own values on top; the other way round they
// would be lost.
void TEditButtonKv::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TEditButtonKv*>(Source)) {
    SetAction(Src->GetAction());
    SetDropdownMenu(Src->GetDropdownMenu());
    SetEnabled(Src->FEnabled);
    SetGlyph(Src->FGlyph.get());
    SetHint(Src->FHint);
    SetNumGlyphs(Src->FNumGlyphs);
    SetShortCut(Src->FShortCut);
    SetStyle(Src->FStyle);
    SetVisible(Src->GetVisible());
    SetWidth(Src->FWidth);
    SetOnClick(Src->FOnClick);
    SetOnDown(Src->FOnDown);
    SetImages(Src->FImages.get());
    return;
  }
  inherited::Assign(Source);
}

// A handler on the button takes the place of the collection's notice. Without one, the collection
// is told that this item changed, which ends in TEditButtonsKv::Update.
void TEditButtonKv::Changed() {
  if (FOnChanged) FOnChanged(this);
  else TCollectionItem::Changed(false);
}

void TEditButtonKv::RefComponentChanged(TComponent* RefComponent) {
  if (FOnRefComponentChanged) {
    FOnRefComponentChanged(this, RefComponent);
  } else if (auto* Buttons = dynamic_cast<TEditButtonsKv*>(GetCollection())) {
    if (TRefComponentNotifyEventKv E = Buttons->GetOnRefComponentChanged()) E(this, RefComponent);
  }
}

// A click handler replaces the action and decides about Handled itself. Without one the action
// runs, and the click counts as handled whatever Execute answers.
void TEditButtonKv::Click(TObject* Sender, bool& Handled) {
  if (FOnClick) {
    FOnClick(Sender, Handled);
    return;
  }
  if (!GetAction()) return;
  // The action receives the edit control as its target. A button in a collection uses the
  // collection's owner when that is a component; otherwise the target is null.
  TComponent* Target = FEditControl;
  if (!Target)
    if (auto* Buttons = dynamic_cast<TEditButtonsKv*>(GetCollection()))
      Target = dynamic_cast<TComponent*>(Buttons->GetOwner());
  FActionLink->Execute(Target);
  Handled = true;
}

void TEditButtonKv::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

// The edit control, when there is one, becomes both owner and parent of the new control and so
// frees it.
TEditButtonControlKv* TEditButtonKv::CreateEditButtonControl() {
  auto* Control = new TEditButtonControlKv(FEditControl);
  if (FEditControl) Control->SetParent(FEditControl);
  Control->SetControlStyle(Control->GetControlStyle() + TControlStyle{csReplicatable});
  Control->SetBounds(0, 0, 10, 17);
  Control->SetVisible(true);
  // Makes the control opaque, so SetTransparent adds csOpaque to its style.
  Control->SetTransparent(false);
  return Control;
}

TBasicAction* TEditButtonKv::GetAction() const { return FActionLink ? FActionLink->GetAction() : nullptr; }

// Null drops the link and leaves the values taken from the action in place. Otherwise an existing
// link is reused for the new action.
void TEditButtonKv::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink.reset(GetActionLinkClass().Create(this));
  FActionLink->SetAction(Value);
  FActionLink->SetOnChange({this, &TEditButtonKv::DoActionChange});
  // An action that is still loading must not overwrite what was read for the button, so just the
  // defaults are filled in that case.
  ActionChange(Value, Value->GetComponentState().Contains(csLoading));
}

void TEditButtonKv::DoActionChange(TObject* Sender) { ActionChange(Sender, false); }

// With CheckDefaults, a value is taken from the action while the button still has the neutral one:
// an empty hint is filled, the hint "Find" stays. Enabled and Visible are taken just while they
// are true, so a false one is kept. Without CheckDefaults all four are copied.
void TEditButtonKv::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* A = dynamic_cast<TCustomAction*>(Sender);
  if (!A) return;
  if (!CheckDefaults || FEnabled) SetEnabled(A->GetEnabled());
  if (!CheckDefaults || FHint.empty()) SetHint(A->GetHint());
  if (!CheckDefaults || FShortCut == 0) SetShortCut(A->GetShortCut());
  if (!CheckDefaults || GetVisible()) SetVisible(A->GetVisible());
}

void TEditButtonKv::SetDefaultAction(bool Value) {
  FDefaultAction = Value;
  // Remembers that the value was set on purpose, even when it equals what it was before.
  FDefaultActionAssigned = true;
}

TPopupMenu* TEditButtonKv::GetDropdownMenu() const { return FDropdownMenu; }

void TEditButtonKv::SetDropdownMenu(TPopupMenu* Value) {
  if (FDropdownMenu == Value) return;
  FDropdownMenu = Value;
  Changed();
}

void TEditButtonKv::SetDropDownFormParams(TDropDownFormCallParamsKv* Value) { GetDropDownFormParams()->Assign(Value); }

void TEditButtonKv::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  // Marks the notice as concerning Enabled alone while Changed runs. The destructor clears the
  // flag again, also when a listener throws; a flag left set would mislabel the next change.
  struct TAnnouncing {
    bool& Flag;
    ~TAnnouncing() { Flag = false; }
  } Announcing{FEnabledChangeOnly = true};
  Changed();
}

// While the value follows the action it is not written to the form, since the action supplies it
// again on loading. The hint, shortcut and visible checks work alike.
bool TEditButtonKv::IsEnabledStored() const { return !(FActionLink && FActionLink->IsEnabledLinked()); }

// Copies the bitmap into the button's own and reports a change without comparing, so assigning the
// same picture still notifies.
void TEditButtonKv::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Changed();
}

void TEditButtonKv::SetHint(const String& Value) {
  if (FHint == Value) return;
  FHint = Value;
  Changed();
}

bool TEditButtonKv::IsHintStored() const { return !(FActionLink && FActionLink->IsHintLinked()); }

// Copies the settings; the button keeps its own images object, and the notices come from the
// setters that Assign uses.
void TEditButtonKv::SetImages(TEditButtonImagesKv* Value) { FImages->Assign(Value); }

void TEditButtonKv::SetNumGlyphs(Integer Value) {
  // Later code divides the bitmap width by this number, so 0 becomes 1, and 9 becomes 4.
  Value = std::clamp(Value, 1, 4);
  if (FNumGlyphs == Value) return;
  FNumGlyphs = Value;
  Changed();
}

// Reports no change, unlike the setters that affect how the button looks.
void TEditButtonKv::SetShortCut(TShortCut Value) { FShortCut = Value; }

bool TEditButtonKv::IsShortCutStored() const { return !(FActionLink && FActionLink->IsShortCutLinked()); }

void TEditButtonKv::SetStyle(TEditButtonStyleKv Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}

void TEditButtonKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

bool TEditButtonKv::IsVisibleStored() const { return !(FActionLink && FActionLink->IsVisibleLinked()); }

void TEditButtonKv::SetWidth(Integer Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

// Until a value is assigned, the default is asked for at each read, so a change in the
// collection's owner shows through at once.
TEditButtonDrawBackTimeKv TEditButtonKv::GetDrawBackTime() const {
  return FDrawBackTimeAssigned ? FDrawBackTime : DefaultDrawBackTime();
}

void TEditButtonKv::SetDrawBackTime(TEditButtonDrawBackTimeKv Value) {
  // Setting the value that is the current default still counts as a change the first time, because
  // the button stops following the default from then on.
  if (FDrawBackTimeAssigned && FDrawBackTime == Value) return;
  FDrawBackTime = Value;
  FDrawBackTimeAssigned = true;
  Changed();
}

// True freezes the current default as the button's own value; false lets the button follow the
// default again. Repeating the present setting does nothing.
void TEditButtonKv::SetDrawBackTimeStored(bool Value) {
  if (Value && !FDrawBackTimeAssigned) {
    FDrawBackTime = DefaultDrawBackTime();
    FDrawBackTimeAssigned = true;
    Changed();
  } else if (!Value && FDrawBackTimeAssigned) {
    FDrawBackTimeAssigned = false;
    Changed();
  }
}

TEditButtonDrawBackTimeKv TEditButtonKv::DefaultDrawBackTime() const {
  if (auto* Buttons = dynamic_cast<TEditButtonsKv*>(GetCollection())) return Buttons->DefaultDrawBackTime();
  return edbtAlwaysKv;
}

void TEditButtonKv::SetOnClick(const TButtonClickEventKv& Value) {
  if (FOnClick == Value) return;
  FOnClick = Value;
  Changed();
}

void TEditButtonKv::SetOnDown(const TEditButtonDownEventKv& Value) {
  if (FOnDown == Value) return;
  FOnDown = Value;
  Changed();
}

// ---- TDropDownEditButtonKv, TVisibleEditButtonKv --------------------------------------------------

namespace {
// The shortcut value is the Alt flag 32768 plus the key code 40 of the down arrow.
constexpr TShortCut AltDownShortCut = 32808;  // Alt+Down
}

// The declared default must equal what the constructors set. The default is left out when saving,
// so a mismatch would bring the button back with another shortcut.
PUBLISHED_DEF(TDropDownEditButtonKv) { PROP(ShortCut).Stored(&TEditButtonKv::IsShortCutStored).Default(AltDownShortCut); }

TDropDownEditButtonKv::TDropDownEditButtonKv(TCollection* Collection) : TEditButtonKv(Collection) {
  FShortCut = AltDownShortCut;
}

TDropDownEditButtonKv::TDropDownEditButtonKv(TWinControl* EditControl) : TEditButtonKv(EditControl) {
  FShortCut = AltDownShortCut;
}

// Both defaults repeat what the constructors below assign, and the two places must change
// together.
PUBLISHED_DEF(TVisibleEditButtonKv) {
  PROP(ShortCut).Stored(&TEditButtonKv::IsShortCutStored).Default(AltDownShortCut);
  PROP(Visible).Stored(&TEditButtonKv::IsVisibleStored).Default(true);
}

TVisibleEditButtonKv::TVisibleEditButtonKv(TCollection* Collection) : TEditButtonKv(Collection) {
  FShortCut = AltDownShortCut;
  FVisible = true;
}

TVisibleEditButtonKv::TVisibleEditButtonKv(TWinControl* EditControl) : TEditButtonKv(EditControl) {
  FShortCut = AltDownShortCut;
  FVisible = true;
}

// ---- TEditButtonsKv -------------------------------------------------------------------------------

TEditButtonsKv::TEditButtonsKv(TPersistent* Owner, TEditButtonClassKv ItemClass)
    : TCollection(TCollectionItemClass(TClass(ItemClass))), FOwner(Owner) {}

// The owner decides when it offers the interface. A missing owner or one without the interface
// gives a background that is always drawn.
TEditButtonDrawBackTimeKv TEditButtonsKv::DefaultDrawBackTime() {
  IEditButtonsOwnerKv* Owner = nullptr;
  if (FOwner && Supports(FOwner, Owner)) return Owner->GetEditButtonDrawBackTime();
  return edbtAlwaysKv;
}

// Item is the button that changed, or null when the collection changed as a whole; the handler
// receives it as the sender.
void TEditButtonsKv::Update(TCollectionItem* Item) {
  inherited::Update(Item);
  DoEvent(FOnChanged, Item);
}

// ---- TEditButtonControlKv -------------------------------------------------------------------------

TEditButtonControlKv::TEditButtonControlKv(TComponent* AOwner)
    : TSpeedButtonKv(AOwner), FImages(std::make_unique<TButtonImagesKv>()) {
  SetParentColor(true);
}

TEditButtonControlKv::~TEditButtonControlKv() = default;

// Pictures lent from outside replace the control's own. The result is not null in either case, and
// DrawImages relies on that.
TButtonImagesKv* TEditButtonControlKv::GetActiveButtonImages() {
  return FExternalImages ? static_cast<TButtonImagesKv*>(FExternalImages) : FImages.get();
}

// Takes all three values at once, so a combined change causes one repaint instead of three.
void TEditButtonControlKv::SetState(TButtonStateKv NewState, bool IsActive, Integer ButtonNum) {
  if (FState == NewState && FActive == IsActive && FButtonNum == ButtonNum) return;
  FState = NewState;
  FActive = IsActive;
  FButtonNum = ButtonNum;
  Invalidate();
}

void TEditButtonControlKv::SetStyle(TEditButtonStyleKv Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

void TEditButtonControlKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  Invalidate();
}

void TEditButtonControlKv::SetDrawBackTime(TEditButtonDrawBackTimeKv Value) {
  if (FDrawBackTime == Value) return;
  FDrawBackTime = Value;
  Invalidate();
}

void TEditButtonControlKv::SetAlwaysDown(bool Value) {
  FAlwaysDown = Value;
  // DefaultPaint shows the part named by FButtonNum as pressed, and 0 would look released even
  // with the flag set. Part 1 is the whole of a plain button.
  FButtonNum = Value ? 1 : 0;
}

// MouseUp raises the flag for a release that must not count, since the inherited handler would
// otherwise click.
void TEditButtonControlKv::Click() {
  if (!FNoDoClick) inherited::Click();
}

// The handler gets true for part 1, which is the upper half or a whole plain button, and false for
// the lower half.
void TEditButtonControlKv::EditButtonDown(Integer ButtonNum, bool& AutoRepeat) {
  bool Handled = false;
  if (FOnDown) FOnDown(this, ButtonNum == 1, AutoRepeat, Handled);
}

// Themed buttons light up under the mouse; classic ones follow the active flag that is set from
// outside.
bool TEditButtonControlKv::IsHotOrActive() { return ThemesEnabledKv() ? FMouseInControl : FActive; }

// Answers 1 for the upper half, 2 for the lower, and 0 when nothing is pressed. An odd height
// leaves a dead row between them: at height 17 a half is 8, rows 0 to 7 give 1, row 8 gives 0 and
// rows 9 to 16 give 2.
Integer TEditButtonControlKv::ButtonNumAt(Integer Y) const {
  if (FState != bsPressedKv) return 0;
  if (!IsUpDownEditButtonStyle(FStyle)) return 1;
  Integer Half = FHeight / 2;
  if (Y < Half) return 1;
  if (Y >= FHeight - Half) return 2;
  return 0;
}

void TEditButtonControlKv::UpdateDownButtonNum(Integer Y) {
  Integer Num = ButtonNumAt(Y);
  if (Num == FButtonNum) return;
  FButtonNum = Num;
  Invalidate();
}

// A timer separate from the base class's repeat timer, created on first use and owned by the
// control. Starting it again at the same interval does not delay the next tick.
void TEditButtonControlKv::StartTimer(Cardinal Interval) {
  if (!FTimer) {
    FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer({this, &TEditButtonControlKv::TimerTick});
  }
  if (FTimer->GetEnabled() && FTimer->GetInterval() == Interval) return;
  FTimer->SetEnabled(false);
  FTimer->SetInterval(Interval);
  FTimer->SetEnabled(true);
}

void TEditButtonControlKv::StopTimer() {
  if (FTimer) FTimer->SetEnabled(false);
}

void TEditButtonControlKv::TimerTick(TObject*) {
  bool AutoRepeat = IsUpDownEditButtonStyle(FStyle);
  // The press has slid off its half or off the button. The timer keeps running, so the repeat
  // picks up again when the state returns to pressed.
  if (FState != bsPressedKv) return;
  if (FTimer->GetInterval() == ButtonRepeatFirstDelayKv) FTimer->SetInterval(ButtonRepeatIntervalKv);
  TDispatchScope Scope(this);
  EditButtonDown(FButtonNum, AutoRepeat);
  // The handler can end the repeating by clearing AutoRepeat; a control freed by the handler must
  // not be touched any more.
  if (!Scope.Deleted() && !AutoRepeat) StopTimer();
}

void TEditButtonControlKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button != mbLeft) {
    inherited::MouseDown(Button, Shift, X, Y);
    return;
  }
  bool AutoRepeat = IsUpDownEditButtonStyle(FStyle);
  TDispatchScope Scope(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (Scope.Deleted()) return;
  // Needs the pressed state set by the inherited handler, because ButtonNumAt answers 0 without
  // it.
  UpdateDownButtonNum(Y);
  EditButtonDown(FButtonNum, AutoRepeat);
  if (Scope.Deleted()) return;
  if (AutoRepeat) StartTimer(ButtonRepeatFirstDelayKv);
}

void TEditButtonControlKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TDispatchScope Scope(this);
  inherited::MouseMove(Shift, X, Y);
  if (Scope.Deleted()) return;
  // Sliding into the other half of an up/down pair idles the repeat until the mouse comes back.
  if (!GetMouseCapture() || !IsUpDownEditButtonStyle(FStyle) || FState != bsPressedKv) return;
  // FButtonNum keeps the half that was pressed first. The inherited handler sets the state to
  // pressed again when the pointer moves inside the button, so coming back to that half needs no
  // code here. The middle row of an odd height belongs to neither half and does not idle the
  // repeat.
  Integer Half = FHeight / 2;
  if ((FButtonNum == 1 && Y >= FHeight - Half) || (FButtonNum == 2 && Y < Half)) {
    FState = bsNormalKv;
    Invalidate();
  }
}

// A release away from the half that was pressed must not click. The inherited handler just looks
// at the whole button, so the click is held back by a flag while it runs.
void TEditButtonControlKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TDispatchScope Scope(this);
  if (IsUpDownEditButtonStyle(FStyle) && FState != bsPressedKv) {
    FNoDoClick = true;
    try {
      inherited::MouseUp(Button, Shift, X, Y);
    } catch (...) {
      // The flag must not survive an error, or later clicks would be swallowed. When the control
      // is already gone there is no flag to reset.
      if (!Scope.Deleted()) FNoDoClick = false;
      throw;
    }
    if (Scope.Deleted()) return;
    FNoDoClick = false;
  } else {
    inherited::MouseUp(Button, Shift, X, Y);
    if (Scope.Deleted()) return;
  }
  // After a left release the state is no longer pressed, so the part becomes 0 and the button is
  // drawn up again.
  UpdateDownButtonNum(Y);
  StopTimer();
}

void TEditButtonControlKv::CMMouseEnter(TCMMouseEnter& Message) {
  inherited::Dispatch(&Message);
  // The themed look depends on the hover flag itself, so the control repaints even where the state
  // stays the same. The leave handler does so for the same reason.
  Invalidate();
}

void TEditButtonControlKv::CMMouseLeave(TCMMouseLeave& Message) {
  inherited::Dispatch(&Message);
  Invalidate();
}

void TEditButtonControlKv::DrawImages(TCanvas* Canvas, const TRect& Rect) {
  TButtonImagesKv* Images = GetActiveButtonImages();
  Integer Index = Images->GetStateIndex(FState);
  TCustomImageList* List = Index >= 0 ? Images->GetStateImages(FState) : nullptr;
  if (!List) return;
  // A pressed button shows its picture one pixel lower and further right.
  Integer Shift = FButtonNum > 0 ? 1 : 0;
  TRect R(Rect.Left + Shift, Rect.Top + Shift, Rect.Right + Shift, Rect.Bottom + Shift);
  DrawImageInRect(List, nullptr, Canvas, R, Index, 0, 0, taCenter, Rect, 1.0, IsEnabledWithParents());
}

void TEditButtonControlKv::DefaultPaint() {
  TCanvas* C = GetCanvas();
  TRect R(0, 0, FWidth, FHeight);
  bool Pressed = FState == bsPressedKv;
  // A button held down for its open drop-down is drawn down too.
  Integer PaintNum = (Pressed || FAlwaysDown) ? FButtonNum : 0;
  // The ground is drawn on demand, while hot or pressed, or in any case under a glyph button that
  // has a bitmap of its own.
  bool DrawBack = FDrawBackTime == edbtAlwaysKv ||
                  (FDrawBackTime == edbtWhenHotKv && (FMouseInControl || Pressed)) ||
                  (FStyle == ebsGlyphKv && !GetGlyph()->GetEmpty());
  if (FStyle != ebsGlyphKv) {
    C->GetBrush()->SetStyle(bsSolid);
    C->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
    C->FillRect(R);
    PaintButtonControlKv(C, R, clWindow, DrawStyleOf(FStyle), PaintNum, GetFlat(), IsHotOrActive(),
                         IsEnabledWithParents(), cbUnchecked, 1.0, DrawBack);
    return;
  }
  bool ClassicFlat = !ThemesEnabledKv() && GetFlat();
  HRGN Saved = nullptr;
  // The outer pixel row is shut off, so the ground and the picture cannot paint over the frame
  // that is drawn last.
  if (ClassicFlat) Saved = SetClipRectKv(C, TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1));
  EraseWithParentBackground(this, C, R);
  if (DrawBack) DrawButtonBackgroundKv(C, R, clNone, IsEnabledWithParents(), IsHotOrActive(), GetFlat(), PaintNum > 0);
  // The normal list decides between image lists and the bitmap: without it the foreground painter
  // runs, even if another state has a list.
  if (GetActiveButtonImages()->GetNormalImages()) {
    DrawImages(C, R);
  } else {
    TRect PaintRect = R;
    Integer Shift = PaintNum > 0 ? 1 : 0;
    PaintForeground(PaintRect, TPoint(Shift, Shift), PushButtonDetails(IsEnabledWithParents() ? FState : bsDisabledKv));
  }
  if (!ClassicFlat) return;
  // Must come before the frame is drawn, since the frame lies in the very row that was clipped
  // away.
  RestoreClipRgnKv(C, Saved);
  C->RequiredState(TCanvasState{csHandleValid});
  if (IsHotOrActive()) {
    RECT WR = WinRect(R);
    ::DrawEdge(C->GetHandle(), &WR, PaintNum > 0 ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  } else {
    C->GetBrush()->SetStyle(bsSolid);
    // An idle flat button gets a frame in the parent's colour, which makes its border disappear
    // into the surroundings.
    C->GetBrush()->SetColor(GetParent() ? GetParent()->GetColor() : GetColor());
    C->FrameRect(R);
  }
}
