// What hears of an append, found by the type information the framework keeps: every event the
// table and its fields publish, set in turn, and every property the table publishes, set so that
// it counts. AppendRecord then stores, refuses and tells as Append, the field writes and Post do,
// and takes that long road whenever the event or property hears of an append (the table's one
// list of them, AppendsUnheard); a property that does not leaves it the direct road.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/TypInfo.h"
#include "framework/db/DataLink.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// A handler of each kind of event the table and its fields publish, counting the calls and
// changing nothing.
class TAppendWatcher : public TComponent {
  DECLARE_CLASS(TAppendWatcher, TComponent)
 public:
  using TComponent::TComponent;
  Integer Calls = 0;
  void DataSetEvent(TDataSet*) { ++Calls; }
  void DataSetError(TDataSet*, EDatabaseError&, TDataAction&) { ++Calls; }
  void FilterRecord(TDataSet*, bool&) { ++Calls; }
  void FieldValue(TCustomMemTableKv*, TField*, Variant&) { ++Calls; }
  void NodeExpanding(TObject*, TMemRecViewKv*, bool&) { ++Calls; }
  void NodeExpanded(TObject*, TMemRecViewKv*) { ++Calls; }
  void FieldEvent(TField*) { ++Calls; }
  void FieldGetText(TField*, String&, bool) { ++Calls; }
  void FieldSetText(TField*, const String&) { ++Calls; }
  PUBLISHED_DECL(TAppendWatcher);
};

PUBLISHED_DEF(TAppendWatcher) {
  METHOD(DataSetEvent);
  METHOD(DataSetError);
  METHOD(FilterRecord);
  METHOD(FieldValue);
  METHOD(NodeExpanding);
  METHOD(NodeExpanded);
  METHOD(FieldEvent);
  METHOD(FieldGetText);
  METHOD(FieldSetText);
}

// The watcher's handler of the event's type; null when it has none.
const TMethodEntry* HandlerFor(PPropInfo Event) {
  for (const auto& M : GetTypeData(ClassTypeInfo(TAppendWatcher::StaticClass()))->OwnMethods)
    if (*M->ClosureType == *Event->ClosureType) return M.get();
  return nullptr;
}

// A table and what a property may tie it to: a master, a data driver's provider, a table whose
// storage it shares.
struct TAppendSide {
  TMemTableKv Master{nullptr};
  TDataSource MasterSource{nullptr};
  TMemTableKv Provider{nullptr};
  TDataDriverKv Driver{nullptr};
  TMemTableKv Owner{nullptr};
  TMemTableKv T{nullptr};
  TAppendWatcher Watcher{nullptr};
};

void AddAppendDefs(TMemTableKv& T) {
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"P", ftInteger);
  T.GetFieldDefs()->Add(L"W", ftWideString, 12);
  T.GetFieldDefs()->Add(L"D", ftDate);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"B", ftBoolean);
}

// How a published property is set so that it counts (Before the table opens, After it), and
// whether it then hears of an append (the long road) or leaves it alone (the direct road).
struct TPropertySetting {
  const wchar_t* Name;
  bool Hears;
  std::function<void(TAppendSide&)> Before, After;
};

