#pragma once
// The export and import tests' fixture: a TDBGridKv over an in-memory table with columns of its
// own, format settings pinned; and what the tests read back.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "framework/Dialogs.h"
#include "framework/SysUtils.h"
#include "framework/classes/Streams.h"
#include "kvlib/gridextras/DBGridKvImpExp.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/dialogs/DialogDriver.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace impexptest {

struct TFormatScope {
  explicit TFormatScope(const wchar_t* Locale) { FormatSettings = TFormatSettings::Create(String(Locale)); }
  ~TFormatScope() { FormatSettings = Saved; }
  TFormatSettings Saved = FormatSettings;
};

struct TFieldSpec {
  const wchar_t* Name;
  TFieldType Type;
  Integer Size = 0;
};

// The grid over a table of the given fields, one grid column per field in ColumnFields.
struct TImpExpFixture {
  dbgridtest::TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  dbgridtest::TTestDBGridKv* Grid;

  TImpExpFixture(std::initializer_list<TFieldSpec> Fields, std::initializer_list<const wchar_t*> ColumnFields)
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)),
        Grid(new dbgridtest::TTestDBGridKv(Form.Form)) {
    for (const TFieldSpec& F : Fields) Table->GetFieldDefs()->Add(F.Name, F.Type, F.Size);
    Table->CreateDataSet();
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetColumns()->BeginUpdate();
    Grid->GetColumns()->Clear();
    for (const wchar_t* F : ColumnFields) Grid->GetColumns()->Add()->SetFieldName(F);
    Grid->GetColumns()->EndUpdate();
    Grid->LayoutChanged();
  }
  TColumnKv* Column(Integer I) const { return Grid->GetColumns()->GetColumn(I); }
  TBookmark Mark(Integer RecNo) {
    Table->SetRecNo(RecNo);
    return Table->GetBookmark();
  }
  // Every record's values of the fields, as text, ";" between fields and "|" between records.
  String Dump(const String& FieldNames) {
    String R;
    TBookmark Here = Table->GetBookmark();
    Table->DisableControls();
    for (Table->First(); !Table->GetEof(); Table->Next()) {
      if (!R.empty()) R += L"|";
      Variant V = Table->GetFieldValues(FieldNames);
      if (VarIsArray(V))
        for (Integer I = VarArrayLowBound(V, 1); I <= VarArrayHighBound(V, 1); ++I)
          R += (I > VarArrayLowBound(V, 1) ? L";" : L"") + VarToStr(V[I]);
      else
        R += VarToStr(V);
    }
    if (!Here.IsEmpty() && Table->BookmarkValid(Here)) Table->GotoBookmark(Here);
    Table->EnableControls();
    return R;
  }
};

// Two editable integer columns A and B over a table that also holds ID, out of the grid; the
// first record is current, at column A.
struct TPairGrid : TImpExpFixture {
  explicit TPairGrid(Integer Records)
      : TImpExpFixture({{L"ID", ftInteger}, {L"A", ftInteger}, {L"B", ftInteger}}, {L"A", L"B"}) {
    // The grid hears of the records once, not at each of them.
    Table->DisableControls();
    for (Integer I = 1; I <= Records; ++I) Table->AppendRecord({I, I * 10, I * 100});
    Table->First();
    Table->EnableControls();
    Grid->SetSelectedIndex(0);
  }
};

