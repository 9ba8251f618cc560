#include "framework/NetHTTPClient.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
// After windows.h, which it needs.
#include <winhttp.h>
#include "framework/classes/Streams.h"

PUBLISHED_DEF(TNetHTTPClient) {
  PROP(ConnectionTimeout);
  PROP(ResponseTimeout);
  PROP(SecureProtocols);
  PROP(UserAgent);
  EVENT(OnReceiveData);
}

namespace {

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

// The most one read takes: what has arrived, up to this.
constexpr DWORD ReadPieceSize = 256 * 1024;
// The caller's stream gets the body in blocks of this size on a fast line, or else at every tick.
constexpr size_t HandOverSize = 1024 * 1024;
constexpr std::chrono::milliseconds TickInterval{100};

class TInternetHandle {
 public:
  explicit TInternetHandle(HINTERNET H = nullptr) : FHandle(H) {}
  TInternetHandle(const TInternetHandle&) = delete;
  TInternetHandle& operator=(const TInternetHandle&) = delete;
  TInternetHandle(TInternetHandle&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = nullptr; }
  TInternetHandle& operator=(TInternetHandle&& Other) noexcept {
    std::swap(FHandle, Other.FHandle);
    return *this;
  }
  ~TInternetHandle() {
    if (FHandle) WinHttpCloseHandle(FHandle);
  }
  HINTERNET Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }

 private:
  HINTERNET FHandle;
};

// The system's text for a WinHTTP error: its texts live in winhttp.dll, the others in the system.
String WinHttpErrorText(DWORD Code) {
  wchar_t* Buffer = nullptr;
  DWORD Flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  HMODULE Module = GetModuleHandleW(L"winhttp.dll");
  if (Module && Code >= WINHTTP_ERROR_BASE && Code <= WINHTTP_ERROR_LAST) Flags |= FORMAT_MESSAGE_FROM_HMODULE;
  DWORD Len = FormatMessageW(Flags, Module, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  String Text;
  if (Len && Buffer) Text.assign(Buffer, Len);
  if (Buffer) LocalFree(Buffer);
  while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' ' || Text.back() == L'.'))
    Text.pop_back();
  if (Text.empty()) Text = SysErrorMessage(Code);
  if (!Text.empty()) return Text;
  // Some systems (Wine) carry no texts for WinHTTP's own codes.
  switch (Code) {
    case ERROR_WINHTTP_TIMEOUT: return L"The operation timed out";
    case ERROR_WINHTTP_INTERNAL_ERROR: return L"An internal error occurred";
    case ERROR_WINHTTP_INVALID_URL: return L"The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return L"The URL scheme could not be recognized or is not supported";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return L"The server name or address could not be resolved";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return L"The operation was canceled";
    case ERROR_WINHTTP_CANNOT_CONNECT: return L"A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR: return L"The connection with the server was reset or terminated";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return L"The server returned an invalid or unrecognized response";
    case ERROR_WINHTTP_SECURE_FAILURE: return L"A security error occurred";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return L"An error occurred in the secure channel support";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return L"The certificate was issued by an authority that is not trusted";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return L"The certificate's name does not match the server";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return L"The certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return L"The certificate has been revoked";
    default: return L"WinHTTP error";
  }
}

[[noreturn]] void RaiseHttpError(const wchar_t* Action, DWORD Code) {
  throw ENetHTTPClientException(Format(L"%s: (%d) %s", {Action, Integer(Code), WinHttpErrorText(Code)}), Code);
}

[[noreturn]] void RaiseLastHttpError(const wchar_t* Action) { RaiseHttpError(Action, GetLastError()); }

DWORD ProtocolFlags(THTTPSecureProtocols P) {
  DWORD Flags = 0;
  if (P.Contains(SSL2)) Flags |= WINHTTP_FLAG_SECURE_PROTOCOL_SSL2;
  if (P.Contains(SSL3)) Flags |= WINHTTP_FLAG_SECURE_PROTOCOL_SSL3;
  if (P.Contains(TLS1)) Flags |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1;
  if (P.Contains(TLS11)) Flags |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
  if (P.Contains(TLS12)) Flags |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  if (P.Contains(TLS13)) Flags |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  return Flags;
}

