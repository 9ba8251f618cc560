// A bar's lookup: display texts through the sorted cache and through the lookup dataset's Lookup,
// the cache following changes of the lookup data, the setup errors, a lookup taken from the bound
// lookup field, the in-memory table paths and the grid's UpdateData adding a text not in the list.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "framework/Clipbrd.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/axisgrid/MemTableFakeTestUtil.h"

using namespace axisgridtest;

namespace {

// A lookup table that counts its receivers and can send them a view event.
class TLookupTableDataSet : public TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  std::vector<TObject*> Receivers;
  Integer Registrations = 0, Unregistrations = 0;
  Integer Enters = 0, Leaves = 0;
  Integer EnteredRow = -2;
  void RegisterEventReceiver(TObject* O) override {
    ++Registrations;
    Receivers.push_back(O);
  }
  void UnregisterEventReceiver(TObject* O) override {
    ++Unregistrations;
    std::erase(Receivers, O);
  }
  void SendRowChanged() {
    for (TObject* O : std::vector<TObject*>(Receivers))
      if (auto* R = dynamic_cast<IMTEventReceiverKv*>(O)) R->MTViewEvent(0, mtRowChangedKv, -1);
  }
  // Reads view row RowNum by moving to it, as the grid's dataset would answer instantly.
  void InstantReadEnter(Integer RowNum) override {
    ++Enters;
    EnteredRow = RowNum;
    FSaved = GetRecNo();
    SetRecNo(RowNum + 1);
  }
  void InstantReadLeave() override {
    ++Leaves;
    SetRecNo(FSaved);
  }

 private:
  Integer FSaved = 0;
};

enum class TLookupKindTest { Array, Table };

// Master K1, K2 = (1, "A"), (1, "B"), (2, "Z"); lookup (1, "A", "Alpha"), (1, "B", "Beta"),
// (3, "C", "Işık"); the grid shows one stored bar on K1 with the column lookup "K1;K2" ->
// "LK1;LK2", display "TXT".
struct TLookupFixture {
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* Master;
  TArrayDataSet* LookupDS;
  TDataSource* Source;
  TTestAxisGridKv* Grid;
  TAxisBarKv* Bar = nullptr;

