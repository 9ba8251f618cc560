// The dataset base through a small array dataset: navigation over buffer windows, the order of
// events and data-link notifications per flow, bookmarks, search, calculated and lookup fields.

#include <gtest/gtest.h>

#include "framework/DB.h"
#include "framework/sysutils/Format.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/framework/db/RecordingDataLink.h"

namespace {

using TLog = TDataLinkLog;
using TRecordingLink = TRecordingDataLink;

// Gives each test a closed dataset of three fields with a source on it. Fill opens and fills it,
// Attach adds a link with a chosen window, and Hook sends the dataset's events to the log the link
// writes to, so one list shows how both interleave.
class DataSetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DS = new TArrayDataSet(nullptr);
    DS->SetName(L"Items");
    DS->GetFieldDefs()->Add(L"ID", ftInteger);
    DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    DS->GetFieldDefs()->Add(L"AMOUNT", ftFloat);
    Source = new TDataSource(nullptr);
    Source->SetDataSet(DS);
  }
  void TearDown() override {
    // The link goes first, while the source it is attached to still exists. A test that frees the
    // dataset itself must set DS to null, which makes the delete below harmless.
    Link.reset();
    delete Source;
    delete DS;
  }
  void Fill(Integer Count) {
    DS->Open();
    for (Integer I = 1; I <= Count; ++I) DS->AppendRecord({I, String(L"N") + IntToStr(I), I * 1.5});
    DS->First();
  }
  // The buffer count is set before the source, so the link already asks for its window when it
  // connects. It may be called before or after Fill.
  void Attach(Integer BufferCount) {
    Link = std::make_unique<TRecordingLink>(Log);
    Link->SetBufferCount(BufferCount);
    Link->SetDataSource(Source);
  }
  // Records every dataset event into the same log as the link.
  void Hook() { HookDataSetEvents(DS, Log); }
  // Reads through the active buffer, so while a link's active record is redirected it returns that
  // row's ID.
  Integer Id() { return DS->FieldByName(L"ID")->GetAsInteger(); }
  // Moves the cursor and leaves it on the last record with Eof set; WalkBackward ends on the first
  // with Bof set.
  std::vector<Integer> WalkForward() {
    std::vector<Integer> R;
    for (DS->First(); !DS->Eof(); DS->Next()) R.push_back(Id());
    return R;
  }
  std::vector<Integer> WalkBackward() {
    std::vector<Integer> R;
    for (DS->Last(); !DS->Bof(); DS->Prior()) R.push_back(Id());
    return R;
  }

  TArrayDataSet* DS = nullptr;
  TDataSource* Source = nullptr;
  std::unique_ptr<TRecordingLink> Link;
  TLog Log;
};

// ---- Navigation ----

TEST_F(DataSetFixture, NavigatesOverZeroOneAndManyRecordsWithAnyWindow) {
  // The pairs cover an empty dataset, windows wider than the data, such as 2 records in 5 rows,
  // and windows that must scroll, such as 7 records in 3 rows.
  for (Integer Count : {0, 1, 2, 7}) {
    for (Integer Window : {1, 3, 5, 10}) {
      SCOPED_TRACE(Format(L"%d records, window %d", {Count, Window}).c_str());
      SetUp();
      Attach(Window);
      Fill(Count);
      std::vector<Integer> Forward, Backward;
      for (Integer I = 1; I <= Count; ++I) Forward.push_back(I);
      Backward.assign(Forward.rbegin(), Forward.rend());
      EXPECT_EQ(WalkForward(), Forward);
      EXPECT_TRUE(DS->Eof());
      EXPECT_EQ(WalkBackward(), Backward);
      EXPECT_TRUE(DS->Bof());
      EXPECT_EQ(DS->IsEmpty(), Count == 0);
      EXPECT_EQ(DS->GetRecordCount(), Count);
      // The link's window always holds the active record and no more than it asked for.
      DS->First();
      for (Integer Step = 0; Step < Count; ++Step) {
        EXPECT_EQ(DS->GetRecNo(), Step + 1);
        EXPECT_LE(Link->GetRecordCount(), Window);
        // Seven records in a window of three show 3 rows; two records in a window of five show 2.
        EXPECT_EQ(Link->GetRecordCount(), std::min(Window, Count));
        EXPECT_GE(Link->GetActiveRecord(), 0);
        EXPECT_LT(Link->GetActiveRecord(), Link->GetRecordCount());
        DS->Next();
      }
      // An empty dataset is left out: there is no ID to read, and Count - 1 would be -1.
      if (Count > 0) {
        DS->First();
        // MoveBy returns the distance really travelled: from the first of 7 records, 100 gives 6
        // and -100 from the last gives -6.
        EXPECT_EQ(DS->MoveBy(100), Count - 1);
        EXPECT_TRUE(DS->Eof());
        EXPECT_EQ(Id(), Count);
        EXPECT_EQ(DS->MoveBy(-100), -(Count - 1));
        EXPECT_TRUE(DS->Bof());
        EXPECT_EQ(Id(), 1);
      }
      TearDown();
    }
  }
  SetUp();  // for the fixture's own TearDown
}

TEST_F(DataSetFixture, LinkRowsReadTheirOwnRecordsWithoutScrolling) {
  Attach(3);
  Fill(5);
  DS->MoveBy(3);  // record 4, shown in the last row of a three-row window
  ASSERT_EQ(Link->GetActiveRecord(), 2);
  std::vector<Integer> Rows;
  // Setting the link's active record points field reads at another buffer of the window without
  // moving the dataset's cursor. It must be put back, or later reads would go on showing the wrong
  // row.
  Integer Saved = Link->GetActiveRecord();
  for (Integer R = 0; R < Link->GetRecordCount(); ++R) {
    Link->SetActiveRecord(R);
    Rows.push_back(Id());
  }
  Link->SetActiveRecord(Saved);
  // Going from record 1 to 4 in three rows pushed record 1 out, so the window starts at 2.
  EXPECT_EQ(Rows, (std::vector<Integer>{2, 3, 4}));
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(DS->GetRecNo(), 4);
}