const std::vector<TPropertySetting>& PropertySettings() {
  static const std::vector<TPropertySetting> Settings = {
      {L"Active", false, {}, {}},
      {L"AutoCalcFields", false, {}, [](TAppendSide& S) { S.T.SetAutoCalcFields(false); }},
      {L"Name", false, {}, [](TAppendSide& S) { S.T.SetName(L"Ledger"); }},
      {L"Tag", false, {}, [](TAppendSide& S) { S.T.SetTag(7); }},
      {L"FieldDefs", false, {}, {}},
      {L"Filter", false, {}, [](TAppendSide& S) { S.T.SetFilter(L"ID <> 3"); }},
      {L"Filtered", true, {},
       [](TAppendSide& S) {
         S.T.SetFilter(L"ID <> 3");
         S.T.SetFiltered(true);
       }},
      // The aggregates follow the view's rows, which the direct road adds to as the long one does.
      {L"AggregatesActive", false,
       [](TAppendSide& S) {
         auto* Total = new TAggregateField(&S.T);
         Total->SetFieldName(L"TOTAL");
         Total->SetExpression(L"SUM(C)");
         Total->SetActive(true);
         Total->SetDataSet(&S.T);
       },
       [](TAppendSide& S) { S.T.SetAggregatesActive(true); }},
      {L"AutoIncrement", false, {}, {}},
      {L"CachedUpdates", true, {}, [](TAppendSide& S) { S.T.SetCachedUpdates(true); }},
      {L"DataDriver", true,
       [](TAppendSide& S) {
         AddAppendDefs(S.Provider);
         S.Provider.CreateDataSet();
         S.Provider.Close();
         S.Driver.SetProviderDataSet(&S.Provider);
         S.T.SetDataDriver(&S.Driver);
       },
       {}},
      {L"DetailFields", false, {}, [](TAppendSide& S) { S.T.SetDetailFields(L"P"); }},
      {L"ExternalMemData", true,
       [](TAppendSide& S) {
         AddAppendDefs(S.Owner);
         S.Owner.CreateDataSet();
         S.T.SetExternalMemData(&S.Owner);
       },
       {}},
      {L"FetchAllOnOpen", false, {}, [](TAppendSide& S) { S.T.SetFetchAllOnOpen(true); }},
      {L"IndexDefs", true, [](TAppendSide& S) { S.T.GetIndexDefs()->Add(L"ByW", L"W", {}); }, {}},
      {L"MasterDetailSide", false, {}, [](TAppendSide& S) { S.T.SetMasterDetailSide(mdsOnProviderKv); }},
      {L"MasterFields", false, {}, [](TAppendSide& S) { S.T.SetMasterFields(L"K"); }},
      {L"MasterSource", true, {},
       [](TAppendSide& S) {
         S.Master.GetFieldDefs()->Add(L"K", ftInteger);
         S.Master.CreateDataSet();
         S.Master.AppendRecord({1});
         S.MasterSource.SetDataSet(&S.Master);
         S.T.SetDetailFields(L"P");
         S.T.SetMasterFields(L"K");
         S.T.SetMasterSource(&S.MasterSource);
       }},
      {L"Options", false, {}, [](TAppendSide& S) { S.T.SetOptions({mtoTextFieldsCaseInsensitive}); }},
      {L"Params", false, {}, {}},
      {L"ReadOnly", true, {}, [](TAppendSide& S) { S.T.SetReadOnly(true); }},
      {L"SortOrder", true, {}, [](TAppendSide& S) { S.T.SetSortOrder(L"W"); }},
      {L"StoreDefs", false, {}, [](TAppendSide& S) { S.T.SetStoreDefs(true); }},
      {L"TreeList", true, {},
       [](TAppendSide& S) {
         S.T.GetTreeList()->SetKeyFieldName(L"ID");
         S.T.GetTreeList()->SetRefParentFieldName(L"P");
         S.T.GetTreeList()->SetDefaultNodeExpanded(true);
         S.T.GetTreeList()->SetActive(true);
       }},
  };
  return Settings;
}

// How a published property of a field is set so that it counts (on the table's own fields, made
// before it opens), and whether it then hears of an append. A name a field class shares (MinValue,
// MaxValue) is set on a field of each.
struct TFieldPropertySetting {
  const wchar_t* Name;
  bool Hears;
  std::function<void(TAppendSide&)> Set;
};

template <class TFieldClass>
TFieldClass* FieldOf(TAppendSide& S, const wchar_t* Name) {
  return static_cast<TFieldClass*>(S.T.FieldByName(Name));
}

