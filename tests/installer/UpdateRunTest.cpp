// Updates of an installed product folder, run whole against the local download server with the
// product's services running for real in the test's Wine prefix; and the update's backup and copy
// on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "framework/Dialogs.h"
#include "installer/WizardRunUtil.h"

using namespace insttest;

namespace {

// Files below Folder as "a/b.txt" => contents.
std::map<String, String> TreeOf(const String& Folder, const String& Prefix = String()) {
  std::map<String, String> Result;
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Result;
  do {
    String Name = Found.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Result.merge(TreeOf(Folder + L"\\" + Name, Prefix + Name + L"/"));
    else
      Result[Prefix + Name] = ReadText(Folder + L"\\" + Name);
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  return Result;
}

// Writes the files of Tree ("a/b.txt" => contents) below Folder.
void MakeTree(const String& Folder, const std::map<String, String>& Tree) {
  for (const auto& [Name, Text] : Tree) {
    String Path = Folder + L"\\" + StringReplace(Name, L"/", L"\\", {rfReplaceAll});
    ForceDirectories(ExtractFileDir(Path));
    WriteText(Path, Text);
  }
}

struct TZipEntry {
  String Name, Text;
  Word Method;
  bool operator<(const TZipEntry& O) const { return Name < O.Name; }
  bool operator==(const TZipEntry&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TZipEntry& E) {
  return Out << UTF8Encode(E.Name) << " (" << E.Method << ")";
}

std::set<TZipEntry> ZipEntries(const String& File) {
  std::set<TZipEntry> Result;
  TZipFile Zip;
  Zip.Open(File, zmRead);
  for (Integer I = 0; I < Zip.GetFileCount(); ++I) {
    TBytes Bytes;
    Zip.Read(I, Bytes);
    Result.insert({Zip.GetFileName(I), UTF8ToString(std::string(Bytes.begin(), Bytes.end())),
                   Zip.GetFileInfo(I).CompressionMethod});
  }
  return Result;
}

// As a new installation cut after it changed the machine leaves Folder: its note naming Steps, those
// of Ended begun and ended, then Begun (if any) begun.
void LeaveCutRunNote(const String& Folder, const std::vector<String>& Steps, const std::vector<String>& Ended,
                     const String& Begun) {
  THeldItem Held;
  Cardinal Error = 0;
  ASSERT_EQ(HoldFolder(Folder, 0, Held, Error), THeldOpen::Opened);
  TLastingNote Note;
  Note.Start(Held, Steps);
  for (const String& Step : Ended) {
    Note.Begin(Step);
    Note.End(Step);
  }
  if (!Begun.empty()) Note.Begin(Begun);
  Note.Close();
}

// ---- The backup and the copy on their own -------------------------------------------------------

using QalUpdateFiles = TMainFormTest;

// The whole folder as stored entries, but of the two electronic-document folders that the update
// never writes into only their templates; "eadisyon", which it may overwrite, whole.
TEST_F(QalUpdateFiles, BackupKeepsTheTreeAndOnlyTheDocumentTemplates) {
  TScratchFolder Root(L"backup");
  const String Folder = Root / L"Zelkor 5.0";
  MakeTree(Folder, {{L"Dovrik96.exe", L"program"},
                    {L"bin/alt/derin.dll", L"kütüphane"},
                    {L"efatura/sablon/t.xml", L"şablon"},
                    {L"efatura/2024/inv.xml", L"fatura"},
                    {L"EIRSALIYE/Sablon/i.xml", L"irsaliye şablonu"},
                    {L"EIRSALIYE/gonderilen.xml", L"irsaliye"},
                    {L"eadisyon/x.txt", L"adisyon"},
                    {L"eadisyon/sablon/s.xml", L"adisyon şablonu"},
                    {L"gizli.txt", L"gizli"},
                    {L"sistem.dat", L"sistem"}});
  CreateDirectoryW((Folder + L"\\boş").c_str(), nullptr);
  SetFileAttributesW((Folder + L"\\gizli.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((Folder + L"\\sistem.dat").c_str(), FILE_ATTRIBUTE_SYSTEM);

  Form->BackupFolderToZip(Root / L"yedek.zip", Folder);
  const std::set<TZipEntry> Expected{
      {L"Dovrik96.exe", L"program", 0},         {L"bin/alt/derin.dll", L"kütüphane", 0},
      {L"efatura/sablon/t.xml", L"şablon", 0},  {L"EIRSALIYE/sablon/i.xml", L"irsaliye şablonu", 0},
      {L"eadisyon/x.txt", L"adisyon", 0},       {L"eadisyon/sablon/s.xml", L"adisyon şablonu", 0},
      {L"gizli.txt", L"gizli", 0},              {L"sistem.dat", L"sistem", 0},
  };
  EXPECT_EQ(ZipEntries(Root / L"yedek.zip"), Expected);
  EXPECT_EQ(Form->lbStatus->GetCaption(), L"sistem.dat");

  // A second backup of the same name replaces the first.
  DeleteFileW((Folder + L"\\Dovrik96.exe").c_str());
  Form->BackupFolderToZip(Root / L"yedek.zip", Folder);
  EXPECT_EQ(ZipEntries(Root / L"yedek.zip").size(), Expected.size() - 1);
}

// A large file is backed up in blocks while the window answers: a timer fires in the middle of it
// and sees the file's name and a bar part of the way; afterwards the bar is full.
TEST_F(QalUpdateFiles, BackupOfALargeFileShowsProgressAndAnswers) {
  TScratchFolder Root(L"bigbackup");
  const String Folder = Root / L"Zelkor 6.0";
  MakeTree(Folder, {{L"a.txt", L"a"}});
  {
    HANDLE H = CreateFileW((Folder + L"\\büyük.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    LARGE_INTEGER Size;
    Size.QuadPart = 64 << 20;
    SetFilePointerEx(H, Size, nullptr, FILE_BEGIN);
    SetEndOfFile(H);
    CloseHandle(H);
  }
  Form->ProgressBar1->SetPosition(Form->ProgressBar1->GetMax());  // a full bar of an earlier step
  Form->lbStatus->SetCaption(L"eski.zip");
  std::vector<std::pair<String, Integer>> Seen;
  TTimer Sampler(nullptr);
  Sampler.SetInterval(10);
  Sampler.SetOnTimer([&](TObject*) {
    Seen.emplace_back(Form->lbStatus->GetCaption(), Form->ProgressBar1->GetPosition() * 1000 / Form->ProgressBar1->GetMax());
  });
  Form->BackupFolderToZip(Root / L"yedek.zip", Folder);
  Sampler.SetEnabled(false);
  const bool Midway = std::any_of(Seen.begin(), Seen.end(), [](const std::pair<String, Integer>& S) {
    return S.first == L"büyük.bin" && S.second > 0 && S.second < 1000;
  });
  EXPECT_TRUE(Midway) << Seen.size() << " samples";
  for (const auto& S : Seen) EXPECT_NE(S.first, L"eski.zip");  // reset when the backup starts
  EXPECT_EQ(ZipEntries(Root / L"yedek.zip").size(), 2u);
}

// The package over the folder: skipped folders at any depth, kept files in any folder, whatever
// their letter case; hidden and system files of the package stay behind.
TEST_F(QalUpdateFiles, CopySkipsTheKeptFoldersAndFiles) {
  TScratchFolder Root(L"copy");
  const String Package = Root / L"paket", Folder = Root / L"kurulu";
  MakeTree(Package, {{L"bin/app.exe", L"yeni"},
                     {L"bin/Data/d.db", L"yeni"},
                     {L"DATA/x.db", L"yeni"},
                     {L"Form/a.frm", L"yeni"},
                     {L"export/e.csv", L"yeni"},
                     {L"postgresql/bin/psql.exe", L"yeni"},
                     {L"alt/KORVIT.INI", L"yeni"},
                     {L"alt/derin/pelmo60.cfg", L"yeni"},
                     {L"gmp.xml", L"yeni"},
                     {L"Branches", L"yeni"},
                     {L"ingenico.cfg", L"yeni"},
                     {L"salt okunur.txt", L"yeni"},
                     {L"gizli.txt", L"yeni"},
                     {L"sistem.dat", L"yeni"}});
  SetFileAttributesW((Package + L"\\salt okunur.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((Package + L"\\gizli.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((Package + L"\\sistem.dat").c_str(), FILE_ATTRIBUTE_SYSTEM);
  MakeTree(Folder, {{L"bin/app.exe", L"eski"}, {L"GMP.XML", L"eski"}, {L"alt/Korvit.ini", L"eski"}});

  const std::vector<String> Skipped = UpdateFolderSkipList;
  Form->CopyFolderTree(Package, Folder);
  EXPECT_EQ(TreeOf(Folder), (std::map<String, String>{{L"bin/app.exe", L"yeni"},
                                                       {L"GMP.XML", L"eski"},
                                                       {L"alt/Korvit.ini", L"eski"},
                                                       {L"salt okunur.txt", L"yeni"}}));
  EXPECT_EQ(Form->GetCopyFailures(), 0);

  // Forms replaced once "form" is off the list.
  std::erase(UpdateFolderSkipList, String(L"form"));
  Form->CopyFolderTree(Package, Folder);
  EXPECT_EQ(TreeOf(Folder)[L"Form/a.frm"], L"yeni");
  UpdateFolderSkipList = Skipped;
  SetFileAttributesW((Folder + L"\\salt okunur.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW((Package + L"\\salt okunur.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file that cannot be written is named in red and counted; the others are copied.
TEST_F(QalUpdateFiles, CopyCountsTheFilesItCouldNotWrite) {
  TScratchFolder Root(L"copyfail");
  const String Package = Root / L"paket", Folder = Root / L"kurulu";
  MakeTree(Package, {{L"a.dll", L"yeni"}, {L"b.dll", L"yeni"}, {L"c.dll", L"yeni"}});
  ForceDirectories(Folder + L"\\b.dll");  // a folder where the file should go
  Form->CopyFolderTree(Package, Folder);
  EXPECT_EQ(Form->GetCopyFailures(), 1);
  std::vector<String> Log = LogLines(Form);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].rfind(L"Dosya güncellenemedi: b.dll - ", 0), 0u) << Log[0];
  EXPECT_GT(Log[0].size(), String(L"Dosya güncellenemedi: b.dll - ").size());
  EXPECT_EQ(ReadText(Folder + L"\\c.dll"), L"yeni");
}

// Directory links in the folder and in the package are passed by: the backup neither loops on a
// link to the folder itself nor takes in what a link points at, and the copy brings nothing
// through one.
TEST_F(QalUpdateFiles, BackupAndCopyPassDirectoryLinksBy) {
  TScratchFolder Root(L"links");
  TDirectoryLinks Links;  // gone before the folder
  const String Folder = Root / L"Zelkor 5.0", Package = Root / L"paket", Outside = Root / L"dışarı";
  MakeTree(Folder, {{L"bin/app.exe", L"eski"}});
  MakeTree(Outside, {{L"dukkan.db", L"kayıtlar"}});
  MakeTree(Package, {{L"bin/app.exe", L"yeni"}});
  ASSERT_TRUE(Links.Make(Folder + L"\\döngü", Folder)) << "no directory link could be made";
  ASSERT_TRUE(Links.Make(Folder + L"\\bin\\veri", Outside));
  ASSERT_TRUE(Links.Make(Package + L"\\bin\\dış", Outside));

  Form->BackupFolderToZip(Root / L"yedek.zip", Folder);
  EXPECT_EQ(ZipEntries(Root / L"yedek.zip"), (std::set<TZipEntry>{{L"bin/app.exe", L"eski", 0}}));

  Form->CopyFolderTree(Package, Folder);
  EXPECT_EQ(ReadText(Folder + L"\\bin\\app.exe"), L"yeni");
  EXPECT_FALSE(FileExists(Folder + L"\\bin\\dış\\dukkan.db"));
  EXPECT_EQ(TreeOf(Outside), (std::map<String, String>{{L"dukkan.db", L"kayıtlar"}}));
  EXPECT_EQ(Form->GetCopyFailures(), 0);
}

// Links in the installed folder, at a file's name and at a folder's, lead the copy nowhere: a file
// link is replaced by the package's file, a folder link is passed by with a red line, and nothing
// outside changes.
TEST_F(QalUpdateFiles, CopyWritesThroughNoLinkOfTheInstalledFolder) {
  TScratchFolder Root(L"copy-links");
  TScratchFolder Outside(L"copy-links-outside");
  const String Package = Root / L"paket", Folder = Root / L"kurulu";
  MakeTree(Package, {{L"bin/app.exe", L"yeni"}, {L"bin/kutuphane.dll", L"yeni"}, {L"bin/veri/dukkan.db", L"yeni"}});
  MakeTree(Folder, {{L"bin/app.exe", L"eski"}});
  MakeTree(Outside.Path(), {{L"dukkan.db", L"kayıtlar"}, {L"sistem.dll", L"sistem"}});
  if (!MakeFileLink(Folder + L"\\bin\\kutuphane.dll", Outside / L"sistem.dll")) GTEST_SKIP() << "no file link";
  {
    TDirectoryLinks Links;
    ASSERT_TRUE(Links.Make(Folder + L"\\bin\\veri", Outside.Path()));
    Form->CopyFolderTree(Package, Folder);
  }
  EXPECT_EQ(TreeOf(Outside.Path()), (std::map<String, String>{{L"dukkan.db", L"kayıtlar"}, {L"sistem.dll", L"sistem"}}));
  EXPECT_EQ(ReadText(Folder + L"\\bin\\app.exe"), L"yeni");
  EXPECT_EQ(ReadText(Folder + L"\\bin\\kutuphane.dll"), L"yeni");
  EXPECT_EQ(Form->GetCopyFailures(), 1);
  EXPECT_EQ(LogLines(Form), std::vector<String>{L"Klasör güncellenemedi: veri - bağlantı"});
}

// A file of the staging folder that is a link (put there by someone else: the extraction makes none)
// is passed by with a line: what it leads to never reaches the installation.
TEST_F(QalUpdateFiles, CopyReadsNoLinkOfTheStagingFolder) {
  TScratchFolder Root(L"copy-staging-links");
  TScratchFolder Outside(L"copy-staging-links-outside");
  const String Package = Root / L"paket", Folder = Root / L"kurulu";
  MakeTree(Package, {{L"bin/app.exe", L"yeni"}});
  MakeTree(Folder, {{L"bin/app.exe", L"eski"}, {L"bin/kutuphane.dll", L"kurulu"}});
  MakeTree(Outside.Path(), {{L"sistem.dll", L"başkasının"}});
  if (!MakeFileLink(Package + L"\\bin\\kutuphane.dll", Outside / L"sistem.dll")) GTEST_SKIP() << "no file link";
  Form->CopyFolderTree(Package, Folder);
  EXPECT_EQ(TreeOf(Folder), (std::map<String, String>{{L"bin/app.exe", L"yeni"}, {L"bin/kutuphane.dll", L"kurulu"}}));
  EXPECT_EQ(Form->GetCopyFailures(), 0);
  EXPECT_EQ(LogLines(Form), std::vector<String>{L"Güncellemeye alınmadı: kutuphane.dll - bağlantı"});
  EXPECT_EQ(TreeOf(Outside.Path()), (std::map<String, String>{{L"sistem.dll", L"başkasının"}}));
  RemoveFileLink(Package + L"\\bin\\kutuphane.dll");
}

// A backup that meets a full disk says so, naming the archive it writes: the file it was reading is
// not blamed, and nothing of the archive is left beside the folder.
TEST_F(QalUpdateFiles, ABackupMeetingAFullDiskSaysSo) {
  TScratchFolder Root(L"backup-full");
  const String Folder = Root / L"Zelkor 6.0", Archives = Root / L"yedekler";
  MakeTree(Folder, {{L"Dovrik101.exe", L"program"}});
  ForceDirectories(Folder + L"\\data");
  ForceDirectories(Archives);
  {
    const std::string Data(300000, 'd');
    HANDLE H =
        CreateFileW((Folder + L"\\data\\buyuk.db").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(H, Data.data(), DWORD(Data.size()), &Written, nullptr));
    CloseHandle(H);
  }
  const String Zip = Archives + L"\\yedek.zip";
  String Raised;
  {
    TSmallDisk Disk(Archives, 100000);
    try {
      Form->BackupFolderToZip(Zip, Folder);
    } catch (const Exception& E) {
      Raised = E.Message();
    }
  }
  EXPECT_EQ(Raised, Zip + L" yazılamadı: " + TurkishReason(L"diskte yer yok", ERROR_DISK_FULL));
  EXPECT_TRUE(TreeOf(Archives).empty()) << TreeOf(Archives).size() << " files left";
  EXPECT_EQ(ReadText(Folder + L"\\Dovrik101.exe"), L"program");
}

// A link at the backup's name (to a file outside) is replaced by the backup, never written through.
TEST_F(QalUpdateFiles, BackupIsNeverWrittenThroughALink) {
  TScratchFolder Root(L"backup-link");
  TScratchFolder Outside(L"backup-link-outside");
  const String Folder = Root / L"Zelkor 6.0";
  MakeTree(Folder, {{L"Dovrik101.exe", L"program"}});
  WriteText(Outside / L"sistem.dll", L"sistem");
  if (!MakeFileLink(Root / L"yedek.zip", Outside / L"sistem.dll")) GTEST_SKIP() << "no file link can be made";
  Form->BackupFolderToZip(Root / L"yedek.zip", Folder);
  EXPECT_EQ(ReadText(Outside / L"sistem.dll"), L"sistem");
  EXPECT_EQ(ZipEntries(Root / L"yedek.zip"), (std::set<TZipEntry>{{L"Dovrik101.exe", L"program", 0}}));
  EXPECT_FALSE(IsDirectoryLink(Root / L"yedek.zip"));
  EXPECT_EQ(TreeOf(Root.Path()).size(), 2u) << "the backup and the folder's file, nothing under another name";
}

// A file link in the folder (to a file outside, as the program's own file or as data) is left out of
// the backup with a line naming it: the outside file's bytes never go in, and nothing outside
// changes.
TEST_F(QalUpdateFiles, BackupReadsThroughNoFileLink) {
  TScratchFolder Root(L"backup-file-links");
  TScratchFolder Outside(L"backup-file-links-outside");
  const String Folder = Root / L"Zelkor 6.0";
  MakeTree(Folder, {{L"Dovrik101.exe", L"program"}, {L"bin/kutuphane.dll", L"kütüphane"}});
  MakeTree(Outside.Path(), {{L"kasa.txt", L"başkasının kasası"}, {L"app.exe", L"başka program"}});
  if (!MakeFileLink(Folder + L"\\Kasa-link.txt", Outside / L"kasa.txt")) GTEST_SKIP() << "no file link can be made";
  ASSERT_TRUE(MakeFileLink(Folder + L"\\bin\\app.exe", Outside / L"app.exe"));
  Form->BackupFolderToZip(Root / L"yedek.zip", Folder);
  EXPECT_EQ(ZipEntries(Root / L"yedek.zip"),
            (std::set<TZipEntry>{{L"Dovrik101.exe", L"program", 0}, {L"bin/kutuphane.dll", L"kütüphane", 0}}));
  EXPECT_EQ(LogLines(Form), (std::vector<String>{L"Yedeğe alınmadı: Kasa-link.txt - bağlantı",
                                                 L"Yedeğe alınmadı: bin/app.exe - bağlantı"}));
  EXPECT_EQ(TreeOf(Outside.Path()), (std::map<String, String>{{L"app.exe", L"başka program"}, {L"kasa.txt", L"başkasının kasası"}}));
  RemoveFileLink(Folder + L"\\Kasa-link.txt");
  RemoveFileLink(Folder + L"\\bin\\app.exe");
}

// Every refusal and failure of the file roads says what is true, in Turkish (the system's own
// message may follow it): a file where a folder was asked for, a finished installation, one whose
// run was cut after it changed the machine (or at its closing box), a file held by another program
// during the backup, a program that is not there, an update asked of a folder that is a link.
TEST_F(QalUpdateFiles, EveryRefusalAndFailureSaysWhyInTurkish) {
  TScratchFolder Root(L"reasons");
  TScratchFolder Outside(L"reasons-outside");
  const String Plain = Root / L"dosya";
  WriteText(Plain, L"kullanıcının");
  MakeTree(Root / L"Bitmiş\\Zelkor 6.0", {{L"Dovrik101.exe", L"program"}});
  MakeTree(Root / L"Tutulan\\Zelkor 6.0", {{L"data/zelkor6_001.db", L"veri"}});
  MakeTree(Root / L"Kesilen\\Zelkor 6.0", {{L"Dovrik101.exe", L"program"}});
  // As a run cut in its licence service's set-up leaves its folder.
  LeaveCutRunNote(Root / L"Kesilen\\Zelkor 6.0", {L"veritabanı sunucusu", L"lisans hizmeti", L"kısayollar"},
                  {L"veritabanı sunucusu"}, L"lisans hizmeti");
  MakeTree(Root / L"Büyük\\Zelkor 6.0", {{L"Dovrik101.exe", L"program"}});
  MakeTree(Root / L"Kapanış\\Zelkor 6.0", {{L"Dovrik101.exe", L"program"}});
  // As a run cut at its closing box leaves its folder: every step ended, the note still there.
  LeaveCutRunNote(Root / L"Kapanış\\Zelkor 6.0", {L"lisans hizmeti"}, {L"lisans hizmeti"}, L"");
  MakeTree(Outside / L"Zelkor 6.0", {{L"Dovrik101.exe", L"başka yerdeki"}});
  TDirectoryLinks Links;
  ForceDirectories(Root / L"Bağ");
  ASSERT_TRUE(Links.Make(Root / L"Bağ\\Zelkor 6.0", Outside / L"Zelkor 6.0"));
  const struct {
    const char* What;
    std::function<String()> Run;
    String Said;  // the reason, or its start where the system's message follows
    bool Whole;
  } Cases[] = {
      {"a new installation where a file has the folder's name", [&] { return InstallationReason(Plain); },
       L"bu adda bir dosya var", true},
      {"a new installation into a finished installation",
       [&] { return InstallationReason(Root / L"Bitmiş\\Zelkor 6.0"); },
       L"yarım kalan kurulum kaydı yok, klasör tamamlanmış bir kurulum", true},
      {"a new installation into a folder whose run was cut after it changed the machine",
       [&] { return InstallationReason(Root / L"Kesilen\\Zelkor 6.0"); },
       L"kurulum sistemde kalıcı değişiklik yapıldıktan sonra yarıda kalmış, tamamlanmayan adımlar: lisans hizmeti, "
       L"kısayollar; klasör güncelleme ile tamamlanmalı",
       true},
      {"a new installation into a folder whose run was cut at its closing box",
       [&] { return InstallationReason(Root / L"Kapanış\\Zelkor 6.0"); },
       L"kurulum sistemde kalıcı değişiklik yapıldıktan sonra yarıda kalmış, bütün adımları bitmiş; klasör güncelleme "
       L"ile tamamlanmalı",
       true},
      {"a program that is not there",
       [&] {
         Form->RunAndWait(Root / L"yok.exe", L"/install", 0, Root.Path());
         return LogLines(Form).back();
       },
       L"Komut çalıştırılamadı: " + Root / L"yok.exe" + L" /install - bulunamadı (", false},
      {"a new installation into a folder whose note is beyond its bound",
       [&] {
         const std::string Big((16 << 20) + 1, 'x');
         HANDLE H = CreateFileW((Root / L"Büyük\\Zelkor 6.0\\Qal-kurulum-tamamlanmadi.txt").c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_ALWAYS, 0, nullptr);
         DWORD Written = 0;
         WriteFile(H, Big.data(), DWORD(Big.size()), &Written, nullptr);
         CloseHandle(H);
         return InstallationReason(Root / L"Büyük\\Zelkor 6.0");
       },
       L"kurulum notu okunamadı: 16 MB sınırından büyük", true},
      {"the staging folder's name taken by a file", [&] { return RemoveLeftover(Plain, StagingMark); },
       L"klasör değil, bu adda bir dosya var: " + Plain, true},
      {"the backup of a data file another program holds",
       [&] {
         HANDLE Held = CreateFileW((Root / L"Tutulan\\Zelkor 6.0\\data\\zelkor6_001.db").c_str(), GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
         String Raised;
         try {
           Form->BackupFolderToZip(Root / L"Tutulan\\yedek.zip", Root / L"Tutulan\\Zelkor 6.0");
         } catch (const Exception& E) {
           Raised = E.Message();
         }
         CloseHandle(Held);
         return Raised;
       },
       L"Yedek alınamadı: data/zelkor6_001.db - başka bir program tarafından kullanılıyor (", false},
      {"an update of a folder that is a link",
       [&] {
         Form->rgKurulumTipi->SetItemIndex(1);
         Form->rgKurulumTipiClick(Form->rgKurulumTipi);
         Form->rgVersiyon->SetItemIndex(1);
         Form->rgVersiyonClick(Form->rgVersiyon);
         Form->txPath->SetText(Root / L"Bağ\\Zelkor 6.0");
         TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
         Form->cmdQalClick(Form->cmdQal);
         EXPECT_TRUE(Boxes.Finished());
         return Boxes.Seen.empty() ? String() : Boxes.Seen.back();
       },
       MsgDlgTypeCaption(mtWarning) + L": Güncelleme yapılamaz:\r" + Root / L"Bağ\\Zelkor 6.0" +
           L" bir bağlantı, başka bir klasörü gösteriyor: güncelleme bağlantının gösterdiği klasörde yapılmalı.",
       true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Form->Memo1->GetLines()->Clear();
    const String Said = C.Run();
    if (C.Whole) EXPECT_EQ(Said, C.Said);
    else EXPECT_EQ(Said.substr(0, C.Said.size()), C.Said) << UTF8Encode(Said);
  }
  // The held file's backup left nothing beside the folder; the refused update wrote one line and
  // touched nothing (no mark of a run looked for, nothing counted as not updated).
  EXPECT_EQ(TreeOf(Root / L"Tutulan").size(), 1u);
  EXPECT_EQ(LogLines(Form), std::vector<String>{L"Güncelleme yapılamaz: " + Root / L"Bağ\\Zelkor 6.0" +
                                                L" bir bağlantı, başka bir klasörü gösteriyor: güncelleme bağlantının "
                                                L"gösterdiği klasörde yapılmalı."});
  EXPECT_EQ(TreeOf(Outside.Path()), (std::map<String, String>{{L"Zelkor 6.0/Dovrik101.exe", L"başka yerdeki"}}));
}

// ---- Whole updates -----------------------------------------------------------------------------

class QalUpdateWizardStore : public TWizardRun {
 protected:
  const String Services = Work / L"hizmet";
  const String Backup(const String& Folder) const { return Folder + RunStamp() + L".zip"; }

  // The product's services of the version, installed from stand-ins and running.
  void StartProductServices(const std::vector<const wchar_t*>& Names) {
    for (const wchar_t* Name : Names) InstallStandinService(Name, Services, JournalFile);
    for (const wchar_t* Name : Names) StartTestService(Name);
  }
  String ServiceProgram(const String& Name) const { return Services + L"\\" + Name + L"-service.exe"; }
  void UpdateOfVersion50(const std::vector<const wchar_t*>& Answers, const wchar_t* FormAfter);
  // Presses "Güncelle" on the form as chosen, confirms both questions and sees the success box.
  void UpdateEndsWithItsSuccessBox() {
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), L"");
    EXPECT_TRUE(Boxes.Finished());
    ASSERT_EQ(Boxes.Seen.size(), 3u);
    EXPECT_EQ(Boxes.Seen[2], String(QalTitle) + L": Mevcut olan dosyalar güncellendi...");
  }

  // A program of the product running with its window: its process, whose handle the caller closes.
  HANDLE StartProductProgram() {
    String Program = PlaceStandin(Work.Path(), L"ZelkorPOS.exe", L"window=TfrmMain|Zelkor POS\r\nrun=forever\r\n");
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    String Command = L"\"" + Program + L"\"";
    if (!CreateProcessW(Program.c_str(), Command.data(), nullptr, nullptr, FALSE, 0, nullptr, Work.Path().c_str(),
                        &Startup, &Info))
      return nullptr;
    CloseHandle(Info.hThread);
    // A loaded machine may take many seconds to show a new Wine program's window; the update looks
    // for it by its window, so it must be up before the update starts.
    for (int Try = 0; Try < 3000 && !FindWindowW(L"TfrmMain", L"Zelkor POS"); ++Try) Sleep(20);
    if (!FindWindowW(L"TfrmMain", L"Zelkor POS")) {
      TerminateProcess(Info.hProcess, 1);
      CloseHandle(Info.hProcess);
      return nullptr;
    }
    return Info.hProcess;
  }
};

// Version 5.0 with its services and a program running, its custom forms' question answered in turn
// Answers (null: Vazgeç); FormAfter is form/a.frm afterwards.
void QalUpdateWizardStore::UpdateOfVersion50(const std::vector<const wchar_t*>& Answers, const wchar_t* FormAfter) {
  const String P = Work / L"Zelkor 5.0";
  const std::map<String, String> Installed{
      {L"Dovrik96.exe", L"eski dovrik"},       {L"bin/app.exe", L"eski app"},
      {L"form/a.frm", L"özel form"},           {L"data/x.db", L"veri"},
      {L"Korvit.ini", L"[Zelkor50]\r\nServer=192.0.2.5\r\n"},
      {L"alt/Pelmo60.cfg", L"kurulu ayar"},    {L"GMP.XML", L"kurulu gmp"},
      {L"efatura/sablon/t.xml", L"şablon"},    {L"efatura/2024/inv.xml", L"fatura"},
      {L"eadisyon/sablon/s.xml", L"adisyon şablonu"}, {L"eadisyon/x.txt", L"adisyon"},
      {L"export/e.csv", L"aktarım"},           {L"PostgreSql/data/pg.conf", L"port=5452"},
      {L"gizli.txt", L"gizli"},
  };
  TPackage Package;
  for (const auto& [Name, Text] : std::map<String, String>{{L"Dovrik96.exe", L"yeni dovrik"},
                                                           {L"bin/app.exe", L"yeni app"},
                                                           {L"form/a.frm", L"yeni form"},
                                                           {L"data/x.db", L"yeni veri"},
                                                           {L"Korvit.ini", L"[Zelkor50]\r\nServer=paket\r\n"},
                                                           {L"alt/Pelmo60.cfg", L"paket ayar"},
                                                           {L"gmp.xml", L"paket gmp"},
                                                           {L"efatura/sablon/t.xml", L"yeni şablon"},
                                                           {L"eadisyon/x.txt", L"yeni adisyon"},
                                                           {L"yeni.txt", L"yeni dosya"}})
    AddFile(Package, Name, Text);
  AddStandin(Package, L"HalvexSrv20.exe", Journaled(L"service=Halvex20\r\n"));
  Store.Put(L"Zelkor 5.0.zip", Package);

  RemoveTree(P);
  MakeTree(P, Installed);
  SetFileAttributesW((P + L"\\gizli.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  {
    // What an earlier update cut off left in its staging folder, with its mark.
    RemoveTree(P + L"Update");
    ForceDirectories(P + L"Update");
    TInstallRecord Earlier;
    Earlier.Start(P + L"Update", StagingMark);
    WriteRunFile(Earlier, L"eski paketten.txt", "bayat");
  }
  DeleteFileW(Backup(P).c_str());
  StartProductServices({L"HalvexGuardian20", L"Halvex20", L"ZelkorBackupA", L"Zelkor-PG10", L"Dremsa",
                        L"zelkor-license-server2"});
  HANDLE Program = StartProductProgram();
  ASSERT_NE(Program, nullptr);
  DeleteFileW(JournalFile.c_str());
  DeleteFileW((Com.Folder + L"\\calls.log").c_str());
  Store.ForgetRequests();
  if (!Form->GetVisible()) {
    delete Form;
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
  }
  Form->Memo1->GetLines()->Clear();
  Choose(1, 0, false);
  Form->txPath->SetText(P);

  // What the update's record says once the services are stopped, read when the forms question comes.
  TStoppedServicesLeft DuringTheRun;
  std::vector<TRunDriver::TStep> Steps{AnswerDialog(mrYes), AnswerDialog(mrYes), [&](TRunDriver&) {
                                         if (!ShownForm<TInputBox>()) return false;
                                         DuringTheRun = ReadStoppedServices();
                                         return true;
                                       }};
  for (const wchar_t* Answer : Answers) Steps.push_back(AnswerInputBox(Answer));
  Steps.push_back(AnswerDialog(mrOk));
  TRunDriver Boxes(Steps);
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), Steps.size() - 1);
  EXPECT_EQ(Boxes.Seen[0], MsgDlgTypeCaption(mtInformation) + L": Seçili Version 5.0 (PostgreSQL) Onaylıyor Musunuz?");
  EXPECT_EQ(Boxes.Seen[1], MsgDlgTypeCaption(mtWarning) + L": Güncelleme işlemi için açık olan Zelkor\ryazılımları kapatılcak onaylıyor musunuz?");
  EXPECT_EQ(Boxes.Seen[2], L"Uyarı: Size özel tasarlanmış formlar yenisi ile değiştirilecek, özel form tasarımlarını "
                           L"kaybedeceksiniz onaylıyorsanız büyük harfler ile <font color=\"#F36638\"><b>\"EVET\"</b>"
                           L"</font>, onaylamıyorsanız <font color=\"#F36638\"><b>\"HAYIR\"</b></font> yazarak tamama "
                           L"tıklayınız..");
  EXPECT_EQ(Boxes.Seen.back(), String(QalTitle) + L": Mevcut olan dosyalar güncellendi...");
  EXPECT_EQ(UpdateFormsAnswer, Answers.back());
  EXPECT_EQ(Store.Requests(), std::vector<String>{L"Zelkor 5.0.zip"});

  // The product's program was ended.
  EXPECT_EQ(WaitForSingleObject(Program, 30000), WAIT_OBJECT_0);
  CloseHandle(Program);

  // Services stopped, then started again, in the order of the update.
  std::vector<String> Events;
  for (const TJournalLine& L : Journal()) Events.push_back(L.Program);
  EXPECT_EQ(Events, (std::vector<String>{
                        L"service stop HalvexGuardian20",
                        L"service stop Halvex20",
                        L"service stop ZelkorBackupA",
                        L"service stop Zelkor-PG10",
                        L"service stop Dremsa",
                        L"service stop zelkor-license-server2",
                        L"service start Zelkor-PG10|" + ServiceProgram(L"Zelkor-PG10"),
                        L"service start zelkor-license-server2|" + ServiceProgram(L"zelkor-license-server2"),
                        L"service start Dremsa|" + ServiceProgram(L"Dremsa"),
                        L"service start ZelkorBackupA|" + ServiceProgram(L"ZelkorBackupA"),
                        L"service start HalvexGuardian20|" + ServiceProgram(L"HalvexGuardian20"),
                        L"service start Halvex20|" + P + L"\\HalvexSrv20.exe",
                    }));
  for (const wchar_t* Name : {L"HalvexGuardian20", L"Halvex20", L"ZelkorBackupA", L"Zelkor-PG10", L"Dremsa",
                              L"zelkor-license-server2"})
    EXPECT_EQ(GetServiceState(L"", Name), 4) << Name;
  // Meanwhile the update's record named each service it stopped, in turn, with the command line it
  // had, each stop noted done; the record went once they ran again.
  EXPECT_EQ(DuringTheRun.State, TStoppedServicesLeft::Left);  // this process's own
  std::vector<String> Noted;
  for (const TStoppedService& S : DuringTheRun.Services)
    Noted.push_back(S.Name + L" " + S.Command + (S.Stopped ? L" durduruldu" : L" durduruluyor"));
  std::vector<String> Stopped;
  for (const wchar_t* Name : {L"HalvexGuardian20", L"Halvex20", L"ZelkorBackupA", L"Zelkor-PG10", L"Dremsa",
                              L"zelkor-license-server2"})
    Stopped.push_back(Name + String(L" \"") + ServiceProgram(Name) + L"\" durduruldu");
  EXPECT_EQ(Noted, Stopped);
  EXPECT_EQ(ReadStoppedServices().State, TStoppedServicesLeft::None);
  EXPECT_EQ(ServiceValue(L"Halvex20", L"ImagePath"), L"\"" + P + L"\\HalvexSrv20.exe\"");
  // The licence service's program is not the folder's: it is another installation's, stopped and
  // started again by the update (as every update does) and otherwise left to it.
  EXPECT_EQ(Com.FirewallCalls(), std::vector<String>{});

  // The backup beside the folder: stored; of "efatura" its templates only, "eadisyon" whole, as
  // the package overwrites its files.
  std::set<TZipEntry> Expected;
  for (const auto& [Name, Text] : Installed)
    if (Name != L"efatura/2024/inv.xml") Expected.insert({Name, Text, 0});
  EXPECT_EQ(ZipEntries(Backup(P)), Expected);

  // What changed and what was kept.
  std::map<String, String> After = TreeOf(P);
  EXPECT_EQ(After[L"Dovrik96.exe"], L"yeni dovrik");
  EXPECT_EQ(After[L"bin/app.exe"], L"yeni app");
  EXPECT_EQ(After[L"yeni.txt"], L"yeni dosya");
  EXPECT_EQ(After[L"eadisyon/x.txt"], L"yeni adisyon");
  EXPECT_EQ(After[L"form/a.frm"], FormAfter);
  for (const wchar_t* Kept : {L"data/x.db", L"Korvit.ini", L"alt/Pelmo60.cfg", L"GMP.XML", L"efatura/sablon/t.xml"})
    EXPECT_EQ(After[Kept], Installed.at(Kept)) << Kept;
  EXPECT_TRUE(FileExists(P + L"\\HalvexSrv20.exe"));
  EXPECT_EQ(After.count(L"eski paketten.txt"), 0u);
  EXPECT_FALSE(DirectoryExists(P + L"Update"));

  EXPECT_EQ(ColouredLog(Form), (std::vector<TLogLine>{
                                   {LogWhite, L"Güncelleme işlemleri başladı..."},
                                   {LogWhite, L"Zelkor programları kapatılıyor..."},
                                   {LogWhite, L"Program kapatıldı: " + Work / L"ZelkorPOS.exe"},
                                   {LogGreen, L"Zelkor programları kapatıldı..."},
                                   {LogWhite, L"PostgreSQL hizmeti durduruluyor: Zelkor-PG10"},
                                   {LogWhite, L"Mevcut olan Zelkor sürümü sıkıştırılarak yedekleniyor..."},
                                   {LogGreen, L"Mevcut olan Zelkor sürümü sıkıştırılıp eklendi..."},
                                   {LogWhite, L"Zelkor 5.0.zip indiriliyor..."},
                                   {LogGreen, L"Zelkor 5.0.zip indirme tamamlandı..."},
                                   {LogWhite, L"Zelkor 5.0.zip genişletiliyor..."},
                                   {LogGreen, L"Zelkor 5.0.zip genişletildi..."},
                                   {LogWhite, L"Mevcut olan dosyalar güncelleniyor..."},
                                   {LogGreen, L"Mevcut olan dosyalar güncellendi..."},
                                   {LogWhite, L"Lisans hizmeti kuruluyor .."},
                                   {LogWhite, L"zelkor-license-server2 hizmeti başka bir kuruluma ait, lisans hizmeti "
                                              L"kurulumu atlandı, hizmet o kuruluma bırakıldı: " + Services},
                                   {LogWhite, L"PostgreSQL hizmeti başlatılıyor: Zelkor-PG10"},
                                   {LogGreen, L"PostgreSQL hizmetleri başlatıldı..."},
                                   {LogWhite, L"Halvex hizmetleri başlatılıyor..."},
                                   {LogWhite, L"Halvex hizmeti yolu güncelleniyor .."},
                                   {LogGreen, L"Halvex hizmeti yolu güncellendi .."},
                                   {LogGreen, L"Halvex hizmetleri başlatıldı .."},
                               }));
  EXPECT_FALSE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
  RemoveProductServices(ProductServices);
  RemoveService(L"ZelkorBackupA");
}

// Answered "HAYIR" after an answer with a blank and a Vazgeç: the custom forms are kept.
TEST_F(QalUpdateWizardStore, UpdateOfVersion50KeepingTheCustomForms) {
  UpdateOfVersion50({L"EVET ", nullptr, L"HAYIR"}, L"özel form");
}

// Answered "EVET": the package's forms replace them.
TEST_F(QalUpdateWizardStore, UpdateOfVersion50ReplacingTheCustomForms) { UpdateOfVersion50({L"EVET"}, L"yeni form"); }

// A 5.0 update of a machine without the REST service: its step says so in the log, installs
// nothing in its place, says no REST service started, and the update ends well. Where a new
// installation was cut while it installed the service (its note says the step began), the update
// that completes the folder installs it from there, as the run would have, and starts it.
TEST_F(QalUpdateWizardStore, UpdateOfVersion50WithoutHalvex) {
  const String P = Work / L"Zelkor 5.0";
  TPackage Package;
  AddFile(Package, L"Dovrik96.exe", L"yeni dovrik");
  AddStandin(Package, L"HalvexSrv20.exe", Journaled(L"service=Halvex20\r\n"));
  Store.Put(L"Zelkor 5.0.zip", Package);
  const struct {
    const char* What;
    bool Cut;
    Integer StateAfter;
    std::vector<TLogLine> Tail;
  } Cases[] = {
      {"a machine without it", false, 0,
       {{LogGreen, L"PostgreSQL hizmetleri başlatıldı..."},
        {LogWhite, L"Halvex hizmetleri başlatılıyor..."},
        {LogWhite, L"Halvex hizmeti kurulu değil, kurulum atlandı.."}}},
      {"a new installation cut while it installed it", true, 4,
       {{LogWhite, L"Halvex hizmetleri başlatılıyor..."},
        {LogWhite, L"Halvex hizmeti kuruluyor .."},
        {LogGreen, L"Halvex hizmeti kuruldu .."},
        {LogGreen, L"Halvex hizmetleri başlatıldı .."},
        {LogWhite, L"Yarım kalan kurulum tamamlanıyor..."},
        {LogGreen, L"Yarım kalan kurulum tamamlandı..."}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveService(L"Halvex20");
    RemoveTree(P);
    MakeTree(P, {{L"Dovrik96.exe", L"eski dovrik"}});
    if (C.Cut) {
      // As the run left its folder: the service's program in place, the step begun.
      PlaceStandin(P, L"HalvexSrv20.exe", Journaled(L"service=Halvex20\r\n"));
      LeaveCutRunNote(P, {L"Halvex hizmeti"}, {}, L"Halvex hizmeti");
    }
    StartProductServices({L"Zelkor-PG10", L"zelkor-license-server2"});
    DeleteFileW(JournalFile.c_str());
    delete Form;
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
    Choose(1, 0, false);
    Form->txPath->SetText(P);

    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerInputBox(L"HAYIR"), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), L"");
    EXPECT_TRUE(Boxes.Finished());
    ASSERT_EQ(Boxes.Seen.size(), 4u);
    EXPECT_EQ(Boxes.Seen.back(), String(QalTitle) + L": Mevcut olan dosyalar güncellendi...");
    EXPECT_EQ(ReadText(P + L"\\Dovrik96.exe"), L"yeni dovrik");
    EXPECT_EQ(GetServiceState(L"", L"Halvex20"), C.StateAfter);
    EXPECT_FALSE(FileExists(P + L"\\" + LastingInstallNote));
    for (const TJournalLine& L : Journal()) {
      if (L.Program.find(L"Halvex") == String::npos) continue;
      EXPECT_TRUE(C.Cut) << "no service registered in its place: " << UTF8Encode(L.Program);
      if (L.Program != L"HalvexSrv20.exe") continue;
      EXPECT_TRUE(SameFileName(IncludeTrailingPathDelimiter(L.Folder), P + L"\\")) << L.Folder;
      EXPECT_EQ(L.Arguments, L"/install /Silent");
    }
    const std::vector<TLogLine> Log = ColouredLog(Form);
    ASSERT_GE(Log.size(), C.Tail.size());
    EXPECT_EQ(std::vector<TLogLine>(Log.end() - C.Tail.size(), Log.end()), C.Tail);
    for (const TLogLine& L : Log) EXPECT_NE(L.Color, LogRed) << L.Text;
    EXPECT_FALSE(Form->GetVisible());
  }
}

// A 6.0 update leaves the 5.0 services alone and asks nothing about forms; a file it cannot write
// is named, and the run does not end as if all were well.
TEST_F(QalUpdateWizardStore, UpdateOfVersion60ThatCannotWriteAFile) {
  const String P = Work / L"Zelkor 6.0";
  MakeTree(P, {{L"Dovrik101.exe", L"eski"}, {L"Pelmo60.cfg", L"[Database]\r\nDBServer=192.0.2.5\r\n"},
               {L"bin/app.exe", L"eski app"}});
  ForceDirectories(P + L"\\bin\\kilitli.dll");
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  AddFile(Package, L"Pelmo60.cfg", L"[Database]\r\nDBServer=paket\r\n");
  AddFile(Package, L"bin/app.exe", L"yeni app");
  AddFile(Package, L"bin/kilitli.dll", L"yeni");
  Store.Put(L"Zelkor 6.0.zip", Package);
  StartProductServices({L"Halvex20", L"Zelkor-PG10", L"Dremsa", L"zelkor-license-server2"});
  DeleteFileW(JournalFile.c_str());
  Choose(1, 0, true);
  Form->txPath->SetText(P);

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 3u);
  EXPECT_EQ(Boxes.Seen[2], MsgDlgTypeCaption(mtWarning) + L": Güncelleme tamamlanamadı: 1 dosya güncellenemedi.\rYedek: " + Backup(P));

  std::vector<String> Events;
  for (const TJournalLine& L : Journal()) Events.push_back(L.Program);
  EXPECT_EQ(Events, (std::vector<String>{
                        L"service stop Zelkor-PG10",
                        L"service stop zelkor-license-server2",
                        L"service start Zelkor-PG10|" + ServiceProgram(L"Zelkor-PG10"),
                        L"service start zelkor-license-server2|" + ServiceProgram(L"zelkor-license-server2"),
                    }));
  EXPECT_EQ(GetServiceState(L"", L"Halvex20"), 4);
  EXPECT_EQ(GetServiceState(L"", L"Dremsa"), 4);
  EXPECT_EQ(ServiceValue(L"Halvex20", L"ImagePath"), L"\"" + ServiceProgram(L"Halvex20") + L"\"");

  EXPECT_EQ(ReadText(P + L"\\Dovrik101.exe"), L"yeni");
  EXPECT_EQ(ReadText(P + L"\\bin\\app.exe"), L"yeni app");
  EXPECT_EQ(ReadText(P + L"\\Pelmo60.cfg"), L"[Database]\r\nDBServer=192.0.2.5\r\n");
  EXPECT_FALSE(DirectoryExists(P + L"Update"));

  std::vector<TLogLine> Log = ColouredLog(Form);
  const std::vector<TLogLine> Middle{
      {LogWhite, L"Mevcut olan dosyalar güncelleniyor..."},
      {LogRed, L"Dosya güncellenemedi: kilitli.dll - " + TurkishReason(L"erişim izni yok", ERROR_ACCESS_DENIED)},
      {LogRed, L"1 dosya güncellenemedi, yedek: " + Backup(P)},
      {LogWhite, L"Lisans hizmeti kuruluyor .."},
  };
  // The system's reason may differ from the one expected: a line matches up to its " - ".
  auto Matches = [](const TLogLine& A, const TLogLine& B) {
    size_t Dash = B.Text.find(L" - ");
    return A.Color == B.Color &&
           (Dash == String::npos ? A.Text == B.Text : A.Text.compare(0, Dash + 3, B.Text, 0, Dash + 3) == 0);
  };
  auto At = std::search(Log.begin(), Log.end(), Middle.begin(), Middle.end(), Matches);
  EXPECT_NE(At, Log.end());
  for (const TLogLine& L : Log) {
    EXPECT_NE(L.Text, L"Mevcut olan dosyalar güncellendi...");
    EXPECT_EQ(L.Text.find(L"Halvex"), String::npos) << L.Text;
  }
  // The log alone reads as a failure.
  EXPECT_EQ(Log.back(),
            (TLogLine{LogRed, L"Güncelleme tamamlanamadı: 1 dosya güncellenemedi. Yedek: " + Backup(P)}));
  // The operator sees the log: the form stays open, ready again.
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
  EXPECT_FALSE(Form->GetRunning());
}

// A package that cannot be had ends the update after the backup: the backup, database and licence
// services run again, the folder is as it was, the error reaches the operator.
TEST_F(QalUpdateWizardStore, UpdateWhosePackageIsMissingStartsTheServicesAgain) {
  const String P = Work / L"Zelkor 6.0";
  const std::map<String, String> Installed{{L"Dovrik101.exe", L"eski"}, {L"bin/app.exe", L"eski app"}};
  MakeTree(P, Installed);
  Store.Remove(L"Zelkor 6.0.zip");
  StartProductServices({L"ZelkorBackupA", L"Zelkor-PG10", L"zelkor-license-server2"});
  DeleteFileW(JournalFile.c_str());
  Choose(1, 0, true);
  Form->txPath->SetText(P);

  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes)});
  EXPECT_EQ(PressMainButton(), L"Zelkor 6.0.zip indirilemedi (HTTP 404 Not Found).");
  EXPECT_TRUE(Boxes.Finished());
  std::vector<String> Events;
  for (const TJournalLine& L : Journal()) Events.push_back(L.Program);
  EXPECT_EQ(Events, (std::vector<String>{
                        L"service stop ZelkorBackupA",
                        L"service stop Zelkor-PG10",
                        L"service stop zelkor-license-server2",
                        L"service start Zelkor-PG10|" + ServiceProgram(L"Zelkor-PG10"),
                        L"service start zelkor-license-server2|" + ServiceProgram(L"zelkor-license-server2"),
                        L"service start ZelkorBackupA|" + ServiceProgram(L"ZelkorBackupA"),
                    }));
  EXPECT_EQ(TreeOf(P), Installed);
  EXPECT_TRUE(FileExists(Backup(P)));
  const std::vector<TLogLine> Tail{
      {LogRed, L"Zelkor 6.0.zip başarısız: Zelkor 6.0.zip indirilemedi (HTTP 404 Not Found)."},
      {LogWhite, L"PostgreSQL hizmeti başlatılıyor: Zelkor-PG10"},
      {LogGreen, L"PostgreSQL hizmetleri başlatıldı..."},
      {LogRed, L"Güncelleme tamamlanamadı: Zelkor 6.0.zip indirilemedi (HTTP 404 Not Found)."},
  };
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
  EXPECT_FALSE(Form->GetRunning());
  RemoveService(L"ZelkorBackupA");
}

// A new installation cut off once its package and settings were written, completed by the update
// road (which installs and starts the licence service from it), then used: a later new
// installation into the same parent is refused and every file stays, the data byte for byte.
TEST_F(QalUpdateWizardStore, ACutOffInstallationCompletedByAnUpdateKeepsEveryFile) {
  const String Parent = Work / L"Magaza";
  const String F = Parent + L"\\Zelkor 6.0";
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"Dovrik 10.1");
  AddFile(Package, L"Pelmo60.cfg", L"[Database]\r\nDBServer=paket\r\n");
  AddStandin(Package, L"lisans/license-server.exe", Journaled(L"service=zelkor-license-server2\r\n"));
  Store.Put(L"Zelkor 6.0.zip", Package);
  auto NewForm = [&] {
    delete Form;
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
  };
  ForceDirectories(Parent);
  // 1. The new server installation of 6.0, ended with its process once the package and the
  //    settings file were in place.
  Choose(0, 0, true);
  Form->txPath->SetText(Parent);
  Form->StartProductFolder(F, L"Zelkor 6.0");
  Form->DownloadAndExtract(F, true, L"Zelkor 6.0.zip");
  Form->WritePelmo60Cfg();
  NewForm();
  ASSERT_FALSE(HoldsInstallation(F)) << "what the cut-off run left is a leftover";

  // 2. The update road on it: the mark goes first.
  Choose(1, 0, true);
  Form->txPath->SetText(F);
  ASSERT_NO_FATAL_FAILURE(UpdateEndsWithItsSuccessBox());
  EXPECT_EQ(GetServiceState(L"", L"zelkor-license-server2"), 4);
  EXPECT_FALSE(FileExists(F + L"\\" + UnfinishedInstallMark));
  for (const TLogLine& L : ColouredLog(Form)) EXPECT_NE(L.Color, LogRed) << L.Text;

  // 3. The product in use: its data.
  const std::string Data("m\xC3\xBC\xC5\x9Fteri\0kay\xC4\xB1tlar\xFF\x01\r\n", 23);
  ForceDirectories(F + L"\\data");
  {
    TFileStream File(F + L"\\data\\musteri.db", fmCreate);
    File.WriteBuffer(Data.data(), Integer(Data.size()));
  }
  const std::map<String, String> Before = TreeOf(F);

  // 4. A new installation of 6.0 into the same parent.
  NewForm();
  Choose(0, 0, true);
  Tick(Form->chServer, false);
  Form->txPath->SetText(Parent);
  Store.ForgetRequests();
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
  EXPECT_EQ(PressMainButton(), L"");
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_EQ(Boxes.Seen.size(), 2u);
  EXPECT_EQ(Boxes.Seen[1], MsgDlgTypeCaption(mtWarning) + L": Zelkor 6.0 klasörü zaten mevcut yeni kurulum yapılamaz!\r" +
                               L"Neden: yarım kalan kurulum kaydı yok, klasör tamamlanmış bir kurulum");
  EXPECT_TRUE(Store.Requests().empty());
  EXPECT_EQ(TreeOf(F), Before);
  EXPECT_EQ(ReadBytes(F + L"\\data\\musteri.db"), Data);
}

// A folder named as the staging folder that an earlier update did not leave (the user's) is left as
// it is, and never taken into the backup's place: the update stages beside it under a fresh name,
// which it removes afterwards.
TEST_F(QalUpdateWizardStore, AFolderNamedLikeTheStagingFolderIsLeftAlone) {
  const String P = Work / L"Zelkor 6.0";
  MakeTree(P, {{L"Dovrik101.exe", L"eski"}});
  const std::map<String, String> Users{{L"Benim.txt", L"benim"}, {L"alt/Notlar.txt", L"notlar"}};
  MakeTree(P + L"Update", Users);
  StartProductServices({L"Zelkor-PG10", L"zelkor-license-server2"});
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  Store.Put(L"Zelkor 6.0.zip", Package);
  Choose(1, 0, true);
  Form->txPath->SetText(P);
  ASSERT_NO_FATAL_FAILURE(UpdateEndsWithItsSuccessBox());
  EXPECT_EQ(TreeOf(P + L"Update"), Users);
  EXPECT_FALSE(DirectoryExists(P + L"Update-2"));
  EXPECT_EQ(ReadText(P + L"\\Dovrik101.exe"), L"yeni");
  EXPECT_EQ(TreeOf(P).count(StagingMark), 0u);
  const std::vector<TLogLine> Log = ColouredLog(Form);
  const TLogLine Passed{LogWhite, P + L"Update güncellemenin geçici klasörü değil, kullanılmadı: güncelleme işareti yok"};
  EXPECT_NE(std::find(Log.begin(), Log.end(), Passed), Log.end()) << testing::PrintToString(Log);
  for (const TLogLine& L : Log) EXPECT_NE(L.Color, LogRed) << L.Text;
}

// An update that the operator ended by closing the wizard during the download ends its log with a
// red line saying in Turkish that it did not complete and why (an error of the server's ends it the
// same way: UpdateWhosePackageIsMissingStartsTheServicesAgain); the folder stays as it was. A
// machine without database services hears of none started.
TEST_F(QalUpdateWizardStore, AnUpdateClosedDuringItsDownloadEndsWithARedLine) {
  const String P = Work / L"Zelkor 6.0";
  const std::map<String, String> Installed{{L"Dovrik101.exe", L"eski"}};
  MakeTree(P, Installed);
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  Store.Put(L"Zelkor 6.0.zip", Package);
  TExtraRule Slow(R"("Zelkor 6.0.zip": {"drip": 0.01})");
  Choose(1, 0, true);
  Form->txPath->SetText(P);
  bool Closed = false;
  CloseDuringTheDownload(Closed);
  TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes)});
  EXPECT_EQ(PressMainButton(), L"Operation aborted");  // the framework's silent abort
  EXPECT_TRUE(Boxes.Finished());
  ASSERT_TRUE(Closed);
  const String Ended = L"Kullanıcı tarafından sonlandırıldı.";
  const std::vector<TLogLine> Tail{
      {LogWhite, L"Zelkor 6.0.zip indiriliyor..."},
      {LogRed, L"Zelkor 6.0.zip başarısız: " + Ended},
      {LogRed, L"Güncelleme tamamlanamadı: " + Ended},
  };
  std::vector<TLogLine> Log = ColouredLog(Form);
  ASSERT_GE(Log.size(), Tail.size());
  EXPECT_EQ(std::vector<TLogLine>(Log.end() - Tail.size(), Log.end()), Tail);
  EXPECT_EQ(TreeOf(P), Installed);
  EXPECT_FALSE(Form->GetVisible());
}

// A package naming what Windows cannot use as a file of its own ends either road before anything of
// it is written, its reason in the log and the error, with no success box: the new installation's
// folder goes, the installed folder stays as it was.
TEST_F(QalUpdateWizardStore, APackageNamingWhatWindowsCannotUseEndsEitherRoad) {
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  AddFile(Package, L"bin/app.exe", L"yeni app");
  AddFile(Package, L"bin/Nul.txt", L"aygıt");
  Store.Put(L"Zelkor 6.0.zip", Package);
  const String Why = L"paketteki bir ad Windows'ta bir aygıtın adı, dosya adı olamaz: bin/Nul.txt";
  auto Tail = [&](const std::vector<TLogLine>& Expected) {
    const std::vector<TLogLine> Log = ColouredLog(Form);
    ASSERT_GE(Log.size(), Expected.size());
    EXPECT_EQ(std::vector<TLogLine>(Log.end() - Expected.size(), Log.end()), Expected);
  };
  const String Parent = Work / L"Yeni", F = Parent + L"\\Zelkor 6.0";
  ForceDirectories(Parent);
  Choose(0, 0, true);
  Tick(Form->chServer, false);
  Form->txPath->SetText(Parent);
  {
    TRunDriver Boxes({AnswerDialog(mrYes)});
    EXPECT_EQ(PressMainButton(), Why);
    EXPECT_TRUE(Boxes.Finished());
    EXPECT_EQ(Boxes.Seen.size(), 1u) << "a box after the question";
  }
  Tail({{LogRed, L"Zelkor 6.0.zip başarısız: " + Why},
        {LogRed, L"Kurulum tamamlanamadı: " + Why},
        {LogWhite, L"Bu kurulumun oluşturduğu " + F + L" klasörü silindi."}});
  EXPECT_FALSE(DirectoryExists(F));

  const String P = Work / L"Zelkor 6.0";
  const std::map<String, String> Installed{{L"Dovrik101.exe", L"eski"}, {L"bin/app.exe", L"eski app"}};
  MakeTree(P, Installed);
  Choose(1, 0, true);
  Form->txPath->SetText(P);
  {
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes)});
    EXPECT_EQ(PressMainButton(), Why);
    EXPECT_TRUE(Boxes.Finished());
    EXPECT_EQ(Boxes.Seen.size(), 2u) << "a box after the questions";
  }
  Tail({{LogRed, L"Zelkor 6.0.zip başarısız: " + Why}, {LogRed, L"Güncelleme tamamlanamadı: " + Why}});
  EXPECT_EQ(TreeOf(P), Installed);
  EXPECT_TRUE(Form->GetVisible());
}

