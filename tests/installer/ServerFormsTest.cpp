#include <gtest/gtest.h>

#include <winsock2.h>

#include "UiDriver.h"
#include "framework/dialogs/DialogDriver.h"
#include "installer/InstallerTestUtil.h"
#include "installer/Server.h"
#include "installer/ServerIp.h"
#include "kvlib/editors/dbctrls/DBNumberEditKv.h"

using namespace insttest;

namespace {

// Nothing in this program may probe or connect to anything but loopback addresses: the local
// address every search starts from is a loopback one, whatever a test forgets to set.
TLocalAddressProc ProgramLocalAddress = nullptr;  // the program's own, kept for its test
class TLoopbackOnly : public testing::Environment {
 public:
  void SetUp() override {
    if (!ProgramLocalAddress) ProgramLocalAddress = QalLocalAddress;
    QalLocalAddress = [] { return String(L"127.0.0.1"); };
    QalLocalIPHost = L"127.0.0.1";
  }
};
[[maybe_unused]] testing::Environment* const LoopbackOnly = testing::AddGlobalTestEnvironment(new TLoopbackOnly);

// Listening sockets on loopback addresses 127.0.0.x, all on one port that is free on each.
class TListeners {
 public:
  explicit TListeners(std::initializer_list<int> Hosts) {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    for (int Attempt = 0; Attempt < 20 && FSockets.empty(); ++Attempt) {
      Word Port = FreePort();
      for (int Host : Hosts) {
        SOCKET S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in A = Loopback(Host, Port);
        if (bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || listen(S, 8) != 0) {
          closesocket(S);
          Close();
          break;
        }
        FSockets.push_back(S);
      }
      if (!FSockets.empty()) FPort = Port;
    }
  }
  ~TListeners() {
    Close();
    WSACleanup();
  }
  Word Port() const { return FPort; }

  static sockaddr_in Loopback(int Host, Word Port) {
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl((127u << 24) | unsigned(Host));
    return A;
  }
  // A port nobody listens on at 127.0.0.1 now.
  static Word FreePort() {
    SOCKET S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in A = Loopback(1, 0);
    bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A);
    int Len = sizeof A;
    getsockname(S, reinterpret_cast<sockaddr*>(&A), &Len);
    closesocket(S);
    return ntohs(A.sin_port);
  }

 private:
  void Close() {
    for (SOCKET S : FSockets) closesocket(S);
    FSockets.clear();
  }
  std::vector<SOCKET> FSockets;
  Word FPort = 0;
};

std::vector<String> Items(TListBox* List) {
  std::vector<String> R;
  for (Integer I = 0; I < List->GetCount(); ++I) R.push_back(List->GetItems()->GetStrings(I));
  return R;
}

// The address form shown now, or null.
TfrmIp* ShownAddressForm() {
  for (Integer I = 0; I < Screen->GetFormCount(); ++I)
    if (auto* F = dynamic_cast<TfrmIp*>(Screen->GetForms(I)))
      if (F->GetVisible()) return F;
  return nullptr;
}

// The text of the framework message dialog shown now, or empty.
String ShownMessage() {
  TCustomForm* F = Screen->GetActiveForm();
  if (!F || !F->GetVisible()) return String();
  auto* Label = dynamic_cast<TLabel*>(F->FindComponent(L"Message"));
  return Label ? Label->GetCaption() : String();
}

// Answers the message dialog shown now with Result, noting its text in Seen.
dlgtest::TDialogDriver::TStep Answer(TModalResult Result, String* Seen) {
  return [Result, Seen] {
    String Text = ShownMessage();
    if (Text.empty()) return false;
    if (Seen) *Seen = Text;
    Screen->GetActiveForm()->SetModalResult(Result);
    return true;
  };
}

class QalServerSearch : public testing::Test {
 protected:
  void SetUp() override {
    RegisterQalClasses();
    Application->SetTitle(QalTitle);
    ServerScanStopped = false;
  }
  void TearDown() override { QalLocalAddress = [] { return String(L"127.0.0.1"); }; }
};

