// The chat windows' services (app/chat/ChatServices.h) and the transcript's
// bound to the program's clients: the XMPP client's connection, sends,
// roster and rooms, the location client's links, the message store, and the
// main window's services through neighbours::MainWindow(). UI thread only.
#pragma once

class CMessageStore;
class CNevaroClient;
class CXMPPClient;
class UnconfirmedSends;
class VoiceState;

// Binds the program's XMPP client, location client and store (nulls
// unbind), the session's watch over the texts sent (none: not watched) and
// its voice channel (none: nothing records or plays); the main window's own
// services are set by their owner.
void BindChatServices(CXMPPClient* client, CNevaroClient* nevaro, CMessageStore* store,
                      UnconfirmedSends* sends = nullptr, VoiceState* voice = nullptr);
