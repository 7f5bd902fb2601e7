// The own texts of the session that the server has not answered since they
// went out. A text written to the connection is not yet a text the server
// read: when the connection is lost while the server has said nothing since
// a text went out (a server gone silent is noticed only by the keep-alive),
// that text may never have arrived, and the user is told it is not
// confirmed (it may have arrived all the same). A
// server that says anything after a text (an answer, a presence, the
// keep-alive's answer) has read it first: what went before is taken as
// arrived. The marks are the XMPP client's read marks
// (CXMPPClient::ReadMark). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SentText {
  int recordId = -1;         // the own record in the message store
  std::string user;          // the account whose drafts keep the text
  std::string conversation;  // the conversation's draft key
  std::string text;          // as typed (emoticons as their codes)
};

class UnconfirmedSends {
 public:
  // A text went out while the read mark stood at mark. Texts the server
  // has answered since are forgotten.
  void Sent(SentText text, uint64_t mark);
  // The connection is lost with the read mark at mark: the texts the server
  // said nothing after, oldest first. Everything is forgotten.
  std::vector<SentText> Lost(uint64_t mark);
  // A session that ends otherwise (logged off): nothing is told.
  void Clear() { sent_.clear(); }

  // The draft of a conversation once a text of it is not confirmed: the text
  // first, as it was typed before what waits in the input box.
  static std::string DraftWith(const std::string& lost, const std::string& draft);

 private:
  struct Entry {
    uint64_t mark;
    SentText text;
  };
  std::vector<Entry> sent_;
};
