// The date-time edit under day-first settings with "." and ":" as separators and a fixed today
// (2026-03-15): the shown text of a bound value, picking in the calendar with the time kept,
// completion on validation, Null from cleared digits, a time-only edit, a refused program text,
// stepping and separator jumps (after the key handling), a refused edit format, and the MRU list's
// own comparison.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "framework/DB.h"
#include "framework/DateUtils.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/foundation/ButtonsKvTestUtil.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

TDateTime DateTimeEditTestToday() { return EncodeDate(2026, 3, 15); }

double DteAt(Word Y, Word M, Word D, Word H = 0, Word N = 0, Word S = 0) {
  return EncodeDate(Y, M, D).Val + EncodeTime(H, N, S, 0).Val;
}

// Day-first settings as a Turkish user has them, and a fixed today, for one test.
struct TDayFirstScope {
  TFormatSettings Saved = FormatSettings;
  TDateTimeEditTodayFuncKv SavedToday = SetDateTimeEditTodayFunc(&DateTimeEditTestToday);
  TCalendarPickerTodayFuncKv SavedPickerToday = SetCalendarPickerTodayFunc(&DateTimeEditTestToday);
  TDayFirstScope() {
    FormatSettings.DateSeparator = L'.';
    FormatSettings.TimeSeparator = L':';
    FormatSettings.ShortDateFormat = L"dd.MM.yyyy";
    FormatSettings.LongTimeFormat = L"HH:mm:ss";
  }
  ~TDayFirstScope() {
    FormatSettings = Saved;
    SetDateTimeEditTodayFunc(SavedToday);
    SetCalendarPickerTodayFunc(SavedPickerToday);
  }
};

// A record with a date-time field, and a date-time edit on a shown form bound to it.
struct TDateTimeEditForm {
  TDayFirstScope Settings;
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TFormHolder F{300, 120};
  TDBDateTimeEditKv* Edit;
  TEdit* Other;

  explicit TDateTimeEditForm(const Variant& Value, TDateTimeKindKv Kind = dtkDateKv) {
    DS.GetFieldDefs()->Add(L"WHEN", ftDateTime);
    DS.Open();
    DS.AppendRecord({Value});
    Source.SetDataSet(&DS);
    Edit = new TDBDateTimeEditKv(F.Form);
    Edit->SetParent(F.Form);
    Edit->SetBounds(10, 10, 150, 21);
    Edit->SetKind(Kind);
    Edit->SetDataSource(&Source);
    Edit->SetDataField(L"WHEN");
    Other = new TEdit(F.Form);
    Other->SetParent(F.Form);
    Other->SetBounds(10, 60, 120, 21);
    F->Show();
    Edit->SetFocus();
    Pump();
  }
  ~TDateTimeEditForm() { Edit->CloseUp(false); }
  TField* Field() { return DS.FieldByName(L"WHEN"); }
  void Type(const String& Text) {
    for (Char C : Text) PostMessageW(Edit->GetHandle(), WM_CHAR, WPARAM(C), 0);
    Pump();
  }
  void Key(Word Key) {
    PostMessageW(Edit->GetHandle(), WM_KEYDOWN, Key, 0);
    PostMessageW(Edit->GetHandle(), WM_KEYUP, Key, LPARAM(0xC0000000));
    Pump();
  }
  void Caret(Integer Pos) {
    Edit->SetSelStart(Pos);
    Edit->SetSelLength(0);
  }
  TPopupDateTimeCalendarFormKv* Popup() {
    return dynamic_cast<TPopupDateTimeCalendarFormKv*>(Edit->GetDropDownCalendar());
  }
};

}  // namespace

TEST(DBDateTimeEdit, DayFirstDateEditShowsTheBoundValue) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
  EXPECT_EQ(E.Edit->GetEditFormat(), L"DD/MM/YYYY");
  EXPECT_EQ(E.Edit->GetEditText(), L"05.03.2024");
  EXPECT_DOUBLE_EQ(VarToDateTime(E.Edit->GetValue()).Val, DteAt(2024, 3, 5, 14, 30));
}

