#include "installer/QalMain.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wininet.h>
#include <winsvc.h>

#include <algorithm>

#include "framework/ComObj.h"
#include "framework/Dialogs.h"
#include "framework/IniFiles.h"
#include "framework/NetEncoding.h"
#include "framework/PsAPI.h"
#include "framework/Registry.h"
#include "framework/ShellAPI.h"
#include "framework/ShlObj.h"
#include "framework/SysUtils.h"
#include "framework/TlHelp32.h"
#include "framework/WinShell.h"
#include "framework/Windows.h"
#include "framework/Zip.h"
#include "htmllabel/MarkupLabel.h"
#include "htmllabel/MarkupText.h"
#include "installer/DownloadHost.h"
#include "installer/InputBoxU.h"
#include "installer/MessageBoxU.h"
#include "installer/Server.h"
#include "installer/ServerIp.h"
#include "installer/Version.h"
#include "installer/Wait.h"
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

struct TFileHolder {
  HANDLE H = INVALID_HANDLE_VALUE;
  ~TFileHolder() {
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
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

void AppendToLogFile(const String& Line) {
  TFileHolder File;
  File.H = CreateFileW(GetLogFileName().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File.H == INVALID_HANDLE_VALUE) return;
  std::string Bytes = UTF8Encode(Line + L"\r\n");
  DWORD Written = 0;
  WriteFile(File.H, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr);
}

// The framework's errors of a package's download and extraction, said in Turkish (what the
// system said, where there is such a text, after it).
String PackageErrorText(const EZipException& E) {
  const String M = E.Message();
  auto After = [&](const String& Prefix) { return M.substr(Prefix.size()); };
  if (M.starts_with(L"Invalid zip entry name: \"")) {
    const String Name = After(L"Invalid zip entry name: \"");
    return L"paketteki bir ad hedef klasörün dışına çıkıyor: " + Name.substr(0, Name.rfind(L'"'));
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

// What the log says of an error: its message; for the abort that ends a run, which only the user
// causes (closing the wizard during a download, "Hayır" to a box that ends the update), a Turkish
// line saying so instead of the framework's English text.
String RunErrorText(const std::exception_ptr& Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const EAbort&) {
    return L"Kullanıcı tarafından sonlandırıldı.";
  } catch (const EZipException& E) {
    return PackageErrorText(E);
  } catch (const ENetHTTPClientException& E) {
    return DownloadErrorText(E);
  } catch (const Exception& E) {
    return E.Message();
  } catch (const std::exception& E) {
    return UTF8ToString(E.what());
  } catch (...) {
    return String();
  }
}

bool IsRelativePath(const String& Path) {
  if (Path.size() >= 2 && Path[1] == L':') return false;
  return Path.empty() || (Path[0] != L'\\' && Path[0] != L'/');
}

}  // namespace

TClockProc QalClock = &Now;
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
        AddToLog(LogRed, L"Eski Qal.exe silinemedi: " + SysErrorMessage(Error));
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
  if (QalCheckForUpdateAtStart && CheckForUpdate(L"diger/Qal.exe") == 1) return;
  EnableInputs();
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
    AppendToLogFile(Line);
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

// ---- Downloads and self-update ----------------------------------------------------------------

String QalSelfUpdateExe;
bool QalCheckForUpdateAtStart = true;

namespace {

struct TProcessHolder {
  HANDLE H = nullptr;
  ~TProcessHolder() {
    if (H) CloseHandle(H);
  }
};

// The text after the last "/", "\" or ":".
String RemoteFileName(const String& RemotePath) {
  size_t Last = RemotePath.find_last_of(L"/\\:");
  return Last == String::npos ? RemotePath : RemotePath.substr(Last + 1);
}

// A program image that Windows can start: "MZ", the "PE" header it points to, an executable
// image and no library. An answer of a proxy or a captive portal (an HTML page) is none.
bool IsWindowsExecutable(TStream& File) {
  Byte Dos[64] = {};
  const Int64 Size = File.GetSize();
  if (Size < Int64(sizeof(Dos))) return false;
  File.SetPosition(0);
  File.ReadBuffer(Dos, sizeof(Dos));
  if (Dos[0] != 'M' || Dos[1] != 'Z') return false;
  const Int64 Pe = Int64(Dos[0x3C]) | Int64(Dos[0x3D]) << 8 | Int64(Dos[0x3E]) << 16 | Int64(Dos[0x3F]) << 24;
  Byte Header[24] = {};  // signature and file header
  if (Pe + Int64(sizeof(Header)) > Size) return false;
  File.SetPosition(Pe);
  File.ReadBuffer(Header, sizeof(Header));
  if (Header[0] != 'P' || Header[1] != 'E' || Header[2] != 0 || Header[3] != 0) return false;
  const Word Characteristics = Word(Header[22] | Header[23] << 8);
  return (Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) && !(Characteristics & IMAGE_FILE_DLL);
}

// The version file in memory: a few bytes of text, so a server that sends more (or never stops)
// is refused at 4 KB instead of filling the memory.
class TVersionFileStream : public TMemoryStream {
  DECLARE_CLASS(TVersionFileStream, TMemoryStream)
 public:
  static constexpr Integer Limit = 4096;
  using TMemoryStream::Write;
  Integer Write(const void* Buffer, Integer Count) override {
    if (GetPosition() + Count > Limit) throw Exception(Format(L"Sürüm bilgisi %d bayttan uzun.", {Limit}));
    return TMemoryStream::Write(Buffer, Count);
  }
};

// Makes Folder and its missing parents; raises with the system's reason for the first one that
// cannot be made, which the later "cannot create file" would hide.
void MakeFolderTree(const String& Folder) {
  const String D = ExcludeTrailingPathDelimiter(Folder);
  if (D.empty() || DirectoryExists(D)) return;
  const String Parent = ExtractFileDir(D);
  if (!Parent.empty() && Parent != D) MakeFolderTree(Parent);
  if (!CreateDirectoryW(D.c_str(), nullptr)) {
    const DWORD Error = GetLastError();
    if (!DirectoryExists(D)) throw Exception(D + L" klasörü oluşturulamadı: " + SysErrorMessage(Error));
  }
}

// Where an archive for TargetFolder is downloaded: a working folder of the wizard's own, so that
// a transfer cut off leaves nothing in the user's folders. The name carries the target and a part
// drawn at random: no two downloads meet, and none is ever written over another's file.
String DownloadWorkFile(const String& TargetFolder, const String& FileName) {
  const String Key = AnsiUpperCase(ExcludeTrailingPathDelimiter(ExpandFileName(TargetFolder)));
  Cardinal Hash = 2166136261u;  // FNV-1a over the UTF-16 units
  for (wchar_t C : Key) {
    Hash = (Hash ^ Cardinal(C & 0xFF)) * 16777619u;
    Hash = (Hash ^ Cardinal(C >> 8)) * 16777619u;
  }
  return DownloadWorkFolder() + IntToHex(Int64(Hash), 8) + L"-" + NewRunId() + L"-" + FileName;
}

// A new file of this process's own at Path, never one that was there (nor through a link): the
// system removes it when its handle closes, also when the process is ended from outside.
THeldHandle NewPassingFile(const String& Path) {
  THeldHandle File(CreateFileW(LongPath(Path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!File.Valid()) {
    const DWORD Error = GetLastError();
    throw Exception(Path + L" yazılamadı: " + SysErrorMessage(Error));
  }
  return File;
}

// Downloads RemoteExe into File and accepts it only as a whole Windows executable.
void DownloadNewExecutable(TNetHTTPClient* Client, const String& RemoteExe, TStream& File) {
  IHTTPResponsePtr Response = Client->Get(BuildDownloadUrl(RemoteExe), &File);
  if (Response->GetStatusCode() != 200)
    throw Exception(Format(L"Yeni Qal.exe indirilemedi (HTTP %d %s).",
                           {Response->GetStatusCode(), Response->GetStatusText()}));
  const Int64 Length = Response->GetContentLength();
  if ((Length >= 0 && File.GetSize() != Length) || !IsWindowsExecutable(File))
    throw Exception(L"Yeni Qal.exe geçerli bir program değil.");
}

// Starts NewExe as the self-update's successor; raises when the system refuses it or the
// loader gives it up at once (a missing library, a damaged image).
void StartNewExecutable(HWND Owner, const String& NewExe, const String& Folder, const String& Parameters) {
  SHELLEXECUTEINFOW Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  Info.hwnd = Owner;
  Info.lpVerb = L"open";
  Info.lpFile = NewExe.c_str();
  Info.lpParameters = Parameters.c_str();
  Info.lpDirectory = Folder.c_str();
  Info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&Info))
    throw Exception(L"Yeni Qal.exe başlatılamadı: " + SysErrorMessage(GetLastError()));
  TProcessHolder Process{Info.hProcess};
  if (!Process.H) return;
  // Ready for input, or still starting after a few seconds: it runs. Ended already: it did not.
  WaitForInputIdle(Process.H, 5000);
  DWORD Code = STILL_ACTIVE;
  if (GetExitCodeProcess(Process.H, &Code) && Code != STILL_ACTIVE && Code != 0)
    throw Exception(L"Yeni Qal.exe başlatılamadı: çıkış kodu " + IntToHex(Int64(Code), 8) + L".");
}

}  // namespace

String DownloadWorkFolder() {
  // Asked for its size first, then into a buffer of that size; the size may grow in between
  // (another thread sets TMP), so a few rounds. A return of 0 is an error, never an empty path.
  DWORD Size = GetTempPathW(0, nullptr);
  for (Integer Round = 0; Round < 3 && Size != 0; ++Round) {
    String Temp(Size, L'\0');
    const DWORD Length = GetTempPathW(Size, Temp.data());
    if (Length == 0) break;
    if (Length < Size) {
      Temp.resize(Length);
      return IncludeTrailingPathDelimiter(Temp) + L"Qal\\";
    }
    Size = Length;
  }
  const DWORD Error = GetLastError();
  throw Exception(L"Geçici klasörün yolu alınamadı (TMP, TEMP): " + SysErrorMessage(Error));
}

String BuildDownloadUrl(const String& RemotePath) {
  String Encoded;
  size_t Start = 0;
  for (;;) {
    const size_t Slash = RemotePath.find(L'/', Start);
    Encoded += TNetEncoding::URL()->Encode(RemotePath.substr(Start, Slash - Start));  // to the end without a slash
    if (Slash == String::npos) break;
    Encoded += L'/';
    Start = Slash + 1;
  }
  return String(L"https://") + DownloadHost + L"/api/dosyalar/indir?token=" + DownloadToken + L"&ad=" + Encoded;
}

void TfrmQalMain::DownloadAndExtract(const String& TargetFolder, bool CreateFolder, const String& RemotePath) {
  ProgressBar1->SetStyle(pbstNormal);
  ProgressBar1->SetPosition(0);
  lbStatus->SetCaption(RemotePath + L" indiriliyor...");
  AddToLog(LogWhite, RemotePath + L" indiriliyor...");
  try {
    const String LocalFile = DownloadWorkFile(TargetFolder, RemoteFileName(RemotePath));
    // The folders above the target now, so that one that cannot be made is named before the
    // transfer; the target itself only from a whole archive.
    if (CreateFolder) MakeFolderTree(ExtractFileDir(ExcludeTrailingPathDelimiter(TargetFolder)));
    MakeFolderTree(ExtractFileDir(LocalFile));
    // Gone with its handle, whichever way the run ends (a cut-off run's too): nothing removes it by name.
    THeldHandle Archive = NewPassingFile(LocalFile);
    THandleStream File(NativeUInt(Archive.Get()));
    {
      FDownloading = true;
      struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
      } Done{FDownloading};
      IHTTPResponsePtr Response = NetHTTPClient1->Get(BuildDownloadUrl(RemotePath), &File);
      if (Response->GetStatusCode() != 200)
        throw Exception(Format(L"%s indirilemedi (HTTP %d %s).",
                               {RemotePath, Response->GetStatusCode(), Response->GetStatusText()}));
    }
    AddToLog(LogGreen, RemotePath + L" indirme tamamlandı...");
    AddToLog(LogWhite, RemotePath + L" genişletiliyor...");
    ProgressBar1->SetStyle(pbstNormal);
    ProgressBar1->SetPosition(0);
    File.SetPosition(0);
    TZipFile Zip;
    Zip.Open(&File, zmRead);
    if (CreateFolder) MakeFolderTree(TargetFolder);
    // Each entry is written as the run's record proves it (into a folder of no run: without a
    // mark, and over nothing that is there).
    String Prefix;
    TInstallRecord* Record = RecordFor(TargetFolder, Prefix);
    TInstallRecord Own;
    if (!Record) {
      Own.Start(TargetFolder, nullptr);
      Record = &Own;
    }
    std::vector<Byte> Buffer(1 << 16);
    for (Integer I = 0; I < Zip.GetFileCount(); ++I) {
      const String EntryName = Zip.GetFileName(I);
      const TZipHeader Header = Zip.GetFileInfo(I);
      const String Path = TZipFile::SafeEntryPath(EntryName);
      // Its plain segments: "." and empty ones name nothing.
      String Relative;
      for (size_t Start = 0; Start <= Path.size();) {
        const size_t End = std::min(Path.find(L'\\', Start), Path.size());
        const String Segment = Path.substr(Start, End - Start);
        if (!Segment.empty() && Segment != L".") Relative += (Relative.empty() ? L"" : L"\\") + Segment;
        Start = End + 1;
      }
      if (Path.back() == L'\\') {
        if (!Relative.empty()) Record->MakeFolder(Prefix + Relative);
        ZipExtractProgress(this, EntryName, Header, 0);
        continue;
      }
      TStream* Raw = nullptr;
      TZipHeader Local;
      Zip.Read(I, Raw, Local);
      std::unique_ptr<TStream> Entry(Raw);
      ZipExtractProgress(this, EntryName, Header, 0);
      Record->WriteFile(
          Prefix + Relative,
          [&](TWriteSink& Sink) {
            Int64 Position = 0;
            for (;;) {
              const Integer N = Entry->Read(Buffer.data(), Integer(Buffer.size()));
              if (N <= 0) break;
              Sink.Write(Buffer.data(), size_t(N));
              Position += N;
              ZipExtractProgress(this, EntryName, Header, Position);
            }
          },
          TZipFile::EntryFileTime(Header.ModifiedDateTime));
    }
    AddToLog(LogGreen, RemotePath + L" genişletildi...");
  } catch (const EAbort&) {
    AddToLog(LogRed, RemotePath + L" başarısız: " + RunErrorText(std::current_exception()));
    throw;
  } catch (const Exception&) {
    // The operator's box says it as the log does, in Turkish.
    const String Why = RunErrorText(std::current_exception());
    AddToLog(LogRed, RemotePath + L" başarısız: " + Why);
    throw Exception(Why);
  } catch (...) {
    AddToLog(LogRed, RemotePath + L" başarısız: " + RunErrorText(std::current_exception()));
    throw;
  }
}

TInstallRecord* TfrmQalMain::RecordFor(const String& Folder, String& Prefix) {
  const String Full = ExcludeTrailingPathDelimiter(ExpandFileName(Folder));
  for (TInstallRecord* Record : {&FRecord, &FStaging}) {
    if (!Record->Held()) continue;
    if (SameNameAnyCase(Full, Record->Folder())) {
      Prefix.clear();
      return Record;
    }
    const String Name = Record->NameOf(Full);
    if (!Name.empty()) {
      Prefix = Name + L"\\";
      return Record;
    }
  }
  return nullptr;
}

void TfrmQalMain::NetHTTPClient1ReceiveData(TObject*, Int64 AContentLength, Int64 AReadCount, bool& AAbort) {
  if (AContentLength > 0) {
    if (ProgressBar1->GetStyle() != pbstNormal) ProgressBar1->SetStyle(pbstNormal);
    if (ProgressBar1->GetMax() != 1000) ProgressBar1->SetMax(1000);
    ProgressBar1->SetPosition(Integer(AReadCount * 1000 / AContentLength));
  } else if (ProgressBar1->GetStyle() != pbstMarquee) {
    ProgressBar1->SetStyle(pbstMarquee);
  }
  Application->ProcessMessages();
  // Closed meanwhile: the transfer ends here, and its caller cleans up after it.
  if (FCloseAsked || Application->GetTerminated()) AAbort = true;
}

void TfrmQalMain::ZipExtractProgress(TObject*, const String& FileName, const TZipHeader& Header, Int64 Position) {
  ProgressBar1->SetMax(100);
  const Int64 Size = Int64(Header.UncompressedSize);
  ProgressBar1->SetPosition(Size == 0 ? 0 : Integer(Position * 100 / Size));
  lbStatus->SetCaption(FileName);
  Application->ProcessMessages();
}

Integer TfrmQalMain::CheckForUpdate(const String& RemoteExe) {
  Integer Result = 0;
  // Beside the running program, wherever the current folder is.
  const String Exe = ExpandFileName(QalSelfUpdateExe.empty() ? ParamStr(0) : QalSelfUpdateExe);
  const String Folder = ExtractFilePath(Exe);
  const String Moved = Folder + L"123.exe";
  const String NewExe = Folder + L"Qal.exe";
  try {
    TVersionFileStream VersionFile;
    IHTTPResponsePtr Version = NetHTTPClient1->Get(BuildDownloadUrl(L"diger/qal.txt"), &VersionFile);
    if (Version->GetStatusCode() != 200) {
      AddToLog(LogRed, Format(L"Sürüm bilgisi alınamadı (HTTP %d) - güncelleme kontrolü atlandı.",
                              {Version->GetStatusCode()}));
    } else {
      Double Latest = 0;
      if (!TryStrToFloat(Trim(Version->ContentAsString(TEncoding::UTF8())), Latest, TFormatSettings::Invariant()))
        Latest = 0;
      if (Latest > QalVersion) {
        ShowWaitForm();
        DisableInputs();
        // A leftover of an earlier round would make every later move fail; it goes only as the
        // program this process was started to replace, by the content handed over with it.
        if (FileExists(Moved)) {
          Cardinal Error = 0;
          const String Kept = RemoveFileWithDigest(Moved, FOldExeDigest, Error);
          if (!Kept.empty()) AddToLog(LogRed, L"123.exe silinmedi: " + Kept);
        }
        if (FileExists(Moved)) {
          AddToLog(LogRed, L"Mevcut Qal.exe yeniden adlandırılamadı - güncelleme atlandı.");
        } else {
          // The new program arrives in a file of this process's own that the system removes with its
          // handle (a transfer cut off leaves nothing); once whole, it is given the program's name.
          THeldItem Program;
          THeldHandle Running;
          bool Moved123 = false, Placed = false;
          UInt64 NewId = 0;
          String ExeName;
          const String Partial = Folder + L"Qal.exe." + NewRunId() + L".yeni";
          try {
            Cardinal Error = 0;
            if (HoldFolder(Folder, 0, Program, Error) != THeldOpen::Opened)
              throw Exception(Folder + L" açılamadı: " + SysErrorMessage(Error ? Error : ERROR_INVALID_NAME));
            THeldHandle New = NewPassingFile(Partial);
            NewId = HeldId(New.Get());
            THandleStream NewFile(NativeUInt(New.Get()));
            AddToLog(LogWhite, L"Yeni versiyon indiriliyor..");
            DownloadNewExecutable(NetHTTPClient1, RemoteExe, NewFile);
            AddToLog(LogGreen, L"Yeni versiyon indirildi..");
            // Only a whole new program takes the running one's place. The running one is moved
            // aside through its handle, and its content's digest goes to the new one, which removes
            // "123.exe" only with that content.
            Running = THeldHandle(CreateFileW(LongPath(Exe).c_str(), GENERIC_READ | DELETE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            TDigest OldDigest{};
            ExeName = Running.Valid() ? LastSegment(FinalPathOf(Running.Get())) : String();
            if (ExeName.empty() || !HashHeld(Running.Get(), OldDigest, nullptr, Error) ||
                !RenameHeld(Running.Get(), Program, L"123.exe", false, Error)) {
              AddToLog(LogRed, L"Mevcut Qal.exe yeniden adlandırılamadı - güncelleme atlandı.");
            } else {
              Moved123 = true;
              // A further name of the new file: its own goes when its handle closes.
              if (!RenameHeld(New.Get(), Program, L"Qal.exe", true, Error))
                throw Exception(L"Yeni Qal.exe yerine konamadı: " + SysErrorMessage(Error));
              Placed = true;
              // Closed before it starts (the loader shares no writing): "Qal.exe" stays.
              New.Close();
              StartNewExecutable(GetHandle(), NewExe, Folder, L"123.exe " + DigestText(OldDigest));
              Close();
              Result = 1;
            }
          } catch (...) {
            AddToLog(LogRed, RunErrorText(std::current_exception()) + L" Güncelleme iptal edildi.");
            // The new file's name goes only while the running one is still there to take its place,
            // and only as that very file.
            if (Moved123) {
              Cardinal Error = 0;
              if (Placed) {
                THeldItem New;
                if (OpenInFolder(Program, L"Qal.exe", false, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 false, true, New, Error) == THeldOpen::Opened &&
                    NewId != 0 && HeldId(New.Handle.Get()) == NewId)
                  MarkHeldDeleted(New.Handle.Get(), true, Error);
              }
              if (!RenameHeld(Running.Get(), Program, ExeName, false, Error))
                AddToLog(LogRed, L"Mevcut Qal.exe geri adlandırılamadı: " + SysErrorMessage(Error));
            }
          }
        }
      }
    }
  } catch (...) {
    // Whatever escaped, the inputs must come back below.
    AddToLog(LogRed, L"Güncelleme kontrolü yapılamadı: " + RunErrorText(std::current_exception()));
  }
  HideWaitForm();
  ResetProgress();
  EnableInputs();
  return Result;
}

void TfrmQalMain::ShowWaitForm() {
  if (Application->FindComponent(L"frmWait")) return;
  // The wait form's unit registers its class; the form reads its resource and names itself.
  TComponentClass WaitClass = GetClass(L"TfrmWait");
  if (!WaitClass) return;
  TComponent* Instance = WaitClass.Create(static_cast<TComponent*>(Application));
  try {
    Instance->AfterConstruction();
  } catch (...) {
    delete Instance;
    throw;
  }
  if (auto* Form = dynamic_cast<TCustomForm*>(Instance)) {
    Form->Show();
    Application->ProcessMessages();
  }
}

void TfrmQalMain::HideWaitForm() {
  auto* Form = dynamic_cast<TCustomForm*>(Application->FindComponent(L"frmWait"));
  if (!Form) return;
  Form->Hide();
  delete Form;
}

// ---- Processes, services and system settings ----------------------------------------------

namespace {

const wchar_t ServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";

Cardinal SystemTickCount() { return GetTickCount(); }

void PauseWithMessages(Cardinal Ms) {
  DWORD Start = GetTickCount();
  for (;;) {
    DWORD Spent = GetTickCount() - Start;
    if (Spent >= Ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Ms - Spent, QS_ALLINPUT);
    Application->ProcessMessages();
    if (Application->GetTerminated()) break;
  }
}

// A forced restart needs the shutdown privilege, which an elevated process holds but has not
// enabled.
Cardinal RestartWindows() {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token)) return GetLastError();
  TOKEN_PRIVILEGES Privileges{};
  Privileges.PrivilegeCount = 1;
  Privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  DWORD Error = ERROR_SUCCESS;
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &Privileges.Privileges[0].Luid) ||
      !AdjustTokenPrivileges(Token, FALSE, &Privileges, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS)
    Error = GetLastError();
  CloseHandle(Token);
  if (Error != ERROR_SUCCESS) return Error;
  if (!ExitWindowsEx(EWX_REBOOT | EWX_FORCE, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED))
    return GetLastError();
  return ERROR_SUCCESS;
}

String LocalAddressOfMainForm() {
  auto* Main = dynamic_cast<TfrmQalMain*>(Application->GetMainForm());
  return Main ? Main->GetLocalIP() : String();
}

// A dotted IPv4 address in 127.0.0.0/8, four parts of 0..255 and nothing else.
bool IsLoopbackAddressText(const String& Text) {
  Integer Parts[4] = {};
  size_t At = 0;
  for (Integer I = 0; I < 4; ++I) {
    if (I > 0) {
      if (At >= Text.size() || Text[At] != L'.') return false;
      ++At;
    }
    const size_t Start = At;
    while (At < Text.size() && At - Start < 3 && Text[At] >= L'0' && Text[At] <= L'9')
      Parts[I] = Parts[I] * 10 + (Text[At++] - L'0');
    if (At == Start || Parts[I] > 255) return false;
  }
  return At == Text.size() && Parts[0] == 127;
}

bool ServiceKeyExists(const String& Name) {
  TRegistry Registry(KEY_READ);
  Registry.SetRootKey(HKEY_LOCAL_MACHINE);
  return Registry.KeyExists(ServicesKey + Name);
}

std::unique_ptr<TStringList> ServiceNames() {
  auto Names = std::make_unique<TStringList>();
  TRegistry Registry(KEY_READ);
  Registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (Registry.OpenKeyReadOnly(ServicesKey)) Registry.GetKeyNames(Names.get());
  return Names;
}

// Service names compare as the service manager compares them: case ignored whatever the locale.
bool StartsWithIgnoringCase(const String& Prefix, const String& Name) {
  return Name.size() >= Prefix.size() && SameFileName(Name.substr(0, Prefix.size()), Prefix);
}

bool IsDatabaseServiceName(const String& Name) {
  return StartsWithIgnoringCase(L"postgresql", Name) || StartsWithIgnoringCase(L"Zelkor-PG", Name);
}

bool IsRunningState(Integer State) { return State != 0 && State != SERVICE_STOPPED; }

// The service's command line as the service manager has it (its program and arguments); empty
// when it cannot be read.
String ServiceCommandLine(const String& Name) {
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!Manager) return String();
  String Command;
  if (SC_HANDLE Service = OpenServiceW(Manager, Name.c_str(), SERVICE_QUERY_CONFIG)) {
    DWORD Needed = 0;
    if (!QueryServiceConfigW(Service, nullptr, 0, &Needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
        Needed <= 64 * 1024) {
      std::vector<BYTE> Buffer(Needed);
      auto* Config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(Buffer.data());
      if (QueryServiceConfigW(Service, Config, Needed, &Needed) && Config->lpBinaryPathName)
        Command = Config->lpBinaryPathName;
    }
    CloseServiceHandle(Service);
  }
  CloseServiceHandle(Manager);
  return Command;
}

// The words of a command line: blanks part them, double quotes keep blanks inside one.
std::vector<String> CommandWords(const String& Command) {
  std::vector<String> Words;
  String Word;
  bool Quoted = false, Any = false;
  for (wchar_t C : Command) {
    if (C == L'"') {
      Quoted = !Quoted;
      Any = true;
    } else if ((C == L' ' || C == L'\t') && !Quoted) {
      if (Any) Words.push_back(Word);
      Word.clear();
      Any = false;
    } else {
      Word += C;
      Any = true;
    }
  }
  if (Any) Words.push_back(Word);
  return Words;
}

struct TFileId {
  DWORD Volume = 0, High = 0, Low = 0;
  bool operator==(const TFileId&) const = default;
};

// What the file system knows the file or folder by, whatever name leads to it.
bool FileIdOf(const String& Path, TFileId& Id) {
  HANDLE File = CreateFileW(LongPath(Path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION Info{};
  const bool Known = GetFileInformationByHandle(File, &Info);
  CloseHandle(File);
  if (!Known) return false;
  Id = {Info.dwVolumeSerialNumber, Info.nFileIndexHigh, Info.nFileIndexLow};
  return true;
}

String FullPathOf(const String& Path) {
  wchar_t Buffer[MAX_PATH];
  DWORD Length = GetFullPathNameW(Path.c_str(), MAX_PATH, Buffer, nullptr);
  if (Length == 0) return Path;
  if (Length < MAX_PATH) return ExcludeTrailingPathDelimiter(String(Buffer, Length));
  String Long(Length, L'\0');
  Length = GetFullPathNameW(Path.c_str(), Length, Long.data(), nullptr);
  Long.resize(Length < Long.size() ? Length : 0);
  return Long.empty() ? Path : ExcludeTrailingPathDelimiter(Long);
}

// "C:\a\b" -> "C:\a", "C:\a" -> "C:\"; a root is its own parent.
String ParentOf(const String& Full) {
  const size_t Slash = Full.find_last_of(L'\\');
  if (Slash == String::npos || Slash + 1 == Full.size()) return Full;
  String Parent = Full.substr(0, Slash);
  if (Parent.size() == 2 && Parent[1] == L':') Parent += L'\\';
  return Parent.empty() ? Full : Parent;
}

// Whether A and B name the same file or folder, however spelled ("/" for "\", short names, letter
// case): the same file when there is one; when neither is there, the same name in the same folder.
bool SamePath(const String& A, const String& B) {
  String FA = FullPathOf(A), FB = FullPathOf(B);
  for (;;) {
    TFileId IA, IB;
    const bool HasA = FileIdOf(FA, IA), HasB = FileIdOf(FB, IB);
    if (HasA || HasB) return HasA && HasB && IA == IB;
    const String PA = ParentOf(FA), PB = ParentOf(FB);
    if (PA == FA || PB == FB) return SameFileName(FA, FB);
    if (!SameFileName(FA.substr(PA.size()), FB.substr(PB.size()))) return false;
    FA = PA;
    FB = PB;
  }
}

// Whether Folder holds anything.
bool FolderHasEntries(const String& Folder) {
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((LongPath(Folder) + L"\\*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return false;
  bool Any = false;
  do Any = wcscmp(Found.cFileName, L".") != 0 && wcscmp(Found.cFileName, L"..") != 0;
  while (!Any && FindNextFileW(Search, &Found));
  FindClose(Search);
  return Any;
}

// The element of the adapter's IPSubnet that pairs with Address in its IPAddress; empty when
// the adapter reports none.
String SubnetOf(const Variant& Adapter, const String& Address) {
  const Variant Addresses = Adapter.OlePropertyGet(L"IPAddress");
  const Variant Subnets = Adapter.OlePropertyGet(L"IPSubnet");
  if (!VarIsArray(Addresses) || !VarIsArray(Subnets)) return String();
  Integer Low = VarArrayLowBound(Addresses, 1), High = VarArrayHighBound(Addresses, 1);
  for (Integer I = Low; I <= High; ++I) {
    if (Addresses[I].AsString() != Address) continue;
    Integer J = VarArrayLowBound(Subnets, 1) + (I - Low);
    if (J <= VarArrayHighBound(Subnets, 1)) return Subnets[J].AsString();
  }
  return String();
}

}  // namespace

TTickCountProc QalTickCount = &SystemTickCount;
TPauseProc QalPause = &PauseWithMessages;
TRestartWindowsProc QalRestartWindows = &RestartWindows;
TLocalAddressProc QalLocalAddress = &LocalAddressOfMainForm;

String ServerSearchAddress() {
  // Only ever a narrowing to loopback (the demo, the tests): a real network is never chosen this way.
  wchar_t Buffer[64] = {};
  const DWORD Length = GetEnvironmentVariableW(L"QAL_LOCAL_ADDRESS", Buffer, 64);
  if (Length > 0 && Length < 64 && IsLoopbackAddressText(Buffer)) return Buffer;
  return QalLocalAddress();
}

bool TfrmQalMain::RunAndWait(const String& FileName, const String& Parameters, Cardinal TimeoutMs,
                             const String& WorkingFolder, Cardinal* ExitCode) {
  if (ExitCode) *ExitCode = 0;
  Application->ProcessMessages();
  TProcessHandle Process;
  try {
    Process = ShellExecuteProcess(NativeUInt(Application->GetHandle()), L"open", FileName, Parameters, WorkingFolder,
                                  SW_HIDE);
  } catch (const Exception& E) {
    // The system's reason alone, on the one line.
    auto* OS = dynamic_cast<const EOSError*>(&E);
    String Reason = OS ? SysErrorMessage(OS->ErrorCode) : String();
    if (Reason.empty()) Reason = E.Message();
    AddToLog(LogRed, L"Komut çalıştırılamadı: " + FileName + L" " + Parameters + L" - " + Reason);
    return false;
  }
  bool Ended = true;  // without a process (handed to a running program) there is nothing to wait for
  if (Process) {
    Cardinal Start = QalTickCount();
    for (;;) {
      Ended = Process.WaitFor(200);
      Application->ProcessMessages();
      if (Ended) break;
      if (TimeoutMs != 0 && QalTickCount() - Start > TimeoutMs) {
        Process.Terminate(0);
        Process.WaitFor(1000);
        AddToLog(LogRed, L"Komut çalıştırılamadı: " + FileName + L" " + Parameters + L" - zaman aşımı");
        break;
      }
      // On the way out of the program the process is left to run.
      if (Application->GetTerminated()) break;
    }
    if (Ended && ExitCode) *ExitCode = Process.ExitCode();
  }
  Process.Close();
  Application->ProcessMessages();
  return Ended;
}

void TfrmQalMain::RunNet(const String& Parameters) { RunAndWait(L"net", Parameters, 0, GetSystemX86Folder()); }

Integer GetServiceState(const String& MachineName, const String& ServiceName) {
  SC_HANDLE Manager = OpenSCManagerW(MachineName.empty() ? nullptr : MachineName.c_str(), nullptr, SC_MANAGER_CONNECT);
  if (!Manager) return 0;
  Integer State = 0;
  if (SC_HANDLE Service = OpenServiceW(Manager, ServiceName.c_str(), SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS Status{};
    if (QueryServiceStatus(Service, &Status)) State = Integer(Status.dwCurrentState);
    CloseServiceHandle(Service);
  }
  CloseServiceHandle(Manager);
  return State;
}

String GetSystemX86Folder() { return GetSpecialFolderPath(CSIDL_SYSTEMX86); }

// The 32-bit Program Files folder, where a 32-bit wizard's installs have always gone.
String GetProgramFilesFolder() { return GetSpecialFolderPath(CSIDL_PROGRAM_FILESX86); }

String GetDesktopFolder() { return GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }

bool EnumProgramWindowsProc(NativeUInt Wnd, TStrings* List) {
  String Title = WindowText(Wnd), Class = WindowClassName(Wnd);
  if (!WindowVisible(Wnd)) return true;
  bool Product = Title.find(L"Zelkor") != String::npos || Title.find(L"Halvex") != String::npos;
  if (!Product || Class.empty() || Class[0] != L'T' || Class == L"TfrmQalMain") return true;
  Cardinal Process = WindowProcessId(Wnd);
  // The wizard's own forms carry the application title, which names the product.
  if (Process == 0 || Process == GetCurrentProcessId()) return true;
  String Id = IntToStr(Process);
  if (List->IndexOf(Id) < 0) List->Add(Id);
  return true;
}

Cardinal FindProcessByName(const String& Name) {
  for (const TProcessEntry& Entry : ProcessSnapshot()) {
    String Path = GetProcessModuleFileName(Entry.ProcessID, 261);
    if ((!Path.empty() && SameFileName(Path, Name)) || SameFileName(Entry.ExeFile, Name)) return Entry.ProcessID;
  }
  return 0;
}

void KillProcessById(const String& Id) {
  Integer Process = StrToIntDef(Id, 0);
  if (Process <= 0 || Cardinal(Process) == GetCurrentProcessId()) return;
  if (HANDLE H = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(Process))) {
    TerminateProcess(H, 0);
    CloseHandle(H);
  }
}

void CloseProgramProcesses() {
  TStringList Ids;
  EnumTopLevelWindows([&](NativeUInt Wnd) { return EnumProgramWindowsProc(Wnd, &Ids); });
  if (Cardinal Ingenico = FindProcessByName(L"Ingenico.exe")) {
    String Id = IntToStr(Ingenico);
    if (Ids.IndexOf(Id) < 0) Ids.Add(Id);
  }
  for (Integer I = 0; I < Ids.GetCount(); ++I) KillProcessById(Ids.GetStrings(I));
}

void TfrmQalMain::StopHalvexServices() {
  if (ServiceKeyExists(L"HalvexGuardian20")) StopNoted(L"stop", L"HalvexGuardian20");
  for (const wchar_t* Name : {L"Halvex20", L"Halvex21"}) {
    if (!ServiceKeyExists(Name)) continue;
    StopNoted(L"stop", Name);
    Integer State = GetServiceState(L"", Name);
    if (State == 1 || State == 0) continue;
    if (TMessageBox::Show(L"Uyarı", L"Kuruluma devam edebilmek için windowsu tekrar başlatılması gerekmektedir,"
                                    L"şimdi windowsun yeniden başlatılmasını istiyor musunuz?") != mrYes)
      Abort();
    // Nothing may touch the product's files while the service runs: the run ends here either way.
    if (Cardinal Error = QalRestartWindows())
      AddToLog(LogRed, L"Windows yeniden başlatılamadı: " + SysErrorMessage(Error));
    Abort();
  }
  Application->ProcessMessages();
}

void TfrmQalMain::StopBackupServices() {
  FBackupServices->Clear();
  std::unique_ptr<TStringList> Names = ServiceNames();
  for (Integer I = 0; I < Names->GetCount(); ++I) {
    String Name = Names->GetStrings(I);
    if (Name.compare(0, 12, L"ZelkorBackup") != 0) continue;
    // One that does not run is not this update's to stop, nor to start afterwards.
    if (!NoteStopping(Name)) continue;
    FBackupServices->Add(Name);
    RunNet(L"Stop " + Name);
    NoteStoppedIfSo(Name);
  }
}

void TfrmQalMain::StartBackupServices() {
  for (Integer I = 0; I < FBackupServices->GetCount(); ++I) {
    const String Name = FBackupServices->GetStrings(I);
    RunNet(L"Start " + Name);
    if (WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"Hizmet başlatılamadı: " + Name);
    FNotRunningAgain.push_back(Name);
  }
}

void TfrmQalMain::StopPostgreSqlServices() {
  FPostgreSqlServices->Clear();
  std::unique_ptr<TStringList> Names = ServiceNames();
  for (Integer I = 0; I < Names->GetCount(); ++I) {
    String Name = Names->GetStrings(I);
    // One that does not run is not this update's to stop, nor to start afterwards.
    if (IsDatabaseServiceName(Name) && IsRunningState(GetServiceState(L"", Name))) FPostgreSqlServices->Add(Name);
  }
  for (Integer I = 0; I < FPostgreSqlServices->GetCount(); ++I) {
    String Name = FPostgreSqlServices->GetStrings(I);
    NoteStopping(Name);
    AddToLog(LogWhite, L"PostgreSQL hizmeti durduruluyor: " + Name);
    RunNet(L"stop " + Name);
    Cardinal Start = QalTickCount();
    Integer State = GetServiceState(L"", Name);
    while (State != 1 && State != 0 && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
      QalPause(500);
      State = GetServiceState(L"", Name);
    }
    NoteStoppedIfSo(Name);
    if (State == 1 || State == 0) continue;
    AddToLog(LogRed, L"PostgreSQL hizmeti durdurulamadı: " + Name);
    if (TMessageBox::Show(L"Uyarı", L"<b>" + HtmlEscape(Name) + L"</b> veritabanı hizmeti durdurulamadı. " +
                                        L"Bu durumda alınacak yedek bozuk/eksik olabilir. " +
                                        L"Yine de devam etmek istiyor musunuz?") != mrYes)
      Abort();
  }
}

bool TfrmQalMain::StartPostgreSqlServices() {
  bool AllRun = true;
  for (Integer I = 0; I < FPostgreSqlServices->GetCount(); ++I) {
    String Name = FPostgreSqlServices->GetStrings(I);
    AddToLog(LogWhite, L"PostgreSQL hizmeti başlatılıyor: " + Name);
    RunNet(L"start " + Name);
    if (WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"PostgreSQL hizmeti başlatılamadı: " + Name);
    FNotRunningAgain.push_back(Name);
    AllRun = false;
  }
  return AllRun;
}

void TfrmQalMain::StopServicesForUpdate(bool IsV6) {
  // Lists of an earlier update in this process must not be taken for this run's.
  FBackupServices->Clear();
  FPostgreSqlServices->Clear();
  FNotRunningAgain.clear();
  BeginStoppedServices();
  try {
    if (!IsV6) StopHalvexServices();
    StopBackupServices();
    StopPostgreSqlServices();
  } catch (...) {
    // Nothing of the folder was touched yet: the product goes on as it ran before the update.
    StartPostgreSqlServices();
    StartBackupServices();
    StartCarriedServices();
    FinishStoppedServices();
    throw;
  }
}

void TfrmQalMain::BeginStoppedServices() {
  const TStoppedServicesLeft Left = ReadStoppedServices();
  // Two updates at once: this one would stop what the other is to start again.
  if (Left.State == TStoppedServicesLeft::OwnerRunning)
    throw Exception(L"Başka bir güncelleme sürüyor, onun durdurduğu hizmetlere dokunulmadı.");
  // What a cut-off update stopped runs again before this update notes its own.
  if (Left.State != TStoppedServicesLeft::None) StartServicesOfCutUpdate();
  // A record that carries what a cut-off update left undone goes on as this update's.
  if (!FStoppedServices.Active()) FStoppedServices.Start();
}

bool TfrmQalMain::NoteStopping(const String& Name) {
  if (!IsRunningState(GetServiceState(L"", Name))) return false;
  FStoppedServices.Stopping(Name, ServiceCommandLine(Name));
  return true;
}

void TfrmQalMain::NoteStoppedIfSo(const String& Name) {
  if (!FStoppedServices.Active()) return;
  Integer State = GetServiceState(L"", Name);
  const Cardinal Start = QalTickCount();
  while (State == SERVICE_STOP_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
    QalPause(500);
    State = GetServiceState(L"", Name);
  }
  if (State == SERVICE_STOPPED) FStoppedServices.Stopped(Name);
}

void TfrmQalMain::StopNoted(const String& Verb, const String& Name) {
  const bool Runs = NoteStopping(Name);
  RunNet(Verb + L" " + Name);
  if (Runs) NoteStoppedIfSo(Name);
}

void TfrmQalMain::StartAgain(const String& Verb, const String& Name) {
  RunNet(Verb + L" " + Name);
  if (!FStoppedServices.StoppedByThisUpdate(Name) || WaitUntilRunning(Name)) return;
  AddToLog(LogRed, L"Hizmet başlatılamadı: " + Name);
  FNotRunningAgain.push_back(Name);
}

void TfrmQalMain::FinishStoppedServices() {
  if (!FStoppedServices.Active()) return;
  const String Error = FStoppedServices.Finish();
  if (!Error.empty()) AddToLog(LogRed, L"Güncelleme hizmet kaydı silinemedi: " + Error);
}

bool TfrmQalMain::WaitUntilRunning(const String& Name) {
  Integer State = GetServiceState(L"", Name);
  const Cardinal Start = QalTickCount();
  while (State == SERVICE_START_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
    QalPause(500);
    State = GetServiceState(L"", Name);
  }
  return State == SERVICE_RUNNING;
}

void TfrmQalMain::StartServicesOfCutUpdate() {
  FCarried.clear();
  const TStoppedServicesLeft Left = ReadStoppedServices();
  if (Left.State == TStoppedServicesLeft::None || Left.State == TStoppedServicesLeft::OwnerRunning) return;
  std::vector<TStoppedService> Carried;
  std::vector<TRunTemporaries> TemporariesLeft;
  if (Left.State == TStoppedServicesLeft::Damaged) {
    AddToLog(LogRed, L"Yarım kalan güncellemenin hizmet kaydı bozuk, hiçbir hizmet başlatılmadı: " + Left.Problem);
  } else {
    // As the update starts them again: the database servers first, the others after them, the one
    // stopped last first. One that runs again has nothing left to do.
    std::vector<TStoppedService> Order;
    for (const TStoppedService& S : Left.Services)
      if (IsDatabaseServiceName(S.Name)) Order.push_back(S);
    for (auto S = Left.Services.rbegin(); S != Left.Services.rend(); ++S)
      if (!IsDatabaseServiceName(S->Name)) Order.push_back(*S);
    std::erase_if(Order, [](const TStoppedService& S) {
      const Integer State = GetServiceState(L"", S.Name);
      return IsRunningState(State) && State != SERVICE_STOP_PENDING;
    });
    if (!Order.empty()) AddToLog(LogWhite, L"Yarım kalan güncellemenin durdurduğu hizmetler başlatılıyor...");
    bool AllRun = true;
    const Cardinal Start = QalTickCount();
    for (const TStoppedService& S : Order) {
      String Why;
      if (GetServiceState(L"", S.Name) == 0) Why = L"hizmet kurulu değil";
      else if (S.Command.empty() || ServiceCommandLine(S.Name) != S.Command)
        Why = L"hizmetin programı güncelleme durdurduğundan beri değişmiş";
      if (!Why.empty()) {
        AddToLog(LogRed, L"Hizmet başlatılmadı: " + S.Name + L" (" + Why + L")");
        AllRun = false;
        continue;
      }
      if (!S.Stopped) {
        // The cut update was stopping it: once stopped, with its program unchanged, it is what the
        // update stopped. A stop that still goes on is left to the next start or update.
        Integer State = GetServiceState(L"", S.Name);
        while (State == SERVICE_STOP_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
          QalPause(500);
          State = GetServiceState(L"", S.Name);
        }
        if (State == SERVICE_STOP_PENDING) {
          AddToLog(LogRed, L"Hizmet başlatılmadı: " + S.Name + L" (hâlâ durduruluyor, sonraki başlangıçta ya da "
                                                              L"güncellemede başlatılacak)");
          Carried.push_back(S);
          AllRun = false;
          continue;
        }
        if (IsRunningState(State)) continue;
      }
      AddToLog(LogWhite, L"Hizmet başlatılıyor: " + S.Name);
      RunNet(L"start " + S.Name);
      if (WaitUntilRunning(S.Name)) continue;
      AddToLog(LogRed, L"Hizmet başlatılamadı: " + S.Name);
      TStoppedService Stopped = S;
      Stopped.Stopped = true;
      Carried.push_back(Stopped);
      AllRun = false;
    }
    if (!Order.empty() && AllRun) AddToLog(LogGreen, L"Yarım kalan güncellemenin durdurduğu hizmetler başlatıldı...");
    // What the cut update was writing under its own names: found by the names, removed through the
    // handles that found them files.
    for (const TRunTemporaries& T : Left.Temporaries) {
      std::vector<String> Removed;
      const String Kept = RemoveRunTemporaries(T.Folder, T.RunId, Removed);
      for (const String& Path : Removed) AddToLog(LogWhite, L"Yarım kalan güncellemenin geçici dosyası silindi: " + Path);
      if (Kept.empty()) continue;
      AddToLog(LogRed, L"Yarım kalan güncellemenin geçici dosyası silinemedi: " + Kept);
      TemporariesLeft.push_back(T);
    }
  }
  if (Carried.empty() && TemporariesLeft.empty()) {
    // What this process's record carried is what was just read and done.
    FStoppedServices.Drop();
    const String Error = RemoveStoppedServices();
    if (!Error.empty()) AddToLog(LogRed, L"Güncelleme hizmet kaydı silinemedi: " + Error);
    return;
  }
  // What is not done yet is this process's to finish: its own record carries it, and an update of
  // this process starts those services at its end.
  try {
    FStoppedServices.Start();
    for (const TStoppedService& S : Carried) {
      FStoppedServices.Carry(S);
      FCarried.push_back(S.Name);
    }
    for (const TRunTemporaries& T : TemporariesLeft) FStoppedServices.Carry(T);
  } catch (const Exception& E) {
    AddToLog(LogRed, E.Message());
  }
}

void TfrmQalMain::StartCarriedServices() {
  for (const String& Name : FCarried) {
    Integer State = GetServiceState(L"", Name);
    const Cardinal Start = QalTickCount();
    while (State == SERVICE_STOP_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
      QalPause(500);
      State = GetServiceState(L"", Name);
    }
    if (IsRunningState(State) && State != SERVICE_STOP_PENDING) continue;
    AddToLog(LogWhite, L"Hizmet başlatılıyor: " + Name);
    RunNet(L"start " + Name);
    if (WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"Hizmet başlatılamadı: " + Name);
    FNotRunningAgain.push_back(Name);
  }
  FCarried.clear();
}

void TfrmQalMain::AddFirewallPort(const String& Name, Integer Port) {
  Variant FwMgr = CreateOleObject(L"HNetCfg.FwMgr");
  Variant Profile = FwMgr.OlePropertyGet(L"LocalPolicy").OlePropertyGet(L"CurrentProfile");
  Variant OpenPort = CreateOleObject(L"HNetCfg.FWOpenPort");
  OpenPort.OlePropertySet(L"Name", Name);
  OpenPort.OlePropertySet(L"Protocol", 6);  // TCP
  OpenPort.OlePropertySet(L"Port", Port);
  OpenPort.OlePropertySet(L"Scope", 0);  // all addresses
  OpenPort.OlePropertySet(L"Enabled", true);
  Profile.OlePropertyGet(L"GloballyOpenPorts").OleProcedure(L"Add", OpenPort);
}

void TfrmQalMain::AddFirewallRules() {
  ResetProgress();
  AddToLog(LogWhite, L"Güvenlik Duvarına Portlar Ekleniyor ..");
  AddFirewallPort(L"Zelkor-PG10", 5452);
  for (Integer Port = 3001; Port <= 3006; ++Port) AddFirewallPort(L"ZELKOR-" + IntToStr(Port), Port);
  AddToLog(LogGreen, L"Güvenlik Duvarına Portlar Eklendi ..");
}

void TfrmQalMain::MakeIpStatic() {
  Application->ProcessMessages();
  AddToLog(LogWhite, L"İp sabitleniyor..");
  String Address = QalLocalAddress();
  String Description = GetAdapterDescription(Address);
  if (Address.empty() || Description.empty()) {
    AddToLog(LogRed, L"İp sabitlenemedi: yerel ip adresinin ağ bağdaştırıcısı bulunamadı");
    return;
  }
  SetLastingChange();
  SetStaticAddress(Description, Address, L"255.255.255.0");
  AddToLog(LogGreen, L"İp sabitlendi..");
  if (QalInternetConnected()) return;
  AddToLog(LogWhite, L"İnternet bağlantısı bekleniyor..");
  // A new address that broke the connection must not hold the run for ever.
  Cardinal Start = QalTickCount();
  while (!QalInternetConnected()) {
    if (QalTickCount() - Start >= 60000 || Application->GetTerminated()) {
      AddToLog(LogRed, L"İnternet bağlantısı kurulamadı..");
      return;
    }
    QalPause(500);
  }
}

String TfrmQalMain::GetAdapterDescription(const String& Address) {
  Variant Wmi = OleGetObject(L"winmgmts:\\\\.\\root\\cimv2");
  Variant Adapters =
      Wmi.OleFunction(L"ExecQuery", L"SELECT * FROM Win32_NetworkAdapterConfiguration", L"WQL", 0x20);
  String Description;
  for (const Variant& Adapter : TOleEnum(Adapters)) {
    const Variant Addresses = Adapter.OlePropertyGet(L"IPAddress");
    if (VarIsNull(Addresses) || !VarIsArray(Addresses)) continue;
    for (Integer I = VarArrayLowBound(Addresses, 1); I <= VarArrayHighBound(Addresses, 1); ++I)
      if (Addresses[I].AsString() == Address) Description = Adapter.OlePropertyGet(L"Description").AsString();
  }
  return Description;
}

void TfrmQalMain::SetStaticAddress(const String& Description, const String& Address, const String& Mask) {
  Variant Locator = CreateOleObject(L"WbemScripting.SWbemLocator");
  Variant Service = Locator.OleFunction(L"ConnectServer", L"localhost", L"root\\CIMV2");
  Variant Adapters = Service.OleFunction(
      L"ExecQuery", L"SELECT * FROM Win32_NetworkAdapterConfiguration Where Description=" + WqlQuoted(Description));
  TOleEnum Each(Adapters);
  if (!Each.MoveNext()) return;
  Variant Adapter = Each.Current();
  // An address that did not come from DHCP was set by someone on purpose.
  if (VarIsNull(Adapter.OlePropertyGet(L"DHCPServer"))) return;
  String Subnet = SubnetOf(Adapter, Address);
  if (Subnet.empty()) Subnet = Mask;
  Variant Gateways = Adapter.OlePropertyGet(L"DefaultIPGateway");
  Integer Result =
      Adapter.OleFunction(L"EnableStatic", StringsToVariantArray({Address}), StringsToVariantArray({Subnet})).AsInteger();
  // 0: done; 1: done, after a restart.
  if (Result != 0 && Result != 1) throw EOleError(L"İp sabitlenemedi: EnableStatic " + IntToStr(Result));
  if (!VarIsNull(Gateways)) Adapter.OleFunction(L"SetGateways", Gateways);
  // The DNS server goes to the adapter that was just made static, not to whichever comes first.
  Adapter.OleFunction(L"SetDNSServerSearchOrder", StringsToVariantArray({L"8.8.8.8"}));
}

void TfrmQalMain::SetDnsServer(const String& Dns) {
  Variant Locator = CreateOleObject(L"WbemScripting.SWbemLocator");
  Variant Service = Locator.OleFunction(L"ConnectServer", L"localhost", L"root\\CIMV2");
  Variant Adapters =
      Service.OleFunction(L"ExecQuery", L"SELECT * FROM Win32_NetworkAdapterConfiguration Where IPEnabled=True");
  for (const Variant& Adapter : TOleEnum(Adapters))
    if (Adapter.OleFunction(L"SetDNSServerSearchOrder", StringsToVariantArray({Dns})).AsInteger() == 0) break;
}

Variant StringsToVariantArray(const std::vector<String>& Strings) {
  Variant Result = VarArrayCreate({0, Integer(Strings.size()) - 1}, varOleStr);
  for (Integer I = 0; I < Integer(Strings.size()); ++I) Result[I] = Strings[size_t(I)];
  return Result;
}

String WqlQuoted(const String& Text) {
  String Result = L"\"";
  for (wchar_t C : Text) {
    if (C == L'\\' || C == L'"') Result += L'\\';
    Result += C;
  }
  return Result + L"\"";
}

// ---- New installation and update ------------------------------------------------------------

std::vector<String> UpdateFolderSkipList = {L"..",     L"data",       L"efatura", L"eirsaliye",
                                            L"export", L"PostgreSql", L"form"};
std::vector<String> UpdateFileKeepList = {L".",        L"..",      L"zelkor.ini",   L"korvit.ini",
                                          L"branches", L"GMP.XML", L"ingenico.cfg", L"Pelmo60.cfg"};
String UpdateFormsAnswer;
const String UpdateFormsQuestion =
    L"Size özel tasarlanmış formlar yenisi ile değiştirilecek, özel form tasarımlarını kaybedeceksiniz "
    L"onaylıyorsanız büyük harfler ile <font color=\"#F36638\"><b>\"EVET\"</b></font>, onaylamıyorsanız "
    L"<font color=\"#F36638\"><b>\"HAYIR\"</b></font> yazarak tamama tıklayınız..";

namespace {

TOSVersion::TArchitecture SystemArchitecture() { return TOSVersion::Architecture; }

// The superuser's password of the product's database server and the remote-desktop tool's
// unattended-access password.
const wchar_t SuperuserPassword[] = L"tallowfin";
const wchar_t AnyDeskPassword[] = L"Velmor@2864";

const wchar_t PostgreSqlService[] = L"Zelkor-PG10";
const wchar_t LicenseService[] = L"zelkor-license-server2";
const wchar_t DatabasePort[] = L"5452";

String ProductFolderName(bool IsV6) { return IsV6 ? L"Zelkor 6.0" : L"Zelkor 5.0"; }

// The steps of a new installation after it changed the machine, as its note names them.
const wchar_t DatabaseStep[] = L"veritabanı sunucusu";
const wchar_t DemoStep[] = L"demo veritabanları: ";  // and the sector's word
const wchar_t DemoDatabaseStep[] = L"demo veritabanı: ";  // and the database's name
const wchar_t HalvexStep[] = L"Halvex hizmeti";
const wchar_t LicenseStep[] = L"lisans hizmeti";
const wchar_t AnyDeskStep[] = L"AnyDesk";
const wchar_t DotNetStep[] = L".NET Framework";
const wchar_t StaticIpStep[] = L"sabit IP adresi";
const wchar_t ShortcutStep[] = L"kısayollar";

// Whether the role or the database Name is on the server, asked of the server itself: 1 yes, 0 no,
// -1 when the server could not be asked (psql's exit code 1 is the error raised here).
const wchar_t RoleQuery[] = L"pg_roles WHERE rolname";
const wchar_t DatabaseQuery[] = L"pg_database WHERE datname";
String ExistsCheck(const wchar_t* Query, const String& Name) {
  return L"-p 5452 -d postgres -c \"DO $$BEGIN IF NOT EXISTS (SELECT FROM " + String(Query) + L" = '" + Name +
         L"') THEN RAISE EXCEPTION 'yok: " + Name + L"'; END IF; END$$;\"";
}

String Quoted(const String& Text) { return L"\"" + Text + L"\""; }

// What the log and the operator are told of an installation program that ended with Code.
String ProgramFailure(const String& FileName, Cardinal Code) {
  return ExtractFileName(FileName) + L" başarısız oldu, çıkış kodu: " + UIntToStr(Code);
}

// The picked server's address, empty when the operator cancelled. The picker and the address
// form it may open are freed at once: the next writer makes forms of the same names.
String PickServerAddress() {
  String Address;
  {
    std::unique_ptr<TfrmSunucu> Picker(TComponent::Create<TfrmSunucu>(Application));
    Picker->ServerPort = 5452;
    if (Picker->ShowModal() == mrOk && Picker->lbIp->GetItemIndex() >= 0)
      Address = Picker->lbIp->GetItems()->GetStrings(Picker->lbIp->GetItemIndex());
  }
  delete frmIp;
  return Address;
}

struct TServiceHandle {
  SC_HANDLE H = nullptr;
  ~TServiceHandle() {
    if (H) CloseServiceHandle(H);
  }
};

// The service's "ImagePath", through the service manager: written into the registry alone it
// would be read only at the next start of Windows.
void SetServiceImagePath(const String& Name, const String& ImagePath) {
  TServiceHandle Manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  if (!Manager.H) RaiseLastOSError();
  TServiceHandle Service{OpenServiceW(Manager.H, Name.c_str(), SERVICE_CHANGE_CONFIG)};
  if (!Service.H || !ChangeServiceConfigW(Service.H, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                          ImagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    RaiseLastOSError();
}

// The 64-bit wizard's own system folder, whose cmd.exe is always there (the 32-bit one may not
// exist at all).
String GetSystemFolder() { return GetSpecialFolderPath(CSIDL_SYSTEM); }

// The database service as it stands, and whether it is the server of the product folder F: its
// program F's pg_ctl.exe and its data folder F's, the same files however its command line spells
// them.
struct TDatabaseService {
  Integer State = 0;  // 0: none
  String Program;
  bool OfFolder = false;
};

TDatabaseService DatabaseServiceOf(const String& F) {
  TDatabaseService Service;
  Service.State = GetServiceState(L"", PostgreSqlService);
  if (Service.State == 0) return Service;
  const std::vector<String> Words = CommandWords(ServiceCommandLine(PostgreSqlService));
  if (Words.empty()) return Service;
  Service.Program = Words[0];
  String Data;
  for (size_t I = 1; I + 1 < Words.size() && Data.empty(); ++I)
    if (Words[I] == L"-D") Data = Words[I + 1];
  Service.OfFolder = !Data.empty() && SamePath(Service.Program, F + L"\\Postgresql\\bin\\pg_ctl.exe") &&
                     SamePath(Data, F + L"\\Postgresql\\data");
  return Service;
}

}  // namespace

TArchitectureProc QalArchitecture = &SystemArchitecture;

String HidePasswords(const String& Message) {
  String Result = Message;
  for (const wchar_t* Password : {SuperuserPassword, AnyDeskPassword})
    Result = StringReplace(Result, Password, String(wcslen(Password), L'*'), {rfReplaceAll});
  return Result;
}

void TfrmQalMain::InstallOrUpdate(bool IsV6) {
  if (FRunning) return;
  FCloseAsked = false;
  try {
    if (rgKurulumTipi->GetItemIndex() == 0) RunNewInstallation(IsV6);
    else if (rgKurulumTipi->GetItemIndex() == 1) RunUpdate(IsV6);
  } catch (...) {
    // The operator closed the wizard during a download: the run has cleaned up, the form goes.
    if (FCloseAsked) Close();
    throw;
  }
}

String InstallationReason(const String& Folder) {
  const String Full = ExcludeTrailingPathDelimiter(ExpandFileName(Folder));
  const DWORD Attributes = GetFileAttributesW(LongPath(Full).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return String();
  if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"bu adda bir dosya var";
  // A run cut off after it changed the machine: not a finished installation, nor one to remove.
  const TLastingState Lasting = ReadLastingNote(Full);
  if (Lasting.Found) {
    if (!Lasting.Problem.empty()) return Lasting.Problem;
    String Left;
    for (const String& Step : Lasting.Left()) Left += (Left.empty() ? L"" : L", ") + Step;
    return L"kurulum sistemde kalıcı değişiklik yapıldıktan sonra yarıda kalmış" +
           (Left.empty() ? String(L", bütün adımları bitmiş") : L", tamamlanmayan adımlar: " + Left) +
           L"; klasör güncelleme ile tamamlanmalı";
  }
  return LeftoverObstacle(Full);
}

bool HoldsInstallation(const String& Folder) { return !InstallationReason(Folder).empty(); }

void TfrmQalMain::StartProductFolder(const String& Folder, const String& Name) {
  if (DirectoryExists(Folder)) {
    AddToLog(LogWhite, L"Yarım kalan " + Name + L" klasörü temizleniyor...");
    const String Kept = RemoveLeftover(Folder);
    if (!Kept.empty()) throw Exception(Name + L" klasörü silinemedi: " + Kept);
  }
  MakeFolderTree(Folder);
  FOutside.clear();
  FRecord.Start(Folder);
}

void TfrmQalMain::SetLastingChange() {
  FLastingChange = true;
  // The note first: a cut between the two still leaves the folder saying what it is.
  if (!FNote.Active() && FRecord.Held()) FNote.Start(FRecord.Root(), FPlannedSteps);
  // From here the folder is kept whatever happens: it no longer counts as a leftover.
  EndRunMark();
}

void TfrmQalMain::EndRunMark() {
  if (!FRecord.Active()) return;
  String Why;
  if (!FRecord.EndMark(Why)) KeepMarkedFolder(FRecord.Folder(), Why);
}

void TfrmQalMain::KeepMarkedFolder(const String& Folder, const String& Why) {
  const String Mark = ExcludeTrailingPathDelimiter(Folder) + L"\\" + UnfinishedInstallMark;
  AddToLog(LogRed, Mark + L" silinemedi: " + Why);
  // The next new installation must not take the folder for a leftover, whatever becomes of the mark.
  const String NoteError = WriteKeptInstallNote(Folder);
  if (NoteError.empty())
    AddToLog(LogRed, Folder + L" kurulum olarak korunuyor: " + KeptInstallNote + L" yazıldı.");
  else
    AddToLog(LogRed, String(KeptInstallNote) + L" yazılamadı: " + NoteError + L" " + Mark +
                         L" elle silinmelidir, yoksa sonraki yeni kurulum klasörü yarım kalmış sayabilir.");
}

bool TfrmQalMain::RemoveUnfinishedMark(const String& Folder) {
  const String Why = RemoveRunMark(Folder);
  if (Why.empty()) return true;
  KeepMarkedFolder(Folder, Why);
  return false;
}

void TfrmQalMain::RunNewInstallation(bool IsV6) {
  const Integer Terminal = rgTerminalTipi->GetItemIndex();
  if (Terminal != 0 && Terminal != 1) return;
  const String P = Trim(txPath->GetText());
  const String N = ProductFolderName(IsV6);
  const String F = P + L"\\" + N;
  const String Reason = InstallationReason(F);
  if (!Reason.empty()) {
    // The operator and the log are told why: a finished installation, a file changed or added
    // since, one in use, a service's program in the folder.
    AddToLog(LogRed, N + L" klasörü zaten mevcut yeni kurulum yapılamaz: " + Reason);
    MessageDlg(N + L" klasörü zaten mevcut yeni kurulum yapılamaz!" + L"\r" + L"Neden: " + Reason, mtWarning,
               TMsgDlgButtons{mbOK});
    return;
  }
  if (QalArchitecture() == TOSVersion::arIntelX86 &&
      MessageDlg(String(L"İşletim sistemi mimarisi 32 bit olduğundan dolayı veritabanı sunucusu kurulmayacak") + L"\r" +
                     L"Devam etmek istiyor musunuz?",
                 mtConfirmation, mbYesNo) != mrYes)
    return;
  FRunning = true;
  FRunFolder = P;
  DisableInputs();
  ResetProgress();
  FLastingChange = false;
  FRecord.Close();
  FNote.Close();
  FOutside.clear();
  // The steps that change the machine, in the run's order: the note names them once the first one
  // comes, and each as it begins and ends.
  FPlannedSteps.clear();
  const String Sector = rgSector->GetItemIndex() == 0 ? L"market" : L"restoran";
  const bool Demo = IsV6 && chDbDemo->GetChecked() && rgSector->GetItemIndex() >= 0;
  if (Terminal == 0) {
    if (chServer->GetChecked() && QalArchitecture() == TOSVersion::arIntelX64) FPlannedSteps.push_back(DatabaseStep);
    if (!IsV6) FPlannedSteps.push_back(HalvexStep);
    else if (Demo) FPlannedSteps.push_back(DemoStep + Sector);
    FPlannedSteps.push_back(LicenseStep);
  }
  if (chAnyDesk->GetChecked()) FPlannedSteps.push_back(AnyDeskStep);
  if (chFramework->GetChecked()) FPlannedSteps.push_back(DotNetStep);
  if (chStatikIp->GetChecked()) FPlannedSteps.push_back(StaticIpStep);
  FPlannedSteps.push_back(ShortcutStep);
  auto Step = [&](const String& Name, const std::function<void()>& Do) {
    FNote.Begin(Name);
    Do();
    FNote.End(Name);
  };
  try {
    if (Terminal == 0) {
      AddToLog(LogWhite, L"Sunucu kurulum işlemleri başladı...");
      StartProductFolder(F, N);
      DownloadAndExtract(F, true, N + L".zip");
      if (IsV6) WritePelmo60Cfg();
      else WriteKorvitIni();
      AddFirewallRules();
      if (chServer->GetChecked() && QalArchitecture() == TOSVersion::arIntelX64) {
        DownloadAndExtract(F, false, L"diger/postgresql.zip");
        SetLastingChange();
        Step(DatabaseStep, [&] { InstallPostgreSql(); });
      }
      // The REST service, the demo databases and the licence service change the machine.
      SetLastingChange();
      if (!IsV6) {
        FNote.Begin(HalvexStep);
        SetupHalvex();
        if (GetServiceState(L"", L"Halvex20") == SERVICE_RUNNING) FNote.End(HalvexStep);
      } else if (Demo) {
        Step(DemoStep + Sector, [&] { CreateDemoDatabases(); });
      }
      Step(LicenseStep, [&] { InstallLicenseService(); });
    } else {
      if (TMessageBox::Show(L"Uyarı",
                            L"İstemci kurulumuna başlamadan önce sunucu kurulumunun tamamlandığından ve "
                            L"veritabanı sunucusunun çalışır halde olduğundan<br>emin olunuz, şimdi istemci "
                            L"kurulumuna devam etmek istiyor musunuz?") != mrYes) {
        FRunning = false;
        EnableInputs();
        return;
      }
      AddToLog(LogWhite, L"İstemci kurulum işlemleri başladı...");
      StartProductFolder(F, N);
      DownloadAndExtract(F, true, N + L".zip");
      if (IsV6) WritePelmo60Cfg();
      else WriteKorvitIni();
    }
    if (chAnyDesk->GetChecked()) {
      Step(AnyDeskStep, [&] {
        try {
          InstallAnyDesk(N);
        } catch (const Exception& E) {
          AddToLog(LogRed, L"AnyDesk kurulumu atlandı: " + E.Message());
        }
      });
    }
    if (chFramework->GetChecked()) Step(DotNetStep, [&] { InstallDotNetFramework(); });
    if (chStatikIp->GetChecked()) Step(StaticIpStep, [&] { MakeIpStatic(); });
    // The shortcuts and the sector's values: a failure after them takes them back with the folder.
    Step(ShortcutStep, [&] {
      if (IsV6) {
        WriteShortcut(F + L"\\Dovrik101.exe", L"Dovrik 10.1.lnk");
      } else {
        std::unique_ptr<TfrmVersion> SectorForm(TComponent::Create<TfrmVersion>(this));
        SectorForm->ShowModal();
      }
    });
    EndRunMark();
    FRecord.Close();
    FOutside.clear();
    Application->ProcessMessages();
    ShowMessage(L"Kurulumu Tamamlandı...");
    // Only now is the run over: a cut at the closing box still leaves the note.
    String NoteError;
    if (!FNote.Remove(NoteError))
      AddToLog(LogRed, F + L"\\" + LastingInstallNote + L" silinemedi: " + NoteError + L" - elle silinmelidir.");
    AddToLog(LogWhite, L"Kurulumu Tamamlandı...");
  } catch (...) {
    AddToLog(LogRed, L"Kurulum tamamlanamadı: " + RunErrorText(std::current_exception()));
    // Only the folder this run started, and only what its record proves it wrote there; with it
    // the shortcuts and values it wrote outside, which would lead nowhere.
    const bool Marked = FRecord.Active();
    FRecord.Close();
    FNote.Close();
    if (!FLastingChange && Marked) {
      AddToLog(LogWhite, L"Yarım kalan " + N + L" klasörü temizleniyor...");
      const String Kept = RemoveLeftover(F);
      if (Kept.empty()) UndoOutsideChanges();
      else AddToLog(LogRed, F + L" klasörü silinmedi: " + Kept);
    } else if (FLastingChange) {
      AddToLog(LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F +
                           L" klasörü silinmedi. Tekrar denemeden önce elle temizlenmelidir.");
    }
    FOutside.clear();
    ResetProgress();
    FRunning = false;
    EnableInputs();
    throw;
  }
  FRunning = false;
  EnableInputs();
  Close();
}

void TfrmQalMain::WriteKorvitIni() {
  const String Address = rgTerminalTipi->GetItemIndex() == 0 ? String(L"localhost") : PickServerAddress();
  std::vector<TIniValue> Values;
  if (!Address.empty()) Values.push_back({L"Zelkor50", L"Server", Address});
  Values.push_back({L"Zelkor50", L"Port", DatabasePort});
  if (chDbDemo->GetChecked()) Values.push_back({L"DemoData", L"Active", L"1"});
  WriteSettingsFile(GetRunFolder() + L"\\Zelkor 5.0\\Korvit.ini", Values);
  LogDatabaseServer(L"Korvit.ini", Address);
}

void TfrmQalMain::WritePelmo60Cfg() {
  const String Address = rgTerminalTipi->GetItemIndex() == 0 ? String(L"localhost") : PickServerAddress();
  std::vector<TIniValue> Values;
  if (!Address.empty()) Values.push_back({L"Database", L"DBServer", Address});
  Values.push_back({L"Database", L"DBPort", DatabasePort});
  WriteSettingsFile(GetRunFolder() + L"\\Zelkor 6.0\\Pelmo60.cfg", Values);
  LogDatabaseServer(L"Pelmo60.cfg", Address);
}

void TfrmQalMain::WriteSettingsFile(const String& File, const std::vector<TIniValue>& Values) {
  // The package's file, read only as the run wrote it, is written anew as every file of the run:
  // under the run's own name first, the record noting it, then moved into place.
  String Prefix;
  TInstallRecord* Record = RecordFor(ExtractFileDir(File), Prefix);
  TInstallRecord Own;
  if (!Record) {
    Own.Start(ExtractFileDir(File), nullptr);
    Record = &Own;
  }
  const String Name = Prefix + ExtractFileName(File);
  std::string Bytes;
  Record->ReadOwnFile(Name, Bytes);
  const std::string Written = IniFileBytesWith(Bytes, Values);
  Record->WriteFile(Name, [&](TWriteSink& Sink) { Sink.Write(Written.data(), Written.size()); });
}

void TfrmQalMain::LogDatabaseServer(const String& FileName, const String& Address) {
  if (Address.empty())
    AddToLog(LogRed, FileName + L": veritabanı sunucusu seçilmedi, dosyaya sunucu adresi yazılmadı.");
  else
    AddToLog(LogWhite, FileName + L": veritabanı sunucusu " + Address + L", port " + DatabasePort);
}

void TfrmQalMain::InstallPostgreSql() {
  SetUpDatabaseServer(GetRunFolder() + L"\\" + ProductFolderName(rgVersiyon->GetItemIndex() == 1));
}

void TfrmQalMain::SetUpDatabaseServer(const String& F) {
  ResetProgress();
  const String Bin = F + L"\\Postgresql\\bin\\";
  const String DataFolder = F + L"\\Postgresql\\data";
  const String Data = Quoted(DataFolder);
  const TDatabaseService Found = DatabaseServiceOf(F);
  if (Found.State != 0 && !Found.OfFolder) {
    // Another installation's server (the versions share its name and port): this one uses it as it
    // is, and neither changes nor starts what is not its own.
    if (Found.State != SERVICE_RUNNING)
      throw Exception(String(PostgreSqlService) + L" hizmeti başka bir kuruluma ait ve çalışmıyor: " + Found.Program);
    AddToLog(LogWhite, String(PostgreSqlService) +
                           L" hizmeti başka bir kuruluma ait ve çalışıyor, PostgreSQL kurulumu atlandı: " + Found.Program);
    Application->ProcessMessages();
    return;
  }
  Application->ProcessMessages();
  AddToLog(LogWhite, L"PostgreSQL hizmeti kuruluyor ..");
  // A run cut off from outside registered it from this folder, or began its data folder: what that
  // run left undone is done now.
  const bool Completing = Found.State != 0 || FolderHasEntries(DataFolder);
  if (Found.State != 0) AddToLog(LogWhite, L"Yarım kalan PostgreSQL kurulumu tamamlanıyor: " + String(PostgreSqlService));
  // A program that failed does not stop the next ones (the runtime may be there already):
  // whether the server came up is checked once it was started.
  bool Failed = false;
  auto Run = [&](const String& FileName, const String& Parameters, const String& Folder,
                 std::initializer_list<Cardinal> AlsoGood = {}) {
    Cardinal Code = 0;
    if (!RunAndWait(FileName, Parameters, 0, Folder, &Code)) {
      Failed = true;  // its red line is written
    } else if (Code != 0 && std::find(AlsoGood.begin(), AlsoGood.end(), Code) == AlsoGood.end()) {
      AddToLog(LogRed, ProgramFailure(FileName, Code));
      Failed = true;
    }
  };
  // The runtime's installer also ends well with "a newer version is installed" and "restart needed".
  Run(L"vcredist_x64", L"/Q", F + L"\\PostgreSql\\installer\\", {1638, 3010});
  // A data folder begun is never written over (initdb refuses one too): whether it is whole shows
  // when the server starts on it.
  if (!FolderHasEntries(DataFolder)) Run(L"initdb", L"-D " + Data + L" -E \"UTF8\" --locale=\"tr_TR\" -c port=5452", Bin);
  if (Found.State == 0) Run(L"pg_ctl", L"register -N \"Zelkor-PG10\" -D " + Data + L" -w", Bin);
  if (GetServiceState(L"", PostgreSqlService) != SERVICE_RUNNING)
    Run(L"net", String(L"start ") + PostgreSqlService, GetSystemX86Folder());
  // Without its database server the product cannot work: the installation must not end as if it could.
  if (!WaitUntilRunning(PostgreSqlService))
    throw Exception(String(L"PostgreSQL hizmeti başlatılamadı: ") + PostgreSqlService);
  // The product logs in as the superuser. A server this run made has no such role yet; one a
  // cut-off run left may have it, and is asked first. A role not made is asked after: the run must
  // not end as if the product could log in when the server says it cannot.
  Integer Role = Completing ? ExistsOnServer(Bin, RoleQuery, L"postgres") : 0;
  if (Role == 0) {
    Cardinal Code = 0;
    const bool Ran = RunAndWait(L"psql",
                                String(L"-p 5452 -d postgres -c  \"CREATE ROLE postgres WITH LOGIN SUPERUSER CREATEDB "
                                       L"CREATEROLE INHERIT REPLICATION CONNECTION LIMIT -1 PASSWORD '") +
                                    SuperuserPassword + L"'\";",
                                0, Bin, &Code);
    if (Ran && Code == 0) {
      Role = 1;
    } else {
      if (Ran) AddToLog(LogRed, ProgramFailure(L"psql", Code));
      Failed = true;
    }
  }
  if (Role != 1 && ExistsOnServer(Bin, RoleQuery, L"postgres") != 1)
    throw Exception(L"PostgreSQL süper kullanıcı rolü oluşturulamadı: postgres");
  if (!Failed) AddToLog(LogGreen, L"PostgreSQL hizmeti kuruldu ..");
  {
    TRegistry Registry;
    Registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (Registry.OpenKey(String(ServicesKey) + PostgreSqlService, false)) {
      Registry.WriteString(L"DisplayName", L"Zelkor PostgreSQL veritabanı Sunucusu");
      Registry.WriteString(L"Description", L"Zelkor PostgreSQL Port 5452");
    }
  }
  Application->ProcessMessages();
}

Integer TfrmQalMain::ExistsOnServer(const String& Bin, const wchar_t* Query, const String& Name) {
  Cardinal Code = 0;
  if (!RunAndWait(L"psql", ExistsCheck(Query, Name), 0, Bin, &Code)) return -1;
  return Code == 0 ? 1 : Code == 1 ? 0 : -1;
}

void TfrmQalMain::CreateDemoDatabases() {
  if (!chDbDemo->GetChecked() || rgSector->GetItemIndex() < 0) return;
  RestoreDemoDatabases(GetRunFolder() + L"\\Zelkor 6.0", rgSector->GetItemIndex() == 0 ? L"market" : L"restoran",
                       nullptr);
}

String TfrmQalMain::RestoreDemoDatabases(const String& F, const String& Sector, const TLastingState* Completing) {
  const String Backups = F + L"\\demodata\\" + Sector;
  const wchar_t* const Databases[] = {L"zelkor6_001", L"zelkor6_sistem"};
  for (const wchar_t* Database : Databases) {
    const String Backup = Backups + L"\\" + Database + L".backup";
    if (!FileExists(Backup)) {
      AddToLog(LogRed, L"Demo veritabanı yedeği bulunamadı: " + Backup);
      return L"demo veritabanı yedeği bulunamadı: " + Backup;
    }
  }
  ResetProgress();
  Application->ProcessMessages();
  AddToLog(LogWhite, Sector + L" sektörü için demo veritabanları oluşturuluyor...");
  const String Bin = F + L"\\Postgresql\\bin\\";
  // A step that failed ends the demo data here: a restore into a database that is not there, or
  // over half a restore, would only fail again.
  auto Run = [&](const String& FileName, const String& Parameters) {
    Cardinal Code = 0;
    if (!RunAndWait(FileName, Parameters, 0, Bin, &Code)) throw Exception(FileName + L" çalıştırılamadı");
    if (Code != 0) throw Exception(ProgramFailure(FileName, Code));
  };
  String Left;
  try {
    for (const wchar_t* Database : Databases) {
      const String Name = Database;
      if (Completing) {
        // What the cut-off run restored whole stays; a database it began, or one of that name it
        // cannot prove its own, is not written over: what is left is said.
        if (Completing->HasEnded(DemoDatabaseStep + Name)) continue;
        const Integer There = ExistsOnServer(Bin, DatabaseQuery, Name);
        if (There != 0) {
          const String Why = There == 1 ? Name + L" veritabanı yarım kalmış olabilir, elle silinip yeniden yüklenmeli"
                                        : Name + L" veritabanı sunucuya sorulamadı";
          AddToLog(LogRed, L"Demo veritabanı geri yükleme hatası: " + Why);
          Left += (Left.empty() ? L"" : L", ") + Why;
          continue;
        }
      }
      FNote.Begin(DemoDatabaseStep + Name);
      AddToLog(LogWhite, Name + L" veritabanı oluşturuluyor...");
      Run(L"psql", L"-p 5452 -d postgres -c \"CREATE DATABASE " + Name + L" WITH OWNER = postgres ENCODING = 'UTF8';\"");
      AddToLog(LogWhite, Name + L" veritabanı geri yükleniyor...");
      Run(L"pg_restore", L"-p 5452 -d " + Name + L" -v " + Quoted(Backups + L"\\" + Name + L".backup"));
      AddToLog(LogGreen, Name + L" veritabanı geri yüklendi...");
      FNote.End(DemoDatabaseStep + Name);
    }
    if (Left.empty()) AddToLog(LogGreen, L"Demo veritabanları başarıyla oluşturuldu ve geri yüklendi...");
  } catch (const Exception& E) {
    AddToLog(LogRed, L"Demo veritabanı geri yükleme hatası: " + E.Message());
    Left += (Left.empty() ? L"" : L", ") + E.Message();
  }
  Application->ProcessMessages();
  return Left;
}

void TfrmQalMain::InstallLicenseService() {
  ResetProgress();
  try {
    AddToLog(LogWhite, L"Lisans hizmeti kuruluyor ..");
    const String P = GetRunFolder();
    const String Folder = rgKurulumTipi->GetItemIndex() == 1
                              ? P + L"\\lisans\\"
                              : P + L"\\" + ProductFolderName(rgVersiyon->GetItemIndex() == 1) + L"\\lisans\\";
    if (GetServiceState(L"", LicenseService) == 0) {
      RunAndWait(Folder + L"license-server.exe", L"/install", 10000, Folder);
      RunNet(String(L"start ") + LicenseService);
    }
    AddFirewallPort(L"ZELKOR-LICENSE-SERVICE", 7820);
    AddToLog(LogGreen, L"Lisans hizmeti kuruldu ..");
  } catch (...) {
    Application->ProcessMessages();
    throw;
  }
  Application->ProcessMessages();
}

void TfrmQalMain::SetupHalvex() {
  ResetProgress();
  try {
    {
      TRegistry Registry;
      Registry.SetRootKey(HKEY_LOCAL_MACHINE);
      if (!Registry.OpenKey(L"SOFTWARE\\Policies\\Microsoft\\Windows\\CertProp", true))
        throw ERegistryException(L"Failed to create key SOFTWARE\\Policies\\Microsoft\\Windows\\CertProp");
      Registry.WriteInteger(L"CertPropEnabled", 0);
    }
    const String P = GetRunFolder();
    if (ServiceKeyExists(L"Halvex20")) {
      AddToLog(LogWhite, L"Halvex hizmeti yolu güncelleniyor ..");
      const String Exe = P.ends_with(L"Zelkor 5.0") ? P + L"\\HalvexSrv20.exe" : P + L"\\Zelkor 5.0\\HalvexSrv20.exe";
      SetServiceImagePath(L"Halvex20", Quoted(Exe));
      if (GetServiceState(L"", L"HalvexGuardian20") != 0) RunNet(L"start HalvexGuardian20");
      RunNet(L"start Halvex20");
      AddToLog(LogGreen, L"Halvex hizmeti yolu güncellendi ..");
    } else if (rgKurulumTipi->GetItemIndex() == 1) {
      AddToLog(LogWhite, L"Halvex hizmeti kurulu değil, kurulum atlandı..");
    } else {
      AddToLog(LogWhite, L"Halvex hizmeti kuruluyor ..");
      RunAndWait(L"HalvexSrv20.exe", L"/install /Silent", 10000, P + L"\\Zelkor 5.0\\");
      RunNet(L"start Halvex20");
      Application->ProcessMessages();
      AddToLog(LogGreen, L"Halvex hizmeti kuruldu ..");
    }
  } catch (const Exception& E) {
    AddToLog(LogRed, L"Halvex hizmeti kurulamadı/güncellenemedi: " + E.Message());
  }
  Application->ProcessMessages();
}

void TfrmQalMain::InstallDotNetFramework() {
  // Into the product folder, the run's own, where its record proves it; never the operator's
  // folder above it.
  const String Folder =
      IncludeTrailingPathDelimiter(GetRunFolder() + L"\\" + ProductFolderName(rgVersiyon->GetItemIndex() == 1));
  DownloadAndExtract(Folder, true, L"diger/ndp461.zip");
  SetLastingChange();
  AddToLog(LogWhite, L"NetFramework kuruluyor ..");
  // Started directly, not through cmd.exe, whose quoting breaks on a folder with "(" or "&".
  try {
    ShellExecuteProcess(NativeUInt(Application->GetHandle()), L"open", Folder + L"ndp461.exe",
                        L"/passive /showrmui /norestart", Folder, SW_HIDE);
  } catch (const Exception& E) {
    auto* OS = dynamic_cast<const EOSError*>(&E);
    AddToLog(LogRed, L"NetFramework kurulamadı: " + (OS ? SysErrorMessage(OS->ErrorCode) : E.Message()));
    return;
  }
  AddToLog(LogGreen, L"NetFramework kuruldu ..");
}

void TfrmQalMain::InstallAnyDesk(const String& FolderName) {
  const String Folder = GetRunFolder() + L"\\" + FolderName + L"\\";
  Application->ProcessMessages();
  DownloadAndExtract(ExcludeTrailingPathDelimiter(Folder), true, L"AnyDesk.zip");
  SetLastingChange();
  AddToLog(LogWhite, L"AnyDesk kuruluyor ..");
  RunAndWait(L"AnyDesk.exe",
             L"--install " + Quoted(GetProgramFilesFolder()) + L" --create-desktop-icon --silent --update-auto", 0,
             Folder);
  RunAndWait(GetSystemFolder() + L"\\cmd.exe", String(L"/C echo ") + AnyDeskPassword + L" | anydesk.exe --set-password",
             0, Folder);
  // The installer goes as the run wrote it, through the handle that proved it.
  String Prefix;
  TInstallRecord* Record = RecordFor(Folder, Prefix);
  if (!Record) throw Exception(Folder + L"AnyDesk.exe silinemedi: kurulumun klasörü tutulmuyor");
  Record->RemoveFile(Prefix + L"AnyDesk.exe");
  AddToLog(LogGreen, L"AnyDesk kuruldu ..");
  Application->ProcessMessages();
}

void TfrmQalMain::RunUpdate(bool IsV6) {
  const String N = ProductFolderName(IsV6);
  const String P = Trim(txPath->GetText());
  // A folder that is not there is no installation to update either: nothing may be made there.
  if (!P.ends_with(N) || !DirectoryExists(P)) {
    ShowMessage(L"Lütfen Zelkor klasörünü Seçiniz" + String(L"\r") + L"Klasörün adı \"" + N +
                L"\" olduğundan emin olunuz..");
    return;
  }
  {
    // A folder that is itself a link leads to another: nothing of the update may start on it.
    THeldItem Folder;
    Cardinal Error = 0;
    if (HoldFolder(ExcludeTrailingPathDelimiter(ExpandFileName(P)), 0, Folder, Error) == THeldOpen::Link) {
      const String Why = P + L" bir bağlantı, başka bir klasörü gösteriyor: güncelleme bağlantının gösterdiği klasörde "
                             L"yapılmalı.";
      AddToLog(LogRed, L"Güncelleme yapılamaz: " + Why);
      MessageDlg(L"Güncelleme yapılamaz:" + String(L"\r") + Why, mtWarning, TMsgDlgButtons{mbOK});
      return;
    }
  }
  if (MessageDlg(
          String(L"Güncelleme işlemi için açık olan Zelkor") + L"\r" + L"yazılımları kapatılcak onaylıyor musunuz?",
          mtWarning, mbYesNo) != mrYes)
    return;
  FRunning = true;
  FRunFolder = P;
  DisableInputs();
  ResetProgress();
  // Every way out of the run enables the inputs again.
  struct TRunEnd {
    TfrmQalMain* Form;
    ~TRunEnd() {
      if (!Form->FRunning) return;
      Form->FRunning = false;
      Form->EnableInputs();
    }
  } RunEnd{this};
  AddToLog(LogWhite, L"Güncelleme işlemleri başladı...");
  try {
    UpdateProductFolder(IsV6, P);
  } catch (...) {
    // The log alone must show that the update did not complete, and why.
    AddToLog(LogRed, L"Güncelleme tamamlanamadı: " + RunErrorText(std::current_exception()));
    throw;
  }
}

void TfrmQalMain::UpdateProductFolder(bool IsV6, const String& P) {
  const String N = ProductFolderName(IsV6);
  // A new installation cut off after it changed the machine: what it left undone is done at the end.
  const TLastingState Lasting = ReadLastingNote(P);
  const std::vector<String> LeftOfInstall = Lasting.Left();
  const bool DatabaseLeft =
      std::find(LeftOfInstall.begin(), LeftOfInstall.end(), String(DatabaseStep)) != LeftOfInstall.end();
  // The operator takes the folder for an installation: a cut-off new installation's mark on it
  // must not let a later one remove what the update makes of it.
  RemoveUnfinishedMark(P);
  AddToLog(LogWhite, L"Zelkor programları kapatılıyor...");
  CloseProgramProcesses();
  AddToLog(LogGreen, L"Zelkor programları kapatıldı...");
  // The REST service is version 5.0's: a 6.0 update would leave it stopped, as nothing starts it again.
  StopServicesForUpdate(IsV6);

  const String Backup = P + FormatDateTime(L"yyyymmddhhnnss", QalClock()) + L".zip";
  FCopyFailures = 0;
  std::exception_ptr Error;
  try {
    if (!IsV6) StopNoted(L"stop", L"Dremsa");
    StopNoted(L"stop", LicenseService);
    Application->ProcessMessages();
    AddToLog(LogWhite, L"Mevcut olan Zelkor sürümü sıkıştırılarak yedekleniyor...");
    BackupFolderToZip(Backup, P);
    AddToLog(LogGreen, L"Mevcut olan Zelkor sürümü sıkıştırılıp eklendi...");
    // A staging folder of the run's own: what an earlier failed update left there goes only as
    // that update's, and a folder of that name that is someone else's is left alone.
    const String Staging = StartStagingFolder(P);
    DownloadAndExtract(Staging, false, N + L".zip");
    if (!IsV6) {
      String Answer;
      do {
        if (Application->GetTerminated()) Abort();
        TInputBox::Show(L"Uyarı", UpdateFormsQuestion, Answer, L"");
      } while (Answer != L"EVET" && Answer != L"HAYIR");
      UpdateFormsAnswer = Answer;
      if (Answer == L"EVET")
        std::erase_if(UpdateFolderSkipList, [](const String& Name) { return SameFileName(Name, L"form"); });
    }
    AddToLog(LogWhite, L"Mevcut olan dosyalar güncelleniyor...");
    CopyFolderTree(Staging, P);
    if (FCopyFailures == 0) AddToLog(LogGreen, L"Mevcut olan dosyalar güncellendi...");
    else AddToLog(LogRed, IntToStr(FCopyFailures) + L" dosya güncellenemedi, yedek: " + Backup);
    FStaging.Close();
    const String Kept = RemoveLeftover(Staging, StagingMark);
    if (!Kept.empty()) AddToLog(LogRed, Staging + L" geçici klasörü silinemedi: " + Kept);
    InstallLicenseService();
  } catch (...) {
    Error = std::current_exception();
  }
  FStaging.Close();
  ResetProgress();
  const String FolderSetUp = NoteFolderDatabaseServer(P);
  // A set-up the cut-off installation's note names as not ended is completed below, not only said.
  const String DatabaseSetUpLeft = DatabaseLeft ? String() : FolderSetUp;
  // Only what exists and runs again is said to have started.
  const bool DatabasesRun = StartPostgreSqlServices();
  StartAgain(L"start", LicenseService);
  if (!IsV6) StartAgain(L"start", L"Dremsa");
  if (DatabasesRun && FPostgreSqlServices->GetCount() > 0) AddToLog(LogGreen, L"PostgreSQL hizmetleri başlatıldı...");
  if (!DatabaseSetUpLeft.empty()) AddToLog(LogRed, DatabaseSetUpLeft);
  if (Error) {
    // The backup services were stopped by this run too: a failed update must not leave them so.
    StartBackupServices();
    StartCarriedServices();
    FinishStoppedServices();
    std::rethrow_exception(Error);
  }
  Application->ProcessMessages();
  StartBackupServices();
  StartCarriedServices();
  if (!IsV6) {
    AddToLog(LogWhite, L"Halvex hizmetleri başlatılıyor...");
    SetupHalvex();
    if (HalvexRunsAgain()) AddToLog(LogGreen, L"Halvex hizmetleri başlatıldı ..");
  }
  const String InstallLeft = CompleteCutInstallation(P, Lasting);
  FinishStoppedServices();
  // What did not come back, or was never set up, ends the update without its success box.
  String Left = DatabaseSetUpLeft;
  if (!InstallLeft.empty()) Left += (Left.empty() ? L"" : L". ") + InstallLeft;
  if (!FNotRunningAgain.empty()) {
    String Names;
    for (const String& Name : FNotRunningAgain) Names += (Names.empty() ? L"" : L", ") + Name;
    Left += (Left.empty() ? L"" : L". ") + String(L"başlatılamayan hizmet: ") + Names;
  }
  if (FCopyFailures != 0) {
    // The operator must see which files stayed old: the form stays open with its log, whose last
    // line says so too.
    const String Failure = L"Güncelleme tamamlanamadı: " + IntToStr(FCopyFailures) + L" dosya güncellenemedi.";
    AddToLog(LogRed, Failure + L" Yedek: " + Backup);
    MessageDlg(Failure + L"\r" + L"Yedek: " + Backup, mtWarning, TMsgDlgButtons{mbOK});
    Application->ProcessMessages();
    return;
  }
  if (!Left.empty()) throw Exception(Left);
  ShowMessage(L"Mevcut olan dosyalar güncellendi...");
  Application->ProcessMessages();
  FRunning = false;
  EnableInputs();
  Close();
}

String TfrmQalMain::StartStagingFolder(const String& P) {
  for (Integer I = 1; I <= 9; ++I) {
    const String Folder = P + L"Update" + (I == 1 ? String() : L"-" + IntToStr(I));
    if (GetFileAttributesW(LongPath(Folder).c_str()) != INVALID_FILE_ATTRIBUTES) {
      const String Kept = RemoveLeftover(Folder, StagingMark);
      if (!Kept.empty()) {
        AddToLog(LogWhite, Folder + L" güncellemenin geçici klasörü değil, kullanılmadı: " + Kept);
        continue;
      }
    }
    // A new folder only: one made meanwhile by someone else is theirs.
    if (!CreateDirectoryW(LongPath(Folder).c_str(), nullptr)) {
      const DWORD Error = GetLastError();
      if (Error == ERROR_ALREADY_EXISTS) continue;
      throw Exception(Folder + L" klasörü oluşturulamadı: " + SysErrorMessage(Error));
    }
    FStaging.Start(Folder, StagingMark);
    return Folder;
  }
  throw Exception(P + L"Update: güncelleme için kullanılabilecek geçici klasör yok");
}

namespace {

const wchar_t RetailKey[] = L"Software\\Zelkor\\Retail";

// A value of HKEY_CURRENT_USER\Key: its type and bytes; false when there is none.
bool ReadUserValue(const String& Key, const String& Name, DWORD& Type, std::string& Data) {
  HKEY H = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, KEY_QUERY_VALUE, &H) != ERROR_SUCCESS) return false;
  DWORD Size = 0;
  bool Found = RegQueryValueExW(H, Name.c_str(), nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS;
  if (Found) {
    Data.assign(Size, '\0');
    Found = RegQueryValueExW(H, Name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Size) ==
            ERROR_SUCCESS;
    Data.resize(Size);
  }
  RegCloseKey(H);
  return Found;
}

}  // namespace

void TfrmQalMain::WriteShortcut(const String& Target, const String& LinkName) {
  TShellLink Link;
  Link.Path = Target;
  TOutsideChange Change;
  Change.File = WriteOutsideFile(GetDesktopFolder(), LinkName, ShellLinkBytes(Link));
  FOutside.push_back(Change);
}

void TfrmQalMain::WriteSector(Integer Sector) {
  HKEY Existing = nullptr;
  const bool KeyThere = RegOpenKeyExW(HKEY_CURRENT_USER, RetailKey, 0, KEY_QUERY_VALUE, &Existing) == ERROR_SUCCESS;
  if (Existing) RegCloseKey(Existing);
  std::vector<TOutsideChange> Changes;
  for (const wchar_t* Name : {L"PosDefault", L"PosType"}) {
    TOutsideChange Change;
    Change.IsFile = false;
    Change.Where = RetailKey;
    Change.Name = Name;
    Change.Value = Sector == 1 ? 2 : 1;
    Change.KeyMade = !KeyThere;
    DWORD Type = 0;
    Change.HadOld = ReadUserValue(RetailKey, Name, Type, Change.Old);
    Change.OldType = Type;
    Changes.push_back(Change);
  }
  WriteRetailSector(Sector);
  FOutside.insert(FOutside.end(), Changes.begin(), Changes.end());
}

void TfrmQalMain::UndoOutsideChanges() {
  for (auto Change = FOutside.rbegin(); Change != FOutside.rend(); ++Change) {
    if (!Change->IsFile) {
      // A value goes back only while it holds what the run wrote.
      DWORD Type = 0;
      std::string Data;
      if (!ReadUserValue(Change->Where, Change->Name, Type, Data) || Type != REG_DWORD || Data.size() != sizeof(DWORD) ||
          *reinterpret_cast<const DWORD*>(Data.data()) != Change->Value)
        continue;
      HKEY H = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, Change->Where.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &H) != ERROR_SUCCESS)
        continue;
      if (Change->HadOld)
        RegSetValueExW(H, Change->Name.c_str(), 0, Change->OldType, reinterpret_cast<const BYTE*>(Change->Old.data()),
                       DWORD(Change->Old.size()));
      else
        RegDeleteValueW(H, Change->Name.c_str());
      DWORD SubKeys = 0, Values = 0;
      const bool Empty = RegQueryInfoKeyW(H, nullptr, nullptr, nullptr, &SubKeys, nullptr, nullptr, &Values, nullptr,
                                          nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                         SubKeys == 0 && Values == 0;
      RegCloseKey(H);
      if (Change->KeyMade && Empty) RegDeleteKeyW(HKEY_CURRENT_USER, Change->Where.c_str());
      continue;
    }
    // A shortcut goes back only as the file the run wrote: no link, its content the run's.
    const TPutBack Back = PutBackOutsideFile(Change->File);
    if (Back == TPutBack::Done) AddToLog(LogWhite, L"Kısayol geri alındı: " + Change->File.Name);
    else if (Back == TPutBack::Failed)
      AddToLog(LogRed, L"Kısayol geri alınamadı: " + Change->File.Folder + L"\\" + Change->File.Name);
  }
  FOutside.clear();
}

String TfrmQalMain::NoteFolderDatabaseServer(const String& P) {
  const TDatabaseService Found = DatabaseServiceOf(P);
  if (Found.State == 0) {
    // The package of the database server or its data folder: a set-up was begun here.
    if (DirectoryExists(P + L"\\Postgresql\\data") || FileExists(P + L"\\Postgresql\\bin\\pg_ctl.exe"))
      return L"PostgreSQL kurulumu tamamlanmamış, " + String(PostgreSqlService) + L" hizmeti kurulu değil: " + P +
             L"\\Postgresql";
    return String();
  }
  // Its own server, stopped: a set-up cut off before the start. Another installation's is not this update's.
  if (Found.OfFolder && Found.State == SERVICE_STOPPED) {
    for (Integer I = 0; I < FPostgreSqlServices->GetCount(); ++I)
      if (SameFileName(FPostgreSqlServices->GetStrings(I), PostgreSqlService)) return String();
    FPostgreSqlServices->Add(PostgreSqlService);
  }
  return String();
}

String TfrmQalMain::CompleteCutInstallation(const String& P, const TLastingState& Lasting) {
  if (!Lasting.Found) return String();
  // A file of that name that is not the wizard's note says nothing of a run: it is let be (a new
  // installation names it as what keeps the folder).
  if (!Lasting.Problem.empty()) {
    AddToLog(LogWhite, String(LastingInstallNote) + L" dikkate alınmadı: " + Lasting.Problem);
    return String();
  }
  std::vector<String> Left;
  bool Said = false;  // what only the operator can do, said once
  bool DatabaseRuns = true;
  const std::vector<String> Steps = Lasting.Left();
  if (!Steps.empty()) AddToLog(LogWhite, L"Yarım kalan kurulum tamamlanıyor...");
  for (const String& Step : Steps) {
    if (Step == DatabaseStep) {
      try {
        SetUpDatabaseServer(P);
      } catch (const Exception& E) {
        AddToLog(LogRed, E.Message());
        Left.push_back(Step + L" (" + E.Message() + L")");
        DatabaseRuns = false;
      }
    } else if (Step.starts_with(DemoStep)) {
      const String Demo = DatabaseRuns ? RestoreDemoDatabases(P, Step.substr(wcslen(DemoStep)), &Lasting)
                                       : String(L"veritabanı sunucusu çalışmıyor");
      if (!Demo.empty()) Left.push_back(Step + L" (" + Demo + L")");
    } else if (Step == ShortcutStep && P.ends_with(ProductFolderName(true))) {
      // The product's shortcut, as the installation writes it (5.0's sector form is the operator's).
      try {
        WriteShortcut(P + L"\\Dovrik101.exe", L"Dovrik 10.1.lnk");
        FOutside.clear();
        AddToLog(LogGreen, L"Kısayollar oluşturuldu..");
      } catch (const Exception& E) {
        AddToLog(LogRed, E.Message());
        Left.push_back(Step + L" (" + E.Message() + L")");
      }
    } else if (Step == LicenseStep || Step == HalvexStep) {
      // The update set them up itself.
      const wchar_t* Service = Step == LicenseStep ? LicenseService : L"Halvex20";
      if (GetServiceState(L"", Service) != SERVICE_RUNNING) Left.push_back(Step + L" (" + Service + L" çalışmıyor)");
    } else {
      AddToLog(LogRed, L"Yarım kalan kurulumun tamamlanmayan adımı: " + Step + L" (güncelleme yapmaz, elle yapılmalı)");
      Said = true;
    }
  }
  String Text;
  for (const String& Step : Left) Text += (Text.empty() ? L"" : L", ") + Step;
  if (!Text.empty()) {
    AddToLog(LogRed, L"Yarım kalan kurulumun tamamlanmayan adımları: " + Text);
    return L"yarım kalan kurulumun tamamlanmayan adımları: " + Text;
  }
  // Nothing the update can do is left: the note goes, and the folder is an installation.
  const String Why = RemoveRunMark(P, LastingInstallNote);
  if (!Why.empty()) {
    AddToLog(LogRed, P + L"\\" + LastingInstallNote + L" silinemedi: " + Why);
    return String(LastingInstallNote) + L" silinemedi: " + Why;
  }
  if (Said) return L"yarım kalan kurulumun elle yapılacak adımları var";
  if (!Steps.empty()) AddToLog(LogGreen, L"Yarım kalan kurulum tamamlandı...");
  return String();
}

bool TfrmQalMain::HalvexRunsAgain() {
  // SetupHalvex starts them only when Halvex20 is installed.
  if (GetServiceState(L"", L"Halvex20") == 0) return false;
  bool AllRun = true;
  for (const wchar_t* Name : {L"HalvexGuardian20", L"Halvex20"}) {
    if (GetServiceState(L"", Name) == 0 || WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"Halvex hizmeti başlatılamadı: " + String(Name));
    if (FStoppedServices.StoppedByThisUpdate(Name)) FNotRunningAgain.push_back(Name);
    AllRun = false;
  }
  return AllRun;
}

void TfrmQalMain::ShowFileProgress(const String& Name, Int64 Done, Int64 Size) {
  const Cardinal Now = GetTickCount();
  if (Done > 0 && Done < Size && Now - FProgressShown < 50) return;
  FProgressShown = Now;
  if (ProgressBar1->GetStyle() != pbstNormal) ProgressBar1->SetStyle(pbstNormal);
  if (ProgressBar1->GetMax() != 1000) ProgressBar1->SetMax(1000);
  ProgressBar1->SetPosition(Size > 0 ? Integer(std::min(Done, Size) * 1000 / Size) : 0);
  if (lbStatus->GetCaption() != Name) lbStatus->SetCaption(Name);
  Application->ProcessMessages();
}

void TfrmQalMain::ResetProgress() {
  ProgressBar1->SetStyle(pbstNormal);
  ProgressBar1->SetPosition(0);
  lbStatus->SetCaption(L"");
}

struct TfrmQalMain::TFileEvents : TFileRoadEvents {
  explicit TFileEvents(TfrmQalMain& Form) : Form(Form) {}
  void Progress(const String& Name, Int64 Done, Int64 Size) override { Form.ShowFileProgress(Name, Done, Size); }
  void Passed(const String& Line) override { Form.AddToLog(LogWhite, Line); }
  void Failed(const String& Line) override { Form.AddToLog(LogRed, Line); }
  String TemporaryName(const String& Folder) override { return Form.FStoppedServices.TemporaryName(Folder); }
  void TemporaryGone(const String& Folder) override { Form.FStoppedServices.TemporaryGone(Folder); }
  TfrmQalMain& Form;
};

void TfrmQalMain::BackupFolderToZip(const String& ZipFileName, const String& Folder) {
  ResetProgress();
  TFileEvents Events(*this);
  BackupFolder(ZipFileName, Folder, Events);
}

void TfrmQalMain::CopyFolderTree(const String& Source, const String& Target) {
  TFileEvents Events(*this);
  FCopyFailures += CopyFolder(Source, Target, UpdateFolderSkipList, UpdateFileKeepList, true, Events);
}

void TfrmQalMain::CopyFolderFiles(const String& Source, const String& Target) {
  TFileEvents Events(*this);
  FCopyFailures += CopyFolder(Source, Target, UpdateFolderSkipList, UpdateFileKeepList, false, Events);
}
