#pragma once
// A run's own folder, the record in it of what the run wrote there, and the rule that removes what
// a cut-off run left. A file is written under a name only the run uses, noted in the record before
// it is made, and moved into place once whole, its content's digest noted first; what stands at
// its name is removed or overwritten only when its content is one the run wrote. A folder that
// carries the mark is what a cut-off run left only while everything in it is proven so, through
// handles that follow no link, nothing in it is in use and no service's program lies in it: only
// such a folder is ever removed. Anything else (a user's file, a file changed since, a link, a
// running licence service) makes it an installation, which is kept.

#include <functional>
#include <map>
#include <vector>

#include "framework/System.h"
#include "installer/HeldFiles.h"

// The file a new installation keeps in its product folder until the run ends or changes the
// machine beyond the folder. Its first line says so; the lines after it are the run's record.
inline constexpr wchar_t UnfinishedInstallMark[] = L"Qal-kurulum-yarim.txt";
// The mark of the update's staging folder, hidden so that the copy from it passes it by.
inline constexpr wchar_t StagingMark[] = L"Qal-guncelleme-yarim.txt";
// Kept in place of the mark once a new installation has changed the machine beyond its folder: its
// first line says what it is, the lines after it the run's steps from then on, each as it begins and
// ends. A run cut off leaves it: a new installation says what was left and refuses the folder, the
// update road completes what it can and says the rest.
inline constexpr wchar_t LastingInstallNote[] = L"Qal-kurulum-tamamlanmadi.txt";
// Written beside a mark that could not be removed: a file no record names, so that the folder
// counts as an installation whatever becomes of the mark.
inline constexpr wchar_t KeptInstallNote[] = L"Qal-kurulum-tamam.txt";

// What a record says of a name (below its folder, "\" between folders; compared code unit by code
// unit, as a case-sensitive folder compares): a file the run was about to write under a name only
// it uses (whatever it holds), the digests of the contents the run put there, a folder it made.
struct TRecordEntry {
  bool Temporary = false;
  bool Folder = false;
  std::vector<TDigest> Digests;
};
using TRecordNames = std::map<String, TRecordEntry>;
// The names a record's text gives; a line that does not read as one names nothing.
TRecordNames ParseRecord(const String& Text);

// Takes the bytes of a file as they are made.
class TWriteSink {
 public:
  virtual void Write(const void* Data, size_t Size) = 0;

 protected:
  ~TWriteSink() = default;
};

// A run's own folder, held open for the run, and its record. With a mark, each note is flushed to
// it before the step it notes: a run cut off at any point leaves a record that names everything it
// put into the folder. The record is also kept in memory for the whole run, so that what the run
// wrote stays provable after the mark went. Every write raises when it cannot be done as proven.
class TInstallRecord {
 public:
  TInstallRecord() = default;
  ~TInstallRecord() { Close(); }
  TInstallRecord(const TInstallRecord&) = delete;
  TInstallRecord& operator=(const TInstallRecord&) = delete;

  // Holds Folder (made by this run) and, with Mark, makes the mark in it: a new file whose first
  // line says what it is (hidden for the staging folder's).
  void Start(const String& Folder, const wchar_t* Mark = UnfinishedInstallMark);
  bool Held() const { return FRoot.Handle.Valid(); }
  // The mark is there and every write is noted in it.
  bool Active() const { return FMark.Handle.Valid(); }
  // The folder, full and without a trailing delimiter, and its handle.
  const String& Folder() const { return FFolder; }
  const THeldItem& Root() const { return FRoot; }
  // Removes the mark through its own handle: the folder is kept from here. False, with the
  // system's reason, when it cannot be removed; the notes end either way.
  bool EndMark(String& Error);
  // Lets the folder and the mark go, as the end of the process does.
  void Close();

  // Name is relative to the folder, "\" or "/" between its folders.
  void MakeFolder(const String& Name);
  // Writes Name, its bytes given to the sink by Produce, with the last-write time Time (a FILETIME
  // as a number; 0: now). An existing file of that name is replaced only when it is the run's.
  void WriteFile(const String& Name, const std::function<void(TWriteSink&)>& Produce, UInt64 Time = 0);
  // Name's bytes, proven the run's; false when there is none. Raises when it is not the run's.
  bool ReadOwnFile(const String& Name, std::string& Bytes);
  // Removes Name, proven the run's, through the handle that proved it (none there: nothing to do).
  void RemoveFile(const String& Name);
  // Path's name below the folder (Path full or relative to the current folder), empty when it is
  // not below it.
  String NameOf(const String& Path) const;
  const TRecordNames& Names() const { return FNames; }

