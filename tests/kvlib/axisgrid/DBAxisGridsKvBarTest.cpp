// The axis bar over the test grid: its type, display and edit texts from pick and key lists,
// image indexes, defaults taken from the field and the grid, the modify tests, and writing a
// value back through UpdateDataValues and the grid's UpdateData.

#include <gtest/gtest.h>

#include "framework/ImgList.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

// A key list bar finds the field value among the keys and shows the pick text at the same
// position, so ID 2 gives "Two" and image index 1. The edit text is the same as the display text.
TEST(AxisBarText, KeyAndPickLists) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);  // ID
  SetBarLists(Bar, {L"1", L"2"}, {L"One", L"Two"});
  struct TCase {
    Integer Id;
    Integer NotInKeyListIndex;
    const wchar_t* Text;
    Integer ImageIndex;
  };
  // ID 3 is not among the keys, so NotInKeyListIndex decides. With -1 there is no text and no
  // image, with 0 the first entry is shown, and with 5, past the two entries, the text is empty
  // while the image index is still passed on as 5.
  for (const TCase& C : {TCase{2, -1, L"Two", 1}, TCase{1, -1, L"One", 0}, TCase{3, -1, L"", -1},
                         TCase{3, 0, L"One", 0}, TCase{3, 5, L"", 5}}) {
    ASSERT_TRUE(F.Go(C.Id));
    Bar->SetNotInKeyListIndex(C.NotInKeyListIndex);
    EXPECT_EQ(Bar->GetBarType(), ctKeyPickList);
    EXPECT_EQ(Bar->DisplayText(), C.Text) << C.Id << " " << C.NotInKeyListIndex;
    EXPECT_EQ(Bar->EditText(), C.Text);
    EXPECT_EQ(Bar->GetImageIndex(), C.ImageIndex) << C.Id << " " << C.NotInKeyListIndex;
  }
}

TEST(AxisBarText, ImageListBarShowsNoText) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  SetBarLists(Bar, {L"1", L"2"}, {L"One", L"Two"});
  TImageList Images(nullptr);
  // The lists stay as they were; attaching images alone turns the bar from a key pick list into an
  // image bar, which suppresses its texts and turns text editing off.
  Bar->SetImageList(&Images);
  ASSERT_TRUE(F.Go(2));
  EXPECT_EQ(Bar->GetBarType(), ctKeyImageList);
  EXPECT_EQ(Bar->DisplayText(), L"");
  EXPECT_EQ(Bar->EditText(), L"");
  EXPECT_EQ(Bar->GetImageIndex(), 1);
  EXPECT_FALSE(Bar->GetTextEditing());
  // Asking for image and text together makes the bar a key pick list again, so "Two" comes back
  // from the same lists.
  Bar->SetShowImageAndText(true);
  EXPECT_EQ(Bar->GetBarType(), ctKeyPickList);
  EXPECT_EQ(Bar->DisplayText(), L"Two");
  // The image list is a local declared after the fixture and is destroyed before it, so the bar
  // has to let go of it first.
  Bar->SetImageList(nullptr);
}

// The settings pile up on one bar and none is taken back, so the sequence shows the precedence: a
// button placed in the content wins over check boxes, these win over a pick list, and a plain bar
// is what remains.
TEST(AxisBarText, BarTypesInOrder) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);  // NAME
  EXPECT_EQ(Bar->GetBarType(), ctCommon);
  SetBarLists(Bar, {}, {L"Elma", L"Armut"});
  EXPECT_EQ(Bar->GetBarType(), ctPickList);
  Bar->SetCheckboxes(true);
  EXPECT_EQ(Bar->GetBarType(), ctCheckboxes);
  Bar->GetCellButtons()->Add()->SetHorzPlacement(ebhpInContentKv);
  EXPECT_EQ(Bar->GetBarType(), ctInContentCellButton);
}

TEST(AxisBarText, BooleanFieldIsACheckBoxBar) {
  ctltest::TFormHolder Form;
  auto* DS = new TArrayDataSet(Form.Form);
  DS->GetFieldDefs()->Add(L"DONE", ftBoolean);
  DS->Open();
  DS->AppendRecord({true});
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTestAxisGridKv(Form.Form);
  Grid->SetParent(Form.Form);
  Grid->SetDataSource(Source);
  TAxisBarKv* Bar = Grid->GetAxisBars()->GetAxisBar(0);
  EXPECT_EQ(Bar->GetBarType(), ctCheckboxes);
  EXPECT_TRUE(Bar->GetCheckboxes());
  // The check box comes from the Boolean field type while nothing is set. An explicit false
  // overrides it and is recorded as cvCheckboxes, so it differs from never having been set.
  Bar->SetCheckboxes(false);
  EXPECT_EQ(Bar->GetBarType(), ctCommon);
  EXPECT_TRUE(Bar->GetAssignedValues().Contains(cvCheckboxes));
}

