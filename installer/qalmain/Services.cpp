// The services of the update's steps: those it stops and starts again, the record of a cut update's,
// the licence and REST services both roads set up.

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "htmllabel/MarkupText.h"
#include "installer/MessageBoxU.h"
#include "installer/qalmain/Internal.h"

using namespace qalmain;

namespace {

struct TServiceHandle {
  SC_HANDLE H = nullptr;
  ~TServiceHandle() {
    if (H) CloseServiceHandle(H);
  }
};

// The service's "ImagePath", through the service manager: written into the registry alone it
// would be read only at the next start of Windows.
void SetServiceImagePath(const String& Name, const String& ImagePath) {
  TServiceHandle Manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  if (!Manager.H) RaiseLastOSError();
  TServiceHandle Service{OpenServiceW(Manager.H, Name.c_str(), SERVICE_CHANGE_CONFIG)};
  if (!Service.H || !ChangeServiceConfigW(Service.H, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                          ImagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    RaiseLastOSError();
}

}  // namespace

void TfrmQalMain::StopHalvexServices() {
  if (ServiceKeyExists(L"HalvexGuardian20")) StopNoted(L"stop", L"HalvexGuardian20");
  for (const wchar_t* Name : {L"Halvex20", L"Halvex21"}) {
    if (!ServiceKeyExists(Name)) continue;
    StopNoted(L"stop", Name);
    Integer State = GetServiceState(L"", Name);
    if (State == 1 || State == 0) continue;
    if (TMessageBox::Show(L"Uyarı", L"Kuruluma devam edebilmek için windowsu tekrar başlatılması gerekmektedir,"
                                    L"şimdi windowsun yeniden başlatılmasını istiyor musunuz?") != mrYes)
      Abort();
    // Nothing may touch the product's files while the service runs: the run ends here either way.
    if (Cardinal Error = QalRestartWindows())
      AddToLog(LogRed, L"Windows yeniden başlatılamadı: " + FileErrorText(Error));
    Abort();
  }
  Application->ProcessMessages();
}

void TfrmQalMain::StopBackupServices() {
  FBackupServices->Clear();
  std::unique_ptr<TStringList> Names = ServiceNames();
  for (Integer I = 0; I < Names->GetCount(); ++I) {
    String Name = Names->GetStrings(I);
    if (Name.compare(0, 12, L"ZelkorBackup") != 0) continue;
    // One that does not run is not this update's to stop, nor to start afterwards.
    if (!NoteStopping(Name)) continue;
    FBackupServices->Add(Name);
    RunNet(L"Stop " + Name);
    NoteStoppedIfSo(Name);
  }
}

void TfrmQalMain::StartBackupServices() {
  for (Integer I = 0; I < FBackupServices->GetCount(); ++I) {
    const String Name = FBackupServices->GetStrings(I);
    RunNet(L"Start " + Name);
    if (WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"Hizmet başlatılamadı: " + Name);
    FNotRunningAgain.push_back(Name);
  }
}

void TfrmQalMain::StopPostgreSqlServices() {
  FPostgreSqlServices->Clear();
  std::unique_ptr<TStringList> Names = ServiceNames();
  for (Integer I = 0; I < Names->GetCount(); ++I) {
    String Name = Names->GetStrings(I);
    // One that does not run is not this update's to stop, nor to start afterwards.
    if (IsDatabaseServiceName(Name) && IsRunningState(GetServiceState(L"", Name))) FPostgreSqlServices->Add(Name);
  }
  for (Integer I = 0; I < FPostgreSqlServices->GetCount(); ++I) {
    String Name = FPostgreSqlServices->GetStrings(I);
    NoteStopping(Name);
    AddToLog(LogWhite, L"PostgreSQL hizmeti durduruluyor: " + Name);
    RunNet(L"stop " + Name);
    Cardinal Start = QalTickCount();
    Integer State = GetServiceState(L"", Name);
    while (State != 1 && State != 0 && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
      QalPause(500);
      State = GetServiceState(L"", Name);
    }
    NoteStoppedIfSo(Name);
    if (State == 1 || State == 0) continue;
    AddToLog(LogRed, L"PostgreSQL hizmeti durdurulamadı: " + Name);
    if (TMessageBox::Show(L"Uyarı", L"<b>" + HtmlEscape(Name) + L"</b> veritabanı hizmeti durdurulamadı. " +
                                        L"Bu durumda alınacak yedek bozuk/eksik olabilir. " +
                                        L"Yine de devam etmek istiyor musunuz?") != mrYes)
      Abort();
  }
}

bool TfrmQalMain::StartPostgreSqlServices() {
  bool AllRun = true;
  for (Integer I = 0; I < FPostgreSqlServices->GetCount(); ++I) {
    String Name = FPostgreSqlServices->GetStrings(I);
    AddToLog(LogWhite, L"PostgreSQL hizmeti başlatılıyor: " + Name);
    RunNet(L"start " + Name);
    if (WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"PostgreSQL hizmeti başlatılamadı: " + Name);
    FNotRunningAgain.push_back(Name);
    AllRun = false;
  }
  return AllRun;
}

void TfrmQalMain::StopServicesForUpdate(bool IsV6) {
  // Lists of an earlier update in this process must not be taken for this run's.
  FBackupServices->Clear();
  FPostgreSqlServices->Clear();
  FNotRunningAgain.clear();
  BeginStoppedServices();
  try {
    if (!IsV6) StopHalvexServices();
    StopBackupServices();
    StopPostgreSqlServices();
  } catch (...) {
    // Nothing of the folder was touched yet: the product goes on as it ran before the update.
    StartPostgreSqlServices();
    StartBackupServices();
    StartCarriedServices();
    FinishStoppedServices();
    throw;
  }
}

void TfrmQalMain::BeginStoppedServices() {
  const TStoppedServicesLeft Left = ReadStoppedServices();
  // Two updates at once: this one would stop what the other is to start again.
  if (Left.State == TStoppedServicesLeft::OwnerRunning)
    throw Exception(L"Başka bir güncelleme sürüyor, onun durdurduğu hizmetlere dokunulmadı.");
  // What a cut-off update stopped runs again before this update notes its own.
  if (Left.State != TStoppedServicesLeft::None) StartServicesOfCutUpdate();
  // A record that carries what a cut-off update left undone goes on as this update's.
  if (!FStoppedServices.Active()) FStoppedServices.Start();
}

bool TfrmQalMain::NoteStopping(const String& Name) {
  if (!IsRunningState(GetServiceState(L"", Name))) return false;
  FStoppedServices.Stopping(Name, ServiceCommandLine(Name));
  return true;
}

void TfrmQalMain::NoteStoppedIfSo(const String& Name) {
  if (!FStoppedServices.Active()) return;
  Integer State = GetServiceState(L"", Name);
  const Cardinal Start = QalTickCount();
  while (State == SERVICE_STOP_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
    QalPause(500);
    State = GetServiceState(L"", Name);
  }
  if (State == SERVICE_STOPPED) FStoppedServices.Stopped(Name);
}

void TfrmQalMain::StopNoted(const String& Verb, const String& Name) {
  const bool Runs = NoteStopping(Name);
  RunNet(Verb + L" " + Name);
  if (Runs) NoteStoppedIfSo(Name);
}

void TfrmQalMain::StartAgain(const String& Verb, const String& Name) {
  RunNet(Verb + L" " + Name);
  if (!FStoppedServices.StoppedByThisUpdate(Name) || WaitUntilRunning(Name)) return;
  AddToLog(LogRed, L"Hizmet başlatılamadı: " + Name);
  FNotRunningAgain.push_back(Name);
}

void TfrmQalMain::FinishStoppedServices() {
  if (!FStoppedServices.Active()) return;
  const String Error = FStoppedServices.Finish();
  if (!Error.empty()) AddToLog(LogRed, L"Güncelleme hizmet kaydı silinemedi: " + Error);
}

bool TfrmQalMain::WaitUntilRunning(const String& Name) {
  Integer State = GetServiceState(L"", Name);
  const Cardinal Start = QalTickCount();
  while (State == SERVICE_START_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
    QalPause(500);
    State = GetServiceState(L"", Name);
  }
  return State == SERVICE_RUNNING;
}

void TfrmQalMain::StartServicesOfCutUpdate() {
  FCarried.clear();
  const TStoppedServicesLeft Left = ReadStoppedServices();
  if (Left.State == TStoppedServicesLeft::None || Left.State == TStoppedServicesLeft::OwnerRunning) return;
  std::vector<TStoppedService> Carried;
  std::vector<TRunTemporaries> TemporariesLeft;
  if (Left.State == TStoppedServicesLeft::Damaged) {
    AddToLog(LogRed, L"Yarım kalan güncellemenin hizmet kaydı bozuk, hiçbir hizmet başlatılmadı: " + Left.Problem);
  } else {
    // As the update starts them again: the database servers first, the others after them, the one
    // stopped last first. One that runs again has nothing left to do.
    std::vector<TStoppedService> Order;
    for (const TStoppedService& S : Left.Services)
      if (IsDatabaseServiceName(S.Name)) Order.push_back(S);
    for (auto S = Left.Services.rbegin(); S != Left.Services.rend(); ++S)
      if (!IsDatabaseServiceName(S->Name)) Order.push_back(*S);
    std::erase_if(Order, [](const TStoppedService& S) {
      const Integer State = GetServiceState(L"", S.Name);
      return IsRunningState(State) && State != SERVICE_STOP_PENDING;
    });
    if (!Order.empty()) AddToLog(LogWhite, L"Yarım kalan güncellemenin durdurduğu hizmetler başlatılıyor...");
    bool AllRun = true;
    const Cardinal Start = QalTickCount();
    for (const TStoppedService& S : Order) {
      String Why;
      if (GetServiceState(L"", S.Name) == 0) Why = L"hizmet kurulu değil";
      else if (S.Command.empty() || ServiceCommandLine(S.Name) != S.Command)
        Why = L"hizmetin programı güncelleme durdurduğundan beri değişmiş";
      if (!Why.empty()) {
        AddToLog(LogRed, L"Hizmet başlatılmadı: " + S.Name + L" (" + Why + L")");
        AllRun = false;
        continue;
      }
      if (!S.Stopped) {
        // The cut update was stopping it: once stopped, with its program unchanged, it is what the
        // update stopped. A stop that still goes on is left to the next start or update.
        Integer State = GetServiceState(L"", S.Name);
        while (State == SERVICE_STOP_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
          QalPause(500);
          State = GetServiceState(L"", S.Name);
        }
        if (State == SERVICE_STOP_PENDING) {
          AddToLog(LogRed, L"Hizmet başlatılmadı: " + S.Name + L" (hâlâ durduruluyor, sonraki başlangıçta ya da "
                                                              L"güncellemede başlatılacak)");
          Carried.push_back(S);
          AllRun = false;
          continue;
        }
        if (IsRunningState(State)) continue;
      }
      AddToLog(LogWhite, L"Hizmet başlatılıyor: " + S.Name);
      RunNet(L"start " + S.Name);
      if (WaitUntilRunning(S.Name)) continue;
      AddToLog(LogRed, L"Hizmet başlatılamadı: " + S.Name);
      TStoppedService Stopped = S;
      Stopped.Stopped = true;
      Carried.push_back(Stopped);
      AllRun = false;
    }
    if (!Order.empty() && AllRun) AddToLog(LogGreen, L"Yarım kalan güncellemenin durdurduğu hizmetler başlatıldı...");
    // What the cut update was writing under its own names: found by the names, removed through the
    // handles that found them files.
    for (const TRunTemporaries& T : Left.Temporaries) {
      std::vector<String> Removed;
      const String Kept = RemoveRunTemporaries(T.Folder, T.RunId, Removed);
      for (const String& Path : Removed) AddToLog(LogWhite, L"Yarım kalan güncellemenin geçici dosyası silindi: " + Path);
      if (Kept.empty()) continue;
      AddToLog(LogRed, L"Yarım kalan güncellemenin geçici dosyası silinemedi: " + Kept);
      TemporariesLeft.push_back(T);
    }
  }
  if (Carried.empty() && TemporariesLeft.empty()) {
    // What this process's record carried is what was just read and done.
    FStoppedServices.Drop();
    const String Error = RemoveStoppedServices();
    if (!Error.empty()) AddToLog(LogRed, L"Güncelleme hizmet kaydı silinemedi: " + Error);
    return;
  }
  // What is not done yet is this process's to finish: its own record carries it, and an update of
  // this process starts those services at its end.
  try {
    FStoppedServices.Start();
    for (const TStoppedService& S : Carried) {
      FStoppedServices.Carry(S);
      FCarried.push_back(S.Name);
    }
    for (const TRunTemporaries& T : TemporariesLeft) FStoppedServices.Carry(T);
  } catch (const Exception& E) {
    AddToLog(LogRed, E.Message());
  }
}

void TfrmQalMain::StartCarriedServices() {
  for (const String& Name : FCarried) {
    Integer State = GetServiceState(L"", Name);
    const Cardinal Start = QalTickCount();
    while (State == SERVICE_STOP_PENDING && QalTickCount() - Start < 60000 && !Application->GetTerminated()) {
      QalPause(500);
      State = GetServiceState(L"", Name);
    }
    if (IsRunningState(State) && State != SERVICE_STOP_PENDING) continue;
    AddToLog(LogWhite, L"Hizmet başlatılıyor: " + Name);
    RunNet(L"start " + Name);
    if (WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"Hizmet başlatılamadı: " + Name);
    FNotRunningAgain.push_back(Name);
  }
  FCarried.clear();
}

void TfrmQalMain::InstallLicenseService() {
  ResetProgress();
  try {
    AddToLog(LogWhite, L"Lisans hizmeti kuruluyor ..");
    const String P = GetRunFolder();
    const bool Update = rgKurulumTipi->GetItemIndex() == 1;
    const String Folder =
        Update ? P + L"\\lisans\\" : P + L"\\" + ProductFolderName(rgVersiyon->GetItemIndex() == 1) + L"\\lisans\\";
    const Integer State = GetServiceState(L"", LicenseService);
    const String Program = State == 0 ? String() : ServiceProgram(LicenseService);
    if (State != 0 && !SamePath(Program, Folder + L"license-server.exe")) {
      // Another installation's: this one uses it as it is, and neither changes nor starts it. A new
      // installation's product would have no licence from one that does not run.
      if (!Update && State != SERVICE_RUNNING)
        throw Exception(String(LicenseService) + L" hizmeti başka bir kuruluma ait ve çalışmıyor: " + Program);
      AddToLog(LogWhite, String(LicenseService) + L" hizmeti başka bir kuruluma ait" +
                             (State == SERVICE_RUNNING ? L" ve çalışıyor" : L"") +
                             L", lisans hizmeti kurulumu atlandı, hizmet o kuruluma bırakıldı: " + ProgramFolder(Program));
      Application->ProcessMessages();
      return;
    }
    if (State == 0) {
      RunAndWait(Folder + L"license-server.exe", L"/install", 10000, Folder);
      RunNet(String(L"start ") + LicenseService);
    } else if (!Update && State != SERVICE_RUNNING) {
      // Registered by a run cut off in this folder (removed by hand since): started now.
      AddToLog(LogWhite, L"Yarım kalan lisans hizmeti başlatılıyor: " + String(LicenseService));
      RunNet(String(L"start ") + LicenseService);
    }
    AddFirewallPort(L"ZELKOR-LICENSE-SERVICE", 7820);
    // What this step installed or started must run (the update starts the one it stopped itself).
    if ((State == 0 || !Update) && !WaitUntilRunning(LicenseService)) {
      const String Failure = L"Lisans hizmeti başlatılamadı: " + String(LicenseService);
      if (!Update) throw Exception(Failure);
      AddToLog(LogRed, Failure);
    } else {
      AddToLog(LogGreen, L"Lisans hizmeti kuruldu ..");
    }
  } catch (...) {
    Application->ProcessMessages();
    throw;
  }
  Application->ProcessMessages();
}

void TfrmQalMain::SetupHalvex(bool Install) {
  ResetProgress();
  try {
    {
      TRegistry Registry;
      Registry.SetRootKey(HKEY_LOCAL_MACHINE);
      if (!Registry.OpenKey(L"SOFTWARE\\Policies\\Microsoft\\Windows\\CertProp", true))
        throw ERegistryException(L"SOFTWARE\\Policies\\Microsoft\\Windows\\CertProp anahtarı oluşturulamadı");
      Registry.WriteInteger(L"CertPropEnabled", 0);
    }
    // The update's run folder is the product folder; a new installation's is the one above it,
    // which may itself end with the product folder's name.
    const String P = GetRunFolder();
    const bool Update = rgKurulumTipi->GetItemIndex() == 1;
    const String Folder = Update ? P + L"\\" : P + L"\\Zelkor 5.0\\";
    const bool Registered = ServiceKeyExists(L"Halvex20");
    const String Program = Registered ? ServiceProgram(L"Halvex20") : String();
    if (!Update && Registered && !SamePath(Program, Folder + L"HalvexSrv20.exe")) {
      // Another installation's: a new installation leaves it to that one, as the database server's.
      // The update brings the service to the folder it updates.
      const bool Runs = GetServiceState(L"", L"Halvex20") == SERVICE_RUNNING;
      AddToLog(Runs ? LogWhite : LogRed, String(L"Halvex20 hizmeti başka bir kuruluma ait ve ") +
                                             (Runs ? L"çalışıyor" : L"çalışmıyor") +
                                             L", Halvex hizmeti kurulumu atlandı, hizmet o kuruluma bırakıldı: " +
                                             ProgramFolder(Program));
    } else if (Registered) {
      AddToLog(LogWhite, L"Halvex hizmeti yolu güncelleniyor ..");
      SetServiceImagePath(L"Halvex20", Quoted(Folder + L"HalvexSrv20.exe"));
      if (GetServiceState(L"", L"HalvexGuardian20") != 0) RunNet(L"start HalvexGuardian20");
      RunNet(L"start Halvex20");
      AddToLog(LogGreen, L"Halvex hizmeti yolu güncellendi ..");
    } else if (!Install) {
      AddToLog(LogWhite, L"Halvex hizmeti kurulu değil, kurulum atlandı..");
    } else {
      AddToLog(LogWhite, L"Halvex hizmeti kuruluyor ..");
      RunAndWait(L"HalvexSrv20.exe", L"/install /Silent", 10000, Folder);
      RunNet(L"start Halvex20");
      Application->ProcessMessages();
      AddToLog(LogGreen, L"Halvex hizmeti kuruldu ..");
    }
  } catch (const Exception&) {
    AddToLog(LogRed, L"Halvex hizmeti kurulamadı/güncellenemedi: " + RunErrorText(std::current_exception()));
  }
  Application->ProcessMessages();
}

bool TfrmQalMain::HalvexRunsAgain() {
  // SetupHalvex starts them only when Halvex20 is installed.
  if (GetServiceState(L"", L"Halvex20") == 0) return false;
  bool AllRun = true;
  for (const wchar_t* Name : {L"HalvexGuardian20", L"Halvex20"}) {
    if (GetServiceState(L"", Name) == 0 || WaitUntilRunning(Name)) continue;
    AddToLog(LogRed, L"Halvex hizmeti başlatılamadı: " + String(Name));
    if (FStoppedServices.StoppedByThisUpdate(Name)) FNotRunningAgain.push_back(Name);
    AllRun = false;
  }
  return AllRun;
}
