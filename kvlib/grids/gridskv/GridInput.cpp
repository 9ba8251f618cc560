// The grid's keyboard and mouse: the current cell, the anchor and the range selection, sizing by
// the sizing line, moving rows and columns under the shared move line, cell mouse events, hot
// tracking, the auto-scroll timer and the life cycle of the cell editor.

#include <algorithm>

#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "kvlib/grids/gridskv/CustomGrid.h"
#include "kvlib/grids/gridskv/GridFinally.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"

namespace {

// The lower bound is applied last, so it wins when the range is empty: Value 3 with Low 2 and High
// 1 gives 2. Callers can therefore pass High as a count minus one without first testing for zero.
Integer GridInputClamp(Integer Value, Integer Low, Integer High) { return std::max(Low, std::min(Value, High)); }

bool GridInputIsMoving(TGridStateKv State) { return State == gsRowMovingKv || State == gsColMovingKv; }

bool GridInputIsSizing(TGridStateKv State) { return State == gsRowSizingKv || State == gsColSizingKv; }

// The cursor in client coordinates of Control.
TPoint GridInputCursorPos(TControl* Control) {
  // Zeroed, so the conversion below works on defined values even if the cursor cannot be read.
  POINT P{0, 0};
  ::GetCursorPos(&P);
  return Control->ScreenToClient(TPoint(P.x, P.y));
}

// Touch or pen, from the signature Windows leaves on mouse messages it made from them.
TShiftState GridInputMouseOrigin() {
  LPARAM Extra = ::GetMessageExtraInfo();
  // The low byte is masked out of the comparison because it varies. Its bit 0x80 then tells the
  // two sources apart: 0xFF515780 is touch, 0xFF515700 is pen. Anything without the signature
  // gives an empty set.
  if ((Extra & 0xFFFFFF00) != 0xFF515700) return {};
  return (Extra & 0x80) ? TShiftState{ssTouch} : TShiftState{ssPen};
}

}  // namespace

// ---- Current cell and selection ---------------------------------------------------------------

void TCustomGridKv::MoveCurrentCell(Integer ACol, Integer ARow, bool ScrollHorz, bool ScrollVert) {
  // An index outside the grid is an error of the caller and throws, while a cell refused by
  // CanSelectCell is skipped silently. In both cases the current cell, the anchor and the editor
  // are still untouched.
  if (ACol < 0 || ACol >= GetColCount() || ARow < 0 || ARow >= GetRowCount())
    throw EInvalidGridOperationKv(L"Grid index out of range");
  if (!CanSelectCell(ACol, ARow)) return;
  // The old selection, cell and range state must be read before the fields change. The repaint
  // choice and the two notifications at the end depend on them.
  TGridRect OldSelection = GetSelection();
  TGridCoord OldCurrent = FCurCell;
  bool HadRange = HasRangeSelection();
  // Closing the editor here stores its text while the old cell is still current. With
  // goAlwaysShowEditorKv it stays open, and the next UpdateEdit notices that the cell has changed.
  if (!FOptions.Contains(goAlwaysShowEditorKv)) HideEditor();
  FCurCell = MakeGridCoord(ACol, ARow);
  // The anchor follows the current cell, so a plain move drops a range. To keep the current cell
  // and stretch the range, SetAnchorCell is used instead.
  FAnchorCell = FCurCell;
  if (ScrollHorz || ScrollVert) ScrollToCell(FCurCell, ScrollHorz, ScrollVert);
  // While the range state stays the same, repainting the two cells involved is enough. When a
  // range appears or disappears, cells in between change their look too, so the whole grid is
  // repainted.
  if (HasRangeSelection() == HadRange) {
    InvalidateCell(OldCurrent.X, OldCurrent.Y);
    InvalidateCell(FCurCell.X, FCurCell.Y);
  } else {
    Invalidate();
  }
  // Both notifications come last, when the fields and the scroll position already hold their new
  // values.
  SelectionChanged(OldSelection);
  CurrentCellMoved(OldCurrent);
}

// Moves the current cell with scrolling on both axes, then lets the editor follow. MoveCurrentCell
// may have refused the cell, in which case UpdateEdit works on the old one.
void TCustomGridKv::FocusCell(Integer ACol, Integer ARow, bool) {
  MoveCurrentCell(ACol, ARow, true, true);
  UpdateEdit();
}

// Moves the free end of the selection while FCurCell stays as the fixed end. An unchanged anchor
// returns at once, without scrolling or notifying, so repeated calls for the same cell cost
// little.
void TCustomGridKv::SetAnchorCell(Integer ACol, Integer ARow, bool) {
  if (FAnchorCell == MakeGridCoord(ACol, ARow)) return;
  // The limits are the full counts here, whereas MoveCurrentCell checks against GetColCount and
  // GetRowCount.
  if (ACol < 0 || ACol >= GetFullColCount() || ARow < 0 || ARow >= GetFullRowCount())
    throw EInvalidGridOperationKv(L"TCustomGridKv.SetAnchorCell: Grid index out of range");
  TGridRect OldSelection = GetSelection();
  FAnchorCell = MakeGridCoord(ACol, ARow);
  ScrollToCell(FAnchorCell, true, true);
  SelectionChanged(OldSelection);
}

// Moves the anchor by one cell for each given direction, and each step is dropped by itself at the
// border. With one fixed column and the anchor in column 1, a step left would give 0, which is
// below 1, so X stays while a step down still counts. GridTimerTick calls this to grow the
// selection while the pointer is outside the rolling area.
void TCustomGridKv::ExtendSelection(TGridScrollDirectionsKv Directions) {
  TGridCoord A = FAnchorCell;
  if (Directions.Contains(sdLeftKv) && A.X - 1 >= GetFixedColCount()) --A.X;
  if (Directions.Contains(sdRightKv) && A.X + 1 <= GetColCount() - 1) ++A.X;
  if (Directions.Contains(sdUpKv) && A.Y - 1 >= GetFixedRowCount()) --A.Y;
  if (Directions.Contains(sdDownKv) && A.Y + 1 <= GetRowCount() - 1) ++A.Y;
  if (A != FAnchorCell) SetAnchorCell(A.X, A.Y, true);
}

// Looks for a cell that can be selected, starting at the target and going on in the direction of
// travel. Columns are tried along ToRow and rows along ToCol, each search on its own, and an axis
// with equal From and To is not searched. If nothing is found, the target itself is returned, so
// the caller must still clamp it and expect a refusal.
void TCustomGridKv::FindSelectableCell(Integer FromCol, Integer FromRow, Integer ToCol, Integer ToRow,
                                       TGridCoord& Cell) {
  Cell = MakeGridCoord(ToCol, ToRow);
  if (ToCol > FromCol) {
    // Going from column 2 to 3 with 3 refused and 4 accepted gives 4.
    for (Integer C = ToCol; C < GetColCount(); ++C)
      if (CanSelectCell(C, ToRow)) {
        Cell.X = C;
        break;
      }
  } else if (ToCol < FromCol) {
    // The search runs down to index 0, into the fixed columns, and a target of -1 skips the loop
    // and comes back as it is. KeyDown clamps both cases afterwards.
    for (Integer C = ToCol; C >= 0; --C)
      if (CanSelectCell(C, ToRow)) {
        Cell.X = C;
        break;
      }
  }
  if (ToRow > FromRow) {
    for (Integer R = ToRow; R < GetRowCount(); ++R)
      if (CanSelectCell(ToCol, R)) {
        Cell.Y = R;
        break;
      }
  } else if (ToRow < FromRow) {
    for (Integer R = ToRow; R >= 0; --R)
      if (CanSelectCell(ToCol, R)) {
        Cell.Y = R;
        break;
      }
  }
}

