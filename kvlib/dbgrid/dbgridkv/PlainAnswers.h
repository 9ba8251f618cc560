#pragma once
// The grid's overrides and operations whose answer is plain (PlainAnswers.cpp): 0 where the grid
// keeps no such measure, or the axis grid's own behaviour where the grid adds nothing to it.

#include "kvlib/dbgrid/dbgridkv/Grid.h"
