// The chat windows, their transcript and the emoticon table, registered
// with the program's neighbours (app/session/Neighbours.h). What the chat
// windows ask of the session goes through IChatHost
// (app/session/ChatHost.h).
#pragma once

// Registers the chat windows, the transcript and the emoticon table with
// the shell.
void RegisterChatWindows();