TEST(DBDateTimeEdit, PickingADayKeepsTheTimeTheFormatDoesNotShow) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
  std::vector<bool> Closes;
  E.Edit->SetOnCloseUp([&](TObject*, bool Accept) { Closes.push_back(Accept); });
  E.Edit->DropDown();
  Pump();
  TPopupDateTimeCalendarFormKv* Popup = E.Popup();
  ASSERT_NE(Popup, nullptr);
  ASSERT_TRUE(E.Edit->GetCalendarVisible());
  EXPECT_EQ(Popup->GetTimeUnits(), (TCalendarDateTimeUnitsKv{cdtuYearKv, cdtuMonthKv, cdtuDayKv}));
  EXPECT_EQ(Popup->Calendar->CurrentCalendarView(), Popup->Calendar->GetDaysView());
  // The calendar's own time of day is not what the edit shows, so it does not travel.
  Popup->Calendar->SetDateTime(DteAt(2024, 3, 7, 9, 0));
  Popup->Calendar->DoDateTimeSelected();
  Pump();
  EXPECT_FALSE(E.Edit->GetCalendarVisible());
  EXPECT_EQ(Closes, std::vector<bool>{true});
  EXPECT_EQ(E.Edit->GetEditText(), L"07.03.2024");
  E.DS.Post();
  EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, DteAt(2024, 3, 7, 14, 30));
}

TEST(DBDateTimeEdit, EscapeInTheCalendarClosesWithoutAccepting) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
  std::vector<bool> Closes;
  E.Edit->SetOnCloseUp([&](TObject*, bool Accept) { Closes.push_back(Accept); });
  E.Edit->DropDown();
  Pump();
  TPopupDateTimeCalendarFormKv* Popup = E.Popup();
  ASSERT_NE(Popup, nullptr);
  Popup->Calendar->SetDateTime(DteAt(2024, 3, 9));
  Word Key = VK_ESCAPE;
  Popup->Perform(WM_KEYDOWN, Key, 0);
  Pump();
  EXPECT_FALSE(E.Edit->GetCalendarVisible());
  EXPECT_EQ(Closes, std::vector<bool>{false});
  EXPECT_EQ(E.Edit->GetEditText(), L"05.03.2024");
  EXPECT_DOUBLE_EQ(VarToDateTime(E.Edit->GetValue()).Val, DteAt(2024, 3, 5, 14, 30));
}

// Dropped down from code, the edit answers GetDroppedDown as the number edit does for its
// calculator, until the calendar closes whichever way.
TEST(DBDateTimeEdit, TheEditIsDroppedDownWhileItsCalendarShows) {
  const struct {
    const char* How;
    std::function<void(TDateTimeEditForm&)> Close;
  } Closes[] = {
      {"a picked day", [](TDateTimeEditForm& E) { E.Popup()->Calendar->DoDateTimeSelected(); }},
      {"Escape", [](TDateTimeEditForm& E) { E.Popup()->Perform(WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"CloseUp", [](TDateTimeEditForm& E) { E.Edit->CloseUp(false); }},
  };
  for (const auto& C : Closes) {
    TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5))));
    EXPECT_FALSE(E.Edit->GetDroppedDown()) << C.How;
    E.Edit->DropDown();
    Pump();
    ASSERT_TRUE(E.Edit->GetCalendarVisible()) << C.How;
    EXPECT_TRUE(E.Edit->GetDroppedDown()) << C.How;
    C.Close(E);
    Pump();
    EXPECT_FALSE(E.Edit->GetCalendarVisible()) << C.How;
    EXPECT_FALSE(E.Edit->GetDroppedDown()) << C.How;
  }
}

