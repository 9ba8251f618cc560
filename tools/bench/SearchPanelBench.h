#pragma once
// The search panel's hit count step of the grid accessories' benchmark (SearchPanelBench.cpp);
// true when the thread's total, the synchronous total and the table's own agree.
bool StepSearchPanelHitCount(int Rounds);
