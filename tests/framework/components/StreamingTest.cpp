/*
 * Sends demo forms through the binary and text forms of component streaming, reads them back and
 * compares bytes, text or the live objects. MakeForm builds the rich sample that the round-trip,
 * truncation and damage tests share, and StreamingReadText feeds text to the reader through a
 * memory stream. Classes are looked up by name during a read, so the demo classes have to be
 * registered first, directly or through MakeForm. Later tests steer the reader with events, leave
 * references waiting for another form, and read inherited components and class resources.
 * DemoLiveCount, compared around failed reads, shows whether half-built objects were freed.
 */
#include <gtest/gtest.h>

#include "framework/Classes.h"
#include "tests/framework/components/StreamingFixture.h"
#include "tests/framework/components/StreamText.h"

namespace {

// With a null Root the reader creates the root object named in the text and the caller owns the
// result. With a Root given, the values are applied to that object, so such callers can ignore the
// return value.
TComponent* StreamingReadText(const std::string& T, TComponent* Root) {
  TMemoryStream In;
  In.Write(T.data(), Integer(T.size()));
  // Writing leaves the position at the end and reading starts from the current position, so
  // without the rewind the reader would meet an empty stream.
  In.SetPosition(0);
  return ReadComponentFromStream(&In, Root);
}

// A form with nested controls, a collection, a sub-object, string lists, binary data, every
// kind of value, references between siblings and events bound to the form's methods.
TDemoForm* MakeForm() {
  // Tests that start with MakeForm rely on this call and do not register the classes themselves.
  RegisterDemoClasses();
  // The form is passed as owner to the components below, so the caller frees the whole tree by
  // deleting the form.
  auto* F = new TDemoForm(nullptr);
  F->SetName(L"frmMain");
  F->SetCaption(L"Kurulum Sihirbazı — İleri");
  F->SetOnShow({F, &TDemoForm::FormShow});
  auto* Panel = new TDemoPanel(F);
  Panel->SetName(L"pnlTop");
  Panel->SetAlign(daTop);
  Panel->SetOptions({dsItalic, dsStrikeOut});
  auto* Ok = new TDemoControl(F);
  Ok->SetName(L"btnOk");
  // Owner and parent differ here: the form owns the button while the panel is its parent. The text
  // form nests by parent, which puts btnOk and btnCancel inside pnlTop and leaves grdList, which
  // gets no parent, directly under the form.
  Ok->SetParentComponent(Panel);
  Ok->SetCaption(L"Tamam 'şimdi'");
  Ok->SetLeft(-300);
  Ok->SetVisible(false);
  Ok->SetRatio(0.1);
  Ok->SetScale(2.5f);
  // Currency holds ten-thousandths as an integer, so 12.3456 is kept as 123456 and all four
  // decimals survive exactly.
  Ok->SetPrice(Currency(12.3456));
  Ok->SetWhen(TDateTime(45000.25));
  // 2^40 needs more than 32 bits, so narrowing it anywhere on the way would lose the value.
  Ok->SetBig(Int64(1) << 40);
  Ok->SetLetter(L'ğ');
  Ok->GetFont()->SetName(L"Segoe UI");
  Ok->GetFont()->SetStyle({dsBold, dsUnderline});
  Ok->SetOnClick({F, &TDemoForm::ButtonClick});
  // Zero bytes and bytes above 0x7F make sure the data travels by its length and is not treated as
  // text.
  Ok->Data = {0, 1, 2, 0xFE, 0xFF};
  Ok->SetValue(Variant(L"değer"));
  // This value has a name and is written as shDark; the 77 given to btnCancel has none and is
  // written as a number.
  Ok->SetShade(0x202020);
  auto* Cancel = new TDemoControl(F);
  Cancel->SetName(L"btnCancel");
  Cancel->SetParentComponent(Panel);
  Cancel->SetBuddy(Ok);
  Cancel->SetOnClick({F, &TDemoForm::ButtonClick});
  Cancel->SetTag(NativeInt(-7));
  Cancel->SetValue(Variant(2.5));
  Cancel->SetShade(77);
  auto* Grid = new TDemoControl(F);
  Grid->SetName(L"grdList");
  auto* C1 = static_cast<TDemoColumn*>(Grid->GetColumns()->Add());
  C1->SetCaption(L"Ürün");
  C1->SetWidth(120);
  auto* C2 = static_cast<TDemoColumn*>(Grid->GetColumns()->Add());
  C2->SetAlign(daClient);
  Grid->GetLines()->Add(L"satır 1");
  // The empty line in the middle has to survive as an entry of its own, and the apostrophe in the
  // next one has to be escaped in text.
  Grid->GetLines()->Add(L"");
  Grid->GetLines()->Add(L"it's");
  Grid->SetBuddy(Cancel);
  return F;
}

// Starts from one set of bytes, B1, and comes back to it by two routes: through live objects
// (read, then written again) and through text. Comparing bytes catches any value lost, reordered
// or stored in another encoding, without listing the properties.
TEST(Streaming, BinaryAndTextFormsRoundTripByteForByte) {
  std::unique_ptr<TDemoForm> F(MakeForm());
  std::string B1 = ComponentBinary(F.get());
  ASSERT_EQ(B1.substr(0, 4), "TPF0");

  TMemoryStream In;
  In.Write(B1.data(), Integer(B1.size()));
  In.SetPosition(0);
  // With no root passed in, the reader makes the form itself, hence the unique_ptr around the
  // result.
  std::unique_ptr<TComponent> G(In.ReadComponent(nullptr));
  ASSERT_TRUE(G);
  EXPECT_EQ(ComponentBinary(G.get()), B1);

  std::string T1 = StreamBinaryToText(B1);
  std::string B2 = StreamTextToBinary(T1);
  EXPECT_EQ(B2, B1);
  EXPECT_EQ(StreamBinaryToText(B2), T1);
}

// Complements the byte comparison, which would also pass if writer and reader shared a mistake:
// here the objects read from text are checked value by value against what MakeForm assigned.
TEST(Streaming, ReadFormKeepsEveryValue) {
  std::unique_ptr<TDemoForm> F(MakeForm());
  std::string T = StreamBinaryToText(ComponentBinary(F.get()));
  std::unique_ptr<TDemoForm> G(static_cast<TDemoForm*>(StreamingReadText(T, nullptr)));
  EXPECT_EQ(G->GetName(), L"frmMain");
  EXPECT_EQ(G->GetCaption(), F->GetCaption());
  auto* Panel = static_cast<TDemoPanel*>(G->FindComponent(L"pnlTop"));
  auto* Ok = static_cast<TDemoControl*>(G->FindComponent(L"btnOk"));
  auto* Cancel = static_cast<TDemoControl*>(G->FindComponent(L"btnCancel"));
  auto* Grid = static_cast<TDemoControl*>(G->FindComponent(L"grdList"));
  // The pointers are dereferenced from here on, so a missing component has to end the test.
  ASSERT_TRUE(Panel && Ok && Cancel && Grid);
  // Order counts: the children must come back in the order they were parented, btnOk before
  // btnCancel.
  EXPECT_EQ(Panel->Children, (std::vector<TDemoControl*>{Ok, Cancel}));
  EXPECT_EQ(Ok->Parent, Panel);
  EXPECT_EQ(Grid->Parent, nullptr);
  EXPECT_EQ(Panel->GetAlign(), daTop);
  EXPECT_EQ(Panel->GetOptions(), (TDemoStyles{dsItalic, dsStrikeOut}));
  EXPECT_EQ(Ok->GetCaption(), L"Tamam 'şimdi'");
  EXPECT_EQ(Ok->GetLeft(), -300);
  EXPECT_FALSE(Ok->GetVisible());
  // 0.1 has no exact binary form, so plain equality holds only if the text carries enough digits
  // to give back the same double.
  EXPECT_EQ(Ok->GetRatio(), 0.1);
  EXPECT_EQ(Ok->GetScale(), 2.5f);
  // Compares the stored integer, which keeps floating-point rounding out of the check.
  EXPECT_EQ(Ok->GetPrice().Raw(), 123456);
  EXPECT_EQ(double(Ok->GetWhen()), 45000.25);
  EXPECT_EQ(Ok->GetBig(), Int64(1) << 40);
  EXPECT_EQ(Ok->GetLetter(), L'ğ');
  EXPECT_EQ(Ok->GetFont()->GetName(), L"Segoe UI");
  EXPECT_EQ(Ok->GetFont()->GetStyle(), (TDemoStyles{dsBold, dsUnderline}));
  EXPECT_EQ(Ok->Data, (TBytes{0, 1, 2, 0xFE, 0xFF}));
  EXPECT_EQ(Cancel->GetBuddy(), Ok);
  EXPECT_EQ(Cancel->GetTag(), -7);
  EXPECT_EQ(Ok->GetValue().AsString(), L"değer");
  EXPECT_EQ(Cancel->GetValue().Type(), varDouble);
  EXPECT_EQ(Cancel->GetValue().AsDouble(), 2.5);
  // The grid was never given a Value, so it must stay empty and not turn into a zero or an empty
  // string.
  EXPECT_TRUE(Grid->GetValue().IsEmpty());
  EXPECT_EQ(Ok->GetShade(), 0x202020);
  EXPECT_EQ(Cancel->GetShade(), 77);
  EXPECT_EQ(Grid->GetBuddy(), Cancel);
  ASSERT_EQ(Grid->GetColumns()->GetCount(), 2);
  EXPECT_EQ(static_cast<TDemoColumn*>(Grid->GetColumns()->GetItem(0))->GetCaption(), L"Ürün");
  EXPECT_EQ(static_cast<TDemoColumn*>(Grid->GetColumns()->GetItem(0))->GetWidth(), 120);
  EXPECT_EQ(static_cast<TDemoColumn*>(Grid->GetColumns()->GetItem(1))->GetAlign(), daClient);
  // GetText ends each entry with a line break, so the empty second entry shows up as two breaks in
  // a row.
  EXPECT_EQ(Grid->GetLines()->GetText(), L"satır 1\r\n\r\nit's\r\n");
  // Events are bound to the new form's methods.
  DoEvent(Ok->GetOnClick(), Ok);
  // ButtonClick logs the sender's name and FormShow logs "show". Finding the entries in G->Clicks
  // shows that the handlers run on the form just read and not on F, the form that was written.
  DoEvent(Cancel->GetOnClick(), Cancel);
  DoEvent(G->GetOnShow(), G.get());
  EXPECT_EQ(G->Clicks, (std::vector<String>{L"btnOk", L"btnCancel", L"show"}));
  // Loaded must run once per component, after which the loading and reading states are cleared.
  EXPECT_EQ(Ok->LoadedCount, 1);
  EXPECT_FALSE(Ok->GetComponentState().Contains(csLoading));
  EXPECT_FALSE(G->GetComponentState().Contains(csReading));
}

// Pins the exact spelling of the text form, which round trips alone cannot do. Letters outside
// ASCII and apostrophes leave the quoted run and appear as character codes, so ş becomes #351 and
// an apostrophe #39. Suffixes keep the type of a number: s for Scale, c for Price (the raw 123456)
// and d for When.
TEST(Streaming, TextFormReadsAsExpected) {
  std::unique_ptr<TDemoForm> F(MakeForm());
  std::string T = StreamBinaryToText(ComponentBinary(F.get()));
  for (const char* Line : {"object frmMain: TDemoForm\r\n",
                           "  Caption = 'Kurulum Sihirbaz'#305' '#8212' '#304'leri'\r\n",
                           "  OnShow = FormShow\r\n",
                           "  object pnlTop: TDemoPanel\r\n",
                           "    Options = [dsItalic, dsStrikeOut]\r\n",
                           "      Caption = 'Tamam '#39#351'imdi'#39\r\n",
                           "      Scale = 2.5s\r\n",
                           "      Price = 123456c\r\n",
                           "      When = 45000.25d\r\n",
                           "      Font.Name = 'Segoe UI'\r\n",
                           "      OnClick = ButtonClick\r\n",
                           "      Data = {000102FEFF}\r\n",
                           "      Buddy = btnOk\r\n",
                           "      Value = 'de'#287'er'\r\n      Shade = shDark\r\n",
                           "      Value = 2.5\r\n      Shade = 77\r\n",
                           "    Columns = <\r\n      item\r\n        Caption = #220'r'#252'n'\r\n        Width = 120\r\n      end\r\n"
                           "      item\r\n        Align = daClient\r\n      end>\r\n",
                           "    Lines.Strings = (\r\n      'sat'#305'r 1'\r\n      ''\r\n      'it'#39's')\r\n"}) {
    // The fragments include their line breaks, so trailing text on a line also fails the match;
    // the whole text is printed to make a mismatch readable.
    EXPECT_NE(T.find(Line), std::string::npos) << Line << "\n--- in ---\n" << T;
  }
}

// Each output line holds at most 32 bytes, that is 64 hex digits. 31 bytes stay beside the
// property name, 32 already move to a line of their own, and 33 give one full line plus a second
// with the single byte left over.
TEST(Streaming, BinaryDataShorterThan32BytesStaysOnItsPropertysLine) {
  RegisterDemoClasses();
  const struct {
    size_t Size;
    const char* Text;
  } Cases[] = {
      {1, "    Data = {AB}\r\n"},
      {31, "    Data = {ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB}\r\n"},
      {32, "    Data = {\r\n      ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB}\r\n"},
      {33, "    Data = {\r\n      ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB\r\n      AB}\r\n"},
  };
  for (const auto& C : Cases) {
    TDemoForm F(nullptr);
    F.SetName(L"F");
    auto* Control = new TDemoControl(&F);
    Control->SetName(L"C");
    Control->Data = TBytes(C.Size, 0xAB);
    const std::string B = ComponentBinary(&F);
    const std::string T = StreamBinaryToText(B);
    EXPECT_NE(T.find(C.Text), std::string::npos) << C.Size << "\n--- in ---\n" << T;
    // The line breaks inside the braces are layout only: both layouts must convert back to the
    // same bytes.
    EXPECT_EQ(StreamTextToBinary(T), B) << C.Size;
  }
}

TEST(Streaming, DefaultsAreNotWrittenAndStoredRulesHold) {
  RegisterDemoClasses();
  TDemoForm F(nullptr);
  F.SetName(L"F");
  auto* C = new TDemoControl(&F);
  C->SetName(L"C");
  // Scratch is never stored, whatever its value, so this text must not turn up in the output.
  C->SetScratch(L"never");
  C->SetHint(L"-");  // IsHintStored says no
  std::string T = StreamBinaryToText(ComponentBinary(&F));
  // Left has no default, so it is written even at zero, as are a non-empty string and a
  // collection; everything else is at its default.
  EXPECT_EQ(T,
            "object F: TDemoForm\r\n  object C: TDemoControl\r\n    Left = 0\r\n    Font.Name = 'Tahoma'\r\n"
            "    Columns = <>\r\n  end\r\nend\r\n");
  C->SetHint(L"ipucu");
  // The default of Options is {dsBold}, so the empty set is a change and has to be written.
  // Leaving it out would bring dsBold back on reading.
  C->SetOptions({});
  C->SetTag(5);
  T = StreamBinaryToText(ComponentBinary(&F));
  EXPECT_NE(T.find("Hint = 'ipucu'"), std::string::npos);
  EXPECT_NE(T.find("Options = []"), std::string::npos);
  EXPECT_NE(T.find("Tag = 5"), std::string::npos);
}

// Reading into an existing form changes only what the stream mentions. The inherited keyword makes
// the reader look up C in the form where object would create a new component, so Caption is
// replaced while Left keeps its 5.
TEST(Streaming, AbsentPropertiesKeepTheirValues) {
  RegisterDemoClasses();
  TDemoForm F(nullptr);
  auto* C = new TDemoControl(&F);
  C->SetName(L"C");
  C->SetLeft(5);
  C->SetCaption(L"eski");
  StreamingReadText("object F: TDemoForm\r\n  inherited C: TDemoControl\r\n    Caption = 'yeni'\r\n  end\r\nend\r\n", &F);
  EXPECT_EQ(C->GetCaption(), L"yeni");
  EXPECT_EQ(C->GetLeft(), 5);
  // The form had no name before the read; it takes the one in the stream's header.
  EXPECT_EQ(F.GetName(), L"F");
}

// ---- Bad input ----

struct BadCase {
  const char* Text;
  const wchar_t* Message;  // part of the error's message
};

// Covers an unknown property, class, enumeration value, set element and method, and a value of the
// wrong type. Reading is not transactional: properties set before the fault stay set, while a
// child component still being read is destroyed.
TEST(Streaming, BadInputRaisesNamedErrorsAfterApplyingWhatWasRead) {
  RegisterDemoClasses();
  const BadCase Cases[] = {
      {"object F: TDemoForm\r\n  Caption = 'a'\r\n  Bogus = 1\r\nend\r\n", L"Error reading F.Bogus: Property Bogus does not exist"},
      {"object F: TDemoForm\r\n  Caption = 'a'\r\n  object X: TNoSuchClass\r\n  end\r\nend\r\n", L"Class TNoSuchClass not found"},
      {"object F: TDemoForm\r\n  Caption = 'a'\r\n  object X: TDemoControl\r\n    Align = daSideways\r\n  end\r\nend\r\n",
       L"Error reading X.Align: Invalid property value: daSideways is not a value of TDemoAlign"},
      {"object F: TDemoForm\r\n  Caption = 'a'\r\n  object X: TDemoControl\r\n    Options = [dsBold, dsBlink]\r\n  end\r\nend\r\n",
       L"dsBlink"},
      {"object F: TDemoForm\r\n  Caption = 'a'\r\n  OnShow = NoSuchHandler\r\nend\r\n", L"Method 'NoSuchHandler' not found"},
      {"object F: TDemoForm\r\n  Caption = 'a'\r\n  Caption = 12\r\nend\r\n", L"Error reading F.Caption: Invalid property value"},
  };
  for (const auto& C : Cases) {
    // Taken before F is built, which is why the count expected at the end is Live + 1: the form
    // itself and nothing else.
    int Live = DemoLiveCount();
    TDemoForm F(nullptr);
    F.SetName(L"F");
    try {
      StreamingReadText(C.Text, &F);
      ADD_FAILURE() << C.Text;
    } catch (const EFilerError& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    // In the last case this also shows that the rejected second Caption left the first one in
    // place.
    EXPECT_EQ(F.GetCaption(), L"a") << C.Text;  // what came before the fault was applied
    EXPECT_EQ(F.GetComponentCount(), 0) << C.Text;  // the half-read component was freed
    EXPECT_FALSE(F.GetComponentState().Contains(csLoading));
    EXPECT_EQ(DemoLiveCount(), Live + 1);
  }
}

TEST(Streaming, TruncatedStreamsAndUnknownTagsRaiseWithoutLeaks) {
  std::unique_ptr<TDemoForm> F(MakeForm());
  std::string B = ComponentBinary(F.get());
  int Live = DemoLiveCount();
  // Starts with an empty stream and cuts at every seventh byte, always short of the full length,
  // so no pass may succeed. The step keeps the run short while still landing inside names, values
  // and list ends.
  for (size_t Cut = 0; Cut < B.size(); Cut += 7) {
    TMemoryStream M;
    M.Write(B.data(), Integer(Cut));
    M.SetPosition(0);
    EXPECT_THROW(M.ReadComponent(nullptr), EFilerError) << Cut;
    EXPECT_EQ(DemoLiveCount(), Live) << Cut;
  }
  // An unknown tag in place of the form's first property value.
  std::string Bad = StreamTextToBinary("object F: TDemoForm\r\n  Caption = 'x'\r\nend\r\n");
  // "Caption" is seven letters long and the tag byte of its value follows the name directly, so
  // this is the index of the tag.
  size_t TagAt = Bad.find("Caption") + 7;
  Bad[TagAt] = char(99);
  TMemoryStream M;
  M.Write(Bad.data(), Integer(Bad.size()));
  M.SetPosition(0);
  try {
    M.ReadComponent(nullptr);
    ADD_FAILURE();
  } catch (const EReadError& E) {
    EXPECT_NE(E.Message().find(L"unknown value tag 99"), String::npos) << E.Message();
  }
  EXPECT_EQ(DemoLiveCount(), Live);
}

// Overwrites each byte after the four-byte signature, one at a time, with 0, 0x7F and 0xFF.
// Changed lengths, tags and counts are all hit this way. A read may succeed or raise an Exception;
// what must hold either way is that no demo object is left behind.
TEST(Streaming, DamagedBytesRaiseErrorsNotCrashes) {
  std::unique_ptr<TDemoForm> F(MakeForm());
  std::string B = ComponentBinary(F.get());
  int Live = DemoLiveCount();
  for (size_t At = 4; At < B.size(); ++At)
    for (char V : {char(0), char(0x7F), char(0xFF)}) {
      std::string D = B;
      D[At] = V;
      TMemoryStream M;
      M.Write(D.data(), Integer(D.size()));
      M.SetPosition(0);
      try {
        // Deleting the result at once brings the live count back to its start when the read
        // succeeds.
        delete M.ReadComponent(nullptr);  // a damaged value may still be a valid one
      } catch (const Exception&) {
      }
      // An assertion and not an expectation, since one leak would shift the count and fail every
      // later pass too.
      ASSERT_EQ(DemoLiveCount(), Live) << At;
    }
}

TEST(Streaming, TextSyntaxErrorsNameTheLine) {
  try {
    StreamTextToBinary("object F: TDemoForm\r\n  Caption = 'open\r\nend\r\n");
    FAIL();
  } catch (const EParserError& E) {
    EXPECT_EQ(E.Message(), L"Unterminated string on line 2");
  }
}

// ---- Reader events ----

class TEventLog : public TObject {
  DECLARE_CLASS(TEventLog, TObject)
 public:
  std::vector<String> Log;
  void OnError(TReader*, const String& Message, bool& Handled) {
    Log.push_back(L"error: " + Message);
    // Without this the reader would raise the error; with it, the property is skipped and reading
    // goes on.
    Handled = true;
  }
  void OnFindClass(TReader*, const String& ClassName, TComponentClass& C) {
    if (ClassName == L"TOldButton") C = TDemoControl::StaticClass();
  }
  // Applied to the names in the stream, so a becomes a2 and b becomes b2. OnReferenceName has to
  // return the changed name for the link to be found.
  void OnSetName(TReader*, TComponent*, String& Name) { Name += L"2"; }
  void OnReferenceName(TReader*, String& Name) {
    Log.push_back(L"ref: " + Name);
    Name = L"b2";
  }
  void OnCreate(TReader* R, TComponentClass C, TComponent*& Component) {
    Log.push_back(L"create: " + C->ClassName());
    // Takes over creation from the reader, so it must pass on the reader's owner for the new
    // component to belong to the form.
    Component = C.Create(R->GetOwner());
  }
  void OnFindMethod(TReader*, const String& Name, const TMethodEntry*& Address, bool& Error) {
    if (Name == L"OldClick") {
      Address = MethodAddress(TDemoForm::StaticClass(), L"ButtonClick");
      // Supplying the address is one half; clearing Error tells the reader that the name was
      // resolved.
      Error = false;
    }
  }
};

// Each oddity in the text needs one handler: Legacy is an unknown property, TOldButton an
// unregistered class, bx a name no component has, and OldClick a method the form lacks.
TEST(Streaming, ReaderEventsSteerTheRead) {
  RegisterDemoClasses();
  TEventLog L;
  TDemoForm F(nullptr);
  std::string B = StreamTextToBinary(
      "object F: TDemoForm\r\n"
      "  Legacy = 3\r\n"
      "  object a: TOldButton\r\n    Buddy = bx\r\n    OnClick = OldClick\r\n  end\r\n"
      "  object b: TDemoControl\r\n  end\r\n"
      "end\r\n");
  TMemoryStream M;
  M.Write(B.data(), Integer(B.size()));
  M.SetPosition(0);
  TReader R(&M);
  R.SetOnError({&L, &TEventLog::OnError});
  R.SetOnFindComponentClass({&L, &TEventLog::OnFindClass});
  R.SetOnSetName({&L, &TEventLog::OnSetName});
  R.SetOnReferenceName({&L, &TEventLog::OnReferenceName});
  R.SetOnCreateComponent({&L, &TEventLog::OnCreate});
  R.SetOnFindMethod({&L, &TEventLog::OnFindMethod});
  R.ReadRootComponent(&F);
  // "ref: bx" comes before the second creation: the reference name is passed to the handler while
  // a is being read, before b exists, and the link is made later.
  EXPECT_EQ(L.Log, (std::vector<String>{L"error: Property Legacy does not exist", L"create: TDemoControl",
                                        L"ref: bx", L"create: TDemoControl"}));
  auto* A = static_cast<TDemoControl*>(F.FindComponent(L"a2"));
  ASSERT_TRUE(A);
  EXPECT_EQ(A->GetBuddy(), F.FindComponent(L"b2"));
  // The click lands in F.Clicks under the new name a2, so OldClick was bound to ButtonClick of the
  // form being read.
  DoEvent(A->GetOnClick(), A);
  EXPECT_EQ(F.Clicks, std::vector<String>{L"a2"});
}

TEST(Streaming, AncestorNotFoundEventSuppliesTheInheritedComponent) {
  RegisterDemoClasses();
  TDemoForm F(nullptr);
  auto* Elsewhere = new TDemoControl(&F);
  Elsewhere->SetName(L"Real");
  std::string B = StreamTextToBinary("inherited F: TDemoForm\r\n  inherited Missing: TDemoControl\r\n    Left = 9\r\n  end\r\nend\r\n");
  TMemoryStream M;
  M.Write(B.data(), Integer(B.size()));
  M.SetPosition(0);
  TReader R(&M);
  // The stream asks for a component named Missing, which the form does not have; the handler
  // offers one with another name and the values go to it.
  R.SetOnAncestorNotFound([&](TReader*, const String& Name, TComponentClass, TComponent*& C) {
    if (Name == L"Missing") C = Elsewhere;
  });
  R.ReadRootComponent(&F);
  EXPECT_EQ(Elsewhere->GetLeft(), 9);

  M.SetPosition(0);
  TReader R2(&M);
  // The same bytes with no handler attached: an inherited component that cannot be found is then
  // an error.
  EXPECT_THROW(R2.ReadRootComponent(&F), EReadError);
}

// ---- References across roots ----

TComponent* GOtherForm = nullptr;
TComponent* FindOther(const String& Name) {
  return GOtherForm && Name == GOtherForm->GetName() ? GOtherForm : nullptr;
}

// A reference to a form that is not there yet is kept waiting, not reported as an error. It is
// resolved when FormB has been read, because FindOther can then match the name.
TEST(Streaming, ReferencesAcrossFormsResolveWhenTheOtherFormLoads) {
  RegisterDemoClasses();
  RegisterFindGlobalComponentProc(&FindOther);
  std::unique_ptr<TComponent> A(StreamingReadText(
      "object FormA: TDemoForm\r\n  object x: TDemoControl\r\n    Buddy = FormB.target\r\n  end\r\nend\r\n", nullptr));
  auto* X = static_cast<TDemoControl*>(A->FindComponent(L"x"));
  EXPECT_EQ(X->GetBuddy(), nullptr);  // FormB is not loaded yet
  std::unique_ptr<TDemoForm> B(new TDemoForm(nullptr));
  // Set before the read although the form has no name yet: FindOther compares the current name on
  // each call, and the stream supplies it.
  GOtherForm = B.get();
  StreamingReadText("object FormB: TDemoForm\r\n  object target: TDemoControl\r\n  end\r\nend\r\n", B.get());
  EXPECT_EQ(X->GetBuddy(), B->FindComponent(L"target"));
  // Written back, the reference names the other form.
  EXPECT_NE(StreamBinaryToText(ComponentBinary(A.get())).find("Buddy = FormB.target"), std::string::npos);
  B.reset();  // the free notification clears the reference
  EXPECT_EQ(X->GetBuddy(), nullptr);
  GOtherForm = nullptr;
  UnregisterFindGlobalComponentProc(&FindOther);
}

// Two references wait for FormD.target and both owners of them disappear, one with its whole form
// and one alone. The test has no expectations; it holds if reading FormD runs through without
// reaching for the freed components.
TEST(Streaming, PendingReferencesOfAFreedFormAreForgotten) {
  RegisterDemoClasses();
  std::unique_ptr<TComponent> A(StreamingReadText(
      "object FormC: TDemoForm\r\n  object x: TDemoControl\r\n    Buddy = FormD.target\r\n  end\r\nend\r\n", nullptr));
  std::unique_ptr<TComponent> E(StreamingReadText(
      "object FormE: TDemoForm\r\n  object y: TDemoControl\r\n    Buddy = FormD.target\r\n  end\r\nend\r\n", nullptr));
  A.reset();
  delete E->FindComponent(L"y");  // a waiting component freed while its form lives on
  // Loading the target form later must not touch the freed one.
  RegisterFindGlobalComponentProc(&FindOther);
  std::unique_ptr<TDemoForm> D(new TDemoForm(nullptr));
  GOtherForm = D.get();
  StreamingReadText("object FormD: TDemoForm\r\n  object target: TDemoControl\r\n  end\r\nend\r\n", D.get());
  GOtherForm = nullptr;
  UnregisterFindGlobalComponentProc(&FindOther);
}

// ---- Descendants ----

TEST(Streaming, DescendantsWriteOnlyDifferencesWithInheritedFlags) {
  RegisterDemoClasses();
  auto Make = [] {
    auto* F = new TDemoForm(nullptr);
    F->SetName(L"Base");
    auto* A = new TDemoControl(F);
    A->SetName(L"A");
    A->SetCaption(L"same");
    auto* B = new TDemoControl(F);
    B->SetName(L"B");
    return F;
  };
  std::unique_ptr<TDemoForm> Ancestor(Make()), Desc(Make());
  static_cast<TDemoControl*>(Desc->FindComponent(L"B"))->SetCaption(L"changed");
  // Moves B ahead of A, so both differ from the ancestor in position: B goes from 1 to 0 and A
  // from 0 to 1. That is why A is written with [1] although none of its properties changed.
  Desc->FindComponent(L"B")->SetComponentIndex(0);
  // C has no counterpart in the ancestor, so it is written in full as object, including the
  // properties that go out whatever their value.
  auto* C = new TDemoControl(Desc.get());
  C->SetName(L"C");
  TMemoryStream M;
  M.WriteDescendent(Desc.get(), Ancestor.get());
  std::string T = StreamBinaryToText(StreamBytes(M));
  EXPECT_EQ(T,
            "inherited Base: TDemoForm\r\n"
            "  inherited B: TDemoControl [0]\r\n    Caption = 'changed'\r\n  end\r\n"
            "  inherited A: TDemoControl [1]\r\n  end\r\n"
            "  object C: TDemoControl\r\n    Left = 0\r\n    Font.Name = 'Tahoma'\r\n    Columns = <>\r\n  end\r\n"
            "end\r\n");
  // Read over a fresh instance of the ancestor: the inherited ones are found, C is made.
  std::unique_ptr<TDemoForm> Fresh(Make());
  M.SetPosition(0);
  M.ReadComponent(Fresh.get());
  EXPECT_EQ(static_cast<TDemoControl*>(Fresh->FindComponent(L"B"))->GetCaption(), L"changed");
  // The positions in brackets are applied on reading, so Fresh takes over the order of Desc.
  EXPECT_EQ(Fresh->GetComponents(0)->GetName(), L"B");
  EXPECT_NE(Fresh->FindComponent(L"C"), nullptr);
  EXPECT_EQ(Fresh->GetComponentCount(), 3);
}

// T lists exactly what an untouched panel writes, which lets the last check compare the whole text
// after a trip through live objects.
TEST(Streaming, InlineFlagSurvivesTheTextForm) {
  std::string T =
      "object F: TDemoForm\r\n  inline Frame1: TDemoPanel\r\n    Left = 0\r\n    Font.Name = 'Tahoma'\r\n"
      "    Columns = <>\r\n  end\r\nend\r\n";
  RegisterDemoClasses();
  std::unique_ptr<TComponent> F(StreamingReadText(T, nullptr));
  EXPECT_TRUE(F->FindComponent(L"Frame1")->GetComponentState().Contains(csInline));
  EXPECT_EQ(StreamBinaryToText(StreamTextToBinary(T)), T);
  EXPECT_EQ(StreamBinaryToText(ComponentBinary(F.get())), T);
}

// ---- Formats and resources ----

TEST(Streaming, TestStreamFormatTellsTheForms) {
  auto Format = [](const std::string& S) {
    TMemoryStream M;
    M.Write(S.data(), Integer(S.size()));
    M.SetPosition(0);
    auto R = TestStreamFormat(&M);
    // Detection only peeks: the position must be back at the start so that the caller can go on to
    // read the same stream.
    EXPECT_EQ(M.GetPosition(), 0);
    return R;
  };
  EXPECT_EQ(Format("TPF0\x00"), sofBinary);
  EXPECT_EQ(Format("\xFF\x0A\x00"), sofBinary);
  EXPECT_EQ(Format("object F: TForm\r\nend"), sofText);
  EXPECT_EQ(Format("  inherited F: TForm\r\nend"), sofText);
  EXPECT_EQ(Format("\xEF\xBB\xBFobject F: TForm\r\nend"), sofUTF8Text);
  EXPECT_EQ(Format("<html>"), sofUnknown);
  EXPECT_EQ(Format(""), sofUnknown);
}

// The byte order mark makes the reader take the bytes as UTF-8, so Turkish letters can stand raw
// inside the quotes without character codes.
TEST(Streaming, Utf8TextWithRawTurkishLettersReads) {
  RegisterDemoClasses();
  std::string T = "\xEF\xBB\xBFobject F: TDemoForm\r\n  Caption = '" + UTF8Encode(L"Güle güle, Iğdır") + "'\r\nend\r\n";
  std::unique_ptr<TDemoForm> F(static_cast<TDemoForm*>(StreamingReadText(T, nullptr)));
  EXPECT_EQ(F->GetCaption(), L"Güle güle, Iğdır");
}

// Names with letters beyond ASCII are written so that they read back: a component named from a text
// stream (Sipariş) saves itself as text that loads again, byte for byte through both forms (the
// writer wrote '?' for such a letter). A name beyond ASCII the reader would not take is refused,
// naming it, rather than written into a text that no longer reads.
TEST(Streaming, NamesBeyondAsciiRoundTripThroughTheTextForm) {
  RegisterDemoClasses();
  const String Name = L"Sipari\u015F_\u0130\u011Fd\u0131r2";
  std::string T = "object " + UTF8Encode(Name) + ": TDemoForm\r\n  Caption = 'x'\r\n  object " + UTF8Encode(L"\u00C7ay") +
                  ": TDemoControl\r\n  end\r\nend\r\n";
  std::unique_ptr<TDemoForm> F(static_cast<TDemoForm*>(StreamingReadText(T, nullptr)));
  ASSERT_EQ(F->GetName(), Name);
  ASSERT_NE(F->FindComponent(L"\u00C7ay"), nullptr);
  const std::string B1 = ComponentBinary(F.get());
  const std::string T1 = StreamBinaryToText(B1);
  EXPECT_EQ(StreamTextToBinary(T1), B1);
  std::unique_ptr<TDemoForm> G(static_cast<TDemoForm*>(StreamingReadText(T1, nullptr)));
  EXPECT_EQ(G->GetName(), Name);
  EXPECT_NE(G->FindComponent(L"\u00C7ay"), nullptr);
  // A binary stream may hold any name: ones of the same length as "Abcd" put in its place.
  F->SetName(L"Abcd");
  const std::string Good = ComponentBinary(F.get());
  // These start with a middle dot or a digit, or hold a middle dot or a combining accent inside.
  // Each takes four bytes in UTF-8, for example 1 + 2 + 1 for the second, so the length stored
  // before "Abcd" stays right after the swap.
  for (const String& Bad : {String(L"\u00B7bc"), String(L"1\u00E7c"), String(L"a\u00B7b"), String(L"x\u0301y")}) {
    std::string B = Good;
    const std::string U = UTF8Encode(Bad);
    ASSERT_EQ(U.size(), 4u);
    B.replace(B.find("Abcd"), 4, U);
    try {
      StreamBinaryToText(B);
      ADD_FAILURE() << U;
    } catch (const EWriteError& E) {
      EXPECT_EQ(E.Message(), L"The name '" + Bad + L"' cannot be written as text");
    }
  }
}

TEST(Streaming, ComponentResourcesRoundTripThroughResHeaders) {
  std::unique_ptr<TDemoForm> F(MakeForm());
  TMemoryStream M;
  M.WriteComponentRes(L"TDemoForm", F.get());
  // The 13 bytes compared are the three leading header bytes, the nine letters of the name in
  // upper case and its closing zero.
  EXPECT_EQ(StreamBytes(M).substr(0, 13), std::string("\xFF\x0A\x00TDEMOFORM\x00\x30\x10", 15).substr(0, 13));
  M.SetPosition(0);
  TMemoryStream Text;
  // Text made straight from the resource must equal text made from the plain binary, so the
  // resource header leaves no trace in it.
  ObjectResourceToText(&M, &Text);
  EXPECT_EQ(StreamBytes(Text), StreamBinaryToText(ComponentBinary(F.get())));
  M.SetPosition(0);
  std::unique_ptr<TComponent> G(M.ReadComponentRes(nullptr));
  EXPECT_EQ(ComponentBinary(G.get()), ComponentBinary(F.get()));
}

}  // namespace

namespace {

// Adds no members. It and TResForm exist to give InitInheritedComponent two class levels below
// TDemoForm, each with a resource of its own.
class TResFormBase : public TDemoForm {
  DECLARE_CLASS(TResFormBase, TDemoForm)
 public:
  using TDemoForm::TDemoForm;
};

class TResForm : public TResFormBase {
  DECLARE_CLASS(TResForm, TResFormBase)
 public:
  using TResFormBase::TResFormBase;
};

TEST(Streaming, InitInheritedComponentReadsEachClassResourceFromTheAncestorDown) {
  RegisterDemoClasses();
  std::unique_ptr<TResForm> F(new TResForm(nullptr));
  // The second argument is where the walk up the ancestors stops, so the resources of TResFormBase
  // and then TResForm are applied to the same object.
  EXPECT_TRUE(InitInheritedComponent(F.get(), TDemoForm::StaticClass()));
  EXPECT_EQ(F->GetName(), L"ResForm");
  EXPECT_EQ(F->GetCaption(), L"Kurulum Sihirbazı");
  auto* Title = static_cast<TDemoControl*>(F->FindComponent(L"lblTitle"));
  auto* Next = static_cast<TDemoControl*>(F->FindComponent(L"btnNext"));
  ASSERT_TRUE(Title && Next);
  EXPECT_EQ(Title->GetCaption(), L"Hoş geldiniz");  // the descendant's resource overrides
  EXPECT_EQ(Title->GetLeft(), 8);                   // and keeps what it does not mention
  EXPECT_EQ(Next->GetCaption(), L"İleri >");
  EXPECT_EQ(Next->GetBuddy(), Title);
  DoEvent(Next->GetOnClick(), Next);
  DoEvent(F->GetOnShow(), F.get());
  EXPECT_EQ(F->Clicks, (std::vector<String>{L"btnNext", L"show"}));
  // Two and not three: the descendant's resource changes the title made by the base resource and
  // does not add another one.
  EXPECT_EQ(F->GetComponentCount(), 2);

  // The base class alone reads only its own resource; a class without one reads nothing.
  std::unique_ptr<TResFormBase> B(new TResFormBase(nullptr));
  EXPECT_TRUE(InitInheritedComponent(B.get(), TDemoForm::StaticClass()));
  EXPECT_EQ(B->GetCaption(), L"Temel");
  std::unique_ptr<TDemoForm> D(new TDemoForm(nullptr));
  // Finding no resource along the way is reported by the result, whereas asking for a resource by
  // name, as in the next line, raises.
  EXPECT_FALSE(InitInheritedComponent(D.get(), TComponent::StaticClass()));
  EXPECT_THROW(ReadComponentRes(L"TNOSUCHFORM", D.get()), EResNotFound);
}

}  // namespace
