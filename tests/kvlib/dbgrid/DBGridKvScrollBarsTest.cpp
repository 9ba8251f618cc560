/*
 * Drives a search-panel grid through its public settings and checks what its two scroll bars, the
 * extra panel of the horizontal one and the search panel control do in response. Each test, and
 * each row of a case table, builds its own fixture, so no setting carries over from one case to
 * the next. The size and placement tests are tables whose expected values are partly computed at
 * run time from system metrics or the grid's client width. The streaming test writes one grid and
 * reads the result into a second one.
 */
#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"
#include "tests/kvlib/dbgrid/DBGridKvSearchPanelTestUtil.h"

using namespace dbgridtest;

namespace {

TEST(DBGridKvScrollBars, TheGridsBarsAreTheDataGridsSettings) {
  TSearchGridFixture S;
  THorzDBGridKvScrollBar* H = S.Grid()->GetHorzScrollBar();
  TVertDBGridKvScrollBar* V = S.Grid()->GetVertScrollBar();
  // Going through TObject* makes the check rest on the object's runtime class, not on the getter's
  // declared return type.
  ASSERT_TRUE(Is<THorzDBGridKvScrollBar>(static_cast<TObject*>(H)));
  ASSERT_TRUE(Is<TVertDBGridKvScrollBar>(static_cast<TObject*>(V)));
  EXPECT_TRUE(H->GetSmoothStep());
  EXPECT_FALSE(V->GetSmoothStep());
  EXPECT_FALSE(H->GetExtraPanel()->GetVisible());
  EXPECT_FALSE(S.Grid()->ScrollBarPanel());
  // Height on the horizontal bar and Width on the vertical one are both read back through the
  // common Size.
  H->SetHeight(12);
  V->SetWidth(9);
  EXPECT_EQ(H->GetSize(), 12);
  EXPECT_EQ(V->GetSize(), 9);
}

TEST(DBGridKvScrollBars, TheExtraPanelShowsTheBarWhateverItsMode) {
  TSearchGridFixture S;
  THorzDBGridKvScrollBar* H = S.Grid()->GetHorzScrollBar();
  // Never-show mode hides the bar first, so the later true can come only from the extra panel.
  H->SetVisibleMode(sbNeverShowKv);
  EXPECT_FALSE(H->CalcScrollBarVisible());
  H->GetExtraPanel()->SetVisible(true);
  EXPECT_TRUE(H->CalcScrollBarVisible());
  EXPECT_TRUE(H->ScrollBarPanel());
  EXPECT_TRUE(S.Grid()->ScrollBarPanel());
  EXPECT_FALSE(S.Grid()->GetVertScrollBar()->ScrollBarPanel());
}

// Zero in VertWidth or HorzHeight leaves that size unset. Besides -1, Expected may be -2, which
// stands for the bar's own ActualSize.
struct TBoxCase {
  const char* Name;
  bool ExtraPanel;
  Integer VertWidth, HorzHeight;
  Integer Expected;  // -1: the system's scroll-bar height
};

TEST(DBGridKvScrollBars, TheHorizontalBoxKeepsToTheVerticalWidthOrTheSystemHeight) {
  const Integer System = GetSystemMetrics(SM_CYHSCROLL);
  const TBoxCase Cases[] = {
      {"navigator and a narrow vertical bar", true, 10, 40, 10},
      {"navigator, vertical bar of the standard size", true, 0, 40, -1},
      {"no navigator, a narrow vertical bar", false, 10, 40, 10},
      {"no navigator, a wider vertical bar", false, 60, 40, 40},
      {"no sizes at all", false, 0, 0, -2},
  };
  for (const TBoxCase& C : Cases) {
    TSearchGridFixture S;
    THorzDBGridKvScrollBar* H = S.Grid()->GetHorzScrollBar();
    H->GetExtraPanel()->SetVisible(C.ExtraPanel);
    S.Grid()->GetVertScrollBar()->SetWidth(C.VertWidth);
    H->SetHeight(C.HorzHeight);
    // The -1 case takes the smaller of the bar's actual size and the system height, so a bar
    // thinner than the system's is not exceeded. Plain numbers are used as they are: width 60 with
    // height 40 expects 40, width 10 with height 40 expects 10.
    const Integer Expected = C.Expected == -1 ? std::min(H->ActualSize(), System)
                             : C.Expected == -2 ? H->ActualSize()
                                                : C.Expected;
    EXPECT_EQ(H->ActualScrollBarBoxSize(), Expected) << C.Name;
    EXPECT_LE(H->ActualScrollBarBoxSize(), std::max(H->ActualSize(), C.VertWidth)) << C.Name;
  }
}

TEST(DBGridKvScrollBars, TheSettersCopyAndTheSettingsStreamWithTheGrid) {
  TMemoryStream Stream;
  String Text;
  {
    TSearchGridFixture S;
    TGridSearchPanelFactoryScope Factory;
    TDBGridKvFixture Other;
    THorzDBGridKvScrollBar* Source = Other.Grid->GetHorzScrollBar();
    // Smooth step starts on and the extra panel starts hidden, so both values differ from a new
    // grid's and must really travel through the copy and the stream.
    Source->SetHeight(14);
    Source->GetExtraPanel()->SetVisible(true);
    Source->SetSmoothStep(false);
    THorzDBGridKvScrollBar* Own = S.Grid()->GetHorzScrollBar();
    S.Grid()->SetHorzScrollBar(Source);
    // Source belongs to the other grid, which is destroyed at the end of this block; the grid must
    // keep its own object and take over only the values.
    EXPECT_EQ(S.Grid()->GetHorzScrollBar(), Own) << "copied, not taken over";
    EXPECT_EQ(Own->GetHeight(), 14);
    EXPECT_TRUE(Own->GetExtraPanel()->GetVisible());
    S.Grid()->GetVertScrollBar()->SetWidth(11);
    S.Grid()->GetVertScrollBar()->SetVisibleMode(sbAlwaysShowKv);
    Stream.WriteComponent(S.Grid());
    Text = StreamText(S.Grid());
  }
  // The search text has no Horz or Vert prefix, so it covers both bars.
  EXPECT_EQ(Text.find(L"ScrollBar.Size"), String::npos) << "Height and Width are written, not Size: " << Text;
  EXPECT_NE(Text.find(L"HorzScrollBar.Height = 14"), String::npos) << Text;
  EXPECT_NE(Text.find(L"VertScrollBar.Width = 11"), String::npos) << Text;
  // Writing left the position at the end; reading starts from the current position.
  Stream.SetPosition(0);
  TSearchGridFixture G;
  Stream.ReadComponent(G.Grid());
  THorzDBGridKvScrollBar* H = G.Grid()->GetHorzScrollBar();
  EXPECT_EQ(H->GetHeight(), 14);
  EXPECT_TRUE(H->GetExtraPanel()->GetVisible());
  EXPECT_FALSE(H->GetSmoothStep());
  EXPECT_EQ(G.Grid()->GetVertScrollBar()->GetWidth(), 11);
  EXPECT_EQ(G.Grid()->GetVertScrollBar()->GetVisibleMode(), sbAlwaysShowKv);
}

TEST(DBGridKvScrollBars, TheNavigatorsButtonGoesToTheEvent) {
  TSearchGridFixture S;
  bool Processed = false;
  // Starts as a different button from the one sent, so the final comparison fails unless the
  // handler received nbLastKv.
  TNavigateBtnKv Seen = nbFirstKv;
  // With no handler assigned the flag stays as the caller set it.
  S.Grid()->NavigatorPanelButtonClick(nbLastKv, Processed);
  EXPECT_FALSE(Processed);
  S.Grid()->SetOnNavigatorPanelButtonClick([&](TObject*, TNavigateBtnKv Button, bool& P) {
    Seen = Button;
    P = true;
  });
  S.Grid()->NavigatorPanelButtonClick(nbLastKv, Processed);
  EXPECT_TRUE(Processed);
  EXPECT_EQ(Seen, nbLastKv);
}

// Shown is true only for an enabled panel at the grid top; the other rows expect an invisible
// control with empty bounds that is still parented to the grid.
struct TPlaceCase {
  const char* Name;
  bool Enabled;
  TSearchPanelLocationKv Location;
  bool Shown;
};

TEST(DBGridKvScrollBars, TheSearchPanelControlSitsWhereTheSettingsSay) {
  const TPlaceCase Cases[] = {
      {"hidden", false, splGridTopKv, false},
      {"at the grid top", true, splGridTopKv, true},
      {"outside the grid", true, splExternal, false},
      {"in the cell", true, splCellInplaceKv, false},
  };
  for (const TPlaceCase& C : Cases) {
    TSearchGridFixture S;
    S.Settings()->SetLocation(C.Location);
    S.Settings()->SetEnabled(C.Enabled);
    TSearchPanelControlKv* Control = S.Control();
    EXPECT_EQ(Control->GetVisible(), C.Shown) << C.Name;
    EXPECT_EQ(Control->GetParent(), S.Grid()) << C.Name;
    if (!C.Shown) {
      EXPECT_EQ(Control->GetBoundsRect(), TRect(0, 0, 0, 0)) << C.Name;
      continue;
    }
    TGridScrollBarPanelControlKv* Vert = S.Grid()->GetVertScrollBarPanelControl();
    // The vertical bar's panel control may be null or hidden, and then the strip spans the whole
    // client width. With a client width of 300 and a visible control 17 wide, the strip ends at
    // 283.
    const Integer VertWidth = Vert && Vert->GetVisible() ? Vert->GetWidth() : 0;
    EXPECT_EQ(Control->GetBoundsRect(),
              TRect(0, 0, S.Grid()->GetClientWidth() - VertWidth, Control->CalcAutoHeight()))
        << C.Name;
    EXPECT_EQ(Control->GetLocation(), splGridTopKv) << C.Name;
    EXPECT_EQ(Control->GetFindEditor()->GetFont()->GetName(), S.Grid()->GetFont()->GetName()) << C.Name;
  }
}

TEST(DBGridKvScrollBars, ASearchPanelThatGoesLeavesTheControlWithEmptyBounds) {
  TSearchGridFixture S;
  S.Settings()->SetEnabled(true);
  ASSERT_TRUE(S.Control()->GetVisible());
  // Disabling must also clear the bounds, not just the visibility.
  S.Settings()->SetEnabled(false);
  EXPECT_FALSE(S.Control()->GetVisible());
  EXPECT_EQ(S.Control()->GetBoundsRect(), TRect(0, 0, 0, 0));
  // Shown again, it takes the strip again.
  S.Settings()->SetEnabled(true);
  EXPECT_TRUE(S.Control()->GetVisible());
  EXPECT_EQ(S.Control()->GetHeight(), S.Control()->CalcAutoHeight());
}

}  // namespace
