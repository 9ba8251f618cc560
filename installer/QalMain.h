#pragma once
// The wizard's main window: the operator's options, the coloured log and the start-up checks.
// Every step of the wizard reports through AddToLog.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/NetHTTPClient.h"
#include "framework/StdCtrls.h"
#include "framework/sysutils/OSVersion.h"
#include "installer/RunFiles.h"
#include "installer/StoppedServices.h"
#include "installer/UnfinishedInstall.h"
#include "kvlib/editors/dbctrls/DBCheckBoxKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"

// The application title, also the caption of every wizard form.
inline constexpr wchar_t QalTitle[] = L"Zelkor SQL (Kurulum Sihirbazı)";

// The wizard's version, shown in the status bar and compared by the self-update (QalVersion.cpp,
// linked by the program rather than kept in the installer library).
extern const double QalVersion;

// The running Windows as the version gate sees it.
struct TWindowsVersion {
  Integer Major = 0;
  Integer Minor = 0;
  Integer ServicePackMajor = 0;
  Integer ServicePackMinor = 0;
};

// What the wizard reads of its surroundings; tests put their own in place.
using TClockProc = TDateTime (*)();
using TWindowsVersionProc = TWindowsVersion (*)();
using TConnectedProc = bool (*)();
extern TClockProc QalClock;                   // the local time of log lines and file names
extern TWindowsVersionProc QalWindowsVersion;  // the running Windows
extern TConnectedProc QalInternetConnected;    // the start-up's connection check
extern String QalLocalIPHost;                  // the host whose route names the local address
// The folder browser the folder edit's button opens (SelectDirectory's arguments and answer).
using TSelectDirectoryProc = bool (*)(const String& Caption, const String& Root, String& Directory);
extern TSelectDirectoryProc QalSelectDirectory;

// Windows 7 with service pack 1 or later.
bool IsWindowsVersionSupported(const TWindowsVersion& Version);
TWindowsVersion RunningWindowsVersion();

// True when the system reports an internet connection.
bool IsInternetConnected();

// Today's log file: "Qal_yyyymmdd.log" in the executable's folder.
String GetLogFileName();

// The log line of AMessage at time At: "- [hh:nn:ss] message".
String FormatLogLine(TDateTime At, const String& AMessage);

// The full path of the self-update's leftover "123.exe" when the first command-line argument
// names it in the folder of ExeName (a relative name counts from that folder), else empty: nothing
// else may be deleted at start.
String SelfUpdateLeftover(const String& Argument, const String& ExeName);

// What the wizard a self-update started says of the version it was announced as (the version
// file's text, handed over after the old program's digest): empty when it is this wizard's own or
// none was handed over, else the red line that says the store served another program.
String HandedOverVersionLine(const String& Announced);

// Whether the start-up handler takes the machine's one running wizard before anything else (a
// wizard that cannot is refused); tests whose own process shows the form leave it to the wizards
// they start.
extern bool QalOneWizardPerMachine;

// ---- Downloads and self-update ----
struct TZipHeader;
// The request URL of a file of the vendor's download server: RemotePath ("diger/postgresql.zip")
// URL-encoded segment by segment, its "/" kept.
String BuildDownloadUrl(const String& RemotePath);
// The wizard's own working folder, where archives are downloaded: "Qal" in the user's temporary
// folder, with a trailing delimiter. Raises with the system's reason when the temporary folder's
// path cannot be had (TMP or TEMP too long), never a folder somewhere else.
String DownloadWorkFolder();
// The executable the self-update moves aside and replaces; empty: the running program's own file.
// Tests name a stand-in.
extern String QalSelfUpdateExe;
// Whether the start-up handler runs the self-update check; tests that reach no server turn it off.
extern bool QalCheckForUpdateAtStart;

// Log colours: a step starts, a step ended well, a failure.
inline constexpr TColor LogWhite = TColor(0xFFFFFF);
inline constexpr TColor LogGreen = TColor(0x008000);
inline constexpr TColor LogRed = TColor(0x0000FF);

