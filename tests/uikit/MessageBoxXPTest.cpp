// The program's message box: a skinned dialog with the skin's caption and
// icon, the box type's buttons, centred on its owner, its text wrapped;
// answered with real mouse and key events. The exit question is drawn with
// the program's own skin into ui-samples/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/MessageBoxXP.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

// The skin tools/skingen draws for the program, for the time of a test.
class ProgramSkin {
 public:
  ProgramSkin() {
    SetAppFolder(UI_SKIN_DIR);
    DialogSkin().Load("Interface\\Dialog.ini");
  }
  ~ProgramSkin() {
    SetAppFolder(SkinRoot());
    DialogSkin().Load("Interface\\Dialog.ini");
  }
};

CMessageBoxXP* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<CMessageBoxXP*>(w);
    if (box && box->isVisible() && box->IsModalRunning()) return box;
  }
  return nullptr;
}

// Shows a box and answers it with `answer` once it is on screen.
int Ask(CWnd* owner, const std::string& text, UINT type, std::function<void(CMessageBoxXP&)> answer) {
  QTimer::singleShot(0, [answer] {
    PumpUiUntil([] { return OpenBox() != nullptr; }, 5000);
    CMessageBoxXP* box = OpenBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    answer(*box);
  });
  return ShowMessageBox(owner, text, std::string(), type);
}

QPushButton* Button(CMessageBoxXP& box, int id) {
  CWnd* b = box.GetDlgItem(id);
  return b ? b->findChild<QPushButton*>() : nullptr;
}

class MessageBoxXPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const CRect work(0, 0, 1280, 900);
    SetWorkAreaOverride(&work);
    owner.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(200, 150, 470, 660), nullptr, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  }
  void TearDown() override {
    owner.DestroyWindow();
    SetWorkAreaOverride(nullptr);
  }
  CWnd owner;
};

TEST_F(MessageBoxXPTest, ExitQuestionIsASkinnedBoxCentredOnItsOwner) {
  ProgramSkin skin;
  QRect geometry;
  std::string title;
  const int answer = Ask(&owner, "你真的要离开吗？", MB_YESNO | MB_ICONQUESTION, [&](CMessageBoxXP& box) {
    geometry = box.geometry();
    title = box.m_strTitle;
    const QImage shot = box.grab().toImage();
    shot.save(QStringLiteral(UI_SAMPLE_DIR "/uikit_message_box_exit.png"));
    // The skin's caption band across the top, the skin's question icon
    // (no key colour left) beside the text.
    const QColor caption(shot.pixel(shot.width() / 2, 12));
    EXPECT_LT(caption.red(), 160) << "the caption is the skin's blue band";
    EXPECT_GT(caption.blue(), 150);
    bool iconSeen = false;
    for (int y = 33; y < shot.height() - 30; ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c(shot.pixel(x, y));
        EXPECT_FALSE(c.red() == 255 && c.green() == 0 && c.blue() == 255) << "key colour at " << x << "," << y;
        if (c.blue() > 150 && c.red() < 120) iconSeen = true;
      }
    }
    EXPECT_TRUE(iconSeen);
    QPushButton* yes = Button(box, IDYES);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->text(), QString::fromUtf8(u8"是"));
    ASSERT_NE(Button(box, IDNO), nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
  });
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(title, "Zavi");  // the program's title stands in for an empty caption
  EXPECT_LE(std::abs(geometry.center().x() - owner.geometry().center().x()), 1);
  EXPECT_LE(std::abs(geometry.center().y() - owner.geometry().center().y()), 1);
  // Small enough to sit over the main window without hiding its rows.
  EXPECT_LT(geometry.height(), 110);
}

TEST_F(MessageBoxXPTest, KeysAnswerAsTheBoxTypeSays) {
  // Escape closes: No where there is no Cancel, Cancel where there is one.
  EXPECT_EQ(Ask(&owner, "删除？", MB_YESNO, [](CMessageBoxXP& b) { QTest::keyClick(&b, Qt::Key_Escape); }), IDNO);
  EXPECT_EQ(Ask(&owner, "删除？", MB_YESNOCANCEL, [](CMessageBoxXP& b) { QTest::keyClick(&b, Qt::Key_Escape); }),
            IDCANCEL);
  EXPECT_EQ(Ask(&owner, "好", MB_OK, [](CMessageBoxXP& b) { QTest::keyClick(&b, Qt::Key_Escape); }), IDOK);
  // Enter takes the default button: the first, or the second with MB_DEFBUTTON2.
  EXPECT_EQ(Ask(&owner, "删除？", MB_OKCANCEL, [](CMessageBoxXP& b) { QTest::keyClick(&b, Qt::Key_Return); }), IDOK);
  EXPECT_EQ(Ask(&owner, "删除？", MB_YESNO | MB_DEFBUTTON2,
                [](CMessageBoxXP& b) { QTest::keyClick(&b, Qt::Key_Return); }),
            IDNO);
  // The caption's close button is Escape's answer.
  EXPECT_EQ(Ask(&owner, "重试？", MB_RETRYCANCEL, [](CMessageBoxXP& b) { b.SendMessage(WM_CLOSE, 0, 0); }), IDCANCEL);
}

TEST_F(MessageBoxXPTest, LongTextWrapsToAReadableWidth) {
  ProgramSkin skin;
  std::string text;
  for (int i = 0; i < 12; ++i) text += "聊天室有密码保护，请输入正确的密码。";
  int width = 0, textHeight = 0, textBottom = 0, buttonTop = 0;
  Ask(&owner, text, MB_OK | MB_ICONWARNING, [&](CMessageBoxXP& box) {
    width = box.width();
    CWnd* label = box.GetDlgItem(0xFFF1);
    ASSERT_NE(label, nullptr);
    textHeight = label->height();
    textBottom = label->geometry().bottom();
    buttonTop = box.GetDlgItem(IDOK)->geometry().top();
    box.grab().toImage().save(QStringLiteral(UI_SAMPLE_DIR "/uikit_message_box_long.png"));
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_LE(width, CMessageBoxXP::kTextWidth + 120);
  EXPECT_GT(textHeight, 4 * 12) << "the text wraps over several lines";
  EXPECT_LT(textBottom, buttonTop);
}

TEST_F(MessageBoxXPTest, ATestHandlerStillAnswersFirst) {
  BoxRecorder boxes;
  EXPECT_EQ(ShowMessageBox(&owner, "你真的要离开吗？", "Zavi", MB_YESNO), IDOK);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(OpenBox(), nullptr);
}

}  // namespace
