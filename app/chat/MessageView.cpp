/*
 * Runs the conversation pane of a chat window: a child window whose kind number decides which
 * controls, links and pictures it has. Creation builds the controls, OnSize computes one layout
 * that painting, hit tests and link placement then share, and OpenConversation binds the partner,
 * asks the store for records and restores the draft. Records come back as window messages, are
 * gathered row by row and shown once the end mark arrives. Sending, link handling, media and room
 * functions go to helper objects, which reach the session through this view or its host. Close
 * saves the draft and gives up transfers and audio before the window is destroyed.
 */
#include "app/chat/MessageView.h"

#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "outside/content/Content.h"
#include "outside/vuzozadu/Vuzozadu.h"

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <utility>
#include <QGuiApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/QuickReplies.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/chat/TranscriptFormat.h"
#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/session/ShellHelpers.h"
#include "app/store/DraftStore.h"
#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/ui/Services.h"
#include "app/ui/StartupTrace.h"
#include "app/ui/UiText.h"
#include "app/ui/Skin.h"
#include "app/uikit/DialogXP.h"
#include "controls/include/IPictureObject.h"
#include "core/Text.h"
#include "platform/Clock.h"

namespace {

// Key colours for LoadTransparent: each picture in the table below names the colour that stands
// for its see-through parts.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// A COLORREF holds blue, green, red from high to low byte, so 0xB76800 is red 0x00, green 0x68,
// blue 0xB7: a blue, not a brown.
constexpr COLORREF kLinkColour = 0xB76800;
constexpr int kLinkFlags = CLinkList::kVisible | CLinkList::kFixedRect;
// Used both where OnPaint draws the partner's picture and where PlaceLinks puts the name link, so
// that the link stays over the drawn name.
constexpr int kHeaderPictureLeft = 4;
// The draft is kept this long after the last change of the input box.
constexpr UINT_PTR kDraftTimer = 1;
constexpr UINT kDraftPauseMs = 3000;
// Looks whether the release of F2 ended the hold (PressToTalkKey); named
// after the voice button, the other way to talk.
constexpr UINT_PTR kTalkKeyTimer = IDC_BTN_VOICE;

struct SkinImage {
  const char* path;
  COLORREF key;
};
// The position in this table is the picture's number in the rest of the code: the send button uses
// 5, 6 and 7, the toolbar background is 10, the header ends are 11 and 12 with 13 between them,
// the picture frame is 14 and the pane title's icon is 15. An entry put in the middle would shift
// the numbers after it, so add new ones at the end.
const SkinImage kViewImages[] = {
    {"InfoCenter\\Brow.bmp", kMagenta},
    {"InfoCenter\\Revert.bmp", kMagenta},
    {"InfoCenter\\Attachment.bmp", kMagenta},
    {"InfoCenter\\MicroPhoneOff.bmp", kMagenta},
    {"InfoCenter\\MicroPhoneOn.bmp", kMagenta},
    {"InfoCenter\\SendNormal.bmp", kMagenta},
    {"InfoCenter\\SendFocus.bmp", kMagenta},
    {"InfoCenter\\SendDown.bmp", kMagenta},
    {"InfoCenter\\ForbidWord.bmp", kWhite},
    {"InfoCenter\\ForbidJID.bmp", kWhite},
    {"InfoCenter\\ToolBackground.bmp", kWhite},
    {"InfoCenter\\TitleBackground_Left.bmp", kMagenta},
    {"InfoCenter\\TitleBackground_Right.bmp", kMagenta},
    {"InfoCenter\\TitleBackground_Middle.bmp", kMagenta},
    {"InfoCenter\\BigHead_Background.bmp", kMagenta},
    {"FunctionVessel\\Userlist\\Contact.bmp", kWhite},
    {"InfoCenter\\lie_lefttab.bmp", kWhite},
    {"InfoCenter\\lie_righttab.bmp", kWhite},
    {"InfoCenter\\lie_centertab.bmp", kWhite},
};

// The views' skin pictures, read once for every view of the same skin: each
// view holds the same bitmaps (an ImageList copy shares them), so a window
// costs no decoding and no copy of its own.
const ImageList& ViewImages() {
  static ImageList images;
  static std::string skin;
  // The resolved path of the first picture stands for the whole skin: when it differs from the
  // remembered one, the list is emptied and read again. An empty list is also read again, so a
  // load that gave nothing is retried by the next view.
  const std::string first = SkinFilePath(kViewImages[0].path);
  if (images.GetCount() == 0 || first != skin) {
    images.Clear();
    for (const SkinImage& img : kViewImages) images.LoadTransparent(SkinFilePath(img.path), img.key);
    skin = first;
  }
  return images;
}

IChatHost& Host() { return neighbours::ChatHost(); }

std::string Name(const CJabberID& jid) {
  return Host().DisplayName(jid);
}

// Connection state 2 is the one that counts as logged in; any other value makes F2 skip the
// press-to-talk handling.
bool LoggedIn() { return Host().ConnectionState() == 2; }

}  // namespace

CMessageView::CMessageView() = default;

CMessageView::~CMessageView() {
  // The window goes here, while this object is still whole: in the base destructor, virtual calls
  // would no longer reach this class. After Close the handle is already null and the step is
  // skipped.
  if (m_hWnd) DestroyWindow();
  // The last unread conversation gone: the tray stops calling for it.
  IChatHost& host = Host();
  CPendingMsgList* pending = host.PendingList();
  // This view is taken off the list before the count is read, so its own entry cannot keep the
  // tray calling. With no list at all the host is told as well.
  if (pending) pending->ForgetWindow(this);
  if (!pending || pending->GetCount() == 0) host.PendingEmptied();
}

// The kind and the record range are stored before the window is made, because OnCreate runs during
// creation and already picks controls by kind. As the code uses them, kind 0 has a recipient line,
// 1 is one-to-one, 2 has a recipient pane, 3 is a room, 4 a private chat inside a room and 6 loads
// system records.
BOOL CMessageView::Create(int kind, int firstId, int lastId, const RECT& rect, CWnd* parent) {
  m_nKind = kind;
  m_nFirstId = firstId;
  m_nLastId = lastId;
  return CWnd::Create(nullptr, WS_CHILD | WS_VISIBLE, rect, parent, IDC_MESSAGE_VIEW);
}

