// The grid style: its settings and registered grids, the colour decisions read from their facts,
// theme elements, fixed-cell backgrounds and sort markers, the colour depth heard through its
// hidden window, and the unit's wait cursor and rectangle routine.

#include <gtest/gtest.h>

#include "framework/Themes.h"
#include "kvlib/grids/gridskv/GridParts.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridtest;
using namespace recordingcanvas;

namespace {

// A grid that counts the style's change notices.
class TCountingGrid : public TTestDBGridKv {
 public:
  using TTestDBGridKv::TTestDBGridKv;
  // Counts the notice first and then passes it on, so the grid still reacts to a style change as
  // the base class would.
  void DrawStyleChanged() override {
    ++Notices;
    TTestDBGridKv::DrawStyleChanged();
  }
  Integer Notices = 0;
};

}  // namespace

// ---- Settings and registration -----------------------------------------------------------------------

TEST(DBGridKvStyle, NewStyleHasTheInitialValues) {
  TDBGridKvStyle S(nullptr);
  // These are the stored values, not the answers given to drawing code: the -1 here is answered as
  // an offset of 3, and the clDefault selection colour as clHighlight, as DefaultColoursAndOffset
  // checks.
  EXPECT_EQ(S.GetDataCellHorzOffsetValue(), -1);
  EXPECT_EQ(S.GetDefaultSortMarkerStyle(), smstFrameKv);
  EXPECT_EQ(S.GetFinishLoadingStatusRenderDuration(), 500);
  EXPECT_FALSE(S.GetGradientEnabledInClassicTheme());
  EXPECT_EQ(S.GetInTitleFilterButtonStyle(), ebsDropDownKv);
  EXPECT_FALSE(S.IsIsDrawFocusRectStored());
  EXPECT_TRUE(S.GetLuminateSelection());
  EXPECT_EQ(S.GetSelectionColorValue(), clDefault);
  EXPECT_EQ(S.GetSelectionFontColorValue(), clDefault);
  EXPECT_EQ(S.GetSelectionInactiveColorValue(), clDefault);
  EXPECT_EQ(S.GetSortMarkerStyle(), smstDefaultKv);
  EXPECT_EQ(S.GetStartLoadingStatusRenderDuration(), 300);
  EXPECT_EQ(S.GetThemeTitleFillElementValue(), gtfeHeaderItemKv);
  EXPECT_EQ(S.GetTitleFinishColumnMovingAnimationTime(), 150u);
  EXPECT_EQ(S.GetTitleStartColumnMovingAnimationTime(), 120u);
  // The hidden window has to exist as soon as the style is constructed, because the colour change
  // tests below send their messages straight to it.
  EXPECT_NE(S.GetWindowHandle(), nullptr);
}

// The drawing settings tell every registered grid, once, in order; the stores tell nobody.
TEST(DBGridKvStyle, ChangesReachEveryRegisteredGrid) {
  // Locals are destroyed in reverse order, so Style goes before Form, on which both grids are
  // created. That is why both grids are moved off Style before the test ends.
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  TDBGridKvStyle Style(nullptr);
  auto* A = new TCountingGrid(Form.Form);
  auto* B = new TCountingGrid(Form.Form);
  A->SetStyle(&Style);
  B->SetStyle(&Style);
  Style.AddChangeNotification(A);  // once only
  // Two SetStyle calls registered the two grids, and the extra AddChangeNotification for A added
  // nothing. A second entry for A would show up below as two notices for one change.
  ASSERT_EQ(Style.GridCount(), 2);
  // The rows run in order on one Style and build on each other: "the same SelectionColor" gives 0
  // notices because the row before it already left clRed there. Moving or removing a row can
  // change what the next one should expect.
  struct {
    const char* What;
    std::function<void()> Change;
    Integer Notices;
  } Cases[] = {
      {"SelectionColor", [&] { Style.SetSelectionColor(clRed); }, 1},
      {"the same SelectionColor", [&] { Style.SetSelectionColor(clRed); }, 0},
      {"SelectionFontColor", [&] { Style.SetSelectionFontColor(clYellow); }, 1},
      {"LuminateSelection", [&] { Style.SetLuminateSelection(false); }, 1},
      {"GradientEnabledInClassicTheme", [&] { Style.SetGradientEnabledInClassicTheme(true); }, 1},
      {"SortMarkerStyle", [&] { Style.SetSortMarkerStyle(smstSolidKv); }, 1},
      {"SelectionInactiveColor", [&] { Style.SetSelectionInactiveColor(clGreen); }, 0},
      {"DefaultSortMarkerStyle", [&] { Style.SetDefaultSortMarkerStyle(smst3DFrameKv); }, 0},
  };
  for (auto& C : Cases) {
    // Clears what registration and the previous row counted, so the numbers compared below belong
    // to this one change.
    A->Notices = B->Notices = 0;
    C.Change();
    EXPECT_EQ(A->Notices, C.Notices) << C.What;
    EXPECT_EQ(B->Notices, C.Notices) << C.What;
  }
  Style.RemoveChangeNotification(B);
  A->Notices = B->Notices = 0;
  // Sends the notice without changing a setting, so the counts depend on the registration list
  // alone: A is still in it and B is not.
  Style.Changed();
  EXPECT_EQ(A->Notices, 1);
  EXPECT_EQ(B->Notices, 0);
  A->SetStyle(nullptr);  // back to the global style
  // A null style does not leave the grid without one: GetStyle then answers the global default
  // style.
  EXPECT_EQ(A->GetStyle(), DBGridKvDefaultStyle());
  // B let the style's notices go but still paints with it: it leaves the style before it goes.
  B->SetStyle(nullptr);
}

