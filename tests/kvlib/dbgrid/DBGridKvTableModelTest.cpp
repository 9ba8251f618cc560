// The data grid over the in-memory table under a model: fixed-seed sequences of the user's steps
// through the grid (title clicks with and without Ctrl, the filter row, the search panel's filter,
// keys and clicks on rows, cell edits posted or cancelled, inserts and deletes from the grid,
// grouping on and off, a group closed or opened) and the program's on the table (Append,
// AppendRecord, Edit, Delete, its Filter, cached updates applied or cancelled, a batch inside
// DisableControls, Refresh, Close and Open, a saved layout of sort markers restored), the grid
// checked after every step against a model: the rows and their order, the record count, the
// footers (a count, a sum, a maximum, a text's minimum, a calculated field's sum), the group rows
// with their footers, the current record, the table's state. On tables with and without a
// calculated and a lookup field, with and without cached updates; the Turkish user's run repeats
// it. The texts hold the i family, Turkish letters, a soft hyphen, an empty text and Nulls.
//
// The sequences are drawn from fixed seeds; QAL_SEQUENCES (how many), QAL_SEQUENCE_SEED (the first
// seed), QAL_SEQUENCE_STEPS (each one's length) and QAL_SEQUENCE_SHAPE (0 to 3: one shape alone)
// run more or fewer of them; QAL_SEQUENCE_SHRINK=1 shows a failing one without the steps it fails
// without.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/IniFiles.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using dbgridgrouptest::TGroupTestGrid;

