// The axis grid over the test dataset: default and customized bars kept in step with the fields
// by the layout pass, the column-to-field map, the update and layout locks with the deferred
// layout message, the data source, and components that go away under the bars.

#include <gtest/gtest.h>

#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

namespace {

// Both filter bounds are the same message, so other messages in the queue are not touched.
// Afterwards as many layout messages wait as before, and a test can still let them run.
Integer AxisGridQueuedLayoutMessages(TCustomDBAxisGridKv* Grid) {
  // Counts by taking them out, then puts the same number back.
  Integer N = 0;
  MSG M;
  while (PeekMessageW(&M, Grid->GetHandle(), WM_DEFERREDLAYOUTKV, WM_DEFERREDLAYOUTKV, PM_REMOVE)) ++N;
  // Posted only after the loop has ended: a message put back inside it would be taken out again
  // without end.
  for (Integer I = 0; I < N; ++I) PostMessageW(Grid->GetHandle(), WM_DEFERREDLAYOUTKV, 0, 0);
  return N;
}

// A dataset of fields F1 .. FCount.
TArrayDataSet* AxisGridWideDataSet(TComponent* Owner, Integer Count) {
  auto* DS = new TArrayDataSet(Owner);
  // The definitions are added before Open, so that the opened dataset has a field for each of
  // them.
  for (Integer I = 1; I <= Count; ++I) DS->GetFieldDefs()->Add(L"F" + IntToStr(I), ftInteger);
  DS->Open();
  return DS;
}

// A link whose map holds at most 10 columns, so that the bound is reached in a test.
class TAxisGridSmallMapLink : public TAxisGridDataLinkKv {
  DECLARE_CLASS(TAxisGridSmallMapLink, TAxisGridDataLinkKv)
 public:
  using TAxisGridDataLinkKv::TAxisGridDataLinkKv;

 protected:
  Integer GetMaxMapSize() const override { return 10; }
};

class TAxisGridSmallMapGrid : public TTestAxisGridKv {
  DECLARE_CLASS(TAxisGridSmallMapGrid, TTestAxisGridKv)
 public:
  using TTestAxisGridKv::TTestAxisGridKv;

 protected:
  // The factory through which the grid gets its link, so the small bound applies without any other
  // change to the grid.
  TAxisGridDataLinkKv* CreateDataLink() override { return new TAxisGridSmallMapLink(this); }
};

}  // namespace

// The bound here is 10, from TAxisGridSmallMapLink, yet the message still says 256, as its text
// does not follow the link's bound. The refused pass must leave the ten mapped columns readable
// and both locks at zero.
TEST(AxisGridFieldMap, PastItsBoundTheMapRaisesAndStaysAsItWas) {
  ctltest::TFormHolder Form;
  TArrayDataSet* DS = AxisGridWideDataSet(Form.Form, 12);
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TAxisGridSmallMapGrid(Form.Form);
  Grid->SetParent(Form.Form);
  // Twelve visible fields: the pass stops at the bound.
  EXPECT_EQ(CaughtMessage([&] { Grid->SetDataSource(Source); }), L"Grid requested to display more than 256 columns");
  TAxisGridDataLinkKv* Link = Grid->GetDataLink();
  EXPECT_EQ(Link->GetFieldCount(), 10);
  EXPECT_EQ(Link->GetFieldMapSize(), 10);  // 8, then 16 held to the bound
  // F11 is a real field of the dataset, so the exception comes from the bound and not from a
  // missing name.
  EXPECT_THROW(Link->AddMapping(L"F11"), EInvalidGridOperationKv);
  EXPECT_EQ(Link->GetFieldCount(), 10);
  EXPECT_EQ(Link->GetMappedIndex(9), 9);
  EXPECT_EQ(Grid->GetLayoutLock(), 0);
  EXPECT_EQ(Grid->GetUpdateLock(), 0);
  // Within the bound the grid lays out again (once, at the end of the update).
  Grid->BeginUpdate();
  // Hiding F11 and F12 leaves ten fields, exactly the bound. It is done inside the update because
  // a pass after F11 alone would still meet eleven and raise again.
  for (Integer I = 11; I <= 12; ++I) DS->FieldByName(L"F" + IntToStr(I))->SetVisible(false);
  Grid->EndUpdate();
  EXPECT_EQ(Grid->GetAxisBars()->GetCount(), 10);
}

