// The table as a detail: filtering its own records (through the detail index or the filter),
// records delivered by the provider per master record, and both together.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/db/Params.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// Counts the records the detail condition is asked about.
class TCountingDetailKv : public TMemTableKv {
 public:
  explicit TCountingDetailKv(TComponent* AOwner) : TMemTableKv(AOwner) {}
  Integer Asked = 0;

 protected:
  bool DetailFilterAccepts(TMemoryRecordKv* Rec) override {
    ++Asked;
    return TMemTableKv::DetailFilterAccepts(Rec);
  }
};

// A provider whose parameters the driver fills from the master.
class TParamProviderKv : public TMemTableKv {
 public:
  explicit TParamProviderKv(TComponent* AOwner) : TMemTableKv(AOwner) {}
  TParams* PSGetParams() override { return GetParams(); }
};

// A master that can be put in the key-setting state.
class TKeyedMasterKv : public TMemTableKv {
 public:
  explicit TKeyedMasterKv(TComponent* AOwner) : TMemTableKv(AOwner) {}
  void SetKeyState(bool On) { SetState(On ? dsSetKey : dsBrowse); }
};

class MemTableMasterFixture : public ::testing::Test {
 protected:
  static constexpr Integer Masters = 50, PerMaster = 40;
  void SetUp() override {
    Master = std::make_unique<TKeyedMasterKv>(nullptr);
    Master->GetFieldDefs()->Add(L"ID", ftInteger);
    Master->CreateDataSet();
    for (Integer I = 1; I <= Masters; ++I) Master->AppendRecord({I});
    Master->AppendRecord({Masters});  // a second master record with the last value
    Master->First();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Master.get());
    Detail = std::make_unique<TCountingDetailKv>(nullptr);
    Detail->GetFieldDefs()->Add(L"MID", ftInteger);
    Detail->GetFieldDefs()->Add(L"N", ftInteger);
  }
  void TearDown() override {
    Detail.reset();
    Source.reset();
  }
  void FillDetail() {
    Detail->CreateDataSet();
    for (Integer I = 0; I < Masters * PerMaster; ++I) Detail->AppendRecord({I % Masters + 1, I});
  }
  // Made again and filled, with or without the index on the detail fields.
  void Refill(bool Indexed) {
    SetUp();
    if (Indexed) Detail->GetIndexDefs()->Add(L"ByMaster", L"MID", {});
    FillDetail();
  }
  void LinkToMaster() {
    Detail->SetDetailFields(L"MID");
    Detail->SetMasterFields(L"ID");
    Detail->SetMasterSource(Source.get());
  }
  // The detail's rows as MID values, checking each belongs to Id.
  Integer RowsOf(Integer Id) {
    Integer N = 0;
    for (Detail->First(); !Detail->Eof(); Detail->Next(), ++N)
      EXPECT_EQ(Detail->FieldByName(L"MID")->GetAsInteger(), Id);
    return N;
  }
  std::unique_ptr<TKeyedMasterKv> Master;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TCountingDetailKv> Detail;
};

// With and without an index on the detail fields the same records show; through the index a master
// scroll looks at the master's records only, whatever the table holds.
TEST_F(MemTableMasterFixture, OwnRecordsFollowTheMasterThroughTheIndexOrTheFilter) {
  for (bool Indexed : {true, false}) {
    SCOPED_TRACE(Indexed ? "indexed" : "filtered");
    Refill(Indexed);
    LinkToMaster();
    ASSERT_TRUE(Detail->GetDetailMode());
    EXPECT_EQ(RowsOf(1), PerMaster);
    Detail->Asked = 0;
    Master->Next();
    EXPECT_EQ(Detail->Asked, Indexed ? PerMaster : Masters * PerMaster);
    EXPECT_EQ(Detail->GetRecordCount(), PerMaster);
    EXPECT_EQ(RowsOf(2), PerMaster);
    Detail->SetSortOrder(L"N DESC");
    Master->MoveBy(5);
    Detail->First();
    EXPECT_EQ(Detail->FieldByName(L"N")->GetAsInteger(), Masters * (PerMaster - 1) + 6) << "the sort order holds";
    EXPECT_EQ(RowsOf(7), PerMaster);
    // The same values on the next master record: nothing is looked at again.
    Master->Last();
    Master->Prior();
    Detail->Asked = 0;
    Master->Next();
    EXPECT_EQ(Detail->Asked, 0);
    EXPECT_EQ(RowsOf(Masters), PerMaster);
    // The link gone: every record.
    Detail->SetMasterSource(nullptr);
    Master->First();
    EXPECT_EQ(Detail->GetRecordCount(), Masters * PerMaster);
    TearDown();
  }
}

