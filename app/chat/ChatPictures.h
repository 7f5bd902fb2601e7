// The pictures of people in the chat windows: avatar faces in 16, 48 and 96
// pixels, the presence overlays and the photos of the photo service. The
// lists come from the chat host when it has them, else from the main window's
// globals once they are built. UI thread only.
#pragma once

#include <string>

#include "app/chat/ChatLogic.h"
#include "app/ui/Gdi.h"

class ImageList;

// The avatar list of a size index (0: 16, 1: 48, 2: 96 pixels), null when
// none is loaded.
const ImageList* ChatFaceList(int sizeIndex);
// The number of 16-pixel faces (0 when none is loaded).
int ChatFaceCount();

// One picture to draw: the face (an index into the list of the size), the
// overlay (-1 none, 0 away, 1 busy) and, when photo is set, the user whose
// cached photo of that version replaces the face.
struct ChatPicture {
  MemberPicture look;
  std::string user;
  int picKey = 0;
};

// The pixel size of the faces of a size index (16, 48 or 96 when nothing is
// loaded).
CSize ChatFaceSize(int sizeIndex, int face);

// Draws the picture with its top-left corner at (x, y) in the face size of
// the list: the photo when asked for and cached (a missing photo is asked
// for, and asker gets WM_PHOTO_READY when it arrives), else the face; then
// the overlay, its bottom-right corner on the picture's.
void DrawChatPicture(CDC* dc, int x, int y, int sizeIndex, const ChatPicture& picture, HWND asker);