  explicit TLookupFixture(TLookupKindTest Kind = TLookupKindTest::Array, TLookupKindTest MasterKind = TLookupKindTest::Array)
      : Master(MasterKind == TLookupKindTest::Table ? new TLookupTableDataSet(Form.Form) : new TArrayDataSet(Form.Form)),
        LookupDS(Kind == TLookupKindTest::Table ? new TLookupTableDataSet(Form.Form) : new TArrayDataSet(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Grid(new TTestAxisGridKv(Form.Form)) {
    Master->GetFieldDefs()->Add(L"K1", ftInteger);
    Master->GetFieldDefs()->Add(L"K2", ftWideString, 10);
    Master->Open();
    Master->AppendRecord({1, L"A"});
    Master->AppendRecord({1, L"B"});
    Master->AppendRecord({2, L"Z"});
    Master->First();
    LookupDS->GetFieldDefs()->Add(L"LK1", ftInteger);
    LookupDS->GetFieldDefs()->Add(L"LK2", ftWideString, 10);
    LookupDS->GetFieldDefs()->Add(L"TXT", ftWideString, 20);
    LookupDS->Open();
    LookupDS->AppendRecord({3, L"C", L"Işık"});
    LookupDS->AppendRecord({1, L"B", L"Beta"});
    LookupDS->AppendRecord({1, L"A", L"Alpha"});
    LookupDS->First();
    Source->SetDataSet(Master);
    Grid->SetBorderStyle(bsNone);
    Grid->SetBounds(0, 0, 400, 200);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  // The column lookup on a stored bar over K1.
  TDBLookupDataKv* SetUp(const wchar_t* Keys = L"K1;K2", const wchar_t* LookupKeys = L"LK1;LK2") {
    Bar = Grid->GetAxisBars()->Add();
    Bar->SetFieldName(L"K1");
    TDBLookupDataKv* L = Bar->GetLookupParams();
    L->SetKeyFieldNames(Keys);
    L->SetLookupDataSet(LookupDS);
    L->SetLookupKeyFieldNames(LookupKeys);
    L->SetLookupDisplayFieldName(L"TXT");
    return L;
  }
  TLookupTableDataSet* Table() const { return dynamic_cast<TLookupTableDataSet*>(LookupDS); }
};

String LookupTextOf(const Variant& V) {
  if (VarIsEmpty(V)) return L"<unassigned>";
  if (VarIsNull(V)) return L"<null>";
  return VarToStr(V);
}

}  // namespace

TEST(DBLookupData, DisplayTextWithCacheOnAndOff) {
  struct TCase {
    Integer RecNo;
    bool Cache;
    const wchar_t* Text;
    const wchar_t* Value;
  };
  const TCase Cases[] = {
      {1, true, L"Alpha", L"Alpha"}, {2, true, L"Beta", L"Beta"}, {3, true, L"", L"<unassigned>"},
      {1, false, L"Alpha", L"Alpha"}, {2, false, L"Beta", L"Beta"}, {3, false, L"", L"<null>"},
  };
  for (const TCase& C : Cases) {
    TLookupFixture F;
    TDBLookupDataKv* L = F.SetUp();
    L->SetLookupCache(C.Cache);
    ASSERT_TRUE(L->GetLookupActive());
    EXPECT_EQ(F.Bar->GetBarType(), ctLookupField);
    F.LookupDS->SetRecNo(2);
    F.Master->SetRecNo(C.RecNo);
    EXPECT_EQ(F.Bar->DisplayText(), C.Text) << C.RecNo << C.Cache;
    Variant V;
    L->GetLookupValue(V);
    EXPECT_EQ(LookupTextOf(V), C.Value) << C.RecNo << C.Cache;
    // Neither path moves the lookup dataset.
    EXPECT_EQ(F.LookupDS->GetRecNo(), 2);
    EXPECT_FALSE(F.LookupDS->ControlsDisabled());
  }
}

TEST(DBLookupData, TurkishTextAndOneKeyField) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp(L"K1", L"LK1");
  F.Master->Edit();
  F.Master->FieldByName(L"K1")->SetAsInteger(3);
  F.Master->Post();
  EXPECT_EQ(F.Bar->DisplayText(), L"Işık");
  EXPECT_EQ(F.Bar->GetDropDownBoxListField(), L"TXT");
  L->SetLookupCache(false);
  EXPECT_EQ(F.Bar->DisplayText(), L"Işık");
}

TEST(DBLookupData, SetupErrors) {
  struct TCase {
    const char* Name;
    void (*Act)(TLookupFixture&);
    const wchar_t* Message;
  };
  const TCase Cases[] = {
      {"unknown display field", [](TLookupFixture& F) { F.Bar->GetLookupParams()->SetLookupDisplayFieldName(L"TXX"); },
       L"Field 'TXX' not found"},
      {"unknown key field", [](TLookupFixture& F) { F.Bar->GetLookupParams()->SetKeyFieldNames(L"K1;TXX"); },
       L"Field 'TXX' not found"},
      {"lookup on the grid's own dataset", [](TLookupFixture& F) { F.Bar->GetLookupParams()->SetLookupDataSet(F.Master); },
       L"Circular datalinks are not allowed"},
  };
  for (const TCase& C : Cases) {
    TLookupFixture F;
    F.SetUp();
    EXPECT_EQ(CaughtMessage([&] { C.Act(F); }), C.Message) << C.Name;
    // The painting path never raises after a failed setup.
    EXPECT_NO_THROW(F.Bar->DisplayText()) << C.Name;
  }
}

TEST(DBLookupData, ClosedLookupDataSetIsInactive) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp();
  ASSERT_TRUE(L->GetLookupActive());
  F.LookupDS->Close();
  EXPECT_FALSE(L->GetLookupActive());
  EXPECT_TRUE(L->LookupIsSetUp());
  Variant V = 5;
  L->GetLookupValue(V);
  EXPECT_TRUE(VarIsNull(V));
  F.LookupDS->Open();
  EXPECT_TRUE(L->GetLookupActive());
  EXPECT_EQ(F.Bar->DisplayText(), L"Alpha");
}

// The text the grid paints in row Row of the bar's column.
String PaintedText(TLookupFixture& F, Integer Row) {
  F.Grid->Painted.clear();
  F.Grid->Invalidate();
  F.Grid->Update();
  String Text = L"<not painted>";
  for (const TPaintedCell& C : F.Grid->Painted)
    if (C.Row == Row && C.Col == F.Bar->GetIndex()) Text = C.Text;
  return Text;
}

TEST(DBLookupData, CacheFollowsLookupChangesButNotScrolls) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp();
  F.Master->SetRecNo(3);  // (2, "Z"): not yet in the lookup table
  EXPECT_EQ(F.Bar->DisplayText(), L"");
  Integer Fills = L->GetCacheFillCount();
  EXPECT_EQ(F.Bar->DisplayText(), L"");
  F.LookupDS->Last();
  F.LookupDS->First();
  Application->ProcessMessages();
  EXPECT_EQ(F.Bar->DisplayText(), L"");
  EXPECT_EQ(L->GetCacheFillCount(), Fills) << "a scroll refilled the cache";
  F.LookupDS->AppendRecord({2, L"Z", L"Zeta"});
  EXPECT_TRUE(L->GetCacheStale());
  EXPECT_EQ(F.Bar->DisplayText(), L"Zeta");  // asked of the lookup dataset until the refill
  EXPECT_EQ(L->GetCacheFillCount(), Fills);
  Application->ProcessMessages();
  EXPECT_EQ(L->GetCacheFillCount(), Fills + 1);
  EXPECT_FALSE(L->GetCacheStale());
  EXPECT_EQ(F.Bar->DisplayText(), L"Zeta");
  // Renaming a key's text shows too, and so on the next paint.
  F.LookupDS->Edit();
  F.LookupDS->FieldByName(L"TXT")->SetAsString(L"Zeytin");
  F.LookupDS->Post();
  F.Form.Form->Show();
  EXPECT_EQ(PaintedText(F, 3), L"Zeytin");
}

