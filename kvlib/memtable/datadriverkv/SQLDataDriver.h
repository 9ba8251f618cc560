/*
 * Turns the reading and updating of a memory table into SQL commands and passes each to an event,
 * a resolver or a connection provider that can run it. The driver owns its command objects, makes
 * them on first use and shares one set of macros among them. A command keeps the text the program
 * wrote beside a final text with the macros replaced, and a flag tells when the final one is out
 * of date. The server-specific classes fit in around an update: they can build the statement,
 * fetch a key beforehand or read values back afterwards. One exchangeable resolver serves as a
 * hook outside the individual drivers, and its calls report through Processed whether they dealt
 * with the request.
 */
#pragma once
// The SQL data driver of DataDriverKv: commands with macros, the connection provider and resolver
// that execute them, and the server-specific operations that generate statements and read back
// values the server made. This class executes no SQL itself.

#include <memory>

#include "framework/Classes.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/memtable/DataDriverKv.h"

// The driver holds commands and operations objects by pointer, while those take the driver as an
// argument, so the three names have to be known before any of the classes is complete.
class TCustomSQLDataDriverKv;
class TCustomSQLCommandKv;
class TServerSpecOperationsKv;

// A command's type field starts as cthSelectQuery; see IsCommandTypeStored for how a differing
// type is noticed.
DECLARE_ENUM(TSQLCommandTypeKv, cthSelectQuery, cthUpdateQuery, cthTable, cthStoredProc)
DECLARE_ENUM(TSpecMacrosUsageKv, smuUseFilterMacroKv, smuFilterAsWhereClauseKv, smuFilterWithANDPrecedingKv,
             smuUseSortOrderMacroKv, smuSortOrderAsOrderByClauseKv, smuSortOrderWithCommaPrecedingKv)
using TSpecMacrosUsagesKv = Set<TSpecMacrosUsageKv, 8>;
// One option for each kind of statement, so dynamic generation can be chosen for updates, say,
// while inserts keep a written text. The set in TDynaSQLParamsKv starts empty.
DECLARE_ENUM(TDynaSQLOptionKv, dsoDynamicSQLInsertKv, dsoDynamicSQLUpdateKv, dsoDynamicSQLDeleteKv)
using TDynaSQLOptionsKv = Set<TDynaSQLOptionKv, 8>;
// Tells which source supplies the update field names; TDynaSQLParamsKv starts with
// tflsListPropertyKv, the list the program writes itself.
DECLARE_ENUM(TTableFieldListSourceKv, tflsListPropertyKv, tflsDataBaseSchemaKv)

// The field names of a table as the server's schema has them.
class IConnectionSchemaKv : public virtual IInterface {
 public:
  // The names come back through List, which the caller creates and passes in; there is no return
  // value that could report a table without fields or a name not found.
  virtual void GetTableFieldNames(const String& TableName, TStrings* List) = 0;
};

// What a driver for a concrete data access library supplies.
class IConnectionProviderKv : public virtual IInterface {
 public:
  // Cursor, FreeOnEof and Processed are references that carry results back beside the Integer.
  // Processed is how a provider tells that it took the command, so an implementation has to set it
  // deliberately and not leave it to whatever the caller passed.
  virtual Integer ExecuteCommand(TCustomSQLDataDriverKv* SQLDataDriver, TCustomSQLCommandKv* Command, TDataSet*& Cursor,
                                 bool& FreeOnEof, bool& Processed) = 0;
  // The three parameter methods have empty bodies, unlike the rest of the interface, so a provider
  // for a library without parameters can leave them out.
  virtual void GetParams(TCustomSQLCommandKv*) {}
  virtual void SetParams(TCustomSQLCommandKv*) {}
  virtual void RefreshParams(TCustomSQLCommandKv*, TMemoryRecordKv*, TDataValueVersionKv) {}
  // Has no return value: Processed is the sole sign to the caller that the record was dealt with
  // here.
  virtual void UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec,
                            bool& Processed) = 0;
  virtual void GetBackUpdatedValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                                    TCustomSQLCommandKv* Command, TDataSet* ResDataSet, bool& Processed) = 0;
  // Works together with IsConnectionPostponed: while the connection is put off, a data set can be
  // handed over here to be activated later. A provider that answers true there needs to keep these
  // data sets.
  virtual void AddPostponedActivationDataSet(TDataSet* ADataSet) = 0;
  virtual bool IsConnectionPostponed() = 0;
  virtual TComponent* GetDesignDataBase() = 0;
  virtual IConnectionSchemaKv* GetConnectionSchema() = 0;
};

// The data base a driver reaches while its form is designed: runs a command for the designer.
class IDesignDataBaseKv : public virtual IInterface {
 public:
  // Takes no driver, as the command knows its own, and has no Processed, so an implementation
  // can't hand the command on to another executor; it has to run it or fail.
  virtual Integer ExecuteDesignCommand(TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof) = 0;
};

