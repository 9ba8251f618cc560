// The wizard's main form: its controls, the log and the start-up.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <wininet.h>

#include "framework/Dialogs.h"
#include "framework/SysUtils.h"
#include "framework/Zip.h"
#include "htmllabel/MarkupLabel.h"
#include "installer/InputBoxU.h"
#include "installer/MessageBoxU.h"
#include "installer/Version.h"
#include "installer/Wait.h"
#include "installer/WizardLock.h"
#include "installer/qalmain/Internal.h"
#include "kvlib/editors/DBCtrlsKv.h"

namespace {

TWindowsVersion SystemWindowsVersion() { return RunningWindowsVersion(); }

// A Winsock socket closed on every path.
struct TSocketHolder {
  SOCKET S = INVALID_SOCKET;
  ~TSocketHolder() {
    if (S != INVALID_SOCKET) closesocket(S);
  }
};

// The first row of Letter's ink drawn in Font, counted from the top of its cell; -1 when it
// draws nothing.
Integer InkTop(HFONT Font, wchar_t Letter) {
  constexpr Integer Side = 128;
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
  Info.bmiHeader.biWidth = Side;
  Info.bmiHeader.biHeight = -Side;  // top-down: row 0 first
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HDC DC = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  Integer Top = -1;
  if (Bitmap) {
    HGDIOBJ OldBitmap = SelectObject(DC, Bitmap);
    HGDIOBJ OldFont = SelectObject(DC, Font);
    RECT All{0, 0, Side, Side};
    SetBkColor(DC, RGB(0, 0, 0));
    SetTextColor(DC, RGB(255, 255, 255));
    ExtTextOutW(DC, 0, 0, ETO_OPAQUE, &All, &Letter, 1, nullptr);
    GdiFlush();
    const auto* Pixels = static_cast<const DWORD*>(Bits);
    for (Integer I = 0; I < Side * Side && Top < 0; ++I)
      if (Pixels[I] & 0xFFFFFF) Top = I / Side;
    SelectObject(DC, OldFont);
    SelectObject(DC, OldBitmap);
    DeleteObject(Bitmap);
  }
  DeleteDC(DC);
  return Top;
}

// The framework's errors of a package's download and extraction, said in Turkish (what the
// system said, where there is such a text, after it).
String PackageErrorText(const EZipException& E) {
  const String M = E.Message();
  auto After = [&](const String& Prefix) { return M.substr(Prefix.size()); };
  if (M.starts_with(L"Invalid zip entry name: \"")) {
    const String Quoted = After(L"Invalid zip entry name: \"");
    const size_t Close = Quoted.rfind(L'"');
    const String Name = Quoted.substr(0, Close), Why = Quoted.substr(Close + 1);
    if (Why == L" names a device") return L"paketteki bir ad Windows'ta bir aygıtın adı, dosya adı olamaz: " + Name;
    if (Why == L" ends in a dot or blank")
      return L"paketteki bir ad nokta ya da boşlukla bitiyor, Windows bu adı değiştirir: " + Name;
    if (Why == L" holds a character Windows refuses")
      return L"paketteki bir adda Windows'un kabul etmediği bir karakter var: " + Name;
    if (Why == L" has a part over 255 characters")
      return L"paketteki bir adın bir bölümü 255 karakterden uzun: " + Name;
    return L"paketteki bir ad hedef klasörün dışına çıkıyor: " + Name;
  }
  if (M.starts_with(L"Invalid zip entry name: empty")) return L"pakette adı boş bir dosya var";
  if (M.starts_with(L"CRC error in zip entry: ")) return L"paketteki dosya bozuk (CRC tutmuyor): " + After(L"CRC error in zip entry: ");
  if (M.starts_with(L"Encrypted zip entries are not supported: "))
    return L"paketteki dosya şifreli: " + After(L"Encrypted zip entries are not supported: ");
  if (M.starts_with(L"Unsupported compression method")) return L"paketteki bir dosyanın sıkıştırma yöntemi desteklenmiyor";
  return L"paket bozuk ya da bir zip arşivi değil";
}

String DownloadErrorText(const ENetHTTPClientException& E) {
  const String M = E.Message();
  if (M.find(L"no data for") != String::npos) return L"sunucudan uzun süre veri gelmedi, indirme bırakıldı";
  if (M.starts_with(L"The response is longer")) return L"sunucunun yanıtı bildirdiği uzunluktan uzun";
  if (M.starts_with(L"The connection closed before the whole response arrived")) {
    String Counts = M.substr(std::min(M.find(L'('), M.size()));
    Counts = StringReplace(StringReplace(Counts, L" of ", L" / ", {}), L" bytes", L" bayt", {});
    return L"bağlantı yanıtın tamamı gelmeden kapandı " + Counts;
  }
  // "Action: (code) the system's text"
  const size_t System = M.find(L": (");
  return L"bağlantı hatası" + (System == String::npos ? String() : L" " + M.substr(System + 2));
}

bool IsRelativePath(const String& Path) {
  if (Path.size() >= 2 && Path[1] == L':') return false;
  return Path.empty() || (Path[0] != L'\\' && Path[0] != L'/');
}

}  // namespace

