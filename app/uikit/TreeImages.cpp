#include "app/uikit/TreeImages.h"

SIZE TreeImageListSize(const CImageList*) { return SIZE{0, 0}; }

void DrawTreeImageListEntry(CDC&, const CImageList*, int, int, int) {}
int TreeImageListCount(const CImageList*) { return 0; }
