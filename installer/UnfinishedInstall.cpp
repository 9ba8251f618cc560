/*
 * Keeps a record, inside the folder being written, of what a run puts there, and uses it later to
 * decide whether a half-done folder may be deleted. TInstallRecord holds the root and the mark
 * open and notes folder names, temporary names and content digests before the items they speak of
 * take their place. ParseRecord turns those lines back into names and digests, HoldLeftover
 * compares them with the disk while holding what it checked, and RemoveLeftover deletes only when
 * that found no obstacle. TLastingNote keeps a second file of steps begun and ended, which
 * ReadLastingNote reads back. TInstallRecord's Start must come first: without a held root
 * ReachFolder raises, and without a mark Note writes nothing.
 */
#include "installer/UnfinishedInstall.h"

#include <algorithm>
#include <deque>
#include <map>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "installer/RunFiles.h"

#include <bcrypt.h>

// Called after a folder is listed and before its entries are opened, the gap in which a change on
// disk has to be noticed by HoldLeftover.
TLeftoverListedProc QalLeftoverListed = nullptr;
// Asked with the file's name below the folder once its content is written but not yet in place;
// true makes WriteFile keep the temporary file and raise, as a cut at that moment would leave
// things.
TRunCutProc QalCutRunAt = nullptr;

namespace {

// The marks' first lines; the record's lines follow them.
const wchar_t InstallMarkNote[] =
    L"Qal bu klasöre kurulum yapıyor. Kurulum yarım kalırsa sonraki yeni kurulum, klasörde aşağıda yazılanlardan "
    L"başka bir şey yoksa klasörü silip yeniden kurar; başka bir şey varsa klasör kurulum sayılır ve korunur.";
// Matched letter for letter when a mark is read back: changing a text makes marks already on disk
// unrecognised, and RemoveLeftover then refuses their folders.
const wchar_t StagingMarkNote[] =
    L"Qal bu klasöre güncelleme paketini açıyor. Güncelleme yarım kalırsa sonraki güncelleme, klasörde aşağıda "
    L"yazılanlardan başka bir şey yoksa klasörü siler; başka bir şey varsa klasöre dokunmaz.";
// Resume and ReadLastingNote accept a note only when it opens with exactly this text, so a change
// here orphans the notes already written.
const wchar_t LastingNoteText[] =
    L"Qal bu klasöre yaptığı kurulumda sistemde kalıcı değişiklik yaptı; kurulum bitince bu dosya silinir. Dosya "
    L"duruyorsa kurulum yarıda kalmıştır: yeni kurulum bu klasöre yapılmaz, güncelleme yarım kalan adımları tamamlar.";
// The first three tags belong to the lasting note, the other three to the marks. Lines are told
// apart by these prefixes alone, so no tag may be the beginning of another.
const wchar_t StepTag[] = L"adım: ";
const wchar_t BegunTag[] = L"başladı: ";
const wchar_t EndedTag[] = L"bitti: ";
const wchar_t WritingTag[] = L"yazılıyor: ";  // NAME: a file under the run's own name, about to be written
const wchar_t WrittenTag[] = L"yazıldı: ";    // DIGEST NAME: content the run put at NAME
const wchar_t FolderTag[] = L"klasör: ";      // NAME: a folder the run makes
// A record is a few lines per file of a package: far more than any package needs, and a bound on
// what a damaged or hostile mark may make the check read.
constexpr UInt64 MaxRecordBytes = 16 << 20;

// Every name but the two tested gets the install text, so a new kind of mark with a text of its
// own needs a branch here for both its writing and its reading.
String NoteOfMark(const String& Mark) {
  if (Mark == LastingInstallNote) return LastingNoteText;
  return Mark == StagingMark ? StagingMarkNote : InstallMarkNote;
}

// Absolute and without a closing backslash, because callers build names as folder, backslash, name
// and compare prefixes of that form.
String RecordFullFolder(const String& Folder) { return ExcludeTrailingPathDelimiter(ExpandFileName(Folder)); }

// A name the run can have written: relative, below the folder, of plain segments, each naming a
// file of its own (no device, nothing the system changes).
bool IsRecordName(const String& Name) {
  // 32767 characters is the longest path Windows takes.
  if (Name.empty() || Name.size() > 32767) return false;
  size_t Start = 0;
  for (;;) {
    // An empty segment is refused, which rules out a leading, doubled or closing backslash: for
    // "a\" the second round starts at 2, the end of the name, and finds nothing there.
    const size_t End = std::min(Name.find(L'\\', Start), Name.size());
    const String Segment = Name.substr(Start, End - Start);
    if (Segment.empty() || FileNameFault(Segment) != fnNone) return false;
    if (End == Name.size()) break;
    Start = End + 1;
  }
  return true;
}

// Why a file the wizard reads whole could not be read: its own bound named in Turkish.
String ReadReason(Cardinal Error) {
  // Taken from the bound itself, so the message follows it: 16 << 20 bytes shifted back by 20
  // reads 16 MB.
  if (Error == ERROR_FILE_TOO_LARGE) return UIntToStr(Cardinal(MaxRecordBytes >> 20)) + L" MB sınırından büyük";
  return FileErrorText(Error);
}

// The run's own names for files being written: "~qal-" RUN "-" N ".tmp".
bool IsRunTemporaryName(const String& Name) {
  const String Last = LastSegment(Name);
  // 27 is the shortest form: 5 for "~qal-", 16 digits of the run's id, the dash at index 21, one
  // digit of the count and 4 for ".tmp". Only the last segment is judged, so the file may lie in a
  // subfolder.
  if (Last.size() < 27 || Last.compare(0, 5, L"~qal-") != 0 || Last[21] != L'-' || !Last.ends_with(L".tmp")) return false;
  // Lower case only, as NewRunId writes its digits; it must stay in step with that function.
  for (size_t I = 5; I < 21; ++I)
    if (!((Last[I] >= L'0' && Last[I] <= L'9') || (Last[I] >= L'a' && Last[I] <= L'f'))) return false;
  // Stops before ".tmp": in a name of 27 characters only index 22 is looked at, since 23 + 4 is no
  // longer below 27.
  for (size_t I = 22; I + 4 < Last.size(); ++I)
    if (Last[I] < L'0' || Last[I] > L'9') return false;
  return true;
}

// Whether the record names Folder itself or something below it.
bool RecordCoversFolder(const TRecordNames& Record, const String& Folder) {
  // Any entry under the folder's own name is enough here; the search below serves folders that
  // have no line of their own.
  if (Record.count(Folder)) return true;
  const String Prefix = Folder + L"\\";
  // Relies on the map keeping names in text order: the first name not before "bin\" is either
  // below bin or shows that none is. The backslash keeps "bin2\x" from counting for bin.
  auto At = Record.lower_bound(Prefix);
  return At != Record.end() && At->first.size() > Prefix.size() && At->first.compare(0, Prefix.size(), Prefix) == 0;
}

}  // namespace

