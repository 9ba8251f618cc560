/*
 * Keeps the look and place of the grid's filter row and finds the filter button inside a title
 * cell. Settings left at their default are worked out from the grid on each read, so they follow
 * its font, colours and column defaults. Setters that affect geometry go through Relayout, while
 * those that affect painting just invalidate the grid. Hit testing runs from TitleFilterButtonHit
 * through CheckTitleFilterButtonHit, which settles the column and its cell, to FilterButtonRect,
 * which places the button and tests the point.
 */
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"

#include <algorithm>
#include <cmath>

#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

TSTDBGridKvFilter::TSTDBGridKvFilter(TCustomDBGridKv* AGrid) : FFont(std::make_unique<TFont>()), FGrid(AGrid) {
  // The first copy is made before the change handler is attached; otherwise it would count as a
  // font change and start a relayout from within the constructor.
  if (TFont* Default = DefaultFont()) FFont->Assign(Default);
  FFont->SetOnChange({this, &TSTDBGridKvFilter::FontChanged});
}

TSTDBGridKvFilter::~TSTDBGridKvFilter() = default;

TPersistent* TSTDBGridKvFilter::GetOwner() { return FGrid; }

// Copies visibility and the local flag, through their setters, so hiding the row this way also
// ends filter editing. Fonts, colours and sizes stay those of the target.
void TSTDBGridKvFilter::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TSTDBGridKvFilter*>(Source)) {
    SetVisible(S->FVisible);
    SetLocal(S->FLocal);
    return;
  }
  TPersistent::Assign(Source);
}

TFont* TSTDBGridKvFilter::DefaultFont() { return FGrid ? FGrid->GetFont() : nullptr; }

void TSTDBGridKvFilter::FontChanged(TObject*) {
  // GetFont writes to the font while merely reading it. Without this guard that write would end
  // the parent font and start a layout from inside a getter.
  if (FFontUpdating) return;
  // A change made while the grid loads, or while it changes fonts itself, is not the user's choice
  // and leaves the parent font on.
  if (!FGrid || (!FGrid->GetLoading() && !FGrid->FSelfChangingFooterFont)) FParentFont = false;
  Relayout();
}

// The filter row is told apart from the data by its blue text, unless a visual style paints it.
TFont* TSTDBGridKvFilter::GetFont() {
  // While the parent font is on, the grid's font is copied afresh on each call, so the grid need
  // not push its changes here. The result is this object's own font, not one for the caller to
  // free.
  TFont* Default = DefaultFont();
  if (FParentFont && Default && Default != FFont.get()) {
    FFontUpdating = true;
    try {
      FFont->Assign(Default);
      if (!IsCustomStyleActiveKv()) FFont->SetColor(clBlue);
    } catch (...) {
      FFontUpdating = false;
      throw;
    }
    FFontUpdating = false;
  }
  return FFont.get();
}

TColor TSTDBGridKvFilter::GetColor() {
  if (FColor != clDefault || !FGrid) return FColor == clDefault ? clWindow : FColor;
  return MixColors(clWindow, FGrid->GetFixedColor(), 8);
}

TColor TSTDBGridKvFilter::GetHorzLineColor() {
  // Without a grid the answer is clDefault itself, whereas GetColor falls back to clWindow.
  if (FHorzLineColor != clDefault || !FGrid) return FHorzLineColor;
  return FGrid->GetGridLineParams()->GetDarkColor();
}

TColor TSTDBGridKvFilter::GetVertLineColor() {
  if (FVertLineColor != clDefault || !FGrid) return FVertLineColor;
  return FGrid->GetGridLineParams()->GetDarkColor();
}

void TSTDBGridKvFilter::SetDataSetFilterEventNeeded(bool Value) {
  if (FDataSetFilterEventNeeded == Value) return;
  FDataSetFilterEventNeeded = Value;
  if (FGrid) FGrid->UpdateSearchFilterState();
}

// Tests conditions, not visibility: a condition on a column that shows no filter still makes the
// result false, and either operator is enough.
bool TSTDBGridKvFilter::IsEmpty() {
  if (!FGrid) return true;
  TDBGridColumnsKv* Columns = FGrid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    const TSTFilterExpressionKv& E = Columns->GetColumn(I)->GetSTFilter()->Expression();
    if (E.Operator1 != foNon || E.Operator2 != foNon) return false;
  }
  return true;
}

// An explicit line count or height goes first. Otherwise a font of the grid's size takes the
// standard row height, and another size is measured: a text height of 16 with an interlinear of 4
// gives 20.
Integer TSTDBGridKvFilter::RowFullRowHeight() {
  if (!FGrid) return 0;
  TFont* Font = GetFont();
  if (FRowLines != 0 || FRowHeight != 0) return FGrid->CalcLinesHeight(Font, FRowLines, FRowHeight);
  TFont* Default = DefaultFont();
  if (Default && Font->GetSize() == Default->GetSize()) return FGrid->GetStdDefaultRowHeight();
  TCanvas* Canvas = FGrid->GetCanvas();
  // Before the grid's canvas has a handle, the screen canvas measures in its place.
  if (!Canvas->HandleAllocated()) Canvas = ScreenCanvasKv();
  Canvas->SetFont(Font);
  return Canvas->TextHeight(L"Wg") + FGrid->GetInterlinear();
}