// IsDrawFocusRect follows the grid draw style until it is set; setting puts the own value in force.
TEST(DBGridKvStyle, IsDrawFocusRectFollowsTheDrawStyleUntilSet) {
  TDBGridKvStyle S(nullptr);
  TGridDrawStyleKv* Draw = GetDefaultGridDrawStyle();
  // The default draw style is shared beyond this test, so both its value and its stored flag are
  // kept for putting back at the end. The checks in between are EXPECTs, which carry on after a
  // failure; an ASSERT would return early and skip the restoring.
  bool Saved = Draw->GetDrawFocusFrame(), SavedStored = Draw->GetDrawFocusFrameStored();
  // Both values are tried while S has none of its own, so a fixed answer could not pass both
  // checks.
  Draw->SetDrawFocusFrame(false);
  EXPECT_FALSE(S.GetIsDrawFocusRect());
  Draw->SetDrawFocusFrame(true);
  EXPECT_TRUE(S.GetIsDrawFocusRect());
  S.SetIsDrawFocusRect(true);
  EXPECT_TRUE(S.IsIsDrawFocusRectStored());
  // The draw style now says false while S was set to true, so a true answer can come only from the
  // style's own value.
  Draw->SetDrawFocusFrame(false);
  EXPECT_TRUE(S.GetIsDrawFocusRect());
  Draw->SetDrawFocusFrame(Saved);
  // The flag goes back after the value, so whatever the value's setter did to the flag is
  // overwritten.
  Draw->SetDrawFocusFrameStored(SavedStored);
}

// ---- Colour answers --------------------------------------------------------------------------------------

TEST(DBGridKvStyle, DefaultColoursAndOffset) {
  TDBGridKvStyle S(nullptr);
  EXPECT_EQ(S.GetSelectionColor(), clHighlight);
  EXPECT_EQ(S.GetSelectionFontColor(), clHighlightText);
  // Without its own value the inactive colour is the grey of the current selection colour. It
  // therefore follows the change to clRed below, and stops following once clYellow is set.
  EXPECT_EQ(S.GetSelectionInactiveColor(), GrayColor(clHighlight));
  S.SetSelectionColor(clRed);
  EXPECT_EQ(S.GetSelectionInactiveColor(), GrayColor(clRed));
  S.SetSelectionInactiveColor(clYellow);
  EXPECT_EQ(S.GetSelectionInactiveColor(), clYellow);
  // The stored -1 means "not set" and gives 3. A stored 0 is a real offset and comes back as 0, so
  // code must not treat 0 as unset.
  EXPECT_EQ(S.GetDataCellHorzOffset(nullptr, nullptr), 3);
  S.SetDataCellHorzOffsetValue(0);
  EXPECT_EQ(S.GetDataCellHorzOffset(nullptr, nullptr), 0);
  S.SetDataCellHorzOffsetValue(7);
  EXPECT_EQ(S.GetDataCellHorzOffset(nullptr, nullptr), 7);
  EXPECT_EQ(S.LightenColor(clWhite, clBlack, false), BlendLightColor(clWhite, clBlack, false));
}

