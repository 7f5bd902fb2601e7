// CMessageView: the body of a conversation inside a chat window: the
// transcript above, the toolbar and the input box below, a header strip with
// the partner's name and mood, a pane at the right. Its decisions (layout,
// toolbar per kind, keys, the flood rule, recipients, link policy, history
// order) are in ChatLogic.h, what "send" does in ChatSend.h, what a link
// does in ChatLinks.h; this class forwards to them and paints.
//
// Messages: WM_USER+103 emoticon picked, WM_USER+106 history rows,
// WM_USER+107 quote, WM_USER+111 insert text, WM_USER+112 (answered 0),
// WM_NOTIFY EN_LINK from the transcript, WM_COMMAND of the close button.
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/chat/BrowSelector.h"
#include "app/chat/ChatPictures.h"
#include "app/chat/ChatRoomPart.h"
#include "app/chat/ChatLinks.h"
#include "app/chat/ChatLogic.h"
#include "app/chat/ChatMediaPart.h"
#include "app/chat/ChatSend.h"
#include "app/chat/MemberList.h"
#include "app/chat/MessageEdit.h"
#include "app/chat/RevertQuicklyDlg.h"
#include "app/session/Neighbours.h"
#include "app/ui/Controls.h"
#include "app/ui/ImageList.h"
#include "app/uikit/Bars.h"
#include "app/uikit/Buttons.h"
#include "app/uikit/Links.h"

constexpr UINT WM_INSERT_TEXT = WM_USER + 111;
constexpr UINT WM_OPEN_CHAT_REQUEST = WM_USER + 112;
constexpr UINT IDC_MESSAGE_VIEW = 7003;

