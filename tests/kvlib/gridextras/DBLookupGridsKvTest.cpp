/*
 * Drives a lookup grid over a small list and checks that its key value, the list's current record,
 * the selected text and a bound master field follow one another. A fixture builds form, list,
 * source and grid; a test then sets a key or calls a key, scroll or timer handler directly and
 * reads the result from grid and list. Tests that concern both ways of scrolling run over an array
 * dataset and over the in-memory table. Paint tests hand the grid a canvas and look at the
 * recorded text or the rows read. A replaced tick source outlives its test unless it is put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Windows.h"
#include "framework/classes/ObjectText.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using dbgridtest::TDBGridKvUnit;
using gridtest::CaughtMessage;

namespace {

// The lookup grid with the protected parts the tests reach.
class TTestLookupGrid : public TDBLookupGridKv {
  DECLARE_CLASS(TTestLookupGrid, TDBLookupGridKv)
 public:
  using TDBLookupGridKv::TDBLookupGridKv;
  using TDBLookupGridKv::KeyDown;
  using TDBLookupGridKv::VertScroll;
  using TDBLookupGridKv::DoMouseWheelDown;
  using TDBLookupGridKv::DoMouseWheelUp;
  // Returned by reference, so a test can place the mouse at a height without sending a mouse
  // message.
  Integer& MousePos() { return FMousePos; }
  using TDBLookupGridKv::GridTimerTick;
  // Sets both flags together, the state in which a timer tick moves the selection as if the mouse
  // button were held.
  void Track(bool Value) { FTracking = FDataTracking = Value; }
  Integer RecordIndex() const { return FRecordIndex; }
  Integer RecordCount() const { return FRecordCount; }
  void PressKey(Word Key) { KeyDown(Key, TShiftState()); }
};

// A list dataset answering the in-memory table's interface: it counts its locates and the view rows
// painting reads.
class TCountingListTable : public axisgridtest::TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  // The count goes up before the refusal, so a refused call is counted too. Refusing raises an
  // exception where a plain miss would return false.
  bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override {
    ++Locates;
    if (Refuse) throw EDatabaseError(L"Locate refused");
    return TFakeMemTableDataSet::Locate(KeyFields, KeyValues, Options);
  }
  // Rows count from 0 and records from 1, so row 4 moves to record 5. The record current until
  // then goes on a stack, which lets reads nest.
  void InstantReadEnter(Integer RowNum) override {
    Read.push_back(RowNum);
    FSaved.push_back(GetRecNo());
    SetRecNo(RowNum + 1);
  }
  // Goes back to the record saved by the matching enter. A leave without an enter before it would
  // take from an empty stack.
  void InstantReadLeave() override {
    SetRecNo(FSaved.back());
    FSaved.pop_back();
  }
  Integer InstantReadRowCount() override { return GetRecordCount(); }
  // A closed dataset has no current row and answers -1; otherwise record 1 is row 0.
  Integer GetInstantReadCurRow() override { return GetActive() ? GetRecNo() - 1 : -1; }
  Integer Locates = 0;
  bool Refuse = false;
  std::vector<Integer> Read;

 private:
  std::vector<Integer> FSaved;
};

enum TListKind { lkArray, lkMemTable, lkCounting };

// The owner frees the dataset. The field definitions come first because the fields are made from
// them when the dataset is created or opened, and the display width can be set only after that,
// once the NAME field exists.
TDataSet* MakeList(TListKind Kind, TComponent* Owner) {
  // The cast gives the conditional expression its type; the two other branches convert to it.
  TDataSet* DS = Kind == lkMemTable ? static_cast<TDataSet*>(new TMemTableKv(Owner))
                 : Kind == lkCounting ? new TCountingListTable(Owner)
                                      : new TArrayDataSet(Owner);
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"NAME", ftWideString, 40);
  DS->GetFieldDefs()->Add(L"PRICE", ftFloat);
  if (Kind == lkMemTable)
    static_cast<TMemTableKv*>(DS)->CreateDataSet();
  else
    DS->Open();
  // Narrow enough for the grid's width: no horizontal scroll bar covers the lowest row.
  DS->FieldByName(L"NAME")->SetDisplayWidth(15);
  return DS;
}

// The order matters to the search tests: typing a finds Alpha (1), ab finds Abacus (2) and b finds
// Beta (3). Changing a name or its place changes those expected IDs.
const wchar_t* const Names[] = {L"Alpha", L"Abacus", L"Beta", L"Gamma", L"Delta", L"Epsilon", L"Zeta", L"Eta"};

// A stand-alone lookup grid on a form over a list (ID, NAME, PRICE) of Count records: ID 1..Count,
// NAME from the table above (then "R<ID>").
struct TLookupFixture {
  TDBGridKvUnit Unit;
  // The form owns the list, the source and the grid, and the initializers below use it, so it has
  // to stay declared before them: members are built in order of declaration.
  ctltest::TFormHolder Form{600, 400};
  TDataSet* List;
  TDataSource* ListSource;
  TTestLookupGrid* Grid;

  explicit TLookupFixture(TListKind Kind = lkArray, Integer Count = 8)
      : List(MakeList(Kind, Form.Form)), ListSource(new TDataSource(Form.Form)), Grid(new TTestLookupGrid(Form.Form)) {
    List->DisableControls();
    for (Integer I = 1; I <= Count; ++I)
      List->AppendRecord({I, I <= 8 ? String(Names[I - 1]) : L"R" + IntToStr(I), Double(I) / 2});
    List->First();
    List->EnableControls();
    ListSource->SetDataSet(List);
    Grid->SetBounds(0, 0, 300, 200);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetListSource(ListSource);
    Grid->SetKeyField(L"ID");
    Grid->SetListField(L"NAME");
  }
  // Reads the list's own current record. Tests compare it with the grid's key because the two can
  // part: a key that is not found stays the key with no record of its own.
  Integer Id() const { return List->FieldByName(L"ID")->GetAsInteger(); }
  void ShowSpecRow(const String& Text = L"(none)") {
    Grid->GetSpecRow()->SetCellsText(Text);
    // The IDs run from 1 up, so -1 cannot be taken for the key of a list record.
    Grid->GetSpecRow()->SetValue(-1);
    Grid->GetSpecRow()->SetVisible(true);
  }
};

// A master dataset (ORDER_NO, ITEM_ID) with one record, and its source.
struct TMaster {
  TArrayDataSet* DS;
  TDataSource* Source;
  explicit TMaster(TComponent* Owner, TDataSet* LookupList = nullptr)
      : DS(new TArrayDataSet(Owner)), Source(new TDataSource(Owner)) {
    DS->GetFieldDefs()->Add(L"ORDER_NO", ftInteger);
    DS->GetFieldDefs()->Add(L"ITEM_ID", ftInteger);
    if (LookupList) {
      // A dataset that has field objects of its own does not make the others on opening. Since the
      // lookup field has to be added by hand, the two plain fields must be created here as well,
      // and all of it before Open.
      for (TFieldDef* D : DS->GetFieldDefList()) D->CreateField(DS);
      auto* LF = new TWideStringField(DS);
      LF->SetFieldName(L"ITEM");
      LF->SetSize(40);
      LF->SetFieldKind(fkLookup);
      LF->SetKeyFields(L"ITEM_ID");
      LF->SetLookupDataSet(LookupList);
      LF->SetLookupKeyFields(L"ID");
      LF->SetLookupResultField(L"NAME");
      LF->SetDataSet(DS);
    }
    DS->Open();
    // ITEM_ID 3 is Beta in the list, which is what a grid bound to this record shows first.
    DS->AppendRecord({100, 3});
    Source->SetDataSet(DS);
  }
};

class DBLookupGridModes : public ::testing::TestWithParam<TListKind> {};
INSTANTIATE_TEST_SUITE_P(Lists, DBLookupGridModes, ::testing::Values(lkArray, lkMemTable),
                         [](const auto& Info) { return Info.param == lkArray ? "Buffer" : "View"; });

// Only the in-memory table offers the grid extended scrolling; the array dataset makes it work
// through its record buffer. Finding a key must give the same record and text either way.
TEST_P(DBLookupGridModes, ScrollsAsTheListDataSetAllows) {
  TLookupFixture F(GetParam());
  EXPECT_EQ(F.Grid->ExtendedScrollingActive(), GetParam() == lkMemTable);
  EXPECT_TRUE(F.Grid->GetListActive());
  F.Grid->SetKeyValue(5);
  EXPECT_EQ(F.Id(), 5);
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"Delta");
}

// The asked count is held between 1 and 100, so 0 and -5 both become 1 and 150 becomes 100. The
// height must then fit the clamped count, not the asked one.
TEST_P(DBLookupGridModes, RowCountIsClampedAndSetsTheHeight) {
  TLookupFixture F(GetParam());
  struct {
    Integer Asked, Rows;
  } Cases[] = {{0, 1}, {-5, 1}, {150, 100}, {7, 7}};
  for (auto C : Cases) {
    F.Grid->SetRowCount(C.Asked);
    EXPECT_EQ(F.Grid->GetRowCount(), C.Rows) << C.Asked;
    EXPECT_EQ(F.Grid->GetHeight(), F.Grid->CalcAutoHeightForRowCount(C.Rows)) << C.Asked;
  }
}

TEST_P(DBLookupGridModes, HeightIsCutToWholeRows) {
  TLookupFixture F(GetParam());
  for (bool Titles : {false, true}) {
    F.Grid->SetShowTitles(Titles);
    F.Grid->SetRowCount(3);
    const Integer Three = F.Grid->GetHeight();
    const Integer Row = F.Grid->GetDataRowHeight();
    // Half a row more than three rows is not enough for a fourth, so the height falls back to that
    // of three. A full row more, as set further down, gives four.
    F.Grid->SetHeight(Three + Row / 2);
    EXPECT_EQ(F.Grid->GetRowCount(), 3) << Titles;
    EXPECT_EQ(F.Grid->GetHeight(), Three) << Titles;
    F.Grid->SetHeight(Three + Row);
    EXPECT_EQ(F.Grid->GetRowCount(), 4) << Titles;
    // Never below one row.
    F.Grid->SetHeight(2);
    EXPECT_EQ(F.Grid->GetRowCount(), 1) << Titles;
  }
}

TEST_P(DBLookupGridModes, SearchKeysJoinWithinTwoSeconds) {
  TLookupFixture F(GetParam());
  uint64_t Now = 100000;
  // The clock is replaced by a lambda that refers to the local Now, so the test decides how much
  // time passes between two keys. It must be taken out again before this function returns, or
  // later calls would read a variable that is gone.
  SetLookupGridTickSourceKv([&Now] { return Now; });
  struct {
    uint64_t Gap;
    const wchar_t* Text;
    Integer Id;
  } Cases[] = {{2100, L"b", 3}, {1000, L"ab", 2}, {2000, L"ab", 2}};
  for (auto C : Cases) {
    // Five seconds is past the limit for joining, so the text of the previous case has lapsed and
    // the a typed next starts a new one.
    Now += 5000;
    F.Grid->ProcessSearchKey(L'a');
    EXPECT_EQ(F.Grid->GetSearchText(), L"a");
    EXPECT_EQ(F.Grid->GetKeyValue(), Variant(1));
    // A gap of exactly 2000 still joins the keys to ab and finds record 2. At 2100 the b stands
    // alone and finds record 3.
    Now += C.Gap;
    F.Grid->ProcessSearchKey(L'b');
    EXPECT_EQ(F.Grid->GetSearchText(), C.Text) << C.Gap;
    EXPECT_EQ(F.Grid->GetKeyValue(), Variant(C.Id)) << C.Gap;
    EXPECT_EQ(F.Id(), C.Id) << C.Gap;
  }
  // Backspace clears the text; a text nothing starts with stays as it was.
  F.Grid->ProcessSearchKey(VK_BACK);
  EXPECT_EQ(F.Grid->GetSearchText(), L"");
  F.Grid->ProcessSearchKey(L'q');
  EXPECT_EQ(F.Grid->GetSearchText(), L"");
  SetLookupGridTickSourceKv({});
}

// The clock stands still at 0, so the typed keys fall within the joining time and the text can
// grow. Of the 33 letters the last is dropped. The refusal raises an exception inside the grid,
// which must neither lose the text nor move the key from 2.
TEST(DBLookupGrid, RefusedLocatesKeepTheTypedTextAndTheKey) {
  TLookupFixture F(lkCounting);
  auto* Table = static_cast<TCountingListTable*>(F.List);
  uint64_t Now = 0;
  SetLookupGridTickSourceKv([&Now] { return Now; });
  F.Grid->SetKeyValue(2);
  Table->Refuse = true;
  // The text grows however the list answers, up to 32 characters.
  for (Integer I = 0; I < 33; ++I) F.Grid->ProcessSearchKey(L'x');
  EXPECT_EQ(F.Grid->GetSearchText(), String(32, L'x'));
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(2));
  // A key the list refuses to seek is not found, and stays the key.
  F.Grid->SetKeyValue(5);
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(5));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"");
  Table->Refuse = false;
  SetLookupGridTickSourceKv({});
  F.Grid->ProcessSearchKey(VK_ESCAPE);
  EXPECT_EQ(F.Grid->GetSearchText(), L"");
  // A list field that is no text is not searched at all.
  F.Grid->SetListField(L"PRICE");
  F.Grid->ProcessSearchKey(L'1');
  EXPECT_EQ(F.Grid->GetSearchText(), L"");
}

// The special row lies above the first record. Going up from record 1 takes its value -1 as the
// key, and going down returns to record 1, not to 2. Home goes to the first record and not to the
// special row, although that row is visible.
TEST_P(DBLookupGridModes, UpFromTheFirstRecordReachesTheSpecialRow) {
  TLookupFixture F(GetParam());
  F.ShowSpecRow();
  F.Grid->SetKeyValue(1);
  ASSERT_EQ(F.Id(), 1);
  F.Grid->PressKey(VK_UP);
  EXPECT_TRUE(F.Grid->GetSpecRow()->GetSelected());
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(-1));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"(none)");
  F.Grid->PressKey(VK_DOWN);
  EXPECT_FALSE(F.Grid->GetSpecRow()->GetSelected());
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(1));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"Alpha");
  F.Grid->PressKey(VK_DOWN);
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(2));
  F.Grid->PressKey(VK_END);
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(8));
  F.Grid->PressKey(VK_HOME);
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(1));
}

TEST_P(DBLookupGridModes, KeyNotInTheListSelectsTheSpecialRow) {
  TLookupFixture F(GetParam());
  F.ShowSpecRow(L"(unknown)");
  F.Grid->GetSpecRow()->SetShowIfNotInKeyList(true);
  F.Grid->SetKeyValue(999);
  EXPECT_TRUE(F.Grid->GetSpecRow()->GetSelected());
  // The special row is only shown as selected; the key stays 999 and does not turn into the row's
  // own value of -1.
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(999));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"(unknown)");
  F.Grid->SetKeyValue(4);
  EXPECT_FALSE(F.Grid->GetSpecRow()->GetSelected());
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"Gamma");
  // Without ShowIfNotInKeyList an unknown key selects nothing.
  F.Grid->GetSpecRow()->SetShowIfNotInKeyList(false);
  F.Grid->SetKeyValue(998);
  EXPECT_FALSE(F.Grid->GetSpecRow()->GetSelected());
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"");
}

TEST_P(DBLookupGridModes, KeyOfTwoFieldsIsAnArrayComparedByElement) {
  TLookupFixture F(GetParam());
  F.Grid->SetKeyField(L"ID;NAME");
  F.Grid->SetKeyValue(VarArrayOf({3, L"Beta"}));
  EXPECT_EQ(F.Id(), 3);
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"Beta");
  // The same elements in a new array are no change; a different one is.
  F.Grid->SetKeyValue(VarArrayOf({3, L"Beta"}));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"Beta");
  // Both elements have to match in one record. The ID 3 and the name Gamma each exist, but Gamma
  // belongs to 4, so nothing is found.
  F.Grid->SetKeyValue(VarArrayOf({3, L"Gamma"}));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"");
  // An array with a part missing locates nothing and stays the key.
  F.Grid->SetKeyValue(VarArrayOf({4}));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"");
  EXPECT_TRUE(VarIsArray(F.Grid->GetKeyValue()));
  F.Grid->PressKey(VK_DOWN);
  EXPECT_TRUE(VarIsArray(F.Grid->GetKeyValue()));
  // Moving down picks a real record, so the short array is replaced by a full key. Its highest
  // index is 1, which means two elements, one for each key field.
  EXPECT_EQ(VarArrayHighBound(F.Grid->GetKeyValue(), 1), 1);
}

// The master starts with ITEM_ID 3, so the grid starts on Beta. Moving down puts the master in
// edit and writes 4 into its field. Cancelling the master brings back 3, and the grid has to
// follow in both its key and the position of the list.
TEST_P(DBLookupGridModes, BoundGridWritesTheMasterFieldAndReadsItBack) {
  TLookupFixture F(GetParam());
  TMaster M(F.Form.Form);
  F.Grid->SetFieldDataSource(M.Source);
  F.Grid->SetDataField(L"ITEM_ID");
  EXPECT_EQ(F.Grid->GetField(), M.DS->FieldByName(L"ITEM_ID"));
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(3));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"Beta");
  F.Grid->PressKey(VK_DOWN);
  EXPECT_EQ(M.DS->GetState(), dsEdit);
  EXPECT_EQ(M.DS->FieldByName(L"ITEM_ID")->GetAsInteger(), 4);
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(4));
  M.DS->Cancel();
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(3));
  EXPECT_EQ(F.Id(), 3);
  // A read-only grid moves nothing.
  F.Grid->SetReadOnly(true);
  EXPECT_FALSE(F.Grid->CanModify());
}

// The second grid gets no list source. Naming the lookup field as its data field is enough: the
// list and the displayed field come from that field's definition, while the grid's own key field
// and list source stay empty. A new choice is written to ITEM_ID, the key behind the lookup, not
// to ITEM.
TEST(DBLookupGrid, LookupModeTakesTheLookupFieldsList) {
  TLookupFixture F;
  auto* Free = new TTestLookupGrid(F.Form.Form);
  Free->SetParent(F.Form.Form);
  Free->HandleNeeded();
  TMaster M(F.Form.Form, F.List);
  Free->SetFieldDataSource(M.Source);
  Free->SetDataField(L"ITEM");
  EXPECT_EQ(Free->GetListLink()->GetDataSet(), F.List);
  EXPECT_EQ(Free->GetListSource(), nullptr);
  EXPECT_EQ(Free->GetKeyField(), L"");
  ASSERT_GT(Free->GetListFields()->GetCount(), 0);
  EXPECT_EQ(static_cast<TField*>(Free->GetListFields()->GetItems(0)), F.List->FieldByName(L"NAME"));
  EXPECT_EQ(Free->GetKeyValue(), Variant(3));
  EXPECT_EQ(Free->GetSelectedItem(), L"Beta");
  Free->PressKey(VK_DOWN);
  EXPECT_EQ(M.DS->FieldByName(L"ITEM_ID")->GetAsInteger(), 4);
  // Leaving the lookup field leaves lookup mode.
  Free->SetDataField(L"ITEM_ID");
  EXPECT_EQ(Free->GetListLink()->GetDataSet(), nullptr);
  EXPECT_FALSE(Free->GetListActive());
}

TEST(DBLookupGrid, AutoFitColWidthsHidesTheHorizontalScrollBar) {
  TLookupFixture F;
  EXPECT_TRUE(F.Grid->GetHorzScrollBar()->GetVisible());
  F.Grid->SetAutoFitColWidths(true);
  EXPECT_FALSE(F.Grid->GetHorzScrollBar()->GetVisible());
  EXPECT_FALSE(F.Grid->GetHorzScrollBar()->IsScrollBarShowing());
  F.Grid->SetAutoFitColWidths(false);
  EXPECT_TRUE(F.Grid->GetHorzScrollBar()->GetVisible());
}

// Moving a column rewrites the semicolon list to match. With NAME moved from 0 to 2, NAME;PRICE;ID
// becomes PRICE;ID;NAME, the list field index follows NAME from 0 to 2, and the special row's
// texts are reordered the same way, from n;p;i to p;i;n.
TEST(DBLookupGrid, MovingADefaultColumnKeepsTheListField) {
  TLookupFixture F;
  F.Grid->SetListField(L"NAME;PRICE;ID");
  F.Grid->SetListFieldIndex(0);
  F.ShowSpecRow(L"n;p;i");
  ASSERT_EQ(F.Grid->GetColumns()->GetCount(), 3);
  F.Grid->GetColumns()->GetColumn(0)->SetIndex(2);
  EXPECT_EQ(F.Grid->GetListField(), L"PRICE;ID;NAME");
  EXPECT_EQ(F.Grid->GetListFieldIndex(), 2);
  EXPECT_EQ(F.Grid->GetSpecRow()->GetCellsText(), L"p;i;n");
  // The list dataset's own field order stays.
  EXPECT_EQ(F.List->GetFields()->GetField(0)->GetFieldName(), L"ID");
  F.Grid->GetColumns()->GetColumn(2)->SetIndex(1);
  EXPECT_EQ(F.Grid->GetListField(), L"PRICE;NAME;ID");
  EXPECT_EQ(F.Grid->GetListFieldIndex(), 1);
}

// The cases fit 200 less 15 for each pixel outside, with H as the first pixel below and -1 as the
// first above. H + 4 is five pixels out, and 200 - 75 = 125; H + 19 is twenty out, and the
// interval stops at 0. Inside the grid the timer is off.
TEST(DBLookupGrid, AutoScrollIntervalFollowsTheDistanceBelow) {
  TLookupFixture F;
  const Integer H = F.Grid->GetClientHeight();
  struct {
    Integer Y, Interval;
  } Cases[] = {{H, 185}, {H + 4, 125}, {H + 19, 0}, {-1, 185}};
  for (auto C : Cases) {
    F.Grid->MousePos() = C.Y;
    F.Grid->TimerScroll();
    EXPECT_TRUE(F.Grid->GetTimerActive()) << C.Y;
    EXPECT_EQ(F.Grid->GetTimerInterval(), C.Interval) << C.Y;
  }
  F.Grid->MousePos() = H / 2;
  F.Grid->TimerScroll();
  EXPECT_FALSE(F.Grid->GetTimerActive());
  // While the mouse is held below the grid each tick picks the next record.
  F.Grid->SetKeyValue(2);
  F.Grid->Track(true);
  F.Grid->MousePos() = H + 4;
  // The ticks are called by hand, so the test does not wait for the timer. Two of them take the
  // key from 2 to 4.
  F.Grid->GridTimerTick(nullptr);
  F.Grid->GridTimerTick(nullptr);
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(4));
  EXPECT_EQ(F.Grid->GetTimerInterval(), 125);
  F.Grid->Track(false);
}

TEST(DBLookupGrid, BadInputIsRefusedWithNothingChanged) {
  TLookupFixture F;
  TMaster Lookup(F.Form.Form, F.List);
  // Run after each refusal on the main grid, to prove that the raised error left the key field,
  // the list field and the open list as they were.
  auto Unchanged = [&](const char* What) {
    EXPECT_EQ(F.Grid->GetKeyField(), L"ID") << What;
    EXPECT_EQ(F.Grid->GetListField(), L"NAME") << What;
    EXPECT_TRUE(F.Grid->GetListActive()) << What;
  };
  EXPECT_EQ(CaughtMessage([&] { F.Grid->SetListField(L"NOPE"); }), L"Field 'NOPE' not found");
  Unchanged("list field");
  EXPECT_EQ(CaughtMessage([&] { F.Grid->SetKeyField(L"KEYX"); }), L"Field 'KEYX' not found");
  Unchanged("key field");

  // A data field bound to the list's own source would loop.
  F.Grid->SetFieldDataSource(F.ListSource);
  EXPECT_EQ(CaughtMessage([&] { F.Grid->SetDataField(L"ID"); }), L"Circular datalinks are not allowed");
  EXPECT_EQ(F.Grid->GetDataField(), L"");
  Unchanged("circular");
  F.Grid->SetFieldDataSource(nullptr);

  // A lookup field whose result field is missing.
  auto* Other = new TTestLookupGrid(F.Form.Form);
  Other->SetParent(F.Form.Form);
  Other->SetFieldDataSource(Lookup.Source);
  auto* LF = Lookup.DS->FieldByName(L"ITEM");
  LF->SetLookupResultField(L"MISSING");
  EXPECT_EQ(CaughtMessage([&] { Other->SetDataField(L"ITEM"); }), L"Field 'MISSING' not found");
  // The failed assignment must not leave the grid half way into lookup mode with a list attached.
  // Once the result field is right, the same assignment works, and from then on the key field and
  // list source are refused, because the lookup field defines them.
  EXPECT_EQ(Other->GetListLink()->GetDataSet(), nullptr);
  LF->SetLookupResultField(L"NAME");
  Other->SetDataField(L"ITEM");
  EXPECT_EQ(CaughtMessage([&] { Other->SetKeyField(L"ID"); }), L"Property already defined by lookup field");
  EXPECT_EQ(CaughtMessage([&] { Other->SetListSource(F.ListSource); }), L"Property already defined by lookup field");
  EXPECT_EQ(Other->GetListLink()->GetDataSet(), F.List);

  // A key the list cannot locate: not found, and the key stays.
  F.Grid->SetKeyValue(2);
  // Text that cannot be compared with the integer ID is treated as a key not found, so no error
  // comes out of the setter.
  F.Grid->SetKeyValue(L"not a number");
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(L"not a number"));
  EXPECT_EQ(F.Grid->GetSelectedItem(), L"");
}

TEST(DBLookupGrid, FixedDataSourceRefusesTheListProperties) {
  TLookupFixture F;
  // The data field link belongs to a control grid: its source cannot change.
  class TFixedGrid : public TTestLookupGrid {
   public:
    using TTestLookupGrid::TTestLookupGrid;
    // The link is protected, so marking its source as fixed takes a derived class.
    void Fix() { FDataLink->SetDataSourceFixed(true); }
  };
  auto* G = new TFixedGrid(F.Form.Form);
  G->Fix();
  EXPECT_EQ(CaughtMessage([&] { G->SetKeyField(L"ID"); }), L"Operation not allowed in a DBCtrlGrid");
  EXPECT_EQ(G->GetKeyField(), L"");
}

// The list has 500 records, so a grid that searched by stepping or read the whole list to paint
// would show up in the counters. The array dataset could not serve here, as it does not go through
// the counted row reads.
TEST(DBLookupGrid, KeyValueCostsOneLocateAndPaintingReadsTheVisibleRows) {
  TLookupFixture F(lkCounting, 500);
  auto* Table = static_cast<TCountingListTable*>(F.List);
  ASSERT_TRUE(F.Grid->ExtendedScrollingActive());
  F.Grid->SetRowCount(10);
  for (Integer Key : {250, 7, 499}) {
    Table->Locates = 0;
    F.Grid->SetKeyValue(Key);
    EXPECT_EQ(Table->Locates, 1) << Key;
    EXPECT_EQ(F.Id(), Key);
  }
  // Drops the rows read while the keys were set, leaving only those of the paint that follows.
  Table->Read.clear();
  TBitmap Picture(300, 400);
  // Passing a device context with WM_PAINT makes the grid draw there and not on the screen.
  F.Grid->Perform(WM_PAINT, WPARAM(Picture.GetCanvas()->GetHandle()), 0);
  ASSERT_FALSE(Table->Read.empty());
  for (Integer Row : Table->Read) {
    // The key 499 is row 498 counted from 0. With ten rows shown, the twelve rows above it leave
    // some slack: no row before 486 may be read.
    EXPECT_GE(Row, 499 - 1 - 12);
    EXPECT_LT(Row, 500);
  }
}

TEST(DBLookupGrid, SpecialRowIsPaintedAboveTheDataRows) {
  TLookupFixture F;
  F.ShowSpecRow(L"(hiçbiri)");
  F.Grid->SetRowCount(4);
  EXPECT_EQ(F.Grid->GetTopDataOffset(), 1);
  // The special row comes on top of the four asked data rows, so the height is the border and five
  // rows.
  EXPECT_EQ(F.Grid->GetHeight(), F.Grid->GetBorderSize() + 5 * F.Grid->GetDataRowHeight());
  F.Grid->SetKeyValue(-1);
  ASSERT_TRUE(F.Grid->GetSpecRow()->GetSelected());
  recordingcanvas::TRecordingCanvas Rec;
  F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
  const recordingcanvas::TRecording& R = Rec.Finish();
  const recordingcanvas::TRecordedText* Spec = R.FindText(L"(hiçbiri)");
  ASSERT_NE(Spec, nullptr);
  const recordingcanvas::TRecordedText* First = R.FindText(L"Alpha");
  ASSERT_NE(First, nullptr);
  EXPECT_LT(Spec->Pos.Y, First->Pos.Y);
  // The selected special row carries the focus frame.
  EXPECT_FALSE(R.FocusRects().empty());
}

TEST(DBLookupGrid, PointsSelectTheRecordOrTheSpecialRowUnderThem) {
  TLookupFixture F;
  F.ShowSpecRow();
  F.Grid->SetRowCount(6);
  const Integer Row = F.Grid->GetDataRowHeight();
  F.Grid->SelectItemAt(10, Row / 2);
  EXPECT_TRUE(F.Grid->GetSpecRow()->GetSelected());
  EXPECT_EQ(F.Grid->GetKeyValue(), Variant(-1));
  struct {
    Integer DataRow, Id;
  } Cases[] = {{0, 1}, {2, 3}, {5, 6}, {1, 2}};
  for (auto C : Cases) {
    // The special row takes the first row height, so data row 2 has its middle at 3.5 rows and
    // holds ID 3. All six rows fit in the view, so choosing the last one does not scroll, and the
    // case after it can still count from ID 1.
    F.Grid->SelectItemAt(10, Row * (C.DataRow + 1) + Row / 2);
    EXPECT_EQ(F.Grid->GetKeyValue(), Variant(C.Id)) << C.DataRow;
    EXPECT_FALSE(F.Grid->GetSpecRow()->GetSelected()) << C.DataRow;
  }
}

// Each case starts where the one before it ended, so their order counts. With records 1 to 5 in
// view, a line down makes 6 current, the first one past the view. From the top again, a page down
// goes four past the fifth record, to 9. A thumb position of 4 means the end and 0 the start.
TEST(DBLookupGrid, BufferScrollBarAndWheelMovePastTheView) {
  TLookupFixture F(lkArray, 40);
  F.Grid->SetRowCount(5);
  F.Grid->SetKeyValue(1);
  ASSERT_FALSE(F.Grid->ExtendedScrollingActive());
  // Each row: the scroll code (or a wheel: -1 down, -2 up), then the record current afterwards.
  struct {
    Integer Code, Pos, Id;
  } Cases[] = {{SB_LINEDOWN, 0, 6}, {SB_LINEUP, 0, 1}, {SB_PAGEDOWN, 0, 9}, {SB_BOTTOM, 0, 40},
               {SB_TOP, 0, 1},      {-1, 0, 6},        {-2, 0, 1},         {SB_THUMBPOSITION, 4, 40},
               {SB_THUMBPOSITION, 0, 1}};
  for (auto C : Cases) {
    if (C.Code == -1)
      F.Grid->DoMouseWheelDown(TShiftState(), TPoint(0, 0));
    else if (C.Code == -2)
      F.Grid->DoMouseWheelUp(TShiftState(), TPoint(0, 0));
    else
      F.Grid->VertScroll(C.Code, C.Pos);
    EXPECT_EQ(F.Id(), C.Id) << C.Code << " " << C.Pos;
  }
  F.Grid->SetSearchText(L"x");
  F.Grid->VertScroll(SB_LINEDOWN, 0);
  EXPECT_EQ(F.Grid->GetSearchText(), L"");
}

TEST(DBLookupGrid, StreamKeepsTheLookupSettings) {
  TLookupFixture F;
  // Components refer to each other by name in a stream, so the list source needs a name for its
  // line to be written.
  F.Grid->SetName(L"Lookup1");
  F.ListSource->SetName(L"ListSource1");
  F.Grid->SetOptions(TDBLookupGridKvOptions{dlgRowLinesKv, dlgAutoFitRowHeightKv});
  F.Grid->SetShowTitles(true);
  F.Grid->GetSpecRow()->SetCellsText(L"yok");
  const String Text = dbgridtest::StreamText(F.Grid);
  for (const wchar_t* Line : {L"KeyField = 'ID'", L"ListField = 'NAME'", L"ListSource = ListSource1",
                              L"Options = [dlgRowLinesKv, dlgAutoFitRowHeightKv]", L"ShowTitles = True",
                              L"CellsText = 'yok'"})
    EXPECT_NE(Text.find(Line), String::npos) << String(Line).c_str() << "\n" << Text.c_str();
  // The lookup options map onto the grid's own.
  EXPECT_TRUE(F.Grid->TCustomDBGridKv::GetOptions().Contains(dgRowLines));
  EXPECT_FALSE(F.Grid->TCustomDBGridKv::GetOptions().Contains(dgColLines));
  EXPECT_TRUE(F.Grid->GetOptionsKv().Contains(dghAutoFitRowHeight));
  EXPECT_TRUE(F.Grid->TCustomDBGridKv::GetOptions().Contains(dgRowSelect));
}

// The root of a form stream: it lists what it owns.
class TLookupStreamRoot : public TComponent {
  DECLARE_CLASS(TLookupStreamRoot, TComponent)
 public:
  using TComponent::TComponent;
  // Passes on each owned component, so that streaming the root also covers the grid it owns.
  void GetChildren(TGetChildProc Proc, TComponent*) override {
    for (Integer I = 0; I < GetComponentCount(); ++I) Proc(GetComponents(I));
  }
};

// The text is turned into the binary form and then read, which creates the grid by its registered
// class name. No list is attached, so the names Kod and Ad must be kept without being looked up.
TEST(DBLookupGridKv, AFormStreamNamingTheLookupGridReadsIt) {
  TDBGridKvUnit Unit;
  EXPECT_EQ(GetClass(L"TDBLookupGridKv"), TDBLookupGridKv::StaticClass());
  const std::string Text =
      "object Root: TLookupStreamRoot\n"
      "  object Grid1: TDBLookupGridKv\n"
      "    KeyField = 'Kod'\n"
      "    ListField = 'Ad'\n"
      "  end\n"
      "end\n";
  TMemoryStream In, Bin;
  In.WriteBuffer(Text.data(), Integer(Text.size()));
  // Writing leaves the position at the end, so each stream has to be set back to its start before
  // it is read.
  In.SetPosition(0);
  ObjectTextToBinary(&In, &Bin);
  Bin.SetPosition(0);
  TLookupStreamRoot Root(nullptr);
  Bin.ReadComponent(&Root);
  auto* Grid = dynamic_cast<TDBLookupGridKv*>(Root.FindComponent(L"Grid1"));
  ASSERT_NE(Grid, nullptr);
  EXPECT_EQ(Grid->GetKeyField(), L"Kod");
  EXPECT_EQ(Grid->GetListField(), L"Ad");
}

}  // namespace

// While a row of its list is edited, the lookup grid paints every row's calculated field from that
// row's own data, the edited row's from its edit: over the family's table and over another dataset.
TEST(DBLookupGrid, ACalculatedListFieldPaintsEachRowsOwnValueWhileOneIsEdited) {
  for (TListKind Kind : {lkMemTable, lkArray}) {
    SCOPED_TRACE(Kind == lkMemTable ? "table" : "array dataset");
    TDBGridKvUnit Unit;
    ctltest::TFormHolder Form{600, 400};
    TDataSet* List = Kind == lkMemTable ? static_cast<TDataSet*>(new TMemTableKv(Form.Form)) : new TArrayDataSet(Form.Form);
    List->GetFieldDefs()->Add(L"ID", ftInteger);
    List->GetFieldDefs()->Add(L"QTY", ftInteger);
    List->GetFieldDefs()->Add(L"PRICE", ftInteger);
    // The calculated field is added by hand, so the defined fields need objects too before the
    // dataset opens.
    for (TFieldDef* D : List->GetFieldDefList()) D->CreateField(List);
    auto* Total = new TIntegerField(List);
    Total->SetFieldName(L"TOTAL");
    Total->SetFieldKind(fkCalculated);
    Total->SetDataSet(List);
    List->SetOnCalcFields([](TDataSet* D) {
      D->FieldByName(L"TOTAL")->SetAsInteger(D->FieldByName(L"QTY")->GetAsInteger() * D->FieldByName(L"PRICE")->GetAsInteger());
    });
    if (Kind == lkMemTable) static_cast<TMemTableKv*>(List)->CreateDataSet();
    else List->Open();
    List->AppendRecord({1, 1, 11});
    List->AppendRecord({2, 3, 10});
    List->AppendRecord({3, 2, 13});
    auto* Source = new TDataSource(Form.Form);
    Source->SetDataSet(List);
    auto* Grid = new TTestLookupGrid(Form.Form);
    Grid->SetBounds(0, 0, 300, 200);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetListSource(Source);
    Grid->SetKeyField(L"ID");
    Grid->SetListField(L"TOTAL");
    // Makes record 2 current, which is the one that Edit changes below. The totals are 11, 30 and
    // 26 at the start.
    Grid->SetKeyValue(2);
    ASSERT_EQ(List->FieldByName(L"ID")->GetAsInteger(), 2);
    // Paints on a fresh canvas with each call and returns all texts drawn, so texts of an earlier
    // paint cannot satisfy a check.
    auto Painted = [&] {
      std::vector<String> Texts;
      recordingcanvas::TRecordingCanvas Rec;
      Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
      for (const recordingcanvas::TRecordedText& T : Rec.Finish().Texts) Texts.push_back(T.Text);
      return Texts;
    };
    auto Has = [](const std::vector<String>& Texts, const wchar_t* S) {
      return std::find(Texts.begin(), Texts.end(), String(S)) != Texts.end();
    };
    List->Edit();
    // The unposted 7 times the price of 10 gives 70, which replaces 30 in the edited row alone.
    // With the price then set to 12 the row shows 84, and cancelling brings back 3 * 10 = 30.
    List->FieldByName(L"QTY")->SetAsInteger(7);
    std::vector<String> Texts = Painted();
    EXPECT_TRUE(Has(Texts, L"70"));
    EXPECT_FALSE(Has(Texts, L"30"));
    EXPECT_TRUE(Has(Texts, L"11") && Has(Texts, L"26"));
    // Painting calculates the other rows as well, so the field must be back on the edited row's
    // value afterwards.
    EXPECT_EQ(Total->GetAsInteger(), 70);
    List->FieldByName(L"PRICE")->SetAsInteger(12);
    Texts = Painted();
    EXPECT_TRUE(Has(Texts, L"84"));
    EXPECT_FALSE(Has(Texts, L"70"));
    List->Cancel();
    EXPECT_TRUE(Has(Painted(), L"30"));
    List->SetOnCalcFields(nullptr);
  }
}