TEST(DBGridKvStyle, SubtitleAndGroupPanelColours) {
  TDBGridKvFixture F;
  TDBGridKvStyle* S = F.Grid->GetStyle();
  F.Grid->SetColor(clWhite);
  F.Grid->SetFixedColor(clBlack);
  EXPECT_EQ(S->GetSubtitleRowColor(F.Grid), MixColors(clWhite, clBlack, 8));
  // The handler gets the colour by reference, and what it assigns replaces the mixed colour.
  S->SetOnGetSubtitleRowColor([](TCustomDBGridKv*, TColor& C) { C = clLime; });
  EXPECT_EQ(S->GetSubtitleRowColor(F.Grid), clLime);
  // The style was obtained from the grid, not created here, so a handler left on it could go on
  // answering after this test.
  S->SetOnGetSubtitleRowColor(nullptr);
  EXPECT_EQ(S->GetGroupPanelColor(F.Grid),
            MixColors(clBlack, F.Grid->GetGridLineParams()->GetBrightColor(), 128));
}

// ---- The highlight of a data cell ------------------------------------------------------------------------

TEST(DBGridKvStyle, HighlightOfADataCell) {
  TDBGridKvStyle S(nullptr);
  // A row below that expects Back says that the background passed in must come out unchanged.
  const TColor Back = TColor(RGB(240, 240, 200));
  // A focused grid with its current cell at grid (2, 3), data column 1.
  auto Focused = [] {
    // The decision works from these plain facts, so the cases need no real grid, focus or screen.
    // The cell being drawn (ACol, ARow, DataCol) is filled in by each case.
    TDataCellHighlightFactsKv F;
    F.LinkActive = true;
    F.Focused = F.FocusWithin = true;
    F.OptionsKv = {dghHighlightFocus};
    F.Row = 3;
    F.Col = 2;
    F.SelectedCol = 1;
    // The indicator takes one grid column, so grid column 2 is data column 2 - 1 = 1, which
    // matches SelectedCol.
    F.IndicatorOffset = 1;
    // -1 is the depth ColorDepthFor gives for a screen with no small palette; the rows that set
    // 256 take the plain colours instead of blends.
    F.ColorDepth = -1;
    return F;
  };
  const TColor Lightened = S.LightenColor(Back, clHighlight, true);
  // Cell (3, 5) with data column 2 lies outside current row 3 and selected column 1, so
  // InSelection alone decides whether it is highlighted. For the current cell, focus or
  // dgAlwaysShowSelection decides. The update lock row shows that a lock overrides even a focused
  // current cell.
  struct TCase {
    const char* What;
    std::function<void(TDataCellHighlightFactsKv&)> Set;
    TGridDrawState State;
    bool Highlighted;
    TColor Background;
    TColor FontColor;  // clNone: left alone
  } Cases[] = {
      {"the current cell of a focused grid", [](auto& F) { F.ACol = 2, F.ARow = 3, F.DataCol = 1; },
       {gdSelected, gdFocused, gdCurrent}, true, clHighlight, clHighlightText},
      {"the current cell while the search panel is active",
       [](auto& F) { F.ACol = 2, F.ARow = 3, F.DataCol = 1, F.SearchPanelActive = true; },
       {gdSelected, gdFocused, gdCurrent}, true, MixColors(Back, GrayColor(clHighlight), 85.33), clNone},
      {"a selected cell of another row, true colour", [](auto& F) { F.ACol = 3, F.ARow = 5, F.DataCol = 2, F.InSelection = true; },
       {}, true, Lightened, clNone},
      {"the same without LuminateSelection", [](auto& F) { F.ACol = 3, F.ARow = 5, F.DataCol = 2, F.InSelection = true; },
       {}, true, Back, clNone},
      {"the same on a 256-colour screen",
       [](auto& F) { F.ACol = 3, F.ARow = 5, F.DataCol = 2, F.InSelection = true, F.ColorDepth = 256; },
       {}, true, Back, clNone},
      {"a selected cell of an unfocused grid, 256 colours",
       [](auto& F) { F.ACol = 3, F.ARow = 5, F.DataCol = 2, F.InSelection = true, F.ColorDepth = 256,
                     F.Focused = F.FocusWithin = false; },
       {}, true, clBtnFace, clNone},
      {"a selected cell of an unfocused grid, true colour",
       [&](auto& F) { F.ACol = 3, F.ARow = 5, F.DataCol = 2, F.InSelection = true, F.Focused = F.FocusWithin = false; },
       {}, true, BlendLightColor(Back, clBtnShadow, false), clNone},
      {"the current cell of an unfocused grid with dgAlwaysShowSelection",
       [](auto& F) { F.ACol = 2, F.ARow = 3, F.DataCol = 1, F.Focused = F.FocusWithin = false,
                     F.Options = {dgAlwaysShowSelection}; },
       {gdSelected, gdCurrent}, true, GrayColor(clHighlight), clHighlightText},
      {"the current cell of an unfocused grid without it",
       [](auto& F) { F.ACol = 2, F.ARow = 3, F.DataCol = 1, F.Focused = F.FocusWithin = false; },
       {gdSelected, gdCurrent}, false, Back, clNone},
      {"a cell in no selection", [](auto& F) { F.ACol = 3, F.ARow = 5, F.DataCol = 2; }, {}, false, Back, clNone},
      {"an update lock", [](auto& F) { F.ACol = 2, F.ARow = 3, F.DataCol = 1, F.UpdateLocked = true; },
       {gdSelected, gdFocused}, false, Back, clNone},
  };
  for (const TCase& C : Cases) {
    // Starts from fresh facts, so what one case sets does not reach the next.
    TDataCellHighlightFactsKv F = Focused();
    C.Set(F);
    // LuminateSelection belongs to the style and not to the facts, so a case's Set cannot change
    // it. The row is found by its description: if that text is reworded here or in the table but
    // not in both, the setting stays true and the row gets Lightened where it expects Back.
    S.SetLuminateSelection(std::string(C.What) != "the same without LuminateSelection");
    TDataCellHighlightKv R = S.DecideDataCellHighlight(F, C.State, Back);
    EXPECT_EQ(R.Highlighted, C.Highlighted) << C.What;
    // Rgb is applied to both sides so that a system colour such as clHighlight and a blended
    // colour are compared in the same form.
    EXPECT_EQ(Rgb(R.Background), Rgb(C.Background)) << C.What;
    // FontColor counts only when FontColorSet is true; otherwise clNone stands for a font left
    // alone.
    EXPECT_EQ(R.FontColorSet ? R.FontColor : clNone, C.FontColor) << C.What;
    if (R.Highlighted) {
      // Several highlighted rows pass in an empty state, so gdSelected must be added by the
      // decision itself.
      EXPECT_TRUE(R.State.Contains(gdSelected)) << C.What;
    }
  }
}

