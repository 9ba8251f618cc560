/*
 * Runs SQL commands to fill an in-memory table and to write its changes to a server. A change is
 * offered to the connection provider, then to the process-wide resolver, then to the
 * server-specific operations; the default route leads back to DoUpdateRecord, which picks or
 * generates the command, runs it and fetches values the server made. Command text passes through
 * macro substitution and is cached until the text or a macro changes. The service command is
 * shared by generated statements and key queries, so the order of those two matters.
 */
#include <vector>
#include <utility>

#include "framework/SysUtils.h"
#include "framework/db/Params.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace SQLDataDriverKv {
const wchar_t* const SNoSelectCursor = L"SelectCommand.Execute does not get DataSet";
const wchar_t* const SNoFreshRecord = L"There are no fresh record on server";
const wchar_t* const SNoWhereKeys = L"The statement for \"%s\" has no key fields: an update or delete without a where clause is refused";
const wchar_t* const SRowNotFound = L"Record not found or changed by another user";
// The entry of SpecParams that names the auto-increment field. It keeps the field out of generated
// inserts, marks it in the data structure and tells where a value read back belongs.
const wchar_t* const SAutoIncField = L"AUTO_INCREMENT_FIELD";

// The process-wide objects, made on first use and freed when the program ends.
struct TGlobals {
  std::unique_ptr<TServerSpecOperationsKv> DefaultOperations{new TServerSpecOperationsKv()};
  std::unique_ptr<TSQLDataDriverResolver> Resolver{new TSQLDataDriverResolver()};
  std::unique_ptr<TStringList> Registry;
  // Filled together with Registry, one factory for each registered name in the same order.
  std::vector<TServerSpecOperationsFactoryKv> Factories;
  std::vector<std::pair<TClass, TGetDesignDataBaseProcKv>> DesignDataBaseProcs;
  TGlobals();
};

TGlobals& Globals() {
  // A local static is built on the first call, so registrations made during the start of other
  // units do not depend on the order in which units are initialised.
  static TGlobals G;
  return G;
}

template <class T>
TServerSpecOperationsKv* Make() {
  return new T();
}

TGlobals::TGlobals() {
  Registry = std::make_unique<TStringList>();
  // Two server names that differ in case alone count as the same name when a class is registered.
  Registry->SetCaseSensitive(false);
}

void CommaItems(const String& Text, TStrings* List) {
  List->Clear();
  List->SetCommaText(Text);
}

// Runs Command and frees its cursor when the execution handed it over.
class TCursorHolder {
 public:
  TDataSet* Cursor = nullptr;
  // Set by the execution. True makes this holder the owner of the cursor; false leaves it to
  // whoever supplied it.
  bool FreeOnEof = false;
  ~TCursorHolder() {
    // Runs on every way out, so an exception between the execution and the last use of the cursor
    // does not leak it.
    if (FreeOnEof) delete Cursor;
  }
};
}  // namespace SQLDataDriverKv

// ---- Commands ----------------------------------------------------------------------------------------

PUBLISHED_DEF(TCustomSQLCommandKv) {
  PROP(CommandText);
  PROP(CommandType).Stored(&TCustomSQLCommandKv::IsCommandTypeStored);
}

TCustomSQLCommandKv::TCustomSQLCommandKv(TCustomSQLDataDriverKv* ADataDriver)
    : FCommandText(new TStringList()), FDataDriver(ADataDriver), FFinalCommandText(new TStringList()) {
  // The list reports its own edits, so changing a line through GetCommandText marks the final text
  // stale just as replacing the whole text does.
  FCommandText->SetOnChange({this, &TCustomSQLCommandKv::TextChanged});
}

TCustomSQLCommandKv::~TCustomSQLCommandKv() = default;

// Copies text and type; the command stays with its own driver and forms its own final text. A
// source of another class is ignored.
void TCustomSQLCommandKv::Assign(TPersistent* Source) {
  if (auto* C = dynamic_cast<TCustomSQLCommandKv*>(Source)) {
    FCommandText->Assign(C->FCommandText.get());
    FCommandType = C->FCommandType;
  }
}

TSQLCommandTypeKv TCustomSQLCommandKv::DefaultCommandType() {
  // A command without a driver counts as a select.
  return FDataDriver ? FDataDriver->DefaultCommandTypeFor(this) : cthSelectQuery;
}

void TCustomSQLCommandKv::TextChanged(TObject*) {
  if (FDataDriver) FDataDriver->CommandChanged(this);
  FFinalCommandTextObsolete = true;
}

TStrings* TCustomSQLCommandKv::GetFinalCommandText() {
  // The final text is formed on demand, so a series of edits costs one substitution at the next
  // use.
  if (FFinalCommandTextObsolete) FormFinalCommandText();
  return FFinalCommandText.get();
}

void TCustomSQLCommandKv::FormFinalCommandText() {
  String Text = FCommandText->GetText();
  if (FDataDriver) {
    // The replacements run one after another over the same text: filter, sort order, then the
    // named macros in their list order. A named macro that occurs inside the filter value is
    // therefore replaced too, and a later macro also works on the values of earlier ones. Without
    // a driver the text is taken as it is.
    TMacroVarsKv* M = FDataDriver->GetMacroVars();
    TSpecMacrosKv* S = M->GetSpecMacros();
    if (M->GetSpecMacrosUsages().Contains(smuUseFilterMacroKv))
      Text = TMacroVarsKv::SubstituteMacro(Text, S->GetFilterMacroName(), S->GetFilterMacroValue());
    if (M->GetSpecMacrosUsages().Contains(smuUseSortOrderMacroKv))
      Text = TMacroVarsKv::SubstituteMacro(Text, S->GetSortOrderMacroName(), S->GetSortOrderMacroValue());
    for (Integer I = 0; I < M->GetMacros()->GetCount(); ++I) {
      TStringVarKv* V = M->GetMacros()->GetItem(I);
      Text = TMacroVarsKv::SubstituteMacro(Text, V->GetName(), V->GetValue());
    }
  }
  FFinalCommandText->SetText(Text);
  FFinalCommandTextObsolete = false;
}

