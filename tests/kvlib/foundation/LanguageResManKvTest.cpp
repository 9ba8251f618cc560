// The language constants as their own Turkish resource gives them, and the language manager:
// the list of languages, switching, and re-reading a component from an embedded resource, an
// external file and a damaged or hostile file.

#include "kvlib/foundation/LanguageResManKv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/TypInfo.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "tests/framework/FuzzHarness.h"

// A component with two texts that counts the language notices it hears.
class TLangTestComponent : public TComponent, public ILanguageChangeConsumerKv {
  DECLARE_CLASS(TLangTestComponent, TComponent)
 public:
  using TComponent::TComponent;
  String GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  String GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  // The component only counts. Whether the notice came from a read or from being a consumer
  // depends on how the test registered it.
  void LanguageResourceChanged() override { ++Notices; }
  // Interface references do not control the lifetime: the count is never kept, so releasing the
  // last reference deletes nothing. The tests need this because most of these components live on
  // the stack.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  Integer Notices = 0;
  PUBLISHED_DECL(TLangTestComponent);

 private:
  // The starting texts differ from the ones the tests load, so an unchanged value proves that
  // nothing was read.
  String FCaption = L"İleri", FHint = L"Sonraki sayfa";
};

PUBLISHED_DEF(TLangTestComponent) {
  // The reader finds properties by their published names. Without these entries a language file
  // that sets Caption or Hint would end in a reading error.
  PROP(Caption);
  PROP(Hint);
}

