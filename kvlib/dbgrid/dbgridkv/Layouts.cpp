#include "kvlib/dbgrid/dbgridkv/Layouts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/Forms.h"
#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "framework/TypInfo.h"
#include "framework/sysutils/Format.h"
#include "framework/sysutils/Strings.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/SettingsKeepersKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

TColumnKvRestoreParams GridRestoreToColumnRestore(TDBGridKvRestoreParams Params) {
  const std::uint64_t Grid = Params.ToInt();
  return TColumnKvRestoreParams::FromInt(((Grid >> 5) << 4) | (Grid & 0xF));
}

String ComponentSectionName(TComponent* Component) {
  if (!Component) return String();
  if (dynamic_cast<TCustomForm*>(Component)) return Component->ClassName();
  String Result = Component->GetName();
  for (TComponent* Owner = Component->GetOwner(); Owner; Owner = Owner->GetOwner()) {
    if (dynamic_cast<TCustomForm*>(Owner)) return Owner->ClassName() + Result;
    Result = Owner->GetName() + L"." + Result;
  }
  return Result;
}

std::vector<String> LayoutValueWords(const String& Value) {
  std::vector<String> Words;
  String Word;
  for (const wchar_t C : Value) {
    if (C == L',' || C == L' ') {
      if (!Word.empty()) Words.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  if (!Word.empty()) Words.push_back(Word);
  return Words;
}

Integer LayoutValueWord(const std::vector<String>& Words, Integer N, Integer Default) {
  if (N < 1 || N > Integer(Words.size())) return Default;
  Integer Value;
  return TryStrToInt(Words[N - 1], Value) ? Value : Default;
}

namespace layoutskv {

// Registry and ini files are edited by hand: sizes outside this range are taken as its ends.
constexpr Integer MaxSavedSize = 32767;

Integer Clamp(Integer Value, Integer Low) { return std::clamp(Value, Low, MaxSavedSize); }

// The column among those on one field that owns the field's key: the one with the lowest ID, so
// that reordering the columns does not move the key to another column.
std::unordered_map<TColumnKv*, bool> FieldKeyOwners(TDBGridColumnsKv* Columns) {
  std::map<String, TColumnKv*> Lowest;
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    if (Column->GetFieldName().empty()) continue;
    TColumnKv*& Owner = Lowest[UpperCase(Column->GetFieldName())];
    if (!Owner || Column->GetID() < Owner->GetID()) Owner = Column;
  }
  std::unordered_map<TColumnKv*, bool> Result;
  for (auto& [Field, Column] : Lowest) Result[Column] = true;
  return Result;
}

// A named column owning its field is "Grid1.NAME"; an unnamed one, or a second column on a field,
// is keyed by its collection ID ("Grid1.#3"), so that no two columns share a key.
std::vector<String> ColumnKeys(TCustomDBGridKv* Grid) {
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  auto Owners = FieldKeyOwners(Columns);
  std::vector<String> Keys;
  Keys.reserve(Columns->GetCount());
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    if (Owners.count(Column))
      Keys.push_back(Grid->GetName() + L"." + Column->GetFieldName());
    else
      Keys.push_back(Grid->GetName() + L".#" + IntToStr(Column->GetID()));
  }
  return Keys;
}

// Decimal words joined by commas, as "%d,%d,..." writes them.
String JoinValue(std::initializer_list<Integer> Words) {
  String Result;
  for (Integer Word : Words) {
    if (!Result.empty()) Result += L",";
    Result += IntToStr(Word);
  }
  return Result;
}

String GridValueKey(TCustomIniFile* IniFile) {
  // The registry keeps the grid's value as the section's default value.
  return dynamic_cast<TRegIniFile*>(IniFile) ? String() : String(L"(Default)");
}

void WriteColumnValues(TCustomDBGridKv* Grid, TCustomIniFile* IniFile, const String& Section, bool EraseSection) {
  if (EraseSection || dynamic_cast<TRegIniFile*>(IniFile)) IniFile->EraseSection(Section);
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  std::vector<String> Keys = ColumnKeys(Grid);
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    TColumnTitleKv* Title = Column->GetTitle();
    IniFile->WriteString(Section, Keys[I],
                         JoinValue({Column->GetIndex(), Column->GetWidth(), Integer(Title->GetSortMarker()),
                                    Column->GetVisible() ? 1 : 0, Title->GetSortIndex(),
                                    Integer(Column->GetDropDownRows()), Column->GetDropDownWidth(),
                                    Column->GetInRowLinePos(), Column->GetInRowLineHeight()}));
  }
}

