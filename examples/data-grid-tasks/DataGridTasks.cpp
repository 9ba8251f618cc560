// The tasks of docs/data-grid-guide.md, one function each: the guide's code is taken from the
// parts of this file between "// [name]" and "// [/name]".
//
//   data_grid_tasks.exe [TASK]            a form with 10,000 records in the grid, set up as the
//                                         task says, to try by hand (footers by default)
//   data_grid_tasks.exe --report FOLDER   for each task, does what a user would (a title click,
//                                         a filter...) and writes what the grid then shows to
//                                         FOLDER\TASK.txt (UTF-8, "key=value" lines), then ends
//
// TASK: footers, sort, filter, title-filter, search, grouping, reading, layout, export,
// detail-panel, lookup, selection, date-cell, memo, tree, pivot.
#include <array>
#include <functional>
#include <map>

#include "framework/Classes.h"
#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/gridextras/DBGridKvImpExp.h"
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// What a task's check found, written to the report.
using TReport = std::map<String, String>;

// ---- A grid over an in-memory table -----------------------------------------------------------

// [table]
// 10,000 sales: a number, a customer, a city, an amount and a day.
TMemTableKv* MakeSales(TComponent* Owner) {
  TMemTableKv* Table = new TMemTableKv(Owner);
  Table->GetFieldDefs()->Add(L"ID", ftInteger);
  Table->GetFieldDefs()->Add(L"Customer", ftWideString, 30);
  Table->GetFieldDefs()->Add(L"City", ftWideString, 20);
  Table->GetFieldDefs()->Add(L"Amount", ftFloat);
  Table->GetFieldDefs()->Add(L"Day", ftDate);
  Table->CreateDataSet();
  const wchar_t* const Cities[] = {L"İzmir", L"Bursa", L"Ilgaz", L"Çorum", L"Ankara"};
  Table->DisableControls();
  for (Integer I = 1; I <= 10000; ++I)
    Table->AppendRecord({I, L"Müşteri " + IntToStr(I), Cities[I % 5], (I % 100) + 0.25,
                         EncodeDate(2024, 1, 1) + (I % 366)});
  Table->First();
  Table->EnableControls();
  return Table;
}

TDBGridKv* MakeGrid(TForm* Form, TDataSet* DataSet) {
  TDataSource* Source = new TDataSource(Form);
  Source->SetDataSet(DataSet);
  TDBGridKv* Grid = new TDBGridKv(Form);
  Grid->SetParent(Form);
  Grid->SetAlign(alClient);
  Grid->SetDataSource(Source);
  return Grid;
}
// [/table]

// ---- Footers --------------------------------------------------------------------------------------

// [footers]
void ShowTotals(TDBGridKv* Grid) {
  Grid->SetFooterRowCount(1);
  // The sum list computes the totals; without it the footers stay empty.
  Grid->GetSumList()->SetActive(true);
  TColumnFooterKv* Count = Grid->FindFieldColumn(L"Customer")->GetFooter();
  Count->SetValueType(fvtCount);
  TColumnFooterKv* Sum = Grid->FindFieldColumn(L"Amount")->GetFooter();
  Sum->SetValueType(fvtSum);
  Sum->SetDisplayFormat(L"#,##0.00");
}
// [/footers]

void CheckFooters(TDBGridKv* Grid, TReport& Report) {
  Report[L"count"] = Grid->GetFooterValue(0, Grid->FindFieldColumn(L"Customer"));
  Report[L"sum"] = Grid->GetFooterValue(0, Grid->FindFieldColumn(L"Amount"));
  // A new record counts at once.
  TDataSet* Table = Grid->GetDataSource()->GetDataSet();
  Table->AppendRecord({10001, L"Yeni", L"Ankara", 1000.0, EncodeDate(2024, 1, 1)});
  Report[L"sum.after"] = Grid->GetFooterValue(0, Grid->FindFieldColumn(L"Amount"));
}

// ---- Sorting by title clicks ---------------------------------------------------------------------

// [sort]
void SortByTitleClicks(TDBGridKv* Grid) {
  // A click on a title that is a button sorts by its column; Ctrl+click adds a column.
  for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I)
    Grid->GetColumns()->GetColumn(I)->GetTitle()->SetTitleButton(true);
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
}
// [/sort]

// A press and release in the middle of the title of the column over FieldName.
void ClickTitle(TDBGridKv* Grid, const String& FieldName, bool Ctrl) {
  TColumnKv* Column = Grid->FindFieldColumn(FieldName);
  TRect R = Grid->CellRect(Grid->DataColToGridCol(Column->GetIndex()), 0);
  LPARAM At = MAKELPARAM((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  WPARAM Keys = Ctrl ? MK_CONTROL : 0;
  if (Ctrl) Grid->Perform(WM_KEYDOWN, VK_CONTROL, 0);
  Grid->Perform(WM_LBUTTONDOWN, Keys | MK_LBUTTON, At);
  Grid->Perform(WM_LBUTTONUP, Keys, At);
  if (Ctrl) Grid->Perform(WM_KEYUP, VK_CONTROL, 0);
}

// The field's values of the first Count records, joined by " | ".
String FirstValues(TDataSet* DataSet, const String& FieldName, Integer Count) {
  String Out;
  TBookmark Here = DataSet->GetBookmark();
  DataSet->DisableControls();
  DataSet->First();
  for (Integer I = 0; I < Count && !DataSet->GetEof(); ++I, DataSet->Next())
    Out += (I ? L" | " : L"") + DataSet->FieldByName(FieldName)->GetAsString();
  DataSet->GotoBookmark(Here);
  DataSet->EnableControls();
  return Out;
}

// The distinct values of the field, in the order of the records.
String DistinctValues(TDataSet* DataSet, const String& FieldName) {
  String Out, Last;
  DataSet->DisableControls();
  for (DataSet->First(); !DataSet->GetEof(); DataSet->Next()) {
    String Value = DataSet->FieldByName(FieldName)->GetAsString();
    if (Value != Last) Out += (Out.empty() ? L"" : L" | ") + Value;
    Last = Value;
  }
  DataSet->First();
  DataSet->EnableControls();
  return Out;
}

// [sort-code]
void SortByCityFromCode(TDBGridKv* Grid) {
  // The markers sort as a click does only on a grid with dghAutoSortMarking (SortByTitleClicks
  // sets it); without it SortMarkingChanged does nothing and the markers only show.
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking);
  for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I)
    Grid->GetColumns()->GetColumn(I)->GetTitle()->SetSortMarker(smNoneKv);
  Grid->FindFieldColumn(L"City")->GetTitle()->SetSortMarker(smUpKv);
  Grid->SortMarkingChanged();
}
// [/sort-code]

