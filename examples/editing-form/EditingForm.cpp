// The editing form of docs/editing-form-guide.md: the family's editors on one in-memory table,
// on a form of the program's own. The guide's code is taken from the parts of this file between
// "// [name]" and "// [/name]".
//
//   editing_form.exe                   the form, to try by hand
//   editing_form.exe --report FOLDER   does what the guide's sections do (assigns values, opens the
//                                      popups and dialogs from code, walks an index, formats the
//                                      amount) and writes what the program then sees to
//                                      FOLDER\editing-form.txt (UTF-8, "key=value" lines), then ends
//   editing_form.exe --new-form        makes its form with a bare new and shows it: the mistake
//                                      the guide warns about, which ends the program with a message
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// What the report found.
using TReport = std::map<String, String>;

// ---- The table --------------------------------------------------------------------------------

// [table]
// A few orders: a number, a customer, an amount of money, a day, whether it is paid, a photo and
// notes in the Rich Text Format.
TMemTableKv* MakeOrders(TComponent* Owner) {
  TMemTableKv* Table = new TMemTableKv(Owner);
  Table->GetFieldDefs()->Add(L"ID", ftInteger);
  Table->GetFieldDefs()->Add(L"Customer", ftWideString, 40);
  Table->GetFieldDefs()->Add(L"Amount", ftCurrency);
  Table->GetFieldDefs()->Add(L"Day", ftDate);
  Table->GetFieldDefs()->Add(L"Paid", ftBoolean);
  Table->GetFieldDefs()->Add(L"Photo", ftGraphic);
  Table->GetFieldDefs()->Add(L"Notes", ftWideMemo);
  Table->CreateDataSet();
  const wchar_t* const Customers[] = {L"Şule Işık", L"Zeynep Öztürk", L"İpek Yıldız", L"Ilgaz Şahin",
                                      L"Çağla Demir", L"Ayşe Kaya"};
  for (Integer I = 0; I < 6; ++I)
    Table->AppendRecord({I + 1, Customers[I], 294.7 + I * 100, EncodeDate(2024, 3, 5 + I), I % 2 == 0});
  Table->First();
  return Table;
}
// [/table]

// ---- The form ---------------------------------------------------------------------------------

// [form]
// A form of the program's own, built in its constructor: made with TComponent::Create<T> or
// Application->CreateForm, never with a bare new.
class TfrmOrder : public TForm {
  DECLARE_CLASS(TfrmOrder, TForm)
 public:
  explicit TfrmOrder(TComponent* AOwner) : TForm(AOwner, 0) {
    SetCaption(L"Sipariş");
    SetClientWidth(480);
    SetClientHeight(330);
    Orders = MakeOrders(this);
    auto* Source = new TDataSource(this);
    Source->SetDataSet(Orders);
    Customer = Bind(new TDBEditKv(this), Source, L"Customer", L"Müşteri", 10);
    Amount = Bind(new TDBNumberEditKv(this), Source, L"Amount", L"Tutar", 40);
    Day = Bind(new TDBDateTimeEditKv(this), Source, L"Day", L"Gün", 70);
    Paid = new TDBCheckBoxKv(this);
    Paid->SetParent(this);
    Paid->SetBounds(120, 100, 200, 21);
    Paid->SetCaption(L"Ödendi");
    Paid->SetDataSource(Source);
    Paid->SetDataField(L"Paid");
    Photo = new TDBImageKv(this);
    Photo->SetParent(this);
    Photo->SetBounds(120, 130, 120, 90);
    Photo->SetDataSource(Source);
    Photo->SetDataField(L"Photo");
    // The family's rich edit is used as it is: its class takes the field like the others.
    Notes = new TCustomDBRichEditKv(this);
    Notes->SetParent(this);
    Notes->SetBounds(120, 230, 340, 90);
    Notes->SetDataSource(Source);
    Notes->SetDataField(L"Notes");
  }
  TMemTableKv* Orders = nullptr;
  TDBEditKv* Customer = nullptr;
  TDBNumberEditKv* Amount = nullptr;
  TDBDateTimeEditKv* Day = nullptr;
  TDBCheckBoxKv* Paid = nullptr;
  TDBImageKv* Photo = nullptr;
  TCustomDBRichEditKv* Notes = nullptr;

 private:
  // An editor under its caption, bound to FieldName. The caption measures itself while the form
  // has no window yet.
  template <class T>
  T* Bind(T* Edit, TDataSource* Source, const String& FieldName, const String& Caption, Integer Top) {
    auto* Label = new TLabel(this);
    Label->SetParent(this);
    Label->SetCaption(Caption);
    Label->SetBounds(10, Top + 3, 100, 17);
    Edit->SetParent(this);
    Edit->SetBounds(120, Top, 200, 21);
    Edit->SetDataSource(Source);
    Edit->SetDataField(FieldName);
    return Edit;
  }
};
// [/form]

// ---- Values written from code -------------------------------------------------------------------

// [posting]
void RenameCustomer(TfrmOrder* Form, const String& Name) {
  // The field takes the text at once and the table stays in edit state: the post is the program's.
  Form->Customer->SetText(Name);
  Form->Orders->Post();
}
// [/posting]

void CheckPosting(TfrmOrder* Form, TReport& Report) {
  TField* Customer = Form->Orders->FieldByName(L"Customer");
  Form->Customer->SetText(L"Şule Işık Kaya");
  Report[L"text.field"] = Customer->GetAsString();
  Report[L"text.state"] = Form->Orders->GetState() == dsEdit ? L"edit" : L"not edit";
  Form->Orders->Post();
  Report[L"text.posted"] = Form->Orders->GetState() == dsBrowse ? L"browse" : L"not browse";
  Form->Paid->SetChecked(false);
  Report[L"checked.field"] = Form->Orders->FieldByName(L"Paid")->GetAsBoolean() ? L"true" : L"false";
  Report[L"checked.state"] = Form->Orders->GetState() == dsEdit ? L"edit" : L"not edit";
  Form->Orders->Cancel();
  RenameCustomer(Form, L"Şule Işık");
  Report[L"renamed"] = Customer->GetAsString() + (Form->Orders->GetState() == dsBrowse ? L" browse" : L"");
}

