/*
 * Exercises the parameter objects that hang off a DBGridKv grid: title, footer, indicator, grid
 * lines, tree view, background, fonts, menus, lookup data and cell buttons. Many tests keep a
 * local table of cases whose lambdas reach one property, build a fresh grid for each row, write
 * through the lambda and compare what the getter then reports. Change effects are measured by a
 * grid subclass that counts layouts and repaints, and the fixture's EffectOf turns those counts
 * into one verdict. Tests that depend on themes construct their theme guard before the fixture, so
 * the grid is created under that setting and is gone before the setting is put back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/Menus.h"
#include "framework/WinApi.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

#include <uxtheme.h>

using namespace dbgridtest;

namespace {

// The grid counting its layout passes and repaints, with the font flags the grid sets while it
// puts its own font into the title and footer parameters.
class TCountingDBGridKv : public TTestDBGridKv {
  DECLARE_CLASS(TCountingDBGridKv, TTestDBGridKv)
 public:
  using TTestDBGridKv::TTestDBGridKv;
  // The call is counted first and then passed on, so the grid still does its real layout and the
  // measured behaviour is that of an ordinary grid.
  void LayoutChanged() override {
    ++Layouts;
    TTestDBGridKv::LayoutChanged();
  }
  void Invalidate() override {
    ++Repaints;
    TTestDBGridKv::Invalidate();
  }
  // Records which bar the grid was asked to fill, in call order, before the inherited work runs.
  // The pointers are only kept for comparison and are not owned; a test that checks them clears
  // the list first.
  void FillLookupValues(TAxisBarKv* Bar) override {
    Filled.push_back(Bar);
    TTestDBGridKv::FillLookupValues(Bar);
  }
  // Returned by reference so that a test can raise the flag, change the font and lower the flag
  // again, imitating the grid's own font change.
  bool& SelfChangingTitleFont() { return FSelfChangingTitleFont; }
  bool& SelfChangingFooterFont() { return FSelfChangingFooterFont; }
  // These initialisers run after the base constructor, and virtual calls made during that
  // constructor do not reach the overrides above, so counting starts at zero on a finished object.
  Integer Layouts = 0;
  Integer Repaints = 0;
  std::vector<TAxisBarKv*> Filled;
};

enum TEffect { efNone, efRepaint, efLayout };
// Text instead of the bare number makes a failed comparison readable. A value other than efNone
// and efRepaint comes out as "layout", so a new enumerator needs a branch of its own.
const char* EffectName(TEffect E) { return E == efNone ? "none" : E == efRepaint ? "repaint" : "layout"; }

// A form with one counting grid on it. Member order matters: Unit is built first and destroyed
// last, and Grid comes after Form because its constructor takes the form. The grid is handed the
// form as its owner, so the fixture has no delete of its own.
struct TParamsFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TCountingDBGridKv* Grid;
  TParamsFixture() : Grid(new TCountingDBGridKv(Form.Form)) {
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    // Creates the window handle now, so that this first creation and the painting it brings do not
    // fall inside an action measured later by EffectOf.
    Grid->HandleNeeded();
  }
  // What the action made the grid do: a layout pass wins over a repaint.
  TEffect EffectOf(const std::function<void()>& Action) {
    // Both counters restart for each action, so earlier set-up does not count. Only zero or
    // non-zero matters: one layout with three repaints gives efLayout, no layout with three
    // repaints gives efRepaint, and nothing at all gives efNone.
    Grid->Layouts = Grid->Repaints = 0;
    Action();
    return Grid->Layouts > 0 ? efLayout : Grid->Repaints > 0 ? efRepaint : efNone;
  }
};

// The system's themes off for one test (the classic look).
class TThemesOff {
 public:
  // The application's theme flags are saved in the initialiser, before the body overwrites them
  // with 0. UpdateThemes has to follow the change, since the style services keep their own idea of
  // whether themes are on.
  TThemesOff() : FSaved(GetThemeAppProperties()) {
    SetThemeAppProperties(0);
    StyleServices()->UpdateThemes();
  }
  // Same two steps in the same order as in the constructor, now with the saved flags, so later
  // tests see the themes as they were.
  ~TThemesOff() {
    SetThemeAppProperties(FSaved);
    StyleServices()->UpdateThemes();
  }

 private:
  DWORD FSaved;
};

// Themes on for one test: the program's own style, which draws themed wherever Wine has no theme.
class TThemesOn {
 public:
  // The result of TrySetStyle is dropped and the false argument suppresses an error dialog, so a
  // missing style goes unnoticed at this point. A test that relies on themes being on can check
  // ThemesEnabledKv afterwards.
  TThemesOn() { TStyleManager::TrySetStyle(L"Material Black Pearl", false); }
  // Goes back to the system style by name instead of restoring a remembered one, so the guard
  // suits tests that start under the system style.
  ~TThemesOn() { TStyleManager::TrySetStyle(TStyleManager::SystemStyleName, false); }
};

}  // namespace

// ---- Stored flags and derived values ------------------------------------------------------------

TEST(DBGridKvParams, StoredLinesFollowTheGridOptionsUntilWritten) {
  // Each row pairs a line flag with the grid option it falls back on: dgColLines for the vertical
  // ones, dgRowLines for the horizontal ones. Set writes the value itself, while SetStored only
  // switches between the written and the derived value.
  struct {
    const char* What;
    TDBGridOption Option;
    std::function<bool(TCustomDBGridKv*)> Get;
    std::function<void(TCustomDBGridKv*, bool)> Set;
    std::function<void(TCustomDBGridKv*, bool)> SetStored;
  } Cases[] = {
      {"title VertLines", dgColLines, [](TCustomDBGridKv* G) { return G->TitleParams()->GetVertLines(); },
       [](TCustomDBGridKv* G, bool V) { G->TitleParams()->SetVertLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->TitleParams()->SetVertLinesStored(V); }},
      {"title HorzLines", dgRowLines, [](TCustomDBGridKv* G) { return G->TitleParams()->GetHorzLines(); },
       [](TCustomDBGridKv* G, bool V) { G->TitleParams()->SetHorzLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->TitleParams()->SetHorzLinesStored(V); }},
      {"indicator VertLines", dgColLines, [](TCustomDBGridKv* G) { return G->GetIndicatorParams()->GetVertLines(); },
       [](TCustomDBGridKv* G, bool V) { G->GetIndicatorParams()->SetVertLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->GetIndicatorParams()->SetVertLinesStored(V); }},
      {"indicator HorzLines", dgRowLines, [](TCustomDBGridKv* G) { return G->GetIndicatorParams()->GetHorzLines(); },
       [](TCustomDBGridKv* G, bool V) { G->GetIndicatorParams()->SetHorzLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->GetIndicatorParams()->SetHorzLinesStored(V); }},
      {"footer VertLines", dgColLines, [](TCustomDBGridKv* G) { return G->FooterParams()->GetVertLines(); },
       [](TCustomDBGridKv* G, bool V) { G->FooterParams()->SetVertLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->FooterParams()->SetVertLinesStored(V); }},
      {"footer HorzLines", dgRowLines, [](TCustomDBGridKv* G) { return G->FooterParams()->GetHorzLines(); },
       [](TCustomDBGridKv* G, bool V) { G->FooterParams()->SetHorzLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->FooterParams()->SetHorzLinesStored(V); }},
      {"data vertical lines", dgColLines,
       [](TCustomDBGridKv* G) { return G->GetGridLineParams()->GetDataVertLines(); },
       [](TCustomDBGridKv* G, bool V) { G->GetGridLineParams()->SetDataVertLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->GetGridLineParams()->SetDataVertLinesStored(V); }},
      {"data horizontal lines", dgRowLines,
       [](TCustomDBGridKv* G) { return G->GetGridLineParams()->GetDataHorzLines(); },
       [](TCustomDBGridKv* G, bool V) { G->GetGridLineParams()->SetDataHorzLines(V); },
       [](TCustomDBGridKv* G, bool V) { G->GetGridLineParams()->SetDataHorzLinesStored(V); }},
  };
  for (const auto& C : Cases) {
    // A new grid for each row, so a value written for one property cannot influence the next row.
    TParamsFixture F;
    TCustomDBGridKv* G = F.Grid;
    // The option is driven off and then on, which checks both directions and does not depend on
    // the options a new grid starts with.
    G->SetOptions(G->GetOptions() - TDBGridOptions{C.Option});
    EXPECT_FALSE(C.Get(G)) << C.What;
    G->SetOptions(G->GetOptions() + TDBGridOptions{C.Option});
    EXPECT_TRUE(C.Get(G)) << C.What << ": follows the option while unwritten";
    C.Set(G, false);
    // The option goes off and on again after the write. A flag that still followed it would end up
    // true, so reading false afterwards proves that the written value is held.
    G->SetOptions(G->GetOptions() - TDBGridOptions{C.Option});
    G->SetOptions(G->GetOptions() + TDBGridOptions{C.Option});
    EXPECT_FALSE(C.Get(G)) << C.What << ": a written value stays";
    // Clearing the stored flag drops the written false. The option is on at this moment, so the
    // derived value is true at once, without another option change.
    C.SetStored(G, false);
    EXPECT_TRUE(C.Get(G)) << C.What << ": follows again once the flag is cleared";
    // Setting the flag takes the current default as the value.
    G->SetOptions(G->GetOptions() - TDBGridOptions{C.Option});
    C.SetStored(G, true);
    // The flag was set while the option was off, so false was captured. Turning the option on
    // would give true for a derived value; false shows that the captured one is used.
    G->SetOptions(G->GetOptions() + TDBGridOptions{C.Option});
    EXPECT_FALSE(C.Get(G)) << C.What << ": the flag kept the default of its moment";
  }
}

TEST(DBGridKvParams, ColoursFollowTheGridUntilWritten) {
  // The title and indicator colours fall back on the grid's fixed colour, while the title's second
  // colour and the footer colour fall back on the grid's own Color. Unset differs too: three rows
  // clear a stored flag, but the footer returns to the derived colour by being written clDefault.
  struct {
    const char* What;
    std::function<void(TCustomDBGridKv*, TColor)> GridColour;  // the colour the value follows
    std::function<TColor(TCustomDBGridKv*)> Get;
    std::function<void(TCustomDBGridKv*, TColor)> Set;
    std::function<void(TCustomDBGridKv*)> Unset;
  } Cases[] = {
      {"title Color", [](TCustomDBGridKv* G, TColor C) { G->SetFixedColor(C); },
       [](TCustomDBGridKv* G) { return G->TitleParams()->GetColor(); },
       [](TCustomDBGridKv* G, TColor C) { G->TitleParams()->SetColor(C); },
       [](TCustomDBGridKv* G) { G->TitleParams()->SetColorStored(false); }},
      {"title SecondColor", [](TCustomDBGridKv* G, TColor C) { G->SetColor(C); },
       [](TCustomDBGridKv* G) { return G->TitleParams()->GetSecondColor(); },
       [](TCustomDBGridKv* G, TColor C) { G->TitleParams()->SetSecondColor(C); },
       [](TCustomDBGridKv* G) { G->TitleParams()->SetSecondColorStored(false); }},
      {"indicator Color", [](TCustomDBGridKv* G, TColor C) { G->SetFixedColor(C); },
       [](TCustomDBGridKv* G) { return G->GetIndicatorParams()->GetColor(); },
       [](TCustomDBGridKv* G, TColor C) { G->GetIndicatorParams()->SetColor(C); },
       [](TCustomDBGridKv* G) { G->GetIndicatorParams()->SetColorStored(false); }},
      {"footer Color", [](TCustomDBGridKv* G, TColor C) { G->SetColor(C); },
       [](TCustomDBGridKv* G) { return G->FooterParams()->GetColor(); },
       [](TCustomDBGridKv* G, TColor C) { G->FooterParams()->SetColor(C); },
       [](TCustomDBGridKv* G) { G->FooterParams()->SetColor(clDefault); }},
  };
  for (const auto& C : Cases) {
    TParamsFixture F;
    TCustomDBGridKv* G = F.Grid;
    // The colours differ at each step so that the source of a result is plain: red is derived,
    // blue is written and survives the grid turning green, and green shows up once the written
    // value is given up.
    C.GridColour(G, clRed);
    EXPECT_EQ(C.Get(G), clRed) << C.What;
    C.Set(G, clBlue);
    C.GridColour(G, clGreen);
    EXPECT_EQ(C.Get(G), clBlue) << C.What;
    C.Unset(G);
    EXPECT_EQ(C.Get(G), clGreen) << C.What;
    // A second change after Unset tells following from copying: a colour merely copied at the time
    // of Unset would still be green.
    C.GridColour(G, clYellow);
    EXPECT_EQ(C.Get(G), clYellow) << C.What;
  }
}

TEST(DBGridKvParams, LineColoursAtDefaultAreTheGridLinesDarkColour) {
  TParamsFixture F;
  TCustomDBGridKv* G = F.Grid;
  // Maroon is set in one place only, the grid line parameters. The title, indicator and footer
  // line colours have not been written, so they must all report it.
  G->GetGridLineParams()->SetDarkColor(clMaroon);
  EXPECT_EQ(G->TitleParams()->GetHorzLineColor(), clMaroon);
  EXPECT_EQ(G->TitleParams()->GetVertLineColor(), clMaroon);
  EXPECT_EQ(G->GetIndicatorParams()->GetHorzLineColor(), clMaroon);
  EXPECT_EQ(G->FooterParams()->GetVertLineColor(), clMaroon);
  // Writing the vertical colour must mark that colour alone as stored; the horizontal one of the
  // same object stays derived and is not streamed as a value of its own.
  G->FooterParams()->SetVertLineColor(clNavy);
  EXPECT_EQ(G->FooterParams()->GetVertLineColor(), clNavy);
  EXPECT_TRUE(G->FooterParams()->IsVertLineColorStored());
  EXPECT_FALSE(G->FooterParams()->IsHorzLineColorStored());
}

// Each write applies its change effect once; writing the value again does nothing.
TEST(DBGridKvParams, WritesApplyTheirChangeEffectOnce) {
  // A row needs a value that differs from what a new grid has, otherwise its first write changes
  // nothing and reports "none". Changing only a stored flag counts as a change too: the
  // ColorStored row expects a repaint although no new colour is given.
  struct {
    const char* What;
    std::function<void(TCustomDBGridKv*)> Write;
    TEffect Expected;
  } Cases[] = {
      {"title Color", [](TCustomDBGridKv* G) { G->TitleParams()->SetColor(clRed); }, efRepaint},
      {"title ColorStored", [](TCustomDBGridKv* G) { G->TitleParams()->SetColorStored(true); }, efRepaint},
      {"title FillStyle", [](TCustomDBGridKv* G) { G->TitleParams()->SetFillStyle(cfstSolidKv); }, efRepaint},
      {"title HorzLines", [](TCustomDBGridKv* G) { G->TitleParams()->SetHorzLines(false); }, efRepaint},
      {"title VertLineColor", [](TCustomDBGridKv* G) { G->TitleParams()->SetVertLineColor(clRed); }, efRepaint},
      {"title ParentFont", [](TCustomDBGridKv* G) { G->TitleParams()->SetParentFont(false); }, efRepaint},
      {"title SortMarkerStyle", [](TCustomDBGridKv* G) { G->TitleParams()->SetSortMarkerStyle(smstSolidKv); },
       efRepaint},
      {"title BorderInFillStyle", [](TCustomDBGridKv* G) { G->TitleParams()->SetBorderInFillStyle(true); }, efLayout},
      {"title MultiTitle", [](TCustomDBGridKv* G) { G->TitleParams()->SetMultiTitle(true); }, efLayout},
      {"title VTitleMargin", [](TCustomDBGridKv* G) { G->TitleParams()->SetVTitleMargin(12); }, efLayout},
      {"title RowHeight", [](TCustomDBGridKv* G) { G->TitleParams()->SetRowHeight(30); }, efLayout},
      {"title RowLines", [](TCustomDBGridKv* G) { G->TitleParams()->SetRowLines(2); }, efLayout},
      {"indicator Color", [](TCustomDBGridKv* G) { G->GetIndicatorParams()->SetColor(clRed); }, efRepaint},
      {"indicator VertLines", [](TCustomDBGridKv* G) { G->GetIndicatorParams()->SetVertLines(false); }, efRepaint},
      {"indicator RecNoShowStep", [](TCustomDBGridKv* G) { G->GetIndicatorParams()->SetRecNoShowStep(5); },
       efRepaint},
      {"footer Color", [](TCustomDBGridKv* G) { G->FooterParams()->SetColor(clRed); }, efRepaint},
      {"footer HorzLines", [](TCustomDBGridKv* G) { G->FooterParams()->SetHorzLines(false); }, efRepaint},
      {"footer FillStyle", [](TCustomDBGridKv* G) { G->FooterParams()->SetFillStyle(cfstGradientKv); }, efRepaint},
      {"footer RowHeight", [](TCustomDBGridKv* G) { G->FooterParams()->SetRowHeight(25); }, efLayout},
      {"footer RowLines", [](TCustomDBGridKv* G) { G->FooterParams()->SetRowLines(2); }, efLayout},
      {"lines HorzEmptySpaceStyle",
       [](TCustomDBGridKv* G) { G->GetGridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceKv); },
       efRepaint},
      {"tree GlyphStyle", [](TCustomDBGridKv* G) { G->GetTreeViewParams()->SetGlyphStyle(tvgsClassicKv); },
       efRepaint},
      {"tree ShowTreeLines", [](TCustomDBGridKv* G) { G->GetTreeViewParams()->SetShowTreeLines(false); },
       efRepaint},
      {"background ExcludeTitle", [](TCustomDBGridKv* G) { G->GetBackgroundData()->SetExcludeTitle(true); },
       efRepaint},
      {"background ExcludeFooter", [](TCustomDBGridKv* G) { G->GetBackgroundData()->SetExcludeFooter(true); },
       efRepaint},
  };
  for (const auto& C : Cases) {
    // The fixture is shared by the two measurements of a row but not between rows, because the
    // second measurement depends on the value left by the first.
    TParamsFixture F;
    EXPECT_STREQ(EffectName(F.EffectOf([&] { C.Write(F.Grid); })), EffectName(C.Expected)) << C.What;
    // The same write a second time finds the value already in place and must return without
    // touching the grid, which keeps repeated assignments free of needless layouts and repaints.
    EXPECT_STREQ(EffectName(F.EffectOf([&] { C.Write(F.Grid); })), "none") << C.What << " written again";
  }
}

// Title lines take part in the title heights only with several title levels.
TEST(DBGridKvParams, TitleLinesRelayOutMultiLevelTitles) {
  TParamsFixture F;
  // Switched on outside EffectOf, so the layout caused by multi-level titles themselves is not
  // measured. With single-level titles the same kind of line change only repaints, as the table of
  // change effects expects.
  F.Grid->SetUseMultiTitle(true);
  EXPECT_EQ(F.EffectOf([&] { F.Grid->TitleParams()->SetVertLines(false); }), efLayout);
  // Only the stored flag changes in this call, yet it takes the same layout path as writing the
  // line value.
  EXPECT_EQ(F.EffectOf([&] { F.Grid->TitleParams()->SetHorzLinesStored(true); }), efLayout);
}

// ---- Fonts ----------------------------------------------------------------------------------------

TEST(DBGridKvParams, AFontChangedFromOutsideLeavesTheGridFont) {
  // The title and footer fonts obey the same rules but have separate flags on the grid, so each
  // row brings the accessor for its own flag.
  struct {
    const char* What;
    std::function<TFont*(TCountingDBGridKv*)> Font;
    std::function<bool(TCountingDBGridKv*)> ParentFont;
    std::function<void(TCountingDBGridKv*, bool)> SetParentFont;
    std::function<bool&(TCountingDBGridKv*)> GridFlag;
  } Cases[] = {
      {"title", [](TCountingDBGridKv* G) { return G->TitleParams()->GetFont(); },
       [](TCountingDBGridKv* G) { return G->TitleParams()->GetParentFont(); },
       [](TCountingDBGridKv* G, bool V) { G->TitleParams()->SetParentFont(V); },
       [](TCountingDBGridKv* G) -> bool& { return G->SelfChangingTitleFont(); }},
      {"footer", [](TCountingDBGridKv* G) { return G->FooterParams()->GetFont(); },
       [](TCountingDBGridKv* G) { return G->FooterParams()->GetParentFont(); },
       [](TCountingDBGridKv* G, bool V) { G->FooterParams()->SetParentFont(V); },
       [](TCountingDBGridKv* G) -> bool& { return G->SelfChangingFooterFont(); }},
  };
  for (const auto& C : Cases) {
    TParamsFixture F;
    TCountingDBGridKv* G = F.Grid;
    // With ParentFont still on, a change of the grid's font is passed to the title or footer font,
    // and that passing on must not itself count as an outside change.
    G->GetFont()->SetSize(14);
    EXPECT_EQ(C.Font(G)->GetSize(), 14) << C.What;
    EXPECT_TRUE(C.ParentFont(G)) << C.What;
    // The grid putting in a font of its own keeps ParentFont.
    C.GridFlag(G) = true;
    // The flag is up during this change, which marks it as the grid's own doing. Without it, the
    // name change would switch ParentFont off.
    C.Font(G)->SetName(L"Arial");
    // The flag has to come down before the next step, or the size change meant as one from outside
    // would be taken for the grid's own.
    C.GridFlag(G) = false;
    EXPECT_TRUE(C.ParentFont(G)) << C.What;
    // A change from outside ends it, and the grid's font no longer reaches the object.
    C.Font(G)->SetSize(20);
    EXPECT_FALSE(C.ParentFont(G)) << C.What;
    // Moves the grid's font away from 20, so that the check can tell a detached font from one that
    // still follows. The 9 is picked up only when ParentFont is set again.
    G->GetFont()->SetSize(9);
    EXPECT_EQ(C.Font(G)->GetSize(), 20) << C.What;
    C.SetParentFont(G, true);
    EXPECT_EQ(C.Font(G)->GetSize(), 9) << C.What << ": ParentFont takes the grid's font again";
  }
}

// A form stream keeps a title font of its own (written before the ParentFont that keeps it) and
// writes none while the title follows the grid.
TEST(DBGridKvParams, TitleFontsStreamOnlyWhenTheirOwn) {
  TDBGridKvUnit Unit;
  // The stream holds the grid by class name, and reading it back can create the object only if
  // that class is registered.
  RegisterClass(TDBGridKv::StaticClass());
  // Writes a form with a grid to a binary stream, looks for the title font in its text form and
  // reads the stream into a second form. The results come back through the reference parameters,
  // so the caller can check both the text and the restored grid.
  auto Roundtrip = [](bool OwnFont, Integer& Size, bool& ParentFont, bool& FontWritten) {
    TMemoryStream Stream;
    {
      // The inner scope destroys the first form before the second one is filled, so the values
      // read later can only come from the stream.
      ctltest::TFormHolder Form;
      auto* Grid = new TDBGridKv(Form.Form);
      // The name is what FindComponent uses to find the restored grid after reading.
      Grid->SetName(L"Grid");
      Grid->SetParent(Form.Form);
      Grid->GetFont()->SetSize(11);
      // Changing the font object directly is an outside change and so ends ParentFont, which is
      // what makes the font worth writing.
      if (OwnFont) Grid->TitleParams()->GetFont()->SetSize(19);
      Stream.WriteComponent(Form.Form);
    }
    TStringStream Text(L"");
    // Writing leaves the position at the end of the stream, so it is rewound before the conversion
    // to text.
    Stream.SetPosition(0);
    ObjectBinaryToText(&Stream, &Text);
    // The search is for Height because a font streams its height and not its Size. One match is
    // enough to show that the title font was written.
    FontWritten = Text.GetDataString().find(L"TitleParams.Font.Height") != String::npos;
    ctltest::TFormHolder Form;
    // The conversion has read the stream to its end, so a second rewind is needed before the form
    // is loaded.
    Stream.SetPosition(0);
    Stream.ReadComponent(Form.Form);
    auto* Grid = static_cast<TDBGridKv*>(Form->FindComponent(L"Grid"));
    Size = Grid->TitleParams()->GetFont()->GetSize();
    ParentFont = Grid->TitleParams()->GetParentFont();
  };
  Integer Size = 0;
  bool ParentFont = false, Written = false;
  // Sizes 11 and 19 keep the two sources apart: the title's own font must return as 19 with
  // ParentFont off, and in the second run the title must show the grid's 11 with nothing written
  // for it.
  Roundtrip(true, Size, ParentFont, Written);
  EXPECT_EQ(Size, 19);
  EXPECT_FALSE(ParentFont);
  EXPECT_TRUE(Written);
  Roundtrip(false, Size, ParentFont, Written);
  EXPECT_EQ(Size, 11);
  EXPECT_TRUE(ParentFont);
  EXPECT_FALSE(Written);
}

// ---- Line parameters ----------------------------------------------------------------------------

TEST(DBGridKvParams, VertEmptySpaceStyleSwitchesTheExtendedVerticalLines) {
  // The outcome depends on the target style alone: dessNonKv turns the extended lines off, the
  // solid and gradient styles turn them on. The rows cover changes out of and into dessNonKv as
  // well as one between two filled styles.
  struct {
    TDrawEmptySpaceStyle From, To;
    bool Extends;
  } Cases[] = {
      {dessGradiendKv, dessNonKv, false},
      {dessNonKv, dessGradiendKv, true},
      {dessNonKv, dessSolidKv, true},
      {dessSolidKv, dessNonKv, false},
      {dessSolidKv, dessGradiendKv, true},
  };
  for (const auto& C : Cases) {
    TParamsFixture F;
    TDBGridLineParamsKv* Lines = F.Grid->GetGridLineParams();
    // The starting style is written first, so the second write is a real change from a known state
    // whatever the grid's default is.
    Lines->SetVertEmptySpaceStyle(C.From);
    Lines->SetVertEmptySpaceStyle(C.To);
    EXPECT_EQ(F.Grid->GetOptionsKv().Contains(dghExtendVertLines), C.Extends) << C.From << " -> " << C.To;
    // The option has to arrive in the base grid's option set as well, not just in the grid's own
    // set.
    EXPECT_EQ(F.Grid->GetBaseGridOptions().Contains(goExtendVertLinesKv), C.Extends) << C.From << " -> " << C.To;
  }
}

TEST(DBGridKvParams, GridBoundariesApplyTheBaseLineOptionsAgain) {
  TParamsFixture F;
  // Row and column lines are taken away first, so that the boundary lines seen later can be put
  // down to GridBoundaries alone.
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgRowLines, dgColLines});
  EXPECT_FALSE(F.Grid->GetBaseGridOptions().Contains(goContraHorzBoundaryLineKv));
  // The base options must be worked out anew inside this setter; nothing else is called before
  // they are read.
  F.Grid->GetGridLineParams()->SetGridBoundaries(true);
  EXPECT_TRUE(F.Grid->GetBaseGridOptions().Contains(goContraHorzBoundaryLineKv));
  EXPECT_TRUE(F.Grid->GetBaseGridOptions().Contains(goContraVertBoundaryLineKv));
  F.Grid->GetGridLineParams()->SetGridBoundaries(false);
  EXPECT_FALSE(F.Grid->GetBaseGridOptions().Contains(goContraVertBoundaryLineKv));
}

TEST(DBGridKvParams, FooterVerticalLinesAreBrightOnlyOnAFlatWhiteFooter) {
  // Both conditions are needed for the bright colour. Starting from the flat window-coloured
  // footer, each of the other rows breaks just one of them and must give the dark colour.
  struct {
    bool Footer3D;
    TColor FooterColor;
    bool Bright;
  } Cases[] = {
      {false, clWindow, true},
      {true, clWindow, false},
      {false, clBtnFace, false},
  };
  for (const auto& C : Cases) {
    TParamsFixture F;
    TDBGridLineParamsKv* Lines = F.Grid->GetGridLineParams();
    // Silver and gray are set explicitly so that the result shows which of the two colours was
    // chosen.
    Lines->SetBrightColor(clSilver);
    Lines->SetDarkColor(clGray);
    TDBGridKvOptions O = F.Grid->GetOptionsKv();
    if (C.Footer3D) O << dghFooter3D; else O >> dghFooter3D;
    F.Grid->SetOptionsKv(O);
    F.Grid->FooterParams()->SetColor(C.FooterColor);
    EXPECT_EQ(Lines->GetVertAreaContraVertColor(), C.Bright ? clSilver : clGray) << C.Footer3D << C.FooterColor;
  }
}

// ---- Fill styles and colour schemes -------------------------------------------------------------------

TEST(DBGridKvParams, ActualFillStylesFollowThemesFlatnessAnd3D) {
  // Asking for themed without themes is where the objects part: the title falls back to gradient
  // or solid, the indicator and footer keep cfstThemedKv. A set gradient needs themes or classic
  // gradients. The default needs both themes and 3D to be anything but solid, and then gives
  // gradient on a flat grid and themed otherwise; classic gradients do not help it.
  struct {
    const char* What;
    TGridCellFillStyleKv Set;
    bool Flat, Is3D, Themes, ClassicGradient;
    TGridCellFillStyleKv Title, IndicatorAndFooter;
  } Cases[] = {
      {"themed without themes", cfstThemedKv, false, true, false, false, cfstSolidKv, cfstThemedKv},
      {"themed without themes, classic gradients", cfstThemedKv, false, true, false, true, cfstGradientKv,
       cfstThemedKv},
      {"themed without themes or 3D", cfstThemedKv, false, false, false, true, cfstSolidKv, cfstThemedKv},
      {"themed", cfstThemedKv, false, true, true, false, cfstThemedKv, cfstThemedKv},
      {"gradient without themes", cfstGradientKv, false, true, false, false, cfstSolidKv, cfstSolidKv},
      {"gradient, classic gradients", cfstGradientKv, false, true, false, true, cfstGradientKv, cfstGradientKv},
      {"gradient with themes", cfstGradientKv, false, false, true, false, cfstGradientKv, cfstGradientKv},
      {"solid", cfstSolidKv, true, true, true, true, cfstSolidKv, cfstSolidKv},
      {"default, flat", cfstDefaultKv, true, true, true, false, cfstGradientKv, cfstGradientKv},
      {"default, flat without themes", cfstDefaultKv, true, true, false, true, cfstSolidKv, cfstSolidKv},
      {"default, flat without 3D", cfstDefaultKv, true, false, true, false, cfstSolidKv, cfstSolidKv},
      {"default", cfstDefaultKv, false, true, true, false, cfstThemedKv, cfstThemedKv},
      {"default without themes", cfstDefaultKv, false, true, false, true, cfstSolidKv, cfstSolidKv},
      {"default without 3D", cfstDefaultKv, false, false, true, false, cfstSolidKv, cfstSolidKv},
  };
  for (const auto& C : Cases) {
    // Declared ahead of the fixture, so at the end of a round the grid is destroyed first and the
    // theme state is restored after it. Only one of the two is filled.
    std::unique_ptr<TThemesOff> Off;
    std::unique_ptr<TThemesOn> On;
    if (C.Themes)
      On = std::make_unique<TThemesOn>();
    else
      Off = std::make_unique<TThemesOff>();
    // Stops the test if the guard did not produce the wanted theme state, since the expected
    // values below would then mean nothing.
    ASSERT_EQ(ThemesEnabledKv(), C.Themes) << C.What;
    TParamsFixture F;
    TCustomDBGridKv* G = F.Grid;
    G->SetFlat(C.Flat);
    // Both 3D options are removed before they are perhaps added, so the row alone decides. They
    // are set together because the footer looks at dghFooter3D and the other two at dghFixed3D.
    TDBGridKvOptions O = G->GetOptionsKv() - TDBGridKvOptions{dghFixed3D, dghFooter3D};
    if (C.Is3D) O += TDBGridKvOptions{dghFixed3D, dghFooter3D};
    G->SetOptionsKv(O);
    G->GetStyle()->SetGradientEnabledInClassicTheme(C.ClassicGradient);
    G->TitleParams()->SetFillStyle(C.Set);
    G->GetIndicatorParams()->SetFillStyle(C.Set);
    G->FooterParams()->SetFillStyle(C.Set);
    EXPECT_EQ(G->TitleParams()->GetActualFillStyle(), C.Title) << C.What;
    EXPECT_EQ(G->GetIndicatorParams()->GetActualFillStyle(), C.IndicatorAndFooter) << C.What;
    EXPECT_EQ(G->FooterParams()->GetActualFillStyle(), C.IndicatorAndFooter) << C.What;
    // This setting belongs to the style object and not to the grid, so it is put back by hand. The
    // EXPECT checks above do not leave the loop, so the line is reached even after a failed
    // comparison.
    G->GetStyle()->SetGradientEnabledInClassicTheme(false);
  }
}

// The footer's 3D look is its own option, the titles' and the indicator's another.
TEST(DBGridKvParams, FooterFillFollowsTheFooters3DOption) {
  TThemesOn On;
  TParamsFixture F;
  // The two options are given opposite values. With themes on and the default fill, the footer
  // then turns solid for lack of 3D while the title stays themed, so reading the wrong option
  // would show in either check.
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() - TDBGridKvOptions{dghFooter3D} + TDBGridKvOptions{dghFixed3D});
  EXPECT_EQ(F.Grid->FooterParams()->GetActualFillStyle(), cfstSolidKv);
  EXPECT_EQ(F.Grid->TitleParams()->GetActualFillStyle(), cfstThemedKv);
}

TEST(DBGridKvParams, ActualColorSchemeFollowsTitlesThemesAndFlatness) {
  // A scheme that was set wins outright. The default is themed when the titles actually draw
  // themed; with themes on but no fixed 3D the titles are solid and the scheme becomes flat.
  // Without themes, a flat grid gives the flat scheme and a raised one the classic scheme.
  struct {
    const char* What;
    TDBGridLinesColorSchemeKv Set;
    bool Themes, Flat, Fixed3D;
    TDBGridLinesColorSchemeKv Expected;
  } Cases[] = {
      {"set", glcsClassicKv, true, false, true, glcsClassicKv},
      {"themed titles", glcsDefaultKv, true, false, true, glcsThemedKv},
      {"themes, solid titles", glcsDefaultKv, true, false, false, glcsFlatKv},
      {"flat grid", glcsDefaultKv, false, true, true, glcsFlatKv},
      {"classic", glcsDefaultKv, false, false, true, glcsClassicKv},
  };
  for (const auto& C : Cases) {
    std::unique_ptr<TThemesOff> Off;
    std::unique_ptr<TThemesOn> On;
    if (C.Themes)
      On = std::make_unique<TThemesOn>();
    else
      Off = std::make_unique<TThemesOff>();
    // Created after the theme guard, so the grid starts out under the row's theme state and is
    // destroyed before that state is undone.
    TParamsFixture F;
    F.Grid->SetFlat(C.Flat);
    TDBGridKvOptions O = F.Grid->GetOptionsKv();
    if (C.Fixed3D) O << dghFixed3D; else O >> dghFixed3D;
    F.Grid->SetOptionsKv(O);
    F.Grid->GetGridLineParams()->SetColorScheme(C.Set);
    EXPECT_EQ(F.Grid->GetGridLineParams()->GetActualColorScheme(), C.Expected) << C.What;
  }
}

TEST(DBGridKvParams, TreeGlyphStyleDefaultIsTheStyles) {
  {
    // The enclosing block ends this guard before the themed one further down starts, so the two
    // settings never overlap.
    TThemesOff Off;
    TParamsFixture F;
    EXPECT_EQ(F.Grid->GetTreeViewParams()->GetActualGlyphStyle(), tvgsClassicKv);
    // A style set explicitly is returned as it is, even with themes off; only the default is
    // resolved through the current style.
    F.Grid->GetTreeViewParams()->SetGlyphStyle(tvgsExplorerThemedKv);
    EXPECT_EQ(F.Grid->GetTreeViewParams()->GetActualGlyphStyle(), tvgsExplorerThemedKv);
  }
  // A custom style draws classic signs too.
  TThemesOn On;
  TParamsFixture F;
  EXPECT_EQ(F.Grid->GetTreeViewParams()->GetActualGlyphStyle(), tvgsClassicKv);
}

// ---- Background picture area ------------------------------------------------------------------------

TEST(DBGridKvParams, BackgroundBoundsLeaveOutTheExcludedAreas) {
  TDBGridKvFixture F;
  F.Grid->SetFooterRowCount(1);
  // Brings the new footer row into the grid's geometry before any of the rectangles are read.
  F.Grid->LayoutChanged();
  TDBGridBackgroundDataKv* B = F.Grid->GetBackgroundData();
  // Taken before an exclusion is set, as the full area the other rectangles are cut from. The
  // "nothing" row confirms that clearing all three flags leads back to it.
  const TRect All = B->BoundRect();
  // The qualified call goes straight to the base grid's CellRect, past any override. Column 1 is
  // the first one after the indicator, so the rectangle's left and top edges are where the
  // indicator and the title end.
  const TRect FirstData = F.Grid->TCustomGridKv::CellRect(1, F.Grid->GetTopDataOffset());
  TGridAxisDataKv* V = F.Grid->GetVertAxis();
  struct {
    const char* What;
    bool Title, Indicator, Footer;
    TRect Expected;
  } Cases[] = {
      {"nothing", false, false, false, All},
      {"title", true, false, false, TRect(All.Left, FirstData.Top, All.Right, All.Bottom)},
      {"indicator", false, true, false, TRect(FirstData.Left, All.Top, All.Right, All.Bottom)},
      {"footer", false, false, true, TRect(All.Left, All.Top, All.Right, V->GetContraStart())},
      {"all", true, true, true, TRect(FirstData.Left, FirstData.Top, All.Right, V->GetContraStart())},
  };
  // If the title or the indicator took up no space, an excluded area would equal the full one and
  // the rows would pass without proving anything.
  ASSERT_GT(FirstData.Top, All.Top);
  ASSERT_GT(FirstData.Left, All.Left);
  for (const auto& C : Cases) {
    // All three flags are written in each round, which is why one grid can serve all rows without
    // leftovers from the row before.
    B->SetExcludeTitle(C.Title);
    B->SetExcludeIndicator(C.Indicator);
    B->SetExcludeFooter(C.Footer);
    EXPECT_EQ(B->BoundRect(), C.Expected) << C.What;
  }
}

// ---- Setting by copying, and small parameter objects ------------------------------------------------------

TEST(DBGridKvParams, SettingAParameterObjectCopiesIt) {
  TParamsFixture F;
  // A second, independent grid supplies the values. One property per parameter object is enough to
  // show that the object was copied.
  TParamsFixture Other;
  Other.Grid->TitleParams()->SetColor(clRed);
  Other.Grid->TitleParams()->SetVTitleMargin(14);
  Other.Grid->FooterParams()->SetRowLines(3);
  Other.Grid->GetIndicatorParams()->SetRecNoShowStep(4);
  Other.Grid->GetGridLineParams()->SetHorzEmptySpaceStyle(deshExtendTitleWideSpaceKv);
  Other.Grid->GetBackgroundData()->SetExcludeFooter(true);
  Other.Grid->GetTreeViewParams()->SetShowTreeLines(false);
  // Kept so that the test can tell copying from replacing: after the assignment the grid must
  // still have this very object, and the object must still name its own grid.
  TDBGridTitleParamsKv* Own = F.Grid->TitleParams();
  F.Grid->SetTitleParams(Other.Grid->TitleParams());
  F.Grid->SetFooterParams(Other.Grid->FooterParams());
  F.Grid->SetIndicatorParams(Other.Grid->GetIndicatorParams());
  F.Grid->SetGridLineParams(Other.Grid->GetGridLineParams());
  F.Grid->SetBackgroundData(Other.Grid->GetBackgroundData());
  F.Grid->SetTreeViewParams(Other.Grid->GetTreeViewParams());
  EXPECT_EQ(F.Grid->TitleParams(), Own);
  EXPECT_EQ(Own->GetGrid(), F.Grid);
  EXPECT_EQ(Own->GetColor(), clRed);
  // The stored flag has to travel with the colour; without it, the getter would go back to the
  // derived fixed colour.
  EXPECT_TRUE(Own->GetColorStored());
  EXPECT_EQ(Own->GetVTitleMargin(), 14);
  EXPECT_EQ(F.Grid->FooterParams()->GetRowLines(), 3);
  EXPECT_EQ(F.Grid->GetIndicatorParams()->GetRecNoShowStep(), 4);
  EXPECT_EQ(F.Grid->GetGridLineParams()->GetHorzEmptySpaceStyle(), deshExtendTitleWideSpaceKv);
  EXPECT_TRUE(F.Grid->GetBackgroundData()->GetExcludeFooter());
  EXPECT_FALSE(F.Grid->GetTreeViewParams()->GetShowTreeLines());
  // The unwritten values stay derived from the grid that took the copy.
  F.Grid->SetFixedColor(clOlive);
  // Only the record number step was written on the source's indicator, so its colour was copied as
  // unwritten. It must now follow the fixed colour of the receiving grid and not that of the
  // source.
  EXPECT_EQ(F.Grid->GetIndicatorParams()->GetColor(), clOlive);
}

TEST(DBGridKvParams, AnObjectOfAnotherClassIsRefused) {
  TParamsFixture F;
  // A font is assignable in general but is none of the parameter classes, so Assign has to end in
  // the conversion error.
  TFont Font;
  std::function<void()> Assigns[] = {
      [&] { F.Grid->TitleParams()->Assign(&Font); },         [&] { F.Grid->FooterParams()->Assign(&Font); },
      [&] { F.Grid->GetIndicatorParams()->Assign(&Font); },  [&] { F.Grid->GetGridLineParams()->Assign(&Font); },
      [&] { F.Grid->GetBackgroundData()->Assign(&Font); },   [&] { F.Grid->GetTreeViewParams()->Assign(&Font); },
      [&] { F.Grid->GetIndicatorTitle()->Assign(&Font); },   [&] { F.Grid->GetPopupMenuParams()->Assign(&Font); },
  };
  // A value other than the default, so the check after the loop would notice if a refused
  // assignment had reset the title parameters.
  F.Grid->TitleParams()->SetVTitleMargin(13);
  for (const auto& A : Assigns) EXPECT_THROW(A(), EConvertError);
  EXPECT_EQ(F.Grid->TitleParams()->GetVTitleMargin(), 13);
}

TEST(DBGridKvParams, MenusOfTheParametersAreForgottenWhenFreed) {
  TParamsFixture F;
  // One menu is used for two properties, so deleting it once tests that both holders are told.
  auto* Menu = new TPopupMenu(F.Form.Form);
  F.Grid->TitleParams()->SetPopupMenu(Menu);
  F.Grid->GetIndicatorTitle()->SetDropdownMenu(Menu);
  EXPECT_EQ(F.Grid->GetIndicatorTitle()->GetDropdownMenu(), Menu);
  // The menu goes while both properties still point to it. Each must be cleared by the
  // notification of its removal, otherwise the getters would return a dangling pointer.
  delete Menu;
  EXPECT_EQ(F.Grid->TitleParams()->GetPopupMenu(), nullptr);
  EXPECT_EQ(F.Grid->GetIndicatorTitle()->GetDropdownMenu(), nullptr);
}

TEST(DBGridKvParams, TitleImagesCarryTheGridsChangeLink) {
  TParamsFixture F;
  auto* A = new TImageList(F.Form.Form);
  auto* B = new TImageList(F.Form.Form);
  // The handles are created up front, so that this does not happen inside one of the measured
  // actions.
  A->GetHandle();
  B->GetHandle();
  // Assigning a list can change the title heights and therefore lays out, whereas a later change
  // inside the list only repaints.
  EXPECT_EQ(F.EffectOf([&] { F.Grid->SetTitleImages(A); }), efLayout);
  EXPECT_EQ(F.EffectOf([&] { A->SetWidth(20); }), efRepaint) << "the first list reports to the grid";
  F.Grid->SetTitleImages(B);
  // The width goes from 20 to 24, a real change, so the missing effect can only mean that the
  // grid's link was taken off the old list.
  EXPECT_EQ(F.EffectOf([&] { A->SetWidth(24); }), efNone) << "the old list no longer does";
  EXPECT_EQ(F.EffectOf([&] { B->SetWidth(24); }), efRepaint);
  // Deleting the list in use must clear the grid's reference to it, just as with a freed menu.
  delete B;
  EXPECT_EQ(F.Grid->GetTitleImages(), nullptr);
}

TEST(DBGridKvParams, TitleCellParamsTakeMultiTitleFromTheColumnsGrid) {
  TDBGridKvFixture F;
  // The same object is initialised three times on purpose, so that a value left over from the
  // previous call would be noticed.
  TDBGridDrawTitleCellParamsKv P;
  P.InitParams(F.Column(1), nullptr);
  EXPECT_EQ(P.GetColumn(), F.Column(1));
  EXPECT_FALSE(P.MultiTitle);
  F.Grid->SetUseMultiTitle(true);
  P.InitParams(F.Column(2), nullptr);
  EXPECT_EQ(P.GetColumn(), F.Column(2));
  EXPECT_TRUE(P.MultiTitle);
  // Without a column there is no grid to ask, so the flag must drop to false although it was true
  // a moment ago and the grid still uses multi-level titles.
  P.InitParams(nullptr, nullptr);
  EXPECT_FALSE(P.MultiTitle);
}

TEST(DBGridKvParams, HighlightTextCopiesItsColumns) {
  TDBGridKvFixture F;
  TColumnsKvList Source;
  Source.Add(F.Column(0));
  Source.Add(F.Column(2));
  TGridHighlightTextParamsKv H;
  H.SetColumnsList(&Source);
  // Emptying the source afterwards separates a copy from a shared list: a shared one would now
  // count 0 and not 2.
  Source.Clear();
  ASSERT_EQ(H.GetColumnsList()->Count(), 2);
  // The cast turns the column into the interface pointer the list hands out, so that like is
  // compared with like.
  EXPECT_EQ(H.GetColumnsList()->GetColumn(1), static_cast<IColumnKv*>(F.Column(2)));
  // Passing null empties the list but leaves the list object in place, so GetColumnsList can still
  // be used afterwards.
  H.SetColumnsList(nullptr);
  EXPECT_EQ(H.GetColumnsList()->Count(), 0);
}

// ---- Column lookup data, title defaults, cell buttons ------------------------------------------------

TEST(DBGridKvParams, LookupValuesAreCachedOnlyOverTheTableInterface) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form;
  auto* Grid = new TCountingDBGridKv(Form.Form);
  Grid->SetParent(Form.Form);
  auto* Plain = new TArrayDataSet(Form.Form);
  auto* Table = new TCountingMemTable(Form.Form);
  // Both data sets get the same fields and records, so their class is the only difference between
  // them. The casts give the braced list a single element type.
  for (TDataSet* DS : {static_cast<TDataSet*>(Plain), static_cast<TDataSet*>(Table)}) {
    AddTestFields(DS);
    DS->Open();
    AddTestRecords(DS);
  }
  auto* PlainSource = new TDataSource(Form.Form);
  auto* TableSource = new TDataSource(Form.Form);
  PlainSource->SetDataSet(Plain);
  TableSource->SetDataSet(Table);
  // Built directly on a new column while the grid has no data source, which covers the first of
  // the three states: no source, a plain data set, and the memory table.
  TDBGridColumnLookupDataKv Lookup(Grid->GetColumns()->Add());
  EXPECT_FALSE(Lookup.GetLookupValuesCached());
  Grid->SetDataSource(PlainSource);
  EXPECT_FALSE(Lookup.GetLookupValuesCached());
  Grid->SetDataSource(TableSource);
  EXPECT_TRUE(Lookup.GetLookupValuesCached());
  // Attaching the sources may already have caused fills, so the record is emptied to leave just
  // what the refresh does.
  Grid->Filled.clear();
  Lookup.RefreshLookupData();
  // The refresh has to go through the grid's FillLookupValues, once and with the lookup object's
  // own column.
  ASSERT_EQ(Grid->Filled.size(), 1u);
  EXPECT_EQ(Grid->Filled[0], Lookup.GetColumn());
}

TEST(DBGridKvParams, TitleDefaultsCopyShowImageAndText) {
  TParamsFixture F;
  TColumnTitleDefValuesKv A(F.Grid->GetColumnDefValues()), B(F.Grid->GetColumnDefValues());
  EXPECT_FALSE(A.GetShowImageAndText());
  // The first write repaints and the same write again does nothing, the same rule the title and
  // footer parameters keep.
  EXPECT_EQ(F.EffectOf([&] { A.SetShowImageAndText(true); }), efRepaint);
  EXPECT_EQ(F.EffectOf([&] { A.SetShowImageAndText(true); }), efNone);
  // A second property is set so that the copy is seen to cover more than ShowImageAndText.
  A.SetEndEllipsis(true);
  B.Assign(&A);
  EXPECT_TRUE(B.GetShowImageAndText());
  EXPECT_TRUE(B.GetEndEllipsis());
  TFont Font;
  EXPECT_THROW(B.Assign(&Font), EConvertError);
}

TEST(DBGridKvParams, CellButtonEventsReachTheHandlersWithTheDataGridsTypes) {
  TDBGridKvFixture F;
  TColumnKv* Column = F.Column(1);
  TDBGridCellButtonsKv Buttons(Column, TDBGridCellButtonKv::StaticClass());
  TDBGridCellButtonKv* Button = Buttons.Add();
  ASSERT_EQ(Buttons.GetCellButton(0), Button);
  TCustomDBGridKv* SeenGrid = nullptr;
  TColumnKv* SeenColumn = nullptr;
  TDBGridCellButtonKv* SeenButton = nullptr;
  std::vector<String> Fired;
  // The handler keeps its arguments and writes false through the reference, so the test can check
  // both what was passed in and that the answer is what GetEnabledState returns.
  Button->SetOnGetEnabledState([&](TCustomDBGridKv* G, TColumnKv* C, TDBGridCellButtonKv* B, bool& Enabled) {
    SeenGrid = G;
    SeenColumn = C;
    SeenButton = B;
    Enabled = false;
  });
  EXPECT_FALSE(Button->GetEnabledState());
  EXPECT_EQ(SeenGrid, F.Grid);
  EXPECT_EQ(SeenColumn, Column);
  EXPECT_EQ(SeenButton, Button);
  // Sets Handled, which the mouse handlers leave alone; the final true therefore comes from the
  // draw handler writing through the reference.
  Button->SetOnDraw([&](TCustomDBGridKv*, TColumnKv*, TDBGridCellButtonKv*, TCanvas*, const TGridCoord&,
                        const TGridCoord&, const TRect&, TCellButtonDrawParamsKv*, bool& Handled) {
    Fired.push_back(L"draw");
    Handled = true;
  });
  Button->SetOnMouseDown([&](TCustomDBGridKv*, TColumnKv*, TDBGridCellButtonKv*, TMouseButton, TShiftState,
                             const TPoint&, TCellButtonMouseParamsKv*, bool&) { Fired.push_back(L"down"); });
  Button->SetOnMouseClick([&](TCustomDBGridKv*, TColumnKv*, TDBGridCellButtonKv*, TMouseButton, TShiftState,
                              const TPoint&, TCellButtonMouseParamsKv*, bool&) { Fired.push_back(L"click"); });
  // The axis grid's cell button fires its own events; each reaches the typed handler.
  TCellButtonKv* Base = Button;
  bool Handled = false;
  // The events are fetched through the base class pointer and called with base class arguments.
  // Each must lead to the handler set on the derived button, with grid, column and button
  // converted to their own types.
  Base->GetOnDraw()(F.Grid, Column, Base, nullptr, TGridCoord{}, TGridCoord{}, TRect(), nullptr, Handled);
  Base->GetOnMouseDown()(F.Grid, Column, Base, mbLeft, {}, TPoint(), nullptr, Handled);
  Base->GetOnMouseClick()(F.Grid, Column, Base, mbLeft, {}, TPoint(), nullptr, Handled);
  EXPECT_TRUE(Handled);
  // The whole list is compared, so a handler that ran twice, ran for the wrong event or did not
  // run would be noticed.
  EXPECT_EQ(Fired, (std::vector<String>{L"draw", L"down", L"click"}));
  // A copy takes the handlers; clearing one clears the axis grid's event too.
  TDBGridCellButtonKv* Copy = Buttons.Add();
  Copy->Assign(Button);
  EXPECT_TRUE(bool(Copy->GetOnMouseClick()));
  // The typed handler and the base event are two views of one setting. After clearing the first,
  // the base event must be empty too, or callers that test it would still call into a handler that
  // is gone.
  Button->SetOnGetEnabledState(nullptr);
  EXPECT_FALSE(bool(Base->GetOnGetEnabledState()));
}
