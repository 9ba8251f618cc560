// The wizard's downloads and self-update. Suites named *LocalServer run against the local download
// server of the CTest fixture (tools/download-server.py), which this Wine prefix reaches as the
// vendor's host; they write the files they need into its store.
#include <gtest/gtest.h>

#include <richedit.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "UiDriver.h"
#include "framework/Classes.h"
#include "framework/NetHTTPClient.h"
#include "framework/SysUtils.h"
#include "framework/Zip.h"
#include "installer/DownloadHost.h"
#include "installer/QalMain.h"
#include "installer/WizardRunUtil.h"
#include "tests/framework/net/LocalDownloadServer.h"

namespace {

// No test of this program reaches a download server unless it asks: the main form's start-up
// skips its self-update check here. Nor does its forms' start-up take the machine's one running
// wizard, which the wizards the tests start take.
class TNoUpdateAtStart : public testing::Environment {
 public:
  void SetUp() override {
    QalCheckForUpdateAtStart = false;
    QalOneWizardPerMachine = false;
  }
};
testing::Environment* const NoUpdateAtStart = testing::AddGlobalTestEnvironment(new TNoUpdateAtStart);

TEST(QalDownloadUrl, EncodesEachSegmentAndKeepsTheSlashes) {
  const String Prefix = String(L"https://indir.example.com/api/dosyalar/indir?token=") + DownloadToken + L"&ad=";
  const struct {
    const wchar_t* RemotePath;
    const wchar_t* Ad;
  } Cases[] = {
      {L"Zelkor 5.0.zip", L"Zelkor+5.0.zip"},
      {L"diger/postgresql.zip", L"diger/postgresql.zip"},
      {L"diger/ılık.zip", L"diger/%C4%B1l%C4%B1k.zip"},
      {L"Şube İçin/Ğ ü.zip", L"%C5%9Eube+%C4%B0%C3%A7in/%C4%9E+%C3%BC.zip"},
      {L"a&b=c?d#e%f+g/x", L"a%26b%3Dc%3Fd%23e%25f%2Bg/x"},
      {L"!$'()*-.@_~", L"!$'()*-.@_%7E"},
      {L"a\\b:c", L"a%5Cb%3Ac"},
      {L"diger//x.zip", L"diger//x.zip"},  // empty segments stay
      {L"/x/", L"/x/"},
      {L"", L""},
  };
  for (const auto& C : Cases) EXPECT_EQ(BuildDownloadUrl(C.RemotePath), Prefix + C.Ad) << UTF8Encode(C.RemotePath);
  EXPECT_EQ(String(DownloadToken).size(), 64u);
}

TDateTime TestNow() { return Double(EncodeDate(2031, 6, 1)) + Double(EncodeTime(10, 20, 30, 0)); }

TBytes FileBytes(const String& Name) {
  TFileStream F(Name, fmOpenRead | fmShareDenyNone);
  TBytes B(size_t(F.GetSize()));
  if (!B.empty()) F.ReadBuffer(B.data(), Integer(B.size()));
  return B;
}

void WriteBytes(const String& Name, const TBytes& Bytes) {
  ForceDirectories(ExtractFileDir(Name));
  TFileStream F(Name, fmCreate);
  if (!Bytes.empty()) F.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
}

TBytes BytesOf(const std::string& S) { return TBytes(S.begin(), S.end()); }

void RemoveTree(const String& Dir) {
  TSearchRec F;
  if (FindFirst(Dir + L"\\*", faAnyFile, F) == 0) {
    do {
      if (F.Name == L"." || F.Name == L"..") continue;
      String Path = Dir + L"\\" + F.Name;
      if (F.Attr & faDirectory) RemoveTree(Path);
      else DeleteFile(Path);
    } while (FindNext(F) == 0);
    FindClose(F);
  }
  RemoveDir(Dir);
}

// Every file and folder below Dir, relative, folders ending in "\".
std::vector<String> Listing(const String& Dir, const String& Prefix = String()) {
  std::vector<String> R;
  TSearchRec F;
  if (FindFirst(Dir + L"\\*", faAnyFile, F) == 0) {
    do {
      if (F.Name == L"." || F.Name == L"..") continue;
      if (F.Attr & faDirectory) {
        R.push_back(Prefix + F.Name + L"\\");
        for (auto& S : Listing(Dir + L"\\" + F.Name, Prefix + F.Name + L"\\")) R.push_back(S);
      } else {
        R.push_back(Prefix + F.Name);
      }
    } while (FindNext(F) == 0);
    FindClose(F);
  }
  std::sort(R.begin(), R.end());
  return R;
}

using insttest::TExtraRule;
using insttest::TLogLine;
using insttest::TSmallDisk;

// The main form as the program makes it, with a fixed clock and no lookup leaving the machine; a
// work folder of its own.
class WizardForm : public testing::Test {
 protected:
  void SetUp() override {
    QalClock = &TestNow;
    QalWindowsVersion = [] { return TWindowsVersion{6, 1, 1, 0}; };
    QalInternetConnected = [] { return true; };
    QalLocalIPHost = L"127.0.0.1";
    RegisterQalClasses();
    Application->SetTitle(QalTitle);
    Form = TComponent::Create<TfrmQalMain>(nullptr);
    Form->Show();
    Application->ProcessMessages();
    wchar_t Buf[MAX_PATH];
    GetTempPathW(MAX_PATH, Buf);
    Work = IncludeTrailingPathDelimiter(Buf) + L"qal-indir-" + IntToStr(Integer(GetCurrentProcessId())) + L"-" +
           IntToStr(Integer(GetTickCount())) + L"\\";
    ASSERT_TRUE(ForceDirectories(Work));
  }
  void TearDown() override {
    delete Form;
    Application->ProcessMessages();
    RemoveTree(ExcludeTrailingPathDelimiter(Work));
    DeleteFile(GetLogFileName());
    QalSelfUpdateExe.clear();
  }

  // The log lines added since the last call.
  std::vector<TLogLine> NewLogLines() {
    std::vector<TLogLine> R;
    TStrings* Lines = Form->Memo1->GetLines();
    // A line's first character counted through the lines before it, each ended by one character: the
    // view's own line index counts the rows a long line wraps into.
    Integer Start = 0;
    for (Integer I = 0; I < Seen; ++I) Start += Integer(Lines->GetStrings(I).size()) + 1;
    for (; Seen < Lines->GetCount(); ++Seen) {
      Form->Memo1->SetSelStart(Start + 3);
      Form->Memo1->SetSelLength(1);
      String Line = Lines->GetStrings(Seen);
      R.push_back({Form->Memo1->GetSelAttributes()->GetColor(), Line.size() > 13 ? Line.substr(13) : Line});
      Start += Integer(Line.size()) + 1;
    }
    // The log adds its next line where the caret is: at the end.
    Form->Memo1->SetSelStart(Integer(GetWindowTextLengthW(Form->Memo1->GetHandle())));
    Form->Memo1->SetSelLength(0);
    return R;
  }

