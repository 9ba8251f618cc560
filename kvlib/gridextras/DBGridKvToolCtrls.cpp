#include "kvlib/gridextras/DBGridKvToolCtrls.h"

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/Windows.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

namespace dbgridkvtoolctrls {

uint64_t RealClock() { return GetTickCount64(); }

TDBGridTitleDragWinClockKv& Clock() {
  static TDBGridTitleDragWinClockKv C = &RealClock;
  return C;
}

TComponentRef<TDBGridTitleDragWin>& SharedDragWin() {
  static TComponentRef<TDBGridTitleDragWin> Win;
  return Win;
}

}  // namespace dbgridkvtoolctrls

void SetDBGridTitleDragWinClockKv(const TDBGridTitleDragWinClockKv& Clock) {
  dbgridkvtoolctrls::Clock() = Clock ? Clock : TDBGridTitleDragWinClockKv(&dbgridkvtoolctrls::RealClock);
}

// ---- TDBGridMovePointKv -----------------------------------------------------------------------------

TDBGridMovePointKv::TDBGridMovePointKv(TComponent* AOwner) : TGridMoveLineKv(AOwner) {
  SetAlphaBlendValue(255);
  SetTransparentColorValue(clWhite);
  SetTransparentColor(true);
  SetDropShadow(false);
}

void TDBGridMovePointKv::CreateParams(TCreateParams& Params) {
  TGridMoveLineKv::CreateParams(Params);
  if (CheckWin32Version(5, 1)) Params.WindowClass.style &= ~DWORD(CS_DROPSHADOW);
}

void TDBGridMovePointKv::CreateWnd() { TGridMoveLineKv::CreateWnd(); }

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
  FMovePoint = TComponent::Create<TDBGridMovePointKv>(this);
  FMovePoint->SetBounds(7, 4, FMovePoint->GetWidth(), FMovePoint->GetHeight());
  SetAlphaBlendValue(255);
  SetTransparentColorValue(clNone);
  SetDoubleBuffered(!DBAxisGridDragWinDoubleBufferingOffKv);
  TControlStyle Style = GetControlStyle();
  Style >> csOpaque;
  SetControlStyle(Style);
  SetColor(clWindow);
}

TDBGridTitleDragWin::~TDBGridTitleDragWin() = default;

TDBGridTitleDragWin* TDBGridTitleDragWin::GetTitleDragWin() {
  auto& Win = dbgridkvtoolctrls::SharedDragWin();
  if (!Win) Win = TComponent::Create<TDBGridTitleDragWin>(Application);
  return Win;
}

void TDBGridTitleDragWin::CreateParams(TCreateParams& Params) {
  TGridDragFormKv::CreateParams(Params);
  if (CheckWin32Version(5, 1)) Params.WindowClass.style |= CS_DROPSHADOW;
}

void TDBGridTitleDragWin::RememberDrawObject(TColumnTitleKv* DrawObject) {
  FDrawObject = DrawObject;
  TColumnKv* Column = DrawObject ? DrawObject->GetColumn() : nullptr;
  FDrawGrid = Column ? dynamic_cast<TCustomDBGridKv*>(Column->GetGrid()) : nullptr;
}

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

Cardinal TDBGridTitleDragWin::AnimationTime(bool Start) {
  TColumnKv* Column;
  TCustomDBGridKv* Grid;
  ResolveDrawObject(Column, Grid);
  TDBGridKvStyle* Style = Grid && Grid->GetStyle() ? Grid->GetStyle() : DBGridKvDefaultStyle();
  if (!Style) return Start ? 120 : 150;
  return Start ? Style->GetTitleStartColumnMovingAnimationTime() : Style->GetTitleFinishColumnMovingAnimationTime();
}

void TDBGridTitleDragWin::PlaceMovePoint() {
  if (!FMovePoint) return;
  FMovePoint->SetBounds(FMovePointPos - 3, GetTop() + GetHeight(), FMovePoint->GetWidth(), FMovePointSize + 5);
  FMovePoint->SetVisible(GetVisible());
}

