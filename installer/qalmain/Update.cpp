// The update of a product folder: its services stopped and started again, the backup, the package
// staged and copied over the installation, and what a cut-off new installation left completed.

#include <algorithm>

#include "framework/Dialogs.h"
#include "framework/SysUtils.h"
#include "installer/InputBoxU.h"
#include "installer/qalmain/Internal.h"

using namespace qalmain;

std::vector<String> UpdateFolderSkipList = {L"..",     L"data",       L"efatura", L"eirsaliye",
                                            L"export", L"PostgreSql", L"form"};
std::vector<String> UpdateFileKeepList = {L".",        L"..",      L"zelkor.ini",   L"korvit.ini",
                                          L"branches", L"GMP.XML", L"ingenico.cfg", L"Pelmo60.cfg"};
String UpdateFormsAnswer;
const String UpdateFormsQuestion =
    L"Size özel tasarlanmış formlar yenisi ile değiştirilecek, özel form tasarımlarını kaybedeceksiniz "
    L"onaylıyorsanız büyük harfler ile <font color=\"#F36638\"><b>\"EVET\"</b></font>, onaylamıyorsanız "
    L"<font color=\"#F36638\"><b>\"HAYIR\"</b></font> yazarak tamama tıklayınız..";

String qalmain::RunAtWorkReason(const String& Folder, const String& Name) {
  return Folder + L" klasöründe başka bir kurulum sürüyor (" + Name +
         L" kullanımda); o kurulum bittikten sonra yeniden deneyiniz.";
}

void TfrmQalMain::RunUpdate(bool IsV6) {
  const String N = ProductFolderName(IsV6);
  const String P = Trim(txPath->GetText());
  // A folder that is not there is no installation to update either: nothing may be made there.
  if (!P.ends_with(N) || !DirectoryExists(P)) {
    ShowMessage(L"Lütfen Zelkor klasörünü Seçiniz" + String(L"\r") + L"Klasörün adı \"" + N +
                L"\" olduğundan emin olunuz..");
    return;
  }
  auto Refuse = [&](const String& Why) {
    AddToLog(LogRed, L"Güncelleme yapılamaz: " + Why);
    MessageDlg(L"Güncelleme yapılamaz:" + String(L"\r") + Why, mtWarning, TMsgDlgButtons{mbOK});
  };
  {
    // A folder that is itself a link leads to another: nothing of the update may start on it.
    THeldItem Folder;
    Cardinal Error = 0;
    if (HoldFolder(ExcludeTrailingPathDelimiter(ExpandFileName(P)), 0, Folder, Error) == THeldOpen::Link)
      return Refuse(P + L" bir bağlantı, başka bir klasörü gösteriyor: güncelleme bağlantının gösterdiği klasörde "
                        L"yapılmalı.");
  }
  // A folder another wizard is making or completing is that run's until it ends.
  const String AtWork = RunAtWorkIn(P);
  if (!AtWork.empty()) return Refuse(RunAtWorkReason(P, AtWork));
  if (MessageDlg(
          String(L"Güncelleme işlemi için açık olan Zelkor") + L"\r" + L"yazılımları kapatılcak onaylıyor musunuz?",
          mtWarning, mbYesNo) != mrYes)
    return;
  FRunning = true;
  FRunFolder = P;
  DisableInputs();
  ResetProgress();
  // Every way out of the run enables the inputs again.
  struct TRunEnd {
    TfrmQalMain* Form;
    ~TRunEnd() {
      if (!Form->FRunning) return;
      Form->FRunning = false;
      Form->EnableInputs();
    }
  } RunEnd{this};
  AddToLog(LogWhite, L"Güncelleme işlemleri başladı...");
  try {
    UpdateProductFolder(IsV6, P);
  } catch (...) {
    // The log alone must show that the update did not complete, and why.
    AddToLog(LogRed, L"Güncelleme tamamlanamadı: " + RunErrorText(std::current_exception()));
    throw;
  }
}

