/*
 * Implements masked text entry: a mask string is split into its fields and parsed into one
 * TMaskPlace for each character shown, which the formatting functions and the edit control share.
 * While a mask is set, the control's text holds one character per place, literals and blanks
 * included, so an index into the text is also an index into FMask.Places. Typing, pasting, cutting
 * and clearing go through TypeChar and ClearRange, which overwrite places by PutPlaces instead of
 * inserting or deleting. Single characters are checked as they are typed, but missing ones only
 * when the focus leaves, in CMExit. FOldValue keeps the text that Escape brings back.
 */
#include "framework/Mask.h"

#include "framework/Clipbrd.h"
#include "framework/Forms.h"
#include "framework/sysutils/FormatSettings.h"

const wchar_t* const SMaskEditErr = L"Invalid input value.  Use escape key to abandon changes";
const wchar_t* const SInvalidEditMask = L"Invalid edit mask '%s'";

PUBLISHED_DEF(TMaskEdit) {
  PROP(Alignment).Default(taLeftJustify);
  PROP(AutoSelect).Default(true);
  PROP(AutoSize).Default(true);
  PROP(BorderStyle).Default(bsSingle);
  PROP(CharCase).Default(ecNormal);
  PROP(EditMask);
  PROP(MaxLength).Default(0);
  PROP(PasswordChar).Default(0);
  PROP(ReadOnly).Default(false);
  PROP(Text);
  PROP(TextHint);
  EVENT(OnChange);
}

void RegisterMaskControls() { RegisterClasses({TMaskEdit::StaticClass()}); }

// ---- Mask routines ------------------------------------------------------------------------------

namespace {

bool IsLetter(Char C) { return IsCharAlphaW(C) != 0; }
bool IsDigit(Char C) { return C >= L'0' && C <= L'9'; }

// The picture, the save field and the blank field of a mask; the picture's escapes are kept.
struct TMaskFields {
  String Picture;
  String Save, Blank;
  bool HasSave = false, HasBlank = false;
  Integer Separator = 0;  // 1-based
};

// Finds the first separator that is not escaped; a backslash protects the character after it, and
// both stay in the picture for Parse to interpret. Only the next separator after that is looked
// for, so the blank field takes all the rest: the separator itself can be the blank, while a
// longer rest makes Parse raise.
TMaskFields SplitFields(const String& M) {
  TMaskFields F;
  size_t I = 0;
  for (; I < M.size(); ++I) {
    if (M[I] == L'\\' && I + 1 < M.size()) {
      ++I;
      continue;
    }
    if (M[I] == MaskFieldSeparator) break;
  }
  F.Picture = M.substr(0, I);
  if (I >= M.size()) return F;
  F.Separator = Integer(I) + 1;
  String Rest = M.substr(I + 1);
  size_t J = Rest.find(MaskFieldSeparator);
  F.HasSave = true;
  // Without a second separator J is npos, and the whole rest is the save field.
  F.Save = Rest.substr(0, J);
  if (J != String::npos) {
    F.HasBlank = true;
    F.Blank = Rest.substr(J + 1);
  }
  return F;
}

[[noreturn]] void BadMask(const String& M) { throw EDBEditError(SInvalidEditMask, {M}); }

}  // namespace

Integer MaskGetFldSeparator(const String& EditMask) { return SplitFields(EditMask).Separator; }

// Literals are saved unless the save field is exactly the MaskNoSave character; a missing or empty
// field means they are saved.
bool MaskGetMaskSave(const String& EditMask) {
  TMaskFields F = SplitFields(EditMask);
  return !(F.HasSave && F.Save.size() == 1 && F.Save[0] == MaskNoSave);
}

Char MaskGetMaskBlank(const String& EditMask) {
  TMaskFields F = SplitFields(EditMask);
  return F.HasBlank && !F.Blank.empty() ? F.Blank[0] : DefaultBlank;
}

// The capitals and 0 demand a character, while l, a, c, 9 and # may stay empty. Typing does not
// look at this; Fits and ValidateEdit do.
bool TMaskPlace::Required() const {
  return !Literal && (Ch == L'L' || Ch == L'A' || Ch == L'C' || Ch == L'0');
}

