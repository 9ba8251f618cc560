// Qal.exe itself, started as the operator starts it and driven through its windows, installs a
// server of 6.0 from the local download server into the drive of the test's Wine prefix.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiDriver.h"
#include "framework/IniFiles.h"
#include "installer/WizardRunUtil.h"

using namespace insttest;

namespace {

const std::wstring WizardProgramMain = L"TfrmQalMain:Zelkor SQL (Kurulum Sihirbazı)";

// What an update's tests leave beside the product folders on C:\ (backups, a cut run's files).
void RemoveFilesOnC(std::initializer_list<const wchar_t*> Patterns) {
  for (const wchar_t* Pattern : Patterns) {
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((String(L"C:\\") + Pattern).c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) continue;
    do DeleteFileW((String(L"C:\\") + Found.cFileName).c_str());
    while (FindNextFileW(Search, &Found));
    FindClose(Search);
  }
}

// The wizard's main form in this process, as the in-process store tests have it, for a run after one
// of Qal.exe.
struct TInProcessWizard {
  TInProcessWizard() {
    // A day of its own for the log file beside the test program.
    QalClock = [] { return TDateTime(double(EncodeDate(2031, 3, 3)) + double(EncodeTime(15, 45, 0, 0))); };
    QalCheckForUpdateAtStart = false;
    QalInternetConnected = [] { return true; };
    QalWindowsVersion = [] { return TWindowsVersion{6, 1, 1, 0}; };
    QalArchitecture = [] { return TOSVersion::arIntelX64; };
    QalLocalIPHost = L"127.0.0.1";
    QalPause = [](Cardinal) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Application->ProcessMessages();
    };
    RegisterQalClasses();
    Application->SetTitle(QalTitle);
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
    Application->ProcessMessages();
  }
  ~TInProcessWizard() {
    delete Form;
    Application->ProcessMessages();
    DeleteFileW(GetLogFileName().c_str());
    QalClock = Saved.Clock;
    QalCheckForUpdateAtStart = Saved.CheckForUpdate;
    QalInternetConnected = Saved.Connected;
    QalWindowsVersion = Saved.Version;
    QalArchitecture = Saved.Architecture;
    QalLocalIPHost = Saved.Host;
    QalPause = Saved.Pause;
  }
  struct {
    TClockProc Clock = QalClock;
    bool CheckForUpdate = QalCheckForUpdateAtStart;
    TConnectedProc Connected = QalInternetConnected;
    TWindowsVersionProc Version = QalWindowsVersion;
    TArchitectureProc Architecture = QalArchitecture;
    String Host = QalLocalIPHost;
    TPauseProc Pause = QalPause;
  } Saved;
  TfrmQalMain* Form = nullptr;
};

