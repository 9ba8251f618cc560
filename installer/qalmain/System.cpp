// Programs, services and the system's settings (the firewall, a static address) as the wizard's
// steps use them.

#include <algorithm>

#include "framework/ComObj.h"
#include "framework/PsAPI.h"
#include "framework/Registry.h"
#include "framework/ShellAPI.h"
#include "framework/ShlObj.h"
#include "framework/SysUtils.h"
#include "framework/TlHelp32.h"
#include "framework/WinShell.h"
#include "framework/Windows.h"
#include "installer/qalmain/Internal.h"

using namespace qalmain;

namespace {

Cardinal SystemTickCount() { return GetTickCount(); }

// Waits Ms milliseconds while still handling window messages, so the form keeps painting and
// responding. Each wake-up, whether from input or the time running out, goes round the loop and
// waits again for the remainder: with Ms 500 and a message after 120 ms, the next wait is for 380
// ms. It returns early once the application is terminating.
void PauseWithMessages(Cardinal Ms) {
  DWORD Start = GetTickCount();
  for (;;) {
    // The unsigned subtraction stays right when the tick counter wraps to zero between Start and
    // now.
    DWORD Spent = GetTickCount() - Start;
    // This test must come before the wait, because Ms - Spent is unsigned and would turn into a
    // huge timeout if Spent were larger.
    if (Spent >= Ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Ms - Spent, QS_ALLINPUT);
    Application->ProcessMessages();
    if (Application->GetTerminated()) break;
  }
}

// A forced restart needs the shutdown privilege, which an elevated process holds but has not
// enabled.
Cardinal RestartWindows() {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token)) return GetLastError();
  TOKEN_PRIVILEGES Privileges{};
  Privileges.PrivilegeCount = 1;
  Privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  DWORD Error = ERROR_SUCCESS;
  // AdjustTokenPrivileges returns success even when the token does not hold the privilege, and
  // reports that through GetLastError alone. That is why the last error is tested after a
  // successful call too.
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &Privileges.Privileges[0].Luid) ||
      !AdjustTokenPrivileges(Token, FALSE, &Privileges, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS)
    Error = GetLastError();
  // The error was saved before this call, since CloseHandle may change the thread's last error.
  CloseHandle(Token);
  if (Error != ERROR_SUCCESS) return Error;
  // EWX_FORCE ends programs without asking them, so unsaved work in them is lost. ERROR_SUCCESS
  // means the restart has been started, not finished: the call returns while this process is still
  // running.
  if (!ExitWindowsEx(EWX_REBOOT | EWX_FORCE, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED))
    return GetLastError();
  return ERROR_SUCCESS;
}

String LocalAddressOfMainForm() {
  // The cast gives null both for a missing main form and for one of another class, and either way
  // the address is empty.
  auto* Main = dynamic_cast<TfrmQalMain*>(Application->GetMainForm());
  return Main ? Main->GetLocalIP() : String();
}

// A dotted IPv4 address in 127.0.0.0/8, four parts of 0..255 and nothing else.
bool IsLoopbackAddressText(const String& Text) {
  Integer Parts[4] = {};
  size_t At = 0;
  for (Integer I = 0; I < 4; ++I) {
    if (I > 0) {
      if (At >= Text.size() || Text[At] != L'.') return false;
      ++At;
    }
    const size_t Start = At;
    // At most three digits are taken, so a part never exceeds 999 and cannot overflow. In
    // "1270.0.0.1" the first part stops at 127, the next character is a zero instead of a dot, and
    // the text is refused.
    while (At < Text.size() && At - Start < 3 && Text[At] >= L'0' && Text[At] <= L'9')
      Parts[I] = Parts[I] * 10 + (Text[At++] - L'0');
    // At == Start means no digit was found, as in "127..0.1".
    if (At == Start || Parts[I] > 255) return false;
  }
  // The position must be at the end, so trailing text such as a port or a space is refused.
  return At == Text.size() && Parts[0] == 127;
}

// Service names compare as the service manager compares them: case ignored whatever the locale.
bool StartsWithIgnoringCase(const String& Prefix, const String& Name) {
  // The length test comes first, so a name shorter than the prefix fails without being compared.
  return Name.size() >= Prefix.size() && SameFileName(Name.substr(0, Prefix.size()), Prefix);
}