// Asks the driver's connection provider first and the resolver when the provider did not process
// the command. The result is passed through from whichever ran it; -1 means that there was no
// resolver to ask.
Integer TCustomSQLCommandKv::Execute(TDataSet*& Cursor, bool& FreeOnEof) {
  // Cleared first, so a caller does not take an old pointer for a result when nobody runs the
  // command.
  Cursor = nullptr;
  if (IConnectionProviderKv* P = FDataDriver ? FDataDriver->GetConnectionProvider() : nullptr) {
    bool Processed = false;
    Integer R = P->ExecuteCommand(FDataDriver, this, Cursor, FreeOnEof, Processed);
    if (Processed) return R;
  }
  if (TSQLDataDriverResolver* Res = GetSQLDataDriverResolver()) {
    bool Processed = false;
    return Res->ExecuteCommand(FDataDriver, this, Cursor, FreeOnEof, Processed);
  }
  return -1;
}

// ---- Macros --------------------------------------------------------------------------------------------

PUBLISHED_DEF(TSpecMacrosKv) {
  PROP(FilterMacroName).Stored(&TSpecMacrosKv::IsFilterMacroNameStored);
  PROP(SortOrderMacroName).Stored(&TSpecMacrosKv::IsSortOrderMacroNameStored);
}

PUBLISHED_DEF(TMacroVarsKv) {
  PROP(Macros);
  // This set contains neither of the two use flags, so with it the filter and sort order macros
  // are left unreplaced; it settles only the form their values would take.
  PROP(SpecMacrosUsages).Default(TSpecMacrosUsagesKv{smuFilterAsWhereClauseKv, smuSortOrderAsOrderByClauseKv});
  PROP(SpecMacros);
}

// The name is written to the stream only when it differs from the usual one.
bool TSpecMacrosKv::IsFilterMacroNameStored() const { return FFilterMacroName != L"%Filter%"; }

bool TSpecMacrosKv::IsSortOrderMacroNameStored() const { return FSortOrderMacroName != L"%SortOrder%"; }

// The names are copied but not the values, which belong to the filter and order currently applied
// to a driver.
void TSpecMacrosKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TSpecMacrosKv*>(Source)) {
    FFilterMacroName = S->FFilterMacroName;
    FSortOrderMacroName = S->FSortOrderMacroName;
  }
}

void TSpecMacrosKv::SetFilterMacroValue(const String& Value) {
  FFilterMacroValue = Value;
  // The value becomes part of the commands' final text, so they have to form it again.
  FMacroVars->MacrosChanged();
}

void TSpecMacrosKv::SetSortOrderMacroValue(const String& Value) {
  FSortOrderMacroValue = Value;
  FMacroVars->MacrosChanged();
}

TMacroVarsKv::TMacroVarsKv(TCustomSQLDataDriverKv* ADataDriver)
    : FDataDriver(ADataDriver), FMacros(new TStringVarsKv(this)), FSpecMacros(new TSpecMacrosKv(this)) {
  // Editing a macro in the collection takes the same path as the setters and makes the final texts
  // stale.
  FMacros->SetOnChange([this](TObject*) { MacrosChanged(); });
}

TMacroVarsKv::~TMacroVarsKv() = default;

void TMacroVarsKv::Assign(TPersistent* Source) {
  if (auto* M = dynamic_cast<TMacroVarsKv*>(Source)) {
    FSpecMacros->Assign(M->FSpecMacros.get());
    FSpecMacrosUsages = M->FSpecMacrosUsages;
    FMacros->Assign(M->FMacros.get());
    // Called once more at the end, because the special macro names and the usages are copied above
    // without a notice.
    MacrosChanged();
  }
}

void TMacroVarsKv::SetSpecMacrosUsages(TSpecMacrosUsagesKv Value) {
  FSpecMacrosUsages = Value;
  MacrosChanged();
}

void TMacroVarsKv::MacrosChanged() {
  if (FDataDriver) FDataDriver->MacroVarsChanged();
}

String TMacroVarsKv::SubstituteMacro(const String& Text, const String& MacroName, const String& MacroValue) {
  // An empty name would be found at every position without moving on, so the loop would not end.
  if (MacroName.empty()) return Text;
  String R;
  size_t From = 0;
  // One pass from left to right: "a %F% b %F%" with %F% replaced by x gives "a x b x". The search
  // goes on behind the macro in the source text, so a value that contains its own macro name is
  // not expanded again. Case has to match.
  for (size_t At; (At = Text.find(MacroName, From)) != String::npos; From = At + MacroName.size())
    R += Text.substr(From, At - From) + MacroValue;
  return R + Text.substr(From);
}

// ---- Dynamic SQL ------------------------------------------------------------------------------------------

PUBLISHED_DEF(TDynaSQLParamsKv) {
  PROP(UpdateTable);
  PROP_RW(UpdateFields, GetUpdateFieldsText, SetUpdateFields);
  PROP(KeyFields);
  PROP(SkipUnchangedFields).Default(false);
  PROP(Options).Default(TDynaSQLOptionsKv{});
}

// A source of another class goes to the inherited Assign. The driver pointer is not copied, so the
// parameters stay with their own driver.
void TDynaSQLParamsKv::Assign(TPersistent* Source) {
  auto* P = dynamic_cast<TDynaSQLParamsKv*>(Source);
  if (!P) {
    TPersistent::Assign(Source);
    return;
  }
  FKeyFields = P->FKeyFields;
  FUpdateFields = P->FUpdateFields;
  FUpdateTable = P->FUpdateTable;
  FSkipUnchangedFields = P->FSkipUnchangedFields;
  FOptions = P->FOptions;
  FUpdateFieldListSource = P->FUpdateFieldListSource;
}

void TDynaSQLParamsKv::GetUpdateFields(TStrings* List, TMemoryRecordKv* MemRec) {
  // With the list property as source, the names are taken as written and are not compared with the
  // record or the table.
  if (FUpdateFieldListSource == tflsListPropertyKv) {
    SQLDataDriverKv::CommaItems(FUpdateFields, List);
    return;
  }
  IConnectionProviderKv* P = FDataDriver ? FDataDriver->GetConnectionProvider() : nullptr;
  // Without a connection provider or a schema, List is left untouched, so the caller should pass
  // an empty one.
  if (!P) return;
  IConnectionSchemaKv* Schema = P->GetConnectionSchema();
  if (!Schema) return;
  TStringList Names, Keys;
  Names.SetCaseSensitive(false);
  Schema->GetTableFieldNames(FUpdateTable, &Names);
  SQLDataDriverKv::CommaItems(FKeyFields, &Keys);
  for (Integer I = 0; I < Keys.GetCount(); ++I)
    if (Integer K = Names.IndexOf(Keys[I]); K >= 0) Names.Delete(K);
  List->Clear();
  TMTDataStructKv* S = MemRec->GetDataStruct();
  for (Integer I = 0; I < S->GetCount(); ++I)
    if (Integer K = Names.IndexOf((*S)[I]->GetFieldName()); K >= 0) List->Add(Names[K]);
}

