// Qal.exe itself, started as the operator starts it and driven from outside through its windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "UiDriver.h"
#include "framework/Graphics.h"
#include "framework/PngImage.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "framework/WinShell.h"
#include "installer/HeldFiles.h"
#include "installer/WizardLock.h"

#include <winhttp.h>

namespace {

using namespace UiDriver;

const std::wstring Main = L"TfrmQalMain:Zelkor SQL (Kurulum Sihirbazı)";

// The program as the build made it.
String QalExe() {
  String Path = L"Z:" QAL_EXE_UNIX_PATH;
  for (wchar_t& C : Path)
    if (C == L'/') C = L'\\';
  return Path;
}

// Nothing the program asks of the network may leave the machine: HTTP goes to a closed port of
// the loopback address. WinHTTP prefers the prefix's default proxy to the environment, and a suite
// run earlier in this prefix may have pointed that one at its own server: both are set.
std::vector<std::wstring> LocalOnly() {
  std::wstring Closed = L"127.0.0.1:9";
  WINHTTP_PROXY_INFO Info{};
  Info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  Info.lpszProxy = Closed.data();
  if (!WinHttpSetDefaultProxyConfiguration(&Info)) RaiseLastOSError();
  return {L"http_proxy=http://" + Closed, L"https_proxy=http://" + Closed};
}

// A folder of the test's own, removed with what it holds.
class TTempFolder {
 public:
  explicit TTempFolder(const String& Name) {
    wchar_t Temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, Temp);
    Path = IncludeTrailingPathDelimiter(Temp) + Name + IntToStr(Integer(GetCurrentProcessId()));
    ForceDirectories(Path);
  }
  ~TTempFolder() {
    std::wstring From = Path + L'\0';
    SHFILEOPSTRUCTW Op{};
    Op.wFunc = FO_DELETE;
    Op.pFrom = From.c_str();
    Op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&Op);
  }
  String Path;
};

void Touch(const String& FileName) {
  HANDLE H = CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(H);
}

// The main form of Program, once its start-up has run (the main button is enabled then).
HWND StartedMainForm(const TProgram& Program) {
  HWND Form = WaitFor(Main, Program.Id(), 30000);
  if (!Form) return nullptr;
  HWND Button = Find(Main + L" > TButton:Güncelle", Program.Id());
  return Button && WaitUntil([&] { return Enabled(Button); }) ? Form : nullptr;
}

class QalProgram : public testing::Test {
 protected:
  void TearDown() override {
    if (Program.Running()) Program.Kill();
  }
  HWND Control(const std::wstring& Below) { return Find(Main + L" > " + Below, Program.Id()); }
  TProgram Program;
};

TEST_F(QalProgram, OpensItsMainFormWithCaptionAndStatus) {
  Program = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  HWND Form = StartedMainForm(Program);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Text(Form), L"Zelkor SQL (Kurulum Sihirbazı)");
  RECT Client{};
  GetClientRect(Form, &Client);
  EXPECT_EQ(Client.right, 835);
  HWND Status = Control(L"TStatusBar");
  ASSERT_NE(Status, nullptr);
  EXPECT_EQ(StatusPanel(Status, 2), L"Sürüm 7.8");
  EXPECT_EQ(StatusPanel(Status, 0).rfind(L"Yerel IP: ", 0), 0u) << StatusPanel(Status, 0);
  EXPECT_FALSE(StatusPanel(Status, 1).empty());
  for (const wchar_t* Caption : {L"Versiyon", L"Kurulum Tipi", L"Terminal Tipi"})
    EXPECT_NE(Control(std::wstring(L"TRadioGroup:") + Caption), nullptr) << Caption;
  EXPECT_NE(Control(L"TGroupBox:Bileşenler"), nullptr);
  EXPECT_EQ(Text(Control(L"TDBEditKv")), L"C:");
  EXPECT_NE(Control(L"TRichEdit"), nullptr);
  EXPECT_NE(Control(L"TProgressBar"), nullptr);
  HWND Close = Control(L"TButton:Kapat");
  ASSERT_TRUE(Click(Close));
  EXPECT_TRUE(Program.WaitExit());
}