class CMessageView : public CWnd,
                     public IMessageView,
                     private IMediaPartView,
                     private ISendSide,
                     private ILinkSide {
  Q_OBJECT

 public:
  CMessageView();
  ~CMessageView() override;

  BOOL Create(int kind, int firstId, int lastId, const RECT& rect, CWnd* parent);
  void SetBackgroundColour(COLORREF c) { m_crBack = c; }
  void SetCloseRow(int on) { m_bCloseRow = on; }
  void ClearTranscript() { m_transcript.Clear(); }
  void ScrollTranscriptTop();
  // Closes the view: a room view leaves its room; the timers stop and the
  // window goes.
  void Close();

  // IMessageView.
  HWND GetFrame() override;
  bool IsShown() override;
  HWND ViewHandle() override { return m_hWnd; }
  void OpenConversation(const CJabberID& peer) override;
  void SetPeer(const CJabberID& jid) override { m_own = jid; }
  void AddHistoryItem(const ChatMessageRecord& record) override;
  void UpdateHistoryItem(const ViewMessageRecord& record) override;
  void UpdateMediaItem(const ViewMessageRecord& record) override;
  int AddRecipient(const CJabberID& jid) override;
  void RemoveRecipient(const CJabberID& jid) override { m_recipients.Remove(jid); }
  void ClearRecipients() override;
  void UpdateRecipientText() override;
  void RedrawPeerStatus() override;
  void AddRoomMember(const std::string& nick, int icon, int image) override {
    m_room.MemberJoined(m_own, nick, icon, image);
  }
  void RemoveRoomMember(const std::string& nick) override { m_room.MemberLeft(m_peer, nick); }
  void PlayAudio(int recordId) override { m_media.PlayAudio(recordId, false); }
  void SetAudioBusy(int busy) override;

  // Sending (the send button and Enter).
  void SendInput();
  int GetMessageType() const { return MessageTypeForKind(m_nKind); }
  void GetRecipients(std::string& to, std::string& cc) const { m_recipients.GetRecipients(m_nKind, m_peer, to, cc); }
  std::string GetRecipientNames() const;
  void MarkQueuedRecords();
  void ReplaceHistoryItem(const ChatMessageRecord& record) { m_transcript.ReplaceItem(record); }

  // Voice and attachments (the media part).
  bool IsAudioOwner() const { return m_media.IsAudioOwner(); }
  bool HasLoadingAttachment() const { return m_media.HasLoadingAttachment(); }
  void HandOverAudio() { m_media.HandOverAudio(); }
  void CancelLoadingAttachments() { m_media.CancelLoadingAttachments(); }
  bool AttachPath(const std::string& gbkPath) { return m_media.AttachPath(gbkPath); }
  bool StartRecording() { return m_media.StartRecording(); }
  bool RecordingBarShown() const { return m_recordingBar; }
  int RecordingBarValue() const { return m_recordingValue; }
  // The recording-time bar (created with the first recording; null before).
  AudioWnd* RecordingBar() { return m_recordBar.get(); }

  // Opens the emoticon picker below its button; the quick replies below theirs.
  void ShowEmoticonPicker();
  void ShowQuickReplies();
  CRevertQuicklyDlg* QuickReplies() { return m_quick.get(); }

  int GetKind() const override { return m_nKind; }
  const CJabberID& GetPeer() const { return m_peer; }
  const CJabberID& GetOwnJid() const { return m_own; }
  CMessageEdit& Input() override { return m_input; }
  CMessageEdit& Transcript() override { return m_transcript; }
  BrowSelector& Picker() { return *m_picker; }
  const RecipientList& Recipients() const { return m_recipients; }
  CMemberList& Members() { return m_members; }
  const std::vector<int>& QueuedRecords() const { return m_queued; }
  const ButtonVessel& Toolbar() const { return m_toolbar; }
  const std::string& HeaderName() const { return m_strName; }
  const std::string& MoodText() const { return m_strMood; }
  const std::string& RecipientLine() const { return m_strRecipientLine; }
  const MessageViewLayout& Layout() const { return m_layout; }
  // The room part of a room view (kinds 3 and 5; null for other kinds).
  IRoomViewPane* RoomPane() { return m_room.Pane(); }
  // The link areas: "清除" and the recipient line of kind 0, the header
  // name of kinds 1 and 4.
  const CLinkList& Links() const { return m_links; }
  // The partner's picture in the header strip (kinds 1 and 4).
  ChatPicture PeerPicture() const;

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnCaptureChanged(CWnd* newCapture) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnShowWindow(BOOL show, UINT status) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;

 private:
  // IMediaPartView (with GetKind, Input, Transcript, SetAudioBusy,
  // UpdateMediaItem, OwnJid, Recipients and Warn).
  HWND MediaWindow() override { return m_hWnd; }
  void ShowRecordingBar(bool on) override;
  void SetRecordingBarValue(int seconds) override;
  // ISendSide.
  bool LoggedIn() override;
  std::string InputText() override;
  bool HasAttachmentTile() override;
  void ClearInput() override;
  void FocusInput() override;
  void Recipients(std::string& to, std::string& cc) override { GetRecipients(to, cc); }
  void Warn(const std::string& text) override;
  void SendAttachment(const std::string& text, const std::string& to, const std::string& cc) override {
    m_media.SendAttachment(text, to, cc);
  }
  void ShowNotice(const std::string& text) override;
  bool SendText(const std::string& to, const std::string& cc, int type, const std::string& text,
                std::string& error) override;
  CJabberID OwnJid() override;
  void FillNames(ChatMessageRecord& record) override;
  void Store(ChatMessageRecord& record) override;
  void Show(const ChatMessageRecord& record) override { m_transcript.AddItem(record); }
  void WatchDelivery(const ChatMessageRecord& record) override;
  bool TakeBackText(const SentText& text) override;
  uint32_t Now() override;
  uint32_t LastSendTick() override;
  void SetLastSendTick(uint32_t tick) override;
  // ILinkSide.
  bool ChatRecord(int id, ChatMessageRecord& record) override;
  bool MediaRecord(int id, ViewMessageRecord& record) override { return m_media.GetMediaRecord(id, record); }
  void SetFlag(int id, int flag) override { m_media.SetFlag(id, flag); }
  void DisableItemLink(int id) override { m_transcript.DisableItemLink(id); }
  void AnswerFriendRequest(const CJabberID& sender, bool accept) override;
  bool AutoAdd() override;
  std::string Subscription(const CJabberID& jid) override;
  void AddContact(const CJabberID& jid) override;
  DWORD RosterId(const CJabberID& jid) override;
  void ClearChecked() override;
  void AddChecked(DWORD rosterId) override;
  void RedrawContacts() override;
  void OpenHistory(const CJabberID& bare) override;
  void ShowContactCard(const std::string& jid) override;
  bool OpenContentPage(const std::string& address) override;
  void MinimiseFrame() override;
  std::string RoomMemberUser(const CJabberID& member) override;
  bool OpenServiceLink(const std::string& url) override;
  std::vector<std::string> ServiceHosts() override;
  std::string SessionId() override;
  void OpenWebPage(const std::string& url) override;
  void PlayVoice(int id) override { m_media.PlayAudio(id, true); }
  void StopVoice() override { m_media.StopPlayback(); }
  void AttachmentLink(int id, int command) override { m_media.OnAttachmentLink(id, command); }

  HWND GetFrame_() const;
  void OnHistoryRow(WPARAM type, const MessageRecord* record);
  void OnLink(const ENLINK& link);
  void OnQuote(int recordId);
  void OnInsertText(const char* text);
  void RunToolbar(int id);
  // Lays the view out again at its present size.
  void Relayout();
  // Puts the link areas where the layout and their texts say.
  void PlaceLinks();
  void PaintPictures(CDC& dc);
  void LoadHistory(const CJabberID& jid, int bound, int lowest, int limit, int typeBits);
  void ShowFailedSend(const std::string& text, const std::string& to, const std::string& cc, const std::string& reason);

  int m_nKind = 1;
  int m_bCloseRow = 1;
  CMessageEdit m_input;
  CMessageEdit m_transcript;
  std::unique_ptr<BrowSelector> m_picker;
  std::unique_ptr<CRevertQuicklyDlg> m_quick;
  CMemberList m_members;
  // Where a pop-up of the size goes below (or above) a toolbar button.
  POINT PopupPlace(int buttonId, int w, int h) const;
  ImageList m_images;
  ButtonVessel m_toolbar;
  CLinkList m_links;
  CButton m_closeButton;
  COLORREF m_crBack = 0xFFFFFF;
  COLORREF m_crLine = 0xE6E6E6;
  CJabberID m_own;
  CJabberID m_peer;
  bool m_opened = false;  // the records of the conversation were loaded
  // Where the unsent text of the input box is kept: the account of the
  // session that opened the conversation, and the conversation's name in
  // the draft store. It is written a pause after the last change of the
  // box (so that a crash loses no more than that pause), at once when a
  // send empties the box, and when the window closes; never when the text
  // is the one already kept.
  std::string m_draftUser;
  std::string m_draftKey;
  std::string m_keptDraft;
  void RestoreDraft();
  void KeepDraft();
  RecipientList m_recipients;
  std::vector<HistoryRow> m_rows;
  int m_nFirstId = -1;
  int m_nLastId = -1;
  std::vector<int> m_queued;
  CFont m_font;
  CFont m_boldFont;
  std::string m_strName;
  std::string m_strMood;
  std::string m_strRecipientLine;
  bool m_audioBusy = false;
  bool m_recordingBar = false;
  std::unique_ptr<AudioWnd> m_recordBar;
  int m_recordingValue = 0;
  // F2 held down (press to talk); its release ends the recording only once
  // no press of F2 follows within the grace (timer kTalkKeyTimer).
  PressToTalkKey m_talkKey;
  void EndTalkKeyHold();
  // The voice button held down with the mouse, recording: its release ends
  // the recording wherever it goes (the view holds the mouse meanwhile).
  bool m_voiceButtonHeld = false;
  // The keys or the mouse went elsewhere (focus, a box, the mouse taken by
  // another window): an F2 hold or a voice-button hold ends here.
  void DropTalkKeyHold();
  // Whether the focus, now on now (null: none in this program), is outside
  // this view's window or in another view of it.
  bool KeysLeftView(QWidget* now) const;
  KeyContext CurrentKeyContext();
  MessageViewLayout m_layout;
  ChatMediaPart m_media{*this};
  ChatRoomPart m_room;
};