// dghRowHighlight makes the other cells of the current row highlighted, as focused.
TEST(DBGridKvStyle, RowHighlightMarksTheCurrentRow) {
  TDBGridKvStyle S(nullptr);
  TDataCellHighlightFactsKv F;
  F.LinkActive = true;
  F.OptionsKv = {dghRowHighlight};
  F.Options = {dgAlwaysShowSelection};
  F.Row = 3;
  // The drawn cell is on the current row (3) but in data column 3, while the selected column is 1.
  // It is thus not the current cell, and the row highlight has to mark it.
  F.GridDataRow = 3;
  F.ARow = 3;
  F.ACol = 4;
  F.DataCol = 3;
  F.SelectedCol = 1;
  F.FocusWithin = true;
  // The state goes in empty, so the gdSelected found in the answer was put there by the row
  // highlight.
  TDataCellHighlightKv R = S.DecideDataCellHighlight(F, {}, clWhite);
  EXPECT_TRUE(R.Highlighted);
  EXPECT_TRUE(R.State.Contains(gdSelected));
  F.SelectionEmpty = false;  // a selection of its own turns the row highlight off
  EXPECT_FALSE(S.DecideDataCellHighlight(F, {}, clWhite).Highlighted);
}

// ---- Selection colours of fixed cells --------------------------------------------------------------------

