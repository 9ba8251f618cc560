#pragma once
// What the wizard's process, service, firewall and server tests share: scratch folders, the
// stand-in programs beside the test program, UTF-8 files, and a main form to log to.

#include <gtest/gtest.h>
#include <winsvc.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "framework/WinShell.h"
#include "installer/QalMain.h"

namespace insttest {

// The folder of the test program, where the build puts the stand-ins.
inline String BinFolder() { return ExtractFilePath(ParamStr(0)); }

inline void RemoveTree(const String& Folder) {
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
  if (Search != INVALID_HANDLE_VALUE) {
    do {
      String Name = Found.cFileName;
      if (Name == L"." || Name == L"..") continue;
      String Full = Folder + L"\\" + Name;
      if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(Found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(Full);
      else if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(Full.c_str());
      else
        DeleteFileW(Full.c_str());
    } while (FindNextFileW(Search, &Found));
    FindClose(Search);
  }
  RemoveDirectoryW(Folder.c_str());
}

// A new empty folder under the temporary folder, removed with what it holds when it goes.
class TScratchFolder {
 public:
  explicit TScratchFolder(const String& Tag) {
    static int Counter = 0;
    wchar_t Temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, Temp);
    FPath = String(Temp) + L"Qal-" + Tag + L"-" + IntToStr(Integer(GetCurrentProcessId())) + L"-" +
            IntToStr(Integer(++Counter));
    RemoveTree(FPath);
    CreateDirectoryW(FPath.c_str(), nullptr);
  }
  ~TScratchFolder() { RemoveTree(FPath); }
  const String& Path() const { return FPath; }
  String operator/(const String& Name) const { return FPath + L"\\" + Name; }

 private:
  String FPath;
};

inline std::string ReadBytes(const String& FileName) {
  std::ifstream In(FileName.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
inline String ReadText(const String& FileName) { return UTF8ToString(ReadBytes(FileName)); }
inline void WriteText(const String& FileName, const String& Text) {
  std::ofstream Out(FileName.c_str(), std::ios::binary);
  Out << UTF8Encode(Text);
}

// A reason as the wizard says a system error: the Turkish words, the system's own text after them.
inline String TurkishReason(const String& Words, Cardinal Error) {
  const String System = Trim(SysErrorMessage(Error));
  return System.empty() ? Words : Words + L" (" + System + L")";
}

// The lines of a text, without their line ends; no empty last line.
inline std::vector<String> Lines(const String& Text) {
  std::vector<String> Result;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find(L'\n', Start);
    if (End == String::npos) End = Text.size();
    String Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == L'\r') Line.pop_back();
    Result.push_back(Line);
    Start = End + 1;
  }
  return Result;
}

// The user's desktop moved into a folder of the test (a new prefix links it to the Unix home),
// and put back afterwards.
class TTestDesktop {
 public:
  TTestDesktop() {
    wchar_t Temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, Temp);
    Folder = ExcludeTrailingPathDelimiter(Temp) + L"\\QalDesktop" + IntToStr(Integer(GetCurrentProcessId()));
    ForceDirectories(Folder);
    TRegistry R;
    R.OpenKey(Key, true);
    if (R.ValueExists(L"Desktop")) {
      FOld = R.ReadString(L"Desktop");
      FHadOld = true;
      // A test killed before its end left its own folder there: the prefix's desktop comes back.
      if (Pos(L"\\QalDesktop", FOld) > 0) FOld = L"%USERPROFILE%\\Desktop";
    }
    R.WriteExpandString(L"Desktop", Folder);
  }
  ~TTestDesktop() {
    TRegistry R;
    R.OpenKey(Key, true);
    if (FHadOld) R.WriteExpandString(L"Desktop", FOld);
    else R.DeleteValue(L"Desktop");
    Clear();
    RemoveDir(Folder);
  }
  TTestDesktop(const TTestDesktop&) = delete;
  TTestDesktop& operator=(const TTestDesktop&) = delete;
  // Empties the desktop.
  void Clear() {
    RemoveTree(Folder);
    ForceDirectories(Folder);
  }
  String Folder;

 private:
  static constexpr const wchar_t* Key = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  String FOld;
  bool FHadOld = false;
};