void TfrmQalMain::UpdateProductFolder(bool IsV6, const String& P) {
  const String N = ProductFolderName(IsV6);
  // A new installation cut off after it changed the machine: what it left undone is done at the end.
  const TLastingState Lasting = ReadLastingNote(P);
  const std::vector<String> LeftOfInstall = Lasting.Left();
  const bool DatabaseLeft =
      std::find(LeftOfInstall.begin(), LeftOfInstall.end(), String(DatabaseStep)) != LeftOfInstall.end();
  const bool HalvexLeft =
      std::find(LeftOfInstall.begin(), LeftOfInstall.end(), String(HalvexStep)) != LeftOfInstall.end();
  // The operator takes the folder for an installation: a cut-off new installation's mark on it
  // must not let a later one remove what the update makes of it.
  RemoveUnfinishedMark(P);
  CloseProductPrograms();
  // The REST service is version 5.0's: a 6.0 update would leave it stopped, as nothing starts it again.
  StopServicesForUpdate(IsV6);

  const String Backup = P + FormatDateTime(L"yyyymmddhhnnss", QalClock()) + L".zip";
  FCopyFailures = 0;
  std::exception_ptr Error;
  try {
    if (!IsV6) StopNoted(L"stop", L"Dremsa");
    StopNoted(L"stop", LicenseService);
    Application->ProcessMessages();
    AddToLog(LogWhite, L"Mevcut olan Zelkor sürümü sıkıştırılarak yedekleniyor...");
    BackupFolderToZip(Backup, P);
    AddToLog(LogGreen, L"Mevcut olan Zelkor sürümü sıkıştırılıp eklendi...");
    // A staging folder of the run's own: what an earlier failed update left there goes only as
    // that update's, and a folder of that name that is someone else's is left alone.
    const String Staging = StartStagingFolder(P);
    DownloadAndExtract(Staging, false, N + L".zip");
    if (!IsV6) {
      String Answer;
      do {
        if (Application->GetTerminated()) Abort();
        TInputBox::Show(L"Uyarı", UpdateFormsQuestion, Answer, L"");
      } while (Answer != L"EVET" && Answer != L"HAYIR");
      UpdateFormsAnswer = Answer;
      if (Answer == L"EVET")
        std::erase_if(UpdateFolderSkipList, [](const String& Name) { return SameFileName(Name, L"form"); });
    }
    AddToLog(LogWhite, L"Mevcut olan dosyalar güncelleniyor...");
    CopyFolderTree(Staging, P);
    if (FCopyFailures == 0) AddToLog(LogGreen, L"Mevcut olan dosyalar güncellendi...");
    else AddToLog(LogRed, IntToStr(FCopyFailures) + L" dosya güncellenemedi, yedek: " + Backup);
    FStaging.Close();
    const String Kept = RemoveLeftover(Staging, StagingMark);
    if (!Kept.empty()) AddToLog(LogRed, Staging + L" geçici klasörü silinemedi: " + Kept);
    InstallLicenseService();
  } catch (...) {
    Error = std::current_exception();
  }
  FStaging.Close();
  ResetProgress();
  const String FolderSetUp = NoteFolderDatabaseServer(P);
  // A set-up the cut-off installation's note names as not ended is completed below, not only said.
  const String DatabaseSetUpLeft = DatabaseLeft ? String() : FolderSetUp;
  // Only what exists and runs again is said to have started.
  const bool DatabasesRun = StartPostgreSqlServices();
  StartAgain(L"start", LicenseService);
  if (!IsV6) StartAgain(L"start", L"Dremsa");
  if (DatabasesRun && FPostgreSqlServices->GetCount() > 0) AddToLog(LogGreen, L"PostgreSQL hizmetleri başlatıldı...");
  if (!DatabaseSetUpLeft.empty()) AddToLog(LogRed, DatabaseSetUpLeft);
  if (Error) {
    // The backup services were stopped by this run too: a failed update must not leave them so.
    StartBackupServices();
    StartCarriedServices();
    FinishStoppedServices();
    std::rethrow_exception(Error);
  }
  Application->ProcessMessages();
  StartBackupServices();
  StartCarriedServices();
  if (!IsV6) {
    AddToLog(LogWhite, L"Halvex hizmetleri başlatılıyor...");
    // A new installation cut before its REST service ran: the update installs it as that run would.
    SetupHalvex(HalvexLeft);
    if (HalvexRunsAgain()) AddToLog(LogGreen, L"Halvex hizmetleri başlatıldı ..");
  }
  const String InstallLeft = CompleteCutInstallation(P, Lasting);
  FinishStoppedServices();
  // What did not come back, or was never set up, ends the update without its success box.
  String Left = DatabaseSetUpLeft;
  if (!InstallLeft.empty()) Left += (Left.empty() ? L"" : L". ") + InstallLeft;
  if (!FNotRunningAgain.empty()) {
    String Names;
    for (const String& Name : FNotRunningAgain) Names += (Names.empty() ? L"" : L", ") + Name;
    Left += (Left.empty() ? L"" : L". ") + String(L"başlatılamayan hizmet: ") + Names;
  }
  if (FCopyFailures != 0) {
    // The operator must see which files stayed old: the form stays open with its log, whose last
    // line says so too.
    const String Failure = L"Güncelleme tamamlanamadı: " + IntToStr(FCopyFailures) + L" dosya güncellenemedi.";
    AddToLog(LogRed, Failure + L" Yedek: " + Backup);
    MessageDlg(Failure + L"\r" + L"Yedek: " + Backup, mtWarning, TMsgDlgButtons{mbOK});
    Application->ProcessMessages();
    return;
  }
  if (!Left.empty()) throw Exception(Left);
  ShowMessage(L"Mevcut olan dosyalar güncellendi...");
  Application->ProcessMessages();
  FRunning = false;
  EnableInputs();
  Close();
}

