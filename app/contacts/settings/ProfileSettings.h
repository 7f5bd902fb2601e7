// The personal-information page's decisions, without widgets: what the
// page refuses, how the own vCard is edited (as XML, so nothing of it is
// lost and a nickname's markup stays text), and what is sent, stored and
// shown when the profile changed.
#pragma once

#include <string>

#include "app/contacts/settings/SettingsStore.h"
#include "app/store/Records.h"

namespace settings {

// What the page needs of the running program.
class IProfileServices {
 public:
  virtual ~IProfileServices() = default;
  virtual std::string User() = 0;
  virtual bool LoggedIn() = 0;
  // The session has not learnt the own vCard yet (see
  // IMainWindow::OwnVcardUnknown): no change may be sent.
  virtual bool OwnVcardUnknown() { return false; }
  // The own vCard as XML text, or from the record's fields; false when the
  // request could not be sent.
  virtual bool SendVcardXml(const std::string& vcard) = 0;
  virtual bool SendVcardFields(const ContactInfo& info) = 0;
  // The presence with the new face and nickname.
  virtual void RefreshPresence(const ContactInfo& info) = 0;
  // The nickname the top panel shows.
  virtual void ShowNickname(const std::string& nick) = 0;
  // The own contact row of config.db.
  virtual void SaveOwnContact(const ContactInfo& info) = 0;
  // The user's profile page of the service, in the web browser.
  virtual void OpenProfilePage() {}
};

// The page's values as the controls hold them.
struct ProfileValues {
  std::string nick;  // GBK
  int sex = 1;
  std::string ageText;
  int provinceIndex = 0;  // 34: "其它"
  int searched = 1;
  int face = 0;
};

// The values shown for a record (province "其它" for a code the table lacks).
ProfileValues ProfileFromRecord(const ContactInfo& record);

// The refusal text, or empty. The age must be 1 to 99.
std::string CheckProfile(const ProfileValues& values);

// What 确定 saves: each field the user changed on the page (its value
// differs from shown, what the page showed when it was filled), and for
// every other field the value of now (the record as it is at 确定: the
// own vCard may have come while the page was open).
ProfileValues TakeChanged(const ProfileValues& page, const ProfileValues& shown, const ProfileValues& now);

// The own vCard edited with the fields that differ between old and now:
// AGE, SEX, NICKNAME, REGION, the ispublished attribute and ICON. Missing
// elements go first in the card. changed is false when no field differs;
// isCard false when the text holds no vCard (then the fields are sent).
struct VcardEdit {
  bool changed = false;
  bool isCard = false;
  std::string text;  // GBK XML of the edited card when isCard
};
VcardEdit EditOwnVcard(const std::string& vcardText, const ContactInfo& old, const ContactInfo& now);

// Validation's whole road after the check: builds the new record, edits the
// own vCard as last received (the record's Description) and sends it and the presence, stores the own row and replaces the
// contact part of the record. Answers the refusal text (not logged in, the
// own vCard not known yet, the vCard could not be sent), or empty when
// saved or nothing changed.
std::string SaveProfile(const ProfileValues& values, IProfileServices& services, UserRecord& record);

}  // namespace settings