int CMessageView::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_font.Create(12, 500, "宋体");
  m_boldFont.Create(12, 700, "宋体");
  m_images.CopyFrom(ViewImages());
  // An F2 hold ends when the keys leave this view (for the frame around it,
  // another window or view, another program): its release goes there, not
  // here. A move of the focus inside the view (its input, transcript,
  // recording bar) keeps it.
  QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The view is the connection's context object, so Qt drops the connection when the view is
    // destroyed and the captured pointer is not used after that.
    if (KeysLeftView(now)) DropTalkKeyHold();
  });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) DropTalkKeyHold();
  });

  // Small kinds still get an input box, only hidden, so code that reads or clears the input works
  // for them without a special case. OnSize leaves it unplaced for the same kinds.
  const bool small = IsSmallFrameKind(m_nKind);
  m_input.Create("", WS_CHILD | (small ? 0 : WS_VISIBLE) | WS_VSCROLL | WS_TABSTOP | ES_AUTOVSCROLL | ES_MULTILINE,
                 CRect(0, 0, 1, 1), this, IDC_INPUT_EDIT);
  if (small) m_input.ShowWindow(SW_HIDE);
  m_input.EnableLinkNotify(1);
  m_input.StartAnimation();
  m_input.SetLimitText(kInputLimit);
  // Every change of the box starts the pause again: one write per pause.
  QObject::connect(m_input.Document(), &QTextDocument::contentsChanged, this, [this] {
    // Setting a timer that already runs restarts it, which is how typing puts off the write. Until
    // RestoreDraft has set a key there is no conversation to save under, so earlier changes start
    // nothing.
    if (m_hWnd && !m_draftKey.empty()) SetTimer(kDraftTimer, kDraftPauseMs);
  });
  m_transcript.Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE,
                      CRect(0, 0, 1, 1), this, IDC_TRANSCRIPT_EDIT);
  m_transcript.EnableLinkNotify(1);
  m_transcript.StartAnimation();
  if (m_nKind == 6) m_transcript.SetHeaderEffects(1);
  if (m_nKind == 0)
    m_transcript.SetOptions(1, 1);
  else if (m_nKind == 5)
    m_transcript.SetOptions(0, 0);
  else
    m_transcript.SetOptions(1, 0);

  m_picker = std::make_unique<BrowSelector>(&ChatEmoticons());
  POINT at{0, 0};
  m_picker->Create(&at, this);

  m_toolbar.SetImageList(&m_images);
  m_toolbar.SetOwner(this);
  for (const ToolbarButton& b : ToolbarButtonsForKind(m_nKind)) {
    // The send button has separate pictures for its three states; the others use one picture for
    // all three. Rectangles are empty here and are set by OnSize.
    if (b.id == IDC_BTN_SEND)
      m_toolbar.AddButton(b.id, b.text, 0, 0, 1, 1, 0, 5, 6, 7, 0);
    else
      m_toolbar.AddButton(b.id, b.text, 0, 0, 1, 1, 0, b.image, b.image, b.image, 0);
  }
  // This has to follow the loop above: SetAudioBusy looks for the voice button and leaves the
  // buttons alone if it is not there yet. A view opened while the channel is in use thus starts
  // with the busy button.
  SetAudioBusy(media::VoiceChannel::Instance().ShowsBusy());
  m_links.SetOwner(this);
  if (m_nKind == 0) {
    m_strRecipientLine = "接收人：";
    m_links.SetItem(IDC_LINK_CLEAR, "清除", 0, 0, kLinkColour, kLinkColour, kLinkFlags);
    m_links.SetItem(IDC_LINK_RECIPIENTS, m_strRecipientLine.c_str(), 0, 0, kLinkColour, kLinkColour, kLinkFlags);
  } else if (m_nKind == 1 || m_nKind == 4) {
    // This link has no text of its own. OnPaint draws the name, and PlaceLinks lays the link's
    // rectangle over it as the place to click.
    m_links.SetItem(IDC_LINK_PEER, "", 0, 0, kWhite, kWhite, kLinkFlags);
  }
  if (m_nKind == 2) {
    m_members.Create(WS_CHILD | WS_VISIBLE | TVS_NOHSCROLL, CRect(0, 0, 1, 1), this, IDC_MEMBER_TREE);
    m_members.Init();
  }
  m_room.Create(m_nKind, this, IDC_MEMBER_TREE);
  if (small) {
    m_closeButton.Create("关闭", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 75, 24), this, IDC_BTN_CLOSE);
    m_closeButton.SetFont(&m_font);
  }
  return 0;
}

// Computes the layout once and moves the controls to it. OnPaint, the link placement and the
// header hit test read the stored result, so a change that affects the layout must come through
// here, by Relayout if the size itself stays the same.
void CMessageView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  int sendWidth = 60, sendHeight = 24;
  m_images.GetSize(5, sendWidth, sendHeight);
  // Without a usable send picture the width falls back to 60, so the layout still leaves room for
  // the button.
  if (sendWidth <= 0) sendWidth = 60;
  m_layout = LayoutMessageView(m_nKind, cx, cy, m_recordingBar, m_bCloseRow != 0, sendWidth);
  const MessageViewLayout& L = m_layout;
  // The controls sit one pixel inside their layout rectangles, which leaves the edge free for the
  // frame lines OnPaint draws. A rectangle 10,10,110,60 gives a control at 11,11,109,59.
  auto inset = [](const RECT& r) { return CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1); };
  if (m_transcript.m_hWnd) m_transcript.MoveWindow(inset(L.transcript));
  if (m_recordBar && m_recordBar->m_hWnd) {
    if (m_recordingBar) m_recordBar->MoveWindow(CRect(L.recordBar));
    m_recordBar->ShowWindow(m_recordingBar ? SW_SHOW : SW_HIDE);
  }
  if (m_input.m_hWnd && !IsSmallFrameKind(m_nKind)) m_input.MoveWindow(inset(L.input));
  if (m_closeButton.m_hWnd) m_closeButton.MoveWindow(CRect(L.closeButton));
  if (m_members.m_hWnd) m_members.MoveWindow(inset(L.paneTree));
  m_room.Place(inset(L.paneTree));
  // Toolbar buttons left to right, each its image plus its text plus 6 wide.
  int x = L.toolbar.left + 4;
  for (const ToolbarButton& b : ToolbarButtonsForKind(m_nKind)) {
    int w = 0, h = 0;
    m_images.GetSize(b.image, w, h);
    if (b.id == IDC_BTN_SEND) {
      m_toolbar.SetButtonRect(b.id, L.send);
      continue;
    }
    if (b.id == IDC_BTN_VOICE_BUSY) continue;  // shares the voice button's place
    const int textWidth = CDC().GetTextExtent(std::string(b.text)).cx;
    // With a 16 wide picture and 24 wide text the button is 46 wide. Starting at x = 4 it ends at
    // 50, and after the gap of 3 the next one starts at 53.
    const int width = w + textWidth + 6;
    // Buttons are at least 18 high and centred. In a 26 high toolbar with a 16 high picture, the
    // button starts 4 below the toolbar's top and ends at 22.
    const int top = L.toolbar.top + (L.toolbar.bottom - L.toolbar.top - std::max(h, 18)) / 2;
    const RECT rc{x, top, x + width, top + std::max(h, 18)};
    m_toolbar.SetButtonRect(b.id, rc);
    if (b.id == IDC_BTN_VOICE) m_toolbar.SetButtonRect(IDC_BTN_VOICE_BUSY, rc);
    x += width + 3;
  }
  SetAudioBusy(m_audioBusy);
  PlaceLinks();
  Invalidate(FALSE);
}

// Runs the size handler with the present client size, for changes such as the recording bar that
// alter the layout without resizing the window.
void CMessageView::Relayout() {
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  OnSize(SIZE_RESTORED, rc.Width(), rc.Height());
}