namespace {

String Utf8(const std::string& S) { return UTF8ToString(S); }

struct TQuoted {
  const wchar_t* Prop;
  const char* Text;  // UTF-8, as the texts are written
};

TEST(KvLibLanguageConsts, TextsComeFromTheTurkishResourceByteForByte) {
  // The texts users see, exactly; the sort commands say which way they sort.
  const TQuoted Cases[] = {
      {L"Language", "Turkish"},
      {L"DuplicateVarNameKv", "Koleksiyonda '%s' adlı bir değişken zaten var"},
      {L"FieldNameNotFound", "Alan '%s' bulunamadı"},
      {L"UnsupportedFieldTypeKv", " %s alanında desteklenmeyen (%s) alan tipi bulundu"},
      {L"DeleteMultipleRecordsQuestionKv", "Seçilen %d kayıt silinsin mi ?"},
      {L"DeleteAllRecordsQuestionKv", "Tüm kayıtlat silinsin mi ?"},
      {L"PageOfPages", "Sayfa %d of %d"},
      {L"FindDialogStringNotFoundMessage", "\"%s\" metni bulunamadı."},
      {L"ClearSelectedCells", "Seçili hücreleri temizle?"},
      {L"ErrorDuringInsertValue", "Değer eklenirken hata oluştu:"},
      {L"IgnoreError", "Hata yoksayılsın mı?"},
      {L"InvalidTextFormat", "Yanlış metin biçimi"},
      {L"InvalidVCLDBIFFormat", "Yanlış VCLDBIF biçimi"},
      {L"QuoteIsAbsentKv", "Tek tırnak yok sayıldı: "},
      {L"LeftBracketExpectedKv", "'(' gerekli: "},
      {L"RightBracketExpectedKv", "')' gerekli: "},
      {L"ErrorInExpressionKv", "İfade de hata var:  "},
      {L"UnexpectedExpressionBeforeNullKv", " Null' den önce gereksz ifade : "},
      {L"UnexpectedExpressionAfterOperatorKv", "İşlemciden sonra gereksiz ifade var: "},
      {L"IncorrectExpressionKv", "Hatalı ifade : "},
      {L"UnexpectedANDorORKv", "Gereksiz AND veya OR: "},
      {L"STFilterListItem_Empties", "(Boş)"},
      {L"STFilterListItem_NotEmpties", "(Dolu)"},
      {L"STFilterListItem_All", "(Tümü)"},
      {L"STFilterListItem_ClearFilter", "(Filtreyi sıfırla)"},
      {L"STFilterListItem_SortingByAscend", "(Küçükten büyüğe)"},
      {L"STFilterListItem_SortingByDescend", "(Büyükten küçüğe)"},
      {L"STFilterListItem_CustomFilter", "(Özel...)"},
      {L"SearchPanelEditorPromptText", "Ara..."},
      {L"GroupingPanelText", "Gruplamak için bir sütun başlığını bu alana sürükleyiniz"},
      {L"NoDataKv", "<No Records>"},
      {L"GridLoadingModeTextKv", "Loading..."},
      {L"TodayKv", "Today"},
      {L"CalculatorError", "Error"},
      {L"FirstRecordKv", "İlk Kayıt"},
      {L"CancelEditKv", "Değişikliği İptal Et"},
      {L"ConfirmCaptionKv", "Onay"},
      {L"RefreshRecordKv", "Veriyi Tazele"},
      {L"SortingByThisColumnIsNotPossibleKv", "Bu sütuna göre sıralama yapılamıyor"},
      {L"GroupingByThisColumnIsNotPossibleKv", "Bu sütuna göre gruplama yapılamıyor"},
      {L"SimpFilter_does_not_equal", "eşit değil"},
      {L"SimpFilter_is_not_blank", "boş olmayanlar"},
      // Texts the family authors in Turkish for the properties whose text is not given.
      {L"DBGridKvFindDlg_FindWhat", "&Aranan:"},
      {L"DBGridKvSimpleFilterDialog_OneCharWildcardInfo", "Tek bir karakter yerine \"_\" kullanın"},
      {L"OKButtonKv", "Tamam"},
      {L"CancelButtonKv", "İptal"},
      // The import's question box: its caption and buttons in the family's language.
      {L"ErrorCaptionKv", "Hata"},
      {L"YesButtonKv", "&Evet"},
      {L"NoButtonKv", "&Hayır"},
      {L"AllButtonKv", "&Tümü"},
      {L"InformationCaptionKv", "Bilgi"},
      {L"ImportNotAValueKv", "'%s' metni '%s' sütununun bir değeri değil"},
      {L"DBGridKvGroupingFooter_Empty", "(Empty)"},
      // Absent from the resource: the English defaults stay, and the memo window has no caption.
      {L"CustomizeColumnsDialog", "Customize columns ..."},
      {L"DBGridKvCustomizeColumnsDialog_Caption", "Columns setup"},
      {L"DBGridKvCustomizeColumnsDialog_EnterColumnWidthS", "Column width(s)"},
      {L"MemoEditWin_Caption", ""},
  };
  TKvLibLanguageConsts* C = KvLibLanguageConsts();
  // Each text is fetched by property name, so a row also proves that the property is published
  // under exactly that name.
  for (const TQuoted& Q : Cases) EXPECT_EQ(GetStrProp(C, Q.Prop), Utf8(Q.Text)) << std::wstring(Q.Prop);
}

TEST(KvLibLanguageConsts, EveryTextButTheCaptionOfTheMemoWindowIsSet) {
  TKvLibLanguageConsts* C = KvLibLanguageConsts();
  std::vector<PPropInfo> Texts;
  // The list also holds inherited properties such as Name, so only those declared by the class
  // itself are kept.
  for (PPropInfo P : GetPropList(C))
    if (P->DeclaringClass == TKvLibLanguageConsts::StaticClass()) Texts.push_back(P);
  // The 270 texts of the family's list, then the four of the import's question box and the
  // nine of its reasons and its note.
  ASSERT_EQ(Texts.size(), 283u);
  EXPECT_EQ(Texts.front()->Name, L"Language");
  // Indexes start at 0: 269 is the last of the 270 texts, 273 the last of the next four, and 282
  // the end. The order of declaration is checked as well, so a new text in the middle moves these
  // places and changes the total.
  EXPECT_EQ(Texts[269]->Name, L"DBGridKvCustomizeColumnsDialog_EnterColumnWidthS");
  EXPECT_EQ(Texts[273]->Name, L"AllButtonKv");
  EXPECT_EQ(Texts.back()->Name, L"ImportLinesLeftOutKv");
  for (PPropInfo P : Texts)
    if (P->Name != L"MemoEditWin_Caption") {
      EXPECT_FALSE(GetStrProp(C, P->Name).empty()) << std::wstring(P->Name);
    }
}

TEST(KvLibLanguageConsts, RegistersItselfOnceWithTheManager) {
  TKvLibLanguageConsts* C = KvLibLanguageConsts();
  // The constants are registered already by the time they are handed out, so this second call has
  // to change nothing.
  RegisterKvLibLanguageConsts();
  // This is the manager shared by the whole program, unlike the local ones in the tests below. A
  // test that left a language set here would break the last check.
  TLanguageResourceManagerKv* M = LanguageResourceManager();
  Integer Found = 0;
  for (Integer I = 0; I < M->GetResObjectCount(); ++I) {
    TResObjectKv* R = M->GetResObject(I);
    // The loop counts every match and does not stop at the first, since a double registration is
    // what it is looking for.
    if (R->RefResObject.Get() != C) continue;
    ++Found;
    EXPECT_EQ(R->ResourceName, L"TKvLibLanguageConsts");
    EXPECT_EQ(R->ExtResourceFileName, L"KvLibLangConsts");
    EXPECT_EQ(R->DefaultResourceLanguage, L"ENU");
  }
  EXPECT_EQ(Found, 1);
  // Nothing in the program sets a language: the constants keep their own resource's texts.
  EXPECT_TRUE(M->GetActiveLanguageAbbr().empty());
}

// A folder of its own under the temporary folder, removed with what it holds.
class TTempFolder {
 public:
  TTempFolder() {
    wchar_t Dir[MAX_PATH];
    GetTempPathW(MAX_PATH, Dir);
    // The process id keeps two runs at the same time apart, and the counter keeps apart the
    // folders made within one run.
    FPath = String(Dir) + L"kvlang_" + IntToStr(Integer(GetCurrentProcessId())) + L"_" + IntToStr(++Counter);
    ForceDirectories(FPath);
  }
  ~TTempFolder() {
    // The files go first, because a folder that still holds something cannot be removed. Only
    // files made through Write are known here; one put there in another way would keep the folder
    // alive.
    for (const String& F : FFiles) DeleteFile(F);
    RemoveDir(FPath);
  }
  const String& Path() const { return FPath; }
  void Write(const String& Name, const std::string& Bytes) {
    const String FileName = FPath + L"\\" + Name;
    // Binary mode keeps the bytes as given. In text mode Windows would turn each \n into \r\n and
    // so double the \r of these texts.
    std::ofstream Out(FileName.c_str(), std::ios::binary);
    Out << Bytes;
    // The name is recorded for the clean-up. The stream closes on return, so the bytes are in the
    // file before the caller reads it.
    FFiles.push_back(FileName);
  }