// Dropped down and taken from code while another control has the focus, the edit is never left:
// the calendar's value is written into the field at once, as an assigned value is, and the record
// stays in edit state.
TEST(DBDateTimeEdit, ACalendarValueTakenIntoAnEditWithoutTheFocusIsWrittenToTheField) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
  E.Other->SetFocus();
  Pump();
  E.Edit->DropDown();
  Pump();
  ASSERT_NE(E.Popup(), nullptr);
  E.Popup()->Calendar->SetDateTime(DteAt(2024, 3, 9));
  E.Edit->CloseUp(true);
  Pump();
  EXPECT_FALSE(E.Edit->GetCalendarVisible());
  EXPECT_EQ(E.Edit->GetEditText(), L"09.03.2024");
  EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, DteAt(2024, 3, 9, 14, 30));
  EXPECT_EQ(E.DS.GetState(), dsEdit);
}

TEST(DBDateTimeEdit, TypedTextBecomesTheValueAndIsCompletedOnValidation) {
  struct {
    const wchar_t* Typed;
    const wchar_t* Shown;  // after validation
    double Value;          // 0: Null; a typed text that is no date leaves no time of day
    double Posted;         // the field after the post: the time of day kept
  } Cases[] = {
      {L"31.02.2024", L"29.02.2024", DteAt(2024, 2, 29), DteAt(2024, 2, 29, 14, 30)},
      {L"07.  .    ", L"07.03.2026", DteAt(2026, 3, 7), DteAt(2026, 3, 7, 14, 30)},
      {L"  .  .    ", L"", 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Typed);
    TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
    E.Edit->GetDataLink()->Edit();
    E.Edit->SetEditText(C.Typed);
    if (C.Value == 0) {
      EXPECT_TRUE(VarIsNull(E.Edit->GetValue()));
      EXPECT_TRUE(E.Edit->IsEmpty());
    }
    E.Edit->ValidateEdit();
    EXPECT_EQ(E.Edit->GetEditText(), C.Value == 0 ? String(L"  .  .    ") : String(C.Shown));
    if (C.Value == 0) EXPECT_TRUE(VarIsNull(E.Edit->GetValue()));
    else EXPECT_DOUBLE_EQ(VarToDateTime(E.Edit->GetValue()).Val, C.Value);
    E.DS.Post();
    if (C.Posted == 0) EXPECT_TRUE(E.Field()->IsNull());
    else EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, C.Posted);
  }
}

TEST(DBDateTimeEdit, TimeOnlyEditFromNullAndItsPost) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 10, 0))), dtkTimeKv);
  EXPECT_EQ(E.Edit->GetEditFormat(), L"HH:NN:SS");
  E.Edit->SelectAll();
  E.Key(VK_DELETE);
  EXPECT_EQ(E.Edit->GetEditText(), L"  :  :  ");
  EXPECT_TRUE(VarIsNull(E.Edit->GetValue()));
  E.Type(L"081500");
  EXPECT_EQ(E.Edit->GetEditText(), L"08:15:00");
  EXPECT_DOUBLE_EQ(VarToDateTime(E.Edit->GetValue()).Val, DteAt(1900, 1, 1, 8, 15));
  // The post takes the date from the field's old value.
  E.DS.Post();
  EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, DteAt(2024, 3, 5, 8, 15));
}

