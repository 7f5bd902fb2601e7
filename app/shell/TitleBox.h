// The slide-in notice: a small always-on-top box at the bottom right of the
// work area that slides up, stays ten seconds and slides down again. It
// shows the sender's avatar, the first three lines of the text and one
// action link ("发起对话", "回复" or "查看详情").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/shell/ShellLogic.h"
#include "app/store/Records.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/Links.h"
#include "core/JabberID.h"

constexpr UINT IDD_TITLEBOX = 147;
constexpr UINT kTimerSlideIn = 4001;
constexpr UINT kTimerStay = 4002;
constexpr UINT kTimerSlideOut = 4003;
constexpr int kLinkAction = 2002;

class CTitleBoxView : public CWnd {
  Q_OBJECT

 public:
  // 0 reply to a message, 1 system message, 2 start a conversation.
  int m_nKind = 2;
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
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  void SetText(const std::string& header, const std::string& text);

  CLinkList links_;
  CFont font_, bold_;
  std::string header_;
  std::vector<std::string> lines_;
};

class CTitleBox : public CDialogXP {
  Q_OBJECT

 public:
  CTitleBox();
  ~CTitleBox() override;

  BOOL CreateBox();
  void ShowMessage(int slot, const std::string& jid, int face, const std::string& text);
  void ShowSystemMessage(int slot, const std::string& jid, int face, const ChatMessageRecord& record);
  void ShowNotice(int slot, const std::string& jid, int face, const ViewMessageRecord& record);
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

 private:
  void Start(int slot, int face);
  shell::SlidePlan Plan() const;

  CTitleBoxView view_;
  int slot_ = 1;
  int face_ = 0;
  int stayMs_ = 10000;
  int phase_ = 0;
};
