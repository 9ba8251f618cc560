#pragma once
// The address form: the operator types the server's IPv4 address in four parts; it is probed on
// the server port and, answering or confirmed, added to the picker's list.

#include "framework/Forms.h"

class TButton;
class TDBNumberEditKv;
class TLabel;
class TListBox;

class TfrmIp : public TForm {
  DECLARE_CLASS(TfrmIp, TForm)
 public:
  using TForm::TForm;
  ~TfrmIp() override;

  void FormShow(TObject* Sender);
  // The key-down event of all four parts: Up and Down do not step them.
  void txIp1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // The change event of all four parts: notes an entry outside the part's range.
  void txIp1Change(TObject* Sender);
  void cmdtamamClick(TObject* Sender);

  TLabel* Label1 = nullptr;
  TDBNumberEditKv* txIp1 = nullptr;
  TDBNumberEditKv* txIp2 = nullptr;
  TDBNumberEditKv* txIp3 = nullptr;
  TDBNumberEditKv* txIp4 = nullptr;
  TButton* cmdtamam = nullptr;
  Word ServerPort = 5452;
  // The picker's list, where the accepted address goes.
  TListBox* ServerList = nullptr;

  PUBLISHED_DECL(TfrmIp);

 protected:
  void Loaded() override;

 private:
  void FitLabel();
  // The part (1 to 4) of an octet edit, 0 for another control.
  Integer PartOf(TObject* Edit) const;
  // Per part: the operator typed a number outside its range, which the edit took as the nearest
  // one of the range, shown only once the edit has lost the focus.
  bool FOutOfRange[4] = {};
};

// The last address form the picker opened (owned by the application).
extern TfrmIp* frmIp;

// The range each part of a typed address may take: 1-223, 0-255, 0-255, 1-254.
struct TOctetRange {
  Integer Min, Max;
};
TOctetRange OctetRange(Integer Part);
