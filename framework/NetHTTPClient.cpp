#include "framework/NetHTTPClient.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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

// The most the reader takes in one call: what has arrived, up to this.
constexpr DWORD ReadPieceSize = 256 * 1024;
// The caller is woken for this much data (a fast line then writes in blocks of about this size),
// or else at the next tick; the reader waits while as much is not taken yet.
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

// One transfer, shared by the caller and the thread that reads it: the blocking calls of the
// system run on that thread, so that the caller can be told of the transfer at every tick. The
// reader alone uses the handles, and closes them when it ends. A caller that gives up (an abort,
// an error of its own) stops the reader and waits for its end (TTransferReader).
struct TTransfer {
  TInternetHandle Connection;
  TInternetHandle Request;
  std::mutex Lock;
  std::condition_variable Changed;
  // Written by the reader under the lock.
  bool HeadersDone = false;  // the headers are read, or the transfer failed before them
  bool HasHeaders = false;
  bool Ended = false;        // the body is whole, or the transfer failed
  std::exception_ptr Failure;
  Integer StatusCode = 0;
  String StatusText, RawHeaders;
  Int64 ContentLength = -1;
  std::vector<Byte> Pending;  // read and not yet taken by the caller
  bool Waiting = false;       // in a call of the system that waits on the network
  bool HasLocalEnd = false;   // the connection's own address, known once the request is sent
  sockaddr_storage LocalEnd{};
  bool ReaderEnded = false;   // its handles closed
  // Written by the caller.
  bool Abandoned = false;
};

// WinHTTP's note that the request is being sent (on the reader's thread, inside the send): its
// connection is made by then.
void CALLBACK NoteConnection(HINTERNET Request, DWORD_PTR Context, DWORD Status, LPVOID, DWORD) {
  if (Status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !Context) return;
  auto* T = reinterpret_cast<TTransfer*>(Context);
  WINHTTP_CONNECTION_INFO Info{};
  Info.cbSize = sizeof(Info);
  DWORD Size = sizeof(Info);
  if (!WinHttpQueryOption(Request, WINHTTP_OPTION_CONNECTION_INFO, &Info, &Size)) return;
  std::lock_guard<std::mutex> G(T->Lock);
  T->LocalEnd = Info.LocalAddress;
  T->HasLocalEnd = true;
}

// Thrown inside the reader when the caller has given up: nothing is reported.
struct TAbandoned {};

void ReadTransfer(TTransfer* T, Integer ResponseTimeout) {
  HINTERNET Request = T->Request.Get();
  // Runs a call that may wait on the network, unless the caller has given up; the caller knows
  // that it waits.
  auto Wait = [T](auto Call) {
    {
      std::lock_guard<std::mutex> G(T->Lock);
      if (T->Abandoned) throw TAbandoned{};
      T->Waiting = true;
    }
    const BOOL Ok = Call();
    const DWORD Code = GetLastError();
    {
      std::lock_guard<std::mutex> G(T->Lock);
      T->Waiting = false;
      if (T->Abandoned) throw TAbandoned{};
    }
    SetLastError(Code);
    return Ok;
  };
  auto RaiseReceiveError = [ResponseTimeout](const wchar_t* Action) {
    const DWORD Code = GetLastError();
    // Wine answers a wait for the headers that ran out with the socket's own code.
    if (Code == ERROR_WINHTTP_TIMEOUT || Code == WSAETIMEDOUT)
      throw ENetHTTPClientException(Format(L"%s: no data for %s s, the transfer was given up (%d)",
                                           {Action, FloatToStr(ResponseTimeout / 1000.0, TFormatSettings::Invariant()),
                                            Integer(ERROR_WINHTTP_TIMEOUT)}),
                                    ERROR_WINHTTP_TIMEOUT);
    RaiseHttpError(Action, Code);
  };
  try {
    // The connection's own address is taken as the request goes out (some systems then wait on the
    // server inside the send itself).
    WinHttpSetStatusCallback(Request, &NoteConnection, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
    if (!Wait([&] {
          return WinHttpSendRequest(Request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    reinterpret_cast<DWORD_PTR>(T));
        }))
      RaiseLastHttpError(L"Error sending data");
    if (!Wait([&] { return WinHttpReceiveResponse(Request, nullptr); })) RaiseReceiveError(L"Error receiving data");
    DWORD Status = 0, Size = sizeof(Status);
    if (!WinHttpQueryHeaders(Request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &Status, &Size, WINHTTP_NO_HEADER_INDEX))
      RaiseLastHttpError(L"Error querying headers");
    bool Found = false;
    String StatusText = QueryHeaderText(Request, WINHTTP_QUERY_STATUS_TEXT, Found);
    String RawHeaders = QueryHeaderText(Request, WINHTTP_QUERY_RAW_HEADERS_CRLF, Found);
    // The length as text: the numeric form is 32-bit and bodies pass 4 GB.
    Int64 ContentLength = -1;
    String Length = Trim(QueryHeaderText(Request, WINHTTP_QUERY_CONTENT_LENGTH, Found));
    if (Found && !Length.empty()) {
      Int64 Value = StrToInt64Def(Length, -1);
      ContentLength = Value >= 0 ? Value : -1;
    }
    {
      std::lock_guard<std::mutex> G(T->Lock);
      T->StatusCode = Integer(Status);
      T->StatusText = StatusText;
      T->RawHeaders = RawHeaders;
      T->ContentLength = ContentLength;
      T->HeadersDone = T->HasHeaders = true;
      T->Changed.notify_all();
    }
    std::vector<Byte> Buffer;
    Int64 Total = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> L(T->Lock);
        T->Changed.wait(L, [&] { return T->Abandoned || T->Pending.size() < HandOverSize; });
        if (T->Abandoned) throw TAbandoned{};
      }
      // Waits for what comes next, however little, rather than for a whole piece. Once the
      // announced length is in, one more read tells the end (Wine's wait for more data would
      // last until the time-out) or brings what runs past it.
      DWORD Available = ReadPieceSize;
      if ((ContentLength < 0 || Total < ContentLength) &&
          !Wait([&] { return WinHttpQueryDataAvailable(Request, &Available); }))
        RaiseReceiveError(L"Error receiving data");
      if (Available == 0) break;
      Buffer.resize(std::min<DWORD>(Available, ReadPieceSize));
      DWORD Got = 0;
      if (!Wait([&] { return WinHttpReadData(Request, Buffer.data(), DWORD(Buffer.size()), &Got); }))
        RaiseReceiveError(L"Error receiving data");
      if (Got == 0) break;
      Total += Got;
      std::lock_guard<std::mutex> G(T->Lock);
      T->Pending.insert(T->Pending.end(), Buffer.begin(), Buffer.begin() + Got);
      if (T->Pending.size() >= HandOverSize) T->Changed.notify_all();
    }
    std::lock_guard<std::mutex> G(T->Lock);
    T->Ended = true;
    T->Changed.notify_all();
  } catch (const TAbandoned&) {
  } catch (...) {
    std::lock_guard<std::mutex> G(T->Lock);
    T->Failure = std::current_exception();
    T->HeadersDone = T->Ended = true;
    T->Changed.notify_all();
  }
  // The connection goes with the handles.
  T->Request = TInternetHandle();
  T->Connection = TInternetHandle();
  std::lock_guard<std::mutex> G(T->Lock);
  T->ReaderEnded = true;
  T->Changed.notify_all();
}