// The element of the adapter's IPSubnet that pairs with Address in its IPAddress; empty when
// the adapter reports none.
String SubnetOf(const Variant& Adapter, const String& Address) {
  const Variant Addresses = Adapter.OlePropertyGet(L"IPAddress");
  const Variant Subnets = Adapter.OlePropertyGet(L"IPSubnet");
  if (!VarIsArray(Addresses) || !VarIsArray(Subnets)) return String();
  Integer Low = VarArrayLowBound(Addresses, 1), High = VarArrayHighBound(Addresses, 1);
  for (Integer I = Low; I <= High; ++I) {
    if (Addresses[I].AsString() != Address) continue;
    // The two arrays are paired by distance from their own lower bounds, so they need not start at
    // the same index. With addresses from 0 and subnets from 1, address 2 pairs with subnet 3.
    Integer J = VarArrayLowBound(Subnets, 1) + (I - Low);
    if (J <= VarArrayHighBound(Subnets, 1)) return Subnets[J].AsString();
  }
  return String();
}

}  // namespace

bool qalmain::ServiceKeyExists(const String& Name) {
  TRegistry Registry(KEY_READ);
  Registry.SetRootKey(HKEY_LOCAL_MACHINE);
  return Registry.KeyExists(ServicesKey + Name);
}

// The caller owns the list. It is empty when the key cannot be opened. The names are registry
// subkeys, so device drivers appear among them as well as services.
std::unique_ptr<TStringList> qalmain::ServiceNames() {
  auto Names = std::make_unique<TStringList>();
  TRegistry Registry(KEY_READ);
  Registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (Registry.OpenKeyReadOnly(ServicesKey)) Registry.GetKeyNames(Names.get());
  return Names;
}

// Only the start of the name is compared, so a version suffix does not matter: "PostgreSQL-x64-10"
// and "zelkor-pg10" both match.
bool qalmain::IsDatabaseServiceName(const String& Name) {
  return StartsWithIgnoringCase(L"postgresql", Name) || StartsWithIgnoringCase(L"Zelkor-PG", Name);
}

// Returns the command line as registered, quotes and arguments included. An empty result covers
// every failure alike: no access to the manager, no such service, or a configuration that cannot
// be read.
String qalmain::ServiceCommandLine(const String& Name) {
  SC_HANDLE Manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!Manager) return String();
  String Command;
  if (SC_HANDLE Service = OpenServiceW(Manager, Name.c_str(), SERVICE_QUERY_CONFIG)) {
    DWORD Needed = 0;
    // The first call passes no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
    // leaving the required size in Needed. Any other outcome, or a size above 64 KB, leaves
    // Command empty.
    if (!QueryServiceConfigW(Service, nullptr, 0, &Needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER &&
        Needed <= 64 * 1024) {
      std::vector<BYTE> Buffer(Needed);
      auto* Config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(Buffer.data());
      // lpBinaryPathName points into Buffer, so the text is copied to Command before Buffer goes
      // out of scope.
      if (QueryServiceConfigW(Service, Config, Needed, &Needed) && Config->lpBinaryPathName)
        Command = Config->lpBinaryPathName;
    }
    CloseServiceHandle(Service);
  }
  CloseServiceHandle(Manager);
  return Command;
}

// Splits on spaces and tabs outside double quotes and drops the quotes themselves. "C:\A B\pg.exe"
// -D "D:\data", quoted as shown, gives three words: C:\A B\pg.exe, -D and D:\data. A backslash is
// an ordinary character here and does not escape a quote.
std::vector<String> qalmain::CommandWords(const String& Command) {
  std::vector<String> Words;
  String Word;
  // Any records that a word has begun, even if it has no characters yet. It lets "" count as an
  // empty word, while a run of several spaces adds none.
  bool Quoted = false, Any = false;
  for (wchar_t C : Command) {
    if (C == L'"') {
      Quoted = !Quoted;
      Any = true;
    } else if ((C == L' ' || C == L'\t') && !Quoted) {
      if (Any) Words.push_back(Word);
      Word.clear();
      Any = false;
    } else {
      Word += C;
      Any = true;
    }
  }
  if (Any) Words.push_back(Word);
  return Words;
}

// The program is the first word of the service's command line. It is empty when that line could
// not be read.
String qalmain::ServiceProgram(const String& Name) {
  const std::vector<String> Words = CommandWords(ServiceCommandLine(Name));
  return Words.empty() ? String() : Words[0];
}

