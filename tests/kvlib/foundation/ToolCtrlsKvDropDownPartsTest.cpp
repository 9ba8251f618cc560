// The special row (cells text, owner defaults, key location), the MRU list (adding, limit,
// prefix filtering) and the size grip (resizing its host within the work area through posted
// mouse input, its window region per corner).

#include "kvlib/foundation/toolctrls/DropDownParts.h"

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/ButtonsKvTestUtil.h"
#include "tests/kvlib/foundation/FoundationTestUtil.h"

using namespace ctltest;

using namespace kvfoundationtest;

namespace {

// Takes the count from the string list but each text from GetCellText, so the two views of the
// cells have to agree.
std::vector<String> Cells(TSpecRowKv& Row) {
  std::vector<String> R;
  for (Integer I = 0; I < Row.GetCellsStrings()->GetCount(); ++I) R.push_back(Row.GetCellText(I));
  return R;
}

// A separator inside quotes is text and a doubled quote stands for one quote. A tab separates as a
// semicolon does, a plain space does not. A line break after a semicolon adds no cell, nor does a
// semicolon at the end: "a;\r\nb;" gives a and b. Blanks before the first cell are dropped, while
// those after a semicolon stay, as in " d".
TEST(SpecRow, CellsTextSplitsAtSemicolonsOutsideQuotes) {
  struct {
    String Text;
    std::vector<String> Expected;
  } Cases[] = {
      {L"\"a;b\";c; d", {L"a;b", L"c", L" d"}},
      {L"  Hiçbiri", {L"Hiçbiri"}},
      {L"\"say \"\"yes\"\"\";x", {L"say \"yes\"", L"x"}},
      {L"a;\r\nb;", {L"a", L"b"}},
      {L"a b;c\td", {L"a b", L"c", L"d"}},
      {L"", {}},
  };
  for (auto& C : Cases) {
    TSpecRowKv Row(nullptr);
    Row.SetCellsText(C.Text);
    EXPECT_EQ(Cells(Row), C.Expected) << C.Text;
  }
  TSpecRowKv Row(nullptr);
  Row.SetCellsText(L"a;b");
  // An index past the end or below zero reads as an empty text and raises nothing.
  EXPECT_EQ(Row.GetCellText(2), L"");
  EXPECT_EQ(Row.GetCellText(-1), L"");
}

TEST(SpecRow, LocatesItsKeyOnlyWhileVisible) {
  TSpecRowKv Row(nullptr);
  EXPECT_TRUE(VarIsEmptyParam(Row.GetValue()));
  EXPECT_EQ(Row.GetShortCut(), TextToShortCut(L"Alt+Del"));
  EXPECT_TRUE(Row.GetShowIfNotInKeyList());
  Row.SetValue(VarArrayOf({1, String(L"A")}));
  // The key already matches here; only the row being invisible makes the answer false, as the same
  // call after SetVisible shows.
  EXPECT_FALSE(Row.LocateKey(VarArrayOf({1, String(L"A")}))) << "invisible";
  Row.SetVisible(true);
  EXPECT_TRUE(Row.LocateKey(VarArrayOf({1, String(L"A")})));
  EXPECT_FALSE(Row.LocateKey(VarArrayOf({1, String(L"B")})));
  // A single value does not match a key of two parts, even though it equals the first of them.
  EXPECT_FALSE(Row.LocateKey(1));
  Row.SetValue(EmptyParam);
  // EmptyParam is a key like others once assigned, and Null is not taken for it.
  EXPECT_TRUE(Row.LocateKey(EmptyParam));
  EXPECT_FALSE(Row.LocateKey(Null));
}

TEST(SpecRow, ColourAndFontAreTheOwnersUntilAssigned) {
  TFormHolder F;
  auto* Owner = new TCustomControl(F.Form);
  Owner->SetParent(F.Form);
  Owner->SetColor(clYellow);
  Owner->GetFont()->SetName(L"Tahoma");
  Owner->GetFont()->SetSize(14);
  TSpecRowKv Row(Owner);
  EXPECT_EQ(Row.GetColor(), clYellow);
  EXPECT_EQ(Row.GetFont()->GetSize(), 14);
  EXPECT_FALSE(Row.IsColorStored());
  EXPECT_FALSE(Row.IsFontStored());
  // The owner changes after the row has already been read, so a colour or font copied at creation
  // or at the first read would fail here.
  Owner->SetColor(clAqua);
  Owner->GetFont()->SetSize(9);
  EXPECT_EQ(Row.GetColor(), clAqua);
  EXPECT_EQ(Row.GetFont()->GetSize(), 9);
  EXPECT_FALSE(Row.IsFontStored()) << "following the owner is not an assignment";
  Row.SetColor(clRed);
  // The size is set on the font object itself, without a setter of the row, so the row has to
  // notice changes made inside its font. From then on the owner's font no longer reaches it.
  Row.GetFont()->SetSize(20);
  EXPECT_TRUE(Row.IsColorStored());
  EXPECT_TRUE(Row.IsFontStored());
  Owner->SetColor(clBlue);
  Owner->GetFont()->SetSize(8);
  EXPECT_EQ(Row.GetColor(), clRed);
  EXPECT_EQ(Row.GetFont()->GetSize(), 20);
}

TEST(SpecRow, ChangesAreReportedOnceOutsideAnUpdateBracket) {
  TSpecRowKv Row(nullptr), Copy(nullptr);
  Integer Changes = 0;
  Copy.SetOnChanged([&](TObject*) { ++Changes; });
  Row.SetCellsText(L"Yok");
  Row.SetValue(0);
  Row.SetVisible(true);
  Row.SetShowIfNotInKeyList(false);
  Row.SetColor(clLime);
  // Assign carries over five changed properties, the text, value, two flags and colour, yet the
  // handler runs once.
  Copy.Assign(&Row);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Copy.GetCellsText(), L"Yok");
  EXPECT_EQ(Copy.GetValue().AsInteger(), 0);
  EXPECT_TRUE(Copy.GetVisible());
  EXPECT_FALSE(Copy.GetShowIfNotInKeyList());
  EXPECT_EQ(Copy.GetColor(), clLime);
  EXPECT_FALSE(Copy.IsFontStored()) << "an unassigned font is not copied";
  Changes = 0;
  Copy.SetVisible(true);  // the same value
  EXPECT_EQ(Changes, 0);
  Copy.SetValue(Variant(1));
  EXPECT_EQ(Changes, 1);
}

