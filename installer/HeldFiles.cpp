/*
 * Opens folders and files by handle and then lists, hashes, writes, deletes and renames through
 * those handles instead of looking paths up again. HoldFolder turns a path into a held folder;
 * OpenInFolder opens or creates one item relative to such a folder, so held items chain downwards.
 * Both pass the new handle to HeldCheck, which compares its kind and final path with what was
 * expected. Failures carry a Win32 code in Error, which FileErrorText words for the user. A
 * TSha256 takes any number of Add calls and then one Finish.
 */
#include "installer/HeldFiles.h"

#include "framework/SysUtils.h"
#include "framework/WinApi.h"

#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>

namespace {

// The few NT status values the opens tell apart (ntstatus.h would clash with the Win32 headers).
constexpr NTSTATUS HeldNameNotFound = NTSTATUS(0xC0000034L);
constexpr NTSTATUS HeldPathNotFound = NTSTATUS(0xC000003AL);
// This status and the next say that the item is of the other kind than the open asked for;
// OpenInFolder answers Changed for both.
constexpr NTSTATUS HeldNotADirectory = NTSTATUS(0xC0000103L);
constexpr NTSTATUS HeldIsADirectory = NTSTATUS(0xC00000BAL);
constexpr ULONG HeldOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT
constexpr int HeldRenameClass = 10;                  // FileRenameInformation
constexpr int HeldLinkClass = 11;                    // FileLinkInformation

// Native calls report NTSTATUS; mapping it here keeps Error a Win32 code, the kind FileErrorText
// switches on.
Cardinal HeldStatusError(NTSTATUS Status) { return Cardinal(RtlNtStatusToDosError(Status)); }

// A drive root already ends in a backslash, so "\\?\C:\" and "App" give "\\?\C:\App". A doubled
// backslash would never match the path the system reports.
String HeldJoin(const String& Folder, const String& Name) {
  return !Folder.empty() && Folder.back() == L'\\' ? Folder + Name : Folder + L"\\" + Name;
}

// What the handle is: a link (reparse point), a folder, or neither.
bool HeldAttributes(HANDLE Handle, DWORD& Attributes) {
  FILE_ATTRIBUTE_TAG_INFO Tag{};
  if (!GetFileInformationByHandleEx(Handle, FileAttributeTagInfo, &Tag, sizeof Tag)) return false;
  Attributes = Tag.FileAttributes;
  return true;
}

// The checks every held item passes: no link, the kind asked for, the final path expected.
THeldOpen HeldCheck(THeldItem& Item, bool IsFolder, const String& Expected, bool ExactName, Cardinal& Error) {
  // Needs an open Item.Handle and fills Item.Path. It leaves the handle open whatever the result,
  // so the caller closes it; Error is set only for Failed.
  DWORD Attributes = 0;
  if (!HeldAttributes(HANDLE(Item.Handle.Get()), Attributes)) {
    Error = GetLastError();
    return THeldOpen::Failed;
  }
  // Tested before the kind, because a link to a folder carries the directory attribute too and
  // would otherwise pass as a folder.
  if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) return THeldOpen::Link;
  if (bool(Attributes & FILE_ATTRIBUTE_DIRECTORY) != IsFolder) return THeldOpen::Changed;
  Item.Path = FinalPathOf(Item.Handle.Get());
  if (Item.Path.empty()) {
    Error = GetLastError();
    return THeldOpen::Failed;
  }
  // A link the system followed all the same (Wine does) shows as another path.
  const bool Same = ExactName ? Item.Path == Expected : SameNameAnyCase(Item.Path, Expected);
  return Same ? THeldOpen::Opened : THeldOpen::Link;
}

}  // namespace

