/*
 * Lets tree code measure, count and draw image list entries without checking first: a null list
 * gives zeros and a bad index draws nothing.
 */
#include "app/uikit/TreeImages.h"

SIZE TreeImageListSize(const CImageList* list) {
  int cx = 0, cy = 0;
  if (!list || !list->GetIconSize(cx, cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

int TreeImageListCount(const CImageList* list) { return list ? list->GetImageCount() : 0; }

void DrawTreeImageListEntry(CDC& dc, const CImageList* list, int index, int x, int y) {
  if (!list || index < 0 || index >= list->GetImageCount()) return;
  list->Draw(&dc, index, POINT{x, y}, ILD_TRANSPARENT);
}
