// Downloads from the local download server through the system's WinHTTP, over TLS and the proxy
// that stands for the vendor's network. The suite's name ends in LocalServer: CTest starts the
// server for it (tests/framework/net/server-fixture.py) and names its state folder.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "LocalDownloadServer.h"
#include "framework/Classes.h"
#include "framework/NetHTTPClient.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "installer/DownloadHost.h"
// After windows.h, which they need.
#include <tlhelp32.h>
#include <winhttp.h>

namespace {

// The fixture's data.bin: the same formula as server-fixture.py.
TBytes ServedData() {
  TBytes B(2621447);
  for (size_t I = 0; I < B.size(); ++I) B[I] = Byte((I * 31 + I / 1000) & 0xFF);
  return B;
}

TBytes Contents(TMemoryStream& S) {
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

// The ids of this process's threads.
std::set<DWORD> Threads() {
  std::set<DWORD> Ids;
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 Entry{};
  Entry.dwSize = sizeof(Entry);
  for (BOOL More = Thread32First(Snapshot, &Entry); More; More = Thread32Next(Snapshot, &Entry))
    if (Entry.th32OwnerProcessID == GetCurrentProcessId()) Ids.insert(Entry.th32ThreadID);
  CloseHandle(Snapshot);
  return Ids;
}

bool WaitUntil(const std::function<bool()>& Done, DWORD TimeoutMs) {
  for (const DWORD Start = GetTickCount(); !Done(); Sleep(50))
    if (GetTickCount() - Start >= TimeoutMs) return false;
  return true;
}

// Loopback connections of the test program itself, held open while a client works beside them.
class TOtherConnections {
 public:
  explicit TOtherConnections(int Count) {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    FListener = ListenOnLoopback();
    const sockaddr_in To = LocalEnd(FListener);
    for (int I = 0; I < Count; ++I) {
      SOCKET Near = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (connect(Near, reinterpret_cast<const sockaddr*>(&To), sizeof(To)) != 0) {
        closesocket(Near);
        break;
      }
      FPairs.push_back({Near, accept(FListener, nullptr, nullptr)});
    }
  }
  ~TOtherConnections() {
    for (const auto& [Near, Far] : FPairs) {
      closesocket(Near);
      closesocket(Far);
    }
    closesocket(FListener);
    WSACleanup();
  }
  size_t Count() const { return FPairs.size(); }
  // The connections over which a byte still goes each way.
  size_t Alive() const {
    size_t Alive = 0;
    for (const auto& [Near, Far] : FPairs) Alive += Carries(Near, Far) && Carries(Far, Near);
    return Alive;
  }

  static SOCKET ListenOnLoopback() {
    SOCKET S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(S, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr));
    listen(S, 16);
    return S;
  }
  static sockaddr_in LocalEnd(SOCKET S) {
    sockaddr_in Addr{};
    int Size = sizeof(Addr);
    getsockname(S, reinterpret_cast<sockaddr*>(&Addr), &Size);
    return Addr;
  }

 private:
  static bool Carries(SOCKET From, SOCKET To) {
    char Sent = 'x', Got = 0;
    DWORD Wait = 10000;  // loopback: the byte is there at once
    setsockopt(To, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&Wait), sizeof(Wait));
    return send(From, &Sent, 1, 0) == 1 && recv(To, &Got, 1, 0) == 1 && Got == Sent;
  }

  SOCKET FListener = INVALID_SOCKET;
  std::vector<std::pair<SOCKET, SOCKET>> FPairs;
};

// Reads and drops what the peer of S sends for up to TimeoutMs; true when the peer closed.
bool PeerCloses(SOCKET S, DWORD TimeoutMs) {
  setsockopt(S, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&TimeoutMs), sizeof(TimeoutMs));
  char Buffer[4096];
  for (;;) {
    const int Got = recv(S, Buffer, sizeof(Buffer), 0);
    if (Got == 0) return true;
    if (Got < 0) return WSAGetLastError() == WSAECONNRESET;
  }
}

struct Progress {
  Int64 ContentLength;
  Int64 ReadCount;
  bool operator==(const Progress&) const = default;
};

