// The table's shortcuts against the long ways they stand for: a field write's checks asked once
// (every state and field property that refuses a write refuses it as before), a text copied into
// its slot's kept room or written over its own block, a row looked up in the chunk last used, a
// change told to a single listener at once, the pool's next piece made ready by a thread of its own
// while blocks are taken and given back by several threads, and Locate's in-place tests of stored
// texts against the comparison they stand for.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "framework/Classes.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "kvlib/memtable/memtabledata/DataFields.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"

namespace {

// The message Step raises ("" none).
String ShortcutTry(const std::function<void()>& Step) {
  String Message;
  try {
    Step();
  } catch (const Exception& E) {
    Message = E.Message();
  }
  return Message;
}

// ---- A field write's checks ---------------------------------------------------------------------

// Typed: values written straight in (the shortcuts); Validated: through the buffer an OnValidate
// reads, past the full checks; Variants: through the variant a value handler sees.
enum TShortcutWay { swTyped, swValidated, swVariants };

struct TShortcutSide {
  TMemTableKv T{nullptr};
  TMemTableKv Names{nullptr};  // the lookup field's table
  std::vector<String> Log;     // what the handlers' own writes met
  bool WriteInCalc = false, WriteInFilter = false;
  String Refused;  // OnChange of W raises on this text
};

// A lookup field LK on T: the NAME of Names' record whose K is T's KeyField.
TWideStringField* AddNameLookup(TMemTableKv& T, TMemTableKv& Names, const wchar_t* KeyField) {
  auto* Lk = new TWideStringField(&T);
  Lk->SetFieldName(L"LK");
  Lk->SetSize(20);
  Lk->SetFieldKind(fkLookup);
  Lk->SetKeyFields(KeyField);
  Lk->SetLookupDataSet(&Names);
  Lk->SetLookupKeyFields(L"K");
  Lk->SetLookupResultField(L"NAME");
  Lk->SetDataSet(&T);
  return Lk;
}

void ShortcutBuild(TShortcutSide& S, TShortcutWay Way) {
  S.Names.SetName(L"Names");
  S.Names.GetFieldDefs()->Add(L"K", ftInteger);
  S.Names.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  S.Names.CreateDataSet();
  S.Names.AppendRecord({1, L"bir"});
  S.Names.AppendRecord({2, L"iki"});
  TMemTableKv& T = S.T;
  T.SetName(L"T");
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"F", ftFloat);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"D", ftDate);
  T.GetFieldDefs()->Add(L"DT", ftDateTime);
  T.GetFieldDefs()->Add(L"W", ftWideString, 12);
  T.GetFieldDefs()->Add(L"K", ftInteger);
  T.GetFieldDefs()->Add(L"M", ftWideMemo);
  T.GetFieldDefs()->Add(L"B", ftBoolean);
  for (Integer I = 0; I < T.GetFieldDefs()->GetCount(); ++I) T.GetFieldDefs()->GetItem(I)->CreateField(&T);
  AddNameLookup(T, S.Names, L"K");
  auto* Calc = new TIntegerField(&T);
  Calc->SetFieldName(L"CALC");
  Calc->SetFieldKind(fkCalculated);
  Calc->SetDataSet(&T);
  auto* Kept = new TIntegerField(&T);  // computed, and kept with the record
  Kept->SetFieldName(L"KEPT");
  Kept->SetFieldKind(fkInternalCalc);
  Kept->SetDataSet(&T);
  T.SetOnCalcFields([&S](TDataSet* D) {
    TField* Id = D->FieldByName(L"ID");
    D->FieldByName(L"CALC")->SetAsInteger(Id->IsNull() ? -1 : Id->GetAsInteger() * 2);
    // (With a field kept with the record, the calculation also runs in the edit's own state, where a
    // data field written would start it again.)
    if (S.WriteInCalc && D->GetState() == dsCalcFields)
      S.Log.push_back(L"calc: " + ShortcutTry([&] { D->FieldByName(L"W")->SetAsString(L"hesap"); }) + L"; " +
                      ShortcutTry([&] { D->FieldByName(L"ID")->SetAsInteger(77); }));
  });
  T.SetOnFilterRecord([&S](TDataSet* D, bool& Accept) {
    Accept = true;
    if (S.WriteInFilter)
      S.Log.push_back(L"filter: " + ShortcutTry([&] { D->FieldByName(L"W")->SetAsString(L"süzgeç"); }) + L"; " +
                      ShortcutTry([&] { D->FieldByName(L"C")->SetAsFloat(1.5); }) + L"; " +
                      ShortcutTry([&] { D->FieldByName(L"M")->SetAsString(L"süzgeç"); }) + L"; " +
                      ShortcutTry([&] { D->FieldByName(L"CALC")->SetAsInteger(5); }));
  });
  T.FieldByName(L"W")->SetOnChange([&S](TField* F) {
    if (!S.Refused.empty() && F->GetAsString() == S.Refused) throw Exception(L"no " + S.Refused);
  });
  if (Way == swValidated)
    for (Integer I = 0; I < T.GetFields()->GetCount(); ++I) T.GetFields()->GetField(I)->SetOnValidate([](TField*) {});
  if (Way == swVariants) T.SetOnSetFieldValue([](TCustomMemTableKv*, TField*, Variant&) {});
  T.CreateDataSet();
  T.AppendRecord({1, 1.25, 2.5, TDateTime(45000.0), TDateTime(45000.5), L"ilk", 1, L"birinci not", true});
  T.AppendRecord({2, 2.25, 3.5, TDateTime(45001.0), TDateTime(45001.5), L"ikinci", 2});
  T.First();
}

// The row as its fields read it (empty for a closed table).
String ShortcutRow(TMemTableKv& T) {
  if (!T.GetActive()) return L"closed";
  String R = IntToStr(Integer(T.GetState())) + L":";
  for (Integer I = 0; I < T.GetFields()->GetCount(); ++I) {
    TField* F = T.GetFields()->GetField(I);
    R += L" " + F->GetFieldName() + L"=" + (F->IsNull() ? String(L"null") : F->GetAsString());
  }
  return R;
}

// Every field kind (a wide memo among them) written in every state that refuses it or takes it,
// with the field read-only or not (and that changed between two writes), from inside the
// calculation and the filter, with an OnChange that raises and a required field left empty: the
// shortcuts refuse, take and leave what the long ways do, with the same messages.
TEST(MemTableWriteChecks, EveryWriteIsRefusedOrTakenAsTheLongWaysDo) {
  TShortcutSide Sides[3];
  for (Integer K = 0; K < 3; ++K) ShortcutBuild(Sides[K], TShortcutWay(K));
  // Runs Step on each side; the messages and the rows after it must agree. Returns the message.
  auto All = [&](const char* Where, const std::function<void(TShortcutSide&)>& Step) {
    SCOPED_TRACE(Where);
    String Message[3], Row[3];
    for (Integer K = 0; K < 3; ++K) {
      Message[K] = ShortcutTry([&] { Step(Sides[K]); });
      Row[K] = ShortcutRow(Sides[K].T);
    }
    for (Integer K = 1; K < 3; ++K) {
      EXPECT_EQ(Message[K], Message[0]) << "way " << K;
      EXPECT_EQ(Row[K], Row[0]) << "way " << K;
      EXPECT_EQ(Sides[K].Log, Sides[0].Log) << "way " << K;
    }
    return Message[0];
  };
  struct TWrite {
    const wchar_t* Field;
    std::function<void(TField*)> Write;
  };
  const TWrite Writes[] = {
      {L"ID", [](TField* F) { F->SetAsInteger(41); }},
      {L"ID", [](TField* F) { F->SetAsVariant(Variant(42)); }},
      {L"F", [](TField* F) { F->SetAsFloat(-0.5); }},
      {L"C", [](TField* F) { F->SetAsCurrency(Currency::FromRaw(-123456789)); }},
      {L"C", [](TField* F) { F->SetAsFloat(1e300); }},  // out of the currency's range
      {L"D", [](TField* F) { F->SetAsDateTime(TDateTime(45100.75)); }},
      {L"DT", [](TField* F) { F->SetAsDateTime(TDateTime(-700.25)); }},
      {L"W", [](TField* F) { F->SetAsString(L"İĞÜŞÖÇ ığüşöç"); }},  // cut to the field's size
      {L"W", [](TField* F) { F->SetAsString(String(L"ab\0cd", 5)); }},
      {L"W", [](TField* F) { F->Clear(); }},
      {L"K", [](TField* F) { F->SetAsInteger(2); }},
      {L"M", [](TField* F) { F->SetAsString(L"İĞÜŞÖÇ ığüşöç, a memo longer than the others"); }},
      {L"M", [](TField* F) { F->SetAsVariant(Variant(L"çok")); }},
      {L"M", [](TField* F) { F->SetAsString(L""); }},
      {L"M", [](TField* F) { F->SetAsString(String(L"ab\0cd", 5)); }},
      {L"M", [](TField* F) { F->Clear(); }},
      {L"B", [](TField* F) { F->SetAsBoolean(true); }},
      {L"B", [](TField* F) { F->SetAsBoolean(false); }},
      {L"B", [](TField* F) { F->SetAsVariant(Variant(true)); }},
      {L"B", [](TField* F) { F->SetAsString(L"False"); }},
      {L"B", [](TField* F) { F->Clear(); }},
      {L"CALC", [](TField* F) { F->SetAsInteger(9); }},
      {L"LK", [](TField* F) { F->SetAsString(L"bakış"); }},
      {L"KEPT", [](TField* F) { F->SetAsInteger(8); }},
  };
  enum TState { Browse, Closed, Edit, Insert, Append };
  struct TCase {
    const char* Name;
    TState State;
    bool ReadOnly;
    const wchar_t* DataRefused;  // the message a data field's write meets ("" none)
  } Cases[] = {
      {"browse", Browse, false, L"T: Dataset not in edit or insert mode"},
      {"browse, read-only", Browse, true, L"T: Dataset not in edit or insert mode"},
      {"closed", Closed, false, L"T: Dataset not in edit or insert mode"},
      {"edit", Edit, false, L""},
      {"insert", Insert, false, L""},
      {"append", Append, false, L""},
      {"edit, read-only", Edit, true, L"T: Field '%s' cannot be modified"},
      {"append, read-only", Append, true, L"T: Field '%s' cannot be modified"},
  };
  for (const TCase& C : Cases)
    for (const TWrite& W : Writes) {
      std::string Where = std::string(C.Name) + " " + UTF8Encode(W.Field);
      All(Where.c_str(), [&](TShortcutSide& S) {
        S.T.First();
        S.T.Next();
        switch (C.State) {
          case Closed: S.T.Close(); break;
          case Edit: S.T.Edit(); break;
          case Insert: S.T.Insert(); break;
          case Append: S.T.Append(); break;
          default: break;
        }
        S.T.FieldByName(W.Field)->SetReadOnly(C.ReadOnly);
      });
      String Message = All(Where.c_str(), [&](TShortcutSide& S) { W.Write(S.T.FieldByName(W.Field)); });
      bool Data = String(W.Field) != L"CALC" && String(W.Field) != L"LK";
      if (Data && *C.DataRefused == 0 && Message == L"Invalid value for field 'C': Overflow while converting variant of type (Double) into type (Currency)")
        Message.clear();  // the out-of-range value's own refusal, where the write is let through
      if (Data) EXPECT_EQ(Message, Format(C.DataRefused, {String(W.Field)})) << Where;
      else EXPECT_EQ(Message, L"") << Where;  // a computed field takes a value in any state
      All(Where.c_str(), [&](TShortcutSide& S) {
        S.T.FieldByName(W.Field)->SetReadOnly(false);
        if (C.State == Closed) S.T.Open();
        else if (C.State != Browse) S.T.Cancel();
      });
    }
  // Read-only switched between the writes of one edit: each write asks again.
  All("read-only switched", [](TShortcutSide& S) {
    S.T.First();
    S.T.Edit();
    S.T.FieldByName(L"W")->SetAsString(L"bir");
  });
  EXPECT_EQ(All("made read-only", [](TShortcutSide& S) {
              S.T.FieldByName(L"W")->SetReadOnly(true);
              S.T.FieldByName(L"W")->SetAsString(L"iki");
            }),
            L"T: Field 'W' cannot be modified");
  EXPECT_EQ(All("read-only for a number", [](TShortcutSide& S) {
              S.T.FieldByName(L"ID")->SetReadOnly(true);
              S.T.FieldByName(L"ID")->SetAsInteger(99);
            }),
            L"T: Field 'ID' cannot be modified");
  All("writable again", [](TShortcutSide& S) {
    S.T.FieldByName(L"W")->SetReadOnly(false);
    S.T.FieldByName(L"ID")->SetReadOnly(false);
    S.T.FieldByName(L"W")->SetAsString(L"üç");
    S.T.FieldByName(L"ID")->SetAsInteger(100);
    S.T.FieldByName(L"M")->SetAsString(L"düzeltilmiş not");
    S.T.FieldByName(L"B")->SetAsBoolean(false);
    S.T.Post();
  });
  EXPECT_EQ(Sides[0].T.FieldByName(L"W")->GetAsString(), L"üç");
  EXPECT_EQ(Sides[0].T.FieldByName(L"ID")->GetAsInteger(), 100);
  // An OnChange that raises: the message comes out, the edit goes on, a cancel takes it back.
  EXPECT_EQ(All("OnChange raises", [](TShortcutSide& S) {
              S.Refused = L"yasak";
              S.T.Edit();
              S.T.FieldByName(L"W")->SetAsString(L"yasak");
            }),
            L"no yasak");
  All("after the raise", [](TShortcutSide& S) {
    S.T.FieldByName(L"ID")->SetAsInteger(101);
    S.T.Cancel();
    S.Refused.clear();
  });
  EXPECT_EQ(Sides[0].T.FieldByName(L"W")->GetAsString(), L"üç");
  EXPECT_EQ(Sides[0].T.FieldByName(L"ID")->GetAsInteger(), 100);
  // A required field left empty refuses the post; written, the post goes.
  EXPECT_EQ(All("required", [](TShortcutSide& S) {
              S.T.FieldByName(L"D")->SetRequired(true);
              S.T.Append();
              S.T.FieldByName(L"ID")->SetAsInteger(3);
              S.T.FieldByName(L"W")->SetAsString(L"üçüncü");
              S.T.Post();
            }),
            L"T: Field 'D' must have a value");
  All("required given", [](TShortcutSide& S) {
    S.T.FieldByName(L"D")->SetAsDateTime(TDateTime(45002.0));
    S.T.Post();
    S.T.FieldByName(L"D")->SetRequired(false);
  });
  EXPECT_EQ(Sides[0].T.GetRecordCount(), 3);
  // Writes from inside the calculation and the filter (their own states).
  All("in the calculation", [](TShortcutSide& S) {
    S.WriteInCalc = true;
    S.T.First();
    S.T.Edit();
    S.T.FieldByName(L"ID")->SetAsInteger(5);
    S.T.Post();
    S.T.Close();
    S.T.Open();
    S.WriteInCalc = false;
  });
  EXPECT_FALSE(Sides[0].Log.empty());
  All("in the filter", [](TShortcutSide& S) {
    S.WriteInFilter = true;
    S.T.SetFiltered(true);
    S.T.First();
    S.T.Last();
    S.T.SetFiltered(false);
    S.WriteInFilter = false;
  });
  // The rows as stored, on every side alike: as the fields read them, and the records' values with
  // their variant types (a wide memo's text kept as its storage's OLE string whichever way it came).
  auto Stored = [](TMemTableKv& T) {
    std::vector<String> Rows;
    for (T.First(); !T.Eof(); T.Next()) Rows.push_back(ShortcutRow(T));
    TRecordsListKv* L = T.GetMemTableData()->GetRecordsList();
    for (Integer R = 0; R < L->GetCount(); ++R) {
      String Values;
      for (Integer F = 0; F < T.GetMemTableData()->GetDataStruct()->GetCount(); ++F) {
        Variant V = L->GetRec(R)->GetDataValue(F, dvvValueKv);
        Values += L" " + IntToStr(Integer(V.Type())) + L":" + (V.IsNull() ? String(L"null") : VarToStr(V));
      }
      Rows.push_back(Values);
    }
    return Rows;
  };
  const std::vector<String> First = Stored(Sides[0].T);
  const String Memo = L" " + IntToStr(Integer(varOleStr)) + L":düzeltilmiş not";
  EXPECT_TRUE(std::any_of(First.begin(), First.end(), [&](const String& R) { return R.find(Memo) != String::npos; }));
  for (Integer K = 1; K < 3; ++K) EXPECT_EQ(Stored(Sides[K].T), First) << "way " << K;
}

