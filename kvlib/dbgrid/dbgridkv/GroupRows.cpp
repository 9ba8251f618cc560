/*
 * Measures and paints the rows that grouping adds to the grid: group rows, the indents and level
 * bands beside the records, and group footer cells. Drawing goes from a tree node to a parameter
 * object, which takes its colours and font from the level or footer item, then the selection, then
 * the user's event, and only then reaches the canvas. The canvas font is shared state on this
 * path: handlers change it directly, and the drawing methods save and restore it.
 * FExtraFirstColumnWidth, the indent inside the first visible column, ties widths to painting.
 * FDrawnGroupList keeps a group row from being painted again for each column, so it has to be
 * emptied before a new paint pass.
 */
#include "kvlib/dbgrid/dbgridkv/GroupRows.h"

#include <algorithm>

#include "framework/ImgList.h"
#include "framework/Themes.h"
#include "kvlib/axisgrid/dbaxisgrids/LineParams.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/DataCells.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowHeights.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/gridskv/GridAxis.h"

namespace {

// A group's footer node of Footer, or nil.
TGroupDataTreeNodeKv* FooterNodeOf(TGroupDataTreeNodeKv* Group, TGridDataGroupFooterKv* Footer) {
  // The loop condition also tests Group, so a null group gives null without a separate check. The
  // first matching footer node wins.
  for (Integer I = 0; Group && I < Group->GetFooterItemCount(); ++I)
    if (Group->GetFooterItem(I)->GetDataGroupFooter() == Footer) return Group->GetFooterItem(I);
  return nullptr;
}

// Footer items are paired with grid columns by index. A null node, a node without a footer, and an
// index outside the items give null, which callers treat as a cell without a value.
TGridDataGroupFooterColumnItemKv* FooterItemOf(TGroupDataTreeNodeKv* FooterNode, Integer ColumnIndex) {
  TGridDataGroupFooterKv* Footer = FooterNode ? FooterNode->GetDataGroupFooter() : nullptr;
  if (!Footer) return nullptr;
  TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
  return ColumnIndex >= 0 && ColumnIndex < Items->GetCount() ? Items->GetItem(ColumnIndex) : nullptr;
}

// X2 itself is not painted, since LineTo stops before its end point: 10 to 13 colours 10, 11 and
// 12. Callers can therefore pass a rectangle's Left and Right as they are. An empty or reversed
// span draws nothing.
void HLine(TCanvas* Canvas, Integer X1, Integer X2, Integer Y, TColor Color) {
  if (X2 <= X1) return;
  Canvas->GetPen()->SetColor(GetStyledSystemColor(Color));
  Canvas->GetPen()->SetWidth(1);
  Canvas->MoveTo(X1, Y);
  Canvas->LineTo(X2, Y);
}

void VLine(TCanvas* Canvas, Integer X, Integer Y1, Integer Y2, TColor Color) {
  if (Y2 <= Y1) return;
  Canvas->GetPen()->SetColor(GetStyledSystemColor(Color));
  Canvas->GetPen()->SetWidth(1);
  Canvas->MoveTo(X, Y1);
  Canvas->LineTo(X, Y2);
}

// A band of the tree area in the colour of active level LevelIndex (the grid's outside them).
void FillLevelBand(TCanvas* Canvas, const TRect& Band, TGridDataGroupsKv* Groups, Integer LevelIndex,
                   TColor GridColor) {
  // An index outside the active levels is allowed and falls back to GridColor, so callers needn't
  // check the indexes they compute.
  TColor Color = LevelIndex >= 0 && LevelIndex < Groups->GetActiveGroupLevelsCount()
                     ? Groups->GetActiveGroupLevels(LevelIndex)->GetColor()
                     : GridColor;
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(Color));
  Canvas->FillRect(Band);
}

// The canvas's font is handed to handlers: what they change is undone when the row is done.
class TCanvasFontScopeKv {
 public:
  // The font is copied by value because handlers receive the canvas's live font; keeping only a
  // pointer would save nothing.
  explicit TCanvasFontScopeKv(TCanvas* Canvas) : FCanvas(Canvas) { FSaved.Assign(Canvas->GetFont()); }
  ~TCanvasFontScopeKv() { FCanvas->GetFont()->Assign(&FSaved); }
  // A copy would restore the font a second time, perhaps after other code had set it, so copying
  // is ruled out.
  TCanvasFontScopeKv(const TCanvasFontScopeKv&) = delete;
  TCanvasFontScopeKv& operator=(const TCanvasFontScopeKv&) = delete;