void WriteGridValue(TCustomDBGridKv* Grid, TCustomIniFile* IniFile, const String& Section, bool EraseSection) {
  WriteColumnValues(Grid, IniFile, Section, EraseSection);
  IniFile->WriteString(Section, GridValueKey(IniFile), JoinValue({Grid->GetRowHeight(), Grid->GetRowLines()}));
}

// The sort the titles claim: the marked columns in order with their markers.
std::vector<std::pair<TColumnKv*, TSortMarkerKv>> SortMarking(TCustomDBGridKv* Grid) {
  std::vector<std::pair<TColumnKv*, TSortMarkerKv>> Marking;
  TColumnsKvList* Marked = Grid->GetSortMarkedColumns();
  for (Integer I = 0; I < Marked->Count(); ++I)
    if (auto* Column = static_cast<TColumnKv*>(Marked->GetColumn(I)))
      Marking.emplace_back(Column, Column->GetTitle()->GetSortMarker());
  return Marking;
}

// Runs Body under the grid's update lock with auto-fit switched off; both come back on every way
// out (auto-fit on again fits the widths, else the layout is renewed). Markers the restore changed
// sort the records as a title click would, so that no title claims an order the rows lack.
template <class F>
void UnderRestoreLock(TCustomDBGridKv* Grid, F&& Body) {
  const auto Marking = SortMarking(Grid);
  const bool AutoFit = Grid->GetAutoFitColWidths();
  Grid->BeginUpdate();
  // Inside the columns' update sort markers and indexes are taken as they are; its end rebuilds
  // the grid's list of sort-marked columns from them.
  Grid->GetColumns()->BeginUpdate();
  auto Close = [Grid, AutoFit] {
    Grid->GetColumns()->EndUpdate();
    Grid->EndUpdate();
    if (AutoFit)
      Grid->SetAutoFitColWidths(true);
    else
      Grid->LayoutChanged();
  };
  auto Sort = [Grid, &Marking] {
    if (Grid->GetDataLink()->GetActive() && SortMarking(Grid) != Marking) Grid->SortMarkingChanged();
  };
  try {
    if (AutoFit) Grid->SetAutoFitColWidths(false);
    Body();
  } catch (...) {
    // The first error is the one the caller sees.
    try {
      Close();
      Sort();
    } catch (...) {
    }
    throw;
  }
  Close();
  Sort();
}

// A sort index names a place among the columns; one beyond them means nothing, as a word that is
// no number, and would make the grid hold that many places.
bool IsSortIndex(Integer Value, Integer ColumnCount) { return Value >= 0 && Value <= ColumnCount; }

Integer SortIndexWord(const std::vector<String>& Words, Integer ColumnCount) {
  const Integer Value = LayoutValueWord(Words, 5, 0);
  return IsSortIndex(Value, ColumnCount) ? Value : 0;
}

struct TSavedColumn {
  TColumnKv* Column;
  Integer OldIndex;
  Integer SavedIndex = -1;
  Integer SortIndex = 0;
};