// Keeps the current cell on the same column after a column changes place, by writing the index
// directly with no scrolling and no notification. With current column 3, a move from 1 to 5 gives
// 2 and a move from 5 to 1 gives 4. Moving column 3 itself takes the current cell to ToIndex.
void TCustomGridKv::ColMoved(Integer FromIndex, Integer ToIndex) {
  if (FOptions.Contains(goRowSelectKv)) return;
  Integer Cur = FCurCell.X, New = Cur;
  if (FromIndex == Cur)
    New = ToIndex;
  else if (FromIndex < Cur && ToIndex >= Cur)
    New = Cur - 1;
  else if (FromIndex > Cur && ToIndex <= Cur)
    New = Cur + 1;
  // The anchor is compared before FCurCell changes, otherwise the two would no longer match. An
  // anchor on another cell keeps its column.
  if (FAnchorCell == FCurCell) FAnchorCell.X = New;
  FCurCell.X = New;
}

// ---- Keyboard ---------------------------------------------------------------------------------

Integer TCustomGridKv::PageDownTarget() {
  // Finds the row for Page Down in rolling coordinates, where 0 is the first row after the fixed
  // ones, and adds the fixed count on return. With 40 rows of 20 pixels, a page of 100 and the
  // view at the start, the next page covers 100 to 200. First is then 5, the cell at 200 is 10,
  // and the target is 9.
  TGridAxisDataKv* V = FVertAxis.get();
  Integer Last = V->GetRolCelCount() - 1;
  Int64 Len = V->GetRolLen();
  Int64 B = V->GetRolStartVisPos() + V->GetRolClientLen();
  // Stands when there is no full further page below the view.
  Integer Target = Last;
  if (B < Len && B + V->GetRolClientLen() < Len) {
    Integer First, Cel, Offset;
    V->RolCellAtPos(B, First, Offset);
    // The cell holding the end of the next page is cut by it; the one before ends inside.
    V->RolCellAtPos(B + V->GetRolClientLen(), Cel, Offset);
    // A row taller than a page would put Cel - 1 above First, so First is the least that is taken.
    Target = std::max(First, Cel - 1);
  }
  Integer Current = FCurCell.Y - GetFixedRowCount();
  // Guarantees a step of at least one row when the current cell is already at or past the target.
  // On the last row this gives one too many, which the clamp at the end of KeyDown takes back.
  if (Current >= Target) Target = Current + 1;
  return Target + GetFixedRowCount();
}

// The counterpart of PageDownTarget, looking one page above the top of the view. With rows of 20
// pixels, a page of 90 and the view at 200, the position is 110. That lies 10 pixels inside row 5,
// so the target becomes row 6, the first one not cut.
Integer TCustomGridKv::PageUpTarget() {
  TGridAxisDataKv* V = FVertAxis.get();
  Int64 Pos = V->GetRolStartVisPos() - V->GetRolClientLen();
  // Stays 0 when less than a page lies above the view.
  Integer Target = 0;
  if (Pos >= 0) {
    Integer Offset;
    V->RolCellAtPos(Pos, Target, Offset);
    if (Offset > 0) ++Target;
  }
  Integer Current = FCurCell.Y - GetFixedRowCount();
  // Forces a step up when the page target is not above the current row. The test for zero keeps
  // the result from dropping below the first rolling row.
  if (Target >= Current && Target > 0) Target = Current - 1;
  return Target + GetFixedRowCount();
}

void TCustomGridKv::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // A key set to zero by the inherited handling has been used up, so the grid must not act on it
  // again.
  if (Key == 0) return;
  // The page targets read positions from the vertical axis, so the axes must be current first.
  CheckUpdateAxes();
  bool RightToLeft = UseRightToLeftAlignment();
  // In a mirrored grid higher column indexes lie to the left, so the left arrow has to add one.
  Integer D = RightToLeft ? -1 : 1;
  TGridCoord NewCell = FCurCell;
  bool Ctrl = Shift.Contains(ssCtrl);
  // With Shift and range selection the key works on the anchor, and the current cell stays as the
  // other end of the range.
  if (Shift.Contains(ssShift) && FOptions.Contains(goRangeSelectKv)) {
    TGridCoord A = FAnchorCell;
    switch (Key) {
      case VK_LEFT: --A.X; break;
      case VK_RIGHT: ++A.X; break;
      case VK_UP: --A.Y; break;
      case VK_DOWN: ++A.Y; break;
      default: break;
    }
    // The lower limit takes in the frozen cells, which are counted among the fixed ones: 3 fixed
    // with 2 frozen starts at 1. The clamp also keeps SetAnchorCell from throwing at the border.
    A.X = GridInputClamp(A.X, GetFixedColCount() - GetFrozenColCount(), GetFullColCount() - 1);
    A.Y = GridInputClamp(A.Y, GetFixedRowCount() - GetFrozenRowCount(), GetFullRowCount() - 1);
    SetAnchorCell(A.X, A.Y, true);
    return;
  }
  bool InvalidateAfter = false;
  if (Ctrl) {
    switch (Key) {
      case VK_PRIOR: NewCell.Y = GetTopRow(); break;
      case VK_HOME:
        NewCell = MakeGridCoord(GetFixedColCount(), GetFixedRowCount());
        InvalidateAfter = RightToLeft;
        break;
      case VK_END:
        NewCell = MakeGridCoord(GetColCount() - 1, GetRowCount() - 1);
        InvalidateAfter = RightToLeft;
        break;
      default: break;
    }
  } else {
    switch (Key) {
      case VK_TAB: {
        if (Shift.Contains(ssAlt)) break;
        bool Back = Shift.Contains(ssShift);
        Integer FirstCol = GetFixedColCount(), FirstRow = GetFixedRowCount();
        Integer Start = FCurCell.X;
        // Walks cell by cell in reading order, wrapping from row end to row start and from the
        // last row to the first. It stops at the first tab stop column. If no column is one,
        // coming back to the starting column ends the loop, one row further on.
        do {
          if (Back) {
            if (--NewCell.X < FirstCol) {
              NewCell.X = GetColCount() - 1;
              if (--NewCell.Y < FirstRow) NewCell.Y = GetRowCount() - 1;
            }
          } else {
            if (++NewCell.X >= GetColCount()) {
              NewCell.X = FirstCol;
              if (++NewCell.Y >= GetRowCount()) NewCell.Y = FirstRow;
            }
          }
        } while (!IsTabStopCol(NewCell.X) && NewCell.X != Start);
        // The step is done; the move itself takes the anchor along.
        Shift >> ssShift;
        break;
      }
      case VK_PRIOR: NewCell.Y = PageUpTarget(); break;
      case VK_NEXT: NewCell.Y = PageDownTarget(); break;
      case VK_HOME: NewCell.X = GetFixedColCount(); break;
      case VK_END: NewCell.X = GetColCount() - 1; break;
      case VK_LEFT:
      case VK_RIGHT:
        // With whole rows selected a change of column would show nothing, so the arrows scroll the
        // view sideways and the current cell stays.
        if (FOptions.Contains(goRowSelectKv)) {
          HorzScroll(Key == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0);
          return;
        }
        FindSelectableCell(FCurCell.X, FCurCell.Y, FCurCell.X + (Key == VK_LEFT ? -D : D), FCurCell.Y, NewCell);
        NewCell.Y = FCurCell.Y;
        break;
      case VK_UP:
      case VK_DOWN:
        FindSelectableCell(FCurCell.X, FCurCell.Y, FCurCell.X, FCurCell.Y + (Key == VK_UP ? -1 : 1), NewCell);
        NewCell.X = FCurCell.X;
        break;
      case VK_F2: SetEditorMode(true); break;
      default: break;
    }
  }
  // Collects the overshoot of all the cases above, such as a page target past the end or a search
  // that returned -1. The lower limit again admits frozen cells.
  NewCell.X = GridInputClamp(NewCell.X, GetFixedColCount() - GetFrozenColCount(), GetColCount() - 1);
  NewCell.Y = GridInputClamp(NewCell.Y, GetFixedRowCount() - GetFrozenRowCount(), GetRowCount() - 1);
  // A move to the same cell is left out because MoveCurrentCell would still reset the anchor and
  // close the editor.
  if (NewCell != FCurCell) FocusCell(NewCell.X, NewCell.Y, !Shift.Contains(ssShift));
  if (InvalidateAfter) Invalidate();
}

