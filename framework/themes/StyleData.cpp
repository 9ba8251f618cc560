/*
 * Turns the text of a style into a TStyleData and answers which look an element has. Parse walks
 * the text line by line, remembers the current section and sends each "name = value" pair to the
 * store of that section; element values go on to ParseElement and colours to ParseColor. A mistake
 * in a line ends in Fail, which throws, so a caller gets a whole style or none. Lookups come
 * afterwards through FindElement, which falls back within the same part.
 */
#include "framework/themes/StyleData.h"

#include "framework/SysUtils.h"

namespace {
[[noreturn]] void Fail(Integer Line, const String& What) {
  throw EStyleEngineException(Format(L"Invalid style, line %d: %s", {Line, What}));
}

// "#RRGGBB", as web pages write colours.
TColor ParseColor(const String& S, Integer Line) {
  String T = Trim(S);
  if (T.size() != 7 || T[0] != L'#') Fail(Line, L"a colour is written #RRGGBB, not \"" + T + L"\"");
  Integer V = 0;
  for (size_t I = 1; I < 7; ++I) {
    wchar_t C = T[I];
    Integer D = C >= L'0' && C <= L'9' ? C - L'0' : C >= L'a' && C <= L'f' ? C - L'a' + 10
              : C >= L'A' && C <= L'F' ? C - L'A' + 10 : -1;
    if (D < 0) Fail(Line, L"a colour is written #RRGGBB, not \"" + T + L"\"");
    // Each digit pushes the earlier ones up by four bits: "#FF8000" ends as 0xFF8000, which the
    // shifts below split into 255, 128 and 0.
    V = V * 16 + D;
  }
  return RGB(Byte(V >> 16), Byte(V >> 8), Byte(V));
}

// "fill #112233, border #445566, radius 2"
TElementStyle ParseElement(const String& S, Integer Line) {
  TElementStyle E;
  size_t Start = 0;
  // Start may equal S.size() after a trailing comma; substr then gives an empty item, which is
  // skipped. After the last item Start is S.size() + 1 and the loop ends. An empty value thus
  // yields an element with its defaults.
  while (Start <= S.size()) {
    size_t End = S.find(L',', Start);
    if (End == String::npos) End = S.size();
    String Item = Trim(S.substr(Start, End - Start));
    Start = End + 1;
    if (Item.empty()) continue;
    size_t Space = Item.find(L' ');
    if (Space == String::npos) Fail(Line, L"\"" + Item + L"\" has no value");
    String Key = Item.substr(0, Space), Value = Trim(Item.substr(Space + 1));
    if (SameText(Key, L"radius")) {
      Integer R;
      if (!TryStrToInt(Value, R) || R < 0 || R > 16) Fail(Line, L"a radius is 0 to 16");
      E.Radius = R;
      continue;
    }
    // The value is parsed before the key is checked, so every parameter other than radius must
    // carry a colour.
    TColor C = ParseColor(Value, Line);
    if (SameText(Key, L"fill")) E.Fill = C;
    else if (SameText(Key, L"fill2")) E.Fill2 = C;
    else if (SameText(Key, L"border")) E.Border = C;
    else if (SameText(Key, L"text")) E.Text = C;
    else if (SameText(Key, L"glyph")) E.Glyph = C;
    else if (SameText(Key, L"highlight")) E.EdgeHighlight = C;
    else if (SameText(Key, L"shadow")) E.EdgeShadow = C;
    else Fail(Line, L"unknown element parameter \"" + Key + L"\"");
  }
  return E;
}
}  // namespace

// The arrays have no initial values of their own; clNone marks what the style does not set.
TStyleData::TStyleData() {
  for (TColor& C : SystemColors) C = clNone;
  for (TColor& C : StyleColors) C = clNone;
  for (TColor& C : FontColors) C = clNone;
}

