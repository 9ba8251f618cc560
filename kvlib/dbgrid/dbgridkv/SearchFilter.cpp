// Search-panel mode, the test of a cell against the searching text, and the grid's record
// filtering by the search text and the column filters.

#include "kvlib/dbgrid/dbgridkv/SearchFilter.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

// ---- The shared hook of a dataset's filter-record event -------------------------------------------------

namespace searchfilterkv {

class TFilterRecordDispatcherKv : public TObject {
  DECLARE_CLASS(TFilterRecordDispatcherKv, TObject)
 public:
  explicit TFilterRecordDispatcherKv(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  TFilterRecordEvent Handler() { return TFilterRecordEvent(this, &TFilterRecordDispatcherKv::Dispatch); }
  void Dispatch(TDataSet* DataSet, bool& Accept) {
    if (FFormer) {
      FFormer(DataSet, Accept);
      if (!Accept) return;
    }
    // A test may unhook its client: the walk goes over a copy.
    const std::vector<std::pair<TObject*, TFilterRecordEvent>> Clients = FClients;
    for (const auto& Client : Clients) {
      Client.second(DataSet, Accept);
      if (!Accept) return;
    }
  }
  TComponentRef<TDataSet> FDataSet;
  TFilterRecordEvent FFormer;
  std::vector<std::pair<TObject*, TFilterRecordEvent>> FClients;
};


std::vector<std::unique_ptr<TFilterRecordDispatcherKv>>& Dispatchers() {
  static std::vector<std::unique_ptr<TFilterRecordDispatcherKv>> List;
  return List;
}

// Drops the dispatchers of datasets that are gone.
void Purge() { std::erase_if(Dispatchers(), [](const auto& D) { return !D->FDataSet; }); }

TFilterRecordDispatcherKv* Find(TDataSet* DataSet) {
  for (auto& D : Dispatchers())
    if (D->FDataSet == DataSet) return D.get();
  return nullptr;
}

// ---- Columns whose cells cannot hold the searching text ---------------------------------------------------

// Whether Search has a letter that none of Allowed's characters is, in either case. A text of
// Allowed's characters (with digits and signs) is searched unit by unit through the capitals
// (TextCaseKv): a simple letter whose capital none of them has is in no run of it.
bool HasLetterOutside(const String& Search, const String& Allowed, const Char* Upper) {
  if (!TextSearchedByUnitsKv(Allowed.data(), Allowed.size())) return false;
  for (const Char C : Search) {
    if (!::IsCharAlphaW(C) || !TextSearchedByUnitsKv(&C, 1)) continue;
    if (std::none_of(Allowed.begin(), Allowed.end(), [&](Char A) { return Upper[A] == Upper[C]; })) return true;
  }
  return false;
}

// Whether a column's cells can never hold Search: a number or a date that the column and its field
// format themselves (the standard classes, no text handler, no key or lookup list), while Search has
// a letter such a text never shows. A number shows digits, signs, its separators, an exponent, INF
// or NAN, the currency and what its formats hold; a date what its formats and separators hold,
// unless a format names months, days or eras or asks for AM/PM.
bool CellTextCannotHold(TColumnKv* Column, const String& Search, const Char* Upper) {
  if (!Column || (typeid(*Column) != typeid(TDBGridColumnKv) && typeid(*Column) != typeid(TColumnKv))) return false;
  if (Column->GetLookupParams()->GetLookupActive() || Column->HasKeyList()) return false;
  TField* Field = Column->GetField();
  if (!Field || Field->GetOnGetText()) return false;
  const std::type_info& Kind = typeid(*Field);
  String Allowed = Column->GetDisplayFormat();
  if (Kind == typeid(TIntegerField) || Kind == typeid(TSmallintField) || Kind == typeid(TShortintField) ||
      Kind == typeid(TByteField) || Kind == typeid(TWordField) || Kind == typeid(TAutoIncField) ||
      Kind == typeid(TLongWordField) || Kind == typeid(TLargeintField) || Kind == typeid(TFloatField) ||
      Kind == typeid(TCurrencyField) || Kind == typeid(TSingleField) || Kind == typeid(TExtendedField) ||
      Kind == typeid(TBCDField) || Kind == typeid(TFMTBCDField)) {
    auto* Numeric = static_cast<TNumericField*>(Field);
    Allowed += Numeric->GetDisplayFormat() + Numeric->GetEditFormat() + FormatSettings.CurrencyString + L"EINFAN";
    Allowed += FormatSettings.DecimalSeparator;
    Allowed += FormatSettings.ThousandSeparator;
    return HasLetterOutside(Search, Allowed, Upper);
  }
  if (Kind == typeid(TDateTimeField) || Kind == typeid(TDateField) || Kind == typeid(TTimeField)) {
    Allowed += static_cast<TDateTimeField*>(Field)->GetDisplayFormat() + FormatSettings.ShortDateFormat +
               FormatSettings.LongTimeFormat;
    Integer Run = 0;
    Char Last = 0;
    for (const Char C : Allowed) {
      const Char L = Char(C | 0x20);
      Run = L == Last ? Run + 1 : 1;
      Last = L;
      if (L == L'a' || L == L'c' || L == L'e' || L == L'g' || L == L't' || ((L == L'm' || L == L'd') && Run >= 3))
        return false;
    }
    Allowed += FormatSettings.DateSeparator;
    Allowed += FormatSettings.TimeSeparator;
    return HasLetterOutside(Search, Allowed, Upper);
  }
  return false;
}

// The columns a grid's filtering passes over without reading their text, while the grid runs it.
struct TSearchSkipKv {
  const TCustomDBGridKv* Grid;
  std::vector<const TColumnKv*> Columns;
};

std::vector<TSearchSkipKv>& SearchSkips() {
  static std::vector<TSearchSkipKv> List;
  return List;
}

const std::vector<const TColumnKv*>* SearchSkipOf(const TCustomDBGridKv* Grid) {
  for (auto It = SearchSkips().rbegin(); It != SearchSkips().rend(); ++It)
    if (It->Grid == Grid) return &It->Columns;
  return nullptr;
}

// Lists them for the length of one filtering: only for the grid's own class (a descendant may
// supply other text) and when no handler judges the cells.
class TSearchSkipScopeKv {
 public:
  TSearchSkipScopeKv(const TCustomDBGridKv* Grid, bool Own, TColumnsKvList* Columns, const String& Search) {
    TSearchSkipKv Entry{Grid, {}};
    const Char* Upper = TextCaseTableKv();
    if (Own && !Search.empty())
      for (Integer I = 0; I < Columns->Count(); ++I) {
        auto* Column = static_cast<TColumnKv*>(Columns->GetColumn(I));
        if (CellTextCannotHold(Column, Search, Upper)) Entry.Columns.push_back(Column);
      }
    SearchSkips().push_back(std::move(Entry));
  }
  ~TSearchSkipScopeKv() { SearchSkips().pop_back(); }
  TSearchSkipScopeKv(const TSearchSkipScopeKv&) = delete;
  TSearchSkipScopeKv& operator=(const TSearchSkipScopeKv&) = delete;
};

}  // namespace searchfilterkv

using namespace searchfilterkv;

void HookDataSetFilterRecord(TDataSet* DataSet, TObject* Client, const TFilterRecordEvent& Test) {
  if (!DataSet || !Client) return;
  Purge();
  TFilterRecordDispatcherKv* D = Find(DataSet);
  if (!D) {
    Dispatchers().push_back(std::make_unique<TFilterRecordDispatcherKv>(DataSet));
    D = Dispatchers().back().get();
    D->FFormer = DataSet->GetOnFilterRecord();
  } else if (DataSet->GetOnFilterRecord() != D->Handler()) {
    // The application put its own handler in since: it runs first from now on.
    D->FFormer = DataSet->GetOnFilterRecord();
  }
  auto It = std::find_if(D->FClients.begin(), D->FClients.end(), [Client](const auto& C) { return C.first == Client; });
  if (It != D->FClients.end())
    It->second = Test;
  else
    D->FClients.emplace_back(Client, Test);
  if (DataSet->GetOnFilterRecord() != D->Handler()) DataSet->SetOnFilterRecord(D->Handler());
}

void UnhookDataSetFilterRecord(TDataSet* DataSet, TObject* Client) {
  Purge();
  TFilterRecordDispatcherKv* D = DataSet ? Find(DataSet) : nullptr;
  if (!D) return;
  std::erase_if(D->FClients, [Client](const auto& C) { return C.first == Client; });
  if (!D->FClients.empty()) return;
  if (DataSet->GetOnFilterRecord() == D->Handler()) DataSet->SetOnFilterRecord(D->FFormer);
  std::erase_if(Dispatchers(), [D](const auto& P) { return P.get() == D; });
}

bool DataSetFilterRecordHooked(TDataSet* DataSet, TObject* Client) {
  TFilterRecordDispatcherKv* D = DataSet ? Find(DataSet) : nullptr;
  return D && D->FDataSet &&
         std::any_of(D->FClients.begin(), D->FClients.end(), [Client](const auto& C) { return C.first == Client; });
}

void UnhookAllDataSetFilterRecords(TObject* Client) {
  Purge();
  std::vector<TDataSet*> Hooked;
  for (auto& D : Dispatchers())
    if (std::any_of(D->FClients.begin(), D->FClients.end(), [Client](const auto& C) { return C.first == Client; }))
      Hooked.push_back(D->FDataSet);
  for (TDataSet* DataSet : Hooked) UnhookDataSetFilterRecord(DataSet, Client);
}

// ---- Search-panel mode ------------------------------------------------------------------------------------

bool TCustomDBGridKv::GetSearchPanelInplaceMode() {
  return FSearchPanelMode && FSearchPanel->GetLocation() == splCellInplaceKv;
}

void TCustomDBGridKv::SetSearchPanelMode(bool Value) {
  if (FSearchPanelMode == Value) return;
  FSearchPanelMode = Value;
  if (!Value && FSearchPanel->IsEditorActive())
    FSearchPanel->ActivateEditor(false);
  else if (Value && !FSearchPanel->IsEditorActive())
    FSearchPanel->ActivateEditor(true);
  if (FSearchPanel->IsEditorActive()) FSearchPanel->SetFoundColumnIndex(GetSelectedIndex());
  Invalidate();
}

// ---- Whether a cell matches -------------------------------------------------------------------------------

void TCustomDBGridKv::CheckCellHitSearchPanelData(TColumnKv* Column, bool& Accept, const String& SearchText) {
  if (FSearchPanel->GetOnCheckCellHitSearch())
    FSearchPanel->GetOnCheckCellHitSearch()(this, Column, Accept);
  else
    DefaultCheckCellHitSearchPanelData(Column, Accept, SearchText);
}

void TCustomDBGridKv::DefaultCheckCellHitSearchPanelData(TColumnKv* Column, bool& Accept, const String& SearchText) {
  Accept = false;
  if (SearchText.empty()) {
    Accept = true;
    return;
  }
  if (!Column) return;
  if (FSearchPanel->GetSearchScope() == gssCurrentColumnKv && Column->GetIndex() != FSearchPanel->GetSearchingColumnIndex())
    return;
  String Text;
  GetColumnDisplayText(Column, Text);
  CheckCellHitSearchPanelText(Text, Accept, SearchText);
}

void TCustomDBGridKv::GetColumnDisplayText(TColumnKv* Column, String& Text) {
  Text.clear();
  if (!Column) return;
  TDBLookupDataKv* Lookup = Column->GetLookupParams();
  // A lookup column whose list is closed shows nothing, and so matches nothing.
  if (Lookup && !Lookup->GetLookupActive() && Lookup->GetLookupDataSet() && !Lookup->GetLookupDataSet()->GetActive())
    return;
  if (Lookup && Lookup->GetLookupActive()) {
    TDataSet* List = Lookup->GetLookupDataSet();
    TDataSet* DataSet = GetDataLink()->GetDataSet();
    if (!List || !List->GetActive() || !DataSet) return;
    const Variant Keys = DataSet->GetFieldValues(Lookup->GetKeyFieldNames());
    const Variant Value = List->Lookup(Lookup->GetLookupKeyFieldNames(), Keys, Lookup->GetLookupDisplayFieldName());
    if (!VarIsNull(Value) && !VarIsEmpty(Value)) Text = VarToStr(Value);
    return;
  }
  Text = Column->GetDisplayText();
}

bool TCustomDBGridKv::CheckCellHitSearchPanelText(const String& Text, bool& Accept, const String& SearchText) {
  Accept = false;
  if (Text.empty() && !SearchText.empty()) return false;
  const bool IgnoreCase = !FSearchPanel->GetCaseSensitive();
  if (SearchText.empty()) {
    Accept = Text.empty();
    return Accept;
  }
  if (FSearchPanel->GetWholeWords()) {
    const Integer P = FindTextPos(SearchText, Text, IgnoreCase, true, 1);
    Accept = FSearchPanel->GetCellBeginsWithMode() ? P == 1 : P > 0;
    return Accept;
  }
  const Integer Where = FSearchPanel->GetCellBeginsWithMode() ? 1 : 0;
  if (IgnoreCase) {
    // A run of the cell that the user's comparison without case takes for the text (TextCaseKv);
    // a filtering asks with the same text for every cell, prepared once.
    if (!FSearchPart || FSearchPart->Part() != SearchText) FSearchPart = std::make_shared<const TTextPartKv>(SearchText);
    Accept = FSearchPart->Holds(Text.data(), Text.size(), Where == 1);
    return Accept;
  }
  const size_t N = SearchText.size();
  if (N > Text.size()) return false;
  Accept = Where == 1 ? Text.compare(0, N, SearchText) == 0 : Text.find(SearchText) != String::npos;
  return Accept;
}

// ---- The search filter ----------------------------------------------------------------------------------

void TCustomDBGridKv::SetSearchFilter(const String& Text) {
  FSearchFilter = Text;
  if (FSearchPanel->GetDataSetFilterEventNeeded())
    UpdateSearchFilterState();
  else
    FSearchPanel->SetDataSetFilterEventNeeded(true);
}

void TCustomDBGridKv::CancelSearchFilter() { FSearchPanel->SetDataSetFilterEventNeeded(false); }

bool TCustomDBGridKv::SearchFilterAccepts(TDataSet*) {
  TColumnsKvList* Kept = FSearchFilterSelection->GetColumns();
  TColumnsKvList* Columns = Kept->Count() > 0 ? Kept : GetVisibleColumns();
  const std::vector<const TColumnKv*>* Skip = FSearchPanel->GetOnCheckCellHitSearch() ? nullptr : SearchSkipOf(this);
  // Any column's match accepts the record: the text columns are asked first, so a record they
  // accept never has its numbers and dates formatted.
  for (const bool Texts : {true, false})
    for (Integer I = 0; I < Columns->Count(); ++I) {
      auto* Column = static_cast<TColumnKv*>(Columns->GetColumn(I));
      if (!Column) continue;
      TField* Field = Column->GetField();
      const bool Text = Field && !Column->GetLookupParams()->GetLookupActive() &&
                        (Field->GetDataType() == ftString || Field->GetDataType() == ftWideString);
      if (Text != Texts) continue;
      if (!Text && Skip && std::find(Skip->begin(), Skip->end(), Column) != Skip->end()) continue;
      bool Accept = false;
      CheckCellHitSearchPanelData(Column, Accept, FSearchFilter);
      if (Accept) return true;
    }
  return false;
}

void TCustomDBGridKv::SearchFilterRecord(TDataSet* DataSet, bool& Accept) {
  Accept = true;
  if (FSearchPanel->GetDataSetFilterEventNeeded()) {
    MSG M{};
    // Typing on aborts a long filtering so that the keys answer at once.
    if (FSearchPanel->GetFilterOnTyping() && FIntMemTable &&
        ::PeekMessageW(&M, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD)) {
      FIntMemTable->AbortFilter();
      return;
    }
    // Unsigned 64-bit ticks: no wrap to care for.
    if (FSearchFilteringInProgress && !FSearchFilteringWaitStarted &&
        ::GetTickCount64() - FSearchFilteringStartTime > 1000) {
      StartWaitCursor();
      FSearchFilteringWaitStarted = true;
    }
    Accept = SearchFilterAccepts(DataSet);
  }
  if (Accept && FSTFilter->GetDataSetFilterEventNeeded())
    if (auto* Features = dynamic_cast<TDBGridDatasetFeaturesKv*>(FEventFilterDataSetFeatures))
      Accept = Features->RecordAccepted(this, DataSet);
}

void TCustomDBGridKv::StartSearchFilter() {
  TColumnsKvList* Kept = FSearchFilterSelection->GetColumns();
  Kept->SetCount(0);
  if (FSelection->GetSelectionType() == gstColumns)
    for (Integer I = 0; I < FSelection->GetColumns()->Count(); ++I) Kept->Add(FSelection->GetColumns()->GetColumn(I));
  TDataSource* Source = GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  FEventFilterDataSetFeatures = DataSet ? GetDatasetFeatureProvider(DataSet) : nullptr;
  const bool Own = typeid(*this) == typeid(TDBGridKv) && !FSearchPanel->GetOnCheckCellHitSearch();
  TSearchSkipScopeKv Skip(this, Own, Kept->Count() > 0 ? Kept : GetVisibleColumns(), FSearchFilter);
  FSearchFilteringInProgress = true;
  FSearchFilteringStartTime = ::GetTickCount64();
  FSearchFilteringWaitStarted = false;
  {
    struct TDone {
      TCustomDBGridKv* Grid;
      ~TDone() {
        Grid->FSearchFilteringInProgress = false;
        if (Grid->FSearchFilteringWaitStarted) {
          Grid->FSearchFilteringWaitStarted = false;
          StopWaitCursor();
        }
      }
    } Done{this};
    const TFilterRecordEvent Test(this, &TCustomDBGridKv::SearchFilterRecord);
    if (FIntMemTable) {
      if (!FFilterObj || !FIntMemTable->UpdateExtraFilter(FFilterObj, String(), Test))
        FFilterObj = FIntMemTable->AddExtraFilter(String(), Test);
      FEventFilterDataSet = DataSet;
    } else if (GetDataLink()->GetActive() && DataSet) {
      HookDataSetFilterRecord(DataSet, this, Test);
      FEventFilterDataSet = DataSet;
      if (DataSet->GetFiltered()) {
        DataSet->DisableControls();
        struct TEnable {
          TDataSet* D;
          ~TEnable() { D->EnableControls(); }
        } Enable{DataSet};
        DataSet->SetFiltered(false);
        DataSet->SetFiltered(true);
      } else {
        DataSet->SetFiltered(true);
      }
    }
  }
  if (FSumList->GetActive()) FSumList->RecalcAll();
}

void TCustomDBGridKv::StopSearchFilter() {
  if (FSearchFilteringInProgress) return;
  if (FFilterObj && FIntMemTable) {
    LockPaint();
    struct TUnlock {
      TCustomDBGridKv* Grid;
      ~TUnlock() { Grid->UnlockPaint(); }
    } Unlock{this};
    TMemoryRecordKv* Rec = FIntMemTable->GetRec();
    const Integer Distance = GetRow() - GetTopRow();
    TMemTableFilterItemKv* Item = FFilterObj;
    FFilterObj = nullptr;
    FIntMemTable->DeleteExtraFilter(Item);
    if (Rec) FIntMemTable->GotoRec(Rec);
    if (GetRow() - Distance >= GetFixedRowCount()) SetTopRow(GetRow() - Distance);
    Invalidate();
    if (FSumList->GetActive()) FSumList->RecalcAll();
    FEventFilterDataSet = nullptr;
    return;
  }
  TDataSet* DataSet = FEventFilterDataSet;
  if (!DataSet) return;
  const bool Going = DataSet->GetComponentState().Contains(csDestroying);
  const bool Live = DataSet->GetActive() && !Going;
  TBookmark Bookmark;
  const bool Marked = Live && !DataSet->IsEmpty();
  if (Marked) Bookmark = DataSet->GetBookmark();
  UnhookDataSetFilterRecord(DataSet, this);
  FEventFilterDataSet = nullptr;
  if (Live) {
    DataSet->SetFiltered(false);
    if (!DataSet->GetFilter().empty() || DataSet->GetOnFilterRecord()) DataSet->SetFiltered(true);
    // A record the dataset's own filter hides now stays where the dataset put the cursor.
    if (Marked && BookmarkInVisibleView(Bookmark)) DataSet->GotoBookmark(Bookmark);
  }
  if (FSumList->GetActive()) FSumList->RecalcAll();
}

void TCustomDBGridKv::RefilterSearchFilter() {
  TColumnsKvList* Kept = FSearchFilterSelection->GetColumns();
  const bool Own = typeid(*this) == typeid(TDBGridKv) && !FSearchPanel->GetOnCheckCellHitSearch();
  TSearchSkipScopeKv Skip(this, Own, Kept->Count() > 0 ? Kept : GetVisibleColumns(), FSearchFilter);
  if (FFilterObj && FIntMemTable) {
    FIntMemTable->UpdateExtraFilter(FFilterObj, String(), TFilterRecordEvent(this, &TCustomDBGridKv::SearchFilterRecord));
    return;
  }
  TDataSet* DataSet = FEventFilterDataSet;
  if (!DataSet || !DataSet->GetActive()) return;
  DataSet->SetFiltered(false);
  DataSet->SetFiltered(true);
}

void TCustomDBGridKv::UpdateSearchFilterState() {
  const bool Needed = FSearchPanel->GetDataSetFilterEventNeeded() || FSTFilter->GetDataSetFilterEventNeeded();
  const bool Installed = FFilterObj || FEventFilterDataSet;
  if (Needed) {
    if (Installed)
      RefilterSearchFilter();
    else
      StartSearchFilter();
  } else if (Installed) {
    StopSearchFilter();
  }
}

void TCustomDBGridKv::UpdateDataSetFilterEventHook() { UpdateSearchFilterState(); }

void TCustomDBGridKv::ReleaseSearchFilterOfOtherDataSet() {
  TDataSet* Filtered = FEventFilterDataSet;
  if (!Filtered && !FFilterObj) return;
  TDataSource* Source = GetDataSource();
  TDataSet* Current = Source ? Source->GetDataSet() : nullptr;
  if (Filtered && Filtered == Current && Current->GetActive()) return;
  if (!FSearchFilteringInProgress) {
    if ((Filtered && DataSetFilterRecordHooked(Filtered, this)) || (FFilterObj && FIntMemTable)) StopSearchFilter();
  }
  FFilterObj = nullptr;
  FEventFilterDataSet = nullptr;
}
