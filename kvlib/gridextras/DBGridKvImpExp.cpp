/*
 * Moves a grid's cells to and from streams, files and the clipboard as tab-separated or quoted
 * text, RTF and a typed binary form. An export is one walk in TDBGridKvExport::ExportToStream,
 * which picks columns and records from the selection and calls the virtual writers in the order
 * prefix, title, records, footers, suffix; the derived classes decide what each call writes. An
 * import goes the other way: the base class chooses columns and moves through the dataset, while a
 * reader delivers value after value and sets Eos when its data ends. Both walks run with the
 * dataset's controls disabled.
 */
#include "kvlib/gridextras/DBGridKvImpExp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/db/DBConsts.h"
#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/classes/Streams.h"
#include "framework/sysutils/Encoding.h"
#include "framework/sysutils/Format.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"
#include "kvlib/gridextras/XMLSpreadsheetFormatKv.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

// Read by the constructor of the CSV writer, so a change here reaches the writers made afterwards.
// A 0 as separator writes the cells without anything between them, and a 0 as quote character
// turns quoting off.
Char CSVDefaultSeparator = L';';
Char CSVDefaultQuoteChar = L'"';

namespace {

// Null when the grid, its data source or the dataset is missing, so callers have a single result
// to test.
TDataSet* GridDataSet(TCustomDBGridKv* Grid) {
  TDataSource* Source = Grid ? Grid->GetDataSource() : nullptr;
  return Source ? Source->GetDataSet() : nullptr;
}

// The cast is unchecked, so the lists handed to this file must hold TColumnKv columns. An empty
// slot stays null, and the loops over columns test for that.
TColumnKv* ColumnAt(TColumnsKvList* Columns, Integer Index) { return static_cast<TColumnKv*>(Columns->GetColumn(Index)); }

// A column as the import's messages name it: its field, else its title.
String ImportColumnName(TColumnKv* Column) {
  return Column->GetFieldName().empty() ? Column->GetTitle()->GetCaption() : Column->GetFieldName();
}

// Goes to a selected record. A bookmark whose record is gone is skipped: it must never land on
// another record (a dataset may answer a stale bookmark with a neighbour).
bool GotoSelected(TDataSet* DataSet, const TBookmark& Bookmark) {
  // Being valid is not enough: after the jump the current record is compared with the mark again.
  // On false the dataset may already have moved, so the caller must skip the record rather than
  // work on the current one.
  if (Bookmark.IsEmpty() || !DataSet->BookmarkValid(Bookmark)) return false;
  DataSet->GotoBookmark(Bookmark);
  return DataSetCompareBookmarks(DataSet, DataSet->GetBookmark(), Bookmark) == 0;
}

// The rest of the stream, read in pieces the stream's 32-bit counts can carry.
void ReadRest(TStream* Stream, TBytes& Data) {
  const Int64 Left = Stream->GetSize() - Stream->GetPosition();
  if (Left <= 0) return;
  Data.resize(size_t(Left));
  // ReadBuffer takes a 32-bit count, so a piece is at most 1 GiB: 2.5 GiB left are read as 1, 1
  // and 0.5 GiB.
  for (Int64 Done = 0; Done < Left;) {
    const Integer Piece = Integer(std::min<Int64>(Left - Done, Int64(1) << 30));
    Stream->ReadBuffer(Data.data() + Done, Piece);
    Done += Piece;
  }
}

// The rest of the stream for a text reader: a memory stream's bytes are scanned where they lie,
// any other stream's are read whole. Either way the stream then stands at its end.
void TakeRest(TStream* Stream, TImportTextScanKv& Scan) {
  // For a memory stream the scan points into the stream's own bytes, so the stream must stay alive
  // and unchanged until the scan is dropped. For other streams it points into Scan.Own, which must
  // not be resized without setting Data and Size anew.
  if (auto* Memory = dynamic_cast<TCustomMemoryStream*>(Stream)) {
    const Int64 From = Memory->GetPosition(), Size = Memory->GetSize();
    if (From < Size) {
      Scan.Data = static_cast<const Byte*>(Memory->GetMemory()) + From;
      Scan.Size = size_t(Size - From);
      Memory->SetPosition(Size);
    }
    return;
  }
  ReadRest(Stream, Scan.Own);
  Scan.Data = Scan.Own.data();
  Scan.Size = Scan.Own.size();
}

bool Editing(TDataSet* DataSet) { return DataSet->GetState() == dsEdit || DataSet->GetState() == dsInsert; }

// Runs a walk with the dataset's controls disabled, then goes back to the grid's remembered place
// (when Restore, read as the walk ends) and enables the controls again, also when the walk fails;
// the walk's own error is the one the caller sees.
template <class TBody>
void GuardedWalk(TCustomDBGridKv* Grid, TDataSet* DataSet, const bool& Restore, TBody&& Body) {
  // The caller must have disabled the controls already, since every way out of here enables them
  // once. Restore is a reference so that the body can still change it while it runs; the import
  // switches it off to leave a record in edit.
  try {
    Body();
  } catch (...) {
    // A failure to go back is swallowed on this path, or it would replace the walk's own error.
    // After a walk that succeeded, the same failure is reported, once the controls are enabled.
    try {
      if (Restore) Grid->RestoreBookmark();
    } catch (...) {
    }
    DataSet->EnableControls();
    throw;
  }
  try {
    if (Restore) Grid->RestoreBookmark();
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
}

// The visible columns of the grid whose collection index lies in First..Last, in grid order.
void VisibleColumnsBetween(TCustomDBGridKv* Grid, Integer First, Integer Last, TColumnsKvList& List) {
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  // Both ends are clamped to the collection, so a negative First or a Last past the end does no
  // harm. When First lies above Last the list stays as it was.
  for (Integer I = std::max(First, 0); I <= Last && I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I)->GetVisible()) List.Add(Columns->GetColumn(I));
}

// A float sum step in units of 1/10000, halves to even; values past the 64-bit range saturate.
Int64 FixedPoint4(Double Value) {
  // 12.34 becomes 123400. NaN, the one value unequal to itself, counts as 0. The bounds of 9.2e18
  // lie just below the 64-bit limit of about 9.22e18, so the cast in the last line cannot
  // overflow.
  const Double Scaled = std::nearbyint(Value * 10000.0);
  if (!(Scaled == Scaled)) return 0;
  if (Scaled >= 9.2e18) return INT64_MAX;
  if (Scaled <= -9.2e18) return INT64_MIN;
  return Int64(Scaled);
}

Int64 SaturatedAdd(Int64 A, Int64 B) {
  Int64 R;
  // Two numbers overflow only when they have the same sign, so the sign of B alone tells which
  // limit was passed.
  if (__builtin_add_overflow(A, B, &R)) return B > 0 ? INT64_MAX : INT64_MIN;
  return R;
}

}  // namespace

// ==== Export =====================================================================================

TDBGridKvExport::TDBGridKvExport()
    : FColCellParamsKv(std::make_unique<TColCellParamsKv>()),
      FCellFont(std::make_unique<TFont>()),
      FFooterFont(std::make_unique<TFont>()) {}

TDBGridKvExport::~TDBGridKvExport() = default;

// A column list set before the export wins over the one the selection offers. The sums are laid
// out row by row, one cell for each footer row and column: with 3 columns, row 1 and column 2
// share cell 1 * 3 + 2 = 5. They start at 0 again for each walk that writes a head.
void TDBGridKvExport::ChooseColumns(TColumnsKvList* Columns) {
  if (!FExpCols) FExpCols = Columns;
  FooterValues.assign(size_t(std::max(FDBGridKv->GetFooterRowCount(), 0)) * size_t(FExpCols->Count()), 0);
  FSummedFields.assign(FooterValues.size(), {});
}

// The columns must be chosen before the prefix is written, since a prefix may describe them: the
// binary writer puts their count into its header.
void TDBGridKvExport::WriteHead(TColumnsKvList* Columns) {
  ChooseColumns(Columns);
  WritePrefix();
  if (FDBGridKv->GetOptions().Contains(dgTitles)) WriteTitle(FExpCols);
}

void TDBGridKvExport::WriteFooters(TColumnsKvList* Columns) {
  for (Integer Row = 0; Row < FDBGridKv->GetFooterRowCount(); ++Row) WriteFooter(Columns, Row);
}

void TDBGridKvExport::ExportToStream(TStream* Stream, bool IsExportAll) {
  FStream = Stream;
  // Fields found by an earlier export may be gone.
  FSummedFields.clear();
  TCustomDBGridKv* Grid = FDBGridKv;
  TDataSet* DataSet = GridDataSet(Grid);
  if (!DataSet) return;
  TDBGridKvSelection* Selection = Grid->GetSelection();
  const TDBGridKvSelectionType Kind = IsExportAll ? gstAll : Selection->GetSelectionType();
  // From here on the controls stay disabled until GuardedWalk has finished, so the grid does not
  // follow the walk from record to record.
  DataSet->DisableControls();
  Grid->SaveBookmark();
  bool Written = false;
  FOwnCols = std::make_unique<TColumnsKvList>();
  // Walks the records from the first to the end (or to the count taken at the start).
  auto WalkAll = [&] {
    const Integer Count = DataSet->GetRecordCount();
    DataSet->First();
    while (!DataSet->GetEof()) {
      WriteRecord(FExpCols);
      CalcFooterValues();
      // A sequenced dataset stops at the number of records counted at the start, so records that
      // appear at the end during the walk are not written. Other datasets run until Eof.
      if (DataSet->IsSequenced() && DataSet->GetRecNo() >= Count) break;
      DataSet->Next();
    }
  };
  // The private list goes with this walk: a later walk must not find it in FExpCols.
  struct TForget {
    TDBGridKvExport* Self;
    ~TForget() {
      if (Self->FExpCols == Self->FOwnCols.get()) Self->FExpCols = nullptr;
    }
  } Forget{this};
  // A single cell does not move the dataset, so for gstNon there is no place to go back to and
  // Restore is false.
  GuardedWalk(Grid, DataSet, Kind != gstNon, [&] {
    switch (Kind) {
      case gstRecordBookmarks: {
        WriteHead(Grid->GetVisibleColumns());
        TBookmarkListKv* Rows = Grid->GetSelectedRows();
        // The marks are copied before the walk, so the grid's selection list is not read any more
        // while the dataset moves.
        std::vector<TBookmark> Marks;
        for (Integer I = 0; I < Rows->GetCount(); ++I) Marks.push_back(Rows->GetItem(I));
        for (const TBookmark& Mark : Marks) {
          if (!GotoSelected(DataSet, Mark)) continue;
          CalcFooterValues();
          WriteRecord(FExpCols);
        }
        WriteFooters(FExpCols);
        break;
      }
      case gstRectangle: {
        TDBGridKvSelectionRect* Rect = Selection->GetRect();
        VisibleColumnsBetween(Grid, Rect->GetLeftCol(), Rect->GetRightCol(), *FOwnCols);
        const TBookmark Top = Rect->TopRow(), Bottom = Rect->BottomRow();
        WriteHead(FOwnCols.get());
        // A corner whose record is gone leaves no rows to walk.
        if (DataSet->BookmarkValid(Bottom) && GotoSelected(DataSet, Top)) {
          // The bottom record belongs to the rectangle, so each record is written first and
          // compared afterwards. Eof is the second way out, should the walk never meet the bottom
          // mark.
          while (true) {
            WriteRecord(FExpCols);
            CalcFooterValues();
            if (DataSetCompareBookmarks(DataSet, DataSet->GetBookmark(), Bottom) == 0) break;
            DataSet->Next();
            if (DataSet->GetEof()) break;
          }
        }
        WriteFooters(FExpCols);
        break;
      }
      case gstColumns: {
        TColumnsKvList* Chosen = Selection->GetColumns();
        for (Integer I = 0; I < Chosen->Count(); ++I)
          if (Chosen->GetColumn(I)) FOwnCols->Add(Chosen->GetColumn(I));
        WriteHead(FOwnCols.get());
        WalkAll();
        WriteFooters(FExpCols);
        break;
      }
      case gstAll:
        WriteHead(Grid->GetVisibleColumns());
        WalkAll();
        WriteFooters(FExpCols);
        break;
      // A single cell is written without title and footers: just prefix, one record with one
      // column, and suffix.
      case gstNon: {
        const Integer Index = Grid->GetSelectedIndex();
        // Nothing at all for an empty grid: not even the prefix.
        if (!DataSet->GetActive() || DataSet->IsEmpty() || Index < 0 || Index >= Grid->GetColumns()->GetCount())
          return;
        FOwnCols->Add(Grid->GetColumns()->GetColumn(Index));
        // The one column is what the writers' prefix lays out.
        if (!FExpCols) FExpCols = FOwnCols.get();
        WritePrefix();
        WriteRecord(FOwnCols.get());
        break;
      }
    }
    // The return for an empty grid above leaves the lambda and not the method. Written then stays
    // false and no suffix follows, so the writer's output stays empty.
    Written = true;
  });
  if (Written) WriteSuffix();
}

namespace {

[[noreturn]] void RaiseCannotCreate(const String& FileName, DWORD Error) {
  throw EFCreateError(L"Cannot create file \"" + ExpandFileName(FileName) + L"\". " + SysErrorMessage(Error));
}

// The target must take a write before anything is written: the rename that replaces it would
// pass over a read-only file, and a missing folder would be reported under the temporary name.
void CheckExportTarget(const String& FileName) {
  const DWORD Attributes = ::GetFileAttributesW(FileName.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    // A file that does not exist yet is fine, as the export will make it. Any other failure, such
    // as a missing folder, is raised here under the name the user gave.
    const DWORD Error = ::GetLastError();
    if (Error != ERROR_FILE_NOT_FOUND) RaiseCannotCreate(FileName, Error);
    return;
  }
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) RaiseCannotCreate(FileName, ERROR_ACCESS_DENIED);
  if (Attributes & FILE_ATTRIBUTE_READONLY) RaiseCannotCreate(FileName, ERROR_ACCESS_DENIED);
  // Opening for writing without truncating tells whether the file could be replaced, for instance
  // when another program holds it. The handle is closed at once, and the contents stay untouched.
  const HANDLE H = ::CreateFileW(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (H == INVALID_HANDLE_VALUE) RaiseCannotCreate(FileName, ::GetLastError());
  ::CloseHandle(H);
}

}  // namespace

