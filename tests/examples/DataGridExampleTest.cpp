#include <gtest/gtest.h>

#include "UiDriver.h"
#include "framework/Graphics.h"
#include "framework/PngImage.h"
#include "framework/SysUtils.h"

using namespace UiDriver;

namespace {

String DataGridExampleExe() {
  String Path = L"Z:" QAL_EXAMPLES_UNIX_DIR L"/data_grid_example.exe";
  for (wchar_t& C : Path)
    if (C == L'/') C = L'\\';
  return Path;
}

// The example started for a test, ended when the test is (whatever it checked).
struct TDataGridExample {
  TDataGridExample() : Program(TProgram::Start(DataGridExampleExe())) {}
  ~TDataGridExample() { Program.Kill(); }
  TProgram Program;
};

// The example's form with its table and the data grid, which made a column for each of the
// table's four fields. It ends well when its form is closed (an error while it runs would show a
// box and keep it open).
TEST(DataGridExample, ShowsTheTableInItsOwnColumnsAndEndsWhenClosed) {
  TDataGridExample Example;
  TProgram& Program = Example.Program;
  HWND Form = WaitFor(L"TfrmExample", Program.Id(), 30000);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Text(Form), L"Data grid example: 1000 records, 4 columns");
  HWND Grid = Find(L"TfrmExample > TDBGridKv", Program.Id());
  ASSERT_NE(Grid, nullptr);
  EXPECT_TRUE(Visible(Grid));
  AltF4(Form);
  ASSERT_TRUE(Program.WaitExit(10000));
  EXPECT_EQ(Program.ExitCode(), 0u);
}

// On a screen the grid shows its title row and the records row after row down to its bottom:
// every band of rows has something drawn in it, once the grid has laid itself out. The picture
// stays in build/artifacts.
TEST(DataGridExample, RowsOnScreen) {
  TDataGridExample Example;
  TProgram& Program = Example.Program;
  HWND Form = WaitFor(L"TfrmExample", Program.Id(), 30000);
  ASSERT_NE(Form, nullptr);
  SetForegroundWindow(Form);
  RECT Whole = ScreenRect(Form);
  RECT Grid = ScreenRect(Find(L"TfrmExample > TDBGridKv", Program.Id()));
  String Artifacts = ExtractFilePath(ExcludeTrailingPathDelimiter(ExtractFilePath(ParamStr(0)))) + L"artifacts";
  ForceDirectories(Artifacts);
  String Bmp = Artifacts + L"\\example-data-grid.bmp";
  TBitmap Shot;
  // Pixels of another colour than the band's first: something is drawn there, not just a surface.
  auto Drawn = [&](Integer Top, Integer Bottom) {
    TColor First = Shot.GetCanvas()->GetPixel(Grid.left - Whole.left + 20, Top);
    Integer Others = 0;
    for (Integer Y = Top; Y < Bottom; ++Y)
      for (Integer X = Grid.left - Whole.left + 20; X < Grid.right - Whole.left - 30; ++X)
        if (Shot.GetCanvas()->GetPixel(X, Y) != First) ++Others;
    return Others;
  };
  const Integer Top = Grid.top - Whole.top, Bottom = Grid.bottom - Whole.top;
  for (DWORD Start = GetTickCount(); GetTickCount() - Start < 10000; Sleep(200)) {
    ASSERT_TRUE(CaptureToBmp(Form, Bmp));
    Shot.LoadFromFile(Bmp);
    if (Drawn(Bottom - 40, Bottom - 2) > 20) break;
  }
  TPngImage Png;
  Png.Assign(&Shot);
  Png.SaveToFile(Artifacts + L"\\example-data-grid.png");
  DeleteFile(Bmp);
  for (Integer Band = Top + 2; Band + 40 < Bottom; Band += 40)
    EXPECT_GT(Drawn(Band, Band + 40), 20) << "the rows " << Band - Top << " pixels below the grid's top";
  AltF4(Form);
  EXPECT_TRUE(Program.WaitExit(10000));
}

}  // namespace