void CheckSort(TDBGridKv* Grid, TReport& Report) {
  TMemTableKv* Table = static_cast<TMemTableKv*>(Grid->GetDataSource()->GetDataSet());
  Table->Last();
  ClickTitle(Grid, L"City", false);
  Report[L"order.city"] = Table->GetSortOrder();
  Report[L"current.first"] = Table->GetRecNo() == 1 ? L"yes" : L"no";
  ClickTitle(Grid, L"ID", true);
  Report[L"order.city.id"] = Table->GetSortOrder();
  Report[L"cities"] = DistinctValues(Table, L"City");
  Report[L"first.ids"] = FirstValues(Table, L"ID", 3);
  ClickTitle(Grid, L"City", false);
  Report[L"order.again"] = Table->GetSortOrder();
  // From code: the markers alone sort nothing without dghAutoSortMarking...
  Grid->SetOptionsKv(Grid->GetOptionsKv() - TDBGridKvOptions{dghAutoSortMarking});
  Grid->FindFieldColumn(L"City")->GetTitle()->SetSortMarker(smNoneKv);
  Grid->FindFieldColumn(L"ID")->GetTitle()->SetSortMarker(smUpKv);
  Grid->SortMarkingChanged();
  Report[L"code.without.option"] = Table->GetSortOrder();
  // ...and sort with it.
  SortByCityFromCode(Grid);
  Report[L"code"] = Table->GetSortOrder();
}

// ---- The filter row ----------------------------------------------------------------------------

// [filter]
void ShowFilterRow(TDBGridKv* Grid) {
  // A row of editors under the titles; what a user types there filters on Enter.
  Grid->GetSTFilter()->SetVisible(true);
}

void ShowOnlyCity(TDBGridKv* Grid, const String& City) {
  Grid->FindFieldColumn(L"City")->GetSTFilter()->SetExpressionStr(L"=" + City);
  Grid->ApplyFilter();
}

void ShowAllCities(TDBGridKv* Grid) {
  Grid->ClearFilter();  // empties the filter texts...
  Grid->ApplyFilter();  // ...and this shows every record again
}
// [/filter]

// [title-filter]
void FilterInTitles(TDBGridKv* Grid) {
  // The filters' buttons in the titles, each dropping the list of its column's values.
  Grid->GetSTFilter()->SetVisible(true);
  Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  Grid->FindFieldColumn(L"City")->GetTitle()->SetTitleButton(true);
}
// [/title-filter]

void CheckTitleFilter(TDBGridKv* Grid, TReport& Report) {
  // A press on the button at the right of City's title.
  TRect R = Grid->CellRect(Grid->DataColToGridCol(Grid->FindFieldColumn(L"City")->GetIndex()), 0);
  LPARAM At = MAKELPARAM(R.Right - 5, (R.Top + R.Bottom) / 2);
  Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At);
  Grid->Perform(WM_LBUTTONUP, 0, At);
  Application->ProcessMessages();
  TColumnKv* Dropped = Grid->GetInTitleFilterListboxColumn();
  Report[L"list"] = Grid->GetInTitleFilterListboxVisible() && Dropped ? Dropped->GetFieldName() : String(L"none");
}

// [filter-case]
void IgnoreCaseInFilters(TMemTableKv* Table) {
  // Texts then compare without case, by the user's own pairs: under a Turkish user "izmir" is
  // "İzmir" and "ılgaz" "Ilgaz"; under an English one "ilgaz" is "Ilgaz".
  Table->SetOptions(Table->GetOptions() << mtoTextFieldsCaseInsensitive);
}
// [/filter-case]

// [filter-edit]
void EditCityFilter(TDBGridKv* Grid) {
  // The editor over City's filter cell, as a click there opens it; the user types and presses Enter.
  Grid->StartFilterEdit(Grid->FindFieldColumn(L"City")->GetIndex());
}
// [/filter-edit]

void CheckFilter(TDBGridKv* Grid, TReport& Report) {
  TDataSet* Table = Grid->GetDataSource()->GetDataSet();
  ShowOnlyCity(Grid, L"İzmir");
  Report[L"izmir"] = IntToStr(Table->GetRecordCount());
  Report[L"izmir.cities"] = DistinctValues(Table, L"City");
  Grid->FindFieldColumn(L"City")->GetSTFilter()->SetExpressionStr(L"~ 'izmir'");
  Grid->ApplyFilter();
  Report[L"izmir.lower.case"] = IntToStr(Table->GetRecordCount());
  IgnoreCaseInFilters(static_cast<TMemTableKv*>(Table));
  Grid->ApplyFilter();
  Report[L"izmir.lower"] = IntToStr(Table->GetRecordCount());
  Grid->FindFieldColumn(L"City")->GetSTFilter()->SetExpressionStr(L"~ 'ılgaz'");
  Grid->ApplyFilter();
  Report[L"ilgaz.lower"] = DistinctValues(Table, L"City");
  Grid->FindFieldColumn(L"City")->GetSTFilter()->SetExpressionStr(L"~ 'ilgaz'");
  Grid->ApplyFilter();
  Report[L"ilgaz.dotted"] = DistinctValues(Table, L"City");
  ShowAllCities(Grid);
  Report[L"all"] = IntToStr(Table->GetRecordCount());
  // What a user types into the editor opened from code is applied with it.
  EditCityFilter(Grid);
  Report[L"editing"] = Grid->GetFilterEditMode() ? L"yes" : L"no";
  Grid->GetFilterEdit()->SetText(L"Bursa");
  Grid->ApplyFilter();
  Report[L"typed"] =
      IntToStr(Table->GetRecordCount()) + L" " + Grid->FindFieldColumn(L"City")->GetSTFilter()->GetExpressionStr();
}

// ---- The search panel --------------------------------------------------------------------------

// [search]
void EnableSearchPanel(TDBGridKv* Grid) {
  // Ctrl+F in the grid opens the panel; what a user types there is searched and marked.
  Grid->GetSearchPanel()->SetEnabled(true);
  Grid->GetSearchPanel()->SetFilterEnabled(true);
}