String QueryHeaderText(HINTERNET Request, DWORD Info, bool& Found) {
  DWORD Size = 0;
  Found = false;
  WinHttpQueryHeaders(Request, Info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &Size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || Size == 0) return String();
  std::vector<wchar_t> Buffer(Size / sizeof(wchar_t) + 1);
  if (!WinHttpQueryHeaders(Request, Info, WINHTTP_HEADER_NAME_BY_INDEX, Buffer.data(), &Size,
                           WINHTTP_NO_HEADER_INDEX))
    return String();
  Found = true;
  return String(Buffer.data(), Size / sizeof(wchar_t));
}

// Wine's WinHTTP (checked: Wine 8) goes on waiting in a call whose request handle was closed, until
// the server answers or the time-out; it does not wake for a shutdown of the socket either. Windows
// ends such calls when the handle is closed. Under Wine the client therefore also cancels the I/O
// on the request's own socket, known by where it came from: WinHTTP's own imports of WSASocketW and
// closesocket are wrapped, and a socket made on a thread while it connects for one of this client's
// requests (between its "connecting" and "connected" notes) is that request's until WinHTTP closes it.
namespace OwnSockets {

struct TEntry {
  SOCKET Socket;
  UInt64 Transfer;
};

std::mutex& Lock() {
  static std::mutex* M = new std::mutex;  // never freed: WinHTTP's threads may close a socket at exit
  return *M;
}
std::vector<TEntry>& Open() {
  static auto* V = new std::vector<TEntry>;
  return *V;
}
thread_local UInt64 ConnectingFor = 0;

using TWSASocketW = SOCKET(WSAAPI*)(int, int, int, LPWSAPROTOCOL_INFOW, GROUP, DWORD);
using TCloseSocket = int(WSAAPI*)(SOCKET);
TWSASocketW RealWSASocketW = nullptr;
TCloseSocket RealCloseSocket = nullptr;

SOCKET WSAAPI NotedWSASocketW(int Af, int Type, int Protocol, LPWSAPROTOCOL_INFOW Info, GROUP G, DWORD Flags) {
  const SOCKET S = RealWSASocketW(Af, Type, Protocol, Info, G, Flags);
  if (S != INVALID_SOCKET && ConnectingFor) {
    const int Code = WSAGetLastError();
    {
      std::lock_guard<std::mutex> L(Lock());
      Open().push_back({S, ConnectingFor});
    }
    WSASetLastError(Code);
  }
  return S;
}

// Forgotten before it is closed: a cancel never reaches a handle value that a later socket reuses.
int WSAAPI NotedCloseSocket(SOCKET S) {
  {
    std::lock_guard<std::mutex> L(Lock());
    auto& V = Open();
    V.erase(std::remove_if(V.begin(), V.end(), [S](const TEntry& E) { return E.Socket == S; }), V.end());
  }
  return RealCloseSocket(S);
}

// The slot of winhttp.dll's import of Name from ws2_32.dll, null when there is none.
ULONG_PTR* ImportSlot(HMODULE Module, const char* Name) {
  auto* Base = reinterpret_cast<Byte*>(Module);
  auto* Dos = reinterpret_cast<IMAGE_DOS_HEADER*>(Base);
  if (Dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  auto* Nt = reinterpret_cast<IMAGE_NT_HEADERS*>(Base + Dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& Dir = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!Dir.VirtualAddress) return nullptr;
  for (auto* D = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(Base + Dir.VirtualAddress); D->Name; ++D) {
    if (_stricmp(reinterpret_cast<char*>(Base + D->Name), "ws2_32.dll") != 0 || !D->OriginalFirstThunk) continue;
    auto* Names = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + D->OriginalFirstThunk);
    auto* Slots = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + D->FirstThunk);
    for (; Names->u1.AddressOfData; ++Names, ++Slots) {
      if (IMAGE_SNAP_BY_ORDINAL(Names->u1.Ordinal)) continue;
      auto* ByName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(Base + Names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(ByName->Name), Name) == 0) return &Slots->u1.Function;
    }
  }
  return nullptr;
}

