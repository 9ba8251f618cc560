#pragma once
// Record moving in the data grid (RecordMoving.cpp): a press on the indicator of a record starts
// a drag; the move line shows where the record goes and, over an in-memory table's tree, at which
// level; the release moves the records through OnMoveRecords, the table or the grid center. Also
// the end of every mouse tracking and the pressed look of a held title.

#include "framework/System.h"

// The target level of a drag over a tree: the marker's level and how deep the mouse may nest it.
// Down is true when the target row lies below the dragged one; T, Lp and Ln are the target row's
// level and the levels of the visible rows before and after it (Ln at least 1). MouseX is the
// mouse's x less the tree's left edge. Answers the level; the marker's x is Left + level x W.
Integer DBGridKvRowMovingTreeLevel(bool Down, bool OnSource, Integer T, Integer Lp, Integer Ln, Integer MouseX,
                                   Integer W);
