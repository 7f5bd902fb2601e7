// The avatar picker's geometry, without widgets: titled groups of square
// pictures laid out in rows, their heights, hit tests, the picker's first
// size and its scroll clamping.
#pragma once

#include <string>
#include <vector>

namespace face {

struct FaceItem {
  int image = 0;    // entry of the picker's image list
  std::string tip;  // GBK tooltip
  int value = 0;    // reported to the owner's query
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// One titled group. w x h is the size of the group's pictures; the
// geometry takes the content width and the title's text height.
class CFaceGroup {
 public:
  CFaceGroup(std::string title, int spacing, int w, int h)
      : title_(std::move(title)), s_(spacing), w_(w), h_(h) {}
  int AddItem(int image, const std::string& tip, int value);
  int GetCount() const { return int(items_.size()); }
  int GetItemValue(int i) const;          // 0 out of range
  std::string GetItemTip(int i) const;    // empty out of range
  const FaceItem* Item(int i) const;
  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& t) { title_ = t; }
  int GetHover() const { return hover_; }
  void SetHover(int i) { hover_ = i; }
  // "<title>(共<n>个)"
  std::string TitleLine() const;

  // Pictures per row: as many as fit, and at least one.
  int PerRow(int width) const;
  int GetHeight(int width, int textHeight) const;
  // The top of the pictures below the title and its line.
  int PicturesTop(int textHeight) const { return textHeight + 3 * s_ + 1; }
  // An item's cell (the hover frame) and picture square, relative to the
  // group's top-left corner.
  Box GetItemCell(int i, int width, int textHeight) const;
  Box GetItemRect(int i, int width, int textHeight) const;
  // The item whose picture square holds the point (relative to the group),
  // or -1.
  int HitTest(int x, int y, int width, int textHeight) const;
  int Spacing() const { return s_; }

 private:
  std::string title_;
  std::vector<FaceItem> items_;
  int hover_ = -1;
  int s_, w_, h_;
};

// The picker's first size for pictures w wide, count entries, columns per
// row and the spacing; 200 x 160 without pictures.
void PickerSize(int w, int count, int columns, int spacing, int* cx, int* cy);

// A scroll position kept within 0 .. maximum (0 when the maximum is not
// above 0).
int ClampScroll(int pos, int maximum);

// The hovered (group, item) after the pointer moved to content point (x, y)
// (y already includes the scroll position): the first group whose band holds
// the point takes the hover (item -1 when no picture); below every group
// nothing changes. Groups' hovers are updated.
void UpdateHover(std::vector<CFaceGroup>& groups, int x, int y, int width, int textHeight,
                 int* hoverGroup);

}  // namespace face