// The demo narrows the search to loopback through the environment; nothing else is taken from
// there, and the address the static address starts from (here: no main form to ask, so none)
// never comes from it.
TEST(QalLocalAddress, TheEnvironmentOnlyNarrowsTheSearchToLoopback) {
  ASSERT_NE(ProgramLocalAddress, nullptr);
  ASSERT_EQ(Application->GetMainForm(), nullptr);
  const TLocalAddressProc Saved = QalLocalAddress;
  QalLocalAddress = [] { return String(L"192.0.2.20"); };
  const struct {
    const wchar_t* Variable;  // null: not set
    const wchar_t* Searched;
  } Cases[] = {
      {L"127.0.0.9", L"127.0.0.9"},     {L"127.255.1.2", L"127.255.1.2"}, {nullptr, L"192.0.2.20"},
      {L"", L"192.0.2.20"},             {L"10.0.0.5", L"192.0.2.20"},     {L"192.0.2.99", L"192.0.2.20"},
      {L"127.0.0.256", L"192.0.2.20"},  {L"127.0.0", L"192.0.2.20"},      {L"127.0.0.1.5", L"192.0.2.20"},
      {L" 127.0.0.1", L"192.0.2.20"},   {L"127.0.0.1x", L"192.0.2.20"},   {L"127.0000.0.1", L"192.0.2.20"},
      {L"localhost", L"192.0.2.20"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Variable ? UTF8Encode(C.Variable) : std::string("(unset)"));
    SetEnvironmentVariableW(L"QAL_LOCAL_ADDRESS", C.Variable);
    EXPECT_EQ(ServerSearchAddress(), C.Searched);
    EXPECT_EQ(ProgramLocalAddress(), L"");
  }
  SetEnvironmentVariableW(L"QAL_LOCAL_ADDRESS", nullptr);
  QalLocalAddress = Saved;
}

TEST(QalScanPrefix, FirstThreePartsOfAnIPv4Address) {
  const struct {
    const wchar_t* Address;
    const wchar_t* Prefix;
  } Cases[] = {
      {L"192.168.1.20", L"192.168.1."}, {L"127.0.0.1", L"127.0.0."}, {L"10.0.0.255", L"10.0.0."},
      {L"", L""},                       {L"192.168.1", L""},         {L"fe80::1", L""},
      {L"1.2.3.4.5", L""},              {L"a.b.c.d", L""},           {L"300.1.1.1", L""},
      {L"1..2.3", L""},
  };
  for (const auto& C : Cases) EXPECT_EQ(ScanPrefix(C.Address), C.Prefix) << C.Address;
}

TEST_F(QalServerSearch, ScanListsExactlyTheLoopbackHostsThatListen) {
  TListeners Servers({9, 3, 200});
  ASSERT_NE(Servers.Port(), 0);
  std::unique_ptr<TfrmSunucu> Picker(TComponent::Create<TfrmSunucu>(nullptr));
  // A flag left set by an earlier picker does not end this scan.
  ServerScanStopped = true;
  Picker->ScanServers(Servers.Port(), Picker->lbIp, Picker->progressIp);
  EXPECT_EQ(Items(Picker->lbIp), (std::vector<String>{L"127.0.0.3", L"127.0.0.9", L"127.0.0.200"}));
  EXPECT_EQ(Picker->progressIp->GetMax(), 255);
  EXPECT_EQ(Picker->progressIp->GetPosition(), 255);
  EXPECT_FALSE(ServerScanStopped);
}

