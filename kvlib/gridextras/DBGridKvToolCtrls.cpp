/*
 * Supplies a database grid's helper windows and panels: the picture of a title being dragged, the
 * search panel with its hit count, and the navigator with selection sums beside the horizontal
 * scroll bar. StartUnit puts factories for them into the grid's procedure slots and EndUnit takes
 * them out, so the grid reaches this code through those slots. The hit count runs on a thread that
 * hands short runs of rows to the user-interface thread, which does the matching. The navigator
 * follows its data link and asks the grid for rights, selection and colours. Both panels need a
 * grid behind them: the search panel its owner, the navigator its parent's parent.
 */
#include "kvlib/gridextras/DBGridKvToolCtrls.h"

#include <algorithm>
#include <string>

#include "framework/Clipbrd.h"
#include "framework/Dialogs.h"
#include "framework/FMTBcd.h"
#include "framework/Forms.h"
#include "framework/ImgList.h"
#include "framework/graphics/Bitmap.h"
#include "framework/db/DBConsts.h"
#include "framework/WinApi.h"
#include "framework/SysUtils.h"
#include "framework/Windows.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/foundation/KvLibImageListRes.h"
#include "kvlib/foundation/KvLibImageReses.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/gridextras/DBGridKvImpExp.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace dbgridkvtoolctrls {

// The 64-bit tick count does not wrap in practice, so the unsigned differences the animations take
// from it stay valid on a machine that has been up for weeks.
uint64_t RealClock() { return GetTickCount64(); }

// The clock the title animations read. Being a static inside a function, it is built on first
// call, whatever order the program's statics are built in.
TDBGridTitleDragWinClockKv& Clock() {
  static TDBGridTitleDragWinClockKv C = &RealClock;
  return C;
}

// The reference to the one drag window. GetTitleDragWin tests it before every use and makes a new
// window when it has gone empty.
TComponentRef<TDBGridTitleDragWin>& SharedDragWin() {
  static TComponentRef<TDBGridTitleDragWin> Win;
  return Win;
}

}  // namespace dbgridkvtoolctrls

// Replaces the clock of StartShowAnimated and HideAnimated. An empty function puts the tick
// counter back, so those loops have a clock to call in either case.
void SetDBGridTitleDragWinClockKv(const TDBGridTitleDragWinClockKv& Clock) {
  dbgridkvtoolctrls::Clock() = Clock ? Clock : TDBGridTitleDragWinClockKv(&dbgridkvtoolctrls::RealClock);
}

// ---- TDBGridMovePointKv -----------------------------------------------------------------------------

TDBGridMovePointKv::TDBGridMovePointKv(TComponent* AOwner) : TGridMoveLineKv(AOwner) {
  // White is the transparent colour, and Paint fills the window with white before drawing the
  // arrow. Changing one of the two without the other would show a white box around the arrow.
  SetAlphaBlendValue(255);
  SetTransparentColorValue(clWhite);
  SetTransparentColor(true);
  SetDropShadow(false);
}

// The class style is cleared after the base has filled Params, so a shadow asked for there does
// not survive. The flag exists from Windows 5.1 on, hence the version test.
void TDBGridMovePointKv::CreateParams(TCreateParams& Params) {
  TGridMoveLineKv::CreateParams(Params);
  if (CheckWin32Version(5, 1)) Params.WindowClass.style &= ~DWORD(CS_DROPSHADOW);
}

void TDBGridMovePointKv::CreateWnd() { TGridMoveLineKv::CreateWnd(); }

// Draws an arrow head pointing down with a stem below it. LineTo leaves out its end point, so the
// four rows are 7, 5, 3 and 1 pixels wide (x 0 to 6, 1 to 5, 2 to 4, then 3) and the stem runs at
// x = 3 to the bottom. PlaceMovePoint counts on that 3.
void TDBGridMovePointKv::Paint() {
  TCanvas* C = GetCanvas();
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(GetClientRect());
  C->GetPen()->SetColor(FForePaintColor);
  C->GetPen()->SetWidth(1);
  auto Line = [C](Integer X1, Integer Y1, Integer X2, Integer Y2) {
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
  };
  Line(0, 0, 7, 0);
  Line(1, 1, 6, 1);
  Line(2, 2, 5, 2);
  Line(3, 3, 4, 3);
  Line(3, 4, 3, GetClientHeight());
}

// ---- TDBGridTitleDragWin ----------------------------------------------------------------------------

TDBGridTitleDragWin::TDBGridTitleDragWin(TComponent* AOwner) : TGridDragFormKv(AOwner) {
  // The arrow window is owned by this window and goes with it.
  FMovePoint = TComponent::Create<TDBGridMovePointKv>(this);
  FMovePoint->SetBounds(7, 4, FMovePoint->GetWidth(), FMovePoint->GetHeight());
  SetAlphaBlendValue(255);
  SetTransparentColorValue(clNone);
  SetDoubleBuffered(!DBAxisGridDragWinDoubleBufferingOffKv);
  // The style is read, changed and written back as a whole; without csOpaque the control no longer
  // claims to cover its whole area itself.
  TControlStyle Style = GetControlStyle();
  Style >> csOpaque;
  SetControlStyle(Style);
  SetColor(clWindow);
}

TDBGridTitleDragWin::~TDBGridTitleDragWin() = default;

// Makes the shared window on first use with the application as its owner. It is not tied to a
// grid, so StartShow or StartShowAnimated has to tell it the title of each drag.
TDBGridTitleDragWin* TDBGridTitleDragWin::GetTitleDragWin() {
  auto& Win = dbgridkvtoolctrls::SharedDragWin();
  if (!Win) Win = TComponent::Create<TDBGridTitleDragWin>(Application);
  return Win;
}

// Unlike the arrow window, the title picture asks for the system's drop shadow, again from Windows
// 5.1 on.
void TDBGridTitleDragWin::CreateParams(TCreateParams& Params) {
  TGridDragFormKv::CreateParams(Params);
  if (CheckWin32Version(5, 1)) Params.WindowClass.style |= CS_DROPSHADOW;
}

// Keeps the title together with its grid, since the title alone could not be checked later. A null
// title, or a column of another grid class, leaves FDrawGrid empty, and ResolveDrawObject then
// reports nothing to draw.
void TDBGridTitleDragWin::RememberDrawObject(TColumnTitleKv* DrawObject) {
  FDrawObject = DrawObject;
  TColumnKv* Column = DrawObject ? DrawObject->GetColumn() : nullptr;
  FDrawGrid = Column ? dynamic_cast<TCustomDBGridKv*>(Column->GetGrid()) : nullptr;
}

// Finds the column of the remembered title again. The stored title is only compared as a pointer
// during the search, so a title destroyed meanwhile is not read. Grid is set even when the result
// is false; AnimationTime relies on this to reach the grid's style when the column is gone.
bool TDBGridTitleDragWin::ResolveDrawObject(TColumnKv*& Column, TCustomDBGridKv*& Grid) {
  Column = nullptr;
  Grid = static_cast<TCustomDBGridKv*>(static_cast<TComponent*>(FDrawGrid));
  if (!FDrawObject || !Grid) return false;
  // The title is trusted only while one of the grid's columns still owns it.
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I)->GetTitle() == FDrawObject) Column = Columns->GetColumn(I);
  return Column != nullptr;
}

// The duration in milliseconds, from the grid's own style if it has one, else from the default
// style. With neither, showing takes 120 and hiding 150.
Cardinal TDBGridTitleDragWin::AnimationTime(bool Start) {
  TColumnKv* Column;
  TCustomDBGridKv* Grid;
  ResolveDrawObject(Column, Grid);
  TDBGridKvStyle* Style = Grid && Grid->GetStyle() ? Grid->GetStyle() : DBGridKvDefaultStyle();
  if (!Style) return Start ? 120 : 150;
  return Start ? Style->GetTitleStartColumnMovingAnimationTime() : Style->GetTitleFinishColumnMovingAnimationTime();
}

// Hangs the arrow under the window's bottom edge. The 3 subtracted is the stem's place within the
// arrow: for a move point at 200 the arrow's left is 197 and its stem stands at 200. The arrow is
// shown or hidden together with the window.
void TDBGridTitleDragWin::PlaceMovePoint() {
  if (!FMovePoint) return;
  FMovePoint->SetBounds(FMovePointPos - 3, GetTop() + GetHeight(), FMovePoint->GetWidth(), FMovePointSize + 5);
  FMovePoint->SetVisible(GetVisible());
}

void TDBGridTitleDragWin::CMShowingChanged(TMessage& Message) {
  // The dispatched message may end with this window destroyed, so the scope is asked before any
  // field is touched again.
  TDispatchScope Alive(this);
  inherited::Dispatch(&Message);
  if (Alive.Deleted() || !FMovePoint) return;
  FMovePoint->SetForePaintColor(cl3DDkShadow);
  FMovePoint->SetLineColor(cl3DDkShadow);
  TColumnKv* Column;
  TCustomDBGridKv* Grid;
  // The title's colour is read only after the lookup has confirmed that a column still owns the
  // title.
  if (ResolveDrawObject(Column, Grid)) FMovePoint->SetBackPaintColor(FDrawObject->GetColor());
  PlaceMovePoint();
}

// The title and the move point are stored before the base shows the window, because
// CMShowingChanged reads them as soon as the visibility changes. The later PlaceMovePoint covers a
// window that was visible already and only moved.
void TDBGridTitleDragWin::StartShow(TColumnTitleKv* DrawObject, const TPoint& Pos, Integer AWidth, Integer AHeight,
                                    Integer AMovePointPos, Integer AMoveSize) {
  RememberDrawObject(DrawObject);
  FMovePointPos = AMovePointPos;
  FMovePointSize = AMoveSize;
  TGridDragFormKv::StartShow(Pos, AWidth, AHeight);
  PlaceMovePoint();
}

// Moves the picture and its arrow together.
void TDBGridTitleDragWin::SetBounds(Integer X, Integer Y, Integer AWidth, Integer AHeight, Integer AMovePointPos,
                                    Integer AMoveSize) {
  FMovePointPos = AMovePointPos;
  FMovePointSize = AMoveSize;
  // Compared before the base call, which overwrites the old position. A change of size alone does
  // not ask for the repaint here.
  const bool Moved = X != GetLeft() || Y != GetTop();
  TGridDragFormKv::SetBounds(X, Y, AWidth, AHeight);
  PlaceMovePoint();
  if (Moved) Repaint();
}

// Flies the picture from ASourceBounds to its place at APos while it fades in. Both corners are
// interpolated by the share of the time that has passed, so a slow machine shows fewer steps and
// not a longer flight.
void TDBGridTitleDragWin::StartShowAnimated(TColumnTitleKv* ADrawObject, const TRect& ASourceBounds,
                                            const TPoint& APos, Integer AWidth, Integer AHeight,
                                            Integer AMovePointPos, Integer AMoveSize) {
  using dbgridkvtoolctrls::Clock;
  RememberDrawObject(ADrawObject);
  FMovePointPos = AMovePointPos;
  FMovePointSize = AMoveSize;
  const Cardinal Time = AnimationTime(true);
  const uint64_t Start = Clock()();
  // Fully transparent before it is shown, or the window would flash at its target before the
  // flight begins at the source.
  SetAlphaBlendValue(0);
  TGridDragFormKv::StartShow(APos, AWidth, AHeight);
  PlaceMovePoint();
  Repaint();
  const TPoint TargetBottomRight(APos.X + AWidth, APos.Y + AHeight);
  // Blocks on purpose: the picture is a short flourish, and messages would move the drag on.
  for (;;) {
    const uint64_t Elapsed = Clock()() - Start;
    // This test also guards the division below: with a time of 0 the loop ends before F is
    // computed.
    if (Elapsed >= Time) break;
    // F runs from 0 to just below 1. With Time 120 and Elapsed 60 it is 0.5: both corners stand
    // halfway and the alpha is Trunc(127.5) = 127.
    const Double F = Double(Elapsed) / Time;
    const TPoint TopLeft = InterpolatePoint(ASourceBounds.TopLeft(), APos, F);
    const TPoint BottomRight = InterpolatePoint(ASourceBounds.BottomRight(), TargetBottomRight, F);
    SetBounds(TopLeft.X, TopLeft.Y, BottomRight.X - TopLeft.X, BottomRight.Y - TopLeft.Y, FMovePointPos,
              FMovePointSize);
    SetAlphaBlendValue(Byte(Trunc(F * 255)));
    Repaint();
  }
  // The loop ends before F reaches 1, so the exact bounds and the full opacity are set here.
  SetBounds(APos.X, APos.Y, AWidth, AHeight, FMovePointPos, FMovePointSize);
  SetAlphaBlendValue(255);
  Repaint();
}

// The way back: the picture shrinks or grows into ATargetBounds while it fades out, and is then
// hidden. Like the showing, it blocks until its time is over.
void TDBGridTitleDragWin::HideAnimated(const TRect& ATargetBounds) {
  using dbgridkvtoolctrls::Clock;
  const Cardinal Time = AnimationTime(false);
  const uint64_t Start = Clock()();
  // Taken once before the loop, because SetBounds changes the window's bounds at each step and the
  // interpolation needs the fixed starting point.
  const TRect From = GetBoundsRect();
  for (;;) {
    const uint64_t Elapsed = Clock()() - Start;
    if (Elapsed >= Time) break;
    const Double F = Double(Elapsed) / Time;
    const TPoint TopLeft = InterpolatePoint(From.TopLeft(), ATargetBounds.TopLeft(), F);
    const TPoint BottomRight = InterpolatePoint(From.BottomRight(), ATargetBounds.BottomRight(), F);
    SetBounds(TopLeft.X, TopLeft.Y, BottomRight.X - TopLeft.X, BottomRight.Y - TopLeft.Y, FMovePointPos,
              FMovePointSize);
    // The alpha falls as F rises: with Time 150 and Elapsed 30, F is 0.2 and the alpha is
    // Trunc(0.8 * 255) = 204.
    SetAlphaBlendValue(Byte(Trunc((1 - F) * 255)));
    Repaint();
  }
  SetVisible(false);
  // Opacity is put back for the next StartShow, which does not set it; without this line a plain
  // show would come up almost invisible.
  SetAlphaBlendValue(255);
}