void TDBGridKvExport::ExportToFile(const String& FileName, bool IsExportAll) {
  CheckExportTarget(FileName);
  // Written beside the target and renamed over it once complete: a failed export neither
  // truncates the old file nor leaves the new one half-written.
  const String Temp = FileName + L"." + IntToStr(Integer(GetCurrentProcessId())) + L".exp";
  try {
    {
      // The inner block ends the stream's life before the rename, so that the file is complete and
      // no longer held open by this process when it is moved.
      TFileStream Stream(Temp, fmCreate);
      ExportToStream(&Stream, IsExportAll);
    }
    // Both names lie in the same folder, so the move is a rename that replaces the old file in one
    // step rather than a copy. If it fails, the handler below deletes the temporary file and
    // passes the error on.
    if (!MoveFileExW(Temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw EFCreateError(L"Cannot create file \"" + FileName + L"\". " + SysErrorMessage(GetLastError()));
  } catch (...) {
    ::DeleteFileW(Temp.c_str());
    throw;
  }
}

// Each cell starts from its column's settings, then the grid's OnGetCellParams handler and after
// it the column's GetColCellParams may change them, and the result goes to WriteDataCell. One
// parameter object and one font serve all the cells, so everything a handler can change has to be
// set afresh for each column.
void TDBGridKvExport::WriteRecord(TColumnsKvList* Columns) {
  TCustomDBGridKv* Grid = FDBGridKv;
  TColCellParamsKv* Params = FColCellParamsKv.get();
  const TGetCellKvParamsEvent& OnParams = Grid->GetOnGetCellParams();
  for (Integer I = 0; I < Columns->Count(); ++I) {
    TColumnKv* Column = ColumnAt(Columns, I);
    if (!Column) continue;
    // The handler gets a copy of the font, so its changes last for this cell and do not reach the
    // column itself.
    FCellFont->Assign(Column->GetFont());
    Params->SetRow(-1);
    Params->SetCol(-1);
    Params->SetState({});
    Params->SetFont(FCellFont.get());
    Params->SetBackground(Column->GetColor());
    Params->SetAlignment(Column->GetAlignment());
    Params->SetImageIndex(Column->GetImageIndex());
    Params->SetText(Column->DisplayText());
    // As the cell is painted: a check box state only where the column shows check boxes.
    Params->SetCheckboxState(Column->GetBarType() == ctCheckboxes ? Column->GetCheckboxState() : cbUnchecked);
    if (OnParams) {
      // The handler changes the colour through a reference, so it travels in a local variable and
      // is written back into the parameters afterwards.
      TColor Background = Params->GetBackground();
      OnParams(Grid, Column, FCellFont.get(), Background, {});
      Params->SetBackground(Background);
    }
    Column->GetColCellParams(false, Params);
    WriteDataCell(Column, Params);
  }
}

void TDBGridKvExport::WriteFooter(TColumnsKvList* Columns, Integer FooterRow) {
  TCustomDBGridKv* Grid = FDBGridKv;
  const TGetFooterParamsEvent& OnParams = Grid->GetOnGetFooterParams();
  for (Integer P = 0; P < Columns->Count(); ++P) {
    TColumnKv* Column = ColumnAt(Columns, P);
    if (!Column) continue;
    TColumnFooterKv* Footer = Column->UsedFooter(FooterRow);
    FFooterFont->Assign(Footer->GetFont());
    TColor Background = Footer->GetColor();
    TAlignment Alignment = Footer->GetAlignment();
    String Text;
    // Sums and counts come from the accumulators of this walk and so cover just the exported
    // records. Other kinds of footer take the text the grid itself shows.
    if (Footer->GetValueType() == fvtSum || Footer->GetValueType() == fvtCount)
      FormatFooterValue(FooterRow, P, Text);
    else
      Text = Grid->GetFooterValue(FooterRow, Column);
    if (OnParams) OnParams(Grid, Column->GetIndex(), FooterRow, Column, FFooterFont.get(), Background, Alignment, {}, Text);
    WriteFooterCell(P, FooterRow, Text, Alignment, Background, FFooterFont.get(), Column);
  }
}

// A footer's own field name wins over the field of its column. Null when there is no dataset or it
// has no such field.
TField* TDBGridKvExport::FooterField(TColumnKv* Column, Integer FooterRow) {
  TDataSet* DataSet = GridDataSet(FDBGridKv);
  if (!DataSet) return nullptr;
  const String& Name = Column->UsedFooter(FooterRow)->GetFieldName();
  return DataSet->FindField(Name.empty() ? Column->GetFieldName() : Name);
}

TField* TDBGridKvExport::SummedField(TColumnKv* Column, Integer FooterRow, size_t At) {
  // Remembers the field of each footer cell, since CalcFooterValues asks for it once per record.
  // The name is compared each time, so a handler that changes it causes a new search. Known lets a
  // missing field be remembered too, as a null that is not searched for again.
  if (At >= FSummedFields.size()) return FooterField(Column, FooterRow);
  const String& Own = Column->UsedFooter(FooterRow)->GetFieldName();
  const String& Name = Own.empty() ? Column->GetFieldName() : Own;
  TSummedField& Summed = FSummedFields[At];
  if (!Summed.Known || Summed.Name != Name) {
    Summed.Field = FooterField(Column, FooterRow);
    Summed.Name = Name;
    Summed.Known = true;
  }
  return Summed.Field;
}

// Adds the current record to the sums, so it must be called once for each exported record while
// the dataset stands on it.
void TDBGridKvExport::CalcFooterValues() {
  if (!FExpCols) return;
  const Integer Count = FExpCols->Count();
  for (Integer R = 0; R < FDBGridKv->GetFooterRowCount(); ++R)
    for (Integer C = 0; C < Count; ++C) {
      TColumnKv* Column = ColumnAt(FExpCols, C);
      if (!Column) continue;
      const TFooterValueType Type = Column->UsedFooter(R)->GetValueType();
      if (Type != fvtSum && Type != fvtCount) continue;
      const size_t At = size_t(R) * size_t(Count) + size_t(C);
      if (At >= FooterValues.size()) continue;
      TField* Field = SummedField(Column, R, At);
      if (!Field) continue;
      // A count goes up for every record, also when the field is null, but needs the field to
      // exist; a sum passes over nulls. The values 1.5, null and 2 give a count of 3 and a sum of
      // 35000, which stands for 3.5.
      if (Type == fvtCount)
        FooterValues[At] = SaturatedAdd(FooterValues[At], 1);
      else if (!Field->IsNull())
        FooterValues[At] = SaturatedAdd(FooterValues[At], FixedPoint4(Field->GetAsFloat()));
    }
}

// Turns an accumulator into text. An explicit display format comes first, then for a sum the
// numeric field's own format, and without either the field's type decides. Text stays empty for an
// index out of range, a missing field or a sum over a type the switch does not name.
void TDBGridKvExport::FormatFooterValue(Integer FooterRow, Integer DataCol, String& Text) {
  Text = String();
  if (!FExpCols || DataCol < 0 || DataCol >= FExpCols->Count()) return;
  const size_t At = size_t(FooterRow) * size_t(FExpCols->Count()) + size_t(DataCol);
  if (At >= FooterValues.size()) return;
  TColumnKv* Column = ColumnAt(FExpCols, DataCol);
  if (!Column) return;
  TColumnFooterKv* Footer = Column->UsedFooter(FooterRow);
  const Int64 Value = FooterValues[At];
  if (Footer->GetValueType() == fvtCount) {
    // Counts are whole: the accumulator counts records, not 1/10000 units.
    Text = Footer->GetDisplayFormat().empty() ? FloatToStr(Double(Value))
                                                : FormatFloat(Footer->GetDisplayFormat(), Double(Value));
    return;
  }
  if (Footer->GetValueType() != fvtSum) return;
  TField* Field = FooterField(Column, FooterRow);
  if (!Field) return;
  String Fmt = Footer->GetDisplayFormat();
  if (Fmt.empty())
    if (auto* Numeric = dynamic_cast<TNumericField*>(Field)) Fmt = Numeric->GetDisplayFormat();
  const Double Sum = Double(Value) / 10000.0;
  switch (Field->GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      // Without a format the integer division drops the four decimal places: 70000 becomes "7".
      Text = Fmt.empty() ? IntToStr(Value / 10000) : FormatFloat(Fmt, Sum);
      break;
    case ftFloat:
    case ftCurrency: {
      if (!Fmt.empty()) {
        Text = FormatFloat(Fmt, Sum);
        break;
      }
      auto* Float = dynamic_cast<TFloatField*>(Field);
      const bool IsCurrency = Float && Float->GetCurrency();
      // A field of another class has no precision of its own to ask for, so 15 digits are used,
      // which is what a Double holds reliably.
      const Integer Precision = Float ? Float->GetPrecision() : 15;
      Text = IsCurrency ? FloatToStrF(Sum, ffCurrency, Precision, FormatSettings.CurrencyDecimals)
                        : FloatToStrF(Sum, ffGeneral, Precision, 0);
      break;
    }
    case ftBCD:
    case ftFMTBcd: {
      // The accumulator already counts in the 1/10000 units of a Currency, so its raw value is
      // taken over without the detour through a Double.
      const Currency Amount = Currency::FromRaw(Value);
      if (!Fmt.empty()) {
        Text = FormatCurr(Fmt, Amount);
        break;
      }
      bool IsCurrency = false;
      if (auto* Bcd = dynamic_cast<TBCDField*>(Field)) IsCurrency = Bcd->GetCurrency();
      if (auto* Bcd = dynamic_cast<TFMTBCDField*>(Field)) IsCurrency = Bcd->GetCurrency();
      Text = IsCurrency ? CurrToStrF(Amount, ffCurrency, FormatSettings.CurrencyDecimals)
                        : CurrToStrF(Amount, ffGeneral, 0);
      break;
    }
    default:
      break;
  }
}

void ExportDBGridKvToStream(TDBGridKvExportClass ExportClass, TCustomDBGridKv* Grid, TStream* Stream,
                            bool IsExportAll) {
  std::unique_ptr<TDBGridKvExport> Exporter(ExportClass.Create());
  Exporter->SetDBGridKv(Grid);
  Exporter->ExportToStream(Stream, IsExportAll);
}

// ---- Multi-level title layout ---------------------------------------------------------------------

namespace {

// The root of the title tree does not count as a caption, so a node directly beneath it is as high
// as a column can climb.
bool HasParentCaption(TDBGridMultiTitleNodeKv* Node) {
  return Node && Node->GetParent() && Node->GetParent()->GetNodeType() != gmtnRootKv;
}

}  // namespace

// Turns the grid's title tree into a table of rows and columns for the writers. Row 0 holds the
// columns' own titles and the last row is the topmost level, so writers go through the rows from
// the highest number down. A caption that covers several cells is stored in its top left cell with
// the spans; the other cells of that area keep just their outer borders.
void TExportTitleLevelsKv::Build(TCustomDBGridKv* Grid, TColumnsKvList* Columns) {
  FColCount = Columns->Count();
  const std::vector<TLeafCol>& Leaves = Grid->GetLeafFieldArr();
  std::unordered_map<const TColumnKv*, TDBGridMultiTitleNodeKv*> LeafOf;
  for (const TLeafCol& L : Leaves) LeafOf[L.FColumn] = L.FLeaf;
  struct TPlace {
    TDBGridMultiTitleNodeKv* Node;
    Integer Height;
  };
  std::vector<TPlace> Now(static_cast<size_t>(FColCount));
  std::vector<TColumnKv*> Cols(static_cast<size_t>(FColCount));
  for (Integer C = 0; C < FColCount; ++C) {
    Cols[size_t(C)] = ColumnAt(Columns, C);
    auto It = LeafOf.find(Cols[size_t(C)]);
    TDBGridMultiTitleNodeKv* Leaf = It == LeafOf.end() ? nullptr : It->second;
    Now[size_t(C)] = {Leaf, Leaf ? Leaf->GetHeight() : 0};
  }
  std::vector<std::vector<TDBGridMultiTitleNodeKv*>> Levels;
  auto Keep = [&] {
    Levels.emplace_back();
    for (const TPlace& P : Now) Levels.back().push_back(P.Node);
  };
  Keep();
  // In each round the lowest places climb to their parent, and the state is kept as another row.
  // With A and B of height 20 under a group of height 20, and C of height 40 alone, row 0 is A, B,
  // C. A and B then climb to the group and reach 40, which makes row 1 group, group, C. Nothing
  // lowest can climb after that, and the loop ends.
  while (FColCount > 0) {
    Integer Least = INT_MAX;
    for (const TPlace& P : Now) Least = std::min(Least, P.Height);
    bool Moved = false;
    for (TPlace& P : Now)
      if (P.Height == Least && HasParentCaption(P.Node)) {
        P.Node = P.Node->GetParent();
        P.Height += P.Node->GetHeight();
        Moved = true;
      }
    // Places of equal height climb together, so columns under one group arrive at it in the same
    // round and stand side by side in the row.
    if (!Moved) break;
    Keep();
  }
  FLevelCount = Integer(Levels.size());
  FCells.assign(size_t(FLevelCount) * size_t(FColCount), TExportTitleCellKv());
  // A column without a leaf node stands for itself.
  auto Key = [&](Integer R, Integer C) -> const void* {
    // Two cells belong together when their keys are equal. Without a leaf node the column's own
    // address serves as key, so such a column joins itself downward but not its neighbours.
    TDBGridMultiTitleNodeKv* N = Levels[size_t(R)][size_t(C)];
    return N ? static_cast<const void*>(N) : static_cast<const void*>(Cols[size_t(C)]);
  };
  std::vector<bool> Cleared(FCells.size(), false);
  auto At = [&](Integer R, Integer C) { return size_t(R) * size_t(FColCount) + size_t(C); };
  for (Integer R = FLevelCount - 1; R >= 0; --R)
    for (Integer C = 0; C < FColCount; ++C) {
      if (Cleared[At(R, C)]) continue;
      const void* K = Key(R, C);
      // Down and Across count the cells beyond the first, so a span of 0 means a single cell. In
      // the example above the group gets Across 1 over A and B, and C gets Down 1, since it fills
      // both rows.
      Integer Down = 0, Across = 0;
      while (R - Down - 1 >= 0 && Key(R - Down - 1, C) == K) ++Down;
      while (C + Across + 1 < FColCount && Key(R, C + Across + 1) == K && !Cleared[At(R, C + Across + 1)]) ++Across;
      // Only the area's outer sides keep a border; every cell but the first is left empty.
      for (Integer Rr = R - Down; Rr <= R; ++Rr)
        for (Integer Cc = C; Cc <= C + Across; ++Cc) {
          TExportTitleCellKv& Cell = FCells[At(Rr, Cc)];
          Cell = TExportTitleCellKv();
          Cell.Column = Cols[size_t(Cc)];
          Cell.Left = Cc == C;
          Cell.Right = Cc == C + Across;
          Cell.Top = Rr == R;
          Cell.Bottom = Rr == R - Down;
          // The covered cells are marked so that the outer loops pass them over; without the mark
          // each would start an area of its own.
          if (Rr != R || Cc != C) Cleared[At(Rr, Cc)] = true;
        }
      TExportTitleCellKv& First = FCells[At(R, C)];
      First.Node = Levels[size_t(R)][size_t(C)];
      First.Text = First.Node ? First.Node->GetTitleText() : Cols[size_t(C)]->GetTitle()->GetCaption();
      First.ColSpan = Across;
      First.RowSpan = Down;
    }
  // A cleared cell is told apart from a written one by having neither a node nor a caption.
  for (size_t I = 0; I < FCells.size(); ++I)
    if (Cleared[I]) FCells[I].Column = nullptr;
}

// ---- RTF ----------------------------------------------------------------------------------------------

struct TDBGridKvExportAsRTF::TIndexMap {
  // The string lists hold the order in which the tables are written, and these maps find an entry
  // without searching the lists. An entry must go into both together, since the number stored here
  // is the position there.
  std::unordered_map<TColorRef, Integer> Colors;
  std::unordered_map<String, Integer> Fonts;
};

namespace {

void AppendInt(std::string& To, Int64 Value) { To += std::to_string(Value); }

// Control words, which are ASCII.
void AppendAscii(std::string& To, const String& Text) {
  for (Char C : Text) To += char(C);
}

// Cell text for the document: "\", "{" and "}" escaped, code units above 127 as "\uN?" with N
// signed 16-bit, a tab as "\tab", a line break (CR LF, CR or LF) as "\line"; other control
// characters are left out, so no text can end the document early or confuse a reader.
void AppendRTFText(std::string& To, const String& Text) {
  const size_t N = Text.size();
  for (size_t I = 0; I < N; ++I) {
    const Char C = Text[I];
    if (C >= 0x20 && C < 0x80) {
      if (C == L'\\' || C == L'{' || C == L'}') To += '\\';
      To += char(C);
    } else if (C >= 0x80) {
      To += "\\u";
      AppendInt(To, Int64(int16_t(C)));
      To += '?';
    } else if (C == L'\t') {
      To += "\\tab ";
    } else if (C == L'\r' || C == L'\n') {
      if (C == L'\r' && I + 1 < N && Text[I + 1] == L'\n') ++I;
      To += "\\line ";
    }
  }
}

std::string ColorKey(TColorRef Rgb) {
  // Each part is padded to three places, so white is "255255255" and black is three times a 0
  // after two blanks. Nine characters and the closing zero fit the buffer.
  char Key[16];
  std::snprintf(Key, sizeof Key, "%3d%3d%3d", int(Rgb & 0xFF), int((Rgb >> 8) & 0xFF), int((Rgb >> 16) & 0xFF));
  return Key;
}

}  // namespace

TDBGridKvExportAsRTF::TDBGridKvExportAsRTF() : FColorFont(std::make_unique<TFont>()) {}
TDBGridKvExportAsRTF::~TDBGridKvExportAsRTF() = default;

// The colour and font tables stand at the start of the document but are known only once the cells
// are written. The walk therefore goes into a memory stream, and the head, built from the
// collected tables, is written to the real stream before it.
void TDBGridKvExportAsRTF::ExportToStream(TStream* Stream, bool IsExportAll) {
  FCacheStream = std::make_unique<TMemoryStreamKv>();
  FCacheStream->SetHalfMemoryDelta(65536);
  ColorTblList = std::make_unique<TStringList>();
  FontTblList = std::make_unique<TStringList>();
  FIndexes = std::make_unique<TIndexMap>();
  FPixelsPerInch = 0;
  FComplete = false;
  // Frees the cache and the tables on every way out, including an error in the walk and the early
  // return when nothing was written.
  struct TFree {
    TDBGridKvExportAsRTF* Self;
    ~TFree() {
      Self->FCacheStream.reset();
      Self->ColorTblList.reset();
      Self->FontTblList.reset();
      Self->FIndexes.reset();
      Self->FLine.clear();
    }
  } Free{this};
  // Black must be entered first: the cell borders name colour 0 outright, so index 0 has to be
  // black.
  GetColorIndex(clBlack);
  GetColorIndex(clWhite);
  GetColorIndex(clBtnFace);
  TDBGridKvExport::ExportToStream(FCacheStream.get(), IsExportAll);
  FStream = Stream;
  // A walk that wrote nothing (no current cell) writes no document either.
  if (!FComplete) return;
  std::string Head = "{\\rtf0\\ansi\r\n{\\colortbl";
  for (Integer I = 0; I < ColorTblList->GetCount(); ++I) {
    // The list's object slot holds the colour value itself and not an address, so it must never be
    // used as an object.
    const TColorRef Rgb = TColorRef(reinterpret_cast<uintptr_t>(ColorTblList->GetObjects(I)));
    Head += "\\red";
    AppendInt(Head, Rgb & 0xFF);
    Head += "\\green";
    AppendInt(Head, (Rgb >> 8) & 0xFF);
    Head += "\\blue";
    AppendInt(Head, (Rgb >> 16) & 0xFF);
    Head += ';';
  }
  Head += "}\r\n{\\fonttbl";
  for (Integer I = 0; I < FontTblList->GetCount(); ++I) {
    Head += "\\f";
    AppendInt(Head, I);
    Head += "\\fnil ";
    AppendRTFText(Head, FontTblList->GetStrings(I));
    Head += ';';
  }
  Head += "}\r\n";
  Stream->WriteBuffer(Head.data(), Integer(Head.size()));
  const Int64 Size = FCacheStream->GetSize();
  const Byte* Body = static_cast<const Byte*>(FCacheStream->GetMemory());
  for (Int64 Done = 0; Done < Size;) {
    const Integer Piece = Integer(std::min<Int64>(Size - Done, Int64(1) << 30));
    Stream->WriteBuffer(Body + Done, Piece);
    Done += Piece;
  }
}

void TDBGridKvExportAsRTF::WriteRTF(const String& Text) {
  bool Ascii = true;
  // Plain ASCII is narrowed character by character; a text with anything else goes through the
  // system's code page.
  for (Char C : Text) Ascii = Ascii && C < 0x80;
  if (Ascii) {
    std::string Bytes(Text.begin(), Text.end());
    if (!Bytes.empty()) FStream->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
    return;
  }
  const TBytes Bytes = TEncoding::ANSI()->GetBytes(Text);
  if (!Bytes.empty()) FStream->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
}

void TDBGridKvExportAsRTF::WriteRTFLine(const String& Text) { WriteRTF(Text + L"\r\n"); }

// The writers build each line in FLine (ASCII only: every text is escaped) and write it whole.
void TDBGridKvExportAsRTF::FlushLine() {
  if (!FLine.empty()) FStream->WriteBuffer(FLine.data(), Integer(FLine.size()));
  FLine.clear();
}

void TDBGridKvExportAsRTF::WriteCellText(TFont* AFont, const String& Text, TColor Background) {
  std::string& L = FLine;
  L += "\\fs";
  // RTF counts font sizes in half points, so 8 points are written as \fs16.
  AppendInt(L, Int64(AFont->GetSize()) * 2);
  const TFontStyles Style = AFont->GetStyle();
  if (Style.Contains(fsBold)) L += "\\b";
  if (Style.Contains(fsItalic)) L += "\\i";
  if (Style.Contains(fsStrikeOut)) L += "\\strike";
  if (Style.Contains(fsUnderline)) L += "\\ul";
  L += "\\f";
  AppendInt(L, GetFontIndex(AFont->GetName()));
  L += "\\cf";
  AppendInt(L, GetColorIndex(AFont->GetColor()));
  L += "\\cb";
  AppendInt(L, GetColorIndex(Background));
  // The space ends the last control word and is not part of the text. Without it a cell that
  // begins with a digit would lengthen the number of \cb.
  L += ' ';
  AppendRTFText(L, Text);
}

String TDBGridKvExportAsRTF::GetAlignmentTag(TAlignment Alignment) {
  switch (Alignment) {
    case taRightJustify:
      return L"\\qr";
    case taCenter:
      return L"\\qc";
    default:
      return L"\\ql";
  }
}

Integer TDBGridKvExportAsRTF::GetFontIndex(const String& FontName) {
  // Looking up a font also enters it. The position in FontTblList is the number the cells write
  // after \f, so entries may be added but never sorted or removed during an export.
  auto It = FIndexes->Fonts.find(FontName);
  if (It != FIndexes->Fonts.end()) return It->second;
  const Integer Index = FontTblList->Add(FontName);
  FIndexes->Fonts.emplace(FontName, Index);
  return Index;
}

Integer TDBGridKvExportAsRTF::GetColorIndex(TColor Color) {
  // System colours are resolved to their RGB value first, so two names for the same colour share
  // one table entry. Like the fonts, a colour is entered on first use, which is why the head can
  // be built only after the walk.
  const TColorRef Rgb = ColorToRGB(Color) & 0xFFFFFF;
  auto It = FIndexes->Colors.find(Rgb);
  if (It != FIndexes->Colors.end()) return It->second;
  const std::string Key = ColorKey(Rgb);
  const Integer Index =
      ColorTblList->AddObject(String(Key.begin(), Key.end()), reinterpret_cast<TObject*>(uintptr_t(Rgb)));
  FIndexes->Colors.emplace(Rgb, Index);
  return Index;
}

void TDBGridKvExportAsRTF::WriteCellBorders(bool Left, bool Top, bool Right, bool Bottom) {
  const std::pair<bool, const char*> Sides[] = {
      {Left, "\\clbrdrl"}, {Top, "\\clbrdrt"}, {Bottom, "\\clbrdrb"}, {Right, "\\clbrdrr"}};
  for (const auto& S : Sides)
    if (S.first) {
      FLine += S.second;
      FLine += "\\brdrs\\brdrcf0\r\n";
    }
}

Integer TDBGridKvExportAsRTF::PixelsPerInch() {
  // Asked once per export, since ExportToStream sets it back to 0. Without a canvas handle, or
  // when the device reports nothing useful, 96 is assumed.
  if (FPixelsPerInch <= 0) {
    TCanvas* Canvas = FDBGridKv->GetCanvas();
    HDC DC = Canvas ? Canvas->GetHandle() : nullptr;
    FPixelsPerInch = DC ? GetDeviceCaps(DC, LOGPIXELSX) : 0;
    if (FPixelsPerInch <= 0) FPixelsPerInch = 96;
  }
  return FPixelsPerInch;
}

String TDBGridKvExportAsRTF::CellSpacing() { return FDBGridKv->GetFlat() ? L"\\sb12\\sa12" : L"\\sb24\\sa24"; }

// Describes a table row before its cells. Colors and Borders are indexed by the position in
// Columns, empty slots included, while only real columns get a \cellx; the cells written
// afterwards must skip the same slots, or texts and widths would no longer match.
void TDBGridKvExportAsRTF::WriteRowHead(TColumnsKvList* Columns, const std::vector<Integer>& Colors,
                                        const std::vector<Byte>& Borders) {
  FLine += "\\trowd\\trgaph40\r\n";
  const Double Density = Double(PixelsPerInch());
  Int64 X = 0;
  for (Integer I = 0; I < Columns->Count(); ++I) {
    TColumnKv* Column = ColumnAt(Columns, I);
    if (!Column) continue;
    // The bits are 1 left, 2 top, 4 right and 8 bottom, as WriteMultiTitle sets them. An empty
    // list means a border on all four sides.
    const Byte B = Borders.empty() ? 0x0F : Borders[size_t(I)];
    WriteCellBorders(B & 1, B & 2, B & 4, B & 8);
    // RTF wants each cell's right edge, in 1/1440 inch from the start of the row, so the widths
    // are added up. At 96 pixels per inch, columns of 48 and 96 pixels give \cellx720 and then
    // \cellx2160.
    X += Int64(std::trunc(Double(Column->GetWidth()) / Density * 1440.0));
    FLine += "\\clshdng10000\\clcfpat";
    AppendInt(FLine, Colors[size_t(I)]);
    FLine += "\\cellx";
    AppendInt(FLine, X);
    FLine += "\r\n";
  }
  // This brace opens a group that the caller must close: every row ends with the line "\row}".
  FLine += "{\\trrh0\r\n";
  FlushLine();
}

TColor TDBGridKvExportAsRTF::GetDataCellColor(TColumnsKvList* Columns, Integer Index) {
  TColumnKv* Column = ColumnAt(Columns, Index);
  TColor Background = Column->GetColor();
  const TGetCellKvParamsEvent& OnParams = FDBGridKv->GetOnGetCellParams();
  // The row's shading is written ahead of its cells, so the handler is asked here for the colour
  // and a second time when the cell itself is written. Font changes made in this call go into a
  // scratch font and are not used.
  if (OnParams) {
    FColorFont->Assign(Column->GetFont());
    OnParams(FDBGridKv, Column, FColorFont.get(), Background, {});
  }
  return Background;
}

TColor TDBGridKvExportAsRTF::GetFooterCellColor(TColumnsKvList* Columns, Integer Index, Integer FooterRow) {
  TColumnKv* Column = ColumnAt(Columns, Index);
  TColumnFooterKv* Footer = Column->UsedFooter(FooterRow);
  TColor Background = Footer->GetColor();
  const TGetFooterParamsEvent& OnParams = FDBGridKv->GetOnGetFooterParams();
  // As for the data cells, the handler runs once here for the colour and again in WriteFooter for
  // the text. It is given the finished footer text both times, so a colour that depends on the
  // value comes out the same.
  if (OnParams) {
    FColorFont->Assign(Footer->GetFont());
    TAlignment Alignment = Footer->GetAlignment();
    String Text;
    if (Footer->GetValueType() == fvtSum || Footer->GetValueType() == fvtCount)
      FormatFooterValue(FooterRow, Index, Text);
    else
      Text = FDBGridKv->GetFooterValue(FooterRow, Column);
    OnParams(FDBGridKv, Column->GetIndex(), FooterRow, Column, FColorFont.get(), Background, Alignment, {}, Text);
  }
  return Background;
}

void TDBGridKvExportAsRTF::WriteTitle(TColumnsKvList* Columns) {
  if (FDBGridKv->GetUseMultiTitle()) {
    WriteMultiTitle(Columns);
    return;
  }
  std::vector<Integer> Colors(size_t(Columns->Count()), 0);
  for (Integer I = 0; I < Columns->Count(); ++I)
    if (TColumnKv* Column = ColumnAt(Columns, I)) Colors[size_t(I)] = GetColorIndex(Column->GetTitle()->GetColor());
  WriteRowHead(Columns, Colors, {});
  const String Spacing = CellSpacing();
  for (Integer I = 0; I < Columns->Count(); ++I) {
    TColumnKv* Column = ColumnAt(Columns, I);
    if (!Column) continue;
    TColumnTitleKv* Title = Column->GetTitle();
      FLine += "\\pard\\intbl{";
    AppendAscii(FLine, GetAlignmentTag(Title->GetAlignment()) + Spacing);
    WriteCellText(Title->GetFont(), Title->GetCaption(), Title->GetColor());
    FLine += "\\cell}\r\n";
    FlushLine();
  }
  WriteRTFLine(L"\\pard\\intbl\\row}");
}

// Writes one table row for each title level, from the topmost down. Captions over several cells
// are not merged in RTF: the text goes into the first cell, and the inner borders are left out so
// that the area looks like one.
void TDBGridKvExportAsRTF::WriteMultiTitle(TColumnsKvList* Columns) {
  TExportTitleLevelsKv Levels;
  Levels.Build(FDBGridKv, Columns);
  const Double Density = Double(PixelsPerInch());
  // Half the title margin, turned from pixels into 1/1440 inch, less 20. A margin of 6 pixels at
  // 96 pixels per inch gives 3 / 96 * 1440 - 20 = 25.
  const Int64 Margin = Int64(std::trunc(Double(FDBGridKv->GetVTitleMargin()) / 2.0 / Density * 1440.0 - 20.0));
  const Integer Count = Columns->Count();
  TFont* GridTitleFont = FDBGridKv->GetTitleFont();
  const TColor Fixed = FDBGridKv->GetFixedColor();
  for (Integer R = Levels.LevelCount() - 1; R >= 0; --R) {
    std::vector<Integer> Colors(size_t(Count), 0);
    std::vector<Byte> Borders(size_t(Count), 0);
    for (Integer C = 0; C < Count; ++C) {
      TColumnKv* Column = ColumnAt(Columns, C);
      if (!Column) continue;
      const TExportTitleCellKv& Cell = Levels.Cell(R, C);
      Borders[size_t(C)] = Byte((Cell.Left ? 1 : 0) | (Cell.Top ? 2 : 0) | (Cell.Right ? 4 : 0) | (Cell.Bottom ? 8 : 0));
      Colors[size_t(C)] = GetColorIndex(R > 0 ? Fixed : Column->GetTitle()->GetColor());
    }
    WriteRowHead(Columns, Colors, Borders);
    for (Integer C = 0; C < Count; ++C) {
      TColumnKv* Column = ColumnAt(Columns, C);
      if (!Column) continue;
      const TExportTitleCellKv& Cell = Levels.Cell(R, C);
          FLine += "\\pard\\intbl{\\qc";
      // The layout sets Column to null for cells covered by a neighbour's caption. These still
      // need a \cell of their own, or the row would have fewer cells than its head announced, but
      // they get no text and no spacing.
      const bool Holds = Cell.Column != nullptr;
      if (Holds) {
        FLine += "\\sb";
        AppendInt(FLine, Margin);
        FLine += "\\sa";
        AppendInt(FLine, Margin);
      }
      TColumnTitleKv* Title = Column->GetTitle();
      WriteCellText(R > 0 ? GridTitleFont : Title->GetFont(), Holds ? Cell.Text : String(),
                    R > 0 ? Fixed : Title->GetColor());
      FLine += "\\cell}\r\n";
      FlushLine();
    }
    WriteRTFLine(L"\\pard\\intbl\\row}");
  }
}

// The colours are collected first for the row head; the base method then walks the same columns
// and calls WriteDataCell for each. Both pass over empty slots, which keeps the number of \cellx
// and \cell equal.
void TDBGridKvExportAsRTF::WriteRecord(TColumnsKvList* Columns) {
  std::vector<Integer> Colors(size_t(Columns->Count()), 0);
  for (Integer I = 0; I < Columns->Count(); ++I)
    if (ColumnAt(Columns, I)) Colors[size_t(I)] = GetColorIndex(GetDataCellColor(Columns, I));
  WriteRowHead(Columns, Colors, {});
  TDBGridKvExport::WriteRecord(Columns);
  WriteRTFLine(L"\\pard\\intbl\\row}");
}

void TDBGridKvExportAsRTF::WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {
  FLine += "\\pard\\intbl{";
  AppendAscii(FLine, GetAlignmentTag(CellParams->GetAlignment()) + CellSpacing());
  WriteCellText(CellParams->GetFont(), CellParams->GetText(), CellParams->GetBackground());
  FLine += "\\cell}\r\n";
  FlushLine();
}

void TDBGridKvExportAsRTF::WriteFooter(TColumnsKvList* Columns, Integer FooterRow) {
  std::vector<Integer> Colors(size_t(Columns->Count()), 0);
  for (Integer I = 0; I < Columns->Count(); ++I)
    if (ColumnAt(Columns, I)) Colors[size_t(I)] = GetColorIndex(GetFooterCellColor(Columns, I, FooterRow));
  WriteRowHead(Columns, Colors, {});
  TDBGridKvExport::WriteFooter(Columns, FooterRow);
  WriteRTFLine(L"\\pard\\intbl\\row}");
}

void TDBGridKvExportAsRTF::WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment,
                                           TColor Background, TFont* AFont, TColumnKv* Column) {
  FLine += "\\pard\\intbl{";
  AppendAscii(FLine, GetAlignmentTag(Alignment) + CellSpacing());
  WriteCellText(AFont, Value, Background);
  FLine += "\\cell}\r\n";
  FlushLine();
}

void TDBGridKvExportAsRTF::WriteSuffix() {
  // Closes the group that the head opens with its first brace. FComplete tells ExportToStream that
  // the walk came to its end and that there is a document to write.
  WriteRTF(L"}");
  FComplete = true;
}

// ---- Cell text of the text writers -------------------------------------------------------------------

namespace {

// Numbers in their edit form when the grid's center prefers it; otherwise the painted text.
// Edit is filled only when the edit format is taken.
const String& TextCellText(TCustomDBGridKv* Grid, TColumnKv* Column, TAxisColCellParamsKv* CellParams, String& Edit) {
  // The result refers either to Edit or to the text inside CellParams, so both must outlive its
  // use.
  TDBGridKvCenter* Center = Grid->GetDBGridCenter();
  if (Center && Center->GetPreferEditFormatForNumberFields() && dynamic_cast<TNumericField*>(Column->GetField()))
    return Edit = Column->EditText();
  return CellParams->GetText();
}

// A cell's line breaks (CR LF, or a lone CR) as a lone LF: a CR would end the line, which the
// import would read as the next record.
String OneLineCell(const String& Text) {
  // "a", CR, LF, "b" loses its CR because the LF after it is copied anyway; "a", CR, "b" gets an
  // LF in place of the CR. Both come out as two lines parted by a lone LF.
  String R;
  R.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != L'\r') {
      R += Text[I];
    } else if (I + 1 >= Text.size() || Text[I + 1] != L'\n') {
      R += L'\n';
    }
  }
  return R;
}