void TDBGridTitleDragWin::CMShowingChanged(TMessage& Message) {
  TDispatchScope Alive(this);
  inherited::Dispatch(&Message);
  if (Alive.Deleted() || !FMovePoint) return;
  FMovePoint->SetForePaintColor(cl3DDkShadow);
  FMovePoint->SetLineColor(cl3DDkShadow);
  TColumnKv* Column;
  TCustomDBGridKv* Grid;
  if (ResolveDrawObject(Column, Grid)) FMovePoint->SetBackPaintColor(FDrawObject->GetColor());
  PlaceMovePoint();
}

void TDBGridTitleDragWin::StartShow(TColumnTitleKv* DrawObject, const TPoint& Pos, Integer AWidth, Integer AHeight,
                                    Integer AMovePointPos, Integer AMoveSize) {
  RememberDrawObject(DrawObject);
  FMovePointPos = AMovePointPos;
  FMovePointSize = AMoveSize;
  TGridDragFormKv::StartShow(Pos, AWidth, AHeight);
  PlaceMovePoint();
}

void TDBGridTitleDragWin::SetBounds(Integer X, Integer Y, Integer AWidth, Integer AHeight, Integer AMovePointPos,
                                    Integer AMoveSize) {
  FMovePointPos = AMovePointPos;
  FMovePointSize = AMoveSize;
  const bool Moved = X != GetLeft() || Y != GetTop();
  TGridDragFormKv::SetBounds(X, Y, AWidth, AHeight);
  PlaceMovePoint();
  if (Moved) Repaint();
}

void TDBGridTitleDragWin::StartShowAnimated(TColumnTitleKv* ADrawObject, const TRect& ASourceBounds,
                                            const TPoint& APos, Integer AWidth, Integer AHeight,
                                            Integer AMovePointPos, Integer AMoveSize) {
  using dbgridkvtoolctrls::Clock;
  RememberDrawObject(ADrawObject);
  FMovePointPos = AMovePointPos;
  FMovePointSize = AMoveSize;
  const Cardinal Time = AnimationTime(true);
  const uint64_t Start = Clock()();
  SetAlphaBlendValue(0);
  TGridDragFormKv::StartShow(APos, AWidth, AHeight);
  PlaceMovePoint();
  Repaint();
  const TPoint TargetBottomRight(APos.X + AWidth, APos.Y + AHeight);
  // Blocks on purpose: the picture is a short flourish, and messages would move the drag on.
  for (;;) {
    const uint64_t Elapsed = Clock()() - Start;
    if (Elapsed >= Time) break;
    const Double F = Double(Elapsed) / Time;
    const TPoint TopLeft = InterpolatePoint(ASourceBounds.TopLeft(), APos, F);
    const TPoint BottomRight = InterpolatePoint(ASourceBounds.BottomRight(), TargetBottomRight, F);
    SetBounds(TopLeft.X, TopLeft.Y, BottomRight.X - TopLeft.X, BottomRight.Y - TopLeft.Y, FMovePointPos,
              FMovePointSize);
    SetAlphaBlendValue(Byte(Trunc(F * 255)));
    Repaint();
  }
  SetBounds(APos.X, APos.Y, AWidth, AHeight, FMovePointPos, FMovePointSize);
  SetAlphaBlendValue(255);
  Repaint();
}

