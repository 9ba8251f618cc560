// Times the paths that hostile or merely large input used to make slow: a form with megabytes of
// binary data converted to text, deeply nested values converted to text, memory streams filled
// in small writes, ini files with many sections, and pictures whose headers promise much.
// Prints one line per case: what, size, milliseconds. Then a key typed into a masked edit beside
// the same key typed into the plain edit, by mask length, in microseconds a key.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Forms.h"
#include "framework/GIFImg.h"
#include "framework/Graphics.h"
#include "framework/IniFiles.h"
#include "framework/Mask.h"
#include "framework/WinApi.h"
#include "tools/bench/BenchTiming.h"

namespace {

double Millis(const std::function<void()>& F) {
  auto T0 = std::chrono::steady_clock::now();
  F();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

void Fill(TMemoryStream& M, const std::string& S) {
  M.Clear();
  M.WriteBuffer(S.data(), Integer(S.size()));
  M.SetPosition(0);
}

std::string ShortStr(const std::string& S) { return char(S.size()) + S; }

// A root of class TComponent with one property Data holding Size bytes.
std::string FormWithBinary(Integer Size) {
  std::string B = "TPF0" + ShortStr("TComponent") + ShortStr("F") + ShortStr("Data") + "\x0A";
  B.append(reinterpret_cast<const char*>(&Size), 4);
  B.append(size_t(Size), '\x5A');
  return B + std::string(2, '\0');
}

std::string NestedLists(size_t Depth) {
  return "TPF0" + ShortStr("TComponent") + ShortStr("F") + ShortStr("Tag") + std::string(Depth, '\x01') +
         std::string(Depth + 2, '\0');
}

void Report(const char* What, const std::string& Size, double Ms) { std::printf("%-44s %12s %10.1f ms\n", What, Size.c_str(), Ms); }

// The edit's text rewritten whole for every key, as the masked edit used to type.
void TypeByRewriting(TMaskEdit* Edit, Char C) {
  String T = Edit->GetEditText();
  Integer P = Edit->GetSelStart();
  if (P < Integer(T.size())) T[size_t(P)] = C;
  Edit->SetEditText(T);
  Edit->SetSelStart((P + 1) % 4 == 3 ? P + 2 : P + 1);
}

// Microseconds a key, the best of seven rounds that each type Count digits from the start (the
// least disturbed by other work on the machine), the window's queue emptied after every key (its
// painting included).
double MicrosPerKey(TMaskEdit* Edit, Integer Count, void (*Type)(TMaskEdit*, Char)) {
  std::vector<double> Rounds;
  for (int Round = 0; Round < 7; ++Round) {
    Edit->SetSelStart(0);
    benchtiming::PumpBench();
    const Char Digit = Char(L'1' + Round);
    Rounds.push_back(benchtiming::TimePerOp(Count, [&](int) {
      if (Type) Type(Edit, Digit);
      else SendMessageW(Edit->GetHandle(), WM_CHAR, Digit, 0);
      benchtiming::PumpBench();
    }));
  }
  return *std::min_element(Rounds.begin(), Rounds.end());
}

void MaskTyping() {
  FrameworkStartup();
  std::printf("\n%-10s %16s %16s %16s %8s\n", "positions", "masked us/key", "plain us/key", "rewrite us/key",
              "ratio");
  TForm* Form = new TForm(nullptr, 0);
  Form->AfterConstruction();
  Form->SetBounds(0, 0, 640, 120);
  auto* Masked = new TMaskEdit(Form);
  Masked->SetParent(Form);
  Masked->SetBounds(0, 0, 620, 24);
  auto* Plain = new TMaskEdit(Form);
  Plain->SetParent(Form);
  Plain->SetBounds(0, 40, 620, 24);
  Form->Show();
  Masked->SetFocus();
  for (Integer Length : {10, 100, 800}) {
    // Digits with a literal every fourth place, as a long code or number is masked.
    String Picture;
    for (Integer I = 0; I < Length; ++I) Picture += I % 4 == 3 ? L'-' : L'0';
    Masked->SetEditMask(Picture + L";1;_");
    // The same text in the plain edit: the cost of laying out a line depends on what it holds.
    Plain->SetText(Picture);
    Masked->SetFocus();
    // Every place is typed, so the edit passes its check when it loses the focus.
    Integer Places = 0;
    for (Char C : Picture) Places += C == L'0';
    const double MaskedUs = MicrosPerKey(Masked, Places, nullptr);
    Plain->SetFocus();
    // The plain edit types over its text as the mask's places are typed over: a place at a time,
    // stepping over a literal after it as the masked edit does.
    const double PlainUs = MicrosPerKey(Plain, Places, [](TMaskEdit* E, Char C) {
      Integer S = E->GetSelStart();
      SendMessageW(E->GetHandle(), EM_SETSEL, WPARAM(S), LPARAM(S + 1));
      SendMessageW(E->GetHandle(), WM_CHAR, C, 0);
      if ((S + 1) % 4 == 3) E->SetSelStart(S + 2);
    });
    const double RewriteUs = MicrosPerKey(Plain, Places, TypeByRewriting);
    std::printf("%-10d %16.1f %16.1f %16.1f %8.2f\n", Length, MaskedUs, PlainUs, RewriteUs, MaskedUs / PlainUs);
  }
  delete Form;
}

}  // namespace

int main() {
  for (Integer Mb : {1, 2, 4, 8}) {
    std::string B = FormWithBinary(Mb << 20);
    TMemoryStream In, Out;
    Fill(In, B);
    double Ms = Millis([&] { ObjectBinaryToText(&In, &Out); });
    Report("binary property to text", std::to_string(Mb) + " MB", Ms);
  }
  for (size_t Depth : {400u, 490u}) {
    std::string B = NestedLists(Depth);
    TMemoryStream In, Out;
    Fill(In, B);
    double Ms = Millis([&] { ObjectBinaryToText(&In, &Out); });
    Report("nested lists to text", std::to_string(Depth) + " deep", Ms);
  }
  {
    // What merely touching that much fresh memory costs here, for comparison.
    double Ms = Millis([] {
      std::vector<char> V(size_t(64) << 20, 1);
      if (V[12345] != 1) std::printf("?");
    });
    Report("baseline: 64 MB of fresh memory filled", "64 MB", Ms);
  }
  {
    TMemoryStream M;
    const char Chunk[16] = "0123456789abcde";
    double Ms = Millis([&] {
      for (int I = 0; I < (64 << 20) / 16; ++I) M.WriteBuffer(Chunk, 16);
    });
    Report("memory stream, 16-byte writes", "64 MB", Ms);
  }
  wchar_t Dir[MAX_PATH];
  GetTempPathW(MAX_PATH, Dir);
  String Name = String(Dir) + L"qal_bench.ini";
  for (int Sections : {10000, 40000, 200000}) {
    std::string T;
    for (int I = 0; I < Sections; ++I) T += "[s" + std::to_string(I) + "]\r\nk=v\r\n";
    HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD W = 0;
    WriteFile(H, T.data(), DWORD(T.size()), &W, nullptr);
    CloseHandle(H);
    double Ms = Millis([&] { TMemIniFile Ini(Name); });
    Report("TMemIniFile load", std::to_string(Sections) + " sections", Ms);
  }
  DeleteFileW(Name.c_str());
  {
    // A 16 x 16 screen and 30 frames that each claim 8192 x 8192 pixels.
    std::string G = std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13) + std::string(6, '\0');
    for (int I = 0; I < 30; ++I) G += std::string("\x2c\0\0\0\0\0\x20\0\x20\0\x02\x01\x44\0", 14);
    G += ";";
    TMemoryStream M;
    Fill(M, G);
    TGIFImage Gif;
    double Ms = Millis([&] { Gif.LoadFromStream(&M); });
    Report("GIF of 30 oversized frames", std::to_string(G.size()) + " bytes", Ms);
  }
  MaskTyping();
  return 0;
}