String JoinedCaptions(TColumnsKvList* Columns, const String& Separator, const std::function<String(const String&)>& Cell) {
  String Line;
  // A flag rather than the index decides about the separator, since an empty slot at the front
  // must not leave one behind.
  bool First = true;
  for (Integer I = 0; I < Columns->Count(); ++I) {
    TColumnKv* Column = ColumnAt(Columns, I);
    if (!Column) continue;
    if (!First) Line += Separator;
    First = false;
    Line += Cell(Column->GetTitle()->GetCaption());
  }
  return Line;
}

}  // namespace

// ---- Plain text -----------------------------------------------------------------------------------

TDBGridKvExportAsText::TDBGridKvExportAsText() = default;
TDBGridKvExportAsText::~TDBGridKvExportAsText() = default;

namespace {

// The first character of Text that Bytes (Text in the encoding) do not give back, as "U+XXXX";
// empty when they give back every one.
String FirstCharLost(TEncoding* Encoding, const TBytes& Bytes, const Char* Text, size_t Count) {
  // Encoding and decoding again shows any loss, whatever the encoding puts in place of a character
  // it lacks. The caller must pass at least one character, as Count - 1 is used as an index below.
  const String Back = Encoding->GetString(Bytes);
  size_t I = 0;
  while (I < Count && I < Back.size() && Back[I] == Text[I]) ++I;
  if (I == Count && Back.size() == Count) return String();
  // When the texts differ in length alone, the comparison runs to the end of the shorter one, so
  // the position is brought back onto a real character.
  I = std::min(I, Count - 1);
  Cardinal Code = Text[I];
  // A surrogate pair is reported as the one character it stands for: D83D DE00 gives 0x10000 +
  // (0x3D << 10) + 0x200, shown as U+1F600.
  if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < Count && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF)
    Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
  return Format(L"U+%.4X", {Integer(Code)});
}

}  // namespace