// Lets the grid's own title painter draw the cell, so the picture looks like the title it stands
// for, then adds a frame and a badge with the number of selected columns. With the title no longer
// in the grid nothing is drawn.
void TDBGridTitleDragWin::Paint() {
  TColumnKv* Column;
  TCustomDBGridKv* Grid;
  if (!ResolveDrawObject(Column, Grid)) return;
  TCanvas* C = GetCanvas();
  // Asks for a valid device handle now, since the code below also works on the raw DC.
  C->RequiredState(TCanvasState{csHandleValid});
  const TRect Client = GetClientRect();
  // The frame's left and right would swap under right to left; a frame looks the same either way.
  C->GetBrush()->SetColor(Grid->GetGridLineParams()->GetDarkColor());
  C->FrameRect(Client);
  // The cell is drawn one pixel inside the client area, which keeps it clear of the frame.
  const TRect Inner(Client.Left + 1, Client.Top + 1, Client.Right - 1, Client.Bottom - 1);

  TDBGridDrawTitleCellParamsKv Params;
  const bool Multi = Grid->GetUseMultiTitle();
  // The leaf node carries the caption of a multi-title grid; other grids pass null, and the
  // caption comes from the title itself.
  Params.InitParams(Column, Multi ? Grid->GetColumnLeafNode(Column) : nullptr);
  TDBGridTitleParamsKv* Title = Grid->TitleParams();
  // Text wraps when the titles can be more than one line high: in multi-title mode, or with a
  // title height or line count set.
  Params.WordWrap = Multi || Grid->GetTitleHeight() != 0 || Grid->GetTitleLines() != 0;
  Params.Orientation = tohHorizontal;
  Params.Draw3DBorder = Grid->GetOptionsKv().Contains(dghFixed3D);
  Params.DrawByThemes = ThemesEnabledKv() && Title->GetActualFillStyle() == cfstThemedKv;
  Params.DrawByThemesOverLines = Params.DrawByThemes && Grid->GetStyle() &&
                                 Grid->GetStyle()->GetThemeTitleFillElementValue() == gtfeSplitButtonKv;
  Params.Color = FDrawObject->GetColor();
  Params.SecondColor = Title->GetSecondColor();
  Params.DrawFilterButton =
      Grid->GetSTFilter()->GetVisible() && Grid->GetSTFilter()->GetLocation() == stflInTitleFilterKv;
  // Selection, sort index and border fills are switched off, so the dragged picture shows the
  // plain title and not its momentary state in the grid.
  Params.CellMultiSelected = false;
  Params.SortMarker = FDrawObject->GetSortMarker();
  Params.DrawSortIndex = false;
  Params.GetFont()->Assign(GetFont());
  Params.VertBorderInFillStyle = false;
  Params.HorzBorderInFillStyle = false;
  Params.Layout = tlCenter;
  TDBGridMultiTitleNodeKv* Leaf = Params.GetMultiTitleNode();
  // In multi-title mode this is the text of the leaf alone, without the captions of the groups
  // above it.
  Params.Text = Multi && Leaf ? Leaf->GetTitleText() : FDrawObject->GetCaption();
  Params.CellState = TGridDrawState{gdFixed};
  Params.ForeInsideRect = Inner;
  // The text starts 1 pixel in when a 3D border is drawn and 2 pixels in otherwise.
  Params.ForeXDataOffset = Params.ForeYDataOffset = Params.Draw3DBorder ? 1 : 2;

  HDC DC = C->GetHandle();
  // Paired with RestoreDC in TUndo. The number is kept so that exactly this saved state comes
  // back, whatever the title painter saved on top of it.
  const Integer Saved = SaveDC(DC);
  if (Grid->UseRightToLeftAlignment()) {
    // The grid paints right to left as if mirrored; mirroring the picture back makes it read
    // normally. The DC's right-to-left layout is that mirroring (a window origin at the client
    // width and a negative extent) with the text's glyphs left as they are.
    SetLayout(DC, LAYOUT_RTL);
  }
  // Read after the possible change above, so it tells TUndo whether a right-to-left layout has to
  // be taken off again.
  const DWORD Layout = GetLayout(DC);
  // Undoes the changes to the DC when its block ends, also when the title painter throws. The
  // layout is cleared first and the saved state restored after it.
  struct TUndo {
    HDC DC;
    Integer Saved;
    DWORD Layout;
    ~TUndo() {
      if (Layout & LAYOUT_RTL) SetLayout(DC, Layout & ~DWORD(LAYOUT_RTL));
      RestoreDC(DC, Saved);
    }
  };
  {
    // Lives just for the cell's drawing: the frame and the badge after the block are placed in
    // plain left-to-right coordinates.
    TUndo Undo{DC, Saved, Layout};
    Grid->DefaultDrawTitleCell(C, Inner, &Params);
  }

  // The title painter may leave another brush behind, so style and colour are set anew before the
  // outer frame goes over the first one.
  C->GetBrush()->SetStyle(bsSolid);
  C->GetBrush()->SetColor(cl3DDkShadow);
  C->FrameRect(Client);

  // The badge appears for a selection of columns; with other kinds of selection the count here is
  // 0 and nothing is added.
  const Integer Selected = Grid->GetSelection()->GetColumns()->Count();
  if (Selected > 0) {
    const String Badge = IntToStr(Selected);
    C->GetFont()->Assign(GetFont());
    C->GetFont()->SetSize(6);
    const TSize Text = C->TextExtent(Badge);
    // The box is 4 pixels wider and 2 higher than its text. With a text of 8 by 10 in a client
    // area 100 wide, the box is 12 by 12 at x 86 to 98 and the text starts at x 88, one pixel
    // below the box's top.
    const Integer W = Text.cx + 4, H = Text.cy + 2;
    const TRect Box(Client.Right - 2 - W, Client.Top + 2, Client.Right - 2, Client.Top + 2 + H);
    C->GetBrush()->SetColor(clWindow);
    C->FillRect(Box);
    C->GetBrush()->SetColor(cl3DDkShadow);
    C->FrameRect(Box);
    // A clear brush keeps TextOut from painting its own background over the frame; solid is put
    // back afterwards for the canvas's next user.
    C->GetBrush()->SetStyle(bsClear);
    C->TextOut(Box.Left + (W - Text.cx) / 2, Box.Top + (H - Text.cy) / 2, Badge);
    C->GetBrush()->SetStyle(bsSolid);
  }
}

// ---- The hit count's clock --------------------------------------------------------------------------

namespace dbgridkvtoolctrls {

// Microseconds of the performance counter: a hand-over lasts a few milliseconds, finer than the
// millisecond tick counter moves on every system.
uint64_t RealSearchResultClock() {
  // The counter's frequency is fixed while the system runs, so one query serves all calls.
  static const int64_t Frequency = [] {
    LARGE_INTEGER F;
    QueryPerformanceFrequency(&F);
    return int64_t(F.QuadPart);
  }();
  LARGE_INTEGER C;
  QueryPerformanceCounter(&C);
  const int64_t Ticks = C.QuadPart;
  // Whole seconds and the rest are converted apart, because Ticks * 1000000 could overflow 64 bits
  // on a long uptime. With a frequency of 10000000, a count of 25000003 gives 2 seconds and a rest
  // of 5000003, that is 2000000 + 500000 microseconds.
  return uint64_t(Ticks / Frequency) * 1000000 + uint64_t(Ticks % Frequency) * 1000000 / uint64_t(Frequency);
}

// The clock shared by the counting thread and the user-interface thread. A count holds a reference
// to it while it runs, so it should be exchanged only when no count is under way.
TSearchResultClockKv& SearchResultClock() {
  static TSearchResultClockKv C = &RealSearchResultClock;
  return C;
}

// Microseconds of counting per hand-over. Atomic, as it may be set on one thread while another
// reads it.
std::atomic<uint64_t> SearchResultSlice{5000};

// The running total is reported when more than this has passed since the start or the last report.
constexpr uint64_t ReportInterval = 500000;

// A waiting key-down is looked for at most this often (microseconds) within a hand-over. Under
// Wine a look is a round trip to the server (0.2-0.4 ms on a loaded machine): every 2 ms the looks
// took a tenth of the count; every 10 ms a key still stops it long before the next key comes.
constexpr uint64_t KeyCheckInterval = 10000;

// Microseconds of rows between two readings of the clock within a hand-over.
constexpr uint64_t ClockStride = 100;

// A hand-over costs two thread switches, slow on a loaded machine: while no input, paint or timer
// waits for the user-interface thread, it goes on past its slice, up to this many slices.
constexpr uint64_t SliceStretch = 5;

// What waits in this thread's queue, in one look: each look is a round trip to the window
// system's server, which under load costs more than the rows counted between two looks.
UINT QueueWaiting() { return HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER | QS_HOTKEY | QS_POSTMESSAGE)); }

// Leaves out QS_POSTMESSAGE: a posted message alone does not keep a hand-over from being
// stretched.
bool InputOrPaintWaiting(UINT Waiting) { return (Waiting & (QS_INPUT | QS_PAINT | QS_TIMER | QS_HOTKEY)) != 0; }

// A key-down comes as input, or posted (as a driving program sends it): only then is the focused
// window's queue looked into.
bool KeyMayWait(UINT Waiting) { return (Waiting & (QS_KEY | QS_POSTMESSAGE)) != 0; }

// A null component counts as going, so callers need one test for both cases.
bool ComponentGoing(TComponent* C) { return !C || C->GetComponentState().Contains(csDestroying); }

}  // namespace dbgridkvtoolctrls

// As with the title clock, an empty function restores the real one.
void SetSearchResultClockKv(const TSearchResultClockKv& Clock) {
  dbgridkvtoolctrls::SearchResultClock() =
      Clock ? Clock : TSearchResultClockKv(&dbgridkvtoolctrls::RealSearchResultClock);
}

// Takes effect at the next hand-over, since DoGetHitCountAt reads the slice once at its start. A
// slice of 0 still counts one row per hand-over.
void SetSearchResultSliceKv(uint64_t Microseconds) { dbgridkvtoolctrls::SearchResultSlice = Microseconds; }

uint64_t GetSearchResultSliceKv() { return dbgridkvtoolctrls::SearchResultSlice; }

// ---- TSearchResultThread ----------------------------------------------------------------------------

TSearchResultThread::TSearchResultThread(TCustomDBGridKv* Grid) : TThread(true), FGrid(Grid) {
  // The thread is created suspended and everything it needs is copied here: the row count and the
  // text stay as they are now, even if the grid changes during the count. Without a memory table
  // there are 0 rows. FoundCells is -1 until a total exists.
  FColCount = Grid->GetVisibleColumns()->Count();
  IMemTableKv* Table = Grid->GetIntMemTable();
  FRowCount = Table ? Table->InstantReadRowCount() : 0;
  FoundCells = -1;
  FSearchText = Grid->GetSearchPanel()->GetSearchingText();
}

// Waits only for a thread that was started and still runs; one that never ran has nothing to wait
// for.
TSearchResultThread::~TSearchResultThread() {
  // Execute reads this object's fields: it has to end before they go.
  Terminate();
  if (GetStarted() && !GetFinished()) WaitFor();
}

// Adds up the hits hand-over by hand-over. This thread keeps the total and the time but reads no
// grid data itself: the matching happens inside Synchronize, on the user-interface thread. The
// return value 1 is set only when the count ran through.
void TSearchResultThread::Execute() {
  const TSearchResultClockKv& Clock = dbgridkvtoolctrls::SearchResultClock();
  uint64_t Last = Clock();
  Integer Total = 0;
  Integer Row = 0;
  while (Row < FRowCount) {
    if (Clock() - Last > dbgridkvtoolctrls::ReportInterval) {
      // The running total is published before the event, because the handler reads it back through
      // GetFoundCells. Synchronize blocks, so the total does not move while it is read.
      FoundCells = Total;
      Synchronize([this] {
        if (FOnUpdateHitCount) FOnUpdateHitCount(this);
      });
      Last = Clock();
    }
    Total += GetHitCountAt(Row, 0);
    // One hand-over may have covered many rows; FNextRow is the first one it did not count.
    Row = FNextRow;
    // Tested after the rows were added and also after the last run, so a stopped count ends as -1
    // and never passes a part of the sum off as the total.
    if (Terminated()) {
      FoundCells = -1;
      return;
    }
  }
  FoundCells = Total;
  SetReturnValue(1);
}

// Counts from Row on and returns the hits of the whole run, not of one row. The fields need no
// lock: Synchronize returns after the other thread is done with them. FNextRow is preset to Row +
// 1, so Execute's loop advances even if the hand-over leaves it alone.
Integer TSearchResultThread::GetHitCountAt(Integer Row, Integer) {
  FCurRow = Row;
  FNextRow = Row + 1;
  FDoGetHitCountAtResult = 0;
  Synchronize([this] { DoGetHitCountAt(); });
  return FDoGetHitCountAtResult;
}

// Looks without taking: PM_NOREMOVE leaves the key in the queue for the editor that is to receive
// it. The filter covers key-downs alone, so other messages do not stop the count.
bool TSearchResultThread::KeyDownWaiting(void* FocusWnd) {
  MSG Msg;
  return PeekMessageW(&Msg, static_cast<HWND>(FocusWnd), WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) != 0;
}

// One hand-over, run on the user-interface thread: counts rows from FCurRow until the time is used
// up, a key waits or the rows end, and leaves the hits in FDoGetHitCountAtResult and the next row
// in FNextRow. Grid, table and text are checked anew each time, because messages were handled
// since the last hand-over.
void TSearchResultThread::DoGetHitCountAt() {
  using dbgridkvtoolctrls::ComponentGoing;
  FDoGetHitCountAtResult = 0;
  // A grid being destroyed is treated like one without a table, so its members are not touched.
  IMemTableKv* Table = ComponentGoing(FGrid) ? nullptr : FGrid->GetIntMemTable();
  // A text set around the find editor (not typed) ends the count too: it was not for this text.
  if (Table && FGrid->GetSearchPanel()->GetSearchingText() != FSearchText) Terminate();
  // A stopped count or a table gone: the rows left add nothing.
  if (!Table || Terminated()) {
    // Moving on to the end makes Execute's loop finish instead of asking for the same row again.
    FNextRow = FRowCount;
    return;
  }
  const TSearchResultClockKv& Clock = dbgridkvtoolctrls::SearchResultClock();
  // Read once, so the limit is steady within a hand-over. With the default of 5000 the run ends at
  // the first clock reading of 5 ms or more, or of 25 ms when nothing waits for this thread.
  const uint64_t Slice = dbgridkvtoolctrls::SearchResultSlice;
  const uint64_t Start = Clock();
  uint64_t Now = Start, Read = Start;
  // The first run is one row long, so the clock is read after the first row and a slow table shows
  // itself at once.
  Integer Every = 1, Left = 1;
  // Looking at the queue costs more than matching a row's cells: it is looked at on the first row
  // and then once a KeyCheckInterval, which still stops the count long before the next key.
  uint64_t KeyChecked = Start - dbgridkvtoolctrls::KeyCheckInterval;
  // Not stretched until a look at the queue has found nothing waiting.
  bool Stretch = false;
  HWND Focus = GetFocus();
  TColumnsKvList* Columns = FGrid->GetVisibleColumns();
  const String& Text = FSearchText;
  Integer Row = FCurRow;
  // The loop tests at its end, so each hand-over gets at least one row done; otherwise a very
  // small slice would never let the count advance.
  do {
    FCurRow = Row;
    // Records removed meanwhile: the rows past the table's end count nothing.
    if (Row < Table->InstantReadRowCount()) {
      // The key will change the text; the row in hand is still counted.
      if (Now - KeyChecked >= dbgridkvtoolctrls::KeyCheckInterval) {
        // Now moves only when the clock is read, so the looks can come somewhat later than the
        // interval says, by the length of one run of rows.
        KeyChecked = Now;
        const UINT Waiting = dbgridkvtoolctrls::QueueWaiting();
        // The key is looked for only when the cheaper queue status says one may be there.
        // Terminate takes effect in the loop's condition, after this row has been counted.
        if (dbgridkvtoolctrls::KeyMayWait(Waiting) && KeyDownWaiting(Focus)) Terminate();
        Stretch = !dbgridkvtoolctrls::InputOrPaintWaiting(Waiting);
      }
      Table->InstantReadEnter(Row);
      // Leaves the row when the block ends, also when a cell's match throws; an entered row left
      // open would upset the reads that follow.
      struct TLeave {
        IMemTableKv* T;
        ~TLeave() { T->InstantReadLeave(); }
      } Leave{Table};
      // Every visible column is tested, so a row with the text in three columns adds 3: cells are
      // counted, not records.
      for (Integer Col = 0; Col < Columns->Count(); ++Col) {
        bool Hit = false;
        FGrid->CheckCellHitSearchPanelData(static_cast<TColumnKv*>(Columns->GetColumn(Col)), Hit, Text);
        if (Hit) ++FDoGetHitCountAtResult;
      }
    }
    ++Row;
    if (--Left == 0) {
      // Example with rows of 10 microseconds: runs of 1, 2 and 4 rows take 10, 20 and 40, each
      // below 50, so the run doubles up to 8, where 80 lies between the limits and it stays. If
      // rows then take 40 each, the run lasts 320, above 200, and is halved to 4. The longest run
      // is 64 rows.
      Now = Clock();
      // Reading the clock can cost more than a row: it is read once a run of rows that lasts about
      // a ClockStride, the run growing while rows are quick.
      const uint64_t Took = Now - Read;
      if (Took < dbgridkvtoolctrls::ClockStride / 2 && Every < 64)
        Every *= 2;
      else if (Took > dbgridkvtoolctrls::ClockStride * 2 && Every > 1)
        Every /= 2;
      Read = Now;
      Left = Every;
    }
  } while (Row < FRowCount && !Terminated() &&
           (Now - Start < Slice || (Stretch && Now - Start < Slice * dbgridkvtoolctrls::SliceStretch)));
  // The first row not counted, where Execute goes on. It equals FRowCount when all rows are done.
  FNextRow = Row;
}

