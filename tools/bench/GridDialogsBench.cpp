// The grid accessories' find and columns setup dialogs, each timed beside its reference in the same run (the reference
// first in odd rounds); the median of rounds 2 and later is printed with the ratio, and each step
// checks that both sides came to the same result.
//   grid_dialogs_bench [records] [rounds]
// Steps:
//  - find: one press of the find dialog's find button (all columns, from any part of the field,
//    case ignored) over an in-memory table of [records] records whose only match is the last
//    record, from the first record (going there is not timed), against the grid's own LocateText
//    called directly with the same options. Goal: at most 1.05 times.
//  - columns: the columns setup dialog over a grid of 200 columns: its opening (made from its form
//    resource, filled from the grid and shown), goal at most 0.3 s; and, after 100 columns were
//    hidden in it, its write-back on OK, against a direct loop setting the same Visible, Index and
//    Width inside one update bracket of the column collection, goal at most 2 times.
//  - filterform: the grid's filter drop-down form over the name column of an in-memory table of
//    1,000,000 records (QAL_FILTERFORM_RECORDS) holding 100,000 distinct names: its opening from
//    the title (values collected, ticks set, form shown), goal at most 1.0 s; then each typed
//    character of a three-character search, against a plain loop doing the same upper-cased
//    substring test over the same 100,000 texts (upper-cased once, before the rounds), goal at most
//    50 ms and at most 2 times the loop.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/gridextras/DBGridKvCustomizeColumnsDialogs.h"
#include "kvlib/gridextras/DBGridKvFindDlgs.h"
#include "kvlib/gridextras/DBGridFilterDropDownFormsKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchTiming.h"

namespace {

using namespace benchtiming;

// Records of an id, a name and a city; only the last record's name holds "Zümrüt".
TMemTableKv* MakeTable(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  T->CreateDataSet();
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) {
    wchar_t Name[24];
    std::swprintf(Name, 24, L"Kayıt %07d", int(I));
    T->AppendRecord({I, I == Records ? String(L"Zümrüt Yeşil") : String(Name), String(L"İstanbul")});
  }
  T->First();
  T->EnableControls();
  return T;
}

// An 800 x 600 grid on a form over a table of Records records; its columns are the step's.
struct TBenchGrid {
  TComponent* Holder = new TComponent(nullptr);
  TMemTableKv* Table;
  TForm* Form = NewBenchForm(800, 600);
  TDBGridKv* Grid = new TDBGridKv(Form);
  explicit TBenchGrid(Integer Records) : Table(MakeTable(Holder, Records)) {
    Grid->SetBounds(0, 0, 800, 600);
    Grid->SetParent(Form);
  }
  ~TBenchGrid() {
    delete Form;
    delete Holder;
  }
  // Bound to the table and shown.
  void Show() {
    auto* Source = new TDataSource(Holder);
    Source->SetDataSet(Table);
    Grid->SetDataSource(Source);
    Form->Show();
    PumpBench();
  }
};

bool StepFind(Integer Records, int Rounds) {
  std::printf("find: microseconds per press, median of rounds 2..%d\n", Rounds);
  TBenchGrid G(Records);
  TMemTableKv* Table = G.Table;
  TDBGridKv* Grid = G.Grid;
  for (const wchar_t* F : {L"ID", L"NAME", L"CITY"}) Grid->GetColumns()->Add()->SetFieldName(F);
  G.Show();

  ExecuteDBGridKvFindDialog(Grid, L"zümrüt", String(), {}, false);
  TDBGridKvFindDlg* D = DBGridKvFindDlg();
  D->cbFindIn->SetItemIndex(D->cbFindIn->GetItems()->GetCount() - 1);  // all columns
  D->cbMatchinType->SetItemIndex(0);
  D->cbCharCase->SetChecked(false);
  D->cbUseFormat->SetChecked(false);
  D->cbFindDirection->SetItemIndex(2);
  PumpBench();

  TStepLine Line{"find, " + std::to_string(Records) + " records"};
  for (int Round = 0; Round < Rounds; ++Round) {
    Integer DialogFound = 0, DirectFound = 0;
    auto Press = [&] {
      Table->First();
      D->IsFirstTry = true;
      PumpBench();
      double T0 = NowUs();
      D->bFindClick(D->bFind);
      Line.Side.push_back(NowUs() - T0);
      DialogFound = Table->GetRecNo();
    };
    auto Direct = [&] {
      Table->First();
      PumpBench();
      double T0 = NowUs();
      Grid->LocateText(Grid, String(), L"zümrüt", {ltoCaseInsensitiveKv, ltoAllFieldsKv}, ltdAllKv, ltmAnyPartKv,
                       lttInAllNodesKv, 0, nullptr);
      Line.Reference.push_back(NowUs() - T0);
      DirectFound = Table->GetRecNo();
    };
    InTurn(Round, Press, Direct);
    Line.Same = Line.Same && DialogFound == Records && DirectFound == Records;
  }
  Print(Line, "dialog", "LocateText", 1.05);
  D->Close();
  return Line.Same;
}