void FilterBySearch(TDBGridKv* Grid, const String& Text) {
  // Setting the text from code only fills the panel's editor: filtering is a call of its own.
  Grid->GetSearchPanel()->SetSearchingText(Text);
  Grid->GetSearchPanel()->ApplySearchFilter();
}
// [/search]

void CheckSearch(TDBGridKv* Grid, TReport& Report) {
  TDataSet* Table = Grid->GetDataSource()->GetDataSet();
  FilterBySearch(Grid, L"müşteri 999");
  Report[L"hits"] = IntToStr(Table->GetRecordCount());
  Report[L"hits.ids"] = FirstValues(Table, L"ID", 20);
  Grid->GetSearchPanel()->CancelSearchFilter();
  Report[L"after.cancel"] = IntToStr(Table->GetRecordCount());
}

// ---- Grouping ------------------------------------------------------------------------------------

// [grouping]
void GroupByCity(TDBGridKv* Grid) {
  TDBGridKvDataGroupsKv* Grouping = Grid->GetDataGrouping();
  auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(Grouping->GetGroupLevels()->Add());
  Level->SetColumn(Grid->FindFieldColumn(L"City"));
  // Each group's sum of Amount, in a footer under the group.
  TGridDataGroupFooterKv* Footer = Grouping->GetFooters()->Add();
  Footer->SetVisible(true);
  Footer->GetColumnItems()->GetItem(Grid->FindFieldColumn(L"Amount")->GetIndex())->SetValueType(gfvSumKv);
  Grouping->SetDefaultStateExpanded(true);  // groups start collapsed otherwise
  Grouping->SetGroupPanelVisible(true);     // titles dragged there group the records too
  Grouping->SetActive(true);
}
// [/grouping]

void CheckGrouping(TDBGridKv* Grid, TReport& Report) {
  TGridGroupDataTreeKv* Tree = Grid->GetDataGrouping()->GetGroupDataTree();
  TGroupDataTreeNodeKv* Root = Tree->GetRoot();
  const Integer Amount = Grid->FindFieldColumn(L"Amount")->GetIndex();
  TGridDataGroupFooterColumnItemKv* Item =
      Grid->GetDataGrouping()->GetFooters()->GetFooter(0)->GetColumnItems()->GetItem(Amount);
  String Groups;
  for (Integer I = 0; I < Root->GetCount(); ++I) {
    TGroupDataTreeNodeKv* Group = Root->GetDataItem(I);
    Groups += (I ? L" | " : L"") + VarToStr(Group->GetKeyValue()) + L" " +
              Item->ConvertToDisplayText(Group->GetFooterItem(0)->GetFooterValues(Amount));
  }
  Report[L"groups"] = Groups;
  Report[L"expanded"] = Root->GetCount() && Root->GetDataItem(0)->GetExpanded() ? L"yes" : L"no";
  Report[L"rows"] = IntToStr(Tree->GetFlatVisibleCount());
  // An export of the grouped grid: the title and the records in the dataset's order, without the
  // group rows and their footers.
  TMemoryStream Text;
  ExportDBGridKvToStream(TDBGridKvExportAsUnicodeText::StaticClass(), Grid, &Text, true);
  String All(static_cast<const Char*>(Text.GetMemory()), size_t(Text.GetSize()) / sizeof(Char));
  if (!All.empty() && All[0] == 0xFEFF) All.erase(0, 1);
  TStringList Lines;
  Lines.SetText(All);
  Report[L"export.lines"] = IntToStr(Lines.GetCount());
  String First;
  for (Integer I = 1; I <= 3 && I < Lines.GetCount(); ++I)
    First += (I > 1 ? L" | " : L"") + Copy(Lines.GetStrings(I), 1, Pos(L"\t", Lines.GetStrings(I)) - 1);
  Report[L"export.first.ids"] = First;
}

// ---- Reading what the grid shows ----------------------------------------------------------------

// [reading]
Integer ShownRecords(TDBGridKv* Grid) {
  // The records the filter row and the search panel let through.
  return Grid->GetDataSource()->GetDataSet()->GetRecordCount();
}

String ShownText(TDBGridKv* Grid, const String& FieldName) {
  // The current record's cell as the grid paints it: the locale's forms, lookups, display formats.
  return Grid->FindFieldColumn(FieldName)->GetDisplayText();
}

String GroupFooterText(TDBGridKv* Grid, TGroupDataTreeNodeKv* Group, Integer Footer,
                       const String& FieldName) {
  // Footer: the footer's index in GetFooters() of the grouping; the value: the column's index.
  const Integer Column = Grid->FindFieldColumn(FieldName)->GetIndex();
  const Variant Value = Group->GetFooterItem(Footer)->GetFooterValues(Column);
  TGridDataGroupFooterKv* Shown = Grid->GetDataGrouping()->GetFooters()->GetFooter(Footer);
  return Shown->GetColumnItems()->GetItem(Column)->ConvertToDisplayText(Value);
}
// [/reading]

void CheckReading(TDBGridKv* Grid, TReport& Report) {
  TDataSet* Table = Grid->GetDataSource()->GetDataSet();
  Report[L"records"] = IntToStr(ShownRecords(Grid));
  Table->Locate(L"ID", 5, {});
  Report[L"fifth"] = ShownText(Grid, L"Amount") + L" " + ShownText(Grid, L"Day");
  TGroupDataTreeNodeKv* Ankara = Grid->GetDataGrouping()->GetGroupDataTree()->GetRoot()->GetDataItem(0);
  Report[L"ankara"] = VarToStr(Ankara->GetKeyValue()) + L" " + GroupFooterText(Grid, Ankara, 0, L"Amount");
  // Names are compared as the user's locale does: under a Turkish user "CITY" is not "City".
  Report[L"upper.name"] =
      String(Table->FindField(L"CITY") ? L"found" : L"none") + L" " + (Table->FindField(L"City") ? L"found" : L"none");
  try {
    Table->FieldByName(L"CITY");
  } catch (const Exception& E) {
    Report[L"upper.error"] = E.Message();
  }
}

// ---- Saved layouts -------------------------------------------------------------------------------