// ---- TDBGridSearchPanelControlKv ----------------------------------------------------------------------

TDBGridSearchPanelControlKv::TDBGridSearchPanelControlKv(TComponent* AOwner)
    : TSearchPanelControlKv(AOwner), FGrid(dynamic_cast<TCustomDBGridKv*>(AOwner)) {
  // The state of a panel without a count: -1 is no number to show, and "finished" means no count
  // is under way.
  FSearchResultFinished = true;
  FoundCells = -1;
}

// A count still running holds callbacks to this object, so it is ended here as well. After
// DestroyContents has stopped it, the second call finds no thread and returns.
TDBGridSearchPanelControlKv::~TDBGridSearchPanelControlKv() {
  Teardown();
  StopSearchResultThread();
}

void TDBGridSearchPanelControlKv::DestroyContents() {
  // The count reaches the grid and reports to the panel's buttons: it ends while both are whole.
  StopSearchResultThread();
  inherited::DestroyContents();
}

// The grid's search settings; null when the owner is no such grid. Most hooks below use the result
// unchecked, so they need the panel to be owned by a grid.
TDBGridSearchPanelKv* TDBGridSearchPanelControlKv::Settings() const {
  return FGrid ? FGrid->GetSearchPanel() : nullptr;
}

// Ends the count and waits for it before the object is freed. Afterwards the pointer is null,
// which makes repeated calls harmless and silences late events through the sender test in the
// handlers.
void TDBGridSearchPanelControlKv::StopSearchResultThread() {
  if (!FSearchResultThread) return;
  FSearchResultThread->Terminate();
  if (FSearchResultThread->GetStarted() && !FSearchResultThread->GetFinished()) FSearchResultThread->WaitFor();
  FSearchResultThread.reset();
}

// The info box is as wide as its text, so the controls are realigned for every new number. The box
// is also repainted by itself, since a new number of the same width moves nothing.
void TDBGridSearchPanelControlKv::ShowFoundCells() {
  if (dbgridkvtoolctrls::ComponentGoing(this)) return;
  RealignControls();
  if (TNavFindButtonKv* Box = GetFindButtons(gnfbSearchInfoBoxKv)) Box->Invalidate();
}

void TDBGridSearchPanelControlKv::SearchResultHook() {}

void TDBGridSearchPanelControlKv::SearchResultThreadTerminated(TObject* Sender) {
  // Only the current count speaks; one already replaced is silent.
  if (!FSearchResultThread || Sender != FSearchResultThread.get()) return;
  FoundCells = FSearchResultThread->GetFoundCells();
  // A stopped count arrives as -1 and leaves the flag false; the text is empty for -1 whatever the
  // flag says.
  if (FoundCells >= 0) FSearchResultFinished = true;
  // A stopped count empties the box.
  ShowFoundCells();
}

// A running total: FSearchResultFinished stays false, so GetSearchInfoText puts the number in
// brackets.
void TDBGridSearchPanelControlKv::SearchResultThreadUpdateHitCount(TObject* Sender) {
  if (!FSearchResultThread || Sender != FSearchResultThread.get()) return;
  FoundCells = FSearchResultThread->GetFoundCells();
  ShowFoundCells();
}

// Tests one cell for the count without a thread and gives 1 or 0. A missing grid or table or a
// column out of range gives 0; Row is not checked and must lie within the table's row count.
Integer TDBGridSearchPanelControlKv::GetHitCountAt(Integer Row, Integer Col) {
  IMemTableKv* Table = FGrid ? FGrid->GetIntMemTable() : nullptr;
  TColumnsKvList* Columns = FGrid ? FGrid->GetVisibleColumns() : nullptr;
  if (!Table || !Columns || Col < 0 || Col >= Columns->Count()) return 0;
  bool Hit = false;
  Table->InstantReadEnter(Row);
  struct TLeave {
    IMemTableKv* T;
    ~TLeave() { T->InstantReadLeave(); }
  } Leave{Table};
  FGrid->CheckCellHitSearchPanelData(static_cast<TColumnKv*>(Columns->GetColumn(Col)), Hit,
                                     Settings()->GetSearchingText());
  return Hit ? 1 : 0;
}

// Starts a new count for the current text. The old thread is stopped first, so two counts never
// report to the same panel. An empty text needs no thread and goes to the direct path, which
// clears the number.
void TDBGridSearchPanelControlKv::UpdateFoundInfoInThread() {
  StopSearchResultThread();
  TDBGridSearchPanelKv* S = Settings();
  if (!S || S->GetSearchingText().empty()) {
    UpdateFoundInfoNoThread();
    return;
  }
  // Counting reads rows through the memory table interface; a grid without it keeps its box as it
  // is. FGrid is not null here, as S came from it.
  if (!FGrid->GetIntMemTable()) return;
  // The last count was for another text: nothing shows until the new one reports.
  if (FoundCells != -1) {
    FoundCells = -1;
    ShowFoundCells();
  }
  // Set before the thread starts, since its first report already decides about the brackets. The
  // handlers are attached before the start too, or a very short count could end unheard.
  FSearchResultFinished = false;
  FSearchResultThread = std::make_unique<TSearchResultThread>(FGrid);
  FSearchResultThread->SetOnTerminate({this, &TDBGridSearchPanelControlKv::SearchResultThreadTerminated});
  FSearchResultThread->SetOnUpdateHitCount({this, &TDBGridSearchPanelControlKv::SearchResultThreadUpdateHitCount});
  FSearchResultThread->Start();
}

// Counts every cell in one go and blocks until it is done, so its time grows with rows times
// columns. An empty text sets -1, which hides the box.
void TDBGridSearchPanelControlKv::UpdateFoundInfoNoThread() {
  IMemTableKv* Table = FGrid ? FGrid->GetIntMemTable() : nullptr;
  if (!Table) return;
  if (Settings()->GetSearchingText().empty()) {
    FoundCells = -1;
  } else {
    const Integer Rows = Table->InstantReadRowCount();
    const Integer Cols = FGrid->GetVisibleColumns()->Count();
    Integer Total = 0;
    for (Integer Row = 0; Row < Rows; ++Row)
      for (Integer Col = 0; Col < Cols; ++Col) Total += GetHitCountAt(Row, Col);
    FoundCells = Total;
    // A count made at once is complete.
    FSearchResultFinished = true;
  }
  RealignControls();
  // The grid is repainted as well, because its cells mark the hits of the text.
  FGrid->Invalidate();
}

// ---- The hooks

Integer TDBGridSearchPanelControlKv::CalcSearchInfoBoxWidth() {
  // -1 gives width 0, which leaves no room for the box. Otherwise the text is measured in the
  // panel's font and the width of two zeros is added as a margin.
  if (!HandleAllocated() || FoundCells == -1) return 0;
  TCanvas* C = GetCanvas();
  C->SetFont(GetFont());
  return C->TextWidth(GetSearchInfoText()) + 2 * C->TextWidth(L"0");
}

bool TDBGridSearchPanelControlKv::CancelSearchFilterEnable() { return FGrid->GetSearchPanelMode(); }

TSearchPanelTextEditKv* TDBGridSearchPanelControlKv::CreateFindEditor() {
  return new TDBGridSearchPanelTextEditKv(this);
}

bool TDBGridSearchPanelControlKv::GetMasterControlSearchEditMode() { return FGrid->GetSearchPanelMode(); }

// With 128 hits so far the text is "(128)" while the count runs and "128" once it is complete. No
// hits give "0", which differs from the empty text of -1.
String TDBGridSearchPanelControlKv::GetSearchInfoText() {
  if (FoundCells == -1) return String();
  const String Count = IntToStr(FoundCells);
  return FSearchResultFinished ? Count : L"(" + Count + L")";
}

bool TDBGridSearchPanelControlKv::OptionsButtonVisible() { return !Settings()->GetOptionsPopupMenuItems().Empty(); }

bool TDBGridSearchPanelControlKv::FilterButtonVisible() { return Settings()->GetFilterEnabled(); }

bool TDBGridSearchPanelControlKv::FilterEnabled() { return Settings()->GetFilterEnabled(); }

bool TDBGridSearchPanelControlKv::FilterOnTyping() { return Settings()->GetFilterOnTyping(); }

void TDBGridSearchPanelControlKv::AcquireMasterControlFocus() { FGrid->AcquireEditFocus(); }

// The base creates the menu and its entries; these are removed from the last to the first, and the
// grid's centre then adds its own. A grid without a centre ends up with an empty menu.
void TDBGridSearchPanelControlKv::BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) {
  inherited::BuildOptionsPopupMenu(PopupMenu);
  TMenuItem* Items = PopupMenu->GetItems();
  while (Items->GetCount() > 0) Items->Delete(Items->GetCount() - 1);
  if (TDBGridKvCenter* Center = FGrid->GetDBGridCenter()) Center->BuildSearchPanelOptionsPopupMenu(FGrid, PopupMenu);
}

// Follows each change the user makes in the find editor. The text goes into the settings first,
// because the event handler, the search and the count all read it from there. The filter is
// applied before the search restarts and before the count, so both work on the rows that are left.
void TDBGridSearchPanelControlKv::FindEditorUserChanged() {
  inherited::FindEditorUserChanged();
  TDBGridSearchPanelKv* S = Settings();
  const String Text = GetFindEditor()->GetText();
  S->SetSearchingTextInternal(Text);
  if (S->GetOnSearchEditChange()) S->GetOnSearchEditChange()(FGrid);
  const bool Filtering = FilterEnabled() && FilterOnTyping();
  if (!Text.empty()) {
    GetFindEditor()->Invalidate();
    if (Filtering) ApplySearchFilter();
    MasterControlRestartFind();
  } else if (Filtering) {
    // Clearing the text while filtering as typed has to bring the hidden rows back, which nothing
    // else on this path does.
    ClearSearchFilter();
  }
  UpdateFoundInfo();
}

void TDBGridSearchPanelControlKv::MasterControlApplySearchFilter() { FGrid->SetSearchFilter(GetFindEditor()->GetText()); }

// The editor's text is kept in the settings before the mode ends; leaving the mode comes before
// the filter is removed, and removing it also counts again.
void TDBGridSearchPanelControlKv::MasterControlCancelSearchEditorMode() {
  Settings()->SetSearchingText(GetFindEditor()->GetText());
  SetMasterControlSearchEditMode(false);
  ClearSearchFilter();
}

void TDBGridSearchPanelControlKv::MasterControlFindNext() { Settings()->FindNext(); }

void TDBGridSearchPanelControlKv::MasterControlFindPrev() { Settings()->FindPrev(); }

void TDBGridSearchPanelControlKv::MasterControlRestartFind() { Settings()->RestartFind(0); }

// Key is passed on by reference, so a handler can change it or set it to 0 and the editor sees
// that. The handler receives the find editor as its sender, not the panel.
void TDBGridSearchPanelControlKv::MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift) {
  if (TKeyEvent E = Settings()->GetOnSearchEditKeyDown()) E(GetFindEditor(), Key, Shift);
}

void TDBGridSearchPanelControlKv::ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key) {
  if (TKeyPressEvent E = Settings()->GetOnSearchEditKeyPress()) E(GetFindEditor(), Key);
}

void TDBGridSearchPanelControlKv::MasterControlProcessFindEditorKeyUp(Word& Key, TShiftState Shift) {
  if (TKeyEvent E = Settings()->GetOnSearchEditKeyUp()) E(GetFindEditor(), Key, Shift);
}

void TDBGridSearchPanelControlKv::SetMasterControlSearchEditMode(bool Value) { FGrid->SetSearchPanelMode(Value); }

// An inactive source has no open dataset and so no rows to search.
bool TDBGridSearchPanelControlKv::CanPerformSearchActionInMasterControl() {
  TDataSource* Source = FGrid->GetDataSource();
  return Source && Source->GetState() != dsInactive;
}

TColor TDBGridSearchPanelControlKv::GetFindEditorBorderColor() { return FGrid->GetGridLineParams()->GetDarkColor(); }

TColor TDBGridSearchPanelControlKv::GetBorderColor() { return FGrid->GetGridLineParams()->GetDarkColor(); }

// Removing the filter brings rows back, so the old number no longer fits and is counted again.
void TDBGridSearchPanelControlKv::ClearSearchFilter() {
  FGrid->CancelSearchFilter();
  UpdateFoundInfo();
}

// For callers without interest in the highlight: the full version fills the colours and the third
// one is dropped.
void TDBGridSearchPanelControlKv::GetPaintColors(TColor& FromColor, TColor& ToColor) {
  TColor Highlight = clNone;
  GetPaintColors(FromColor, ToColor, Highlight);
}