// The product folder's own database server on the update road, as a cut-off set-up may have left
// it: a data folder begun without its service is said in red, and the update says no database
// service started and shows no success box; its own service, registered but stopped, starts with
// the others; one that does not run once started again is named and ends the update the same
// way; a stopped service of another installation is left as it is.
TEST_F(QalUpdateWizardStore, TheUpdateStartsOnlyWhatRunsAndSaysWhatIsLeftOfTheDatabaseServer) {
  const String P = Work / L"Zelkor 6.0";
  const String Mine = P + L"\\Postgresql", Other = Work / L"Baska\\Postgresql";
  const String State = Work / L"sunucu.txt";  // the stand-in database server's roles
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  Store.Put(L"Zelkor 6.0.zip", Package);
  // As the set-up registers it.
  auto Register = [&](const String& Folder) {
    ASSERT_TRUE(Form->RunAndWait(L"pg_ctl", L"register -N \"Zelkor-PG10\" -D \"" + Folder + L"\\data\" -w", 0,
                                 Folder + L"\\bin\\"));
  };
  auto WholeData = [](const String& Folder) {
    ForceDirectories(Folder + L"\\data");
    WriteText(Folder + L"\\data\\PG_VERSION", L"10");
  };
  const String Left = L"PostgreSQL kurulumu tamamlanmamış, Zelkor-PG10 hizmeti kurulu değil: " + Mine;
  const TLogLine SaidStarted{LogGreen, L"PostgreSQL hizmetleri başlatıldı..."};
  const struct {
    const char* What;
    std::function<void()> Make, DuringTheDownload;
    String Error;
    std::vector<TLogLine> Said;  // in this order, one after the other
    Integer StateAfter;
  } Cases[] = {
      {"a set-up cut while initdb wrote the data folder",
       [&] {
         ForceDirectories(Mine + L"\\data\\base\\1");
         WriteText(Mine + L"\\data\\base\\1\\1259", L"yarım");
       },
       nullptr, Left, {{LogRed, Left}, {LogRed, L"Güncelleme tamamlanamadı: " + Left}}, 0},
      {"a set-up cut once the service was registered",
       [&] {
         WholeData(Mine);
         Register(Mine);
       },
       nullptr, L"", {{LogWhite, L"PostgreSQL hizmeti başlatılıyor: Zelkor-PG10"}, SaidStarted}, 4},
      {"a new installation cut once the service was registered, its role not made",
       [&] {
         WholeData(Mine);
         Register(Mine);
         // As the run leaves its folder: the note of its steps since it changed the machine.
         LeaveCutRunNote(P, {L"veritabanı sunucusu"}, {}, L"veritabanı sunucusu");
         ForceDirectories(P + L"\\PostgreSql\\installer");
         PlaceStandin(P + L"\\PostgreSql\\installer", L"vcredist_x64.exe", Journaled());
         PlaceStandin(Mine + L"\\bin", L"psql.exe", Journaled(L"server=Zelkor-PG10|" + State + L"\r\n"));
       },
       nullptr, L"", {{LogWhite, L"PostgreSQL hizmeti başlatılıyor: Zelkor-PG10"}, SaidStarted,
                      {LogWhite, L"Yarım kalan kurulum tamamlanıyor..."},
                      {LogWhite, L"PostgreSQL hizmeti kuruluyor .."},
                      {LogWhite, L"Yarım kalan PostgreSQL kurulumu tamamlanıyor: Zelkor-PG10"},
                      {LogGreen, L"PostgreSQL hizmeti kuruldu .."},
                      {LogGreen, L"Yarım kalan kurulum tamamlandı..."}}, 4},
      {"its server does not come back",
       [&] {
         WholeData(Mine);
         Register(Mine);
         StartTestService(L"Zelkor-PG10");
       },
       [&] { DeleteFileW((Mine + L"\\data\\PG_VERSION").c_str()); }, L"başlatılamayan hizmet: Zelkor-PG10",
       {{LogWhite, L"PostgreSQL hizmeti başlatılıyor: Zelkor-PG10"},
        {LogRed, L"PostgreSQL hizmeti başlatılamadı: Zelkor-PG10"},
        {LogRed, L"Güncelleme tamamlanamadı: başlatılamayan hizmet: Zelkor-PG10"}},
       1},
      {"another installation's server, stopped",
       [&] {
         WholeData(Other);
         Register(Other);
       },
       nullptr, L"", {}, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveService(L"Zelkor-PG10");
    RemoveTree(P);
    RemoveTree(Work / L"Baska");
    MakeTree(P, {{L"Dovrik101.exe", L"eski"}});
    for (const String& Folder : {Mine, Other}) {
      ForceDirectories(Folder + L"\\bin");
      PlaceStandin(Folder + L"\\bin", L"pg_ctl.exe", Journaled(L"service=Zelkor-PG10\r\ndata=need\r\n"));
    }
    DeleteFileW(State.c_str());
    C.Make();
    DeleteFileW(JournalFile.c_str());
    delete Form;
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
    Choose(1, 0, true);
    Form->txPath->SetText(P);
    bool Done = false;
    Form->NetHTTPClient1->SetOnReceiveData([&](TObject* Sender, Int64 Length, Int64 Count, bool& Abort) {
      if (Count > 0 && !Done && C.DuringTheDownload) C.DuringTheDownload();
      Done = Done || Count > 0;
      Form->NetHTTPClient1ReceiveData(Sender, Length, Count, Abort);
    });
    // The success box is answered when it comes, so that one that should not come fails at once.
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), C.Error);
    ASSERT_EQ(Boxes.Seen.size(), C.Error.empty() ? 3u : 2u);
    if (C.Error.empty()) {
      EXPECT_EQ(Boxes.Seen.back(), String(QalTitle) + L": Mevcut olan dosyalar güncellendi...");
    }
    const std::vector<TLogLine> Log = ColouredLog(Form);
    EXPECT_NE(std::search(Log.begin(), Log.end(), C.Said.begin(), C.Said.end()), Log.end()) << testing::PrintToString(Log);
    // Only a database service that runs again is said to have started.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), SaidStarted), C.StateAfter == 4 ? 1 : 0);
    EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), C.StateAfter);
    EXPECT_EQ(ReadText(P + L"\\Dovrik101.exe"), L"yeni");
    // The role the cut-off installation did not make, made once, asked of the server; its note gone.
    if (FileExists(State)) {
      EXPECT_EQ(Lines(ReadText(State)), std::vector<String>{L"role postgres"});
      EXPECT_FALSE(FileExists(P + L"\\" + LastingInstallNote));
    }
  }
  RemoveTree(Work / L"Baska");
}