String qalmain::RunErrorText(const std::exception_ptr& Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const EAbort&) {
    return L"Kullanıcı tarafından sonlandırıldı.";
  } catch (const EZipException& E) {
    return PackageErrorText(E);
  } catch (const ENetHTTPClientException& E) {
    return DownloadErrorText(E);
  } catch (const EOSError& E) {
    // The framework's "System Error. Code: N." is English: the reason in Turkish, the system's after it.
    return E.ErrorCode ? FileErrorText(E.ErrorCode) : E.Message();
  } catch (const EOleSysError& E) {
    return L"Windows bileşeni hatası " + IntToHex(Int64(Cardinal(E.ErrorCode)), 8) + L" (" + E.Message() + L")";
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::exception& E) {
    return UTF8ToString(E.what());
  } catch (...) {
    return String();
  }
}

TClockProc QalClock = &Now;
bool QalOneWizardPerMachine = true;
TSelectDirectoryProc QalSelectDirectory = &SelectDirectory;
TWindowsVersionProc QalWindowsVersion = &SystemWindowsVersion;
TConnectedProc QalInternetConnected = &IsInternetConnected;
// Any public address will do: only the route towards it is looked up, nothing is sent to it.
String QalLocalIPHost = L"1.1.1.1";

bool IsWindowsVersionSupported(const TWindowsVersion& V) {
  if (V.Major != 6) return V.Major > 6;
  if (V.Minor != 1) return V.Minor > 1;
  return V.ServicePackMajor != 0 || V.ServicePackMinor != 0;
}

TWindowsVersion RunningWindowsVersion() {
  return {TOSVersion::Major, TOSVersion::Minor, TOSVersion::ServicePackMajor, TOSVersion::ServicePackMinor};
}

bool IsInternetConnected() {
  try {
    DWORD Flags = 0;
    return InternetGetConnectedState(&Flags, 0) != FALSE;
  } catch (...) {
    return false;
  }
}

String GetLogFileName() {
  return ExtractFilePath(ParamStr(0)) + L"Qal_" + FormatDateTime(L"yyyymmdd", QalClock()) + L".log";
}

String FormatLogLine(TDateTime At, const String& AMessage) {
  return L"- [" + FormatDateTime(L"hh:nn:ss", At) + L"] " + AMessage;
}

String SelfUpdateLeftover(const String& Argument, const String& ExeName) {
  if (Argument.empty()) return L"";
  String Folder = ExtractFilePath(ExpandFileName(ExeName));
  String Full = ExpandFileName(IsRelativePath(Argument) ? Folder + Argument : Argument);
  if (!SameFileName(ExtractFilePath(Full), Folder) || !SameFileName(ExtractFileName(Full), L"123.exe")) return L"";
  return Full;
}

PUBLISHED_DEF(TfrmQalMain) {
  METHOD(FormCreate);
  METHOD(FormShow);
  METHOD(FormDestroy);
  METHOD(FormCloseQuery);
  METHOD(Timer1Timer);
  METHOD(rgKurulumTipiClick);
  METHOD(rgTerminalTipiClick);
  METHOD(rgVersiyonClick);
  METHOD(chDbDemoClick);
  METHOD(txPathEditButtons0Click);
  METHOD(cmdQalClick);
  METHOD(cmdVazgecClick);
  METHOD(NetHTTPClient1ReceiveData);
}

