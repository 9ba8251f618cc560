// New installations run whole: the packages come from the local download server, the programs
// they hold are stand-ins that note their command lines in one journal, the services they
// register are real services of the test's Wine prefix, and the firewall is the recording
// stand-in.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <functional>
#include <map>

#include "framework/Dialogs.h"
#include "framework/IniFiles.h"
#include "installer/WizardRunUtil.h"

using namespace insttest;

namespace {

// A listening socket on a loopback address, as a database server answers the server search.
class TLoopbackServer {
 public:
  TLoopbackServer(const char* Address, Word Port) {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    FSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = inet_addr(Address);
    Listening = bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 && listen(FSocket, 8) == 0;
  }
  ~TLoopbackServer() {
    closesocket(FSocket);
    WSACleanup();
  }
  bool Listening = false;

 private:
  SOCKET FSocket = INVALID_SOCKET;
};

// "net start" of a service that is not there: Wine's net.exe ends with 1 (Windows' with 2).
const wchar_t NetStartFailed[] = L"net başarısız oldu, çıkış kodu: 1";

class QalInstallWizardStore : public TWizardRun {
 protected:
  TPackage Product60() const {
    TPackage P;
    AddFile(P, L"Dovrik101.exe", L"Dovrik 10.1");
    AddFile(P, L"Pelmo60.cfg", L"[Database]\r\nDBServer=paket\r\nDBName=zelkor6\r\n[Genel]\r\nDil=tr\r\n");
    AddStandin(P, L"lisans/license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
    for (const wchar_t* Sector : {L"market", L"restoran"})
      for (const wchar_t* Backup : {L"zelkor6_001.backup", L"zelkor6_sistem.backup"})
        AddFile(P, String(L"demodata/") + Sector + L"/" + Backup, Sector);
    return P;
  }
  TPackage Product50() const {
    TPackage P;
    AddFile(P, L"Dovrik96.exe", L"Dovrik 9.6");
    AddFile(P, L"ZelkorPOS.exe", L"ZelkorPOS");
    AddFile(P, L"Korvit.ini", L"[Zelkor50]\r\nServer=paket\r\nDatabase=zelkor5\r\n");
    AddStandin(P, L"lisans/license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
    return P;
  }
  // PgCtl: the settings of pg_ctl's stand-in, which registers the database service by default, a
  // service that starts only on the data folder initdb makes.
  TPackage PostgreSqlPackage(const String& PgCtl = L"service=Zelkor-PG10\r\ndata=need\r\n") const {
    TPackage P;
    AddStandin(P, L"Postgresql/installer/vcredist_x64.exe", Journaled());
    AddStandin(P, L"Postgresql/bin/initdb.exe", Journaled(L"data=make\r\n"));
    for (const wchar_t* Tool : {L"psql", L"pg_restore"})
      AddStandin(P, String(L"Postgresql/bin/") + Tool + L".exe", Journaled());
    AddStandin(P, L"Postgresql/bin/pg_ctl.exe", Journaled(PgCtl));
    return P;
  }
  TPackage AnyDeskPackage() const {
    TPackage P;
    AddStandin(P, L"AnyDesk.exe", Journaled(L"stdin=read\r\n"));
    return P;
  }
  String Parent() const { return Work / L"Magaza"; }
  void SetUp() override {
    TWizardRun::SetUp();
    ForceDirectories(Parent());
    Form->txPath->SetText(Parent());
  }
};

// The road of one server installation: 6.0 with the database server, the Market demo data and the
// remote-desktop tool.
TEST_F(QalInstallWizardStore, ServerInstallationOfVersion60) {
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Store.Put(L"diger/postgresql.zip", PostgreSqlPackage());
  Store.Put(L"AnyDesk.zip", AnyDeskPackage());
  Choose(0, 0, true);
  Tick(Form->chDbDemo, true);
  Form->rgSector->SetItemIndex(0);
  Tick(Form->chAnyDesk, true);
  ASSERT_TRUE(Form->chServer->GetChecked());
  ASSERT_TRUE(Form->rgSector->GetVisible());
  const String F = Parent() + L"\\Zelkor 6.0";
  const String Bin = F + L"\\Postgresql\\bin\\";

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_EQ(Boxes.Seen, (std::vector<String>{MsgDlgTypeCaption(mtInformation) + L": Seçili Version 6.0 (PostgreSQL) Onaylıyor Musunuz?",
                                             String(QalTitle) + L": Kurulumu Tamamlandı..."}));

  EXPECT_EQ(Store.Requests(), (std::vector<String>{L"Zelkor 6.0.zip", L"diger/postgresql.zip", L"AnyDesk.zip"}));

  // The settings file: the package's file with the database server and port.
  TMemIniFile Settings(F + L"\\Pelmo60.cfg");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBServer", L""), L"localhost");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBPort", L""), L"5452");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBName", L""), L"zelkor6");
  EXPECT_EQ(Settings.ReadString(L"Genel", L"Dil", L""), L"tr");

  std::vector<String> Rules{FirewallRule(L"Zelkor-PG10", 5452)};
  for (Integer Port = 3001; Port <= 3006; ++Port) Rules.push_back(FirewallRule(L"ZELKOR-" + IntToStr(Port), Port));
  Rules.push_back(FirewallRule(L"ZELKOR-LICENSE-SERVICE", 7820));
  EXPECT_EQ(Com.FirewallCalls(), Rules);

  // Every program the installation ran, in order, with its working folder and command line.
  const String Data = L"\"" + F + L"\\Postgresql\\data\"";
  const String Demo = F + L"\\demodata\\market\\";
  const struct {
    String Program, Folder, Arguments;
  } Expected[] = {
      {L"vcredist_x64.exe", F + L"\\PostgreSql\\installer", L"/Q"},
      {L"initdb.exe", Bin, L"-D " + Data + L" -E \"UTF8\" --locale=\"tr_TR\" -c port=5452"},
      {L"pg_ctl.exe", Bin, L"register -N \"Zelkor-PG10\" -D " + Data + L" -w"},
      {L"service installed Zelkor-PG10", L"", L""},
      {L"service start Zelkor-PG10|" + Bin + L"pg_ctl.exe", L"", L""},
      {L"psql.exe", Bin,
       L"-p 5452 -d postgres -c  \"CREATE ROLE postgres WITH LOGIN SUPERUSER CREATEDB CREATEROLE INHERIT REPLICATION "
       L"CONNECTION LIMIT -1 PASSWORD 'tallowfin'\";"},
      {L"psql.exe", Bin, L"-p 5452 -d postgres -c \"CREATE DATABASE zelkor6_001 WITH OWNER = postgres ENCODING = 'UTF8';\""},
      {L"pg_restore.exe", Bin, L"-p 5452 -d zelkor6_001 -v \"" + Demo + L"zelkor6_001.backup\""},
      {L"psql.exe", Bin,
       L"-p 5452 -d postgres -c \"CREATE DATABASE zelkor6_sistem WITH OWNER = postgres ENCODING = 'UTF8';\""},
      {L"pg_restore.exe", Bin, L"-p 5452 -d zelkor6_sistem -v \"" + Demo + L"zelkor6_sistem.backup\""},
      {L"license-server.exe", F + L"\\lisans", L"/install"},
      {L"service installed zelkor-license-server2", L"", L""},
      {L"service start zelkor-license-server2|" + F + L"\\lisans\\license-server.exe", L"", L""},
      {L"AnyDesk.exe", F, L"--install \"" + GetProgramFilesFolder() + L"\" --create-desktop-icon --silent --update-auto"},
      {L"AnyDesk.exe", F, L"--set-password"},
      {L"AnyDesk.exe", L"stdin", L"Velmor@2864"},
  };
  std::vector<TJournalLine> Ran = Journal();
  ASSERT_EQ(Ran.size(), std::size(Expected)) << [&] {
    std::string All;
    for (const TJournalLine& L : Ran) All += "\n  " + UTF8Encode(L.Program + L" " + L.Arguments);
    return All;
  }();
  for (size_t I = 0; I < Ran.size(); ++I) {
    SCOPED_TRACE(testing::Message() << "program " << I << ": " << Ran[I].Program << " " << Ran[I].Arguments);
    if (Expected[I].Folder.empty()) {
      EXPECT_TRUE(SameFileName(Ran[I].Program, Expected[I].Program));
      continue;
    }
    EXPECT_EQ(Ran[I].Program, Expected[I].Program);
    if (Expected[I].Folder == L"stdin") {
      EXPECT_EQ(Ran[I].Folder, L"stdin");
    } else {
      EXPECT_TRUE(SameFileName(IncludeTrailingPathDelimiter(Ran[I].Folder),
                               IncludeTrailingPathDelimiter(Expected[I].Folder)))
          << Ran[I].Folder;
    }
    EXPECT_EQ(Trim(Ran[I].Arguments), Expected[I].Arguments);
  }

  // The services run, the database server under its names.
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
  EXPECT_EQ(ServiceValue(L"Zelkor-PG10", L"DisplayName"), L"Zelkor PostgreSQL veritabanı Sunucusu");
  EXPECT_EQ(ServiceValue(L"Zelkor-PG10", L"Description"), L"Zelkor PostgreSQL Port 5452");

  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 10.1.lnk"), F + L"\\Dovrik101.exe"));
  EXPECT_FALSE(FileExists(F + L"\\AnyDesk.exe"));
  EXPECT_FALSE(FileExists(F + L"\\AnyDesk.zip"));

