// The geometry of the emoticon picker, without Qt: 6 rows of 12 cells under
// a 25-pixel title, gaps of 2, margins of 8 left and right and 10 below.
#pragma once

#include "app/ui/WinTypes.h"

struct EmoticonGrid {
  int cellWidth = 0;
  int cellHeight = 0;
  int rows = 6;
  int cols = 12;
  int titleHeight = 25;
  int gap = 2;
  int margin = 8;
  int bottomMargin = 10;

  int Width() const { return cols * cellWidth + 2 * margin + (cols + 1) * gap; }
  int Height() const { return rows * cellHeight + bottomMargin + (rows + 1) * gap + titleHeight; }
  int CellsPerPage() const { return rows * cols; }
  // The rectangle of cell i (row-major).
  RECT Cell(int i) const {
    const int r = i / cols, c = i % cols;
    const int left = (c + 1) * gap + margin + c * cellWidth;
    const int top = titleHeight + (r + 1) * gap + r * cellHeight + 2;
    return {left, top, left + cellWidth, top + cellHeight};
  }
  // The cell under (x, y) among the first cellsDrawn cells, or -1 (the title
  // band, the gaps and cells beyond the drawn ones).
  int HitTest(int x, int y, int cellsDrawn, RECT* out = nullptr) const {
    if (y <= titleHeight + 1) return -1;
    for (int i = 0; i < rows * cols; ++i) {
      if (i >= cellsDrawn) return -1;
      const RECT rc = Cell(i);
      if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
        if (out) *out = rc;
        return i;
      }
    }
    return -1;
  }
};
