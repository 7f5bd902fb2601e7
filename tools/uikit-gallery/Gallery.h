// The kit's controls side by side in one skinned dialog, drawn with the skin
// of a program folder, so that they can be looked at (on screen, or as PNG
// files, one per control and one of the whole dialog).
#pragma once

#include <memory>
#include <string>
#include <vector>

class GalleryDialog;

class Gallery {
 public:
  // programFolder holds the skin folder "Image" (GBK path); empty keeps
  // the program's own folder.
  explicit Gallery(const std::string& programFolder);
  ~Gallery();
  Gallery(const Gallery&) = delete;
  Gallery& operator=(const Gallery&) = delete;

  // Creates the dialog and every control (the UI runtime must be up).
  bool Build();
  void Show();
  // Writes "<name>.png" for every control and "gallery.png" for the whole
  // dialog into the folder (native path); returns the files written.
  std::vector<std::string> RenderPng(const std::string& folder);

 private:
  std::unique_ptr<GalleryDialog> dialog_;
};
