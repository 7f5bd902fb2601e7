// The system image lists that trees show pictures from.
#pragma once

#include "app/ui/ImageList.h"

// Size of one picture of the list (0 x 0 without a list).
SIZE TreeImageListSize(const CImageList* list);
// Number of pictures in the list.
int TreeImageListCount(const CImageList* list);
// Draws picture index of the list at (x, y) with its mask; a bad index draws
// nothing.
void DrawTreeImageListEntry(CDC& dc, const CImageList* list, int index, int x, int y);