std::unique_ptr<TStyleData> TStyleData::Parse(const String& Text) {
  auto Data = std::make_unique<TStyleData>();
  String Section;
  Integer LineNo = 0;
  size_t Pos = 0;
  while (Pos < Text.size()) {
    size_t End = Text.find(L'\n', Pos);
    if (End == String::npos) End = Text.size();
    String Line = Trim(Text.substr(Pos, End - Pos));
    Pos = End + 1;
    ++LineNo;
    // A byte order mark can only stand at the very start; left in place it would hide a leading [
    // or ; from the tests below.
    if (LineNo == 1 && !Line.empty() && Line[0] == 0xFEFF) Line.erase(0, 1);
    if (Line.empty() || Line[0] == L';' || Line[0] == L'#') continue;
    if (Line[0] == L'[') {
      // A lone "[" fails here too, since its last character is not ], so the substr below has at
      // least two characters to work with.
      if (Line.back() != L']') Fail(LineNo, L"a section name ends with ]");
      Section = Trim(Line.substr(1, Line.size() - 2));
      if (!SameText(Section, L"Style") && !SameText(Section, L"SystemColors") &&
          !SameText(Section, L"StyleColors") && !SameText(Section, L"StyleFonts") && !SameText(Section, L"Elements"))
        Fail(LineNo, L"unknown section [" + Section + L"]");
      continue;
    }
    size_t Eq = Line.find(L'=');
    if (Eq == String::npos) Fail(LineNo, L"a line is \"name = value\"");
    String Key = Trim(Line.substr(0, Eq)), Value = Trim(Line.substr(Eq + 1));
    if (Section.empty()) Fail(LineNo, L"\"" + Key + L"\" stands before any section");
    if (SameText(Section, L"Style")) {
      if (SameText(Key, L"Name")) Data->Name = Value;
      else if (SameText(Key, L"Author")) Data->Author = Value;
      else if (SameText(Key, L"Description")) Data->Description = Value;
      else Fail(LineNo, L"unknown style property \"" + Key + L"\"");
    } else if (SameText(Section, L"SystemColors")) {
      Integer C;
      // The high byte must be that of clSystemColor and the low byte at most 30, the last index of
      // SystemColors. C is read only once IdentToColor has succeeded.
      if (!IdentToColor(Key, C) || (Cardinal(C) & 0xFF000000) != Cardinal(clSystemColor) || (C & 0xFF) > 30)
        Fail(LineNo, L"\"" + Key + L"\" is not a system colour");
      Data->SystemColors[C & 0xFF] = ParseColor(Value, LineNo);
    } else if (SameText(Section, L"StyleColors")) {
      TStyleColor C;
      if (!FindStyleColor(Key, C)) Fail(LineNo, L"\"" + Key + L"\" is not a style colour");
      Data->StyleColors[C] = ParseColor(Value, LineNo);
    } else if (SameText(Section, L"StyleFonts")) {
      TStyleFont F;
      if (!FindStyleFont(Key, F)) Fail(LineNo, L"\"" + Key + L"\" is not a style font colour");
      Data->FontColors[F] = ParseColor(Value, LineNo);
    } else {
      TThemedElementDetails D;
      if (!FindElementDetails(Key, D)) Fail(LineNo, L"\"" + Key + L"\" is not an element");
      // A second line for the same element replaces the first one whole; parameters are not
      // merged.
      Data->Elements[{D.Element, D.Part, D.State}] = ParseElement(Value, LineNo);
    }
  }
  // Checked after the last line, as the name may stand anywhere in the text. Empty text fails here
  // as well.
  if (Data->Name.empty()) throw EStyleEngineException(L"Invalid style: it has no name");
  return Data;
}

// The result points into Elements and is valid only as long as that entry stays there.
const TElementStyle* TStyleData::FindElement(const TThemedElementDetails& Details) const {
  auto It = Elements.find({Details.Element, Details.Part, Details.State});
  if (It != Elements.end()) return &It->second;
  // A state the style leaves out looks like the part's first state.
  It = Elements.lower_bound({Details.Element, Details.Part, 0});
  // lower_bound may land on a later part or element, hence the check. With only state 3 of a part
  // stored, a request for its state 5 finds state 3.
  if (It != Elements.end() && std::get<0>(It->first) == Details.Element && std::get<1>(It->first) == Details.Part)
    return &It->second;
  return nullptr;
}
