#include "installer/StoppedServices.h"

#include <zlib.h>

#include <algorithm>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "installer/UnfinishedInstall.h"

namespace {

// The record's strings: the tag, the owner, three for each service, the check value.
const wchar_t RecordTag[] = L"Qal güncellemesinin durdurduğu hizmetler";
const wchar_t RecordStoppingWord[] = L"durduruluyor";
const wchar_t RecordStoppedWord[] = L"durduruldu";
const wchar_t RecordCheckWord[] = L"denetim ";
const wchar_t RecordTemporariesWord[] = L"geçici dosyalar";
// Far beyond any machine's services of the product; a bound on what a damaged value may make the
// start read.
constexpr DWORD MaxStoppedRecordBytes = 64 * 1024;

struct TRecordOwner {
  UInt64 Process = 0;
  UInt64 Started = 0;  // the process's creation time, as FILETIME
};

UInt64 ProcessCreationTime(HANDLE Process) {
  FILETIME Created{}, Exited{}, Kernel{}, User{};
  if (!GetProcessTimes(Process, &Created, &Exited, &Kernel, &User)) return 0;
  return (UInt64(Created.dwHighDateTime) << 32) | Created.dwLowDateTime;
}

TRecordOwner RecordOwnerOfThisProcess() { return {GetCurrentProcessId(), ProcessCreationTime(GetCurrentProcess())}; }

void* OpenOwner(Cardinal Access, Cardinal ProcessId) { return OpenProcess(Access, FALSE, ProcessId); }

// Whether the record's process still runs: a process of that id started when it was. One that
// cannot be opened is not the wizard's, which runs as an administrator and may always look at its
// own processes: the id now belongs to another process, and the update that wrote the record
// ended (else every later update would refuse for as long as that process lives).
bool RecordOwnerRuns(const TRecordOwner& Owner) {
  if (Owner.Process > 0xFFFFFFFFull) return false;
  HANDLE Process = HANDLE(QalOpenRecordOwner(PROCESS_QUERY_LIMITED_INFORMATION, Cardinal(Owner.Process)));
  if (!Process) return false;
  DWORD Code = 0;
  const bool Runs = GetExitCodeProcess(Process, &Code) && Code == STILL_ACTIVE && ProcessCreationTime(Process) == Owner.Started;
  CloseHandle(Process);
  return Runs;
}

String StoppedRecordCheck(const std::vector<String>& Strings) {
  uLong Crc = crc32(0, nullptr, 0);
  for (const String& S : Strings)
    Crc = crc32(Crc, reinterpret_cast<const Bytef*>(S.c_str()), uInt((S.size() + 1) * sizeof(wchar_t)));
  String Hex;
  for (int Shift = 28; Shift >= 0; Shift -= 4) Hex += L"0123456789abcdef"[(Crc >> Shift) & 15];
  return RecordCheckWord + Hex;
}

bool ParseRecordDecimal(const String& Text, UInt64& Value) {
  if (Text.empty() || Text.size() > 20) return false;
  Value = 0;
  for (wchar_t C : Text) {
    if (C < L'0' || C > L'9') return false;
    const UInt64 Next = Value * 10 + UInt64(C - L'0');
    if (Next / 10 != Value) return false;
    Value = Next;
  }
  return true;
}

// A service name as the service manager takes it.
bool IsRecordServiceName(const String& Name) {
  return !Name.empty() && Name.size() <= 256 && Name.find_first_of(L"\\/") == String::npos;
}

// The record's strings, or the reason it proves nothing.
// A run's part of a run-only name: 16 hexadecimal digits.
bool IsRecordRunId(const String& Id) {
  if (Id.size() != 16) return false;
  for (wchar_t C : Id)
    if (!((C >= L'0' && C <= L'9') || (C >= L'a' && C <= L'f'))) return false;
  return true;
}

// A full path of a folder ("C:\..." or "\\server\share\..."), every part of it a name Windows keeps
// as it is: one it would change leads to another folder than the one noted.
bool IsRecordFolder(const String& Folder) {
  if (Folder.size() < 3 || Folder.size() > 32767) return false;
  // What follows the share's "\\" or the drive's "C:\".
  const size_t Start = Folder.starts_with(L"\\\\") ? 2 : Folder.compare(1, 2, L":\\") == 0 ? 3 : 0;
  if (Start == 0) return false;
  const String Rest = ExcludeTrailingPathDelimiter(Folder.substr(Start));
  if (Rest.empty()) return Start == 3;  // a drive's root
  for (size_t At = 0; At <= Rest.size();) {
    const size_t End = std::min(Rest.find(L'\\', At), Rest.size());
    const String Part = Rest.substr(At, End - At);
    if (Part.empty() || FileNameFault(Part) != fnNone) return false;
    At = End + 1;
  }
  return true;
}

String ParseStoppedRecord(const std::vector<String>& Strings, TRecordOwner& Owner, std::vector<TStoppedService>& Services,
                          std::vector<TRunTemporaries>& Temporaries) {
  if (Strings.size() < 3 || (Strings.size() - 3) % 3 != 0) return L"kayıt eksik ya da fazla";
  const std::vector<String> Checked(Strings.begin(), Strings.end() - 1);
  if (Strings.back() != StoppedRecordCheck(Checked)) return L"denetim değeri tutmuyor";
  if (Strings[0] != RecordTag) return L"tanınmayan kayıt";
  const size_t Blank = Strings[1].find(L' ');
  if (Blank == String::npos || !ParseRecordDecimal(Strings[1].substr(0, Blank), Owner.Process) ||
      !ParseRecordDecimal(Strings[1].substr(Blank + 1), Owner.Started))
    return L"güncellemenin süreci okunamadı";
  for (size_t I = 2; I + 1 < Strings.size(); I += 3) {
    if (Strings[I] == RecordTemporariesWord) {
      // A full path of a folder, and the run's part of its files' names.
      const String& Folder = Strings[I + 1];
      if (!IsRecordFolder(Folder) || !IsRecordRunId(Strings[I + 2])) return L"geçersiz geçici dosya notu";
      Temporaries.push_back({Folder, Strings[I + 2]});
      continue;
    }
    TStoppedService Service{Strings[I + 1], Strings[I + 2], false};
    if (Strings[I] == RecordStoppedWord) Service.Stopped = true;
    else if (Strings[I] != RecordStoppingWord) return L"tanınmayan not: " + Strings[I];
    if (!IsRecordServiceName(Service.Name)) return L"geçersiz hizmet adı";
    Services.push_back(Service);
  }
  return String();
}

struct TStoppedRecordKey {
  HKEY H = nullptr;
  ~TStoppedRecordKey() {
    if (H) RegCloseKey(H);
  }
};

}  // namespace

