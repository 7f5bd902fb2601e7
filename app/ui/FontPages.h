// The font files' pages that drawing left in the program's memory.
//
// FreeType reads a face through a mapping of its file, and each page it
// reads brings the file's pages around it into the program's resident
// memory: drawing a roster of Chinese names leaves some 8 MB of the CJK
// face resident, though every glyph drawn is in the toolkit's glyph cache
// by then. ReleaseFontPages hands those pages back; the mappings stay, and
// a glyph drawn later reads its page again from the system's file cache.
// Linux; elsewhere it does nothing.
#pragma once

#include <string>

// True for the file names of font faces (.ttf, .ttc, .otf, .otc, any case).
bool IsFontFileName(const std::string& path);

// Drops the resident pages of this process's read-only mappings of font
// files; answers how many mappings it released.
int ReleaseFontPages();
