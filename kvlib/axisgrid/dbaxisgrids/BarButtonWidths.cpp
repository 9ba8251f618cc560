// The widths a bar's edit and cell buttons take in a cell and in the in-place editor, and the
// height of the editor's buttons.

#include <algorithm>

#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace barbuttonwidthskv {

// Works out how much of a cell's width a bar's buttons take and how tall the editor's buttons are.
// Every width goes through EditButtonWidth, and hidden buttons take no width. The sums must match
// what is drawn, since text areas, link areas and hints are narrowed by them.
bool FlatWithoutThemes(TCustomDBAxisGridKv* Grid) { return Grid && Grid->GetFlat() && !ThemesEnabledKv(); }

Integer SideButtonsWidth(TAxisBarKv* Bar, TEditButtonHorzPlacementKv Placement) {
  TCellButtonsKv* Buttons = Bar->GetCellButtons();
  Integer W = 0;
  for (Integer I = 0; I < Buttons->GetCount(); ++I) {
    TCellButtonKv* B = Buttons->GetCellButton(I);
    if (B->GetVisible() && B->GetHorzPlacement() == Placement) W += Bar->EditButtonWidth(B);
  }
  return W;
}

}  // namespace barbuttonwidthskv

// A width set on the button wins, with 0 meaning automatic: the flat default, one more without
// themes, or the system scroll bar's width in a grid that is not flat.
Integer TAxisBarKv::EditButtonWidth(TEditButtonKv* Button) {
  if (Button->GetWidth() != 0) return Button->GetWidth();
  if (FGrid && FGrid->GetFlat()) return DefaultFlatButtonWidth + (ThemesEnabledKv() ? 0 : 1);
  return GetSystemMetrics(SM_CXVSCROLL);
}

Integer TAxisBarKv::GetMainEditButtonWidth() { return EditButtonWidth(GetEditButton()); }

Integer TAxisBarKv::EditButtonsWidth() {
  Integer W = GetEditButton()->GetVisible() ? GetMainEditButtonWidth() : 0;
  // In a flat grid without themes each additional button takes one more pixel; the main button
  // does not.
  bool Extra = barbuttonwidthskv::FlatWithoutThemes(FGrid);
  TAxisBarEditButtonsKv* Buttons = GetEditButtons();
  for (Integer I = 0; I < Buttons->GetCount(); ++I) {
    TEditButtonKv* B = Buttons->GetItem(I);
    if (B->GetVisible()) W += EditButtonWidth(B) + (Extra ? 1 : 0);
  }
  return W;
}

Integer TAxisBarKv::GetCellEditorLeftMargin() { return barbuttonwidthskv::SideButtonsWidth(this, ebhpLeftKv); }
Integer TAxisBarKv::GetCellEditorRightMargin() { return barbuttonwidthskv::SideButtonsWidth(this, ebhpRightKv); }

Integer TAxisBarKv::CalcInplaceEditorButtonHeight() {
  Integer GridHeight = FGrid ? FGrid->GetInplaceEditorButtonHeight() : 0;
  TAxisBarEditButtonsKv* Edits = GetEditButtons();
  TCellButtonsKv* Cells = GetCellButtons();
  bool AnyWidth = GetEditButton()->GetWidth() != 0;
  for (Integer I = 0; I < Edits->GetCount() && !AnyWidth; ++I) AnyWidth = Edits->GetItem(I)->GetWidth() != 0;
  for (Integer I = 0; I < Cells->GetCount() && !AnyWidth; ++I) AnyWidth = Cells->GetItem(I)->GetWidth() != 0;
  // With automatic widths throughout, the grid's own height applies.
  if (!AnyWidth) return GridHeight;

  bool Any = false;
  Integer Smallest = 0;
  auto Take = [&](TEditButtonKv* B) {
    // A set width gives a height of one and a half times itself: 20 gives 30.
    Integer H = B->GetWidth() != 0 ? Integer(RoundEvenKv(B->GetWidth() * 3 / 2.0)) : GridHeight;
    Smallest = Any ? std::min(Smallest, H) : H;
    Any = true;
  };
  if (GetEditButton()->GetVisible()) Take(GetEditButton());
  for (Integer I = 0; I < Edits->GetCount(); ++I) Take(Edits->GetItem(I));
  for (Integer I = 0; I < Cells->GetCount(); ++I) Take(Cells->GetItem(I));
  // The smallest height counts, but never below the grid's: with a grid height of 17, a width of
  // 10 gives 15 and so 17.
  if (!Any || Smallest < GridHeight) return GridHeight;
  return std::min(Smallest, GetDefaultRowHeight());
}
