// A program of our own that the tests start in place of the programs the wizard runs. Copied
// under the name the wizard runs (initdb.exe, Ingenico.exe...), it appends to NAME.log beside
// itself the line "start", the working folder and the whole command line, and then behaves as
// NAME.standin beside it asks, one setting per line (no file: end at once with exit code 0):
//   exit=N                 the exit code
//   run=forever | run=MS   keep running until killed, or for MS milliseconds
//   window=CLASS|TITLE     show a top-level window of that class and title (several lines: several)
//   hidden=CLASS|TITLE     the same, never shown
//   close=ignore           a request to close a window (WM_CLOSE) is ignored
//   journal=FILE           also append one line per event to FILE (relative: beside the program),
//                          shared by several stand-ins so that their order shows:
//                            "NAME.exe|FOLDER|ARGUMENTS"  started (ARGUMENTS: after the program)
//                            "NAME.exe|stdin|TEXT"        what it read (see stdin)
//                            "service installed SERVICE"  registered (see service)
//                            "service start SERVICE|PATH", "service stop SERVICE"
//   stdin=read             read standard input when it is a file (as cmd.exe hands a pipe over)
//   service=SERVICE        started with "/install" or "register" among its arguments: registers
//                          itself as the demand-start service SERVICE (nothing when it exists) and
//                          ends; started with no arguments or with "runservice" first (by the
//                          service manager): runs as that service until it is stopped. Registered
//                          by "register ARGS", its command line is the database server's: the
//                          program, "runservice" and ARGS, every "\" written "/" as that server's
//                          own tool writes its paths
//   data=make              a command line with -D FOLDER: makes FOLDER with the file PG_VERSION in
//                          it, as the database server's initdb makes its data folder
//   data=need              run as a service with -D FOLDER: the service does not start while
//                          FOLDER\PG_VERSION is missing ("service failed SERVICE|no data")
//   server=SERVICE|FILE    psql and pg_restore against a database server that is the service
//                          SERVICE, its roles and databases kept as lines of FILE (relative: beside
//                          the program): not running, exit code 2 ("NAME.exe|no server" in the
//                          journal); "CREATE ROLE R" / "CREATE DATABASE D" add "role R" /
//                          "database D" (exit code 1 when there), a query of pg_roles or
//                          pg_database for 'NAME' ends 0 when it is there, else 1; pg_restore -d D
//                          adds "restored D" (1 without the database, or when restored already)
//   cut=TEXT               when the arguments hold TEXT: the program that started this one and this
//                          one end at once, before anything else is done (as a power cut ends both)
//   cutafter=TEXT          the same once this program has done its work
//   stop=MS                run as a service, it stays "stop pending" for MS milliseconds once asked
//                          to stop, as a service that ends its work first
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

std::wstring Base;  // the program's path without ".exe"
std::wstring Journal;
std::wstring ServiceName;
std::wstring DataSetting;  // "make", "need" or empty
bool IgnoreClose = false;
DWORD StopMs = 0;
std::wstring Server, CutBefore, CutAfter;
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
HANDLE StopEvent = nullptr;

