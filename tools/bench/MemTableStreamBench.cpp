// The in-memory table's stream and copy paths against the storage's own, in one run: SaveToStream
// and LoadFromStream (binary form) of a table of 1,000,000 records (by default) against the
// storage object's own WriteComponent and ReadComponent of the same records (read, as the table
// reads, into a storage object that holds as many records, which the read replaces), and
// LoadFromMemTableKv of all records into a second table against adding the same values through
// the records list (the storage's load step). Medians of five rounds and the ratios; the table's
// paths should stay within 1.1 times the storage's.
//   memtable_stream_bench [records]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/Classes.h"
#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

double StreamBenchSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double StreamBenchMedian(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

void StreamBenchFill(TMemTableDataKv* Data, Integer Count) {
  TMTDataStructKv* S = Data->GetDataStruct();
  S->BuildDataFieldForDef(L"ID", ftInteger, 0, 0);
  S->BuildDataFieldForDef(L"NAME", ftWideString, 20, 0);
  S->BuildDataFieldForDef(L"AMOUNT", ftFloat, 0, 0);
  S->BuildDataFieldForDef(L"WHEN", ftDateTime, 0, 0);
  TRecordsListKv* L = Data->GetRecordsList();
  for (Integer I = 0; I < Count; ++I) {
    TMemoryRecordKv* R = L->NewRecord();
    R->SetDataValue(0, dvvValueKv, I);
    R->SetDataValue(1, dvvValueKv, String(L"Name ") + IntToStr(I % 9973));
    R->SetDataValue(2, dvvValueKv, I * 0.5);
    R->SetDataValue(3, dvvValueKv, TDateTime(45000.0 + I % 1000));
    L->FetchRecord(R);
  }
}

// Seconds per master step over a detail of Count records, 1000 records per master value.
double StreamBenchMasterStep(Integer Count, bool Indexed, Integer Steps) {
  TMemTableKv Master(nullptr);
  Master.GetFieldDefs()->Add(L"ID", ftInteger);
  Master.CreateDataSet();
  Integer Masters = std::max<Integer>(1, Count / 1000);
  for (Integer I = 1; I <= Masters; ++I) Master.AppendRecord({I});
  Master.First();
  TDataSource Source(nullptr);
  Source.SetDataSet(&Master);
  TMemTableKv Detail(nullptr);
  Detail.GetFieldDefs()->Add(L"MID", ftInteger);
  Detail.GetFieldDefs()->Add(L"N", ftInteger);
  if (Indexed) Detail.GetIndexDefs()->Add(L"ByMaster", L"MID", {});
  Detail.CreateDataSet();
  TRecordsListKv* L = Detail.GetMemTableData()->GetRecordsList();
  L->BeginUpdate();
  for (Integer I = 0; I < Count; ++I) {
    TMemoryRecordKv* R = L->NewRecord();
    R->SetDataValue(0, dvvValueKv, I % Masters + 1);
    R->SetDataValue(1, dvvValueKv, I);
    L->FetchRecord(R);
  }
  L->EndUpdate();
  Detail.SetDetailFields(L"MID");
  Detail.SetMasterFields(L"ID");
  Detail.SetMasterSource(&Source);
  double T0 = StreamBenchSeconds();
  for (Integer I = 0; I < Steps; ++I) {
    if (Master.Eof()) Master.First();
    else Master.Next();
  }
  return (StreamBenchSeconds() - T0) / Steps;
}

}  // namespace

int main(int argc, char** argv) {
  Integer Count = argc > 1 ? Integer(std::atoi(argv[1])) : 1000000;
  MemTableDataKvStartup();
  TMemTableKv Table(nullptr);
  StreamBenchFill(Table.GetMemTableData(), Count);
  Table.Open();
  // Both writes store the structure and the records from the first round on.
  TMemTableDataKv* Stored = Table.GetMemTableData();
  Stored->SetStoreStructInStream(true);
  Stored->SetStoreRecordsInStream(true);
  // The storage's own read replaces the records it holds, as the table's load replaces the table's.
  TMemTableDataKv Plain(nullptr);
  {
    TMemoryStream First;
    First.WriteComponent(Stored);
    First.SetPosition(0);
    First.ReadComponent(&Plain);
  }
  std::vector<double> StoreW, TableW, StoreR, TableR, StoreL, TableL;
  for (Integer Round = 0; Round < 5; ++Round) {
    TMemoryStream A, B;
    double T0 = StreamBenchSeconds();
    A.WriteComponent(Table.GetMemTableData());
    double T1 = StreamBenchSeconds();
    Table.SaveToStream(&B, dfmBinaryKv);
    double T2 = StreamBenchSeconds();
    StoreW.push_back(T1 - T0);
    TableW.push_back(T2 - T1);
    A.SetPosition(0);
    double R0 = StreamBenchSeconds();
    A.ReadComponent(&Plain);
    StoreR.push_back(StreamBenchSeconds() - R0);
    B.SetPosition(0);
    double R1 = StreamBenchSeconds();
    Table.LoadFromStream(&B);
    TableR.push_back(StreamBenchSeconds() - R1);
    {
      TMemTableDataKv Loaded(nullptr);
      Loaded.GetDataStruct()->Assign(Table.GetMemTableData()->GetDataStruct());
      TRecordsListKv* Src = Table.GetMemTableData()->GetRecordsList();
      TRecordsListKv* L = Loaded.GetRecordsList();
      double L0 = StreamBenchSeconds();
      for (Integer I = 0; I < Src->GetCount(); ++I) {
        TMemoryRecordKv* R = L->NewRecord();
        for (Integer F = 0; F < 4; ++F) R->SetDataValue(F, dvvValueKv, Src->GetRec(I)->GetDataValue(F, dvvValueKv));
        L->FetchRecord(R);
      }
      StoreL.push_back(StreamBenchSeconds() - L0);
    }
    TMemTableKv Second(nullptr);
    double L1 = StreamBenchSeconds();
    Second.LoadFromMemTableKv(&Table, 0, lmCopy, {tloOpenOnLoad});
    TableL.push_back(StreamBenchSeconds() - L1);
  }
  auto Row = [](const char* Name, const std::vector<double>& Own, const std::vector<double>& Tbl) {
    double O = StreamBenchMedian(Own), T = StreamBenchMedian(Tbl);
    std::printf("%-34s storage %8.3f s   table %8.3f s   ratio %.2f\n", Name, O, T, T / O);
  };
  std::printf("%d records, medians of 5 rounds\n", int(Count));
  Row("write (binary)", StoreW, TableW);
  Row("read (binary)", StoreR, TableR);
  Row("load all records into a table", StoreL, TableL);
  double ByIndex = StreamBenchMasterStep(Count, true, 200), ByFilter = StreamBenchMasterStep(Count, false, 10);
  std::printf("%-34s index   %8.3f ms  filter %8.3f ms\n", "master step over the detail", ByIndex * 1000,
              ByFilter * 1000);
  return 0;
}
