#pragma once
// The grid's side of the filter row: entering and leaving filter editing, the filter editor's
// place and keys, filling its list and storing its text, applying and clearing the column
// filters (through OnApplyFilter, the grid center or the dataset's filter event), and the
// in-title filter lists. The grid's operations live in FilterEditing.cpp; this header gives what
// the grid asks of the accessories' filter drop-down form and the click guard of a closing list.

#include <vector>

#include "framework/graphics/GdiTypes.h"

class TColumnKv;
class TStrings;

// What the grid needs of the accessories' filter drop-down form (DBGridFilterDropDownFormProc):
// the column it filters, its value list and one check state per value.
class IDBGridFilterDropDownFormKv {
 public:
  virtual ~IDBGridFilterDropDownFormKv() = default;
  virtual void SetFilterColumn(TColumnKv* Column) = 0;
  // The rows the grid fills (FillSTFilterListValues) before the form prepares its list.
  virtual TStrings* GetBaseList() = 0;
  // Builds the visible list from the base list.
  virtual void InitDataForBaseList() = 0;
  virtual std::vector<bool>& GetListValuesCheckingState() = 0;
};

// A list that closes tells the window that opened it, so that the click that closed it does not
// open it again: WM_USER with the window's handle and the column (pointer-sized) is posted, and
// the next opening looks for it in the queue without taking it out.
void PostInTitleFilterListClosed(HWND Wnd, const void* Column);
bool InTitleFilterListJustClosed(HWND Wnd, const void* Column);