std::vector<String> Lines(TStrings* S) {
  std::vector<String> R;
  for (Integer I = 0; I < S->GetCount(); ++I) R.push_back(S->GetStrings(I));
  return R;
}

TEST(MRUList, AddMovesAKnownTextToTheEndAndKeepsTheLimit) {
  TMRUListKv L(nullptr);
  EXPECT_EQ(L.GetLimit(), 100);
  EXPECT_EQ(L.GetRows(), 7);
  EXPECT_TRUE(L.GetAutoAdd());
  // The items are put in directly, which fixes their order before Add is tried; abc then has to
  // move from the middle to the end.
  L.GetItems()->Add(L"x");
  L.GetItems()->Add(L"abc");
  L.GetItems()->Add(L"y");
  L.Add(L"abc");
  EXPECT_EQ(Lines(L.GetItems()), (std::vector<String>{L"x", L"y", L"abc"}));
  // The stored spelling stays: ABC matches abc, which is already last, and does not replace it.
  L.Add(L"ABC");
  EXPECT_EQ(Lines(L.GetItems()), (std::vector<String>{L"x", L"y", L"abc"})) << "found ignoring case";
  L.Add(L"   ");
  L.Add(L"");
  EXPECT_EQ(L.GetItems()->GetCount(), 3);
  // With case respected, ABC no longer matches abc and becomes an entry of its own.
  L.SetCaseSensitive(true);
  L.Add(L"ABC");
  EXPECT_EQ(Lines(L.GetItems()), (std::vector<String>{L"x", L"y", L"abc", L"ABC"}));
  L.Add(L" z ");
  EXPECT_EQ(L.GetItems()->GetStrings(4), L" z ") << "kept as given";

  // A hundred texts, t0 to t99, fill the default limit exactly; t100 then pushes out t0, the
  // oldest, from the front.
  TMRUListKv Full(nullptr);
  for (Integer I = 0; I < 100; ++I) Full.Add(L"t" + IntToStr(I));
  Full.Add(L"t100");
  EXPECT_EQ(Full.GetItems()->GetCount(), 100);
  EXPECT_EQ(Full.GetItems()->GetStrings(0), L"t1");
  // Lowering the limit trims the list at once, without waiting for the next Add, and the newest
  // three stay.
  Full.SetLimit(3);
  EXPECT_EQ(Lines(Full.GetItems()), (std::vector<String>{L"t98", L"t99", L"t100"}));
}