void TSTDBGridKvFilter::UpdateInplaceEditorButtonHeight() {
  if (!FGrid) return;
  FInplaceEditorButtonHeight = TCustomDBGridKv::InplaceEditorButtonHeightFor(
      RowFullRowHeight(), FGrid->GetInplaceEditorButtonWidth(), FGrid->GetFlat());
}

void TSTDBGridKvFilter::Relayout() {
  if (FGrid) FGrid->LayoutChanged();
}

void TSTDBGridKvFilter::SetColor(TColor Value) {
  FColor = Value;
  if (FGrid) FGrid->Invalidate();
}

TEditButtonDrawBackTimeKv TSTDBGridKvFilter::GetFilterButtonDrawBackTime() {
  if (FFilterButtonDrawBackTimeStored || !FGrid) return FFilterButtonDrawBackTime;
  return FGrid->GetColumnDefValues()->GetEditButtonDrawBackTime();
}

void TSTDBGridKvFilter::SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeKv Value) {
  FFilterButtonDrawBackTimeStored = true;
  FFilterButtonDrawBackTime = Value;
  if (FGrid) FGrid->Invalidate();
}

// Switching in either direction takes the value anew from the column defaults, so a value set
// earlier is not revived.
void TSTDBGridKvFilter::SetFilterButtonDrawBackTimeStored(bool Value) {
  if (FFilterButtonDrawBackTimeStored == Value) return;
  // The flag must be down before the getter is called, or the getter would return the old stored
  // value instead of the grid's default.
  FFilterButtonDrawBackTimeStored = false;
  FFilterButtonDrawBackTime = GetFilterButtonDrawBackTime();
  FFilterButtonDrawBackTimeStored = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeKv Value) {
  FFilterButtonDrawTime = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetHorzLineColor(TColor Value) {
  FHorzLineColor = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetVertLineColor(TColor Value) {
  FVertLineColor = Value;
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetInstantApply(bool Value) {
  // Even assigning the current value marks the property as set, so it is streamed.
  FIsInstantApplyStored = true;
  FInstantApply = Value;
}

void TSTDBGridKvFilter::SetLocation(TSTFilterLocationKv Value) {
  if (FLocation == Value) return;
  FLocation = Value;
  Relayout();
}

void TSTDBGridKvFilter::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  // Called for its side effect: switching on copies the grid's font at once, and switching off
  // keeps the last copy. The copy is silent, hence the repaint below.
  GetFont();
  if (FGrid) FGrid->Invalidate();
}

void TSTDBGridKvFilter::SetRowHeight(Integer Value) {
  FRowHeight = Value;
  Relayout();
}

void TSTDBGridKvFilter::SetRowLines(Integer Value) {
  // Checked before anything is stored, so if the check raises, the old count and layout remain.
  CheckDBGridKvLineCount(Value, L"Filter row line count");
  FRowLines = Value;
  Relayout();
}

void TSTDBGridKvFilter::SetVisible(bool Value) {
  if (FVisible == Value) return;
  // Left while the row still shows: a text its column refuses keeps both.
  if (!Value && FGrid) FGrid->StopFilterEditing();
  FVisible = Value;
  Relayout();
  if (FGrid && FGrid->GetEditorMode()) FGrid->InvalidateEditor();
}

PUBLISHED_DEF(TSTDBGridKvFilter) {
  // The stored colour is streamed, not the one GetColor works out. A default thus stays clDefault
  // in the form and goes on following the grid. The two line colours below do the same.
  PROP_RW(Color, GetStoredColor, SetColor).Idents(&IdentToColor, &ColorToIdent);
  PROP(FilterButtonDrawBackTime).NoDefault().Stored(&TSTDBGridKvFilter::GetFilterButtonDrawBackTimeStored);
  // Not streamed, since reading FilterButtonDrawBackTime back raises the flag through its setter.
  PROP(FilterButtonDrawBackTimeStored).Stored(false);
  PROP(FilterButtonDrawTime);
  PROP(Font).Stored(&TSTDBGridKvFilter::IsFontStored);
  PROP_RW(HorzLineColor, GetStoredHorzLineColor, SetHorzLineColor).Idents(&IdentToColor, &ColorToIdent);
  PROP(InstantApply).NoDefault().Stored(&TSTDBGridKvFilter::IsInstantApplyStored);
  PROP(Local);
  PROP(Location);
  PROP(ParentFont);
  PROP(RowHeight);
  PROP(RowLines);
  PROP_RW(VertLineColor, GetStoredVertLineColor, SetVertLineColor).Idents(&IdentToColor, &ColorToIdent);
  PROP(Visible);
}

// ---- The grid's title filter buttons ----------------------------------------------------------------

bool TCustomDBGridKv::FilterButtonRect(const TPoint& P, const TRect& ACellRect, TRect& ButtonRect) {
  // The scroll bar width is scaled to the current PPI with rounding: 17 at 144 gives 26.
  // ButtonRect is filled whether or not the point hits it.
  Integer Width = GetFlat() ? DefaultFlatButtonWidth + (ThemesEnabledKv() ? 0 : 1)
                            : MulDiv(GetSystemMetrics(SM_CXVSCROLL), GetCurrentPPI(), 96);
  TRect R = ACellRect;
  if (FOptionsKv.Contains(dghFixed3D)) R = TRect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  // The button takes at most half the cell, leaving room for the title: a 20 wide cell with the 3D
  // border has 18 inside, so the button gets 9.
  Width = std::min(Width, (R.Right - R.Left) / 2);
  if (UseRightToLeftAlignment())
    ButtonRect = TRect(R.Left, R.Top, R.Left + Width, R.Bottom);
  else
    ButtonRect = TRect(R.Right - Width, R.Top, R.Right, R.Bottom);
  const Integer Height = R.Bottom - R.Top;
  // In a taller cell the button keeps its height and is centred: a cell of 40 and a button of 18
  // put it 11 below the top. In a lower cell it fills the height.
  if (Height > FInplaceEditorButtonHeight) {
    ButtonRect.Top = R.Top + (Height - FInplaceEditorButtonHeight) / 2;
    ButtonRect.Bottom = ButtonRect.Top + FInplaceEditorButtonHeight;
  }
  return P.X >= ButtonRect.Left && P.X < ButtonRect.Right && P.Y >= ButtonRect.Top && P.Y < ButtonRect.Bottom;
}

// Returns 8 for a hit and 0 for none. Column and ACellRect go both ways: a column passed in is
// kept unless the row panel is active, nil means it is found from Cell.X, and the rectangle may be
// narrowed. Both may have changed even when the result is 0.
Integer TCustomDBGridKv::CheckTitleFilterButtonHit(const TGridCoord& Cell, const TPoint& P, TRect& ButtonRect,
                                                   TColumnKv*& Column, TRect& ACellRect) {
  if (!FOptions.Contains(dgTitles) || Cell.Y != 0 || Cell.X < FIndicatorOffset) return 0;
  if (!FSTFilter->GetVisible() || FSTFilter->GetLocation() != stflInTitleFilterKv) return 0;
  if (FGridRowPanel->GetActive()) {
    // The panel's title holds several columns: the button is the one of the column under the point.
    Column = RowPanelColumnAtPoint(P.X, P.Y, Cell.Y, true, &ACellRect);
    if (!Column) return 0;
  } else if (!Column) {
    Integer Index = GridColToDataCol(Cell.X);
    if (Index < 0 || Index >= GetColumns()->GetCount()) return 0;
    Column = GetColumns()->GetColumn(Index);
  }
  if (!Column->GetSTFilter()->GetVisible()) return 0;
  // Under a multi-level title the button belongs to the column's own lowest part, not the shared
  // headings above it. A cell from 0 to 60 with a leaf height of 20 gets its top moved to 40; the
  // maximum keeps a tall leaf from reaching above the cell.
  if (IsUseMultiTitle())
    for (const TLeafCol& L : FLeafFieldArr)
      if (L.FColumn == Column && L.FLeaf) ACellRect.Top = std::max(ACellRect.Top, ACellRect.Bottom - L.FLeaf->GetHeight());
  return FilterButtonRect(P, ACellRect, ButtonRect) ? 8 : 0;
}

TDBGridKvState TCustomDBGridKv::TitleFilterButtonHit(const TGridCoord& Cell, const TPoint& P, TColumnKv*& Column,
                                                     TRect& ACellRect) {
  // The button's place is needed just for the test and is dropped here. Column is read before it
  // is written, so the caller must set it, to nil if unknown.
  TRect ButtonRect;
  return CheckTitleFilterButtonHit(Cell, P, ButtonRect, Column, ACellRect) == 8 ? dgsTitleFilterButtonDown
                                                                                  : dgsNormal;
}

bool TCustomDBGridKv::CanSelectCell(Integer ACol, Integer ARow) {
  // Rows count from 0, so the filter row's index equals the number of title rows: with one title
  // row it is row 1. There a column without a visible filter refuses the cell. Cells outside the
  // data columns, and other rows, are left to the base class.
  if (GetFilterRowCount() > 0 && ARow == GetTitleRowCount()) {
    Integer Index = GridColToDataCol(ACol);
    if (Index >= 0 && Index < GetColumns()->GetCount() && !GetColumns()->GetColumn(Index)->GetSTFilter()->GetVisible())
      return false;
  }
  return TCustomDBAxisGridKv::CanSelectCell(ACol, ARow);
}