// Bar names are built as Column_, the position and the field name. NOTE has no bar at first
// because the fixture hides it.
TEST(AxisGridLayout, DefaultBarsFollowTheVisibleFields) {
  TAxisGridFixture F;
  EXPECT_EQ(F.BarNames(), (std::vector<String>{L"Column_0_ID", L"Column_1_NAME", L"Column_2_PRICE"}));
  EXPECT_EQ(F.Bars()->GetState(), csDefault);
  for (Integer I = 0; I < 3; ++I) EXPECT_FALSE(F.Bar(I)->GetStored());
  EXPECT_EQ(F.Bar(2)->GetField(), F.DS->FieldByName(L"PRICE"));
  // The descendant's factories made the collection and its items.
  auto* Columns = dynamic_cast<TBaseColumnsKv*>(F.Bars());
  ASSERT_NE(Columns, nullptr);
  EXPECT_EQ(Columns->GetColumn(1)->GetWidth(), 64);
  EXPECT_TRUE(Is<TTestColumnKv>(F.Bar(0)));

  F.DS->FieldByName(L"PRICE")->SetVisible(false);
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.BarNames(), (std::vector<String>{L"Column_0_ID", L"Column_1_NAME"}));
  // NOTE takes position 2, which PRICE held before it was hidden.
  F.DS->FieldByName(L"NOTE")->SetVisible(true);
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.BarNames(), (std::vector<String>{L"Column_0_ID", L"Column_1_NAME", L"Column_2_NOTE"}));
}

// The grid is never left without a bar: with no data source it shows a single one that has neither
// field nor field name.
TEST(AxisGridLayout, WithoutADataSourceOneEmptyBar) {
  TAxisGridFixture F(false);
  F.Grid->LayoutChanged();
  ASSERT_EQ(F.Bars()->GetCount(), 1);
  EXPECT_EQ(F.Bar(0)->GetField(), nullptr);
  EXPECT_EQ(F.Bar(0)->GetFieldName(), L"");
  // Connected and disconnected again: back to the one empty bar.
  F.Grid->SetDataSource(F.Source);
  EXPECT_EQ(F.Bars()->GetCount(), 3);
  F.Grid->SetDataSource(nullptr);
  EXPECT_EQ(F.Bars()->GetCount(), 1);
  EXPECT_EQ(F.Bar(0)->GetField(), nullptr);
}

TEST(AxisGridLayout, MixedStoredAndDefaultBars) {
  struct TCase {
    bool StoredFirst;
    std::vector<String> Expected;
  };
  // The order decides what survives the layout. NAME stored first and PRICE default after it gives
  // two bars; with the default bar first, it is dropped and NAME moves up to position 0. One
  // stored bar is enough for csCustomized in both cases.
  for (const TCase& C : {TCase{true, {L"Column_0_NAME", L"Column_1_PRICE"}}, TCase{false, {L"Column_0_NAME"}}}) {
    TAxisGridFixture F;
    // Holds the grid back until both bars are there, so that no layout sees the emptied or
    // half-filled collection.
    F.Bars()->BeginUpdate();
    F.Bars()->Clear();
    if (C.StoredFirst) {
      F.Bars()->Add()->SetFieldName(L"NAME");
      F.Bars()->AddDefaultBar()->SetField(F.DS->FieldByName(L"PRICE"));
    } else {
      F.Bars()->AddDefaultBar()->SetField(F.DS->FieldByName(L"PRICE"));
      F.Bars()->Add()->SetFieldName(L"NAME");
    }
    F.Bars()->EndUpdate();
    F.Grid->LayoutChanged();
    EXPECT_EQ(F.BarNames(), C.Expected) << C.StoredFirst;
    EXPECT_EQ(F.Bars()->GetState(), csCustomized);
  }
}