TEST_F(DataSetFixture, ScrollingPastTheWindowReportsTheDistance) {
  Attach(3);
  Fill(5);
  Log.clear();
  // The first two steps stay inside the three-row window and report a distance of 0; the third
  // needs record 4 and shifts it by 1.
  DS->Next();
  DS->Next();
  DS->Next();  // the window moves one row
  EXPECT_EQ(Log, (TLog{L"link:CheckBrowseMode", L"link:Scrolled 0", L"link:CheckBrowseMode", L"link:Scrolled 0",
                       L"link:CheckBrowseMode", L"link:Scrolled 1"}));
}

// ---- Event order ----

TEST_F(DataSetFixture, OpenAndCloseEventOrder) {
  // The dataset is empty and still closed, so the log holds the events of Open and Close alone.
  // The link hears of each change between the Before and the After event.
  Attach(1);
  Hook();
  DS->Open();
  DS->Close();
  EXPECT_EQ(Log, (TLog{L"BeforeOpen", L"link:Active", L"AfterOpen", L"BeforeClose", L"link:Inactive", L"AfterClose"}));
}

TEST_F(DataSetFixture, EventOrderPerFlow) {
  struct TCase {
    const wchar_t* Name;
    // A plain function pointer: the flows capture nothing and get the dataset as their argument,
    // since every case runs on a fresh one.
    void (*Flow)(TDataSet*);
    TLog Expected;
  };
  const TCase Cases[] = {
      {L"scroll", [](TDataSet* D) { D->Next(); },  // a one-row window moves with every record
       {L"link:CheckBrowseMode", L"BeforeScroll", L"link:Scrolled 1", L"AfterScroll"}},
      {L"insert", [](TDataSet* D) { D->Insert(); },
       {L"link:CheckBrowseMode", L"BeforeInsert", L"BeforeScroll", L"link:Editing", L"OnNewRecord",
        L"link:DataSetChanged", L"AfterInsert", L"AfterScroll"}},
      {L"append", [](TDataSet* D) { D->Append(); },
       {L"link:CheckBrowseMode", L"BeforeInsert", L"BeforeScroll", L"link:Editing", L"OnNewRecord",
        L"link:DataSetChanged", L"AfterInsert", L"AfterScroll"}},
      {L"edit", [](TDataSet* D) { D->Edit(); },
       {L"link:CheckBrowseMode", L"BeforeEdit", L"link:Editing", L"link:RecordChanged", L"AfterEdit"}},
      {L"edit, set, post",
       [](TDataSet* D) {
         // Each assigned field adds one RecordChanged entry with its name. The link is asked for
         // its data before BeforePost, so that values still held by a control can get into the
         // record.
         D->Edit();
         D->FieldByName(L"NAME")->SetAsString(L"X");
         D->Post();
       },
       {L"link:CheckBrowseMode", L"BeforeEdit", L"link:Editing", L"link:RecordChanged", L"AfterEdit",
        L"link:RecordChanged NAME", L"link:UpdateData", L"link:CheckBrowseMode", L"BeforePost",
        L"link:NotEditing", L"link:DataSetChanged", L"AfterPost"}},
      // Append, the values, Post: each step's events once (they came twice, around an inner
      // Append and Post).
      {L"append a record", [](TDataSet* D) { D->AppendRecord({4, L"D", 6.0}); },
       {L"link:CheckBrowseMode", L"BeforeInsert", L"BeforeScroll", L"link:Editing", L"OnNewRecord",
        L"link:DataSetChanged", L"AfterInsert", L"AfterScroll", L"link:RecordChanged ID", L"link:RecordChanged NAME",
        L"link:RecordChanged AMOUNT", L"link:UpdateData", L"link:CheckBrowseMode", L"BeforePost", L"link:NotEditing",
        L"link:DataSetChanged", L"AfterPost"}},
      {L"edit, cancel",
       [](TDataSet* D) {
         D->Edit();
         D->Cancel();
       },
       {L"link:CheckBrowseMode", L"BeforeEdit", L"link:Editing", L"link:RecordChanged", L"AfterEdit",
        L"link:CheckBrowseMode", L"BeforeCancel", L"link:NotEditing", L"link:DataSetChanged", L"AfterCancel"}},
      {L"insert, cancel",
       [](TDataSet* D) {
         // The log ends with a second AfterScroll, because cancelling an insert brings the dataset
         // back to another record.
         D->Insert();
         D->Cancel();
       },
       {L"link:CheckBrowseMode", L"BeforeInsert", L"BeforeScroll", L"link:Editing", L"OnNewRecord",
        L"link:DataSetChanged", L"AfterInsert", L"AfterScroll", L"link:CheckBrowseMode", L"BeforeCancel",
        L"link:NotEditing", L"link:DataSetChanged", L"AfterCancel", L"AfterScroll"}},
      {L"delete", [](TDataSet* D) { D->Delete(); },
       {L"link:CheckBrowseMode", L"BeforeDelete", L"BeforeScroll", L"link:DataSetChanged", L"AfterDelete",
        L"AfterScroll"}},
      {L"scroll while editing posts first",
       [](TDataSet* D) {
         // Leaving an edited row posts it, so everything from BeforePost to AfterPost stands ahead
         // of BeforeScroll. A handler of BeforeScroll therefore already sees the stored record.
         D->Edit();
         D->FieldByName(L"NAME")->SetAsString(L"Y");
         D->Next();
       },
       {L"link:CheckBrowseMode", L"BeforeEdit", L"link:Editing", L"link:RecordChanged", L"AfterEdit",
        L"link:RecordChanged NAME", L"link:CheckBrowseMode", L"link:UpdateData", L"link:UpdateData",
        L"link:CheckBrowseMode", L"BeforePost", L"link:NotEditing", L"link:DataSetChanged", L"AfterPost",
        L"BeforeScroll", L"link:Scrolled 1", L"AfterScroll"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetUp();
    // With a window of one row every move shifts it, which is why the scroll cases expect a
    // distance of 1.
    Attach(1);
    Fill(3);
    // Hooked after filling, so the events of the three appended records are not logged; clearing
    // the log then drops what the link wrote meanwhile.
    Hook();
    Log.clear();
    C.Flow(DS);
    EXPECT_EQ(Log, C.Expected);
    TearDown();
  }
  SetUp();
}

TEST_F(DataSetFixture, AppendKeepsEofAndMarksTheNewBufferAtTheEnd) {
  Attach(3);
  Fill(5);
  DS->Append();
  EXPECT_TRUE(DS->Eof());
  EXPECT_EQ(DS->GetState(), dsInsert);
  // A record not yet posted has no position, so its number is 0. Its buffer is marked bfEOF, which
  // sends it to the end of the list on Post.
  EXPECT_EQ(DS->GetRecNo(), 0);
  DS->FieldByName(L"ID")->SetAsInteger(6);
  DS->Post();
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DataSetFixture, InsertPutsTheRecordBeforeTheActiveOne) {
  Attach(2);
  Fill(3);
  DS->Next();  // on 2
  // The new buffer takes the bookmark of record 2, and InternalPost uses that id to find index 1,
  // ahead of it.
  DS->Insert();
  DS->FieldByName(L"ID")->SetAsInteger(9);
  DS->Post();
  EXPECT_EQ(Id(), 9);
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1, 9, 2, 3}));
}