// The colours of the panel's gradient. HighlightColor is written only while the find editor has
// the focus, so the caller has to initialise it.
void TDBGridSearchPanelControlKv::GetPaintColors(TColor& FromColor, TColor& ToColor, TColor& HighlightColor) {
  // Brings the grid's colour fields up to date before they are read here.
  FGrid->UpdateInternalColors();
  FromColor = FGrid->FInternalColor;
  ToColor = FGrid->FInternalFixedColor;
  if (GetFindEditor() && GetFindEditor()->Focused()) {
    HighlightColor = GetStyledSystemColor(clHighlight);
    TColor Blend = BlendLightColor(FGrid->FInternalColor, HighlightColor, false);
    // Rounded to a colour the device can show, which needs a window handle; without one the blend
    // is used as it is. Both ends get the same colour, so a focused panel is painted flat.
    if (HandleAllocated()) Blend = TColor(GetNearestColor(GetCanvas()->GetHandle(), ColorToRGB(Blend)));
    FromColor = ToColor = Blend;
  }
}

// ---- The resource module ------------------------------------------------------------------------------

namespace dbgridkvres {

constexpr Cardinal LightGreen = 0x9BE39F;
constexpr Cardinal LightOrange = 0xF2C879;
constexpr Cardinal LightGrey = 0xE6E6E6;
constexpr Cardinal FilterBlue = 0x2B579A;

// The pictures past the family's standard ones, in the same vector style.
TVectorPictureKv ExtraPicture(Integer Index) {
  // An index without a case of its own draws the funnel.
  switch (Index) {
    case DBGridKvResInsertLightImage:  // a plus for dark rows
      return {VectorRectKv(10, 4, 14, 20, LightGreen), VectorRectKv(4, 10, 20, 14, LightGreen)};
    case DBGridKvResEditLightImage:  // a pencil for dark rows
      return {VectorLineKv({7, 17}, {18, 6}, 5, LightOrange),
              VectorPolyKv({{3.5, 20.5}, {4.9, 15.0}, {9.0, 19.1}}, LightGrey),
              VectorLineKv({17.2, 6.8}, {19.2, 4.8}, 5, LightOrange)};
    default:  // the active filter: a filled funnel
      return {VectorPolyKv({{2, 3}, {22, 3}, {14.5, 12}, {14.5, 21}, {9.5, 18.5}, {9.5, 12}}, FilterBlue)};
  }
}

// Picture Index at Size pixels as top-down BGRA rows with straight alpha.
std::vector<Cardinal> Render(Integer Index, Integer Size, bool Disabled) {
  // Indexes 0 to 14 are the library's standard pictures; from 15 on ExtraPicture supplies the
  // shapes.
  if (Index < 15) return RenderKvLibStdImage(Index, Size, Disabled);
  return RenderVectorPictureKv(ExtraPicture(Index), Size, Disabled);
}

// Every picture, as the themed lists take them (with their alpha) or as the classic ones (masked).
void AddPictures(TCustomImageList* List, bool Disabled, bool Masked) {
  // Added in ascending order, so a picture's place in the list is its index here. The list's width
  // sets the size, which is how the same pictures fill lists of different sizes.
  for (Integer Index = 0; Index < DBGridKvResImageCount; ++Index)
    AddPictureKv(List, Render(Index, List->GetWidth(), Disabled), Masked);
}

std::unique_ptr<TDBGridKvRes>& Module() {
  static std::unique_ptr<TDBGridKvRes> M;
  return M;
}

}  // namespace dbgridkvres

// Published by name, so that the menu item read from the resource can be connected to it.
PUBLISHED_DEF(TDBGridKvRes) { METHOD(Copy1Click); }

TDBGridKvRes::TDBGridKvRes(TComponent* AOwner) : TDataModule(AOwner) {
  // The reader creates components by class name, so these classes have to be registered before the
  // module's resource is read.
  RegisterClasses({TImageList::StaticClass(), TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
}

// Connects the fields to the components read from the resource and fills the image lists. A
// missing component throws here with its name, instead of leaving a null pointer to fail later.
void TDBGridKvRes::AfterConstruction() {
  inherited::AfterConstruction();
  auto Find = [this](const wchar_t* Name) {
    TComponent* C = FindComponent(Name);
    if (!C) throw EResNotFound(String(Name) + L" missing from the grid resources");
    return C;
  };
  auto List = [this](const wchar_t* Name) { return ModuleImageListKv(this, Name); };
  IMList10 = List(L"IMList10");
  IMList10D = List(L"IMList10D");
  IMList12_D = List(L"IMList12_D");
  IMList12 = List(L"IMList12");
  IMList10Bmp = List(L"IMList10Bmp");
  IMList10DBmp = List(L"IMList10DBmp");
  PopupMenu1 = dynamic_cast<TPopupMenu*>(Find(L"PopupMenu1"));
  Copy1 = dynamic_cast<TMenuItem*>(Find(L"Copy1"));
  // Find has thrown for a missing name already; this catches a component of the right name but of
  // another class.
  if (!PopupMenu1 || !Copy1) throw EResNotFound(L"The copy menu is missing from the grid resources");
  using namespace dbgridkvres;
  // The first flag picks the disabled look and the second the masked form for the lists used
  // without themes. Each list must be filled once only, since the pictures are appended.
  AddPictures(IMList10, false, false);
  AddPictures(IMList10D, true, false);
  AddPictures(IMList12, false, false);
  AddPictures(IMList12_D, true, false);
  AddPictures(IMList10Bmp, false, true);
  AddPictures(IMList10DBmp, true, true);
}

// Decided at each call, so a caller asking again after the themes were switched gets the other
// list.
TCustomImageList* TDBGridKvRes::GetIMList10() { return ThemesEnabledKv() ? IMList10 : IMList10Bmp; }
TCustomImageList* TDBGridKvRes::GetIMList10Disabled() { return ThemesEnabledKv() ? IMList10D : IMList10DBmp; }

// The text to copy travels in the menu item's hint, where SelectionInfoPanelClick puts it. A
// sender that is no menu item falls back to Copy1.
void TDBGridKvRes::Copy1Click(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  Clipboard()->SetAsText((Item ? Item : Copy1)->GetHint());
}

// Made at the first call and without an owner: the static pointer alone keeps it, so callers must
// not free it.
TDBGridKvRes* DBGridKvRes() {
  auto& M = dbgridkvres::Module();
  if (!M) M.reset(TComponent::Create<TDBGridKvRes>(nullptr));
  return M.get();
}

// ---- Selection sums ------------------------------------------------------------------------------------

namespace navigatorkv {

using TInt128 = __int128;

// Integer, currency and BCD values of at most four decimals add as exact integers of 1/10000;
// anything else goes through FMT BCD. Both meet at the end, so the results are the values the
// BCD arithmetic gives for all of them.
struct TExactAggr {
  // Tells whether a value has been taken in. The zeros in Sum, Min and Max are not results until
  // then.
  bool Any = false;
  TInt128 Sum = 0, Min = 0, Max = 0;
  bool BcdAny = false;
  TBcd BcdSum, BcdMin, BcdMax;

  // The first value seeds all three fields; starting from 0 instead, the smallest of 5 and 7 would
  // come out as 0.
  void AddUnits(TInt128 V) {
    if (!Any) {
      Sum = Min = Max = V;
      Any = true;
      return;
    }
    Sum += V;
    if (V < Min) Min = V;
    if (V > Max) Max = V;
  }
  // The same for values that do not fit the exact form. This half has its own flag, as a selection
  // can have values in either half, in both or in none.
  void AddBcd(const TBcd& V) {
    if (!BcdAny) {
      BcdSum = BcdMin = BcdMax = V;
      BcdAny = true;
      return;
    }
    TBcd R;
    BcdAdd(BcdSum, V, R);
    BcdSum = R;
    if (BcdCompare(BcdMin, V) > 0) BcdMin = V;
    if (BcdCompare(BcdMax, V) < 0) BcdMax = V;
  }
};

// The scale of the exact half: 1.25 is kept as 12500.
constexpr TInt128 UnitsPerOne = 10000;

// The exact value of a BCD of at most four decimals and 28 integer digits, in 1/10000.
bool BcdToUnits(const TBcd& B, TInt128& Units) {
  // In this BCD record the low six bits of SignSpecialPlaces hold the number of decimals and the
  // top bit the sign.
  const Integer Scale = B.SignSpecialPlaces & 0x3F;
  const Integer Precision = B.Precision;
  // 28 integer digits and 4 decimals make 32 digits, while a 128-bit integer holds 38. The
  // distance leaves room to add more than a million of the largest values without overflow.
  if (Scale > 4 || Precision - Scale > 28 || Precision > 64) return false;
  TInt128 V = 0;
  for (Integer I = 0; I < Precision; ++I) {
    const Byte Pair = B.Fraction[I / 2];
    // Two digits share a byte, the earlier one in the upper half.
    V = V * 10 + ((I % 2 == 0) ? Pair >> 4 : Pair & 0x0F);
  }
  // Brings any scale to four decimals: 12.5 has the digits 125 and scale 1, is multiplied by 10
  // three times and becomes 125000.
  for (Integer I = Scale; I < 4; ++I) V *= 10;
  Units = (B.SignSpecialPlaces & 0x80) ? -V : V;
  return true;
}

// The units as a BCD without trailing decimal zeros (3.0000 is 3, as the sum of 1 and 2 is).
TBcd UnitsToBcd(TInt128 Units) {
  const bool Negative = Units < 0;
  // The smallest 128-bit number has no positive counterpart, so one is added before the sign is
  // turned and again after the cast. Negating it directly would overflow.
  unsigned __int128 U = Negative ? static_cast<unsigned __int128>(-(Units + 1)) + 1 : static_cast<unsigned __int128>(Units);
  std::wstring Digits;
  // Runs at least once, so 0 still yields a digit.
  do {
    Digits.insert(Digits.begin(), wchar_t(L'0' + Integer(U % 10)));
    U /= 10;
  } while (U != 0);
  while (Digits.size() < 5) Digits.insert(Digits.begin(), L'0');
  // The last four digits are the decimals; the padding to five leaves at least one digit in front
  // of them. 250 becomes "00250", splits into "0" and "0250", loses the trailing zero and gives
  // "0.025".
  std::wstring Int = Digits.substr(0, Digits.size() - 4), Frac = Digits.substr(Digits.size() - 4);
  while (!Frac.empty() && Frac.back() == L'0') Frac.pop_back();
  String Text = String(Negative ? L"-" : L"") + String(Int.c_str());
  if (!Frac.empty()) Text += String(L".") + String(Frac.c_str());
  // The text is built with a point, so it must be read with fixed settings; a user's decimal comma
  // would break the conversion.
  static const TFormatSettings Invariant = TFormatSettings::Invariant();
  return StrToBcd(Text, Invariant);
}

// Takes a numeric value in.
void AddNumeric(TExactAggr& A, const Variant& V) {
  // Chooses the exact half by the variant's type where that is known to fit, which avoids a BCD
  // conversion for each cell. V must be numeric, since VarToBcd receives whatever is left over.
  switch (VarType(V) & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      A.AddUnits(TInt128(V.AsInt64()) * UnitsPerOne);
      return;
    // Kept apart from the signed types: read as signed, a value above 2^63 - 1 would turn
    // negative.
    case varUInt64:
      A.AddUnits(TInt128(V.AsUInt64()) * UnitsPerOne);
      return;
    case varCurrency:
      // A currency is an integer of 1/10000 already.
      A.AddUnits(TInt128(V.AsCurrency().Raw()));
      return;
    default:
      break;
  }
  // Floating-point and BCD values come here. Those with up to four decimals still join the exact
  // half, the others go to the BCD half.
  TBcd B = VarToBcd(V);
  TInt128 Units;
  if (BcdToUnits(B, Units))
    A.AddUnits(Units);
  else
    A.AddBcd(B);
}

// Sum, Min and Max of both halves as FMT BCD variants.
void Finish(const TExactAggr& A, Variant& Sum, Variant& Min, Variant& Max) {
  // With no numeric value the three results stay as the caller set them, and GetGridAggrInfo has
  // set them to Null.
  if (!A.Any && !A.BcdAny) return;
  TBcd S, Lo, Hi;
  if (A.Any) {
    S = UnitsToBcd(A.Sum);
    Lo = UnitsToBcd(A.Min);
    Hi = UnitsToBcd(A.Max);
    // Both halves hold values: the sums are added, and the smaller minimum and the larger maximum
    // win.
    if (A.BcdAny) {
      TBcd R;
      BcdAdd(S, A.BcdSum, R);
      S = R;
      if (BcdCompare(Lo, A.BcdMin) > 0) Lo = A.BcdMin;
      if (BcdCompare(Hi, A.BcdMax) < 0) Hi = A.BcdMax;
    }
  } else {
    S = A.BcdSum;
    Lo = A.BcdMin;
    Hi = A.BcdMax;
  }
  Sum = VarFMTBcdCreate(S);
  Min = VarFMTBcdCreate(Lo);
  Max = VarFMTBcdCreate(Hi);
}

// The integer a field of the type keeps in its first bytes (Raw read as 8 bytes, zeros past them).
Int64 NativeInteger(TFieldType Type, Int64 Raw) {
  // Narrowing to the field's width restores its sign: raw bytes FFFF are -1 for ftSmallint but
  // 65535 for ftWord. The default case reads 32 signed bits, which serves ftInteger and ftAutoInc.
  switch (Type) {
    case ftSmallint: return Int64(int16_t(Raw));
    case ftShortint: return Int64(int8_t(Raw));
    case ftByte: return Int64(uint8_t(Raw));
    case ftWord: return Int64(uint16_t(Raw));
    case ftLongWord: return Int64(uint32_t(Raw));
    case ftLargeint: return Raw;
    default: return Int64(int32_t(Raw));
  }
}

bool IsStringVarType(TVarType T) { return T == varOleStr || T == varString || T == varUString; }

// Leaves instant read on every path out of a row.
struct TInstantReadRow {
  IMemTableKv* Table;
  bool Entered = false;
  TInstantReadRow(IMemTableKv* ATable, Integer Row) : Table(ATable) {
    Table->InstantReadEnter(Row);
    Entered = true;
  }
  ~TInstantReadRow() {
    if (Entered) Table->InstantReadLeave();
  }
};

}  // namespace navigatorkv

namespace navigatorkv {

const TNavButtonSetKv AllButtons{nbFirstKv, nbPriorKv, nbNextKv, nbLastKv, nbInsertKv,
                                     nbDeleteKv, nbEditKv, nbPostKv, nbCancelKv, nbRefreshKv};
const TGridSBItemsKv AllItems{gsbiRecordsInfoKv, gsbiNavigator, gsbiSelAggregationInfoKv};

// The family's default picture of each button.
TResourceImageItemKv* DefaultImageItem(TNavigateBtnKv Button) {
  // Gives a shared picture that belongs to the image resources; the buttons only refer to it. Null
  // comes back for a value outside the enumeration.
  TKvLibImageResources* R = KvLibImageResources();
  switch (Button) {
    case nbFirstKv: return R->GetGridScrollBarNavFirstImageItem();
    case nbPriorKv: return R->GetGridScrollBarNavPriorImageItem();
    case nbNextKv: return R->GetGridScrollBarNavNextImageItem();
    case nbLastKv: return R->GetGridScrollBarNavLastImageItem();
    case nbInsertKv: return R->GetGridScrollBarNavInsertImageItem();
    case nbDeleteKv: return R->GetGridScrollBarNavDeleteImageItem();
    case nbEditKv: return R->GetGridScrollBarNavEditImageItem();
    case nbPostKv: return R->GetGridScrollBarNavPostImageItem();
    case nbCancelKv: return R->GetGridScrollBarNavCancelImageItem();
    case nbRefreshKv: return R->GetGridScrollBarNavRefreshImageItem();
  }
  return nullptr;
}

String DefaultHint(TNavigateBtnKv Button) {
  // Asked at each call, so InitHints picks up texts that have changed since.
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  switch (Button) {
    case nbFirstKv: return T->GetFirstRecordKv();
    case nbPriorKv: return T->GetPriorRecordKv();
    case nbNextKv: return T->GetNextRecordKv();
    case nbLastKv: return T->GetLastRecordKv();
    case nbInsertKv: return T->GetInsertRecordKv();
    case nbDeleteKv: return T->GetDeleteRecordKv();
    case nbEditKv: return T->GetEditRecordKv();
    case nbPostKv: return T->GetPostEditKv();
    case nbCancelKv: return T->GetCancelEditKv();
    case nbRefreshKv: return T->GetRefreshRecordKv();
  }
  return String();
}

}  // namespace navigatorkv

// ---- TNavDataLinkKv -----------------------------------------------------------------------------------

TNavDataLinkKv::TNavDataLinkKv(TDBGridKvNavigatorPanel* ANav) : FNavigator(ANav) { SetVisualControl(true); }

TNavDataLinkKv::~TNavDataLinkKv() { FNavigator = nullptr; }

void TNavDataLinkKv::EditingChanged() {
  if (FNavigator) FNavigator->EditingChanged();
}

void TNavDataLinkKv::DataSetChanged() {
  if (FNavigator) FNavigator->DataChanged();
}

// Passing true tells the navigator that the data itself did not change, so the costly selection
// sums are not taken again for a mere move of the cursor.
void TNavDataLinkKv::DataSetScrolled(Integer) {
  if (FNavigator) FNavigator->DataChanged(true);
}

void TNavDataLinkKv::ActiveChanged() {
  if (FNavigator) FNavigator->ActiveChanged();
}

// ---- TNavButtonKv -------------------------------------------------------------------------------------

TNavButtonKv::TNavButtonKv(TComponent* AOwner) : TCustomSpeedButtonKv(AOwner) { SetColor(clBtnFace); }

// Found through the parent, so it is null while the button has no parent or stands in another
// control.
TDBGridKvNavigatorPanel* TNavButtonKv::Navigator() const { return dynamic_cast<TDBGridKvNavigatorPanel*>(GetParent()); }

void TNavButtonKv::SetDisabledImages(TCustomImageList* Value) {
  if (FDisabledImages == Value) return;
  FDisabledImages = Value;
  Invalidate();
}

void TNavButtonKv::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Invalidate();
}

void TNavButtonKv::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  Invalidate();
}

