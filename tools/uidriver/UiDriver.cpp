#include "UiDriver.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <stdexcept>
#include <utility>

namespace UiDriver {

namespace {

struct TSegment {
  std::wstring Class;  // "*" for any
  std::wstring Text;
  bool HasText = false;
  int Index = 0;
};

std::vector<TSegment> Parse(const std::wstring& Selector) {
  std::vector<TSegment> Result;
  const std::wstring Separator = L" > ";
  size_t Start = 0;
  while (true) {
    size_t End = Selector.find(Separator, Start);
    std::wstring Part = Selector.substr(Start, End == std::wstring::npos ? std::wstring::npos : End - Start);
    TSegment S;
    size_t Hash = Part.rfind(L'#');
    // "#32770" is a class name: an index needs something before its "#". Nine digits at most, so
    // that it fits an int.
    if (Hash != std::wstring::npos && Hash > 0 && Hash + 1 < Part.size() && Part.size() - Hash <= 10 &&
        Part.find_first_not_of(L"0123456789", Hash + 1) == std::wstring::npos) {
      S.Index = std::stoi(Part.substr(Hash + 1));
      Part.erase(Hash);
    }
    size_t Colon = Part.find(L':');
    if (Colon != std::wstring::npos) {
      S.Text = Part.substr(Colon + 1);
      S.HasText = true;
      Part.erase(Colon);
    }
    S.Class = Part;
    Result.push_back(S);
    if (End == std::wstring::npos) break;
    Start = End + Separator.size();
  }
  return Result;
}

bool Matches(HWND Window, const TSegment& S) {
  if (S.Class != L"*" && ClassOf(Window) != S.Class) return false;
  return !S.HasText || Text(Window) == S.Text;
}

// Depth-first through the descendants of Parent; Count counts the matches met so far.
HWND FindBelow(HWND Parent, const TSegment& S, int& Count) {
  for (HWND C = GetWindow(Parent, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
    if (Matches(C, S) && Count++ == S.Index) return C;
    if (HWND Found = FindBelow(C, S, Count)) return Found;
  }
  return nullptr;
}

struct TTopSearch {
  const TSegment* Segment;
  DWORD ProcessId;
  int Count = 0;
  HWND Found = nullptr;
};

BOOL CALLBACK TopWindow(HWND Window, LPARAM Param) {
  auto* S = reinterpret_cast<TTopSearch*>(Param);
  if (S->ProcessId) {
    DWORD Owner = 0;
    GetWindowThreadProcessId(Window, &Owner);
    if (Owner != S->ProcessId) return TRUE;
  }
  if (!Matches(Window, *S->Segment) || S->Count++ != S->Segment->Index) return TRUE;
  S->Found = Window;
  return FALSE;
}

// Memory in the window's process for the messages whose answer comes through a pointer, which
// the system copies across processes for none but its own old messages.
class TRemoteBuffer {
 public:
  TRemoteBuffer(HWND Window, size_t Size) : FSize(Size) {
    DWORD Id = 0;
    GetWindowThreadProcessId(Window, &Id);
    FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Id);
    if (FProcess) FAddress = VirtualAllocEx(FProcess, nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~TRemoteBuffer() {
    if (FAddress) VirtualFreeEx(FProcess, FAddress, 0, MEM_RELEASE);
    if (FProcess) CloseHandle(FProcess);
  }
  TRemoteBuffer(const TRemoteBuffer&) = delete;
  TRemoteBuffer& operator=(const TRemoteBuffer&) = delete;
  void* Address() const { return FAddress; }
  bool Write(const void* From, size_t Size) const {
    SIZE_T Done = 0;
    return FAddress && Size <= FSize && WriteProcessMemory(FProcess, FAddress, From, Size, &Done) && Done == Size;
  }
  bool Read(void* Into) const {
    SIZE_T Done = 0;
    return FAddress && ReadProcessMemory(FProcess, FAddress, Into, FSize, &Done) && Done == FSize;
  }

 private:
  HANDLE FProcess = nullptr;
  void* FAddress = nullptr;
  size_t FSize;
};

// A window's class and text, as a selector's segment names it.
std::wstring Describe(HWND Window) {
  std::wstring T = Text(Window);
  return ClassOf(Window) + (T.empty() ? L"" : L":" + T);
}

// Handles the messages of the caller's own thread, which a window of its own needs to act on what
// was posted to it.
void HandleOwnMessages() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
}

// A window of the caller that receives the texts a form sends back (ShownTexts).
class TReplyWindow {
 public:
  TReplyWindow(UINT Tag, HWND From) : FTag(Tag), FFrom(From) {
    static const ATOM Class = [] {
      WNDCLASSW C{};
      C.lpfnWndProc = &Proc;
      C.hInstance = GetModuleHandleW(nullptr);
      C.lpszClassName = L"UiDriverReply";
      return RegisterClassW(&C);
    }();
    if (Class) FHandle = CreateWindowExW(0, MAKEINTATOM(Class), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (FHandle) SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TReplyWindow() {
    if (FHandle) DestroyWindow(FHandle);
  }
  TReplyWindow(const TReplyWindow&) = delete;
  TReplyWindow& operator=(const TReplyWindow&) = delete;
  HWND Handle() const { return FHandle; }
  std::vector<std::wstring> Texts;

 private:
  static LRESULT CALLBACK Proc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    auto* Self = reinterpret_cast<TReplyWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (Message != WM_COPYDATA || !Self) return DefWindowProcW(Window, Message, WParam, LParam);
    const auto* Data = reinterpret_cast<const COPYDATASTRUCT*>(LParam);
    // Only the form asked answers; each text ends with a null character.
    if (reinterpret_cast<HWND>(WParam) != Self->FFrom || Data->dwData != Self->FTag) return FALSE;
    const auto* Chars = static_cast<const wchar_t*>(Data->lpData);
    const size_t Count = Data->cbData / sizeof(wchar_t);
    Self->Texts.clear();
    for (size_t Start = 0, End; Start < Count; Start = End + 1) {
      End = std::find(Chars + Start, Chars + Count, L'\0') - Chars;
      Self->Texts.emplace_back(Chars + Start, End - Start);
    }
    return TRUE;
  }
  UINT FTag;
  HWND FFrom;
  HWND FHandle = nullptr;
};

void PostKey(HWND Window, UINT Down, UINT Up, WORD VirtualKey) {
  UINT Scan = MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC);
  PostMessageW(Window, Down, VirtualKey, LPARAM(1 | (Scan << 16)));
  PostMessageW(Window, Up, VirtualKey, LPARAM(1 | (Scan << 16) | (1u << 30) | (1u << 31)));
}

}  // namespace

HWND Find(const std::wstring& Selector, DWORD ProcessId) {
  std::vector<TSegment> Segments = Parse(Selector);
  TTopSearch Top{&Segments[0], ProcessId};
  EnumWindows(&TopWindow, reinterpret_cast<LPARAM>(&Top));
  HWND Current = Top.Found;
  for (size_t I = 1; Current && I < Segments.size(); ++I) {
    int Count = 0;
    Current = FindBelow(Current, Segments[I], Count);
  }
  return Current;
}

HWND WaitFor(const std::wstring& Selector, DWORD ProcessId, DWORD TimeoutMs) {
  DWORD Start = GetTickCount();
  while (true) {
    HWND W = Find(Selector, ProcessId);
    if (W && Visible(W)) return W;
    if (GetTickCount() - Start >= TimeoutMs) return nullptr;
    Sleep(10);
  }
}

bool WaitGone(HWND Window, DWORD TimeoutMs) {
  DWORD Start = GetTickCount();
  while (IsWindow(Window) && Visible(Window)) {
    if (GetTickCount() - Start >= TimeoutMs) return false;
    Sleep(10);
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& Done, DWORD TimeoutMs) {
  DWORD Start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - Start >= TimeoutMs) return false;
    Sleep(10);
  }
  return true;
}

std::wstring ClassOf(HWND Window) {
  wchar_t Name[256] = {};
  int N = GetClassNameW(Window, Name, 256);
  return std::wstring(Name, size_t(N > 0 ? N : 0));
}

std::wstring Text(HWND Window) {
  // WM_GETTEXT is copied across processes by the system; a hung window gives up after a while.
  DWORD_PTR Length = 0;
  if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length)) return L"";
  std::wstring Result(size_t(Length) + 1, L'\0');
  DWORD_PTR Got = 0;
  if (!SendMessageTimeoutW(Window, WM_GETTEXT, WPARAM(Result.size()), reinterpret_cast<LPARAM>(Result.data()),
                           SMTO_ABORTIFHUNG, 5000, &Got))
    return L"";
  Result.resize(size_t(Got));
  return Result;
}