// [refused]
// A text that is no value of its field raises, quoting the text and naming the field, and changes
// neither the edit nor the field.
String TrySetDay(TfrmOrder* Form, const String& Text) {
  try {
    Form->Day->SetText(Text);
    return L"taken";
  } catch (const Exception& E) {
    return E.Message();  // Invalid datetime: "yarın" for the field 'Day'
  }
}
// [/refused]

// The field's day and what the day edit shows, as "field / edit".
String DayAndEdit(TfrmOrder* Form) {
  return Form->Orders->FieldByName(L"Day")->GetDisplayText() + L" / " + Form->Day->GetText();
}

void CheckRefusedTexts(TfrmOrder* Form, TReport& Report) {
  Form->Orders->First();
  Report[L"refused.day"] = TrySetDay(Form, L"yarın");
  Report[L"refused.day.program.clamp"] = TrySetDay(Form, L"31.02.2024");
  Report[L"refused.day.left"] = DayAndEdit(Form);
  Report[L"refused.day.state"] = Form->Orders->GetState() == dsEdit ? L"edit" : L"not edit";
  try {
    Form->Amount->SetText(L"12abc");
    Report[L"refused.amount"] = L"taken";
  } catch (const Exception& E) {
    Report[L"refused.amount"] = E.Message();
  }
  Report[L"refused.amount.left"] = Form->Orders->FieldByName(L"Amount")->GetDisplayText();
  Report[L"null.day"] = TrySetDay(Form, L"");
  Report[L"null.day"] += Form->Orders->FieldByName(L"Day")->IsNull() ? L", Null" : L", a day";
  Form->Orders->Cancel();
  // Typed into the edit and left: the day is completed and clamped, and the edit shows the field.
  Form->Day->SetFocus();
  Application->ProcessMessages();
  Form->Day->SelectAll();
  for (Char C : String(L"31022024")) PostMessageW(Form->Day->GetHandle(), WM_CHAR, WPARAM(C), 0);
  Application->ProcessMessages();
  Report[L"typed.day"] = DayAndEdit(Form);
  Form->Customer->SetFocus();
  Application->ProcessMessages();
  Report[L"typed.day.left"] = DayAndEdit(Form);
  Form->Orders->Cancel();
}

// ---- A code, a category and a unit: the masked edit and the combo edit ------------------------

// [masked-edit]
// A product's code: a capital letter, "-" and seven digits; ";1" keeps the "-" in the field.
TDBEditKv* AddCodeEdit(TForm* Form, TDataSource* Products) {
  auto* Code = new TDBEditKv(Form);
  Code->SetParent(Form);
  Code->SetBounds(340, 10, 120, 21);
  Code->SetDataSource(Products);
  Code->SetDataField(L"Code");
  Code->SetEditMask(L">L-0000000;1;_");
  return Code;
}
// [/masked-edit]

// [combo-edit]
// The category, one of a fixed list: a text that is no item is refused.
TDBComboBoxKv* AddCategoryList(TForm* Form, TDataSource* Products) {
  auto* Category = new TDBComboBoxKv(Form);
  Category->SetParent(Form);
  Category->SetBounds(340, 40, 120, 21);
  for (const wchar_t* Item : {L"Gıda", L"İçecek", L"Temizlik"}) Category->GetItems()->Add(Item);
  Category->SetLimitTextToListValues(true);
  Category->SetDataSource(Products);
  Category->SetDataField(L"Category");
  return Category;
}

// The unit, chosen by its name and stored as its key: the field holds 1, 2 or 3.
TDBComboBoxKv* AddUnitChoice(TForm* Form, TDataSource* Products) {
  auto* Unit = new TDBComboBoxKv(Form);
  Unit->SetParent(Form);
  Unit->SetBounds(340, 70, 120, 21);
  for (const wchar_t* Item : {L"Adet", L"Kilogram", L"Litre"}) Unit->GetItems()->Add(Item);
  for (const wchar_t* Key : {L"1", L"2", L"3"}) Unit->GetKeyItems()->Add(Key);
  Unit->SetDataSource(Products);
  Unit->SetDataField(L"Unit");
  return Unit;
}
// [/combo-edit]

// A text from code into an editor: "taken", or the error's message.
String TrySetText(TCustomDBEditKv* Edit, const String& Text) {
  try {
    Edit->SetText(Text);
    return L"taken";
  } catch (const Exception& E) {
    return E.Message();
  }
}

