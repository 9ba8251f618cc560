#pragma once
// The roads by which the wizard writes and removes files outside a new installation's record, each
// through handles that follow no link (HeldFiles.h), each writing through its proof:
// - write beside and rename: a file is made new under a name only its run uses, in the folder it
//   belongs to, and moved to its name through its handle once whole (TBesideFile); a run cut off
//   leaves at most a file of that name;
// - remove by proof: a file goes only through the handle on which its content was proven
//   (RemoveFileWithDigest, PutBackOutsideFile, RemoveRunTemporaries);
// - the update's backup (BackupFolder) reads every file through a handle opened without following
//   a link, and leaves a link out with a line saying so: never another file's bytes;
// - the update's copy (CopyFolder) enters the installation's folders through their handles and
//   writes each file beside and over its name: a link there is replaced or passed by, never
//   written through.
// - the self-update's exchange of the running program (TProgramExchange) and the downloads' passing
//   files: a file made new that goes with its handle; a name taken back only by its content;
// - the folders a run makes, and the log's append, never through a link at the log's name.
// The backup and the copy ask their caller for each run-only name before the file is made, so
// that the caller notes it where the next start finds it (StoppedServices.h).

#include <functional>
#include <vector>

#include "framework/System.h"
#include "framework/classes/Streams.h"
#include "installer/HeldFiles.h"
#include "installer/UnfinishedInstall.h"

// A file made new under Temporary in a held folder and moved to its name once whole. Unless placed
// (or kept), it is removed through its handle when it goes.
class TBesideFile {
 public:
  TBesideFile() = default;
  ~TBesideFile() { Drop(); }
  TBesideFile(const TBesideFile&) = delete;
  TBesideFile& operator=(const TBesideFile&) = delete;

  // Makes Temporary in Folder, never over an item that is there; Folder must stay held while the
  // file does. False, with the system's error, when it cannot be made.
  bool Make(const THeldItem& Folder, const String& Temporary, Cardinal Access, Cardinal& Error);
  void* Handle() const { return FFile.Handle.Get(); }
  // Moves the file to Name in its folder through its handle. Replace: over whatever item has the
  // name (a link is replaced itself, never followed); else only where nothing has it.
  bool Place(const String& Name, bool Replace, Cardinal& Error);
  // Removes the file through its handle (nothing when placed); false when it could not be.
  bool Drop();
  // Leaves the file where it stands, as a run cut off from outside leaves it.
  void Keep();

 private:
  const THeldItem* FFolder = nullptr;
  THeldItem FFile;
};

// A stream over a handle of the wizard's that keeps the system's code of a failed read or write,
// taken at the failure (what runs after may change the last error): the caller tells a read from a
// write and names each with its own reason. It writes as WriteHeld does.
class THeldStream : public THandleStream {
  DECLARE_CLASS(THeldStream, THandleStream)
 public:
  explicit THeldStream(void* Handle) : THandleStream(NativeUInt(Handle)) {}
  using TStream::Read;
  using TStream::Write;
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  Cardinal ReadError() const { return FReadError; }
  Cardinal WriteError() const { return FWriteError; }

 private:
  Cardinal FReadError = 0, FWriteError = 0;
};

// Removes the file Path only when its content's SHA-256 is Digest (64 hexadecimal digits), through
// the handle that read it, following no link. Empty when it went or is not there, else why it
// stays; Error is the system's code when it could not be opened (in use).
String RemoveFileWithDigest(const String& Path, const String& Digest, Cardinal& Error);

// A file the run wrote outside its folder (a desktop shortcut): what it wrote, and what stood at
// its name before (at most 1 MB, kept to be put back).
struct TOutsideFile {
  String Folder, Name;
  TDigest Written{};
  bool HadOld = false;
  std::string Old;
};
// Writes Bytes at Name in Folder beside and over its name; what stood there is kept in the answer.
// A link or a folder of that name is never written through. Raises "PATH yazılamadı: reason".
TOutsideFile WriteOutsideFile(const String& Folder, const String& Name, const std::string& Bytes);
// Takes the file back while it still holds what the run wrote: what stood there before is written
// back beside and over it, or, when nothing stood there, the file is removed through the handle
// that proved it. NotTheRuns: it is not (any more) what the run wrote, and stays.
enum class TPutBack { NotTheRuns, Done, Failed };
TPutBack PutBackOutsideFile(const TOutsideFile& File);

// What the update's backup and copy tell their caller.
class TFileRoadEvents {
 public:
  // The file Name is Done of Size bytes far (a large one in steps).
  virtual void Progress(const String& Name, Int64 Done, Int64 Size) = 0;
  // Something passed by and left as it is, and why (a white line).
  virtual void Passed(const String& Line) = 0;
  // A failure that the road counts and goes on after (a red line).
  virtual void Failed(const String& Line) = 0;
  // A run-only file name for the folder Folder (its final path, written without "\\?\"), noted
  // before the file is made; and the note ended once no such file of the road is left there.
  virtual String TemporaryName(const String& Folder) = 0;
  virtual void TemporaryGone(const String& Folder) = 0;

