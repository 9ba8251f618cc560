/*
 * Builds the rows of a column's filter list in two parts: command rows, each told apart by the
 * marker object stored beside its text, and the column's distinct values. The values come from a
 * list that is cached on the column and shared by later calls. Filling them narrows that list by a
 * filter text, copies its values, turns keys into display texts where the column has a lookup or a
 * pick list, and appends the copy to the caller's items. Both fillers append without clearing, so
 * rows already present stay in front.
 */
#include "kvlib/dbgrid/dbgridkv/FilterLists.h"

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/MemTableIntfKv.h"

namespace filterlistskv {

// Closes an update bracket of Items however the filling ends.
struct TItemsUpdate {
  TStrings* Items;
  explicit TItemsUpdate(TStrings* AItems) : Items(AItems) { Items->BeginUpdate(); }
  ~TItemsUpdate() { Items->EndUpdate(); }
};

}  // namespace filterlistskv

// A cached list wins over everything else: once the column holds one, later calls don't look again
// at the lookup, the list source or the table. The column owns it, and callers get a plain
// pointer.
IMemTableDataFieldValueListKv* DBGridKvColumnFilterValueList(TCustomDBGridKv* Grid, TColumnKv* Column) {
  if (!Grid || !Column) return nullptr;
  if (Column->FFieldValueList) return Column->FFieldValueList.Get();
  IMemTableKv* Table = Grid->GetIntMemTable();
  TDBLookupDataKv* Lookup = Column->TAxisBarKv::GetLookupParams();
  if (Lookup->GetLookupActive()) {
    const String KeyFields = Lookup->GetKeyFieldNames();
    // A single key field such as "ID" gives a list of key values from the table. A composite one
    // such as "ID;SUB", or a grid without an in-memory table, gives the lookup's display texts
    // instead. StandardFillSTFilterListDataValues repeats this test to know which of the two it
    // got.
    if (Table && Pos(L";", KeyFields) == 0) {
      Column->FFieldValueList = Table->CreateFieldValueList(KeyFields);
    } else {
      auto* List = new TDatasetFieldValueListKv();
      Column->FFieldValueList = IPtr<IMemTableDataFieldValueListKv>(List);
      List->SetDataSet(Lookup->GetLookupDataSet());
      List->SetFieldName(Lookup->GetLookupDisplayFieldName());
      List->SetCaseSensitive(!Column->GetCaseInsensitiveTextSearch());
    }
  } else if (Column->GetSTFilter()->GetListSource()) {
    Column->FFieldValueList = Column->GetSTFilter()->GetFieldValueList();
  } else if (Table) {
    Column->FFieldValueList = Table->CreateFieldValueList(Column->GetFieldName());
  }
  return Column->FFieldValueList.Get();
}

void TDBGridKvCenter::StandardFillSTFilterListCommandValues(TCustomDBGridKv* AGrid, TColumnKv* Column,
                                                            TStrings* Items, bool AddEmpties, bool AddNotEmpties) {
  filterlistskv::TItemsUpdate Update(Items);
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  if (AGrid->GetOptionsKv().Contains(dghAutoSortMarking) && Column->GetTitle()->GetTitleButton()) {
    Items->AddObject(Texts->GetSTFilterListItem_SortingByAscend(), DBGridKvFilterSortItem(smUpKv));
    Items->AddObject(Texts->GetSTFilterListItem_SortingByDescend(), DBGridKvFilterSortItem(smDownKv));
    Items->AddObject(L"-", DBGridKvFilterLineItem());
  }
  Items->AddObject(Texts->GetSTFilterListItem_ClearFilter(), DBGridKvFilterSpecItem(ptFilterSpecItemClearFilter));
  // With instant apply on there is no pending state to confirm, so the apply row is left out.
  if (!AGrid->GetSTFilter()->GetInstantApply())
    Items->AddObject(Texts->GetSTFilterListItem_ApplyFilter(), DBGridKvFilterSpecItem(ptFilterApply));
  Items->AddObject(Texts->GetSTFilterListItem_CustomFilter(), DBGridKvFilterSpecItem(ptFilterSpecItemDialog));
  Items->AddObject(Texts->GetSTFilterListItem_All(), DBGridKvFilterSpecItem(ptFilterSpecItemAll));
  if (AddNotEmpties)
    Items->AddObject(Texts->GetSTFilterListItem_NotEmpties(), DBGridKvFilterSpecItem(ptFilterSpecItemNotEmties));
  if (AddEmpties)
    Items->AddObject(Texts->GetSTFilterListItem_Empties(), DBGridKvFilterSpecItem(ptFilterSpecItemEmpties));
}

