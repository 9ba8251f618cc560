// The popup box's and the drag window's steps of the grid accessories' benchmark
// (grid-accessories.sh, steps "popupbox" and "dragwin").
//  - popupbox: a data grid's lookup column whose list is an in-memory table of 1,000,000 records
//    (QAL_POPUP_RECORDS) with an index on the key; the cell editor drops the column's popup box
//    down (seven rows, positioned on a key in the middle of the table) and the box is painted once,
//    then closed. The reference makes a plain TDBGridKv of the box's size over the same table,
//    positions it on the same key, paints it and frees it.
//  - dragwin: 1,000 moves of the title drag window (SetBounds, which repaints the moved window,
//    painted at once) against the grid's own DefaultDrawTitleCell of the same title into a bitmap
//    of the same size.
#include "tools/bench/PopupBoxBench.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEditLists.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchTiming.h"

// A namespace of its own: the bench's files compile as one unit beside other steps' helpers.
namespace popupboxbench {

using namespace benchtiming;

// ID (indexed) and NAME, Records rows.
TMemTableKv* MakeList(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 12);
  T->CreateDataSet();
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) T->AppendRecord({I, L"Kayıt " + IntToStr(I)});
  TMTIndexKv* Index = T->GetMemTableData()->GetRecordsList()->GetIndexes()->Add();
  Index->SetFields(L"ID");
  Index->SetActive(true);
  T->First();
  T->EnableControls();
  return T;
}

void PaintNow(TWinControl* Control) { UpdateWindow(Control->GetHandle()); }

bool RunPopupBox(int Rounds) {
  const Integer Records = EnvCount("QAL_POPUP_RECORDS", 1000000);
  const int Drops = EnvCount("QAL_POPUP_DROPS", 20);
  std::printf("popupbox: microseconds per drop-down over %d records, median of rounds 2..%d\n", Records, Rounds);
  auto* Holder = new TComponent(nullptr);
  TMemTableKv* List = MakeList(Holder, Records);
  // The edited dataset: one record whose KEYID is looked up in the list.
  auto* DS = new TMemTableKv(Holder);
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"KEYID", ftInteger);
  DS->CreateDataSet();
  const Integer Middle = Records / 2;
  DS->AppendRecord({1, Middle});
  DS->First();
  auto* Source = new TDataSource(Holder);
  Source->SetDataSet(DS);
  auto* ListSource = new TDataSource(Holder);
  ListSource->SetDataSet(List);

  TForm* Form = NewBenchForm(600, 400);
  auto* Grid = new TDBGridKv(Form);
  Grid->SetBounds(0, 0, 560, 200);
  Grid->SetParent(Form);
  Grid->SetOptions(Grid->GetOptions() + TDBGridOptions{dgEditing, dgAlwaysShowEditor});
  Grid->SetDataSource(Source);
  TColumnKv* Column = Grid->GetColumns()->GetColumn(1);
  TDBLookupDataKv* Lookup = Column->GetLookupParams();
  Lookup->SetKeyFieldNames(L"KEYID");
  Lookup->SetLookupDataSet(List);
  Lookup->SetLookupKeyFieldNames(L"ID");
  Lookup->SetLookupDisplayFieldName(L"NAME");
  Column->SetDropDownRows(7);
  Form->Show();
  PumpBench();
  Grid->SetFocus();
  Grid->SetCol(Grid->GetIndicatorOffset() + 1);
  Grid->ShowEditor();
  PumpBench();
  auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->GetInplaceEditor());
  if (!Editor) {
    std::printf("popupbox: no cell editor\n");
    return false;
  }
  Editor->DropDown();
  auto* Box = dynamic_cast<TPopupDataGridBoxKv*>(Column->GetDataListBox());
  if (!Box) {
    std::printf("popupbox: no popup box\n");
    return false;
  }
  const Integer BoxWidth = Box->GetWidth(), BoxHeight = Box->GetHeight();
  Editor->CloseUp(false);
  std::printf("box: %d x %d, %d rows\n", BoxWidth, BoxHeight, Box->GetRowCount());
  TField* ListId = List->FieldByName(L"ID");
  const String Expected = L"Kayıt " + IntToStr(Middle);

  TStepLine Line{"drop-down and first paint, 7 rows"};
  for (int Round = 0; Round < Rounds; ++Round) {
    bool Same = true;
    InTurn(
        Round,
        [&] {
          Line.Side.push_back(TimePerOp(Drops, [&](int) {
            // The cell's key, as the editor holds it while the cell is edited.
            Grid->SetEditKeyValue(Middle);
            Editor->DropDown();
            PaintNow(Box);
            Same = Same && Box->LocateKey() && Box->GetSelectedItem() == Expected;
            Editor->CloseUp(false);
          }));
        },
        [&] {
          Line.Reference.push_back(TimePerOp(Drops, [&](int) {
            auto* Plain = new TDBGridKv(Form);
            Plain->SetBounds(0, 210, BoxWidth, BoxHeight);
            Plain->SetParent(Form);
            Plain->SetDataSource(ListSource);
            List->Locate(L"ID", Middle, {});
            PaintNow(Plain);
            Same = Same && ListId->GetAsInteger() == Middle;
            delete Plain;
          }));
        });
    Line.Same = Line.Same && Same;
    PumpBench();
  }
  Print(Line, "popup box", "plain grid", 1.5);
  delete Form;
  delete Holder;
  return Line.Same;
}

