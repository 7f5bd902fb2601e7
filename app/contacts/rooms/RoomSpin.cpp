/*
 * Puts two arrow buttons at the right end of a number box and steps the number in it. Clicks and
 * the Up and Down keys both end in Step, which keeps no value of its own: it reads the buddy's
 * text, changes it and writes it back.
 */
#include "app/contacts/rooms/RoomSpin.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdlib>

QWidget* CRoomSpin::MakeInner(DWORD) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const int delta : {1, -1}) {
    auto* arrow = new QToolButton(box);
    arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    arrow->setIconSize(QSize(6, 4));
    QObject::connect(arrow, &QToolButton::clicked, this, [this, delta] { Step(delta); });
    layout->addWidget(arrow);
  }
  return box;
}

BOOL CRoomSpin::Attach(CWnd* buddy, UINT id) {
  if (!buddy || !buddy->m_hWnd || !buddy->GetParent()) return FALSE;
  CRect rc;
  buddy->GetWindowRect(&rc);
  buddy->GetParent()->ScreenToClient(&rc);
  // A 100-pixel buddy gives up 16 and keeps 84; a 20-pixel one gives up half, 10, so the box never
  // vanishes under the arrows.
  const int width = std::min(kWidth, rc.Width() / 2);
  if (!Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(rc.right - width, rc.top, rc.right, rc.bottom),
              buddy->GetParent(), id))
    return FALSE;
  // The buddy shrinks only after Create succeeded, so a failed attach leaves it as it was.
  buddy->MoveWindow(CRect(rc.left, rc.top, rc.right - width, rc.bottom));
  buddy_ = buddy;
  if (auto* box = dynamic_cast<CControlWnd*>(buddy); box && box->Inner()) box->Inner()->installEventFilter(this);
  return TRUE;
}

int CRoomSpin::Step(int delta) {
  if (!buddy_) return 0;
  const std::string text = buddy_->GetWindowTextString();
  // Text that does not start with a number reads as 0, and "12ab" as 12.
  const long long now = std::strtoll(text.c_str(), nullptr, 10);
  // A typed -5 stepped up gives -4, which is clamped to 0.
  const long long next = std::clamp(now + delta, 0LL, static_cast<long long>(INT_MAX));
  buddy_->SetWindowText(std::to_string(next));
  return static_cast<int>(next);
}

bool CRoomSpin::eventFilter(QObject* obj, QEvent* e) {
  auto* box = dynamic_cast<CControlWnd*>(buddy_);
  if (box && obj == box->Inner() && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      // The key is consumed here, so the box does not act on it as well.
      return true;
    }
  }
  return CControlWnd::eventFilter(obj, e);
}