// Default bars are laid out in field order, so the move has to reach the field's own index, or the
// next pass would put the bar back. The names are numbered anew: PRICE is found as Column_0_PRICE
// and no longer as Column_2_PRICE.
TEST(AxisGridLayout, SetIndexOfADefaultBarMovesItsField) {
  TAxisGridFixture F;
  F.Bar(2)->SetIndex(0);
  EXPECT_EQ(F.DS->FieldByName(L"PRICE")->GetIndex(), 0);
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.BarNames(), (std::vector<String>{L"Column_0_PRICE", L"Column_1_ID", L"Column_2_NAME"}));
  EXPECT_EQ(F.Bars()->FindBarByName(L"Column_0_PRICE"), F.Bar(0));
  EXPECT_EQ(F.Bars()->FindBarByName(L"Column_2_PRICE"), nullptr);
}

TEST(AxisGridLayout, PaintsRowsReadThroughTheLink) {
  TAxisGridFixture F;
  F.Form.Form->Show();
  // Drops the cells recorded while the form was being shown, so the checks see only the repaint
  // forced below. Update paints at once, without waiting for the message loop.
  F.Grid->Painted.clear();
  F.Grid->Invalidate();
  F.Grid->Update();
  auto TextAt = [&](Integer Col, Integer Row) {
    for (const TPaintedCell& C : F.Grid->Painted)
      if (C.Col == Col && C.Row == Row) return C.Text;
    // A marker that no cell holds, so a cell that was never painted is not mistaken for one
    // painted with an empty text.
    return String(L"<not painted>");
  };
  // Records start at row 1: cell (1, 1) is the NAME of the first record, (0, 2) the ID of the
  // second.
  EXPECT_EQ(TextAt(1, 1), L"Elma");
  EXPECT_EQ(TextAt(1, 3), L"Ayva");
  EXPECT_EQ(TextAt(0, 2), L"2");
  // Painting left the dataset where it was.
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
}

TEST(AxisGridFieldMap, GrowsByDoublingAndMapsMissingFieldsToMinusOne) {
  struct TCase {
    Integer Named;
    Integer MapSize;
  };
  // The map starts with room for 8 and doubles when it is full: 8 names still fit, the 9th makes
  // it 16 and the 17th makes it 32.
  for (const TCase& C : {TCase{1, 8}, TCase{8, 8}, TCase{9, 16}, TCase{16, 16}, TCase{17, 32}}) {
    TAxisGridFixture F(false);
    TArrayDataSet* DS = AxisGridWideDataSet(F.Form.Form, 16);
    F.Source->SetDataSet(DS);
    F.Bars()->BeginUpdate();
    F.Bars()->Clear();
    // The last of 17 names a field the dataset lacks.
    for (Integer I = 1; I <= C.Named; ++I) F.Bars()->Add()->SetFieldName(I == 17 ? String(L"GHOST") : L"F" + IntToStr(I));
    F.Bars()->EndUpdate();
    // Connected last, with the bars and the dataset both ready, so the map is built from the
    // complete list of names.
    F.Grid->SetDataSource(F.Source);
    TAxisGridDataLinkKv* Link = F.Grid->GetDataLink();
    EXPECT_EQ(Link->GetFieldCount(), C.Named) << C.Named;
    EXPECT_EQ(Link->GetFieldMapSize(), C.MapSize) << C.Named;
    // Bars added by name give a sparse map, which takes a missing name as -1 instead of raising.
    EXPECT_TRUE(Link->GetSparseMap());
    // Indexes are zero-based: with 17 names, GHOST sits at 16 and maps to -1, while with 9 names
    // the last one, F9, maps to field 8. One past the end gives -1 too.
    EXPECT_EQ(Link->GetMappedIndex(C.Named - 1), C.Named == 17 ? -1 : C.Named - 1);
    EXPECT_EQ(Link->GetMappedIndex(C.Named), -1);
    EXPECT_EQ(Link->GetFields(C.Named - 1) == nullptr, C.Named == 17);
    EXPECT_EQ(Link->GetDefaultFields(), C.Named != 17);
    if (C.Named == 17) {
      EXPECT_EQ(F.Bar(16)->GetField(), nullptr);
      EXPECT_EQ(F.Bar(16)->DisplayText(), L"");
      EXPECT_FALSE(F.Bar(16)->CanModify(false));
      EXPECT_FALSE(F.Grid->ValidFieldIndex(16));
    }
  }
}

