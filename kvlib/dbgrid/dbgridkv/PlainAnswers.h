#pragma once
// The grid's operations that are not built yet live in Stubs.cpp with the inactive answer: false,
// 0, nil, nothing, or the axis grid's and base grid's own behaviour for an override. A part of the
// grid that builds an operation moves its body out of Stubs.cpp into its own file; the shape of
// TCustomDBGridKv (Grid.h) does not change.

#include "kvlib/dbgrid/dbgridkv/Grid.h"
