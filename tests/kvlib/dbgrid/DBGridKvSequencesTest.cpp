// One grid over one in-memory table under sequences of operations: column filters sound and
// refused, title sorts, grouping on and off, layouts and keepers restored, the search filter,
// records edited, appended and deleted. After every step the rows shown are the records a model
// of the filters and the sort order gives, in its order; the group tree holds each shown record
// once under its own keys, with footers that add up; the titles' markers, their indexes and the
// table's order agree; and the grid's current group node is a node of the tree. Freed blocks are
// held back poisoned, so that a node read after it went shows.
//
// The sequences are drawn from fixed seeds; QAL_SEQUENCES (how many) and QAL_SEQUENCE_SEED (the
// first seed) run more of them. A sequence that failed once is kept below as a saved case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/SettingsKeepersKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/TestAllocator.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"

using dbgridgrouptest::TGroupTestGrid;

namespace sequencestest {

// The texts of T: the same order under an English and a Turkish user (Ç by C, İ by I, Ö by O...).
const wchar_t* const Words[] = {L"Armut", L"Ayva", L"Çilek", L"Elma", L"Erik", L"İncir", L"Kiraz", L"Ölçü", L"Şeftali", L"Üzüm"};
constexpr Integer WordCount = Integer(std::size(Words));
const wchar_t* const Fields[] = {L"ID", L"T", L"N", L"F", L"D"};
enum : Integer { cId, cT, cN, cF, cD, ColumnCount };

// A record as the model holds it: T a word's place (-1 Null), F in quarters, D a day of 2024
// (-1 Null).
struct TRec {
  Integer Id, T, N, F, D;
};

TDateTime DayOf(Integer Day) { return EncodeDate(2024, 1, 1) + Day; }

Variant ValueOf(const TRec& R, Integer Column) {
  switch (Column) {
    case cId: return R.Id;
    case cT: return R.T < 0 ? Variant(Null) : Variant(String(Words[R.T]));
    case cN: return R.N;
    case cF: return R.F / 4.0;
    default: return R.D < 0 ? Variant(Null) : Variant(DayOf(R.D));
  }
}

// Null first, then the values in order.
Integer CompareColumn(const TRec& A, const TRec& B, Integer Column) {
  auto Cmp = [](Integer X, Integer Y) { return X < Y ? -1 : (X > Y ? 1 : 0); };
  switch (Column) {
    case cId: return Cmp(A.Id, B.Id);
    case cT: return Cmp(A.T, B.T);  // -1 (Null) first
    case cN: return Cmp(A.N, B.N);
    case cF: return Cmp(A.F, B.F);
    default: return Cmp(A.D, B.D);
  }
}

// A filter text of a column, with what it keeps.
struct TFilterText {
  Integer Column;
  String Text;
  std::function<bool(const TRec&)> Keeps;
};

std::vector<TFilterText> SoundFilters() {
  return {
      {cT, L"~ 'E%'", [](const TRec& R) { return R.T == 3 || R.T == 4; }},
      {cT, L"= NULL", [](const TRec& R) { return R.T < 0; }},
      {cT, L"<> NULL", [](const TRec& R) { return R.T >= 0; }},
      {cN, L"> 5", [](const TRec& R) { return R.N > 5; }},
      {cN, L"< 0", [](const TRec& R) { return R.N < 0; }},
      {cN, L"in (1,2,3)", [](const TRec& R) { return R.N >= 1 && R.N <= 3; }},
      {cN, L">2 AND <9", [](const TRec& R) { return R.N > 2 && R.N < 9; }},
      {cF, L"> 1", [](const TRec& R) { return R.F > 4; }},
      {cF, L"< 0", [](const TRec& R) { return R.F < 0; }},
      {cD, L"> " + DateToStr(DayOf(150)), [](const TRec& R) { return R.D > 150; }},
      // The filter row compares as the family's relation does: Null below every date.
      {cD, L"< " + DateToStr(DayOf(60)), [](const TRec& R) { return R.D < 60; }},
  };
}

// Texts the filter row refuses: nothing may change.
const std::pair<Integer, const wchar_t*> HostileFilters[] = {{cN, L"> 5 AND"}, {cD, L">1.1.20)23"}, {cD, L"= abc"}};

// Search texts: letters, which only T's texts hold (numbers and dates show none), with the words
// holding them whatever the case.
struct TSearchText {
  const wchar_t* Text;
  std::vector<Integer> Holders;
};
const TSearchText Searches[] = {{L"ir", {5, 6}}, {L"el", {3}}, {L"ar", {0}}, {L"z", {6, 9}}};

enum TOpKind : Integer {
  opFilter,         // A: sound filter
  opHostileFilter,  // A: refused text
  opClearFilters,
  opSort,    // A: column, B: marker (1 down, 2 up): the only sorted column
  opAddSort,     // A: column, B: marker: added to the sort or its marker changed
  opUnsort,      // A: column
  opGroup,       // A: column (T, N or D)
  opUngroup,     // grouping off, then the levels deleted
  opDropLevel,   // A: which level, deleted with grouping on
  opToggle,      // A: which group opens or closes
  opSelect,      // A: which grid row becomes current
  opLayout,      // Markers, Indexes: an ini layout of sort markers
  opKeeper,      // Markers, Indexes, Filter: a settings keeper
  opSearch,      // A: search text
  opCancelSearch,
  opFind,        // A: search text, found with the panel from the current row
  opEdit,        // A: row, Rec: the values
  opAppend,      // Rec: the values
  opDelete,      // A: row
  opKindCount
};

struct TOp {
  TOpKind Kind;
  Integer A = 0, B = 0;
  TRec Rec{};
  std::vector<Integer> Markers, Indexes, Filter;  // per column; Filter: -1 none, else a text
};

std::string Describe(const TOp& Op) {
  static const char* const Names[] = {"filter", "hostile", "clear", "sort", "add-sort", "unsort", "group",
                                      "ungroup", "drop-level", "toggle", "select", "layout", "keeper",
                                      "search", "cancel-search", "find", "edit", "append", "delete"};
  std::ostringstream S;
  S << "{op" << Names[Op.Kind] << "," << Op.A << "," << Op.B;
  if (Op.Kind == opEdit || Op.Kind == opAppend)
    S << ", rec " << Op.Rec.T << "/" << Op.Rec.N << "/" << Op.Rec.F << "/" << Op.Rec.D;
  auto List = [&S](const char* Name, const std::vector<Integer>& V) {
    if (V.empty()) return;
    S << ", " << Name;
    for (Integer X : V) S << " " << X;
  };
  List("markers", Op.Markers);
  List("indexes", Op.Indexes);
  List("filters", Op.Filter);
  S << "}";
  return S.str();
}

// The grid, the table and the model, stepped together.
class TSequence {
 public:
  explicit TSequence(Integer Records, std::mt19937& Random)
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TGroupTestGrid(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"T", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"N", ftInteger);
    Table->GetFieldDefs()->Add(L"F", ftFloat);
    Table->GetFieldDefs()->Add(L"D", ftDate);
    Table->CreateDataSet();
    Table->DisableControls();
    for (Integer I = 0; I < Records; ++I) {
      TRec R = RandomRec(Random);
      R.Id = NextId++;
      Model.push_back(R);
      Table->AppendRecord({R.Id, ValueOf(R, cT), R.N, ValueOf(R, cF), ValueOf(R, cD)});
    }
    Table->First();
    Table->EnableControls();
    Source->SetDataSet(Table);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 600, 400);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->GetColumns()->BeginUpdate();
    for (const wchar_t* Name : Fields) Grid->GetColumns()->Add()->SetFieldName(Name);
    Grid->GetColumns()->EndUpdate();
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
    Grid->SetDataSource(Source);
    Grid->GetSTFilter()->SetVisible(true);
    // A total of N over every group and the whole table, kept by difference as records change.
    TGridDataGroupFooterKv* Footer = Groups()->GetFooters()->Add();
    Footer->SetVisible(true);
    Footer->GetColumnItems()->GetItem(cN)->SetValueType(gfvSumKv);
    Filters.assign(ColumnCount, -1);
  }

  static TRec RandomRec(std::mt19937& Random) {
    auto Below = [&Random](Integer N) { return Integer(Random() % unsigned(N)); };
    TRec R{};
    R.T = Below(8) == 0 ? -1 : Below(WordCount);
    R.N = Below(31) - 10;
    R.F = Below(41) - 16;
    R.D = Below(8) == 0 ? -1 : Below(240);
    return R;
  }

  TDBGridKvDataGroupsKv* Groups() const { return Grid->GetDataGrouping(); }
  TGridGroupDataTreeKv* Tree() const { return Groups()->GetGroupDataTree(); }
  TColumnKv* Column(Integer I) const { return Grid->GetColumns()->GetColumn(I); }

  // Runs one step on the grid and the model alike; an empty answer, or what went wrong.
  std::string Step(const TOp& Op) {
    try {
      Apply(Op);
    } catch (const Exception& E) {
      return "step raised: " + UTF8Encode(E.Message());
    }
    return Check();
  }

  // ---- The model -----------------------------------------------------------------------------------------

  std::vector<TRec> Model;  // in storage order
  std::vector<Integer> Filters;  // per column: a sound text, -1 none
  Integer Search = -1;
  // The sort, in order: (column, marker).
  std::vector<std::pair<Integer, TSortMarkerKv>> Sort;

  bool Shown(const TRec& R) const {
    static const std::vector<TFilterText> Texts = SoundFilters();
    for (Integer C = 0; C < ColumnCount; ++C)
      if (Filters[C] >= 0 && !Texts[Filters[C]].Keeps(R)) return false;
    if (Search >= 0) {
      const auto& H = Searches[Search].Holders;
      if (std::find(H.begin(), H.end(), R.T) == H.end()) return false;
    }
    return true;
  }
  std::vector<Integer> ExpectedIds() const {
    std::vector<const TRec*> Rows;
    for (const TRec& R : Model)
      if (Shown(R)) Rows.push_back(&R);
    std::stable_sort(Rows.begin(), Rows.end(), [this](const TRec* A, const TRec* B) {
      for (const auto& [C, Marker] : Sort)
        if (Integer D = CompareColumn(*A, *B, C)) return Marker == smDownKv ? D > 0 : D < 0;
      return false;
    });
    std::vector<Integer> Ids;
    for (const TRec* R : Rows) Ids.push_back(R->Id);
    return Ids;
  }
  TRec* ModelRec(Integer Id) {
    for (TRec& R : Model)
      if (R.Id == Id) return &R;
    return nullptr;
  }

 private:
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{700, 500};

 public:
  TMemTableKv* Table;
  TDataSource* Source;
  TGroupTestGrid* Grid;
  Integer NextId = 1;

 private:
  // ---- Steps ----------------------------------------------------------------------------------------------

  Integer RowCount() { return static_cast<IMemTableKv*>(Table)->InstantReadRowCount(); }
  bool GoToRow(Integer Row) {
    const Integer Rows = RowCount();
    if (Rows == 0) return false;
    Table->First();
    Table->MoveBy(Row % Rows);
    return true;
  }
  void PutValues(const TRec& R) {
    Table->FieldByName(L"T")->SetValue(ValueOf(R, cT));
    Table->FieldByName(L"N")->SetValue(R.N);
    Table->FieldByName(L"F")->SetValue(ValueOf(R, cF));
    Table->FieldByName(L"D")->SetValue(ValueOf(R, cD));
  }
  void ApplySort() {
    for (Integer C = 0; C < ColumnCount; ++C) {
      auto At = std::find_if(Sort.begin(), Sort.end(), [C](const auto& K) { return K.first == C; });
      Column(C)->GetTitle()->SetSortMarker(At == Sort.end() ? smNoneKv : At->second);
    }
  }
  // A restore's markers and sort index words: the marked columns by their index (an index
  // outside the columns, or none, after those with one, in column order).
  void RestoredSort(const TOp& Op) {
    std::vector<std::pair<Integer, Integer>> Marked;
    for (Integer C = 0; C < ColumnCount; ++C)
      if (Op.Markers[C] != smNoneKv)
        Marked.emplace_back(Op.Indexes[C] >= 1 && Op.Indexes[C] <= ColumnCount ? Op.Indexes[C] : ColumnCount + 1, C);
    std::stable_sort(Marked.begin(), Marked.end(), [](const auto& X, const auto& Y) { return X.first < Y.first; });
    Sort.clear();
    for (const auto& M : Marked) Sort.emplace_back(M.second, TSortMarkerKv(Op.Markers[M.second]));
  }

  void Apply(const TOp& Op) {
    static const std::vector<TFilterText> Texts = SoundFilters();
    switch (Op.Kind) {
      case opFilter: {
        const TFilterText& T = Texts[Op.A];
        Column(T.Column)->GetSTFilter()->SetExpressionStr(T.Text);
        Grid->ApplyFilter();
        Filters[T.Column] = Op.A;
        break;
      }
      case opHostileFilter: {
        const auto& [C, Text] = HostileFilters[Op.A];
        const String Before = Column(C)->GetSTFilter()->GetExpressionStr();
        bool Refused = false;
        try {
          Column(C)->GetSTFilter()->SetExpressionStr(Text);
        } catch (const Exception&) {
          Refused = true;
        }
        if (!Refused) throw Exception(L"a refused text was taken");
        if (Column(C)->GetSTFilter()->GetExpressionStr() != Before) throw Exception(L"a refused text changed the column");
        Grid->ApplyFilter();
        break;
      }
      case opClearFilters:
        Grid->ClearFilter();
        Grid->ApplyFilter();
        Filters.assign(ColumnCount, -1);
        break;
      case opSort:
        Sort = {{Op.A, TSortMarkerKv(Op.B)}};
        ApplySort();
        Grid->SortMarkingChanged();
        break;
      case opAddSort: {
        auto At = std::find_if(Sort.begin(), Sort.end(), [&](const auto& K) { return K.first == Op.A; });
        if (At == Sort.end())
          Sort.emplace_back(Op.A, TSortMarkerKv(Op.B));
        else
          At->second = TSortMarkerKv(Op.B);
        Column(Op.A)->GetTitle()->SetSortMarker(TSortMarkerKv(Op.B));
        Grid->SortMarkingChanged();
        break;
      }
      case opUnsort:
        std::erase_if(Sort, [&](const auto& K) { return K.first == Op.A; });
        Column(Op.A)->GetTitle()->SetSortMarker(smNoneKv);
        Grid->SortMarkingChanged();
        break;
      case opGroup: {
        TGridDataGroupLevelsKv* Levels = Groups()->GetGroupLevels();
        for (Integer I = 0; I < Levels->GetCount(); ++I)
          if (Levels->GetDataGroup(I)->GetColumn() == Column(Op.A)) return;
        if (Levels->GetCount() >= 2) return;
        static_cast<TDBGridKvDataGroupLevelKv*>(Levels->Add())->SetColumn(Column(Op.A));
        Groups()->SetActive(true);
        break;
      }
      case opUngroup:
        // As a program does it: grouping off, then the levels go.
        Groups()->SetActive(false);
        while (Groups()->GetGroupLevels()->GetCount() > 0) Groups()->GetGroupLevels()->Delete(0);
        break;
      case opDropLevel:
        if (Integer Count = Groups()->GetGroupLevels()->GetCount()) Groups()->GetGroupLevels()->Delete(Op.A % Count);
        break;
      case opToggle: {
        if (!Groups()->IsGroupingWorks()) return;
        std::vector<TGroupDataTreeNodeKv*> Nodes;
        for (TGroupDataTreeNodeKv* N = Tree()->GetFirst(); N; N = Tree()->GetNext(N))
          if (N->GetNodeType() == dntDataGroupKv) Nodes.push_back(N);
        if (!Nodes.empty()) Nodes[Op.A % Nodes.size()]->SetExpanded(!Nodes[Op.A % Nodes.size()]->GetExpanded());
        break;
      }
      case opSelect:
        if (Groups()->IsGroupingWorks()) {
          if (Integer Count = Tree()->GetFlatVisibleCount()) Grid->SetCurGroupNode(Tree()->GetFlatVisibleItem(Op.A % Count), true);
        } else {
          GoToRow(Op.A);
        }
        break;
      case opLayout: {
        TMemIniFile Ini(L"");
        for (Integer C = 0; C < ColumnCount; ++C)
          Ini.WriteString(L"S", String(L"Grid1.") + Fields[C],
                          IntToStr(C) + L",64," + IntToStr(Op.Markers[C]) + L",1," + IntToStr(Op.Indexes[C]));
        Grid->RestoreColumnsLayout(&Ini, L"S", TColumnKvRestoreParams{crpSortMarkerKv});
        RestoredSort(Op);
        break;
      }
      case opKeeper: {
        static const wchar_t* const MarkerNames[] = {L"smNoneKv", L"smDownKv", L"smUpKv"};
        TSettingsKeeperKv Keeper;
        auto* Columns = new TSettingsKeeperKv;
        bool Hostile = false;
        for (Integer C = 0; C < ColumnCount; ++C) {
          auto* Entry = new TSettingsKeeperKv;
          Entry->Add(L"TitleSortMarker", String(MarkerNames[Op.Markers[C]]));
          Entry->Add(L"TitleSortIndex", Op.Indexes[C]);
          // A sound text of the column, a refused one, or none.
          const Integer F = Op.Filter[C];
          if (F >= 0 && F < Integer(Texts.size()) && Texts[F].Column == C) {
            Entry->Add(L"STFilterExpressionStr", Texts[F].Text);
          } else if (F >= 100) {
            for (const auto& [HC, Text] : HostileFilters)
              if (HC == C) {
                Entry->Add(L"STFilterExpressionStr", String(Text));
                Hostile = true;
                break;
              }
          }
          Columns->Add(Fields[C], Entry);
        }
        Keeper.Add(L"Columns", Columns);
        bool Refused = false;
        try {
          Grid->ReadSettings(&Keeper);
        } catch (const Exception&) {
          Refused = true;
        }
        if (Refused != Hostile) throw Exception(Hostile ? L"a refused keeper was taken" : L"a sound keeper was refused");
        if (Refused) break;
        RestoredSort(Op);
        for (Integer C = 0; C < ColumnCount; ++C) {
          const Integer F = Op.Filter[C];
          if (F >= 0 && F < Integer(Texts.size()) && Texts[F].Column == C) Filters[C] = F;
        }
        break;
      }
      case opSearch:
        Grid->SetSearchFilter(Searches[Op.A].Text);
        Search = Op.A;
        break;
      case opCancelSearch:
        Grid->CancelSearchFilter();
        Search = -1;
        break;
      case opFind:
        Grid->GetSearchPanel()->SetSearchingText(Searches[Op.A].Text);
        Grid->GetSearchPanel()->FindNext();
        break;
      case opEdit: {
        if (!GoToRow(Op.A)) return;
        TRec* R = ModelRec(Table->FieldByName(L"ID")->GetAsInteger());
        if (!R) throw Exception(L"a record the model does not hold");
        Table->Edit();
        PutValues(Op.Rec);
        Table->Post();
        const Integer Id = R->Id;
        *R = Op.Rec;
        R->Id = Id;
        break;
      }
      case opAppend: {
        Table->Append();
        TRec R = Op.Rec;
        R.Id = NextId++;
        Table->FieldByName(L"ID")->SetAsInteger(R.Id);
        PutValues(R);
        Table->Post();
        Model.push_back(R);
        break;
      }
      case opDelete: {
        if (!GoToRow(Op.A)) return;
        const Integer Id = Table->FieldByName(L"ID")->GetAsInteger();
        Table->Delete();
        std::erase_if(Model, [Id](const TRec& R) { return R.Id == Id; });
        break;
      }
      default: break;
    }
  }

  // ---- Checks ---------------------------------------------------------------------------------------------

  static std::string Ids(const std::vector<Integer>& V) {
    std::ostringstream S;
    for (Integer I : V) S << " " << I;
    return S.str();
  }

  std::string Check() {
    IMemTableKv* Intf = Table;
    // The rows, in order.
    std::vector<Integer> Shown;
    std::vector<TRec> Rows;
    const Integer Count = Intf->InstantReadRowCount();
    for (Integer Row = 0; Row < Count; ++Row) {
      Intf->InstantReadEnter(Row);
      const Integer Id = Table->FieldByName(L"ID")->GetAsInteger();
      Intf->InstantReadLeave();
      Shown.push_back(Id);
      const TRec* R = ModelRec(Id);
      if (!R) return "row " + std::to_string(Row) + " shows record " + std::to_string(Id) + " the model lacks";
      Rows.push_back(*R);
    }
    const std::vector<Integer> Expected = ExpectedIds();
    if (Shown != Expected) return "rows" + Ids(Shown) + "\n  expected" + Ids(Expected);
    // The stored values are the model's.
    for (Integer Row = 0; Row < Count; ++Row) {
      Intf->InstantReadEnter(Row);
      std::string Wrong;
      for (Integer C = cT; C < ColumnCount && Wrong.empty(); ++C)
        if (DBVarCompareValue(Table->FieldByName(Fields[C])->GetValue(), ValueOf(Rows[Row], C)) != vrEqual)
          Wrong = "record " + std::to_string(Rows[Row].Id) + " holds another " + UTF8Encode(Fields[C]);
      Intf->InstantReadLeave();
      if (!Wrong.empty()) return Wrong;
    }
    if (std::string Titles = CheckTitles(); !Titles.empty()) return Titles;
    if (Groups()->IsGroupingWorks()) return CheckTree(Rows);
    // Grouping off: the grid may still name a node, one the tree keeps.
    if (TGroupDataTreeNodeKv* Current = Grid->GetCurGroupDataNode()) {
      bool Kept = false;
      for (TGroupDataTreeNodeKv* N = Tree()->GetFirst(); N && !Kept; N = Tree()->GetNext(N)) Kept = N == Current;
      if (!Kept) return "the grid's group node is none of the tree";
    }
    return "";
  }

  // The markers and indexes agree with each other, with the model and with the table's order.
  std::string CheckTitles() {
    String Order;
    std::vector<std::pair<Integer, TSortMarkerKv>> ByIndex(ColumnCount, {-1, smNoneKv});
    Integer Marked = 0;
    for (Integer C = 0; C < ColumnCount; ++C) {
      TColumnTitleKv* Title = Column(C)->GetTitle();
      const Integer Index = Title->GetSortIndex();
      if (Title->GetSortMarker() == smNoneKv) {
        if (Index != 0) return "unmarked title " + UTF8Encode(Fields[C]) + " holds sort index " + std::to_string(Index);
        continue;
      }
      ++Marked;
      if (Index < 1 || Index > ColumnCount || ByIndex[Index - 1].first >= 0)
        return "marked title " + UTF8Encode(Fields[C]) + " holds sort index " + std::to_string(Index);
      ByIndex[Index - 1] = {C, Title->GetSortMarker()};
    }
    ByIndex.resize(Marked);
    if (ByIndex != Sort) {
      std::ostringstream S;
      S << "titles sort by";
      for (const auto& [C, M] : ByIndex) S << " " << UTF8Encode(Fields[C]) << (M == smDownKv ? " DESC" : "");
      S << ", the model by";
      for (const auto& [C, M] : Sort) S << " " << UTF8Encode(Fields[C]) << (M == smDownKv ? " DESC" : "");
      return S.str();
    }
    TColumnsKvList* List = Grid->GetSortMarkedColumns();
    if (List->Count() != Marked) return "the sort-marked list holds " + std::to_string(List->Count());
    for (Integer I = 0; I < Marked; ++I) {
      if (static_cast<TColumnKv*>(List->GetColumn(I)) != Column(Sort[I].first)) return "the sort-marked list is out of order";
      if (!Order.empty()) Order += L",";
      Order += String(Fields[Sort[I].first]) + (Sort[I].second == smDownKv ? L" DESC" : L"");
    }
    if (Table->GetSortOrder() != Order)
      return "the table sorts by '" + UTF8Encode(Table->GetSortOrder()) + "', the titles show '" + UTF8Encode(Order) + "'";
    return "";
  }

  // Each shown record once, under groups of its own keys, in order; the footers add up; the flat
  // list is the tree's open rows; the grid's node is one of the tree.
  std::string CheckTree(const std::vector<TRec>& Rows) {
    const Integer N = Groups()->GetActiveGroupLevelsCount();
    std::vector<Integer> LevelColumn;
    for (Integer L = 0; L < N; ++L) {
      auto* Col = dynamic_cast<TColumnKv*>(Groups()->GetActiveGroupColumns(L));
      LevelColumn.push_back(Col ? Col->GetIndex() : -1);
    }
    std::vector<Integer> Seen(Rows.size(), 0);
    std::vector<TGroupDataTreeNodeKv*> All, Open;
    std::vector<Variant> Keys;
    std::string Error;
    auto Fail = [&Error](const std::string& Message) {
      Error = Message;
      return Integer(0);
    };
    // Answers the sum of N below Node.
    std::function<Integer(TGroupDataTreeNodeKv*, Integer, bool)> Walk = [&](TGroupDataTreeNodeKv* Node, Integer Depth,
                                                                            bool Shows) -> Integer {
      Integer Sum = 0;
      const Integer Items = Node->GetCount();
      if (Node != Tree()->GetRoot() && Items == 0) Error = "an empty group";
      Integer LastRow = -1;
      Variant LastKey;
      for (Integer I = 0; I < Items && Error.empty(); ++I) {
        TGroupDataTreeNodeKv* Item = Node->GetDataItem(I);
        All.push_back(Item);
        if (Shows) Open.push_back(Item);
        if (Depth < N) {
          if (Item->GetNodeType() != dntDataGroupKv) return Fail("a record above the last level");
          const Variant& Key = Item->GetKeyValue();
          if (I > 0 && DBVarCompareValue(LastKey, Key) != vrLessThan) return Fail("groups out of order");
          LastKey = Key;
          Keys.push_back(Key);
          Sum += Walk(Item, Depth + 1, Shows && Item->GetExpanded());
          Keys.pop_back();
        } else {
          if (Item->GetNodeType() != dntDataSetRecordKv) return Fail("a group below the last level");
          const Integer Row = Item->GetDataSetRecordViewNo();
          if (Row < 0 || Row >= Integer(Rows.size())) return Fail("a record node of row " + std::to_string(Row));
          if (Row <= LastRow) return Fail("records out of row order");
          LastRow = Row;
          if (Seen[Row]++) return Fail("row " + std::to_string(Row) + " twice in the tree");
          for (Integer L = 0; L < N; ++L) {
            const Variant Own = LevelColumn[L] < 0 ? Variant(Null) : ValueOf(Rows[Row], LevelColumn[L]);
            if (DBVarCompareValue(Keys[L], Own) != vrEqual)
              return Fail("record " + std::to_string(Rows[Row].Id) + " under the group " + UTF8Encode(VarToStr(Keys[L])) +
                          " of level " + std::to_string(L) + ", its key is " + UTF8Encode(VarToStr(Own)));
          }
          Sum += Rows[Row].N;
        }
      }
      // The footers: one, the N total of the records below.
      for (Integer I = 0; I < Node->GetFooterItemCount() && Error.empty(); ++I) {
        TGroupDataTreeNodeKv* Footer = Node->GetFooterItem(I);
        All.push_back(Footer);
        if (Shows && Node != Tree()->GetRoot()) Open.push_back(Footer);
        const Variant Total = Footer->GetFooterValues(cN);
        if (Items > 0 && (VarIsNull(Total) || VarIsEmpty(Total) || Total.AsDouble() != double(Sum)))
          Error = "a footer of " + (Node == Tree()->GetRoot() ? std::string("the root") : "group " + UTF8Encode(VarToStr(Node->GetKeyValue()))) +
                  " shows " + UTF8Encode(VarToStr(Total)) + " over records adding up to " + std::to_string(Sum);
      }
      return Sum;
    };
    Walk(Tree()->GetRoot(), 0, true);
    if (!Error.empty()) return Error;
    for (size_t Row = 0; Row < Seen.size(); ++Row)
      if (!Seen[Row]) return "row " + std::to_string(Row) + " (record " + std::to_string(Rows[Row].Id) + ") not in the tree";
    std::vector<TGroupDataTreeNodeKv*> Flat;
    for (Integer I = 0; I < Tree()->GetFlatVisibleCount(); ++I) Flat.push_back(Tree()->GetFlatVisibleItem(I));
    if (Flat != Open) return "the flat list is not the tree's open rows";
    TGroupDataTreeNodeKv* Current = Grid->GetCurGroupDataNode();
    if (Current && std::find(All.begin(), All.end(), Current) == All.end()) return "the grid's group node is none of the tree";
    return "";
  }
};