bool SameEnd(const sockaddr_storage& A, const sockaddr_storage& B) {
  if (A.ss_family != B.ss_family) return false;
  if (A.ss_family == AF_INET) {
    const auto &X = reinterpret_cast<const sockaddr_in&>(A), &Y = reinterpret_cast<const sockaddr_in&>(B);
    return X.sin_port == Y.sin_port && X.sin_addr.s_addr == Y.sin_addr.s_addr;
  }
  if (A.ss_family == AF_INET6) {
    const auto &X = reinterpret_cast<const sockaddr_in6&>(A), &Y = reinterpret_cast<const sockaddr_in6&>(B);
    return X.sin6_port == Y.sin6_port && std::memcmp(&X.sin6_addr, &Y.sin6_addr, sizeof(X.sin6_addr)) == 0;
  }
  return false;
}

// Ends the waits on the connection whose own address is LocalEnd: WinHTTP gives no handle of its
// socket, which is found among the process's sockets by that address (no other socket has it
// while it is open) and shut down. Closing the request handle ends such a wait on Windows only:
// Wine's lasts until the server answers or the time-out.
void ShutDownConnection(const sockaddr_storage& LocalEnd) {
  WSADATA Data;
  if (WSAStartup(MAKEWORD(2, 2), &Data) != 0) return;
  // Handle values are multiples of 4, the lowest free one given first: a socket of a program's
  // few hundred handles lies low.
  constexpr UINT_PTR Highest = 4 * 16384;
  for (UINT_PTR H = 4; H <= Highest; H += 4) {
    sockaddr_storage Address{};
    int Size = sizeof(Address);
    if (getsockname(SOCKET(H), reinterpret_cast<sockaddr*>(&Address), &Size) != 0 || !SameEnd(Address, LocalEnd))
      continue;
    // A datagram socket may hold the same number: only a connection is ours.
    int Type = 0, TypeSize = sizeof(Type);
    if (getsockopt(SOCKET(H), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&Type), &TypeSize) != 0 ||
        Type != SOCK_STREAM)
      continue;
    shutdown(SOCKET(H), SD_BOTH);
    break;
  }
  WSACleanup();
}

