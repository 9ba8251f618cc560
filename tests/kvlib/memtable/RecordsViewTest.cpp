// The records view: a view kept incrementally through a random run of storage changes equals
// one refreshed from scratch, a view without nodes answers as one with nodes, the identity map
// answers as scans do, the row events of a change, notificators attached to the view, aborting
// and disabling the filter, and the aggregates.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "tests/framework/db/ArrayDataSet.h"

namespace {

class RecordsViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = new TMemTableDataKv(nullptr);
    Data->GetDataStruct()->BuildDataFieldForDef(L"ID", ftInteger, 0, 0);
    Data->GetDataStruct()->BuildDataFieldForDef(L"NAME", ftWideString, 20, 0);
    Data->GetDataStruct()->BuildDataFieldForDef(L"AMOUNT", ftInteger, 0, 0);
  }
  void TearDown() override {
    delete Data;
  }
  TRecordsListKv* List() const { return Data->GetRecordsList(); }
  TMemoryRecordKv* Add(Integer Id, const String& Name, const Variant& Amount, Integer At = -1) {
    TMemoryRecordKv* Rec = List()->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(Id));
    Rec->SetDataValue(1, dvvValueKv, Variant(Name));
    Rec->SetDataValue(2, dvvValueKv, Amount);
    if (At < 0) List()->AddRecord(Rec);
    else List()->InsertRecord(At, Rec);
    return Rec;
  }
  // The ids of the view's rows.
  static std::vector<Integer> Ids(TRecordsViewKv* V) {
    std::vector<Integer> R;
    for (Integer I = 0; I < V->Count(); ++I) R.push_back(V->Rec(I)->GetDataValue(0, dvvValueKv).AsInteger());
    return R;
  }
  // The view's row events written into Log, each with its record's id.
  static void LogEvents(TRecordsViewKv* V, std::vector<String>& Log) {
    V->SetOnViewDataEvent([&Log](TMemoryRecordKv* R, Integer Index, TRecordsListNotification A) {
      Log.push_back(IntToStr(Integer(A)) + L" " + IntToStr(Index) + L" " +
                    (R ? R->GetDataValue(0, dvvValueKv).AsString() : String(L"-")));
    });
    V->SetOnViewRecordMovedEvent([&Log](TMemoryRecordKv*, Integer Old, Integer New) {
      Log.push_back(L"moved " + IntToStr(Old) + L" " + IntToStr(New));
    });
  }
  static bool Even(TMemoryRecordKv* Rec, TMemRecViewKv*) {
    Variant A = Rec->GetDataValue(2, dvvValueKv);
    return !A.IsNull() && A.AsInteger() % 2 == 0;
  }
  TMemTableDataKv* Data = nullptr;
};

// The view a random run of adds, inserts, changes, moves and deletes leaves equals a fresh
// view's full refresh, and the identity map answers what scans of the lists answer. Without a
// filter, under cached updates (a deleted record leaves the rows and keeps its node), with the
// order set and cleared on the way and refreshes between: rows read as marks of the sorted list
// and rows on chunks of their own.
TEST_F(RecordsViewFixture, IncrementalViewEqualsAFullRefresh) {
  for (const wchar_t* Order : {L"", L"NAME", L"AMOUNT DESC; NAME"}) for (bool Filtered : {true, false}) {
    List()->Clear();
    List()->SetCachedUpdates(!Filtered);
    TRecordsViewKv V(nullptr);
    if (Filtered) V.SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv* N) { return Even(R, N); });
    V.SetMemTableData(Data);
    V.SetSortOrder(Order);
    std::mt19937 Rnd(47);
    const wchar_t* Names[] = {L"ılık", L"Irmak", L"inci", L"İnci", L"âşık", L"a-b", L"ab", L"Zeki"};
    Integer NextId = 1;
    for (Integer Step = 0; Step < 3000; ++Step) {
      Integer N = List()->GetCount();
      Integer What = N < 10 ? 0 : Integer(Rnd() % 10);
      Variant Amount = Rnd() % 7 == 0 ? Variant(Null) : Variant(Integer(Rnd() % 50));
      String Name = Names[Rnd() % std::size(Names)];
      Integer Pick = N > 0 ? Integer(Rnd() % N) : 0;
      // A record deleted under cached updates is neither changed nor deleted again.
      bool Gone = N > 0 && List()->GetRec(Pick)->GetUpdateStatus() == usDeleted;
      if (What <= 2) {
        Add(NextId++, Name, Amount, What == 0 || N == 0 ? -1 : Pick);
      } else if (What <= 5) {
        if (!Gone && Rnd() % 2) List()->SetValue(Pick, 2, Amount);
        else if (!Gone) List()->SetValue(Pick, 1, Variant(Name));
      } else if (What <= 7) {
        List()->Move(Pick, Integer(Rnd() % N));
      } else if (!Gone) {
        List()->DeleteRecord(Pick);
      }
      if (!Filtered && Step % 400 == 0) List()->MergeChangeLog();  // unmodified again: deletes mark
      if (Step % 700 == 350) V.RefreshFilteredRecsList(true);
      if (*Order == 0 && Step == 1000) V.SetSortOrder(L"AMOUNT");
      if (*Order == 0 && Step == 1200) V.SetSortOrder(L"");
      if (Step % 500 == 499 || Step == 2999) {
        TRecordsViewKv Fresh(nullptr);
        if (Filtered) Fresh.SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv* N) { return Even(R, N); });
        Fresh.SetMemTableData(Data);
        Fresh.SetSortOrder(Order);
        ASSERT_EQ(Ids(&V), Ids(&Fresh)) << "order '" << Order << "' filtered " << Filtered << " step " << Step;
        ASSERT_EQ(V.SortedListItemCount(), List()->GetCount());
        for (Integer I = 0; I < List()->GetCount(); ++I) {
          TMemoryRecordKv* R = List()->GetRec(I);
          Integer Scan = -1;
          for (Integer Row = 0; Row < V.Count(); ++Row)
            if (V.Rec(Row) == R) Scan = Row;
          ASSERT_EQ(V.IndexOfRec(R), Scan) << I;
          Integer SortedScan = -1;
          for (Integer S = 0; S < V.SortedListItemCount(); ++S)
            if (V.SortedListItem(S)->GetRec() == R) SortedScan = S;
          ASSERT_EQ(V.IndexOfSortedListRec(R), SortedScan) << I;
        }
      }
    }
  }
}

// A view of its own class keeps a node for every record: the same view without nodes (rows read
// from the storage while they are its records in order) must answer as it does.
class TNodedViewKv : public TRecordsViewKv {
 public:
  using TRecordsViewKv::TRecordsViewKv;
};

