// The list box: the filter and its two index spaces, selection under a filter, the empty list,
// the locale's case rules, and an oracle run of random filters over random items.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/grids/GridsKv.h"

namespace {

// A list box of 200 x 160 pixels on a form of its own, its window made, rows 16 pixels high.
struct TListOnForm {
  // Declared ahead of List because members are built in declaration order and the list's
  // constructor takes Form.Form as its owner.
  ctltest::TFormHolder Form{300, 300};
  TCustomListboxKv* List;
  explicit TListOnForm(std::initializer_list<const wchar_t*> Items = {}) : List(new TCustomListboxKv(Form.Form)) {
    List->SetBounds(0, 0, 200, 160);
    List->SetParent(Form.Form);
    List->SetItemHeight(16);
    // The items go in before HandleNeeded makes the window, so the window starts with a filled
    // list.
    for (const wchar_t* S : Items) List->GetItems()->Add(S);
    List->HandleNeeded();
  }
  TCustomListboxKv* operator->() const { return List; }
};

// GetItemText is asked by visible index, so under a filter entry 0 is the first match and not item
// 0 of the data. The result keeps the order of the rows.
std::vector<String> VisibleTexts(TCustomListboxKv* L) {
  std::vector<String> R;
  for (Integer V = 0; V < L->GetVisibleCount(); ++V) {
    String S;
    L->GetItemText(V, S);
    R.push_back(S);
  }
  return R;
}

struct TFilterCase {
  const wchar_t* Filter;
  TLSAutoFilterTypeKv Type;
  bool CaseInsensitive;
  std::vector<String> Visible;
  // A data index: 2 while Banana passes the filter, -1 once the filter hides it and the selection
  // is lost.
  Integer ItemIndex;         // Banana selected before the filter
  // The same selection counted among the visible rows: with "an" only Banana is left, so data
  // index 2 becomes visible index 0.
  Integer ItemVisibleIndex;
};

TEST(ListboxFilter, KeepsMatchingItemsAndTheSelectionWhenItStaysVisible) {
  const TFilterCase Cases[] = {
      {L"an", lsftContainsKv, true, {L"Banana"}, 2, 0},
      {L"ap", lsftBeginsWithKv, true, {L"Apple", L"apricot"}, -1, -1},
      {L"ap", lsftBeginsWithKv, false, {L"apricot"}, -1, -1},
      {L"AN", lsftContainsKv, false, {}, -1, -1},
      {L"NAN", lsftContainsKv, true, {L"Banana"}, 2, 0},
      {L"", lsftContainsKv, true, {L"Apple", L"apricot", L"Banana"}, 2, 2},
  };
  for (const TFilterCase& C : Cases) {
    SCOPED_TRACE(String(C.Filter));
    // A new list for each case, since a filter that hides Banana drops the selection and would
    // spoil the start of the next case.
    TListOnForm L{L"Apple", L"apricot", L"Banana"};
    L->SetItemIndex(2);
    ASSERT_EQ(L->GetItemIndex(), 2);
    L->ApplyFilter(C.Filter, C.Type, C.CaseInsensitive);
    EXPECT_EQ(VisibleTexts(L.List), C.Visible);
    // The grid keeps one row even when nothing matches: "AN" with case leaves no visible item but
    // a row count of 1.
    EXPECT_EQ(L->GetRowCount(), std::max<Integer>(1, Integer(C.Visible.size())));
    EXPECT_EQ(L->GetItemIndex(), C.ItemIndex);
    EXPECT_EQ(L->GetItemVisibleIndex(), C.ItemVisibleIndex);
  }
}

TEST(ListboxFilter, MapsBetweenDataAndVisibleIndexes) {
  TListOnForm L{L"Apple", L"apricot", L"Banana", L"grape"};
  L->ApplyFilter(L"ap", lsftContainsKv, true);  // Apple, apricot, grape
  // Banana (2) is hidden and maps to -1, which moves grape from 3 to 2. Indexes outside the data,
  // negative or past the end, give -1 as well instead of failing.
  const std::pair<Integer, Integer> DataToVisible[] = {{0, 0}, {1, 1}, {2, -1}, {3, 2}, {-1, -1}, {4, -1}, {-7, -1}};
  for (auto [D, V] : DataToVisible) EXPECT_EQ(L->DataIndexToVisibleIndex(D), V) << D;
  // The way back: visible 2 is grape, data index 3. Visible 3 is already past the three matches
  // and gives -1.
  const std::pair<Integer, Integer> VisibleToData[] = {{0, 0}, {1, 1}, {2, 3}, {3, -1}, {-1, -1}};
  for (auto [V, D] : VisibleToData) EXPECT_EQ(L->VisibleIndexToDataIndex(V), D) << V;
}

TEST(ListboxFilter, NamingAHiddenItemSelectsNothing) {
  TListOnForm L{L"Apple", L"apricot", L"Banana"};
  L->ApplyFilter(L"ap", lsftBeginsWithKv, true);
  L->SetItemIndex(1);
  EXPECT_EQ(L->GetItemIndex(), 1);
  // SetItemIndex takes a data index, filter or not. Naming a hidden item does not leave apricot
  // selected, it clears the selection.
  L->SetItemIndex(2);  // Banana is hidden
  EXPECT_EQ(L->GetItemIndex(), -1);
  EXPECT_EQ(L->GetItemVisibleIndex(), -1);
}

TEST(ListboxFilter, ClearFilterWithoutAFilterChangesNothing) {
  TListOnForm L{L"Apple", L"apricot", L"Banana"};
  L->SetItemIndex(1);
  L->ClearFilter();
  EXPECT_EQ(L->GetItemIndex(), 1);
  EXPECT_EQ(L->GetVisibleCount(), 3);
  // With a filter it shows everything again and keeps the selected item.
  L->ApplyFilter(L"ap", lsftBeginsWithKv, true);
  // Item 1 passes the filter, so its selection lasts through both the filtering and the clearing.
  L->ClearFilter();
  EXPECT_EQ(L->GetVisibleCount(), 3);
  EXPECT_EQ(L->GetItemIndex(), 1);
  // Clearing puts the case flag back to False but leaves the type of the last filter in place.
  EXPECT_EQ(L->GetFilterType(), lsftBeginsWithKv);
  EXPECT_FALSE(L->GetFilterCaseInsensitive());
}

TEST(ListboxFilter, FollowsChangesOfTheItems) {
  TListOnForm L{L"Apple", L"apricot", L"Banana"};
  L->ApplyFilter(L"AP", lsftBeginsWithKv, true);
  // The filter stays in force while the items change: apex matches and gets a row, and Apple loses
  // its row when Cherry replaces it. The rows keep the data order, so apricot (1) stands before
  // apex (3).
  L->GetItems()->Add(L"apex");
  L->GetItems()->SetStrings(0, L"Cherry");
  EXPECT_EQ(VisibleTexts(L.List), (std::vector<String>{L"apricot", L"apex"}));
  EXPECT_EQ(L->GetRowCount(), 2);
}

// The user's case pairs (TextCaseKv): under a Turkish user ı with I and i with İ, under another i
// with I, ı and İ standing alone.
TEST(ListboxFilter, TurkishLettersMatchAsTheUsersLocaleCases) {
  TListOnForm L{L"ılık", L"ilik", L"Irmak", L"İnce"};
  // The user's locale picks the column of expectations, so one run checks either the Turkish
  // results or the others, not both.
  const bool Turkish = SysLocale.PriLangID == 0x1F;
  struct {
    const wchar_t* Filter;
    std::vector<String> Turkish, Other;
  } const Cases[] = {
      {L"IL", {L"ılık"}, {L"ilik"}},
      {L"il", {L"ilik"}, {L"ilik"}},
      {L"in", {L"İnce"}, {}},
      {L"ır", {L"Irmak"}, {}},
      {L"ıL", {L"ılık"}, {L"ılık"}},
  };
  for (const auto& C : Cases) {
    L->ApplyFilter(C.Filter, lsftBeginsWithKv, true);
    EXPECT_EQ(VisibleTexts(L.List), Turkish ? C.Turkish : C.Other) << String(C.Filter);
  }
}

TEST(ListboxFilter, RandomFiltersAgreeWithATestOfEveryItem) {
  // The fixed seed gives the same numbers on every run, so a failing round can be repeated.
  std::mt19937 Rng(1207);
  // Besides the i letters it holds a surrogate pair, a soft hyphen, a combining dot and a sharp s.
  // Letters are drawn one code unit at a time, so a text can also hold half of a pair.
  const wchar_t Alphabet[] = L"aAbBiIıİ ş\xD83D\xDE00\u00AD\u0307\u00DF-";
  auto RandomText = [&](Integer MaxLen) {
    String S;
    // The length runs from 0 to MaxLen, so empty items and empty filters occur too. The 1 taken
    // from the size keeps the closing null out of the draw.
    for (Integer N = Integer(Rng() % (MaxLen + 1)); N > 0; --N) S += Alphabet[Rng() % (std::size(Alphabet) - 1)];
    return S;
  };
  TListOnForm L;
  for (Integer I = 0; I < 300; ++I) L->GetItems()->Add(RandomText(6));
  for (Integer Round = 0; Round < 200; ++Round) {
    // The item changes while the filter of the round before is still applied; in round 0 there is
    // none yet.
    if (Round % 20 == 0) L->GetItems()->SetStrings(Integer(Rng() % 300), RandomText(6));
    String F = RandomText(3);
    auto Type = Rng() % 2 ? lsftBeginsWithKv : lsftContainsKv;
    bool Ci = Rng() % 2;
    L->ApplyFilter(F, Type, Ci);
    // The number of hits before item D, which is also the visible index the next hit must have.
    Integer V = 0;
    for (Integer D = 0; D < L->GetItems()->GetCount(); ++D) {
      // An empty filter counts as a hit before any search is made. With case, rfind from position
      // 0 can match only at the start, while find looks through the whole item.
      String S = L->GetItems()->GetStrings(D);
      // Without case the long way, a run of the item the comparison without case takes for the
      // filter (the list takes most items through their capitals).
      bool Hit = F.empty() || (Ci ? TTextPartKv(F).Search(S.data(), S.size(), Type == lsftBeginsWithKv ? 1 : 0, nullptr) >= 0
                                  : Type == lsftBeginsWithKv ? S.rfind(F, 0) == 0 : S.find(F) != String::npos);
      // ASSERT rather than EXPECT: after one wrong item the later ones would be off as well and
      // only repeat the failure.
      ASSERT_EQ(L->DataIndexToVisibleIndex(D), Hit ? V : -1) << "round " << Round << " item " << D;
      if (Hit) {
        ASSERT_EQ(L->VisibleIndexToDataIndex(V++), D);
      }
    }
    // Catches visible rows beyond the last hit, which the loop over the data would not meet.
    ASSERT_EQ(L->GetVisibleCount(), V);
  }
}

TEST(Listbox, AnEmptyListShowsOneBlankRowAndDownDoesNothing) {
  TListOnForm L;
  EXPECT_EQ(L->GetRowCount(), 1);
  EXPECT_EQ(L->GetItemIndex(), -1);
  L->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(L->GetItemIndex(), -1);
  EXPECT_EQ(L->GetItemVisibleIndex(), -1);
  L->SetItemVisibleIndex(0);  // no item there
  EXPECT_EQ(L->GetItemVisibleIndex(), -1);
  // Nothing is compared here; painting the blank row, which has no item behind it, just has to get
  // through.
  L->Repaint();
}

TEST(Listbox, DownSelectsTheFirstRowWhenNothingIsSelected) {
  TListOnForm L{L"one", L"two", L"three"};
  EXPECT_EQ(L->GetItemIndex(), -1);
  L->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(L->GetItemIndex(), 0);
  L->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(L->GetItemIndex(), 1);
  L->SetItemIndex(-1);
  EXPECT_EQ(L->GetItemIndex(), -1);
  // The grid's current row is 0 although nothing is selected, so GetRow cannot tell whether an
  // item is selected. That is also why the first Down goes to item 0 and not to 1.
  EXPECT_EQ(L->GetRow(), 0);
  L->SetItemIndex(7);  // out of range: ignored
  EXPECT_EQ(L->GetItemIndex(), -1);
}

TEST(Listbox, ItemsUnderAPointAndClampedToTheList) {
  TListOnForm L{L"a", L"b", L"c"};
  L->ApplyFilter(L"", lsftContainsKv, false);
  struct {
    // AtPos is -1 for a point outside the rows. Strict pulls a point outside the client to the
    // nearest row, so y -30 gives 0 and x 900 at y 20 gives 20 / 16 = 1. At y 100 the point is
    // inside the client but below the rows, which end at 48, so both give -1.
    Integer X, Y, AtPos, Strict;
  } const Cases[] = {
      {5, 5, 0, 0}, {5, 20, 1, 1}, {5, 40, 2, 2}, {5, 100, -1, -1}, {5, -30, -1, 0}, {900, 20, -1, 1},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(L->ItemAtPos(TPoint(C.X, C.Y), true), C.AtPos) << C.X << "," << C.Y;
    EXPECT_EQ(L->StrictIndexToClient(C.X, C.Y), C.Strict) << C.X << "," << C.Y;
  }
  // Below the list the last row's item answers (the client ends past the three rows here).
  L->SetBounds(0, 0, 200, 48);
  EXPECT_EQ(L->StrictIndexToClient(5, 500), 2);
}

TEST(Listbox, CountIsSetOnlyOnAVirtualList) {
  TListOnForm L{L"a"};
  String Message;
  try {
    L->SetCount(5);
  } catch (const Exception& E) {
    Message = E.Message();
  }
  EXPECT_EQ(Message, L"Can't assign Count when list is not virtual");
  // The refused call has left the count as it was.
  EXPECT_EQ(L->GetCount(), 1);
  L->SetVirtualItems(true);
  L->SetCount(5);
  EXPECT_EQ(L->GetCount(), 5);
}

TEST(Listbox, TheOneColumnFillsTheCellArea) {
  TListOnForm L{L"a", L"b"};
  L->SetBounds(0, 0, 150, 100);
  EXPECT_EQ(L->GetColCount(), 1);
  // Read after the resize, so the column has to follow the new width and not keep the one it was
  // made with.
  EXPECT_EQ(L->GetColWidths(0), L->GetGridClientWidth());
}

// Item objects: the list hands keys and drawing to the object of the item.
class TRecordingItem : public TCustomListboxItemKv {
 public:
  // Not owned: the log has to outlive the item.
  std::vector<String>* Log;
  explicit TRecordingItem(std::vector<String>* ALog) : Log(ALog) {}
  void GetDisplayText(TCustomListboxKv*, Integer ItemIndex, String& Text) override {
    // The text is built from the index passed in, which sets it apart from the string stored in
    // the list.
    Text = L"item " + IntToStr(ItemIndex);
  }
  void KeyPress(TCustomListboxKv*, Integer ItemIndex, Char& Key, TShiftState, bool&) override {
    Log->push_back(L"key " + String(1, Key) + L" on " + IntToStr(ItemIndex));
  }
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override {
    Log->push_back(L"draw " + IntToStr(ItemIndex));
    TCustomListboxItemKv::DrawItem(Sender, ItemIndex, State, ARect);
  }
};

TEST(Listbox, ItemObjectsAnswerForTheirItemsOnlyWhenUsed) {
  // Log, item and list are declared in this order so that they go in reverse: the list, which
  // holds the item's address, is destroyed first.
  std::vector<String> Log;
  TRecordingItem Item(&Log);
  TListOnForm L{L"plain"};
  L->GetItems()->AddObject(L"special", &Item);
  String Text;
  L->GetItemText(1, Text);
  EXPECT_EQ(Text, L"special");
  L->SetUseItemObjects(true);
  L->GetItemText(1, Text);
  EXPECT_EQ(Text, L"item 1");
  L->SetItemIndex(1);
  L->Perform(WM_CHAR, L'x', 0);
  L->SetItemIndex(0);
  // Item 0 was added without an object, so this key must leave no entry in the log.
  L->Perform(WM_CHAR, L'y', 0);
  // How often the list paints is not what is tested, so the draw entries are taken out and only
  // the keys are compared.
  Log.erase(std::remove_if(Log.begin(), Log.end(), [](const String& S) { return S.rfind(L"draw", 0) == 0; }),
            Log.end());
  EXPECT_EQ(Log, (std::vector<String>{L"key x on 1"}));
  L->Repaint();
}

}  // namespace

