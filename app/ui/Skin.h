// The skin folder and its files.
//
// The program's windows name skin files as Windows paths built from the
// program folder and the skin folder name (the format
// "%s\\%s\\FunctionVessel\\Progress_BK.bmp"). Those names work here unchanged: backslashes become
// slashes and each part of the path is matched against the files on disk
// without regard to case ("corner_lt.BMP", "BackGray .bmp" with its blank).
// Paths are GBK like every text of the program and become native (UTF-8)
// only when a file is opened.
#pragma once

#include <QImage>
#include <string>

#include "app/ui/WinTypes.h"

// The program folder (GBK, no trailing separator): where the program and
// its Image, Face and Sound folders are. Defaults to the folder of the
// running program; start-up and tests may set it.
void SetAppFolder(const std::string& gbkFolder);
const std::string& GetAppFolder();
// The skin folder's name under the program folder: "Image".
void SetSkinFolderName(const std::string& name);
const std::string& GetSkinFolderName();

// The longest path a skin file may have (the program builds them in 268-byte
// buffers): a longer path is refused.
constexpr size_t kMaxSkinPath = 267;

// The native path of an existing file or folder named by a program path
// (GBK, '\\' or '/'), each part matched without regard to case; empty when
// there is none or the path is too long.
std::string ResolveProgramPath(const std::string& gbkPath);
// "<program folder>\\<skin folder>\\<relative>", as the program formats it.
std::string SkinFilePath(const std::string& relative);

// Loads a plain BMP file named by a program path. A missing, unreadable or
// corrupt file gives a null image and a warning naming the file. The
// program's own pictures (the skin and the faces, under the program folder)
// are decoded once: a second load of an unchanged file shares the first
// image (QImage copies on write). Any thread.
QImage LoadBitmapFile(const std::string& gbkPath);
// The size of the BMP file LoadBitmapFile would load, read from its header
// (or from the picture already decoded) without decoding it; an invalid
// size, with the same warning, for a file that is missing or unreadable.
QSize BitmapFileSize(const std::string& gbkPath);

// The skin bitmap "<program>\\<skin>\\<name>" (underSkin non-zero) or
// "<program>\\<name>"; a null image when it does not load. The caller keeps
// the image.
QImage LoadSkinBitmap(const std::string& name, int underSkin);

// Colour of a skin INI value "r,g,b": any non-digit separates the numbers,
// each keeps its low 8 bits, missing ones are 0; a null text or one shorter
// than 5 bytes is white.
COLORREF ParseColor(const char* text);