// Enter, character 13, opens and closes the editor when editing is on. With an always visible
// editor there is nothing to toggle and the key is left alone.
void TCustomGridKv::KeyPress(Char& Key) {
  inherited::KeyPress(Key);
  if (FOptions.Contains(goAlwaysShowEditorKv) || !FOptions.Contains(goEditingKv) || Key != 13) return;
  if (FEditorMode)
    HideEditor();
  else
    ShowEditor();
  // Marks the key as used, so that nothing further acts on it.
  Key = 0;
}

// Decides by key and modifiers whether a key is the grid's. Home, End, Left and Right also depend
// on the caret of the always visible editor: they are the grid's when the caret has nowhere left
// to go in the text, or when Ctrl is held.
bool TCustomGridKv::IsGridKey(Word Key, TShiftState Shift) {
  bool Ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_TAB: return !Shift.Contains(ssAlt);
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: return true;
    case VK_INSERT: return !Shift.Contains(ssShift) && !Ctrl && !Shift.Contains(ssAlt);
    case VK_DELETE: return Ctrl;
    default: break;
  }
  bool ToEnd = Key == VK_END || Key == VK_RIGHT;
  bool ToStart = Key == VK_HOME || Key == VK_LEFT;
  if ((!ToEnd && !ToStart) || !FOptions.Contains(goAlwaysShowEditorKv)) return false;
  if (Ctrl) return true;
  if (!FInplaceEdit) return false;
  Integer Len = Integer(FInplaceEdit->GetText().length());
  Integer Start = FInplaceEdit->GetSelStart(), Sel = FInplaceEdit->GetSelLength();
  // For an empty text both are true, so either direction leaves the editor.
  bool All = Sel == Len, None = Sel == 0;
  // With a text of 5 characters, a caret at 5 or a full selection gives true. A selection of the
  // last 3 characters gives false, as the key still has to collapse it.
  if (ToEnd) return Start + Sel == Len && (All || None);
  // The same rule at the front: a caret at 0 or a fully selected text passes, a selection of the
  // first 2 of 5 characters does not.
  return (Start == 0 && (None || All)) || (All && Start + Sel == Len);
}

// ---- Editor -----------------------------------------------------------------------------------

bool TCustomGridKv::CreateEditorIfNeeded() {
  // The result says whether the editor is new. UpdateEdit uses it to tell that the editor has no
  // contents yet.
  if (FInplaceEdit) return false;
  FInplaceEdit = CreateEditor();
  FInplaceEdit->SetGrid(this);
  FInplaceEdit->SetParent(this);
  // UpdateEdit selects the text itself, just after loading a cell.
  FInplaceEdit->SetAutoSelect(false);
  return true;
}

// Turns the editor mode on and lets UpdateEdit do the rest. The mode is a wish: CanEditShow may
// still refuse, and then the flag is set with no editor in view.
void TCustomGridKv::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

// Leaves the editor mode as well as putting the editor away. HideEdit alone keeps the mode, so a
// later UpdateEdit can bring the editor back.
void TCustomGridKv::HideEditor() {
  if (!FEditorMode) return;
  FEditorMode = false;
  HideEdit();
}

// Opens the editor and hands it the character that was typed into the grid. A freshly loaded cell
// has its whole text selected, so the character replaces it. The visibility test covers the case
// where UpdateEdit declined to show the editor.
void TCustomGridKv::ShowEditorChar(Char Ch) {
  ShowEditor();
  if (FInplaceEdit && FInplaceEdit->HandleAllocated() && ::IsWindowVisible(FInplaceEdit->GetHandle()))
    ::PostMessageW(FInplaceEdit->GetHandle(), WM_CHAR, WPARAM(Ch), 0);
}

// Stores the text and then forgets the cell. UpdateText needs FInplaceCol and FInplaceRow, so they
// are cleared by the guard on the way out and not before the call.
void TCustomGridKv::HideEdit() {
  if (!FInplaceEdit) return;
  // The editor is put away even when storing its text fails.
  TGridFinallyKv Forget([this] {
    FInplaceCol = -1;
    FInplaceRow = -1;
    // Tested again because storing the text has run in between.
    if (FInplaceEdit) FInplaceEdit->Hide();
  });
  UpdateText();
}

// Brings the editor in line with the current cell: hides it, loads it or just moves it. For a cell
// that is already loaded the contents are not read again, so text being typed survives a scroll or
// a resize.
void TCustomGridKv::UpdateEdit() {
  if (!CanEditShow()) {
    HideEdit();
    return;
  }
  bool Load = CreateEditorIfNeeded();
  // HideEdit has to run before the new cell is noted, so that the typed text goes to the cell it
  // was typed for.
  if (!Load && (FInplaceCol != FCurCell.X || FInplaceRow != FCurCell.Y)) {
    HideEdit();
    Load = true;
  }
  if (Load) {
    FInplaceCol = FCurCell.X;
    FInplaceRow = FCurCell.Y;
    FInplaceEdit->UpdateContents();
    // A maximum length of -1 stands for an editor whose text may not be changed.
    FCanEditModify = FInplaceEdit->GetMaxLength() != -1;
    FInplaceEdit->SelectAll();
  }
  // Asked a second time because storing and loading text above may have changed the answer.
  if (CanEditShow()) {
    TRect R;
    GetCellContentRect(FCurCell.X, FCurCell.Y, R);
    FInplaceEdit->Move(R);
  }
}

// Negative indexes mean that no cell is loaded, and then nothing is written. HideEdit and
// InvalidateEditor rely on this.
void TCustomGridKv::UpdateText() {
  if (FInplaceEdit && FInplaceCol >= 0 && FInplaceRow >= 0)
    SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->GetText());
}

