// The program's own skin as the build installs it beside the program: every
// file the windows load is there with its size and key colour, the INI
// files read as the windows read them, and a main-window sample painted from
// it is grabbed to a PNG under the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImageReader>
#include <filesystem>

#include "app/ui/ImageList.h"
#include "app/ui/Skin.h"
#include "app/ui/Wnd.h"
#include "platform/Profile.h"
#include "tests/ui/UiTestUtil.h"

namespace {

// The two key colours of the skin. A pixel of the key colour is left out when the picture is
// drawn.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// White has a zero top byte, so it never equals the 0xFFFFFFFF that marks an opaque picture in the
// table below.
constexpr COLORREF kWhite = 0xFFFFFF;

// Points the program folder at the built skin for the length of one test. The folder is shared by
// the whole process, so the former value is kept and put back, or later tests would look for their
// files in the skin.
class InstalledSkin : public testing::Test {
 protected:
  void SetUp() override {
    // Must be read before the folder is changed. If the check below fails, gtest skips the test
    // body but still calls TearDown, so the former folder comes back in that case too.
    saved_ = GetAppFolder();
    SetAppFolder(UI_SKIN_DIR);
    ASSERT_TRUE(std::filesystem::exists(std::string(UI_SKIN_DIR) + "/Image/Interface/Dialog.ini"))
        << "the skin is drawn into bin/ by the build";
  }
  void TearDown() override { SetAppFolder(saved_); }
  std::string saved_;
};

// Every bitmap a window of the program loads from the skin folder, with the
// key colour it is loaded with (0xFFFFFFFF: loaded opaque).
struct SkinFile {
  const char* path;
  COLORREF key;
};

// The paths are written just as the windows ask for them, with backslashes, with both "UserList"
// and "Userlist", and with the space in "BackGray .bmp". The lookup has to cope with all of this,
// so do not tidy the spelling here alone. The key is not applied when the test loads a picture; it
// only selects which pictures are scanned.
const SkinFile kFiles[] = {
    {"Interface\\Dialog\\MinLogo.bmp", kWhite},
    {"FunctionVessel\\Progress_1.bmp", kMagenta}, {"FunctionVessel\\Progress_5.bmp", kMagenta},
    {"FunctionVessel\\Progress_BK.bmp", kMagenta}, {"FunctionVessel\\progress_cur.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Normal_Left.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Normal_Middle.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Normal_Right.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Hover_Left.bmp", kWhite},
    {"FunctionVessel\\FriendBackGround_Hover_Middle.bmp", kWhite},
    {"FunctionVessel\\FriendBackGround_Hover_Right.bmp", kWhite},
    {"FunctionVessel\\FriendBackGround_Down_Left.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Down_Middle.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Down_Right.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Pick_Left.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Pick_Middle.bmp", kMagenta},
    {"FunctionVessel\\FriendBackGround_Pick_Right.bmp", kMagenta},
    {"FunctionVessel\\CloseShrink.bmp", kMagenta}, {"FunctionVessel\\OpenExpand.bmp", kMagenta},
    {"FunctionVessel\\Back.bmp", kMagenta}, {"FunctionVessel\\BackOn.bmp", kWhite},
    {"FunctionVessel\\Go.bmp", kMagenta}, {"FunctionVessel\\GoOn.bmp", kWhite},
    {"FunctionVessel\\Stop.bmp", kMagenta}, {"FunctionVessel\\StopOn.bmp", kWhite},
    {"FunctionVessel\\Refresh.bmp", kMagenta}, {"FunctionVessel\\RefreshOn.bmp", kWhite},
    {"FunctionVessel\\Space.bmp", kMagenta}, {"FunctionVessel\\SpaceOn.bmp", kWhite},
    {"FunctionVessel\\BackGray .bmp", kMagenta}, {"FunctionVessel\\GoGray.bmp", kMagenta},
    {"FunctionVessel\\away.bmp", kMagenta}, {"FunctionVessel\\busy.bmp", kMagenta},
    {"FunctionVessel\\InfoBackground_Left.bmp", kMagenta},
    {"FunctionVessel\\InfoBackground_Middle.bmp", kMagenta},
    {"FunctionVessel\\InfoBackground_Right.bmp", kMagenta},
    {"FunctionVessel\\ContactList.bmp", kWhite}, {"FunctionVessel\\ChatRoomList.bmp", kWhite},
    {"FunctionVessel\\CommunityList.bmp", kWhite}, {"FunctionVessel\\NormalHead_Background.bmp", kMagenta},
    {"FunctionVessel\\changeline.bmp", kMagenta}, {"FunctionVessel\\maps.bmp", kMagenta},
    {"FunctionVessel\\AddNews.bmp", kMagenta}, {"FunctionVessel\\MoreNews.bmp", kMagenta},
    {"FunctionVessel\\head_away.bmp", kMagenta}, {"FunctionVessel\\head_busy.bmp", kMagenta},
    {"FunctionVessel\\ContainerFrame\\left_tabbg.bmp", kMagenta},
    {"FunctionVessel\\ContainerFrame\\cantactbg.bmp", kWhite},
    {"FunctionVessel\\ContainerFrame\\cantactbg2.bmp", kMagenta},
    {"FunctionVessel\\ContainerFrame\\cantactbg_move.bmp", kMagenta},
    {"FunctionVessel\\ContainerFrame\\chatroombg.bmp", kWhite},
    {"FunctionVessel\\ContainerFrame\\chatroombg2.bmp", kMagenta},
    {"FunctionVessel\\ContainerFrame\\chatroom_move.bmp", kMagenta},
    {"FunctionVessel\\ContainerFrame\\corner_l.bmp", kWhite},
    {"FunctionVessel\\ContainerFrame\\corner_lt.BMP", kWhite},
    {"FunctionVessel\\ContainerFrame\\corner_r.bmp", kWhite},
    {"FunctionVessel\\ContainerFrame\\corner_t.bmp", kWhite},
    {"FunctionVessel\\head_hide.bmp", kMagenta}, {"FunctionVessel\\Community.bmp", kWhite},
    {"FunctionVessel\\MenuButton_Normal.bmp", kMagenta}, {"FunctionVessel\\MenuButton_Hover.bmp", kMagenta},
    {"FunctionVessel\\MenuButton_Down.bmp", kMagenta},
    {"FunctionVessel\\UserInfoHead_Background.bmp", kMagenta}, {"FunctionVessel\\Earth.bmp", kWhite},
    {"FunctionVessel\\Blog.bmp", kWhite}, {"FunctionVessel\\UserList\\phone.bmp", kWhite},
    {"FunctionVessel\\UserList\\phone-audio.bmp", kWhite}, {"FunctionVessel\\UserList\\pc-audio.bmp", kWhite},
    {"FunctionVessel\\Userlist\\Contact.bmp", kWhite}, {"FunctionVessel\\Userlist\\Stranger.bmp", kWhite},
    {"FunctionVessel\\Userlist\\Blacklist.bmp", kWhite},
    {"InfoCenter\\ButtonVessel_Hover_Left.bmp", kMagenta}, {"InfoCenter\\ButtonVessel_Hover_Right.bmp", kMagenta},
    {"InfoCenter\\ButtonVessel_Hover_Middle.bmp", kMagenta}, {"InfoCenter\\ButtonVessel_Down_Left.bmp", kMagenta},
    {"InfoCenter\\ButtonVessel_Down_Right.bmp", kMagenta}, {"InfoCenter\\ButtonVessel_Down_Middle.bmp", kMagenta},
    {"InfoCenter\\Brow.bmp", kMagenta}, {"InfoCenter\\Revert.bmp", kMagenta},
    {"InfoCenter\\Attachment.bmp", kMagenta}, {"InfoCenter\\MicroPhoneOff.bmp", kMagenta},
    {"InfoCenter\\MicroPhoneOn.bmp", kMagenta}, {"InfoCenter\\SendNormal.bmp", kMagenta},
    {"InfoCenter\\SendFocus.bmp", kMagenta}, {"InfoCenter\\SendDown.bmp", kMagenta},
    {"InfoCenter\\ForbidWord.bmp", kWhite}, {"InfoCenter\\ForbidJID.bmp", kWhite},
    {"InfoCenter\\ToolBackground.bmp", kWhite}, {"InfoCenter\\TitleBackground_Left.bmp", kMagenta},
    {"InfoCenter\\TitleBackground_Right.bmp", kMagenta}, {"InfoCenter\\TitleBackground_Middle.bmp", kMagenta},
    {"InfoCenter\\BigHead_Background.bmp", kMagenta}, {"InfoCenter\\lie_lefttab.bmp", kWhite},
    {"InfoCenter\\lie_righttab.bmp", kWhite}, {"InfoCenter\\lie_centertab.bmp", kWhite},
    {"InfoCenter\\System.bmp", kWhite}, {"InfoCenter\\RevertTitle.bmp", kMagenta},
    {"InfoCenter\\Out.bmp", 0xFFFFFFFF}, {"InfoCenter\\in.bmp", 0xFFFFFFFF},
    {"InfoCenter\\Separator.bmp", 0xFFFFFFFF},
    {"Menubmp\\MenuBackGround.bmp", kMagenta},
    {"Login\\gif1.bmp", kWhite}, {"Login\\gif8.bmp", kWhite}, {"Login\\MaxLogoBackground.bmp", kMagenta},
    {"Login\\MaxLogo.bmp", kMagenta}, {"Login\\IMLeft_Down_Corner.bmp", kMagenta},
    {"Login\\IMMiddle_Down_Middle.bmp", kMagenta}, {"Login\\IMRight_Down_Corner.bmp", kMagenta},
    {"Propagandize\\Bar_BG.bmp", kMagenta}, {"Propagandize\\Examine.bmp", 0x000000},
    {"Propagandize\\ChatNote.bmp", kMagenta}, {"Propagandize\\AddContact.bmp", 0xFFFFFFFF},
    {"Propagandize\\Find_Left_img.bmp", 0xFFFFFFFF}, {"Botton\\FaceSelect.bmp", 0xFFFFFFFF},
};

TEST_F(InstalledSkin, EveryFileTheWindowsLoadIsThere) {
  for (const SkinFile& f : kFiles) {
    const QImage img = LoadSkinBitmap(f.path, 1);
    // Stops at the first picture that is missing and names it, so the pixel scan below has a real
    // image to read.
    ASSERT_FALSE(img.isNull()) << f.path;
    // Only pictures keyed by white are scanned. A magenta pixel in one of them would not be
    // treated as see-through and would show on screen.
    if (f.key != kWhite) continue;
    // A picture keyed by white never holds the other key colour.
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) ASSERT_NE(PixelRef(img, x, y), kMagenta) << f.path;
    }
  }
  // The eight animation frames have one size; the progress frames are five.
  int w1 = 0, h1 = 0;
  // Frame 1 sets the size that the other seven are compared with, so the animation does not jump
  // between frames.
  for (int i = 1; i <= 8; ++i) {
    const QImage img = LoadSkinBitmap("Login\\gif" + std::to_string(i) + ".bmp", 1);
    ASSERT_FALSE(img.isNull());
    if (i == 1) {
      w1 = img.width();
      h1 = img.height();
    }
    EXPECT_EQ(img.size(), QSize(w1, h1));
  }
  // Tray icons, sounds and the help page.
  for (const char* tray : {"online", "offline", "away", "dnd", "invisible"}) {
    // An empty result means that no such file was found. The icon is then also decoded, because a
    // file that exists may still not be a readable picture.
    const std::string p = ResolveProgramPath(SkinFilePath(std::string("Tray\\") + tray + ".ico"));
    ASSERT_FALSE(p.empty()) << tray;
    EXPECT_FALSE(QImageReader(QString::fromUtf8(p.c_str())).read().isNull()) << tray;
  }
  // For the sounds only their presence is checked; nothing is played or decoded.
  for (const char* sound : {"default.WAV", "bubble.WAV", "click.WAV"}) {
    EXPECT_FALSE(ResolveProgramPath(GetAppFolder() + "\\Sound\\" + sound).empty()) << sound;
  }
  EXPECT_FALSE(ResolveProgramPath(GetAppFolder() + "\\zavi.html").empty());
}