// The walk runs without a stream, and its text is gathered and encoded in memory. Stream receives
// its first byte only after the whole text has been encoded, so a character the encoding lacks
// raises an error before anything is written, and the encoding can still be changed on the way.
void TDBGridKvExportAsText::ExportToStream(TStream* Stream, bool IsExportAll) {
  FirstRec = true;
  FUsedEncoding = FEncoding ? FEncoding : TEncoding::ANSI();
  // A code page without shift states encodes a text piece by piece into the same bytes as whole.
  const Cardinal CodePage = FUsedEncoding->GetCodePage();
  // With any other code page the text stays in FPending until the end and is encoded in one go,
  // since the bytes of a piece could depend on what came before it.
  FEncodeInPieces = FUsedEncoding->GetIsSingleByte() || CodePage == CP_UTF8 || CodePage == 1200 || CodePage == 1201;
  // Swapping with empty values gives the memory back, where clear would keep the buffers for as
  // long as the writer lives.
  struct TDrop {
    TDBGridKvExportAsText* Self;
    ~TDrop() {
      String().swap(Self->FPending);
      TBytes().swap(Self->FEncoded);
    }
  } Drop{this};
  TDBGridKvExport::ExportToStream(nullptr, IsExportAll);
  FStream = Stream;
  EncodePending(true);
  // Text whose bytes begin as UTF-8's preamble does ("ï»¿" in code pages 1252 and 1254) would lose
  // its first characters to any reader, the import among them: without an encoding of the
  // caller's it goes in UTF-8 with the preamble, with one it is refused.
  static const Byte Utf8Preamble[3] = {0xEF, 0xBB, 0xBF};
  auto LooksPreambled = [this] {
    return FEncoded.size() >= 3 && std::equal(Utf8Preamble, Utf8Preamble + 3, FEncoded.begin());
  };
  // A preamble is written when the caller asked for one, or when the encoding in use is no longer
  // the one the export began with, as after the change to UTF-8. An encoding without a preamble
  // never gets one.
  auto PreambleWritten = [this] {
    return (FWriteBOM || FUsedEncoding != (FEncoding ? FEncoding : TEncoding::ANSI())) &&
           !FUsedEncoding->GetPreamble().empty();
  };
  if (LooksPreambled() && !PreambleWritten()) {
    if (FEncoding)
      throw Exception(ClassName() + L".ExportToStream: the text begins with the bytes EF BB BF in its encoding " +
                      L"(code page " + IntToStr(Integer(FUsedEncoding->GetCodePage())) +
                      L"), which read as UTF-8's byte-order mark; export it as Unicode text "
                      L"(TDBGridKvExportAsUnicodeText) or in UTF-8 with its byte-order mark");
    TEncoding* Utf8 = TEncoding::UTF8();
    // The bytes gathered so far are decoded with the old encoding and encoded again; from here on
    // FUsedEncoding has to name the new one, as the preamble below and the clipboard code go by
    // it.
    FEncoded = Utf8->GetBytes(FUsedEncoding->GetString(FEncoded));
    FUsedEncoding = Utf8;
  }
  // Text that had to leave the system's code page for UTF-8 carries the preamble that says so.
  if (PreambleWritten()) {
    const TBytes Preamble = FUsedEncoding->GetPreamble();
    Stream->WriteBuffer(Preamble.data(), Integer(Preamble.size()));
  }
  if (!FEncoded.empty()) Stream->WriteBuffer(FEncoded.data(), Integer(FEncoded.size()));
}

void TDBGridKvExportAsText::EncodePending(bool All) {
  // Moves the pending text into FEncoded. Unless All is set, a high surrogate at the very end is
  // held back, since its other half may come with the next Put and either half alone would count
  // as lost.
  size_t Count = FPending.size();
  // A surrogate pair is encoded whole.
  if (!All && Count > 0 && FPending[Count - 1] >= 0xD800 && FPending[Count - 1] <= 0xDBFF) --Count;
  if (Count == 0) return;
  TBytes Bytes = FUsedEncoding->GetBytes(FPending.data(), Integer(Count));
  String Lost = FirstCharLost(FUsedEncoding, Bytes, FPending.data(), Count);
  // The change to UTF-8 happens at most once and only when the caller named no encoding; a
  // caller's own encoding is never replaced, and a character it lacks ends in the exception below.
  if (!Lost.empty() && !FEncoding && FUsedEncoding == TEncoding::ANSI()) {
    // The system's code page lacks a character: the whole text goes in UTF-8 (the pieces before
    // this one read back exactly).
    TEncoding* Utf8 = TEncoding::UTF8();
    FEncoded = Utf8->GetBytes(FUsedEncoding->GetString(FEncoded));
    FUsedEncoding = Utf8;
    Bytes = Utf8->GetBytes(FPending.data(), Integer(Count));
    Lost = FirstCharLost(Utf8, Bytes, FPending.data(), Count);
  }
  if (!Lost.empty()) {
    const Cardinal CodePage = FUsedEncoding->GetCodePage();
    throw Exception(ClassName() + L".ExportToStream: the text holds the character " + Lost +
                    L", which the encoding (code page " + IntToStr(Integer(CodePage)) +
                    L") cannot hold; export it as Unicode text (TDBGridKvExportAsUnicodeText)" +
                    (CodePage == CP_UTF8 ? L"" : L" or in UTF-8"));
  }
  FEncoded.insert(FEncoded.end(), Bytes.begin(), Bytes.end());
  FPending.erase(0, Count);
}

void TDBGridKvExportAsText::WriteRecordSeparator() {
  // The line break goes in front of every line but the first, so the text does not end with one,
  // which a reader would take for a further line.
  if (FirstRec)
    FirstRec = false;
  else
    Put(L"\r\n");
}

void TDBGridKvExportAsText::WriteCellSeparator() {
  if (FirstCell)
    FirstCell = false;
  else
    Put(L"\t");
}

void TDBGridKvExportAsText::WriteText(const String& Text) { Put(Text); }

void TDBGridKvExportAsText::Put(std::wstring_view Text) {
  // Text is encoded in pieces of about 32768 code units where the encoding allows it, so that the
  // pending wide text stays small beside the encoded bytes.
  FPending += Text;
  if (FEncodeInPieces && FPending.size() >= 32768) EncodePending(false);
}

void TDBGridKvExportAsText::WriteTitle(TColumnsKvList* Columns) {
  WriteRecordSeparator();
  WriteText(JoinedCaptions(Columns, L"\t", [](const String& S) { return S; }));
}

void TDBGridKvExportAsText::WriteRecord(TColumnsKvList* Columns) {
  WriteRecordSeparator();
  FirstCell = true;
  TDBGridKvExport::WriteRecord(Columns);
}

void TDBGridKvExportAsText::WriteFooter(TColumnsKvList* Columns, Integer FooterRow) {
  WriteRecordSeparator();
  FirstCell = true;
  TDBGridKvExport::WriteFooter(Columns, FooterRow);
}

void TDBGridKvExportAsText::WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {
  WriteCellSeparator();
  String Edit;
  const String& Text = TextCellText(FDBGridKv, Column, CellParams, Edit);
  WriteText(Text.find(L'\r') == String::npos ? Text : OneLineCell(Text));
}

void TDBGridKvExportAsText::WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment,
                                            TColor Background, TFont* AFont, TColumnKv* Column) {
  WriteCellSeparator();
  WriteText(Value);
}

// ---- Unicode text ------------------------------------------------------------------------------------

void TDBGridKvExportAsUnicodeText::ExportToStream(TStream* Stream, bool IsExportAll) {
  // Unlike the writer for encoded text, this one sends its blocks to the stream during the walk:
  // UTF-16 holds every character, so no later one can force another encoding. When the walk fails,
  // the text still pending is dropped, while blocks already sent remain in the stream.
  FirstRec = true;
  FPending = String();
  try {
    TDBGridKvExport::ExportToStream(Stream, IsExportAll);
  } catch (...) {
    FPending = String();
    throw;
  }
  Flush();
}

void TDBGridKvExportAsUnicodeText::Put(const String& Text) {
  FPending += Text;
  if (Integer(FPending.size()) >= 32768) Flush();
}

void TDBGridKvExportAsUnicodeText::Flush() {
  // Without a stream the text is kept and not thrown away. A second call with nothing pending does
  // nothing, so WriteSuffix and ExportToStream can both flush.
  if (FPending.empty() || !FStream) return;
  // UTF-16 code units, little-endian as Windows keeps them.
  FStream->WriteBuffer(FPending.c_str(), Integer(FPending.size()) * Integer(sizeof(Char)));
  FPending.clear();
}

void TDBGridKvExportAsUnicodeText::WriteSuffix() {
  Flush();
  TDBGridKvExport::WriteSuffix();
}

void TDBGridKvExportAsUnicodeText::WriteRecordSeparator() {
  if (FirstRec)
    FirstRec = false;
  else
    Put(L"\r\n");
}

void TDBGridKvExportAsUnicodeText::WriteCellSeparator() {
  if (FirstCell)
    FirstCell = false;
  else
    Put(L"\t");
}

void TDBGridKvExportAsUnicodeText::WriteTitle(TColumnsKvList* Columns) {
  WriteRecordSeparator();
  Put(JoinedCaptions(Columns, L"\t", [](const String& S) { return S; }));
}

void TDBGridKvExportAsUnicodeText::WriteRecord(TColumnsKvList* Columns) {
  WriteRecordSeparator();
  FirstCell = true;
  TDBGridKvExport::WriteRecord(Columns);
}

void TDBGridKvExportAsUnicodeText::WriteFooter(TColumnsKvList* Columns, Integer FooterRow) {
  WriteRecordSeparator();
  FirstCell = true;
  TDBGridKvExport::WriteFooter(Columns, FooterRow);
}

void TDBGridKvExportAsUnicodeText::WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {
  WriteCellSeparator();
  String Edit;
  const String& Text = TextCellText(FDBGridKv, Column, CellParams, Edit);
  Put(Text.find(L'\r') == String::npos ? Text : OneLineCell(Text));
}

void TDBGridKvExportAsUnicodeText::WriteFooterCell(Integer DataCol, Integer Row, const String& Value,
                                                   TAlignment Alignment, TColor Background, TFont* AFont,
                                                   TColumnKv* Column) {
  WriteCellSeparator();
  Put(Value);
}

// ---- CSV ----------------------------------------------------------------------------------------------

TDBGridKvExportAsCSV::TDBGridKvExportAsCSV() : FSeparator(CSVDefaultSeparator), FQuoteChar(CSVDefaultQuoteChar) {}

String TDBGridKvExportAsCSV::Quoted(const String& Text) const {
  // The text is wrapped in quotes and each quote inside it is doubled: say "x" becomes "say
  // ""x""". As every cell is treated this way, a separator or line break inside a cell stays part
  // of it.
  return FQuoteChar ? AnsiQuotedStr(Text, FQuoteChar) : Text;
}

void TDBGridKvExportAsCSV::WriteCellSeparator() {
  if (FirstCell)
    FirstCell = false;
  else if (FSeparator)
    WriteText(String(1, FSeparator));
}

void TDBGridKvExportAsCSV::WriteTitle(TColumnsKvList* Columns) {
  WriteRecordSeparator();
  WriteText(JoinedCaptions(Columns, FSeparator ? String(1, FSeparator) : String(),
                           [this](const String& S) { return Quoted(S); }));
}

void TDBGridKvExportAsCSV::WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {
  WriteCellSeparator();
  // Takes the painted text as it stands, without the edit form of numbers and the changed line
  // breaks of the tab-separated writers.
  WriteText(Quoted(CellParams->GetText()));
}

void TDBGridKvExportAsCSV::WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment,
                                           TColor Background, TFont* AFont, TColumnKv* Column) {
  WriteCellSeparator();
  WriteText(Quoted(Value));
}

// ==== Import =====================================================================================

TDBGridKvImport::TDBGridKvImport() = default;
TDBGridKvImport::~TDBGridKvImport() = default;

void TDBGridKvImport::ReadRecord(TColumnsKvList* Columns) {
  for (Integer I = 0; I < Columns->Count(); ++I)
    if (TColumnKv* Column = ColumnAt(Columns, I)) ReadValue(Column);
}

// Adds one record for each remaining line. A further record is begun only when its line holds a
// value, since beginning it posts the one before, which should stay open for the user if it is the
// only one. Count comes in with the records already written and goes out with the added ones
// included.
void TDBGridKvImport::AddRecords(TDataSet* DataSet, bool AppendMode, Integer& Count) {
  while (!Eos) {
    if (Count > 0 && Editing(DataSet)) {
      // The record before waits for the user while it is the only one: a line with nothing to
      // store (an empty line, values every column refuses) must not post it.
      if (!LineHasAValue()) {
        // The line still has to be read past, or the loop would meet it again without end.
        LeaveOutLine();
        continue;
      }
      // Inserting, the next record goes after this one.
      if (AppendMode)
        DataSet->Post();
      else
        DataSet->Next();
    }
    if (AppendMode)
      DataSet->Append();
    else
      DataSet->Insert();
    // ReadRecord does not report whether it stored anything, so the counter is compared before and
    // after. A record that has left the insert state by then, for instance through a handler that
    // posted it, is not cancelled.
    const Int64 Stored = FStored;
    ReadRecord(FImpCols);
    if (FStored == Stored && DataSet->GetState() == dsInsert) {
      // A line none of whose values was stored is no record: left out, and said as the import ends.
      DataSet->Cancel();
      if (FLeftOut++ == 0) FFirstLeftOut = FLine;
      continue;
    }
    ++Count;
  }
  // One added record waits in insert state for the user; several are all posted.
  if (Count > 1 && Editing(DataSet)) DataSet->Post();
}