// Text from the program is read by the picture: blank fields read as Null, filled ones must make a
// date as they stand (no completion or clamping: that is for leaving the edit). Anything else
// raises quoting the text and leaves the edit and its field as they were.
TEST(DBDateTimeEdit, ProgramTextThatIsNoDateRaisesAndChangesNothing) {
  const struct {
    const wchar_t* Text;
    double Field;  // after the text: 0 for Null, -1 when the text is refused
  } Cases[] = {
      {L"07.03.2025", DteAt(2025, 3, 7, 14, 30)},  // the time the format does not show is kept
      {L"", 0},
      {L"  .  .    ", 0},
      {L"yarın", -1},
      {L"ab.cd.efgh", -1},
      {L"32.13.2024", -1},
      {L"31.02.2024", -1},
      // StrToDate's form: taken, as the picture shows it.
      {L"5.3.2024", DteAt(2024, 3, 5, 14, 30)},
      {L"05/03/2024", -1},
      {L"05.03.2024 yarın", -1},
      {L"05.03.2024x", -1},
      {L"07.  .    ", -1},
      {L"07.03.    ", -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
    E.Other->SetFocus();
    Pump();
    String Raised;
    try {
      E.Edit->SetText(C.Text);
    } catch (const Exception& Ex) {
      Raised = Ex.Message();
    }
    if (C.Field < 0) {
      EXPECT_EQ(Raised, L"Invalid datetime: \"" + String(C.Text) + L"\" for the field 'WHEN'");
      EXPECT_EQ(E.Edit->GetEditText(), L"05.03.2024");
      EXPECT_DOUBLE_EQ(VarToDateTime(E.Edit->GetValue()).Val, DteAt(2024, 3, 5, 14, 30));
      EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, DteAt(2024, 3, 5, 14, 30));
    } else if (C.Field == 0) {
      EXPECT_EQ(Raised, L"");
      EXPECT_EQ(E.Edit->GetEditText(), L"  .  .    ");
      EXPECT_TRUE(E.Field()->IsNull());
    } else {
      EXPECT_EQ(Raised, L"");
      EXPECT_EQ(E.Edit->GetEditText(), FormatDateTime(L"dd.mm.yyyy", TDateTime(C.Field)));
      EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, C.Field);
    }
  }
}