// AppendRecord and InsertRecord read their list's texts where the program keeps them: what a
// record stores is what the call gave, even when a handler of the record's steps changes the
// program's variables before the fields are written.
TEST_F(DataSetFixture, RecordListsStoreTheValuesAsTheCallGaveThem) {
  Fill(2);
  String Name = L"Şule";
  Variant Amount = 2.5;
  // The handler runs after the call has received its values and before they are written, so it
  // changes both variables at the moment a late read would notice.
  DS->SetOnNewRecord([&](TDataSet*) {
    Name = L"changed by the handler";
    Amount = 99.0;
  });
  DS->AppendRecord({3, Name, Amount});
  EXPECT_EQ(DS->FieldByName(L"NAME")->GetAsString(), L"Şule");
  EXPECT_EQ(DS->FieldByName(L"AMOUNT")->GetAsFloat(), 2.5);
  // New values are needed because the handler overwrote both variables during the first append; it
  // will do so again during InsertRecord.
  Name = L"İpek";
  Amount = 4.0;
  DS->First();
  // A value past the fields is refused before anything changes.
  EXPECT_THROW(DS->InsertRecord({4, Name, Amount, L"past the fields"}), EDatabaseError);
  // The refused call had four values for three fields and left no half-made record behind.
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1, 2, 3}));
  DS->First();
  DS->InsertRecord({4, Name, Amount});
  EXPECT_EQ(DS->FieldByName(L"NAME")->GetAsString(), L"İpek");
  EXPECT_EQ(DS->FieldByName(L"AMOUNT")->GetAsFloat(), 4.0);
  // Temporaries live as long as the call.
  DS->AppendRecord({5, String(L"ad ") + IntToStr(5), Variant(String(L"7,5")).IsNull() ? 0.0 : 7.5});
  EXPECT_EQ(DS->FieldByName(L"NAME")->GetAsString(), L"ad 5");
  // Record 4 was inserted while record 1 was active and so comes first; record 5 was appended.
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{4, 1, 2, 3, 5}));
}

TEST_F(DataSetFixture, CancelledInsertLeavesTheRecordsAsTheyWere) {
  Fill(3);
  DS->Next();
  // The insert starts from record 2, and cancelling has to come back to it rather than to the
  // first or last record.
  DS->Insert();
  DS->FieldByName(L"ID")->SetAsInteger(9);
  DS->Cancel();
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1, 2, 3}));
}

TEST_F(DataSetFixture, DeleteMovesToTheNextRecordOrTheLastOne) {
  Fill(3);
  DS->Next();
  // Deleting record 2 leaves the cursor on record 3. Deleting that one, now the last, falls back
  // to record 1, and a delete on the emptied dataset raises.
  DS->Delete();
  EXPECT_EQ(Id(), 3);
  DS->Delete();
  EXPECT_EQ(Id(), 1);
  DS->Delete();
  EXPECT_TRUE(DS->IsEmpty());
  EXPECT_THROW(DS->Delete(), EDatabaseError);
}

TEST_F(DataSetFixture, EnableControlsSendsOneChangeAtTheOutermostLevel) {
  Attach(1);
  Fill(4);
  Log.clear();
  // The calls nest: the link stays silent until the second EnableControls matches the first
  // DisableControls. Both moves then arrive as a single DataSetChanged without a scroll distance.
  DS->DisableControls();
  DS->DisableControls();
  DS->Next();
  DS->Next();
  DS->EnableControls();
  EXPECT_TRUE(Log.empty());
  DS->EnableControls();
  EXPECT_EQ(Log, (TLog{L"link:DataSetChanged"}));
  EXPECT_EQ(Id(), 3);
}

// ---- Bookmarks ----

