// The data grid's painting of the space below the last row and right of the last column.

#include "kvlib/dbgrid/dbgridkv/EmptyArea.h"

#include "framework/DB.h"
#include "framework/GraphUtil.h"
#include "framework/Themes.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/axisgrid/DBSumLst.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/DataCells.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"

// A negative index means that axis has run out of cells. ACol 3 with ARow -1 is the space under
// column 3, while a row of 0 or more goes to the right-hand space, whatever ACol is. The corner,
// where both are negative, has neither a column nor a row to continue and is left to the base
// class.
void TCustomDBGridKv::FillEmptyArea(Integer ACol, Integer ARow, const TRect& ARect) {
  if (ACol < 0 && ARow < 0) {
    TCustomDBAxisGridKv::FillEmptyArea(ACol, ARow, ARect);
  } else if (ARow < 0) {
    FillEmptyAreaBelowRows(ACol, ARect);
  } else {
    FillEmptyAreaRightOfColumns(ARow, ARect);
  }
}

void TCustomDBGridKv::FillEmptyGradient(const TRect& ARect, TColor From, TColor To) {
  // One GDI gradient: a row-by-row fill costs a call per pixel row of the empty space. A
  // mirrored one-pixel column lands one pixel left of its rectangle.
  TRect R = ARect;
  // The shift cancels the mirrored offset. A line meant for pixels 40 to 41 is passed as 41 to 42
  // and lands on 40 again. Wider rectangles are passed unchanged.
  if (UseRightToLeftAlignment() && R.Width() == 1) {
    ++R.Left;
    ++R.Right;
  }
  GradientFillCanvas(GetCanvas(), From, To, R, gdVertical);
}

void TCustomDBGridKv::FillEmptyAreaBelowRows(Integer ACol, const TRect& ARect) {
  TCanvas* C = GetCanvas();
  TRect R = ARect;
  const bool Gradient = GetGridLineParams()->GetVertEmptySpaceStyle() == dessGradiendKv;
  // The space starts as plain grid colour. OwnColor turns true only for a column coloured
  // differently from the grid, and it decides below whether there is anything to fade from.
  TColor Fill = FInternalColor;
  bool OwnColor = false;
  if (TCustomGridKv::GetOptions().Contains(goExtendVertLinesKv)) {
    // The last row's cell supplies the visibility and colour of the lines. Without rows this is
    // -1, and the test before the Line calls then skips them.
    const Integer LastRow = GetRowCount() - 1;
    // A line of the last row's cell runs on down the space.
    auto Line = [&](TGridCellBorderTypeKv Border) {
      bool Visible = false, Extends = false;
      TColor Color = clNone;
      GetCellLineParams(ACol, LastRow, Border, Visible, Color, Extends);
      if (!Visible || R.Width() <= 0) return;
      const bool Right = Border == cbtRightKv;
      // The line is a strip one pixel wide at the edge of what is left of R. With R from 100 to
      // 180 the right line takes 179 to 180.
      TRect L(Right ? R.Right - 1 : R.Left, R.Top, Right ? R.Right : R.Left + 1, R.Bottom);
      Color = GetStyledSystemColor(Color);
      if (Gradient) {
        FillEmptyGradient(L, Color, FInternalColor);
      } else {
        C->GetBrush()->SetColor(Color);
        C->FillRect(L);
      }
      // Taking the strip out of R keeps the background fill at the end from painting over the
      // line, and puts a following line beside this one instead of on top of it.
      if (Right)
        --R.Right;
      else
        ++R.Left;
    };
    if (LastRow >= 0 && ACol < GetFullColCount()) {
      Line(cbtRightKv);
      // The column at index GetColCount() is the first one past the ordinary columns, so it gets a
      // left line as well as its right one.
      if (ACol == GetColCount()) Line(cbtLeftKv);
    }
    if (TColumnKv* Column = ColumnOfGridCol(ACol); Column && Column->TAxisBarKv::GetColor() != GetColor()) {
      Fill = GetStyledSystemColor(Column->TAxisBarKv::GetColor());
      OwnColor = true;
    }
  }
  // The lines may have used up the whole width. While a background picture shows, the plain colour
  // would hide it, so only a column with a fill of its own is painted over it.
  if (R.IsEmpty() || (IsBackgroundShowing() && Fill == FInternalColor)) return;
  // Without a colour of its own the column would fade from FInternalColor to the same colour, so a
  // solid fill does.
  if (Gradient && OwnColor) {
    FillEmptyGradient(R, Fill, FInternalColor);
  } else {
    C->GetBrush()->SetColor(Fill);
    C->FillRect(R);
  }
}