// The repeat while a button is held follows from the style and is set here, so the two do not
// drift apart.
void TNavButtonKv::SetNavStyle(TNavButtonStyle Value) {
  FNavStyle = Value;
  SetAutoRepeat(Value.Contains(nsAllowTimer));
}

void TNavButtonKv::CMNavEnabledChanged(TMessage& Message) {
  // A navigator's buttons change with every edit and post, mostly back again before the next
  // paint: each is shown (glyph, repaint) once the notices are through, if it still differs.
  TDBGridKvNavigatorPanel* Nav = Navigator();
  // True means a message is on its way that will call ShowEnabled later. Otherwise nobody would
  // come back to this button, and the change is shown at once.
  if (Nav && Nav->SettleButtonsLater()) return;
  FShownEnabled = GetEnabled();
  CMEnabledChanged(Message);
}

// Brings the look into line with Enabled and does nothing when they agree already.
void TNavButtonKv::ShowEnabled() {
  if (EnabledShown()) return;
  // Set before the handler runs, so that a paint started from inside it finds nothing left to
  // settle.
  FShownEnabled = GetEnabled();
  TMessage Message;
  Message.Msg = CM_ENABLEDCHANGED;
  CMEnabledChanged(Message);
}

void TNavButtonKv::Paint() {
  // A paint before the settling (a window updated at once) draws the state Enabled holds.
  ShowEnabled();
  TDBGridKvNavigatorPanel* Nav = Navigator();
  // Taken from the grid at each paint, so the glyph follows a changed scale without a separate
  // notice.
  if (TCustomDBGridKv* Grid = Nav ? Nav->Grid() : nullptr) SetForegroundScaleFactor(Grid->GetScaleFactor());
  inherited::Paint();
}

void TNavButtonKv::PaintBackground(TRect& PaintRect, TPoint& Offset, TThemedElementDetails& Details) {
  inherited::PaintBackground(PaintRect, Offset, Details);
}

// Draws from the image list that matches the enabled state, and falls back to the base's picture
// when there is no list or the index lies outside it.
void TNavButtonKv::PaintForeground(TRect& PaintRect, const TPoint& Offset, const TThemedElementDetails& Details) {
  TCustomImageList* List = GetEnabled() ? FImages : FDisabledImages;
  if (List && FImageIndex >= 0 && FImageIndex < List->GetCount()) {
    // Centred by halving what is left over: in a rectangle from 0 to 24 a picture 10 wide starts
    // at 7. Offset shifts it for the pressed state.
    const Integer X = (PaintRect.Left + PaintRect.Right - List->GetWidth()) / 2 + Offset.X;
    const Integer Y = (PaintRect.Top + PaintRect.Bottom - List->GetHeight()) / 2 + Offset.Y;
    List->Draw(GetCanvas(), X, Y, FImageIndex, GetEnabled());
  } else {
    inherited::PaintForeground(PaintRect, Offset, Details);
  }
  TDBGridKvNavigatorPanel* Nav = Navigator();
  // The last test matters for the dividers and info boxes: they are the same class but InitButtons
  // gives them no index, so FIndex alone could match a real button.
  if (Nav && Nav->Focused() && Nav->GetFocusedButton() == FIndex && Nav->GetNavButton(FIndex) == this) {
    TRect R(3, 3, GetWidth() - 3, GetHeight() - 3);
    if (GetState() == bsPressedKv) R = TRect(R.Left + 1, R.Top + 1, R.Right + 1, R.Bottom + 1);
    GetCanvas()->DrawFocusRect(R);
  }
}

// ---- TDBGridKvNavigatorPanel ---------------------------------------------------------------------------

TDBGridKvNavigatorPanel::TDBGridKvNavigatorPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  TControlStyle Style = GetControlStyle();
  Style >> csAcceptsControls >> csSetCaption >> csGestures;
  Style << csOpaque << csNoDesignVisible;
  SetControlStyle(Style);
  FDataLink = std::make_unique<TNavDataLinkKv>(this);
  // Set before InitButtons, which reads the set to decide which buttons start out visible.
  FVisibleButtons = navigatorkv::AllButtons;
  FHints = std::make_unique<TStringList>();
  FHints->SetOnChange({this, &TDBGridKvNavigatorPanel::HintsChanged});
  FDefHints = std::make_unique<TStringList>();
  MinBtnSize = TPoint(10, 10);
  // The buttons must exist before InitHints writes to them and before SetBounds at the end leads
  // to a layout.
  InitButtons();
  InitHints();
  ButtonWidth = 0;
  FocusedButton = nbFirstKv;
  FVisibleItems = navigatorkv::AllItems;
  SetBounds(0, 0, 241, 25);
}

// Detached and freed here, while the buttons the link's notices would reach still exist.
TDBGridKvNavigatorPanel::~TDBGridKvNavigatorPanel() {
  // The link tells nothing more to a navigator being destroyed.
  FDataLink->SetDataSource(nullptr);
  FDataLink.reset();
}

// Creates the parts from left to right: record box, divider, the ten buttons, dividers and
// selection box. UpdateItemsVisibility and the layout use NavButtons[0] as the sign that this has
// run.
void TDBGridKvNavigatorPanel::InitButtons() {
  // Owner and parent are both this navigator, so the parts are freed with it. A part without a
  // paint handler is drawn as an ordinary button.
  auto Make = [this](TNotifyEvent Paint) {
    auto* B = new TNavButtonKv(this);
    B->SetFlat(FFlat);
    B->SetEnabled(true);
    B->SetParent(this);
    if (Paint) B->SetOnPaint(Paint);
    return B;
  };
  RecordsInfoPanel = Make({this, &TDBGridKvNavigatorPanel::InfoPanelPaint});
  NavButtonsDivider = Make({this, &TDBGridKvNavigatorPanel::DividerPaint});
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) {
    const auto Index = TNavigateBtnKv(I);
    TNavButtonKv* B = Make(TNotifyEvent());
    B->SetIndex(Index);
    B->SetVisible(FVisibleButtons.Contains(Index));
    // The action hangs on the press, not the release, which lets a held button repeat it.
    B->SetOnDown({this, &TDBGridKvNavigatorPanel::BtnDown});
    B->SetOnMouseDown({this, &TDBGridKvNavigatorPanel::BtnMouseDown});
    // Only the two stepping buttons repeat while held; repeating a delete or an insert would be
    // harmful.
    if (Index == nbPriorKv || Index == nbNextKv) B->SetNavStyle(TNavButtonStyle{nsAllowTimer});
    FImageItems[I] = navigatorkv::DefaultImageItem(Index);
    B->SetResourceImageItem(FImageItems[I]);
    NavButtons[I] = B;
  }
  FindEditDivider = Make({this, &TDBGridKvNavigatorPanel::DividerPaint});
  SelectionInfoDivider = Make({this, &TDBGridKvNavigatorPanel::DividerPaint});
  SelectionInfoPanel = Make({this, &TDBGridKvNavigatorPanel::InfoPanelPaint});
  // A click on the selection box offers to copy the value under the mouse.
  SelectionInfoPanel->SetOnMouseUp({this, &TDBGridKvNavigatorPanel::SelectionInfoMouseUp});
}

// Every button first gets the library's hint, then a non-empty line of FHints replaces it. With
// the lines "" and "Back", the first button keeps the default and the second shows "Back".
void TDBGridKvNavigatorPanel::InitHints() {
  FDefHints->Clear();
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) FDefHints->Add(navigatorkv::DefaultHint(TNavigateBtnKv(I)));
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) NavButtons[I]->SetHint(FDefHints->GetStrings(I));
  // Lines beyond the tenth have no button and are ignored.
  for (Integer I = 0; I < std::min<Integer>(FHints->GetCount(), 10); ++I)
    if (!FHints->GetStrings(I).empty()) NavButtons[I]->SetHint(FHints->GetStrings(I));
}

void TDBGridKvNavigatorPanel::HintsChanged(TObject*) { InitHints(); }

// The designer sees the default texts when none were set. While the form is read or written the
// real, empty list is returned, so the defaults are not stored as if the user had typed them.
TStrings* TDBGridKvNavigatorPanel::GetHints() {
  const TComponentState State = GetComponentState();
  if (State.Contains(csDesigning) && !State.Contains(csWriting) && !State.Contains(csReading) &&
      FHints->GetCount() == 0)
    return FDefHints.get();
  return FHints.get();
}

// A text equal to the defaults is stored as empty, so the buttons keep following the language
// texts. Null clears the list too.
void TDBGridKvNavigatorPanel::SetHints(TStrings* Value) {
  if (Value && Value->GetText() == FDefHints->GetText())
    FHints->Clear();
  else if (Value)
    FHints->Assign(Value);
  else
    FHints->Clear();
}

// The navigator sits in the scroll bar panel and that panel in the grid, hence two steps up. Null
// until both parents are set, which callers have to test.
TCustomDBGridKv* TDBGridKvNavigatorPanel::Grid() const {
  TWinControl* Panel = GetParent();
  return Panel ? dynamic_cast<TCustomDBGridKv*>(Panel->GetParent()) : nullptr;
}

Integer TDBGridKvNavigatorPanel::DividerWidth() { return 7; }

TDataSource* TDBGridKvNavigatorPanel::GetDataSource() const { return FDataLink->GetDataSource(); }

void TDBGridKvNavigatorPanel::SetDataSource(TDataSource* Value) {
  if (Value == FDataLink->GetDataSource()) return;
  FDataLink->SetDataSource(Value);
  // While loading, the refresh is left to Loaded, when all properties are in place.
  if (!GetComponentState().Contains(csLoading)) ActiveChanged();
  if (Value) Value->FreeNotification(this);
}

// Clears each reference to a component that is going away. FDataLink is tested first, because a
// notice can come when the link has already been freed.
void TDBGridKvNavigatorPanel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (FDataLink && AComponent == GetDataSource()) SetDataSource(nullptr);
  if (AComponent == FSearchPanelControl) FSearchPanelControl = nullptr;
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FDisabledImages) FDisabledImages = nullptr;
}

// The border lies outside the client area, so repainting alone would not reach it.
// SWP_FRAMECHANGED makes the system send the non-client messages, and WMNCPaint then draws the new
// colour.
void TDBGridKvNavigatorPanel::SetBorderColor(TColor Value) {
  if (FBorderColor == Value) return;
  FBorderColor = Value;
  if (HandleAllocated()) {
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_DRAWFRAME);
    Invalidate();
  }
}

void TDBGridKvNavigatorPanel::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  for (TNavButtonKv* B : NavButtons) B->SetFlat(Value);
}

void TDBGridKvNavigatorPanel::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  UpdateItemsVisibility();
}

void TDBGridKvNavigatorPanel::SetDisabledImages(TCustomImageList* Value) {
  if (FDisabledImages == Value) return;
  FDisabledImages = Value;
  if (Value) Value->FreeNotification(this);
  UpdateItemsVisibility();
}

void TDBGridKvNavigatorPanel::SetVisibleButtons(TNavButtonSetKv Value) {
  FVisibleButtons = Value;
  UpdateItemsVisibility();
}

void TDBGridKvNavigatorPanel::SetVisibleItems(TGridSBItemsKv Value) {
  if (FVisibleItems == Value) return;
  FVisibleItems = Value;
  UpdateItemsVisibility();
  if (TCustomDBGridKv* G = Grid()) G->Invalidate();
}