// Through a random run of appends, inserts, changes, moves and deletes (also under cached updates,
// whose deletions hide records), with a status filter, a filter and an order set and cleared and
// notifications disabled on the way, a view that goes without nodes where it can tells the same row
// events as one with nodes, shows the same rows and finds records and identities as it does; it
// keeps no node while its rows are the records, keeps the nodes it made until the whole list
// changes, and then gives back what they took. Filtered in the storage's order from there (and
// after a whole-list change), it keeps nodes for its rows only, through records entering and
// leaving the filter, statuses hiding them and an order (every record then in it without nodes),
// and disabled notifications that make the rest. As a detail table's view (rows chosen from a prefiltered source, the records of one key of
// an index, again for each master), it keeps nodes for the detail's rows only, with or without a
// filter of its own, through storage changes and whole-list changes; an order makes the rest, and
// the ranges are then chosen among the nodes.
TEST_F(RecordsViewFixture, RowsWithoutNodesAnswerAsNodes) {
  TRecordsViewKv Plain(nullptr);
  TNodedViewKv Noded(nullptr);
  std::vector<String> Logs[2];
  TRecordsViewKv* Views[2] = {&Plain, &Noded};
  for (int K = 0; K < 2; ++K) {
    LogEvents(Views[K], Logs[K]);
    Views[K]->SetMemTableData(Data);
  }
  // As the table's filter: it accepts every record while it is not wanted. A detail table's
  // filter accepts the records of its master's key.
  bool FilterOn = false, DetailOn = false;
  Integer Master = 0;
  auto OfMaster = [&Master](TMemoryRecordKv* R) { return R->GetDataValue(2, dvvValueKv).AsInteger() == Master; };
  for (TRecordsViewKv* V : Views)
    V->SetOnFilterRecord(
        [&](TMemoryRecordKv* R, TMemRecViewKv* N) { return (!FilterOn || Even(R, N)) && (!DetailOn || OfMaster(R)); },
        [&] { return FilterOn || DetailOn; });
  // The detail's candidates as its index gives them: the master's key, in the storage's order.
  std::vector<TMemoryRecordKv*> Candidates;
  auto FindCandidates = [&]() -> const std::vector<TMemoryRecordKv*>* {
    Candidates.clear();
    for (Integer I = 0; I < List()->GetCount(); ++I)
      if (OfMaster(List()->GetRec(I))) Candidates.push_back(List()->GetRec(I));
    return &Candidates;
  };
  auto NextMaster = [&] {
    Master = Master == 19 ? 25 : (Master + 7) % 20;  // 25: a master without details
    for (TRecordsViewKv* V : Views) V->RefilterRecs(*FindCandidates(), V->GetSortOrder().empty());
  };
  std::mt19937 Rnd(11);
  std::vector<UInt64> Gone;
  Integer NextId = 1;
  auto WholeListChange = [&] {
    List()->BeginUpdate();
    List()->EndUpdate();
  };
  for (Integer Step = 0; Step < 3000; ++Step) {
    SCOPED_TRACE(Step);
    Integer N = List()->GetCount(), Phase = Step % 1000;
    // While the views do not follow the storage, records only come (the nodes of gone ones would
    // be read).
    bool Disabled = (Phase >= 520 && Phase < 530) || (Phase >= 780 && Phase < 790);
    // Nodes for the rows only, or for every record (between them, either).
    bool Sparse = (Phase >= 350 && Phase < 400) || (Phase >= 600 && Phase < 740) || (Phase >= 750 && Phase < 780) ||
                  (Phase >= 790 && Phase < 850) || (Phase >= 900 && Phase < 965) || (Phase >= 990 && Phase < 999);
    bool Full = (Phase >= 520 && Phase < 530) || (Phase >= 965 && Phase < 990);
    // Every record a row in an order of the view's own: rows without nodes, in that order.
    // (Disabling the notifications gives it nodes.)
    bool Ordered = Phase >= 450 && Phase < 520;
    // Some records rows in that order: every record in it without nodes (its places follow edits).
    bool OrderedRows = Phase >= 760 && Phase < 770;
    Integer What = N < 20 || Disabled ? 0 : Integer(Rnd() % 12);
    Integer Pick = N > 0 ? Integer(Rnd() % N) : 0;
    bool Hidden = N > 0 && List()->GetRec(Pick)->GetUpdateStatus() == usDeleted;
    if (What <= 3) {
      Add(NextId++, L"n" + IntToStr(Integer(Rnd() % 9)), Variant(Integer(Rnd() % 20)), What == 0 ? Pick : -1);
    } else if (What <= 6 && !Hidden) {
      if (What == 4) List()->SetValue(Pick, 1, Variant(L"m" + IntToStr(Pick % 5)));
      else List()->SetValue(Pick, 2, Variant(Integer(Rnd() % 20)));
    } else if (What <= 8) {
      List()->Move(Pick, Integer(Rnd() % N));
    } else if (!Hidden) {
      UInt64 Id = List()->GetRec(Pick)->GetHashCode();
      List()->DeleteRecord(Pick);
      if (List()->GetCount() < N) Gone.push_back(Id);  // not only marked deleted
    }
    switch (Phase) {
      case 100: case 640: List()->SetCachedUpdates(true); break;
      // The records added since go, without a word of each: rows only have nodes then.
      case 660: List()->CancelUpdates(); break;
      case 200: case 720:
        List()->MergeChangeLog();
        List()->SetCachedUpdates(false);
        for (TRecordsViewKv* V : Views) V->RefreshFilteredRecsList(true);
        break;
      case 250: case 680: for (TRecordsViewKv* V : Views) V->SetStatusFilter({usUnmodified, usInserted}); break;
      case 300: case 700:
        for (TRecordsViewKv* V : Views) V->SetStatusFilter({usUnmodified, usModified, usInserted});
        break;
      case 350: case 400: case 600: case 740: case 750:
        FilterOn = Phase != 400 && Phase != 740;
        for (TRecordsViewKv* V : Views) V->RefreshFilteredRecsList(true);
        break;
      case 450: case 760: for (TRecordsViewKv* V : Views) V->SetSortOrder(L"NAME"); break;
      case 770: for (TRecordsViewKv* V : Views) V->SetSortOrder(L""); break;
      case 520: case 780: for (TRecordsViewKv* V : Views) V->InstantDisableFilter(); break;
      case 530: {
        for (TRecordsViewKv* V : Views) V->InstantEnableFilter();
        // A change of the whole list: the plain view's nodes go back to the pool.
        Int64 Before = MemTablePoolBytesInUseKv();
        WholeListChange();
        EXPECT_GE(Before - MemTablePoolBytesInUseKv(), Int64(sizeof(TMemRecViewKv)) * List()->GetCount());
        for (TRecordsViewKv* V : Views) V->SetSortOrder(L"");
        break;
      }
      case 775: case 820: WholeListChange(); break;
      case 790:
        for (TRecordsViewKv* V : Views) V->InstantEnableFilter();
        WholeListChange();
        break;
      case 850: {
        // The rows' nodes go back to the pool with the filter.
        Int64 Before = MemTablePoolBytesInUseKv();
        Integer Rows = Plain.Count();
        FilterOn = false;
        WholeListChange();
        EXPECT_GE(Before - MemTablePoolBytesInUseKv(), Int64(sizeof(TMemRecViewKv)) * Rows);
        break;
      }
      // A detail table: the first range through a refresh, the next ones chosen again (also with a
      // filter of its own, after a whole-list change, under an order and after it).
      case 900:
        DetailOn = true;
        for (TRecordsViewKv* V : Views) {
          V->SetOnGetPrefilteredList(FindCandidates);
          V->RefreshFilteredRecsList(true);
        }
        break;
      case 910: case 920: case 930: case 945: case 955: case 960: case 970: case 980: case 985: case 995: NextMaster(); break;
      case 940:
        FilterOn = true;
        for (TRecordsViewKv* V : Views) V->RefreshFilteredRecsList(true);
        break;
      case 950: case 990: WholeListChange(); break;
      case 965: for (TRecordsViewKv* V : Views) V->SetSortOrder(L"NAME"); break;
      case 975: for (TRecordsViewKv* V : Views) V->SetSortOrder(L""); break;
      case 999:
        FilterOn = DetailOn = false;
        for (TRecordsViewKv* V : Views) V->SetOnGetPrefilteredList(nullptr);
        WholeListChange();
        break;
    }
    ASSERT_EQ(Logs[0], Logs[1]);
    Logs[0].clear();
    Logs[1].clear();
    // Rows without nodes while they are every record (in the storage's order or the view's), with
    // no filter, until something asks for nodes; kept then until the whole list changes.
    if (Phase < 100 || (Phase >= 400 && Phase < 450) || (Phase >= 530 && Phase < 600) || (Phase >= 740 && Phase < 750) ||
        (Phase >= 850 && Phase < 900) || Phase == 999 || Ordered) {
      ASSERT_FALSE(Plain.HasNodes());
    }
    if (Sparse || Full) {
      ASSERT_TRUE(Plain.HasNodes());
    }
    if (Disabled || (Step % 50 != 0 && Phase < 530 && !Ordered)) continue;
    ASSERT_EQ(Ids(&Plain), Ids(&Noded));
    ASSERT_EQ(Plain.SortedListItemCount(), Noded.SortedListItemCount());
    for (Integer I = 0; I < List()->GetCount(); ++I) {
      TMemoryRecordKv* R = List()->GetRec(I);
      ASSERT_EQ(Plain.IndexOfRec(R), Noded.IndexOfRec(R)) << I;
      // Rows in the view's order are its sorted list (the nodes' sorted list keeps the places of
      // the last sort, rows moved by edits since or not).
      if (Ordered) ASSERT_EQ(Plain.IndexOfSortedListRec(R), Plain.IndexOfRec(R)) << I;
      else if (OrderedRows) ASSERT_EQ(Plain.SortedListRec(Plain.IndexOfSortedListRec(R)), R) << I;
      else ASSERT_EQ(Plain.IndexOfSortedListRec(R), Noded.IndexOfSortedListRec(R)) << I;
      TMemRecViewKv* Node;
      ASSERT_EQ(Plain.RecOfRecId(R->GetHashCode(), Node), R) << I;
      if (!Plain.HasNodes()) ASSERT_EQ(Node, nullptr) << I;
      else if (Sparse) ASSERT_EQ(Node != nullptr, Plain.IndexOfRec(R) >= 0) << I;
      else if (Full) ASSERT_NE(Node, nullptr) << I;
      else ASSERT_TRUE(Node || Plain.IndexOfRec(R) < 0) << I;
    }
    TMemRecViewKv* Node;
    for (UInt64 Id : Gone) ASSERT_EQ(Plain.RecOfRecId(Id, Node), nullptr);
    ASSERT_EQ(Plain.IdentityMapFault(), L"");
    ASSERT_EQ(Noded.IdentityMapFault(), L"");
    for (Integer Row = 0; Row < Plain.Count(); ++Row) {
      TMemoryRecordKv* R = Plain.ReadRowRec(Row, Node);
      ASSERT_EQ(R, Noded.Rec(Row)) << Row;
      ASSERT_EQ(Node ? Node->GetRec() : R, R);
    }
  }
}

