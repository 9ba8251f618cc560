/*
 * Stands in for a grid with plain public fields that a test sets directly before handing the
 * object to code that works through the grid interfaces. The constructor links a data source to
 * the dataset, makes the columns from its fields and fills a separate list of the visible ones.
 * Columns, selection, rows, rectangle and search panel are owned by the fake, and its getters hand
 * out pointers to them, valid only while it lives. Nothing keeps these parts in step: after
 * changing a column's visibility a test must refresh the visible list itself.
 */
#pragma once
// A data grid reduced to what the foundation asks of it (columns over fields, their filters, a
// selection and a search panel), over any dataset; for the filter builder and the text search.

#include <memory>
#include <vector>

#include "framework/DB.h"
#include "kvlib/foundation/DBUtilsKv.h"

class TFakeColumnFilter : public ISTColumnFilterKv {
 public:
  TSTFilterExpressionKv Expression;
  String DataField;
  String FilterFieldName;
  // Hands out a copy, so changes the caller makes to E don't reach the stored expression.
  void GetExpression(TSTFilterExpressionKv& E) override { E = Expression; }
  String GetDataField() override { return DataField; }
  void GetFilterFieldName(String& Name) override { Name = FilterFieldName; }
};

class TFakeLookup : public IDBLookupDataKv {
 public:
  bool Active = true;
  TFieldsArrKv Keys;
  bool GetLookupActive() override { return Active; }
  void GetKeyFields(TFieldsArrKv& Fields) override { Fields = Keys; }
};

class TFakeColumn : public IColumnKv {
 public:
  TFakeColumn(TField* AField, Integer AIndex) : Field(AField), Index(AIndex) {
    // A column may have no field; its filter name then stays empty and both text getters return an
    // empty string.
    if (Field) Filter.FilterFieldName = Field->GetFieldName();
  }
  TField* Field;
  Integer Index;
  bool Visible = true;
  TFakeColumnFilter Filter;
  // Not owned; null means the column has no lookup, and a test that sets one must keep it alive.
  IDBLookupDataKv* Lookup = nullptr;
  IDBLookupDataKv* GetLookupParams() override { return Lookup; }
  TField* GetField() override { return Field; }
  String GetDisplayText() override { return Field ? Field->GetDisplayText() : String(); }
  String GetEditText() override { return Field ? Field->GetText() : String(); }
  bool GetVisible() override { return Visible; }
  Integer GetIndex() override { return Index; }
  ISTColumnFilterKv* GetSTFilter() override { return &Filter; }
};

class TFakeSelectionRect : public IDBGridKvSelectionRect {
 public:
  TBookmark Top, Bottom;
  Integer Left = 0, Right = 0;
  void GetTopRow(TBookmark& B) override { B = Top; }
  void GetBottomRow(TBookmark& B) override { B = Bottom; }
  Integer GetLeftCol() override { return Left; }
  Integer GetRightCol() override { return Right; }
};

class TFakeRows : public TBMListKv {
 public:
  // Switched on here because nothing else in the fake tells the list that its dataset link is
  // active.
  explicit TFakeRows(TDataSet* ADataSet) : FDataSet(ADataSet) { SetLinkActive(true); }
  // Cleared here and not left to the base: once this destructor has finished, a virtual GetDataSet
  // call no longer reaches this class.
  ~TFakeRows() override { Clear(); }

 protected:
  TDataSet* GetDataSet() override { return FDataSet; }

 private:
  TDataSet* FDataSet;
};

class TFakeSelection : public IDBGridKvSelection {
 public:
  explicit TFakeSelection(TDataSet* DataSet) : Rows(DataSet) {}
  // Says which of the parts below counts. Setting it fills none of them, so a test sets the type
  // and the matching rows, columns or rectangle together.
  TDBGridKvSelectionType Type = gstNon;
  TFakeRows Rows;
  TColumnsKvList Columns;
  TFakeSelectionRect Rect;
  TDBGridKvSelectionType GetSelectionType() override { return Type; }
  TBMListKv* GetRows() override { return &Rows; }
  TColumnsKvList* GetColumns() override { return &Columns; }
  IDBGridKvSelectionRect* GetRect() override { return &Rect; }
};

