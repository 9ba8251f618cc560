#pragma once
// The popup data grid box's and the title drag window's steps of the grid accessories' benchmark
// (PopupBoxBench.cpp); true when both sides came to the same result.
bool StepPopupBox(int Rounds);
bool StepTitleDragWin(int Rounds);