// ---- Server-specific operations ------------------------------------------------------------------------

void TServerSpecOperationsKv::GenerateWhereClause(const String& KeyFields, TStrings* Lines) {
  TStringList Keys;
  SQLDataDriverKv::CommaItems(KeyFields, &Keys);
  // Without keys no where line is added and the statement would apply to the whole table, so
  // callers have to check the keys first, as DoUpdateRecord does.
  if (Keys.GetCount() == 0) return;
  Lines->Add(L"where");
  for (Integer I = 0; I < Keys.GetCount(); ++I) {
    String Line = Format(L" %s = :OLD_%0:s", {Keys[I]});
    Lines->Add(I < Keys.GetCount() - 1 ? Line + L" and" : Line);
  }
}

void TServerSpecOperationsKv::GetChangedFields(TMemoryRecordKv* MemRec, TStrings* Fields, TStrings* Result) {
  Result->Clear();
  TMTDataStructKv* S = MemRec->GetDataStruct();
  for (Integer I = 0; I < Fields->GetCount(); ++I) {
    Integer F = S->FieldIndex((*Fields)[I]);
    // A name the record does not have is raised as an error, because leaving it out would silently
    // drop a column from the update.
    if (F < 0)
      throw Exception(L"Invalid field name \"" + (*Fields)[I] + L"\" in field list \"" + Fields->GetCommaText() + L"\"");
    // Compares the current value with the old one, so a field edited back to its former value does
    // not count as changed.
    if (!DBVarValuesEqual(MemRec->GetDataValue(F, dvvValueKv), MemRec->GetDataValue(F, dvvOldValueKv)))
      Result->Add((*Fields)[I]);
  }
}

// Writes the statement for the record's status into Command. An insert into T with key ID and
// fields NAME, CITY becomes "insert into T", "  (ID, NAME, CITY)", "values", "  (:ID, :NAME,
// :CITY)". A modified record with nothing to set leaves the text empty, which DoUpdateRecord takes
// as nothing to send.
void TServerSpecOperationsKv::GenerateDynaSQLCommand(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command) {
  TCustomSQLDataDriverKv* Driver = Command->GetDataDriver();
  TDynaSQLParamsKv* P = Driver->GetDynaSQLParams();
  Command->SetCommandType(cthUpdateQuery);
  TStringList UpdateFields, SetList, Keys;
  P->GetUpdateFields(&UpdateFields, MemRec);
  TUpdateStatus Status = MemRec->GetUpdateStatus();
  // The comparison with old values makes sense for a modified record alone; an insert needs its
  // full list of fields.
  if (Status == usModified && P->GetSkipUnchangedFields()) GetChangedFields(MemRec, &UpdateFields, &SetList);
  else SetList.Assign(&UpdateFields);
  SQLDataDriverKv::CommaItems(P->GetKeyFields(), &Keys);
  TStrings* Text = Command->GetCommandText();
  // Groups the line-by-line edits, so the change notice need not run for each half-built
  // statement.
  Text->BeginUpdate();
  Text->Clear();
  // Used once for the columns and once with ":" for the parameters. Both runs walk the same lists
  // with the same tests, which keeps each value in the place of its column.
  auto ColumnList = [&](const String& Prefix) {
    String Line = L"  (", Sep;
    auto Walk = [&](TStrings* List, bool KeyPass) {
      for (Integer I = 0; I < List->GetCount(); ++I) {
        const String& Name = (*List)[I];
        if (!Driver->IncludeFieldInDynaSQL(Status, Name)) continue;
        if (KeyPass) {
          // A key that is also among the fields to set is left to the second pass; naming a column
          // twice in an insert is an error.
          bool InSet = false;
          for (Integer J = 0; J < SetList.GetCount() && !InSet; ++J) InSet = SameText(SetList[J], Name);
          if (InSet) continue;
        }
        Line += Sep + Prefix + Name;
        // Long lists are broken after 70 characters. Sep is already a comma by then, so the next
        // line begins with it. The last name of a list does not cause a break.
        if (Line.size() > 70 && I < List->GetCount() - 1) {
          Text->Add(Line);
          Line = L"   ";
        }
        Sep = L", ";
      }
    };
    Walk(&Keys, true);
    Walk(&SetList, false);
    Text->Add(Line + L")");
  };
  if (Status == usInserted) {
    Text->Add(Format(L"insert into %s", {P->GetUpdateTable()}));
    ColumnList(L"");
    Text->Add(L"values");
    ColumnList(L":");
  } else if (Status == usModified && SetList.GetCount() > 0) {
    Text->Add(Format(L"update %s", {P->GetUpdateTable()}));
    Text->Add(L"set");
    for (Integer I = 0; I < SetList.GetCount(); ++I)
      Text->Add(Format(L" %s = :%0:s%1:s", {SetList[I], String(I < SetList.GetCount() - 1 ? L"," : L"")}));
    GenerateWhereClause(P->GetKeyFields(), Text);
  } else if (Status == usDeleted) {
    Text->Add(Format(L"delete from %s", {P->GetUpdateTable()}));
    GenerateWhereClause(P->GetKeyFields(), Text);
  }
  Text->EndUpdate();
}

Integer TServerSpecOperationsKv::UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                              TMemoryRecordKv* MemRec) {
  return SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
}

// Runs Text and returns the first field of the first row, or an empty Variant when there is no
// cursor, row or field. It overwrites the service command, which also carries generated
// statements, so it has to run before such a statement is generated or after it was executed.
Variant TServerSpecOperationsKv::ServiceValue(TCustomSQLDataDriverKv* Driver, const String& Text) {
  TCustomSQLCommandKv* C = Driver->GetServiceCommand();
  C->GetCommandText()->SetText(Text);
  C->SetCommandType(cthSelectQuery);
  if (TParams* P = C->GetParams()) {
    // Parameters left from an earlier generated statement do not belong to this query.
    P->Clear();
    C->SetParams(P);
  }
  SQLDataDriverKv::TCursorHolder H;
  Driver->ExecuteCommand(C, H.Cursor, H.FreeOnEof);
  if (!H.Cursor) return Variant();
  // An execution may hand the cursor over closed, and its rows and fields can be read only once it
  // is open.
  if (!H.Cursor->GetActive()) H.Cursor->Open();
  if (H.Cursor->IsEmpty() || H.Cursor->GetFields()->GetCount() == 0) return Variant();
  return H.Cursor->GetFields()->GetField(0)->GetAsVariant();
}

