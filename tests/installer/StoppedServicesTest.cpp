// The record of the services an update stops, and what the next start of the wizard does with one
// that an update cut off from outside left: the services it proves that update stopped start
// again, no other does, and a damaged record starts nothing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

#include "installer/WizardRunUtil.h"

using namespace insttest;

namespace {

const wchar_t Database[] = L"Zelkor-PG10";
const wchar_t License[] = L"zelkor-license-server2";
const wchar_t BackupA[] = L"ZelkorBackupA";
const wchar_t BackupB[] = L"ZelkorBackupB";
const wchar_t Dremsa[] = L"Dremsa";

// The record's value as stored: its type and bytes; empty bytes and type 0 when there is none.
std::pair<DWORD, std::string> StoredValue() {
  HKEY Key = nullptr;
  std::pair<DWORD, std::string> Value{0, std::string()};
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, StoppedServicesKey, 0, KEY_QUERY_VALUE, &Key) != ERROR_SUCCESS) return Value;
  DWORD Size = 0;
  if (RegQueryValueExW(Key, StoppedServicesValue, nullptr, &Value.first, nullptr, &Size) == ERROR_SUCCESS) {
    Value.second.resize(Size);
    RegQueryValueExW(Key, StoppedServicesValue, nullptr, &Value.first, reinterpret_cast<BYTE*>(Value.second.data()),
                     &Size);
  }
  RegCloseKey(Key);
  return Value;
}

void StoreValue(DWORD Type, const std::string& Bytes) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, StoppedServicesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(Key, StoppedServicesValue, 0, Type, reinterpret_cast<const BYTE*>(Bytes.data()),
                           DWORD(Bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(Key);
}

// The record's strings: the tag, the update's process, three for each service, the check value.
std::vector<String> StoredStrings() {
  const std::string Bytes = StoredValue().second;
  const String Text(reinterpret_cast<const wchar_t*>(Bytes.data()), Bytes.size() / sizeof(wchar_t));
  std::vector<String> Strings;
  for (size_t At = 0; At < Text.size() && Text[At] != L'\0';) {
    const size_t End = Text.find(L'\0', At);
    Strings.push_back(Text.substr(At, End - At));
    At = End + 1;
  }
  return Strings;
}

// Stores Strings as a record, with the check value over all but the last one in its place.
void StoreStrings(std::vector<String> Strings) {
  uLong Crc = crc32(0, nullptr, 0);
  for (size_t I = 0; I + 1 < Strings.size(); ++I)
    Crc = crc32(Crc, reinterpret_cast<const Bytef*>(Strings[I].c_str()), uInt((Strings[I].size() + 1) * 2));
  Strings.back() = L"denetim " + LowerCase(IntToHex(Int64(Crc), 8));
  String Text;
  for (const String& S : Strings) {
    Text += S;
    Text += L'\0';
  }
  Text += L'\0';
  StoreValue(REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(wchar_t)));
}

// A process of the test's own, ended at once or running until the test ends: the record's
// "<id> <start>".
class TOwnerProcess {
 public:
  TOwnerProcess(const String& Folder, bool Runs) {
    const String Program = PlaceStandin(Folder, Runs ? L"suren.exe" : L"biten.exe", Runs ? L"run=forever\r\n" : L"");
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    String Command = L"\"" + Program + L"\"";
    EXPECT_TRUE(CreateProcessW(Program.c_str(), Command.data(), nullptr, nullptr, FALSE, 0, nullptr, Folder.c_str(),
                               &Startup, &Info));
    CloseHandle(Info.hThread);
    FILETIME Created{}, Exited{}, Kernel{}, User{};
    GetProcessTimes(Info.hProcess, &Created, &Exited, &Kernel, &User);
    Text = UIntToStr(UInt64(Info.dwProcessId)) + L" " +
           UIntToStr((UInt64(Created.dwHighDateTime) << 32) | Created.dwLowDateTime);
    FProcess = Info.hProcess;
    if (!Runs) End();
  }
  ~TOwnerProcess() { End(); }
  TOwnerProcess(const TOwnerProcess&) = delete;
  TOwnerProcess& operator=(const TOwnerProcess&) = delete;
  String Text;