TEST_F(InstalledSkin, DialogSkinListsItsThirtyNineBitmapsInOrder) {
  const std::string ini = ResolveProgramPath(SkinFilePath("Interface\\Dialog.ini"));
  // The default of 26 differs from both expected values, so a key that is missing from the file
  // cannot pass. The key name must match the file letter for letter; with any other spelling the
  // default would come back.
  EXPECT_EQ(GetPrivateProfileInt("Size", "TitleHieght", 26, ini.c_str()), 30u);
  EXPECT_EQ(GetPrivateProfileInt("Size", "BorderWidth", 26, ini.c_str()), 3u);
  char face[64] = {};
  GetPrivateProfileString("Font", "TitleFontName", "", face, sizeof(face), ini.c_str());
  EXPECT_STREQ(face, "宋体") << "GBK, as the Windows files are";
  char mask[32] = {};
  GetPrivateProfileString("Color", "ButtonMask", "", mask, sizeof(mask), ini.c_str());
  EXPECT_EQ(ParseColor(mask), kMagenta);
  // The position in this list becomes the image number in the frame list. Close_Normal is entry 8
  // and TopMiddle entry 16, counted from zero, and the size checks below rely on that. A key
  // inserted in the middle shifts every number after it.
  static const char* const keys[] = {
      "MaxButtonNofocus", "MinButtonNofocus", "Max_Normal", "Max_Hover", "Max_Down", "Min_Normal", "Min_Hover",
      "Min_Down", "Close_Normal", "Close_Hover", "Close_Down", "Resume_Normal", "Resume_Hover", "Resume_Down",
      "Help", "TopLeft", "TopMiddle", "TopRight", "TopRightMid", "TopLeftSmall", "TopMiddleSmall",
      "TopRightSmall", "DownLeft", "DownRight", "CloseSmall_Normal", "CloseSmall_Hover", "CloseSmall_Down",
      "TopLeftNofocus", "TopMiddleNofocus", "TopRightNofocus", "TopRightMidNofocus", "TopLeftSmallNofocus",
      "TopMiddleSmallNofocus", "TopRightSmallNofocus", "DownLeftNofocus", "DownRightNofocus",
      "CloseButtonNofocus", "ResumeButtonNofocus", "CloseSmallButtonNofocus"};
  ImageList frame;
  for (const char* key : keys) {
    // The buffer starts zeroed on each pass and the default is empty, so a key without a value
    // leaves rel[0] at zero instead of keeping the previous path.
    char rel[260] = {};
    GetPrivateProfileString("Icon", key, "", rel, sizeof(rel), ini.c_str());
    ASSERT_NE(rel[0], 0) << key;
    // One picture must add exactly one image. A wide picture cut into several would return more
    // and move the numbers of all later images.
    EXPECT_EQ(frame.LoadTransparent(SkinFilePath(rel), ParseColor(mask)), 1) << key;
  }
  EXPECT_EQ(frame.GetCount(), 39);
  int w = 0, h = 0;
  // GetSize writes its results into w and h, so each call replaces the size of the image asked for
  // before.
  frame.GetSize(8, w, h);  // Close_Normal: the skin's button size
  EXPECT_EQ(w, 26);
  EXPECT_EQ(h, 17);
  frame.GetSize(16, w, h);  // TopMiddle: the title height
  EXPECT_EQ(h, 30);
}

