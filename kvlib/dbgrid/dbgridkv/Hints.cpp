/*
 * Decides how long the grid waits before a hint and what the hint then says. Both message handlers
 * find the cell under the mouse, let HintColumnAt turn it into a column with its rectangle, and
 * branch on the cell's area type. For data cells the events of the grid and the column fill the
 * hint. Titles and footers instead gather a text, font, alignment and rectangle, which all go
 * through one overflow test at the end. An empty HintStr is how a branch suppresses the hint.
 */
#include "kvlib/dbgrid/dbgridkv/Hints.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/foundation/toolctrls/Pictures.h"

// With Left 100, E 200 and W 60 the result is 99 for left, 200 - 60 - 6 = 134 for right and 200 +
// 30 - 60 - 48 - 5 = 117 for centre, 3 pixels left of the exactly centred 120.
Integer DBGridKvHintLeft(TAlignment Alignment, Integer Left, Integer E, Integer W) {
  switch (Alignment) {
    case taLeftJustify: return Left - 1;
    case taRightJustify: return E - W - 6;
    default: return E + W / 2 - W - (E - Left - 4) / 2 - 5;
  }
}

namespace {

TPoint CursorInClient(TControl* Control) {
  POINT P{0, 0};
  ::GetCursorPos(&P);
  return Control->ScreenToClient(TPoint(P.x, P.y));
}

}  // namespace

// ---- The hint pause ---------------------------------------------------------------------------------

TColumnKv* TCustomDBGridKv::HintColumnAt(const TPoint& P, const TGridCoord& Cell, TRect& ACellRect) {
  // ACellRect is left untouched here, so callers fill it with the cell's rectangle before the
  // call.
  if (!FGridRowPanel->GetActive()) return ColumnOfGridCol(Cell.X);
  if (Cell.X < FIndicatorOffset) return nullptr;
  // A panel cell holds several columns: the one under the point speaks, over its own cell.
  Integer AreaCol = 0, AreaRow = 0;
  const bool DataRow = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow).VertType == vctDataKv;
  return RowPanelColumnAtPoint(P.X, P.Y, Cell.Y, !DataRow, &ACellRect);
}

void TCustomDBGridKv::CMHintShowPauseGrid(TCMHintShowPause& Message) {
  const TPoint P = CursorInClient(this);
  const TGridCoord Cell = MouseCoord(P.X, P.Y);
  TRect CR = Cell.X >= 0 && Cell.Y >= 0 ? CellRect(Cell.X, Cell.Y, false) : TRect();
  TColumnKv* Column = Cell.Y >= 0 ? HintColumnAt(P, Cell, CR) : nullptr;
  // Without a column, or without a place to write the pause, the inherited handling answers;
  // otherwise the message ends here and is not passed on.
  if (!Column || !Message.Pause) {
    inherited::Dispatch(&Message);
    return;
  }
  const Integer AppPause = Application ? Application->GetHintPause() : 500;
  bool Processed = false;
  Integer Pause = AppPause;
  const TPoint InCell(P.X - CR.Left, P.Y - CR.Top);
  // The grid's handler goes first; the column's runs if Processed is still false, and starts from
  // the Pause the first one left.
  if (FOnHintShowPause) FOnHintShowPause(this, P, Cell, InCell, Column, Pause, Processed);
  if (!Processed && Column->GetOnHintShowPause())
    Column->GetOnHintShowPause()(this, P, Cell, InCell, Column, Pause, Processed);
  if (!Processed) {
    Integer AreaCol = 0, AreaRow = 0;
    const TCellAreaTypeKv Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
    TInCellPlaceBoxKv* Box = GetInCellPlaceBoxAt(Cell.X, Cell.Y, InCell);
    // Drops whatever the handlers wrote to Pause without setting Processed.
    Pause = AppPause;
    // Over an edit button inside the cell the normal pause stays, even where the column's tooltips
    // would make it 0.
    if (Box && dynamic_cast<TEditButtonKv*>(Box->GetControl())) {
      Pause = AppPause;
    } else if (Area.VertType == vctFooterKv) {
      // The group totals come first; the column footers are counted after them.
      const Integer GroupRows = GridGroupFooterRowCount();
      // With 2 group total rows, AreaRow 3 is column footer 1, while rows 0 and 1 keep the normal
      // pause.
      if (AreaRow >= GroupRows)
        if (TColumnFooterKv* Footer = Column->UsedFooter(AreaRow - GroupRows); Footer && Footer->GetToolTips())
          Pause = 0;
    } else if (Area.VertType == vctDataKv) {
      if (GetDataLink()->GetActive() && Column->GetToolTips()) Pause = 0;
    } else if (Area.VertType == vctTitleKv && Cell.Y == GetTitleRowCount() - 1) {
      // A title with its own hint text keeps the normal pause; 0 is for the caption tooltip.
      if (Column->GetTitle()->GetToolTips() && Column->GetTitle()->GetHint().empty()) Pause = 0;
    }
  }
  *Message.Pause = Pause;
}