bool Enabled(HWND Window) { return IsWindowEnabled(Window) != FALSE; }

bool Visible(HWND Window) { return IsWindowVisible(Window) != FALSE; }

int Checked(HWND Window) { return int(SendMessageW(Window, BM_GETCHECK, 0, 0)); }

std::wstring StatusPanel(HWND StatusBar, int Panel) {
  LRESULT Info = SendMessageW(StatusBar, SB_GETTEXTLENGTHW, WPARAM(Panel), 0);
  size_t Length = LOWORD(Info);
  std::wstring Result(Length + 1, L'\0');
  TRemoteBuffer Buffer(StatusBar, Result.size() * sizeof(wchar_t));
  if (!Buffer.Address()) return L"";
  SendMessageW(StatusBar, SB_GETTEXTW, WPARAM(Panel), reinterpret_cast<LPARAM>(Buffer.Address()));
  if (!Buffer.Read(Result.data())) return L"";
  Result.resize(wcsnlen(Result.c_str(), Length));
  // One or two leading tabs centre or right-align the text; they are not shown.
  Result.erase(0, Result.find_first_not_of(L'\t') == std::wstring::npos ? Result.size() : Result.find_first_not_of(L'\t'));
  return Result;
}

std::vector<std::wstring> Texts(HWND Window) {
  std::vector<std::wstring> Result;
  struct TCollect {
    static void Below(HWND Parent, std::vector<std::wstring>& Into) {
      for (HWND C = GetWindow(Parent, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
        std::wstring T = Text(C);
        if (!T.empty()) Into.push_back(T);
        Below(C, Into);
      }
    }
  };
  TCollect::Below(Window, Result);
  return Result;
}

std::vector<std::wstring> ShownTexts(HWND Form) {
  // The name of ShownTextsMessage in framework/forms/Form.h.
  static const UINT Ask = RegisterWindowMessageW(L"QalShownTexts");
  TReplyWindow Reply(Ask, Form);
  DWORD_PTR Answered = 0;
  // The form sends the texts back while this call waits, which handles what comes to this thread.
  // (A program that has just come back from a long step might be taken for hung: none is.)
  if (!Ask || !Reply.Handle() ||
      !SendMessageTimeoutW(Form, Ask, reinterpret_cast<WPARAM>(Reply.Handle()), 0, SMTO_NORMAL, 5000, &Answered) ||
      !Answered)
    return {};
  return Reply.Texts;
}

RECT ScreenRect(HWND Window) {
  RECT R{};
  GetWindowRect(Window, &R);
  return R;
}

std::wstring Unusable(HWND Window) {
  if (!IsWindow(Window)) return L"gone";
  if (!Visible(Window)) return L"hidden";
  if (!Enabled(Window)) return L"disabled";
  for (HWND W = GetAncestor(Window, GA_PARENT); W && W != GetDesktopWindow(); W = GetAncestor(W, GA_PARENT)) {
    if (Enabled(W)) continue;
    std::wstring Why = L"in the disabled window " + Describe(W);
    // A form is disabled while a modal box of its thread is up: that box is named.
    struct TSearch {
      DWORD Thread;
      HWND Disabled;
      HWND Box = nullptr;
    } Search{GetWindowThreadProcessId(W, nullptr), GetAncestor(W, GA_ROOT)};
    EnumWindows(
        [](HWND Top, LPARAM Param) -> BOOL {
          auto* S = reinterpret_cast<TSearch*>(Param);
          if (Top == S->Disabled || GetWindowThreadProcessId(Top, nullptr) != S->Thread || !IsWindowVisible(Top) ||
              !IsWindowEnabled(Top))
            return TRUE;
          S->Box = Top;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&Search));
    return Search.Box ? Why + L" under " + Describe(Search.Box) : Why;
  }
  return L"";
}

bool Click(HWND Window) {
  if (!Unusable(Window).empty()) return false;
  PostMessageW(Window, BM_CLICK, 0, 0);
  return true;
}

bool Type(HWND Window, const std::wstring& Text, DWORD TimeoutMs) {
  if (!Unusable(Window).empty()) return false;
  const DWORD Thread = GetWindowThreadProcessId(Window, nullptr);
  auto Focused = [&] {
    GUITHREADINFO Info{};
    Info.cbSize = sizeof(Info);
    return GetGUIThreadInfo(Thread, &Info) && Info.hwndFocus == Window;
  };
  if (!Focused()) {
    // As a user gives a field the focus: a click into it, in the middle (the edge of an edit may
    // hold its buttons or its picture, which take no focus).
    RECT R{};
    GetClientRect(Window, &R);
    const LPARAM At = MAKELPARAM((R.left + R.right) / 2, (R.top + R.bottom) / 2);
    PostMessageW(Window, WM_LBUTTONDOWN, MK_LBUTTON, At);
    PostMessageW(Window, WM_LBUTTONUP, 0, At);
    const bool Own = Thread == GetCurrentThreadId();
    if (!WaitUntil(
            [&] {
              if (Own) HandleOwnMessages();
              return Focused();
            },
            TimeoutMs))
      return false;
  }
  // Each character as a key whose character an input method gives: the key goes down (as
  // VK_PROCESSKEY, which the program's TranslateMessage leaves to the input method), the character
  // comes, the key goes up; whatever the keyboard layout, and all in the program's queue in order,
  // before anything the driver posts next. (A key that TranslateMessage turned into the character
  // would put it behind what is posted meanwhile: a key typed after the text would come first.)
  for (wchar_t C : Text) {
    PostMessageW(Window, WM_KEYDOWN, VK_PROCESSKEY, 1);
    PostMessageW(Window, WM_CHAR, WPARAM(C), 1);
    PostMessageW(Window, WM_KEYUP, VK_PROCESSKEY, LPARAM(0xC0000001));
  }
  return true;
}

bool Key(HWND Window, WORD VirtualKey) {
  if (!Unusable(Window).empty()) return false;
  PostKey(Window, WM_KEYDOWN, WM_KEYUP, VirtualKey);
  return true;
}

void AltF4(HWND Window) { PostMessageW(Window, WM_SYSCOMMAND, SC_CLOSE, 0); }

namespace {

HTREEITEM TreeNext(HWND Tree, HTREEITEM Item, UINT Relation) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(Tree, TVM_GETNEXTITEM, Relation, reinterpret_cast<LPARAM>(Item)));
}