TEST_F(QalServerSearch, PickerScansOnShowAndAnswersTheChosenHost) {
  TListeners Servers({5, 7});
  std::unique_ptr<TfrmSunucu> Picker(TComponent::Create<TfrmSunucu>(nullptr));
  Picker->ServerPort = Servers.Port();
  String Refusal;
  dlgtest::TDialogDriver Driver({
      // Buttons stay off until the scan has ended.
      [&] {
        if (!Picker->GetVisible()) return false;
        EXPECT_FALSE(Picker->cmdSec->GetEnabled());
        EXPECT_FALSE(Picker->cmdVazgec->GetEnabled());
        EXPECT_EQ(Picker->GetCaption(), L"Zelkor SQL (Kurulum Sihirbazı)");
        return true;
      },
      [&] { return Picker->cmdSec->GetEnabled(); },
      [&] {
        // Clicked through the message queue: the step must not wait inside the box it opens.
        PostMessageW(Picker->cmdSec->GetHandle(), BM_CLICK, 0, 0);  // nothing chosen yet
        return true;
      },
      Answer(mrOk, &Refusal),
      [&] {
        Picker->lbIp->SetItemIndex(1);
        Picker->cmdSec->Click();
        return true;
      },
  });
  EXPECT_EQ(Picker->ShowModal(), mrOk);
  EXPECT_TRUE(Driver.Finished());
  EXPECT_EQ(Refusal, L"lütfen ip seçiniz");
  EXPECT_EQ(Items(Picker->lbIp), (std::vector<String>{L"127.0.0.5", L"127.0.0.7"}));
  EXPECT_EQ(Picker->lbIp->GetItems()->GetStrings(Picker->lbIp->GetItemIndex()), L"127.0.0.7");
  EXPECT_TRUE(ServerScanStopped);
  // White text on the style's list: the style paints the list but not its font.
  EXPECT_FALSE(Picker->lbIp->GetStyleElements().Contains(seFont));
  EXPECT_EQ(Picker->lbIp->GetFont()->GetColor(), clWhite);
  EXPECT_EQ(Picker->GetPadding()->GetLeft(), 4);
  EXPECT_EQ(Picker->lbIp->GetLeft(), 4);
  EXPECT_EQ(Picker->GetClientWidth(), 313);
  EXPECT_EQ(Picker->GetClientHeight(), 285);
}

TEST_F(QalServerSearch, NothingAnswersSoTheAddressFormOpens) {
  TListeners Server({42});
  const Word ClosedPort = TListeners::FreePort();
  const struct {
    const char* What;
    String LocalAddress;
    Word Port;  // where the picker probes; the typed address answers on Server's port
    bool TypeAnAnsweringAddress;
    TModalResult Result;
  } Cases[] = {
      {"no host answers, the typed one does", L"127.0.0.1", ClosedPort, true, mrOk},
      {"no local address: no scan at all", L"", Server.Port(), true, mrOk},
      {"the address form closed", L"127.0.0.1", ClosedPort, false, mrCancel},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    static String Local;
    Local = C.LocalAddress;
    QalLocalAddress = [] { return Local; };
    std::unique_ptr<TfrmSunucu> Picker(TComponent::Create<TfrmSunucu>(nullptr));
    Picker->ServerPort = C.Port;
    Integer ProgressWhenAsked = -1;
    std::vector<dlgtest::TDialogDriver::TStep> Steps{
        [&] {
          TfrmIp* Form = ShownAddressForm();
          if (!Form) return false;
          ProgressWhenAsked = Picker->progressIp->GetPosition();
          EXPECT_EQ(Form->ServerPort, C.Port);
          EXPECT_EQ(Form->GetCaption(), L"Zelkor SQL (Kurulum Sihirbazı)");
          if (!C.TypeAnAnsweringAddress) {
            Form->SetModalResult(mrCancel);
            return true;
          }
          Form->ServerPort = Server.Port();
          for (auto [Edit, Text] : {std::pair{Form->txIp1, L"127"}, {Form->txIp2, L"0"}, {Form->txIp3, L"0"},
                                    {Form->txIp4, L"42"}})
            Edit->SetText(Text);
          PostMessageW(Form->cmdtamam->GetHandle(), BM_CLICK, 0, 0);
          return true;
        },
    };
    // The picker stays open with an empty list when the form was closed.
    if (C.Result != mrOk)
      Steps.push_back([&] {
        if (!Picker->cmdVazgec->GetEnabled()) return false;
        Picker->cmdVazgec->Click();
        return true;
      });
    dlgtest::TDialogDriver Driver(Steps);
    EXPECT_EQ(Picker->ShowModal(), C.Result);
    EXPECT_TRUE(Driver.Finished());
    EXPECT_EQ(ProgressWhenAsked, C.LocalAddress.empty() ? 0 : 255);
    if (C.Result == mrOk) {
      EXPECT_EQ(Items(Picker->lbIp), std::vector<String>{L"127.0.0.42"});
      EXPECT_EQ(Picker->lbIp->GetItemIndex(), 0);
    } else {
      EXPECT_TRUE(Items(Picker->lbIp).empty());
    }
  }
}