bool Replace(ULONG_PTR* Slot, void* Function) {
  DWORD Old = 0;
  if (!VirtualProtect(Slot, sizeof(*Slot), PAGE_READWRITE, &Old)) return false;
  *Slot = reinterpret_cast<ULONG_PTR>(Function);
  VirtualProtect(Slot, sizeof(*Slot), Old, &Old);
  return true;
}

// True when the sockets of requests are noted (under Wine, once both imports are wrapped).
bool Noting() {
  static const bool Ready = [] {
    HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    HMODULE WinHttp = GetModuleHandleW(L"winhttp.dll");
    if (!Ntdll || !GetProcAddress(Ntdll, "wine_get_version") || !WinHttp) return false;
    // Both or neither: a socket noted but closed unseen could be a reused handle value later.
    ULONG_PTR* Make = ImportSlot(WinHttp, "WSASocketW");
    ULONG_PTR* Close = ImportSlot(WinHttp, "closesocket");
    if (!Make || !Close) return false;
    // Kept for good: the last cleanup of Winsock would close noted sockets behind the wrappers.
    WSADATA Data;
    if (WSAStartup(MAKEWORD(2, 2), &Data) != 0) return false;
    RealWSASocketW = reinterpret_cast<TWSASocketW>(*Make);
    RealCloseSocket = reinterpret_cast<TCloseSocket>(*Close);
    if (!Replace(Close, reinterpret_cast<void*>(&NotedCloseSocket))) return false;
    return Replace(Make, reinterpret_cast<void*>(&NotedWSASocketW));
  }();
  return Ready;
}

// Ends the waits on the sockets of Transfer; the lock keeps them open meanwhile.
void CancelWaits(UInt64 Transfer) {
  std::lock_guard<std::mutex> L(Lock());
  for (const TEntry& E : Open())
    if (E.Transfer == Transfer) CancelIoEx(reinterpret_cast<HANDLE>(E.Socket), nullptr);
}

void Forget(UInt64 Transfer) {
  std::lock_guard<std::mutex> L(Lock());
  auto& V = Open();
  V.erase(std::remove_if(V.begin(), V.end(), [Transfer](const TEntry& E) { return E.Transfer == Transfer; }),
          V.end());
}

}  // namespace OwnSockets

// The state of one request that WinHTTP's notes (on its own threads) and the caller share. It lives
// until the request handle's last note, "closing".
struct TTransfer {
  UInt64 Id = 0;
  HINTERNET Request = nullptr;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Running = false;  // a call was started and its end is not noted yet
  DWORD Error = 0;       // of the last call, 0 when it succeeded
  DWORD Count = 0;       // bytes available
  // The body is read by the notes themselves, each read starting the next, so that the caller is
  // woken once per hand-over rather than for every piece.
  bool InBody = false;
  Int64 ContentLength = -1;
  Int64 Total = 0;            // body bytes read
  std::vector<Byte> Pending;  // read and not yet taken by the caller
  bool Paused = false;        // as much pending as is handed over: the caller starts the next read
  bool BodyEnded = false;     // the body is whole, or a call failed (Error)
  bool Ending = false;        // the caller ends the transfer: no call starts any more
  int Starting = 0;           // notes starting a call right now
  std::vector<Byte> Buffer = std::vector<Byte>(ReadPieceSize);
  HANDLE Closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~TTransfer() {
    if (Closed) CloseHandle(Closed);
  }
};