std::string Utf8(const std::wstring& S) {
  int N = WideCharToMultiByte(CP_UTF8, 0, S.c_str(), int(S.size()), nullptr, 0, nullptr, nullptr);
  std::string R(size_t(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, S.c_str(), int(S.size()), R.data(), N, nullptr, nullptr);
  return R;
}

void Append(const std::wstring& File, const std::wstring& Text) {
  HANDLE F = CreateFileW(File.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) return;
  std::string Bytes = Utf8(Text);
  DWORD Written = 0;
  WriteFile(F, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr);
  CloseHandle(F);
}

void Log(const std::wstring& Text) { Append(Base + L".log", Text); }

void ToJournal(const std::wstring& Line) {
  if (!Journal.empty()) Append(Journal, Line + L"\r\n");
}

// One event, in the log and in the journal.
void Event(const std::wstring& Line) {
  Log(Line + L"\r\n");
  ToJournal(Line);
}

std::wstring FileNameOf(const std::wstring& Path) {
  size_t Slash = Path.find_last_of(L"\\/");
  return Slash == std::wstring::npos ? Path : Path.substr(Slash + 1);
}

// The command line after the program's own name.
std::wstring Arguments() {
  const wchar_t* P = GetCommandLineW();
  if (*P == L'"') {
    ++P;
    while (*P && *P != L'"') ++P;
    if (*P) ++P;
  } else {
    while (*P && *P != L' ' && *P != L'\t') ++P;
  }
  while (*P == L' ' || *P == L'\t') ++P;
  return P;
}

// The folder after "-D" in Args, quoted or not; empty when none.
std::wstring DataFolderOf(const std::wstring& Args) {
  size_t At = 0;
  for (;;) {
    At = Args.find(L"-D", At);
    if (At == std::wstring::npos) return L"";
    const bool Alone = (At == 0 || Args[At - 1] == L' ') && At + 2 < Args.size() && Args[At + 2] == L' ';
    At += 2;
    if (Alone) break;
  }
  while (At < Args.size() && Args[At] == L' ') ++At;
  if (At < Args.size() && Args[At] == L'"') {
    const size_t End = Args.find(L'"', At + 1);
    return Args.substr(At + 1, End == std::wstring::npos ? std::wstring::npos : End - At - 1);
  }
  return Args.substr(At, Args.find(L' ', At) - At);
}

void MakeDataFolder(const std::wstring& Folder) {
  std::wstring Path = Folder;
  for (wchar_t& C : Path)
    if (C == L'/') C = L'\\';
  for (size_t At = Path.find(L'\\', 3); At != std::wstring::npos; At = Path.find(L'\\', At + 1))
    CreateDirectoryW(Path.substr(0, At).c_str(), nullptr);
  CreateDirectoryW(Path.c_str(), nullptr);
  HANDLE F = CreateFileW((Path + L"\\PG_VERSION").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE) return;
  DWORD Written = 0;
  WriteFile(F, "10\n", 3, &Written, nullptr);
  CloseHandle(F);
}

bool HasDataFolder(const std::wstring& Folder) {
  return GetFileAttributesW((Folder + L"/PG_VERSION").c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(HANDLE F) {
  std::string Bytes;
  char Buf[1024];
  DWORD Got = 0;
  while (ReadFile(F, Buf, sizeof Buf, &Got, nullptr) && Got) Bytes.append(Buf, Got);
  return Bytes;
}

std::wstring FromUtf8(const std::string& Bytes) {
  int N = MultiByteToWideChar(CP_UTF8, 0, Bytes.c_str(), int(Bytes.size()), nullptr, 0);
  std::wstring Text(size_t(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Bytes.c_str(), int(Bytes.size()), Text.data(), N);
  return Text;
}

std::vector<std::wstring> Settings() {
  std::vector<std::wstring> Lines;
  // Whoever else has the file open (a copy of the folder, an installer moving it) is let be, and
  // a sharing refusal is waited out: a stand-in without its settings would act another program.
  HANDLE F = INVALID_HANDLE_VALUE;
  for (int Try = 0; Try < 40; ++Try) {
    F = CreateFileW((Base + L".standin").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (F != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(50);
  }
  if (F == INVALID_HANDLE_VALUE) return Lines;
  std::wstring Text = FromUtf8(ReadAll(F));
  CloseHandle(F);
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find(L'\n', Start);
    if (End == std::wstring::npos) End = Text.size();
    std::wstring Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == L'\r') Line.pop_back();
    if (!Line.empty()) Lines.push_back(Line);
    Start = End + 1;
  }
  return Lines;
}

LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_CLOSE) {
    Log(L"close requested\r\n");
    if (IgnoreClose) return 0;
    PostQuitMessage(0);
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

void MakeWindow(const std::wstring& Spec, bool Visible) {
  size_t Bar = Spec.find(L'|');
  std::wstring Class = Spec.substr(0, Bar), Title = Bar == std::wstring::npos ? L"" : Spec.substr(Bar + 1);
  WNDCLASSW C{};
  C.lpfnWndProc = &WindowProc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.lpszClassName = Class.c_str();
  RegisterClassW(&C);  // a second window of one class finds it registered
  CreateWindowExW(0, Class.c_str(), Title.c_str(), WS_OVERLAPPEDWINDOW | (Visible ? WS_VISIBLE : 0), 0, 0, 200, 100,
                  nullptr, nullptr, C.hInstance, nullptr);
}

void Report(DWORD State) {
  SERVICE_STATUS S{};
  S.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  S.dwCurrentState = State;
  S.dwControlsAccepted = State == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  S.dwWaitHint = 1000;
  SetServiceStatus(StatusHandle, &S);
}

DWORD WINAPI ServiceControl(DWORD Code, DWORD, void*, void*) {
  if (Code == SERVICE_CONTROL_STOP) {
    Event(L"service stop " + ServiceName);
    Report(SERVICE_STOP_PENDING);
    SetEvent(StopEvent);
    return NO_ERROR;
  }
  return Code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName.c_str(), &ServiceControl, nullptr);
  if (!StatusHandle) return;
  if (DataSetting == L"need" && !HasDataFolder(DataFolderOf(Arguments()))) {
    Event(L"service failed " + ServiceName + L"|no data");
    Report(SERVICE_STOPPED);
    return;
  }
  StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Event(L"service start " + ServiceName + L"|" + Base + L".exe");
  Report(SERVICE_RUNNING);
  WaitForSingleObject(StopEvent, INFINITE);
  if (StopMs) Sleep(StopMs);
  Report(SERVICE_STOPPED);
}

// Ends the process that started this one and then this one, as a power cut ends both.
void CutHere() {
  Event(FileNameOf(Base) + L".exe|cut");
  const DWORD Self = GetCurrentProcessId();
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  DWORD Parent = 0;
  for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry))
    if (Entry.th32ProcessID == Self) Parent = Entry.th32ParentProcessID;
  CloseHandle(Snapshot);
  if (HANDLE P = Parent ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Parent) : nullptr) {
    TerminateProcess(P, 9);
    WaitForSingleObject(P, 10000);
    CloseHandle(P);
  }
  ExitProcess(9);
}