// A random step: the kinds weighted as a user's work might go.
TOp RandomOp(std::mt19937& Random) {
  auto Below = [&Random](Integer N) { return Integer(Random() % unsigned(N)); };
  static const std::vector<TFilterText> Texts = SoundFilters();
  static const TOpKind Weighted[] = {opFilter,  opFilter,   opHostileFilter, opClearFilters, opSort,   opAddSort, opAddSort,
                                     opUnsort,  opGroup,    opGroup,         opUngroup,      opDropLevel, opToggle, opSelect,
                                     opSelect,  opLayout,   opKeeper,        opSearch,       opCancelSearch, opFind, opEdit,
                                     opEdit,    opEdit,     opAppend,        opDelete};
  TOp Op{Weighted[Below(Integer(std::size(Weighted)))]};
  static const Integer Groupable[] = {cT, cN, cD};
  switch (Op.Kind) {
    case opFilter: Op.A = Below(Integer(Texts.size())); break;
    case opHostileFilter: Op.A = Below(Integer(std::size(HostileFilters))); break;
    case opSort:
    case opAddSort:
      Op.A = Below(ColumnCount);
      Op.B = 1 + Below(2);
      break;
    case opUnsort: Op.A = Below(ColumnCount); break;
    case opGroup: Op.A = Groupable[Below(3)]; break;
    case opDropLevel:
    case opToggle:
    case opSelect:
    case opDelete: Op.A = Below(1000); break;
    case opLayout:
    case opKeeper:
      for (Integer C = 0; C < ColumnCount; ++C) {
        Op.Markers.push_back(Below(3) == 0 ? Below(3) : 0);
        // Mostly a place among the columns, with or without a marker; in an ini value at times one
        // beyond them (which a keeper would not take at all).
        Op.Indexes.push_back(Below(4) == 0 ? 0 : 1 + Below(Op.Kind == opLayout ? ColumnCount + 1 : ColumnCount));
        const Integer F = Below(6);
        Op.Filter.push_back(F == 0 ? 100 : (F == 1 ? Below(Integer(Texts.size())) : -1));
      }
      // Rarely a refused text: most keepers apply.
      if (Op.Kind == opKeeper && Below(3) != 0) std::replace(Op.Filter.begin(), Op.Filter.end(), 100, -1);
      break;
    case opSearch:
    case opFind: Op.A = Below(Integer(std::size(Searches))); break;
    case opEdit:
      Op.A = Below(1000);
      Op.Rec = TSequence::RandomRec(Random);
      break;
    case opAppend: Op.Rec = TSequence::RandomRec(Random); break;
    default: break;
  }
  return Op;
}

