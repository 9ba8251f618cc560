// A bar's value services over the test grid: the check-box state by key list and by value,
// stepping through numbers, key lists, pick lists, image lists and lookups, the clipboard and
// the bar's system menu.

#include <gtest/gtest.h>

#include "framework/Clipbrd.h"
#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

namespace {

// Writes through the field and not through the bar, so the bar's handlers and value conversion
// play no part in the setup. Posting leaves the dataset in browse state for the call under test.
void BarValuesSet(TAxisGridFixture& F, const wchar_t* Field, const Variant& V) {
  F.DS->Edit();
  F.DS->FieldByName(Field)->SetAsVariant(V);
  F.DS->Post();
}

// Lists the captions in menu order, so a single comparison covers both the set of items and their
// order. A separator appears as "-".
std::vector<String> BarValuesMenuCaptions(TPopupMenu* Menu) {
  std::vector<String> R;
  for (Integer I = 0; I < Menu->GetItems()->GetCount(); ++I) R.push_back(Menu->GetItems()->GetItems(I)->GetCaption());
  return R;
}

}  // namespace

TEST(BarValuesCheckbox, KeyListOnAStringField) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);  // NAME
  // The first entry holds the texts that mean checked, the second those that mean unchecked, with
  // semicolons between alternatives. Matching ignores case, so "yes" finds "Yes"; a text in
  // neither entry gives the grayed state, and so does the empty one here.
  SetBarLists(Bar, {L"Y;Yes", L"N;No"}, {});
  struct TCase {
    const wchar_t* Text;
    TCheckBoxState State;
  };
  for (const TCase& C : {TCase{L"yes", cbChecked}, TCase{L"Y", cbChecked}, TCase{L"No", cbUnchecked},
                         TCase{L"maybe", cbGrayed}, TCase{L"", cbGrayed}}) {
    BarValuesSet(F, L"NAME", String(C.Text));
    EXPECT_EQ(Bar->GetCheckboxState(), C.State) << C.Text;
  }
  struct TWrite {
    TCheckBoxState State;
    Variant Written;
  };
  // Writing is narrower than reading: the first alternative of the entry goes into the field, so
  // checked gives "Y" and not "Yes", and the grayed state writes Null.
  for (const TWrite& W : {TWrite{cbChecked, String(L"Y")}, TWrite{cbUnchecked, String(L"N")}, TWrite{cbGrayed, Null}}) {
    F.DS->Edit();
    Bar->SetCheckboxState(W.State);
    F.DS->Post();
    Variant V = F.DS->FieldByName(L"NAME")->GetAsVariant();
    // Null is tested separately because VarToStr turns it into an empty string, which would hide
    // the difference between Null and empty text.
    if (VarIsNull(W.Written)) EXPECT_TRUE(VarIsNull(V)) << Integer(W.State);
    else EXPECT_EQ(VarToStr(V), VarToStr(W.Written)) << Integer(W.State);
  }
}

TEST(BarValuesCheckbox, EntryEndingInSemicolonMatchesTheEmptyText) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  // The trailing semicolon splits "1;" into "1" and an empty alternative, so an empty field counts
  // as checked instead of grayed.
  SetBarLists(Bar, {L"1;", L"0"}, {});
  BarValuesSet(F, L"NAME", String());
  EXPECT_EQ(Bar->GetCheckboxState(), cbChecked);
  BarValuesSet(F, L"NAME", String(L"0"));
  EXPECT_EQ(Bar->GetCheckboxState(), cbUnchecked);
  // Only the entry's first value is written.
  F.DS->Edit();
  Bar->SetCheckboxState(cbChecked);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"1");
  F.DS->Cancel();
}

TEST(BarValuesCheckbox, IntegerFieldWithoutKeyListAndToggling) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);  // ID
  struct TCase {
    Variant Value;
    TCheckBoxState State;
  };
  // Without a key list, 1 means checked and Null means grayed. The value 2 reads as unchecked,
  // just like 0. The order of the rows matters, since the Null left by the last one is the
  // starting point for the toggling below.
  for (const TCase& C : {TCase{1, cbChecked}, TCase{0, cbUnchecked}, TCase{2, cbUnchecked}, TCase{Null, cbGrayed}}) {
    BarValuesSet(F, L"ID", C.Value);
    EXPECT_EQ(Bar->GetCheckboxState(), C.State) << VarToStr(C.Value);
  }
  Bar->SetCheckboxes(true);
  ASSERT_EQ(Bar->GetBarType(), ctCheckboxes);
  Bar->SetNextFieldValue(1);  // grayed -> checked
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
  Bar->SetNextFieldValue(1);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 0);
  // The sign of the step makes no difference for a check box. A subtraction from 0 would give -1,
  // but the field toggles back to 1.
  Bar->SetNextFieldValue(-1);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
}