namespace {

// A flag set for a scope, as it was again after it (on error paths too).
class TFlagScope {
 public:
  // The old value is kept and put back rather than false, so scopes on the same flag may be
  // nested.
  TFlagScope(bool& Flag, bool Value) : FFlag(Flag), FOld(Flag) { FFlag = Value; }
  ~TFlagScope() { FFlag = FOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

// Reads the coming line on trial: nothing is stored and nobody is asked, and afterwards the reader
// stands where it stood. Has starts as true, so a line that raises an error counts as one with a
// value and is met again by the real reading.
bool TDBGridKvImport::LineHasAValue() {
  // The reader returns a function that restores its own position. One that returns none cannot be
  // read on trial, and its line is taken as having a value.
  const std::function<void()> Back = LinePlace();
  if (!Back) return true;
  const bool WasEos = Eos;
  const Int64 Line = FLine, Stored = FStored;
  bool Has = true;
  {
    TFlagScope Checking(FCheckOnly, true), Silent(FQuiet, true);
    try {
      ReadRecord(FImpCols);
      Has = FStored != Stored;
    } catch (const Exception&) {
      // A format error: reading the line for real meets it again, where it always did.
    }
  }
  // These three belong to the base class and are put back here; Back restores what the reader
  // itself keeps. A new counter that ReadRecord changes has to join one of the two.
  FStored = Stored;
  FLine = Line;
  Eos = WasEos;
  Back();
  return Has;
}

void TDBGridKvImport::LeaveOutLine() {
  {
    // Questions stay switched on, unlike in the trial: the line is now truly given up, so surplus
    // cells and refused values are still told to the user.
    TFlagScope Checking(FCheckOnly, true);
    ReadRecord(FImpCols);
  }
  if (FLeftOut++ == 0) FFirstLeftOut = FLine;
}

// Writes the incoming lines over the records the selection names, or adds new records when the
// dataset already stands in a new one. The columns are chosen first, then ReadPrefix prepares the
// reader and fetches the first character or value, so that Eos is right before the first record is
// touched.
void TDBGridKvImport::ImportFromStream(TStream* Stream, bool IsImportAll) {
  FStream = Stream;
  Eos = false;
  FLine = 0;
  FStored = FLeftOut = FFirstLeftOut = 0;
  FToldColumns.clear();
  TCustomDBGridKv* Grid = FDBGridKv;
  TDataSet* DataSet = GridDataSet(Grid);
  if (!DataSet) return;
  if (IsImportAll) {
    Grid->GetSelection()->Clear();
    DataSet->First();
    TColumnsKvList* Visible = Grid->GetVisibleColumns();
    if (Visible->Count() > 0 && Visible->GetColumn(0)) Grid->SetSelectedIndex(Visible->GetColumn(0)->GetIndex());
  }
  // Asked after the optional First: an empty dataset, or one standing behind its last record, gets
  // its new records appended, any other gets them inserted.
  const bool AppendMode = DataSet->GetEof();
  const bool Inserting = DataSet->GetState() == dsInsert;
  if (!Inserting) Grid->SaveBookmark();
  DataSet->DisableControls();
  TDBGridKvSelection* Selection = Grid->GetSelection();
  FOwnCols = std::make_unique<TColumnsKvList>();
  bool Done = false;
  bool Restore = !Inserting;
  // Taken to recognise the starting record at the end. A new record has no place to return to, so
  // neither this mark nor the grid's bookmark is taken then.
  const TBookmark StartMark = Inserting ? TBookmark() : DataSet->GetBookmark();
  GuardedWalk(Grid, DataSet, Restore, [&] {
    Integer Count = 0;
    // Overwrites from the current record on, one incoming record per record, until either ends.
    auto OverwriteToEnd = [&] {
      // Eos is tested between reading and moving on, so the record filled from the last line stays
      // in edit for the user. Next would have posted it, as it does with the records before.
      while (!DataSet->GetEof()) {
        ReadRecord(FImpCols);
        if (Eos) break;
        DataSet->Next();
      }
    };
    switch (Selection->GetSelectionType()) {
      case gstRecordBookmarks: {
        FImpCols = Grid->GetVisibleColumns();
        ReadPrefix();
        if (Inserting) {
          AddRecords(DataSet, AppendMode, Count);
          break;
        }
        TBookmarkListKv* Rows = Grid->GetSelectedRows();
        std::vector<TBookmark> Marks;
        for (Integer I = 0; I < Rows->GetCount(); ++I) Marks.push_back(Rows->GetItem(I));
        // Line and selected record are paired in order. A mark whose record is gone takes no line,
        // so the line goes to the next record that exists.
        for (const TBookmark& Mark : Marks) {
          if (Eos) break;
          if (GotoSelected(DataSet, Mark)) ReadRecord(FImpCols);
        }
        break;
      }
      case gstRectangle: {
        TDBGridKvSelectionRect* Rect = Selection->GetRect();
        VisibleColumnsBetween(Grid, Rect->GetLeftCol(), Rect->GetRightCol(), *FOwnCols);
        FImpCols = FOwnCols.get();
        const TBookmark Top = Rect->TopRow(), Bottom = Rect->BottomRow();
        ReadPrefix();
        if (Inserting) {
          AddRecords(DataSet, AppendMode, Count);
          break;
        }
        // A corner whose record is gone leaves no rows to fill.
        if (!DataSet->BookmarkValid(Bottom) || !GotoSelected(DataSet, Top)) break;
        while (!Eos) {
          ReadRecord(FImpCols);
          // The walk ends at the bottom record or with the data, whichever comes first. Surplus
          // lines are not stored, and surplus records stay as they were.
          if (Eos || DataSetCompareBookmarks(DataSet, DataSet->GetBookmark(), Bottom) == 0) break;
          DataSet->Next();
          if (DataSet->GetEof()) break;
        }
        break;
      }
      case gstColumns:
      case gstAll: {
        if (Selection->GetSelectionType() == gstColumns) {
          TColumnsKvList* Chosen = Selection->GetColumns();
          for (Integer I = 0; I < Chosen->Count(); ++I)
            if (Chosen->GetColumn(I)) FOwnCols->Add(Chosen->GetColumn(I));
          FImpCols = FOwnCols.get();
        } else {
          FImpCols = Grid->GetVisibleColumns();
        }
        ReadPrefix();
        if (Inserting) {
          AddRecords(DataSet, AppendMode, Count);
          break;
        }
        DataSet->First();
        OverwriteToEnd();
        break;
      }
      case gstNon: {
        TColumnsKvList* Visible = Grid->GetVisibleColumns();
        IColumnKv* Selected = nullptr;
        const Integer Index = Grid->GetSelectedIndex();
        if (Index >= 0 && Index < Grid->GetColumns()->GetCount()) Selected = Grid->GetColumns()->GetColumn(Index);
        // Without a selection the values go into the selected column and the visible ones to its
        // right. When no column is selected, or the selected one is hidden, the list stays empty
        // and no column receives anything.
        const Integer From = Selected ? Visible->IndexOf(Selected) : -1;
        if (From >= 0)
          for (Integer I = From; I < Visible->Count(); ++I) FOwnCols->Add(Visible->GetColumn(I));
        FImpCols = FOwnCols.get();
        ReadPrefix();
        if (Inserting) {
          AddRecords(DataSet, AppendMode, Count);
          break;
        }
        // The walk must begin at the record where the import started, so the dataset goes back to
        // the saved place before the first line is used.
        Grid->RestoreBookmark();
        while (!DataSet->GetEof()) {
          ReadRecord(FImpCols);
          if (Eos) break;
          DataSet->Next();
          ++Count;
        }
        // Count is raised after each move, so it is 0 here when one line filled one record, which
        // then stays in edit. With two lines it is 1, and the second record is posted.
        if (Count > 0 && Editing(DataSet)) DataSet->Post();
        // Lines left over once the records have run out become new records if the grid allows
        // appending. When Eos is already set this call adds nothing.
        if (Grid->GetAllowedOperations().Contains(alopAppendKv)) AddRecords(DataSet, true, Count);
        break;
      }
    }
    // A record left in edit for the user is where the walk began: going back there would post it.
    if (Restore && Editing(DataSet) && DataSetCompareBookmarks(DataSet, DataSet->GetBookmark(), StartMark) == 0)
      Restore = false;
    Done = true;
  });
  if (!Done) return;
  ReadSuffix();
  // Told after the walk, when the controls are enabled again and the grid shows the result behind
  // the box.
  if (FLeftOut > 0) TellImportResult(Format(KvLibLanguageConsts()->GetImportLinesLeftOutKv(), {FLeftOut, FFirstLeftOut}));
}

void TDBGridKvImport::ImportFromFile(const String& FileName, bool IsImportAll) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  ImportFromStream(&Stream, IsImportAll);
}

namespace {

// The family's message box: its caption and its buttons' captions are the family's texts, as its
// question is, whatever the user's language.
Integer FamilyBox(const String& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, const String& Caption) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  std::unique_ptr<TForm> Box(CreateMessageDialog(Text, Kind, Buttons));
  Box->SetCaption(Caption);
  const std::pair<const wchar_t*, String> Captions[] = {{L"Yes", Texts->GetYesButtonKv()},
                                                        {L"No", Texts->GetNoButtonKv()},
                                                        {L"All", Texts->GetAllButtonKv()},
                                                        {L"OK", Texts->GetOKButtonKv()}};
  // The buttons are found by their component names. A box has just the buttons asked for, so a
  // name that is not found is passed over.
  for (const auto& [Name, Shown] : Captions)
    if (auto* Button = dynamic_cast<TControl*>(Box->FindComponent(Name))) Button->SetText(Shown);
  return Box->ShowModal();
}

}  // namespace

Integer TDBGridKvImport::AskImportError(const String& Reason) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  // A refused text quoted whole could be a file's worth of characters: the box shows its start.
  String Error = Reason;
  if (Error.size() > 400) {
    // The cut falls after 400 characters, or after 399 when the last one kept would be the first
    // half of a surrogate pair, so no half character is shown.
    const size_t Cut = Error[399] >= 0xD800 && Error[399] <= 0xDBFF ? 399 : 400;
    Error = Error.substr(0, Cut) + L"...";
  }
  return FamilyBox(Texts->GetErrorDuringInsertValue() + L"\n" + Error + L"\n\n" + Texts->GetIgnoreError(), mtError,
                   {mbYes, mbNo, mbAll}, Texts->GetErrorCaptionKv());
}

void TDBGridKvImport::TellImportResult(const String& Text) {
  FamilyBox(Text, mtInformation, {mbOK}, KvLibLanguageConsts()->GetInformationCaptionKv());
}

void TDBGridKvImport::AskValueError(const String& Reason, bool& IgnoreAll) {
  // Yes goes on with the next value, All answers every later question of this import as well, and
  // anything else, including a closed box, raises the silent abort. IgnoreAll refers to the
  // reader's own flag, which is how the answer lasts beyond this call.
  if (IgnoreAll || FQuiet) return;
  const Integer Answer = AskImportError(Reason);
  if (Answer == mrAll)
    IgnoreAll = true;
  else if (Answer != mrYes)
    Abort();
}

void TDBGridKvImport::ColumnNotWritten(TColumnKv* Column, bool& IgnoreAll) {
  // The quiet case must return before the column is noted, or a line read on trial would use up
  // the one message the user is to get for this column.
  if (FQuiet || std::find(FToldColumns.begin(), FToldColumns.end(), Column) != FToldColumns.end()) return;
  FToldColumns.push_back(Column);
  AskValueError(Format(KvLibLanguageConsts()->GetImportColumnNotWrittenKv(), {ImportColumnName(Column), FLine}), IgnoreAll);
}

void TDBGridKvImport::RaiseFormatError(const String& Prefix, const String& Text, Int64 Line, Int64 Cell) {
  throw Exception(Prefix + Text + L" (line " + IntToStr(Line) + L", column " + IntToStr(Cell) + L")");
}

void ImportDBGridKvFromStream(TDBGridKvImportClass ImportClass, TCustomDBGridKv* Grid, TStream* Stream,
                              bool IsImportAll) {
  std::unique_ptr<TDBGridKvImport> Importer(ImportClass.Create());
  Importer->SetDBGridKv(Grid);
  Importer->ImportFromStream(Stream, IsImportAll);
}

// ---- The text readers -----------------------------------------------------------------------------

namespace {

// A number's text without what only formats it, as the grid shows money and large numbers: the
// currency string (once), blanks, and thousand separators between groups of three digits.
// False when anything else is in the way: the text then says no value of the field.
bool PlainNumberText(const String& Text, String& Plain) {
  // With "$" as currency, a comma for thousands and a point for decimals, "$ 1,234.50" loses the
  // sign and the blank, the groups of 1 and 3 digits pass, and "1234.50" is returned. "1,23"
  // fails, as its last group has two digits: such a comma is more likely a decimal one, and
  // dropping it would store 123.
  const TFormatSettings& FS = FormatSettings;
  String S = Text;
  if (!FS.CurrencyString.empty())
    if (const size_t At = S.find(FS.CurrencyString); At != String::npos) S.erase(At, FS.CurrencyString.size());
  std::erase_if(S, [](Char C) { return C == L' ' || C == 0x00A0 || C == 0x202F; });
  size_t Sign = 0;
  while (Sign < S.size() && (S[Sign] == L'+' || S[Sign] == L'-')) ++Sign;
  // The whole part ends at the decimal separator or the exponent, so separators are sought and
  // removed there alone, and what follows is copied unchanged.
  size_t End = Sign;
  while (End < S.size() && S[End] != FS.DecimalSeparator && S[End] != L'e' && S[End] != L'E') ++End;
  const String Whole = S.substr(Sign, End - Sign);
  const Char Sep = FS.ThousandSeparator;
  if (Sep && Sep != FS.DecimalSeparator && Whole.find(Sep) != String::npos) {
    size_t Group = 0, Groups = 0;
    for (size_t I = 0; I <= Whole.size(); ++I) {
      if (I == Whole.size() || Whole[I] == Sep) {
        // The first group holds one to three digits, every later one three.
        if (Group == 0 || Group > 3 || (Groups > 0 && Group != 3)) return false;
        ++Groups;
        Group = 0;
      } else if (Whole[I] >= L'0' && Whole[I] <= L'9') {
        ++Group;
      } else {
        return false;
      }
    }
  }
  String Digits = Whole;
  if (Sep) std::erase(Digits, Sep);
  Plain = S.substr(0, Sign) + Digits + S.substr(End);
  return true;
}

// A refusal the import words itself, in the family's language.
class EImportRefusalKv : public EConvertError {
 public:
  using EConvertError::EConvertError;
};

bool IsImportedMemo(TField* Field) {
  if (!Field) return false;
  const TFieldType Type = Field->GetDataType();
  return Type == ftMemo || Type == ftWideMemo || Type == ftOraClob;
}

// Each lone LF as CR LF.
String MemoLineBreaks(const String& Text) {
  if (Text.find(L'\n') == String::npos) return Text;
  String R;
  R.reserve(Text.size() + 16);
  for (size_t I = 0; I < Text.size(); ++I) {
    // An LF after a CR is left as it is, so a text that already has CR LF does not get a second
    // CR.
    if (Text[I] == L'\n' && (I == 0 || Text[I - 1] != L'\r')) R += L'\r';
    R += Text[I];
  }
  return R;
}

// Why a column refused a value, in the family's words: the field or the lookup list refused
// it; a handler of the program's own keeps its message.
String RefusalReason(TColumnKv* Column, const String& Text, bool ListLookup, const Exception& E) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  TField* Field = Column->GetField();
  // Once a handler of the program has a say in the value, the exception may come from it, and its
  // message is then part of what the user sees.
  const bool Handled = (Field && (Field->GetOnValidate() || Field->GetOnSetText())) || Column->GetOnUpdateData() ||
                       (ListLookup && Column->GetOnNotInList());
  const String Name = ImportColumnName(Column);
  if (Handled) return Format(Texts->GetImportValueFailedKv(), {Text, Name, E.Message()});
  return Format(ListLookup ? Texts->GetImportNotInListKv() : Texts->GetImportNotAValueKv(), {Text, Name});
}

// What a column receives of an imported text: the text itself when the column takes every
// character of it, else a number's text without its formatting. A text the column cannot take
// whole raises: nothing the text did not say may be stored, least of all an empty value, nor a
// text a string field would cut (past its size) or change (outside an ANSI field's code page).
String ImportedText(TColumnKv* Column, const String& Text) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  TField* Field = Column->GetField();
  auto* Str = dynamic_cast<TStringField*>(Field);
  // Length and characters are checked only where the text would go straight into a string field.
  // With a handler in between, what is stored may be another text, so the check would not fit it.
  if (Str && !Column->GetOnUpdateData() && !Field->GetOnSetText() && Column->AcceptsEditText(Text)) {
    size_t Length = Text.size();
    if (!dynamic_cast<TWideStringField*>(Str)) {
      const TBytes Ansi = TEncoding::ANSI()->GetBytes(Text);
      if (TEncoding::ANSI()->GetString(Ansi) != Text)
        throw EImportRefusalKv(Format(Texts->GetImportCharactersKv(), {Text, ImportColumnName(Column)}));
      // An ANSI field's size counts bytes, a wide field's counts characters. A text of 10
      // double-byte characters thus needs a size of 20 in the first and of 10 in the second.
      Length = Ansi.size();
    }
    if (Str->GetSize() > 0 && Length > size_t(Str->GetSize()))
      throw EImportRefusalKv(Format(Texts->GetImportTooLongKv(), {Text, ImportColumnName(Column), Str->GetSize()}));
  }
  // A memo's line breaks are CR LF, as its editors write them; the text carries a lone LF.
  if (IsImportedMemo(Field)) {
    // The version with CR LF is tried first; if the column refuses it, the text is still offered
    // as it came.
    const String Memo = MemoLineBreaks(Text);
    if (Column->AcceptsEditText(Memo)) return Memo;
  }
  if (Column->AcceptsEditText(Text)) return Text;
  String Plain;
  // The plain form is the second try, after the text as written. It must not be empty: a lone
  // currency sign would otherwise clear the field.
  if (dynamic_cast<TNumericField*>(Field) && PlainNumberText(Text, Plain) && !Plain.empty() &&
      Column->AcceptsEditText(Plain))
    return Plain;
  throw EImportRefusalKv(Format(Texts->GetImportNotAValueKv(), {Text, ImportColumnName(Column)}));
}

}  // namespace