void CheckCodeAndLists(TfrmOrder* Form, TReport& Report) {
  auto* Products = new TMemTableKv(Form);
  Products->GetFieldDefs()->Add(L"Code", ftWideString, 9);
  Products->GetFieldDefs()->Add(L"Category", ftWideString, 20);
  Products->GetFieldDefs()->Add(L"Unit", ftInteger);
  Products->CreateDataSet();
  Products->AppendRecord({L"P-0000001", L"Gıda", 1});
  auto* Source = new TDataSource(Form);
  Source->SetDataSet(Products);
  TDBEditKv* Code = AddCodeEdit(Form, Source);
  TDBComboBoxKv* Category = AddCategoryList(Form, Source);
  TDBComboBoxKv* Unit = AddUnitChoice(Form, Source);
  // "taken" and the field's value after it, or the error's message.
  auto Set = [Products](TCustomDBEditKv* Edit, const String& Text, const wchar_t* Name) {
    const String Said = TrySetText(Edit, Text);
    return Said == L"taken" ? Said + L" " + Products->FieldByName(Name)->GetAsString() : Said;
  };
  auto Field = [Products](const wchar_t* Name) { return Products->FieldByName(Name)->GetAsString(); };
  Report[L"code.taken"] = Set(Code, L"k-1234567", L"Code");
  Report[L"code.refused"] = Set(Code, L"k1234567", L"Code");
  Report[L"code.refused.left"] = Field(L"Code") + L" / " + Code->GetText();
  Report[L"code.short"] = Set(Code, L"12", L"Code");
  Report[L"category.taken"] = Set(Category, L"İçecek", L"Category");
  Report[L"category.refused"] = Set(Category, L"Yok Böyle", L"Category");
  Report[L"category.refused.left"] = Field(L"Category") + L" / " + Category->GetText();
  Report[L"unit.taken"] = Set(Unit, L"Kilogram", L"Unit");
  Report[L"unit.refused"] = Set(Unit, L"Ton", L"Unit");
  Products->Post();
  Products->Edit();
  Products->FieldByName(L"Unit")->SetAsInteger(3);
  Report[L"unit.shown"] = Unit->GetText();
  Products->Cancel();
}

// ---- Popups and dialogs opened from code --------------------------------------------------------

// [popups]
void DropTheCalendar(TfrmOrder* Form) {
  // The date-time edit's calendar and the number edit's calculator drop down under the edit;
  // GetDroppedDown answers true until they close (CloseUp, or the user's pick).
  Form->Day->DropDown();
}

void DropTheCalculator(TfrmOrder* Form) { Form->Amount->DropDown(); }

void EditCustomerInTheTextWindow(TfrmOrder* Form) {
  // An ellipsis button's click shows the shared text window modally (the default action).
  TEditButtonKv* Button = Form->Customer->GetEditButton();
  Button->SetStyle(ebsEllipsisKv);
  Button->SetVisible(true);
  Form->Customer->EditButtonClick(Form->Customer->GetEditButtonControlByEditButton(Button));
}

void EditThePhoto(TfrmOrder* Form) {
  // The image's ellipsis button opens the picture dialog (PictureEditDialogProc).
  Form->Photo->GetEditButton()->SetStyle(ebsEllipsisKv);
  Form->Photo->GetEditButton()->SetVisible(true);
  Form->Photo->EditButtonClick(Form->Photo->GetEditButtonControl());
}

void EditTheNotes(TfrmOrder* Form) {
  // The rich text window, modally; OK takes the edited text back into the field.
  Form->Notes->EditInRichEditWindow();
}
// [/popups]

// The class of the next modal form shown, which is closed with Cancel, into Report[Key].
struct TModalAnswer {
  static inline TReport* Report = nullptr;
  static inline String Key;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR Timer, DWORD) {
    for (Integer I = 0; I < Screen->GetFormCount(); ++I) {
      TCustomForm* Form = Screen->GetForms(I);
      if (!Form->GetFormState().Contains(fsModal) || !Form->GetVisible()) continue;
      (*Report)[Key] = Form->ClassName();
      Form->SetModalResult(mrCancel);
      KillTimer(nullptr, Timer);
      return;
    }
  }
  TModalAnswer(TReport& AReport, const String& AKey) {
    Report = &AReport;
    Key = AKey;
    (*Report)[Key] = L"none shown";
    Timer = SetTimer(nullptr, 0, 50, &Tick);
  }
  ~TModalAnswer() { KillTimer(nullptr, Timer); }
  UINT_PTR Timer;
};

void CheckPopups(TfrmOrder* Form, TReport& Report) {
  DropTheCalendar(Form);
  Application->ProcessMessages();
  TWinControl* Calendar = Form->Day->GetDropDownCalendar();
  Report[L"calendar"] = Calendar && Calendar->GetVisible() ? Calendar->ClassName() : String(L"none shown");
  Report[L"calendar.dropped"] = Form->Day->GetDroppedDown() ? L"yes" : L"no";
  Form->Day->CloseUp(false);
  Report[L"calendar.closed"] = Form->Day->GetDroppedDown() ? L"no" : L"yes";
  DropTheCalculator(Form);
  Application->ProcessMessages();
  Report[L"calculator.dropped"] = Form->Amount->GetDroppedDown() ? L"yes" : L"no";
  Form->Amount->CloseUp(false);
  {
    TModalAnswer Answer(Report, L"text.window");
    EditCustomerInTheTextWindow(Form);
  }
  {
    TModalAnswer Answer(Report, L"picture.dialog");
    EditThePhoto(Form);
  }
  {
    TModalAnswer Answer(Report, L"rich.window");
    EditTheNotes(Form);
  }
}

// ---- An index on a field ------------------------------------------------------------------------

// [index]
// The customers in the order of an index on the field (the user's collation for texts), each with
// its record's ID. The index lives in the table's storage and follows every later post.
String CustomersByName(TMemTableKv* Table) {
  TRecordsListKv* Records = Table->GetMemTableData()->GetRecordsList();
  TMTIndexKv* ByName = Records->GetIndexes()->Add();
  ByName->SetFields(L"Customer");
  ByName->SetActive(true);
  const Integer Id = Table->GetMemTableData()->GetDataStruct()->FieldIndex(L"ID");
  String Order;
  for (Integer I = 0; I < ByName->GetCount(); ++I) {
    TIndexItemKv* Item = ByName->GetItems(I);  // its key, and its record's position in the list
    TMemoryRecordKv* Record = Records->GetRec(Item->RecIndex);
    Order += (I ? L" | " : L"") + VarToStr(Item->Value) + L" " + VarToStr(Record->GetDataValue(Id, dvvValueKv));
  }
  delete ByName;  // an index no longer needed costs its upkeep on every post
  return Order;
}
// [/index]

// ---- Money --------------------------------------------------------------------------------------

