#pragma once
// Inside the wizard's main form only: what its parts share beyond QalMain.h. Each part holds the
// steps of one concern (Form: the form, its log and start-up; Downloads: downloads and the
// self-update; System: programs, services and system settings; Services: the update's services,
// a cut update's record, the licence and REST services; NewInstallation; DatabaseServer; Update);
// what they write or remove goes through the file units (RunFiles.h).

#include <exception>
#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "installer/QalMain.h"

namespace qalmain {

// What the log says of an error: its message, in Turkish where the framework's is English (a
// package, a download, the abort only the user causes).
String RunErrorText(const std::exception_ptr& Error);

// ---- Services ----
inline constexpr wchar_t ServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";
inline constexpr wchar_t PostgreSqlService[] = L"Zelkor-PG10";
inline constexpr wchar_t LicenseService[] = L"zelkor-license-server2";
inline constexpr wchar_t DatabasePort[] = L"5452";
bool ServiceKeyExists(const String& Name);
std::unique_ptr<TStringList> ServiceNames();
// Of the product's database servers ("postgresql...", "Zelkor-PG...", case ignored).
bool IsDatabaseServiceName(const String& Name);
// A state of GetServiceState that is neither "not installed" nor "stopped".
inline bool IsRunningState(Integer State) { return State != 0 && State != 1; }
// The service's command line as the service manager has it (its program and arguments); empty
// when it cannot be read.
String ServiceCommandLine(const String& Name);
// The words of a command line: blanks part them, double quotes keep blanks inside one.
std::vector<String> CommandWords(const String& Command);
// The program of the service's command line; empty when it cannot be read.
String ServiceProgram(const String& Name);
// The folder of another installation's service program, as the log names it.
String ProgramFolder(const String& Program);

// ---- The product ----
// The superuser's password of the product's database server (no log line shows it: HidePasswords).
inline constexpr wchar_t SuperuserPassword[] = L"tallowfin";
String ProductFolderName(bool IsV6);
String Quoted(const String& Text);
// What the log and the operator are told of an installation program that ended with Code.
String ProgramFailure(const String& FileName, Cardinal Code);

// Why an update may not work on Folder, where Name of a run at work is held (RunAtWorkIn).
String RunAtWorkReason(const String& Folder, const String& Name);

// The steps of a new installation after it changed the machine, as its note names them.
inline constexpr wchar_t DatabaseStep[] = L"veritabanı sunucusu";
inline constexpr wchar_t DemoStep[] = L"demo veritabanları: ";        // and the sector's word
inline constexpr wchar_t DemoDatabaseStep[] = L"demo veritabanı: ";  // and the database's name
inline constexpr wchar_t HalvexStep[] = L"Halvex hizmeti";
inline constexpr wchar_t LicenseStep[] = L"lisans hizmeti";
inline constexpr wchar_t AnyDeskStep[] = L"AnyDesk";
inline constexpr wchar_t DotNetStep[] = L".NET Framework";
inline constexpr wchar_t StaticIpStep[] = L"sabit IP adresi";
inline constexpr wchar_t ShortcutStep[] = L"kısayollar";

// The database service as it stands, and whether it is the server of the product folder F: its
// program F's pg_ctl.exe and its data folder F's, the same files however its command line spells
// them.
struct TDatabaseService {
  Integer State = 0;  // 0: none
  String Program;
  bool OfFolder = false;
};
TDatabaseService DatabaseServiceOf(const String& F);

}  // namespace qalmain
