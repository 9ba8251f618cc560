// The product's database server, "Zelkor-PG10", and the demo databases: set up by a new
// installation, completed by the update road on a folder whose set-up was cut off.

#include <algorithm>

#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "installer/qalmain/Internal.h"

using namespace qalmain;

namespace {

// Whether the role or the database Name is on the server, asked of the server itself: 1 yes, 0 no,
// -1 when the server could not be asked (psql's exit code 1 is the error raised here).
const wchar_t RoleQuery[] = L"pg_roles WHERE rolname";
const wchar_t DatabaseQuery[] = L"pg_database WHERE datname";
String ExistsCheck(const wchar_t* Query, const String& Name) {
  return L"-p 5452 -d postgres -c \"DO $$BEGIN IF NOT EXISTS (SELECT FROM " + String(Query) + L" = '" + Name +
         L"') THEN RAISE EXCEPTION 'yok: " + Name + L"'; END IF; END$$;\"";
}

}  // namespace

TDatabaseService qalmain::DatabaseServiceOf(const String& F) {
  TDatabaseService Service;
  Service.State = GetServiceState(L"", PostgreSqlService);
  if (Service.State == 0) return Service;
  const std::vector<String> Words = CommandWords(ServiceCommandLine(PostgreSqlService));
  if (Words.empty()) return Service;
  Service.Program = Words[0];
  String Data;
  for (size_t I = 1; I + 1 < Words.size() && Data.empty(); ++I)
    if (Words[I] == L"-D") Data = Words[I + 1];
  Service.OfFolder = !Data.empty() && SamePath(Service.Program, F + L"\\Postgresql\\bin\\pg_ctl.exe") &&
                     SamePath(Data, F + L"\\Postgresql\\data");
  return Service;
}

void TfrmQalMain::InstallPostgreSql() {
  SetUpDatabaseServer(GetRunFolder() + L"\\" + ProductFolderName(rgVersiyon->GetItemIndex() == 1));
}