void RegisterQalClasses() {
  RegisterStdControls();
  RegisterExtControls();
  RegisterComControls();
  RegisterMenus();
  RegisterDBCtrlsKv();
  RegisterClasses({TNetHTTPClient::StaticClass(), TfrmQalMain::StaticClass(), TMessageBox::StaticClass(),
                   TInputBox::StaticClass(), TMarkupLabel::StaticClass(), TfrmWait::StaticClass(),
                   TfrmVersion::StaticClass()});
}

TfrmQalMain::TfrmQalMain(TComponent* AOwner) : TForm(AOwner) {}
TfrmQalMain::~TfrmQalMain() = default;

void TfrmQalMain::Loaded() {
  inherited::Loaded();
  rgVersiyon = RequireComponent<TRadioGroup>(this, L"rgVersiyon");
  rgKurulumTipi = RequireComponent<TRadioGroup>(this, L"rgKurulumTipi");
  rgTerminalTipi = RequireComponent<TRadioGroup>(this, L"rgTerminalTipi");
  gbKonum = RequireComponent<TGroupBox>(this, L"gbKonum");
  txPath = RequireComponent<TDBEditKv>(this, L"txPath");
  GroupBox2 = RequireComponent<TGroupBox>(this, L"GroupBox2");
  chServer = RequireComponent<TDBCheckBoxKv>(this, L"chServer");
  chDbDemo = RequireComponent<TDBCheckBoxKv>(this, L"chDbDemo");
  chFramework = RequireComponent<TDBCheckBoxKv>(this, L"chFramework");
  chAnyDesk = RequireComponent<TDBCheckBoxKv>(this, L"chAnyDesk");
  chStatikIp = RequireComponent<TDBCheckBoxKv>(this, L"chStatikIp");
  rgSector = RequireComponent<TRadioGroup>(this, L"rgSector");
  lbStatus = RequireComponent<TLabel>(this, L"lbStatus");
  ProgressBar1 = RequireComponent<TProgressBar>(this, L"ProgressBar1");
  Memo1 = RequireComponent<TRichEdit>(this, L"Memo1");
  cmdQal = RequireComponent<TButton>(this, L"cmdQal");
  cmdVazgec = RequireComponent<TButton>(this, L"cmdVazgec");
  StatusBar1 = RequireComponent<TStatusBar>(this, L"StatusBar1");
  Timer1 = RequireComponent<TTimer>(this, L"Timer1");
  NetHTTPClient1 = RequireComponent<TNetHTTPClient>(this, L"NetHTTPClient1");
  MainMenu1 = RequireComponent<TMainMenu>(this, L"MainMenu1");
}

void TfrmQalMain::FormCreate(TObject*) {
  FBackupServices = std::make_unique<TStringList>();
  FPostgreSqlServices = std::make_unique<TStringList>();
  FOtherList = std::make_unique<TStringList>();
  chServer->SetChecked(true);
  chAnyDesk->SetChecked(false);
  chStatikIp->SetChecked(false);
  chDbDemo->SetChecked(false);
  NetHTTPClient1->SetSecureProtocols({TLS12, TLS13});
  rgKurulumTipi->SetItemIndex(1);
  rgKurulumTipiClick(this);
  KeepLogLettersWhole();
}

void TfrmQalMain::FormShow(TObject*) {
  SetCaption(Application->GetTitle());
  bool Supported = CheckWindowsVersion();
  TWindowsVersion V = QalWindowsVersion();
  String System = TOSVersion::Name;
  if (V.ServicePackMajor != 0)
    System += L" (SP" + IntToStr(V.ServicePackMajor) + L"." + IntToStr(V.ServicePackMinor) + L")";
  TStatusPanels* Panels = StatusBar1->GetPanels();
  Panels->GetItem(0)->SetText(L"Yerel IP: " + GetLocalIP());
  Panels->GetItem(1)->SetText(System);
  Panels->GetItem(2)->SetText(L"Sürüm " + FloatToStr(QalVersion, TFormatSettings::Invariant()));
  DisableInputs();
  // On an unsupported Windows nothing more may run: the program ends when the loop takes over.
  if (Supported) Timer1Timer(Timer1);
}