  TfrmQalMain* Form = nullptr;
  String Work;
  Integer Seen = 0;
};

using QalDownloadProgress = WizardForm;

TEST_F(QalDownloadProgress, FollowsTheLengthOrRunsAsMarquee) {
  TProgressBar* Bar = Form->ProgressBar1;
  const Int64 SixGB = 6000000000;
  const struct {
    Int64 ContentLength, ReadCount;
    TProgressBarStyle Style;
    Integer Max, Position;
  } Cases[] = {
      {1000, 0, pbstNormal, 1000, 0},
      {1000, 250, pbstNormal, 1000, 250},
      {SixGB, SixGB / 2, pbstNormal, 1000, 500},  // 64-bit arithmetic
      {SixGB, SixGB, pbstNormal, 1000, 1000},
      {-1, 4096, pbstMarquee, 1000, 1000},       // no length: marquee, the rest untouched
      {-1, 8192, pbstMarquee, 1000, 1000},
      {2000, 1000, pbstNormal, 1000, 500},       // a length again: back to normal
  };
  bool Abort = false;
  for (const auto& C : Cases) {
    Form->NetHTTPClient1ReceiveData(Form->NetHTTPClient1, C.ContentLength, C.ReadCount, Abort);
    EXPECT_EQ(Bar->GetStyle(), C.Style) << C.ReadCount;
    EXPECT_EQ(Bar->GetMax(), C.Max) << C.ReadCount;
    if (C.Style == pbstNormal) {
      EXPECT_EQ(Bar->GetPosition(), C.Position) << C.ReadCount;
    }
  }
  EXPECT_FALSE(Abort);

  TZipHeader Header;
  const struct {
    const wchar_t* FileName;
    UInt64 Size;
    Int64 Position;
    Integer Expected;
  } Entries[] = {
      {L"Zelkor/boş.txt", 0, 0, 0},  // an empty entry shows 0
      {L"Zelkor/a.bin", 1000, 0, 0},
      {L"Zelkor/a.bin", 1000, 333, 33},
      {L"Zelkor/a.bin", 1000, 1000, 100},
      {L"veri/büyük.dat", UInt64(SixGB), SixGB / 4, 25},
  };
  for (const auto& E : Entries) {
    Header.UncompressedSize = E.Size;
    Form->ZipExtractProgress(nullptr, E.FileName, Header, E.Position);
    EXPECT_EQ(Bar->GetMax(), 100);
    EXPECT_EQ(Bar->GetPosition(), E.Expected) << UTF8Encode(E.FileName) << " " << E.Position;
    EXPECT_EQ(Form->lbStatus->GetCaption(), E.FileName);
  }
}

// ---- Against the local download server ----------------------------------------------------------

class WizardServer : public WizardForm {
 protected:
  static void SetUpTestSuite() {
    if (!LocalDownloadServer::StateFolder().empty()) LocalDownloadServer::Prepare();
  }
  void SetUp() override {
    if (LocalDownloadServer::StateFolder().empty()) GTEST_SKIP() << "needs the download server of the CTest fixture";
    WizardForm::SetUp();
    Store = LocalDownloadServer::StateFolder() + L"\\store\\";
  }
  // A file of the vendor's store, by its remote path.
  String StoreFile(const String& RemotePath) const {
    return Store + StringReplace(RemotePath, L"/", L"\\", {rfReplaceAll});
  }
  String Store;
};

using QalDownloadLocalServer = WizardServer;

// An archive of the entries, in order, written to File.
void MakeZip(const String& File, const std::vector<std::pair<String, TBytes>>& Entries) {
  ForceDirectories(ExtractFileDir(File));
  TZipFile Z;
  Z.Open(File, zmWrite);
  for (const auto& [Name, Data] : Entries) Z.Add(Data, Name);
  Z.Close();
}

TBytes Pattern(size_t Size) {
  TBytes B(Size);
  UInt64 X = 12345;
  for (auto& C : B) {
    X = X * 6364136223846793005ull + 1442695040888963407ull;
    C = Byte(X >> 56);
  }
  return B;
}

// The file name part of a remote path.
String RemoteFileNameOf(const String& RemotePath) { return RemotePath.substr(RemotePath.find_last_of(L'/') + 1); }

// The files of the wizard's download working folder named after Name.
std::vector<String> DownloadLeftovers(const String& Name) {
  const String Folder = ExcludeTrailingPathDelimiter(DownloadWorkFolder());
  std::vector<String> R;
  for (const String& F : Listing(Folder))
    if (F.ends_with(L"-" + Name)) R.push_back(F);
  return R;
}

struct TBarState {
  TProgressBarStyle Style;
  Integer Max, Position;
};

TEST_F(QalDownloadLocalServer, DownloadsAndExtractsAPackage) {
  const TBytes Big = Pattern(3 * 1024 * 1024 + 17);
  MakeZip(StoreFile(L"paket/Zelkor Demo.zip"), {{L"Zelkor/boş.txt", {}},
                                                {L"Zelkor/alt/ğüşıöç İ.txt", BytesOf("merhaba")},
                                                {L"Zelkor/büyük.bin", Big}});
  // The form resource binds the client's event to the form.
  EXPECT_TRUE(Form->NetHTTPClient1->GetOnReceiveData() ==
              TReceiveDataEvent(Form, &TfrmQalMain::NetHTTPClient1ReceiveData));
  for (const wchar_t* RemotePath : {L"paket/Zelkor Demo.zip", L"paket/uzunluksuz.zip"}) {
    SCOPED_TRACE(UTF8Encode(RemotePath));
    const bool WithLength = String(RemotePath) == L"paket/Zelkor Demo.zip";
    if (!WithLength) CopyFile(StoreFile(L"paket/Zelkor Demo.zip").c_str(), StoreFile(RemotePath).c_str(), FALSE);
    std::vector<TBarState> Bar;
    Form->NetHTTPClient1->SetOnReceiveData([&](TObject* Sender, Int64 Length, Int64 Count, bool& Abort) {
      Form->NetHTTPClient1ReceiveData(Sender, Length, Count, Abort);
      if (WithLength && Length < 0 && Bar.empty()) return;  // the server's answer still awaited
      Bar.push_back({Form->ProgressBar1->GetStyle(), Form->ProgressBar1->GetMax(), Form->ProgressBar1->GetPosition()});
    });
    const String Target = Work + L"yeni\\klasör";
    Form->DownloadAndExtract(Target, true, RemotePath);

    EXPECT_EQ(Listing(Target), (std::vector<String>{L"Zelkor\\", L"Zelkor\\alt\\", L"Zelkor\\alt\\ğüşıöç İ.txt",
                                                    L"Zelkor\\boş.txt", L"Zelkor\\büyük.bin"}));
    EXPECT_EQ(FileBytes(Target + L"\\Zelkor\\büyük.bin"), Big);
    EXPECT_EQ(FileBytes(Target + L"\\Zelkor\\alt\\ğüşıöç İ.txt"), BytesOf("merhaba"));
    const String P = RemotePath;
    EXPECT_EQ(NewLogLines(), (std::vector<TLogLine>{{LogWhite, P + L" indiriliyor..."},
                                                    {LogGreen, P + L" indirme tamamlandı..."},
                                                    {LogWhite, P + L" genişletiliyor..."},
                                                    {LogGreen, P + L" genişletildi..."}}));
    // The download moved the bar in thousandths up to the end, or ran it as a marquee.
    ASSERT_GE(Bar.size(), 2u);
    for (const auto& B : Bar) EXPECT_EQ(B.Style, WithLength ? pbstNormal : pbstMarquee);
    if (WithLength) {
      EXPECT_EQ(Bar.front().Position, 0);
      EXPECT_EQ(Bar.back().Max, 1000);
      EXPECT_EQ(Bar.back().Position, 1000);
    }
    // The extraction ends on the last entry's last block.
    EXPECT_EQ(Form->ProgressBar1->GetStyle(), pbstNormal);
    EXPECT_EQ(Form->ProgressBar1->GetMax(), 100);
    EXPECT_EQ(Form->ProgressBar1->GetPosition(), 100);
    EXPECT_EQ(Form->lbStatus->GetCaption(), L"Zelkor/büyük.bin");
    // Other suites may use the server meanwhile: the request is somewhere in its log.
    const std::vector<String> Requests = LocalDownloadServer::Requests();
    const String Sent = String(L"GET /api/dosyalar/indir?token=") + DownloadToken + L"&ad=" +
                        (WithLength ? L"paket/Zelkor+Demo.zip" : L"paket/uzunluksuz.zip");
    EXPECT_NE(std::find(Requests.begin(), Requests.end(), Sent), Requests.end());
    RemoveTree(Target);
  }
}

TEST_F(QalDownloadLocalServer, AFailedDownloadIsLoggedRaisedAndLeavesNoArchive) {
  WriteBytes(StoreFile(L"paket/bozuk.zip"), BytesOf("PK\3\4 bu bir zip değil"));
  MakeZip(StoreFile(L"paket/kacak.zip"), {{L"iyi.txt", BytesOf("iyi")}, {L"../dışarı.txt", BytesOf("kötü")},
                                          {L"sonra.txt", BytesOf("sonra")}});
  MakeZip(StoreFile(L"paket/kesik.zip"), {{L"veri.bin", Pattern(200000)}});  // served cut after 1000 bytes
  MakeZip(StoreFile(L"paket/duran.zip"), {{L"veri.bin", Pattern(200000)}});  // stops after 1000 bytes
  DeleteFile(StoreFile(L"paket/yok.zip"));
  Form->NetHTTPClient1->SetResponseTimeout(1500);
  const struct {
    const wchar_t* RemotePath;
    bool Downloads;                 // the body arrives whole
    const wchar_t* Message;         // of the error raised, in Turkish; empty: the client's, said in Turkish
    std::vector<String> Extracted;  // what stays in the target folder
  } Cases[] = {
      {L"paket/yok.zip", false, L"paket/yok.zip indirilemedi (HTTP 404 Not Found).", {}},
      {L"paket/kesik.zip", false, L"", {}},
      {L"paket/duran.zip", false, L"", {}},
      {L"paket/bozuk.zip", true, L"paket bozuk ya da bir zip arşivi değil", {}},
      {L"paket/kacak.zip", true, L"paketteki bir ad hedef klasörün dışına çıkıyor: ../dışarı.txt", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF8Encode(C.RemotePath));
    const String Target = Work + L"hedef";
    String Raised;
    try {
      Form->DownloadAndExtract(Target, true, C.RemotePath);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      Raised = E.Message();
    }
    if (*C.Message) {
      EXPECT_EQ(Raised, C.Message);
    } else {
      EXPECT_TRUE(Raised.starts_with(L"bağlantı") || Raised.starts_with(L"sunucudan")) << UTF8Encode(Raised);
    }
    EXPECT_FALSE(Raised.empty());
    std::vector<TLogLine> Expected{{LogWhite, String(C.RemotePath) + L" indiriliyor..."}};
    if (C.Downloads) {
      Expected.push_back({LogGreen, String(C.RemotePath) + L" indirme tamamlandı..."});
      Expected.push_back({LogWhite, String(C.RemotePath) + L" genişletiliyor..."});
    }
    Expected.push_back({LogRed, String(C.RemotePath) + L" başarısız: " + Raised});
    EXPECT_EQ(NewLogLines(), Expected);
    // No archive left behind, nothing written outside the target; the target is made only from a
    // whole archive.
    EXPECT_EQ(Listing(Target), C.Extracted);
    std::vector<String> Everything;
    if (!C.Extracted.empty()) Everything.push_back(L"hedef\\");
    for (const auto& E : C.Extracted) Everything.push_back(L"hedef\\" + E);
    EXPECT_EQ(Listing(ExcludeTrailingPathDelimiter(Work)), Everything);
    EXPECT_EQ(DownloadLeftovers(RemoteFileNameOf(C.RemotePath)), std::vector<String>{});
    RemoveTree(Target);
  }
}

// On a slow line (about 1 KB a second) the window keeps answering throughout the download: a probe
// from another thread asks it again and again while the transfer runs. The figure checked is what
// the client controls (a tick of 0.1 s); the bound on the slowest answer leaves room for a busy
// machine.
TEST_F(QalDownloadLocalServer, TheWindowAnswersThroughoutASlowDownload) {
  MakeZip(StoreFile(L"paket/yavas.zip"), {{L"veri.bin", Pattern(2500)}});
  TExtraRule Slow(R"("paket/yavas.zip": {"drip": 0.001})");
  const HWND Window = Form->GetHandle();
  std::atomic<bool> Done{false}, Ended{false};
  std::vector<DWORD> Waits;  // milliseconds each probe waited for its answer
  std::thread Probe([&] {
    while (!Done) {
      const DWORD Start = GetTickCount();
      DWORD_PTR Result = 0;
      SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &Result);
      Waits.push_back(GetTickCount() - Start);
      Sleep(20);
    }
    Ended = true;
  });
  const DWORD Start = GetTickCount();
  String Raised;
  try {
    Form->DownloadAndExtract(Work + L"yavas", true, L"paket/yavas.zip");
  } catch (const Exception& E) {
    Raised = E.Message();
  }
  const DWORD Took = GetTickCount() - Start;
  Done = true;
  // The probe may be waiting for an answer right now.
  while (!Ended) {
    Application->ProcessMessages();
    Sleep(5);
  }
  Probe.join();
  ASSERT_EQ(Raised, L"");
  EXPECT_EQ(FileBytes(Work + L"yavas\\veri.bin"), Pattern(2500));
  ASSERT_GE(Took, 1500u) << "the line was not slow";
  ASSERT_GE(Waits.size(), 5u) << "the probe was answered " << Waits.size() << " times in " << Took << " ms";
  std::vector<DWORD> Sorted = Waits;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_LE(Sorted[Sorted.size() / 2], 200u) << testing::PrintToString(Waits);
  EXPECT_LE(Sorted.back(), 1000u) << testing::PrintToString(Waits);
}