TEST(DBGridKvStyle, SelectionColoursOfFixedCells) {
  TDBGridKvStyle S(nullptr);
  const TColor Back = TColor(RGB(200, 220, 240));
  // Dark is mixed without Back: a title, a filter cell, an indicator cell in the data area and a
  // footer in the fixed colour ignore the background they are given, and focus makes no difference
  // to them.
  const TColor Dark = MixColors(TColor(RGB(64, 64, 64)), clHighlight, 63);
  // The remaining rows blend Back with clHighlight when focused and with clBtnShadow when not. At
  // 256 colours they take plain clHighlight or clBtnFace instead. An indicator cell above the
  // footer belongs to this group, not to the Dark one.
  struct {
    const char* What;
    THorzCellAreaTypeKv H;
    TVertCellAreaTypeKv V;
    bool FooterIsFixed, Focus;
    Integer Depth;
    TColor Background, Font;
  } Cases[] = {
      {"a title", hctDataKv, vctTitleKv, false, true, -1, Dark, clWhite},
      {"a filter cell", hctDataKv, vctSubTitleKv, false, false, -1, Dark, clWhite},
      {"an indicator cell", hctIndicatorKv, vctDataKv, false, false, -1, Dark, clWhite},
      {"a footer in the fixed colour", hctDataKv, vctFooterKv, true, true, -1, Dark, clWhite},
      {"an indicator cell above the footer, focused", hctIndicatorKv, vctAboveFooterKv, false, true, -1,
       BlendLightColor(Back, clHighlight, true), clNone},
      {"a footer of its own colour, focused, 256 colours", hctDataKv, vctFooterKv, false, true, 256, clHighlight,
       clHighlightText},
      {"a footer, unfocused", hctDataKv, vctFooterKv, false, false, -1, BlendLightColor(Back, clBtnShadow, false),
       clNone},
      {"a footer, unfocused, 256 colours", hctDataKv, vctFooterKv, false, false, 256, clBtnFace, clNone},
  };
  for (const auto& C : Cases) {
    TCellSelectionFactsKv F;
    F.Selected = true;
    F.AreaType = {C.H, C.V};
    F.FooterColorIsFixed = C.FooterIsFixed;
    F.FocusWithin = C.Focus;
    F.ColorDepth = C.Depth;
    // Both are passed by reference and changed in place. Font enters as clNone, so clNone
    // afterwards means the call left the font alone.
    TColor Background = Back, Font = clNone;
    EXPECT_TRUE(S.DecideCellSelectionColors(F, Background, Font)) << C.What;
    EXPECT_EQ(Rgb(Background), Rgb(C.Background)) << C.What;
    EXPECT_EQ(Font, C.Font) << C.What;
  }
  // Selected is not set here, so the call answers false and must leave the background as it was.
  TCellSelectionFactsKv NotSelected;
  TColor Background = Back, Font = clNone;
  EXPECT_FALSE(S.DecideCellSelectionColors(NotSelected, Background, Font));
  EXPECT_EQ(Background, Back);
}

// ---- Theme elements and fill rectangles ------------------------------------------------------------------

TEST(DBGridKvStyle, ThemeTitleFillElementAndRect) {
  TDBGridKvStyle S(nullptr);
  // The expected details come from the same style services that the style draws with, so the
  // comparison does not depend on the theme in use.
  TCustomStyleServices* SS = StyleServices();
  // Down and Selected lead to the same pressed element. The resting split button uses the hot
  // element, not a normal one.
  struct {
    TGridThemeTitleFillElementKv Element;
    bool Down, Selected;
    TThemedElementDetails Expected;
  } Elements[] = {
      {gtfeHeaderItemKv, false, false, SS->GetElementDetails(thHeaderItemNormal)},
      {gtfeHeaderItemKv, true, false, SS->GetElementDetails(thHeaderItemPressed)},
      {gtfeHeaderItemKv, false, true, SS->GetElementDetails(thHeaderItemPressed)},
      {gtfeSplitButtonKv, false, false, SS->GetElementDetails(ttbSplitButtonHot)},
      {gtfeSplitButtonKv, true, false, SS->GetElementDetails(ttbSplitButtonPressed)},
      {gtfeSplitButtonKv, false, true, SS->GetElementDetails(ttbSplitButtonPressed)},
  };
  for (const auto& E : Elements) {
    S.SetThemeTitleFillElement(E.Element);
    EXPECT_EQ(S.GetThemeTitleFillElement(E.Down, E.Selected), E.Expected) << E.Element << E.Down << E.Selected;
  }
  // From (10, 20, 50, 40) the split button grows by 1 on all four sides whatever the flags say.
  // The header item grows by 2 on one side per flag: IncVer moves the right edge, 50 to 52, and
  // IncHorz the bottom edge, 40 to 42.
  struct {
    TGridThemeTitleFillElementKv Element;
    bool IncVer, IncHorz;
    TRect Expected;
  } Rects[] = {
      {gtfeSplitButtonKv, false, false, TRect(9, 19, 51, 41)},
      {gtfeSplitButtonKv, true, true, TRect(9, 19, 51, 41)},
      {gtfeHeaderItemKv, true, true, TRect(10, 20, 52, 42)},
      {gtfeHeaderItemKv, true, false, TRect(10, 20, 52, 40)},
      {gtfeHeaderItemKv, false, true, TRect(10, 20, 50, 42)},
      {gtfeHeaderItemKv, false, false, TRect(10, 20, 50, 40)},
  };
  for (const auto& C : Rects) {
    S.SetThemeTitleFillElement(C.Element);
    // The rectangle is changed in place, so each case needs a new one; a shared one would keep
    // growing.
    TRect R(10, 20, 50, 40);
    S.GetThemeTitleFillRect(R, C.IncVer, C.IncHorz);
    EXPECT_EQ(R, C.Expected) << C.Element << C.IncVer << C.IncHorz;
  }
}

