#include <gtest/gtest.h>

#include "tests/examples/ExampleTestUtil.h"

using namespace UiDriver;
using exampletest::TExample;
using exampletest::TGridShot;

namespace {

// The example's form with its table and the data grid, which made a column for each of the
// table's four fields. It ends well when its form is closed (an error while it runs would show a
// box and keep it open).
TEST(DataGridExample, ShowsTheTableInItsOwnColumnsAndEndsWhenClosed) {
  TExample Example(L"data_grid_example");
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
  TExample Example(L"data_grid_example");
  TProgram& Program = Example.Program;
  HWND Form = WaitFor(L"TfrmExample", Program.Id(), 30000);
  ASSERT_NE(Form, nullptr);
  SetForegroundWindow(Form);
  TGridShot Shot(Form, Find(L"TfrmExample > TDBGridKv", Program.Id()), L"example-data-grid", 20, 30);
  ASSERT_TRUE(Shot.Captured);
  for (Integer Band = Shot.GridTop + 2; Band + 40 < Shot.GridBottom; Band += 40)
    EXPECT_GT(Shot.Drawn(Band, Band + 40), 20) << "the rows " << Band - Shot.GridTop << " pixels below the grid's top";
  AltF4(Form);
  EXPECT_TRUE(Program.WaitExit(10000));
}

}  // namespace