TEST_F(DataSetFixture, BookmarksReturnToTheirRecordAndCompareInOrder) {
  Attach(2);
  Fill(6);
  DS->MoveBy(1);
  // Taken on record 2; the second bookmark is taken three records further on, on record 5.
  TBookmark B2 = DS->GetBookmark();
  DS->MoveBy(3);
  TBookmark B5 = DS->GetBookmark();
  EXPECT_GE(DS->GetBookmarkSize(), Integer(sizeof(void*)));
  EXPECT_EQ(DS->CompareBookmarks(B2, B5), -1);
  EXPECT_EQ(DS->CompareBookmarks(B5, B2), 1);
  EXPECT_EQ(DS->CompareBookmarks(B2, B2), 0);
  // An empty bookmark sorts before any real one and equals another empty one.
  EXPECT_EQ(DS->CompareBookmarks(TBookmark(), B2), -1);
  EXPECT_EQ(DS->CompareBookmarks(TBookmark(), TBookmark()), 0);
  DS->GotoBookmark(B2);
  EXPECT_EQ(Id(), 2);
  DS->GotoBookmark(B5);
  EXPECT_EQ(Id(), 5);
  TBookmark Copy = B5;
  EXPECT_TRUE(Copy.SameAs(B5));  // shared bytes
  DS->Delete();
  // The id of a deleted record is never given out again, so its bookmark stays invalid instead of
  // pointing at some later record. Bookmarks of other records are unaffected.
  EXPECT_FALSE(DS->BookmarkValid(B5));
  EXPECT_THROW(DS->GotoBookmark(B5), EDatabaseError);
  EXPECT_TRUE(DS->BookmarkValid(B2));
}

// ---- Locate and Lookup ----

TEST_F(DataSetFixture, LocateOnOneAndSeveralFieldsWithOptions) {
  Fill(0);
  DS->AppendRecord({1, L"Ankara", 10.0});
  DS->AppendRecord({2, L"ankara", 20.0});
  DS->AppendRecord({3, L"İstanbul", 20.0});
  DS->AppendRecord({4, L"İzmir", 30.0});
  // Found is the ID expected under the cursor. "ankara" without options passes over record 1,
  // spelled "Ankara", while the case-insensitive search stops there. AMOUNT 20.0 fits records 2
  // and 3 and takes the earlier one. Several fields take an array in the same order, and all must
  // fit one record: ID 4 exists and so does AMOUNT 20.0, but not together.
  struct TCase {
    const wchar_t* Fields;
    Variant Values;
    TLocateOptions Options;
    Integer Found;  // 0: not found
  } Cases[] = {
      {L"NAME", L"ankara", {}, 2},
      {L"NAME", L"ANKARA", {loCaseInsensitive}, 1},
      {L"NAME", L"ANKARA", {}, 0},
      {L"NAME", L"İz", {loPartialKey}, 4},
      {L"NAME", L"iz", {loPartialKey}, 0},
      {L"AMOUNT", 20.0, {}, 2},
      {L"AMOUNT;NAME", VarArrayOf({20.0, L"İstanbul"}), {}, 3},
      {L"ID;AMOUNT", VarArrayOf({4, 20.0}), {}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Fields);
    // Every case starts from record 1, so a miss can be told from a hit by the ID afterwards.
    DS->First();
    bool Found = DS->Locate(C.Fields, C.Values, C.Options);
    EXPECT_EQ(Found, C.Found != 0);
    EXPECT_EQ(Id(), C.Found ? C.Found : 1);  // a miss leaves the cursor where it was
  }
  // Standing on the last record makes any movement by the lookups below show up in the final ID
  // check.
  DS->Last();
  EXPECT_EQ(VarToStr(DS->Lookup(L"ID", 3, L"NAME")), L"İstanbul");
  EXPECT_TRUE(DS->Lookup(L"ID", 9, L"NAME").IsNull());
  // Several result fields come back as an array in the order they were named.
  Variant Pair = DS->Lookup(L"NAME", L"İzmir", L"ID;AMOUNT");
  EXPECT_EQ(Variant(Pair[0]).AsInteger(), 4);
  EXPECT_EQ(Variant(Pair[1]).AsDouble(), 30.0);
  EXPECT_EQ(Id(), 4);  // Lookup does not move the cursor
}

// ---- Calculated and lookup fields ----

TEST(DataSetFields, CalculatedAndLookupFieldsFollowTheRecord) {
  auto* Cities = new TArrayDataSet(nullptr);
  Cities->GetFieldDefs()->Add(L"CODE", ftInteger);
  Cities->GetFieldDefs()->Add(L"CITY", ftWideString, 30);
  Cities->Open();
  Cities->AppendRecord({6, L"Ankara"});
  Cities->AppendRecord({34, L"İstanbul"});

  auto* People = new TArrayDataSet(nullptr);
  People->GetFieldDefs()->Add(L"NAME", ftString, 20);
  People->GetFieldDefs()->Add(L"CITYCODE", ftInteger);
  People->GetFieldDefs()->Add(L"QTY", ftInteger);
  People->GetFieldDefs()->Add(L"PRICE", ftFloat);
  // The data fields are created as objects first, so that the calculated and lookup fields can
  // join them in one list before opening.
  for (TFieldDef* D : People->GetFieldDefList()) D->CreateField(People);
  auto* Total = new TFloatField(People);
  Total->SetFieldName(L"TOTAL");
  Total->SetFieldKind(fkCalculated);
  Total->SetDataSet(People);
  auto* City = new TWideStringField(People);
  City->SetFieldName(L"CITY");
  City->SetSize(30);
  // For each person, CITYCODE is searched in the CODE field of Cities and the CITY found there
  // becomes the value: 6 gives Ankara, 34 gives İstanbul.
  City->SetFieldKind(fkLookup);
  City->SetLookupDataSet(Cities);
  City->SetKeyFields(L"CITYCODE");
  City->SetLookupKeyFields(L"CODE");
  City->SetLookupResultField(L"CITY");
  City->SetDataSet(People);
  Integer Calls = 0;
  // TOTAL is QTY * PRICE, so the first person's 2 * 2.5 gives 5.0.
  People->SetOnCalcFields([&Calls](TDataSet* D) {
    ++Calls;
    D->FieldByName(L"TOTAL")->SetAsFloat(D->FieldByName(L"QTY")->GetAsInteger() * D->FieldByName(L"PRICE")->GetAsFloat());
  });
  People->Open();
  People->AppendRecord({L"Ali", 6, 2, 2.5});
  People->AppendRecord({L"Ayşe", 34, 3, 1.0});
  People->AppendRecord({L"Can", 99, 1, 1.0});
  People->First();
  EXPECT_EQ(Total->GetAsFloat(), 5.0);
  EXPECT_EQ(City->GetAsString(), L"Ankara");
  People->Next();
  EXPECT_EQ(Total->GetAsFloat(), 3.0);
  EXPECT_EQ(City->GetAsString(), L"İstanbul");
  People->Next();
  // Code 99 has no match in Cities, which reads as null and raises nothing.
  EXPECT_TRUE(City->IsNull());
  // Changing a data field recalculates before the next read, once for the changes before it.
  People->Edit();
  // Counted from here: the first read of TOTAL after QTY changes costs one call, 4 * 1.0. The
  // three changes that follow share a second call, made when CITY is read, and TOTAL then finds 4
  // * 2.0 = 8 already computed. That makes 2 calls for four changes.
  Calls = 0;
  People->FieldByName(L"QTY")->SetAsInteger(4);
  EXPECT_EQ(Total->GetAsFloat(), 4.0);
  People->FieldByName(L"CITYCODE")->SetAsInteger(34);
  People->FieldByName(L"PRICE")->SetAsFloat(2.0);
  People->FieldByName(L"NAME")->SetAsString(L"Cem");
  EXPECT_EQ(City->GetAsString(), L"İstanbul");
  EXPECT_EQ(Total->GetAsFloat(), 8.0);
  EXPECT_EQ(Calls, 2);
  People->Post();
  // With the cache the values come from the list.
  People->Close();
  // Switched on while People is closed, so the list is there after opening, with one entry for
  // each of the two cities.
  City->SetLookupCache(true);
  People->Open();
  EXPECT_EQ(City->GetLookupList()->Count(), 2);
  EXPECT_EQ(City->GetAsString(), L"Ankara");
  // A closed lookup dataset reads Null.
  City->SetLookupCache(false);
  Cities->Close();
  // The lookup value sits in the record buffer, so the rows must be read again before the closed
  // Cities has an effect.
  People->Refresh();
  EXPECT_TRUE(City->IsNull());
  // People goes first because its CITY field still refers to Cities.
  delete People;
  delete Cities;
}