// ---- Texts into a slot's kept room and over their own block ---------------------------------------

// A text of Length characters from Rnd: Turkish letters among plain ones, now and then a zero.
String ShortcutText(std::mt19937& Rnd, size_t Length) {
  static const wchar_t Letters[] = L"aİıŞşĞğÇçÖöÜüxyz09 Ωþ";
  String S;
  for (size_t I = 0; I < Length; ++I) S += Letters[Rnd() % (std::size(Letters) - 1)];
  if (Length > 0 && Rnd() % 6 == 0) S[Rnd() % Length] = 0;
  return S;
}

// What a wide-string field of Size characters keeps of S.
String ShortcutKept(const String& S, size_t Size) {
  String K = S.substr(0, std::min(S.size(), Size));
  return K.substr(0, K.find(L'\0'));
}

struct TShortcutTextRow {
  Integer Id = 0;
  String A, B, C;
  bool operator==(const TShortcutTextRow& O) const { return Id == O.Id && A == O.A && B == O.B && C == O.C; }
};

std::ostream& operator<<(std::ostream& S, const TShortcutTextRow& R) {
  return S << R.Id << " '" << UTF8Encode(R.A) << "' [" << R.B.size() << "] '" << UTF8Encode(R.C) << "'";
}

// A seeded run of appends, inserts, edits (a field written several times, longer and shorter)
// posted or cancelled, deletes, and then edits under cached updates reverted one by one and
// cancelled whole, with texts of any length around the 8-character steps, the fields' sizes and the
// record's room (one field long enough to take the texts out of the record and back), against a
// plain list of rows: each text reads as written before the post, and every row as the list says.
TEST(MemTableSlotTexts, TextsWrittenOverAndOverReadAsAListOfRows) {
  TMemTableKv T(nullptr);
  T.SetName(L"T");
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"A", ftWideString, 20);
  T.GetFieldDefs()->Add(L"B", ftWideString, 300);
  T.GetFieldDefs()->Add(L"C", ftWideString, 9);
  T.CreateDataSet();
  const size_t Sizes[] = {0, 20, 300, 9};
  const size_t Lengths[] = {0, 1, 2, 7, 8, 9, 10, 15, 16, 17, 19, 20, 21, 24, 33, 64, 100, 255, 256, 299, 300, 301};
  std::mt19937 Rnd(6817);
  std::vector<TShortcutTextRow> Rows;
  Integer NextId = 1;
  auto Get = [&] {
    return TShortcutTextRow{T.FieldByName(L"ID")->GetAsInteger(), T.FieldByName(L"A")->GetAsString(),
                            T.FieldByName(L"B")->GetAsString(), T.FieldByName(L"C")->GetAsString()};
  };
  // Writes one to three of the texts into the row being edited, each one to three times.
  auto WriteTexts = [&](TShortcutTextRow& R) {
    for (Integer N = 1 + Integer(Rnd() % 3); N > 0; --N) {
      Integer F = 1 + Integer(Rnd() % 3);
      for (Integer Times = 1 + Integer(Rnd() % 3); Times > 0; --Times) {
        String S = ShortcutText(Rnd, Lengths[Rnd() % std::size(Lengths)]);
        T.GetFields()->GetField(F)->SetAsString(S);
        String& Into = F == 1 ? R.A : F == 2 ? R.B : R.C;
        Into = ShortcutKept(S, Sizes[F]);
        ASSERT_EQ(T.GetFields()->GetField(F)->GetAsString(), Into);
      }
    }
  };
  auto CheckAll = [&](const char* Where, Integer Step) {
    ASSERT_EQ(T.GetRecordCount(), Integer(Rows.size())) << Where << " " << Step;
    Integer I = 0;
    for (T.First(); !T.Eof(); T.Next(), ++I) {
      ASSERT_EQ(Get(), Rows[size_t(I)]) << Where << " " << Step << " row " << I;
      TMemoryRecordKv* Rec = T.GetRecordsView()->Rec(I);
      ASSERT_EQ(VarToStr(Rec->GetDataValue(2, dvvValueKv)), Rows[size_t(I)].B) << Where << " " << Step;
    }
  };
  auto At = [&](Integer I) {
    T.First();
    T.MoveBy(I);
  };
  // An edit of row Pick: texts written, then posted or cancelled.
  auto EditRow = [&](Integer Pick) {
    At(Pick);
    TShortcutTextRow R = Rows[size_t(Pick)];
    T.Edit();
    WriteTexts(R);
    if (Rnd() % 4 == 0) {
      T.Cancel();
    } else {
      T.Post();
      Rows[size_t(Pick)] = R;
    }
  };
  for (Integer Step = 0; Step < 1500; ++Step) {
    Integer N = Integer(Rows.size());
    Integer What = N < 20 ? 0 : Integer(Rnd() % 10);
    Integer Pick = N > 0 ? Integer(Rnd() % N) : 0;
    if (What <= 1) {  // a new row, appended or inserted before Pick
      TShortcutTextRow R;
      R.Id = NextId++;
      bool Inserting = What == 1 && N > 0;
      if (Inserting) {
        At(Pick);
        T.Insert();
      } else {
        T.Append();
      }
      T.FieldByName(L"ID")->SetAsInteger(R.Id);
      WriteTexts(R);
      if (Rnd() % 8 == 0) {
        T.Cancel();
      } else {
        T.Post();
        Rows.insert(Inserting ? Rows.begin() + Pick : Rows.end(), R);
      }
    } else if (What <= 7) {
      EditRow(Pick);
      ASSERT_EQ(Get(), Rows[size_t(Pick)]) << Step;
    } else {
      At(Pick);
      T.Delete();
      Rows.erase(Rows.begin() + Pick);
    }
    if (Step % 250 == 249) CheckAll("plain", Step);
  }
  CheckAll("plain, at the end", 0);
  // Cached updates: edits reverted one by one, then all cancelled.
  const std::vector<TShortcutTextRow> Before = Rows;
  T.SetCachedUpdates(true);
  for (Integer Step = 0; Step < 600; ++Step) {
    Integer Pick = Integer(Rnd() % Rows.size());
    if (Rnd() % 5 == 0) {
      At(Pick);
      T.RevertRecord();
      Rows[size_t(Pick)] = Before[size_t(Pick)];
    } else {
      EditRow(Pick);
    }
    ASSERT_EQ(Get(), Rows[size_t(Pick)]) << "cached " << Step;
    if (Step % 150 == 149) CheckAll("cached", Step);
  }
  T.CancelUpdates();
  Rows = Before;
  CheckAll("cancelled", 0);
}

// A text cut at its first zero and at the field's size, for every length up to past four steps of
// eight characters, a zero at every place (and a second one after it), in fields whose sizes fall
// on, before and after the steps: read back as cut, in the row being written and once posted.
TEST(MemTableSlotTexts, ATextIsCutAtItsFirstZeroWhereverItIs) {
  TMemTableKv T(nullptr);
  const size_t Sizes[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33};
  for (size_t Size : Sizes) T.GetFieldDefs()->Add(L"W" + IntToStr(Integer(Size)), ftWideString, Integer(Size));
  T.CreateDataSet();
  Integer Cases = 0;
  for (size_t Length = 0; Length <= 35; ++Length)
    for (size_t Zero = 0; Zero <= Length; ++Zero) {  // Length: none
      String S;
      for (size_t I = 0; I < Length; ++I) S += Char(I % 3 ? L'a' + I % 26 : L'ı');
      if (Zero < Length) S[Zero] = 0;
      if (Zero + 3 < Length) S[Zero + 3] = 0;
      T.Append();
      for (Integer F = 0; F < T.GetFields()->GetCount(); ++F) T.GetFields()->GetField(F)->SetAsString(S);
      for (Integer F = 0; F < T.GetFields()->GetCount(); ++F)
        ASSERT_EQ(T.GetFields()->GetField(F)->GetAsString(), ShortcutKept(S, Sizes[F]))
            << "length " << Length << " zero " << Zero << " size " << Sizes[F];
      if (++Cases % 9 == 0) {
        T.Post();
        for (Integer F = 0; F < T.GetFields()->GetCount(); ++F)
          ASSERT_EQ(VarToStr(T.GetRecordsView()->Rec(T.GetRecNo() - 1)->GetDataValue(F, dvvValueKv)), ShortcutKept(S, Sizes[F]))
              << "length " << Length << " zero " << Zero << " size " << Sizes[F];
      } else {
        T.Cancel();
      }
    }
}

// Several texts of a record written at once or one by one, given or kept, shrinking, growing
// within the block and past it, past twice and back, in edits posted, cancelled and in place: each
// record reads as the texts written, as a record written fresh with them, and gives back every
// block when it goes.
TEST(MemTableSlotTexts, TextsWrittenOverTheirBlockReadAsAFreshRecord) {
  auto* Data = new TMemTableDataKv(nullptr);
  std::unique_ptr<TMemTableDataKv> Own(Data);
  for (const wchar_t* Name : {L"P", L"Q", L"R", L"S"}) Data->GetDataStruct()->BuildDataFieldForDef(Name, ftWideString, 2000, 0);
  Data->GetDataStruct()->BuildDataFieldForDef(L"N", ftInteger, 0, 0);
  TRecordsListKv* L = Data->GetRecordsList();
  const Int64 Blocks = MemTablePoolBlocksInUseKv(), Bytes = MemTablePoolBytesInUseKv();
  const size_t Lengths[] = {0, 1, 3, 8, 16, 40, 100, 101, 200, 250, 400, 401, 800, 1999, 2000};
  std::mt19937 Rnd(6819);
  constexpr Integer Records = 6;
  std::vector<std::vector<String>> Model(Records, std::vector<String>(4));
  for (Integer I = 0; I < Records; ++I) {
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(4, dvvValueKv, Variant(I));
    L->AddRecord(Rec);
  }
  for (Integer Step = 0; Step < 3000; ++Step) {
    Integer Pick = Integer(Rnd() % Records);
    TMemoryRecordKv* Rec = L->GetRec(Pick);
    std::vector<String> Now = Model[size_t(Pick)];
    std::vector<String> Texts;
    std::vector<Integer> Fields;
    Texts.reserve(4);
    for (Integer F = 0; F < 4; ++F)
      if (Rnd() % 2) {
        size_t Length = Lengths[Rnd() % std::size(Lengths)];
        // Around the last length too: a little shorter or longer.
        if (Rnd() % 3 == 0) Length = std::min<size_t>(2000, Now[size_t(F)].size() + Rnd() % 9 - std::min<size_t>(4, Now[size_t(F)].size()));
        String S;
        for (size_t K = 0; K < Length; ++K) S += Char(L'A' + (Step * 7 + F * 5 + Integer(K)) % 50);
        Texts.push_back(S);
        Fields.push_back(F);
        Now[size_t(F)] = S;
      }
    std::vector<TMTValueRefKv> Refs(Fields.size());
    for (size_t I = 0; I < Fields.size(); ++I) {
      Refs[I].Kind = mvkTextKv;
      Refs[I].VarType = varUString;
      Refs[I].SetText(Texts[I].data(), Integer(Texts[I].size()));
    }
    Integer How = Integer(Rnd() % 4);
    if (How == 0) {  // in place, at once
      Rec->EditInPlace();
      Rec->SetDataRefs(Fields.data(), Refs.data(), Fields.size());
      Rec->Post();
    } else if (How == 1) {  // an edit posted, one by one
      Rec->Edit();
      for (size_t I = 0; I < Fields.size(); ++I) Rec->SetDataRef(Fields[I], dvvValueKv, Refs[I]);
      Rec->Post();
    } else if (How == 2) {  // an edit cancelled
      Rec->Edit();
      Rec->SetDataRefs(Fields.data(), Refs.data(), Fields.size());
      Rec->Cancel();
      Now = Model[size_t(Pick)];
    } else {  // posted, one at a time through variants
      for (size_t I = 0; I < Fields.size(); ++I) Rec->SetDataValue(Fields[I], dvvValueKv, Variant(Texts[I]));
    }
    Model[size_t(Pick)] = Now;
    for (Integer F = 0; F < 4; ++F)
      ASSERT_EQ(VarToStr(Rec->GetDataValue(F, dvvValueKv)), Now[size_t(F)]) << Step << " field " << F << " way " << How;
    ASSERT_EQ(Rec->GetDataValue(4, dvvValueKv).AsInteger(), Pick) << Step;
    if (Step % 500 == 499) {
      // A record written fresh with the same texts reads the same.
      TMemoryRecordKv* Fresh = L->NewRecord();
      for (Integer F = 0; F < 4; ++F) Fresh->SetDataValue(F, dvvValueKv, Variant(Now[size_t(F)]));
      for (Integer F = 0; F < 4; ++F) ASSERT_EQ(VarToStr(Fresh->GetDataValue(F, dvvValueKv)), Now[size_t(F)]);
      delete Fresh;
    }
  }
  L->Clear();
  EXPECT_EQ(MemTablePoolBlocksInUseKv(), Blocks);
  EXPECT_EQ(MemTablePoolBytesInUseKv(), Bytes);
}

// A record's text written from another of its own texts (a view of the record's characters, as
// GetValueRef gives it), one at a time or several at once, in the record's room and in a block of
// its own with room to spare: the texts read as copied.
TEST(MemTableSlotTexts, ATextCopiedFromAnotherOfTheSameRecordReadsAsItWas) {
  auto* Data = new TMemTableDataKv(nullptr);
  std::unique_ptr<TMemTableDataKv> Own(Data);
  for (const wchar_t* Name : {L"P", L"Q", L"R"}) Data->GetDataStruct()->BuildDataFieldForDef(Name, ftWideString, 2000, 0);
  TRecordsListKv* L = Data->GetRecordsList();
  // By case: the three texts' lengths before (the longest first, so that a block keeps room).
  const size_t Starts[][3] = {{2, 5, 3}, {1, 9, 4}, {600, 5, 30}, {300, 1, 280}, {3, 500, 40}, {700, 0, 0}};
  Integer Case = 0;
  for (const auto& Start : Starts)
    for (Integer To = 0; To < 3; ++To)
      for (Integer From = 0; From < 3; ++From)
        for (bool AtOnce : {false, true}) {
          if (From == To) continue;
          SCOPED_TRACE(testing::Message() << "case " << Case << " to " << To << " from " << From << " at once " << AtOnce);
          ++Case;
          TMemoryRecordKv* Rec = L->NewRecord();
          L->AddRecord(Rec);
          String Texts[3];
          // A longer text first, then the starting ones: a block keeps the longer one's room.
          for (Integer F = 0; F < 3; ++F) Rec->SetDataValue(F, dvvValueKv, Variant(String(Start[F] + 200, L'x')));
          for (Integer F = 0; F < 3; ++F) {
            for (size_t K = 0; K < Start[F]; ++K) Texts[F] += Char(L'a' + F * 7 + K % 7);
            Rec->SetDataValue(F, dvvValueKv, Variant(Texts[F]));
          }
          String Want[3] = {Texts[0], Texts[1], Texts[2]};
          Want[To] = Texts[From];
          if (AtOnce) {
            // Two texts from the record's own: To from From, and From from itself.
            Integer Fields[2] = {To, From};
            TMTValueRefKv Refs[2] = {Rec->GetValueRef(From), Rec->GetValueRef(From)};
            Rec->EditInPlace();
            Rec->SetDataRefs(Fields, Refs, 2);
            Rec->Post();
          } else {
            Rec->SetDataRef(To, dvvValueKv, Rec->GetValueRef(From));
          }
          for (Integer F = 0; F < 3; ++F) EXPECT_EQ(VarToStr(Rec->GetDataValue(F, dvvValueKv)), Want[F]) << F;
          L->Clear();
        }
}