// Sixty-four bits as exactly sixteen lower-case hex digits, the length and alphabet
// IsRunTemporaryName expects.
String NewRunId() {
  UInt64 Value = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&Value), sizeof Value,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // Without the system's generator the id has only to differ between runs: the process id fills
    // the upper half, mixed with the performance counter and the time since the system started.
    LARGE_INTEGER Tick{};
    QueryPerformanceCounter(&Tick);
    Value = UInt64(Tick.QuadPart) ^ (UInt64(GetCurrentProcessId()) << 32) ^ GetTickCount64();
  }
  static const wchar_t Hex[] = L"0123456789abcdef";
  String Text;
  // From the top four bits down, leading zeros kept: the shifts 60, 56 and so on to 0 make sixteen
  // digits, so a value of 0x1f gives fourteen zeros and "1f".
  for (int I = 60; I >= 0; I -= 4) Text += Hex[(Value >> I) & 15];
  return Text;
}

namespace {

// The program of a service's command line: quoted, or up to its ".exe", in Win32 form.
String ServiceProgramPath(String Command) {
  // For "C:\a b\x.exe" in quotes the closing quote is at 13, so the 12 characters after the
  // opening one are taken and any arguments dropped. With no closing quote the rest of the line is
  // the path.
  if (!Command.empty() && Command[0] == L'"') {
    const size_t End = Command.find(L'"', 1);
    Command = Command.substr(1, End == String::npos ? String::npos : End - 1);
  } else {
    // The upper-case copy only finds the place; the cut is made in the text as given, so
    // C:\Qal\svc.exe -run becomes C:\Qal\svc.exe. A command with no ".exe" stays whole.
    const String Upper = UpperCase(Command);
    const size_t Exe = Upper.find(L".EXE");
    if (Exe != String::npos) Command = Command.substr(0, Exe + 4);
  }
  // The NT form of a path puts these four characters before the drive letter; without them the
  // rest compares like an ordinary path.
  if (Command.rfind(L"\\??\\", 0) == 0) Command.erase(0, 4);
  for (wchar_t& C : Command)
    if (C == L'/') C = L'\\';
  return Command;
}

// The final path of Path, through its nearest part that exists (short names, "/", links and
// letter case as the file system resolves them); empty when none does.
String ResolvedPath(const String& Path) {
  // Only a drive or a network path can be resolved. A relative one, as drivers often register
  // (system32\drivers\x.sys), gives empty instead of being looked up in the current folder.
  if (Path.size() < 3 || (Path[1] != L':' && Path.rfind(L"\\\\", 0) != 0)) return String();
  String Here = Path, Rest;
  while (!Here.empty()) {
    // Asking for attributes alone, with all sharing, opens even a file someone else uses; the
    // backup flag is what lets CreateFileW open a folder.
    THeldHandle H(CreateFileW(LongPath(Here).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (H.Valid()) {
      const String Final = FinalPathOf(H.Get());
      if (Final.empty()) return String();
      return Rest.empty() ? Final : ExcludeTrailingPathDelimiter(Final) + Rest;
    }
    // One segment moves from Here to Rest at each round: for C:\Qal\bin\x.exe with no bin folder,
    // C:\Qal is opened in the end, and its final path is followed by "\bin\x.exe".
    const String Up = ExcludeTrailingPathDelimiter(ExtractFileDir(Here));
    if (Up == Here || Up.size() < 2) break;
    Rest = L"\\" + LastSegment(Here) + Rest;
    Here = Up;
  }
  return String();
}

// The backslash belongs to the prefix, so C:\Qal2\x is not below C:\Qal, and the folder itself is
// not below itself.
bool PathIsBelow(const String& Path, const String& Folder) {
  const String Prefix = Folder + L"\\";
  return Path.size() > Prefix.size() && SameNameAnyCase(Path.substr(0, Prefix.size()), Prefix);
}

// The name of a service whose program lies in the folder (its path as given and its final path):
// the same file, however the service's command line spells it. Empty when none.
String ServiceRunningFrom(const String& Given, const String& Final) {
  HKEY Services = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &Services) !=
      ERROR_SUCCESS)
    return String();
  String Found;
  wchar_t Name[256];
  for (DWORD Index = 0; Found.empty(); ++Index) {
    // RegEnumKeyExW replaces the length with that of the name it read, so it must be set back to
    // the buffer's size at each round.
    DWORD NameLength = 256;
    const LSTATUS Status = RegEnumKeyExW(Services, Index, Name, &NameLength, nullptr, nullptr, nullptr, nullptr);
    if (Status == ERROR_MORE_DATA) continue;
    if (Status != ERROR_SUCCESS) break;
    DWORD Bytes = 0;
    // An expandable path comes expanded, as a plain string.
    const DWORD Types = RRF_RT_REG_SZ;
    // The first call only asks for the size. A missing value, one of another type or one with no
    // characters means a service without a program to compare.
    if (RegGetValueW(Services, Name, L"ImagePath", Types, nullptr, nullptr, &Bytes) != ERROR_SUCCESS || Bytes < 2)
      continue;
    String Command(Bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(Services, Name, L"ImagePath", Types, nullptr, Command.data(), &Bytes) != ERROR_SUCCESS) continue;
    // The size includes the closing null and may be more than the text needs, so the string is cut
    // at its first null before it is parsed.
    Command.resize(wcsnlen(Command.c_str(), Command.size()));
    const String Program = ServiceProgramPath(Command);
    // The spelling is compared first, with no disk access. Only a path that does not match as
    // written is resolved, which finds a short name or a link leading into the folder.
    if (PathIsBelow(Program, Given)) {
      Found = Name;
      continue;
    }
    const String Resolved = ResolvedPath(Program);
    if (!Resolved.empty() && PathIsBelow(Resolved, Final)) Found = Name;
  }
  RegCloseKey(Services);
  return Found;
}

// The folder read and held: every file open for deletion and no one else, proven the run's; its
// folders, parents before children; or the first thing that keeps it.
struct TLeftoverHold {
  // Opened before everything else and held to the end: the mark and the first level are opened
  // relative to this handle, so the path is not looked up again for them.
  THeldItem Root;
  THeldItem Mark;
  std::vector<THeldItem> Files;
  // A deque: the walk keeps a folder's item at hand while it adds those below it.
  std::deque<std::pair<String, THeldItem>> Folders;
  // What each folder's listing named (by the folder's name below the marked one).
  std::map<String, std::vector<String>> Listed;
  // Empty is the only sign that the folder may be removed. Once it is set the walk has stopped,
  // and Files and Folders hold just what was checked before.
  String Obstacle;
};

String SystemReason(Cardinal Error) { return FileErrorText(Error); }

// Takes the root, then the mark, then every item below, and leaves at the first thing that does
// not fit. The handles stay in Held, so what passed a check stays as checked until the caller lets
// go; that is why RemoveLeftover works on the same Held and not on paths.
void HoldLeftover(const String& Folder, const String& Mark, TLeftoverHold& Held) {
  const String Full = RecordFullFolder(Folder);
  Cardinal Error = 0;
  switch (HoldFolder(Full, DELETE, Held.Root, Error)) {
    case THeldOpen::Opened:
      break;
    case THeldOpen::Link:
      Held.Obstacle = L"bağlantı: " + Full;
      return;
    case THeldOpen::Missing:
      Held.Obstacle = L"klasör yok: " + Full;
      return;
    case THeldOpen::Changed:
      Held.Obstacle = L"klasör değil, bu adda bir dosya var: " + Full;
      return;
    case THeldOpen::Failed:
      Held.Obstacle = L"kullanımda olan klasör: " + Full + L" - " + SystemReason(Error);
      return;
  }
  // Shared with nobody: a run still at work holds its mark open for appending, so this open fails
  // and its folder is kept.
  switch (OpenInFolder(Held.Root, Mark, false, GENERIC_READ | DELETE, 0, false, true, Held.Mark, Error)) {
    case THeldOpen::Opened:
      break;
    case THeldOpen::Missing:
      Held.Obstacle = Mark == StagingMark ? String(L"güncelleme işareti yok")
                                          : String(L"yarım kalan kurulum kaydı yok, klasör tamamlanmış bir kurulum");
      return;
    case THeldOpen::Failed:
      Held.Obstacle = L"kurulum kaydı okunamadı: " + SystemReason(Error);
      return;
    default:
      Held.Obstacle = L"bağlantı: " + Mark;
      return;
  }
  TDigest Digest;
  std::string Bytes;
  if (!HashHeld(Held.Mark.Handle.Get(), Digest, &Bytes, Error, MaxRecordBytes)) {
    Held.Obstacle = Error == ERROR_FILE_TOO_LARGE ? String(L"kurulum kaydı çok büyük")
                                                   : L"kurulum kaydı okunamadı: " + SystemReason(Error);
    return;
  }
  const String Text = UTF8ToString(Bytes);
  const String Note = NoteOfMark(Mark);
  // The line end is asked for too: a mark cut off within its first line does not prove that the
  // run's record began. The size test comes before the compare at that position.
  if (Text.compare(0, Note.size(), Note) != 0 || Text.size() < Note.size() + 2 ||
      Text.compare(Note.size(), 2, L"\r\n") != 0) {
    Held.Obstacle = L"Qal'ın kaydı olmayan " + Mark;
    return;
  }
  // The text handed over begins with the note's own line end, which ParseRecord sees as an empty
  // line and passes over.
  const TRecordNames Record = ParseRecord(Text.substr(Note.size()));
  // Each folder listed, in name order, so that the same folder always gives the same reason; what
  // the listing named is opened relative to the folder's own handle and checked to be that item.
  struct TPending {
    String Relative;
    size_t Index;  // in Held.Folders; npos: the marked folder itself
  };
  // Used as a stack, starting with the marked folder itself.
  std::vector<TPending> Pending{{String(), String::npos}};
  while (!Pending.empty()) {
    const TPending Now = Pending.back();
    Pending.pop_back();
    const THeldItem& Here = Now.Index == String::npos ? Held.Root : Held.Folders[Now.Index].second;
    std::vector<TFolderEntry> Entries;
    if (!ListHeldFolder(Here, Entries, Error)) {
      Held.Obstacle = L"klasör okunamadı: " + (Now.Relative.empty() ? Full : Now.Relative) + L" - " + SystemReason(Error);
      return;
    }
    if (QalLeftoverListed) QalLeftoverListed(Now.Relative);
    std::vector<String>& Names = Held.Listed[Now.Relative];
    // Every name is kept, the mark's included, because RemoveLeftover lists the folders again and
    // takes a name missing from here for something that appeared in between.
    for (const TFolderEntry& Entry : Entries) Names.push_back(Entry.Name);
    std::vector<TPending> Below;
    for (const TFolderEntry& Entry : Entries) {
      const String Child = Now.Relative.empty() ? Entry.Name : Now.Relative + L"\\" + Entry.Name;
      // Already held, and with no sharing, so a second open would fail. Only the marked folder's
      // own level is meant: a file of that name deeper down is judged like any other.
      if (Now.Relative.empty() && Entry.Name == Mark) continue;
      // Refused before it is opened, so the walk stays inside the folder and nothing a link leads
      // to is considered for deletion.
      if (Entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Held.Obstacle = L"bağlantı: " + Child;
        return;
      }
      const bool IsFolder = Entry.Attributes & FILE_ATTRIBUTE_DIRECTORY;
      auto Named = Record.find(Child);
      // A folder is accepted by its own line or by a recorded name below it: a record that knows
      // only bin\x.dll covers bin.
      if (IsFolder && !RecordCoversFolder(Record, Child)) {
        Held.Obstacle = L"yarım kalan kurulumun yazmadığı klasör: " + Child;
        return;
      }
      if (!IsFolder && Named == Record.end()) {
        Held.Obstacle = L"yarım kalan kurulumun yazmadığı dosya: " + Child;
        return;
      }
      THeldItem Item;
      // Write access is asked for though nothing is written: Windows refuses it on the image of a
      // running program, so such a file shows up as in use here and not half way through the
      // removal.
      const Cardinal Access = IsFolder ? DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE : GENERIC_READ | GENERIC_WRITE | DELETE;
      // Files are closed to everybody else from here on. Folders still let others list them and
      // add to them, but not rename or delete them, which is why RemoveLeftover looks for late
      // arrivals.
      const Cardinal Share = IsFolder ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
      switch (OpenInFolder(Here, Entry.Name, IsFolder, Access, Share, false, true, Item, Error, Entry.Id)) {
        case THeldOpen::Opened:
          break;
        case THeldOpen::Link:
          Held.Obstacle = L"bağlantı: " + Child;
          return;
        case THeldOpen::Missing:
        case THeldOpen::Changed:
          Held.Obstacle = L"okunurken değişen " + String(IsFolder ? L"klasör: " : L"dosya: ") + Child;
          return;
        case THeldOpen::Failed:
          Held.Obstacle = L"kullanımda olan " + String(IsFolder ? L"klasör: " : L"dosya: ") + Child + L" - " +
                          SystemReason(Error);
          return;
      }
      if (IsFolder) {
        Held.Folders.emplace_back(Child, std::move(Item));
        Below.push_back({Child, Held.Folders.size() - 1});
        continue;
      }
      // A file under the run's own name was cut off while being written: whatever it holds is the
      // run's. Any other is the run's only with content the run noted there.
      if (!(Named->second.Temporary && IsRunTemporaryName(Child))) {
        if (!HashHeld(Item.Handle.Get(), Digest, nullptr, Error)) {
          Held.Obstacle = L"kullanımda olan dosya: " + Child + L" - " + SystemReason(Error);
          return;
        }
        // A name written twice has two digests and either will do: a cut after the second was
        // noted but before the replacement leaves the first content in place.
        const std::vector<TDigest>& Own = Named->second.Digests;
        if (std::find(Own.begin(), Own.end(), Digest) == Own.end()) {
          Held.Obstacle = L"kurulumdan sonra değişmiş dosya: " + Child;
          return;
        }
      }
      Held.Files.push_back(std::move(Item));
    }
    // Put on the stack in reverse, so the first listed is taken next: with a and b at the top and
    // c in a, the order is a, a\c, b. Held.Folders gets a, b, a\c, still each parent before its
    // children.
    Pending.insert(Pending.end(), Below.rbegin(), Below.rend());
  }
  // A service counts by its registration, running or not, since removing the folder would take its
  // program away.
  const String Service = ServiceRunningFrom(Full, Held.Root.Path);
  if (!Service.empty()) Held.Obstacle = L"bu klasörden çalışan hizmet: " + Service;
}

// A file's text as the record notes it: UTF-8, each line ended with CR LF.
std::string RecordLine(const String& Line) { return UTF8Encode(Line + L"\r\n"); }

// The bytes written through a run's file handle, hashed as they go. A write that fails raises with
// the file's name and the system's reason ("diskte yer yok"), apart from what the producer reads.
class TRecordSink : public TWriteSink {
 public:
  TRecordSink(void* Handle, const String& Path) : FHandle(Handle), FPath(Path) {}
  void Write(const void* Data, size_t Size) override {
    Cardinal Error = 0;
    if (!WriteHeld(FHandle, Data, Size, Error)) throw Exception(FPath + L" yazılamadı: " + FileErrorText(Error));
    // Added after the write went through, so the digest describes the bytes that reached the file.
    Hash.Add(Data, Size);
  }
  TSha256 Hash;

