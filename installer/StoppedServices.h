#pragma once
// The record of the services an update stopped, kept outside the run: an update cut off from
// outside (a kill, a power cut) leaves it behind, and the next start of the wizard starts again
// the services it proves that update stopped, and no other.
//
// The record is one value under HKEY_LOCAL_MACHINE, where only administrators write and a value
// is replaced whole, rewritten and flushed at each note: the update's process (its id and start
// time: the update runs as long as that process does), then for each service a note before its
// stop ("durduruluyor") that becomes a note after it ("durduruldu") once the service no longer
// runs, with its name and its command line as the service manager had it, and a check value over
// all of it. Beside the services it notes the folders where the update is writing a file under a
// name of its own (the backup's archive, the copy's files), so that what a cut leaves of them can
// be found and removed. A record of another form, size or check value proves nothing.

#include <vector>

#include "framework/System.h"

inline constexpr wchar_t StoppedServicesKey[] = L"SOFTWARE\\Zelkor\\Qal";
inline constexpr wchar_t StoppedServicesValue[] = L"GuncellemeninDurdurduguHizmetler";

// A service a record names: its command line when the update stopped it, and whether the record
// proves the stop done (Stopped) or only begun.
struct TStoppedService {
  String Name;
  String Command;
  bool Stopped = false;
};

// A folder where the update may have left files under its run-only names ("~qal-RUNID-N.tmp",
// RunFiles.h): noted before such a file is made there, the note ended once none is left.
struct TRunTemporaries {
  String Folder;
  String RunId;
};

// The record of this process's update. Nothing is noted while it is not started.
class TStoppedServicesRecord {
 public:
  // Writes the record of this process, naming no service yet; raises when it cannot be written.
  void Start();
  bool Active() const { return FActive; }
  // Before the stop of Name, whose command line is Command, and once it no longer runs; both
  // raise when the record cannot be written.
  void Stopping(const String& Name, const String& Command);
  void Stopped(const String& Name);
  // Whether the record proves that this update stopped Name.
  bool StoppedByThisUpdate(const String& Name) const;
  // What a cut-off update's record named and is not done with yet, taken into this one as it was
  // noted there (the next start or update finishes it).
  void Carry(const TStoppedService& Service);
  void Carry(const TRunTemporaries& Temporaries);
  // A name of this update's own for a file it makes in Folder (a final path), the folder noted
  // first; and the note ended once no such file is left there.
  String TemporaryName(const String& Folder);
  void TemporaryGone(const String& Folder);
  // Ends the record and removes it: empty, or the system's reason why it stayed. One that still
  // notes files under run-only names (their removal failed) is kept with those alone.
  String Finish();
  // Ends the record in memory only (what it noted was done another way).
  void Drop();

 private:
  void Write() const;
  std::vector<TStoppedService> FServices;
  std::vector<TRunTemporaries> FTemporaries;
  String FRunId;
  Cardinal FCount = 0;
  bool FActive = false;
};

// What the registry holds of an update's record.
struct TStoppedServicesLeft {
  enum TState {
    None,           // no record
    OwnerRunning,   // the update that wrote it still runs (another wizard's)
    Left,           // its update ended without removing it: Services
    Damaged         // it proves nothing: Problem says why
  };
  TState State = None;
  std::vector<TStoppedService> Services;  // in the order noted
  std::vector<TRunTemporaries> Temporaries;
  String Problem;
};
TStoppedServicesLeft ReadStoppedServices();
// Test seam: opens the record's process for its start time, as OpenProcess does.
using TOpenRecordOwnerProc = void* (*)(Cardinal Access, Cardinal ProcessId);
extern TOpenRecordOwnerProc QalOpenRecordOwner;
// Removes the record: empty, or the system's reason why it stayed (none there: empty).
String RemoveStoppedServices();
