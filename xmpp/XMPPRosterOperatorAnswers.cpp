// Operator and account answers: phone protection, the stored own location,
// the stranger-blocking rule, the operators' online notices, kick-off, the
// global keyword filter and the password change; the phone-protection and
// kick-off requests.
#include <cstdlib>
#include <cstring>

#include "xmpp/AnswerCheck.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/RosterOperatorAnswers.h"

namespace {

// The operators' component: the service domain with the resource admin.
const char kAdmin[] = "mur/admin";

// Reads a numeric attribute. An absent one counts as 0, so callers can't tell it from a written
// "0", and text that doesn't start with a number gives 0 as well.
int Number(const char* text) { return text ? std::atoi(text) : 0; }

// Builds the shell shared by the requests below and hands back two pointers into one tree: the iq,
// which the caller sends, and through query the child element it still has to fill.
iks* NewQueryIq(const char* type, const char* to, const std::string& id, const char* xmlns, bool toFirst,
                iks** query) {
  iks* iq = iks_new("iq");
  // The flag changes only the order in which the attributes are written out: to, id, type for the
  // phone requests, and type, to, id for the kick-off ones.
  if (toFirst) {
    iks_insert_attrib(iq, "to", to);
    iks_insert_attrib(iq, "id", id.c_str());
    iks_insert_attrib(iq, "type", type);
  } else {
    iks_insert_attrib(iq, "type", type);
    iks_insert_attrib(iq, "to", to);
    iks_insert_attrib(iq, "id", id.c_str());
  }
  *query = iks_insert(iq, "query");
  iks_insert_attrib(*query, "xmlns", xmlns);
  return iq;
}

}  // namespace

// ---- requests ----

int RosterOperatorAnswers::GetProtectPhone() {
  iks* query = nullptr;
  iks* iq = NewQueryIq("get", g_gateway_service, MakeRequestId(m_link.Channel()), "mur:protect:phone", true, &query);
  return m_link.Send(iq);
}

// Differs from GetProtectPhone only in the type and the phone child. The id is generated per
// request, so OnProtectPhone tells its answers apart by their shape and not by the id.
int RosterOperatorAnswers::SetProtectPhone(const char* phone) {
  iks* query = nullptr;
  iks* iq = NewQueryIq("set", g_gateway_service, MakeRequestId(m_link.Channel()), "mur:protect:phone", true, &query);
  std::string text = WireText(phone);
  iks* node = iks_insert(query, "phone");
  // iksemel takes a length of 0 as "measure the text yourself", so an empty number is left out
  // here and the phone element goes out without content.
  if (!text.empty()) iks_insert_cdata(node, text.c_str(), text.size());
  return m_link.Send(iq);
}

// The id is a fixed word because OnKickOff recognises the answer by it. Changing "GetKickoff" here
// without changing it there would turn the state answer into a plain result.
int RosterOperatorAnswers::GetUserKickoff(const char* jid) {
  iks* query = nullptr;
  iks* iq = NewQueryIq("get", kAdmin, "GetKickoff", "mur:iq:kickoff", false, &query);
  iks_insert_attrib(iks_insert(query, "item"), "jid", WireText(jid).c_str());
  return m_link.Send(iq);
}

// The id carries the direction of the change, and OnKickOff passes it on to the listener as the
// result. Any nonzero value counts as a kick-off: 5 gives the id "Kickoff" and the attribute "1",
// while 0 gives "UndoKickoff" and "0".
int RosterOperatorAnswers::SetUserKickoff(const char* jid, int kickoff) {
  iks* query = nullptr;
  iks* iq = NewQueryIq("set", kAdmin, kickoff ? "Kickoff" : "UndoKickoff", "mur:iq:kickoff", false, &query);
  iks* item = iks_insert(query, "item");
  iks_insert_attrib(item, "jid", WireText(jid).c_str());
  iks_insert_attrib(item, "kickoff", kickoff ? "1" : "0");
  return m_link.Send(iq);
}

// ---- answers ----

void RosterOperatorAnswers::OnProtectPhone(NodeHeader& header) {
  // Two answer shapes are accepted: the phone directly under the stanza, which counts as success
  // and clears the last error, or the phone inside the query, where an error element may come
  // along.
  if (!IsAnswerSender(header, *m_link.Channel())) return;
  std::string phone;
  if (iks* direct = iks_find(header.node, "phone")) {
    phone = ReceivedText(iks_cdata(iks_child(direct)));
    m_link.SetLastError(std::string());
  } else {
    // The error text replaces the last error even when it is empty, so a failure from an earlier
    // request doesn't stick to this answer. It has to be stored before the listener call, which
    // reads it back through LastError.
    m_link.SetLastError(ReceivedText(iks_find_cdata(header.node, "error")));
    phone = ReceivedText(iks_find_cdata(iks_find(header.node, "query"), "phone"));
  }
  if (m_link.Listener()) m_link.Listener()->OnProtectPhone(phone.c_str(), m_link.LastError().c_str());
}

void RosterOperatorAnswers::OnNevaroLocation(NodeHeader& header) {
  if (!IsAnswerSender(header, *m_link.Channel())) return;
  // The location is looked up inside the stanza's first child element, whatever that element is
  // called.
  iks* location = iks_find(iks_first_tag(header.node), "location");
  if (!location || !m_link.Listener()) return;
  // Each call returns a temporary string that lives until the listener call ends, so the listener
  // has to copy what it wants to keep.
  auto attr = [&](const char* name) { return ReceivedTextRaw(iks_find_attrib(location, name)); };
  m_link.Listener()->OnNevaroLocation(attr("x").c_str(), attr("y").c_str(), attr("visible").c_str(),
                                attr("time").c_str(), attr("desc").c_str());
}