// An unreadable program yields a Turkish notice in parentheses instead of a folder, so the result
// is for display and must not be used as a path without checking.
String qalmain::ProgramFolder(const String& Program) {
  return Program.empty() ? String(L"(hizmetin programı okunamadı)") : ExtractFileDir(Program);
}

// The clock, pause, restart and local address are reached through these pointers, so a replacement
// takes effect for the functions below without changing them.
TTickCountProc QalTickCount = &SystemTickCount;
TPauseProc QalPause = &PauseWithMessages;
TRestartWindowsProc QalRestartWindows = &RestartWindows;
TLocalAddressProc QalLocalAddress = &LocalAddressOfMainForm;

String ServerSearchAddress() {
  // Only ever a narrowing to loopback (the demo, the tests): a real network is never chosen this way.
  wchar_t Buffer[64] = {};
  // The call returns 0 when the variable is not set, and the size it needs when the buffer is too
  // small. A length of 64 or more therefore means Buffer holds no usable value.
  const DWORD Length = GetEnvironmentVariableW(L"QAL_LOCAL_ADDRESS", Buffer, 64);
  if (Length > 0 && Length < 64 && IsLoopbackAddressText(Buffer)) return Buffer;
  return QalLocalAddress();
}

// Returns true when the process ended by itself or when no process handle came back; false when it
// could not be started, ran past TimeoutMs, or was left running because the application is
// terminating. A TimeoutMs of 0 waits without limit. Messages are handled during the wait, so
// other handlers of the form can run before this returns.
bool TfrmQalMain::RunAndWait(const String& FileName, const String& Parameters, Cardinal TimeoutMs,
                             const String& WorkingFolder, Cardinal* ExitCode) {
  // ExitCode stays 0 when the start fails or the wait is cut short, so 0 means success only
  // together with a true result.
  if (ExitCode) *ExitCode = 0;
  Application->ProcessMessages();
  TProcessHandle Process;
  try {
    Process = ShellExecuteProcess(NativeUInt(Application->GetHandle()), L"open", FileName, Parameters, WorkingFolder,
                                  SW_HIDE);
  } catch (const Exception& E) {
    // The reason in Turkish, the system's own text after it, on the one line.
    auto* OS = dynamic_cast<const EOSError*>(&E);
    const String Reason = OS ? FileErrorText(OS->ErrorCode) : E.Message();
    AddToLog(LogRed, L"Komut çalıştırılamadı: " + FileName + L" " + Parameters + L" - " + Reason);
    return false;
  }
  bool Ended = true;  // without a process (handed to a running program) there is nothing to wait for
  if (Process) {
    Cardinal Start = QalTickCount();
    for (;;) {
      // Waiting in slices of 200 ms keeps the window responsive. The timeout is checked after each
      // slice, so it may be overrun by about one slice.
      Ended = Process.WaitFor(200);
      Application->ProcessMessages();
      if (Ended) break;
      if (TimeoutMs != 0 && QalTickCount() - Start > TimeoutMs) {
        Process.Terminate(0);
        // Termination is asynchronous, so the process gets up to a second to disappear. Ended
        // stays false even if it does, and the caller still sees the timeout.
        Process.WaitFor(1000);
        AddToLog(LogRed, L"Komut çalıştırılamadı: " + FileName + L" " + Parameters + L" - zaman aşımı");
        break;
      }
      // On the way out of the program the process is left to run.
      if (Application->GetTerminated()) break;
    }
    if (Ended && ExitCode) *ExitCode = Process.ExitCode();
  }
  Process.Close();
  Application->ProcessMessages();
  return Ended;
}

// Waits without a time limit and discards the result. A failed start shows up in the log alone.
void TfrmQalMain::RunNet(const String& Parameters) { RunAndWait(L"net", Parameters, 0, GetSystemX86Folder()); }