namespace tablemodeltest {

// ---- The records ----------------------------------------------------------------------------------------

const wchar_t* const Names[] = {L"ılık",  L"Işık", L"İnci", L"io",    L"Iuğ",  L"ia",     L"co\u00ADop", L"coop",
                                L"Çağrı", L"çam",  L"Şule", L"şeker", L"Ölçü", L"zeytin", L"Zeytin",     L""};
const wchar_t* const Cities[] = {L"İzmir", L"Iğdır", L"Ankara", L"Çorum"};
const wchar_t* const Regions[] = {L"Ege", L"Doğu", L"İç Anadolu", L"Karadeniz"};
constexpr Integer NameCount = Integer(std::size(Names)), CityCount = Integer(std::size(Cities));

enum TFieldNo : Integer { fId, fAd, fSehir, fAdet, fTutar, fTarih, fAktif, fKdv, fBolge, FieldCount };
const wchar_t* const FieldNames[] = {L"ID", L"AD", L"SEHIR", L"ADET", L"TUTAR", L"TARIH", L"AKTIF", L"KDV", L"BOLGE"};

// A record as the model holds it: a name's or a city's place (-1 Null), TUTAR in kuruş, a day of
// 2024 (-1 Null), AKTIF 0, 1 or -1 (Null).
struct TRec {
  Integer Id = 0, Ad = -1, Sehir = -1, Adet = 0, Tutar = 0, Tarih = -1, Aktif = -1;
};

Variant ValueOf(const TRec& R, Integer F) {
  switch (F) {
    case fId:
      return R.Id;
    case fAd:
      return R.Ad < 0 ? Variant(Null) : Variant(String(Names[R.Ad]));
    case fSehir:
      return R.Sehir < 0 ? Variant(Null) : Variant(String(Cities[R.Sehir]));
    case fAdet:
      return R.Adet;
    case fTutar:
      return Currency::FromRaw(Int64(R.Tutar) * 100);
    case fTarih:
      return R.Tarih < 0 ? Variant(Null) : Variant(EncodeDate(2024, 1, 1) + R.Tarih);
    case fAktif:
      return R.Aktif < 0 ? Variant(Null) : Variant(R.Aktif == 1);
    // KDV: a fifth of TUTAR; BOLGE: the city's region.
    case fKdv:
      return Currency::FromRaw(Int64(R.Tutar) * 20);
    default:
      return R.Sehir < 0 ? Variant(Null) : Variant(String(Regions[R.Sehir]));
  }
}

// The order a sort by the field shows: Null first, texts by the user's collation.
Integer CompareField(const TRec& A, const TRec& B, Integer F) {
  return SortOrderCompareKv(ValueOf(A, F), ValueOf(B, F));
}

TRec RandomRec(std::mt19937& Random) {
  auto Below = [&Random](Integer N) { return Integer(Random() % unsigned(N)); };
  TRec R;
  R.Ad = Below(NameCount + 1) - 1;
  R.Sehir = Below(CityCount + 1) - 1;
  R.Adet = Below(121) - 5;
  R.Tutar = Below(20001) - 1000;
  R.Tarih = Below(9) == 0 ? -1 : Below(366);
  R.Aktif = Below(3) - 1;
  return R;
}

// ---- What filters ----------------------------------------------------------------------------------------

struct TFilterText {
  Integer Field;  // the column's for the filter row; -1 for the table's own filter
  const wchar_t* Text;
  std::function<bool(const TRec&)> Keeps;
};

const std::vector<TFilterText>& TableFilters() {
  static const std::vector<TFilterText> F = {
      {-1, L"ADET > 50", [](const TRec& R) { return R.Adet > 50; }},
      {-1, L"TUTAR < 100", [](const TRec& R) { return R.Tutar < 10000; }},
      {-1, L"SEHIR = 'Ankara'", [](const TRec& R) { return R.Sehir == 2; }},
  };
  return F;
}

const std::vector<TFilterText>& RowFilters() {
  static const std::vector<TFilterText> F = {
      {fAdet, L"> 20", [](const TRec& R) { return R.Adet > 20; }},
      {fAdet, L"< 80", [](const TRec& R) { return R.Adet < 80; }},
      {fTutar, L"> 50", [](const TRec& R) { return R.Tutar > 5000; }},
      {fSehir, L"= 'Çorum'", [](const TRec& R) { return R.Sehir == 3; }},
  };
  return F;
}

// Search texts: letters that no number, date or check box shows, with the texts holding them
// whatever the case (BOLGE's only in the computed shape).
struct TSearchText {
  const wchar_t* Text;
  std::set<Integer> Names, Cities, Regions;
};
const TSearchText Searches[] = {{L"şek", {11}, {}, {}},
                                {L"ağr", {8}, {}, {}},
                                {L"zmi", {}, {0}, {}},
                                {L"ege", {}, {}, {0}},
                                {L"eyt", {13, 14}, {}, {}}};

// ---- The steps -------------------------------------------------------------------------------------------

enum TOpKind : Integer {
  // The user's, through the grid.
  opTitle,      // A: field, B: 1 with Ctrl held (the sort applies when Ctrl is let go)
  opRowFilter,  // A: a filter row text, or past them no text for field B
  opSearch,     // A: search text
  opCancelSearch,
  opFind,       // A: search text, found with the panel from the current row
  opClickRow,   // A: which shown data row is clicked
  opKey,        // A: Down, Up, Ctrl+Home or Ctrl+End
  opEditCell,   // A: AD (0) or ADET (1), Rec: the value, B: 1 posted, 0 cancelled
  opInsert,     // Rec: the values, typed into the new record the Insert key makes
  opDeleteRow,  // Ctrl+Delete on the current record
  opGroup,      // grouping by SEHIR on or off
  opToggle,     // A: which group closes or opens
  // The program's, on the table.
  opAppend,        // Rec
  opAppendRecord,  // Rec
  opEdit,          // A: which shown record, Rec
  opDelete,        // A: which shown record
  opTableFilter,   // A: a table filter, or past them none
  opApply,         // ApplyUpdates (cached updates)
  opCancel,        // CancelUpdates (cached updates)
  opBatch,         // A: how many appends, edits and deletes inside DisableControls
  opRefresh,
  opCloseOpen,
  opSaveLayout,     // the sort markers kept in a layout
  opRestoreLayout,  // and restored
  opKindCount
};

struct TOp {
  TOpKind Kind;
  Integer A = 0, B = 0;
  TRec Rec;
};

std::string Describe(const TOp& Op) {
  static const char* const Kinds[] = {"title",     "row-filter",   "search",      "cancel-search", "find",
                                      "click-row", "key",          "edit-cell",   "insert",        "delete-row",
                                      "group",     "toggle",       "append",      "append-record", "edit",
                                      "delete",    "table-filter", "apply",       "cancel",        "batch",
                                      "refresh",   "close-open",   "save-layout", "restore-layout"};
  static_assert(std::size(Kinds) == opKindCount);
  std::ostringstream S;
  S << "{op" << Kinds[Op.Kind] << "," << Op.A << "," << Op.B << ", rec " << Op.Rec.Ad << "/" << Op.Rec.Sehir << "/"
    << Op.Rec.Adet << "/" << Op.Rec.Tutar << "/" << Op.Rec.Tarih << "/" << Op.Rec.Aktif << "}";
  return S.str();
}

struct TShape {
  bool Computed;  // a calculated field (KDV) and a lookup field (BOLGE)
  bool Cached;    // cached updates on
};

// The grid, the table and the model, stepped together.
class TSequence {
 public:
  TSequence(const TShape& AShape, const std::vector<TRec>& Records)
      : Shape(AShape),
        Table(new TMemTableKv(Form.Form)),
        Lookup(new TMemTableKv(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Grid(new TGroupTestGrid(Form.Form)) {
    Lookup->GetFieldDefs()->Add(L"SEHIR", ftWideString, 20);
    Lookup->GetFieldDefs()->Add(L"BOLGE", ftWideString, 20);
    Lookup->CreateDataSet();
    for (Integer C = 0; C < CityCount; ++C) Lookup->AppendRecord({String(Cities[C]), String(Regions[C])});
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"AD", ftWideString, 30);
    Table->GetFieldDefs()->Add(L"SEHIR", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"ADET", ftInteger);
    Table->GetFieldDefs()->Add(L"TUTAR", ftCurrency);
    Table->GetFieldDefs()->Add(L"TARIH", ftDate);
    Table->GetFieldDefs()->Add(L"AKTIF", ftBoolean);
    if (Shape.Computed) {
      for (TFieldDef* D : Table->GetFieldDefList()) D->CreateField(Table);
      auto* Kdv = new TCurrencyField(Table);
      Kdv->SetFieldName(L"KDV");
      Kdv->SetFieldKind(fkCalculated);
      Kdv->SetDataSet(Table);
      Table->SetOnCalcFields([](TDataSet* D) {
        D->FieldByName(L"KDV")->SetAsCurrency(Currency::FromRaw(D->FieldByName(L"TUTAR")->GetAsCurrency().Raw() / 5));
      });
      auto* Bolge = new TWideStringField(Table);
      Bolge->SetFieldName(L"BOLGE");
      Bolge->SetSize(20);
      Bolge->SetFieldKind(fkLookup);
      Bolge->SetKeyFields(L"SEHIR");
      Bolge->SetLookupDataSet(Lookup);
      Bolge->SetLookupKeyFields(L"SEHIR");
      Bolge->SetLookupResultField(L"BOLGE");
      Bolge->SetDataSet(Table);
    }
    Table->CreateDataSet();
    Table->DisableControls();
    for (TRec R : Records) {
      R.Id = NextId++;
      AppendRec(R);
      Model.push_back(R);
    }
    Table->First();
    Table->EnableControls();
    if (Shape.Cached) {
      Table->SetCachedUpdates(true);
      Saved = Model;
    }
    Source->SetDataSet(Table);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 900, 460);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->GetColumns()->BeginUpdate();
    for (Integer F = 0; F < (Shape.Computed ? FieldCount : fKdv); ++F)
      Grid->GetColumns()->Add()->SetFieldName(FieldNames[F]);
    Grid->GetColumns()->EndUpdate();
    Grid->SetOptions((Grid->GetOptions() << dgEditing) >> dgConfirmDelete);
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
    for (Integer F = 0; F < Grid->GetColumns()->GetCount(); ++F) Column(F)->GetTitle()->SetTitleButton(true);
    Grid->SetDataSource(Source);
    Grid->GetSTFilter()->SetVisible(true);
    Grid->SetFooterRowCount(1);
    Column(fId)->GetFooter()->SetValueType(fvtCount);
    Column(fAdet)->GetFooter()->SetValueType(fvtSum);
    Column(fTutar)->GetFooter()->SetValueType(fvtMax);
    Column(fAd)->GetFooter()->SetValueType(fvtMin);
    if (Shape.Computed) Column(fKdv)->GetFooter()->SetValueType(fvtSum);
    Grid->GetSumList()->SetActive(true);
    // Each group's footer, and the grid's total above the column footers: the count and ADET's sum.
    Groups()->SetDefaultStateExpanded(true);
    TGridDataGroupFooterKv* Footer = Groups()->GetFooters()->Add();
    Footer->SetVisible(true);
    Footer->GetColumnItems()->GetItem(fId)->SetValueType(gfvCountKv);
    Footer->GetColumnItems()->GetItem(fAdet)->SetValueType(gfvSumKv);
    Application->SetOnException([this](TObject*, Exception* E) { ShownErrors.push_back(UTF8Encode(E->Message())); });
    // Shown and focused, as a grid that takes presses and keys is; off the screen.
    Form->SetBounds(-4000, -4000, 940, 500);
    Form->Show();
    Grid->SetFocus();
  }
  ~TSequence() { Application->SetOnException(nullptr); }