// ---- Commands ----------------------------------------------------------------------------------------

class TCustomSQLCommandKv : public TPersistent {
  DECLARE_CLASS(TCustomSQLCommandKv, TPersistent)
 public:
  // The command keeps a plain pointer to the driver. Normally the driver owns the command through
  // a unique_ptr, so the driver outlives it; a command made separately must not be used after its
  // driver is gone.
  explicit TCustomSQLCommandKv(TCustomSQLDataDriverKv* ADataDriver);
  ~TCustomSQLCommandKv() override;
  // The driver's command setters come through here. They copy into the existing object and don't
  // swap it, so pointers obtained earlier from GetSelectCommand and its like stay valid.
  void Assign(TPersistent* Source) override;

  virtual TSQLCommandTypeKv DefaultCommandType();
  // A statement that yields no rows can leave Cursor null, so callers test it before reading.
  // FreeOnEof comes back with the cursor and tells whether it is to be freed once read to its end.
  virtual Integer Execute(TDataSet*& Cursor, bool& FreeOnEof);
  // This class has no parameters: GetParams answers null, which callers must test for, and the
  // methods after it do nothing. A descendant with parameters should override them as a group, so
  // that reading, setting, rebuilding and refreshing agree.
  virtual TParams* GetParams() { return nullptr; }
  virtual void SetParams(TParams*) {}
  virtual void RebuildParams() {}
  // Fills the command's parameters from a version of the record's values (OLD_ ones from the old).
  virtual void RefreshParams(TMemoryRecordKv*, TDataValueVersionKv) {}
  // Virtual so that a descendant can build the executed text in its own way. The source text has
  // to stay untouched here, since later macro values are put into that same source again.
  virtual void FormFinalCommandText();
  // Only raises the flag and builds nothing, so changing several macros in a row costs no text
  // work at this point.
  void FinalCommandTextObsolete() { FFinalCommandTextObsolete = true; }

  TStrings* GetCommandText() const { return FCommandText.get(); }
  // Copies the lines, so the caller still owns Value and later edits to it don't reach the
  // command. The list object itself stays the same.
  void SetCommandText(TStrings* Value) { FCommandText->Assign(Value); }
  TSQLCommandTypeKv GetCommandType() const { return FCommandType; }
  void SetCommandType(TSQLCommandTypeKv Value) { FCommandType = Value; }
  // Lets the streaming of properties skip a type equal to the default. Where DefaultCommandType
  // answers cthSelectQuery, a command of that type gives false and isn't written, while
  // cthStoredProc gives true and is.
  bool IsCommandTypeStored() { return FCommandType != DefaultCommandType(); }
  TCustomSQLDataDriverKv* GetDataDriver() const { return FDataDriver; }
  TStrings* GetFinalCommandText();
  // The same fixed name for every command of this class; it doesn't tell the driver's select
  // command from its delete command.
  String GetNamePath() override { return L"SQLCommand"; }
  PUBLISHED_DECL(TCustomSQLCommandKv);

 protected:
  virtual void TextChanged(TObject* Sender);

 private:
  // The source text, with the macro names still in it. It must never be overwritten by the
  // substituted text, or a later change of a macro value would find no name left to replace.
  std::unique_ptr<TStringList> FCommandText;
  TSQLCommandTypeKv FCommandType = cthSelectQuery;
  // Has no initial value here, so the constructor must set it.
  TCustomSQLDataDriverKv* FDataDriver;
  std::unique_ptr<TStringList> FFinalCommandText;
  // Starts true because no final text has been built yet; starting false would present the empty
  // list as up to date.
  bool FFinalCommandTextObsolete = true;
};

// ---- Macros --------------------------------------------------------------------------------------------

class TMacroVarsKv;

// Holds the names and current values of the two special macros, one for the filter and one for the
// sort order. They are kept apart from the named list in TMacroVarsKv because their values can
// also need a clause word or a joining word, as chosen by the usage flags there.
class TSpecMacrosKv : public TPersistent {
  DECLARE_CLASS(TSpecMacrosKv, TPersistent)
 public:
  explicit TSpecMacrosKv(TMacroVarsKv* AMacroVars) : FMacroVars(AMacroVars) {}
  void Assign(TPersistent* Source) override;
  const String& GetFilterMacroName() const { return FFilterMacroName; }
  void SetFilterMacroName(const String& Value) { FFilterMacroName = Value; }
  const String& GetSortOrderMacroName() const { return FSortOrderMacroName; }
  void SetSortOrderMacroName(const String& Value) { FSortOrderMacroName = Value; }
  const String& GetFilterMacroValue() const { return FFilterMacroValue; }
  void SetFilterMacroValue(const String& Value);
  const String& GetSortOrderMacroValue() const { return FSortOrderMacroValue; }
  void SetSortOrderMacroValue(const String& Value);
  bool IsFilterMacroNameStored() const;
  bool IsSortOrderMacroNameStored() const;
  PUBLISHED_DECL(TSpecMacrosKv);

