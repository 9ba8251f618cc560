#pragma once
// The search panel's side of the grid (its mode, whether a cell matches the searching text) and
// the grid's record filtering, which hides the records that the search text or the column
// filters reject: through an extra filter of the in-memory table, or through the dataset's
// filter-record event. The grid's operations live in SearchFilter.cpp; this header gives the
// shared hook of a dataset's filter-record event.
//
// Several grids may filter one dataset through its event at once. The first hook puts one
// dispatcher per dataset in place, which runs the dataset's former handler and then every hooking
// client's test; a client leaves without touching the others, and the former handler comes back
// when the last one leaves (only while the dispatcher is still the dataset's handler).

#include "framework/db/DataSet.h"

// Client's Test joins the dataset's filtering (a second hook of the same client replaces it).
void HookDataSetFilterRecord(TDataSet* DataSet, TObject* Client, const TFilterRecordEvent& Test);
void UnhookDataSetFilterRecord(TDataSet* DataSet, TObject* Client);
bool DataSetFilterRecordHooked(TDataSet* DataSet, TObject* Client);
// Leaves every dataset Client hooked (a client that goes away).
void UnhookAllDataSetFilterRecords(TObject* Client);