// A lookup field of P in the master's K, with the lookup's cache or not.
void AddLookupField(TAppendSide& S, bool Cache) {
  S.Master.GetFieldDefs()->Add(L"K", ftInteger);
  S.Master.CreateDataSet();
  S.Master.AppendRecord({1});
  auto* L = new TIntegerField(&S.T);
  L->SetFieldName(L"L");
  L->SetFieldKind(fkLookup);
  L->SetKeyFields(L"P");
  L->SetLookupDataSet(&S.Master);
  L->SetLookupKeyFields(L"K");
  L->SetLookupResultField(L"K");
  L->SetLookupCache(Cache);
  L->SetDataSet(&S.T);
}

const std::vector<TFieldPropertySetting>& FieldPropertySettings() {
  static const std::vector<TFieldPropertySetting> Settings = {
      {L"Alignment", false, [](TAppendSide& S) { FieldOf<TField>(S, L"ID")->SetAlignment(taCenter); }},
      // The storage numbers the record as it is added, on either road.
      {L"AutoGenerateValue", false, [](TAppendSide& S) { FieldOf<TField>(S, L"ID")->SetAutoGenerateValue(arAutoInc); }},
      {L"ConstraintErrorMessage", false,
       [](TAppendSide& S) { FieldOf<TField>(S, L"W")->SetConstraintErrorMessage(L"Adı yanlış"); }},
      {L"Currency", false, [](TAppendSide& S) { FieldOf<TFloatField>(S, L"C")->SetCurrency(false); }},
      {L"DefaultExpression", true, [](TAppendSide& S) { FieldOf<TField>(S, L"B")->SetDefaultExpression(L"True"); }},
      {L"DisplayFormat", false, [](TAppendSide& S) { FieldOf<TNumericField>(S, L"C")->SetDisplayFormat(L"#,##0.00"); }},
      {L"DisplayFormat", false, [](TAppendSide& S) { FieldOf<TDateTimeField>(S, L"D")->SetDisplayFormat(L"dd.mm"); }},
      {L"DisplayLabel", false, [](TAppendSide& S) { FieldOf<TField>(S, L"W")->SetDisplayLabel(L"Ad"); }},
      {L"DisplayValues", false, [](TAppendSide& S) { FieldOf<TBooleanField>(S, L"B")->SetDisplayValues(L"Evet;Hayır"); }},
      {L"DisplayWidth", false, [](TAppendSide& S) { FieldOf<TField>(S, L"W")->SetDisplayWidth(30); }},
      {L"EditFormat", false, [](TAppendSide& S) { FieldOf<TNumericField>(S, L"ID")->SetEditFormat(L"0"); }},
      {L"FieldKind", true, [](TAppendSide& S) { FieldOf<TField>(S, L"P")->SetFieldKind(fkInternalCalc); }},
      {L"FieldName", false, {}},
      {L"FixedChar", false, [](TAppendSide& S) { FieldOf<TStringField>(S, L"W")->SetFixedChar(true); }},
      {L"KeyFields", true, [](TAppendSide& S) { AddLookupField(S, false); }},
      {L"LookupCache", true, [](TAppendSide& S) { AddLookupField(S, true); }},
      {L"LookupDataSet", true, [](TAppendSide& S) { AddLookupField(S, false); }},
      {L"LookupKeyFields", true, [](TAppendSide& S) { AddLookupField(S, false); }},
      {L"LookupResultField", true, [](TAppendSide& S) { AddLookupField(S, false); }},
      // A value out of the range is the field's to refuse, on either road.
      {L"MaxValue", false, [](TAppendSide& S) { FieldOf<TIntegerField>(S, L"ID")->SetMaxValue(3); }},
      {L"MaxValue", false, [](TAppendSide& S) { FieldOf<TFloatField>(S, L"C")->SetMaxValue(10.0); }},
      {L"MinValue", false, [](TAppendSide& S) { FieldOf<TIntegerField>(S, L"P")->SetMinValue(2); }},
      {L"MinValue", false, [](TAppendSide& S) { FieldOf<TFloatField>(S, L"C")->SetMinValue(5.0); }},
      {L"Name", false, [](TAppendSide& S) { FieldOf<TField>(S, L"ID")->SetName(L"LedgerID"); }},
      {L"Origin", false, [](TAppendSide& S) { FieldOf<TField>(S, L"W")->SetOrigin(L"LEDGER.W"); }},
      {L"Precision", false, [](TAppendSide& S) { FieldOf<TFloatField>(S, L"C")->SetPrecision(4); }},
      {L"ProviderFlags", false, [](TAppendSide& S) { FieldOf<TField>(S, L"ID")->SetProviderFlags({pfInKey}); }},
      {L"ReadOnly", true, [](TAppendSide& S) { FieldOf<TField>(S, L"C")->SetReadOnly(true); }},
      {L"Required", true, [](TAppendSide& S) { FieldOf<TField>(S, L"D")->SetRequired(true); }},
      // Shorter than the texts given: the field keeps what its size holds, on either road.
      {L"Size", false, [](TAppendSide& S) { FieldOf<TField>(S, L"W")->SetSize(3); }},
      {L"Tag", false, [](TAppendSide& S) { FieldOf<TField>(S, L"C")->SetTag(7); }},
      {L"Transliterate", false, [](TAppendSide& S) { FieldOf<TStringField>(S, L"W")->SetTransliterate(false); }},
      {L"Visible", false, [](TAppendSide& S) { FieldOf<TField>(S, L"B")->SetVisible(false); }},
  };
  return Settings;
}