// Answers the character to store, which may differ from the one given, or 0 when the place refuses
// it. An "a" at an L place under ">" comes back as "A". Literals and control characters are
// refused.
Char TMaskPlace::Accept(Char C) const {
  if (Literal || C < 32) return 0;
  bool Ok = false;
  switch (Ch) {
    case L'L': case L'l': Ok = IsLetter(C); break;
    case L'A': case L'a': Ok = IsLetter(C) || IsDigit(C); break;
    case L'C': case L'c': Ok = true; break;
    case L'0': case L'9': Ok = IsDigit(C); break;
    case L'#': Ok = IsDigit(C) || C == L'+' || C == L'-'; break;
  }
  if (!Ok) return 0;
  if (Case == L'>') CharUpperBuffW(&C, 1);
  else if (Case == L'<') CharLowerBuffW(&C, 1);
  return C;
}

TEditMaskInfo TEditMaskInfo::Parse(const String& EditMask) {
  TEditMaskInfo R;
  TMaskFields F = SplitFields(EditMask);
  if (F.HasSave && F.Save.size() > 1) BadMask(EditMask);
  if (F.HasBlank && F.Blank.size() > 1) BadMask(EditMask);
  // These read the fields anew, with the defaults for missing ones; the checks above have made
  // sure that neither is longer than one character.
  R.Save = MaskGetMaskSave(EditMask);
  R.Blank = MaskGetMaskBlank(EditMask);
  // The case switch in force, copied into each place that follows it. "<>" ends it, so ">LL<>L"
  // turns the first two letters into capitals and leaves the third as typed.
  Char Case = 0;
  const String& P = F.Picture;
  for (size_t I = 0; I < P.size(); ++I) {
    Char C = P[I];
    TMaskPlace Place;
    Place.Case = Case;
    switch (C) {
      // Takes up no place and holds for the whole mask, wherever in the picture it stands.
      case L'!': R.AlignRight = true; continue;
      case L'>': Case = L'>'; continue;
      case L'<':
        if (I + 1 < P.size() && P[I + 1] == L'>') {
          Case = 0;
          ++I;
        } else {
          Case = L'<';
        }
        continue;
      case L'\\':
        if (I + 1 >= P.size()) BadMask(EditMask);  // nothing left to take literally
        Place.Literal = true;
        Place.Ch = P[++I];
        break;
      case L'L': case L'l': case L'A': case L'a': case L'C': case L'c': case L'0': case L'9': case L'#':
        Place.Ch = C;
        break;
      // The separators are looked up while parsing; a later change of FormatSettings does not
      // reach a mask already parsed.
      case L':': Place.Literal = true; Place.Ch = FormatSettings.TimeSeparator; break;
      case L'/': Place.Literal = true; Place.Ch = FormatSettings.DateSeparator; break;
      case L'_': Place.Literal = true; Place.Ch = L' '; break;
      default: Place.Literal = true; Place.Ch = C; break;
    }
    R.Places.push_back(Place);
  }
  // A picture made of switches alone, such as ">", yields no places and is refused when a field
  // separator follows it.
  if (R.Places.empty() && F.Separator != 0 && !F.Picture.empty()) BadMask(EditMask);
  return R;
}

// With literals, Value runs place by place; without them, its characters go to the input places in
// turn. For the mask "00-00", "1234" without literals gives "12-34", but with literals the 3 falls
// on the dash and is lost: "12-4" and a blank.
String TEditMaskInfo::Format(const String& Value, bool WithLiterals) const {
  String E(Places.size(), Blank);
  auto Put = [&](size_t I, Char C) {
    // A space counts as nothing entered, just like the blank, so the place keeps the blank it was
    // filled with.
    if (C == L' ' || C == Blank) return;
    if (Char A = Places[I].Accept(C)) E[I] = A;
  };
  if (WithLiterals) {
    for (size_t I = 0; I < Places.size(); ++I) {
      if (Places[I].Literal) E[I] = Places[I].Ch;
      else if (I < Value.size()) Put(I, Value[I]);
    }
    return E;
  }
  size_t Inputs = 0;
  for (const auto& P : Places) Inputs += !P.Literal;
  // A right-aligned mask leaves its first input places empty when the value is short: "7" under
  // "!000" skips two places and lands on the third.
  size_t Skip = AlignRight && Value.size() < Inputs ? Inputs - Value.size() : 0;
  size_t K = 0;
  for (size_t I = 0; I < Places.size(); ++I) {
    if (Places[I].Literal) {
      E[I] = Places[I].Ch;
      continue;
    }
    if (Skip > 0) {
      --Skip;
      continue;
    }
    if (K < Value.size()) Put(I, Value[K]);
    // Counts on even when the place refused the character, so the ones after it do not shift:
    // "1x3" under "000" leaves the middle place blank.
    ++K;
  }
  return E;
}

