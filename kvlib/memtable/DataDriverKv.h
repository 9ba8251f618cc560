/*
 * Declares the driver between an in-memory table and its data source, with the events that can
 * replace its steps. For the steps with an event, a method such as UpdateRecord calls the event
 * when one is set and otherwise the matching Default method, so a descendant overrides the Default
 * one to keep the event working. Reading, applying and refreshing share the provider, the reader
 * and the map of field positions kept in the private part. The SQL driver is included at the end
 * because it derives from the class declared here.
 */
#pragma once
// DataDriverKv: the providers an in-memory table is filled from and writes its changes back to.
// TDataDriverKv reads from and resolves to another dataset (ProviderDataSet); every step can be
// replaced by an event. The table knows it through IDataDriverConsumerKv.

#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/memtable/MemTableDataKv.h"

class TDataDriverKv;

// What a driver knows of the table it serves: one consumer at a time. Found by dynamic_cast.
class IDataDriverConsumerKv : public virtual IInterface {
 public:
  virtual void SetDataDriverConsumer(TComponent* Consumer) = 0;
  virtual TComponent* GetDataDriverConsumer() = 0;
};

// ApplyUpdates acts on the choice: abort stops quietly, raise passes the exception on,
// ueaCountinueKv merges the change although the provider refused it, retry sends it again, and
// ueaCountinueSkip leaves it pending.
DECLARE_ENUM(TUpdateErrorActionKv, ueaBreakAbortKv, ueaBreakRaiseKv, ueaCountinueKv, ueaRetryKv, ueaCountinueSkip)

using TDataDriverBuildDataStructKvEvent = Closure<void(TDataDriverKv* DataDriver, TMTDataStructKv* DataStruct)>;
using TDataDriverProduceDataReaderKvEvent =
    Closure<void(TDataDriverKv* DataDriver, TDataSet*& DataReader, bool& FreeOnEof)>;
using TDataDriverAssignFieldValueKvEvent =
    Closure<void(TDataDriverKv* DataDriver, TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec,
                 Integer DataFieldIndex, TDataValueVersionKv DataValueVersion, TDataSet* ReaderDataSet)>;
using TDataDriverReadRecordKvEvent =
    Closure<void(TDataDriverKv* DataDriver, TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec, bool& ProviderEOF)>;
using TDataDriverRecordKvEvent =
    Closure<void(TDataDriverKv* DataDriver, TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec)>;
using TDataDriverUpdateErrorKvEvent = Closure<void(TDataDriverKv* DataDriver, TMemTableDataKv* MemTableData,
                                                   TMemoryRecordKv* MemRec, TUpdateErrorActionKv& Action)>;

// Holds plain pointers to the provider, the consumer and the side parent and owns none of them.
// The one dataset it may own is a reader that was handed over with FreeOnEof set.
class TDataDriverKv : public TComponent, public IDataDriverConsumerKv, public ISideOwnedComponentKv {
  DECLARE_CLASS(TDataDriverKv, TComponent)
 public:
  explicit TDataDriverKv(TComponent* AOwner);
  ~TDataDriverKv() override;

