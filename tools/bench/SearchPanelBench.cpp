// The search panel's hit count step of the grid accessories' benchmark (grid-accessories.sh, step
// "hitcount"): a TDBGridKv over an in-memory table of 1,000,000 rows (QAL_HITCOUNT_RECORDS) with
// four visible text columns, a find text matching about 1 % of the cells. The side is the count on
// the worker thread while this thread runs a message loop (hand-overs served, a probe message
// posted to itself every 10 ms); the reference is the panel's synchronous UpdateFoundInfoNoThread
// over the same rows. Printed: both times and totals, the largest gap between two probes handled
// (a probe is posted only between hand-overs, so a gap can span two of them) and the longest
// time one probe waited (what a posted message meets), the shortest
// time between interim totals, and how long a key-down posted to the find editor took to end a
// count. The loop leaves key-downs queued, as they are while a hand-over runs, so the count sees
// the key itself. The same figures follow for hand-overs of one row.
#include "tools/bench/SearchPanelBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchTiming.h"

// A namespace of its own: the bench's files compile as one unit beside other steps' helpers.
namespace searchpanelbench {

using namespace benchtiming;

constexpr UINT ProbeMessage = WM_APP + 71;
const wchar_t* const Needle = L"zqx";

// The panel, noting when each interim total arrived.
class TTimedPanel : public TDBGridSearchPanelControlKv {
  DECLARE_CLASS(TTimedPanel, TDBGridSearchPanelControlKv)
 public:
  using TDBGridSearchPanelControlKv::TDBGridSearchPanelControlKv;
  void SearchResultThreadUpdateHitCount(TObject* Sender) override {
    TDBGridSearchPanelControlKv::SearchResultThreadUpdateHitCount(Sender);
    Reports.push_back(NowUs());
  }
  std::vector<double> Reports;
};

// Four text columns; about one cell in a hundred holds the needle somewhere in its text.
TMemTableKv* MakeTable(TComponent* Owner, Integer Records, Integer& Expected) {
  auto* T = new TMemTableKv(Owner);
  const wchar_t* Names[] = {L"AD", L"SOYAD", L"SEHIR", L"NOT"};
  for (const wchar_t* N : Names) T->GetFieldDefs()->Add(N, ftWideString, 24);
  T->CreateDataSet();
  T->DisableControls();
  std::mt19937 Rng(9137);
  const wchar_t* Words[] = {L"elma", L"armut", L"İstanbul", L"Çorum", L"ağaç", L"kapı", L"yıldız", L"şeker"};
  Expected = 0;
  for (Integer I = 0; I < Records; ++I) {
    String Cells[4];
    for (String& C : Cells) {
      C = String(Words[Rng() % 8]) + L" " + Words[Rng() % 8] + L" " + IntToStr(Integer(Rng() % 1000));
      if (Rng() % 100 == 0) {
        C.insert(size_t(Rng() % C.size()), Needle);
        ++Expected;
      }
    }
    T->AppendRecord({Cells[0], Cells[1], Cells[2], Cells[3]});
  }
  T->First();
  T->EnableControls();
  return T;
}

struct TRun {
  double Time = 0;     // until the count ended, microseconds
  double MaxGap = 0;   // between two probe messages handled
  double MaxWait = 0;  // from a probe's post to its handling
  double MinReport = 0;  // between two interim totals (0: fewer than two)
  Integer Total = -1;
};

// Serves the count's hand-overs and this thread's messages (key-downs left queued) until the
// count ends; the probe posts itself every 10 ms. KeyAfterUs > 0 posts a key-down to Editor then.
TRun RunLoop(TTimedPanel* Panel, HWND Editor, double KeyAfterUs) {
  TRun R;
  TSearchResultThread* Thread = Panel->GetSearchResultThread();
  const double Start = NowUs();
  double NextProbe = Start, LastProbe = Start, PostedAt = Start, KeyAt = 0;
  const HANDLE Sync = reinterpret_cast<HANDLE>(SyncEvent());
  while (!Thread->GetFinished()) {
    MsgWaitForMultipleObjects(1, &Sync, FALSE, 1, QS_ALLPOSTMESSAGE);
    CheckSynchronize();
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, WM_KEYDOWN - 1, PM_REMOVE) ||
           PeekMessageW(&Msg, nullptr, WM_KEYDOWN + 1, 0xFFFFFFFF, PM_REMOVE)) {
      if (Msg.message == ProbeMessage && !Msg.hwnd) {
        const double Now = NowUs();
        R.MaxGap = std::max(R.MaxGap, Now - LastProbe);
        R.MaxWait = std::max(R.MaxWait, Now - PostedAt);
        LastProbe = Now;
        continue;
      }
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
    const double Now = NowUs();
    if (Now >= NextProbe) {
      PostThreadMessageW(GetCurrentThreadId(), ProbeMessage, 0, 0);
      PostedAt = Now;
      NextProbe = Now + 10000;
    }
    if (KeyAfterUs > 0 && !KeyAt && Now - Start >= KeyAfterUs) {
      // The count looks at the focused window's queue: the editor's, when it kept the focus.
      PostMessageW(GetFocus() ? GetFocus() : Editor, WM_KEYDOWN, 'A', 0);
      KeyAt = NowUs();
    }
  }
  Thread->WaitFor();  // its report of the end
  R.Time = NowUs() - (KeyAt ? KeyAt : Start);
  R.Total = Panel->GetFoundCells();
  for (size_t I = 1; I < Panel->Reports.size(); ++I) {
    const double D = Panel->Reports[I] - Panel->Reports[I - 1];
    R.MinReport = R.MinReport == 0 ? D : std::min(R.MinReport, D);
  }
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
  }
  return R;
}