  const std::vector<TLogLine> Log{
      {LogWhite, L"Sunucu kurulum işlemleri başladı..."},
      {LogWhite, L"Zelkor 6.0.zip indiriliyor..."},
      {LogGreen, L"Zelkor 6.0.zip indirme tamamlandı..."},
      {LogWhite, L"Zelkor 6.0.zip genişletiliyor..."},
      {LogGreen, L"Zelkor 6.0.zip genişletildi..."},
      {LogWhite, L"Pelmo60.cfg: veritabanı sunucusu localhost, port 5452"},
      {LogWhite, L"Güvenlik Duvarına Portlar Ekleniyor .."},
      {LogGreen, L"Güvenlik Duvarına Portlar Eklendi .."},
      {LogWhite, L"diger/postgresql.zip indiriliyor..."},
      {LogGreen, L"diger/postgresql.zip indirme tamamlandı..."},
      {LogWhite, L"diger/postgresql.zip genişletiliyor..."},
      {LogGreen, L"diger/postgresql.zip genişletildi..."},
      {LogWhite, L"PostgreSQL hizmeti kuruluyor .."},
      {LogGreen, L"PostgreSQL hizmeti kuruldu .."},
      {LogWhite, L"market sektörü için demo veritabanları oluşturuluyor..."},
      {LogWhite, L"zelkor6_001 veritabanı oluşturuluyor..."},
      {LogWhite, L"zelkor6_001 veritabanı geri yükleniyor..."},
      {LogGreen, L"zelkor6_001 veritabanı geri yüklendi..."},
      {LogWhite, L"zelkor6_sistem veritabanı oluşturuluyor..."},
      {LogWhite, L"zelkor6_sistem veritabanı geri yükleniyor..."},
      {LogGreen, L"zelkor6_sistem veritabanı geri yüklendi..."},
      {LogGreen, L"Demo veritabanları başarıyla oluşturuldu ve geri yüklendi..."},
      {LogWhite, L"Lisans hizmeti kuruluyor .."},
      {LogGreen, L"Lisans hizmeti kuruldu .."},
      {LogWhite, L"AnyDesk.zip indiriliyor..."},
      {LogGreen, L"AnyDesk.zip indirme tamamlandı..."},
      {LogWhite, L"AnyDesk.zip genişletiliyor..."},
      {LogGreen, L"AnyDesk.zip genişletildi..."},
      {LogWhite, L"AnyDesk kuruluyor .."},
      {LogGreen, L"AnyDesk kuruldu .."},
      {LogWhite, L"Kurulumu Tamamlandı..."},
  };
  EXPECT_EQ(ColouredLog(Form), Log);
  // The log file has the same lines, and neither password anywhere.
  std::vector<String> File = Lines(ReadText(GetLogFileName()));
  ASSERT_EQ(File.size(), Log.size());
  for (size_t I = 0; I < File.size(); ++I) EXPECT_EQ(File[I].substr(13), Log[I].Text);
  EXPECT_EQ(ReadText(GetLogFileName()).find(L"tallowfin"), String::npos);

  // The run ended well: the form closed, its inputs enabled again.
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
  EXPECT_FALSE(Form->GetRunning());
  EXPECT_TRUE(Form->GetLastingChange());  // the database server and the licence service were installed
}

// A server of 5.0: the settings file with the demo row, the REST service installed from the
// product folder, the sector form.
TEST_F(QalInstallWizardStore, ServerInstallationOfVersion50) {
  TPackage Product = Product50();
  AddStandin(Product, L"HalvexSrv20.exe", Journaled(L"service=Halvex20\r\n"));
  Store.Put(L"Zelkor 5.0.zip", Product);
  Store.Put(L"diger/postgresql.zip", PostgreSqlPackage());
  Choose(0, 0, false);
  Tick(Form->chDbDemo, true);
  const String F = Parent() + L"\\Zelkor 5.0";

  TRunDriver Boxes({AnswerDialog(mrYes), ChooseSector(0), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_EQ(Store.Requests(), (std::vector<String>{L"Zelkor 5.0.zip", L"diger/postgresql.zip"}));

  TMemIniFile Settings(F + L"\\Korvit.ini");
  EXPECT_EQ(Settings.ReadString(L"Zelkor50", L"Server", L""), L"localhost");
  EXPECT_EQ(Settings.ReadString(L"Zelkor50", L"Port", L""), L"5452");
  EXPECT_EQ(Settings.ReadString(L"Zelkor50", L"Database", L""), L"zelkor5");
  EXPECT_EQ(Settings.ReadString(L"DemoData", L"Active", L""), L"1");

  // After the database server: the REST service, then the licence server; no demo databases.
  std::vector<String> Programs;
  for (const TJournalLine& L : Journal()) Programs.push_back(L.Program.substr(0, L.Program.find(L'|')));
  EXPECT_EQ(Programs, (std::vector<String>{L"vcredist_x64.exe", L"initdb.exe", L"pg_ctl.exe",
                                           L"service installed Zelkor-PG10", L"service start Zelkor-PG10", L"psql.exe",
                                           L"HalvexSrv20.exe", L"service installed Halvex20", L"service start Halvex20",
                                           L"license-server.exe", L"service installed zelkor-license-server2",
                                           L"service start zelkor-license-server2"}));
  for (const TJournalLine& L : Journal()) {
    if (L.Program != L"HalvexSrv20.exe") continue;
    EXPECT_TRUE(SameFileName(IncludeTrailingPathDelimiter(L.Folder), F + L"\\")) << L.Folder;
    EXPECT_EQ(L.Arguments, L"/install /Silent");
  }
  EXPECT_EQ(GetServiceState(L"", L"Halvex20"), 4);
  {
    TRegistry Policy(KEY_READ);
    Policy.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Policy.OpenKeyReadOnly(L"SOFTWARE\\Policies\\Microsoft\\Windows\\CertProp"));
    EXPECT_EQ(Policy.ReadInteger(L"CertPropEnabled"), 0);
  }
  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\ZelkorPos.lnk"), F + L"\\ZelkorPOS.exe"));
  TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");

  const std::vector<TLogLine> Tail{
      {LogGreen, L"PostgreSQL hizmeti kuruldu .."},
      {LogWhite, L"Halvex hizmeti kuruluyor .."},
      {LogGreen, L"Halvex hizmeti kuruldu .."},
      {LogWhite, L"Lisans hizmeti kuruluyor .."},
      {LogGreen, L"Lisans hizmeti kuruldu .."},
      {LogGreen, L"Kısayollar oluşturuldu.."},
      {LogWhite, L"Kurulumu Tamamlandı..."},
  };
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  EXPECT_FALSE(Form->GetVisible());
}

// The folder of the version is there already: nothing is asked of the server, nothing changes, and
// the operator and the log are told why, naming the file that keeps a cut-off run's folder.
TEST_F(QalInstallWizardStore, RefusesAnExistingProductFolderAndSaysWhy) {
  const String F = Parent() + L"\\Zelkor 6.0";
  // A cut-off run's folder: the package's program and settings file as the run wrote them.
  auto CutOffRun = [&] {
    ForceDirectories(F);
    TInstallRecord Run;
    Run.Start(F);
    WriteRunFile(Run, L"Dovrik101.exe", "Dovrik 10.1");
    WriteRunFile(Run, L"Pelmo60.cfg", "[Database]\r\nDBServer=localhost\r\n");
  };
  HANDLE Held = INVALID_HANDLE_VALUE;
  const struct {
    const char* What;
    std::function<void()> Make;
    String Reason;
  } Cases[] = {
      {"a finished installation", [&] {
         ForceDirectories(F);
         WriteText(F + L"\\Pelmo60.cfg", L"[Database]\r\nDBServer=eski\r\n");
       }, L"yarım kalan kurulum kaydı yok, klasör tamamlanmış bir kurulum"},
      {"a cut-off run's folder whose settings the user changed", [&] {
         CutOffRun();
         WriteText(F + L"\\Pelmo60.cfg", L"[Database]\r\nDBServer=eski\r\n");
       }, L"kurulumdan sonra değişmiş dosya: Pelmo60.cfg"},
      {"a cut-off run's folder with a file the user added", [&] {
         CutOffRun();
         WriteText(F + L"\\notlar.txt", L"not");
       }, L"yarım kalan kurulumun yazmadığı dosya: notlar.txt"},
      {"a cut-off run's folder with a file in use", [&] {
         CutOffRun();
         Held = CreateFileW((F + L"\\Dovrik101.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
       }, L"kullanımda olan dosya: Dovrik101.exe - " +
             TurkishReason(L"başka bir program tarafından kullanılıyor", ERROR_SHARING_VIOLATION)},
  };
  Choose(0, 0, true);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveTree(F);
    C.Make();
    Form->Memo1->GetLines()->Clear();
    const std::string Settings = ReadBytes(F + L"\\Pelmo60.cfg");
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), L"");
    EXPECT_TRUE(Boxes.Finished());
    ASSERT_EQ(Boxes.Seen.size(), 2u);
    EXPECT_EQ(Boxes.Seen[1], MsgDlgTypeCaption(mtWarning) + L": Zelkor 6.0 klasörü zaten mevcut yeni kurulum yapılamaz!\r" +
                                 L"Neden: " + C.Reason);
    EXPECT_EQ(ColouredLog(Form),
              (std::vector<TLogLine>{{LogRed, L"Zelkor 6.0 klasörü zaten mevcut yeni kurulum yapılamaz: " + C.Reason}}));
    if (Held != INVALID_HANDLE_VALUE) CloseHandle(Held);
    Held = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(Store.Requests().empty());
    EXPECT_EQ(ReadBytes(F + L"\\Pelmo60.cfg"), Settings);
    EXPECT_TRUE(Form->GetVisible());
    EXPECT_TRUE(Form->cmdQal->GetEnabled());
  }
}

// A run cut off while it wrote its settings file (the process ended there) leaves the file under
// the run's own name, which its record names: the next new installation removes the folder and
// installs anew.
TEST_F(QalInstallWizardStore, ACutWhileTheSettingsFileIsWrittenIsRepeatable) {
  const String F = Parent() + L"\\Zelkor 6.0";
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Choose(0, 0, true);
  Tick(Form->chServer, false);
  Form->StartProductFolder(F, L"Zelkor 6.0");
  Form->DownloadAndExtract(F, true, L"Zelkor 6.0.zip");
  QalCutRunAt = [](const String& Name) { return Name == L"Pelmo60.cfg"; };
  EXPECT_THROW(Form->WritePelmo60Cfg(), Exception);
  QalCutRunAt = nullptr;
  // The process ends: its handles close, nothing is cleaned up.
  delete Form;
  Form = TComponent::Create<TfrmQalMain>(nullptr);
  Form->Show();
  Form->txPath->SetText(Parent());
  Choose(0, 0, true);
  Tick(Form->chServer, false);
  std::vector<String> Temporary;
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((F + L"\\~qal-*.tmp").c_str(), &Found);
  if (Search != INVALID_HANDLE_VALUE) {
    do Temporary.push_back(Found.cFileName);
    while (FindNextFileW(Search, &Found));
    FindClose(Search);
  }
  ASSERT_EQ(Temporary.size(), 1u) << "the cut-off settings file under the run's own name";
  EXPECT_EQ(InstallationReason(F), L"");

  Store.ForgetRequests();
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 2u);
  EXPECT_EQ(Boxes.Seen[1], String(QalTitle) + L": Kurulumu Tamamlandı...");
  EXPECT_FALSE(FileExists(F + L"\\" + Temporary[0]));
  EXPECT_FALSE(FileExists(F + L"\\" + UnfinishedInstallMark));
  EXPECT_EQ(TMemIniFile(F + L"\\Pelmo60.cfg").ReadString(L"Database", L"DBServer", L""), L"localhost");
}

