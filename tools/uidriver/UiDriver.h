#pragma once
// Drives the windows of a running program through window messages, as an operator would: finds a
// window by its class and text, reads texts and states, clicks, types, presses keys and answers
// boxes. It works across processes (under Wine, between programs of one prefix) and needs nothing
// of the driven program. The wizard's tests and benchmarks use it; `uidrive.exe` offers the same
// on the command line (docs/uidriver.md).

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace UiDriver {

// A selector names one window: segments joined by " > ", from a top-level window down through its
// descendants. A segment is `Class`, `Class:Text` or either followed by `#N`, the N-th match
// counted from 0 in depth-first order; `*` matches any class; the text is the whole window text.
//   "TfrmQalMain > TRadioGroup:Kurulum Tipi > TGroupButton: &Güncelleme"
//   "#32770 > Button:OK"
// A first segment matches top-level windows only, of ProcessId when it is not 0.
HWND Find(const std::wstring& Selector, DWORD ProcessId = 0);
// Find, tried again until the window exists and is visible; null after TimeoutMs.
HWND WaitFor(const std::wstring& Selector, DWORD ProcessId = 0, DWORD TimeoutMs = 10000);
// True once Window is gone or hidden, false after TimeoutMs.
bool WaitGone(HWND Window, DWORD TimeoutMs = 10000);
// True once Done answers true, false after TimeoutMs.
bool WaitUntil(const std::function<bool()>& Done, DWORD TimeoutMs = 10000);

// Reading.
std::wstring ClassOf(HWND Window);
std::wstring Text(HWND Window);
bool Enabled(HWND Window);
// Visible on its own and through every parent.
bool Visible(HWND Window);
// A check box's or radio button's state: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
int Checked(HWND Window);
// The text of panel Panel of a status bar as shown (without the tabs that align it); empty for a
// panel it does not have.
std::wstring StatusPanel(HWND StatusBar, int Panel);
// The texts of Window's windowed descendants in depth-first order (a system message box's
// message is among them).
std::vector<std::wstring> Texts(HWND Window);
// The texts that the windowless controls of a form of the framework show (the labels that hold a
// message dialog's message, drawn by the form): the form answers them itself (ShownTextsMessage in
// framework/forms/Form.h). Empty for other windows.
std::vector<std::wstring> ShownTexts(HWND Form);
// The window's rectangle on the screen.
RECT ScreenRect(HWND Window);

// Acting, as a user can: only on a window that is shown and enabled, within windows that are
// enabled (a form that a modal box disables takes no click). Everything is posted, so that a
// handler which opens a modal box does not hold the driver.
// Why a user could not act on Window ("disabled", "hidden", "in the disabled window CLASS:TEXT,
// under CLASS:TEXT"); empty when they can.
std::wstring Unusable(HWND Window);
// Presses a button, check box or radio button; false when a user could not.
bool Click(HWND Window);
// Types Text into the window as a keyboard does: gives it the focus first when it has not (a click
// in its middle: the text goes where the field then puts the caret, after a short text, in place
// of one the field selects on entry), waits up to TimeoutMs until it has, then sends each
// character as a key press whose character an input method gives (key down, the character, key
// up), in order with what is posted next. False when a user could not, or the window did not take
// the focus.
bool Type(HWND Window, const std::wstring& Text, DWORD TimeoutMs = 10000);
// Presses and releases one key (VK_F2, VK_RETURN, VK_ESCAPE...) in the window; false when a user
// could not.
bool Key(HWND Window, WORD VirtualKey);
// Alt+F4: the system menu's Close.
void AltF4(HWND Window);
// Selects the item of a tree view (the system's folder browser's, for one) named by Path: the
// texts of the items from a top-level one down, joined by "\" ("Desktop\My Computer\C:\Zelkor
// 6.0"); a drive's item, whose text is "LABEL (C:)", is also named by its letter. Each item on
// the way is expanded as the "+" key does, so that a tree that fills an item when it opens shows
// its children. False when an item of the path is not there within TimeoutMs (Choices then gets
// the texts of the items where it was looked for) or Tree is no tree view.
bool SelectTreeItem(HWND Tree, const std::wstring& Path, std::vector<std::wstring>& Choices, DWORD TimeoutMs = 10000);
// Waits for a top-level box of ProcessId matching BoxSelector ("#32770", "TMessageForm"...),
// presses its button whose text is ButtonText, and answers the box's texts: its caption, the texts
// of its windowless labels (a message dialog's message), then its windows' texts (a system box's
// message, the buttons); empty when no such box came within TimeoutMs.
std::vector<std::wstring> Answer(const std::wstring& BoxSelector, const std::wstring& ButtonText, DWORD ProcessId,
                                 DWORD TimeoutMs = 10000);

// The window's pixels as they are on the screen (needs a real screen), as a 24-bit BMP file.
bool CaptureToBmp(HWND Window, const std::wstring& FileName);

// The process ids of the running programs whose file name is ExeName (case ignored, "Qal.exe"):
// under Wine, those of the driver's prefix.
std::vector<DWORD> ProcessesNamed(const std::wstring& ExeName);

// A program started for driving; the process handle is closed when it is destroyed (the process
// goes on running).
class TProgram {
 public:
  TProgram() = default;
  TProgram(TProgram&& Other) noexcept;
  TProgram& operator=(TProgram&& Other) noexcept;
  ~TProgram();

  // Starts Exe with Arguments (the command line after the program's name) in Folder (empty: the
  // driver's own), with Environment ("NAME=VALUE" each) added to the driver's environment.
  // Raises std::runtime_error when the program cannot start.
  static TProgram Start(const std::wstring& Exe, const std::wstring& Arguments = L"",
                        const std::wstring& Folder = L"", const std::vector<std::wstring>& Environment = {});

  DWORD Id() const { return FId; }
  HANDLE Handle() const { return FProcess; }
  // Until the program waits for input with nothing to do (WaitForInputIdle).
  bool WaitIdle(DWORD TimeoutMs = 10000) const;
  // Until the program ends; false when it still runs after TimeoutMs.
  bool WaitExit(DWORD TimeoutMs = 10000) const;
  bool Running() const;
  DWORD ExitCode() const;
  // Ends a program that is still running.
  void Kill();

 private:
  HANDLE FProcess = nullptr;
  DWORD FId = 0;
};

}  // namespace UiDriver
