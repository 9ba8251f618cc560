// The wizard's downloads: the packages, extracted as the run's record proves; and the self-update.
#include <algorithm>
#include <map>

#include "framework/NetEncoding.h"
#include "framework/SysUtils.h"
#include "framework/WinShell.h"
#include "framework/Zip.h"
#include "installer/DownloadHost.h"
#include "installer/qalmain/Internal.h"

using namespace qalmain;

String QalSelfUpdateExe;
bool QalCheckForUpdateAtStart = true;

namespace {

struct TProcessHolder {
  HANDLE H = nullptr;
  ~TProcessHolder() {
    if (H) CloseHandle(H);
  }
};

// The text after the last "/", "\" or ":".
String RemoteFileName(const String& RemotePath) {
  size_t Last = RemotePath.find_last_of(L"/\\:");
  return Last == String::npos ? RemotePath : RemotePath.substr(Last + 1);
}

// A program image that Windows can start: "MZ", the "PE" header it points to, an executable
// image and no library. An answer of a proxy or a captive portal (an HTML page) is none.
bool IsWindowsExecutable(TStream& File) {
  Byte Dos[64] = {};
  const Int64 Size = File.GetSize();
  if (Size < Int64(sizeof(Dos))) return false;
  File.SetPosition(0);
  File.ReadBuffer(Dos, sizeof(Dos));
  if (Dos[0] != 'M' || Dos[1] != 'Z') return false;
  const Int64 Pe = Int64(Dos[0x3C]) | Int64(Dos[0x3D]) << 8 | Int64(Dos[0x3E]) << 16 | Int64(Dos[0x3F]) << 24;
  Byte Header[24] = {};  // signature and file header
  if (Pe + Int64(sizeof(Header)) > Size) return false;
  File.SetPosition(Pe);
  File.ReadBuffer(Header, sizeof(Header));
  if (Header[0] != 'P' || Header[1] != 'E' || Header[2] != 0 || Header[3] != 0) return false;
  const Word Characteristics = Word(Header[22] | Header[23] << 8);
  return (Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) && !(Characteristics & IMAGE_FILE_DLL);
}

// The version file in memory: a few bytes of text, so a server that sends more (or never stops)
// is refused at 4 KB instead of filling the memory.
class TVersionFileStream : public TMemoryStream {
  DECLARE_CLASS(TVersionFileStream, TMemoryStream)
 public:
  static constexpr Integer Limit = 4096;
  using TMemoryStream::Write;
  Integer Write(const void* Buffer, Integer Count) override {
    if (GetPosition() + Count > Limit) throw Exception(Format(L"Sürüm bilgisi %d bayttan uzun.", {Limit}));
    return TMemoryStream::Write(Buffer, Count);
  }
};

// Where an archive for TargetFolder is downloaded: a working folder of the wizard's own, so that
// a transfer cut off leaves nothing in the user's folders. The name carries the target and a part
// drawn at random: no two downloads meet, and none is ever written over another's file.
String DownloadWorkFile(const String& TargetFolder, const String& FileName) {
  const String Key = AnsiUpperCase(ExcludeTrailingPathDelimiter(ExpandFileName(TargetFolder)));
  Cardinal Hash = 2166136261u;  // FNV-1a over the UTF-16 units
  for (wchar_t C : Key) {
    Hash = (Hash ^ Cardinal(C & 0xFF)) * 16777619u;
    Hash = (Hash ^ Cardinal(C >> 8)) * 16777619u;
  }
  return DownloadWorkFolder() + IntToHex(Int64(Hash), 8) + L"-" + NewRunId() + L"-" + FileName;
}

// The answer to a GET of RemotePath, its body written into File, a file in Folder. A write that
// fails (a full disk) is said with the folder and the system's reason, not the framework's English.
IHTTPResponsePtr DownloadInto(TNetHTTPClient* Client, const String& RemotePath, THeldStream& File,
                              const String& Folder) {
  try {
    return Client->Get(BuildDownloadUrl(RemotePath), &File);
  } catch (const EStreamError&) {
    if (!File.WriteError()) throw;
    throw Exception(RemotePath + L" indirilemedi: " + ExcludeTrailingPathDelimiter(Folder) + L" klasörüne yazılamadı - " +
                    FileErrorText(File.WriteError()));
  }
}

// Downloads RemoteExe into File, a file in Folder, and accepts it only as a whole Windows executable.
void DownloadNewExecutable(TNetHTTPClient* Client, const String& RemoteExe, THeldStream& File, const String& Folder) {
  IHTTPResponsePtr Response = DownloadInto(Client, RemoteExe, File, Folder);
  if (Response->GetStatusCode() != 200)
    throw Exception(Format(L"Yeni Qal.exe indirilemedi (HTTP %d %s).",
                           {Response->GetStatusCode(), Response->GetStatusText()}));
  const Int64 Length = Response->GetContentLength();
  if ((Length >= 0 && File.GetSize() != Length) || !IsWindowsExecutable(File))
    throw Exception(L"Yeni Qal.exe geçerli bir program değil.");
}

// Starts NewExe as the self-update's successor; raises when the system refuses it or the
// loader gives it up at once (a missing library, a damaged image).
void StartNewExecutable(HWND Owner, const String& NewExe, const String& Folder, const String& Parameters) {
  SHELLEXECUTEINFOW Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  Info.hwnd = Owner;
  Info.lpVerb = L"open";
  Info.lpFile = NewExe.c_str();
  Info.lpParameters = Parameters.c_str();
  Info.lpDirectory = Folder.c_str();
  Info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&Info))
    throw Exception(L"Yeni Qal.exe başlatılamadı: " + FileErrorText(GetLastError()));
  TProcessHolder Process{Info.hProcess};
  if (!Process.H) return;
  // Ready for input, or still starting after a few seconds: it runs. Ended already: it did not.
  WaitForInputIdle(Process.H, 5000);
  DWORD Code = STILL_ACTIVE;
  if (GetExitCodeProcess(Process.H, &Code) && Code != STILL_ACTIVE && Code != 0)
    throw Exception(L"Yeni Qal.exe başlatılamadı: çıkış kodu " + IntToHex(Int64(Code), 8) + L".");
}