class TZipFile;
struct TIniValue;
class TWizardLock;

class TfrmQalMain : public TForm {
  DECLARE_CLASS(TfrmQalMain, TForm)
 public:
  explicit TfrmQalMain(TComponent* AOwner);
  ~TfrmQalMain() override;

  // Form events.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void Timer1Timer(TObject* Sender);

  // Option handlers.
  void rgKurulumTipiClick(TObject* Sender);
  void rgTerminalTipiClick(TObject* Sender);
  void rgVersiyonClick(TObject* Sender);
  void chDbDemoClick(TObject* Sender);
  void txPathEditButtons0Click(TObject* Sender, bool& Handled);
  void cmdQalClick(TObject* Sender);
  void cmdVazgecClick(TObject* Sender);

  void AddToLog(TColor AColor, const String& AMessage);
  String GetLocalIP();
  // False, after telling the operator and asking the application to end, on a Windows too old.
  bool CheckWindowsVersion();
  // The start-up's: an update cut off from outside left the record of the services it stopped
  // (StoppedServices.h); each that the record proves it stopped, or was stopping and has stopped,
  // with its program unchanged, is started again, and the log says so; the files it was writing
  // under its run-only names are removed. An update that still runs (another wizard's) is let be;
  // a damaged record starts nothing. The record goes once read; what cannot be done yet (a stop
  // still going on, a start or a removal that failed) stays in this process's record.
  void StartServicesOfCutUpdate();
  void EnableInputs();
  void DisableInputs();
  // Puts the folder chosen in the folder browser into txPath, without its outer backslashes.
  void SetChosenFolder(const String& Folder);
  bool GetRunning() const { return FRunning; }
  // The folder of the run in progress, taken once (trimmed) when it started; between runs the
  // folder edit's text, trimmed.
  String GetRunFolder() const;

  // ---- Downloads and self-update ----
  // Downloads the zip archive RemotePath into the wizard's own working folder and, once it is
  // whole, extracts it into TargetFolder (made only then) and deletes it; on failure logs it in
  // red, deletes the archive and raises the error again.
  void DownloadAndExtract(const String& TargetFolder, bool CreateFolder, const String& RemotePath);
  void NetHTTPClient1ReceiveData(TObject* Sender, Int64 AContentLength, Int64 AReadCount, bool& AAbort);
  void ZipExtractProgress(TObject* Sender, const String& FileName, const TZipHeader& Header, Int64 Position);
  // The self-update: 1 when a newer executable was started and this form is closing, else 0.
  Integer CheckForUpdate(const String& RemoteExe);
  void ShowWaitForm();
  void HideWaitForm();

  // ---- Processes, services and system settings ----
  // Runs a program hidden and waits for it, pumping messages; TimeoutMs 0 waits as long as it
  // runs, else the program is ended at the time-out. A program that cannot be started or is
  // ended at its time-out gets a red log line. Answers whether the program ran to its end, its
  // exit code then in ExitCode when given.
  bool RunAndWait(const String& FileName, const String& Parameters, Cardinal TimeoutMs, const String& WorkingFolder,
                  Cardinal* ExitCode = nullptr);
  // "net" with Parameters ("stop Halvex20"), from the 32-bit system folder, without a time-out.
  void RunNet(const String& Parameters);
  // The update's first step: CloseProgramProcesses, each program it ended named in the log with its
  // full path, one that could not be ended in red.
  void CloseProductPrograms();
  // The update's service groups: of the backup and database services, those that run are stopped
  // and listed, and started again; each that does not run once started is a red line (and in
  // GetServicesNotRunningAgain), and StartPostgreSqlServices answers whether all run. A service
  // that will not stop lets the operator choose between going on and ending the run (EAbort).
  // Within an update every stop is noted in the update's record first (StoppedServices.h).
  void StopHalvexServices();
  void StopBackupServices();
  void StartBackupServices();
  void StopPostgreSqlServices();
  bool StartPostgreSqlServices();
  // The three groups in the update's order, after the update's record was begun (a cut-off
  // update's record found first is acted on as at the start; one of an update that still runs
  // ends this one). When the operator ends the run at one that will not stop, the backup and
  // database services this run stopped are started again and the record goes before it ends.
  void StopServicesForUpdate(bool IsV6);
  const std::vector<String>& GetServicesNotRunningAgain() const { return FNotRunningAgain; }
  // Firewall and WMI errors raise to the caller (EOleError and its descendants).
  void AddFirewallPort(const String& Name, Integer Port);
  void AddFirewallRules();
  void MakeIpStatic();
  String GetAdapterDescription(const String& Address);
  void SetStaticAddress(const String& Description, const String& Address, const String& Mask);
  void SetDnsServer(const String& Dns);
  // ---- end of processes, services and system settings ----

