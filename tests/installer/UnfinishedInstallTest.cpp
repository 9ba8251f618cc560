// The leftover rule on its own: a folder that carries a new installation's mark is removed only
// while everything in it is proven the cut-off run's (by name for a file it was writing under its
// own name, else by its content's digest), through handles that follow no link, with nothing in use
// and no service's program in it; a mark that cannot be removed keeps the folder an installation;
// a damaged record never frees a folder. And the run's writes: nothing of anyone else's is written
// over or through.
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

void WriteBytes(const String& File, const std::string& Bytes) {
  HANDLE H = CreateFileW(File.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD Written = 0;
  EXPECT_TRUE(WriteFile(H, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr) && Written == Bytes.size());
  CloseHandle(H);
}

const char PackageSettings[] = "[Database]\r\nDBServer=paket\r\n";
const String CutEntry = L"demodata\\İçecek Dükkânı\\zelkor6_001.backup";

// What a run cut off while it extracted its package leaves: the mark, the files its record proves
// written (the settings file written again over the package's), and the entry it was writing when
// it ended, under the run's own name. The licence server is the stand-in program, which runs for
// ever when started.
void MakeLeftover(const String& F) {
  ForceDirectories(F);
  TInstallRecord Run;
  Run.Start(F);
  WriteRunFile(Run, L"Dovrik101.exe", "Dovrik 10.1");
  WriteRunFile(Run, L"Pelmo60.cfg", PackageSettings);
  WriteRunFile(Run, L"lisans\\license-server.exe", ReadBytes(BinFolder() + L"standin_program.exe"));
  WriteRunFile(Run, L"lisans\\license-server.standin", "run=forever\r\n");
  WriteRunFile(Run, L"Pelmo60.cfg", "[Database]\r\nDBServer=localhost\r\n");
  QalCutRunAt = [](const String& Name) { return Name == CutEntry; };
  EXPECT_THROW(WriteRunFile(Run, CutEntry, "yarı"), Exception);
  QalCutRunAt = nullptr;
}

HANDLE Hold(const String& File, DWORD Share) {
  return CreateFileW(File.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The cut-off write left its file under the run's own name only.
TEST(QalLeftover, ACutOffWriteLeavesOnlyTheRunsOwnName) {
  TScratchFolder Root(L"leftover-cut");
  const String F = Root / L"Zelkor 6.0";
  MakeLeftover(F);
  std::vector<String> Names;
  for (const auto& [Name, Bytes] : Snapshot(F))
    if (Name.starts_with(L"demodata\\")) Names.push_back(Name);
  ASSERT_EQ(Names.size(), 1u);
  EXPECT_TRUE(Names[0].starts_with(L"demodata\\İçecek Dükkânı\\~qal-") && Names[0].ends_with(L".tmp")) << Names[0];
  EXPECT_EQ(ReadBytes(F + L"\\" + Names[0]), "yarı");
  EXPECT_EQ(LeftoverObstacle(F), L"");
}

// What keeps a marked folder an installation, and what does not: the removal deletes nothing
// then, and the folder stays as it was byte for byte.
TEST(QalLeftover, OnlyWhatTheCutOffRunWroteIsRemoved) {
  TScratchFolder Root(L"leftover");
  TScratchFolder Outside(L"leftover-outside");
  WriteText(Outside / L"dukkan.db", L"kayıtlar");
  WriteText(Outside / L"Dovrik101.exe", L"Dovrik 10.1");
  const String F = Root / L"Zelkor 6.0";
  const String Program = F + L"\\lisans\\license-server.exe";
  const String Service = L"QalLeftoverTest";
  const bool UnderWine = !UnixName(F).empty();
  using TChange = std::function<std::function<void()>()>;  // answers how to undo what it holds
  const auto Nothing = [] { return std::function<void()>([] {}); };
  auto RegisterService = [&](const String& Command) {
    SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE S = CreateServiceW(Manager, Service.c_str(), Service.c_str(), SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                 Command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(S, nullptr);
    if (S) CloseServiceHandle(S);
    CloseServiceHandle(Manager);
    return std::function<void()>([&] { RemoveService(Service); });
  };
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
      {"the settings file the user rewrote afterwards", [&] {
         WriteText(F + L"\\Pelmo60.cfg", L"[Database]\r\nDBServer=192.0.2.5\r\n");
         return std::function<void()>([] {});
       }, L"kurulumdan sonra değişmiş dosya: Pelmo60.cfg"},
      {"the settings file put back as the package had it", [&] {
         WriteText(F + L"\\Pelmo60.cfg", UTF8ToString(PackageSettings));
         return std::function<void()>([] {});
       }, L""},
      {"a file of the user where the run was cut while writing", [&] {
         WriteText(F + L"\\" + CutEntry, L"kullanıcının yedeği");
         return std::function<void()>([] {});
       }, L"yarım kalan kurulumun yazmadığı dosya: demodata\\İçecek Dükkânı\\zelkor6_001.backup"},
      {"a file of the user where an entry not yet extracted goes", [&] {
         WriteText(F + L"\\demodata\\İçecek Dükkânı\\zelkor6_sistem.backup", L"sistem");
         return std::function<void()>([] {});
       }, L"yarım kalan kurulumun yazmadığı dosya: demodata\\İçecek Dükkânı\\zelkor6_sistem.backup"},
      {"a file of other content, of the same size and last-write time", [&] {
         HANDLE H = CreateFileW((F + L"\\Dovrik101.exe").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         FILETIME Written{};
         GetFileTime(H, nullptr, nullptr, &Written);
         DWORD Done = 0;
         WriteFile(H, "Dovrik 10.2", 11, &Done, nullptr);
         SetFileTime(H, nullptr, nullptr, &Written);
         CloseHandle(H);
         return std::function<void()>([] {});
       }, L"kurulumdan sonra değişmiş dosya: Dovrik101.exe"},
      {"the same content written again later", [&] {
         HANDLE H = CreateFileW((F + L"\\Dovrik101.exe").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         FILETIME Later{};
         GetFileTime(H, nullptr, nullptr, &Later);
         Later.dwHighDateTime += 1;
         SetFileTime(H, nullptr, nullptr, &Later);
         CloseHandle(H);
         return std::function<void()>([] {});
       }, L""},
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
       }, L"kullanımda olan klasör: lisans - "},  // its working folder, then its program
      {"a service registered to run from it", [&] { return RegisterService(L"\"" + Program + L"\" /service"); },
       L"bu klasörden çalışan hizmet: QalLeftoverTest"},
      {"a service whose path is spelt with \"/\"", [&] {
         return RegisterService(StringReplace(Program, L"\\", L"/", {rfReplaceAll}) + L" /service");
       }, L"bu klasörden çalışan hizmet: QalLeftoverTest"},
      {"a service whose path is spelt by its short names", [&] {
         wchar_t Short[MAX_PATH] = {};
         const DWORD Length = GetShortPathNameW(Program.c_str(), Short, MAX_PATH);
         EXPECT_TRUE(Length > 0 && Length < MAX_PATH);
         EXPECT_NE(String(Short), Program) << "the folder has no short names";
         return RegisterService(L"\"" + String(Short) + L"\" /service");
       }, L"bu klasörden çalışan hizmet: QalLeftoverTest"},
      {"a link to a folder outside", [&] {
         auto Links = std::make_shared<TDirectoryLinks>();
         EXPECT_TRUE(Links->Make(F + L"\\veri", Outside.Path()));
         return std::function<void()>([Links] {});
       }, L"bağlantı: veri"},
      {"a file turned into a link to a file outside of the same content", [&] {
         if (!UnderWine) return std::function<void()>([] {});
         DeleteFileW((F + L"\\Dovrik101.exe").c_str());
         EXPECT_TRUE(MakeFileLink(F + L"\\Dovrik101.exe", Outside / L"Dovrik101.exe"));
         return std::function<void()>([&] { RemoveFileLink(F + L"\\Dovrik101.exe"); });
       }, UnderWine ? L"bağlantı: Dovrik101.exe" : L""},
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
    EXPECT_EQ(Obstacle.empty(), !*C.Obstacle) << Obstacle;
    EXPECT_EQ(HoldsInstallation(F), !Obstacle.empty());
    EXPECT_EQ(InstallationReason(F), Obstacle);
    EXPECT_EQ(RemoveLeftover(F), Obstacle);
    if (Obstacle.empty()) EXPECT_FALSE(DirectoryExists(F));
    else EXPECT_EQ(Snapshot(F), Before);
    Undo();
    EXPECT_EQ(ReadText(Outside / L"dukkan.db"), L"kayıtlar");
    EXPECT_EQ(ReadText(Outside / L"Dovrik101.exe"), L"Dovrik 10.1");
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

// A subfolder swapped for a link after its folder was listed, before the walk opens it: the walk
// opens it relative to its folder's handle and sees where it leads; the files outside, of the
// very content the record proves, stay. Once a folder is held, it cannot be moved away meanwhile.
TEST(QalLeftover, AFolderSwappedForALinkDuringTheCheckIsNotFollowed) {
  TScratchFolder Root(L"leftover-swap");
  TScratchFolder Outside(L"leftover-swap-outside");
  const String F = Root / L"Zelkor 6.0";
  MakeLeftover(F);
  // The outside folder holds what the run wrote into "lisans", byte for byte and time for time.
  for (const wchar_t* Name : {L"license-server.exe", L"license-server.standin"})
    ASSERT_TRUE(CopyFileW((F + L"\\lisans\\" + Name).c_str(), (Outside / Name).c_str(), FALSE));
  const std::map<String, std::string> OutsideBefore = Snapshot(Outside.Path());
  static String Swap, Target;
  static TDirectoryLinks* Links = nullptr;
  Swap = F + L"\\lisans";
  Target = Outside.Path();
  {
    TDirectoryLinks Made;
    Links = &Made;
    QalLeftoverListed = [](const String& Folder) {
      if (!Folder.empty()) return;
      RemoveTree(Swap);
      EXPECT_TRUE(Links->Make(Swap, Target));
    };
    EXPECT_EQ(RemoveLeftover(F), L"bağlantı: lisans");
    QalLeftoverListed = nullptr;
    EXPECT_EQ(Snapshot(Outside.Path()), OutsideBefore);
    EXPECT_TRUE(FileExists(F + L"\\Dovrik101.exe"));
    EXPECT_TRUE(FileExists(F + L"\\" + UnfinishedInstallMark));
  }

  // Held, "lisans" cannot be moved away (nor a link put in its place) while the check goes on: the
  // removal goes through, and only the run's files go.
  RemoveTree(F);
  MakeLeftover(F);
  static DWORD MoveError;
  MoveError = 0;
  QalLeftoverListed = [](const String& Folder) {
    if (Folder != L"lisans") return;
    if (!MoveFileExW(Swap.c_str(), (Swap + L"-eski").c_str(), 0)) MoveError = GetLastError();
  };
  EXPECT_EQ(RemoveLeftover(F), L"");
  QalLeftoverListed = nullptr;
  EXPECT_NE(MoveError, 0u) << "the folder was moved while held";
  EXPECT_FALSE(DirectoryExists(F));
  EXPECT_EQ(Snapshot(Outside.Path()), OutsideBefore);
}

// A file made in a folder already checked, while the check of the others goes on, keeps the whole
// folder: nothing of the run's goes either, since a removal half done would leave a folder that is
// neither the run's whole nor an installation. Once that file is gone, the next run removes it all.
TEST(QalLeftover, AFileMadeWhileTheCheckGoesOnKeepsTheWholeFolder) {
  TScratchFolder Root(L"leftover-meanwhile");
  const String F = Root / L"Zelkor 6.0";
  MakeLeftover(F);
  static String Late;
  Late = F + L"\\demodata\\İçecek Dükkânı\\benim.txt";
  std::map<String, std::string> Before = Snapshot(F);
  QalLeftoverListed = [](const String& Folder) {
    if (Folder == L"lisans") WriteText(Late, L"kullanıcının");
  };
  EXPECT_EQ(RemoveLeftover(F), L"yarım kalan kurulumun yazmadığı dosya: demodata\\İçecek Dükkânı\\benim.txt");
  QalLeftoverListed = nullptr;
  Before[L"demodata\\İçecek Dükkânı\\benim.txt"] = ReadBytes(Late);
  EXPECT_EQ(Snapshot(F), Before);
  ASSERT_TRUE(DeleteFileW(Late.c_str()));
  EXPECT_EQ(RemoveLeftover(F), L"");
  EXPECT_FALSE(DirectoryExists(F));
}

// On a case-sensitive folder (every folder under Wine) a name that differs from the record's in
// letter case only is another file, even of the same content, size and time: the user's.
TEST(QalLeftover, NamesCompareAsACaseSensitiveFolderComparesThem) {
  TScratchFolder Root(L"leftover-case");
  const String F = Root / L"Zelkor 6.0";
  MakeLeftover(F);
  if (!CopyFromUnixSide(F + L"\\Dovrik101.exe", F + L"\\dovrik101.exe")) GTEST_SKIP() << "no case-sensitive folder";
  const std::map<String, std::string> Before = Snapshot(F);
  ASSERT_EQ(Before.count(L"dovrik101.exe"), 1u);
  EXPECT_EQ(RemoveLeftover(F), L"yarım kalan kurulumun yazmadığı dosya: dovrik101.exe");
  EXPECT_EQ(Snapshot(F), Before);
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
  // A file of that name that is not the wizard's mark stays, and the folder is kept as well.
  DeleteFileW((F + L"\\" + KeptInstallNote).c_str());
  WriteText(Mark, L"kullanıcının notu");
  Form->Memo1->GetLines()->Clear();
  EXPECT_FALSE(Form->RemoveUnfinishedMark(F));
  EXPECT_EQ(ReadText(Mark), L"kullanıcının notu");
  EXPECT_EQ(LogLines(Form).at(0), Mark + L" silinemedi: Qal'ın kaydı değil");
  EXPECT_TRUE(HoldsInstallation(F));
  // The wizard's mark goes, and the folder is an installation like any other.
  DeleteFileW((F + L"\\" + KeptInstallNote).c_str());
  RemoveTree(F);
  MakeLeftover(F);
  Form->Memo1->GetLines()->Clear();
  EXPECT_TRUE(Form->RemoveUnfinishedMark(F));
  EXPECT_TRUE(Form->RemoveUnfinishedMark(F)) << "no mark: nothing to do";
  EXPECT_FALSE(FileExists(Mark));
  EXPECT_TRUE(LogLines(Form).empty());
  EXPECT_TRUE(HoldsInstallation(F));
}

// A run writes over nothing it did not write and through no link: a file of the user at a name of
// the package, a link at a file's or a folder's name, stay as they are, and the write raises
// leaving nothing of its own beside them. What it wrote itself it may write again.
TEST(QalRunWrites, NothingOfAnyoneElseIsWrittenOverOrThrough) {
  TScratchFolder Root(L"run-writes");
  TScratchFolder Outside(L"run-writes-outside");
  const String F = Root / L"Zelkor 6.0";
  const bool UnderWine = !UnixName(Outside.Path()).empty();
  WriteText(Outside / L"sistem.dll", L"sistem");
  // Made for a case and gone before its folder is: the tests' tree removal would follow a link.
  std::unique_ptr<TDirectoryLinks> Links;
  const struct {
    const char* What;
    std::function<void()> Before;
    const wchar_t* Name;
    const wchar_t* Error;  // the error's end; empty: written
  } Cases[] = {
      {"a file of the user at the name", [&] { WriteText(F + L"\\Pelmo60.cfg", L"kullanıcının"); }, L"Pelmo60.cfg",
       L"\\Pelmo60.cfg yazılamadı: bu kurulumun yazmadığı bir dosya, üzerine yazılmaz"},
      {"a link at the name to a file outside", [&] { EXPECT_TRUE(MakeFileLink(F + L"\\Pelmo60.cfg", Outside / L"sistem.dll")); },
       L"Pelmo60.cfg", L"\\Pelmo60.cfg yazılamadı: bağlantı, üzerine yazılmaz"},
      {"a link at a folder's name", [&] {
         Links = std::make_unique<TDirectoryLinks>();
         EXPECT_TRUE(Links->Make(F + L"\\lisans", Outside.Path()));
       },
       L"lisans\\sistem.dll", L"\\lisans yazılamadı: bağlantı, içine yazılmaz"},
      {"the run's own file", [&] {}, L"Dovrik101.exe", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    if (!UnderWine && std::string(C.What).find("link") != std::string::npos) continue;
    RemoveTree(F);
    ForceDirectories(F);
    TInstallRecord Run;
    Run.Start(F);
    WriteRunFile(Run, L"Dovrik101.exe", "eski");
    C.Before();
    String Error;
    try {
      WriteRunFile(Run, C.Name, "yeni");
    } catch (const Exception& E) {
      Error = E.Message();
    }
    Run.Close();
    if (*C.Error) {
      EXPECT_TRUE(Error.ends_with(C.Error)) << Error;
      // Nothing beside what stood there but the run's own file and its record.
      std::vector<String> Names;
      for (const auto& [Name, Bytes] : Snapshot(F)) Names.push_back(Name);
      std::vector<String> Expected{L"Dovrik101.exe", UnfinishedInstallMark};
      if (String(C.Name) == L"Pelmo60.cfg") Expected.insert(Expected.begin() + 1, L"Pelmo60.cfg");
      else Expected.push_back(L"lisans");
      EXPECT_EQ(Names, Expected);
      if (String(C.Name) == L"Pelmo60.cfg") RemoveFileLink(F + L"\\Pelmo60.cfg");
    } else {
      EXPECT_EQ(Error, L"");
      EXPECT_EQ(ReadBytes(F + L"\\" + C.Name), "yeni");
    }
    EXPECT_EQ(ReadText(Outside / L"sistem.dll"), L"sistem");
    Links.reset();
    RemoveTree(F);
  }
  // A file changed by someone else meanwhile is read as the run's by no one.
  ForceDirectories(F);
  TInstallRecord Run;
  Run.Start(F);
  WriteRunFile(Run, L"Pelmo60.cfg", "[Database]\r\n");
  std::string Bytes;
  EXPECT_TRUE(Run.ReadOwnFile(L"Pelmo60.cfg", Bytes));
  EXPECT_EQ(Bytes, "[Database]\r\n");
  WriteText(F + L"\\Pelmo60.cfg", L"[Database]\r\nDBServer=başka\r\n");
  EXPECT_THROW(Run.ReadOwnFile(L"Pelmo60.cfg", Bytes), Exception);
  EXPECT_THROW(Run.RemoveFile(L"Pelmo60.cfg"), Exception);
  EXPECT_EQ(ReadText(F + L"\\Pelmo60.cfg"), L"[Database]\r\nDBServer=başka\r\n");
}

// A name the file system takes for another item of the folder (its short name) is said as such, not
// as a link, and what that item holds stays: a file's and a folder's.
TEST(QalRunWrites, AShortNameOfAnotherItemIsSaidAsSuch) {
  TScratchFolder Root(L"run-short");
  const String F = Root / L"Zelkor 6.0";
  ForceDirectories(F);
  TInstallRecord Run;
  Run.Start(F);
  WriteRunFile(Run, L"LongFileName.txt", "uzun");
  Run.MakeFolder(L"Program Files");
  auto ShortOf = [](const String& Path) {
    wchar_t Short[MAX_PATH] = {};
    const DWORD Length = GetShortPathNameW(Path.c_str(), Short, MAX_PATH);
    return Length > 0 && Length < MAX_PATH ? ExtractFileName(Short) : ExtractFileName(Path);
  };
  const String FileAlias = ShortOf(F + L"\\LongFileName.txt"), FolderAlias = ShortOf(F + L"\\Program Files");
  if (FileAlias == L"LongFileName.txt") GTEST_SKIP() << "the test's file system keeps no short names";
  const struct {
    String Name;
    String Error;
  } Cases[] = {
      {FileAlias,
       F + L"\\" + FileAlias + L" yazılamadı: klasördeki LongFileName.txt adının kısa adı; iki ad Windows'ta aynı ada denk "
                                L"geliyor"},
      {FolderAlias + L"\\a.txt",
       F + L"\\" + FolderAlias + L" yazılamadı: klasördeki Program Files adının kısa adı; iki ad Windows'ta aynı ada denk "
                                  L"geliyor"},
  };
  for (const auto& C : Cases) {
    String Error;
    try {
      WriteRunFile(Run, C.Name, "kısa");
    } catch (const Exception& E) {
      Error = E.Message();
    }
    EXPECT_EQ(Error, C.Error);
  }
  Run.Close();
  EXPECT_EQ(ReadBytes(F + L"\\LongFileName.txt"), "uzun");
  std::vector<String> Names;
  for (const auto& [Name, Bytes] : Snapshot(F)) Names.push_back(Name);
  EXPECT_EQ(Names, (std::vector<String>{L"LongFileName.txt", UnfinishedInstallMark}));
  EXPECT_TRUE(DirectoryExists(F + L"\\Program Files"));
}

// What Windows would take for a device or for another name is never the run's: a record's line
// naming it names nothing, and the run neither writes nor makes it (the folder keeps only the mark).
TEST(QalRunWrites, NamesWindowsDoesNotKeepAreNeverTheRuns) {
  TScratchFolder Root(L"run-names");
  const String F = Root / L"Zelkor 6.0";
  const String Digest = DigestText(Sha256Of("x"));
  for (const wchar_t* Name : {L"CON", L"bin\\NUL", L"aux.txt", L"Aux\\a.txt", L"bin\\LPT1.log", L"COM\u00B9",
                              L"notes.txt.", L"notes.txt ", L"klasör.\\a.txt", L"a<b.txt"}) {
    SCOPED_TRACE(UTF8Encode(Name));
    const String N = Name;
    EXPECT_TRUE(ParseRecord(L"klasör: " + N + L"\r\nyazıldı: " + Digest + L" " + N + L"\r\nyazılıyor: " + N +
                            L"\\~qal-0123456789abcdef-1.tmp\r\n")
                    .empty());
    ForceDirectories(F);
    {
      TInstallRecord Run;
      Run.Start(F);
      String Error;
      try {
        WriteRunFile(Run, N, "x");
      } catch (const Exception& E) {
        Error = E.Message();
      }
      EXPECT_EQ(Error, F + L"\\" + N + L" yazılamadı: geçersiz ad");
      EXPECT_THROW(Run.MakeFolder(N), Exception);
    }
    // Only the names: a device's name would open the device.
    std::vector<String> Names;
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((F + L"\\*").c_str(), &Found);
    do
      if (wcscmp(Found.cFileName, L".") != 0 && wcscmp(Found.cFileName, L"..") != 0) Names.push_back(Found.cFileName);
    while (FindNextFileW(Search, &Found));
    FindClose(Search);
    EXPECT_EQ(Names, std::vector<String>{UnfinishedInstallMark});
    RemoveTree(F);
  }
}

// The note of a run that changed the machine, damaged (cut at every byte, bytes changed, lines run
// together, too large): it reads as some of its whole lines, or as not the wizard's, never as a step
// no whole line of it names, and in bounded time; a folder with it is never taken for a leftover.
TEST(QalLeftover, ADamagedInstallationNoteNamesOnlyItsWholeLines) {
  TScratchFolder Root(L"note-damage");
  const String Note = Root / LastingInstallNote;
  {
    THeldItem Folder;
    Cardinal Error = 0;
    ASSERT_EQ(HoldFolder(Root.Path(), 0, Folder, Error), THeldOpen::Opened);
    TLastingNote Written;
    Written.Start(Folder, {L"veritabanı sunucusu", L"demo veritabanları: market", L"lisans hizmeti"});
    Written.Begin(L"veritabanı sunucusu");
    Written.End(L"veritabanı sunucusu");
    Written.Begin(L"demo veritabanları: market");
  }
  const std::string Whole = ReadBytes(Note);
  const TLastingState Read = ReadLastingNote(Root.Path());
  EXPECT_EQ(Read.Left(), (std::vector<String>{L"demo veritabanları: market", L"lisans hizmeti"}));
  std::vector<std::string> Damaged;
  for (size_t Cut = 0; Cut < Whole.size(); ++Cut) Damaged.push_back(Whole.substr(0, Cut));
  std::mt19937 Random(164);
  for (int I = 0; I < 300; ++I) {
    std::string Bytes = Whole;
    for (int Change = 0, Changes = 1 + int(Random() % 3); Change < Changes; ++Change)
      Bytes[Random() % Bytes.size()] ^= char(1 + Random() % 255);
    Damaged.push_back(Bytes);
  }
  for (size_t At = Whole.find("\r\n"); At != std::string::npos; At = Whole.find("\r\n", At + 1))
    Damaged.push_back(Whole.substr(0, At) + Whole.substr(At + 2));
  Damaged.push_back(Whole + std::string(17 << 20, 'x') + "\r\n");
  for (size_t I = 0; I < Damaged.size(); ++I) {
    SCOPED_TRACE(testing::Message() << "damaged note " << I);
    DeleteFileW(Note.c_str());
    WriteBytes(Note, Damaged[I]);
    const TLastingState State = ReadLastingNote(Root.Path());
    EXPECT_TRUE(State.Found);
    const String Text = L"\r\n" + UTF8ToString(Damaged[I]);
    for (const auto& [Tag, List] : {std::pair<String, const std::vector<String>*>{L"adım: ", &State.Steps},
                                    {L"başladı: ", &State.Begun}, {L"bitti: ", &State.Ended}})
      for (const String& Step : *List)
        EXPECT_NE(Text.find(L"\r\n" + Tag + Step + L"\r\n"), String::npos) << UTF8Encode(Step);
    EXPECT_FALSE(InstallationReason(Root.Path()).empty());
  }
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
  // first line of each kind (a file being written, a file written, a folder made), which holds
  // every field.
  const std::string Writing = UTF8Encode(String(L"yazılıyor: ")), Written = UTF8Encode(String(L"yazıldı: ")),
                    Folder = UTF8Encode(String(L"klasör: "));
  std::vector<size_t> Cuts{0};
  bool WritingSeen = false, WrittenSeen = false, FolderSeen = false;
  for (size_t Line = 0, End = 0; Line < Lines.size(); ++Line) {
    const size_t Start = End;
    End += Lines[Line].size();
    bool EveryByte = false;
    for (auto [Tag, Seen] : {std::pair{&Writing, &WritingSeen}, std::pair{&Written, &WrittenSeen},
                             std::pair{&Folder, &FolderSeen}})
      if (Lines[Line].rfind(*Tag, 0) == 0 && !*Seen) EveryByte = *Seen = true;
    for (size_t Cut = Start + 1; Cut <= End; ++Cut)
      if (EveryByte || Cut + 2 >= End || Cut <= Start + 2) Cuts.push_back(Cut);
  }
  ASSERT_TRUE(WritingSeen && WrittenSeen && FolderSeen);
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