// What the two text readers share: the scanner, the cell and record readers and the value
// assignment, over the reader's own character source.
class TTextImportCoreKv {
 public:
  template <class R>
  static TImportTextSreamState CheckState(R* Reader, TImportTextScanKv& Scan, const wchar_t* Prefix) {
    // Reads one character and classifies it as a tab, a line end, the end of the data or ordinary
    // text. The text "a", tab, tab, "b" has an empty cell: the second tab follows a tab, so it is
    // reported as an ordinary character 0, the position goes back, and the next call, no longer
    // following a separator, takes the same tab as the end of that cell.
    const size_t Start = Scan.Pos;
    Char C = 0;
    TImportTextSreamState State;
    // A 0 ends the data: what follows it (a clipboard block's slack) is never read.
    if (Reader->Eos || !Reader->ReadChar(C) || C == 0) {
      C = 0;
      Reader->Eos = true;
      State = itssEof;
    } else if (C == L'\t' || C == L'\r') {
      if (C == L'\r') {
        // A CR counts as a line end only together with an LF, and one without it is an error. A
        // lone LF is ordinary text, which is how the export keeps line breaks inside a cell.
        Char Next = 0;
        if (!Reader->ReadChar(Next) || Next != L'\n')
          R::RaiseFormatError(Prefix, KvLibLanguageConsts()->GetInvalidTextFormat(), Scan.Line,
                                            Scan.Cell);
      }
      if (Reader->FLastState == itssTab || Reader->FLastState == itssNewLine) {
        // A separator right after a separator closes an empty cell and is read again next time.
        Scan.Pos = Start;
        C = 0;
        State = itssChar;
      } else if (C == L'\t') {
        ++Scan.Cell;
        State = itssTab;
      } else {
        ++Scan.Line;
        Scan.Cell = 1;
        State = itssNewLine;
      }
    } else {
      State = itssChar;
    }
    Reader->FLastChar = C;
    Reader->FLastState = State;
    return State;
  }

  template <class R>
  static void ReadCell(R* Reader) {
    String Text;
    // CheckState has already consumed the first character of the cell when it reported text, so it
    // is taken from FLastChar. A 0 there marks an empty cell and adds nothing.
    if (Reader->FLastState == itssChar && Reader->FLastChar) Text += Reader->FLastChar;
    for (;;) {
      // A run of ordinary characters needs none of the scanner's checks.
      if (const Char Last = Reader->ReadPlainRun(Text)) {
        // State and character are set as if CheckState had read the run itself. With the old state
        // left in place, the separator after the run would be taken for another empty cell.
        Reader->FLastChar = Last;
        Reader->FLastState = itssChar;
      }
      if (Reader->CheckState() != itssChar) break;
      if (Reader->FLastChar) Text += Reader->FLastChar;
    }
    Reader->FLastString = std::move(Text);
  }

  template <class R>
  static void ReadRecord(R* Reader, const TImportTextScanKv& Scan, TColumnsKvList* Columns) {
    // Reads one line and gives its cells to the columns in order. A line with fewer cells than
    // columns leaves the remaining columns untouched, while surplus cells are read but not stored.
    if (Reader->FLastState == itssEof) return;
    const Int64 Count = Columns->Count();
    const Int64 Line = Scan.Line;
    Reader->FLine = Line;
    Int64 Position = 0;
    bool Told = false;
    auto Give = [&] {
      if (Position < Count) {
        if (TColumnKv* Column = ColumnAt(Columns, Integer(Position))) Reader->ReadValue(Column);
      } else if (!Told && !Reader->FLastString.empty()) {
        // Cells past the receiving columns are not imported: the first one with a text asks, once
        // per line, as a refused value does.
        Told = true;
        // With 3 receiving columns and a line of 5 filled cells, the question names column 4 and
        // is not repeated for the fifth.
        Reader->AskValueError(Format(KvLibLanguageConsts()->GetImportExtraCellsKv(), {Count, Line, Position + 1}),
                              Reader->FIgnoreAll);
      }
      ++Position;
    };
    // After a line end CheckState has already fetched the start of this line. An empty line
    // arrives here as one empty cell, which stores nothing.
    if (Reader->FLastState == itssChar) {
      Reader->ReadCell();
      Give();
    }
    while (Reader->FLastState != itssNewLine && Reader->FLastState != itssEof) {
      Reader->ReadCell();
      Give();
    }
    // Looks one character beyond the line end. After the last line this sets Eos, so the import
    // knows that no record follows before it moves on or begins a new one.
    Reader->CheckState();
  }

  template <class R>
  static std::function<void()> LinePlace(R* Reader, TImportTextScanKv& Scan) {
    // The state is copied into the function, but reader and scan are held by address, so it must
    // be called before the scan is replaced. Eos and the line counters are not included;
    // LineHasAValue puts those back.
    return [Reader, &Scan, Pos = Scan.Pos, Line = Scan.Line, Cell = Scan.Cell, LastChar = Reader->FLastChar,
            LastState = Reader->FLastState, LastString = Reader->FLastString] {
      Scan.Pos = Pos;
      Scan.Line = Line;
      Scan.Cell = Cell;
      Reader->FLastChar = LastChar;
      Reader->FLastState = LastState;
      Reader->FLastString = LastString;
    };
  }

  template <class R>
  static void ReadValue(R* Reader, TColumnKv* Column) {
    // Puts the text of the last cell into the column. Columns that cannot be written are reported
    // once and skipped, a refused value leads to a question, and only a non-empty text counts as
    // stored.
    const String& Text = Reader->FLastString;
    TField* Field = Column->GetField();
    const bool Lookup = Field && Field->GetFieldKind() == fkLookup;
    TDataSet* DataSet = Field ? Field->GetDataSet() : GridDataSet(Reader->FDBGridKv);
    // A lookup field without key fields has nothing to store into, so it is treated like a
    // read-only column.
    if (!Column->CanModify(false) || (Lookup && Field->GetKeyFields().empty()) || !DataSet ||
        !DataSet->GetCanModify()) {
      // The file's values for a column the import cannot write are not stored: said once.
      if (!Text.empty()) Reader->ColumnNotWritten(Column, Reader->FIgnoreAll);
      return;
    }
    // On trial the dataset must not go into edit, since the line may prove empty and the record
    // before it is still waiting.
    if (!Reader->FCheckOnly) {
      DataSet->Edit();
      // Edit may leave the dataset in browse state without raising an error, so the state is
      // checked before anything is stored.
      if (!Editing(DataSet)) {
        if (!Text.empty()) Reader->ColumnNotWritten(Column, Reader->FIgnoreAll);
        return;
      }
    }
    const bool ListLookup = Lookup || Column->GetLookupParams()->GetLookupActive();
    // Checked, the value is stored unless the line is only being checked (a list lookup, which
    // locates its key as it stores, is taken as a value then).
    auto Store = [&](const String& Given) {
      if (!Reader->FCheckOnly) Column->SetValueAsText(Given);
    };
    try {
      if (ListLookup) {
        // The column locates the key of the whole text (case ignored, OnNotInList asked) or raises.
        Store(Text);
      } else if (Column->GetBarType() == ctKeyPickList) {
        // The text's position in the pick list selects the key to store: with "Open" and "Closed"
        // shown for the keys 1 and 2, "Closed" stores 2. A text found past the end of the keys is
        // handled like one that is not in the list.
        const Integer I = StringsIndexOfKv(Column->GetPickList(), Text);
        TStrings* Keys = Column->GetKeyList();
        if (I >= 0 && I < Keys->GetCount())
          Store(Keys->GetStrings(I));
        else if (Text.empty())
          Store(String());
        else
          throw EImportRefusalKv(Format(KvLibLanguageConsts()->GetImportNotInListKv(), {Text, ImportColumnName(Column)}));
      } else {
        Store(ImportedText(Column, Text));
      }
      // An empty cell leaves a new record as it was.
      if (!Text.empty()) Reader->ValueStored();
    } catch (const EAbort&) {
      // A handler's silent abort ends the import as it is meant to, without a question.
      throw;
    } catch (const EImportRefusalKv& E) {
      // The message is already in the family's words and is shown as it is. This handler has to
      // stand before the one for Exception, from which the refusal descends.
      Reader->AskValueError(E.Message(), Reader->FIgnoreAll);
    } catch (const Exception& E) {
      Reader->AskValueError(RefusalReason(Column, Text, ListLookup, E), Reader->FIgnoreAll);
    }
  }
};

namespace {

// UTF-16 little-endian code units from the scan's position: the next one, false at the end.
bool ReadWideUnit(TImportTextScanKv& S, Char& C) {
  // A single byte left over at the end makes no code unit and is never read. The low byte comes
  // first: 41 00 is "A".
  if (S.Size - S.Pos < 2) return false;
  C = Char(S.Data[S.Pos] | (S.Data[S.Pos + 1] << 8));
  S.Pos += 2;
  return true;
}

// Appends the run of ordinary code units that follows (no separator or 0); its last one, or 0.
Char ReadWidePlainRun(TImportTextScanKv& S, String& Text) {
  // The run is measured first and copied afterwards, so the text grows once. As a 0 ends the run,
  // the last character returned is never 0 unless nothing was found.
  auto Unit = [&S](size_t At) { return Char(S.Data[At] | (S.Data[At + 1] << 8)); };
  size_t End = S.Pos;
  for (; S.Size - End >= 2; End += 2) {
    const Char U = Unit(End);
    if (U == 0 || U == L'\t' || U == L'\r') break;
  }
  if (End == S.Pos) return 0;
  const size_t Old = Text.size();
  Text.resize(Old + (End - S.Pos) / 2);
  for (size_t I = S.Pos; I < End; I += 2) Text[Old + (I - S.Pos) / 2] = Unit(I);
  S.Pos = End;
  return Text.back();
}

}  // namespace

// ---- ANSI text ----------------------------------------------------------------------------------------

void TDBGridKvImportAsText::ImportFromStream(TStream* Stream, bool IsImportAll) {
  // An answer of All holds for one import, so it is taken back at the start of the next.
  FIgnoreAll = false;
  // The scan may point into the caller's stream, so it is dropped on every way out and cannot
  // outlive the memory it reads.
  struct TDrop {
    std::unique_ptr<TImportTextScanKv>& Scan;
    ~TDrop() { Scan.reset(); }
  } Drop{FStringStream};
  TDBGridKvImport::ImportFromStream(Stream, IsImportAll);
}

void TDBGridKvImportAsText::ReadPrefix() {
  FStringStream = std::make_unique<TImportTextScanKv>();
  TakeRest(FStream, *FStringStream);
  // Text the text export wrote in UTF-8 (its preamble first) is read as such, as UTF-16 units.
  TImportTextScanKv& S = *FStringStream;
  // The first three bytes decide: with the UTF-8 preamble the whole rest is converted to UTF-16
  // now and read like Unicode text, otherwise the bytes are translated one by one through the
  // tables below.
  FUtf8 = S.Size >= 3 && S.Data[0] == 0xEF && S.Data[1] == 0xBB && S.Data[2] == 0xBF;
  if (FUtf8) {
    const char* From = reinterpret_cast<const char*>(S.Data) + 3;
    const size_t Count = S.Size - 3;
    // The conversion function takes its length as an int, so a longer text is refused rather than
    // cut short.
    if (Count > size_t(INT_MAX)) throw Exception(L"TDBGridKvImportAsText.ReadPrefix: the text is too long");
    // Bytes that are no UTF-8 are refused rather than read as replacement characters.
    const int N = Count ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, From, int(Count), nullptr, 0) : 0;
    if (Count && N <= 0) throw Exception(L"TDBGridKvImportAsText.ReadPrefix: the text after its UTF-8 preamble is not UTF-8");
    TBytes Units(size_t(N) * 2);
    if (N > 0)
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, From, int(Count), reinterpret_cast<wchar_t*>(Units.data()), N);
    // From still points into the old data, which may be S.Own itself, so the new units are
    // complete before the buffers are exchanged. Data, Size and Pos must then be set to match.
    S.Own.swap(Units);
    S.Data = S.Own.data();
    S.Size = S.Own.size();
    S.Pos = 0;
  }
  // Each byte by itself through the ANSI code page; a lead byte of a double-byte code page joins
  // the byte after it.
  const UINT CodePage = TEncoding::ANSI()->GetCodePage();
  FCharOfByte.assign(256, 0);
  FLeadByte.assign(256, false);
  // Starts at 1, so byte 0 keeps the character 0 and ends the data. A byte that the code page
  // cannot translate alone becomes U+FFFD.
  for (int B = 1; B < 256; ++B) {
    const char Byte = char(B);
    wchar_t W = 0;
    FCharOfByte[size_t(B)] = MultiByteToWideChar(CodePage, 0, &Byte, 1, &W, 1) == 1 ? W : Char(0xFFFD);
    FLeadByte[size_t(B)] = IsDBCSLeadByteEx(CodePage, BYTE(B)) != 0;
  }
  // Reading starts as if a line had just ended, so a separator at the very beginning counts as an
  // empty cell. The first CheckState also finds empty data and sets Eos.
  FLastState = itssNewLine;
  CheckState();
}

void TDBGridKvImportAsText::ReadSuffix() { FStringStream.reset(); }

bool TDBGridKvImportAsText::ReadChar(Char& C) {
  TImportTextScanKv& S = *FStringStream;
  if (FUtf8) return ReadWideUnit(S, C);
  if (S.Pos >= S.Size) return false;
  const Byte B = S.Data[S.Pos++];
  // Lead byte and following byte are tried together and consumed together when they form one
  // character. If they do not, or the data ends here, the lead byte is translated by itself and
  // the next byte is left for the next call.
  if (FLeadByte[B] && S.Pos < S.Size) {
    const char Pair[2] = {char(B), char(S.Data[S.Pos])};
    wchar_t W[2] = {};
    if (MultiByteToWideChar(TEncoding::ANSI()->GetCodePage(), 0, Pair, 2, W, 2) == 1) {
      ++S.Pos;
      C = W[0];
      return true;
    }
  }
  C = FCharOfByte[B];
  return true;
}

Char TDBGridKvImportAsText::ReadPlainRun(String& Text) {
  TImportTextScanKv& S = *FStringStream;
  if (Eos) return 0;
  if (FUtf8) return ReadWidePlainRun(S, Text);
  // The run stops before a lead byte, since one byte must give exactly one character here.
  // ReadChar takes the pair, and the run goes on behind it.
  size_t End = S.Pos;
  for (; End < S.Size; ++End) {
    const Byte B = S.Data[End];
    const Char Mapped = FCharOfByte[B];
    if (FLeadByte[B] || Mapped == 0 || Mapped == L'\t' || Mapped == L'\r') break;
  }
  if (End == S.Pos) return 0;
  const size_t Old = Text.size();
  Text.resize(Old + (End - S.Pos));
  for (size_t I = S.Pos; I < End; ++I) Text[Old + (I - S.Pos)] = FCharOfByte[S.Data[I]];
  S.Pos = End;
  return Text.back();
}

TImportTextSreamState TDBGridKvImportAsText::CheckState() {
  return TTextImportCoreKv::CheckState(this, *FStringStream, L"TDBGridKvImportAsText.CheckState: ");
}

void TDBGridKvImportAsText::ReadCell() { TTextImportCoreKv::ReadCell(this); }

void TDBGridKvImportAsText::ReadRecord(TColumnsKvList* Columns) {
  TTextImportCoreKv::ReadRecord(this, *FStringStream, Columns);
}

void TDBGridKvImportAsText::ReadValue(TColumnKv* Column) { TTextImportCoreKv::ReadValue(this, Column); }

std::function<void()> TDBGridKvImportAsText::LinePlace() {
  return TTextImportCoreKv::LinePlace(this, *FStringStream);
}

// ---- Unicode text -------------------------------------------------------------------------------------

void TDBGridKvImportAsUnicodeText::ImportFromStream(TStream* Stream, bool IsImportAll) {
  FIgnoreAll = false;
  // TakeRest has put the stream at its end, so the position is computed from the start and the
  // bytes scanned. It must be set before the scan is dropped.
  struct TDrop {
    TDBGridKvImportAsUnicodeText* Self;
    ~TDrop() {
      // The stream stands after the last code unit scanned.
      if (Self->FScan) Self->FStream->SetPosition(Self->FStart + Int64(Self->FScan->Pos));
      Self->FScan.reset();
    }
  } Drop{this};
  TDBGridKvImport::ImportFromStream(Stream, IsImportAll);
}

