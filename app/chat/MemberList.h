// CMemberList: the participants of a multi-recipient conversation, one
// root line each with the display name and a 16-pixel picture (face or
// photo, with an away or busy overlay). Its menu (188) opens a private chat,
// the contact card or the participant's history. Members are only added.
// UI thread only.
#pragma once

#include <vector>

#include "app/uikit/TreeCtrlEx.h"
#include "core/JabberID.h"

class CIconMap;

constexpr UINT IDC_MEMBER_TREE = 2004;
constexpr UINT ID_MEMBER_PRIVATE = 12775;
constexpr UINT ID_MEMBER_CARD = 12788;
constexpr UINT ID_MEMBER_HISTORY = 12779;

class CMemberList : public CTreeCtrlEx {
  Q_OBJECT

 public:
  explicit CMemberList(CIconMap* iconMap = nullptr);
  void Init();
  void Fill(const CJabberID& jid);
  bool Contains(const CJabberID& jid) const;
  int FindMember(int id, CJabberID& out) const;
  // The commands of the menu for the selected member.
  void RunCommand(UINT id);
  // Opens the menu for the member at a client point: false when there is
  // none there.
  bool OpenMenuAt(CPoint point);

 protected:
  void DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override;
  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Member {
    CJabberID jid;
    int id;
  };
  bool SelectedMember(CJabberID& out) const;

  CIconMap* m_pIconMap;
  CImageList m_space;  // without an icon map: keeps room for the pictures
  int m_nNextId = 1000;
  std::vector<Member> m_members;
};
