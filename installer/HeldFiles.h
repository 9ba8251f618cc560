#pragma once
// Files and folders reached through handles that follow no link. A folder is held open, so that
// nobody renames or removes it meanwhile, and what lies in it is opened relative to that handle,
// each item checked to be what its name says: no link, its final path its folder's with its own
// name, and, where a listing gave one, the identity the listing saw. What is then read, hashed,
// renamed or removed is read, hashed, renamed or removed through the very handle that was checked.

#include <array>
#include <vector>

#include "framework/System.h"

// A SHA-256 digest.
using TDigest = std::array<Byte, 32>;

// SHA-256 over bytes given in parts (the system's CNG provider).
class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;
  void Add(const void* Data, size_t Size);
  TDigest Finish();

 private:
  void* FAlgorithm = nullptr;
  void* FHash = nullptr;
};

TDigest Sha256Of(const std::string& Bytes);
// 64 lower-case hexadecimal digits, and back (false for anything else).
String DigestText(const TDigest& Digest);
bool DigestFromText(const String& Text, TDigest& Digest);

// A system handle, closed when it goes.
class THeldHandle {
 public:
  THeldHandle() = default;
  explicit THeldHandle(void* Handle);
  THeldHandle(THeldHandle&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = nullptr; }
  THeldHandle& operator=(THeldHandle&& Other) noexcept;
  ~THeldHandle() { Close(); }
  void* Get() const { return FHandle; }
  bool Valid() const { return FHandle != nullptr; }
  void Close();

 private:
  void* FHandle = nullptr;
};

// A folder or file held open, with its final path ("\\?\C:\...": links resolved, each name as the
// file system stores it).
struct THeldItem {
  THeldHandle Handle;
  String Path;
};

// How an open went. Link: the item is a link, or the system followed one (its final path is not
// the one asked for); Changed: not the kind or the identity expected.
enum class THeldOpen { Opened, Missing, Link, Changed, Failed };

// Holds the folder at Path (a full path) with Access beside listing and traversal. Others may read
// and write in it, never rename or remove it while it is held. The folder is checked as an item of
// its parent (whatever the parent's path leads to): no link, and its name the parent's own item.
THeldOpen HoldFolder(const String& Path, Cardinal Access, THeldItem& Folder, Cardinal& Error);

// Opens Name, one segment, in Folder without following a link; with Create makes it instead (never
// an existing one). ExactName: the item's stored name must be Name exactly (an item the walk of a
// folder listed), else it may differ in case as the file system allows (Item.Path tells the stored
// name). Id, when not 0, is the identity the item must have.
THeldOpen OpenInFolder(const THeldItem& Folder, const String& Name, bool IsFolder, Cardinal Access, Cardinal Share,
                       bool Create, bool ExactName, THeldItem& Item, Cardinal& Error, UInt64 Id = 0);

// An item of a folder as its listing gives it; ShortName: its second, 8.3 name, empty when none.
struct TFolderEntry {
  String Name;
  Cardinal Attributes = 0;
  UInt64 Id = 0;
  String ShortName;
};
// The items of Folder (without "." and ".."), listed through its handle, ordered by name.
bool ListHeldFolder(const THeldItem& Folder, std::vector<TFolderEntry>& Entries, Cardinal& Error);

// Reads the file through Handle from its start: its digest, and its bytes when Bytes is given (at
// most Limit of them; a larger file fails with ERROR_FILE_TOO_LARGE).
bool HashHeld(void* Handle, TDigest& Digest, std::string* Bytes, Cardinal& Error, UInt64 Limit = UInt64(-1));
// Writes all of Size bytes through Handle.
bool WriteHeld(void* Handle, const void* Data, size_t Size, Cardinal& Error);
// Sets or clears the removal of the item when its handles close.
bool MarkHeldDeleted(void* Handle, bool Delete, Cardinal& Error);
// Test seams, null in the program. A stand-in for the free space of the disk a full path lies on
// (a folder, or the final path of a file about to be written), negative for the disk's own: a small
// drive. DiskFreeSpace (RunFiles) answers it, and WriteHeld writes what fits, then fails as on a
// full disk.
using TFreeSpaceProc = Int64 (*)(const String& Path);
extern TFreeSpaceProc QalFreeSpace;
// Asked with the item's final path before MarkHeldDeleted marks it for removal; true refuses the
// removal as the system refuses one (access denied).
using TRemovalRefusedProc = bool (*)(const String& Path);
extern TRemovalRefusedProc QalRemovalRefused;
// Renames the file of Handle to Name in Folder, over an existing item only with Replace (a link
// there is replaced itself, never followed); with Link, adds Name as a further name of the file
// instead (a hard link).
bool RenameHeld(void* Handle, const THeldItem& Folder, const String& Name, bool Link, Cardinal& Error,
                bool Replace = false);
// The file system's identity of the item (its file index), 0 when it cannot be had.
UInt64 HeldId(void* Handle);
// The last segment of a path.
String LastSegment(const String& Path);
// The system's final path of Handle, empty when it cannot be had.
String FinalPathOf(void* Handle);
// Whether two names are the same but for letter case, as the file system compares them.
bool SameNameAnyCase(const String& A, const String& B);
// What the wizard says of a system error: a Turkish reason, the system's own message after it
// ("başka bir program tarafından kullanılıyor (...)"; one it has no word for: "sistem hatası N").
String FileErrorText(Cardinal Error);