// The counterpart of the sparse map: with default bars an unknown name raises and adds no entry.
// Reading outside the map, below zero or at the count, gives null and does not raise.
TEST(AxisGridFieldMap, DefaultMapRefusesAMissingFieldByName) {
  TAxisGridFixture F;
  TAxisGridDataLinkKv* Link = F.Grid->GetDataLink();
  Integer Before = Link->GetFieldCount();
  EXPECT_THROW(Link->AddMapping(L"GHOST"), EDatabaseError);
  EXPECT_EQ(Link->GetFieldCount(), Before);
  EXPECT_EQ(Link->GetFields(-1), nullptr);
  EXPECT_EQ(Link->GetFields(Before), nullptr);
}

// LayoutPasses counts the passes that really ran. The three requests inside the nested update are
// merged into one pass, and it waits for the outer EndUpdate.
TEST(AxisGridLocks, LayoutChangesInsideAnUpdateRunOnePass) {
  TAxisGridFixture F;
  F.Grid->LayoutPasses = 0;
  F.Grid->BeginUpdate();
  F.Grid->BeginUpdate();
  for (Integer I = 0; I < 3; ++I) F.Grid->LayoutChanged();
  F.Grid->EndUpdate();
  EXPECT_EQ(F.Grid->LayoutPasses, 0);
  F.Grid->EndUpdate();
  EXPECT_EQ(F.Grid->LayoutPasses, 1);
  // Inside a layout block: the block's own pass, no second one.
  F.Grid->BeginLayout();
  F.Grid->LayoutChanged();
  F.Grid->EndLayout();
  // One pass from the update above and one from this block: the LayoutChanged inside the block
  // added none.
  EXPECT_EQ(F.Grid->LayoutPasses, 2);
  // Unbalanced ends stop at zero.
  F.Grid->EndUpdate();
  F.Grid->EndLayout();
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  EXPECT_EQ(F.Grid->GetLayoutLock(), 0);
}

// 300 does not fit in a byte: such a counter would wrap to 44, and the 44th EndLayout would
// already run a pass. With a wider one the pass comes only at the 300th end.
TEST(AxisGridLocks, NestingDeeperThanAByteStillBalances) {
  TAxisGridFixture F;
  F.Grid->LayoutPasses = 0;
  for (Integer I = 0; I < 300; ++I) F.Grid->BeginLayout();
  for (Integer I = 0; I < 299; ++I) F.Grid->EndLayout();
  EXPECT_EQ(F.Grid->LayoutPasses, 0);
  F.Grid->EndLayout();
  EXPECT_EQ(F.Grid->LayoutPasses, 1);
  EXPECT_EQ(F.Grid->GetLayoutLock(), 0);
}