// Clearing the indexes first makes UpdateEdit see a different cell and load it anew. UpdateText
// skips negative indexes, so whatever was typed is dropped and not stored.
void TCustomGridKv::InvalidateEditor() {
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

void TCustomGridKv::DoExit() {
  inherited::DoExit();
  if (!FOptions.Contains(goAlwaysShowEditorKv)) HideEditor();
}

void TCustomGridKv::NotifyDesignerModified(TComponent* Component) {
  // Only a designer cares, and this program runs none.
  if (!Component || !Component->GetComponentState().Contains(csDesigning) || !HandleAllocated() ||
      Component->GetComponentState().Contains(csUpdating))
    return;
  if (TCustomForm* Form = GetParentForm(this)) (void)Form->GetDesigner();
}

// ---- Mouse ------------------------------------------------------------------------------------

void TCustomGridKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Pending text is stored before the press can change the current cell. The editor mode stays on,
  // so the UpdateEdit calls here and in MouseUp can show the editor again.
  HideEdit();
  if (!GetComponentState().Contains(csDesigning) && CanFocus()) {
    TakeFocus();
    // Focus may not arrive, for instance when another control holds on to it. The press is then
    // dropped and the capture released, so no drag starts.
    if (!IsActiveControl()) {
      SetMouseCapture(false);
      return;
    }
  }
  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    DblClick();
  } else if (Button == mbLeft) {
    // Fills in the grid state and the sizing fields together. The checks for cells and moving
    // below apply when the press is not on a sizing edge.
    CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs);
    if (GridInputIsSizing(FGridState)) {
      // Turned into a client position for drawing and mouse tracking: 150 in a width of 400
      // becomes 250. MouseUp turns it back before measuring.
      if (FGridState == gsColSizingKv && UseRightToLeftAlignment()) FSizingPos = GetClientWidth() - FSizingPos;
      StartSizingLine();
      DrawSizingLine();
      return;
    }
    TGridCoord Cell = MouseCoord(X, Y);
    // Frozen cells count as selectable although they belong to the fixed ones.
    bool Selectable = Cell.X >= GetFixedColCount() - GetFrozenColCount() && Cell.X < GetColCount() &&
                      Cell.Y >= GetFixedRowCount() - GetFrozenRowCount() && Cell.Y < GetRowCount();
    auto StartSelection = [&] {
      // The timer scrolls while the pointer is held outside. Without a selecting or moving state
      // its ticks do nothing, and MouseUp stops it in either case.
      SetGridTimer(true, 60);
      if (Shift.Contains(ssShift))
        SetAnchorCell(Cell.X, Cell.Y, true);
      else
        MoveCurrentCell(Cell.X, Cell.Y, true, true);
    };
    if (Selectable) {
      if (FOptions.Contains(goEditingKv)) {
        // A press on the cell that is already current opens the editor. A press on another cell
        // makes it current, and UpdateEdit shows the editor there if the mode allows it.
        if (Cell == FCurCell) {
          ShowEditor();
        } else {
          if (FOptions.Contains(goRangeSelectKv)) {
            FGridState = gsSelectingKv;
            StartSelection();
          } else {
            MoveCurrentCell(Cell.X, Cell.Y, true, true);
          }
          UpdateEdit();
        }
        Click();
      } else {
        if (FOptions.Contains(goRangeSelectKv)) FGridState = gsSelectingKv;
        StartSelection();
      }
    } else if (FOptions.Contains(goRowMovingKv) && Cell.X >= 0 && Cell.X < GetFixedColCount() &&
               Cell.Y >= GetFixedRowCount() && Cell.Y < GetRowCount()) {
      FMoveFromIndex = FMoveToIndex = Cell.Y;
      TRect R;
      CellRectEx(Cell.X, Cell.Y, false, true, R);
      FMoveFromCellOriginDistance = X - R.Left;
      // The drag can be refused here, and then neither the state nor the line is touched.
      if (BeginRowDrag(FMoveFromIndex, FMoveToIndex, TPoint(X, Y))) {
        FMovePosRightSite = false;
        FGridState = gsRowMovingKv;
        // Outstanding painting is finished before the line goes up.
        Update();
        DrawMoveLine();
        SetGridTimer(true, 60);
      }
    } else if (FOptions.Contains(goColMovingKv) && Cell.Y >= 0 && Cell.Y < GetFixedRowCount() &&
               Cell.X >= GetFixedColCount() && Cell.X < GetColCount()) {
      Integer From = Cell.X, To = Cell.X;
      if (BeginColumnDrag(From, To, TPoint(X, Y))) StartColMoving(From, X, Y);
    }
  }
  try {
    inherited::MouseDown(Button, Shift, X, Y);
  } catch (...) {
    // The move line is shared and would stay on the screen if the exception passed by here.
    if (GridInputIsMoving(FGridState)) HideMoveLine();
    throw;
  }
}

// Starts a column move and works out the first drop position from the press point. The position
// names the column in front of which the line stands, so it may be one past the column under the
// pointer.
void TCustomGridKv::StartColMoving(Integer ACol, Integer X, Integer Y) {
  CheckUpdateAxes();
  TGridAxisDataKv* H = FHorzAxis.get();
  bool RightToLeft = UseRightToLeftAlignment();
  FMoveFromIndex = ACol;
  Integer C = MouseCoord(X, Y).X;
  Integer Drop = C;
  if (C >= 0) {
    TRect R;
    CellRectEx(C, 0, false, true, R);
    Integer Mid = (R.Left + R.Right) / 2;
    // For a column from 100 to 160 the middle is 130: a press at 140 in column 3 gives 4, at 120
    // it gives 3. When mirrored, the near half is the right one.
    if (RightToLeft ? X <= Mid : X >= Mid) Drop = C + 1;
    FMoveFromCellOriginDistance = X - R.Left;
  }
  Integer PX = RightToLeft ? H->RightToLeftReflect(X) : X;
  // A press past the end of the rolling cells, where no column is hit, is taken as the last
  // column.
  if (C == -1 && PX >= H->GetRolInClientBoundary()) Drop = GetColCount() - 1;
  // A column scrolled out at the left has no place for the line, so the first visible one stands
  // in.
  if (C >= GetFixedColCount() && C < GetLeftCol()) Drop = GetLeftCol();
  // No column was hit at all, so the line starts at the dragged column.
  if (Drop < 0) Drop = ACol;
  FMoveToIndex = Drop;
  FMovePosRightSite = false;
  // DrawMoveLine does nothing unless a moving state is set, so this has to come first.
  FGridState = gsColMovingKv;
  Update();
  DrawMoveLine();
  SetGridTimer(true, 60);
}

void TCustomGridKv::StartRowMoving(Integer ARow) {
  FMoveFromIndex = FMoveToIndex = ARow;
  FMovePosRightSite = false;
  FGridState = gsRowMovingKv;
  Update();
  DrawMoveLine();
  SetGridTimer(true, 60);
}

void TCustomGridKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  FMouseMovePos = TPoint(X, Y);
  switch (FGridState) {
    case gsRowSizingKv:
    case gsColSizingKv:
      DrawSizingLine();
      // The offset taken at the press keeps the line at the same distance from the pointer, so the
      // edge does not jump when the drag begins.
      FSizingPos = (FGridState == gsRowSizingKv ? Y : X) + FSizingOfs;
      DrawSizingLine();
      break;
    case gsNormalKv: UpdateHotTrack(X, Y); break;
    case gsSelectingKv: {
      TGridCoord Cell = MouseCoord(X, Y);
      // Cells that are not fully visible are left out, as scrolling towards them is the timer's
      // work.
      bool ColIn = Cell.X >= GetFixedColCount() - GetFrozenColCount() &&
                   Cell.X <= std::min(GetLastFullVisibleCol(), GetColCount() - 1);
      bool RowIn = Cell.Y >= GetFixedRowCount() - GetFrozenRowCount() &&
                   Cell.Y <= std::min(GetLastFullVisibleRow(), GetRowCount() - 1);
      if (!ColIn && !RowIn) break;
      // When the pointer has left the area on one axis, the other still follows. Below the last
      // row but over column 4, the anchor goes to column 4 and keeps its row.
      if (!ColIn) Cell.X = FAnchorCell.X;
      if (!RowIn) Cell.Y = FAnchorCell.Y;
      if (Cell != FAnchorCell) SetAnchorCell(Cell.X, Cell.Y, true);
      break;
    }
    case gsRowMovingKv:
    case gsColMovingKv:
      // While designing, the target is followed by mouse messages. Otherwise GridTimerTick follows
      // it.
      if (GetComponentState().Contains(csDesigning)) {
        TGridCoord Cell = MouseCoord(X, Y);
        if (FGridState == gsRowMovingKv)
          CalcMoveTarget(Y, Cell.Y, FVertAxis.get(), true, TPoint(X, Y));
        else
          CalcMoveTarget(X, Cell.X, FHorzAxis.get(), false, TPoint(X, Y));
      }
      break;
  }
  inherited::MouseMove(Shift, X, Y);
}

