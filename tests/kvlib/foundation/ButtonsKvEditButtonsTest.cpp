// Edit buttons: the control's up/down halves and repeat on driven timer ticks, the glyph styles it
// paints, the button's stored and assigned properties through streaming, its action link, its
// change notices and its collection.

#include "kvlib/foundation/ButtonsKv.h"

#include <gtest/gtest.h>

#include "framework/ActnList.h"
#include "framework/Menus.h"
#include "kvlib/foundation/ButtonsKvTestUtil.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

using namespace ctltest;
using namespace buttontest;

// An owner of edit buttons as a grid column would be: one button of its own and a collection,
// streamed with it, and a default draw-back time for the collection.
class TEditButtonsHost : public TComponent, public IEditButtonsOwnerKv {
  DECLARE_CLASS(TEditButtonsHost, TComponent)
 public:
  // FEditButton has neither an edit control nor a collection, while the items of FEditButtons
  // reach this object as their collection's owner and ask it for the draw-back time.
  explicit TEditButtonsHost(TComponent* AOwner)
      : TComponent(AOwner),
        FEditButton(std::make_unique<TVisibleEditButtonKv>(static_cast<TWinControl*>(nullptr))),
        FEditButtons(std::make_unique<TEditButtonsKv>(this, TEditButtonKv::StaticClass())) {
    Action = new TAction(this);
    // Streams refer to the action by this name. Every host makes its own action under the same
    // name, so a loaded copy links to its own one.
    Action->SetName(L"actFind");
  }
  TVisibleEditButtonKv* GetEditButton() const { return FEditButton.get(); }
  // Both setters copy into the object the host already holds; Value stays with the caller.
  void SetEditButton(TVisibleEditButtonKv* Value) { FEditButton->Assign(Value); }
  TEditButtonsKv* GetEditButtons() const { return FEditButtons.get(); }
  void SetEditButtons(TEditButtonsKv* Value) { FEditButtons->Assign(Value); }
  // Read anew on each call, so a test can change DrawBackTime and see items without a stored value
  // follow.
  TEditButtonDrawBackTimeKv GetEditButtonDrawBackTime() override { return DrawBackTime; }

  TAction* Action;
  TEditButtonDrawBackTimeKv DrawBackTime = edbtNeverKv;
  PUBLISHED_DECL(TEditButtonsHost);

 private:
  // As members these are destroyed before the TComponent base, so the buttons are gone before the
  // base frees the Action it owns.
  std::unique_ptr<TVisibleEditButtonKv> FEditButton;
  std::unique_ptr<TEditButtonsKv> FEditButtons;
};

// Action and DrawBackTime are not published, so a loaded host keeps its own action and edbtNeverKv
// whatever the source had.
PUBLISHED_DEF(TEditButtonsHost) {
  PROP(EditButton);
  PROP(EditButtons);
}