void TDBGridKvImportAsUnicodeText::ReadPrefix() {
  FScan = std::make_unique<TImportTextScanKv>();
  // Must be taken before TakeRest, which moves the stream.
  FStart = FStream->GetPosition();
  TakeRest(FStream, *FScan);
  FLastState = itssNewLine;
  CheckState();
}

bool TDBGridKvImportAsUnicodeText::ReadChar(Char& C) { return ReadWideUnit(*FScan, C); }

Char TDBGridKvImportAsUnicodeText::ReadPlainRun(String& Text) { return Eos ? 0 : ReadWidePlainRun(*FScan, Text); }

TImportTextSreamState TDBGridKvImportAsUnicodeText::CheckState() {
  return TTextImportCoreKv::CheckState(this, *FScan, L"TDBGridKvImportAsUnicodeText.CheckState: ");
}

void TDBGridKvImportAsUnicodeText::ReadCell() { TTextImportCoreKv::ReadCell(this); }

void TDBGridKvImportAsUnicodeText::ReadRecord(TColumnsKvList* Columns) {
  TTextImportCoreKv::ReadRecord(this, *FScan, Columns);
}

void TDBGridKvImportAsUnicodeText::ReadValue(TColumnKv* Column) { TTextImportCoreKv::ReadValue(this, Column); }

std::function<void()> TDBGridKvImportAsUnicodeText::LinePlace() { return TTextImportCoreKv::LinePlace(this, *FScan); }

// ==== VCLDBIF =====================================================================================

namespace {

// These numbers are written into the data in front of each value, so a changed one would make data
// from other programs or earlier exports unreadable.
enum : Byte {
  VclDbifEnd = 0,
  VclDbifEmpty = 1,
  VclDbifNull = 2,
  VclDbifInteger = 3,
  VclDbifFloat = 4,
  VclDbifAnsi = 5,
  VclDbifBinary = 6,
  VclDbifWide = 7
};

// Seven characters without a closing zero, so it is copied and compared by its size and never as a
// C string.
const char VclDbifSignature[7] = {'V', 'C', 'L', 'D', 'B', 'I', 'F'};

// The tag a field of the type travels under.
Byte VclDbifTagOf(TFieldType Type) {
  // The integer tag carries four signed bytes, so ftLargeint and ftLongWord, which may not fit,
  // travel as text. A type without a case goes out as empty, which leaves the receiving column as
  // it is.
  switch (Type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftShortint: case ftByte:
      return VclDbifInteger;
    case ftFloat: case ftCurrency: case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
    case ftFMTBcd: case ftSingle:
      return VclDbifFloat;
    case ftString: case ftBoolean: case ftMemo: case ftFixedChar: case ftLargeint: case ftOraClob: case ftGuid:
    case ftOraTimeStamp: case ftOraInterval: case ftLongWord: case ftExtended:
      return VclDbifAnsi;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob:
      return VclDbifBinary;
    case ftWideString: case ftFixedWideChar: case ftWideMemo:
      return VclDbifWide;
    default:
      return VclDbifEmpty;
  }
}

String VclDbifFormatText() {
  return L"TDBGridKvImportAsVCLDBIF.ReadPrefix: " + KvLibLanguageConsts()->GetInvalidVCLDBIFFormat();
}

// A lookup column's key fields in the grid's dataset, in the order of its key field names.
std::vector<TField*> LookupKeyFields(TCustomDBGridKv* Grid, TColumnKv* Column) {
  std::vector<TField*> Fields;
  if (TDataSet* DataSet = GridDataSet(Grid)) DataSet->GetFieldList(Fields, Column->GetLookupParams()->GetKeyFieldNames());
  return Fields;
}

// A value that is neither Null nor an empty text: what a record is made of.
bool SaysAValue(const Variant& Value) { return !VarIsNull(Value) && !(VarIsStr(Value) && VarToStr(Value).empty()); }

bool LookupActive(TColumnKv* Column) {
  TDBLookupDataKv* Lookup = Column->GetLookupParams();
  return Lookup && Lookup->GetLookupActive();
}

}  // namespace

void TDBGridKvExportAsVCLDBIF::ExportToStream(TStream* Stream, bool IsExportAll) {
  FPending.clear();
  TDBGridKvExport::ExportToStream(Stream, IsExportAll);
  FPending.clear();
}

// Values are small, so they are gathered and written in blocks of about 64 KB. What is pending at
// the end reaches the stream through WriteVCLDBIFEnd.
void TDBGridKvExportAsVCLDBIF::Put(const void* Data, size_t Size) {
  FPending.append(static_cast<const char*>(Data), Size);
  if (FPending.size() >= 65536) Flush();
}

void TDBGridKvExportAsVCLDBIF::Flush() {
  // The buffer can exceed what one WriteBuffer call takes, as a single long value is appended
  // whole, so it goes out in pieces of at most 1 GiB.
  for (size_t Done = 0; Done < FPending.size();) {
    const Integer Piece = Integer(std::min<size_t>(FPending.size() - Done, size_t(1) << 30));
    FStream->WriteBuffer(FPending.data() + Done, Piece);
    Done += size_t(Piece);
  }
  FPending.clear();
}

void TDBGridKvExportAsVCLDBIF::WritePrefix() { WriteVCLDBIFHeader(FExpCols); }

void TDBGridKvExportAsVCLDBIF::WriteSuffix() { WriteVCLDBIFEnd(); }

void TDBGridKvExportAsVCLDBIF::WriteRecord(TColumnsKvList* Columns) {
  // Values travel typed: the cell texts and parameters of the base walk are not needed.
  for (Integer I = 0; I < Columns->Count(); ++I)
    if (TColumnKv* Column = ColumnAt(Columns, I)) WriteDataCell(Column, nullptr);
}

void TDBGridKvExportAsVCLDBIF::WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {
  WriteVCLDBIFValue(Column);
}

void TDBGridKvExportAsVCLDBIF::WriteVCLDBIFHeader(TColumnsKvList* Columns) {
  TVCLDBIF_BOF Header;
  std::memcpy(Header.Signatura, VclDbifSignature, sizeof(VclDbifSignature));
  Header.Version = 1;
  Header.ColCount = Columns ? Columns->Count() : 0;
  Put(&Header, sizeof(Header));
  for (Integer I = 0; I < Header.ColCount; ++I) {
    TColumnKv* Column = ColumnAt(Columns, I);
    // One byte tells whether the column is visible, and the second is the closing zero of an empty
    // field name. The import reads the name up to that zero and, finding it empty, has no name for
    // the column.
    const Byte Entry[2] = {Byte(Column && Column->GetVisible() ? 1 : 0), 0};
    Put(Entry, 2);
  }
}

// A value is its tag followed by 4 bytes for an integer, 8 for a float, or a 4-byte length and the
// data. The integer 5 goes out as 03 05 00 00 00 and the wide text "AB" as 07 04 00 00 00 41 00 42
// 00; the length counts bytes, not characters.
void TDBGridKvExportAsVCLDBIF::WriteVCLDBIFValue(TColumnKv* Column) {
  auto PutTag = [this](Byte Tag) { Put(&Tag, 1); };
  auto PutBytes = [&](Byte Tag, const void* Data, size_t Size) {
    if (Size > size_t(INT32_MAX)) throw Exception(L"TDBGridKvExportAsVCLDBIF: value too long for the format");
    const int32_t Length = int32_t(Size);
    PutTag(Tag);
    Put(&Length, 4);
    Put(Data, Size);
  };
  auto PutWide = [&](const String& Text) { PutBytes(VclDbifWide, Text.data(), Text.size() * sizeof(Char)); };
  if (LookupActive(Column)) {
    // A lookup column sends its keys and not the text it shows, joined as comma text, so 1 and 7
    // travel as "1,7". The import splits them again in the same order of key fields.
    TStringList Keys;
    for (TField* Field : LookupKeyFields(FDBGridKv, Column)) Keys.Add(Field ? Field->GetAsString() : String());
    PutWide(Keys.GetCommaText());
    return;
  }
  TField* Field = Column->GetField();
  if (!Field) return PutTag(VclDbifEmpty);
  if (Field->IsNull()) return PutTag(VclDbifNull);
  const Byte Tag = VclDbifTagOf(Field->GetDataType());
  switch (Tag) {
    case VclDbifInteger: {
      const int32_t V = Field->GetAsInteger();
      PutTag(Tag);
      Put(&V, 4);
      break;
    }
    case VclDbifFloat: {
      const double V = Field->GetAsFloat();
      PutTag(Tag);
      Put(&V, 8);
      break;
    }
    case VclDbifAnsi:
    case VclDbifBinary: {
      const AnsiString V = Field->GetAsAnsiString();
      PutBytes(Tag, V.data(), V.size());
      break;
    }
    case VclDbifWide:
      PutWide(Field->GetAsWideString());
      break;
    default:
      PutTag(VclDbifEmpty);
  }
}

void TDBGridKvExportAsVCLDBIF::WriteVCLDBIFEnd() {
  // The reader needs this byte to know that no record follows; without it the end of the data is a
  // format error. The flush has to come here, since ExportToStream clears whatever is still
  // pending.
  const Byte End = VclDbifEnd;
  Put(&End, 1);
  Flush();
}

TDBGridKvImportAsVCLDBIF::TDBGridKvImportAsVCLDBIF() = default;
TDBGridKvImportAsVCLDBIF::~TDBGridKvImportAsVCLDBIF() = default;

// Resets the reader, then lets the base class run the walk. One value is read ahead throughout:
// LastValue is what the next column receives, and Eos is set as soon as the end mark has been
// read.
void TDBGridKvImportAsVCLDBIF::ImportFromStream(TStream* Stream, bool IsImportAll) {
  FIgnoreAll = false;
  UseFieldNames = false;
  FieldNames = std::make_unique<TStringList>();
  FData = nullptr;
  FPos = FEnd = 0;
  FValueIndex = 0;
  LastValue = Variant();
  struct TDrop {
    TDBGridKvImportAsVCLDBIF* Self;
    ~TDrop() {
      // The stream stands after the last byte read.
      if (Self->FData && Self->FStream) Self->FStream->SetPosition(Self->FStart + Self->FPos);
      Self->FieldNames.reset();
      Self->FOwnData.clear();
      Self->FOwnData.shrink_to_fit();
      Self->FData = nullptr;
    }
  } Drop{this};
  TDBGridKvImport::ImportFromStream(Stream, IsImportAll);
}

void TDBGridKvImportAsVCLDBIF::FormatError(const String& Where) { throw Exception(VclDbifFormatText() + Where); }

String TDBGridKvImportAsVCLDBIF::ValuePlace() const {
  // With 3 columns, value number 7 counted from 0 is in record 7 / 3 + 1 = 3, column 7 % 3 + 1 =
  // 2. The lower bound of 1 keeps data without columns from dividing by zero.
  const Int64 Cols = std::max<Int64>(Prefix.ColCount, 1);
  return L" (record " + IntToStr(FValueIndex / Cols + 1) + L", column " + IntToStr(FValueIndex % Cols + 1) + L")";
}

void TDBGridKvImportAsVCLDBIF::ValueFormatError() { FormatError(ValuePlace()); }

void TDBGridKvImportAsVCLDBIF::ReadVCLDBIFPrefix() {
  // Straight from a memory stream's bytes; anything else is read whole first.
  FStart = FStream->GetPosition();
  if (auto* Memory = dynamic_cast<TCustomMemoryStream*>(FStream)) {
    FData = static_cast<const Byte*>(Memory->GetMemory()) + FStart;
    FEnd = std::max<Int64>(Memory->GetSize() - FStart, 0);
  } else {
    ReadRest(FStream, FOwnData);
    FData = FOwnData.data();
    FEnd = Int64(FOwnData.size());
  }
  FPos = 0;
  if (!FData) FData = reinterpret_cast<const Byte*>("");
  if (!Has(sizeof(TVCLDBIF_BOF))) FormatError(L" (header)");
  // The header is copied out, since the data may begin at any address and need not be aligned for
  // its fields.
  std::memcpy(&Prefix, FData, sizeof(TVCLDBIF_BOF));
  FPos = sizeof(TVCLDBIF_BOF);
  if (std::memcmp(Prefix.Signatura, VclDbifSignature, sizeof(VclDbifSignature)) != 0) FormatError(L" (header)");
  // Each entry takes at least two bytes: a count beyond that is no count of this data.
  if (Prefix.ColCount < 0 || Prefix.ColCount > (FEnd - FPos) / 2) FormatError(L" (header)");
  for (Integer I = 0; I < Prefix.ColCount; ++I) {
    const String Where = L" (header, column " + IntToStr(I + 1) + L")";
    if (!Has(1)) FormatError(Where);
    const Byte Flag = FData[FPos++];
    const Byte* Name = FData + FPos;
    // The search for the closing zero is limited to the remaining data, so a name without one is
    // reported instead of being read past the end.
    const Byte* Zero = static_cast<const Byte*>(std::memchr(Name, 0, size_t(FEnd - FPos)));
    if (!Zero) FormatError(Where);
    String Text;
    Text.reserve(size_t(Zero - Name));
    for (const Byte* P = Name; P < Zero; ++P) Text += Char(*P);
    FPos += (Zero - Name) + 1;
    FieldNames->AddObject(Text, reinterpret_cast<TObject*>(NativeUInt(Flag)));
  }
}

void TDBGridKvImportAsVCLDBIF::ReadPrefix() {
  ReadVCLDBIFPrefix();
  UseFieldNames = false;
  for (Integer I = 0; I < FieldNames->GetCount(); ++I)
    if (!FieldNames->GetStrings(I).empty()) UseFieldNames = true;
  // Fetches the first value before any record is touched, so data that holds just the header and
  // the end mark sets Eos at once.
  ReadNextValue();
  // Without columns the data can only end: a value there would never be taken.
  if (Prefix.ColCount == 0 && !Eos) {
    FValueIndex = 0;
    ValueFormatError();
  }
}

void TDBGridKvImportAsVCLDBIF::ReadNextValue() {
  if (Eos) return;
  if (!ReadValueFromVCLDBIFStream(LastValue)) Eos = true;
}

bool TDBGridKvImportAsVCLDBIF::ReadValueFromVCLDBIFStream(Variant& Value) {
  if (!Has(1)) ValueFormatError();
  const Byte Tag = FData[FPos++];
  Value = Variant();
  // A negative length, or one longer than the data that is left, is refused before memory is taken
  // for the value.
  auto Length = [&]() -> Int64 {
    int32_t N;
    if (!Has(4)) ValueFormatError();
    std::memcpy(&N, FData + FPos, 4);
    FPos += 4;
    if (N < 0 || !Has(N)) ValueFormatError();
    return N;
  };
  switch (Tag) {
    case VclDbifEnd:
      return false;
    // Value stays unassigned here, which later means that the column is left alone. That differs
    // from the Null below, which empties the field.
    case VclDbifEmpty:
      break;
    case VclDbifNull:
      Value = Null;
      break;
    case VclDbifInteger: {
      int32_t V;
      if (!Has(4)) ValueFormatError();
      std::memcpy(&V, FData + FPos, 4);
      FPos += 4;
      Value = Integer(V);
      break;
    }
    case VclDbifFloat: {
      double V;
      if (!Has(8)) ValueFormatError();
      std::memcpy(&V, FData + FPos, 8);
      FPos += 8;
      Value = Double(V);
      break;
    }
    case VclDbifAnsi:
    case VclDbifBinary: {
      const Int64 N = Length();
      Value = AnsiString(reinterpret_cast<const char*>(FData + FPos), size_t(N));
      FPos += N;
      break;
    }
    case VclDbifWide: {
      const Int64 N = Length();
      // The length counts bytes, and a code unit has two, so an odd one cannot be right.
      if (N % 2) ValueFormatError();
      String Text(size_t(N / 2), Char(0));
      if (N) std::memcpy(Text.data(), FData + FPos, size_t(N));
      FPos += N;
      Value = std::move(Text);
      break;
    }
    default:
      throw Exception(L"ReadValueFromVCLDBIFStream: Unixpected value type: " + IntToStr(Integer(Tag)) + ValuePlace());
  }
  // Counted only after the value was read whole, so an error raised above still names the value
  // that failed.
  ++FValueIndex;
  return true;
}

// The loop follows the column count of the data and not that of the grid. Data with 4 columns
// going into 2 thus still uses up four values per record, and the next record begins at the right
// one. Columns beyond the data's count stay as they are.
void TDBGridKvImportAsVCLDBIF::ReadRecord(TColumnsKvList* Columns) {
  ++FLine;
  // Values past the receiving columns are read and dropped.
  for (Integer I = 0; I < Prefix.ColCount && !Eos; ++I) ReadValue(I < Columns->Count() ? ColumnAt(Columns, I) : nullptr);
}