// The name after Before in Args, up to a blank, a quote or a semicolon.
std::wstring NameAfter(const std::wstring& Args, const std::wstring& Before) {
  size_t At = Args.find(Before);
  if (At == std::wstring::npos) return L"";
  At += Before.size();
  const size_t End = Args.find_first_of(L" '\";", At);
  return Args.substr(At, End == std::wstring::npos ? std::wstring::npos : End - At);
}

// psql or pg_restore against the stand-in server (see server= above): the exit code.
int ServerCommand(const std::wstring& Args, const std::wstring& Folder) {
  const size_t Bar = Server.find(L'|');
  const std::wstring Service = Server.substr(0, Bar);
  std::wstring File = Bar == std::wstring::npos ? L"server.txt" : Server.substr(Bar + 1);
  if (File.find(L':') == std::wstring::npos && File[0] != L'\\') File = Folder + File;
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE S = Manager ? OpenServiceW(Manager, Service.c_str(), SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS Status{};
  const bool Runs = S && QueryServiceStatus(S, &Status) && Status.dwCurrentState == SERVICE_RUNNING;
  if (S) CloseServiceHandle(S);
  if (Manager) CloseServiceHandle(Manager);
  if (!Runs) {
    Event(FileNameOf(Base) + L".exe|no server");
    return 2;
  }
  std::vector<std::wstring> Lines;
  HANDLE F = CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (F != INVALID_HANDLE_VALUE) {
    const std::wstring Text = FromUtf8(ReadAll(F));
    CloseHandle(F);
    for (size_t Start = 0; Start < Text.size();) {
      size_t End = Text.find(L'\n', Start);
      if (End == std::wstring::npos) End = Text.size();
      std::wstring Line = Text.substr(Start, End - Start);
      if (!Line.empty() && Line.back() == L'\r') Line.pop_back();
      if (!Line.empty()) Lines.push_back(Line);
      Start = End + 1;
    }
  }
  auto Has = [&](const std::wstring& Line) {
    for (const std::wstring& L : Lines)
      if (L == Line) return true;
    return false;
  };
  auto Add = [&](const std::wstring& Line) {
    Append(File, Line + L"\r\n");
    return 0;
  };
  if (FileNameOf(Base) == L"pg_restore") {
    const std::wstring Name = NameAfter(Args, L"-d ");
    if (!Has(L"database " + Name) || Has(L"restored " + Name)) return 1;
    return Add(L"restored " + Name);
  }
  if (Args.find(L"CREATE ROLE ") != std::wstring::npos) {
    const std::wstring Line = L"role " + NameAfter(Args, L"CREATE ROLE ");
    return Has(Line) ? 1 : Add(Line);
  }
  if (Args.find(L"CREATE DATABASE ") != std::wstring::npos) {
    const std::wstring Line = L"database " + NameAfter(Args, L"CREATE DATABASE ");
    return Has(Line) ? 1 : Add(Line);
  }
  if (Args.find(L"pg_roles") != std::wstring::npos) return Has(L"role " + NameAfter(Args, L"rolname = '")) ? 0 : 1;
  if (Args.find(L"pg_database") != std::wstring::npos)
    return Has(L"database " + NameAfter(Args, L"datname = '")) ? 0 : 1;
  return 0;
}

// Registers this program as the service; an existing one stays as it is.
void InstallService(const std::wstring& Args) {
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!Manager) return;
  std::wstring Command = L"\"" + Base + L".exe\"";
  const size_t Register = Args.find(L"register");
  if (Register != std::wstring::npos) {
    Command += L" runservice" + Args.substr(Register + 8);
    for (wchar_t& C : Command)
      if (C == L'\\') C = L'/';
  }
  SC_HANDLE Service = CreateServiceW(Manager, ServiceName.c_str(), ServiceName.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                     Command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (Service) {
    Event(L"service installed " + ServiceName);
    CloseServiceHandle(Service);
  }
  CloseServiceHandle(Manager);
}

}  // namespace