TEST(AxisGridLocks, DeferredLayoutQueuesOneMessage) {
  TAxisGridFixture F;
  // Empties the queue of any layout message left from building the fixture, so that the counts
  // below start from zero.
  Application->ProcessMessages();
  F.Grid->LayoutPasses = 0;
  // The second block ends while the message of the first still waits, and it must not post
  // another.
  for (Integer I = 0; I < 2; ++I) {
    F.Grid->BeginLayout();
    F.Grid->EndLayoutDeferred();
  }
  EXPECT_EQ(F.Grid->LayoutPasses, 0);
  EXPECT_EQ(F.Grid->GetLayoutLock(), 0);
  EXPECT_EQ(AxisGridQueuedLayoutMessages(F.Grid), 1);
  Application->ProcessMessages();
  EXPECT_EQ(F.Grid->LayoutPasses, 1);
  EXPECT_EQ(AxisGridQueuedLayoutMessages(F.Grid), 0);
  // A pass run directly takes a queued message with it.
  F.Grid->BeginLayout();
  F.Grid->EndLayoutDeferred();
  F.Grid->LayoutChanged();
  EXPECT_EQ(AxisGridQueuedLayoutMessages(F.Grid), 0);
}

// Loaded runs one pass at once and leaves one queued message, whose handling makes the second
// pass. Neither may leave a lock behind.
TEST(AxisGridLocks, LoadedLaysOutAndQueuesOneDeferredPass) {
  TAxisGridFixture F;
  Application->ProcessMessages();
  F.Grid->LayoutPasses = 0;
  F.Grid->Loaded();
  EXPECT_EQ(F.Grid->LayoutPasses, 1);
  EXPECT_EQ(AxisGridQueuedLayoutMessages(F.Grid), 1);
  Application->ProcessMessages();
  EXPECT_EQ(F.Grid->LayoutPasses, 2);
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  EXPECT_EQ(F.Grid->GetLayoutLock(), 0);
}

// The exception leaves EndLayout in the middle of the pass, so the layout lock, the update lock
// and the bars' own update count must all be released on the way out. If one stayed up, later
// layouts would be held back.
TEST(AxisGridLocks, AFailingPassStillClosesTheBlock) {
  TAxisGridFixture F;
  F.Grid->FailNextLayout = true;
  F.Grid->BeginLayout();
  EXPECT_THROW(F.Grid->EndLayout(), Exception);
  EXPECT_EQ(F.Grid->GetLayoutLock(), 0);
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  EXPECT_EQ(F.Bars()->GetUpdateCount(), 0);
  F.Grid->LayoutPasses = 0;
  // The failure was asked for one pass only, so this one goes through and is counted.
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.Grid->LayoutPasses, 1);
}

TEST(AxisGridCore, TextsOfTheOperationsDescendantsSupply) {
  TAxisGridFixture F;
  // The base class itself, without owner, parent or data. Its own bodies answer the calls below,
  // and the texts are compared exactly, down to the leading space in some of them.
  TCustomDBAxisGridKv Bare(nullptr);
  EXPECT_EQ(Bare.GetSelectedIndex(), -1);
  EXPECT_EQ(Bare.GetSelectedField(), nullptr);
  EXPECT_EQ(CaughtMessage([&] { Bare.SetSelectedIndex(0); }),
            L" TCustomDBAxisGridKv.SetSelectedIndex must be realized in the inherited class.");
  EXPECT_EQ(CaughtMessage([&] { Bare.GetTitleFont(); }), L"Write TCustomDBAxisGridKv.GetTitleFont in the inherited class");
  EXPECT_EQ(CaughtMessage([&] { F.Bar(0)->SetTextArea(TRect(0, 0, 1, 1)); }),
            L" TAxisBarKv.SetTextArea must be realized in the inherited class.");
  EXPECT_EQ(Bare.GetAxisBarsPropertyName(), L"<Define property Name>");
  EXPECT_TRUE(Bare.IsSidePropertyName(L"DataSource"));
  EXPECT_FALSE(Bare.IsSidePropertyName(L"DataSet"));
  // The grid's side property is its DataSource, so a data source is accepted as a component and
  // the dataset behind it is not.
  EXPECT_TRUE(Bare.CanSideOwnComponent(F.Source));
  EXPECT_FALSE(Bare.CanSideOwnComponent(F.DS));
}