namespace {

String StreamText(TComponent* C) {
  TMemoryStream Bin, Text;
  Bin.WriteComponent(C);
  // Writing leaves the position at the end; without the rewind the conversion would find nothing
  // to read.
  Bin.SetPosition(0);
  ObjectBinaryToText(&Bin, &Text);
  // The stream's memory has no terminating zero, so the length has to be passed along.
  std::string S(static_cast<const char*>(Text.GetMemory()), size_t(Text.GetSize()));
  // Each byte becomes one wide character, which is right for ASCII; the lines the tests search for
  // are kept to ASCII.
  return String(S.begin(), S.end());
}

// Into must already exist: its published properties are filled in place, and no new component is
// made.
void StreamInto(TComponent* From, TComponent* Into) {
  TMemoryStream M;
  M.WriteComponent(From);
  M.SetPosition(0);
  M.ReadComponent(Into);
}

// A plain substring search that knows no nesting: it does not tell whether a line came from the
// single button or from a collection item, and a bare name also matches inside longer names.
bool Has(const String& Text, const String& Line) { return Text.find(Line) != String::npos; }

// An edit-button control at (10, 10), 16 x 20, on a form.
struct TControlForm {
  TFormHolder F{100, 60};
  // Owned by the form, so F frees it and nothing here deletes it.
  TEditButtonControlKv* C;
  std::vector<bool> Downs;  // TopButton of each down event
  Integer Clicks = 0;
  explicit TControlForm(TEditButtonStyleKv Style) {
    C = new TEditButtonControlKv(F.Form);
    C->SetParent(F.Form);
    C->SetBounds(10, 10, 16, 20);
    C->SetStyle(Style);
    // Both handlers capture this, so a TControlForm must stay where it was built. The two bool
    // references are left untouched, which means no repeat is asked for.
    C->SetOnDown([this](TObject*, bool Top, bool&, bool&) { Downs.push_back(Top); });
    C->SetOnClick([this](TObject*) { ++Clicks; });
    F->Show();
  }
  // X and Y count from the control's corner, but the message goes to the form: (8, 3) is posted as
  // (18, 13).
  void Post(UINT Msg, WPARAM Keys, Integer X, Integer Y) { PostMouse(F.Form, Msg, Keys, X + 10, Y + 10); }
};

TEST(EditButtonControlKv, UpperHalfRepeatsAfter400ThenEvery100) {
  TControlForm T(ebsUpDownKv);
  // The control is 20 high, so y = 3 lies in the upper half and y = 15, used further down, in the
  // lower.
  T.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 3);
  EXPECT_EQ(T.Downs, (std::vector<bool>{true}));
  // 1 stands for the upper half, 2 for the lower and 0 for no button held.
  EXPECT_EQ(T.C->GetButtonNum(), 1);
  TTimer* Timer = OwnedTimer(T.C);
  ASSERT_NE(Timer, nullptr);
  EXPECT_TRUE(Timer->GetEnabled());
  EXPECT_EQ(Timer->GetInterval(), 400u);
  // Ticks are driven by hand, so the test never waits; the first tick shortens the interval from
  // 400 to 100.
  Tick(Timer);
  EXPECT_EQ(Timer->GetInterval(), 100u);
  Tick(Timer);
  // One event from the press and one from each of the two ticks.
  EXPECT_EQ(T.Downs, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(Timer->GetEnabled());
  T.Post(WM_LBUTTONUP, 0, 8, 3);
  EXPECT_FALSE(Timer->GetEnabled());
  EXPECT_EQ(T.C->GetButtonNum(), 0);
  // However many down events the repeat fired, the release makes a single click.
  EXPECT_EQ(T.Clicks, 1);
}

TEST(EditButtonControlKv, LowerHalfFiresWithTopButtonFalse) {
  for (TEditButtonStyleKv Style : {ebsUpDownKv, ebsAltUpDownKv}) {
    TControlForm T(Style);
    T.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 15);
    EXPECT_EQ(T.C->GetButtonNum(), 2);
    Tick(OwnedTimer(T.C));
    // The press and the one tick both report the lower half.
    EXPECT_EQ(T.Downs, (std::vector<bool>{false, false}));
    T.Post(WM_LBUTTONUP, 0, 8, 15);
  }
}

TEST(EditButtonControlKv, OtherStylesFireOnceUnlessTheHandlerAsksForRepeats) {
  TControlForm T(ebsEllipsisKv);
  T.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 15);
  T.Post(WM_LBUTTONUP, 0, 8, 15);
  // y = 15 would be the lower half of an up/down button; this style has no halves, so TopButton is
  // true wherever the press lands.
  EXPECT_EQ(T.Downs, (std::vector<bool>{true}));
  // The timer is created on demand, so a press without repeat leaves the control without one.
  EXPECT_EQ(OwnedTimer(T.C), nullptr) << "no repeat was asked for";
  EXPECT_EQ(T.Clicks, 1);

  Integer Repeats = 0;
  T.C->SetOnDown([&](TObject*, bool, bool& AutoRepeat, bool&) {
    // The flag comes in as false on each call, so a handler has to ask again every time to keep
    // the repeat going.
    EXPECT_FALSE(AutoRepeat);
    // Calls 1 (the press) and 2 (the first tick) ask for more; at call 3 the test 3 < 3 fails and
    // the timer stops.
    AutoRepeat = ++Repeats < 3;
  });
  T.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 15);
  TTimer* Timer = OwnedTimer(T.C);
  ASSERT_NE(Timer, nullptr);
  EXPECT_EQ(Timer->GetInterval(), 400u);
  Tick(Timer);
  Tick(Timer);
  EXPECT_EQ(Repeats, 3);
  EXPECT_FALSE(Timer->GetEnabled());
  T.Post(WM_LBUTTONUP, 0, 8, 15);
}