// ---- A field's place kept per layout ---------------------------------------------------------------

// ---- Texts kept a byte a character ------------------------------------------------------------------

// Texts of every kind a record's room meets: of the narrow alphabet (every one of its characters,
// Turkish letters, punctuation) and not (a character without a byte, a C1 control, surrogates, a
// combining mark), empty, Null, and longer than a room or a length slot holds.
std::vector<Variant> NarrowCases() {
  String All;
  for (unsigned B = 1; B < 256; ++B) All += MTNarrowUnitsKv[B];
  std::vector<Variant> V = {Variant(L"Ayşe Yılmaz"), Variant(L"ÇĞİÖŞÜ çğıöşü"), Variant(L"€‚„…–—‘’“”•™"),
                            Variant(String()), Variant(Null), Variant(All), Variant(L"Ðð Ýý"),
                            Variant(L"þ"), Variant(String(L"a\u0080b")), Variant(L"G\U0001D11Es"),
                            Variant(L"I\u0307i\u0307"), Variant(L"Привет"), Variant(String(300, L'ş')),
                            Variant(String(300, L'ж')), Variant(String(70000, L'a')), Variant(L"ayşe yilmaz"),
                            Variant(L"AYŞE YILMAZ"), Variant(L"Ayse Yilmaz"), Variant(L"Ayşe\u00AD Yılmaz")};
  return V;
}

// A table of an id, two texts and a third text C: Ω in every record of the wide twin, so that its
// records keep their texts as UTF-16 (the long way), Null in the narrow one.
std::unique_ptr<TMemTableKv> NarrowTwin(bool Wide) {
  auto T = std::make_unique<TMemTableKv>(nullptr);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"A", ftWideString, 400);
  T->GetFieldDefs()->Add(L"B", ftWideMemo);
  T->GetFieldDefs()->Add(L"C", ftWideString, 4);
  T->GetIndexDefs()->Add(L"ByA", L"A", {});
  T->CreateDataSet();
  const std::vector<Variant> Cases = NarrowCases();
  const Variant C = Wide ? Variant(L"Ω") : Variant(Null);
  Integer Id = 0;
  // Each case in A beside each of a few in B: by AppendRecord, and by field writes and Post.
  for (size_t I = 0; I < Cases.size(); ++I)
    for (size_t J : {size_t(0), size_t(7), I}) {
      T->AppendRecord({++Id, Cases[I], Cases[J], C});
      T->Append();
      T->FieldByName(L"ID")->SetAsInteger(++Id);
      if (!Cases[J].IsNull()) T->FieldByName(L"A")->SetAsString(VarToStr(Cases[J]));
      if (!Cases[I].IsNull()) T->FieldByName(L"B")->SetAsString(VarToStr(Cases[I]));
      T->FieldByName(L"C")->SetValue(C);
      T->Post();
    }
  return T;
}

// Every row's values as texts, in the view's order, read through the fields and the records.
std::vector<String> NarrowRows(TMemTableKv* T) {
  std::vector<String> Rows;
  Integer Row = 0;
  for (T->First(); !T->Eof(); T->Next(), ++Row) {
    String R = T->FieldByName(L"ID")->GetAsString();
    for (const wchar_t* F : {L"A", L"B"}) {
      TField* Fd = T->FieldByName(F);
      R += Fd->IsNull() ? String(L"|null") : L"|" + Fd->GetAsString();
    }
    TMemoryRecordKv* Rec = T->GetRecordsView()->Rec(Row);
    for (Integer F : {1, 2}) {
      TMTValueRefKv Ref = Rec->GetValueRef(F);
      TMTWideScratchKv Wide;
      const Variant V = Rec->GetDataValue(F, dvvValueKv);
      EXPECT_EQ(Ref.Kind == mvkTextKv ? String(Ref.Wide(Wide)) : String(L"(none)"),
                V.IsNull() ? String(L"(none)") : VarToStr(V))
          << R.substr(0, 40);
    }
    Rows.push_back(R);
  }
  return Rows;
}

// Records whose texts are all of the narrow alphabet keep them a byte a character; every read,
// comparison, search, order, filter, copy and stream of them answers as the same texts kept as
// UTF-16 do, texts of both forms side by side and after edits that move a record's texts from one
// form to the other.
TEST(MemTableNarrowTexts, TextsKeptAByteACharacterAnswerAsTheirUtf16TwinsDo) {
  std::unique_ptr<TMemTableKv> N = NarrowTwin(false), W = NarrowTwin(true);
  auto NarrowRecords = [](TMemTableKv* T) {
    Integer Count = 0;
    for (Integer I = 0; I < T->GetRecordsView()->Count(); ++I) Count += T->GetRecordsView()->Rec(I)->Layout()->NarrowRoom;
    return Count;
  };
  // The shortcut is taken (most records), and never by the twin.
  EXPECT_GT(NarrowRecords(N.get()), N->GetRecordCount() / 3);
  EXPECT_EQ(NarrowRecords(W.get()), 0);
  auto Same = [&](const char* Where) {
    SCOPED_TRACE(Where);
    EXPECT_EQ(NarrowRows(N.get()), NarrowRows(W.get()));
    const std::vector<Variant> Cases = NarrowCases();
    // A through its index, B by a scan of the rows.
    for (const wchar_t* F : {L"A", L"B"})
      for (const TLocateOptions& O : {TLocateOptions{}, TLocateOptions{loCaseInsensitive}})
        for (const Variant& K : Cases) {
          const bool FoundN = N->Locate(F, K, O), FoundW = W->Locate(F, K, O);
          EXPECT_EQ(FoundN, FoundW) << UTF8Encode(F) << " " << UTF8Encode(VarToStr(K)).substr(0, 40);
          if (FoundN && FoundW) {
            EXPECT_EQ(N->FieldByName(L"ID")->GetAsInteger(), W->FieldByName(L"ID")->GetAsInteger());
          }
        }
    for (const wchar_t* Order : {L"A", L"B;ID", L"A DESC;ID"}) {
      N->SetSortOrder(Order);
      W->SetSortOrder(Order);
      EXPECT_EQ(NarrowRows(N.get()), NarrowRows(W.get())) << UTF8Encode(Order);
    }
    N->SetSortOrder(String());
    W->SetSortOrder(String());
    // Texts against a constant: the same characters, other plain ones, one the collation passes
    // over (a soft hyphen) on either side, a constant without a byte for each character, case.
    const struct {
      const wchar_t* Text;
      bool IgnoreCase;
    } Filters[] = {{L"A = 'Ayşe Yılmaz'", false},           {L"A > 'Ayşe' and B like '%ş%'", true},
                   {L"A like 'ç%'", true},                   {L"B = 'þ'", false},
                   {L"A <> 'Ayşe Yılmaz' and ID > 1", false}, {L"A = 'Ayşe\u00AD Yılmaz'", false},
                   {L"B <> 'Ay\u00ADşe Yılmaz'", false},     {L"A = 'AYŞE YILMAZ'", true},
                   {L"B = 'Привет'", false},                 {L"A >= 'Ayşe Yılmaz' and A <= 'Ayşe Yılmaz'", false},
                   {L"'ayse yilmaz' <> A", true},            {L"A = ''", false}};
    for (const auto& [Filter, IgnoreCase] : Filters) {
      for (TMemTableKv* T : {N.get(), W.get()}) {
        T->SetFilter(Filter);
        T->SetFilterOptions(IgnoreCase ? TFilterOptions{foCaseInsensitive} : TFilterOptions{});
        T->SetFiltered(true);
      }
      EXPECT_EQ(NarrowRows(N.get()), NarrowRows(W.get())) << UTF8Encode(Filter);
      // A soft hyphen on one side only: still the same text.
      if (String(Filter).find(L"A = 'Ayşe") == 0) {
        std::set<String> Shown;
        for (N->First(); !N->Eof(); N->Next()) Shown.insert(N->FieldByName(L"A")->GetAsString());
        EXPECT_TRUE(Shown.count(L"Ayşe Yılmaz") && Shown.count(L"Ayşe\u00AD Yılmaz")) << UTF8Encode(Filter);
      }
      N->SetFiltered(false);
      W->SetFiltered(false);
    }
  };
  Same("appended");
  // Edits: a record's texts from one form to the other, longer and shorter, out of its room and back.
  std::mt19937 Rnd(2024);
  const std::vector<Variant> Cases = NarrowCases();
  for (Integer Step = 0; Step < 300; ++Step) {
    const Integer Row = Integer(Rnd() % Cardinal(N->GetRecordCount()));
    const Variant A = Cases[Rnd() % Cases.size()], B = Cases[Rnd() % Cases.size()];
    const bool Both = Rnd() % 2;
    for (TMemTableKv* T : {N.get(), W.get()}) {
      T->First();
      T->MoveBy(Row);
      T->Edit();
      T->FieldByName(L"A")->SetValue(A);
      if (Both) T->FieldByName(L"B")->SetValue(B);
      T->Post();
    }
  }
  Same("edited");
  // Saved and read back: the same bytes as the twin's but for C's, and the same values.
  TMemoryStream SN, SW;
  N->SaveToStream(&SN);
  W->SaveToStream(&SW);
  TMemTableKv NL(nullptr), WL(nullptr);
  SN.SetPosition(0);
  NL.LoadFromStream(&SN);
  SW.SetPosition(0);
  WL.LoadFromStream(&SW);
  NL.Open();
  WL.Open();
  EXPECT_EQ(NarrowRows(&NL), NarrowRows(&WL));
  EXPECT_EQ(NarrowRows(&NL), NarrowRows(N.get()));
  EXPECT_GT(NarrowRecords(&NL), NL.GetRecordCount() / 3);
  // A Turkish text goes into the stream as its UTF-16 units, an ASCII one as bytes, as before.
  const auto Holds = [](TMemoryStream& S, const void* Bytes, size_t Size) {
    const Byte* P = static_cast<const Byte*>(S.GetMemory());
    return std::search(P, P + S.GetSize(), static_cast<const Byte*>(Bytes), static_cast<const Byte*>(Bytes) + Size) !=
           P + S.GetSize();
  };
  EXPECT_TRUE(Holds(SN, L"Ayşe Yılmaz", 11 * sizeof(Char)));
  EXPECT_TRUE(Holds(SN, "\x06\x0B" "Ayse Yilmaz", 13));  // vaString, 11 bytes
}

// ---- Rows of one field of every width: filled, ordered, edited and reloaded --------------------------

// Fills 300 rows of ID, the field F and N (two in three by AppendRecord, the third by Append, the
// writes and Post), the model keeping each row's value of F.
template <class ValueFn>
void FillRows(TMemTableKv* T, const wchar_t* F, std::vector<Variant>& Model, ValueFn Value) {
  for (Integer I = 0; I < 300; ++I) {
    const Variant V = Value(I);
    if (I % 3) {
      T->AppendRecord({I, V, L"ad"});
    } else {
      T->Append();
      T->FieldByName(L"ID")->SetAsInteger(I);
      T->FieldByName(F)->SetValue(V);
      T->Post();
    }
    Model.push_back(V);
  }
}

// The order by F: Null first, ties by the rows' order.
template <class LessFn>
void ExpectOrderBy(TMemTableKv* D, const wchar_t* F, const std::vector<Variant>& Model, LessFn Less) {
  std::vector<Integer> Want(Model.size());
  for (size_t R = 0; R < Want.size(); ++R) Want[R] = Integer(R);
  std::stable_sort(Want.begin(), Want.end(), [&](Integer A, Integer B) {
    const Variant &X = Model[size_t(A)], &Y = Model[size_t(B)];
    if (X.IsNull() || Y.IsNull()) return X.IsNull() && !Y.IsNull();
    return Less(X, Y);
  });
  D->SetSortOrder(F);
  std::vector<Integer> Got;
  for (D->First(); !D->Eof(); D->Next()) Got.push_back(D->FieldByName(L"ID")->GetAsInteger());
  EXPECT_EQ(Got, Want);
  D->SetSortOrder(String());
}

// Edits F in 400 random rows (a fifth of the edits cancelled), then saves the table and loads it into
// one Make gives; Check looks at both.
template <class PickFn, class CheckFn, class MakeFn>
void EditAndReload(TMemTableKv* T, const wchar_t* F, std::vector<Variant>& Model, std::mt19937& Rnd, PickFn Pick,
                   CheckFn Check, MakeFn Make) {
  for (Integer Step = 0; Step < 400; ++Step) {
    const Integer Row = Integer(Rnd() % Model.size());
    const Variant V = Pick();
    T->First();
    T->MoveBy(Row);
    T->Edit();
    T->FieldByName(F)->SetValue(V);
    if (Step % 5 == 0) {
      T->Cancel();
    } else {
      T->Post();
      Model[size_t(Row)] = V;
    }
  }
  Check(T, "edited");
  TMemoryStream S;
  T->SaveToStream(&S);
  S.SetPosition(0);
  std::unique_ptr<TMemTableKv> L = Make();
  L->LoadFromStream(&S);
  L->Open();
  Check(L.get(), "loaded");
}

// ---- Integers kept in one or two bytes ------------------------------------------------------------------

// Integers of a record made whole take 1, 2 or 3 bytes where their values fit; a value written later
// that does not is kept beside the record. Whatever each record's width, every read, search,
// filter, order and stream gives the values a model of the rows holds, through appends, edits
// across the widths (Null among them) and a save and load.
TEST(MemTableNarrowIntegers, IntegersOfEveryWidthAnswerAsTheirValues) {
  const Integer Values[] = {0, 1, -1, 127, 128, -128, -129, 32767, 32768, -32768, -32769, 8388607, 8388608,
                            -8388608, -8388609, 2147483647, -2147483647 - 1};
  std::mt19937 Rnd(1453);
  auto Pick = [&]() -> Variant {
    const size_t K = Rnd() % (std::size(Values) + 1);
    return K == std::size(Values) ? Variant(Null) : Variant(Values[K]);
  };
  auto Make = [] {
    auto T = std::make_unique<TMemTableKv>(nullptr);
    T->GetFieldDefs()->Add(L"ID", ftInteger);
    T->GetFieldDefs()->Add(L"Q", ftInteger);
    T->GetFieldDefs()->Add(L"N", ftWideString, 10);
    T->GetIndexDefs()->Add(L"ByQ", L"Q", {});
    return T;
  };
  std::unique_ptr<TMemTableKv> T = Make();
  T->CreateDataSet();
  std::vector<Variant> Model;
  FillRows(T.get(), L"Q", Model, [&](Integer) { return Pick(); });
  Integer Narrowed = 0;
  for (Integer I = 0; I < T->GetRecordsView()->Count(); ++I) Narrowed += (T->GetRecordsView()->Rec(I)->Layout()->Small.Int8 >> 1) & 1;
  EXPECT_GT(Narrowed, 0);
  auto Check = [&](TMemTableKv* D, const char* Where) {
    SCOPED_TRACE(Where);
    Integer Row = 0;
    for (D->First(); !D->Eof(); D->Next(), ++Row) {
      const Integer Id = D->FieldByName(L"ID")->GetAsInteger();
      ASSERT_EQ(Id, Row);
      const Variant Q = D->FieldByName(L"Q")->GetValue();
      ASSERT_EQ(VarToStr(Q) + (Q.IsNull() ? L"null" : L""), VarToStr(Model[size_t(Row)]) + (Model[size_t(Row)].IsNull() ? L"null" : L""));
      TMemoryRecordKv* Rec = D->GetRecordsView()->Rec(Row);
      ASSERT_EQ(VarToStr(Rec->GetDataValue(1, dvvValueKv)), VarToStr(Model[size_t(Row)]));
    }
    for (Integer V : Values) {
      // The first row of the value (through the index), and the rows a filter keeps.
      Integer First = -1, Equal = 0, Greater = 0;
      for (size_t R = 0; R < Model.size(); ++R) {
        if (Model[R].IsNull()) continue;
        if (Model[R].AsInteger() == V && First < 0) First = Integer(R);
        Equal += Model[R].AsInteger() == V;
        Greater += Model[R].AsInteger() > V;
      }
      EXPECT_EQ(D->Locate(L"Q", Variant(V), {}) ? D->FieldByName(L"ID")->GetAsInteger() : -1, First) << V;
      D->SetFilter(L"Q = " + IntToStr(V));
      D->SetFiltered(true);
      EXPECT_EQ(D->GetRecordCount(), Equal) << V;
      D->SetFilter(L"Q > " + IntToStr(V));
      EXPECT_EQ(D->GetRecordCount(), Greater) << V;
      D->SetFiltered(false);
    }
    ExpectOrderBy(D, L"Q", Model, [](const Variant& X, const Variant& Y) { return X.AsInteger() < Y.AsInteger(); });
  };
  Check(T.get(), "appended");
  EditAndReload(T.get(), L"Q", Model, Rnd, Pick, Check, Make);
}