// The records appended: a root and its children in the tree's terms (P the parent's ID), one
// refused by the filter's text (ID 3), Nulls, a short list (the fields after it as a new record
// has them), a text past the field's size, a date with a time.
std::vector<std::vector<Variant>> AppendRows() {
  return {{1, Null, L"bir", TDateTime(45000.5), 12.5, true},
          {2, 1, L"iki", TDateTime(45001.0), 7.25, false},
          {3, 1, L"üç", Null, Null, Null},
          {5, 2},
          {4, 2, L"dört uzun bir metin", TDateTime(45002.75), 1.0, true}};
}

// The table opened with the setting's property set.
void OpenAppendSide(TAppendSide& S, const TPropertySetting* Setting) {
  if (Setting && Setting->Before) Setting->Before(S);
  if (S.T.GetDataDriver() || S.T.GetExternalMemData()) {
    S.T.Open();
  } else {
    AddAppendDefs(S.T);
    S.T.CreateDataSet();
  }
  if (Setting && Setting->After) Setting->After(S);
}

// The table opened on fields of its own, made from its definitions, with the setting's property
// set on them.
void OpenAppendSide(TAppendSide& S, const TFieldPropertySetting& Setting) {
  AddAppendDefs(S.T);
  for (Integer I = 0; I < S.T.GetFieldDefs()->GetCount(); ++I) S.T.GetFieldDefs()->GetItem(I)->CreateField(&S.T);
  if (Setting.Set) Setting.Set(S);
  S.T.CreateDataSet();
}

// The rows as the fields read them, each value with its variant type, in the view's order; the
// aggregate's value when there is one.
String AppendedRows(TMemTableKv& T) {
  String R = IntToStr(T.GetRecordCount()) + L" rows\n";
  for (T.First(); !T.Eof(); T.Next()) {
    for (TField* F : *T.GetFields()) {
      const Variant V = F->GetAsVariant();
      R += L" " + F->GetFieldName() + L"=" + (V.IsNull() ? String(L"null") : IntToStr(Integer(V.Type())) + L":" + VarToStr(V));
    }
    R += L"\n";
  }
  if (TField* Total = T.FindField(L"TOTAL")) R += L"total " + VarToStr(Total->GetAsVariant());
  return R;
}