// A target folder that cannot be made is named with the system's reason, before anything is asked
// of the server.
TEST_F(QalDownloadLocalServer, AFolderThatCannotBeMadeIsNamedWithItsReason) {
  MakeZip(StoreFile(L"paket/kucuk.zip"), {{L"a.txt", BytesOf("a")}});
  WriteBytes(Work + L"dosya", BytesOf("bir dosya, klasör değil"));
  const String Blocked = Work + L"dosya";
  String Raised;
  try {
    Form->DownloadAndExtract(Blocked + L"\\hedef", true, L"paket/kucuk.zip");
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    Raised = E.Message();
  }
  const String Start = Blocked + L" klasörü oluşturulamadı: ";
  EXPECT_TRUE(Raised.starts_with(Start) && Raised.size() > Start.size()) << Raised;
  EXPECT_EQ(NewLogLines(), (std::vector<TLogLine>{{LogWhite, L"paket/kucuk.zip indiriliyor..."},
                                                  {LogRed, L"paket/kucuk.zip başarısız: " + Raised}}));
  EXPECT_EQ(FileBytes(Blocked), BytesOf("bir dosya, klasör değil"));
}

// The working folder is "Qal" in the temporary folder, whatever the length of its path; one that
// cannot be had or made is a clear error before anything is asked of the server, never a folder
// somewhere else.
TEST_F(QalDownloadLocalServer, TheWorkingFolderFollowsTheTemporaryFolder) {
  MakeZip(StoreFile(L"paket/gecici.zip"), {{L"küçük.txt", BytesOf("küçük")}});
  String Long = Work + L"uzun";
  while (Long.size() < 200) Long += L"\\geçici";
  ASSERT_TRUE(ForceDirectories(Long));
  String TooLong = Long;  // longer than the system gives a temporary folder (MAX_PATH)
  while (TooLong.size() < 300) TooLong += L"\\geçici";
  const String AFile = Work + L"dosya";
  WriteBytes(AFile, BytesOf("bir dosya, klasör değil"));
  const String Target = Work + L"hedef";
  const String DriveQal = ExtractFileDrive(GetCurrentDir()) + L"\\Qal";
  const bool DriveQalBefore = DirectoryExists(DriveQal);
  const struct {
    const char* What;
    String Temp, Error;  // the error's start; empty: downloaded
  } Cases[] = {
      {"a long path", Long, L""},
      {"a path too long for a temporary folder", TooLong, L"Geçici klasörün yolu alınamadı (TMP, TEMP): "},
      {"a file", AFile, AFile + L" klasörü oluşturulamadı: "},
  };
  const String SavedTmp = GetEnvironmentVariable(L"TMP"), SavedTemp = GetEnvironmentVariable(L"TEMP");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    NewLogLines();
    RemoveTree(Target);
    SetEnvironmentVariableW(L"TMP", C.Temp.c_str());
    SetEnvironmentVariableW(L"TEMP", C.Temp.c_str());
    String Error;
    try {
      Form->DownloadAndExtract(Target, true, L"paket/gecici.zip");
    } catch (const Exception& E) {
      Error = E.Message();
    }
    SetEnvironmentVariableW(L"TMP", SavedTmp.empty() ? nullptr : SavedTmp.c_str());
    SetEnvironmentVariableW(L"TEMP", SavedTemp.empty() ? nullptr : SavedTemp.c_str());
    EXPECT_EQ(Error.substr(0, C.Error.size()), C.Error) << Error;
    const std::vector<TLogLine> Log = NewLogLines();
    ASSERT_FALSE(Log.empty());
    if (C.Error.empty()) {
      EXPECT_EQ(Error, L"");
      EXPECT_EQ(FileBytes(Target + L"\\küçük.txt"), BytesOf("küçük"));
      EXPECT_TRUE(DirectoryExists(Long + L"\\Qal"));
      EXPECT_EQ(Log.back(), (TLogLine{LogGreen, L"paket/gecici.zip genişletildi..."}));
    } else {
      EXPECT_GT(Error.size(), C.Error.size()) << "the system's reason";
      EXPECT_EQ(Log, (std::vector<TLogLine>{{LogWhite, L"paket/gecici.zip indiriliyor..."},
                                            {LogRed, L"paket/gecici.zip başarısız: " + Error}}));
      EXPECT_FALSE(DirectoryExists(Target));
    }
    EXPECT_EQ(DirectoryExists(DriveQal), DriveQalBefore);
  }
}