TEST(BarValuesCheckbox, InactiveDatasetReadsUnchecked) {
  TAxisGridFixture F;
  // Customized bars outlive the close (default ones are freed with it).
  F.Bars()->SetState(csCustomized);
  TAxisBarKv* Bar = F.Bar(0);
  F.DS->Close();
  // Confirms that the pointer taken before the close still belongs to a living bar before a method
  // is called on it. The state is then unchecked, not the grayed one that a Null value gives.
  ASSERT_EQ(F.Bar(0), Bar);
  EXPECT_EQ(Bar->GetCheckboxState(), cbUnchecked);
}

// The first step on a Null number writes 0 whatever its size, and the amount counts from the
// second step on. The lower half runs through Null, 0, 5 and 3 with steps of 5, 5 and -2.
TEST(BarValuesStep, NullNumberStartsAtZero) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  BarValuesSet(F, L"ID", Null);
  Bar->SetNextFieldValue(1);
  // Compared as a Variant, since reading a Null field as an integer also gives 0 and could not
  // show that a value was written.
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsVariant(), Variant(0));
  F.DS->Cancel();
  BarValuesSet(F, L"ID", Null);
  Bar->SetNextFieldValue(5);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 0);
  Bar->SetNextFieldValue(5);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 5);
  Bar->SetNextFieldValue(-2);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 3);
}

TEST(BarValuesStep, ReadOnlyGridStaysInBrowseState) {
  TAxisGridFixture F;
  F.Grid->SetReadOnly(true);
  F.Bar(0)->SetNextFieldValue(1);
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
  F.Grid->SetReadOnly(false);
  // The same refusal one level down: the grid allows changes again and the bar alone forbids them.
  // In both cases the dataset does not even enter edit state.
  F.Bar(0)->SetReadOnly(true);
  F.Bar(0)->SetNextFieldValue(1);
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
}

TEST(BarValuesStep, RefusedNumberKeepsTheValueAndRaisesNothing) {
  TAxisGridFixture F;
  ASSERT_TRUE(F.Go(3));
  auto* Id = dynamic_cast<TIntegerField*>(F.DS->FieldByName(L"ID"));
  ASSERT_NE(Id, nullptr);
  // The current value of 3 is already the maximum, so a step to 4 is refused by the field.
  // Stepping swallows that error and keeps the old value, unlike pasting, which lets a conversion
  // error through.
  Id->SetMaxValue(3);
  EXPECT_NO_THROW(F.Bar(0)->SetNextFieldValue(1));
  EXPECT_EQ(Id->GetAsInteger(), 3);
}

TEST(BarValuesStep, KeyListMovesBySignOfStepAndWraps) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  SetBarLists(Bar, {L"A", L"B", L"C"}, {L"Alpha", L"Beta", L"Gamma"});
  ASSERT_EQ(Bar->GetBarType(), ctKeyPickList);
  struct TCase {
    const wchar_t* From;
    Extended Step;
    const wchar_t* To;
  };
  // Only the sign of the step counts: 2 from "B" moves one entry to "C" instead of two. Moving
  // past an end wraps around, and a value outside the list starts at the first entry going forward
  // and at the last going backward.
  for (const TCase& C : {TCase{L"B", 2, L"C"}, TCase{L"B", -2, L"A"}, TCase{L"C", 1, L"A"}, TCase{L"A", -1, L"C"},
                         TCase{L"?", 1, L"A"}, TCase{L"?", -1, L"C"}}) {
    BarValuesSet(F, L"NAME", String(C.From));
    Bar->SetNextFieldValue(C.Step);
    EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), C.To) << C.From << " " << double(C.Step);
    F.DS->Cancel();
  }
}