class QalProgramWizardStore : public testing::Test {
 protected:
  const String Product = L"C:\\Zelkor 6.0";
  void SetUp() override {
    if (!Store.Available()) GTEST_SKIP() << "needs the download server of the wizard's store";
    LocalDownloadServer::Prepare();
    RemoveProductServices({L"Zelkor-PG10", L"zelkor-license-server2"});
    RemoveTree(Product);
    Exe = Work / L"Qal.exe";
    String Built = L"Z:" QAL_EXE_UNIX_PATH;
    for (wchar_t& C : Built)
      if (C == L'/') C = L'\\';
    ASSERT_TRUE(CopyFileW(Built.c_str(), Exe.c_str(), FALSE));
  }
  void TearDown() override {
    if (Program.Running()) Program.Kill();
    if (!Store.Available()) return;
    RemoveProductServices({L"Zelkor-PG10", L"zelkor-license-server2"});
    RemoveTree(Product);
  }
  HWND Control(const std::wstring& Below) { return UiDriver::Find(WizardProgramMain + L" > " + Below, Program.Id()); }
  bool ClickWhenEnabled(const std::wstring& Below) {
    HWND Window = nullptr;
    UiDriver::WaitUntil([&] { return (Window = Control(Below)) && UiDriver::Unusable(Window).empty(); });
    return Window && UiDriver::Click(Window);
  }
  // The lines of the day's log beside the program, without their times.
  std::vector<String> DayLog() const {
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((Work / L"Qal_*.log").c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "no day's log beside the program";
      return {};
    }
    const String LogFile = Work / Found.cFileName;
    FindClose(Search);
    std::vector<String> Log;
    for (const String& Line : Lines(ReadText(LogFile))) Log.push_back(Line.substr(13));
    return Log;
  }
  String Journaled(const String& More = String()) const { return L"journal=" + JournalFile + L"\r\n" + More; }
  // Starts the wizard through the download server's proxy, with the server search on loopback,
  // and waits until its start-up is over.
  void StartWizard() {
    const String Proxy = L"http://127.0.0.1:" + Trim(ReadText(LocalDownloadServer::StateFolder() + L"\\port"));
    Program = UiDriver::TProgram::Start(Exe, L"", Work.Path(),
                                        {L"http_proxy=" + Proxy, L"https_proxy=" + Proxy,
                                         L"QAL_LOCAL_ADDRESS=127.0.0.1", L"QAL_COM_STANDIN=" + Com.Folder});
    ASSERT_NE(UiDriver::WaitFor(WizardProgramMain, Program.Id(), 30000), nullptr);
    ASSERT_TRUE(UiDriver::WaitUntil([&] {
      HWND B = Control(L"TButton:Güncelle");
      return B && UiDriver::Enabled(B);
    }, 30000));
  }
  // A new server installation of 6.0 without the database server, confirmed.
  void StartServerInstallation() {
    ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton: &Yeni Kurulum"));
    ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton:6.0 (PostgreSQL)"));
    ASSERT_TRUE(ClickWhenEnabled(L"TDBCheckBoxKv: Veritabanı Sunucusu"));
    ASSERT_TRUE(UiDriver::WaitUntil(
        [&] { return UiDriver::Checked(Control(L"TDBCheckBoxKv: Veritabanı Sunucusu")) == BST_UNCHECKED; }));
    ASSERT_TRUE(ClickWhenEnabled(L"TButton:Qal"));
    std::vector<std::wstring> Question = UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id());
    ASSERT_FALSE(Question.empty());
    ASSERT_EQ(Question[0], L"Information");
  }

  TWizardStore Store;
  TScratchFolder Work{L"program"};
  String JournalFile = Work / L"journal.txt";
  TTestDesktop Desktop;
  TComStandin Com{Work / L"com"};
  String Exe;
  UiDriver::TProgram Program;
};