// Runs the steps on a fresh grid; the first wrong step fails the test with the steps that led there.
void RunSequence(const char* Name, Integer Records, unsigned Seed, const std::vector<TOp>& Ops) {
  THeldFrees Held;
  std::mt19937 Random(Seed);
  TSequence S(Records, Random);
  std::string Done;
  for (size_t I = 0; I < Ops.size(); ++I) {
    Done += "\n  " + Describe(Ops[I]);
    const std::string Error = S.Step(Ops[I]);
    if (!Error.empty()) {
      ADD_FAILURE() << Name << " (seed " << Seed << "), step " << I << ": " << Error << "\nsteps:" << Done;
      return;
    }
  }
}

Integer EnvNumber(const char* Name, Integer Default) {
  const char* V = std::getenv(Name);
  return V && *V ? Integer(std::strtol(V, nullptr, 10)) : Default;
}

}  // namespace sequencestest

using namespace sequencestest;

TEST(DBGridKvSequences, RandomSequencesKeepTheGridAndTheModelInStep) {
  const Integer Count = EnvNumber("QAL_SEQUENCES", 12);
  const Integer First = EnvNumber("QAL_SEQUENCE_SEED", 1);
  if (std::getenv("QAL_SEQUENCES")) std::printf("sequences %d from seed %d\n", int(Count), int(First));
  for (Integer Seed = First; Seed < First + Count && !HasFailure(); ++Seed) {
    std::mt19937 Random(unsigned(Seed) * 2654435761u);
    std::vector<TOp> Ops;
    const Integer Steps = 20 + Integer(Random() % 41);
    for (Integer I = 0; I < Steps; ++I) Ops.push_back(RandomOp(Random));
    RunSequence("random", 60 + Integer(Random() % 141), unsigned(Seed), Ops);
  }
}