 private:
  // Borrowed from the file WriteFile is making; the sink does not close it and must not outlive
  // it.
  void* FHandle;
  String FPath;
};

}  // namespace

// Lines it cannot use are passed over without an error. That errs towards keeping: an item whose
// line was dropped counts as not the run's and becomes an obstacle. Several lines for one name add
// up in one entry.
TRecordNames ParseRecord(const String& Text) {
  TRecordNames Record;
  const size_t WritingLength = wcslen(WritingTag), WrittenLength = wcslen(WrittenTag), FolderLength = wcslen(FolderTag);
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find(L'\n', Start);
    if (End == String::npos) End = Text.size();
    String Line = Text.substr(Start, End - Start);
    Start = End + 1;
    if (!Line.empty() && Line.back() == L'\r') Line.pop_back();
    if (Line.compare(0, WritingLength, WritingTag) == 0) {
      const String Name = Line.substr(WritingLength);
      // Both are needed, since this flag lets a file pass without a look at its content; a damaged
      // line naming an ordinary file must not give it that.
      if (IsRecordName(Name) && IsRunTemporaryName(Name)) Record[Name].Temporary = true;
    } else if (Line.compare(0, FolderLength, FolderTag) == 0) {
      const String Name = Line.substr(FolderLength);
      if (IsRecordName(Name)) Record[Name].Folder = true;
    } else if (Line.compare(0, WrittenLength, WrittenTag) == 0) {
      TDigest Digest;
      // After the tag come 64 hex digits, a space and at least one character of name, hence 66;
      // the name starts at 65.
      if (Line.size() < WrittenLength + 66 || Line[WrittenLength + 64] != L' ' ||
          !DigestFromText(Line.substr(WrittenLength, 64), Digest))
        continue;
      const String Name = Line.substr(WrittenLength + 65);
      if (IsRecordName(Name)) Record[Name].Digests.push_back(Digest);
    }
  }
  return Record;
}