template <class TWriter>
TBytes Export(TCustomDBGridKv* Grid, bool All, const std::function<void(TWriter*)>& Setup = {}) {
  TWriter Writer;
  Writer.SetDBGridKv(Grid);
  if (Setup) Setup(&Writer);
  TMemoryStream S;
  Writer.ExportToStream(&S, All);
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

inline TBytes Ascii(const std::string& S) { return TBytes(S.begin(), S.end()); }

inline TBytes Utf16(const String& S) {
  TBytes B;
  for (Char C : S) {
    B.push_back(Byte(C & 0xFF));
    B.push_back(Byte(C >> 8));
  }
  return B;
}

// A stream holding the bytes.
inline void Fill(TMemoryStream& S, const TBytes& B) {
  S.Clear();
  if (!B.empty()) S.WriteBuffer(B.data(), Integer(B.size()));
  S.SetPosition(0);
}

// Imports the bytes through the reader class; the error's message, or empty on success.
template <class TReader>
String Import(TCustomDBGridKv* Grid, const TBytes& Bytes, bool All = false) {
  TMemoryStream S;
  Fill(S, Bytes);
  try {
    ImportDBGridKvFromStream(TReader::StaticClass(), Grid, &S, All);
  } catch (const EAbort&) {
    return L"<silent>";
  } catch (const Exception& E) {
    return E.Message();
  }
  return String();
}

// The accelerator letter of a caption.
inline Char AcceleratorOf(const String& Caption) {
  for (size_t I = 0; I + 1 < Caption.size(); ++I)
    if (Caption[I] == L'&') return Caption[I + 1];
  return 0;
}

// The caption of a message box's button, by its kind ("Yes", "All"...); empty when absent.
inline String ButtonCaption(TCustomForm* Box, const wchar_t* Kind) {
  auto* Button = dynamic_cast<TControl*>(Box->FindComponent(Kind));
  return Button ? Button->GetText() : String();
}

// Answers every message box the test shows with the next answer, counting the boxes; notes each
// box's text, and its caption with its buttons' captions ("Hata | &Evet | &Hayır | &Tümü").
struct TAnswers {
  explicit TAnswers(std::vector<TMsgDlgBtn> AAnswers) : Answers(std::move(AAnswers)) {
    std::vector<dlgtest::TDialogDriver::TStep> Steps;
    for (TMsgDlgBtn A : Answers)
      Steps.push_back([this, A] {
        TCustomForm* F = Screen->GetActiveForm();
        if (!F || !F->GetVisible() || !F->FindComponent(L"Message") || !GetFocus() || F->GetTag() == AnsweredTag)
          return false;
        F->SetTag(AnsweredTag);
        ++Shown;
        Texts.push_back(static_cast<TControl*>(F->FindComponent(L"Message"))->GetText());
        String Frame = F->GetCaption();
        for (const wchar_t* Kind : {L"Yes", L"No", L"OK", L"Cancel", L"All"})
          if (const String Caption = ButtonCaption(F, Kind); !Caption.empty()) Frame += L" | " + Caption;
        Frames.push_back(Frame);
        HWND Focus = GetFocus();
        if (A == mbYes)
          dlgtest::PostKey(Focus, VK_RETURN);
        else if (A == mbNo)
          dlgtest::PostKey(Focus, VK_ESCAPE);
        else  // All, by the accelerator its button shows
          dlgtest::PostText(Focus, String(1, AcceleratorOf(ButtonCaption(F, L"All"))));
        return true;
      });
    Driver = std::make_unique<dlgtest::TDialogDriver>(std::move(Steps));
    // A box past the answers is counted and answered No, so that a test shown one box too many
    // fails rather than waits.
    Extra.reset(new TTimer(nullptr));
    Extra->SetInterval(50);
    Extra->SetOnTimer([this](TObject*) {
      if (!Driver->Finished()) return;
      TCustomForm* F = Screen->GetActiveForm();
      if (!F || !F->GetVisible() || !F->FindComponent(L"Message") || !GetFocus() || F->GetTag() == AnsweredTag) return;
      F->SetTag(AnsweredTag);
      ++Shown;
      Texts.push_back(static_cast<TControl*>(F->FindComponent(L"Message"))->GetText());
      Frames.push_back(F->GetCaption());
      dlgtest::PostKey(GetFocus(), VK_ESCAPE);
    });
  }
  std::vector<TMsgDlgBtn> Answers;
  std::unique_ptr<dlgtest::TDialogDriver> Driver;
  std::unique_ptr<TTimer> Extra;
  // Marks a box once answered: it may stay on screen for a tick after the answer.
  static constexpr NativeInt AnsweredTag = 0x5A17;
  Integer Shown = 0;
  std::vector<String> Texts;
  std::vector<String> Frames;
};

// Presses Yes (Enter; Escape answers No) on every value question while the fuzzing runs,
// counting the questions.
struct TAlwaysYes {
  TAlwaysYes() : Timer(new TTimer(nullptr)) {
    Timer->SetInterval(10);
    Timer->SetOnTimer([this](TObject*) {
      TCustomForm* F = Screen->GetActiveForm();
      if (!F || !F->GetVisible() || !F->FindComponent(L"Message") || !GetFocus() ||
          F->GetTag() == TAnswers::AnsweredTag)
        return;
      // Once: the box may stay on screen for a tick after the answer.
      F->SetTag(TAnswers::AnsweredTag);
      ++Shown;
      dlgtest::PostKey(GetFocus(), Key);
    });
  }
  ~TAlwaysYes() { delete Timer; }
  TTimer* Timer;
  Word Key = VK_RETURN;
  Integer Shown = 0;
};

}  // namespace impexptest
