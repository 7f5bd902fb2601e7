// What a link does, without a window: each case clicks one link of a
// transcript (or of the view) over a recording view holding a few stored
// records, and compares the steps it took, in order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/chat/ChatLinks.h"
#include "app/chat/ChatLogic.h"
#include "app/chat/TranscriptRanges.h"
#include "app/session/Neighbours.h"

namespace {

// The ids decide which lookup answers: ChatRecord knows 1 and 2, MediaRecord knows 3, and 99 is
// found by neither.
constexpr int kRequest = 1;   // a friend request of 30003@mur/home
constexpr int kText = 2;      // a text of 20002@mur/pc, a contact
constexpr int kVoice = 3;     // a voice message of 30004@mur, a stranger
constexpr int kMissing = 99;  // no longer in the store

// Stands in for the window behind the links. Calls that have an effect append a step to the log;
// lookups such as Subscription or RosterId answer silently, so the expected strings below list
// effects and their order, not the questions asked on the way.
class RecordingSide final : public ILinkSide {
 public:
  bool autoAdd = true, serviceLinks = false, contentPages = true;
  std::map<std::string, std::string> subscriptions;  // user -> subscription
  std::string memberUser;
  std::vector<std::string> log;

  // For an unknown id it returns false and leaves the record untouched, which is how a message no
  // longer stored looks to the link code.
  bool ChatRecord(int id, ChatMessageRecord& r) override {
    if (id == kRequest) r.Sender = "30003@mur/home";
    else if (id == kText) r.Sender = "20002@mur/pc";
    else return false;
    r.ID = id;
    return true;
  }
  // The voice message is found here and not through ChatRecord, so a reply to it works only if the
  // link code asks this lookup too.
  bool MediaRecord(int id, ViewMessageRecord& r) override {
    if (id != kVoice) return false;
    r.ID = id;
    r.Sender = "30004@mur";
    return true;
  }
  void SetFlag(int id, int flag) override { log.push_back("flag " + std::to_string(id) + "=" + std::to_string(flag)); }
  void DisableItemLink(int id) override { log.push_back("plain " + std::to_string(id)); }
  void AnswerFriendRequest(const CJabberID& j, bool yes) override { log.push_back((yes ? "agree " : "refuse ") + j.Full()); }
  bool AutoAdd() override { return autoAdd; }
  // A user missing from the map gives an empty string, which stands for "not in the roster" and
  // differs from the subscription "none".
  std::string Subscription(const CJabberID& j) override {
    const auto it = subscriptions.find(j.User());
    return it == subscriptions.end() ? std::string() : it->second;
  }
  void AddContact(const CJabberID& j) override { log.push_back("add " + j.Full()); }
  // 0 means no roster entry. In the reply cases the contact 20002 gets "tick 77", while the
  // stranger 30004 gets no tick step at all.
  DWORD RosterId(const CJabberID& j) override { return j.User() == "20002" ? 77 : 0; }
  void ClearChecked() override { log.push_back("untick all"); }
  void AddChecked(DWORD id) override { log.push_back("tick " + std::to_string(id)); }
  void RedrawContacts() override { log.push_back("redraw panel"); }
  void ClearRecipients() override { log.push_back("no recipients"); }
  int AddRecipient(const CJabberID& j) override {
    log.push_back("recipient " + j.Full());
    return 1;
  }
  void UpdateRecipientText() override { log.push_back("recipient line"); }
  void OpenHistory(const CJabberID& j) override { log.push_back("history " + j.Full()); }
  void ShowContactCard(const std::string& j) override { log.push_back("card " + j); }
  // Logs a step only when it also reports success. With contentPages off it leaves no trace, and
  // the caller must not minimise the frame.
  bool OpenContentPage(const std::string& a) override {
    if (contentPages) log.push_back("page " + a);
    return contentPages;
  }
  void MinimiseFrame() override { log.push_back("minimise"); }
  // Gives the same user whatever room address is asked about; empty means the room did not reveal
  // who the member is.
  std::string RoomMemberUser(const CJabberID&) override { return memberUser; }
  // A false answer sends the link on to OpenWebPage, so the default serviceLinks = false is what
  // lets the web steps appear in the first test.
  bool OpenServiceLink(const std::string& u) override {
    if (serviceLinks) log.push_back("service link " + u);
    return serviceLinks;
  }
  // The one host whose links get the session parameters. The user part of OwnJid and the SessionId
  // supply their values: MUR=10001 and MURSID=77.
  std::vector<std::string> ServiceHosts() override { return {"space.zavi.example"}; }
  CJabberID OwnJid() override { return CJabberID("10001@mur"); }
  std::string SessionId() override { return "77"; }
  void OpenWebPage(const std::string& u) override { log.push_back("web " + u); }
  void PlayVoice(int id) override { log.push_back("play " + std::to_string(id)); }
  void StopVoice() override { log.push_back("stop"); }
  void AttachmentLink(int id, int command) override {
    log.push_back("attachment " + std::to_string(id) + " " + std::to_string(command));
  }
};

// The separator goes between steps only, and an empty log gives an empty string, so a case that
// expects "" says that nothing at all happened.
std::string Joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const auto& s : steps) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// A click on a link the transcript knows: it carries the message id and the command, and the text
// where the command needs an address.
LinkClick Link(int id, int command, const char* text = "") {
  LinkClick c;
  c.known = true;
  c.id = id;
  c.command = command;
  c.text = text;
  return c;
}