// The program asks for administrator rights, the themed common controls and per-monitor DPI.
TEST_F(QalProgram, CarriesItsManifest) {
  HMODULE Exe = LoadLibraryExW(QalExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(Exe, nullptr);
  HRSRC Found = FindResourceW(Exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(Found, nullptr);
  const char* Data = static_cast<const char*>(LockResource(LoadResource(Exe, Found)));
  std::string Manifest(Data, SizeofResource(Exe, Found));
  FreeLibrary(Exe);
  for (const char* Part : {"level=\"requireAdministrator\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                           ">true/pm<", "PerMonitorV2"})
    EXPECT_NE(Manifest.find(Part), std::string::npos) << Part;
}

// The operator's choices, made with clicks, keep the component boxes consistent.
TEST_F(QalProgram, OptionBoxesFollowTheChoices) {
  Program = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  ASSERT_NE(StartedMainForm(Program), nullptr);
  const std::wstring New = L"TGroupButton: &Yeni Kurulum", Update = L"TGroupButton: &Güncelleme",
                     Server = L"TGroupButton: &Sunucu", Client = L"TGroupButton: İste&mci",
                     V50 = L"TGroupButton:5.0 (PostgreSQL)", V60 = L"TGroupButton:6.0 (PostgreSQL)",
                     Demo = L"TDBCheckBoxKv: Örnek Veritabanı (DEMO)";
  HWND Location = Control(L"TGroupBox:Zelkor Klasörünü Seçiniz");
  HWND MainButton = Control(L"TButton:Güncelle");
  HWND ServerBox = Control(L"TDBCheckBoxKv: Veritabanı Sunucusu");
  HWND DemoBox = Control(Demo);
  HWND Sector = Control(L"TGroupButton:Market");
  ASSERT_TRUE(Location && MainButton && ServerBox && DemoBox && Sector);
  struct TCase {
    std::wstring Click;
    const wchar_t* Location;
    const wchar_t* Button;
    bool ServerTicked, ServerEnabled, DemoTicked, DemoEnabled, SectorVisible;
  };
  const wchar_t* Upd = L"Zelkor Klasörünü Seçiniz";
  const wchar_t* Loc = L"Kurulum Konum";
  const TCase Cases[] = {
      {L"", Upd, L"Güncelle", false, false, false, false, false},
      {New, Loc, L"Qal", true, true, false, true, false},
      {Demo, Loc, L"Qal", true, true, true, true, false},
      {V60, Loc, L"Qal", true, true, true, true, true},
      {Client, Loc, L"Qal", false, false, false, false, false},
      {Server, Loc, L"Qal", true, true, true, true, true},
      {V50, Loc, L"Qal", true, true, true, true, false},
      {Update, Upd, L"Güncelle", false, false, false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "after " << String(C.Click));
    if (!C.Click.empty()) {
      ASSERT_TRUE(Click(Control(C.Click)));
    }
    auto Shown = [&] {
      return Text(Location) == C.Location && Text(MainButton) == C.Button &&
             (Checked(ServerBox) == BST_CHECKED) == C.ServerTicked && Enabled(ServerBox) == C.ServerEnabled &&
             (Checked(DemoBox) == BST_CHECKED) == C.DemoTicked && Enabled(DemoBox) == C.DemoEnabled &&
             Visible(Sector) == C.SectorVisible;
    };
    // The clicks are posted: the program shows their outcome a moment later.
    EXPECT_TRUE(WaitUntil(Shown, 5000));
    EXPECT_EQ(Text(Location), C.Location);
    EXPECT_EQ(Text(MainButton), C.Button);
    EXPECT_EQ(Checked(ServerBox) == BST_CHECKED, C.ServerTicked);
    EXPECT_EQ(Enabled(ServerBox), C.ServerEnabled);
    EXPECT_EQ(Checked(DemoBox) == BST_CHECKED, C.DemoTicked);
    EXPECT_EQ(Enabled(DemoBox), C.DemoEnabled);
    EXPECT_EQ(Visible(Sector), C.SectorVisible);
  }
  // The main button asks first; No leaves everything as it was.
  ASSERT_TRUE(Click(MainButton));
  std::vector<std::wstring> Box = Answer(L"TMessageForm", L"&No", Program.Id());
  ASSERT_FALSE(Box.empty());
  EXPECT_EQ(Box[0], L"Information");
  EXPECT_TRUE(WaitUntil([&] { return !Find(L"TMessageForm", Program.Id()) && Enabled(MainButton); }));
  HWND Form = Find(Main, Program.Id());
  AltF4(Form);
  EXPECT_TRUE(Program.WaitExit());
}

// The driver says what a box says and does only what a user can. A message dialog's message and
// the wizard's own box's marked-up one (labels the forms draw) are among the box's texts; while a
// box is up, the form under it takes no click, key or typing, and says which box it is under;
// typing gives the field the focus first and goes through its own rules (the read-only folder
// field takes none of it).
TEST_F(QalProgram, TheDriverReadsBoxesAndActsOnlyAsAUserCan) {
  ASSERT_FALSE(DirectoryExists(L"C:\\Zelkor 6.0")) << "a run left C:\\Zelkor 6.0 in this prefix";
  Program = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  ASSERT_NE(StartedMainForm(Program), nullptr);
  HWND MainButton = Control(L"TButton:Güncelle"), Folder = Control(L"TDBEditKv");
  ASSERT_TRUE(MainButton && Folder);
  for (const wchar_t* Choice : {L"TGroupButton: &Yeni Kurulum", L"TGroupButton: İste&mci", L"TGroupButton:6.0 (PostgreSQL)"})
    ASSERT_TRUE(Click(Control(Choice))) << String(Choice);
  ASSERT_TRUE(WaitUntil([&] { return Text(MainButton) == L"Qal"; }));

  ASSERT_TRUE(Type(Folder, L"\\x"));
  GUITHREADINFO Focus{};
  Focus.cbSize = sizeof(Focus);
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(Folder, nullptr), &Focus));
  EXPECT_EQ(Focus.hwndFocus, Folder);

  ASSERT_TRUE(Click(MainButton));
  ASSERT_NE(WaitFor(L"TMessageForm", Program.Id()), nullptr);
  // The keys typed before the click have been taken by now: the read-only field kept its text.
  EXPECT_EQ(Text(Folder), L"C:");
  const std::wstring Under = L"in the disabled window " + Main + L" under TMessageForm:Information";
  EXPECT_EQ(Unusable(MainButton), Under);
  EXPECT_FALSE(Click(MainButton));
  EXPECT_FALSE(Type(Folder, L"x"));
  EXPECT_FALSE(Key(Folder, VK_F2));
  std::vector<std::wstring> Question = Answer(L"TMessageForm", L"&Yes", Program.Id());
  ASSERT_GE(Question.size(), 2u);
  EXPECT_EQ(Question[0], L"Information");
  EXPECT_EQ(Question[1], L"Seçili Version 6.0 (PostgreSQL) Onaylıyor Musunuz?");
  EXPECT_NE(std::find(Question.begin(), Question.end(), L"&Yes"), Question.end());

  // The client's warning: its Yes counts down, its No goes back to the form.
  std::vector<std::wstring> Warning = Answer(L"TMessageBox", L"&Hayır", Program.Id());
  ASSERT_GE(Warning.size(), 2u);
  EXPECT_EQ(Warning[0], L"Uyarı");
  EXPECT_EQ(Warning[1], L"İstemci kurulumuna başlamadan önce sunucu kurulumunun tamamlandığından ve veritabanı "
                        L"sunucusunun çalışır halde olduğundan\r\nemin olunuz, şimdi istemci kurulumuna devam etmek "
                        L"istiyor musunuz?");
  EXPECT_TRUE(WaitUntil([&] { return Unusable(MainButton).empty(); }));
  AltF4(Find(Main, Program.Id()));
  EXPECT_TRUE(Program.WaitExit());
}

// The argument the self-update leaves is deleted only when it names "123.exe" beside the program
// and the file's content is the one the self-update handed over with it.
TEST_F(QalProgram, DeletesOnlyTheLeftoverOfTheSelfUpdate) {
  TTempFolder Folder(L"QalStart");
  String Exe = Folder.Path + L"\\Qal.exe";
  ASSERT_TRUE(CopyFileW(QalExe().c_str(), Exe.c_str(), FALSE));
  ForceDirectories(Folder.Path + L"\\alt");
  const String Empty = DigestText(Sha256Of(""));
  const struct {
    const wchar_t* File;      // created before the start, below the program's folder
    const wchar_t* Argument;  // relative names count from the program's folder
    String Digest;            // handed over with it
    bool Deleted;
  } Cases[] = {
      {L"123.exe", L"123.exe", Empty, true},
      {L"123.exe", nullptr, Empty, true},  // the full path
      {L"123.exe", L"123.exe", L"", false},
      {L"123.exe", L"123.exe", DigestText(Sha256Of("başka")), false},
      {L"dukkan.db", nullptr, Empty, false},
      {L"alt\\123.exe", L"alt\\123.exe", Empty, false},
  };
  for (const auto& C : Cases) {
    String File = Folder.Path + L"\\" + C.File;
    SCOPED_TRACE(File + L" " + C.Digest);
    Touch(File);
    String Argument = C.Argument ? String(C.Argument) : File;
    // Started from another working folder, as a shortcut may start it.
    Program = TProgram::Start(Exe, L"\"" + Argument + L"\" " + C.Digest, Folder.Path + L"\\alt", LocalOnly());
    ASSERT_NE(StartedMainForm(Program), nullptr);
    EXPECT_EQ(!FileExists(File), C.Deleted);
    AltF4(Find(Main, Program.Id()));
    EXPECT_TRUE(Program.WaitExit());
    DeleteFile(File);
  }
}

// One wizard runs on a machine at a time: a second start is refused at its start, before it writes
// anything (its log included), and ends; the first goes on. A wizard that died lets the next one run.
TEST_F(QalProgram, OneWizardRunsAtATime) {
  TTempFolder Folder(L"QalTek");
  const String Exe = Folder.Path + L"\\Qal.exe";
  ASSERT_TRUE(CopyFileW(QalExe().c_str(), Exe.c_str(), FALSE));
  Program = TProgram::Start(Exe, L"", L"", LocalOnly());
  ASSERT_NE(StartedMainForm(Program), nullptr);
  auto Files = [&] {
    std::vector<std::pair<String, Int64>> R;
    TSearchRec F;
    if (FindFirst(Folder.Path + L"\\*", faAnyFile, F) == 0) {
      do R.emplace_back(F.Name, F.Size);
      while (FindNext(F) == 0);
      FindClose(F);
    }
    std::sort(R.begin(), R.end());
    return R;
  };
  const auto Before = Files();

  TProgram Second = TProgram::Start(Exe, L"", L"", LocalOnly());
  struct TEnd {
    TProgram& P;
    ~TEnd() {
      if (P.Running()) P.Kill();
    }
  } EndSecond{Second};
  const std::vector<std::wstring> Box = Answer(L"TMessageForm", L"OK", Second.Id(), 30000);
  ASSERT_GE(Box.size(), 2u);
  EXPECT_EQ(Box[0], L"Warning");
  EXPECT_EQ(Box[1], L"Bu bilgisayarda başka bir Qal kurulum sihirbazı çalışıyor, aynı anda yalnızca bir sihirbaz "
                    L"çalışabilir.\rQal işleme devam edemiyor şimdi kapatılacak.");
  EXPECT_TRUE(Second.WaitExit(30000));
  EXPECT_EQ(Files(), Before) << "the refused wizard wrote nothing";
  EXPECT_TRUE(Enabled(Control(L"TButton:Güncelle"))) << "the first wizard goes on";

  // Ended from outside, it holds nothing: the next start runs.
  Program.Kill();
  EXPECT_TRUE(Program.WaitExit());
  Program = TProgram::Start(Exe, L"", L"", LocalOnly());
  ASSERT_NE(StartedMainForm(Program), nullptr);
  AltF4(Find(Main, Program.Id()));
  EXPECT_TRUE(Program.WaitExit());
}

// Objects another program made first under the lock's names (an event, a mutex it holds) keep no
// wizard from running, and still one runs at a time.
TEST_F(QalProgram, ObjectsUnderTheLocksNamesKeepNoWizardFromRunning) {
  HANDLE Event = CreateEventW(nullptr, TRUE, FALSE, WizardLockName(0).c_str());
  HANDLE Mutex = CreateMutexW(nullptr, TRUE, WizardLockName(1).c_str());
  ASSERT_TRUE(Event && Mutex);
  struct TSquatters {
    HANDLE Event, Mutex;
    ~TSquatters() {
      ReleaseMutex(Mutex);
      CloseHandle(Mutex);
      CloseHandle(Event);
    }
  } Squatters{Event, Mutex};
  Program = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  ASSERT_NE(StartedMainForm(Program), nullptr);
  TProgram Second = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  struct TEnd {
    TProgram& P;
    ~TEnd() {
      if (P.Running()) P.Kill();
    }
  } EndSecond{Second};
  const std::vector<std::wstring> Box = Answer(L"TMessageForm", L"OK", Second.Id(), 30000);
  ASSERT_GE(Box.size(), 2u);
  EXPECT_EQ(Box[1], L"Bu bilgisayarda başka bir Qal kurulum sihirbazı çalışıyor, aynı anda yalnızca bir sihirbaz "
                    L"çalışabilir.\rQal işleme devam edemiyor şimdi kapatılacak.");
  EXPECT_TRUE(Second.WaitExit(30000));
  AltF4(Find(Main, Program.Id()));
  EXPECT_TRUE(Program.WaitExit());
}

// On a Windows older than 7 SP1 (Wine pretends Vista SP2 for this program) the operator is told,
// the program ends, and nothing of the start-up runs.
TEST_F(QalProgram, EndsOnWindowsBefore7ServicePack1) {
  TTempFolder Folder(L"QalVista");
  String Exe = Folder.Path + L"\\QalVista.exe";
  ASSERT_TRUE(CopyFileW(QalExe().c_str(), Exe.c_str(), FALSE));
  Touch(Folder.Path + L"\\123.exe");
  const String Key = L"\\Software\\Wine\\AppDefaults\\QalVista.exe";
  {
    TRegistry R;
    ASSERT_TRUE(R.OpenKey(Key, true));
    R.WriteString(L"Version", L"vista");
  }
  struct TRemoveKey {
    String Key;
    ~TRemoveKey() { TRegistry().DeleteKey(Key); }
  } Remove{Key};
  Program = TProgram::Start(Exe, L"123.exe", L"", LocalOnly());
  std::vector<std::wstring> Box = Answer(L"#32770", L"OK", Program.Id(), 30000);
  ASSERT_FALSE(Box.empty());
  EXPECT_EQ(Box[0], L"Zelkor SQL (Kurulum Sihirbazı)");
  EXPECT_NE(std::find(Box.begin(), Box.end(),
                      L"Kurulum yapabilmek için en az\rwindows service pack 1 kurulu olması gerekiyor."),
            Box.end());
  EXPECT_TRUE(Program.WaitExit());
  EXPECT_TRUE(FileExists(Folder.Path + L"\\123.exe"));
}

// The system's folder browser that F2 opens is walked by the UI driver, item by item from the
// desktop as the arrows and "+" walk it: the folder chosen becomes the edit's text. A path with an
// item that is not there selects nothing and names the items where it was looked for.
TEST_F(QalProgram, FolderBrowserIsWalkedByTheUiDriver) {
  const String Parent = L"C:\\QalBrowse" + IntToStr(Integer(GetCurrentProcessId())), Chosen = Parent + L"\\Zelkor 6.0";
  ASSERT_TRUE(ForceDirectories(Chosen));
  struct TRemoveFolders {
    String Parent, Chosen;
    ~TRemoveFolders() {
      RemoveDirectoryW(Chosen.c_str());
      RemoveDirectoryW(Parent.c_str());
    }
  } Remove{Parent, Chosen};
  const std::wstring Tree = L"#32770 > SysTreeView32", Within = L"Desktop\\My Computer\\C:\\" + Parent.substr(3);
  Program = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  ASSERT_NE(StartedMainForm(Program), nullptr);
  HWND Folder = Control(L"TDBEditKv");
  const struct {
    std::wstring Path;
    bool Found;
    const wchar_t* Button;
    const wchar_t* Text;
  } Cases[] = {
      {Within + L"\\Zelkor 5.0", false, L"Cancel", L"C:"},
      {Within + L"\\Zelkor 6.0", true, L"OK", Chosen.c_str()},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << String(C.Path));
    Key(Folder, VK_F2);
    HWND Browser = WaitFor(Tree, Program.Id(), 30000);
    ASSERT_NE(Browser, nullptr);
    std::vector<std::wstring> Choices;
    // Generous: a busy machine fills an opened item late (a miss waits the whole bound).
    const bool Found = SelectTreeItem(Browser, C.Path, Choices, 10000);
    std::wstring Seen;
    for (const std::wstring& Choice : Choices) Seen += L" [" + Choice + L"]";
    EXPECT_EQ(Found, C.Found) << "looked among:" << String(Seen);
    if (!C.Found) {
      EXPECT_NE(std::find(Choices.begin(), Choices.end(), L"Zelkor 6.0"), Choices.end());
    }
    ASSERT_FALSE(Answer(L"#32770", C.Button, Program.Id()).empty());
    // The next F2 must meet a new browser, not this one on its way out (a walk over a dying tree
    // finds nothing).
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Browser); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return Text(Folder) == C.Text; }, 5000)) << String(Text(Folder));
  }
  AltF4(Find(Main, Program.Id()));
  EXPECT_TRUE(Program.WaitExit());
}