void TfrmQalMain::FormDestroy(TObject*) {
  FBackupServices.reset();
  FPostgreSqlServices.reset();
  FOtherList.reset();
}

void TfrmQalMain::FormCloseQuery(TObject*, bool& CanClose) {
  // The run's steps are on the stack beneath the message pump: the form must outlive them. A
  // download is ended instead, and the form closes once the run has cleaned up after it.
  if (!FRunning) return;
  CanClose = false;
  if (FDownloading) FCloseAsked = true;
}

void TfrmQalMain::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  String Path = ParamCount() >= 1 ? SelfUpdateLeftover(ParamStr(1), ParamStr(0)) : String();
  // Before anything is written or stopped: a second wizard would work on the same services, the
  // same record of the services an update stopped, perhaps the same folder. The one a self-update
  // started waits for the old one to end; another start only a moment (one just closed).
  if (QalOneWizardPerMachine) {
    const String Refused = ClaimWizardRun(Path.empty() ? 3000 : 30000);
    if (!Refused.empty()) {
      if (!Application->GetTerminated())
        MessageDlg(Refused + L"\r" + L"Qal işleme devam edemiyor şimdi kapatılacak.", mtWarning, TMsgDlgButtons{mbOK});
      Application->Terminate();
      return;
    }
  }
  if (!Path.empty()) {
    // Only the program the self-update moved aside: its content is the one it handed over.
    FOldExeDigest = ParamCount() >= 2 ? ParamStr(2) : String();
    // The old process may still be closing: give it a few seconds to let the file go.
    DWORD Start = GetTickCount();
    for (;;) {
      Cardinal Error = 0;
      const String Kept = RemoveFileWithDigest(Path, FOldExeDigest, Error);
      if (Kept.empty()) break;
      if (Error == 0) {
        AddToLog(LogRed, L"Eski Qal.exe silinmedi: " + Kept);
        break;
      }
      if (GetTickCount() - Start > 10000) {
        AddToLog(LogRed, L"Eski Qal.exe silinemedi: " + FileErrorText(Error));
        break;
      }
      Application->ProcessMessages();
      Sleep(100);
    }
  }
  // Before anything that may end the program: the product must not stay without its services.
  StartServicesOfCutUpdate();
  if (!QalInternetConnected()) {
    MessageDlg(String(L"Zelkor sunucusuna erişim sağlanamadı, internet bağlatınızın") + L"\r" +
                   L"olduğundan emin olunuz. Qal işleme devam edemiyor şimdi kapatılacak.",
               mtWarning, TMsgDlgButtons{mbOK});
    Application->Terminate();
    return;
  }
  if (!Path.empty()) {
    // Just handed over: a store whose program is not the version it announces would hand over
    // for ever. What it was announced as is said when it is not what it is.
    const String Mismatch = HandedOverVersionLine(ParamCount() >= 3 ? ParamStr(3) : String());
    if (!Mismatch.empty()) AddToLog(LogRed, Mismatch);
  } else if (QalCheckForUpdateAtStart && CheckForUpdate(L"diger/Qal.exe") == 1) {
    return;
  }
  EnableInputs();
}

String TfrmQalMain::ClaimWizardRun(Cardinal WaitMs) {
  if (FWizardClaim) return String();
  // Held by the main thread, let go by it with the form.
  auto Lock = std::make_unique<TWizardLock>();
  const String Refused = Lock->Claim(WaitMs, [] {
    Application->ProcessMessages();
    // Closed while it waits: it ends as refused, with nothing to say.
    return Application->GetTerminated();
  });
  if (Refused.empty()) FWizardClaim = std::move(Lock);
  return Refused;
}

String HandedOverVersionLine(const String& Announced) {
  if (Announced.empty()) return String();
  const String Own = FloatToStr(QalVersion, TFormatSettings::Invariant());
  Double Version = 0;
  if (!TryStrToFloat(Announced, Version, TFormatSettings::Invariant()))
    return L"Güncellemenin bildirdiği sürüm okunamadı: \"" + Announced + L"\" - güncelleme tekrarlanmadı.";
  if (Version == QalVersion) return String();
  return L"İndirilen Qal.exe sunucunun bildirdiği sürüm değil (bildirilen " + Announced + L", indirilen " + Own +
         L") - güncelleme tekrarlanmadı.";
}