// [layout]
const TDBGridKvRestoreParams AllOfTheLayout{grpColIndexKv, grpColWidthsKv, grpSortMarkerKv, grpColVisibleKv};

void SaveLayout(TDBGridKv* Grid, const String& IniFileName) {
  Grid->SaveGridLayoutIni(IniFileName, L"SalesGrid", true);
}

void RestoreLayout(TDBGridKv* Grid, const String& IniFileName) {
  Grid->RestoreGridLayoutIni(IniFileName, L"SalesGrid", AllOfTheLayout);
}
// [/layout]

// [layout-registry]
void SaveLayoutToRegistry(TDBGridKv* Grid) {
  // Under HKEY_CURRENT_USER\Software\Shop, in a key of the form's class and the grid's name.
  TRegIniFile Registry(L"Software\\Shop");
  Grid->SaveGridLayout(&Registry);
}

void RestoreLayoutFromRegistry(TDBGridKv* Grid) {
  TRegIniFile Registry(L"Software\\Shop");
  Grid->RestoreGridLayout(&Registry, AllOfTheLayout);
}
// [/layout-registry]

// [layout-grouping]
// A saved layout holds no grouping: the program keeps the grouped columns' fields itself.
void SaveGrouping(TDBGridKv* Grid, const String& IniFileName) {
  TStringList Fields;
  TGridDataGroupLevelsKv* Levels = Grid->GetDataGrouping()->GetGroupLevels();
  for (Integer I = 0; I < Levels->GetCount(); ++I)
    if (TColumnKv* Column = static_cast<TDBGridKvDataGroupLevelKv*>(Levels->GetDataGroup(I))->GetColumnKv())
      Fields.Add(Column->GetFieldName());
  TIniFile Ini(IniFileName);
  Ini.WriteString(L"SalesGrid.Grouping", L"Fields", Fields.GetCommaText());
}

void RestoreGrouping(TDBGridKv* Grid, const String& IniFileName) {
  TIniFile Ini(IniFileName);
  TStringList Fields;
  Fields.SetCommaText(Ini.ReadString(L"SalesGrid.Grouping", L"Fields", L""));
  TDBGridKvDataGroupsKv* Grouping = Grid->GetDataGrouping();
  Grouping->GetGroupLevels()->Clear();
  for (Integer I = 0; I < Fields.GetCount(); ++I)
    if (TColumnKv* Column = Grid->FindFieldColumn(Fields.GetStrings(I)))
      static_cast<TDBGridKvDataGroupLevelKv*>(Grouping->GetGroupLevels()->Add())->SetColumn(Column);
  Grouping->SetActive(Grouping->GetGroupLevels()->GetCount() > 0);
}
// [/layout-grouping]

void CheckLayout(TDBGridKv* Grid, TReport& Report) {
  const String Ini = IncludeTrailingPathDelimiter(ParamStr(2)) + L"layout.ini";
  DeleteFile(Ini);
  Grid->FindFieldColumn(L"Customer")->SetWidth(211);
  Grid->FindFieldColumn(L"Amount")->SetIndex(0);
  SaveLayout(Grid, Ini);
  Grid->FindFieldColumn(L"Customer")->SetWidth(50);
  Grid->FindFieldColumn(L"Amount")->SetIndex(3);
  RestoreLayout(Grid, Ini);
  Report[L"width"] = IntToStr(Grid->FindFieldColumn(L"Customer")->GetWidth());
  Report[L"first.column"] = Grid->GetColumns()->GetColumn(0)->GetFieldName();
  Grid->FindFieldColumn(L"Customer")->SetWidth(177);
  SaveLayoutToRegistry(Grid);
  Grid->FindFieldColumn(L"Customer")->SetWidth(50);
  RestoreLayoutFromRegistry(Grid);
  Report[L"registry.width"] = IntToStr(Grid->FindFieldColumn(L"Customer")->GetWidth());
  // A column's key starts with the grid's name; a grid without one writes ".Amount".
  const String Name = Grid->GetName();
  Grid->SetName(String());
  Grid->SaveGridLayoutIni(Ini, L"Unnamed", true);
  Grid->SetName(Name);
  TIniFile File(Ini);
  TStringList Named, Unnamed;
  File.ReadSection(L"SalesGrid", &Named);
  File.ReadSection(L"Unnamed", &Unnamed);
  Report[L"keys"] = Named.GetStrings(0) + L" " + Unnamed.GetStrings(0);
  // The grouping, kept by the program beside the layout, comes back on a grid without it.
  GroupByCity(Grid);
  SaveGrouping(Grid, Ini);
  Grid->GetDataGrouping()->SetActive(false);
  Grid->GetDataGrouping()->GetGroupLevels()->Clear();
  RestoreGrouping(Grid, Ini);
  TGroupDataTreeNodeKv* Root = Grid->GetDataGrouping()->GetGroupDataTree()->GetRoot();
  Report[L"grouping"] = (Grid->GetDataGrouping()->GetActive() ? L"active, " : L"inactive, ") +
                        IntToStr(Root->GetCount()) + L" groups, the first " +
                        (Root->GetCount() ? VarToStr(Root->GetDataItem(0)->GetKeyValue()) : String());
}

// ---- Export --------------------------------------------------------------------------------------

// [export]
void ExportTo(TDBGridKv* Grid, const String& CsvFileName, const String& XmlFileName) {
  // Every record of the dataset and every shown column (IsExportAll); false exports the selection.
  TFileStream Csv(CsvFileName, fmCreate);
  ExportDBGridKvToStream(TDBGridKvExportAsCSV::StaticClass(), Grid, &Csv, true);
  TFileStream Xml(XmlFileName, fmCreate);
  ExportDBGridKvToStream(TDBGridKvExportAsXMLSpreadsheet::StaticClass(), Grid, &Xml, true);
}
// [/export]

// [import]
void ImportFrom(TDBGridKv* Grid, const String& TextFileName) {
  // Tab-separated lines in the columns' order, written over the records from the first one on
  // (false: from the current record and column on, or into the selection).
  TFileStream Text(TextFileName, fmOpenRead);
  ImportDBGridKvFromStream(TDBGridKvImportAsUnicodeText::StaticClass(), Grid, &Text, true);
}
// [/import]