// Through the index, a master's records show in the storage's order, whether the view is refiltered
// from the index alone (a master scroll) or made anew (a filter switched).
TEST_F(MemTableMasterFixture, DetailRowsKeepTheStorageOrderHoweverTheyAreMade) {
  Detail->GetIndexDefs()->Add(L"ByMaster", L"MID", {});
  FillDetail();
  Detail->SetDetailFields(L"MID");
  Detail->SetMasterFields(L"ID");
  Detail->SetMasterSource(Source.get());
  auto Ordered = [&] {
    std::vector<Integer> N;
    for (Detail->First(); !Detail->Eof(); Detail->Next()) N.push_back(Detail->FieldByName(L"N")->GetAsInteger());
    return N.size() == size_t(PerMaster) && std::is_sorted(N.begin(), N.end());
  };
  for (Integer Step = 0; Step < 4; ++Step) {
    EXPECT_TRUE(Ordered()) << "master " << Master->FieldByName(L"ID")->GetAsInteger();
    Detail->SetFiltered(true);  // made anew from the index's records
    EXPECT_TRUE(Ordered()) << "made anew, master " << Master->FieldByName(L"ID")->GetAsInteger();
    Detail->SetFiltered(false);
    Master->MoveBy(7);
  }
}

// A detail in the storage's order keeps nodes for its rows only, made again for each master
// (through the index or the filter); an order of its own makes a node for every record.
TEST_F(MemTableMasterFixture, ADetailInTheStoragesOrderKeepsNodesForItsRowsOnly) {
  for (bool Indexed : {true, false}) {
    SCOPED_TRACE(Indexed ? "indexed" : "filtered");
    Refill(Indexed);
    const Int64 EveryNode = Int64(sizeof(TMemRecViewKv)) * Masters * PerMaster;
    const Int64 Before = MemTablePoolBytesInUseKv();
    LinkToMaster();
    for (Integer Id = 1; Id <= 4; ++Id, Master->Next()) {
      EXPECT_EQ(RowsOf(Id), PerMaster);
      EXPECT_LT(MemTablePoolBytesInUseKv() - Before, EveryNode / 4) << "master " << Id;
    }
    Detail->SetSortOrder(L"N DESC");
    EXPECT_EQ(RowsOf(5), PerMaster);
    EXPECT_GE(MemTablePoolBytesInUseKv() - Before, EveryNode);
    TearDown();
  }
}

TEST_F(MemTableMasterFixture, NewDetailRecordsTakeTheMastersValuesBeforeOnNewRecord) {
  Detail->GetIndexDefs()->Add(L"ByMaster", L"MID", {});
  FillDetail();
  Detail->SetDetailFields(L"MID");
  Detail->SetMasterFields(L"ID");
  Detail->SetMasterSource(Source.get());
  Master->MoveBy(2);
  Variant Seen;
  Detail->SetOnNewRecord([&](TDataSet* D) { Seen = D->FieldByName(L"MID")->GetValue(); });
  Detail->Append();
  Detail->FieldByName(L"N")->SetAsInteger(-1);
  Detail->Post();
  EXPECT_EQ(Seen, Variant(3));
  EXPECT_EQ(RowsOf(3), PerMaster + 1);
  Master->Prior();
  EXPECT_EQ(RowsOf(2), PerMaster);
  Master->Next();
  EXPECT_EQ(RowsOf(3), PerMaster + 1) << "the new record is found through the index";
}

TEST_F(MemTableMasterFixture, ACircularMasterSourceIsRefused) {
  FillDetail();
  TDataSource Own(nullptr);
  Own.SetDataSet(Detail.get());
  try {
    Detail->SetMasterSource(&Own);
    FAIL() << "accepted its own source";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"Circular datalinks are not allowed");
  }
  EXPECT_EQ(Detail->GetMasterSource(), nullptr);
}