 private:
  // Not owned; the canvas must outlive the scope, whose destructor writes to it.
  TCanvas* FCanvas;
  TFont FSaved;
};

}  // namespace

// ---- Widths -------------------------------------------------------------------------------------------

Integer TCustomDBGridKv::GroupIndentUnit() { return DBGridKvRound(18 * Extended(GetScaleFactor())); }

// The indent in front of the first visible column. Unless the shift setting is on, one level fewer
// is counted: three active levels at scale 1 give 2 * 18 = 36 pixels, or 54 with the shift.
Integer TCustomDBGridKv::CalcExtraFirstColumnWidth() {
  if (!FDataGrouping->IsGroupingWorksWithLevel()) return 0;
  Integer Levels = FDataGrouping->GetActiveGroupLevelsCount() - (FDataGrouping->GetShiftFolldataGroupRow() ? 0 : 1);
  // With no active level and no shift the count would be -1, so it is held at zero.
  return std::max(Levels, Integer(0)) * GroupIndentUnit();
}

// Turns a column's own width into the width it takes in the grid. A hidden or null column takes
// none, and the first visible one also carries the indent: 100 becomes 136 when the indent is 36.
Integer TCustomDBGridKv::ColumnGridWidth(TColumnKv* Column, Integer Width) {
  if (!Column || !Column->TAxisBarKv::GetVisible()) return 0;
  return Column->IsFirstVisibleColumn() ? Width + FExtraFirstColumnWidth : Width;
}

// The way back from ColumnGridWidth for a visible column: 136 becomes 100 with an indent of 36.
// Visibility isn't tested here, so the zero of a hidden column can't be turned back into its
// width.
Integer TCustomDBGridKv::GridWidthToColumnWidth(TColumnKv* Column, Integer Width) {
  return Column && Column->IsFirstVisibleColumn() ? Width - FExtraFirstColumnWidth : Width;
}

Integer TCustomDBGridKv::GroupFooterRowHeight(TGridDataGroupFooterKv* Footer) {
  std::vector<TFont*> Fonts;
  TGridDataGroupFooterColumnItemsKv* Items = Footer ? Footer->GetColumnItems() : nullptr;
  // The fonts of all the items are collected, even of those that show no value, so the row height
  // does not depend on which columns have one.
  for (Integer I = 0; Items && I < Items->GetCount(); ++I) Fonts.push_back(Items->GetItem(I)->GetFont());
  // Keeps the list from being empty: a footer without items is measured with its own font, and a
  // missing footer with the grid's footer font.
  if (Fonts.empty()) Fonts.push_back(Footer ? Footer->GetFont() : GetFooterFont());
  return DBGridKvGroupFooterAutoHeight(this, Fonts);
}

// ---- Colours and parameters --------------------------------------------------------------------------

bool TCustomDBGridKv::HighlightGroupDataCellColor(Integer DataCol, Integer DataRow, const String&,
                                                  TGridDrawState AState, TColor& AColor, TFont* AFont) {
  // 1
  bool Focused = PaintFocused() && FOptionsKv.Contains(dghHighlightFocus);
  const bool Current = DataRow + GetTopDataOffset() == GetRow();
  // The current row counts as focused and selected whatever the caller passed, so it gets past the
  // test in step 2 unless updates are locked. AState is a copy, so the caller's state doesn't gain
  // gdSelected.
  if (Current) {
    Focused = true;
    AState << gdSelected;
  }
  // 2
  if (!AState.Contains(gdSelected) || !(Focused || FOptions.Contains(dgAlwaysShowSelection)) || GetUpdateLock() > 0)
    return false;
  // 3
  const Integer ACol = DataColToGridCol(std::max(DataCol, Integer(0))), ARow = DataRow + GetTopDataOffset();
  // When this is true the caller paints a styled selection background over the row, which is why
  // the plain fill colour is left alone further down.
  const bool Themed = CellHighlighted(ACol, ARow, AState, DataRow, DataCol);
  const TColor SelColor = FStyle ? FStyle->GetSelectionColor() : clHighlight;
  const TColor SelFont = FStyle ? FStyle->GetSelectionFontColor() : clHighlightText;
  if (PaintFocusWithin()) {
    // 4
    TColor Fill = SelColor, Text = SelFont;
    // The style's colours replace the grid's only where the style has them; a failed lookup keeps
    // the colour chosen above.
    if (IsCustomStyleActiveKv()) {
      TThemedElementDetails Cell = StyleServices()->GetElementDetails(tgClassicCellSelected);
      TColor C = clNone;
      if (StyleServices()->GetElementColor(Cell, ecFillColor, C)) Fill = C;
      if (StyleServices()->GetElementColor(Cell, ecTextColor, C)) Text = C;
    }
    if (!Themed) AColor = Fill;
    // A themed selection without a custom style keeps the row's own text colour. In the other
    // cases the text must follow the new fill to stay readable.
    if (AFont && (!Themed || IsCustomStyleActiveKv())) AFont->SetColor(Text);
  } else if (Current) {
    // 5
    AColor = FStyle ? FStyle->GetSelectionInactiveColor() : clBtnFace;
    if (AFont) AFont->SetColor(SelFont);
  } else {
    // A selected row that isn't the current one, in a grid without focus, changes only its fill
    // and keeps its font colour.
    AColor = clBtnFace;
  }
  // True means highlighted, not that AColor changed: with a themed selection the colour can still
  // be the level's own.
  return true;
}