 protected:
  ~TFileRoadEvents() = default;
};

// The update's backup of Folder as stored entries under their names below it, "/" between folders:
// every file and folder, but of "efatura" and "eirsaliye" only their "sablon". Written beside the
// archive's name and moved over it once whole. A link (to a file or a folder) is left out, with a
// white line "Yedeğe alınmadı: NAME - bağlantı". A file that cannot be read raises "Yedek
// alınamadı: NAME - reason": a backup without it would not be one.
void BackupFolder(const String& ZipFileName, const String& Folder, TFileRoadEvents& Events);

// The update's copy of the folder tree Source (the staging folder, the run's own) over Target: the
// folders of SkipFolders and the files of KeepFiles (case ignored), hidden and system files and
// links of Source passed by; without Tree, only Source's own files. Answers how many files or
// folders could not be written (each a red line).
Integer CopyFolder(const String& Source, const String& Target, const std::vector<String>& SkipFolders,
                   const std::vector<String>& KeepFiles, bool Tree, TFileRoadEvents& Events);

// ---- Looking at paths ---------------------------------------------------------------------------

// Whether A and B name the same file or folder, however spelled ("/" for "\", short names, letter
// case, a link on the way): the same file when there is one; when neither is there, the same name
// in the same folder.
bool SamePath(const String& A, const String& B);
// Whether the folder Folder holds anything (a link to a folder: what it leads to).
bool FolderHasEntries(const String& Folder);

// ---- Folders, passing files, the log -------------------------------------------------------------

// Makes Folder and its missing parents (wherever the path above leads: the operator chose it).
// Raises "FOLDER klasörü oluşturulamadı: reason" for the first that cannot be made, which a later
// "cannot create file" would hide.
void MakeFolderTree(const String& Folder);
// The free bytes of the disk that holds Folder (the nearest folder of the path that exists); false,
// with the system's error, when it cannot be had.
bool DiskFreeSpace(const String& Folder, UInt64& Free, Cardinal& Error);
// Makes the folder Path, never one that is there (made meanwhile, it is someone else's). False,
// with the system's error (ERROR_ALREADY_EXISTS: an item has the name), when it is not made.
bool MakeNewFolder(const String& Path, Cardinal& Error);
// A new file of this process's own at Path, never one that was there (nor through a link): the
// system removes it when its handle closes, also when the process is ended from outside. Raises
// "PATH yazılamadı: reason".
THeldHandle NewPassingFile(const String& Path);
// Appends Bytes to the file Path, made when there is none: never through a link at its name (a
// file that cannot be written, or a link, is passed over: false).
bool AppendToFile(const String& Path, const std::string& Bytes);

// ---- The self-update ----------------------------------------------------------------------------

// The self-update's leftover beside the running program, and the names it gives.
inline constexpr wchar_t SelfUpdateMoved[] = L"123.exe";
inline constexpr wchar_t SelfUpdateProgram[] = L"Qal.exe";

// The self-update's exchange of the running program for a new one in its folder, held for the
// exchange. The new program arrives in a passing file ("Qal.exe.<drawn>.yeni"): a transfer cut off
// leaves nothing. Only once it is whole does the running program move aside to "123.exe" through
// its handle, and the new one take the name "Qal.exe" as a further name of the passing file.
class TProgramExchange {
 public:
  // Holds the folder of Exe (the running program's file, a full path) and makes the passing file
  // there. Raises "... açılamadı: reason" or "... yazılamadı: reason".
  void Begin(const String& Exe);
  // Where the new program is written.
  void* NewFile() const { return FNew.Get(); }
  // The running program moved aside to "123.exe" (Digest: its content's SHA-256, which the new
  // program is handed to remove "123.exe" by), the new one named "Qal.exe". False, with nothing
  // changed, when the running program cannot be moved aside; raises "Yeni Qal.exe yerine konamadı:
  // reason" when the new one cannot be named (Undo puts the running one back).
  bool Exchange(TDigest& Digest);
  // Lets the passing file go: "Qal.exe" stays (the new program may start, as the loader shares no
  // writing).
  void Release() { FNew.Close(); }
  // Takes an exchange back: "Qal.exe" goes only while it holds what this exchange put there (its
  // content's digest, read through the handle that removes it), and the running program gets its
  // name back. Empty when done or nothing was changed, else why not.
  String Undo();

 private:
  THeldItem FFolder;
  THeldHandle FNew, FRunning;
  TDigest FNewDigest{};
  String FExe, FExeName;
  bool FMoved = false, FPlaced = false;
};

// ---- A cut-off update's own files ---------------------------------------------------------------

// The run-only names "~qal-RUNID-N.tmp" of the run RunId, as the update names what it writes.
bool IsRunTemporaryOf(const String& Name, const String& RunId);
// Removes, from the folder Folder, every file whose name is one of the run RunId's, each through
// the handle that found it a file (not a link, not a folder, the item its folder's listing gave).
// Removed gets the names that went; empty answer when nothing of the run is left there, else why
// something stays.
String RemoveRunTemporaries(const String& Folder, const String& RunId, std::vector<String>& Removed);