// Filtered in an order of its own, a view keeps nodes for its rows only and every record in the
// order without nodes. Through appends, inserts, changes of the ordered field and of the filtered
// one, moves (ties go by the storage's order), deletes (under cached updates too, with a status
// filter hiding records), the filter changed, the order changed and cleared, whole-list changes
// and disabled notifications, it tells the same row events as a view with a node for every record,
// shows the same rows, finds records and identities as it does, and keeps every record in the
// view's order; outside the disabled stretch only the rows have nodes.
TEST_F(RecordsViewFixture, RowsOfAFilterInAnOrderOfTheirOwnAnswerAsNodes) {
  TRecordsViewKv Plain(nullptr);
  TNodedViewKv Noded(nullptr);
  std::vector<String> Logs[2];
  TRecordsViewKv* Views[2] = {&Plain, &Noded};
  bool FilterOn = false;
  Integer Modulo = 2;
  for (int K = 0; K < 2; ++K) {
    LogEvents(Views[K], Logs[K]);
    Views[K]->SetMemTableData(Data);
    Views[K]->SetOnFilterRecord(
        [&](TMemoryRecordKv* R, TMemRecViewKv*) {
          Variant A = R->GetDataValue(2, dvvValueKv);
          return !FilterOn || (!A.IsNull() && A.AsInteger() % Modulo == 0);
        },
        [&] { return FilterOn; });
  }
  const wchar_t* Names[] = {L"ılık", L"Irmak", L"inci", L"İnci", L"Şule", L"şule", L"ab", L"Zeki", L""};
  std::mt19937 Rnd(1453);
  std::vector<UInt64> Gone;
  Integer NextId = 1;
  auto Refresh = [&] {
    for (TRecordsViewKv* V : Views) V->RefreshFilteredRecsList(true);
  };
  auto WholeListChange = [&] {
    List()->BeginUpdate();
    List()->EndUpdate();
  };
  for (Integer Step = 0; Step < 2400; ++Step) {
    SCOPED_TRACE(Step);
    Integer N = List()->GetCount(), Phase = Step % 800;
    bool Disabled = Phase >= 500 && Phase < 510;
    Integer What = N < 20 || Disabled ? 0 : Integer(Rnd() % 12);
    Integer Pick = N > 0 ? Integer(Rnd() % N) : 0;
    bool Hidden = N > 0 && List()->GetRec(Pick)->GetUpdateStatus() == usDeleted;
    Variant Amount = Rnd() % 9 == 0 ? Variant(Null) : Variant(Integer(Rnd() % 30));
    String Name = Names[Rnd() % std::size(Names)];
    if (What <= 3) {
      Add(NextId++, Name, Amount, What == 0 || N == 0 ? -1 : Pick);
    } else if (What <= 6 && !Hidden) {
      if (What == 4) List()->SetValue(Pick, 1, Variant(Name));
      else List()->SetValue(Pick, 2, Amount);
    } else if (What <= 8) {
      List()->Move(Pick, Integer(Rnd() % N));
    } else if (!Hidden) {
      UInt64 Id = List()->GetRec(Pick)->GetHashCode();
      List()->DeleteRecord(Pick);
      if (List()->GetCount() < N) Gone.push_back(Id);
    }
    switch (Phase) {
      case 0: for (TRecordsViewKv* V : Views) V->SetSortOrder(L"NAME"); break;
      case 20: case 750: FilterOn = true; Refresh(); break;
      case 150: Modulo = 3; Refresh(); break;
      case 250: for (TRecordsViewKv* V : Views) V->SetSortOrder(L"AMOUNT DESC; NAME"); break;
      case 300: List()->SetCachedUpdates(true); break;
      case 350: for (TRecordsViewKv* V : Views) V->SetStatusFilter({usUnmodified, usInserted}); break;
      case 400:
        for (TRecordsViewKv* V : Views) V->SetStatusFilter({usUnmodified, usModified, usInserted});
        List()->MergeChangeLog();
        List()->SetCachedUpdates(false);
        Modulo = 2;
        Refresh();
        break;
      case 450: case 510: WholeListChange(); break;
      case 500: for (TRecordsViewKv* V : Views) V->InstantDisableFilter(); break;
      case 509: for (TRecordsViewKv* V : Views) V->InstantEnableFilter(); break;
      case 600: for (TRecordsViewKv* V : Views) V->SetSortOrder(L""); break;
      case 650: for (TRecordsViewKv* V : Views) V->SetSortOrder(L"NAME"); break;
      case 700: FilterOn = false; Refresh(); break;
      case 799: FilterOn = false; for (TRecordsViewKv* V : Views) V->SetSortOrder(L""); break;
    }
    ASSERT_EQ(Logs[0], Logs[1]);
    Logs[0].clear();
    Logs[1].clear();
    if (Disabled || (Step % 7 != 0 && Phase != 0)) continue;
    ASSERT_EQ(Ids(&Plain), Ids(&Noded));
    ASSERT_EQ(Plain.SortedListItemCount(), List()->GetCount());
    // Only the rows have nodes while the filter chooses them, in an order or not.
    const bool RowsOnly = FilterOn && Phase > 20 && (Phase < 500 || Phase >= 510);
    for (Integer I = 0; I < List()->GetCount(); ++I) {
      TMemoryRecordKv* R = List()->GetRec(I);
      ASSERT_EQ(Plain.IndexOfRec(R), Noded.IndexOfRec(R)) << I;
      Integer Sorted = Plain.IndexOfSortedListRec(R);
      ASSERT_EQ(Plain.SortedListRec(Sorted), R) << I;
      TMemRecViewKv* Node;
      ASSERT_EQ(Plain.RecOfRecId(R->GetHashCode(), Node), R) << I;
      if (RowsOnly) {
        ASSERT_EQ(Node != nullptr, Plain.IndexOfRec(R) >= 0) << I;
      }
      if (Node) {
        ASSERT_EQ(Node->GetInSortedListIndex(), Sorted) << I;
      }
    }
    // The sorted list holds every record in the view's order, ties by the storage's.
    if (!Plain.GetSortOrder().empty() && RowsOnly) {
      for (Integer S = 1; S < Plain.SortedListItemCount(); ++S) {
        ASSERT_LT(Plain.CompareViewRecords(Plain.SortedListRec(S - 1), Plain.SortedListRec(S)), 0) << S;
      }
    }
    TMemRecViewKv* Node;
    for (UInt64 Id : Gone) ASSERT_EQ(Plain.RecOfRecId(Id, Node), nullptr);
    ASSERT_EQ(Plain.IdentityMapFault(), L"");
    ASSERT_EQ(Noded.IdentityMapFault(), L"");
    for (Integer Row = 0; Row < Plain.Count(); ++Row) {
      TMemoryRecordKv* R = Plain.ReadRowRec(Row, Node);
      ASSERT_EQ(R, Noded.Rec(Row)) << Row;
      ASSERT_EQ(Node ? Node->GetRec() : R, R);
    }
  }
}