// Appends the records by AppendRecord (Direct) or by Append, the fields' writes and Post; what each
// append raised, the handler's calls meanwhile, and the rows after.
String AppendAll(TAppendSide& S, bool Direct) {
  String Out;
  const Integer Before = S.Watcher.Calls;
  for (const std::vector<Variant>& Row : AppendRows()) {
    try {
      if (Direct) {
        S.T.AppendRecord(Row);
      } else {
        S.T.Append();
        for (size_t I = 0; I < Row.size(); ++I) S.T.GetFields()->GetField(Integer(I))->SetAsVariant(Row[I]);
        S.T.Post();
      }
      Out += L"stored\n";
    } catch (const Exception& E) {
      Out += E.Message() + L"\n";
      if (S.T.GetState() != dsBrowse) S.T.Cancel();
    }
  }
  Out += L"heard " + IntToStr(S.Watcher.Calls - Before) + L"\n";
  return Out + AppendedRows(S.T);
}

}  // namespace

// Every event the table publishes, and every event its fields publish, set to a handler of its
// type found by its type information: AppendRecord stores, refuses and tells as Append, the writes
// and Post do, and an event that hears of the long road's append keeps AppendRecord off the direct
// road.
TEST(MemTableAppendListeners, EveryPublishedEventThatHearsOfAnAppendTakesTheLongRoad) {
  struct TEventCase {
    String Name;
    String FieldName;  // empty: the table's own event
  };
  std::vector<TEventCase> Events;
  for (PPropInfo P : GetPropList(TMemTableKv::StaticClass()))
    if (P->PropType->Kind == tkMethod) Events.push_back({P->Name, String()});
  {
    TAppendSide S;
    OpenAppendSide(S, nullptr);
    for (TField* F : *S.T.GetFields())
      for (PPropInfo P : GetPropList(F->ClassType()))
        if (P->PropType->Kind == tkMethod) Events.push_back({P->Name, F->GetFieldName()});
  }
  Integer Heard = 0;
  for (const TEventCase& E : Events) {
    SCOPED_TRACE(UTF8Encode(E.FieldName.empty() ? E.Name : E.FieldName + L"." + E.Name));
    TAppendSide Direct, Long;
    OpenAppendSide(Direct, nullptr);
    OpenAppendSide(Long, nullptr);
    for (TAppendSide* S : {&Direct, &Long}) {
      TObject* Owner = E.FieldName.empty() ? static_cast<TObject*>(&S->T) : S->T.FieldByName(E.FieldName);
      PPropInfo P = GetPropInfo(Owner, E.Name);
      const TMethodEntry* Handler = HandlerFor(P);
      ASSERT_TRUE(Handler) << "the watcher needs a handler of this event's type";
      SetMethodProp(Owner, P, TMethod{Handler, &S->Watcher});
    }
    const bool Unheard = Direct.T.AppendsUnheard();
    const String Got = AppendAll(Direct, true), Want = AppendAll(Long, false);
    EXPECT_EQ(Got, Want);
    if (Long.Watcher.Calls > 0) {
      ++Heard;
      EXPECT_FALSE(Unheard) << "the direct road passes by an event that hears of an append";
    }
  }
  // The insert's, post's and scroll's events among them, and a field's.
  EXPECT_GE(Heard, 6);
}

// Every property the table publishes, each set so that it counts: the list here names each one
// (a property published later fails it until it is named), AppendRecord stores, refuses and tells
// as Append, the writes and Post do, and takes the long road exactly where the property hears of
// an append.
TEST(MemTableAppendListeners, EveryPublishedPropertyIsNamedAndTakesTheRoadItNeeds) {
  std::set<String> Published, Named;
  for (PPropInfo P : GetPropList(TMemTableKv::StaticClass()))
    if (P->PropType->Kind != tkMethod) Published.insert(P->Name);
  for (const TPropertySetting& S : PropertySettings()) Named.insert(S.Name);
  EXPECT_EQ(Named, Published);
  {
    TAppendSide Plain;
    OpenAppendSide(Plain, nullptr);
    EXPECT_TRUE(Plain.T.AppendsUnheard()) << "a plain table's appends go the direct road";
  }
  for (const TPropertySetting& Setting : PropertySettings()) {
    SCOPED_TRACE(UTF8Encode(Setting.Name));
    TAppendSide Direct, Long;
    OpenAppendSide(Direct, &Setting);
    OpenAppendSide(Long, &Setting);
    EXPECT_EQ(Direct.T.AppendsUnheard(), !Setting.Hears);
    EXPECT_EQ(AppendAll(Direct, true), AppendAll(Long, false));
  }
}