TEST(Listbox, WithoutAFilterTheRowsFollowTheItemsAtTheItemHeight) {
  TListOnForm L{L"a", L"b", L"c", L"d", L"e"};
  // Each step changes the items or the heights; afterwards every item is its own row, at the
  // height the list gives its rows.
  struct {
    const char* What;
    std::function<void()> Step;
    // What must hold after the step. The steps share one list and build on each other: 5 items
    // become 6, 3, 5, 6, 2, 2 and 4.
    Integer Count, Height;
  } const Steps[] = {
      {"a row's height set by a caller, then an item added",
       [&] {
         // The height of 40 does not last: adding an item brings row 2 back to 16.
         L->SetRowHeights(2, 40);
         L->GetItems()->Add(L"f");
       },
       6, 16},
      {"items deleted",
       [&] {
         // From the end down, since deleting item 3 first would shift the ones behind it.
         for (Integer I = 5; I >= 3; --I) L->GetItems()->Delete(I);
       },
       3, 16},
      {"items added again",
       [&] {
         L->GetItems()->Add(L"x");
         L->GetItems()->Add(L"y");
       },
       5, 16},
      {"a filter applied and cleared, then an item added",
       [&] {
         // Takes the list from five rows to one and back to five before z is added.
         L->ApplyFilter(L"x", lsftContainsKv, false);
         L->ClearFilter();
         L->GetItems()->Add(L"z");
       },
       6, 16},
      {"the first row's height set, then the items cleared and two added",
       [&] {
         // A cleared list still keeps one blank row, so the height of 3 could linger on it; p must
         // come out at 16 all the same.
         L->SetRowHeights(0, 3);
         L->GetItems()->Clear();
         L->GetItems()->Add(L"p");
         L->GetItems()->Add(L"q");
       },
       2, 16},
      {"a new item height", [&] { L->SetItemHeight(20); }, 2, 20},
      {"more items at the new height",
       [&] {
         // Rows made after the change must take 20, not the 16 the list started with.
         L->GetItems()->Add(L"r");
         L->GetItems()->Add(L"s");
       },
       4, 20},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.What);
    S.Step();
    // A wrong count ends the test, because the later steps start from this one's result.
    ASSERT_EQ(L->GetVisibleCount(), S.Count);
    ASSERT_EQ(L->GetRowCount(), S.Count);
    for (Integer I = 0; I < S.Count; ++I) {
      EXPECT_EQ(L->VisibleIndexToDataIndex(I), I);
      EXPECT_EQ(L->DataIndexToVisibleIndex(I), I);
      EXPECT_EQ(L->GetRowHeights(I), S.Height) << "row " << I;
    }
    // The first index past the items has no row, so no row is left over from a longer list.
    EXPECT_EQ(L->DataIndexToVisibleIndex(S.Count), -1);
  }
}