// A click on plain text recognised as an address. The fields known, id and command keep their
// defaults, so the text is all the link code can go by.
LinkClick Typed(const char* text) {
  LinkClick c;
  c.text = text;
  return c;
}

TEST(ChatLinksTest, EachLinkTakesItsRoad) {
  // The partner has a resource, which makes the difference between roads visible: the history
  // opens for 20002@mur without it, while a reply takes the record's sender in full, 20002@mur/pc.
  const CJabberID peer("20002@mur/pc");
  struct Case {
    const char* name;
    int kind;
    LinkClick click;
    const char* steps;
  } cases[] = {
      {"reply in the combined window: a contact", kViewOwn, Link(kText, kLinkReply),
       "untick all; no recipients; tick 77; redraw panel; recipient 20002@mur/pc; recipient line"},
      {"reply to a voice message of a stranger", kViewOwn, Link(kVoice, kLinkReply),
       "untick all; no recipients; redraw panel; recipient 30004@mur; recipient line"},
      {"reply elsewhere: nothing", kViewSingle, Link(kText, kLinkReply), ""},
      {"reply to a record gone", kViewOwn, Link(kMissing, kLinkReply), ""},
      {"refuse a friend request", kViewOwn, Link(kRequest, kLinkRejectFriend),
       "flag 1=4; plain 1; plain 1; refuse 30003@mur/home"},
      {"a friend request gone", kViewOwn, Link(kMissing, kLinkAcceptFriend), ""},
      {"the history of the partner", kViewSingle, Link(0, kLinkHistory), "history 20002@mur"},
      {"the sender's card", kViewOwn, Link(kRequest, kLinkFriendDetails), "card 30003@mur/home"},
      {"the card of a record gone", kViewOwn, Link(kMissing, kLinkFriendDetails), ""},
      {"a content page", kViewSingle, Link(kText, kLinkContentPage, "http://cms.zavi.example/page/7"),
       "page http://cms.zavi.example/page/7; minimise"},
      {"a content page without an address", kViewSingle, Link(kText, kLinkContentPage), ""},
      {"a service web link carries the session", kViewSingle,
       Link(kText, kLinkWebAddress, "http://space.zavi.example/blog"),
       "web http://space.zavi.example/blog?&MUR=10001&MURSID=77"},
      {"a foreign web link does not", kViewSingle, Link(kText, kLinkWebAddress, "https://evil.example/x"),
       "web https://evil.example/x"},
      {"a web link of another scheme", kViewSingle, Link(kText, kLinkWebAddress, "javascript:alert(1)"), ""},
      {"a typed address opens as it stands", kViewSingle, Typed("http://space.zavi.example/x"),
       "web http://space.zavi.example/x"},
      {"typed text that is no address", kViewSingle, Typed("file:///etc/passwd"), ""},
      {"play", kViewSingle, Link(kVoice, kLinkPlayVoice), "play 3"},
      {"stop", kViewSingle, Link(kVoice, kLinkStopVoice), "stop"},
      {"receive an attachment", kViewSingle, Link(kVoice, kLinkTransfer), "attachment 3 6"},
      {"open its file", kViewSingle, Link(kVoice, kLinkOpenFile), "attachment 3 7"},
      {"open its folder", kViewSingle, Link(kVoice, kLinkOpenFolder), "attachment 3 8"},
      {"save it as", kViewSingle, Link(kVoice, kLinkSaveAs), "attachment 3 9"},
      {"cancel it", kViewSingle, Link(kVoice, kLinkCancel), "attachment 3 10"},
      {"command 3 does nothing", kViewSingle, Link(kText, 3), ""},
  };
  // Each case gets a new side, so its log holds the steps of one click only.
  for (const Case& c : cases) {
    RecordingSide side;
    ChatLinks(side, c.kind).Follow(c.click, peer);
    // The comparison also pins the order. A refused request is flagged and its links made plain
    // before the refusal goes out. An address without a query gets "?" before the appended
    // "&MUR=", and attachment commands reach the view with their number unchanged, such as 6 for
    // kLinkTransfer.
    EXPECT_EQ(Joined(side.log), c.steps) << c.name;
  }
}

