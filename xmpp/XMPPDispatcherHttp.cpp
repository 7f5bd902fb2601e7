// The HTTP polling transport of the engine (transport models 1 and 2).
//
// Not built yet: a login in these models reports a failed login to the host
// instead of leaving it waiting, and Send refuses. The polling session, the
// upload thread and the preregistration exchange over HTTP go here; the
// engine's members for them (m_lock with the wait stage fields, the three
// events, m_bFindPwd) are in place, and Stop already signals the events in
// these models.

#include "xmpp/XMPPDispatcher.h"

void XMPPDispatcher::RunWAP(const std::string&, const char*, int) {
  SetLastErrorText("登录服务器连接失败");
  OnConnectionLost(nullptr);
}

bool XMPPDispatcher::QueueForUpload(iks*) { return false; }