String TfrmQalMain::StartStagingFolder(const String& P) {
  for (Integer I = 1; I <= 9; ++I) {
    const String Folder = P + L"Update" + (I == 1 ? String() : L"-" + IntToStr(I));
    if (GetFileAttributesW(LongPath(Folder).c_str()) != INVALID_FILE_ATTRIBUTES) {
      const String Kept = RemoveLeftover(Folder, StagingMark);
      if (!Kept.empty()) {
        AddToLog(LogWhite, Folder + L" güncellemenin geçici klasörü değil, kullanılmadı: " + Kept);
        continue;
      }
    }
    // A new folder only: one made meanwhile by someone else is theirs.
    Cardinal Error = 0;
    if (!MakeNewFolder(Folder, Error)) {
      if (Error == ERROR_ALREADY_EXISTS) continue;
      throw Exception(Folder + L" klasörü oluşturulamadı: " + FileErrorText(Error));
    }
    FStaging.Start(Folder, StagingMark);
    return Folder;
  }
  throw Exception(P + L"Update: güncelleme için kullanılabilecek geçici klasör yok");
}

String TfrmQalMain::CompleteCutInstallation(const String& P, const TLastingState& Lasting) {
  if (!Lasting.Found) return String();
  // A file of that name that is not the wizard's note says nothing of a run: it is let be (a new
  // installation names it as what keeps the folder).
  if (!Lasting.Problem.empty()) {
    AddToLog(LogWhite, String(LastingInstallNote) + L" dikkate alınmadı: " + Lasting.Problem);
    return String();
  }
  std::vector<String> Left;
  bool Said = false;  // what only the operator can do, said once
  bool DatabaseRuns = true;
  const std::vector<String> Steps = Lasting.Left();
  if (!Steps.empty()) AddToLog(LogWhite, L"Yarım kalan kurulum tamamlanıyor...");
  // What the update completes is noted in the run's note as the run noted it: an update cut
  // meanwhile, or one that leaves a step, is followed by one that knows what is done (a demo
  // database restored whole is not said half restored). A note that cannot be written on is only
  // read; a write that fails is said and ends the noting, never the update.
  THeldItem Folder;
  Cardinal HoldError = 0;
  String NotNoted;
  if (HoldFolder(P, 0, Folder, HoldError) == THeldOpen::Opened) FNote.Resume(Folder, NotNoted);
  struct TNoteEnd {
    TLastingNote& Note;
    ~TNoteEnd() { Note.Close(); }
  } NoteEnd{FNote};
  auto Note = [&](bool Begun, const String& Step) {
    try {
      if (Begun) FNote.Begin(Step);
      else FNote.End(Step);
    } catch (const Exception& E) {
      AddToLog(LogRed, E.Message());
      FNote.Close();
    }
  };
  for (const String& Step : Steps) {
    if (Step == DatabaseStep) {
      try {
        Note(true, Step);
        SetUpDatabaseServer(P);
        Note(false, Step);
      } catch (const Exception&) {
        const String Why = RunErrorText(std::current_exception());
        AddToLog(LogRed, Why);
        Left.push_back(Step + L" (" + Why + L")");
        DatabaseRuns = false;
      }
    } else if (Step.starts_with(DemoStep)) {
      if (DatabaseRuns) Note(true, Step);
      const String Demo = DatabaseRuns ? RestoreDemoDatabases(P, Step.substr(wcslen(DemoStep)), &Lasting)
                                       : String(L"veritabanı sunucusu çalışmıyor");
      if (Demo.empty()) Note(false, Step);
      else Left.push_back(Step + L" (" + Demo + L")");
    } else if (Step == ShortcutStep && P.ends_with(ProductFolderName(true))) {
      // The product's shortcut, as the installation writes it (5.0's sector form is the operator's).
      try {
        Note(true, Step);
        WriteShortcut(P + L"\\Dovrik101.exe", L"Dovrik 10.1.lnk");
        FOutside.clear();
        AddToLog(LogGreen, L"Kısayollar oluşturuldu..");
        Note(false, Step);
      } catch (const Exception&) {
        const String Why = RunErrorText(std::current_exception());
        AddToLog(LogRed, Why);
        Left.push_back(Step + L" (" + Why + L")");
      }
    } else if (Step == LicenseStep || Step == HalvexStep) {
      // The update set them up itself.
      const wchar_t* Service = Step == LicenseStep ? LicenseService : L"Halvex20";
      if (WaitUntilRunning(Service)) Note(false, Step);
      else Left.push_back(Step + L" (" + Service + L" çalışmıyor)");
    } else {
      AddToLog(LogRed, L"Yarım kalan kurulumun tamamlanmayan adımı: " + Step + L" (güncelleme yapmaz, elle yapılmalı)");
      Said = true;
    }
  }
  String Text;
  for (const String& Step : Left) Text += (Text.empty() ? L"" : L", ") + Step;
  if (!Text.empty()) {
    AddToLog(LogRed, L"Yarım kalan kurulumun tamamlanmayan adımları: " + Text);
    return L"yarım kalan kurulumun tamamlanmayan adımları: " + Text;
  }
  // Nothing the update can do is left: the note goes, and the folder is an installation. Through the
  // handle that read its first line, or, when it could not be noted on, as another run's mark goes.
  String Why;
  if (FNote.Active()) FNote.Remove(Why);
  else Why = RemoveRunMark(P, LastingInstallNote);
  if (!Why.empty()) {
    AddToLog(LogRed, P + L"\\" + LastingInstallNote + L" silinemedi: " + Why);
    return String(LastingInstallNote) + L" silinemedi: " + Why;
  }
  if (Said) return L"yarım kalan kurulumun elle yapılacak adımları var";
  if (!Steps.empty()) AddToLog(LogGreen, L"Yarım kalan kurulum tamamlandı...");
  return String();
}