// ---- Sort markers -----------------------------------------------------------------------------------------

TEST(DBGridKvStyle, SortMarkerColoursByStyle) {
  TDBGridKvStyle S(nullptr);
  // A colour found nowhere else in the facts, so a selected marker that takes the selection font
  // colour can be told from the mixed ones.
  S.SetSelectionFontColor(clYellow);
  TSortMarkerColorFactsKv F;
  F.DarkColor = TColor(RGB(100, 100, 100));
  F.BrightColor = TColor(RGB(220, 220, 220));
  const TColor FrameDark = MixColors(F.DarkColor, cl3DDkShadow, 50);
  // clDefault marks a colour that the style does not use. The frame styles answer through Dark,
  // the 3D frame adds Bright, the solid style uses Fill alone, and the theme-defined style uses
  // none of the three.
  struct {
    TSortMarkerStyleKv Style;
    bool Selected, ThemedTitles;
    TColor Bright, Dark, Fill;
  } Cases[] = {
      {smstDefaultKv, false, false, clDefault, FrameDark, clDefault},
      {smstClassicKv, false, false, clDefault, FrameDark, clDefault},
      {smstFrameKv, false, false, clDefault, FrameDark, clDefault},
      {smstFrameKv, true, false, clDefault, clYellow, clDefault},
      {smst3DFrameKv, false, false, clWindow, MixColors(F.DarkColor, cl3DDkShadow, 85), clDefault},
      {smstSolidKv, false, false, clDefault, clDefault, MixColors(F.DarkColor, F.BrightColor, 128)},
      {smstSolidKv, false, true, clDefault, clDefault, F.DarkColor},
      {smstSolidKv, true, false, clDefault, clDefault, clYellow},
      {smstThemeDefinedKv, false, false, clDefault, clDefault, clDefault},
  };
  for (const auto& C : Cases) {
    F.TitleFillThemed = C.ThemedTitles;
    // The call must assign all three whatever the style, since its callers read them back without
    // setting them first.
    TColor Bright, Dark, Fill;
    S.DecideSortMarkerColors(F, C.Style, C.Selected, Bright, Dark, Fill);
    EXPECT_EQ(Bright, C.Bright) << C.Style << C.Selected;
    EXPECT_EQ(Dark, C.Dark) << C.Style << C.Selected;
    EXPECT_EQ(Fill, C.Fill) << C.Style << C.Selected << C.ThemedTitles;
  }
  // The title's own dark colour turns the themed shortcut off.
  F.TitleFillThemed = true;
  F.DarkColorSet = true;
  TColor Bright, Dark, Fill;
  S.DecideSortMarkerColors(F, smstSolidKv, false, Bright, Dark, Fill);
  EXPECT_EQ(Fill, MixColors(F.DarkColor, F.BrightColor, 128));
}

TEST(DBGridKvStyle, SolidAndFrameMarkerStrokes) {
  TDBGridKvStyle S(nullptr);
  // The points are offsets from the marker's top left corner. A line stops before its end point,
  // so the solid marker's five strokes are 9, 7, 5, 3 and 1 pixels long, narrowing towards the
  // tip: upwards for smUpKv, downwards for smDownKv.
  struct {
    TSortMarkerStyleKv Style;
    TSortMarkerKv Direction;
    std::vector<std::pair<TPoint, TPoint>> Lines;
  } Cases[] = {
      {smstSolidKv, smUpKv, {{{0, 4}, {9, 4}}, {{1, 3}, {8, 3}}, {{2, 2}, {7, 2}}, {{3, 1}, {6, 1}}, {{4, 0}, {5, 0}}}},
      {smstSolidKv, smDownKv, {{{0, 0}, {9, 0}}, {{1, 1}, {8, 1}}, {{2, 2}, {7, 2}}, {{3, 3}, {6, 3}}, {{4, 4}, {5, 4}}}},
      // A closed outline: the tip, the far corner, the near corner and back.
      {smstFrameKv, smUpKv, {{{4, 0}, {9, 8}}, {{9, 8}, {0, 8}}, {{0, 8}, {4, 0}}}},
      {smstFrameKv, smDownKv, {{{4, 8}, {0, 0}}, {{0, 0}, {9, 0}}, {{9, 0}, {4, 8}}}},
      {smstFrameKv, smNoneKv, {}},
  };
  for (const auto& C : Cases) {
    TRecordingCanvas Rec;
    // A stroke drawn with the pen as the caller left it would be recorded in clFuchsia and fail
    // the colour check below.
    Rec.Canvas()->GetPen()->SetColor(clFuchsia);
    // The rectangle is 9 wide and 8 high, which gives the frame its corners at offsets 9 and 8.
    // The last two colours differ so that the recording shows which one was used: clRed for the
    // frame, clBlue for the solid marker.
    S.DrawSortMarkerNew(Rec.Canvas(), C.Style, C.Direction, false, TRect(20, 30, 29, 38), clDefault, clRed, clBlue);
    const TRecording& R = Rec.Finish();
    // Must be an ASSERT: the loop below indexes R.Lines by the expected count and would read past
    // its end if fewer lines had been drawn. For smNoneKv both counts are 0.
    ASSERT_EQ(R.Lines.size(), C.Lines.size()) << C.Style << C.Direction;
    for (size_t I = 0; I < C.Lines.size(); ++I) {
      EXPECT_EQ(R.Lines[I].From, TPoint(20 + C.Lines[I].first.X, 30 + C.Lines[I].first.Y)) << C.Style << I;
      EXPECT_EQ(R.Lines[I].To, TPoint(20 + C.Lines[I].second.X, 30 + C.Lines[I].second.Y)) << C.Style << I;
      EXPECT_EQ(R.Lines[I].Color, C.Style == smstSolidKv ? clBlue : clRed) << C.Style << I;
    }
  }
}