// [round-trip]
// The records as Unicode text without the title line (nor footer lines), which the import reads
// back from the first line on.
class TRecordsOnlyExport : public TDBGridKvExportAsUnicodeText {
 public:
  void WriteTitle(TColumnsKvList*) override {}
  void WriteFooter(TColumnsKvList*, Integer) override {}
};

void SaveRecords(TDBGridKv* Grid, const String& FileName) {
  TFileStream File(FileName, fmCreate);
  TRecordsOnlyExport Export;
  Export.SetDBGridKv(Grid);
  Export.ExportToStream(&File, true);
}

void LoadRecords(TDBGridKv* Grid, const String& FileName) {
  TFileStream File(FileName, fmOpenRead);
  ImportDBGridKvFromStream(TDBGridKvImportAsUnicodeText::StaticClass(), Grid, &File, true);
}
// [/round-trip]

// [import-answers]
// An import that asks no user: each value a column refuses (and each column it cannot write) is
// skipped and noted, and so is what the import says as it ends (the lines it left out).
class TNotingImport : public TDBGridKvImportAsUnicodeText {
 public:
  Integer AskImportError(const String& Reason) override {
    Notes.Add(Reason);
    return mrYes;  // skip it and go on; mrAll: and every later one unasked; else: end (EAbort)
  }
  void TellImportResult(const String& Text) override { Notes.Add(Text); }
  TStringList Notes;
};

String ImportWithoutAUser(TDBGridKv* Grid, const String& FileName) {
  TFileStream File(FileName, fmOpenRead);
  TNotingImport Import;
  Import.SetDBGridKv(Grid);
  Import.ImportFromStream(&File, true);
  return Import.Notes.GetText();
}
// [/import-answers]

// [unicode-file]
// A Unicode text file that other programs open as such: the export's UTF-16 after the byte-order
// mark, which the export itself does not write.
void ExportUnicodeFile(TDBGridKv* Grid, const String& FileName) {
  TFileStream File(FileName, fmCreate);
  const Byte Mark[] = {0xFF, 0xFE};
  File.WriteBuffer(Mark, sizeof(Mark));
  ExportDBGridKvToStream(TDBGridKvExportAsUnicodeText::StaticClass(), Grid, &File, true);
}
// [/unicode-file]

void CheckExport(TDBGridKv* Grid, TReport& Report) {
  const String Folder = IncludeTrailingPathDelimiter(ParamStr(2));
  ExportTo(Grid, Folder + L"sales.csv", Folder + L"sales.xml");
  {
    TFileStream Bare(Folder + L"sales-unicode.txt", fmCreate);
    ExportDBGridKvToStream(TDBGridKvExportAsUnicodeText::StaticClass(), Grid, &Bare, true);
  }
  ExportUnicodeFile(Grid, Folder + L"sales-unicode-marked.txt");
  // The amounts shown as money: the currency sign goes into the CSV with them.
  TDataSet* Sales = Grid->GetDataSource()->GetDataSet();
  auto* Amount = static_cast<TFloatField*>(Sales->FieldByName(L"Amount"));
  Amount->SetCurrency(true);
  {
    TFileStream Csv(Folder + L"money.csv", fmCreate);
    ExportDBGridKvToStream(TDBGridKvExportAsCSV::StaticClass(), Grid, &Csv, true);
  }
  Amount->SetCurrency(false);
  // A Unicode text of two records to import (UTF-16), with the values as a Turkish user types them.
  const String Import = Folder + L"import.txt";
  {
    // The user's own forms: 1,5 and 1.2.2024 under a Turkish user, 1.5 and 2/1/2024 under an English one.
    TFileStream Text(Import, fmCreate);
    const String Lines = L"20001\tŞule Işık\tIğdır\t" + FloatToStr(1.5) + L"\t" + DateToStr(EncodeDate(2024, 2, 1)) +
                         L"\r\n20002\tİlker\tIğdır\t" + FloatToStr(2.5) + L"\t" + DateToStr(EncodeDate(2024, 2, 2));
    Text.WriteBuffer(Lines.c_str(), Lines.size() * sizeof(Char));
  }
  TDataSet* Table = Grid->GetDataSource()->GetDataSet();
  ImportFrom(Grid, Import);
  Report[L"count.after.import"] = IntToStr(Table->GetRecordCount());
  Report[L"imported"] = FirstValues(Table, L"Customer", 3) + L" / " + FirstValues(Table, L"Amount", 3) + L" / " +
                        FirstValues(Table, L"Day", 2);
  // Saved, changed and loaded again: every record as it was saved, none added.
  const String Saved = Folder + L"records.txt";
  SaveRecords(Grid, Saved);
  Table->First();
  Table->Edit();
  Table->FieldByName(L"Customer")->SetAsString(L"Değişti");
  Table->Post();
  LoadRecords(Grid, Saved);
  Report[L"round.trip"] = IntToStr(Table->GetRecordCount()) + L" / " + FirstValues(Table, L"Customer", 2) + L" / " +
                          FirstValues(Table, L"Amount", 2) + L" / " + FirstValues(Table, L"Day", 2);
}

// ---- Memo fields --------------------------------------------------------------------------------

// [memo]
void ShowNotesAsText(TDBGridKv* Grid) {
  // A memo field (ftWideMemo, ftMemo) is shown, edited, exported and imported as its text only
  // with DrawMemoText: else its cells show "(WIDEMEMO)" and an import cannot write it.
  Grid->SetDrawMemoText(true);
}
// [/memo]

// Products with notes of several lines, in a grid of their own on the form.
TDBGridKv* MakeProducts(TDBGridKv* Beside) {
  auto* Form = static_cast<TForm*>(Beside->GetOwner());
  auto* Products = new TMemTableKv(Form);
  Products->GetFieldDefs()->Add(L"ID", ftInteger);
  Products->GetFieldDefs()->Add(L"Name", ftWideString, 30);
  Products->GetFieldDefs()->Add(L"Notes", ftWideMemo);
  Products->CreateDataSet();
  TDBGridKv* Grid = MakeGrid(Form, Products);
  Grid->SetAlign(alBottom);
  Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv});
  return Grid;
}

// A product's notes with their line breaks shown as "/".
String NotesOf(TDataSet* Products) {
  return StringReplace(Products->FieldByName(L"Notes")->GetAsString(), L"\r\n", L"/", {rfReplaceAll});
}