 private:
  void Note(const String& Line);
  std::vector<THeldItem> ReachFolder(const String& Folder, bool Make, String& Stored);
  [[noreturn]] void Fail(const String& Name, const String& Why) const;
  String FFolder;
  THeldItem FRoot;
  THeldItem FMark;
  String FRunId;
  Cardinal FCount = 0;
  TRecordNames FNames;
};

// What keeps Folder, which carries Mark, from being removed as a cut-off run's leftover, as a line
// for the log and the operator ("kullanımda olan dosya: lisans\license-server.exe - ..."); empty
// when nothing does.
String LeftoverObstacle(const String& Folder, const wchar_t* Mark = UnfinishedInstallMark);
// Removes Folder when nothing keeps it: every file is held open and proven before the first one
// goes, through the handle that proved it, with the folders above it held; when one cannot be,
// nothing is deleted and the answer says what keeps the folder. Empty: the folder is gone.
String RemoveLeftover(const String& Folder, const wchar_t* Mark = UnfinishedInstallMark);
// Removes the mark of another run from Folder when it is one, through the handle that read its
// first line; empty when it went or there was none, else why it stays.
String RemoveRunMark(const String& Folder, const wchar_t* Mark = UnfinishedInstallMark);
// The mark or the note of a run still at work in Folder (UnfinishedInstallMark, LastingInstallNote:
// its wizard holds it open for writing and lets others only read it), by its name; empty when
// neither is so held. Such a folder is no other run's to write, stop or note anything for.
String RunAtWorkIn(const String& Folder);
// Writes KeptInstallNote into Folder (one there already will do); answers the system's reason when
// it cannot, else empty.
String WriteKeptInstallNote(const String& Folder);

// The note of a run that changed the machine beyond its folder (LastingInstallNote), written through
// the handle that made it, each line flushed before the step it notes.
class TLastingNote {
 public:
  // Makes the note (a new file) in Folder, held by the caller while the note is, naming the steps
  // the run is still to take.
  void Start(const THeldItem& Folder, const std::vector<String>& Steps);
  // Goes on with the note a cut-off run left in Folder (held by the caller while the note is), as
  // the road that completes the run notes the steps it completes: only the wizard's note whose last
  // line is whole. False, with why, when it is not so: nothing is then noted.
  bool Resume(const THeldItem& Folder, String& Why);
  bool Active() const { return FFile.Handle.Valid(); }
  void Begin(const String& Step);
  void End(const String& Step);
  // Removes the note through its handle: false, with the system's reason, when it stays.
  bool Remove(String& Error);
  void Close() { FFile = THeldItem(); }

 private:
  void Note(const String& Line);
  THeldItem FFile;
};

// What a folder's LastingInstallNote says: the steps its run was to take after its lasting change,
// those begun and those ended. Found: the folder has the note; Problem: it is not the wizard's or
// cannot be read.
struct TLastingState {
  bool Found = false;
  String Problem;
  std::vector<String> Steps, Begun, Ended;
  // The steps not ended, in the run's order.
  std::vector<String> Left() const;
  bool HasEnded(const String& Step) const;
};
TLastingState ReadLastingNote(const String& Folder);

// Test seams, null in the program. Called when the check of a marked folder has listed one of its
// folders (its name below the marked one; empty for the marked one) and before it opens what the
// listing named.
using TLeftoverListedProc = void (*)(const String& Folder);
extern TLeftoverListedProc QalLeftoverListed;
// Asked when a file of a run is whole under the run's own name, before what stands at its name is
// touched; true ends the write there as a cut-off run ends (nothing cleaned up) and raises.
using TRunCutProc = bool (*)(const String& Name);
extern TRunCutProc QalCutRunAt;

// 16 hexadecimal digits drawn at random: a part of a name that only one run uses.
String NewRunId();

// Path in the form the file functions take beyond MAX_PATH ("\\?\C:\..." or "\\?\UNC\...").
String LongPath(const String& Path);