// ---- Doubles kept as their hundredths, days in two bytes ---------------------------------------------

// A float field's values that are whole hundredths (as amounts are) take 4 bytes, a date field's
// whole days from 1899-12-30 to 2079-06-06 take 2 in a record made whole; the others 8 and 4, a
// few of them kept beside the record first. Whatever each record keeps, every read (the field, the
// stored value, bit for bit: -0 and the doubles next to a hundredth among them), a search, a
// filter, the order and a stream give the values a model of the rows holds, through both ways of
// appending, edits across the kinds (Null among them), cancels and a save and load.
TEST(MemTableNarrowSlots, DoublesAndDaysOfEveryKindAnswerAsTheirValues) {
  const struct {
    TFieldType Type;
    std::vector<Double> Values;
    Double First;  // the values of the first 40 records: First + Row * Step, all narrow
    Double Step;
  } Cases[] = {
      {ftFloat,
       {0.0, -0.0, 12.34, -12.34, 0.01, -0.01, 0.29, 0.1 + 0.2, 1234567.89, 21474836.47, -21474836.48, 21474836.48,
        0.125, 1e-9, 3.14159, std::nextafter(0.29, 1.0), 1e300, std::numeric_limits<Double>::infinity()},
       -1.0, 0.07},
      {ftDate, {0.0, 1.0, 45292.0, 65535.0, 65536.0, -1.0, -693593.0, 2958465.0, 36526.0, 59.0, 61.0}, 45000.0, 1.0},
  };
  // A value with its bits, so that -0 and a double next to a hundredth tell apart.
  auto Bits = [](const Variant& V) {
    if (V.IsNull()) return String(L"null");
    wchar_t B[24];
    std::swprintf(B, std::size(B), L"%016llx", static_cast<unsigned long long>(std::bit_cast<UInt64>(V.AsDouble())));
    return String(B);
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(Integer(C.Type));
    std::mt19937 Rnd(1071);
    auto Pick = [&]() -> Variant {
      const size_t K = Rnd() % (C.Values.size() + 1);
      if (K == C.Values.size()) return Null;
      return C.Type == ftDate ? Variant(TDateTime(C.Values[K])) : Variant(C.Values[K]);
    };
    auto Make = [&C] {
      auto T = std::make_unique<TMemTableKv>(nullptr);
      T->GetFieldDefs()->Add(L"ID", ftInteger);
      T->GetFieldDefs()->Add(L"A", C.Type);
      T->GetFieldDefs()->Add(L"N", ftWideString, 10);
      T->GetIndexDefs()->Add(L"ByA", L"A", {});
      return T;
    };
    std::unique_ptr<TMemTableKv> T = Make();
    T->CreateDataSet();
    std::vector<Variant> Model;
    FillRows(T.get(), L"A", Model, [&](Integer I) {
      // Narrow values first, so that both slots are met before the field takes the wide one.
      Variant A = Pick();
      if (I < 40) A = C.Type == ftDate ? Variant(TDateTime(C.First + I * C.Step)) : Variant(C.First + I * C.Step);
      return A;
    });
    Integer Narrow = 0, Wide = 0;
    for (Integer I = 0; I < T->GetRecordsView()->Count(); ++I) {
      const TRecordLayoutKv* L = T->GetRecordsView()->Rec(I)->Layout();
      (((C.Type == ftDate ? L->Small.Day16 : L->Narrow) >> 1 & 1) ? Narrow : Wide) += 1;
    }
    EXPECT_GT(Narrow, 0);
    EXPECT_GT(Wide, 0);
    auto Check = [&](TMemTableKv* D, const char* Where) {
      SCOPED_TRACE(Where);
      Integer Row = 0;
      for (D->First(); !D->Eof(); D->Next(), ++Row) {
        ASSERT_EQ(D->FieldByName(L"ID")->GetAsInteger(), Row);
        const Variant& Want = Model[size_t(Row)];
        ASSERT_EQ(Bits(D->FieldByName(L"A")->GetValue()), Bits(Want));
        ASSERT_EQ(Bits(D->GetRecordsView()->Rec(Row)->GetDataValue(1, dvvValueKv)), Bits(Want));
      }
      Integer Positive = 0, Zero = 0;
      for (const Variant& V : Model) {
        Positive += !V.IsNull() && V.AsDouble() > 0;
        Zero += !V.IsNull() && V.AsDouble() == 0;
      }
      for (Double V : C.Values) {
        Integer First = -1;
        for (size_t R = 0; R < Model.size() && First < 0; ++R)
          if (!Model[R].IsNull() && Model[R].AsDouble() == V) First = Integer(R);
        const Variant Key = C.Type == ftDate ? Variant(TDateTime(V)) : Variant(V);
        EXPECT_EQ(D->Locate(L"A", Key, {}) ? D->FieldByName(L"ID")->GetAsInteger() : -1, First) << V;
      }
      if (C.Type == ftFloat) {
        D->SetFilter(L"A > 0");
        D->SetFiltered(true);
        EXPECT_EQ(D->GetRecordCount(), Positive);
        D->SetFilter(L"A = 0");
        EXPECT_EQ(D->GetRecordCount(), Zero);
        D->SetFiltered(false);
      }
      ExpectOrderBy(D, L"A", Model, [](const Variant& X, const Variant& Y) { return X.AsDouble() < Y.AsDouble(); });
    };
    Check(T.get(), "appended");
    EditAndReload(T.get(), L"A", Model, Rnd, Pick, Check, Make);
  }
}

// Records of many layouts mixed in the view's order (rooms fitted to their texts, currencies in 4
// bytes and in 8 once many did not fit, a structure changed under the open table), some holding
// their amount beside them or their texts out of line: a walk forward and back reads each record's
// own values, as the stored variants are.
TEST(MemTableFieldPlaces, AWalkOverRecordsOfSeveralLayoutsReadsEachRecordsOwnValues) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"NAME", ftWideString, 12);
  T.GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T.GetFieldDefs()->Add(L"BORN", ftDate);
  T.GetFieldDefs()->Add(L"NOTE", ftWideString, 400);
  T.CreateDataSet();
  std::mt19937 Rnd(6829);
  Integer Id = 0;
  // Amounts past 32 bits of units: the first ones beside their records, then in wider layouts.
  auto Add = [&](Integer Count, bool Big) {
    for (Integer I = 0; I < Count; ++I) {
      T.Append();
      T.FieldByName(L"ID")->SetAsInteger(++Id);
      T.FieldByName(L"NAME")->SetAsString(ShortcutText(Rnd, 1 + Rnd() % 12));
      T.FieldByName(L"AMOUNT")->SetAsCurrency(Currency::FromRaw(Int64(Rnd() % 100000) * (Big ? 100000 : 1)));
      T.FieldByName(L"BORN")->SetAsDateTime(TDateTime(Double(36526 + Rnd() % 9000)));
      if (Rnd() % 3 == 0) T.FieldByName(L"NOTE")->SetAsString(ShortcutText(Rnd, Rnd() % 2 ? 3 : 350));
      T.Post();
    }
  };
  Add(40, false);
  Add(40, true);
  Add(40, false);
  TMTDataStructKv* S = T.GetMemTableData()->GetDataStruct();
  auto Check = [&](const char* Where) {
    T.SetSortOrder(L"NAME");
    std::vector<const TRecordLayoutKv*> Layouts;
    TRecordsViewKv* V = T.GetRecordsView();
    auto Row = [&](Integer I) {
      TMemoryRecordKv* Rec = V->Rec(I);
      if (std::find(Layouts.begin(), Layouts.end(), Rec->Layout()) == Layouts.end()) Layouts.push_back(Rec->Layout());
      auto Stored = [&](const wchar_t* Name) { return Rec->GetDataValue(S->FieldIndex(Name), dvvValueKv); };
      EXPECT_EQ(T.FieldByName(L"ID")->GetAsInteger(), Stored(L"ID").AsInteger()) << Where << " row " << I;
      EXPECT_EQ(T.FieldByName(L"NAME")->GetAsString(), VarToStr(Stored(L"NAME"))) << Where << " row " << I;
      EXPECT_EQ(T.FieldByName(L"AMOUNT")->GetAsFloat(), Stored(L"AMOUNT").AsCurrency().ToDouble()) << Where << " row " << I;
      EXPECT_EQ(T.FieldByName(L"BORN")->GetAsDateTime().Val, Stored(L"BORN").AsDateTime().Val) << Where << " row " << I;
      EXPECT_EQ(T.FieldByName(L"NOTE")->GetAsString(), VarToStr(Stored(L"NOTE"))) << Where << " row " << I;
    };
    Integer I = 0;
    for (T.First(); !T.Eof(); T.Next()) Row(I++);
    EXPECT_EQ(I, Id) << Where;
    for (T.Last(); !T.Bof(); T.Prior()) Row(--I);
    T.SetSortOrder(L"");
    return Layouts.size();
  };
  EXPECT_GE(Check("as added"), 3u);
  // A field added to the storage's structure: the records' layouts are out of date.
  S->BuildDataFieldForDef(L"EXTRA", ftInteger, 0, 0);
  Add(20, false);
  EXPECT_GE(Check("the structure changed"), 3u);
}

// ---- Rows looked up in the chunk last used; a change told to one listener at once ----------------

// Inserts and deletes at and around the chunks' ends (so that chunks split, thin ones merge and
// emptied ones go), each between lookups of a row (in the chunk last used, before and after the
// change) and followed by lookups forward, backward, across the ends and far: every row is the
// record the plain list says.
TEST(MemTableRowLookups, RowsAroundTheChunksEndsAreTheRecordsAPlainListHas) {
  auto* Data = new TMemTableDataKv(nullptr);
  std::unique_ptr<TMemTableDataKv> Own(Data);
  Data->GetDataStruct()->BuildDataFieldForDef(L"V", ftInteger, 0, 0);
  TRecordsListKv* L = Data->GetRecordsList();
  std::vector<Integer> Model;
  std::mt19937 Rnd(6823);
  Integer Next = 0;
  auto Put = [&](Integer At) {
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(Next));
    L->InsertRecord(At, Rec);
    Model.insert(Model.begin() + At, Next++);
  };
  for (Integer I = 0; I < 124 * 5; ++I) Put(I);
  auto Value = [&](Integer I) { return L->GetRec(I)->GetDataValue(0, dvvValueKv).AsInteger(); };
  for (Integer Step = 0; Step < 4000; ++Step) {
    Integer N = Integer(Model.size());
    // A row looked up before the change (its chunk is the one last used), and again after it.
    Integer Probe = Integer(Rnd() % N);
    ASSERT_EQ(Value(Probe), Model[size_t(Probe)]) << Step;
    // A place at a chunk's end as the chunks were first filled, or anywhere.
    Integer At = Rnd() % 2 ? Integer(Rnd() % (N / 124 + 1)) * 124 + Integer(Rnd() % 5) - 2 : Integer(Rnd() % (N + 1));
    At = std::clamp(At, 0, N);
    if (N > 200 && (Rnd() % 2 || N > 1500)) {
      At = std::min(At, N - 1);
      // Runs of deletes empty a chunk now and then.
      for (Integer K = Integer(Rnd() % 3 == 0 ? 60 : 1); K > 0 && At < Integer(Model.size()); --K) {
        L->DeleteRecord(At);
        Model.erase(Model.begin() + At);
      }
    } else {
      Put(At);
    }
    N = Integer(Model.size());
    for (Integer I = std::max(0, Probe - 2); I < std::min(N, Probe + 3); ++I)
      ASSERT_EQ(Value(I), Model[size_t(I)]) << Step << " probe " << I;
    // Lookups: around the change, forward over two chunks' ends, backward, and far.
    Integer From = std::clamp(At - 130, 0, N - 1);
    for (Integer I = From; I < std::min(N, From + 260); ++I) ASSERT_EQ(Value(I), Model[size_t(I)]) << Step << " at " << I;
    for (Integer I = std::min(N, From + 260) - 1; I >= From; --I) ASSERT_EQ(Value(I), Model[size_t(I)]) << Step;
    for (Integer K = 0; K < 4; ++K) {
      Integer I = Integer(Rnd() % N);
      ASSERT_EQ(Value(I), Model[size_t(I)]) << Step << " far " << I;
    }
    ASSERT_THROW(L->GetRec(N), EListError);
  }
  for (Integer I = 0; I < Integer(Model.size()); ++I) ASSERT_EQ(Value(I), Model[size_t(I)]);
}

// ---- A field's change told without the dispatch -------------------------------------------------

// The long way: a descendant that sees every event first (and counts them), so each field's change
// and each event a disabled dataset does nothing with go through DataEvent and the whole dispatch.
class TDispatchingTableKv : public TMemTableKv {
 public:
  using TMemTableKv::TMemTableKv;
  std::vector<Integer> Seen = std::vector<Integer>(deDisabledStateChange + 1);

 protected:
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    ++Seen[size_t(Event)];
    TMemTableKv::DataEvent(Event, Info);
  }
};

// Writes down what reaches a control: the event, and the field of a field's change.
class TChangeWatchLink : public TDataLink {
 public:
  explicit TChangeWatchLink(std::vector<String>& ALog) : FLog(ALog) {}

 protected:
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    String S = L"link " + IntToStr(Integer(Event));
    if (Event == deFieldChange) S += L" " + reinterpret_cast<TField*>(Info)->GetFieldName();
    FLog.push_back(S);
    TDataLink::DataEvent(Event, Info);
  }

 private:
  std::vector<String>& FLog;
};

// Writes down what reaches a grid through the table's interface.
class TChangeWatchReceiver : public TComponent, public IMTEventReceiverKv {
 public:
  explicit TChangeWatchReceiver(std::vector<String>& ALog) : TComponent(nullptr), FLog(ALog) {}
  void MTViewEvent(Integer RowNum, TMTViewEventTypeKv Event, Integer OldRowNum) override {
    FLog.push_back(L"grid " + IntToStr(Integer(Event)) + L" " + IntToStr(RowNum) + L" " + IntToStr(OldRowNum));
  }

 private:
  std::vector<String>& FLog;
};

struct TChangeSide {
  std::vector<String> Log;
  std::unique_ptr<TMemTableKv> T;
  TDataSource Source{nullptr};
  TChangeWatchLink Link{Log};
  TChangeWatchReceiver Receiver{Log};