// What a run cut off from outside left (its folder still carrying the run's mark, half the files of
// an archive in it) is no installation: the next one removes it and installs anew, and leaves no
// mark behind.
TEST_F(QalInstallWizardStore, ALeftoverOfACutOffRunIsReplaced) {
  const String F = Parent() + L"\\Zelkor 6.0";
  ForceDirectories(F);
  {
    TInstallRecord CutOff;  // the run, cut off while it wrote alt\yarim.txt
    CutOff.Start(F);
    WriteRunFile(CutOff, L"Dovrik101.exe", "eski");
    QalCutRunAt = [](const String& Name) { return Name == L"alt\\yarim.txt"; };
    EXPECT_THROW(WriteRunFile(CutOff, L"alt\\yarim.txt", "yarım"), Exception);
    QalCutRunAt = nullptr;
  }
  EXPECT_FALSE(HoldsInstallation(F));
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Choose(0, 0, true);
  Tick(Form->chServer, false);
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 2u);
  EXPECT_EQ(Boxes.Seen[1], String(QalTitle) + L": Kurulumu Tamamlandı...");
  const std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(std::vector<TLogLine>(Log.begin(), Log.begin() + 2),
            (std::vector<TLogLine>{{LogWhite, L"Sunucu kurulum işlemleri başladı..."},
                                   {LogWhite, L"Yarım kalan Zelkor 6.0 klasörü temizleniyor..."}}));
  EXPECT_FALSE(DirectoryExists(F + L"\\alt"));
  EXPECT_FALSE(FileExists(F + L"\\" + UnfinishedInstallMark));
  EXPECT_TRUE(FileExists(F + L"\\Dovrik101.exe"));
  EXPECT_TRUE(HoldsInstallation(F));
}

// Closing the wizard during a download ends the download: the run cleans up after it (no product
// folder left) and the form closes.
TEST_F(QalInstallWizardStore, ClosingDuringADownloadEndsItCleanly) {
  const String F = Parent() + L"\\Zelkor 6.0";
  Store.Put(L"Zelkor 6.0.zip", Product60());
  TExtraRule Slow(R"("Zelkor 6.0.zip": {"drip": 0.01})");
  Choose(0, 0, true);
  bool Closed = false;
  CloseDuringTheDownload(Closed);
  TRunDriver Boxes({AnswerDialog(mrYes)});
  // The framework's silent abort reaches the application, which shows nothing for it; the log
  // says in Turkish who ended the run.
  EXPECT_EQ(PressMainButton(), L"Operation aborted");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_TRUE(Closed);
  const String Ended = L"Kullanıcı tarafından sonlandırıldı.";
  EXPECT_EQ(ColouredLog(Form),
            (std::vector<TLogLine>{{LogWhite, L"Sunucu kurulum işlemleri başladı..."},
                                   {LogWhite, L"Zelkor 6.0.zip indiriliyor..."},
                                   {LogRed, L"Zelkor 6.0.zip başarısız: " + Ended},
                                   {LogRed, L"Kurulum tamamlanamadı: " + Ended},
                                   {LogWhite, L"Bu kurulumun oluşturduğu " + F + L" klasörü silindi."}}));
  EXPECT_FALSE(DirectoryExists(F));
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_FALSE(Form->GetRunning());
}

// A client run that installed the remote-desktop tool has changed the machine: a later step that
// fails (the .NET package cannot be had) keeps the folder, without its mark, an installation.
TEST_F(QalInstallWizardStore, AClientRunThatFailsAfterAnyDeskKeepsItsFolder) {
  TLoopbackServer Database("127.0.0.25", 5452);
  ASSERT_TRUE(Database.Listening) << "port 5452 of 127.0.0.25 is taken";
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Store.Put(L"AnyDesk.zip", AnyDeskPackage());
  Store.Remove(L"diger/ndp461.zip");
  Choose(0, 1, true);
  Tick(Form->chAnyDesk, true);
  Tick(Form->chFramework, true);
  const String F = Parent() + L"\\Zelkor 6.0";
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerCountdownBox(true), PickServer(L"127.0.0.25")});
  EXPECT_EQ(PressMainButton(), L"diger/ndp461.zip indirilemedi (HTTP 404 Not Found).");
  EXPECT_TRUE(Boxes.Finished());
  std::vector<String> Programs;
  for (const TJournalLine& L : Journal()) Programs.push_back(L.Program + L" " + L.Arguments);
  ASSERT_FALSE(Programs.empty());
  EXPECT_EQ(Programs[0].rfind(L"AnyDesk.exe --install ", 0), 0u) << Programs[0];
  const std::vector<TLogLine> Tail{
      {LogRed, L"diger/ndp461.zip başarısız: diger/ndp461.zip indirilemedi (HTTP 404 Not Found)."},
      {LogRed, L"Kurulum tamamlanamadı: diger/ndp461.zip indirilemedi (HTTP 404 Not Found)."},
      {LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F +
                   L" klasörü silinmedi, tamamlanmayan adımlar: .NET Framework, kısayollar; klasör güncelleme ile "
                   L"tamamlanmalı."},
  };
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  EXPECT_TRUE(Form->GetLastingChange());
  EXPECT_EQ(TMemIniFile(F + L"\\Pelmo60.cfg").ReadString(L"Database", L"DBServer", L""), L"127.0.0.25");
  EXPECT_FALSE(FileExists(F + L"\\" + UnfinishedInstallMark));
  EXPECT_TRUE(HoldsInstallation(F));
}

// A run that fails after it wrote a shortcut takes it back with its folder: the shortcut of an
// earlier installation that it replaced is there again as it was, and no shortcut leads nowhere.
TEST_F(QalInstallWizardStore, AFailureAfterTheShortcutsTakesThemBack) {
  TLoopbackServer Database("127.0.0.27", 5452);
  ASSERT_TRUE(Database.Listening) << "port 5452 of 127.0.0.27 is taken";
  Store.Put(L"Zelkor 5.0.zip", Product50());
  TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");
  WriteText(Desktop.Folder + L"\\Dovrik 9.6.lnk", L"eski kısayol");
  ForceDirectories(Desktop.Folder + L"\\ZelkorPos.lnk");  // the second shortcut cannot be written
  Choose(0, 1, false);
  const String F = Parent() + L"\\Zelkor 5.0";
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerCountdownBox(true), PickServer(L"127.0.0.27"), ChooseSector(1)});
  const String Error = PressMainButton();
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_NE(Error, L"");
  EXPECT_FALSE(DirectoryExists(F));
  EXPECT_EQ(ReadText(Desktop.Folder + L"\\Dovrik 9.6.lnk"), L"eski kısayol");
  EXPECT_FALSE(TRegistry(KEY_READ).KeyExists(L"\\Software\\Zelkor\\Retail"));
  const std::vector<TLogLine> Tail{
      {LogRed, L"Kurulum tamamlanamadı: " + Error},
      {LogWhite, L"Bu kurulumun oluşturduğu " + F + L" klasörü silindi."},
      {LogWhite, L"Kısayol geri alındı: Dovrik 9.6.lnk"},
  };
  const std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  RemoveDir(Desktop.Folder + L"\\ZelkorPos.lnk");
}

// The folder is taken once when the run starts: its group is disabled with the other inputs, and a
// text put into the edit mid-run (as F2 and the browser would) sends no later step elsewhere.
TEST_F(QalInstallWizardStore, FolderChangedDuringTheRunIsNotFollowed) {
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Choose(0, 0, true);
  Tick(Form->chServer, false);
  const String Elsewhere = Work / L"Baska";
  ForceDirectories(Elsewhere);
  Form->txPath->SetText(L"  " + Parent() + L" ");
  std::vector<bool> EnabledDuringRun;
  auto ChangeFolderMidRun = [&](TRunDriver&) {
    if (!Form->GetRunning()) return false;
    for (TControl* C : std::initializer_list<TControl*>{Form->gbKonum, Form->GroupBox2, Form->rgSector, Form->cmdQal,
                                                        Form->cmdVazgec, Form->rgVersiyon})
      EnabledDuringRun.push_back(C->GetEnabled());
    Form->txPath->SetText(Elsewhere);
    return true;
  };
  TRunDriver Boxes({AnswerDialog(mrYes), ChangeFolderMidRun, AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_EQ(EnabledDuringRun, std::vector<bool>(6, false));
  const String F = Parent() + L"\\Zelkor 6.0";
  TMemIniFile Settings(F + L"\\Pelmo60.cfg");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBServer", L""), L"localhost");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBPort", L""), L"5452");
  EXPECT_FALSE(DirectoryExists(Elsewhere + L"\\Zelkor 6.0"));
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 10.1.lnk"), F + L"\\Dovrik101.exe"));
  EXPECT_TRUE(Form->gbKonum->GetEnabled());
}