// The chunked node list against a plain vector: inserts that split chunks, appends that start new
// ones, deletes that empty them, and every node's position (kept in the node, or beside its lookup
// values once it has them).
TEST(MemTableNodeList, PositionsFollowInsertsAndDeletes) {
  TRecordsViewKv V(nullptr);
  std::vector<std::unique_ptr<TMemRecViewKv>> Owned, More;
  for (Integer I = 0; I < 3000; ++I) Owned.push_back(std::make_unique<TMemRecViewKv>(nullptr));
  for (Integer I = 0; I < 700; ++I) More.push_back(std::make_unique<TMemRecViewKv>(nullptr));
  TMTNodeListKv L(&V, 0);
  std::vector<TMemRecViewKv*> Model;
  std::mt19937 Rnd(7);
  auto Check = [&] {
    ASSERT_EQ(L.Count(), Integer(Model.size()));
    for (size_t I = 0; I < Model.size(); ++I) {
      ASSERT_EQ(L.Get(Integer(I)), Model[I]) << I;
      ASSERT_EQ(L.IndexOf(Model[I]), Integer(I)) << I;
      ASSERT_EQ(Model[I]->GetRecordsView(), &V) << I;  // found through the node's chunk
    }
    // Backwards and by leaps, from whatever chunk the last read left behind.
    for (size_t I = Model.size(); I-- > 0;) ASSERT_EQ(L.Get(Integer(I)), Model[I]) << I;
    for (size_t I = 0; I < Model.size(); I += 1 + Rnd() % 700) ASSERT_EQ(L.Get(Integer(I)), Model[I]) << I;
  };
  for (auto& N : Owned) {
    Integer At = Rnd() % 3 == 0 ? Integer(Model.size()) : Integer(Rnd() % (Model.size() + 1));
    if (size_t(At) < Model.size()) {
      ASSERT_EQ(L.Get(At), Model[size_t(At)]);
    }
    L.Insert(At, N.get());
    Model.insert(Model.begin() + At, N.get());
    ASSERT_EQ(L.Get(At), N.get());
  }
  Check();
  L.Assign(Model);
  Check();
  // Nodes that come to keep lookup values keep their places there, through the moves that follow.
  for (size_t I = 0; I < Model.size(); I += 3) Model[I]->GetLookupBuffer().resize(2);
  Check();
  for (auto& N : More) {
    L.Append(N.get());
    Model.push_back(N.get());
  }
  Check();
  while (!Model.empty()) {
    // Deletes from one stretch first, so whole chunks empty.
    Integer At = Model.size() > 1000 ? Integer(Model.size() / 2) : Integer(Rnd() % Model.size());
    ASSERT_EQ(L.Get(At), Model[size_t(At)]);  // the chunk read last is the one that changes
    EXPECT_EQ(L.Delete(At), Model[size_t(At)]);
    EXPECT_FALSE(L.Contains(Model[size_t(At)]));
    EXPECT_EQ(Model[size_t(At)]->GetRecordsView(), nullptr);
    Model.erase(Model.begin() + At);
    if (size_t(At) < Model.size()) {
      ASSERT_EQ(L.Get(At), Model[size_t(At)]);
    }
    if (At > 0) {
      ASSERT_EQ(L.Get(At - 1), Model[size_t(At - 1)]);
    }
    if (Model.size() % 250 == 0) Check();
  }
  EXPECT_EQ(L.Get(0), nullptr);
  EXPECT_THROW(L.Delete(0), Exception);
}

// The records of a sorted view without nodes against a plain vector: inserts that split blocks,
// deletes that empty them, and every record's row and identity (through the map, whose deletes
// move later entries back), over records of a real storage. The map is made on demand: asked for
// at once; or after inserts and deletes made without it, by a lookup by record once a few were
// answered by scans (each checked), or by the first lookup by identity.
TEST_F(RecordsViewFixture, RecordOrderFollowsInsertsAndDeletes) {
  for (Integer I = 0; I < 4000; ++I) Add(I, L"r", Variant(I));
  enum TMode { AtOnce, ByRecord, ById };
  for (TMode Mode : {AtOnce, ByRecord, ById}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(Mode));
    std::vector<TMemoryRecordKv*> Pool;
    for (Integer I = 0; I < List()->GetCount(); ++I) Pool.push_back(List()->GetRec(I));
    std::mt19937 Rnd(5);
    std::shuffle(Pool.begin(), Pool.end(), Rnd);
    std::vector<TMemoryRecordKv*> Model(Pool.begin(), Pool.begin() + 1500), Out(Pool.begin() + 1500, Pool.end());
    TMTRecordOrderKv O;
    O.Assign(Model.data(), Model.size());
    // The rows read by place, which needs no map.
    auto CheckRows = [&] {
      ASSERT_EQ(O.Count(), Integer(Model.size()));
      // Runs and reads backwards, from whatever block the last read left behind.
      std::vector<TMemoryRecordKv*> Runs;
      TMemoryRecordKv* const* Recs;
      for (Integer I = 0, K; (K = O.RunFrom(I, Recs)) > 0; I += K) Runs.insert(Runs.end(), Recs, Recs + K);
      ASSERT_EQ(Runs, Model);
      for (size_t I = Model.size(); I-- > 0;) ASSERT_EQ(O.Get(Integer(I)), Model[I]) << I;
    };
    auto Check = [&] {
      CheckRows();
      for (size_t I = 0; I < Model.size(); ++I) {
        ASSERT_EQ(O.Get(Integer(I)), Model[I]) << I;
        ASSERT_EQ(O.IndexOf(Model[I]), Integer(I)) << I;
        ASSERT_EQ(O.FindById(Model[I]->GetHashCode()), Model[I]) << I;
      }
      for (TMemoryRecordKv* R : Out) {
        ASSERT_EQ(O.IndexOf(R), -1);
        ASSERT_EQ(O.FindById(R->GetHashCode()), nullptr);
      }
      ASSERT_TRUE(O.Mapped());
    };
    ASSERT_FALSE(O.Mapped());
    if (Mode == AtOnce) Check();
    for (Integer Step = 0; Step < 6000; ++Step) {
      // Grows to every record (blocks split), then shrinks in one stretch (blocks empty) and at random.
      bool Grow = Step < 3000 ? Rnd() % 4 != 0 : Rnd() % 4 == 0;
      if (Grow && !Out.empty()) {
        size_t Pick = Rnd() % Out.size();
        Integer At = Integer(Rnd() % (Model.size() + 1));
        O.Insert(At, Out[Pick]);
        Model.insert(Model.begin() + At, Out[Pick]);
        Out.erase(Out.begin() + Integer(Pick));
      } else if (!Model.empty()) {
        Integer At = Step % 3 ? Integer(Model.size() / 3) : Integer(Rnd() % Model.size());
        O.Delete(At);
        Out.push_back(Model[size_t(At)]);
        Model.erase(Model.begin() + At);
      }
      if (Step % 500 != 0) continue;
      if (Mode == AtOnce || Step > 2000) {
        Check();
        continue;
      }
      CheckRows();
      ASSERT_FALSE(O.Mapped());
      if (Step != 2000) continue;
      if (Mode == ById) {
        ASSERT_EQ(O.FindById(Model[7]->GetHashCode()), Model[7]);
        ASSERT_TRUE(O.Mapped());
        continue;
      }
      // A record's row and a record without one, twice each, by scans.
      for (int K = 0; K < 2; ++K) {
        size_t Pick = Rnd() % Model.size();
        ASSERT_EQ(O.IndexOf(Model[Pick]), Integer(Pick));
        ASSERT_EQ(O.IndexOf(Out[Rnd() % Out.size()]), -1);
      }
      ASSERT_FALSE(O.Mapped());
      ASSERT_EQ(O.IndexOf(Model.back()), Integer(Model.size()) - 1);
      ASSERT_TRUE(O.Mapped());
    }
    Check();
    // Assigned again, the order lets go of its map.
    O.Assign(Model.data(), Model.size());
    ASSERT_FALSE(O.Mapped());
    Check();
    EXPECT_THROW(O.Insert(O.Count() + 1, Out.front()), Exception);
    EXPECT_THROW(O.Delete(O.Count()), Exception);
    EXPECT_EQ(O.Get(O.Count()), nullptr);
  }
}

