#pragma once
// The selection sums step of the grid accessories' benchmark (SelectionAggrBench.cpp); true when
// the navigator's count and exact sum agree with SQLite's.
bool StepSelectionAggr(int Rounds);