void RosterOperatorAnswers::OnBlockStranger(NodeHeader& header) {
  if (!IsAnswerSender(header, *m_link.Channel())) return;
  iks* query = iks_find(header.node, "query");
  if (!query) return;
  // A query without an item is still reported, with three empty texts; an answer without a query
  // is dropped silently.
  std::string action, type, value;
  if (iks* item = iks_find(query, "item")) {
    action = ReceivedTextRaw(iks_find_attrib(item, "action"));
    type = ReceivedTextRaw(iks_find_attrib(item, "type"));
    value = ReceivedTextRaw(iks_find_attrib(item, "value"));
  }
  if (m_link.Listener()) m_link.Listener()->OnBlockStranger(action.c_str(), type.c_str(), value.c_str());
}

void RosterOperatorAnswers::OnNotifyManage(NodeHeader& header) {
  if (!IsAnswerSender(header, *m_link.Channel(), kAdmin) || !m_link.Listener()) return;
  // Errors are handled before the id is looked at, so a failed add, delete or listing ends up in
  // the same callback, and the id passed along tells which one it was.
  if (header.subtype == IKS_TYPE_ERROR) {
    iks* error = iks_find(header.node, "error");
    std::string text = ReceivedText(iks_cdata(iks_child(error)));
    m_link.Listener()->OnNotifyError(header.id, Number(iks_find_attrib(error, "code")), text.c_str());
    return;
  }
  // The answer is matched to its request purely by the id. An id other than these three is
  // ignored.
  if (Equals(header.id, "MurInformAdd")) {
    m_link.Listener()->OnNotifyAdded();
  } else if (Equals(header.id, "MurInformDel")) {
    m_link.Listener()->OnNotifyDeleted();
  } else if (Equals(header.id, "MurInformGet")) {
    m_link.Listener()->OnNotifyListBegin();
    // The notices sit in the iq itself or in its query.
    iks* holder = iks_find(header.node, "message") ? header.node : iks_first_tag(header.node);
    // Siblings that are not messages are skipped. The begin and end calls enclose the loop, so an
    // empty list still reaches the listener as a begin followed directly by an end.
    for (iks* m = iks_first_tag(holder); m; m = iks_next_tag(m)) {
      if (!Equals(iks_name(m), "message")) continue;
      std::string res = ReceivedTextRaw(iks_find_attrib(m, "res"));
      std::string subject = ReceivedText(iks_find_cdata(m, "subject"));
      std::string body = ReceivedText(iks_find_cdata(m, "body"));
      m_link.Listener()->OnNotifyItem(subject.c_str(), body.c_str(), Number(iks_find_attrib(m, "scn")),
                                Number(iks_find_attrib(m, "createtime")), Number(iks_find_attrib(m, "expires")),
                                res.c_str());
    }
    m_link.Listener()->OnNotifyListEnd();
  }
}

void RosterOperatorAnswers::OnKickOff(NodeHeader& header) {
  if (!IsAnswerSender(header, *m_link.Channel(), kAdmin) || !m_link.Listener()) return;
  std::string id = ReceivedText(header.id);
  if (header.subtype == IKS_TYPE_ERROR) {
    m_link.Listener()->OnKickoffError(id.c_str());
    return;
  }
  // Only this id carries a state to read. Without an item as the first entry, or without a kickoff
  // attribute on it, nothing is reported, so a missing value is not mistaken for 0.
  if (id == "GetKickoff") {
    iks* item = iks_first_tag(iks_first_tag(header.node));
    if (!item || !Equals(iks_name(item), "item")) return;
    std::string jid = ReceivedText(iks_find_attrib(item, "jid"));
    if (const char* kickoff = iks_find_attrib(item, "kickoff"))
      m_link.Listener()->OnKickoffState(jid.c_str(), std::atoi(kickoff));
    return;
  }
  // Any other id that is not an error counts as a completed change; "Kickoff" and "UndoKickoff"
  // from SetUserKickoff arrive here.
  m_link.Listener()->OnKickoffResult(id.c_str());
}

void RosterOperatorAnswers::OnForbidKey(NodeHeader& header) {
  if (!IsAnswerSender(header, *m_link.Channel(), kAdmin) || !m_link.Listener()) return;
  std::string id = ReceivedText(header.id);
  if (header.subtype == IKS_TYPE_ERROR) {
    m_link.Listener()->OnForbidKeyError(id.c_str());
    return;
  }
  // This id confirms a change and carries no list. Every other id that is not an error is read as
  // a listing below.
  if (id == "ForbidKeySet") {
    m_link.Listener()->OnForbidKeySet();
    return;
  }
  m_link.Listener()->OnForbidKeyListBegin();
  for (iks* item = iks_first_tag(iks_first_tag(header.node)); item; item = iks_next_tag(item)) {
    if (!Equals(iks_name(item), "item")) continue;
    // The entry lives for one pass of the loop and is handed over by address, so the listener must
    // copy it rather than keep the pointer.
    KeyInfo key;
    key.value = ReceivedText(iks_find_attrib(item, "value"));
    key.type = ReceivedText(iks_find_attrib(item, "type"));
    key.regex = Number(iks_find_attrib(item, "regex"));
    m_link.Listener()->OnForbidKeyItem(&key);
  }
}

void RosterOperatorAnswers::OnChangePassword(NodeHeader& header) {
  // The change went to the service domain; only it (or the server) answers.
  if (!IsAnswerSender(header, *m_link.Channel()) || !m_link.Listener()) return;
  // Any subtype other than error is reported as success (1).
  m_link.Listener()->OnChangePassword(header.subtype == IKS_TYPE_ERROR ? 0 : 1);
}