// A refused text names what the edit writes: its field, or the edit itself when it is bound to
// none; an edit without a picture passes the framework's conversion error on, naming it too.
TEST(DBDateTimeEdit, ARefusedTextNamesTheFieldOrTheEdit) {
  const struct {
    const char* What;
    bool Bound;
    bool Picture;
    const wchar_t* Expected;
  } Cases[] = {
      {"bound, a picture", true, true, L"Invalid datetime: \"yarın\" for the field 'WHEN'"},
      {"bound, no picture", true, false, L"'yarın' is not a valid date and time for the field 'WHEN'"},
      {"unbound, a picture", false, true, L"Invalid datetime: \"yarın\" for the edit 'edDay'"},
      {"unbound, no picture", false, false, L"'yarın' is not a valid date and time for the edit 'edDay'"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
    E.Edit->SetName(L"edDay");
    if (!C.Bound) E.Edit->SetDataSource(nullptr);
    if (!C.Picture) E.Edit->SetEditFormat(L"");
    const Variant Before = E.Edit->GetValue();
    String Raised;
    try {
      E.Edit->SetText(L"yarın");
    } catch (const Exception& Ex) {
      Raised = Ex.Message();
    }
    EXPECT_EQ(Raised, C.Expected);
    EXPECT_EQ(VarToStr(E.Edit->GetValue()), VarToStr(Before));
    EXPECT_DOUBLE_EQ(E.Field()->GetAsDateTime().Val, DteAt(2024, 3, 5, 14, 30));
  }
}

// Every form of a date the user's locale writes is taken from code, shown in the edit's picture,
// the time the picture does not show kept: DateToStr's (3/7/2024 under an English user,
// 07.03.2024 under a Turkish one) and StrToDate's (the parts without their leading zeros).
TEST(DBDateTimeEdit, EveryFormOfADateTheUsersLocaleWritesIsTaken) {
  String Short = FormatSettings.ShortDateFormat;
  for (const wchar_t* Part : {L"dd", L"MM"})
    if (const size_t At = Short.find(Part); At != String::npos) Short.erase(At, 1);
  for (const TDateTime Day : {EncodeDate(2024, 3, 7), EncodeDate(2024, 12, 25), EncodeDate(2025, 1, 1)}) {
    for (const String& Text : {DateToStr(Day), FormatDateTime(Short, Day)}) {
      SCOPED_TRACE(std::wstring(Text));
      TArrayDataSet DS{nullptr};
      DS.GetFieldDefs()->Add(L"WHEN", ftDateTime);
      DS.Open();
      DS.AppendRecord({Variant(TDateTime(DteAt(2024, 3, 5, 14, 30)))});
      TDataSource Source{nullptr};
      Source.SetDataSet(&DS);
      TFormHolder F{300, 120};
      auto* Edit = new TDBDateTimeEditKv(F.Form);
      Edit->SetParent(F.Form);
      Edit->SetDataSource(&Source);
      Edit->SetDataField(L"WHEN");
      F->Show();
      Pump();
      String Raised;
      try {
        Edit->SetText(Text);
      } catch (const Exception& E) {
        Raised = E.Message();
      }
      EXPECT_EQ(Raised, L"");
      EXPECT_DOUBLE_EQ(DS.FieldByName(L"WHEN")->GetAsDateTime().Val, Day.Val + EncodeTime(14, 30, 0, 0).Val);
      EXPECT_EQ(Edit->GetEditText(), FormatDateTime(Edit->DateTimeFormat(), Day));
      Edit->SetDataSource(nullptr);
    }
  }
}

TEST(DBDateTimeEdit, StepsAndSeparatorJumpsInTheEditsOwnLayout) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
  E.Edit->SetEditFormat(L"DD/MM/YYYY HH:NN");
  EXPECT_EQ(E.Edit->GetKind(), dtkCustomKv);
  ASSERT_EQ(E.Edit->GetEditText(), L"05.03.2024 14:30");
  struct {
    Integer Caret;
    Word Key;     // a key, or 0 with Char typed
    Char Typed;
    const wchar_t* Text;
    Integer SelStart, SelLength;
  } Cases[] = {
      {0, VK_UP, 0, L"06.03.2024 14:30", 0, 2},
      {4, VK_DOWN, 0, L"06.02.2024 14:30", 3, 2},
      {12, VK_DOWN, 0, L"06.02.2024 13:30", 11, 2},
      {15, VK_UP, 0, L"06.02.2024 13:31", 14, 2},
      {0, 0, L'.', L"06.02.2024 13:31", 3, 2},   // day: "." selects the month
      {4, 0, L'.', L"06.02.2024 13:31", 6, 4},   // month: the year
      {7, 0, L'.', L"06.02.2024 13:31", 0, 2},   // year: no "." after it, back to the start
      {12, 0, L':', L"06.02.2024 13:31", 14, 2}, // hour: ":" selects the minutes, not the year
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Caret);
    E.Caret(C.Caret);
    if (C.Key) E.Key(C.Key);
    else E.Type(String(1, C.Typed));
    EXPECT_EQ(E.Edit->GetEditText(), C.Text);
    EXPECT_EQ(E.Edit->GetSelStart(), C.SelStart);
    EXPECT_EQ(E.Edit->GetSelLength(), C.SelLength);
  }
}

TEST(DBDateTimeEdit, RefusedEditFormatLeavesTheOldOneWhole) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5, 14, 30))));
  const String Mask = E.Edit->GetEditMask();
  const String Display = E.Edit->DateTimeFormat();
  for (const wchar_t* Bad : {L"DD/MM/YYY", L"DD/MM/DD", L"YYYYY"}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW(E.Edit->SetEditFormat(Bad), Exception);
    EXPECT_EQ(E.Edit->GetKind(), dtkDateKv);
    EXPECT_EQ(E.Edit->GetEditFormat(), L"DD/MM/YYYY");
    EXPECT_EQ(E.Edit->DateTimeFormat(), Display);
    EXPECT_EQ(E.Edit->GetEditMask(), Mask);
    EXPECT_TRUE(E.Edit->GetDateTimeMaskPos().Day.Present);
    EXPECT_FALSE(E.Edit->GetDateTimeMaskPos().Hour.Present);
    EXPECT_EQ(E.Edit->GetEditText(), L"05.03.2024");
  }
}