String FileErrorText(Cardinal Error) {
  String Reason;
  switch (Error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      Reason = L"başka bir program tarafından kullanılıyor";
      break;
    case ERROR_ACCESS_DENIED:
      Reason = L"erişim izni yok";
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      Reason = L"bulunamadı";
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      Reason = L"diskte yer yok";
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      Reason = L"bu adda bir öğe zaten var";
      break;
    case ERROR_WRITE_PROTECT:
      Reason = L"disk yazmaya karşı korumalı";
      break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
      Reason = L"geçersiz ya da çok uzun ad";
      break;
    case ERROR_DIRECTORY:
      Reason = L"klasör değil";
      break;
    case ERROR_FILE_TOO_LARGE:
      Reason = L"dosya çok büyük";
      break;
    default:
      Reason = L"sistem hatası " + UIntToStr(Error);
      break;
  }
  // System messages usually end in a line break, which Trim removes. When the system has no text
  // for the code, the brackets are dropped as well.
  const String System = Trim(SysErrorMessage(Error));
  return System.empty() ? Reason : Reason + L" (" + System + L")";
}

// Consulted by WriteHeld when set: a negative answer means no limit, any other is the number of
// bytes that may still be written.
TFreeSpaceProc QalFreeSpace = nullptr;
// Consulted by MarkHeldDeleted when set: true makes the deletion fail with ERROR_ACCESS_DENIED.
TRemovalRefusedProc QalRemovalRefused = nullptr;

// ---- SHA-256 ------------------------------------------------------------------------------------

TSha256::TSha256() {
  BCRYPT_ALG_HANDLE Algorithm = nullptr;
  BCRYPT_HASH_HANDLE Hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    throw Exception(L"SHA-256 kullanılamıyor");
  // A constructor that throws never gets its destructor run, so the provider must be closed here
  // before the exception leaves.
  if (!BCRYPT_SUCCESS(BCryptCreateHash(Algorithm, &Hash, nullptr, 0, nullptr, 0, 0))) {
    BCryptCloseAlgorithmProvider(Algorithm, 0);
    throw Exception(L"SHA-256 kullanılamıyor");
  }
  FAlgorithm = Algorithm;
  FHash = Hash;
}

TSha256::~TSha256() {
  // The hash goes first, since it was created from the provider closed after it.
  if (FHash) BCryptDestroyHash(BCRYPT_HASH_HANDLE(FHash));
  if (FAlgorithm) BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE(FAlgorithm), 0);
}

void TSha256::Add(const void* Data, size_t Size) {
  const auto* At = static_cast<const UCHAR*>(Data);
  while (Size > 0) {
    // BCryptHashData takes a 32-bit length, so larger data goes in pieces of at most 1 GB: 2.5 GB
    // becomes 1, 1 and 0.5.
    const ULONG Part = ULONG(std::min<size_t>(Size, 1u << 30));
    if (!BCRYPT_SUCCESS(BCryptHashData(BCRYPT_HASH_HANDLE(FHash), const_cast<PUCHAR>(At), Part, 0)))
      throw Exception(L"SHA-256 hesaplanamadı");
    At += Part;
    Size -= Part;
  }
}

// Ends the hash: the object was created without the reusable flag, so neither Add nor Finish can
// follow.
TDigest TSha256::Finish() {
  TDigest Digest{};
  if (!BCRYPT_SUCCESS(BCryptFinishHash(BCRYPT_HASH_HANDLE(FHash), Digest.data(), ULONG(Digest.size()), 0)))
    throw Exception(L"SHA-256 hesaplanamadı");
  return Digest;
}

TDigest Sha256Of(const std::string& Bytes) {
  TSha256 Hash;
  Hash.Add(Bytes.data(), Bytes.size());
  return Hash.Finish();
}

// Writes the high half of each byte first, so 0x3F becomes "3f". The digits are lower case, the
// only form DigestFromText reads back.
String DigestText(const TDigest& Digest) {
  static const wchar_t Hex[] = L"0123456789abcdef";
  String Text;
  for (Byte B : Digest) {
    Text += Hex[B >> 4];
    Text += Hex[B & 15];
  }
  return Text;
}

