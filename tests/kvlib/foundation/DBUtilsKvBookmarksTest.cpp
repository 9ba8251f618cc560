// The bookmark list, the reporting data link, the field value list, the field-list routines
// and the order-by list, over the framework's array dataset.

#include <gtest/gtest.h>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/kvlib/foundation/FoundationTestUtil.h"

using namespace kvfoundationtest;

namespace {

// An open dataset of records ID 1..Count, NAME "N<id>".
class Records {
 public:
  // The field definitions must be there before Open. Appending moves the cursor, so First puts it
  // back on record 1.
  explicit Records(Integer Count) : DS(new TArrayDataSet(nullptr)) {
    DS->SetName(L"Data");
    DS->GetFieldDefs()->Add(L"ID", ftInteger);
    DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    DS->Open();
    for (Integer I = 1; I <= Count; ++I) DS->AppendRecord({I, String(L"N") + IntToStr(I)});
    DS->First();
  }
  // The tests declare their list after this object, so the list is destroyed while the dataset
  // still exists.
  ~Records() { delete DS; }
  // A failed ASSERT leaves only this function; the test is marked as failed but its caller goes
  // on.
  void Go(Integer Id) { ASSERT_TRUE(DS->Locate(L"ID", Id, {})); }
  // Moves the dataset's cursor to the record and leaves it there, so a test that depends on the
  // current record must call Go afterwards.
  TBookmark Bm(Integer Id) {
    Go(Id);
    return DS->GetBookmark();
  }
  Integer CurrentId() { return DS->FieldByName(L"ID")->GetAsInteger(); }
  TArrayDataSet* DS;
};

class TTestBMList : public TBMListKv {
 public:
  // The list works on the current record only through an active link; without this
  // GetCurrentBookmark would raise.
  explicit TTestBMList(TDataSet* ADataSet) : FDataSet(ADataSet) { SetLinkActive(true); }
  // Clears here and not in the base destructor, because by then virtual calls no longer reach the
  // overrides of this class.
  ~TTestBMList() override { Clear(); }
  Integer ChangedCount = 0;
  Integer InvalidateCount = 0;

 protected:
  TDataSet* GetDataSet() override { return FDataSet; }
  // The base version still runs, so the counting changes nothing in how the list behaves.
  void Changed() override {
    TBMListKv::Changed();
    ++ChangedCount;
  }
  void Invalidate() override { ++InvalidateCount; }

 private:
  TDataSet* FDataSet;
};

// The IDs the list holds, in its order.
std::vector<Integer> ListedIds(TBMListKv& List, Records& R) {
  std::vector<Integer> Ids;
  // Going through the bookmarks moves the cursor, which ends on the last listed record.
  for (Integer I = 0; I < List.GetCount(); ++I) {
    R.DS->GotoBookmark(List.GetItem(I));
    Ids.push_back(R.CurrentId());
  }
  return Ids;
}

}  // namespace

TEST(BookmarkList, FindAnswersThePlaceOfAMissingBookmark) {
  Records R(10);
  TTestBMList List(R.DS);
  Integer Index = -1;
  // Index starts at -1 to show that Find sets it even when it answers false; in an empty list the
  // place is 0.
  EXPECT_FALSE(List.Find(R.Bm(5), Index));
  EXPECT_EQ(Index, 0);
  for (Integer Id : {2, 4, 6}) List.AppendBookmark(R.Bm(Id));
  const struct {
    Integer Id;
    bool Found;
    Integer Index;
  } Cases[] = {{1, false, 0}, {2, true, 0}, {3, false, 1}, {4, true, 1}, {5, false, 2}, {6, true, 2}, {9, false, 3}};
  // For a missing bookmark the index is the place where it would have to be inserted. Among 2, 4,
  // 6 the record 5 gets 2, and 9 gets 3, the count.
  for (const auto& C : Cases) {
    EXPECT_EQ(List.Find(R.Bm(C.Id), Index), C.Found) << C.Id;
    EXPECT_EQ(Index, C.Index) << C.Id;
  }
}