// A download that fails before anything lasting was done takes the half-made folder away; a
// failure after the database server was set up keeps it and says so.
TEST_F(QalInstallWizardStore, FailureRemovesTheHalfMadeFolderOnlyWhileNothingLastingChanged) {
  const String F = Parent() + L"\\Zelkor 6.0";
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Store.Remove(L"diger/postgresql.zip");
  Choose(0, 0, true);
  {
    TRunDriver Boxes({AnswerDialog(mrYes)});
    EXPECT_EQ(PressMainButton(), L"diger/postgresql.zip indirilemedi (HTTP 404 Not Found).");
    EXPECT_TRUE(Boxes.Finished());
  }
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), 3u);
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - 3, Log.end()),
            (std::vector<TLogLine>{
                {LogRed, L"diger/postgresql.zip başarısız: diger/postgresql.zip indirilemedi (HTTP 404 Not Found)."},
                {LogRed, L"Kurulum tamamlanamadı: diger/postgresql.zip indirilemedi (HTTP 404 Not Found)."},
                {LogWhite, L"Bu kurulumun oluşturduğu " + F + L" klasörü silindi."}}));
  EXPECT_FALSE(DirectoryExists(F));
  EXPECT_TRUE(DirectoryExists(Parent()));
  EXPECT_FALSE(Form->GetLastingChange());
  // The status shows no step of the run that failed.
  EXPECT_EQ(Form->lbStatus->GetCaption(), L"");
  EXPECT_EQ(Form->ProgressBar1->GetPosition(), 0);
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 0);

  // Again with the database server's package, and a desktop where the shortcut cannot be made.
  Form->Memo1->GetLines()->Clear();
  Store.Put(L"diger/postgresql.zip", PostgreSqlPackage());
  ForceDirectories(Desktop.Folder + L"\\Dovrik 10.1.lnk");
  String Error;
  {
    TRunDriver Boxes({AnswerDialog(mrYes)});
    Error = PressMainButton();
    EXPECT_TRUE(Boxes.Finished());
  }
  EXPECT_FALSE(Error.empty());
  Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - 2, Log.end()),
            (std::vector<TLogLine>{{LogRed, L"Kurulum tamamlanamadı: " + Error},
                                   {LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F +
                                                L" klasörü silinmedi, tamamlanmayan adımlar: kısayollar; klasör "
                                                L"güncelleme ile tamamlanmalı."}}));
  EXPECT_TRUE(FileExists(F + L"\\Pelmo60.cfg"));
  EXPECT_FALSE(FileExists(F + L"\\" + UnfinishedInstallMark)) << "a kept folder counts as an installation";
  EXPECT_TRUE(HoldsInstallation(F));
  EXPECT_TRUE(Form->GetLastingChange());
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
}

// A database server that does not start ends the installation without success: the programs that
// failed are named with their codes, nothing that needs the server runs, and the folder stays.
TEST_F(QalInstallWizardStore, DatabaseServerThatDoesNotStartEndsTheInstallation) {
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Store.Put(L"diger/postgresql.zip", PostgreSqlPackage(L"exit=1\r\n"));  // registers no service
  Choose(0, 0, true);
  Tick(Form->chDbDemo, true);
  Form->rgSector->SetItemIndex(0);
  const String F = Parent() + L"\\Zelkor 6.0";

  TRunDriver Boxes({AnswerDialog(mrYes)});
  EXPECT_EQ(PressMainButton(), L"PostgreSQL hizmeti başlatılamadı: Zelkor-PG10");
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_EQ(Boxes.Seen.size(), 1u);  // no success box

  std::vector<String> Programs;
  for (const TJournalLine& L : Journal()) Programs.push_back(L.Program);
  EXPECT_EQ(Programs, (std::vector<String>{L"vcredist_x64.exe", L"initdb.exe", L"pg_ctl.exe"}));
  const std::vector<TLogLine> Tail{
      {LogWhite, L"PostgreSQL hizmeti kuruluyor .."},
      {LogRed, L"pg_ctl başarısız oldu, çıkış kodu: 1"},
      {LogRed, NetStartFailed},
      {LogRed, L"Kurulum tamamlanamadı: PostgreSQL hizmeti başlatılamadı: Zelkor-PG10"},
      {LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F +
                   L" klasörü silinmedi, tamamlanmayan adımlar: veritabanı sunucusu, demo veritabanları: market, "
                   L"lisans hizmeti, kısayollar; klasör güncelleme ile tamamlanmalı."},
  };
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  EXPECT_TRUE(FileExists(F + L"\\Pelmo60.cfg"));
  EXPECT_TRUE(Form->GetLastingChange());
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 0);
  EXPECT_FALSE(FileExists(Desktop.Folder + L"\\Dovrik 10.1.lnk"));
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
}

// A step that ran without doing what it is for keeps the success box away: a demo database that is
// not restored, a REST service that does not run, lets the installation go on, as always, to its
// licence service and shortcuts, and the run then ends in red naming it; its note keeps it for the
// update road, where a new installation sends the operator, and the line after the failure says
// the same, not "clean it by hand".
TEST_F(QalInstallWizardStore, AStepThatDidNotDoItsWorkKeepsTheSuccessBoxAway) {
  TPackage PostgreSql;
  AddStandin(PostgreSql, L"Postgresql/installer/vcredist_x64.exe", Journaled());
  AddStandin(PostgreSql, L"Postgresql/bin/initdb.exe", Journaled(L"data=make\r\n"));
  AddStandin(PostgreSql, L"Postgresql/bin/psql.exe", Journaled());
  AddStandin(PostgreSql, L"Postgresql/bin/pg_restore.exe", Journaled(L"exit=1\r\n"));
  AddStandin(PostgreSql, L"Postgresql/bin/pg_ctl.exe", Journaled(L"service=Zelkor-PG10\r\ndata=need\r\n"));
  Store.Put(L"diger/postgresql.zip", PostgreSql);
  Store.Put(L"Zelkor 6.0.zip", Product60());
  // A REST service that registers itself and does not start.
  TPackage Product = Product50();
  AddStandin(Product, L"HalvexSrv20.exe", Journaled(L"service=Halvex20\r\ndata=need\r\n"));
  Store.Put(L"Zelkor 5.0.zip", Product);
  const struct {
    const char* What;
    bool IsV6;
    String Step, Why;
    std::vector<TRunDriver::TStep> Boxes;  // before the success box that must not come
  } Cases[] = {
      {"a demo database not restored", true, L"demo veritabanları: market", L"pg_restore başarısız oldu, çıkış kodu: 1",
       {AnswerDialog(mrYes)}},
      {"a REST service that does not run", false, L"Halvex hizmeti", L"Halvex20 çalışmıyor",
       {AnswerDialog(mrYes), ChooseSector(0)}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveProductServices({L"Zelkor-PG10", L"zelkor-license-server2", L"Halvex20"});
    Choose(0, 0, C.IsV6);
    Tick(Form->chServer, C.IsV6);
    Tick(Form->chDbDemo, true);
    Form->rgSector->SetItemIndex(0);
    const String F = Parent() + L"\\" + (C.IsV6 ? L"Zelkor 6.0" : L"Zelkor 5.0");
    const String Left = C.Step + L" (" + C.Why + L")";
    // The success box is answered when it comes, so that one that should not come fails at once.
    std::vector<TRunDriver::TStep> Steps = C.Boxes;
    Steps.push_back(AnswerDialog(mrOk));
    TRunDriver Boxes(Steps);
    EXPECT_EQ(PressMainButton(), L"tamamlanmayan adımlar: " + Left);
    EXPECT_EQ(Boxes.Seen.size(), C.Boxes.size());
    EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
    if (C.IsV6) EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 10.1.lnk"), F + L"\\Dovrik101.exe"));
    else EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\ZelkorPos.lnk"), F + L"\\ZelkorPOS.exe"));
    const std::vector<TLogLine> Tail{
        {LogRed, L"Kurulum tamamlanamadı: tamamlanmayan adımlar: " + Left},
        {LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F + L" klasörü silinmedi, tamamlanmayan adımlar: " +
                     C.Step + L"; klasör güncelleme ile tamamlanmalı."},
    };
    std::vector<TLogLine> Log = ColouredLog(Form);
    ASSERT_GE(Log.size(), Tail.size());
    EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
    EXPECT_EQ(InstallationReason(F), L"kurulum sistemde kalıcı değişiklik yapıldıktan sonra yarıda kalmış, "
                                     L"tamamlanmayan adımlar: " + C.Step + L"; klasör güncelleme ile tamamlanmalı");
  }
  TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");
}

// The licence service is said installed only when it runs: one a cut-off run registered from this
// folder (the folder removed by hand since) is started; another installation's is left as it is,
// said so with its folder, and ends the step when it does not run (on the update road, which stopped
// it itself, it is said so too), as does a licence program that registers no service.
TEST_F(QalInstallWizardStore, TheLicenceServiceIsSaidInstalledOnlyWhenItRuns) {
  const String F = Parent() + L"\\Zelkor 6.0", Other = Work / L"Baska\\lisans";
  const String Mine = F + L"\\lisans";
  Choose(0, 0, true);
  // As the licence program registers its service, stopped.
  auto Register = [&](const String& Folder) {
    ForceDirectories(Folder);
    PlaceStandin(Folder, L"license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
    ASSERT_TRUE(Form->RunAndWait(Folder + L"\\license-server.exe", L"/install", 10000, Folder));
    ASSERT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 1);
  };
  const String Left = L", lisans hizmeti kurulumu atlandı, hizmet o kuruluma bırakıldı: " + Other;
  const struct {
    const char* What;
    std::function<void()> Make;
    String Error, Program;  // the error, and the program it names after it
    std::vector<String> Log;
    Integer StateAfter;
    bool Update = false;
  } Cases[] = {
      {"registered from this folder by a cut-off run", [&] { Register(Mine); }, L"", L"",
       {L"Lisans hizmeti kuruluyor ..", L"Yarım kalan lisans hizmeti başlatılıyor: zelkor-license-server2",
        L"Lisans hizmeti kuruldu .."},
       4},
      {"another installation's, stopped", [&] { Register(Other); },
       L"zelkor-license-server2 hizmeti başka bir kuruluma ait ve çalışmıyor: ", Other + L"\\license-server.exe",
       {L"Lisans hizmeti kuruluyor .."}, 1},
      {"another installation's, running",
       [&] {
         Register(Other);
         StartTestService(L"zelkor-license-server2");
       },
       L"", L"", {L"Lisans hizmeti kuruluyor ..", L"zelkor-license-server2 hizmeti başka bir kuruluma ait ve çalışıyor" + Left},
       4},
      {"the update's own, stopped by the update", [&] { Register(Mine); }, L"", L"",
       {L"Lisans hizmeti kuruluyor ..", L"Lisans hizmeti kuruldu .."}, 1, true},
      {"another installation's, stopped by the update", [&] { Register(Other); }, L"", L"",
       {L"Lisans hizmeti kuruluyor ..", L"zelkor-license-server2 hizmeti başka bir kuruluma ait" + Left}, 1, true},
      {"a licence program that registers no service",
       [&] {
         ForceDirectories(Mine);
         PlaceStandin(Mine, L"license-server.exe", Journaled());
       },
       L"Lisans hizmeti başlatılamadı: zelkor-license-server2", L"", {L"Lisans hizmeti kuruluyor .."}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveService(L"zelkor-license-server2");
    RemoveTree(F);
    RemoveTree(Work / L"Baska");
    C.Make();
    const String Command = ServiceValue(L"zelkor-license-server2", L"ImagePath");
    Form->Memo1->GetLines()->Clear();
    Form->rgKurulumTipi->SetItemIndex(C.Update ? 1 : 0);
    Form->txPath->SetText(C.Update ? F : Parent());
    DeleteFileW((Com.Folder + L"\\calls.log").c_str());
    String Raised;
    try {
      Form->InstallLicenseService();
    } catch (const Exception& E) {
      Raised = E.Message();
    }
    EXPECT_EQ(Raised.substr(0, C.Error.size()), C.Error);
    EXPECT_TRUE(SameFileName(Raised.substr(C.Error.size()), C.Program)) << UTF8Encode(Raised);
    EXPECT_EQ(LogLines(Form), C.Log);
    EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), C.StateAfter);
    // Another installation's service is neither changed nor given a firewall rule by this one.
    EXPECT_EQ(ServiceValue(L"zelkor-license-server2", L"ImagePath"), Command);
    if (C.Log.size() == 2 && C.Log[1].find(Left) != String::npos)
      EXPECT_EQ(Com.FirewallCalls(), std::vector<String>{});
    else if (C.Error.empty())
      EXPECT_EQ(Com.FirewallCalls(), std::vector<String>{FirewallRule(L"ZELKOR-LICENSE-SERVICE", 7820)});
  }
  Form->rgKurulumTipi->SetItemIndex(0);
  Form->txPath->SetText(Parent());
  RemoveTree(Work / L"Baska");
}