// Gives a full path the prefix that lifts the usual length limit: C:\x becomes \\?\C:\x and
// \\server\share becomes \\?\UNC\server\share. Windows takes such a path literally, so "/" must be
// turned into a backslash before. A relative path cannot carry the prefix and comes back
// unchanged.
String LongPath(const String& Path) {
  if (Path.size() >= 2 && Path[0] == L'\\' && Path[1] == L'\\') {
    if (Path.size() >= 4 && (Path[2] == L'?' || Path[2] == L'.') && Path[3] == L'\\') return Path;
    return L"\\\\?\\UNC\\" + Path.substr(2);
  }
  if (Path.size() >= 3 && Path[1] == L':' && Path[2] == L'\\') return L"\\\\?\\" + Path;
  return Path;
}

// ---- The record of a run ------------------------------------------------------------------------

void TInstallRecord::Start(const String& Folder, const wchar_t* Mark) {
  // The object can be used again: the handles, names and count of an earlier run are dropped, and
  // the new id keeps the temporary names of the two apart.
  Close();
  FNames.clear();
  FCount = 0;
  FRunId = NewRunId();
  FFolder = RecordFullFolder(Folder);
  Cardinal Error = 0;
  const THeldOpen Held = HoldFolder(FFolder, 0, FRoot, Error);
  if (Held != THeldOpen::Opened)
    throw Exception(FFolder + L" klasörü açılamadı: " +
                    (Held == THeldOpen::Link ? String(L"bağlantı") : Held == THeldOpen::Failed ? SystemReason(Error)
                                                                                                : String(L"klasör yok")));
  // Without a mark the root is held and nothing is written about the run; FNames still remembers
  // in memory what it wrote, so the checks on overwriting and removing work the same.
  if (!Mark || !*Mark) return;
  const String Name = Mark;
  const String Path = FFolder + L"\\" + Name;
  // Only a new file will do: a mark already there belongs to another run. The handle stays open
  // for appending and shares reading alone, which is how RunAtWorkIn recognises a run at work;
  // DELETE lets EndMark remove the file through it.
  if (OpenInFolder(FRoot, Name, false, GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | DELETE,
                   FILE_SHARE_READ, true, true, FMark, Error) != THeldOpen::Opened) {
    // The root is let go as well, so a Start that failed leaves nothing held and later calls
    // raise.
    FRoot = THeldItem();
    throw Exception(Path + L" yazılamadı: " + SystemReason(Error ? Error : ERROR_ALREADY_EXISTS));
  }
  if (Name == StagingMark) {
    FILE_BASIC_INFO Basic{};
    if (GetFileInformationByHandleEx(HANDLE(FMark.Handle.Get()), FileBasicInfo, &Basic, sizeof Basic)) {
      // Added to the attributes just read, so the others stay. A failure is passed over: the mark
      // then merely remains visible.
      Basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
      SetFileInformationByHandle(HANDLE(FMark.Handle.Get()), FileBasicInfo, &Basic, sizeof Basic);
    }
  }
  Note(NoteOfMark(Name));
}

// Lets go of the handles only. A mark still on disk stays there, and the folder goes on reading as
// unfinished; EndMark is what removes it.
void TInstallRecord::Close() {
  FMark = THeldItem();
  FRoot = THeldItem();
}

bool TInstallRecord::EndMark(String& Error) {
  if (!Active()) return true;
  Cardinal Code = 0;
  const bool Removed = MarkHeldDeleted(FMark.Handle.Get(), true, Code);
  // The file disappears when its handle closes. The handle is given up after a failure too, so
  // from here on Note writes nothing, whatever the result.
  FMark = THeldItem();
  if (!Removed) Error = SystemReason(Code);
  return Removed;
}

void TInstallRecord::Note(const String& Line) {
  if (!Active()) return;
  const std::string Bytes = RecordLine(Line);
  Cardinal Error = 0;
  // Flushed before returning, because callers make the item a line speaks of only afterwards: a
  // power cut may leave a line without its item, but not an item without its line. When only the
  // flush failed, Error is 0 and the reason comes from GetLastError.
  if (!WriteHeld(FMark.Handle.Get(), Bytes.data(), Bytes.size(), Error) || !FlushFileBuffers(HANDLE(FMark.Handle.Get())))
    throw Exception(FFolder + L"\\" + LastSegment(FMark.Path) + L" yazılamadı: " +
                    SystemReason(Error ? Error : GetLastError()));
}

// Does not return; the switch cases that call it without a break depend on that.
void TInstallRecord::Fail(const String& Name, const String& Why) const {
  throw Exception(FFolder + L"\\" + Name + L" yazılamadı: " + Why);
}