// [currency]
void ShowAmountsAsMoney(TfrmOrder* Form) {
  // The field's text: the locale's currency format ("294,70 ₺" under a Turkish user).
  static_cast<TFloatField*>(Form->Orders->FieldByName(L"Amount"))->SetCurrency(true);
  // The number edit formats by its own settings: the locale's currency, or a format of its own.
  Form->Amount->SetCurrency(true);
}
// [/currency]

void CheckCurrency(TfrmOrder* Form, TReport& Report) {
  TField* Amount = Form->Orders->FieldByName(L"Amount");
  Form->Orders->First();
  Report[L"amount.class"] = Amount->ClassName();
  Report[L"amount.field"] = Amount->GetDisplayText();
  Report[L"amount.edit"] = Form->Amount->GetDisplayText();
  ShowAmountsAsMoney(Form);
  Report[L"amount.field.money"] = Amount->GetDisplayText();
  Report[L"amount.edit.money"] = Form->Amount->GetDisplayText();
  Form->Amount->SetDisplayFormat(L"#,##0.00");
  Report[L"amount.edit.format"] = Form->Amount->GetDisplayText();
  static_cast<TFloatField*>(Amount)->SetDisplayFormat(L"#,##0.00");
  Report[L"amount.field.format"] = Amount->GetDisplayText();
  // The table makes its fields afresh when it opens again.
  Form->Orders->Close();
  Form->Orders->Open();
  Report[L"amount.field.reopened"] = Form->Orders->FieldByName(L"Amount")->GetDisplayText();
}

// [decimals]
// A till's payments, kept to the cent: a BCD field of two decimals (12 digits in all). An amount
// with more decimals is kept as a till rounds it: half a cent away from zero.
TMemTableKv* MakePayments(TComponent* Owner, TFieldType Type = ftBCD) {
  TMemTableKv* Payments = new TMemTableKv(Owner);
  TFieldDef* Paid = Payments->GetFieldDefs()->AddFieldDef();
  Paid->SetName(L"Paid");
  Paid->SetDataType(Type);
  Paid->SetPrecision(12);
  Paid->SetSize(2);
  Payments->CreateDataSet();
  return Payments;
}
// [/decimals]

// What the field keeps of each amount: given as a currency, as the user's text, and in an FMT BCD
// field of two decimals.
void CheckDecimals(TfrmOrder* Form, TReport& Report) {
  const wchar_t* Amounts[] = {L"12.345", L"0.005", L"0.015", L"-2.675", L"7.125"};
  auto Kept = [&](TFieldType Type, bool AsText) {
    TMemTableKv* Payments = MakePayments(Form, Type);
    TField* Paid = Payments->FieldByName(L"Paid");
    String Said;
    for (const wchar_t* Amount : Amounts) {
      const Currency Given = StrToCurr(Amount, TFormatSettings::Invariant());
      Payments->Append();
      if (AsText)
        Paid->SetAsString(FloatToStr(Given.ToExtended()));  // "12,345" under a Turkish user
      else
        Paid->SetAsCurrency(Given);
      Said += (Said.empty() ? L"" : L" ") + Paid->GetAsString();
      Payments->Cancel();
    }
    return Said;
  };
  Report[L"decimals"] = Kept(ftBCD, false);
  Report[L"decimals.text"] = Kept(ftBCD, true);
  Report[L"decimals.fmtbcd"] = Kept(ftFMTBcd, false);
}

// ---- Saving and loading ---------------------------------------------------------------------------

// [save-load]
// The table in a file, and in a new table again: the load leaves a table that was closed closed,
// so Open follows.
TMemTableKv* SaveAndLoad(TMemTableKv* Orders, const String& FileName, TComponent* Owner) {
  Orders->SaveToFile(FileName);
  TMemTableKv* Copy = new TMemTableKv(Owner);
  Copy->LoadFromFile(FileName);
  Copy->Open();
  return Copy;
}
// [/save-load]

// ---- Cached updates --------------------------------------------------------------------------------

// [cached-updates]
// The program's copy of another dataset (here a table whose unique index refuses a code twice),
// changed in memory until the program applies the changes.
TMemTableKv* MakeCachedCopy(TDataSet* Stock, TComponent* Owner) {
  auto* Driver = new TDataDriverKv(Owner);
  Driver->SetProviderDataSet(Stock);
  Driver->SetKeyFields(L"Code");
  auto* Copy = new TMemTableKv(Owner);
  Copy->SetDataDriver(Driver);
  Copy->SetFetchAllOnOpen(true);
  Copy->Open();
  Copy->SetCachedUpdates(true);
  return Copy;
}

// Applies what is pending: how many records the stock took, or the message of the one it refused
// (the records before it are applied and no longer pending; it and those after it stay pending).
String ApplyPending(TMemTableKv* Copy) {
  try {
    return IntToStr(Copy->ApplyUpdates(-1)) + L" applied";
  } catch (const EDatabaseError& E) {
    return E.Message();
  }
}
// [/cached-updates]

// The codes and names of a dataset's records (the stock's by code: it places a record it takes
// where its cursor stands), and for the copy how many are pending.
String CodesOf(TDataSet* Table, bool Pending) {
  std::vector<String> Records;
  Integer Waiting = 0;
  for (Table->First(); !Table->Eof(); Table->Next()) {
    Records.push_back(Table->FieldByName(L"Code")->GetAsString() + L" " + Table->FieldByName(L"Name")->GetAsString());
    if (Table->UpdateStatus() != usUnmodified) ++Waiting;
  }
  if (!Pending) std::sort(Records.begin(), Records.end());
  String S;
  for (const String& R : Records) S += (S.empty() ? L"" : L" | ") + R;
  return Pending ? S + L"; " + IntToStr(Waiting) + L" pending" : S;
}