// Starts the next call of the body (L holds T's lock, and is held again on return): what is
// available, or, once the announced length is in, one more read that tells the end (Wine's wait for
// more data would last until the time-out) or brings what runs past it.
void ReadOn(TTransfer* T, std::unique_lock<std::mutex>& L) {
  if (T->Ending) {
    T->Running = false;
    T->Changed.notify_all();
    return;
  }
  const bool Read = T->ContentLength >= 0 && T->Total >= T->ContentLength;
  T->Running = true;
  ++T->Starting;
  L.unlock();
  const BOOL Ok = Read ? WinHttpReadData(T->Request, T->Buffer.data(), ReadPieceSize, nullptr)
                       : WinHttpQueryDataAvailable(T->Request, nullptr);
  const DWORD Code = Ok ? 0 : GetLastError();
  L.lock();
  --T->Starting;
  if (!Ok) {
    T->Error = Code ? Code : ERROR_WINHTTP_INTERNAL_ERROR;
    T->BodyEnded = true;
    T->Running = false;
  }
  T->Changed.notify_all();
}

void CALLBACK NoteTransfer(HINTERNET, DWORD_PTR Context, DWORD Status, LPVOID Info, DWORD Length) {
  auto* T = reinterpret_cast<TTransfer*>(Context);
  if (!T) return;
  if (Status == WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER) {
    OwnSockets::ConnectingFor = T->Id;
    return;
  }
  if (OwnSockets::ConnectingFor == T->Id) OwnSockets::ConnectingFor = 0;
  if (Status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    SetEvent(T->Closed);  // the last touch: the caller may free the transfer from here on
    return;
  }
  std::unique_lock<std::mutex> L(T->Lock);
  switch (Status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      T->Error = 0;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      const DWORD Available = Info ? *static_cast<DWORD*>(Info) : 0;
      if (!T->InBody) {
        T->Error = 0;
        T->Count = Available;
        break;
      }
      if (Available == 0 || T->Ending) {
        T->BodyEnded = Available == 0;
        break;
      }
      // What has arrived, however little: a slow line's bytes are counted as they come.
      ++T->Starting;
      L.unlock();
      const BOOL Ok = WinHttpReadData(T->Request, T->Buffer.data(), std::min(Available, ReadPieceSize), nullptr);
      const DWORD Code = Ok ? 0 : GetLastError();
      L.lock();
      --T->Starting;
      if (Ok) {
        T->Changed.notify_all();
        return;
      }
      T->Error = Code ? Code : ERROR_WINHTTP_INTERNAL_ERROR;
      T->BodyEnded = true;
      break;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      if (!T->InBody) break;
      if (Length == 0) {
        T->BodyEnded = true;
        break;
      }
      Length = std::min(Length, ReadPieceSize);
      T->Pending.insert(T->Pending.end(), T->Buffer.begin(), T->Buffer.begin() + Length);
      T->Total += Length;
      if (T->Pending.size() >= HandOverSize) {
        T->Paused = true;
        break;
      }
      ReadOn(T, L);
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      T->Error = Info ? static_cast<WINHTTP_ASYNC_RESULT*>(Info)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
      if (!T->Error) T->Error = ERROR_WINHTTP_INTERNAL_ERROR;
      T->BodyEnded = T->InBody;
      break;
    default:
      return;
  }
  T->Running = false;
  T->Changed.notify_all();
}