  explicit TChangeSide(bool LongWay) {
    T.reset(LongWay ? new TDispatchingTableKv(nullptr) : new TMemTableKv(nullptr));
    T->SetName(L"T");
    T->GetFieldDefs()->Add(L"ID", ftInteger);
    T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    T->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
    for (Integer I = 0; I < T->GetFieldDefs()->GetCount(); ++I) T->GetFieldDefs()->GetItem(I)->CreateField(T.get());
    auto* Calc = new TIntegerField(T.get());
    Calc->SetFieldName(L"CALC");
    Calc->SetFieldKind(fkCalculated);
    Calc->SetDataSet(T.get());
    T->SetAutoCalcFields(false);
    T->CreateDataSet();
  }
  ~TChangeSide() {
    Link.SetDataSource(nullptr);
    T->UnregisterEventReceiver(&Receiver);
  }
  TField* F(const wchar_t* Name) { return T->FieldByName(Name); }
  void Attach() {
    Source.SetDataSet(T.get());
    Link.SetDataSource(&Source);
  }
  // A field written, and what the table says after it.
  void Write(const wchar_t* Name, const Variant& V) {
    Log.push_back(String(L"write ") + Name);
    F(Name)->SetAsVariant(V);
    Log.push_back(T->GetActive() ? L"modified " + IntToStr(Integer(T->GetModified())) + L" state " +
                                       IntToStr(Integer(T->GetState()))
                                 : String(L"closed"));
  }
  void Rows() {
    if (!T->GetActive()) return;
    for (T->First(); !T->Eof(); T->Next())
      Log.push_back(L"row " + F(L"ID")->GetAsString() + L" " + F(L"NAME")->GetAsString() + L" " +
                    F(L"AMOUNT")->GetAsString());
  }
};

struct TChangeCase {
  const wchar_t* Name;
  std::function<void(TChangeSide&)> Steps;
  const wchar_t* Heard;  // a line the joined listener must have heard
};

// Listeners that join or leave at any point of a record's writes (a control's data source, an
// OnChange, the calculated fields, a grid kept waiting while the controls were disabled, an OnChange
// that closes the table): the table that skips the dispatch tells each what the long way tells, in
// the same order, and keeps the same state.
TEST(MemTableFieldChanges, ListenersJoiningAtAnyPointHearWhatTheLongWayTells) {
  auto OnChangeLog = [](TChangeSide& S, const wchar_t* Name) {
    S.F(Name)->SetOnChange([&S](TField* F) { S.Log.push_back(L"changed " + F->GetFieldName() + L" " + F->GetAsString()); });
  };
  // A listener joins with the controls disabled; they are enabled between the record's two writes.
  auto JoinedWhileDisabled = [](std::function<void(TChangeSide&)> Join) {
    return [Join](TChangeSide& S) {
      S.T->DisableControls();
      Join(S);
      S.T->Append();
      S.Write(L"ID", 1);
      S.T->EnableControls();
      S.Write(L"NAME", L"Ödül");
      S.T->Post();
    };
  };
  const std::vector<TChangeCase> Cases = {
      {L"nobody listens",
       [](TChangeSide& S) {
         S.T->Append();
         S.Write(L"ID", 1);
         S.Write(L"NAME", L"Işık");
         S.Write(L"AMOUNT", 2.5);
         S.T->Post();
       },
       L"modified 1 state 3"},
      {L"a control's source attached between two writes",
       [](TChangeSide& S) {
         S.T->Append();
         S.Write(L"ID", 1);
         S.Attach();
         S.Write(L"NAME", L"Çağ");
         S.Write(L"AMOUNT", 3);
         S.T->Post();
         S.T->Append();
         S.Write(L"ID", 2);
         S.T->Post();
       },
       L"link 0 NAME"},
      {L"a source attached with the controls disabled, enabled between two writes",
       JoinedWhileDisabled([](TChangeSide& S) { S.Attach(); }), L"link 0 NAME"},
      {L"a source let go between two writes",
       [](TChangeSide& S) {
         S.Attach();
         S.T->Append();
         S.Write(L"ID", 1);
         S.Link.SetDataSource(nullptr);
         S.Source.SetDataSet(nullptr);
         S.Write(L"NAME", L"Ümit");
         S.T->Post();
       },
       L"link 0 ID"},
      {L"the controls disabled between two writes",
       [](TChangeSide& S) {
         S.Attach();
         S.T->Append();
         S.Write(L"ID", 1);
         S.T->DisableControls();
         S.Write(L"NAME", L"Şule");
         S.T->EnableControls();
         S.Write(L"AMOUNT", 4);
         S.T->Post();
       },
       L"link 0 AMOUNT"},
      {L"an OnChange set between two writes",
       [&](TChangeSide& S) {
         S.T->Append();
         S.Write(L"ID", 1);
         OnChangeLog(S, L"NAME");
         S.Write(L"NAME", L"İpek");
         S.Write(L"AMOUNT", 5);
         S.T->Post();
         S.T->Append();
         S.Write(L"NAME", L"Ilgaz");
         S.T->Post();
       },
       L"changed NAME Ilgaz"},
      {L"the calculated fields switched on between two writes",
       [](TChangeSide& S) {
         S.T->Append();
         S.Write(L"ID", 3);
         S.T->SetOnCalcFields([&S](TDataSet* D) {
           S.Log.push_back(L"calc " + D->FieldByName(L"ID")->GetAsString());
           D->FieldByName(L"CALC")->SetAsInteger(D->FieldByName(L"ID")->GetAsInteger() * 2);
         });
         S.T->SetAutoCalcFields(true);
         S.Write(L"ID", 4);
         S.Log.push_back(L"calc field " + S.F(L"CALC")->GetAsString());
         S.Write(L"NAME", L"Gül");
         S.T->Post();
       },
       L"calc field 8"},
      {L"a grid registered with the controls disabled, enabled between two writes",
       JoinedWhileDisabled([](TChangeSide& S) { S.T->RegisterEventReceiver(&S.Receiver); }), L"grid 0 0 -1"},
      {L"a walk with the controls disabled, a source attached on the way",
       [](TChangeSide& S) {
         for (Integer I = 1; I <= 4; ++I) S.T->AppendRecord({I, L"a" + IntToStr(I), I});
         S.T->DisableControls();
         S.T->First();
         S.T->Next();
         S.Attach();
         S.T->Next();
         S.T->EnableControls();
         S.T->Next();
         S.Log.push_back(L"at " + S.F(L"ID")->GetAsString());
       },
       L"at 4"},
      {L"closed and opened again with the controls disabled",
       [](TChangeSide& S) {
         S.Attach();
         S.T->DisableControls();
         S.T->Close();
         S.T->Open();
         S.T->Append();
         S.Write(L"ID", 7);
         S.T->Post();
         S.T->EnableControls();
         S.T->Append();
         S.Write(L"ID", 8);
         S.T->Post();
       },
       L"link 0 ID"},
      {L"an OnChange that closes the table",
       [](TChangeSide& S) {
         S.Attach();
         S.T->RegisterEventReceiver(&S.Receiver);
         S.T->AppendRecord({1, L"ilk", 1});
         S.T->Append();
         S.F(L"NAME")->SetOnChange([&S](TField*) { S.T->Close(); });
         S.Write(L"ID", 2);
         S.Write(L"NAME", L"son");
         // Opened again: the grid hears of the whole view once, and of no row left over.
         S.F(L"NAME")->SetOnChange(nullptr);
         S.T->Open();
         S.T->Append();
         S.Write(L"NAME", L"yeni");
         S.T->Post();
       },
       L"closed"},
  };
  for (const TChangeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TChangeSide Short(false), Long(true);
    for (TChangeSide* S : {&Short, &Long}) {
      C.Steps(*S);
      S->Rows();
    }
    EXPECT_EQ(Short.Log, Long.Log);
    EXPECT_NE(std::find(Short.Log.begin(), Short.Log.end(), String(C.Heard)), Short.Log.end()) << C.Heard;
  }
  // The descendant sees every event of an append and its post with the controls disabled, those
  // the dataset itself does nothing with too.
  TChangeSide Long(true);
  auto& Seen = static_cast<TDispatchingTableKv&>(*Long.T).Seen;
  Long.T->DisableControls();
  std::fill(Seen.begin(), Seen.end(), 0);
  Long.T->Append();
  Long.Write(L"ID", 1);
  Long.Write(L"NAME", L"Çiğdem");
  Long.T->Post();
  EXPECT_EQ(Seen[deFieldChange], 2);
  EXPECT_EQ(Seen[deCheckBrowseMode], 2);
  EXPECT_EQ(Seen[deUpdateRecord], 1);
  EXPECT_EQ(Seen[deDataSetChange], 2);
  EXPECT_EQ(Seen[deUpdateState], 2);
}

class TShortcutListener : public TRecordsListNotificatorKv {
 public:
  TShortcutListener(const String& AName, std::vector<String>& ALog) : TRecordsListNotificatorKv(nullptr), FLog(ALog) {
    SetOnDataEvent([this, AName](TMemoryRecordKv* Rec, Integer Index, TRecordsListNotification Action) {
      if (Action != rlnRecAddedKv && Action != rlnRecChangedKv && Action != rlnRecDeletedKv) return;
      FLog.push_back(AName + L" " + IntToStr(Integer(Action)) + L" " + IntToStr(Index) +
                     (Rec ? L" " + VarToStr(Rec->GetDataValue(0, dvvValueKv)) : String()));
      if (OnHeard) OnHeard(Rec);
    });
  }
  std::function<void(TMemoryRecordKv*)> OnHeard;

 private:
  std::vector<String>& FLog;
};

// A listener that, while told of a change, brings another in or lets itself or another go: the
// change is told to those the list held when it came (as when several listen), the next ones to
// those it holds then. Alone or among others.
TEST(MemTableListeners, JoiningOrLeavingWhileToldHearsWhatTheListHeldThen) {
  auto* Data = new TMemTableDataKv(nullptr);
  std::unique_ptr<TMemTableDataKv> Own(Data);
  Data->GetDataStruct()->BuildDataFieldForDef(L"V", ftInteger, 0, 0);
  TRecordsListKv* L = Data->GetRecordsList();
  auto Add = [&](Integer V) {
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(V));
    L->AddRecord(Rec);
  };
  using Lines = std::vector<String>;
  Lines Log;
  {
    // Alone, it brings a second one in at the first change: that one hears from the next change.
    TShortcutListener One(L"one", Log);
    std::unique_ptr<TShortcutListener> Two;
    One.OnHeard = [&](TMemoryRecordKv*) {
      if (!Two) {
        Two = std::make_unique<TShortcutListener>(L"two", Log);
        Two->SetDataObject(Data);
      }
    };
    One.SetDataObject(Data);
    Add(1);
    Add(2);
    EXPECT_EQ(Log, (Lines{L"one 1 0 1", L"one 1 1 2", L"two 1 1 2"}));
    // Among two, the first lets the second go while told: the second hears no more.
    Log.clear();
    One.OnHeard = [&](TMemoryRecordKv*) { Two->SetDataObject(nullptr); };
    L->SetValue(0, 0, Variant(10));
    Add(3);
    EXPECT_EQ(Log, (Lines{L"one 3 0 10", L"one 1 2 3"}));
    // Alone, it lets itself go while told: told once, not again, and the list goes on.
    Log.clear();
    One.OnHeard = [&](TMemoryRecordKv*) { One.SetDataObject(nullptr); };
    Add(4);
    L->DeleteRecord(0);
    Add(5);
    EXPECT_EQ(Log, (Lines{L"one 1 3 4"}));
    EXPECT_EQ(Data->NotificatorCount(), 0);
  }
  EXPECT_EQ(L->GetCount(), 4);
}

// A view and an index made and let go inside the table's own events (one listener, then two, then
// one again): the table's rows, the view's and the index's stay those of the storage.
TEST(MemTableListeners, AViewOrAnIndexMadeAndFreedInsideTheTablesEventsFollowsItsRows) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.CreateDataSet();
  std::unique_ptr<TRecordsViewKv> View;
  Integer Posts = 0;
  TMTIndexKv* Index = nullptr;
  T.SetAfterPost([&](TDataSet*) {
    ++Posts;
    if (Posts % 7 == 3) {
      View = std::make_unique<TRecordsViewKv>(nullptr);
      View->SetMemTableData(T.GetMemTableData());
    } else if (Posts % 7 == 6) {
      View.reset();
    }
    if (Posts % 11 == 4) {
      Index = T.GetMemTableData()->GetRecordsList()->GetIndexes()->Add();
      Index->SetFields(L"ID");
      Index->SetActive(true);
    } else if (Posts % 11 == 9) {
      T.GetMemTableData()->GetRecordsList()->GetIndexes()->Clear();
      Index = nullptr;
    }
  });
  T.SetAfterDelete([&](TDataSet*) {
    if (View && Posts % 2) View.reset();
  });
  std::mt19937 Rnd(6829);
  for (Integer Step = 0; Step < 400; ++Step) {
    Integer N = T.GetRecordCount();
    if (N > 5 && Rnd() % 3 == 0) {
      T.First();
      T.MoveBy(Integer(Rnd() % N));
      T.Delete();
    } else {
      T.AppendRecord({Step});
    }
    std::vector<Integer> Rows;
    for (T.First(); !T.Eof(); T.Next()) Rows.push_back(T.FieldByName(L"ID")->GetAsInteger());
    TRecordsListKv* L = T.GetMemTableData()->GetRecordsList();
    ASSERT_EQ(Integer(Rows.size()), L->GetCount()) << Step;
    for (Integer I = 0; I < L->GetCount(); ++I) ASSERT_EQ(L->GetRec(I)->GetDataValue(0, dvvValueKv).AsInteger(), Rows[size_t(I)]);
    if (View) {
      ASSERT_EQ(View->Count(), L->GetCount()) << Step;
      for (Integer I = 0; I < View->Count(); ++I) ASSERT_EQ(View->Rec(I), L->GetRec(I)) << Step;
    }
    if (Index) {
      ASSERT_EQ(Index->GetCount(), L->GetCount()) << Step;
    }
    if (Index)
      for (Integer I = 0; I < L->GetCount(); ++I) {
        Integer At = -1;
        ASSERT_TRUE(Index->FindKeyValueIndex(L->GetRec(I)->GetDataValue(0, dvvValueKv), At)) << Step << " " << I;
      }
  }
}

// ---- The pool's next piece made ready ahead -----------------------------------------------------

// Threads taking and giving back blocks of several sizes at once, far past a few pieces (so that
// the piece made ready ahead is handed over again and again while others wait on the lock), each
// block filled with its own bytes: all intact, and the pool's counts back where they were.
TEST(MemTablePool, BlocksOfSeveralThreadsKeepTheirBytesWhileThePoolGrows) {
  const Int64 Blocks = MemTablePoolBlocksInUseKv(), Bytes = MemTablePoolBytesInUseKv();
  const Int64 Taken = MemTablePoolBytesKv();
  constexpr Integer Threads = 4;
  std::atomic<Integer> Damaged{0}, Done{0};
  auto Run = [&](Integer No, bool Fine) {
    std::mt19937 Rnd(6831 + No);
    std::vector<std::pair<Byte*, size_t>> Held;
    auto Fill = [](Byte* P, size_t Size) { return Byte((reinterpret_cast<uintptr_t>(P) >> 3) * 131 % 251 + 1 + Size % 3); };
    auto Give = [&](size_t At) {
      auto [P, Size] = Held[At];
      Byte F = Fill(P, Size);
      for (size_t K = 0; K < Size; ++K)
        if (P[K] != F) {
          ++Damaged;
          break;
        }
      if (Fine) MemTableFreeFineKv(P, Size);
      else MemTableFreeKv(P, Size);
      Held[At] = Held.back();
      Held.pop_back();
    };
    for (Integer I = 0; I < 40000; ++I) {
      if (!Held.empty() && Rnd() % 4 == 0) {
        Give(Rnd() % Held.size());
        continue;
      }
      size_t Size = size_t(No * 3 + 4 + Integer(Rnd() % 4) * 250 + Integer(Rnd() % 8));
      auto* P = static_cast<Byte*>(Fine ? MemTableAllocFineKv(Size) : MemTableAllocKv(Size));
      std::memset(P, Fill(P, Size), Size);
      Held.emplace_back(P, Size);
    }
    while (!Held.empty()) Give(Held.size() - 1);
    ++Done;
  };
  std::vector<std::thread> Pool;
  for (Integer No = 0; No < Threads; ++No) Pool.emplace_back(Run, No, No % 2 == 1);
  for (std::thread& Th : Pool) Th.join();
  EXPECT_EQ(Done.load(), Threads);
  EXPECT_EQ(Damaged.load(), 0);
  EXPECT_EQ(MemTablePoolBlocksInUseKv(), Blocks);
  EXPECT_EQ(MemTablePoolBytesInUseKv(), Bytes);
  // The pool counts the pieces it carves, whole, and not the one waiting ahead.
  EXPECT_EQ(MemTablePoolBytesKv() % (1024 * 1024), 0);
  EXPECT_GE(MemTablePoolBytesKv(), Taken);
}