namespace {

class TCountingDataSet : public TArrayDataSet {
 public:
  TCountingDataSet() : TArrayDataSet(nullptr) {}
  // Counts the comparisons a search makes, so the test can tell bisecting from a walk through the
  // list.
  Integer CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override {
    ++Comparisons;
    return TArrayDataSet::CompareBookmarks(B1, B2);
  }
  Integer Comparisons = 0;
};

}  // namespace

TEST(BookmarkList, FindBisects) {
  TCountingDataSet DS;
  DS.GetFieldDefs()->Add(L"ID", ftInteger);
  DS.Open();
  for (Integer I = 0; I < 1000; ++I) DS.AppendRecord({I});
  TTestBMList List(&DS);
  std::vector<TBookmark> Marks;
  for (DS.First(); !DS.Eof(); DS.Next()) Marks.push_back(DS.GetBookmark());
  List.BeginUpdate();
  // AppendItem adds at the end without sorting. The marks were collected in dataset order, which a
  // bisecting search relies on.
  for (const TBookmark& B : Marks) List.AppendItem(B);
  List.EndUpdate();
  for (Integer I : {0, 1, 499, 500, 998, 999}) {
    DS.Comparisons = 0;
    Integer Index = -1;
    EXPECT_TRUE(List.Find(Marks[size_t(I)], Index));
    EXPECT_EQ(Index, I);
    // log2(1000) is just under 10, so with the two bounds about 12 comparisons are expected; a
    // linear search for 500 would need hundreds.
    EXPECT_LE(DS.Comparisons, 13) << I;  // two bounds and log2(1000) steps
    DS.Comparisons = 0;
    List.Find(Marks[size_t(I)], Index);  // the same search again: one comparison with the cache
    EXPECT_EQ(DS.Comparisons, 1);
  }
}

TEST(BookmarkList, SelectingKeepsDatasetOrderAndOneEntryPerRecord) {
  Records R(10);
  TTestBMList List(R.DS);
  // The list grows as 8, then 2 8, then 2 5 8. Selecting 2 and 8 again adds nothing.
  for (Integer Id : {8, 2, 5, 2, 8}) {
    R.Go(Id);
    List.SetCurrentRowSelected(true);
  }
  EXPECT_EQ(ListedIds(List, R), (std::vector<Integer>{2, 5, 8}));
  R.Go(3);
  EXPECT_FALSE(List.GetCurrentRowSelected());
  List.SetCurrentRowSelected(false);  // not selected: nothing to do
  EXPECT_EQ(List.GetCount(), 3);
  R.Go(5);
  EXPECT_TRUE(List.GetCurrentRowSelected());
  List.SetCurrentRowSelected(false);
  EXPECT_EQ(ListedIds(List, R), (std::vector<Integer>{2, 8}));
}

TEST(BookmarkList, InsideAnUpdateBracketSearchesSeeEveryChange) {
  Records R(10);
  TTestBMList List(R.DS);
  // Set to zero so that only the changes made from here on are counted.
  List.ChangedCount = 0;
  List.BeginUpdate();
  R.Go(4);
  List.SetCurrentRowSelected(true);
  List.SetCurrentRowSelected(false);  // must find the entry just added
  EXPECT_FALSE(List.GetCurrentRowSelected());
  List.AppendBookmark(R.Bm(7));
  List.AppendBookmark(R.Bm(7));
  List.AppendBookmark(R.Bm(3));
  // The second 7 was dropped as a duplicate and 3 went in before the first, so 7 moved from 0 to
  // 1. A place remembered from before the insertion would be wrong.
  EXPECT_EQ(List.IndexOf(R.Bm(7)), 1);
  EXPECT_EQ(List.ChangedCount, 0);
  List.EndUpdate();
  // Closing the bracket reports the changes made inside it as a single one.
  EXPECT_EQ(List.ChangedCount, 1);
  EXPECT_EQ(ListedIds(List, R), (std::vector<Integer>{3, 7}));
}