// The two roads a package is extracted on: a new installation's product folder, its record in the
// run's mark, and the update's staging folder, made beside the product folder with a mark of its own.
// Answers the target, which holds only the mark.
String StartRoad(TfrmQalMain* Form, bool Update, const String& Parent) {
  const String P = Parent + L"\\Zelkor 6.0";
  if (!Update) {
    ForceDirectories(Parent);
    Form->StartProductFolder(P, L"Zelkor 6.0");
    return P;
  }
  ForceDirectories(P);
  return Form->StartStagingFolder(P);
}

// The short name the file system of Folder gives a file or folder named Name (the name itself when
// it keeps no short names).
String ShortNameThere(const String& Folder, const String& Name, bool IsFolder) {
  const String Scratch = Folder + L"kisa-ad";
  ForceDirectories(Scratch);
  const String Path = Scratch + L"\\" + Name;
  if (IsFolder) CreateDirectoryW(Path.c_str(), nullptr);
  else WriteBytes(Path, BytesOf("x"));
  wchar_t Short[MAX_PATH] = {};
  const DWORD Length = GetShortPathNameW(Path.c_str(), Short, MAX_PATH);
  if (IsFolder) RemoveDirectoryW(Path.c_str());
  else DeleteFileW(Path.c_str());
  RemoveDirectoryW(Scratch.c_str());
  return Length > 0 && Length < MAX_PATH ? ExtractFileName(Short) : Name;
}

// A package naming what Windows cannot use as a file of its own (a device, in any folder and any
// case, with or without an extension; a name the system changes; two entries the file system takes
// for one, a short name among them) is refused before anything of it is written, with one Turkish
// reason naming the entry, on both roads; names that only look like them are extracted as any other.
TEST_F(QalDownloadLocalServer, NamesWindowsCannotUseAreRefusedBeforeAnythingIsWritten) {
  const String Device = L"paketteki bir ad Windows'ta bir aygıtın adı, dosya adı olamaz: ";
  const String Changed = L"paketteki bir ad nokta ya da boşlukla bitiyor, Windows bu adı değiştirir: ";
  const String Same = L"paketteki iki ad Windows'ta aynı ada denk geliyor: ";
  // The short names this machine's file system gives (Wine: LONG~LMQ.TXT and PROG~FBU; NTFS:
  // LONGFI~1.TXT and PROGRA~1).
  const String LongAlias = ShortNameThere(Work, L"LongFileName.txt", false);
  const String FolderAlias = ShortNameThere(Work, L"Program Files", true);
  ASSERT_NE(LongAlias, L"LongFileName.txt") << "the test's file system keeps no short names";
  ASSERT_NE(FolderAlias, L"Program Files");
  const struct {
    std::vector<String> Names;
    String Said;  // empty: extracted whole
  } Cases[] = {
      {{L"a.txt", L"CON"}, Device + L"CON"},
      {{L"a.txt", L"bin/NUL"}, Device + L"bin/NUL"},
      {{L"COM1"}, Device + L"COM1"},
      {{L"a.txt", L"aux.txt"}, Device + L"aux.txt"},
      {{L"bin/a.txt", L"bin/LPT1.log"}, Device + L"bin/LPT1.log"},
      {{L"Lpt\u00B2/x.txt"}, Device + L"Lpt\u00B2/x.txt"},
      {{L"a.txt", L"CONIN$"}, Device + L"CONIN$"},
      {{L"conin$.txt"}, Device + L"conin$.txt"},
      {{L"a.txt", L"bin/CONOUT$"}, Device + L"bin/CONOUT$"},
      {{L"bin/conout$.log"}, Device + L"bin/conout$.log"},
      {{L"a.txt", L"notes.txt."}, Changed + L"notes.txt."},
      {{L"a.txt", L"notes.txt "}, Changed + L"notes.txt "},
      {{L"Readme.txt", L"README.TXT"}, Same + L"Readme.txt ve README.TXT"},
      {{L"a.txt", L"a.txt"}, Same + L"a.txt ve a.txt"},
      {{L"bin", L"BIN/a.dll"}, Same + L"bin ve BIN/a.dll"},
      {{L"Bin/a.dll", L"bin/A.DLL"}, Same + L"Bin/a.dll ve bin/A.DLL"},
      {{L"LongFileName.txt", LongAlias}, Same + L"LongFileName.txt ve " + LongAlias},
      {{L"bin/" + LongAlias, L"bin/LongFileName.txt"}, Same + L"bin/LongFileName.txt ve bin/" + LongAlias},
      {{L"Program Files/a.txt", FolderAlias + L"/b.txt"}, Same + L"Program Files/a.txt ve " + FolderAlias + L"/b.txt"},
      {{L"a.txt", L"Long File Name.txt", L"longfi~1.txt"}, Same + L"Long File Name.txt ve longfi~1.txt"},
      {{L"LongFileName.txt", L"LO1A2B~1.TXT"}, Same + L"LongFileName.txt ve LO1A2B~1.TXT"},
      {{L"Bin/a.dll", L"bin/b.dll", L"\u0131.txt", L"I.txt", L"CONSOLE.txt", L"com10", L"a.con", L"LongFileName.txt",
        L"LONGFI~1.LOG", L"LONG~1.TXT", L"readme.txt", L"README~1.TXT"},
       L""},
  };
  Integer Package = 0;
  for (const auto& C : Cases) {
    const String Remote = L"paket/adlar-" + IntToStr(++Package) + L".zip";
    std::vector<std::pair<String, TBytes>> Entries;
    for (const String& Name : C.Names) Entries.push_back({Name, BytesOf("x")});
    MakeZip(StoreFile(Remote), Entries);
    for (const bool Update : {false, true}) {
      SCOPED_TRACE(UTF8Encode(C.Names.back()) + (Update ? " (update)" : " (new installation)"));
      NewLogLines();
      const String Target = StartRoad(Form, Update, Work + IntToStr(Package) + (Update ? L"-guncelleme" : L"-yeni"));
      const String Mark = Update ? StagingMark : UnfinishedInstallMark;
      String Raised;
      try {
        Form->DownloadAndExtract(Target, !Update, Remote);
      } catch (const Exception& E) {
        Raised = E.Message();
      }
      EXPECT_EQ(Raised, C.Said);
      std::vector<TLogLine> Log{{LogWhite, Remote + L" indiriliyor..."},
                                {LogGreen, Remote + L" indirme tamamlandı..."},
                                {LogWhite, Remote + L" genişletiliyor..."}};
      Log.push_back(C.Said.empty() ? TLogLine{LogGreen, Remote + L" genişletildi..."}
                                   : TLogLine{LogRed, Remote + L" başarısız: " + C.Said});
      EXPECT_EQ(NewLogLines(), Log);
      if (!C.Said.empty()) {
        EXPECT_EQ(Listing(Target), std::vector<String>{Mark});
        continue;
      }
      EXPECT_EQ(Listing(Target),
                (std::vector<String>{L"Bin\\", L"Bin\\a.dll", L"Bin\\b.dll", L"CONSOLE.txt", L"I.txt", L"LONGFI~1.LOG",
                                     L"LONG~1.TXT", L"LongFileName.txt", Mark, L"README~1.TXT", L"a.con", L"com10",
                                     L"readme.txt", L"\u0131.txt"}));
    }
  }
}