 private:
  // The whole text including the percent signs is the name. As SubstituteMacro matches by case, a
  // command text with %filter% would not match this default, while %Filter% does.
  String FFilterMacroName = L"%Filter%";
  String FSortOrderMacroName = L"%SortOrder%";
  String FSortOrderMacroValue;
  String FFilterMacroValue;
  // Plain pointer back to the owner, which holds this object in a unique_ptr and so lives longer.
  TMacroVarsKv* FMacroVars;
};

// Groups the driver's freely named macros with the two special ones. It belongs to one driver, so
// a value set here concerns all commands of that driver and not a single command.
class TMacroVarsKv : public TPersistent {
  DECLARE_CLASS(TMacroVarsKv, TPersistent)
 public:
  explicit TMacroVarsKv(TCustomSQLDataDriverKv* ADataDriver);
  ~TMacroVarsKv() override;
  void Assign(TPersistent* Source) override;
  virtual void MacrosChanged();
  // Every occurrence of MacroName (case-sensitive) replaced once by MacroValue.
  static String SubstituteMacro(const String& Text, const String& MacroName, const String& MacroValue);
  // Leave the list as it is: macros are named by the program, not found in the texts.
  void ScanStrForMacros(const String&, TStringList*&) {}
  void ScanAllForMacros(TStringList*&) {}

  TCustomSQLDataDriverKv* GetDataDriver() const { return FDataDriver; }
  TStringVarsKv* GetMacros() const { return FMacros.get(); }
  // Copies the variables into the driver's own list; Value stays with the caller and may be freed
  // afterwards.
  void SetMacros(TStringVarsKv* Value) { FMacros->Assign(Value); }
  TSpecMacrosUsagesKv GetSpecMacrosUsages() const { return FSpecMacrosUsages; }
  void SetSpecMacrosUsages(TSpecMacrosUsagesKv Value);
  TSpecMacrosKv* GetSpecMacros() const { return FSpecMacros.get(); }
  void SetSpecMacros(TSpecMacrosKv* Value) { FSpecMacros->Assign(Value); }
  PUBLISHED_DECL(TMacroVarsKv);

 private:
  TCustomSQLDataDriverKv* FDataDriver;
  std::unique_ptr<TStringVarsKv> FMacros;
  // Two flags choose the form, a where clause and an order-by clause, but smuUseFilterMacroKv and
  // smuUseSortOrderMacroKv are absent. The special macros are therefore not switched on in a new
  // driver; the program adds those flags and the form is already chosen.
  TSpecMacrosUsagesKv FSpecMacrosUsages{smuFilterAsWhereClauseKv, smuSortOrderAsOrderByClauseKv};
  std::unique_ptr<TSpecMacrosKv> FSpecMacros;
};

// ---- Dynamic SQL ------------------------------------------------------------------------------------------

class TDynaSQLParamsKv : public TPersistent {
  DECLARE_CLASS(TDynaSQLParamsKv, TPersistent)
 public:
  // Stores the driver pointer only. It doesn't use the driver here, so the object can be made
  // while the driver is still being constructed.
  explicit TDynaSQLParamsKv(TCustomSQLDataDriverKv* ADataDriver) : FDataDriver(ADataDriver) {}
  void Assign(TPersistent* Source) override;
  // Fills the caller's List with field names for one record. Don't confuse it with the overload
  // without arguments, which merely returns the stored text and knows nothing of a record.
  void GetUpdateFields(TStrings* List, TMemoryRecordKv* MemRec);

  TCustomSQLDataDriverKv* GetDataDriver() const { return FDataDriver; }
  const String& GetUpdateTable() const { return FUpdateTable; }
  void SetUpdateTable(const String& Value) { FUpdateTable = Value; }
  const String& GetUpdateFields() const { return FUpdateFields; }
  // Gives the same value as GetUpdateFields() under a name that has no overloads, so a pointer to
  // the method can be taken without a cast.
  const String& GetUpdateFieldsText() const { return FUpdateFields; }  // the property's reader
  void SetUpdateFields(const String& Value) { FUpdateFields = Value; }
  const String& GetKeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& Value) { FKeyFields = Value; }
  bool GetSkipUnchangedFields() const { return FSkipUnchangedFields; }
  void SetSkipUnchangedFields(bool Value) { FSkipUnchangedFields = Value; }
  TDynaSQLOptionsKv GetOptions() const { return FOptions; }
  void SetOptions(TDynaSQLOptionsKv Value) { FOptions = Value; }
  TTableFieldListSourceKv GetUpdateFieldListSource() const { return FUpdateFieldListSource; }
  void SetUpdateFieldListSource(TTableFieldListSourceKv Value) { FUpdateFieldListSource = Value; }
  PUBLISHED_DECL(TDynaSQLParamsKv);

 private:
  TCustomSQLDataDriverKv* FDataDriver;
  String FUpdateTable;
  String FUpdateFields;
  String FKeyFields;
  bool FSkipUnchangedFields = false;
  TDynaSQLOptionsKv FOptions;
  TTableFieldListSourceKv FUpdateFieldListSource = tflsListPropertyKv;
};