// The provider side: a provider table filtered by its MID parameter, counting the readers asked.
class MemTableMasterProviderFixture : public MemTableMasterFixture {
 protected:
  void SetUp() override {
    MemTableMasterFixture::SetUp();
    Provider = std::make_unique<TParamProviderKv>(nullptr);
    Provider->GetFieldDefs()->Add(L"MID", ftInteger);
    Provider->GetFieldDefs()->Add(L"N", ftInteger);
    Provider->CreateDataSet();
    for (Integer I = 0; I < 3 * 4; ++I) Provider->AppendRecord({I % 3 + 1, I});
    Provider->GetParams()->CreateParam(ftInteger, L"ID", ptInput);
    Driver = std::make_unique<TDataDriverKv>(nullptr);
    Driver->SetProviderDataSet(Provider.get());
    Driver->SetOnProduceDataReader([this](TDataDriverKv*, TDataSet*& Reader, bool& FreeOnEof) {
      ++Readers;
      Provider->SetFilter(L"MID = " + IntToStr(Provider->GetParams()->ParamByName(L"ID")->GetAsInteger()));
      Provider->SetFiltered(true);
      Provider->Open();
      Provider->First();
      Reader = Provider.get();
      FreeOnEof = false;
    });
    Detail->SetDataDriver(Driver.get());
    Detail->SetFetchAllOnOpen(true);
    Detail->SetMasterFields(L"ID");
    Detail->SetDetailFields(L"MID");
    Detail->SetMasterSource(Source.get());
  }
  void TearDown() override {
    Detail.reset();
    Driver.reset();
    MemTableMasterFixture::TearDown();
  }
  std::unique_ptr<TParamProviderKv> Provider;
  std::unique_ptr<TDataDriverKv> Driver;
  Integer Readers = 0;
};

TEST_F(MemTableMasterProviderFixture, OnProviderReadsTheMastersRecordsAnewForEachMasterValue) {
  Detail->SetMasterDetailSide(mdsOnProviderKv);
  Detail->Open();
  EXPECT_EQ(Readers, 1);
  EXPECT_EQ(RowsOf(1), 4);
  Master->Next();
  EXPECT_EQ(Readers, 2);
  EXPECT_EQ(RowsOf(2), 4);
  EXPECT_EQ(Detail->GetMemTableData()->GetRecordsList()->GetCount(), 4) << "only the current master's records";
  // A master setting a key is not followed.
  Master->SetKeyState(true);
  Master->DataEvent(deDataSetChange, 0);
  Master->SetKeyState(false);
  EXPECT_EQ(Readers, 2);
}

TEST_F(MemTableMasterProviderFixture, AClosedDetailIsNotOpenedByLinkingItToAMaster) {
  Detail->SetMasterDetailSide(mdsOnProviderKv);
  Detail->SetMasterSource(nullptr);
  for (const wchar_t* Name : {L"MID", L"N"}) {
    auto* F = new TIntegerField(Detail.get());
    F->SetFieldName(Name);
    F->SetDataSet(Detail.get());
  }
  Detail->SetMasterSource(Source.get());
  EXPECT_FALSE(Detail->GetActive());
  EXPECT_EQ(Readers, 0);
  Detail->Open();
  EXPECT_EQ(RowsOf(1), 4);
}

TEST_F(MemTableMasterProviderFixture, OnSelfAfterProviderAsksOncePerMasterValueAndKeepsWhatCame) {
  Detail->SetMasterDetailSide(mdsOnSelfAfterProviderKv);
  Detail->Open();
  EXPECT_EQ(Readers, 1);
  EXPECT_EQ(RowsOf(1), 4);
  Master->Next();
  EXPECT_EQ(Readers, 2);
  EXPECT_EQ(RowsOf(2), 4);
  Master->Prior();
  EXPECT_EQ(Readers, 2) << "a master value already visited is not asked for again";
  EXPECT_EQ(RowsOf(1), 4);
  EXPECT_EQ(Detail->GetMemTableData()->GetRecordsList()->GetCount(), 8);
  Detail->Close();
  Detail->Open();
  Master->Next();
  EXPECT_EQ(Readers, 4) << "closing forgets the values fetched";
}

}  // namespace
