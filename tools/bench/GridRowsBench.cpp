// The base grid at 1,000 rows, 1,000,000 rows and 1,000,000 rows of 3,000 pixels (positions past
// 2^31), 800 x 600, against a minimal owner-drawn list of the same cells: a bare window that
// paints the visible rows from index x height and scrolls with ScrollWindowEx. Both paint each
// cell's fill, text and right and bottom line. Prints the median time per operation and the
// ratios (1M / 1k, grid / minimal).
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "tools/bench/BenchTextGrid.h"
#include "tools/bench/BenchTiming.h"
#include "kvlib/grids/GridsKv.h"

namespace {

using namespace benchtiming;

// Sixteen columns of 50 pixels make exactly the 800 of BenchW, so every column is in view and
// neither side needs to scroll sideways. Keep the three in step.
constexpr Integer BenchW = 800, BenchH = 600, BenchColW = 50, BenchCols = 16;
constexpr int Rounds = 7;

// ---- The minimal control -----------------------------------------------------------------------

struct TMinimalList {
  HWND Wnd = nullptr;
  // Positions are 64-bit because 1,000,000 rows of 3,000 pixels span 3,000,000,000 pixels, past
  // the 2,147,483,647 of a signed 32-bit integer.
  Int64 Rows = 0, RowH = 20, Pos = 0;
  HFONT Font = nullptr;
  // The furthest scroll position, 0 when all rows fit: 1,000 rows of 20 pixels give 20,000 - 600 =
  // 19,400.
  Int64 MaxPos() const { return std::max<Int64>(Rows * RowH - BenchH, 0); }
};

// The list is reached through the window's user data, which is null until main stores it; till
// then a paint goes to the default handler.
LRESULT CALLBACK MinimalListProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  auto* List = reinterpret_cast<TMinimalList*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // Claims the background is erased; the opaque text fill and the lines cover each cell, so an
  // erase would only add time and flicker.
  if (Msg == WM_ERASEBKGND) return 1;
  if (Msg != WM_PAINT || !List) return DefWindowProcW(Wnd, Msg, W, L);
  PAINTSTRUCT PS;
  HDC DC = BeginPaint(Wnd, &PS);
  HGDIOBJ OldFont = SelectObject(DC, List->Font);
  HPEN Pen = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
  HGDIOBJ OldPen = SelectObject(DC, Pen);
  SetBkColor(DC, GetSysColor(COLOR_WINDOW));
  SetTextColor(DC, GetSysColor(COLOR_WINDOWTEXT));
  // The first row touching the update area: at Pos 30 with an update starting at 0 and rows of 20,
  // row 1, whose top then lies at -10.
  Int64 First = (List->Pos + PS.rcPaint.top) / List->RowH;
  for (Int64 Row = First; Row < List->Rows; ++Row) {
    Int64 Top = Row * List->RowH - List->Pos;
    if (Top >= PS.rcPaint.bottom) break;
    // A 3,000-pixel row reaches far outside the window, so its edges are cut to -1 and 601. The
    // line of a row cut at the bottom falls at 600, one pixel below the last visible one.
    RECT Cell{0, Integer(std::max<Int64>(Top, -1)), 0, Integer(std::min<Int64>(Top + List->RowH, BenchH + 1))};
    for (Integer Col = 0; Col < BenchCols; ++Col) {
      Cell.left = Col * BenchColW;
      Cell.right = Cell.left + BenchColW;
      if (Cell.right <= PS.rcPaint.left || Cell.left >= PS.rcPaint.right) continue;
      MoveToEx(DC, Cell.right - 1, Cell.top, nullptr);
      LineTo(DC, Cell.right - 1, Cell.bottom);
      MoveToEx(DC, Cell.left, Cell.bottom - 1, nullptr);
      LineTo(DC, Cell.right, Cell.bottom - 1);
      // Leaves out the right and bottom pixel, where the lines were just drawn; the opaque fill
      // below would otherwise wipe them.
      RECT Inner{Cell.left, Cell.top, Cell.right - 1, Cell.bottom - 1};
      wchar_t Text[32];
      int N = swprintf(Text, 32, L"%d:%lld", Col, static_cast<long long>(Row));
      // The text hangs from the uncut Top, so it scrolls out of view with its row instead of
      // sticking to the window's upper edge.
      ExtTextOutW(DC, Inner.left + 2, Integer(Top) + 2, ETO_OPAQUE | ETO_CLIPPED, &Inner, Text, UINT(N), nullptr);
    }
  }
  // The pen must be out of the DC before it is deleted. The font is only put back, since it
  // belongs to the grid.
  SelectObject(DC, OldPen);
  DeleteObject(Pen);
  SelectObject(DC, OldFont);
  EndPaint(Wnd, &PS);
  return 0;
}