  // ---- New installation and update ----
  // The operator's run: a new server or client installation of version 5.0 or 6.0 under the
  // folder txPath, or the update of the product folder txPath (rgKurulumTipi). Every step is
  // logged; an error is logged in red and raised again once the inputs are enabled. A run that
  // ended well closes the form.
  void InstallOrUpdate(bool IsV6);
  void RunNewInstallation(bool IsV6);
  // The new installation's product folder, made anew with the unfinished-run mark in it, whose
  // record notes from here what the run writes there; what a cut-off run left there is removed
  // first, and raises when something keeps it (LeftoverObstacle).
  void StartProductFolder(const String& Folder, const String& Name);
  // The run changes the machine beyond its product folder: from here the folder is kept, so its
  // mark goes and the record ends.
  void SetLastingChange();
  // Removes the mark of another run from Folder (none there: nothing to do), when it is one. A
  // mark that stays is a red line, and the note KeptInstallNote keeps the folder an installation;
  // answers whether the mark went.
  bool RemoveUnfinishedMark(const String& Folder);
  // The update's staging folder beside the product folder P: "<P>Update", or when a folder of that
  // name is not provably what an earlier update left there, the first of "<P>Update-2" ...
  // "<P>Update-9" that is free; made anew, with its own mark and record. Raises when none is.
  String StartStagingFolder(const String& P);
  // A desktop shortcut LinkName to Target and the sector's registry values, as the run writes
  // them: what stood there before is kept in memory, and the rollback of a run that failed puts it
  // back where what the run wrote is still there, unchanged.
  void WriteShortcut(const String& Target, const String& LinkName);
  void WriteSector(Integer Sector);
  void UndoOutsideChanges();
  void RunUpdate(bool IsV6);
  // The product's settings file: the database server (localhost, or for a client the server the
  // operator picks in the server search) and its port; every other key of the file stays. The file
  // is the run's (its package's, proven by the record) and is written as every file of the run is.
  void WriteKorvitIni();
  void WritePelmo60Cfg();
  // Makes the log view's formatting rectangle as high as the whole lines that fit, so that the
  // view scrolled to its newest line never shows half a line at its top.
  void FitLogToWholeLines();
  // The font that stands in for Tahoma where it is missing draws "İ" without its dot at some
  // sizes (an "I", in every Turkish line that starts with it): the log view then takes the
  // nearest size that draws the dot, a smaller one first.
  void KeepLogLettersWhole();
  // Logs the database server that the settings file FileName got (none: empty Address).
  void LogDatabaseServer(const String& FileName, const String& Address);
  // The database server from the package in the product folder, as the service "Zelkor-PG10",
  // with its superuser role. A service of that name that a cut-off run registered from this
  // folder (its program and data folder this folder's, the same files however spelled) is
  // completed: the data folder made when there is none, the service started, the role. Another
  // installation's server is used as it is when it runs, and raises when it does not. A program
  // that fails is named in red with its exit code; raises when the service does not run once
  // started.
  void InstallPostgreSql();
  // The same for the product folder F (the update road completes a cut-off set-up with it). The
  // superuser role is made only when the server, asked, lacks it, and must be there afterwards.
  void SetUpDatabaseServer(const String& F);
  // The two demo databases of the chosen sector, restored from the product folder's backups; a
  // program that fails ends them with a red line naming it. Answers what is left (empty: none).
  String CreateDemoDatabases();
  // The same for the product folder F and the sector's word; Completing: the note of a cut-off run,
  // whose whole databases stay and whose begun ones are said, not written over. Answers what is left.
  String RestoreDemoDatabases(const String& F, const String& Sector, const TLastingState* Completing);
  // The product's licence server as the service "zelkor-license-server2" and its firewall port.
  void InstallLicenseService();
  // The version-5.0 REST service: its path brought to the product folder and started, or, when it
  // is not installed and Install (a new installation, or the update that completes one cut before
  // the service ran), installed from the product folder and started.
  void SetupHalvex(bool Install);
  void InstallDotNetFramework();
  // The remote-desktop tool, installed and given its password from P\FolderName.
  void InstallAnyDesk(const String& FolderName);
  // The update's backup of Folder as stored entries: the whole tree, but of "efatura" and
  // "eirsaliye", which the update never writes into, only their templates ("sablon"); read
  // through handles that follow no link, a link left out with a line (BackupFolder, RunFiles.h).
  void BackupFolderToZip(const String& ZipFileName, const String& Folder);
  // Shows how far the file Name (Done of Size bytes) of the backup or the copy is and lets the
  // window answer: at a file's start and end, and every 50 ms in between.
  void ShowFileProgress(const String& Name, Int64 Done, Int64 Size);
  // Empties the status label and the progress bar: a step starts, or one failed.
  void ResetProgress();
  // The staged package copied over the product folder, without the folders of
  // UpdateFolderSkipList and the files of UpdateFileKeepList; a file that cannot be copied is
  // logged in red and counted. The product folder's folders are entered through their handles and
  // each file is copied beside and moved over its name: a link in the folder is never written
  // through (CopyFolder, RunFiles.h).
  void CopyFolderTree(const String& Source, const String& Target);
  void CopyFolderFiles(const String& Source, const String& Target);
  bool GetLastingChange() const { return FLastingChange; }
  Integer GetCopyFailures() const { return FCopyFailures; }
  // ---- end of new installation and update ----