// An entry of a package as it is written: its path below the target ("\\" between folders; empty:
// the target itself) and whether it is a folder.
struct TPackageEntry {
  String Relative;
  bool IsFolder = false;
};

// Names as the file system compares them: letter case by its own table, whatever the user's locale.
struct TFileNameLess {
  bool operator()(const String& A, const String& B) const { return AnsiCompareFileName(A, B) < 0; }
};

// A file system that keeps short (8.3) names gives every name that is not one itself a second name
// of that form: NTFS and FAT the first (at most six) letters, "~" and a number (LONGFI~1.TXT), after
// a few of them two letters, four hexadecimal digits, "~" and a number (LO1A2B~1.TXT); Wine the
// first (at most four), "~" up to the fifth place and three letters or digits of its own
// (LONG~LMQ.TXT). Letters are upper case, each character a short name cannot hold made "_", and
// NTFS drops the blanks and dots of the base. A package entry named in such a form beside a name
// that can take it names one file twice.
bool ShortNameCharacter(wchar_t C) {
  return (C >= L'0' && C <= L'9') || (C >= L'A' && C <= L'Z') || (C >= L'a' && C <= L'z') ||
         (C != 0 && wcschr(L"!#$%&'()-@^_`{}~", C));
}

// Splits Name at its last dot (none, or only one in front: all of it is the base).
void SplitAtExtension(const String& Name, String& Base, String& Extension) {
  const size_t Dot = Name.rfind(L'.');
  Base = Dot == String::npos || Dot == 0 ? Name : Name.substr(0, Dot);
  Extension = Dot == String::npos || Dot == 0 ? String() : Name.substr(Dot + 1);
}