// The columns' settings in order: field, visible, width.
std::vector<std::wstring> Settings(TDBGridKv* Grid) {
  std::vector<std::wstring> R;
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* C = Columns->GetColumn(I);
    R.push_back(C->GetTitle()->GetCaption() + (C->GetVisible() ? L"+" : L"-") + IntToStr(C->GetWidth()));
  }
  return R;
}

bool StepColumns(int Rounds) {
  std::printf("columns: microseconds, median of rounds 2..%d\n", Rounds);
  TBenchGrid G(100);
  TDBGridKv* Grid = G.Grid;
  const wchar_t* Fields[] = {L"ID", L"NAME", L"CITY"};
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  Columns->BeginUpdate();
  for (Integer I = 0; I < 200; ++I) {
    TColumnKv* C = Columns->Add();
    C->SetFieldName(Fields[I % 3]);
    C->GetTitle()->SetCaption(L"Sütun " + IntToStr(I));
    C->SetWidth(40 + I % 50);
  }
  Columns->EndUpdate();
  G.Show();
  std::vector<TColumnKv*> Original;
  for (Integer I = 0; I < 200; ++I) Original.push_back(Columns->GetColumn(I));
  auto Restore = [&] {
    Columns->BeginUpdate();
    for (Integer I = 0; I < 200; ++I) {
      Original[I]->SetVisible(true);
      Original[I]->SetIndex(I);
      Original[I]->SetWidth(40 + I % 50);
    }
    Columns->EndUpdate();
  };

  TStepLine Opening{"opening, 200 columns"};
  TStepLine WriteBack{"write-back, 100 of 200 hidden"};
  for (int Round = 0; Round < Rounds; ++Round) {
    Restore();
    PumpBench();  // the grid's own repaint is not the dialog's
    // The dialog: opened, every other column hidden, then written back as OK does.
    double T0 = NowUs();
    auto* D = new TDBGridKvCustomizeColumnsDialog(Application);
    D->AfterConstruction();
    double TMade = NowUs();
    D->InitDialog(Grid, TSize(0, 0));
    double TFilled = NowUs();
    D->Show();
    PumpBench();
    Opening.Side.push_back(NowUs() - T0);
    if (getenv("QAL_BENCH_PARTS"))
      std::printf("  made %.0f, filled %.0f, shown %.0f us\n", TMade - T0, TFilled - TMade, NowUs() - TFilled);
    Opening.Reference.push_back(300000);
    TMemTableKv* T = D->MemTableKv1;
    T->First();
    for (Integer I = 0; I < 200; ++I) {
      if (I % 2 == 0) D->GridVisibleColumns->GetSelectedRows()->SetCurrentRowSelected(true);
      T->Next();
    }
    D->bHideClick(D->bHide);
    PumpBench();
    std::vector<std::wstring> ByDialog, Direct;
    auto Dialog = [&] {
      Restore();
      PumpBench();
      double T1 = NowUs();
      D->AssignBackColumnSettings(D->MemTableKv1, Grid);
      WriteBack.Side.push_back(NowUs() - T1);
      ByDialog = Settings(Grid);
    };
    auto Loop = [&] {
      Restore();
      PumpBench();
      // The dialog's storage: the grid's order, every other column hidden.
      double T1 = NowUs();
      Columns->BeginUpdate();
      for (Integer I = 0; I < 200; ++I) {
        TColumnKv* C = Original[I];
        C->SetWidth(40 + I % 50);
        C->SetVisible(I % 2 == 1);
        C->SetIndex(I);
      }
      Columns->EndUpdate();
      WriteBack.Reference.push_back(NowUs() - T1);
      Direct = Settings(Grid);
    };
    InTurn(Round, Dialog, Loop);
    WriteBack.Same = WriteBack.Same && ByDialog == Direct;
    for (size_t I = 0; I < ByDialog.size() && I < Direct.size(); ++I)
      if (ByDialog[I] != Direct[I]) {
        std::printf("  first difference at %d: %ls / %ls\n", int(I), ByDialog[I].c_str(), Direct[I].c_str());
        break;
      }
    delete D;
    PumpBench();
  }
  Print(Opening, "dialog", "goal(us)", 1.0);
  Print(WriteBack, "dialog", "loop", 2.0);
  return WriteBack.Same;
}


// ---- The filter drop-down form ----------------------------------------------------------------

// The distinct name of a record: 100,000 of them, each a first name, a family name and a number.
std::wstring FilterFormName(Integer I) {
  static const wchar_t* const First[] = {L"Ayşe", L"Mehmet", L"Zeynep", L"İsmail", L"Çağla", L"Oğuz", L"Şule", L"Ümit",
                                         L"Fatma", L"Kemal"};
  static const wchar_t* const Family[] = {L"Kaya", L"Yılmaz", L"Demir", L"Çelik", L"Şahin", L"Aydın", L"Öztürk",
                                          L"Arslan", L"Doğan", L"Kılıç"};
  const Integer N = I % 100000;
  wchar_t B[64];
  std::swprintf(B, 64, L"%ls %ls %04d", First[N % 10], Family[(N / 10) % 10], int(N / 100));
  return B;
}