void TfrmQalMain::SetUpDatabaseServer(const String& F) {
  ResetProgress();
  const String Bin = F + L"\\Postgresql\\bin\\";
  const String DataFolder = F + L"\\Postgresql\\data";
  const String Data = Quoted(DataFolder);
  const TDatabaseService Found = DatabaseServiceOf(F);
  if (Found.State != 0 && !Found.OfFolder) {
    // Another installation's server (the versions share its name and port): this one uses it as it
    // is, and neither changes nor starts what is not its own.
    if (Found.State != SERVICE_RUNNING)
      throw Exception(String(PostgreSqlService) + L" hizmeti başka bir kuruluma ait ve çalışmıyor: " + Found.Program);
    AddToLog(LogWhite, String(PostgreSqlService) +
                           L" hizmeti başka bir kuruluma ait ve çalışıyor, PostgreSQL kurulumu atlandı: " + Found.Program);
    Application->ProcessMessages();
    return;
  }
  Application->ProcessMessages();
  AddToLog(LogWhite, L"PostgreSQL hizmeti kuruluyor ..");
  // A run cut off from outside registered it from this folder, or began its data folder: what that
  // run left undone is done now.
  const bool Completing = Found.State != 0 || FolderHasEntries(DataFolder);
  if (Found.State != 0) AddToLog(LogWhite, L"Yarım kalan PostgreSQL kurulumu tamamlanıyor: " + String(PostgreSqlService));
  // A program that failed does not stop the next ones (the runtime may be there already):
  // whether the server came up is checked once it was started.
  bool Failed = false;
  auto Run = [&](const String& FileName, const String& Parameters, const String& Folder,
                 std::initializer_list<Cardinal> AlsoGood = {}) {
    Cardinal Code = 0;
    if (!RunAndWait(FileName, Parameters, 0, Folder, &Code)) {
      Failed = true;  // its red line is written
    } else if (Code != 0 && std::find(AlsoGood.begin(), AlsoGood.end(), Code) == AlsoGood.end()) {
      AddToLog(LogRed, ProgramFailure(FileName, Code));
      Failed = true;
    }
  };
  // The runtime's installer also ends well with "a newer version is installed" and "restart needed".
  Run(L"vcredist_x64", L"/Q", F + L"\\PostgreSql\\installer\\", {1638, 3010});
  // A data folder begun is never written over (initdb refuses one too): whether it is whole shows
  // when the server starts on it.
  if (!FolderHasEntries(DataFolder)) Run(L"initdb", L"-D " + Data + L" -E \"UTF8\" --locale=\"tr_TR\" -c port=5452", Bin);
  if (Found.State == 0) Run(L"pg_ctl", L"register -N \"Zelkor-PG10\" -D " + Data + L" -w", Bin);
  if (GetServiceState(L"", PostgreSqlService) != SERVICE_RUNNING)
    Run(L"net", String(L"start ") + PostgreSqlService, GetSystemX86Folder());
  // Without its database server the product cannot work: the installation must not end as if it could.
  if (!WaitUntilRunning(PostgreSqlService))
    throw Exception(String(L"PostgreSQL hizmeti başlatılamadı: ") + PostgreSqlService);
  // The product logs in as the superuser. A server this run made has no such role yet; one a
  // cut-off run left may have it, and is asked first. A role not made is asked after: the run must
  // not end as if the product could log in when the server says it cannot.
  Integer Role = Completing ? ExistsOnServer(Bin, RoleQuery, L"postgres") : 0;
  if (Role == 0) {
    Cardinal Code = 0;
    const bool Ran = RunAndWait(L"psql",
                                String(L"-p 5452 -d postgres -c  \"CREATE ROLE postgres WITH LOGIN SUPERUSER CREATEDB "
                                       L"CREATEROLE INHERIT REPLICATION CONNECTION LIMIT -1 PASSWORD '") +
                                    SuperuserPassword + L"'\";",
                                0, Bin, &Code);
    if (Ran && Code == 0) {
      Role = 1;
    } else {
      if (Ran) AddToLog(LogRed, ProgramFailure(L"psql", Code));
      Failed = true;
    }
  }
  if (Role != 1 && ExistsOnServer(Bin, RoleQuery, L"postgres") != 1)
    throw Exception(L"PostgreSQL süper kullanıcı rolü oluşturulamadı: postgres");
  if (!Failed) AddToLog(LogGreen, L"PostgreSQL hizmeti kuruldu ..");
  {
    TRegistry Registry;
    Registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (Registry.OpenKey(String(ServicesKey) + PostgreSqlService, false)) {
      Registry.WriteString(L"DisplayName", L"Zelkor PostgreSQL veritabanı Sunucusu");
      Registry.WriteString(L"Description", L"Zelkor PostgreSQL Port 5452");
    }
  }
  Application->ProcessMessages();
}

Integer TfrmQalMain::ExistsOnServer(const String& Bin, const wchar_t* Query, const String& Name) {
  Cardinal Code = 0;
  if (!RunAndWait(L"psql", ExistsCheck(Query, Name), 0, Bin, &Code)) return -1;
  return Code == 0 ? 1 : Code == 1 ? 0 : -1;
}

String TfrmQalMain::CreateDemoDatabases() {
  if (!chDbDemo->GetChecked() || rgSector->GetItemIndex() < 0) return String();
  return RestoreDemoDatabases(GetRunFolder() + L"\\Zelkor 6.0",
                              rgSector->GetItemIndex() == 0 ? L"market" : L"restoran", nullptr);
}