// Takes exactly 64 lower-case hex digits; "3F" in capitals is refused. After false, Digest may
// already be partly overwritten.
bool DigestFromText(const String& Text, TDigest& Digest) {
  if (Text.size() != 64) return false;
  for (size_t I = 0; I < 64; ++I) {
    const wchar_t C = Text[I];
    const int Value = C >= L'0' && C <= L'9' ? C - L'0' : C >= L'a' && C <= L'f' ? C - L'a' + 10 : -1;
    if (Value < 0) return false;
    // The even digit assigns the byte and so clears its old value; the odd one fills the low half.
    // "3f" gives 0x30, then 0x3F.
    if (I % 2 == 0) Digest[I / 2] = Byte(Value << 4);
    else Digest[I / 2] = Byte(Digest[I / 2] | Value);
  }
  return true;
}

// ---- Handles ------------------------------------------------------------------------------------

THeldHandle::THeldHandle(void* Handle) : FHandle(Handle == INVALID_HANDLE_VALUE ? nullptr : Handle) {}

// The old handle is closed and the source left null, so one object owns each handle. The self test
// keeps an object from closing the handle it is to keep.
THeldHandle& THeldHandle::operator=(THeldHandle&& Other) noexcept {
  if (this != &Other) {
    Close();
    FHandle = Other.FHandle;
    Other.FHandle = nullptr;
  }
  return *this;
}

void THeldHandle::Close() {
  if (FHandle) CloseHandle(HANDLE(FHandle));
  FHandle = nullptr;
}