// FieldParam is an entry of SpecParams whose value is the field name: with SEQUENCE_FIELD=ID the
// value goes to ID. Nothing is written when the entry is empty, the query gave no value or the
// record has no such field.
void TServerSpecOperationsKv::WriteSpecField(TCustomSQLDataDriverKv* Driver, TMemoryRecordKv* MemRec,
                                             const String& FieldParam, const Variant& Value) {
  String Name = Driver->GetSpecParams()->GetValues(FieldParam);
  if (Name.empty() || Value.IsEmpty() || MemRec->GetDataStruct()->FieldIndex(Name) < 0) return;
  MemRec->SetDataValues(Name, dvvValueKv, Value);
}

Integer TOracleSpecOperationsKv::UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                              TMemoryRecordKv* MemRec) {
  // The key is taken from the sequence before the insert, as its next value.
  String Seq = SQLDataDriver->GetSpecParams()->GetValues(L"SEQUENCE");
  // Done before the inherited call, because that one fills the command's parameters from the
  // record and the insert has to carry the new key. Sequence S1 gives "SELECT S1.nextval FROM
  // dual", where dual supplies the single row.
  if (MemRec->GetUpdateStatus() == usInserted && !Seq.empty())
    WriteSpecField(SQLDataDriver, MemRec, L"SEQUENCE_FIELD",
                   ServiceValue(SQLDataDriver, Format(L"SELECT %s.nextval FROM dual", {Seq})));
  return TServerSpecOperationsKv::UpdateRecord(SQLDataDriver, MemTableData, MemRec);
}

void TMSSQLSpecOperationsKv::GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet*) {
  TCustomSQLDataDriverKv* D = Command->GetDataDriver();
  // The record still counts as inserted here, because ApplyUpdates merges it after the update has
  // returned. For other changes the server makes no new identity value.
  if (MemRec->GetUpdateStatus() != usInserted || D->GetSpecParams()->GetValues(SQLDataDriverKv::SAutoIncField).empty()) return;
  WriteSpecField(D, MemRec, SQLDataDriverKv::SAutoIncField, ServiceValue(D, L"SELECT @@IDENTITY"));
}

Integer TInterbaseSpecOperationsKv::UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                                 TMemoryRecordKv* MemRec) {
  String Gen = SQLDataDriver->GetSpecParams()->GetValues(L"GENERATOR");
  // The generator is advanced by 1 and its new value stored in the record before the insert is
  // built. Generator G1 gives "SELECT GEN_ID(G1, 1) FROM RDB$DATABASE", and that system table
  // supplies the single row.
  if (MemRec->GetUpdateStatus() == usInserted && !Gen.empty())
    WriteSpecField(SQLDataDriver, MemRec, L"GENERATOR_FIELD",
                   ServiceValue(SQLDataDriver, Format(L"SELECT GEN_ID(%s, %d) FROM RDB$DATABASE", {Gen, 1})));
  return TServerSpecOperationsKv::UpdateRecord(SQLDataDriver, MemTableData, MemRec);
}

void TInterbaseSpecOperationsKv::GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet*) {
  TCustomSQLDataDriverKv* D = Command->GetDataDriver();
  String Gen = D->GetSpecParams()->GetValues(L"GENERATOR");
  if (MemRec->GetUpdateStatus() != usInserted || Gen.empty()) return;
  String Name = D->GetSpecParams()->GetValues(L"GENERATOR_FIELD");
  if (MemRec->GetDataStruct()->FieldIndex(Name) < 0) return;
  WriteSpecField(D, MemRec, L"GENERATOR_FIELD",
                 ServiceValue(D, Format(L"SELECT GEN_ID(%s, %d) FROM RDB$DATABASE", {Gen, 0})));
}

void TInformixSpecOperationsKv::GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet*) {
  TCustomSQLDataDriverKv* D = Command->GetDataDriver();
  if (MemRec->GetUpdateStatus() != usInserted || D->GetSpecParams()->GetValues(SQLDataDriverKv::SAutoIncField).empty()) return;
  // DBINFO reports the last serial value of the session. The table and its condition serve to make
  // the select return one row.
  WriteSpecField(D, MemRec, SQLDataDriverKv::SAutoIncField,
                 ServiceValue(D, L"select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1"));
}

void RegisterSpecOperationsClass(TServerSpecOperationsFactoryKv Factory) {
  SQLDataDriverKv::TGlobals& G = SQLDataDriverKv::Globals();
  // A trial object is made just to learn the name of its server type, and is freed at the end of
  // the call.
  std::unique_ptr<TServerSpecOperationsKv> Probe(Factory());
  String Name = Probe->GetServerTypeName();
  // Tested before either list is changed, so a refused class leaves Registry and Factories as they
  // were.
  if (G.Registry->IndexOf(Name) >= 0)
    throw Exception(L"Server type w ith name: \"" + Name + L"\" is already registered");
  G.Registry->Add(Name);
  G.Factories.push_back(Factory);
}

TStringList* GetSpecOperationsRegistry() {
  SQLDataDriverKv::TGlobals& G = SQLDataDriverKv::Globals();
  // The eight known kinds are registered when a call finds no factories yet, and later calls
  // return the same list. The list belongs to the globals and must not be freed by the caller.
  if (G.Factories.empty()) {
    using SQLDataDriverKv::Make;
    for (TServerSpecOperationsFactoryKv F :
         {&Make<TServerSpecOperationsKv>, &Make<TOracleSpecOperationsKv>, &Make<TMSSQLSpecOperationsKv>,
          &Make<TInterbaseSpecOperationsKv>, &Make<TInformixSpecOperationsKv>, &Make<TDB2SpecOperationsKv>,
          &Make<TSybaseSpecOperationsKv>, &Make<TMSAccessSpecOperationsKv>})
      RegisterSpecOperationsClass(F);
  }
  return G.Registry.get();
}