TEST(MRUList, TurkishLettersMatchAsTheUsersLocaleCases) {
  TMRUListKv L(nullptr);
  L.Add(L"İstanbul");
  L.Add(L"istanbul");
  // 0x1F is the primary language number of Turkish. There İ pairs with i, so the second Add finds
  // the first text; elsewhere both are kept.
  bool Turkish = SysLocale.PriLangID == 0x1F;
  EXPECT_EQ(L.GetItems()->GetCount(), Turkish ? 1 : 2);
  TMRUListKv Words(nullptr);
  Words.GetItems()->Add(L"ılık");
  Words.GetItems()->Add(L"ilik");
  TStringList Out;
  Words.FilterItemsTo(&Out, L"IL");
  // The user's pairs: under a Turkish user ı with I, under another i with I.
  std::vector<String> Expected = Turkish ? std::vector<String>{L"ılık"} : std::vector<String>{L"ilik"};
  EXPECT_EQ(Lines(&Out), Expected);
}

TEST(MRUList, FilterKeepsItemsBeginningWithTheMask) {
  TMRUListKv L(nullptr);
  for (const wchar_t* S : {L"Ankara", L"antalya", L"Bursa", L"an", L"A"}) L.GetItems()->Add(S);
  TStringList Out;
  // A leftover line shows that the filter empties the target list before filling it.
  Out.Add(L"old");
  // True means the filter ran through all the items. The item "A" is shorter than the mask and
  // drops out.
  EXPECT_TRUE(L.FilterItemsTo(&Out, L"an"));
  EXPECT_EQ(Lines(&Out), (std::vector<String>{L"Ankara", L"antalya", L"an"}));
  L.SetCaseSensitive(true);
  L.FilterItemsTo(&Out, L"An");
  EXPECT_EQ(Lines(&Out), (std::vector<String>{L"Ankara"}));
  L.FilterItemsTo(&Out, L"");
  EXPECT_EQ(Out.GetCount(), 5);
  // The handler has the last word.
  Integer Asked = 0;
  // With an empty mask the handler is asked for each of the five items; it accepts the second and
  // the fourth, antalya and an.
  L.SetOnFilterItem([&](TObject*, bool& Accept) { Accept = ++Asked % 2 == 0; });
  L.FilterItemsTo(&Out, L"");
  EXPECT_EQ(Lines(&Out), (std::vector<String>{L"antalya", L"an"}));
  TMRUListKv Empty(nullptr);
  // An empty list counts as a finished run, and the target is still cleared of the earlier result.
  EXPECT_TRUE(Empty.FilterItemsTo(&Out, L"x"));
  EXPECT_EQ(Out.GetCount(), 0);
}

TEST(MRUList, AWaitingKeyPressCutsALongFilterShort) {
  TFormHolder F;
  F->Show();
  TMRUListKv L(nullptr);
  for (Integer I = 0; I < 250; ++I) L.GetItems()->Add(L"k" + IntToStr(I));
  // The key is posted, not sent, and nothing pumps messages before the filter runs, so it is still
  // waiting in the queue when the filter looks.
  PostMessageW(F->GetHandle(), WM_KEYDOWN, 'K', 0);
  TStringList Out;
  // False tells the caller that the result is only partial: one item of the 250 was copied before
  // the run stopped.
  EXPECT_FALSE(L.FilterItemsTo(&Out, L"k"));
  EXPECT_EQ(Out.GetCount(), 1) << "checked after the first item";
  // The same key is still in the queue, so the full result comes from the switch alone.
  L.SetCancelIfKeyInQueue(false);
  EXPECT_TRUE(L.FilterItemsTo(&Out, L"k"));
  EXPECT_EQ(Out.GetCount(), 250);
  // Takes the posted key out of the queue while its window still exists.
  Pump();
}