// ---- Fixed-cell backgrounds ----------------------------------------------------------------------------

// A 3D title with a border in its fill style gets its edge lines; under a custom style the same
// cell gets none.
TEST(DBGridKvStyle, CustomStyleDrawsTitleCellsWithoutA3DFrame) {
  // Declared before the fixture, so it is destroyed after it and classic drawing lasts for the
  // grid's whole life.
  TNoThemesScope Classic;
  TDBGridKvFixture F;
  TDBGridKvStyle* S = F.Grid->GetStyle();
  auto Draw = [&](bool& Was3D) {
    // Built anew for each call, because drawing may change the state: under the custom style
    // The3DRect comes back false, and reusing it would affect a later draw.
    TDBGridDrawFixedStateKv State;
    State.FillStyle = cfstSolidKv;
    State.FillColor = clBtnFace;
    State.The3DRect = true;
    State.VertBorderInFillStyle = true;
    State.VertLineColor = clGray;
    TRecordingCanvas Rec;
    TRect Inside;
    S->DrawFixedCellBackground(F.Grid, Rec.Canvas(), TRect(0, 0, 60, 20), true, Inside, {}, State);
    Was3D = State.The3DRect;
    const TRecording& R = Rec.Finish();
    Integer Highlights = 0;
    // Counts just the lines in clBtnHighlight, the light edge of a 3D frame; the cell's clGray
    // border line is left out.
    for (const TRecordedLine& L : R.Lines)
      if (L.Color == Rgb(clBtnHighlight)) ++Highlights;
    return Highlights;
  };
  bool Was3D = false;
  // The classic draw comes first to show that this cell does get edge lines. Without it, the 0
  // under the custom style could also come from a cell that has no frame anyway.
  EXPECT_GT(Draw(Was3D), 0);
  EXPECT_TRUE(Was3D);
  {
    TCustomStyleScope Custom;
    EXPECT_EQ(Draw(Was3D), 0);
    EXPECT_FALSE(Was3D);
  }
}

// The clip of a fixed cell is given back, also when drawing raises.
TEST(DBGridKvStyle, FixedCellClipIsRestored) {
  TNoThemesScope Classic;
  TDBGridKvFixture F;
  TDBGridKvStyle* S = F.Grid->GetStyle();
  TDBGridDrawFixedStateKv State;
  State.FillStyle = cfstSolidKv;
  // Smaller than the 60 by 20 cell, so drawing has to narrow the clip, and that is the first clip
  // change recorded.
  State.ClipRect = TRect(5, 5, 30, 15);
  TRecordingCanvas Rec;
  TRect Inside;
  S->DrawFixedCellBackground(F.Grid, Rec.Canvas(), TRect(0, 0, 60, 20), true, Inside, {}, State);
  const TRecording& R = Rec.Finish();
  // One clip change narrows and at least one more gives the clip back. It is an ASSERT because
  // front() and back() may not be called on an empty list.
  ASSERT_GE(R.Clips.size(), 2u);
  EXPECT_EQ(R.Clips.front().Kind, TRecordedClip::Intersect);
  EXPECT_EQ(R.Clips.front().Rect, TRect(5, 5, 30, 15));
  // The last change must not be another narrowing; whether the clip is replaced or removed is left
  // open.
  EXPECT_NE(R.Clips.back().Kind, TRecordedClip::Intersect);
}

