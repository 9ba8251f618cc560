// The leftover rule on its own: a folder that carries a new installation's mark is removed only
// while it holds nothing but what the cut-off run's record names, as the run left it, with nothing
// in use and no service running from it; a mark that cannot be removed keeps the folder an
// installation; a damaged record never frees a folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "installer/InstallerTestUtil.h"

using namespace insttest;

namespace {

// Every file below Folder ("a\b.txt") with its bytes.
std::map<String, std::string> Snapshot(const String& Folder, const String& Prefix = String()) {
  std::map<String, std::string> Result;
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Result;
  do {
    const String Name = Found.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) Result[Prefix + Name] = "(link)";
    else if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Result.merge(Snapshot(Folder + L"\\" + Name, Prefix + Name + L"\\"));
    else Result[Prefix + Name] = ReadBytes(Folder + L"\\" + Name);
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  return Result;
}

// What a run cut off while it extracted its package leaves: the mark, the files its record shows
// written, and one it was writing when it ended. The licence server is the stand-in program, which
// runs for ever when started.
void MakeLeftover(const String& F) {
  ForceDirectories(F + L"\\lisans");
  TInstallRecord Run;
  Run.Start(F);
  const std::vector<String> Files{F + L"\\Dovrik101.exe", F + L"\\Pelmo60.cfg", F + L"\\lisans\\license-server.exe",
                                  F + L"\\lisans\\license-server.standin"};
  Run.Writing(Files);
  WriteText(Files[0], L"Dovrik 10.1");
  WriteText(Files[1], L"[Database]\r\nDBServer=localhost\r\n");
  PlaceStandin(F + L"\\lisans", L"license-server.exe", L"run=forever\r\n");
  Run.Written(Files);
  Run.Writing({F + L"\\demodata\\İçecek Dükkânı\\zelkor6_001.backup"});
  ForceDirectories(F + L"\\demodata\\İçecek Dükkânı");
  WriteText(F + L"\\demodata\\İçecek Dükkânı\\zelkor6_001.backup", L"yarı");
}

HANDLE Hold(const String& File, DWORD Share) {
  return CreateFileW(File.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// What keeps a marked folder an installation, and what does not: the removal deletes nothing
// then, and the folder stays as it was byte for byte.
TEST(QalLeftover, OnlyWhatTheCutOffRunWroteIsRemoved) {
  TScratchFolder Root(L"leftover");
  TScratchFolder Outside(L"leftover-outside");
  WriteText(Outside / L"dukkan.db", L"kayıtlar");
  const String F = Root / L"Zelkor 6.0";
  const String Program = F + L"\\lisans\\license-server.exe";
  const String Service = L"QalLeftoverTest";
  using TChange = std::function<std::function<void()>()>;  // answers how to undo what it holds
  const auto Nothing = [] { return [] {}; };
  const struct {
    const char* What;
    TChange Change;
    const wchar_t* Obstacle;  // its start; empty: removed
  } Cases[] = {
      {"nothing touched it since", Nothing, L""},
      {"the product's data", [&] {
         ForceDirectories(F + L"\\data");
         WriteText(F + L"\\data\\musteri.db", L"müşteri");
         return std::function<void()>([] {});
       }, L"yarım kalan kurulumun yazmadığı klasör: data"},
      {"a file added beside the package's", [&] {
         WriteText(F + L"\\notlar.txt", L"not");
         return std::function<void()>([] {});
       }, L"yarım kalan kurulumun yazmadığı dosya: notlar.txt"},
      {"a file written again by an update", [&] {
         WriteText(F + L"\\Pelmo60.cfg", L"[Database]\r\nDBServer=192.0.2.5\r\n");
         return std::function<void()>([] {});
       }, L"kurulumdan sonra değişmiş dosya: Pelmo60.cfg"},
      {"a file of the same size written again later", [&] {
         HANDLE H = CreateFileW((F + L"\\Dovrik101.exe").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         FILETIME Later{};
         GetFileTime(H, nullptr, nullptr, &Later);
         Later.dwHighDateTime += 1;
         SetFileTime(H, nullptr, nullptr, &Later);
         CloseHandle(H);
         return std::function<void()>([] {});
       }, L"kurulumdan sonra değişmiş dosya: Dovrik101.exe"},
      {"a file a program holds open", [&] {
         HANDLE H = Hold(F + L"\\Dovrik101.exe", FILE_SHARE_READ);
         return std::function<void()>([H] { CloseHandle(H); });
       }, L"kullanımda olan dosya: Dovrik101.exe - "},
      {"a program running from it", [&] {
         STARTUPINFOW Startup{};
         Startup.cb = sizeof Startup;
         PROCESS_INFORMATION Info{};
         String Command = L"\"" + Program + L"\"";
         EXPECT_TRUE(CreateProcessW(Program.c_str(), Command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    (F + L"\\lisans").c_str(), &Startup, &Info));
         CloseHandle(Info.hThread);
         // Running once its log is there.
         for (int Try = 0; Try < 1500 && !FileExists(F + L"\\lisans\\license-server.log"); ++Try) Sleep(20);
         return std::function<void()>([Info] {
           TerminateProcess(Info.hProcess, 0);
           WaitForSingleObject(Info.hProcess, 10000);
           CloseHandle(Info.hProcess);
         });
       }, L"kullanımda olan dosya: lisans\\license-server.exe - "},
      {"a service registered to run from it", [&] {
         SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
         const String Command = L"\"" + Program + L"\" /service";
         SC_HANDLE S = CreateServiceW(Manager, Service.c_str(), Service.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                      Command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
         EXPECT_NE(S, nullptr);
         if (S) CloseServiceHandle(S);
         CloseServiceHandle(Manager);
         return std::function<void()>([&] { RemoveService(Service); });
       }, L"bu klasörden çalışan hizmet: QalLeftoverTest"},
      {"a link to a folder outside", [&] {
         auto Links = std::make_shared<TDirectoryLinks>();
         EXPECT_TRUE(Links->Make(F + L"\\veri", Outside.Path()));
         return std::function<void()>([Links] {});
       }, L"bağlantı: veri"},
      {"its mark held by a scanner", [&] {
         HANDLE H = Hold(F + L"\\" + UnfinishedInstallMark, FILE_SHARE_READ | FILE_SHARE_WRITE);
         return std::function<void()>([H] { CloseHandle(H); });
       }, L"kurulum kaydı okunamadı: "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveTree(F);
    MakeLeftover(F);
    std::function<void()> Undo = C.Change();
    const std::map<String, std::string> Before = Snapshot(F);
    const String Obstacle = LeftoverObstacle(F);
    EXPECT_EQ(Obstacle.substr(0, wcslen(C.Obstacle)), C.Obstacle) << Obstacle;
    EXPECT_EQ(Obstacle.empty(), !*C.Obstacle);
    EXPECT_EQ(HoldsInstallation(F), !Obstacle.empty());
    EXPECT_EQ(RemoveLeftover(F), Obstacle);
    if (Obstacle.empty()) EXPECT_FALSE(DirectoryExists(F));
    else EXPECT_EQ(Snapshot(F), Before);
    Undo();
    EXPECT_EQ(ReadText(Outside / L"dukkan.db"), L"kayıtlar");
  }
  RemoveService(Service);
  // A product folder that is itself a link to a leftover elsewhere: nothing there is removed.
  RemoveTree(F);
  const String Elsewhere = Outside / L"Zelkor 6.0";
  MakeLeftover(Elsewhere);
  const std::map<String, std::string> Before = Snapshot(Elsewhere);
  TDirectoryLinks Links;
  ASSERT_TRUE(Links.Make(F, Elsewhere));
  EXPECT_EQ(RemoveLeftover(F), L"bağlantı: " + F);
  EXPECT_TRUE(HoldsInstallation(F));
  EXPECT_EQ(Snapshot(Elsewhere), Before);
}

using QalLeftoverMark = TMainFormTest;

// A mark that cannot be removed (held open without delete sharing) is a red line, and the note
// beside it keeps the folder an installation once the mark is free again: nothing is deleted.
TEST_F(QalLeftoverMark, AMarkThatCannotBeRemovedKeepsTheFolder) {
  TScratchFolder Root(L"leftover-mark");
  const String F = Root / L"Zelkor 6.0";
  const String Mark = F + L"\\" + UnfinishedInstallMark;
  for (DWORD Share : {DWORD(0), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
    SCOPED_TRACE(Share);
    RemoveTree(F);
    MakeLeftover(F);
    Form->Memo1->GetLines()->Clear();
    HANDLE Holder = Hold(Mark, Share);
    ASSERT_NE(Holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Form->RemoveUnfinishedMark(F));
    CloseHandle(Holder);
    const std::vector<String> Log = LogLines(Form);
    ASSERT_EQ(Log.size(), 2u);
    EXPECT_EQ(Log[0].rfind(Mark + L" silinemedi: ", 0), 0u) << Log[0];
    EXPECT_EQ(Log[1], F + L" kurulum olarak korunuyor: Qal-kurulum-tamam.txt yazıldı.");
    EXPECT_TRUE(FileExists(Mark));
    const std::map<String, std::string> Before = Snapshot(F);
    EXPECT_TRUE(HoldsInstallation(F));
    EXPECT_EQ(RemoveLeftover(F), L"yarım kalan kurulumun yazmadığı dosya: Qal-kurulum-tamam.txt");
    EXPECT_EQ(Snapshot(F), Before);
  }
  // A free mark goes, and the folder is an installation like any other.
  Form->Memo1->GetLines()->Clear();
  EXPECT_TRUE(Form->RemoveUnfinishedMark(F));
  EXPECT_TRUE(Form->RemoveUnfinishedMark(F)) << "no mark: nothing to do";
  EXPECT_FALSE(FileExists(Mark));
  EXPECT_TRUE(LogLines(Form).empty());
  EXPECT_TRUE(HoldsInstallation(F));
}

// Records damaged as a cut-off write or a hostile hand damages them (cut at every byte, bytes
// changed, lines repeated or run together, a mark too large, names of every length and depth)
// never free a folder that holds a file of the user's: each check answers, and nothing is deleted
// inside the folder or beside it.
TEST(QalLeftover, ADamagedRecordNeverFreesAFolderOfData) {
  TScratchFolder Root(L"leftover-fuzz");
  const String F = Root / L"Zelkor 6.0";
  WriteText(Root / L"komşu.txt", L"komşu");
  MakeLeftover(F);
  // Found after the package's files, which the check then reads first.
  ForceDirectories(F + L"\\veri");
  WriteText(F + L"\\veri\\musteri.db", L"müşteri");
  const String Mark = F + L"\\" + UnfinishedInstallMark;
  const std::string Valid = ReadBytes(Mark);
  const std::map<String, std::string> Before = Snapshot(F);
  auto Check = [&](const std::string& Bytes) {
    {
      TFileStream M(Mark, fmCreate);
      if (!Bytes.empty()) M.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
    }
    const String Obstacle = RemoveLeftover(F);
    EXPECT_FALSE(Obstacle.empty());
    return !Obstacle.empty() && FileExists(F + L"\\veri\\musteri.db");
  };
  std::vector<std::string> Lines;
  for (size_t Start = 0; Start < Valid.size();) {
    const size_t End = std::min(Valid.find('\n', Start), Valid.size() - 1) + 1;
    Lines.push_back(Valid.substr(Start, End - Start));
    Start = End;
  }
  // Cut where a cut-off write ends: at every line's end and around it, and at every byte of the
  // first line of each kind (a file being written, a file written), which holds every field.
  const std::string Writing = UTF8Encode(String(L"yazılıyor: ")), Written = UTF8Encode(String(L"yazıldı: "));
  std::vector<size_t> Cuts{0};
  bool WritingSeen = false, WrittenSeen = false;
  for (size_t Line = 0, End = 0; Line < Lines.size(); ++Line) {
    const size_t Start = End;
    End += Lines[Line].size();
    bool EveryByte = false;
    for (auto [Tag, Seen] : {std::pair{&Writing, &WritingSeen}, std::pair{&Written, &WrittenSeen}})
      if (Lines[Line].rfind(*Tag, 0) == 0 && !*Seen) EveryByte = *Seen = true;
    for (size_t Cut = Start + 1; Cut <= End; ++Cut)
      if (EveryByte || Cut + 2 >= End || Cut <= Start + 2) Cuts.push_back(Cut);
  }
  ASSERT_TRUE(WritingSeen && WrittenSeen);
  for (size_t Cut : Cuts) ASSERT_TRUE(Check(Valid.substr(0, Cut))) << "cut at " << Cut;
  std::mt19937 Random(20310131);
  for (int Round = 0; Round < 120; ++Round) {
    std::string Bytes = Valid;
    const int Kind = Round % 4;
    if (Kind == 0) {
      for (int I = 0, N = 1 + int(Random() % 8); I < N; ++I) Bytes[Random() % Bytes.size()] = char(Random());
    } else if (Kind == 1) {
      Bytes.insert(Random() % Bytes.size(), std::string(1 + Random() % 16, char(Random())));
    } else if (Kind == 2) {
      Bytes += Lines[Random() % Lines.size()];
      Bytes.erase(Random() % Bytes.size(), 1 + Random() % 4);
    } else {
      for (char& C : Bytes)
        if (C == '\n' && Random() % 2) C = ' ';
    }
    ASSERT_TRUE(Check(Bytes)) << "round " << Round;
  }
  // Beyond the bound, and many long names of many folders, at the bound's scale.
  ASSERT_TRUE(Check(std::string((16 << 20) + 1, 'x')));
  std::string Deep;
  const std::string Name = UTF8Encode(String(L"yazılıyor: ")) + std::string(16000, 'a');
  for (int I = 0; I < 200; ++I) {
    std::string Line = Name;
    for (size_t At = 13 + I % 7; At < Line.size(); At += 2 + I % 5) Line[At] = '\\';
    Deep += Line + "\r\n";
  }
  ASSERT_TRUE(Check(Valid + Deep));
  // The record of a run that wrote nothing more, intact again: the user's file keeps the folder.
  ASSERT_TRUE(Check(Valid));
  EXPECT_EQ(Snapshot(F), Before);
  EXPECT_EQ(ReadText(Root / L"komşu.txt"), L"komşu");
}

}  // namespace
