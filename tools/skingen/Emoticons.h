// The emoticons of the default skin: Image/Brow/brow.ini, the animated
// pictures in Image/Brow and their still forms in Image/Brow/Static.
#pragma once

#include <string>

// Writes them under the program folder; returns the number of files.
int WriteEmoticons(const std::string& root);
