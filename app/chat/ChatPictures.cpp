/*
 * Draws a user's picture in one of three sizes: the photo if it can be loaded, otherwise a face
 * from an image list, with a status overlay on top. DrawChatPicture gets its box from
 * ChatFaceSize, tries DrawPhoto and falls back to ChatFaceList. Face and overlay lists come from
 * the chat host first, then from the shell's globals.
 */
#include "app/chat/ChatPictures.h"

#include <vector>

#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/PictureManage.h"
#include "app/ui/ImageList.h"

namespace {

constexpr int kPixels[3] = {16, 48, 96};

CPictureManage* Photos() {
  return neighbours::ChatHost().Photos();
}

const ImageList* Overlays() {
  if (const ImageList* overlays = neighbours::ChatHost().Overlays()) return overlays;
  return ShellGlobalsBuilt() && g_status_overlays.GetCount() > 0 ? &g_status_overlays : nullptr;
}

// False as soon as one step fails, from an empty user to the draw itself, so that the caller draws
// the face instead.
bool DrawPhoto(CDC* dc, const RECT& box, const ChatPicture& p, int pixels, HWND asker) {
  CPictureManage* photos = Photos();
  if (!photos || p.user.empty()) return false;
  const int length = photos->GetPicture(p.user, pixels, p.picKey, asker);
  if (length < 1) return false;
  std::vector<char> bytes(size_t(length) + 1, 0);
  if (!photos->ReadPicture(p.user, pixels, bytes.data(), int(bytes.size()))) return false;
  CImageHolder photo;
  if (!photo.LoadFromMemory(bytes.data(), size_t(length))) return false;
  return photo.Draw(dc, &box) != 0;
}

}  // namespace

const ImageList* ChatFaceList(int sizeIndex) {
  if (sizeIndex < 0 || sizeIndex > 2) return nullptr;
  if (const ImageList* faces = neighbours::ChatHost().Faces(sizeIndex)) return faces;
  // ShellGlobalsBuilt is tested first, so the global lists are not touched before they are built;
  // an empty list counts as none.
  return ShellGlobalsBuilt() && g_face_lists[sizeIndex].GetCount() > 0 ? &g_face_lists[sizeIndex] : nullptr;
}

int ChatFaceCount() {
  const ImageList* faces = ChatFaceList(0);
  return faces ? faces->GetCount() : 0;
}

CSize ChatFaceSize(int sizeIndex, int face) {
  // An index out of range takes the first size: ChatFaceSize(5, 0) gives 16 by 16.
  const int fallback = kPixels[sizeIndex < 0 || sizeIndex > 2 ? 0 : sizeIndex];
  int w = 0, h = 0;
  const ImageList* faces = ChatFaceList(sizeIndex);
  if (!faces || !faces->GetSize(face, w, h) || w <= 0 || h <= 0) return CSize(fallback, fallback);
  return CSize(w, h);
}

void DrawChatPicture(CDC* dc, int x, int y, int sizeIndex, const ChatPicture& p, HWND asker) {
  if (!dc || sizeIndex < 0 || sizeIndex > 2) return;
  const CSize size = ChatFaceSize(sizeIndex, p.look.face);
  const RECT box{x, y, x + size.cx, y + size.cy};
  if (!p.look.photo || !DrawPhoto(dc, box, p, kPixels[sizeIndex], asker)) {
    if (const ImageList* faces = ChatFaceList(sizeIndex)) faces->DrawAt(dc, p.look.face, x, y, TRUE);
  }
  const ImageList* overlays = Overlays();
  int ow = 0, oh = 0;
  // Set into the bottom right corner: a box 48 wide at x 10 ends at 58, so an overlay 16 wide
  // starts at 42.
  if (p.look.overlay >= 0 && overlays && overlays->GetSize(p.look.overlay, ow, oh))
    overlays->DrawAt(dc, p.look.overlay, box.right - ow, box.bottom - oh, TRUE);
}
