#pragma once
// The drop-down form call parameters of a bar's edit buttons: they read and write the value
// through the editor or the bar, tell the form which bar, button and cell it came from, and
// release the buttons and guard the grid against the closing click when the form closes.

#include "framework/Classes.h"
#include "kvlib/foundation/DropDownFormKv.h"

class TAxisBarEditButtonKv;
class TAxisBarKv;
class TInCellPlaceBoxKv;

// What the form gets to know about its call.
class TAxisGridDropDownFormSysParams : public TEditControlDropDownFormSysParams {
  DECLARE_CLASS(TAxisGridDropDownFormSysParams, TEditControlDropDownFormSysParams)
 public:
  TAxisGridDropDownFormSysParams() = default;

  TAxisBarKv* FAxisBar = nullptr;
  TAxisBarEditButtonKv* FEditButton = nullptr;
  TRect FEditorScreenRect;
  TRect FEditorRect;
  TInCellPlaceBoxKv* FPlaceBox = nullptr;  // the grid's buffer owns it
};

class TAxisBarDropDownFormCallParamsKv : public TDropDownFormCallParamsKv {
  DECLARE_CLASS(TAxisBarDropDownFormCallParamsKv, TDropDownFormCallParamsKv)
 public:
  explicit TAxisBarDropDownFormCallParamsKv(TAxisBarEditButtonKv* EditButton);

  TEditButtonKv* GetEditButton() override;
  TAxisBarEditButtonKv* GetAxisBarEditButton() const { return FEditButton; }
  // The editor's text, else the bar's field value, else Null.
  void GetVarValue(Variant& VarValue) override;
  TInCellPlaceBoxKv* GetPlaceBox() const { return FPlaceBox; }
  // Set by the grid before a call from a cell; nil for a call from the editor.
  void SetPlaceBox(TInCellPlaceBoxKv* Value) { FPlaceBox = Value; }

 protected:
  TDropDownFormSysParams* CreateSysParams() override;
  void FillSysParams(TDropDownFormSysParams* SysParams) override;
  void DoOpenDropDownForm(TCustomForm*& DropDownForm, TDynVarsKv* DynParams, TDropDownFormSysParams* SysParams) override;
  // The base steps, then a cell button that opened the form is held down while it is open.
  void PrepareDropDownForm(TCustomForm* DropDownForm, TDynVarsKv* DynParams, TDropDownFormSysParams* SysParams) override;
  void DropDownFormClosed(bool Accept, TCustomForm* DropDownForm, TDropDownFormSysParams* SysParams,
                          TDynVarsKv* DynParams) override;
  // Through the editor's text and the bar's SetValueAsText, else the bar's SetValueAsVariant.
  void SetVarValue(const Variant& VarValue) override;

 private:
  TAxisBarEditButtonKv* FEditButton;  // the button owns these parameters
  TInCellPlaceBoxKv* FPlaceBox = nullptr;
};