class NetHTTPClientLocalServer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!LocalDownloadServer::StateFolder().empty()) LocalDownloadServer::Prepare();
  }
  void SetUp() override {
    if (LocalDownloadServer::StateFolder().empty()) GTEST_SKIP() << "needs the download server of the CTest fixture";
    Client = std::make_unique<TNetHTTPClient>(nullptr);
    Client->SetOnReceiveData([this](TObject* Sender, Int64 Length, Int64 Count, bool&) {
      EXPECT_EQ(Sender, Client.get());
      Events.push_back({Length, Count});
    });
  }

  // The events from the server's answer on: the ticks while it was awaited, (-1, 0), left out.
  std::vector<Progress> BodyEvents() const {
    auto First = std::find_if(Events.begin(), Events.end(), [](const Progress& P) { return P.ContentLength >= 0; });
    return First == Events.end() ? Events : std::vector<Progress>(First, Events.end());
  }

  std::unique_ptr<TNetHTTPClient> Client;
  std::vector<Progress> Events;
};

TEST_F(NetHTTPClientLocalServer, DownloadsIntoTheStreamWithItsLength) {
  EXPECT_EQ(Client->GetSecureProtocols(), (THTTPSecureProtocols{TLS12, TLS13}));
  const TBytes Data = ServedData();
  TMemoryStream Body;
  Body.WriteBuffer("head", 4);  // written from the stream's position
  IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(L"diger/data.bin"), &Body);
  EXPECT_EQ(R->GetStatusCode(), 200);
  EXPECT_EQ(R->GetStatusText(), L"OK");
  EXPECT_EQ(R->GetContentLength(), Int64(Data.size()));
  EXPECT_EQ(R->GetHeaderValue(L"content-type"), L"application/octet-stream");
  EXPECT_EQ(R->GetContentStream(), &Body);
  TBytes Expected{'h', 'e', 'a', 'd'};
  Expected.insert(Expected.end(), Data.begin(), Data.end());
  EXPECT_TRUE(Contents(Body) == Expected);
  // From 0 to the whole body, every event with the length, the count never going back.
  const std::vector<Progress> Seen = BodyEvents();
  ASSERT_GE(Seen.size(), 3u);
  EXPECT_EQ(Seen.front(), (Progress{Int64(Data.size()), 0}));
  EXPECT_EQ(Seen.back(), (Progress{Int64(Data.size()), Int64(Data.size())}));
  for (size_t I = 1; I < Seen.size(); ++I) {
    EXPECT_EQ(Seen[I].ContentLength, Int64(Data.size()));
    EXPECT_GE(Seen[I].ReadCount, Seen[I - 1].ReadCount);
  }
  EXPECT_LT(Seen[Seen.size() - 2].ReadCount, Seen.back().ReadCount) << "the last count comes once";
}

TEST_F(NetHTTPClientLocalServer, DownloadsWithoutContentLength) {
  const TBytes Data = ServedData();
  TMemoryStream Body;
  IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(L"nolength.bin"), &Body);
  EXPECT_EQ(R->GetStatusCode(), 200);
  EXPECT_EQ(R->GetContentLength(), -1);
  EXPECT_TRUE(Contents(Body) == Data);
  ASSERT_FALSE(Events.empty());
  for (const auto& E : Events) EXPECT_EQ(E.ContentLength, -1);
  EXPECT_EQ(Events.back().ReadCount, Int64(Data.size()));
}

TEST_F(NetHTTPClientLocalServer, SendsTheEncodedPathAndReadsText) {
  IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(L"Türkçe klasör/ı dosya+1.txt"));
  EXPECT_EQ(R->GetStatusCode(), 200);
  EXPECT_EQ(R->ContentAsString(), L"merhaba ğüşıöç İ\n");  // UTF-8 with its byte-order mark
  // Other suites may use the server meanwhile: the line is somewhere in its log.
  const std::vector<String> Log = LocalDownloadServer::Requests();
  EXPECT_NE(std::find(Log.begin(), Log.end(), String(L"GET /api/dosyalar/indir?token=") + DownloadToken +
                                                  L"&ad=T%C3%BCrk%C3%A7e+klas%C3%B6r/%C4%B1+dosya%2B1.txt"),
            Log.end());
}

TEST_F(NetHTTPClientLocalServer, AnswersErrorStatusesWithTheirText) {
  struct Case {
    const wchar_t* RemotePath;
    const wchar_t* Token;
    Integer Status;
    const wchar_t* Text;
  };
  const Case Cases[] = {
      {L"diger/yok.zip", L"", 404, L"Not Found"},
      {L"broken", L"", 503, L"Service Unavailable"},
      {L"diger/data.bin", L"wrong", 403, L"Forbidden"},
  };
  for (const auto& C : Cases) {
    TMemoryStream Body;
    IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(C.RemotePath, C.Token), &Body);
    EXPECT_EQ(R->GetStatusCode(), C.Status) << UTF8Encode(C.RemotePath);
    EXPECT_EQ(R->GetStatusText(), C.Text) << UTF8Encode(C.RemotePath);
  }
}