// The name below the folder, or empty for the folder itself and for anything outside it. With
// C:\Qal held, c:\qal/bin/x.dll gives bin\x.dll. The path is expanded first, so ".." cannot make
// an outside path look like an inside one.
String TInstallRecord::NameOf(const String& Path) const {
  const String Full = RecordFullFolder(StringReplace(Path, L"/", L"\\", {rfReplaceAll}));
  const String Prefix = FFolder + L"\\";
  if (FFolder.empty() || Full.size() <= Prefix.size() || !SameNameAnyCase(Full.substr(0, Prefix.size()), Prefix))
    return String();
  return Full.substr(Prefix.size());
}

namespace {

// Why Name in Folder opened another item than it names: the short name of an item there, which
// the file system takes for that item, or else a link (Link, what to say of one).
String NotItsOwnName(const THeldItem& Folder, const String& Name, const wchar_t* Link) {
  // A folder holding "Program Files" may also answer to PROGRA~1, so a package's file of that name
  // would open the other item. When the listing fails or shows no such short name, the caller's
  // wording for a link is given.
  std::vector<TFolderEntry> Entries;
  Cardinal Error = 0;
  if (ListHeldFolder(Folder, Entries, Error))
    for (const TFolderEntry& Entry : Entries)
      if (!Entry.ShortName.empty() && SameFileName(Entry.ShortName, Name) && !SameFileName(Entry.Name, Name))
        return L"klasördeki " + Entry.Name + L" adının kısa adı; iki ad Windows'ta aynı ada denk geliyor";
  return Link;
}

}  // namespace

// Opens one segment at a time, each relative to the handle before it, so a link at any level is
// refused and not followed. The caller must keep the result for as long as it works in the last
// folder. An empty result means the root itself when Folder is empty, else a folder that is not
// there. Stored receives the path as the disk spells it.
std::vector<THeldItem> TInstallRecord::ReachFolder(const String& Folder, bool Make, String& Stored) {
  std::vector<THeldItem> Chain;
  Stored.clear();
  if (!Held()) throw Exception(L"Kurulum klasörü tutulmuyor: " + FFolder);
  if (Folder.empty()) return Chain;
  const size_t Segments = size_t(std::count(Folder.begin(), Folder.end(), L'\\')) + 1;
  Chain.reserve(Segments);
  size_t Start = 0;
  for (size_t I = 0; I < Segments; ++I) {
    const size_t End = std::min(Folder.find(L'\\', Start), Folder.size());
    const String Segment = Folder.substr(Start, End - Start);
    Start = End + 1;
    const THeldItem& Parent = Chain.empty() ? FRoot : Chain.back();
    const String Here = Stored.empty() ? Segment : Stored + L"\\" + Segment;
    const Cardinal Access = FILE_LIST_DIRECTORY | FILE_TRAVERSE;
    // Deleting is not shared, so while the chain is held nobody can rename or remove a folder on
    // the way and put another in its place.
    const Cardinal Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    THeldItem Item;
    Cardinal Error = 0;
    THeldOpen Result = OpenInFolder(Parent, Segment, true, Access, Share, false, false, Item, Error);
    if (Result == THeldOpen::Missing && Make) {
      // Known and noted before it is made, so a cut right after leaves a folder the record covers.
      FNames[Here].Folder = true;
      Note(FolderTag + Here);
      Result = OpenInFolder(Parent, Segment, true, Access, Share, true, true, Item, Error);
      // Made by someone else meanwhile: that one is checked as any other.
      if (Result == THeldOpen::Failed && (Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS))
        Result = OpenInFolder(Parent, Segment, true, Access, Share, false, false, Item, Error);
    }
    if (Result == THeldOpen::Missing) return {};
    if (Result == THeldOpen::Link) Fail(Here, NotItsOwnName(Parent, Segment, L"bağlantı, içine yazılmaz"));
    if (Result == THeldOpen::Changed) Fail(Here, L"klasör değil");
    if (Result == THeldOpen::Failed) Fail(Here, SystemReason(Error));
    // Taken from the opened item and not from the request: asking for BIN where bin exists gives
    // bin, the name a later listing will show and the record must carry.
    Stored = Stored.empty() ? LastSegment(Item.Path) : Stored + L"\\" + LastSegment(Item.Path);
    Chain.push_back(std::move(Item));
  }
  return Chain;
}

// Makes the missing parents as well. The handles close on return; the folders and their lines in
// the record stay.
void TInstallRecord::MakeFolder(const String& Name) {
  const String Relative = StringReplace(Name, L"/", L"\\", {rfReplaceAll});
  if (!IsRecordName(Relative)) Fail(Name, L"geçersiz ad");
  String Stored;
  ReachFolder(Relative, true, Stored);
}

// The order is what makes a cut harmless: note the temporary name, write under it, note the digest
// for the final name, remove the run's own earlier file, then rename. Stopped at any point, the
// folder holds a temporary file the record names, the earlier content with its digest, or the new
// content with its digest, and HoldLeftover accepts each of them.
void TInstallRecord::WriteFile(const String& Name, const std::function<void(TWriteSink&)>& Produce, UInt64 Time) {
  const String Relative = StringReplace(Name, L"/", L"\\", {rfReplaceAll});
  // The mark's own name is refused while it is in use, else a package's file could take the place
  // of the record.
  if (!IsRecordName(Relative) || (Relative == LastSegment(FMark.Path) && Active())) Fail(Name, L"geçersiz ad");
  const size_t Slash = Relative.find_last_of(L'\\');
  const String FileName = Slash == String::npos ? Relative : Relative.substr(Slash + 1);
  String Stored;
  // Held until the function ends, so the folder that was checked is the one the file is finally
  // placed in.
  std::vector<THeldItem> Chain = ReachFolder(Slash == String::npos ? String() : Relative.substr(0, Slash), true, Stored);
  const THeldItem& Here = Chain.empty() ? FRoot : Chain.back();
  const String Prefix = Stored.empty() ? String() : Stored + L"\\";

  // Noted before it is made: a cut leaves a file whose very name says it is the run's.
  const String Temporary = L"~qal-" + FRunId + L"-" + UIntToStr(++FCount) + L".tmp";
  // The count rises with each file, so two writes of the same name in one run use different
  // temporary files; the first is "~qal-", the id, "-1.tmp".
  FNames[Prefix + Temporary].Temporary = true;
  Note(WritingTag + Prefix + Temporary);
  TBesideFile File;
  Cardinal Error = 0;
  if (!File.Make(Here, Temporary, GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, Error))
    Fail(Prefix + FileName, SystemReason(Error));
  TRecordSink Sink(File.Handle(), FFolder + L"\\" + Prefix + FileName);
  Produce(Sink);
  if (Time != 0) {
    // The 64-bit time is split into the low and high halves FILETIME wants. It is set after the
    // last write, which would move it again; 0 leaves the time of writing.
    FILETIME Written{DWORD(Time), DWORD(Time >> 32)};
    SetFileTime(HANDLE(File.Handle()), nullptr, nullptr, &Written);
  }
  const TDigest Digest = Sink.Hash.Finish();
  if (QalCutRunAt && QalCutRunAt(Prefix + FileName)) {
    // Keeps the unfinished file on disk with only its temporary line noted, no digest, which is
    // the state a real cut at this point leaves.
    File.Keep();
    throw Exception(FFolder + L"\\" + Prefix + FileName + L" yazılırken kesildi");
  }

  // What stands at the name goes only when it holds what the run wrote there.
  THeldItem Old;
  // Shared with nobody, so the content hashed below cannot change before the file is marked for
  // deletion through the same handle.
  switch (OpenInFolder(Here, FileName, false, GENERIC_READ | DELETE, 0, false, false, Old, Error)) {
    case THeldOpen::Missing:
      break;
    case THeldOpen::Opened: {
      const String OldName = Prefix + LastSegment(Old.Path);
      TDigest OldDigest;
      auto Named = FNames.find(OldName);
      if (!HashHeld(Old.Handle.Get(), OldDigest, nullptr, Error)) Fail(OldName, SystemReason(Error));
      // A file that was there before the run, or was changed since the run wrote it, matches no
      // noted digest and stops the write with nothing replaced.
      if (Named == FNames.end() ||
          std::find(Named->second.Digests.begin(), Named->second.Digests.end(), OldDigest) == Named->second.Digests.end())
        Fail(OldName, L"bu kurulumun yazmadığı bir dosya, üzerine yazılmaz");
      break;
    }
    case THeldOpen::Link:
      Fail(Prefix + FileName, NotItsOwnName(Here, FileName, L"bağlantı, üzerine yazılmaz"));
    case THeldOpen::Changed:
      Fail(Prefix + FileName, L"klasör, üzerine yazılmaz");
    case THeldOpen::Failed:
      Fail(Prefix + FileName, SystemReason(Error));
  }
  // Added beside the earlier digests and noted before the rename, since until then the name may
  // still hold the earlier content.
  FNames[Prefix + FileName].Digests.push_back(Digest);
  Note(WrittenTag + DigestText(Digest) + L" " + Prefix + FileName);
  if (Old.Handle.Valid()) {
    if (!MarkHeldDeleted(Old.Handle.Get(), true, Error)) Fail(Prefix + FileName, SystemReason(Error));
    // The old file leaves its name only when this handle closes, so it must go before Place takes
    // that name.
    Old = THeldItem();
  }
  if (!File.Place(FileName, false, Error)) Fail(Prefix + FileName, SystemReason(Error));
}

