#include <gtest/gtest.h>

#include "tests/examples/ExampleTestUtil.h"

using namespace UiDriver;
using exampletest::TExample;
using exampletest::TGridShot;

namespace {

// The example's form with its table, grid and label; it ends well when its form is closed (an
// error while it runs would show a box and keep it open).
TEST(AxisGridExample, ShowsTheTableAndEndsWhenClosed) {
  TExample Example(L"axis_grid_example");
  TProgram& Program = Example.Program;
  HWND Form = WaitFor(L"TfrmExample", Program.Id(), 30000);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Text(Form), L"Axis grid example: 1000 records");
  EXPECT_NE(Find(L"TfrmExample > TRecordGrid", Program.Id()), nullptr);
  AltF4(Form);
  ASSERT_TRUE(Program.WaitExit(10000));
  EXPECT_EQ(Program.ExitCode(), 0u);
}

// On a screen the grid shows the records row after row down to its bottom, and the label its
// text above it: every band of rows has text drawn in it, once the grid has laid itself out. The
// picture stays in build/artifacts.
TEST(AxisGridExample, RowsOnScreen) {
  TExample Example(L"axis_grid_example");
  TProgram& Program = Example.Program;
  HWND Form = WaitFor(L"TfrmExample", Program.Id(), 30000);
  ASSERT_NE(Form, nullptr);
  SetForegroundWindow(Form);
  TGridShot Shot(Form, Find(L"TfrmExample > TRecordGrid", Program.Id()), L"example-axis-grid", 2, 20);
  ASSERT_TRUE(Shot.Captured);
  EXPECT_GT(Shot.Drawn(2, Shot.GridTop - 2), 20) << "the label";
  for (Integer Band = Shot.GridTop + 2; Band + 40 < Shot.GridBottom; Band += 40)
    EXPECT_GT(Shot.Drawn(Band, Band + 40), 20) << "the rows " << Band - Shot.GridTop << " pixels below the grid's top";
  AltF4(Form);
  EXPECT_TRUE(Program.WaitExit(10000));
}

}  // namespace