String FinalPathOf(void* Handle) {
  std::vector<wchar_t> Buffer(512);
  // A fitting result is returned without its terminator, a too small buffer with it. For a
  // 600-character path the first call returns 601, the buffer grows to 602 and the second returns
  // 600. Another round helps if a rename lengthens the path in between; failure gives an empty
  // string.
  for (int Round = 0; Round < 3; ++Round) {
    const DWORD Length = GetFinalPathNameByHandleW(HANDLE(Handle), Buffer.data(), DWORD(Buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (Length == 0) return String();
    if (Length < Buffer.size()) return String(Buffer.data(), Length);
    Buffer.resize(Length + 1);
  }
  return String();
}

// The ordinal comparison ignores the user's locale, so Turkish rules for dotted and dotless i do
// not affect which names match.
bool SameNameAnyCase(const String& A, const String& B) {
  return A.size() == B.size() &&
         (A.empty() || CompareStringOrdinal(A.data(), int(A.size()), B.data(), int(B.size()), TRUE) == CSTR_EQUAL);
}

// "C:\a\b" gives "b", a name without a backslash comes back whole, and a path ending in one gives
// an empty string.
String LastSegment(const String& Path) {
  const size_t Slash = Path.find_last_of(L'\\');
  return Slash == String::npos ? Path : Path.substr(Slash + 1);
}

// Joins the two halves of the file index: high 1 and low 5 give 0x100000005. Zero means failure,
// and OpenInFolder takes a zero Id as nothing to compare.
UInt64 HeldId(void* Handle) {
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(HANDLE(Handle), &Info)) return 0;
  return (UInt64(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
}

THeldOpen HoldFolder(const String& Path, Cardinal Access, THeldItem& Folder, Cardinal& Error) {
  Error = 0;
  // The trailing backslash must go, or LastSegment would find an empty name below.
  String Full = ExcludeTrailingPathDelimiter(ExpandFileName(Path));
  // A drive's root has no parent to be an item of, and is no link.
  const bool Root = Full.size() <= 3 && Full.size() >= 2 && Full[1] == L':';
  // Both "C:" and "C:\" become "C:\"; behind the "\\?\" prefix, the bare form would name the
  // volume and not its root folder.
  if (Root) Full = Full.substr(0, 2) + L"\\";
  // The prefix lifts the usual path length limit. "C:\App" becomes "\\?\C:\App", "\\srv\share\App"
  // becomes "\\?\UNC\srv\share\App", and a path that has the prefix stays as it is.
  const String Long = Full.rfind(L"\\\\", 0) == 0
                          ? (Full.rfind(L"\\\\?\\", 0) == 0 ? Full : L"\\\\?\\UNC\\" + Full.substr(2))
                          : L"\\\\?\\" + Full;
  // Seen without following it, as a listing of its parent sees it.
  const DWORD Attributes = GetFileAttributesW(Long.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    Error = GetLastError();
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? THeldOpen::Missing : THeldOpen::Failed;
  }
  if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) return THeldOpen::Link;
  if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return THeldOpen::Changed;
  // Delete sharing is left out, so nobody else can rename or remove the folder while it is held.
  // Backup semantics are required to open a folder at all, and the reparse flag opens a link put
  // there since the attribute test as itself, for HeldCheck to find.
  Folder.Handle = THeldHandle(CreateFileW(Long.c_str(), Access | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                                                            SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!Folder.Handle.Valid()) {
    Error = GetLastError();
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? THeldOpen::Missing : THeldOpen::Failed;
  }
  if (Root) {
    Folder.Path = FinalPathOf(Folder.Handle.Get());
    if (!Folder.Path.empty()) return THeldOpen::Opened;
    // Read before Close, which could replace the last error.
    Error = GetLastError();
    Folder.Handle.Close();
    return THeldOpen::Failed;
  }
  // The parent wherever its path leads (the operator chose it); the folder must be its own item.
  const String ParentPath = ExtractFileDir(Long);
  // Needed only until its final path is read, so it shares everything and closes on return.
  THeldHandle Parent(CreateFileW(ParentPath.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const String ParentFinal = Parent.Valid() ? FinalPathOf(Parent.Get()) : String();
  if (ParentFinal.empty()) {
    Error = GetLastError();
    Folder.Handle.Close();
    return THeldOpen::Failed;
  }
  // If the parent of "C:\x\tool" leads to "C:\Apps", the folder must report "\\?\C:\Apps\tool".
  // Case is ignored because the path may have been typed differently.
  const THeldOpen Result = HeldCheck(Folder, true, HeldJoin(ParentFinal, LastSegment(Full)), false, Error);
  if (Result != THeldOpen::Opened) Folder.Handle.Close();
  return Result;
}

THeldOpen OpenInFolder(const THeldItem& Folder, const String& Name, bool IsFolder, Cardinal Access, Cardinal Share,
                       bool Create, bool ExactName, THeldItem& Item, Cardinal& Error, UInt64 Id) {
  Error = 0;
  // Drops whatever Item held, so it must not be the same object as Folder. Any result but Opened
  // leaves it empty.
  Item = THeldItem();
  // One path component only: a separator would let the name reach past the held folder's direct
  // items.
  if (Name.empty() || Name.size() > 255 || Name.find_first_of(L"\\/") != String::npos) {
    Error = ERROR_INVALID_NAME;
    return THeldOpen::Failed;
  }
  // Lengths count bytes, not characters; the limit of 255 characters gives 510, well within
  // USHORT. The string is borrowed from Name, not copied.
  UNICODE_STRING Unicode{USHORT(Name.size() * 2), USHORT(Name.size() * 2), const_cast<PWSTR>(Name.c_str())};
  OBJECT_ATTRIBUTES Object;
  // With the folder's handle as root, the lookup starts at the held folder itself, wherever its
  // path leads by now.
  InitializeObjectAttributes(&Object, &Unicode, OBJ_CASE_INSENSITIVE, HANDLE(Folder.Handle.Get()), nullptr);
  IO_STATUS_BLOCK Io{};
  HANDLE Handle = nullptr;
  // Synchronous mode lets the plain ReadFile and WriteFile calls below use the handle's file
  // position; it requires the SYNCHRONIZE right requested in the call.
  const ULONG Options = HeldOpenReparsePoint | FILE_SYNCHRONOUS_IO_NONALERT |
                        (IsFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
  // FILE_CREATE never opens an existing item: a taken name ends in Failed with
  // ERROR_ALREADY_EXISTS.
  const NTSTATUS Status =
      NtCreateFile(&Handle, ACCESS_MASK(Access) | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &Object, &Io, nullptr,
                   FILE_ATTRIBUTE_NORMAL, ULONG(Share), Create ? FILE_CREATE : FILE_OPEN, Options, nullptr, 0);
  if (Status == HeldNameNotFound || Status == HeldPathNotFound) return THeldOpen::Missing;
  if (Status == HeldNotADirectory || Status == HeldIsADirectory) return THeldOpen::Changed;
  if (!NT_SUCCESS(Status)) {
    Error = HeldStatusError(Status);
    return THeldOpen::Failed;
  }
  Item.Handle = THeldHandle(Handle);
  THeldOpen Result = HeldCheck(Item, IsFolder, HeldJoin(Folder.Path, Name), ExactName || Create, Error);
  // Tells apart another item that has taken the same name since the caller learned the Id, for
  // instance from ListHeldFolder.
  if (Result == THeldOpen::Opened && Id != 0 && HeldId(Item.Handle.Get()) != Id) Result = THeldOpen::Changed;
  if (Result != THeldOpen::Opened) Item = THeldItem();
  return Result;
}

bool ListHeldFolder(const THeldItem& Folder, std::vector<TFolderEntry>& Entries, Cardinal& Error) {
  Entries.clear();
  std::vector<Int64> Buffer(8192);  // 64 KB, aligned for the entries
  // The handle remembers how far it was listed, so the first call restarts; without that a second
  // listing would continue at the end of the first.
  for (bool First = true;; First = false) {
    if (!GetFileInformationByHandleEx(HANDLE(Folder.Handle.Get()),
                                      First ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo, Buffer.data(),
                                      DWORD(Buffer.size() * sizeof(Int64)))) {
      Error = GetLastError();
      // Running out of entries is the normal end. After any other error Entries may hold part of
      // the folder.
      if (Error != ERROR_NO_MORE_FILES) return false;
      break;
    }
    const auto* Base = reinterpret_cast<const Byte*>(Buffer.data());
    for (size_t At = 0;;) {
      const auto* Entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(Base + At);
      // The name has no terminator and its length is in bytes: 10 bytes make 5 characters.
      const String Name(Entry->FileName, Entry->FileNameLength / sizeof(wchar_t));
      if (Name != L"." && Name != L"..")
        Entries.push_back({Name, Cardinal(Entry->FileAttributes), UInt64(Entry->FileId.QuadPart),
                           String(Entry->ShortName, Entry->ShortNameLength / sizeof(wchar_t))});
      if (Entry->NextEntryOffset == 0) break;
      // The offset counts from the current entry, not from the start of the buffer; zero marks the
      // last one.
      At += Entry->NextEntryOffset;
    }
  }
  // Clears the ERROR_NO_MORE_FILES that ended the loop.
  Error = 0;
  // By name, code unit by code unit: the same folder always reads in the same order.
  std::sort(Entries.begin(), Entries.end(), [](const TFolderEntry& A, const TFolderEntry& B) { return A.Name < B.Name; });
  return true;
}

bool HashHeld(void* Handle, TDigest& Digest, std::string* Bytes, Cardinal& Error, UInt64 Limit) {
  Error = 0;
  if (Bytes) Bytes->clear();
  LARGE_INTEGER Start{};
  // Hashes from the start wherever earlier reads or writes left the position; success leaves it at
  // the end of the file.
  if (!SetFilePointerEx(HANDLE(Handle), Start, nullptr, FILE_BEGIN)) {
    Error = GetLastError();
    return false;
  }
  TSha256 Hash;
  std::vector<char> Buffer(1 << 16);
  UInt64 Total = 0;
  for (;;) {
    DWORD Read = 0;
    if (!ReadFile(HANDLE(Handle), Buffer.data(), DWORD(Buffer.size()), &Read, nullptr)) {
      Error = GetLastError();
      return false;
    }
    if (Read == 0) break;
    Total += Read;
    // Checked before the block is hashed or kept, so Bytes never outgrows Limit, and a file of
    // exactly Limit bytes passes. Digest is set only on success.
    if (Total > Limit) {
      Error = ERROR_FILE_TOO_LARGE;
      return false;
    }
    Hash.Add(Buffer.data(), Read);
    if (Bytes) Bytes->append(Buffer.data(), Read);
  }
  Digest = Hash.Finish();
  return true;
}

bool WriteHeld(void* Handle, const void* Data, size_t Size, Cardinal& Error) {
  const auto* At = static_cast<const char*>(Data);
  bool Full = false;
  if (QalFreeSpace) {
    // With 400 bytes of room and 1000 to write, 400 are written and the result is still false with
    // ERROR_DISK_FULL, as on a disk that fills up midway.
    const Int64 Room = QalFreeSpace(FinalPathOf(Handle));
    if (Room >= 0 && UInt64(Room) < Size) {
      Size = size_t(Room);
      Full = true;
    }
  }
  while (Size > 0) {
    const DWORD Part = DWORD(std::min<size_t>(Size, 1u << 20));
    DWORD Done = 0;
    // A write that reports success but moves no bytes counts as a failure, or the loop would never
    // end. The last error may then be 0, hence the substitute code.
    if (!WriteFile(HANDLE(Handle), At, Part, &Done, nullptr) || Done == 0) {
      Error = GetLastError();
      if (Error == 0) Error = ERROR_WRITE_FAULT;
      return false;
    }
    At += Done;
    Size -= Done;
  }
  Error = Full ? ERROR_DISK_FULL : 0;
  return !Full;
}

bool MarkHeldDeleted(void* Handle, bool Delete, Cardinal& Error) {
  // Only setting the mark can be refused; taking it back with Delete false does not ask.
  if (Delete && QalRemovalRefused && QalRemovalRefused(FinalPathOf(Handle))) {
    Error = ERROR_ACCESS_DENIED;
    return false;
  }
  // (Its one member is named after a macro of the system's headers.)
  FILE_DISPOSITION_INFO Disposition{BOOLEAN(Delete)};
  // The handle needs DELETE access. The mark takes effect when the file's handles close, so until
  // then it can be withdrawn.
  if (SetFileInformationByHandle(HANDLE(Handle), FileDispositionInfo, &Disposition, sizeof Disposition)) {
    Error = 0;
    return true;
  }
  Error = GetLastError();
  return false;
}

// Moves the item into Folder under Name, or with Link gives the file a second name there and keeps
// the first. A THeldItem owning the handle keeps its old Path, which the caller must update after
// a rename.
bool RenameHeld(void* Handle, const THeldItem& Folder, const String& Name, bool Link, Cardinal& Error, bool Replace) {
  // FILE_LINK_INFORMATION has the layout of FILE_RENAME_INFORMATION: a flag, the folder the name
  // is relative to, the name's length in bytes, the name.
  std::vector<Byte> Buffer(offsetof(FILE_RENAME_INFO, FileName) + Name.size() * sizeof(wchar_t) + sizeof(wchar_t));
  auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
  Info->ReplaceIfExists = Replace;
  // Makes Name relative to the held folder, so no path is looked up for the target.
  Info->RootDirectory = HANDLE(Folder.Handle.Get());
  Info->FileNameLength = DWORD(Name.size() * sizeof(wchar_t));
  std::memcpy(Info->FileName, Name.data(), Name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK Io{};
  const NTSTATUS Status = NtSetInformationFile(HANDLE(Handle), &Io, Info, ULONG(Buffer.size()),
                                               FILE_INFORMATION_CLASS(Link ? HeldLinkClass : HeldRenameClass));
  if (NT_SUCCESS(Status)) {
    Error = 0;
    return true;
  }
  Error = HeldStatusError(Status);
  return false;
}