TEST(MRUList, ActiveItemsAndEvents) {
  TMRUListKv L(nullptr);
  std::vector<String> Log;
  L.SetOnActiveChanged([&](TObject*) { Log.push_back(L"active"); });
  L.SetOnSetDropDown([&](TObject*) { Log.push_back(L"drop"); });
  L.SetOnSetCloseUpEvent([&](TObject*, bool Accept) { Log.push_back(Accept ? L"up ok" : L"up"); });
  L.SetOnFillAutogenItems([&](TMRUListKv*, TStrings* S) { S->Add(L"from data"); });
  L.SetActive(true);
  // Setting the same state again must not fire the event: the log below holds "active" once.
  L.SetActive(true);
  L.DropDown();
  L.CloseUp(true);
  EXPECT_EQ(Log, (std::vector<String>{L"active", L"drop", L"up ok"}));
  // The handler for generated items is set, but it is not asked while the list source is of
  // another kind, so the list stays empty.
  L.PrepareActiveItems();
  EXPECT_EQ(L.GetAutogenItems()->GetCount(), 0) << "only for field values";
  L.SetListSourceKind(lskDataSetFieldValuesKv);
  L.PrepareActiveItems();
  // The very list of generated items is handed out, not a copy, so the pointers are compared.
  EXPECT_EQ(L.GetActiveItems(), L.GetAutogenItems());
  EXPECT_EQ(Lines(L.GetActiveItems()), (std::vector<String>{L"from data"}));
  TMRUListKv Copy(nullptr);
  L.GetItems()->Add(L"a");
  L.SetLimit(5);
  Copy.Assign(&L);
  EXPECT_TRUE(Copy.GetActive());
  EXPECT_EQ(Copy.GetLimit(), 5);
  EXPECT_EQ(Lines(Copy.GetItems()), (std::vector<String>{L"a"}));
}

// ---- Size grip --------------------------------------------------------------------------------


// A borderless host of 200 x 150 at (100, 100) of the work area, with a grip in one corner.
struct TGripHost {
  // F and Work are ready before the constructor's body uses them. The grip is created with the
  // form as its owner, so the struct does not delete it.
  TFormHolder F{200, 150};
  TSizeGripKv* Grip;
  TRect Work = WorkArea();
  Integer Resized = 0;
  explicit TGripHost(TSizeGripPosition Position) {
    F->SetBounds(Work.Left + 100, Work.Top + 100, 200, 150);
    Grip = new TSizeGripKv(F.Form);
    Grip->SetParent(F.Form);
    Grip->SetPosition(Position);
    // The handler holds the address of this struct, so a host must stay where it was built and not
    // be copied.
    Grip->SetOnParentResized([this](TObject*) { ++Resized; });
    F->Show();
    // The grip needs its window before Post can address messages to it, and its corner is worked
    // out again after the form is shown.
    Grip->HandleNeeded();
    Grip->UpdatePosition();
  }
  // The point lies 2 pixels in from the grip's top left. That may be outside its triangle, which
  // does not matter: messages are posted straight to the window, with no hit testing.
  TPoint ScreenPoint(Integer DX, Integer DY) { return Grip->ClientToScreen(TPoint(2 + DX, 2 + DY)); }
  // Callers speak in screen points because the grip moves along with the host; each call converts
  // for where the grip is now. Client coordinates can be negative, and Word keeps their low 16
  // bits: -50 goes out as 0xFFCE.
  void Post(UINT Msg, WPARAM Keys, const TPoint& Screen) {
    TPoint P = Grip->ScreenToClient(Screen);
    PostMessageW(Grip->GetHandle(), Msg, Keys, MAKELPARAM(Word(P.X), Word(P.Y)));
    // The message is handled before Post returns, so callers can check the result at once.
    Pump();
  }
};

TEST(SizeGrip, DraggingResizesTheHostFromItsCorner) {
  // The corner opposite the grip stays put. For the top left one dragged by 40, 20, the left edge
  // goes from 100 to 140 and the width from 200 to 160, so the right edge remains at 300; likewise
  // the top goes to 120, the height to 130 and the bottom stays at 250.
  struct {
    TSizeGripPosition Position;
    Integer DX, DY;
    TRect Expected;  // relative to (100, 100) of the work area
  } Cases[] = {
      {sgpBottomRight, 50, 30, Bounds(100, 100, 250, 180)},
      {sgpBottomLeft, -50, 30, Bounds(50, 100, 250, 180)},
      {sgpTopRight, 50, -30, Bounds(100, 70, 250, 180)},
      {sgpTopLeft, 40, 20, Bounds(140, 120, 160, 130)},
  };
  for (auto& C : Cases) {
    TGripHost T(C.Position);
    // Taken once, before the press: the host and its grip move during the drag, so a point asked
    // for later would give another start.
    TPoint Start = T.ScreenPoint(0, 0);
    T.Post(WM_LBUTTONDOWN, MK_LBUTTON, Start);
    T.Post(WM_MOUSEMOVE, MK_LBUTTON, TPoint(Start.X + C.DX, Start.Y + C.DY));
    TRect E = C.Expected;
    E = TRect(E.Left + T.Work.Left, E.Top + T.Work.Top, E.Right + T.Work.Left, E.Bottom + T.Work.Top);
    EXPECT_EQ(T.F->GetBoundsRect(), E) << int(C.Position);
    // One move message makes one resize report, even where both the position and the size change.
    EXPECT_EQ(T.Resized, 1);
    // The grip sits in its corner again.
    TRect G = T.Grip->GetBoundsRect();
    bool Right = C.Position == sgpBottomRight || C.Position == sgpTopRight;
    bool Bottom = C.Position == sgpBottomRight || C.Position == sgpBottomLeft;
    // A grip on the right touches the client width and one on the left touches 0; top and bottom
    // go the same way.
    EXPECT_EQ(Right ? G.Right : G.Left, Right ? T.F->GetClientWidth() : 0);
    EXPECT_EQ(Bottom ? G.Bottom : G.Top, Bottom ? T.F->GetClientHeight() : 0);
    T.Post(WM_LBUTTONUP, 0, TPoint(Start.X + C.DX, Start.Y + C.DY));
  }
}