String TfrmQalMain::RestoreDemoDatabases(const String& F, const String& Sector, const TLastingState* Completing) {
  const String Backups = F + L"\\demodata\\" + Sector;
  const wchar_t* const Databases[] = {L"zelkor6_001", L"zelkor6_sistem"};
  for (const wchar_t* Database : Databases) {
    const String Backup = Backups + L"\\" + Database + L".backup";
    if (!FileExists(Backup)) {
      AddToLog(LogRed, L"Demo veritabanı yedeği bulunamadı: " + Backup);
      return L"demo veritabanı yedeği bulunamadı: " + Backup;
    }
  }
  ResetProgress();
  Application->ProcessMessages();
  AddToLog(LogWhite, Sector + L" sektörü için demo veritabanları oluşturuluyor...");
  const String Bin = F + L"\\Postgresql\\bin\\";
  // A step that failed ends the demo data here: a restore into a database that is not there, or
  // over half a restore, would only fail again.
  auto Run = [&](const String& FileName, const String& Parameters) {
    Cardinal Code = 0;
    if (!RunAndWait(FileName, Parameters, 0, Bin, &Code)) throw Exception(FileName + L" çalıştırılamadı");
    if (Code != 0) throw Exception(ProgramFailure(FileName, Code));
  };
  String Left;
  try {
    for (const wchar_t* Database : Databases) {
      const String Name = Database;
      if (Completing) {
        // What the cut-off run restored whole stays; a database it began, or one of that name it
        // cannot prove its own, is not written over: what is left is said.
        if (Completing->HasEnded(DemoDatabaseStep + Name)) continue;
        const Integer There = ExistsOnServer(Bin, DatabaseQuery, Name);
        if (There != 0) {
          const String Why = There == 1 ? Name + L" veritabanı yarım kalmış olabilir, elle silinip yeniden yüklenmeli"
                                        : Name + L" veritabanı sunucuya sorulamadı";
          AddToLog(LogRed, L"Demo veritabanı geri yükleme hatası: " + Why);
          Left += (Left.empty() ? L"" : L", ") + Why;
          continue;
        }
      }
      FNote.Begin(DemoDatabaseStep + Name);
      AddToLog(LogWhite, Name + L" veritabanı oluşturuluyor...");
      Run(L"psql", L"-p 5452 -d postgres -c \"CREATE DATABASE " + Name + L" WITH OWNER = postgres ENCODING = 'UTF8';\"");
      AddToLog(LogWhite, Name + L" veritabanı geri yükleniyor...");
      Run(L"pg_restore", L"-p 5452 -d " + Name + L" -v " + Quoted(Backups + L"\\" + Name + L".backup"));
      AddToLog(LogGreen, Name + L" veritabanı geri yüklendi...");
      FNote.End(DemoDatabaseStep + Name);
    }
    if (Left.empty()) AddToLog(LogGreen, L"Demo veritabanları başarıyla oluşturuldu ve geri yüklendi...");
  } catch (const Exception& E) {
    AddToLog(LogRed, L"Demo veritabanı geri yükleme hatası: " + E.Message());
    Left += (Left.empty() ? L"" : L", ") + E.Message();
  }
  Application->ProcessMessages();
  return Left;
}

String TfrmQalMain::NoteFolderDatabaseServer(const String& P) {
  const TDatabaseService Found = DatabaseServiceOf(P);
  if (Found.State == 0) {
    // The package of the database server or its data folder: a set-up was begun here.
    if (DirectoryExists(P + L"\\Postgresql\\data") || FileExists(P + L"\\Postgresql\\bin\\pg_ctl.exe"))
      return L"PostgreSQL kurulumu tamamlanmamış, " + String(PostgreSqlService) + L" hizmeti kurulu değil: " + P +
             L"\\Postgresql";
    return String();
  }
  // Its own server, stopped: a set-up cut off before the start. Another installation's is not this update's.
  if (Found.OfFolder && Found.State == SERVICE_STOPPED) {
    for (Integer I = 0; I < FPostgreSqlServices->GetCount(); ++I)
      if (SameFileName(FPostgreSqlServices->GetStrings(I), PostgreSqlService)) return String();
    FPostgreSqlServices->Add(PostgreSqlService);
  }
  return String();
}