// A new installation beside another installation whose licence service runs: that service is left
// to it, unchanged, and the log says so with its folder, not that this run installed it; the run
// ends with its success box, as beside another installation's running database server.
TEST_F(QalInstallWizardStore, AnotherInstallationsRunningLicenceServiceIsLeftToIt) {
  Store.Put(L"Zelkor 6.0.zip", Product60());
  const String Other = Work / L"Baska\\Zelkor 6.0\\lisans";
  ForceDirectories(Other);
  PlaceStandin(Other, L"license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
  ASSERT_TRUE(Form->RunAndWait(Other + L"\\license-server.exe", L"/install", 10000, Other));
  StartTestService(L"zelkor-license-server2");
  const String Command = ServiceValue(L"zelkor-license-server2", L"ImagePath");
  DeleteFileW(JournalFile.c_str());
  Choose(0, 0, true);
  Tick(Form->chServer, false);

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 2u);
  EXPECT_EQ(Boxes.Seen[1], String(QalTitle) + L": Kurulumu Tamamlandı...");
  EXPECT_EQ(Journal().size(), 0u) << "nothing of the licence service ran";
  EXPECT_EQ(ServiceValue(L"zelkor-license-server2", L"ImagePath"), Command);
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
  const std::vector<TLogLine> Licence{
      {LogWhite, L"Lisans hizmeti kuruluyor .."},
      {LogWhite, L"zelkor-license-server2 hizmeti başka bir kuruluma ait ve çalışıyor, lisans hizmeti kurulumu "
                 L"atlandı, hizmet o kuruluma bırakıldı: " + Other},
  };
  const std::vector<TLogLine> Log = ColouredLog(Form);
  EXPECT_NE(std::search(Log.begin(), Log.end(), Licence.begin(), Licence.end()), Log.end()) << testing::PrintToString(Log);
  for (const TLogLine& L : Log) {
    EXPECT_NE(L.Text, L"Lisans hizmeti kuruldu ..");
    EXPECT_NE(L.Color, LogRed) << L.Text;
  }
  RemoveTree(Work / L"Baska");
}

// A run cut off while "pg_ctl register" ran left the database service registered from its folder,
// stopped, and the folder was then deleted by hand. The next installation there completes the
// service (its data folder, its start, the role) and says so, rather than passing it by.
TEST_F(QalInstallWizardStore, ADatabaseServiceLeftByARunCutWhileRegisteringIsCompleted) {
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Store.Put(L"diger/postgresql.zip", PostgreSqlPackage());
  const String F = Parent() + L"\\Zelkor 6.0";
  const String Bin = F + L"\\Postgresql\\bin\\";
  ForceDirectories(Bin);
  PlaceStandin(Bin, L"pg_ctl.exe", Journaled(L"service=Zelkor-PG10\r\ndata=need\r\n"));
  ASSERT_TRUE(Form->RunAndWait(L"pg_ctl", L"register -N \"Zelkor-PG10\" -D \"" + F + L"\\Postgresql\\data\" -w", 0, Bin));
  ASSERT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 1);
  RemoveTree(F);
  DeleteFileW(JournalFile.c_str());
  Choose(0, 0, true);
  Tick(Form->chDbDemo, true);
  Form->rgSector->SetItemIndex(0);

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 2u);
  EXPECT_EQ(Boxes.Seen[1], String(QalTitle) + L": Kurulumu Tamamlandı...");
  std::vector<String> Programs;
  for (const TJournalLine& L : Journal()) Programs.push_back(L.Program.substr(0, L.Program.find(L'|')));
  EXPECT_EQ(Programs, (std::vector<String>{L"vcredist_x64.exe", L"initdb.exe", L"service start Zelkor-PG10", L"psql.exe",
                                           L"psql.exe", L"pg_restore.exe", L"psql.exe", L"pg_restore.exe",
                                           L"license-server.exe", L"service installed zelkor-license-server2",
                                           L"service start zelkor-license-server2"}));
  const std::vector<TLogLine> DatabaseServer{
      {LogWhite, L"PostgreSQL hizmeti kuruluyor .."},
      {LogWhite, L"Yarım kalan PostgreSQL kurulumu tamamlanıyor: Zelkor-PG10"},
      {LogGreen, L"PostgreSQL hizmeti kuruldu .."},
  };
  const std::vector<TLogLine> Log = ColouredLog(Form);
  EXPECT_NE(std::search(Log.begin(), Log.end(), DatabaseServer.begin(), DatabaseServer.end()), Log.end());
  for (const TLogLine& L : Log) EXPECT_NE(L.Color, LogRed) << L.Text;
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
  EXPECT_TRUE(FileExists(F + L"\\Postgresql\\data\\PG_VERSION"));
}

// On a 32-bit system the operator is asked first, and the database server is never downloaded;
// a demo box without a sector makes no demo databases, and a remote-desktop package that cannot
// be had is skipped.
TEST_F(QalInstallWizardStore, ThirtyTwoBitSystemGoesOnWithoutTheDatabaseServer) {
  QalArchitecture = [] { return TOSVersion::arIntelX86; };
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Store.Put(L"diger/postgresql.zip", PostgreSqlPackage());
  Store.Remove(L"AnyDesk.zip");
  Choose(0, 0, true);
  Tick(Form->chDbDemo, true);
  Form->rgSector->SetItemIndex(-1);
  Tick(Form->chAnyDesk, true);
  ASSERT_TRUE(Form->chServer->GetChecked());

  // No: nothing happens.
  {
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrNo)});
    EXPECT_EQ(PressMainButton(), L"");
    EXPECT_TRUE(Boxes.Finished());
    EXPECT_EQ(Boxes.Seen[1], MsgDlgTypeCaption(mtConfirmation) + L": İşletim sistemi mimarisi 32 bit olduğundan dolayı veritabanı sunucusu "
                             L"kurulmayacak\rDevam etmek istiyor musunuz?");
  }
  EXPECT_TRUE(Store.Requests().empty());
  EXPECT_FALSE(DirectoryExists(Parent() + L"\\Zelkor 6.0"));

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_EQ(Store.Requests(), (std::vector<String>{L"Zelkor 6.0.zip", L"AnyDesk.zip"}));
  std::vector<TLogLine> Log = ColouredLog(Form);
  const std::vector<TLogLine> Tail{
      {LogGreen, L"Güvenlik Duvarına Portlar Eklendi .."},
      {LogWhite, L"Lisans hizmeti kuruluyor .."},
      {LogGreen, L"Lisans hizmeti kuruldu .."},
      {LogWhite, L"AnyDesk.zip indiriliyor..."},
      {LogRed, L"AnyDesk.zip başarısız: AnyDesk.zip indirilemedi (HTTP 404 Not Found)."},
      {LogRed, L"AnyDesk kurulumu atlandı: AnyDesk.zip indirilemedi (HTTP 404 Not Found)."},
      {LogWhite, L"Kurulumu Tamamlandı..."},
  };
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 0);
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
}

