#include "installer/WizardLock.h"

#include <vector>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "installer/HeldFiles.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

const wchar_t FirstLockName[] = L"Global\\Qal-Kurulum-Sihirbazi-c017a786-ef07-4acd-a5ad-34831d41be8c";
// The private namespace's name and the boundary it is bound to, with the Administrators group.
const wchar_t NamespaceName[] = L"Qal-Kurulum-Sihirbazi-9474bf17-f376-4685-a13d-09c5ddb73423";
const wchar_t BoundaryName[] = L"Qal-Kurulum-Sihirbazi";
// Owned by the Administrators group; nobody but administrators and the system may open it.
const wchar_t LockSecurity[] = L"O:BAD:P(A;;GA;;;BA)(A;;GA;;;SY)";

const wchar_t LockRunningReason[] =
    L"Bu bilgisayarda başka bir Qal kurulum sihirbazı çalışıyor, aynı anda yalnızca bir sihirbaz çalışabilir.";
const wchar_t LockNotHad[] = L"Qal'ın çalışma kilidi alınamadı: ";

String LockNotAdministratorReason() {
  return String(LockNotHad) + L"Qal yönetici haklarıyla çalışmıyor; Qal'ı yönetici olarak çalıştırınız.";
}

String LockSystemReason(Cardinal Error) {
  return String(LockNotHad) + FileErrorText(Error) + L"; bilgisayarı yeniden başlatıp Qal'ı yeniden çalıştırınız.";
}

// Private namespaces through the system's own entries, looked up: a system without them (Wine
// 8.0 answers no boundary descriptor, and its CreatePrivateNamespaceW ends the process) takes the
// named mutexes.
struct TLockNamespaceApi {
  HANDLE(WINAPI* CreateBoundary)(LPCWSTR, ULONG) = nullptr;
  BOOL(WINAPI* AddSid)(HANDLE*, PSID) = nullptr;
  VOID(WINAPI* DeleteBoundary)(HANDLE) = nullptr;
  HANDLE(WINAPI* Create)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) = nullptr;
  HANDLE(WINAPI* Open)(LPVOID, LPCWSTR) = nullptr;
  BOOLEAN(WINAPI* Close)(HANDLE, ULONG) = nullptr;
};

template <typename T>
void LockEntry(HMODULE Module, const char* Name, T& Proc) {
  Proc = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name)));
}

const TLockNamespaceApi* LockNamespaceApi() {
  static const TLockNamespaceApi* Api = [] () -> const TLockNamespaceApi* {
    HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    if (Ntdll && GetProcAddress(Ntdll, "wine_get_version")) return nullptr;
    static TLockNamespaceApi Found;
    HMODULE Kernel = GetModuleHandleW(L"kernel32.dll");
    LockEntry(Kernel, "CreateBoundaryDescriptorW", Found.CreateBoundary);
    LockEntry(Kernel, "AddSIDToBoundaryDescriptor", Found.AddSid);
    LockEntry(Kernel, "DeleteBoundaryDescriptor", Found.DeleteBoundary);
    LockEntry(Kernel, "CreatePrivateNamespaceW", Found.Create);
    LockEntry(Kernel, "OpenPrivateNamespaceW", Found.Open);
    LockEntry(Kernel, "ClosePrivateNamespace", Found.Close);
    if (!Found.CreateBoundary || !Found.AddSid || !Found.DeleteBoundary || !Found.Create || !Found.Open ||
        !Found.Close)
      return nullptr;
    HANDLE Probe = Found.CreateBoundary(BoundaryName, 0);
    if (!Probe) return nullptr;
    Found.DeleteBoundary(Probe);
    return &Found;
  }();
  return Api;
}

struct TLockSecurity {
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  SECURITY_ATTRIBUTES Attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  TLockSecurity() {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(LockSecurity, SDDL_REVISION_1, &Descriptor, nullptr))
      Attributes.lpSecurityDescriptor = Descriptor;
  }
  ~TLockSecurity() { LocalFree(Descriptor); }
  TLockSecurity(const TLockSecurity&) = delete;
  TLockSecurity& operator=(const TLockSecurity&) = delete;
};

bool LockTakerIsAdministrator() {
  BYTE Sid[SECURITY_MAX_SID_SIZE];
  DWORD Size = sizeof(Sid);
  BOOL Member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, Sid, &Size) &&
         CheckTokenMembership(nullptr, Sid, &Member) && Member;
}

// Whether the object is owned by the Administrators group, as only a wizard's lock is.
bool LockOwnedByAdministrators(HANDLE Object) {
  PSID Owner = nullptr;
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  if (GetSecurityInfo(Object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &Owner, nullptr, nullptr, nullptr,
                      &Descriptor) != ERROR_SUCCESS)
    return false;
  const bool Result = Owner && IsWellKnownSid(Owner, WinBuiltinAdministratorsSid);
  LocalFree(Descriptor);
  return Result;
}

}  // namespace

