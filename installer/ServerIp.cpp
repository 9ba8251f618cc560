#include "installer/ServerIp.h"

#include "framework/Dialogs.h"
#include "framework/IdTCPClient.h"
#include "framework/SysUtils.h"
#include "installer/QalMain.h"
#include "kvlib/editors/dbctrls/DBNumberEditKv.h"

TfrmIp* frmIp = nullptr;

PUBLISHED_DEF(TfrmIp) {
  METHOD(FormShow);
  METHOD(txIp1KeyDown);
  METHOD(txIp1Change);
  METHOD(cmdtamamClick);
}

TOctetRange OctetRange(Integer Part) {
  switch (Part) {
    case 1: return {1, 223};
    case 4: return {1, 254};
    default: return {0, 255};
  }
}

TfrmIp::~TfrmIp() {
  if (frmIp == this) frmIp = nullptr;
}

void TfrmIp::Loaded() {
  inherited::Loaded();
  Label1 = RequireComponent<TLabel>(this, L"Label1");
  txIp1 = RequireComponent<TDBNumberEditKv>(this, L"txIp1");
  txIp2 = RequireComponent<TDBNumberEditKv>(this, L"txIp2");
  txIp3 = RequireComponent<TDBNumberEditKv>(this, L"txIp3");
  txIp4 = RequireComponent<TDBNumberEditKv>(this, L"txIp4");
  cmdtamam = RequireComponent<TButton>(this, L"cmdtamam");
}

void TfrmIp::FitLabel() {
  // In a font wider than the one the form was laid out for (Wine without Tahoma) the label would
  // be cut off at the right: the form widens to show it whole, the rest centred as before.
  const Integer Need = 2 * Label1->GetLeft() + Label1->GetWidth();
  if (Need > GetClientWidth()) {
    const Integer Shift = (Need - GetClientWidth()) / 2;
    for (Integer I = 0; I < GetControlCount(); ++I)
      if (TControl* C = GetControl(I); C != Label1) C->SetLeft(C->GetLeft() + Shift);
    SetClientWidth(Need);
  }
}

void TfrmIp::FormShow(TObject*) {
  SetCaption(Application->GetTitle());
  FitLabel();
  std::vector<String> Parts;
  String Address = ServerSearchAddress();
  size_t Start = 0;
  for (;;) {
    size_t Dot = Address.find(L'.', Start);
    Parts.push_back(Address.substr(Start, Dot == String::npos ? String::npos : Dot - Start));
    if (Dot == String::npos) break;
    Start = Dot + 1;
  }
  if (Parts.size() >= 3) {
    txIp1->SetText(Parts[0]);
    txIp2->SetText(Parts[1]);
    txIp3->SetText(Parts[2]);
  }
}

void TfrmIp::txIp1KeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_UP || Key == VK_DOWN) Key = 0;
}

Integer TfrmIp::PartOf(TObject* Edit) const {
  const TObject* Edits[] = {txIp1, txIp2, txIp3, txIp4};
  for (Integer Part = 1; Part <= 4; ++Part)
    if (Edits[Part - 1] == Edit) return Part;
  return 0;
}

void TfrmIp::txIp1Change(TObject* Sender) {
  auto* E = dynamic_cast<TDBNumberEditKv*>(Sender);
  Integer Part = PartOf(Sender);
  // Only the operator's typing: the edit rewrites its text itself when it loses the focus.
  if (!E || !Part || !E->Focused()) return;
  String Text = Trim(E->GetText());
  Integer Value = StrToIntDef(Text, -1);
  TOctetRange Range = OctetRange(Part);
  FOutOfRange[Part - 1] = !Text.empty() && (Value < Range.Min || Value > Range.Max);
}

namespace {
String OctetRangeMessage(Integer Part) {
  TOctetRange Range = OctetRange(Part);
  return L"Ip adresinin " + IntToStr(Part) + L". bölümü " + IntToStr(Range.Min) + L" ile " + IntToStr(Range.Max) +
         L" arasında olmalıdır";
}
}  // namespace

void TfrmIp::cmdtamamClick(TObject*) {
  TDBNumberEditKv* Edits[] = {txIp1, txIp2, txIp3, txIp4};
  // A typed number outside a part's range became the nearest one of the range (999 in the first
  // part 223) when the click took the focus from its edit: the operator sees that value before
  // anything is probed, and takes it with the next Tamam.
  for (Integer Part = 1; Part <= 4; ++Part)
    if (FOutOfRange[Part - 1]) {
      FOutOfRange[Part - 1] = false;
      TDBNumberEditKv* E = Edits[Part - 1];
      // Shown also when Enter pressed Tamam and the edit kept the focus with the typed text.
      Variant Value = E->GetValue();
      if (!Value.IsNull()) E->SetText(IntToStr(Integer(Value.AsInteger())));
      ShowMessage(OctetRangeMessage(Part));
      if (E->CanFocus()) E->SetFocus();
      return;
    }
  for (TDBNumberEditKv* E : Edits)
    if (Trim(E->GetText()).empty()) {
      ShowMessage(L"Lütfen alanları doldurunuz");
      return;
    }
  String Address;
  for (Integer Part = 1; Part <= 4; ++Part) {
    TDBNumberEditKv* E = Edits[Part - 1];
    Integer Value = StrToIntDef(Trim(E->GetText()), -1);
    TOctetRange Range = OctetRange(Part);
    if (Value < Range.Min || Value > Range.Max) {
      ShowMessage(OctetRangeMessage(Part));
      if (E->CanFocus()) E->SetFocus();
      return;
    }
    Address += (Part > 1 ? L"." : L"") + IntToStr(Value);
  }
  std::unique_ptr<TIdTCPClient> Client(new TIdTCPClient(nullptr));
  Client->SetPort(ServerPort);
  Client->SetConnectTimeout(100);
  Client->SetHost(Address);
  Application->ProcessMessages();
  bool Answered = false;
  try {
    Client->Connect();
    Answered = Client->Connected();
    Client->Disconnect();
  } catch (const Exception&) {
  }
  if (!Answered && MessageDlg(L"Sunucuya erişim sağlanamadı yine devam etmek istiyor musunuz", mtWarning, mbYesNo) !=
                       mrYes)
    return;
  if (ServerList) ServerList->GetItems()->Add(Address);
  SetModalResult(mrOk);
}
