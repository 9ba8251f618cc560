// Assigned values of bars and titles, the grid-wide defaults they follow, the main button's
// visibility, and the bars saved to and loaded from streams (round trips, damaged streams).

#include <string>

#include "framework/classes/ObjectText.h"
#include "framework/classes/Writer.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

namespace {

// Returns the raw saved bytes, so a test can compare the whole state of the bars in one step. The
// length is passed explicitly because the binary format contains zero bytes, which would end a
// plain C string early.
std::string AssignedBytes(TGridAxisBarsKv* Bars) {
  TMemoryStream M;
  Bars->SaveToStream(&M);
  return std::string(static_cast<const char*>(M.GetMemory()), size_t(M.GetSize()));
}

// Mirror of AssignedBytes. Writing leaves the position at the end, so without the rewind the load
// would find nothing to read. An empty string skips the write and loads from a stream of length
// zero, which the "empty" damage case relies on.
void LoadBytes(TGridAxisBarsKv* Bars, const std::string& Bytes) {
  TMemoryStream M;
  if (!Bytes.empty()) M.Write(Bytes.data(), Integer(Bytes.size()));
  M.SetPosition(0);
  Bars->LoadFromStream(&M);
}

// Streams a component to binary and converts that to the text form, so tests can search for
// property lines by name. The rewind between the two steps is needed because the converter reads
// from the current position.
std::string AsText(TComponent* C) {
  TMemoryStream Bin, Text;
  Bin.WriteComponent(C);
  Bin.SetPosition(0);
  ObjectBinaryToText(&Bin, &Text);
  return std::string(static_cast<const char*>(Text.GetMemory()), size_t(Text.GetSize()));
}

// Customized bars with a mix of set and followed values.
void Customize(TAxisGridFixture& F) {
  // The three bars get different kinds of change, so a lost value can be told from a followed one:
  // bar 1 carries most settings, bar 2 has text editing and layout, bar 0 has visibility alone.
  // Values left unset here, such as the layout of bar 1, are used later to check that defaults
  // still apply.
  F.Bars()->AddAllBars(true);
  TAxisBarKv* Name = F.Bar(1);
  Name->SetColor(clYellow);
  Name->GetFont()->SetSize(13);
  Name->SetAlignment(taCenter);
  Name->SetWordWrap(false);
  Name->SetIncrement(2.5);
  Name->SetTag(7);
  Name->GetTitle()->SetCaption(L"Ad");
  Name->GetTitle()->SetColor(clAqua);
  Name->SetButtonStyle(cbsEllipsis);
  Name->GetPickList()->Add(L"Elma");
  F.Bar(2)->SetTextEditing(false);
  F.Bar(2)->SetLayout(tlBottom);
  F.Bar(0)->SetVisible(false);
}

}  // namespace

// Being assigned and being stored are two separate questions. Setting the grid's own color puts
// cvColor into the assigned set, yet IsColorStored stays false until the color differs from the
// grid's, as clRed does.
TEST(AxisBarAssigned, ColorEqualToTheGridIsMarkedButNotWritten) {
  TAxisGridFixture F;
  F.Bars()->AddAllBars(true);
  TAxisBarKv* Bar = F.Bar(0);
  Bar->SetColor(F.Grid->GetColor());
  EXPECT_TRUE(Bar->GetAssignedValues().Contains(cvColor));
  EXPECT_FALSE(Bar->IsColorStored());
  Bar->SetColor(clRed);
  EXPECT_TRUE(Bar->IsColorStored());
  EXPECT_EQ(AsText(F.Grid).find("Color = clRed") != std::string::npos, true);
}