TEST(SizeGrip, TheHostStaysInsideTheWorkArea) {
  {
    TGripHost T(sgpBottomRight);
    TPoint Start = T.ScreenPoint(0, 0);
    T.Post(WM_LBUTTONDOWN, MK_LBUTTON, Start);
    // Far past the edges on purpose: the host grows only until its right and bottom edges meet
    // those of the work area.
    T.Post(WM_MOUSEMOVE, MK_LBUTTON, TPoint(Start.X + 5000, Start.Y + 5000));
    EXPECT_EQ(T.F->GetLeft() + T.F->GetWidth(), T.Work.Right);
    EXPECT_EQ(T.F->GetTop() + T.F->GetHeight(), T.Work.Bottom);
    T.Post(WM_LBUTTONUP, 0, Start);
  }
  {
    // Dragged left from the bottom-left corner: wider to the left, the right edge fixed, stopped
    // at the work area's left edge.
    TGripHost T(sgpBottomLeft);
    Integer Right = T.F->GetLeft() + T.F->GetWidth();
    TPoint Start = T.ScreenPoint(0, 0);
    T.Post(WM_LBUTTONDOWN, MK_LBUTTON, Start);
    T.Post(WM_MOUSEMOVE, MK_LBUTTON, TPoint(Start.X - 60, Start.Y));
    EXPECT_EQ(T.F->GetLeft() + T.F->GetWidth(), Right);
    EXPECT_EQ(T.F->GetWidth(), 260);
    // A second move in the same drag, still measured from the first press. The left edge stops at
    // the work area and the right one holds, so the width ends at 300, not 5200.
    T.Post(WM_MOUSEMOVE, MK_LBUTTON, TPoint(Start.X - 5000, Start.Y));
    EXPECT_EQ(T.F->GetLeft(), T.Work.Left);
    EXPECT_EQ(T.F->GetLeft() + T.F->GetWidth(), Right);
    T.Post(WM_LBUTTONUP, 0, Start);
  }
}

TEST(SizeGrip, MovingWithoutAPressedButtonResizesNothing) {
  TGripHost T(sgpBottomRight);
  TPoint Start = T.ScreenPoint(0, 0);
  // No press came before and the key flags are empty, so this is plain hovering over the grip.
  T.Post(WM_MOUSEMOVE, 0, TPoint(Start.X + 40, Start.Y + 40));
  EXPECT_EQ(T.F->GetWidth(), 200);
  EXPECT_EQ(T.Resized, 0);
}