void TCustomDBGridKv::FillEmptyAreaRightOfColumns(Integer ARow, const TRect& ARect) {
  const TDBGridHorzEmptySpaceStyleKv Style = GetGridLineParams()->GetHorzEmptySpaceStyle();
  const Integer Last = GetColCount() - 1;
  Integer AreaCol = 0, AreaRow = 0;
  // The last column's cell in this row stands for the empty space: its area type tells whether a
  // title, filter, footer or data row has to be continued.
  const TCellAreaTypeKv Area =
      Last >= 0 && ARow < GetFullRowCount() ? GetCellAreaType(Last, ARow, AreaCol, AreaRow) : TCellAreaTypeKv{};
  // A title row continues under every style but deshNonKv. The other kinds of row need
  // deshExtendGridWideSpaceKv.
  const bool Title = Style != deshNonKv && Area.VertType == vctTitleKv && Last >= 0;
  // A data row must lie within the instant-read records, because the data branch opens a read
  // scope on AreaRow. With 3 records, rows 0 to 2 continue and row 3 gets the plain fill.
  const bool GridWide = Style == deshExtendGridWideSpaceKv && Last >= 0 &&
                        (Area.VertType == vctSubTitleKv || Area.VertType == vctFooterKv ||
                         (Area.VertType == vctDataKv && AreaRow >= 0 && AreaRow < InstantReadRecordCount()));
  if (!Title && !GridWide) {
    if (!IsBackgroundShowing()) TCustomDBAxisGridKv::FillEmptyArea(-1, ARow, ARect);
    return;
  }
  TCanvas* C = GetCanvas();
  TRect R = ARect;
  auto Line = [&](const TRect& L, TColor Color) {
    C->GetBrush()->SetColor(GetStyledSystemColor(Color));
    C->FillRect(L);
  };
  // The last column's bottom line, and its right line up to the client's edge when no contra
  // column follows.
  auto EdgeLines = [&] {
    bool Visible = false, Extends = false;
    TColor Color = clNone;
    GetCellLineParams(Last, ARow, cbtBottomKv, Visible, Color, Extends);
    // The bottom line is cut off R before the right line is drawn, so the right line ends just
    // above it, and the background that follows spares both.
    if (Visible && R.Height() > 0) {
      Line(TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom), Color);
      --R.Bottom;
    }
    if (GetContraColCount() > 0) return;
    GetCellLineParams(Last, ARow, cbtRightKv, Visible, Color, Extends);
    if (Visible && R.Width() > 0) {
      Line(TRect(R.Right - 1, R.Top, R.Right, R.Bottom), Color);
      --R.Right;
    }
  };
  // A fixed cell's background through the grid style, with the title's or the footer's settings.
  auto Fixed = [&](auto* P, bool The3D) {
    TDBGridDrawFixedStateKv S;
    S.FillStyle = P->GetActualFillStyle();
    S.FillColor = P->GetColor();
    S.FontColor = P->GetFont()->GetColor();
    S.HorzLineColor = P->GetHorzLineColor();
    S.VertLineColor = P->GetVertLineColor();
    S.The3DRect = The3D;
    S.DrawByThemesOverLines =
        FStyle && FStyle->GetThemeTitleFillElementValue() == gtfeSplitButtonKv && S.FillStyle == cfstThemedKv;
    // Themed split buttons are drawn over the lines, so they take the whole ARect. In the other
    // cases R is used, which EdgeLines has already reduced, and the lines stay visible.
    const TRect Box = S.DrawByThemesOverLines ? ARect : R;
    if (Box.IsEmpty()) return;
    if (FStyle) {
      TRect Inside = Box;
      FStyle->DrawFixedCellBackground(this, C, Box, true, Inside, TGridDrawState{gdFixed}, S);
    } else {
      Line(Box, S.FillColor);
    }
  };

  if (Area.VertType == vctTitleKv) {
    EdgeLines();
    Fixed(TitleParams(), FOptionsKv.Contains(dghFixed3D));
  } else if (Area.VertType == vctSubTitleKv) {
    EdgeLines();
    if (!R.IsEmpty()) Line(R, GetSTFilter()->GetColor());
  } else if (Area.VertType == vctFooterKv) {
    TDBGridFooterParamsKv* P = FooterParams();
    // The first footer row has a top line in any case, in the footer's own line colour when the
    // cell shows none. It comes off R before EdgeLines, so the right line starts below it.
    if (AreaRow == 0 && R.Height() > 0) {
      bool Visible = false, Extends = false;
      TColor Color = clNone;
      GetCellLineParams(Last, ARow, cbtTopKv, Visible, Color, Extends);
      Line(TRect(R.Left, R.Top, R.Right, R.Top + 1), Visible ? Color : P->GetHorzLineColor());
      ++R.Top;
    }
    EdgeLines();
    Fixed(P, FOptionsKv.Contains(dghFooter3D));
  } else {
    // The scope lasts to the end of this branch. The row colour, the cell parameters and the
    // bookmark must all be read inside it, or they would not belong to the record of AreaRow.
    TDBGridKvInstantReadScope Read(this, AreaRow);
    EdgeLines();
    TAxisGridDataLinkKv* Link = GetDataLink();
    TDataSet* DS = Link->GetActive() ? Link->GetDataSet() : nullptr;
    TColor Color = GetColor();
    if (DS && GetOddRowColor() != GetEvenRowColor() &&
        (DS->IsSequenced() || (FSumList && FSumList->GetActive() && FSumList->GetVirtualRecords())))
      Color = FSumList->RecNo() % 2 == 1 ? GetOddRowColor() : GetEvenRowColor();
    // The area belongs to no column: the handler gets none.
    GetDataCellParams(nullptr, C->GetFont(), Color, TGridDrawState{});
    if (!R.IsEmpty()) Line(R, Color);
    // The row's selection band runs on to the edge.
    // A group row has no record of its own to be selected.
    TGroupDataTreeNodeKv* Node = GroupNodeOfRow(ARow);
    const bool Record = !Node || GroupNodeIsRecord(Node);
    const bool Current = ARow == GetRow();
    // The dataset is tested for records before its bookmark is asked for. Column -1 is passed
    // because the space belongs to no column.
    const bool Selected = Record && DS && !DS->IsEmpty() && IsDataCellSelected(-1, DS->GetBookmark());
    const bool Focused = PaintFocused();
    // The band needs row selection. Without the focus it also needs dgAlwaysShowSelection, as the
    // row would otherwise look selected only here.
    if ((Current || Selected) && FOptions.Contains(dgRowSelect) &&
        (Focused || FOptions.Contains(dgAlwaysShowSelection)) && !R.IsEmpty()) {
      TGridDrawState State{gdSelected, gdCurrent, gdRowSelected};
      if (Focused) State << gdFocused;
      if (CellHighlighted(-1, ARow, State, AreaRow, -1)) {
        const TThemedElementDetails Details =
            GetSelectionElementDetails(GetSelectionDrawParams()->GetActualSelectionStyle(), State);
        if (Details != TThemedElementDetails()) {
          TRect Band = R;
          // The themed element starts 10 pixels further left but is clipped to R, so its left
          // border is cut away and the band seems to run on from the last column. With R.Left at
          // 300 it is placed at 290 and shows from 300.
          Band.Left -= 10;
          TCanvasClipScopeKv Scope(C, R);
          StyleServices()->DrawElement(C->GetHandle(), Details, Band);
          if (IsCustomStyleActiveKv()) ResetCanvasColors();
        }
      } else {
        // HighlightDataCellColor changes the colour it is given, so it starts from the row's
        // colour, parity and handler changes included.
        TColor Highlight = Color;
        HighlightDataCellColor(GridColToDataCol(Last), AreaRow, String(), State, Highlight, C->GetFont());
        Line(R, Highlight);
      }
    }
  }
}