// Takes the search panel in as a child, or gives it up on null. The old one is let go only if it
// still has this parent, since it may have been moved elsewhere meanwhile.
void TDBGridKvNavigatorPanel::SetSearchPanelControl(TSearchPanelControlKv* Value) {
  if (FSearchPanelControl == Value) return;
  if (FSearchPanelControl && FSearchPanelControl->GetParent() == this) FSearchPanelControl->SetParent(nullptr);
  FSearchPanelControl = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->SetParent(this);
  }
  UpdateItemsVisibility();
}

TResourceImageItemKv* TDBGridKvNavigatorPanel::GetImageItem(TNavigateBtnKv Button) const { return FImageItems[Button]; }

void TDBGridKvNavigatorPanel::SetImageItem(TNavigateBtnKv Button, TResourceImageItemKv* Value) {
  // Null brings the library's picture back, so a button is not left without one.
  FImageItems[Button] = Value ? Value : navigatorkv::DefaultImageItem(Button);
  NavButtons[Button]->SetResourceImageItem(FImageItems[Button]);
}

// Works out what is visible, then the widths, then the places; each step uses the result of the
// one before. Finally the surrounding panel realigns, because the scroll bar gets what the
// navigator leaves.
void TDBGridKvNavigatorPanel::UpdateItemsVisibility() {
  if (!NavButtons[0]) return;
  RecordsInfoPanel->SetVisible(FVisibleItems.Contains(gsbiRecordsInfoKv));
  bool AnyButton = false;
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) {
    // A button needs both: its own entry in the set and the navigator as a whole among the items.
    const bool Shown = FVisibleButtons.Contains(TNavigateBtnKv(I)) && FVisibleItems.Contains(gsbiNavigator);
    NavButtons[I]->SetVisible(Shown);
    AnyButton = AnyButton || Shown;
  }
  // A divider makes sense only between two things, so it is shown when the record box and at least
  // one button are.
  NavButtonsDivider->SetVisible(RecordsInfoPanel->GetVisible() && AnyButton);
  FindEditDivider->SetVisible(FSearchPanelControl && (RecordsInfoPanel->GetVisible() || AnyButton));
  UpdateInfoPanels();
  LayoutItems();
  if (auto* Panel = dynamic_cast<TDBGridKvScrollBarPanelControl*>(GetParent())) Panel->Realign();
  Invalidate();
}

// The number of records, followed by the selected ones if there are any: "120 (3)". Empty without
// an active dataset.
String TDBGridKvNavigatorPanel::RecordsInfoText() {
  TCustomDBGridKv* G = Grid();
  if (!G || !G->GetDataLink()->GetActive() || !G->GetDataLink()->GetDataSet()) return String();
  String Text = IntToStr(G->GetSumList()->RecordCount());
  const Integer Selected = G->GetSelectedRows()->GetCount();
  if (Selected > 0) Text += L" (" + IntToStr(Selected) + L")";
  return Text;
}

// The text's width with a space on either side, measured in the grid's font one size smaller. 0
// means there is nothing to show or no window to measure with.
Integer TDBGridKvNavigatorPanel::RecordsInfoWidth() {
  TCustomDBGridKv* G = Grid();
  const String Text = RecordsInfoText();
  if (!G || Text.empty() || !HandleAllocated()) return 0;
  // Asked on every edit and post; the text is measured again only when it or the font changed.
  TMeasuredRecordsInfo& M = FRecordsInfoMeasured;
  TFont* Font = G->GetFont();
  // A negative width marks a measurement that has not been made yet. The resolution is compared
  // too, since the same font is wider at a higher one.
  if (M.Width < 0 || M.Text != Text || !(M.Font == Font->GetData()) || M.PixelsPerInch != Font->GetPixelsPerInch()) {
    TCanvas* C = GetCanvas();
    C->GetFont()->Assign(Font);
    C->GetFont()->SetSize(Font->GetSize() - 1);
    M = {Text, Font->GetData(), Font->GetPixelsPerInch(), C->TextWidth(L" " + Text + L" ")};
  }
  Integer W = M.Width;
  // At least as wide as the grid's indicator column, so the box fills the space below it.
  if (G->GetOptions().Contains(dgIndicator)) W = std::max(W, G->CalcIndicatorColWidth());
  return W;
}

// Refreshes the two text boxes. With Selection false only the record count is updated, and the
// selection text stays if one is known; scrolling through a large selection would otherwise sum it
// again at each step.
void TDBGridKvNavigatorPanel::UpdateInfoPanels(bool Selection) {
  if (!NavButtons[0] || GetComponentState().Contains(csDestroying)) return;
  bool Resized = false;
  if (RecordsInfoPanel->GetVisible() && HandleAllocated()) {
    const Integer W = RecordsInfoWidth();
    if (W != RecordsInfoPanel->GetWidth()) {
      RecordsInfoPanel->SetWidth(W);
      LayoutItems();
      Resized = true;
    }
  }
  if (!FVisibleItems.Contains(gsbiSelAggregationInfoKv) || !HandleAllocated()) {
    SelectionInfoPanel->SetVisible(false);
    SelectionInfoDivider->SetVisible(false);
    // Marks the stored text as unknown, so it is computed afresh when the box comes back, even on
    // a call with Selection false.
    FSelectionInfoKnown = false;
    return;
  }
  if (!Selection && FSelectionInfoKnown) return;
  // An edit and its post mostly leave both boxes as they were: the navigator's width (which
  // measures the search panel's) is taken again only when one of them changed.
  const bool WasShown = SelectionInfoPanel->GetVisible(), WasKnown = FSelectionInfoKnown;
  const Integer WasWidth = SelectionInfoPanel->GetWidth();
  FSelectionInfoPanelText = GetSelectionInfoPanelText();
  FSelectionInfoKnown = true;
  // An empty text hides the box and its divider together.
  const bool Shown = !FSelectionInfoPanelText.empty();
  SelectionInfoPanel->SetVisible(Shown);
  SelectionInfoDivider->SetVisible(Shown);
  Integer W = 0;
  if (Shown) {
    TCanvas* C = GetCanvas();
    if (TCustomDBGridKv* G = Grid()) C->GetFont()->Assign(G->GetFont());
    W = C->TextWidth(FSelectionInfoPanelText);
  }
  SelectionInfoPanel->SetWidth(W);
  if (Resized || !WasKnown || Shown != WasShown || W != WasWidth) ResetWidth();
}

// The width at which every visible part fits. Buttons are square, so each one counts with the
// client height.
Integer TDBGridKvNavigatorPanel::OptimalWidth() {
  if (!HandleAllocated()) return 0;
  const Integer H = GetClientHeight();
  Integer W = 0;
  if (RecordsInfoPanel->GetVisible()) W += RecordsInfoPanel->GetWidth();
  if (NavButtonsDivider->GetVisible()) W += DividerWidth();
  for (TNavButtonKv* B : NavButtons)
    if (B->GetVisible()) W += H;
  if (SelectionInfoDivider->GetVisible()) W += DividerWidth();
  if (SelectionInfoPanel->GetVisible()) W += SelectionInfoPanel->GetWidth();
  if (FSearchPanelControl && FSearchPanelControl->GetParent() == this) {
    Integer SW = FSearchPanelControl->CalcAutoWidthForHeight(H);
    TSizeConstraints* Limits = FSearchPanelControl->GetConstraints();
    // The upper limit is applied first and the lower one after it, so the lower limit wins if they
    // conflict.
    if (Limits->GetMaxWidth() > 0) SW = std::min(SW, Limits->GetMaxWidth());
    SW = std::max(SW, Limits->GetMinWidth());
    W += SW;
  }
  // Adds what the borders take. A record box of 40, a divider of 7 and ten buttons at height 16
  // make 207; with a border of one pixel the result is 208.
  return W + GetWidth() - GetClientWidth();
}

// Sets the wanted width, but no more than the panel can spare beside its scroll bar. That limit is
// negative in a very narrow panel, hence the lower bound of 0.
void TDBGridKvNavigatorPanel::ResetWidth() {
  Integer W = OptimalWidth();
  if (auto* Panel = dynamic_cast<TDBGridKvScrollBarPanelControl*>(GetParent()))
    W = std::min(W, Panel->MaxSizeForExtraPanel());
  SetWidth(std::max(W, 0));
}

// Places the parts one after another from the starting edge. The flag stops a second layout from
// starting inside the first, as moving the children can lead back here; Reset clears it on every
// way out.
void TDBGridKvNavigatorPanel::LayoutItems() {
  if (FLayingOut || !NavButtons[0]) return;
  const TComponentState State = GetComponentState();
  if (State.Contains(csLoading) || State.Contains(csDestroying)) return;
  FLayingOut = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FLayingOut};
  // One pixel less than the full height, leaving the line that WMNCPaint draws along the top.
  const Integer H = std::max(GetHeight() - 1, 0);
  ButtonWidth = H;
  const bool RTL = UseRightToLeftAlignment();
  const Integer ClientW = GetClientWidth();
  // The running edge. From the left it grows after each part; from the right it shrinks before: at
  // a client width of 300 a box of 40 goes to 260 and the divider of 7 after it to 253.
  Integer X = RTL ? ClientW : 0;
  auto Place = [&](TControl* C, Integer W) {
    if (RTL) {
      X -= W;
      C->SetBounds(X, 0, W, H);
    } else {
      C->SetBounds(X, 0, W, H);
      X += W;
    }
  };
  // A hidden part is collapsed to nothing and does not move the edge.
  auto Item = [&](TControl* C, Integer W) {
    if (C->GetVisible())
      Place(C, W);
    else
      C->SetBounds(0, 0, 0, 0);
  };
  Item(RecordsInfoPanel, RecordsInfoPanel->GetWidth());
  Item(NavButtonsDivider, DividerWidth());
  // Placed from the right edge in the same order, the moves read last to first from the left.
  for (Integer I = nbFirstKv; I <= nbRefreshKv; ++I) {
    TNavButtonKv* B = NavButtons[I];
    if (B->GetVisible())
      Place(B, ButtonWidth);
    else
      B->SetBounds(GetWidth() + 1, 0, ButtonWidth, H);  // out of sight past the edge
  }
  FindEditDivider->SetBounds(0, 0, 0, 0);
  if (FSearchPanelControl && FSearchPanelControl->GetParent() == this && FSearchPanelControl->GetVisible())
    Place(FSearchPanelControl, FSearchPanelControl->CalcAutoWidthForHeight(H));
  Item(SelectionInfoDivider, DividerWidth());
  Item(SelectionInfoPanel, SelectionInfoPanel->GetWidth());
}

// Text can be measured only with a window handle, so layout and boxes are worked out again once
// there is one.
void TDBGridKvNavigatorPanel::CreateWnd() {
  inherited::CreateWnd();
  LayoutItems();
  ActiveChanged();
}

// Catches up on what was put off while loading: hints, layout and the state of the buttons.
void TDBGridKvNavigatorPanel::Loaded() {
  inherited::Loaded();
  InitHints();
  LayoutItems();
  ActiveChanged();
}

void TDBGridKvNavigatorPanel::Resize() {
  inherited::Resize();
  LayoutItems();
}

// Sets each button by what the dataset, the grid's rights and the current row allow. Nothing
// happens before the grid has a window. The buttons change only their state here; their look may
// follow later through SettleButtonsLater.
void TDBGridKvNavigatorPanel::DataChanged(bool Scrolled) {
  if (!NavButtons[0] || GetComponentState().Contains(csDestroying)) return;
  TCustomDBGridKv* G = Grid();
  if (!G || !G->HandleAllocated()) return;
  TDataSet* DataSet = FDataLink->GetActive() ? FDataLink->GetDataSet() : nullptr;
  const bool Active = GetEnabled() && DataSet;
  const bool CanModify = Active && DataSet->GetCanModify() && !G->GetReadOnly();
  TGroupDataTreeNodeKv* Node = G->GetCurGroupDataNode();
  // On the heading row of a group there is no record under the cursor to insert at, edit or
  // delete.
  const bool NotGroupRow =
      !(G->GetDataGrouping()->IsGroupingWorks() && Node && Node->GetNodeType() == dntDataGroupKv);
  const bool Bof = Active && DataSet->GetBof(), Eof = Active && DataSet->GetEof();
  const TDBGridKvAllowedOperations Ops = G->GetAllowedOperations();
  // Either right is enough, because NavBtnClick appends when inserting is not allowed.
  const bool Insert =
      CanModify && NotGroupRow && (Ops.Contains(alopInsertKv) || Ops.Contains(alopAppendKv));
  NavButtons[nbFirstKv]->SetEnabled(Active && !Bof);
  NavButtons[nbPriorKv]->SetEnabled(Active && !Bof);
  NavButtons[nbNextKv]->SetEnabled(Active && !Eof);
  NavButtons[nbLastKv]->SetEnabled(Active && !Eof);
  // Begin and end at once mean an empty dataset, with nothing to delete.
  NavButtons[nbDeleteKv]->SetEnabled(CanModify && Ops.Contains(alopDeleteKv) && NotGroupRow && !(Bof && Eof));
  // An empty dataset can be edited only where inserting is allowed too, since an edit there has to
  // create a record. During an edit the button is off and Post and Cancel are on.
  NavButtons[nbEditKv]->SetEnabled(CanModify && !FDataLink->GetEditing() && Ops.Contains(alopUpdateKv) &&
                                   NotGroupRow && (Insert || !DataSet->IsEmpty()));
  NavButtons[nbInsertKv]->SetEnabled(Insert);
  NavButtons[nbPostKv]->SetEnabled(CanModify && FDataLink->GetEditing());
  NavButtons[nbCancelKv]->SetEnabled(CanModify && FDataLink->GetEditing());
  NavButtons[nbRefreshKv]->SetEnabled(true);
  UpdateInfoPanels(!Scrolled);
}

// Arranges one settling for all buttons changed until the message arrives: the flag keeps further
// calls from posting again. False means the caller has to show its change itself, as when there is
// no window, when designing, or when the post failed.
bool TDBGridKvNavigatorPanel::SettleButtonsLater() {
  if (!HandleAllocated() || GetComponentState().Contains(csDestroying) || GetComponentState().Contains(csDesigning))
    return false;
  if (!FSettlePosted) FSettlePosted = PostMessageW(GetHandle(), WM_USER, 0, 0) != FALSE;
  return FSettlePosted;
}

void TDBGridKvNavigatorPanel::WMSettleButtons(TMessage&) {
  // Cleared before the buttons are shown, so a change caused by showing them can post a new
  // message.
  FSettlePosted = false;
  for (TNavButtonKv* B : NavButtons)
    if (B) B->ShowEnabled();
}

// Without an active link every button goes off, Refresh included, which DataChanged would leave
// on. The boxes are updated as well, so that old numbers disappear.
void TDBGridKvNavigatorPanel::ActiveChanged() {
  if (!NavButtons[0] || GetComponentState().Contains(csDestroying)) return;
  if (!(GetEnabled() && FDataLink->GetActive())) {
    for (TNavButtonKv* B : NavButtons) B->SetEnabled(false);
    UpdateInfoPanels();
  } else {
    DataChanged();
  }
}

void TDBGridKvNavigatorPanel::EditingChanged() { DataChanged(); }