// The object is shared by the whole process and stays with the globals; callers borrow it.
TServerSpecOperationsKv* GetDefaultServerSpecOperations() { return SQLDataDriverKv::Globals().DefaultOperations.get(); }

// ---- Resolver --------------------------------------------------------------------------------------------

TSQLDataDriverResolver* GetSQLDataDriverResolver() { return SQLDataDriverKv::Globals().Resolver.get(); }

// Ownership changes both ways: Value belongs to the globals from now on, and the caller has to
// free or put back the resolver it gets. Null may be passed; the drivers test for it before they
// use the resolver.
TSQLDataDriverResolver* SetSQLDataDriverResolver(TSQLDataDriverResolver* Value) {
  SQLDataDriverKv::TGlobals& G = SQLDataDriverKv::Globals();
  TSQLDataDriverResolver* Previous = G.Resolver.release();
  G.Resolver.reset(Value);
  return Previous;
}

Integer TSQLDataDriverResolver::ExecuteCommand(TCustomSQLDataDriverKv* SQLDataDriver, TCustomSQLCommandKv* Command,
                                               TDataSet*& Cursor, bool& FreeOnEof, bool& Processed) {
  if (FOnExecuteCommand) return FOnExecuteCommand(SQLDataDriver, Command, Cursor, FreeOnEof, Processed);
  // Without an event the resolver runs nothing and reports so; -1 is not a row count.
  Processed = false;
  return -1;
}

TServerSpecOperationsKv* TSQLDataDriverResolver::GetServerSpecOperations(bool& Processed) {
  if (FOnGetServerSpecOperations) {
    // Stays null when the event names no operations, so callers have to test the result.
    TServerSpecOperationsKv* Ops = nullptr;
    FOnGetServerSpecOperations(Processed, Ops);
    return Ops;
  }
  Processed = FServerSpecOperations != nullptr;
  return FServerSpecOperations;
}

void TSQLDataDriverResolver::UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                          TMemoryRecordKv* MemRec, bool& Processed) {
  if (FOnUpdateRecord) FOnUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
  // An event that leaves Processed false lets the default run as well, so it can prepare the
  // record without taking over the update.
  if (!Processed) DefaultUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
}

void TSQLDataDriverResolver::DefaultUpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                                 TMemoryRecordKv* MemRec, bool& Processed) {
  // Operations set on the resolver win over those of the driver and so apply to every driver that
  // gets here.
  TServerSpecOperationsKv* Ops = FServerSpecOperations ? FServerSpecOperations : SQLDataDriver->GetServerSpecOperations();
  // Both ways end in DoUpdateRecord unless the operations override it. Calling the driver's
  // DefaultUpdateRecord from here would come back to the resolver without end.
  if (Ops) Ops->UpdateRecord(SQLDataDriver, MemTableData, MemRec);
  else SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
  // Set even when no row was counted, because failure is reported by an exception.
  Processed = true;
}

void TSQLDataDriverResolver::GetBackUpdatedValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                                                  TCustomSQLCommandKv* Command, TDataSet* ResDataSet, bool& Processed) {
  // Unlike in UpdateRecord, the default does not follow the event; if the event leaves Processed
  // false, the driver goes on to its own operations.
  if (FOnGetBackUpdatedValues) FOnGetBackUpdatedValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
  else DefaultGetUpdatedServerValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
}

void TSQLDataDriverResolver::DefaultGetUpdatedServerValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                                                           TCustomSQLCommandKv* Command, TDataSet* ResDataSet,
                                                           bool& Processed) {
  TServerSpecOperationsKv* Ops = FServerSpecOperations ? FServerSpecOperations : SQLDataDriver->GetServerSpecOperations();
  // Processed keeps its value here, so the caller can still look for another way.
  if (!Ops) return;
  Ops->GetBackUpdatedValues(MemRec, Command, ResDataSet);
  Processed = true;
}

// ---- The driver --------------------------------------------------------------------------------------------

PUBLISHED_DEF(TCustomSQLDataDriverKv) {
  // Has to agree with the constructor, which turns off the base class's initial true; otherwise a
  // property left out of the stream would load with the wrong value.
  PROP_RW(ResolveToDataSet, GetResolveToDataSet, SetResolveToDataSet).Default(false);
  PROP(DeleteCommand);
  PROP(GetrecCommand);
  PROP(InsertCommand);
  PROP(SelectCommand);
  PROP(UpdateCommand);
  PROP(DynaSQLParams);
  PROP(MacroVars);
  EVENT(OnExecuteCommand);
  EVENT(OnGetBackUpdatedValues);
  PROP(SpecParams);
}

TCustomSQLDataDriverKv::TCustomSQLDataDriverKv(TComponent* AOwner) : TDataDriverKv(AOwner) {
  FSpecParams = std::make_unique<TStringList>();
  // Changes go to the server by commands, so writing to a provider dataset has to be asked for.
  SetResolveToDataSet(false);
  FDynaSQLParams = std::make_unique<TDynaSQLParamsKv>(this);
  FMacroVars = std::make_unique<TMacroVarsKv>(this);
}

void TCustomSQLDataDriverKv::MakeCommands() {
  // The flag goes up before the commands are made and is taken back if one fails. The catch also
  // drops those already made, so a later call does not meet a half-filled set.
  FCommandsMade = true;
  try {
    auto Make = [this](std::unique_ptr<TCustomSQLCommandKv>& C, TCustomSQLCommandKv* Made) {
      // Stored before its type is chosen, because DefaultCommandTypeFor recognises a command by
      // comparing it with the members. Asked earlier, it would take the select command for an
      // update.
      C.reset(Made);
      C->SetCommandType(DefaultCommandTypeFor(C.get()));
    };
    Make(FSelectCommand, CreateSelectCommand());
    Make(FUpdateCommand, CreateUpdateCommand());
    Make(FInsertCommand, CreateInsertCommand());
    Make(FDeleteCommand, CreateDeleteCommand());
    Make(FGetrecCommand, CreateGetrecCommand());
    FServiceCommand.reset(CreateCommand());  // its type stays cthSelectQuery
  } catch (...) {
    for (auto* C : {&FSelectCommand, &FUpdateCommand, &FInsertCommand, &FDeleteCommand, &FGetrecCommand, &FServiceCommand})
      C->reset();
    FCommandsMade = false;
    throw;
  }
}