// Painting reads the cache or asks Lookup: the lookup dataset never moves (no scroll event of
// its own fires) while cells are painted, and the refill waits for the grid's next message.
TEST(DBLookupData, PaintingNeverMovesTheLookupDataSet) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp();
  F.Form.Form->Show();
  Application->ProcessMessages();
  Integer Scrolls = 0;
  F.LookupDS->SetAfterScroll([&](TDataSet*) { ++Scrolls; });
  F.LookupDS->SetRecNo(2);
  Scrolls = 0;
  Integer Fills = L->GetCacheFillCount();
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    const wchar_t* Text;  // row 1 holds the key (1, "A")
  };
  const TCase Cases[] = {
      {"a record added", [&] { F.LookupDS->AppendRecord({2, L"Z", L"Zeta"}); }, L"Alpha"},
      {"a text edited and posted", [&] {
         F.LookupDS->SetRecNo(3);
         F.LookupDS->Edit();
         F.LookupDS->FieldByName(L"TXT")->SetAsString(L"Alfa");
         F.LookupDS->Post();
       }, L"Alfa"},
      // The record count stays and the controls heard nothing while it happened.
      {"an edit while the controls were disabled", [&] {
         F.LookupDS->DisableControls();
         F.LookupDS->SetRecNo(3);
         F.LookupDS->Edit();
         F.LookupDS->FieldByName(L"TXT")->SetAsString(L"Alef");
         F.LookupDS->Post();
         F.LookupDS->SetRecNo(2);
         F.LookupDS->EnableControls();
       }, L"Alef"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Change();
    ASSERT_TRUE(L->GetCacheStale());
    Integer RecNo = F.LookupDS->GetRecNo();
    Scrolls = 0;
    EXPECT_EQ(PaintedText(F, 1), C.Text);
    EXPECT_EQ(Scrolls, 0) << "painting moved the lookup dataset";
    EXPECT_EQ(F.LookupDS->GetRecNo(), RecNo);
    EXPECT_EQ(L->GetCacheFillCount(), Fills);
    Application->ProcessMessages();
    EXPECT_EQ(L->GetCacheFillCount(), ++Fills);
    EXPECT_FALSE(L->GetCacheStale());
    EXPECT_EQ(F.LookupDS->GetRecNo(), RecNo);
    EXPECT_EQ(PaintedText(F, 1), C.Text);
  }
}

TEST(DBLookupData, StaleCacheOfAClosedOrFreedLookupPaintsTheKey) {
  for (bool Free : {false, true}) {
    SCOPED_TRACE(Free ? "freed" : "closed");
    TLookupFixture F;
    F.SetUp();
    F.Form.Form->Show();
    Application->ProcessMessages();
    F.LookupDS->AppendRecord({2, L"Z", L"Zeta"});  // stale, the refill queued
    if (Free)
      delete F.LookupDS;
    else
      F.LookupDS->Close();
    EXPECT_EQ(PaintedText(F, 1), L"1");
    EXPECT_NO_THROW(Application->ProcessMessages());
    EXPECT_EQ(PaintedText(F, 1), L"1");
  }
}

TEST(DBLookupData, FailedFillFallsBackToLookup) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp();
  F.LookupDS->AppendRecord({2, L"Z", L"Zeta"});
  F.LookupDS->SetRecNo(2);
  Integer Scrolls = 0;
  F.LookupDS->SetAfterScroll([&](TDataSet*) {
    if (++Scrolls == 2) throw Exception(L"read failed");
  });
  Integer Fills = L->GetCacheFillCount();
  Application->ProcessMessages();  // the refill fails part way
  EXPECT_EQ(L->GetCacheFillCount(), Fills + 1);
  EXPECT_FALSE(L->GetCacheStale());
  F.Master->SetRecNo(2);
  EXPECT_EQ(F.Bar->DisplayText(), L"Beta");  // through Lookup: the partial pairs are dropped
  EXPECT_FALSE(F.LookupDS->ControlsDisabled());
  EXPECT_TRUE(F.LookupDS->GetActive());
  // The next change refills, and the cache answers again.
  F.LookupDS->SetAfterScroll(nullptr);
  F.LookupDS->AppendRecord({2, L"Y", L"Ypsilon"});
  Application->ProcessMessages();
  EXPECT_EQ(L->GetCacheFillCount(), Fills + 2);
  EXPECT_FALSE(L->GetCacheStale());
  EXPECT_EQ(F.Bar->DisplayText(), L"Beta");
}