// The item's text, read through memory of the tree's process: the item structure, then the text.
std::wstring TreeItemText(HWND Tree, HTREEITEM Item) {
  constexpr size_t Chars = 260;
  TRemoteBuffer Buffer(Tree, sizeof(TVITEMW) + Chars * sizeof(wchar_t));
  if (!Buffer.Address()) return L"";
  auto* Remote = static_cast<char*>(Buffer.Address());
  std::vector<char> Local(sizeof(TVITEMW) + Chars * sizeof(wchar_t));
  TVITEMW Query{};
  Query.mask = TVIF_TEXT | TVIF_HANDLE;
  Query.hItem = Item;
  Query.pszText = reinterpret_cast<wchar_t*>(Remote + sizeof(TVITEMW));
  Query.cchTextMax = int(Chars);
  if (!Buffer.Write(&Query, sizeof(Query))) return L"";
  if (!SendMessageW(Tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(Remote)) || !Buffer.Read(Local.data())) return L"";
  const auto* Text = reinterpret_cast<const wchar_t*>(Local.data() + sizeof(TVITEMW));
  return std::wstring(Text, wcsnlen(Text, Chars));
}

// An item's text names it; so does a drive's letter ("C:") the drive's item, whose text is its
// label followed by "(C:)" (a blank before it when there is no label).
bool NamesTreeItem(const std::wstring& Name, const std::wstring& Text) {
  if (Text == Name) return true;
  const std::wstring Drive = L"(" + Name + L")";
  return Name.size() == 2 && Name[1] == L':' && Text.size() >= Drive.size() &&
         Text.compare(Text.size() - Drive.size(), Drive.size(), Drive) == 0;
}

