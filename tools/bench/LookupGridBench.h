#pragma once
// The lookup grid's step of the grid accessories' benchmark (LookupGridBench.cpp); true when both
// sides came to the same result.
bool StepLookupGrid(int Rounds);
