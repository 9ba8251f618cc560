#pragma once
// A new installation's unfinished-run mark and the record in it of what the run wrote into its
// product folder. A folder that carries the mark is what a cut-off run left only while it holds
// nothing but what that record names, as the run left it, nothing in it is in use and no service
// runs from it: only such a folder is ever removed. Anything else (a user's data, a file changed
// by an update, a running licence service) makes it an installation, which is kept.

#include <vector>

#include "framework/System.h"

// The file a new installation keeps in its product folder until the run ends or changes the
// machine beyond the folder. Its first line says so; the lines after it are the run's record.
inline constexpr wchar_t UnfinishedInstallMark[] = L"Qal-kurulum-yarim.txt";
// Written beside a mark that could not be removed: a file no record names, so that the folder
// counts as an installation whatever becomes of the mark.
inline constexpr wchar_t KeptInstallNote[] = L"Qal-kurulum-tamam.txt";

// The record of one run. Each step notes what it is about to write before it writes and what it
// wrote (size and last-write time) after, each note flushed to the mark: a run cut off at any
// point leaves a record that names everything it put into the folder. Every note raises when the
// mark cannot be written, as the run cannot go on without its record.
class TInstallRecord {
 public:
  // Makes Folder's mark, a new file, with its note: the record of a run that wrote nothing yet.
  void Start(const String& Folder);
  // Recording ends: the mark went, or the run ended.
  void Stop() { FFolder.clear(); }
  bool Active() const { return !FFolder.empty(); }
  // The product folder the record is of, full and without a trailing delimiter.
  const String& Folder() const { return FFolder; }
  // Paths (full, or relative to the current folder; "/" as "\") the run is about to write; paths
  // outside the folder are passed by, and nothing is noted while the record is not active.
  void Writing(const std::vector<String>& Paths);
  // Paths as the run left them: each file's size and last-write time.
  void Written(const std::vector<String>& Paths);

 private:
  void Append(const String& Lines);
  String NameOf(const String& Path) const;
  String FFolder;
};

// What keeps Folder, which carries the mark, from being removed as a cut-off run's leftover, as
// a line for the log ("kullanımda olan dosya: lisans\license-server.exe - ..."); empty when
// nothing does.
String LeftoverObstacle(const String& Folder);
// Removes Folder when nothing keeps it. Every file is held open for deletion before the first one
// goes, so that a removal never starts that cannot finish; when one cannot be held, nothing is
// deleted and the answer says what keeps the folder. Empty: the folder is gone.
String RemoveLeftover(const String& Folder);
// Writes KeptInstallNote into Folder; answers the system's reason when it cannot, else empty.
String WriteKeptInstallNote(const String& Folder);

// Path in the form the file functions take beyond MAX_PATH ("\\?\C:\..." or "\\?\UNC\...").
String LongPath(const String& Path);
