// The new installation: its product folder and mark, its steps in order, the settings files, the
// tools it installs, and what it writes outside its folder (taken back when it fails).
#include <functional>

#include "framework/Dialogs.h"
#include "framework/IniFiles.h"
#include "framework/ShellAPI.h"
#include "framework/ShlObj.h"
#include "framework/SysUtils.h"
#include "framework/WinShell.h"
#include "installer/MessageBoxU.h"
#include "installer/Server.h"
#include "installer/ServerIp.h"
#include "installer/Version.h"
#include "installer/qalmain/Internal.h"

using namespace qalmain;

namespace {

TOSVersion::TArchitecture SystemArchitecture() { return TOSVersion::Architecture; }

// The remote-desktop tool's unattended-access password.
const wchar_t AnyDeskPassword[] = L"Velmor@2864";

// The picked server's address, empty when the operator cancelled. The picker and the address
// form it may open are freed at once: the next writer makes forms of the same names.
String PickServerAddress() {
  String Address;
  {
    std::unique_ptr<TfrmSunucu> Picker(TComponent::Create<TfrmSunucu>(Application));
    Picker->ServerPort = 5452;
    if (Picker->ShowModal() == mrOk && Picker->lbIp->GetItemIndex() >= 0)
      Address = Picker->lbIp->GetItems()->GetStrings(Picker->lbIp->GetItemIndex());
  }
  delete frmIp;
  return Address;
}

// The 64-bit wizard's own system folder, whose cmd.exe is always there (the 32-bit one may not
// exist at all).
String GetSystemFolder() { return GetSpecialFolderPath(CSIDL_SYSTEM); }

}  // namespace

String qalmain::ProductFolderName(bool IsV6) { return IsV6 ? L"Zelkor 6.0" : L"Zelkor 5.0"; }

String qalmain::Quoted(const String& Text) { return L"\"" + Text + L"\""; }

String qalmain::ProgramFailure(const String& FileName, Cardinal Code) {
  return ExtractFileName(FileName) + L" başarısız oldu, çıkış kodu: " + UIntToStr(Code);
}

TArchitectureProc QalArchitecture = &SystemArchitecture;

String HidePasswords(const String& Message) {
  String Result = Message;
  for (const wchar_t* Password : {SuperuserPassword, AnyDeskPassword})
    Result = StringReplace(Result, Password, String(wcslen(Password), L'*'), {rfReplaceAll});
  return Result;
}

void TfrmQalMain::InstallOrUpdate(bool IsV6) {
  if (FRunning) return;
  FCloseAsked = false;
  try {
    if (rgKurulumTipi->GetItemIndex() == 0) RunNewInstallation(IsV6);
    else if (rgKurulumTipi->GetItemIndex() == 1) RunUpdate(IsV6);
  } catch (...) {
    // The operator closed the wizard during a download: the run has cleaned up, the form goes.
    if (FCloseAsked) Close();
    throw;
  }
}