TEST(AxisBarText, FormattedValues) {
  TAxisGridFixture F;
  TAxisBarKv* Price = F.Bar(2);
  ASSERT_TRUE(F.Go(3));
  Price->SetDisplayFormat(L"0.000");
  // The expected text is put together with the current decimal separator, so it holds under any
  // regional setting. The format affects the display alone: 6.25 is shown with three decimals,
  // while the edit value remains the number.
  EXPECT_EQ(Price->DisplayText(), L"6" + String(1, FormatSettings.DecimalSeparator) + L"250");
  EXPECT_EQ(Price->EditValue().AsDouble(), 6.25);
  // Closing drops the default bars for one empty one.
  F.DS->Close();
  ASSERT_EQ(F.Bars()->GetCount(), 1);
  EXPECT_EQ(F.Bar(0)->DisplayText(), L"");
}

TEST(AxisBarDefaults, FollowFieldAndGridUntilSet) {
  TAxisGridFixture F;
  TAxisBarKv* Name = F.Bar(1);
  EXPECT_EQ(Name->GetColor(), F.Grid->GetColor());
  // Neither bar has word wrap set; NAME wraps and ID does not, so the default depends on the field
  // behind the bar.
  EXPECT_TRUE(Name->GetWordWrap());
  EXPECT_FALSE(F.Bar(0)->GetWordWrap());
  EXPECT_EQ(Name->GetLayout(), tlTop);
  F.Grid->GetAxisBarDefValues()->SetLayout(tlCenter);
  EXPECT_EQ(Name->GetLayout(), tlCenter);
  // A default bar with an active link hands alignment and read-only to its field.
  Name->SetAlignment(taRightJustify);
  Name->SetReadOnly(true);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAlignment(), taRightJustify);
  EXPECT_TRUE(F.DS->FieldByName(L"NAME")->GetReadOnly());
  EXPECT_EQ(Name->GetAlignment(), taRightJustify);
  EXPECT_TRUE(Name->GetReadOnly());
  // Alignment and read-only were passed on to the field and are read back from there, which is why
  // the bar reports nothing assigned although both setters were called on it.
  EXPECT_TRUE(Name->GetAssignedValues().Empty());
  // The grid's font reaches bars whose font was not set.
  F.Grid->GetFont()->SetSize(14);
  EXPECT_EQ(Name->GetFont()->GetSize(), 14);
  EXPECT_FALSE(Name->GetAssignedValues().Contains(cvFont));
  // From here on the bar has a font of its own, so the grid's next size of 16 passes it by.
  Name->GetFont()->SetSize(9);
  F.Grid->GetFont()->SetSize(16);
  EXPECT_EQ(Name->GetFont()->GetSize(), 9);
  EXPECT_TRUE(Name->GetAssignedValues().Contains(cvFont));
}

TEST(AxisBarModify, CanModifyAndInplaceEditing) {
  TAxisGridFixture F;
  TAxisBarKv* Name = F.Bar(1);
  // With false, CanModify merely answers the question. With true, it also puts the dataset into
  // edit state and marks the data link as modified.
  EXPECT_TRUE(Name->CanModify(false));
  EXPECT_TRUE(CanEditInplace(Name));
  EXPECT_TRUE(Name->CanModify(true));
  EXPECT_EQ(F.DS->GetState(), dsEdit);
  EXPECT_TRUE(F.Grid->GetDataLink()->GetModified());
  // Returns the dataset to browse state, so the refusals below are not tested on a record that is
  // already being edited.
  F.DS->Cancel();
  F.Grid->SetReadOnly(true);
  EXPECT_FALSE(Name->CanModify(false));
  EXPECT_FALSE(CanEditInplace(Name));
  F.Grid->SetReadOnly(false);
  F.DS->SetReadOnly(true);
  // A read-only dataset refuses even the call that would start editing, and the attempt leaves it
  // in browse state.
  EXPECT_FALSE(Name->CanModify(true));
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
}