class QalAddressForm : public QalServerSearch {
 protected:
  void SetUp() override {
    QalServerSearch::SetUp();
    Form.reset(TComponent::Create<TfrmIp>(nullptr));
    List.reset(new TListBox(nullptr));
    Form->ServerList = List.get();
    Form->Show();
  }
  void Type(const wchar_t* A, const wchar_t* B, const wchar_t* C, const wchar_t* D) {
    Form->txIp1->SetText(A);
    Form->txIp2->SetText(B);
    Form->txIp3->SetText(C);
    Form->txIp4->SetText(D);
    Form->SetModalResult(mrNone);
  }
  std::unique_ptr<TfrmIp> Form;
  std::unique_ptr<TListBox> List;
};

TEST_F(QalAddressForm, ShowsTheLocalNetworkAndFocusesTheLastPart) {
  EXPECT_EQ(Form->GetCaption(), L"Zelkor SQL (Kurulum Sihirbazı)");
  EXPECT_EQ(Form->txIp1->GetText(), L"127");
  EXPECT_EQ(Form->txIp2->GetText(), L"0");
  EXPECT_EQ(Form->txIp3->GetText(), L"0");
  EXPECT_EQ(Form->txIp4->GetText(), L"");
  EXPECT_EQ(Form->GetActiveControl(), Form->txIp4);
  EXPECT_EQ(Form->Label1->GetCaption(), L"Sunucunun ip  adresini giriniz");
  EXPECT_EQ(Form->GetClientHeight(), 139);
  // 212 wide, or as wide as its label needs in the font at hand (Wine without Tahoma takes a
  // wider one): the label is whole, with its margin on both sides, and the parts stay centred.
  EXPECT_GE(Form->GetClientWidth(), 212);
  EXPECT_LE(2 * Form->Label1->GetLeft() + Form->Label1->GetWidth(), Form->GetClientWidth());
  EXPECT_NEAR(Form->txIp1->GetLeft(), Form->GetClientWidth() - Form->txIp4->GetLeft() - Form->txIp4->GetWidth(), 1);
  for (Word Key : {Word(VK_UP), Word(VK_DOWN), Word(VK_LEFT), Word(L'5')}) {
    Word K = Key;
    Form->txIp1KeyDown(Form->txIp2, K, TShiftState());
    EXPECT_EQ(K, (Key == VK_UP || Key == VK_DOWN) ? 0 : Key);
  }
}

// The four boxes are the family's number edits: typed octets go in, other characters (a sign, a
// decimal point, letters) are refused, and Up and Down do not step them; the typed address is probed.
TEST_F(QalAddressForm, TypedOctetsAreProbedAndArrowKeysDoNotStepThem) {
  TDBNumberEditKv* Edits[] = {Form->txIp1, Form->txIp2, Form->txIp3, Form->txIp4};
  for (Integer Part = 1; Part <= 4; ++Part) {
    TDBNumberEditKv* E = Edits[Part - 1];
    EXPECT_EQ(E->GetDecimalPlaces(), 0);
    EXPECT_EQ(E->GetAlignment(), taLeftJustify);
    EXPECT_EQ(E->GetMinValue(), OctetRange(Part).Min);
    EXPECT_EQ(E->GetMaxValue(), OctetRange(Part).Max);
  }
  TListeners Server({42});
  Form->ServerPort = Server.Port();
  Form->txIp4->SetFocus();
  for (Char C : String(L"4-.x2")) SendMessageW(Form->txIp4->GetHandle(), WM_CHAR, C, 0);
  EXPECT_EQ(Form->txIp4->GetText(), L"42");
  for (Word Key : {Word(VK_UP), Word(VK_DOWN), Word(VK_UP)}) SendMessageW(Form->txIp4->GetHandle(), WM_KEYDOWN, Key, 0);
  EXPECT_EQ(Form->txIp4->GetText(), L"42");
  EXPECT_EQ(Form->txIp4->GetValue().AsDouble(), 42.0);
  dlgtest::TDialogDriver Driver({});
  Form->cmdtamamClick(Form->cmdtamam);
  EXPECT_EQ(Form->GetModalResult(), mrOk);
  EXPECT_EQ(Items(List.get()), std::vector<String>{L"127.0.0.42"});
}