void ReadColumnValues(TCustomDBGridKv* Grid, TCustomIniFile* IniFile, const String& Section,
                      TColumnKvRestoreParams Params) {
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  std::vector<String> Keys = ColumnKeys(Grid);
  std::vector<TSavedColumn> Saved;
  Saved.reserve(Columns->GetCount());
  for (Integer I = 0; I < Columns->GetCount(); ++I) Saved.push_back({Columns->GetColumn(I), I});
  UnderRestoreLock(Grid, [&] {
    for (size_t I = 0; I < Saved.size(); ++I) {
      TSavedColumn& S = Saved[I];
      const String Value = IniFile->ReadString(Section, Keys[I], String());
      if (Value.empty()) continue;
      const std::vector<String> W = LayoutValueWords(Value);
      TColumnKv* Column = S.Column;
      TColumnTitleKv* Title = Column->GetTitle();
      S.SavedIndex = std::max(LayoutValueWord(W, 1, -1), -1);
      if (Params.Contains(crpColWidthsKv)) Column->SetWidth(Clamp(LayoutValueWord(W, 2, Column->GetWidth()), 0));
      if (Params.Contains(crpSortMarkerKv)) {
        const Integer Marker = LayoutValueWord(W, 3, -1);
        if (Marker >= smNoneKv && Marker <= smUpKv) Title->SetSortMarker(TSortMarkerKv(Marker));
      }
      if (Params.Contains(crpColVisibleKv)) Column->SetVisible(LayoutValueWord(W, 4, Column->GetVisible() ? 1 : 0) != 0);
      if (Params.Contains(crpSortMarkerKv)) S.SortIndex = SortIndexWord(W, Integer(Saved.size()));
      if (Params.Contains(crpDropDownRowsKv))
        Column->SetDropDownRows(Clamp(LayoutValueWord(W, 6, Integer(Column->GetDropDownRows())), 0));
      if (Params.Contains(crpDropDownWidthKv))
        Column->SetDropDownWidth(Clamp(LayoutValueWord(W, 7, Column->GetDropDownWidth()), 0));
      if (Params.Contains(crpRowPanelColPlacementKv)) {
        Column->SetInRowLinePos(Clamp(LayoutValueWord(W, 8, Column->GetInRowLinePos()), 0));
        Column->SetInRowLineHeight(Clamp(LayoutValueWord(W, 9, Column->GetInRowLineHeight()), 1));
      }
    }
    if (Params.Contains(crpSortMarkerKv))
      for (TSavedColumn& S : Saved) S.Column->GetTitle()->SetSortIndex(S.SortIndex);
    if (Params.Contains(crpColIndexKv)) {
      // The first column saved at each place; a place no column claims moves the later ones up.
      std::unordered_map<Integer, TColumnKv*> AtPlace;
      for (TSavedColumn& S : Saved)
        if (S.SavedIndex >= 0) AtPlace.emplace(S.SavedIndex, S.Column);
      Integer Missing = 0;
      const Integer Count = Integer(Saved.size());
      for (Integer I = 0; I < Count; ++I) {
        auto Found = AtPlace.find(I);
        if (Found == AtPlace.end())
          ++Missing;
        else
          Found->second->SetIndex(I - Missing);
      }
      for (TSavedColumn& S : Saved)
        if (S.SavedIndex == -1) S.Column->SetIndex(S.OldIndex);
    }
  });
}

void ReadGridValue(TCustomDBGridKv* Grid, TCustomIniFile* IniFile, const String& Section,
                   TDBGridKvRestoreParams Params) {
  ReadColumnValues(Grid, IniFile, Section, GridRestoreToColumnRestore(Params));
  if (!Params.Contains(grpRowHeightKv)) return;
  // A store without the grid's value, or a word that is missing or no number, keeps what the grid has.
  const std::vector<String> W = LayoutValueWords(IniFile->ReadString(Section, GridValueKey(IniFile), String()));
  const Integer Height = LayoutValueWord(W, 1, -1), Lines = LayoutValueWord(W, 2, -1);
  if (Height >= 0) Grid->SetRowHeight(std::min(Height, MaxSavedSize));
  // A line count is no pixel size: it is bounded by the lines a row takes.
  if (Lines >= 0) Grid->SetRowLines(std::min(Lines, DBGridKvMaxRowLines));
}

}  // namespace layoutskv

