#include "installer/RunFiles.h"

#include <algorithm>
#include <cstring>

#include "framework/Classes.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/Zip.h"

namespace {

// A final path as the operator writes it: without "\\?\\".
String PlainPath(const String& Path) {
  if (Path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + Path.substr(8);
  if (Path.starts_with(L"\\\\?\\")) return Path.substr(4);
  return Path;
}

bool SameListName(const std::vector<String>& List, const String& Name) {
  for (const String& Item : List)
    if (SameFileName(Item, Name)) return true;
  return false;
}

// The file's last-write time (a FILETIME as a number) and attributes, read through its handle.
bool BasicInfoOf(void* Handle, FILE_BASIC_INFO& Basic) {
  return GetFileInformationByHandleEx(HANDLE(Handle), FileBasicInfo, &Basic, sizeof Basic);
}

String FolderOpenText(THeldOpen Result, Cardinal Error) {
  switch (Result) {
    case THeldOpen::Link:
      return L"bağlantı";
    case THeldOpen::Missing:
      return L"bulunamadı";
    case THeldOpen::Changed:
      return L"okunurken değişti";
    default:
      return FileErrorText(Error ? Error : ERROR_DIRECTORY);
  }
}

// The backup's walk: every item of a held folder, each opened relative to it without following a
// link and checked to be the item its listing gave.
class TBackupWalk {
 public:
  TBackupWalk(TZipFile& Zip, const THeldStream& Archive, const String& ArchiveName, TFileRoadEvents& Events)
      : FZip(Zip), FArchive(Archive), FArchiveName(ArchiveName), FEvents(Events) {}

  void AddTree(const THeldItem& Folder, const String& Prefix, bool Top) {
    std::vector<TFolderEntry> Entries;
    Cardinal Error = 0;
    if (!ListHeldFolder(Folder, Entries, Error))
      Refuse(Prefix.empty() ? Folder.Path : Prefix, FileErrorText(Error));
    for (const TFolderEntry& Entry : Entries) {
      const String Name = Prefix.empty() ? Entry.Name : Prefix + L"/" + Entry.Name;
      const bool IsFolder = Entry.Attributes & FILE_ATTRIBUTE_DIRECTORY;
      if (Entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        PassLink(Name);
        continue;
      }
      THeldItem Item;
      const Cardinal Access = IsFolder ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : GENERIC_READ;
      // A file is read while nobody writes it: a backup of a file being written would be no copy.
      const Cardinal Share = IsFolder ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
      const THeldOpen Opened = OpenInFolder(Folder, Entry.Name, IsFolder, Access, Share, false, true, Item, Error, Entry.Id);
      if (Opened == THeldOpen::Link) {
        PassLink(Name);
        continue;
      }
      if (Opened != THeldOpen::Opened) Refuse(Name, FolderOpenText(Opened, Error));
      if (!IsFolder) {
        AddFile(Item, Name);
        continue;
      }
      // The update never writes into these two (they are on the skip list): only their templates
      // are kept. Every other folder, "eadisyon" too, may be overwritten and is kept whole.
      if (Top && (SameFileName(Entry.Name, L"eirsaliye") || SameFileName(Entry.Name, L"efatura"))) {
        THeldItem Templates;
        const THeldOpen Held = OpenInFolder(Item, L"sablon", true, Access, Share, false, false, Templates, Error);
        if (Held == THeldOpen::Missing) continue;
        if (Held == THeldOpen::Link) {
          PassLink(Name + L"/sablon");
          continue;
        }
        if (Held != THeldOpen::Opened) Refuse(Name + L"/sablon", FolderOpenText(Held, Error));
        AddTree(Templates, Name + L"/sablon", false);
        continue;
      }
      AddTree(Item, Name, false);
    }
  }

 private:
  [[noreturn]] static void Refuse(const String& Name, const String& Why) {
    throw Exception(L"Yedek alınamadı: " + Name + L" - " + Why);
  }
  // A link is stored as nothing: what it leads to is not the folder's, and the copy never writes
  // through it either.
  void PassLink(const String& Name) { FEvents.Passed(L"Yedeğe alınmadı: " + Name + L" - bağlantı"); }
  void AddFile(const THeldItem& File, const String& Name) {
    FILE_BASIC_INFO Basic{};
    if (!BasicInfoOf(File.Handle.Get(), Basic)) Refuse(Name, FileErrorText(GetLastError()));
    THeldStream Stream(File.Handle.Get());
    try {
      FZip.Add(&Stream, Name, zcStored, UInt64(Basic.LastWriteTime.QuadPart), Cardinal(Basic.FileAttributes));
    } catch (const EStreamError&) {
      // The stream's own text is the framework's: the side that failed is told with its own reason,
      // a file that cannot be read apart from an archive that cannot be written (a full disk).
      if (FArchive.WriteError())
        throw Exception(FArchiveName + L" yazılamadı: " + FileErrorText(FArchive.WriteError()));
      Refuse(Name, FileErrorText(Stream.ReadError() ? Stream.ReadError() : ERROR_READ_FAULT));
    }
    FEvents.Progress(Name, 1, 1);
  }

  TZipFile& FZip;
  const THeldStream& FArchive;
  const String FArchiveName;
  TFileRoadEvents& FEvents;
};

// The update's copy into held folders of the installation.
class TUpdateCopy {
 public:
  TUpdateCopy(const std::vector<String>& Skip, const std::vector<String>& Keep, TFileRoadEvents& Events)
      : FSkip(Skip), FKeep(Keep), FEvents(Events) {}
  Integer Failures = 0;

  void Tree(const String& Source, const THeldItem& Target) {
    THeldItem From;
    std::vector<TFolderEntry> Entries;
    if (!HoldSource(Source, From, Entries)) return;
    for (const TFolderEntry& Entry : Entries) {
      if (!(Entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) || SameListName(FSkip, Entry.Name)) continue;
      const String& Name = Entry.Name;
      if (Entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        PassLink(Name);
        continue;
      }
      // A folder of the installation is entered through its own handle: a link there is never followed.
      THeldItem Sub;
      Cardinal Error = 0;
      const Cardinal Access = FILE_LIST_DIRECTORY | FILE_TRAVERSE;
      const Cardinal Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      THeldOpen Held = OpenInFolder(Target, Name, true, Access, Share, false, false, Sub, Error);
      if (Held == THeldOpen::Missing) Held = OpenInFolder(Target, Name, true, Access, Share, true, true, Sub, Error);
      if (Held != THeldOpen::Opened) {
        FEvents.Failed(L"Klasör güncellenemedi: " + Name + L" - " +
                       (Held == THeldOpen::Changed ? String(L"klasör değil") : FolderOpenText(Held, Error)));
        ++Failures;
        continue;
      }
      Tree(Source + L"\\" + Name, Sub);
    }
    Files(From, Entries, Target);
  }

  void Files(const String& Source, const THeldItem& Target) {
    THeldItem From;
    std::vector<TFolderEntry> Entries;
    if (HoldSource(Source, From, Entries)) Files(From, Entries, Target);
  }

 private:
  // The staging folder Source held, its entries listed through its handle, by name; false, with a
  // red line, when it cannot be.
  bool HoldSource(const String& Source, THeldItem& From, std::vector<TFolderEntry>& Entries) {
    Cardinal Error = 0;
    const THeldOpen Held = HoldFolder(Source, 0, From, Error);
    if (Held == THeldOpen::Opened && ListHeldFolder(From, Entries, Error)) return true;
    FEvents.Failed(L"Klasör güncellenemedi: " + Source + L" - " +
                   (Held == THeldOpen::Opened ? FileErrorText(Error) : FolderOpenText(Held, Error)));
    ++Failures;
    return false;
  }

  // A link in the staging folder is no file of the package: what it leads to is never copied.
  void PassLink(const String& Name) { FEvents.Passed(L"Güncellemeye alınmadı: " + Name + L" - bağlantı"); }

  void Files(const THeldItem& From, const std::vector<TFolderEntry>& Entries, const THeldItem& Target) {
    // Whether a file of the run stayed behind in Target: once one has, the folder's note stays.
    bool Noted = false, Left = false;
    for (const TFolderEntry& Entry : Entries) {
      if ((Entry.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) ||
          SameListName(FKeep, Entry.Name))
        continue;
      const String& Name = Entry.Name;
      if (Entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        PassLink(Name);
        continue;
      }
      // Read through a handle that follows no link, checked to be the item the listing gave.
      THeldItem In;
      Cardinal Error = 0;
      const THeldOpen Opened =
          OpenInFolder(From, Name, false, GENERIC_READ, FILE_SHARE_READ, false, true, In, Error, Entry.Id);
      if (Opened == THeldOpen::Link) {
        PassLink(Name);
        continue;
      }
      if (Opened != THeldOpen::Opened) {
        FEvents.Failed(L"Dosya güncellenemedi: " + Name + L" - okunamadı: " + FolderOpenText(Opened, Error));
        ++Failures;
        continue;
      }
      Noted = true;
      bool Read = false;
      if (!CopyOne(In, Target, Name, Error, Read, Left)) {
        const Cardinal Code = Error ? Error : Read ? ERROR_READ_FAULT : ERROR_WRITE_FAULT;
        FEvents.Failed(L"Dosya güncellenemedi: " + Name + L" - " + (Read ? L"okunamadı: " : L"") + FileErrorText(Code));
        ++Failures;
      }
    }
    if (Noted && !Left) FEvents.TemporaryGone(PlainPath(Target.Path));
  }

  // In copied beside Name in Target under a run-only name, then moved over what has the name: a
  // link there is replaced, never written through. Read: the failure was In's; Left: a file of the
  // run stayed behind (never cleared here).
  bool CopyOne(const THeldItem& In, const THeldItem& Target, const String& Name, Cardinal& Error, bool& Read,
               bool& Left) {
    FILE_BASIC_INFO Basic{};
    LARGE_INTEGER Size{};
    if (!BasicInfoOf(In.Handle.Get(), Basic) || !GetFileSizeEx(HANDLE(In.Handle.Get()), &Size)) {
      Error = GetLastError();
      Read = true;
      return false;
    }
    TBesideFile Copy;
    if (!Copy.Make(Target, FEvents.TemporaryName(PlainPath(Target.Path)), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, Error))
      return false;
    auto Fail = [&] {
      if (!Copy.Drop()) Left = true;
      return false;
    };
    std::vector<char> Buffer(1 << 20);
    Int64 Done = 0;
    FEvents.Progress(Name, 0, Size.QuadPart);
    for (;;) {
      DWORD Got = 0;
      if (!ReadFile(HANDLE(In.Handle.Get()), Buffer.data(), DWORD(Buffer.size()), &Got, nullptr)) {
        Error = GetLastError();
        Read = true;
        return Fail();
      }
      if (Got == 0) break;
      if (!WriteHeld(Copy.Handle(), Buffer.data(), Got, Error)) return Fail();
      Done += Got;
      FEvents.Progress(Name, Done, Size.QuadPart);
    }
    // Its times and attributes as the package's; a read-only one is made so once in place, where
    // the replace has moved it.
    FILE_BASIC_INFO Placed = Basic;
    Placed.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (Placed.FileAttributes == 0) Placed.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(HANDLE(Copy.Handle()), FileBasicInfo, &Placed, sizeof Placed);
    if (!Copy.Place(Name, true, Error)) return Fail();
    if (Basic.FileAttributes & FILE_ATTRIBUTE_READONLY)
      SetFileInformationByHandle(HANDLE(Copy.Handle()), FileBasicInfo, &Basic, sizeof Basic);
    return true;
  }

  const std::vector<String>& FSkip;
  const std::vector<String>& FKeep;
  TFileRoadEvents& FEvents;
};

}  // namespace

// ---- Write beside and rename --------------------------------------------------------------------

Integer THeldStream::Read(void* Buffer, Integer Count) {
  const Integer Done = THandleStream::Read(Buffer, Count);
  if (Done < 0) FReadError = GetLastError() ? GetLastError() : ERROR_READ_FAULT;
  return Done;
}

Integer THeldStream::Write(const void* Buffer, Integer Count) {
  Cardinal Error = 0;
  if (Count < 0) return -1;
  // All of it or a failure: the writes of a full disk end with its code.
  if (WriteHeld(reinterpret_cast<void*>(FHandle), Buffer, size_t(Count), Error)) return Count;
  FWriteError = Error;
  return -1;
}

bool TBesideFile::Make(const THeldItem& Folder, const String& Temporary, Cardinal Access, Cardinal& Error) {
  Drop();
  Error = 0;
  if (OpenInFolder(Folder, Temporary, false, Access | DELETE, 0, true, true, FFile, Error) != THeldOpen::Opened) {
    if (Error == 0) Error = ERROR_ALREADY_EXISTS;
    FFile = THeldItem();
    return false;
  }
  FFolder = &Folder;
  return true;
}

bool TBesideFile::Place(const String& Name, bool Replace, Cardinal& Error) {
  if (!FFolder || !FFile.Handle.Valid()) {
    Error = ERROR_INVALID_HANDLE;
    return false;
  }
  if (!RenameHeld(FFile.Handle.Get(), *FFolder, Name, false, Error, Replace)) return false;
  FFolder = nullptr;  // in place: the handle stays open for what is set on it afterwards
  return true;
}

bool TBesideFile::Drop() {
  bool Gone = true;
  if (FFolder && FFile.Handle.Valid()) {
    Cardinal Ignored = 0;
    Gone = MarkHeldDeleted(FFile.Handle.Get(), true, Ignored);
  }
  FFolder = nullptr;
  FFile = THeldItem();
  return Gone;
}

void TBesideFile::Keep() {
  FFolder = nullptr;
  FFile = THeldItem();
}

// ---- Remove by proof ----------------------------------------------------------------------------

String RemoveFileWithDigest(const String& Path, const String& Digest, Cardinal& Error) {
  Error = 0;
  TDigest Own;
  const bool Known = DigestFromText(Digest, Own);
  THeldItem Folder, File;
  switch (HoldFolder(ExtractFileDir(ExpandFileName(Path)), 0, Folder, Error)) {
    case THeldOpen::Opened:
      break;
    case THeldOpen::Missing:
      Error = 0;
      return String();
    default:
      return L"klasörü açılamadı";
  }
  switch (OpenInFolder(Folder, LastSegment(Path), false, GENERIC_READ | DELETE, 0, false, false, File, Error)) {
    case THeldOpen::Opened:
      break;
    case THeldOpen::Missing:
      Error = 0;
      return String();
    case THeldOpen::Failed:
      return FileErrorText(Error);
    default:
      Error = 0;
      return L"bağlantı ya da klasör";
  }
  if (!Known) return L"içeriğinin Qal'ın bıraktığı dosya olduğu gösterilemedi";
  TDigest Found;
  if (!HashHeld(File.Handle.Get(), Found, nullptr, Error)) return FileErrorText(Error);
  Error = 0;
  if (Found != Own) return L"içeriği Qal'ın bıraktığı dosya değil";
  if (!MarkHeldDeleted(File.Handle.Get(), true, Error)) return FileErrorText(Error);
  return String();
}

TOutsideFile WriteOutsideFile(const String& Folder, const String& Name, const std::string& Bytes) {
  TOutsideFile Change;
  Change.Folder = Folder;
  Change.Name = Name;
  Change.Written = Sha256Of(Bytes);
  const String Path = Folder + L"\\" + Name;
  auto Refuse = [&](const String& Why) { throw Exception(Path + L" yazılamadı: " + Why); };
  THeldItem Held, Old;
  Cardinal Error = 0;
  if (HoldFolder(Folder, 0, Held, Error) != THeldOpen::Opened) Refuse(L"klasör açılamadı");
  // What stood there is kept to be put back; a link or a folder of that name is never written through.
  const THeldOpen Existing = OpenInFolder(Held, Name, false, GENERIC_READ, FILE_SHARE_READ, false, false, Old, Error);
  if (Existing == THeldOpen::Link) Refuse(L"bağlantı, üzerine yazılmaz");
  if (Existing == THeldOpen::Changed) Refuse(L"klasör, üzerine yazılmaz");
  if (Existing == THeldOpen::Failed) Refuse(FileErrorText(Error));
  if (Existing == THeldOpen::Opened) {
    TDigest Ignored;
    if (!HashHeld(Old.Handle.Get(), Ignored, &Change.Old, Error, 1 << 20)) Refuse(FileErrorText(Error));
    Change.HadOld = true;
  }
  TBesideFile New;
  if (!New.Make(Held, L"~qal-" + NewRunId() + L"-1.tmp", GENERIC_WRITE, Error)) Refuse(FileErrorText(Error));
  if (!WriteHeld(New.Handle(), Bytes.data(), Bytes.size(), Error)) Refuse(FileErrorText(Error));
  // One exchange: the new file takes the name over the old one (a rename follows no link), so that
  // a cut at any point leaves the one or the other there. The system replaces no file held open.
  Old = THeldItem();
  if (!New.Place(Name, Change.HadOld, Error)) Refuse(FileErrorText(Error));
  return Change;
}

TPutBack PutBackOutsideFile(const TOutsideFile& Change) {
  THeldItem Folder, File;
  Cardinal Error = 0;
  if (HoldFolder(Change.Folder, 0, Folder, Error) != THeldOpen::Opened ||
      OpenInFolder(Folder, Change.Name, false, GENERIC_READ | DELETE, FILE_SHARE_READ, false, true, File, Error) !=
          THeldOpen::Opened)
    return TPutBack::NotTheRuns;
  TDigest Found;
  if (!HashHeld(File.Handle.Get(), Found, nullptr, Error) || Found != Change.Written) return TPutBack::NotTheRuns;
  if (!Change.HadOld) return MarkHeldDeleted(File.Handle.Get(), true, Error) ? TPutBack::Done : TPutBack::Failed;
  // What stood there before, written back as the run writes: under a name of its own first, then
  // in one exchange over the run's file, proven the run's just before.
  TBesideFile Back;
  if (!Back.Make(Folder, L"~qal-" + NewRunId() + L"-1.tmp", GENERIC_WRITE, Error) ||
      !WriteHeld(Back.Handle(), Change.Old.data(), Change.Old.size(), Error))
    return TPutBack::Failed;
  File = THeldItem();
  return Back.Place(Change.Name, true, Error) ? TPutBack::Done : TPutBack::Failed;
}

// ---- The update's backup and copy ---------------------------------------------------------------

void BackupFolder(const String& ZipFileName, const String& Folder, TFileRoadEvents& Events) {
  const String Full = ExcludeTrailingPathDelimiter(ExpandFileName(ZipFileName));
  THeldItem Beside, Root;
  Cardinal Error = 0;
  const THeldOpen Held = HoldFolder(ExtractFileDir(Full), 0, Beside, Error);
  if (Held != THeldOpen::Opened) throw Exception(ZipFileName + L" yazılamadı: " + FolderOpenText(Held, Error));
  const THeldOpen Source = HoldFolder(ExcludeTrailingPathDelimiter(ExpandFileName(Folder)), 0, Root, Error);
  if (Source != THeldOpen::Opened) throw Exception(L"Yedek alınamadı: " + Folder + L" - " + FolderOpenText(Source, Error));
  // The archive is noted before it is made and the note ends once it is in place or gone: a cut
  // leaves a note of it for the next start.
  struct TNoteEnd {
    TFileRoadEvents& Events;
    TBesideFile& Archive;
    const String& Where;
    ~TNoteEnd() {
      if (Archive.Drop()) Events.TemporaryGone(Where);
    }
  };
  TBesideFile Archive;
  const String Where = PlainPath(Beside.Path);
  if (!Archive.Make(Beside, Events.TemporaryName(Where), GENERIC_READ | GENERIC_WRITE, Error)) {
    Events.TemporaryGone(Where);
    throw Exception(ZipFileName + L" yazılamadı: " + FileErrorText(Error));
  }
  TNoteEnd NoteEnd{Events, Archive, Where};
  {
    THeldStream Stream(Archive.Handle());
    TZipFile Zip;
    // A large file is written in blocks: the window answers and the bar moves meanwhile.
    Zip.SetOnProgress([&Events](TObject*, const String& Name, const TZipHeader& Header, Int64 Position) {
      Events.Progress(Name, Position, Int64(Header.UncompressedSize));
    });
    Zip.Open(&Stream, zmWrite);
    TBackupWalk(Zip, Stream, ZipFileName, Events).AddTree(Root, String(), true);
    try {
      Zip.Close();
    } catch (const EStreamError&) {
      throw Exception(ZipFileName + L" yazılamadı: " +
                      FileErrorText(Stream.WriteError() ? Stream.WriteError() : ERROR_WRITE_FAULT));
    }
  }
  if (!Archive.Place(ExtractFileName(Full), true, Error))
    throw Exception(ZipFileName + L" yazılamadı: " + FileErrorText(Error));
}

Integer CopyFolder(const String& Source, const String& Target, const std::vector<String>& SkipFolders,
                   const std::vector<String>& KeepFiles, bool Tree, TFileRoadEvents& Events) {
  THeldItem Folder;
  Cardinal Error = 0;
  THeldOpen Held = HoldFolder(Target, 0, Folder, Error);
  if (Held == THeldOpen::Missing) {
    ForceDirectories(Target);
    Held = HoldFolder(Target, 0, Folder, Error);
  }
  if (Held != THeldOpen::Opened) {
    Events.Failed(L"Klasör güncellenemedi: " + Target + L" - " + FolderOpenText(Held, Error));
    return 1;
  }
  TUpdateCopy Copy(SkipFolders, KeepFiles, Events);
  if (Tree) Copy.Tree(Source, Folder);
  else Copy.Files(Source, Folder);
  return Copy.Failures;
}

// ---- Looking at paths ---------------------------------------------------------------------------

namespace {

struct TFileId {
  DWORD Volume = 0, High = 0, Low = 0;
  bool operator==(const TFileId&) const = default;
};

// What the file system knows the file or folder by, whatever name leads to it.
bool FileIdOf(const String& Path, TFileId& Id) {
  HANDLE File = CreateFileW(LongPath(Path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION Info{};
  const bool Known = GetFileInformationByHandle(File, &Info);
  CloseHandle(File);
  if (!Known) return false;
  Id = {Info.dwVolumeSerialNumber, Info.nFileIndexHigh, Info.nFileIndexLow};
  return true;
}

String FullPathOf(const String& Path) {
  wchar_t Buffer[MAX_PATH];
  DWORD Length = GetFullPathNameW(Path.c_str(), MAX_PATH, Buffer, nullptr);
  if (Length == 0) return Path;
  if (Length < MAX_PATH) return ExcludeTrailingPathDelimiter(String(Buffer, Length));
  String Long(Length, L'\0');
  Length = GetFullPathNameW(Path.c_str(), Length, Long.data(), nullptr);
  Long.resize(Length < Long.size() ? Length : 0);
  return Long.empty() ? Path : ExcludeTrailingPathDelimiter(Long);
}

// "C:\a\b" -> "C:\a", "C:\a" -> "C:\"; a root is its own parent.
String ParentOf(const String& Full) {
  const size_t Slash = Full.find_last_of(L'\\');
  if (Slash == String::npos || Slash + 1 == Full.size()) return Full;
  String Parent = Full.substr(0, Slash);
  if (Parent.size() == 2 && Parent[1] == L':') Parent += L'\\';
  return Parent.empty() ? Full : Parent;
}

}  // namespace

bool SamePath(const String& A, const String& B) {
  String FA = FullPathOf(A), FB = FullPathOf(B);
  for (;;) {
    TFileId IA, IB;
    const bool HasA = FileIdOf(FA, IA), HasB = FileIdOf(FB, IB);
    if (HasA || HasB) return HasA && HasB && IA == IB;
    const String PA = ParentOf(FA), PB = ParentOf(FB);
    if (PA == FA || PB == FB) return SameFileName(FA, FB);
    if (!SameFileName(FA.substr(PA.size()), FB.substr(PB.size()))) return false;
    FA = PA;
    FB = PB;
  }
}

bool FolderHasEntries(const String& Folder) {
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((LongPath(Folder) + L"\\*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return false;
  bool Any = false;
  do Any = wcscmp(Found.cFileName, L".") != 0 && wcscmp(Found.cFileName, L"..") != 0;
  while (!Any && FindNextFileW(Search, &Found));
  FindClose(Search);
  return Any;
}

// ---- Folders, passing files, the log -------------------------------------------------------------

void MakeFolderTree(const String& Folder) {
  const String D = ExcludeTrailingPathDelimiter(Folder);
  if (D.empty() || DirectoryExists(D)) return;
  const String Parent = ExtractFileDir(D);
  if (!Parent.empty() && Parent != D) MakeFolderTree(Parent);
  if (!CreateDirectoryW(D.c_str(), nullptr)) {
    const DWORD Error = GetLastError();
    if (!DirectoryExists(D)) throw Exception(D + L" klasörü oluşturulamadı: " + FileErrorText(Error));
  }
}

bool DiskFreeSpace(const String& Folder, UInt64& Free, Cardinal& Error) {
  Error = 0;
  String Here = ExcludeTrailingPathDelimiter(ExpandFileName(Folder));
  // The folder may not be made yet: its disk is the one of the nearest folder that is.
  for (;;) {
    const DWORD Attributes = GetFileAttributesW(LongPath(Here).c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    const String Up = ExcludeTrailingPathDelimiter(ExtractFileDir(Here));
    if (Up == Here || Up.empty()) break;
    Here = Up;
  }
  if (QalFreeSpace) {
    const Int64 Room = QalFreeSpace(Here);
    if (Room >= 0) {
      Free = UInt64(Room);
      return true;
    }
  }
  ULARGE_INTEGER Available{};
  if (!GetDiskFreeSpaceExW(LongPath(IncludeTrailingPathDelimiter(Here)).c_str(), &Available, nullptr, nullptr)) {
    Error = GetLastError();
    return false;
  }
  Free = Available.QuadPart;
  return true;
}

bool MakeNewFolder(const String& Path, Cardinal& Error) {
  Error = 0;
  if (CreateDirectoryW(LongPath(Path).c_str(), nullptr)) return true;
  Error = GetLastError();
  return false;
}

THeldHandle NewPassingFile(const String& Path) {
  THeldHandle File(CreateFileW(LongPath(Path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!File.Valid()) {
    const DWORD Error = GetLastError();
    throw Exception(Path + L" yazılamadı: " + FileErrorText(Error));
  }
  return File;
}

bool AppendToFile(const String& Path, const std::string& Bytes) {
  const String Full = ExpandFileName(Path);
  // The folder wherever its path leads (the program's own); the file is its item, no link.
  THeldItem Folder, File;
  Folder.Handle =
      THeldHandle(CreateFileW(LongPath(ExtractFileDir(Full)).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!Folder.Handle.Valid()) return false;
  Folder.Path = FinalPathOf(Folder.Handle.Get());
  if (Folder.Path.empty()) return false;
  const String Name = ExtractFileName(Full);
  Cardinal Error = 0;
  const Cardinal Share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  THeldOpen Opened = OpenInFolder(Folder, Name, false, FILE_APPEND_DATA, Share, false, false, File, Error);
  // Made by another wizard meanwhile: then it is there to be opened.
  for (int Round = 0; Round < 2 && Opened == THeldOpen::Missing; ++Round) {
    Opened = OpenInFolder(Folder, Name, false, FILE_APPEND_DATA, Share, true, false, File, Error);
    if (Opened == THeldOpen::Failed && Error == ERROR_FILE_EXISTS)
      Opened = OpenInFolder(Folder, Name, false, FILE_APPEND_DATA, Share, false, false, File, Error);
  }
  return Opened == THeldOpen::Opened && WriteHeld(File.Handle.Get(), Bytes.data(), Bytes.size(), Error);
}

// ---- The self-update ----------------------------------------------------------------------------

void TProgramExchange::Begin(const String& Exe) {
  const String Folder = ExtractFileDir(Exe);
  Cardinal Error = 0;
  const THeldOpen Held = HoldFolder(Folder, 0, FFolder, Error);
  if (Held != THeldOpen::Opened) throw Exception(Folder + L" açılamadı: " + FolderOpenText(Held, Error));
  FExe = Exe;
  FNew = NewPassingFile(IncludeTrailingPathDelimiter(Folder) + SelfUpdateProgram + L"." + NewRunId() + L".yeni");
}

bool TProgramExchange::Exchange(TDigest& Digest) {
  // The running program's file through a handle of its own, which moves it aside and back.
  FRunning = THeldHandle(CreateFileW(LongPath(FExe).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  Cardinal Error = 0;
  FExeName = FRunning.Valid() ? LastSegment(FinalPathOf(FRunning.Get())) : String();
  if (FExeName.empty() || !HashHeld(FRunning.Get(), Digest, nullptr, Error) ||
      !RenameHeld(FRunning.Get(), FFolder, SelfUpdateMoved, false, Error))
    return false;
  FMoved = true;
  // What the new program holds: only a file of that content is ever taken back as this exchange's.
  if (!HashHeld(FNew.Get(), FNewDigest, nullptr, Error))
    throw Exception(L"Yeni Qal.exe yerine konamadı: " + FileErrorText(Error));
  // A further name of the passing file: its own goes when its handle closes.
  if (!RenameHeld(FNew.Get(), FFolder, SelfUpdateProgram, true, Error))
    throw Exception(L"Yeni Qal.exe yerine konamadı: " + FileErrorText(Error));
  FPlaced = true;
  return true;
}

String TProgramExchange::Undo() {
  if (!FMoved) return String();
  Cardinal Error = 0;
  if (FPlaced) {
    // By its content, read through the handle that removes it: a file put at the name since (its
    // identity may be the one the system gave the new program) is someone else's.
    THeldItem New;
    TDigest Found{};
    if (OpenInFolder(FFolder, SelfUpdateProgram, false, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                     false, true, New, Error) == THeldOpen::Opened &&
        HashHeld(New.Handle.Get(), Found, nullptr, Error) && Found == FNewDigest)
      MarkHeldDeleted(New.Handle.Get(), true, Error);
    FPlaced = false;
  }
  if (!RenameHeld(FRunning.Get(), FFolder, FExeName, false, Error)) return FileErrorText(Error);
  FMoved = false;
  return String();
}

// ---- A cut-off update's own files ---------------------------------------------------------------

bool IsRunTemporaryOf(const String& Name, const String& RunId) {
  const String Start = L"~qal-" + RunId + L"-";
  if (RunId.empty() || Name.size() <= Start.size() + 4 || Name.compare(0, Start.size(), Start) != 0 ||
      !Name.ends_with(L".tmp"))
    return false;
  for (size_t I = Start.size(); I + 4 < Name.size(); ++I)
    if (Name[I] < L'0' || Name[I] > L'9') return false;
  return true;
}

String RemoveRunTemporaries(const String& Folder, const String& RunId, std::vector<String>& Removed) {
  THeldItem Root;
  Cardinal Error = 0;
  const THeldOpen Held = HoldFolder(Folder, 0, Root, Error);
  if (Held == THeldOpen::Missing) return String();
  if (Held != THeldOpen::Opened) return Folder + L" - " + FolderOpenText(Held, Error);
  std::vector<TFolderEntry> Entries;
  if (!ListHeldFolder(Root, Entries, Error)) return Folder + L" - " + FileErrorText(Error);
  String Kept;
  for (const TFolderEntry& Entry : Entries) {
    if (!IsRunTemporaryOf(Entry.Name, RunId)) continue;
    const String Path = ExcludeTrailingPathDelimiter(Folder) + L"\\" + Entry.Name;
    THeldItem File;
    String Why;
    if (Entry.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
      Why = L"dosya değil";
    } else {
      switch (OpenInFolder(Root, Entry.Name, false, DELETE | FILE_READ_ATTRIBUTES, 0, false, true, File, Error, Entry.Id)) {
        case THeldOpen::Opened:
          if (MarkHeldDeleted(File.Handle.Get(), true, Error)) Removed.push_back(Path);
          else Why = FileErrorText(Error);
          break;
        case THeldOpen::Missing:
          break;
        case THeldOpen::Failed:
          Why = FileErrorText(Error);
          break;
        default:
          Why = L"bağlantı ya da okunurken değişen dosya";
          break;
      }
    }
    if (!Why.empty()) Kept += (Kept.empty() ? L"" : L"; ") + Path + L" - " + Why;
  }
  return Kept;
}