TEST_F(DataSetFixture, OldCurAndNewValuesDuringAnEdit) {
  Fill(2);
  TField* Name = DS->FieldByName(L"NAME");
  DS->Edit();
  Name->SetAsString(L"Yeni");
  // The old and current values come from the stored row, which keeps "N1" until Post; the new
  // value comes from the edited buffer.
  EXPECT_EQ(VarToStr(Name->GetOldValue()), L"N1");
  EXPECT_EQ(VarToStr(Name->GetNewValue()), L"Yeni");
  EXPECT_EQ(VarToStr(Name->GetCurValue()), L"N1");
  DS->Cancel();
  EXPECT_EQ(Name->GetAsString(), L"N1");
}

// A calculated field reads its own row's current data on every road: a link reading the other rows
// of its window while a row is edited (as a grid paints) computes each row from its own buffer, and
// the edited row's from its edit, however the reads and changes interleave. Its OldValue is the
// value the row had.
TEST_F(DataSetFixture, CalculatedFieldsOfTheRowsOfALinkWindowWhileOneIsEdited) {
  for (TFieldDef* D : DS->GetFieldDefList()) D->CreateField(DS);
  auto* Total = new TFloatField(DS);
  Total->SetFieldName(L"TOTAL");
  Total->SetFieldKind(fkCalculated);
  Total->SetDataSet(DS);
  Integer Calls = 0;
  DS->SetOnCalcFields([&Calls](TDataSet* D) {
    ++Calls;
    D->FieldByName(L"TOTAL")->SetAsFloat(D->FieldByName(L"ID")->GetAsInteger() * D->FieldByName(L"AMOUNT")->GetAsFloat());
  });
  // Five rows for five records: the whole dataset is in the window, so nothing scrolls during the
  // test and row R always shows record R + 1.
  Attach(5);
  Fill(5);  // AMOUNT 1.5 * ID
  DS->MoveBy(2);
  const Integer Edited = Link->GetActiveRecord();
  // Every row's TOTAL as a control reading its window sees it, the active row put back after.
  auto Window = [&] {
    std::vector<Double> Rows;
    // Reading every row makes each one compute from its own buffer, with the edited row in the
    // middle at index 2.
    for (Integer R = 0; R < Link->GetRecordCount(); ++R) {
      Link->SetActiveRecord(R);
      Rows.push_back(Total->GetAsFloat());
    }
    Link->SetActiveRecord(Edited);
    return Rows;
  };
  // TOTAL is ID * AMOUNT, and AMOUNT is 1.5 * ID: record 3 gives 3 * 4.5 = 13.5 and record 5 gives
  // 5 * 7.5 = 37.5.
  ASSERT_EQ(Window(), (std::vector<Double>{1.5, 6, 13.5, 24, 37.5}));
  Double AtPost = -1;
  // Reads TOTAL inside BeforePost, which shows whether the last change was taken into account
  // before the record is stored.
  DS->SetBeforePost([&](TDataSet*) { AtPost = Total->GetAsFloat(); });
  DS->Edit();
  DS->FieldByName(L"AMOUNT")->SetAsFloat(10);  // row 3: 3 * 10
  EXPECT_EQ(Window(), (std::vector<Double>{1.5, 6, 30, 24, 37.5}));
  EXPECT_EQ(Total->GetAsFloat(), 30);
  DS->FieldByName(L"ID")->SetAsInteger(7);  // 7 * 10, read first from another row of the window
  Link->SetActiveRecord(0);
  // The recalculation owed to the edited row must not be used up by this read of another row, or
  // the 70 expected next would still be 30.
  EXPECT_EQ(Total->GetAsFloat(), 1.5);
  Link->SetActiveRecord(Edited);
  EXPECT_EQ(Total->GetAsFloat(), 70);
  DS->FieldByName(L"ID")->SetAsInteger(8);
  EXPECT_EQ(Window(), (std::vector<Double>{1.5, 6, 80, 24, 37.5}));
  // Its old value is the row's before the edit, read from the other rows too.
  EXPECT_EQ(Total->GetOldValue(), Variant(13.5));
  Link->SetActiveRecord(4);
  EXPECT_EQ(Total->GetAsFloat(), 37.5);
  Link->SetActiveRecord(Edited);
  DS->FieldByName(L"AMOUNT")->SetAsFloat(0.5);  // changed again while another row waited for nothing
  Calls = 0;
  DS->Post();
  // ID 8 and AMOUNT 0.5 give 4, though nothing had read TOTAL since that AMOUNT was set.
  EXPECT_EQ(AtPost, 4);
  EXPECT_EQ(Window(), (std::vector<Double>{1.5, 6, 4, 24, 37.5}));
  // A row nobody reads during an edit is not computed for it.
  DS->Edit();
  Calls = 0;
  DS->FieldByName(L"ID")->SetAsInteger(9);
  DS->FieldByName(L"AMOUNT")->SetAsFloat(2);
  // Two changes without a read cost no call; the first read then computes 9 * 2 = 18 once.
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(Total->GetAsFloat(), 18);
  EXPECT_EQ(Calls, 1);
  DS->Cancel();
  // Cancelling brings back the posted row, ID 8 and AMOUNT 0.5.
  EXPECT_EQ(Total->GetAsFloat(), 4);
  // The handler refers to a local counter, while the dataset lives on until TearDown.
  DS->SetOnCalcFields(nullptr);
}

