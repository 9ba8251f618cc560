/*
 * Checks what the grid unit sets up at its start and frees at its end, then how saved column
 * settings are put back and how some small grid operations behave. A TDBGridKvUnit keeps the unit
 * running while it lives, and the glyph lists, shared filter rows, cell parameters, default style
 * and center can be reached only during that time. The settings tests look up an interceptor by
 * the target's class and set its properties by name, as text or number, and the interceptor passes
 * them on to the columns. The grid operations run on a fixture with a small dataset.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "framework/TypInfo.h"
#include "framework/WinApi.h"
#include "framework/themes/StyleHooks.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

// The colour of pixel (X, Y) of an image of the list drawn over a canvas of colour Back.
TColor ImagePixel(TCustomImageList* List, Integer Index, Integer X, Integer Y, TColor Back) {
  TBitmap B;
  B.SetSize(List->GetWidth(), List->GetHeight());
  // The background is painted first, so a pixel the image masks out comes back as Back and a drawn
  // one as the glyph's own colour.
  B.GetCanvas()->GetBrush()->SetColor(Back);
  B.GetCanvas()->FillRect(TRect(0, 0, B.GetWidth(), B.GetHeight()));
  List->Draw(B.GetCanvas(), 0, 0, Index);
  return TColor(GetPixel(B.GetCanvas()->GetHandle(), X, Y));
}

// The interceptor the settings keeper would make for Target.
std::unique_ptr<TStoragePropertyInterceptor> InterceptorFor(TObject* Target) {
  // The lookup goes by class, so a class with no registered interceptor gives null. Otherwise the
  // caller owns the new object, which works directly on Target.
  TStoragePropertyInterceptorClass C = FindStoragePropertyInterceptorClass(Target->ClassType());
  if (!C) return nullptr;
  return std::unique_ptr<TStoragePropertyInterceptor>(C.Create(Target));
}

// Columns on the fields Name, City and Zip, or on the names given (no dataset: the names are all
// that counts).
struct TNamedColumns {
  // Members are destroyed in reverse order, so with Unit first the form goes while the unit is
  // still running.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  // Created with the form as its owner, so nothing here deletes it.
  TDBGridKv* Grid = new TDBGridKv(Form.Form);
  explicit TNamedColumns(std::initializer_list<const wchar_t*> Names = {L"Name", L"City", L"Zip"}) {
    Grid->SetParent(Form.Form);
    for (const wchar_t* Name : Names) Grid->GetColumns()->Add()->SetFieldName(Name);
  }
  // Field names by current column index, so a moved column shows up at its new place.
  std::vector<String> Order() const {
    std::vector<String> R;
    for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I)
      R.push_back(Grid->GetColumns()->GetColumn(I)->GetFieldName());
    return R;
  }
};

}  // namespace

// ---- Start and end ------------------------------------------------------------------------------

TEST(DBGridKvUnitStart, GlyphListsHaveTheirSizesAndImages) {
  // The last of the seven indicator images, index 6, is the search glyph. Rebuilding it must keep
  // the count, since the images are drawn by fixed index.
  TDBGridKvUnit Unit;
  TCustomImageList* Indicator = DBGridKvIndicatorImages();
  TCustomImageList* Sort = DBGridKvSortMarkerImages();
  ASSERT_NE(Indicator, nullptr);
  ASSERT_NE(Sort, nullptr);
  EXPECT_EQ(Indicator->GetWidth(), 6);
  EXPECT_EQ(Indicator->GetHeight(), 11);
  EXPECT_EQ(Indicator->GetCount(), 7);
  BuildInplaceSearchGlyph();
  EXPECT_EQ(Indicator->GetCount(), 7) << "the search glyph is replaced, not added";
  EXPECT_EQ(Sort->GetWidth(), 10);
  EXPECT_EQ(Sort->GetHeight(), 9);
  EXPECT_EQ(Sort->GetCount(), 5);
}

// Masked on white, the arrow's corner lets the row show through; the white arrow of image 5 is
// masked on teal; the sort markers are masked on fuchsia, the drop-down sign on white.
TEST(DBGridKvUnitStart, GlyphsShowTheRowThroughTheirMasks) {
  TDBGridKvUnit Unit;
  // Red is the background because no glyph pixel checked here is red: an expected clRed means the
  // mask let the row through.
  struct {
    TCustomImageList* List;
    Integer Index, X, Y;
    TColor Expected;
  } Cases[] = {
      {DBGridKvIndicatorImages(), 0, 0, 5, clBlack},  // the arrow
      {DBGridKvIndicatorImages(), 0, 5, 0, clRed},    // around it
      {DBGridKvIndicatorImages(), 5, 0, 5, clWhite},
      {DBGridKvIndicatorImages(), 5, 5, 0, clRed},
      {DBGridKvSortMarkerImages(), 0, 4, 2, TColor(0x505050)},
      {DBGridKvSortMarkerImages(), 0, 0, 0, clRed},
      {DBGridKvSortMarkerImages(), 2, 5, 3, clBlack},
      {DBGridKvSortMarkerImages(), 2, 0, 0, clRed},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ImagePixel(C.List, C.Index, C.X, C.Y, clRed), C.Expected) << C.Index << " at " << C.X << "," << C.Y;
}

// The search glyph is the arrow in the search colour; a teal search colour, which the glyph's own
// teal mask would hide, is drawn as a near teal.
TEST(DBGridKvUnitStart, SearchGlyphTakesTheSearchColourWhenRebuilt) {
  TDBGridKvUnit Unit;
  TCustomImageList* Indicator = DBGridKvIndicatorImages();
  // Point (0, 5) lies in the arrow and (5, 0) in the masked corner, so one shows the search colour
  // and the other the white behind it.
  EXPECT_EQ(ImagePixel(Indicator, 6, 0, 5, clWhite), TColor(RGB(253, 150, 87)));
  EXPECT_EQ(ImagePixel(Indicator, 6, 5, 0, clWhite), clWhite);
  struct {
    TColor Search, Arrow;
  } Cases[] = {{clRed, clRed}, {clTeal, TColor(RGB(0, 127, 127))}, {clNavy, clNavy}};
  // Carries the arrow's colour from one case to the next. Setting the variable alone must leave
  // the image as it was, and only the rebuild may bring in the new colour.
  TColor Before = ImagePixel(Indicator, 6, 0, 5, clWhite);
  for (const auto& C : Cases) {
    DBGridKvInplaceSearchColor = C.Search;
    EXPECT_EQ(ImagePixel(Indicator, 6, 0, 5, clWhite), Before) << "only a rebuild changes it";
    BuildInplaceSearchGlyph();
    Before = ImagePixel(Indicator, 6, 0, 5, clWhite);
    EXPECT_EQ(Before, C.Arrow) << C.Search;
    EXPECT_EQ(ImagePixel(Indicator, 6, 5, 0, clWhite), clWhite) << C.Search;
  }
}

// In-place search and the find dialog share Ctrl+F but are separate variables, so changing one
// leaves the other as it is.
TEST(DBGridKvUnitStart, ShortCutsAndSearchValues) {
  TDBGridKvUnit Unit;
  struct {
    const char* What;
    TShortCut Value;
    TShortCut Expected;
  } Cases[] = {
      {"in-place search", DBGridKvInplaceSearchKey, ShortCut('F', {ssCtrl})},
      {"next match", DBGridKvInplaceSearchNextKey, ShortCut(VK_RETURN, {ssCtrl})},
      {"prior match", DBGridKvInplaceSearchPriorKey, ShortCut(VK_RETURN, {ssCtrl, ssShift})},
      {"previous record's value", DBGridKvSetValueFromPrevRecordKey, ShortCut(222, {ssCtrl})},
      {"find dialog", DBGridKvFindDialogKey, ShortCut('F', {ssCtrl})},
      {"filter editor", DBGridKvSTFilterEditorKey, ShortCut('T', {ssCtrl})},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Value, C.Expected) << C.What;
  // The text puts Shift before Ctrl, whatever the order in which the set was written.
  EXPECT_EQ(ShortCutToText(DBGridKvInplaceSearchPriorKey), L"Shift+Ctrl+Enter");
  EXPECT_EQ(DBGridKvInplaceSearchTimeOut, 1500);
  EXPECT_EQ(DBGridKvInplaceSearchColor, TColor(RGB(253, 150, 87)));
  EXPECT_EQ(DBGridKvInplaceSearchTextColor, TColor(0));
}

TEST(DBGridKvUnitStart, SharedFilterRowsAndCellParameters) {
  TDBGridKvUnit Unit;
  ASSERT_NE(DBGridKvFilterLineItem(), nullptr);
  EXPECT_FALSE(DBGridKvFilterLineItem()->IsDataItem());
  ASSERT_NE(DBGridKvFilterSortItem(smUpKv), nullptr);
  EXPECT_EQ(DBGridKvFilterSortItem(smUpKv)->GetSortState(), smUpKv);
  EXPECT_EQ(DBGridKvFilterSortItem(smDownKv)->GetSortState(), smDownKv);
  // There is no row for the unsorted state, so a caller passing smNoneKv has to expect null.
  EXPECT_EQ(DBGridKvFilterSortItem(smNoneKv), nullptr);
  // Each special row must report the type it was asked by, and like the separator line and unlike
  // the data item it does not count as data.
  for (TPopupListboxItemKvSpecType T : {ptFilterSpecItemClearFilter, ptFilterSpecItemAll, ptFilterSpecItemEmpties,
                                        ptFilterSpecItemNotEmties, ptFilterSpecItemDialog, ptFilterApply}) {
    ASSERT_NE(DBGridKvFilterSpecItem(T), nullptr) << T;
    EXPECT_EQ(DBGridKvFilterSpecItem(T)->GetType(), T);
    EXPECT_FALSE(DBGridKvFilterSpecItem(T)->IsDataItem());
  }
  ASSERT_NE(DBGridKvFilterDataItem(), nullptr);
  EXPECT_TRUE(DBGridKvFilterDataItem()->IsDataItem());
  ASSERT_NE(DBGridKvColumnCellParams(), nullptr);
  ASSERT_NE(DBGridKvColumnTextCellParams(), nullptr);
  // These must be two objects: values filled in for one would otherwise overwrite those of the
  // other.
  EXPECT_NE(DBGridKvColumnCellParams(), DBGridKvColumnTextCellParams());
}

TEST(DBGridKvUnitStart, RegistersTheDetailPanelWindowAndTheInterceptors) {
  TDBGridKvUnit Unit;
  EXPECT_EQ(GetClass(L"TRowDetailPanelControlKv"), TRowDetailPanelControlKv::StaticClass());
  // The hook is registered for the panel's class while the unit runs. The test of the unit's end
  // checks that it is gone again.
  EXPECT_EQ(TClass(TStyleManager::Engine()->FindStyleHook(TRowDetailPanelControlKv::StaticClass())),
            TScrollBoxStyleHook::StaticClass());
  EXPECT_EQ(TClass(FindStoragePropertyInterceptorClass(TDBGridColumnKv::StaticClass())),
            TColumnKvPropertyInterceptor::StaticClass());
  EXPECT_EQ(TClass(FindStoragePropertyInterceptorClass(TDBGridColumnsKv::StaticClass())),
            TColumnsKvPropertyInterceptor::StaticClass());
}

TEST(DBGridKvUnitStart, TheEndFreesEverythingAndClearsItsVariables) {
  // Declared outside the unit's block so they can still be asked after its end. Such a reference
  // turns null when its component is freed, which a plain pointer would not show.
  TComponentRef<TComponent> Menu, Item;
  {
    TDBGridKvUnit Unit;
    {
      TDBGridKvUnit Nested;  // counted: the inner end leaves the unit running
    }
    // Would fail if the nested unit's end had already freed the shared objects.
    ASSERT_NE(DBGridKvDefaultStyle(), nullptr);
    // Neither component has an owner, so only the unit's end can free them.
    Menu = new TPopupMenu(nullptr);
    Item = new TMenuItem(nullptr);
    DBGridKvSharedMenus().CellMenu = Menu.Get();
    DBGridKvSharedMenus().SearchPanelOptionsItems.emplace_back(Item.Get());
    // Any text that is not empty will do, as it makes the clearing at the end visible.
    GridEmptyDataInfoDefaultText = L"Kayıt yok";
  }
  // After the end the accessors have to answer null and not a pointer to a freed object.
  EXPECT_EQ(DBGridKvDefaultStyle(), nullptr);
  EXPECT_EQ(DBGridKvDefaultCenter(), nullptr);
  EXPECT_EQ(DBGridKvIndicatorImages(), nullptr);
  EXPECT_EQ(DBGridKvSortMarkerImages(), nullptr);
  EXPECT_EQ(DBGridKvColumnCellParams(), nullptr);
  EXPECT_EQ(DBGridKvColumnTextCellParams(), nullptr);
  EXPECT_EQ(DBGridKvFilterLineItem(), nullptr);
  EXPECT_EQ(DBGridKvFilterSortItem(smUpKv), nullptr);
  EXPECT_EQ(DBGridKvFilterSortItem(smDownKv), nullptr);
  EXPECT_EQ(DBGridKvFilterSpecItem(ptFilterApply), nullptr);
  EXPECT_EQ(DBGridKvFilterDataItem(), nullptr);
  EXPECT_EQ(Menu.Get(), nullptr) << "the shared menu was freed";
  EXPECT_EQ(Item.Get(), nullptr);
  EXPECT_EQ(DBGridKvSharedMenus().CellMenu.Get(), nullptr);
  EXPECT_TRUE(DBGridKvSharedMenus().SearchPanelOptionsItems.empty());
  EXPECT_TRUE(GridEmptyDataInfoDefaultText.empty());
  EXPECT_NE(TClass(TStyleManager::Engine()->FindStyleHook(TRowDetailPanelControlKv::StaticClass())),
            TScrollBoxStyleHook::StaticClass());
}

// Grids that outlive the unit let go of the style and center freed under them, whether they
// registered with the center or only took it as the global one.
TEST(DBGridKvUnitStart, GridsOutlivingTheUnitForgetItsStyleAndCenter) {
  // The form owns both grids and is declared outside the unit's block, so they are still alive
  // when the unit ends.
  ctltest::TFormHolder Form;
  TDBGridKv *Holding, *Registered;
  {
    TDBGridKvUnit Unit;
    Holding = new TDBGridKv(Form.Form);
    Registered = new TDBGridKv(Form.Form);
    // Registered goes to another center and back, so that the second SetCenter is a real change.
    // Holding never calls SetCenter and merely uses the default one.
    auto Own = std::make_unique<TDBGridKvCenter>();
    Registered->SetCenter(Own.get());
    Registered->SetCenter(DBGridKvDefaultCenter());
    ASSERT_EQ(Holding->GetDBGridCenter(), DBGridKvDefaultCenter());
    // Shows that the two grids really differ: the center knows Registered but not Holding. Without
    // this the test might cover one of the two ways twice.
    ASSERT_FALSE(DBGridKvDefaultCenter()->GridInChangeNotification(Holding));
    ASSERT_TRUE(DBGridKvDefaultCenter()->GridInChangeNotification(Registered));
  }
  for (TDBGridKv* Grid : {Holding, Registered}) {
    EXPECT_EQ(Grid->GetStyle(), nullptr);
    EXPECT_EQ(Grid->GetDBGridCenter(), nullptr);
  }
  delete Holding;  // asks no freed center to forget it
}

// ---- Settings keeper stand-ins --------------------------------------------------------------------

TEST(DBGridKvUnitStart, ColumnsIndexReadsEveryNameQuoted) {
  TNamedColumns C;
  auto I = InterceptorFor(C.Grid->GetColumns());
  ASSERT_NE(I, nullptr);
  EXPECT_EQ(GetStrProp(I.get(), L"ColumnsIndex"), L"\"Name\",\"City\",\"Zip\"");
}

TEST(DBGridKvUnitStart, ColumnsIndexRestoresTheOrderItCan) {
  // A name's position in the text is its target index, and names without a column still count. For
  // City,Nowhere,Zip,Name,Extra, City goes to 0, Zip stays at 2, and Name at position 3, past the
  // end, goes last: City, Zip, Name. An unclosed quote still yields its name, while empty text or
  // bare commas move nothing.
  struct {
    const wchar_t* Text;
    std::vector<String> Order;
  } Cases[] = {
      {L"Zip,Name", {L"Zip", L"Name", L"City"}},
      {L"\"Zip\",\"City\",\"Name\"", {L"Zip", L"City", L"Name"}},
      // Four names on three columns, only the last one there: that column goes last.
      {L"Street,Country,Phone,Name", {L"City", L"Zip", L"Name"}},
      {L"City,Nowhere,Zip,Name,Extra", {L"City", L"Zip", L"Name"}},
      // Names compare with case.
      {L"zip,name", {L"Name", L"City", L"Zip"}},
      {L"", {L"Name", L"City", L"Zip"}},
      {L"\"Zip", {L"Zip", L"Name", L"City"}},
      {L",,,", {L"Name", L"City", L"Zip"}},
  };
  for (const auto& Case : Cases) {
    // New columns for each case, as the order reached by one would otherwise be the start of the
    // next.
    TNamedColumns C;
    auto I = InterceptorFor(C.Grid->GetColumns());
    EXPECT_NO_THROW(SetStrProp(I.get(), L"ColumnsIndex", Case.Text)) << Case.Text;
    // Ends the reading and must not disturb the order. The tests below set the property without
    // this call, so the columns move when it is set.
    I->Readed();
    EXPECT_EQ(C.Order(), Case.Order) << Case.Text;
    // The collection's update bracket is closed: a later change reaches the grid at once.
    EXPECT_EQ(C.Grid->GetColumns()->GetUpdateCount(), 0) << Case.Text;
  }
}

// Of several columns with one name, the first in the order reached so far takes the place.
TEST(DBGridKvUnitStart, ColumnsIndexTakesTheFirstOfEquallyNamedColumns) {
  TNamedColumns C({L"Name", L"City", L"Name"});
  // Two columns have the same name, so only their pointers can tell them apart after the moves.
  std::vector<TColumnKv*> Columns;
  for (Integer I = 0; I < 3; ++I) Columns.push_back(C.Grid->GetColumns()->GetColumn(I));
  // Call the columns 0, 1, 2. City puts 1 first, giving 1, 0, 2. The first Name finds 0 already at
  // index 1. The second Name finds 0 again and moves it to index 2, giving 1, 2, 0.
  SetStrProp(InterceptorFor(C.Grid->GetColumns()).get(), L"ColumnsIndex", L"City,Name,Name");
  EXPECT_EQ(C.Grid->GetColumns()->GetColumn(0), Columns[1]);
  EXPECT_EQ(C.Grid->GetColumns()->GetColumn(1), Columns[2]);
  EXPECT_EQ(C.Grid->GetColumns()->GetColumn(2), Columns[0]);
}

// Turkish names compare with their case too: "il" is not the column "İl".
TEST(DBGridKvUnitStart, ColumnsIndexComparesTurkishNamesWithCase) {
  TNamedColumns C({L"Şehir", L"İl", L"Ülke"});
  // Turkish case rules pair i with İ, so a comparison ignoring case would find the column and
  // place it second. As nothing matches, only Ülke moves and the others keep their order.
  SetStrProp(InterceptorFor(C.Grid->GetColumns()).get(), L"ColumnsIndex", L"\"Ülke\",\"il\"");
  EXPECT_EQ(C.Order(), (std::vector<String>{L"Ülke", L"Şehir", L"İl"}));
  EXPECT_EQ(GetStrProp(InterceptorFor(C.Grid->GetColumns()).get(), L"ColumnsIndex"), L"\"Ülke\",\"Şehir\",\"İl\"");
}

// What was read back restores the same order on a grid whose columns came in another order.
TEST(DBGridKvUnitStart, ColumnsIndexRoundTrips) {
  TNamedColumns A, B;
  // Puts Zip first on A only. B keeps the order of creation, so the text has something to change.
  A.Grid->GetColumns()->GetColumn(2)->SetIndex(0);
  SetStrProp(InterceptorFor(B.Grid->GetColumns()).get(), L"ColumnsIndex",
             GetStrProp(InterceptorFor(A.Grid->GetColumns()).get(), L"ColumnsIndex"));
  EXPECT_EQ(B.Order(), A.Order());
  // Pins the order itself, since two grids left unchanged would also be equal.
  EXPECT_EQ(A.Order(), (std::vector<String>{L"Zip", L"Name", L"City"}));
}

TEST(DBGridKvUnitStart, ColumnWidthRestoredUnderAutoFitWaitsForTheNextFit) {
  struct {
    bool AutoFit;
    Integer Width, InitWidth;
  } Cases[] = {{false, 77, -1}, {true, -1, 77}};
  for (const auto& Case : Cases) {
    TDBGridKvFixture F;
    F.Grid->SetAutoFitColWidths(Case.AutoFit);
    TColumnKv* Column = F.Column(1);
    // Taken after auto-fit is switched, so a width changed by the switch itself is not put down to
    // the property.
    Integer Shown = Column->GetWidth(), Init = Column->GetInitWidth();
    auto I = InterceptorFor(Column);
    ASSERT_NE(I, nullptr);
    // Without auto-fit 77 becomes the width at once. With it the shown width stays and 77 is kept
    // as the initial width.
    SetOrdProp(I.get(), L"Width", 77);
    EXPECT_EQ(Column->GetWidth(), Case.Width < 0 ? Shown : Case.Width) << Case.AutoFit;
    EXPECT_EQ(Column->GetInitWidth(), Case.InitWidth < 0 ? Init : Case.InitWidth) << Case.AutoFit;
  }
}

// ---- Small grid operations ----------------------------------------------------------------------------

TEST(DBGridKvUnitStart, MoveByMovesThroughTheDataLink) {
  // The dataset has IDs 1 to 3. The result is the distance really moved: from 1 by 5 gives 2, with
  // Eof set because the move ran past the end. Going from 2 back to 1 lands on the first record
  // without trying to pass it, so Bof stays false.
  struct {
    Integer StartId, Distance, Moved, EndId;
    bool Bof, Eof;
  } Cases[] = {
      {1, 0, 0, 1, true, false},
      {1, 1, 1, 2, false, false},
      {2, -1, -1, 1, false, false},
      {1, 5, 2, 3, false, true},
      {3, -9, -2, 1, true, false},
  };
  for (const auto& C : Cases) {
    TDBGridKvFixture F;
    // First sets Bof, which the zero move from ID 1 must still find. That is why Go is skipped for
    // that record.
    F.DS->First();
    if (C.StartId != 1) F.Go(C.StartId);
    EXPECT_EQ(F.Grid->MoveBy(C.Distance), C.Moved) << C.StartId << " by " << C.Distance;
    EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), C.EndId) << C.StartId << " by " << C.Distance;
    EXPECT_EQ(F.Grid->GetBof(), C.Bof) << C.StartId << " by " << C.Distance;
    EXPECT_EQ(F.Grid->GetEof(), C.Eof) << C.StartId << " by " << C.Distance;
  }
}

TEST(DBGridKvUnitStart, MoveByClosesAnOpenDetailPanelFirst) {
  TDBGridKvFixture F;
  // The open panel belongs to the current row, so MoveBy has to close it before it leaves the
  // record.
  F.Grid->GetRowDetailPanel()->SetVisible(true);
  EXPECT_EQ(F.Grid->MoveBy(1), 1);
  EXPECT_FALSE(F.Grid->GetRowDetailPanel()->GetVisible());
  // Without an active link the panel cannot close, and nothing moves (it opens there only when
  // a handler allows it).
  TDBGridKvFixture Unbound(false);
  Unbound.Grid->SetOnRowDetailPanelShow([](TCustomDBGridKv*, bool& Allowed) { Allowed = true; });
  Unbound.Grid->GetRowDetailPanel()->SetVisible(true);
  // The dataset itself still has records to move to. The 0 comes from the grid, which gives up as
  // its panel stays open.
  EXPECT_EQ(Unbound.Grid->MoveBy(1), 0);
  EXPECT_TRUE(Unbound.Grid->GetRowDetailPanel()->GetVisible());
  EXPECT_EQ(Unbound.DS->FieldByName(L"ID")->GetAsInteger(), 1);
}

TEST(DBGridKvUnitStart, MoveByHidesTheEditorUnlessItAlwaysShows) {
  for (bool Always : {false, true}) {
    TDBGridKvFixture F;
    // Editing has to be on for the editor to open. The two runs differ only in dgAlwaysShowEditor.
    TDBGridOptions O = F.Grid->GetOptions() + TDBGridOptions{dgEditing};
    if (Always) O << dgAlwaysShowEditor;
    F.Grid->SetOptions(O);
    F.Form->Show();
    F.Grid->SetFocus();
    F.Grid->SetOriginCol(F.Grid->DataColToGridCol(1));
    F.Grid->ShowEditor();
    // The editor must really be open before the move, or finding it closed afterwards would prove
    // nothing.
    ASSERT_TRUE(F.Grid->GetEditorMode()) << Always;
    F.Grid->MoveBy(1);
    EXPECT_EQ(F.Grid->GetEditorMode(), Always) << Always;
  }
}

TEST(DBGridKvUnitStart, OriginColIsTheCurrentGridColumn) {
  TDBGridKvFixture F;
  // This is a grid column, so it also counts the columns before the data, while the selected index
  // counts data columns only.
  F.Grid->SetOriginCol(3);
  EXPECT_EQ(F.Grid->GetCol(), 3);
  EXPECT_EQ(F.Grid->GetOriginCol(), 3);
  EXPECT_EQ(F.Grid->GetSelectedIndex(), F.Grid->GridColToDataCol(3));
}

TEST(DBGridKvUnitStart, SelectedRowsItemChangedReportsTheBookmarkAndAction) {
  TDBGridKvFixture F;
  std::vector<TListNotification> Actions;
  TBookmark Seen;
  F.Grid->SetOnSelectedRowsItemChanged([&](TCustomDBGridKv* Sender, const TBookmark& Item, TListNotification A) {
    EXPECT_EQ(Sender, F.Grid);
    Seen = Item;
    Actions.push_back(A);
  });
  TBookmark B = F.DS->GetBookmark();
  // The notification is called directly, without selecting a row, so just the passing on to the
  // handler is checked: same bookmark, and the actions in the order of the calls.
  F.Grid->DoSelectedRowsItemChanged(B, lnAdded);
  F.Grid->DoSelectedRowsItemChanged(B, lnDeleted);
  EXPECT_EQ(Actions, (std::vector<TListNotification>{lnAdded, lnDeleted}));
  EXPECT_TRUE(Seen.SameAs(B));
}

TEST(DBGridKvUnitStart, ClipRectangleIsMirroredOnARightToLeftGrid) {
  for (bool RightToLeft : {false, true}) {
    TDBGridKvFixture F;
    if (RightToLeft) F.Grid->SetBiDiMode(bdRightToLeft);
    TBitmap B;
    B.SetSize(F.Grid->GetClientWidth(), 100);
    TCanvas* Canvas = B.GetCanvas();
    const TRect Want(10, 5, 50, 20);
    // Returns the clip region that was in force before, which RestoreClipRectangle needs back.
    HRGN Saved = F.Grid->SelectClipRectangle(Canvas, Want);
    RECT Box{};
    GetClipBox(Canvas->GetHandle(), &Box);
    // The mirror image of 0 is the right edge, so x becomes W - x and left and right change
    // places. With W = 300, 10 to 50 becomes 250 to 290, and the vertical range stays.
    Integer W = F.Grid->GetHorzAxis()->RightToLeftReflect(0);
    TRect Expected = RightToLeft ? TRect(W - 50, 5, W - 10, 20) : Want;
    EXPECT_EQ(TRect(Box.left, Box.top, Box.right, Box.bottom), Expected) << RightToLeft;
    F.Grid->RestoreClipRectangle(Canvas, Saved);
    // Once restored, the clip box is the whole bitmap again, so no part of the narrow rectangle is
    // left on the canvas.
    GetClipBox(Canvas->GetHandle(), &Box);
    EXPECT_EQ(TRect(Box.left, Box.top, Box.right, Box.bottom), TRect(0, 0, B.GetWidth(), 100)) << RightToLeft;
  }
}
