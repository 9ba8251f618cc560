/*
 * Adds the marks that a data grid puts on a cell beyond its ordinary text: blanked repeats of a
 * neighbouring row's value, a dotted line for a missing required value, the typed part of an
 * in-place search, and search panel highlights with a hit count. Duplicate checks read a
 * neighbouring row under a read scope, build its text in a separate parameter record and compare
 * the two. The drawing marks share the grid's canvas, so small scope objects restore its pen,
 * brush and mirrored mapping. The font is outside those scopes, and a mark that changes it puts it
 * back itself.
 */
#include "kvlib/dbgrid/dbgridkv/TextMarks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/TreeView.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

// Mirrors the canvas by a negative window width with its origin at the right edge: device x
// becomes Width - x, so in a client area 100 wide logical 10 lands at 90. The mapping mode has to
// be set first, because GDI ignores extent changes under its fixed modes such as MM_TEXT.
void SetRightToLeftCanvasMapping(TCanvas* Canvas, const TRect& ClientRect, bool RightToLeft) {
  HDC DC = Canvas->GetHandle();
  const Integer Width = ClientRect.Width(), Height = ClientRect.Height();
  SetMapMode(DC, MM_ANISOTROPIC);
  if (RightToLeft) {
    SetWindowOrgEx(DC, Width, 0, nullptr);
    SetWindowExtEx(DC, -Width, Height, nullptr);
  } else {
    SetWindowOrgEx(DC, 0, 0, nullptr);
    SetWindowExtEx(DC, Width, Height, nullptr);
  }
  SetViewportExtEx(DC, Width, Height, nullptr);
}

namespace textmarkskv {

// The neighbour's cell text as its painting would produce it, in parameters of its own: the
// painted cell's parameters stay as they are.
TColCellParamsKv* NeighbourParams() {
  // One record serves every call and every grid, so whatever is needed from it must be copied out
  // before the next neighbour is read.
  static TColCellParamsKv Params;
  return &Params;
}

// Pen and brush of a canvas given back on every way out of a mark.
class TCanvasToolsScope {
 public:
  explicit TCanvasToolsScope(TCanvas* ACanvas)
      : Canvas(ACanvas),
        PenColor(ACanvas->GetPen()->GetColor()),
        PenStyle(ACanvas->GetPen()->GetStyle()),
        BrushColor(ACanvas->GetBrush()->GetColor()),
        BrushStyle(ACanvas->GetBrush()->GetStyle()) {}
  ~TCanvasToolsScope() {
    Canvas->GetPen()->SetColor(PenColor);
    Canvas->GetPen()->SetStyle(PenStyle);
    Canvas->GetBrush()->SetColor(BrushColor);
    Canvas->GetBrush()->SetStyle(BrushStyle);
  }
  TCanvasToolsScope(const TCanvasToolsScope&) = delete;
  TCanvasToolsScope& operator=(const TCanvasToolsScope&) = delete;

 private:
  TCanvas* Canvas;
  TColor PenColor;
  TPenStyle PenStyle;
  TColor BrushColor;
  TBrushStyle BrushStyle;
};

// While a mark lays text out on a mirrored canvas: the rectangle in device coordinates and the
// plain mapping; the mirrored mapping comes back on every way out.
class TPlainMappingScope {
 public:
  // Rewrites the caller's rectangle in place and does not restore it, so callers pass a copy of
  // the cell's rectangle. With a client width of 200, a cell from 20 to 50 becomes 150 to 180;
  // left and right change roles so that the width stays positive.
  TPlainMappingScope(TCustomDBGridKv* AGrid, TRect& ARect) : Grid(AGrid) {
    Mirrored = Grid->UseRightToLeftAlignment() && Grid->GetCanvasRightToLeftReflected();
    if (!Mirrored) return;
    const Integer W = Grid->GetClientWidth();
    ARect = TRect(W - ARect.Right, ARect.Top, W - ARect.Left, ARect.Bottom);
    SetRightToLeftCanvasMapping(Grid->GetCanvas(), Grid->GetClientRect(), false);
  }
  ~TPlainMappingScope() {
    // Mirrored is taken once at construction, so the mapping comes back exactly when it was
    // switched off.
    if (Mirrored) SetRightToLeftCanvasMapping(Grid->GetCanvas(), Grid->GetClientRect(), true);
  }
  TPlainMappingScope(const TPlainMappingScope&) = delete;
  TPlainMappingScope& operator=(const TPlainMappingScope&) = delete;
  bool Mirrored = false;

