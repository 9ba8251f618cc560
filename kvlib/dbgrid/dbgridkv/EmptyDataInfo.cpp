/*
 * Shows a message in the middle of a grid's data area while its open dataset has no records, and
 * keeps the message's text, font and on/off state. Showing decides whether the message is due;
 * PaintEmptyDataInfo does not ask it, so a caller has to do so first. Painting takes its text from
 * EffectiveText and its place from GetDrawRect. The font follows the grid's until somebody changes
 * it, and FFontUpdating tells the object's own font changes from such outside ones.
 */
#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

String GridEmptyDataInfoDefaultText;

TGridEmptyDataInfoKv::TGridEmptyDataInfoKv(TCustomDBGridKv* AGrid) : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  if (FGrid) FFont->Assign(FGrid->GetFont());
  FFont->SetColor(clGray);
  // The notice is connected last. Otherwise copying the grid's font and setting the grey colour
  // would already reach FontChanged and clear FParentFont.
  FFont->SetOnChange({this, &TGridEmptyDataInfoKv::FontChanged});
}

TGridEmptyDataInfoKv::~TGridEmptyDataInfoKv() = default;

TPersistent* TGridEmptyDataInfoKv::GetOwner() { return FGrid; }

void TGridEmptyDataInfoKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridEmptyDataInfoKv*>(Source)) {
    FActive = S->FActive;
    // Setting the font clears FParentFont through the change notice, so the flag is copied after
    // it. A source that follows its grid's font hands over the flag but not the font.
    if (!S->FParentFont) SetFont(S->FFont.get());
    FParentFont = S->FParentFont;
    FText = S->FText;
    if (FGrid) FGrid->Invalidate();
    return;
  }
  TPersistent::Assign(Source);
}

// Reached by SetFont and also by direct changes to the object GetFont returns, so either one
// detaches the font from the grid's.
void TGridEmptyDataInfoKv::FontChanged(TObject*) {
  if (FFontUpdating) return;
  FParentFont = false;
  if (FGrid) FGrid->Invalidate();
}

String TGridEmptyDataInfoKv::EffectiveText() const {
  if (!FText.empty()) return FText;
  if (!GridEmptyDataInfoDefaultText.empty()) return GridEmptyDataInfoDefaultText;
  return KvLibLanguageConsts()->GetNoDataKv();
}

// A missing data source or dataset and a closed dataset all answer false, and emptiness is asked
// only of an open dataset.
bool TGridEmptyDataInfoKv::Showing() {
  if (!FActive || !FGrid || EffectiveText().empty()) return false;
  TDataSource* Source = FGrid->GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  return DataSet && DataSet->GetActive() && DataSet->IsEmpty();
}

void TGridEmptyDataInfoKv::GetDrawRect(TRect& ADrawRect) {
  ADrawRect = TRect();
  if (!FGrid) return;
  TCanvas* Canvas = FGrid->GetCanvas();
  const String Text = EffectiveText();
  // TextExtent measures with the canvas font, so the message's font has to be selected first.
  Canvas->SetFont(FFont.get());
  TSize Size = Canvas->TextExtent(Text);
  Size.cy += 2;
  TGridAxisDataKv* Horz = FGrid->GetHorzAxis();
  TGridAxisDataKv* Vert = FGrid->GetVertAxis();
  // Taking the frozen length off the fixed boundary counts frozen columns and rows as data area.
  // With a boundary of 120 and 80 pixels frozen, the area starts at 120 - 80 + 10 = 50.
  const TRect Area(Horz->GetFixedBoundary() - Horz->GetFrozenLen() + 10, Vert->GetFixedBoundary() - Vert->GetFrozenLen() + 10,
                   Horz->GetContraStart() - 10, Vert->GetContraStart() - 10);
  // Text wider than the area is wrapped to the area's width. DT_CALCRECT only measures, leaving
  // the height in R.bottom, and a grid narrower than the margins counts as width 0, not a negative
  // one.
  if (Area.Width() < Size.cx) {
    RECT R{0, 0, std::max(Area.Width(), 0), 0};
    DrawTextW(Canvas->GetHandle(), Text.c_str(), Integer(Length(Text)), &R,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_CENTER);
    Size.cx = std::max(Area.Width(), 0);
    Size.cy = R.bottom - R.top;
  }
  ADrawRect.Left = Area.Left + (Area.Width() - Size.cx) / 2;
  ADrawRect.Top = Area.Top + (Area.Height() - Size.cy) / 2;
  ADrawRect.Right = ADrawRect.Left + Size.cx;
  ADrawRect.Bottom = ADrawRect.Top + Size.cy;
}

void TGridEmptyDataInfoKv::PaintEmptyDataInfo() {
  if (!FGrid) return;
  TCanvas* Canvas = FGrid->GetCanvas();
  const String Text = EffectiveText();
  TRect R;
  GetDrawRect(R);
  // GetDrawRect is virtual, and an override need not leave this font on the canvas.
  Canvas->SetFont(FFont.get());
  InflateRect(R, 5, 5);
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(FGrid->GetColor()));
  WriteTextKv(Canvas, R, true, 0, 0, Text, 2, 1, true, false, 0, 0, 0, false);
  if (FGrid->GetOptionsKv().Contains(dghExtendVertLines)) {
    TRect Frame = R;
    InflateRect(Frame, 1, 1);
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(MixColors(FFont->GetColor(), FGrid->GetColor(), 192)));
    Canvas->FrameRect(Frame);
  }
}

void TGridEmptyDataInfoKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (FGrid) FGrid->Invalidate();
}

void TGridEmptyDataInfoKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  // The flag is set before the refresh, which does nothing while it is false. Switching it off
  // therefore keeps the font as it stands.
  FParentFont = Value;
  RefreshDefaultFont();
  if (FGrid) FGrid->Invalidate();
}

void TGridEmptyDataInfoKv::RefreshDefaultFont() {
  if (!FParentFont || !FGrid) return;
  // Each setter below can fire FontChanged, which would clear FParentFont. The flag is reset on an
  // exception too, or later font changes would go unnoticed.
  FFontUpdating = true;
  try {
    TFont* GridFont = FGrid->GetFont();
    FFont->SetSize(GridFont->GetSize());
    FFont->SetName(GridFont->GetName());
    FFont->SetCharset(GridFont->GetCharset());
  } catch (...) {
    FFontUpdating = false;
    throw;
  }
  FFontUpdating = false;
}

void TGridEmptyDataInfoKv::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  if (FGrid) FGrid->Invalidate();
}

PUBLISHED_DEF(TGridEmptyDataInfoKv) {
  PROP(Active).Default(false);
  // The font is written only while ParentFont is off; otherwise it is taken from the grid.
  PROP(Font).Stored(&TGridEmptyDataInfoKv::IsFontStored);
  PROP(ParentFont).Default(true);
  PROP(Text);
}