TEST_F(QalProgramWizardStore, ServerInstallationDrivenThroughItsWindows) {
  TPackage Product60, PostgreSql, AnyDesk;
  AddFile(Product60, L"Dovrik101.exe", L"Dovrik 10.1");
  AddFile(Product60, L"Pelmo60.cfg", L"[Database]\r\nDBServer=paket\r\n");
  AddStandin(Product60, L"lisans/license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
  AddFile(Product60, L"demodata/market/zelkor6_001.backup", L"001");
  AddFile(Product60, L"demodata/market/zelkor6_sistem.backup", L"sistem");
  AddStandin(PostgreSql, L"Postgresql/installer/vcredist_x64.exe", Journaled());
  for (const wchar_t* Tool : {L"initdb", L"psql", L"pg_restore"})
    AddStandin(PostgreSql, String(L"Postgresql/bin/") + Tool + L".exe", Journaled());
  AddStandin(PostgreSql, L"Postgresql/bin/pg_ctl.exe", Journaled(L"service=Zelkor-PG10\r\n"));
  AddStandin(AnyDesk, L"AnyDesk.exe", Journaled(L"stdin=read\r\n"));
  Store.Put(L"Zelkor 6.0.zip", Product60);
  Store.Put(L"diger/postgresql.zip", PostgreSql);
  Store.Put(L"AnyDesk.zip", AnyDesk);
  Store.PutText(L"diger/qal.txt", L"7.8\n");
  Store.ForgetRequests();

  // Through the download server's proxy only; the server search on loopback.
  const String Proxy = L"http://127.0.0.1:" + Trim(ReadText(LocalDownloadServer::StateFolder() + L"\\port"));
  Program = UiDriver::TProgram::Start(Exe, L"", Work.Path(),
                                      {L"http_proxy=" + Proxy, L"https_proxy=" + Proxy, L"QAL_LOCAL_ADDRESS=127.0.0.1",
                                       L"QAL_COM_STANDIN=" + Com.Folder});
  ASSERT_NE(UiDriver::WaitFor(WizardProgramMain, Program.Id(), 30000), nullptr);
  // The start-up has asked for a newer wizard and found none.
  ASSERT_TRUE(UiDriver::WaitUntil([&] {
    HWND B = Control(L"TButton:Güncelle");
    return B && UiDriver::Enabled(B);
  }, 30000));

  ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton: &Yeni Kurulum"));
  ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton:6.0 (PostgreSQL)"));
  ASSERT_TRUE(ClickWhenEnabled(L"TDBCheckBoxKv: Örnek Veritabanı (DEMO)"));
  HWND Market = nullptr;
  ASSERT_TRUE(UiDriver::WaitUntil([&] { return (Market = Control(L"TGroupButton:Market")) && UiDriver::Visible(Market); }));
  ASSERT_TRUE(UiDriver::Click(Market));
  ASSERT_TRUE(ClickWhenEnabled(L"TDBCheckBoxKv: AnyDesk"));
  ASSERT_TRUE(UiDriver::WaitUntil([&] {
    return UiDriver::Checked(Control(L"TDBCheckBoxKv: AnyDesk")) == BST_CHECKED &&
           UiDriver::Checked(Control(L"TDBCheckBoxKv: Veritabanı Sunucusu")) == BST_CHECKED &&
           UiDriver::Checked(Market) == BST_CHECKED;
  }));
  EXPECT_EQ(UiDriver::Text(Control(L"TDBEditKv")), L"C:");

  ASSERT_TRUE(ClickWhenEnabled(L"TButton:Qal"));
  std::vector<std::wstring> Question = UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id());
  ASSERT_GE(Question.size(), 2u);
  EXPECT_EQ(Question[0], L"Information");
  EXPECT_EQ(Question[1], L"Seçili Version 6.0 (PostgreSQL) Onaylıyor Musunuz?");
  std::vector<std::wstring> Done = UiDriver::Answer(L"TMessageForm", L"OK", Program.Id(), 300000);
  ASSERT_GE(Done.size(), 2u) << "the installation did not end";
  EXPECT_EQ(Done[0], L"Zelkor SQL (Kurulum Sihirbazı)");
  EXPECT_EQ(Done[1], L"Kurulumu Tamamlandı...");
  // The run ended well: the wizard closes.
  EXPECT_TRUE(Program.WaitExit(10000));

  EXPECT_EQ(Store.Requests(), (std::vector<String>{L"diger/qal.txt", L"Zelkor 6.0.zip", L"diger/postgresql.zip",
                                                   L"AnyDesk.zip"}));
  // The day's log beside the program: the run's steps, in order.
  const std::vector<String> Log = DayLog();
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front(), L"Sunucu kurulum işlemleri başladı...");
  EXPECT_EQ(Log.back(), L"Kurulumu Tamamlandı...");
  EXPECT_EQ(Log.size(), 31u);
  for (const String& Line : Log) EXPECT_EQ(Line.find(L"Velmor"), String::npos) << Line;

  // Every program of the packages ran, the services run, the settings and the shortcut are there.
  std::vector<String> Programs;
  for (const TJournalLine& L : ReadJournal(JournalFile)) Programs.push_back(L.Program.substr(0, L.Program.find(L'|')));
  EXPECT_EQ(Programs, (std::vector<String>{L"vcredist_x64.exe", L"initdb.exe", L"pg_ctl.exe",
                                           L"service installed Zelkor-PG10", L"service start Zelkor-PG10",
                                           L"psql.exe", L"psql.exe", L"pg_restore.exe", L"psql.exe",
                                           L"pg_restore.exe", L"license-server.exe",
                                           L"service installed zelkor-license-server2",
                                           L"service start zelkor-license-server2", L"AnyDesk.exe", L"AnyDesk.exe",
                                           L"AnyDesk.exe"}));
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
  EXPECT_EQ(TMemIniFile(Product + L"\\Pelmo60.cfg").ReadString(L"Database", L"DBServer", L""), L"localhost");
  EXPECT_EQ(Com.FirewallCalls().size(), 8u);
  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 10.1.lnk"), Product + L"\\Dovrik101.exe"));
}