// Gives the new length of the cell being sized, measured from the edge that stays put to the line.
// FSizingPos must be in axis coordinates here, so MouseUp undoes the mirroring first.
Integer TCustomGridKv::CalcSizingLength(TGridAxisDataKv* Axis) {
  Integer Index = FSizingIndex;
  if (Index < Axis->GetFixedCelCount()) return FSizingPos - (Axis->GetGridClientStart() + Axis->GetFixedCelPos(Index));
  if (Index < Axis->GetCelCount()) {
    Integer Rol = Index - Axis->GetFixedCelCount();
    // Length of the cells between the first visible one and this one. With a fixed boundary of 50,
    // a first cell cut by 10 and 120 in between, the cell starts at 160, so a line at 240 gives a
    // length of 80.
    Int64 Before = Axis->GetRolLocCelPosArr(Rol) - Axis->GetRolLocCelPosArr(Axis->GetRolStartVisCel());
    return Integer(FSizingPos - (Axis->GetFixedBoundary() - Axis->GetRolStartVisCelOfst() + Before));
  }
  // Contra cells are sized by their leading edge.
  Integer End = Axis->GetContraStart();
  for (Integer I = Axis->GetCelCount(); I <= Index; ++I) End += Axis->GetCelLens(I);
  // The far edge stays put: a contra start of 300 and one cell of 60 end at 360, so a line at 280
  // gives 80.
  return End - FSizingPos;
}

void TCustomGridKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Whatever happens below, the grid leaves its mode.
  TGridFinallyKv Normal([this] {
    // The state is still needed throughout the method, so it is reset by the guard on the way out.
    if (FGridState == gsNormalKv) return;
    FGridState = gsNormalKv;
    Invalidate();
  });
  TPoint Pt(X, Y);
  switch (FGridState) {
    case gsSelectingKv:
      // Takes in the release point as the last step of the selection.
      MouseMove(Shift, X, Y);
      SetGridTimer(false, 0);
      UpdateEdit();
      Click();
      break;
    case gsRowSizingKv:
    case gsColSizingKv: {
      DrawSizingLine();
      bool Cols = FGridState == gsColSizingKv;
      if (Cols && UseRightToLeftAlignment()) FSizingPos = GetClientWidth() - FSizingPos;
      CheckUpdateAxes();
      Integer Len = CalcSizingLength(Cols ? FHorzAxis.get() : FVertAxis.get());
      // A line dragged to or past the fixed edge gives 1 or less, and the old size is then kept.
      if (Len > 1) {
        if (Cols)
          SetColWidth(FSizingIndex, Len);
        else
          SetRowHeight(FSizingIndex, Len);
        NotifyDesignerModified(this);
      }
      break;
    }
    case gsRowMovingKv:
      HideMoveLine();
      // Stopped before the end event, so that a tick cannot change the target while the event is
      // handled.
      SetGridTimer(false, 0);
      // The end event has the last word, and a row dropped on its own place is not moved.
      if (EndRowDrag(FMoveFromIndex, FMoveToIndex, Pt) && FMoveFromIndex != FMoveToIndex) {
        MoveRow(FMoveFromIndex, FMoveToIndex);
        NotifyDesignerModified(this);
      }
      UpdateEdit();
      break;
    case gsColMovingKv:
      HideMoveLine();
      SetGridTimer(false, 0);
      if (EndColumnDrag(FMoveFromIndex, FMoveToIndex, Pt) && FMoveFromIndex != FMoveToIndex) {
        MoveColumn(FMoveFromIndex, FMoveToIndex);
        NotifyDesignerModified(this);
      }
      UpdateEdit();
      break;
    case gsNormalKv:
      // A press on a cell started the timer; nothing scrolls without a selection.
      SetGridTimer(false, 0);
      UpdateEdit();
      break;
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

// Asks AllowMouseDblClick about the cell under the pointer. A double click outside the cells is
// allowed without asking, and a result of false makes WndProc treat the message as a plain press.
bool TCustomGridKv::DoMouseDblClickMessage(TWMMouse& Message) {
  TMouseButton Button = Message.Msg == WM_RBUTTONDBLCLK ? mbRight : Message.Msg == WM_MBUTTONDBLCLK ? mbMiddle : mbLeft;
  TShiftState Shift = KeysToShiftState(Word(Message.Keys)) + GridInputMouseOrigin();
  TPoint P(Message.XPos, Message.YPos);
  // Mouse messages carry signed 16-bit coordinates, which cannot reach all of a larger control, so
  // the cursor is read instead.
  if (GetWidth() > 32768 || GetHeight() > 32768) P = GridInputCursorPos(this);
  TGridCoord Cell = MouseCoord(P.X, P.Y);
  if (Cell.X < 0 || Cell.Y < 0) return true;
  TRect R;
  CellRectEx(Cell.X, Cell.Y, false, true, R);
  return AllowMouseDblClick(Cell, Button, Shift, P, TPoint(P.X - R.Left, P.Y - R.Top));
}

void TCustomGridKv::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: {
      Char Ch = Char(Message.WParam);
      // Backspace is 8 and printable characters start at 32, so other control characters go on to
      // the inherited handling.
      if (FOptions.Contains(goEditingKv) && (Ch == 8 || Ch >= 32) && CanEditAcceptChar(Ch) && CanEditModify()) {
        ShowEditorChar(Ch);
        return;
      }
      break;
    }
    case WM_GETDLGCODE:
      // Arrows are claimed in every mode. Tab and characters depend on their options and are not
      // claimed while whole rows are selected.
      Message.Result = DLGC_WANTARROWS;
      if (!FOptions.Contains(goRowSelectKv)) {
        if (FOptions.Contains(goTabsKv)) Message.Result |= DLGC_WANTTAB;
        if (FOptions.Contains(goEditingKv)) Message.Result |= DLGC_WANTCHARS;
      }
      return;
    case CM_WANTSPECIALKEY:
      inherited::WndProc(Message);
      // Claims Enter for the grid, so that a default button on the form does not take it. It is
      // set after the inherited call, which could otherwise overwrite it.
      if (FOptions.Contains(goEditingKv) && Message.WParam == VK_RETURN) Message.Result = 1;
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // Event handlers may free the grid during the dispatch. The scope tells whether that
      // happened, and no member may be touched if it did.
      TDispatchScope Scope(this);
      inherited::WndProc(Message);
      if (Scope.Deleted()) return;
      auto& M = reinterpret_cast<TWMMouse&>(Message);
      if (FInplaceEdit) FInplaceEdit->FClickTime = Cardinal(::GetMessageTime());
      // Kept for the release and double click messages, which count as a click on a cell when they
      // hit the same one.
      FMouseDownCell = MouseCoord(M.XPos, M.YPos);
      if (FMouseDownCell.X == -1 && FMouseDownCell.Y == -1) return;
      TMouseButton Button = Message.Msg == WM_LBUTTONDOWN ? mbLeft : Message.Msg == WM_RBUTTONDOWN ? mbRight : mbMiddle;
      TRect R;
      CellRectEx(FMouseDownCell.X, FMouseDownCell.Y, false, true, R);
      DoCellMouseDown(FMouseDownCell, Button, KeysToShiftState(Word(M.Keys)), R, TPoint(M.XPos, M.YPos),
                      TPoint(M.XPos - R.Left, M.YPos - R.Top));
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      auto& M = reinterpret_cast<TWMMouse&>(Message);
      bool Dbl = Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK;
      TMouseButton Button = (Message.Msg == WM_LBUTTONUP || Message.Msg == WM_LBUTTONDBLCLK)   ? mbLeft
                            : (Message.Msg == WM_RBUTTONUP || Message.Msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                                               : mbMiddle;
      TShiftState Shift = KeysToShiftState(Word(M.Keys));
      if (Dbl) Shift << ssDouble;
      TPoint P(M.XPos, M.YPos);
      bool Allowed = CanProcessMouseMessage(M);
      TDispatchScope Scope(this);
      if (Dbl && !DoMouseDblClickMessage(M)) {
        // Handled as a plain press.
        bool Had = FControlStyle.Contains(csDoubleClicks);
        // Without this style the double click message is handled as a single press, so the flag is
        // taken out for the length of the call.
        FControlStyle >> csDoubleClicks;
        // Restores the style even after an exception, but leaves a freed grid alone and does not
        // add a style that was not there before.
        TGridFinallyKv Restore([this, Had, &Scope] {
          if (Had && !Scope.Deleted()) FControlStyle << csDoubleClicks;
        });
        inherited::WndProc(Message);
      } else {
        inherited::WndProc(Message);
      }
      if (Scope.Deleted() || !Allowed) return;
      TGridCoord Cell = MouseCoord(P.X, P.Y);
      // Pressing on one cell and releasing on another is no click.
      if (Cell.X < 0 || Cell.Y < 0 || Cell != FMouseDownCell) return;
      TRect R;
      CellRectEx(Cell.X, Cell.Y, false, true, R);
      DoCellMouseClick(Cell, Button, Shift, R, P, TPoint(P.X - R.Left, P.Y - R.Top));
      return;
    }
    case WM_CANCELMODE: {
      TDispatchScope Scope(this);
      inherited::WndProc(Message);
      if (!Scope.Deleted()) CancelMode();
      return;
    }
    case CM_CANCELMODE: {
      auto& M = reinterpret_cast<TCMCancelMode&>(Message);
      if (FInplaceEdit) FInplaceEdit->GetWindowProc()(Message);
      inherited::WndProc(Message);
      // A request that comes from the grid itself must not end what the grid has just begun.
      if (M.Sender != this) CancelMode();
      return;
    }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      inherited::WndProc(Message);
      // Messages about another control are not a change for the grid itself.
      if (reinterpret_cast<TCMMouseEnterLeave&>(Message).Control != nullptr &&
          reinterpret_cast<TCMMouseEnterLeave&>(Message).Control != this)
        return;
      FMouseInControl = Message.Msg == CM_MOUSEENTER;
      // A point outside the client area clears the hot cell and repaints it.
      if (!FMouseInControl) UpdateHotTrack(-1, -1);
      return;
    }
    case WM_NCMOUSEMOVE:
      inherited::WndProc(Message);
      if (!FControlStyle.Contains(csNoStdEvents)) {
        TPoint P = GridInputCursorPos(this);
        // The message holds screen coordinates. They are read as signed because a monitor left of
        // the primary one gives negative values: -5 read as unsigned would be 65531.
        if (GetWidth() <= 32768 && GetHeight() <= 32768)
          P = ScreenToClient(TPoint(SmallInt(LOWORD(Message.LParam)), SmallInt(HIWORD(Message.LParam))));
        UpdateHotTrack(P.X, P.Y);
      }
      return;
    default: break;
  }
  inherited::WndProc(Message);
}