 private:
  static inline Integer Counter = 0;
  String FPath;
  std::vector<String> FFiles;
};

// Collects what reaches the application's exception handler.
class TShownErrors {
 public:
  TShownErrors() {
    // The handler captures this object, so it has to be taken off before the object goes, which
    // the destructor does. Class name and message are stored as texts because the exception itself
    // does not outlive the call.
    Application->SetOnException([this](TObject*, Exception* E) {
      Classes.push_back(E->ClassName());
      Messages.push_back(E->Message());
    });
  }
  // The handler is set to none rather than to an earlier one, so two of these objects must not be
  // alive at the same time.
  ~TShownErrors() { Application->SetOnException(nullptr); }
  std::vector<String> Classes, Messages;
};

TEST(LanguageResourceManager, EmbeddedLanguagesAreTheResourcesNamedClassUnderscoreThreeLetters) {
  TLanguageResourceManagerKv M;
  M.SetResourcePlacement(lrpEmbeddedKv);
  M.LoadListOfAvailableLanguages(L"TLangTestComponent");
  // _ENGL has four letters and XTLANG... does not start with the prefix.
  ASSERT_EQ(M.GetLanguageList()->GetCount(), 2);
  // The place in the list is left open, and only presence is checked.
  EXPECT_GE(M.IndexOfLanguage(L"DEU"), 0);
  EXPECT_GE(M.IndexOfLanguage(L"ENU"), 0);
  // This lookup is exact, while setting the active language ignores case; do not rely on one to
  // predict the other.
  EXPECT_EQ(M.IndexOfLanguage(L"deu"), -1);  // exact
  EXPECT_EQ(M.IndexOfLanguage(L"FRA"), -1);
}

TEST(LanguageResourceManager, SwitchingLanguageRereadsEmbeddedResourceOverCurrentTexts) {
  TLanguageResourceManagerKv M;
  // The placement is set before the list is loaded, as it decides whether languages are looked for
  // in resources or in files.
  M.SetResourcePlacement(lrpEmbeddedKv);
  M.LoadListOfAvailableLanguages(L"TLangTestComponent");
  TLangTestComponent C(nullptr);
  M.AddLocalizableObject(&C, L"TLangTestComponent", L"LangTest", L"TRK");
  EXPECT_EQ(C.GetCaption(), L"İleri");  // no language set yet: nothing read

  M.SetActiveLanguageAbbr(L"DEU");
  EXPECT_EQ(C.GetCaption(), L"Weiter");
  EXPECT_EQ(C.GetHint(), Utf8("Zur nächsten Seite"));
  // The component was never added as a consumer, so this notice comes from the embedded read
  // itself.
  EXPECT_EQ(C.Notices, 1);

  // The ENU resource gives only the caption: the hint keeps what it had.
  M.SetActiveLanguageAbbr(L"ENU");
  // A read sets only what the resource names and resets nothing first. After DEU and then ENU the
  // component therefore shows a mixture: an English caption over a German hint.
  EXPECT_EQ(C.GetCaption(), L"Next");
  EXPECT_EQ(C.GetHint(), Utf8("Zur nächsten Seite"));

  // A component registered while a language is set reads it at once.
  TLangTestComponent Late(nullptr);
  M.AddLocalizableObject(&Late, L"TLangTestComponent", L"LangTest", L"TRK");
  EXPECT_EQ(Late.GetCaption(), L"Next");
}

TEST(LanguageResourceManager, UnsupportedLanguageIsRefusedAndTheOldOneKept) {
  TLanguageResourceManagerKv M;
  M.SetResourcePlacement(lrpEmbeddedKv);
  M.LoadListOfAvailableLanguages(L"TLangTestComponent");
  M.SetActiveLanguageAbbr(L"ENU");
  try {
    // The language is checked against the list before anything changes, so the refusal leaves ENU
    // active.
    M.SetActiveLanguageAbbr(L"TRK");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Language \"TRK\" is not supported");
  }
  EXPECT_EQ(M.GetActiveLanguageAbbr(), L"ENU");
  M.SetActiveLanguageAbbr(L"enu");  // the list is searched without case
  // The abbreviation is stored as the caller wrote it, not as the list spells it.
  EXPECT_EQ(M.GetActiveLanguageAbbr(), L"enu");
}