// A download ended from outside (the wizard ended as a user ends a hung program) leaves nothing that
// refuses the next installation of the same version: that one goes through.
TEST_F(QalProgramWizardStore, ADownloadEndedFromOutsideDoesNotRefuseTheNextInstallation) {
  TPackage Product60;
  AddFile(Product60, L"Dovrik101.exe", L"Dovrik 10.1");
  AddFile(Product60, L"Pelmo60.cfg", L"[Database]\r\nDBServer=paket\r\n");
  AddStandin(Product60, L"lisans/license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
  Store.Put(L"Zelkor 6.0.zip", Product60);
  Store.PutText(L"diger/qal.txt", L"7.8\n");
  {
    TExtraRule Slow(R"("Zelkor 6.0.zip": {"drip": 0.05})");
    StartWizard();
    StartServerInstallation();
    ASSERT_TRUE(UiDriver::WaitUntil([&] {
      const std::vector<String> R = Store.Requests();
      return std::find(R.begin(), R.end(), L"Zelkor 6.0.zip") != R.end();
    }, 30000));
    Sleep(1500);
    Program.Kill();
    EXPECT_TRUE(Program.WaitExit(10000));
  }
  EXPECT_FALSE(HoldsInstallation(Product));

  StartWizard();
  StartServerInstallation();
  std::vector<std::wstring> Done = UiDriver::Answer(L"TMessageForm", L"OK", Program.Id(), 300000);
  ASSERT_FALSE(Done.empty()) << "the installation did not end";
  EXPECT_EQ(Done[0], L"Zelkor SQL (Kurulum Sihirbazı)");
  EXPECT_TRUE(Program.WaitExit(10000));
  EXPECT_TRUE(FileExists(Product + L"\\Dovrik101.exe"));
  EXPECT_FALSE(FileExists(Product + L"\\" + UnfinishedInstallMark));
  EXPECT_FALSE(FileExists(Product + L"\\Zelkor 6.0.zip"));
}

// An update ended from outside during its download (as a kill or a power cut ends it) leaves the
// services it stopped stopped. The next start of the wizard starts again those it stopped, before
// anything else, and no other: one of the product's that was stopped before the update stays so.
TEST_F(QalProgramWizardStore, AnUpdateCutDuringItsDownloadHasItsServicesStartedAtTheNextStart) {
  const String Services = Work / L"hizmet";
  const std::vector<const wchar_t*> Running{L"ZelkorBackupA", L"Zelkor-PG10", L"zelkor-license-server2"};
  struct TCleanUp {
    ~TCleanUp() {
      RemoveProductServices({L"zelkor-license-server2"});
      RemoveStoppedServices();
      RemoveFilesOnC({L"Zelkor 6.0*.zip"});
    }
  } CleanUp;
  RemoveStoppedServices();
  for (const wchar_t* Name : Running) InstallStandinService(Name, Services, JournalFile);
  InstallStandinService(L"ZelkorBackupB", Services, JournalFile);
  for (const wchar_t* Name : Running) StartTestService(Name);
  ForceDirectories(Product);
  WriteText(Product + L"\\Dovrik101.exe", L"eski");
  TPackage Product60;
  AddFile(Product60, L"Dovrik101.exe", String(300, L'y'));
  Store.Put(L"Zelkor 6.0.zip", Product60);
  Store.PutText(L"diger/qal.txt", L"7.8\n");
  Store.ForgetRequests();
  {
    TExtraRule Slow(R"("Zelkor 6.0.zip": {"drip": 0.05})");
    StartWizard();
    ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton:6.0 (PostgreSQL)"));
    UiDriver::Key(Control(L"TDBEditKv"), VK_F2);
    HWND Browser = UiDriver::WaitFor(L"#32770 > SysTreeView32", Program.Id(), 30000);
    ASSERT_NE(Browser, nullptr);
    std::vector<std::wstring> Choices;
    ASSERT_TRUE(UiDriver::SelectTreeItem(Browser, L"Desktop\\My Computer\\C:\\Zelkor 6.0", Choices, 10000));
    ASSERT_FALSE(UiDriver::Answer(L"#32770", L"OK", Program.Id()).empty());
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return UiDriver::Text(Control(L"TDBEditKv")) == L"C:\\Zelkor 6.0"; }, 30000));
    ASSERT_TRUE(ClickWhenEnabled(L"TButton:Güncelle"));
    ASSERT_FALSE(UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id()).empty());  // the version
    ASSERT_FALSE(UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id()).empty());  // the programs are closed
    ASSERT_TRUE(UiDriver::WaitUntil([&] {
      const std::vector<String> R = Store.Requests();
      return std::find(R.begin(), R.end(), L"Zelkor 6.0.zip") != R.end();
    }, 60000));
    Program.Kill();
    EXPECT_TRUE(Program.WaitExit(10000));
  }
  for (const wchar_t* Name : Running) EXPECT_EQ(GetServiceState(L"", Name), 1) << Name;

  StartWizard();
  for (const wchar_t* Name : Running) EXPECT_EQ(GetServiceState(L"", Name), 4) << Name;
  EXPECT_EQ(GetServiceState(L"", L"ZelkorBackupB"), 1);
  EXPECT_EQ(ReadStoppedServices().State, TStoppedServicesLeft::None);
  // The second start's log, beside the program: the services started again, the database first.
  const std::vector<String> Log = DayLog();
  const std::vector<String> Said{L"Yarım kalan güncellemenin durdurduğu hizmetler başlatılıyor...",
                                 L"Hizmet başlatılıyor: Zelkor-PG10",
                                 L"Hizmet başlatılıyor: zelkor-license-server2",
                                 L"Hizmet başlatılıyor: ZelkorBackupA",
                                 L"Yarım kalan güncellemenin durdurduğu hizmetler başlatıldı..."};
  EXPECT_NE(std::search(Log.begin(), Log.end(), Said.begin(), Said.end()), Log.end()) << testing::PrintToString(Log);
  UiDriver::AltF4(UiDriver::Find(WizardProgramMain, Program.Id()));
  EXPECT_TRUE(Program.WaitExit(10000));
}