void MinimalScrollTo(TMinimalList& List, Int64 NewPos) {
  NewPos = std::clamp<Int64>(NewPos, 0, List.MaxPos());
  // Positive when moving towards the start, which shifts the pixels down. From 0 to 20 it is -20:
  // the picture moves up and only a 20-pixel strip at the bottom is repainted.
  Int64 D = List.Pos - NewPos;
  List.Pos = NewPos;
  if (D == 0) return;
  // A move of a whole window height or more leaves no pixels to reuse. This test also keeps D
  // small enough for the cast to Integer below.
  if (D >= BenchH || -D >= BenchH)
    InvalidateRect(List.Wnd, nullptr, FALSE);
  else
    ScrollWindowEx(List.Wnd, 0, Integer(D), nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  // Paints at once instead of waiting for the message loop, so the caller's timing includes the
  // repaint.
  UpdateWindow(List.Wnd);
}

// ---- Measuring --------------------------------------------------------------------------------

struct TOps {
  // Each vector gets one time per round; Fill later takes the medians.
  std::vector<double> FullPaint, LineScroll, PageScroll, Jump, MouseCoord;
};

// Page scrolls stay short of the end of the 1k-row grid (32 pages), so each one moves.
const int PaintCount = 40, ScrollCount = 60, PageCount = 25, JumpCount = 40, CoordCount = 200000;

void MeasureGrid(TBenchTextGridKv* Grid, TOps& Ops, std::mt19937_64& Rng) {
  HWND Wnd = Grid->GetHandle();
  TGridAxisDataKv* V = Grid->GetVertAxis();
  Int64 Max = V->GetRolLen() - V->GetRolClientLen();
  // Starts from the top with no paint pending, so the first timed operation doesn't pay for an
  // earlier change.
  Grid->SetTopPos(0);
  UpdateWindow(Wnd);
  Ops.FullPaint.push_back(TimePerOp(PaintCount, [&](int) {
    InvalidateRect(Wnd, nullptr, FALSE);
    UpdateWindow(Wnd);
  }));
  Ops.LineScroll.push_back(TimePerOp(ScrollCount, [&](int) {
    Grid->DoScroll(sbVertical, SB_LINEDOWN, 0, true);
    UpdateWindow(Wnd);
  }));
  Grid->SetTopPos(0);
  UpdateWindow(Wnd);
  Ops.PageScroll.push_back(TimePerOp(PageCount, [&](int) {
    Grid->DoScroll(sbVertical, SB_PAGEDOWN, 0, true);
    UpdateWindow(Wnd);
  }));
  std::vector<Int64> Targets(JumpCount);
  // Picks a multiple of 8 from 0 to Max. For Max 19,400 the draw is 0..2,425, giving 0..19,400.
  // Dividing by 8 first keeps the divisor within 32 bits even for the tall rows, and the +1 avoids
  // a remainder by zero when Max is 0.
  for (Int64& T : Targets) T = Int64(Rng() % Cardinal(Max / 8 + 1)) * 8 % (Max + 1);
  Ops.Jump.push_back(TimePerOp(JumpCount, [&](int I) {
    Grid->SetTopPos(Targets[size_t(I)]);
    UpdateWindow(Wnd);
  }));
  std::vector<TPoint> Points(1024);
  for (TPoint& P : Points) P = TPoint(Integer(Rng() % BenchW), Integer(Rng() % BenchH));
  // Being volatile, it forces the compiler to keep the lookups whose results are otherwise unused.
  volatile Integer Sink = 0;
  Ops.MouseCoord.push_back(TimePerOp(CoordCount, [&](int I) {
    // The mask wraps the index over the 1,024 points, so their number must stay a power of two.
    const TPoint& P = Points[size_t(I) & 1023];
    TGridCoord C = Grid->MouseCoord(P.X, P.Y);
    Sink = Sink + C.Y;
  }));
}

// Mirrors MeasureGrid step by step with the same counts; change both together or the ratios lose
// their meaning. MinimalScrollTo does its own UpdateWindow, so the scroll steps need none here.
void MeasureMinimal(TMinimalList& List, TOps& Ops, std::mt19937_64& Rng) {
  Int64 Max = List.MaxPos();
  MinimalScrollTo(List, 0);
  Ops.FullPaint.push_back(TimePerOp(PaintCount, [&](int) {
    InvalidateRect(List.Wnd, nullptr, FALSE);
    UpdateWindow(List.Wnd);
  }));
  Ops.LineScroll.push_back(TimePerOp(ScrollCount, [&](int) { MinimalScrollTo(List, List.Pos + List.RowH); }));
  MinimalScrollTo(List, 0);
  Ops.PageScroll.push_back(TimePerOp(PageCount, [&](int) { MinimalScrollTo(List, List.Pos + BenchH); }));
  std::vector<Int64> Targets(JumpCount);
  for (Int64& T : Targets) T = Int64(Rng() % Cardinal(Max / 8 + 1)) * 8 % (Max + 1);
  Ops.Jump.push_back(TimePerOp(JumpCount, [&](int I) { MinimalScrollTo(List, Targets[size_t(I)]); }));
  std::vector<TPoint> Points(1024);
  for (TPoint& P : Points) P = TPoint(Integer(Rng() % BenchW), Integer(Rng() % BenchH));
  volatile Int64 Sink = 0;
  Ops.MouseCoord.push_back(TimePerOp(CoordCount, [&](int I) {
    const TPoint& P = Points[size_t(I) & 1023];
    // Plain division is enough because all rows are equally high: at Pos 0 with rows of 20, the
    // point (120, 45) is row 2, column 2.
    Int64 Row = (List.Pos + P.Y) / List.RowH;
    Integer Col = P.X / BenchColW;
    Sink = Sink + Row + Col;
  }));
}

struct TCase {
  const char* Name;
  Integer Rows, RowH;
};

struct TResult {
  double Grid[5], Minimal[5];
};

const char* const OpNames[5] = {"full paint", "line scroll", "page scroll", "random jump", "MouseCoord"};

// The order here must match OpNames, which labels the same indexes in the printout.
void Fill(double* Out, const TOps& Ops) {
  Out[0] = Median(Ops.FullPaint);
  Out[1] = Median(Ops.LineScroll);
  Out[2] = Median(Ops.PageScroll);
  Out[3] = Median(Ops.Jump);
  Out[4] = Median(Ops.MouseCoord);
}

}  // namespace