TEST(EditButtonControlKv, SlidingIntoTheOtherHalfStopsTheRepeatAndTheClick) {
  TControlForm T(ebsUpDownKv);
  T.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 3);
  TTimer* Timer = OwnedTimer(T.C);
  ASSERT_NE(Timer, nullptr);
  // The button is still held, but y = 16 is in the other half from the one pressed, so the control
  // no longer looks pressed.
  T.Post(WM_MOUSEMOVE, MK_LBUTTON, 8, 16);
  EXPECT_EQ(T.C->GetState(), bsNormalKv);
  // The timer keeps running while the pointer is away; its ticks just fire no down event, which is
  // how the repeat can resume later.
  Tick(Timer);
  Tick(Timer);
  EXPECT_EQ(T.Downs.size(), 1u) << "the repeat idles";
  T.Post(WM_MOUSEMOVE, MK_LBUTTON, 8, 2);
  EXPECT_EQ(T.C->GetState(), bsPressedKv);
  Tick(Timer);
  EXPECT_EQ(T.Downs, (std::vector<bool>{true, true})) << "back in the upper half it goes on";
  T.Post(WM_MOUSEMOVE, MK_LBUTTON, 8, 16);
  T.Post(WM_LBUTTONUP, 0, 8, 16);
  // A click needs the release in the half that was pressed: pressed at y = 3 and released at y =
  // 16 gives none.
  EXPECT_EQ(T.Clicks, 0);
  EXPECT_FALSE(Timer->GetEnabled());
  EXPECT_EQ(T.C->GetButtonNum(), 0);
}

TEST(EditButtonControlKv, NoDoClickSwallowsTheClick) {
  TControlForm T(ebsEllipsisKv);
  T.C->SetNoDoClick(true);
  T.Post(WM_LBUTTONDOWN, MK_LBUTTON, 8, 8);
  T.Post(WM_LBUTTONUP, 0, 8, 8);
  EXPECT_EQ(T.Clicks, 0);
  // Only the click is suppressed; the down event still fires.
  EXPECT_EQ(T.Downs.size(), 1u);
}

class EditButtonControlKvPainting : public ClassicLook {};

TEST_F(EditButtonControlKvPainting, EachStylePaintsItsGlyph) {
  struct {
    TEditButtonStyleKv Style;
    TDrawButtonControlStyleKv Drawn;
  } Cases[] = {{ebsDropDownKv, bcsDropDownKv}, {ebsEllipsisKv, bcsEllipsisKv}, {ebsUpDownKv, bcsUpDownKv},
               {ebsPlusKv, bcsPlusKv},         {ebsMinusKv, bcsMinusKv},       {ebsAltDropDownKv, bcsAltDropDownKv},
               {ebsAltUpDownKv, bcsAltUpDownKv}};
  for (auto& C : Cases) {
    TControlForm T(C.Style);
    auto Shot = PaintForm(T.F.Form);
    TBitmap Expected(16, 20);
    // The form's colour goes underneath first, so pixels the painting leaves alone match those of
    // the control on its form.
    Expected.GetCanvas()->GetBrush()->SetColor(T.F->GetColor());
    Expected.GetCanvas()->FillRect(TRect(0, 0, 16, 20));
    // The same routine with the same 16 x 20 rectangle serves as the reference, so the test checks
    // which drawn style each button style maps to rather than the look of the glyph.
    PaintButtonControlKv(Expected.GetCanvas(), TRect(0, 0, 16, 20), clWindow, C.Drawn, 0, false, false, true,
                         cbUnchecked, 1.0, true);
    Integer Differ = 0;
    for (Integer Y = 0; Y < 20; ++Y)
      for (Integer X = 0; X < 16; ++X)
        Differ += (Shot->GetCanvas()->GetPixel(10 + X, 10 + Y) & 0xFFFFFF) !=
                  (Expected.GetCanvas()->GetPixel(X, Y) & 0xFFFFFF);
    EXPECT_EQ(Differ, 0) << int(C.Style);
  }
}

TEST_F(EditButtonControlKvPainting, DrawBackTimeDecidesTheFace) {
  TControlForm T(ebsEllipsisKv);
  // White sets the bare form apart from the clBtnFace of a drawn face.
  T.F->SetColor(clWhite);
  auto Face = [&] { return PixelOf(T.F.Form, 10 + 3, 10 + 3); };
  EXPECT_EQ(Face(), TColor(ColorToRGB(clBtnFace))) << "edbtAlwaysKv";
  T.C->SetDrawBackTime(edbtNeverKv);
  EXPECT_EQ(Face(), clWhite);
  T.C->SetDrawBackTime(edbtWhenHotKv);
  EXPECT_EQ(Face(), clWhite);
  // Moving over the control with no button held makes it hot.
  T.Post(WM_MOUSEMOVE, 0, 8, 8);
  EXPECT_EQ(Face(), TColor(ColorToRGB(clBtnFace))) << "hot";
}