TEST(BookmarkList, IndexesOutsideTheListRaiseWithTheIndex) {
  Records R(5);
  TTestBMList List(R.DS);
  List.AppendBookmark(R.Bm(1));
  List.InsertBookmarkAt(List.GetCount(), R.Bm(3));  // at Count: appends
  EXPECT_EQ(ListedIds(List, R), (std::vector<Integer>{1, 3}));
  // Inserting accepts 0 to Count, deleting only 0 to Count - 1. With two entries, 3 is refused for
  // the first and 2 for the second.
  EXPECT_EQ(MessageOf([&] { List.InsertBookmarkAt(3, R.Bm(2)); }), L"List index out of bounds (3)");
  EXPECT_EQ(MessageOf([&] { List.InsertBookmarkAt(-1, R.Bm(2)); }), L"List index out of bounds (-1)");
  EXPECT_EQ(MessageOf([&] { List.DeleteItem(2); }), L"List index out of bounds (2)");
  EXPECT_THROW(List.InsertBookmarkAt(5, R.Bm(2)), EListError);
  // The refused calls left the list as it was.
  EXPECT_EQ(List.GetCount(), 2);
}

TEST(BookmarkList, ClosedLinkRefusesTheCurrentBookmark) {
  Records R(3);
  TTestBMList List(R.DS);
  // Only the list's link is switched off; the dataset itself stays open, so the error below
  // depends on the link.
  List.SetLinkActive(false);
  EXPECT_EQ(MessageOf([&] { List.GetCurrentBookmark(); }), L"Cannot perform this operation on a closed dataset");
  EXPECT_FALSE(List.GetCurrentRowSelected());  // empty: the dataset is not asked
}

TEST(BookmarkList, RefreshDropsBookmarksOfRecordsDeletedElsewhere) {
  Records R(8);
  TTestBMList List(R.DS);
  for (Integer Id : {2, 4, 6, 8}) List.AppendBookmark(R.Bm(Id));
  List.ChangedCount = List.InvalidateCount = 0;
  // The result tells whether bookmarks were dropped. With none to drop, neither the change nor the
  // repaint is reported.
  EXPECT_FALSE(List.Refresh(true));
  EXPECT_EQ(List.ChangedCount, 0);
  EXPECT_EQ(List.InvalidateCount, 0);

  // The records are deleted through the dataset, so the list still holds their bookmarks until it
  // is refreshed.
  for (Integer Id : {4, 8}) {
    R.Go(Id);
    R.DS->Delete();
  }
  EXPECT_TRUE(List.Refresh(true));
  EXPECT_EQ(List.ChangedCount, 1);
  EXPECT_EQ(List.InvalidateCount, 1);
  EXPECT_EQ(ListedIds(List, R), (std::vector<Integer>{2, 6}));
  Integer Index;
  // Dropping 4 moved 6 from index 2 to 1, so the search must not answer from the old positions.
  EXPECT_TRUE(List.Find(R.Bm(6), Index));
  EXPECT_EQ(Index, 1);
}

TEST(BookmarkList, SortByBookmarksRestoresDatasetOrder) {
  Records R(9);
  TTestBMList List(R.DS);
  // AppendItem takes the bookmarks as they come, which gives the sort an unordered list to work
  // on.
  for (Integer Id : {7, 1, 9, 3, 5, 2}) List.AppendItem(R.Bm(Id));
  List.SortByBookmarks();
  EXPECT_EQ(ListedIds(List, R), (std::vector<Integer>{1, 2, 3, 5, 7, 9}));
}

TEST(BookmarkList, SelectAllThenDeleteRemovesTheRecords) {
  Records R(6);
  TTestBMList List(R.DS);
  R.Go(4);
  List.SelectAll();
  EXPECT_EQ(List.GetCount(), 6);
  EXPECT_EQ(R.CurrentId(), 4);  // back where it was
  // Without this Delete would remove all six records, since SelectAll has just put them in the
  // list.
  List.Clear();
  for (Integer Id : {2, 5}) List.AppendBookmark(R.Bm(Id));
  // Deletes the records behind the bookmarks from the dataset and leaves the list empty.
  List.Delete();
  EXPECT_EQ(List.GetCount(), 0);
  std::vector<Integer> Left;
  for (R.DS->First(); !R.DS->Eof(); R.DS->Next()) Left.push_back(R.CurrentId());
  EXPECT_EQ(Left, (std::vector<Integer>{1, 3, 4, 6}));
}