void CheckMemo(TDBGridKv* Sales, TReport& Report) {
  const String Folder = IncludeTrailingPathDelimiter(ParamStr(2));
  TDBGridKv* From = MakeProducts(Sales);
  TDataSet* Products = From->GetDataSource()->GetDataSet();
  Products->AppendRecord({1, L"Ilgaz Balı", L"Çam balı\r\n\"Yayla\" üretimi\r\nSon kullanma: 2025"});
  Products->AppendRecord({2, L"Çay", L"Tek satır"});
  Products->First();
  Report[L"cell.plain"] = From->FindFieldColumn(L"Notes")->GetDisplayText();
  ShowNotesAsText(From);
  Report[L"cell.text"] = StringReplace(From->FindFieldColumn(L"Notes")->GetDisplayText(), L"\r\n", L"/", {rfReplaceAll});
  SaveRecords(From, Folder + L"products.txt");
  // Into an empty copy shown as text: every note whole, its lines too.
  TDBGridKv* To = MakeProducts(Sales);
  ShowNotesAsText(To);
  LoadRecords(To, Folder + L"products.txt");
  TDataSet* Copy = To->GetDataSource()->GetDataSet();
  Copy->First();
  Report[L"round.trip"] = IntToStr(Copy->GetRecordCount()) + L" / " + NotesOf(Copy);
  Report[L"round.trip.whole"] = NotesOf(Copy) == NotesOf(Products) ? L"yes" : L"no";
  // Into a copy that does not show the notes as text: the import names the column once.
  TDBGridKv* Plain = MakeProducts(Sales);
  Report[L"plain.notes"] = StringReplace(ImportWithoutAUser(Plain, Folder + L"products.txt"), L"\r\n", L" | ", {rfReplaceAll});
  TDataSet* PlainCopy = Plain->GetDataSource()->GetDataSet();
  PlainCopy->First();
  Report[L"plain.stored"] = IntToStr(PlainCopy->GetRecordCount()) + L" / " + PlainCopy->FieldByName(L"Name")->GetAsString() +
                            L" / " + (PlainCopy->FieldByName(L"Notes")->IsNull() ? L"no notes" : L"notes");
  // A CSV read as text into an empty grid, answered by the program: each line whole into ID,
  // which refuses it; no line becomes a record.
  const String Csv = Folder + L"products-csv.txt";
  {
    TFileStream Text(Csv, fmCreate);
    const String Lines = L"\"1\";\"Müşteri 1\"\r\n\"2\";\"Müşteri 2\"";
    Text.WriteBuffer(Lines.c_str(), Lines.size() * sizeof(Char));
  }
  TDBGridKv* Empty = MakeProducts(Sales);
  TStringList Notes;
  Notes.SetText(ImportWithoutAUser(Empty, Csv));
  Report[L"csv.added"] = IntToStr(Empty->GetDataSource()->GetDataSet()->GetRecordCount());
  Report[L"csv.notes"] = IntToStr(Notes.GetCount()) + L": " + (Notes.GetCount() ? Notes.GetStrings(0) : String()) +
                         L" | " + (Notes.GetCount() ? Notes.GetStrings(Notes.GetCount() - 1) : String());
}

// ---- The row detail panel ------------------------------------------------------------------------

// [detail-panel]
void ShowDetails(TDBGridKv* Grid) {
  // A sign in each row's first cell opens a panel under the current record with these controls.
  Grid->GetRowDetailPanel()->SetActive(true);
  Grid->GetRowDetailPanel()->SetHeight(60);
  TDBEditKv* Customer = new TDBEditKv(Grid->GetOwner());
  Customer->SetName(L"DetailCustomer");
  Customer->SetParent(Grid->GetRowDetailPanelControl());
  Customer->SetBounds(8, 8, 240, 22);
  Customer->SetDataSource(Grid->GetDataSource());
  Customer->SetDataField(L"Customer");
}
// [/detail-panel]

void CheckDetailPanel(TDBGridKv* Grid, TReport& Report) {
  TDataSet* Table = Grid->GetDataSource()->GetDataSet();
  Table->MoveBy(4);
  Grid->GetRowDetailPanel()->SetVisible(true);
  Application->ProcessMessages();
  auto* Customer = static_cast<TDBEditKv*>(Grid->GetOwner()->FindComponent(L"DetailCustomer"));
  Report[L"open"] = Grid->GetRowDetailPanelControl()->GetVisible() ? L"yes" : L"no";
  Report[L"shows"] = Customer->GetText();
  Table->Next();
  Report[L"follows"] = Customer->GetText();
}

// ---- The lookup grid -----------------------------------------------------------------------------

// [lookup]
TDBLookupGridKv* PickCity(TForm* Form, TDataSource* Sales, TDataSource* Cities) {
  // The list of cities beside the sales; the city picked there is the current sale's City.
  TDBLookupGridKv* Lookup = new TDBLookupGridKv(Form);
  Lookup->SetParent(Form);
  Lookup->SetAlign(alRight);
  Lookup->SetListSource(Cities);
  Lookup->SetKeyField(L"Name");
  Lookup->SetListField(L"Name");
  Lookup->SetFieldDataSource(Sales);  // (the grid's own data source is the list's)
  Lookup->SetDataField(L"City");
  return Lookup;
}
// [/lookup]

void SetUpLookup(TDBGridKv* Grid) {
  TForm* Form = static_cast<TForm*>(Grid->GetOwner());
  TMemTableKv* Cities = new TMemTableKv(Form);
  Cities->GetFieldDefs()->Add(L"Name", ftWideString, 20);
  Cities->CreateDataSet();
  for (const wchar_t* City : {L"Ankara", L"Bursa", L"Çorum", L"Ilgaz", L"İzmir"}) Cities->AppendRecord({String(City)});
  Cities->First();
  TDataSource* Source = new TDataSource(Form);
  Source->SetDataSet(Cities);
  PickCity(Form, Grid->GetDataSource(), Source)->SetName(L"Lookup");
}

void CheckLookup(TDBGridKv* Grid, TReport& Report) {
  auto* Lookup = static_cast<TDBLookupGridKv*>(Grid->GetOwner()->FindComponent(L"Lookup"));
  TDataSet* Sales = Grid->GetDataSource()->GetDataSet();
  Report[L"first"] = VarToStr(Lookup->GetKeyValue());
  Sales->MoveBy(4);
  Report[L"fifth"] = VarToStr(Lookup->GetKeyValue());
  // What a click on Ankara in the list does.
  Lookup->SelectKeyValue(L"Ankara");
  Report[L"state"] = Sales->GetState() == dsEdit ? L"edit" : L"browse";
  if (Sales->GetState() == dsEdit) Sales->Post();
  Report[L"picked"] = Sales->FieldByName(L"City")->GetAsString();
}