int main() {
  FrameworkStartup();
  const TCase Cases[] = {{"1k rows x 20 px", 1000, 20}, {"1M rows x 20 px", 1000000, 20},
                         {"1M rows x 3000 px", 1000000, 3000}};
  WNDCLASSW Class{};
  Class.lpfnWndProc = MinimalListProc;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.lpszClassName = L"QalMinimalListBench";
  Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&Class);
  TResult Results[3];
  // A fixed seed repeats the same sequence of jump targets and points in each run.
  std::mt19937_64 Rng(20261211);
  for (int CaseIndex = 0; CaseIndex < 3; ++CaseIndex) {
    const TCase& Case = Cases[CaseIndex];
    TForm* Form = new TForm(nullptr, 0);
    Form->AfterConstruction();
    Form->SetPosition(poDesigned);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, BenchW, BenchH);
    auto* Grid = new TBenchTextGridKv(Form);
    Grid->SetBorderStyle(bsNone);
    Grid->SetBounds(0, 0, BenchW, BenchH);
    // Without scroll bars and borders the grid keeps the full 800 x 600 for cells, like the bare
    // window it is compared with.
    Grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->SetFixedColCount(0);
    Grid->SetFixedRowCount(0);
    Grid->SetDefaultColWidth(BenchColW);
    Grid->SetDefaultRowHeight(Case.RowH);
    Grid->SetColCount(BenchCols);
    Grid->SetRowCount(Case.Rows);
    for (Integer Col = 0; Col < BenchCols; ++Col) Grid->SetColWidths(Col, BenchColW);
    Grid->SetRowHeights(0, Case.RowH);
    Grid->SetParent(Form);
    Form->Show();

    TMinimalList List;
    List.Rows = Case.Rows;
    List.RowH = Case.RowH;
    List.Font = HFONT(Grid->GetFont()->GetHandle());
    List.Wnd = CreateWindowExW(0, Class.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, BenchW, BenchH, nullptr,
                               nullptr, Class.hInstance, nullptr);
    // The window keeps a bare pointer to this local, so it has to be destroyed before List goes
    // out of scope.
    SetWindowLongPtrW(List.Wnd, GWLP_USERDATA, LONG_PTR(&List));
    PumpBench();

    TOps GridOps, MinimalOps;
    for (int Round = 0; Round < Rounds; ++Round) {
      // The sides take turns to go first.
      if (Round % 2 == 0) {
        MeasureGrid(Grid, GridOps, Rng);
        MeasureMinimal(List, MinimalOps, Rng);
      } else {
        MeasureMinimal(List, MinimalOps, Rng);
        MeasureGrid(Grid, GridOps, Rng);
      }
      PumpBench();
    }
    Fill(Results[CaseIndex].Grid, GridOps);
    Fill(Results[CaseIndex].Minimal, MinimalOps);
    // Goes before the form, whose grid owns the font the list paints with.
    DestroyWindow(List.Wnd);
    delete Form;
    PumpBench();
  }

  std::printf("Median microseconds per operation, %d rounds, %d x %d, %d columns\n", Rounds, BenchW, BenchH,
              BenchCols);
  std::printf("%-14s", "operation");
  for (const TCase& C : Cases) std::printf(" | %-19s grid  minimal  g/m", C.Name);
  std::printf(" | 1M/1k  1Mtall/1k\n");
  for (int Op = 0; Op < 5; ++Op) {
    std::printf("%-14s", OpNames[Op]);
    for (const TResult& R : Results)
      std::printf(" | %24.2f %8.2f %4.2f", R.Grid[Op], R.Minimal[Op], R.Grid[Op] / R.Minimal[Op]);
    // Values near 1 mean the grid's time does not grow with the number of rows or with their
    // height.
    std::printf(" | %5.2f  %9.2f\n", Results[1].Grid[Op] / Results[0].Grid[Op],
                Results[2].Grid[Op] / Results[0].Grid[Op]);
  }
  FrameworkShutdown();
  return 0;
}