// Every property the table's fields publish, each set so that it counts on a field of the table's
// own: the list here names each one (a property published later fails it until it is named),
// AppendRecord stores, refuses and tells as Append, the writes and Post do, and takes the long
// road exactly where the property hears of an append.
TEST(MemTableAppendListeners, EveryPublishedPropertyOfAFieldIsNamedAndTakesTheRoadItNeeds) {
  std::set<String> Published, Named;
  {
    TAppendSide S;
    OpenAppendSide(S, nullptr);
    for (TField* F : *S.T.GetFields())
      for (PPropInfo P : GetPropList(F->ClassType()))
        if (P->PropType->Kind != tkMethod) Published.insert(P->Name);
  }
  for (const TFieldPropertySetting& S : FieldPropertySettings()) Named.insert(S.Name);
  EXPECT_EQ(Named, Published);
  for (const TFieldPropertySetting& Setting : FieldPropertySettings()) {
    SCOPED_TRACE(UTF8Encode(Setting.Name));
    TAppendSide Direct, Long;
    OpenAppendSide(Direct, Setting);
    OpenAppendSide(Long, Setting);
    EXPECT_EQ(Direct.T.AppendsUnheard(), !Setting.Hears);
    EXPECT_EQ(AppendAll(Direct, true), AppendAll(Long, false));
    if (String(Setting.Name) == L"Size") { printf("%s\n", UTF8Encode(AppendAll(Direct, true)).c_str()); printf("%s\n", UTF8Encode(AppendAll(Long, false)).c_str()); }
  }
}

namespace {
// AppendRecord's direct road itself, as the dataset asks it (false: left to the long road).
struct TDirectRoad : TDataSet {
  static bool Take(TDataSet& D, const std::vector<Variant>& Values) {
    std::vector<TVarArg> Args(Values.begin(), Values.end());
    return (D.*(&TDirectRoad::AppendRecordDirect))(Args.data(), Args.size());
  }
};
}  // namespace

// A plain table's record of values of the kinds the direct road knows goes that road, of every
// field class it knows, and one value of another kind leaves the whole record to the long road
// before anything is stored: a fill stays on its fast road, and a record it leaves is whole.
TEST(MemTableAppendListeners, APlainTablesRecordOfKnownKindsGoesTheDirectRoad) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"I", ftInteger);
  T.GetFieldDefs()->Add(L"W", ftWideString, 12);
  T.GetFieldDefs()->Add(L"M", ftWideMemo);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"F", ftFloat);
  T.GetFieldDefs()->Add(L"D", ftDate);
  T.GetFieldDefs()->Add(L"B", ftBoolean);
  T.CreateDataSet();
  const Variant Gap;
  const struct {
    std::vector<Variant> Values;
    bool Direct;
  } Cases[] = {
      {{1, L"Kira", L"Mart ayı", 1500.75, 0.25, TDateTime(45000.0), true}, true},
      {{2, Null, Null, Null, Null, Null, Null}, true},
      {{3, Gap, L"yalnız not"}, true},
      // The last value's kind is the long road's: nothing of the record is stored here.
      {{4, L"Aidat", L"Nisan", 250.0, 0.5, TDateTime(45001.0), L"True"}, false},
      {{L"5", L"Su"}, false},
      {{6, L"Elektrik", L"not", Currency(12.5)}, false},
  };
  Integer Count = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(Count);
    EXPECT_EQ(TDirectRoad::Take(T, C.Values), C.Direct);
    if (C.Direct) ++Count;
    EXPECT_EQ(T.GetRecordCount(), Count);
  }
}
