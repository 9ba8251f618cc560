/*
 * Runs the framework's file routines against real files on disk, and its path, file name and
 * environment helpers on plain strings. Each TempFolder test gets its own directory in Root before
 * the body starts and loses it afterwards, so the bodies build their paths from Root and leave
 * nothing behind for the next test. Within one body the steps build on each other, so their order
 * matters. The FileNames tests only compare strings and need no folder, mostly as tables of an
 * input and its expected results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/SysUtils.h"
#include "framework/WinShell.h"

namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t Buf[MAX_PATH];
    GetTempPathW(MAX_PATH, Buf);
    // The process id separates test programs running at once and the tick count separates one
    // test's folder from the next. Two tests within one tick may get the same name, which does no
    // harm because the first folder is removed before the second is made.
    Root = IncludeTrailingPathDelimiter(Buf) + L"qal-files-" + IntToStr(Integer(GetCurrentProcessId())) + L"-" +
           IntToStr(Integer(GetTickCount())) + L"\\";
    ASSERT_TRUE(ForceDirectories(Root));
  }
  // RemoveTree adds its own backslash before the mask and the entry names, so it gets the path
  // without the trailing one.
  void TearDown() override { RemoveTree(ExcludeTrailingPathDelimiter(Root)); }

  // Deletes depth first: files and subfolders go before the folder itself, because RemoveDir
  // refuses a folder that still has entries. A folder that cannot be listed skips straight to
  // RemoveDir.
  static void RemoveTree(const String& Dir) {
    TSearchRec F;
    if (FindFirst(Dir + L"\\*", faAnyFile, F) == 0) {
      do {
        // Following "." would recurse without end and ".." would climb out of the test folder. In
        // a do-while loop, continue still evaluates the condition, so FindNext moves on to the
        // next entry.
        if (F.Name == L"." || F.Name == L"..") continue;
        String Path = Dir + L"\\" + F.Name;
        if (F.Attr & faDirectory) RemoveTree(Path);
        else {
          // A read-only file cannot be deleted, so its attributes are reset first.
          FileSetAttr(Path, faNormal);
          DeleteFile(Path);
        }
      } while (FindNext(F) == 0);
      // Closed before RemoveDir, since Windows keeps a directory in place while a handle to it is
      // open. Only a search that succeeded is closed.
      FindClose(F);
    }
    RemoveDir(Dir);
  }

  // Creates the file or replaces its whole content. The name hides the Win32 function inside the
  // class, hence the :: on the call below. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  static void WriteFile(const String& Name, const std::string& Data) {
    HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    DWORD W = 0;
    ::WriteFile(H, Data.data(), DWORD(Data.size()), &W, nullptr);
    CloseHandle(H);
  }

  // Ends with a backslash, so tests append a name directly.
  String Root;
};

TEST_F(TempFolder, ForceDirectoriesMakesEveryMissingParent) {
  // None of the three levels exists yet, and the Turkish letters show that the names survive as
  // wide characters.
  String Deep = Root + L"Güncelleme\\Yedek\\İşlem";
  EXPECT_FALSE(DirectoryExists(Deep));
  EXPECT_TRUE(ForceDirectories(Deep));
  EXPECT_TRUE(DirectoryExists(Deep));
  EXPECT_TRUE(ForceDirectories(Deep + L"\\"));  // already there
  EXPECT_FALSE(FileExists(Deep));
  // An empty name raises, while a path that merely cannot be made returns false, as below.
  EXPECT_THROW(ForceDirectories(L""), EInOutError);

  WriteFile(Root + L"file", "x");
  EXPECT_FALSE(ForceDirectories(Root + L"file\\sub"));  // a file is in the way
}

TEST_F(TempFolder, CreateRemoveRenameDeleteAndCopy) {
  String Dir = Root + L"a";
  EXPECT_TRUE(CreateDir(Dir));
  EXPECT_FALSE(CreateDir(Dir));
  EXPECT_FALSE(CreateDir(Root + L"x\\y"));  // no parent
  String File = Dir + L"\\şirket.txt";
  WriteFile(File, "hello");
  EXPECT_TRUE(FileExists(File));
  EXPECT_FALSE(DirectoryExists(File));
  EXPECT_FALSE(RemoveDir(Dir));  // not empty
  EXPECT_EQ(FileSize(File), 5);

  String Copy = Dir + L"\\copy.txt";
  EXPECT_TRUE(CopyFile(File, Copy, true));
  EXPECT_FALSE(CopyFile(File, Copy, true));  // exists and may not be overwritten
  // The copy first grows to 11 bytes, so a size of 5 after the next call proves that the old
  // content was replaced as a whole.
  WriteFile(Copy, "old content");
  EXPECT_TRUE(CopyFile(File, Copy, false));
  EXPECT_EQ(FileSize(Copy), 5);

  String Renamed = Dir + L"\\renamed.txt";
  EXPECT_TRUE(RenameFile(File, Renamed));
  EXPECT_FALSE(FileExists(File));
  EXPECT_FALSE(RenameFile(Renamed, Copy));  // the target exists
  EXPECT_TRUE(DeleteFile(Renamed));
  EXPECT_FALSE(DeleteFile(Renamed));
  EXPECT_TRUE(DeleteFile(Copy));
  EXPECT_TRUE(RemoveDir(Dir));
  EXPECT_FALSE(DirectoryExists(Dir));
  EXPECT_FALSE(FileExists(L""));
  EXPECT_FALSE(DirectoryExists(L""));
}

TEST_F(TempFolder, FindFirstIncludesOnlyTheAskedSpecialAttributes) {
  WriteFile(Root + L"plain.txt", "12345");
  WriteFile(Root + L"hidden.txt", "1");
  FileSetAttr(Root + L"hidden.txt", faHidden);
  ASSERT_TRUE(CreateDir(Root + L"sub"));

  // Collects the names matching a mask under Root without the dot entries. They are sorted because
  // the order of a directory listing is not guaranteed.
  auto List = [&](Integer Attr, const String& Mask = L"*") {
    std::vector<String> Names;
    TSearchRec F;
    if (FindFirst(Root + Mask, Attr, F) == 0) {
      do
        if (F.Name != L"." && F.Name != L"..") Names.push_back(F.Name);
      while (FindNext(F) == 0);
      FindClose(F);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  // The attribute argument adds kinds of entries rather than filtering for them: plain files are
  // found even with 0, while hidden files and folders appear only when their bit is given.
  EXPECT_EQ(List(0), (std::vector<String>{L"plain.txt"}));
  EXPECT_EQ(List(faDirectory), (std::vector<String>{L"plain.txt", L"sub"}));
  EXPECT_EQ(List(faHidden), (std::vector<String>{L"hidden.txt", L"plain.txt"}));
  EXPECT_EQ(List(faAnyFile), (std::vector<String>{L"hidden.txt", L"plain.txt", L"sub"}));
  EXPECT_EQ(List(faAnyFile, L"*.txt"), (std::vector<String>{L"hidden.txt", L"plain.txt"}));

  TSearchRec F;
  ASSERT_EQ(FindFirst(Root + L"plain.txt", faAnyFile, F), 0);
  EXPECT_EQ(F.Size, 5);
  EXPECT_EQ(F.Attr & faDirectory, 0);
  EXPECT_NE(F.Time, 0);
  // The time stamp is today's, in local time (the test machine's clock, within a day).
  SYSTEMTIME ST;
  // SystemTimeToVariantTime counts days as a double in the same way as TDateTime, so the two can
  // be subtracted directly.
  GetLocalTime(&ST);
  double Now = 0;
  SystemTimeToVariantTime(&ST, &Now);
  EXPECT_LT(std::fabs(double(F.TimeStamp) - Now), 1.0);
  TDateTime Age;
  EXPECT_TRUE(FileAge(Root + L"plain.txt", Age));
  // The difference is in days: 1e-6 is about 0.09 seconds.
  EXPECT_NEAR(double(Age), double(F.TimeStamp), 1e-6);
  // Closed here because the searches below reuse the record.
  FindClose(F);

  // FindFirst returns 0 for a match and a Windows error code otherwise, so it must not be read as
  // a boolean.
  EXPECT_EQ(FindFirst(Root + L"nothing*.xyz", faAnyFile, F), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirst(Root + L"hidden.txt", 0, F), ERROR_FILE_NOT_FOUND);  // the only match is hidden
  EXPECT_NE(FindFirst(Root + L"missing\\*", faAnyFile, F), 0);
  EXPECT_FALSE(FileAge(Root + L"missing", Age));
}

TEST_F(TempFolder, AttributesAndCurrentFolder) {
  WriteFile(Root + L"ro.txt", "1");
  EXPECT_EQ(FileSetAttr(Root + L"ro.txt", faReadOnly), 0);
  EXPECT_TRUE(FileGetAttr(Root + L"ro.txt") & faReadOnly);
  EXPECT_FALSE(DeleteFile(Root + L"ro.txt"));
  EXPECT_EQ(FileSetAttr(Root + L"ro.txt", faNormal), 0);
  // A missing file gives -1, which has all bits set. Compare with -1 before testing a single
  // attribute, or a missing file looks read-only.
  EXPECT_EQ(FileGetAttr(Root + L"missing"), -1);
  EXPECT_NE(FileSetAttr(Root + L"missing", faNormal), 0);

  // The current folder belongs to the whole process. It is put back at the end for later tests,
  // and because Windows will not remove a folder that is still current.
  String Saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(Root));
  EXPECT_TRUE(SameText(IncludeTrailingPathDelimiter(GetCurrentDir()), Root));
  // The ".." is resolved in the text alone: there is no folder x under Root.
  EXPECT_TRUE(SameText(ExpandFileName(L"x\\..\\ro.txt"), Root + L"ro.txt"));
  EXPECT_TRUE(FileExists(L"ro.txt"));  // relative to the current folder
  EXPECT_FALSE(SetCurrentDir(Root + L"missing"));
  ASSERT_TRUE(SetCurrentDir(Saved));
}

TEST(FileNames, PartsOfAPath) {
  struct Case {
    const wchar_t *Name, *Path, *Dir, *FileName, *Ext, *Drive;
  };
  // Path keeps its last delimiter and Dir drops it, except after a drive or its root. Backslash
  // and colon separate parts but a forward slash does not, so "a/b.txt" is all file name. The
  // extension starts at the last dot of the file name: ".gz" for b.tar.gz, and nothing for
  // "dir.d\\noext", whose dot is in the folder.
  const Case Cases[] = {
      {L"C:\\Zelkor\\Qal.exe", L"C:\\Zelkor\\", L"C:\\Zelkor", L"Qal.exe", L".exe", L"C:"},
      {L"C:\\Qal.exe", L"C:\\", L"C:\\", L"Qal.exe", L".exe", L"C:"},
      {L"C:Qal", L"C:", L"C:", L"Qal", L"", L"C:"},
      {L"\\\\srv\\share\\a\\b.tar.gz", L"\\\\srv\\share\\a\\", L"\\\\srv\\share\\a", L"b.tar.gz", L".gz", L"\\\\srv\\share"},
      {L"dir.d\\noext", L"dir.d\\", L"dir.d", L"noext", L"", L""},
      {L"a/b.txt", L"", L"", L"a/b.txt", L".txt", L""},
      {L"Güncel.İşlem", L"", L"", L"Güncel.İşlem", L".İşlem", L""},
      {L"", L"", L"", L"", L"", L""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(ExtractFilePath(C.Name), C.Path) << C.Name;
    EXPECT_EQ(ExtractFileDir(C.Name), C.Dir) << C.Name;
    EXPECT_EQ(ExtractFileName(C.Name), C.FileName) << C.Name;
    EXPECT_EQ(ExtractFileExt(C.Name), C.Ext) << C.Name;
    EXPECT_EQ(ExtractFileDrive(C.Name), C.Drive) << C.Name;
  }
}

TEST(FileNames, ChangeExtAndTrailingDelimiters) {
  EXPECT_EQ(ChangeFileExt(L"C:\\a\\b.txt", L".log"), L"C:\\a\\b.log");
  // The dot belongs to the folder, so the new extension is appended instead of replacing "d\\b".
  EXPECT_EQ(ChangeFileExt(L"C:\\a.d\\b", L".log"), L"C:\\a.d\\b.log");
  EXPECT_EQ(ChangeFileExt(L"b.tar.gz", L""), L"b.tar");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\a"), L"C:\\a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\a\\"), L"C:\\a\\");
  // An empty path becomes "\\", which Windows reads as the root of the current drive, so callers
  // with an optional folder must check for empty first.
  EXPECT_EQ(IncludeTrailingPathDelimiter(L""), L"\\");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\a\\"), L"C:\\a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\a"), L"C:\\a");
}

// Names that reach a device or another file than they say, whatever their case or extension, and
// their near neighbours that are names of files like any other.
TEST(FileNames, FaultsOfNamesWindowsDoesNotKeep) {
  // The device check looks at the part before the first dot, without trailing blanks and in any
  // case: "nul .txt" gives "nul" and "aux.tar.gz" gives "aux", but "a.con" gives "a". COM and LPT
  // need exactly one digit after them, where superscript one to three count as digits and
  // superscript four does not. A trailing dot or blank is reported ahead of a device name, as
  // "CON." shows.
  const struct {
    const wchar_t* Name;
    TFileNameFault Fault;
  } Cases[] = {
      {L"CON", fnDeviceName},
      {L"con", fnDeviceName},
      {L"Prn.txt", fnDeviceName},
      {L"aux.tar.gz", fnDeviceName},
      {L"NUL", fnDeviceName},
      {L"nul .txt", fnDeviceName},
      {L"COM1", fnDeviceName},
      {L"com9.log", fnDeviceName},
      {L"COM0", fnDeviceName},
      {L"lpt1", fnDeviceName},
      {L"LPT9.log", fnDeviceName},
      {L"LPT\u00B9", fnDeviceName},
      {L"com\u00B2.txt", fnDeviceName},
      {L"COM\u00B3", fnDeviceName},
      {L"CONIN$", fnDeviceName},
      {L"conin$.txt", fnDeviceName},
      {L"CONOUT$", fnDeviceName},
      {L"Conout$ .log", fnDeviceName},
      {L"notes.txt.", fnTrailingDotOrBlank},
      {L"notes.txt ", fnTrailingDotOrBlank},
      {L"CON.", fnTrailingDotOrBlank},
      {L".", fnTrailingDotOrBlank},
      {L"..", fnTrailingDotOrBlank},
      {L"a<b", fnReservedCharacter},
      {L"a>b", fnReservedCharacter},
      {L"a:b", fnReservedCharacter},
      {L"a\"b", fnReservedCharacter},
      {L"a|b", fnReservedCharacter},
      {L"a?b", fnReservedCharacter},
      {L"a*b", fnReservedCharacter},
      {L"a/b", fnReservedCharacter},
      {L"a\\b", fnReservedCharacter},
      {L"a\tb", fnReservedCharacter},
      // Neighbours: longer, shorter, another digit or letter, the device name inside a name.
      {L"CONSOLE", fnNone},
      {L"CONIN", fnNone},
      {L"CONOUT", fnNone},
      {L"CONIN$1", fnNone},
      {L"xconout$", fnNone},
      {L"CON1", fnNone},
      {L"COM10", fnNone},
      {L"COM", fnNone},
      {L"LPT\u2074", fnNone},
      {L"com1x.txt", fnNone},
      {L"xcon", fnNone},
      {L".con", fnNone},
      {L"a.con", fnNone},
      {L"nul_", fnNone},
      {L"ılık.txt", fnNone},
      {L"İÇERİK", fnNone},
      {L".gizli", fnNone},
      {L"a b.txt", fnNone},
  };
  for (const auto& C : Cases) EXPECT_EQ(FileNameFault(C.Name), C.Fault) << UTF8Encode(C.Name);
  // The limit counts characters: 255 are accepted and 256 are not.
  EXPECT_EQ(FileNameFault(String(255, L'a')), fnNone);
  EXPECT_EQ(FileNameFault(String(256, L'a')), fnTooLong);
}

TEST(Environment, ReadsVariables) {
  SetEnvironmentVariableW(L"QAL_TEST_VAR", L"değer");
  EXPECT_EQ(GetEnvironmentVariable(L"QAL_TEST_VAR"), L"değer");
  // A null value removes the variable from the process, and an unset variable then reads as an
  // empty string.
  SetEnvironmentVariableW(L"QAL_TEST_VAR", nullptr);
  EXPECT_EQ(GetEnvironmentVariable(L"QAL_TEST_VAR"), L"");
}

}  // namespace