// ---- The registry and ini forms -----------------------------------------------------------------------

void TCustomDBGridKv::SaveColumnsLayout(TRegIniFile* IniFile) {
  layoutskv::WriteColumnValues(this, IniFile, ComponentSectionName(this), true);
}

void TCustomDBGridKv::SaveColumnsLayout(TCustomIniFile* IniFile, const String& Section) {
  layoutskv::WriteColumnValues(this, IniFile, Section, false);
}

void TCustomDBGridKv::SaveColumnsLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection) {
  auto IniFile = std::make_unique<TIniFile>(IniFileName);
  layoutskv::WriteColumnValues(this, IniFile.get(), Section, DeleteSection);
}

void TCustomDBGridKv::RestoreColumnsLayout(TRegIniFile* IniFile, TColumnKvRestoreParams RestoreParams) {
  layoutskv::ReadColumnValues(this, IniFile, ComponentSectionName(this), RestoreParams);
}

void TCustomDBGridKv::RestoreColumnsLayout(TCustomIniFile* IniFile, const String& Section,
                                           TColumnKvRestoreParams RestoreParams) {
  layoutskv::ReadColumnValues(this, IniFile, Section, RestoreParams);
}

void TCustomDBGridKv::RestoreColumnsLayoutIni(const String& IniFileName, const String& Section,
                                              TColumnKvRestoreParams RestoreParams) {
  auto IniFile = std::make_unique<TIniFile>(IniFileName);
  layoutskv::ReadColumnValues(this, IniFile.get(), Section, RestoreParams);
}

void TCustomDBGridKv::SaveGridLayout(TRegIniFile* IniFile) {
  layoutskv::WriteGridValue(this, IniFile, ComponentSectionName(this), true);
}

void TCustomDBGridKv::SaveGridLayout(TCustomIniFile* IniFile, const String& Section) {
  layoutskv::WriteGridValue(this, IniFile, Section, false);
}

void TCustomDBGridKv::SaveGridLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection) {
  auto IniFile = std::make_unique<TIniFile>(IniFileName);
  layoutskv::WriteGridValue(this, IniFile.get(), Section, DeleteSection);
}

void TCustomDBGridKv::RestoreGridLayout(TRegIniFile* IniFile, TDBGridKvRestoreParams RestoreParams) {
  layoutskv::ReadGridValue(this, IniFile, ComponentSectionName(this), RestoreParams);
}

void TCustomDBGridKv::RestoreGridLayout(TCustomIniFile* IniFile, const String& Section,
                                        TDBGridKvRestoreParams RestoreParams) {
  layoutskv::ReadGridValue(this, IniFile, Section, RestoreParams);
}

void TCustomDBGridKv::RestoreGridLayoutIni(const String& IniFileName, const String& Section,
                                           TDBGridKvRestoreParams RestoreParams) {
  auto IniFile = std::make_unique<TIniFile>(IniFileName);
  layoutskv::ReadGridValue(this, IniFile.get(), Section, RestoreParams);
}

// ---- The settings-keeper forms -------------------------------------------------------------------------