// ---- The hint text -------------------------------------------------------------------------------------

void TCustomDBGridKv::CMHintShowGrid(TCMHintShow& Message) {
  inherited::Dispatch(&Message);
  // A nonzero Result from the inherited handling ends the work here, leaving the hint as that
  // handling set it.
  if (Message.Result != 0 || !Message.HintInfo) return;
  THintInfo& Info = *Message.HintInfo;
  const TPoint P = Info.CursorPos;
  const TGridCoord Cell = MouseCoord(P.X, P.Y);
  if (Cell.X < FIndicatorOffset || Cell.Y < 0) return;
  TRect ColumnCell = CellRect(Cell.X, Cell.Y, false);
  TColumnKv* Column = HintColumnAt(P, Cell, ColumnCell);
  if (!Column) {
    // Between the columns of a row panel there is nothing to tell.
    if (FGridRowPanel->GetActive()) Info.HintStr = String();
    return;
  }
  Integer AreaCol = 0, AreaRow = 0;
  const TCellAreaTypeKv Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
  TColumnTitleKv* Title = Column->GetTitle();
  const bool LastTitleRow = Area.VertType == vctTitleKv && Cell.Y == GetTitleRowCount() - 1;

  // 1. A title's own hint.
  if (LastTitleRow && !Title->GetHint().empty()) {
    Info.HintStr = GetShortHint(Title->GetHint());
    Info.CursorRect = ColumnCell;
    return;
  }
  // 2. Only without a mouse capture and with Ctrl up.
  if (::GetCapture() != nullptr || ::GetKeyState(VK_CONTROL) < 0) return;

  TRect R = ColumnCell;
  // E is the column's full right end, while R.Right is cut at the client's edge. The gap between
  // them later tells how much of the column is hidden.
  Integer E = R.Left + Column->GetWidth();
  R.Right = std::min<Integer>(R.Right, GetClientWidth());
  String Text;
  TAlignment Alignment = taLeftJustify;
  bool WordWrap = false;
  TFont* Font = GetHintFont();

  if (LastTitleRow && Title->GetToolTips()) {
    Alignment = Title->GetAlignment();
    // Moves both ends together, so that the gap between E and R.Right still measures only the
    // clipped part.
    auto Narrow = [&](Integer By) {
      R.Right -= By;
      E -= By;
    };
    if (Alignment != taCenter)
      Narrow(FOptionsKv.Contains(dghFixed3D) && FTitleParams->GetActualFillStyle() != cfstSolidKv ? 2 : 3);
    R.Left += Title->ImageAreaWidth();
    if (Integer W = Title->GetSortMarkingWidth(); W > 2) Narrow(W - 2);
    // The button takes at most half of what is left: with 30 pixels remaining and a 20 pixel
    // button, 15 go.
    Narrow(std::min(Title->GetFilterButtonAreaWidth(), R.Width() / 2));
    // The mouse is over the space taken off for the marks or the button, not over the caption.
    if (P.X > R.Right) {
      Info.HintStr = String();
      return;
    }
    Text = Title->GetCaption();
    const bool Multi = IsUseMultiTitle();
    if (Multi) {
      // The column's own caption band at the bottom of a multi-level title.
      if (Integer Leaf = TitleLeafHeight(Column->GetIndex()); Leaf > 0) R.Top = R.Bottom - Leaf + 1;
      // Above that band the mouse is over an upper title level, whose text is not this column's.
      if (P.Y < R.Top) {
        Info.HintStr = String();
        return;
      }
      // "Person|Name" gives "Name"; without a bar the failed search becomes -1 and the caption
      // stays whole.
      if (Integer Bar = Integer(Text.rfind(L'|')); Bar >= 0) Text = Text.substr(size_t(Bar) + 1);
    }
    WordWrap = (Multi || (GetTitleHeight() == 0 && GetTitleLines() != 0)) && Title->GetOrientation() != tohVertical;
    Font->Assign(Title->GetFont());
  } else if (Area.VertType == vctDataKv) {
    if (!GetDataLink()->GetActive()) return;
    // Group rows that are not records have no column value to show.
    if (TGroupDataTreeNodeKv* Node = GroupNodeOfRow(Cell.Y); Node && !GroupNodeIsRecord(Node)) {
      Info.HintStr = String();
      return;
    }
    // Lives until the return below, so the handlers and the default filling all run while row
    // AreaRow is the one being read.
    TDBGridKvInstantReadScope Reading(this, AreaRow);
    TDBGridKvDataHintParams Params;
    // Handlers see the position in client coordinates; it is turned back to screen coordinates
    // after them.
    Params.HintPos = ScreenToClient(Info.HintPos);
    Params.HintMaxWidth = Info.HintMaxWidth;
    Params.HintColor = TColor(Info.HintColor);
    Params.ReshowTimeout = Info.ReshowTimeout;
    Params.HideTimeout = Info.HideTimeout;
    Params.HintStr = GetHint();
    Params.CursorRect = ColumnCell;
    // Title and footer hints assign their own fonts to this same object, so a data hint starts
    // again from the screen's font.
    if (Screen) Font->Assign(Screen->GetHintFont());
    Params.HintFont = Font;
    const TPoint InCell(P.X - Params.CursorRect.Left, P.Y - Params.CursorRect.Top);
    bool Processed = false;
    if (FOnDataHintShow) FOnDataHintShow(this, P, Cell, InCell, Column, &Params, Processed);
    if (!Processed && Column->GetOnDataHintShow())
      Column->GetOnDataHintShow()(this, P, Cell, InCell, Column, &Params, Processed);
    if (!Processed) DefaultFillDataHintShowInfo(P, Cell, Column, &Params);
    Info.HintPos = ClientToScreen(Params.HintPos);
    Info.HintMaxWidth = Params.HintMaxWidth;
    Info.HintColor = Integer(Params.HintColor);
    Info.ReshowTimeout = Params.ReshowTimeout;
    Info.HideTimeout = Params.HideTimeout;
    Info.HintStr = Params.HintStr;
    Info.CursorRect = Params.CursorRect;
    Info.HintWindowClass = THintWindowClass(THintWindowKv::StaticClass());
    // Taken from Params rather than Font, so a font chosen by a handler is the one passed on.
    Info.HintData = Params.HintFont;
    return;
  } else if (Area.VertType == vctFooterKv && AreaRow < GridGroupFooterRowCount()) {
    // A grid-level group total: the root's value for the column, as its item shows it.
    const Integer DataCol = Column->GetIndex();
    TGridDataGroupFooterKv* GroupFooter = nullptr;
    TGroupDataTreeNodeKv* Node = GridGroupFooterNode(AreaRow, GroupFooter);
    TGridDataGroupFooterColumnItemsKv* Items = GroupFooter->GetColumnItems();
    // A column beyond the footer's items has no total and so gets no hint.
    TGridDataGroupFooterColumnItemKv* Item = DataCol < Items->GetCount() ? Items->GetItem(DataCol) : nullptr;
    if (!Item) {
      Info.HintStr = String();
      return;
    }
    // Without a node or an open dataset the item formats an empty Variant.
    Text = Item->ConvertToDisplayText(Node && GetDataLink()->GetActive() ? Node->GetFooterValues(DataCol) : Variant());
    Font->Assign(Item->GetFont());
    Alignment = Item->GetAlignment();
  } else if (Area.VertType == vctFooterKv) {
    const Integer Row = AreaRow - GridGroupFooterRowCount();
    TColumnFooterKv* Footer = Column->UsedFooter(Row);
    if (!Footer || !Footer->GetToolTips()) {
      Info.HintStr = String();
      return;
    }
    Text = GetFooterValue(Row, Column);
    Font->Assign(Footer->GetFont());
    Alignment = Footer->GetAlignment();
    TColor Background = FooterParams()->GetColor();
    // Called before the measuring, so that any change it makes to the font, alignment or text
    // counts in the overflow test.
    GetFooterParams(Column->GetIndex(), Row, Column, Font, Background, Alignment, TGridDrawState{}, Text);
    WordWrap = Footer->GetWordWrap();
  } else {
    return;
  }

  // 3. The tooltip test: a text that fits shows no hint, unless it is right-aligned and cut off.
  GetCanvas()->GetFont()->Assign(Font);
  Integer W = 0, H = 0;
  const bool Overflowing = IsTextOverflowing(Column->DrawTextBiDiModeFlagsReadingOnly(), GetCanvas(), WordWrap ? 2 : 0,
                                             FInterlinear, Text, R, WordWrap, !WordWrap, W, H, Alignment, false);
  // A right-aligned column from 300 to 500 in a client 400 wide has R.Right 400 < 498, so its hint
  // shows even if the text would fit.
  if (!Overflowing && !(Alignment == taRightJustify && R.Right < E - 2)) {
    Info.HintStr = String();
    return;
  }
  Info.HintStr = Text;
  Info.CursorRect = R;
  Integer X = DBGridKvHintLeft(Alignment, R.Left, E, W);
  // Mirrors the position for right-to-left: 117 in a client 400 wide becomes 283.
  if (UseRightToLeftAlignment()) X = GetClientWidth() - X;
  Info.HintPos = ClientToScreen(TPoint(X, R.Top - (GetFlat() ? 2 : 1)));
  // A wrapped text keeps about the cell's width in the hint; a single line keeps the limit it came
  // with.
  if (WordWrap) Info.HintMaxWidth = R.Width() - 4;
  Info.HintWindowClass = THintWindowClass(THintWindowKv::StaticClass());
  Info.HintData = Font;
}