void TCustomDBGridKv::GetGroupRowParams(TGroupDataTreeNodeKv* Node, TGridDrawState AState, TGroupRowParamsKv* Params,
                                        Integer DataCol, Integer DataRow) {
  // A node without a level is allowed: its text is empty, its colour is the grid's, and the canvas
  // font stays as it was.
  TGridDataGroupLevelKv* Level = Node->GetDataGroupLevel();
  TCanvas* Canvas = GetCanvas();
  // 1
  String Text = Level ? Level->GetGroupRowText(Node) : String();
  // 2
  if (Level) Canvas->GetFont()->Assign(Level->GetFont());
  const bool Custom = IsCustomStyleActiveKv();
  if (Custom && Canvas->GetFont()->GetColor() == clWindowText) Canvas->GetFont()->SetColor(FInternalFontColor);
  // 3
  TColor Color = Level ? Level->GetColor() : GetColor();
  // clWindow stands for an unset colour here, so it must be compared before GetStyledSystemColor
  // resolves it on the next line. Swapped, the test could miss it.
  if (Custom && Color == clWindow) Color = FInternalColor;
  Color = GetStyledSystemColor(Color);
  // 4
  Params->Highlight = HighlightGroupDataCellColor(DataCol, DataRow, Text, AState, Color, Canvas->GetFont());
  // 5
  Params->Color = Color;
  // The parameter object is reused from row to row. Without this reset an image set by a handler
  // for one group would appear on the next.
  Params->ImageList = nullptr;
  Params->ImageIndex = 0;
  Params->GroupRowText = Text;
  // This is the live canvas font, so a handler's font changes reach the canvas directly and
  // needn't be copied back.
  Params->Font = Canvas->GetFont();
  Params->State = AState;
  if (FOnDataGroupGetRowParams) FOnDataGroupGetRowParams(this, Node, Params);
  // The handler may have set a system colour, so the colour is resolved once more.
  Params->Color = GetStyledSystemColor(Params->Color);
}

void TCustomDBGridKv::GetGroupFooterParams(TGroupDataTreeNodeKv* Node, TColumnKv*, TGroupFooterParamsKv* Params,
                                           Integer DataCol, Integer DataRow, TGridDrawState AState,
                                           TGridDataGroupFooterColumnItemKv* FooterColumnItem) {
  TCanvas* Canvas = GetCanvas();
  // Node is null when a group row shows a footer it has no node for; the value is then empty, but
  // colours and font are still worked out.
  Variant Value = Node ? Node->GetFooterValues(DataCol) : Variant();
  String Text = FooterColumnItem ? FooterColumnItem->ConvertToDisplayText(Value) : String();
  const bool Custom = IsCustomStyleActiveKv();
  if (FooterColumnItem) Canvas->GetFont()->Assign(FooterColumnItem->GetFont());
  if (Custom && Canvas->GetFont()->GetColor() == clWindowText) Canvas->GetFont()->SetColor(FInternalFontColor);
  TColor Color = FooterColumnItem ? FooterColumnItem->GetColor() : GetFooterColor();
  if (Custom && Color == clWindow) Color = FInternalColor;
  Color = GetStyledSystemColor(Color);
  HighlightDataCellColor(DataCol, DataRow, Text, AState, Color, Canvas->GetFont());
  Params->Color = Color;
  Params->Font = Canvas->GetFont();
  Params->State = AState;
  Params->Text = Text;
  Params->Value = Value;
  // A column without a footer item raises no event and is painted in the grid's footer colour with
  // empty text. When there is an item, the handler can still receive a null Node.
  if (FOnDataGroupGetFooterParams && FooterColumnItem) FOnDataGroupGetFooterParams(this, Node, FooterColumnItem, Params);
  Params->Color = GetStyledSystemColor(Params->Color);
}