TEST(LanguageResourceManager, ExternalFilesListOnlyLanguagesTheSystemKnows) {
  TTempFolder Dir;
  const std::string Body = "object LangTest: TLangTestComponent\r\n  Caption = 'Weiter'\r\nend\r\n";
  // The file name is in small letters, yet DEU is found below by a lookup that is exact, so the
  // list has to hold the name in capitals.
  Dir.Write(L"LangTest.deu.dfm", Body);
  Dir.Write(L"LangTest.ENU.dfm", Body);
  Dir.Write(L"LangTest.QQQ.dfm", Body);  // no system language
  // Two letters are not a language suffix, and the plain name without a suffix is not one either.
  // That leaves two of the five files.
  Dir.Write(L"LangTest.XX.dfm", Body);
  Dir.Write(L"LangTest.dfm", Body);
  TLanguageResourceManagerKv M;
  M.SetResourceFolderPath(Dir.Path());
  M.LoadListOfAvailableLanguages(L"LangTest");
  ASSERT_EQ(M.GetLanguageList()->GetCount(), 2);
  EXPECT_GE(M.IndexOfLanguage(L"DEU"), 0);
  EXPECT_GE(M.IndexOfLanguage(L"ENU"), 0);
}

TEST(LanguageResourceManager, ComponentIsRereadFromExternalTextFile) {
  TTempFolder Dir;
  // The file starts with the UTF-8 byte order mark. The literal is split after \xA4 because the c
  // that follows is a hex digit and would be read as part of the escape.
  Dir.Write(L"LangTest.DEU.dfm", "\xEF\xBB\xBF" "object LangTest: TLangTestComponent\r\n  Hint = 'Zur n\xC3\xA4" "chsten Seite'\r\nend\r\n");
  TLanguageResourceManagerKv M;
  M.SetResourceFolderPath(Dir.Path());
  M.LoadListOfAvailableLanguages(L"LangTest");
  TLangTestComponent C(nullptr);
  M.AddLocalizableObject(&C, L"TLangTestComponent", L"LangTest", L"TRK");
  M.AddChangeNotifyConsumer(&C, L"TRK");
  M.SetActiveLanguageAbbr(L"DEU");
  EXPECT_EQ(C.GetHint(), Utf8("Zur nächsten Seite"));
  // The file sets only the hint, so the caption keeps its first text.
  EXPECT_EQ(C.GetCaption(), L"İleri");
  EXPECT_EQ(C.Notices, 1);  // as a consumer; the external read itself tells nobody
}