// Whether Name is a short name itself, in any letter case: no second name is made for it.
bool IsShortName(const String& Name) {
  String Base, Extension;
  SplitAtExtension(Name, Base, Extension);
  if (Name.front() == L'.' || Base.empty() || Base.size() > 8 || Extension.size() > 3) return false;
  for (wchar_t C : Base + Extension)
    if (!ShortNameCharacter(C)) return false;
  return true;
}

// A long name's part as a short name begins it; Drop: without blanks and dots (NTFS).
String ShortPart(const String& Part, bool Drop) {
  String Result;
  for (wchar_t C : Part) {
    if (Drop && (C == L' ' || C == L'.')) continue;
    if (!ShortNameCharacter(C) || C == L'~') Result += L'_';
    else Result += C >= L'a' && C <= L'z' ? wchar_t(C - L'a' + L'A') : C;
  }
  return Result;
}

// The long names of one folder of the package: by the short name's extension and then NTFS's whole
// base, or Wine's first four ("\x01" between, which no name holds), each to the entry that took it.
struct TLongNames {
  std::map<String, String> Ntfs, Wine;
};

void NoteLongName(TLongNames& Names, const String& Name, const String& Entry) {
  if (IsShortName(Name)) return;
  String Base, Extension;
  SplitAtExtension(Name, Base, Extension);
  Names.Ntfs.try_emplace(ShortPart(Extension, true).substr(0, 3) + L'\x01' + ShortPart(Base, true), Entry);
  Names.Wine.try_emplace(ShortPart(Extension, false).substr(0, 3) + L'\x01' + ShortPart(Base, false).substr(0, 4),
                         Entry);
}

