#pragma once
// What the tests of the examples share: starting an example from build/examples, and a picture
// of its grid's rows taken once they are drawn.

#include <gtest/gtest.h>

#include "UiDriver.h"
#include "framework/Graphics.h"
#include "framework/PngImage.h"
#include "framework/SysUtils.h"

namespace exampletest {

// An example started for a test, ended when the test is (whatever it checked).
struct TExample {
  explicit TExample(const String& Name) : Program(UiDriver::TProgram::Start(Exe(Name))) {}
  ~TExample() { Program.Kill(); }
  static String Exe(const String& Name) {
    String Path = L"Z:" QAL_EXAMPLES_UNIX_DIR L"/" + Name + L".exe";
    for (wchar_t& C : Path)
      if (C == L'/') C = L'\\';
    return Path;
  }
  UiDriver::TProgram Program;
};

// The example's form, captured until the last band of its grid's rows has something drawn in it
// (at most 10 s, while the grid lays itself out), kept as build/artifacts/NAME.png. Drawn counts
// the pixels of a band of the form's rows (between Margin from the grid's left and RightMargin
// from its right) whose colour differs from the band's first: something drawn, not a surface.
class TGridShot {
 public:
  TGridShot(HWND Form, HWND Grid, const String& Name, Integer Margin, Integer RightMargin) {
    RECT Whole = UiDriver::ScreenRect(Form), G = UiDriver::ScreenRect(Grid);
    FLeft = G.left - Whole.left + Margin;
    FRight = G.right - Whole.left - RightMargin;
    GridTop = G.top - Whole.top;
    GridBottom = G.bottom - Whole.top;
    String Artifacts = ExtractFilePath(ExcludeTrailingPathDelimiter(ExtractFilePath(ParamStr(0)))) + L"artifacts";
    ForceDirectories(Artifacts);
    String Bmp = Artifacts + L"\\" + Name + L".bmp";
    for (DWORD Start = GetTickCount(); GetTickCount() - Start < 10000; Sleep(200)) {
      if (!UiDriver::CaptureToBmp(Form, Bmp)) break;
      FShot.LoadFromFile(Bmp);
      Captured = true;
      if (Drawn(GridBottom - 40, GridBottom - 2) > 20) break;
    }
    if (!Captured) return;
    TPngImage Png;
    Png.Assign(&FShot);
    Png.SaveToFile(Artifacts + L"\\" + Name + L".png");
    DeleteFile(Bmp);
  }
  Integer Drawn(Integer Top, Integer Bottom) {
    TColor First = FShot.GetCanvas()->GetPixel(FLeft, Top);
    Integer Others = 0;
    for (Integer Y = Top; Y < Bottom; ++Y)
      for (Integer X = FLeft; X < FRight; ++X)
        if (FShot.GetCanvas()->GetPixel(X, Y) != First) ++Others;
    return Others;
  }
  bool Captured = false;
  Integer GridTop = 0, GridBottom = 0;

 private:
  TBitmap FShot;
  Integer FLeft = 0, FRight = 0;
};

}  // namespace exampletest