// Tells whether Value could stand as a finished entry. Under "00", "12" fits and "1" does not, yet
// an empty value does, since an entry left wholly empty is accepted despite required places.
bool TEditMaskInfo::Fits(const String& Value, bool WithLiterals) const {
  // What lands on each place, as Format puts it (0: nothing).
  std::vector<Char> At(Places.size(), 0);
  if (WithLiterals) {
    if (Value.size() > Places.size()) return false;
    // A value shorter than the mask leaves the remaining places at 0, which counts as empty.
    for (size_t I = 0; I < Value.size(); ++I) {
      if (!Places[I].Literal) At[I] = Value[I];
      else if (Value[I] != Places[I].Ch) return false;
    }
  } else {
    size_t Inputs = 0;
    for (const auto& P : Places) Inputs += !P.Literal;
    if (Value.size() > Inputs) return false;
    // Cannot wrap below zero, because longer values were turned away just above.
    size_t Skip = AlignRight ? Inputs - Value.size() : 0;
    size_t K = 0;
    for (size_t I = 0; I < Places.size(); ++I) {
      if (Places[I].Literal) continue;
      if (Skip > 0) {
        --Skip;
        continue;
      }
      if (K < Value.size()) At[I] = Value[K];
      ++K;
    }
  }
  auto Empty = [&](Char C) { return C == 0 || C == L' ' || C == Blank; };
  bool Entered = false;
  for (size_t I = 0; I < Places.size(); ++I) Entered = Entered || (!Places[I].Literal && !Empty(At[I]));
  if (!Entered) return true;
  for (size_t I = 0; I < Places.size(); ++I) {
    if (Places[I].Literal) continue;
    // An empty place fails only if it is required, a filled one only if its character is refused.
    // A space is empty here, so it does not satisfy a C place.
    if (Empty(At[I]) ? Places[I].Required() : !Places[I].Accept(At[I])) return false;
  }
  return true;
}

String PadInputLiterals(const String& EditMask, const String& Value, Char Blank) {
  TEditMaskInfo M = TEditMaskInfo::Parse(EditMask);
  // The caller's blank replaces the mask's own, both for filling the places and for recognising
  // empty ones in Value.
  M.Blank = Blank;
  return M.Format(Value, true);
}

String FormatMaskText(const String& EditMask, const String& Value) {
  TEditMaskInfo M = TEditMaskInfo::Parse(EditMask);
  // Value is taken in the form the mask saves, with its literals or without them.
  return M.Format(Value, M.Save);
}

// ---- TCustomMaskEdit ----------------------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TCustomMaskEdit::SetEditMask(const String& Value) {
  if (Value == FEditMask) return;
  // The window's text ends at a NUL: a mask with one (a literal, the blank) would show and give
  // back only the text before it, and every key would set the whole text again.
  if (Value.find(L'\0') != String::npos) throw EDBEditError(SInvalidEditMask, {Value});
  TEditMaskInfo M = TEditMaskInfo::Parse(Value);  // raises before anything changes
  // This and the old text must be read before FEditMask and FMask are replaced, since GetText
  // interprets the window's text by the current mask.
  bool WasMasked = IsMasked();
  String Old = WasMasked ? GetText() : TControl::GetText();
  // The characters entered keep their order under a new mask; the old literals do not carry over.
  String Inputs;
  if (WasMasked) {
    String E = GetEditText();
    for (size_t I = 0; I < FMask.Places.size() && I < E.size(); ++I)
      if (!FMask.Places[I].Literal) Inputs += E[I] == FMask.Blank ? L' ' : E[I];
  }
  FEditMask = Value;
  FMask = std::move(M);
  if (IsMasked()) {
    SetMaxLength(Integer(FMask.Places.size()));
    // Blanks were turned into spaces above, so gaps keep their position and the old blank is not
    // taken for a typed character under the new mask.
    if (WasMasked) StoreEditText(FMask.Format(Inputs, false), 0);
    else SetText(Old);
  } else {
    SetMaxLength(0);
    TControl::SetText(Old);
  }
  FOldValue = GetEditText();
}

