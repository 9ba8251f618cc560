#pragma once
// The marks a data cell's text gets (TCustomDBGridKv's, TextMarks.cpp): repeated values hidden
// so that a run reads as one cell, the search panel's found text and the in-place search's typed
// text coloured where they stand, and the red underline of an empty required field. The grid's
// mirrored canvas is switched to the plain mapping while a mark lays text out.

#include "framework/Types.h"

class TCanvas;

// Mirrored: an anisotropic mapping with the window origin at (client width, 0), the window extent
// (-client width, client height) and the viewport extent (client width, client height); plain:
// origin (0, 0) and the window extent equal to the viewport extent.
void SetRightToLeftCanvasMapping(TCanvas* Canvas, const TRect& ClientRect, bool RightToLeft);
