#pragma once
// Reading a row of the data grid other than the current one without moving the dataset
// (TCustomDBGridKv's instant reading in InstantRead.cpp): through the in-memory table's instant
// read of a view row, through the group tree while grouping works, or by making another record of
// the data link's buffer active. TDBGridKvInstantReadScope pairs the enter with its leave.

#include "framework/System.h"

class TCustomDBGridKv;

// Reads data row Index of the grid for as long as it lives; the leave runs on every way out.
class TDBGridKvInstantReadScope {
 public:
  TDBGridKvInstantReadScope(TCustomDBGridKv* Grid, Integer Index);
  ~TDBGridKvInstantReadScope();
  TDBGridKvInstantReadScope(const TDBGridKvInstantReadScope&) = delete;
  TDBGridKvInstantReadScope& operator=(const TDBGridKvInstantReadScope&) = delete;

 private:
  TCustomDBGridKv* FGrid;
};