TEST_F(QalAddressForm, ChecksTheTypedPartsBeforeProbing) {
  const struct {
    const wchar_t* Parts[4];
    const wchar_t* Message;
  } Cases[] = {
      {{L"127", L"0", L"0", L""}, L"Lütfen alanları doldurunuz"},
      {{L"", L"0", L"0", L"1"}, L"Lütfen alanları doldurunuz"},
      {{L"0", L"0", L"0", L"1"}, L"Ip adresinin 1. bölümü 1 ile 223 arasında olmalıdır"},
      {{L"224", L"0", L"0", L"1"}, L"Ip adresinin 1. bölümü 1 ile 223 arasında olmalıdır"},
      {{L"127", L"256", L"0", L"1"}, L"Ip adresinin 2. bölümü 0 ile 255 arasında olmalıdır"},
      {{L"127", L"0", L"999", L"1"}, L"Ip adresinin 3. bölümü 0 ile 255 arasında olmalıdır"},
      {{L"127", L"0", L"0", L"0"}, L"Ip adresinin 4. bölümü 1 ile 254 arasında olmalıdır"},
      {{L"127", L"0", L"0", L"255"}, L"Ip adresinin 4. bölümü 1 ile 254 arasında olmalıdır"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << String(C.Message).c_str());
    Type(C.Parts[0], C.Parts[1], C.Parts[2], C.Parts[3]);
    String Seen;
    dlgtest::TDialogDriver Driver({Answer(mrOk, &Seen)});
    Form->cmdtamamClick(Form->cmdtamam);
    EXPECT_EQ(Seen, C.Message);
    EXPECT_EQ(Form->GetModalResult(), mrNone);
    EXPECT_TRUE(Items(List.get()).empty());
  }
}

// The box that stops Tamam at a part out of its range.
String RangeMessage(Integer Part) {
  const TOctetRange Range = OctetRange(Part);
  return L"Ip adresinin " + IntToStr(Part) + L". bölümü " + IntToStr(Range.Min) + L" ile " + IntToStr(Range.Max) +
         L" arasında olmalıdır";
}

// A typed number outside its part's range is taken as the nearest one of the range once the edit
// loses the focus (999 in the last part becomes 254). The operator sees that value before anything
// is probed: Tamam stops once with the range, the edit showing the value; the next Tamam probes it,
// and a closed port asks the question. Whether the click took the focus from the edit or Enter
// pressed Tamam while the edit kept it.
TEST_F(QalAddressForm, AnOutOfRangePartIsShownBeforeTheProbe) {
  TDBNumberEditKv* Edits[] = {Form->txIp1, Form->txIp2, Form->txIp3, Form->txIp4};
  const struct {
    Integer Part;
    const wchar_t* Typed;
    bool Click;
    const wchar_t* Shown;
    const wchar_t* Address;
  } Cases[] = {
      {4, L"999", true, L"254", L"127.0.0.254"},
      {2, L"300", true, L"255", L"127.255.0.1"},
      {4, L"0", true, L"1", L"127.0.0.1"},
      {4, L"999", false, L"254", L"127.0.0.254"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Part << " " << String(C.Typed).c_str() << (C.Click ? " clicked" : " Enter"));
    Type(L"127", L"0", L"0", L"1");
    List->GetItems()->Clear();
    Form->ServerPort = TListeners::FreePort();
    TDBNumberEditKv* E = Edits[C.Part - 1];
    E->SetFocus();
    SendMessageW(E->GetHandle(), EM_SETSEL, 0, -1);
    for (Char Ch : String(C.Typed)) SendMessageW(E->GetHandle(), WM_CHAR, Ch, 0);
    ASSERT_EQ(E->GetText(), C.Typed);
    if (C.Click) Form->cmdtamam->SetFocus();
    String Seen;
    {
      dlgtest::TDialogDriver Driver({Answer(mrOk, &Seen)});
      Form->cmdtamamClick(Form->cmdtamam);
      EXPECT_TRUE(Driver.Finished());
    }
    EXPECT_EQ(Seen, RangeMessage(C.Part));
    EXPECT_EQ(E->GetText(), C.Shown);
    EXPECT_EQ(Form->GetModalResult(), mrNone);
    EXPECT_TRUE(Items(List.get()).empty());
    {
      dlgtest::TDialogDriver Driver({Answer(mrYes, &Seen)});
      Form->cmdtamamClick(Form->cmdtamam);
      EXPECT_TRUE(Driver.Finished());
    }
    EXPECT_EQ(Seen, L"Sunucuya erişim sağlanamadı yine devam etmek istiyor musunuz");
    EXPECT_EQ(Form->GetModalResult(), mrOk);
    EXPECT_EQ(Items(List.get()), std::vector<String>{C.Address});
  }
}

