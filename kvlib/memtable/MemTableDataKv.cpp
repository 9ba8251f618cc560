/*
 * Registers the storage classes for streaming and sets two type codes, under a count that lets
 * several users start and stop it independently. The first start does the work and the last
 * shutdown removes the classes again.
 */
#include "kvlib/memtable/MemTableDataKv.h"

#include <vector>

// ---- Unit start-up ------------------------------------------------------------------------------

namespace {
Integer MemTableStartupCount = 0;

std::vector<TClass> MemTableStorageClasses() {
  return {TMemTableDataKv::StaticClass(),        TMTDataStructKv::StaticClass(),         TRecordsListKv::StaticClass(),
          TMTDataFieldKv::StaticClass(),         TMTStringDataFieldKv::StaticClass(),    TMTNumericDataFieldKv::StaticClass(),
          TMTDateTimeDataFieldKv::StaticClass(), TMTBlobDataFieldKv::StaticClass(),      TMTBooleanDataFieldKv::StaticClass(),
          TMTInterfaceDataFieldKv::StaticClass(), TMTVariantDataFieldKv::StaticClass(),  TMTRefObjectFieldKv::StaticClass(),
          TMTSQLTimeStampDataFieldKv::StaticClass()};
}
}  // namespace

void MemTableDataKvStartup() {
  if (MemTableStartupCount > 0) {
    ++MemTableStartupCount;
    return;
  }
  // Counted only once it went through: a start that failed half way is made again whole.
  for (TClass C : MemTableStorageClasses()) RegisterClass(C);
  varByteArrayKv = VarType(VarArrayCreate({0, 1}, varByte));
  varUStringKv = varUString;
  MemTableStartupCount = 1;
}

void MemTableDataKvShutdown() {
  // With two starts, the first shutdown lowers the count to 1 and returns, and the second
  // unregisters. A shutdown without a start does nothing, so the count cannot turn negative.
  if (MemTableStartupCount == 0 || --MemTableStartupCount > 0) return;
  for (TClass C : MemTableStorageClasses()) UnRegisterClass(C);
}