void CheckCachedUpdates(TfrmOrder* Form, TReport& Report) {
  auto* Stock = new TMemTableKv(Form);
  Stock->GetFieldDefs()->Add(L"Code", ftWideString, 10);
  Stock->GetFieldDefs()->Add(L"Name", ftWideString, 30);
  Stock->GetIndexDefs()->Add(L"ByCode", L"Code", {ixUnique});
  Stock->CreateDataSet();
  Stock->AppendRecord({L"P-1", L"Ilgaz Balı"});
  Stock->AppendRecord({L"P-2", L"Çay"});
  TMemTableKv* Copy = MakeCachedCopy(Stock, Form);
  Copy->Edit();
  Copy->FieldByName(L"Name")->SetAsString(L"Ilgaz Çiçek Balı");
  Copy->Post();
  Copy->AppendRecord({L"P-3", L"Kahve"});
  Copy->AppendRecord({L"P-2", L"Şeker"});  // a code the stock has
  Copy->AppendRecord({L"P-4", L"Tuz"});
  Report[L"cached.apply"] = StringReplace(ApplyPending(Copy), L"\r\n", L"", {rfReplaceAll});
  Report[L"cached.stock"] = CodesOf(Stock, false);
  Report[L"cached.copy"] = CodesOf(Copy, true);
  Copy->Locate(L"Name", L"Şeker", {});
  Copy->Edit();
  Copy->FieldByName(L"Code")->SetAsString(L"P-5");
  Copy->Post();
  Report[L"cached.again"] = ApplyPending(Copy);
  Report[L"cached.stock.after"] = CodesOf(Stock, false);
}

// ---- Fields of the program's own: calculated, lookup; master and detail ---------------------------

// [lines]
// An order's lines. The program makes the fields from the definitions before the table opens:
// once a table has a field of the program's own, it makes none of its own when it opens.
TMemTableKv* MakeLines(TComponent* Owner) {
  TMemTableKv* Lines = new TMemTableKv(Owner);
  Lines->GetFieldDefs()->Add(L"OrderID", ftInteger);
  Lines->GetFieldDefs()->Add(L"ProductID", ftInteger);
  Lines->GetFieldDefs()->Add(L"Quantity", ftInteger);
  Lines->GetFieldDefs()->Add(L"Price", ftCurrency);
  for (Integer I = 0; I < Lines->GetFieldDefs()->GetCount(); ++I) Lines->GetFieldDefs()->GetItem(I)->CreateField(Lines);
  return Lines;
}
// [/lines]

// [calculated]
// A field computed for each record from the others: OnCalcFields writes it when a record's value
// is first read, and again after a field of it changes.
void AddLineTotal(TMemTableKv* Lines) {
  auto* Total = new TCurrencyField(Lines);
  Total->SetFieldName(L"Total");
  Total->SetFieldKind(fkCalculated);
  Total->SetDataSet(Lines);
  Lines->SetOnCalcFields([](TDataSet* Line) {
    Line->FieldByName(L"Total")->SetAsCurrency(Line->FieldByName(L"Price")->GetAsCurrency() *
                                               Line->FieldByName(L"Quantity")->GetAsInteger());
  });
}
// [/calculated]

// [lookup]
// A field that shows another table's value for a key of this one: the name of the line's product.
void AddProductName(TMemTableKv* Lines, TMemTableKv* Products) {
  auto* Product = new TWideStringField(Lines);
  Product->SetFieldName(L"Product");
  Product->SetSize(40);
  Product->SetFieldKind(fkLookup);
  Product->SetKeyFields(L"ProductID");     // this table's key
  Product->SetLookupDataSet(Products);     // the other table,
  Product->SetLookupKeyFields(L"ID");      // its key
  Product->SetLookupResultField(L"Name");  // and the value shown
  Product->SetDataSet(Lines);
}
// [/lookup]

// [master-detail]
// The lines of the order that Orders (a data source of the orders) is on; they follow it as it
// moves, and a new line takes the order's ID.
void FollowTheOrder(TMemTableKv* Lines, TDataSource* Orders) {
  Lines->SetMasterSource(Orders);
  Lines->SetMasterFields(L"ID");
  Lines->SetDetailFields(L"OrderID");
}
// [/master-detail]

// [master-delete]
// Deleting an order deletes its lines first (the lines shown are the order's own). Without it the
// lines stay, naming an order that is gone.
void DeleteLinesWithTheOrder(TMemTableKv* Orders, TMemTableKv* Lines) {
  Orders->SetBeforeDelete([Lines](TDataSet*) {
    while (!Lines->IsEmpty()) Lines->Delete();
  });
}

// Or an order with lines is not deleted: the error reaches the caller, nothing is deleted.
void RefuseToDeleteAnOrderWithLines(TMemTableKv* Orders, TMemTableKv* Lines) {
  Orders->SetBeforeDelete([Lines](TDataSet*) {
    if (!Lines->IsEmpty()) throw EDatabaseError(L"Siparişin satırları var: önce satırları silin");
  });
}
// [/master-delete]

// [fast-fill]
// Many records appended at once: the controls spared a repaint per record. The calculated field's
// handler runs for none of them until their totals are read.
void AppendManyLines(TMemTableKv* Lines, Integer Count) {
  Lines->DisableControls();
  for (Integer I = 1; I <= Count; ++I) Lines->AppendRecord({1000 + I, 1 + I % 2, 1 + I % 5, 7.25});
  Lines->EnableControls();
}
// [/fast-fill]

// The orders and lines of a master and its detail, each order with its lines counted.
String OrdersAndLines(TMemTableKv* Orders, TMemTableKv* AllLines) {
  String Shown = IntToStr(Orders->GetRecordCount()) + L" orders;";
  std::map<Integer, Integer> PerOrder;
  for (AllLines->First(); !AllLines->Eof(); AllLines->Next()) ++PerOrder[AllLines->FieldByName(L"OrderID")->GetAsInteger()];
  for (const auto& [Order, Count] : PerOrder) Shown += L" order " + IntToStr(Order) + L": " + IntToStr(Count);
  return Shown;
}