String TCustomMaskEdit::GetEditText() { return TControl::GetText(); }

void TCustomMaskEdit::SetEditText(const String& Value) {
  if (!IsMasked()) {
    TControl::SetText(Value);
    return;
  }
  // Expects literals in Value whatever the save field says. FOldValue is left alone, so Escape
  // still returns to the earlier text.
  StoreEditText(FMask.Format(Value, true), 0);
}

// Empty places come back as spaces, so later characters keep their position. With "_" as the
// blank, "1_-34" reads as "1 -34" if literals are saved and as "1 34" if not; SetText takes the
// same form back.
String TCustomMaskEdit::GetText() {
  String E = GetEditText();
  if (!IsMasked()) return E;
  String R;
  for (size_t I = 0; I < FMask.Places.size() && I < E.size(); ++I) {
    if (FMask.Places[I].Literal) {
      if (FMask.Save) R += E[I];
    } else {
      R += E[I] == FMask.Blank ? L' ' : E[I];
    }
  }
  return R;
}

void TCustomMaskEdit::SetText(const String& Value) {
  if (!IsMasked()) {
    TControl::SetText(Value);
  } else {
    StoreEditText(FMask.Format(Value, FMask.Save), 0);
  }
  FOldValue = GetEditText();
}

bool TCustomMaskEdit::NothingEntered() {
  if (!IsMasked()) return GetEditText().empty();
  const String E = GetEditText();
  for (size_t I = 0; I < FMask.Places.size() && I < E.size(); ++I)
    if (!FMask.Places[I].Literal && E[I] != FMask.Blank && E[I] != L' ') return false;
  return true;
}

// Bypasses the mask: with one set, S must already hold a character for each place.
void TCustomMaskEdit::StoreEditText(const String& S, Integer Caret) {
  TControl::SetText(S);
  SetSelStart(Caret);
}

void TCustomMaskEdit::Reset() {
  if (!IsMasked()) return;
  StoreEditText(FOldValue, 0);
  SetModified(false);
  SetCursor(0);
}

// The first input place at or after Pos, or the number of places when there is none. For "(00)", 0
// gives 1 and 3 gives 4.
Integer TCustomMaskEdit::NextInput(Integer Pos) const {
  Integer N = Integer(FMask.Places.size());
  for (Integer I = std::max(Pos, 0); I < N; ++I)
    if (!FMask.Places[I].Literal) return I;
  return N;
}

// The last input place strictly before Pos, or -1 when there is none. For "(00)", 4 gives 2 and 1
// gives -1.
Integer TCustomMaskEdit::PrevInput(Integer Pos) const {
  for (Integer I = std::min(Pos, Integer(FMask.Places.size())) - 1; I >= 0; --I)
    if (!FMask.Places[I].Literal) return I;
  return -1;
}

void TCustomMaskEdit::SetCursor(Integer Pos) {
  if (!IsMasked()) return;
  // In "(00)", asking for position 4 finds no input place, so the caret goes to 3, behind the last
  // digit and before the bracket.
  Integer P = NextInput(Pos);
  // Past the last input place the caret stays behind it rather than after trailing literals.
  if (P >= Integer(FMask.Places.size())) P = PrevInput(P) + 1;
  SetSelStart(std::max(P, 0));
}

void TCustomMaskEdit::CheckCursor() {
  // A selection is left as it is, because setting the caret would drop it.
  if (IsMasked() && GetSelLength() == 0) SetCursor(GetSelStart());
}

void TCustomMaskEdit::PutPlaces(Integer From, const String& Places, Integer Caret) {
  const Integer N = Integer(FMask.Places.size());
  String E = GetEditText();
  // Only the places a key changes are replaced, as the window's own typing does: writing the
  // whole text back would lay out a long mask anew on every key. Places that already show
  // what they get are no change.
  if (HandleAllocated() && Integer(E.size()) == N) {
    if (E.compare(size_t(From), Places.size(), Places) != 0) {
      // Selecting exactly as many characters as are put in makes this an overwrite, so the text
      // keeps its length.
      SendMessageW(GetHandle(), EM_SETSEL, WPARAM(From), LPARAM(From + Integer(Places.size())));
      SendMessageW(GetHandle(), EM_REPLACESEL, FALSE, LPARAM(Places.c_str()));
    }
    SetSelStart(Caret);
    return;
  }
  // The text must have one character per place before the replacement, or From could point past
  // its end.
  if (Integer(E.size()) != N) E = FMask.Format(E, true);
  E.replace(size_t(From), Places.size(), Places);
  StoreEditText(E, Caret);
}