TEST(AxisBarAssigned, StoredRulesOfFollowedValues) {
  TAxisGridFixture F;
  F.Bars()->AddAllBars(true);
  TAxisBarKv* Bar = F.Bar(0);
  struct TCase {
    const char* Name;
    void (*Set)(TAxisBarKv*);
    bool (TAxisBarKv::*Stored)();
    bool Expected;
  };
  // A value equal to its default is not stored for EndEllipsis, Layout and ReadOnly. WordWrap
  // differs: an explicit false counts as stored, so its row expects true although the name says
  // default.
  const TCase Cases[] = {
      {"EndEllipsis as default", [](TAxisBarKv* B) { B->SetEndEllipsis(false); }, &TAxisBarKv::IsEndEllipsisStored, false},
      {"EndEllipsis changed", [](TAxisBarKv* B) { B->SetEndEllipsis(true); }, &TAxisBarKv::IsEndEllipsisStored, true},
      {"Layout as default", [](TAxisBarKv* B) { B->SetLayout(tlTop); }, &TAxisBarKv::IsLayoutStored, false},
      {"WordWrap as default", [](TAxisBarKv* B) { B->SetWordWrap(false); }, &TAxisBarKv::IsWordWrapStored, true},
      {"Font set", [](TAxisBarKv* B) { B->GetFont()->SetSize(20); }, &TAxisBarKv::IsFontStored, true},
      {"ReadOnly as default", [](TAxisBarKv* B) { B->SetReadOnly(false); }, &TAxisBarKv::IsReadOnlyStored, false},
  };
  for (const TCase& C : Cases) {
    // All rows share one bar, so the reset keeps an earlier row from leaking into a later one, for
    // example the EndEllipsis set to true in the second row.
    Bar->RestoreDefaults();
    C.Set(Bar);
    EXPECT_EQ((Bar->*C.Stored)(), C.Expected) << C.Name;
  }
}

TEST(AxisBarAssigned, GridFontsReachOnlyUnsetBarsAndTitles) {
  TAxisGridFixture F;
  TAxisBarKv* A = F.Bar(0);
  TAxisBarKv* B = F.Bar(1);
  // The title font of B is set before the grid changes, which makes it the bar's own. The later
  // grid title size of 11 therefore reaches A but leaves B at 20, while B still follows the grid
  // for its cell font.
  B->GetTitle()->GetFont()->SetSize(20);
  F.Grid->GetFont()->SetSize(15);
  F.Grid->GetTitleFont()->SetSize(11);
  F.Grid->GetTitleFont()->SetColor(clRed);
  EXPECT_EQ(A->GetFont()->GetSize(), 15);
  EXPECT_FALSE(A->GetAssignedValues().Contains(cvFont));
  EXPECT_EQ(A->GetTitle()->GetFont()->GetSize(), 11);
  EXPECT_EQ(A->GetTitle()->GetFont()->GetColor(), clRed);
  EXPECT_FALSE(A->GetAssignedValues().Contains(cvTitleFont));
  EXPECT_EQ(B->GetTitle()->GetFont()->GetSize(), 20);
  EXPECT_TRUE(B->GetAssignedValues().Contains(cvTitleFont));
  EXPECT_FALSE(B->GetAssignedValues().Contains(cvFont));
  // Title defaults going back leave the bar's own members.
  B->SetColor(clRed);
  // Restoring the title removes cvTitleFont from the assigned set and nothing else, so the set is
  // exactly cvColor afterwards. The title font returns to the grid's current title size of 11, not
  // to the size it had when the test began.
  B->GetTitle()->RestoreDefaults();
  EXPECT_EQ(B->GetAssignedValues(), TAxisBarKvValues{cvColor});
  EXPECT_EQ(B->GetTitle()->GetFont()->GetSize(), 11);
}