// Needs the layout of the last OnSize. The font is selected before measuring because the text
// widths set the link rectangles, and a width taken in another font would not match the text on
// screen.
void CMessageView::PlaceLinks() {
  const MessageViewLayout& L = m_layout;
  CDC dc;
  if (m_nKind == 0) {
    dc.SelectObject(&m_font);
    m_links.SetItemText(IDC_LINK_RECIPIENTS, m_strRecipientLine.c_str());
    const LinkRowPlaces p = PlaceLinkRow(L.linkRow, dc.GetTextExtent(m_strRecipientLine).cx,
                                         dc.GetTextExtent(std::string("清除")).cx);
    m_links.SetItemRect(IDC_LINK_RECIPIENTS, p.recipients);
    m_links.SetItemRect(IDC_LINK_CLEAR, p.clear);
  } else if (m_nKind == 1 || m_nKind == 4) {
    // Over the name, after the partner's picture.
    dc.SelectObject(&m_boldFont);
    // The same sum as the name's left edge in OnPaint, so the two must change together. With the
    // header at 0 and a face 20 wide, the link starts at 4 + 20 + 4 = 28.
    const int left = L.header.left + kHeaderPictureLeft + ChatFaceSize(0, 0).cx + 4;
    const int right = std::min<int>(left + dc.GetTextExtent(m_strName).cx, L.header.right - 8);
    // On a very narrow header the right limit can fall left of the start. With left 28 and the
    // header ending at 30, right becomes 22, and the larger of the two gives an empty rectangle at
    // 28 instead of an inverted one.
    m_links.SetItemRect(IDC_LINK_PEER, RECT{left, L.header.top, std::max(left, right), L.header.bottom});
  }
}