TOpenRecordOwnerProc QalOpenRecordOwner = &OpenOwner;

void TStoppedServicesRecord::Start() {
  FServices.clear();
  FTemporaries.clear();
  FRunId = NewRunId();
  FCount = 0;
  FActive = true;
  try {
    Write();
  } catch (...) {
    FActive = false;
    throw;
  }
}

void TStoppedServicesRecord::Stopping(const String& Name, const String& Command) {
  if (!FActive) return;
  for (const TStoppedService& S : FServices)
    if (SameFileName(S.Name, Name)) return;
  FServices.push_back({Name, Command, false});
  Write();
}

void TStoppedServicesRecord::Stopped(const String& Name) {
  if (!FActive) return;
  for (TStoppedService& S : FServices) {
    if (!SameFileName(S.Name, Name) || S.Stopped) continue;
    S.Stopped = true;
    Write();
  }
}

bool TStoppedServicesRecord::StoppedByThisUpdate(const String& Name) const {
  for (const TStoppedService& S : FServices)
    if (S.Stopped && SameFileName(S.Name, Name)) return true;
  return false;
}

void TStoppedServicesRecord::Carry(const TStoppedService& Service) {
  if (!FActive) return;
  for (const TStoppedService& S : FServices)
    if (SameFileName(S.Name, Service.Name)) return;
  FServices.push_back(Service);
  Write();
}

void TStoppedServicesRecord::Carry(const TRunTemporaries& Temporaries) {
  if (!FActive) return;
  for (const TRunTemporaries& T : FTemporaries)
    if (T.Folder == Temporaries.Folder && T.RunId == Temporaries.RunId) return;
  FTemporaries.push_back(Temporaries);
  Write();
}

String TStoppedServicesRecord::TemporaryName(const String& Folder) {
  // Without a record (a step run on its own) the name is still the run's alone.
  if (!FActive) return L"~qal-" + NewRunId() + L"-1.tmp";
  Carry(TRunTemporaries{Folder, FRunId});
  return L"~qal-" + FRunId + L"-" + UIntToStr(++FCount) + L".tmp";
}

void TStoppedServicesRecord::TemporaryGone(const String& Folder) {
  if (!FActive) return;
  const size_t Before = FTemporaries.size();
  std::erase_if(FTemporaries, [&](const TRunTemporaries& T) { return T.Folder == Folder && T.RunId == FRunId; });
  if (FTemporaries.size() != Before) Write();
}

void TStoppedServicesRecord::Drop() {
  FActive = false;
  FServices.clear();
  FTemporaries.clear();
}

String TStoppedServicesRecord::Finish() {
  FActive = false;
  FServices.clear();
  // Files under run-only names that could not be removed stay noted for the next start.
  if (!FTemporaries.empty()) {
    try {
      Write();
      return String();
    } catch (const Exception& E) {
      return E.Message();
    }
  }
  return RemoveStoppedServices();
}