namespace layoutskv {

String BoolName(bool Value) { return Value ? String(L"True") : String(L"False"); }

// A Boolean entry by its name; anything else is no answer.
bool TryGetBool(TSettingsKeeperKv* Keeper, const String& Key, bool& Value) {
  String Text;
  if (!Keeper->TryGetStringValue(Key, Text)) return false;
  if (SameText(Text, L"True")) {
    Value = true;
    return true;
  }
  if (SameText(Text, L"False")) {
    Value = false;
    return true;
  }
  return false;
}

// An enumeration entry by one of its type's names; anything else is no answer.
template <class T>
bool TryGetEnum(TSettingsKeeperKv* Keeper, const String& Key, T& Value) {
  String Text;
  if (!Keeper->TryGetStringValue(Key, Text)) return false;
  const Integer Ordinal = GetEnumValue(TypeInfo<T>(), Text);
  if (Ordinal < 0) return false;
  Value = T(Ordinal);
  return true;
}

// The column that owns a field's entry: as the keys of the ini form, the lowest ID among the
// columns on the field, so that a write and a read meet the same column.
TColumnKv* FieldOwnerColumn(TDBGridColumnsKv* Columns, const String& FieldName) {
  TColumnKv* Result = nullptr;
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    if (SameText(Column->GetFieldName(), FieldName) && (!Result || Column->GetID() < Result->GetID()))
      Result = Column;
  }
  return Result;
}

// What a columns keeper holds that a column could refuse, its filter texts, is read first: a keeper
// that fails changes nothing, rather than the widths and places read before the failing entry.
// The texts are tried together, each left in place while the next is checked, as the grid will
// apply them: two that pass alone may still be refused as one filter (too long for the table).
void CheckColumnsSettings(TCustomDBGridKv* Grid, TSettingsKeeperKv* Columns, TColumnKvSettingsKeeperOptions Options) {
  if (!Columns || !Options.Contains(cskoColSTFilterKv)) return;
  struct TTried {
    TSTColumnFilterKv* Filter;
    TSTFilterExpressionKv Kept;
  };
  std::vector<TTried> Tried;
  TGridFinallyKv Restore{[&Tried] {
    for (auto It = Tried.rbegin(); It != Tried.rend(); ++It) It->Filter->ExpressionRef() = std::move(It->Kept);
  }};
  for (auto& Entry : Columns->ToArray()) {
    auto* Settings = dynamic_cast<TSettingsKeeperKv*>(Entry.Value);
    TColumnKv* Column = Settings ? FieldOwnerColumn(Grid->GetColumns(), Entry.Key) : nullptr;
    String Expression;
    if (!Column || !Settings->TryGetStringValue(L"STFilterExpressionStr", Expression) ||
        Expression == Column->GetSTFilter()->GetExpressionStr())
      continue;
    TSTColumnFilterKv* Filter = Column->GetSTFilter();
    TSTFilterExpressionKv E = Filter->ExpressionOfText(Expression);
    Tried.push_back({Filter, std::exchange(Filter->ExpressionRef(), std::move(E))});
  }
  if (!Tried.empty()) CheckGridFilterForDataSet(Grid);
}

}  // namespace layoutskv

void TCustomDBGridKv::ReadSettings(TSettingsKeeperKv* SettingsKeeper) {
  ReadSettings(SettingsKeeper, TDBGridKvSettingsKeeperOptions::FromInt(31),
               TColumnKvSettingsKeeperOptions::FromInt(255));
}

void TCustomDBGridKv::ReadSettings(TSettingsKeeperKv* SettingsKeeper, TDBGridKvSettingsKeeperOptions GridOptions,
                                   TColumnKvSettingsKeeperOptions ColumnOptions) {
  if (!SettingsKeeper) return;
  TSettingsKeeperKv* Columns = nullptr;
  const bool HasColumns = SettingsKeeper->TryGetSubsettingsValue(L"Columns", Columns);
  if (HasColumns) layoutskv::CheckColumnsSettings(this, Columns, ColumnOptions);
  ReadGridSettings(SettingsKeeper, GridOptions);
  if (HasColumns) ReadColumnsSettings(Columns, ColumnOptions);
}