void TfrmQalMain::ShowFileProgress(const String& Name, Int64 Done, Int64 Size) {
  const Cardinal Now = GetTickCount();
  if (Done > 0 && Done < Size && Now - FProgressShown < 50) return;
  FProgressShown = Now;
  if (ProgressBar1->GetStyle() != pbstNormal) ProgressBar1->SetStyle(pbstNormal);
  if (ProgressBar1->GetMax() != 1000) ProgressBar1->SetMax(1000);
  ProgressBar1->SetPosition(Size > 0 ? Integer(std::min(Done, Size) * 1000 / Size) : 0);
  if (lbStatus->GetCaption() != Name) lbStatus->SetCaption(Name);
  Application->ProcessMessages();
}

struct TfrmQalMain::TFileEvents : TFileRoadEvents {
  explicit TFileEvents(TfrmQalMain& Form) : Form(Form) {}
  void Progress(const String& Name, Int64 Done, Int64 Size) override { Form.ShowFileProgress(Name, Done, Size); }
  void Passed(const String& Line) override { Form.AddToLog(LogWhite, Line); }
  void Failed(const String& Line) override { Form.AddToLog(LogRed, Line); }
  String TemporaryName(const String& Folder) override { return Form.FStoppedServices.TemporaryName(Folder); }
  void TemporaryGone(const String& Folder) override { Form.FStoppedServices.TemporaryGone(Folder); }
  TfrmQalMain& Form;
};

void TfrmQalMain::BackupFolderToZip(const String& ZipFileName, const String& Folder) {
  ResetProgress();
  TFileEvents Events(*this);
  BackupFolder(ZipFileName, Folder, Events);
}

void TfrmQalMain::CopyFolderTree(const String& Source, const String& Target) {
  TFileEvents Events(*this);
  FCopyFailures += CopyFolder(Source, Target, UpdateFolderSkipList, UpdateFileKeepList, true, Events);
}

void TfrmQalMain::CopyFolderFiles(const String& Source, const String& Target) {
  TFileEvents Events(*this);
  FCopyFailures += CopyFolder(Source, Target, UpdateFolderSkipList, UpdateFileKeepList, false, Events);
}