bool StepFilterForm(int Rounds) {
  const Integer Records = EnvCount("QAL_FILTERFORM_RECORDS", 1000000);
  std::printf("filterform: %d records, 100,000 distinct names; microseconds, median of rounds 2..%d\n",
              int(Records), Rounds);
  TBenchGrid G(0);
  TMemTableKv* Table = G.Table;
  Table->DisableControls();
  for (Integer I = 0; I < Records; ++I)
    Table->AppendRecord({I + 1, String(FilterFormName(I)), String(L"İstanbul")});
  Table->First();
  Table->EnableControls();
  TDBGridKv* Grid = G.Grid;
  for (const wchar_t* F : {L"ID", L"NAME", L"CITY"}) Grid->GetColumns()->Add()->SetFieldName(F);
  Grid->GetSTFilter()->SetVisible(true);
  Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  G.Show();
  TColumnKv* Column = Grid->GetColumns()->GetColumn(1);

  // The reference's texts: the same 100,000 values, upper-cased once.
  std::vector<String> Upper;
  {
    std::vector<String> Names;
    for (Integer I = 0; I < 100000 && I < Records; ++I) Names.push_back(FilterFormName(I));
    std::sort(Names.begin(), Names.end());
    for (const String& N : Names) Upper.push_back(TextCaseUpperKv(N));
  }
  const String Typed = L"aya";
  TStepLine Open{"filterform opening"};
  std::vector<TStepLine> Keys;
  for (size_t K = 1; K <= Typed.size(); ++K) Keys.push_back(TStepLine{"filterform key " + std::to_string(K)});
  TDBGridFilterDropDownForm* Form = nullptr;
  for (int Round = 0; Round < Rounds; ++Round) {
    PumpBench();
    double T0 = NowUs();
    Grid->DropDownInTitleFilterList(Column);
    Form = dynamic_cast<TDBGridFilterDropDownForm*>(GetDBGridFilterDropDownForm());
    PumpBench();
    Open.Side.push_back(NowUs() - T0);
    Open.Reference.push_back(1e6);
    Open.Same = Open.Same && Form && Form->GetVisible() && Form->GetBaseList()->GetCount() == Integer(Upper.size());
    if (!Open.Same && Form)
      std::printf("  opening: visible %d, %d values\n", int(Form->GetVisible()), int(Form->GetBaseList()->GetCount()));
    for (size_t K = 1; K <= Typed.size() && Form; ++K) {
      const String Text = Typed.substr(0, K);
      Integer Listed = -1, Counted = -1;
      auto Type = [&] {
        PumpBench();
        double T = NowUs();
        // One typed character: the box holds the ones before it.
        SendMessageW(Form->GetSearchEdit()->GetHandle(), WM_CHAR, WPARAM(Text.back()), 1);
        Keys[K - 1].Side.push_back(NowUs() - T);
        Listed = Form->GetFilterList()->GetVisibleCount() - 1;
      };
      auto Loop = [&] {
        double T = NowUs();
        const String U = AnsiUpperCase(Text);
        Integer N = 0;
        for (const String& S : Upper)
          if (S.find(U) != String::npos) ++N;
        Keys[K - 1].Reference.push_back(NowUs() - T);
        Counted = N;
      };
      InTurn(Round, Type, Loop);
      if (Listed != Counted) std::printf("  key %d: listed %d, counted %d\n", int(K), int(Listed), int(Counted));
      Keys[K - 1].Same = Keys[K - 1].Same && Listed == Counted && Listed > 0;
    }
    if (Form) Form->bCancelClick(Form->bCancel);
  }
  Print(Open, "form", "goal 1 s", 1.0);
  bool Same = Open.Same;
  for (const TStepLine& L : Keys) {
    Print(L, "form", "loop", 2.0);
    const double Worst = *std::max_element(L.Side.begin() + (L.Side.size() > 1 ? 1 : 0), L.Side.end());
    std::printf("  %s: slowest of rounds 2..: %.1f us (goal <= 50000)\n", L.What.c_str(), Worst);
    Same = Same && L.Same;
  }
  return Same;
}

int RunBench(int argc, char** argv) {
  const Integer Records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  FrameworkStartup();
  MemTableDataKvStartup();
  DBGridKvStartup();
  std::printf("%d records, %d rounds\n", Records, Rounds);
  const char* Only = std::getenv("QAL_DIALOG_STEPS");
  const std::string Steps = Only && *Only ? Only : "find,columns,filterform";
  bool Ok = true;
  if (Steps.find("find") != std::string::npos) Ok = StepFind(Records, Rounds) && Ok;
  if (Steps.find("columns") != std::string::npos) Ok = StepColumns(Rounds) && Ok;
  if (Steps.find("filterform") != std::string::npos) Ok = StepFilterForm(Rounds) && Ok;
  DBGridKvShutdown();
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return Ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunBench(argc, argv);
  } catch (const Exception& E) {
    std::fprintf(stderr, "failed: %ls\n", E.Message().c_str());
    return 1;
  }
}