TEST_F(EditButtonControlKvPainting, GlyphStyleImagesMoveDownWhileHeldDown) {
  TControlForm T(ebsGlyphKv);
  auto Images = SolidImages({clRed}, 4, 4);
  T.C->GetOwnImages()->SetNormalImages(Images.get());
  // The red square lies centred: columns 6 to 9, rows 8 to 11.
  auto Shot = PaintForm(T.F.Form);
  EXPECT_EQ(Shot->GetCanvas()->GetPixel(10 + 6, 10 + 8) & 0xFFFFFF, clRed);
  EXPECT_NE(Shot->GetCanvas()->GetPixel(10 + 10, 10 + 12) & 0xFFFFFF, clRed);
  // Gives the held-down look without a mouse press, and the upper half counts as the pressed one.
  T.C->SetAlwaysDown(true);
  EXPECT_EQ(T.C->GetButtonNum(), 1);
  Shot = PaintForm(T.F.Form);
  EXPECT_NE(Shot->GetCanvas()->GetPixel(10 + 6, 10 + 8) & 0xFFFFFF, clRed);
  // (10, 12) lies just past the lower right corner of the square at rest. It turns red while (6,
  // 8) loses its red, so the image has moved both right and down.
  EXPECT_EQ(Shot->GetCanvas()->GetPixel(10 + 10, 10 + 12) & 0xFFFFFF, clRed);
  // The edit button's own images, when given, are drawn instead.
  TEditButtonKv Button(static_cast<TWinControl*>(nullptr));
  auto Blue = SolidImages({clBlue}, 4, 4);
  Button.GetImages()->SetNormalImages(Blue.get());
  T.C->SetExternalImages(Button.GetImages());
  EXPECT_EQ(PixelOf(T.F.Form, 10 + 10, 10 + 12), clBlue);
  // Button is declared after T and destroyed before it, so the control must let go of the button's
  // images first.
  T.C->SetExternalImages(nullptr);
}

TEST(EditButtonKv, NumGlyphsStaysBetweenOneAndFour) {
  TEditButtonKv B(static_cast<TWinControl*>(nullptr));
  struct {
    Integer Set, Got;
  } Cases[] = {{0, 1}, {9, 4}, {-3, 1}, {3, 3}, {4, 4}};
  for (auto& C : Cases) {
    B.SetNumGlyphs(C.Set);
    EXPECT_EQ(B.GetNumGlyphs(), C.Got) << C.Set;
  }
}

TEST(EditButtonKv, DefaultsOfTheThreeKinds) {
  TEditButtonKv Plain(static_cast<TWinControl*>(nullptr));
  TDropDownEditButtonKv DropDown(static_cast<TWinControl*>(nullptr));
  TVisibleEditButtonKv Visible(static_cast<TWinControl*>(nullptr));
  EXPECT_EQ(Plain.GetShortCut(), 0);
  EXPECT_FALSE(Plain.GetVisible());
  EXPECT_EQ(DropDown.GetShortCut(), TextToShortCut(L"Alt+Down"));
  // The drop-down kind adds a default shortcut but starts hidden like the plain one; only the
  // visible kind starts shown.
  EXPECT_FALSE(DropDown.GetVisible());
  EXPECT_EQ(Visible.GetShortCut(), 32808);
  EXPECT_TRUE(Visible.GetVisible());
  EXPECT_TRUE(Plain.GetEnabled());
  EXPECT_EQ(Plain.GetStyle(), ebsDropDownKv);
  EXPECT_TRUE(Plain.GetGlyph()->GetTransparent());
  EXPECT_EQ(Plain.GetDropDownFormParams()->GetAlign(), daCenter);
  EXPECT_EQ(Plain.GetDropDownFormParams()->GetPassParams(), pspFieldValueKv);
}