TCustomSQLDataDriverKv::~TCustomSQLDataDriverKv() {
  // Removes the free notification, so the design data base does not keep a pointer to a destroyed
  // driver.
  SetDesignDataBase(nullptr);
  // The macros and the dynamic SQL settings point back to the driver, so they are released while
  // its commands still exist.
  FMacroVars.reset();
  FDynaSQLParams.reset();
}

TSQLCommandTypeKv TCustomSQLDataDriverKv::DefaultCommandTypeFor(TCustomSQLCommandKv* Command) {
  // A command that is neither the select nor the single-record one counts as an update, also one
  // that is not stored in its member yet.
  return Command == FSelectCommand.get() || Command == FGetrecCommand.get() ? cthSelectQuery : cthUpdateQuery;
}

void TCustomSQLDataDriverKv::CommandChanged(TCustomSQLCommandKv* Command) {
  CommandTextChanged(Command);
  // The columns of the table come from the select command, so the table is told about a change of
  // that one alone. A consumer of another class, or none, is passed over.
  if (Command == FSelectCommand.get())
    if (auto* T = dynamic_cast<TCustomMemTableKv*>(GetDataDriverConsumer())) T->DriverStructChanged();
}

void TCustomSQLDataDriverKv::MacroVarsChanged() {
  for (TCustomSQLCommandKv* C : {FDeleteCommand.get(), FGetrecCommand.get(), FInsertCommand.get(), FSelectCommand.get(),
                                 FUpdateCommand.get()})
    if (C) C->FinalCommandTextObsolete();
}

bool TCustomSQLDataDriverKv::IncludeFieldInDynaSQL(TUpdateStatus UpdateStatus, const String& FieldName) {
  // The server assigns this field on insert, so it is left out of both the columns and the values.
  // Updates and deletes are not affected.
  return !(UpdateStatus == usInserted && FieldName == FSpecParams->GetValues(SQLDataDriverKv::SAutoIncField));
}

Integer TCustomSQLDataDriverKv::ExecuteCommand(TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof) {
  if (FOnExecuteCommand) return FOnExecuteCommand(this, Command, Cursor, FreeOnEof);
  return DefaultExecuteCommand(Command, Cursor, FreeOnEof);
}

// Tries three ways in turn: the command itself when there is a data connection, the design data
// base in the designer, and then the resolver. A result of -1 means that no row count is known,
// and DoUpdateRecord does not take it for a missing row.
Integer TCustomSQLDataDriverKv::DefaultExecuteCommand(TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof) {
  if (HaveDataConnection()) return Command->Execute(Cursor, FreeOnEof);
  if (GetComponentState().Contains(csDesigning) && ForceGetNewDesignDataBase())
    if (auto* D = dynamic_cast<IDesignDataBaseKv*>(GetDesignDataBase())) {
      D->ExecuteDesignCommand(Command, Cursor, FreeOnEof);
      return -1;
    }
  // The resolver is asked once per execution: the command's own Execute would only ask it again.
  Cursor = nullptr;
  if (TSQLDataDriverResolver* R = GetSQLDataDriverResolver()) {
    bool Processed = false;
    return R->ExecuteCommand(this, Command, Cursor, FreeOnEof, Processed);
  }
  return -1;
}

bool TCustomSQLDataDriverKv::FilterTextSupported() {
  return FMacroVars->GetSpecMacrosUsages().Contains(smuUseFilterMacroKv);
}

bool TCustomSQLDataDriverKv::OrderByTextSupported() {
  return FMacroVars->GetSpecMacrosUsages().Contains(smuUseSortOrderMacroKv);
}

void TCustomSQLDataDriverKv::ApplyFilterText(const String& FilterText) {
  TSpecMacrosUsagesKv U = FMacroVars->GetSpecMacrosUsages();
  TSpecMacrosKv* S = FMacroVars->GetSpecMacros();
  // An empty filter removes the clause altogether; a lone WHERE would not be valid SQL. For the
  // filter A = 1 the value is "WHERE A = 1".
  if (FilterText.empty()) S->SetFilterMacroValue(String());
  else if (U.Contains(smuFilterAsWhereClauseKv)) S->SetFilterMacroValue(L"WHERE " + FilterText);
  else if (U.Contains(smuFilterWithANDPrecedingKv)) S->SetFilterMacroValue(L"AND (" + FilterText + L")");
}

void TCustomSQLDataDriverKv::ApplyOrderByText(const String& OrderByText) {
  TSpecMacrosUsagesKv U = FMacroVars->GetSpecMacrosUsages();
  TSpecMacrosKv* S = FMacroVars->GetSpecMacros();
  if (OrderByText.empty()) S->SetSortOrderMacroValue(String());
  else if (U.Contains(smuSortOrderAsOrderByClauseKv)) S->SetSortOrderMacroValue(L"ORDER BY " + OrderByText);
  else if (U.Contains(smuSortOrderWithCommaPrecedingKv)) S->SetSortOrderMacroValue(L", " + OrderByText);
}

void TCustomSQLDataDriverKv::GenerateDynamicSQLCommand(TMemoryRecordKv* MemRecord, TCustomSQLCommandKv* Command) {
  // The driver's own operations come first, then the resolver's, then the shared default, so some
  // generator is found even when nothing is configured.
  TServerSpecOperationsKv* Ops = GetServerSpecOperations();
  if (!Ops && GetSQLDataDriverResolver()) Ops = GetSQLDataDriverResolver()->GetServerSpecOperations();
  if (!Ops) Ops = GetDefaultServerSpecOperations();
  Ops->GenerateDynaSQLCommand(MemRecord, Command);
}