// ---- Saved cases ---------------------------------------------------------------------------------------------

namespace sequencestest {

TOp Edit(Integer Row, Integer T, Integer N, Integer F = 0, Integer D = 10) { return {opEdit, Row, 0, {0, T, N, F, D}}; }
TOp Layout(std::vector<Integer> Markers, std::vector<Integer> Indexes) {
  TOp Op{opLayout};
  Op.Markers = std::move(Markers);
  Op.Indexes = std::move(Indexes);
  Op.Filter.assign(ColumnCount, -1);
  return Op;
}

}  // namespace sequencestest

// The sequences that found a fault, kept: each fails without its mend.
TEST(DBGridKvSequences, SavedSequences) {
  constexpr Integer Up = smUpKv, Down = smDownKv;
  struct {
    const char* Name;
    Integer Records;
    unsigned Seed;
    std::vector<TOp> Ops;
  } const Cases[] = {
      // Ungrouped as a program does it, the grid kept the group row it stood on, freed; grouping
      // again read it.
      {"a freed group node kept as the current row", 40, 7,
       {{opGroup, cT}, {opSelect, 0}, {opUngroup}, {opGroup, cN}, {opSelect, 3}, {opDropLevel, 0}, {opGroup, cD}}},
      {"a record node freed with its level while grouping stays on", 40, 8,
       {{opGroup, cT}, {opGroup, cD}, {opSelect, 2}, {opDropLevel, 1}, {opSelect, 1}, {opDropLevel, 0}, {opGroup, cN}}},
      // Sorted by N and grouped by T, a record whose new N moves it among the rows stayed in the
      // tree where it was: the change then updated the node of another record.
      {"a record moved in a sorted view under grouping", 30, 11,
       {{opSort, cN, Up}, {opGroup, cT}, Edit(0, 2, 30), Edit(3, -1, -20, 5), Edit(29, 6, 0), {opGroup, cD},
        Edit(10, 0, 7, -3, -1), {opDelete, 4}, {opAppend, 0, 0, {0, 3, -9, 1, 100}}, Edit(1, 3, 12)}},
      // A layout gave T an index without a marker: marking D and T then sorted "T DESC,D" under
      // titles numbered D 2, T 4; in the other order a regrouping dropped T's order.
      {"a sort index restored without a marker", 30, 12,
       {Layout({0, 0, 0, 0, 0}, {0, 4, 0, 0, 0}), {opAddSort, cD, Up}, {opAddSort, cT, Down}}},
      {"a sort index restored without a marker, marked the other way round", 30, 13,
       {Layout({0, 0, 0, 0, 0}, {0, 4, 0, 0, 0}), {opAddSort, cT, Down}, {opAddSort, cD, Up}, {opGroup, cN},
        {opUngroup}}},
      // A restore set markers and left the records in the order they had.
      {"markers restored over unsorted records", 30, 14,
       {Layout({0, 0, Down, 0, Up}, {0, 0, 2, 0, 1}), {opGroup, cT}, Layout({0, Up, 0, 0, 0}, {0, 1, 0, 0, 0}),
        Layout({Down, 0, 0, Up, 0}, {6, 0, 0, 3, 0})}},
  };
  for (const auto& C : Cases) RunSequence(C.Name, C.Records, C.Seed, C.Ops);
}