bool RunTitleDragWin(int Rounds) {
  const int Moves = EnvCount("QAL_DRAGWIN_MOVES", 1000);
  std::printf("dragwin: microseconds per move over %d moves, median of rounds 2..%d\n", Moves, Rounds);
  auto* Holder = new TComponent(nullptr);
  auto* DS = new TMemTableKv(Holder);
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  DS->CreateDataSet();
  DS->AppendRecord({1, L"Şule"});
  auto* Source = new TDataSource(Holder);
  Source->SetDataSet(DS);
  TForm* Form = NewBenchForm(600, 400);
  auto* Grid = new TDBGridKv(Form);
  Grid->SetBounds(0, 0, 560, 200);
  Grid->SetParent(Form);
  Grid->SetDataSource(Source);
  Form->Show();
  PumpBench();
  TColumnKv* Column = Grid->GetColumns()->GetColumn(1);
  Column->GetTitle()->SetCaption(L"Müşteri adı");
  const Integer W = Column->GetWidth() + 2, H = Grid->GetRowHeights(0) + 2;

  uint64_t Now = 0;
  SetDBGridTitleDragWinClockKv([&Now] { return Now += 1000; });
  TDBGridTitleDragWin* Win = TDBGridTitleDragWin::GetTitleDragWin();
  Win->StartShow(Column->GetTitle(), TPoint(100, 300), W, H, 150, 10);
  PumpBench();

  TBitmap Picture;
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(W, H);
  TDBGridDrawTitleCellParamsKv Params;

  TStepLine Line{"drag window move and repaint"};
  for (int Round = 0; Round < Rounds; ++Round) {
    InTurn(
        Round,
        [&] {
          Line.Side.push_back(TimePerOp(Moves, [&](int I) {
            Win->SetBounds(100 + I % 200, 300, W, H, 150 + I % 200, 10);
            PaintNow(Win);
          }));
        },
        [&] {
          Line.Reference.push_back(TimePerOp(Moves, [&](int) {
            Params.InitParams(Column, nullptr);
            Params.Text = Column->GetTitle()->GetCaption();
            Params.ForeInsideRect = TRect(1, 1, W - 1, H - 1);
            Grid->DefaultDrawTitleCell(Picture.GetCanvas(), TRect(1, 1, W - 1, H - 1), &Params);
          }));
        });
    PumpBench();
  }
  Line.Same = Win->GetVisible() && Win->GetDrawObject() == Column->GetTitle();
  Print(Line, "drag window", "title cell", 2.0);
  // What a move costs apart: the picture repainted where it stands, and the two windows moved
  // without a repaint.
  TStepLine Paint{"  of which: repaint in place"};
  TStepLine Move{"  of which: window and arrow moved"};
  TDBGridMovePointKv* Arrow = Win->GetMovePoint();
  for (int Round = 0; Round < Rounds; ++Round) {
    Paint.Side.push_back(TimePerOp(Moves, [&](int) { Win->Repaint(); }));
    Move.Side.push_back(TimePerOp(Moves, [&](int I) {
      Win->TGridDragFormKv::SetBounds(100 + I % 200, 300, W, H);
      Arrow->SetBounds(147 + I % 200, 300 + H, Arrow->GetWidth(), 15);
    }));
    Paint.Reference = Move.Reference = Line.Reference;
    PumpBench();
  }
  // The floor: an empty drag form of the same size repainted in place, with and without the
  // window's double buffering, and moved alone (a move shifts two windows: the form and the arrow).
  TStepLine Floor{"  floor: empty drag form repainted"};
  TStepLine Single{"  repaint in place, not buffered"};
  TStepLine EmptyMove{"  floor: empty drag form moved"};
  auto* Empty = TComponent::Create<TGridDragFormKv>(Form);
  Empty->StartShow(TPoint(100, 400), W, H);
  PumpBench();
  for (int Round = 0; Round < Rounds; ++Round) {
    Floor.Side.push_back(TimePerOp(Moves, [&](int) { Empty->Repaint(); }));
    EmptyMove.Side.push_back(TimePerOp(Moves, [&](int I) { Empty->SetBounds(100 + I % 200, 400, W, H); }));
    EmptyMove.Reference = Line.Reference;
    Win->SetDoubleBuffered(false);
    Single.Side.push_back(TimePerOp(Moves, [&](int) { Win->Repaint(); }));
    Win->SetDoubleBuffered(!DBAxisGridDragWinDoubleBufferingOffKv);
    Floor.Reference = Single.Reference = Line.Reference;
    PumpBench();
  }
  Print(Paint, "drag window", "title cell", 2.0);
  Print(Single, "drag window", "title cell", 2.0);
  Print(Move, "drag window", "title cell", 2.0);
  Print(Floor, "empty form", "title cell", 2.0);
  Print(EmptyMove, "empty form", "title cell", 2.0);
  Win->SetVisible(false);
  SetDBGridTitleDragWinClockKv(nullptr);
  delete Form;
  delete Holder;
  return Line.Same;
}

}  // namespace popupboxbench

bool StepPopupBox(int Rounds) { return popupboxbench::RunPopupBox(Rounds); }
bool StepTitleDragWin(int Rounds) { return popupboxbench::RunTitleDragWin(Rounds); }