TEST(BarValuesStep, PickListWrapGoesThroughOnUpdateData) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  SetBarLists(Bar, {}, {L"x", L"y", L"z"});
  ASSERT_EQ(Bar->GetBarType(), ctPickList);
  Integer Calls = 0;
  // The handler counts and leaves the handled flag alone, so the bar still writes the value
  // itself. One call per step shows that the wrap from "z" to "x" passes through the handler just
  // like the ordinary move from "x" to "y".
  Bar->SetOnUpdateData([&](TObject*, String&, Variant&, bool&, bool&) { ++Calls; });
  BarValuesSet(F, L"NAME", String(L"z"));
  Bar->SetNextFieldValue(1);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"x");
  EXPECT_EQ(Calls, 1);
  Bar->SetNextFieldValue(1);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"y");
  EXPECT_EQ(Calls, 2);
}

TEST(BarValuesStep, ImageListWrapsAtBothEnds) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  TImageList Images(nullptr);
  Images.SetWidth(4);
  Images.SetHeight(4);
  TBitmap B;
  B.SetWidth(4);
  B.SetHeight(4);
  for (int I = 0; I < 3; ++I) Images.Add(&B, nullptr);
  ASSERT_EQ(Images.GetCount(), 3);
  Bar->SetImageList(&Images);
  ASSERT_EQ(Bar->GetBarType(), ctKeyImageList);
  struct TCase {
    Variant From;
    Extended Step;
    Integer To;
  };
  // The field value serves directly as the image index, so three images allow 0 to 2. Stepping up
  // from 2 gives 0, stepping down from 0 gives 2, and Null begins at 0.
  for (const TCase& C : {TCase{2, 1, 0}, TCase{0, -1, 2}, TCase{1, 1, 2}, TCase{Null, 1, 0}}) {
    BarValuesSet(F, L"ID", C.From);
    Bar->SetNextFieldValue(C.Step);
    EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), C.To) << VarToStr(C.From);
    F.DS->Cancel();
  }
  // Detached here because the local image list is destroyed before the grid that uses it.
  Bar->SetImageList(nullptr);
}

TEST(BarValuesStep, CommonTextBarDoesNotChange) {
  TAxisGridFixture F;
  // A plain text bar has neither a list nor a number to step through, so the call changes nothing
  // and raises no error.
  F.Bar(1)->SetNextFieldValue(1);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
}

TEST(BarValuesClipboard, CopyCutPasteAndClearOfText) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->CopyValueToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), L"Elma");

  Integer Calls = 0;
  Bar->SetOnUpdateData([&](TObject*, String&, Variant&, bool&, bool&) { ++Calls; });
  Clipboard()->SetAsText(L"Kiraz");
  // Pasting goes through OnUpdateData like any other bar write and leaves the record in edit
  // state, hence the separate Post before cutting.
  Bar->PasteValueFromClipboard();
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Kiraz");
  EXPECT_EQ(Calls, 1);
  F.DS->Post();

  // Cut copies the value before clearing the field, so the clipboard has "Kiraz" while the field
  // is already Null.
  Bar->CutValueToClipboard();
  EXPECT_EQ(Clipboard()->GetAsText(), L"Kiraz");
  EXPECT_TRUE(F.DS->FieldByName(L"NAME")->IsNull());
  F.DS->Cancel();
}

TEST(BarValuesClipboard, ReadOnlyBarRefusesPasteCutAndClear) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetReadOnly(true);
  Clipboard()->SetAsText(L"Kiraz");
  Bar->PasteValueFromClipboard();
  Bar->ClearValue();
  Bar->CutValueToClipboard();
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
  // A refused cut does not copy either. Otherwise the clipboard would now hold "Elma" from the
  // field.
  EXPECT_EQ(Clipboard()->GetAsText(), L"Kiraz");
}

TEST(BarValuesClipboard, BitmapOnlyLeavesATextFieldAlone) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  TBitmap B;
  B.SetWidth(2);
  B.SetHeight(2);
  Clipboard()->Assign(&B);
  Bar->PasteValueFromClipboard();
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
}

TEST(BarValuesClipboard, RefusedTextRaisesTheConversionError) {
  TAxisGridFixture F;
  Clipboard()->SetAsText(L"not a number");
  EXPECT_ANY_THROW(F.Bar(2)->PasteValueFromClipboard());
  // Leaves the edit that the failed paste may have begun, so the price is read back as the stored
  // 2.5.
  F.DS->Cancel();
  EXPECT_DOUBLE_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 2.5);
}

