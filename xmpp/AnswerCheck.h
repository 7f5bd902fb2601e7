// Whom the library takes answers from.
//
// An answer to one of the library's requests counts only when it comes from
// the server itself or from the component the request went to: no sender
// (the server answering for the account), the user's own address (bare, or
// with the own login resource), the service domain itself, or the address
// the request was sent to. Anything else is another user writing a stanza
// that looks like an answer, and is dropped by the handler that checks.
#pragma once

#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPTypes.h"

// 1 when header's sender may answer a request that went to requestedTo (an
// ANSI address compared with the sender's full address as text, exactly;
// null when the request had no "to", i.e. went to the server).
int IsAnswerSender(const NodeHeader& header, const XMPPChannel& channel,
                   const char* requestedTo = nullptr);

// 1 when the sender is the user's own address: the own login user on the
// service domain, bare or with the own login resource.
int IsOwnAddress(const CJabberID& jid, const XMPPChannel& channel);

// 1 when the sender is a room itself or the chat-room domain: an address of
// the chat-room domain without a resource. Occupants write from the room
// with their nickname as resource, so they can never pass as the room.
int IsRoomAnswerSender(const NodeHeader& header);