// The UI driver types as the operator does: into the field it gives the focus first (a click),
// key by key, so the field's own rules apply. A part typed past its bound takes the bound once
// Tamam takes the focus, and the range is shown before anything is probed.
TEST_F(QalAddressForm, TheUiDriverTypesThroughTheFieldsOwnRules) {
  TDBNumberEditKv* Edits[] = {Form->txIp1, Form->txIp2, Form->txIp3, Form->txIp4};
  const struct {
    Integer Part;
    const wchar_t* Typed;
    const wchar_t* Shown;
  } Cases[] = {
      {4, L"999", L"254"},
      {1, L"999", L"223"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Part << " " << String(C.Typed).c_str());
    Type(L"127", L"0", L"0", L"1");
    Form->ServerPort = TListeners::FreePort();
    TDBNumberEditKv* E = Edits[C.Part - 1];
    Edits[C.Part % 4]->SetFocus();
    ASSERT_TRUE(UiDriver::Type(E->GetHandle(), C.Typed));
    EXPECT_EQ(GetFocus(), E->GetHandle());
    String Seen;
    {
      dlgtest::TDialogDriver Driver({Answer(mrOk, &Seen)});
      ASSERT_TRUE(UiDriver::Click(Form->cmdtamam->GetHandle()));
      Application->ProcessMessages();
      EXPECT_TRUE(Driver.Finished());
    }
    EXPECT_EQ(Seen, RangeMessage(C.Part));
    EXPECT_EQ(E->GetText(), C.Shown);
    EXPECT_EQ(Form->GetModalResult(), mrNone);
  }
}

TEST_F(QalAddressForm, AnAddressThatDoesNotAnswerNeedsConsent) {
  TListeners Server({1});
  Form->ServerPort = TListeners::FreePort();
  const struct {
    const char* What;
    const wchar_t* Host;
    Word Port;
    TModalResult Consent;  // mrNone: not asked
    TModalResult Result;
    std::vector<String> Listed;
  } Cases[] = {
      {"answers", L"1", Server.Port(), mrNone, mrOk, {L"127.0.0.1"}},
      {"silent, declined", L"2", Form->ServerPort, mrNo, mrNone, {}},
      {"silent, taken anyway", L"2", Form->ServerPort, mrYes, mrOk, {L"127.0.0.2"}},
      {"leading zeros dropped", L"007", Form->ServerPort, mrYes, mrOk, {L"127.0.0.7"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    List->GetItems()->Clear();
    Form->ServerPort = C.Port;
    Type(L"127", L"0", L"00", C.Host);
    String Seen;
    std::vector<dlgtest::TDialogDriver::TStep> Steps;
    if (C.Consent != mrNone) Steps.push_back(Answer(C.Consent, &Seen));
    dlgtest::TDialogDriver Driver(Steps);
    Form->cmdtamamClick(Form->cmdtamam);
    EXPECT_TRUE(Driver.Finished());
    if (C.Consent != mrNone) {
      EXPECT_EQ(Seen, L"Sunucuya erişim sağlanamadı yine devam etmek istiyor musunuz");
    }
    EXPECT_EQ(Form->GetModalResult(), C.Result);
    EXPECT_EQ(Items(List.get()), C.Listed);
  }
}

}  // namespace