// Breaks off whatever is in progress without applying it, so sizes and order stay as they were.
// The state is reset by the guard at the end, since DrawSizingLine still reads it to choose its
// direction.
void TCustomGridKv::CancelMode() {
  TGridStateKv State = FGridState;
  TGridFinallyKv Finish([this] {
    FGridState = gsNormalKv;
    Invalidate();
  });
  if (State == gsSelectingKv) {
    SetGridTimer(false, 0);
  } else if (GridInputIsSizing(State)) {
    DrawSizingLine();
  } else if (GridInputIsMoving(State)) {
    HideMoveLine();
    SetGridTimer(false, 0);
  }
}

void TCustomGridKv::DoCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                     const TRect& ACellRect, const TPoint& GridMousePos, const TPoint& CellMousePos) {
  bool Processed = false;
  // A false result ends the method before the grid is used again. Otherwise the handler can set
  // Processed to keep the default action from running.
  if (!Fire(this, FOnCellMouseClick, this, Cell, Button, Shift, CellMousePos.X, CellMousePos.Y, Processed)) return;
  if (!Processed) DefaultCellMouseClick(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
}

void TCustomGridKv::DoCellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                    const TRect& ACellRect, const TPoint& GridMousePos, const TPoint& CellMousePos) {
  bool Processed = false;
  if (!Fire(this, FOnCellMouseDown, this, Cell, Button, Shift, CellMousePos.X, CellMousePos.Y, Processed)) return;
  if (!Processed) DefaultCellMouseDown(Cell, Button, Shift, ACellRect, GridMousePos, CellMousePos);
}

// ---- Sizing line ------------------------------------------------------------------------------

void TCustomGridKv::StartSizingLine() {
  FDrawenSizingPos2 = FSizingPos;
  FDrawenSizingPos1 = -1;
  bool Cols = FGridState == gsColSizingKv;
  TGridAxisDataKv* Axis = Cols ? FHorzAxis.get() : FVertAxis.get();
  CheckUpdateAxes();
  Integer Index = FSizingIndex;
  if (Index >= Axis->GetFixedCelCount() && Index < Axis->GetCelCount()) {
    Int64 Start = Axis->GetRolLocCelPosArr(Index - Axis->GetFixedCelCount()) - Axis->GetRolStartVisPos() +
                  Axis->GetFixedBoundary();
    // Limited while still in 64 bits, so the conversion cannot overflow in a long grid. A start
    // before the client area ends at -1 and is not drawn.
    FDrawenSizingPos1 = Integer(std::max<Int64>(std::min<Int64>(Start, Axis->GetGridClientStop()), -1));
  } else if (Index >= Axis->GetCelCount()) {
    Integer End = Axis->GetContraStart();
    for (Integer I = Axis->GetCelCount(); I <= Index; ++I) End += Axis->GetCelLens(I);
    // Contra cells keep their far edge, so the still line stands there.
    FDrawenSizingPos1 = End;
  }
  // Inside the fixed area the edge is covered by fixed cells, so the line is left out.
  if (FDrawenSizingPos1 >= 0 && FDrawenSizingPos1 < Axis->GetFixedBoundary()) FDrawenSizingPos1 = -1;
  if (Cols && FDrawenSizingPos1 >= 0 && UseRightToLeftAlignment())
    FDrawenSizingPos1 = GetClientWidth() - FDrawenSizingPos1;
  Invalidate();
}

void TCustomGridKv::DrawSizingLine() { InvalidateSizingLine(); }