// The target of a shell link, empty when it cannot be read.
inline String LinkTarget(const String& LinkFile) {
  IShellLinkW* Link = nullptr;
  IPersistFile* File = nullptr;
  String Result;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&Link)))) {
    if (SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))) &&
        SUCCEEDED(File->Load(LinkFile.c_str(), STGM_READ))) {
      wchar_t Path[MAX_PATH] = {};
      if (SUCCEEDED(Link->GetPath(Path, MAX_PATH, nullptr, SLGP_RAWPATH))) Result = Path;
    }
    if (File) File->Release();
    Link->Release();
  }
  return Result;
}

// The Unix name of a Windows path under Wine; empty elsewhere.
inline std::string UnixName(const String& Path) {
  using TUnixName = char* (*)(const wchar_t*);
  auto Get = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* Name = Get ? Get(Path.c_str()) : nullptr;
  if (!Name) return std::string();
  std::string Result = Name;
  HeapFree(GetProcessHeap(), 0, Name);
  return Result;
}

// Runs a Unix program with two path arguments and waits until Done answers true.
inline bool RunUnix(const String& Program, const std::string& A, const std::string& B, const std::function<bool()>& Done) {
  String Command = Program + L" \"" + UTF8ToString(A) + L"\"" + (B.empty() ? L"" : L" \"" + UTF8ToString(B) + L"\"");
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
    return false;
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  // A Unix program's process handle may signal before the program has run.
  for (int Try = 0; Try < 250; ++Try) {
    if (Done()) return true;
    Sleep(20);
  }
  return false;
}