TEST_F(DataSetFixture, FilterRecordEventHidesRecordsAndRefiltersOnToggle) {
  Fill(6);
  Integer Calls = 0;
  // The field read inside the handler is that of the row being tested, not of the active record,
  // so the handler needs no buffer argument.
  DS->SetOnFilterRecord([&Calls](TDataSet* D, bool& Accept) {
    ++Calls;
    Accept = D->FieldByName(L"ID")->GetAsInteger() % 2 == 0;
  });
  DS->SetFiltered(true);
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{2, 4, 6}));
  EXPECT_EQ(WalkBackward(), (std::vector<Integer>{6, 4, 2}));
  EXPECT_EQ(DS->GetRecordCount(), 3);
  DS->SetFiltered(false);
  // Reset so that switching the filter on again has to call the handler afresh instead of relying
  // on earlier answers.
  Calls = 0;
  DS->SetFiltered(true);
  EXPECT_GT(Calls, 0);
  EXPECT_TRUE(DS->Locate(L"ID", 4, {}));
  // Record 3 is stored but hidden, and Locate finds visible records alone.
  EXPECT_FALSE(DS->Locate(L"ID", 3, {}));
}

// The filter text: compiled by the base into byte code the dataset evaluates; a text that does
// not compile raises and the filter in force stays.
TEST_F(DataSetFixture, FilterTextIsCompiledAndABadTextLeavesThePreviousFilter) {
  Fill(6);
  // A call that raises nothing returns a text no error uses, so a missing exception shows up as a
  // failed comparison.
  auto MessageOf = [](auto&& F) -> String {
    try {
      F();
    } catch (const EDatabaseError& E) {
      return E.Message();
    }
    return L"(no error)";
  };
  DS->SetFilter(L"ID > 2 and ID <= 5");
  DS->SetFiltered(true);
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{3, 4, 5}));
  // Compiles the same text apart from the dataset; equal bytes show that the filter holds exactly
  // what the parser makes of it.
  TExprParser Same(DS, L"ID > 2 and ID <= 5", {}, {}, String(), nullptr, DefaultFieldMap);
  EXPECT_EQ(DS->GetFilterExpr(), Same.GetFilterData());
  const TExprData Kept = DS->GetFilterExpr();

  // Positions count from 1: "ID > " has five characters, so the missing expression is reported at
  // 6, and the missing bracket of the seven-character "(ID = 1" at 8. The other two fail on the
  // field's name and on the constant's type.
  struct TCase {
    const wchar_t* Text;
    const wchar_t* Error;
  } Cases[] = {
      {L"ID > ", L"Filter expression error at position 6: expression expected"},
      {L"(ID = 1", L"Filter expression error at position 8: ')' expected"},
      {L"NOPE = 1", L"Items: Field 'NOPE' not found"},
      {L"ID = 'x'", L"'x' is not a valid value for field 'ID'"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(MessageOf([&] { DS->SetFilter(C.Text); }), C.Error);
    // The text, the byte code and the visible rows are checked separately, as each of them could
    // have been replaced before the error was raised.
    EXPECT_EQ(DS->GetFilter(), L"ID > 2 and ID <= 5");
    EXPECT_EQ(DS->GetFilterExpr(), Kept);
    EXPECT_EQ(WalkForward(), (std::vector<Integer>{3, 4, 5}));
  }

  // Options take part in the comparison; changing them keeps the compiled text.
  DS->SetFilter(L"NAME = 'n4' or ID = 1");
  // The stored name is "N4", so 'n4' does not fit it while case counts and record 1 comes in
  // through its ID alone.
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1}));
  DS->SetFilterOptions({foCaseInsensitive});
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1, 4}));
  EXPECT_EQ(DS->GetRecordCount(), 2);

  // No text: nothing to compile, every record shows.
  DS->SetFilter(L"");
  // Empty byte code makes Accepted let every row through, even though Filtered is still on.
  EXPECT_TRUE(DS->GetFilterExpr().empty());
  EXPECT_EQ(WalkForward().size(), 6u);
}