TEST(AxisBarModify, AcceptedKeys) {
  TAxisGridFixture F;
  EXPECT_TRUE(F.Bar(0)->CanEditAcceptKey(L'7'));
  EXPECT_FALSE(F.Bar(0)->CanEditAcceptKey(0));
  // A text is taken as it is exactly when no character of it is dropped.
  EXPECT_TRUE(F.Bar(0)->AcceptsEditText(L"-12"));
  // The filter drops the x and keeps "12". Since a character was lost, the text as a whole is not
  // accepted, although part of it would be.
  EXPECT_FALSE(F.Bar(0)->AcceptsEditText(L"1x2"));
  EXPECT_EQ(F.Bar(0)->GetAcceptableEditText(L"1x2"), L"12");
  // Without a field only a bar that writes the value itself takes keys.
  TAxisBarKv* Ghost = F.Bars()->Add();
  Ghost->SetFieldName(L"GHOST");
  EXPECT_FALSE(Ghost->CanEditAcceptKey(L'a'));
  EXPECT_EQ(Ghost->GetAcceptableEditText(L"abc"), L"");
  EXPECT_FALSE(Ghost->AcceptsEditText(L"abc"));
  // The handler does nothing; its presence is enough for the bar to take keys and keep the whole
  // text, as the handler is now responsible for writing the value.
  Ghost->SetOnUpdateData([](TObject*, String&, Variant&, bool&, bool&) {});
  EXPECT_TRUE(Ghost->CanEditAcceptKey(L'a'));
  EXPECT_EQ(Ghost->GetAcceptableEditText(L"abc"), L"abc");
  EXPECT_TRUE(Ghost->AcceptsEditText(L"abc"));
}

TEST(AxisBarUpdate, WritesThroughTheFieldAndClearsTheInUpdateFlag) {
  TAxisGridFixture F;
  TAxisGridDataLinkKv* Link = F.Grid->GetDataLink();
  ASSERT_TRUE(F.Go(1));
  // All writes below stay in this one unposted edit, which the Cancel at the end throws away.
  F.DS->Edit();
  F.Bar(1)->SetValueAsText(L"Kiraz");
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Kiraz");
  F.Bar(2)->SetValueAsVariant(9.5);
  EXPECT_EQ(F.DS->FieldByName(L"PRICE")->GetAsFloat(), 9.5);
  EXPECT_FALSE(Link->GetInUpdateData());
  // The field's own refusal passes on, and the flag is still cleared.
  EXPECT_THROW(F.Bar(0)->SetValueAsText(L"abc"), Exception);
  // If the flag stayed set after an exception, the link would go on reporting an update in
  // progress long after the write had failed.
  EXPECT_FALSE(Link->GetInUpdateData());
  // So is a failure in the handler.
  F.Bar(1)->SetOnUpdateData([](TObject*, String&, Variant&, bool&, bool&) { throw Exception(L"refused"); });
  // Checking the message shows that the handler's own exception comes through unchanged rather
  // than replaced by another one.
  EXPECT_EQ(CaughtMessage([&] { F.Bar(1)->SetValueAsText(L"X"); }), L"refused");
  EXPECT_FALSE(Link->GetInUpdateData());
  // A handler may rewrite the value, or take it over.
  F.Bar(1)->SetOnUpdateData([](TObject*, String& Text, Variant&, bool&, bool&) { Text = L"[" + Text + L"]"; });
  F.Bar(1)->SetValueAsText(L"Nar");
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"[Nar]");
  F.Bar(1)->SetOnUpdateData([](TObject*, String&, Variant&, bool&, bool& Handled) { Handled = true; });
  // With Handled set, the bar leaves the field alone, so the value is still "[Nar]" from the write
  // before and not "Dut".
  F.Bar(1)->SetValueAsText(L"Dut");
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"[Nar]");
  F.DS->Cancel();
}

