#include "installer/UnfinishedInstall.h"

#include <algorithm>
#include <map>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"

namespace {

// The mark's first line; the record's lines follow it.
const wchar_t MarkNote[] =
    L"Qal bu klasöre kurulum yapıyor. Kurulum yarım kalırsa sonraki yeni kurulum, klasörde aşağıda yazılanlardan "
    L"başka bir şey yoksa klasörü silip yeniden kurar; başka bir şey varsa klasör kurulum sayılır ve korunur.";
const wchar_t WritingTag[] = L"yazılıyor: ";  // NAME: the run is about to write it
const wchar_t WrittenTag[] = L"yazıldı: ";    // SIZE TIME NAME: as the run left it
// A record is a line per file of a package: far more than any package needs, and a bound on what
// a damaged or hostile mark may make the check read.
constexpr Int64 MaxRecordBytes = 16 << 20;

struct THandleHolder {
  HANDLE H = INVALID_HANDLE_VALUE;
  THandleHolder() = default;
  explicit THandleHolder(HANDLE Value) : H(Value) {}
  THandleHolder(THandleHolder&& Other) noexcept : H(Other.H) { Other.H = INVALID_HANDLE_VALUE; }
  THandleHolder& operator=(THandleHolder&& Other) noexcept {
    if (this != &Other) {
      Close();
      H = Other.H;
      Other.H = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ~THandleHolder() { Close(); }
  void Close() {
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    H = INVALID_HANDLE_VALUE;
  }
};

struct TFileNameLess {
  bool operator()(const String& A, const String& B) const { return AnsiCompareFileName(A, B) < 0; }
};

// What the record says of a name: being written (any content), or written with this size and time.
struct TRecordEntry {
  bool Done = false;
  UInt64 Size = 0;
  UInt64 Time = 0;
};
using TRecord = std::map<String, TRecordEntry, TFileNameLess>;

String FullFolder(const String& Folder) { return ExcludeTrailingPathDelimiter(ExpandFileName(Folder)); }

// A name the run can have written: relative, below the folder, of plain segments.
bool IsRecordName(const String& Name) {
  if (Name.empty() || Name.size() > 32767) return false;
  size_t Start = 0;
  for (;;) {
    const size_t End = std::min(Name.find(L'\\', Start), Name.size());
    const String Segment = Name.substr(Start, End - Start);
    if (Segment.empty() || Segment == L"." || Segment == L"..") return false;
    if (End == Name.size()) break;
    Start = End + 1;
  }
  for (wchar_t C : Name)
    if (C < 0x20 || wcschr(L":/*?\"<>|", C)) return false;
  return true;
}

// Digits only, no sign, nothing that overflows; advances At past them.
bool ReadNumber(const String& Line, size_t& At, UInt64& Value) {
  const size_t Start = At;
  Value = 0;
  while (At < Line.size() && Line[At] >= L'0' && Line[At] <= L'9' && At - Start < 19)
    Value = Value * 10 + UInt64(Line[At++] - L'0');
  return At > Start && (At == Line.size() || Line[At] < L'0' || Line[At] > L'9');
}

// The record's lines; a line that does not read as one names nothing, so a damaged record can only
// make the folder count as an installation.
TRecord ParseRecord(const String& Text) {
  TRecord Record;
  const size_t WritingLength = wcslen(WritingTag), WrittenLength = wcslen(WrittenTag);
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find(L'\n', Start);
    if (End == String::npos) End = Text.size();
    String Line = Text.substr(Start, End - Start);
    Start = End + 1;
    if (!Line.empty() && Line.back() == L'\r') Line.pop_back();
    if (Line.compare(0, WritingLength, WritingTag) == 0) {
      const String Name = Line.substr(WritingLength);
      if (IsRecordName(Name)) Record[Name] = TRecordEntry{};
    } else if (Line.compare(0, WrittenLength, WrittenTag) == 0) {
      size_t At = WrittenLength;
      TRecordEntry Entry{true, 0, 0};
      if (!ReadNumber(Line, At, Entry.Size) || At >= Line.size() || Line[At++] != L' ') continue;
      if (!ReadNumber(Line, At, Entry.Time) || At >= Line.size() || Line[At++] != L' ') continue;
      const String Name = Line.substr(At);
      if (IsRecordName(Name)) Record[Name] = Entry;
    }
  }
  return Record;
}

// Whether the record names Folder itself or something below it (the archives name files, their
// folders being made on the way).
bool RecordCoversFolder(const TRecord& Record, const String& Folder) {
  if (Record.count(Folder)) return true;
  const String Prefix = Folder + L"\\";
  auto At = Record.lower_bound(Prefix);
  return At != Record.end() && At->first.size() > Prefix.size() && SameFileName(At->first.substr(0, Prefix.size()), Prefix);
}

UInt64 Join(DWORD High, DWORD Low) { return (UInt64(High) << 32) | Low; }

// The name of a service whose program lies in Root (full, no trailing delimiter); empty when none.
String ServiceRunningFrom(const String& Root) {
  HKEY Services = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &Services) !=
      ERROR_SUCCESS)
    return String();
  const String Prefix = Root + L"\\";
  String Found;
  wchar_t Name[256];
  for (DWORD Index = 0; Found.empty(); ++Index) {
    DWORD NameLength = 256;
    const LSTATUS Status = RegEnumKeyExW(Services, Index, Name, &NameLength, nullptr, nullptr, nullptr, nullptr);
    if (Status == ERROR_MORE_DATA) continue;
    if (Status != ERROR_SUCCESS) break;
    DWORD Bytes = 0;
    // An expandable path comes expanded, as a plain string.
    const DWORD Types = RRF_RT_REG_SZ;
    if (RegGetValueW(Services, Name, L"ImagePath", Types, nullptr, nullptr, &Bytes) != ERROR_SUCCESS || Bytes < 2)
      continue;
    String Path(Bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(Services, Name, L"ImagePath", Types, nullptr, Path.data(), &Bytes) != ERROR_SUCCESS) continue;
    Path.resize(wcsnlen(Path.c_str(), Path.size()));
    // "C:\...\x.exe" args, or quoted, or in the kernel's "\??\" form.
    if (!Path.empty() && Path[0] == L'"') Path.erase(0, 1);
    if (Path.rfind(L"\\??\\", 0) == 0) Path.erase(0, 4);
    if (Path.size() > Prefix.size() && SameFileName(Path.substr(0, Prefix.size()), Prefix)) Found = Name;
  }
  RegCloseKey(Services);
  return Found;
}