TEST(DataLinkKv, ReportsEveryDataEvent) {
  Records R(3);
  TDataSource Source(nullptr);
  Source.SetDataSet(R.DS);
  TDataLinkKv Link;
  std::vector<TDataEvent> Events;
  Link.SetOnDataEvent([&](TDataEvent Event, NativeInt) { Events.push_back(Event); });
  Link.SetDataSource(&Source);
  // The four calls are meant to bring a scroll, a state change, a field change and a dataset
  // change. The checks ask only whether each event came, not how often or in what order.
  R.DS->Next();
  R.DS->Edit();
  R.DS->FieldByName(L"NAME")->SetAsString(L"X");
  R.DS->Post();
  auto Has = [&](TDataEvent E) { return std::find(Events.begin(), Events.end(), E) != Events.end(); };
  EXPECT_TRUE(Has(deDataSetScroll));
  EXPECT_TRUE(Has(deUpdateState));
  EXPECT_TRUE(Has(deFieldChange));
  EXPECT_TRUE(Has(deDataSetChange));
  // Detached while Events still exists: it was declared after Link and so is destroyed first, but
  // the handler writes to it.
  Link.SetDataSource(nullptr);
}

TEST(DatasetFieldValueList, DistinctValuesFollowCaseSensitivity) {
  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"T", ftWideString, 10);
  DS.Open();
  for (const wchar_t* T : {L"B", L"a", L"b", L"A", L"b"}) DS.AppendRecord({String(T)});
  IPtr<TDatasetFieldValueListKv> List(new TDatasetFieldValueListKv());
  List->SetDataSet(&DS);
  List->SetFieldName(L"T");
  // Ignoring case, the five records hold two values, a and b. With case they hold four, B, a, b
  // and A, and the second b is still a duplicate.
  EXPECT_EQ(List->GetValues()->GetCount(), 2);
  List->SetCaseSensitive(true);
  EXPECT_EQ(List->GetValues()->GetCount(), 4);
  List->SetDataSet(nullptr);
}

TEST(DatasetFieldValueList, AnEditInProgressKeepsTheValuesAReopenRebuildsThem) {
  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"T", ftWideString, 10);
  DS.Open();
  for (const wchar_t* T : {L"x", L"y"}) DS.AppendRecord({String(T)});
  DS.First();
  IPtr<TDatasetFieldValueListKv> List(new TDatasetFieldValueListKv());
  List->SetDataSet(&DS);
  List->SetFieldName(L"T");
  EXPECT_EQ(List->GetValues()->GetText(), L"x\r\ny\r\n");
  EXPECT_EQ(DS.FieldByName(L"T")->GetAsString(), L"x");  // the cursor went back
  DS.Edit();
  DS.FieldByName(L"T")->SetAsString(L"z");
  // Reading the values again would mean moving the cursor in the middle of an edit, so the list
  // keeps what it has and does not report itself as out of date.
  EXPECT_FALSE(List->GetDataObsoleted());
  EXPECT_EQ(List->GetValues()->GetText(), L"x\r\ny\r\n");
  DS.Post();
  DS.Close();
  DS.Open();
  // The records now hold z and y in that order, but the values come out sorted.
  EXPECT_EQ(List->GetValues()->GetText(), L"y\r\nz\r\n");
  // A field that does not exist gives no values and stays to be read again.
  List->SetFieldName(L"NONE");
  EXPECT_EQ(List->GetValues()->GetCount(), 0);
  EXPECT_TRUE(List->GetDataObsoleted());
  List->SetDataSet(nullptr);
}

