// The kit's controls side by side in one skinned dialog, drawn with the skin
// of a program folder, so that they can be looked at (on screen, or as PNG
// files, one per control and one of the whole dialog).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialogXPSkin;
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

  // For a driver of the shown gallery (the real-display test): trace gets a
  // line for each notification of the controls ("tree select 101", "tree
  // expand 3", "list select 4", "pane 2", "tab 2", "button 1", "popup",
  // "command 32829"); Locate gives the screen point of a spot ("tree-item",
  // "tree-button" with an item's data, "list-row", "pane", "tab", "button",
  // "menu-item" of the open popup); GrabScreen saves the whole display.
  void SetTrace(std::function<void(const std::string&)> trace);
  bool Locate(const std::string& kind, int arg, int* x, int* y);
  static bool GrabScreen(const std::string& path);

 private:
  // The dialogs' frame skin, registered while the gallery lives.
  std::unique_ptr<CDialogXPSkin> dialogSkin_;
  std::unique_ptr<GalleryDialog> dialog_;
};