void CheckMasterDelete(TfrmOrder* Form, TReport& Report) {
  for (const wchar_t* Way : {L"plain", L"refused", L"cascade"}) {
    TMemTableKv* Orders = MakeOrders(Form);
    TMemTableKv* Lines = MakeLines(Form);
    Lines->CreateDataSet();
    Lines->AppendRecord({1, 1, 2, 7.25});
    Lines->AppendRecord({1, 2, 1, 12.5});
    Lines->AppendRecord({2, 2, 3, 12.5});
    auto* Source = new TDataSource(Form);
    Source->SetDataSet(Orders);
    FollowTheOrder(Lines, Source);
    if (String(Way) == L"refused") RefuseToDeleteAnOrderWithLines(Orders, Lines);
    if (String(Way) == L"cascade") DeleteLinesWithTheOrder(Orders, Lines);
    String Said;
    Orders->First();
    try {
      Orders->Delete();
    } catch (const Exception& E) {
      Said = E.Message() + L"; ";
    }
    Lines->SetMasterSource(nullptr);
    Report[String(L"delete.") + Way] = Said + OrdersAndLines(Orders, Lines);
  }
}

// The calculated field's handler's runs while 1,000 lines are appended, and while every line's total
// is read, twice.
void CheckFastFill(TfrmOrder* Form, TReport& Report) {
  TMemTableKv* Lines = MakeLines(Form);
  AddLineTotal(Lines);
  Integer Runs = 0;
  const TDataSetNotifyEvent Total = Lines->GetOnCalcFields();
  Lines->SetOnCalcFields([&Runs, Total](TDataSet* Line) {
    ++Runs;
    Total(Line);
  });
  Lines->CreateDataSet();
  Runs = 0;
  AppendManyLines(Lines, 1000);
  Report[L"calc.runs.fill"] = IntToStr(Runs);
  Runs = 0;
  String Last;
  for (Integer Pass = 0; Pass < 2; ++Pass)
    for (Lines->First(); !Lines->Eof(); Lines->Next()) Last = Lines->FieldByName(L"Total")->GetDisplayText();
  Report[L"calc.runs.read"] = IntToStr(Runs);
  Report[L"calc.last"] = Last;
  Lines->SetOnCalcFields(nullptr);
}

// The lines shown now: product, quantity, price and total each.
String LinesShown(TMemTableKv* Lines) {
  String Shown;
  for (Lines->First(); !Lines->Eof(); Lines->Next())
    Shown += (Shown.empty() ? L"" : L" | ") + Lines->FieldByName(L"Product")->GetDisplayText() + L" " +
             Lines->FieldByName(L"Quantity")->GetDisplayText() + L" × " +
             Lines->FieldByName(L"Price")->GetDisplayText() + L" = " + Lines->FieldByName(L"Total")->GetDisplayText();
  return Shown;
}

void CheckLines(TfrmOrder* Form, const String& Folder, TReport& Report) {
  auto* Products = new TMemTableKv(Form);
  Products->GetFieldDefs()->Add(L"ID", ftInteger);
  Products->GetFieldDefs()->Add(L"Name", ftWideString, 40);
  Products->CreateDataSet();
  Products->AppendRecord({1, L"Ilgaz Balı"});
  Products->AppendRecord({2, L"Çay"});
  TMemTableKv* Lines = MakeLines(Form);
  AddLineTotal(Lines);
  AddProductName(Lines, Products);
  Lines->CreateDataSet();
  Lines->AppendRecord({1, 1, 2, 7.25});
  Lines->AppendRecord({1, 2, 1, 12.5});
  Lines->AppendRecord({2, 2, 3, 12.5});
  String Names;
  for (Integer I = 0; I < Lines->GetFields()->GetCount(); ++I)
    Names += (I ? L" " : L"") + Lines->GetFields()->GetField(I)->GetFieldName();
  Report[L"lines.fields"] = Names;
  Report[L"lines.all"] = LinesShown(Lines);
  Lines->First();
  Report[L"amount.persistent"] = Lines->FieldByName(L"Price")->GetDisplayText();
  auto* Orders = new TDataSource(Form);
  Orders->SetDataSet(Form->Orders);
  Form->Orders->First();
  FollowTheOrder(Lines, Orders);
  Report[L"lines.order.1"] = LinesShown(Lines);
  Form->Orders->Next();
  Report[L"lines.order.2"] = LinesShown(Lines);
  Lines->Append();
  Report[L"lines.new.order"] = Lines->FieldByName(L"OrderID")->GetDisplayText();
  Lines->FieldByName(L"ProductID")->SetAsInteger(1);
  Lines->FieldByName(L"Quantity")->SetAsInteger(4);
  Lines->FieldByName(L"Price")->SetAsCurrency(7.25);
  Report[L"lines.new"] = Lines->FieldByName(L"Product")->GetDisplayText() + L" " +
                         Lines->FieldByName(L"Total")->GetDisplayText();
  Lines->Cancel();
  // The lines in a file: the file keeps the data fields, not the program's own, which a program
  // makes again on the loaded table: opened once for its definitions, closed, its fields made.
  const String LinesFile = IncludeTrailingPathDelimiter(Folder) + L"lines.kvt";
  TMemTableKv* Loaded = SaveAndLoad(Lines, LinesFile, Form);
  String LoadedNames;
  for (Integer I = 0; I < Loaded->GetFields()->GetCount(); ++I)
    LoadedNames += (I ? L" " : L"") + Loaded->GetFields()->GetField(I)->GetFieldName();
  Report[L"lines.loaded"] = LoadedNames + L", " + IntToStr(Loaded->GetRecordCount()) + L" records";
  auto* Again = new TMemTableKv(Form);
  Again->LoadFromFile(LinesFile);
  Report[L"lines.loaded.definitions"] = IntToStr(Again->GetFieldDefs()->GetCount());
  Again->Open();  // the definitions come with the first opening
  Again->Close();
  for (Integer I = 0; I < Again->GetFieldDefs()->GetCount(); ++I) Again->GetFieldDefs()->GetItem(I)->CreateField(Again);
  AddLineTotal(Again);
  Again->Open();
  Report[L"lines.loaded.total"] = Again->FieldByName(L"Total")->GetDisplayText();
  // A field of the program's own without the definitions' fields made first: the table makes no
  // field of its own, and has none to keep data in.
  auto* Bare = new TMemTableKv(Form);
  Bare->GetFieldDefs()->Add(L"Quantity", ftInteger);
  auto* Double = new TIntegerField(Bare);
  Double->SetFieldName(L"Double");
  Double->SetFieldKind(fkCalculated);
  Double->SetDataSet(Bare);
  try {
    Bare->CreateDataSet();
    Report[L"bare"] = L"opened, Quantity " + String(Bare->FindField(L"Quantity") ? L"found" : L"missing");
  } catch (const Exception& E) {
    Report[L"bare"] = E.ClassName() + L": " + E.Message();
  }
}