 private:
  void End() {
    if (!FProcess) return;
    TerminateProcess(FProcess, 0);
    WaitForSingleObject(FProcess, 30000);
    CloseHandle(FProcess);
    FProcess = nullptr;
  }
  HANDLE FProcess = nullptr;
};

class QalStoppedServices : public TMainFormTest {
 protected:
  String ServiceProgram(const String& Name) const { return Folder / L"hizmet" + L"\\" + Name + L"-service.exe"; }
  // The names of the files in Where.
  static std::vector<String> FilesIn(const String& Where) {
    std::vector<String> Names;
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((Where + L"\\*").c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) return Names;
    do
      if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Names.push_back(Found.cFileName);
    while (FindNextFileW(Search, &Found));
    FindClose(Search);
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  void SetUp() override {
    TMainFormTest::SetUp();
    RemoveStoppedServices();
    RemoveProductServices({License, Dremsa});
  }
  void TearDown() override {
    RemoveProductServices({License, Dremsa});
    RemoveStoppedServices();
    TMainFormTest::TearDown();
  }
  // The services installed, those of Running started, the others stopped.
  void InstallServices(const std::vector<const wchar_t*>& Names, const std::vector<const wchar_t*>& Running) {
    for (const wchar_t* Name : Names) InstallStandinService(Name, Folder / L"hizmet", JournalFile);
    for (const wchar_t* Name : Running) StartTestService(Name);
    DeleteFileW(JournalFile.c_str());
  }
  // The record an update of this process writes as it stops Notes in turn (true: its stop noted
  // done), with the owner process Owner in its place.
  void RecordStops(const std::vector<std::pair<const wchar_t*, bool>>& Notes, const String& Owner,
                   const std::function<void(TStoppedServicesRecord&)>& More = nullptr) {
    TStoppedServicesRecord Record;
    Record.Start();
    for (const auto& [Name, Done] : Notes) {
      Record.Stopping(Name, ServiceValue(Name, L"ImagePath"));
      if (Done) Record.Stopped(Name);
    }
    if (More) More(Record);
    std::vector<String> Strings = StoredStrings();
    ASSERT_GE(Strings.size(), 3u);
    Strings[1] = Owner;
    StoreStrings(Strings);
  }
  // The services the stand-ins' journal shows started.
  std::vector<String> Started() const {
    std::vector<String> Result;
    for (const TJournalLine& L : ReadJournal(JournalFile))
      if (L.Program.rfind(L"service start ", 0) == 0) Result.push_back(L.Program.substr(14, L.Program.find(L'|') - 14));
    return Result;
  }
  TScratchFolder Folder{L"stopped"};
  const String JournalFile = Folder / L"journal.txt";
  // Where a cut update's files under its own names lie, the run's part of their names, and a
  // folder outside.
  const String Files = Folder / L"yedekler";
  TScratchFolder Outside{L"stopped-outside"};
  String RunId;
};

// The record as the update keeps it: its process, each stop noted before and after, a check value;
// the update's own record reads as left once the update is over, and goes with Finish.
TEST_F(QalStoppedServices, TheRecordNotesEachStopBeforeAndAfter) {
  TStoppedServicesRecord Record;
  Record.Stopping(Database, L"yok");  // not started: nothing is written
  EXPECT_EQ(StoredValue().first, 0u);
  Record.Start();
  Record.Stopping(Database, L"\"C:\\Zelkor 6.0\\Postgresql\\bin\\pg_ctl.exe\" runservice -N \"Zelkor-PG10\"");
  std::vector<String> Strings = StoredStrings();
  ASSERT_EQ(Strings.size(), 6u);
  EXPECT_EQ(Strings[0], L"Qal güncellemesinin durdurduğu hizmetler");
  EXPECT_EQ(Strings[1].rfind(UIntToStr(UInt64(GetCurrentProcessId())) + L" ", 0), 0u) << Strings[1];
  EXPECT_EQ(std::vector<String>(Strings.begin() + 2, Strings.end() - 1),
            (std::vector<String>{L"durduruluyor", Database,
                                 L"\"C:\\Zelkor 6.0\\Postgresql\\bin\\pg_ctl.exe\" runservice -N \"Zelkor-PG10\""}));
  EXPECT_FALSE(Record.StoppedByThisUpdate(Database));
  Record.Stopped(L"zelkor-pg10");
  EXPECT_EQ(StoredStrings()[2], L"durduruldu");
  EXPECT_TRUE(Record.StoppedByThisUpdate(Database));
  // The check value is the one a reader computes.
  Strings = StoredStrings();
  StoreStrings(Strings);
  EXPECT_EQ(StoredStrings(), Strings);
  const TStoppedServicesLeft Left = ReadStoppedServices();
  EXPECT_EQ(Left.State, TStoppedServicesLeft::Left);
  ASSERT_EQ(Left.Services.size(), 1u);
  EXPECT_EQ(Left.Services[0].Name, Database);
  EXPECT_TRUE(Left.Services[0].Stopped);
  EXPECT_EQ(Record.Finish(), L"");
  EXPECT_EQ(StoredValue().first, 0u);
  EXPECT_EQ(ReadStoppedServices().State, TStoppedServicesLeft::None);
}

// The next start after a cut-off update: the services the record proves it stopped, still
// stopped, start again (the database server first, the others the last stopped first) and the log
// says so; what it does not prove (a stop not noted done, a program changed since, a service
// removed since) is named and left; a service the record does not name is never started; nothing is
// said of services that run again; an update that still runs is let be; a damaged record starts
// nothing.
TEST_F(QalStoppedServices, TheNextStartStartsWhatACutUpdateProvesItStopped) {
  const String Header = L"Yarım kalan güncellemenin durdurduğu hizmetler başlatılıyor...";
  TOwnerProcess Ended(Folder.Path(), false), Running(Folder.Path(), true);
  const struct {
    const char* What;
    std::function<void()> Make;
    std::vector<String> Started, Log;
    std::vector<Integer> States;  // of Database, License, BackupA, Dremsa afterwards (-1: still stopping or stopped)
    bool RecordStays;
  } Cases[] = {
      {"an update killed during its download",
       [&] {
         RecordStops({{BackupA, true}, {Database, true}, {Dremsa, true}, {License, true}}, Ended.Text);
       },
       {Database, License, Dremsa, BackupA},
       {Header, L"Hizmet başlatılıyor: Zelkor-PG10", L"Hizmet başlatılıyor: zelkor-license-server2",
        L"Hizmet başlatılıyor: Dremsa", L"Hizmet başlatılıyor: ZelkorBackupA",
        L"Yarım kalan güncellemenin durdurduğu hizmetler başlatıldı..."},
       {4, 4, 4, 4}, false},
      {"what the record does not prove, and a stop it was making",
       [&] {
         RecordStops({{BackupA, false}, {Database, true}, {Dremsa, true}, {License, true}}, Ended.Text);
         std::vector<String> Strings = StoredStrings();
         Strings[7] = L"\"C:\\Baska\\pg_ctl.exe\"";  // the database service's command line, as noted
         StoreStrings(Strings);
         RemoveService(Dremsa);
         StartTestService(License);
       },
       {BackupA},
       {Header, L"Hizmet başlatılmadı: Zelkor-PG10 (hizmetin programı güncelleme durdurduğundan beri değişmiş)",
        L"Hizmet başlatılmadı: Dremsa (hizmet kurulu değil)", L"Hizmet başlatılıyor: ZelkorBackupA"},
       {1, 4, 4, 0}, false},
      {"a service still stopping when the start looks",
       [&] {
         RecordStops({{BackupA, false}}, Ended.Text);
         const String Settings = ChangeFileExt(ServiceProgram(BackupA), L".standin");
         WriteText(Settings, ReadText(Settings) + L"stop=3000\r\n");
         StartTestService(BackupA);
         AskToStop(BackupA);
         EXPECT_EQ(GetServiceState(L"", BackupA), SERVICE_STOP_PENDING);
       },
       {BackupA}, {Header, L"Hizmet başlatılıyor: ZelkorBackupA", L"Yarım kalan güncellemenin durdurduğu hizmetler başlatıldı..."},
       {1, 1, 4, 1}, false},
      {"a service still stopping once the start has waited its minute",
       [&] {
         RecordStops({{BackupA, false}}, Ended.Text);
         const String Settings = ChangeFileExt(ServiceProgram(BackupA), L".standin");
         WriteText(Settings, ReadText(Settings) + L"stop=6000\r\n");
         StartTestService(BackupA);
         AskToStop(BackupA);
         // The minute goes by at once.
         static Cardinal Ticks;
         Ticks = 0;
         QalTickCount = [] { return Ticks += 30000; };
       },
       {},
       {Header, L"Hizmet başlatılmadı: ZelkorBackupA (hâlâ durduruluyor, sonraki başlangıçta ya da güncellemede başlatılacak)"},
       {1, 1, -1, 1}, true},
      {"an update whose process id is now another's that cannot be opened",
       [&] {
         RecordStops({{Database, true}}, Running.Text);
         QalOpenRecordOwner = [](Cardinal, Cardinal) -> void* {
           SetLastError(ERROR_ACCESS_DENIED);
           return nullptr;
         };
       },
       {Database},
       {Header, L"Hizmet başlatılıyor: Zelkor-PG10", L"Yarım kalan güncellemenin durdurduğu hizmetler başlatıldı..."},
       {4, 1, 1, 1}, false},
      {"files the update was writing under its own names",
       [&] {
         static String Name;
         RecordStops({}, Ended.Text, [&](TStoppedServicesRecord& Record) { Name = Record.TemporaryName(Files); });
         WriteText(Files + L"\\" + Name, L"yarım yedek");
         // The same run's name with another number, and another run's.
         RunId = Name.substr(5, 16);
         WriteText(Files + L"\\~qal-" + RunId + L"-7.tmp", L"yarım kopya");
         WriteText(Files + L"\\~qal-0123456789abcdef-1.tmp", L"başkasının");
       },
       {}, {}, {1, 1, 1, 1}, false},
      {"a link named as the update's own file",
       [&] {
         RecordStops({}, Ended.Text, [&](TStoppedServicesRecord& Record) { RunId = Record.TemporaryName(Files).substr(5, 16); });
         WriteText(Outside / L"kasa.db", L"kayıtlar");
         EXPECT_TRUE(MakeFileLink(Files + L"\\~qal-" + RunId + L"-2.tmp", Outside / L"kasa.db"));
       },
       {}, {}, {1, 1, 1, 1}, true},
      {"a record whose services all run again (its removal lost)",
       [&] {
         RecordStops({{Database, true}, {License, true}}, Ended.Text);
         StartTestService(Database);
         StartTestService(License);
       },
       {}, {}, {4, 4, 1, 1}, false},
      {"an update that still runs",
       [&] { RecordStops({{Database, true}, {License, true}}, Running.Text); },
       {}, {}, {1, 1, 1, 1}, true},
      {"a damaged record",
       [&] {
         RecordStops({{Database, true}}, Ended.Text);
         const std::vector<String> Strings = StoredStrings();
         String Text;
         for (const String& S : Strings) Text += S + L'\0';
         Text += L'\0';
         Text[Text.find(L"durduruldu")] = L'D';
         StoreValue(REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * 2));
       },
       {},
       {L"Yarım kalan güncellemenin hizmet kaydı bozuk, hiçbir hizmet başlatılmadı: denetim değeri tutmuyor"},
       {1, 1, 1, 1}, false},
  };
  const TOpenRecordOwnerProc OpenOwner = QalOpenRecordOwner;
  const TTickCountProc Tick = QalTickCount;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveStoppedServices();
    InstallServices({Database, License, BackupA, BackupB, Dremsa}, {});
    RemoveTree(Files);
    ForceDirectories(Files);
    RunId.clear();
    C.Make();
    DeleteFileW(JournalFile.c_str());
    Form->Memo1->GetLines()->Clear();
    Form->StartServicesOfCutUpdate();
    QalOpenRecordOwner = OpenOwner;
    QalTickCount = Tick;
    EXPECT_EQ(Started(), C.Started);
    // The update's files: those of its run named and removed, any other left.
    std::vector<String> Log = C.Log, Left;
    if (!RunId.empty()) {
      const String Run = Files + L"\\~qal-" + RunId;
      if (C.RecordStays) {
        Log = {L"Yarım kalan güncellemenin geçici dosyası silinemedi: " + Run + L"-2.tmp - bağlantı ya da okunurken değişen dosya"};
        EXPECT_EQ(ReadText(Outside / L"kasa.db"), L"kayıtlar");
        RemoveFileLink(Run + L"-2.tmp");
      } else {
        Log = {L"Yarım kalan güncellemenin geçici dosyası silindi: " + Run + L"-1.tmp",
               L"Yarım kalan güncellemenin geçici dosyası silindi: " + Run + L"-7.tmp"};
        Left = {L"~qal-0123456789abcdef-1.tmp"};
      }
    }
    EXPECT_EQ(LogLines(Form), Log);
    if (!C.RecordStays) EXPECT_EQ(FilesIn(Files), Left);
    if (C.States[2] == -1) {
      // What could not be done yet is this process's record's: the service, as the cut update noted it.
      const TStoppedServicesLeft Carried = ReadStoppedServices();
      EXPECT_EQ(Carried.State, TStoppedServicesLeft::Left);
      ASSERT_EQ(Carried.Services.size(), 1u);
      EXPECT_EQ(Carried.Services[0].Name, BackupA);
      EXPECT_FALSE(Carried.Services[0].Stopped);
      for (int Try = 0; Try < 1500 && GetServiceState(L"", BackupA) != SERVICE_STOPPED; ++Try) Sleep(20);
    }
    const wchar_t* const Names[] = {Database, License, BackupA, Dremsa};
    for (size_t I = 0; I < std::size(Names); ++I)
      if (C.States[I] != -1) EXPECT_EQ(GetServiceState(L"", Names[I]), C.States[I]) << Names[I];
    EXPECT_EQ(GetServiceState(L"", BackupB), 1);  // named by no record
    EXPECT_EQ(StoredValue().first != 0, C.RecordStays);
    RemoveProductServices({License, Dremsa});
  }
}