TEST(EditButtonKv, DrawBackTimeComesFromTheCollectionOwnerUntilAssigned) {
  TEditButtonsHost Host(nullptr);
  TEditButtonKv* Item = Host.GetEditButtons()->Add();
  EXPECT_EQ(Item->GetDrawBackTime(), edbtNeverKv);
  // Nothing is stored in the item yet, so the host's new value shows at once.
  Host.DrawBackTime = edbtWhenHotKv;
  EXPECT_EQ(Item->GetDrawBackTime(), edbtWhenHotKv);
  EXPECT_EQ(Host.GetEditButton()->GetDrawBackTime(), edbtAlwaysKv) << "no collection: always";
  EXPECT_FALSE(Item->GetDrawBackTimeStored());

  // Storing freezes the value in force at that moment, edbtWhenHotKv, so the host's change on the
  // next line no longer reaches the item.
  Item->SetDrawBackTimeStored(true);  // takes the default in
  Host.DrawBackTime = edbtNeverKv;
  EXPECT_EQ(Item->GetDrawBackTime(), edbtWhenHotKv);
  // Clearing the flag drops the frozen value and the item follows the host again.
  Item->SetDrawBackTimeStored(false);
  EXPECT_EQ(Item->GetDrawBackTime(), edbtNeverKv);
  // Setting a value turns the stored flag on by itself.
  Item->SetDrawBackTime(edbtAlwaysKv);
  EXPECT_TRUE(Item->GetDrawBackTimeStored());
  EXPECT_EQ(Item->GetDrawBackTime(), edbtAlwaysKv);
}

TEST(EditButtonKv, DefaultActionIsTheOwnersUntilAssigned) {
  TEditButtonKv B(static_cast<TWinControl*>(nullptr));
  EXPECT_FALSE(B.GetDefaultAction());
  B.SetOwnerDefaultAction(true);
  EXPECT_TRUE(B.GetDefaultAction());
  // A value inherited from the owner does not count as stored, so it would not be streamed.
  EXPECT_FALSE(B.IsDefaultActionStored());
  // From here the button's own false wins over the owner's true, and it counts as stored.
  B.SetDefaultAction(false);
  EXPECT_FALSE(B.GetDefaultAction());
  EXPECT_TRUE(B.IsDefaultActionStored());
}

TEST(EditButtonKvStreaming, OnlyAssignedAndChangedValuesAreWritten) {
  TEditButtonsHost Host(nullptr);
  Host.SetName(L"Host");
  // A host with nothing assigned is the baseline: none of these names may appear anywhere in its
  // text.
  String Plain = StreamText(&Host);
  for (const wchar_t* Absent : {L"DrawBackTime", L"DefaultAction", L"ShortCut", L"Visible", L"Enabled", L"Style"})
    EXPECT_FALSE(Has(Plain, Absent)) << Absent << "\n" << Plain;

  TVisibleEditButtonKv* B = Host.GetEditButton();
  B->SetDrawBackTime(edbtWhenHotKv);
  B->SetDefaultAction(false);
  // This kind starts visible and with a shortcut, so False and 0 differ from its defaults and have
  // to be written, although a plain TEditButtonKv starts with just these values.
  B->SetVisible(false);
  B->SetShortCut(0);
  B->SetStyle(ebsEllipsisKv);
  B->SetHint(L"Klasör seç");
  B->GetDropDownFormParams()->SetDropDownFormClassName(L"TMemoFormKv");
  B->GetDropDownFormParams()->SetFormWidth(300);
  TEditButtonKv* Item = Host.GetEditButtons()->Add();
  Item->SetStyle(ebsPlusKv);
  Item->SetWidth(12);
  String Text = StreamText(&Host);
  for (const wchar_t* Line : {L"DrawBackTime = edbtWhenHotKv", L"DefaultAction = False", L"Visible = False",
                              L"ShortCut = 0", L"Style = ebsEllipsisKv", L"DropDownFormClassName = 'TMemoFormKv'",
                              L"FormWidth = 300", L"Style = ebsPlusKv", L"Width = 12"})
    EXPECT_TRUE(Has(Text, Line)) << Line << "\n" << Text;
  // The flag needs no entry of its own: a DrawBackTime line is there only when the value is
  // stored, and reading it back sets the flag again.
  EXPECT_FALSE(Has(Text, L"DrawBackTimeStored"));

  TEditButtonsHost Copy(nullptr);
  StreamInto(&Host, &Copy);
  TVisibleEditButtonKv* C = Copy.GetEditButton();
  EXPECT_TRUE(C->GetDrawBackTimeStored());
  EXPECT_EQ(C->GetDrawBackTime(), edbtWhenHotKv);
  EXPECT_TRUE(C->IsDefaultActionStored());
  EXPECT_FALSE(C->GetVisible());
  EXPECT_EQ(C->GetShortCut(), 0);
  EXPECT_EQ(C->GetStyle(), ebsEllipsisKv);
  EXPECT_EQ(C->GetHint(), L"Klasör seç");
  EXPECT_EQ(C->GetDropDownFormParams()->GetFormWidth(), 300);
  ASSERT_EQ(Copy.GetEditButtons()->GetCount(), 1);
  EXPECT_EQ(Copy.GetEditButtons()->GetItem(0)->GetStyle(), ebsPlusKv);
  // The item never had a draw-back time of its own, so its copy goes on asking the new host.
  EXPECT_FALSE(Copy.GetEditButtons()->GetItem(0)->GetDrawBackTimeStored());
}

