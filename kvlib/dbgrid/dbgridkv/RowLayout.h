#pragma once
// The data grid's rows (TCustomDBGridKv's row operations in RowLayout.cpp): the title row, the
// filter row, the data rows and the footer rows, their heights with and without the grid line,
// the number of rows in buffered mode and over an in-memory table's view, the cell areas, the
// vertical scroll bar, frozen columns and the paint entry. The measuring of fonts and the
// arithmetic of the row count are here.

#include "framework/System.h"
#include "framework/WinApi.h"

class TFont;

// A font's heights: the text "Wg", and one line with its external leading.
struct TDBGridKvFontHeights {
  Integer TextHeight = 0;
  Integer LineHeight = 0;
};

// Measures text for a grid on a screen context borrowed for the measure and given back when it
// ends, however it ends. A font's heights are measured once for the program.
class TDBGridKvTextMeasure {
 public:
  TDBGridKvTextMeasure();
  ~TDBGridKvTextMeasure();
  TDBGridKvTextMeasure(const TDBGridKvTextMeasure&) = delete;
  TDBGridKvTextMeasure& operator=(const TDBGridKvTextMeasure&) = delete;

  TDBGridKvFontHeights Heights(TFont* Font);
  Integer TextWidth(TFont* Font, const String& Text);

 private:
  void Select(TFont* Font);
  HDC FDC = nullptr;
  HGDIOBJ FOldFont = nullptr;
};

// The most rows, lines or columns a grid takes from a count property: each is at least a pixel
// high or wide, and no screen is this many pixels across.
constexpr Integer DBGridKvMaxLineCount = 32767;
// Raises EInvalidGridOperationKv ("<What> must be at most <Most>") for a count above Most.
void CheckDBGridKvLineCount(Integer Value, const wchar_t* What, Integer Most = DBGridKvMaxLineCount);
// The most text lines a data row takes (RowLines): 255 lines are taller than any screen, and more
// only cost the repaint (32,767 took half a second and tens of megabytes).
constexpr Integer DBGridKvMaxRowLines = 255;

// Buffered mode keeps the records of the whole rows the client height leaves below the other rows;
// at least one, also when the pitch is not positive.
Integer DBGridKvBufferCount(Integer ClientHeight, Integer OtherRowsHeight, Integer Pitch);

// The records fetched to fill a view whose drawn rows end at DrawnEnd above the trailing rows at
// ContraStart: a row's worth more than the gap holds; 0 for a filled view.
Integer DBGridKvFetchCount(Integer ContraStart, Integer DrawnEnd, Integer RowHeight);