void TDBGridKvNavigatorPanel::CMEnabledChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (!GetComponentState().Contains(csLoading)) ActiveChanged();
}

// Without a grid there is no such option, and the delete goes ahead without a question.
bool TDBGridKvNavigatorPanel::CheckConfirmDelete() {
  TCustomDBGridKv* G = Grid();
  return G && G->GetOptions().Contains(dgConfirmDelete);
}

// Runs the button's action on the press and tells the button whether to keep repeating it while
// held.
void TDBGridKvNavigatorPanel::BtnDown(TObject* Sender, bool& AutoRepeat, bool&) {
  auto* B = static_cast<TNavButtonKv*>(Sender);
  AutoRepeat = B->GetNavStyle().Contains(nsAllowTimer);
  NavBtnClick(B->GetIndex());
}

// With a data source that is not inactive: BeforeAction, then the grid's NavigatorPanelButtonClick,
// which may take the action over; else the dataset acts (insert through the grid, so that a grouped
// grid puts the record in its group; delete of a selection of rows or of everything through the
// clipboard unit's delete). OnNavClick fires in any case.
void TDBGridKvNavigatorPanel::NavBtnClick(TNavigateBtnKv Index) {
  const bool Designing = GetComponentState().Contains(csDesigning);
  TDataSource* Source = GetDataSource();
  // The event handlers and the grid may destroy this navigator, so the reference is tested after
  // each of them before a member is used.
  TComponentRef<TDBGridKvNavigatorPanel> Self(this);
  if (Source && Source->GetState() != dsInactive && Source->GetDataSet()) {
    if (!Designing && FBeforeAction) FBeforeAction(this, Index);
    if (!Self) return;
    TCustomDBGridKv* G = Grid();
    bool Processed = false;
    if (G) G->NavigatorPanelButtonClick(Index, Processed);
    if (!Self) return;
    // Fetched again, because a handler may have given the source another dataset or none.
    TDataSet* DataSet = Source->GetDataSet();
    if (!Processed && DataSet) {
      switch (Index) {
        case nbFirstKv: DataSet->First(); break;
        case nbPriorKv: DataSet->Prior(); break;
        case nbNextKv: DataSet->Next(); break;
        case nbLastKv: DataSet->Last(); break;
        case nbInsertKv:
          if (!G)
            DataSet->Insert();
          else if (G->GetAllowedOperations().Contains(alopInsertKv))
            G->DataInsert();
          else
            G->DataAppend();
          break;
        case nbDeleteKv: {
          // For selected records or a selection of everything the selection's own delete takes
          // over. Other kinds of selection delete the current record, as does a navigator without
          // a grid.
          const TDBGridKvSelectionType Kind = G ? G->GetSelection()->GetSelectionType() : gstNon;
          if (G && (Kind == gstRecordBookmarks || Kind == gstAll)) {
            DeleteDBGridKvSelection(G, false);
          } else {
            // Cancelling leaves the switch only, so the click event below still fires although
            // nothing was deleted.
            if (CheckConfirmDelete() &&
                MessageDlg(SDeleteRecordQuestion, mtConfirmation, {mbOK, mbCancel}, 0) == mrCancel)
              break;
            DataSet->Delete();
          }
          break;
        }
        case nbEditKv: DataSet->Edit(); break;
        case nbPostKv: DataSet->Post(); break;
        case nbCancelKv: DataSet->Cancel(); break;
        case nbRefreshKv: DataSet->Refresh(); break;
      }
    }
  }
  if (Self && !Designing && FOnNavClick) FOnNavClick(this, Index);
}

// ---- Keyboard and focus

void TDBGridKvNavigatorPanel::WMGetDlgCode(TWMNoParams& Message) { Message.Result = DLGC_WANTARROWS; }

// The old button is repainted to lose its focus rectangle and the new one to gain it. The new one
// is repainted even if it is the same button.
void TDBGridKvNavigatorPanel::SetFocusedButton(TNavigateBtnKv Value) {
  const TNavigateBtnKv Old = FocusedButton;
  FocusedButton = Value;
  if (Old != Value) NavButtons[Old]->Invalidate();
  NavButtons[Value]->Invalidate();
}

// The arrows step to the next visible button and stop at the ends without wrapping. A disabled
// button can take the focus; Space does nothing on it.
void TDBGridKvNavigatorPanel::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  switch (Key) {
    case VK_SPACE:
      if (NavButtons[FocusedButton]->GetEnabled()) NavButtons[FocusedButton]->Click();
      break;
    case VK_LEFT:
      for (Integer I = Integer(FocusedButton) - 1; I >= nbFirstKv; --I)
        if (NavButtons[I]->GetVisible()) {
          SetFocusedButton(TNavigateBtnKv(I));
          break;
        }
      break;
    case VK_RIGHT:
      for (Integer I = Integer(FocusedButton) + 1; I <= nbRefreshKv; ++I)
        if (NavButtons[I]->GetVisible()) {
          SetFocusedButton(TNavigateBtnKv(I));
          break;
        }
      break;
  }
}

void TDBGridKvNavigatorPanel::BtnMouseDown(TObject* Sender, TMouseButton, TShiftState, Integer, Integer) {
  auto* B = static_cast<TNavButtonKv*>(Sender);
  TComponentRef<TDBGridKvNavigatorPanel> Self(this);
  // Moves the focus from a cell being edited to the grid before the navigator takes it. That can
  // run handlers, hence the test that follows.
  if (TCustomDBGridKv* G = Grid()) G->AcquireEditFocus();
  if (!Self) return;
  SetFocusedButton(B->GetIndex());
  if (GetTabStop() && CanFocus()) SetFocus();
}

// The focus rectangle is drawn only while the navigator has the focus, so the button is repainted
// when it comes and when it goes.
void TDBGridKvNavigatorPanel::WMSetFocus(TMessage& Message) {
  inherited::Dispatch(&Message);
  NavButtons[FocusedButton]->Invalidate();
}

void TDBGridKvNavigatorPanel::WMKillFocus(TMessage& Message) {
  inherited::Dispatch(&Message);
  NavButtons[FocusedButton]->Invalidate();
}

void TDBGridKvNavigatorPanel::WMWinIniChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  InitHints();
}

void TDBGridKvNavigatorPanel::CMBiDiModeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  LayoutItems();
}

// The find editor takes over name and character set but keeps its own size, since the panel's
// height limits it.
void TDBGridKvNavigatorPanel::CMParentFontChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  TCustomDBGridKv* G = Grid();
  if (!G || !FSearchPanelControl || !FSearchPanelControl->GetFindEditor()) return;
  TFont* F = FSearchPanelControl->GetFindEditor()->GetFont();
  F->SetName(G->GetFont()->GetName());
  F->SetCharset(G->GetFont()->GetCharset());
}

// ---- Painting

void TDBGridKvNavigatorPanel::Paint() {
  TCanvas* C = GetCanvas();
  const TRect R = GetClientRect();
  TCustomDBGridKv* G = Grid();
  if (G && G->GetFlat()) {
    // A flat grid's colours are brought up to date before they are used for the gradient.
    G->UpdateInternalColors();
    FillGradientRect(C, R, G->FInternalColor, G->FInternalFixedColor);
    return;
  }
  C->GetBrush()->SetStyle(bsSolid);
  C->GetBrush()->SetColor(G && IsCustomStyleActiveKv() ? G->FInternalColor : GetStyledSystemColor(GetColor()));
  C->FillRect(R);
}

// Draws the border line along the top and the right edge after the system has painted the frame. A
// window DC counts from the window's outer corner, not from the client area.
void TDBGridKvNavigatorPanel::WMNCPaint(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (!HandleAllocated()) return;
  HDC DC = GetWindowDC(GetHandle());
  if (!DC) return;
  RECT W;
  ::GetWindowRect(GetHandle(), &W);
  const Integer Width = W.right - W.left, Height = W.bottom - W.top;
  const Integer Shift = UseRightToLeftAlignment() ? 1 : 0;
  HPEN Pen = CreatePen(PS_SOLID, 1, ColorToRGB(GetStyledSystemColor(FBorderColor)));
  HGDIOBJ Old = SelectObject(DC, Pen);
  MoveToEx(DC, 0, 0, nullptr);
  // With a width of 200 the right line stands at x = 199, or at 198 under right to left.
  LineTo(DC, Width - 1 - Shift, 0);
  LineTo(DC, Width - 1 - Shift, Height);
  // The pen is taken out of the DC before it is deleted, as a selected pen must not be.
  SelectObject(DC, Old);
  DeleteObject(Pen);
  ReleaseDC(GetHandle(), DC);
}

// One vertical line at the left; the rest of the seven pixels stays empty as a gap.
void TDBGridKvNavigatorPanel::DividerPaint(TObject* Sender) {
  auto* B = static_cast<TNavButtonKv*>(Sender);
  TCanvas* C = B->GetCanvas();
  C->GetPen()->SetStyle(psSolid);
  C->GetPen()->SetWidth(1);
  C->GetPen()->SetColor(GetStyledSystemColor(FBorderColor));
  C->MoveTo(0, 0);
  C->LineTo(0, B->GetHeight());
}

// Paints both text boxes and tells them apart by the sender. The selection text is the one
// UpdateInfoPanels stored, so painting does not sum anything.
void TDBGridKvNavigatorPanel::InfoPanelPaint(TObject* Sender) {
  TCustomDBGridKv* G = Grid();
  if (!G || !G->GetDataLink()->GetActive()) return;
  auto* B = static_cast<TNavButtonKv*>(Sender);
  TCanvas* C = B->GetCanvas();
  const bool Records = B == RecordsInfoPanel;
  const String Text = Records ? RecordsInfoText() : FSelectionInfoPanelText;
  C->GetFont()->Assign(G->GetFont());
  C->GetFont()->SetSize(Records ? GetFont()->GetSize() - 1 : GetFont()->GetSize());
  G->UpdateInternalColors();
  C->GetFont()->SetColor(G->FInternalFontColor);
  C->GetBrush()->SetStyle(bsClear);
  TRect R(0, 0, B->GetWidth(), B->GetHeight());
  TTextFormat Format{tfCenter, tfVerticalCenter, tfSingleLine};
  if (UseRightToLeftReading()) Format << tfRtlReading;
  String T = Text;
  C->TextRect(R, T, Format);
}

// ---- Selection sums

void TDBGridKvNavigatorPanel::GetGridAggrInfo(TGridAggrInfoKv& ResultArr) {
  using namespace navigatorkv;
  // The results when nothing can be summed: a count of 0 and Null for the rest. They also stand if
  // the grid has no memory table or the selection is of a kind not handled below.
  ResultArr[gaiSumKv] = Null;
  ResultArr[gaiCountKv] = Variant(Integer(0));
  ResultArr[gaiAverageKv] = Null;
  ResultArr[gaiMinKv] = Null;
  ResultArr[gaiMaxKv] = Null;
  TCustomDBGridKv* G = Grid();
  IMemTableKv* Table = G ? G->GetIntMemTable() : nullptr;
  if (!Table) return;
  TDBGridKvSelection* Selection = G->GetSelection();
  const TDBGridKvSelectionType Kind = Selection->GetSelectionType();
  std::vector<TColumnKv*> Columns;
  Integer FirstRow = -1, LastRow = -1;
  // Here FirstRow and LastRow are positions in the list of selected records; for the other kinds
  // they are rows of the table.
  const bool ByBookmarks = Kind == gstRecordBookmarks;
  TDBGridColumnsKv* All = G->GetColumns();
  auto VisibleColumns = [&] {
    TColumnsKvList* List = G->GetVisibleColumns();
    for (Integer I = 0; I < List->Count(); ++I)
      if (auto* C = dynamic_cast<TColumnKv*>(List->GetColumn(I))) Columns.push_back(C);
  };
  switch (Kind) {
    case gstRectangle: {
      TBookmark Top, Bottom;
      Selection->GetRect()->GetTopRow(Top);
      Selection->GetRect()->GetBottomRow(Bottom);
      // An empty bookmark gives -1, and the test after the switch then ends the method with the
      // defaults.
      FirstRow = Top.IsEmpty() ? -1 : Table->InstantReadIndexOfBookmark(Top);
      LastRow = Bottom.IsEmpty() ? -1 : Table->InstantReadIndexOfBookmark(Bottom);
      // A sort since the selection may have put its bottom record above its top one.
      if (FirstRow >= 0 && LastRow >= 0 && LastRow < FirstRow) std::swap(FirstRow, LastRow);
      // The bounds are cut to the columns that exist, and hidden columns inside the rectangle are
      // left out.
      const Integer Left = Selection->GetRect()->GetLeftCol(), Right = Selection->GetRect()->GetRightCol();
      for (Integer I = std::max(Left, 0); I <= Right && I < All->GetCount(); ++I)
        if (TColumnKv* C = All->GetColumn(I); C->GetVisible()) Columns.push_back(C);
      break;
    }
    case gstColumns: {
      TDBGridKvSelectionCols* Cols = Selection->GetColumns();
      for (Integer I = 0; I < Cols->Count(); ++I)
        if (auto* C = dynamic_cast<TColumnKv*>(Cols->GetColumn(I))) Columns.push_back(C);
      FirstRow = 0;
      LastRow = Table->InstantReadRowCount() - 1;
      break;
    }
    case gstAll:
      VisibleColumns();
      FirstRow = 0;
      LastRow = Table->InstantReadRowCount() - 1;
      break;
    case gstRecordBookmarks:
      VisibleColumns();
      FirstRow = 0;
      // With no record selected this is -1, the loop over the rows does not run and the count
      // stays 0.
      LastRow = G->GetSelectedRows()->GetCount() - 1;
      break;
    default:
      return;
  }
  if (FirstRow < 0 || Columns.empty()) return;
  // Fields whose values have a plain type are read without a variant: a variant of a string costs
  // an allocation, and a Ctrl+A reads every cell of the table.
  enum TReadKind { rkValue, rkString, rkInteger, rkCurrency };
  // The kind is worked out once per column here, so the loop over the cells does not ask for the
  // field's type again to choose a path.
  struct TCell {
    TField* Field;
    TReadKind Kind;
  };
  std::vector<TCell> Fields;
  for (TColumnKv* C : Columns) {
    TField* F = C->GetField();
    // A column bound to no field has no value to count.
    if (!F) continue;
    TReadKind Kind = rkValue;
    switch (F->GetDataType()) {
      case ftString:
      case ftWideString:
      case ftFixedChar:
      case ftFixedWideChar:
        Kind = rkString;
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftShortint:
      case ftByte:
      case ftLongWord:
        Kind = rkInteger;
        break;
      // Such a field is read as a currency, an integer of 1/10000, which TExactAggr takes without
      // conversion.
      case ftBCD:
        Kind = rkCurrency;
        break;
      default:
        break;
    }
    Fields.push_back({F, Kind});
  }
  TExactAggr Aggr;
  TDataSet* DataSet = G->GetDataLink()->GetDataSet();
  Integer Count = 0, NumericCount = 0;
  const Integer RowCount = Table->InstantReadRowCount();
  TBookmarkListKv* Rows = G->GetSelectedRows();
  for (Integer Pos = FirstRow; Pos <= LastRow; ++Pos) {
    Integer Row = Pos;
    if (ByBookmarks) {
      // A bookmark of a deleted or filtered record has no view row: it is passed over.
      Row = Table->InstantReadIndexOfBookmark(Rows->GetItem(Pos));
      if (Row < 0 || Row >= RowCount) continue;
    } else if (Row < 0 || Row >= RowCount) {
      // Rows run upwards without gaps here, so once one lies outside the table the following ones
      // do as well.
      break;
    }
    // Entered once per row for all its fields, and left at the end of each pass.
    TInstantReadRow Read(Table, Row);
    for (const TCell& Cell : Fields) {
      TField* F = Cell.Field;
      if (Cell.Kind == rkString) {
        // Null and empty texts are not counted alike.
        std::wstring_view Chars;
        // A negative result means the characters cannot be had this way, and the text is fetched
        // as a string instead.
        if (Integer Read = DataSet->ReadFieldChars(F, Chars); Read >= 0) {
          if (!Chars.empty()) ++Count;
        } else if (!F->GetAsString().empty()) {
          ++Count;
        }
        continue;
      }
      if (Cell.Kind == rkInteger || Cell.Kind == rkCurrency) {
        Int64 Raw = 0;
        const bool Native = Cell.Kind == rkInteger;
        // Three outcomes: 0 is a null value and is skipped, a positive number means Raw was
        // filled, and a negative one sends the field on to the variant path below.
        const Integer Read = DataSet->ReadFieldNative(F, &Raw, 8, Native);
        if (Read == 0) continue;
        if (Read > 0) {
          ++Count;
          ++NumericCount;
          Aggr.AddUnits(Cell.Kind == rkCurrency ? TInt128(Raw) : TInt128(NativeInteger(F->GetDataType(), Raw)) * UnitsPerOne);
          continue;
        }
      }
      const Variant V = F->GetValue();
      const TVarType T = VarType(V) & varTypeMask;
      if (T == varNull || T == varEmpty) continue;
      if (IsStringVarType(T)) {
        const String* S = V.StringData();
        if (!S || !S->empty()) ++Count;
        continue;
      }
      // Dates and other values that are no numbers are counted but do not enter the sums.
      ++Count;
      if (!VarIsNumericKv(V)) continue;
      ++NumericCount;
      AddNumeric(Aggr, V);
    }
  }
  ResultArr[gaiCountKv] = Variant(Count);
  Finish(Aggr, ResultArr[gaiSumKv], ResultArr[gaiMinKv], ResultArr[gaiMaxKv]);
  // Divided by the numeric cells, not by all counted ones: 10, 20 and a text give a count of 3, a
  // sum of 30 and an average of 15. With no numeric cell the average stays Null and nothing is
  // divided by 0.
  if (NumericCount > 0 && !VarIsNull(ResultArr[gaiSumKv])) {
    TBcd Average;
    BcdDivide(VarToBcd(ResultArr[gaiSumKv]), NumericCount, Average);
    ResultArr[gaiAverageKv] = VarFMTBcdCreate(Average);
  }
}

