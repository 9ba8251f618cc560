// The self-update's exchange of the running program, reached directly: what it writes and what it
// takes back, each through the handles it proved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "installer/InstallerTestUtil.h"
#include "installer/RunFiles.h"

using namespace insttest;

namespace {

// The names in Folder, sorted; a passing file's drawn part as "*".
std::vector<String> NamesIn(const String& Folder) {
  std::vector<String> Names;
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    String Name = Found.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Name.starts_with(L"Qal.exe.") && Name.ends_with(L".yeni")) Name = L"Qal.exe.*.yeni";
    Names.push_back(Name);
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  std::sort(Names.begin(), Names.end());
  return Names;
}

void WriteThrough(void* Handle, const std::string& Bytes) {
  Cardinal Error = 0;
  ASSERT_TRUE(WriteHeld(Handle, Bytes.data(), Bytes.size(), Error)) << Error;
}

// The running program goes aside to "123.exe" only once the new one is whole, its digest handed on;
// taken back, it has its name again, and "Qal.exe" goes only as the file the exchange named so: one
// put in its place since is someone else's and stays.
TEST(QalProgramExchange, TakenBackItRemovesOnlyItsOwnNewProgram) {
  const struct {
    const char* What;
    bool ReplacedSince;
    std::vector<String> After;
  } Cases[] = {
      {"its new program as it left it", false, {L"calisan.exe"}},
      {"its new program replaced since", true, {L"Qal.exe", L"calisan.exe"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TScratchFolder Folder(L"exchange");
    WriteText(Folder / L"calisan.exe", L"eski program");
    {
      TProgramExchange Exchange;
      Exchange.Begin(Folder / L"calisan.exe");
      EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"Qal.exe.*.yeni", L"calisan.exe"}));
      WriteThrough(Exchange.NewFile(), "yeni program");
      TDigest Digest{};
      ASSERT_TRUE(Exchange.Exchange(Digest));
      EXPECT_EQ(Digest, Sha256Of("eski program"));
      EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"123.exe", L"Qal.exe", L"Qal.exe.*.yeni"}));
      Exchange.Release();
      EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"123.exe", L"Qal.exe"}));
      EXPECT_EQ(ReadBytes(Folder / L"Qal.exe"), "yeni program");
      if (C.ReplacedSince) {
        ASSERT_TRUE(DeleteFileW((Folder / L"Qal.exe").c_str()));
        WriteText(Folder / L"Qal.exe", L"başkasının");
      }
      EXPECT_EQ(Exchange.Undo(), L"");
    }
    EXPECT_EQ(NamesIn(Folder.Path()), C.After);
    EXPECT_EQ(ReadText(Folder / L"calisan.exe"), L"eski program");
    if (C.ReplacedSince) EXPECT_EQ(ReadText(Folder / L"Qal.exe"), L"başkasının");
  }
}

// A running program that cannot go aside (an item holds "123.exe") changes nothing: the exchange
// says so, and its passing file goes with it.
TEST(QalProgramExchange, WhereTheRunningProgramCannotGoAsideNothingChanges) {
  TScratchFolder Folder(L"exchange-held");
  WriteText(Folder / L"calisan.exe", L"eski program");
  WriteText(Folder / L"123.exe", L"kullanıcının");
  {
    TProgramExchange Exchange;
    Exchange.Begin(Folder / L"calisan.exe");
    WriteThrough(Exchange.NewFile(), "yeni program");
    TDigest Digest{};
    EXPECT_FALSE(Exchange.Exchange(Digest));
    EXPECT_EQ(Exchange.Undo(), L"");
  }
  EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"123.exe", L"calisan.exe"}));
  EXPECT_EQ(ReadText(Folder / L"123.exe"), L"kullanıcının");
  EXPECT_EQ(ReadText(Folder / L"calisan.exe"), L"eski program");
}

// A file held open by another program only to read its attributes (as a shell holds what it shows)
// goes from its name only when its last handle closes.
class TAttributeHolder {
 public:
  explicit TAttributeHolder(const String& Path)
      : FHandle(CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(FHandle, INVALID_HANDLE_VALUE);
  }
  ~TAttributeHolder() { Close(); }
  void Close() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE FHandle;
};

