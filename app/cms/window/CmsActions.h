// The page actions: what an "action:" link of a content page does. The
// runner decides; the browser window (CCmsActionSite) and the rest of the
// program (CmsHost.h) carry it out. No Qt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cms/window/CmsActionText.h"
#include "app/cms/window/CmsHost.h"

// What the browser window does for an action.
class CCmsActionSite {
 public:
  virtual ~CCmsActionSite() = default;
  virtual void GoBack() = 0;
  virtual void Refresh() = 0;
  // Opens a content-page address (ANSI) from the server.
  virtual void BrowseUrl(const std::string& address) = 0;
  // Hands an http or https address (ANSI) to the system web browser.
  virtual void OpenWebPage(const std::string& address) = 0;
  // A message box captioned with the program's title; the page's text is
  // always part of the text, never a format.
  virtual int MessageBox(const std::string& text, unsigned type) = 0;
  // The open-file dialog of the portrait upload; true with the chosen file's
  // native path.
  virtual bool ChoosePicture(std::string& nativePath) = 0;
  // Shows the popup menu of the page's links named group.
  virtual void ShowPageMenu(const std::string& group) = 0;
};

class CCmsActionRunner {
 public:
  // Photos above this size are refused.
  static constexpr uint64_t kMaxPhoto = 2097152;
  static constexpr const char* kServiceDomain = "mur";
  static constexpr int kPickerLimit = 20;
  // What a forward from the contact picker tells the user.
  static constexpr const char* kForwarded = "消息转发成功!";
  static constexpr const char* kNotLoggedIn = "消息没有转发：您还没有登录。";
  static constexpr const char* kNotSent = "消息没有转发：发送失败，请检查网络连接后再试。";
  static constexpr const char* kNotStored = "消息已转发，但没能保存到聊天记录中。";

  CCmsActionRunner(CCmsActionSite* site, CCmsSession* session, CCmsPeers* peers)
      : m_site(site), m_session(session), m_peers(peers) {}

  // Runs the text after "action:".
  void Run(const char* text);

 private:
  void PostMsg(const CmsActionCall& call);
  void Photo();
  // Stores an outgoing chat message in the history; with a page address it
  // is also sent first, and a message that could not be sent is not stored.
  // Nothing while the XMPP client is not logged in.
  enum class Outcome { kDone, kNotLoggedIn, kNotSent, kNotStored };
  Outcome StoreMessage(const std::string& body, const std::string& user, const std::string& cc,
                       const std::optional<std::string>& pageAddress);

  CCmsActionSite* m_site;
  CCmsSession* m_session;
  CCmsPeers* m_peers;
};