bool TfrmQalMain::CheckWindowsVersion() {
  if (IsWindowsVersionSupported(QalWindowsVersion())) return true;
  Application->MessageBox(String(L"Kurulum yapabilmek için en az") + L"\r" +
                              L"windows service pack 1 kurulu olması gerekiyor.",
                          Application->GetTitle(), MB_OK);
  Application->Terminate();
  return false;
}

String TfrmQalMain::GetLocalIP() {
  // A datagram socket's connect only picks the route and its local address: no packet leaves, and
  // no time-out can hold the start-up when the network drops what is sent.
  addrinfoW Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_DGRAM;
  Hints.ai_protocol = IPPROTO_UDP;
  addrinfoW* Found = nullptr;
  if (GetAddrInfoW(QalLocalIPHost.c_str(), L"80", &Hints, &Found) != 0 || !Found) return L"";
  String Result;
  TSocketHolder Socket;
  for (addrinfoW* A = Found; A; A = A->ai_next) {
    if (A->ai_family != AF_INET) continue;
    if (Socket.S == INVALID_SOCKET) Socket.S = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (Socket.S == INVALID_SOCKET) break;
    if (connect(Socket.S, A->ai_addr, int(A->ai_addrlen)) != 0) continue;
    sockaddr_in Local{};
    int Len = sizeof(Local);
    if (getsockname(Socket.S, reinterpret_cast<sockaddr*>(&Local), &Len) == 0) {
      wchar_t Text[INET_ADDRSTRLEN] = {};
      if (InetNtopW(AF_INET, &Local.sin_addr, Text, INET_ADDRSTRLEN)) Result = Text;
    }
    break;
  }
  FreeAddrInfoW(Found);
  return Result;
}

void TfrmQalMain::SetInputsEnabled(bool Value) {
  // The folder group too: a folder changed mid-run would send the later steps elsewhere.
  for (TControl* C : std::initializer_list<TControl*>{rgKurulumTipi, rgTerminalTipi, rgVersiyon, gbKonum, GroupBox2,
                                                      rgSector, cmdQal, cmdVazgec})
    C->SetEnabled(Value);
  Application->ProcessMessages();
}

void TfrmQalMain::EnableInputs() { SetInputsEnabled(true); }

void TfrmQalMain::DisableInputs() { SetInputsEnabled(false); }

String TfrmQalMain::GetRunFolder() const { return FRunning ? FRunFolder : Trim(txPath->GetText()); }

void TfrmQalMain::KeepLogLettersWhole() {
  TFont* Font = Memo1->GetFont();
  auto Whole = [&] {
    const Integer Dotted = InkTop(Font->GetHandle(), L'\u0130'), Plain = InkTop(Font->GetHandle(), L'I');
    return Dotted < 0 || Plain < 0 || Dotted < Plain;
  };
  if (Whole()) return;
  // Smaller sizes first: they keep the lines the view was laid out to show.
  const Integer Height = Font->GetHeight(), Sign = Height < 0 ? -1 : 1;
  for (Integer Change : {-1, -2, 1, 2}) {
    Font->SetHeight(Height + Sign * Change);
    if (Whole()) return;
  }
  Font->SetHeight(Height);
}

void TfrmQalMain::FitLogToWholeLines() {
  HWND Log = Memo1->GetHandle();
  if (FLogFittedFor == Log) return;
  FLogFittedFor = Log;
  HDC DC = GetDC(Log);
  HGDIOBJ Old = SelectObject(DC, Memo1->GetFont()->GetHandle());
  TEXTMETRICW Metrics{};
  GetTextMetricsW(DC, &Metrics);
  SelectObject(DC, Old);
  ReleaseDC(Log, DC);
  RECT R{};
  SendMessageW(Log, EM_GETRECT, 0, LPARAM(&R));
  const Integer Line = Metrics.tmHeight + Metrics.tmExternalLeading;
  if (Line <= 0 || R.bottom - R.top < Line) return;
  const Integer Want = (R.bottom - R.top) / Line * Line;
  R.bottom = R.top + Want;
  SendMessageW(Log, EM_SETRECT, 0, LPARAM(&R));
  // The view may take the rectangle with an inset of its own: the height it ended with counts.
  RECT Got{};
  SendMessageW(Log, EM_GETRECT, 0, LPARAM(&Got));
  if (Got.bottom - Got.top != Want) {
    R.bottom -= (Got.bottom - Got.top) - Want;
    SendMessageW(Log, EM_SETRECT, 0, LPARAM(&R));
  }
}