 private:
  TCustomDBGridKv* Grid;
};

TAlignment SwapSides(TAlignment Alignment) {
  return Alignment == taLeftJustify ? taRightJustify : Alignment == taRightJustify ? taLeftJustify : Alignment;
}

}  // namespace textmarkskv

// ---- Duplicate values -------------------------------------------------------------------------------------

bool TCustomDBGridKv::CheckColumnDuplicateValues(TColumnKv* Column, Integer DataRow, Integer& NextTreeNodeLevel,
                                                 bool CheckPrevRow, const String& Text) {
  NextTreeNodeLevel = -1;
  TDBGridKvInstantReadScope Here(this, DataRow);
  const bool Grouping = ReadsGroupNodes();
  if (Grouping) {
    TGroupDataTreeNodeKv* Node = InstantReadCurDataNode();
    if (!Node || !GroupNodeIsRecord(Node)) return false;
  }
  const TDBGridKvGetHideDuplicatesValueEvent KeyEvent = Column->GetOnGetHideDuplicatesValue();
  Variant Key;
  if (KeyEvent) {
    // The event may turn the shown text into a key of its own. It runs for this row while Here is
    // in force and for the neighbour under There, so a handler that reads the grid's fields meets
    // the matching row both times.
    Key = Variant(Text);
    KeyEvent(this, Column, Key);
  }
  // The first row on view always shows its value, whatever lies above it out of view.
  const bool BelowTop = DataRow + GetTopDataOffset() > GetTopRow();
  Integer Neighbour = -1;
  if (Grouping) {
    TGridGroupDataTreeKv* Tree = FDataGrouping->GetGroupDataTree();
    const Integer Other = CheckPrevRow ? DataRow - 1 : DataRow + 1;
    // The flat list also holds nodes that are not records; such a node between two equal records
    // ends the run, and the value is shown again after it.
    if (Other >= 0 && Other < Tree->GetFlatVisibleCount() && GroupNodeIsRecord(Tree->GetFlatVisibleItem(Other)) &&
        (!CheckPrevRow || BelowTop))
      Neighbour = Other;
  } else if (ReadsViewRows()) {
    if (CheckPrevRow) {
      if (BelowTop && DataRow > 0) Neighbour = DataRow - 1;
    } else if (DataRow + 1 < FIntMemTable->InstantReadRowCount()) {
      Neighbour = DataRow + 1;
    }
  } else {
    // The link's buffer starts with the top row on view.
    if (CheckPrevRow) {
      if (DataRow > 0) Neighbour = DataRow - 1;
    } else if (DataRow + 1 < GetDataLink()->GetRecordCount()) {
      Neighbour = DataRow + 1;
    }
  }
  if (Neighbour < 0) return false;
  TDBGridKvInstantReadScope There(this, Neighbour);
  // Must follow There, since the level wanted is that of the neighbour and not of DataRow.
  if (!CheckPrevRow && !Grouping && ReadsViewRows()) NextTreeNodeLevel = FIntMemTable->GetTreeNodeLevel();
  TColCellParamsKv* P = textmarkskv::NeighbourParams();
  Column->FillColCellParams(P);
  // The background travels through a local because GetDataCellParams changes it by reference; it
  // is stored back before the column's own GetColCellParams step, which can then start from it.
  TColor Background = P->GetBackground();
  GetDataCellParams(Column, P->GetFont(), Background, P->GetState());
  P->SetBackground(Background);
  Column->GetColCellParams(false, P);
  const String Other = P->GetText();
  // The record is static and outlives this call, so the font is detached once the text has been
  // copied.
  P->SetFont(nullptr);
  if (!KeyEvent) return Other == Text;
  Variant OtherKey(Other);
  KeyEvent(this, Column, OtherKey);
  return DBVarValuesEqual(Key, OtherKey);
}