void TCustomDBGridKv::ReadGridSettings(TSettingsKeeperKv* SettingsKeeper, TDBGridKvSettingsKeeperOptions Options) {
  Integer Value;
  if (Options.Contains(gskoRowHeightKv)) {
    if (SettingsKeeper->TryGetIntegerValue(L"RowHeight", Value) && Value >= 0)
      SetRowHeight(std::min(Value, layoutskv::MaxSavedSize));
    if (SettingsKeeper->TryGetIntegerValue(L"RowLines", Value) && Value >= 0)
      SetRowLines(std::min(Value, DBGridKvMaxRowLines));
  }
  TSettingsKeeperKv* SearchPanel = nullptr;
  if (SettingsKeeper->TryGetSubsettingsValue(L"SearchPanel", SearchPanel)) ReadSearchPanelSettings(SearchPanel, Options);
}

void TCustomDBGridKv::ReadSearchPanelSettings(TSettingsKeeperKv* SettingsKeeper,
                                              TDBGridKvSettingsKeeperOptions Options) {
  TDBGridSearchPanelKv* Panel = GetSearchPanel();
  TDBGridSearchPanelScopeKv Scope;
  bool Value;
  if (Options.Contains(gskoSearchPanelScopesKv) && layoutskv::TryGetEnum(SettingsKeeper, L"SearchScope", Scope))
    Panel->SetSearchScope(Scope);
  if (Options.Contains(gskoSearchPanelCaseSensitiveKv) && layoutskv::TryGetBool(SettingsKeeper, L"CaseSensitive", Value))
    Panel->SetCaseSensitive(Value);
  if (Options.Contains(gskoSearchPanelWholeWordsKv) && layoutskv::TryGetBool(SettingsKeeper, L"WholeWords", Value))
    Panel->SetWholeWords(Value);
  if (Options.Contains(gskoSearchPanelBeginsWithKv) &&
      layoutskv::TryGetBool(SettingsKeeper, L"CellBeginsWithMode", Value))
    Panel->SetCellBeginsWithMode(Value);
}

void TCustomDBGridKv::ReadColumnsSettings(TSettingsKeeperKv* SettingsKeeper, TColumnKvSettingsKeeperOptions Options) {
  layoutskv::CheckColumnsSettings(this, SettingsKeeper, Options);
  // Entries that are no keeper are not a column's; the rest are applied by their saved index,
  // so that each index lands where it was saved.
  std::vector<TSettingsKeeperKv::TPairType> Entries;
  for (auto& Pair : SettingsKeeper->ToArray())
    if (dynamic_cast<TSettingsKeeperKv*>(Pair.Value)) Entries.push_back(Pair);
  const auto* Comparer = TSettingsKeeperKvCollectionByIndexComparer::Ordinal();
  std::stable_sort(Entries.begin(), Entries.end(), [Comparer](const auto& L, const auto& R) {
    return Comparer->Compare(L, R) < 0;
  });
  bool FilterChanged = false;
  layoutskv::UnderRestoreLock(this, [&] {
    for (auto& Entry : Entries) {
      TColumnKv* Column = layoutskv::FieldOwnerColumn(GetColumns(), Entry.Key);
      if (!Column) continue;
      const String Expression = Column->GetSTFilter()->GetExpressionStr();
      ReadColumnSettings(static_cast<TSettingsKeeperKv*>(Entry.Value), Column, Options);
      if (Column->GetSTFilter()->GetExpressionStr() != Expression) FilterChanged = true;
    }
  });
  // The keeper's texts, checked before anything changed, are applied; what the filter editor
  // holds stays its own, unstored (a refused text there is no error of the keeper's).
  if (FilterChanged && GetDataLink()->GetActive()) InternalApplyFilter(false);
}