// Returns the service's SERVICE_ state, such as 4 for running, or 0 when the manager, the service
// or its status cannot be reached. The real states start at 1, so 0 cannot be mistaken for one. An
// empty MachineName means this computer.
Integer GetServiceState(const String& MachineName, const String& ServiceName) {
  SC_HANDLE Manager = OpenSCManagerW(MachineName.empty() ? nullptr : MachineName.c_str(), nullptr, SC_MANAGER_CONNECT);
  if (!Manager) return 0;
  Integer State = 0;
  if (SC_HANDLE Service = OpenServiceW(Manager, ServiceName.c_str(), SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS Status{};
    if (QueryServiceStatus(Service, &Status)) State = Integer(Status.dwCurrentState);
    CloseServiceHandle(Service);
  }
  CloseServiceHandle(Manager);
  return State;
}

String GetSystemX86Folder() { return GetSpecialFolderPath(CSIDL_SYSTEMX86); }

// The 32-bit Program Files folder, where a 32-bit wizard's installs have always gone.
String GetProgramFilesFolder() { return GetSpecialFolderPath(CSIDL_PROGRAM_FILESX86); }

String GetDesktopFolder() { return GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }

// Called for one top-level window at a time. It collects the process ids, as text, of visible
// windows whose title names the product and whose class starts with T. It returns true on every
// path so that the enumeration goes on to the remaining windows.
bool EnumProgramWindowsProc(NativeUInt Wnd, TStrings* List) {
  String Title = WindowText(Wnd), Class = WindowClassName(Wnd);
  if (!WindowVisible(Wnd)) return true;
  bool Product = Title.find(L"Zelkor") != String::npos || Title.find(L"Halvex") != String::npos;
  if (!Product || Class.empty() || Class[0] != L'T' || Class == L"TfrmQalMain") return true;
  Cardinal Process = WindowProcessId(Wnd);
  // The wizard's own forms carry the application title, which names the product.
  if (Process == 0 || Process == GetCurrentProcessId()) return true;
  String Id = IntToStr(Process);
  // A program with several matching windows is listed once.
  if (List->IndexOf(Id) < 0) List->Add(Id);
  return true;
}

// Name may be a full path or a bare file name such as "Ingenico.exe"; the two halves of the test
// cover one each. The first match in the snapshot wins, and 0 means none was found.
Cardinal FindProcessByName(const String& Name) {
  for (const TProcessEntry& Entry : ProcessSnapshot()) {
    String Path = GetProcessModuleFileName(Entry.ProcessID, 261);
    if ((!Path.empty() && SameFileName(Path, Name)) || SameFileName(Entry.ExeFile, Name)) return Entry.ProcessID;
  }
  return 0;
}

// The result's Id tells the caller whether there is anything to report. It is filled in once a
// process was ended or refused to be, and left untouched for text that is not a positive number,
// for this process itself and for one already gone.
TEndedProgram KillProcessById(const String& Id) {
  TEndedProgram Ended;
  Integer Process = StrToIntDef(Id, 0);
  if (Process <= 0 || Cardinal(Process) == GetCurrentProcessId()) return Ended;
  // The path is read through the handle that ends the process: it names the program ended, even
  // should the id be taken by another process meanwhile.
  HANDLE H = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(Process));
  if (!H) {
    const DWORD Error = GetLastError();
    if (Error == ERROR_INVALID_PARAMETER) return Ended;  // it ended meanwhile
    Ended.Id = Cardinal(Process);
    Ended.Error = Error;
    // With no handle to ask, the path is looked up by id so that the log can still name the
    // program that stayed open.
    Ended.Path = GetProcessModuleFileName(Ended.Id);
    return Ended;
  }
  Ended.Id = Cardinal(Process);
  std::vector<wchar_t> Path(32768);
  // Length goes in as the buffer's capacity and comes back as the number of characters without the
  // terminator, which is what assign needs.
  DWORD Length = DWORD(Path.size());
  if (QueryFullProcessImageNameW(H, 0, Path.data(), &Length)) Ended.Path.assign(Path.data(), Length);
  if (!TerminateProcess(H, 0)) Ended.Error = GetLastError();
  CloseHandle(H);
  return Ended;
}

// Gathers the ids first and ends the processes afterwards, so the window enumeration is over
// before any window disappears. Ids for which there was nothing to end are left out of the result.
std::vector<TEndedProgram> CloseProgramProcesses() {
  TStringList Ids;
  EnumTopLevelWindows([&](NativeUInt Wnd) { return EnumProgramWindowsProc(Wnd, &Ids); });
  // This program is looked for by its file name, because the window test might not pick it up.
  // IndexOf keeps it from being listed twice.
  if (Cardinal Ingenico = FindProcessByName(L"Ingenico.exe")) {
    String Id = IntToStr(Ingenico);
    if (Ids.IndexOf(Id) < 0) Ids.Add(Id);
  }
  std::vector<TEndedProgram> Ended;
  for (Integer I = 0; I < Ids.GetCount(); ++I) {
    TEndedProgram Program = KillProcessById(Ids.GetStrings(I));
    if (Program.Id != 0) Ended.push_back(std::move(Program));
  }
  return Ended;
}