// Looks down first, to decide whether the line under the cell must vanish, and then up, to decide
// whether the cell's own value is hidden. Both comparisons use the text saved before blanking;
// comparing after SetText would match the rows against an empty string.
void TCustomDBGridKv::HideDuplicateValue(TColumnKv* Column, Integer DataRow, const TRect& AreaRect,
                                         TColCellParamsKv* Params, bool& PaintBottomLine, TRect& BottomLine) {
  PaintBottomLine = false;
  std::vector<bool>& Checked = Column->GetCheckedDuplicates();
  // The row's place on view, counted from 0: data row 7 with an offset of 1 and a top row of 5
  // gives 3. Checked is indexed by this place, not by the data row.
  const Integer Pos = DataRow + GetTopDataOffset() - GetTopRow();
  auto Marked = [&Checked](Integer I) { return I >= 0 && I < Integer(Checked.size()) && Checked[size_t(I)]; };
  const String Text = Params->GetText();
  if (DataRow < InstantReadRecordCount()) {
    Integer NextLevel = -1;
    const bool FirstColumn = Column == DBGridKvFirstVisibleColumn(this);
    const bool TreeRows = ReadsViewRows() && !ReadsGroupNodes() && FIntMemTable->GetViewAsTreeList();
    // A row below already found to repeat this one needs no second look, unless the tree's indent
    // of the line depends on its level.
    bool Same;
    if (Marked(Pos + 1) && !(TreeRows && FirstColumn))
      Same = true;
    else
      Same = CheckColumnDuplicateValues(Column, DataRow, NextLevel, false, Text);
    if (Same) {
      PaintBottomLine = true;
      BottomLine = AreaRect;
      // A deeper row below keeps the line over its indent, so the erased part starts further
      // right. At a scale of 1.25 the shift is 18 * 1.25 = 22.5, rounded to 23. The shortcut above
      // leaves NextLevel at -1, which is why it is not taken for the first column of a tree.
      if (NextLevel > 0 && TreeRows && FirstColumn && FIntMemTable->GetTreeNodeLevel() < NextLevel)
        BottomLine.Left += Integer(std::lround(18 * Double(GetScaleFactor())));
    }
  }
  Integer Unused;
  if (CheckColumnDuplicateValues(Column, DataRow, Unused, true, Text)) {
    Params->SetText(String());
    Params->SetImageIndex(-1);
    // A cell whose top lies above the fixed boundary is partly scrolled away and is not marked, so
    // the row above it makes the full comparison.
    if (Pos >= 0 && Pos < Integer(Checked.size()) && !Checked[size_t(Pos)] &&
        AreaRect.Top >= GetVertAxis()->GetFixedBoundary())
      Checked[size_t(Pos)] = true;
  }
}

// Paints over the row line in the cell's background colour, so that equal cells look like one. The
// line runs at BottomLine.Bottom, just below the cell's rectangle; without row lines there is
// nothing to cover.
void TCustomDBGridKv::PaintDuplicateBottomLine(const TRect& BottomLine, TColCellParamsKv* Params) {
  if (!FOptions.Contains(dgRowLines)) return;
  TCanvas* Canvas = GetCanvas();
  textmarkskv::TCanvasToolsScope Tools(Canvas);
  Canvas->GetPen()->SetStyle(psSolid);
  Canvas->GetPen()->SetColor(GetStyledSystemColor(Params->GetBackground()));
  PolylineRTL(Canvas, {TPoint(BottomLine.Left, BottomLine.Bottom), TPoint(BottomLine.Right, BottomLine.Bottom)});
}

// Blanks the text alone: no line is erased and no row is marked as checked. The row is worked out
// here from whichever source the grid reads, and a negative row leaves the text as it is.
void TCustomDBGridKv::HideClassicDuplicateValue(TColumnKv* Column, String& Text) {
  // Over the group tree the row read is the node's place in the flat list.
  Integer Row;
  if (ReadsGroupNodes()) {
    TGroupDataTreeNodeKv* Node = InstantReadCurDataNode();
    Row = Node ? FDataGrouping->GetGroupDataTree()->IndexOfVisibleNode(Node) : -1;
  } else {
    Row = ReadsViewRows() ? FIntMemTable->GetInstantReadCurRow() : GetDataLink()->GetActiveRecord();
  }
  if (Row < 0) return;
  Integer Unused;
  if (CheckColumnDuplicateValues(Column, Row, Unused, true, Text)) Text = String();
}

// ---- The required mark -----------------------------------------------------------------------------------