TEST(DatasetFieldValueList, ReadsThroughAnOutsideSource) {
  TArrayDataSet First(nullptr), Second(nullptr);
  for (TArrayDataSet* DS : {&First, &Second}) {
    DS->GetFieldDefs()->Add(L"T", ftWideString, 10);
    DS->Open();
  }
  First.AppendRecord({String(L"one")});
  Second.AppendRecord({String(L"two")});
  TDataSource Outside(nullptr);
  Outside.SetDataSet(&Second);
  IPtr<TDatasetFieldValueListKv> List(new TDatasetFieldValueListKv());
  // The field name is given before there is a dataset to look it up in; the values are read when
  // they are asked for.
  List->SetFieldName(L"T");
  List->SetDataSet(&First);
  EXPECT_EQ(List->GetValues()->GetText(), L"one\r\n");
  List->SetDataSource(&Outside);
  EXPECT_EQ(List->GetDataSource(), &Outside);
  EXPECT_EQ(List->GetValues()->GetText(), L"two\r\n");
  List->SetDataSet(&First);  // back to its own source
  EXPECT_EQ(List->GetDataSource()->GetDataSet(), &First);
  EXPECT_EQ(List->GetValues()->GetText(), L"one\r\n");
  List->SetDataSet(nullptr);
}

TEST(FieldRoutines, FieldListsByNames) {
  Records R(2);
  TFieldsArrKv Fields;
  // The fields come in the order of the names, not of the dataset, and the blank after the
  // semicolon is skipped.
  FieldsArrByNames(R.DS, R.DS, L"NAME; ID", Fields);
  ASSERT_EQ(Fields.size(), 2u);
  EXPECT_EQ(Fields[0]->GetFieldName(), L"NAME");
  EXPECT_EQ(Fields[1]->GetFieldName(), L"ID");
  // The message starts with the dataset's name and gives the first unknown field; X is not
  // mentioned.
  EXPECT_EQ(MessageOf([&] { FieldsArrByNames(R.DS, R.DS, L"ID;CODE;X", Fields); }), L"Data: Field 'CODE' not found");
  // ID was found before CODE failed, yet the array still has its two earlier entries, so a failed
  // call does not leave a partial result.
  EXPECT_EQ(Fields.size(), 2u);
  TList List;
  FieldListByNames(&List, R.DS, nullptr, L"ID");
  // Without a list the call only checks the names. No names pass, while an unknown one raises
  // below.
  FieldListByNames(nullptr, R.DS, nullptr, L"");
  EXPECT_EQ(List.GetCount(), 1);
  EXPECT_THROW(FieldListByNames(nullptr, R.DS, nullptr, L"NOPE"), EDatabaseError);
}

TEST(FieldRoutines, GetAndSetSeveralFieldsAtOnce) {
  Records R(2);
  R.Go(2);
  Variant V;
  // The shape of the result depends on the number of fields: none gives Null, one gives the bare
  // value, and two give an array indexed from 0 to 1.
  GetFieldsValues({}, V);
  EXPECT_TRUE(VarIsNull(V));
  TFieldsArrKv Fields;
  FieldsArrByNames(R.DS, nullptr, L"ID", Fields);
  GetFieldsValues(Fields, V);
  EXPECT_EQ(V.AsInteger(), 2);
  FieldsArrByNames(R.DS, nullptr, L"ID;NAME", Fields);
  GetFieldsValues(Fields, V);
  ASSERT_TRUE(VarIsArray(V));
  EXPECT_EQ(VarArrayHighBound(V, 1), 1);
  EXPECT_EQ(Variant(V[1]).AsString(), L"N2");

  R.DS->Edit();
  // Values and names are matched by position, and the dataset must already be in edit state.
  // EmptyParam in place of the array clears every named field.
  SetFieldsValues(R.DS, L"ID;NAME", VarArrayOf({7, L"Yedi"}));
  EXPECT_EQ(R.DS->FieldByName(L"NAME")->GetAsString(), L"Yedi");
  SetFieldsValues(R.DS, L"ID;NAME", EmptyParam);
  EXPECT_TRUE(R.DS->FieldByName(L"ID")->IsNull());
  EXPECT_TRUE(R.DS->FieldByName(L"NAME")->IsNull());
  // Drops the edit, so the cleared fields are not posted to the record.
  R.DS->Cancel();
}