// With a field behind the bar, the caption is a view of the field's display label: setting it
// writes the label, and cvTitleCaption stays out of the assigned set. Without a field the caption
// has to live in the bar itself, so there the flag does appear.
TEST(AxisBarTitle, CaptionFollowsTheField) {
  TAxisGridFixture F;
  TAxisBarKv* Price = F.Bar(2);
  EXPECT_EQ(Price->GetTitle()->GetCaption(), L"PRICE");
  Price->GetTitle()->SetCaption(L"Fiyat");
  EXPECT_EQ(F.DS->FieldByName(L"PRICE")->GetDisplayLabel(), L"Fiyat");
  EXPECT_EQ(Price->GetTitle()->GetCaption(), L"Fiyat");
  EXPECT_FALSE(Price->GetAssignedValues().Contains(cvTitleCaption));
  // A stored bar without a field shows its field name until a caption is set.
  TAxisBarKv* Lost = F.Bars()->Add();
  // No field of the dataset has this name, so the title has no display label to read or write.
  Lost->SetFieldName(L"MISSING");
  EXPECT_EQ(Lost->GetTitle()->GetCaption(), L"MISSING");
  Lost->GetTitle()->SetCaption(L"Yok");
  EXPECT_EQ(Lost->GetTitle()->GetCaption(), L"Yok");
  EXPECT_TRUE(Lost->GetAssignedValues().Contains(cvTitleCaption));
}

TEST(AxisBarTitle, GridTitleDefaultsFollowTheGridUntilSet) {
  TAxisGridFixture F;
  TAxisBarCaptionDefValuesKv* Def = F.Grid->GetAxisBarDefValues()->GetTitle();
  EXPECT_EQ(Def->GetColor(), F.Grid->GetFixedColor());
  // Once set on the grid-wide title defaults, these two values are seen by a bar title that has no
  // own color or alignment, without any call on the bar.
  Def->SetColor(clLime);
  Def->SetAlignment(taRightJustify);
  EXPECT_EQ(F.Bar(0)->GetTitle()->GetColor(), clLime);
  EXPECT_EQ(F.Bar(0)->GetTitle()->GetAlignment(), taRightJustify);
  // Built on nullptr, so there is no grid to take values from. After Assign it still reports no
  // assigned values and answers clBtnFace and taLeftJustify, not the clLime and taRightJustify
  // held by Def.
  TAxisBarCaptionDefValuesKv Fresh(nullptr);
  Fresh.Assign(Def);
  EXPECT_TRUE(Fresh.GetAssignedValues().Empty());
  EXPECT_EQ(Fresh.GetColor(), clBtnFace);
  EXPECT_EQ(Fresh.GetAlignment(), taLeftJustify);
}

// The property has a derived value and an optional stored one. Derived, it is true for a key and
// pick list bar and turns false once an OnNotInList handler is present; a stored value overrides
// that.
TEST(AxisBarAssigned, LimitTextToListValues) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  EXPECT_FALSE(Bar->GetLimitTextToListValues());
  Bar->GetKeyList()->Add(L"1");
  Bar->GetPickList()->Add(L"Bir");
  ASSERT_EQ(Bar->GetBarType(), ctKeyPickList);
  EXPECT_TRUE(Bar->GetLimitTextToListValues());
  Bar->SetOnNotInList([](TObject*, const String&, bool&) {});
  EXPECT_FALSE(Bar->GetLimitTextToListValues());
  Bar->SetLimitTextToListValues(true);
  EXPECT_TRUE(Bar->GetLimitTextToListValuesStored());
  EXPECT_TRUE(Bar->GetLimitTextToListValues());
  // Dropping the stored value brings the derived one back. The handler is still attached, so the
  // result is false again rather than the true seen before the handler was set.
  Bar->SetLimitTextToListValuesStored(false);
  EXPECT_FALSE(Bar->GetLimitTextToListValues());
}

TEST(AxisBarButtons, MainButtonVisibilityByFieldType) {
  TAxisGridFixture F;
  auto* Dates = new TArrayDataSet(F.Form.Form);
  Dates->GetFieldDefs()->Add(L"DAY", ftDate);
  Dates->GetFieldDefs()->Add(L"HOUR", ftTime);
  Dates->Open();
  // Swapping the dataset under the grid replaces ID, NAME and PRICE with the two fields DAY and
  // HOUR. The count is asserted before the bars are indexed, since Bar(1) must exist for the time
  // check.
  F.Source->SetDataSet(Dates);
  F.Bars()->AddAllBars(true);
  ASSERT_EQ(F.Bars()->GetCount(), 2);
  EXPECT_TRUE(F.Bar(0)->GetEditButton()->GetVisible());
  EXPECT_FALSE(F.Bar(1)->GetEditButton()->GetVisible());
  // Read-only overrides the field type: the date bar that showed its button a moment ago now hides
  // it.
  F.Bar(0)->SetReadOnly(true);
  EXPECT_FALSE(F.Bar(0)->GetEditButton()->GetVisible());
}