// The reader of one transfer, ended when the caller leaves Get, however it leaves: nothing of the
// transfer runs on after Get (nor, then, after its client). The reader is told to stop, its wait
// on the network is ended, and its end is waited for. One that cannot be woken (still making its
// connection: no socket of it is known yet) is left to end by itself at its connection time-out,
// holding nothing of the client's.
class TTransferReader {
 public:
  TTransferReader(std::shared_ptr<TTransfer> T, Integer ResponseTimeout)
      : FT(std::move(T)), FThread([T = FT, ResponseTimeout] { ReadTransfer(T.get(), ResponseTimeout); }) {}
  TTransferReader(const TTransferReader&) = delete;
  TTransferReader& operator=(const TTransferReader&) = delete;
  ~TTransferReader() {
    std::unique_lock<std::mutex> L(FT->Lock);
    FT->Abandoned = true;
    FT->Changed.notify_all();
    if (FT->Waiting && FT->HasLocalEnd) {
      const sockaddr_storage LocalEnd = FT->LocalEnd;
      L.unlock();
      ShutDownConnection(LocalEnd);
      L.lock();
    }
    if (FT->Changed.wait_for(L, std::chrono::seconds(2), [&] { return FT->ReaderEnded; })) {
      L.unlock();
      FThread.join();
    } else {
      L.unlock();
      FThread.detach();
    }
  }

 private:
  std::shared_ptr<TTransfer> FT;
  std::thread FThread;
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
                            WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!S) RaiseLastHttpError(L"Error creating the HTTP session");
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

  TInternetHandle Connection(WinHttpConnect(Session(), Host.c_str(), Parts.nPort, 0));
  if (!Connection) RaiseLastHttpError(L"Error connecting to the server");
  TInternetHandle Request(WinHttpOpenRequest(Connection.Get(), L"GET", Object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, Secure ? WINHTTP_FLAG_SECURE : 0));
  if (!Request) RaiseLastHttpError(L"Error opening the request");
  // The system's own waits are unbounded or minutes long: a server that stops sending would hold
  // the caller (often the user-interface thread) for ever.
  const int Connect = FConnectionTimeout > 0 ? FConnectionTimeout : 0;
  const int Receive = FResponseTimeout > 0 ? FResponseTimeout : 0;
  if (!WinHttpSetTimeouts(Request.Get(), Connect, Connect, Connect, Receive))
    RaiseLastHttpError(L"Error setting the time-outs");
  DWORD HeadersTimeout = DWORD(Receive);
  WinHttpSetOption(Request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &HeadersTimeout, sizeof(HeadersTimeout));
  auto Shared = std::make_shared<TTransfer>();
  Shared->Connection = std::move(Connection);
  Shared->Request = std::move(Request);
  // Whatever way this call ends, the reader has ended and closed its connection before it returns.
  TTransferReader Reader(Shared, FResponseTimeout);

  // The caller hears from the transfer at least every tick, however slow the line: a caller on the
  // user-interface thread keeps its window answering.
  bool AbortFlag = false;
  std::unique_lock<std::mutex> Lock(Shared->Lock);
  while (!Shared->HeadersDone) {
    if (Shared->Changed.wait_for(Lock, TickInterval, [&] { return Shared->HeadersDone; })) break;
    Lock.unlock();
    DoReceiveData(-1, 0, AbortFlag);
    if (AbortFlag) Abort();
    Lock.lock();
  }
  if (Shared->Failure && !Shared->HasHeaders) std::rethrow_exception(Shared->Failure);

  IPtr<THTTPResponse> Response(new THTTPResponse);
  Response->FStatusCode = Shared->StatusCode;
  Response->FStatusText = Shared->StatusText;
  Response->FRawHeaders = Shared->RawHeaders;
  Response->FContentLength = Shared->ContentLength;
  Lock.unlock();

  TStream* Target = AResponseContent;
  if (!Target) {
    Response->FOwnStream = std::make_unique<TMemoryStream>();
    Target = Response->FOwnStream.get();
  }
  Response->FStream = Target;
  Response->FStart = Target->GetPosition();

  const Int64 ContentLength = Response->FContentLength;
  Int64 ReadCount = 0;
  DoReceiveData(ContentLength, ReadCount, AbortFlag);
  std::vector<Byte> Got;
  while (!AbortFlag) {
    bool Ended = false;
    std::exception_ptr Failure;
    Lock.lock();
    Shared->Changed.wait_for(Lock, TickInterval,
                             [&] { return Shared->Ended || Shared->Pending.size() >= HandOverSize; });
    Got.clear();
    Got.swap(Shared->Pending);
    Ended = Shared->Ended;
    Failure = Shared->Failure;
    Shared->Changed.notify_all();  // room again for a reader that waits
    Lock.unlock();
    if (ContentLength >= 0 && ReadCount + Int64(Got.size()) > ContentLength)
      throw ENetHTTPClientException(
          Format(L"The response is longer than its announced length of %d bytes", {ContentLength}),
          ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    if (!Got.empty()) Target->WriteBuffer(Got.data(), Integer(Got.size()));
    ReadCount += Int64(Got.size());
    if (Failure) std::rethrow_exception(Failure);
    if (Ended && Got.empty()) break;  // told of the last bytes already
    DoReceiveData(ContentLength, ReadCount, AbortFlag);
    if (Ended) break;
  }
  if (AbortFlag) Abort();
  if (ContentLength >= 0 && ReadCount < ContentLength)
    throw ENetHTTPClientException(
        Format(L"The connection closed before the whole response arrived (%d of %d bytes)", {ReadCount, ContentLength}),
        ERROR_WINHTTP_CONNECTION_ERROR);
  return IHTTPResponsePtr(Response.Get());
}