TEST_F(DataSetFixture, FilterTextSetWhileClosedIsCompiledWhenTheDataSetOpens) {
  Fill(4);
  DS->Close();
  DS->SetFiltered(true);
  DS->SetFilter(L"ID >");  // the fields may not exist yet: only stored
  EXPECT_TRUE(DS->GetFilterExpr().empty());
  String Message;
  try {
    DS->Open();
  } catch (const EDatabaseError& E) {
    Message = E.Message();
  }
  // The text set while closed is now compiled, and its four characters put the error at position
  // 5.
  EXPECT_EQ(Message, L"Filter expression error at position 5: expression expected");
  // A failed open must undo itself: the dataset is inactive again and no record buffer is left
  // allocated.
  EXPECT_FALSE(DS->GetActive());
  EXPECT_EQ(DS->LiveBuffers(), 0);

  DS->SetFilter(L"ID <> 2 and not (ID = 3)");
  DS->Open();
  EXPECT_FALSE(DS->GetFilterExpr().empty());
  EXPECT_EQ(WalkForward(), (std::vector<Integer>{1, 4}));
  DS->Close();
  // The byte code lasts as long as the dataset is open; the text stays and is compiled anew at the
  // next open.
  EXPECT_TRUE(DS->GetFilterExpr().empty());
}

// A dataset that does not evaluate filter text keeps the text and compiles nothing.
TEST(DataSetFilterText, ADataSetThatDoesNotEvaluateTextOnlyStoresIt) {
  class TNoTextDataSet : public TArrayDataSet {
   public:
    using TArrayDataSet::TArrayDataSet;

   protected:
    // With false the base leaves the byte code empty, and the row filter then treats the dataset
    // as having no expression. The text used below would raise if it were compiled.
    bool EvaluatesFilterText() override { return false; }
  };
  std::unique_ptr<TNoTextDataSet> Holder(new TNoTextDataSet(nullptr));
  TNoTextDataSet& DS = *Holder;
  DS.GetFieldDefs()->Add(L"ID", ftInteger);
  DS.Open();
  DS.AppendRecord({1});
  DS.SetFilter(L"ID >");
  DS.SetFiltered(true);
  EXPECT_EQ(DS.GetFilter(), L"ID >");
  EXPECT_TRUE(DS.GetFilterExpr().empty());
  EXPECT_EQ(DS.GetRecordCount(), 1);
  DS.Close();
}

// ---- Master and detail ----

// A detail dataset as the family builds one: a detail link on the master's source that refilters
// the detail whenever the master's record changes.
class TMasterLink : public TDetailDataLink {
 public:
  explicit TMasterLink(TDataSet* Detail) : FDetail(Detail) {}
  TDataSet* GetDetailDataSet() override { return FDetail; }
  Integer Changes = 0;

 protected:
  void RecordChanged(TField* Field) override {
    // A null field means that the whole record changed. Changes to single master fields are
    // ignored, and a closed detail has no rows to read again.
    if (Field || !FDetail->GetActive()) return;
    ++Changes;
    FDetail->First();  // the filter reads the master's current record
  }

 private:
  TDataSet* FDetail;
};

class TDetailDataSet : public TArrayDataSet {
 public:
  explicit TDetailDataSet(TComponent* AOwner) : TArrayDataSet(AOwner), Link(this) {}
  // Detached while the whole detail still exists, so the master cannot notify an object that is
  // already partly destroyed.
  ~TDetailDataSet() override { Link.SetDataSource(nullptr); }
  TDataSource* GetDataSource() override { return Link.GetDataSource(); }
  TMasterLink Link;
};