String InstallationReason(const String& Folder) {
  const String Full = ExcludeTrailingPathDelimiter(ExpandFileName(Folder));
  const DWORD Attributes = GetFileAttributesW(LongPath(Full).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return String();
  if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"bu adda bir dosya var";
  const String AtWork = RunAtWorkIn(Full);
  if (!AtWork.empty()) return L"klasörde başka bir kurulum sürüyor (" + AtWork + L" kullanımda)";
  // A run cut off after it changed the machine: not a finished installation, nor one to remove.
  const TLastingState Lasting = ReadLastingNote(Full);
  if (Lasting.Found) {
    if (!Lasting.Problem.empty()) return Lasting.Problem;
    String Left;
    for (const String& Step : Lasting.Left()) Left += (Left.empty() ? L"" : L", ") + Step;
    return L"kurulum sistemde kalıcı değişiklik yapıldıktan sonra yarıda kalmış" +
           (Left.empty() ? String(L", bütün adımları bitmiş") : L", tamamlanmayan adımlar: " + Left) +
           L"; klasör güncelleme ile tamamlanmalı";
  }
  return LeftoverObstacle(Full);
}

bool HoldsInstallation(const String& Folder) { return !InstallationReason(Folder).empty(); }

void TfrmQalMain::StartProductFolder(const String& Folder, const String& Name) {
  if (DirectoryExists(Folder)) {
    AddToLog(LogWhite, L"Yarım kalan " + Name + L" klasörü temizleniyor...");
    const String Kept = RemoveLeftover(Folder);
    if (!Kept.empty()) throw Exception(Name + L" klasörü silinemedi: " + Kept);
  }
  MakeFolderTree(Folder);
  FOutside.clear();
  FRecord.Start(Folder);
}

void TfrmQalMain::SetLastingChange() {
  FLastingChange = true;
  // The note first: a cut between the two still leaves the folder saying what it is.
  if (!FNote.Active() && FRecord.Held()) FNote.Start(FRecord.Root(), FPlannedSteps);
  // From here the folder is kept whatever happens: it no longer counts as a leftover.
  EndRunMark();
}

void TfrmQalMain::EndRunMark() {
  if (!FRecord.Active()) return;
  String Why;
  if (!FRecord.EndMark(Why)) KeepMarkedFolder(FRecord.Folder(), Why);
}

void TfrmQalMain::KeepMarkedFolder(const String& Folder, const String& Why) {
  const String Mark = ExcludeTrailingPathDelimiter(Folder) + L"\\" + UnfinishedInstallMark;
  AddToLog(LogRed, Mark + L" silinemedi: " + Why);
  // The next new installation must not take the folder for a leftover, whatever becomes of the mark.
  const String NoteError = WriteKeptInstallNote(Folder);
  if (NoteError.empty())
    AddToLog(LogRed, Folder + L" kurulum olarak korunuyor: " + KeptInstallNote + L" yazıldı.");
  else
    AddToLog(LogRed, String(KeptInstallNote) + L" yazılamadı: " + NoteError + L" " + Mark +
                         L" elle silinmelidir, yoksa sonraki yeni kurulum klasörü yarım kalmış sayabilir.");
}

bool TfrmQalMain::RemoveUnfinishedMark(const String& Folder) {
  const String Why = RemoveRunMark(Folder);
  if (Why.empty()) return true;
  // The mark of a run at work (taken since the update looked): the folder is that run's, and a note
  // written into it would keep that run's rollback from removing it.
  const String AtWork = RunAtWorkIn(Folder);
  if (!AtWork.empty()) throw Exception(RunAtWorkReason(Folder, AtWork));
  KeepMarkedFolder(Folder, Why);
  return false;
}

void TfrmQalMain::RunNewInstallation(bool IsV6) {
  const Integer Terminal = rgTerminalTipi->GetItemIndex();
  if (Terminal != 0 && Terminal != 1) return;
  const String P = Trim(txPath->GetText());
  const String N = ProductFolderName(IsV6);
  const String F = P + L"\\" + N;
  const String Reason = InstallationReason(F);
  if (!Reason.empty()) {
    // The operator and the log are told why: a finished installation, a file changed or added
    // since, one in use, a service's program in the folder.
    AddToLog(LogRed, N + L" klasörü zaten mevcut yeni kurulum yapılamaz: " + Reason);
    MessageDlg(N + L" klasörü zaten mevcut yeni kurulum yapılamaz!" + L"\r" + L"Neden: " + Reason, mtWarning,
               TMsgDlgButtons{mbOK});
    return;
  }
  if (QalArchitecture() == TOSVersion::arIntelX86 &&
      MessageDlg(String(L"İşletim sistemi mimarisi 32 bit olduğundan dolayı veritabanı sunucusu kurulmayacak") + L"\r" +
                     L"Devam etmek istiyor musunuz?",
                 mtConfirmation, mbYesNo) != mrYes)
    return;
  FRunning = true;
  FRunFolder = P;
  DisableInputs();
  ResetProgress();
  FLastingChange = false;
  FRecord.Close();
  FNote.Close();
  FOutside.clear();
  // The steps that change the machine, in the run's order: the note names them once the first one
  // comes, and each as it begins and ends.
  FPlannedSteps.clear();
  const String Sector = rgSector->GetItemIndex() == 0 ? L"market" : L"restoran";
  const bool Demo = IsV6 && chDbDemo->GetChecked() && rgSector->GetItemIndex() >= 0;
  if (Terminal == 0) {
    if (chServer->GetChecked() && QalArchitecture() == TOSVersion::arIntelX64) FPlannedSteps.push_back(DatabaseStep);
    if (!IsV6) FPlannedSteps.push_back(HalvexStep);
    else if (Demo) FPlannedSteps.push_back(DemoStep + Sector);
    FPlannedSteps.push_back(LicenseStep);
  }
  if (chAnyDesk->GetChecked()) FPlannedSteps.push_back(AnyDeskStep);
  if (chFramework->GetChecked()) FPlannedSteps.push_back(DotNetStep);
  if (chStatikIp->GetChecked()) FPlannedSteps.push_back(StaticIpStep);
  FPlannedSteps.push_back(ShortcutStep);
  auto Step = [&](const String& Name, const std::function<void()>& Do) {
    FNote.Begin(Name);
    Do();
    FNote.End(Name);
  };
  // Steps that ran without doing what they are for (the REST service does not run, a demo database
  // was not restored): the run goes on, as it always did, but ends without its success box, naming
  // them, and its note keeps them for the update road.
  std::vector<String> NotDone;
  try {
    if (Terminal == 0) {
      AddToLog(LogWhite, L"Sunucu kurulum işlemleri başladı...");
      StartProductFolder(F, N);
      DownloadAndExtract(F, true, N + L".zip");
      if (IsV6) WritePelmo60Cfg();
      else WriteKorvitIni();
      AddFirewallRules();
      if (chServer->GetChecked() && QalArchitecture() == TOSVersion::arIntelX64) {
        DownloadAndExtract(F, false, L"diger/postgresql.zip");
        SetLastingChange();
        Step(DatabaseStep, [&] { InstallPostgreSql(); });
      }
      // The REST service, the demo databases and the licence service change the machine.
      SetLastingChange();
      if (!IsV6) {
        FNote.Begin(HalvexStep);
        SetupHalvex(true);
        if (WaitUntilRunning(L"Halvex20")) FNote.End(HalvexStep);
        else NotDone.push_back(String(HalvexStep) + L" (Halvex20 çalışmıyor)");
      } else if (Demo) {
        FNote.Begin(DemoStep + Sector);
        const String DemoLeft = CreateDemoDatabases();
        if (DemoLeft.empty()) FNote.End(DemoStep + Sector);
        else NotDone.push_back(DemoStep + Sector + L" (" + DemoLeft + L")");
      }
      Step(LicenseStep, [&] { InstallLicenseService(); });
    } else {
      if (TMessageBox::Show(L"Uyarı",
                            L"İstemci kurulumuna başlamadan önce sunucu kurulumunun tamamlandığından ve "
                            L"veritabanı sunucusunun çalışır halde olduğundan<br>emin olunuz, şimdi istemci "
                            L"kurulumuna devam etmek istiyor musunuz?") != mrYes) {
        FRunning = false;
        EnableInputs();
        return;
      }
      AddToLog(LogWhite, L"İstemci kurulum işlemleri başladı...");
      StartProductFolder(F, N);
      DownloadAndExtract(F, true, N + L".zip");
      if (IsV6) WritePelmo60Cfg();
      else WriteKorvitIni();
    }
    if (chAnyDesk->GetChecked()) {
      Step(AnyDeskStep, [&] {
        try {
          InstallAnyDesk(N);
        } catch (const Exception&) {
          AddToLog(LogRed, L"AnyDesk kurulumu atlandı: " + RunErrorText(std::current_exception()));
        }
      });
    }
    if (chFramework->GetChecked()) Step(DotNetStep, [&] { InstallDotNetFramework(); });
    if (chStatikIp->GetChecked()) Step(StaticIpStep, [&] { MakeIpStatic(); });
    // The shortcuts and the sector's values: a failure after them takes them back with the folder.
    Step(ShortcutStep, [&] {
      if (IsV6) {
        WriteShortcut(F + L"\\Dovrik101.exe", L"Dovrik 10.1.lnk");
      } else {
        std::unique_ptr<TfrmVersion> SectorForm(TComponent::Create<TfrmVersion>(this));
        SectorForm->ShowModal();
      }
    });
    if (!NotDone.empty()) {
      String Steps;
      for (const String& S : NotDone) Steps += (Steps.empty() ? L"" : L", ") + S;
      throw Exception(L"tamamlanmayan adımlar: " + Steps);
    }
    EndRunMark();
    FRecord.Close();
    FOutside.clear();
    Application->ProcessMessages();
    ShowMessage(L"Kurulumu Tamamlandı...");
    // Only now is the run over: a cut at the closing box still leaves the note.
    String NoteError;
    if (!FNote.Remove(NoteError))
      AddToLog(LogRed, F + L"\\" + LastingInstallNote + L" silinemedi: " + NoteError + L" - elle silinmelidir.");
    AddToLog(LogWhite, L"Kurulumu Tamamlandı...");
  } catch (...) {
    AddToLog(LogRed, L"Kurulum tamamlanamadı: " + RunErrorText(std::current_exception()));
    // Only the folder this run started, and only what its record proves it wrote there; with it
    // the shortcuts and values it wrote outside, which would lead nowhere.
    const bool Marked = FRecord.Active();
    FRecord.Close();
    FNote.Close();
    if (!FLastingChange && Marked) {
      // Said once done: the folder is this run's own, made at its start, not one left half made.
      const String Kept = RemoveLeftover(F);
      if (Kept.empty()) {
        AddToLog(LogWhite, L"Bu kurulumun oluşturduğu " + F + L" klasörü silindi.");
        UndoOutsideChanges();
      } else {
        AddToLog(LogRed, F + L" klasörü silinmedi: " + Kept);
      }
    } else if (FLastingChange) {
      // Its note says what is left, and the update road completes it: a new installation refuses it.
      const TLastingState Lasting = ReadLastingNote(F);
      String Left;
      for (const String& Step : Lasting.Left()) Left += (Left.empty() ? L"" : L", ") + Step;
      if (Lasting.Found && Lasting.Problem.empty())
        AddToLog(LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F + L" klasörü silinmedi" +
                             (Left.empty() ? String() : L", tamamlanmayan adımlar: " + Left) +
                             L"; klasör güncelleme ile tamamlanmalı.");
      else
        AddToLog(LogRed, L"Sistemde kalıcı değişiklik yapıldığı için " + F +
                             L" klasörü silinmedi. Tekrar denemeden önce elle temizlenmelidir.");
    }
    FOutside.clear();
    ResetProgress();
    FRunning = false;
    EnableInputs();
    throw;
  }
  FRunning = false;
  EnableInputs();
  Close();
}

void TfrmQalMain::WriteKorvitIni() {
  const String Address = rgTerminalTipi->GetItemIndex() == 0 ? String(L"localhost") : PickServerAddress();
  std::vector<TIniValue> Values;
  if (!Address.empty()) Values.push_back({L"Zelkor50", L"Server", Address});
  Values.push_back({L"Zelkor50", L"Port", DatabasePort});
  if (chDbDemo->GetChecked()) Values.push_back({L"DemoData", L"Active", L"1"});
  WriteSettingsFile(GetRunFolder() + L"\\Zelkor 5.0\\Korvit.ini", Values);
  LogDatabaseServer(L"Korvit.ini", Address);
}

void TfrmQalMain::WritePelmo60Cfg() {
  const String Address = rgTerminalTipi->GetItemIndex() == 0 ? String(L"localhost") : PickServerAddress();
  std::vector<TIniValue> Values;
  if (!Address.empty()) Values.push_back({L"Database", L"DBServer", Address});
  Values.push_back({L"Database", L"DBPort", DatabasePort});
  WriteSettingsFile(GetRunFolder() + L"\\Zelkor 6.0\\Pelmo60.cfg", Values);
  LogDatabaseServer(L"Pelmo60.cfg", Address);
}

void TfrmQalMain::WriteSettingsFile(const String& File, const std::vector<TIniValue>& Values) {
  // The package's file, read only as the run wrote it, is written anew as every file of the run:
  // under the run's own name first, the record noting it, then moved into place.
  String Prefix;
  TInstallRecord* Record = RecordFor(ExtractFileDir(File), Prefix);
  TInstallRecord Own;
  if (!Record) {
    Own.Start(ExtractFileDir(File), nullptr);
    Record = &Own;
  }
  const String Name = Prefix + ExtractFileName(File);
  std::string Bytes;
  Record->ReadOwnFile(Name, Bytes);
  const std::string Written = IniFileBytesWith(Bytes, Values);
  Record->WriteFile(Name, [&](TWriteSink& Sink) { Sink.Write(Written.data(), Written.size()); });
}

void TfrmQalMain::LogDatabaseServer(const String& FileName, const String& Address) {
  if (Address.empty())
    AddToLog(LogRed, FileName + L": veritabanı sunucusu seçilmedi, dosyaya sunucu adresi yazılmadı.");
  else
    AddToLog(LogWhite, FileName + L": veritabanı sunucusu " + Address + L", port " + DatabasePort);
}

void TfrmQalMain::InstallDotNetFramework() {
  // Into the product folder, the run's own, where its record proves it; never the operator's
  // folder above it.
  const String Folder =
      IncludeTrailingPathDelimiter(GetRunFolder() + L"\\" + ProductFolderName(rgVersiyon->GetItemIndex() == 1));
  DownloadAndExtract(Folder, true, L"diger/ndp461.zip");
  SetLastingChange();
  AddToLog(LogWhite, L"NetFramework kuruluyor ..");
  // Started directly, not through cmd.exe, whose quoting breaks on a folder with "(" or "&".
  try {
    ShellExecuteProcess(NativeUInt(Application->GetHandle()), L"open", Folder + L"ndp461.exe",
                        L"/passive /showrmui /norestart", Folder, SW_HIDE);
  } catch (const Exception& E) {
    auto* OS = dynamic_cast<const EOSError*>(&E);
    AddToLog(LogRed, L"NetFramework kurulamadı: " + (OS ? FileErrorText(OS->ErrorCode) : E.Message()));
    return;
  }
  AddToLog(LogGreen, L"NetFramework kuruldu ..");
}

void TfrmQalMain::InstallAnyDesk(const String& FolderName) {
  const String Folder = GetRunFolder() + L"\\" + FolderName + L"\\";
  Application->ProcessMessages();
  DownloadAndExtract(ExcludeTrailingPathDelimiter(Folder), true, L"AnyDesk.zip");
  SetLastingChange();
  AddToLog(LogWhite, L"AnyDesk kuruluyor ..");
  RunAndWait(L"AnyDesk.exe",
             L"--install " + Quoted(GetProgramFilesFolder()) + L" --create-desktop-icon --silent --update-auto", 0,
             Folder);
  RunAndWait(GetSystemFolder() + L"\\cmd.exe", String(L"/C echo ") + AnyDeskPassword + L" | anydesk.exe --set-password",
             0, Folder);
  // The installer goes as the run wrote it, through the handle that proved it.
  String Prefix;
  TInstallRecord* Record = RecordFor(Folder, Prefix);
  if (!Record) throw Exception(Folder + L"AnyDesk.exe silinemedi: kurulumun klasörü tutulmuyor");
  Record->RemoveFile(Prefix + L"AnyDesk.exe");
  AddToLog(LogGreen, L"AnyDesk kuruldu ..");
  Application->ProcessMessages();
}

namespace {

const wchar_t RetailKey[] = L"Software\\Zelkor\\Retail";

// A value of HKEY_CURRENT_USER\Key: its type and bytes; false when there is none.
bool ReadUserValue(const String& Key, const String& Name, DWORD& Type, std::string& Data) {
  HKEY H = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, KEY_QUERY_VALUE, &H) != ERROR_SUCCESS) return false;
  DWORD Size = 0;
  bool Found = RegQueryValueExW(H, Name.c_str(), nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS;
  if (Found) {
    Data.assign(Size, '\0');
    Found = RegQueryValueExW(H, Name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Size) ==
            ERROR_SUCCESS;
    Data.resize(Size);
  }
  RegCloseKey(H);
  return Found;
}

}  // namespace