void TCustomDBGridKv::DrawRequiredMark(TColumnKv* Column, Integer DataRow, const TRect& ARect,
                                       TColCellParamsKv* Params) {
  bool Draw = false;
  if (Column->GetHighlightRequired() && IsCurrentDataRow(DataRow)) {
    TDataSet* DataSet = GetDataLink()->GetDataSet();
    TField* Field = Column->GetField();
    Draw = DataSet && (DataSet->GetState() == dsEdit || DataSet->GetState() == dsInsert) && Field &&
           Field->GetRequired() && Field->IsNull();
  }
  // The handler runs for every cell of the column, even when the built-in test said no, and its
  // answer is final: it can add the mark as well as suppress it.
  if (const TDBGridKvCheckDrawRequiredStateEvent Event = Column->GetOnCheckDrawRequiredState())
    Event(this, Params->GetText(), Draw);
  if (!Draw) return;
  TCanvas* Canvas = GetCanvas();
  textmarkskv::TCanvasToolsScope Tools(Canvas);
  Canvas->GetPen()->SetColor(clRed);
  Canvas->GetPen()->SetStyle(psDot);
  Canvas->Polyline({TPoint(ARect.Left + 2, ARect.Bottom - 1), TPoint(ARect.Right - 3, ARect.Bottom - 1)});
}

// ---- The in-place search text -------------------------------------------------------------------------------

void TCustomDBGridKv::DrawInplaceSearchText(const TGridCoord& Cell, TColumnKv* Column, const TRect& ARect,
                                            TColCellParamsKv* Params) {
  if (!FInplaceSearching || !Params->GetState().Contains(gdFocused) || Cell.Y != GetRow()) return;
  const bool RowSelect = FOptions.Contains(dgRowSelect);
  if (RowSelect ? Column != DBGridKvFirstVisibleColumn(this) : Cell.X != GetCol()) return;
  if (!PaintFocused() && !FOptions.Contains(dgAlwaysShowSelection)) return;
  if (GetComponentState().Contains(csDesigning) || GetUpdateLock() > 0) return;
  if (!Screen || Screen->GetActiveControl() != this) return;

  const String& Display = Params->GetText();
  // The typed length picks the letters but the cell supplies them, so the overlay keeps the cell's
  // own upper and lower case.
  const String Typed = Copy(Display, 1, Length(FInplaceSearchText));
  if (Typed.empty()) return;
  TCanvas* Canvas = GetCanvas();
  textmarkskv::TCanvasToolsScope Tools(Canvas);
  // Tools does not cover the font colour. It is put back at the end of the method, so a return
  // added in between would have to restore it too.
  const TColor FontColor = Canvas->GetFont()->GetColor();
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(DBGridKvInplaceSearchColor));
  Canvas->GetFont()->SetColor(DBGridKvInplaceSearchTextColor);

  TRect R = ARect;
  textmarkskv::TPlainMappingScope Mapping(this, R);
  TAlignment Alignment = Column->GetAlignment();
  if (Mapping.Mirrored) Alignment = textmarkskv::SwapSides(Alignment);
  auto AlignFlags = [](TAlignment A) -> UINT {
    return A == taRightJustify ? DT_RIGHT : A == taCenter ? DT_CENTER : DT_LEFT;
  };
  UINT Flags = DT_EXPANDTABS | DT_NOPREFIX;
  InflateRect(R, -Params->FXFrameOffs, -Params->FYFrameOffs);
  if (Params->FXFrameOffs > 0) ++R.Bottom;
  if (Column->GetWordWrap() && Column->CurLineWordWrap(ARect.Height())) {
    Flags |= DT_WORDBREAK;
    if (IsRightToLeft()) Flags |= DT_RTLREADING;
  }
  DRAWTEXTPARAMS Margins{sizeof(DRAWTEXTPARAMS), 0, 0, 0, 0};
  // The typed text stands where it stands inside the whole text.
  if (Alignment != taLeftJustify) Margins.iRightMargin = Canvas->TextWidth(Copy(Display, Length(Typed) + 1));
  // The DrawTextExW calls bypass the canvas, so the new font and brush must be selected into the
  // device context beforehand.
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
  HDC DC = Canvas->GetHandle();
  RECT Box{R.Left, R.Top, R.Right, R.Bottom};
  if (IsRightToLeftChar(Typed, IsRightToLeft() ? 1 : 0) == 1) {
    // This call draws nothing: DT_CALCRECT fits Box to the whole text. The typed part of a
    // right-to-left text then goes to the opposite side of that box, where such a text begins.
    DrawTextExW(DC, const_cast<wchar_t*>(Display.c_str()), Integer(Length(Display)), &Box,
                Flags | AlignFlags(Alignment) | DT_CALCRECT, &Margins);
    DrawTextExW(DC, const_cast<wchar_t*>(Typed.c_str()), Integer(Length(Typed)), &Box,
                Flags | AlignFlags(textmarkskv::SwapSides(Alignment)), &Margins);
  } else {
    DrawTextExW(DC, const_cast<wchar_t*>(Typed.c_str()), Integer(Length(Typed)), &Box, Flags | AlignFlags(Alignment),
                &Margins);
  }
  Canvas->GetFont()->SetColor(FontColor);
}