// The folder read and held: every file open for deletion and no one else, its folders deepest
// last, or the first thing that keeps it.
struct THeldFolder {
  String Root;  // long form
  THandleHolder Mark;
  std::vector<THandleHolder> Files;
  std::vector<String> Folders;  // relative, parents before children
  String Obstacle;
};

THandleHolder OpenForDeletion(const String& Path) {
  return THandleHolder(CreateFileW(Path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

String ReadMark(HANDLE Mark, String& Text) {
  LARGE_INTEGER Size{};
  if (!GetFileSizeEx(Mark, &Size)) {
    const DWORD Error = GetLastError();
    return L"kurulum kaydı okunamadı: " + SysErrorMessage(Error);
  }
  if (Size.QuadPart > MaxRecordBytes) return L"kurulum kaydı çok büyük";
  std::string Bytes(size_t(Size.QuadPart), '\0');
  DWORD Read = 0;
  if (!Bytes.empty() && (!ReadFile(Mark, Bytes.data(), DWORD(Bytes.size()), &Read, nullptr) || Read != Bytes.size())) {
    const DWORD Error = GetLastError();
    return L"kurulum kaydı okunamadı: " + SysErrorMessage(Error);
  }
  Text = UTF8ToString(Bytes);
  return String();
}

// Holds the file Child (at Path) for deletion when the record shows the run wrote it and it is as
// the run left it; else answers why not.
String HoldFile(const TRecord& Record, const String& Child, const String& Path, std::vector<THandleHolder>& Files) {
  auto Entry = Record.find(Child);
  if (Entry == Record.end()) return L"yarım kalan kurulumun yazmadığı dosya: " + Child;
  THandleHolder File = OpenForDeletion(Path);
  if (File.H == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    return L"kullanımda olan dosya: " + Child + L" - " + SysErrorMessage(Error);
  }
  BY_HANDLE_FILE_INFORMATION Info{};
  if (Entry->second.Done &&
      (!GetFileInformationByHandle(File.H, &Info) || Join(Info.nFileSizeHigh, Info.nFileSizeLow) != Entry->second.Size ||
       Join(Info.ftLastWriteTime.dwHighDateTime, Info.ftLastWriteTime.dwLowDateTime) != Entry->second.Time))
    return L"kurulumdan sonra değişmiş dosya: " + Child;
  Files.push_back(std::move(File));
  return String();
}

void HoldFolder(const String& Folder, THeldFolder& Held) {
  Held.Root = LongPath(FullFolder(Folder));
  // A folder that is itself a link leads elsewhere: nothing there is the run's to remove.
  const DWORD Attributes = GetFileAttributesW(Held.Root.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    Held.Obstacle = L"bağlantı: " + FullFolder(Folder);
    return;
  }
  const String MarkPath = Held.Root + L"\\" + UnfinishedInstallMark;
  Held.Mark = THandleHolder(CreateFileW(MarkPath.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (Held.Mark.H == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    Held.Obstacle = L"kurulum kaydı okunamadı: " + SysErrorMessage(Error);
    return;
  }
  String Text;
  if (!(Held.Obstacle = ReadMark(Held.Mark.H, Text)).empty()) return;
  const TRecord Record = ParseRecord(Text);
  // Walked with a list rather than by recursion (a deep tree must not use up the stack), each
  // folder in name order, so that the same folder always gives the same reason.
  std::vector<String> Pending{String()};
  while (!Pending.empty() && Held.Obstacle.empty()) {
    const String Relative = Pending.back();
    Pending.pop_back();
    const String Here = Relative.empty() ? Held.Root : Held.Root + L"\\" + Relative;
    if (!Relative.empty()) Held.Folders.push_back(Relative);
    std::vector<WIN32_FIND_DATAW> Entries;
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((Here + L"\\*").c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) {
      Held.Obstacle = L"klasör okunamadı: " + (Relative.empty() ? FullFolder(Folder) : Relative);
      return;
    }
    do {
      if (wcscmp(Found.cFileName, L".") != 0 && wcscmp(Found.cFileName, L"..") != 0) Entries.push_back(Found);
    } while (FindNextFileW(Search, &Found));
    FindClose(Search);
    std::sort(Entries.begin(), Entries.end(), [](const WIN32_FIND_DATAW& A, const WIN32_FIND_DATAW& B) {
      return AnsiCompareFileName(A.cFileName, B.cFileName) < 0;
    });
    std::vector<String> Below;
    for (const WIN32_FIND_DATAW& Entry : Entries) {
      const String Name = Entry.cFileName;
      const String Child = Relative.empty() ? Name : Relative + L"\\" + Name;
      if (Relative.empty() && SameFileName(Name, UnfinishedInstallMark)) continue;
      if (Entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Held.Obstacle = L"bağlantı: " + Child;
      } else if (Entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (RecordCoversFolder(Record, Child)) Below.push_back(Child);
        else Held.Obstacle = L"yarım kalan kurulumun yazmadığı klasör: " + Child;
      } else {
        Held.Obstacle = HoldFile(Record, Child, Here + L"\\" + Name, Held.Files);
      }
      if (!Held.Obstacle.empty()) return;
    }
    Pending.insert(Pending.end(), Below.rbegin(), Below.rend());
  }
  if (!Held.Obstacle.empty()) return;
  const String Service = ServiceRunningFrom(FullFolder(Folder));
  if (!Service.empty()) Held.Obstacle = L"bu klasörden çalışan hizmet: " + Service;
}

bool MarkForDeletion(HANDLE File, bool Delete) {
  // (Its one member is named after a macro of the system's headers.)
  FILE_DISPOSITION_INFO Disposition{BOOLEAN(Delete)};
  return SetFileInformationByHandle(File, FileDispositionInfo, &Disposition, sizeof(Disposition));
}

}  // namespace

String LongPath(const String& Path) {
  if (Path.size() >= 2 && Path[0] == L'\\' && Path[1] == L'\\') {
    if (Path.size() >= 4 && (Path[2] == L'?' || Path[2] == L'.') && Path[3] == L'\\') return Path;
    return L"\\\\?\\UNC\\" + Path.substr(2);
  }
  if (Path.size() >= 3 && Path[1] == L':' && Path[2] == L'\\') return L"\\\\?\\" + Path;
  return Path;
}

void TInstallRecord::Start(const String& Folder) {
  FFolder.clear();
  const String Root = FullFolder(Folder);
  const String Mark = Root + L"\\" + UnfinishedInstallMark;
  THandleHolder File(
      CreateFileW(LongPath(Mark).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
  if (File.H == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    throw Exception(Mark + L" yazılamadı: " + SysErrorMessage(Error));
  }
  FFolder = Root;
  File.Close();
  Append(String(MarkNote) + L"\r\n");
}

void TInstallRecord::Writing(const std::vector<String>& Paths) {
  if (!Active()) return;
  String Lines;
  for (const String& Path : Paths) {
    const String Name = NameOf(Path);
    if (!Name.empty()) Lines += WritingTag + Name + L"\r\n";
  }
  if (!Lines.empty()) Append(Lines);
}

void TInstallRecord::Written(const std::vector<String>& Paths) {
  if (!Active()) return;
  String Lines;
  for (const String& Path : Paths) {
    const String Name = NameOf(Path);
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (Name.empty() || !GetFileAttributesExW(LongPath(FFolder + L"\\" + Name).c_str(), GetFileExInfoStandard, &Data) ||
        (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    Lines += WrittenTag + UIntToStr(Join(Data.nFileSizeHigh, Data.nFileSizeLow)) + L" " +
             UIntToStr(Join(Data.ftLastWriteTime.dwHighDateTime, Data.ftLastWriteTime.dwLowDateTime)) + L" " + Name +
             L"\r\n";
  }
  if (!Lines.empty()) Append(Lines);
}

String TInstallRecord::NameOf(const String& Path) const {
  const String Full = ExcludeTrailingPathDelimiter(ExpandFileName(StringReplace(Path, L"/", L"\\", {rfReplaceAll})));
  const String Prefix = FFolder + L"\\";
  if (Full.size() <= Prefix.size() || !SameFileName(Full.substr(0, Prefix.size()), Prefix)) return String();
  const String Name = Full.substr(Prefix.size());
  return IsRecordName(Name) ? Name : String();
}

void TInstallRecord::Append(const String& Lines) {
  const String Mark = FFolder + L"\\" + UnfinishedInstallMark;
  THandleHolder File(CreateFileW(LongPath(Mark).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 0, nullptr));
  const std::string Bytes = UTF8Encode(Lines);
  DWORD Done = 0;
  if (File.H == INVALID_HANDLE_VALUE || !WriteFile(File.H, Bytes.data(), DWORD(Bytes.size()), &Done, nullptr) ||
      Done != Bytes.size() || !FlushFileBuffers(File.H)) {
    const DWORD Error = GetLastError();
    throw Exception(Mark + L" yazılamadı: " + SysErrorMessage(Error));
  }
}

String LeftoverObstacle(const String& Folder) {
  THeldFolder Held;
  HoldFolder(Folder, Held);
  return Held.Obstacle;
}

String RemoveLeftover(const String& Folder) {
  THeldFolder Held;
  HoldFolder(Folder, Held);
  if (!Held.Obstacle.empty()) return Held.Obstacle;
  // Marked first, taken back if one refuses: the files go together when their handles close.
  for (size_t I = 0; I < Held.Files.size(); ++I) {
    if (MarkForDeletion(Held.Files[I].H, true)) continue;
    const DWORD Error = GetLastError();
    for (size_t J = 0; J < I; ++J) MarkForDeletion(Held.Files[J].H, false);
    return L"silinemeyen dosya - " + SysErrorMessage(Error);
  }
  Held.Files.clear();
  // The system's reason, read before anything else can change it.
  const auto Failed = [](const wchar_t* What, const String& Path) {
    const DWORD Error = GetLastError();
    return What + Path + L" - " + SysErrorMessage(Error);
  };
  for (auto Sub = Held.Folders.rbegin(); Sub != Held.Folders.rend(); ++Sub)
    if (!RemoveDirectoryW((Held.Root + L"\\" + *Sub).c_str())) return Failed(L"klasör silinemedi: ", *Sub);
  // The mark goes last: a removal cut off before leaves a folder that still reads as a leftover.
  if (!MarkForDeletion(Held.Mark.H, true)) return Failed(L"kurulum kaydı silinemedi: ", UnfinishedInstallMark);
  Held.Mark.Close();
  if (!RemoveDirectoryW(Held.Root.c_str())) return Failed(L"klasör silinemedi: ", Folder);
  return String();
}

String WriteKeptInstallNote(const String& Folder) {
  const String Note = L"Bu klasör bir Zelkor kurulumudur: " + String(UnfinishedInstallMark) +
                      L" silinemediği için bu dosya yazıldı. " + UnfinishedInstallMark +
                      L" silinmeden bu dosyayı silmeyiniz.\r\n";
  THandleHolder File(CreateFileW(LongPath(FullFolder(Folder) + L"\\" + KeptInstallNote).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
  const std::string Bytes = UTF8Encode(Note);
  DWORD Done = 0;
  if (File.H == INVALID_HANDLE_VALUE || !WriteFile(File.H, Bytes.data(), DWORD(Bytes.size()), &Done, nullptr) ||
      Done != Bytes.size() || !FlushFileBuffers(File.H))
    return SysErrorMessage(GetLastError());
  return String();
}