// The menu reflects the state at the time of the call. A bitmap on the clipboard removes Paste for
// a text field, a read-only bar keeps Copy and Save, and a read-only bar with a Null value loses
// Save as well.
TEST(BarValuesMenu, ItemsFollowWhatTheValueAllows) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Clipboard()->SetAsText(L"text");
  EXPECT_EQ(BarValuesMenuCaptions(Bar->GetSystemPopupMenu()),
            (std::vector<String>{L"Cut", L"Copy", L"Paste", L"Delete", L"-", L"Load...", L"Save..."}));
  TBitmap B;
  B.SetWidth(2);
  B.SetHeight(2);
  Clipboard()->Assign(&B);
  EXPECT_EQ(BarValuesMenuCaptions(Bar->GetSystemPopupMenu()),
            (std::vector<String>{L"Cut", L"Copy", L"Delete", L"-", L"Load...", L"Save..."}));
  Bar->SetReadOnly(true);
  EXPECT_EQ(BarValuesMenuCaptions(Bar->GetSystemPopupMenu()), (std::vector<String>{L"Copy", L"-", L"Save..."}));
  // A default bar hands read-only on to its field, so the setting is lifted while the test writes
  // the Null and is then put back.
  Bar->SetReadOnly(false);
  BarValuesSet(F, L"NAME", Null);
  Bar->SetReadOnly(true);
  EXPECT_EQ(BarValuesMenuCaptions(Bar->GetCellPopupMenu()), (std::vector<String>{L"Copy", L"-"}));
  // The bar's own menu wins.
  TPopupMenu Own(nullptr);
  Bar->SetPopupMenu(&Own);
  EXPECT_EQ(Bar->GetCellPopupMenu(), &Own);
  // The menu is a local that is destroyed before the fixture, so the bar must not keep pointing to
  // it.
  Bar->SetPopupMenu(nullptr);
}

TEST(BarValuesMenu, ItemsActOnTheirBar) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Clipboard()->SetAsText(L"Vişne");
  TPopupMenu* Menu = Bar->GetSystemPopupMenu();
  ASSERT_EQ(BarValuesMenuCaptions(Menu)[2], L"Paste");
  Menu->GetItems()->GetItems(2)->Click();
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Vişne");
  F.DS->Post();
  // The menu is requested again after the post because its items depend on the bar's current
  // value. Delete is at index 3, after Cut, Copy and Paste.
  Menu = Bar->GetSystemPopupMenu();
  Menu->GetItems()->GetItems(3)->Click();  // Delete
  EXPECT_TRUE(F.DS->FieldByName(L"NAME")->IsNull());
  F.DS->Cancel();
}

namespace {

// A grid over one picture column (drawn as a graphic bar) on a form.
struct TBarValuesPictureFixture {
  // The form must stay the first member: members are initialized in order of declaration, and the
  // dataset, source and grid all take it as their owner. They are freed along with it, so the
  // fixture does not delete them.
  ctltest::TFormHolder Form{400, 300};
  TArrayDataSet* DS = new TArrayDataSet(Form.Form);
  TDataSource* Source = new TDataSource(Form.Form);
  TTestAxisGridKv* Grid = new TTestAxisGridKv(Form.Form);
  TBarValuesPictureFixture() {
    DS->GetFieldDefs()->Add(L"PIC", ftGraphic);
    DS->Open();
    // One record with no picture gives the bar a current row to paste into and the tests a known
    // Null to start from.
    DS->AppendRecord({Null});
    Source->SetDataSet(DS);
    Grid->SetParent(Form.Form);
    Grid->SetDrawGraphicData(true);
    Grid->SetDataSource(Source);
  }
  TAxisBarKv* Bar() { return Grid->GetAxisBars()->GetAxisBar(0); }
  TField* Pic() { return DS->FieldByName(L"PIC"); }
};

}  // namespace

