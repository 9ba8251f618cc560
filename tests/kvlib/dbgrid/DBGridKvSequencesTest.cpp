// One grid over one in-memory table under sequences of operations: column filters sound and
// refused, set by the program or typed into the filter row and left by Tab, Enter, a click, Down,
// StopFilterEditing or hiding the row; title sorts, grouping on and off, columns moved, dragged
// and hidden, layouts and keepers restored, the search filter, records edited, appended and
// deleted; the cell editor shown; columns freed, deleted, taken out (freed later or moved to
// another grid), made again, all cleared and made anew, inside and outside an update of the
// columns; the table closed, filtered while closed and opened again. After every step the rows
// shown are the records a model of the applied filters and the sort order gives, in its order;
// each column holds the filter text the model stored, in the model's place and visibility; the
// filter editor is open over the column the model edits, holding its text; the group tree holds
// each shown record once under its own keys, with footers that add up; the titles' markers, their
// indexes and the table's order agree; the grid's current group node is a node of the tree; and
// whatever the editors, the hot tracking, the sort list and the group levels hold of a column is
// a column of the grid. Freed blocks are held back poisoned, so that a node or a button read after
// it went shows, and no new column takes a freed one's address.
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
#include <utility>
#include <vector>

#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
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
// The fields whose column may go on its own: never T, which the search filter reads.
const Integer Removable[] = {cId, cN, cF, cD};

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

// Numbers with a fraction and dates are written in the user's forms.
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
      {cT, L"= Elma", [](const TRec& R) { return R.T == 3; }},
      {cF, L"= 3", [](const TRec& R) { return R.F == 12; }},
      {cF, L"<= " + FloatToStr(-2.5), [](const TRec& R) { return R.F <= -10; }},
      {cId, L"< 40", [](const TRec& R) { return R.Id < 40; }},
  };
}
enum : Integer { tNGreater5 = 3, tFGreater1 = 7, tTElma = 11, tFEquals3 = 12, tFAtMostMinus2_5 = 13 };

// Texts the filter row refuses: nothing may change.
const std::pair<Integer, const wchar_t*> HostileFilters[] = {
    {cN, L"> 5 AND"}, {cD, L">1.1.20)23"}, {cD, L"= abc"}, {cN, L"> x1y"}, {cF, L"< 2x"}};
enum : Integer { hDBrokenDate = 1, hNx1y = 3 };

// A text as the model holds it: none, a sound text's place, or Refused plus a refused text's place.
constexpr Integer NoText = -1, Refused = 100;

String TextOf(Integer Code) {
  static const std::vector<TFilterText> Texts = SoundFilters();
  if (Code < 0) return String();
  return Code >= Refused ? String(HostileFilters[Code - Refused].second) : Texts[Code].Text;
}

// What can be typed into a column's filter cell: its sound texts, its refused ones and nothing.
std::vector<Integer> TypableTexts(Integer Column) {
  static const std::vector<TFilterText> Texts = SoundFilters();
  std::vector<Integer> Codes;
  for (Integer I = 0; I < Integer(Texts.size()); ++I)
    if (Texts[I].Column == Column) Codes.push_back(I);
  for (Integer I = 0; I < Integer(std::size(HostileFilters)); ++I)
    if (HostileFilters[I].first == Column) Codes.push_back(Refused + I);
  Codes.push_back(NoText);
  return Codes;
}

// Search texts: letters, which only T's texts hold (numbers and dates show none), with the words
// holding them whatever the case.
struct TSearchText {
  const wchar_t* Text;
  std::vector<Integer> Holders;
};
const TSearchText Searches[] = {{L"ir", {5, 6}}, {L"el", {3}}, {L"ar", {0}}, {L"z", {6, 9}}};

enum TOpKind : Integer {
  opFilter,         // A: sound filter, set and applied by the program
  opHostileFilter,  // A: refused text, then the program applies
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
  opKeeper,      // Markers, Indexes, Filter, and at times Order and Hidden: a settings keeper
  opSearch,      // A: search text
  opCancelSearch,
  opFind,        // A: search text, found with the panel from the current row
  opEdit,        // A: row, Rec: the values
  opAppend,      // Rec: the values
  opDelete,      // A: row
  opClickFilter,   // A: column: a click on its filter cell
  opType,          // A: which of the edited column's texts is typed into the editor
  opTab,           // A: 1 with Shift
  opEnter,
  opDown,
  opClickData,     // a click on the first data row
  opStopEditing,   // StopFilterEditing by the program
  opHideRow,       // the filter row hidden, and shown again when that succeeded
  opSetText,       // A: sound filter, or past them clearing column B: set by the program, not applied
  opMoveColumn,    // A: column, B: its new place, by the program
  opDragColumn,    // A: the place of a shown column dragged, B: to the place of a shown column
  opColumnLayout,  // Order, Hidden: an ini layout of places and visibility
  opRowLayout,     // A: RowHeight, B: RowLines, an ini layout's grid value
  opShowEditor,    // A: the field whose cell of the current row gets the cell editor
  opRemoveColumn,  // A: which removable field's column goes, B: the road (TRoad), C: inside an update
  opAddColumn,     // A: the field whose column is made again, last; C: inside an update
  opRebuild,       // B: 0 cleared and Order made inside an update, 1 cleared and made outside one,
                   // 2 RebuildColumns
  opFreeLoose,     // the columns taken out earlier and kept are freed
  opApplyFilter,   // the program applies the texts as they stand
  opClose,         // the table closed
  opOpen,
  opKindCount
};

// How a column leaves the grid.
enum TRoad : Integer { rdFreed, rdDeleted, rdTakenOutAndFreed, rdTakenOutAndKept, rdMovedToOtherGrid, RoadCount };

struct TOp {
  TOpKind Kind;
  Integer A = 0, B = 0;
  TRec Rec{};
  bool C = false;
  std::vector<Integer> Markers, Indexes, Filter;  // per column; Filter: -1 none, else a text
  std::vector<Integer> Order, Hidden;             // the columns by place; hidden columns
};