// The free space of the target's disk is compared with what the package announces before anything
// of it is written: an entry larger than the free space, or a package larger than it, is refused
// saying so; a disk that fills while the package is written (the run's record takes the last bytes)
// names the file that could not be written; a download that meets a full disk names the folder it
// was writing into. Each in Turkish, the system's text after it.
TEST_F(QalDownloadLocalServer, AFullDiskIsSaidAsAFullDisk) {
  const String DiskFull = L"diskte yer yok (" + Trim(SysErrorMessage(ERROR_DISK_FULL)) + L")";
  MakeZip(StoreFile(L"paket/buyuk-dosya.zip"), {{L"a.txt", BytesOf("a")}, {L"veri/büyük.bin", TBytes(300000, 0)}});
  MakeZip(StoreFile(L"paket/cok-dosya.zip"), {{L"a.bin", TBytes(60000, 0)}, {L"b.bin", TBytes(60000, 0)}});
  MakeZip(StoreFile(L"paket/sigan.zip"), {{L"a.bin", Pattern(40000)}, {L"b.bin", Pattern(40000)}});
  MakeZip(StoreFile(L"paket/indirilemeyen.zip"), {{L"a.bin", Pattern(400000)}});
  // A package the free space takes, whole, on its own disk.
  const String Fits = Work + L"sigar";
  {
    TSmallDisk Disk(Work, 81000);
    Form->DownloadAndExtract(Fits, true, L"paket/sigan.zip");
  }
  EXPECT_EQ(FileBytes(Fits + L"\\b.bin"), Pattern(40000));
  RemoveTree(Fits);
  NewLogLines();
  const String Target = Work + L"hedef";
  const String Product = Work + L"dolan\\Zelkor 6.0";
  const String DownloadFolder = ExcludeTrailingPathDelimiter(DownloadWorkFolder());
  ForceDirectories(DownloadFolder);
  const struct {
    const char* What;
    const wchar_t* Remote;
    String Disk;  // the folder whose disk is small
    Int64 Free;
    bool Road;  // extracted into a new installation's folder, whose record takes its bytes too
    String Said;
    bool Downloads;
  } Cases[] = {
      {"an entry larger than the free space", L"paket/buyuk-dosya.zip", Work, 100000, false,
       L"diskte yer yok: " + Target + L" - paketteki veri/büyük.bin 300000 bayt, boş yer 100000 bayt", true},
      {"a package larger than the free space", L"paket/cok-dosya.zip", Work, 100000, false,
       L"diskte yer yok: " + Target + L" - paketin dosyaları 120000 bayt, boş yer 100000 bayt", true},
      {"a disk that fills while the package is written", L"paket/sigan.zip", Work, 80000, true,
       Product + L"\\b.bin yazılamadı: " + DiskFull, true},
      {"a download that meets a full disk", L"paket/indirilemeyen.zip", DownloadFolder, 100000, false,
       L"paket/indirilemeyen.zip indirilemedi: " + DownloadFolder + L" klasörüne yazılamadı - " + DiskFull, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    String Into = Target;
    if (C.Road) Into = StartRoad(Form, false, ExtractFileDir(Product));
    NewLogLines();
    String Raised;
    {
      // The run's record took its bytes already: the package fits what is left by its own sizes.
      TSmallDisk Disk(C.Disk, C.Free);
      try {
        Form->DownloadAndExtract(Into, !C.Road, C.Remote);
      } catch (const Exception& E) {
        Raised = E.Message();
      }
    }
    EXPECT_EQ(Raised, C.Said);
    const String Remote = C.Remote;
    std::vector<TLogLine> Log{{LogWhite, Remote + L" indiriliyor..."}};
    if (C.Downloads) {
      Log.push_back({LogGreen, Remote + L" indirme tamamlandı..."});
      Log.push_back({LogWhite, Remote + L" genişletiliyor..."});
    }
    Log.push_back({LogRed, Remote + L" başarısız: " + C.Said});
    EXPECT_EQ(NewLogLines(), Log);
    if (!C.Road) {
      EXPECT_FALSE(DirectoryExists(Target));
    }
    EXPECT_EQ(DownloadLeftovers(RemoteFileNameOf(C.Remote)), std::vector<String>{});
  }
}

// ---- The self-update -------------------------------------------------------------------------------

class QalSelfUpdateLocalServer : public WizardServer {
 protected:
  void SetUp() override {
    WizardServer::SetUp();
    if (IsSkipped()) return;
    Program = Work + L"program\\";
    ForceDirectories(Program);
    QalSelfUpdateExe = Program + L"Qal.exe";
    ForceDirectories(Work + L"baska");
    SavedDir = GetCurrentDir();
    SetCurrentDir(Work + L"baska");  // the current folder is not the program's
  }
  void TearDown() override {
    if (!SavedDir.empty()) SetCurrentDir(SavedDir);
    WizardServer::TearDown();
  }
  String Program, SavedDir;
};

// The wizard beside the tests that the round serves and starts.
String WizardExe() { return ExtractFilePath(ParamStr(0)) + L"self_update_wizard.exe"; }

// A copy of the wizard whose import of the user interface library names one that does not exist:
// a Windows executable by every header, which the loader gives up at once.
TBytes WizardThatCannotStart() {
  TBytes B = FileBytes(WizardExe());
  const std::string Name = "user32.dll";
  auto At = std::search(B.begin(), B.end(), Name.begin(), Name.end(),
                        [](Byte A, char C) { return std::tolower(A) == std::tolower(Byte(C)); });
  if (At != B.end()) At[4] = '9';
  return B;
}

TBytes WizardAsLibrary() {
  TBytes B = FileBytes(WizardExe());
  const size_t Pe = B[0x3C] | B[0x3D] << 8 | B[0x3E] << 16 | B[0x3F] << 24;
  B[Pe + 23] |= IMAGE_FILE_DLL >> 8;
  return B;
}

TEST_F(QalSelfUpdateLocalServer, DecidesByTheVersionFile) {
  // The Turkish user's settings: the version file's "." must not depend on them.
  const TFormatSettings Saved = FormatSettings;
  FormatSettings.DecimalSeparator = L',';
  FormatSettings.ThousandSeparator = L'.';
  WriteBytes(StoreFile(L"guncelleme/sayfa.exe"), BytesOf("<html><body>Oturum açın</body></html>"));
  WriteBytes(StoreFile(L"guncelleme/kesik.exe"), FileBytes(WizardExe()));
  WriteBytes(StoreFile(L"guncelleme/kutuphane.exe"), WizardAsLibrary());
  WriteBytes(StoreFile(L"guncelleme/acilmaz.exe"), WizardThatCannotStart());
  DeleteFile(StoreFile(L"guncelleme/yok.exe"));
  const String Downloading = L"Yeni versiyon indiriliyor..";
  const String Cancelled = L" Güncelleme iptal edildi.";
  // Long enough for the local server, short for the cases that wait.
  Form->NetHTTPClient1->SetResponseTimeout(1500);
  enum TStale { NoStale, Stale, LockedStale };
  const struct {
    const char* Version;  // null: no version file (404)
    const wchar_t* RemoteExe;
    TStale Old;
    std::vector<TLogLine> Log;  // a red line with "*" is matched around it
    const char* Rule = nullptr;  // for the version file, while the case runs
  } Cases[] = {
      {" 7.8 ", L"guncelleme/sayfa.exe", NoStale, {}},
      {"7.80\r\n", L"guncelleme/sayfa.exe", NoStale, {}},
      {"7,9", L"guncelleme/sayfa.exe", NoStale, {}},
      {"abc", L"guncelleme/sayfa.exe", NoStale, {}},
      {"", L"guncelleme/sayfa.exe", NoStale, {}},
      {nullptr, L"guncelleme/sayfa.exe", NoStale,
       {{LogRed, L"Sürüm bilgisi alınamadı (HTTP 404) - güncelleme kontrolü atlandı."}}},
      {"7.9", L"guncelleme/sayfa.exe", NoStale,
       {{LogRed, L"Sürüm bilgisi alınamadı (HTTP 503) - güncelleme kontrolü atlandı."}},
       R"("diger/qal.txt": {"status": 503, "reason": "Service Unavailable"})"},
      // The connection drops in the middle of the version file.
      {"7.9", L"guncelleme/sayfa.exe", NoStale, {{LogRed, L"Güncelleme kontrolü yapılamadı: *"}},
       R"("diger/qal.txt": {"cut": 1})"},
      // A version file that never ends is given up at a few kilobytes; one that stops coming,
      // comes a byte at a time, or never comes, once the client has waited its time-out.
      {"7.9", L"guncelleme/sayfa.exe", NoStale,
       {{LogRed, L"Güncelleme kontrolü yapılamadı: Sürüm bilgisi 4096 bayttan uzun."}},
       R"("diger/qal.txt": {"endless": true})"},
      {"7.9", L"guncelleme/sayfa.exe", NoStale, {{LogRed, L"Güncelleme kontrolü yapılamadı: *"}},
       R"("diger/qal.txt": {"stall": 1})"},
      {"7.9", L"guncelleme/sayfa.exe", NoStale, {{LogRed, L"Güncelleme kontrolü yapılamadı: *"}},
       R"("diger/qal.txt": {"drip": 5})"},
      {"7.9", L"guncelleme/sayfa.exe", NoStale, {{LogRed, L"Güncelleme kontrolü yapılamadı: *"}},
       R"("diger/qal.txt": {"mute": true})"},
      {"7.81", L"guncelleme/yok.exe", NoStale,
       {{LogWhite, Downloading}, {LogRed, L"Yeni Qal.exe indirilemedi (HTTP 404 Not Found)." + Cancelled}}},
      {"\xEF\xBB\xBF" "7.9\n", L"guncelleme/sayfa.exe", NoStale,
       {{LogWhite, Downloading}, {LogRed, L"Yeni Qal.exe geçerli bir program değil." + Cancelled}}},
      {"7.9", L"guncelleme/kutuphane.exe", NoStale,
       {{LogWhite, Downloading}, {LogRed, L"Yeni Qal.exe geçerli bir program değil." + Cancelled}}},
      {"7.9", L"guncelleme/kesik.exe", NoStale, {{LogWhite, Downloading}, {LogRed, L"*" + Cancelled}}},
      {"7.9", L"guncelleme/acilmaz.exe", NoStale,
       {{LogWhite, Downloading},
        {LogGreen, L"Yeni versiyon indirildi.."},
        {LogRed, L"Yeni Qal.exe başlatılamadı: *" + Cancelled}}},
      // A "123.exe" this process was not handed the content of is no leftover it may remove (nor
      // one something holds): the running program stays, and says why.
      {"7.9", L"guncelleme/sayfa.exe", Stale,
       {{LogRed, L"123.exe silinmedi: içeriğinin Qal'ın bıraktığı dosya olduğu gösterilemedi"},
        {LogRed, L"Mevcut Qal.exe yeniden adlandırılamadı - güncelleme atlandı."}}},
      {"7.9", L"guncelleme/sayfa.exe", LockedStale,
       {{LogRed, L"123.exe silinmedi: *"}, {LogRed, L"Mevcut Qal.exe yeniden adlandırılamadı - güncelleme atlandı."}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.Version ? C.Version : "404") << " " << UTF8Encode(C.RemoteExe));
    std::unique_ptr<TExtraRule> Rule(C.Rule ? new TExtraRule(C.Rule) : nullptr);
    if (C.Version) WriteBytes(StoreFile(L"diger/qal.txt"), BytesOf(C.Version));
    else DeleteFile(StoreFile(L"diger/qal.txt"));
    WriteBytes(Program + L"Qal.exe", BytesOf("eski program"));
    HANDLE Lock = INVALID_HANDLE_VALUE;
    if (C.Old != NoStale) WriteBytes(Program + L"123.exe", BytesOf("bayat"));
    if (C.Old == LockedStale)
      Lock = CreateFileW((Program + L"123.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);

    EXPECT_EQ(Form->CheckForUpdate(C.RemoteExe), 0);

    if (Lock != INVALID_HANDLE_VALUE) CloseHandle(Lock);
    const std::vector<TLogLine> Log = NewLogLines();
    ASSERT_EQ(Log.size(), C.Log.size()) << testing::PrintToString(Log);
    for (size_t I = 0; I < Log.size(); ++I) {
      EXPECT_EQ(Log[I].Color, C.Log[I].Color) << Log[I];
      const String& Want = C.Log[I].Text;
      const size_t Star = Want.find(L'*');
      if (Star == String::npos) EXPECT_EQ(Log[I].Text, Want);
      else EXPECT_TRUE(Log[I].Text.starts_with(Want.substr(0, Star)) && Log[I].Text.ends_with(Want.substr(Star + 1)) &&
                       Log[I].Text.size() > Want.size())
          << Log[I];
    }
    // The running program is back under its own name, whatever happened.
    EXPECT_EQ(FileBytes(Program + L"Qal.exe"), BytesOf("eski program"));
    const std::vector<String> Left =
        C.Old != NoStale ? std::vector<String>{L"123.exe", L"Qal.exe"} : std::vector<String>{L"Qal.exe"};
    EXPECT_EQ(Listing(ExcludeTrailingPathDelimiter(Program)), Left);
    EXPECT_EQ(Listing(Work + L"baska"), std::vector<String>{});
    EXPECT_TRUE(Form->cmdQal->GetEnabled());
    DeleteFile(Program + L"123.exe");
  }
  FormatSettings = Saved;
}

// An error of any kind out of the transfer (here one that is no framework exception, or a full
// disk, said as such) is logged, the running program keeps its name and the inputs come back.
TEST_F(QalSelfUpdateLocalServer, AnyErrorOfTheCheckGivesTheInputsBack) {
  WriteBytes(StoreFile(L"guncelleme/kesik.exe"), FileBytes(WizardExe()));
  WriteBytes(StoreFile(L"diger/qal.txt"), BytesOf("7.9"));
  const struct {
    Int64 ThrowAbove;  // a transfer longer than this throws
    Int64 Free;        // the free space of the program's disk; -1: the disk's own
    String Line;
  } Cases[] = {
      {-1, -1, L"Güncelleme kontrolü yapılamadı: aktarım kesildi"},
      {4096, -1, L"aktarım kesildi Güncelleme iptal edildi."},
      {Int64(1) << 40, 100,
       L"guncelleme/kesik.exe indirilemedi: " + ExcludeTrailingPathDelimiter(Program) + L" klasörüne yazılamadı - diskte yer yok (" +
           Trim(SysErrorMessage(ERROR_DISK_FULL)) + L") Güncelleme iptal edildi."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.ThrowAbove);
    WriteBytes(Program + L"Qal.exe", BytesOf("eski program"));
    Form->NetHTTPClient1->SetOnReceiveData([&](TObject*, Int64 Length, Int64, bool&) {
      if (Length > C.ThrowAbove) throw std::runtime_error("aktarım kesildi");
    });
    std::unique_ptr<TSmallDisk> Disk(C.Free < 0 ? nullptr : new TSmallDisk(Program, C.Free));
    EXPECT_EQ(Form->CheckForUpdate(L"guncelleme/kesik.exe"), 0);
    Disk.reset();
    const std::vector<TLogLine> Log = NewLogLines();
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), (TLogLine{LogRed, C.Line}));
    EXPECT_EQ(FileBytes(Program + L"Qal.exe"), BytesOf("eski program"));
    EXPECT_EQ(Listing(ExcludeTrailingPathDelimiter(Program)), std::vector<String>{L"Qal.exe"});
    EXPECT_TRUE(Form->cmdQal->GetEnabled());
    EXPECT_FALSE(Application->FindComponent(L"frmWait"));
  }
}

// The wait form is up, on top of everything, with the inputs disabled while a newer wizard comes,
// and gone after, here once the new one could not be started; a check that finds no newer version
// shows none.
TEST_F(QalSelfUpdateLocalServer, TheWaitFormIsUpWhileTheNewWizardComes) {
  WriteBytes(StoreFile(L"guncelleme/acilmaz.exe"), WizardThatCannotStart());
  const struct {
    const char* Version;
    bool Newer;
  } Cases[] = {{"7.9", true}, {"7.8", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Version);
    WriteBytes(StoreFile(L"diger/qal.txt"), BytesOf(C.Version));
    WriteBytes(Program + L"Qal.exe", BytesOf("eski program"));
    Integer Transfers = 0, WithWait = 0;
    Form->NetHTTPClient1->SetOnReceiveData([&](TObject*, Int64, Int64, bool&) {
      ++Transfers;
      auto* Wait = dynamic_cast<TCustomForm*>(Application->FindComponent(L"frmWait"));
      if (!Wait) return;
      EXPECT_TRUE(Wait->GetVisible());
      EXPECT_TRUE(GetWindowLongPtrW(Wait->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
      EXPECT_FALSE(Form->cmdQal->GetEnabled());
      EXPECT_FALSE(Form->gbKonum->GetEnabled()) << "the folder group";
      ++WithWait;
    });
    EXPECT_EQ(Form->CheckForUpdate(L"guncelleme/acilmaz.exe"), 0);
    EXPECT_GT(Transfers, 0);
    if (C.Newer) EXPECT_GT(WithWait, 0);
    else EXPECT_EQ(WithWait, 0);
    EXPECT_FALSE(Application->FindComponent(L"frmWait"));
    EXPECT_TRUE(Form->cmdQal->GetEnabled());
    NewLogLines();
  }
}

// The processes whose program is File, each with its handle.
std::vector<std::pair<DWORD, HANDLE>> ProcessesOf(const String& File) {
  std::vector<std::pair<DWORD, HANDLE>> R;
  HANDLE Snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snap == INVALID_HANDLE_VALUE) return R;
  PROCESSENTRY32W E{};
  E.dwSize = sizeof(E);
  for (BOOL Ok = Process32FirstW(Snap, &E); Ok; Ok = Process32NextW(Snap, &E)) {
    HANDLE P = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, E.th32ProcessID);
    if (!P) continue;
    wchar_t Name[MAX_PATH];
    DWORD Size = MAX_PATH;
    if (QueryFullProcessImageNameW(P, 0, Name, &Size) && SameFileName(Name, File)) R.emplace_back(E.th32ProcessID, P);
    else CloseHandle(P);
  }
  CloseHandle(Snap);
  return R;
}

// The day's log lines of the wizard in Folder, without their times.
std::vector<String> WizardLog(const String& Folder) {
  std::vector<String> R;
  TSearchRec F;
  if (FindFirst(Folder + L"Qal_*.log", faAnyFile, F) == 0) {
    do {
      const TBytes B = FileBytes(Folder + F.Name);
      const String All = UTF8ToString(std::string(B.begin(), B.end()));
      for (size_t Start = 0, End; (End = All.find(L"\r\n", Start)) != String::npos; Start = End + 2)
        R.push_back(All.substr(Start + 13, End - Start - 13));
    } while (FindNext(F) == 0);
    FindClose(F);
  }
  return R;
}

bool Contains(const std::vector<String>& Lines, const String& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// Starts the wizard Exe with Arguments in Folder; its process handle.
HANDLE StartWizard(const String& Exe, const String& Arguments, const String& Folder) {
  String CommandLine = L"\"" + Exe + L"\"" + (Arguments.empty() ? L"" : L" " + Arguments);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(Exe.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, Folder.c_str(), &Startup,
                      &Info))
    return nullptr;
  CloseHandle(Info.hThread);
  return Info.hProcess;
}

// Closes every running wizard of the program file Exe as the operator would; their count.
size_t CloseWizards(const String& Exe) {
  auto Running = ProcessesOf(Exe);
  for (auto& [Pid, Process] : Running) {
    EnumWindows(
        [](HWND W, LPARAM Pid) -> BOOL {
          DWORD Owner = 0;
          GetWindowThreadProcessId(W, &Owner);
          if (Owner == DWORD(Pid)) PostMessageW(W, WM_CLOSE, 0, 0);
          return TRUE;
        },
        LPARAM(Pid));
    if (WaitForSingleObject(Process, 30000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "a wizard did not close";
      TerminateProcess(Process, 1);
    }
    CloseHandle(Process);
  }
  return Running.size();
}

// The store announces 7.9 and serves a wizard that is 7.8 too (a version file raised before the
// program was replaced): the old wizard downloads it once and hands over; the new one, told what it
// was announced as, says that it is another version and goes on to its form, never downloading
// itself again in the same start.
TEST_F(QalSelfUpdateLocalServer, TheServedWizardReplacesTheRunningOne) {
  const TBytes Old = FileBytes(WizardExe());
  TBytes New = Old;
  const std::string Mark = "-- yeni surum --";
  New.insert(New.end(), Mark.begin(), Mark.end());  // beyond the image: it runs the same
  WriteBytes(Program + L"Qal.exe", Old);
  WriteBytes(StoreFile(L"diger/Qal.exe"), New);
  WriteBytes(StoreFile(L"diger/qal.txt"), BytesOf("7.9\n"));
  const size_t Asked = LocalDownloadServer::Requests().size();

  // The old wizard, started from another folder: it downloads, starts the new one and ends.
  const String Exe = Program + L"Qal.exe";
  HANDLE Process = StartWizard(Exe, L"", Work + L"baska");
  ASSERT_TRUE(Process);
  const DWORD Ended = WaitForSingleObject(Process, 60000);
  if (Ended != WAIT_OBJECT_0) TerminateProcess(Process, 1);
  DWORD Code = 1;
  GetExitCodeProcess(Process, &Code);
  CloseHandle(Process);
  ASSERT_EQ(Ended, WAIT_OBJECT_0) << testing::PrintToString(WizardLog(Program));
  EXPECT_EQ(Code, 0u);

  // The new one deletes "123.exe", says what it was announced as and enables its inputs.
  const String Mismatch =
      L"İndirilen Qal.exe sunucunun bildirdiği sürüm değil (bildirilen 7.9, indirilen 7.8) - güncelleme tekrarlanmadı.";
  auto Ready = [&] {
    for (auto& [Pid, Process] : ProcessesOf(Exe)) {
      CloseHandle(Process);
      HWND Button = UiDriver::Find(L"TfrmQalMain > TButton:Güncelle", Pid);
      if (Button && UiDriver::Enabled(Button)) return true;
    }
    return false;
  };
  EXPECT_TRUE(UiDriver::WaitUntil([&] { return !FileExists(Program + L"123.exe") && Ready(); }, 60000))
      << testing::PrintToString(WizardLog(Program));
  EXPECT_EQ(CloseWizards(Exe), 1u) << "the new wizard runs";

  const std::vector<String> Log = WizardLog(Program);
  const std::vector<String> Expected{L"Yeni versiyon indiriliyor..", L"Yeni versiyon indirildi..", Mismatch};
  EXPECT_EQ(Log, Expected);
  // What the wizards asked of the store (the server's log is shared with other programs' tests,
  // which fetch other files of diger/ meanwhile).
  const String Prefix = String(L"GET /api/dosyalar/indir?token=") + DownloadToken + L"&ad=diger/";
  std::vector<String> Requests = LocalDownloadServer::Requests();
  Requests.erase(Requests.begin(), Requests.begin() + std::min(Asked, Requests.size()));
  std::erase_if(Requests, [&](const String& R) { return R != Prefix + L"qal.txt" && R != Prefix + L"Qal.exe"; });
  EXPECT_EQ(Requests, (std::vector<String>{Prefix + L"qal.txt", Prefix + L"Qal.exe"}));
  std::vector<String> Files = Listing(ExcludeTrailingPathDelimiter(Program));
  Files.erase(std::remove_if(Files.begin(), Files.end(), [](const String& F) { return F.starts_with(L"Qal_"); }),
              Files.end());
  EXPECT_EQ(Files, std::vector<String>{L"Qal.exe"});
  EXPECT_TRUE(FileBytes(Exe) == New) << "the folder holds the new executable";
  EXPECT_EQ(Listing(Work + L"baska"), std::vector<String>{});
}

// A self-update ended from outside during its download (a user ending a hung program) leaves the
// old program byte for byte under its own name, and it starts again; what the cut-off transfer left
// is gone after that start.
TEST_F(QalSelfUpdateLocalServer, ASelfUpdateEndedDuringItsDownloadLeavesTheOldProgram) {
  const TBytes Old = FileBytes(WizardExe());
  TBytes New = Old;
  const std::string Mark = "-- yeni surum --";
  New.insert(New.end(), Mark.begin(), Mark.end());
  const String Exe = Program + L"Qal.exe";
  WriteBytes(Exe, Old);
  WriteBytes(StoreFile(L"diger/Qal.exe"), New);
  WriteBytes(StoreFile(L"diger/qal.txt"), BytesOf("7.9"));
  {
    TExtraRule Slow(R"("diger/Qal.exe": {"drip": 0.01})");
    HANDLE Process = StartWizard(Exe, L"", Work + L"baska");
    ASSERT_TRUE(Process);
    // Well into the download: the request is made and a few bytes have come.
    const String Request = String(L"GET /api/dosyalar/indir?token=") + DownloadToken + L"&ad=diger/Qal.exe";
    const bool Downloading = UiDriver::WaitUntil([&] {
      const std::vector<String> R = LocalDownloadServer::Requests();
      return std::find(R.begin(), R.end(), Request) != R.end() && Contains(WizardLog(Program), L"Yeni versiyon indiriliyor..");
    }, 60000);
    Sleep(1000);
    TerminateProcess(Process, 1);
    WaitForSingleObject(Process, 30000);
    CloseHandle(Process);
    ASSERT_TRUE(Downloading) << testing::PrintToString(WizardLog(Program));
  }
  EXPECT_TRUE(FileBytes(Exe) == Old) << "the old program is not as it was";
  EXPECT_FALSE(FileExists(Program + L"123.exe"));

  // Started again (the server now has no newer version), it runs and removes what was left.
  TExtraRule NoVersion(R"("diger/qal.txt": {"status": 404, "reason": "Not Found"})");
  HANDLE Process = StartWizard(Exe, L"", Work + L"baska");
  ASSERT_TRUE(Process);
  CloseHandle(Process);
  const String Done = L"Sürüm bilgisi alınamadı (HTTP 404) - güncelleme kontrolü atlandı.";
  EXPECT_TRUE(UiDriver::WaitUntil([&] { return Contains(WizardLog(Program), Done); }, 60000))
      << testing::PrintToString(WizardLog(Program));
  EXPECT_EQ(CloseWizards(Exe), 1u) << "the old program runs";
  std::vector<String> Files = Listing(ExcludeTrailingPathDelimiter(Program));
  Files.erase(std::remove_if(Files.begin(), Files.end(), [](const String& F) { return F.starts_with(L"Qal_"); }),
              Files.end());
  EXPECT_EQ(Files, std::vector<String>{L"Qal.exe"});
  EXPECT_TRUE(FileBytes(Exe) == Old);
}

// The old file may stay held a while (the old wizard still closing): the new one tries again for
// some seconds, and only then gives up with a red line and goes on.
TEST_F(QalSelfUpdateLocalServer, TheNewWizardWaitsForTheOldFile) {
  const String Exe = Program + L"Qal.exe";
  const String Old = Program + L"123.exe";
  WriteBytes(Exe, FileBytes(WizardExe()));
  WriteBytes(StoreFile(L"diger/qal.txt"), BytesOf("7.8"));
  for (bool LetGo : {true, false}) {
    SCOPED_TRACE(LetGo ? "let go" : "held");
    WriteBytes(Old, BytesOf("eski"));
    HANDLE Lock = CreateFileW(Old.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Lock, INVALID_HANDLE_VALUE);
    // The old program's content, as the self-update hands it over.
    HANDLE Process = StartWizard(Exe, L"123.exe " + DigestText(Sha256Of("eski")), Work + L"baska");
    ASSERT_TRUE(Process);
    CloseHandle(Process);
    auto GaveUp = [&] {
      for (const String& L : WizardLog(Program))
        if (L.starts_with(L"Eski Qal.exe silinemedi: ")) return true;
      return false;
    };
    if (LetGo) {
      Sleep(1500);
      CloseHandle(Lock);
      EXPECT_TRUE(UiDriver::WaitUntil([&] { return !FileExists(Old); }, 30000));
    } else {
      EXPECT_TRUE(UiDriver::WaitUntil(GaveUp, 60000));
      CloseHandle(Lock);
      EXPECT_TRUE(FileExists(Old));
    }
    EXPECT_EQ(CloseWizards(Exe), 1u);
    EXPECT_EQ(GaveUp(), !LetGo) << testing::PrintToString(WizardLog(Program));
    TSearchRec F;
    if (FindFirst(Program + L"Qal_*.log", faAnyFile, F) == 0) {
      do DeleteFile(Program + F.Name);
      while (FindNext(F) == 0);
      FindClose(F);
    }
  }
}

}  // namespace