// ---- Group rows ------------------------------------------------------------------------------------------

void TCustomDBGridKv::DrawGroupDataRow(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                       TGroupDataTreeNodeKv* Node, Integer DataRow, Integer ColumnIndex) {
  TCanvas* Canvas = GetCanvas();
  TGridDataGroupLevelKv* Level = Node->GetDataGroupLevel();
  TDBGridLineParamsKv* Lines = GetGridLineParams();
  TGridGroupLinePenKv* Pen = FDataGrouping->GetGroupRowDefValues()->GetBottomLine();
  // clDefault means that no line colour was chosen. The same test further down lets a chosen
  // colour switch the line on even without dgRowLines.
  const TColor LineColor = Pen->GetColor() == clDefault ? Lines->GetBrightColor() : Pen->GetColor();
  const bool DataHorz = Lines->GetDataHorzLines();
  const bool IsCurrent = IsActiveControl() && ARow == GetRow();
  TCanvasFontScopeKv FontScope(Canvas);

  // 1: the contra part of the row.
  if (ACol >= GetColCount()) {
    if (IsCurrent) AState << gdFocused;
    if (Level) Canvas->GetFont()->Assign(Level->GetFont());
    TColor Color = Level ? Level->GetColor() : GetColor();
    if (IsCustomStyleActiveKv() && Color == clWindow) Color = FInternalColor;
    // The contra part shows no text and raises no event, so colour and highlight are worked out
    // here and not by GetGroupRowParams.
    const bool Highlight =
        HighlightGroupDataCellColor(ColumnIndex, DataRow, String(), AState, Color, Canvas->GetFont());
    TRect R = ARect;
    const bool Line = DataHorz || FOptions.Contains(dgRowLines) || Pen->GetColor() != clDefault;
    // Room for the line is taken from the fill first. With a pen of 2 and a row from 0 to 20, the
    // fill covers 0 to 17 and the lines go on 18 and 19.
    if (Line) R.Bottom -= Pen->GetWidth();
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(Color));
    Canvas->FillRect(R);
    if (Highlight && CellHighlighted(ACol, ARow, AState, DataRow, ColumnIndex))
      DrawStyledSelectionBackground(ACol, ARow, true, AState, R, nullptr, DataRow, ColumnIndex);
    if (Line)
      for (Integer I = 0; I < Pen->GetWidth(); ++I) HLine(Canvas, ARect.Left, ARect.Right, R.Bottom + I, LineColor);
    return;
  }

  // 2: one band across the data columns, once per paint pass.
  if (FDrawnGroupList->IndexOf(Node) >= 0) return;
  // The method is called for single columns, but the first call paints the whole row. Noting the
  // node here makes the later calls of the same pass return at once.
  FDrawnGroupList->Add(Node);
  if (IsCurrent) AState << gdFocused;

  TGridAxisDataKv* Axis = GetHorzAxis();
  Integer FrozenWidth = 0, BandWidth = 0;
  // The indicator columns are left out, so both sums start at the first data column.
  for (Integer C = FIndicatorOffset; C < GetColCount(); ++C) {
    BandWidth += GetColWidths(C);
    if (C < GetFixedColCount()) FrozenWidth += GetColWidths(C);
  }
  const Integer Boundary = Axis->GetFixedBoundary();
  // Left edge of the first data column when nothing is scrolled. With a fixed boundary of 112 and
  // frozen columns of 100 it is 12; scrolled by 30, the band starts at -18. The row is painted
  // once from each start, and clipping shows the right part of each.
  const Integer Unscrolled = Boundary - FrozenWidth;
  const Integer Scrolled = Unscrolled - Integer(Axis->GetRolStartVisPos());
  const Integer ClipRight = GetContraColCount() > 0 ? Axis->GetContraStart() : GetClientWidth();
  const Integer W = GroupIndentUnit();
  const Integer NodeLevel = Node->GetLevel();
  const bool Shift = FDataGrouping->GetShiftFolldataGroupRow();
  TGroupDataTreeNodeKv* Next = nullptr;
  {
    TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
    // Next stays null on the last visible row. Its level then counts as 0, below that of any
    // group, which closes the bands of all the levels.
    if (DataRow + 1 < Tree->GetFlatVisibleCount()) Next = Tree->GetFlatVisibleItem(DataRow + 1);
  }
  const Integer NextLevel = Next ? Next->GetLevel() : 0;

  // The row parameters once for both halves.
  TGroupRowParamsKv* P = FGroupRowParams.get();
  // Called once before the two halves are painted, so the user's event fires once for the row and
  // both halves look the same.
  GetGroupRowParams(Node, AState, P, ColumnIndex, DataRow);
  const TColor RowColor = P->Color;
  TFont RowFont;
  // Footer values shown in the row put their own fonts on the canvas, so the row's font, with the
  // handler's changes, is kept here for the texts of both halves.
  RowFont.Assign(Canvas->GetFont());
  P->Font = nullptr;
  const String RowText = P->GroupRowText;
  TCustomImageList* Images = P->ImageList;
  const Integer ImageIndex = P->ImageIndex;
  const bool Highlight = P->Highlight;

  const bool Flat = GetFlat();
  const bool Lined = (Level && (Level->GetRowHeight() != 0 || Level->GetRowLines() != 0));
  const bool ShowImage = Images && ImageIndex >= 0;
  // Text goes to the bottom when the level sets its row height or line count, but an image keeps
  // it at the top. The margin doubles at the bottom: 2 in a flat grid, 4 otherwise.
  const bool AtBottom = Lined && !ShowImage;
  const Integer YMargin = (Flat ? 1 : 2) * (AtBottom ? 2 : 1);
  Canvas->GetFont()->Assign(&RowFont);
  const Integer TextHeight = Canvas->TextHeight(L"Wg");

  // The first visible footer of the level, shown in the row.
  TGridDataGroupFooterKv* InRowFooter =
      Level && Level->GetFooterInGroupRow() && Level->UsedFooters() && Level->UsedFooters()->GetVisibleItemsCount() > 0
          ? Level->UsedFooters()->GetVisibleFooter(0)
          : nullptr;
  TGroupDataTreeNodeKv* InRowNode = InRowFooter ? FooterNodeOf(Node, InRowFooter) : nullptr;

  // Paints the full row with its first data column starting at L, which may lie left of the
  // visible area. It does no clipping itself and relies on the clip set by the caller.
  auto PaintBand = [&](Integer L) {
    const Integer Rt = L + BandWidth;
    TRect Row(L, ARect.Top, Rt, ARect.Bottom);
    const bool BandLines = FOptions.Contains(dgRowLines) || Pen->GetColor() != clDefault;
    // Level bands, right to left from the sign.
    for (Integer C = 0; C < NodeLevel - 1; ++C) {
      // For level 3 with W = 18 and L = 0, the first pass gives 18 to 36 in the colour of level
      // index 1, the second 0 to 18 with index 0. The sign follows at 36 to 54.
      TRect B(L + (NodeLevel - 2 - C) * W, Row.Top, L + (NodeLevel - 1 - C) * W, Row.Bottom);
      FillLevelBand(Canvas, B, FDataGrouping.get(), NodeLevel - C - 2, GetColor());
      if (BandLines) {
        VLine(Canvas, B.Right - 1, B.Top, B.Bottom, Lines->GetDataVertColor());
        // A band ends here when the next row no longer belongs to its group. From level 3 to a row
        // of level 2, C = 0 closes (0 + 2 < 3) and C = 1 stays open (1 + 2 = 3), unless that row
        // is a footer and the shift is off.
        const bool Closes = Next && (C + NextLevel < NodeLevel ||
                                     (Next->GetNodeType() == dntDataGroupFooterKv && C + NextLevel == NodeLevel && !Shift));
        if (Closes || !Next) HLine(Canvas, B.Left, B.Right, B.Bottom - 1, Lines->GetDataHorzColor());
      }
    }
    // The sign.
    TRect Sign(L + (NodeLevel - 1) * W, Row.Top, L + NodeLevel * W, Row.Bottom);
    Canvas->GetBrush()->SetColor(RowColor);
    Canvas->FillRect(Sign);
    TRect Glyph = Sign;
    // The sign is moved down with the text, so the two stay on one line in a tall row.
    if (AtBottom) Glyph.Top = std::max(Sign.Top, Row.Bottom - TextHeight - YMargin);
    Glyph.Bottom = std::min(Row.Bottom, Glyph.Top + std::max(TextHeight + 2 * (Flat ? 1 : 2), W));
    DrawTreeElementKv(Canvas, Glyph, Node->GetExpanded() ? 4 : 9, false, Double(GetScaleFactor()),
                      Double(GetScaleFactor()), false, true, GetTreeViewParams()->GetActualGlyphStyle());
    if (DataHorz) {
      // With the shift on, an expanded group continues below its sign as a band of the level's
      // colour, so the line takes that colour and doesn't cut the two apart.
      TColor SignLine = Node->GetExpanded() && Shift ? (Level ? Level->GetColor() : LineColor) : LineColor;
      HLine(Canvas, Sign.Left, Sign.Right, Sign.Bottom - 1, SignLine);
    }
    // The text area.
    TRect Text(Sign.Right, Row.Top, Rt, Row.Bottom);
    if (DataHorz) Text.Bottom -= 1;
    // A row in the grid's own colour is left unfilled when a background shows, since a fill would
    // hide it.
    const bool SkipFill = IsBackgroundShowing() && RowColor == GetStyledSystemColor(GetColor());
    if (!SkipFill) {
      Canvas->GetBrush()->SetColor(RowColor);
      Canvas->FillRect(Text);
    }
    // Footer values in the row: their backgrounds first.
    struct TCellText {
      TRect Rect;
      String Text;
      TAlignment Alignment;
      TColumnKv* Column;
      TFont Font;
    };
    // Held by pointer, so the list can grow without moving or copying the fonts inside. The texts
    // wait here until the selection has been painted, which would otherwise cover them.
    std::vector<std::unique_ptr<TCellText>> Values;
    if (InRowFooter) {
      TDBGridColumnsKv* Columns = GetColumns();
      Integer X = L;
      for (Integer C = 0; C < Columns->GetCount(); ++C) {
        TColumnKv* Column = Columns->GetColumn(C);
        Integer Width = C + FIndicatorOffset < GetColCount() ? GetColWidths(C + FIndicatorOffset) : 0;
        TGridDataGroupFooterColumnItemsKv* Items = InRowFooter->GetColumnItems();
        TGridDataGroupFooterColumnItemKv* Item = C < Items->GetCount() ? Items->GetItem(C) : nullptr;
        // The first column's width includes the indent, so its cell is cut at the end of the sign:
        // with the sign ending at 54 and a width of 136, the value gets 54 to 136.
        TRect Cell(std::max(X, Text.Left), Text.Top, X + Width, Text.Bottom);
        // X moves on before the skip below, because a column without a value still takes up its
        // width.
        X += Width;
        if (!Item || Item->GetValueType() == gfvNonKv || !Column->TAxisBarKv::GetVisible() || Cell.Width() <= 0)
          continue;
        TGroupFooterParamsKv* F = FGroupFooterParams.get();
        GetGroupFooterParams(InRowNode, Column, F, C, DataRow, AState, Item);
        F->Font = nullptr;
        Canvas->GetBrush()->SetColor(F->Color);
        Canvas->FillRect(Cell);
        auto V = std::make_unique<TCellText>();
        V->Rect = Cell;
        V->Text = F->Text;
        V->Alignment = Item->GetAlignment();
        V->Column = Column;
        // The next call of GetGroupFooterParams overwrites the canvas font, so each value keeps
        // its own copy.
        V->Font.Assign(Canvas->GetFont());
        Values.push_back(std::move(V));
      }
    }
    // The image.
    if (ShowImage) {
      // The 4 extra pixels leave 2 on either side of the centred image. In a narrow row the area
      // stops at the right edge.
      TRect Image(Text.Left, Text.Top, std::min(Text.Left + Images->GetWidth() + 4, Text.Right), Text.Bottom);
      Canvas->GetBrush()->SetColor(RowColor);
      Canvas->FillRect(Image);
      Images->Draw(Canvas, Image.Left + (Image.Width() - Images->GetWidth()) / 2,
                   Image.Top + (Image.Height() - Images->GetHeight()) / 2, ImageIndex);
      // The selection and the row text start after the image, which keeps its plain background in
      // a selected row.
      Text.Left = Image.Right;
    }
    // The selection.
    if (Highlight && CellHighlighted(ACol, ARow, AState, DataRow, ColumnIndex))
      DrawStyledSelectionBackground(ACol, ARow, false, AState, Text, nullptr, DataRow, ColumnIndex);
    // The footer value texts.
    TColCellParamsKv* CellParams = GetColCellParams();
    for (auto& V : Values) {
      Canvas->GetFont()->Assign(&V->Font);
      WriteCellText(V->Column, Canvas, V->Rect, false, CellParams->FXFrameOffs, CellParams->FYFrameOffs, V->Text,
                    V->Alignment, tlTop, false, V->Column->GetEndEllipsis(), 0, 0);
    }
    // The row text.
    Canvas->GetFont()->Assign(&RowFont);
    // With a solid brush TextRect would fill the area and wipe out the footer values and the
    // selection. It is set back to solid after the text, as later fills depend on it.
    Canvas->GetBrush()->SetStyle(bsClear);
    const Integer Y = AtBottom ? Text.Bottom - TextHeight - YMargin : Text.Top + YMargin;
    Canvas->TextRect(Text, Text.Left + 2, Y, RowText);
    Canvas->GetBrush()->SetStyle(bsSolid);
    if (DataHorz) HLine(Canvas, Sign.Right, Rt, Row.Bottom - 1, LineColor);
    // The focus frame.
    if (AState.Contains(gdFocused) && !GetComponentState().Contains(csDesigning) && GetUpdateLock() == 0 &&
        PaintFocused() && GetSelectionDrawParams()->GetDrawFocusFrame()) {
      Canvas->GetBrush()->SetColor(clNone);
      // The frame is drawn around the whole band in both halves; clipping leaves the matching part
      // in each, so no edge appears at the frozen boundary.
      DrawFocusRect(Canvas, TRect(Sign.Left, Row.Top, Rt, Row.Bottom), nullptr);
    }
  };

  TCanvas* C = Canvas;
  if (GetFixedColCount() > FIndicatorOffset) {
    TCanvasClipScopeKv Clip(C, TRect(Unscrolled, ARect.Top, Boundary, ARect.Bottom));
    PaintBand(Unscrolled);
  }
  // When the fixed columns fill the window, nothing is left for the scrolled half.
  if (ClipRight > Boundary) {
    TCanvasClipScopeKv Clip(C, TRect(Boundary, ARect.Top, ClipRight, ARect.Bottom));
    PaintBand(Scrolled);
  }
}