void TCustomMaskEdit::ClearRange(Integer From, Integer To) {
  From = std::max(From, 0);
  To = std::min(To, Integer(FMask.Places.size()));
  if (From >= To) {
    SetSelStart(From);
    SetModified(true);
    return;
  }
  // The places cleared show what the mask puts there when empty: their literal or the blank.
  String Cleared;
  for (Integer I = From; I < To; ++I) Cleared += FMask.Places[I].Literal ? FMask.Places[I].Ch : FMask.Blank;
  PutPlaces(From, Cleared, From);
  SetModified(true);
}

// Puts C on the next input place at or after the caret, overwriting what is there. Answers false,
// with nothing changed, when no such place is left or it refuses C.
bool TCustomMaskEdit::TypeChar(Char C) {
  Integer S = GetSelStart();
  Integer P = NextInput(S);
  Integer N = Integer(FMask.Places.size());
  if (P >= N) return false;
  // A literal typed where the caret stands before it just steps over it.
  if (S < P && FMask.Places[S].Literal && FMask.Places[S].Ch == C) {
    SetSelStart(P);
    return true;
  }
  Char A = FMask.Places[P].Accept(C);
  if (!A) return false;
  // The caret moves on to the next input place: under "00-00", a digit typed on the second place
  // puts it at 3, past the dash. After the last input place it stays right behind that place.
  PutPlaces(P, String(1, A), NextInput(P + 1) < N ? NextInput(P + 1) : PrevInput(N) + 1);
  SetModified(true);
  return true;
}

void TCustomMaskEdit::KeyPress(Char& Key) {
  inherited::KeyPress(Key);
  if (!IsMasked() || Key == 0) return;
  switch (Key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case 3:  // Ctrl+C: the window copies
      return;
    case 22:  // Ctrl+V
      // WMPaste does the work; the key is then cleared so the window does not act on it as well.
      Perform(WM_PASTE);
      Key = 0;
      return;
    case 24:  // Ctrl+X
      Perform(WM_CUT);
      Key = 0;
      return;
  }
  Char K = Key;
  // From here on the window must not see the key: its own typing would insert or delete characters
  // and shift the text against the places.
  Key = 0;
  if (!EditCanModify()) {
    MessageBeep(0);
    return;
  }
  Integer S = GetSelStart(), L = GetSelLength();
  if (K == VK_BACK) {
    if (L > 0) {
      ClearRange(S, S + L);
    } else if (Integer P = PrevInput(S); P >= 0) {
      // Literals are passed over: in "12-34" with the caret behind the dash, Backspace blanks the
      // 2.
      ClearRange(P, P + 1);
    }
    return;
  }
  if (K < 32) return;
  // ClearRange leaves the caret at S, where TypeChar then looks for its place.
  if (L > 0) ClearRange(S, S + L);
  if (!TypeChar(K)) MessageBeep(0);
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  if (!IsMasked() || Key == 0) return;
  Integer S = GetSelStart(), L = GetSelLength();
  Integer N = Integer(FMask.Places.size());
  bool Plain = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  switch (Key) {
    case VK_ESCAPE:
      // Escape is used up only when there is something to restore; otherwise it passes on.
      if (GetEditText() != FOldValue) {
        Reset();
        Key = 0;
      }
      break;
    case VK_DELETE:
      // Cleared before the check for changes, so that even a refused Delete does not reach the
      // window, which would shorten the text.
      Key = 0;
      if (!EditCanModify()) break;
      if (Shift.Contains(ssShift)) Perform(WM_CUT);
      else if (L > 0) ClearRange(S, S + L);
      else if (S < N) ClearRange(S, S + 1);
      break;
    case VK_RIGHT:
      if (!Plain) break;
      Key = 0;
      // Under "00-00", from 1 this asks for 2, the dash, and SetCursor moves on to 3. With a
      // selection the caret goes to its end.
      SetCursor(L > 0 ? S + L : NextInput(S) + 1);
      break;
    case VK_LEFT:
      if (!Plain) break;
      Key = 0;
      if (L > 0) SetCursor(S);
      else SetSelStart(std::max(PrevInput(S), NextInput(0)));
      break;
    case VK_HOME:
      if (!Plain) break;
      Key = 0;
      SetCursor(0);
      break;
    case VK_END:
      if (!Plain) break;
      Key = 0;
      SetCursor(N);
      break;
  }
}