// False means that the file or a folder on its way is missing; anything else that prevents reading
// raises. The bytes returned are those the digest was taken from, so what the caller gets is what
// was checked.
bool TInstallRecord::ReadOwnFile(const String& Name, std::string& Bytes) {
  const String Relative = StringReplace(Name, L"/", L"\\", {rfReplaceAll});
  if (!IsRecordName(Relative)) Fail(Name, L"geçersiz ad");
  const size_t Slash = Relative.find_last_of(L'\\');
  String Stored;
  std::vector<THeldItem> Chain = ReachFolder(Slash == String::npos ? String() : Relative.substr(0, Slash), false, Stored);
  // For a name without a folder part an empty chain is simply the root, so only a name with one
  // can mean a missing folder.
  if (Slash != String::npos && Chain.empty()) return false;
  const THeldItem& Here = Chain.empty() ? FRoot : Chain.back();
  THeldItem File;
  Cardinal Error = 0;
  const String FileName = Slash == String::npos ? Relative : Relative.substr(Slash + 1);
  const String Prefix = Stored.empty() ? String() : Stored + L"\\";
  switch (OpenInFolder(Here, FileName, false, GENERIC_READ, FILE_SHARE_READ, false, false, File, Error)) {
    case THeldOpen::Missing:
      return false;
    case THeldOpen::Opened:
      break;
    case THeldOpen::Link:
      Fail(Prefix + FileName, L"bağlantı, okunmaz");
    case THeldOpen::Changed:
      Fail(Prefix + FileName, L"klasör");
    case THeldOpen::Failed:
      Fail(Prefix + FileName, SystemReason(Error));
  }
  TDigest Digest;
  if (!HashHeld(File.Handle.Get(), Digest, &Bytes, Error, MaxRecordBytes)) Fail(Prefix + FileName, ReadReason(Error));
  auto Named = FNames.find(Prefix + LastSegment(File.Path));
  if (Named == FNames.end() ||
      std::find(Named->second.Digests.begin(), Named->second.Digests.end(), Digest) == Named->second.Digests.end())
    Fail(Prefix + FileName, L"bu kurulumun yazmadığı bir dosya");
  return true;
}

// A missing file or folder counts as done. The digest is checked and the deletion marked through
// one unshared handle, so the content cannot be exchanged in between. The record keeps the digest,
// so the same content written there again still counts as the run's.
void TInstallRecord::RemoveFile(const String& Name) {
  const String Relative = StringReplace(Name, L"/", L"\\", {rfReplaceAll});
  if (!IsRecordName(Relative)) Fail(Name, L"geçersiz ad");
  const size_t Slash = Relative.find_last_of(L'\\');
  String Stored;
  std::vector<THeldItem> Chain = ReachFolder(Slash == String::npos ? String() : Relative.substr(0, Slash), false, Stored);
  if (Slash != String::npos && Chain.empty()) return;
  const THeldItem& Here = Chain.empty() ? FRoot : Chain.back();
  const String FileName = Slash == String::npos ? Relative : Relative.substr(Slash + 1);
  const String Prefix = Stored.empty() ? String() : Stored + L"\\";
  // Raises like Fail but speaks of deleting, so the code after the four tests runs only for a file
  // that was opened.
  auto Refuse = [&](const String& Why) { throw Exception(FFolder + L"\\" + Prefix + FileName + L" silinemedi: " + Why); };
  THeldItem File;
  Cardinal Error = 0;
  const THeldOpen Opened = OpenInFolder(Here, FileName, false, GENERIC_READ | DELETE, 0, false, false, File, Error);
  if (Opened == THeldOpen::Missing) return;
  if (Opened == THeldOpen::Link) Refuse(L"bağlantı");
  if (Opened == THeldOpen::Changed) Refuse(L"klasör");
  if (Opened == THeldOpen::Failed) Refuse(SystemReason(Error));
  TDigest Digest;
  if (!HashHeld(File.Handle.Get(), Digest, nullptr, Error)) Refuse(SystemReason(Error));
  auto Named = FNames.find(Prefix + LastSegment(File.Path));
  if (Named == FNames.end() ||
      std::find(Named->second.Digests.begin(), Named->second.Digests.end(), Digest) == Named->second.Digests.end())
    Refuse(L"bu kurulumun yazmadığı bir dosya");
  if (!MarkHeldDeleted(File.Handle.Get(), true, Error)) Refuse(SystemReason(Error));
}

// ---- The leftover rule --------------------------------------------------------------------------

String LeftoverObstacle(const String& Folder, const wchar_t* Mark) {
  // The handles close on return, so the answer holds for that moment only; RemoveLeftover does the
  // whole check again for itself.
  TLeftoverHold Held;
  HoldLeftover(Folder, Mark, Held);
  return Held.Obstacle;
}