inline bool IsDirectoryLink(const String& Path) {
  DWORD Attributes = GetFileAttributesW(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Directory links to a target, made for a test and removed after it. Wine cannot make one from
// the Windows side, but shows a Unix symbolic link to a folder as a reparse point, as Windows
// shows a junction; nor can it remove one, so the links go the way they came.
class TDirectoryLinks {
 public:
  ~TDirectoryLinks() {
    for (const String& Link : FLinks)
      if (IsDirectoryLink(Link) && !RemoveDirectoryW(Link.c_str()))
        RunUnix(L"/bin/rm", UnixName(Link), "", [&] { return GetFileAttributesW(Link.c_str()) == INVALID_FILE_ATTRIBUTES; });
  }
  bool Make(const String& Link, const String& Target) {
    FLinks.push_back(Link);
    if (CreateSymbolicLinkW(Link.c_str(), Target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsDirectoryLink(Link))
      return true;
    std::string Parent = UnixName(ExcludeTrailingPathDelimiter(ExtractFilePath(Link)));
    if (Parent.empty()) return false;
    return RunUnix(L"/bin/ln -s", UnixName(Target), Parent + "/" + UTF8Encode(ExtractFileName(Link)),
                   [&] { return IsDirectoryLink(Link); });
  }

 private:
  std::vector<String> FLinks;
};

// A symbolic link at Link to the file Target, made from the Unix side: Wine lists it as a plain
// file, and follows it when it opens it. False where that cannot be done (not under Wine).
inline bool MakeFileLink(const String& Link, const String& Target) {
  const std::string Unix = UnixName(Link);
  if (Unix.empty()) return false;
  return RunUnix(L"/bin/ln -s", UnixName(Target), Unix, [&] { return FileExists(Link); });
}

// Removes a link made from the Unix side: Wine's DeleteFileW would follow it and delete its target.
inline void RemoveFileLink(const String& Link) {
  RunUnix(L"/bin/rm -f", UnixName(Link), "", [&] { return GetFileAttributesW(Link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// A copy of Source, its times kept, made from the Unix side as Target: a name that differs from
// Source's in letter case only is a file of its own on a case-sensitive folder.
inline bool CopyFromUnixSide(const String& Source, const String& Target) {
  // The folder's Unix name and the name as given: Wine would map the name to the file of the other case.
  const std::string From = UnixName(Source), Folder = UnixName(ExcludeTrailingPathDelimiter(ExtractFilePath(Target)));
  if (From.empty() || Folder.empty()) return false;
  const std::string To = Folder + "/" + UTF8Encode(ExtractFileName(Target));
  return RunUnix(L"/bin/cp -p", From, To, [&] {
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((ExtractFilePath(Target) + L"*").c_str(), &Found);
    bool Seen = false;
    if (Search != INVALID_HANDLE_VALUE) {
      do Seen = Seen || ExtractFileName(Target) == Found.cFileName;
      while (FindNextFileW(Search, &Found));
      FindClose(Search);
    }
    return Seen;
  });
}

// A small drive in place of the disk of Folder and everything below it, with Free bytes free now:
// the files below Folder take their sizes from it as they grow. What the wizard asks of the free
// space there, and what it writes there, meet it (QalFreeSpace); gone with the object.
class TSmallDisk {
 public:
  TSmallDisk(const String& Folder, Int64 Free) {
    HANDLE H = CreateFileW(Folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FFolder = H == INVALID_HANDLE_VALUE ? String() : Plain(FinalPathOf(H));
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    EXPECT_FALSE(FFolder.empty()) << "no folder " << UTF8Encode(Folder);
    FCapacity = Used(FFolder) + Free;
    QalFreeSpace = &Room;
  }
  ~TSmallDisk() { QalFreeSpace = nullptr; }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

 private:
  static String Plain(const String& Path) { return Path.starts_with(L"\\\\?\\") ? Path.substr(4) : Path; }
  static Int64 Used(const String& Folder) {
    Int64 Total = 0;
    WIN32_FIND_DATAW Found;
    HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) return 0;
    do {
      const String Name = Found.cFileName;
      if (Name == L"." || Name == L"..") continue;
      if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        Total += Used(Folder + L"\\" + Name);
      else
        Total += (Int64(Found.nFileSizeHigh) << 32) | Found.nFileSizeLow;
    } while (FindNextFileW(Search, &Found));
    FindClose(Search);
    return Total;
  }
  static Int64 Room(const String& Path) {
    const String P = Plain(Path);
    if (!SameFileName(P, FFolder) &&
        !(P.size() > FFolder.size() && SameFileName(P.substr(0, FFolder.size() + 1), FFolder + L"\\")))
      return -1;
    return std::max<Int64>(0, FCapacity - Used(FFolder));
  }
  static inline String FFolder;
  static inline Int64 FCapacity = 0;
};

// Writes Bytes as the file Name of Run, as the wizard writes a file of its run.
inline void WriteRunFile(TInstallRecord& Run, const String& Name, const std::string& Bytes) {
  Run.WriteFile(Name, [&](TWriteSink& Sink) { Sink.Write(Bytes.data(), Bytes.size()); });
}

// The stand-in program copied into Folder as Name ("Ingenico.exe"), behaving as Settings (the
// lines of its .standin file) ask; answers its path. It logs to the same name with ".log".
inline String PlaceStandin(const String& Folder, const String& Name, const String& Settings = L"") {
  String Target = Folder + L"\\" + Name;
  CopyFileW((BinFolder() + L"standin_program.exe").c_str(), Target.c_str(), FALSE);
  String Base = ChangeFileExt(Target, L"");
  if (!Settings.empty()) WriteText(Base + L".standin", Settings);
  return Target;
}
inline String StandinLog(const String& Program) { return ReadText(ChangeFileExt(Program, L".log")); }

// The log lines of the main form, with their time cut off: "- [hh:nn:ss] " is 13 characters.
inline std::vector<String> LogLines(TfrmQalMain* Form) {
  std::vector<String> Result;
  TStrings* L = Form->Memo1->GetLines();
  for (Integer I = 0; I < L->GetCount(); ++I) Result.push_back(L->GetStrings(I).substr(13));
  return Result;
}

// A day of this process's own after 2100, with the time of day of the real clock: the log file is
// named after the day, and test programs running at the same time in one folder must not write,
// read and delete one another's log. Drawn from the start's clock tick (100 ns) and process id:
// programs in different Wine prefixes have process ids of different servers, which may be equal.
inline Cardinal RandomLogDay() {
  LARGE_INTEGER Tick{};
  QueryPerformanceCounter(&Tick);
  uint64_t X = uint64_t(Tick.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 40);
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;  // mixed so that near ticks land far apart
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return Cardinal((X ^ (X >> 31)) % 2800000);  // up to the year 9766
}
inline TDateTime ProcessLogDayNow() {
  static const double Day = EncodeDate(2100, 1, 1).Val + double(RandomLogDay());
  const double Real = Now().Val;
  return TDateTime(Day + (Real - double(Int64(Real))));
}

// The wizard's main form as the program makes it, never shown (the start-up checks stay out),
// for the routines that log through it. The log file goes to a day of the process's own.
class TMainFormTest : public testing::Test {
 protected:
  void SetUp() override {
    SavedClock = QalClock;
    QalClock = &ProcessLogDayNow;
    RegisterQalClasses();
    Application->SetTitle(QalTitle);
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    SavedTick = QalTickCount;
    SavedPause = QalPause;
    SavedRestart = QalRestartWindows;
    SavedAddress = QalLocalAddress;
    SavedConnected = QalInternetConnected;
  }
  void TearDown() override {
    delete Form;
    QalTickCount = SavedTick;
    QalPause = SavedPause;
    QalRestartWindows = SavedRestart;
    QalLocalAddress = SavedAddress;
    QalInternetConnected = SavedConnected;
    DeleteFileW(GetLogFileName().c_str());
    QalClock = SavedClock;
  }
  TfrmQalMain* Form = nullptr;

 private:
  TClockProc SavedClock;
  TTickCountProc SavedTick;
  TPauseProc SavedPause;
  TRestartWindowsProc SavedRestart;
  TLocalAddressProc SavedAddress;
  TConnectedProc SavedConnected;
};

// A clock for the waits that moves Step milliseconds at every reading, and a pause that only
// counts: a minute of polling passes in a moment.
struct TFakeTime {
  static inline Cardinal Now = 0;
  static inline Cardinal Step = 0;
  static inline int Pauses = 0;
  static inline Cardinal Paused = 0;
  static void Install(Cardinal AStep) {
    Now = 1000;
    Step = AStep;
    Pauses = 0;
    Paused = 0;
    QalTickCount = [] { return Now += Step; };
    QalPause = [](Cardinal Ms) {
      ++Pauses;
      Paused += Ms;
    };
  }
};

// ---- Services of the test's Wine prefix ------------------------------------------------------

// Ends the service's process, stops and removes it; nothing when it is not installed.
inline void RemoveService(const String& Name) {
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (SC_HANDLE Service = OpenServiceW(Manager, Name.c_str(), SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS_PROCESS Status{};
    DWORD Needed = 0;
    if (QueryServiceStatusEx(Service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&Status), sizeof Status,
                             &Needed) &&
        Status.dwProcessId != 0) {
      if (HANDLE P = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Status.dwProcessId)) {
        TerminateProcess(P, 0);
        WaitForSingleObject(P, 5000);
        CloseHandle(P);
      }
    }
    DeleteService(Service);
    CloseServiceHandle(Service);
    // The manager lets a deleted service go only when its process and handles are gone: under a
    // loaded machine that takes more than a few seconds, and a run that found it would skip it.
    for (int Try = 0; Try < 1500 && GetServiceState(L"", Name) != 0; ++Try) Sleep(20);
    EXPECT_EQ(GetServiceState(L"", Name), 0) << "the service " << Name.c_str() << " outlived its removal";
  }
  CloseServiceHandle(Manager);
}

// Starts the service and waits until it runs.
inline void StartTestService(const String& Name) {
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE Service = OpenServiceW(Manager, Name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS);
  StartServiceW(Service, 0, nullptr);
  for (int Try = 0; Try < 1500 && GetServiceState(L"", Name) != 4; ++Try) Sleep(20);
  EXPECT_EQ(GetServiceState(L"", Name), 4) << "the service " << Name.c_str() << " did not start";
  CloseServiceHandle(Service);
  CloseServiceHandle(Manager);
}

// Asks the service to stop and returns at once (a service slow to stop stays "stop pending").
inline void AskToStop(const String& Name) {
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE Service = OpenServiceW(Manager, Name.c_str(), SERVICE_STOP);
  SERVICE_STATUS Status{};
  EXPECT_TRUE(ControlService(Service, SERVICE_CONTROL_STOP, &Status)) << "the service " << Name.c_str();
  CloseServiceHandle(Service);
  CloseServiceHandle(Manager);
}

}  // namespace insttest