// ---- Server-specific operations ------------------------------------------------------------------------

class TServerSpecOperationsKv : public TObject {
  DECLARE_CLASS(TServerSpecOperationsKv, TObject)
 public:
  TServerSpecOperationsKv() = default;
  // KeyFields is a single string, in the form in which TDynaSQLParamsKv keeps its key fields, and
  // the clause is delivered through Lines, which belongs to the caller.
  virtual void GenerateWhereClause(const String& KeyFields, TStrings* Lines);
  // Fields is the list of candidates and Result receives the ones picked for this record. They are
  // separate lists, so the candidates can be used again for the next record.
  virtual void GetChangedFields(TMemoryRecordKv* MemRec, TStrings* Fields, TStrings* Result);
  // This is the key of the registry, compared without regard to letter case. Each class to be
  // registered needs a name of its own: after "Oracle", a class answering "ORACLE" would be
  // refused.
  virtual String GetServerTypeName() const { return L"AnsiServer"; }
  // Overridden where something has to happen before the statement runs, such as getting a key; an
  // override still has to see that the record is written.
  virtual Integer UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                               TMemoryRecordKv* MemRec);
  // Empty here, so a server class without an override brings nothing back after an update. It runs
  // after the command, since it is given the data set that came from it.
  virtual void GetBackUpdatedValues(TMemoryRecordKv*, TCustomSQLCommandKv*, TDataSet*) {}
  virtual void GenerateDynaSQLCommand(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command);
  // The next three hooks take no arguments and do nothing in this class; GenerateDynaSQLCommand is
  // the one that receives the record and the command to fill.
  virtual void GenerateDeleteCommand() {}
  virtual void GenerateUpdateCommand() {}
  virtual void GenerateInsertCommand() {}

 protected:
  // Runs Text on the driver's service command and answers the cursor's first field (Unassigned
  // when no cursor came).
  Variant ServiceValue(TCustomSQLDataDriverKv* Driver, const String& Text);
  // Writes Value into the record's field named by the driver's SpecParams[FieldParam].
  void WriteSpecField(TCustomSQLDataDriverKv* Driver, TMemoryRecordKv* MemRec, const String& FieldParam,
                      const Variant& Value);
};

// A key from a sequence (Oracle) or generator (Interbase): the next value, read before the insert.
class TOracleSpecOperationsKv : public TServerSpecOperationsKv {
  DECLARE_CLASS(TOracleSpecOperationsKv, TServerSpecOperationsKv)
 public:
  // The key is already in the record before the insert, so this class needs no read-back and keeps
  // the empty one it inherits.
  String GetServerTypeName() const override { return L"Oracle"; }
  Integer UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                       TMemoryRecordKv* MemRec) override;
};

// Works the other way round from the sequence-based class: UpdateRecord is inherited unchanged and
// the override comes in after the statement, when the server has made its value.
class TMSSQLSpecOperationsKv : public TServerSpecOperationsKv {
  DECLARE_CLASS(TMSSQLSpecOperationsKv, TServerSpecOperationsKv)
 public:
  String GetServerTypeName() const override { return L"MSSQL"; }
  void GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet* ResDataSet) override;
};

// Overrides both steps, the update itself and the read-back after it. When changing one, check the
// other, as both handle the same record in one update.
class TInterbaseSpecOperationsKv : public TServerSpecOperationsKv {
  DECLARE_CLASS(TInterbaseSpecOperationsKv, TServerSpecOperationsKv)
 public:
  String GetServerTypeName() const override { return L"Interbase"; }
  Integer UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                       TMemoryRecordKv* MemRec) override;
  void GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet* ResDataSet) override;
};

// Like the MSSQL class it acts only after the statement, but with its own way of reading the
// value, so it derives from the common base.
class TInformixSpecOperationsKv : public TServerSpecOperationsKv {
  DECLARE_CLASS(TInformixSpecOperationsKv, TServerSpecOperationsKv)
 public:
  String GetServerTypeName() const override { return L"Informix"; }
  void GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet* ResDataSet) override;
};

// Differs from the base in its name alone; statements are built in the base manner and no server
// value is read back.
class TDB2SpecOperationsKv : public TServerSpecOperationsKv {
  DECLARE_CLASS(TDB2SpecOperationsKv, TServerSpecOperationsKv)
 public:
  String GetServerTypeName() const override { return L"DB2"; }
};

// Derives from the common base and not from the MSSQL class, so it has no read-back of server-made
// values.
class TSybaseSpecOperationsKv : public TServerSpecOperationsKv {
  DECLARE_CLASS(TSybaseSpecOperationsKv, TServerSpecOperationsKv)
 public:
  String GetServerTypeName() const override { return L"Sybase"; }
};