// An update does not begin while another update's record shows it running: nothing is stopped and
// the other's record stays as it was.
TEST_F(QalStoppedServices, AnUpdateDoesNotStopWhatAnotherRunningUpdateIsToStart) {
  TOwnerProcess Running(Folder.Path(), true);
  InstallServices({Database, BackupA}, {Database});
  RecordStops({{BackupA, true}}, Running.Text);
  const std::pair<DWORD, std::string> Before = StoredValue();
  try {
    Form->StopServicesForUpdate(true);
    ADD_FAILURE() << "the update began";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Başka bir güncelleme sürüyor, onun durdurduğu hizmetlere dokunulmadı.");
  }
  EXPECT_EQ(GetServiceState(L"", Database), 4);
  EXPECT_EQ(GetServiceState(L"", BackupA), 1);
  EXPECT_EQ(StoredValue(), Before);
  EXPECT_TRUE(LogLines(Form).empty());
}

// A record damaged in any way (cut short at every character, bytes changed, another type, too
// large) proves nothing: no service starts, the log says so in one red line, and the record goes.
TEST_F(QalStoppedServices, ADamagedRecordStartsNothing) {
  TOwnerProcess Ended(Folder.Path(), false);
  InstallServices({Database, BackupA}, {});
  // A file of the update's own name, which a damaged record must not remove either.
  ForceDirectories(Files);
  RecordStops({{BackupA, true}, {Database, true}}, Ended.Text,
              [&](TStoppedServicesRecord& Record) { RunId = Record.TemporaryName(Files).substr(5, 16); });
  const String RunFile = Files + L"\\~qal-" + RunId + L"-1.tmp";
  WriteText(RunFile, L"yarım yedek");
  const std::string Whole = StoredValue().second;
  ASSERT_GT(Whole.size(), 100u);
  std::vector<std::pair<DWORD, std::string>> Damaged;
  for (size_t Cut = 0; Cut < Whole.size(); Cut += 2) Damaged.push_back({REG_MULTI_SZ, Whole.substr(0, Cut)});
  std::mt19937 Random(155);
  for (int I = 0; I < 200; ++I) {
    std::string Bytes = Whole;
    for (int Change = 0, Changes = 1 + int(Random() % 3); Change < Changes; ++Change)
      Bytes[Random() % Bytes.size()] ^= char(1 + Random() % 255);
    Damaged.push_back({REG_MULTI_SZ, Bytes});
  }
  for (DWORD Type : {REG_SZ, REG_EXPAND_SZ, REG_BINARY}) Damaged.push_back({Type, Whole});
  Damaged.push_back({REG_MULTI_SZ, Whole + "x"});
  Damaged.push_back({REG_MULTI_SZ, Whole.substr(0, Whole.size() - 2) + std::string(70 * 1024, 'x') + std::string(4, '\0')});
  const String Said = L"Yarım kalan güncellemenin hizmet kaydı bozuk, hiçbir hizmet başlatılmadı: ";
  for (size_t I = 0; I < Damaged.size(); ++I) {
    SCOPED_TRACE(testing::Message() << "damaged record " << I);
    StoreValue(Damaged[I].first, Damaged[I].second);
    Form->Memo1->GetLines()->Clear();
    Form->StartServicesOfCutUpdate();
    const std::vector<String> Log = LogLines(Form);
    ASSERT_EQ(Log.size(), 1u) << testing::PrintToString(Log);
    EXPECT_EQ(Log[0].rfind(Said, 0), 0u) << Log[0];
    EXPECT_EQ(StoredValue().first, 0u);
  }
  // A whole record noting a folder whose name Windows would change or take for a device leads to
  // another folder than the one the update wrote in: it proves nothing either.
  for (const String& Odd : {Files + L"\\yedek.", Files + L"\\yedek ", Files + L"\\NUL", Files + L"\\Aux.dat\\alt"}) {
    SCOPED_TRACE(UTF8Encode(Odd));
    RecordStops({{BackupA, true}, {Database, true}}, Ended.Text,
                [&](TStoppedServicesRecord& Record) { Record.TemporaryName(Odd); });
    Form->Memo1->GetLines()->Clear();
    Form->StartServicesOfCutUpdate();
    EXPECT_EQ(LogLines(Form), std::vector<String>{Said + L"geçersiz geçici dosya notu"});
    EXPECT_EQ(StoredValue().first, 0u);
  }
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(GetServiceState(L"", Database), 1);
  EXPECT_EQ(GetServiceState(L"", BackupA), 1);
  EXPECT_EQ(ReadText(RunFile), L"yarım yedek");
}

}  // namespace