void TfrmQalMain::WriteShortcut(const String& Target, const String& LinkName) {
  TShellLink Link;
  Link.Path = Target;
  TOutsideChange Change;
  Change.File = WriteOutsideFile(GetDesktopFolder(), LinkName, ShellLinkBytes(Link));
  FOutside.push_back(Change);
}

void TfrmQalMain::WriteSector(Integer Sector) {
  HKEY Existing = nullptr;
  const bool KeyThere = RegOpenKeyExW(HKEY_CURRENT_USER, RetailKey, 0, KEY_QUERY_VALUE, &Existing) == ERROR_SUCCESS;
  if (Existing) RegCloseKey(Existing);
  std::vector<TOutsideChange> Changes;
  for (const wchar_t* Name : {L"PosDefault", L"PosType"}) {
    TOutsideChange Change;
    Change.IsFile = false;
    Change.Where = RetailKey;
    Change.Name = Name;
    Change.Value = Sector == 1 ? 2 : 1;
    Change.KeyMade = !KeyThere;
    DWORD Type = 0;
    Change.HadOld = ReadUserValue(RetailKey, Name, Type, Change.Old);
    Change.OldType = Type;
    Changes.push_back(Change);
  }
  WriteRetailSector(Sector);
  FOutside.insert(FOutside.end(), Changes.begin(), Changes.end());
}