class TFakeSearchPanel : public IDBGridSearchPanelKv {
 public:
  bool Active = false;
  Integer FoundColumnIndex = 0;
  bool GetActive() override { return Active; }
  Integer GetFoundColumnIndex() override { return FoundColumnIndex; }
  void SetFoundColumnIndex(Integer Index) override { FoundColumnIndex = Index; }
};

// One column per field of the dataset, all visible; the first column selected.
class TFakeDBGrid : public IDBGridKv {
 public:
  // DataSet must not be null and must already have its fields, since the columns are made once,
  // here, and don't follow later changes.
  explicit TFakeDBGrid(TDataSet* DataSet) : Source(nullptr), Selection(DataSet) {
    Source.SetDataSet(DataSet);
    for (Integer I = 0; I < DataSet->GetFieldCount(); ++I)
      Columns.push_back(std::make_unique<TFakeColumn>(DataSet->GetFields()->GetField(I), I));
    UpdateVisible();
  }
  // Rebuilds the list from the flags, in column order. The list holds plain pointers into Columns,
  // so it must also be refreshed when columns are removed.
  void UpdateVisible() {
    Visible.Clear();
    for (auto& C : Columns)
      if (C->Visible) Visible.Add(C.get());
  }
  // Gives the concrete type, so tests can reach the fields; the index is zero-based and not
  // checked.
  TFakeColumn* Col(Integer I) { return Columns[size_t(I)].get(); }

  TDataSource Source;
  // When false, GetDataSource answers null as for an unbound grid, though Source itself stays
  // linked and the bookmark methods go on using it.
  bool HasSource = true;
  std::vector<std::unique_ptr<TFakeColumn>> Columns;
  TColumnsKvList Visible;
  Integer SelectedIndex = 0;
  bool RowSelect = false;
  TFakeSelection Selection;
  TFakeSearchPanel Panel;
  HWND Handle = nullptr;
  TBookmark Saved;
  // Counts the restores, so a test can tell that the position was put back and how often.
  Integer RestoreCount = 0;
  std::vector<IColumnKv*> Unreadable;  // columns the behaviour object refuses

  TDataSource* GetDataSource() override { return HasSource ? &Source : nullptr; }
  Integer GetSelectedIndex() override { return SelectedIndex; }
  void SetSelectedIndex(Integer Value) override { SelectedIndex = Value; }
  Integer GetColumnCount() override { return Integer(Columns.size()); }
  IColumnKv* GetColumn(Integer Index) override { return Columns[size_t(Index)].get(); }
  TColumnsKvList* GetVisibleColumns() override { return &Visible; }
  // Matches without case, skips columns that have no field, and gives the first match or null.
  IColumnKv* GetFieldColumns(const String& FieldName) override {
    for (auto& C : Columns)
      if (C->Field && SameText(C->Field->GetFieldName(), FieldName)) return C.get();
    return nullptr;
  }
  // There is one slot: a second save replaces the first, so saves can't be nested.
  void SaveBookmark() override { Saved = Source.GetDataSet()->GetBookmark(); }
  void RestoreBookmark() override {
    ++RestoreCount;
    Source.GetDataSet()->GotoBookmark(Saved);
  }
  bool GetRowSelect() override { return RowSelect; }
  IDBGridKvSelection* GetSelection() override { return &Selection; }
  IDBGridSearchPanelKv* GetSearchPanel() override { return &Panel; }
  // Compares column addresses, so every column is readable unless a test lists that very object.
  bool CanColumnValueReadAsText(IColumnKv* Column) override {
    return std::find(Unreadable.begin(), Unreadable.end(), Column) == Unreadable.end();
  }
  HWND GetGridHandle() override { return Handle; }
  std::vector<TDBGridSortKeyKv> GetSortKeys() override { return {}; }
};