// ---- Search highlights ---------------------------------------------------------------------------------------

void TCustomDBGridKv::DrawSearchHighlights(const TGridCoord& Cell, TColumnKv* Column, const TRect& ARect,
                                           TColCellParamsKv* Params) {
  TDBGridSearchPanelKv* Panel = FSearchPanel.get();
  const bool CurrentCell = Cell.X == GetCol() && Cell.Y == GetRow();
  const TColor Color = CurrentCell ? Panel->CurrentCellHighlightColor() : Panel->HighlightColor();
  std::vector<String> Strings;
  // Strings from the handler replace the panel's search text and bypass its scope; leaving the
  // list empty falls back to both.
  if (const TDBGridKvGetHighlightStringsEvent Event = Panel->GetOnGetHighlightStrings()) Event(this, Column, Strings);
  const bool OwnStrings = !Strings.empty();
  if (!OwnStrings) {
    const bool InScope = Panel->GetSearchScope() == gssEntireGridKv ||
                         (Panel->GetSearchScope() == gssCurrentColumnKv &&
                          Column->GetIndex() == Panel->GetSearchingColumnIndex());
    if (!InScope) return;
    Strings.push_back(Panel->GetSearchingText());
  }
  TCanvas* Canvas = GetCanvas();
  TRect R = ARect;
  textmarkskv::TPlainMappingScope Mapping(this, R);
  TAlignment Alignment = Params->GetAlignment();
  if (Mapping.Mirrored && Column->UseRightToLeftAlignment()) Alignment = textmarkskv::SwapSides(Alignment);
  const bool Wrap = Column->GetWordWrap() && Column->CurLineWordWrap(ARect.Height());
  const String& Text = Params->GetText();
  const bool IgnoreCase = !Panel->GetCaseSensitive(), BeginsWith = Panel->GetCellBeginsWithMode();
  // Strings of the event are marked inside words too.
  const bool WholeWords = !OwnStrings && Panel->GetWholeWords();
  Integer Count = 0;
  for (const String& S : Strings) {
    if (S.empty()) continue;
    Integer OutOfView = 0;
    DrawTextSearchHighlights(Canvas, R, Params->FXFrameOffs, Params->FYFrameOffs, Text, Integer(Alignment),
                             Column->GetLayout() == tlCenter, Wrap, 0, 0, 0, 0, S, IgnoreCase, WholeWords, BeginsWith,
                             Color, 0, 0, OutOfView);
    std::vector<Integer> Hits;
    // Hits are searched again for counting and summed over the strings: two of one string and one
    // of another show as 3. The options must match those passed to the drawing call, or number and
    // marks would disagree.
    if (FindTextPositions(Text, S, Hits, IgnoreCase, WholeWords, BeginsWith)) Count += Integer(Hits.size());
  }
  if (Count == 0 || Wrap) return;
  // The count sits in the cell's top right corner in half the grid's font; the cell's own font
  // and brush come back for the marks after this one.
  textmarkskv::TCanvasToolsScope Tools(Canvas);
  TFont Saved;
  Saved.Assign(Canvas->GetFont());
  // The plain mapping is still in force and R is in its coordinates, so the number is not
  // mirrored. The halving is an integer division: size 9 gives 4.
  DrawIndicatorText(IntToStr(Count), R, GetFont(), GetFont()->GetSize() / 2, Color);
  Canvas->GetFont()->Assign(&Saved);
}