// Tables of their own filled and read from several threads at once: each keeps its records whole.
TEST(MemTablePool, TablesFilledFromSeveralThreadsAtOnceKeepTheirRecords) {
  constexpr Integer Threads = 3, Records = 30000;
  std::atomic<Integer> Wrong{0};
  auto Fill = [&](Integer No) {
    auto* Data = new TMemTableDataKv(nullptr);
    std::unique_ptr<TMemTableDataKv> Own(Data);
    Data->GetDataStruct()->BuildDataFieldForDef(L"ID", ftInteger, 0, 0);
    Data->GetDataStruct()->BuildDataFieldForDef(L"NAME", ftWideString, 40, 0);
    TRecordsListKv* L = Data->GetRecordsList();
    auto Name = [No](Integer I) { return L"kayıt " + IntToStr(I) + String(size_t(I % 23), Char(L'ş' + No)); };
    for (Integer I = 0; I < Records; ++I) {
      TMemoryRecordKv* Rec = L->NewRecord();
      Rec->SetDataValue(0, dvvValueKv, Variant(I * Threads + No));
      Rec->SetDataValue(1, dvvValueKv, Variant(Name(I)));
      L->AddRecord(Rec);
      if (I % 3 == 0 && I > 0) L->DeleteRecord(L->GetCount() - 2);  // blocks given back and taken again
    }
    for (Integer I = 0; I < L->GetCount(); ++I) {
      Integer Id = L->GetRec(I)->GetDataValue(0, dvvValueKv).AsInteger();
      if (Id % Threads != No || VarToStr(L->GetRec(I)->GetDataValue(1, dvvValueKv)) != Name(Id / Threads)) ++Wrong;
    }
    if (L->GetCount() != Records - (Records - 1) / 3) ++Wrong;
  };
  std::vector<std::thread> Pool;
  for (Integer No = 0; No < Threads; ++No) Pool.emplace_back(Fill, No);
  for (std::thread& Th : Pool) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
}

// A program that ends while the pool's thread makes the next piece ready, or while it waits for
// the next one, ends as it asked: the thread holds nothing up.
TEST(MemTablePool, AProgramEndsAsItAsksWhatEverThePiecesThreadDoes) {
  const wchar_t* Var = L"QAL_POOL_END_TEST";
  wchar_t Mode[8] = {};
  if (GetEnvironmentVariableW(Var, Mode, 8) > 0) {
    // The program started below: the pool grown by pieces, then the end at once or a little later.
    std::vector<void*> Blocks;
    for (Integer I = 0; I < 40000; ++I) Blocks.push_back(MemTableAllocKv(1000));
    if (Mode[0] == L'2') Sleep(300);
    ExitProcess(Mode[0] == L'1' ? 41 : 42);
  }
  wchar_t Self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, Self, MAX_PATH), 0u);
  for (const wchar_t* M : {L"1", L"2"}) {
    SetEnvironmentVariableW(Var, M);
    String Line = String(L"\"") + Self + L"\" --gtest_filter=MemTablePool.AProgramEndsAsItAsksWhatEverThePiecesThreadDoes";
    STARTUPINFOW Si{};
    Si.cb = sizeof(Si);
    PROCESS_INFORMATION Pi{};
    BOOL Started = CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi);
    SetEnvironmentVariableW(Var, nullptr);
    ASSERT_TRUE(Started);
    DWORD Waited = WaitForSingleObject(Pi.hProcess, 120000);
    DWORD Code = 0;
    GetExitCodeProcess(Pi.hProcess, &Code);
    if (Waited != WAIT_OBJECT_0) TerminateProcess(Pi.hProcess, 1);
    CloseHandle(Pi.hThread);
    CloseHandle(Pi.hProcess);
    EXPECT_EQ(Waited, DWORD(WAIT_OBJECT_0)) << "mode " << char(M[0]);
    EXPECT_EQ(Code, M[0] == L'1' ? 41u : 42u);
  }
}

// ---- A post's plan and the answers kept per fields' version ----------------------------------------

// The stored values of row Row, read from the storage: type and value of each ("null" for Null).
String PlanStoredRow(TMemTableKv& T, Integer Row) {
  TMemoryRecordKv* Rec = T.GetMemTableData()->GetRecordsList()->GetRec(Row);
  String R;
  for (Integer I = 0; I < T.GetMemTableData()->GetDataStruct()->GetCount(); ++I) {
    Variant V = Rec->GetDataValue(I, dvvValueKv);
    String Value = V.IsNull()                        ? String(L"null")
                   : V.Type() == varUString       ? IntToStr(Integer(V.Type())) + L":" + V.AsString()
                                                     : IntToStr(Integer(V.Type())) + L":" +
                                                     IntToStr(Int64(std::llround(V.AsDouble() * 100)));
    R += (I ? L" " : L"") + Value;
  }
  return R;
}

// What a post stores follows the fields as they are at that post: a field numbered 0 after it was
// written is not posted, one moved keeps its value, a storage field retyped inside an update of
// the structure gets the value as its new type takes it. Each change comes between two appends
// made with the same values, the post's plan made by the first. Two tables side by side: the
// amount given as it is, and as the double the float field's way writes (the long way).
TEST(MemTablePostPlan, AnAppendPostsWhatTheFieldsAreAtItsPost) {
  struct TSide {
    TMemTableKv T{nullptr};
    TMTNumericDataFieldKv* Amount = nullptr;
    TField* C = nullptr;
    Integer CNo = 0;
  } Sides[2];
  for (TSide& Side : Sides) {
    TMemTableKv& T = Side.T;
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"N", ftWideString, 10);
    T.GetFieldDefs()->Add(L"C", ftCurrency);
    T.GetFieldDefs()->Add(L"D", ftDate);
    T.CreateDataSet();
    Side.Amount = static_cast<TMTNumericDataFieldKv*>(T.GetMemTableData()->GetDataStruct()->GetDataField(2));
    Side.C = T.FieldByName(L"C");
    Side.CNo = Side.C->GetFieldNo();
  }
  auto Retype = [](TSide& Side, TNumericDataFieldTypesKv Type) {
    TMTDataStructKv* S = Side.T.GetMemTableData()->GetDataStruct();
    S->BeginUpdate();
    Side.Amount->SetNumericDataType(Type);
    S->EndUpdate(false);
  };
  using TAct = std::function<void(TSide&)>;
  const TAct None = [](TSide&) {};
  const struct {
    const char* Change;
    TAct Before, BeforePost, After;
    const wchar_t* Stored;  // null: as the long way stores it
  } Steps[] = {
      {"none", None, None, None, L"3:700 258:ada 6:1250 7:4500000"},
      {"C numbered 0 once written", None, [](TSide& S) { S.C->SetFieldNo(0); }, [](TSide& S) { S.C->SetFieldNo(S.CNo); },
       L"3:700 258:ada null 7:4500000"},
      {"numbered again", None, None, None, L"3:700 258:ada 6:1250 7:4500000"},
      {"N moved first", [](TSide& S) { S.T.FieldByName(L"N")->SetIndex(0); }, None, None,
       L"3:700 258:ada 6:1250 7:4500000"},
      {"C's storage field a double, in an update", [&](TSide& S) { Retype(S, fdtFloatKv); }, None, None,
       L"3:700 258:ada 5:1250 7:4500000"},
      {"an integer, in an update", [&](TSide& S) { Retype(S, fdtIntegerKv); }, None, None, nullptr},
      {"an amount again, in an update", [&](TSide& S) { Retype(S, fdtCurrencyKv); }, None, None,
       L"3:700 258:ada 6:1250 7:4500000"},
      {"controls disabled, C numbered 0 once written", [](TSide& S) { S.T.DisableControls(); },
       [](TSide& S) { S.C->SetFieldNo(0); },
       [](TSide& S) {
         S.C->SetFieldNo(S.CNo);
         S.T.EnableControls();
       },
       L"3:700 258:ada null 7:4500000"},
      {"D's storage field a text, in an update",
       [](TSide& S) {
         TMTDataStructKv* Struct = S.T.GetMemTableData()->GetDataStruct();
         Struct->BeginUpdate();
         static_cast<TMTStringDataFieldKv*>(Struct->ChangeFieldType(L"D", TMTStringDataFieldKv::StaticClass()))
             ->SetStringDataType(fdtWideStringKv);
         Struct->EndUpdate(false);
       },
       None, None, L"3:700 258:ada 6:1250 258:45000"},
  };
  Integer Row = 0;
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Change);
    String Stored[2], Error[2];
    for (Integer K = 0; K < 2; ++K) {
      TSide& Side = Sides[K];
      Error[K] = ShortcutTry([&] {
        Step.Before(Side);
        Side.T.Append();
        Side.T.FieldByName(L"ID")->SetAsInteger(7);
        Side.T.FieldByName(L"N")->SetAsString(L"ada");
        Currency Amount = Currency::FromRaw(125000);
        if (K == 0) Side.C->SetAsCurrency(Amount);
        else Side.C->SetAsFloat(Amount.ToDouble());
        Side.T.FieldByName(L"D")->SetAsDateTime(TDateTime(45000.0));
        Step.BeforePost(Side);
        Side.T.Post();
        Step.After(Side);
      });
      if (Side.T.GetState() != dsBrowse) Side.T.Cancel();
      Stored[K] = Side.T.GetMemTableData()->GetRecordsList()->GetCount() > Row ? PlanStoredRow(Side.T, Row) : L"none";
    }
    EXPECT_EQ(Error[0], Error[1]);
    EXPECT_EQ(Stored[0], Stored[1]);
    if (Step.Stored) {
      EXPECT_EQ(Stored[0], String(Step.Stored));
    }
    Row = Sides[0].T.GetMemTableData()->GetRecordsList()->GetCount();
  }
}

// An amount written to a currency field is stored as its double would be (the long way: the
// float field's SetAsFloat of Value.ToDouble()), to the last unit and in its errors: amounts
// whose double gives them back and those it does not, at the ends of the range, written after a
// double, with a range or an OnValidate on the field, into a new record and in an edit.
TEST(MemTablePostPlan, AnAmountIsStoredAsItsDoubleWouldBe) {
  const Int64 E40 = Int64(1) << 40;
  const Int64 Amounts[] = {0, 1, -1, 125000, -99999999, 1234567891234, E40 - 1, -(E40 - 1), E40, -E40, E40 + 1,
                           (Int64(1) << 53) + 1, 9007199254740993LL * 100 + 7, 922337203685477LL * 10000,
                           std::numeric_limits<Int64>::max(), std::numeric_limits<Int64>::min()};
  enum TWay { wPlain, wAfterDouble, wRange, wValidate, wEdit };
  for (TWay Way : {wPlain, wAfterDouble, wRange, wValidate, wEdit})
    for (Int64 Raw : Amounts) {
      SCOPED_TRACE(testing::Message() << "way " << Way << ", amount " << Raw);
      TMemTableKv Given(nullptr), Long(nullptr);
      for (TMemTableKv* T : {&Given, &Long}) {
        T->GetFieldDefs()->Add(L"C", ftCurrency);
        T->CreateDataSet();
        auto* F = static_cast<TFloatField*>(T->FieldByName(L"C"));
        if (Way == wRange) {
          F->SetMinValue(-1e20);
          F->SetMaxValue(1e20);
        }
        if (Way == wValidate) F->SetOnValidate([](TField*) {});
        if (Way == wEdit) T->AppendRecord({Variant(3.5)});
      }
      auto Write = [&](TMemTableKv& T, bool AsAmount) {
        TField* F = T.FieldByName(L"C");
        return ShortcutTry([&] {
          if (Way == wEdit) T.Edit();
          else T.Append();
          if (Way == wAfterDouble) F->SetAsFloat(2.75);
          Currency V = Currency::FromRaw(Raw);
          if (AsAmount) F->SetAsCurrency(V);
          else F->SetAsFloat(V.ToDouble());
          T.Post();
        });
      };
      String GivenError = Write(Given, true), LongError = Write(Long, false);
      EXPECT_EQ(GivenError, LongError);
      ASSERT_EQ(Given.GetMemTableData()->GetRecordsList()->GetCount(), Long.GetMemTableData()->GetRecordsList()->GetCount());
      for (Integer I = 0; I < Given.GetMemTableData()->GetRecordsList()->GetCount(); ++I) {
        Variant A = Given.GetMemTableData()->GetRecordsList()->GetRec(I)->GetDataValue(0, dvvValueKv);
        Variant B = Long.GetMemTableData()->GetRecordsList()->GetRec(I)->GetDataValue(0, dvvValueKv);
        ASSERT_EQ(A.Type(), B.Type());
        if (!A.IsNull()) {
          EXPECT_EQ(A.AsCurrency().Raw(), B.AsCurrency().Raw());
        }
      }
      if (GivenError.empty() && Raw > -E40 && Raw < E40) {
        EXPECT_EQ(Given.GetMemTableData()->GetRecordsList()->GetRec(0)->GetDataValue(0, dvvValueKv).AsCurrency().Raw(), Raw);
      }
    }
}

// A currency field of a class of its own that stores through its own SetAsFloat is still asked:
// the amount is not handed over past it.
class TShortcutOwnCurrencyField : public TCurrencyField {
 public:
  using TCurrencyField::TCurrencyField;
  Integer Floats = 0;
  void SetAsFloat(Double Value) override {
    ++Floats;
    TCurrencyField::SetAsFloat(Value * 2);
  }
};

TEST(MemTablePostPlan, ACurrencyFieldOfItsOwnClassStoresItsOwnWay) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  auto* C = new TShortcutOwnCurrencyField(&T);
  C->SetFieldName(L"C");
  C->SetDataSet(&T);
  T.CreateDataSet();
  T.Append();
  C->SetAsCurrency(Currency::FromRaw(125000));
  T.Post();
  EXPECT_EQ(C->Floats, 1);
  EXPECT_EQ(T.GetMemTableData()->GetRecordsList()->GetRec(0)->GetDataValue(0, dvvValueKv).AsCurrency().Raw(), 250000);
}

// A value as stored, to the bit: its type and its text, units or double.
std::string PlanExact(const Variant& V) {
  if (V.IsNull()) return "null";
  if (V.IsEmpty()) return "empty";
  std::string R = std::to_string(Integer(V.Type())) + ":";
  switch (V.Type()) {
    case varUString:
      for (Char C : V.AsString()) R += std::to_string(Integer(C)) + ",";
      return R;
    case varCurrency: return R + std::to_string(V.AsCurrency().Raw());
    case varDouble: case varDate: return R + std::to_string(std::bit_cast<Int64>(V.AsDouble()));
    default: return R + std::to_string(V.AsInt64());
  }
}

