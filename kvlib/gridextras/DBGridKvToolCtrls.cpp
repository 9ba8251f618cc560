#include "kvlib/gridextras/DBGridKvToolCtrls.h"

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/Windows.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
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

// ---- The unit's start ---------------------------------------------------------------------------------

namespace dbgridkvtoolctrls {

IDBGridTitleDragWinKv* GetDragWin() { return TDBGridTitleDragWin::GetTitleDragWin(); }

struct TUnit {
  TUnit() { GetDBGridTitleDragWinProc = &GetDragWin; }
  ~TUnit() {
    if (GetDBGridTitleDragWinProc == &GetDragWin) GetDBGridTitleDragWinProc = nullptr;
  }
} Unit;

}  // namespace dbgridkvtoolctrls