// ButtonStyle holds a combination of the main button's visibility and style, so each row checks
// both directions: what the setter does to the button, and what the getter works out from it.
TEST(AxisBarButtons, ButtonStyleIsAViewOfTheMainButton) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(0);
  TAxisBarMainEditButtonKv* Main = Bar->GetEditButton();
  struct TCase {
    TCellButtonStyleKv Set;
    bool Visible;
    TEditButtonStyleKv Style;
  };
  const TCase Cases[] = {{cbsNone, false, ebsDropDownKv},      {cbsEllipsis, true, ebsEllipsisKv},
                         {cbsUpDown, true, ebsUpDownKv},       {cbsDropDown, true, ebsDropDownKv},
                         {cbsAltUpDown, true, ebsAltUpDownKv}, {cbsAltDropDown, true, ebsAltDropDownKv}};
  // The rows run on one bar without a reset, so each SetButtonStyle also has to overwrite what the
  // row before it left behind, such as the hidden state after cbsNone.
  for (const TCase& C : Cases) {
    Bar->SetButtonStyle(C.Set);
    EXPECT_EQ(Bar->GetButtonStyle(), C.Set);
    EXPECT_EQ(Main->GetVisible(), C.Visible);
    EXPECT_EQ(Main->GetStyle(), C.Style);
  }
  // Automatic style removes the stored visibility, and the button then answers with
  // DefaultVisible.
  Bar->SetButtonStyle(cbsAuto);
  EXPECT_FALSE(Main->GetVisibleStored());
  EXPECT_EQ(Main->GetVisible(), Main->DefaultVisible());
  // The glyph style has no matching value in the table above, so the bar reports cbsAuto even
  // though the button now has an explicit visibility.
  Main->SetStyle(ebsGlyphKv);
  Main->SetVisible(true);
  EXPECT_EQ(Bar->GetButtonStyle(), cbsAuto);
  // A button added to the collection is visible from the start, with no SetVisible call.
  TAxisBarEditButtonKv* Extra = Bar->GetEditButtons()->Add();
  EXPECT_TRUE(Extra->GetVisible());
  EXPECT_EQ(Extra->GetShortCut(), TShortCut(0x8028));
}

TEST(AxisBarsStream, RoundTripKeepsStoredValuesAndDefaults) {
  TAxisGridFixture F;
  Customize(F);
  std::string Saved = AssignedBytes(F.Bars());
  // Wipes the bars between save and load. Without this step a load that did nothing would still
  // pass the byte comparison.
  F.Bars()->RestoreDefaults();
  LoadBytes(F.Bars(), Saved);
  EXPECT_EQ(AssignedBytes(F.Bars()), Saved);
  // The byte comparison alone would miss a value that is dropped while saving, because both sides
  // would lack it. These direct checks against the values from Customize close that gap.
  TAxisBarKv* Name = F.Bar(1);
  EXPECT_EQ(Name->GetColor(), clYellow);
  EXPECT_EQ(Name->GetFont()->GetSize(), 13);
  EXPECT_EQ(Name->GetTitle()->GetCaption(), L"Ad");
  EXPECT_EQ(Name->GetButtonStyle(), cbsEllipsis);
  EXPECT_FALSE(F.Bar(0)->GetVisible());
  EXPECT_FALSE(F.Bar(2)->GetTextEditing());
  // What the bars never set still follows the grid-wide defaults.
  F.Grid->GetAxisBarDefValues()->SetLayout(tlCenter);
  F.Grid->GetAxisBarDefValues()->SetEndEllipsis(true);
  EXPECT_EQ(Name->GetLayout(), tlCenter);
  EXPECT_TRUE(Name->GetEndEllipsis());
  // Bar 2 had tlBottom set by Customize, and that assignment came back from the stream, so the new
  // grid-wide tlCenter does not reach it.
  EXPECT_EQ(F.Bar(2)->GetLayout(), tlBottom);
  EXPECT_FALSE(Name->GetAssignedValues().Contains(cvLayout));
}