TEST(DBLookupData, MismatchedKeyCountsNeverRaiseWhilePainting) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp(L"K1", L"LK1;LK2");
  EXPECT_FALSE(L->GetLookupActive());
  // The bar shows its own field instead.
  EXPECT_NO_THROW(EXPECT_EQ(F.Bar->DisplayText(), L"1"));
}

TEST(LookupList, SortedSearchFindsFirstOfEqualKeysAndNull) {
  TLookupListKv List;
  List.Add(3, L"three");
  List.Add(Null, L"none");
  List.Add(1, L"one");
  List.Add(3, L"three again");
  List.Add(2, L"two");
  List.SortData();
  EXPECT_EQ(VarToStr(List.ValueOfKey(3)), L"three");
  EXPECT_EQ(VarToStr(List.ValueOfKey(Null)), L"none");
  EXPECT_EQ(VarToStr(List.ValueOfKey(2)), L"two");
  EXPECT_TRUE(VarIsEmpty(List.ValueOfKey(4)));
  EXPECT_TRUE(VarIsEmpty(List.ValueOfKey(0)));
}

TEST(LookupList, IntegerKeysAnswerKeysOfOtherKinds) {
  TLookupListKv List;
  for (Integer K : {5, -3, 40, 7, 5}) List.Add(K, K * 10 + (K == 5 && List.GetCount() > 0 ? 1 : 0));
  List.SortData();
  EXPECT_EQ(List.ValueOfKey(5), Variant(50));
  EXPECT_EQ(List.ValueOfKey(Variant(Int64(-3))), Variant(-30));
  EXPECT_EQ(List.ValueOfKey(7.0), Variant(70));
  EXPECT_TRUE(VarIsEmpty(List.ValueOfKey(Null)));
  EXPECT_TRUE(VarIsEmpty(List.ValueOfKey(41)));
  TLookupListKv Texts;
  for (const wchar_t* K : {L"Şeker", L"Elma", L"Işık"}) Texts.Add(K, String(K) + L"!");
  Texts.SortData();
  for (const wchar_t* K : {L"Şeker", L"Elma", L"Işık"}) EXPECT_EQ(VarToStr(Texts.ValueOfKey(K)), String(K) + L"!");
  EXPECT_TRUE(VarIsEmpty(Texts.ValueOfKey(L"ışık")));
}

TEST(LookupList, KeysThatCannotBeCompared) {
  TLookupListKv List;
  List.Add(VarArrayOf({1, L"A"}), L"Alpha");
  List.Add(VarArrayOf({1, L"B"}), L"Beta");
  List.SortData();
  EXPECT_EQ(VarToStr(List.ValueOfKey(VarArrayOf({1, L"B"}))), L"Beta");
  EXPECT_EQ(CaughtMessage([&] { List.ValueOfKey(1); }), L"TMTIndexKv.FindKeyValueIndex: values is not comparable.");
  Variant V = 7;
  EXPECT_FALSE(List.FindValue(1, V));
  EXPECT_TRUE(VarIsEmpty(V));
}

TEST(LookupList, ManyRecordsInRandomOrder) {
  TLookupListKv List;
  const Integer N = 200000;
  for (Integer I = 0; I < N; ++I) {
    Integer K = Integer((int64_t(I) * 7919) % N);  // a permutation of 0..N-1
    List.Add(K, K * 2);
  }
  List.SortData();
  for (Integer K : {0, 1, N / 2, N - 1}) EXPECT_EQ(List.ValueOfKey(K), Variant(K * 2));
  EXPECT_TRUE(VarIsEmpty(List.ValueOfKey(N)));
}