TEST(LanguageResourceManager, ComponentIsRereadFromExternalBinaryFile) {
  TLangTestComponent Source(nullptr);
  // The name is written into the stream with the component and matches the name that the text
  // files use for their root.
  Source.SetName(L"LangTest");
  Source.SetCaption(L"Suivant");
  TMemoryStream M;
  M.WriteComponent(&Source);
  TTempFolder Dir;
  // The extension is the same as for a text file, so the reader has to tell the two forms apart by
  // their content. The length is passed because binary data may hold zero bytes.
  Dir.Write(L"LangTest.FRA.dfm", std::string(static_cast<const char*>(M.GetMemory()), size_t(M.GetSize())));
  TLanguageResourceManagerKv M2;
  M2.SetResourceFolderPath(Dir.Path());
  M2.LoadListOfAvailableLanguages(L"LangTest");
  TLangTestComponent C(nullptr);
  M2.AddLocalizableObject(&C, L"TLangTestComponent", L"LangTest", L"TRK");
  M2.SetActiveLanguageAbbr(L"FRA");
  EXPECT_EQ(C.GetCaption(), L"Suivant");
}

// A control that counts the setting-change messages it is sent.
class TSettingProbe : public TControl {
 public:
  using TControl::TControl;
  Integer Heard = 0;

 protected:
  void WndProc(TMessage& Message) override {
    // The message is counted and then passed on, so the control still handles it as usual.
    if (Message.Msg == WM_SETTINGCHANGE) ++Heard;
    TControl::WndProc(Message);
  }
};

TEST(LanguageResourceManager, ChangeReachesConsumersThenFormsAndWhatTheyOwn) {
  TLanguageResourceManagerKv M;
  // The language is entered by hand, which is enough for it to be accepted; no resource has to
  // exist for a switch.
  M.GetLanguageList()->Add(L"DEU");
  M.SetResourcePlacement(lrpEmbeddedKv);
  TLangTestComponent Consumer(nullptr);
  M.AddChangeNotifyConsumer(&Consumer, L"DEU");
  std::unique_ptr<TForm> F(TComponent::Create<TForm>(nullptr, 0));
  auto* Panel = new TComponent(F.get());  // owned, not parented: still reached
  // The panel is a plain component with no window or child controls. The only way to this probe is
  // through ownership, form to panel to probe.
  auto* Deep = new TSettingProbe(Panel);
  auto* Direct = new TSettingProbe(F.get());
  M.SetActiveLanguageAbbr(L"DEU");
  // The consumer was written in DEU, yet the switch to DEU reaches it: its own language only
  // matters at the moment it is added.
  EXPECT_EQ(Consumer.Notices, 1);
  EXPECT_EQ(Direct->Heard, 1);
  EXPECT_EQ(Deep->Heard, 1);
  // A consumer added in the language it is written in hears nothing.
  TLangTestComponent Native(nullptr);
  M.AddChangeNotifyConsumer(&Native, L"DEU");
  EXPECT_EQ(Native.Notices, 0);
  M.DeleteChangeNotifyConsumer(&Consumer);
  // Only the consumer that was named is taken out; Native stays.
  EXPECT_EQ(M.GetChangeNotifyConsumerCount(), 1);
}

TEST(LanguageResourceManager, MissingFileOrResourceIsNoError) {
  TTempFolder Dir;
  TLanguageResourceManagerKv M;
  M.SetResourceFolderPath(Dir.Path());
  TLangTestComponent C(nullptr);
  EXPECT_THROW(
      {
        try {
          M.ReadComponentExternalResource(&C, L"LangTest");
        } catch (const Exception& E) {
          EXPECT_EQ(E.Message(), L"ActiveLanguage is not defined");
          // The message is checked inside and the exception thrown again, so that the outer check
          // still sees it.
          throw;
        }
      },
      Exception);
  M.GetLanguageList()->Add(L"DEU");
  M.SetActiveLanguageAbbr(L"DEU");
  // The folder is empty, and the resource asked for next does not exist. Both reads return
  // quietly, without touching a text or sending a notice.
  M.ReadComponentExternalResource(&C, L"LangTest");
  M.ReadComponentResource(&C, L"TLangTestComponent_XYZ");
  EXPECT_EQ(C.GetCaption(), L"İleri");
  EXPECT_EQ(C.Notices, 0);
}