// ---- Selection and the clipboard -----------------------------------------------------------------

// [selection]
void CopyFirstRecords(TDBGridKv* Grid, Integer Count) {
  // Rows are selected with Ctrl+click and Shift+click, or from code through the selection's rows;
  // the edit actions let the keys copy (Ctrl+C) and select all (Ctrl+A).
  Grid->SetOptions(Grid->GetOptions() << dgMultiSelect);
  Grid->SetEditActions({geaCopyKv, geaSelectAllKv});
  TDataSet* DataSet = Grid->GetDataSource()->GetDataSet();
  DataSet->First();
  for (Integer I = 0; I < Count; ++I, DataSet->Next()) Grid->GetSelection()->GetRows()->SetCurrentRowSelected(true);
  CopyDBGridKvToClipboard(Grid, false);  // what Ctrl+C does
}
// [/selection]

void CheckSelection(TDBGridKv* Grid, TReport& Report) {
  CopyFirstRecords(Grid, 2);
  String Text = Clipboard()->GetAsText();
  Report[L"clipboard"] = StringReplace(StringReplace(Text, L"\t", L"|", {rfReplaceAll}), L"\r\n", L" / ", {rfReplaceAll});
}

// ---- A date cell ---------------------------------------------------------------------------------

void CheckDateCell(TDBGridKv* Grid, TReport& Report) {
  // The Day column's cell in edit: its editor drops the popup calendar, as the button would.
  Grid->SetFocus();
  Grid->SetSelectedIndex(Grid->FindFieldColumn(L"Day")->GetIndex());
  Grid->ShowEditor();
  auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->GetInplaceEditor());
  if (!Editor) {
    Report[L"calendar"] = L"no editor";
    return;
  }
  Editor->DropDown();
  Application->ProcessMessages();
  TWinControl* List = Editor->GetActiveList();
  Report[L"calendar"] = List && List->GetVisible() ? List->ClassName() : String(L"none shown");
  Report[L"dropped"] = Editor->GetDroppedDown() ? L"yes" : L"no";
  Editor->CloseUp(false);
}

// ---- A tree ---------------------------------------------------------------------------------------

// [tree]
// A menu: each item names its group's ID in Parent (none at the top). In tree mode the table's
// rows are its records under their parents, depth first, and the grid draws the tree.
TMemTableKv* MakeMenu(TComponent* Owner) {
  TMemTableKv* Menu = new TMemTableKv(Owner);
  Menu->GetFieldDefs()->Add(L"ID", ftInteger);
  Menu->GetFieldDefs()->Add(L"Parent", ftInteger);
  Menu->GetFieldDefs()->Add(L"Name", ftWideString, 30);
  Menu->GetFieldDefs()->Add(L"Price", ftCurrency);
  Menu->CreateDataSet();
  Menu->AppendRecord({1, Null, L"İçecekler", Null});
  Menu->AppendRecord({2, 1, L"Çay", 12.5});
  Menu->AppendRecord({3, 1, L"Ayran", 15});
  Menu->AppendRecord({4, Null, L"Tatlılar", Null});
  Menu->AppendRecord({5, 4, L"Künefe", 120});
  Menu->AppendRecord({6, 4, L"Sütlaç", 70});
  Menu->GetTreeList()->SetKeyFieldName(L"ID");
  Menu->GetTreeList()->SetRefParentFieldName(L"Parent");
  Menu->GetTreeList()->SetDefaultNodeExpanded(true);  // else only the top level shows at first
  Menu->GetTreeList()->SetActive(true);
  Menu->First();
  return Menu;
}

void CollapseGroup(TMemTableKv* Menu, Integer GroupId) {
  // The current record's node; the rows under it leave the view (and come back expanded).
  if (Menu->Locate(L"ID", GroupId, {})) Menu->SetTreeNodeExpanded(false);
}
// [/tree]

void ShowMenu(TDBGridKv* Grid) { Grid->GetDataSource()->SetDataSet(MakeMenu(Grid->GetOwner())); }

// Each row's name and level.
String MenuRows(TMemTableKv* Menu) {
  String Out;
  Menu->DisableControls();
  for (Menu->First(); !Menu->GetEof(); Menu->Next())
    Out += (Out.empty() ? L"" : L" | ") + Menu->FieldByName(L"Name")->GetAsString() + L" " +
           IntToStr(Menu->GetTreeNodeLevel());
  Menu->First();
  Menu->EnableControls();
  return Out;
}

void CheckTree(TDBGridKv* Grid, TReport& Report) {
  auto* Menu = static_cast<TMemTableKv*>(Grid->GetDataSource()->GetDataSet());
  Report[L"rows"] = MenuRows(Menu);
  CollapseGroup(Menu, 1);
  Report[L"collapsed"] = MenuRows(Menu) + L" / " + IntToStr(Menu->GetRecordCount());
  Menu->GetTreeList()->FullExpand();
  // A new item goes under the group its Parent names, after the items there.
  Menu->Append();
  Menu->FieldByName(L"ID")->SetAsInteger(7);
  Menu->FieldByName(L"Parent")->SetAsInteger(1);
  Menu->FieldByName(L"Name")->SetAsString(L"Salep");
  Menu->Post();
  Report[L"added"] = MenuRows(Menu);
  // A group put under its own item would be its own ancestor: refused when posted.
  Menu->Locate(L"ID", 1, {});
  Menu->Edit();
  Menu->FieldByName(L"Parent")->SetAsInteger(2);
  try {
    Menu->Post();
    Report[L"loop"] = L"posted";
  } catch (const Exception& E) {
    Report[L"loop"] = E.Message();
  }
  Menu->Cancel();
  // A deleted group's items stay, at the top.
  Menu->Locate(L"ID", 4, {});
  Menu->Delete();
  Report[L"deleted"] = MenuRows(Menu);
}

// ---- A pivot table --------------------------------------------------------------------------------