// The entry whose long name can have Name, a name of the same folder, as its short name; empty
// when none.
String LongNameTaking(const TLongNames& Names, const String& Name) {
  if (!IsShortName(Name)) return String();
  String Base, Extension;
  SplitAtExtension(Name, Base, Extension);
  for (String* Part : {&Base, &Extension})
    for (wchar_t& C : *Part)
      if (C >= L'a' && C <= L'z') C = wchar_t(C - L'a' + L'A');
  const String Key = Extension + L'\x01';
  const size_t Tilde = Base.find(L'~');
  if (Tilde == 0 || Tilde == String::npos) return String();
  const String Head = Base.substr(0, Tilde);
  const size_t TailAt = Base.find_first_not_of(L'~', Tilde);
  const String Tail = TailAt == String::npos ? String() : Base.substr(TailAt);
  // A long base that begins with Prefix; Whole: that is all of it (the short name had room for more).
  auto Taking = [&](const std::map<String, String>& Map, const String& Prefix, bool Whole) {
    auto At = Map.lower_bound(Key + Prefix);
    const bool Begins = At != Map.end() && At->first.starts_with(Key + Prefix);
    return Begins && (!Whole || At->first.size() == Key.size() + Prefix.size()) ? At->second : String();
  };
  String Found;
  if (TailAt == Tilde + 1 && !Tail.empty() && Tail.find_first_not_of(L"0123456789") == String::npos) {
    Found = Taking(Names.Ntfs, Head, Head.size() < 7 - Tail.size());
    const size_t Hex = Head.size() >= 5 ? Head.size() - 4 : 0;
    if (Found.empty() && Hex > 0 && Head.find_first_not_of(L"0123456789ABCDEF", Hex) == String::npos)
      Found = Taking(Names.Ntfs, Head.substr(0, Hex), Hex < 2);
  }
  if (Found.empty() && Base.size() == 8 && Head.size() <= 4 && TailAt == 5 && Tail.size() == 3 &&
      Tail.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345") == String::npos)
    Found = Taking(Names.Wine, Head, true);
  return Found;
}

// Every entry of the package checked before anything of it is written: a name that leaves the
// target or names no file of its own on Windows raises (named, as the zip reader says it), as do two
// entries the file system takes for one (a short name among them), and a package larger than the
// free space of the target's disk.
std::vector<TPackageEntry> CheckPackage(const TZipFile& Zip, const String& TargetFolder) {
  std::vector<TPackageEntry> Entries;
  struct TTaken {
    String Entry;
    bool IsFolder;
  };
  std::map<String, TTaken, TFileNameLess> Taken;
  UInt64 Total = 0, Largest = 0;
  String LargestName;
  for (Integer I = 0; I < Zip.GetFileCount(); ++I) {
    const String EntryName = Zip.GetFileName(I);
    const String Path = TZipFile::SafeEntryPath(EntryName);
    // Its plain segments: "." and empty ones name nothing.
    TPackageEntry Entry;
    Entry.IsFolder = Path.back() == L'\\';
    for (size_t Start = 0; Start <= Path.size();) {
      const size_t End = std::min(Path.find(L'\\', Start), Path.size());
      const String Segment = Path.substr(Start, End - Start);
      if (!Segment.empty() && Segment != L".") Entry.Relative += (Entry.Relative.empty() ? L"" : L"\\") + Segment;
      Start = End + 1;
    }
    // Each folder on its way is a folder of every entry that names it, and its own name is taken
    // once (a folder may be named again).
    for (size_t Slash = Entry.Relative.find(L'\\'); !Entry.Relative.empty();
         Slash = Entry.Relative.find(L'\\', Slash + 1)) {
      const bool Own = Slash == String::npos;
      const bool AsFolder = !Own || Entry.IsFolder;
      const auto [At, New] =
          Taken.try_emplace(Own ? Entry.Relative : Entry.Relative.substr(0, Slash), TTaken{EntryName, AsFolder});
      if (!New && !(AsFolder && At->second.IsFolder))
        throw Exception(L"paketteki iki ad Windows'ta aynı ada denk geliyor: " + At->second.Entry + L" ve " +
                        EntryName);
      if (Own) break;
    }
    if (!Entry.IsFolder) {
      const UInt64 Size = Zip.GetFileInfo(I).UncompressedSize;
      // Claims beyond any disk do not wrap around to a small sum.
      Total = Size > ~UInt64(0) - Total ? ~UInt64(0) : Total + Size;
      if (Size > Largest || LargestName.empty()) {
        Largest = Size;
        LargestName = EntryName;
      }
    }
    Entries.push_back(std::move(Entry));
  }
  // A name of the short form beside one that can take it, in each folder.
  std::map<String, TLongNames, TFileNameLess> LongNames;
  auto FolderOf = [](const String& Path) {
    const size_t Slash = Path.rfind(L'\\');
    return Slash == String::npos ? String() : Path.substr(0, Slash);
  };
  auto NameOf = [](const String& Path) {
    const size_t Slash = Path.rfind(L'\\');
    return Slash == String::npos ? Path : Path.substr(Slash + 1);
  };
  for (const auto& [Path, Item] : Taken) NoteLongName(LongNames[FolderOf(Path)], NameOf(Path), Item.Entry);
  for (const auto& [Path, Item] : Taken) {
    const String Long = LongNameTaking(LongNames[FolderOf(Path)], NameOf(Path));
    if (!Long.empty())
      throw Exception(L"paketteki iki ad Windows'ta aynı ada denk geliyor: " + Long + L" ve " + Item.Entry);
  }
  // The sizes the package announces bound what its entries may write: more than the disk takes is
  // refused before the first byte, not once the disk is full.
  UInt64 Free = 0;
  Cardinal Error = 0;
  if (DiskFreeSpace(TargetFolder, Free, Error) && Total > Free) {
    const String Where = L"diskte yer yok: " + ExcludeTrailingPathDelimiter(TargetFolder) + L" - ";
    const String Room = L" bayt, boş yer " + IntToStr(Int64(Free)) + L" bayt";
    if (Largest > Free) throw Exception(Where + L"paketteki " + LargestName + L" " + IntToStr(Int64(Largest)) + Room);
    throw Exception(Where + L"paketin dosyaları " + IntToStr(Int64(Total)) + Room);
  }
  return Entries;
}

}  // namespace