void TStoppedServicesRecord::Write() const {
  const TRecordOwner Owner = RecordOwnerOfThisProcess();
  std::vector<String> Strings{RecordTag, UIntToStr(Owner.Process) + L" " + UIntToStr(Owner.Started)};
  for (const TStoppedService& S : FServices) {
    Strings.push_back(S.Stopped ? RecordStoppedWord : RecordStoppingWord);
    Strings.push_back(S.Name);
    Strings.push_back(S.Command);
  }
  for (const TRunTemporaries& T : FTemporaries) {
    Strings.push_back(RecordTemporariesWord);
    Strings.push_back(T.Folder);
    Strings.push_back(T.RunId);
  }
  Strings.push_back(StoppedRecordCheck(Strings));
  String Data;
  for (const String& S : Strings) {
    Data += S;
    Data += L'\0';
  }
  Data += L'\0';
  TStoppedRecordKey Key;
  LSTATUS Error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, StoppedServicesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &Key.H,
                                  nullptr);
  if (Error == ERROR_SUCCESS)
    Error = RegSetValueExW(Key.H, StoppedServicesValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                           DWORD(Data.size() * sizeof(wchar_t)));
  // A power cut right after a stop must still find the note.
  if (Error == ERROR_SUCCESS) Error = RegFlushKey(Key.H);
  if (Error != ERROR_SUCCESS) throw Exception(L"Güncelleme hizmet kaydı yazılamadı: " + FileErrorText(Cardinal(Error)));
}

TStoppedServicesLeft ReadStoppedServices() {
  TStoppedServicesLeft Result;
  TStoppedRecordKey Key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, StoppedServicesKey, 0, KEY_QUERY_VALUE, &Key.H) != ERROR_SUCCESS) return Result;
  DWORD Type = 0, Size = 0;
  LSTATUS Error = RegQueryValueExW(Key.H, StoppedServicesValue, nullptr, &Type, nullptr, &Size);
  if (Error == ERROR_FILE_NOT_FOUND) return Result;
  Result.State = TStoppedServicesLeft::Damaged;
  if (Error != ERROR_SUCCESS && Error != ERROR_MORE_DATA) {
    Result.Problem = FileErrorText(Cardinal(Error));
    return Result;
  }
  if (Type != REG_MULTI_SZ || Size > MaxStoppedRecordBytes || Size % sizeof(wchar_t) != 0) {
    Result.Problem = L"tanınmayan kayıt";
    return Result;
  }
  String Data(Size / sizeof(wchar_t), L'\0');
  if (Size > 0) {
    Error = RegQueryValueExW(Key.H, StoppedServicesValue, nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &Size);
    if (Error != ERROR_SUCCESS || Type != REG_MULTI_SZ || Size != Data.size() * sizeof(wchar_t)) {
      Result.Problem = Error != ERROR_SUCCESS ? FileErrorText(Cardinal(Error)) : String(L"kayıt okunurken değişti");
      return Result;
    }
  }
  // Whole strings, each ended, and the list's end after the last.
  if (Data.size() < 2 || Data[Data.size() - 1] != L'\0' || Data[Data.size() - 2] != L'\0') {
    Result.Problem = L"kayıt eksik ya da fazla";
    return Result;
  }
  std::vector<String> Strings;
  for (size_t At = 0; At + 1 < Data.size();) {
    const size_t End = Data.find(L'\0', At);
    if (End == At) {
      Result.Problem = L"kayıt eksik ya da fazla";
      return Result;
    }
    Strings.push_back(Data.substr(At, End - At));
    At = End + 1;
  }
  TRecordOwner Owner;
  Result.Problem = ParseStoppedRecord(Strings, Owner, Result.Services, Result.Temporaries);
  if (!Result.Problem.empty()) {
    Result.Services.clear();
    Result.Temporaries.clear();
    return Result;
  }
  const TRecordOwner Self = RecordOwnerOfThisProcess();
  // A record of this very process is its own earlier update's, which has ended.
  const bool Own = Owner.Process == Self.Process && Owner.Started == Self.Started;
  Result.State = !Own && RecordOwnerRuns(Owner) ? TStoppedServicesLeft::OwnerRunning : TStoppedServicesLeft::Left;
  return Result;
}

String RemoveStoppedServices() {
  TStoppedRecordKey Key;
  LSTATUS Error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, StoppedServicesKey, 0, KEY_SET_VALUE, &Key.H);
  if (Error == ERROR_FILE_NOT_FOUND) return String();
  if (Error == ERROR_SUCCESS) {
    Error = RegDeleteValueW(Key.H, StoppedServicesValue);
    if (Error == ERROR_FILE_NOT_FOUND) return String();
    // Lost in a power cut, a removed record would come back.
    if (Error == ERROR_SUCCESS) Error = RegFlushKey(Key.H);
  }
  return Error == ERROR_SUCCESS ? String() : FileErrorText(Cardinal(Error));
}