// Depth objects inside each other.
std::string Nested(Integer Depth) {
  std::string S;
  for (Integer I = 0; I < Depth; ++I) S += "object A: TLangTestComponent\r\n";
  // Each object that is opened is also closed, so the text is complete and its depth is what makes
  // it hard to read. A depth of 0 gives an empty text.
  for (Integer I = 0; I < Depth; ++I) S += "end\r\n";
  return S;
}

TEST(LanguageResourceManager, DamagedOrHostileFilesAreShownAsReadingErrors) {
  struct TCase {
    const char* What;
    std::string Bytes;
    // Properties are set one by one as they are read. The misspelt name comes after Caption, so
    // Weiter stays, while the unterminated string is never assigned and the old text remains.
    const char* Caption;  // after the read: what was read before the damage stays
  };
  // The binary rows give their length because zero bytes would otherwise end the text. In the
  // first, 4 bytes of signature, 19 for the class, 9 for the name, 8 for Caption and 2 of value
  // header make 42; the header promises 127 characters, but only 2 follow, 44 in all.
  const TCase Cases[] = {
      {"misspelt property", "object LangTest: TLangTestComponent\r\n  Caption = 'Weiter'\r\n  Captoin = 'x'\r\nend\r\n",
       "Weiter"},
      {"unterminated string", "object LangTest: TLangTestComponent\r\n  Caption = 'Weiter\r\n", "İleri"},
      {"unknown child class", "object LangTest: TLangTestComponent\r\n  object X: TNoSuchClassKv\r\n  end\r\nend\r\n",
       "İleri"},
      {"binary cut short", std::string("TPF0\x12TLangTestComponent\x08LangTest\x07" "Caption\x06\x7F" "ab", 44),
       "İleri"},
      {"nesting far too deep", Nested(600), "İleri"},
      // An error of the component rather than of the reader: a root name that is no name.
      {"root named \"a b\"", std::string("TPF0\x12TLangTestComponent\x03" "a b\0\0", 29), "İleri"},
  };
  for (const TCase& Case : Cases) {
    TLanguageResourceManagerKv M;
    TLangTestComponent C(nullptr);
    // A new collector for each case starts the count at zero.
    TShownErrors Shown;
    TMemoryStream S;
    S.Write(Case.Bytes.data(), Integer(Case.Bytes.size()));
    // Writing leaves the position at the end, so without this step the reader would find nothing.
    S.SetPosition(0);
    EXPECT_NO_THROW(M.ReadComponentFromStream(&C, &S)) << Case.What;
    // Exactly one error per file: none would hide the damage, and several would bother the user
    // more than once for the same file.
    EXPECT_EQ(Shown.Classes.size(), 1u) << Case.What;
    EXPECT_EQ(C.GetCaption(), Utf8(Case.Caption)) << Case.What;
  }
}

// Language files of every form, mutated: no error of reading one reaches the caller, except the
// refusal of a stream that is no component stream at all.
TEST(LanguageFileFuzz, DamagedFilesAreShownNeverRaised) {
  const std::string Text = "object LangTest: TLangTestComponent\r\n  Caption = 'Weiter'\r\n  Hint = 'N'#228'chste'\r\n"
                           "  object Kind: TLangTestComponent\r\n    Caption = 'x'\r\n  end\r\nend\r\n";
  TMemoryStream In, Binary;
  In.Write(Text.data(), Integer(Text.size()));
  In.SetPosition(0);
  // The binary sample is converted from the text one, so both forms start out valid and describe
  // the same component. The input has to be at its start for this.
  ObjectTextToBinary(&In, &Binary);
  const Byte* P = static_cast<const Byte*>(Binary.GetMemory());
  // The three samples are plain text, the same text behind a byte order mark, and the binary form.
  // The strings at the end are pieces of the text syntax, among them numbers too large to hold.
  TFuzzSuite Suite{"language file",
                   {FuzzBytes(Text), FuzzBytes("\xEF\xBB\xBF" + Text), TBytes(P, P + Binary.GetSize())},
                   5000,
                   0xCBBB9D5DC1059ED8ULL,
                   {"object ", "end\r\n", "(", "<", "{", "'", "#99999999999", "1E9999", "= ", "1x", "item "}};
  Suite.Hostile = {FuzzBytes(Nested(600)), FuzzBytes("object 1: TLangTestComponent\r\nend\r\n")};
  // One collector takes the shown errors of the whole run. Its lists are not checked here, since
  // many mutated files are still readable.
  TShownErrors Shown;
  Fuzz(Suite, [](const TBytes& B) {
    TLanguageResourceManagerKv M;
    TLangTestComponent C(nullptr);
    TMemoryStream S;
    // An empty vector may give a null pointer, so nothing is written and the reader meets an empty
    // stream.
    if (!B.empty()) S.Write(B.data(), Integer(B.size()));
    S.SetPosition(0);
    try {
      M.ReadComponentFromStream(&C, &S);
    } catch (const Exception& E) {
      // The allowed refusal is recognised by its text, so a change to that message has to be made
      // here and in the test below as well.
      if (E.Message() != L"Invalid stream format.")
        ADD_FAILURE() << UTF8Encode(E.ClassName()) << " reached the caller: " << UTF8Encode(E.Message());
    }
  });
}