TEST(EditButtonKvStreaming, LinkedValuesAreLeftToTheAction) {
  TEditButtonsHost Host(nullptr);
  Host.SetName(L"Host");
  Host.Action->SetHint(L"Bul");
  Host.Action->SetEnabled(false);
  TEditButtonKv* B = Host.GetEditButtons()->Add();
  // Linking copies the action's values into the button, so its hint becomes "Bul" and it is
  // disabled.
  B->SetAction(Host.Action);
  EXPECT_EQ(B->GetHint(), L"Bul");
  EXPECT_FALSE(B->GetEnabled());
  EXPECT_TRUE(B->GetVisible()) << "an action's properties are taken whole outside loading";
  // A value that matches the linked action's is not stored; only the reference to the action is
  // written.
  EXPECT_FALSE(B->IsHintStored());
  EXPECT_FALSE(B->IsEnabledStored());
  String Text = StreamText(&Host);
  EXPECT_TRUE(Has(Text, L"Action = actFind")) << Text;
  EXPECT_FALSE(Has(Text, L"Hint")) << Text;

  TEditButtonsHost Copy(nullptr);
  // The host's action is not streamed, so the copy's action needs the hint set by hand for the
  // button to pick it up.
  Copy.Action->SetHint(L"Bul");
  StreamInto(&Host, &Copy);
  ASSERT_EQ(Copy.GetEditButtons()->GetCount(), 1);
  // The name actFind resolved to the action of the host being loaded, not to the one the text was
  // written from.
  EXPECT_EQ(Copy.GetEditButtons()->GetItem(0)->GetAction(), Copy.Action);
  EXPECT_EQ(Copy.GetEditButtons()->GetItem(0)->GetHint(), L"Bul");
}

TEST(EditButtonKv, ActionChangesReachTheButtonWhileItsValueIsTheActions) {
  TEditButtonsHost Host(nullptr);
  TEditButtonKv* B = Host.GetEditButtons()->Add();
  Host.Action->SetHint(L"Bul");
  B->SetAction(Host.Action);
  // Changed after linking, so this goes through the link and not through the copying done by
  // SetAction.
  Host.Action->SetHint(L"Ara");
  EXPECT_EQ(B->GetHint(), L"Ara");
  Host.Action->SetShortCut(TextToShortCut(L"F3"));
  EXPECT_EQ(B->GetShortCut(), TextToShortCut(L"F3"));
  Host.Action->SetVisible(false);
  EXPECT_FALSE(B->GetVisible());
  // Once the button holds a value of its own, the action no longer sets that one.
  B->SetHint(L"Kendi ipucu");
  EXPECT_TRUE(B->IsHintStored());
  // The action's own change event still copies all four.
  Host.Action->SetEnabled(false);
  // Only Enabled was changed on the action, yet the button's "Kendi ipucu" is replaced by the
  // action's "Ara".
  EXPECT_EQ(B->GetHint(), L"Ara");
  EXPECT_FALSE(B->GetEnabled());
  B->SetAction(nullptr);
  EXPECT_EQ(B->GetActionLink(), nullptr);
}

TEST(EditButtonKv, ActionsTakenWhileLoadingKeepTheButtonsOwnValues) {
  TEditButtonKv B(static_cast<TWinControl*>(nullptr));
  B.SetHint(L"Kendi");
  B.SetShortCut(TextToShortCut(L"F4"));
  TAction A(nullptr);
  A.SetHint(L"Eylem");
  A.SetShortCut(TextToShortCut(L"F5"));
  A.SetEnabled(false);
  TAction L(nullptr);
  L.SetHint(L"Eylem");
  L.SetEnabled(false);
  // An action still loading gives the button only what the button holds at its default: Hint and
  // ShortCut were set and stay, Enabled was still true and becomes false.
  L.SetState(csLoading, true);
  B.SetAction(&L);
  EXPECT_EQ(B.GetHint(), L"Kendi");
  EXPECT_EQ(B.GetShortCut(), TextToShortCut(L"F4"));
  EXPECT_FALSE(B.GetEnabled()) << "Enabled still held its default";
  B.SetAction(nullptr);
  B.SetAction(&A);
  // A is not loading, so its values replace the button's own hint and shortcut.
  EXPECT_EQ(B.GetHint(), L"Eylem");
  EXPECT_EQ(B.GetShortCut(), TextToShortCut(L"F5"));
  B.SetAction(nullptr);
}

