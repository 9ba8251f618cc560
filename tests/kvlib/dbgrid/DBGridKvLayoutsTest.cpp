// Saved layouts: the flag conversion, section names and the word reader as tables; the registry
// and ini forms (the written format, partial and bad values, the order restore, round trips, the
// erase rule, unnamed columns, a failing store); the settings keeper (the options written, round
// trips, duplicate fields, bad entries, the filter row applied once).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/SettingsKeepersKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

// The class name matters: ComponentSectionName starts a section with the class name of the form
// that owns the component, so SectionNames expects the literal text TForm1.
class TForm1 : public TForm {
  DECLARE_CLASS(TForm1, TForm)
 public:
  using TForm::TForm;
};

// A store whose reads fail after a number of them.
class TFailingIniFile : public TMemIniFile {
 public:
  TFailingIniFile() : TMemIniFile(L"") {}
  // Calls to ReadString that still succeed. A test sets it after filling the store and right
  // before the restore it wants to break.
  Integer ReadsLeft = 1;
  // The count drops after the comparison, so with ReadsLeft at 2 two reads answer and the third
  // throws, as does each one after it. Writes are not counted.
  String ReadString(const String& Section, const String& Ident, const String& Default) override {
    if (ReadsLeft-- <= 0) throw EInOutError(L"read failed");
    return TMemIniFile::ReadString(Section, Ident, Default);
  }
};

// A grid with the columns ID, NAME, PRICE and CREATED at places 0 to 3, next to a store in memory.
// Value and Put work on section S, so tests must pass the same name to the grid's save and restore
// calls.
struct TSavedLayoutFixture : TDBGridKvFixture {
  TMemIniFile Ini{L""};
  TSavedLayoutFixture() { Customize({L"ID", L"NAME", L"PRICE", L"CREATED"}); }
  String Value(const String& Key) { return Ini.ReadString(L"S", Key, L"<none>"); }
  void Put(const String& Key, const String& V) { Ini.WriteString(L"S", Key, V); }
  TColumnKv* ByField(const String& Field) { return Grid->FindFieldColumn(Field); }
};

// 127 sets the seven lowest bits, one per column flag; the 255 below sets eight, as the grid's set
// has one flag more.
TColumnKvRestoreParams AllColumnFlags() { return TColumnKvRestoreParams::FromInt(127); }
TDBGridKvRestoreParams AllGridFlags() { return TDBGridKvRestoreParams::FromInt(255); }

}  // namespace

TEST(DBGridKvLayouts, GridFlagsBecomeColumnFlags) {
  struct {
    // The four low bits keep their place, bit 16 belongs to the grid alone and drops out, and the
    // bits above it move down by one. So 209 = 128 + 64 + 16 + 1 becomes 64 + 32 + 1 = 97.
    std::uint64_t Grid, Column;
  } Cases[] = {{209, 97}, {31, 15}, {16, 0}, {255, 127}, {0, 0}};
  for (const auto& C : Cases)
    EXPECT_EQ(GridRestoreToColumnRestore(TDBGridKvRestoreParams::FromInt(C.Grid)).ToInt(), C.Column) << C.Grid;
}

// A name is the form's class, then the owner's name and a dot, then the component's own name. A
// component owned directly by the form gets no dot, while an unnamed owner still leaves its dot,
// as in TForm1.Grid3. Null gives an empty name.
TEST(DBGridKvLayouts, SectionNames) {
  auto* Form = new TForm1(nullptr, 0);
  // Deletes the form at the end of the test, and with it the components below, which have the form
  // or one of its components as owner.
  std::unique_ptr<TForm1> Owned(Form);
  auto* Frame = new TComponent(Form);
  Frame->SetName(L"Frame1");
  auto* OnFrame = new TComponent(Frame);
  OnFrame->SetName(L"Grid1");
  auto* OnForm = new TComponent(Form);
  OnForm->SetName(L"Grid2");
  auto* Unnamed = new TComponent(Form);
  auto* OnUnnamed = new TComponent(Unnamed);
  OnUnnamed->SetName(L"Grid3");
  EXPECT_EQ(ComponentSectionName(OnFrame), L"TForm1Frame1.Grid1");
  EXPECT_EQ(ComponentSectionName(OnForm), L"TForm1Grid2");
  EXPECT_EQ(ComponentSectionName(OnUnnamed), L"TForm1.Grid3");
  EXPECT_EQ(ComponentSectionName(Form), L"TForm1");
  EXPECT_EQ(ComponentSectionName(nullptr), L"");
}