Integer TCustomSQLDataDriverKv::DoUpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec) {
  using namespace SQLDataDriverKv;
  // With ResolveToDataSet on, the change is written to the provider dataset by the base class and
  // no command runs.
  if (GetResolveToDataSet()) return TDataDriverKv::DefaultUpdateRecord(MemTableData, MemRec);
  TUpdateStatus Status = MemRec->GetUpdateStatus();
  TDynaSQLOptionsKv O = FDynaSQLParams->GetOptions();
  TCustomSQLCommandKv* Command = nullptr;
  // Each kind of change has its own option, so inserts can be generated while updates use the
  // command written by hand.
  if ((Status == usModified && O.Contains(dsoDynamicSQLUpdateKv)) ||
      (Status == usInserted && O.Contains(dsoDynamicSQLInsertKv)) ||
      (Status == usDeleted && O.Contains(dsoDynamicSQLDeleteKv))) {
    // An update or delete without a where clause would write every row of the table.
    if (Status != usInserted) {
      TStringList Keys;
      CommaItems(FDynaSQLParams->GetKeyFields(), &Keys);
      // Tested before anything is generated, because GenerateWhereClause adds nothing for an empty
      // key list. An insert needs no key.
      if (Keys.GetCount() == 0) DatabaseErrorFmt(SNoWhereKeys, {FDynaSQLParams->GetUpdateTable()}, this);
    }
    GenerateDynamicSQLCommand(MemRec, GetServiceCommand());
    // The generated text is empty when a modified record has no field to set; Command stays null
    // then and nothing is sent.
    if (!Trim(GetServiceCommand()->GetCommandText()->GetText()).empty()) Command = GetServiceCommand();
  } else if (Status == usModified) Command = GetUpdateCommand();
  else if (Status == usInserted) Command = GetInsertCommand();
  else if (Status == usDeleted) Command = GetDeleteCommand();
  if (!Command) return 0;
  // Parameters are filled once the statement is final, and after the operations had their chance
  // to put a new key into the record.
  Command->RefreshParams(MemRec, dvvValueKv);
  TCursorHolder H;
  Integer R = ExecuteCommand(Command, H.Cursor, H.FreeOnEof);
  // No row changed by an update or delete: someone else changed or removed it.
  if (R == 0 && Status != usInserted) DatabaseError(SRowNotFound, this);
  // Has to come after the execution: the values do not exist before, and fetching them may
  // overwrite the service command that Command points to. The cursor is still held here, in case
  // the statement itself returned values.
  GetBackUpdatedValues(MemRec, Command, H.Cursor);
  return R;
}

// Returns 0 when the provider or the resolver did the work, so the result is not a reliable row
// count. The last two steps serve a driver without a resolver, or one whose resolver left the
// change unprocessed. The operations lead on to DoUpdateRecord and not back here, which would
// recurse.
Integer TCustomSQLDataDriverKv::DefaultUpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec) {
  bool Processed = false;
  if (IConnectionProviderKv* P = GetConnectionProvider()) {
    P->UpdateRecord(this, MemTableData, MemRec, Processed);
    if (Processed) return 0;
  }
  if (TSQLDataDriverResolver* R = GetSQLDataDriverResolver()) {
    R->UpdateRecord(this, MemTableData, MemRec, Processed);
    if (Processed) return 0;
  }
  if (TServerSpecOperationsKv* Ops = GetServerSpecOperations()) return Ops->UpdateRecord(this, MemTableData, MemRec);
  return DoUpdateRecord(MemTableData, MemRec);
}

void TCustomSQLDataDriverKv::GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command,
                                                  TDataSet* ResDataSet) {
  if (FOnGetBackUpdatedValues) FOnGetBackUpdatedValues(this, MemRec, Command, ResDataSet);
  else DefaultGetUpdatedServerValues(MemRec, Command, ResDataSet);
}

void TCustomSQLDataDriverKv::DefaultGetUpdatedServerValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command,
                                                           TDataSet* ResDataSet) {
  // One flag runs through the whole chain: the provider, the resolver and then the driver's own
  // operations are asked until one sets it, so a value is not fetched twice.
  bool Processed = false;
  if (IConnectionProviderKv* P = GetConnectionProvider()) P->GetBackUpdatedValues(this, MemRec, Command, ResDataSet, Processed);
  if (!Processed)
    if (TSQLDataDriverResolver* R = GetSQLDataDriverResolver())
      R->GetBackUpdatedValues(this, MemRec, Command, ResDataSet, Processed);
  if (TServerSpecOperationsKv* Ops = Processed ? nullptr : GetServerSpecOperations())
    Ops->GetBackUpdatedValues(MemRec, Command, ResDataSet);
}

void TCustomSQLDataDriverKv::DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof) {
  // A provider dataset takes precedence over the select command. With the command, FreeOnEof is
  // set by the execution and decides whether the base class deletes the cursor at the end.
  if (GetProviderDataSet()) TDataDriverKv::DefaultProduceDataReader(DataSet, FreeOnEof);
  else ExecuteCommand(GetSelectCommand(), DataSet, FreeOnEof);
}

void TCustomSQLDataDriverKv::DefaultBuildDataStruct(TMTDataStructKv* DataStruct) {
  // An existing reader or provider already shows the columns, which saves running the select a
  // second time.
  if (GetReaderDataSet() || GetProviderDataSet()) {
    TDataDriverKv::DefaultBuildDataStruct(DataStruct);
    return;
  }
  SQLDataDriverKv::TCursorHolder H;
  ExecuteCommand(GetSelectCommand(), H.Cursor, H.FreeOnEof);
  // A command that returns no dataset has no columns to build from, so this is an error and not an
  // empty structure.
  if (!H.Cursor) throw Exception(SQLDataDriverKv::SNoSelectCursor);
  H.Cursor->Open();
  // The fields are copied while the cursor is open, because fields made on opening go away on
  // closing.
  DataStruct->BuildStructFromFields(H.Cursor->GetFields());
  AdjustDataStruct(H.Cursor->GetFields(), DataStruct);
  H.Cursor->Close();
}

void TCustomSQLDataDriverKv::AdjustDataStruct(TFields*, TMTDataStructKv* DataStruct) {
  String Name = FSpecParams->GetValues(SQLDataDriverKv::SAutoIncField);
  if (Name.empty()) return;
  // The flag exists on numeric fields alone; a name that is missing or belongs to another field
  // type is ignored.
  if (auto* F = dynamic_cast<TMTNumericDataFieldKv*>(DataStruct->FindField(Name))) F->SetAutoIncrement(true);
}