  // Runs one step on the grid and the model alike; an empty answer, or what went wrong.
  std::string Step(const TOp& Op) {
    try {
      Apply(Op);
      ctltest::Pump();
    } catch (const Exception& E) {
      return "step raised: " + UTF8Encode(E.Message());
    }
    if (!ShownErrors.empty()) return "an error shown: " + ShownErrors.back();
    return Check();
  }

  // ---- The model -----------------------------------------------------------------------------------------

  TShape Shape;
  std::vector<TRec> Model;  // in storage order
  std::vector<TRec> Saved;  // as cached updates last began or were applied
  Integer NextId = 1;
  Integer TableFilter = -1;
  std::map<Integer, Integer> RowFilter;  // field: text
  Integer Search = -1;
  std::vector<std::pair<Integer, TSortMarkerKv>> Sort;  // in order
  std::vector<std::pair<Integer, TSortMarkerKv>> Layout;
  bool LayoutSaved = false;
  bool Grouped = false;
  Integer Current = 0;  // the current record's ID when the model knows it, else 0

  bool Shown(const TRec& R) const {
    if (TableFilter >= 0 && !TableFilters()[size_t(TableFilter)].Keeps(R)) return false;
    for (const auto& [F, Text] : RowFilter)
      if (!RowFilters()[size_t(Text)].Keeps(R)) return false;
    if (Search >= 0) {
      const TSearchText& S = Searches[Search];
      if (!S.Names.count(R.Ad) && !S.Cities.count(R.Sehir) && !(Shape.Computed && S.Regions.count(R.Sehir)))
        return false;
    }
    return true;
  }
  // The shown records in the table's order.
  std::vector<const TRec*> Rows() const {
    std::vector<const TRec*> R;
    for (const TRec& Rec : Model)
      if (Shown(Rec)) R.push_back(&Rec);
    std::stable_sort(R.begin(), R.end(), [this](const TRec* A, const TRec* B) {
      for (const auto& [F, Marker] : Sort)
        if (const Integer D = CompareField(*A, *B, F)) return Marker == smDownKv ? D > 0 : D < 0;
      return false;
    });
    return R;
  }
  std::vector<Integer> RowIds() const {
    std::vector<Integer> Ids;
    for (const TRec* R : Rows()) Ids.push_back(R->Id);
    return Ids;
  }
  TRec* ModelRec(Integer Id) {
    for (TRec& R : Model)
      if (R.Id == Id) return &R;
    return nullptr;
  }
  Integer CurrentId() const { return Table->IsEmpty() ? 0 : Table->FieldByName(L"ID")->GetAsInteger(); }

  // ---- Driving the grid and the table --------------------------------------------------------------------

  TDBGridKvDataGroupsKv* Groups() const { return Grid->GetDataGrouping(); }
  TGridGroupDataTreeKv* Tree() const { return Groups()->GetGroupDataTree(); }
  TColumnKv* Column(Integer F) const { return Grid->GetColumns()->GetColumn(F); }