TEST(SizeGrip, TheWindowIsATriangleInItsCorner) {
  // Negative coordinates count back from the far edge. Inside is near the corner the grip sits in,
  // Outside near the opposite one. The cursor follows the diagonal, so opposite corners share one.
  struct {
    TSizeGripPosition Position;
    TPoint Inside, Outside;
    TCursor Cursor;
  } Cases[] = {
      {sgpBottomRight, {-2, -2}, {1, 1}, crSizeNWSE},
      {sgpBottomLeft, {1, -2}, {-2, 1}, crSizeNESW},
      {sgpTopLeft, {1, 1}, {-2, -2}, crSizeNWSE},
      {sgpTopRight, {-2, 1}, {1, -2}, crSizeNESW},
  };
  for (auto& C : Cases) {
    TGripHost T(C.Position);
    Integer W = T.Grip->GetWidth(), H = T.Grip->GetHeight();
    // Turns such a point into a real one by the grip's size: -2 becomes W - 2, while 1 stays 1.
    auto At = [&](TPoint P) { return TPoint(P.X < 0 ? W + P.X : P.X, P.Y < 0 ? H + P.Y : P.Y); };
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
    // answers ERROR for a window without a region.
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(T.Grip->GetHandle(), Rgn), ERROR);
    TPoint In = At(C.Inside), Out = At(C.Outside);
    EXPECT_TRUE(PtInRegion(Rgn, In.X, In.Y)) << int(C.Position);
    EXPECT_FALSE(PtInRegion(Rgn, Out.X, Out.Y)) << int(C.Position);
    EXPECT_EQ(T.Grip->GetCursor(), C.Cursor);
    // Without the triangle the window still has a region, as the next check demands, but now it
    // covers the opposite corner too.
    T.Grip->SetTriangleWindow(false);
    ASSERT_NE(GetWindowRgn(T.Grip->GetHandle(), Rgn), ERROR);
    EXPECT_TRUE(PtInRegion(Rgn, Out.X, Out.Y));
    DeleteObject(Rgn);
  }
}

// A move toward the side the grip is already on changes nothing, as with top left to the left;
// otherwise only one of the two directions changes.
TEST(SizeGrip, ChangePositionMovesAlongOneAxis) {
  struct {
    TSizeGripPosition From;
    TSizeGripChangePosition Move;
    TSizeGripPosition To;
  } Cases[] = {
      {sgpTopRight, sgcpToLeft, sgpTopLeft},       {sgpBottomRight, sgcpToLeft, sgpBottomLeft},
      {sgpTopLeft, sgcpToLeft, sgpTopLeft},        {sgpBottomLeft, sgcpToRight, sgpBottomRight},
      {sgpBottomRight, sgcpToTop, sgpTopRight},    {sgpTopLeft, sgcpToBottom, sgpBottomLeft},
      {sgpBottomLeft, sgcpToBottom, sgpBottomLeft},
  };
  for (auto& C : Cases) {
    // No owner, parent or window is needed: the position is plain state here.
    TSizeGripKv G(nullptr);
    G.SetPosition(C.From);
    G.ChangePosition(C.Move);
    EXPECT_EQ(G.GetPosition(), C.To) << int(C.From) << " " << int(C.Move);
  }
}

TEST(SizeGrip, HiddenAndShownThroughItsWindow) {
  TGripHost T(sgpBottomRight);
  EXPECT_TRUE(T.Grip->GetVisible());
  T.Grip->SetVisible(false);
  EXPECT_FALSE(T.Grip->GetVisible());
  // The flag and the real window are both checked. IsWindowVisible also needs visible parents,
  // which is why the host form is shown first.
  EXPECT_FALSE(IsWindowVisible(T.Grip->GetHandle()));
  T.Grip->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(T.Grip->GetHandle()));
  EXPECT_EQ(GetClass(L"TSizeGripKv"), TSizeGripKv::StaticClass()) << "named in form resources";
}

class SizeGripPainting : public buttontest::ClassicLook {};

TEST_F(SizeGripPainting, ClassicLinesRunTowardTheCorner) {
  TGripHost T(sgpBottomRight);
  auto Shot = buttontest::PaintForm(T.Grip);
  // The button colours are system colour constants, so they are resolved to real RGB before being
  // compared with pixels, whose top byte is masked off.
  TColor Shadow = TColor(ColorToRGB(clBtnShadow)), Highlight = TColor(ColorToRGB(clBtnHighlight));
  Integer W = T.Grip->GetWidth(), H = T.Grip->GetHeight();
  // The first group: distance 1 highlight, 2 and 3 shadow from the bottom-right corner.
  EXPECT_EQ(Shot->GetCanvas()->GetPixel(W - 1, H - 1) & 0xFFFFFF, Highlight);
  // This pixel and the next are both at distance 2, one above the corner and one to its left, so a
  // line running the wrong way would miss one of them.
  EXPECT_EQ(Shot->GetCanvas()->GetPixel(W - 1, H - 2) & 0xFFFFFF, Shadow);
  EXPECT_EQ(Shot->GetCanvas()->GetPixel(W - 2, H - 1) & 0xFFFFFF, Shadow);
}

}  // namespace