void TDBGridTitleDragWin::HideAnimated(const TRect& ATargetBounds) {
  using dbgridkvtoolctrls::Clock;
  const Cardinal Time = AnimationTime(false);
  const uint64_t Start = Clock()();
  const TRect From = GetBoundsRect();
  for (;;) {
    const uint64_t Elapsed = Clock()() - Start;
    if (Elapsed >= Time) break;
    const Double F = Double(Elapsed) / Time;
    const TPoint TopLeft = InterpolatePoint(From.TopLeft(), ATargetBounds.TopLeft(), F);
    const TPoint BottomRight = InterpolatePoint(From.BottomRight(), ATargetBounds.BottomRight(), F);
    SetBounds(TopLeft.X, TopLeft.Y, BottomRight.X - TopLeft.X, BottomRight.Y - TopLeft.Y, FMovePointPos,
              FMovePointSize);
    SetAlphaBlendValue(Byte(Trunc((1 - F) * 255)));
    Repaint();
  }
  SetVisible(false);
  SetAlphaBlendValue(255);
}

void TDBGridTitleDragWin::Paint() {
  TColumnKv* Column;
  TCustomDBGridKv* Grid;
  if (!ResolveDrawObject(Column, Grid)) return;
  TCanvas* C = GetCanvas();
  C->RequiredState(TCanvasState{csHandleValid});
  const TRect Client = GetClientRect();
  // The frame's left and right would swap under right to left; a frame looks the same either way.
  C->GetBrush()->SetColor(Grid->GetGridLineParams()->GetDarkColor());
  C->FrameRect(Client);
  const TRect Inner(Client.Left + 1, Client.Top + 1, Client.Right - 1, Client.Bottom - 1);

  TDBGridDrawTitleCellParamsKv Params;
  const bool Multi = Grid->GetUseMultiTitle();
  Params.InitParams(Column, Multi ? Grid->GetColumnLeafNode(Column) : nullptr);
  TDBGridTitleParamsKv* Title = Grid->TitleParams();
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
  Params.CellMultiSelected = false;
  Params.SortMarker = FDrawObject->GetSortMarker();
  Params.DrawSortIndex = false;
  Params.GetFont()->Assign(GetFont());
  Params.VertBorderInFillStyle = false;
  Params.HorzBorderInFillStyle = false;
  Params.Layout = tlCenter;
  TDBGridMultiTitleNodeKv* Leaf = Params.GetMultiTitleNode();
  Params.Text = Multi && Leaf ? Leaf->GetTitleText() : FDrawObject->GetCaption();
  Params.CellState = TGridDrawState{gdFixed};
  Params.ForeInsideRect = Inner;
  Params.ForeXDataOffset = Params.ForeYDataOffset = Params.Draw3DBorder ? 1 : 2;

  HDC DC = C->GetHandle();
  const Integer Saved = SaveDC(DC);
  if (Grid->UseRightToLeftAlignment()) {
    // The grid paints right to left as if mirrored; mirroring the picture back makes it read
    // normally. The DC's right-to-left layout is that mirroring (a window origin at the client
    // width and a negative extent) with the text's glyphs left as they are.
    SetLayout(DC, LAYOUT_RTL);
  }
  const DWORD Layout = GetLayout(DC);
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
    TUndo Undo{DC, Saved, Layout};
    Grid->DefaultDrawTitleCell(C, Inner, &Params);
  }

  C->GetBrush()->SetStyle(bsSolid);
  C->GetBrush()->SetColor(cl3DDkShadow);
  C->FrameRect(Client);

  const Integer Selected = Grid->GetSelection()->GetColumns()->Count();
  if (Selected > 0) {
    const String Badge = IntToStr(Selected);
    C->GetFont()->Assign(GetFont());
    C->GetFont()->SetSize(6);
    const TSize Text = C->TextExtent(Badge);
    const Integer W = Text.cx + 4, H = Text.cy + 2;
    const TRect Box(Client.Right - 2 - W, Client.Top + 2, Client.Right - 2, Client.Top + 2 + H);
    C->GetBrush()->SetColor(clWindow);
    C->FillRect(Box);
    C->GetBrush()->SetColor(cl3DDkShadow);
    C->FrameRect(Box);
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
  static const int64_t Frequency = [] {
    LARGE_INTEGER F;
    QueryPerformanceFrequency(&F);
    return int64_t(F.QuadPart);
  }();
  LARGE_INTEGER C;
  QueryPerformanceCounter(&C);
  const int64_t Ticks = C.QuadPart;
  return uint64_t(Ticks / Frequency) * 1000000 + uint64_t(Ticks % Frequency) * 1000000 / uint64_t(Frequency);
}