void TCustomDBGridKv::ReadColumnSettings(TSettingsKeeperKv* SettingsKeeper, TColumnKv* Column,
                                         TColumnKvSettingsKeeperOptions Options) {
  using layoutskv::Clamp;
  Integer Value;
  if (Options.Contains(cskoColIndexKv) && SettingsKeeper->TryGetIntegerValue(L"ColIndex", Value) && Value >= 0 &&
      Value < GetColumns()->GetCount())
    Column->SetIndex(Value);
  if (Options.Contains(cskoColWidthsKv) && SettingsKeeper->TryGetIntegerValue(L"ColWidth", Value))
    Column->SetWidth(Clamp(Value, 0));
  if (Options.Contains(cskoSortMarkerKv)) {
    TSortMarkerKv Marker;
    if (layoutskv::TryGetEnum(SettingsKeeper, L"TitleSortMarker", Marker)) Column->GetTitle()->SetSortMarker(Marker);
    if (SettingsKeeper->TryGetIntegerValue(L"TitleSortIndex", Value) &&
        layoutskv::IsSortIndex(Value, GetColumns()->GetCount()))
      Column->GetTitle()->SetSortIndex(Value);
  }
  bool Visible;
  if (Options.Contains(cskoColVisibleKv) && layoutskv::TryGetBool(SettingsKeeper, L"Visible", Visible))
    Column->SetVisible(Visible);
  if (Options.Contains(cskoDropDownRowsKv) && SettingsKeeper->TryGetIntegerValue(L"DropDownRows", Value))
    Column->SetDropDownRows(Clamp(Value, 0));
  if (Options.Contains(cskoDropDownWidthKv) && SettingsKeeper->TryGetIntegerValue(L"DropDownWidth", Value))
    Column->SetDropDownWidth(Clamp(Value, 0));
  if (Options.Contains(cskoRowPanelColPlacementKv)) {
    if (SettingsKeeper->TryGetIntegerValue(L"InRowLinePos", Value)) Column->SetInRowLinePos(Clamp(Value, 0));
    if (SettingsKeeper->TryGetIntegerValue(L"InRowLineHeight", Value)) Column->SetInRowLineHeight(Clamp(Value, 1));
  }
  String Expression;
  if (Options.Contains(cskoColSTFilterKv) && SettingsKeeper->TryGetStringValue(L"STFilterExpressionStr", Expression))
    Column->GetSTFilter()->SetExpressionStr(Expression);
}

TSettingsKeeperKv* TCustomDBGridKv::WriteSettings(TSettingsKeeperKv* SettingsKeeper) {
  TDBGridKvCenter* Center = FCenter ? FCenter : DBGridKvDefaultCenter();
  if (!Center)
    return WriteSettings(SettingsKeeper, TDBGridKvSettingsKeeperOptions::FromInt(31),
                         TColumnKvSettingsKeeperOptions::FromInt(255));
  return WriteSettings(SettingsKeeper, Center->GetGridSettingsKeeperOptions(this),
                       Center->GetColumnSettingsKeeperOptions(this));
}

TSettingsKeeperKv* TCustomDBGridKv::WriteSettings(TSettingsKeeperKv* SettingsKeeper,
                                                  TDBGridKvSettingsKeeperOptions GridOptions,
                                                  TColumnKvSettingsKeeperOptions ColumnOptions) {
  // Without a keeper a new one is made; the caller owns it.
  std::unique_ptr<TSettingsKeeperKv> Made;
  if (!SettingsKeeper) {
    Made = std::make_unique<TSettingsKeeperKv>();
    SettingsKeeper = Made.get();
  }
  WriteGridSettings(SettingsKeeper, GridOptions);
  auto Columns = std::make_unique<TSettingsKeeperKv>();
  WriteColumnsSettings(Columns.get(), ColumnOptions);
  SettingsKeeper->Add(L"Columns", Columns.release());
  Made.release();
  return SettingsKeeper;
}

TSettingsKeeperKv* TCustomDBGridKv::WriteGridSettings(TSettingsKeeperKv* SettingsKeeper,
                                                      TDBGridKvSettingsKeeperOptions Options) {
  if (Options.Contains(gskoRowHeightKv)) {
    SettingsKeeper->Add(L"RowHeight", GetRowHeight());
    SettingsKeeper->Add(L"RowLines", GetRowLines());
  }
  auto SearchPanel = std::make_unique<TSettingsKeeperKv>();
  WriteSearchPanelSettings(SearchPanel.get(), Options);
  SettingsKeeper->Add(L"SearchPanel", SearchPanel.release());
  return SettingsKeeper;
}