// ---- Order-by list ----------------------------------------------------------------------------

namespace {

class TTestOrderByList : public TOrderByList {
 public:
  TTestOrderByList() : TOrderByList(true) {}

 protected:
  void SetItemFieldIndex(TOrderByItemKv* Item, Integer FieldIndex) override { Item->FieldIndex = FieldIndex; }
  // Compares without regard to case. The -1 is what makes the parser raise its message about a
  // field not found.
  Integer GetFieldIndex(const String& FieldName) override {
    const wchar_t* const Names[] = {L"Name", L"Code", L"Order Date"};
    for (Integer I = 0; I < 3; ++I)
      if (SameText(FieldName, Names[I])) return I;
    return -1;
  }
};

// "0-" for field 0 descending, "1+" ascending, joined by blanks.
String Keys(TOrderByList& List) {
  String S;
  for (Integer I = 0; I < List.GetCount(); ++I)
    S += (I ? L" " : L"") + IntToStr(List.GetItem(I)->FieldIndex) + (List.GetItem(I)->Desc ? L"-" : L"+");
  return S;
}

}  // namespace

TEST(OrderByList, ParsesNamesAndDirections) {
  const struct {
    const wchar_t* Text;
    const wchar_t* Keys;
  } Cases[] = {
      {L"Name DESC; Code", L"0- 1+"},
      {L"[Order Date] desc", L"2-"},
      {L"Name ASC DESC", L"0-"},
      {L"Name DESC ASC", L"0-"},
      {L"Code,Name desc,", L"1+ 0-"},
      {L"  name  ;  ", L"0+"},
      {L"", L""},
      {L"    ", L""},
  };
  TTestOrderByList List;
  for (const auto& C : Cases) {
    // Leaves one item in the list, so the cases with blank text prove that parsing empties it.
    List.ParseOrderByStr(L"Code DESC");  // something to replace
    List.ParseOrderByStr(C.Text);
    // DESC wins whether ASC stands before or after it, and a separator at the end adds no item.
    EXPECT_EQ(Keys(List), C.Keys) << C.Text;
  }
}

TEST(OrderByList, AFailedParseKeepsTheItems) {
  const struct {
    const wchar_t* Text;
    const wchar_t* Message;
  } Cases[] = {
      {L"Name Code", L" Invalid token - \"Code\""},
      {L"Name DESC, Price", L" Field - \"Price\" not found."},
      {L"[Order Date] up", L" Invalid token - \"up\""},
  };
  TTestOrderByList List;
  // This item has to survive the failures below. In the second case Name DESC is read correctly
  // before Price fails, so items may be replaced only when the whole text has been parsed.
  List.ParseOrderByStr(L"Code DESC");
  for (const auto& C : Cases) {
    EXPECT_EQ(MessageOf([&] { List.ParseOrderByStr(C.Text); }), C.Message) << C.Text;
    EXPECT_EQ(Keys(List), L"1-") << C.Text;
  }
  TOrderByList Base;
  Base.ParseOrderByStr(L"  ");
  // The base class knows no field names, so blank text parses but any name is reported as not
  // found.
  EXPECT_EQ(MessageOf([&] { Base.ParseOrderByStr(L"Name"); }), L" Field - \"Name\" not found.");
}

TEST(OrderByList, TokensSkipBlanksAndBrackets) {
  TOrderByList List;
  const String Text = L" [A B]] ,x];y";
  std::vector<String> Tokens;
  // Pos counts from 1 and GetToken moves it past what it read, so the same variable goes into the
  // next call. An empty token means the end of the text.
  Integer Pos = 1;
  String Token;
  for (List.GetToken(Text, Pos, Token); !Token.empty(); List.GetToken(Text, Pos, Token)) Tokens.push_back(Token);
  // The first closing bracket ends the quoted name, so the second stands as a token of its own.
  // Inside a plain word, as in x], a bracket is an ordinary character.
  EXPECT_EQ(Tokens, (std::vector<String>{L"A B", L"]", L",", L"x]", L";", L"y"}));
}