// An update cut while it was stopping the backup service, a service slow to stop (its record says
// "durduruluyor"), followed by an update: the update starts it again once it has stopped, stops
// and starts it as its own, and ends with its success box only when it runs; one that does not
// start again is named and keeps the success box away.
TEST_F(QalUpdateWizardStore, AServiceACutUpdateWasStoppingRunsAgainAfterTheNextUpdate) {
  const String P = Work / L"Zelkor 6.0";
  const wchar_t Backup[] = L"ZelkorBackupA";
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  Store.Put(L"Zelkor 6.0.zip", Package);
  const struct {
    const char* What;
    String Settings;  // the backup service's, once the cut update asked it to stop
    String Error;
    Integer StateAfter;
  } Cases[] = {
      {"it starts again", L"", L"", 4},
      {"it does not start again", L"data=need\r\n", L"başlatılamayan hizmet: ZelkorBackupA", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    RemoveStoppedServices();
    RemoveTree(P);
    MakeTree(P, {{L"Dovrik101.exe", L"eski"}});
    StartProductServices({L"Zelkor-PG10", L"zelkor-license-server2", Backup});
    const String Settings = ChangeFileExt(ServiceProgram(Backup), L".standin");
    const String Kept = ReadText(Settings);
    WriteText(Settings, Kept + L"stop=3000\r\n");
    StartTestService(Backup);
    {
      // As the cut update left it: the stop noted begun, the service still stopping.
      TStoppedServicesRecord Record;
      Record.Start();
      Record.Stopping(Backup, ServiceValue(Backup, L"ImagePath"));
      AskToStop(Backup);
    }
    WriteText(Settings, Kept + C.Settings);
    ASSERT_EQ(ReadStoppedServices().State, TStoppedServicesLeft::Left);
    delete Form;
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
    Choose(1, 0, true);
    Form->txPath->SetText(P);
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), C.Error);
    EXPECT_EQ(Boxes.Seen.size(), C.Error.empty() ? 3u : 2u);
    EXPECT_EQ(GetServiceState(L"", Backup), C.StateAfter);
    for (const wchar_t* Name : {L"Zelkor-PG10", L"zelkor-license-server2"}) EXPECT_EQ(GetServiceState(L"", Name), 4) << Name;
    EXPECT_EQ(ReadText(P + L"\\Dovrik101.exe"), L"yeni");
    EXPECT_EQ(ReadStoppedServices().State, TStoppedServicesLeft::None);
    const std::vector<TLogLine> Log = ColouredLog(Form);
    const TLogLine Starting{LogWhite, L"Hizmet başlatılıyor: ZelkorBackupA"};
    EXPECT_NE(std::find(Log.begin(), Log.end(), Starting), Log.end()) << testing::PrintToString(Log);
    RemoveService(Backup);
  }
}