String WizardLockName(Integer Index) {
  return Index == 0 ? String(FirstLockName) : String(FirstLockName) + L"-" + IntToStr(Index + 1);
}

bool WizardLockInPrivateNamespace() { return LockNamespaceApi() != nullptr; }

struct TWizardLock::TState {
  HANDLE Namespace = nullptr;
  std::vector<HANDLE> Taken;  // mutexes this thread holds
  ~TState() {
    for (HANDLE Mutex : Taken) {
      ReleaseMutex(Mutex);
      CloseHandle(Mutex);
    }
    if (Namespace) LockNamespaceApi()->Close(Namespace, 0);
  }
};

TWizardLock::TWizardLock() = default;
TWizardLock::~TWizardLock() = default;

bool TWizardLock::Held() const { return F && !F->Taken.empty(); }

String TWizardLock::Claim(Cardinal WaitMs, const std::function<bool()>& Waiting) {
  if (Held()) return String();
  auto State = std::make_unique<TState>();
  if (!LockTakerIsAdministrator()) return LockNotAdministratorReason();
  TLockSecurity Security;
  if (!Security.Descriptor) return LockSystemReason(GetLastError());
  const DWORD Start = GetTickCount();
  // Takes Mutex, waiting for its holder until the time is up; closes it when it cannot.
  auto Take = [&](HANDLE Mutex) {
    for (;;) {
      const DWORD Waited = WaitForSingleObject(Mutex, 100);
      if (Waited == WAIT_OBJECT_0 || Waited == WAIT_ABANDONED) {
        State->Taken.push_back(Mutex);
        return true;
      }
      if (Waited != WAIT_TIMEOUT || GetTickCount() - Start >= WaitMs || (Waiting && Waiting())) break;
    }
    CloseHandle(Mutex);
    return false;
  };

  if (const TLockNamespaceApi* Api = LockNamespaceApi()) {
    HANDLE Boundary = Api->CreateBoundary(BoundaryName, 0);
    if (!Boundary) return LockSystemReason(GetLastError());
    BYTE Sid[SECURITY_MAX_SID_SIZE];
    DWORD Size = sizeof(Sid);
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, Sid, &Size) || !Api->AddSid(&Boundary, Sid)) {
      const DWORD Error = GetLastError();
      Api->DeleteBoundary(Boundary);
      return LockSystemReason(Error);
    }
    // Made by the first wizard, opened by the others; one that ends meanwhile takes it along.
    DWORD Error = 0;
    for (int Round = 0; Round < 5 && !State->Namespace; ++Round) {
      State->Namespace = Api->Create(&Security.Attributes, Boundary, NamespaceName);
      if (State->Namespace) break;
      Error = GetLastError();
      if (Error != ERROR_ALREADY_EXISTS) break;
      State->Namespace = Api->Open(Boundary, NamespaceName);
      if (!State->Namespace) Error = GetLastError();
    }
    Api->DeleteBoundary(Boundary);
    if (!State->Namespace)
      return Error == ERROR_ACCESS_DENIED ? LockNotAdministratorReason() : LockSystemReason(Error);
    HANDLE Mutex = CreateMutexW(&Security.Attributes, FALSE, (String(NamespaceName) + L"\\Sihirbaz").c_str());
    if (!Mutex) return LockSystemReason(GetLastError());
    if (!Take(Mutex)) return LockRunningReason;
    F = std::move(State);
    return String();
  }

  // The first name whose object is a wizard's lock, or none yet.
  Integer Own = -1;
  for (Integer I = 0; I < WizardLockNameCount && Own < 0; ++I) {
    HANDLE Mutex = CreateMutexW(&Security.Attributes, FALSE, WizardLockName(I).c_str());
    const DWORD Error = GetLastError();
    if (!Mutex) {
      // Another kind of object (ERROR_INVALID_HANDLE), or a mutex that lets no administrator in.
      if (Error == ERROR_INVALID_HANDLE || Error == ERROR_ACCESS_DENIED) continue;
      return LockSystemReason(Error);
    }
    if (Error == ERROR_ALREADY_EXISTS && !LockOwnedByAdministrators(Mutex)) {
      CloseHandle(Mutex);
      continue;
    }
    if (!Take(Mutex)) return LockRunningReason;
    Own = I;
  }
  if (Own < 0)
    return String(LockNotHad) + L"kilidin adlarını (" + WizardLockName(0) +
           L" ve devamı) Qal'a ait olmayan nesneler tutuyor; bunları açan programları kapatıp Qal'ı yeniden "
           L"başlatınız.";
  // A name another program held when this wizard passed it by may have been freed and taken by a
  // wizard since: that one is waited for too.
  for (Integer I = 0; I < WizardLockNameCount; ++I) {
    if (I == Own) continue;
    HANDLE Mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, WizardLockName(I).c_str());
    if (!Mutex) continue;
    if (!LockOwnedByAdministrators(Mutex)) {
      CloseHandle(Mutex);
      continue;
    }
    if (!Take(Mutex)) return LockRunningReason;
  }
  F = std::move(State);
  return String();
}