  // The controls of the form resource.
  TRadioGroup* rgVersiyon = nullptr;
  TRadioGroup* rgKurulumTipi = nullptr;
  TRadioGroup* rgTerminalTipi = nullptr;
  TGroupBox* gbKonum = nullptr;
  TDBEditKv* txPath = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TDBCheckBoxKv* chServer = nullptr;
  TDBCheckBoxKv* chDbDemo = nullptr;
  TDBCheckBoxKv* chFramework = nullptr;
  TDBCheckBoxKv* chAnyDesk = nullptr;
  TDBCheckBoxKv* chStatikIp = nullptr;
  TRadioGroup* rgSector = nullptr;
  TLabel* lbStatus = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TRichEdit* Memo1 = nullptr;
  TButton* cmdQal = nullptr;
  TButton* cmdVazgec = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  TTimer* Timer1 = nullptr;
  TNetHTTPClient* NetHTTPClient1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;

  // Services the update stops and starts again, and a list nothing fills yet.
  std::unique_ptr<TStringList> FBackupServices;
  std::unique_ptr<TStringList> FPostgreSqlServices;
  std::unique_ptr<TStringList> FOtherList;

  PUBLISHED_DECL(TfrmQalMain);

 protected:
  void Loaded() override;

 private:
  void SetInputsEnabled(bool Value);
  // RunUpdate's steps once the operator has confirmed, on the product folder Folder.
  void UpdateProductFolder(bool IsV6, const String& Folder);
  // What the file roads tell the form: progress, lines, and the run-only names noted in the
  // update's record.
  struct TFileEvents;
  // The update's record of the services it stops: begun before the first stop, and each stop
  // noted before it and, once the service no longer runs, after it. NoteStopping answers whether
  // the service runs (only then is it this update's to stop).
  void BeginStoppedServices();
  bool NoteStopping(const String& Name);
  void NoteStoppedIfSo(const String& Name);
  // "net" Verb Name, noted in the record.
  void StopNoted(const String& Verb, const String& Name);
  // "net" Verb Name; a service this update stopped must run afterwards, else a red line.
  void StartAgain(const String& Verb, const String& Name);
  void FinishStoppedServices();
  // The services a cut-off update stopped and the start could not yet start again (a stop that
  // still went on, a start that failed), taken over by this process's record: an update starts
  // them at its end, and one that does not run is a red line and keeps its success box away.
  void StartCarriedServices();
  std::vector<String> FCarried;
  // Whether the service runs, once it has left "start pending" (at most a minute).
  bool WaitUntilRunning(const String& Name);
  // The product folder's own database server on the update road: a service of its own that is
  // stopped (a cut-off set-up) is listed to start with the others; a set-up begun without its
  // service is answered as the line that says what is left.
  String NoteFolderDatabaseServer(const String& Folder);
  // Whether the REST services run after SetupHalvex on the update road, Halvex20 among them.
  bool HalvexRunsAgain();
  // Whether the server has the role or database Name (Query: RoleQuery or DatabaseQuery), asked
  // through psql in Bin: 1 yes, 0 no, -1 when the server could not be asked.
  Integer ExistsOnServer(const String& Bin, const wchar_t* Query, const String& Name);
  // The update road on a folder whose new installation was cut off after it changed the machine:
  // the steps its note names as not ended that the update can take are taken (the database server
  // and its role, the demo data; the licence and REST services the update sets up itself), the
  // others said; the note goes once nothing the update could do is left. Answers what is left.
  String CompleteCutInstallation(const String& P, const TLastingState& Lasting);
  // The new installation's steps that change the machine, and its note of them.
  std::vector<String> FPlannedSteps;
  TLastingNote FNote;
  TStoppedServicesRecord FStoppedServices;
  std::vector<String> FNotRunningAgain;
  // The log view window whose formatting rectangle holds whole lines (FitLogToWholeLines).
  HWND FLogFittedFor = nullptr;
  bool FRunning = false;
  String FRunFolder;
  // Set once a new installation has changed the machine beyond its folder: a failure then
  // keeps the folder.
  bool FLastingChange = false;
  // What the new installation wrote into its product folder, and what the update extracts into
  // its staging folder.
  TInstallRecord FRecord;
  TInstallRecord FStaging;
  // The run's record whose folder holds Folder, and Folder's name below it with a trailing
  // delimiter (empty for the record's folder itself); null when none does.
  TInstallRecord* RecordFor(const String& Folder, String& Prefix);
  void WriteSettingsFile(const String& File, const std::vector<TIniValue>& Values);
  // Ends the run's mark; one that stays is said, and the folder kept an installation.
  void EndRunMark();
  // Says that Folder's mark could not be removed and writes the note that keeps it an installation.
  void KeepMarkedFolder(const String& Folder, const String& Why);
  // A shortcut or registry value the run wrote outside its folder: the file (RunFiles.h), or the
  // value (under HKEY_CURRENT_USER) it wrote and what stood there before.
  struct TOutsideChange {
    bool IsFile = true;
    TOutsideFile File;
    String Where, Name;  // the registry key and value
    Cardinal Value = 0;
    bool HadOld = false;
    std::string Old;
    Cardinal OldType = 0;
    bool KeyMade = false;
  };
  std::vector<TOutsideChange> FOutside;
  // The digest the self-update that started this process handed over with "123.exe".
  String FOldExeDigest;
  // Takes the machine's one running wizard, waiting at most WaitMs (pumping messages) for the
  // process that has it to end; one that ended without letting it go counts as ended. Empty once
  // this form holds it, else why not, in Turkish. It is let go with the form.
  String ClaimWizardRun(Cardinal WaitMs);
  std::unique_ptr<TWizardLock> FWizardClaim;
  bool FDownloading = false;
  // The operator closed the wizard during a run's download: the download ends, the run cleans up
  // after it, and the form closes.
  bool FCloseAsked = false;
  Integer FCopyFailures = 0;
  Cardinal FProgressShown = 0;  // tick of the last progress shown
};