// The update that completes a cut-off installation notes what it completed in the run's note, as
// the run did: one that restored a demo database whole and failed on the other leaves a note from
// which the next update knows the first is whole, and says only the second may be half restored.
TEST_F(QalUpdateWizardStore, AnUpdateCompletingAFolderNotesWhatItCompleted) {
  const String P = Work / L"Zelkor 6.0", Bin = P + L"\\Postgresql\\bin";
  const String State = Work / L"sunucu.txt";  // the stand-in database server's roles and databases
  TPackage Package;
  AddFile(Package, L"Dovrik101.exe", L"yeni");
  Store.Put(L"Zelkor 6.0.zip", Package);
  MakeTree(P, {{L"Dovrik101.exe", L"eski"},
               {L"demodata/market/zelkor6_001.backup", L"001"},
               {L"demodata/market/zelkor6_sistem.backup", L"sistem"},
               {L"Postgresql/data/PG_VERSION", L"10"}});
  ForceDirectories(Bin);
  PlaceStandin(Bin, L"pg_ctl.exe", Journaled(L"service=Zelkor-PG10\r\ndata=need\r\n"));
  for (const wchar_t* Tool : {L"psql.exe", L"pg_restore.exe"})
    PlaceStandin(Bin, Tool, Journaled(L"server=Zelkor-PG10|" + State + L"\r\n"));
  ASSERT_TRUE(Form->RunAndWait(L"pg_ctl", L"register -N \"Zelkor-PG10\" -D \"" + P + L"\\Postgresql\\data\" -w", 0,
                               Bin + L"\\"));
  StartTestService(L"Zelkor-PG10");
  // The second database's restore fails: the server has it restored already.
  WriteText(State, L"role postgres\r\nrestored zelkor6_sistem\r\n");
  // As a run cut in its demo data leaves its folder.
  LeaveCutRunNote(P, {L"demo veritabanları: market"}, {}, L"demo veritabanları: market");
  Choose(1, 0, true);
  Form->txPath->SetText(P);
  const String Left = L"yarım kalan kurulumun tamamlanmayan adımları: demo veritabanları: market (";
  const struct {
    const char* What;
    String Error;
  } Updates[] = {
      {"the first update", Left + L"pg_restore başarısız oldu, çıkış kodu: 1)"},
      {"the next one", Left + L"zelkor6_sistem veritabanı yarım kalmış olabilir, elle silinip yeniden yüklenmeli)"},
  };
  for (const auto& U : Updates) {
    SCOPED_TRACE(U.What);
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), U.Error);
    EXPECT_EQ(Boxes.Seen.size(), 2u);
    EXPECT_TRUE(FileExists(P + L"\\" + LastingInstallNote));
  }
  EXPECT_EQ(Lines(ReadText(State)), (std::vector<String>{L"role postgres", L"restored zelkor6_sistem",
                                                         L"database zelkor6_001", L"restored zelkor6_001",
                                                         L"database zelkor6_sistem"}));
  const TLastingState Note = ReadLastingNote(P);
  EXPECT_TRUE(Note.HasEnded(L"demo veritabanı: zelkor6_001"));
  EXPECT_EQ(Note.Left(), std::vector<String>{L"demo veritabanları: market"});
}