// Words count from 1 and a run of commas and blanks separates only once, so in "3 ,, 100" word 2
// is 100. A word that is missing, is no number or exceeds the Integer range gives the default,
// here -7, but a bad word still takes up its place: in "x,4" the 4 stays word 2.
TEST(DBGridKvLayouts, WordReader) {
  struct {
    const wchar_t* Value;
    Integer N, Expected;
  } Cases[] = {
      {L"3 ,, 100", 1, 3}, {L"3 ,, 100", 2, 100}, {L"3 ,, 100", 3, -7}, {L", 5", 1, 5},
      {L"x,4", 1, -7},     {L"x,4", 2, 4},        {L"", 1, -7},         {L"99999999999,1", 1, -7},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(LayoutValueWord(LayoutValueWords(C.Value), C.N, -7), C.Expected) << C.Value << " word " << C.N;
}

// Pins the stored format, which existing layouts depend on. The nine words of a column are its
// index, width, sort marker, visibility, sort index, drop-down rows, drop-down width, in-row line
// position and in-row line height.
TEST(DBGridKvLayouts, WritesTheDocumentedSection) {
  TSavedLayoutFixture F;
  F.Customize({L"NAME", L"PRICE"});
  F.Column(0)->SetWidth(120);
  F.Column(1)->SetWidth(80);
  // Changes two words of PRICE's value: the marker, stored as 1 for smDownKv, and the sort index,
  // 1 because this is the only marked title.
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  F.Grid->SetRowHeight(0);
  F.Grid->SetRowLines(0);
  F.Grid->SaveGridLayout(&F.Ini, L"S");
  EXPECT_EQ(F.Value(L"Grid1.NAME"), L"0,120,0,1,0,7,0,0,1");
  EXPECT_EQ(F.Value(L"Grid1.PRICE"), L"1,80,1,1,1,7,0,0,1");
  // The grid's own key holds the row height and then the row lines.
  EXPECT_EQ(F.Value(L"(Default)"), L"0,0");
}

TEST(DBGridKvLayouts, PartialValueKeepsTheRest) {
  TSavedLayoutFixture F;
  F.ByField(L"PRICE")->GetTitle()->SetSortMarker(smUpKv);
  F.ByField(L"PRICE")->SetDropDownRows(12);
  // The doubled comma adds no empty word, so 100 is word 2, the width. Words 3 to 9 are missing,
  // and the properties they stand for must stay as they are.
  F.Put(L"Grid1.ID", L"3 ,, 100");
  F.Put(L"Grid1.NAME", L"0");
  // The marker word 2 is smUpKv, with sort index 1 and 12 drop-down rows, the same as set above.
  // The four saved indexes together fill the places 0 to 3 without a gap.
  F.Put(L"Grid1.PRICE", L"2,60,2,1,1,12,0,0,1");
  F.Put(L"Grid1.CREATED", L"1");
  F.Grid->RestoreColumnsLayout(&F.Ini, L"S", AllColumnFlags());
  TColumnKv* Id = F.ByField(L"ID");
  EXPECT_EQ(Id->GetIndex(), 3);
  EXPECT_EQ(Id->GetWidth(), 100);
  EXPECT_TRUE(Id->GetVisible());
  EXPECT_EQ(Id->GetTitle()->GetSortMarker(), smNoneKv);
  EXPECT_EQ(Id->GetTitle()->GetSortIndex(), 0);
  EXPECT_EQ(Id->GetDropDownRows(), 7u);
  EXPECT_EQ(F.ByField(L"PRICE")->GetTitle()->GetSortIndex(), 1);
}

TEST(DBGridKvLayouts, OrderRestoreMovesUnsavedColumnsBack) {
  TSavedLayoutFixture F;  // ID, NAME, PRICE, CREATED as A, B, C, D
  F.Put(L"Grid1.ID", L"2");
  F.Put(L"Grid1.NAME", L"0");
  F.Put(L"Grid1.CREATED", L"1");
  // Only the index flag is passed, so values of a single word are enough here.
  F.Grid->RestoreColumnsLayout(&F.Ini, L"S", TColumnKvRestoreParams{crpColIndexKv});
  // NAME and CREATED take their saved places 0 and 1. PRICE has no key and stays at its own place
  // 2, which ID also claims with its saved 2, so ID ends up behind it at 3.
  EXPECT_EQ(F.ColumnFields(), (std::vector<String>{L"NAME", L"CREATED", L"PRICE", L"ID"}));
}

// Saved indexes give an order and need not be valid places. PRICE has the lowest, 1, and comes
// first although place 0 was never saved; 5 and 9 lie beyond the four columns and still do no
// harm.
TEST(DBGridKvLayouts, GapsAndIndexesBeyondTheCountKeepTheSavedOrder) {
  TSavedLayoutFixture F;
  F.Put(L"Grid1.ID", L"9");
  F.Put(L"Grid1.NAME", L"5");
  F.Put(L"Grid1.PRICE", L"1");
  F.Put(L"Grid1.CREATED", L"-4");  // no saved index: back to its own place
  F.Grid->RestoreColumnsLayout(&F.Ini, L"S", TColumnKvRestoreParams{crpColIndexKv});
  EXPECT_EQ(F.ColumnFields()[0], L"PRICE");
  EXPECT_EQ(F.ColumnFields()[3], L"CREATED");
}

TEST(DBGridKvLayouts, IniFileRoundTrip) {
  TSavedLayoutFixture F;
  const String Path = GetCurrentDir() + L"\\DBGridKvLayoutsTest.ini";
  // A file left by an aborted run would bring its old keys into this one.
  DeleteFile(Path);
  F.ByField(L"PRICE")->SetIndex(0);
  F.ByField(L"NAME")->SetWidth(140);
  F.ByField(L"CREATED")->SetVisible(false);
  F.ByField(L"ID")->GetTitle()->SetSortMarker(smUpKv);
  F.ByField(L"NAME")->SetDropDownRows(11);
  F.ByField(L"NAME")->SetDropDownWidth(210);
  F.Grid->SetRowHeight(30);
  F.Grid->SetRowLines(2);
  // Taken after the move, so it holds PRICE, ID, NAME, CREATED.
  const std::vector<String> Order = F.ColumnFields();
  F.Grid->SaveGridLayoutIni(Path, L"Layout", true);

  // Rebuilds the columns in another order, and the row values below also differ from the saved
  // ones, so the checks can pass only through the restore.
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
  F.Grid->SetRowHeight(0);
  F.Grid->SetRowLines(1);
  F.Grid->RestoreGridLayoutIni(Path, L"Layout", AllGridFlags());
  DeleteFile(Path);
  EXPECT_EQ(F.ColumnFields(), Order);
  EXPECT_EQ(F.ByField(L"NAME")->GetWidth(), 140);
  EXPECT_FALSE(F.ByField(L"CREATED")->GetVisible());
  EXPECT_EQ(F.ByField(L"ID")->GetTitle()->GetSortMarker(), smUpKv);
  EXPECT_EQ(F.ByField(L"NAME")->GetDropDownRows(), 11u);
  EXPECT_EQ(F.ByField(L"NAME")->GetDropDownWidth(), 210);
  EXPECT_EQ(F.Grid->GetRowHeight(), 30);
  EXPECT_EQ(F.Grid->GetRowLines(), 2);
}

TEST(DBGridKvLayouts, MissingGridValueKeepsRowHeightAndLines) {
  TSavedLayoutFixture F;
  F.Grid->SetRowHeight(30);
  F.Grid->SetRowLines(2);
  // The section exists and has a column value; only the grid's own key is absent, and that must
  // not reset the row height or lines to zero.
  F.Put(L"Grid1.ID", L"0,50");
  F.Grid->RestoreGridLayout(&F.Ini, L"S", AllGridFlags());
  EXPECT_EQ(F.Grid->GetRowHeight(), 30);
  EXPECT_EQ(F.Grid->GetRowLines(), 2);
  F.Put(L"(Default)", L"x,3");  // an unconvertible word keeps its property
  F.Grid->RestoreGridLayout(&F.Ini, L"S", AllGridFlags());
  EXPECT_EQ(F.Grid->GetRowHeight(), 30);
  EXPECT_EQ(F.Grid->GetRowLines(), 3);
}

// A stored line count is bounded by the lines a row takes, not by the pixel sizes' bound: no
// stored layout makes rows thousands of lines high.
TEST(DBGridKvLayouts, RestoredRowLinesAreBoundedByTheLinesARowTakes) {
  // Values on both sides of 255 and 256, then 32767, where the column widths are cut off, and the
  // largest Integer, which still converts and so has to be stopped by the bound.
  for (const Integer Stored : {2, 255, 256, 32767, 2147483647}) {
    const Integer Expected = std::min(Stored, DBGridKvMaxRowLines);
    TSavedLayoutFixture F;
    F.Put(L"(Default)", L"0," + IntToStr(Stored));
    F.Grid->RestoreGridLayout(&F.Ini, L"S", AllGridFlags());
    EXPECT_EQ(F.Grid->GetRowLines(), Expected) << Stored;
    // Clears the ini result, so the second check sees only what the keeper brought. Both ways in
    // must hold the same bound.
    F.Grid->SetRowLines(0);
    TSettingsKeeperKv Keeper;
    Keeper.Add(L"RowLines", Stored);
    F.Grid->ReadSettings(&Keeper);
    EXPECT_EQ(F.Grid->GetRowLines(), Expected) << Stored;
  }
}

// The two stores differ: saving to the registry form erases the section first, so a removed
// column's value goes away, while saving to the plain ini form writes over the section and leaves
// stale keys.
TEST(DBGridKvLayouts, RegistryEraseAndIniStaleKeys) {
  const String KeyPath = L"Software\\QalTests\\DBGridKvLayouts";
  {
    TSavedLayoutFixture F;
    {
      // The inner scope closes this store before its key is deleted at the end of the test.
      TRegIniFile Reg(KeyPath);
      F.Grid->SaveColumnsLayout(&Reg);
      F.Customize({L"ID", L"NAME"});
      // Called without a section name, the save uses ComponentSectionName of the grid, which is
      // why the reads below ask for that section.
      F.Grid->SaveColumnsLayout(&Reg);
      const String Section = ComponentSectionName(F.Grid);
      EXPECT_EQ(Reg.ReadString(Section, L"Grid1.PRICE", L"<none>"), L"<none>");
      EXPECT_NE(Reg.ReadString(Section, L"Grid1.NAME", L"<none>"), L"<none>");
    }
    F.Customize({L"ID", L"NAME", L"PRICE"});
    F.Grid->SaveColumnsLayout(&F.Ini, L"S");
    F.Customize({L"ID", L"NAME"});
    F.Grid->SaveColumnsLayout(&F.Ini, L"S");
    // PRICE is no longer a column, yet its value from the first save is still there. A restore
    // therefore has to cope with keys that match no column.
    EXPECT_NE(F.Value(L"Grid1.PRICE"), L"<none>");
  }
  TRegistry Registry;
  // The child key goes before its parent, and both only after the stores above are closed.
  Registry.DeleteKey(L"\\Software\\QalTests\\DBGridKvLayouts");
  Registry.DeleteKey(L"\\Software\\QalTests");
}

// A column without a field name, or the second one on the same field, is stored under # and its
// ID. Without that, such columns would share one key and the last one saved would overwrite the
// others.
TEST(DBGridKvLayouts, UnnamedColumnsHaveKeysOfTheirOwn) {
  TSavedLayoutFixture F;
  F.Customize({L"", L"", L"NAME", L"NAME"});
  F.Column(0)->SetWidth(40);
  F.Column(1)->SetWidth(90);
  F.Column(3)->SetWidth(70);
  F.Grid->SaveColumnsLayout(&F.Ini, L"S");
  EXPECT_NE(F.Value(L"Grid1.#" + IntToStr(F.Column(0)->GetID())), L"<none>");
  EXPECT_NE(F.Value(L"Grid1.#" + IntToStr(F.Column(3)->GetID())), L"<none>");
  // No value may land under the bare prefix, where columns without a name would collide.
  EXPECT_EQ(F.Value(L"Grid1."), L"<none>");
  // Only the widths change here. The columns themselves must stay, because their keys carry the
  // IDs they had when saved.
  for (Integer I = 0; I < 4; ++I) F.Column(I)->SetWidth(10);
  F.Grid->RestoreColumnsLayout(&F.Ini, L"S", TColumnKvRestoreParams{crpColWidthsKv});
  EXPECT_EQ(F.Column(0)->GetWidth(), 40);
  EXPECT_EQ(F.Column(1)->GetWidth(), 90);
  EXPECT_EQ(F.Column(3)->GetWidth(), 70);
}

// Two rules side by side: a number is clamped to its range, while a sort marker that does not
// exist is passed over and the old one kept.
TEST(DBGridKvLayouts, OutOfRangeValuesAreCheckedOrClamped) {
  TSavedLayoutFixture F;
  F.ByField(L"ID")->GetTitle()->SetSortMarker(smUpKv);
  // The width -5 becomes 0. The marker 7 names no marker, so smUpKv stays.
  F.Put(L"Grid1.ID", L"0,-5,7");
  // Width 100000 and drop-down width 99999 are cut to 32767, -3 rows and line position -1 rise to
  // 0, and the line height 0 rises to 1, its lowest value.
  F.Put(L"Grid1.NAME", L"1,100000,1,1,0,-3,99999,-1,0");
  F.Grid->RestoreColumnsLayout(&F.Ini, L"S", AllColumnFlags());
  EXPECT_EQ(F.ByField(L"ID")->GetTitle()->GetSortMarker(), smUpKv);
  EXPECT_EQ(F.ByField(L"ID")->GetWidth(), 0);
  TColumnKv* Name = F.ByField(L"NAME");
  EXPECT_EQ(Name->GetWidth(), 32767);
  EXPECT_EQ(Name->GetDropDownRows(), 0u);
  EXPECT_EQ(Name->GetDropDownWidth(), 32767);
  EXPECT_EQ(Name->GetInRowLinePos(), 0);
  EXPECT_EQ(Name->GetInRowLineHeight(), 1);
}

TEST(DBGridKvLayouts, FailingStoreClosesTheLockAndSwitchesAutoFitBackOn) {
  TSavedLayoutFixture F;
  F.Grid->SetAutoFitColWidths(true);
  TFailingIniFile Failing;
  Failing.WriteString(L"S", L"Grid1.ID", L"1,50");
  // Set after the write above. Two reads succeed, so the third throws while the restore is already
  // under way.
  Failing.ReadsLeft = 2;
  EXPECT_THROW(F.Grid->RestoreColumnsLayout(&Failing, L"S", AllColumnFlags()), EInOutError);
  // The exception must leave no lock behind on the grid or its columns, since a grid left locked
  // would stop updating for good.
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
  EXPECT_EQ(F.Columns()->GetUpdateCount(), 0);
  EXPECT_TRUE(F.Grid->GetAutoFitColWidths());
}

// ---- The settings keeper ----------------------------------------------------------------------------------

namespace {

// Finds a field's entry in the Columns part of a keeper, or gives nullptr when either level is
// missing. The entry stays part of the keeper, and callers do not delete it.
TSettingsKeeperKv* ColumnEntry(TSettingsKeeperKv* Keeper, const String& Field) {
  TSettingsKeeperKv* Columns = nullptr;
  TSettingsKeeperKv* Entry = nullptr;
  if (Keeper->TryGetSubsettingsValue(L"Columns", Columns)) Columns->TryGetSubsettingsValue(Field, Entry);
  return Entry;
}

}  // namespace

// Without explicit options, WriteSettings derives them from the grid: column widths are written
// only when the user may resize columns, visibility and the search panel in both cases.
TEST(DBGridKvLayouts, KeeperWritesTheCentersOptions) {
  TSavedLayoutFixture F;
  for (bool Resize : {false, true}) {
    TDBGridKvOptions Options = F.Grid->GetOptionsKv();
    if (Resize)
      Options << dghColumnResize;
    else
      Options >> dghColumnResize;
    F.Grid->SetOptionsKv(Options);
    TSettingsKeeperKv Keeper;
    F.Grid->WriteSettings(&Keeper);
    TSettingsKeeperKv* Entry = ColumnEntry(&Keeper, L"NAME");
    ASSERT_TRUE(Entry);
    String Visible;
    Integer Width;
    EXPECT_TRUE(Entry->TryGetStringValue(L"Visible", Visible));
    EXPECT_EQ(Visible, L"True");
    // Compares whether the width was found with Resize, so one line checks both that it is written
    // and that it is left out.
    EXPECT_EQ(Entry->TryGetIntegerValue(L"ColWidth", Width), Resize);
    TSettingsKeeperKv* Search = nullptr;
    EXPECT_TRUE(Keeper.TryGetSubsettingsValue(L"SearchPanel", Search));
  }
}

TEST(DBGridKvLayouts, KeeperRoundTripWhateverTheEntryOrder) {
  TSavedLayoutFixture F;
  // The order is now CREATED, ID, NAME, PRICE, so each column has a place other than its first
  // one.
  F.ByField(L"CREATED")->SetIndex(0);
  F.ByField(L"NAME")->SetWidth(133);
  F.ByField(L"PRICE")->SetVisible(false);
  F.ByField(L"ID")->GetTitle()->SetSortMarker(smDownKv);
  F.Grid->GetSearchPanel()->SetSearchScope(gssCurrentColumnKv);
  F.Grid->GetSearchPanel()->SetWholeWords(true);
  const std::vector<String> Order = F.ColumnFields();
  TSettingsKeeperKv Saved;
  // Passes each option explicitly, five grid bits and seven column bits, so the result does not
  // depend on what the grid's own options would choose.
  F.Grid->WriteSettings(&Saved, TDBGridKvSettingsKeeperOptions::FromInt(31), TColumnKvSettingsKeeperOptions::FromInt(127));
  // The same entries added in the reverse order.
  TSettingsKeeperKv Reversed;
  TSettingsKeeperKv* Columns = nullptr;
  ASSERT_TRUE(Saved.TryGetSubsettingsValue(L"Columns", Columns));
  auto* Copy = new TSettingsKeeperKv;
  const auto Pairs = Columns->ToArray();
  // Moving columns one by one in the order of the entries would let a later move shift a column
  // already placed. Reading has to give the same order whichever entry comes first.
  for (auto It = Pairs.rbegin(); It != Pairs.rend(); ++It) {
    auto* Entry = new TSettingsKeeperKv;
    for (const auto& P : static_cast<TSettingsKeeperKv*>(It->Value)->ToArray()) {
      // Integers are copied as integers and all else as text, so the copy keeps the kinds of
      // entries that reading looks for.
      if (auto* I = dynamic_cast<TIntegerObject*>(P.Value))
        Entry->Add(P.Key, I->Value);
      else
        Entry->Add(P.Key, P.Value->ToString());
    }
    Copy->Add(It->Key, Entry);
  }
  Reversed.Add(L"Columns", Copy);
  TSettingsKeeperKv* Search = nullptr;
  ASSERT_TRUE(Saved.TryGetSubsettingsValue(L"SearchPanel", Search));
  auto* SearchCopy = new TSettingsKeeperKv;
  for (const auto& P : Search->ToArray()) SearchCopy->Add(P.Key, P.Value->ToString());
  Reversed.Add(L"SearchPanel", SearchCopy);

  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
  F.Grid->GetSearchPanel()->SetSearchScope(gssEntireGridKv);
  F.Grid->GetSearchPanel()->SetWholeWords(false);
  F.Grid->ReadSettings(&Reversed);
  EXPECT_EQ(F.ColumnFields(), Order);
  EXPECT_EQ(F.ByField(L"NAME")->GetWidth(), 133);
  EXPECT_FALSE(F.ByField(L"PRICE")->GetVisible());
  EXPECT_EQ(F.ByField(L"ID")->GetTitle()->GetSortMarker(), smDownKv);
  EXPECT_EQ(F.Grid->GetSearchPanel()->GetSearchScope(), gssCurrentColumnKv);
  EXPECT_TRUE(F.Grid->GetSearchPanel()->GetWholeWords());
}

// Entries are keyed by field name, so two columns on one field compete for one key. The first
// column wins on both sides: its 77 is written, and on reading only it gets the 77 back.
TEST(DBGridKvLayouts, KeeperTwoColumnsOnOneFieldWriteOneEntry) {
  TSavedLayoutFixture F;
  F.Customize({L"NAME", L"NAME", L"ID"});
  F.Column(0)->SetWidth(77);
  F.Column(1)->SetWidth(55);
  TSettingsKeeperKv Keeper;
  // Only the widths are asked for. Adding NAME a second time to the keeper must be avoided instead
  // of raising an error.
  EXPECT_NO_THROW(F.Grid->WriteSettings(&Keeper, {}, {cskoColWidthsKv}));
  TSettingsKeeperKv* Columns = nullptr;
  ASSERT_TRUE(Keeper.TryGetSubsettingsValue(L"Columns", Columns));
  // One entry for NAME and one for ID, from three columns.
  EXPECT_EQ(Columns->GetCount(), 2);
  F.Column(0)->SetWidth(10);
  F.Column(1)->SetWidth(10);
  F.Grid->ReadSettings(&Keeper);
  EXPECT_EQ(F.Column(0)->GetWidth(), 77);
  EXPECT_EQ(F.Column(1)->GetWidth(), 10);
}

TEST(DBGridKvLayouts, KeeperBadEntriesChangeNothing) {
  // With four columns the valid places are 0 to 3, so -1 and 4 lie just outside on either side.
  // The other cases are an unknown marker name, a text that is no boolean, and a field without a
  // column.
  struct {
    const wchar_t* Field;
    const wchar_t* Key;
    const wchar_t* Text;  // a string entry, or nullptr for the integer
    Integer Number;
  } Cases[] = {
      {L"NAME", L"TitleSortMarker", L"smSideways", 0}, {L"NAME", L"ColIndex", nullptr, -1},
      {L"NAME", L"ColIndex", nullptr, 4},             {L"NAME", L"Visible", L"Maybe", 0},
      {L"NOSUCH", L"ColWidth", nullptr, 5},           {L"NOSUCH", L"Visible", L"False", 0},
  };
  for (const auto& C : Cases) {
    TSavedLayoutFixture F;
    // A marker other than none, so the check also notices a bad name that clears it.
    F.ByField(L"NAME")->GetTitle()->SetSortMarker(smUpKv);
    const std::vector<String> Order = F.ColumnFields();
    const Integer Width = F.ByField(L"NAME")->GetWidth();
    TSettingsKeeperKv Keeper;
    auto* Columns = new TSettingsKeeperKv;
    auto* Entry = new TSettingsKeeperKv;
    if (C.Text)
      Entry->Add(C.Key, String(C.Text));
    else
      Entry->Add(C.Key, C.Number);
    Columns->Add(C.Field, Entry);
    Keeper.Add(L"Columns", Columns);
    EXPECT_NO_THROW(F.Grid->ReadSettings(&Keeper)) << C.Key;
    EXPECT_EQ(F.ColumnFields(), Order) << C.Key;
    EXPECT_EQ(F.ByField(L"NAME")->GetTitle()->GetSortMarker(), smUpKv) << C.Key;
    EXPECT_TRUE(F.ByField(L"NAME")->GetVisible()) << C.Key;
    EXPECT_EQ(F.ByField(L"NAME")->GetWidth(), Width) << C.Key;
  }
}

TEST(DBGridKvLayouts, KeeperAppliesTheFilterRowOnceWhenATextChanged) {
  for (bool Change : {false, true}) {
    TSavedLayoutFixture F;
    Integer Applied = 0;
    F.Grid->SetOnApplyFilter([&](TObject*) { ++Applied; });
    TSettingsKeeperKv Keeper;
    auto* Columns = new TSettingsKeeperKv;
    // Two columns carry a filter entry, so applying the filter per column instead of once at the
    // end could show up as a second call.
    for (const wchar_t* Field : {L"NAME", L"ID"}) {
      auto* Entry = new TSettingsKeeperKv;
      Entry->Add(L"STFilterExpressionStr", String(Change && String(Field) == L"NAME" ? L"Elma" : L""));
      Columns->Add(Field, Entry);
    }
    Keeper.Add(L"Columns", Columns);
    F.Grid->ReadSettings(&Keeper);
    EXPECT_EQ(Applied, Change ? 1 : 0);
  }
}

// A sort index beyond the columns means nothing: from an ini value it reads as no index (the
// marked title comes after those with one: here it is the only one), from a keeper it is passed
// over, and the grid holds no more sort places than it has columns.
TEST(DBGridKvLayouts, SortIndexesBeyondTheColumnsAreIgnored) {
  for (Integer Index : {5, 4967295, 2147483647}) {
    TSavedLayoutFixture F;
    // The fifth word is the sort index. The words before it are valid and must still apply, hence
    // the check on width 50.
    F.Put(L"Grid1.ID", L"0,50,1,1," + IntToStr(Index));
    F.Grid->RestoreColumnsLayout(&F.Ini, L"S", AllColumnFlags());
    EXPECT_EQ(F.ByField(L"ID")->GetTitle()->GetSortIndex(), 1) << Index;
    EXPECT_EQ(F.ByField(L"ID")->GetWidth(), 50) << Index;
    EXPECT_LE(F.Grid->GetSortMarkedColumns()->Count(), 4) << Index;

    TSettingsKeeperKv Keeper;
    auto* Columns = new TSettingsKeeperKv;
    auto* Entry = new TSettingsKeeperKv;
    Entry->Add(L"TitleSortMarker", String(L"smUpKv"));
    // Passed over without dropping the rest of the entry: the width 60 beside it is still taken.
    Entry->Add(L"TitleSortIndex", Index);
    Entry->Add(L"ColWidth", 60);
    Columns->Add(L"NAME", Entry);
    Keeper.Add(L"Columns", Columns);
    F.Grid->ReadSettings(&Keeper);
    EXPECT_EQ(F.ByField(L"NAME")->GetWidth(), 60) << Index;
    // ID already holds sort place 1 from the ini part, so NAME joins it. No index may go above the
    // four columns.
    EXPECT_LE(F.ByField(L"NAME")->GetTitle()->GetSortIndex(), 4) << Index;
    EXPECT_LE(F.Grid->GetSortMarkedColumns()->Count(), 4) << Index;
  }
}

// A keeper with a filter text that is refused changes nothing: not the widths and places read
// before it, not the grid's row height, not the other filters.
TEST(DBGridKvLayouts, KeeperWithARefusedFilterTextChangesNothing) {
  TSavedLayoutFixture F;
  // A text set beforehand lets the last checks tell an untouched filter from one that was cleared
  // or overwritten.
  F.ByField(L"NAME")->GetSTFilter()->SetExpressionStr(L"=Elma");
  const std::vector<String> Order = F.ColumnFields();
  std::vector<Integer> Widths;
  for (Integer I = 0; I < 4; ++I) Widths.push_back(F.Column(I)->GetWidth());
  const Integer RowHeight = F.Grid->GetRowHeight();
  TSettingsKeeperKv Keeper;
  Keeper.Add(L"RowHeight", 40);
  auto* Columns = new TSettingsKeeperKv;
  auto* Id = new TSettingsKeeperKv;
  Id->Add(L"ColIndex", 0);
  Id->Add(L"ColWidth", 7);
  Columns->Add(L"ID", Id);
  auto* Name = new TSettingsKeeperKv;
  // The one entry that would change the order: NAME stands at 1, while ID and PRICE are given the
  // places they already have.
  Name->Add(L"ColIndex", 3);
  Name->Add(L"STFilterExpressionStr", String(L"~a"));
  Columns->Add(L"NAME", Name);
  auto* Price = new TSettingsKeeperKv;
  Price->Add(L"ColIndex", 2);
  Price->Add(L"ColWidth", 9);
  // The condition breaks off after AND. It sits beside a valid width and place, which must not be
  // applied either.
  Price->Add(L"STFilterExpressionStr", String(L"> 5 AND"));
  Columns->Add(L"PRICE", Price);
  Keeper.Add(L"Columns", Columns);
  // A text that is not empty shows that ReadSettings threw: the refusal reaches the caller and is
  // not swallowed.
  EXPECT_NE(CaughtMessage([&] { F.Grid->ReadSettings(&Keeper); }), String());
  EXPECT_EQ(F.ColumnFields(), Order);
  for (Integer I = 0; I < 4; ++I) EXPECT_EQ(F.Column(I)->GetWidth(), Widths[size_t(I)]) << I;
  EXPECT_EQ(F.Grid->GetRowHeight(), RowHeight);
  EXPECT_EQ(F.ByField(L"NAME")->GetSTFilter()->GetExpressionStr(), L"=Elma");
  EXPECT_EQ(F.ByField(L"PRICE")->GetSTFilter()->GetExpressionStr(), L"");
  // The failed read must also release the grid's update lock.
  EXPECT_EQ(F.Grid->GetUpdateLock(), 0);
}
