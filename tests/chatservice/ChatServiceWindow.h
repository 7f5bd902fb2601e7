// The real main window with the chat windows registered and the session
// as their host, against the fake service; chats opened as the
// command line opens them.
#pragma once

#include <QTextDocument>
#include <string>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/session/MessageViewList.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

namespace chatservicetest {

class ChatServiceWindow : public mainwndtest::MainWindow {
 protected:
  void SetUp() override {
    // The program's emoticon table, which the main window loads with the
    // skin.
    SetChatEmoticons(&emoticons);
    RegisterChatWindows();
    MainWindow::SetUp();
  }
  void TearDown() override {
    session->WindowList()->CloseAll();
    PumpUiEvents();
    MainWindow::TearDown();
    neighbours::Reset();
    SetChatEmoticons(nullptr);
  }
  // The chat with the scripted friend 10002, opened by its address.
  CMessageView* OpenChat() {
    const CJabberID peer("10002@mur");
    dlg->HandleCommandLine("murmora:chat?jid=10002");
    IMessageView* view = nullptr;
    PumpUiUntil([&] { return (view = session->WindowList()->Find(peer, kRegistryChat, 0)) != nullptr && view->IsShown(); },
                10000);
    return static_cast<CMessageView*>(view);
  }
  // The allocation answer names a transfer server on port for voice and
  // for attachments alike (before SetUp: the login reads it).
  void AllotTransfers(int port) {
    fakes::AllocAnswer a;
    a.xmppServer = site.xmpp.Address();
    a.nevaroIp = "";
    a.audioIndex = "0";
    a.audioIps = "127.0.0.1:" + std::to_string(port);
    a.audioGw = a.audioIps;
    a.contentIndex = "0";
    a.contentIps = a.audioIps;
    a.contentGw = a.audioIps;
    site.alloc.SetAnswer(a);
  }
  BrowManage emoticons;
  static std::string Text(CMessageView& v) { return QStringToAnsi(v.Transcript().Document()->toPlainText()); }
};

}  // namespace chatservicetest
