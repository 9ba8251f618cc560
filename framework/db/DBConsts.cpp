/*
 * Supplies the dataset layer's message texts, raises database errors with them, and splits field
 * lists. A text with placeholders goes through DatabaseErrorFmt, which fills it in and hands the
 * finished string to DatabaseError, where the throw happens. ExtractFieldName stands apart: it
 * keeps no state, and the caller's position variable carries the progress from one name to the
 * next.
 */
#include "framework/db/DBConsts.h"

#include "framework/classes/Component.h"
#include "framework/db/DBTypes.h"
#include "framework/sysutils/Format.h"
#include "framework/sysutils/Strings.h"

// A const at namespace scope has internal linkage by default in C++. The extern declarations in
// the included header make these constants visible to other units, so a new text needs a
// declaration there too.
const wchar_t* const SFieldNotFound = L"Field '%s' not found";
const wchar_t* const SFieldNameMissing = L"Field name missing";
const wchar_t* const SDuplicateFieldName = L"Duplicate field name '%s'";
const wchar_t* const SInvalidFieldSize = L"Invalid field size";
const wchar_t* const SNotEditing = L"Dataset not in edit or insert mode";
const wchar_t* const SFieldReadOnly = L"Field '%s' cannot be modified";
const wchar_t* const SRecordNotFound = L"Record not found";
const wchar_t* const SNoDataFound = L"No data found";
const wchar_t* const SDataSetClosed = L"Cannot perform this operation on a closed dataset";
const wchar_t* const SDataSetOpen = L"Cannot perform this operation on an open dataset";
const wchar_t* const SCircularDataLink = L"Circular datalinks are not allowed";
const wchar_t* const SUnknownFieldType = L"Field '%s' is of an unknown type";
const wchar_t* const SNoFieldsDefined = L"No fields defined. Cannot create dataset.";
const wchar_t* const SDataSetMissing = L"Field '%s' has no dataset";
const wchar_t* const SPropDefByLookup = L"Property already defined by lookup field";
const wchar_t* const SNotAllowedInDBCtrlGrid = L"Operation not allowed in a DBCtrlGrid";
const wchar_t* const SDeleteRecordQuestion = L"Delete record?";
const wchar_t* const SFieldRequired = L"Field '%s' must have a value";
const wchar_t* const SFindRecordNotSupported = L"FindRecord is not supported";
const wchar_t* const SDataSetEmpty = L"Cannot perform this operation on an empty dataset";
const wchar_t* const SDataSetReadOnly = L"Cannot modify a read-only dataset";
const wchar_t* const SNotIndexField = L"Field '%s' is not indexed and cannot be modified";
// Arguments are positional: field name, expected type, actual type. The invalid-value texts below
// take the rejected value first and the field name second.
const wchar_t* const SFieldTypeMismatch = L"Type mismatch for field '%s', expecting: %s actual: %s";
const wchar_t* const SInvalidIntegerValue = L"'%s' is not a valid integer value for field '%s'";
const wchar_t* const SInvalidFloatValue = L"'%s' is not a valid floating point value for field '%s'";
const wchar_t* const SInvalidBoolValue = L"'%s' is not a valid boolean value for field '%s'";
const wchar_t* const SFieldValueError = L"Invalid value for field '%s'";
const wchar_t* const SFieldRangeError = L"%s is not a valid value for field '%s'. The allowed range is %s to %s";
const wchar_t* const SFieldIndexError = L"Field index out of range";
const wchar_t* const STooManyValues = L"%d values given for the %d fields of a record";
const wchar_t* const SLookupInfoError = L"Lookup information for field '%s' is incomplete";
const wchar_t* const SFieldNotInFilter = L"Field '%s' cannot be used in a filter expression";
const wchar_t* const SInvalidFilterValue = L"'%s' is not a valid value for field '%s'";
const wchar_t* const SFieldAccessError = L"Cannot access field '%s' as type %s";
const wchar_t* const SInvalidCalcType = L"Field '%s' cannot be a calculated or lookup field";
const wchar_t* const SFieldOutOfRange = L"Value of field '%s' is out of range";
const wchar_t* const SParameterNotFound = L"Parameter '%s' not found";
const wchar_t* const SIndexNotFound = L"Index '%s' not found";
const wchar_t* const SDuplicateIndexName = L"Duplicate index name '%s'";
const wchar_t* const SNoDetailFilter = L"Filter property cannot be used for detail tables";
const wchar_t* const SNotBrowsing = L"Cannot perform this operation while editing";
const wchar_t* const STextFalse = L"False";
const wchar_t* const STextTrue = L"True";
const wchar_t* const STooManyColumns = L"Grid requested to display more than 256 columns";

// The finished message is passed to Format as an argument, not as the pattern, so a percent sign
// inside it is not read as a placeholder.
void DatabaseError(const String& Message, TComponent* Component) {
  if (Component && !Component->GetName().empty())
    throw EDatabaseError(Format(L"%s: %s", {Component->GetName(), Message}));
  throw EDatabaseError(Message);
}

// Args must match the placeholders of Message in order and type, for example two integers for
// STooManyValues.
void DatabaseErrorFmt(const String& Message, TVarRecs Args, TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

// Pos must be at least 1, because characters are read at I - 1. With "ID; Name" and Pos 1 the scan
// stops at 3, returns "ID" and leaves Pos at 4; the next call returns "Name" and leaves Pos at 9,
// past the length of 8, which ends a caller's loop.
String ExtractFieldName(const String& Fields, Integer& Pos) {
  Integer I = Pos;
  while (I <= Length(Fields) && Fields[I - 1] != L';') ++I;
  String Result = Trim(Copy(Fields, Pos, I - Pos));
  // Stepping over one separator only means "A;;B" yields an empty name in the middle, while "A;"
  // yields no extra name after "A".
  if (I <= Length(Fields) && Fields[I - 1] == L';') ++I;
  Pos = I;
  return Result;
}