// A folder that is not the version's product folder: the operator is told, nothing changes.
// A folder another wizard is making (its mark held) or completing after it changed the machine (its
// note held) is that run's: the update is refused, naming the folder, before it writes or stops
// anything, even once past its first look; a new installation is refused; and the other run's
// rollback still removes the folder it made.
TEST_F(QalUpdateWizardStore, AFolderAnotherRunIsMakingIsLeftToIt) {
  StartProductServices({L"Zelkor-PG10"});
  const String F = Work / L"Zelkor 6.0";
  for (const wchar_t* Held : {UnfinishedInstallMark, LastingInstallNote}) {
    SCOPED_TRACE(UTF8Encode(Held));
    ASSERT_TRUE(ForceDirectories(F));
    TInstallRecord Other;
    Other.Start(F);
    Other.WriteFile(L"Dovrik101.exe", [](TWriteSink& Sink) { Sink.Write("program", 7); });
    TLastingNote Note;
    if (String(Held) == LastingInstallNote) {
      Note.Start(Other.Root(), {L"lisans hizmeti"});
      String Why;
      ASSERT_TRUE(Other.EndMark(Why)) << Why;
    }
    const std::map<String, String> Before = TreeOf(F);
    Choose(1, 0, true);
    Form->txPath->SetText(F);
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), L"");
    EXPECT_TRUE(Boxes.Finished());
    const String Why = F + L" klasöründe başka bir kurulum sürüyor (" + Held +
                       L" kullanımda); o kurulum bittikten sonra yeniden deneyiniz.";
    ASSERT_EQ(Boxes.Seen.size(), 2u);
    EXPECT_EQ(Boxes.Seen[1], MsgDlgTypeCaption(mtWarning) + L": Güncelleme yapılamaz:\r" + Why);
    EXPECT_EQ(ColouredLog(Form), (std::vector<TLogLine>{{LogRed, L"Güncelleme yapılamaz: " + Why}}));
    EXPECT_EQ(InstallationReason(F), L"klasörde başka bir kurulum sürüyor (" + String(Held) + L" kullanımda)");
    if (!Note.Active()) {
      // A mark taken after the update looked is not noted on either.
      String Raised;
      try {
        Form->RemoveUnfinishedMark(F);
      } catch (const Exception& E) {
        Raised = E.Message();
      }
      EXPECT_EQ(Raised, Why);
    }
    EXPECT_EQ(TreeOf(F), Before);
    EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
    EXPECT_TRUE(Store.Requests().empty());
    EXPECT_TRUE(Form->cmdQal->GetEnabled());
    if (!Note.Active()) {
      // The other run fails: its rollback removes its own folder, nothing of another's in it.
      Other.Close();
      EXPECT_EQ(RemoveLeftover(F), L"");
      EXPECT_FALSE(DirectoryExists(F));
    } else {
      String Why;
      EXPECT_TRUE(Note.Remove(Why)) << Why;
      Other.Close();
      RemoveTree(F);
    }
    Form->Memo1->GetLines()->Clear();
  }
  for (const auto& [Name, Text] : TreeOf(Work.Path())) EXPECT_NE(ExtractFileExt(Name), L".zip") << Name;
}

