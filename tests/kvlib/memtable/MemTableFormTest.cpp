// The in-memory table and the SQL data driver on a form: every published property writes and
// reads back in the binary and the text form, defaults and the stored-when rules hold, and a
// stream that names a wrong property, or an index of a field the table lacks, fails where it says.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/classes/ObjectText.h"
#include "framework/db/Params.h"
#include "kvlib/memtable/MemTableKv.h"

namespace MemTableFormTest {

// A data module whose methods the streams bind to the table's and the driver's events.
class TMTFormModule : public TDataModule {
  DECLARE_CLASS(TMTFormModule, TDataModule)
 public:
  explicit TMTFormModule(TComponent* AOwner) : TDataModule(AOwner, 0) {}
  // The streams hold a handler by its name, so an empty body is enough here: the tests check that
  // the event is bound again after reading, not what the handler does.
  void TableAfterOpen(TDataSet*) {}
  // Rejects the record whose ID is 2 and accepts the others. It reads the field through the
  // DataSet it is given, so it depends on no particular table of the module.
  void TableFilterRecord(TDataSet* DataSet, bool& Accept) { Accept = DataSet->FieldByName(L"ID")->GetAsInteger() != 2; }
  void TableGetFieldValue(TCustomMemTableKv*, TField*, Variant&) {}
  void TableSetFieldValue(TCustomMemTableKv*, TField*, Variant&) {}
  void TableNodeExpanding(TObject*, TMemRecViewKv*, bool&) {}
  void TableNodeExpanded(TObject*, TMemRecViewKv*) {}
  void TableNodeCollapsed(TObject*, TMemRecViewKv*) {}
  // Returns -1 and leaves both reference arguments as the caller passed them.
  Integer DriverExecuteCommand(TCustomSQLDataDriverKv*, TCustomSQLCommandKv*, TDataSet*&, bool&) { return -1; }
  void DriverGetBackUpdatedValues(TCustomSQLDataDriverKv*, TMemoryRecordKv*, TCustomSQLCommandKv*, TDataSet*) {}
  PUBLISHED_DECL(TMTFormModule);
};

// An event is written as the name of its handler, as in OnFilterRecord = TableFilterRecord, and
// that name is looked up among these entries when the stream is read. A handler that MakeModule
// assigns needs its METHOD line here as well as its declaration.
PUBLISHED_DEF(TMTFormModule) {
  METHOD(TableAfterOpen);
  METHOD(TableFilterRecord);
  METHOD(TableGetFieldValue);
  METHOD(TableSetFieldValue);
  METHOD(TableNodeExpanding);
  METHOD(TableNodeExpanded);
  METHOD(TableNodeCollapsed);
  METHOD(DriverExecuteCommand);
  METHOD(DriverGetBackUpdatedValues);
}

// The reader creates components from the class names in the stream, so each class the tests stream
// must be registered before the first read. The tests call this themselves or through MakeModule,
// so it runs repeatedly in one process.
void RegisterFormClasses() {
  RegisterClasses({TMTFormModule::StaticClass(), TMemTableKv::StaticClass(), TCustomSQLDataDriverKv::StaticClass(),
                   TDataSource::StaticClass()});
}

// The length is passed explicitly because the binary form can contain zero bytes, at which a
// string built from the pointer alone would end.
std::string Bytes(TMemoryStream& M) { return std::string(static_cast<const char*>(M.GetMemory()), size_t(M.GetSize())); }

// Writes the root with the components it owns. Since the result is a plain string, two modules can
// be compared by comparing their bytes.
std::string Binary(TComponent* Root) {
  TMemoryStream M;
  M.WriteComponent(Root);
  return Bytes(M);
}

// Takes the binary form and returns the text form of the same components. Both streams are local,
// and the result is a copy.
std::string ToText(const std::string& B) {
  TMemoryStream In, Out;
  In.Write(B.data(), Integer(B.size()));
  // Writing leaves the position at the end of the stream. Without going back to 0 the converter
  // would find nothing to read.
  In.SetPosition(0);
  ObjectBinaryToText(&In, &Out);
  return Bytes(Out);
}

// Reads a stream in either form into a new module.
std::unique_ptr<TMTFormModule> Read(const std::string& Stream) {
  // The module is made without an owner, so the returned pointer alone keeps it alive. If reading
  // raises, the half-read module is destroyed on the way out; a test that wants to look at it
  // afterwards has to read into a module of its own.
  auto M = std::make_unique<TMTFormModule>(nullptr);
  TMemoryStream In;
  In.Write(Stream.data(), Integer(Stream.size()));
  In.SetPosition(0);
  ReadComponentFromStream(&In, M.get());
  return M;
}

// Returns null both when no component has that name and when the one found is of another class, so
// callers assert the result before using it.
template <class T>
T* Find(TComponent* Root, const wchar_t* Name) {
  return dynamic_cast<T*>(Root->FindComponent(Name));
}

// A module with a stored master table in tree mode, a table sharing its storage, a detail table
// with every property of its own set and a SQL data driver with every property set.
std::unique_ptr<TMTFormModule> MakeModule() {
  RegisterFormClasses();
  auto M = std::make_unique<TMTFormModule>(nullptr);
  M->SetName(L"Module");

  // The components made with new here are owned by the module passed to their constructor and are
  // freed with it. The raw pointers must not be deleted.
  auto* Master = new TMemTableKv(M.get());
  Master->SetName(L"Master");
  Master->GetFieldDefs()->Add(L"ID", ftInteger);
  Master->GetFieldDefs()->Add(L"PARENT", ftInteger);
  Master->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  // Makes the table from the definitions above and opens it, so it must come after them and before
  // the first AppendRecord. The table is left open, and the stream therefore carries its records
  // and its open state.
  Master->CreateDataSet();
  // A Null PARENT makes a row top-level. Rows 1 and 4 are the roots, 2 hangs under 1 and 3 under
  // 2, so the collapsed tree shows two of the four records.
  Master->AppendRecord({1, Null, L"Kök"});
  Master->AppendRecord({2, 1, L"Dal"});
  Master->AppendRecord({3, 2, L"Yaprak"});
  Master->AppendRecord({4, Null, L"Öbür"});
  TMemTableTreeListKv* Tree = Master->GetTreeList();
  Tree->SetKeyFieldName(L"ID");
  Tree->SetRefParentFieldName(L"PARENT");
  Tree->SetActive(true);  // nodes start collapsed: the top-level rows only
  Master->SetSortOrder(L"NAME DESC");
  // Each event is a pair of object and method. The object is the module itself, the root of the
  // stream, because the handler's name is looked up there on reading.
  Master->SetOnRecordsViewTreeNodeExpanding({M.get(), &TMTFormModule::TableNodeExpanding});
  Master->SetOnRecordsViewTreeNodeExpanded({M.get(), &TMTFormModule::TableNodeExpanded});
  Master->SetOnRecordsViewTreeNodeCollapsed({M.get(), &TMTFormModule::TableNodeCollapsed});

  auto* Shared = new TMemTableKv(M.get());
  Shared->SetName(L"Shared");
  // The table gets no definitions of its own. The link goes into the stream as the other
  // component's name, ExternalMemData = Master, and is turned back into a pointer on reading.
  Shared->SetExternalMemData(Master);

  auto* Source = new TDataSource(M.get());
  Source->SetName(L"MasterSource");
  Source->SetDataSet(Master);

  auto* Driver = new TCustomSQLDataDriverKv(M.get());
  Driver->SetName(L"Driver");
  Driver->SetKeyFields(L"ID");
  // The text is set without a closing line break, but it is kept as lines, so it reads back with
  // \r\n after the last one.
  Driver->GetSelectSQL()->SetText(L"select * from ITEM %Filter%\r\nwhere OWNER = :ID");
  Driver->GetUpdateSQL()->SetText(L"update ITEM set NAME = :NAME where ID = :OLD_ID");
  Driver->GetInsertSQL()->SetText(L"insert into ITEM (ID, NAME) values (:ID, :NAME)");
  Driver->GetDeleteSQL()->SetText(L"delete from ITEM where ID = :OLD_ID");
  Driver->GetGetrecSQL()->SetText(L"select * from ITEM where ID = :ID");
  // Of the driver's commands this one alone gets a type set here, which lets the test see a
  // changed type written and the untouched ones left out.
  Driver->GetInsertCommand()->SetCommandType(cthStoredProc);
  TDynaSQLParamsKv* Dyna = Driver->GetDynaSQLParams();
  Dyna->SetUpdateTable(L"ITEM");
  Dyna->SetUpdateFields(L"NAME,AMOUNT");
  Dyna->SetKeyFields(L"ID");
  Dyna->SetSkipUnchangedFields(true);
  Dyna->SetOptions({dsoDynamicSQLUpdateKv, dsoDynamicSQLDeleteKv});
  TMacroVarsKv* Macros = Driver->GetMacroVars();
  Macros->GetMacros()->CreateDynVar(L"&TABLE", L"ITEM_2024");
  Macros->SetSpecMacrosUsages({smuUseFilterMacroKv, smuFilterWithANDPrecedingKv});
  Macros->GetSpecMacros()->SetFilterMacroName(L"%Where%");
  Driver->GetSpecParams()->SetValues(L"AUTO_INCREMENT_FIELD", L"ID");
  Driver->SetOnExecuteCommand({M.get(), &TMTFormModule::DriverExecuteCommand});
  Driver->SetOnGetBackUpdatedValues({M.get(), &TMTFormModule::DriverGetBackUpdatedValues});

  auto* Detail = new TMemTableKv(M.get());
  Detail->SetName(L"Detail");
  Detail->GetFieldDefs()->Add(L"ID", ftInteger);
  Detail->GetFieldDefs()->Add(L"OWNER", ftInteger);
  Detail->GetFieldDefs()->Add(L"NAME", ftWideString, 30);
  // Without this the field and index definitions would stay out of the stream, and the table read
  // back would have neither.
  Detail->SetStoreDefs(true);
  TIndexDef* Index = Detail->GetIndexDefs()->AddIndexDef();
  Index->SetName(L"ByOwner");
  Index->SetFields(L"OWNER;ID");
  Index->SetOptions({ixUnique});
  // The table is not opened in this function, so the driver, the master link, the parameter and
  // the filter are held as settings and no command is run.
  Detail->SetDataDriver(Driver);
  Detail->SetAggregatesActive(true);
  // Start value and step are both negative, so the round trip also covers the sign of stored
  // integers.
  Detail->GetAutoIncrement()->SetInitValue(-100);
  Detail->GetAutoIncrement()->SetStep(-2);
  Detail->SetCachedUpdates(true);
  Detail->SetFetchAllOnOpen(true);
  Detail->SetMasterSource(Source);
  Detail->SetMasterFields(L"ID");
  Detail->SetDetailFields(L"OWNER");
  Detail->SetMasterDetailSide(mdsOnSelfAfterProviderKv);
  Detail->SetOptions({mtoTextFieldsCaseInsensitive});
  TParam* P = Detail->GetParams()->AddParameter();
  P->SetName(L"CITY");
  P->SetValue(Variant(L"İzmir"));
  Detail->SetReadOnly(true);
  Detail->SetSortOrder(L"NAME");
  Detail->SetFilter(L"NAME <> 'x'");
  Detail->SetFiltered(true);
  Detail->SetOnFilterRecord({M.get(), &TMTFormModule::TableFilterRecord});
  Detail->SetAfterOpen({M.get(), &TMTFormModule::TableAfterOpen});
  Detail->SetOnGetFieldValue({M.get(), &TMTFormModule::TableGetFieldValue});
  Detail->SetOnSetFieldValue({M.get(), &TMTFormModule::TableSetFieldValue});
  TMemTableTreeListKv* DetailTree = Detail->GetTreeList();
  DetailTree->SetKeyFieldName(L"ID");
  DetailTree->SetRefParentFieldName(L"OWNER");
  DetailTree->SetDefaultNodeExpanded(true);
  DetailTree->SetFullBuildCheck(false);
  return M;
}

TEST(MemTableForm, AFullySetTableAndDriverReadBackToTheSameStateInBothForms) {
  std::unique_ptr<TMTFormModule> M = MakeModule();
  // Both passes are compared with these bytes. The text is converted from them, not written
  // separately, so a difference in the text pass comes from the conversion or from reading the
  // text.
  const std::string Written = Binary(M.get());
  const std::string Text = ToText(Written);
  for (const bool FromText : {false, true}) {
    SCOPED_TRACE(FromText ? "text" : "binary");
    std::unique_ptr<TMTFormModule> R = Read(FromText ? Text : Written);
    // This catches a property that is read wrongly even if no check below names it. It can't catch
    // one that is missing from both writings, which is why the single values are checked too.
    EXPECT_EQ(Binary(R.get()), Written) << "written again, the stream is the same";

    auto* Master = Find<TMemTableKv>(R.get(), L"Master");
    auto* Shared = Find<TMemTableKv>(R.get(), L"Shared");
    auto* Detail = Find<TMemTableKv>(R.get(), L"Detail");
    auto* Driver = Find<TCustomSQLDataDriverKv>(R.get(), L"Driver");
    ASSERT_TRUE(Master && Shared && Detail && Driver);
    // The master opened on its stored records, in tree mode with its order, after the form loaded.
    ASSERT_TRUE(Master->GetActive());
    EXPECT_TRUE(Master->GetViewAsTreeList());
    EXPECT_EQ(Master->GetTreeList()->GetRefParentFieldName(), String(L"PARENT"));
    EXPECT_EQ(Master->GetSortOrder(), String(L"NAME DESC"));
    std::vector<String> Names;
    for (Master->First(); !Master->Eof(); Master->Next()) Names.push_back(Master->FieldByName(L"NAME")->GetAsString());
    // Only the roots 1 and 4 are visible, and NAME DESC puts Öbür before Kök. Dal and Yaprak stay
    // hidden under their collapsed parent; seeing them here would mean the tree mode or the
    // collapsed state was lost.
    EXPECT_EQ(Names, (std::vector<String>{L"Öbür", L"Kök"}));
    EXPECT_TRUE(Master->GetOnRecordsViewTreeNodeCollapsed());
    // The pointer must be the Master of the module just read, not the one in the module that was
    // written.
    EXPECT_EQ(Shared->GetExternalMemData(), Master);

    EXPECT_EQ(Detail->GetDataDriver(), Driver);
    EXPECT_EQ(Detail->GetFieldDefs()->GetCount(), 3);
    ASSERT_EQ(Detail->GetIndexDefs()->GetCount(), 1);
    EXPECT_EQ(Detail->GetIndexDefs()->GetItem(0)->GetFields(), String(L"OWNER;ID"));
    EXPECT_TRUE(Detail->GetIndexDefs()->GetItem(0)->GetOptions().Contains(ixUnique));
    EXPECT_TRUE(Detail->GetAggregatesActive());
    EXPECT_EQ(Detail->GetAutoIncrement()->GetInitValue(), -100);
    EXPECT_EQ(Detail->GetAutoIncrement()->GetStep(), -2);
    EXPECT_TRUE(Detail->GetCachedUpdates());
    EXPECT_EQ(Detail->GetMasterSource(), Find<TDataSource>(R.get(), L"MasterSource"));
    EXPECT_EQ(Detail->GetMasterDetailSide(), mdsOnSelfAfterProviderKv);
    EXPECT_EQ(Detail->GetOptions(), TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
    // MakeModule doesn't set the filter options. The flag follows from
    // mtoTextFieldsCaseInsensitive, so this checks that reading the table's option also has its
    // effect on the filter.
    EXPECT_TRUE(Detail->GetFilterOptions().Contains(foCaseInsensitive));
    ASSERT_EQ(Detail->GetParams()->GetCount(), 1);
    EXPECT_EQ(Detail->GetParams()->GetItem(0)->GetValue().AsString(), String(L"İzmir"));
    EXPECT_TRUE(Detail->GetReadOnly());
    EXPECT_EQ(Detail->GetFilter(), String(L"NAME <> 'x'"));
    EXPECT_TRUE(Detail->GetFiltered());
    EXPECT_TRUE(Detail->GetOnFilterRecord());
    EXPECT_TRUE(Detail->GetAfterOpen());
    EXPECT_TRUE(Detail->GetOnSetFieldValue());
    EXPECT_FALSE(Detail->GetTreeList()->GetFullBuildCheck());
    EXPECT_TRUE(Detail->GetTreeList()->GetDefaultNodeExpanded());

    EXPECT_EQ(Driver->GetSelectSQL()->GetText(), String(L"select * from ITEM %Filter%\r\nwhere OWNER = :ID\r\n"));
    EXPECT_EQ(Driver->GetGetrecSQL()->GetText(), String(L"select * from ITEM where ID = :ID\r\n"));
    EXPECT_EQ(Driver->GetInsertCommand()->GetCommandType(), cthStoredProc);
    // This command's type was left alone and is absent from the text, so the value comes from the
    // command's own default.
    EXPECT_EQ(Driver->GetUpdateCommand()->GetCommandType(), cthUpdateQuery);
    EXPECT_EQ(Driver->GetDynaSQLParams()->GetOptions(), (TDynaSQLOptionsKv{dsoDynamicSQLUpdateKv, dsoDynamicSQLDeleteKv}));
    EXPECT_TRUE(Driver->GetDynaSQLParams()->GetSkipUnchangedFields());
    EXPECT_EQ(Driver->GetMacroVars()->GetMacros()->GetCount(), 1);
    EXPECT_EQ(Driver->GetMacroVars()->GetSpecMacros()->GetFilterMacroName(), String(L"%Where%"));
    EXPECT_EQ(Driver->GetSpecParams()->GetValues(L"AUTO_INCREMENT_FIELD"), String(L"ID"));
    EXPECT_FALSE(Driver->GetResolveToDataSet());
    EXPECT_TRUE(Driver->GetOnExecuteCommand());
    EXPECT_TRUE(Driver->GetOnGetBackUpdatedValues());
  }

  // What the text holds, and what it leaves out because it is the default.
  for (const char* Line : {"SortOrder = 'NAME DESC'", "TreeList.Active = True", "TreeList.FullBuildCheck = False",
                           "ExternalMemData = Master", "DataDriver = Driver", "IndexDefs = <", "FieldDefs = <",
                           "Filtered = True", "OnFilterRecord = TableFilterRecord", "MasterSource = MasterSource",
                           "OnRecordsViewTreeNodeCollapsed = TableNodeCollapsed", "InsertCommand.CommandType = cthStoredProc",
                           "MacroVars.SpecMacros.FilterMacroName = '%Where%'", "AutoIncrement.InitValue = -100",
                           "OnExecuteCommand = DriverExecuteCommand", "DynaSQLParams.SkipUnchangedFields = True"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line;
  // The search runs over the whole text and not over one component, so "Options = []" would also
  // match any longer property name ending in Options. A new component or property in MakeModule
  // that writes such a line makes this loop fail.
  for (const char* Line : {"UpdateCommand.CommandType", "SelectCommand.CommandType", "SortOrderMacroName",
                           "ResolveToDataSet", "MasterDetailSide = mdsOnSelfKv", "Options = []", "Params = <>"})
    EXPECT_EQ(Text.find(Line), std::string::npos) << Line;
}

// FieldDefs and IndexDefs go with the form only while StoreDefs is on; read, they rebuild the table.
TEST(MemTableForm, DefinitionsAreStoredOnlyWithStoreDefs) {
  RegisterFormClasses();
  TMTFormModule M(nullptr);
  M.SetName(L"Module");
  auto* T = new TMemTableKv(&M);
  T->SetName(L"T");
  // The table is not opened in this test: definitions alone are enough for the two properties to
  // be written. The same module is written twice with nothing changed but StoreDefs, so the flag
  // accounts for the difference.
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetIndexDefs()->AddIndexDef()->SetFields(L"ID");
  T->SetStoreDefs(false);
  std::string Text = ToText(Binary(&M));
  EXPECT_EQ(Text.find("FieldDefs"), std::string::npos);
  EXPECT_EQ(Text.find("IndexDefs"), std::string::npos);
  T->SetStoreDefs(true);
  Text = ToText(Binary(&M));
  EXPECT_NE(Text.find("FieldDefs"), std::string::npos);
  EXPECT_NE(Text.find("IndexDefs"), std::string::npos);
}

// A form text written by hand: definitions, a unique index, a sort order and a filter that the
// table uses once it is made.
TEST(MemTableForm, AHandWrittenFormTextDrivesTheTable) {
  RegisterFormClasses();
  const std::string Text =
      "object Module: TMTFormModule\n"
      "  object T: TMemTableKv\n"
      "    FieldDefs = <\n"
      "      item\n"
      "        Name = 'ID'\n"
      "        DataType = ftInteger\n"
      "      end\n"
      "      item\n"
      "        Name = 'NAME'\n"
      "        DataType = ftWideString\n"
      "        Size = 20\n"
      "      end>\n"
      "    Filter = 'ID > 1'\n"
      "    Filtered = True\n"
      "    IndexDefs = <\n"
      "      item\n"
      "        Name = 'ByName'\n"
      "        Fields = 'NAME'\n"
      "        Options = [ixUnique]\n"
      "      end>\n"
      "    SortOrder = 'NAME'\n"
      "    StoreDefs = True\n"
      "  end\n"
      "end\n";
  std::unique_ptr<TMTFormModule> M = Read(Text);
  auto* T = Find<TMemTableKv>(M.get(), L"T");
  ASSERT_NE(T, nullptr);
  // Reading only set the properties, as the text has no records and doesn't open the table. The
  // fields and the unique index are made here from the definitions that were read.
  T->CreateDataSet();
  // The rows are added out of name order, so the expected sequence can't come from insertion
  // order. ID > 1 drops row 1, and sorting the rest by NAME gives b, ç, that is IDs 2, 3.
  T->AppendRecord({3, L"ç"});
  T->AppendRecord({1, L"a"});
  T->AppendRecord({2, L"b"});
  std::vector<Integer> Ids;
  for (T->First(); !T->Eof(); T->Next()) Ids.push_back(T->FieldByName(L"ID")->GetAsInteger());
  EXPECT_EQ(Ids, (std::vector<Integer>{2, 3}));
  // The name a belongs to row 1, which the filter hides, so the unique index must also cover
  // records that are not visible.
  EXPECT_THROW(T->AppendRecord({4, L"a"}), Exception) << "the unique index";
  // The count covers visible rows. Had the refused row been kept, its ID 4 would pass the filter
  // and the count would be 3.
  EXPECT_EQ(T->GetRecordCount(), 2);
}

// A property the table does not have, or a value of the wrong kind, raises the reader's error
// naming it; the components read before it stay as they were read.
TEST(MemTableForm, AWrongPropertyRaisesTheReadersErrorAndKeepsWhatWasRead) {
  RegisterFormClasses();
  // Line is the faulty property put into the second table, and Message is a part of the error text
  // that must appear, not the whole of it.
  struct TCase {
    const char* Line;
    const wchar_t* Message;
  };
  // The cases are an unknown property, a number where a string belongs, an unknown member of a
  // set, and an unknown property of a nested object. For the last one the message needs to name
  // just the inner part, Activ.
  const TCase Cases[] = {
      {"    SortOrdr = 'NAME'\n", L"SortOrdr"},
      {"    SortOrder = 12\n", L"Invalid property value"},
      {"    Options = [mtoNoSuchOption]\n", L"mtoNoSuchOption"},
      {"    TreeList.Activ = True\n", L"Activ"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    const std::string Text = std::string("object Module: TMTFormModule\n") +
                             "  object First: TMemTableKv\n"
                             "    SortOrder = 'ID'\n"
                             "    FetchAllOnOpen = True\n"
                             "  end\n"
                             "  object Second: TMemTableKv\n" +
                             C.Line +
                             "  end\n"
                             "end\n";
    // The module is created outside the try block so that it outlives the exception. The Read
    // helper would destroy it, and First could not be examined.
    auto M = std::make_unique<TMTFormModule>(nullptr);
    TMemoryStream In;
    In.Write(Text.data(), Integer(Text.size()));
    In.SetPosition(0);
    try {
      ReadComponentFromStream(&In, M.get());
      // Reached only if no error was raised. It records the failure without leaving the test, so
      // the checks on First still run.
      ADD_FAILURE() << "read";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    auto* First = Find<TMemTableKv>(M.get(), L"First");
    ASSERT_NE(First, nullptr);
    // The table has no field ID, yet the sort order is kept: on a closed table it is just a stored
    // value.
    EXPECT_EQ(First->GetSortOrder(), String(L"ID"));
    EXPECT_TRUE(First->GetFetchAllOnOpen());
  }
}

// An index of a field the table lacks is refused when the table opens, not while the form is
// read: the components after the table are read whole.
TEST(MemTableForm, AnIndexOfAMissingFieldFailsWhenTheTableOpens) {
  RegisterFormClasses();
  // When the table is written open, reading the form reopens it and the read itself raises. When
  // it is written closed, the read succeeds and the explicit Open call raises. The checks after
  // the catch are the same for both.
  for (const bool Open : {false, true}) {
    SCOPED_TRACE(Open ? "opened by the form" : "opened later");
    TMTFormModule M(nullptr);
    M.SetName(L"Module");
    auto* T = new TMemTableKv(&M);
    T->SetName(L"T");
    T->GetFieldDefs()->Add(L"ID", ftInteger);
    T->CreateDataSet();
    T->AppendRecord({1});
    // The definition is added after CreateDataSet, since making the table with it already present
    // would have to build the index and fail here instead of on reading.
    T->GetIndexDefs()->AddIndexDef()->SetFields(L"NOPE");
    if (!Open) T->Close();
    auto* After = new TMemTableKv(&M);
    After->SetName(L"After");
    After->SetSortOrder(L"ID");
    const std::string Stream = Binary(&M);

    auto R = std::make_unique<TMTFormModule>(nullptr);
    TMemoryStream In;
    In.Write(Stream.data(), Integer(Stream.size()));
    In.SetPosition(0);
    // Declared outside the try block so that either way of failing leaves its message here. If
    // nothing is raised it stays empty, and the search for NOPE below fails as well.
    String Refused;
    try {
      ReadComponentFromStream(&In, R.get());
      // This local name hides the Read helper inside the block, and the one declared after the
      // catch does so for the rest of the loop body.
      auto* Read = Find<TMemTableKv>(R.get(), L"T");
      ASSERT_NE(Read, nullptr);
      EXPECT_FALSE(Read->GetActive());
      Read->Open();
      ADD_FAILURE() << "opened";
    } catch (const Exception& E) {
      Refused = E.Message();
    }
    EXPECT_NE(Refused.find(L"NOPE"), String::npos) << Refused;
    auto* Read = Find<TMemTableKv>(R.get(), L"T");
    ASSERT_NE(Read, nullptr);
    EXPECT_FALSE(Read->GetActive());
    // The pointer is kept and used again after the table has been closed and reopened, so the
    // index list must live as long as the stored data and not just while the table is open.
    TMTIndexesKv* Indexes = Read->GetMemTableData()->GetRecordsList()->GetIndexes();
    EXPECT_EQ(Indexes->GetCount(), 0) << "a refused opening leaves no index behind";
    EXPECT_EQ(Read->GetMemTableData()->GetRecordsList()->GetCount(), 1) << "its records were read";
    // After follows T in the stream. When the form opens the table, finding After complete shows
    // that the opening came after all components had been read.
    auto* ReadAfter = Find<TMemTableKv>(R.get(), L"After");
    ASSERT_NE(ReadAfter, nullptr);
    EXPECT_EQ(ReadAfter->GetSortOrder(), String(L"ID"));
    // Mended, the table opens, and opening again makes no second index.
    Read->GetIndexDefs()->GetItem(0)->SetFields(L"ID");
    // Making the mended index unique lets the last check tell a working index from one that is
    // merely listed.
    Read->GetIndexDefs()->GetItem(0)->SetOptions({ixUnique});
    // The first Close meets a table that is already closed and must do nothing harmful. The later
    // rounds would raise the index count to 2 or 3 if each opening added its own index.
    for (Integer Round = 0; Round < 3; ++Round) {
      Read->Close();
      Read->Open();
    }
    EXPECT_EQ(Read->GetRecordCount(), 1);
    ASSERT_EQ(Indexes->GetCount(), 1);
    EXPECT_TRUE(Indexes->GetItems(0)->GetActive());
    // The record with ID 1 came from the stream, so the index must have been built over the
    // records already there, not just over those appended later.
    EXPECT_THROW(Read->AppendRecord({1}), Exception) << "unique";
  }
}

}  // namespace MemTableFormTest
