// The embedded controls' pictures (the attachment tile's generic file icon).
#pragma once

#include <string>

// Writes them under the program folder; returns the number of files, or -1
// when one cannot be written.
int WriteControlArt(const std::string& root);