  // ---- Reading
  virtual TDataSet* GetDataReader();
  // Adds up to Count records (all for a negative Count) as fetched records; answers how many came.
  virtual Integer ReadData(TMemTableDataKv* MemTableData, Integer Count);
  virtual void BuildDataStruct(TMTDataStructKv* DataStruct);
  // Uses the current reader if there is one, else the provider; with neither, the structure is
  // left as it was.
  virtual void DefaultBuildDataStruct(TMTDataStructKv* DataStruct);
  // FreeOnEof set to true passes ownership of DataSet to the driver, which deletes it when the end
  // flag is raised.
  virtual void DefaultProduceDataReader(TDataSet*& DataSet, bool& FreeOnEof);
  // Sets ProviderEOF instead of filling Rec when nothing is left; ReadData then discards Rec.
  virtual void DefaultReadRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* Rec, bool& ProviderEOF);
  // Copies one field into the given value version. Reading writes the current value, while
  // refreshing from the provider writes dvvRefreshValue.
  virtual void AssignFieldValue(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec, Integer DataFieldIndex,
                                TDataValueVersionKv DataValueVersion, TDataSet* ReaderDataSet);
  virtual void DefaultAssignFieldValue(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec, Integer DataFieldIndex,
                                       TDataValueVersionKv DataValueVersion, TDataSet* ReaderDataSet);

  // ---- Applying
  virtual Integer ApplyUpdates(TMemTableDataKv* MemTableData);
  // Reports failure by raising; returning normally makes ApplyUpdates merge the record.
  virtual void UpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec);
  // The result is not looked at by UpdateRecord, so a refusal has to be raised and not returned.
  virtual Integer DefaultUpdateRecord(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec);
  virtual void DefaultUpdateError(TMemTableDataKv* MemTableData, TMemoryRecordKv* MemRec,
                                  TUpdateErrorActionKv& Action);

  // ---- Refreshing
  virtual void RefreshRecord(TMemoryRecordKv* MemRecord);
  // Raises when the key is not set or finds no record; without a provider it does nothing.
  virtual void DefaultRefreshRecord(TMemoryRecordKv* MemRecord);
  virtual void RefreshReader();

  // ---- Master-detail
  virtual void SetReaderParamsFromCursor(TDataSet* DataSet);
  // Answers whether the reader's parameters differ from the fields of DataSet, without changing
  // them.
  virtual bool RefreshReaderParamsFromCursor(TDataSet* DataSet);

  virtual void ConsumerClosed(TDataSet* ConsumerDataSet);
  // A driver without a connection of its own has nothing to wait for; the SQL driver asks its
  // connection provider.
  virtual bool ConnectionIsPostponed() { return false; }
  virtual void AddPostponedActivationDataSet(TDataSet*) {}

  // A single pointer is kept, so setting another consumer replaces the former one.
  void SetDataDriverConsumer(TComponent* Consumer) override { FDataDriverConsumer = Consumer; }
  TComponent* GetDataDriverConsumer() override { return FDataDriverConsumer; }
  bool IsSideParentedBy(TComponent* AComponent) override;
  void SetSideParent(TComponent* AComponent) override;

  const String& GetKeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& Value) { FKeyFields = Value; }
  TDataSet* GetProviderDataSet() const { return FProviderDataSet; }
  void SetProviderDataSet(TDataSet* Value);
  TDataSet* GetReaderDataSet() const { return FReaderDataSet; }
  bool GetProviderEOF() const { return FProviderEOF; }
  // Going from false to true also deletes an owned reader, so a pointer obtained from
  // GetReaderDataSet may be dangling afterwards.
  void SetProviderEOF(bool Value);
  bool GetResolveToDataSet() const { return FResolveToDataSet; }
  void SetResolveToDataSet(bool Value) { FResolveToDataSet = Value; }

  TDataDriverAssignFieldValueKvEvent GetOnAssignFieldValue() const { return FOnAssignFieldValue; }
  void SetOnAssignFieldValue(TDataDriverAssignFieldValueKvEvent Value) { FOnAssignFieldValue = Value; }
  TDataDriverBuildDataStructKvEvent GetOnBuildDataStruct() const { return FOnBuildDataStruct; }
  void SetOnBuildDataStruct(TDataDriverBuildDataStructKvEvent Value) { FOnBuildDataStruct = Value; }
  TDataDriverProduceDataReaderKvEvent GetOnProduceDataReader() const { return FOnProduceDataReader; }
  void SetOnProduceDataReader(TDataDriverProduceDataReaderKvEvent Value) { FOnProduceDataReader = Value; }
  TDataDriverReadRecordKvEvent GetOnReadRecord() const { return FOnReadRecord; }
  void SetOnReadRecord(TDataDriverReadRecordKvEvent Value) { FOnReadRecord = Value; }
  TDataDriverRecordKvEvent GetOnRefreshRecord() const { return FOnRefreshRecord; }
  void SetOnRefreshRecord(TDataDriverRecordKvEvent Value) { FOnRefreshRecord = Value; }
  TDataDriverUpdateErrorKvEvent GetOnUpdateError() const { return FOnUpdateError; }
  void SetOnUpdateError(TDataDriverUpdateErrorKvEvent Value) { FOnUpdateError = Value; }
  TDataDriverRecordKvEvent GetOnUpdateRecord() const { return FOnUpdateRecord; }
  void SetOnUpdateRecord(TDataDriverRecordKvEvent Value) { FOnUpdateRecord = Value; }

  PUBLISHED_DECL(TDataDriverKv);

 protected:
  // Called after the structure is built from a dataset, for what the dataset's fields do not tell,
  // such as auto-increment.
  virtual void AdjustDataStruct(TFields*, TMTDataStructKv*) {}
  // The provider's parameters (its IProviderSupport ones); null when it has none.
  virtual TParams* GetProviderParams();
  // Assigns Params from DataSet's fields of their names (unbound ones only, unless All).
  void AssignParamsFromCursor(TParams* Params, TDataSet* DataSet, bool All);
  // False for null Params, so a driver without parameters does not ask for a refresh.
  bool ParamsDifferFromCursor(TParams* Params, TDataSet* DataSet);
  // The provider's key: KeyFields, else its fields of a key-eligible type joined by ";".
  String ProviderKeyFields();
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // While false, the side parent is neither set, reported nor streamed.
  bool FSideParentable = false;

 private:
  TComponent* FDataDriverConsumer = nullptr;  // the table clears itself before it goes
  String FKeyFields;
  TDataSet* FProviderDataSet = nullptr;
  // Raised when reading meets the end, when the consumer closes and on destruction; lowered by
  // GetDataReader when it asks for a new reader.
  bool FProviderEOF = false;
  TDataSet* FReaderDataSet = nullptr;
  // True means the driver deletes the reader; it is reset whenever the reader pointer is given up.
  bool FReaderDataSetFreeOnEof = false;
  bool FResolveToDataSet = true;
  TComponent* FSideParent = nullptr;
  // Holds the streamed name between reading and Loaded, which turns it into FSideParent and clears
  // it.
  String FSideParentName;
  // For each table field, the index of the reader field of the same name, or -1. Empty means not
  // built; it has to be cleared when another dataset is read.
  std::vector<Integer> FDataToRecFields;
  TDataDriverAssignFieldValueKvEvent FOnAssignFieldValue;
  TDataDriverBuildDataStructKvEvent FOnBuildDataStruct;
  TDataDriverProduceDataReaderKvEvent FOnProduceDataReader;
  TDataDriverReadRecordKvEvent FOnReadRecord;
  TDataDriverRecordKvEvent FOnRefreshRecord;
  TDataDriverUpdateErrorKvEvent FOnUpdateError;
  TDataDriverRecordKvEvent FOnUpdateRecord;
};

// The field types a provider key is made of when KeyFields is empty.
bool IsKeyEligibleFieldTypeKv(TFieldType T);

#include "kvlib/memtable/datadriverkv/SQLDataDriver.h"
