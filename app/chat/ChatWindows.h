// The chat windows, their transcript and the emoticon table, registered
// with the program's neighbours (app/session/Neighbours.h). What the chat
// windows ask of the session goes through IChatHost
// (app/session/ChatHost.h).
#pragma once

class BrowManage;

// Registers the chat windows, the transcript and the emoticon table with
// the shell.
void RegisterChatWindows();

// The emoticon table the chat windows, their transcripts and the history
// draw from: the program's (built by the composition root and set here;
// null unsets), or an empty table while none is set.
void SetChatEmoticons(BrowManage* table);
BrowManage& ChatEmoticons();