// ---- Colour depth ----------------------------------------------------------------------------------------

TEST(DBGridKvStyle, ColorDepthFromTheScreenCapabilities) {
  // 256 colours count as a palette at 8 bits per pixel but not at 16, where the answer is -1.
  // Other counts pass through as they are, even 1 colour at 32 bits.
  struct {
    Integer NumColors, BitsPixel, Depth;
  } Cases[] = {{-1, 32, -1}, {256, 8, 256}, {256, 16, -1}, {16, 4, 16}, {1, 32, 1}};
  for (const auto& C : Cases) EXPECT_EQ(ColorDepthFor(C.NumColors, C.BitsPixel), C.Depth) << C.NumColors;
}

TEST(DBGridKvStyle, ColourChangeMeasuresTheDepthAndEmptiesTheButtonCache) {
  TDBGridKvStyle S(nullptr);
  HDC DC = GetDC(nullptr);
  // The depth depends on the machine running the test, so the expected value is worked out from
  // the real screen and not written down.
  Integer Screen = ColorDepthFor(GetDeviceCaps(DC, NUMCOLORS), GetDeviceCaps(DC, BITSPIXEL));
  ReleaseDC(nullptr, DC);
  // Plants a depth the screen will not report, so finding Screen afterwards proves that the
  // message caused a new measurement.
  SetDBGridKvColorDepth(12345);
  TButtonBitmapInfoKv Info;
  Info.Size = TPoint(16, 16);
  ButtonsBitmapCache()->GetButtonBitmap(Info);
  // The cache must hold something before the message, or finding it empty afterwards would prove
  // nothing.
  ASSERT_GT(ButtonsBitmapCache()->Count(), 0);
  // SendMessageW returns after the window procedure has finished, so the results can be checked at
  // once without pumping messages.
  SendMessageW(S.GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(DBGridKvColorDepth(), Screen);
  EXPECT_EQ(ButtonsBitmapCache()->Count(), 0);
}

TEST(DBGridKvStyle, FailedColourChangeGoesToTheApplication) {
  class TFailingStyle : public TDBGridKvStyle {
   public:
    using TDBGridKvStyle::TDBGridKvStyle;
    void UpdateColorDepth() override {
      // Raised while the style's window handles the message. The handler has to catch it and hand
      // it to the application, so SendMessageW in the test returns normally.
      if (Fail) throw EOutOfResources(L"no device");
      TDBGridKvStyle::UpdateColorDepth();
    }
    bool Fail = false;
  } S(nullptr);
  ctltest::TExceptionLog Log;
  // Switched on after construction and after the log is in place, so the one failure comes from
  // the message sent next.
  S.Fail = true;
  SendMessageW(S.GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  ASSERT_EQ(Log.Messages.size(), 1u);
  EXPECT_EQ(Log.Messages[0], L"no device");
  // The sender reported with the error is the style itself.
  EXPECT_EQ(Log.Senders[0], &S);
  // Other messages go to the default window procedure.
  EXPECT_EQ(SendMessageW(S.GetWindowHandle(), WM_GETTEXTLENGTH, 0, 0), 0);
}

// ---- Unit routines ---------------------------------------------------------------------------------------

TEST(DBGridKvStyle, WaitCursorNests) {
  Screen->SetCursor(crCross);
  StartWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  StartWaitCursor();
  // The starts are counted: two starts make 2 and this stop leaves 1, so the hourglass stays until
  // the next stop brings the count to 0 and crCross returns.
  StopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  StopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crCross);
  StopWaitCursor();  // at 0: nothing
  EXPECT_EQ(Screen->GetCursor(), crCross);
  // Checks that the surplus stop did not take the count below 0; from -1 this start would only
  // reach 0.
  StartWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  StopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crCross);
  // Screen is shared by the whole program, so the cursor is put back for the tests that follow.
  Screen->SetCursor(crDefault);
}

TEST(DBGridKvStyle, TransposeRectSwapsWidthAndHeight) {
  // The rectangle is 100 wide and 40 high. The top left corner stays, so the new right edge is 10
  // + 40 = 50 and the new bottom edge 20 + 100 = 120.
  TRect R(10, 20, 110, 60);
  TransposeRect(R);
  EXPECT_EQ(R, TRect(10, 20, 50, 120));
}