  void Put(const TRec& R, bool WithId) {
    if (WithId) Table->FieldByName(L"ID")->SetAsInteger(R.Id);
    for (Integer F = fAd; F <= fAktif; ++F) Table->FieldByName(FieldNames[F])->SetValue(ValueOf(R, F));
  }
  void AppendRec(const TRec& R) {
    Table->AppendRecord({R.Id, ValueOf(R, fAd), ValueOf(R, fSehir), ValueOf(R, fAdet), ValueOf(R, fTutar),
                         ValueOf(R, fTarih), ValueOf(R, fAktif)});
  }
  // The record shown on row Row of the model's rows (its place among them), made current.
  bool GoTo(Integer Row) {
    const std::vector<Integer> Ids = RowIds();
    if (Ids.empty()) return false;
    const Integer Id = Ids[size_t(Row) % Ids.size()];
    if (!Table->Locate(L"ID", Id, {})) throw Exception(L"a shown record not found");
    return true;
  }
  void Click(const TPoint& P, bool Ctrl = false) {
    gridinputtest::SetShiftKeys(false, Ctrl);
    const WPARAM Keys = Ctrl ? MK_CONTROL : 0;
    Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | Keys, MAKELPARAM(P.X, P.Y));
    Grid->Perform(WM_LBUTTONUP, Keys, MAKELPARAM(P.X, P.Y));
    gridinputtest::SetShiftKeys(false, false);
  }
  // The window of the grid's that has the focus: the grid or its cell editor.
  HWND Focused() const {
    const HWND F = GetFocus();
    return F && (F == Grid->GetHandle() || IsChild(Grid->GetHandle(), F)) ? F : Grid->GetHandle();
  }
  TPoint Middle(const TRect& R) const { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

  // A title click as the grid's rules take it: without Ctrl the field alone, its next marker
  // (texts start up, other fields down); with Ctrl the field's marker steps and may go.
  void TitleModel(Integer F, bool Ctrl) {
    const TSortMarkerKv First = F == fAd || F == fSehir || F == fBolge ? smUpKv : smDownKv;
    auto At = std::find_if(Sort.begin(), Sort.end(), [F](const auto& K) { return K.first == F; });
    const TSortMarkerKv Now = At == Sort.end() ? smNoneKv : At->second;
    TSortMarkerKv Next = First;
    if (Now == smDownKv)
      Next = Ctrl && First == smUpKv ? smNoneKv : smUpKv;
    else if (Now == smUpKv)
      Next = Ctrl && First == smDownKv ? smNoneKv : smDownKv;
    if (!Ctrl) {
      Sort = {{F, Next}};
    } else if (At == Sort.end()) {
      Sort.emplace_back(F, Next);
    } else if (Next == smNoneKv) {
      Sort.erase(At);
    } else {
      At->second = Next;
    }
  }

  void Apply(const TOp& Op) {
    switch (Op.Kind) {
      case opTitle: {
        // A new order starts at its first row (the table's rule, as for a new filter); the same
        // order keeps the current record.
        const Integer F = Op.A;
        const Integer Was = CurrentId();
        const auto Before = Sort;
        Click(Middle(Grid->CellRect(Grid->DataColToGridCol(F), 0, true)), Op.B == 1);
        TitleModel(F, Op.B == 1);
        if (Op.B == 1) gridinputtest::PostKey(Grid->GetHandle(), VK_CONTROL);
        const std::vector<Integer> Ids = RowIds();
        Current = Sort == Before ? Was : Ids.empty() ? 0 : Ids.front();
        break;
      }
      case opRowFilter: {
        const std::vector<TFilterText>& Texts = RowFilters();
        const Integer F = Op.A < Integer(Texts.size()) ? Texts[size_t(Op.A)].Field : Op.B;
        Column(F)->GetSTFilter()->SetExpressionStr(Op.A < Integer(Texts.size()) ? String(Texts[size_t(Op.A)].Text)
                                                                                : String());
        Grid->ApplyFilter();
        if (Op.A < Integer(Texts.size()))
          RowFilter[F] = Op.A;
        else
          RowFilter.erase(F);
        Current = 0;
        break;
      }
      case opSearch:
        Grid->SetSearchFilter(Searches[Op.A].Text);
        Search = Op.A;
        Current = 0;
        break;
      case opCancelSearch:
        Grid->CancelSearchFilter();
        Search = -1;
        Current = 0;
        break;
      case opFind:
        Grid->GetSearchPanel()->SetSearchingText(Searches[Op.A].Text);
        Grid->GetSearchPanel()->FindNext();
        Current = 0;
        break;
      case opClickRow: {
        if (Grouped) return;
        const std::vector<Integer> Ids = RowIds();
        if (Ids.empty()) return;
        // A row on the screen: the grid's top row and those below it.
        const Integer Top = Grid->GetTopRow(),
                      Visible = std::min<Integer>(Grid->GetVisibleRowCount(), Integer(Ids.size()));
        if (Visible <= 0) return;
        const Integer Row = Top + Op.A % Visible;
        const TRect R = Grid->CellRect(Grid->DataColToGridCol(fAdet), Row, true);
        Click(Middle(R));
        Current = 0;
        break;
      }
      case opKey: {
        if (Grouped) return;
        static const Word Keys[] = {VK_DOWN, VK_UP, VK_HOME, VK_END};
        const std::vector<Integer> Ids = RowIds();
        const Integer Was = CurrentId();
        const Integer At = Integer(std::find(Ids.begin(), Ids.end(), Was) - Ids.begin());
        // Down on the last record would begin a new one (the grid appends with editing on).
        if (Op.A % 4 == 0 && At + 1 >= Integer(Ids.size())) return;
        // Up at the table's Bof (the first record, once a step back found no other) goes into
        // the filter row, and Down there comes back to the row.
        const bool IntoFilterRow = Op.A % 4 == 1 && Table->Bof();
        gridinputtest::PostKey(Grid->GetHandle(), Keys[Op.A % 4], false, Op.A % 4 >= 2);
        if (Grid->GetFilterEditMode() != IntoFilterRow)
          throw Exception(L"the filter row's editor open after a key: " + BoolToStr(Grid->GetFilterEditMode(), true));
        if (Grid->GetFilterEditMode()) {
          gridinputtest::PostKey(GetFocus(), VK_DOWN);
          if (Grid->GetFilterEditMode()) throw Exception(L"Down left the caret in the filter row");
        }
        if (Ids.empty()) break;
        Integer To = At;
        switch (Op.A % 4) {
          case 0:
            To = std::min<Integer>(At + 1, Integer(Ids.size()) - 1);
            break;
          case 1:
            To = std::max<Integer>(At - 1, 0);
            break;
          case 2:
            To = 0;
            break;
          default:
            To = Integer(Ids.size()) - 1;
            break;
        }
        Current = At < Integer(Ids.size()) ? Ids[size_t(To)] : 0;
        break;
      }
      case opEditCell: {
        if (Table->IsEmpty()) return;
        // A group's row is current (its group closed): no cell to edit.
        if (TGroupDataTreeNodeKv* Node = Grouped ? Grid->GetCurGroupDataNode() : nullptr;
            Node && Node->GetNodeType() != dntDataSetRecordKv)
          return;
        const Integer F = Op.A == 0 ? fAd : fAdet;
        const Integer Id = CurrentId();
        TRec* R = ModelRec(Id);
        if (!R) throw Exception(L"a record the model does not hold");
        Grid->SetFocus();
        Grid->SetSelectedIndex(F);
        Grid->ShowEditor();
        TInplaceEdit* Editor = Grid->GetInplaceEditor();
        if (!Editor || !Editor->IsShown()) throw Exception(L"no cell editor");
        // The user types where the caret is: in the editor.
        Editor->GetEditCoreControl()->SetFocus();
        const String Text = F == fAd ? (Op.Rec.Ad < 0 ? String() : String(Names[Op.Rec.Ad])) : IntToStr(Op.Rec.Adet);
        // Typed over the cell's text, as the user does.
        const HWND Wnd = Editor->GetEditCoreControl()->GetHandle();
        Editor->SelectAll();
        gridinputtest::PostKey(Wnd, VK_BACK);
        for (const Char C : Text) gridinputtest::PostChar(Wnd, C);
        if (Op.B == 1) {
          gridinputtest::PostKey(Wnd, VK_RETURN);
          if (Table->GetState() == dsEdit) Table->Post();
          if (F == fAd)
            R->Ad = Text.empty() ? NameCount - 1 : Op.Rec.Ad;  // a cell typed empty holds the empty text
          else
            R->Adet = Op.Rec.Adet;
        } else {
          gridinputtest::PostKey(Wnd, VK_ESCAPE);
          gridinputtest::PostKey(Grid->GetHandle(), VK_ESCAPE);
          if (Table->GetState() != dsBrowse) Table->Cancel();
        }
        Current = Shown(*R) ? Id : 0;
        break;
      }
      case opInsert: {
        // The table inserts before the current record, or at the end when it stands at Eof (after
        // Last, Ctrl+End), as its post decides by Eof. On a group's row or footer the new record
        // joins the group after its last shown record.
        Integer Before = Table->Eof() ? 0 : CurrentId();
        if (TGroupDataTreeNodeKv* Node = Grouped ? Grid->GetCurGroupDataNode() : nullptr;
            Node && Node->GetNodeType() != dntDataSetRecordKv) {
          TGroupDataTreeNodeKv* Group = Node->GetNodeType() == dntDataGroupKv ? Node : Node->GetParent();
          const Integer City = CityOf(Group->GetKeyValue());
          const std::vector<const TRec*> Visible = Rows();
          auto Last = std::find_if(Visible.rbegin(), Visible.rend(), [City](const TRec* R) { return R->Sehir == City; });
          if (Last == Visible.rend()) throw Exception(L"a group of no shown record");
          Before = Last == Visible.rbegin() ? 0 : (*(Last - 1))->Id;
        }
        gridinputtest::PostKey(Grid->GetHandle(), VK_INSERT);
        if (Table->GetState() != dsInsert) throw Exception(L"the Insert key made no new record");
        TRec R = Op.Rec;
        R.Id = NextId++;
        Put(R, true);
        Table->Post();
        InsertModel(R, Before);
        Current = Shown(R) ? R.Id : 0;
        break;
      }
      case opDeleteRow: {
        if (Table->IsEmpty()) return;
        const Integer Id = CurrentId();
        const std::vector<Integer> Ids = RowIds();
        // Where the caret is: the grid, or its cell editor. On a group's row the key deletes nothing.
        TGroupDataTreeNodeKv* Node = Grouped ? Grid->GetCurGroupDataNode() : nullptr;
        const bool OnRecord = !Node || Node->GetNodeType() == dntDataSetRecordKv;
        gridinputtest::PostKey(Focused(), VK_DELETE, false, true);
        if (OnRecord) DeleteModel(Id, Ids);
        break;
      }
      case opGroup:
        if (Grouped) {
          Groups()->SetActive(false);
          while (Groups()->GetGroupLevels()->GetCount() > 0) Groups()->GetGroupLevels()->Delete(0);
          Grouped = false;
        } else {
          static_cast<TDBGridKvDataGroupLevelKv*>(Groups()->GetGroupLevels()->Add())->SetColumn(Column(fSehir));
          Groups()->SetActive(true);
          Grouped = true;
        }
        break;
      case opToggle: {
        if (!Grouped) return;
        TGroupDataTreeNodeKv* Root = Tree()->GetRoot();
        if (Root->GetCount() == 0) return;
        TGroupDataTreeNodeKv* Node = Root->GetDataItem(Op.A % Root->GetCount());
        const bool Was = Node->GetExpanded();
        Node->SetExpanded(!Was);
        if (Node->GetExpanded() == Was) throw Exception(L"a group kept its state");
        break;
      }
      case opAppend: {
        TRec R = Op.Rec;
        R.Id = NextId++;
        Table->Append();
        Put(R, true);
        Table->Post();
        Model.push_back(R);
        Current = Shown(R) ? R.Id : 0;
        break;
      }
      case opAppendRecord: {
        TRec R = Op.Rec;
        R.Id = NextId++;
        AppendRec(R);
        Model.push_back(R);
        Current = Shown(R) ? R.Id : 0;
        break;
      }
      case opEdit: {
        if (!GoTo(Op.A)) return;
        TRec* R = ModelRec(CurrentId());
        if (!R) throw Exception(L"a record the model does not hold");
        Table->Edit();
        Put(Op.Rec, false);
        Table->Post();
        const Integer Id = R->Id;
        *R = Op.Rec;
        R->Id = Id;
        Current = Shown(*R) ? Id : 0;
        break;
      }
      case opDelete: {
        if (!GoTo(Op.A)) return;
        const Integer Id = CurrentId();
        const std::vector<Integer> Ids = RowIds();
        Table->Delete();
        DeleteModel(Id, Ids);
        break;
      }
      case opTableFilter: {
        // A change of the filter starts at the first row; none keeps the current record.
        const Integer Before = TableFilter, Was = CurrentId();
        if (Op.A < Integer(TableFilters().size())) {
          Table->SetFilter(TableFilters()[size_t(Op.A)].Text);
          Table->SetFiltered(true);
          TableFilter = Op.A;
        } else {
          Table->SetFiltered(false);
          TableFilter = -1;
        }
        Current = TableFilter == Before ? Was : RowIds().empty() ? 0 : RowIds().front();
        break;
      }
      case opApply:
        if (!Shape.Cached) return;
        Table->ApplyUpdates(-1);
        Saved = Model;
        Current = 0;
        break;
      case opCancel:
        if (!Shape.Cached) return;
        Table->CancelUpdates();
        Model = Saved;
        Current = 0;
        break;
      case opBatch: {
        std::mt19937 Random(Cardinal(Op.A));
        Table->DisableControls();
        for (Integer I = 0; I < 2 + Op.A % 4; ++I) {
          const Integer Kind = Integer(Random() % 3);
          if (Kind == 0 || Table->IsEmpty()) {
            TRec R = RandomRec(Random);
            R.Id = NextId++;
            AppendRec(R);
            Model.push_back(R);
          } else if (Kind == 1) {
            if (!GoTo(Integer(Random() % 50))) continue;
            TRec* R = ModelRec(CurrentId());
            TRec New = RandomRec(Random);
            Table->Edit();
            Put(New, false);
            Table->Post();
            New.Id = R->Id;
            *R = New;
          } else {
            if (!GoTo(Integer(Random() % 50))) continue;
            const Integer Id = CurrentId();
            Table->Delete();
            std::erase_if(Model, [Id](const TRec& R) { return R.Id == Id; });
          }
        }
        Table->EnableControls();
        Current = 0;
        break;
      }
      case opRefresh:
        Table->Refresh();
        Current = 0;
        break;
      case opCloseOpen:
        Table->Close();
        Table->Open();
        // The grid's filter row and search filter stay with the grid; the table opens on its first row.
        Current = 0;
        break;
      case opSaveLayout: {
        Ini.Clear();
        Grid->SaveColumnsLayout(&Ini, L"S");
        Layout = Sort;
        LayoutSaved = true;
        break;
      }
      case opRestoreLayout: {
        if (!LayoutSaved) return;
        const Integer Was = CurrentId();
        const auto Before = Sort;
        Grid->RestoreColumnsLayout(&Ini, L"S", TColumnKvRestoreParams{crpSortMarkerKv});
        Sort = Layout;
        const std::vector<Integer> Ids = RowIds();
        Current = Sort == Before ? Was : Ids.empty() ? 0 : Ids.front();
        break;
      }
      case opKindCount:
        break;
    }
  }

  static Integer CityOf(const Variant& Key) {
    if (VarIsNull(Key) || VarIsEmpty(Key)) return -1;
    for (Integer C = 0; C < CityCount; ++C)
      if (VarToStr(Key) == Cities[C]) return C;
    return -2;
  }

  // A record inserted before the current one (Before: its ID; 0: at the end), in the storage's
  // order.
  void InsertModel(const TRec& R, Integer Before) {
    auto At = std::find_if(Model.begin(), Model.end(), [Before](const TRec& M) { return M.Id == Before; });
    Model.insert(At, R);
  }
  // The record Id deleted from among the shown Ids: the one after it becomes current, or the one
  // before when it was the last.
  void DeleteModel(Integer Id, const std::vector<Integer>& Ids) {
    std::erase_if(Model, [Id](const TRec& R) { return R.Id == Id; });
    const auto At = std::find(Ids.begin(), Ids.end(), Id);
    Current = 0;
    if (At == Ids.end() || Ids.size() < 2) return;
    Current = At + 1 != Ids.end() ? *(At + 1) : *(At - 1);
  }

  // ---- The check -----------------------------------------------------------------------------------------

  static std::string Text(const std::vector<Integer>& Ids) {
    std::string S = " [";
    for (Integer Id : Ids) S += " " + std::to_string(Id);
    return S + " ]";
  }

  std::string Check() {
    if (Table->GetState() != dsBrowse) return "the table is in state " + std::to_string(Integer(Table->GetState()));
    // The rows, in order, as the grid reads them.
    IMemTableKv* Intf = Table;
    std::vector<Integer> Got;
    const Integer Count = Intf->InstantReadRowCount();
    for (Integer Row = 0; Row < Count; ++Row) {
      Intf->InstantReadEnter(Row);
      Got.push_back(Table->FieldByName(L"ID")->GetAsInteger());
      Intf->InstantReadLeave();
    }
    const std::vector<const TRec*> Rows = this->Rows();
    std::vector<Integer> Want;
    for (const TRec* R : Rows) Want.push_back(R->Id);
    if (Got != Want) {
      std::string Why = "rows" + Text(Got) + "\n  expected" + Text(Want) + "\n  sorted by";
      for (const auto& [F, Marker] : Sort) Why += " " + UTF8Encode(FieldNames[F]) + (Marker == smDownKv ? " desc" : "");
      Why += "; storage";
      for (const TRec& R : Model) {
        Why += " " + std::to_string(R.Id);
        for (const auto& [F, Marker] : Sort) Why += ":" + UTF8Encode(VarToStr(ValueOf(R, F)));
      }
      return Why;
    }
    if (Table->GetRecordCount() != Integer(Want.size()))
      return "RecordCount " + std::to_string(Table->GetRecordCount()) + ", the model's " + std::to_string(Want.size());
    // Each shown record's values, the calculated and the lookup one among them.
    for (Integer Row = 0; Row < Count; ++Row) {
      Intf->InstantReadEnter(Row);
      std::string Wrong;
      for (Integer F = fAd; F < (Shape.Computed ? FieldCount : fKdv) && Wrong.empty(); ++F)
        if (SortOrderCompareKv(Table->FieldByName(FieldNames[F])->GetValue(), ValueOf(*Rows[size_t(Row)], F)) != 0 ||
            Table->FieldByName(FieldNames[F])->IsNull() != VarIsNull(ValueOf(*Rows[size_t(Row)], F)))
          Wrong = "record " + std::to_string(Rows[size_t(Row)]->Id) + " holds " + UTF8Encode(FieldNames[F]) + " '" +
                  UTF8Encode(Table->FieldByName(FieldNames[F])->GetAsString()) + "'";
      Intf->InstantReadLeave();
      if (!Wrong.empty()) return Wrong;
    }
    // The current record: one the grid shows, the model's when it knows it.
    const Integer Cur = CurrentId();
    if (!Want.empty() && std::find(Want.begin(), Want.end(), Cur) == Want.end())
      return "the current record " + std::to_string(Cur) + " is not shown";
    if (Current && Cur != Current)
      return "the current record " + std::to_string(Cur) + ", the model's " + std::to_string(Current);
    // A cell editor left open shows the current record's value of its column.
    if (TInplaceEdit* Editor = Grid->GetInplaceEditor(); Editor && Editor->IsShown() && !Table->IsEmpty()) {
      const Integer Sel = Grid->GetSelectedIndex();
      if (Sel >= 0 && Sel < Grid->GetColumns()->GetCount())
        if (TField* Field = Column(Sel)->GetField(); Field && Editor->GetText() != Field->GetText())
          return "the cell editor of " + UTF8Encode(Field->GetFieldName()) + " shows '" +
                 UTF8Encode(Editor->GetText()) + "', record " + std::to_string(Cur) + " holds '" +
                 UTF8Encode(Field->GetText()) + "'";
    }
    if (std::string Footers = CheckFooters(Rows); !Footers.empty()) return Footers;
    if (Grouped) return CheckTree(Rows);
    return "";
  }

  // The footers: the count, ADET's sum, TUTAR's maximum, AD's least text, KDV's sum.
  std::string CheckFooters(const std::vector<const TRec*>& Rows) {
    Int64 Adet = 0, Kdv = 0;
    Integer MaxTutar = 0;
    const TRec* LeastAd = nullptr;
    for (const TRec* R : Rows) {
      Adet += R->Adet;
      Kdv += Int64(R->Tutar) * 20;
      MaxTutar = R == Rows.front() ? R->Tutar : std::max(MaxTutar, R->Tutar);
      if (R->Ad >= 0 && (!LeastAd || CompareField(*R, *LeastAd, fAd) < 0)) LeastAd = R;
    }
    auto Number = [](const Variant& V) {
      return VarIsNull(V) || VarIsEmpty(V) ? std::string("Null") : UTF8Encode(FloatToStr(V.AsDouble()));
    };
    auto Expect = [&](Integer F, const std::string& Want) -> std::string {
      const Variant V = Column(F)->GetFooter()->GetSumValue();
      const std::string Got = VarIsStr(V) ? UTF8Encode(V.AsString()) : Number(V);
      return Got == Want ? std::string() : UTF8Encode(FieldNames[F]) + "'s footer " + Got + ", the model's " + Want;
    };
    std::string E = Expect(fId, std::to_string(Rows.size()));
    if (E.empty()) E = Expect(fAdet, Rows.empty() ? "Null" : UTF8Encode(FloatToStr(Double(Adet))));
    if (E.empty()) E = Expect(fTutar, Rows.empty() ? "Null" : UTF8Encode(FloatToStr(MaxTutar / 100.0)));
    // Texts the collation takes for equal (a soft hyphen passed over) tie: either is the least.
    if (E.empty()) {
      const Variant V = Column(fAd)->GetFooter()->GetSumValue();
      const bool Same = LeastAd ? !VarIsNull(V) && SortOrderCompareKv(V, ValueOf(*LeastAd, fAd)) == 0 : VarIsNull(V);
      if (!Same) E = Expect(fAd, LeastAd ? UTF8Encode(Names[LeastAd->Ad]) : "Null");
    }
    if (E.empty() && Shape.Computed) E = Expect(fKdv, Rows.empty() ? "Null" : UTF8Encode(FloatToStr(Kdv / 10000.0)));
    return E;
  }

  // The group rows: a group for each city of the shown records in the cities' order (Null first),
  // its records in the rows' order while it is open, then its footer; the footers' counts and sums.
  // Which groups are open is the tree's: the grid opens the group of a record it makes current.
  std::string CheckTree(const std::vector<const TRec*>& Rows) {
    std::set<Integer> Closed;
    TGroupDataTreeNodeKv* Root = Tree()->GetRoot();
    for (Integer I = 0; I < Root->GetCount(); ++I)
      if (!Root->GetDataItem(I)->GetExpanded()) Closed.insert(CityOf(Root->GetDataItem(I)->GetKeyValue()));
    if (!Groups()->IsGroupingWorks()) return "grouping does not work";
    std::map<Integer, std::vector<const TRec*>> ByCity;
    for (const TRec* R : Rows) ByCity[R->Sehir].push_back(R);
    std::vector<Integer> Order;
    for (const auto& [City, Recs] : ByCity) Order.push_back(City);
    std::sort(Order.begin(), Order.end(), [](Integer A, Integer B) {
      TRec RA, RB;
      RA.Sehir = A;
      RB.Sehir = B;
      return CompareField(RA, RB, fSehir) < 0;
    });
    std::vector<std::string> Want, Got;
    for (Integer City : Order) {
      Want.push_back("G " + (City < 0 ? std::string("Null") : UTF8Encode(Cities[City])));
      if (Closed.count(City)) continue;
      for (const TRec* R : ByCity[City]) Want.push_back("R" + std::to_string(R->Id));
      Int64 Sum = 0;
      for (const TRec* R : ByCity[City]) Sum += R->Adet;
      Want.push_back("F " + std::to_string(ByCity[City].size()) + " " + std::to_string(Sum));
    }
    IMemTableKv* Intf = Table;
    for (Integer I = 0; I < Tree()->GetFlatVisibleCount(); ++I) {
      TGroupDataTreeNodeKv* N = Tree()->GetFlatVisibleItem(I);
      switch (N->GetNodeType()) {
        case dntDataGroupKv:
          Got.push_back("G " +
                        (VarIsNull(N->GetKeyValue()) ? std::string("Null") : UTF8Encode(VarToStr(N->GetKeyValue()))));
          break;
        case dntDataSetRecordKv: {
          Intf->InstantReadEnter(N->GetDataSetRecordViewNo());
          Got.push_back("R" + std::to_string(Table->FieldByName(L"ID")->GetAsInteger()));
          Intf->InstantReadLeave();
          break;
        }
        default:
          Got.push_back("F " + UTF8Encode(VarToStr(N->GetFooterValues(fId))) + " " +
                        UTF8Encode(VarToStr(N->GetFooterValues(fAdet))));
          break;
      }
    }
    if (Got != Want) {
      std::string S = "group rows";
      for (const std::string& G : Got) S += " | " + G;
      S += "\n  expected";
      for (const std::string& W : Want) S += " | " + W;
      return S;
    }
    return "";
  }

  dbgridtest::TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{940, 500};
  TMemTableKv* Table;
  TMemTableKv* Lookup;
  TDataSource* Source;
  TGroupTestGrid* Grid;
  TMemIniFile Ini{L""};
  std::vector<std::string> ShownErrors;
};

// A step drawn for the shape: the cached updates' steps only where they are on.
TOp RandomOp(std::mt19937& Random, const TShape& Shape) {
  auto Below = [&Random](Integer N) { return Integer(Random() % unsigned(N)); };
  // The weights of the kinds, in order.
  static const Integer Weights[] = {6, 4, 2, 2, 1, 4, 3, 5, 3, 2, 2, 2, 4, 4, 5, 3, 2, 2, 2, 2, 1, 1, 1, 1};
  static_assert(std::size(Weights) == opKindCount);
  Integer Total = 0;
  for (Integer W : Weights) Total += W;
  TOp Op{opTitle};
  for (;;) {
    Integer Pick = Below(Total);
    Integer K = 0;
    while (Pick >= Weights[K]) Pick -= Weights[K++];
    Op.Kind = TOpKind(K);
    if ((Op.Kind == opApply || Op.Kind == opCancel) && !Shape.Cached) continue;
    break;
  }
  switch (Op.Kind) {
    case opTitle:
      Op.A = Below(fAktif + 1);
      Op.B = Below(3) == 0;
      break;
    case opRowFilter:
      Op.A = Below(Integer(RowFilters().size()) + 2);
      Op.B = RowFilters()[size_t(Below(Integer(RowFilters().size())))].Field;
      break;
    case opSearch:
    case opFind:
      Op.A = Below(Integer(std::size(Searches)));
      break;
    case opTableFilter:
      Op.A = Below(Integer(TableFilters().size()) + 2);
      break;
    case opKey:
      Op.A = Below(4);
      break;
    case opEditCell:
      Op.A = Below(2);
      Op.B = Below(3) != 0;
      Op.Rec = RandomRec(Random);
      break;
    case opBatch:
      Op.A = Integer(Random() % 100000);
      break;
    default:
      Op.A = Below(1000);
      Op.Rec = RandomRec(Random);
      break;
  }
  return Op;
}

Integer EnvInt(const char* Name, Integer Default) {
  const char* V = std::getenv(Name);
  return V && *V ? Integer(std::atoi(V)) : Default;
}

// The sequence of seed Seed: its table's first records and its steps.
struct TDrawn {
  std::vector<TRec> Records;
  std::vector<TOp> Ops;
};
TDrawn Draw(const TShape& Shape, Cardinal Seed, Integer Steps) {
  std::mt19937 Random(Seed);
  TDrawn D;
  for (Integer I = 0; I < 12; ++I) D.Records.push_back(RandomRec(Random));
  for (Integer I = 0; I < Steps; ++I) D.Ops.push_back(RandomOp(Random, Shape));
  return D;
}

// Runs the steps on the shape; the failure, with the steps that led to it, or nothing.
std::string RunDrawn(const TShape& Shape, const TDrawn& D) {
  TSequence S(Shape, D.Records);
  std::string Done;
  if (std::string E = S.Check(); !E.empty()) return "before the first step: " + E;
  for (size_t I = 0; I < D.Ops.size(); ++I) {
    Done += "  " + Describe(D.Ops[I]) + "\n";
    if (std::string E = S.Step(D.Ops[I]); !E.empty()) return "step " + std::to_string(I) + ": " + E + "\nsteps:\n" + Done;
  }
  return "";
}

// A failing sequence with the steps taken out that it fails without, the same way (for a reader
// of the failure; QAL_SEQUENCE_SHRINK asks for it).
std::string Shrunk(const TShape& Shape, TDrawn D, const std::string& Failure) {
  auto Kind = [](const std::string& F) {
    const size_t At = F.find(": ");
    return F.substr(At + 2, F.find_first_of(" \n", At + 2) - At - 2);
  };
  const std::string Wanted = Kind(Failure);
  std::string Last = Failure;
  for (size_t Chunk = D.Ops.size() / 2; Chunk >= 1; Chunk /= 2)
    for (size_t At = 0; At < D.Ops.size();) {
      TDrawn Less = D;
      Less.Ops.erase(Less.Ops.begin() + At, Less.Ops.begin() + std::min(At + Chunk, Less.Ops.size()));
      const std::string F = RunDrawn(Shape, Less);
      if (!F.empty() && Kind(F) == Wanted) {
        D = Less;
        Last = F;
      } else {
        At += Chunk;
      }
    }
  return Last;
}

}  // namespace tablemodeltest