// A new record's values are written in one pass when each goes as it is; the rest (an amount past
// 32 bits, a date with a time of day, a text past every room, a value converted) the long way.
// Each row appended through the fields reads back as the storage's own write of its values, a
// row of values of each kind after one of another, so that a record's layout is never the last's.
TEST(MemTablePostPlan, ANewRecordStoresItsValuesAsTheStoragesOwnWriteDoes) {
  const String Long(300, L'ş');
  const struct {
    const char* What;
    Variant Id, N, C, D;  // Unassigned: the field is not written
  } Rows[] = {
      {"plain", 7, String(L"ada"), Currency::FromRaw(125000), TDateTime(45000.0)},
      {"nothing written", Variant(), Variant(), Variant(), Variant()},
      {"an empty text", 8, String(), Currency::FromRaw(-5), TDateTime(-2.0)},
      {"an amount past 32 bits", 9, String(L"büyük"), Currency::FromRaw(Int64(1) << 40), TDateTime(1.0)},
      {"a date with a time", 10, String(L"saat"), Currency::FromRaw(1), TDateTime(45000.25)},
      {"a text past every room", 11, Long, Currency::FromRaw(2), TDateTime(3.0)},
      {"Null written", Variant(Null), Variant(Null), Variant(Null), Variant(Null)},
      {"an amount given as a double", 13, String(L"sayı"), 3.5, TDateTime(4.0)},
      {"plain again", 12, String(L"son"), Currency::FromRaw(99), TDateTime(45001.0)},
  };
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"N", ftWideString, 400);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"D", ftDateTime);
  T.CreateDataSet();
  TMemTableDataKv Stored(nullptr);
  Stored.GetDataStruct()->Assign(T.GetMemTableData()->GetDataStruct());
  TRecordsListKv* Want = Stored.GetRecordsList();
  const wchar_t* const Names[] = {L"ID", L"N", L"C", L"D"};
  T.DisableControls();
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.What);
    const Variant* Values[] = {&Row.Id, &Row.N, &Row.C, &Row.D};
    T.Append();
    for (Integer F = 0; F < 4; ++F) {
      const Variant& V = *Values[F];
      TField* Field = T.FieldByName(Names[F]);
      if (V.IsEmpty()) continue;
      if (V.Type() == varCurrency) Field->SetAsCurrency(V.AsCurrency());
      else if (V.Type() == varDouble) Field->SetAsFloat(V.AsDouble());
      else if (V.Type() == varDate) Field->SetAsDateTime(TDateTime(V.AsDouble()));
      else if (V.Type() == varUString) Field->SetAsString(V.AsString());
      else Field->SetAsVariant(V);
    }
    T.Post();
    TMemoryRecordKv* Rec = Want->NewRecord();
    for (Integer F = 0; F < 4; ++F) Rec->SetDataValue(F, dvvValueKv, Values[F]->IsEmpty() ? Variant(Null) : *Values[F]);
    Want->AddRecord(Rec);
  }
  T.EnableControls();
  TRecordsListKv* Got = T.GetMemTableData()->GetRecordsList();
  ASSERT_EQ(Got->GetCount(), Integer(std::size(Rows)));
  for (Integer I = 0; I < Got->GetCount(); ++I)
    for (Integer F = 0; F < 4; ++F) {
      SCOPED_TRACE(testing::Message() << Rows[I].What << ", field " << F);
      EXPECT_EQ(PlanExact(Got->GetRec(I)->GetDataValue(F, dvvValueKv)), PlanExact(Want->GetRec(I)->GetDataValue(F, dvvValueKv)));
    }
  // The values themselves, where the fields cannot have changed them.
  EXPECT_EQ(PlanExact(Got->GetRec(0)->GetDataValue(1, dvvValueKv)), PlanExact(String(L"ada")));
  EXPECT_EQ(PlanExact(Got->GetRec(3)->GetDataValue(2, dvvValueKv)), PlanExact(Currency::FromRaw(Int64(1) << 40)));
  EXPECT_EQ(PlanExact(Got->GetRec(4)->GetDataValue(3, dvvValueKv)), PlanExact(TDateTime(45000.25)));
  EXPECT_EQ(PlanExact(Got->GetRec(5)->GetDataValue(1, dvvValueKv)), PlanExact(Long));
  EXPECT_EQ(PlanExact(Got->GetRec(7)->GetDataValue(2, dvvValueKv)), PlanExact(Currency::FromRaw(35000)));
  for (Integer F = 0; F < 4; ++F) EXPECT_TRUE(Got->GetRec(1)->GetDataValue(F, dvvValueKv).IsNull());
}

// A table of an integer ID and a text N, open.
class MemTableDefaults : public testing::Test {
 protected:
  TMemTableKv T{nullptr};
  TField* Id;
  TField* N;
  MemTableDefaults() {
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"N", ftWideString, 10);
    T.CreateDataSet();
    Id = T.FieldByName(L"ID");
    N = T.FieldByName(L"N");
  }
};

// A new record takes the defaults its fields have at its Append: set, changed, cleared and set on
// another field between two appends (with the controls disabled too), the answer whether any
// field has one asked again after each change.
TEST_F(MemTableDefaults, ANewRecordTakesTheDefaultsTheFieldsHaveThen) {
  const struct {
    const char* Change;
    std::function<void()> Apply;
    const wchar_t* Row;
  } Steps[] = {
      {"none", [] {}, L"ID=null N=null"},
      {"N's default", [&] { N->SetDefaultExpression(L"ada"); }, L"ID=null N=ada"},
      {"ID's default too", [&] { Id->SetDefaultExpression(L"5"); }, L"ID=5 N=ada"},
      {"N's default changed, controls disabled",
       [&] {
         T.DisableControls();
         N->SetDefaultExpression(L"bey");
       },
       L"ID=5 N=bey"},
      {"both cleared", [&] {
         N->SetDefaultExpression(L"");
         Id->SetDefaultExpression(L"");
       },
       L"ID=null N=null"},
      {"ID's again", [&] { Id->SetDefaultExpression(L"8"); }, L"ID=8 N=null"},
  };
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Change);
    Step.Apply();
    T.Append();
    String Row = L"ID=" + (Id->IsNull() ? String(L"null") : Id->GetAsString()) + L" N=" +
                 (N->IsNull() ? String(L"null") : N->GetAsString());
    EXPECT_EQ(Row, String(Step.Row));
    T.Post();
  }
  T.EnableControls();
}

// A post refuses a required field left empty as the fields are at that post: made required, no
// longer, another one (with the controls disabled too) between two appends; a refused append adds
// no record.
TEST_F(MemTableDefaults, APostRefusesTheFieldsRequiredThen) {
  const struct {
    const char* Change;
    std::function<void()> Apply;
    bool Refused;
  } Steps[] = {
      {"none", [] {}, false},
      {"N required", [&] { N->SetRequired(true); }, true},
      {"no longer", [&] { N->SetRequired(false); }, false},
      {"controls disabled, N required again", [&] {
         T.DisableControls();
         N->SetRequired(true);
       },
       true},
      {"N no longer, ID required (given)", [&] {
         N->SetRequired(false);
         Id->SetRequired(true);
       },
       false},
  };
  Integer Count = 0;
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Change);
    Step.Apply();
    String Error = ShortcutTry([&] {
      T.Append();
      Id->SetAsInteger(1);
      T.Post();
    });
    if (T.GetState() != dsBrowse) T.Cancel();
    EXPECT_EQ(!Error.empty(), Step.Refused) << Error;
    if (!Step.Refused) ++Count;
    EXPECT_EQ(T.GetMemTableData()->GetRecordsList()->GetCount(), Count);
  }
  T.EnableControls();
}

}  // namespace

// ---- Locate's direct search against the comparison ------------------------------------------------

namespace locateshortcut {

// Characters users' texts hold that the in-place tests of a search must not misread: the i family,
// letters the Turkish alphabet has of their own (ç, ş, ğ, İ) written whole and as a letter and a
// combining accent (which the comparison composes), their plain letters, combining accents alone
// (a cedilla, a dot above, an acute, a diaeresis), hyphens, a soft hyphen and other characters the
// comparison passes over, ß and s, digits, a pair of surrogates (a Deseret letter in both cases, an
// emoji) and a lone one.
const String Alphabet[] = {L"a",          L"A",          L"c",          L"C",      L"ç",      L"Ç",
                           L"c\u0327",    L"C\u0327",    L"i",          L"I",      L"ı",      L"İ",
                           L"I\u0307",    L"s",          L"S",          L"ş",      L"s\u0327", L"ğ",
                           L"g\u0306",    L"ß",          L"\u0327",     L"\u0307", L"\u0301", L"\u0308",
                           L"-",          L"\u2010",     L"\u00AD",     L"\uFEFF", L"\u200D", L"1",
                           L" ",          L"\U00010428", L"\U00010400", L"\U0001F600", String(1, Char(0xDC01))};

String RandomText(std::mt19937& Rnd, size_t Most) {
  String S;
  for (size_t N = Rnd() % (Most + 1); N > 0; --N) S += Alphabet[Rnd() % std::size(Alphabet)];
  return S;
}

// A key the comparison may take for a stored text: the text itself, its case turned, its accents
// composed or taken apart, a character it passes over put in or taken out.
String KeyNear(std::mt19937& Rnd, const String& S) {
  String K = S;
  switch (Rnd() % 7) {
    case 0:
      K = Rnd() % 2 ? TextCaseUpperKv(K) : AnsiLowerCase(K);
      break;
    case 1:
    case 2:
      for (const auto& [From, To] : {std::pair<String, String>{L"ç", L"c\u0327"}, {L"c\u0327", L"ç"}, {L"Ç", L"C\u0327"},
                                      {L"C\u0327", L"Ç"}, {L"ş", L"s\u0327"}, {L"s\u0327", L"ş"}, {L"ğ", L"g\u0306"},
                                      {L"g\u0306", L"ğ"}, {L"İ", L"I\u0307"}, {L"I\u0307", L"İ"}, {L"ss", L"ß"}})
        if (size_t At = K.find(From); At != String::npos && Rnd() % 2) K.replace(At, From.size(), To);
      break;
    case 3:
      K.insert(Rnd() % (K.size() + 1), Rnd() % 2 ? L"\u00AD" : L"\uFEFF");
      break;
    case 4:
      if (!K.empty()) K.erase(Rnd() % K.size(), 1);
      break;
    default:
      break;
  }
  return K;
}

// The row Locate must land on, read the long way: each row of the view in turn, its text compared
// with the key by the documented comparison (TextCaseKv), with case or without (a Null value as the
// empty text there), a partial key with as many of the text's characters.
Integer FirstMatch(TMemTableKv& T, const String& Key, TLocateOptions Options) {
  const bool NoCase = Options.Contains(loCaseInsensitive), Partial = Options.Contains(loPartialKey);
  T.DisableControls();
  Integer Found = 0;
  for (T.First(); !T.GetEof() && !Found; T.Next()) {
    TField* S = T.FieldByName(L"S");
    if (S->IsNull() && !NoCase && !Partial) continue;
    String Text = S->GetAsString();
    if (Partial) Text = Copy(Text, 1, Length(Key));
    if ((NoCase ? TextCompareNoCaseKv(Text, Key) : TextCompareWithCaseKv(Text, Key)) == 0)
      Found = T.FieldByName(L"ID")->GetAsInteger();
  }
  T.EnableControls();
  return Found;
}

}  // namespace locateshortcut

// Locate and Lookup over texts of awkward characters, through every tier of the search (the stored
// characters, the plain letters, the first weights, the comparison; a storage index; the slow way of
// other options), with case and without, in every view (all rows, a filter, an order, both, edits
// kept as cached updates, deletes): each lands on the first row that the comparison takes for the
// key, as a walk over the rows finds it. Under each user.
TEST(MemTableLocateShortcut, EveryTierLandsOnTheFirstRowTheComparisonTakesForTheKey) {
  using namespace locateshortcut;
  std::mt19937 Rnd(168);
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"S", ftWideString, 24);
  T.GetFieldDefs()->Add(L"I", ftInteger);
  T.CreateDataSet();
  std::vector<String> Stored;
  T.DisableControls();
  for (Integer Id = 1; Id <= 240; ++Id) {
    const String S = RandomText(Rnd, 6);
    Stored.push_back(S);
    if (Rnd() % 12 == 0) T.AppendRecord({Id, Null, Integer(Rnd() % 3)});
    else T.AppendRecord({Id, S, Integer(Rnd() % 3)});
  }
  T.EnableControls();
  const struct {
    const char* View;
    const wchar_t* Filter;
    const wchar_t* Order;
  } Views[] = {{"all rows", L"", L""}, {"a filter", L"I <> 1", L""}, {"an order", L"", L"I;ID DESC"},
               {"both", L"I <> 2", L"S DESC;ID"}};
  const TLocateOptions Options[] = {{}, {loCaseInsensitive}, {loCaseInsensitive, loPartialKey}, {loPartialKey}};
  Integer Searches = 0, Found = 0;
  auto SearchAll = [&](const char* View) {
    for (Integer N = 0; N < 60; ++N) {
      const String Key = Rnd() % 4 == 0 ? RandomText(Rnd, 4) : KeyNear(Rnd, Stored[Rnd() % Stored.size()]);
      for (const TLocateOptions& O : Options) {
        const Integer Want = FirstMatch(T, Key, O);
        T.First();
        const bool Located = T.Locate(L"S", Key, O);
        const Integer Got = Located ? T.FieldByName(L"ID")->GetAsInteger() : 0;
        ++Searches;
        Found += Want != 0;
        EXPECT_EQ(Got, Want) << View << ", key " << UTF8Encode(Key) << (O.Contains(loCaseInsensitive) ? ", without case" : "")
                             << (O.Contains(loPartialKey) ? ", partial" : "");
        if (O.Empty()) {
          const Variant L = T.Lookup(L"S", Key, L"ID");
          EXPECT_EQ(VarIsEmpty(L) || VarIsNull(L) ? 0 : L.AsInteger(), Want) << View << " Lookup " << UTF8Encode(Key);
        }
      }
    }
  };
  for (const bool Indexed : {false, true}) {
    TMTIndexKv* Index = nullptr;
    if (Indexed) {
      Index = T.GetMemTableData()->GetRecordsList()->GetIndexes()->Add();
      Index->SetFields(L"S");
      Index->SetActive(true);
    }
    for (const auto& V : Views) {
      T.SetSortOrder(V.Order);
      T.SetFilter(V.Filter);
      T.SetFiltered(*V.Filter != 0);
      SearchAll((std::string(V.View) + (Indexed ? ", indexed" : "")).c_str());
    }
    T.SetFiltered(false);
    T.SetSortOrder(L"");
    delete Index;
  }
  // Edits kept beside their records, then deletes.
  T.SetCachedUpdates(true);
  for (Integer Id = 1; Id <= 240; Id += 3) {
    ASSERT_TRUE(T.Locate(L"ID", Id, {}));
    T.Edit();
    T.FieldByName(L"S")->SetAsString(KeyNear(Rnd, RandomText(Rnd, 6)));
    T.Post();
  }
  SearchAll("cached edits");
  for (Integer Id = 2; Id <= 240; Id += 5) {
    ASSERT_TRUE(T.Locate(L"ID", Id, {}));
    T.Delete();
  }
  SearchAll("cached edits and deletes");
  T.MergeChangeLog();
  T.SetCachedUpdates(false);
  for (Integer Id = 4; Id <= 240; Id += 7) {
    if (!T.Locate(L"ID", Id, {})) continue;
    T.Delete();
  }
  SearchAll("deletes");
  // The keys reached matches of every kind, and missed ones.
  EXPECT_GT(Found, Searches / 4);
  EXPECT_LT(Found, Searches);
}

// ---- AppendRecord straight into a record ----------------------------------------------------------