void CheckSaving(TfrmOrder* Form, const String& Folder, TReport& Report) {
  const String FileName = IncludeTrailingPathDelimiter(Folder) + L"orders.kvt";
  TMemTableKv* Copy = SaveAndLoad(Form->Orders, FileName, Form);
  Report[L"loaded"] = IntToStr(Copy->GetRecordCount()) + L" " + Copy->FieldByName(L"Customer")->GetAsString();
  auto* Closed = new TMemTableKv(Form);
  Closed->LoadFromFile(FileName);
  Report[L"loaded.active"] = Closed->GetActive() ? L"open" : L"closed";
}

// [file-check]
// The file holds no check of its content: a byte changed inside a value loads as another value.
// A program that must notice keeps a check of its own beside the file, here its CRC-32.
uLong FileCrc(const String& FileName) {
  TMemoryStream Bytes;
  Bytes.LoadFromFile(FileName);
  return crc32(0, static_cast<const Bytef*>(Bytes.GetMemory()), uInt(Bytes.GetSize()));
}

void SaveChecked(TMemTableKv* Table, const String& FileName) {
  Table->SaveToFile(FileName);
  TStringList Check;
  Check.Add(IntToHex(Int64(FileCrc(FileName)), 8));
  Check.SaveToFile(FileName + L".crc");
}

void LoadChecked(TMemTableKv* Table, const String& FileName) {
  TStringList Check;
  Check.LoadFromFile(FileName + L".crc");
  if (Check.GetCount() != 1 || Check.GetStrings(0) != IntToHex(Int64(FileCrc(FileName)), 8))
    throw Exception(L"The table's file has changed since it was saved");
  Table->LoadFromFile(FileName);
}
// [/file-check]

// Changes the first letter Z of the file (in whichever encoding the file keeps its texts) into X.
void ChangeAByte(const String& FileName) {
  TMemoryStream Bytes;
  Bytes.LoadFromFile(FileName);
  auto* Data = static_cast<Byte*>(Bytes.GetMemory());
  for (Int64 I = 0; I < Bytes.GetSize(); ++I)
    if (Data[I] == 'Z') {
      Data[I] = 'X';
      break;
    }
  Bytes.SaveToFile(FileName);
}

void CheckFileCheck(TfrmOrder* Form, const String& Folder, TReport& Report) {
  const String FileName = IncludeTrailingPathDelimiter(Folder) + L"orders-checked.kvt";
  SaveChecked(Form->Orders, FileName);
  auto* Checked = new TMemTableKv(Form);
  LoadChecked(Checked, FileName);
  Checked->Open();
  Checked->Locate(L"ID", 2, {});
  Report[L"file.checked"] = Checked->FieldByName(L"Customer")->GetAsString();
  ChangeAByte(FileName);
  auto* Plain = new TMemTableKv(Form);
  Plain->LoadFromFile(FileName);
  Plain->Open();
  Plain->Locate(L"ID", 2, {});
  Report[L"file.changed.loaded"] = Plain->FieldByName(L"Customer")->GetAsString();
  try {
    LoadChecked(new TMemTableKv(Form), FileName);
    Report[L"file.changed.checked"] = L"loaded";
  } catch (const Exception& E) {
    Report[L"file.changed.checked"] = E.Message();
  }
}

// ---- A data driver -------------------------------------------------------------------------------

// [driver-append]
// Orders read through a data driver from another dataset (here a table of the program; a query of
// a database the same way), a portion at a time as the rows are reached, unless the table's
// SetFetchAllOnOpen(true) reads them all when it opens. A post is applied to that dataset.
TMemTableKv* OpenThroughDriver(TDataSet* Provider, TComponent* Owner) {
  auto* Driver = new TDataDriverKv(Owner);
  Driver->SetProviderDataSet(Provider);
  auto* Orders = new TMemTableKv(Owner);
  Orders->SetDataDriver(Driver);
  Orders->Open();
  return Orders;
}

// Append raises while records are left to read: the last record is reached first, which reads them.
void AppendOrder(TMemTableKv* Orders, Integer Id, const String& Customer) {
  Orders->Last();
  Orders->Append();
  Orders->FieldByName(L"ID")->SetAsInteger(Id);
  Orders->FieldByName(L"Customer")->SetAsString(Customer);
  Orders->Post();
}
// [/driver-append]