// Here the write takes the path of the in-place editor: text and key are given to the grid, the
// link is marked as modified, and posting the dataset brings the value into the field. No bar
// method writes directly.
TEST(AxisBarUpdate, GridUpdateDataByBarType) {
  struct TCase {
    const char* Name;
    Integer Col;
    bool KeyPick;
    const wchar_t* EditText;
    Variant EditKey;
    const wchar_t* Expected;
    Integer NotInListCalls;
  };
  // OnNotInList is a notice and not a veto here: "Kavun" triggers it once and is written all the
  // same. In the key pick row the field receives the key "2", not the visible text "Two".
  const TCase Cases[] = {
      {"plain", 1, false, L"Kiraz", Null, L"Kiraz", 0},
      {"pick list, text in the list", 1, false, L"Armut", Null, L"Armut", 0},
      {"pick list, text not in the list", 1, false, L"Kavun", Null, L"Kavun", 1},
      {"key pick list writes the key", 0, true, L"Two", Variant(L"2"), L"2", 0},
  };
  for (const TCase& C : Cases) {
    // A new fixture for each row, because lists and handlers set on a bar would otherwise carry
    // over into the next case.
    TAxisGridFixture F;
    TAxisBarKv* Bar = F.Bar(C.Col);
    Integer Calls = 0;
    String Seen;
    Bar->SetOnNotInList([&](TObject*, const String& Text, bool&) {
      ++Calls;
      Seen = Text;
    });
    if (C.KeyPick)
      SetBarLists(Bar, {L"1", L"2"}, {L"One", L"Two"});
    else if (std::string(C.Name) != "plain")
      SetBarLists(Bar, {}, {L"Elma", L"Armut"});
    ASSERT_TRUE(F.Go(3));
    // The grid writes its edit text to the selected column, so the selection has to match the bar
    // under test.
    F.Grid->SetSelectedIndex(C.Col);
    ASSERT_EQ(F.Grid->GetSelectedIndex(), C.Col);
    F.DS->Edit();
    F.Grid->SetEditTextValue(C.EditText);
    F.Grid->SetEditKeyValue(C.EditKey);
    F.Grid->GetDataLink()->Modified();
    F.DS->Post();
    EXPECT_EQ(F.DS->FieldByName(C.Col == 0 ? L"ID" : L"NAME")->GetAsString(), C.Expected) << C.Name;
    EXPECT_EQ(Calls, C.NotInListCalls) << C.Name;
    if (C.NotInListCalls) {
      EXPECT_EQ(Seen, C.EditText);
    }
  }
}

TEST(AxisBarText, EditorStartingTextAndKey) {
  TAxisGridFixture F;
  ASSERT_TRUE(F.Go(2));
  EXPECT_EQ(GetAxisBarEditText(F.Bar(1)), L"Armut");
  // Fetching the starting text has a side effect: the grid now remembers the text and key of the
  // cell. A bar without a key list leaves the key Null, while the ID bar below returns "Two" and
  // leaves "2" as the key.
  EXPECT_EQ(F.Grid->GetEditTextValue(), L"Armut");
  EXPECT_TRUE(F.Grid->GetEditKeyValue().IsNull());
  SetBarLists(F.Bar(0), {L"1", L"2"}, {L"One", L"Two"});
  EXPECT_EQ(GetAxisBarEditText(F.Bar(0)), L"Two");
  EXPECT_EQ(VarToStr(F.Grid->GetEditKeyValue()), L"2");
  // The mask: the bar's own, else the field's unless the bar has a key list.
  F.DS->FieldByName(L"NAME")->SetEditMask(L">L<l;0;_");
  EXPECT_EQ(GetAxisBarEditMask(F.Bar(1)), L">L<l;0;_");
  // The bar's own mask takes precedence over the one just set on its field.
  F.Bar(1)->SetEditMask(L"00;0;_");
  EXPECT_EQ(GetAxisBarEditMask(F.Bar(1)), L"00;0;_");
  EXPECT_EQ(GetAxisBarEditMask(F.Bar(0)), L"");
}

TEST(AxisBarText, WordWrapOfTheCurrentLine) {
  TAxisGridFixture F;
  TAxisBarKv* Name = F.Bar(1);
  // A negative height gives the character size without extra leading, so the result does not
  // depend on the default font. At 12 pixels, a row of 100 has room for several lines and a row of
  // 10 for less than one.
  Name->GetFont()->SetHeight(-12);
  struct TCase {
    Integer RowHeight;
    bool Wraps;
  };
  for (const TCase& C : {TCase{100, true}, TCase{10, false}}) EXPECT_EQ(Name->CurLineWordWrap(C.RowHeight), C.Wraps);
  // With word wrap off, even the tall row that wrapped before no longer does.
  Name->SetWordWrap(false);
  EXPECT_FALSE(Name->CurLineWordWrap(100));
}