// Under a real screen: the main form as the operator sees it, kept as a picture beside the build
// (artifacts/qal-main-form.png), and its parts where the form's description puts them.
TEST_F(QalProgram, MainFormOnScreen) {
  Program = TProgram::Start(QalExe(), L"", L"", LocalOnly());
  HWND Form = StartedMainForm(Program);
  ASSERT_NE(Form, nullptr);
  SetForegroundWindow(Form);
  Sleep(300);  // the X server draws what Wine sent it

  String Artifacts = ExtractFilePath(ExcludeTrailingPathDelimiter(ExtractFilePath(ParamStr(0)))) + L"artifacts";
  ForceDirectories(Artifacts);
  String Bmp = Artifacts + L"\\qal-main-form.bmp";
  ASSERT_TRUE(CaptureToBmp(Form, Bmp));
  TBitmap Shot;
  Shot.LoadFromFile(Bmp);
  TPngImage Png;
  Png.Assign(&Shot);
  Png.SaveToFile(Artifacts + L"\\qal-main-form.png");
  DeleteFile(Bmp);

  // Top to bottom: version, installation and terminal type side by side, location, components,
  // progress, log, buttons, status bar.
  auto Top = [&](const std::wstring& Below) { return ScreenRect(Find(Main + L" > " + Below, Program.Id())).top; };
  const std::wstring Order[] = {L"TRadioGroup:Versiyon", L"TRadioGroup:Kurulum Tipi", L"TGroupBox:Zelkor Klasörünü Seçiniz",
                                L"TGroupBox:Bileşenler", L"TProgressBar", L"TRichEdit", L"TButton:Kapat",
                                L"TStatusBar"};
  for (size_t I = 1; I < std::size(Order); ++I)
    EXPECT_LT(Top(Order[I - 1]), Top(Order[I])) << String(Order[I - 1]) << " above " << String(Order[I]);
  EXPECT_EQ(Top(L"TRadioGroup:Kurulum Tipi"), Top(L"TRadioGroup:Terminal Tipi"));
  RECT Whole = ScreenRect(Form);
  RECT Status = ScreenRect(Find(Main + L" > TStatusBar", Program.Id()));
  EXPECT_LE(Status.bottom, Whole.bottom);
  // The style paints the form dark: a pixel between the log and the buttons.
  RECT Log = ScreenRect(Find(Main + L" > TRichEdit", Program.Id()));
  TColor Back = ColorToRGB(Shot.GetCanvas()->GetPixel(Log.left - Whole.left + 4, Log.bottom - Whole.top + 6));
  Integer Luminance = (77 * GetRValue(Back) + 150 * GetGValue(Back) + 29 * GetBValue(Back)) >> 8;
  EXPECT_LT(Luminance, 100);
  AltF4(Form);
  EXPECT_TRUE(Program.WaitExit());
}

}  // namespace