TEST(EditButtonKv, ClickRunsOnClickElseTheActionForTheEditControl) {
  TFormHolder F;
  TAction A(nullptr);
  TComponent* RanFor = nullptr;
  Integer Runs = 0;
  A.SetOnExecute([&](TObject*) {
    ++Runs;
    // Read while the action runs, as this tells which component it is being executed for.
    RanFor = A.GetActionComponent();
  });
  TEditButtonKv Own(static_cast<TWinControl*>(F.Form));
  bool Handled = false;
  Own.Click(&Own, Handled);
  EXPECT_FALSE(Handled) << "neither an event nor an action";
  Own.SetAction(&A);
  Own.Click(&Own, Handled);
  EXPECT_TRUE(Handled);
  // A button made for an edit control runs the action for that control, here the form.
  EXPECT_EQ(RanFor, F.Form);

  TEditButtonsHost Host(nullptr);
  TEditButtonKv* Item = Host.GetEditButtons()->Add();
  Item->SetAction(&A);
  // Handled is still true from the click before, so it is reset to keep the cases apart.
  Handled = false;
  Item->Click(Item, Handled);
  EXPECT_EQ(RanFor, &Host) << "a collection item runs it for the collection's owner";
  EXPECT_EQ(Runs, 2);

  Item->SetOnClick([](TObject*, bool& H) { H = false; });
  // Starts as true so that the false can only have come from the handler.
  Handled = true;
  Item->Click(Item, Handled);
  EXPECT_FALSE(Handled);
  EXPECT_EQ(Runs, 2) << "OnClick decides alone";
  Item->SetAction(nullptr);
  Own.SetAction(nullptr);
}

TEST(EditButtonKv, AFreedActionLeavesTheButtonWithout) {
  TEditButtonKv B(static_cast<TWinControl*>(nullptr));
  auto* A = new TAction(nullptr);
  B.SetAction(A);
  // Freed while still linked: the button has to drop its pointer, or the Click below would reach a
  // deleted action.
  delete A;
  EXPECT_EQ(B.GetAction(), nullptr);
  bool Handled = false;
  B.Click(&B, Handled);
  EXPECT_FALSE(Handled);
}

TEST(EditButtonKv, SettersReportChangesToTheOwner) {
  TEditButtonsHost Host(nullptr);
  TEditButtonsKv* Buttons = Host.GetEditButtons();
  TEditButtonKv* B = Buttons->Add();
  std::vector<TObject*> Heard;
  // Items report through their collection as long as they have no handler of their own.
  Buttons->SetOnChanged([&](TObject* Item) { Heard.push_back(Item); });
  struct {
    const char* What;
    std::function<void()> Set;
    bool Reports;
  } Cases[] = {
      {"Style", [&] { B->SetStyle(ebsMinusKv); }, true},
      {"same Style", [&] { B->SetStyle(ebsMinusKv); }, false},
      {"Width", [&] { B->SetWidth(20); }, true},
      {"Visible", [&] { B->SetVisible(true); }, true},
      {"Enabled", [&] { B->SetEnabled(false); }, true},
      {"Hint", [&] { B->SetHint(L"İpucu"); }, true},
      {"NumGlyphs", [&] { B->SetNumGlyphs(2); }, true},
      {"clamped NumGlyphs", [&] { B->SetNumGlyphs(2); }, false},
      {"Glyph", [&] { B->SetGlyph(B->GetGlyph()); }, true},
      {"ShortCut", [&] { B->SetShortCut(5); }, false},
      {"OnClick", [&] { B->SetOnClick([](TObject*, bool&) {}); }, true},
      {"image index", [&] { B->GetImages()->SetHotIndex(3); }, true},
  };
  // The cases run in order on one button and build on each other: "same Style" and "clamped
  // NumGlyphs" repeat the value set by an earlier case, so they report nothing.
  for (auto& C : Cases) {
    // Emptied for each case, so the size counts the notices of a single setter and a double report
    // fails too.
    Heard.clear();
    C.Set();
    EXPECT_EQ(Heard.size(), C.Reports ? 1u : 0u) << C.What;
    if (C.Reports && !Heard.empty()) {
      EXPECT_EQ(Heard[0], B) << C.What;
    }
  }
  // The button's own handler takes the notice instead of the collection.
  Integer Own = 0;
  // Once set, this handler replaces the collection's; a notice goes to one of them, not both.
  B->SetOnChanged([&](TObject*) { ++Own; });
  Heard.clear();
  B->SetWidth(21);
  EXPECT_EQ(Own, 1);
  EXPECT_TRUE(Heard.empty());
}