void TfrmQalMain::AddToLog(TColor AColor, const String& AMessage) {
  FitLogToWholeLines();
  String Line = FormatLogLine(QalClock(), HidePasswords(AMessage));
  Memo1->GetSelAttributes()->SetColor(AColor);
  Memo1->GetLines()->Add(Line);
  Integer Count = Memo1->GetLines()->GetCount();
  if (Count > 7) SendMessageW(Memo1->GetHandle(), EM_LINESCROLL, 0, LPARAM(Count - 3));
  // A log file that cannot be written must never stop a step.
  try {
    AppendToFile(GetLogFileName(), UTF8Encode(Line + L"\r\n"));
  } catch (...) {
  }
  Application->ProcessMessages();
}

void TfrmQalMain::rgKurulumTipiClick(TObject*) {
  if (rgKurulumTipi->GetItemIndex() == 0) {
    gbKonum->SetCaption(L"Kurulum Konum");
    if (rgTerminalTipi->GetItemIndex() == 0) {
      chServer->SetEnabled(true);
      chServer->SetChecked(true);
      chDbDemo->SetEnabled(true);
    }
    cmdQal->SetCaption(L"Qal");
  } else if (rgKurulumTipi->GetItemIndex() == 1) {
    gbKonum->SetCaption(L"Zelkor Klasörünü Seçiniz");
    chServer->SetChecked(false);
    chDbDemo->SetChecked(false);
    chServer->SetEnabled(false);
    chServer->SetChecked(false);
    chDbDemo->SetEnabled(false);
    cmdQal->SetCaption(L"Güncelle");
  }
}

void TfrmQalMain::rgTerminalTipiClick(TObject*) {
  if (rgTerminalTipi->GetItemIndex() == 0) {
    if (rgKurulumTipi->GetItemIndex() != 0) return;
    chServer->SetEnabled(true);
    chServer->SetChecked(true);
    chDbDemo->SetEnabled(true);
    chDbDemo->SetChecked(true);
  } else if (rgTerminalTipi->GetItemIndex() == 1) {
    chServer->SetChecked(false);
    chServer->SetEnabled(false);
    chDbDemo->SetChecked(false);
    chDbDemo->SetEnabled(false);
  }
}

void TfrmQalMain::rgVersiyonClick(TObject*) {
  rgSector->SetVisible(rgVersiyon->GetItemIndex() == 1 && chDbDemo->GetChecked());
}

void TfrmQalMain::chDbDemoClick(TObject* Sender) { rgVersiyonClick(Sender); }

void TfrmQalMain::txPathEditButtons0Click(TObject*, bool&) {
  String Folder;
  if (QalSelectDirectory(L"Klasör Seçiniz:", L"", Folder)) SetChosenFolder(Folder);
}

void TfrmQalMain::SetChosenFolder(const String& Folder) {
  size_t First = Folder.find_first_not_of(L'\\');
  if (First == String::npos) {
    txPath->SetText(L"");
    return;
  }
  size_t Last = Folder.find_last_not_of(L'\\');
  txPath->SetText(Folder.substr(First, Last - First + 1));
}

void TfrmQalMain::cmdQalClick(TObject*) {
  Integer Version = rgVersiyon->GetItemIndex();
  if (Version < 0) {
    MessageDlg(L"Versiyon belirtmediniz!", mtWarning, TMsgDlgButtons{mbOK});
    return;
  }
  String Question = L"Seçili Version " + rgVersiyon->GetItems()->GetStrings(Version) + L" Onaylıyor Musunuz?";
  if (MessageDlg(Question, mtInformation, mbYesNo) != mrYes) return;
  InstallOrUpdate(Version == 1);
}

void TfrmQalMain::cmdVazgecClick(TObject*) { Close(); }

void TfrmQalMain::ResetProgress() {
  ProgressBar1->SetStyle(pbstNormal);
  ProgressBar1->SetPosition(0);
  lbStatus->SetCaption(L"");
}