TEST(AxisBarsStream, DynPropsTravelWithTheBarAndItsCopies) {
  TAxisGridFixture F;
  F.Bars()->AddAllBars(true);
  F.Bar(1)->GetDynProps()->CreateDynVar(L"Birim", Variant(L"Adet"));
  F.Bar(1)->GetDynProps()->CreateDynVar(L"Kod", Variant(7));
  std::string Saved = AssignedBytes(F.Bars());
  F.Bars()->RestoreDefaults();
  // Empties the variables explicitly, so the two found after the load can only have come from the
  // stream.
  F.Bar(1)->GetDynProps()->Clear();
  LoadBytes(F.Bars(), Saved);
  TDynVarsKv* Props = F.Bar(1)->GetDynProps();
  ASSERT_EQ(Props->GetCount(), 2);
  EXPECT_EQ(Props->GetDynVar(L"Birim")->GetAsString(), L"Adet");
  EXPECT_EQ(Props->GetDynVar(L"Kod")->GetAsInteger(), 7);
  EXPECT_EQ(F.Bar(0)->GetDynProps()->GetCount(), 0);
  // A copied bar and a set collection carry the values, not the source's objects.
  F.Bar(2)->Assign(F.Bar(1));
  // Comparing the pointers shows that Assign made new variable objects. If the two bars shared
  // them, changing a variable in one bar would change it in the other.
  ASSERT_EQ(F.Bar(2)->GetDynProps()->GetCount(), 2);
  EXPECT_NE(F.Bar(2)->GetDynProps()->GetDynVar(L"Kod"), Props->GetDynVar(L"Kod"));
  F.Bar(0)->SetDynProps(Props);
  EXPECT_EQ(F.Bar(0)->GetDynProps()->GetDynVar(L"Birim")->GetAsString(), L"Adet");
}

// Pins the start of the binary format: the TPF0 signature, the class name with its length in
// front, an empty component name (the zero byte), then the property name and its value type. The
// lengths are 15 for TColumnsWrapper and 8 for AxisBars, so renaming either breaks streams that
// were already saved.
TEST(AxisBarsStream, StreamHoldsOneWrapperWithAxisBars) {
  TAxisGridFixture F;
  std::string S = AssignedBytes(F.Bars());
  const std::string Head = std::string("TPF0") + char(15) + "TColumnsWrapper" + char(0) + char(8) + "AxisBars" +
                           char(vaCollection);
  EXPECT_EQ(S.substr(0, Head.size()), Head);
}

// Bars the grid created by itself are left out of its stream; after AddAllBars they are written.
// The third part compares against an ancestor with the same bars, where there is no difference to
// record.
TEST(AxisBarsStream, GridWritesCustomizedBarsOnly) {
  TAxisGridFixture F;
  EXPECT_EQ(AsText(F.Grid).find("<Define property Name>"), std::string::npos);
  F.Bars()->AddAllBars(true);
  EXPECT_NE(AsText(F.Grid).find("<Define property Name>"), std::string::npos);
  // Equal to its ancestor: nothing to write.
  TAxisGridFixture G;
  G.Bars()->AddAllBars(true);
  TMemoryStream M;
  TWriter W(&M);
  W.WriteDescendent(F.Grid, G.Grid);
  // The writer collects output in a buffer of its own, so it has to be flushed before the memory
  // stream is read. Otherwise the search could miss a property merely because it had not arrived
  // yet.
  W.FlushBuffer();
  std::string S(static_cast<const char*>(M.GetMemory()), size_t(M.GetSize()));
  EXPECT_EQ(S.find("<Define property Name>"), std::string::npos);
}