TEST(DBDateTimeEdit, UnitStartInstallsThePopupCalendar) {
  EXPECT_EQ(KvLibManager()->GetPopupDateTimePickerClass(), TPopupDateTimeCalendarFormKv::StaticClass());
}

// A separator goes through the edit's key handling before it selects the next field: OnKeyPress
// sees it and may take it, and an edit whose field cannot change does not move.
TEST(DBDateTimeEdit, SeparatorPassesTheKeyHandlingBeforeItJumps) {
  struct {
    const char* Case;
    bool HandlerTakesIt;
    bool FieldReadOnly;
    Integer SelStart, SelLength;
  } Cases[] = {
      {"plain", false, false, 3, 2},
      {"OnKeyPress takes it", true, false, 0, 0},
      {"the field cannot change", false, true, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5))));
    std::vector<Char> Seen;
    E.Edit->SetOnKeyPress([&](TObject*, Char& Key) {
      Seen.push_back(Key);
      if (C.HandlerTakesIt) Key = 0;
    });
    E.Field()->SetReadOnly(C.FieldReadOnly);
    E.Caret(0);
    E.Type(L".");
    EXPECT_EQ(Seen, std::vector<Char>(C.FieldReadOnly ? 0 : 1, L'.'));
    EXPECT_EQ(E.Edit->GetEditText(), L"05.03.2024");
    EXPECT_EQ(E.Edit->GetSelStart(), C.SelStart);
    EXPECT_EQ(E.Edit->GetSelLength(), C.SelLength);
  }
}

// The MRU list compares the text without its trailing blanks and separators, so a half-typed
// date offers the dates that begin with what was typed; OnFilterItem has the last word.
TEST(DBDateTimeEdit, MRUListOffersTheDatesTheTypedPartBegins) {
  TDateTimeEditForm E(Variant(TDateTime(DteAt(2024, 3, 5))));
  TMRUListKv* MRU = E.Edit->GetMRUList();
  MRU->SetActive(true);
  MRU->GetItems()->SetCommaText(L"05.03.2024,06.03.2024,05.04.2024,05.04.2025");
  std::vector<TObject*> Asked;
  MRU->SetOnFilterItem([&](TObject* Sender, bool& Accept) {
    Asked.push_back(Sender);
    if (Accept && Asked.size() == 4) Accept = false;  // the last date is refused
  });
  E.Edit->GetDataLink()->Edit();
  E.Edit->SetEditText(L"05.  .    ");
  MRU->DropDown();
  Pump();
  TMRUListboxKv* List = E.Edit->GetMRUListControl();
  EXPECT_EQ(List->GetItems()->GetCommaText(), L"05.03.2024,05.04.2024");
  EXPECT_EQ(Asked, std::vector<TObject*>(4, E.Edit));
  MRU->CloseUp(false);
}