TEST_F(NetHTTPClientLocalServer, EmptyBodyReportsItsLength) {
  TMemoryStream Body;
  IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(L"empty.bin"), &Body);
  EXPECT_EQ(R->GetStatusCode(), 200);
  EXPECT_EQ(R->GetContentLength(), 0);
  EXPECT_EQ(Body.GetSize(), 0);
  EXPECT_EQ(BodyEvents(), (std::vector<Progress>{{0, 0}}));
}

TEST_F(NetHTTPClientLocalServer, ABodyCutShortIsAnError) {
  TMemoryStream Body;
  try {
    Client->Get(LocalDownloadServer::Url(L"short.bin"), &Body);
    ADD_FAILURE() << "a dropped connection was taken for a whole download";
  } catch (const ENetHTTPClientException& E) {
    EXPECT_FALSE(E.Message().empty());
    EXPECT_NE(E.ErrorCode, 0u);
  }
  EXPECT_LE(Body.GetSize(), 100000);
}

TEST_F(NetHTTPClientLocalServer, AbortEndsTheTransfer) {
  Client->SetOnReceiveData([](TObject*, Int64, Int64 Count, bool& Abort) { Abort = Count > 0; });
  TMemoryStream Body;
  EXPECT_THROW(Client->Get(LocalDownloadServer::Url(L"diger/data.bin"), &Body), EAbort);
  EXPECT_LT(Body.GetSize(), 2621447);
}