// The first of the siblings from First on that Name names; null when none is.
HTREEITEM TreeItemNamed(HWND Tree, HTREEITEM First, const std::wstring& Name, std::vector<std::wstring>& Seen) {
  Seen.clear();
  for (HTREEITEM Item = First; Item; Item = TreeNext(Tree, Item, TVGN_NEXT)) {
    std::wstring Text = TreeItemText(Tree, Item);
    if (NamesTreeItem(Name, Text)) return Item;
    Seen.push_back(std::move(Text));
  }
  return nullptr;
}

}  // namespace

bool SelectTreeItem(HWND Tree, const std::wstring& Path, std::vector<std::wstring>& Choices, DWORD TimeoutMs) {
  Choices.clear();
  // Tree-view messages mean other things to other windows.
  if (ClassOf(Tree) != WC_TREEVIEWW) return false;
  std::vector<std::wstring> Names;
  for (size_t Start = 0;;) {
    size_t End = Path.find(L'\\', Start);
    Names.push_back(Path.substr(Start, End == std::wstring::npos ? std::wstring::npos : End - Start));
    if (End == std::wstring::npos) break;
    Start = End + 1;
  }
  // Each look walks again from the root: a tree that refills itself meanwhile (a folder made or
  // removed elsewhere) drops the items found before, and one it closed again is opened again.
  HTREEITEM Item = nullptr;
  for (size_t Depth = 0; Depth < Names.size(); ++Depth) {
    // A tree that fills an item when it opens adds the children a moment after the key.
    WaitUntil(
        [&] {
          HTREEITEM Parent = nullptr;
          for (size_t Level = 0; Level <= Depth; ++Level) {
            Item = TreeItemNamed(Tree, Parent ? TreeNext(Tree, Parent, TVGN_CHILD) : TreeNext(Tree, nullptr, TVGN_ROOT),
                                 Names[Level], Choices);
            if (!Item) {
              if (Parent && !(SendMessageW(Tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(Parent), TVIS_EXPANDED) &
                              TVIS_EXPANDED)) {
                SendMessageW(Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Parent));
                Key(Tree, VK_ADD);
              }
              return false;
            }
            Parent = Item;
          }
          return true;
        },
        TimeoutMs);
    if (!Item) return false;
    SendMessageW(Tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Item));
    if (Depth + 1 < Names.size()) Key(Tree, VK_ADD);
  }
  Choices.clear();
  return true;
}