// Builds the line of sums and notes where each value stands in it, so that a click can be matched
// to a value. The old places are cleared first, so an empty text leaves nothing to click.
String TDBGridKvNavigatorPanel::GetSelectionInfoPanelText() {
  SelectionInfoPanelDataKv.clear();
  String Text;
  TCustomDBGridKv* G = Grid();
  if (!G || G->GetSelection()->GetSelectionType() == gstNon || !G->GetIntMemTable()) return Text;
  TGridAggrInfoKv Values;
  GetGridAggrInfo(Values);
  TCanvas* C = RecordsInfoPanel->GetCanvas();
  const bool Measure = HandleAllocated();
  if (Measure) C->GetFont()->Assign(G->GetFont());
  auto Width = [&](const String& S) { return Measure ? C->TextWidth(S) : 0; };
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  // The order has to be that of the indexes in TGridAggrInfoKv, as the loop pairs labels and
  // values by number.
  const String Labels[5] = {T->GetGridSelectionInfo_Sum(), T->GetGridSelectionInfo_Cnt(),
                            T->GetGridSelectionInfo_Evg(), T->GetGridSelectionInfo_Min(),
                            T->GetGridSelectionInfo_Max()};
  for (Integer I = 0; I < 5; ++I) {
    if (VarIsNull(Values[I])) continue;
    if (!Text.empty()) Text += L"   ";
    TSelectionInfoPanelDataItemKv Item;
    Text += L" " + Labels[I] + L": ";
    // Measured with the label already in the text, so the range covers the value alone: if the
    // text up to there is 30 pixels wide and the value 14, it runs from 30 to 44.
    Item.Start = Width(Text);
    Item.Text = VarToStr(Values[I]);
    Text += Item.Text;
    Item.Finish = Width(Text);
    SelectionInfoPanelDataKv.push_back(Item);
  }
  if (!Text.empty()) Text += L" ";
  return Text;
}

// Finds the value at X and offers it for copying. Both ends of a range count as inside; a click on
// a label or a gap finds nothing and opens no menu.
void TDBGridKvNavigatorPanel::SelectionInfoPanelClick(Integer X) {
  for (const TSelectionInfoPanelDataItemKv& Item : SelectionInfoPanelDataKv) {
    if (Item.Start > X || X > Item.Finish) continue;
    TDBGridKvRes* Res = DBGridKvRes();
    // The value waits in the item's hint until Copy1Click puts it on the clipboard, so the next
    // click on another value simply replaces it.
    Res->Copy1->SetHint(Item.Text);
    TPoint P;
    SafeGetCursorPos(P);
    Res->PopupMenu1->Popup(P.X, P.Y);
    return;
  }
}

void TDBGridKvNavigatorPanel::SelectionInfoMouseUp(TObject*, TMouseButton, TShiftState, Integer X, Integer) {
  SelectionInfoPanelClick(X);
}

// ---- TDBGridKvScrollBarPanelControl -----------------------------------------------------------------

TDBGridKvScrollBarPanelControl::TDBGridKvScrollBarPanelControl(TComponent* AOwner, TScrollBarKind AKind)
    : TGridScrollBarPanelControlKv(AOwner, AKind) {
  // The navigator is made for both kinds of bar but shown only in the horizontal one, so the
  // methods below can use it without asking which kind this is.
  FExtraPanel = new TDBGridKvNavigatorPanel(this);
  FExtraPanel->SetBevelEdges(TBevelEdges{beTop, beRight});
  FExtraPanel->SetBevelInner(bvNone);
  FExtraPanel->SetBevelOuter(bvRaised);
  FExtraPanel->SetBevelKind(bkFlat);
  FExtraPanel->SetVisible(AKind == sbHorizontal);
  FExtraPanel->SetFlat(true);
  // The first panel to be built brings the resource module into being, and with it the image
  // lists.
  TDBGridKvRes* Res = DBGridKvRes();
  FExtraPanel->SetImages(Res->GetIMList10());
  FExtraPanel->SetDisabledImages(Res->GetIMList10Disabled());
  FExtraPanel->SetParentColor(true);
  FExtraPanel->SetDoubleBuffered(true);
  FExtraPanel->SetParent(this);
  SetBevelOuter(bvNone);
  SetBevelInner(bvNone);
}

// Leaves the scroll bar room for two squares of its own height, one for each arrow button. A panel
// 600 wide with a bar height of 17 gives 566.
Integer TDBGridKvScrollBarPanelControl::MaxSizeForExtraPanel() {
  return GetWidth() - 2 * SystemMetricForDpi(SM_CYHSCROLL, GetCurrentPPI());
}

void TDBGridKvScrollBarPanelControl::Invalidate() { TGridScrollBarPanelControlKv::Invalidate(); }

// New sums can change the navigator's width, so the bar beside it is laid out again.
void TDBGridKvScrollBarPanelControl::GridSelectionChanged() {
  if (GetKind() == sbHorizontal && FExtraPanel) FExtraPanel->UpdateInfoPanels();
  Realign();
}

void TDBGridKvScrollBarPanelControl::DataSetChanged() {
  if (FExtraPanel) FExtraPanel->DataChanged();
}

// A realign (the bar's box height changed, a navigator item came or went) lays the parts out too.
void TDBGridKvScrollBarPanelControl::AlignControls(TControl* AControl, TRect& Rect) {
  TGridScrollBarPanelControlKv::AlignControls(AControl, Rect);
  // Resize moves the parts, which can cause another realign; the flag ends that circle.
  if (!FLayingOut) Resize();
}

void TDBGridKvScrollBarPanelControl::CMBiDiModeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  Resize();
}

void TDBGridKvScrollBarPanelControl::CreateHandle() { TGridScrollBarPanelControlKv::CreateHandle(); }

// The base puts the bar over the whole panel; the navigator then takes its width from the start.
void TDBGridKvScrollBarPanelControl::Resize() {
  if (FLayingOut) return;
  FLayingOut = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FLayingOut};
  TGridScrollBarPanelControlKv::Resize();
  if (!HandleAllocated() || !FExtraPanel || !FExtraPanel->GetVisible()) return;
  TControlScrollBarKv* Bar = GetScrollBar();
  if (!UseRightToLeftAlignment()) {
    // The height is set first, because the wanted width depends on it: the buttons are as wide as
    // they are high.
    FExtraPanel->SetBounds(0, 0, FExtraPanel->GetWidth(), GetHeight());
    FExtraPanel->ResetWidth();
    const Integer W = FExtraPanel->GetWidth();
    // The bar gives up on the left what the navigator takes: from 600 pixels and a navigator of
    // 208 the bar starts at 208 and is 392 wide.
    Bar->SetBounds(Bar->GetLeft() + W, Bar->GetTop(), std::max(Bar->GetWidth() - W, 0), Bar->GetHeight());
  } else {
    FExtraPanel->ResetWidth();
    const Integer W = FExtraPanel->GetWidth();
    // Under right to left the bar starts at 0 and the navigator follows at its end.
    Bar->SetBounds(0, Bar->GetTop(), std::max(GetClientWidth() - W, 0), Bar->GetHeight());
    FExtraPanel->SetBounds(Bar->GetWidth(), 0, W, GetHeight());
  }
}

// Takes over the grid's settings for the horizontal panel. The places are worked out again only if
// the navigator appeared or went away.
void TDBGridKvScrollBarPanelControl::UpdateNavigator(bool Visible, TDataSource* Source, TColor BorderColor) {
  if (!FExtraPanel || GetKind() != sbHorizontal) return;
  const bool Changed = FExtraPanel->GetVisible() != Visible;
  FExtraPanel->SetDataSource(Source);
  FExtraPanel->SetBorderColor(BorderColor);
  FExtraPanel->SetVisible(Visible);
  if (Changed) Resize();
}

TNavButtonSetKv TDBGridKvScrollBarPanelControl::GetNavigatorButtons() { return FExtraPanel->GetVisibleButtons(); }
void TDBGridKvScrollBarPanelControl::SetNavigatorButtons(TNavButtonSetKv Value) { FExtraPanel->SetVisibleButtons(Value); }
TGridSBItemsKv TDBGridKvScrollBarPanelControl::GetNavigatorVisibleItems() { return FExtraPanel->GetVisibleItems(); }
void TDBGridKvScrollBarPanelControl::SetNavigatorVisibleItems(TGridSBItemsKv Value) {
  FExtraPanel->SetVisibleItems(Value);
}
TSearchPanelControlKv* TDBGridKvScrollBarPanelControl::GetNavigatorSearchPanel() {
  return FExtraPanel->GetSearchPanelControl();
}
void TDBGridKvScrollBarPanelControl::SetNavigatorSearchPanel(TSearchPanelControlKv* Control) {
  FExtraPanel->SetSearchPanelControl(Control);
}
// The navigator finds its new width first; Resize then fits the bar into what remains.
void TDBGridKvScrollBarPanelControl::NavigatorResetWidth() {
  FExtraPanel->ResetWidth();
  Resize();
}

// ---- The unit's start ---------------------------------------------------------------------------------

namespace dbgridkvtoolctrls {

IDBGridTitleDragWinKv* GetDragWin() { return TDBGridTitleDragWin::GetTitleDragWin(); }

TSearchPanelControlKv* MakeSearchPanelControl(TCustomDBGridKv* Grid) {
  // The grid has to be the owner, since the control finds its grid by casting its owner.
  return TComponent::Create<TDBGridSearchPanelControlKv>(Grid);
}

TGridScrollBarPanelControlKv* MakeScrollBarPanel(TCustomDBGridKv* Grid, TScrollBarKind Kind) {
  return new TDBGridKvScrollBarPanelControl(Grid, Kind);
}

// The resource module is made when a grid first asks for a list (the screen exists by then).
TCustomImageList* GetIMList10() { return DBGridKvRes()->GetIMList10(); }
TCustomImageList* GetIMList10Disabled() { return DBGridKvRes()->GetIMList10Disabled(); }

// Fills only slots that are empty or hold the default, so a replacement installed earlier is kept.
// Running it twice changes nothing.
void StartUnit() {
  if (!GetDBGridTitleDragWinProc) GetDBGridTitleDragWinProc = &GetDragWin;
  if (DBGridSearchPanelControlFactory == &DefaultDBGridSearchPanelControl)
    DBGridSearchPanelControlFactory = &MakeSearchPanelControl;
  if (DBGridScrollBarPanelFactory == &DefaultDBGridScrollBarPanel) DBGridScrollBarPanelFactory = &MakeScrollBarPanel;
  if (!DBGridKvGetIMList10Proc) DBGridKvGetIMList10Proc = &GetIMList10;
  if (!DBGridKvGetIMList10DisabledProc) DBGridKvGetIMList10DisabledProc = &GetIMList10Disabled;
}

// Takes back only this unit's own entries: a function someone else has put in since stays where it
// is.
void EndUnit() {
  if (GetDBGridTitleDragWinProc == &GetDragWin) GetDBGridTitleDragWinProc = nullptr;
  if (DBGridSearchPanelControlFactory == &MakeSearchPanelControl)
    DBGridSearchPanelControlFactory = &DefaultDBGridSearchPanelControl;
  if (DBGridScrollBarPanelFactory == &MakeScrollBarPanel) DBGridScrollBarPanelFactory = &DefaultDBGridScrollBarPanel;
  if (DBGridKvGetIMList10Proc == &GetIMList10) DBGridKvGetIMList10Proc = nullptr;
  if (DBGridKvGetIMList10DisabledProc == &GetIMList10Disabled) DBGridKvGetIMList10DisabledProc = nullptr;
}

}  // namespace dbgridkvtoolctrls

void DBGridKvToolCtrlsStartup() { dbgridkvtoolctrls::StartUnit(); }

void DBGridKvToolCtrlsShutdown() { dbgridkvtoolctrls::EndUnit(); }