// A client of 5.0: the server it finds on the database port, the settings file, the sector form
// with its shortcuts.
TEST_F(QalInstallWizardStore, ClientInstallationOfVersion50) {
  TLoopbackServer Database("127.0.0.23", 5452);
  ASSERT_TRUE(Database.Listening) << "port 5452 of 127.0.0.23 is taken";
  Store.Put(L"Zelkor 5.0.zip", Product50());
  Choose(0, 1, false);
  EXPECT_FALSE(Form->chServer->GetChecked());
  EXPECT_FALSE(Form->chDbDemo->GetEnabled());
  const String F = Parent() + L"\\Zelkor 5.0";

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerCountdownBox(true), PickServer(L"127.0.0.23"), ChooseSector(1),
                    AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 5u);
  EXPECT_EQ(Boxes.Seen[1], L"Uyarı: İstemci kurulumuna başlamadan önce sunucu kurulumunun tamamlandığından ve "
                           L"veritabanı sunucusunun çalışır halde olduğundan<br>emin olunuz, şimdi istemci kurulumuna "
                           L"devam etmek istiyor musunuz?");
  EXPECT_NE(Boxes.Seen[2].find(L"127.0.0.23"), String::npos) << Boxes.Seen[2];
  EXPECT_EQ(Store.Requests(), std::vector<String>{L"Zelkor 5.0.zip"});

  TMemIniFile Settings(F + L"\\Korvit.ini");
  EXPECT_EQ(Settings.ReadString(L"Zelkor50", L"Server", L""), L"127.0.0.23");
  EXPECT_EQ(Settings.ReadString(L"Zelkor50", L"Port", L""), L"5452");
  EXPECT_EQ(Settings.ReadString(L"Zelkor50", L"Database", L""), L"zelkor5");
  EXPECT_FALSE(Settings.SectionExists(L"DemoData"));

  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 9.6.lnk"), F + L"\\Dovrik96.exe"));
  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\ZelkorPos.lnk"), F + L"\\ZelkorPOS.exe"));
  TRegistry Retail;
  ASSERT_TRUE(Retail.OpenKeyReadOnly(L"\\Software\\Zelkor\\Retail"));
  EXPECT_EQ(Retail.ReadInteger(L"PosType"), 2);
  Retail.CloseKey();
  TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");

  EXPECT_EQ(ColouredLog(Form), (std::vector<TLogLine>{{LogWhite, L"İstemci kurulum işlemleri başladı..."},
                                                      {LogWhite, L"Zelkor 5.0.zip indiriliyor..."},
                                                      {LogGreen, L"Zelkor 5.0.zip indirme tamamlandı..."},
                                                      {LogWhite, L"Zelkor 5.0.zip genişletiliyor..."},
                                                      {LogGreen, L"Zelkor 5.0.zip genişletildi..."},
                                                      {LogWhite, L"Korvit.ini: veritabanı sunucusu 127.0.0.23, port 5452"},
                                                      {LogGreen, L"Kısayollar oluşturuldu.."},
                                                      {LogWhite, L"Kurulumu Tamamlandı..."}}));
  // A client changes no service and opens no port.
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(Com.FirewallCalls().empty());
  EXPECT_FALSE(Form->GetLastingChange());

  // The picker and its address form are gone with the run: the writer can ask again, and a
  // cancelled search leaves the server as it was and writes the port.
  EXPECT_EQ(Application->FindComponent(L"frmSunucu"), nullptr);
  Tick(Form->chDbDemo, true);
  TRunDriver Again({[](TRunDriver&) {
    auto* Picker = ShownForm<TfrmSunucu>();
    if (!Picker || !Picker->cmdVazgec->GetEnabled()) return false;
    Picker->cmdVazgec->Click();
    return true;
  }});
  // (In a run's own folder, whose package's settings file names a server.)
  const String Other = Work / L"Ikinci";
  ForceDirectories(Other);
  Form->txPath->SetText(Other);
  TPackage Package;
  AddFile(Package, L"Korvit.ini", L"[Zelkor50]\r\nServer=eski\r\n");
  Store.Put(L"Zelkor 5.0.zip", Package);
  Form->StartProductFolder(Other + L"\\Zelkor 5.0", L"Zelkor 5.0");
  Form->DownloadAndExtract(Other + L"\\Zelkor 5.0", true, L"Zelkor 5.0.zip");
  Form->Memo1->GetLines()->Clear();
  Form->WriteKorvitIni();
  EXPECT_TRUE(Again.Finished());
  // The log says that no server was written.
  EXPECT_EQ(ColouredLog(Form), (std::vector<TLogLine>{
                                   {LogRed, L"Korvit.ini: veritabanı sunucusu seçilmedi, dosyaya sunucu adresi yazılmadı."}}));
  TMemIniFile After(Other + L"\\Zelkor 5.0\\Korvit.ini");
  EXPECT_EQ(After.ReadString(L"Zelkor50", L"Server", L""), L"eski");
  EXPECT_EQ(After.ReadString(L"Zelkor50", L"Port", L""), L"5452");
  EXPECT_EQ(After.ReadString(L"DemoData", L"Active", L""), L"1");
}

// A client of 6.0: the countdown question, the server found on the database port in the settings
// file (its other keys kept), the shortcut; no service, no port.
TEST_F(QalInstallWizardStore, ClientInstallationOfVersion60) {
  TLoopbackServer Database("127.0.0.24", 5452);
  ASSERT_TRUE(Database.Listening) << "port 5452 of 127.0.0.24 is taken";
  Store.Put(L"Zelkor 6.0.zip", Product60());
  Choose(0, 1, true);
  EXPECT_FALSE(Form->chServer->GetChecked());
  const String F = Parent() + L"\\Zelkor 6.0";
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerCountdownBox(true), PickServer(L"127.0.0.24"), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  EXPECT_EQ(Store.Requests(), std::vector<String>{L"Zelkor 6.0.zip"});
  TMemIniFile Settings(F + L"\\Pelmo60.cfg");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBServer", L""), L"127.0.0.24");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBPort", L""), L"5452");
  EXPECT_EQ(Settings.ReadString(L"Database", L"DBName", L""), L"zelkor6");
  EXPECT_EQ(Settings.ReadString(L"Genel", L"Dil", L""), L"tr");
  EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Dovrik 10.1.lnk"), F + L"\\Dovrik101.exe"));
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(Com.FirewallCalls().empty());
  EXPECT_EQ(ColouredLog(Form), (std::vector<TLogLine>{{LogWhite, L"İstemci kurulum işlemleri başladı..."},
                                                      {LogWhite, L"Zelkor 6.0.zip indiriliyor..."},
                                                      {LogGreen, L"Zelkor 6.0.zip indirme tamamlandı..."},
                                                      {LogWhite, L"Zelkor 6.0.zip genişletiliyor..."},
                                                      {LogGreen, L"Zelkor 6.0.zip genişletildi..."},
                                                      {LogWhite, L"Pelmo60.cfg: veritabanı sunucusu 127.0.0.24, port 5452"},
                                                      {LogWhite, L"Kurulumu Tamamlandı..."}}));
  EXPECT_FALSE(Form->GetVisible());
}

// The .NET installer lands in the product folder, the run's own (a file of that name in the
// operator's folder above it stays as it is), and is started directly, hidden, there, and not
// waited for; one that cannot start is said in red.
TEST_F(QalInstallWizardStore, DotNetInstallerStartsDirectlyInItsFolder) {
  const String P = Work / L"Program (x86) & Co";
  const String F = P + L"\\Zelkor 6.0";
  ForceDirectories(P);
  WriteText(P + L"\\ndp461.exe", L"kullanıcının dosyası");
  Form->txPath->SetText(P);
  Form->rgVersiyon->SetItemIndex(1);
  TPackage Installer;
  AddStandin(Installer, L"ndp461.exe", Journaled());
  Store.Put(L"diger/ndp461.zip", Installer);
  Form->InstallDotNetFramework();
  for (int Try = 0; Try < 500 && Journal().empty(); ++Try) Sleep(20);
  std::vector<TJournalLine> Ran = Journal();
  ASSERT_EQ(Ran.size(), 1u);
  EXPECT_EQ(Ran[0].Program, L"ndp461.exe");
  EXPECT_TRUE(SameFileName(IncludeTrailingPathDelimiter(Ran[0].Folder), F + L"\\")) << Ran[0].Folder;
  EXPECT_EQ(Ran[0].Arguments, L"/passive /showrmui /norestart");
  EXPECT_EQ(ReadText(P + L"\\ndp461.exe"), L"kullanıcının dosyası");
  EXPECT_EQ(ColouredLog(Form), (std::vector<TLogLine>{{LogWhite, L"diger/ndp461.zip indiriliyor..."},
                                                      {LogGreen, L"diger/ndp461.zip indirme tamamlandı..."},
                                                      {LogWhite, L"diger/ndp461.zip genişletiliyor..."},
                                                      {LogGreen, L"diger/ndp461.zip genişletildi..."},
                                                      {LogWhite, L"NetFramework kuruluyor .."},
                                                      {LogGreen, L"NetFramework kuruldu .."}}));

  // A package without the installer.
  for (int Try = 0; Try < 250 && FileExists(F + L"\\ndp461.exe") && !DeleteFile(F + L"\\ndp461.exe"); ++Try) Sleep(20);
  TPackage Other;
  AddFile(Other, L"Beni Oku.txt", L"ndp461");
  Store.Put(L"diger/ndp461.zip", Other);
  Form->Memo1->GetLines()->Clear();
  Form->InstallDotNetFramework();
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.back(), (TLogLine{LogRed, L"NetFramework kurulamadı: " + TurkishReason(L"bulunamadı", ERROR_FILE_NOT_FOUND)}));
}

// ---- Steps on their own ----------------------------------------------------------------------

using QalRestService = TMainFormTest;

// A new 5.0 installation's REST service is its product folder's, also below a folder of the product
// folder's own name: installed from there when it is missing, its path brought there when it is
// installed.
TEST_F(QalRestService, IsTheProductFoldersBelowAFolderOfItsName) {
  TScratchFolder Root(L"rest-service");
  const String Parent = Root / L"Zelkor 5.0", F = Parent + L"\\Zelkor 5.0";
  ForceDirectories(F);
  const String Program = PlaceStandin(F, L"HalvexSrv20.exe", L"service=Halvex20\r\n");
  Form->rgKurulumTipi->SetItemIndex(0);
  Form->rgVersiyon->SetItemIndex(0);
  Form->txPath->SetText(Parent);
  RemoveService(L"Halvex20");
  for (const char* What : {"not installed", "installed"}) {
    SCOPED_TRACE(What);
    Form->Memo1->GetLines()->Clear();
    Form->SetupHalvex(true);
    for (const TLogLine& L : ColouredLog(Form)) EXPECT_NE(L.Color, LogRed) << L.Text;
    EXPECT_EQ(GetServiceState(L"", L"Halvex20"), 4);
    EXPECT_TRUE(SameFileName(StringReplace(ServiceValue(L"Halvex20", L"ImagePath"), L"\"", L"", {rfReplaceAll}), Program))
        << UTF8Encode(ServiceValue(L"Halvex20", L"ImagePath"));
    AskToStop(L"Halvex20");
    for (int Try = 0; Try < 1500 && GetServiceState(L"", L"Halvex20") != SERVICE_STOPPED; ++Try) Sleep(20);
  }
  RemoveService(L"Halvex20");
}

