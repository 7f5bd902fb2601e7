#include "app/contacts/settings/ProfileSettings.h"

#include <iksemel.h>

#include <cstdlib>
#include <memory>

#include "app/session/Neighbours.h"
#include "app/store/CommonHelpers.h"
#include "core/Text.h"

namespace settings {

namespace {

constexpr int kOtherProvince = kProvinceCount;  // "其它"

struct IksDeleter {
  void operator()(iks* x) const {
    if (x) iks_delete(x);
  }
};

// The card's element holds value as its only text; a missing element is
// put first in the card.
void SetElement(iks* card, const char* name, const std::string& value) {
  iks* el = iks_find(card, name);
  if (!el) {
    iks* first = iks_child(card);
    el = first ? iks_prepend(first, name) : iks_insert(card, name);
  }
  for (iks* c = iks_child(el); c;) {
    iks* next = iks_next(c);
    iks_hide(c);
    c = next;
  }
  if (!value.empty()) iks_insert_cdata(el, value.c_str(), value.size());
}

// The <vCard> element of the text: the root, or a child of it.
iks* FindCard(iks* root) {
  if (!root) return nullptr;
  if (iks_type(root) == IKS_TAG && iks_name(root) && std::string(iks_name(root)) == "vCard") return root;
  return iks_find(root, "vCard");
}

}  // namespace

ProfileValues ProfileFromRecord(const ContactInfo& r) {
  ProfileValues v;
  v.nick = r.Nick;
  v.sex = r.Gender;
  v.ageText = std::to_string(r.Age);
  const int index = ProvinceIndexOf(r.Province);
  v.provinceIndex = index < 0 ? kOtherProvince : index;
  v.searched = r.Searched;
  v.face = r.Face;
  return v;
}

std::string CheckProfile(const ProfileValues& v) {
  if (v.nick.empty()) return "昵称不能为空";
  const int age = std::atoi(v.ageText.c_str());
  if (age < 1 || age > 99) return "年龄必须为1~99之间的数";
  return std::string();
}

ProfileValues TakeChanged(const ProfileValues& page, const ProfileValues& shown, const ProfileValues& now) {
  ProfileValues v = now;
  if (page.nick != shown.nick) v.nick = page.nick;
  if (page.sex != shown.sex) v.sex = page.sex;
  if (page.ageText != shown.ageText) v.ageText = page.ageText;
  if (page.provinceIndex != shown.provinceIndex) v.provinceIndex = page.provinceIndex;
  if (page.searched != shown.searched) v.searched = page.searched;
  if (page.face != shown.face) v.face = page.face;
  return v;
}

VcardEdit EditOwnVcard(const std::string& vcardText, const ContactInfo& old, const ContactInfo& now) {
  VcardEdit out;
  out.changed = old.Age != now.Age || old.Gender != now.Gender || old.Nick != now.Nick ||
                old.Province != now.Province || old.Searched != now.Searched || old.Face != now.Face;
  if (!out.changed) return out;
  // The card is parsed as UTF-8 (the wire form); the program's texts are GBK.
  const std::string utf8 = AnsiToUtf8(vcardText);
  int err = 0;
  std::unique_ptr<iks, IksDeleter> root(
      utf8.empty() ? nullptr : iks_tree(utf8.c_str(), utf8.size(), &err));
  iks* card = FindCard(root.get());
  if (!card) return out;
  out.isCard = true;
  // Inserted in the order below, each before the others: ICON ends first.
  if (old.Age != now.Age) SetElement(card, "AGE", std::to_string(now.Age));
  if (old.Gender != now.Gender) SetElement(card, "SEX", std::to_string(now.Gender));
  if (old.Nick != now.Nick) SetElement(card, "NICKNAME", AnsiToUtf8(now.Nick));
  if (old.Province != now.Province) SetElement(card, "REGION", std::to_string(now.Province));
  if (old.Searched != now.Searched)
    iks_insert_attrib(card, "ispublished", std::to_string(now.Searched).c_str());
  if (old.Face != now.Face) SetElement(card, "ICON", std::to_string(now.Face));
  const char* text = iks_string(iks_stack(card), card);
  out.text = Utf8ToAnsi(text ? text : "");
  return out;
}

std::string SaveProfile(const ProfileValues& v, IProfileServices& services, UserRecord& record) {
  ContactInfo now = record;  // presence, signature, ignore flag and photo key
  now.Number = services.User().empty() ? record.Number : services.User();
  now.Nick = v.nick;
  now.Gender = v.sex;
  now.Age = std::atoi(v.ageText.c_str());
  // "其它" keeps a stored code the table does not hold, so that merely
  // showing such a profile does not count as a change.
  now.Province = v.provinceIndex == kOtherProvince && ProvinceIndexOf(record.Province) < 0
                     ? record.Province
                     : ProvinceCodeAt(v.provinceIndex);
  now.Searched = v.searched;
  now.Face = v.face;
  const ContactInfo old = record;
  const VcardEdit edit = EditOwnVcard(record.Description, old, now);
  if (edit.changed) {
    // A change refused here shows nowhere, the top panel's nickname
    // included.
    if (!services.LoggedIn()) return kProfileOfflineText;
    // Built from the stored fields and the defaults, the vCard would
    // replace the account's at the service.
    if (services.OwnVcardUnknown()) return kOwnVcardUnknownText;
    const bool sent = edit.isCard ? services.SendVcardXml(edit.text) : services.SendVcardFields(now);
    if (!sent) return "个人信息发送失败, 请稍后再试";
  }
  services.ShowNickname(now.Nick);
  if (!edit.changed) return std::string();
  if (edit.isCard) now.Description = edit.text;
  services.RefreshPresence(now);
  services.SaveOwnContact(now);
  static_cast<ContactInfo&>(record) = now;
  return std::string();
}

}  // namespace settings
