#pragma once
// The grouping tests' fixture: the test grid on a form over an in-memory table whose records carry
// the keys a test gives (ID = the record's first view row, KEY a text or Null, SUB a second text,
// DAY a date), and the grid's flat list of grouped rows written out as text.

#include <random>
#include <vector>

#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridgrouptest {

using dbgridtest::TDBGridKvUnit;

// The test grid with the position flag the group tree restores.
class TGroupTestGrid : public dbgridtest::TTestDBGridKv {
  DECLARE_CLASS(TGroupTestGrid, dbgridtest::TTestDBGridKv)
 public:
  using TTestDBGridKv::TTestDBGridKv;
  using TCustomDBGridKv::ChangeScale;
  bool& InternalUpdatingDatasetPos() { return FInternalUpdatingDatasetPos; }
};

struct TKeyRow {
  Variant Key;
  Variant Sub = Null;
};

// How a node shows in the text of the flat list: "G <key>" for a group, "R<view row>" for a
// record, "F" for a footer.
inline String NodeText(TGroupDataTreeNodeKv* Node) {
  switch (Node->GetNodeType()) {
    case dntDataGroupKv: {
      const Variant& K = Node->GetKeyValue();
      if (VarIsNull(K)) return L"G Null";
      if (VarIsEmpty(K)) return L"G Empty";
      return L"G " + VarToStr(K);
    }
    case dntDataSetRecordKv:
      return L"R" + IntToStr(Node->GetDataSetRecordViewNo());
    default:
      return L"F";
  }
}

struct TGroupFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TGroupTestGrid* Grid;

  explicit TGroupFixture(const std::vector<TKeyRow>& Rows = {})
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TGroupTestGrid(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"KEY", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"SUB", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"DAY", ftDate);
    Table->CreateDataSet();
    Table->DisableControls();
    for (size_t I = 0; I < Rows.size(); ++I)
      Table->AppendRecord({Integer(I), Rows[I].Key, Rows[I].Sub, EncodeDate(2024, 1, 1 + Integer(I % 28))});
    Table->First();
    Table->EnableControls();
    Source->SetDataSet(Table);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  TDBGridKvDataGroupsKv* Groups() const { return Grid->GetDataGrouping(); }
  TGridGroupDataTreeKv* Tree() const { return Groups()->GetGroupDataTree(); }
  TColumnKv* Column(const String& Field) const { return Grid->FindFieldColumn(Field); }
  TDBGridKvDataGroupLevelKv* AddLevel(const String& Field, TSortOrderKv Order = soAscKv) {
    auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(Groups()->GetGroupLevels()->Add());
    Level->SetSortOrder(Order);
    if (!Field.empty()) Level->SetColumn(Column(Field));
    return Level;
  }
  // The grid's grouped rows, in order.
  std::vector<String> Flat() const {
    std::vector<String> R;
    for (Integer I = 0; I < Tree()->GetFlatVisibleCount(); ++I) R.push_back(NodeText(Tree()->GetFlatVisibleItem(I)));
    return R;
  }
  // The group of level 1 with that key text, or nil.
  TGroupDataTreeNodeKv* FindGroup(const String& Text) const {
    TGroupDataTreeNodeKv* Root = Tree()->GetRoot();
    for (Integer I = 0; I < Root->GetCount(); ++I)
      if (NodeText(Root->GetDataItem(I)) == Text) return Root->GetDataItem(I);
    return nullptr;
  }
  // The same group, which must be there (the test stops otherwise).
  TGroupDataTreeNodeKv* Group(const String& Text) const {
    TGroupDataTreeNodeKv* Found = FindGroup(Text);
    if (!Found) throw Exception(L"no group " + Text);
    return Found;
  }
  bool Go(Integer Row) {
    Table->First();
    return Table->MoveBy(Row) == Row;
  }
};

// One step of a random run over KEY (A, B, C or Null) and SUB (x, y or Null), Kind and Row drawn
// by the caller: 4 opens or closes a random group, 3 (or any kind on an empty table) inserts a
// record before Row with the next Id, 2 deletes Row, 0 and 1 change the KEY or the SUB of Row.
// Answers false for a group to toggle when there is none.
inline bool RandomGroupStep(TGroupFixture& F, std::mt19937& Random, int Kind, Integer Row, Integer& Id) {
  static const wchar_t* const Keys[] = {L"A", L"B", L"C", nullptr};
  static const wchar_t* const Subs[] = {L"x", L"y", nullptr};
  auto Text = [](const wchar_t* S) { return S ? Variant(S) : Variant(Null); };
  auto Go = [&F](Integer R) {
    if (!F.Go(R)) throw Exception(L"no row " + IntToStr(R));
  };
  Integer Count = F.Table->GetRecordCount();
  if (Kind == 4) {
    TGridGroupDataTreeKv* Tree = F.Tree();
    std::vector<TGroupDataTreeNodeKv*> Groups;
    for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
      if (N->GetNodeType() == dntDataGroupKv) Groups.push_back(N);
    if (Groups.empty()) return false;
    TGroupDataTreeNodeKv* G = Groups[Random() % Groups.size()];
    G->SetExpanded(!G->GetExpanded());
  } else if (Kind == 3 || Count == 0) {
    if (Count > 0) Go(Row);
    F.Table->Insert();
    F.Table->FieldByName(L"ID")->SetAsInteger(Id++);
    F.Table->FieldByName(L"KEY")->SetValue(Text(Keys[Random() % 4]));
    F.Table->FieldByName(L"SUB")->SetValue(Text(Subs[Random() % 3]));
    F.Table->Post();
  } else if (Kind == 2) {
    Go(Row);
    F.Table->Delete();
  } else {
    Go(Row);
    F.Table->Edit();
    F.Table->FieldByName(Kind == 0 ? L"KEY" : L"SUB")->SetValue(Kind == 0 ? Text(Keys[Random() % 4]) : Text(Subs[Random() % 3]));
    F.Table->Post();
  }
  return true;
}

}  // namespace dbgridgrouptest