// A transfer that the caller ends (an abort, an error of the caller's own) ends at once, however
// the server holds it: it reads the request and never answers, it stops in the middle of the body,
// or, as the proxy, it takes the connection and answers nothing. The time-outs here are 100 s: Get
// returns because of the end, and the server sees the connection closed. Only the transfer's own
// connection ends: the program's other connections (two thousand loopback pairs of its own, and
// another client's downloads on another thread) go on. Once Get has returned nothing of the
// transfer runs on: right after each Get, with the other client held between two downloads, every
// thread that was not there before goes within a short wait (the system's idle pool threads end by
// themselves; a thread of the transfer would run on to its 100 s time-out). The bounds leave room
// for a loaded machine: 2 s on Get's return still catches a fixed wait such as the 2 s the client
// once gave a reader.
TEST_F(NetHTTPClientLocalServer, EndingATransferEndsItsConnection) {
  Client->SetResponseTimeout(100000);
  Client->SetConnectionTimeout(100000);
  {
    // The system's own threads for a connection are there from now on, and the test framework's
    // for traces.
    SCOPED_TRACE("warming up");
    TMemoryStream Warm;
    Client->Get(LocalDownloadServer::Url(L"empty.bin"), &Warm);
  }
  const std::set<DWORD> ThreadsBefore = Threads();
  TOtherConnections Others(2000);
  ASSERT_EQ(Others.Count(), 2000u);
  std::atomic<bool> Stop{false};
  // Asked by the checks of threads: the other client waits between two downloads meanwhile.
  std::atomic<bool> Hold{false}, Held{false};
  std::atomic<DWORD> BesideId{0};
  std::atomic<int> Whole{0}, Broken{0};
  std::string FirstBreak;  // read after the join
  TNetHTTPClient Other(nullptr);
  {
    TMemoryStream Warm;  // its session made now, before the proxy changes below
    Other.Get(LocalDownloadServer::Url(L"empty.bin"), &Warm);
  }
  std::thread Beside([&] {
    BesideId = GetCurrentThreadId();
    const TBytes Data = ServedData();
    for (int I = 0; !Stop; ++I) {
      if (Hold) {
        Held = true;
        while (Hold && !Stop) Sleep(10);
        Held = false;
        if (Stop) break;
      }
      // A long wait on a slow line, then a fast whole body, each time whole.
      const bool Slow = I % 2 == 0;
      TMemoryStream Body;
      try {
        Other.Get(LocalDownloadServer::Url(Slow ? L"slow.bin" : L"diger/data.bin"), &Body);
        const bool Same = Slow ? Contents(Body) == TBytes(Data.begin(), Data.begin() + 2000) : Contents(Body) == Data;
        ++(Same ? Whole : Broken);
        if (!Same && FirstBreak.empty()) FirstBreak = "a body not whole";
      } catch (const Exception& E) {
        if (FirstBreak.empty()) FirstBreak = UTF8Encode(E.Message());
        ++Broken;
      } catch (...) {
        ++Broken;
      }
    }
  });
  struct TJoin {
    std::atomic<bool>& Stop;
    std::thread& Thread;
    ~TJoin() {
      Stop = true;
      if (Thread.joinable()) Thread.join();
    }
  } JoinBeside{Stop, Beside};  // also when a check below ends the test early
  // The silent proxy, for a client of its own: a session takes the system's proxy when it is made.
  const SOCKET Silent = TOtherConnections::ListenOnLoopback();
  u_long NoWait = 1;
  ioctlsocket(Silent, FIONBIO, &NoWait);
  TNetHTTPClient ViaSilent(nullptr);
  ViaSilent.SetResponseTimeout(100000);
  ViaSilent.SetConnectionTimeout(100000);
  // The threads new since the start, but for the other client's own.
  auto Stayed = [&] {
    std::vector<DWORD> New;
    for (DWORD Id : Threads())
      if (!ThreadsBefore.count(Id) && Id != BesideId) New.push_back(Id);
    return New;
  };

  const struct {
    const wchar_t* RemotePath;  // none: through the silent proxy
    const char* What;
    bool OwnError;  // the caller's event raises instead of aborting
  } Cases[] = {
      {L"abort-mute.bin", "no answer, aborted", false},
      {L"abort-stall.bin", "1000 bytes and nothing more, aborted", false},
      {L"abort-stall.bin", "1000 bytes and nothing more, the caller's error", true},
      {nullptr, "a proxy that takes the connection and answers nothing, aborted", false},
      {nullptr, "a proxy that takes the connection and answers nothing, the caller's error", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TNetHTTPClient* Getter = Client.get();
    if (!C.RemotePath) {
      Getter = &ViaSilent;
      String Proxy = L"127.0.0.1:" + IntToStr(Integer(ntohs(TOtherConnections::LocalEnd(Silent).sin_port)));
      WINHTTP_PROXY_INFO Info{};
      Info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      Info.lpszProxy = Proxy.data();
      ASSERT_TRUE(WinHttpSetDefaultProxyConfiguration(&Info));
    }
    const String Closed = String(L"CLOSED ") + (C.RemotePath ? C.RemotePath : L"");
    auto ClosedCount = [&] {
      const std::vector<String> Log = LocalDownloadServer::Requests();
      return std::count(Log.begin(), Log.end(), Closed);
    };
    const auto ClosedBefore = ClosedCount();
    SOCKET Taken = INVALID_SOCKET;  // the silent proxy's end of the connection
    Integer Waited = 0;
    DWORD EndedAt = 0;
    Getter->SetOnReceiveData([&](TObject*, Int64, Int64 Count, bool& Abort) {
      if (C.RemotePath && std::wstring(C.RemotePath) == L"abort-stall.bin" && Count < 1000) return;
      if (!C.RemotePath && Taken == INVALID_SOCKET) {
        Taken = accept(Silent, nullptr, nullptr);
        if (Taken == INVALID_SOCKET) return;
      }
      // A few ticks into the wait for the headers, or for the body after its first 1000 bytes.
      if (++Waited < 5) return;
      EndedAt = GetTickCount();
      if (C.OwnError) throw Exception(L"the caller's own error");
      Abort = true;
    });
    const String Url = LocalDownloadServer::Url(C.RemotePath ? C.RemotePath : L"empty.bin");
    TMemoryStream Body;
    if (C.OwnError) {
      EXPECT_THROW(Getter->Get(Url, &Body), Exception);
    } else {
      EXPECT_THROW(Getter->Get(Url, &Body), EAbort);
    }
    const DWORD Took = GetTickCount() - EndedAt;
    if (!C.RemotePath) LocalDownloadServer::Prepare();  // the download server's proxy again
    ASSERT_NE(EndedAt, 0u);
    std::printf("  %s: Get returned %lu ms after the end\n", C.What, Took);
    EXPECT_LT(Took, 2000u);
    {
      Hold = true;
      ASSERT_TRUE(WaitUntil([&] { return Held.load(); }, 60000)) << "the other client did not come to a pause";
      const DWORD From = GetTickCount();
      EXPECT_TRUE(WaitUntil([&] { return Stayed().empty(); }, 15000)) << Stayed().size() << " new threads run on after Get";
      std::printf("  %s: the new threads gone %lu ms after the other client's pause\n", C.What, GetTickCount() - From);
      Hold = false;
    }
    if (C.RemotePath) {
      EXPECT_TRUE(WaitUntil([&] { return ClosedCount() > ClosedBefore; }, 20000)) << "the server still holds it";
    } else {
      ASSERT_NE(Taken, INVALID_SOCKET);
      u_long Wait = 0;
      ioctlsocket(Taken, FIONBIO, &Wait);
      EXPECT_TRUE(PeerCloses(Taken, 20000)) << "the proxy's connection is still open";
      closesocket(Taken);
    }
  }
  closesocket(Silent);
  Stop = true;
  Beside.join();
  EXPECT_EQ(Others.Alive(), Others.Count());
  EXPECT_GT(Whole, 0);
  EXPECT_EQ(Broken, 0) << FirstBreak;
  // And none of the other client's transfers once it is done.
  EXPECT_TRUE(WaitUntil([&] { return Stayed().empty(); }, 15000)) << Stayed().size() << " new threads stayed";
}

TEST_F(NetHTTPClientLocalServer, FailuresRaiseTheSystemsMessage) {
  // The proxy refuses every host but the vendor's.
  try {
    Client->Get(L"https://baska.example.com/");
    ADD_FAILURE() << "no error";
  } catch (const ENetHTTPClientException& E) {
    EXPECT_NE(E.ErrorCode, 0u);
    EXPECT_NE(E.Message().find(IntToStr(Integer(E.ErrorCode))), String::npos) << UTF8Encode(E.Message());
  }
  EXPECT_THROW(Client->Get(L"bozuk adres"), ENetHTTPClientException);
  EXPECT_THROW(Client->Get(L"ftp://127.0.0.1/x"), ENetHTTPClientException);
}

TEST_F(NetHTTPClientLocalServer, ATransferWithoutProgressFailsAfterItsTimeOut) {
  EXPECT_EQ(Client->GetResponseTimeout(), 30000);
  EXPECT_EQ(Client->GetConnectionTimeout(), 30000);
  Client->SetResponseTimeout(1000);
  const struct {
    const wchar_t* RemotePath;
    const char* What;
  } Cases[] = {
      {L"stall.bin", "1000 bytes, then nothing"},
      {L"drip.bin", "a byte every 5 seconds"},
      {L"mute.bin", "no answer at all"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TMemoryStream Body;
    const DWORD Start = GetTickCount();
    try {
      Client->Get(LocalDownloadServer::Url(C.RemotePath), &Body);
      ADD_FAILURE() << "a transfer that stopped was taken for a whole download";
    } catch (const ENetHTTPClientException& E) {
      EXPECT_EQ(E.ErrorCode, 12002u);  // ERROR_WINHTTP_TIMEOUT
      EXPECT_NE(E.Message().find(L"no data for 1 s"), String::npos) << UTF8Encode(E.Message());
    }
    // The client's wait, not the server's patience (two minutes), ended it.
    EXPECT_LT(GetTickCount() - Start, 20000u);
    EXPECT_LE(Body.GetSize(), 1000);
  }
}

// On a slow line (about 1 KB a second) the caller hears from the transfer every tick (0.1 s), not
// once per block read: a caller on the user-interface thread keeps its window answering from the
// event. The bound on the widest gap leaves room for a busy machine; a read of a whole block would
// leave one gap as long as the transfer.
TEST_F(NetHTTPClientLocalServer, TheEventComesEveryTickOnASlowLine) {
  std::vector<DWORD> Times;
  Client->SetOnReceiveData([&](TObject*, Int64, Int64, bool&) { Times.push_back(GetTickCount()); });
  TMemoryStream Body;
  const DWORD Start = GetTickCount();
  IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(L"slow.bin"), &Body);
  Times.push_back(GetTickCount());
  const TBytes Served = ServedData();
  EXPECT_TRUE(Contents(Body) == TBytes(Served.begin(), Served.begin() + 2000));
  const DWORD Took = Times.back() - Start;
  ASSERT_GE(Took, 1500u) << "the line was not slow";
  DWORD Widest = Times.front() - Start;
  for (size_t I = 1; I < Times.size(); ++I) Widest = std::max(Widest, Times[I] - Times[I - 1]);
  EXPECT_LE(Widest, 1000u) << Times.size() << " events in " << Took << " ms";
  EXPECT_GE(Times.size(), size_t(Took / 300)) << "in " << Took << " ms";
}

TEST_F(NetHTTPClientLocalServer, BytesPastTheAnnouncedLengthAreNotTaken) {
  // The server announces the file's length and sends 100 bytes more: the body is the file, never
  // more (WinHTTP stops at the length; the client refuses a body that runs past it as well).
  TMemoryStream Body;
  IHTTPResponsePtr R = Client->Get(LocalDownloadServer::Url(L"extra.bin"), &Body);
  EXPECT_EQ(R->GetContentLength(), Int64(ServedData().size()));
  EXPECT_TRUE(Contents(Body) == ServedData());
}

}  // namespace
