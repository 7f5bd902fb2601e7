// The attachment tile's decisions, without Qt: how a path splits into the
// name shown, the text with the size, and where the progress bar's fill ends.
#pragma once

#include <cstdint>
#include <string>

namespace tile {

// A path split as the Windows path splitter does: the folder (up to the last
// '/' or '\\'), the name, and the extension from the name's last '.', dot
// included (".bashrc" is all extension).
struct PathParts {
  std::u16string folder;
  std::u16string name;
  std::u16string ext;
};
PathParts SplitPath(const std::u16string& path);

// "<name>(<length / 1024 in single precision, three decimals>K)", without a
// blank; the name alone when the length is 0. 1536 bytes give "x(1.500K)".
std::u16string SizeText(const std::u16string& nameWithExt, uint32_t length);

// Tile size for a measured text: at least 34 wide; 34 + text height + 2 high,
// and 12 more while a transfer shows its bar.
constexpr int kMinWidth = 34;
// The widest text a tile shows; a longer name is shortened in its middle.
constexpr int kMaxTextWidth = 240;
constexpr int kBarHeight = 12;
inline int TileWidth(int textWidth) { return textWidth < kMinWidth ? kMinWidth : textWidth; }
inline int TileHeight(int textHeight, bool transmitting) {
  return 34 + textHeight + 2 + (transmitting ? kBarHeight : 0);
}

// The right edge (excluded) of the bar's green fill for a tile spanning
// left .. right (right excluded): the whole inside when everything (or more)
// has arrived or the length is 0, else the share transferred, computed in
// 64 bits so that large files do not overflow. -1 when nothing is filled.
int BarFillRight(int left, int right, uint32_t transmitted, uint32_t length);

}  // namespace tile