// ---- The tree areas ----------------------------------------------------------------------------------------

void TCustomDBGridKv::PaintGroupTreeArea(TRect& ARect, TGroupDataTreeNodeKv* Node, Integer DataRow, bool FooterRow) {
  TCanvas* Canvas = GetCanvas();
  TDBGridLineParamsKv* Lines = GetGridLineParams();
  TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
  const Integer W = GroupIndentUnit();
  const Integer L = Node->GetLevel();
  const bool Shift = FDataGrouping->GetShiftFolldataGroupRow();
  const Integer AreaRight = ARect.Left + FExtraFirstColumnWidth;
  // 1
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(GetColor()));
  // The area can be wider than a narrow first column, so the fill stops at the cell's edge.
  Canvas->FillRect(TRect(ARect.Left, ARect.Top, std::min(AreaRight, ARect.Right), ARect.Bottom));
  // 2: the line under the row, from the row below.
  TGroupDataTreeNodeKv* Next = DataRow + 1 < Tree->GetFlatVisibleCount() ? Tree->GetFlatVisibleItem(DataRow + 1) : nullptr;
  bool Bottom = false;
  TColor BottomColor = Lines->GetDataHorzColor();
  // The row below decides the line. After the last row it is drawn in the dark colour, above a
  // group in the data line colour; above a footer or a record it depends on the line settings.
  if (!Next) {
    Bottom = true;
    BottomColor = Lines->GetDarkColor();
  } else if (Next->GetNodeType() == dntDataGroupKv) {
    Bottom = true;
  } else if (Next->GetNodeType() == dntDataGroupFooterKv) {
    Bottom = FFooterParams->GetHorzLines() || Lines->GetDataHorzLines();
    BottomColor = FFooterParams->GetHorzLineColor();
  } else {
    Bottom = Lines->GetDataHorzLines();
  }
  if (FooterRow) {
    Bottom = Bottom || FFooterParams->GetHorzLines();
    if (Next && Next->GetNodeType() != dntDataGroupKv) BottomColor = FFooterParams->GetHorzLineColor();
  }
  if (Bottom) {
    HLine(Canvas, AreaRight - 1, ARect.Right, ARect.Bottom - 1, BottomColor);
    // ARect is passed by reference so that the caller learns the last pixel row is taken; painting
    // below it would cover the line.
    ARect.Bottom -= 1;
  }
  // 3, 4: the bands of the levels above, right to left from the end of the area.
  const bool BandLines = FOptions.Contains(dgRowLines) || Lines->GetDataHorzLines() ||
                         FDataGrouping->GetGroupRowDefValues()->GetBottomLine()->GetColor() != clDefault;
  const Integer NextLevel = Next ? Next->GetLevel() : 0;
  // With L = 3 and the shift on, E runs over 0 and 1 and paints level indexes 1 and 0 from right
  // to left. With it off, E is 1 only and index 0 sits at the right end, as the area is one level
  // narrower.
  for (Integer E = Shift ? 0 : 1; E <= L - 2; ++E) {
    const Integer Right = AreaRight - (E - (Shift ? 0 : 1)) * W;
    TRect B(Right - W, ARect.Top, Right, ARect.Bottom);
    // Bands go leftwards, so once one lies wholly outside the cell the remaining ones do too.
    if (B.Right <= ARect.Left) break;
    B.Left = std::max(B.Left, ARect.Left);
    FillLevelBand(Canvas, B, FDataGrouping.get(), L - E - 2, GetColor());
    if (BandLines) {
      TColor VertColor = FooterRow ? FFooterParams->GetHorzLineColor() : Lines->GetDataVertColor();
      VLine(Canvas, B.Right - 1, B.Top, B.Bottom - (E == 0 && Bottom ? 1 : 0), VertColor);
      // The band's line is drawn only where its group ends: with L = 3 and a next row of level 2,
      // only E = 0 qualifies. ARect.Bottom is by now the pixel row set aside for the line.
      if (FOptions.Contains(dgRowLines) && Bottom && E + NextLevel < L)
        HLine(Canvas, B.Left, B.Right, ARect.Bottom, FooterRow ? FFooterParams->GetHorzLineColor() : BottomColor);
    }
  }
}

