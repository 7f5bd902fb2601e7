// The slide-in notice: a small always-on-top box at the bottom right of the
// work area that slides up, stays ten seconds and slides down again. It
// shows the sender's avatar, the first three lines of the text and one
// action link ("发起对话", "回复" or "查看详情").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/session/Neighbours.h"
#include "app/session/ShellLogic.h"
#include "app/store/Records.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/Links.h"
#include "core/JabberID.h"

constexpr UINT IDD_TITLEBOX = 147;
constexpr UINT kTimerSlideIn = 4001;
constexpr UINT kTimerStay = 4002;
constexpr UINT kTimerSlideOut = 4003;
constexpr UINT kTimerUpdate = 4004;
// A slide step every 20 ms. The steps of every box fall on the same beats
// of the program clock, so five boxes sliding at once wake the program
// once a step, not five times; a box at rest waits once, for its time.
constexpr UINT kSlideStepMs = 20;
// How often a shown box takes the messages that came after it.
constexpr UINT kNoticeUpdateMs = 250;
constexpr int kLinkAction = 2002;

class CTitleBoxView : public CWnd {
  Q_OBJECT

 public:
  // kNoticeReply, kNoticeSystem or kNoticeStart.
  int m_nKind = kNoticeStart;
  CJabberID m_peer;
  std::vector<CJabberID> m_jids;
  int m_nFace = 0;
  int m_nRecordId = 0;

  BOOL Create(const RECT& rect, CWnd* parent);
  using CWnd::Create;
  void SetMessage(const std::string& jid, const std::string& text);
  void SetRecord(const MessageRecord& record, const std::string& text, const std::string& header);
  // The lines shown (at most three).
  const std::vector<std::string>& Lines() const { return lines_; }
  const char* LinkText() { return links_.GetItemText(kLinkAction); }
  // Runs the link's action (the click); the box closes afterwards.
  std::function<void(CTitleBoxView&)> onAction;
  void Layout();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  void SetText(const std::string& header, const std::string& text);
  // One line of text at (x, y), its emoticons' codes drawn as their pictures.
  void DrawLine(CDC& dc, int x, int y, const std::string& line);

  CLinkList links_;
  CFont font_, bold_;
  // The text font's character widths, each measured once.
  std::unordered_map<uint16_t, int> charWidths_, boldWidths_;
  std::string header_;
  std::vector<std::string> lines_;
};

class CTitleBoxStage;

// The box moves without asking the window manager anything: its window is
// a child of a still, topmost stage window that spans the box's whole path
// (its slot's resting place down to the work area's bottom), whose shape
// is the box's own outline. A step moves the box's window inside the stage
// and reshapes the stage; the display server carries the box's picture
// along, and while the box slides it takes no word of exposures or of its
// moves, so no step waits for the display server or wakes the program
// again. The stage itself is never painted: only the box keeps a picture,
// as large as itself.
class CTitleBox : public CDialogXP {
  Q_OBJECT

 public:
  CTitleBox();
  ~CTitleBox() override;

  BOOL CreateBox();
  // Places the box with its top-left corner at a screen point (the caller
  // puts its right edge 2 pixels inside the work area and its bottom on the
  // work area's bottom).
  void PlaceAt(int left, int top);
  // The box's rectangle on the screen, from its own geometry.
  CRect ScreenRect() const;
  void ShowMessage(int slot, const std::string& jid, int face, const std::string& text);
  void ShowSystemMessage(int slot, const std::string& jid, int face, const ChatMessageRecord& record);
  void ShowNotice(int slot, const std::string& jid, int face, const ViewMessageRecord& record);
  // A shown box telling of the record's conversation: a message (not a
  // system message) of the same sender and the same other recipients.
  bool TellsOf(const ChatMessageRecord& record) const;
  // One more message of the conversation the box tells of: the box's count
  // and last line take it with the next update (at most a few a second,
  // so a burst costs one box), and the box stays its time from then.
  void AddMessage(const ChatMessageRecord& record);
  // The messages the box tells of.
  int Count() const { return count_; }
  // A press on the box: it becomes the active window when it is not.
  void ActivateOnPress();
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

  CTitleBoxView& View() { return view_; }
  int Slot() const { return slot_; }
  int StayMs() const { return stayMs_; }
  // 0 hidden, 1 sliding in, 2 staying, 3 sliding out.
  int Phase() const { return phase_; }

 protected:
  void OnTimer(UINT_PTR id) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  void Start(int slot, int face);
  shell::SlidePlan Plan() const;
  // Moves the box to a screen top inside its stage and reshapes the stage.
  void MoveTop(int top);
  // Places the box in its stage, and the stage over the box's path.
  void FitStage();
  void ShowStage(bool show);
  // The box's native window into its stage's, before the box shows.
  void EnterStage();
  // Both native windows go, with their pictures.
  void GiveBackStore();
  // The caption icon of system messages on, or no icon.
  void SetSystemCaption(bool system, const std::string& title);
  // Names the stage after what the box tells: its caption, else its first
  // line ("小雅说:", "阿明 上线了。"), as a window list or a screen reader
  // names the window.
  void NameStage();

  std::unique_ptr<CTitleBoxStage> stage_;
  CRect stageRect_;
  // The box's place on the screen, kept here: the window system is not asked.
  int left_ = 0, top_ = 0;
  ImageList systemIcon_;
  CTitleBoxView view_;
  int slot_ = 1;
  int face_ = 0;
  int stayMs_ = 10000;
  int phase_ = 0;
  // The conversation told of (kind 0): its messages, the newest waiting
  // for the next update.
  int count_ = 0;
  std::string sender_, cc_;
  ChatMessageRecord latest_;
  bool updateDue_ = false;
};