// Takes over the read-back of the MSSQL class, so a change to that override changes the behaviour
// for this server too.
class TMSAccessSpecOperationsKv : public TMSSQLSpecOperationsKv {
  DECLARE_CLASS(TMSAccessSpecOperationsKv, TMSSQLSpecOperationsKv)
 public:
  String GetServerTypeName() const override { return L"MSAccess"; }
};

using TServerSpecOperationsFactoryKv = TServerSpecOperationsKv* (*)();
// Registers a class by its server type name; a name taken (in any letter case) raises.
void RegisterSpecOperationsClass(TServerSpecOperationsFactoryKv Factory);
// The registered server type names in registration order.
TStringList* GetSpecOperationsRegistry();
TServerSpecOperationsKv* GetDefaultServerSpecOperations();

// ---- Resolver --------------------------------------------------------------------------------------------

using TResolverExecuteCommandKvEvent =
    Closure<Integer(TCustomSQLDataDriverKv* SQLDataDriver, TCustomSQLCommandKv* Command, TDataSet*& Cursor,
                    bool& FreeOnEof, bool& Processed)>;
using TResolverUpdateRecordKvEvent = Closure<void(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                                  TMemoryRecordKv* MemRec, bool& Processed)>;
using TResolverGetBackUpdatedValuesKvEvent =
    Closure<void(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command,
                 TDataSet* ResDataSet, bool& Processed)>;
using TResolverGetServerSpecOperationsKv = Closure<void(bool& Processed, TServerSpecOperationsKv*& ServerSpecOperations)>;

// A hook shared by drivers, so a program can take over execution, updates or read-back in one
// place without deriving a driver class. Each of the four events holds a single handler; assigning
// another replaces it.
class TSQLDataDriverResolver : public TPersistent {
  DECLARE_CLASS(TSQLDataDriverResolver, TPersistent)
 public:
  virtual Integer ExecuteCommand(TCustomSQLDataDriverKv* SQLDataDriver, TCustomSQLCommandKv* Command, TDataSet*& Cursor,
                                 bool& FreeOnEof, bool& Processed);
  // What OnGetServerSpecOperations answers (it sets Processed too); else ServerSpecOperations,
  // Processed when they are set.
  virtual TServerSpecOperationsKv* GetServerSpecOperations(bool& Processed);
  // The resolver's ServerSpecOperations, else the driver's, read back; Processed when one existed.
  virtual void DefaultGetUpdatedServerValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                                             TCustomSQLCommandKv* Command, TDataSet* ResDataSet, bool& Processed);
  // Kept apart from UpdateRecord and public, so that a handler of OnUpdateRecord or a descendant
  // can ask for the standard update of a record as part of its own work.
  virtual void DefaultUpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                                   TMemoryRecordKv* MemRec, bool& Processed);
  // OnGetBackUpdatedValues when assigned, else DefaultGetUpdatedServerValues.
  virtual void GetBackUpdatedValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                                    TCustomSQLCommandKv* Command, TDataSet* ResDataSet, bool& Processed);
  virtual void UpdateRecord(TCustomSQLDataDriverKv* SQLDataDriver, TMemTableDataKv* MemTableData,
                            TMemoryRecordKv* MemRec, bool& Processed);

  // Returns the stored pointer and no more. The overload with Processed asks the event first, so
  // the two can answer different objects.
  TServerSpecOperationsKv* GetServerSpecOperations() const { return FServerSpecOperations; }
  // Stores the pointer without freeing the previous object. The resolver declares no destructor
  // that would free it either, so whoever made the object keeps it alive as long as it is set
  // here.
  void SetServerSpecOperations(TServerSpecOperationsKv* Value) { FServerSpecOperations = Value; }
  TResolverExecuteCommandKvEvent GetOnExecuteCommand() const { return FOnExecuteCommand; }
  void SetOnExecuteCommand(TResolverExecuteCommandKvEvent Value) { FOnExecuteCommand = Value; }
  TResolverGetBackUpdatedValuesKvEvent GetOnGetBackUpdatedValues() const { return FOnGetBackUpdatedValues; }
  void SetOnGetBackUpdatedValues(TResolverGetBackUpdatedValuesKvEvent Value) { FOnGetBackUpdatedValues = Value; }
  TResolverGetServerSpecOperationsKv GetOnGetServerSpecOperations() const { return FOnGetServerSpecOperations; }
  void SetOnGetServerSpecOperations(TResolverGetServerSpecOperationsKv Value) { FOnGetServerSpecOperations = Value; }
  TResolverUpdateRecordKvEvent GetOnUpdateRecord() const { return FOnUpdateRecord; }
  void SetOnUpdateRecord(TResolverUpdateRecordKvEvent Value) { FOnUpdateRecord = Value; }

 private:
  TServerSpecOperationsKv* FServerSpecOperations = nullptr;
  TResolverExecuteCommandKvEvent FOnExecuteCommand;
  TResolverGetBackUpdatedValuesKvEvent FOnGetBackUpdatedValues;
  TResolverGetServerSpecOperationsKv FOnGetServerSpecOperations;
  TResolverUpdateRecordKvEvent FOnUpdateRecord;
};