TEST(DBGridKvTableModel, GridOverTheTableFollowsTheModelAfterEveryStep) {
  using namespace tablemodeltest;
  std::vector<tablemodeltest::TShape> Shapes = {{false, false}, {true, false}, {false, true}, {true, true}};
  if (const Integer Only = EnvInt("QAL_SEQUENCE_SHAPE", -1); Only >= 0) Shapes = {Shapes[size_t(Only)]};
  const Integer Sequences = EnvInt("QAL_SEQUENCES", 6), First = EnvInt("QAL_SEQUENCE_SEED", 1);
  for (const tablemodeltest::TShape& Shape : Shapes)
    for (Integer Seed = First; Seed < First + Sequences; ++Seed) {
      SCOPED_TRACE(std::string(Shape.Computed ? "calculated and lookup fields" : "plain") +
                   (Shape.Cached ? ", cached updates" : "") + ", seed " + std::to_string(Seed));
      const TDrawn Drawn = Draw(Shape, Cardinal(Seed), EnvInt("QAL_SEQUENCE_STEPS", 80));
      const std::string Failure = RunDrawn(Shape, Drawn);
      if (Failure.empty()) continue;
      ADD_FAILURE() << (EnvInt("QAL_SEQUENCE_SHRINK", 0) ? "shrunk: " + Shrunk(Shape, Drawn, Failure) : Failure);
    }
}