TEST_F(InstalledSkin, IconManifestAndAvatarsLoad) {
  CIconMap icons;
  ASSERT_EQ(icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt")), 1);
  for (const char* name :
       {"mur-online", "mur-away", "mur-busy", "mur-offline", "mur-invisible", "stat-online", "stat-away", "stat-busy",
        "stat-offline", "GroupOpen", "GroupClose", "Contact", "Community", "Robot", "Notify", "Stranger", "Blacklist",
        "Member", "NewBlog", "pc-audio", "phone-audio", "phone", "Shoes", "Bicycles", "Automotive", "Aircraft",
        "Earth", "chat_room", "info_hall", "chatroom_expand", "chatroom_fold", "Check", "MCheck", "MenuSelect",
        "Moderator", "Admin", "Owner", "Prohibition", "menu_trend", "Find_Friendonline", "Examine_log",
        "menu_Logout"}) {
    // Find gives the image number of a name. Zero is a valid number, so the test is for not
    // negative.
    EXPECT_GE(icons.Find(name), 0) << name;
  }
  // The owner-drawn menus take their check marks from images 33 and 34.
  EXPECT_EQ(icons.Find("MenuCheck"), 33);
  EXPECT_EQ(icons.Find("MenuCheckGray"), 34);

  const std::string faceIni = ResolveProgramPath(GetAppFolder() + "\\Face\\face.ini");
  // A missing file or key gives 0, which the next check turns into a failure instead of a loop
  // that tests almost nothing.
  const UINT count = GetPrivateProfileInt("FACE", "COUNT", 0, faceIni.c_str());
  ASSERT_GE(count, 17u);
  char mask[32] = {};
  // The default is the same magenta in decimal form, so a face.ini without a MASK entry still
  // yields a usable key.
  GetPrivateProfileString("FACE", "MASK", "255, 0, 255", mask, sizeof(mask), faceIni.c_str());
  ImageList faces;
  for (int size : {16, 48, 96}) {
    // The bound is inclusive: pictures are numbered from 0 to COUNT, one more than COUNT says.
    // With a COUNT of 17 this loads 18 pictures for each size, 54 in all.
    for (UINT i = 0; i <= count; ++i) {
      const std::string p = GetAppFolder() + "\\Face\\" + std::to_string(size) + "_" + std::to_string(i) + ".bmp";
      ASSERT_EQ(faces.LoadTransparent(p, ParseColor(mask)), 1) << p;
      int w = 0, h = 0;
      // The picture just added is the last one in the list. One list takes widths of 16, 48 and
      // 96, so every image must keep its own size.
      faces.GetSize(faces.GetCount() - 1, w, h);
      EXPECT_EQ(w, size);
    }
  }
  // Emoticons: the header and one line per picture, pictures in both folders.
  const std::string brow = ResolveProgramPath(SkinFilePath("Brow\\brow.ini"));
  ASSERT_FALSE(brow.empty());
  EXPECT_FALSE(ResolveProgramPath(SkinFilePath("Brow\\smile.gif")).empty());
  EXPECT_FALSE(ResolveProgramPath(SkinFilePath("Brow\\Static\\smile.gif")).empty());
  // A still picture would report a single frame. Reading the first frame also shows that the data
  // can be decoded.
  QImageReader gif(QString::fromUtf8(ResolveProgramPath(SkinFilePath("Brow\\smile.gif")).c_str()));
  EXPECT_GT(gif.imageCount(), 1) << "animated";
  EXPECT_FALSE(gif.read().isNull());
}

// The main window, painted from the skin the way its windows draw: frame,
// caption and buttons, the own information area, the tab strip, a pane
// caption, a few contact rows and the bottom bar.
class SkinSample : public CWnd {
 public:
  // Each list is addressed by bare numbers in OnPaint, and those numbers come from the order in
  // which Load adds the pictures. Change the two together.
  ImageList frame, panel, rubric, menuButton, faces16, faces48;
  CIconMap icons;

  // Must run before the window is created, since a visible window may paint as soon as it exists.
  // The results of the single loads are not looked at here.
  void Load() {
    const std::string ini = ResolveProgramPath(SkinFilePath("Interface\\Dialog.ini"));
    // The frame numbers: 0 to 2 are the caption's left, middle and right, 3 to 5 the minimise,
    // maximise and close buttons, 6 and 7 the lower corners. The logo added after the loop is 8.
    static const char* const keys[] = {"TopLeft", "TopMiddle", "TopRight", "Min_Normal", "Max_Normal",
                                       "Close_Normal", "DownLeft", "DownRight"};
    for (const char* key : keys) {
      char rel[260] = {};
      GetPrivateProfileString("Icon", key, "", rel, sizeof(rel), ini.c_str());
      frame.LoadTransparent(SkinFilePath(rel), RGB(255, 0, 255));
    }
    frame.LoadTransparent(SkinFilePath("Interface\\Dialog\\MinLogo.bmp"), kWhite);
    // The panel numbers: 0 to 2 are the information background, 3 the frame behind the head, 4 and
    // 5 the two small marks, 6 the away badge, 7 and 8 the buttons of the bottom bar, 9 to 11 the
    // three tabs.
    for (const char* f : {"InfoBackground_Left", "InfoBackground_Middle", "InfoBackground_Right",
                          "NormalHead_Background", "changeline", "maps", "head_away", "AddNews", "MoreNews",
                          "ContainerFrame\\cantactbg2", "ContainerFrame\\chatroombg", "ContainerFrame\\chatroom_move"}) {
      // The one tab picture among these that is keyed by white; the table above lists the same
      // keys.
      const COLORREF key = std::string(f) == "ContainerFrame\\chatroombg" ? kWhite : kMagenta;
      panel.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\") + f + ".bmp"), key);
    }
    // Left, middle and right must follow each other, because Strip takes three neighbouring
    // images. The picked set starts at 0 and the normal set at 3; the two arrows added below
    // become 6 and 7.
    for (const char* f : {"Pick_Left", "Pick_Middle", "Pick_Right", "Normal_Left", "Normal_Middle", "Normal_Right"}) {
      rubric.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\FriendBackGround_") + f + ".bmp"), kMagenta);
    }
    rubric.LoadTransparent(SkinFilePath("FunctionVessel\\OpenExpand.bmp"), kMagenta);
    rubric.LoadTransparent(SkinFilePath("FunctionVessel\\CloseShrink.bmp"), kMagenta);
    menuButton.LoadTransparent(SkinFilePath("FunctionVessel\\MenuButton_Normal.bmp"), kMagenta);
    // Six small faces, so the image number equals the number in the file name.
    for (int i = 0; i < 6; ++i) {
      faces16.LoadTransparent(GetAppFolder() + "\\Face\\16_" + std::to_string(i) + ".bmp", kMagenta);
    }
    // The only picture in this list: file number 1, but image number 0.
    faces48.LoadTransparent(GetAppFolder() + "\\Face\\48_1.bmp", kMagenta);
    icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  }

  // Nothing needs erasing, because OnPaint covers the whole client area from one finished image.
  // Erasing first could only add flicker.
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

  // Draws a bar of any width from three images: base is the left end, base + 1 the middle, base +
  // 2 the right end. The ends keep their own width and the middle fills what is left. For r from
  // 43 to 251 and ends that are, say, 5 wide, the middle covers 48 to 246.
  void Strip(CDC& dc, const ImageList& list, int base, const CRect& r) {
    int lw = 0, lh = 0, rw = 0, rh = 0;
    list.GetSize(base, lw, lh);
    list.GetSize(base + 2, rw, rh);
    // The source is a single column of the middle picture, taken at the height of the left end, so
    // stretching it sideways repeats one colour per line.
    list.StretchDraw(&dc, base + 1, CRect(r.left + lw, r.top, r.right - rw, r.bottom), CRect(0, 0, 1, lh));
    list.DrawAt(&dc, base, r.left, r.top, TRUE);
    list.DrawAt(&dc, base + 2, r.right - rw, r.top, TRUE);
  }

  // Composes the whole window in memory and copies it to the screen in one step at the end. Later
  // parts cover earlier ones, so backgrounds come before the pictures and text that lie on them.
  // The worked positions in the comments below are for the 260 by 480 window of the test.
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CImageDC mem(rc.Width(), rc.Height());
    // The border of 3 and the title height of 30 are the values the test above reads from
    // Dialog.ini. They are fixed here, so a skin with other sizes needs a change in this line.
    const int B = 3, TH = 30, W = rc.Width(), H = rc.Height();
    mem.FillSolidRect(rc, RGB(255, 255, 255));
    const COLORREF border = RGB(52, 112, 186);
    mem.FillSolidRect(CRect(0, 0, B, H), border);
    // The right and bottom edges are one pixel thicker than the left: 256 to 260 is four pixels.
    // The top right picture ends at W - 1, so the last column keeps the border colour beside it.
    mem.FillSolidRect(CRect(W - B - 1, 0, W, H), border);
    mem.FillSolidRect(CRect(0, H - B - 1, W, H), border);
    int w = 0, h = 0;
    frame.GetSize(0, w, h);
    frame.DrawAt(&mem, 0, 0, 0, FALSE);
    // w is used again for the next picture, so the end of the left corner is saved first. The
    // middle of the caption then fills the space from xL to xR.
    const int xL = w;
    frame.GetSize(2, w, h);
    const int xR = W - 1 - w;
    frame.Draw(&mem, 2, CRect(xR, 0, W - 1, TH), FALSE);
    // Only a piece of 4 by 30 is taken from the middle picture and stretched across the caption.
    frame.StretchDraw(&mem, 1, CRect(xL, 0, xR, TH), CRect(0, 0, 4, 30));
    frame.GetSize(6, w, h);
    frame.Draw(&mem, 6, CRect(0, H - h - 1, w, H), FALSE);
    frame.Draw(&mem, 7, CRect(W - 1 - w, H - h - 1, W - 1, H), FALSE);
    // Centres a logo 16 pixels high in the title height: (30 - 16) / 2 = 7. With the border added
    // it is drawn at 7,10.
    const int ix = (TH - 16) / 2;
    frame.DrawAt(&mem, 8, ix, B + ix, TRUE);
    CFont title;
    title.Create(12, FW_BOLD, "宋体");
    mem.SelectObject(&title);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(255, 255, 255));
    // The text starts to the right of the logo, at 7 + 18 + 4 = 29, and ends where the right
    // corner begins.
    CRect tr(ix + 18 + 4, B, xR, B + TH);
    mem.DrawText(std::string("Zavi"), &tr, DT_SINGLELINE | DT_VCENTER);
    const int right = W - B;
    // Places the buttons from the right edge inwards, each 26 wide with a gap of 3. Close (image
    // 5) starts at 257 - 29 = 228, maximise (4) at 199 and minimise (3) at 170. All three cover
    // the lines from 1 to 18.
    for (int k = 1; k <= 3; ++k) {
      const int left = right - (26 + 3) * k;
      frame.Draw(&mem, k == 1 ? 5 : k == 2 ? 4 : 3, CRect(left, B + TH - 15 - 17, left + 26, B + TH - 15), TRUE);
    }
    // The own information area.
    const int L = B + 3, T = B + TH + 3, R = W - B - 4;
    // h is the height of the left part and serves the middle and right parts as well, so the three
    // form one even band.
    panel.GetSize(0, w, h);
    panel.DrawAt(&mem, 0, L + 2, T, TRUE);
    int rw = 0, rh = 0;
    panel.GetSize(2, rw, rh);
    panel.Draw(&mem, 2, CRect(R - 2 - rw, T, R - 2, T + h), TRUE);
    panel.StretchDraw(&mem, 1, CRect(L + 2 + w, T, R - 2 - rw, T + h), CRect(0, 0, 4, h));
    panel.DrawAt(&mem, 3, L + 4, T + 2, TRUE);
    faces48.DrawAt(&mem, 0, L + 8, T + 6, TRUE);
    // Puts the badge on the lower right corner of the head: the head covers 14,42 to 62,90 and the
    // badge starts 14 pixels inside that corner, at 48,76.
    panel.DrawAt(&mem, 6, L + 8 + 48 - 14, T + 6 + 48 - 14, TRUE);
    mem.SetTextColor(RGB(255, 255, 255));
    // Still drawn in the bold title font, which stays selected from the caption until the next
    // SelectObject.
    mem.TextOut(L + 70, T + 12, std::string("小梅"));
    // Takes the bold font out again, so the status text and the mood line below are not bold. The
    // cast gives the null pointer the font type.
    mem.SelectObject(static_cast<CFont*>(nullptr));
    mem.SetTextColor(RGB(255, 241, 0));
    // The state follows the name at a fixed distance of 30, which suits this short sample name;
    // the text is not measured here.
    mem.TextOut(L + 70 + 30, T + 12, std::string("(离开)"));
    panel.DrawAt(&mem, 4, L + 70 + 30 + 40, T + 13, TRUE);
    panel.DrawAt(&mem, 5, R - 16 - 5, T + 10, TRUE);
    mem.SetTextColor(RGB(255, 255, 255));
    mem.TextOut(L + 70, T + 36, std::string("今天天气真好，出去走走 :)"));
    // Tabs, a pane caption and contact rows.
    const int tabTop = T + 64;
    mem.FillSolidRect(CRect(L, tabTop, L + 35, H - B - 41), RGB(233, 240, 250));
    // The three tabs are 41 pixels apart, at 102, 143 and 184. The image numbers show one tab in
    // each look.
    panel.DrawAt(&mem, 9, L + 2, tabTop + 2, TRUE);
    panel.DrawAt(&mem, 10, L + 2, tabTop + 43, TRUE);
    panel.DrawAt(&mem, 11, L + 2, tabTop + 84, TRUE);
    const int paneL = L + 35, paneR = R;
    // Base 0 selects the picked look for the open pane. The bar covers 43 to 251 across and 102 to
    // 127 down.
    Strip(mem, rubric, 0, CRect(paneL + 2, tabTop + 2, paneR - 2, tabTop + 27));
    rubric.DrawAt(&mem, 6, paneL + 7, tabTop + 10, TRUE);
    mem.SelectObject(&title);
    mem.TextOut(paneL + 22, tabTop + 8, std::string("我的联系人"));
    mem.SelectObject(static_cast<CFont*>(nullptr));
    // The running top of the current row. The group line stands at 132, and each contact adds 22
    // before it is drawn, so the contacts start at 154, 176, 198, 220 and 242.
    int y = tabTop + 32;
    mem.SetTextColor(RGB(0, 0, 0));
    const CImageList* il = icons.GetImageList();
    il->Draw(&mem, icons.Find("GroupClose"), POINT{paneL + 6, y + 3});
    mem.SelectObject(&title);
    mem.TextOut(paneL + 24, y + 5, std::string("我的好友 "));
    mem.SelectObject(static_cast<CFont*>(nullptr));
    mem.SetTextColor(RGB(149, 149, 149));
    mem.TextOut(paneL + 24 + 54, y + 5, std::string("(3/5)"));
    // Names and moods belong together by position, so both lists must keep the same length as the
    // loop below.
    const char* const names[] = {"阿明", "Lily", "老王", "陈静", "Tom"};
    const char* const moods[] = {"(在开会)", "", "(周末愉快)", "", "(on the road)"};
    for (int i = 0; i < 5; ++i) {
      y += 22;
      // Marks the second contact as selected. The fill has to come before the face and the text of
      // the row, or it would cover them.
      if (i == 1) mem.FillSolidRect(CRect(paneL + 20, y + 1, paneR - 4, y + 21), RGB(214, 230, 143));
      // The first three contacts use faces 0 to 2 and the last two share face 5.
      faces16.DrawAt(&mem, i < 3 ? i : 5, paneL + 22, y + 3, TRUE);
      mem.SetTextColor(RGB(0, 0, 0));
      mem.TextOut(paneL + 44, y + 5, std::string(names[i]));
      mem.SetTextColor(RGB(149, 149, 149));
      // The mood starts where the name ends. The names differ in width, so the name is measured
      // instead of using a fixed offset.
      mem.TextOut(paneL + 44 + mem.GetTextExtent(std::string(names[i])).cx, y + 5, std::string(moods[i]));
      // The first two rows get the pc-audio mark, the third the phone, and the last two none.
      if (i < 3) il->Draw(&mem, icons.Find(i == 2 ? "phone" : "pc-audio"), POINT{paneR - 22, y + 3});
    }
    // The second pane's caption at the bottom of the stack.
    Strip(mem, rubric, 3, CRect(paneL + 2, H - B - 41 - 27, paneR - 2, H - B - 41 - 2));
    // Image 7 is the arrow of a closed pane, while the open pane above uses 6. The caption ends 2
    // pixels above the bottom bar's area, which starts at 436.
    rubric.DrawAt(&mem, 7, paneL + 7, H - B - 41 - 27 + 8, TRUE);
    mem.SetTextColor(RGB(0, 0, 0));
    mem.TextOut(paneL + 22, H - B - 41 - 27 + 7, std::string("陌生人"));
    // The bottom bar.
    menuButton.DrawAt(&mem, 0, L + 5, H - B - 28, TRUE);
    panel.DrawAt(&mem, 7, R - 105, H - B - 24, TRUE);
    // The text colour is still the black set for the pane caption above. Each label starts 19
    // pixels to the right of its picture.
    mem.TextOut(R - 105 + 19, H - B - 22, std::string("添加"));
    panel.DrawAt(&mem, 8, R - 50, H - B - 24, TRUE);
    mem.TextOut(R - 50 + 19, H - B - 22, std::string("设置"));
    // The only copy to the window itself, so no half-drawn state can be seen.
    dc.BitBlt(0, 0, W, H, mem.Image(), 0, 0, SRCCOPY);
  }
};