void TDBGridKvImportAsVCLDBIF::ReadValue(TColumnKv* Column) {
  // LastValue is used before the next one replaces it. The read afterwards sets Eos behind the
  // last value, so the import sees the end before it moves to another record.
  AssignVCLDBIFValue(LastValue, Column);
  ReadNextValue();
}

void TDBGridKvImportAsVCLDBIF::AssignVCLDBIFValue(const Variant& Value, TColumnKv* Column) {
  if (VarIsEmpty(Value) || !Column) return;
  if (!Column->CanModify(false)) {
    // The file's values for a column the import cannot write are not stored: said once.
    if (SaysAValue(Value)) ColumnNotWritten(Column, FIgnoreAll);
    return;
  }
  try {
    if (LookupActive(Column)) {
      TStringList Items;
      // The text is split back into one item for each key field, as the export joined them.
      Items.SetCommaText(VarToStr(Value));
      const std::vector<TField*> Keys = LookupKeyFields(FDBGridKv, Column);
      // Keys the text has no item for stay as they are.
      for (size_t I = 0; I < Keys.size() && Integer(I) < Items.GetCount(); ++I)
        if (Keys[I]) SetVCLDBIFFieldValue(Keys[I], nullptr, Items.GetStrings(Integer(I)));
    } else if (TField* Field = Column->GetField()) {
      SetVCLDBIFFieldValue(Field, Column, Value);
    }
  } catch (const EAbort&) {
    // A silent abort ends the import, so it must pass here before the general handler would turn
    // it into a question.
    throw;
  } catch (const Exception& E) {
    AskValueError(RefusalReason(Column, VarToStr(Value), LookupActive(Column), E), FIgnoreAll);
  }
}

void TDBGridKvImportAsVCLDBIF::SetVCLDBIFFieldValue(TField* Field, TColumnKv* Column, const Variant& Value) {
  TDataSet* DataSet = Field->GetDataSet();
  if (!DataSet || !DataSet->GetCanModify()) return;
  if (!FCheckOnly) {
    DataSet->Edit();
    if (!Editing(DataSet)) return;
  }
  // A numeric field cannot hold an empty text, so such a value is stored as null.
  const bool ToNull = dynamic_cast<TNumericField*>(Field) && VarIsStr(Value) && VarToStr(Value).empty();
  const Variant& Given = ToNull ? Null : Value;
  // A lookup's key field takes its own value; a column writes through its own rules. A line only
  // being checked takes every value as one that goes in.
  if (!FCheckOnly) {
    if (Column)
      Column->SetValueAsVariant(Given);
    else
      Field->SetValue(Given);
  }
  // Null and empty text do not count as stored, so a new record that received nothing else is left
  // out by AddRecords.
  if (SaysAValue(Given)) ValueStored();
}

std::function<void()> TDBGridKvImportAsVCLDBIF::LinePlace() {
  // Offset, value number and the value read ahead have to go back together; with the offset alone,
  // the next column would receive a value from further on.
  return [this, Pos = FPos, Index = FValueIndex, Last = LastValue] {
    FPos = Pos;
    FValueIndex = Index;
    LastValue = Last;
  };
}

// ==== Clipboard ===================================================================================

// Registered with the program's start, as the XML spreadsheet's: whoever reads one links this file.
Word CF_VCLDBIF = Word(RegisterClipboardFormatW(L"VCLDBIF"));
// Windows gives the same number to every program that registers the same name, which is how other
// programs recognise the format.
Word CF_CSV = Word(RegisterClipboardFormatW(L"Csv"));
Word CF_RICHTEXT = Word(RegisterClipboardFormatW(L"Rich Text Format"));

namespace {

// Holds the clipboard open for a scope.
struct TClipboardOpen {
  // These scopes are nested: a copy keeps the clipboard open around StreamToClipboard, which opens
  // it once more for itself.
  TClipboardOpen() { Clipboard()->Open(); }
  ~TClipboardOpen() { Clipboard()->Close(); }
  TClipboardOpen(const TClipboardOpen&) = delete;
  TClipboardOpen& operator=(const TClipboardOpen&) = delete;
};

// Disables a dataset's controls for a scope.
struct TDataSetControlsOff {
  // A null dataset is accepted, so callers need not test for a grid without data.
  explicit TDataSetControlsOff(TDataSet* ADataSet) : DataSet(ADataSet) {
    if (DataSet) DataSet->DisableControls();
  }
  ~TDataSetControlsOff() {
    if (DataSet) DataSet->EnableControls();
  }
  TDataSetControlsOff(const TDataSetControlsOff&) = delete;
  TDataSetControlsOff& operator=(const TDataSetControlsOff&) = delete;
  TDataSet* DataSet;
};

void ClearVCLDBIFField(TField* Field) {
  TDataSet* DataSet = Field ? Field->GetDataSet() : nullptr;
  if (!DataSet || !DataSet->GetCanModify()) return;
  DataSet->Edit();
  if (Editing(DataSet)) Field->Clear();
}

// The current record's cells of the columns become null (a lookup column: its key fields).
void ClearRecordCells(TCustomDBGridKv* Grid, TColumnsKvList* Columns) {
  for (Integer I = 0; I < Columns->Count(); ++I) {
    TColumnKv* Column = ColumnAt(Columns, I);
    if (!Column || !Column->CanModify(false)) continue;
    // Clearing the key fields is what empties a lookup column, since the text it shows is derived
    // from them.
    if (LookupActive(Column)) {
      for (TField* Key : LookupKeyFields(Grid, Column)) ClearVCLDBIFField(Key);
    } else {
      ClearVCLDBIFField(Column->GetField());
    }
  }
}

TDBGridKvSelectionType DeleteKind(TCustomDBGridKv* Grid, bool IsAll) {
  return IsAll ? gstAll : Grid->GetSelection()->GetSelectionType();
}

}  // namespace

void StreamWriteZeroByte(TStream* Stream) {
  const Byte Zero = 0;
  Stream->WriteBuffer(&Zero, 1);
}

void StreamWriteZeroWideChar(TStream* Stream) {
  const Char Zero = 0;
  Stream->WriteBuffer(&Zero, sizeof(Zero));
}

void StreamToClipboard(Word Format, TMemoryStream* Stream) {
  TClipboardOpen Open;
  const Int64 Size = Stream->GetSize();
  // Nothing to offer: the format is left out rather than placed empty.
  if (Size <= 0) return;
  // The clipboard needs a movable block. Once SetAsHandle has succeeded the block belongs to
  // Windows and must not be freed here; it is freed only when placing it fails.
  HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(Size));
  if (!Block) RaiseLastOSError();
  void* P = GlobalLock(Block);
  if (!P) {
    GlobalFree(Block);
    RaiseLastOSError();
  }
  std::memcpy(P, Stream->GetMemory(), size_t(Size));
  GlobalUnlock(Block);
  try {
    Clipboard()->SetAsHandle(Format, NativeUInt(Block));
  } catch (...) {
    GlobalFree(Block);
    throw;
  }
}

void ClipboardToStream(Word Format, TStream* Stream) {
  TClipboardOpen Open;
  const HGLOBAL Block = reinterpret_cast<HGLOBAL>(Clipboard()->GetAsHandle(Format));
  if (!Block) return;
  const void* P = GlobalLock(Block);
  if (!P) return;
  try {
    // The size of the block may exceed what was put into it, so the stream can end with unrelated
    // bytes. The readers stop at the closing 0 or the end tag and do not reach them.
    const SIZE_T Size = GlobalSize(Block);
    for (SIZE_T Done = 0; Done < Size;) {
      const Integer Piece = Integer(std::min<SIZE_T>(Size - Done, SIZE_T(1) << 30));
      Stream->WriteBuffer(static_cast<const Byte*>(P) + Done, Piece);
      Done += SIZE_T(Piece);
    }
  } catch (...) {
    GlobalUnlock(Block);
    throw;
  }
  GlobalUnlock(Block);
}

void CopyDBGridKvToClipboard(TCustomDBGridKv* Grid, bool IsAll) {
  // Held open across all the formats, so no other program can take the clipboard between two of
  // them.
  TClipboardOpen Open;
  TDataSetControlsOff Off(GridDataSet(Grid));
  TMemoryStreamKv Stream;
  Stream.SetHalfMemoryDelta(65536);
  // Plain and Unicode text on the clipboard must end with a zero of their own character size. The
  // binary form carries its own end mark and gets none.
  enum TTerminator { None, ZeroByte, ZeroChar };
  const struct {
    TDBGridKvExportClass Writer;
    Word Format;
    TTerminator Terminator;
  } Formats[] = {
      {TDBGridKvExportAsText::StaticClass(), CF_TEXT, ZeroByte},
      {TDBGridKvExportAsUnicodeText::StaticClass(), CF_UNICODETEXT, ZeroChar},
      {TDBGridKvExportAsCSV::StaticClass(), CF_CSV, ZeroByte},
      {TDBGridKvExportAsRTF::StaticClass(), CF_RICHTEXT, ZeroByte},
      {TDBGridKvExportAsVCLDBIF::StaticClass(), CF_VCLDBIF, None},
      {TDBGridKvExportAsXMLSpreadsheet::StaticClass(), CF_XMLSpreadsheetKv, None},
  };
  // Each format is a complete export with a walk of its own into the one stream, which is emptied
  // afterwards for the next.
  for (const auto& F : Formats) {
    std::unique_ptr<TDBGridKvExport> Writer(F.Writer.Create());
    Writer->SetDBGridKv(Grid);
    Writer->ExportToStream(&Stream, IsAll);
    // The ANSI formats (plain text, CSV) are offered only when the system's code page holds the
    // text: a reader of plain text then gets the system's own form of the Unicode text.
    auto* Text = dynamic_cast<TDBGridKvExportAsText*>(Writer.get());
    if (!Text || Text->GetUsedEncoding() == TEncoding::ANSI()) {
      if (F.Terminator == ZeroByte) StreamWriteZeroByte(&Stream);
      if (F.Terminator == ZeroChar) StreamWriteZeroWideChar(&Stream);
      StreamToClipboard(F.Format, &Stream);
    }
    Stream.Clear();
  }
}

void PasteDBGridKvFromClipboard(TCustomDBGridKv* Grid, bool IsAll) {
  TClipboardOpen Open;
  TClipboard* Clip = Clipboard();
  TDBGridKvImportClass Reader;
  Word Format = 0;
  // The typed form comes first, because it carries nulls, lookup keys and exact values where text
  // has just what was displayed. Unicode text comes before plain text, which may lack characters.
  if (Clip->HasFormat(CF_VCLDBIF)) {
    Format = CF_VCLDBIF;
    Reader = TDBGridKvImportAsVCLDBIF::StaticClass();
  } else if (Clip->HasFormat(CF_UNICODETEXT)) {
    Format = CF_UNICODETEXT;
    Reader = TDBGridKvImportAsUnicodeText::StaticClass();
  } else if (Clip->HasFormat(CF_TEXT)) {
    Format = CF_TEXT;
    Reader = TDBGridKvImportAsText::StaticClass();
  } else {
    return;
  }
  // The data is copied out before the import begins, so the reader works on the program's own
  // memory. The position must go back to the start, as writing left it at the end.
  TMemoryStream Stream;
  ClipboardToStream(Format, &Stream);
  Stream.SetPosition(0);
  ImportDBGridKvFromStream(Reader, Grid, &Stream, IsAll);
}

void CutDBGridKvToClipboard(TCustomDBGridKv* Grid, bool IsAll) {
  // Copying comes first: if it fails, the exception keeps the deletion from running. When the user
  // declines the deletion, the copy stays on the clipboard.
  CopyDBGridKvToClipboard(Grid, IsAll);
  DeleteDBGridKvSelection(Grid, IsAll);
}

bool ConfirmDBGridKvDelete(TCustomDBGridKv* Grid, bool IsAll) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  String Question;
  switch (DeleteKind(Grid, IsAll)) {
    case gstRecordBookmarks: {
      const Integer Count = Grid->GetSelectedRows()->GetCount();
      Question = Count <= 1 ? String(SDeleteRecordQuestion)
                            : Format(Texts->GetDeleteMultipleRecordsQuestionKv(), {Count});
      break;
    }
    case gstRectangle:
      Question = Texts->GetClearSelectedCells();
      break;
    case gstAll:
      Question = Texts->GetDeleteAllRecordsQuestionKv();
      break;
    // Clearing whole columns, like having no selection, is not asked about.
    default:
      return true;
  }
  // The grid's option can switch the question off, which then counts as consent.
  if (!Grid->GetOptions().Contains(dgConfirmDelete)) return true;
  return MessageDlg(Question, mtConfirmation, {mbOK, mbCancel}, 0) != mrCancel;
}

void DeleteDBGridKvSelection(TCustomDBGridKv* Grid, bool IsAll) {
  TDataSet* DataSet = GridDataSet(Grid);
  const TDBGridKvSelectionType Kind = DeleteKind(Grid, IsAll);
  if (Kind == gstNon || !DataSet) return;
  if (!ConfirmDBGridKvDelete(Grid, IsAll)) return;
  // Saved before the dataset moves. Clearing cells returns to this place at the end, while
  // deleting records does not, as the remembered record may be among those deleted.
  Grid->SaveBookmark();
  TDataSetControlsOff Off(DataSet);
  TDBGridKvSelection* Selection = Grid->GetSelection();
  switch (Kind) {
    case gstRecordBookmarks: {
      TBookmarkListKv* Rows = Grid->GetSelectedRows();
      // Copied first, because the grid's list of selected rows could change while records are
      // being deleted.
      std::vector<TBookmark> Marks;
      for (Integer I = 0; I < Rows->GetCount(); ++I) Marks.push_back(Rows->GetItem(I));
      // A mark whose record is gone is passed over: it must never delete the record in its place.
      for (size_t I = Marks.size(); I-- > 0;)
        if (GotoSelected(DataSet, Marks[I])) DataSet->Delete();
      Selection->Clear();
      break;
    }
    case gstRectangle: {
      TDBGridKvSelectionRect* Rect = Selection->GetRect();
      TColumnsKvList Columns;
      VisibleColumnsBetween(Grid, Rect->GetLeftCol(), Rect->GetRightCol(), Columns);
      const TBookmark Top = Rect->TopRow(), Bottom = Rect->BottomRow();
      if (DataSet->BookmarkValid(Bottom) && GotoSelected(DataSet, Top)) {
        // The bottom record is cleared too, so the comparison comes after the clearing. Moving on
        // posts the record that was just changed.
        while (true) {
          ClearRecordCells(Grid, &Columns);
          if (DataSetCompareBookmarks(DataSet, DataSet->GetBookmark(), Bottom) == 0) break;
          DataSet->Next();
          if (DataSet->GetEof()) break;
        }
      }
      Grid->RestoreBookmark();
      break;
    }
    case gstColumns: {
      TColumnsKvList Columns;
      TColumnsKvList* Chosen = Selection->GetColumns();
      for (Integer I = 0; I < Chosen->Count(); ++I)
        if (Chosen->GetColumn(I)) Columns.Add(Chosen->GetColumn(I));
      for (DataSet->First(); !DataSet->GetEof(); DataSet->Next()) ClearRecordCells(Grid, &Columns);
      Grid->RestoreBookmark();
      break;
    }
    case gstAll:
      // Deleting makes the following record the current one, so the loop needs no Next; with one,
      // every second record would be passed over.
      DataSet->First();
      while (!DataSet->GetEof()) DataSet->Delete();
      break;
    default:
      break;
  }
}

void DBGridKvImpExpStartup() {
  // Each seam is filled only if it is still empty, so a procedure installed by the program
  // beforehand keeps its place.
  if (!CutDBGridKvToClipboardProc) CutDBGridKvToClipboardProc = &CutDBGridKvToClipboard;
  if (!CopyDBGridKvToClipboardProc) CopyDBGridKvToClipboardProc = &CopyDBGridKvToClipboard;
  if (!PasteDBGridKvFromClipboardProc) PasteDBGridKvFromClipboardProc = &PasteDBGridKvFromClipboard;
  if (!DeleteDBGridKvSelectionProc) DeleteDBGridKvSelectionProc = &DeleteDBGridKvSelection;
}

void DBGridKvImpExpShutdown() {
  // A seam is emptied only while it holds this file's function, so one replaced in the meantime is
  // left alone.
  if (CutDBGridKvToClipboardProc == &CutDBGridKvToClipboard) CutDBGridKvToClipboardProc = nullptr;
  if (CopyDBGridKvToClipboardProc == &CopyDBGridKvToClipboard) CopyDBGridKvToClipboardProc = nullptr;
  if (PasteDBGridKvFromClipboardProc == &PasteDBGridKvFromClipboard) PasteDBGridKvFromClipboardProc = nullptr;
  if (DeleteDBGridKvSelectionProc == &DeleteDBGridKvSelection) DeleteDBGridKvSelectionProc = nullptr;
}