TEST(AxisGridCore, FieldAxisBarsByName) {
  TAxisGridFixture F;
  // The lookup ignores case: "name" finds the bar of NAME. For an unknown field FindFieldColumn
  // returns null, while GetFieldAxisBars raises with a Turkish message.
  EXPECT_EQ(F.Grid->FindFieldColumn(L"name"), F.Bar(1));
  EXPECT_EQ(F.Grid->GetFieldAxisBars(L"PRICE"), F.Bar(2));
  EXPECT_EQ(F.Grid->FindFieldColumn(L"Nope"), nullptr);
  EXPECT_EQ(CaughtMessage([&] { F.Grid->GetFieldAxisBars(L"Nope"); }), L"Alan 'Nope' bulunamadı");
  EXPECT_THROW(F.Grid->GetFieldAxisBars(L"Nope"), EInvalidGridOperationKv);
  // The selected field follows the current column; a field no bar shows changes nothing.
  F.Grid->SetSelectedField(F.DS->FieldByName(L"PRICE"));
  EXPECT_EQ(F.Grid->GetSelectedField(), F.DS->FieldByName(L"PRICE"));
  F.Grid->SetSelectedField(F.DS->FieldByName(L"NOTE"));
  F.Grid->SetSelectedField(nullptr);
  EXPECT_EQ(F.Grid->GetSelectedField(), F.DS->FieldByName(L"PRICE"));
}

// The request is made on the field, not on the grid, so it has to travel through the dataset and
// the data link before the grid selects the bar.
TEST(AxisGridCore, FocusControlSelectsTheFieldsBar) {
  TAxisGridFixture F;
  F.DS->FieldByName(L"PRICE")->FocusControl();
  EXPECT_EQ(F.Grid->GetSelectedField(), F.DS->FieldByName(L"PRICE"));
  // A field no bar shows leaves the selection as it is.
  F.DS->FieldByName(L"NOTE")->FocusControl();
  EXPECT_EQ(F.Grid->GetSelectedField(), F.DS->FieldByName(L"PRICE"));
}

TEST(AxisGridCore, SameDataSourceAgainChangesNothing) {
  TAxisGridFixture F;
  F.Grid->LayoutPasses = 0;
  F.Grid->SetDataSource(F.Source);
  EXPECT_EQ(F.Grid->LayoutPasses, 0);
  EXPECT_TRUE(F.Grid->DataSetActive());
  // With the data source still assigned, closing the dataset alone is enough to make the grid
  // inactive.
  F.DS->Close();
  EXPECT_FALSE(F.Grid->DataSetActive());
}

TEST(AxisGridRemoval, ComponentsThatGoAreDroppedByEveryBar) {
  TAxisGridFixture F;
  auto* Images = new TImageList(F.Form.Form);
  auto* Menu = new TPopupMenu(F.Form.Form);
  auto* ListSource = new TDataSource(F.Form.Form);
  // Two bars share each component, because a removal that stopped at the first bar would leave the
  // second with a dangling pointer.
  for (Integer I = 0; I < 2; ++I) {
    F.Bar(I)->SetImageList(Images);
    F.Bar(I)->SetPopupMenu(Menu);
    F.Bar(I)->GetTitle()->SetPopupMenu(Menu);
    F.Bar(I)->GetDropDownBox()->SetListSource(ListSource);
  }
  delete Images;
  delete Menu;
  delete ListSource;
  for (Integer I = 0; I < 2; ++I) {
    EXPECT_EQ(F.Bar(I)->GetImageList(), nullptr);
    EXPECT_EQ(F.Bar(I)->GetPopupMenu(), nullptr);
    EXPECT_EQ(F.Bar(I)->GetTitle()->GetPopupMenu(), nullptr);
    EXPECT_EQ(F.Bar(I)->GetDropDownBox()->GetListSource(), nullptr);
  }
  // The grid's own data source going: the grid lets go of it.
  delete F.Source;
  EXPECT_EQ(F.Grid->GetDataSource(), nullptr);
  // Without its source the grid falls back to the single empty bar.
  EXPECT_EQ(F.Bars()->GetCount(), 1);
}