// An update ended from outside while its backup is written beside the product folder, and once more
// while its copy writes a file into the installation: each leaves its file under the update's own
// name. The next start of the wizard removes it, as its record names it (and only it: a file of
// another run's name stays), and says so.
TEST_F(QalProgramWizardStore, AnUpdateCutDuringItsBackupOrCopyLeavesNothingOfItsOwn) {
  struct TCleanUp {
    ~TCleanUp() {
      RemoveStoppedServices();
      RemoveFilesOnC({L"Zelkor 6.0*.zip", L"~qal-*.tmp"});
    }
  } CleanUp;
  RemoveStoppedServices();
  const String Other = L"C:\\~qal-0123456789abcdef-1.tmp";
  WriteText(Other, L"başka bir çalışmanın");
  ForceDirectories(Product + L"\\data");
  ForceDirectories(Product + L"\\bin");
  WriteText(Product + L"\\Dovrik101.exe", L"eski");
  {
    // Large enough that the backup takes a while.
    HANDLE Big = CreateFileW((Product + L"\\data\\buyuk.db").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string Block(1 << 20, 'v');
    DWORD Written = 0;
    for (int I = 0; I < 96; ++I) WriteFile(Big, Block.data(), DWORD(Block.size()), &Written, nullptr);
    CloseHandle(Big);
  }
  TPackage Product60;
  AddFile(Product60, L"Dovrik101.exe", L"yeni");
  AddFile(Product60, L"bin/buyuk.dll", String(48 << 20, L'k'));
  Store.Put(L"Zelkor 6.0.zip", Product60);
  Store.PutText(L"diger/qal.txt", L"7.8\n");
  // The files of Folder named "~qal-...tmp".
  auto Own = [](const String& Folder) {
    std::vector<String> Names;
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((Folder + L"\\~qal-*.tmp").c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) return Names;
    do Names.push_back(Folder + L"\\" + Found.cFileName);
    while (FindNextFileW(Search, &Found));
    FindClose(Search);
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  const struct {
    const char* What;
    String Folder;  // where the update's file comes
  } Cuts[] = {{"during the backup", L"C:"}, {"during the copy", Product + L"\\bin"}};
  for (const auto& C : Cuts) {
    SCOPED_TRACE(C.What);
    StartWizard();
    ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton:6.0 (PostgreSQL)"));
    UiDriver::Key(Control(L"TDBEditKv"), VK_F2);
    HWND Browser = UiDriver::WaitFor(L"#32770 > SysTreeView32", Program.Id(), 30000);
    ASSERT_NE(Browser, nullptr);
    std::vector<std::wstring> Choices;
    ASSERT_TRUE(UiDriver::SelectTreeItem(Browser, L"Desktop\\My Computer\\C:\\Zelkor 6.0", Choices, 10000));
    ASSERT_FALSE(UiDriver::Answer(L"#32770", L"OK", Program.Id()).empty());
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return UiDriver::Text(Control(L"TDBEditKv")) == Product; }, 30000));
    ASSERT_TRUE(ClickWhenEnabled(L"TButton:Güncelle"));
    ASSERT_FALSE(UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id()).empty());  // the version
    ASSERT_FALSE(UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id()).empty());  // the programs are closed
    // Ended the moment the update's file is there.
    std::vector<String> Left;
    const DWORD Start = GetTickCount();
    while ((Left = Own(C.Folder)).size() < (C.Folder == L"C:" ? 2u : 1u) && GetTickCount() - Start < 120000) Sleep(1);
    Program.Kill();
    ASSERT_TRUE(Program.WaitExit(10000));
    std::erase(Left, Other);
    ASSERT_EQ(Left.size(), 1u) << "the update's file never came";
    ASSERT_TRUE(FileExists(Left[0]));

    StartWizard();
    EXPECT_FALSE(FileExists(Left[0]));
    EXPECT_EQ(ReadText(Other), L"başka bir çalışmanın");
    EXPECT_EQ(ReadStoppedServices().State, TStoppedServicesLeft::None);
    const std::vector<String> Log = DayLog();
    EXPECT_NE(std::find(Log.begin(), Log.end(), L"Yarım kalan güncellemenin geçici dosyası silindi: " + Left[0]), Log.end())
        << testing::PrintToString(Log);
    UiDriver::AltF4(UiDriver::Find(WizardProgramMain, Program.Id()));
    EXPECT_TRUE(Program.WaitExit(10000));
  }
}