void CheckDriver(TfrmOrder* Form, TReport& Report) {
  auto* Provider = new TMemTableKv(Form);
  Provider->GetFieldDefs()->Add(L"ID", ftInteger);
  Provider->GetFieldDefs()->Add(L"Customer", ftWideString, 40);
  Provider->CreateDataSet();
  for (Integer I = 1; I <= 6; ++I) Provider->AppendRecord({I, L"Müşteri " + IntToStr(I)});
  Provider->Close();
  TMemTableKv* Orders = OpenThroughDriver(Provider, Form);
  Report[L"driver.read"] = IntToStr(Orders->GetMemTableData()->GetRecordsList()->GetCount());
  try {
    Orders->Append();
    Report[L"driver.append.early"] = L"appended";
    Orders->Cancel();
  } catch (const Exception& E) {
    Report[L"driver.append.early"] = E.Message();
  }
  Orders->Insert();
  Report[L"driver.insert.early"] = Orders->GetState() == dsInsert ? L"inserting" : L"not inserting";
  Orders->Cancel();
  AppendOrder(Orders, 7, L"Şule Işık");
  Report[L"driver.appended"] = IntToStr(Orders->GetRecordCount()) + L" " + Orders->FieldByName(L"Customer")->GetAsString();
  Provider->Open();
  Provider->Last();
  Report[L"driver.provider"] = IntToStr(Provider->GetRecordCount()) + L" " + Provider->FieldByName(L"Customer")->GetAsString();
}

// A key looked up in an index: its record's position in the records list.
String LookUp(TMemTableKv* Table, const String& Customer) {
  TRecordsListKv* Records = Table->GetMemTableData()->GetRecordsList();
  TMTIndexKv* ByName = Records->GetIndexes()->Add();
  ByName->SetFields(L"Customer");
  ByName->SetActive(true);
  Integer At = -1;
  String Found = L"none";
  if (ByName->FindRecordIndexByKey(Variant(Customer), At))
    Found = VarToStr(Records->GetRec(At)->GetDataValue(Table->GetMemTableData()->GetDataStruct()->FieldIndex(L"ID"),
                                                       dvvValueKv));
  delete ByName;
  return Found;
}

// ---- The program ----------------------------------------------------------------------------------

// The pieces the editors open, as installed now.
void ReportPieces(TReport& Report, const String& When) {
  TClass Calendar = KvLibManager()->GetPopupDateTimePickerClass();
  Report[When + L".calendar"] = Calendar ? Calendar->ClassName() : String(L"none");
  Report[When + L".picture.dialog"] = PictureEditDialogProc ? L"installed" : L"none";
}

// Notes into the report, as "form.freed.*", what the editors' unit had in place when the form that
// owns it was freed: the forms go before the unit ends.
class TFreedWithForm : public TComponent {
 public:
  TFreedWithForm(TComponent* Form, TReport& AReport) : TComponent(Form), FReport(AReport) {}
  ~TFreedWithForm() override { ReportPieces(FReport, L"form.freed"); }

 private:
  TReport& FReport;
};

// Every section's check on the form made as the guide makes it, into Report; written to
// FOLDER\editing-form.txt once the program has ended its units.
int Report(const String& Folder, TReport& Report) {
  int Code = 0;
  TfrmOrder* Form = nullptr;
  try {
    // [make-form]
    Application->CreateForm(Form);  // the main form; others: TComponent::Create<TfrmOrder>(Application)
    // [/make-form]
    Report[L"form"] = Form->ClassName();
    new TFreedWithForm(Form, Report);
    Form->Show();
    Application->ProcessMessages();
    CheckPosting(Form, Report);
    CheckRefusedTexts(Form, Report);
    CheckPopups(Form, Report);
    Report[L"index"] = CustomersByName(Form->Orders);
    Report[L"index.lookup"] = LookUp(Form->Orders, L"İpek Yıldız");
    CheckCurrency(Form, Report);
    CheckDecimals(Form, Report);
    CheckLines(Form, Folder, Report);
    CheckCodeAndLists(Form, Report);
    CheckMasterDelete(Form, Report);
    CheckFastFill(Form, Report);
    CheckSaving(Form, Folder, Report);
    CheckCachedUpdates(Form, Report);
    CheckFileCheck(Form, Folder, Report);
    CheckDriver(Form, Report);
  } catch (const Exception& E) {
    Report[L"error"] = E.ClassName() + L": " + E.Message();
    Code = 1;
  }
  return Code;
}

void WriteReport(const String& Folder, const TReport& Report) {
  TStringList Lines;
  for (const auto& [Key, Value] : Report) Lines.Add(Key + L"=" + Value);
  Lines.SaveToFile(IncludeTrailingPathDelimiter(Folder) + L"editing-form.txt", TEncoding::UTF8());
}

// What a program gets when it makes its form with a bare new: the form is still being created,
// and showing it raises.
void ShowAFormMadeWithNew() {
  TfrmOrder* Form = new TfrmOrder(Application);
  Form->Show();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  TReport Found;
  ReportPieces(Found, L"before.start");
  // [startup]
  FrameworkStartup();
  DBCtrlsKvStartup();
  // [/startup]
  ReportPieces(Found, L"after.start");
  Application->Initialize();
  int Code = 0;
  const bool Reporting = ParamCount() == 2 && ParamStr(1) == L"--report";
  if (Reporting) {
    Code = Report(ParamStr(2), Found);
  } else if (ParamCount() == 1 && ParamStr(1) == L"--new-form") {
    ShowAFormMadeWithNew();
  } else {
    TfrmOrder* Form = nullptr;
    Application->CreateForm(Form);
    Application->Run();
  }
  // [shutdown]
  Application->DestroyComponents();  // the forms first: they hold what the units' ends take away
  DBCtrlsKvShutdown();
  FrameworkShutdown();
  // [/shutdown]
  if (Reporting) WriteReport(ParamStr(2), Found);
  return Code;
}