TSearchResultClockKv& SearchResultClock() {
  static TSearchResultClockKv C = &RealSearchResultClock;
  return C;
}

std::atomic<uint64_t> SearchResultSlice{5000};

// The running total is reported when more than this has passed since the start or the last report.
constexpr uint64_t ReportInterval = 500000;

bool ComponentGoing(TComponent* C) { return !C || C->GetComponentState().Contains(csDestroying); }

}  // namespace dbgridkvtoolctrls

void SetSearchResultClockKv(const TSearchResultClockKv& Clock) {
  dbgridkvtoolctrls::SearchResultClock() =
      Clock ? Clock : TSearchResultClockKv(&dbgridkvtoolctrls::RealSearchResultClock);
}

void SetSearchResultSliceKv(uint64_t Microseconds) { dbgridkvtoolctrls::SearchResultSlice = Microseconds; }

uint64_t GetSearchResultSliceKv() { return dbgridkvtoolctrls::SearchResultSlice; }

// ---- TSearchResultThread ----------------------------------------------------------------------------

TSearchResultThread::TSearchResultThread(TCustomDBGridKv* Grid) : TThread(true), FGrid(Grid) {
  FColCount = Grid->GetVisibleColumns()->Count();
  IMemTableKv* Table = Grid->GetIntMemTable();
  FRowCount = Table ? Table->InstantReadRowCount() : 0;
  FoundCells = -1;
  FSearchText = Grid->GetSearchPanel()->GetSearchingText();
}

TSearchResultThread::~TSearchResultThread() {
  // Execute reads this object's fields: it has to end before they go.
  Terminate();
  if (GetStarted() && !GetFinished()) WaitFor();
}

void TSearchResultThread::Execute() {
  const TSearchResultClockKv& Clock = dbgridkvtoolctrls::SearchResultClock();
  uint64_t Last = Clock();
  Integer Total = 0;
  Integer Row = 0;
  while (Row < FRowCount) {
    if (Clock() - Last > dbgridkvtoolctrls::ReportInterval) {
      FoundCells = Total;
      Synchronize([this] {
        if (FOnUpdateHitCount) FOnUpdateHitCount(this);
      });
      Last = Clock();
    }
    Total += GetHitCountAt(Row, 0);
    Row = FNextRow;
    if (Terminated()) {
      FoundCells = -1;
      return;
    }
  }
  FoundCells = Total;
  SetReturnValue(1);
}

Integer TSearchResultThread::GetHitCountAt(Integer Row, Integer) {
  FCurRow = Row;
  FNextRow = Row + 1;
  FDoGetHitCountAtResult = 0;
  Synchronize([this] { DoGetHitCountAt(); });
  return FDoGetHitCountAtResult;
}

bool TSearchResultThread::KeyDownWaiting(void* FocusWnd) {
  MSG Msg;
  return PeekMessageW(&Msg, static_cast<HWND>(FocusWnd), WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) != 0;
}