// Group nodes go in every way the grid and the grouping free them; whichever row the grid stood on,
// it names no node that went, and grouping again reads none.
TEST(DBGridKvSequences, GroupNodesFreedAnyWayAreLetGoOfByTheGrid) {
  using namespace dbgridgrouptest;
  struct {
    const char* Way;
    std::function<void(TGroupFixture&)> Free;
  } const Ways[] = {
      {"grouping off, then the level deleted",
       [](TGroupFixture& F) {
         F.Groups()->SetActive(false);
         F.Groups()->GetGroupLevels()->Delete(1);
       }},
      {"a level deleted with grouping on", [](TGroupFixture& F) { F.Groups()->GetGroupLevels()->Delete(1); }},
      {"the first level deleted with grouping on", [](TGroupFixture& F) { F.Groups()->GetGroupLevels()->Delete(0); }},
      {"the grouped column freed", [](TGroupFixture& F) { delete F.Column(L"SUB"); }},
      {"the dataset closed", [](TGroupFixture& F) { F.Table->Close(); }},
      {"the tree cleared", [](TGroupFixture& F) { F.Tree()->Clear(); }},
      {"the record nodes dropped", [](TGroupFixture& F) {
         F.Tree()->DeleteRecordNodes();
         F.Tree()->DeleteEmptyNodes();
       }},
  };
  // Rows: G A, G x, R0, G y, R1, G B, G x, R2: a group of each level and a record.
  for (const auto& W : Ways)
    for (Integer Row : {0, 1, 2}) {
      THeldFrees Held;
      TGroupFixture F({{L"A", L"x"}, {L"A", L"y"}, {L"B", L"x"}});
      F.AddLevel(L"KEY");
      F.AddLevel(L"SUB");
      F.Groups()->SetDefaultStateExpanded(true);
      F.Groups()->SetActive(true);
      ASSERT_EQ(F.Tree()->GetFlatVisibleCount(), 8);
      F.Grid->SetCurGroupNode(F.Tree()->GetFlatVisibleItem(Row), true);
      ASSERT_NE(F.Grid->GetCurGroupDataNode(), nullptr);
      auto Kept = [&F] {
        TGroupDataTreeNodeKv* Current = F.Grid->GetCurGroupDataNode();
        if (!Current) return true;
        for (TGroupDataTreeNodeKv* N = F.Tree()->GetFirst(); N; N = F.Tree()->GetNext(N))
          if (N == Current) return true;
        return false;
      };
      W.Free(F);
      EXPECT_TRUE(Kept()) << W.Way << ", row " << Row;
      // Grouped again: the tree is rebuilt from whatever the grid held.
      if (!F.Table->GetActive()) F.Table->Open();
      if (!F.Column(L"SUB")) F.Grid->GetColumns()->Add()->SetFieldName(L"SUB");
      while (F.Groups()->GetGroupLevels()->GetCount() > 0) F.Groups()->GetGroupLevels()->Delete(0);
      F.AddLevel(L"SUB");
      F.Groups()->SetActive(true);
      F.Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
      EXPECT_TRUE(Kept()) << W.Way << ", row " << Row << ", grouped again";
      EXPECT_EQ(F.Flat(), (std::vector<String>{L"G x", L"R0", L"R2", L"G y", L"R1"})) << W.Way << ", row " << Row;
    }
}