std::vector<std::wstring> Answer(const std::wstring& BoxSelector, const std::wstring& ButtonText, DWORD ProcessId,
                                 DWORD TimeoutMs) {
  DWORD Start = GetTickCount();
  while (true) {
    HWND Box = Find(BoxSelector, ProcessId);
    HWND Button = Box && Visible(Box) ? Find(BoxSelector + L" > *:" + ButtonText, ProcessId) : nullptr;
    if (Button && Enabled(Button)) {
      // Read before the press: the box is gone soon after.
      std::vector<std::wstring> Result{Text(Box)};
      for (std::wstring& T : ShownTexts(Box)) Result.push_back(std::move(T));
      for (std::wstring& T : Texts(Box)) Result.push_back(std::move(T));
      if (Click(Button)) return Result;
    }
    if (GetTickCount() - Start >= TimeoutMs) return {};
    Sleep(10);
  }
}

bool CaptureToBmp(HWND Window, const std::wstring& FileName) {
  RECT R = ScreenRect(Window);
  int W = R.right - R.left, H = R.bottom - R.top;
  if (W <= 0 || H <= 0) return false;
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  BITMAPINFOHEADER Header{};
  Header.biSize = sizeof(Header);
  Header.biWidth = W;
  Header.biHeight = H;  // bottom-up, as a BMP file stores it
  Header.biPlanes = 1;
  Header.biBitCount = 24;
  Header.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(Screen, reinterpret_cast<BITMAPINFO*>(&Header), DIB_RGB_COLORS, &Bits, nullptr, 0);
  bool Done = false;
  if (Bitmap) {
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    Done = BitBlt(Memory, 0, 0, W, H, Screen, R.left, R.top, SRCCOPY) != FALSE;
    SelectObject(Memory, Old);
    GdiFlush();
  }
  if (Done) {
    DWORD Stride = DWORD((W * 3 + 3) & ~3);
    Header.biSizeImage = Stride * DWORD(H);
    BITMAPFILEHEADER File{};
    File.bfType = 0x4D42;
    File.bfOffBits = sizeof(File) + sizeof(Header);
    File.bfSize = File.bfOffBits + Header.biSizeImage;
    HANDLE Out = CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Done = Out != INVALID_HANDLE_VALUE;
    if (Done) {
      DWORD N = 0;
      Done = WriteFile(Out, &File, sizeof(File), &N, nullptr) && WriteFile(Out, &Header, sizeof(Header), &N, nullptr) &&
             WriteFile(Out, Bits, Header.biSizeImage, &N, nullptr);
      CloseHandle(Out);
    }
  }
  if (Bitmap) DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  return Done;
}

