// uidrive.exe: the UI driver on the command line (docs/uidriver.md).
//   uidrive [--pid N] [--timeout MS] COMMAND ARGS...     one action per run
//   uidrive serve                                         one action per line of standard input
// Prints what it read as UTF-8 lines; exits 0 on success, 1 when the window or box is not found or
// the action cannot be done, 2 on a wrong command line. Serving, each input line is a command line
// with its words separated by tabs, and each is answered by one line: the exit status, then a tab
// before each printed line, with backslash, tab, line feed and carriage return written \\ \t \n \r.

#include <cstdio>
#include <string>
#include <vector>

#include "UiDriver.h"

#include <commctrl.h>

namespace {

using TLines = std::vector<std::wstring>;

std::string Utf8(const std::wstring& Text) {
  int N = WideCharToMultiByte(CP_UTF8, 0, Text.c_str(), int(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string Bytes(size_t(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.c_str(), int(Text.size()), Bytes.data(), N, nullptr, nullptr);
  return Bytes;
}

void Write(const std::string& Bytes) {
  DWORD Written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Bytes.data(), DWORD(Bytes.size()), &Written, nullptr);
}

int Fail(TLines& Out, const std::wstring& Why) {
  Out.push_back(L"uidrive: " + Why);
  return 1;
}

int Usage(TLines& Out) {
  Out.push_back(L"usage: uidrive [--pid N] [--timeout MS] COMMAND ARGS...\n"
                L"       uidrive serve    (the same commands, one a line of standard input, words separated by tabs)\n"
                L"  start EXE [ARGS...]          start a program, print its process id\n"
                L"  wait SELECTOR                wait until the window is shown\n"
                L"  gone SELECTOR                wait until the window is gone or hidden\n"
                L"  text SELECTOR                print the window text\n"
                L"  state SELECTOR               print enabled|disabled visible|hidden checked|unchecked|grayed\n"
                L"  panel SELECTOR N             print panel N of a status bar\n"
                L"  click SELECTOR               press a button, check box or radio button\n"
                L"  type SELECTOR TEXT           focus the field and type TEXT into it as a keyboard does\n"
                L"  key SELECTOR KEY             press a key: F1..F12, Enter, Escape, Tab, Space, Up, Down, Left,\n"
                L"                               Right, Home, End, Plus, Minus, or one letter/digit\n"
                L"  select SELECTOR PATH         select the item of a tree view by the texts of the items down to it,\n"
                L"                               joined by \\; on a miss, print the items where it was looked for\n"
                L"  close SELECTOR               Alt+F4\n"
                L"  answer BOX-SELECTOR BUTTON   wait for a box, press BUTTON, print the box's caption, message\n"
                L"                               and other texts\n"
                L"  capture SELECTOR FILE.bmp    save the window's pixels (needs a real screen)\n"
                L"  running EXE-NAME             print the ids of the programs named EXE-NAME; 1 when none runs");
  return 2;
}

WORD KeyCode(const std::wstring& Name) {
  if (Name.size() >= 2 && (Name[0] == L'F' || Name[0] == L'f')) {
    int N = _wtoi(Name.c_str() + 1);
    if (N >= 1 && N <= 12) return WORD(VK_F1 + N - 1);
  }
  if (Name == L"Enter") return VK_RETURN;
  if (Name == L"Escape") return VK_ESCAPE;
  if (Name == L"Tab") return VK_TAB;
  if (Name == L"Space") return VK_SPACE;
  // A tree view opens and closes an item on the keypad's + and -.
  const struct {
    const wchar_t* Name;
    WORD Code;
  } Named[] = {{L"Up", VK_UP},     {L"Down", VK_DOWN}, {L"Left", VK_LEFT},  {L"Right", VK_RIGHT},
               {L"Home", VK_HOME}, {L"End", VK_END},   {L"Plus", VK_ADD}, {L"Minus", VK_SUBTRACT}};
  for (const auto& K : Named)
    if (Name == K.Name) return K.Code;
  if (Name.size() == 1 && iswalnum(Name[0])) return WORD(towupper(Name[0]));
  return 0;
}

// A process id or a time in milliseconds: digits only, as a "-1" would otherwise wait for weeks.
bool Number(const std::wstring& Text, DWORD& Value) {
  if (Text.empty() || Text.size() > 9 || Text.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
  Value = DWORD(_wtoi(Text.c_str()));
  return true;
}

// One command; what it prints goes to Out, one entry a line.
int Run(TLines Args, TLines& Out) {
  DWORD Pid = 0, Timeout = 10000;
  while (Args.size() >= 2 && (Args[0] == L"--pid" || Args[0] == L"--timeout")) {
    if (!Number(Args[1], Args[0] == L"--pid" ? Pid : Timeout)) return Usage(Out);
    Args.erase(Args.begin(), Args.begin() + 2);
  }
  if (Args.empty()) return Usage(Out);
  const std::wstring Command = Args[0];
  auto Need = [&](size_t N) { return Args.size() == N + 1; };

  if (Command == L"start" && Args.size() >= 2) {
    std::wstring Rest;
    for (size_t I = 2; I < Args.size(); ++I) Rest += (I > 2 ? L" \"" : L"\"") + Args[I] + L"\"";
    try {
      UiDriver::TProgram P = UiDriver::TProgram::Start(Args[1], Rest);
      Out.push_back(std::to_wstring(P.Id()));
      return 0;
    } catch (const std::exception& E) {
      return Fail(Out, L"cannot start " + Args[1]);
    }
  }
  if (Command == L"answer" && Need(2)) {
    TLines Texts = UiDriver::Answer(Args[1], Args[2], Pid, Timeout);
    if (Texts.empty()) return Fail(Out, L"no box " + Args[1] + L" with " + Args[2]);
    Out.insert(Out.end(), Texts.begin(), Texts.end());
    return 0;
  }
  if (Command == L"running" && Need(1)) {
    std::vector<DWORD> Ids = UiDriver::ProcessesNamed(Args[1]);
    for (DWORD Id : Ids) Out.push_back(std::to_wstring(Id));
    return Ids.empty() ? 1 : 0;
  }
  if (Args.size() < 2) return Usage(Out);

  HWND W = UiDriver::WaitFor(Args[1], Pid, Command == L"gone" ? 0 : Timeout);
  if (Command == L"gone" && Need(1)) {
    if (!W) W = UiDriver::Find(Args[1], Pid);
    return !W || UiDriver::WaitGone(W, Timeout) ? 0 : Fail(Out, L"still shown: " + Args[1]);
  }
  if (!W) {
    // A hidden window can still be read.
    W = UiDriver::Find(Args[1], Pid);
    if (!W || Command == L"wait") return Fail(Out, L"no window " + Args[1]);
  }
  if (Command == L"wait" && Need(1)) return 0;
  if (Command == L"text" && Need(1)) {
    Out.push_back(UiDriver::Text(W));
    return 0;
  }
  if (Command == L"state" && Need(1)) {
    int C = UiDriver::Checked(W);
    Out.push_back(std::wstring(UiDriver::Enabled(W) ? L"enabled" : L"disabled") +
                  (UiDriver::Visible(W) ? L" visible" : L" hidden") +
                  (C == BST_CHECKED ? L" checked" : C == BST_INDETERMINATE ? L" grayed" : L" unchecked"));
    return 0;
  }
  if (Command == L"panel" && Need(2)) {
    Out.push_back(UiDriver::StatusPanel(W, _wtoi(Args[2].c_str())));
    return 0;
  }
  // What a user cannot do is refused, with the reason.
  auto Refused = [&](const wchar_t* Action) {
    const std::wstring Why = UiDriver::Unusable(W);
    return Fail(Out, std::wstring(L"cannot ") + Action + L" " + Args[1] + L": " +
                         (Why.empty() ? L"it does not take the focus" : L"it is " + Why));
  };
  if (Command == L"click" && Need(1)) return UiDriver::Click(W) ? 0 : Refused(L"click");
  if (Command == L"type" && Need(2)) return UiDriver::Type(W, Args[2], Timeout) ? 0 : Refused(L"type into");
  if (Command == L"key" && Need(2)) {
    WORD K = KeyCode(Args[2]);
    if (!K) return Usage(Out);
    return UiDriver::Key(W, K) ? 0 : Refused(L"press a key in");
  }
  if (Command == L"select" && Need(2)) {
    TLines Choices;
    if (UiDriver::ClassOf(W) != WC_TREEVIEWW) return Fail(Out, L"not a tree view: " + Args[1]);
    if (UiDriver::SelectTreeItem(W, Args[2], Choices, Timeout)) return 0;
    for (std::wstring& C : Choices) Out.push_back(std::move(C));
    return Fail(Out, L"no tree item " + Args[2]);
  }
  if (Command == L"close" && Need(1)) {
    UiDriver::AltF4(W);
    return 0;
  }
  if (Command == L"capture" && Need(2)) return UiDriver::CaptureToBmp(W, Args[2]) ? 0 : Fail(Out, L"cannot capture");
  return Usage(Out);
}

std::string Escaped(const std::string& Line) {
  std::string Result;
  for (char C : Line) {
    switch (C) {
      case '\\': Result += "\\\\"; break;
      case '\t': Result += "\\t"; break;
      case '\n': Result += "\\n"; break;
      case '\r': Result += "\\r"; break;
      default: Result += C;
    }
  }
  return Result;
}

void Answer(int Status, const TLines& Out) {
  std::string Reply = std::to_string(Status);
  for (const std::wstring& Line : Out) Reply += '\t' + Escaped(Utf8(Line));
  Write(Reply + '\n');
}

// Answers one input line.
void Serve(const std::string& Line) {
  TLines Out;
  int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Line.data(), int(Line.size()), nullptr, 0);
  if (N == 0 && !Line.empty()) {
    Out.push_back(L"uidrive: the line is not UTF-8");
    return Answer(2, Out);
  }
  std::wstring Text(size_t(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Line.data(), int(Line.size()), Text.data(), N);
  TLines Args;
  for (size_t Start = 0;;) {
    size_t Tab = Text.find(L'\t', Start);
    Args.push_back(Text.substr(Start, Tab == std::wstring::npos ? std::wstring::npos : Tab - Start));
    if (Tab == std::wstring::npos) break;
    Start = Tab + 1;
  }
  int Status = Run(std::move(Args), Out);
  Answer(Status, Out);
}

// Commands from standard input until it ends. Of a line longer than any command needs no more is
// kept than that, so that memory stays bounded whatever comes in; it is refused whole.
int ServeInput() {
  const size_t MaxLine = 64 * 1024;
  HANDLE In = GetStdHandle(STD_INPUT_HANDLE);
  std::string Line;
  bool Overlong = false;
  auto Finish = [&] {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Overlong) Answer(2, {L"uidrive: the line is longer than " + std::to_wstring(MaxLine) + L" bytes"});
    else Serve(Line);
    Line.clear();
    Overlong = false;
  };
  char Buffer[4096];
  DWORD Got = 0;
  while (ReadFile(In, Buffer, sizeof(Buffer), &Got, nullptr) && Got > 0) {
    for (DWORD I = 0; I < Got; ++I) {
      if (Buffer[I] == '\n') Finish();
      else if (Line.size() < MaxLine) Line += Buffer[I];
      else Overlong = true;
    }
  }
  // A last line without its line end is a command all the same.
  if (Overlong || !Line.empty()) Finish();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TLines Args(argv + 1, argv + argc);
  if (Args.size() == 1 && Args[0] == L"serve") return ServeInput();
  TLines Out;
  int Status = Run(std::move(Args), Out);
  for (const std::wstring& Line : Out) Write(Utf8(Line) + '\n');
  return Status;
}