// A server installation cut at a step of its database set-up, as a power cut ends the wizard and the
// tool it runs: while psql makes the superuser role, while pg_restore restores a demo database (a
// cut once the service was registered is UpdateRunTest's, in the test's own process). A new installation then refuses the folder, saying that the
// run was cut after it changed the machine and what it left; the update road completes the folder:
// the service started, the role made where the server lacks it (never twice), the demo data
// restored, the licence service and the shortcut; its success box comes only when nothing is left,
// and a demo database the cut run began is said in red, not written over.
TEST_F(QalProgramWizardStore, ADatabaseSetUpCutAtAnyStepIsCompletedByTheUpdateOrSaid) {
  const String State = Work / L"sunucu.txt";
  const struct {
    const char* What;
    const wchar_t* Tool;
    const wchar_t* Cut;
    String Left;                          // the refusal's steps
    std::vector<String> ServerAfter;      // the stand-in server's lines after the update
    String Error;                         // the update's; empty: its success box
  } Cases[] = {
      {"while the role was made", L"psql", L"cut=CREATE ROLE",
       L"veritabanı sunucusu, demo veritabanları: market, lisans hizmeti, kısayollar",
       {L"role postgres", L"database zelkor6_001", L"restored zelkor6_001", L"database zelkor6_sistem",
        L"restored zelkor6_sistem"},
       L""},
      {"while a demo database was restored", L"pg_restore", L"cut=zelkor6_001",
       L"demo veritabanları: market, lisans hizmeti, kısayollar",
       {L"role postgres", L"database zelkor6_001", L"database zelkor6_sistem", L"restored zelkor6_sistem"},
       L"yarım kalan kurulumun tamamlanmayan adımları: demo veritabanları: market (zelkor6_001 veritabanı yarım "
       L"kalmış olabilir, elle silinip yeniden yüklenmeli)"},
  };
  struct TCleanUp {
    ~TCleanUp() {
      RemoveStoppedServices();
      RemoveFilesOnC({L"Zelkor 6.0*.zip"});
    }
  } CleanUp;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveProductServices({L"Zelkor-PG10", L"zelkor-license-server2"});
    RemoveStoppedServices();
    RemoveTree(Product);
    DeleteFileW(State.c_str());
    DeleteFileW(JournalFile.c_str());
    DeleteFileW((Desktop.Folder + L"\\Dovrik 10.1.lnk").c_str());
    TPackage Product60, PostgreSql;
    AddFile(Product60, L"Dovrik101.exe", L"Dovrik 10.1");
    AddFile(Product60, L"Pelmo60.cfg", L"[Database]\r\nDBServer=paket\r\n");
    AddStandin(Product60, L"lisans/license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
    AddFile(Product60, L"demodata/market/zelkor6_001.backup", L"001");
    AddFile(Product60, L"demodata/market/zelkor6_sistem.backup", L"sistem");
    AddStandin(PostgreSql, L"Postgresql/installer/vcredist_x64.exe", Journaled());
    AddStandin(PostgreSql, L"Postgresql/bin/initdb.exe", Journaled(L"data=make\r\n"));
    auto Settings = [&](const String& Tool) {
      return Journaled(Tool == L"pg_ctl" ? String(L"service=Zelkor-PG10\r\ndata=need\r\n")
                                         : L"server=Zelkor-PG10|" + State + L"\r\n");
    };
    for (const wchar_t* Tool : {L"psql", L"pg_restore", L"pg_ctl"})
      AddStandin(PostgreSql, String(L"Postgresql/bin/") + Tool + L".exe",
                 Settings(Tool) + (String(Tool) == C.Tool ? String(C.Cut) + L"\r\n" : String()));
    Store.Put(L"Zelkor 6.0.zip", Product60);
    Store.Put(L"diger/postgresql.zip", PostgreSql);
    Store.PutText(L"diger/qal.txt", L"7.8\n");

    StartWizard();
    ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton: &Yeni Kurulum"));
    ASSERT_TRUE(ClickWhenEnabled(L"TGroupButton:6.0 (PostgreSQL)"));
    ASSERT_TRUE(ClickWhenEnabled(L"TDBCheckBoxKv: Örnek Veritabanı (DEMO)"));
    HWND Market = nullptr;
    ASSERT_TRUE(UiDriver::WaitUntil([&] { return (Market = Control(L"TGroupButton:Market")) && UiDriver::Visible(Market); }));
    ASSERT_TRUE(UiDriver::Click(Market));
    ASSERT_TRUE(UiDriver::WaitUntil([&] {
      return UiDriver::Checked(Control(L"TDBCheckBoxKv: Veritabanı Sunucusu")) == BST_CHECKED &&
             UiDriver::Checked(Market) == BST_CHECKED;
    }));
    ASSERT_TRUE(ClickWhenEnabled(L"TButton:Qal"));
    ASSERT_FALSE(UiDriver::Answer(L"TMessageForm", L"&Yes", Program.Id()).empty());
    ASSERT_TRUE(Program.WaitExit(120000)) << "the run was not cut";
    std::vector<String> Events;
    for (const TJournalLine& L : ReadJournal(JournalFile)) Events.push_back(L.Program);
    ASSERT_NE(std::find(Events.begin(), Events.end(), String(C.Tool) + L".exe|cut"), Events.end());
    // The power is back: the tool does its work again.
    WriteText(Product + L"\\Postgresql\\bin\\" + C.Tool + L".standin", Settings(C.Tool));

    // The folder is no finished installation, and the refusal says so.
    EXPECT_EQ(InstallationReason(Product), L"kurulum sistemde kalıcı değişiklik yapıldıktan sonra yarıda kalmış, "
                                           L"tamamlanmayan adımlar: " + C.Left + L"; klasör güncelleme ile tamamlanmalı");

    // The update road, in this process, on that folder.
    TInProcessWizard Wizard;
    Wizard.Form->rgKurulumTipi->SetItemIndex(1);
    Wizard.Form->rgKurulumTipiClick(Wizard.Form->rgKurulumTipi);
    Wizard.Form->rgVersiyon->SetItemIndex(1);
    Wizard.Form->rgVersiyonClick(Wizard.Form->rgVersiyon);
    Wizard.Form->txPath->SetText(Product);
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
    String Raised;
    try {
      Wizard.Form->cmdQalClick(Wizard.Form->cmdQal);
    } catch (const Exception& E) {
      Raised = E.Message();
    }
    EXPECT_EQ(Raised, C.Error);
    EXPECT_EQ(Boxes.Seen.size(), C.Error.empty() ? 3u : 2u);
    EXPECT_EQ(Lines(ReadText(State)), C.ServerAfter);
    EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
    EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
    EXPECT_EQ(FileExists(Product + L"\\" + LastingInstallNote), !C.Error.empty());
    if (C.Error.empty()) {
      EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 10.1.lnk"), Product + L"\\Dovrik101.exe"));
      EXPECT_EQ(InstallationReason(Product), L"yarım kalan kurulum kaydı yok, klasör tamamlanmış bir kurulum");
    }
  }
}

}  // namespace