void TfrmQalMain::CloseProductPrograms() {
  AddToLog(LogWhite, L"Zelkor programları kapatılıyor...");
  // All stays true when no program was running, so the closing green line appears then as well.
  bool All = true;
  for (const TEndedProgram& Program : CloseProgramProcesses()) {
    const String Which = Program.Path.empty() ? L"işlem " + UIntToStr(Program.Id) + L" (programın yolu okunamadı)"
                                              : Program.Path;
    if (Program.Error == 0) {
      AddToLog(LogWhite, L"Program kapatıldı: " + Which);
    } else {
      AddToLog(LogRed, L"Program kapatılamadı: " + Which + L" - " + FileErrorText(Program.Error));
      All = false;
    }
  }
  if (All) AddToLog(LogGreen, L"Zelkor programları kapatıldı...");
}

// Opens one TCP port in the firewall profile that is current at the time of the call. The port
// object is filled in completely before it is added to the profile's list.
void TfrmQalMain::AddFirewallPort(const String& Name, Integer Port) {
  Variant FwMgr = CreateOleObject(L"HNetCfg.FwMgr");
  Variant Profile = FwMgr.OlePropertyGet(L"LocalPolicy").OlePropertyGet(L"CurrentProfile");
  Variant OpenPort = CreateOleObject(L"HNetCfg.FWOpenPort");
  OpenPort.OlePropertySet(L"Name", Name);
  OpenPort.OlePropertySet(L"Protocol", 6);  // TCP
  OpenPort.OlePropertySet(L"Port", Port);
  OpenPort.OlePropertySet(L"Scope", 0);  // all addresses
  OpenPort.OlePropertySet(L"Enabled", true);
  Profile.OlePropertyGet(L"GloballyOpenPorts").OleProcedure(L"Add", OpenPort);
}

void TfrmQalMain::AddFirewallRules() {
  ResetProgress();
  AddToLog(LogWhite, L"Güvenlik Duvarına Portlar Ekleniyor ..");
  AddFirewallPort(L"Zelkor-PG10", 5452);
  // Opens the six ports 3001 to 3006 under the names ZELKOR-3001 to ZELKOR-3006.
  for (Integer Port = 3001; Port <= 3006; ++Port) AddFirewallPort(L"ZELKOR-" + IntToStr(Port), Port);
  AddToLog(LogGreen, L"Güvenlik Duvarına Portlar Eklendi ..");
}

void TfrmQalMain::MakeIpStatic() {
  Application->ProcessMessages();
  AddToLog(LogWhite, L"İp sabitleniyor..");
  String Address = QalLocalAddress();
  String Description = GetAdapterDescription(Address);
  // Both values are needed: the description selects the adapter to change, and the address is the
  // one it will keep. Nothing has been changed yet at this point, so returning here leaves the
  // network as it was.
  if (Address.empty() || Description.empty()) {
    AddToLog(LogRed, L"İp sabitlenemedi: yerel ip adresinin ağ bağdaştırıcısı bulunamadı");
    return;
  }
  SetLastingChange();
  SetStaticAddress(Description, Address, L"255.255.255.0");
  AddToLog(LogGreen, L"İp sabitlendi..");
  // The wait below is needed only when the connection is not already up after the change.
  if (QalInternetConnected()) return;
  AddToLog(LogWhite, L"İnternet bağlantısı bekleniyor..");
  // A new address that broke the connection must not hold the run for ever.
  Cardinal Start = QalTickCount();
  while (!QalInternetConnected()) {
    // The wait gives up after 60 seconds, or at once when the application is terminating. It ends
    // with a log line and no exception, so the caller carries on.
    if (QalTickCount() - Start >= 60000 || Application->GetTerminated()) {
      AddToLog(LogRed, L"İnternet bağlantısı kurulamadı..");
      return;
    }
    // Pausing through QalPause keeps messages moving between attempts, which are about half a
    // second apart.
    QalPause(500);
  }
}