void TCustomDBGridKv::DrawGroupRowTreeArea(Integer, Integer, const TRect& ARect, TGridDrawState,
                                           TGroupDataTreeNodeKv* Node, Integer DataRow, Integer) {
  // Works on a copy, since PaintGroupTreeArea may shorten the rectangle it is given.
  TRect R = ARect;
  PaintGroupTreeArea(R, Node, DataRow, false);
}

void TCustomDBGridKv::DrawGroupFooterTreeArea(Integer, Integer, const TRect& ARect, TGridDrawState,
                                              TGroupDataTreeNodeKv* Node, Integer DataRow, Integer) {
  TRect R = ARect;
  PaintGroupTreeArea(R, Node, DataRow, true);
}

// ---- Group footer rows -----------------------------------------------------------------------------------

void TCustomDBGridKv::DrawGroupFooterCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                          TGroupDataTreeNodeKv* Node, Integer DataRow, Integer ColumnIndex) {
  TCanvas* Canvas = GetCanvas();
  TCanvasFontScopeKv FontScope(Canvas);
  // Focus belongs to the single cell here, while a group row takes it as a whole.
  if (IsActiveControl() && ACol == GetCol() && ARow == GetRow()) AState << gdFocused;
  TDBGridColumnsKv* Columns = GetColumns();
  TColumnKv* Column =
      ColumnIndex >= 0 && ColumnIndex < Columns->GetCount() ? Columns->GetColumn(ColumnIndex) : nullptr;
  TRect R = ARect;
  // The tree area belongs to the first visible column, and only while the row panel is off. Other
  // columns use their full rectangle.
  if (Column && Column->IsFirstVisibleColumn() && !FGridRowPanel->GetActive()) {
    TRect Area = R;
    PaintGroupTreeArea(Area, Node, DataRow, true);
    const Integer FooterLevel = Node->GetLevel() - (FDataGrouping->GetShiftFolldataGroupRow() ? 0 : 1);
    // The footer starts after the bands of its outer levels. A node of level 3 is indented by 36
    // at W = 18 with the shift on, and by 18 with it off.
    R.Left += std::max(FooterLevel - 1, Integer(0)) * GroupIndentUnit();
    R.Bottom = Area.Bottom;
  }
  TGridDataGroupFooterColumnItemKv* Item = FooterItemOf(Node, ColumnIndex);
  TGroupFooterParamsKv* P = FGroupFooterParams.get();
  GetGroupFooterParams(Node, Column, P, ColumnIndex, DataRow, AState, Item);
  P->Font = nullptr;
  // Tested after the parameters are fetched, so the user's event fires even when the indent leaves
  // no room to paint.
  if (R.Width() <= 0 || R.Height() <= 0) return;
  Canvas->GetBrush()->SetColor(P->Color);
  Canvas->FillRect(R);
  // AState is the caller's here: GetGroupFooterParams works on its own copy, so a state it changes
  // can't be seen in this test.
  const bool Selected = AState.Contains(gdCurrent) && CellHighlighted(ACol, ARow, AState, DataRow, ColumnIndex);
  if (Selected) DrawStyledSelectionBackground(ACol, ARow, false, AState, R, Column, DataRow, ColumnIndex);
  // A column index outside the grid's columns still gets its background, but there is no layout to
  // write a text with.
  if (!Column) return;
  TColCellParamsKv* CellParams = GetColCellParams();
  WriteCellText(Column, Canvas, R, !Selected, CellParams->FXFrameOffs, CellParams->FYFrameOffs, P->Text,
                Item ? Item->GetAlignment() : taRightJustify, Column->GetLayout(), false, Column->GetEndEllipsis(), 0,
                0);
}