// Ask for it at each use instead of keeping the pointer: once another resolver is installed, the
// former one belongs to the caller of the setter, who may delete it.
TSQLDataDriverResolver* GetSQLDataDriverResolver();
// Installs Value; answers the one installed before (the caller owns it from then on).
TSQLDataDriverResolver* SetSQLDataDriverResolver(TSQLDataDriverResolver* Value);

// ---- The driver --------------------------------------------------------------------------------------------

using TDataDriverExecuteCommandKvEvent = Closure<Integer(TCustomSQLDataDriverKv* DataDriver,
                                                         TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof)>;
using TDataDriverGetBackUpdatedValuesKvEvent = Closure<void(TCustomSQLDataDriverKv* DataDriver, TMemoryRecordKv* MemRec,
                                                            TCustomSQLCommandKv* Command, TDataSet* ResDataSet)>;

// Owns its commands, macros, dynamic SQL settings and special parameters through unique_ptr, and
// these parts point back to it. The operations object and the design data base are held as plain
// pointers, and the connection comes from a descendant.
class TCustomSQLDataDriverKv : public TDataDriverKv {
  DECLARE_CLASS(TCustomSQLDataDriverKv, TDataDriverKv)
 public:
  explicit TCustomSQLDataDriverKv(TComponent* AOwner);
  ~TCustomSQLDataDriverKv() override;