void TDBGridKvCenter::StandardFillSTFilterListDataValues(TCustomDBGridKv* AGrid, TColumnKv* Column, TStrings* Items) {
  IMemTableDataFieldValueListKv* List = DBGridKvColumnFilterValueList(AGrid, Column);
  // No source means no data rows: Items stays as it was.
  if (!List) return;
  IMemTableKv* Table = AGrid->GetIntMemTable();
  TSTColumnFilterKv* Filter = Column->GetSTFilter();
  TDBLookupDataKv* Lookup = Column->TAxisBarKv::GetLookupParams();
  filterlistskv::TItemsUpdate Update(Items);

  // The list offers what the other columns let through: the column's own condition drops out.
  {
    TSTFilterExpressionKv& E = Filter->ExpressionRef();
    // E refers to the column's live expression, not a copy. The destructor puts the operators back
    // at the end of the block, also when building or setting the filter throws; otherwise the
    // user's own condition would be lost just by opening the list.
    struct TRestore {
      TSTFilterExpressionKv& E;
      TSTFilterOperatorKv Operator1, Relation;
      ~TRestore() {
        E.Operator1 = Operator1;
        E.Relation = Relation;
      }
    } Restore{E, E.Operator1, E.Relation};
    E.Operator1 = foNon;
    E.Relation = foNon;
    String FilterText;
    BuildGridFilterString(AGrid, DefaultFilterConditionText, nullptr, false, true, false,
                          Table && Table->IsInOperatorSupported(), FilterText);
    // The list is cached, so the text from the previous fill is still on it. It is replaced on
    // each fill, before GetValues is read below.
    List->SetFilter(FilterText);
  }

  TStringList Values;
  {
    struct TSuppress {
      bool& Flag;
      ~TSuppress() { Flag = false; }
    } Suppress{AGrid->FSuppressDataSetChanged};
    // The flag is up just for the reading of the values and comes down even if that throws.
    AGrid->FSuppressDataSetChanged = true;
    Values.Assign(List->GetValues());
  }

  TSpecRowKv* Spec = Column->GetDropDownSpecRow();
  // Added straight to Items, so the special row stays ahead of the values and the sort below can't
  // move it.
  if (Lookup->GetLookupActive() && Spec && Spec->GetVisible()) Items->Add(Spec->GetCellText(0));

  // The translations work on a copy: the column's cached list keeps the stored values.
  bool Translated = false;
  if (!Filter->GetListSource()) {
    const String KeyFields = Lookup->GetKeyFieldNames();
    // Under this condition the cached list holds keys. In the other lookup case it already holds
    // display texts, which must not be searched for as keys.
    if (Lookup->GetLookupActive() && Table && Pos(L";", KeyFields) == 0) {
      TDataSet* LookupDataSet = Lookup->GetLookupDataSet();
      TField* Display = Lookup->GetLookupDisplayField();
      String LookupKeys = Lookup->GetLookupKeyFieldNames();
      if (LookupKeys.empty()) LookupKeys = KeyFields;
      const TFieldsArrKv& Keys = Lookup->GetKeyFieldsArr();
      const bool TextKey = Keys.empty() || IsStringFieldType(Keys[0]->GetDataType());
      if (LookupDataSet && LookupDataSet->GetActive()) {
        for (Integer I = 0; I < Values.GetCount(); ++I) {
          const String Text = Values[I];
          Variant Key = Text;
          // The list gives a missing number as an empty text, which is no valid numeric key, so
          // Null is searched for instead. With a text key the empty string is a real value and is
          // kept. For an integer key, "" becomes Null while "7" is located as it is.
          if (!Keys.empty() && !TextKey && Text.empty()) Key = Null;
          // A key without a lookup record keeps its own text, so the row still appears in the
          // list.
          if (LookupDataSet->Locate(LookupKeys, Key, TLocateOptions()))
            Values.SetStrings(I, Display ? Display->GetDisplayText() : Text);
          else if (VarIsNull(Key))
            Values.SetStrings(I, String());
        }
        Translated = true;
      }
    } else if (Column->GetKeyList()->GetCount() > 0 && Column->GetPickList()->GetCount() > 0) {
      TStrings* KeyList = Column->GetKeyList();
      TStrings* PickList = Column->GetPickList();
      for (Integer I = 0; I < Values.GetCount(); ++I) {
        Integer K = KeyList->IndexOf(Values[I]);
        // The two lists are matched by position and may differ in length. With keys 1, 2, 3 and
        // picks Low, High, the value 2 becomes High, while 3 is found at index 2, past the picks,
        // and stays 3.
        if (K >= 0 && K < PickList->GetCount()) Values.SetStrings(I, PickList->GetStrings(K));
      }
      Translated = true;
    }
  }
  // The values came in key order, which means nothing once they show display texts. Untranslated
  // values keep the order of their source.
  if (Translated) Values.Sort();
  Items->AddStrings(&Values);
}