void TSearchResultThread::DoGetHitCountAt() {
  using dbgridkvtoolctrls::ComponentGoing;
  FDoGetHitCountAtResult = 0;
  IMemTableKv* Table = ComponentGoing(FGrid) ? nullptr : FGrid->GetIntMemTable();
  // A text set around the find editor (not typed) ends the count too: it was not for this text.
  if (Table && FGrid->GetSearchPanel()->GetSearchingText() != FSearchText) Terminate();
  // A stopped count or a table gone: the rows left add nothing.
  if (!Table || Terminated()) {
    FNextRow = FRowCount;
    return;
  }
  const TSearchResultClockKv& Clock = dbgridkvtoolctrls::SearchResultClock();
  const uint64_t Slice = dbgridkvtoolctrls::SearchResultSlice;
  const uint64_t Start = Clock();
  HWND Focus = GetFocus();
  TColumnsKvList* Columns = FGrid->GetVisibleColumns();
  const String& Text = FSearchText;
  Integer Row = FCurRow;
  do {
    FCurRow = Row;
    // Records removed meanwhile: the rows past the table's end count nothing.
    if (Row < Table->InstantReadRowCount()) {
      // The key will change the text; the row in hand is still counted.
      if (KeyDownWaiting(Focus)) Terminate();
      Table->InstantReadEnter(Row);
      struct TLeave {
        IMemTableKv* T;
        ~TLeave() { T->InstantReadLeave(); }
      } Leave{Table};
      for (Integer Col = 0; Col < Columns->Count(); ++Col) {
        bool Hit = false;
        FGrid->CheckCellHitSearchPanelData(static_cast<TColumnKv*>(Columns->GetColumn(Col)), Hit, Text);
        if (Hit) ++FDoGetHitCountAtResult;
      }
    }
    ++Row;
  } while (Row < FRowCount && !Terminated() && Clock() - Start < Slice);
  FNextRow = Row;
}

// ---- TDBGridSearchPanelControlKv ----------------------------------------------------------------------

TDBGridSearchPanelControlKv::TDBGridSearchPanelControlKv(TComponent* AOwner)
    : TSearchPanelControlKv(AOwner), FGrid(dynamic_cast<TCustomDBGridKv*>(AOwner)) {
  FSearchResultFinished = true;
  FoundCells = -1;
}

TDBGridSearchPanelControlKv::~TDBGridSearchPanelControlKv() {
  Teardown();
  StopSearchResultThread();
}

void TDBGridSearchPanelControlKv::DestroyContents() {
  // The count reaches the grid and reports to the panel's buttons: it ends while both are whole.
  StopSearchResultThread();
  inherited::DestroyContents();
}

TDBGridSearchPanelKv* TDBGridSearchPanelControlKv::Settings() const {
  return FGrid ? FGrid->GetSearchPanel() : nullptr;
}

void TDBGridSearchPanelControlKv::StopSearchResultThread() {
  if (!FSearchResultThread) return;
  FSearchResultThread->Terminate();
  if (FSearchResultThread->GetStarted() && !FSearchResultThread->GetFinished()) FSearchResultThread->WaitFor();
  FSearchResultThread.reset();
}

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
  if (FoundCells >= 0) FSearchResultFinished = true;
  // A stopped count empties the box.
  ShowFoundCells();
}

void TDBGridSearchPanelControlKv::SearchResultThreadUpdateHitCount(TObject* Sender) {
  if (!FSearchResultThread || Sender != FSearchResultThread.get()) return;
  FoundCells = FSearchResultThread->GetFoundCells();
  ShowFoundCells();
}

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

void TDBGridSearchPanelControlKv::UpdateFoundInfoInThread() {
  StopSearchResultThread();
  TDBGridSearchPanelKv* S = Settings();
  if (!S || S->GetSearchingText().empty()) {
    UpdateFoundInfoNoThread();
    return;
  }
  if (!FGrid->GetIntMemTable()) return;
  // The last count was for another text: nothing shows until the new one reports.
  if (FoundCells != -1) {
    FoundCells = -1;
    ShowFoundCells();
  }
  FSearchResultFinished = false;
  FSearchResultThread = std::make_unique<TSearchResultThread>(FGrid);
  FSearchResultThread->SetOnTerminate({this, &TDBGridSearchPanelControlKv::SearchResultThreadTerminated});
  FSearchResultThread->SetOnUpdateHitCount({this, &TDBGridSearchPanelControlKv::SearchResultThreadUpdateHitCount});
  FSearchResultThread->Start();
}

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
  FGrid->Invalidate();
}

// ---- The hooks

