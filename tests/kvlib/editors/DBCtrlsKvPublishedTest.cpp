// The date-time and combo edits publish the data-aware edit's properties: a form stream naming
// them writes and reads back (events bound to the root's handlers), and a value of another kind
// than the property's is the reader's error, leaving the edit as it was.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/ImgList.h"
#include "framework/classes/ObjectText.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"

namespace {

// The root of the streams: it lists what it owns and has the handlers the events name.
class TEditorsRoot : public TComponent {
  DECLARE_CLASS(TEditorsRoot, TComponent)
 public:
  using TComponent::TComponent;
  // The edits and the image list are created with this root as owner and get no parent, so
  // ownership is the only link by which the stream writer can reach them.
  void GetChildren(TGetChildProc Proc, TComponent*) override {
    for (Integer I = 0; I < GetComponentCount(); ++I) Proc(GetComponents(I));
  }
  // The three handlers stay empty because nothing calls them for effect: the tests compare an
  // event's object and method. Their signatures must match the event types they are assigned to.
  void GetFieldData(TObject*, Variant&, bool&) {}
  void UpdateData(TObject*, bool&) {}
  void LabelMouseActivate(TObject*, TMouseButton, TShiftState, Integer, Integer, Integer, TMouseActivate&) {}
  PUBLISHED_DECL(TEditorsRoot);
};

// An event travels as the name of its method and is looked up by that name on the root being read.
// Renaming a handler here therefore changes the stream text and the strings in SharedNames.
PUBLISHED_DEF(TEditorsRoot) {
  METHOD(GetFieldData);
  METHOD(UpdateData);
  METHOD(LabelMouseActivate);
}

// Writes the component in binary form, then converts that to text. The writer leaves Bin at its
// end, so it is rewound before the converter reads it. Text needs no rewinding, since its memory
// is taken from the start with an explicit size.
std::string PublishedStreamText(TComponent* Root) {
  TMemoryStream Bin, Text;
  Bin.WriteComponent(Root);
  Bin.SetPosition(0);
  ObjectBinaryToText(&Bin, &Text);
  return std::string(static_cast<const char*>(Text.GetMemory()), size_t(Text.GetSize()));
}

// The reverse path, from text through binary into an existing component. Both streams are rewound
// between writing and reading. Exceptions of either step pass to the caller, which the test of
// wrong values relies on.
void ReadPublishedStream(const std::string& Text, TComponent* Into) {
  TMemoryStream In, Bin;
  In.WriteBuffer(Text.data(), Integer(Text.size()));
  In.SetPosition(0);
  ObjectTextToBinary(&In, &Bin);
  Bin.SetPosition(0);
  Bin.ReadComponent(Into);
}

// The properties both edits gain, set to values other than their defaults.
void SetSharedProps(TEditorsRoot* Root, TCustomDBEditKv* Edit) {
  // Takes the common base class, so one set of values serves both edits. ExpectSharedProps checks
  // these same values, so a change to one function needs the same change in the other.
  Edit->GetControlLabel()->SetCaption(L"Başlık");
  Edit->GetControlLabel()->SetOnMouseActivate({Root, &TEditorsRoot::LabelMouseActivate});
  Edit->GetControlLabelLocation()->SetPosition(lpLeftCenterKv);
  Edit->GetEmptyDataInfo()->SetText(L"boş");
  Edit->GetMRUList()->SetActive(true);
  Edit->GetMRUList()->SetAutoAdd(false);
  Edit->GetMRUList()->GetItems()->SetCommaText(L"a,b");
  Edit->SetHighlightRequired(true);
  Edit->SetTooltips(true);
  Edit->GetDynProps()->CreateDynVar(L"Kod", Variant(7));
  Edit->SetCharCase(ecUpperCase);
  Edit->SetOnGetFieldData({Root, &TEditorsRoot::GetFieldData});
  Edit->SetOnUpdateData({Root, &TEditorsRoot::UpdateData});
}

// Root must be the root the edit was read into, not the one it was written from: an event equals
// another only if object and method both match, and reading binds it to the new root.
void ExpectSharedProps(TEditorsRoot* Root, TCustomDBEditKv* Edit) {
  EXPECT_EQ(Edit->GetControlLabel()->GetCaption(), L"Başlık");
  EXPECT_EQ(Edit->GetControlLabel()->GetOnMouseActivate(),
            TMouseActivateEvent(Root, &TEditorsRoot::LabelMouseActivate));
  EXPECT_EQ(Edit->GetControlLabelLocation()->GetPosition(), lpLeftCenterKv);
  EXPECT_EQ(Edit->GetEmptyDataInfo()->GetText(), L"boş");
  EXPECT_TRUE(Edit->GetMRUList()->GetActive());
  EXPECT_FALSE(Edit->GetMRUList()->GetAutoAdd());
  EXPECT_EQ(Edit->GetMRUList()->GetItems()->GetCommaText(), L"a,b");
  EXPECT_TRUE(Edit->GetHighlightRequired());
  EXPECT_TRUE(Edit->GetTooltips());
  // The count guards the lookup by name below it. A failed ASSERT leaves only this helper, so the
  // remaining checks here are skipped while the calling test goes on.
  ASSERT_EQ(Edit->GetDynProps()->GetCount(), 1);
  EXPECT_EQ(Edit->GetDynProps()->GetDynVar(L"Kod")->GetAsInteger(), 7);
  EXPECT_EQ(Edit->GetCharCase(), ecUpperCase);
  EXPECT_EQ(Edit->GetOnGetFieldData(), TGetFieldDataEventKv(Root, &TEditorsRoot::GetFieldData));
  EXPECT_EQ(Edit->GetOnUpdateData(), TUpdateDataEventKv(Root, &TEditorsRoot::UpdateData));
}

// Fragments looked for in the stream text. Those ending at the equals sign show only that the
// property was written; its value is checked after reading back.
const char* const SharedNames[] = {
    "ControlLabel.Caption = ", "ControlLabel.OnMouseActivate = LabelMouseActivate", "ControlLabelLocation.Position = ",
    "EmptyDataInfo.Text = ",   "MRUList.Active = True",  "HighlightRequired = True",
    "Tooltips = True",         "DynProps = <",           "CharCase = ecUpperCase",
    "OnGetFieldData = GetFieldData", "OnUpdateData = UpdateData",
};

// The reader creates components from class names, so the classes must be registered before any
// stream is read. Each test builds its own instance and so does not depend on another having run
// first.
struct TRegistered {
  TRegistered() {
    RegisterClasses({TEditorsRoot::StaticClass(), TImageList::StaticClass()});
    RegisterDBCtrlsKv();
  }
};

TEST(DBEditPublished, DateTimeEditWritesAndReadsTheEditsProperties) {
  TRegistered Registered;
  TEditorsRoot Root(nullptr);
  Root.SetName(L"frmEditors");
  auto* Images = new TImageList(&Root);
  Images->SetName(L"imlDates");
  auto* Edit = new TDBDateTimeEditKv(&Root);
  Edit->SetName(L"edWhen");
  SetSharedProps(&Root, Edit);
  Edit->SetImages(Images);
  // The mask counts 4+1+2+1+2 places for the date, one for the space and 2+1+2 for the time, which
  // gives the 16 expected below.
  Edit->SetEditFormat(L"YYYY/MM/DD HH:NN");
  // A date-time is whole days plus a fraction of a day, so date and time are simply added: 14:30
  // adds 14.5/24, about 0.604.
  Edit->SetValue(Variant(TDateTime(EncodeDate(2024, 3, 5).Val + EncodeTime(14, 30, 0, 0).Val)));

  const std::string Text = PublishedStreamText(&Root);
  for (const char* Name : SharedNames) EXPECT_NE(Text.find(Name), std::string::npos) << Name << "\n" << Text;
  // The mask sets the length: 16 places.
  ASSERT_EQ(Edit->GetMaxLength(), 16);
  for (const char* Name : {"Images = imlDates", "EditFormat = 'YYYY/MM/DD HH:NN'", "Value = ", "MaxLength = 16"})
    EXPECT_NE(Text.find(Name), std::string::npos) << Name << "\n" << Text;
  // The value travels, not its text in the writer's date format.
  EXPECT_EQ(Text.find("  Text = "), std::string::npos) << Text;

  // A second, empty root makes the reader create everything anew, so whatever is found in it came
  // from the stream.
  TEditorsRoot Copy(nullptr);
  ReadPublishedStream(Text, &Copy);
  auto* Read = dynamic_cast<TDBDateTimeEditKv*>(Copy.FindComponent(L"edWhen"));
  ASSERT_NE(Read, nullptr);
  ExpectSharedProps(&Copy, Read);
  // The reference travels as a component name and must resolve to the copy's own image list, not
  // to the one the writer used.
  EXPECT_EQ(Read->GetImages(), Copy.FindComponent(L"imlDates"));
  EXPECT_EQ(Read->GetMaxLength(), 16);
  EXPECT_EQ(Read->GetKind(), dtkCustomKv);
  EXPECT_EQ(Read->GetEditFormat(), L"YYYY/MM/DD HH:NN");
  EXPECT_DOUBLE_EQ(VarToDateTime(Read->GetValue()).Val, EncodeDate(2024, 3, 5).Val + EncodeTime(14, 30, 0, 0).Val);
}

TEST(DBEditPublished, ComboEditWritesAndReadsTheEditsProperties) {
  TRegistered Registered;
  TEditorsRoot Root(nullptr);
  Root.SetName(L"frmEditors");
  auto* Combo = new TDBComboBoxKv(&Root);
  Combo->SetName(L"cbCity");
  SetSharedProps(&Root, Combo);
  // Items and keys pair by position: Ankara with 6, İzmir with 35. Setting the value to 35
  // afterwards finds index 1, hence the text İzmir.
  Combo->GetItems()->SetCommaText(L"Ankara,İzmir");
  Combo->GetKeyItems()->SetCommaText(L"6,35");
  Combo->SetValue(Variant(L"35"));
  ASSERT_EQ(Combo->GetText(), L"İzmir");
  // A key-based combo has no length of its own; a free one keeps it.
  auto* Free = new TDBComboBoxKv(&Root);
  Free->SetName(L"cbNote");
  Free->SetMaxLength(12);

  // In the order check below, the two spaces before Text keep the search from stopping at
  // EmptyDataInfo.Text, which has a dot there.
  const std::string Text = PublishedStreamText(&Root);
  for (const char* Name : SharedNames) EXPECT_NE(Text.find(Name), std::string::npos) << Name << "\n" << Text;
  // The items come before the text that is looked up among them.
  EXPECT_LT(Text.find("KeyItems.Strings"), Text.find("  Text = ")) << Text;
  EXPECT_NE(Text.find("MaxLength = 12"), std::string::npos) << Text;

  TEditorsRoot Copy(nullptr);
  ReadPublishedStream(Text, &Copy);
  auto* Read = dynamic_cast<TDBComboBoxKv*>(Copy.FindComponent(L"cbCity"));
  ASSERT_NE(Read, nullptr);
  ExpectSharedProps(&Copy, Read);
  // Text, key and index are three views of one selection, and all must agree after reading.
  EXPECT_EQ(Read->GetText(), L"İzmir");
  EXPECT_EQ(VarToStr(Read->GetValue()), L"35");
  EXPECT_EQ(Read->GetItemIndex(), 1);
  auto* ReadFree = dynamic_cast<TDBComboBoxKv*>(Copy.FindComponent(L"cbNote"));
  ASSERT_NE(ReadFree, nullptr);
  EXPECT_EQ(ReadFree->GetMaxLength(), 12);
}

// A value of another kind than the property's: the reader's error, the property as it was; a
// stream that creates the edit leaves none behind.
TEST(DBEditPublished, ValueOfAnotherKindIsTheReadersErrorAndChangesNothing) {
  TRegistered Registered;
  // Each line names a property in a value of another kind, beside what reads that property.
  struct {
    // The property line exactly as it stands in the object text. Read turns the property into a
    // string, so flags, numbers, enumerations and events can share one comparison.
    const char* Line;
    std::function<String(TCustomDBEditKv*)> Read;
  } Cases[] = {
      {"Tooltips = 'evet'", [](TCustomDBEditKv* E) { return BoolToStr(E->GetTooltips()); }},
      {"HighlightRequired = 3", [](TCustomDBEditKv* E) { return BoolToStr(E->GetHighlightRequired()); }},
      {"MaxLength = 'on iki'", [](TCustomDBEditKv* E) { return IntToStr(E->GetMaxLength()); }},
      {"CharCase = ecNoSuchCase", [](TCustomDBEditKv* E) { return IntToStr(Integer(E->GetCharCase())); }},
      {"ControlLabelLocation.Position = 7",
       [](TCustomDBEditKv* E) { return IntToStr(Integer(E->GetControlLabelLocation()->GetPosition())); }},
      {"MRUList.Active = 'x'", [](TCustomDBEditKv* E) { return BoolToStr(E->GetMRUList()->GetActive()); }},
      {"EmptyDataInfo = 1", [](TCustomDBEditKv* E) { return E->GetEmptyDataInfo()->GetText(); }},
      {"OnUpdateData = 5", [](TCustomDBEditKv* E) { return BoolToStr(bool(E->GetOnUpdateData())); }},
  };
  // Two classes with eight lines each make 16 runs, every one with fresh roots, so a failed read
  // cannot affect the next.
  for (const char* Class : {"TDBDateTimeEditKv", "TDBComboBoxKv"})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(Class) + ": " + C.Line);
      TEditorsRoot Root(nullptr);
      // The two pointer types have no common type of their own, so one branch is cast to the base
      // and the other converts to it.
      TCustomDBEditKv* Edit = std::string(Class) == "TDBComboBoxKv" ? static_cast<TCustomDBEditKv*>(new TDBComboBoxKv(&Root))
                                                                    : new TDBDateTimeEditKv(&Root);
      Edit->SetName(L"edOne");
      // Taken from the edit itself rather than written as a constant, so the check holds whatever
      // default each class has.
      const String Before = C.Read(Edit);
      // First way in: the stream's object is the edit itself, read into an instance that already
      // exists and must keep its property.
      const std::string Object = std::string("object edOne: ") + Class + "\r\n  " + C.Line + "\r\nend\r\n";
      EXPECT_THROW(ReadPublishedStream(Object, Edit), EReadError);
      EXPECT_EQ(C.Read(Edit), Before);

      TEditorsRoot Other(nullptr);
      // Second way in: the edit is nested in a form, so the reader creates it before it meets the
      // bad value. Finding no edTwo afterwards shows that the half-read edit did not stay with the
      // root.
      const std::string Form = std::string("object frmEditors: TEditorsRoot\r\n  object edTwo: ") + Class + "\r\n    " +
                               C.Line + "\r\n  end\r\nend\r\n";
      EXPECT_THROW(ReadPublishedStream(Form, &Other), EReadError);
      EXPECT_EQ(Other.FindComponent(L"edTwo"), nullptr);
    }
}

}  // namespace