// Large lists take the radix path: equal keys must still answer the first added, across the
// whole Int64 range, and adding after a sort must not disturb the next sort.
TEST(LookupList, LargeListsFindTheFirstOfEqualKeys) {
  struct TCase {
    const char* Name;
    std::vector<Int64> Pool;
  };
  const Int64 Lo = std::numeric_limits<Int64>::min(), Hi = std::numeric_limits<Int64>::max();
  const TCase Cases[] = {
      {"few values, many repeats", {3, -1, 0, 7, 2}},
      {"both ends of the range", {Lo, Hi, 0, -1, 1, Lo + 1, Hi - 1}},
      {"wide spread", {Int64(1) << 40, -(Int64(1) << 35), 123456789, -5, 99}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::mt19937 Rng(7);
    std::map<Int64, Integer> First;
    TLookupListKv List;
    auto AddSome = [&](Integer Count) {
      for (Integer I = 0; I < Count; ++I) {
        Int64 K = C.Pool[Rng() % C.Pool.size()];
        Integer Pos = List.GetCount();
        First.emplace(K, Pos);
        List.Add(Variant(K), Pos);
      }
    };
    AddSome(6000);
    List.SortData();
    for (auto [K, Pos] : First) EXPECT_EQ(List.ValueOfKey(Variant(K)), Variant(Pos));
    AddSome(3000);
    List.SortData();
    for (auto [K, Pos] : First) EXPECT_EQ(List.ValueOfKey(Variant(K)), Variant(Pos));
    EXPECT_TRUE(VarIsEmpty(List.ValueOfKey(Variant(Int64(42)))));
  }
}

TEST(DBLookupData, LookupFieldDefinesTheLookup) {
  ctltest::TFormHolder Form{600, 400};
  TLookupFixture Base;  // only for its lookup table
  auto* M = new TArrayDataSet(Form.Form);
  M->GetFieldDefs()->Add(L"K1", ftInteger);
  M->GetFieldDefs()->Add(L"K2", ftWideString, 10);
  for (TFieldDef* D : M->GetFieldDefList()) D->CreateField(M);
  auto* LF = new TWideStringField(M);
  LF->SetFieldName(L"LTXT");
  LF->SetFieldKind(fkLookup);
  LF->SetKeyFields(L"K1;K2");
  LF->SetLookupDataSet(Base.LookupDS);
  LF->SetLookupKeyFields(L"LK1;LK2");
  LF->SetLookupResultField(L"TXT");
  LF->SetDataSet(M);
  M->Open();
  M->AppendRecord({1, L"B"});
  auto* S = new TDataSource(Form.Form);
  S->SetDataSet(M);
  auto* G = new TTestAxisGridKv(Form.Form);
  G->SetParent(Form.Form);
  G->SetDataSource(S);
  TAxisBarKv* Bar = G->GetAxisBars()->Add();
  Bar->SetFieldName(L"LTXT");
  Bar->GetField();
  TDBLookupDataKv* L = Bar->GetLookupParams();
  EXPECT_TRUE(L->GetLookupInDataField());
  EXPECT_EQ(L->GetKeyFieldNames(), L"K1;K2");
  EXPECT_EQ(L->GetLookupKeyFieldNames(), L"LK1;LK2");
  EXPECT_EQ(L->GetLookupDisplayFieldName(), L"TXT");
  EXPECT_EQ(L->GetLookupDataSet(), Base.LookupDS);
  EXPECT_EQ(L->GetKeyFieldsArr().size(), 2u);
  EXPECT_EQ(L->GetLookupKeyFields().size(), 2u);
  EXPECT_EQ(L->GetLookupDisplayField(), Base.LookupDS->FieldByName(L"TXT"));
  EXPECT_TRUE(L->GetLookupActive());
  EXPECT_EQ(Bar->DisplayText(), L"Beta");
  // Editable through its key fields: a lookup field holds no data of its own.
  EXPECT_TRUE(Bar->CanModify(false));
  EXPECT_EQ(CaughtMessage([&] { L->SetLookupKeyFieldNames(L"LK1"); }), L"Property already defined by lookup field");
  EXPECT_EQ(CaughtMessage([&] { L->SetLookupDataSet(Base.Master); }), L"Property already defined by lookup field");
  delete G;
}

TEST(DBLookupData, TableEventsAndRegistration) {
  TLookupFixture F(TLookupKindTest::Table);
  TLookupTableDataSet* T = F.Table();
  TDBLookupDataKv* L = F.SetUp();
  EXPECT_EQ(T->Registrations, 1);
  ASSERT_EQ(T->Receivers.size(), 1u);
  EXPECT_EQ(F.Bar->DisplayText(), L"Alpha");
  Integer Fills = L->GetCacheFillCount();
  // A change the table reports without a dataset notice still refreshes the cache.
  F.LookupDS->DisableControls();
  F.LookupDS->SetRecNo(3);
  F.LookupDS->Edit();
  F.LookupDS->FieldByName(L"TXT")->SetAsString(L"Alfa");
  F.LookupDS->Post();
  T->SendRowChanged();
  F.LookupDS->EnableControls();
  EXPECT_EQ(F.Bar->DisplayText(), L"Alfa");
  Application->ProcessMessages();
  EXPECT_GT(L->GetCacheFillCount(), Fills);
  L->SetLookupDataSet(nullptr);
  EXPECT_EQ(T->Unregistrations, 1);
  EXPECT_TRUE(T->Receivers.empty());
}

TEST(DBLookupData, ValueOfViewRow) {
  {
    TLookupFixture F(TLookupKindTest::Array, TLookupKindTest::Table);
    TDBLookupDataKv* L = F.SetUp();
    auto* T = dynamic_cast<TLookupTableDataSet*>(F.Master);
    Variant V;
    L->GetLookupValueOfRow(1, V);
    EXPECT_EQ(LookupTextOf(V), L"Beta");
    EXPECT_EQ(T->EnteredRow, 1);
    EXPECT_EQ(T->Enters, 1);
    EXPECT_EQ(T->Leaves, 1);
    EXPECT_EQ(F.Master->GetRecNo(), 1);
  }
  {
    TLookupFixture F;
    TDBLookupDataKv* L = F.SetUp();
    Variant V = L"stale";
    L->GetLookupValueOfRow(1, V);
    EXPECT_TRUE(VarIsNull(V));
  }
}

TEST(DBLookupData, GridUpdateDataAddsTextNotInList) {
  struct TCase {
    const char* Name;
    bool Accept;
    const wchar_t* Typed;
    const wchar_t* K2;  // nullptr: the key fields are cleared
    Integer Calls;
  };
  const TCase Cases[] = {
      {"in the list", true, L"beta", L"B", 0},
      {"added by the handler", true, L"Gamma", L"C", 1},
      {"refused", false, L"Gamma", nullptr, 1},
  };
  for (const TCase& C : Cases) {
    TLookupFixture F;
    F.SetUp();
    Integer Calls = 0;
    F.Bar->SetOnNotInList([&](TObject*, const String& Text, bool& Accept) {
      ++Calls;
      if (!C.Accept) return;
      F.LookupDS->AppendRecord({1, L"C", Text});
      Accept = true;
    });
    F.Master->First();
    F.Grid->SetSelectedIndex(F.Bar->GetIndex());
    F.Master->Edit();
    F.Grid->SetEditTextValue(C.Typed);
    F.Grid->SetEditKeyValue(Unassigned);
    F.Grid->GetDataLink()->Modified();
    F.Master->Post();
    // A text the user did not pick from the list leaves no key pointing at another record.
    if (C.K2)
      EXPECT_EQ(F.Master->FieldByName(L"K2")->GetAsString(), C.K2) << C.Name;
    else
      EXPECT_TRUE(F.Master->FieldByName(L"K2")->IsNull()) << C.Name;
    EXPECT_EQ(Calls, C.Calls) << C.Name;
  }
}

TEST(DBLookupData, FreedLookupTableIsDropped) {
  TLookupFixture F(TLookupKindTest::Table);
  TDBLookupDataKv* L = F.SetUp();
  EXPECT_EQ(F.Bar->DisplayText(), L"Alpha");
  delete F.LookupDS;
  EXPECT_FALSE(L->GetLookupActive());
  EXPECT_EQ(L->GetLookupDataSet(), nullptr);
  EXPECT_EQ(F.Bar->DisplayText(), L"1");
}

namespace {

// Master's K1 (its fields made) looks Places' TXT up by LK1, through a lookup field LTXT or through
// the bar's own lookup; a grid on Form shows it in one bar over a record of key Key.
TAxisBarKv* PlacesLookupBar(TForm* Form, TArrayDataSet* Master, TDataSet* Places, bool InField, Integer Key) {
  if (InField) {
    auto* LF = new TWideStringField(Master);
    LF->SetFieldName(L"LTXT");
    LF->SetSize(20);
    LF->SetFieldKind(fkLookup);
    LF->SetKeyFields(L"K1");
    LF->SetLookupDataSet(Places);
    LF->SetLookupKeyFields(L"LK1");
    LF->SetLookupResultField(L"TXT");
    LF->SetDataSet(Master);
  }
  Master->Open();
  Master->AppendRecord({Key});
  auto* Source = new TDataSource(Form);
  Source->SetDataSet(Master);
  auto* Grid = new TTestAxisGridKv(Form);
  Grid->SetParent(Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  TAxisBarKv* Bar = Grid->GetAxisBars()->Add();
  Bar->SetFieldName(InField ? L"LTXT" : L"K1");
  Bar->GetField();
  if (!InField) {
    TDBLookupDataKv* L = Bar->GetLookupParams();
    L->SetKeyFieldNames(L"K1");
    L->SetLookupDataSet(Places);
    L->SetLookupKeyFieldNames(L"LK1");
    L->SetLookupDisplayFieldName(L"TXT");
  }
  return Bar;
}

}  // namespace

// An in-memory table as the lookup dataset takes the lookup as its event receiver. A form frees
// its controls first, after marking the table as going, and the table still reports to its
// receivers while it closes: the grid's lookup must have left it. Freed first, the table is
// dropped by the lookup. Both for names set on the bar and for a lookup field.
TEST(DBLookupData, InMemoryLookupTableAndGridFreedInEitherOrder) {
  for (bool InField : {false, true})
    for (bool TableFirst : {false, true}) {
      SCOPED_TRACE(std::string(InField ? "lookup field" : "bar lookup") + (TableFirst ? ", table freed first" : ", form frees all"));
      ctltest::TFormHolder Form{600, 400};
      auto* Master = new TArrayDataSet(Form.Form);
      auto* Places = new TMemTableKv(Form.Form);
      Places->GetFieldDefs()->Add(L"LK1", ftInteger);
      Places->GetFieldDefs()->Add(L"TXT", ftWideString, 20);
      Places->CreateDataSet();
      Places->AppendRecord({1, L"Alpha"});
      Places->AppendRecord({2, L"Beta"});
      Master->GetFieldDefs()->Add(L"K1", ftInteger);
      for (TFieldDef* D : Master->GetFieldDefList()) D->CreateField(Master);
      TAxisBarKv* Bar = PlacesLookupBar(Form.Form, Master, Places, InField, 2);
      TDBLookupDataKv* L = Bar->GetLookupParams();
      ASSERT_TRUE(L->GetLookupActive());
      EXPECT_EQ(Bar->DisplayText(), L"Beta");
      // The table reports a change to the lookup, which refills from it.
      Integer Fills = L->GetCacheFillCount();
      Places->AppendRecord({3, L"Gamma"});
      Application->ProcessMessages();
      EXPECT_GT(L->GetCacheFillCount(), Fills);
      if (TableFirst) {
        delete Places;
        EXPECT_FALSE(L->GetLookupActive());
        if (!InField) {
          EXPECT_EQ(Bar->DisplayText(), L"2");
        }
      }
    }
}

TEST(DBLookupData, AssignCopiesTheColumnLookup) {
  TLookupFixture F;
  TDBLookupDataKv* L = F.SetUp();
  L->SetLookupCache(false);
  TAxisBarKv* Other = F.Grid->GetAxisBars()->Add();
  Other->SetFieldName(L"K2");
  Other->GetLookupParams()->Assign(L);
  TDBLookupDataKv* O = Other->GetLookupParams();
  EXPECT_EQ(O->GetKeyFieldNames(), L"K1;K2");
  EXPECT_EQ(O->GetLookupKeyFieldNames(), L"LK1;LK2");
  EXPECT_EQ(O->GetLookupDisplayFieldName(), L"TXT");
  EXPECT_EQ(O->GetLookupDataSet(), F.LookupDS);
  EXPECT_FALSE(O->GetLookupCache());
  EXPECT_EQ(Other->DisplayText(), L"Alpha");
}

// A text written to a lookup is found in the family's table without touching it: an edit of the
// list pending stays unposted, its cursor stays, none of its events fire. A name written exactly
// wins over one that differs in case, in the table and in another dataset; another dataset being
// edited is not posted: the write raises and the list stays in its edit.
TEST(DBLookupData, ATextIsFoundInTheListWithoutMovingOrPostingIt) {
  for (bool Table : {true, false}) {
    SCOPED_TRACE(Table ? "the family's table" : "another dataset");
    ctltest::TFormHolder Form{600, 400};
    auto* Master = new TArrayDataSet(Form.Form);
    Master->GetFieldDefs()->Add(L"K1", ftInteger);
    for (TFieldDef* D : Master->GetFieldDefList()) D->CreateField(Master);
    TDataSet* Places;
    if (Table) {
      auto* T = new TMemTableKv(Form.Form);
      T->GetFieldDefs()->Add(L"LK1", ftInteger);
      T->GetFieldDefs()->Add(L"TXT", ftWideString, 30);
      T->CreateDataSet();
      Places = T;
    } else {
      auto* A = new TArrayDataSet(Form.Form);
      A->GetFieldDefs()->Add(L"LK1", ftInteger);
      A->GetFieldDefs()->Add(L"TXT", ftWideString, 30);
      A->Open();
      Places = A;
    }
    Places->AppendRecord({1, L"ali"});
    Places->AppendRecord({2, L"Ali"});
    Places->AppendRecord({3, L"Gamma"});
    TAxisBarKv* Bar = PlacesLookupBar(Form.Form, Master, Places, false, 3);
    ASSERT_TRUE(Bar->GetLookupParams()->GetLookupActive());
    TField* Key = Master->FieldByName(L"K1");
    // Without case, by the user's pairs, the table's and another dataset's Locate alike: ALİ is
    // ali under a Turkish user, ALI under another.
    const wchar_t* const Capitals = SysLocale.PriLangID == 0x1F ? L"ALİ" : L"ALI";
    const struct {
      const wchar_t* Text;
      Integer Key;
    } Cases[] = {{L"Ali", 2}, {L"ali", 1}, {L"gamma", 3}, {Capitals, 1}};
    auto Write = [&](const wchar_t* Text) {
      ASSERT_TRUE(Bar->CanModify(true));
      Bar->SetValueAsText(Text);
    };
    for (const auto& C : Cases) {
      Write(C.Text);
      EXPECT_EQ(Key->GetAsInteger(), C.Key) << C.Text;
    }
    // The list being edited on Gamma.
    Integer Events = 0;
    const TDataSetNotifyEvent Count = [&](TDataSet*) { ++Events; };
    Places->SetBeforeScroll(Count);
    Places->SetAfterScroll(Count);
    Places->SetBeforePost(Count);
    ASSERT_TRUE(Places->Locate(L"LK1", 3, {}));
    Events = 0;
    Places->Edit();
    Places->FieldByName(L"TXT")->SetAsString(L"Gamma, being edited");
    if (Table) {
      Write(L"Ali");
      EXPECT_EQ(Key->GetAsInteger(), 2);
      Write(Capitals);
      EXPECT_EQ(Key->GetAsInteger(), 1);
    } else {
      EXPECT_THROW(Write(L"Ali"), EDatabaseError);
    }
    EXPECT_EQ(Places->GetState(), dsEdit);
    EXPECT_EQ(Places->FieldByName(L"TXT")->GetAsString(), L"Gamma, being edited");
    EXPECT_EQ(Places->FieldByName(L"LK1")->GetAsInteger(), 3);
    EXPECT_EQ(Events, 0);
    Places->Cancel();
    EXPECT_EQ(Places->FieldByName(L"TXT")->GetAsString(), L"Gamma") << "the edit was never stored";
    Places->SetBeforeScroll(nullptr);
    Places->SetAfterScroll(nullptr);
    Places->SetBeforePost(nullptr);
    Master->Cancel();
  }
}

// A text written to a lookup, by the program or by a paste, takes the key of the record whose
// whole name it is (case ignored; OnNotInList may add it first); a text no record holds raises
// and changes nothing; an empty text clears the key. A lookup field never reads a name its key
// does not hold. For a lookup of the bar and for a lookup field.
TEST(DBLookupData, ATextWrittenToALookupTakesItsKeyOrRaises) {
  enum THandler { None, Adds, Refuses };
  struct {
    const char* What;
    const wchar_t* Text;
    THandler Handler;
    bool Paste;
    const wchar_t* Key;  // "": Null
    const wchar_t* Shown;
    bool Raises;
  } const Cases[] = {
      {"a name", L"Beta", None, false, L"2", L"Beta", false},
      {"a name, case ignored", L"bETA", None, false, L"2", L"Beta", false},
      {"a name pasted", L"Alpha", None, true, L"1", L"Alpha", false},
      {"a name no record has", L"Ilgaz Balı", None, false, L"3", L"Gamma", true},
      {"a name no record has, pasted", L"Ilgaz Balı", None, true, L"3", L"Gamma", true},
      {"the start of a name", L"Bet", None, false, L"3", L"Gamma", true},
      {"added by OnNotInList", L"Ilgaz Balı", Adds, false, L"4", L"Ilgaz Balı", false},
      {"refused by OnNotInList", L"Ilgaz Balı", Refuses, false, L"3", L"Gamma", true},
      {"an empty text", L"", None, false, L"", L"", false},
  };
  for (bool InField : {false, true})
    for (const auto& C : Cases) {
      // A lookup field cannot be modified itself: the bar offers no paste of its own there (the
      // data grid's paste imports, DBGridKvImport's tests).
      if (InField && C.Paste) continue;
      SCOPED_TRACE(std::string(C.What) + (InField ? ", lookup field" : ", lookup of the bar"));
      ctltest::TFormHolder Form{600, 400};
      auto* Master = new TArrayDataSet(Form.Form);
      auto* Places = new TArrayDataSet(Form.Form);
      Places->GetFieldDefs()->Add(L"LK1", ftInteger);
      Places->GetFieldDefs()->Add(L"TXT", ftWideString, 20);
      Places->Open();
      Places->AppendRecord({1, L"Alpha"});
      Places->AppendRecord({2, L"Beta"});
      Places->AppendRecord({3, L"Gamma"});
      Master->GetFieldDefs()->Add(L"K1", ftInteger);
      for (TFieldDef* D : Master->GetFieldDefList()) D->CreateField(Master);
      TAxisBarKv* Bar = PlacesLookupBar(Form.Form, Master, Places, InField, 3);
      TField* Name = InField ? Master->FindField(L"LTXT") : nullptr;
      ASSERT_TRUE(Bar->GetLookupParams()->GetLookupActive());
      Integer Asked = 0;
      if (C.Handler != None)
        Bar->SetOnNotInList([&](TObject*, const String& Text, bool& Accept) {
          ++Asked;
          if (C.Handler == Refuses) return;
          Places->AppendRecord({4, Text});
          Accept = true;
        });
      ASSERT_TRUE(Bar->CanModify(true));
      String Error;
      try {
        if (C.Paste) {
          Clipboard()->SetAsText(C.Text);
          Bar->PasteValueFromClipboard();
        } else {
          Bar->SetValueAsText(C.Text);
        }
      } catch (const Exception& E) {
        Error = E.Message();
      }
      EXPECT_EQ(!Error.empty(), C.Raises) << std::string(Error.begin(), Error.end());
      if (C.Raises) {
        EXPECT_NE(Error.find(String(L"'") + C.Text + L"'"), String::npos);
      }
      EXPECT_EQ(Asked, C.Handler != None ? 1 : 0);
      TField* Key = Master->FieldByName(L"K1");
      EXPECT_EQ(Key->IsNull() ? String() : Key->GetAsString(), C.Key);
      EXPECT_EQ(Name ? Name->GetAsString() : Bar->DisplayText(), C.Shown);
      Master->Cancel();
    }
}