// Does not draw. It marks a strip one pixel wide at the old and at the new position and has them
// painted at once, PaintSizingLine doing the drawing.
void TCustomGridKv::InvalidateSizingLine() {
  if (!HandleAllocated()) return;
  TRect Client = GetClientRect();
  bool Cols = FGridState == gsColSizingKv;
  // One less, to match PaintSizingLine, which draws position 120 at pixel 119.
  for (Integer Pos : {FDrawenSizingPos2 - 1, FSizingPos - 1}) {
    RECT R = Cols ? RECT{Pos, Client.Top, Pos + 1, Client.Bottom} : RECT{Client.Left, Pos, Client.Right, Pos + 1};
    ::InvalidateRect(FHandle, &R, FALSE);
  }
  Update();
  FDrawenSizingPos2 = FSizingPos;
}

void TCustomGridKv::PaintSizingLine() {
  if (!GridInputIsSizing(FGridState)) return;
  Integer Start, Stop;
  GetSizingLineBounds(Start, Stop);
  TCanvas* Canvas = GetCanvas();
  Canvas->GetPen()->SetColor(GetStyledSystemColor(cl3DDkShadow));
  Canvas->GetPen()->SetWidth(1);
  Canvas->GetPen()->SetStyle(psSolid);
  bool Cols = FGridState == gsColSizingKv;
  auto Line = [&](Integer Pos) {
    if (Cols) {
      Canvas->MoveTo(Pos, Start);
      Canvas->LineTo(Pos, Stop);
    } else {
      Canvas->MoveTo(Start, Pos);
      Canvas->LineTo(Stop, Pos);
    }
  };
  Line(FSizingPos - 1);
  if (FDrawenSizingPos1 >= 0) Line(FDrawenSizingPos1 - 1);
}

void TCustomGridKv::GetSizingLineBounds(Integer& Start, Integer& Stop) {
  // The line for a column runs along the vertical axis and the line for a row along the horizontal
  // one.
  TGridAxisDataKv* Across = FGridState == gsColSizingKv ? FVertAxis.get() : FHorzAxis.get();
  Start = Across->GetGridClientStart();
  Stop = Across->GetGridClientStop();
}

// ---- Moving rows and columns ------------------------------------------------------------------

void TCustomGridKv::CalcMoveTarget(Integer Pos, Integer CellIndex, TGridAxisDataKv* Axis, bool Vertical,
                                   const TPoint& MousePt) {
  CheckUpdateAxes();
  bool RightToLeft = UseRightToLeftAlignment();
  if (!Vertical && RightToLeft) Pos = Axis->RightToLeftReflect(Pos);
  bool RightSide = FMoveFromIndex < FMoveToIndex;
  Integer Fixed = Axis->GetFixedCelCount();
  // Already at the very start, so there is nothing to scroll and no new target.
  if (Axis->GetRolStartVisPos() == 0 && FMoveToIndex == Fixed && Pos < Axis->GetFixedBoundary()) return;
  TScrollBarKind Kind = Vertical ? sbVertical : sbHorizontal;
  if (Pos < Axis->GetFixedBoundary()) {
    if (FMoveToIndex > Fixed || Axis->GetRolStartVisCelOfst() > 0) {
      DoScroll(Kind, SB_LINEUP, 0, false);
      Update();
    }
    CellIndex = Axis->GetStartVisCel();
  } else if (Pos < Axis->GetGridClientStop()) {
    // Behind the last cell the last one is meant. Any other miss keeps the present target.
    if (CellIndex == -1 && Pos >= Axis->GetRolInClientBoundary())
      CellIndex = Axis->GetCelCount() - 1;
    else if (CellIndex < 0)
      CellIndex = FMoveToIndex;
  } else {
    if (!Axis->GetInEndOfRol()) {
      DoScroll(Kind, SB_LINEDOWN, 0, false);
      Update();
    }
    // The axis counts rolling cells from 0: with 1 fixed and 7 as the last fully visible one, the
    // index is 8.
    CellIndex = Fixed + Axis->GetRolLastFullVisCel();
  }
  // Contra cells take no moved cell.
  CellIndex = std::min(CellIndex, Axis->GetCelCount() - 1);
  Integer From = FMoveFromIndex, To = CellIndex;
  if (!Vertical) {
    if (CheckColumnDrag(From, To, MousePt)) {
      TRect R;
      CellRectEx(To, 0, false, true, R);
      Integer Mid = (R.Left + R.Right) / 2;
      bool Before = RightToLeft ? MousePt.X > Mid : MousePt.X < Mid;
      // A column target is the position in front of which the line stands, so it can equal the
      // column count. Rows keep the row itself, with the side in FMovePosRightSite.
      FMoveToIndex = Before ? To : To + 1;
      FMovePosRightSite = false;
    }
  } else if (CheckRowDrag(From, To, MousePt)) {
    FMoveToIndex = To;
    FMovePosRightSite = RightSide;
  }
  DrawMoveLine();
}

// Places the shared line at the target edge, in screen coordinates. The first call shows it, and
// later ones just move it.
void TCustomGridKv::DrawMoveLine() {
  if (!GridInputIsMoving(FGridState) || !HandleAllocated()) return;
  CheckUpdateAxes();
  TGridMoveLineKv* Line = GetGridMoveLine();
  TPoint Pos;
  bool Vert = FGridState == gsColMovingKv;
  Integer Size;
  if (!Vert) {
    Integer Row = std::min(FMoveToIndex, GetRowCount() - 1);
    TRect R;
    CellRectEx(0, Row, false, false, R);
    Integer Y = (FMovePosRightSite || FMoveToIndex > Row) ? R.Bottom : R.Top;
    Pos = TPoint(FHorzAxis->GetGridClientStart(), Y);
    Size = FHorzAxis->GetGridClientLen();
  } else {
    // A target equal to the count has no cell of its own. With 5 columns and target 5, the line
    // goes to the far edge of column 4.
    Integer Col = std::min(FMoveToIndex, GetColCount() - 1);
    TRect R;
    CellRectEx(Col, 0, false, true, R);
    bool Far = FMovePosRightSite || FMoveToIndex > Col;
    Integer X = UseRightToLeftAlignment() ? (Far ? R.Left : R.Right) : (Far ? R.Right : R.Left - 1);
    Integer Top = FVertAxis->GetGridClientStart();
    Integer Bottom = FVertAxis->GetGridClientStop();
    if (FOptions.Contains(goExtendVertLinesKv)) Bottom = std::min(Bottom, FVertAxis->GetRolInClientBoundary());
    Pos = TPoint(X, Top);
    Size = Bottom - Top;
  }
  Pos = ClientToScreen(Pos);
  if (Line->GetVisible())
    Line->MoveToFor(Pos);
  else
    Line->StartShow(Pos, Vert, Size, this);
}

void TCustomGridKv::HideMoveLine() { GetGridMoveLine()->Hide(); }

// ---- Timer ------------------------------------------------------------------------------------

void TCustomGridKv::SetGridTimer(bool Active, Integer Interval) {
  // An interval of 0 or less becomes 1, so an active timer has a usable interval. It is set before
  // the timer is enabled.
  if (Active) FGridTimer->SetInterval(Interval > 0 ? Cardinal(Interval) : 1);
  FGridTimer->SetEnabled(Active);
}