  virtual void MacroVarsChanged();
  // Takes the update status as well as the name, so an override can leave a field out of an
  // insert, for instance one the server fills, and still admit it to an update.
  virtual bool IncludeFieldInDynaSQL(TUpdateStatus UpdateStatus, const String& FieldName);
  // The commands come from these factories on first use, select, update, insert, delete and
  // get-record in this order (a constructor would reach only this class's factories); each of the
  // five makes its command through CreateCommand unless a descendant makes another.
  virtual TCustomSQLCommandKv* CreateCommand() { return new TCustomSQLCommandKv(this); }
  // A factory must answer a new object at each call, because the driver stores the results in
  // separate unique_ptr slots; the same pointer given twice would be deleted twice.
  virtual TCustomSQLCommandKv* CreateDeleteCommand() { return CreateCommand(); }
  virtual TCustomSQLCommandKv* CreateGetrecCommand() { return CreateCommand(); }
  virtual TCustomSQLCommandKv* CreateInsertCommand() { return CreateCommand(); }
  virtual TCustomSQLCommandKv* CreateSelectCommand() { return CreateCommand(); }
  virtual TCustomSQLCommandKv* CreateUpdateCommand() { return CreateCommand(); }
  // Receives the command itself, so that one override can answer different types for, say, the
  // select and the update command.
  virtual TSQLCommandTypeKv DefaultCommandTypeFor(TCustomSQLCommandKv* Command);
  virtual void CommandTextChanged(TCustomSQLCommandKv*) {}
  // The operations object the driver's updates and read-backs use: ServerSpecOperations in this
  // class; a descendant may answer the one its server needs.
  virtual TServerSpecOperationsKv* InternalGetServerSpecOperations() { return FServerSpecOperations; }
  // The part to override for another way of execution; ExecuteCommand isn't virtual and remains
  // the common entry for callers.
  virtual Integer DefaultExecuteCommand(TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof);
  virtual Integer DoUpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec);
  Integer ExecuteCommand(TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof);
  // Null in this class, so code that uses the provider must test for it first. A descendant tied
  // to a data access library answers its own.
  virtual IConnectionProviderKv* GetConnectionProvider() { return nullptr; }
  // Tells that a provider exists, not that its connection is open. It asks the virtual method each
  // time, so the answer can change during the driver's life.
  bool HaveDataConnection() { return GetConnectionProvider() != nullptr; }
  // Belongs with ApplyFilterText, as OrderByTextSupported does with ApplyOrderByText. A descendant
  // that changes one of a pair should keep the other in step, or callers would be told the wrong
  // thing.
  virtual bool FilterTextSupported();
  virtual bool OrderByTextSupported();
  virtual void ApplyFilterText(const String& FilterText);
  virtual void ApplyOrderByText(const String& OrderByText);
  virtual void DefaultGetUpdatedServerValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet* ResDataSet);
  virtual void GenerateDynamicSQLCommand(TMemoryRecordKv* MemRecord, TCustomSQLCommandKv* Command);
  // OnGetBackUpdatedValues when assigned, else DefaultGetUpdatedServerValues.
  void GetBackUpdatedValues(TMemoryRecordKv* MemRec, TCustomSQLCommandKv* Command, TDataSet* ResDataSet);
  TCustomSQLDataDriverKv* CreateDesignCopy();
  virtual void AssignFromDesignDriver(TCustomSQLDataDriverKv* DesignDataDriver);
  // Null here, so a driver class gets a design data base by overriding this or through a procedure
  // registered for its class.
  virtual TComponent* CreateDesignDataBase() { return nullptr; }
  // Runs the registered procedure nearest to this driver's class; answers DesignDataBase then.
  virtual TComponent* ForceGetNewDesignDataBase();
  // The connection provider's design data base when there is a provider, else DesignDataBase.
  virtual TComponent* GetDesignDataBase();
  virtual void SetDesignDataBase(TComponent* Value);

  // ---- Overrides of the base driver
  bool ConnectionIsPostponed() override;
  // The driver's side of the provider method of the same name, reached by callers that know only
  // the base driver.
  void AddPostponedActivationDataSet(TDataSet* ADataSet) override;
  Integer DefaultUpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec) override;
  void DefaultBuildDataStruct(TMTDataStructKv* DataStruct) override;
  // DataSet and FreeOnEof go back together: the reader must be freed at its end or left alone
  // according to the flag, so an override has to set both.
  void DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof) override;
  void DefaultRefreshRecord(TMemoryRecordKv* MemRecord) override;
  void SetReaderParamsFromCursor(TDataSet* DataSet) override;
  bool RefreshReaderParamsFromCursor(TDataSet* DataSet) override;

  // ---- The commands; setting one copies the given command into the driver's own.
  TCustomSQLCommandKv* GetDeleteCommand() const { return MadeCommand(FDeleteCommand); }
  // Goes through the getter and not the slot, which is null until the commands are made; calling
  // Assign on the slot directly would fail when this is the first access. The other command
  // setters rely on the same.
  void SetDeleteCommand(TCustomSQLCommandKv* Value) { GetDeleteCommand()->Assign(Value); }
  TCustomSQLCommandKv* GetGetrecCommand() const { return MadeCommand(FGetrecCommand); }
  void SetGetrecCommand(TCustomSQLCommandKv* Value) { GetGetrecCommand()->Assign(Value); }
  TCustomSQLCommandKv* GetInsertCommand() const { return MadeCommand(FInsertCommand); }
  void SetInsertCommand(TCustomSQLCommandKv* Value) { GetInsertCommand()->Assign(Value); }
  TCustomSQLCommandKv* GetSelectCommand() const { return MadeCommand(FSelectCommand); }
  void SetSelectCommand(TCustomSQLCommandKv* Value) { GetSelectCommand()->Assign(Value); }
  TCustomSQLCommandKv* GetUpdateCommand() const { return MadeCommand(FUpdateCommand); }
  void SetUpdateCommand(TCustomSQLCommandKv* Value) { GetUpdateCommand()->Assign(Value); }
  // Has no setter, as it is the driver's working command: ServiceValue runs its texts on it.
  // Nothing should be kept in its text between calls.
  TCustomSQLCommandKv* GetServiceCommand() const { return MadeCommand(FServiceCommand); }
  // The command texts, and their final texts with the macros substituted.
  TStrings* GetDeleteSQL() const { return GetDeleteCommand()->GetCommandText(); }
  void SetDeleteSQL(TStrings* Value) { GetDeleteCommand()->SetCommandText(Value); }
  TStrings* GetGetrecSQL() const { return GetGetrecCommand()->GetCommandText(); }
  void SetGetrecSQL(TStrings* Value) { GetGetrecCommand()->SetCommandText(Value); }
  TStrings* GetInsertSQL() const { return GetInsertCommand()->GetCommandText(); }
  void SetInsertSQL(TStrings* Value) { GetInsertCommand()->SetCommandText(Value); }
  TStrings* GetSelectSQL() const { return GetSelectCommand()->GetCommandText(); }
  void SetSelectSQL(TStrings* Value) { GetSelectCommand()->SetCommandText(Value); }
  TStrings* GetUpdateSQL() const { return GetUpdateCommand()->GetCommandText(); }
  void SetUpdateSQL(TStrings* Value) { GetUpdateCommand()->SetCommandText(Value); }
  // A derived list: lines written into it don't reach the command text and are lost when the final
  // text is formed again. Edit the list from GetDeleteSQL instead; the same holds for the final
  // texts below.
  TStrings* GetFinalDeleteSQL() const { return GetDeleteCommand()->GetFinalCommandText(); }
  TStrings* GetFinalGetrecSQL() const { return GetGetrecCommand()->GetFinalCommandText(); }
  TStrings* GetFinalInsertSQL() const { return GetInsertCommand()->GetFinalCommandText(); }
  TStrings* GetFinalSelectSQL() const { return GetSelectCommand()->GetFinalCommandText(); }
  TStrings* GetFinalUpdateSQL() const { return GetUpdateCommand()->GetFinalCommandText(); }

  TStrings* GetSpecParams() const { return FSpecParams.get(); }
  void SetSpecParams(TStrings* Value) { FSpecParams->Assign(Value); }
  TDynaSQLParamsKv* GetDynaSQLParams() const { return FDynaSQLParams.get(); }
  void SetDynaSQLParams(TDynaSQLParamsKv* Value) { FDynaSQLParams->Assign(Value); }
  TMacroVarsKv* GetMacroVars() const { return FMacroVars.get(); }
  void SetMacroVars(TMacroVarsKv* Value) { FMacroVars->Assign(Value); }
  // Asks the virtual method and not the field, so in a descendant that overrides it the getter may
  // answer another object than the one last set.
  TServerSpecOperationsKv* GetServerSpecOperations() { return InternalGetServerSpecOperations(); }
  void SetServerSpecOperations(TServerSpecOperationsKv* Value) { FServerSpecOperations = Value; }
  TDataDriverExecuteCommandKvEvent GetOnExecuteCommand() const { return FOnExecuteCommand; }
  void SetOnExecuteCommand(TDataDriverExecuteCommandKvEvent Value) { FOnExecuteCommand = Value; }
  TDataDriverGetBackUpdatedValuesKvEvent GetOnGetBackUpdatedValues() const { return FOnGetBackUpdatedValues; }
  void SetOnGetBackUpdatedValues(TDataDriverGetBackUpdatedValuesKvEvent Value) { FOnGetBackUpdatedValues = Value; }
  PUBLISHED_DECL(TCustomSQLDataDriverKv);

 protected:
  void AdjustDataStruct(TFields* Fields, TMTDataStructKv* DataStruct) override;
  // The component framework calls this when a component is added or removed. FDesignDataBase is a
  // plain pointer, and this call is the chance to drop it before the component is gone.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Lets a command report to the private CommandChanged without making that call available to
  // users of the driver.
  friend class TCustomSQLCommandKv;
  void CommandChanged(TCustomSQLCommandKv* Command);
  // The command of the slot, the commands made first when they are not yet.
  TCustomSQLCommandKv* MadeCommand(const std::unique_ptr<TCustomSQLCommandKv>& Slot) const {
    // The getters are const though the first one called creates the commands, hence the cast; it
    // is valid as long as the driver object itself isn't declared const. If GetUpdateSQL is the
    // first call, FCommandsMade is false, the whole group is made, and later getters skip this
    // step.
    if (!FCommandsMade) const_cast<TCustomSQLDataDriverKv*>(this)->MakeCommands();
    // Slot is a reference to the member, so it shows the pointer MakeCommands has just stored.
    // Passed as a plain pointer, it would still be the null read before the call.
    return Slot.get();
  }
  // Has to leave FCommandsMade true. Otherwise each getter would make the commands anew, dropping
  // the texts already set and leaving callers with pointers to deleted objects.
  void MakeCommands();
  bool FCommandsMade = false;
  // Members are destroyed in reverse order, so unless the destructor's body clears them sooner,
  // the macros and dynamic SQL settings go before the commands. A command's destructor must
  // therefore not reach for them through the driver.
  std::unique_ptr<TCustomSQLCommandKv> FSelectCommand, FUpdateCommand, FInsertCommand, FDeleteCommand, FGetrecCommand;
  std::unique_ptr<TStringList> FSpecParams;
  std::unique_ptr<TCustomSQLCommandKv> FServiceCommand;
  std::unique_ptr<TDynaSQLParamsKv> FDynaSQLParams;
  std::unique_ptr<TMacroVarsKv> FMacroVars;
  TServerSpecOperationsKv* FServerSpecOperations = nullptr;
  TComponent* FDesignDataBase = nullptr;
  // Its type has no Processed argument, unlike the resolver's event, so a handler can't signal
  // that it left the command undone; it has to run the command or call DefaultExecuteCommand
  // itself.
  TDataDriverExecuteCommandKvEvent FOnExecuteCommand;
  TDataDriverGetBackUpdatedValuesKvEvent FOnGetBackUpdatedValues;
};

// Procedures that make a design data base for drivers of a class and its descendants; a driver
// takes the one registered for its nearest class (the first registered on a tie).
using TGetDesignDataBaseProcKv = void (*)(TCustomSQLDataDriverKv* DataDriver);
// Proc returns nothing, so it must hand its result over by setting the driver's design data base.
// With class B derived from TCustomSQLDataDriverKv and D from B, and procedures registered for the
// first two, a driver of class D is one step from B and two from the other, so B's procedure runs.
void RegisterGetDesignDataBaseProc(TClass DataDriverClass, TGetDesignDataBaseProcKv Proc);
// Takes the class and the procedure together, because one class can have several procedures and
// one procedure can serve several classes; pass the same pair as at registration.
void UnregisterGetDesignDataBaseProc(TClass DataDriverClass, TGetDesignDataBaseProcKv Proc);