// Applies the rule of Fits to the text shown: an entry left wholly empty passes, otherwise each
// place is checked.
void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  String E = GetEditText();
  if (Integer(E.size()) != Integer(FMask.Places.size())) E = FMask.Format(E, true);
  bool AnyEntered = false;
  for (size_t I = 0; I < FMask.Places.size(); ++I)
    if (!FMask.Places[I].Literal && E[I] != FMask.Blank && E[I] != L' ') AnyEntered = true;
  if (!AnyEntered) return;
  for (size_t I = 0; I < FMask.Places.size(); ++I) {
    const TMaskPlace& P = FMask.Places[I];
    if (P.Literal) continue;
    bool Empty = E[I] == FMask.Blank || E[I] == L' ';
    if ((Empty && P.Required()) || (!Empty && !P.Accept(E[I]))) {
      // Marks the place at fault; CMExit reads this position back to restore it after taking the
      // focus.
      SetSelStart(Integer(I));
      throw EDBEditError(SMaskEditErr);
    }
  }
}

void TCustomMaskEdit::CMEnter(TCMEnter& Message) {
  // Coming back after a failed validation, the text to return to is still the one from before.
  if (!FRefocusing) FOldValue = GetEditText();
  FRefocusing = false;
  inherited::Dispatch(&Message);
  // With AutoSelect the caret is left alone, so as not to disturb a selection.
  if (IsMasked() && !GetAutoSelect()) CheckCursor();
}

void TCustomMaskEdit::CMExit(TCMExit& Message) {
  if (IsMasked() && !GetComponentState().Contains(csDesigning)) {
    try {
      ValidateEdit();
    } catch (...) {
      // Nothing typed is lost: the edit keeps its text and the focus, the caret on the fault.
      Integer Caret = GetSelStart();
      // Must be set before SetFocus, because the CMEnter that follows from it would otherwise take
      // the faulty text as the one to return to.
      FRefocusing = true;
      SetFocus();
      // Taking the focus may move the caret or select the text, so the position is set again.
      SetSelStart(Caret);
      throw;
    }
  }
  inherited::Dispatch(&Message);
}

void TCustomMaskEdit::WMPaste(TMessage& Message) {
  if (!IsMasked()) {
    inherited::Dispatch(&Message);
    return;
  }
  if (!EditCanModify()) return;
  String T = Clipboard()->GetAsText();
  Integer S = GetSelStart(), L = GetSelLength();
  if (L > 0) ClearRange(S, S + L);
  // Control characters such as line breaks are skipped. The first character refused ends the
  // paste, and those already placed stay.
  for (Char C : T)
    if (C >= 32 && !TypeChar(C)) break;
}

void TCustomMaskEdit::WMCut(TMessage& Message) {
  if (!IsMasked()) {
    inherited::Dispatch(&Message);
    return;
  }
  // Copied before the check for changes, so that a text that cannot be modified still reaches the
  // clipboard.
  Perform(WM_COPY);
  if (!EditCanModify()) return;
  Integer S = GetSelStart(), L = GetSelLength();
  if (L > 0) ClearRange(S, S + L);
}

void TCustomMaskEdit::WMClear(TMessage& Message) {
  if (!IsMasked()) {
    inherited::Dispatch(&Message);
    return;
  }
  if (!EditCanModify()) return;
  Integer S = GetSelStart(), L = GetSelLength();
  if (L > 0) ClearRange(S, S + L);
}

void TCustomMaskEdit::WMLButtonUp(TWMMouse& Message) {
  inherited::Dispatch(&Message);
  // The window has placed the caret by now; a click on a literal moves it on to an input place.
  CheckCursor();
}