void TCustomSQLDataDriverKv::DefaultRefreshRecord(TMemoryRecordKv* MemRecord) {
  if (GetResolveToDataSet()) {
    TDataDriverKv::DefaultRefreshRecord(MemRecord);
    return;
  }
  // The row is looked up by the oldest values, which are what the server still holds while the
  // record has pending edits.
  GetGetrecCommand()->RefreshParams(MemRecord, dvvOldestValue);
  SQLDataDriverKv::TCursorHolder H;
  ExecuteCommand(GetGetrecCommand(), H.Cursor, H.FreeOnEof);
  if (H.Cursor && !H.Cursor->GetActive()) H.Cursor->Open();
  // No cursor and an empty one are treated alike: the row is gone, and the record is left
  // unchanged because it is not in edit yet. The holder still frees the cursor.
  if (!H.Cursor || H.Cursor->IsEmpty()) throw Exception(SQLDataDriverKv::SNoFreshRecord);
  TMTDataStructKv* S = MemRecord->GetDataStruct();
  MemRecord->EditForRefresh();
  try {
    for (Integer I = 0; I < S->GetCount(); ++I)
      AssignFieldValue(S->GetMemTableData(), MemRecord, I, dvvValueKv, H.Cursor);
  } catch (...) {
    // Ends the edit also on failure, so the record does not stay in edit; fields assigned before
    // the error keep their new values.
    MemRecord->Post();
    throw;
  }
  MemRecord->Post();
}

void TCustomSQLDataDriverKv::SetReaderParamsFromCursor(TDataSet* DataSet) {
  if (GetProviderDataSet()) {
    TDataDriverKv::SetReaderParamsFromCursor(DataSet);
    return;
  }
  TParams* P = GetSelectCommand()->GetParams();
  // Assigns bound parameters too, unlike the provider path, so a value set by hand is replaced by
  // the master's field.
  if (P && P->GetCount() > 0) AssignParamsFromCursor(P, DataSet, true);
  GetSelectCommand()->SetParams(P);
}

bool TCustomSQLDataDriverKv::RefreshReaderParamsFromCursor(TDataSet* DataSet) {
  if (GetProviderDataSet()) return TDataDriverKv::RefreshReaderParamsFromCursor(DataSet);
  // Compares with the select command's parameters, the same ones that SetReaderParamsFromCursor
  // assigns.
  return ParamsDifferFromCursor(GetSelectCommand()->GetParams(), DataSet);
}

bool TCustomSQLDataDriverKv::ConnectionIsPostponed() {
  IConnectionProviderKv* P = GetConnectionProvider();
  // Without a connection provider nothing is postponed.
  return P && P->IsConnectionPostponed();
}

void TCustomSQLDataDriverKv::AddPostponedActivationDataSet(TDataSet* ADataSet) {
  if (IConnectionProviderKv* P = GetConnectionProvider()) P->AddPostponedActivationDataSet(ADataSet);
}

TCustomSQLDataDriverKv* TCustomSQLDataDriverKv::CreateDesignCopy() {
  // The copy has no owner, so the caller has to free it.
  auto* Copy = new TCustomSQLDataDriverKv(nullptr);
  Copy->AssignFromDesignDriver(this);
  return Copy;
}

// Copies the commands, the special parameters, the dynamic SQL settings and the macros. Events,
// datasets and the design data base are not taken over. Assigning the select text counts as a
// change, so a connected table is told about it.
void TCustomSQLDataDriverKv::AssignFromDesignDriver(TCustomSQLDataDriverKv* D) {
  GetSelectCommand()->Assign(D->GetSelectCommand());
  GetUpdateCommand()->Assign(D->GetUpdateCommand());
  GetInsertCommand()->Assign(D->GetInsertCommand());
  GetDeleteCommand()->Assign(D->GetDeleteCommand());
  GetGetrecCommand()->Assign(D->GetGetrecCommand());
  FSpecParams->Assign(D->FSpecParams.get());
  FDynaSQLParams->Assign(D->FDynaSQLParams.get());
  FMacroVars->Assign(D->FMacroVars.get());
}

// ---- The design data base ------------------------------------------------------------------------------

void RegisterGetDesignDataBaseProc(TClass DataDriverClass, TGetDesignDataBaseProcKv Proc) {
  SQLDataDriverKv::Globals().DesignDataBaseProcs.emplace_back(DataDriverClass, Proc);
}

void UnregisterGetDesignDataBaseProc(TClass DataDriverClass, TGetDesignDataBaseProcKv Proc) {
  auto& L = SQLDataDriverKv::Globals().DesignDataBaseProcs;
  // Removes every entry equal to this pair, so a procedure registered twice is gone after one
  // call.
  std::erase(L, std::make_pair(DataDriverClass, Proc));
}

TComponent* TCustomSQLDataDriverKv::ForceGetNewDesignDataBase() {
  TGetDesignDataBaseProcKv Best = nullptr;
  Integer BestSteps = -1;
  // Picks the procedure registered for the nearest ancestor. If one is registered for the driver's
  // own class and one for its parent, the distances are 0 and 1 and the first is taken. At equal
  // distance the earlier registration stays, because a later one has to be strictly nearer.
  for (const auto& [Class, Proc] : SQLDataDriverKv::Globals().DesignDataBaseProcs) {
    Integer Steps = 0;
    TClass C = ClassType();
    while (C && C != Class) C = C->ClassParent(), ++Steps;
    if (C && (BestSteps < 0 || Steps < BestSteps)) Best = Proc, BestSteps = Steps;
  }
  if (!Best) return nullptr;
  // The procedure returns nothing that is used here; it has to store its result through
  // SetDesignDataBase, and the member is read back afterwards.
  Best(this);
  return FDesignDataBase;
}

TComponent* TCustomSQLDataDriverKv::GetDesignDataBase() {
  // A connection provider answers for its drivers, so the driver's own design data base counts
  // only when there is none.
  if (IConnectionProviderKv* P = GetConnectionProvider()) return P->GetDesignDataBase();
  return FDesignDataBase;
}

void TCustomSQLDataDriverKv::SetDesignDataBase(TComponent* Value) {
  if (Value == FDesignDataBase) return;
  // The notification follows the pointer: it is dropped for the old component and asked for on the
  // new one, so Notification can clear the member when that component is destroyed.
  if (FDesignDataBase) FDesignDataBase->RemoveFreeNotification(this);
  FDesignDataBase = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomSQLDataDriverKv::Notification(TComponent* AComponent, TOperation Operation) {
  TDataDriverKv::Notification(AComponent, Operation);
  // The component is already being destroyed, so the pointer is just cleared.
  if (Operation == opRemove && AComponent == FDesignDataBase) FDesignDataBase = nullptr;
}