TEST(BarValuesPicture, BitmapPastesCopiesAndRefusesText) {
  TBarValuesPictureFixture F;
  ASSERT_EQ(F.Bar()->GetBarType(), ctGraphicData);
  // Text is no format a picture field can take, so the paste is ignored quietly and the field
  // stays Null, with no exception raised.
  Clipboard()->SetAsText(L"text");
  EXPECT_FALSE(F.Bar()->ClipboardHasValueFormat());
  F.Bar()->PasteValueFromClipboard();
  EXPECT_TRUE(F.Pic()->IsNull());

  TBitmap B;
  B.SetWidth(5);
  B.SetHeight(6);
  Clipboard()->Assign(&B);
  EXPECT_TRUE(F.Bar()->ClipboardHasValueFormat());
  F.Bar()->PasteValueFromClipboard();
  ASSERT_FALSE(F.Pic()->IsNull());
  F.DS->Post();

  // Replaces the bitmap on the clipboard, so the 5 by 6 picture read back below can only come from
  // CopyValueToClipboard. The unequal sides would also reveal swapped dimensions.
  Clipboard()->SetAsText(L"gone");
  F.Bar()->CopyValueToClipboard();
  TPicture Back;
  Back.Assign(Clipboard());
  EXPECT_EQ(Back.GetWidth(), 5);
  EXPECT_EQ(Back.GetHeight(), 6);
}

TEST(BarValuesPicture, FileThatDoesNotLoadLeavesTheField) {
  TBarValuesPictureFixture F;
  wchar_t Dir[MAX_PATH];
  GetTempPathW(MAX_PATH, Dir);
  String Name = String(Dir) + L"barvalues-not-a-picture.bmp";
  {
    // The inner block closes the file before the bar opens it for reading. The content starts with
    // the letters of a bitmap signature but has no valid header after them, so it fails while the
    // picture is decoded.
    TFileStream S(Name, fmCreate);
    const char Junk[] = "BMjunk that is no bitmap";
    S.WriteBuffer(Junk, sizeof(Junk));
  }
  // Loading fails before the dataset is touched, which is why it is still in browse state and has
  // no open edit to cancel.
  EXPECT_THROW(F.Bar()->LoadPictureFromFile(Name), EInvalidGraphic);
  EXPECT_TRUE(F.Pic()->IsNull());
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
  DeleteFileW(Name.c_str());
}

TEST(BarValuesStep, LookupBarWalksTheListAndStartsAtItsFirstRecord) {
  ctltest::TFormHolder Form{400, 300};
  auto* Master = new TArrayDataSet(Form.Form);
  Master->GetFieldDefs()->Add(L"K", ftInteger);
  Master->Open();
  Master->AppendRecord({Null});
  auto* List = new TArrayDataSet(Form.Form);
  List->GetFieldDefs()->Add(L"LK", ftInteger);
  List->GetFieldDefs()->Add(L"TXT", ftWideString, 10);
  List->Open();
  // The keys are deliberately out of numeric order. Stepping follows the records, so 3 comes after
  // 7, and a walk sorted by key would give different results.
  List->AppendRecord({7, L"Yedi"});
  List->AppendRecord({3, L"Üç"});
  List->AppendRecord({5, L"Beş"});
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(Master);
  auto* Grid = new TTestAxisGridKv(Form.Form);
  Grid->SetParent(Form.Form);
  Grid->SetDataSource(Source);
  TAxisBarKv* Bar = Grid->GetAxisBars()->Add();
  Bar->SetFieldName(L"K");
  TDBLookupDataKv* L = Bar->GetLookupParams();
  L->SetKeyFieldNames(L"K");
  L->SetLookupDataSet(List);
  L->SetLookupKeyFieldNames(L"LK");
  L->SetLookupDisplayFieldName(L"TXT");
  ASSERT_EQ(Bar->GetBarType(), ctLookupField);
  // Moves the list to its last record, so that reaching 7 on the first step shows that a Null key
  // starts at the first record and not at the list's current position.
  List->Last();
  Bar->SetNextFieldValue(1);  // a Null key takes the first record
  EXPECT_EQ(Master->FieldByName(L"K")->GetAsInteger(), 7);
  Bar->SetNextFieldValue(1);
  EXPECT_EQ(Master->FieldByName(L"K")->GetAsInteger(), 3);
  Bar->SetNextFieldValue(-1);
  EXPECT_EQ(Master->FieldByName(L"K")->GetAsInteger(), 7);
  Bar->SetNextFieldValue(-1);  // wraps back to the last
  EXPECT_EQ(Master->FieldByName(L"K")->GetAsInteger(), 5);
  Bar->SetNextFieldValue(1);  // and forward to the first
  EXPECT_EQ(Master->FieldByName(L"K")->GetAsInteger(), 7);
}