// Up to the moment the file handles close, every refusal takes the deletion marks back and leaves
// the folder whole. After that it only goes forward, and an error leaves a smaller folder whose
// mark is removed last, so a later call can continue.
String RemoveLeftover(const String& Folder, const wchar_t* Mark) {
  TLeftoverHold Held;
  HoldLeftover(Folder, Mark, Held);
  if (!Held.Obstacle.empty()) return Held.Obstacle;
  // Marked first, taken back if one refuses: the files go together when their handles close.
  Cardinal Error = 0;
  for (size_t I = 0; I < Held.Files.size(); ++I) {
    if (MarkHeldDeleted(Held.Files[I].Handle.Get(), true, Error)) continue;
    for (size_t J = 0; J < I; ++J) {
      Cardinal Ignored = 0;
      MarkHeldDeleted(Held.Files[J].Handle.Get(), false, Ignored);
    }
    return L"silinemeyen dosya - " + SystemReason(Error);
  }
  // Something made meanwhile in a folder already checked would stop its removal half way, the
  // run's files gone: the folders are listed again, and such an item keeps them all.
  auto Appeared = [&](const String& Relative, const THeldItem& Kept) {
    // Through a handle of its own: a handle's listing may be the one it read first (Wine keeps it).
    THeldItem Folder;
    Folder.Handle = THeldHandle(ReOpenFile(HANDLE(Kept.Handle.Get()), FILE_LIST_DIRECTORY,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS));
    Folder.Path = Kept.Path;
    std::vector<TFolderEntry> Now;
    if (!Folder.Handle.Valid() || !ListHeldFolder(Folder, Now, Error)) return L"klasör okunamadı: " + Relative + L" - " + SystemReason(Error);
    // Only new names matter; one that has gone since the first listing hinders nothing.
    const std::vector<String>& Before = Held.Listed[Relative];
    for (const TFolderEntry& Entry : Now)
      if (std::find(Before.begin(), Before.end(), Entry.Name) == Before.end())
        return L"yarım kalan kurulumun yazmadığı " + String(Entry.Attributes & FILE_ATTRIBUTE_DIRECTORY ? L"klasör: " : L"dosya: ") +
               (Relative.empty() ? Entry.Name : Relative + L"\\" + Entry.Name);
    return String();
  };
  String Late = Appeared(String(), Held.Root);
  for (size_t I = 0; I < Held.Folders.size() && Late.empty(); ++I)
    Late = Appeared(Held.Folders[I].first, Held.Folders[I].second);
  if (!Late.empty()) {
    for (THeldItem& File : Held.Files) {
      Cardinal Ignored = 0;
      MarkHeldDeleted(File.Handle.Get(), false, Ignored);
    }
    return Late;
  }
  // Closing these handles is what deletes the files, and there is no way back from here. It has to
  // come before the folders, which can be removed only when empty.
  Held.Files.clear();
  // Deepest first, each through its own handle.
  while (!Held.Folders.empty()) {
    auto& [Name, Item] = Held.Folders.back();
    if (!MarkHeldDeleted(Item.Handle.Get(), true, Error)) return L"klasör silinemedi: " + Name + L" - " + SystemReason(Error);
    // Closes the folder's handle and so removes it, which empties its parent before the parent's
    // turn comes. Name and Item refer to this entry and end with it.
    Held.Folders.pop_back();
  }
  // The mark goes last: a removal cut off before leaves a folder that still reads as a leftover.
  if (!MarkHeldDeleted(Held.Mark.Handle.Get(), true, Error))
    return L"kurulum kaydı silinemedi: " + String(Mark) + L" - " + SystemReason(Error);
  // Closed before the root is marked, since a folder that still holds the mark is not empty.
  Held.Mark = THeldItem();
  if (!MarkHeldDeleted(Held.Root.Handle.Get(), true, Error))
    return L"klasör silinemedi: " + RecordFullFolder(Folder) + L" - " + SystemReason(Error);
  Held.Root = THeldItem();
  return String();
}

// Takes away the mark alone and leaves the rest of the folder as it is. A folder or mark that is
// not there counts as done.
String RemoveRunMark(const String& Folder, const wchar_t* Mark) {
  THeldItem Root, File;
  Cardinal Error = 0;
  const THeldOpen Held = HoldFolder(RecordFullFolder(Folder), 0, Root, Error);
  if (Held == THeldOpen::Missing) return String();
  if (Held != THeldOpen::Opened) return Held == THeldOpen::Link ? String(L"bağlantı") : SystemReason(Error);
  switch (OpenInFolder(Root, Mark, false, GENERIC_READ | DELETE, 0, false, true, File, Error)) {
    case THeldOpen::Missing:
      return String();
    case THeldOpen::Opened:
      break;
    case THeldOpen::Failed:
      return SystemReason(Error);
    default:
      return L"bağlantı";
  }
  TDigest Digest;
  std::string Bytes;
  if (!HashHeld(File.Handle.Get(), Digest, &Bytes, Error, MaxRecordBytes)) return ReadReason(Error);
  const String Note = NoteOfMark(Mark);
  // Only the opening text is checked, not the lines after it: this asks whether the mark is the
  // wizard's, not what the folder holds.
  if (UTF8ToString(Bytes).compare(0, Note.size(), Note) != 0) return L"Qal'ın kaydı değil";
  if (!MarkHeldDeleted(File.Handle.Get(), true, Error)) return SystemReason(Error);
  return String();
}

String RunAtWorkIn(const String& Folder) {
  THeldItem Root;
  Cardinal Error = 0;
  if (HoldFolder(RecordFullFolder(Folder), 0, Root, Error) != THeldOpen::Opened) return String();
  // The run that made it writes it and lets others read it: a read beside every other use goes,
  // one that lets nobody write meets its write. A reader (a scanner, an editor that locked it) is
  // not such a run.
  auto Opens = [&](const wchar_t* Name, Cardinal Share) {
    THeldItem File;
    const THeldOpen Opened = OpenInFolder(Root, Name, false, FILE_READ_DATA, Share, false, true, File, Error);
    // 1 for opened, 0 for refused because of someone else's use, -1 for anything else, a missing
    // file included.
    return Opened == THeldOpen::Opened ? 1 : Opened == THeldOpen::Failed && Error == ERROR_SHARING_VIOLATION ? 0 : -1;
  };
  // A run holds its mark with append access: the first open shares writing and succeeds, the
  // second does not and is refused, so the name is returned. Beside a mere reader both succeed,
  // and against a program that locked the file the first already fails; neither counts as a run.
  for (const wchar_t* Name : {UnfinishedInstallMark, LastingInstallNote})
    if (Opens(Name, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) == 1 &&
        Opens(Name, FILE_SHARE_READ | FILE_SHARE_DELETE) == 0)
      return Name;
  return String();
}

// ---- The note of a run that changed the machine --------------------------------------------------

void TLastingNote::Start(const THeldItem& Folder, const std::vector<String>& Steps) {
  Cardinal Error = 0;
  if (OpenInFolder(Folder, LastingInstallNote, false, FILE_APPEND_DATA | GENERIC_READ | DELETE, FILE_SHARE_READ, true,
                   true, FFile, Error) != THeldOpen::Opened) {
    FFile = THeldItem();
    throw Exception(Folder.Path + L"\\" + LastingInstallNote + L" yazılamadı: " + SystemReason(Error ? Error : ERROR_ALREADY_EXISTS));
  }
  // The opening text and then the full list of steps are written before any of them begins, so a
  // reader can tell what was still to come.
  Note(LastingNoteText);
  for (const String& Step : Steps) Note(StepTag + Step);
}