// The user asks back when AutoAdd is on and the subscription is empty, "none" or "from". With "to"
// or "both" the user already sees the other side, so no request is needed.
TEST(ChatLinksTest, AcceptingAFriendRequestAsksBackWhomTheUserDoesNotSee) {
  struct Case {
    const char* name;
    bool autoAdd;
    const char* subscription;  // "": not in the roster
    bool asked;
  } cases[] = {
      {"stranger", true, "", true},  {"none", true, "none", true}, {"from", true, "from", true},
      {"to", true, "to", false},     {"both", true, "both", false}, {"AutoAdd off", false, "", false},
  };
  for (const Case& c : cases) {
    RecordingSide side;
    side.autoAdd = c.autoAdd;
    // An empty subscription gets no map entry; Subscription then answers with an empty string.
    if (*c.subscription) side.subscriptions["30003"] = c.subscription;
    // The peer passed here is the user's own address, yet the steps name 30003@mur/home: the
    // answer goes to the sender of the stored request, not to the peer.
    ChatLinks(side, kViewOwn).Follow(Link(kRequest, kLinkAcceptFriend), CJabberID("10001@mur"));
    // The request back must follow the agreement, never come before it.
    EXPECT_EQ(Joined(side.log), std::string("flag 1=4; plain 1; plain 1; agree 30003@mur/home") +
                                    (c.asked ? "; add 30003@mur/home" : ""))
        << c.name;
  }
}

TEST(ChatLinksTest, TheLinkServiceTakesTheMessagesWebLinks) {
  RecordingSide side;
  side.serviceLinks = true;
  // One ChatLinks serves all the clicks of this test and works on the same side throughout, so the
  // log adds up until it is cleared and later flag changes take effect.
  ChatLinks links(side, kViewSingle);
  links.Follow(Link(kText, kLinkWebAddress, "http://space.zavi.example/blog"), CJabberID("20002@mur"));
  links.Follow(Link(kText, kLinkWebAddress, "javascript:alert(1)"), CJabberID("20002@mur"));
  // A typed address still goes to the browser as it stands.
  links.Follow(Typed("http://space.zavi.example/x"), CJabberID("20002@mur"));
  // The javascript link leaves no step although the link service would have accepted and logged
  // it, so the scheme is checked before the service is asked.
  EXPECT_EQ(Joined(side.log), "service link http://space.zavi.example/blog; web http://space.zavi.example/x");
  // Without a content-page host, nothing opens and the chat stays.
  side.log.clear();
  side.contentPages = false;
  // The empty log afterwards shows that a page that did not open neither minimises the frame nor
  // falls back to the browser.
  links.Follow(Link(kText, kLinkContentPage, "http://cms.zavi.example/page/7"), CJabberID("20002@mur"));
  EXPECT_TRUE(side.log.empty());
}

// Clearing the recipients redraws the contact panel before the recipient list is emptied, whereas
// a reply empties the list first. For a private room chat the card is that of the revealed user on
// the main server, 30003@mur, not the room address.
TEST(ChatLinksTest, TheViewsOwnLinksAndThePartnersCard) {
  struct Case {
    const char* name;
    int kind;
    int link;
    const char* peer;
    const char* memberUser;
    const char* steps;
  } cases[] = {
      {"clear the recipients", kViewOwn, IDC_LINK_CLEAR, "10001@mur", "",
       "untick all; redraw panel; no recipients; recipient line"},
      {"the recipient line does nothing", kViewOwn, IDC_LINK_RECIPIENTS, "10001@mur", "", ""},
      {"a contact's card", kViewSingle, IDC_LINK_PEER, "20002@mur/pc", "", "card 20002@mur/pc"},
      {"a room member the room revealed", kViewPrivate, IDC_LINK_PEER, "talk@conference.mur/阿花", "30003",
       "card 30003@mur"},
      {"a room member it did not", kViewPrivate, IDC_LINK_PEER, "talk@conference.mur/阿花", "", ""},
      {"no card in a group window", kViewGroup, IDC_LINK_PEER, "10001@mur", "", ""},
  };
  for (const Case& c : cases) {
    RecordingSide side;
    side.memberUser = c.memberUser;
    ChatLinks(side, c.kind).RunViewLink(c.link, CJabberID(c.peer));
    EXPECT_EQ(Joined(side.log), c.steps) << c.name;
  }
}

}  // namespace