TEST(AxisBarsStream, BadStreamsLeaveTheBarsAsTheyWere) {
  TAxisGridFixture F;
  Customize(F);
  std::string Before = AssignedBytes(F.Bars());
  TMemoryStream Other;
  // A data source gives a well-formed component stream whose class is simply not the expected one.
  // It can be deleted right after writing because the test needs its bytes alone.
  auto* Stranger = new TDataSource(nullptr);
  Other.WriteComponent(Stranger);
  delete Stranger;
  std::string OtherClass(static_cast<const char*>(Other.GetMemory()), size_t(Other.GetSize()));
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // The rows fail at different depths: nothing to read, no valid signature, a valid signature with
  // the wrong class, and a proper beginning that stops halfway. The last one matters most for the
  // unchanged check, since loading has already begun when the data runs out.
  const TCase Cases[] = {{"empty", ""},
                         {"no component stream", "hello world, not a stream"},
                         {"another class", OtherClass},
                         {"cut short", Before.substr(0, Before.size() / 2)}};
  for (const TCase& C : Cases) {
    EXPECT_THROW(LoadBytes(F.Bars(), C.Bytes), EStreamError) << C.Name;
    EXPECT_EQ(AssignedBytes(F.Bars()), Before) << C.Name;
  }
  EXPECT_THROW(F.Bars()->LoadFromFile(L"Z:\\no\\such\\bars.dat"), EFOpenError);
  EXPECT_EQ(AssignedBytes(F.Bars()), Before);
}

TEST(AxisBarsStream, UnknownEnumerationNameIsAReadingError) {
  TAxisGridFixture F;
  F.Bars()->AddAllBars(true);
  std::string Before = AssignedBytes(F.Bars());
  // Written as text because a normal save would not produce such a name. The conversion to binary
  // keeps tlNowhere as a plain identifier without checking it, so the error appears when
  // LoadFromStream matches it to the layout type. The valid FieldName before it means that an item
  // is already partly read by then.
  TStringStream Text(L"object TColumnsWrapper\r\n  AxisBars = <\r\n    item\r\n      FieldName = 'ID'\r\n"
                     L"      Layout = tlNowhere\r\n    end>\r\nend\r\n");
  TMemoryStream Bin;
  ObjectTextToBinary(&Text, &Bin);
  Bin.SetPosition(0);
  EXPECT_THROW(F.Bars()->LoadFromStream(&Bin), EReadError);
  EXPECT_EQ(AssignedBytes(F.Bars()), Before);
}

// Every byte flipped in turn, and the stream cut at every few bytes: a load either fails with an
// exception and changes nothing, or succeeds.
TEST(AxisBarsStreamFuzz, FlippedAndCutStreams) {
  TAxisGridFixture F;
  Customize(F);
  const std::string Good = AssignedBytes(F.Bars());
  // Each pass of the loop saves and loads the complete stream, so the work grows with the square
  // of its size. The limit keeps the run short and flags a stream that has grown unexpectedly.
  ASSERT_LT(Good.size(), 8192u);
  Integer Failed = 0;
  // One counter drives both kinds of damage. For a stream of 900 bytes, 0 to 899 flip one byte
  // each, and 900 to 1199 cut the stream to 0, 3, 6 and so on up to 897 bytes.
  for (size_t I = 0; I < Good.size() + Good.size() / 3; ++I) {
    std::string Bad = Good;
    if (I < Good.size())
      Bad[I] = char(Bad[I] ^ 0xFF);
    else
      Bad.resize((I - Good.size()) * 3);
    // Taken anew in each pass, because a damaged stream may still load and change the bars. A
    // later failure has to preserve that current state, not the one the test started with.
    std::string Before = AssignedBytes(F.Bars());
    try {
      LoadBytes(F.Bars(), Bad);
    } catch (const Exception&) {
      ++Failed;
      ASSERT_EQ(AssignedBytes(F.Bars()), Before) << "byte " << I;
    }
  }
  // Without any failure the comparison in the handler would not have run at all, and the test
  // would pass without proving anything.
  EXPECT_GT(Failed, 0);
  // Still usable afterwards.
  LoadBytes(F.Bars(), Good);
  EXPECT_EQ(AssignedBytes(F.Bars()), Good);
}