TSettingsKeeperKv* TCustomDBGridKv::WriteSearchPanelSettings(TSettingsKeeperKv* SettingsKeeper,
                                                             TDBGridKvSettingsKeeperOptions Options) {
  TDBGridSearchPanelKv* Panel = GetSearchPanel();
  if (Options.Contains(gskoSearchPanelScopesKv))
    SettingsKeeper->Add(L"SearchScope", GetEnumName(TypeInfo<TDBGridSearchPanelScopeKv>(), Panel->GetSearchScope()));
  if (Options.Contains(gskoSearchPanelCaseSensitiveKv))
    SettingsKeeper->Add(L"CaseSensitive", layoutskv::BoolName(Panel->GetCaseSensitive()));
  if (Options.Contains(gskoSearchPanelWholeWordsKv))
    SettingsKeeper->Add(L"WholeWords", layoutskv::BoolName(Panel->GetWholeWords()));
  if (Options.Contains(gskoSearchPanelBeginsWithKv))
    SettingsKeeper->Add(L"CellBeginsWithMode", layoutskv::BoolName(Panel->GetCellBeginsWithMode()));
  return SettingsKeeper;
}

TSettingsKeeperKv* TCustomDBGridKv::WriteColumnsSettings(TSettingsKeeperKv* SettingsKeeper,
                                                         TColumnKvSettingsKeeperOptions Options) {
  // One entry per field: a second column on a field is left out, which the keeper would refuse.
  TDBGridColumnsKv* Columns = GetColumns();
  auto Owners = layoutskv::FieldKeyOwners(Columns);
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    if (!Owners.count(Column)) continue;
    auto Entry = std::make_unique<TSettingsKeeperKv>();
    WriteColumnSettings(Entry.get(), Column, Options);
    SettingsKeeper->Add(Column->GetFieldName(), Entry.release());
  }
  return SettingsKeeper;
}

TSettingsKeeperKv* TCustomDBGridKv::WriteColumnSettings(TSettingsKeeperKv* SettingsKeeper, TColumnKv* Column,
                                                        TColumnKvSettingsKeeperOptions Options) {
  TColumnTitleKv* Title = Column->GetTitle();
  if (Options.Contains(cskoColIndexKv)) SettingsKeeper->Add(L"ColIndex", Column->GetIndex());
  if (Options.Contains(cskoColWidthsKv)) SettingsKeeper->Add(L"ColWidth", Column->GetWidth());
  if (Options.Contains(cskoSortMarkerKv)) {
    SettingsKeeper->Add(L"TitleSortMarker", GetEnumName(TypeInfo<TSortMarkerKv>(), Title->GetSortMarker()));
    SettingsKeeper->Add(L"TitleSortIndex", Title->GetSortIndex());
  }
  if (Options.Contains(cskoColVisibleKv)) SettingsKeeper->Add(L"Visible", layoutskv::BoolName(Column->GetVisible()));
  if (Options.Contains(cskoDropDownRowsKv)) SettingsKeeper->Add(L"DropDownRows", Integer(Column->GetDropDownRows()));
  if (Options.Contains(cskoDropDownWidthKv)) SettingsKeeper->Add(L"DropDownWidth", Column->GetDropDownWidth());
  if (Options.Contains(cskoRowPanelColPlacementKv)) {
    SettingsKeeper->Add(L"InRowLinePos", Column->GetInRowLinePos());
    SettingsKeeper->Add(L"InRowLineHeight", Column->GetInRowLineHeight());
  }
  if (Options.Contains(cskoColSTFilterKv))
    SettingsKeeper->Add(L"STFilterExpressionStr", Column->GetSTFilter()->GetExpressionStr());
  return SettingsKeeper;
}