void CMessageView::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The whole client area is filled first, which is why the rest of the code can invalidate
  // without asking for the background to be erased.
  dc.FillSolidRect(client, m_crBack);
  const MessageViewLayout& L = m_layout;
  CPen line(PS_SOLID, 1, m_crLine);
  // The former pen is kept and put back at the end, since a pen must not be destroyed while it is
  // still selected into the device context.
  CPen* old = dc.SelectObject(&line);
  dc.SelectStockObject(NULL_BRUSH);
  auto frame = [&](const RECT& r, bool round) {
    // A rectangle without width marks a part that this kind does not have, so nothing is drawn for
    // it.
    if (r.right <= r.left) return;
    if (round)
      dc.RoundRect(r.left, r.top, r.right, r.bottom, 4, 4);
    else
      dc.Rectangle(r.left, r.top, r.right, r.bottom);
  };
  frame(L.transcript, IsSmallFrameKind(m_nKind));
  if (!IsSmallFrameKind(m_nKind)) frame(L.input, false);
  // Header strip: left end, stretched middle, right end.
  if (L.header.right > L.header.left) {
    int lw = 0, lh = 0, rw = 0, rh = 0;
    m_images.GetSize(11, lw, lh);
    m_images.GetSize(12, rw, rh);
    m_images.Draw(&dc, 11, RECT{L.header.left, L.header.top, L.header.left + lw, L.header.bottom}, TRUE);
    // The middle picture fills what the two ends leave. For a header from 0 to 300 with ends 6 and
    // 8 wide it is drawn from 6 to 292.
    m_images.Draw(&dc, 13, RECT{L.header.left + lw, L.header.top, L.header.right - rw, L.header.bottom}, TRUE);
    m_images.Draw(&dc, 12, RECT{L.header.right - rw, L.header.top, L.header.right, L.header.bottom}, TRUE);
    dc.SetBkMode(TRANSPARENT);
    int nameLeft = L.header.left + 8;
    if (m_nKind == 1 || m_nKind == 4) {
      const ChatPicture picture = PeerPicture();
      const CSize size = ChatFaceSize(0, picture.look.face);
      const int x = L.header.left + kHeaderPictureLeft;
      DrawChatPicture(&dc, x, L.header.top + (L.header.bottom - L.header.top - size.cy) / 2, 0, picture, m_hWnd);
      // The name starts after the width of face 0, not of the face just drawn, so it does not
      // shift when a partner's picture has another size.
      nameLeft = x + ChatFaceSize(0, 0).cx + 4;
    }
    CFont* f = dc.SelectObject(&m_boldFont);
    dc.SetTextColor(kWhite);
    RECT name{nameLeft, L.header.top, L.header.right - 8, L.header.bottom};
    dc.DrawText(m_strName, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (!m_strMood.empty()) {
      // The name's width is taken while the bold font is still selected. Measured after the change
      // to the normal font it would not be the drawn width, and the mood text could run into the
      // name.
      const int used = dc.GetTextExtent(m_strName).cx;
      dc.SelectObject(&m_font);
      dc.SetTextColor(0x00B4FA);
      RECT mood{name.left + used + 10, name.top, name.right, name.bottom};
      dc.DrawText(m_strMood, &mood, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    dc.SelectObject(f);
  }
  if (L.toolbar.right > L.toolbar.left) {
    m_images.Draw(&dc, 10, L.toolbar, FALSE);
    m_toolbar.Draw(&dc);
    m_links.Draw(&dc);
  }
  // Right pane: the pictures and the member or recipient title.
  if (L.paneTitle.right > L.paneTitle.left) {
    m_images.DrawAt(&dc, 15, L.paneTitle.left + 4, L.paneTitle.top + 3, TRUE);
    CFont* f = dc.SelectObject(&m_boldFont);
    dc.SetTextColor(0);
    dc.SetBkMode(TRANSPARENT);
    RECT t{L.paneTitle.left + 24, L.paneTitle.top, L.paneTitle.right, L.paneTitle.bottom};
    dc.DrawText(std::string(m_nKind == 2 ? "接收人" : "成员列表"), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(f);
    frame(L.paneTree, false);
  }
  PaintPictures(dc);
  dc.SelectObject(old);
}

// Gathers the partner's picture from the roster for kind 1 and from the room's member list for
// kind 4; other kinds get a default picture. The header and the large frame both draw from this,
// so they agree on the face and photo.
ChatPicture CMessageView::PeerPicture() const {
  ChatPicture p;
  IChatHost& s = Host();
  int face = 0, show = 0, key = 0;
  if (m_nKind == 1) {
    const bool listed = s.RosterState(m_peer, &face, &show, &key);
    p.look = MemberPictureFor(listed, face, show, ChatFaceCount(), key);
    p.user = m_peer.User();
  } else if (m_nKind == 4) {
    // A room member shows its icon and picture as present.
    const bool known = s.RoomMemberImage(m_peer, &face, &key);
    p.look = MemberPictureFor(known, face, 1, ChatFaceCount(), key);
    p.user = s.RoomMemberUser(m_peer);
    // A member whose user the host cannot tell has nobody to take a photo from, so the plain face
    // is shown.
    if (p.user.empty()) p.look.photo = false;
  }
  p.picKey = key;
  return p;
}

void CMessageView::PaintPictures(CDC& dc) {
  const MessageViewLayout& L = m_layout;
  auto place = [&](const RECT& r, ChatPicture picture) {
    if (r.right <= r.left) return;
    m_images.Draw(&dc, 14, r, TRUE);
    const ImageList* large = ChatFaceList(2);
    const int count = large ? large->GetCount() : 0;
    // The large list may hold fewer faces than the number asks for. With 80 large faces, face 95
    // falls back to 0, and with no list every number does.
    if (picture.look.face < 0 || picture.look.face >= count) picture.look.face = 0;
    picture.look.overlay = -1;
    const CSize size = ChatFaceSize(2, picture.look.face);
    DrawChatPicture(&dc, (r.left + r.right - size.cx) / 2, (r.top + r.bottom - size.cy) / 2, 2, picture, m_hWnd);
  };
  if (m_nKind == 1 || m_nKind == 4) place(L.bigPicture, PeerPicture());
  ChatPicture own;
  own.user = OwnJid().User();
  own.picKey = g_user_record.PicKey;
  own.look.face = g_user_record.Face;
  // A picture key of 0 or below means no own photo, and the chosen face is drawn instead.
  own.look.photo = own.picKey > 0;
  place(L.ownPicture, own);
}

// The flag is set even before the window exists, so the first layout already follows it. The bar
// itself is made at its first use and kept; later calls reset it and let Relayout show or hide it.
// If it cannot be created the pointer is cleared, and the next call tries again.
void CMessageView::ShowRecordingBar(bool on) {
  m_recordingBar = on;
  if (!m_hWnd) return;
  if (on && !m_recordBar) {
    m_recordBar = std::make_unique<AudioWnd>();
    if (!m_recordBar->Create(CRect(0, 0, 1, 1), this)) m_recordBar.reset();
  }
  if (on && m_recordBar) m_recordBar->Reset();
  Relayout();
}

void CMessageView::SetRecordingBarValue(int seconds) {
  m_recordingValue = seconds;
  if (m_recordBar && m_recordBar->m_hWnd) m_recordBar->SetValue(seconds);
}

// The voice and busy buttons share one rectangle, and this keeps exactly one of them enabled.
// Kinds without a voice button only remember the state.
void CMessageView::SetAudioBusy(int busy) {
  m_audioBusy = busy != 0;
  if (!m_toolbar.Find(IDC_BTN_VOICE)) return;
  m_toolbar.SetEnabled(IDC_BTN_VOICE, !m_audioBusy);
  m_toolbar.SetEnabled(IDC_BTN_VOICE_BUSY, m_audioBusy);
  if (m_hWnd) Invalidate(FALSE);
}

HWND CMessageView::GetFrame_() const {
  const CWnd* top = GetTopLevelParent();
  return top ? top->m_hWnd : nullptr;
}

HWND CMessageView::GetFrame() { return GetFrame_(); }

// Asks whether the top-level window is visible, not this view itself. AddHistoryItem relies on it
// to decide whether a new record counts as shown.
bool CMessageView::IsShown() {
  CWnd* top = GetTopLevelParent();
  return m_hWnd && top && top->IsWindowVisible();
}

void CMessageView::ScrollTranscriptTop() {
  if (QTextEdit* e = m_transcript.Editor()) {
    e->verticalScrollBar()->setValue(0);
    // Again after the scroll to the end that the item just written queued.
    QPointer<QTextEdit> edit(e);
    // A queued call runs from the event loop after those queued before it, so this one has the
    // last word on the position. If the editor is gone by then, nothing is scrolled.
    QMetaObject::invokeMethod(
        e, [edit] { if (edit) edit->verticalScrollBar()->setValue(0); }, Qt::QueuedConnection);
  }
  UpdateWindow();
}

void CMessageView::Close() {
  // The draft comes first because KeepDraft reads the input box and does nothing once the window
  // is gone. The window is destroyed last, after the transfers, the audio, the room and the popups
  // that refer to it have been dealt with.
  KeepDraft();
  // Transfers and the voice channel never outlive the window they report to.
  CancelLoadingAttachments();
  HandOverAudio();
  m_room.Close(m_peer);
  m_input.StopAnimation();
  m_transcript.StopAnimation();
  if (m_picker && m_picker->m_hWnd) m_picker->DestroyWindow();
  if (m_quick && m_quick->m_hWnd) m_quick->DestroyWindow();
  if (m_hWnd) DestroyWindow();
}

// ----- keys and mouse -----

BOOL CMessageView::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return CWnd::PreTranslateMessage(msg);
  const KeyContext c = CurrentKeyContext();
  // Bit 30 tells whether the key was down before this message. On a key press it marks an
  // automatic repeat; on a release it is always set, so it says nothing there.
  bool repeat = (uintptr_t(msg->lParam) & (1u << 30)) != 0;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool down = msg->message == WM_KEYDOWN;
  if (msg->wParam == VK_F2 && c.loggedIn) {
    // Press to talk: a press during the hold repeats it; a release is
    // looked at again after the grace, and ends the recording only if no
    // press came (EndTalkKeyHold).
    if (down) {
      // Asked before Press, which can settle the waiting release. The timer that release started
      // then has nothing left to decide and is stopped.
      const bool pending = m_talkKey.ReleasePending();
      repeat = m_talkKey.Press(repeat, msg->time);
      if (pending) KillTimer(kTalkKeyTimer);
    } else {
      if (m_talkKey.Release(repeat, msg->time, ProgramClock().NowMs()))
        SetTimer(kTalkKeyTimer, PressToTalkKey::kReleaseGraceMs);
      // Passed on as a repeat, this release is not yet taken for the end of the hold.
      // EndTalkKeyHold classifies it again with repeat off once the grace is over.
      repeat = true;
    }
  }
  // TRUE tells the caller that the key is used up. Keys that are not for this view go on to the
  // base class, among them a new line typed anywhere but in the input box.
  switch (ClassifyKey(c, UINT(msg->wParam), down, repeat, ctrl)) {
    case KeyAction::Pass: return CWnd::PreTranslateMessage(msg);
    case KeyAction::Send: SendInput(); return TRUE;
    case KeyAction::StartRecording: StartRecording(); return TRUE;
    case KeyAction::StopRecording: m_media.StopRecording(); return TRUE;
    case KeyAction::Swallow: return TRUE;
    case KeyAction::NewLine:
      // Only in the input box; the transcript is read-only.
      if (msg->hwnd != m_input.m_hWnd || IsSmallFrameKind(m_nKind)) return CWnd::PreTranslateMessage(msg);
      m_input.ReplaceSel("\r\n", 0);
      return TRUE;
  }
  return FALSE;
}

// Takes a fresh picture of the session for each key. Recording counts only when this view owns the
// audio, so a recording made by another view appears here as a busy channel, not as one this view
// could stop.
KeyContext CMessageView::CurrentKeyContext() {
  KeyContext c;
  c.loggedIn = LoggedIn();
  c.kind = m_nKind;
  c.channelBusy = !media::VoiceChannel::Instance().IsFree();
  c.audioOwner = IsAudioOwner();
  c.recording = c.audioOwner && m_media.IsRecording();
  return c;
}

void CMessageView::EndTalkKeyHold() {
  // The timer keeps firing until it is stopped. If the release is still pending but not yet due,
  // it is left running and this is asked again at the next tick; once nothing is pending it is
  // stopped, whether or not the hold ended.
  const bool ended = m_talkKey.Due(ProgramClock().NowMs());
  if (!m_talkKey.ReleasePending()) KillTimer(kTalkKeyTimer);
  if (!ended) return;
  TraceStartup("talk-key-up");
  // The key's real release, as Windows would have delivered it.
  const KeyContext c = CurrentKeyContext();
  if (ClassifyKey(c, VK_F2, false, false, false) == KeyAction::StopRecording) m_media.StopRecording();
}

// With no focus widget at all, the keys count as gone only if another window is active, so a
// passing loss of focus inside this window does not end a recording. Qt's isAncestorOf stops at
// window borders, so a popup that is a window of its own counts as outside the view.
bool CMessageView::KeysLeftView(QWidget* now) const {
  if (!now) return QApplication::activeWindow() != window();
  return now != this && !isAncestorOf(now);
}

void CMessageView::DropTalkKeyHold() {
  const bool key = m_talkKey.Drop();
  // The flag is cleared before the capture is released, because the release leads to
  // OnCaptureChanged, which would otherwise find it set and stop the recording too. The stop is
  // then made once, below.
  const bool button = std::exchange(m_voiceButtonHeld, false);
  if (!key && !button) return;
  if (key && m_hWnd) KillTimer(kTalkKeyTimer);
  if (button && ::GetCapture() == this) ReleaseCapture();
  // What the hold started stops, as its release would have stopped it.
  if (IsAudioOwner() && m_media.IsRecording()) m_media.StopRecording();
}

// Handles a mouse hold that ends without a button release. Taking the flag and clearing it in one
// step makes the stop happen once per hold, and a normal release has already cleared it in
// OnLButtonUp.
void CMessageView::OnCaptureChanged(CWnd* newCapture) {
  // The mouse went to another window (or was let go): its release never
  // comes here.
  if (newCapture != this && std::exchange(m_voiceButtonHeld, false) && IsAudioOwner() && m_media.IsRecording())
    m_media.StopRecording();
  CWnd::OnCaptureChanged(newCapture);
}

void CMessageView::OnLButtonDown(UINT flags, CPoint point) {
  // Links are tested first because the partner link lies within the header: tested later, a click
  // on the name would be taken by the header's contact card.
  if (const int link = m_links.HitTest(point.x, point.y)) {
    ChatLinks(*this, m_nKind).RunViewLink(link, m_peer);
    return;
  }
  int id = 0;
  if (m_toolbar.HitTest(point.x, point.y, &id)) {
    m_toolbar.SetState(id, 3);
    RunToolbar(id);
    m_toolbar.SetState(id, 1);
    Invalidate(FALSE);
    // Press to talk: the release ends the recording wherever it happens.
    if ((id == IDC_BTN_VOICE || id == IDC_BTN_VOICE_BUSY) && IsAudioOwner()) {
      // Read after RunToolbar, which is where the recording starts, so the flag is set only if it
      // really began. The capture makes the button's release arrive here even when the pointer has
      // left the window.
      m_voiceButtonHeld = m_media.IsRecording();
      SetCapture();
    }
    return;
  }
  if ((m_nKind == 1 || m_nKind == 4) && CRect(m_layout.header).PtInRect(point)) {
    ChatLinks(*this, m_nKind).ShowPeerCard(m_peer);
    return;
  }
  CWnd::OnLButtonDown(flags, point);
}

void CMessageView::OnLButtonUp(UINT flags, CPoint point) {
  // Cleared before the capture is given back, so that OnCaptureChanged does not treat this as a
  // lost hold. The stop below is then the one for this release.
  m_voiceButtonHeld = false;
  ReleaseCapture();
  if (IsAudioOwner()) m_media.StopRecording();
  CWnd::OnLButtonUp(flags, point);
}

void CMessageView::OnLButtonDblClk(UINT flags, CPoint point) {
  // A double click on a link copies its text.
  const int link = m_links.HitTest(point.x, point.y);
  const char* text = link ? m_links.GetItemText(link) : nullptr;
  if (text && *text) {
    QGuiApplication::clipboard()->setText(AnsiToQString(text));
    return;
  }
  CWnd::OnLButtonDblClk(flags, point);
}

void CMessageView::OnMouseMove(UINT flags, CPoint point) {
  m_links.SetHover(m_links.HitTest(point.x, point.y));
  int id = 0;
  const int previous = m_toolbar.GetActive();
  m_toolbar.SetActive(m_toolbar.HitTest(point.x, point.y, &id) ? id : 0);
  // Mouse moves come in a dense stream, so the view is repainted only when the button under the
  // pointer changes.
  if (m_toolbar.GetActive() != previous) Invalidate(FALSE);
  CWnd::OnMouseMove(flags, point);
}

void CMessageView::RunToolbar(int id) {
  switch (id) {
    case IDC_BTN_EMOTICON: ShowEmoticonPicker(); break;
    case IDC_BTN_QUICK_REPLY: ShowQuickReplies(); break;
    case IDC_BTN_SEND: SendInput(); break;
    case IDC_BTN_ATTACH: m_media.AttachFile(); break;
    case IDC_BTN_VOICE:
      // The audio is marked busy before the attempt and unmarked only if the recording did not
      // start and the channel has no other reason to show busy. If something else is using the
      // channel, the failed attempt leaves the mark in place.
      m_media.SetAllAudioBusy(1);
      if (!StartRecording() && !media::VoiceChannel::Instance().ShowsBusy()) m_media.SetAllAudioBusy(0);
      break;
    case IDC_BTN_VOICE_BUSY: StartRecording(); break;
    default: m_room.RunToolbar(id, this, m_peer); break;
  }
}

// Places a popup under its button in screen coordinates and flips it at the edge of the work area.
// With the work area ending at 1920, a 300 wide popup at 1800 moves to 1500. With the bottom at
// 1040, a 200 high popup for a 24 high button ending at 1000 goes to 776 and so ends at 976, the
// button's top.
POINT CMessageView::PopupPlace(int buttonId, int w, int h) const {
  RECT button{0, 0, 0, 0};
  m_toolbar.GetButtonRect(buttonId, &button);
  POINT p{button.left, button.bottom};
  ClientToScreen(&p);
  const CRect work = GetWorkArea();
  if (p.x + w >= work.right) p.x -= w;
  if (p.y + h >= work.bottom) p.y -= h + (button.bottom - button.top);
  return p;
}

void CMessageView::ShowEmoticonPicker() {
  if (!m_picker || !m_picker->m_hWnd || !m_toolbar.Find(IDC_BTN_EMOTICON)) return;
  const int w = m_picker->Grid().Width(), h = m_picker->Grid().Height();
  const POINT p = PopupPlace(IDC_BTN_EMOTICON, w, h);
  m_picker->MoveWindow(p.x, p.y, w, h);
  m_picker->ShowWindow(SW_SHOW);
  m_picker->SetFocus();
}

void CMessageView::ShowQuickReplies() {
  if (!m_toolbar.Find(IDC_BTN_QUICK_REPLY)) return;
  // The quick reply window is made on the first click and kept for later ones, with the file of
  // the user logged in at that time. If it cannot be created the pointer is cleared, so the next
  // click starts afresh.
  if (!m_quick) {
    m_quick = std::make_unique<CRevertQuicklyDlg>(this);
    const CJabberID own = OwnJid();
    m_quick->SetFile(QuickRevertPath(own.User()));
    if (!m_quick->CreatePopup()) {
      m_quick.reset();
      return;
    }
    m_quick->Load();
  }
  CRect rc;
  m_quick->GetWindowRect(&rc);
  const POINT p = PopupPlace(IDC_BTN_QUICK_REPLY, rc.Width(), rc.Height());
  m_quick->MoveWindow(p.x, p.y, rc.Width(), rc.Height());
  m_quick->ShowList(m_hWnd);
}

void CMessageView::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  // Status 0 means the window was shown by a direct call and not because its parent changed state.
  // Only then does the input take the focus, while the transcript scrolls to its end in either
  // case.
  if (show && status == 0 && m_input.m_hWnd && !IsSmallFrameKind(m_nKind)) m_input.SetFocus();
  if (show) m_transcript.ScrollToEnd();
}

BOOL CMessageView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_BTN_CLOSE) {
    // Posted, not sent, so this handler has returned before the parent acts on the close and
    // perhaps destroys this view.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

// ----- messages -----

LRESULT CMessageView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Several of these messages carry a pointer in lParam that is read during the call, so the
  // sender has to keep the object alive until the message has been handled.
  switch (msg) {
    case WM_EMOTICON_PICKED:
      if (IPictureObject* p = ChatEmoticons().CreatePictureControl(int(wParam))) {
        m_input.InsertEmoticonObject(p, int(wParam));
        // Lets go of the reference that CreatePictureControl handed out, after the input box has
        // been given the object.
        p->Release();
        m_input.SetFocus();
      }
      return 0;
    case WM_RECORD_ROW:
      OnHistoryRow(wParam, reinterpret_cast<const MessageRecord*>(lParam));
      return 0;
    case WM_QUOTE_RECORD:
      OnQuote(int(lParam));
      return 0;
    case WM_INSERT_TEXT:
      OnInsertText(reinterpret_cast<const char*>(lParam));
      return 0;
    case WM_OPEN_CHAT_REQUEST:
      return 0;
    case WM_PHOTO_READY:  // a photo this view asked for has arrived
      Invalidate(FALSE);
      return 0;
    case WM_ATTACHMENT_NOTIFY:
      m_media.OnAttachmentNotify(unsigned(wParam), reinterpret_cast<const AttachmentNotifyRecord*>(lParam));
      return 0;
    case WM_AUDIO_NOTIFY:
      m_media.OnAudioNotify(unsigned(wParam), uintptr_t(lParam));
      return 0;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      // ENLINK begins with the NMHDR, so the cast is valid once the code is known to be EN_LINK.
      // Link notices from the input box do not match the id and go to the base class.
      if (hdr && hdr->code == EN_LINK && hdr->idFrom == IDC_TRANSCRIPT_EDIT) {
        OnLink(*reinterpret_cast<const ENLINK*>(lParam));
        return 0;
      }
      break;
    }
    default: break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ----- sending -----

void CMessageView::SendInput() { ChatSend(*this, m_nKind).SendInput(); }

// The leading colons pick the function at the top of the file; without them this method would call
// itself.
bool CMessageView::LoggedIn() { return ::LoggedIn(); }

std::string CMessageView::InputText() {
  std::string text;
  m_input.GetText(text);
  return text;
}

bool CMessageView::HasAttachmentTile() { return m_input.HasObject(kObjectAttachment) != 0; }

void CMessageView::FocusInput() {
  if (CWnd::GetFocus() != &m_input) m_input.SetFocus();
}

void CMessageView::Warn(const std::string& text) {
  // The box takes the keys, and the release of an F2 held now with them.
  DropTalkKeyHold();
  MessageBox(text.c_str(), "Zavi", MB_OK | MB_ICONEXCLAMATION);
}

void CMessageView::ShowNotice(const std::string& text) { m_transcript.AppendText(text.c_str(), 0x545454, 0, 0, 95); }

bool CMessageView::SendText(const std::string& to, const std::string& cc, int type, const std::string& text,
                            std::string& error) {
  return Host().SendText(to, cc, type, text, &error);
}

// While the host knows no own address, the one stored in the view is used.
CJabberID CMessageView::OwnJid() { return Host().OwnJid().value_or(m_own); }

void CMessageView::FillNames(ChatMessageRecord& record) {
  // What goes to a room member privately is kept under that member of that
  // room, as what comes from one is.
  if (m_nKind == 4 && record.ReceiverNick.empty() && record.Receiver == m_peer) record.ReceiverNick = m_strName;
  if (CMessageStore* store = Host().Store()) store->FillNames(record);
}

void CMessageView::Store(ChatMessageRecord& record) {
  if (CMessageStore* store = Host().Store()) store->AddRecord(record, 1);
}

void CMessageView::WatchDelivery(const ChatMessageRecord& record) {
  // The conversation's draft takes the text back if it did not go.
  Host().TextSent(SentText{record.ID, m_draftUser, m_draftKey, record.Message});
}

// Puts text that did not go back at the start of the input, on a line of its own if something has
// been typed since: with "new" in the box, "old" gives "old" and then "new" on the next line. If
// the user or the conversation is another by now, false is returned and the box stays untouched.
// The change restarts the draft timer like any typing.
bool CMessageView::TakeBackText(const SentText& text) {
  if (!m_hWnd || text.user != m_draftUser || text.conversation != m_draftKey) return false;
  m_input.SetSel(0, 0);
  m_input.ReplaceSel((m_input.GetTextLength() > 0 ? text.text + "\r\n" : text.text).c_str(), 1);
  return true;
}

// The 32-bit tick starts again at 0 after about 49.7 days, so compare two ticks by their unsigned
// difference, not by which is larger.
uint32_t CMessageView::Now() { return GetTickCount(); }
uint32_t CMessageView::LastSendTick() { return Host().LastSendTick(); }
void CMessageView::SetLastSendTick(uint32_t tick) { Host().SetLastSendTick(tick); }

// ----- conversation binding -----

void CMessageView::OpenConversation(const CJabberID& peer) {
  // Binding the same partner again (the window's maker and its caller both
  // bind it) shows its records once.
  const bool again = m_opened && m_hWnd && m_peer == peer;
  m_peer = peer;
  if (m_nKind != 1 && m_nKind != 4 && m_nKind != 6) {
    // A room keeps what was typed for it too.
    if (m_nKind == 3 && !again) RestoreDraft();
    return;
  }
  if (m_nKind == 4) {
    m_strName = PrivateChatName(peer, Name);
  } else {
    m_strName = Name(peer);
    // A display name Support with user 10001 becomes "Support(10001)". RedrawPeerStatus builds the
    // name in the same form to detect a change.
    if (!peer.User().empty()) m_strName += "(" + peer.User() + ")";
  }
  m_strMood = Host().Mood(peer);
  const CJabberID own = OwnJid();
  // Only user and server are compared, so a chat with the own account from another resource counts
  // too. Such a chat is loaded with an empty address, which LoadHistory passes on as null, except
  // for kind 6.
  const bool ownPeer = !own.User().empty() && peer.User() == own.User() && peer.Server() == own.Server();
  m_opened = m_hWnd != nullptr;
  if (again) {
    Invalidate(FALSE);
    return;
  }
  // The recent history opens a one-to-one window only: the two sides of a
  // private chat inside a room are kept under different addresses (the
  // member's, the room's), so it opens with the records that opened it.
  if (m_nKind == 1 && g_user_record.ShowRecord && m_hWnd) {
    // Clearing comes before both loads, so that older records are followed by the ones that opened
    // the window, and before RestoreDraft, which leaves a box with text in it alone.
    m_input.Clear();
    m_transcript.Clear();
    LoadHistory(ownPeer ? CJabberID() : peer, m_nFirstId, -1, 10, kTypeBitsChat | kTypeBitsMedia);
  }
  // With first id 50 and last id 53, the optional search above is given bound 50 and at most 10
  // records, while this one is given bound 54, lowest 50 and a limit of -1. Both use the same row
  // list, so the first must have delivered its rows before the second starts.
  LoadHistory(ownPeer && m_nKind != 6 ? CJabberID() : peer, m_nLastId + 1, m_nFirstId, -1,
              m_nKind == 6 ? kTypeBitsSystem : (kTypeBitsChat | kTypeBitsMedia));
  RestoreDraft();
  Invalidate(FALSE);
}

void CMessageView::RestoreDraft() {
  if (!m_hWnd) return;
  const CJabberID own = OwnJid();
  m_draftUser = own.User();
  // A private chat of a room is one member's; any other conversation is
  // the contact's, room's or service's, whatever resource writes.
  m_draftKey = std::to_string(m_nKind) + ":" + (m_nKind == 4 ? m_peer.Full() : m_peer.Partial());
  // This holds the text the store is known to have for the key. It is reset before the early
  // returns, so text already in the box is seen as unsaved and is written under the new key.
  m_keptDraft.clear();
  if (m_draftUser.empty() || m_input.GetTextLength() > 0) return;
  // No more than the box takes: a damaged store may hold megabytes.
  size_t longestCode = 0;
  for (int i = 0; i < ChatEmoticons().GetCount(); ++i)
    if (const char* code = ChatEmoticons().GetShortcut(i)) longestCode = std::max(longestCode, std::strlen(code));
  const std::string stored = drafts::Load(m_draftUser, m_draftKey);
  const std::string text = ChatSend::DraftThatFits(stored, longestCode);
  if (text.empty()) return;
  m_input.ReplaceSel(text.c_str(), 1);
  // CutToLimit has to stand first: the second test would otherwise end the expression early for a
  // shortened draft, and the box would not be cut.
  const bool cut = m_input.CutToLimit() || text.size() < stored.size();
  // A draft cut to the box is kept as the box shows it, a pause from now.
  if (!cut) m_keptDraft = stored;
}

void CMessageView::KeepDraft() {
  // The timer would fire again every pause, so it is stopped on entry and set again only after a
  // failed write.
  if (m_hWnd) KillTimer(kDraftTimer);
  if (m_draftUser.empty() || m_draftKey.empty() || !m_hWnd) return;
  // An attachment tile is not text and does not stay.
  const std::string text = InputText();
  // Unchanged text costs no write. An emptied box differs from a kept draft and is saved as empty
  // text, which is how a sent or deleted draft is replaced in the store.
  if (text == m_keptDraft) return;
  if (drafts::Save(m_draftUser, m_draftKey, text)) {
    m_keptDraft = text;
    return;
  }
  // Not written (the store has told the user): the text stays in the box
  // and is tried again a pause from now, and when the window closes.
  SetTimer(kDraftTimer, kDraftPauseMs);
}

void CMessageView::ClearInput() {
  m_input.Clear();
  // What was sent is no draft any more, even if the program ends now.
  KeepDraft();
}

void CMessageView::OnTimer(UINT_PTR id) {
  if (id == kDraftTimer) {
    KeepDraft();
    return;
  }
  if (id == kTalkKeyTimer) {
    EndTalkKeyHold();
    return;
  }
  CWnd::OnTimer(id);
}

// Starts a search whose rows come back to this window as WM_RECORD_ROW and are collected by
// OnHistoryRow. The row list is emptied first, so one search must be finished before the next
// begins. An address without user and server is passed as null.
void CMessageView::LoadHistory(const CJabberID& jid, int bound, int lowest, int limit, int typeBits) {
  CMessageStore* store = Host().Store();
  if (!store || !m_hWnd) return;
  m_rows.clear();
  const std::string text = jid.User().empty() && jid.Server().empty() ? std::string() : jid.Full();
  int cursor = bound;
  store->Search(text.empty() ? nullptr : text.c_str(), 0, nullptr, cursor, lowest, limit, m_hWnd, typeBits);
}

void CMessageView::OnHistoryRow(WPARAM type, const MessageRecord* record) {
  CMessageStore* store = Host().Store();
  if (!store) return;
  // A row message with a record adds to the list, and one without a record ends the search. During
  // the search only id and type are remembered, while a copy goes to the store; the end mark then
  // reads each record back by its id.
  if (record) {
    m_rows.push_back({record->ID, record->Type});
    if (type == kRecordTypeMedia) {
      // The cast trusts the type sent in wParam, so the sender must give the type that matches the
      // object behind the pointer.
      ViewMessageRecord copy = *static_cast<const ViewMessageRecord*>(record);
      store->AddMediaRecord(copy, 0);
    } else {
      ChatMessageRecord copy = *static_cast<const ChatMessageRecord*>(record);
      store->AddRecord(copy, 0);
    }
    return;
  }
  // A search without rows draws nothing, not even a history link or a separator.
  if (m_rows.empty()) return;
  for (const HistoryStep& step : PlanHistory(m_rows, m_nFirstId)) {
    if (step.kind == HistoryStep::HistoryLink) {
      m_transcript.AddHistoryLink();
    } else if (step.kind == HistoryStep::Separator) {
      m_transcript.AddSeparator();
    } else if (step.type == kRecordTypeMedia) {
      ViewMessageRecord r;
      // A record the store cannot give back is left out, and the remaining steps still run.
      if (store->GetMediaRecord(step.id, r)) m_transcript.AddMediaItem(r);
    } else {
      ChatMessageRecord r;
      if (store->GetChatRecord(step.id, r)) m_transcript.AddItem(r);
    }
  }
  m_rows.clear();
}

void CMessageView::AddHistoryItem(const ChatMessageRecord& record) {
  m_transcript.AddItem(record);
  // A new record is flagged as shown at once if the window is visible. Otherwise its id waits in
  // the queue for MarkQueuedRecords, so the store does not count it as seen too early. Records
  // with another flag, and views without a parent, change nothing.
  if (!GetParent() || record.Flag != kRecordFlagNew) return;
  if (IsShown()) {
    if (CMessageStore* store = Host().Store()) store->SetFlag(record.ID, kRecordFlagShown);
  } else {
    m_queued.push_back(record.ID);
  }
}

// This makes the same call OnHistoryRow uses to put in a media row; UpdateMediaItem is the one
// that passes to the transcript's update.
void CMessageView::UpdateHistoryItem(const ViewMessageRecord& record) { m_transcript.AddMediaItem(record); }
void CMessageView::UpdateMediaItem(const ViewMessageRecord& record) { m_transcript.UpdateMediaItem(record); }

void CMessageView::MarkQueuedRecords() {
  if (CMessageStore* store = Host().Store())
    for (int id : m_queued) store->SetFlag(id, kRecordFlagShown);
}

void CMessageView::RedrawPeerStatus() {
  if (m_nKind != 1 || !m_hWnd) return;
  // A window opened before the roster came (from the command line) took
  // the number for the name: the names, the title and both pictures follow
  // what is known now.
  std::string name = Name(m_peer);
  if (!m_peer.User().empty()) name += "(" + m_peer.User() + ")";
  if (name != m_strName) {
    m_strName = name;
    if (auto* frame = dynamic_cast<CDialogXP*>(GetParent())) {
      frame->SetTitle(Host().DisplayName(m_peer));
    }
    Invalidate(FALSE);
    return;
  }
  InvalidateRect(&m_layout.header, FALSE);
  // The partner's picture shows the roster's face, photo and presence mark.
  InvalidateRect(&m_layout.bigPicture, FALSE);
}

int CMessageView::AddRecipient(const CJabberID& jid) {
  const int added = m_recipients.Add(jid);
  // The member tree gets an entry only when the list really took the address, so tree and list
  // stay in step.
  if (added && m_nKind == 2 && m_members.m_hWnd) m_members.Fill(jid);
  return added;
}
void CMessageView::ClearRecipients() { m_recipients.Clear(); }

std::string CMessageView::GetRecipientNames() const {
  std::string names;
  for (const CJabberID& j : m_recipients.Items()) {
    if (!names.empty()) names += "; ";
    names += Name(j);
  }
  return names;
}

// For kind 2 the names become the header and the frame title. Otherwise they extend the recipient
// link, whose rectangle depends on the text width and is therefore placed again. Two recipients A
// and B read "A; B".
void CMessageView::UpdateRecipientText() {
  const std::string names = GetRecipientNames();
  if (m_nKind == 2) {
    m_strName = names;
    if (auto* frame = dynamic_cast<CDialogXP*>(GetParent())) frame->SetTitle(names);
  } else {
    m_strRecipientLine = "接收人：" + names;
    if (m_hWnd) PlaceLinks();
  }
  if (m_hWnd) Invalidate(FALSE);
}

// ----- links, quotes, inserted text -----

void CMessageView::OnLink(const ENLINK& link) {
  // The control reports other mouse events over a link too; acting on the button press alone
  // follows the link once per click.
  if (link.msg != WM_LBUTTONDOWN) return;
  LinkClick click;
  click.text = m_transcript.TextOfRange(link.chrg.cpMin, link.chrg.cpMax);
  // Tells whether the transcript has this range registered as a link of its own and, if so, fills
  // in its id and command. The visible text is passed along in either case.
  click.known = m_transcript.FindLink(link.chrg.cpMin, link.chrg.cpMax, click.id, click.command);
  ChatLinks(*this, m_nKind).Follow(click, m_peer);
}

bool CMessageView::ChatRecord(int id, ChatMessageRecord& record) {
  CMessageStore* store = Host().Store();
  return store && store->GetChatRecord(id, record);
}

void CMessageView::AnswerFriendRequest(const CJabberID& sender, bool accept) {
  Host().AnswerFriendRequest(sender, accept);
}

bool CMessageView::AutoAdd() { return g_user_record.AutoAdd != 0; }

std::string CMessageView::Subscription(const CJabberID& jid) {
  return Host().Subscription(jid);
}

void CMessageView::AddContact(const CJabberID& jid) {
  Host().AddContact(jid);
}

DWORD CMessageView::RosterId(const CJabberID& jid) { return Host().RosterId(jid); }
void CMessageView::ClearChecked() { neighbours::MainWindow().ContactPanel().ClearChecked(); }
void CMessageView::AddChecked(DWORD rosterId) { neighbours::MainWindow().ContactPanel().AddChecked(rosterId); }
void CMessageView::RedrawContacts() { neighbours::MainWindow().ContactPanel().RedrawContacts(TRUE); }

void CMessageView::OpenHistory(const CJabberID& bare) {
  Host().OpenHistory(bare);
}

void CMessageView::ShowContactCard(const std::string& jid) {
  RECT rc;
  GetWindowRect(&rc);
  // The card is asked for at the view's upper left corner, in screen coordinates.
  const POINT at{rc.left, rc.top};
  neighbours::MainWindow().ShowContactCard(jid, &at, 1);
}

bool CMessageView::OpenContentPage(const std::string& address) {
  return Host().OpenContentPage(address);
}

void CMessageView::MinimiseFrame() {
  if (CWnd* frame = GetTopLevelParent()) frame->ShowWindow(SW_MINIMIZE);
}

std::string CMessageView::RoomMemberUser(const CJabberID& member) {
  return Host().RoomMemberUser(member);
}

bool CMessageView::OpenServiceLink(const std::string& url) {
  return Host().OpenServiceLink(url);
}

std::vector<std::string> CMessageView::ServiceHosts() {
  return Host().ServiceHosts();
}

std::string CMessageView::SessionId() { return Host().SessionId(); }

void CMessageView::OpenWebPage(const std::string& url) {
  // The host gets the first chance to open the page; the browser is used only when it declines.
  if (!Host().OpenWebPage(url)) OpenWebPageInBrowser(url);
}

void CMessageView::OnQuote(int recordId) {
  CMessageStore* store = Host().Store();
  // Quoting works in one-to-one chats and for plain chat records; a request for anything else is
  // ignored silently.
  if (m_nKind != 1 || !store) return;
  ChatMessageRecord r;
  if (!store->GetChatRecord(recordId, r) || r.Type != kRecordTypeChat) return;
  // A quote is held to the input box's limit as a quick reply is: a message
  // longer than the box holds is refused with the limit, not pasted whole.
  std::string current;
  m_input.GetText(current);
  // Lengths are compared in wide characters, not bytes: two Chinese characters take four bytes in
  // a double-byte code page but count as 2 here.
  const std::string tooLong = ChatSend::InsertTooLong(AnsiToWide(current).size(), AnsiToWide(r.Message).size());
  if (!tooLong.empty()) {
    Warn(tooLong);
    return;
  }
  m_input.AppendText(r.Message.c_str(), 0, 1, 0, 0);
}

void CMessageView::OnInsertText(const char* text) {
  if (!text || !*text) return;
  std::string current;
  m_input.GetText(current);
  const std::string tooLong = ChatSend::InsertTooLong(AnsiToWide(current).size(), AnsiToWide(text).size());
  if (!tooLong.empty()) {
    Warn(tooLong);
    return;
  }
  // Unlike a quote, which is added at the end, this text goes in at the cursor and replaces
  // whatever is selected.
  m_input.ReplaceSel(text, 1);
}