std::string Describe(const TOp& Op) {
  static const char* const Names[] = {"filter",  "hostile",   "clear",      "sort",     "add-sort",     "unsort",
                                      "group",   "ungroup",   "drop-level", "toggle",   "select",       "layout",
                                      "keeper",  "search",    "cancel-search", "find",  "edit",         "append",
                                      "delete",  "click-filter", "type",    "tab",      "enter",        "down",
                                      "click-data", "stop-editing", "hide-row", "set-text", "move-column",
                                      "drag-column", "column-layout", "row-layout", "show-editor",
                                      "remove-column", "add-column", "rebuild", "free-loose", "apply-filter",
                                      "close", "open"};
  static_assert(std::size(Names) == opKindCount);
  std::ostringstream S;
  S << "{op" << Names[Op.Kind] << "," << Op.A << "," << Op.B;
  if (Op.C) S << ", in an update";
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
  List("order", Op.Order);
  List("hidden", Op.Hidden);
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
    for (Integer C = 0; C < ColumnCount; ++C) Cols[C] = Grid->GetColumns()->GetColumn(C);
    Grid->SetOptions(Grid->GetOptions() << dgTabs);
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
    Grid->SetDataSource(Source);
    Grid->GetSTFilter()->SetVisible(true);
    // A total of N over every group and the whole table, kept by difference as records change.
    TGridDataGroupFooterKv* Footer = Groups()->GetFooters()->Add();
    Footer->SetVisible(true);
    Footer->GetColumnItems()->GetItem(cN)->SetValueType(gfvSumKv);
    Stored.assign(ColumnCount, NoText);
    Applied.assign(ColumnCount, NoText);
    for (Integer C = 0; C < ColumnCount; ++C) Order.push_back(C);
    Showing.assign(ColumnCount, true);
    // The errors a click's message shows in a box.
    Application->SetOnException([this](TObject*, Exception* E) { ShownErrors.push_back(UTF8Encode(E->Message())); });
    // Shown and focused, as a grid that takes presses on its cells is; off the screen, so that
    // no step waits for a paint.
    Form->SetBounds(-4000, -4000, 700, 500);
    Form->Show();
    Grid->SetFocus();
    // Where a column moved to another grid goes.
    Other = new TDBGridKv(Form.Form);
    Other->SetBounds(0, 410, 600, 80);
    Other->SetParent(Form.Form);
  }
  ~TSequence() {
    Application->SetOnException(nullptr);
    for (TColumnKv* Column : Loose) delete Column;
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
  // A field's column, wherever it stands; nil while the field has none.
  TColumnKv* Column(Integer Field) const { return Cols[Field]; }
  bool Present(Integer Field) const { return Cols[Field] != nullptr; }
  Integer PresentCount() const { return Integer(Order.size()); }
  Integer FieldOf(const void* Col) const {
    for (Integer C = 0; C < ColumnCount; ++C)
      if (Cols[C] == Col) return C;
    return -1;
  }

  // Runs one step on the grid and the model alike; an empty answer, or what went wrong.
  std::string Step(const TOp& Op) {
    try {
      Apply(Op);
      // Layouts posted on the way are run before the check.
      ctltest::Pump();
    } catch (const Exception& E) {
      return "step raised: " + UTF8Encode(E.Message());
    }
    if (ShownErrors.size() > SeenErrors) return "an error shown: " + ShownErrors.back();
    return Check();
  }

  // ---- The model -----------------------------------------------------------------------------------------

  std::vector<TRec> Model;              // in storage order
  std::vector<Integer> Stored, Applied;  // per field: the text its column holds, the one its rows show
  std::vector<Integer> Order;            // the fields with a column, by place
  std::vector<bool> Showing;             // per field with a column
  bool Closed = false;                   // the table
  bool ApplyWhenOpen = false;            // the texts were applied while it was closed
  bool NSummed = true;                   // N's first column, which the group footer totals, is there
  bool Editing = false;                  // the filter editor is open over EditColumn, holding EditText
  Integer EditColumn = -1, EditText = NoText;
  Integer RowHeight = 0, RowLines = 0;
  Integer Search = -1;
  // The sort, in order: (column, marker).
  std::vector<std::pair<Integer, TSortMarkerKv>> Sort;

  bool Visible(const TRec& R) const {
    static const std::vector<TFilterText> Texts = SoundFilters();
    for (Integer C = 0; C < ColumnCount; ++C)
      if (Applied[C] >= 0 && !Texts[Applied[C]].Keeps(R)) return false;
    if (Search >= 0) {
      const auto& H = Searches[Search].Holders;
      if (std::find(H.begin(), H.end(), R.T) == H.end()) return false;
    }
    return true;
  }
  std::vector<Integer> ExpectedIds() const {
    std::vector<const TRec*> Rows;
    for (const TRec& R : Model)
      if (Visible(R)) Rows.push_back(&R);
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

  // The texts are applied: at once, or on a closed table as they stand when it opens.
  void Applying() {
    if (Closed)
      ApplyWhenOpen = true;
    else
      Applied = Stored;
  }
  // The editor holds a text other than its column's: the user typed it, and a way out stores it.
  bool Typed() const { return Editing && EditText != Stored[EditColumn]; }
  // A way out: what was typed is stored, or refused (the answer) and nothing changes.
  bool StoreTyped() {
    if (!Typed()) return true;
    if (EditText >= Refused) return false;
    Stored[EditColumn] = EditText;
    return true;
  }
  void Open(Integer C) {
    Editing = true;
    EditColumn = C;
    EditText = Stored[C];
  }
  // A text set other than by the editor: an editor on its column shows it.
  void SetStored(Integer C, Integer Code) {
    Stored[C] = Code;
    if (Editing && EditColumn == C) EditText = Code;
  }
  // The editor's column went out of sight: what was typed is stored when its column takes it.
  void CloseHidden() {
    if (!Editing || Showing[EditColumn]) return;
    if (Typed() && EditText < Refused) Stored[EditColumn] = EditText;
    Editing = false;
  }
  // The next or previous shown column from the edited one, wrapping; -1 when it is the only one.
  Integer NextFilterColumn(bool Back) const {
    const Integer From = Integer(std::find(Order.begin(), Order.end(), EditColumn) - Order.begin());
    const Integer Count = PresentCount();
    for (Integer K = 1; K < Count; ++K) {
      const Integer C = Order[size_t((From + (Back ? Count - K : K)) % Count)];
      if (Showing[C]) return C;
    }
    return -1;
  }
  // Field C's column left the grid: its text and marker went with it, an editor over it closed
  // with what it held unstored, and the rows are sorted by the markers left. The rows stay
  // filtered as they were until the texts are applied again.
  void Left(Integer C) {
    Cols[C] = nullptr;
    std::erase(Order, C);
    Showing[C] = true;
    Stored[C] = NoText;
    if (Editing && EditColumn == C) Editing = false;
    std::erase_if(Sort, [C](const auto& K) { return K.first == C; });
    if (C == cN) NSummed = false;
  }
  // A new column of field C, last, shown, without a text.
  void Made(Integer C, TColumnKv* Column) {
    Cols[C] = Column;
    Order.push_back(C);
    Showing[C] = true;
    Stored[C] = NoText;
  }
  static void MoveTo(std::vector<Integer>& V, Integer From, Integer To) {
    const Integer X = V[size_t(From)];
    V.erase(V.begin() + From);
    V.insert(V.begin() + To, X);
  }
  Integer ShownPlace(Integer Which) const {
    std::vector<Integer> Places;
    for (Integer P = 0; P < PresentCount(); ++P)
      if (Showing[Order[P]]) Places.push_back(P);
    return Places.empty() ? -1 : Places[size_t(Which) % Places.size()];
  }

 private:
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{700, 500};

 public:
  TMemTableKv* Table;
  TDataSource* Source;
  TGroupTestGrid* Grid;
  TDBGridKv* Other = nullptr;
  TColumnKv* Cols[ColumnCount] = {};
  std::vector<TColumnKv*> Loose;  // taken out of the grid, not freed yet
  Integer NextId = 1;
  std::vector<std::string> ShownErrors;
  size_t SeenErrors = 0;  // those a step expected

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
    for (const Integer C : Order) {
      auto At = std::find_if(Sort.begin(), Sort.end(), [C](const auto& K) { return K.first == C; });
      Column(C)->GetTitle()->SetSortMarker(At == Sort.end() ? smNoneKv : At->second);
    }
  }
  // A restore's sort index of field C: the op's indexes are drawn for all the fields, and folded
  // into the places of the columns there are (a layout's also into one past them); unchanged
  // while every field has its column.
  Integer RestoredIndex(const TOp& Op, Integer C) const {
    const Integer V = Op.Indexes[size_t(C)];
    return V <= 0 ? 0 : 1 + (V - 1) % (PresentCount() + (Op.Kind == opLayout ? 1 : 0));
  }
  // A restore's markers and sort index words: the marked columns by their index (an index
  // outside the columns, or none, after those with one, in the columns' order).
  void RestoredSort(const TOp& Op) {
    std::vector<std::pair<Integer, Integer>> Marked;
    for (const Integer C : Order)
      if (Op.Markers[C] != smNoneKv) {
        const Integer Index = RestoredIndex(Op, C);
        Marked.emplace_back(Index >= 1 && Index <= PresentCount() ? Index : ColumnCount + 1, C);
      }
    std::stable_sort(Marked.begin(), Marked.end(), [](const auto& X, const auto& Y) { return X.first < Y.first; });
    Sort.clear();
    for (const auto& M : Marked) Sort.emplace_back(M.second, TSortMarkerKv(Op.Markers[M.second]));
  }
  // An op's order of the fields, of those with a column.
  std::vector<Integer> PresentOrder(const TOp& Op) const {
    std::vector<Integer> R;
    for (const Integer C : Op.Order)
      if (Present(C)) R.push_back(C);
    return R;
  }
  // A restore's places and visibility.
  void RestoredColumns(const TOp& Op) {
    if (Op.Order.empty()) return;
    Order = PresentOrder(Op);
    for (const Integer C : Order) Showing[C] = std::find(Op.Hidden.begin(), Op.Hidden.end(), C) == Op.Hidden.end();
    CloseHidden();
  }
  // Ends a column update on every way out.
  struct TColumnsUpdate {
    TDBGridColumnsKv* Columns;
    explicit TColumnsUpdate(TDBGridColumnsKv* C) : Columns(C) {
      if (Columns) Columns->BeginUpdate();
    }
    ~TColumnsUpdate() {
      if (Columns) Columns->EndUpdate();
    }
  };

  // Runs Action, which the model says raises or not (an error it shows through the application
  // counts as raised).
  void Expect(bool Raises, const std::function<void()>& Action) {
    const size_t Before = ShownErrors.size();
    std::string Error;
    try {
      Action();
    } catch (const Exception& E) {
      Error = UTF8Encode(E.Message());
    }
    if (Error.empty() && ShownErrors.size() > Before) Error = ShownErrors.back();
    SeenErrors = ShownErrors.size();
    if (Error.empty() == Raises)
      throw Exception(Raises ? L"nothing raised where the model refuses" : L"raised where the model does not: " + UTF8ToString(Error));
  }
  TCustomDBEditKv* Edit() const { return Grid->GetFilterEdit(); }
  Word Key(Word K, TShiftState Shift = {}) {
    Grid->EditorKeyDown(Edit(), K, Shift);
    return K;
  }
  // A press and release at a point of the grid, through its window's messages; a release goes to
  // the window that took the mouse.
  void Click(const TPoint& P) {
    PostMessageW(Grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
    ctltest::Pump();
    HWND Target = GetCapture() ? GetCapture() : Grid->GetHandle();
    POINT Q{P.X, P.Y};
    MapWindowPoints(Grid->GetHandle(), Target, &Q, 1);
    PostMessageW(Target, WM_LBUTTONUP, 0, MAKELPARAM(Q.x, Q.y));
    ctltest::Pump();
    if (GetCapture()) ReleaseCapture();
  }
  TPoint Middle(const TRect& R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

  // What a program does while the table is closed: the filter texts and the columns.
  static bool WhileClosed(TOpKind Kind) {
    switch (Kind) {
      case opFilter:
      case opClearFilters:
      case opSetText:
      case opApplyFilter:
      case opStopEditing:
      case opRemoveColumn:
      case opAddColumn:
      case opFreeLoose:
      case opOpen:
        return true;
      default:
        return false;
    }
  }

  void Apply(const TOp& Op) {
    static const std::vector<TFilterText> Texts = SoundFilters();
    if (Closed && !WhileClosed(Op.Kind)) return;
    switch (Op.Kind) {
      case opFilter: {
        const TFilterText& T = Texts[Op.A];
        if (Present(T.Column)) {
          Column(T.Column)->GetSTFilter()->SetExpressionStr(T.Text);
          SetStored(T.Column, Op.A);
        }
        // The program's apply stores what the editor holds first, as Enter does.
        const bool Stores = StoreTyped();
        Expect(!Stores, [&] { Grid->ApplyFilter(); });
        if (Stores) Applying();
        break;
      }
      case opHostileFilter: {
        const auto& [C, Text] = HostileFilters[Op.A];
        if (!Present(C)) return;
        const String Before = Column(C)->GetSTFilter()->GetExpressionStr();
        Expect(true, [&] { Column(C)->GetSTFilter()->SetExpressionStr(Text); });
        if (Column(C)->GetSTFilter()->GetExpressionStr() != Before) throw Exception(L"a refused text changed the column");
        const bool Stores = StoreTyped();
        Expect(!Stores, [&] { Grid->ApplyFilter(); });
        if (Stores) Applying();
        break;
      }
      case opClearFilters:
        Grid->ClearFilter();
        Grid->ApplyFilter();
        Editing = false;
        Stored.assign(ColumnCount, NoText);
        Applying();
        break;
      case opSort:
        if (!Present(Op.A)) return;
        Sort = {{Op.A, TSortMarkerKv(Op.B)}};
        ApplySort();
        Grid->SortMarkingChanged();
        break;
      case opAddSort: {
        if (!Present(Op.A)) return;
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
        if (!Present(Op.A)) return;
        std::erase_if(Sort, [&](const auto& K) { return K.first == Op.A; });
        Column(Op.A)->GetTitle()->SetSortMarker(smNoneKv);
        Grid->SortMarkingChanged();
        break;
      case opGroup: {
        if (!Present(Op.A)) return;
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
        for (const Integer C : Order)
          Ini.WriteString(L"S", String(L"Grid1.") + Fields[C],
                          IntToStr(C) + L",64," + IntToStr(Op.Markers[C]) + L",1," + IntToStr(RestoredIndex(Op, C)));
        Grid->RestoreColumnsLayout(&Ini, L"S", TColumnKvRestoreParams{crpSortMarkerKv});
        RestoredSort(Op);
        break;
      }
      case opKeeper: {
        static const wchar_t* const MarkerNames[] = {L"smNoneKv", L"smDownKv", L"smUpKv"};
        TSettingsKeeperKv Keeper;
        auto* Columns = new TSettingsKeeperKv;
        bool Hostile = false;
        const std::vector<Integer> Places = PresentOrder(Op);
        for (const Integer C : Order) {
          auto* Entry = new TSettingsKeeperKv;
          Entry->Add(L"TitleSortMarker", String(MarkerNames[Op.Markers[C]]));
          Entry->Add(L"TitleSortIndex", RestoredIndex(Op, C));
          if (!Op.Order.empty()) {
            Entry->Add(L"ColIndex", Integer(std::find(Places.begin(), Places.end(), C) - Places.begin()));
            const bool Hidden = std::find(Op.Hidden.begin(), Op.Hidden.end(), C) != Op.Hidden.end();
            Entry->Add(L"Visible", String(Hidden ? L"False" : L"True"));
          }
          // A sound text of the column, a refused one, or none.
          const Integer F = Op.Filter[C];
          if (F >= 0 && F < Integer(Texts.size()) && Texts[F].Column == C) {
            Entry->Add(L"STFilterExpressionStr", Texts[F].Text);
          } else if (F >= Refused) {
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
        // A keeper is refused before it changes anything, or applies raising nothing (a text the
        // filter editor holds is not the keeper's).
        Expect(Hostile, [&] { Grid->ReadSettings(&Keeper); });
        if (Hostile) break;
        bool Changed = false;
        for (const Integer C : Order) {
          const Integer F = Op.Filter[C];
          if (F < 0 || F >= Integer(Texts.size()) || Texts[F].Column != C) continue;
          Changed = Changed || Stored[C] != F;
          SetStored(C, F);
        }
        RestoredColumns(Op);
        RestoredSort(Op);
        if (Changed) Applied = Stored;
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
      case opClickFilter: {
        // The editor over the cell takes a click there itself.
        const Integer C = Op.A;
        if (!Present(C) || !Showing[C] || (Editing && EditColumn == C)) return;
        const bool Stores = StoreTyped();
        const TRect Cell = Grid->CellRect(Grid->DataColToGridCol(Column(C)->GetIndex()), Grid->GetTopDataOffset() - 1);
        Expect(!Stores, [&] { Click(Middle(Cell)); });
        if (Stores) Open(C);
        break;
      }
      case opType: {
        if (!Editing) return;
        const std::vector<Integer> Codes = TypableTexts(EditColumn);
        EditText = Codes[size_t(Op.A) % Codes.size()];
        Edit()->SetText(TextOf(EditText));
        break;
      }
      case opTab: {
        if (!Editing) return;
        const Integer Next = NextFilterColumn(Op.A != 0);
        if (Next < 0) {
          Expect(false, [&] { Key(VK_TAB, Op.A ? TShiftState{ssShift} : TShiftState{}); });
          return;
        }
        const bool Stores = StoreTyped();
        Expect(!Stores, [&] {
          if (Key(VK_TAB, Op.A ? TShiftState{ssShift} : TShiftState{}) != 0) throw Exception(L"Tab not taken");
        });
        if (Stores) Open(Next);
        break;
      }
      case opEnter: {
        if (!Editing) return;
        const bool Stores = StoreTyped();
        Expect(!Stores, [&] {
          Char Enter = 13;
          Edit()->GetOnKeyPress()(Edit(), Enter);
        });
        if (!Stores) return;
        Applied = Stored;
        EditText = Stored[EditColumn];
        break;
      }
      case opDown:
      case opStopEditing:
      case opHideRow:
      case opClickData: {
        if (Op.Kind == opDown && !Editing) return;
        // A click just under the filter row, in the last shown column (away from a group row's
        // sign); none when the filter row fills the grid.
        TPoint At;
        if (Op.Kind == opClickData) {
          Integer Last = 0;
          for (Integer P = 0; P < PresentCount(); ++P)
            if (Showing[Order[P]]) Last = P;
          const TRect Cell = Grid->CellRect(Grid->DataColToGridCol(Last), Grid->GetTopDataOffset() - 1);
          At = TPoint((Cell.Left + Cell.Right) / 2, Cell.Bottom + 4);
          TGridAxisDataKv* V = Grid->GetVertAxis();
          if (At.Y >= std::min(V->GetRolInClientBoundary(), V->GetContraStart())) return;
        }
        const bool Stores = StoreTyped();
        Expect(!Stores, [&] {
          switch (Op.Kind) {
            case opDown: Key(VK_DOWN); break;
            case opStopEditing: Grid->StopFilterEditing(); break;
            case opHideRow:
              Grid->GetSTFilter()->SetVisible(false);
              Grid->GetSTFilter()->SetVisible(true);
              break;
            default: Click(At);
          }
        });
        if (Stores) Editing = false;
        break;
      }
      case opSetText: {
        const bool Clear = Op.A >= Integer(Texts.size());
        const Integer C = Clear ? Op.B : Texts[Op.A].Column;
        if (!Present(C)) return;
        Column(C)->GetSTFilter()->SetExpressionStr(Clear ? String() : Texts[Op.A].Text);
        SetStored(C, Clear ? NoText : Op.A);
        break;
      }
      case opMoveColumn: {
        if (!Present(Op.A)) return;
        const Integer To = Op.B % PresentCount();
        Column(Op.A)->SetIndex(To);
        MoveTo(Order, Integer(std::find(Order.begin(), Order.end(), Op.A) - Order.begin()), To);
        break;
      }
      case opDragColumn: {
        const Integer From = ShownPlace(Op.A), To = ShownPlace(Op.B);
        if (From < 0 || From == To) return;
        Grid->MoveColumn(Grid->DataColToGridCol(From), Grid->DataColToGridCol(To));
        MoveTo(Order, From, To);
        break;
      }
      case opColumnLayout: {
        TMemIniFile Ini(L"");
        const std::vector<Integer> Places = PresentOrder(Op);
        for (Integer P = 0; P < Integer(Places.size()); ++P) {
          const Integer C = Places[size_t(P)];
          const bool Hidden = std::find(Op.Hidden.begin(), Op.Hidden.end(), C) != Op.Hidden.end();
          Ini.WriteString(L"S", String(L"Grid1.") + Fields[C], IntToStr(P) + L",64,0," + (Hidden ? L"0" : L"1"));
        }
        Grid->RestoreColumnsLayout(&Ini, L"S", TColumnKvRestoreParams{crpColIndexKv, crpColVisibleKv});
        RestoredColumns(Op);
        break;
      }
      case opRowLayout: {
        TMemIniFile Ini(L"");
        Ini.WriteString(L"S", L"(Default)", IntToStr(Op.A) + L"," + IntToStr(Op.B));
        Grid->RestoreGridLayout(&Ini, L"S", TDBGridKvRestoreParams{grpRowHeightKv});
        RowHeight = std::min(Op.A, Integer(32767));
        RowLines = std::min(Op.B, DBGridKvMaxRowLines);
        break;
      }
      case opShowEditor: {
        // The filter editor is left first by a click on a cell; here it stays closed.
        const Integer C = Op.A;
        if (Editing || !Present(C) || !Showing[C] || RowCount() == 0) return;
        Grid->SetSelectedIndex(Column(C)->GetIndex());
        Grid->ShowEditor();
        break;
      }
      case opRemoveColumn: {
        const Integer C = Op.A;
        if (!Present(C)) return;
        TColumnKv* Col = Column(C);
        {
          TColumnsUpdate Update(Op.C ? Grid->GetColumns() : nullptr);
          switch (TRoad(Op.B)) {
            case rdFreed: delete Col; break;
            case rdDeleted: Grid->GetColumns()->Delete(Col->GetIndex()); break;
            case rdTakenOutAndFreed:
              Col->SetCollection(nullptr);
              delete Col;
              break;
            case rdTakenOutAndKept:
              Col->SetCollection(nullptr);
              Loose.push_back(Col);
              break;
            default: Col->SetCollection(Other->GetColumns()); break;
          }
        }
        Left(C);
        break;
      }
      case opAddColumn: {
        const Integer C = Op.A;
        if (Present(C)) return;
        TColumnKv* Col;
        {
          TColumnsUpdate Update(Op.C ? Grid->GetColumns() : nullptr);
          Col = Grid->GetColumns()->Add();
          Col->SetFieldName(Fields[C]);
        }
        Made(C, Col);
        break;
      }
      case opRebuild: {
        TDBGridColumnsKv* Columns = Grid->GetColumns();
        for (Integer C = 0; C < ColumnCount; ++C)
          if (Present(C)) Left(C);
        if (Op.B == 2) {
          Columns->RebuildColumns();
          for (Integer I = 0; I < Columns->GetCount(); ++I) {
            const String Name = Columns->GetColumn(I)->GetFieldName();
            for (Integer C = 0; C < ColumnCount; ++C)
              if (Name == Fields[C]) Made(C, Columns->GetColumn(I));
          }
          break;
        }
        TColumnsUpdate Update(Op.B == 0 ? Columns : nullptr);
        Columns->Clear();
        for (const Integer C : Op.Order) {
          TColumnKv* Col = Columns->Add();
          Col->SetFieldName(Fields[C]);
          Made(C, Col);
        }
        break;
      }
      case opFreeLoose:
        for (TColumnKv* Col : Loose) delete Col;
        Loose.clear();
        break;
      case opApplyFilter: {
        const bool Stores = StoreTyped();
        Expect(!Stores, [&] { Grid->ApplyFilter(); });
        if (Stores) Applying();
        break;
      }
      case opClose:
        Table->Close();
        Closed = true;
        // The filter editor closes, what it held unstored.
        Editing = false;
        break;
      case opOpen:
        Table->Open();
        Closed = false;
        if (std::exchange(ApplyWhenOpen, false)) Applied = Stored;
        break;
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
    if (std::string Held = CheckHeld(); !Held.empty()) return Held;
    if (Closed) {
      if (Table->GetActive()) return "the table is open";
      if (std::string Columns = CheckColumns(); !Columns.empty()) return Columns;
      return CheckTitles();
    }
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
    if (std::string Columns = CheckColumns(); !Columns.empty()) return Columns;
    if (std::string Titles = CheckTitles(); !Titles.empty()) return Titles;
    if (Grid->GetRowHeight() != RowHeight || Grid->GetRowLines() != RowLines)
      return "row height " + std::to_string(Grid->GetRowHeight()) + ", lines " + std::to_string(Grid->GetRowLines()) +
             "; the model's " + std::to_string(RowHeight) + ", " + std::to_string(RowLines);
    if (Groups()->IsGroupingWorks()) return CheckTree(Rows);
    // Grouping off: the grid may still name a node, one the tree keeps.
    if (TGroupDataTreeNodeKv* Current = Grid->GetCurGroupDataNode()) {
      bool Kept = false;
      for (TGroupDataTreeNodeKv* N = Tree()->GetFirst(); N && !Kept; N = Tree()->GetNext(N)) Kept = N == Current;
      if (!Kept) return "the grid's group node is none of the tree";
    }
    return "";
  }

  // The columns in the model's places and visibility, each holding the model's text; the filter
  // editor open over the model's column with its text, or closed.
  std::string CheckColumns() {
    if (Grid->GetColumns()->GetCount() != PresentCount())
      return std::to_string(Grid->GetColumns()->GetCount()) + " columns, the model's " + std::to_string(PresentCount());
    for (Integer P = 0; P < PresentCount(); ++P) {
      const Integer C = FieldOf(Grid->GetColumns()->GetColumn(P));
      if (C != Order[P]) return "place " + std::to_string(P) + " holds " + (C < 0 ? "no column" : UTF8Encode(Fields[C])) +
                                ", the model's " + UTF8Encode(Fields[Order[P]]);
    }
    for (const Integer C : Order) {
      if (Column(C)->GetVisible() != Showing[C]) return UTF8Encode(Fields[C]) + (Showing[C] ? " hidden" : " shown");
      const String Text = Column(C)->GetSTFilter()->GetExpressionStr();
      if (Text != TextOf(Stored[C]))
        return UTF8Encode(Fields[C]) + " holds the filter '" + UTF8Encode(Text) + "', the model '" + UTF8Encode(TextOf(Stored[C])) + "'";
    }
    if (Grid->GetFilterEditMode() != Editing) return Editing ? "the filter editor closed" : "the filter editor open";
    if (!Editing) return "";
    const Integer Index = Grid->GetFilterCol();
    const Integer C = Index >= 0 && Index < PresentCount() ? FieldOf(Grid->GetColumns()->GetColumn(Index)) : -1;
    if (C != EditColumn)
      return "the filter editor edits " + (C < 0 ? std::string("no column") : UTF8Encode(Fields[C])) + ", the model " +
             UTF8Encode(Fields[EditColumn]);
    if (Edit()->GetText() != TextOf(EditText))
      return "the filter editor holds '" + UTF8Encode(Edit()->GetText()) + "', the model '" + UTF8Encode(TextOf(EditText)) + "'";
    // Over its column's filter cell.
    RECT W;
    GetWindowRect(Edit()->GetHandle(), &W);
    MapWindowPoints(nullptr, Grid->GetHandle(), reinterpret_cast<POINT*>(&W), 2);
    const TRect Cell = Grid->CellRect(Grid->DataColToGridCol(Index), Grid->GetTopDataOffset() - 1);
    const Integer X = (W.left + W.right) / 2;
    if (X < Cell.Left || X >= Cell.Right || W.top < Cell.Top || W.top >= Cell.Bottom)
      return "the filter editor stands at " + std::to_string(W.left) + "," + std::to_string(W.top) + ", its cell at " +
             std::to_string(Cell.Left) + "," + std::to_string(Cell.Top);
    return "";
  }

  // (Also read by the test of the roads out of the grid.)
 public:
  // Whatever the grid holds of a column by address is a column of the grid: the filter editor's
  // column and its list's, the in-title list's, the cell editor's buttons and those of the grid's
  // own strip, the hot-tracked column, the sort-marked ones, the group levels' and the group
  // footers' items. A column that left and still had a part read shows here, not only when a read
  // of it happens to fault.
  std::string CheckHeld() {
    TDBGridColumnsKv* Columns = Grid->GetColumns();
    auto Ours = [Columns](const void* Column) {
      for (Integer I = 0; I < Columns->GetCount(); ++I)
        if (Columns->GetColumn(I) == Column) return true;
      return false;
    };
    std::vector<const TEditButtonKv*> Buttons;
    for (Integer I = 0; I < Columns->GetCount(); ++I) {
      TColumnKv* Col = Columns->GetColumn(I);
      Buttons.push_back(Col->GetEditButton());
      for (Integer B = 0; B < Col->GetEditButtons()->GetCount(); ++B) Buttons.push_back(Col->GetEditButtons()->GetItem(B));
    }
    auto StripHeld = [&Buttons](TEditButtonsBoxKv* Box) {
      if (!Box) return true;
      for (const TEditButtonControlLineRec& E : Box->GetBtnCtlList())
        if (E.EditButton && std::find(Buttons.begin(), Buttons.end(), E.EditButton) == Buttons.end()) return false;
      return true;
    };
    if (TColumnKv* Held = Grid->FilterEditColumn(); Held && !Ours(Held)) return "the filter editor holds a column gone";
    if (auto* Combo = dynamic_cast<TInplaceFilterEditKv*>(Grid->GetFilterEdit()); Combo && Combo->GetColumn() && !Ours(Combo->GetColumn()))
      return "the filter editor's list holds a column gone";
    if (TColumnKv* Held = Grid->InTitleFilterListboxColumn(); Held && !Ours(Held)) return "the in-title list holds a column gone";
    if (auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->GetInplaceEditor()); Editor && !StripHeld(Editor->GetButtonsBox()))
      return "the cell editor shows a button of a column gone";
    if (!StripHeld(Grid->EditButtonsBoxIfMade())) return "the grid's button strip shows a button of a column gone";
    if (TAxisBarKv* Hot = Grid->HotTrackAxisBar(); Hot && !Ours(Hot)) return "the hot tracking holds a column gone";
    TColumnsKvList* Marked = Grid->GetSortMarkedColumns();
    for (Integer I = 0; I < Marked->Count(); ++I)
      if (auto* Col = static_cast<TColumnKv*>(Marked->GetColumn(I)); Col && !Ours(Col))
        return "the sort-marked list holds a column gone";
    TGridDataGroupLevelsKv* Levels = Groups()->GetGroupLevels();
    for (Integer I = 0; I < Levels->GetCount(); ++I)
      if (TPersistent* Col = Levels->GetDataGroup(I)->GetColumn(); Col && !Ours(Col)) return "a group level holds a column gone";
    TGridDataGroupFootersKv* Footers = Groups()->GetFooters();
    for (Integer F = 0; F < Footers->GetCount(); ++F)
      for (Integer I = 0; I < Footers->GetFooter(F)->GetColumnItems()->GetCount(); ++I)
        if (TPersistent* Col = Footers->GetFooter(F)->GetColumnItems()->GetItem(I)->GetColumn(); Col && !Ours(Col))
          return "a group footer's item holds a column gone";
    return "";
  }

 private:

  // The markers and indexes agree with each other, with the model and with the table's order.
  std::string CheckTitles() {
    String Order;
    std::vector<std::pair<Integer, TSortMarkerKv>> ByIndex(ColumnCount, {-1, smNoneKv});
    Integer Marked = 0;
    for (const Integer C : this->Order) {
      TColumnTitleKv* Title = Column(C)->GetTitle();
      const Integer Index = Title->GetSortIndex();
      if (Title->GetSortMarker() == smNoneKv) {
        if (Index != 0) return "unmarked title " + UTF8Encode(Fields[C]) + " holds sort index " + std::to_string(Index);
        continue;
      }
      ++Marked;
      if (Index < 1 || Index > PresentCount() || ByIndex[Index - 1].first >= 0)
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
    for (Integer L = 0; L < N; ++L) LevelColumn.push_back(FieldOf(dynamic_cast<TColumnKv*>(Groups()->GetActiveGroupColumns(L))));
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
        if (!NSummed) continue;
        const Variant Total = Footer->GetFooterValues(Column(cN)->GetIndex());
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

// A random step: the kinds weighted as a user's work might go, the filter row's among the most.
TOp RandomOp(std::mt19937& Random) {
  auto Below = [&Random](Integer N) { return Integer(Random() % unsigned(N)); };
  static const std::vector<TFilterText> Texts = SoundFilters();
  static const TOpKind Weighted[] = {
      opFilter,      opFilter,       opHostileFilter, opClearFilters, opSort,      opAddSort,      opAddSort,
      opUnsort,      opGroup,        opGroup,         opUngroup,      opDropLevel, opToggle,       opSelect,
      opSelect,      opLayout,       opKeeper,        opKeeper,       opSearch,    opCancelSearch, opFind,
      opEdit,        opEdit,         opEdit,          opAppend,       opDelete,    opClickFilter,  opClickFilter,
      opClickFilter, opType,         opType,          opType,         opTab,       opTab,          opEnter,
      opDown,        opClickData,    opStopEditing,   opHideRow,      opSetText,   opSetText,      opMoveColumn,
      opDragColumn,  opColumnLayout, opRowLayout,     opShowEditor,   opShowEditor, opRemoveColumn, opRemoveColumn,
      opAddColumn,   opAddColumn,    opRebuild,       opFreeLoose,    opApplyFilter, opClose,      opOpen,
      opOpen};
  TOp Op{Weighted[Below(Integer(std::size(Weighted)))]};
  static const Integer Groupable[] = {cT, cN, cD};
  // A new order of the columns, with none, one or two of them hidden; never T, which the search
  // filter reads only while it shows.
  auto Places = [&](TOp& O) {
    for (Integer C = 0; C < ColumnCount; ++C) O.Order.push_back(C);
    std::shuffle(O.Order.begin(), O.Order.end(), Random);
    static const Integer Hideable[] = {cId, cN, cF, cD};
    const Integer Hidden = Below(4) == 0 ? 2 : Below(2);
    for (Integer I = 0; I < Hidden; ++I) O.Hidden.push_back(Hideable[Below(4)]);
  };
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
    case opDelete:
    case opType:
    case opDragColumn: Op.A = Below(1000); Op.B = Below(1000); break;
    case opLayout:
    case opKeeper:
      for (Integer C = 0; C < ColumnCount; ++C) {
        Op.Markers.push_back(Below(3) == 0 ? Below(3) : 0);
        // Mostly a place among the columns, with or without a marker; in an ini value at times one
        // beyond them (which a keeper would not take at all).
        Op.Indexes.push_back(Below(4) == 0 ? 0 : 1 + Below(Op.Kind == opLayout ? ColumnCount + 1 : ColumnCount));
        const Integer F = Below(6);
        Op.Filter.push_back(F == 0 ? Refused : (F == 1 ? Below(Integer(Texts.size())) : -1));
      }
      // Rarely a refused text: most keepers apply. At times they move and hide columns.
      if (Op.Kind == opKeeper && Below(3) != 0) std::replace(Op.Filter.begin(), Op.Filter.end(), Refused, -1);
      if (Op.Kind == opKeeper && Below(3) == 0) Places(Op);
      break;
    case opSearch:
    case opFind: Op.A = Below(Integer(std::size(Searches))); break;
    case opEdit:
      Op.A = Below(1000);
      Op.Rec = TSequence::RandomRec(Random);
      break;
    case opAppend: Op.Rec = TSequence::RandomRec(Random); break;
    case opClickFilter: Op.A = Below(ColumnCount); break;
    case opTab: Op.A = Below(3) == 0; break;
    case opSetText:
      Op.A = Below(Integer(Texts.size()) + 2);
      Op.B = Below(ColumnCount);
      break;
    case opMoveColumn:
      Op.A = Below(ColumnCount);
      Op.B = Below(ColumnCount);
      break;
    case opColumnLayout: Places(Op); break;
    case opShowEditor: Op.A = Below(ColumnCount); break;
    case opRemoveColumn:
      Op.A = Removable[Below(4)];
      Op.B = Below(RoadCount);
      Op.C = Below(2) != 0;
      break;
    case opAddColumn:
      Op.A = Removable[Below(4)];
      Op.C = Below(2) != 0;
      break;
    case opRebuild: {
      // Made anew in an order of their own, at times without one or two of them (never T).
      Op.B = Below(3);
      for (Integer C = 0; C < ColumnCount; ++C) Op.Order.push_back(C);
      std::shuffle(Op.Order.begin(), Op.Order.end(), Random);
      for (Integer Drop = Below(3); Drop > 0; --Drop) std::erase(Op.Order, Removable[Below(4)]);
      break;
    }
    case opRowLayout: {
      static const Integer Heights[] = {0, 0, 4, 40, 200};
      static const Integer Lines[] = {0, 1, 3, 200, 32767, 2147483647};
      Op.A = Heights[Below(Integer(std::size(Heights)))];
      Op.B = Lines[Below(Integer(std::size(Lines)))];
      break;
    }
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
// Typing a text of the column the editor edits.
TOp Type(Integer Code, Integer Column) {
  const std::vector<Integer> Codes = TypableTexts(Column);
  return {opType, Integer(std::find(Codes.begin(), Codes.end(), Code) - Codes.begin())};
}
// A keeper of texts (column, text), at times with the columns' places and the hidden ones.
TOp Keeper(std::vector<std::pair<Integer, Integer>> Texts, std::vector<Integer> Order = {}, std::vector<Integer> Hidden = {}) {
  TOp Op{opKeeper};
  Op.Markers.assign(ColumnCount, 0);
  Op.Indexes.assign(ColumnCount, 0);
  Op.Filter.assign(ColumnCount, -1);
  for (const auto& [C, Text] : Texts) Op.Filter[C] = Text;
  Op.Order = std::move(Order);
  Op.Hidden = std::move(Hidden);
  return Op;
}
// The columns cleared and the fields' made anew in that order (Way 0: inside one update).
TOp Rebuild(Integer Way, std::vector<Integer> Order) {
  TOp Op{opRebuild, 0, Way};
  Op.Order = std::move(Order);
  return Op;
}
TOp ColumnLayout(std::vector<Integer> Order, std::vector<Integer> Hidden) {
  TOp Op{opColumnLayout};
  Op.Order = std::move(Order);
  Op.Hidden = std::move(Hidden);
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
      // The editor named its column by its place: a keeper moved F (edited) first, and leaving the
      // editor stored F's "" into N, which had come to F's place.
      {"a column moved under the filter editor", 40, 15,
       {{opClickFilter, cN}, Type(tNGreater5, cN), {opTab}, Keeper({}, {cF, cId, cT, cN, cD}), {opClickFilter, cD},
        {opEnter}}},
      // The same by a drag and by the program.
      {"a column dragged or moved under the filter editor", 40, 16,
       {{opClickFilter, cF}, {opSetText, tNGreater5}, {opDragColumn, 3, 0}, {opStopEditing}, {opClickFilter, cT},
        {opSetText, tFGreater1}, {opMoveColumn, cT, 4}, {opTab}}},
      // A sound keeper applied its texts by storing the editor's refused text first, and raised
      // its error after changing the grid.
      {"a sound keeper beside a refused text in the editor", 40, 17,
       {{opClickFilter, cN}, Type(Refused + hNx1y, cN), {opTab}, Keeper({{cT, tTElma}}), {opEnter},
        Type(tNGreater5, cN), {opEnter}}},
      // The editor's old text overwrote one the program set: by SetExpressionStr, by a keeper, and
      // (at another column's place) by a restore hiding the edited column.
      {"a text the program set while the editor was open", 40, 18,
       {{opClickFilter, cF}, {opSetText, tFEquals3}, {opStopEditing}, {opClickFilter, cF},
        Keeper({{cF, tFAtMostMinus2_5}}), {opTab}, {opEnter}}},
      {"a text the program set, then the edited column hidden by a restore", 40, 19,
       {{opClickFilter, cF}, {opSetText, tNGreater5}, ColumnLayout({cId, cT, cD, cN, cF}, {cF}), {opFilter, tTElma}}},
      // Tab on the last shown filter column, the columns after it hidden, went nowhere.
      {"Tab past hidden columns at the end", 40, 20,
       {ColumnLayout({cId, cT, cN, cF, cD}, {cD}), {opClickFilter, cF}, Type(tFGreater1, cF), {opTab}, {opTab, 1},
        {opTab, 1}}},
      // A restored row-line count of 32,767 made rows of that many text lines.
      {"row lines restored beyond what a row shows", 20, 21,
       {{opRowLayout, 0, 32767}, {opRowLayout, 12, 3}, {opRowLayout, 0, DBGridKvMaxRowLines + 1}}},
      // The layout pass at the end of the update loaded the cell editor, whose strip still showed
      // the freed D column's button.
      {"the cell editor over columns cleared and made anew in one update", 40, 22,
       {{opShowEditor, cD}, Rebuild(0, {cD, cT, cN, cId})}},
      // The grid kept the edited column, taken out inside an update and freed; stopping wrote its
      // unconfirmed text into whatever stood at that address.
      {"the filter editor's column taken out inside an update and freed", 40, 23,
       {{opClickFilter, cF}, Type(tFGreater1, cF), {opRemoveColumn, cF, rdTakenOutAndFreed, {}, true},
        {opAddColumn, cF}, {opStopEditing}}},
      // Applied while closed, the closed table's texts built no filter and the grid's went.
      {"the filter applied to the closed table", 200, 24, {{opFilter, tNGreater5}, {opClose}, {opApplyFilter}, {opOpen}}},
      // Read without its field, a text set while the table was closed had no type and filtered
      // nothing once it opened.
      {"a text set while the table was closed", 40, 25, {{opClose}, {opSetText, tFGreater1}, {opApplyFilter}, {opOpen}}},
      // The table closed under the filter editor: a text typed there was stored later unchecked,
      // as only an open table checks it.
      {"the table closed under the filter editor", 40, 26,
       {{opClickFilter, cD}, Type(Refused + hDBrokenDate, cD), {opClose}, {opStopEditing}, {opOpen}}},
      // The group footer's items kept the columns freed while grouping was off; grouping read them.
      {"a column freed while grouping was off", 40, 27, {{opRemoveColumn, cN, rdFreed}, {opGroup, cT}}},
      // Grouped and sorted by N, N's column freed: the regrouping sorted by its marker still, and
      // the rows stayed in an order no title showed.
      {"a grouped and sorted column freed", 40, 28,
       {{opGroup, cN}, {opSort, cN, smDownKv}, {opRemoveColumn, cN, rdTakenOutAndFreed}}},
      {"a sorted column deleted inside an update", 40, 29,
       {{opAddSort, cF, smUpKv}, {opAddSort, cN, smDownKv}, {opRemoveColumn, cF, rdDeleted, {}, true}}},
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

// Whatever road a column leaves the grid by, inside an update of the columns or not, the grid lets
// go of it first: the cell editor's buttons, the filter editor (the text typed there unstored),
// the sort-marked list (the rows then sorted by the markers left, as the titles show), the selected
// and hot-tracked columns, the group levels and the group footers' items. No layout pass after it
// reads a part of it (freed blocks are held back poisoned), and a column taken out and freed after
// the grid reaches the grid no more.
TEST(DBGridKvSequences, AColumnLeavingByAnyRoadIsLetGoOfFirst) {
  struct TWay {
    const char* Road;
    bool Defaults;  // the grid's own columns, one per field
    std::function<void(TSequence&, TColumnKv*, std::unique_ptr<TColumnKv>&)> Leave;
  };
  const TWay Ways[] = {
      {"freed", false, [](TSequence&, TColumnKv* D, auto&) { delete D; }},
      {"deleted", false, [](TSequence& S, TColumnKv* D, auto&) { S.Grid->GetColumns()->Delete(D->GetIndex()); }},
      {"taken out and freed after the grid", false,
       [](TSequence&, TColumnKv* D, std::unique_ptr<TColumnKv>& Kept) {
         D->SetCollection(nullptr);
         Kept.reset(D);
       }},
      {"moved to another grid", false, [](TSequence& S, TColumnKv* D, auto&) { D->SetCollection(S.Other->GetColumns()); }},
      {"the columns cleared", false, [](TSequence& S, TColumnKv*, auto&) { S.Grid->GetColumns()->Clear(); }},
      {"the columns made again", false, [](TSequence& S, TColumnKv*, auto&) { S.Grid->GetColumns()->RebuildColumns(); }},
      {"the columns loaded from a stream", false,
       [](TSequence& S, TColumnKv*, auto&) {
         TMemoryStream Stream;
         S.Grid->GetColumns()->SaveToStream(&Stream);
         Stream.SetPosition(0);
         S.Grid->GetColumns()->LoadFromStream(&Stream);
       }},
      // The layout pass itself deletes a column of the grid's own whose field is hidden.
      {"the field of one of the grid's own columns hidden", true,
       [](TSequence& S, TColumnKv*, auto&) {
         S.Table->FieldByName(L"D")->SetVisible(false);
         S.Grid->LayoutChanged();
         if (S.Grid->FindFieldColumn(L"D")) throw Exception(L"the hidden field kept its column");
       }},
  };
  for (const TWay& W : Ways)
    for (bool InUpdate : {false, true})
      for (bool FilterEditor : {false, true}) {
        const std::string What =
            std::string(W.Road) + (InUpdate ? ", inside an update" : "") + (FilterEditor ? ", filter editor" : ", cell editor");
        THeldFrees Held;
        std::unique_ptr<TColumnKv> Kept;  // freed after the grid
        std::mt19937 Random(31);
        TSequence S(30, Random);
        TDBGridColumnsKv* Columns = S.Grid->GetColumns();
        if (W.Defaults) {
          // Columns of the grid's own are made anew from the fields whenever their order changes.
          Columns->Clear();
          S.Grid->LayoutChanged();
          ctltest::Pump();
        }
        auto Of = [&S](const wchar_t* Field) { return S.Grid->FindFieldColumn(Field); };
        TColumnKv* D = Of(L"D");
        ASSERT_TRUE(D && Of(L"N")) << What;
        // Sorted by D, then N down; D hot-tracked.
        D->GetTitle()->SetSortMarker(smUpKv);
        Of(L"N")->GetTitle()->SetSortMarker(smDownKv);
        S.Grid->SortMarkingChanged();
        ASSERT_EQ(S.Table->GetSortOrder(), L"D,N DESC") << What;
        S.Grid->SetOptionsKv(S.Grid->GetOptionsKv() << dghHotTrack);
        const TRect Cell = S.Grid->CellRect(S.Grid->DataColToGridCol(D->GetIndex()), S.Grid->GetTopDataOffset() + 1);
        S.Grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM((Cell.Left + Cell.Right) / 2, (Cell.Top + Cell.Bottom) / 2));
        EXPECT_EQ(S.Grid->HotTrackAxisBar(), D) << What;
        if (FilterEditor) {
          // D and F selected, grouped by D, the filter editor open over D with a text typed and not
          // confirmed.
          S.Grid->SetOptions(S.Grid->GetOptions() << dgMultiSelect);
          S.Grid->GetSelection()->GetColumns()->Select(D, false);
          S.Grid->GetSelection()->GetColumns()->AddSorted(Of(L"F"));
          static_cast<TDBGridKvDataGroupLevelKv*>(S.Groups()->GetGroupLevels()->Add())->SetColumn(D);
          S.Groups()->SetActive(true);
          S.Grid->StartFilterEdit(D->GetIndex());
          S.Grid->GetFilterEdit()->SetText(L"> " + DateToStr(DayOf(100)));
          ASSERT_EQ(S.Grid->FilterEditColumn(), D) << What;
        } else {
          // The cell editor over D, its drop-down button shown.
          S.Grid->SetSelectedIndex(D->GetIndex());
          S.Grid->ShowEditor();
          auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(S.Grid->GetInplaceEditor());
          ASSERT_TRUE(Editor && Editor->FirstVisibleButtonIndex() >= 0) << What;
        }
        if (InUpdate) Columns->BeginUpdate();
        W.Leave(S, D, Kept);
        // Painted before the update's end too, laid out for columns of which one went.
        S.Grid->Repaint();
        if (InUpdate) Columns->EndUpdate();
        ctltest::Pump();
        EXPECT_EQ(S.CheckHeld(), "") << What;
        EXPECT_FALSE(S.Grid->GetFilterEditMode()) << What;
        for (Integer I = 0; I < S.Grid->GetSelection()->GetColumns()->Count(); ++I)
          EXPECT_EQ(S.Grid->GetSelection()->GetColumns()->GetColumnKv(I)->GetCollection(), Columns) << What;
        // The rows are in the order the titles show; what was typed went nowhere.
        String Order;
        TColumnsKvList* Marked = S.Grid->GetSortMarkedColumns();
        for (Integer I = 0; I < Marked->Count(); ++I) {
          auto* Column = static_cast<TColumnKv*>(Marked->GetColumn(I));
          Order += (I ? L"," : L"") + Column->GetFieldName() + (Column->GetTitle()->GetSortMarker() == smDownKv ? L" DESC" : L"");
        }
        EXPECT_EQ(S.Table->GetSortOrder(), Order) << What;
        for (Integer I = 0; I < Columns->GetCount(); ++I)
          EXPECT_EQ(Columns->GetColumn(I)->GetSTFilter()->GetExpressionStr(), L"") << What;
        // The grid goes on: its editors open again and it paints.
        S.Grid->ShowEditor();
        S.Grid->StartFilterEdit(0);
        S.Grid->StopFilterEditing();
        S.Grid->Repaint();
        EXPECT_EQ(S.CheckHeld(), "") << What;
      }
}

// A title pressed whose column leaves before the release: the release clicks no column, not the
// one that came to its place either.
TEST(DBGridKvSequences, ATitlePressedWhileItsColumnLeavesClicksNoOther) {
  for (bool InUpdate : {false, true}) {
    THeldFrees Held;
    std::mt19937 Random(32);
    TSequence S(20, Random);
    // Every title a button: the column that comes to N's place would take the click.
    for (Integer C = 0; C < ColumnCount; ++C) S.Column(C)->GetTitle()->SetTitleButton(true);
    TColumnKv* N = S.Column(cN);
    const TRect Title = S.Grid->CellRect(S.Grid->DataColToGridCol(N->GetIndex()), 0);
    const LPARAM At = MAKELPARAM((Title.Left + Title.Right) / 2, (Title.Top + Title.Bottom) / 2);
    PostMessageW(S.Grid->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, At);
    ctltest::Pump();
    if (InUpdate) S.Grid->GetColumns()->BeginUpdate();
    delete N;
    if (InUpdate) S.Grid->GetColumns()->EndUpdate();
    PostMessageW(GetCapture() ? GetCapture() : S.Grid->GetHandle(), WM_LBUTTONUP, 0, At);
    ctltest::Pump();
    if (GetCapture()) ReleaseCapture();
    EXPECT_EQ(S.Grid->GetSortMarkedColumns()->Count(), 0) << InUpdate;
    EXPECT_EQ(S.Table->GetSortOrder(), L"") << InUpdate;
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