// Fixed-seed sequences of what a user and a program do to records shown in two date edits of one
// field and an edit of another: typing, leaving, the calendar dropped from code, posts, cancels,
// scrolls and new records. After every step each date edit without the focus shows its field.
TEST(DBDateTimeEdit, EveryEditWithoutTheFocusShowsItsField) {
  TDayFirstScope Settings;
  const wchar_t* const Typed[] = {L"31022024", L"0703", L"", L"99999999", L"31042023", L"15062025", L"3"};
  for (unsigned Seed = 1; Seed <= 8; ++Seed) {
    SCOPED_TRACE(Seed);
    std::mt19937 Rng(Seed);
    TArrayDataSet DS(nullptr);
    DS.GetFieldDefs()->Add(L"ID", ftInteger);
    DS.GetFieldDefs()->Add(L"WHEN", ftDateTime);
    DS.Open();
    DS.AppendRecord({1, Variant(TDateTime(DteAt(2024, 3, 5, 14, 30)))});
    DS.AppendRecord({2, Variant(Null)});
    DS.AppendRecord({3, Variant(TDateTime(DteAt(2024, 3, 7)))});
    DS.First();
    TDataSource Source(nullptr);
    Source.SetDataSet(&DS);
    TFormHolder F(400, 120);
    auto Bound = [&](TCustomDBEditKv* Edit, const wchar_t* Field, Integer Left, Integer Top) {
      Edit->SetParent(F.Form);
      Edit->SetBounds(Left, Top, 150, 21);
      Edit->SetDataSource(&Source);
      Edit->SetDataField(Field);
      return Edit;
    };
    TDBDateTimeEditKv* Dates[] = {static_cast<TDBDateTimeEditKv*>(Bound(new TDBDateTimeEditKv(F.Form), L"WHEN", 10, 10)),
                                  static_cast<TDBDateTimeEditKv*>(Bound(new TDBDateTimeEditKv(F.Form), L"WHEN", 200, 10))};
    TCustomDBEditKv* Id = Bound(new TDBEditKv(F.Form), L"ID", 10, 60);
    auto* Other = new TEdit(F.Form);
    Other->SetParent(F.Form);
    Other->SetBounds(200, 60, 120, 21);
    ShowSettled(F.Form);
    auto Type = [](TCustomDBEditKv* Edit, const String& Text) {
      Edit->SetFocus();
      Pump();
      Edit->SelectAll();
      for (Char C : Text) PostMessageW(Edit->GetHandle(), WM_CHAR, WPARAM(C), 0);
      Pump();
    };
    auto KeyToFocused = [](Word Key) {
      PostMessageW(GetFocus(), WM_KEYDOWN, Key, 0);
      PostMessageW(GetFocus(), WM_KEYUP, Key, LPARAM(0xC0000000));
      Pump();
    };
    for (Integer Step = 0; Step < 40; ++Step) {
      const unsigned Op = Rng() % 12;
      TDBDateTimeEditKv* Date = Dates[Rng() % 2];
      const String Text = Typed[Rng() % 7];
      try {
        switch (Op) {
          case 0: case 1: Type(Date, Text); break;
          case 2: Type(Id, L"12"); break;
          case 3: Other->SetFocus(); Pump(); break;
          case 4: if (DS.GetState() != dsBrowse) DS.Post(); break;
          case 5: DS.Cancel(); break;
          case 6: Rng() % 2 ? DS.Next() : DS.Prior(); break;
          case 7: DS.Append(); break;
          case 8: KeyToFocused(Rng() % 2 ? VK_ESCAPE : VK_TAB); break;
          case 9: KeyToFocused(Rng() % 2 ? VK_UP : VK_DOWN); break;
          case 10: case 11: {
            Date->DropDown();
            Pump();
            auto* Popup = dynamic_cast<TPopupDateTimeCalendarFormKv*>(Date->GetDropDownCalendar());
            ASSERT_NE(Popup, nullptr);
            Popup->Calendar->SetDateTime(DteAt(2024, 3, 9 + Step % 7));
            if (Op == 10) Popup->Calendar->DoDateTimeSelected();
            else Date->CloseUp(Rng() % 2 == 0);
            Pump();
            break;
          }
        }
      } catch (const Exception&) {
        // A refused value keeps the focus in its edit, which the check below leaves out.
      }
      TField* Field = DS.FieldByName(L"WHEN");
      const String Holds = Field->IsNull() ? String(L"  .  .    ") : FormatDateTime(L"dd'.'mm'.'yyyy", Field->GetAsDateTime());
      for (TDBDateTimeEditKv* Edit : Dates) {
        if (GetFocus() != Edit->GetHandle()) {
          ASSERT_EQ(Edit->GetEditText(), Holds) << "step " << Step << ", op " << Op;
        }
      }
    }
    for (TDBDateTimeEditKv* Edit : Dates) Edit->CloseUp(false);
    DS.Cancel();
  }
}