namespace directappend {

// What a table may have beside its data fields: each of them leaves AppendRecord to the long way,
// which must then do what it did.
enum TSetting {
  dsPlain, dsControlsEnabled, dsWatched, dsWatchedDisabled, dsFiltered, dsIndexed, dsSorted, dsCalculated, dsLookup, dsCached, dsEvents,
  dsFieldEvents, dsRequired, dsDefault, dsReadOnlyField, dsRange, dsReadOnly,
  // A plain table whose fields stand in another order than the storage's: the memo's text
  // before the other's.
  dsTextsSwapped,
  // A range on the float.
  dsFloatRange
};

struct TSide {
  TMemTableKv Names{nullptr};
  TMemTableKv T{nullptr};
  TDataSource Source{nullptr};
  TDataLink Link;
  std::vector<String> Log;
};

void Build(TSide& S, TSetting Setting) {
  S.Names.GetFieldDefs()->Add(L"K", ftInteger);
  S.Names.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  S.Names.CreateDataSet();
  S.Names.AppendRecord({1, L"bir"});
  TMemTableKv& T = S.T;
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"W", ftWideString, 12);
  T.GetFieldDefs()->Add(L"D", ftDate);
  T.GetFieldDefs()->Add(L"M", ftWideMemo);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"B", ftBoolean);
  T.GetFieldDefs()->Add(L"F", ftFloat);
  T.GetFieldDefs()->Add(L"DT", ftDateTime);
  for (Integer I = 0; I < T.GetFieldDefs()->GetCount(); ++I) T.GetFieldDefs()->GetItem(I)->CreateField(&T);
  auto Log = [&S](const wchar_t* What) {
    return [&S, What](TDataSet* D) { S.Log.push_back(String(What) + L" " + IntToStr(D->GetRecNo())); };
  };
  switch (Setting) {
    case dsCalculated: {
      auto* Calc = new TIntegerField(&T);
      Calc->SetFieldName(L"CALC");
      Calc->SetFieldKind(fkCalculated);
      Calc->SetDataSet(&T);
      T.SetOnCalcFields([](TDataSet* D) {
        TField* Id = D->FieldByName(L"ID");
        D->FieldByName(L"CALC")->SetAsInteger(Id->IsNull() ? -1 : Id->GetAsInteger() * 2);
      });
      break;
    }
    case dsLookup: AddNameLookup(T, S.Names, L"ID"); break;
    case dsIndexed: T.GetIndexDefs()->Add(L"ByW", L"W", {}); break;
    case dsEvents:
      T.SetBeforeInsert(Log(L"BeforeInsert"));
      T.SetOnNewRecord(Log(L"OnNewRecord"));
      T.SetBeforePost(Log(L"BeforePost"));
      T.SetAfterPost(Log(L"AfterPost"));
      T.SetAfterScroll(Log(L"AfterScroll"));
      break;
    case dsFieldEvents:
      T.FieldByName(L"W")->SetOnChange([&S](TField* F) { S.Log.push_back(L"W " + F->GetAsString()); });
      T.FieldByName(L"ID")->SetOnValidate([&S](TField* F) { S.Log.push_back(L"ID " + F->GetAsString()); });
      break;
    case dsRequired: T.FieldByName(L"D")->SetRequired(true); break;
    case dsDefault: T.FieldByName(L"B")->SetDefaultExpression(L"True"); break;
    case dsReadOnlyField: T.FieldByName(L"C")->SetReadOnly(true); break;
    case dsRange: static_cast<TIntegerField*>(T.FieldByName(L"ID"))->SetMaxValue(5); break;
    case dsFloatRange: static_cast<TFloatField*>(T.FieldByName(L"F"))->SetMaxValue(100); break;
    default: break;
  }
  T.CreateDataSet();
  // Moved once the storage is made: its order stays.
  if (Setting == dsTextsSwapped) T.FieldByName(L"M")->SetIndex(1);
  switch (Setting) {
    case dsWatched: case dsWatchedDisabled:
      S.Source.SetDataSet(&T);
      S.Link.SetDataSource(&S.Source);
      break;
    case dsFiltered:
      T.SetFilter(L"ID <> 3");
      T.SetFiltered(true);
      break;
    case dsSorted: T.SetSortOrder(L"W"); break;
    case dsCached: T.SetCachedUpdates(true); break;
    case dsReadOnly: T.SetReadOnly(true); break;
    default: break;
  }
}

// The current record as the fields read it, each value with its variant type.
String Current(TMemTableKv& T) {
  String R;
  for (Integer I = 0; I < T.GetFields()->GetCount(); ++I) {
    TField* F = T.GetFields()->GetField(I);
    const Variant V = F->GetAsVariant();
    R += L" " + F->GetFieldName() + L"=" + (V.IsNull() ? String(L"null") : IntToStr(Integer(V.Type())) + L":" + VarToStr(V));
  }
  return R;
}

// The rows as the fields read them, each value with its variant type, in the view's order.
String Rows(TMemTableKv& T) {
  String R = IntToStr(T.GetRecordCount()) + L" rows, at " + IntToStr(T.GetRecNo()) + L", state " +
             IntToStr(Integer(T.GetState())) + (T.GetEof() ? L" eof" : L"") + L"\n";
  for (T.First(); !T.GetEof(); T.Next()) R += Current(T) + L" " + IntToStr(Integer(T.UpdateStatus())) + L"\n";
  return R;
}

const Char Surrogates[] = {L'a', 0xD83D, 0xDE00, L'b', 0xD800, L'c'};

// Records of every kind of value each field meets, in turn: plain, Null, gaps, short and whole
// lists, texts of the narrow alphabet and beyond it mid-way, surrogates (paired and lone), texts
// over the field's size and with a zero, every wrong variant type, values out of range.
std::vector<std::vector<Variant>> Records() {
  const Variant E;  // a gap: the field left as the new record has it
  return {
      {1, L"abc", TDateTime(45000.0), L"not", 12.34, true, 1.5, TDateTime(45000.25)},
      {2, Null, Null, Null, Null, Null, Null, Null},
      {3},
      {4, E, TDateTime(45001.0), E, 0.5, E},
      {5, L"Şişli ığüşöç", TDateTime(45002.0), L"Ayşe Yılmaz’ın €", 7.0, false, 2.0, TDateTime(45002.0)},
      {6, L"Ωmega жи", TDateTime(45003.5), L"ασδ", 1.25, true},
      {7, String(Surrogates, 6), TDateTime(-700000.0), String(Surrogates, 6), -922337203685477.0, false},
      {8, L"more than twelve characters", TDateTime(45004.0), L"kısa", 1e-9, true},
      {8, L"şu on iki harften uzun", TDateTime(45004.0), String(5000, L'ç'), 1e-9, true},
      {9, String(L"ab\0cd", 5), TDateTime(45005.0), String(L"ab\0cd", 5), 3.0, true},
      {9, String(L"onikiharf\0uzun metin", 20), TDateTime(45005.0), String(L"onikiharf uzun\0metin", 20), 3.0, true},
      // A zero before and after a unit beyond the narrow alphabet, in short and long texts.
      {9, String(L"Ayşe\0Ωmega жи", 13), TDateTime(45005.0), L"Şişli ığüşöç ağaç", 3.0, true},
      {9, String(L"Ωme\0ga", 6), TDateTime(45005.0), String(L"Şişli ığüşöç Ω\0", 15), 3.0, true},
      {9, String(L"şu on\0iki ж", 11), TDateTime(45005.0), String(L"ж\0", 2), 3.0, true},
      {9, String(L"ığüşöçĞÜŞ\0", 10), TDateTime(45005.0), L"ığüşöçĞÜŞİÖÇ €", 3.0, true},
      // Texts that fill the direct append's 1024 bytes of narrowed texts, or just pass them.
      {8, L"onikiharfliş", TDateTime(45004.0), L"ş" + String(1011, L'ğ'), 1.0, true},
      {8, L"onikiharfliş", TDateTime(45004.0), L"ş" + String(1011, L'ğ') + L"İ", 1.0, true},
      {8, L"onikiharfliş", TDateTime(45004.0), String(1010, L'ğ') + L"€ı", 1.0, true},
      {8, L"Ω", TDateTime(45004.0), String(1023, L'ı') + L"Ş", 1.0, true},
      {8, L"a", TDateTime(45004.0), String(1023, L'ı') + L"Ω", 1.0, true},
      {Int64(10), 10, 45006, 10, 10, 1, 10, 10},
      {L"11", 11.5, L"2023-01-01", 11.25, L"11,5", L"True", L"1.5", Currency(11.5)},
      {12, L"on iki", TDateTime(45007.0), L"on iki", Currency(12.3456), true, Currency(1.25), 45007.5},
      {L"x", L"x"},
      {14, L"x", TDateTime(45008.0), L"x", 1e300},
      {15, L"x", TDateTime(45008.0), L"x", std::nan("")},
      {16, L"x", L"not a date"},
      // Amounts at half a unit of the fourth decimal and just under half a cent, of both signs;
      // days given with a time, before 1899-12-30 too, and a moment a hair before midnight.
      {18, L"yarım", TDateTime(45010.99999999), L"kuruş", 0.03125, true, 12.34499, TDateTime(45010.99999999)},
      {19, L"eksi", TDateTime(-1.25), L"kuruş", -0.03125, false, -2.67499, TDateTime(-1.25)},
      {20, L"büyük", TDateTime(2958465.75), L"kuruş", 1.40625, true, 0.00495, TDateTime(2958465.75)},
      {21, L"küçük", TDateTime(45011.5), L"kuruş", -2.67499, true, 0.00005, TDateTime(45011.5)},
      // The float's doubles of every kind, and days around the epoch.
      {22, L"x", TDateTime(-0.0), L"x", 1.0, true, std::nan(""), TDateTime(45010.0)},
      {22, L"x", TDateTime(-1.0), L"x", 1.0, true, -0.0},
      {22, L"x", TDateTime(-1.5), L"x", 1.0, true, std::numeric_limits<double>::infinity()},
      {22, L"x", TDateTime(45010.0), L"x", 1.0, true, 12.34},
      {22, L"x", TDateTime(45010.0), L"x", 1.0, true, std::numeric_limits<double>::denorm_min()},
      {17, L"last", TDateTime(45009.0), L"son", 99.99, true, 4.5, TDateTime(45009.75)},
  };
}

// How a fill gives the records: AppendRecord of the list of variants; AppendRecord of a braced list
// whose texts are the program's Strings, read in place; Append, each field's SetAsVariant and Post
// (AppendRecord's long way); Append, each value by the setter of its type and Post (a program's
// way), with the writes' shortcuts and through the buffer a validating field's write takes (every
// field given a handler that does nothing).
enum TRoad { rdVariants, rdStrings, rdLong, rdSetters, rdSettersBuffered };

// V written into F by the setter of its type.
void SetTyped(TField* F, const Variant& V) {
  switch (V.Type()) {
    case varNull: F->Clear(); break;
    case varInteger: F->SetAsInteger(V.AsInteger()); break;
    case varInt64: F->SetAsLargeInt(V.AsInt64()); break;
    case varUString: F->SetAsString(V.AsString()); break;
    case varDouble: F->SetAsFloat(V.AsDouble()); break;
    case varDate: F->SetAsDateTime(V.AsDateTime()); break;
    case varCurrency: F->SetAsCurrency(V.AsCurrency()); break;
    case varBoolean: F->SetAsBoolean(V.AsBoolean()); break;
    default: F->SetAsVariant(V); break;
  }
}

// The messages, rows and log of a fill of the records by the road, a refused record cancelled; and
// the pool's bytes the records took.
String Fill(TSetting Setting, TRoad Road, bool Disabled, Int64& Bytes) {
  TSide S;
  Build(S, Setting);
  TMemTableKv& T = S.T;
  // (A memo's text goes through its blob's stream then, and its record is not made whole in the
  // least block: the memo is left to its own write.)
  if (Road == rdSettersBuffered)
    for (TField* F : *T.GetFields())
      if (!F->GetOnValidate() && F->GetDataType() != ftWideMemo) F->SetOnValidate([](TField*) {});
  const Int64 Before = MemTablePoolBytesInUseKv();
  if (Disabled) T.DisableControls();
  String Out;
  for (const std::vector<Variant>& R : Records()) {
    Out += ShortcutTry([&] {
             switch (Road) {
               case rdVariants: T.AppendRecord(R); break;
               case rdStrings: {
                 std::vector<String> Texts(R.size());
                 const Variant Gap;
                 // The list's I-th value: a text as its String, past the record's end a gap.
                 auto A = [&](size_t I) {
                   if (I >= R.size()) return TVarArg(Gap);
                   if (R[I].Type() != varUString) return TVarArg(R[I]);
                   Texts[I] = R[I].AsString();
                   return TVarArg(Texts[I]);
                 };
                 ASSERT_LE(R.size(), 8u);
                 T.AppendRecord({A(0), A(1), A(2), A(3), A(4), A(5), A(6), A(7)});
                 break;
               }
               case rdLong:
                 T.Append();
                 for (size_t I = 0; I < R.size() && Integer(I) < T.GetFields()->GetCount(); ++I)
                   if (!R[I].IsEmpty()) T.GetFields()->GetField(Integer(I))->SetAsVariant(R[I]);
                 T.Post();
                 break;
               case rdSetters: case rdSettersBuffered:
                 T.Append();
                 for (size_t I = 0; I < R.size() && Integer(I) < T.GetFields()->GetCount(); ++I)
                   if (!R[I].IsEmpty()) SetTyped(T.GetFields()->GetField(Integer(I)), R[I]);
                 T.Post();
                 break;
             }
           }) +
           L" [" + IntToStr(Integer(T.GetState())) + L" " + IntToStr(T.GetRecNo()) + L"]";
    // What the window shows once the record is in (or the last one, after a refusal).
    if (T.GetState() != dsBrowse) T.Cancel();
    Out += Current(T) + L"\n";
  }
  Bytes = MemTablePoolBytesInUseKv() - Before;
  if (Disabled) T.EnableControls();
  for (const String& L : S.Log) Out += L + L"\n";
  return Out + Rows(T);
}

}  // namespace directappend

// AppendRecord, which stores a plain table's values straight into a new record, stores, refuses,
// tells and leaves each record as Append, the fields' writes and Post do, with the same messages
// and the same bytes, in a table with nothing else and in one with each thing that leaves it to
// that way.
TEST(MemTableDirectAppend, EveryRecordIsStoredRefusedAndToldAsTheLongWayDoes) {
  using namespace directappend;
  const struct {
    TSetting Setting;
    const char* Name;
  } Cases[] = {{dsPlain, "plain"},           {dsControlsEnabled, "controls enabled"},
               {dsWatched, "a data link"},   {dsWatchedDisabled, "a data link, controls disabled"},
               {dsFiltered, "a filter"},
               {dsIndexed, "an index"},      {dsSorted, "a sort order"},
               {dsCalculated, "calculated"}, {dsLookup, "lookup"},
               {dsCached, "cached updates"}, {dsEvents, "events"},
               {dsFieldEvents, "field events"}, {dsRequired, "a required field"},
               {dsDefault, "a default"},     {dsReadOnlyField, "a read-only field"},
               {dsRange, "a range"},         {dsReadOnly, "read-only"},
               {dsTextsSwapped, "texts in another order"}, {dsFloatRange, "a float's range"}};
  for (const auto& C : Cases) {
    const bool Disabled = C.Setting != dsControlsEnabled && C.Setting != dsWatched;
    Int64 DirectBytes = 0, StringsBytes = 0, LongBytes = 0;
    const String Direct = Fill(C.Setting, rdVariants, Disabled, DirectBytes);
    const String Strings = Fill(C.Setting, rdStrings, Disabled, StringsBytes);
    const String Long = Fill(C.Setting, rdLong, Disabled, LongBytes);
    EXPECT_EQ(Direct, Long) << C.Name;
    EXPECT_EQ(Strings, Long) << C.Name;
    EXPECT_EQ(DirectBytes, LongBytes) << C.Name;
    EXPECT_EQ(StringsBytes, LongBytes) << C.Name;
  }
}

// Append, the setters and Post store, refuse, tell and leave each record as they do through the
// buffer a validating field's write takes, with the same messages and the same bytes, in a table
// with nothing else and in one with each thing a program may add.
TEST(MemTableLongRoad, EveryRecordIsStoredRefusedAndToldAsThroughTheBuffer) {
  using namespace directappend;
  const TSetting Settings[] = {dsPlain, dsControlsEnabled, dsWatched, dsWatchedDisabled, dsFiltered, dsIndexed,
                               dsSorted, dsCalculated, dsLookup, dsCached, dsEvents, dsFieldEvents, dsRequired,
                               dsDefault, dsReadOnlyField, dsRange, dsReadOnly, dsTextsSwapped, dsFloatRange};
  for (TSetting Setting : Settings) {
    const bool Disabled = Setting != dsControlsEnabled && Setting != dsWatched;
    Int64 Bytes = 0, BufferedBytes = 0;
    const String Setters = Fill(Setting, rdSetters, Disabled, Bytes);
    const String Buffered = Fill(Setting, rdSettersBuffered, Disabled, BufferedBytes);
    EXPECT_EQ(Setters, Buffered) << Integer(Setting);
    EXPECT_EQ(Bytes, BufferedBytes) << Integer(Setting);
  }
}