Integer TDBGridSearchPanelControlKv::CalcSearchInfoBoxWidth() {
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

void TDBGridSearchPanelControlKv::BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) {
  inherited::BuildOptionsPopupMenu(PopupMenu);
  TMenuItem* Items = PopupMenu->GetItems();
  while (Items->GetCount() > 0) Items->Delete(Items->GetCount() - 1);
  if (TDBGridKvCenter* Center = FGrid->GetDBGridCenter()) Center->BuildSearchPanelOptionsPopupMenu(FGrid, PopupMenu);
}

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
    ClearSearchFilter();
  }
  UpdateFoundInfo();
}

void TDBGridSearchPanelControlKv::MasterControlApplySearchFilter() { FGrid->SetSearchFilter(GetFindEditor()->GetText()); }

void TDBGridSearchPanelControlKv::MasterControlCancelSearchEditorMode() {
  Settings()->SetSearchingText(GetFindEditor()->GetText());
  SetMasterControlSearchEditMode(false);
  ClearSearchFilter();
}

void TDBGridSearchPanelControlKv::MasterControlFindNext() { Settings()->FindNext(); }

void TDBGridSearchPanelControlKv::MasterControlFindPrev() { Settings()->FindPrev(); }

void TDBGridSearchPanelControlKv::MasterControlRestartFind() { Settings()->RestartFind(0); }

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

bool TDBGridSearchPanelControlKv::CanPerformSearchActionInMasterControl() {
  TDataSource* Source = FGrid->GetDataSource();
  return Source && Source->GetState() != dsInactive;
}

TColor TDBGridSearchPanelControlKv::GetFindEditorBorderColor() { return FGrid->GetGridLineParams()->GetDarkColor(); }

TColor TDBGridSearchPanelControlKv::GetBorderColor() { return FGrid->GetGridLineParams()->GetDarkColor(); }

void TDBGridSearchPanelControlKv::ClearSearchFilter() {
  FGrid->CancelSearchFilter();
  UpdateFoundInfo();
}

void TDBGridSearchPanelControlKv::GetPaintColors(TColor& FromColor, TColor& ToColor) {
  TColor Highlight = clNone;
  GetPaintColors(FromColor, ToColor, Highlight);
}

void TDBGridSearchPanelControlKv::GetPaintColors(TColor& FromColor, TColor& ToColor, TColor& HighlightColor) {
  FGrid->UpdateInternalColors();
  FromColor = FGrid->FInternalColor;
  ToColor = FGrid->FInternalFixedColor;
  if (GetFindEditor() && GetFindEditor()->Focused()) {
    HighlightColor = GetStyledSystemColor(clHighlight);
    TColor Blend = BlendLightColor(FGrid->FInternalColor, HighlightColor, false);
    if (HandleAllocated()) Blend = TColor(GetNearestColor(GetCanvas()->GetHandle(), ColorToRGB(Blend)));
    FromColor = ToColor = Blend;
  }
}

// ---- The unit's start ---------------------------------------------------------------------------------

namespace dbgridkvtoolctrls {

IDBGridTitleDragWinKv* GetDragWin() { return TDBGridTitleDragWin::GetTitleDragWin(); }

TSearchPanelControlKv* MakeSearchPanelControl(TCustomDBGridKv* Grid) {
  return TComponent::Create<TDBGridSearchPanelControlKv>(Grid);
}

struct TUnit {
  TUnit() {
    GetDBGridTitleDragWinProc = &GetDragWin;
    DBGridSearchPanelControlFactory = &MakeSearchPanelControl;
  }
  ~TUnit() {
    if (GetDBGridTitleDragWinProc == &GetDragWin) GetDBGridTitleDragWinProc = nullptr;
    if (DBGridSearchPanelControlFactory == &MakeSearchPanelControl)
      DBGridSearchPanelControlFactory = &DefaultDBGridSearchPanelControl;
  }
} Unit;

}  // namespace dbgridkvtoolctrls
