// The data grid's search panel without case over an in-memory table of [records] records (four
// text columns of Turkish words and a number, one cell in a thousand holding a soft hyphen, ß, a
// combining accent or a letter outside the Turkish alphabet), against the road the panel took
// before it found runs that the user's comparison takes for the text: that road's cell test (the
// cell read unit by unit through the capitals) in a grid of its own over the same table. Steps:
// the search filter set ("kap", about one record in six) until the filtered count is known, and
// the panel's synchronous count of the cells holding the text. One round a process: the first
// round in fresh memory; the side first where [order] is 0, the reference first where it is 1.
// Prints a RESULT line per step (microseconds, rows or cells both sides found).
//   search_case_bench.exe [records] [order]
#include <cstdio>
#include <cstdlib>
#include <random>

#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/gridextras/DBGridKvAccessories.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchTiming.h"

namespace searchcasebench {

using namespace benchtiming;

const wchar_t* const Searched = L"kap";

// The grid with the panel's cell test as it was: the cell's units through the capitals table, the
// text upper-cased where a surrogate stands in either.
class TFormerRoadGrid : public TDBGridKv {
  DECLARE_CLASS(TFormerRoadGrid, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  bool CheckCellHitSearchPanelText(const String& Text, bool& Accept, const String& SearchText) override {
    Accept = false;
    if (Text.empty() && !SearchText.empty()) return false;
    const bool IgnoreCase = !GetSearchPanel()->GetCaseSensitive();
    if (IgnoreCase && SearchText != FUpperOf) {
      FUpper = TextCaseUpperKv(SearchText);
      FUpperOf = SearchText;
    }
    const String& Wanted = IgnoreCase ? FUpper : SearchText;
    if (!Wanted.empty() && !GetSearchPanel()->GetWholeWords()) {
      const Char* Table = TextCaseTableKv();
      if (!IgnoreCase || (!HasSurrogateKv(Text.data(), Text.size()) && !HasSurrogateKv(SearchText.data(), SearchText.size()))) {
        const size_t N = Wanted.size();
        if (N > Text.size()) return false;
        const size_t Last = GetSearchPanel()->GetCellBeginsWithMode() ? 0 : Text.size() - N;
        for (size_t At = 0; At <= Last && !Accept; ++At) {
          size_t K = 0;
          if (IgnoreCase)
            while (K < N && Table[Text[At + K]] == Wanted[K]) ++K;
          else
            while (K < N && Text[At + K] == Wanted[K]) ++K;
          Accept = K == N;
        }
        return Accept;
      }
    }
    const String Cell = IgnoreCase ? TextCaseUpperKv(Text) : Text;
    const Integer P = Pos(Wanted, Cell);
    Accept = GetSearchPanel()->GetCellBeginsWithMode() ? P == 1 : P > 0;
    return Accept;
  }

 private:
  String FUpper, FUpperOf;
};

TMemTableKv* MakeTable(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  const wchar_t* Names[] = {L"AD", L"SOYAD", L"SEHIR", L"NOT"};
  for (const wchar_t* N : Names) T->GetFieldDefs()->Add(N, ftWideString, 32);
  T->CreateDataSet();
  T->DisableControls();
  std::mt19937 Rng(4417);
  const wchar_t* Words[] = {L"elma", L"armut", L"İstanbul", L"Çorum", L"ağaç", L"kapı", L"yıldız", L"şeker",
                            L"Işık", L"Kayseri", L"çiçek", L"Ödemiş", L"Muğla", L"ekmek", L"KAPAK", L"Sarıyer"};
  const wchar_t* Awkward[] = {L"Ko\u00ADop", L"Stra\u00DFe", L"e\u0301lan", L"Kapı\u200D", L"Caf\u00E9"};
  for (Integer I = 0; I < Records; ++I) {
    String Cells[4];
    for (String& C : Cells) {
      C = String(Words[Rng() % 16]) + L" " + Words[Rng() % 16] + L" " + IntToStr(Integer(Rng() % 1000));
      if (Rng() % 1000 == 0) C += String(L" ") + Awkward[Rng() % 5];
    }
    T->AppendRecord({Cells[0], Cells[1], Cells[2], Cells[3]});
  }
  T->First();
  T->EnableControls();
  return T;
}

TDBGridKv* MakeGrid(TForm* Form, TDataSet* Table, bool Former) {
  auto* Source = new TDataSource(Form);
  Source->SetDataSet(Table);
  TDBGridKv* Grid = Former ? TComponent::Create<TFormerRoadGrid>(Form) : new TDBGridKv(Form);
  Grid->SetParent(Form);
  Grid->SetBounds(0, 0, 780, 580);
  Grid->SetDataSource(Source);
  Grid->GetSearchPanel()->SetEnabled(true);
  return Grid;
}

// The search filter set and taken off; the rows it left, and its time in microseconds.
Integer Filter(TDBGridKv* Grid, TDataSet* Table, double& Us) {
  const double T0 = NowUs();
  Grid->SetSearchFilter(Searched);
  const Integer Rows = Table->GetRecordCount();
  Us = NowUs() - T0;
  Grid->CancelSearchFilter();
  return Rows;
}

// The panel's synchronous count of the cells holding the text.
Integer Count(TDBGridKv* Grid, double& Us) {
  Grid->GetSearchPanel()->SetSearchingText(Searched);
  auto* Panel = static_cast<TDBGridSearchPanelControlKv*>(Grid->GetSearchPanelControl());
  const double T0 = NowUs();
  Panel->UpdateFoundInfoNoThread();
  Us = NowUs() - T0;
  const Integer Cells = Panel->GetFoundCells();
  Grid->GetSearchPanel()->SetSearchingText(String());
  return Cells;
}

int Run(int argc, char** argv) {
  const Integer Records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const bool ReferenceFirst = argc > 2 && std::atoi(argv[2]) == 1;
  auto* Holder = new TComponent(nullptr);
  TMemTableKv* Table = MakeTable(Holder, Records);
  TForm* Form = NewBenchForm(800, 600);
  TDBGridKv* Side = MakeGrid(Form, Table, false);
  TDBGridKv* Reference = MakeGrid(Form, Table, true);
  Form->Show();
  PumpBench();
  double SideUs = 0, RefUs = 0;
  Integer SideN = 0, RefN = 0;
  auto Both = [&](auto&& Step) {
    if (ReferenceFirst) {
      RefN = Step(Reference, RefUs);
      SideN = Step(Side, SideUs);
    } else {
      SideN = Step(Side, SideUs);
      RefN = Step(Reference, RefUs);
    }
  };
  Both([&](TDBGridKv* G, double& Us) { return Filter(G, Table, Us); });
  std::printf("RESULT step=filter side=%.0f reference=%.0f side_rows=%d reference_rows=%d\n", SideUs, RefUs, SideN, RefN);
  Both([&](TDBGridKv* G, double& Us) { return Count(G, Us); });
  std::printf("RESULT step=count side=%.0f reference=%.0f side_rows=%d reference_rows=%d\n", SideUs, RefUs, SideN, RefN);
  std::fflush(stdout);
  delete Form;
  delete Holder;
  return 0;
}

}  // namespace searchcasebench

int main(int argc, char** argv) {
  FrameworkStartup();
  MemTableDataKvStartup();
  DBGridKvStartup();
  try {
    return searchcasebench::Run(argc, argv);
  } catch (const Exception& E) {
    std::fprintf(stderr, "failed: %ls\n", E.Message().c_str());
    return 1;
  }
}