void TfrmQalMain::UndoOutsideChanges() {
  for (auto Change = FOutside.rbegin(); Change != FOutside.rend(); ++Change) {
    if (!Change->IsFile) {
      // A value goes back only while it holds what the run wrote.
      DWORD Type = 0;
      std::string Data;
      if (!ReadUserValue(Change->Where, Change->Name, Type, Data) || Type != REG_DWORD || Data.size() != sizeof(DWORD) ||
          *reinterpret_cast<const DWORD*>(Data.data()) != Change->Value)
        continue;
      HKEY H = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, Change->Where.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &H) != ERROR_SUCCESS)
        continue;
      if (Change->HadOld)
        RegSetValueExW(H, Change->Name.c_str(), 0, Change->OldType, reinterpret_cast<const BYTE*>(Change->Old.data()),
                       DWORD(Change->Old.size()));
      else
        RegDeleteValueW(H, Change->Name.c_str());
      DWORD SubKeys = 0, Values = 0;
      const bool Empty = RegQueryInfoKeyW(H, nullptr, nullptr, nullptr, &SubKeys, nullptr, nullptr, &Values, nullptr,
                                          nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                         SubKeys == 0 && Values == 0;
      RegCloseKey(H);
      if (Change->KeyMade && Empty) RegDeleteKeyW(HKEY_CURRENT_USER, Change->Where.c_str());
      continue;
    }
    // A shortcut goes back only as the file the run wrote: no link, its content the run's.
    const TPutBack Back = PutBackOutsideFile(Change->File);
    if (Back == TPutBack::Done) AddToLog(LogWhite, L"Kısayol geri alındı: " + Change->File.Name);
    else if (Back == TPutBack::Failed)
      AddToLog(LogRed, L"Kısayol geri alınamadı: " + Change->File.Folder + L"\\" + Change->File.Name);
  }
  FOutside.clear();
}