// Another installation's REST service is that one's: a new installation leaves it as it is and
// says so with its folder (in red when it does not run, which keeps the run's success box away);
// the update brings it to the folder it updates.
TEST_F(QalRestService, AnotherInstallationsIsLeftToItByANewInstallation) {
  TScratchFolder Root(L"rest-other");
  const String Parent = Root / L"Magaza", F = Parent + L"\\Zelkor 5.0", Other = Root / L"Baska\\Zelkor 5.0";
  ForceDirectories(F);
  ForceDirectories(Other);
  const String Mine = PlaceStandin(F, L"HalvexSrv20.exe", L"service=Halvex20\r\n");
  const String Theirs = PlaceStandin(Other, L"HalvexSrv20.exe", L"service=Halvex20\r\n");
  const String Left = L", Halvex hizmeti kurulumu atlandı, hizmet o kuruluma bırakıldı: " + Other;
  const struct {
    const char* What;
    bool Running, Update;
    std::vector<TLogLine> Log;
    String ProgramAfter;
  } Cases[] = {
      {"running, a new installation", true, false, {{LogWhite, L"Halvex20 hizmeti başka bir kuruluma ait ve çalışıyor" + Left}},
       Theirs},
      {"stopped, a new installation", false, false, {{LogRed, L"Halvex20 hizmeti başka bir kuruluma ait ve çalışmıyor" + Left}},
       Theirs},
      {"stopped, the update", false, true,
       {{LogWhite, L"Halvex hizmeti yolu güncelleniyor .."}, {LogGreen, L"Halvex hizmeti yolu güncellendi .."}}, Mine},
  };
  Form->rgVersiyon->SetItemIndex(0);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveService(L"Halvex20");
    ASSERT_TRUE(Form->RunAndWait(Theirs, L"/install", 10000, Other));
    if (C.Running) StartTestService(L"Halvex20");
    Form->rgKurulumTipi->SetItemIndex(C.Update ? 1 : 0);
    Form->txPath->SetText(C.Update ? F : Parent);
    Form->Memo1->GetLines()->Clear();
    Form->SetupHalvex(!C.Update);
    EXPECT_EQ(ColouredLog(Form), C.Log);
    EXPECT_TRUE(SameFileName(StringReplace(ServiceValue(L"Halvex20", L"ImagePath"), L"\"", L"", {rfReplaceAll}),
                             C.ProgramAfter))
        << UTF8Encode(ServiceValue(L"Halvex20", L"ImagePath"));
    EXPECT_EQ(GetServiceState(L"", L"Halvex20") == SERVICE_RUNNING, C.Running || C.Update);
  }
  RemoveService(L"Halvex20");
}

// The database server's programs as stand-ins in a product folder of 6.0, noting their command
// lines in one journal; the database service removed before and after.
class QalInstallSteps : public TMainFormTest {
 protected:
  void SetUp() override {
    TMainFormTest::SetUp();
    RemoveService(L"Zelkor-PG10");
    Form->txPath->SetText(Parent.Path());
    Form->rgVersiyon->SetItemIndex(1);
  }
  void TearDown() override {
    RemoveService(L"Zelkor-PG10");
    TMainFormTest::TearDown();
  }
  // Each program with its settings; Override gives other settings, or null to leave a program out.
  void PlacePostgreSql(const std::map<String, const wchar_t*>& Override = {}) {
    const std::pair<const wchar_t*, const wchar_t*> Tools[] = {{L"vcredist_x64", L""},
                                                               {L"initdb", L""},
                                                               {L"pg_ctl", L"service=Zelkor-PG10\r\n"},
                                                               {L"psql", L""},
                                                               {L"pg_restore", L""}};
    for (auto [Tool, Settings] : Tools) {
      if (auto O = Override.find(Tool); O != Override.end()) Settings = O->second;
      if (!Settings) continue;
      const String Folder = String(Tool) == L"vcredist_x64" ? F + L"\\PostgreSql\\installer" : Bin;
      ForceDirectories(Folder);
      PlaceStandin(Folder, String(Tool) + L".exe", L"journal=" + JournalFile + L"\r\n" + Settings);
    }
  }
  // The journal's lines, a service's without its program's path.
  std::vector<String> Ran() const {
    std::vector<String> Result;
    for (const TJournalLine& L : ReadJournal(JournalFile)) Result.push_back(L.Program.substr(0, L.Program.find(L'|')));
    return Result;
  }
  String RunError(const std::function<void()>& Step) {
    try {
      Step();
    } catch (const Exception& E) {
      return E.Message();
    }
    return String();
  }

  TScratchFolder Parent{L"steps"};
  const String F = Parent / L"Zelkor 6.0";
  const String Bin = F + L"\\Postgresql\\bin";
  const String JournalFile = Parent / L"journal.txt";
};

using QalOutsideChanges = TMainFormTest;

// The rollback takes back a shortcut or a registry value only while it holds what the run wrote:
// one the run replaced is put back, one the run made goes, one changed since stays as it is.
TEST_F(QalOutsideChanges, TheRollbackTakesBackOnlyWhatTheRunWrote) {
  TTestDesktop Desktop;
  TScratchFolder Target(L"outside");
  const String Program = Target / L"Dovrik96.exe";
  auto Retail = [](const wchar_t* Name) -> Integer {
    TRegistry R(KEY_READ);
    if (!R.OpenKeyReadOnly(L"\\Software\\Zelkor\\Retail") || !R.ValueExists(Name)) return -1;
    return R.ReadInteger(Name);
  };
  for (bool ChangedSince : {false, true}) {
    SCOPED_TRACE(ChangedSince ? "changed since" : "as the run left them");
    Desktop.Clear();
    TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");
    WriteText(Desktop.Folder + L"\\Eski.lnk", L"eski kısayol");
    Form->WriteShortcut(Program, L"Yeni.lnk");
    Form->WriteShortcut(Program, L"Eski.lnk");
    Form->WriteSector(1);
    EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Yeni.lnk"), Program));
    EXPECT_TRUE(SameFileName(LinkTarget(Desktop.Folder + L"\\Eski.lnk"), Program));
    EXPECT_EQ(Retail(L"PosType"), 2);
    if (ChangedSince) {
      WriteText(Desktop.Folder + L"\\Yeni.lnk", L"kullanıcının kısayolu");
      TRegistry R;
      ASSERT_TRUE(R.OpenKey(L"\\Software\\Zelkor\\Retail", false));
      R.WriteInteger(L"PosType", 5);
    }
    Form->UndoOutsideChanges();
    EXPECT_EQ(ReadText(Desktop.Folder + L"\\Eski.lnk"), L"eski kısayol");
    EXPECT_EQ(FileExists(Desktop.Folder + L"\\Yeni.lnk"), ChangedSince);
    if (ChangedSince) {
      EXPECT_EQ(ReadText(Desktop.Folder + L"\\Yeni.lnk"), L"kullanıcının kısayolu");
    }
    EXPECT_EQ(Retail(L"PosDefault"), -1);
    EXPECT_EQ(Retail(L"PosType"), ChangedSince ? 5 : -1);
    EXPECT_EQ(TRegistry(KEY_READ).KeyExists(L"\\Software\\Zelkor\\Retail"), ChangedSince);
  }
  // A value that was there before the run is put back.
  TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");
  {
    TRegistry R;
    ASSERT_TRUE(R.OpenKey(L"\\Software\\Zelkor\\Retail", true));
    R.WriteInteger(L"PosType", 7);
  }
  Form->WriteSector(0);
  EXPECT_EQ(Retail(L"PosType"), 1);
  Form->UndoOutsideChanges();
  EXPECT_EQ(Retail(L"PosType"), 7);
  EXPECT_EQ(Retail(L"PosDefault"), -1);
  TRegistry().DeleteKey(L"\\Software\\Zelkor\\Retail");
}