// A list reading its rows as marks of another: rows follow the base's inserts (chunks splitting)
// and deletes (of rows too); a row out of the base's order, or a node not in it, puts the rows on
// chunks of their own, with the same rows; rows in the base's order go back to marks.
TEST(MemTableNodeList, RowsReadAsMarksOfAnotherList) {
  TRecordsViewKv V(nullptr);
  std::vector<std::unique_ptr<TMemRecViewKv>> Owned;
  for (Integer I = 0; I < 2500; ++I) Owned.push_back(std::make_unique<TMemRecViewKv>(nullptr));
  TMemRecViewKv Stranger(nullptr);
  TMTNodeListKv Base(&V, 1), Rows(&V, 0);
  Rows.SetRowsOf(&Base);
  std::vector<TMemRecViewKv*> Model;  // the base's nodes
  std::set<TMemRecViewKv*> IsRow;
  std::mt19937 Rnd(11);
  auto RowModel = [&] {
    std::vector<TMemRecViewKv*> R;
    for (TMemRecViewKv* N : Model)
      if (IsRow.count(N)) R.push_back(N);
    return R;
  };
  auto Check = [&](bool Marks) {
    ASSERT_EQ(Rows.RowsOf(), Marks ? &Base : nullptr);
    std::vector<TMemRecViewKv*> R = RowModel();
    ASSERT_EQ(Rows.Count(), Integer(R.size()));
    ASSERT_EQ(Rows.ToVector(), R);
    for (size_t I = 0; I < R.size(); ++I) {
      ASSERT_EQ(Rows.Get(Integer(I)), R[I]) << I;
      ASSERT_EQ(Rows.IndexOf(R[I]), Integer(I)) << I;
    }
    for (size_t I = R.size(); I-- > 0;) ASSERT_EQ(Rows.Get(Integer(I)), R[I]) << I;
    // Rows in turn, each from the one before.
    for (size_t I = 0; I < R.size(); ++I) ASSERT_EQ(Rows.After(R[I]), I + 1 < R.size() ? R[I + 1] : nullptr) << I;
    for (TMemRecViewKv* N : Model)
      if (!IsRow.count(N)) {
        ASSERT_FALSE(Rows.Contains(N));
        ASSERT_EQ(Rows.IndexOf(N), -1);
      }
    if (!R.empty()) {
      size_t From = Rnd() % R.size(), Want = From + Rnd() % (R.size() - From);
      // What the search fetches ahead is one of the rows, past where it started.
      size_t Start = From;
      auto Ahead = [&](TMemRecViewKv* N) { EXPECT_TRUE(IsRow.count(N) && size_t(Rows.IndexOf(N)) > Start); };
      ASSERT_EQ(Rows.FindFrom(Integer(From), [&](TMemRecViewKv* N) { return N == R[Want]; }, Ahead), Integer(Want));
      Start = Want + 1;
      ASSERT_EQ(Rows.FindFrom(Integer(Want) + 1, [&](TMemRecViewKv* N) { return N == R[Want]; }, Ahead), -1);
    }
    ASSERT_EQ(Rows.Get(Integer(R.size())), nullptr);
  };
  size_t Next = 0;
  for (Integer Step = 0; Step < 6000; ++Step) {
    Integer What = Integer(Rnd() % 10);
    if ((What <= 3 || Model.size() < 20) && Next < Owned.size()) {
      Integer At = Rnd() % 3 == 0 ? Integer(Model.size()) : Integer(Rnd() % (Model.size() + 1));
      Base.Insert(At, Owned[Next].get());
      Model.insert(Model.begin() + At, Owned[Next++].get());
    } else if (What <= 6 && !Model.empty()) {
      // A node becomes a row at its place among the rows.
      TMemRecViewKv* N = Model[Rnd() % Model.size()];
      if (IsRow.count(N)) continue;
      Integer Rank = 0;
      for (TMemRecViewKv* M : Model) {
        if (M == N) break;
        Rank += Integer(IsRow.count(M));
      }
      Rows.Insert(Rank, N);
      IsRow.insert(N);
    } else if (What <= 8 && Rows.Count() > 0) {
      Integer I = Integer(Rnd() % Rows.Count());
      TMemRecViewKv* N = RowModel()[size_t(I)];
      ASSERT_EQ(Rows.Delete(I), N);
      IsRow.erase(N);
    } else if (!Model.empty()) {
      // The base loses a node, a row or not.
      Integer At = Integer(Rnd() % Model.size());
      ASSERT_EQ(Base.Delete(At), Model[size_t(At)]);
      IsRow.erase(Model[size_t(At)]);
      Model.erase(Model.begin() + At);
    }
    if (Step % 600 == 599) Check(true);
  }
  Check(true);
  // Made whole: every other node of the base, then rows a few chunks apart and many chunks apart
  // (a filter's few rows), each read in turn past the chunks without any.
  ASSERT_GT(Model.size(), 1500u);
  for (size_t Stride : {250, 1100, 2}) {
    Rows.Clear();
    IsRow.clear();
    for (size_t I = Stride / 2; I < Model.size(); I += Stride) {
      Rows.AppendBulk(Model[I]);
      IsRow.insert(Model[I]);
    }
    Rows.EndBulk();
    Check(true);
  }
  // A row out of the base's order: the rows on chunks of their own, a node's row where it was put.
  std::vector<TMemRecViewKv*> R = RowModel();
  ASSERT_GE(R.size(), 3u);
  TMemRecViewKv* Moved = R.back();
  Rows.Delete(Integer(R.size()) - 1);
  Rows.Insert(0, Moved);
  R.pop_back();
  R.insert(R.begin(), Moved);
  EXPECT_EQ(Rows.RowsOf(), nullptr);
  EXPECT_EQ(Rows.ToVector(), R);
  for (size_t I = 0; I < R.size(); ++I) ASSERT_EQ(Rows.IndexOf(R[I]), Integer(I)) << I;
  // Back in the base's order: marks again; a node not in the base keeps them off.
  Rows.Delete(0);
  Rows.SetRowsOf(&Base);
  IsRow.erase(Moved);
  Check(true);
  Rows.Insert(Rows.Count(), &Stranger);
  EXPECT_EQ(Rows.RowsOf(), nullptr);
  EXPECT_EQ(Rows.Last(), &Stranger);
  EXPECT_EQ(Rows.IndexOf(&Stranger), Rows.Count() - 1);
  Rows.Delete(Rows.Count() - 1);
  Check(false);
  Rows.SetRowsOf(&Base);
  Check(true);
  // The base made again in another order: the marks go with its chunks.
  std::vector<TMemRecViewKv*> Reversed(Model.rbegin(), Model.rend());
  Base.Assign(Reversed);
  Model = Reversed;
  IsRow.clear();
  Check(true);
  EXPECT_THROW(Rows.Delete(0), Exception);
}