// The desktop file is written over what stood at its name, and put back over what the run wrote, each
// in one exchange: at no point is the name empty where a file stood, even while another program
// holds it (the system then refuses to replace it, and it stays as it was); no run-only file is left.
TEST(QalOutsideFile, WrittenAndPutBackInOneExchange) {
  const struct {
    const char* What;
    bool HadOld;
    bool HeldWhileWritten, HeldWhilePutBack;
  } Cases[] = {
      {"no file at the name", false, false, false},
      {"the user's file at the name", true, false, false},
      {"the user's file held by another program", true, true, false},
      {"the run's file held by another program when it is put back", true, false, true},
  };
  const String Name = L"Dovrik 10.1.lnk";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TScratchFolder Desktop(L"outside");
    const String Path = Desktop / Name;
    if (C.HadOld) WriteText(Path, L"kullanıcının kısayolu");
    TOutsideFile Change;
    String Raised;
    {
      std::unique_ptr<TAttributeHolder> Holder(C.HeldWhileWritten ? new TAttributeHolder(Path) : nullptr);
      try {
        Change = WriteOutsideFile(Desktop.Path(), Name, "yeni kısayol");
      } catch (const Exception& E) {
        Raised = E.Message();
      }
    }
    EXPECT_EQ(NamesIn(Desktop.Path()), C.HadOld || Raised.empty() ? std::vector<String>{Name} : std::vector<String>{});
    if (!Raised.empty()) {
      EXPECT_TRUE(C.HeldWhileWritten) << UTF8Encode(Raised);
      EXPECT_TRUE(Raised.starts_with(Path + L" yazılamadı: ")) << UTF8Encode(Raised);
      EXPECT_EQ(ReadText(Path), L"kullanıcının kısayolu");
      continue;
    }
    EXPECT_EQ(ReadBytes(Path), "yeni kısayol");
    EXPECT_EQ(Change.HadOld, C.HadOld);
    EXPECT_EQ(Change.Old, C.HadOld ? UTF8Encode(String(L"kullanıcının kısayolu")) : std::string());
    TPutBack Back;
    {
      std::unique_ptr<TAttributeHolder> Holder(C.HeldWhilePutBack ? new TAttributeHolder(Path) : nullptr);
      Back = PutBackOutsideFile(Change);
    }
    if (Back == TPutBack::Done) {
      EXPECT_EQ(NamesIn(Desktop.Path()), C.HadOld ? std::vector<String>{Name} : std::vector<String>{});
      if (C.HadOld) {
        EXPECT_EQ(ReadText(Path), L"kullanıcının kısayolu");
      }
    } else {
      EXPECT_TRUE(C.HeldWhilePutBack);
      EXPECT_EQ(Back, TPutBack::Failed);
      EXPECT_EQ(NamesIn(Desktop.Path()), std::vector<String>{Name});
      EXPECT_EQ(ReadBytes(Path), "yeni kısayol");
    }
  }
}

// What the copy tells its caller, kept: the folders noted for run-only files, and each line.
class TRecordedRoad : public TFileRoadEvents {
 public:
  static constexpr wchar_t RunId[] = L"0123456789abcdef";
  void Progress(const String&, Int64, Int64) override {}
  void Passed(const String& Line) override { Lines.push_back(L"passed: " + Line); }
  void Failed(const String& Line) override { Lines.push_back(L"failed: " + Line); }
  String TemporaryName(const String& Folder) override {
    Noted.insert(Folder);
    return L"~qal-" + String(RunId) + L"-" + IntToStr(++Count) + L".tmp";
  }
  void TemporaryGone(const String& Folder) override { Noted.erase(Folder); }
  std::set<String> Noted;
  std::vector<String> Lines;
  Integer Count = 0;
};

// A run-only file of the copy that could not be removed keeps its folder's note, whatever the files
// after it do: the next start finds the note and removes the file.
TEST(QalUpdateCopy, ARunOnlyFileLeftBehindKeepsItsFolderNoted) {
  TScratchFolder Package(L"copy-note-package"), Folder(L"copy-note-folder");
  for (const wchar_t* Name : {L"a.dll", L"b.dll", L"c.dll"}) WriteText(Package / Name, L"yeni");
  // Folders where the first two files go: neither can take its name.
  ForceDirectories(Folder / L"a.dll");
  ForceDirectories(Folder / L"b.dll");
  // The first file's run-only copy cannot be removed; the second's can.
  QalRemovalRefused = [](const String& Path) {
    return Path.ends_with(String(L"~qal-") + TRecordedRoad::RunId + L"-1.tmp");
  };
  TRecordedRoad Road;
  const Integer Failures = CopyFolder(Package.Path(), Folder.Path(), {}, {}, false, Road);
  QalRemovalRefused = nullptr;
  EXPECT_EQ(Failures, 2);
  EXPECT_EQ(ReadText(Folder / L"c.dll"), L"yeni");
  const String Left = String(L"~qal-") + TRecordedRoad::RunId + L"-1.tmp";
  EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"a.dll", L"b.dll", L"c.dll", Left}));
  ASSERT_EQ(Road.Noted.size(), 1u) << "the folder's note ended with a file of the run left there";
  std::vector<String> Removed;
  EXPECT_EQ(RemoveRunTemporaries(*Road.Noted.begin(), TRecordedRoad::RunId, Removed), L"");
  EXPECT_EQ(Removed.size(), 1u);
  EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"a.dll", L"b.dll", L"c.dll"}));
}

}  // namespace
