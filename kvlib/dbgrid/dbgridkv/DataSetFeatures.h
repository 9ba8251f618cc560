#pragma once
// The dataset-feature providers the grid unit registers when it starts, so that what the filter
// row and the title sort markers show is what the data shows. For every dataset: the column
// filters through the dataset's filter-record event, with a record test that evaluates each
// column's filter expression against its field; sorting is not offered, so the markers of a title
// click are taken back. For the in-memory table: the sort markers become the table's SortOrder,
// and the column filters one extra filter of the table per grid.

#include "kvlib/foundation/DBUtilsKv.h"

class TCustomDBGridKv;
class TField;

// A provider that also answers whether the dataset's current record passes a grid's column
// filters; the grid's filter-record event asks it.
class TDBGridDatasetFeaturesKv : public TDatasetFeaturesKv {
  DECLARE_CLASS(TDBGridDatasetFeaturesKv, TDatasetFeaturesKv)
 public:
  explicit TDBGridDatasetFeaturesKv(TClass ADataSetClass) : TDatasetFeaturesKv(ADataSetClass) {}
  virtual bool RecordAccepted(TCustomDBGridKv* Grid, TDataSet* DataSet);
  // Raises, with the dataset's own message, when the grid's column filters as they stand would
  // give the dataset a filter it cannot read; the record test reads any expression, so nothing here.
  virtual void CheckFilter(IDBGridKv* Grid, TDataSet* DataSet) {
    (void)Grid;
    (void)DataSet;
  }
  // Through the grid's filter-record event (ApplyFilterViaDataSetFilterEvent).
  bool ApplyFilter(IDBGridKv* Grid, TDataSet* DataSet, bool DataSetActive) override;
};

// The in-memory table's provider.
class TMemTableDatasetFeaturesKv : public TDBGridDatasetFeaturesKv {
  DECLARE_CLASS(TMemTableDatasetFeaturesKv, TDBGridDatasetFeaturesKv)
 public:
  TMemTableDatasetFeaturesKv();
  // The grid's filter text as one extra filter of the table; an empty text removes it.
  bool ApplyFilter(IDBGridKv* Grid, TDataSet* DataSet, bool DataSetActive) override;
  // The grid's filter text built and compiled by the table's filter parser, without applying it.
  void CheckFilter(IDBGridKv* Grid, TDataSet* DataSet) override;
  // The sort keys as SortOrder ("NAME DESC,ID").
  bool ApplySorting(IDBGridKv* Grid, TDataSet* DataSet, bool DataSetActive) override;
};

// Whether Value passes a column's filter expression (every operator, LIKE with "%" and "_", In
// lists, Null tests, AND and OR). Texts compare as the user's locale compares them, ignoring case.
bool STFilterExpressionAccepts(const TSTFilterExpressionKv& Expression, const Variant& Value);

// The grid unit's start and end.
void RegisterDBGridDatasetFeatures();
void UnregisterDBGridDatasetFeatures();
// The grid's column filters as they stand become what its record test applies (a filter typed
// later takes effect with the next application only). Answers whether any column filters.
bool TakeGridFilterSnapshot(TCustomDBGridKv* Grid);
// Before a column filter is stored: when the grid's filters go the standard way (no OnApplyFilter
// of the grid or its center) to an open dataset, its provider checks what they would give it.
void CheckGridFilterForDataSet(TCustomDBGridKv* Grid);
// A grid that goes takes its extra filters out of the tables.
void ReleaseDatasetFeaturesOfGrid(TCustomDBGridKv* Grid);