// The sort by keys made once per record orders as the comparison does (under a Turkish user the
// Turkish alphabet: ı before i, I the capital of ı and İ that of i), with and without case.
TEST_F(RecordsViewFixture, KeyedSortEqualsTheComparisonSort) {
  // Besides: names whose keys agree on their first 16 bytes and part past them (by a letter, an
  // accent, a case, a hyphen, a length), and one too long for the plain-letter key.
  const wchar_t* Names[] = {L"inci", L"Irmak", L"ılık", L"İnci", L"âşık", L"a-b", L"ab", L"Zeki", L"abc",
                            L"ab",   L"IRMAK", L"İNCİ", L"ilik", L"Ab",   L"aşık", L"-ab", L"",    L"i",
                            L"abcdefghıjklm", L"abcdefghijklm", L"abcdefghİjklm", L"abcdefghIjklm", L"abcdefghâjklm",
                            L"abcdefgh-ijklm", L"abcdefghijkl", L"abcdefghijklmn", L"Abcdefghijklm", L"abcdefghijkLm",
                            L"abcdefgh", L"abcdefghi",
                            L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                            L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  Integer Id = 0;
  for (const wchar_t* N : Names) {
    ++Id;
    Add(Id, N, Variant(Id % 3));
  }
  Add(++Id, L"x", Null);
  for (const wchar_t* Order : {L"NAME", L"NAME DESC", L"AMOUNT; NAME", L"AMOUNT DESC, NAME DESC"})
    for (bool CaseIns : {false, true}) {
      TRecordsViewKv Keyed(nullptr), Compared(nullptr);
      Compared.SetOnGetSortKey([](TMemoryRecordKv*, TOrderByList*, std::string&) { return false; });
      for (TRecordsViewKv* V : {&Keyed, &Compared}) {
        V->SetMemTableData(Data);
        V->SetSortOrderCaseInsensitive(CaseIns);
        V->SetSortOrder(Order);
      }
      EXPECT_EQ(Ids(&Keyed), Ids(&Compared)) << Order << " " << CaseIns;
    }
  if (SysLocale.PriLangID == 0x1F) {
    TRecordsViewKv V(nullptr);
    V.SetMemTableData(Data);
    V.SetSortOrder(L"NAME");
    auto Row = [&](Integer Id) { return V.IndexOfRec(List()->GetRec(Id - 1)); };
    EXPECT_LT(Row(3), Row(1));   // ılık before inci
    EXPECT_LT(Row(2), Row(1));   // Irmak before inci
    EXPECT_LT(Row(1), Row(4));   // inci before İnci
    EXPECT_LT(Row(13), Row(1));  // ilik before inci
    // Past the 16-byte heads: ı, I, i, İ in that order; accent, case and hyphen after the letters.
    EXPECT_LT(Row(23), Row(19));
    EXPECT_LT(Row(19), Row(22));
    EXPECT_LT(Row(22), Row(20));
    EXPECT_LT(Row(20), Row(21));
    EXPECT_LT(Row(20), Row(28));
    EXPECT_LT(Row(20), Row(27));
    EXPECT_LT(Row(20), Row(24));
    EXPECT_LT(Row(25), Row(20));
    EXPECT_LT(Row(20), Row(26));
    EXPECT_LT(Row(29), Row(30));
    EXPECT_LT(Row(32), Row(31));
  }
}

// Sorts of fields of few values (records dealt out to their keys' groups, each text's key made
// once) and of many (the groups given up part way) order as the comparison does, also when the
// list was sorted otherwise before and when the storage order no longer matches the records' ages.
TEST_F(RecordsViewFixture, KeyedSortOfFewValuesEqualsTheComparisonSort) {
  const wchar_t* Cities[] = {L"Iğdır", L"İzmir", L"ılıca", L"Isparta", L"izmir", L"Ağrı", L"Çorum", L"Adana", L""};
  std::mt19937 Rnd(1453);
  for (Integer I = 1; I <= 3000; ++I) {
    // Amounts: 400 values, so that a sort by them gives its groups up after a few hundred records.
    Variant Amount = I % 97 == 0 ? Variant(Null) : Variant(Integer(Rnd() % 400));
    Add(I, Cities[Rnd() % std::size(Cities)], Amount, I % 5 == 0 ? Integer(Rnd() % I) : -1);
  }
  List()->DeleteRecord(10);
  for (const wchar_t* Before : {L"", L"AMOUNT DESC; ID DESC"})
    for (const wchar_t* Order : {L"NAME", L"NAME DESC", L"NAME; AMOUNT DESC", L"AMOUNT", L"AMOUNT DESC; NAME", L""})
      for (bool CaseIns : {false, true}) {
        TRecordsViewKv Keyed(nullptr), Compared(nullptr);
        Compared.SetOnGetSortKey([](TMemoryRecordKv*, TOrderByList*, std::string&) { return false; });
        Keyed.SetMemTableData(Data);
        Keyed.SetSortOrderCaseInsensitive(CaseIns);
        Keyed.SetSortOrder(Before);
        Keyed.SetSortOrder(Order);
        Compared.SetMemTableData(Data);
        Compared.SetSortOrderCaseInsensitive(CaseIns);
        Compared.SetSortOrder(Order);
        EXPECT_EQ(Ids(&Keyed), Ids(&Compared)) << Before << " / " << Order << " " << CaseIns;
      }
}

// Positions of many records at once, as each record's own answers, for records in any order,
// one asked twice and one of another list.
TEST_F(RecordsViewFixture, PositionsOfManyRecordsAtOnce) {
  for (Integer I = 0; I < 700; ++I) Add(I, L"n", Variant(I), I % 3 == 0 ? I / 2 : -1);
  for (Integer I = 0; I < 50; ++I) List()->DeleteRecord(I * 7);
  std::vector<TMemoryRecordKv*> Recs;
  for (Integer I = List()->GetCount(); I-- > 0;) Recs.push_back(List()->GetRec(I));
  std::shuffle(Recs.begin(), Recs.end(), std::mt19937(5));
  Recs.push_back(Recs.front());
  TMemTableDataKv Other(nullptr);
  Other.GetDataStruct()->BuildDataFieldForDef(L"ID", ftInteger, 0, 0);
  TMemoryRecordKv* Stranger = Other.GetRecordsList()->NewRecord();
  Other.GetRecordsList()->AddRecord(Stranger);
  Recs.push_back(Stranger);
  std::vector<Integer> Positions;
  List()->PositionsOf(Recs, Positions);
  ASSERT_EQ(Positions.size(), Recs.size());
  for (size_t I = 0; I + 1 < Recs.size(); ++I) ASSERT_EQ(Positions[I], Recs[I]->GetIndex()) << I;
  EXPECT_EQ(Positions.back(), -1);
}

// A refresh makes the identity map again on first use: every record's node is found by record
// and by its hash code, as a scan finds it, also after adds, changes and deletes made while the
// map waits; a deleted record's id finds nothing. Refreshes over the same records, re-sorted or
// not, take nothing more from the pool.
TEST_F(RecordsViewFixture, IdentityMapAfterRefreshesAndChanges) {
  for (Integer I = 1; I <= 600; ++I) Add(I, L"n" + IntToStr(I % 17), Variant(I % 5));
  TRecordsViewKv V(nullptr);
  V.SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv* N) { return Even(R, N); });
  V.SetMemTableData(Data);
  V.SetSortOrder(L"NAME");
  auto CheckMap = [&](int Round) {
    ASSERT_EQ(V.SortedListItemCount(), List()->GetCount()) << Round;
    for (Integer S = 0; S < V.SortedListItemCount(); ++S) {
      TMemRecViewKv* N = V.SortedListItem(S);
      ASSERT_EQ(V.NodeOfRecId(N->GetRec()->GetHashCode()), N) << Round << " " << S;
      ASSERT_EQ(V.NodeOfRec(N->GetRec()), N) << Round << " " << S;
      ASSERT_EQ(V.IndexOfSortedListRec(N->GetRec()), S) << Round << " " << S;
    }
    for (Integer Row = 0; Row < V.Count(); ++Row) ASSERT_EQ(V.IndexOfRec(V.Rec(Row)), Row) << Round;
  };
  for (int Round = 0; Round < 4; ++Round) {
    V.RefreshFilteredRecsList(Round % 2 == 0);
    // First asked for the id of a record deleted after the refresh, then about an added one.
    TMemoryRecordKv* Gone = List()->GetRec(Round * 7);
    UInt64 GoneId = Gone->GetHashCode();
    Integer Count = List()->GetCount();
    List()->DeleteRecord(Round * 7);
    ASSERT_EQ(List()->GetCount(), Count - 1);
    EXPECT_EQ(V.NodeOfRecId(GoneId), nullptr) << Round;
    TMemoryRecordKv* New = Add(1000 + Round, L"yeni", Variant(2), Round);
    ASSERT_NE(V.NodeOfRec(New), nullptr);
    EXPECT_EQ(V.Rec(V.IndexOfRec(New)), New);
    List()->SetValue(Round, 2, Variant(Round % 2 ? 4 : 3));
    CheckMap(Round);
  }
  Int64 Pool = MemTablePoolBytesKv();
  for (int Round = 0; Round < 6; ++Round) {
    V.RefreshFilteredRecsList(Round % 2 == 0);
    if (Round == 3) V.SetSortOrder(L"AMOUNT DESC; NAME");
  }
  CheckMap(10);
  EXPECT_EQ(MemTablePoolBytesKv(), Pool);
  // A filter that asks the map while the view is being made leaves it whole afterwards.
  V.SetOnFilterRecord([&](TMemoryRecordKv* R, TMemRecViewKv* N) {
    V.NodeOfRec(R);
    return Even(R, N);
  });
  V.RefreshFilteredRecsList(true);
  CheckMap(11);
}

