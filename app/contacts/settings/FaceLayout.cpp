/*
 * Works out where avatar pictures sit and which one is under the pointer, with plain numbers and
 * no widgets. A group measures from its own top-left corner, so callers stack groups by adding up
 * GetHeight. Hit testing derives its squares from the cells that give the drawing positions, so
 * both follow the same rows and columns. UpdateHover walks that stack and hands the hover from one
 * group to another.
 */
#include "app/contacts/settings/FaceLayout.h"

namespace face {

int CFaceGroup::AddItem(int image, const std::string& tip, int value) {
  items_.push_back(FaceItem{image, tip, value});
  return int(items_.size()) - 1;
}

// The pointer goes into items_, so a later AddItem may leave it dangling.
const FaceItem* CFaceGroup::Item(int i) const {
  return i >= 0 && i < GetCount() ? &items_[size_t(i)] : nullptr;
}

int CFaceGroup::GetItemValue(int i) const { return Item(i) ? Item(i)->value : 0; }

std::string CFaceGroup::GetItemTip(int i) const { return Item(i) ? Item(i)->tip : std::string(); }

std::string CFaceGroup::TitleLine() const {
  return title_ + "(共" + std::to_string(GetCount()) + "个)";
}

int CFaceGroup::PerRow(int width) const {
  const int n = (s_ + w_) > 0 ? width / (s_ + w_) : 1;
  return n < 1 ? 1 : n;
}

int CFaceGroup::GetHeight(int width, int textHeight) const {
  if (title_.empty() && items_.empty()) return 0;
  if (items_.empty()) return PicturesTop(textHeight);
  // Rounds up: with 48 x 48 pictures, spacing 2 and width 200, PerRow is 4, so 9 items take 3
  // rows; text height 12 then gives 19 + 2 * 50 + 48 + 10 = 177.
  const int rows = (GetCount() + PerRow(width) - 1) / PerRow(width);
  return PicturesTop(textHeight) + (rows - 1) * (s_ + h_) + h_ + 5 * s_;
}

Box CFaceGroup::GetItemCell(int i, int width, int textHeight) const {
  const int per = PerRow(width);
  const int c = i % per, r = i / per;
  Box b;
  b.left = s_ + (s_ + w_) * c;
  b.top = PicturesTop(textHeight) + (s_ + h_) * r;
  b.right = b.left + w_ + s_;
  b.bottom = b.top + h_ + s_;
  return b;
}

Box CFaceGroup::GetItemRect(int i, int width, int textHeight) const {
  Box b = GetItemCell(i, width, textHeight);
  b.right = b.left + w_;
  b.bottom = b.top + h_;
  return b;
}

int CFaceGroup::HitTest(int x, int y, int width, int textHeight) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetItemRect(i, width, textHeight).Contains(x, y)) return i;
  return -1;
}

void PickerSize(int w, int count, int columns, int s, int* cx, int* cy) {
  if (w <= 0 || count <= 0 || columns <= 0) {
    *cx = 200;
    *cy = 160;
    return;
  }
  int rows;
  // Past columns * columns entries the height stops growing: with 4 columns, 10 pictures get 3
  // rows, but 17 get 4 and need scrolling.
  if (count > columns * columns) {
    rows = columns;
    *cx = (s + w) * columns + s + 20;
  } else {
    rows = (count + columns - 1) / columns;
    *cx = (s + w) * columns + s + 8;
  }
  *cy = (s + w) * rows + 16 + s;
}

int ClampScroll(int pos, int maximum) {
  if (maximum <= 0 || pos < 0) return 0;
  return pos > maximum ? maximum : pos;
}

void UpdateHover(std::vector<CFaceGroup>& groups, int x, int y, int width, int textHeight,
                 int* hoverGroup) {
  for (size_t g = 0; g < groups.size(); ++g) {
    const int h = groups[g].GetHeight(width, textHeight);
    if (y >= 0 && y < h) {
      if (*hoverGroup >= 0 && size_t(*hoverGroup) < groups.size()) groups[size_t(*hoverGroup)].SetHover(-1);
      *hoverGroup = -1;
      const int item = groups[g].HitTest(x, y, width, textHeight);
      if (item >= 0) {
        *hoverGroup = int(g);
        groups[g].SetHover(item);
      }
      return;
    }
    // Makes y relative to the next group; a negative y matches no band, so the hover stays.
    y -= h;
  }
}

}  // namespace face