bool Run(int Rounds) {
  const Integer Records = EnvCount("QAL_HITCOUNT_RECORDS", 1000000);
  std::printf("hitcount: a find text in about 1 %% of %d x 4 cells; ms, median of rounds 2..%d\n", Records, Rounds);
  const TDBGridSearchPanelControlFactory Saved = DBGridSearchPanelControlFactory;
  DBGridSearchPanelControlFactory = [](TCustomDBGridKv* Grid) -> TSearchPanelControlKv* {
    return TComponent::Create<TTimedPanel>(Grid);
  };
  auto* Holder = new TComponent(nullptr);
  Integer Expected = 0;
  TMemTableKv* Table = MakeTable(Holder, Records, Expected);
  TForm* Form = NewBenchForm(800, 600);
  auto* Source = new TDataSource(Form);
  Source->SetDataSet(Table);
  auto* Grid = new TDBGridKv(Form);
  Grid->SetParent(Form);
  Grid->SetBounds(0, 0, 780, 580);
  Grid->SetDataSource(Source);
  Grid->GetSearchPanel()->SetEnabled(true);
  Form->Show();
  PumpBench();
  auto* Panel = static_cast<TTimedPanel*>(Grid->GetSearchPanelControl());
  TWinControl* Editor = Panel->GetFindEditor();
  Editor->SetFocus();
  PumpBench();
  std::printf("  find editor focused: %s; visible columns %d\n", GetFocus() == Editor->GetHandle() ? "yes" : "no",
              Grid->GetVisibleColumns()->Count());
  Grid->GetSearchPanel()->SetSearchingText(Needle);

  bool Same = true;
  // QAL_HITCOUNT_SLICES=5000 or =0: only that slice (microseconds; 0 is one row per hand-over).
  std::vector<uint64_t> Slices{5000, 0};
  if (const char* V = std::getenv("QAL_HITCOUNT_SLICES"); V && *V) Slices = {uint64_t(std::atoll(V))};
  for (uint64_t Slice : Slices) {
    SetSearchResultSliceKv(Slice);
    // Hand-overs of one row take long over a million rows: fewer rounds.
    const int N = Slice ? Rounds : std::min(Rounds, 2);
    std::vector<double> Side, Ref, Gap, Wait, Report, Key;
    Integer SideTotal = -1, RefTotal = -1;
    for (int Round = 0; Round < N; ++Round) {
      InTurn(
          Round,
          [&] {
            Panel->Reports.clear();
            const double T0 = NowUs();
            Panel->UpdateFoundInfo();
            TRun R = RunLoop(Panel, Editor->GetHandle(), 0);
            Side.push_back((NowUs() - T0) / 1000);
            Gap.push_back(R.MaxGap / 1000);
            Wait.push_back(R.MaxWait / 1000);
            Report.push_back(R.MinReport / 1000);
            SideTotal = R.Total;
          },
          [&] {
            const double T0 = NowUs();
            Panel->UpdateFoundInfoNoThread();
            Ref.push_back((NowUs() - T0) / 1000);
            RefTotal = Panel->GetFoundCells();
          });
      // A key-down 300 ms into a count.
      Panel->Reports.clear();
      Panel->UpdateFoundInfo();
      TRun K = RunLoop(Panel, Editor->GetHandle(), 300000);
      Key.push_back(K.Total == -1 ? K.Time / 1000 : -1);
      PumpBench();
    }
    auto Later = [](const std::vector<double>& V) {
      return Median(std::vector<double>(V.begin() + (V.size() > 1 ? 1 : 0), V.end()));
    };
    const double S = Later(Side), R = Later(Ref);
    const bool Agree = SideTotal == RefTotal && RefTotal == Expected;
    Same = Same && Agree;
    std::printf("  %-16s | thread %9.1f | at once %9.1f | %5.2f (goal <= 1.25) | totals %d / %d / %d %s\n",
                Slice ? "slices of 5 ms" : "slices of 1 row", S, R, S / R, SideTotal, RefTotal, Expected,
                Agree ? "same" : "DIFFER");
    std::erase(Report, 0.0);  // counts with fewer than two reports
    char ReportText[32] = "n/a";
    if (!Report.empty()) std::snprintf(ReportText, sizeof ReportText, "%.1f", *std::min_element(Report.begin(), Report.end()));
    std::printf("  %-16s | largest probe gap %.1f ms (goal <= 50), longest wait of one probe %.1f ms | shortest report gap %s ms (goal >= 500) | "
                "key-down to end %.1f ms (goal <= 50; -1: the count ended first)\n",
                "", *std::max_element(Gap.begin(), Gap.end()), *std::max_element(Wait.begin(), Wait.end()),
                ReportText,
                Later(Key));
  }
  SetSearchResultSliceKv(5000);
  delete Form;
  delete Holder;
  DBGridSearchPanelControlFactory = Saved;
  PumpBench();
  return Same;
}

}  // namespace searchpanelbench

bool StepSearchPanelHitCount(int Rounds) { return searchpanelbench::Run(Rounds); }