String DownloadWorkFolder() {
  // Asked for its size first, then into a buffer of that size; the size may grow in between
  // (another thread sets TMP), so a few rounds. A return of 0 is an error, never an empty path.
  DWORD Size = GetTempPathW(0, nullptr);
  for (Integer Round = 0; Round < 3 && Size != 0; ++Round) {
    String Temp(Size, L'\0');
    const DWORD Length = GetTempPathW(Size, Temp.data());
    if (Length == 0) break;
    if (Length < Size) {
      Temp.resize(Length);
      return IncludeTrailingPathDelimiter(Temp) + L"Qal\\";
    }
    Size = Length;
  }
  const DWORD Error = GetLastError();
  throw Exception(L"Geçici klasörün yolu alınamadı (TMP, TEMP): " + FileErrorText(Error));
}

String BuildDownloadUrl(const String& RemotePath) {
  String Encoded;
  size_t Start = 0;
  for (;;) {
    const size_t Slash = RemotePath.find(L'/', Start);
    Encoded += TNetEncoding::URL()->Encode(RemotePath.substr(Start, Slash - Start));  // to the end without a slash
    if (Slash == String::npos) break;
    Encoded += L'/';
    Start = Slash + 1;
  }
  return String(L"https://") + DownloadHost + L"/api/dosyalar/indir?token=" + DownloadToken + L"&ad=" + Encoded;
}

void TfrmQalMain::DownloadAndExtract(const String& TargetFolder, bool CreateFolder, const String& RemotePath) {
  ProgressBar1->SetStyle(pbstNormal);
  ProgressBar1->SetPosition(0);
  lbStatus->SetCaption(RemotePath + L" indiriliyor...");
  AddToLog(LogWhite, RemotePath + L" indiriliyor...");
  try {
    const String LocalFile = DownloadWorkFile(TargetFolder, RemoteFileName(RemotePath));
    // The folders above the target now, so that one that cannot be made is named before the
    // transfer; the target itself only from a whole archive.
    if (CreateFolder) MakeFolderTree(ExtractFileDir(ExcludeTrailingPathDelimiter(TargetFolder)));
    MakeFolderTree(ExtractFileDir(LocalFile));
    // Gone with its handle, whichever way the run ends (a cut-off run's too): nothing removes it by name.
    THeldHandle Archive = NewPassingFile(LocalFile);
    THeldStream File(Archive.Get());
    {
      FDownloading = true;
      struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
      } Done{FDownloading};
      IHTTPResponsePtr Response = DownloadInto(NetHTTPClient1, RemotePath, File, ExtractFilePath(LocalFile));
      if (Response->GetStatusCode() != 200)
        throw Exception(Format(L"%s indirilemedi (HTTP %d %s).",
                               {RemotePath, Response->GetStatusCode(), Response->GetStatusText()}));
    }
    AddToLog(LogGreen, RemotePath + L" indirme tamamlandı...");
    AddToLog(LogWhite, RemotePath + L" genişletiliyor...");
    ProgressBar1->SetStyle(pbstNormal);
    ProgressBar1->SetPosition(0);
    File.SetPosition(0);
    TZipFile Zip;
    Zip.Open(&File, zmRead);
    const std::vector<TPackageEntry> Entries = CheckPackage(Zip, TargetFolder);
    if (CreateFolder) MakeFolderTree(TargetFolder);
    // Each entry is written as the run's record proves it (into a folder of no run: without a
    // mark, and over nothing that is there).
    String Prefix;
    TInstallRecord* Record = RecordFor(TargetFolder, Prefix);
    TInstallRecord Own;
    if (!Record) {
      Own.Start(TargetFolder, nullptr);
      Record = &Own;
    }
    std::vector<Byte> Buffer(1 << 16);
    for (Integer I = 0; I < Zip.GetFileCount(); ++I) {
      const String EntryName = Zip.GetFileName(I);
      const TZipHeader Header = Zip.GetFileInfo(I);
      const String& Relative = Entries[size_t(I)].Relative;
      if (Entries[size_t(I)].IsFolder) {
        if (!Relative.empty()) Record->MakeFolder(Prefix + Relative);
        ZipExtractProgress(this, EntryName, Header, 0);
        continue;
      }
      TStream* Raw = nullptr;
      TZipHeader Local;
      Zip.Read(I, Raw, Local);
      std::unique_ptr<TStream> Entry(Raw);
      ZipExtractProgress(this, EntryName, Header, 0);
      Record->WriteFile(
          Prefix + Relative,
          [&](TWriteSink& Sink) {
            Int64 Position = 0;
            for (;;) {
              const Integer N = Entry->Read(Buffer.data(), Integer(Buffer.size()));
              if (N <= 0) break;
              Sink.Write(Buffer.data(), size_t(N));
              Position += N;
              ZipExtractProgress(this, EntryName, Header, Position);
            }
          },
          TZipFile::EntryFileTime(Header.ModifiedDateTime));
    }
    AddToLog(LogGreen, RemotePath + L" genişletildi...");
  } catch (const EAbort&) {
    AddToLog(LogRed, RemotePath + L" başarısız: " + RunErrorText(std::current_exception()));
    throw;
  } catch (const Exception&) {
    // The operator's box says it as the log does, in Turkish.
    const String Why = RunErrorText(std::current_exception());
    AddToLog(LogRed, RemotePath + L" başarısız: " + Why);
    throw Exception(Why);
  } catch (...) {
    AddToLog(LogRed, RemotePath + L" başarısız: " + RunErrorText(std::current_exception()));
    throw;
  }
}