// Every form a layout is kept in sorts the records by the markers it restores, as a title click
// does; a restore that leaves the markers as they were leaves the order the program gave.
TEST(DBGridKvSequences, ARestoreThatChangesTheMarkersSortsTheRecords) {
  using namespace dbgridgrouptest;
  const String KeyPath = L"Software\\QalTests\\DBGridKvSequences";
  TMemIniFile Ini(L"");
  std::unique_ptr<TSettingsKeeperKv> Keeper;
  struct {
    const char* Form;
    std::function<void(TGroupFixture&)> Save, Restore;
  } const Forms[] = {
      {"registry", [&](TGroupFixture& F) { TRegIniFile Reg(KeyPath); F.Grid->SaveColumnsLayout(&Reg); },
       [&](TGroupFixture& F) {
         TRegIniFile Reg(KeyPath);
         F.Grid->RestoreColumnsLayout(&Reg, TColumnKvRestoreParams{crpSortMarkerKv});
       }},
      {"ini", [&](TGroupFixture& F) { F.Grid->SaveColumnsLayout(&Ini, L"S"); },
       [&](TGroupFixture& F) { F.Grid->RestoreColumnsLayout(&Ini, L"S", TColumnKvRestoreParams{crpSortMarkerKv}); }},
      {"keeper", [&](TGroupFixture& F) { F.Grid->WriteSettings(Keeper.get()); },
       [&](TGroupFixture& F) { F.Grid->ReadSettings(Keeper.get()); }},
  };
  for (const auto& Form : Forms)
    for (bool Marked : {true, false}) {
      Keeper = std::make_unique<TSettingsKeeperKv>();
      const std::vector<TKeyRow> Rows = {{L"B", L"x"}, {L"A", L"y"}, {L"C", L"x"}, {L"A", L"x"}};
      {
        TGroupFixture Saved(Rows);
        Saved.Grid->SetOptionsKv(Saved.Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
        if (Marked) {
          Saved.Column(L"SUB")->GetTitle()->SetSortMarker(smDownKv);
          Saved.Column(L"KEY")->GetTitle()->SetSortMarker(smUpKv);
        }
        Form.Save(Saved);
      }
      TGroupFixture F(Rows);
      F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
      F.Table->SetSortOrder(L"ID DESC");  // the program's own order, under no marker
      Form.Restore(F);
      std::vector<Integer> Ids;
      for (F.Table->First(); !F.Table->GetEof(); F.Table->Next()) Ids.push_back(F.Table->FieldByName(L"ID")->GetAsInteger());
      EXPECT_EQ(F.Table->GetSortOrder(), Marked ? L"SUB DESC,KEY" : L"ID DESC") << Form.Form;
      EXPECT_EQ(Ids, Marked ? std::vector<Integer>({1, 3, 0, 2}) : std::vector<Integer>({3, 2, 1, 0})) << Form.Form;
      EXPECT_EQ(F.Column(L"SUB")->GetTitle()->GetSortIndex(), Marked ? 1 : 0) << Form.Form;
      EXPECT_EQ(F.Column(L"KEY")->GetTitle()->GetSortIndex(), Marked ? 2 : 0) << Form.Form;
    }
  TRegistry Registry;
  Registry.DeleteKey(L"\\Software\\QalTests\\DBGridKvSequences");
  Registry.DeleteKey(L"\\Software\\QalTests");
}