// A program of the database server's set-up that ends with a code other than 0 is named in red
// with its code, and the set-up is not reported as done; once the service was to be started, a
// service that does not run ends the installation, and so does a superuser role the server, asked
// after its creation failed, does not have.
TEST_F(QalInstallSteps, DatabaseServerProgramsThatFailAreNamedWithTheirCodes) {
  const std::vector<String> All{L"vcredist_x64.exe", L"initdb.exe",  L"pg_ctl.exe", L"service installed Zelkor-PG10",
                                L"service start Zelkor-PG10", L"psql.exe"};
  const struct {
    const char* What;
    std::map<String, const wchar_t*> Override;
    std::vector<String> Ran, Log;
    const wchar_t* Error;
  } Cases[] = {
      {"the runtime is there already",
       {{L"vcredist_x64", L"exit=1638"}},
       All,
       {L"PostgreSQL hizmeti kuruluyor ..", L"PostgreSQL hizmeti kuruldu .."},
       L""},
      {"the runtime, the data folder and the role fail, the service runs",
       {{L"vcredist_x64", L"exit=1603"}, {L"initdb", L"exit=1"}, {L"psql", L"exit=2"}},
       {L"vcredist_x64.exe", L"initdb.exe", L"pg_ctl.exe", L"service installed Zelkor-PG10", L"service start Zelkor-PG10",
        L"psql.exe", L"psql.exe"},
       {L"PostgreSQL hizmeti kuruluyor ..", L"vcredist_x64 başarısız oldu, çıkış kodu: 1603",
        L"initdb başarısız oldu, çıkış kodu: 1", L"psql başarısız oldu, çıkış kodu: 2"},
       L"PostgreSQL süper kullanıcı rolü oluşturulamadı: postgres"},
      {"no service is registered",
       {{L"pg_ctl", L"exit=1"}},
       {L"vcredist_x64.exe", L"initdb.exe", L"pg_ctl.exe"},
       {L"PostgreSQL hizmeti kuruluyor ..", L"pg_ctl başarısız oldu, çıkış kodu: 1", NetStartFailed},
       L"PostgreSQL hizmeti başlatılamadı: Zelkor-PG10"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveService(L"Zelkor-PG10");
    RemoveTree(F);
    DeleteFileW(JournalFile.c_str());
    Form->Memo1->GetLines()->Clear();
    PlacePostgreSql(C.Override);
    EXPECT_EQ(RunError([&] { Form->InstallPostgreSql(); }), C.Error);
    EXPECT_EQ(Ran(), C.Ran);
    EXPECT_EQ(LogLines(Form), C.Log);
  }
}

// A database service that is there already: completed when a cut-off run registered it from this
// folder, however its command line spells the folder ("/", short names, letter case); another
// installation's is used as it is when it runs and ends the installation when it does not, and is
// never changed or started.
TEST_F(QalInstallSteps, AnExistingDatabaseServiceIsCompletedOnlyWhenItIsThisFolders) {
  const String Other = Parent / L"Baska\\Zelkor 6.0\\Postgresql";
  const String Short = [&] {
    ForceDirectories(Bin);
    wchar_t Buffer[MAX_PATH] = {};
    GetShortPathNameW((F + L"\\Postgresql").c_str(), Buffer, MAX_PATH);
    return String(Buffer);
  }();
  ASSERT_FALSE(SameFileName(Short, F + L"\\Postgresql")) << "no short name: " << Short;
  auto Slashed = [](String Path) {
    for (wchar_t& C : Path)
      if (C == L'\\') C = L'/';
    return Path;
  };
  const String Mine = F + L"\\Postgresql";
  enum TData { NoData, WholeData, HalfData };
  const String Completing = L"Yarım kalan PostgreSQL kurulumu tamamlanıyor: Zelkor-PG10";
  const struct {
    const char* What;
    String Program, Data;  // as the service's command line spells them
    TData Made;            // this folder's data folder
    bool Running;
    std::vector<String> Ran, Log;
    String Error;
    Integer StateAfter;
  } Cases[] = {
      {"this folder's, spelled with \"/\", the folder made anew",
       Slashed(Mine) + L"/bin/pg_ctl.exe", Slashed(Mine) + L"/data", NoData, false,
       {L"vcredist_x64.exe", L"initdb.exe", L"service start Zelkor-PG10", L"psql.exe"},
       {L"PostgreSQL hizmeti kuruluyor ..", Completing, L"PostgreSQL hizmeti kuruldu .."}, L"", 4},
      {"this folder's by its short names, its data folder whole",
       Short + L"\\bin\\PG_CTL.EXE", Short + L"\\data", WholeData, false,
       {L"vcredist_x64.exe", L"service start Zelkor-PG10", L"psql.exe"},
       {L"PostgreSQL hizmeti kuruluyor ..", Completing, L"PostgreSQL hizmeti kuruldu .."}, L"", 4},
      {"this folder's, its data folder half made",
       Mine + L"\\bin\\pg_ctl.exe", Mine + L"\\data", HalfData, false,
       {L"vcredist_x64.exe", L"service failed Zelkor-PG10"},
       {L"PostgreSQL hizmeti kuruluyor ..", Completing, L"*"}, L"PostgreSQL hizmeti başlatılamadı: Zelkor-PG10", 1},
      {"another installation's, running",
       Other + L"\\bin\\pg_ctl.exe", Other + L"\\data", NoData, true,
       {},
       {L"Zelkor-PG10 hizmeti başka bir kuruluma ait ve çalışıyor, PostgreSQL kurulumu atlandı: " + Other +
        L"\\bin\\pg_ctl.exe"}, L"", 4},
      {"another installation's, stopped",
       Other + L"\\bin\\pg_ctl.exe", Other + L"\\data", NoData, false,
       {}, {}, L"Zelkor-PG10 hizmeti başka bir kuruluma ait ve çalışmıyor: " + Other + L"\\bin\\pg_ctl.exe", 1},
      {"this folder's program on another data folder",
       Mine + L"\\bin\\pg_ctl.exe", Other + L"\\data", WholeData, false,
       {}, {}, L"Zelkor-PG10 hizmeti başka bir kuruluma ait ve çalışmıyor: " + Mine + L"\\bin\\pg_ctl.exe", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveService(L"Zelkor-PG10");
    RemoveTree(F);
    RemoveTree(Parent / L"Baska");
    PlacePostgreSql({{L"initdb", L"data=make\r\n"}, {L"pg_ctl", L"service=Zelkor-PG10\r\ndata=need\r\n"}});
    ForceDirectories(Other + L"\\bin");
    PlaceStandin(Other + L"\\bin", L"pg_ctl.exe", L"journal=" + JournalFile + L"\r\nservice=Zelkor-PG10\r\ndata=need\r\n");
    ForceDirectories(Other + L"\\data");
    WriteText(Other + L"\\data\\PG_VERSION", L"10");
    if (C.Made == WholeData) {
      ForceDirectories(Mine + L"\\data");
      WriteText(Mine + L"\\data\\PG_VERSION", L"10");
    } else if (C.Made == HalfData) {
      ForceDirectories(Mine + L"\\data\\base\\1");
      WriteText(Mine + L"\\data\\base\\1\\1259", L"yarım");
    }
    const String Command = L"\"" + C.Program + L"\" runservice -N \"Zelkor-PG10\" -D \"" + C.Data + L"\" -w";
    {
      SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
      SC_HANDLE Service = CreateServiceW(Manager, L"Zelkor-PG10", L"Zelkor-PG10", SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                         Command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(Service, nullptr);
      CloseServiceHandle(Service);
      CloseServiceHandle(Manager);
    }
    if (C.Running) StartTestService(L"Zelkor-PG10");
    DeleteFileW(JournalFile.c_str());
    Form->Memo1->GetLines()->Clear();
    EXPECT_EQ(RunError([&] { Form->InstallPostgreSql(); }), C.Error);
    EXPECT_EQ(Ran(), C.Ran);
    const std::vector<String> Log = LogLines(Form);
    ASSERT_EQ(Log.size(), C.Log.size()) << testing::PrintToString(Log);
    for (size_t I = 0; I < Log.size(); ++I)
      if (C.Log[I] != L"*") {
        EXPECT_EQ(Log[I], C.Log[I]);  // "*": the system's "net" failing, in its words
      }
    EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), C.StateAfter);
    // No service is registered anew, none changed; only one completed gets its names.
    EXPECT_EQ(ServiceValue(L"Zelkor-PG10", L"ImagePath"), Command);
    EXPECT_EQ(ServiceValue(L"Zelkor-PG10", L"DisplayName") == L"Zelkor PostgreSQL veritabanı Sunucusu",
              C.StateAfter == 4 && !C.Running);
  }
  RemoveTree(Parent / L"Baska");
}

// A demo database's program that fails ends the demo data with the step's red line naming it;
// the installation goes on.
TEST_F(QalInstallSteps, ADemoDatabaseProgramThatFailsEndsTheDemoData) {
  for (const wchar_t* Backup : {L"zelkor6_001.backup", L"zelkor6_sistem.backup"}) {
    ForceDirectories(F + L"\\demodata\\market");
    WriteText(F + L"\\demodata\\market\\" + Backup, L"yedek");
  }
  Form->chDbDemo->SetChecked(true);
  Form->rgSector->SetItemIndex(0);
  const String Create = L"-p 5452 -d postgres -c \"CREATE DATABASE zelkor6_001 WITH OWNER = postgres ENCODING = 'UTF8';\"";
  const struct {
    const char* What;
    std::map<String, const wchar_t*> Override;
    std::vector<String> Ran, Log;
  } Cases[] = {
      {"the restore fails",
       {{L"pg_restore", L"exit=1"}},
       {L"psql.exe", L"pg_restore.exe"},
       {L"market sektörü için demo veritabanları oluşturuluyor...", L"zelkor6_001 veritabanı oluşturuluyor...",
        L"zelkor6_001 veritabanı geri yükleniyor...",
        L"Demo veritabanı geri yükleme hatası: pg_restore başarısız oldu, çıkış kodu: 1"}},
      {"the database cannot be made",
       {{L"psql", L"exit=3"}},
       {L"psql.exe"},
       {L"market sektörü için demo veritabanları oluşturuluyor...", L"zelkor6_001 veritabanı oluşturuluyor...",
        L"Demo veritabanı geri yükleme hatası: psql başarısız oldu, çıkış kodu: 3"}},
      {"psql is not there",
       {{L"psql", nullptr}},
       {},
       {L"market sektörü için demo veritabanları oluşturuluyor...", L"zelkor6_001 veritabanı oluşturuluyor...",
        L"Komut çalıştırılamadı: psql " + Create + L" - " + TurkishReason(L"bulunamadı", ERROR_FILE_NOT_FOUND),
        L"Demo veritabanı geri yükleme hatası: psql çalıştırılamadı"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveTree(Bin);
    DeleteFileW(JournalFile.c_str());
    Form->Memo1->GetLines()->Clear();
    PlacePostgreSql(C.Override);
    EXPECT_EQ(RunError([&] { Form->CreateDemoDatabases(); }), L"");
    EXPECT_EQ(Ran(), C.Ran);
    EXPECT_EQ(LogLines(Form), C.Log);
  }
}

// A sector whose backup is missing makes no demo database: the missing file is named in red and
// no program runs.
TEST_F(QalInstallSteps, AMissingDemoBackupMakesNoDatabase) {
  ForceDirectories(F + L"\\demodata\\restoran");
  WriteText(F + L"\\demodata\\restoran\\zelkor6_001.backup", L"yedek");
  PlacePostgreSql();
  Form->chDbDemo->SetChecked(true);
  Form->rgSector->SetItemIndex(1);
  EXPECT_EQ(RunError([&] { Form->CreateDemoDatabases(); }), L"");
  EXPECT_EQ(Ran(), std::vector<String>{});
  EXPECT_EQ(LogLines(Form), std::vector<String>{L"Demo veritabanı yedeği bulunamadı: " + F +
                                                L"\\demodata\\restoran\\zelkor6_sistem.backup"});
}

// The passwords the installation hands to its programs never reach the log, also when a program
// cannot be started and its command line is logged.
TEST_F(QalInstallSteps, PasswordsNeverReachTheLog) {
  PlacePostgreSql({{L"psql", nullptr}});
  EXPECT_EQ(RunError([&] { Form->InstallPostgreSql(); }), L"PostgreSQL süper kullanıcı rolü oluşturulamadı: postgres");
  std::vector<String> Log = LogLines(Form);
  ASSERT_EQ(Log.size(), 3u);  // a program that did not run: the set-up is not reported as done
  EXPECT_EQ(Log[1].rfind(L"Komut çalıştırılamadı: psql -p 5452 -d postgres -c  \"CREATE ROLE postgres", 0), 0u);
  EXPECT_NE(Log[1].find(L"PASSWORD '*********'\";"), String::npos) << Log[1];

  Form->AddToLog(LogRed, L"Komut çalıştırılamadı: cmd.exe /C echo Velmor@2864 | anydesk.exe --set-password - x");
  EXPECT_EQ(LogLines(Form).back(), L"Komut çalıştırılamadı: cmd.exe /C echo *********** | anydesk.exe --set-password - x");
  const String File = ReadText(GetLogFileName());
  EXPECT_EQ(File.find(L"tallowfin"), String::npos);
  EXPECT_EQ(File.find(L"Velmor@2864"), String::npos);
  EXPECT_NE(File.find(L"PASSWORD '*********'"), String::npos);
}

}  // namespace