TEST(AxisGridRemoval, FieldsFreedUnderCustomizedBars) {
  TAxisGridFixture F;
  // Going from default to customized makes a bar for all four fields, the hidden NOTE included.
  F.Bars()->SetState(csCustomized);
  ASSERT_EQ(F.Bars()->GetCount(), 4);
  EXPECT_EQ(F.Bar(3)->GetFieldRef(), F.DS->FieldByName(L"NOTE"));
  // Closing frees the dataset's default fields: no bar may keep one.
  F.DS->Close();
  for (Integer I = 0; I < 4; ++I) {
    EXPECT_EQ(F.Bar(I)->GetFieldRef(), nullptr) << I;
    EXPECT_EQ(F.Bar(I)->DisplayText(), L"") << I;
  }
  // The bar keeps the name when it loses the field, and that is how it finds the new field object
  // after the dataset is opened again.
  EXPECT_EQ(F.Bar(1)->GetFieldName(), L"NAME");
  F.DS->Open();
  EXPECT_EQ(F.Bar(1)->GetField(), F.DS->FieldByName(L"NAME"));
}

TEST(AxisGridCore, RecordChangeRefreshesTheEditorOnlyWhenItsTextDiffers) {
  TAxisGridFixture F;
  ASSERT_TRUE(F.Go(1));
  F.Grid->SetSelectedIndex(1);
  // Gives the editor the text of the current record's NAME, so that editor and field agree before
  // the first change.
  F.Grid->SetEditTextValue(L"Elma");
  F.DS->Edit();
  // Reset after Edit, so that only the two field changes below are counted.
  F.Grid->EditorInvalidations = 0;
  F.DS->FieldByName(L"PRICE")->SetAsFloat(3);  // another field: the editor's text is the same
  EXPECT_EQ(F.Grid->EditorInvalidations, 0);
  F.DS->FieldByName(L"NAME")->SetAsString(L"Kiraz");
  EXPECT_EQ(F.Grid->EditorInvalidations, 1);
  F.DS->Cancel();
}

TEST(AxisGridCore, ScalingScalesOnlyAssignedBarFonts) {
  TAxisGridFixture F;
  F.Bar(1)->GetFont()->SetHeight(-20);
  // The factor is 3/2, so -20 becomes -30. A bar without a font of its own must not be given one
  // by the scaling: cvFont stays unset and its height still follows the grid's font.
  F.Grid->ChangeScale(3, 2, false);
  EXPECT_EQ(F.Bar(1)->GetFont()->GetHeight(), -30);
  EXPECT_TRUE(F.Bar(1)->GetAssignedValues().Contains(cvFont));
  EXPECT_FALSE(F.Bar(0)->GetAssignedValues().Contains(cvFont));
  EXPECT_EQ(F.Bar(0)->GetFont()->GetHeight(), F.Grid->GetFont()->GetHeight());
}

// A dataset freed while open and shown: its fields go one by one and the bars only let go of them
// (a layout in between would bind the bars to the fields still waiting).
TEST(AxisGridCore, DataSetFreedWhileOpenUnbindsTheBars) {
  // Run with default bars and again with customized ones, since the two kinds are kept in step
  // with the fields in different ways.
  for (bool Customized : {false, true}) {
    TAxisGridFixture F;
    if (Customized) F.Bars()->AddAllBars(true);
    // Deleted without closing it first, so the link and the bars have to let go while the dataset
    // is being destroyed.
    delete F.DS;
    EXPECT_EQ(F.Grid->GetDataLink()->GetDataSet(), nullptr) << Customized;
    for (Integer I = 0; I < F.Bars()->GetCount(); ++I) EXPECT_EQ(F.Bar(I)->GetFieldRef(), nullptr) << Customized;
  }
}