// [pivot]
// The sales' amounts by city (a record each) and quarter (a field each): a table the program
// builds, which the grid shows as it shows any table.
TMemTableKv* MakePivot(TDataSet* Sales, TComponent* Owner) {
  std::map<String, std::array<double, 4>> Sums;
  Sales->DisableControls();
  for (Sales->First(); !Sales->GetEof(); Sales->Next()) {
    Word Year, Month, Day;
    DecodeDate(Sales->FieldByName(L"Day")->GetAsDateTime(), Year, Month, Day);
    Sums[Sales->FieldByName(L"City")->GetAsString()][(Month - 1) / 3] += Sales->FieldByName(L"Amount")->GetAsFloat();
  }
  Sales->First();
  Sales->EnableControls();
  TMemTableKv* Pivot = new TMemTableKv(Owner);
  Pivot->GetFieldDefs()->Add(L"City", ftWideString, 20);
  for (const wchar_t* Quarter : {L"Q1", L"Q2", L"Q3", L"Q4"}) Pivot->GetFieldDefs()->Add(Quarter, ftFloat);
  Pivot->CreateDataSet();
  for (const auto& [City, Quarter] : Sums) Pivot->AppendRecord({City, Quarter[0], Quarter[1], Quarter[2], Quarter[3]});
  Pivot->SetSortOrder(L"City");  // the user's alphabet
  Pivot->First();
  return Pivot;
}
// [/pivot]

void ShowPivot(TDBGridKv* Grid) {
  Grid->GetDataSource()->SetDataSet(MakePivot(Grid->GetDataSource()->GetDataSet(), Grid->GetOwner()));
}

void CheckPivot(TDBGridKv* Grid, TReport& Report) {
  TDataSet* Pivot = Grid->GetDataSource()->GetDataSet();
  Report[L"columns"] = IntToStr(Grid->GetColumns()->GetCount());
  String Rows;
  for (Pivot->First(); !Pivot->GetEof(); Pivot->Next()) {
    Rows += (Rows.empty() ? L"" : L" | ") + ShownText(Grid, L"City");
    for (const wchar_t* Quarter : {L"Q1", L"Q2", L"Q3", L"Q4"}) Rows += L" " + ShownText(Grid, Quarter);
  }
  Report[L"rows"] = Rows;
}

// ---- The program ---------------------------------------------------------------------------------

struct TTask {
  std::function<void(TDBGridKv*)> SetUp;
  std::function<void(TDBGridKv*, TReport&)> Check;
};

const std::map<String, TTask>& Tasks() {
  static const std::map<String, TTask> All = {
      {L"footers", {ShowTotals, CheckFooters}},
      {L"sort", {SortByTitleClicks, CheckSort}},
      {L"filter", {ShowFilterRow, CheckFilter}},
      {L"title-filter", {FilterInTitles, CheckTitleFilter}},
      {L"search", {EnableSearchPanel, CheckSearch}},
      {L"grouping", {GroupByCity, CheckGrouping}},
      {L"reading", {GroupByCity, CheckReading}},
      {L"layout", {[](TDBGridKv*) {}, CheckLayout}},
      {L"export", {[](TDBGridKv*) {}, CheckExport}},
      {L"detail-panel", {ShowDetails, CheckDetailPanel}},
      {L"lookup", {SetUpLookup, CheckLookup}},
      {L"selection", {[](TDBGridKv*) {}, CheckSelection}},
      {L"date-cell", {[](TDBGridKv*) {}, CheckDateCell}},
      {L"memo", {[](TDBGridKv*) {}, CheckMemo}},
      {L"tree", {ShowMenu, CheckTree}},
      {L"pivot", {ShowPivot, CheckPivot}},
  };
  return All;
}

class TfrmTasks : public TForm {
  DECLARE_CLASS(TfrmTasks, TForm)
 public:
  // The task is the one named by TaskName when the form is made.
  static inline String TaskName = L"footers";
  explicit TfrmTasks(TComponent* AOwner) : TForm(AOwner, 0) {
    const String Name = TaskName;
    SetPosition(poScreenCenter);
    SetClientWidth(720);
    SetClientHeight(480);
    auto Task = Tasks().find(Name);
    SetCaption(L"Data grid tasks: " + Name + (Task == Tasks().end() ? L" (no such task)" : L""));
    Grid = MakeGrid(this, MakeSales(this));
    Grid->SetName(L"Grid");
    if (Task == Tasks().end()) return;
    Task->second.SetUp(Grid);
    Check = Task->second.Check;
  }
  TDBGridKv* Grid = nullptr;
  std::function<void(TDBGridKv*, TReport&)> Check;
};

// Every task's check, each on a form of its own once it is shown, into FOLDER\TASK.txt.
int ReportAll(const String& Folder) {
  int Code = 0;
  for (const auto& [Name, Task] : Tasks()) {
    if (!Task.Check) continue;
    TReport Report;
    TfrmTasks* Form = nullptr;
    try {
      TfrmTasks::TaskName = Name;
      Form = TComponent::Create<TfrmTasks>(Application);
      Form->Show();
      Application->ProcessMessages();
      Task.Check(Form->Grid, Report);
      Application->ProcessMessages();
    } catch (const Exception& E) {
      Report[L"error"] = E.ClassName() + L": " + E.Message();
      Code = 1;
    }
    delete Form;
    TStringList Lines;
    for (const auto& [Key, Value] : Report) Lines.Add(Key + L"=" + Value);
    Lines.SaveToFile(IncludeTrailingPathDelimiter(Folder) + Name + L".txt", TEncoding::UTF8());
  }
  return Code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // [startup]
  FrameworkStartup();
  DBAxisGridsKvStartup();
  DBGridKvStartup();
  // [/startup]
  Application->Initialize();
  int Code = 0;
  if (ParamCount() == 2 && ParamStr(1) == L"--report") {
    Code = ReportAll(ParamStr(2));
  } else {
    if (ParamCount() >= 1) TfrmTasks::TaskName = ParamStr(1);
    TfrmTasks* Form = nullptr;
    Application->CreateForm(Form);
    Application->Run();
  }
  // [shutdown]
  Application->DestroyComponents();  // the forms first: they hold what the units' ends take away
  DBGridKvShutdown();
  DBAxisGridsKvShutdown();
  FrameworkShutdown();
  // [/shutdown]
  return Code;
}