// The request handle of a transfer. Closing it ends a running call on Windows; under Wine the
// waits of the call on the request's socket are cancelled instead, again and again until the
// handle's last note, since a new wait may begin after a cancel. The transfer outlives that note.
class TRequestHandle {
 public:
  TRequestHandle() = default;
  TRequestHandle(const TRequestHandle&) = delete;
  TRequestHandle& operator=(const TRequestHandle&) = delete;
  ~TRequestHandle() {
    if (!FHandle) return;
    const bool Cancel = FNoted && OwnSockets::Noting();
    auto CancelWhile = [&](std::unique_lock<std::mutex>& L, auto Waiting) {
      while (Waiting()) {
        if (Cancel) {
          L.unlock();
          OwnSockets::CancelWaits(FT->Id);
          L.lock();
        }
        FT->Changed.wait_for(L, std::chrono::milliseconds(20));
      }
    };
    {
      // No note starts a call from now on, and none is starting one: a call after the close could
      // reach a handle value that WinHTTP gave another request meanwhile. (Under Wine a call that
      // a note starts may wait on the server inside it.)
      std::unique_lock<std::mutex> L(FT->Lock);
      FT->Ending = true;
      CancelWhile(L, [&] { return FT->Starting > 0; });
    }
    WinHttpCloseHandle(FHandle);
    if (!FNoted) return;
    do {
      std::unique_lock<std::mutex> L(FT->Lock);
      CancelWhile(L, [&] { return FT->Running; });
    } while (WaitForSingleObject(FT->Closed, 20) == WAIT_TIMEOUT);
    OwnSockets::Forget(FT->Id);
  }
  void Open(HINTERNET Handle, TTransfer* T) {
    FHandle = Handle;
    FT = T;
    T->Request = Handle;
  }
  // WinHTTP notes this handle from now on, the last note "closing".
  void Noted() { FNoted = true; }
  HINTERNET Get() const { return FHandle; }

 private:
  HINTERNET FHandle = nullptr;
  TTransfer* FT = nullptr;
  bool FNoted = false;
};