// Registers the classes the wizard's form resources name.
void RegisterQalClasses();

// ---- Processes, services and system settings ----
// What the routines below read of their surroundings; tests put their own in place.
using TTickCountProc = Cardinal (*)();
using TPauseProc = void (*)(Cardinal Ms);
using TRestartWindowsProc = Cardinal (*)();
using TLocalAddressProc = String (*)();
extern TTickCountProc QalTickCount;        // milliseconds, as GetTickCount
extern TPauseProc QalPause;                // a pause of a poll, pumping messages
extern TRestartWindowsProc QalRestartWindows;  // asks for a forced restart: 0, or the system's error
// The local IPv4 address the static address and the server search start from: the main form's
// GetLocalIP.
extern TLocalAddressProc QalLocalAddress;
// The address whose /24 the server search probes: QAL_LOCAL_ADDRESS from the environment when it
// is a loopback address (the demo's and the tests' narrowing), else QalLocalAddress. It never
// chooses the adapter made static.
String ServerSearchAddress();

// The service control manager's state of a service (1 stopped ... 4 running ... 7 paused); 0
// when it cannot be opened or queried (not installed). An empty MachineName is this machine.
Integer GetServiceState(const String& MachineName, const String& ServiceName);
// The 32-bit system folder, the 32-bit Program Files folder and the user's desktop folder.
String GetSystemX86Folder();
String GetProgramFilesFolder();
String GetDesktopFolder();
// A program that ending was asked of: its process id, its file's full path (empty when it could not
// be read) and the system's error when it could not be ended (0: ended).
struct TEndedProgram {
  Cardinal Id = 0;
  String Path;
  Cardinal Error = 0;
};
// Ends every running program of the product: the processes of its windows and "Ingenico.exe".
// The wizard's own process is never ended. Answers each program it asked to end, in order.
std::vector<TEndedProgram> CloseProgramProcesses();
// The id of the first process whose image name or module path is Name (case ignored), or 0.
Cardinal FindProcessByName(const String& Name);
// Window-enumeration step of CloseProgramProcesses: adds the window's process id to List when
// the window is one of the product's (always answers true: the enumeration goes on).
bool EnumProgramWindowsProc(NativeUInt Wnd, TStrings* List);
// Ends the process of Id (a decimal text), reading its file's path through the handle that ends it;
// Id 0 in the answer: no process was asked to end (not a process id, the wizard's own, one that ended
// meanwhile).
TEndedProgram KillProcessById(const String& Id);
class Variant;
// An automation array of strings, bounds 0 .. count-1.
Variant StringsToVariantArray(const std::vector<String>& Strings);
// A text as a WQL string literal between double quotes.
String WqlQuoted(const String& Text);
// ---- end of processes, services and system settings ----

// ---- New installation and update ----
// The update's folder skip list (a package folder of such a name is not copied, at any depth)
// and file keep list (an installed file of such a name is never overwritten); case ignored. An
// answer "EVET" to the forms question takes "form" off the folder list for the rest of the
// process; the last answer is kept.
extern std::vector<String> UpdateFolderSkipList;
extern std::vector<String> UpdateFileKeepList;
extern String UpdateFormsAnswer;
// The version-5.0 update's question whether the customer's own forms are replaced (marked up).
extern const String UpdateFormsQuestion;
// The system's architecture as the installation reads it; tests put their own in place.
using TArchitectureProc = TOSVersion::TArchitecture (*)();
extern TArchitectureProc QalArchitecture;
// Message with the product's fixed passwords hidden: no log line may show them.
String HidePasswords(const String& Message);
// Why Folder holds an installation that a new one must not replace, in Turkish for the log and the
// operator: it exists (as a folder or a file) and is not a cut-off run's leftover that
// RemoveLeftover may remove (UnfinishedInstall.h). Empty when it does not.
String InstallationReason(const String& Folder);
bool HoldsInstallation(const String& Folder);
// ---- end of new installation and update ----