// A filter refresh over a node for every record keeps the nodes: each takes the record of its
// place, also after the storage moved records while the view did not follow, its lookup values
// are made again only where it is a row, and the rows are the passing records in storage order.
TEST_F(RecordsViewFixture, FilterRefreshKeepsTheNodesAndTakesTheStoragesOrder) {
  for (Integer I = 1; I <= 300; ++I) Add(I, L"n", Variant(I));
  TRecordsViewKv V(nullptr);
  Integer Lookups = 0;
  V.SetOnCalcLookupBuffer([&](TMemoryRecordKv*, TMemRecViewKv* N) {
    ++Lookups;
    N->SetLookupBufferLength(1);
  });
  V.SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv* N) { return Even(R, N); });
  V.SetMemTableData(Data);
  V.RefreshFilteredRecsList(true);
  ASSERT_EQ(V.Count(), 150);
  TMemRecViewKv* First = V.SortedListItem(0);
  V.InstantDisableFilter();
  List()->Move(0, 299);
  List()->Move(10, 0);
  V.InstantEnableFilter();
  Lookups = 0;
  Int64 Pool = MemTablePoolBytesKv();
  V.RefreshFilteredRecsList(true);
  EXPECT_EQ(MemTablePoolBytesKv(), Pool);
  EXPECT_EQ(V.SortedListItem(0), First);
  std::vector<Integer> Want;
  for (Integer I = 0; I < List()->GetCount(); ++I) {
    TMemoryRecordKv* R = List()->GetRec(I);
    ASSERT_EQ(V.SortedListItem(I)->GetRec(), R) << I;
    ASSERT_EQ(V.NodeOfRec(R), V.SortedListItem(I)) << I;
    if (Even(R, nullptr)) Want.push_back(R->GetDataValue(0, dvvValueKv).AsInteger());
  }
  EXPECT_EQ(Ids(&V), Want);
  EXPECT_EQ(Lookups, V.Count());
  for (Integer Row = 0; Row < V.Count(); ++Row) ASSERT_EQ(V.IndexOfRec(V.Rec(Row)), Row) << Row;
  for (Integer I = 0; I < V.SortedListItemCount(); ++I)
    EXPECT_EQ(V.SortedListItem(I)->HasLookupBuffer(), Even(V.SortedListItem(I)->GetRec(), nullptr)) << I;
}

// A refresh that shows every record (no filter handler, statuses unread) over many chunks of
// records and nodes: the rows are the records in storage order, each node at its place in both
// lists and found by its record, the lookup values of the nodes before are gone unless made
// again, rows added and deleted afterwards keep the places right, and nothing more is taken
// from the pool.
TEST_F(RecordsViewFixture, FullRefreshOfEveryRecord) {
  for (Integer I = 1; I <= 1000; ++I) Add(I, L"n", Variant(I));
  TRecordsViewKv V(nullptr);
  bool Lookups = true;
  auto Looked = [](TMemoryRecordKv* R) { return R->GetDataValue(0, dvvValueKv).AsInteger() % 3 == 0; };
  V.SetOnCalcLookupBuffer(
      [&](TMemoryRecordKv* R, TMemRecViewKv* N) {
        if (Looked(R)) N->SetLookupBufferLength(2);
      },
      [&] { return Lookups; });
  V.SetMemTableData(Data);
  auto Check = [&](int Round) {
    ASSERT_EQ(V.Count(), List()->GetCount()) << Round;
    ASSERT_EQ(V.SortedListItemCount(), List()->GetCount()) << Round;
    for (Integer I = 0; I < V.Count(); ++I) {
      TMemRecViewKv* N = V.RecordView(I);
      ASSERT_EQ(N->GetRec(), List()->GetRec(I)) << Round << " " << I;
      ASSERT_EQ(V.SortedListItem(I), N) << Round << " " << I;
      ASSERT_EQ(V.RowOfNode(N), I) << Round << " " << I;
      ASSERT_EQ(N->GetInSortedListIndex(), I) << Round << " " << I;
      ASSERT_EQ(V.NodeOfRec(N->GetRec()), N) << Round << " " << I;
      ASSERT_EQ(N->HasLookupBuffer(), Lookups && Looked(N->GetRec())) << Round << " " << I;
    }
  };
  Check(0);
  Int64 Pool = MemTablePoolBytesKv();
  Lookups = false;
  V.RefreshFilteredRecsList(true);
  Check(1);
  EXPECT_EQ(MemTablePoolBytesKv(), Pool);
  Add(5000, L"m", Variant(1), 500);
  List()->DeleteRecord(10);
  List()->Move(900, 3);
  Check(2);
  Lookups = true;
  V.RefreshFilteredRecsList(false);
  Check(3);
  // From rows that were a part of the records, and to more records than nodes.
  V.SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv* N) { return Even(R, N); });
  V.RefreshFilteredRecsList(true);
  ASSERT_LT(V.Count(), List()->GetCount());
  V.SetOnFilterRecord(nullptr);
  V.RefreshFilteredRecsList(true);
  Check(4);
  List()->BeginUpdate();
  for (Integer I = 0; I < 300; ++I) Add(2000 + I, L"k", Variant(I), I * 3);
  List()->EndUpdate();
  Check(5);
  List()->BeginUpdate();
  List()->DeleteRecords({{100, 899}});
  List()->EndUpdate();
  Check(6);
}

TEST_F(RecordsViewFixture, RowEventsOfChanges) {
  Add(1, L"a", Variant(2));
  Add(2, L"b", Variant(4));
  Add(3, L"c", Variant(6));
  TRecordsViewKv V(nullptr);
  V.SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv* N) { return Even(R, N); });
  V.SetMemTableData(Data);
  V.SetSortOrder(L"NAME");
  std::vector<String> Log;
  static const wchar_t* Names[] = {L"Adding", L"Added", L"Changing", L"Changed", L"Deleting",
                                   L"Deleted", L"ListChanging", L"ListChanged", L"MarkingForDel", L"MarkedForDel"};
  V.SetOnViewDataEvent([&](TMemoryRecordKv*, Integer Index, TRecordsListNotification A) {
    Log.push_back(String(Names[A]) + L" " + IntToStr(Index));
  });
  V.SetOnViewRecordMovedEvent([&](TMemoryRecordKv*, Integer Old, Integer New) {
    Log.push_back(L"Moved " + IntToStr(Old) + L" " + IntToStr(New));
  });
  // A listener of the view hears the same rows.
  std::vector<String> Heard;
  TRecordsListNotificatorKv Listener(nullptr);
  Listener.SetOnDataEvent([&](TMemoryRecordKv*, Integer Index, TRecordsListNotification A) {
    if (A != rlnListChangingKv && A != rlnListChangedKv) Heard.push_back(String(Names[A]) + L" " + IntToStr(Index));
  });
  Listener.SetDataObject(&V);
  List()->SetValue(0, 1, Variant(L"z"));  // sorts last: moved, then changed at the new row
  List()->SetValue(1, 2, Variant(5));     // leaves the filter
  List()->SetValue(1, 2, Variant(8));     // comes back
  Add(4, L"0", Variant(10));
  List()->DeleteRecord(2);
  const std::vector<String> Expected = {L"Moved 0 2", L"Changed 2", L"Deleted 0", L"Added 0", L"Added 0", L"Deleted 2"};
  EXPECT_EQ(Log, Expected);
  EXPECT_EQ(Heard, std::vector<String>({L"Changed 2", L"Deleted 0", L"Added 0", L"Added 0", L"Deleted 2"}));
  EXPECT_EQ(Ids(&V), std::vector<Integer>({4, 2, 1}));
  EXPECT_EQ(V.IndexOfRec(List()->GetRec(0)), 2);
  Listener.SetDataObject(nullptr);
  List()->SetValue(0, 2, Variant(7));
  EXPECT_EQ(Heard.size(), 5u);
}