// Gives the wait until the next scroll step in a column move: the further the pointer is past the
// edge, the shorter it is. The distance is measured against the room up to the end of the screen,
// so full speed can be reached there too.
Integer TCustomGridKv::CalcColMoveTimerInterval(Integer MouseX, Integer EdgeX, bool TowardLeft, Integer VirtualLeft,
                                                Integer VirtualRight) {
  // The room up to the end of the virtual screen, at most 200 pixels and never negative.
  Integer M = GridInputClamp(TowardLeft ? EdgeX - VirtualLeft : VirtualRight - EdgeX, 0, 200);
  Integer D = GridInputClamp(TowardLeft ? EdgeX - MouseX : MouseX - EdgeX, 0, M);
  // With 200 pixels of room, a distance of 5 gives 300 + 60 = 360, 20 gives 30 + 60 = 90, and 100
  // gives 3 + 60 = 63. The first 11 pixels all get the slowest pace, and the divisor cannot become
  // zero.
  Integer Interval = Integer(double(M) / (D > 10 ? D - 10 : 1) * 1.5) + 60;
  return GridInputClamp(Interval, 60, 360);
}

void TCustomGridKv::GridTimerTick(TObject*) {
  // The timer also runs after a press that started no selection, and then there is nothing to do.
  if (FGridState != gsSelectingKv && !GridInputIsMoving(FGridState)) return;
  CheckUpdateAxes();
  // The cursor is read directly because a pointer held still outside the grid sends no mouse
  // messages.
  TPoint P = GridInputCursorPos(this);
  TGridCoord Cell = MouseCoord(P.X, P.Y);
  TGridAxisDataKv* H = FHorzAxis.get();
  TGridAxisDataKv* V = FVertAxis.get();
  bool RightToLeft = UseRightToLeftAlignment();
  Integer PX = RightToLeft ? H->RightToLeftReflect(P.X) : P.X;
  if (FGridState == gsSelectingKv) {
    TGridScrollDirectionsKv Dirs;
    if (PX < H->GetFixedBoundary()) Dirs << (RightToLeft ? sdRightKv : sdLeftKv);
    if (PX >= H->GetContraStart()) Dirs << (RightToLeft ? sdLeftKv : sdRightKv);
    if (P.Y < V->GetFixedBoundary()) Dirs << sdUpKv;
    if (P.Y >= V->GetContraStart()) Dirs << sdDownKv;
    // Both axes can be set at once, which grows the selection diagonally by one cell per tick.
    if (!Dirs.Empty()) ExtendSelection(Dirs);
    return;
  }
  if (FGridState == gsRowMovingKv) {
    CalcMoveTarget(P.Y, Cell.Y, V, true, P);
    return;
  }
  // Noted before CalcMoveTarget, which may scroll, so that a scroll can be recognised afterwards.
  Integer OldLeftCol = GetLeftCol();
  Int64 OldLeftPos = GetLeftPos();
  CalcMoveTarget(P.X, Cell.X, H, false, P);
  Integer Interval = 60;
  if (FMoveToIndex >= GetFixedColCount() && FMoveToIndex < GetColCount()) {
    // Measured on the virtual screen, so monitors left of the primary one count too.
    Integer VLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    Integer VRight = VLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    Integer MouseX = ClientToScreen(P).X;
    auto EdgeX = [&](Integer AxisPos) {
      return ClientToScreen(TPoint(RightToLeft ? H->RightToLeftReflect(AxisPos) : AxisPos, 0)).X;
    };
    if (PX < H->GetFixedBoundary()) {
      // Before the rolling area: to the left, or to the right when mirrored.
      Interval = CalcColMoveTimerInterval(MouseX, EdgeX(H->GetFixedBoundary()), !RightToLeft, VLeft, VRight);
    } else if (PX >= H->GetContraStart()) {
      Interval = CalcColMoveTimerInterval(MouseX, EdgeX(H->GetContraStart()), RightToLeft, VLeft, VRight);
    } else {
      // Inside the rolling area a scroll to higher columns is followed by the long wait, and
      // otherwise the target is followed every 60 milliseconds.
      Interval = (GetLeftCol() > OldLeftCol || GetLeftPos() > OldLeftPos) ? 360 : 60;
    }
  }
  // Each tick of a column move sets the wait for the next one.
  SetGridTimer(true, Interval);
}

// ---- Hot tracking -----------------------------------------------------------------------------

void TCustomGridKv::UpdateHotTrack(Integer X, Integer Y) {
  if (GetComponentState().Contains(csDesigning)) return;
  TGridCoord Cell = MouseCoord(X, Y);
  if (CanHotTrackCell(Cell.X, Cell.Y)) {
    if (Cell != FHotTrackCell) {
      // The grid may have shrunk since the cell was noted, so the old index is checked before it
      // is used.
      if (FHotTrackCell.X >= 0 && FHotTrackCell.X < GetFullColCount() && FHotTrackCell.Y >= 0 &&
          FHotTrackCell.Y < GetFullRowCount())
        InvalidateCell(FHotTrackCell.X, FHotTrackCell.Y);
      FHotTrackCell = Cell;
      if (Cell.X >= 0 && Cell.Y >= 0) InvalidateCell(Cell.X, Cell.Y);
    }
  } else if (FHotTrackCell.X >= 0 || FHotTrackCell.Y >= 0) {
    if (FHotTrackCell.X < GetFullColCount() && FHotTrackCell.Y < GetFullRowCount() && FHotTrackCell.X >= 0 &&
        FHotTrackCell.Y >= 0)
      InvalidateCell(FHotTrackCell.X, FHotTrackCell.Y);
    FHotTrackCell = MakeGridCoord(-1, -1);
  }
  // Refreshed on every call, as the pointer also moves within the same cell.
  if (FHotTrackCell.X >= 0 && FHotTrackCell.Y >= 0) {
    TRect R;
    CellRectEx(FHotTrackCell.X, FHotTrackCell.Y, false, true, R);
    FHotTrackInCellPos = TPoint(X - R.Left, Y - R.Top);
  }
  TGridHotTrackSpotKv* New = GetNewHotTrackSpot();
  TGridHotTrackSpotKv* Old = GetOldHotTrackSpot();
  CalcHotTrackSpot(New, X, Y);
  if (!HotTrackSpotsEqual(Old, New)) {
    // Both spots are invalidated before Assign, which overwrites the old one.
    if (New->GetCol() >= 0 && New->GetRow() >= 0) InvalidateHotTrackCell(New);
    if (Old->GetCol() >= 0 && Old->GetRow() >= 0) InvalidateHotTrackCell(Old);
    Old->Assign(New);
  }
}

void TCustomGridKv::CalcHotTrackSpot(TGridHotTrackSpotKv* Spot, Integer X, Integer Y) {
  if (GetComponentState().Contains(csDesigning)) return;
  TGridCoord Cell = MouseCoord(X, Y);
  if (!CanHotTrackCell(Cell.X, Cell.Y)) Cell = MakeGridCoord(-1, -1);
  // Set to -1 before the early return, so a spot outside the cells can be recognised by its column
  // and row.
  Spot->SetCol(Cell.X);
  Spot->SetRow(Cell.Y);
  if (Cell.X < 0 || Cell.Y < 0) return;
  TRect R;
  CellRectEx(Cell.X, Cell.Y, false, true, R);
  // Counted from the cell's true edge when the first visible cell is cut.
  Integer InX = X - R.Left, InY = Y - R.Top;
  // With the first column cut by 10 pixels, a pointer 5 pixels from its visible edge is at 15 in
  // the cell.
  if (Cell.X == GetLeftCol()) InX += FHorzAxis->GetRolStartVisCelOfst();
  if (Cell.Y == GetTopRow()) InY += FVertAxis->GetRolStartVisCelOfst();
  Spot->SetInCellX(InX);
  Spot->SetInCellY(InY);
}