TEST(LanguageResourceManager, StreamOfUnknownFormatRaises) {
  TLanguageResourceManagerKv M;
  TLangTestComponent C(nullptr);
  TMemoryStream S;
  // These four bytes are neither the binary signature nor the start of a text form. The error goes
  // to the caller and not to the application's handler, because nothing had begun to be read.
  S.Write("MZ\x90\x00", 4);
  S.SetPosition(0);
  try {
    M.ReadComponentFromStream(&C, &S);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Invalid stream format.");
  }
}

TEST(LanguageResourceManager, DeletingComponentRemovesEveryRegistration) {
  TLanguageResourceManagerKv M;
  TLangTestComponent A(nullptr), B(nullptr);
  M.AddLocalizableObject(&A, L"TLangTestComponent", L"LangTest", L"ENU");
  M.AddLocalizableObject(&B, L"TLangTestComponent", L"LangTest", L"ENU");
  // The same component is registered twice, under two file names. One delete has to remove both
  // entries and leave the one for B.
  M.AddLocalizableObject(&A, L"TLangTestComponent", L"Other", L"ENU");
  M.DeleteLocalizableObject(&A);
  ASSERT_EQ(M.GetResObjectCount(), 1);
  EXPECT_EQ(M.GetResObject(0)->RefResObject.Get(), &B);
}

TEST(LanguageResourceManager, ComponentFreedWhileRegisteredIsPassedBy) {
  TLanguageResourceManagerKv M;
  M.SetResourcePlacement(lrpEmbeddedKv);
  M.LoadListOfAvailableLanguages(L"TLangTestComponent");
  // On the heap, because it has to be freed while both registrations, as localizable object and as
  // consumer, are still in place.
  auto* C = new TLangTestComponent(nullptr);
  M.AddLocalizableObject(C, L"TLangTestComponent", L"LangTest", L"TRK");
  M.AddChangeNotifyConsumer(C, L"TRK");
  delete C;
  // The switch runs through both lists and has to skip the freed component; following a stale
  // pointer would crash here.
  EXPECT_NO_THROW(M.SetActiveLanguageAbbr(L"DEU"));
}

TEST(LanguageResourceManager, AutoselectFallsBackToEnglishAndAsksTheEvent) {
  TLanguageResourceManagerKv M;
  M.GetLanguageList()->Add(L"ENU");
  M.GetLanguageList()->Add(L"DEU");
  String Abbr;
  M.AutoselectLanguage(0x0407, Abbr);  // German (Germany)
  EXPECT_EQ(Abbr, L"DEU");
  // When the system language is not in the list, the choice falls to ENU, which is why ENU was
  // entered above.
  M.AutoselectLanguage(0x041F, Abbr);  // Turkish: not offered
  EXPECT_EQ(Abbr, L"ENU");
  // The event receives the choice by reference and has the last word, so it replaces whatever the
  // system language would have given.
  M.SetOnAutoselectLanguage([](TObject*, String& A) { A = L"DEU"; });
  M.AutoselectLanguage(Abbr);
  EXPECT_EQ(Abbr, L"DEU");
  // The suffix comes from the system and not from the list: TRK is returned although it is not
  // offered.
  EXPECT_EQ(M.GetSuffixForLocale(0x041F), L"TRK");
  EXPECT_FALSE(M.GetNativeLanguageName(L"TRK").empty());
  // An unknown abbreviation gives an empty name and no exception, so callers can use it to test
  // whether a language exists.
  EXPECT_TRUE(M.GetNativeLanguageName(L"QQQ").empty());
}

}  // namespace