// ---- Programs -----------------------------------------------------------------------------------

std::vector<DWORD> ProcessesNamed(const std::wstring& ExeName) {
  std::vector<DWORD> Ids;
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return Ids;
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof(Entry);
  for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry))
    if (_wcsicmp(Entry.szExeFile, ExeName.c_str()) == 0) Ids.push_back(Entry.th32ProcessID);
  CloseHandle(Snapshot);
  return Ids;
}

TProgram::TProgram(TProgram&& Other) noexcept
    : FProcess(std::exchange(Other.FProcess, nullptr)), FId(std::exchange(Other.FId, 0)) {}

TProgram& TProgram::operator=(TProgram&& Other) noexcept {
  if (this != &Other) {
    if (FProcess) CloseHandle(FProcess);
    FProcess = std::exchange(Other.FProcess, nullptr);
    FId = std::exchange(Other.FId, 0);
  }
  return *this;
}

TProgram::~TProgram() {
  if (FProcess) CloseHandle(FProcess);
}

TProgram TProgram::Start(const std::wstring& Exe, const std::wstring& Arguments, const std::wstring& Folder,
                         const std::vector<std::wstring>& Environment) {
  std::wstring CommandLine = L"\"" + Exe + L"\"";
  if (!Arguments.empty()) CommandLine += L" " + Arguments;
  // The driver's environment with the additions; a variable named again takes the new value.
  std::vector<std::wstring> Variables;
  if (wchar_t* Block = GetEnvironmentStringsW()) {
    for (wchar_t* P = Block; *P; P += wcslen(P) + 1) Variables.emplace_back(P);
    FreeEnvironmentStringsW(Block);
  }
  auto NameOf = [](const std::wstring& V) {
    std::wstring N = V.substr(0, V.find(L'=', 1));
    for (wchar_t& C : N) C = wchar_t(std::towupper(C));
    return N;
  };
  for (const std::wstring& Added : Environment) {
    std::erase_if(Variables, [&](const std::wstring& V) { return NameOf(V) == NameOf(Added); });
    Variables.push_back(Added);
  }
  std::wstring Block;
  for (const std::wstring& V : Variables) Block += V + L'\0';
  Block += L'\0';

  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  // No standard handles: a program left running must not hold the driver's output open.
  Startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(Exe.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      Block.data(), Folder.empty() ? nullptr : Folder.c_str(), &Startup, &Info))
    throw std::runtime_error("cannot start the program (error " + std::to_string(GetLastError()) + ")");
  CloseHandle(Info.hThread);
  TProgram P;
  P.FProcess = Info.hProcess;
  P.FId = Info.dwProcessId;
  return P;
}

bool TProgram::WaitIdle(DWORD TimeoutMs) const { return WaitForInputIdle(FProcess, TimeoutMs) == 0; }

bool TProgram::WaitExit(DWORD TimeoutMs) const { return WaitForSingleObject(FProcess, TimeoutMs) == WAIT_OBJECT_0; }

bool TProgram::Running() const { return FProcess && WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT; }

DWORD TProgram::ExitCode() const {
  DWORD Code = 0;
  GetExitCodeProcess(FProcess, &Code);
  return Code;
}

void TProgram::Kill() {
  if (Running()) {
    TerminateProcess(FProcess, 1);
    WaitForSingleObject(FProcess, 5000);
  }
}

}  // namespace UiDriver
