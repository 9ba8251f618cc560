/*
 * Wraps the Windows calls for files, folders and searches, and takes file names apart as plain
 * text. The existence and attribute queries share one helper that can look through a link to its
 * target. A search keeps its handle and its attribute filter in the TSearchRec: FindFirst sets
 * both, FindNext relies on them, and FindClose has to follow a successful FindFirst. The functions
 * that split, change, compare or check names never ask the disk, so they work equally for files
 * that do not exist.
 */
#include "framework/sysutils/Files.h"

#include <cwchar>

#include "framework/WinShell.h"
#include "framework/sysutils/Strings.h"

namespace {

// Attributes of Name, following a link to its target when asked; INVALID_FILE_ATTRIBUTES when
// it (or the target) does not exist.
DWORD Attributes(const String& Name, bool FollowLink) {
  DWORD A = GetFileAttributesW(Name.c_str());
  // Only a link needs the costlier open below; for other names, and for links taken as themselves,
  // the first answer is final.
  if (A == INVALID_FILE_ATTRIBUTES || !(A & FILE_ATTRIBUTE_REPARSE_POINT) || !FollowLink) return A;
  // A link: ask the target by opening it (a dangling link fails).
  HANDLE H = CreateFileW(Name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // The open resolves the link because FILE_FLAG_OPEN_REPARSE_POINT is not given, and
  // FILE_FLAG_BACKUP_SEMANTICS is what lets it succeed on a folder.
  if (H == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION Info{};
  bool Ok = GetFileInformationByHandle(H, &Info);
  CloseHandle(H);
  return Ok ? Info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// Gives a zero TDateTime when the time cannot be converted. DosTime may be null; otherwise it
// receives the packed form with the date in the high word and the time in the low word, or -1 when
// that format cannot express the moment.
TDateTime FileTimeToLocalDateTime(const FILETIME& FT, Integer* DosTime) {
  FILETIME Local;
  SYSTEMTIME ST;
  if (!FileTimeToLocalFileTime(&FT, &Local) || !FileTimeToSystemTime(&Local, &ST)) return TDateTime();
  if (DosTime) {
    WORD Date = 0, Time = 0;
    *DosTime = FileTimeToDosDateTime(&Local, &Date, &Time) ? Integer((Cardinal(Date) << 16) | Time) : -1;
  }
  // Before 1899-12-30 the fraction still counts forward from midnight although the value is
  // negative, so the milliseconds are added away from zero: -1.25 plus half a day's worth would be
  // -1.75, not -0.75.
  double V = 0;
  SystemTimeToVariantTime(&ST, &V);
  // SystemTimeToVariantTime drops the milliseconds.
  return TDateTime(V + (V >= 0 ? 1 : -1) * ST.wMilliseconds / 86400000.0);
}

// Only ExtractFileDrive uses this and so accepts both slashes; the other splitting functions look
// for the backslash and the colon.
bool IsPathDelim(Char C) { return C == L'\\' || C == L'/'; }

// The search matches the record takes: the special attributes not asked for are excluded.
bool Matches(const WIN32_FIND_DATAW& D, Integer ExcludeAttr) { return (Integer(D.dwFileAttributes) & ExcludeAttr) == 0; }

void Fill(TSearchRec& F, const WIN32_FIND_DATAW& D) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 0 give 4294967296.
  F.Size = (Int64(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
  F.Attr = Integer(D.dwFileAttributes);
  F.Name = D.cFileName;
  F.TimeStamp = FileTimeToLocalDateTime(D.ftLastWriteTime, &F.Time);
}

}  // namespace

// ---- Existence, folders, files ----------------------------------------------------------------

bool FileExists(const String& FileName, bool FollowLink) {
  if (FileName.empty()) return false;
  DWORD A = Attributes(FileName, FollowLink);
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String& Directory, bool FollowLink) {
  if (Directory.empty()) return false;
  DWORD A = Attributes(Directory, FollowLink);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled out
  // first or a missing name would pass as a folder.
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const String& Dir) {
  if (Dir.empty()) throw EInOutError(L"Unable to create directory");
  String D = ExcludeTrailingPathDelimiter(Dir);
  if (D.size() < 3 || DirectoryExists(D) || ExtractFilePath(D) == D) return true;
  String Drive = ExtractFileDrive(D);
  if (!Drive.empty() && SameFileName(D, Drive)) return true;  // a drive or a share: nothing to make
  String Parent = ExtractFilePath(D);
  if (!Parent.empty() && !ForceDirectories(Parent)) return false;
  // Another process may have made it in the meantime.
  return CreateDir(D) || DirectoryExists(D);
}

bool CreateDir(const String& Dir) { return CreateDirectoryW(Dir.c_str(), nullptr) != 0; }
bool RemoveDir(const String& Dir) { return RemoveDirectoryW(Dir.c_str()) != 0; }
bool DeleteFile(const String& FileName) { return DeleteFileW(FileName.c_str()) != 0; }
bool RenameFile(const String& OldName, const String& NewName) { return MoveFileW(OldName.c_str(), NewName.c_str()) != 0; }
bool CopyFile(const String& ExistingName, const String& NewName, bool FailIfExists) {
  return CopyFileW(ExistingName.c_str(), NewName.c_str(), FailIfExists) != 0;
}

Integer FileGetAttr(const String& FileName, bool FollowLink) {
  // -1 marks failure and is the same bit pattern as INVALID_FILE_ATTRIBUTES.
  DWORD A = Attributes(FileName, FollowLink);
  return A == INVALID_FILE_ATTRIBUTES ? -1 : Integer(A);
}

Integer FileSetAttr(const String& FileName, Integer Attr, bool /*FollowLink*/) {
  // Returns 0 on success and the Windows error code otherwise, unlike the functions above that
  // answer true or false.
  return SetFileAttributesW(FileName.c_str(), DWORD(Attr)) ? 0 : Integer(GetLastError());
}

// FileDateTime is left untouched when the answer is false.
bool FileAge(const String& FileName, TDateTime& FileDateTime, bool FollowLink) {
  WIN32_FILE_ATTRIBUTE_DATA D;
  if (FollowLink && (Attributes(FileName, true) == INVALID_FILE_ATTRIBUTES)) return false;
  if (!GetFileAttributesExW(FileName.c_str(), GetFileExInfoStandard, &D)) return false;
  FileDateTime = FileTimeToLocalDateTime(D.ftLastWriteTime, nullptr);
  return true;
}

Int64 FileSize(const String& FileName) {
  WIN32_FILE_ATTRIBUTE_DATA D;
  // -1 means the size could not be read, which keeps it apart from an empty file's 0.
  if (!GetFileAttributesExW(FileName.c_str(), GetFileExInfoStandard, &D)) return -1;
  return (Int64(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
}

String GetCurrentDir() {
  // The sizing call counts the terminating null and the second call does not, so the string is cut
  // to the second result. ExpandFileName and GetEnvironmentVariable follow the same pattern.
  DWORD N = GetCurrentDirectoryW(0, nullptr);
  String R(N, L'\0');
  N = GetCurrentDirectoryW(N, R.data());
  R.resize(N);
  return R;
}

bool SetCurrentDir(const String& Dir) { return SetCurrentDirectoryW(Dir.c_str()) != 0; }

String ExpandFileName(const String& FileName) {
  if (FileName.empty()) return String();
  DWORD N = GetFullPathNameW(FileName.c_str(), 0, nullptr, nullptr);
  // A name the system cannot expand comes back unchanged.
  if (N == 0) return FileName;
  String R(N, L'\0');
  N = GetFullPathNameW(FileName.c_str(), N, R.data(), nullptr);
  R.resize(N);
  return R;
}

String GetEnvironmentVariable(const String& Name) {
  DWORD N = GetEnvironmentVariableW(Name.c_str(), nullptr, 0);
  // A variable that does not exist and one that is empty both give an empty string.
  if (N == 0) return String();
  String R(N, L'\0');
  N = GetEnvironmentVariableW(Name.c_str(), R.data(), N);
  R.resize(N);
  return R;
}

// ---- Enumeration ------------------------------------------------------------------------------

Integer FindFirst(const String& Path, Integer Attr, TSearchRec& F) {
  const Integer Special = faHidden | faSysFile | faDirectory;
  // Attr widens the search rather than narrowing it: asking for faDirectory adds folders to the
  // ordinary files and still leaves out hidden and system entries.
  F.ExcludeAttr = ~Attr & Special;
  WIN32_FIND_DATAW D;
  HANDLE H = FindFirstFileW(Path.c_str(), &D);
  if (H == INVALID_HANDLE_VALUE) {
    // INVALID_HANDLE_VALUE is not zero, so storing it would make FindNext and FindClose take the
    // search for an open one.
    F.FindHandle = 0;
    return Integer(GetLastError());
  }
  F.FindHandle = reinterpret_cast<NativeUInt>(H);
  while (!Matches(D, F.ExcludeAttr)) {
    if (!FindNextFileW(H, &D)) {
      // The error is saved first because closing the handle may overwrite it. Running out of
      // entries here means that all matches were filtered out, which is reported like no match at
      // all.
      Integer Err = Integer(GetLastError());
      FindClose(F);
      return Err == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : Err;
    }
  }
  Fill(F, D);
  return 0;
}

Integer FindNext(TSearchRec& F) {
  if (!F.FindHandle) return ERROR_INVALID_HANDLE;
  WIN32_FIND_DATAW D;
  do {
    // The end of the search arrives as ERROR_NO_MORE_FILES. F keeps the previous entry and its
    // handle stays open until FindClose.
    if (!FindNextFileW(reinterpret_cast<HANDLE>(F.FindHandle), &D)) return Integer(GetLastError());
  } while (!Matches(D, F.ExcludeAttr));
  Fill(F, D);
  return 0;
}

void FindClose(TSearchRec& F) {
  // The :: picks the Windows function instead of this one. Clearing the handle makes a second call
  // do nothing.
  if (F.FindHandle) ::FindClose(reinterpret_cast<HANDLE>(F.FindHandle));
  F.FindHandle = 0;
}

// ---- File names -------------------------------------------------------------------------------

String ExtractFilePath(const String& FileName) {
  // LastDelimiter gives a position counted from 1, or 0 for none, so a name without a folder
  // yields an empty string. The delimiter stays: C:\A\b.txt gives C:\A\.
  return Copy(FileName, 1, LastDelimiter(L"\\:", FileName));
}

String ExtractFileDir(const String& FileName) {
  Integer I = LastDelimiter(L"\\:", FileName);
  // Keep the delimiter of a root ("C:\") and of a bare drive ("C:").
  if (I > 1 && FileName[size_t(I - 1)] == PathDelim && !IsDelimiter(L"\\:", FileName, I - 1)) --I;
  return Copy(FileName, 1, I);
}

String ExtractFileName(const String& FileName) {
  return Copy(FileName, LastDelimiter(L"\\:", FileName) + 1);
}

String ExtractFileExt(const String& FileName) {
  // The path delimiters are searched along with the dot so that a dot in a folder name is not
  // taken: C:\a.b\c has no extension. The result includes the dot.
  Integer I = LastDelimiter(L".\\:", FileName);
  if (I > 0 && FileName[size_t(I - 1)] == L'.') return Copy(FileName, I);
  return String();
}

String ExtractFileDrive(const String& FileName) {
  if (FileName.size() >= 2 && FileName[1] == DriveDelim) return FileName.substr(0, 2);
  if (FileName.size() >= 2 && IsPathDelim(FileName[0]) && IsPathDelim(FileName[1])) {
    // \\server\share
    size_t I = 2;
    // Counts the delimiters after the leading pair and stops at the second. In \\srv\share\x they
    // are at index 5 and 11, so the first 11 characters, \\srv\share, are returned. A server
    // without a share has no delimiter and gives an empty string.
    int Parts = 0;
    while (I < FileName.size()) {
      if (IsPathDelim(FileName[I]) && ++Parts == 2) break;
      ++I;
    }
    return Parts >= 1 ? FileName.substr(0, I) : String();
  }
  return String();
}

String ChangeFileExt(const String& FileName, const String& Extension) {
  Integer I = LastDelimiter(L".\\:", FileName);
  // Without an extension the cut goes past the end, so Extension is appended to the whole name. It
  // must bring its own dot; an empty one removes the old extension.
  if (I == 0 || FileName[size_t(I - 1)] != L'.') I = Length(FileName) + 1;
  return Copy(FileName, 1, I - 1) + Extension;
}

Integer AnsiCompareFileName(const String& S1, const String& S2) {
  // Compares without case and independently of the locale. The call returns 1, 2 or 3, which minus
  // CSTR_EQUAL becomes -1, 0 or 1; its 0 means failure and falls back to CompareStr.
  int R = CompareStringOrdinal(S1.data(), Length(S1), S2.data(), Length(S2), TRUE);
  return R == 0 ? CompareStr(S1, S2) : R - CSTR_EQUAL;
}

bool SameFileName(const String& S1, const String& S2) { return AnsiCompareFileName(S1, S2) == 0; }

// Checks one name, not a path, since the delimiters count as reserved characters. The first fault
// found is returned, and an empty name gives fnNone.
TFileNameFault FileNameFault(const String& Name) {
  if (Name.size() > 255) return fnTooLong;
  for (wchar_t C : Name)
    if (C < 0x20 || wcschr(L"<>:\"/\\|?*", C)) return fnReservedCharacter;
  if (!Name.empty() && (Name.back() == L'.' || Name.back() == L' ')) return fnTrailingDotOrBlank;
  // The system takes the part before the first dot, blanks after it dropped, for the device.
  String Base = Name.substr(0, Name.find(L'.'));
  while (!Base.empty() && Base.back() == L' ') Base.pop_back();
  // The shortest device name has 3 characters and the longest, CONOUT$, has 7. An extension does
  // not help: nul.txt leaves the base nul and is still a device.
  if (Base.size() < 3 || Base.size() > 7) return fnNone;
  String Upper;
  for (wchar_t C : Base) Upper += C >= L'a' && C <= L'z' ? wchar_t(C - L'a' + L'A') : C;
  // The console's input and output.
  if (Upper == L"CONIN$" || Upper == L"CONOUT$") return fnDeviceName;
  if (Upper.size() > 4) return fnNone;
  if (Upper.size() == 3)
    return Upper == L"CON" || Upper == L"PRN" || Upper == L"AUX" || Upper == L"NUL" ? fnDeviceName : fnNone;
  const wchar_t Digit = Upper[3];
  // Windows also takes the superscript digits one, two and three as port numbers.
  const bool Numbered =
      (Digit >= L'0' && Digit <= L'9') || Digit == L'\u00B9' || Digit == L'\u00B2' || Digit == L'\u00B3';
  return Numbered && (Upper.compare(0, 3, L"COM") == 0 || Upper.compare(0, 3, L"LPT") == 0) ? fnDeviceName : fnNone;
}

String IncludeTrailingPathDelimiter(const String& S) {
  if (!S.empty() && S.back() == PathDelim) return S;
  return S + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& S) {
  if (!S.empty() && S.back() == PathDelim) return S.substr(0, S.size() - 1);
  return S;
}