// Goes on writing the note an earlier run left. It is checked in a local item and taken over only
// at the end, so after a refusal the object is inactive and Begin and End write nothing.
bool TLastingNote::Resume(const THeldItem& Folder, String& Why) {
  FFile = THeldItem();
  THeldItem File;
  Cardinal Error = 0;
  switch (OpenInFolder(Folder, LastingInstallNote, false, FILE_APPEND_DATA | GENERIC_READ | DELETE, FILE_SHARE_READ,
                       false, true, File, Error)) {
    case THeldOpen::Opened:
      break;
    case THeldOpen::Missing:
      Why = L"bulunamadı";
      return false;
    case THeldOpen::Failed:
      Why = SystemReason(Error);
      return false;
    default:
      Why = L"bağlantı";
      return false;
  }
  TDigest Digest;
  std::string Bytes;
  if (!HashHeld(File.Handle.Get(), Digest, &Bytes, Error, MaxRecordBytes)) {
    Why = ReadReason(Error);
    return false;
  }
  // Compared as bytes with the line end included, so a note cut off within its first line is
  // refused.
  const std::string First = RecordLine(LastingNoteText);
  if (Bytes.compare(0, First.size(), First) != 0) {
    Why = L"Qal'ın notu değil";
    return false;
  }
  // A line a cut left half written would run into the next one noted.
  if (!Bytes.ends_with("\r\n")) {
    Why = L"son satırı yarım";
    return false;
  }
  FFile = std::move(File);
  return true;
}

// Step must be the very text given to Start: TLastingState compares whole strings, and a step
// spelled differently at its end would stay among those left.
void TLastingNote::Begin(const String& Step) { Note(BegunTag + Step); }
void TLastingNote::End(const String& Step) { Note(EndedTag + Step); }

void TLastingNote::Note(const String& Line) {
  if (!Active()) return;
  const std::string Bytes = RecordLine(Line);
  Cardinal Error = 0;
  // Flushed at each line, so when Begin returns its line is on disk before the caller changes
  // anything. A failure raises.
  if (!WriteHeld(FFile.Handle.Get(), Bytes.data(), Bytes.size(), Error) || !FlushFileBuffers(HANDLE(FFile.Handle.Get())))
    throw Exception(FFile.Path + L" yazılamadı: " + SystemReason(Error ? Error : GetLastError()));
}

bool TLastingNote::Remove(String& Error) {
  if (!Active()) return true;
  Cardinal Code = 0;
  const bool Removed = MarkHeldDeleted(FFile.Handle.Get(), true, Code);
  // Given up whether or not the removal worked; the file goes when the handle closes.
  FFile = THeldItem();
  if (!Removed) Error = SystemReason(Code);
  return Removed;
}

bool TLastingState::HasEnded(const String& Step) const { return std::find(Ended.begin(), Ended.end(), Step) != Ended.end(); }

// Goes by the ended lines alone and keeps the order of Steps: with A, B and C listed, A ended and
// B only begun, it gives B and C.
std::vector<String> TLastingState::Left() const {
  std::vector<String> Result;
  for (const String& Step : Steps)
    if (!HasEnded(Step)) Result.push_back(Step);
  return Result;
}

// Found says that something stands at the note's name, Problem that it could not be used. A caller
// has to look at Problem before it reads empty lists as nothing left to do.
TLastingState ReadLastingNote(const String& Folder) {
  TLastingState State;
  THeldItem Root, File;
  Cardinal Error = 0;
  if (HoldFolder(RecordFullFolder(Folder), 0, Root, Error) != THeldOpen::Opened) return State;
  // Writing is not shared, so while a run still holds its note this open fails and the result
  // carries a Problem instead of a list that is still growing.
  switch (OpenInFolder(Root, LastingInstallNote, false, GENERIC_READ, FILE_SHARE_READ, false, true, File, Error)) {
    case THeldOpen::Missing:
      return State;
    case THeldOpen::Opened:
      break;
    case THeldOpen::Failed:
      State.Found = true;
      State.Problem = L"kurulum notu okunamadı: " + SystemReason(Error);
      return State;
    default:
      State.Found = true;
      State.Problem = L"bağlantı: " + String(LastingInstallNote);
      return State;
  }
  State.Found = true;
  TDigest Digest;
  std::string Bytes;
  if (!HashHeld(File.Handle.Get(), Digest, &Bytes, Error, MaxRecordBytes)) {
    State.Problem = L"kurulum notu okunamadı: " + ReadReason(Error);
    return State;
  }
  const String Text = UTF8ToString(Bytes);
  const String First = LastingNoteText;
  // The second compare runs only when the opening text matched, which also guarantees that its
  // position lies within the text.
  if (Text.compare(0, First.size(), First) != 0 || Text.compare(First.size(), 2, L"\r\n") != 0) {
    State.Problem = L"Qal'ın notu olmayan " + String(LastingInstallNote);
    return State;
  }
  // Whole lines only: one a cut left half written says nothing.
  for (size_t Start = First.size() + 2; Start < Text.size();) {
    // After "adım: A" and "başladı: A" as whole lines, a final "bit" without its line end is
    // dropped: A is listed and begun, and so still left.
    const size_t End = Text.find(L"\r\n", Start);
    if (End == String::npos) break;
    const String Line = Text.substr(Start, End - Start);
    Start = End + 2;
    // The tags differ from each other early on, so a line goes into one list at most; a tag with
    // nothing after it is ignored.
    for (const auto& [Tag, List] : {std::pair<const wchar_t*, std::vector<String>*>{StepTag, &State.Steps},
                                    {BegunTag, &State.Begun}, {EndedTag, &State.Ended}})
      if (Line.starts_with(Tag) && Line.size() > wcslen(Tag)) List->push_back(Line.substr(wcslen(Tag)));
  }
  return State;
}

// Protects a finished installation whose mark could not be deleted: the new file is not in the
// mark's record, so HoldLeftover meets a file the run did not write and the folder is kept.
String WriteKeptInstallNote(const String& Folder) {
  const String Note = L"Bu klasör bir Zelkor kurulumudur: " + String(UnfinishedInstallMark) +
                      L" silinemediği için bu dosya yazıldı. " + UnfinishedInstallMark +
                      L" silinmeden bu dosyayı silmeyiniz.\r\n";
  THeldItem Root, File;
  Cardinal Error = 0;
  const THeldOpen Held = HoldFolder(RecordFullFolder(Folder), 0, Root, Error);
  if (Held != THeldOpen::Opened) return Held == THeldOpen::Link ? String(L"bağlantı") : SystemReason(Error);
  // A new file only: one of that name (whatever it holds) keeps the folder an installation as well.
  switch (OpenInFolder(Root, KeptInstallNote, false, GENERIC_WRITE, FILE_SHARE_READ, true, true, File, Error)) {
    case THeldOpen::Opened:
      break;
    case THeldOpen::Failed:
      if (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS) return String();
      return SystemReason(Error);
    default:
      return L"bağlantı";
  }
  const std::string Bytes = UTF8Encode(Note);
  // A failure is reported but the file stays, and even empty it keeps the folder, because
  // HoldLeftover refuses an unrecorded file by its name before reading it.
  if (!WriteHeld(File.Handle.Get(), Bytes.data(), Bytes.size(), Error) || !FlushFileBuffers(HANDLE(File.Handle.Get())))
    return SystemReason(Error ? Error : GetLastError());
  return String();
}