TEST(EditButtonKv, ImageListChangesReportTheReferencedComponent) {
  TEditButtonsHost Host(nullptr);
  TEditButtonKv* B = Host.GetEditButtons()->Add();
  TComponent* Referenced = nullptr;
  Host.GetEditButtons()->SetOnRefComponentChanged([&](TObject*, TComponent* C) { Referenced = C; });
  TImageList L(nullptr);
  B->GetImages()->SetPressedImages(&L);
  // The notice names the image list that was put in, not the button or its images object.
  EXPECT_EQ(Referenced, &L);
  TComponent* Own = nullptr;
  B->SetOnRefComponentChanged([&](TObject*, TComponent* C) { Own = C; });
  B->GetImages()->SetPressedImages(nullptr);
  EXPECT_EQ(Own, nullptr);
  // With a handler on the button, the list is reported there.
  B->GetImages()->SetNormalImages(&L);
  EXPECT_EQ(Own, &L);
}

TEST(EditButtonKv, AssignCopiesThePropertiesThroughTheSetters) {
  // Declared before the buttons, so the menu outlives both of them.
  TPopupMenu Menu(nullptr);
  TEditButtonKv From(static_cast<TWinControl*>(nullptr)), To(static_cast<TWinControl*>(nullptr));
  From.SetDropdownMenu(&Menu);
  From.SetStyle(ebsAltUpDownKv);
  From.SetWidth(14);
  From.SetHint(L"Sayı");
  From.SetShortCut(7);
  From.SetVisible(true);
  From.SetEnabled(false);
  From.SetNumGlyphs(3);
  From.GetImages()->SetDisabledIndex(2);
  To.Assign(&From);
  // The menu is shared by reference; Assign makes no copy of it.
  EXPECT_EQ(To.GetDropdownMenu(), &Menu);
  EXPECT_EQ(To.GetStyle(), ebsAltUpDownKv);
  EXPECT_EQ(To.GetWidth(), 14);
  EXPECT_EQ(To.GetHint(), L"Sayı");
  EXPECT_EQ(To.GetShortCut(), 7);
  // Visible and Enabled were set against their defaults of false and true, so a property Assign
  // skipped would show.
  EXPECT_TRUE(To.GetVisible());
  EXPECT_FALSE(To.GetEnabled());
  EXPECT_EQ(To.GetNumGlyphs(), 3);
  EXPECT_EQ(To.GetImages()->GetDisabledIndex(), 2);
}

TEST(EditButtonKv, ControlIsMadeForTheEditControl) {
  TFormHolder F;
  TEditButtonKv B(static_cast<TWinControl*>(F.Form));
  // The new control belongs to the form the button was made for, so the test does not delete it.
  TEditButtonControlKv* C = B.CreateEditButtonControl();
  EXPECT_EQ(C->GetOwner(), F.Form);
  EXPECT_EQ(C->GetParent(), F.Form);
  // The starting size is 10 x 17, before anything lays the control out.
  EXPECT_EQ(C->GetWidth(), 10);
  EXPECT_EQ(C->GetHeight(), 17);
  EXPECT_TRUE(C->GetVisible());
  EXPECT_FALSE(C->GetTransparent());
  EXPECT_TRUE(C->GetControlStyle().Contains(csReplicatable));
  EXPECT_TRUE(C->GetAdvancedPaint());
}

TEST(EditButtonKv, AFreedDropdownMenuIsForgotten) {
  TEditButtonKv B(static_cast<TWinControl*>(nullptr));
  auto* Menu = new TPopupMenu(nullptr);
  B.SetDropdownMenu(Menu);
  // The menu goes while the button still refers to it, so the button has to clear the reference
  // itself.
  delete Menu;
  EXPECT_EQ(B.GetDropdownMenu(), nullptr);
}

}  // namespace