TInstallRecord* TfrmQalMain::RecordFor(const String& Folder, String& Prefix) {
  const String Full = ExcludeTrailingPathDelimiter(ExpandFileName(Folder));
  for (TInstallRecord* Record : {&FRecord, &FStaging}) {
    if (!Record->Held()) continue;
    if (SameNameAnyCase(Full, Record->Folder())) {
      Prefix.clear();
      return Record;
    }
    const String Name = Record->NameOf(Full);
    if (!Name.empty()) {
      Prefix = Name + L"\\";
      return Record;
    }
  }
  return nullptr;
}

void TfrmQalMain::NetHTTPClient1ReceiveData(TObject*, Int64 AContentLength, Int64 AReadCount, bool& AAbort) {
  if (AContentLength > 0) {
    if (ProgressBar1->GetStyle() != pbstNormal) ProgressBar1->SetStyle(pbstNormal);
    if (ProgressBar1->GetMax() != 1000) ProgressBar1->SetMax(1000);
    ProgressBar1->SetPosition(Integer(AReadCount * 1000 / AContentLength));
  } else if (ProgressBar1->GetStyle() != pbstMarquee) {
    ProgressBar1->SetStyle(pbstMarquee);
  }
  Application->ProcessMessages();
  // Closed meanwhile: the transfer ends here, and its caller cleans up after it.
  if (FCloseAsked || Application->GetTerminated()) AAbort = true;
}

void TfrmQalMain::ZipExtractProgress(TObject*, const String& FileName, const TZipHeader& Header, Int64 Position) {
  ProgressBar1->SetMax(100);
  const Int64 Size = Int64(Header.UncompressedSize);
  ProgressBar1->SetPosition(Size == 0 ? 0 : Integer(Position * 100 / Size));
  lbStatus->SetCaption(FileName);
  Application->ProcessMessages();
}

