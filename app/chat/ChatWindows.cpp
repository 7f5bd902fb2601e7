/*
 * Connects the chat windows to the shell. RegisterChatWindows hands over the emoticon table and
 * two factories, one for conversation windows and one for transcripts; the two adapter classes
 * translate the shell's interfaces to BrowManage and CMessageEdit. The emoticon table is looked up
 * through g_emoticons at each call, so it may be set, swapped or unset after the registration.
 */
#include "app/chat/ChatWindows.h"

#include "app/chat/BrowManage.h"
#include "app/chat/ChatLogic.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/chat/MessageEdit.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/chat/history/ChatRecordDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Gdi.h"
#include "core/JabberID.h"

namespace {

// Not owned: SetChatEmoticons only swaps the pointer, so whoever built the table must unset it
// before destroying it.
BrowManage* g_emoticons = nullptr;

class EmoticonTable final : public IEmoticonTable {
 public:
  // Without the program's table nothing is loaded.
  void Load(const std::string& tablePath, const std::string& pictureFolder) override {
    if (g_emoticons) g_emoticons->Load(tablePath.c_str(), pictureFolder.c_str());
  }
  void Clear() override {
    if (g_emoticons) g_emoticons->Clear();
  }
  std::string CodesToNames(const std::string& text) const override {
    return EmoticonCodesToNames(ChatEmoticons(), text);
  }
  // Here the longest code at the position wins, unlike in SplitEmoticonCodes: with "/a" and "/ab"
  // in the table, "/abc" gives the second code and length 3. Of equal codes the lower index stays,
  // as a later one must be strictly longer. Without a match the result is -1 and length 0. The
  // position must not lie past the end of the text, or compare throws.
  int CodeAt(const std::string& text, size_t at, size_t& length) const override {
    const std::vector<std::string>& codes = ChatEmoticons().Shortcuts();
    int hit = -1;
    length = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
      const std::string& code = codes[k];
      if (!code.empty() && code.size() > length && text.compare(at, code.size(), code) == 0) {
        hit = int(k);
        length = code.size();
      }
    }
    return hit;
  }
  void DrawPicture(CDC* dc, int i, const RECT& rect) const override {
    if (!dc) return;
    const QImage* image = ChatEmoticons().GetImage(i);
    if (!image) {
      // Its picture is read when it is first drawn.
      CImageDC scratch(1, 1);
      // Drawn on a one-pixel surface only to make the table load the picture; if there is still
      // none afterwards, nothing is drawn.
      ChatEmoticons().DrawEmoticon(&scratch, i, POINT{0, 0});
      image = ChatEmoticons().GetImage(i);
    }
    if (image) dc->DrawImage(rect, *image);
  }
};

// Holds a bare pointer to the control and is deleted by the control's destroyed signal, so whoever
// receives it must neither delete it nor use it once the control is gone.
class Transcript final : public ITranscript {
 public:
  explicit Transcript(CMessageEdit* edit) : edit_(edit) {}
  CWnd* GetWnd() override { return edit_; }
  void SetTextColours(COLORREF first, COLORREF second) override {
    edit_->m_crOwnText = first;
    edit_->m_crOtherText = second;
  }
  void EnableLinkNotify(int enable) override { edit_->EnableLinkNotify(enable); }
  void SetDefaultCharFormat(const TranscriptCharFormat& f) override {
    CFont font;
    // Points to pixels at 96 pixels an inch, rounded down: 9 points give 12, 10 give 13.
    font.Create(f.pointSize * 4 / 3, 400, f.face.c_str());
    QTextCharFormat q;
    q.setFont(font.GetQFont());
    q.setForeground(ColorFromRef(f.colour));
    edit_->SetDefaultCharFormat(q);
  }
  void Clear() override { edit_->Clear(); }
  void AppendText(const std::string& text, COLORREF colour, int emoticons, int effects, int indent) override {
    edit_->AppendText(text.c_str(), colour, emoticons, DWORD(effects), indent);
  }
  void AddItem(const ChatMessageRecord& record) override { edit_->AddItem(record); }

 private:
  CMessageEdit* edit_;  // owned by its parent window
};

}  // namespace

// Callers need no null test, but a reference they keep does not follow a later SetChatEmoticons.
BrowManage& ChatEmoticons() {
  static BrowManage none;
  return g_emoticons ? *g_emoticons : none;
}

void SetChatEmoticons(BrowManage* table) { g_emoticons = table; }

void RegisterChatWindows() {
  RegisterHistoryDialog();
  // Static because its address is handed to the shell and must outlive this call.
  static EmoticonTable table;
  neighbours::SetEmoticonTable(&table);
  neighbours::SetChatWindowFactory([](const CJabberID& peer, int kind, int first, int last, CWnd* parent) -> IMessageView* {
    // A service number always gets the small read-only window; a room's
    // address is talked to privately inside the room.
    kind = ViewKindForPeer(kind, peer);
    if (neighbours::ChatHost().IsServiceMember(peer)) kind = 6;
    auto* dlg = new CInfoCenterDlg(peer, kind, first, last, parent);
    if (!dlg->CreateFrame()) {
      delete dlg;
      return nullptr;
    }
    // Only a window that was really created opens its conversation; the caller gets the dialog's
    // view, not the dialog.
    dlg->View().OpenConversation(peer);
    return &dlg->View();
  });
  neighbours::SetTranscriptFactory([](CWnd* parent, const RECT& rect, UINT id) -> ITranscript* {
    auto* edit = new CMessageEdit(parent);
    if (!edit->Create("", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, rect, parent, id)) {
      delete edit;
      return nullptr;
    }
    // The adapter lives as long as the control.
    auto* adapter = new Transcript(edit);
    QObject::connect(edit, &QObject::destroyed, [adapter] { delete adapter; });
    return adapter;
  });
}
