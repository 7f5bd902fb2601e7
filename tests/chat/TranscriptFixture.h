// A transcript and an input box under a recording parent, with the global
// emoticon table loaded from the drawn skin.
#pragma once

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/MessageEdit.h"
#include "app/session/Globals.h"
#include "app/uikit/DialogXP.h"
#include "app/ui/UiText.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/support/ChatHostDouble.h"

namespace chattest {

// The skin's emoticon table, set for the chat windows as the program sets
// its own; one for the whole test program, loaded once.
inline void LoadSkinEmoticons() {
  static BrowManage* table = new BrowManage;  // to the end of the process
  SetChatEmoticons(table);
  if (table->GetCount() > 0) return;
  const std::string base = SkinRoot() + "\\Image\\Brow";
  ASSERT_EQ(table->Load((base + "\\brow.ini").c_str(), base.c_str()), 1);
}

// What a test of whole chat windows needs first: the fake controls, the
// emoticon table and the dialog skin.
inline void PrepareChatWindows() {
  UseFakeControls();
  LoadSkinEmoticons();
  static bool skin = false;
  if (!skin) skin = DialogSkin().Load("Interface\\Dialog.ini");
}

class TranscriptFixture : public ::testing::Test {
 public:
  // The program's objects, the user's settings among them, for the test.
  ScopedShellGlobals globals;
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble host;
  void SetUp() override {
    UseFakeControls();
    LoadSkinEmoticons();
    g_user_record.Brow = 1;
    g_user_record.AutoDelete = 1;
    g_user_record.DateDisplay = 1;
    g_user_record.ShowMur = 0;
    ASSERT_TRUE(transcript.Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                                  CRect(0, 0, 420, 300), &parent, IDC_TRANSCRIPT_EDIT));
    ASSERT_TRUE(input.Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                             CRect(0, 310, 420, 380), &parent, IDC_INPUT_EDIT));
    transcript.EnableLinkNotify(1);
    transcript.SetOptions(1, 0);
    input.EnableLinkNotify(1);
    input.SetLimitText(1024);
  }
  void TearDown() override {
    transcript.Clear();
    input.Clear();
  }

  static QString Plain(const CMessageEdit& e) { return e.Document()->toPlainText(); }
  static QString Range(const CMessageEdit& e, int s, int en) { return Plain(e).mid(s, en - s); }
  // The format of the character at a position.
  static QTextCharFormat FormatAt(const CMessageEdit& e, int pos) {
    QTextCursor c(e.Document());
    c.setPosition(pos);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat();
  }
  static COLORREF ColourAt(const CMessageEdit& e, int pos) { return RefFromColor(FormatAt(e, pos).foreground().color()); }
  // The position of the text's first occurrence (after from).
  static int Find(const CMessageEdit& e, const char* gbk, int from = 0) {
    return int(Plain(e).indexOf(AnsiToQString(gbk), from));
  }
  static std::vector<std::string> LinkTexts(const CMessageEdit& e) {
    std::vector<std::string> out;
    for (const TranscriptLink& l : e.Links()) out.push_back(QStringToAnsi(Range(e, l.start, l.end)));
    return out;
  }

  static ChatMessageRecord Chat(int id, const char* text, int flag = kRecordFlagNew) {
    ChatMessageRecord r;
    r.ID = id;
    r.Type = kRecordTypeChat;
    r.Flag = flag;
    r.Sender = flag == kRecordFlagOwn ? "10001@mur" : "20002@mur";
    r.SenderNick = flag == kRecordFlagOwn ? "我" : "小明";
    r.SendDate = "[2026-12-14] 18:00:00";
    r.Message = text;
    return r;
  }

  RecorderWnd parent;
  CMessageEdit transcript;
  CMessageEdit input;
};

}  // namespace chattest
