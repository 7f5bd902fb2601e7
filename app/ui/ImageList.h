// Images of the skin.
//
// ImageList: the program's list of skin bitmaps, one entry per loaded file in
// load order, drawn plainly, through a mask or with a key colour.
// CImageList: the system's image list of fixed-size images (trees, menus),
// which the icon map fills.
// CIconMap: the icon manifest FunctionVessel\Userlist\Userlist.txt, names
// to indices of one CImageList.
// CImageHolder: one picture kept in memory (contact photos), drawn scaled
// down to fit and centred.
// All of it is for the UI thread.
#pragma once

#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "app/ui/Gdi.h"

class ImageList {
 public:
  struct Entry {
    QImage image;     // the bitmap (null for a file that did not load)
    QImage mask;      // monochrome mask; none of the loaders makes one
    COLORREF key = 0xFFFFFF;
    int transparent = 0;
    int width = 0;
    int height = 0;
    QImage keyed;     // the bitmap with its key-colour pixels transparent
    std::string file; // a file whose bitmap is decoded when first asked for
  };

  ImageList() = default;
  virtual ~ImageList();
  ImageList(const ImageList&) = delete;
  // Copying a whole list: the receiving list is cleared and then shows the
  // same bitmaps with the same entry fields (the bitmaps are shared).
  ImageList& operator=(const ImageList& other);
  void CopyFrom(const ImageList& other) { *this = other; }

  // Appends a BMP file (a program path, GBK) as an opaque entry; 1, or 0
  // for a null path or a file that does not load. Only its size is read
  // here: the bitmap is decoded when the entry is first drawn or asked for
  // (GetEntry), so lists loaded at start-up cost little until they show. A
  // file whose body then turns out corrupt is drawn as nothing. A file that does not load
  // still takes its place in the list as an empty entry (drawn as nothing,
  // size 0 by 0), so the entries after it keep their indices; the missing
  // file is reported as a warning.
  int Load(const char* path);
  int Load(const std::string& path) { return Load(path.c_str()); }
  // The same with the key colour: the entry may be drawn transparently.
  int LoadTransparent(const char* path, COLORREF key);
  int LoadTransparent(const std::string& path, COLORREF key) { return LoadTransparent(path.c_str(), key); }
  // Appends a picture made in memory.
  int Add(const QImage& image, COLORREF key, int transparent);

  // Draws entry index into the destination rectangle. Plain (use flag 0 or
  // an opaque entry): a destination-sized part of the bitmap from the source
  // origin. With a mask: through the mask. Otherwise with the key colour:
  // the source rectangle (origin, the entry's whole size) stretched onto the
  // destination. A bad index draws nothing. 1 when drawn.
  int Draw(CDC* dc, int index, const RECT& dst, BOOL useTransparency,
           const POINT* srcOrigin = nullptr) const;
  // Draws entry index at its own size at (x, y).
  int DrawAt(CDC* dc, int index, int x, int y, BOOL useTransparency) const;
  // Stretches a source rectangle of the bitmap onto the destination, never
  // transparent.
  int StretchDraw(CDC* dc, int index, const RECT& dst, const RECT& src) const;
  // 1 with the entry's size; 0 (and 0 by 0) for a bad index.
  int GetSize(int index, int& width, int& height) const;
  int GetSize(int index, int* width, int* height) const;
  int GetCount() const { return int(entries_.size()); }
  // Deletes every entry.
  void Clear();

  // The entry, its bitmap decoded; null for a bad index.
  const Entry* GetEntry(int index) const;

 private:
  int Append(const char* path, COLORREF key, int transparent);
  static void Decode(Entry& e);
  mutable std::vector<Entry> entries_;
};

// ----- the system image list -----
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList {
 public:
  CImageList() = default;
  virtual ~CImageList() = default;
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  const void* GetSafeHandle() const { return created_ ? this : nullptr; }
  // Adds a bitmap masked by a key colour. A bitmap wider than the image
  // width is cut into as many images as fit; the index of the first is
  // returned (-1 on failure). A narrower or lower bitmap is placed at the
  // top-left of one image.
  int Add(const QImage& bitmap, COLORREF maskColor);
  // Adds a picture with its own alpha.
  int Add(const QImage& picture);
  int GetImageCount() const { return int(images_.size()); }
  BOOL GetIconSize(int& cx, int& cy) const;
  // Draws an image at its size (transparent where masked).
  BOOL Draw(CDC* dc, int index, POINT at, UINT style = ILD_TRANSPARENT) const;
  // The disabled form (grey, lighter) of an image.
  BOOL DrawDisabled(CDC* dc, int index, POINT at) const;
  // The image with transparency (ARGB), or null.
  QImage GetImage(int index) const;

 private:
  std::vector<QImage> images_;
  int cx_ = 0;
  int cy_ = 0;
  bool created_ = false;
};

// ----- the icon map -----
class CIconMap {
 public:
  CIconMap() = default;
  virtual ~CIconMap() = default;
  // Reads an icon manifest (a program path): a header line "count width
  // height R G B", then up to count lines "name path" (path relative to the
  // skin folder). Returns 1 when the header was read, else 0.
  int Load(const char* manifestPath);
  int Load(const std::string& manifestPath) { return Load(manifestPath.c_str()); }
  // The image index of a name, -1 for an unknown name or one whose bitmap
  // did not load.
  int Find(const char* name) const;
  int Find(const std::string& name) const { return Find(name.c_str()); }
  CImageList* GetImageList() { return images_.GetSafeHandle() ? &images_ : nullptr; }
  const CImageList* GetImageList() const { return images_.GetSafeHandle() ? &images_ : nullptr; }
  int GetIconWidth() const { return width_; }
  int GetIconHeight() const { return height_; }
  int GetNameCount() const { return int(names_.size()); }

 private:
  std::map<std::string, int> names_;
  CImageList images_;
  int width_ = 0;
  int height_ = 0;
};

// ----- one picture in memory -----
class CImageHolder {
 public:
  CImageHolder() = default;
  virtual ~CImageHolder() = default;
  // Decodes encoded bytes (BMP, JPEG, GIF, PNG, ICO); 1 on success, 0 for
  // no data or bytes that do not decode.
  int LoadFromMemory(const void* data, size_t size);
  // A picture file (a program path).
  int LoadFromFile(const char* path);
  // Draws the picture: with a rectangle, scaled down (never up) to fit with
  // its proportions kept and centred; without, at 0,0 in its own size.
  // 0 when the holder is empty.
  int Draw(CDC* dc, const RECT* rc = nullptr) const;
  CSize GetSize() const;
  // HIMETRIC (0.01 mm) to pixels at 96 dots per inch.
  static CPoint HimetricToPixels(CDC* dc, CPoint himetric);
  void Free();
  bool IsEmpty() const { return image_.isNull() && bitmap_.isNull(); }
  int GetLastResult() const { return result_; }
  const QImage& GetImage() const { return image_; }

 private:
  int result_ = 0;
  QImage bitmap_;
  QImage image_;
};