Integer TfrmQalMain::CheckForUpdate(const String& RemoteExe) {
  Integer Result = 0;
  // Beside the running program, wherever the current folder is.
  const String Exe = ExpandFileName(QalSelfUpdateExe.empty() ? ParamStr(0) : QalSelfUpdateExe);
  const String Folder = ExtractFilePath(Exe);
  try {
    TVersionFileStream VersionFile;
    IHTTPResponsePtr Version = NetHTTPClient1->Get(BuildDownloadUrl(L"diger/qal.txt"), &VersionFile);
    if (Version->GetStatusCode() != 200) {
      AddToLog(LogRed, Format(L"Sürüm bilgisi alınamadı (HTTP %d) - güncelleme kontrolü atlandı.",
                              {Version->GetStatusCode()}));
    } else {
      Double Latest = 0;
      const String Announced = Trim(Version->ContentAsString(TEncoding::UTF8()));
      if (!TryStrToFloat(Announced, Latest, TFormatSettings::Invariant())) Latest = 0;
      if (Latest > QalVersion) {
        ShowWaitForm();
        DisableInputs();
        // A leftover of an earlier round would make every later move fail; it goes only as the
        // program this process was started to replace, by the content handed over with it.
        Cardinal Error = 0;
        const String Kept = RemoveFileWithDigest(Folder + SelfUpdateMoved, FOldExeDigest, Error);
        if (!Kept.empty()) {
          AddToLog(LogRed, L"123.exe silinmedi: " + Kept);
          AddToLog(LogRed, L"Mevcut Qal.exe yeniden adlandırılamadı - güncelleme atlandı.");
        } else {
          TProgramExchange Exchange;
          try {
            Exchange.Begin(Exe);
            THeldStream NewFile(Exchange.NewFile());
            AddToLog(LogWhite, L"Yeni versiyon indiriliyor..");
            DownloadNewExecutable(NetHTTPClient1, RemoteExe, NewFile, Folder);
            AddToLog(LogGreen, L"Yeni versiyon indirildi..");
            // Only a whole new program takes the running one's place.
            TDigest OldDigest{};
            if (!Exchange.Exchange(OldDigest)) {
              AddToLog(LogRed, L"Mevcut Qal.exe yeniden adlandırılamadı - güncelleme atlandı.");
            } else {
              Exchange.Release();
              // The new one learns what it replaces and what it was announced as (a number: no
              // blank nor quote in it), so that it neither removes another file nor hands over again.
              StartNewExecutable(GetHandle(), Folder + SelfUpdateProgram, Folder,
                                 String(SelfUpdateMoved) + L" " + DigestText(OldDigest) + L" \"" + Announced + L"\"");
              Close();
              Result = 1;
            }
          } catch (...) {
            AddToLog(LogRed, RunErrorText(std::current_exception()) + L" Güncelleme iptal edildi.");
            const String Back = Exchange.Undo();
            if (!Back.empty()) AddToLog(LogRed, L"Mevcut Qal.exe geri adlandırılamadı: " + Back);
          }
        }
      }
    }
  } catch (...) {
    // Whatever escaped, the inputs must come back below.
    AddToLog(LogRed, L"Güncelleme kontrolü yapılamadı: " + RunErrorText(std::current_exception()));
  }
  HideWaitForm();
  ResetProgress();
  EnableInputs();
  return Result;
}

void TfrmQalMain::ShowWaitForm() {
  if (Application->FindComponent(L"frmWait")) return;
  // The wait form's unit registers its class; the form reads its resource and names itself.
  TComponentClass WaitClass = GetClass(L"TfrmWait");
  if (!WaitClass) return;
  TComponent* Instance = WaitClass.Create(static_cast<TComponent*>(Application));
  try {
    Instance->AfterConstruction();
  } catch (...) {
    delete Instance;
    throw;
  }
  if (auto* Form = dynamic_cast<TCustomForm*>(Instance)) {
    Form->Show();
    Application->ProcessMessages();
  }
}

void TfrmQalMain::HideWaitForm() {
  auto* Form = dynamic_cast<TCustomForm*>(Application->FindComponent(L"frmWait"));
  if (!Form) return;
  Form->Hide();
  delete Form;
}