// Finds the adapter that holds Address by going through the address lists of all adapters. It
// returns the adapter's description, or an empty string when none has that address.
String TfrmQalMain::GetAdapterDescription(const String& Address) {
  Variant Wmi = OleGetObject(L"winmgmts:\\\\.\\root\\cimv2");
  Variant Adapters =
      Wmi.OleFunction(L"ExecQuery", L"SELECT * FROM Win32_NetworkAdapterConfiguration", L"WQL", 0x20);
  String Description;
  for (const Variant& Adapter : TOleEnum(Adapters)) {
    const Variant Addresses = Adapter.OlePropertyGet(L"IPAddress");
    // An adapter without IP bound to it reports a null address list, which has no bounds to loop
    // over.
    if (VarIsNull(Addresses) || !VarIsArray(Addresses)) continue;
    for (Integer I = VarArrayLowBound(Addresses, 1); I <= VarArrayHighBound(Addresses, 1); ++I)
      if (Addresses[I].AsString() == Address) Description = Adapter.OlePropertyGet(L"Description").AsString();
  }
  return Description;
}

// Turns the address the adapter got from DHCP into a fixed one, keeping its subnet and gateways.
// Mask is used only when the adapter reports no subnet for Address.
void TfrmQalMain::SetStaticAddress(const String& Description, const String& Address, const String& Mask) {
  Variant Locator = CreateOleObject(L"WbemScripting.SWbemLocator");
  Variant Service = Locator.OleFunction(L"ConnectServer", L"localhost", L"root\\CIMV2");
  Variant Adapters = Service.OleFunction(
      L"ExecQuery", L"SELECT * FROM Win32_NetworkAdapterConfiguration Where Description=" + WqlQuoted(Description));
  TOleEnum Each(Adapters);
  if (!Each.MoveNext()) return;
  Variant Adapter = Each.Current();
  // An address that did not come from DHCP was set by someone on purpose.
  if (VarIsNull(Adapter.OlePropertyGet(L"DHCPServer"))) return;
  String Subnet = SubnetOf(Adapter, Address);
  if (Subnet.empty()) Subnet = Mask;
  // The gateways are read before EnableStatic, so what is put back afterwards is the set from
  // before the change.
  Variant Gateways = Adapter.OlePropertyGet(L"DefaultIPGateway");
  Integer Result =
      Adapter.OleFunction(L"EnableStatic", StringsToVariantArray({Address}), StringsToVariantArray({Subnet})).AsInteger();
  // 0: done; 1: done, after a restart.
  if (Result != 0 && Result != 1) throw EOleError(L"İp sabitlenemedi: EnableStatic " + IntToStr(Result));
  if (!VarIsNull(Gateways)) Adapter.OleFunction(L"SetGateways", Gateways);
  // The DNS server goes to the adapter that was just made static, not to whichever comes first.
  Adapter.OleFunction(L"SetDNSServerSearchOrder", StringsToVariantArray({L"8.8.8.8"}));
}

// Offers the server to the IP-enabled adapters in turn and stops at the first that accepts it with
// result 0, leaving the rest as they are.
void TfrmQalMain::SetDnsServer(const String& Dns) {
  Variant Locator = CreateOleObject(L"WbemScripting.SWbemLocator");
  Variant Service = Locator.OleFunction(L"ConnectServer", L"localhost", L"root\\CIMV2");
  Variant Adapters =
      Service.OleFunction(L"ExecQuery", L"SELECT * FROM Win32_NetworkAdapterConfiguration Where IPEnabled=True");
  for (const Variant& Adapter : TOleEnum(Adapters))
    if (Adapter.OleFunction(L"SetDNSServerSearchOrder", StringsToVariantArray({Dns})).AsInteger() == 0) break;
}

// Builds the zero-based array of strings that the WMI methods take, even for a single value: one
// string gives the bounds 0 to 0.
Variant StringsToVariantArray(const std::vector<String>& Strings) {
  Variant Result = VarArrayCreate({0, Integer(Strings.size()) - 1}, varOleStr);
  for (Integer I = 0; I < Integer(Strings.size()); ++I) Result[I] = Strings[size_t(I)];
  return Result;
}

// Makes a WQL string literal, with a backslash put before each backslash and double quote. The
// text A\B "C" becomes "A\\B \"C\"", so a quote in an adapter's description does not end the
// literal early.
String WqlQuoted(const String& Text) {
  String Result = L"\"";
  for (wchar_t C : Text) {
    if (C == L'\\' || C == L'"') Result += L'\\';
    Result += C;
  }
  return Result + L"\"";
}