TEST_F(RecordsViewFixture, StorageOrderAbortDisableAndStatusFilter) {
  for (Integer I = 1; I <= 4; ++I) Add(I, L"n", Variant(I * 2));
  TRecordsViewKv V(nullptr);
  V.SetMemTableData(Data);
  // Without a sort order a record inserted at storage position 2 sits between positions 1 and 3.
  Add(9, L"m", Variant(0), 2);
  EXPECT_EQ(Ids(&V), std::vector<Integer>({1, 2, 9, 3, 4}));
  List()->Move(0, 4);
  EXPECT_EQ(Ids(&V), std::vector<Integer>({2, 9, 3, 4, 1}));
  // A filter aborted from its own event leaves the view empty.
  V.SetOnFilterRecord([&](TMemoryRecordKv*, TMemRecViewKv*) {
    V.SetFilterAborted(true);
    return true;
  });
  V.RefreshFilteredRecsList(true);
  EXPECT_EQ(V.Count(), 0);
  EXPECT_EQ(V.SortedListItemCount(), 5);
  // A filter that raises: the error goes on, the view is left empty, every record keeps its node.
  Integer Calls = 0;
  V.SetOnFilterRecord([&](TMemoryRecordKv*, TMemRecViewKv*) -> bool {
    if (++Calls == 3) throw Exception(L"filter failed");
    return true;
  });
  EXPECT_THROW(V.RefreshFilteredRecsList(true), Exception);
  EXPECT_EQ(V.Count(), 0);
  ASSERT_EQ(V.SortedListItemCount(), 5);
  for (Integer I = 0; I < 5; ++I) EXPECT_EQ(V.NodeOfRec(List()->GetRec(I)), V.SortedListItem(I)) << I;
  V.SetOnFilterRecord(nullptr);
  V.RefreshFilteredRecsList(true);
  EXPECT_EQ(V.Count(), 5);
  // Disabled, the view does not follow the storage until it is refreshed.
  V.InstantDisableFilter();
  Add(10, L"x", Variant(1));
  EXPECT_EQ(V.Count(), 5);
  V.InstantEnableFilter();
  V.RefreshFilteredRecsList(true);
  EXPECT_EQ(V.Count(), 6);
  // A record marked deleted under cached updates leaves the view; the status filter shows it.
  List()->SetCachedUpdates(true);
  List()->DeleteRecord(0);
  EXPECT_EQ(V.Count(), 5);
  V.SetStatusFilter({usUnmodified, usModified, usInserted, usDeleted});
  EXPECT_EQ(V.Count(), 6);
  EXPECT_EQ(V.IndexOfRec(nullptr), -1);
}

// A refresh asks once whether the filter and lookup handlers are wanted: when not, no record goes
// through them (the status filter still holds); a handler set without the question always runs,
// and one record added after the refresh is filtered again.
TEST_F(RecordsViewFixture, HandlersSparedWhenNotNeeded) {
  for (Integer I = 1; I <= 6; ++I) Add(I, L"n", Variant(I));
  List()->SetCachedUpdates(true);
  List()->DeleteRecord(0);
  struct Case {
    const char* Name;
    bool Asked, Needed;
    size_t Rows, Calls;
  };
  for (const Case& C : {Case{"not needed", true, false, 5, 0}, Case{"needed", true, true, 3, 5},
                        Case{"not asked", false, false, 3, 5}}) {
    SCOPED_TRACE(C.Name);
    TRecordsViewKv V(nullptr);
    Integer Filtered = 0, Looked = 0, Asks = 0;
    auto Filter = [&](TMemoryRecordKv* R, TMemRecViewKv* N) {
      ++Filtered;
      return Even(R, N);
    };
    auto Lookup = [&](TMemoryRecordKv*, TMemRecViewKv*) { ++Looked; };
    auto Needed = [&] {
      ++Asks;
      return C.Needed;
    };
    if (C.Asked) {
      V.SetOnFilterRecord(Filter, Needed);
      V.SetOnCalcLookupBuffer(Lookup, Needed);
    } else {
      V.SetOnFilterRecord(Filter);
      V.SetOnCalcLookupBuffer(Lookup);
    }
    V.SetMemTableData(Data);
    Filtered = Looked = Asks = 0;
    V.RefreshFilteredRecsList(true);
    EXPECT_EQ(size_t(V.Count()), C.Rows);
    EXPECT_EQ(size_t(Filtered), C.Calls);
    EXPECT_EQ(size_t(Looked), C.Calls ? C.Rows : 0);
    EXPECT_EQ(Asks, C.Asked ? 2 : 0);
    Add(7, L"n", Variant(7));
    EXPECT_EQ(Filtered, Integer(C.Calls) + 1);
    List()->DeleteRecord(List()->GetCount() - 1);  // inserted under cached updates: gone for good
  }
  // A list emptied and filled again has its statuses all unmodified until one changes; a full
  // refresh then reads them again.
  List()->SetCachedUpdates(false);
  List()->Clear();
  for (Integer I = 1; I <= 4; ++I) Add(I, L"n", Variant(I));
  EXPECT_TRUE(List()->GetAllUnmodified());
  TRecordsViewKv V(nullptr);
  V.SetMemTableData(Data);
  V.SetStatusFilter({usModified});
  EXPECT_EQ(V.Count(), 0);
  List()->SetCachedUpdates(true);
  TMemoryRecordKv* Rec = List()->GetRec(2);
  Rec->Edit();
  Rec->SetDataValue(2, dvvValueKv, Variant(30));
  Rec->Post();
  List()->DeleteRecord(0);
  EXPECT_FALSE(List()->GetAllUnmodified());
  V.RefreshFilteredRecsList(true);
  EXPECT_EQ(Ids(&V), std::vector<Integer>({3}));
  V.SetStatusFilter({usUnmodified, usModified, usInserted});
  EXPECT_EQ(Ids(&V), std::vector<Integer>({2, 3, 4}));
}

TEST_F(RecordsViewFixture, AggregatesFollowTheDatasetsAggregateFields) {
  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"ID", ftInteger);
  DS.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  DS.GetFieldDefs()->Add(L"AMOUNT", ftInteger);
  for (TFieldDef* D : DS.GetFieldDefList()) D->CreateField(&DS);
  auto* Sum = new TAggregateField(&DS);
  Sum->SetFieldName(L"TOTAL");
  Sum->SetExpression(L"SUM(AMOUNT)");
  Sum->SetActive(true);
  Sum->SetDataSet(&DS);
  auto* Off = new TAggregateField(&DS);
  Off->SetFieldName(L"OFF");
  Off->SetExpression(L"COUNT(*)");
  Off->SetDataSet(&DS);
  DS.Open();
  Add(1, L"a", Variant(10));
  Add(2, L"b", Variant(20));
  {
    TRecordsViewKv V(&DS);
    V.SetMemTableData(Data);
    TMTAggregatesKv* A = V.GetAggregates();
    A->Reset();
    ASSERT_EQ(A->GetCount(), 2);
    EXPECT_TRUE(A->GetItem(0)->GetValue().IsNull());  // the collection is not active yet
    A->SetActive(true);
    EXPECT_EQ(A->GetItem(0)->GetDataType(), ftFloat);
    EXPECT_EQ(Sum->GetResultType(), ftFloat);
    EXPECT_EQ(Sum->GetHandle(), A->GetItem(0));
    EXPECT_EQ(VarToStr(A->GetItem(0)->GetValue()), L"30");
    EXPECT_TRUE(A->GetItem(1)->GetValue().IsNull());  // inactive item
    Add(3, L"c", Variant(5));
    EXPECT_EQ(VarToStr(A->GetItem(0)->GetValue()), L"35");
    // An expression that does not compile keeps the previous one.
    EXPECT_THROW(A->GetItem(0)->SetExpression(L"SUM(NOSUCH)"), Exception);
    EXPECT_EQ(A->GetItem(0)->GetExpression(), L"SUM(AMOUNT)");
    A->GetItem(1)->SetActive(true);
    EXPECT_EQ(VarToStr(A->GetItem(1)->GetValue()), L"3");
  }
  // The view's aggregates are gone with it; the fields point nowhere.
  EXPECT_EQ(Sum->GetHandle(), nullptr);
}

}  // namespace