// One GET in WinHTTP's asynchronous mode: the caller starts each call and waits for its end in
// ticks. However Get leaves, the request is closed and its last note awaited: nothing of the
// transfer runs on after Get, and its connection (its own: no keep-alive) is closed.
class TRequest {
 public:
  TRequest(HINTERNET Session, const String& Host, INTERNET_PORT Port, const String& Object, bool Secure,
           Integer ConnectionTimeout, Integer ResponseTimeout) {
    static std::atomic<UInt64> LastId{0};
    FT->Id = ++LastId;
    if (!FT->Closed) RaiseLastOSError();
    FConnection = TInternetHandle(WinHttpConnect(Session, Host.c_str(), Port, 0));
    if (!FConnection) RaiseLastHttpError(L"Error connecting to the server");
    FRequest.Open(WinHttpOpenRequest(FConnection.Get(), L"GET", Object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, Secure ? WINHTTP_FLAG_SECURE : 0),
                  FT.get());
    HINTERNET R = FRequest.Get();
    if (!R) RaiseLastHttpError(L"Error opening the request");
    // The system's own waits are unbounded or minutes long: a server that stops sending would hold
    // the caller (often the user-interface thread) for ever.
    const int Connect = ConnectionTimeout > 0 ? ConnectionTimeout : 0;
    const int Receive = ResponseTimeout > 0 ? ResponseTimeout : 0;
    if (!WinHttpSetTimeouts(R, Connect, Connect, Connect, Receive)) RaiseLastHttpError(L"Error setting the time-outs");
    DWORD HeadersTimeout = DWORD(Receive);
    WinHttpSetOption(R, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &HeadersTimeout, sizeof(HeadersTimeout));
    DWORD NoKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
    DWORD_PTR Context = reinterpret_cast<DWORD_PTR>(FT.get());
    if (!WinHttpSetOption(R, WINHTTP_OPTION_DISABLE_FEATURE, &NoKeepAlive, sizeof(NoKeepAlive)) ||
        !WinHttpSetOption(R, WINHTTP_OPTION_CONTEXT_VALUE, &Context, sizeof(Context)) ||
        WinHttpSetStatusCallback(R, &NoteTransfer,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                                     WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
      RaiseLastHttpError(L"Error opening the request");
    FRequest.Noted();
  }

  HINTERNET Handle() const { return FRequest.Get(); }
  TTransfer& Transfer() { return *FT; }

  // Starts Call (a WinHTTP call of this request); false when it failed at once, with its code.
  template <class F>
  bool Start(F Call, DWORD& Error) {
    {
      std::lock_guard<std::mutex> G(FT->Lock);
      FT->Running = true;
      FT->Error = 0;
    }
    if (Call()) return true;
    Error = GetLastError();
    std::lock_guard<std::mutex> G(FT->Lock);
    FT->Running = false;
    return false;
  }
  // From now on the notes read the body themselves, starting now.
  void ReadBody(Int64 ContentLength) {
    std::unique_lock<std::mutex> L(FT->Lock);
    FT->InBody = true;
    FT->ContentLength = ContentLength;
    ReadOn(FT.get(), L);
  }
  // Waits until a hand-over's worth is read, the body ended or Deadline passed, and takes what was
  // read; Ended and Error tell the end.
  void TakeBody(std::chrono::steady_clock::time_point Deadline, std::vector<Byte>& Got, bool& Ended, DWORD& Error) {
    std::unique_lock<std::mutex> L(FT->Lock);
    FT->Changed.wait_until(L, Deadline, [&] { return FT->BodyEnded || FT->Pending.size() >= HandOverSize; });
    Got.clear();
    Got.swap(FT->Pending);
    Ended = FT->BodyEnded;
    Error = FT->Error;
    if (FT->Paused && !Ended) {
      FT->Paused = false;
      ReadOn(FT.get(), L);
    }
  }
  // Waits for the end of the started call until Deadline; true when it ended, with its code.
  bool WaitUntil(std::chrono::steady_clock::time_point Deadline, DWORD& Error) {
    std::unique_lock<std::mutex> L(FT->Lock);
    if (!FT->Changed.wait_until(L, Deadline, [&] { return !FT->Running; })) return false;
    Error = FT->Error;
    return true;
  }

 private:
  // Freed in this order from the bottom: the request (awaiting its last note), its connection, the
  // transfer.
  std::unique_ptr<TTransfer> FT = std::make_unique<TTransfer>();
  TInternetHandle FConnection;
  TRequestHandle FRequest;
};

class THTTPResponse : public TInterfacedObject, public IHTTPResponse {
  DECLARE_CLASS(THTTPResponse, TInterfacedObject)
 public:
  Integer _AddRef() override { return TInterfacedObject::_AddRef(); }
  Integer _Release() override { return TInterfacedObject::_Release(); }

  Integer GetStatusCode() const override { return FStatusCode; }
  String GetStatusText() const override { return FStatusText; }
  Int64 GetContentLength() const override { return FContentLength; }
  String GetRawHeaders() const override { return FRawHeaders; }
  String GetHeaderValue(const String& Name) const override {
    // One "Name: value" per line after the status line.
    size_t Pos = 0;
    while (Pos < FRawHeaders.size()) {
      size_t End = FRawHeaders.find(L"\r\n", Pos);
      if (End == String::npos) End = FRawHeaders.size();
      String Line = FRawHeaders.substr(Pos, End - Pos);
      size_t Colon = Line.find(L':');
      if (Colon != String::npos && SameText(Trim(Line.substr(0, Colon)), Name))
        return Trim(Line.substr(Colon + 1));
      Pos = End + 2;
    }
    return String();
  }
  TStream* GetContentStream() const override { return FStream; }
  String ContentAsString(TEncoding* AEncoding) const override {
    if (!FStream) return String();
    Int64 Saved = FStream->GetPosition();
    Int64 Size = FStream->GetSize() - FStart;
    TBytes Bytes(size_t(Size > 0 ? Size : 0));
    FStream->SetPosition(FStart);
    if (!Bytes.empty()) FStream->ReadBuffer(Bytes.data(), Integer(Bytes.size()));
    FStream->SetPosition(Saved);
    TEncoding* Encoding = AEncoding ? AEncoding : TEncoding::UTF8();
    Integer Skip = TEncoding::GetBufferEncoding(Bytes, Encoding);
    return Encoding->GetString(Bytes, Skip, Integer(Bytes.size()) - Skip);
  }

  Integer FStatusCode = 0;
  String FStatusText;
  Int64 FContentLength = -1;
  String FRawHeaders;
  TStream* FStream = nullptr;
  Int64 FStart = 0;
  std::unique_ptr<TMemoryStream> FOwnStream;
};

}  // namespace

TNetHTTPClient::TNetHTTPClient(TComponent* AOwner) : TComponent(AOwner) {}

TNetHTTPClient::~TNetHTTPClient() { CloseSession(); }

void TNetHTTPClient::SetSecureProtocols(THTTPSecureProtocols Value) {
  if (Value == FSecureProtocols) return;
  FSecureProtocols = Value;
  CloseSession();
}

void TNetHTTPClient::SetUserAgent(const String& Value) {
  if (Value == FUserAgent) return;
  FUserAgent = Value;
  CloseSession();
}

void TNetHTTPClient::CloseSession() {
  if (FSession) WinHttpCloseHandle(FSession);
  FSession = nullptr;
}

void* TNetHTTPClient::Session() {
  if (FSession) return FSession;
  // The system's default proxy settings, as every other program of the machine uses.
  HINTERNET S = WinHttpOpen(FUserAgent.empty() ? L"NetHTTPClient/1.0" : FUserAgent.c_str(),
                            WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                            WINHTTP_FLAG_ASYNC);
  if (!S) RaiseLastHttpError(L"Error creating the HTTP session");
  OwnSockets::Noting();  // before the first connection
  DWORD Flags = ProtocolFlags(FSecureProtocols);
  if (Flags) {
    if (!WinHttpSetOption(S, WINHTTP_OPTION_SECURE_PROTOCOLS, &Flags, sizeof(Flags))) {
      // A system that does not know TLS 1.3 refuses its flag: keep the older protocols asked for.
      DWORD Older = Flags & ~DWORD(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3);
      if (GetLastError() != ERROR_INVALID_PARAMETER || Older == 0 ||
          !WinHttpSetOption(S, WINHTTP_OPTION_SECURE_PROTOCOLS, &Older, sizeof(Older))) {
        DWORD Code = GetLastError();
        WinHttpCloseHandle(S);
        RaiseHttpError(L"Error setting the secure protocols", Code);
      }
    }
  }
  FSession = S;
  return FSession;
}

void TNetHTTPClient::DoReceiveData(Int64 AContentLength, Int64 AReadCount, bool& AAbort) {
  DoEvent(FOnReceiveData, this, AContentLength, AReadCount, AAbort);
}

IHTTPResponsePtr TNetHTTPClient::Get(const String& AURL, TStream* AResponseContent) {
  URL_COMPONENTS Parts{};
  Parts.dwStructSize = sizeof(Parts);
  Parts.dwSchemeLength = DWORD(-1);
  Parts.dwHostNameLength = DWORD(-1);
  Parts.dwUrlPathLength = DWORD(-1);
  Parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(AURL.c_str(), DWORD(AURL.size()), 0, &Parts)) RaiseLastHttpError(L"Invalid URL");
  if (Parts.nScheme != INTERNET_SCHEME_HTTP && Parts.nScheme != INTERNET_SCHEME_HTTPS)
    RaiseHttpError(L"Invalid URL", ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  const String Host(Parts.lpszHostName, Parts.dwHostNameLength);
  String Object(Parts.lpszUrlPath, Parts.dwUrlPathLength);
  Object.append(Parts.lpszExtraInfo, Parts.dwExtraInfoLength);
  if (Object.empty()) Object = L"/";
  const bool Secure = Parts.nScheme == INTERNET_SCHEME_HTTPS;

  TRequest Request(Session(), Host, Parts.nPort, Object, Secure, FConnectionTimeout, FResponseTimeout);
  const HINTERNET R = Request.Handle();
  TTransfer& T = Request.Transfer();

  // The caller hears from the transfer at least every tick, however slow the line: a caller on the
  // user-interface thread keeps its window answering. Tick runs at every tick the call lasts.
  bool AbortFlag = false;
  auto Await = [&](auto Call, auto Tick) {
    DWORD Error = 0;
    if (!Request.Start(Call, Error)) return Error;
    for (auto Next = std::chrono::steady_clock::now() + TickInterval; !Request.WaitUntil(Next, Error);
         Next = std::chrono::steady_clock::now() + TickInterval)
      Tick();
    return Error;
  };
  auto RaiseReceiveError = [this](DWORD Code) {
    // Wine answers a wait that ran out with the socket's own code.
    if (Code == ERROR_WINHTTP_TIMEOUT || Code == WSAETIMEDOUT)
      throw ENetHTTPClientException(
          Format(L"Error receiving data: no data for %s s, the transfer was given up (%d)",
                 {FloatToStr(FResponseTimeout / 1000.0, TFormatSettings::Invariant()), Integer(ERROR_WINHTTP_TIMEOUT)}),
          ERROR_WINHTTP_TIMEOUT);
    RaiseHttpError(L"Error receiving data", Code);
  };

  auto BeforeAnswer = [&] {
    DoReceiveData(-1, 0, AbortFlag);
    if (AbortFlag) Abort();
  };
  if (DWORD Error = Await(
          [&] {
            return WinHttpSendRequest(R, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                      reinterpret_cast<DWORD_PTR>(&T));
          },
          BeforeAnswer))
    RaiseHttpError(L"Error sending data", Error);
  if (DWORD Error = Await([&] { return WinHttpReceiveResponse(R, nullptr); }, BeforeAnswer)) RaiseReceiveError(Error);

  IPtr<THTTPResponse> Response(new THTTPResponse);
  DWORD Status = 0, Size = sizeof(Status);
  if (!WinHttpQueryHeaders(R, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &Status, &Size, WINHTTP_NO_HEADER_INDEX))
    RaiseLastHttpError(L"Error querying headers");
  Response->FStatusCode = Integer(Status);
  bool Found = false;
  Response->FStatusText = QueryHeaderText(R, WINHTTP_QUERY_STATUS_TEXT, Found);
  Response->FRawHeaders = QueryHeaderText(R, WINHTTP_QUERY_RAW_HEADERS_CRLF, Found);
  // The length as text: the numeric form is 32-bit and bodies pass 4 GB.
  const String Length = Trim(QueryHeaderText(R, WINHTTP_QUERY_CONTENT_LENGTH, Found));
  if (Found && !Length.empty()) {
    const Int64 Value = StrToInt64Def(Length, -1);
    Response->FContentLength = Value >= 0 ? Value : -1;
  }

  TStream* Target = AResponseContent;
  if (!Target) {
    Response->FOwnStream = std::make_unique<TMemoryStream>();
    Target = Response->FOwnStream.get();
  }
  Response->FStream = Target;
  Response->FStart = Target->GetPosition();

  // The body is handed over in blocks of about HandOverSize on a fast line, or at every tick.
  const Int64 ContentLength = Response->FContentLength;
  Int64 ReadCount = 0;
  DoReceiveData(ContentLength, ReadCount, AbortFlag);
  if (AbortFlag) Abort();
  Request.ReadBody(ContentLength);
  std::vector<Byte> Got;
  for (;;) {
    bool Ended = false;
    DWORD Error = 0;
    Request.TakeBody(std::chrono::steady_clock::now() + TickInterval, Got, Ended, Error);
    if (ContentLength >= 0 && ReadCount + Int64(Got.size()) > ContentLength)
      throw ENetHTTPClientException(
          Format(L"The response is longer than its announced length of %d bytes", {ContentLength}),
          ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    if (!Got.empty()) Target->WriteBuffer(Got.data(), Integer(Got.size()));
    ReadCount += Int64(Got.size());
    if (Ended && Error) RaiseReceiveError(Error);
    if (Ended && Got.empty()) break;  // told of the last bytes already
    DoReceiveData(ContentLength, ReadCount, AbortFlag);
    if (AbortFlag) Abort();
    if (Ended) break;
  }
  if (ContentLength >= 0 && ReadCount < ContentLength)
    throw ENetHTTPClientException(
        Format(L"The connection closed before the whole response arrived (%d of %d bytes)", {ReadCount, ContentLength}),
        ERROR_WINHTTP_CONNECTION_ERROR);
  return IHTTPResponsePtr(Response.Get());
}