int wmain() {
  wchar_t Path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, Path, MAX_PATH);
  Base = Path;
  if (Base.size() > 4 && _wcsicmp(Base.c_str() + Base.size() - 4, L".exe") == 0) Base.resize(Base.size() - 4);
  const std::wstring Folder = Base.substr(0, Base.find_last_of(L"\\/") + 1);
  wchar_t Current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, Current);
  Log(std::wstring(L"start\r\nfolder: ") + Current + L"\r\ncommand: " + GetCommandLineW() + L"\r\n");

  int ExitCode = 0;
  DWORD RunMs = 0;
  bool Windows = false, ReadInput = false;
  std::vector<std::wstring> WindowSpecs;
  for (const std::wstring& S : Settings()) {
    size_t Eq = S.find(L'=');
    std::wstring Key = S.substr(0, Eq), Value = Eq == std::wstring::npos ? L"" : S.substr(Eq + 1);
    if (Key == L"exit") ExitCode = _wtoi(Value.c_str());
    else if (Key == L"run") RunMs = Value == L"forever" ? INFINITE : DWORD(_wtoi(Value.c_str()));
    else if (Key == L"close") IgnoreClose = Value == L"ignore";
    else if (Key == L"journal")
      Journal = Value.empty() || Value.find(L':') != std::wstring::npos || Value[0] == L'\\' ? Value : Folder + Value;
    else if (Key == L"stdin") ReadInput = Value == L"read";
    else if (Key == L"service") ServiceName = Value;
    else if (Key == L"data") DataSetting = Value;
    else if (Key == L"stop") StopMs = DWORD(_wtoi(Value.c_str()));
    else if (Key == L"server") Server = Value;
    else if (Key == L"cut") CutBefore = Value;
    else if (Key == L"cutafter") CutAfter = Value;
    else if (Key == L"window" || Key == L"hidden") WindowSpecs.push_back(S);
  }
  const std::wstring Args = Arguments();
  if (!ServiceName.empty() && (Args.empty() || Args.rfind(L"runservice", 0) == 0)) {
    // Started by the service manager.
    wchar_t Empty[] = L"";
    SERVICE_TABLE_ENTRYW Table[] = {{Empty, &ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(Table) ? 0 : 1;
  }
  // The log has the command already.
  ToJournal(FileNameOf(Base) + L".exe|" + Current + L"|" + Args);
  if (ReadInput) {
    HANDLE In = GetStdHandle(STD_INPUT_HANDLE);
    // Only a file: anything else could wait for ever.
    if (In && In != INVALID_HANDLE_VALUE && GetFileType(In) == FILE_TYPE_DISK) {
      std::wstring Text = FromUtf8(ReadAll(In));
      while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r')) Text.pop_back();
      Event(FileNameOf(Base) + L".exe|stdin|" + Text);
    }
  }
  if (!CutBefore.empty() && Args.find(CutBefore) != std::wstring::npos) CutHere();
  if (!Server.empty() && ExitCode == 0) ExitCode = ServerCommand(Args, Folder);
  const bool Install = Args.find(L"/install") != std::wstring::npos || Args.find(L"register") != std::wstring::npos;
  if (!ServiceName.empty() && Install) InstallService(Args);
  if (DataSetting == L"make" && !DataFolderOf(Args).empty()) MakeDataFolder(DataFolderOf(Args));
  for (const std::wstring& S : WindowSpecs) {
    size_t Eq = S.find(L'=');
    MakeWindow(S.substr(Eq + 1), S.substr(0, Eq) == L"window");
    Windows = true;
  }
  DWORD Start = GetTickCount();
  if (Windows || RunMs) {
    for (;;) {
      DWORD Left = INFINITE;
      if (RunMs != INFINITE) {
        DWORD Spent = GetTickCount() - Start;
        if (Spent >= RunMs) break;
        Left = RunMs - Spent;
      }
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, Left, QS_ALLINPUT) == WAIT_TIMEOUT) break;
      MSG Msg;
      bool Quit = false;
      while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) Quit = true;
        DispatchMessageW(&Msg);
      }
      if (Quit) break;
    }
  }
  if (!CutAfter.empty() && Args.find(CutAfter) != std::wstring::npos) CutHere();
  Log(L"end " + std::to_wstring(ExitCode) + L"\r\n");
  return ExitCode;
}