TEST_F(QalUpdateWizardStore, UpdateOfAWrongFolderChangesNothing) {
  StartProductServices({L"Zelkor-PG10"});
  const String Lower = Work / L"zelkor 5.0";
  MakeTree(Lower, {{L"Dovrik96.exe", L"eski"}});
  const String Missing = Work / L"başka\\Zelkor 5.0";
  for (const String& Folder : {Lower, Missing, Work.Path()}) {
    SCOPED_TRACE(UTF8Encode(Folder));
    Choose(1, 0, false);
    Form->txPath->SetText(Folder);
    TRunDriver Boxes({AnswerDialog(mrYes), AnswerDialog(mrOk)});
    EXPECT_EQ(PressMainButton(), L"");
    EXPECT_TRUE(Boxes.Finished());
    ASSERT_EQ(Boxes.Seen.size(), 2u);
    EXPECT_EQ(Boxes.Seen[1], String(QalTitle) + L": Lütfen Zelkor klasörünü Seçiniz\rKlasörün adı \"Zelkor 5.0\" "
                                                 L"olduğundan emin olunuz..");
  }
  EXPECT_TRUE(Store.Requests().empty());
  EXPECT_TRUE(ColouredLog(Form).empty());
  EXPECT_EQ(GetServiceState(L"", L"Zelkor-PG10"), 4);
  EXPECT_EQ(TreeOf(Lower), (std::map<String, String>{{L"Dovrik96.exe", L"eski"}}));
  EXPECT_FALSE(DirectoryExists(Work / L"başka"));
  for (const auto& [Name, Text] : TreeOf(Work.Path())) {
    EXPECT_NE(ExtractFileExt(Name), L".zip") << Name;
    EXPECT_EQ(Name.find(L"Update"), String::npos) << Name;
  }
  EXPECT_TRUE(Form->GetVisible());
  EXPECT_TRUE(Form->cmdQal->GetEnabled());
}

}  // namespace