TEST_F(InstalledSkin, MainWindowSampleIsGrabbedToAPicture) {
  SkinSample w;
  w.Load();
  // Eight frame pictures and the logo. With fewer, the numbers used in OnPaint would no longer
  // fit.
  EXPECT_EQ(w.frame.GetCount(), 9);
  ASSERT_TRUE(w.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 480), nullptr, 0));
  // Grabbing makes the window paint through OnPaint.
  const QImage shot = w.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(260, 480));
  // The caption is blue, the caption's key colour never shows.
  const COLORREF caption = PixelRef(shot, 130, 20);
  // Asks only that blue clearly outweighs red, so the caption may have a gradient or change its
  // shade a little.
  EXPECT_GT(GetBValue(caption), GetRValue(caption) + 60);
  // Looks at all 124,800 pixels. A magenta one would mean that some picture was painted without
  // its key colour being left out.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) ASSERT_NE(PixelRef(shot, x, y), kMagenta) << x << "," << y;
  // Creates any parent folders that are lacking and succeeds when the folder exists already.
  // Without it, the save below would fail on a fresh build.
  QDir().mkpath(QStringLiteral(UI_SAMPLE_DIR));
  EXPECT_TRUE(shot.save(QStringLiteral(UI_SAMPLE_DIR) + QStringLiteral("/main-window.png"), "PNG"));
}

}  // namespace
