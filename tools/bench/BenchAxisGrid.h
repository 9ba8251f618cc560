#pragma once
// The axis grid the cell benchmarks paint: its data link's window of records is the grid's rows
// below one title row; its bars come from a fixed column class and its lines from a fixed scheme.
// The six bars of the cell benchmark (ID, a Turkish name, an amount with a display format, a date,
// a key pick list and a check box over ID) are added by AddSixBenchBars.
#include <algorithm>
#include <memory>

#include "framework/Forms.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"

namespace benchaxisgrid {

constexpr Integer BenchW = 800, BenchH = 600, BenchColW = 133, BenchRowH = 20, BenchBars = 6;
constexpr Integer VisibleRows = (BenchH - BenchRowH) / BenchRowH;

class TBenchLineParamsKv : public TDBAxisGridLineParamsKv {
 public:
  explicit TBenchLineParamsKv(TCustomDBAxisGridKv* Grid) : TDBAxisGridLineParamsKv(Grid) {}
  bool DefaultDataHorzLines() override { return true; }
  bool DefaultDataVertLines() override { return true; }
  TDBGridLinesColorSchemeKv GetActualColorScheme() override { return glcsFlatKv; }
};

class TBenchColumnKv : public TBaseColumnKv {
  DECLARE_CLASS(TBenchColumnKv, TBaseColumnKv)
 public:
  explicit TBenchColumnKv(TCollection* Collection) : TBaseColumnKv(Collection) {}
  bool GetAutoFitColWidth() override { return false; }
  Integer GetWidth() override { return BenchColW; }
  Integer GetMinWidth() override { return 0; }
  Integer GetMaxWidth() override { return 0; }
  void SetAutoFitColWidth(bool) override {}
  void SetMaxWidth(Integer) override {}
  void SetMinWidth(Integer) override {}
  void SetWidth(Integer) override {}
};

// The data link's window of records is the grid's rows below one title row.
class TBenchAxisGridKv : public TCustomDBAxisGridKv {
  DECLARE_CLASS(TBenchAxisGridKv, TCustomDBAxisGridKv)

 public:
  explicit TBenchAxisGridKv(TComponent* AOwner) : TCustomDBAxisGridKv(AOwner), FTitleFont(std::make_unique<TFont>()) {
    SetFixedRowCount(1);
    SetFixedColCount(0);
  }
  Integer GetSelectedIndex() override { return GetCol(); }
  void SetSelectedIndex(Integer Value) override { SetCol(Value); }
  TFont* GetTitleFont() override { return FTitleFont.get(); }
  void SetTitleFont(TFont* Value) override { FTitleFont->Assign(Value); }
  void UpdatePlaceBoxListForCell(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box) override {
    if (ARow >= 1 && ACol < GetAxisBars()->GetCount())
      FillPlaceBoxListForCellRect(ACol, ARow, Box, GetAxisBars()->GetAxisBar(ACol));
    else
      Box->Clear();
  }
  void Sync() {
    TAxisGridDataLinkKv* Link = GetDataLink();
    SetColCount(std::max(1, GetAxisBars()->GetCount()));
    for (Integer I = 0; I < GetColCount(); ++I) SetColWidths(I, BenchColW);
    Link->SetBufferCount(VisibleRows);
    Integer Rows = Link->GetActive() ? Link->GetRecordCount() : 0;
    SetRowCount(1 + std::max(1, Rows));
  }

 protected:
  TGridAxisBarsKv* CreateAxisBars() override { return new TBaseColumnsKv(this, TBenchColumnKv::StaticClass()); }
  TGridLineColorsKv* CreateGridLineColors() override { return new TBenchLineParamsKv(this); }
  void DataChanged() override {
    Sync();
    Invalidate();
  }
  void Scroll(Integer) override { Invalidate(); }
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override {
    TCanvas* C = GetCanvas();
    if (ARow == 0 || ACol >= GetAxisBars()->GetCount()) {
      C->GetBrush()->SetColor(clBtnFace);
      C->FillRect(ARect);
      if (ACol < GetAxisBars()->GetCount())
        C->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, GetAxisBars()->GetAxisBar(ACol)->GetFieldName());
      return;
    }
    TAxisGridDataLinkKv* Link = GetDataLink();
    if (ARow - 1 >= Link->GetRecordCount()) {
      C->GetBrush()->SetColor(clWindow);
      C->FillRect(ARect);
      return;
    }
    Integer Old = Link->GetActiveRecord();
    Link->SetActiveRecord(ARow - 1);
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(ACol);
    TAxisColCellParamsKv* P = GetColCellParams();
    Bar->FillColCellParams(P);
    P->SetState(State);
    P->SetCol(ACol);
    P->SetRow(ARow);
    P->FHighlight = P->FIsCellFilled = P->FDrawCellByThemes = P->FSuppressActiveCellColor = false;
    Bar->GetColCellParams(false, P);
    DefaultDrawDataCell(TGridCoord{ACol, ARow}, TGridCoord{ACol, ARow - 1}, Bar, ARect, P);
    Link->SetActiveRecord(Old);
  }

 private:
  std::unique_ptr<TFont> FTitleFont;
};


// The cell benchmark's six bars on the fields ID, NAME, AMOUNT and BORN.
inline void AddSixBenchBars(TGridAxisBarsKv* Bars) {
  // Bars added by hand replace the default ones, so the four field bars are added too.
  for (const wchar_t* Name : {L"ID", L"NAME", L"AMOUNT", L"BORN"}) Bars->Add()->SetFieldName(Name);
  Bars->GetAxisBar(2)->SetDisplayFormat(L"#,##0.00");
  TAxisBarKv* Pick = Bars->Add();
  Pick->SetFieldName(L"ID");
  for (Integer I = 1; I <= 5; ++I) {
    Pick->GetKeyList()->Add(IntToStr(I));
    Pick->GetPickList()->Add(String(L"Seçenek ") + IntToStr(I));
  }
  TAxisBarKv* Check = Bars->Add();
  Check->SetFieldName(L"ID");
  Check->SetCheckboxes(true);
}

}  // namespace benchaxisgrid