TEST_F(DataSetFixture, DetailFollowsTheMasterAndCircularLinksAreRefused) {
  Fill(3);
  std::unique_ptr<TDetailDataSet> Holder(new TDetailDataSet(nullptr));
  TDetailDataSet& Detail = *Holder;
  Detail.GetFieldDefs()->Add(L"MASTERID", ftInteger);
  Detail.GetFieldDefs()->Add(L"LINE", ftInteger);
  Detail.Open();
  // Master record M gets M lines, six in all, so the number of visible lines tells which master
  // record is current.
  for (Integer M = 1; M <= 3; ++M)
    for (Integer L = 1; L <= M; ++L) Detail.AppendRecord({M, L});
  // The left side reads the detail row under test and the right side the master's active record,
  // so the same rows give other answers once the master moves. It is set after the lines are
  // appended.
  Detail.SetOnFilterRecord([this](TDataSet* D, bool& Accept) {
    Accept = D->FieldByName(L"MASTERID")->GetAsInteger() == DS->FieldByName(L"ID")->GetAsInteger();
  });
  Detail.SetFiltered(true);
  Detail.Link.SetDataSource(Source);
  auto Lines = [&Detail] {
    std::vector<Integer> R;
    for (Detail.First(); !Detail.Eof(); Detail.Next()) R.push_back(Detail.FieldByName(L"LINE")->GetAsInteger());
    return R;
  };
  EXPECT_EQ(Lines(), (std::vector<Integer>{1}));
  DS->Next();
  // The link must have reacted by itself here; Lines below calls First on its own and would hide a
  // link that did not.
  EXPECT_GT(Detail.Link.Changes, 0);
  EXPECT_EQ(Lines(), (std::vector<Integer>{1, 2}));
  DS->Last();
  EXPECT_EQ(Lines(), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(Detail.GetDataSource(), Source);

  // The detail's own source may not become the master's, nor the master's source the detail.
  TDataSource DetailSource(nullptr);
  DetailSource.SetName(L"DetailSource");
  DetailSource.SetDataSet(&Detail);
  auto MessageOf = [](auto&& F) -> String {
    try {
      F();
    } catch (const EDatabaseError& E) {
      return E.Message();
    }
    return L"(no error)";
  };
  // This would make the detail its own master. The link keeps the source it had.
  EXPECT_EQ(MessageOf([&] { Detail.Link.SetDataSource(&DetailSource); }), L"Circular datalinks are not allowed");
  EXPECT_EQ(Detail.Link.GetDataSource(), Source);
  Source->SetName(L"MasterSource");
  // The same loop closed from the other end: the master's source would serve the detail that
  // depends on it. This message starts with the source's name, which is why it was set above.
  EXPECT_EQ(MessageOf([&] { Source->SetDataSet(&Detail); }), L"MasterSource: Circular datalinks are not allowed");
  EXPECT_EQ(Source->GetDataSet(), DS);
  DetailSource.SetDataSet(nullptr);
}

// ---- Provider support ----

TEST_F(DataSetFixture, KeyFieldsComeFromTheFieldFlagsElseFromThePrimaryIndex) {
  // Supplies index definitions through PSGetIndexDefs, which returns null in the plain test
  // dataset, as checked at the end.
  class TIndexedDataSet : public TArrayDataSet {
   public:
    explicit TIndexedDataSet(TComponent* AOwner) : TArrayDataSet(AOwner), Indexes(this) {}
    TIndexDefs* PSGetIndexDefs() override { return &Indexes; }
    TIndexDefs Indexes;
  };
  std::unique_ptr<TIndexedDataSet> Holder(new TIndexedDataSet(nullptr));
  TIndexedDataSet& Indexed = *Holder;
  Indexed.GetFieldDefs()->Add(L"CODE", ftInteger);
  Indexed.GetFieldDefs()->Add(L"PART", ftInteger);
  Indexed.GetFieldDefs()->Add(L"NAME", ftWideString, 10);
  Indexed.Open();
  EXPECT_EQ(Indexed.PSGetKeyFields(), L"");
  // A unique index that is not primary comes first, so picking the first or any unique index would
  // give NAME instead of CODE;PART.
  Indexed.Indexes.Add(L"ByName", L"NAME", {ixUnique});
  Indexed.Indexes.Add(L"Key", L"CODE;PART", {ixPrimary, ixUnique});
  EXPECT_EQ(Indexed.PSGetKeyFields(), L"CODE;PART");
  TField* Name = Indexed.FieldByName(L"NAME");
  TProviderFlags Flags = Name->GetProviderFlags();
  // One field marked as a key is enough to put the primary index aside: the answer becomes NAME
  // alone, not a mix of both.
  Flags << pfInKey;
  Name->SetProviderFlags(Flags);
  EXPECT_EQ(Indexed.PSGetKeyFields(), L"NAME");
  Indexed.Close();

  // The base keeps neither indexes nor parameters.
  Fill(1);
  EXPECT_EQ(DS->PSGetIndexDefs(), nullptr);
  EXPECT_EQ(DS->PSGetParams(), nullptr);
  EXPECT_EQ(DS->PSGetKeyFields(), L"");
}

// ---- Misuse ----

TEST_F(DataSetFixture, MisuseRaisesTheFrameworkTexts) {
  auto MessageOf = [](auto&& F) -> String {
    try {
      F();
    } catch (const EDatabaseError& E) {
      return E.Message();
    }
    return L"(no error)";
  };
  EXPECT_EQ(MessageOf([&] { DS->First(); }), L"Items: Cannot perform this operation on a closed dataset");
  Fill(1);
  EXPECT_EQ(MessageOf([&] { DS->FieldByName(L"NOPE"); }), L"Items: Field 'NOPE' not found");
  EXPECT_EQ(MessageOf([&] { DS->FieldByName(L"ID")->SetAsInteger(3); }), L"Items: Dataset not in edit or insert mode");
  EXPECT_EQ(MessageOf([&] { DS->Post(); }), L"Items: Dataset not in edit or insert mode");
  DS->Edit();
  // Conversion errors name the field and the value but, unlike the other texts here, not the
  // dataset.
  EXPECT_EQ(MessageOf([&] { DS->FieldByName(L"ID")->SetAsString(L"abc"); }),
            L"'abc' is not a valid integer value for field 'ID'");
  DS->FieldByName(L"ID")->SetRequired(true);
  // Clearing a required field is allowed during the edit; the rule is applied by Post. The dataset
  // then stays in dsEdit, so the value can still be supplied or the edit cancelled.
  DS->FieldByName(L"ID")->Clear();
  EXPECT_EQ(MessageOf([&] { DS->Post(); }), L"Items: Field 'ID' must have a value");
  EXPECT_EQ(DS->GetState(), dsEdit);
  DS->Cancel();
  // Field names are compared without regard to case, so "id" clashes with "ID".
  EXPECT_EQ(MessageOf([&] { DS->GetFieldDefs()->Add(L"id", ftInteger); }), L"Items: Duplicate field name 'id'");
  DS->FieldByName(L"NAME")->SetReadOnly(true);
  // The dataset itself accepts the edit; the refusal comes from the single field when it is
  // assigned.
  DS->Edit();
  EXPECT_EQ(MessageOf([&] { DS->FieldByName(L"NAME")->SetAsString(L"Z"); }), L"Items: Field 'NAME' cannot be modified");
}

TEST_F(DataSetFixture, FreeingTheDataSetClearsTheSourceAndBuffersAreReturned) {
  Attach(4);
  Fill(5);
  DS->Close();
  // Every buffer handed out for the four-row window and for the dataset's own use must be back
  // after Close.
  EXPECT_EQ(DS->LiveBuffers(), 0);
  delete DS;
  // Keeps TearDown from deleting the dataset a second time.
  DS = nullptr;
  EXPECT_EQ(Source->GetDataSet(), nullptr);
  EXPECT_FALSE(Link->GetActive());
}


TEST(DataSetOwnership, AnOpenDataSetFreedUnderItsSourceByTheirOwner) {
  TLog Log;
  auto* Owner = new TComponent(nullptr);
  auto* DS = new TArrayDataSet(Owner);
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  auto* Source = new TDataSource(Owner);
  Source->SetDataSet(DS);
  // A local object on purpose of order: declared after Log, which it writes to, and still alive
  // when the source it is attached to is freed.
  TRecordingLink Link(Log);
  Link.SetDataSource(Source);
  DS->Open();
  DS->AppendRecord({1});
  delete DS;  // still open: the source and its link must let go of it
  EXPECT_EQ(Source->GetDataSet(), nullptr);
  EXPECT_FALSE(Link.GetActive());
  // The dataset is already gone, so the owner has the source left to free, and the link must
  // survive that too.
  delete Owner;
}

}  // namespace
