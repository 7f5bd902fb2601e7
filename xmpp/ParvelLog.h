// The library's diagnostic log. It has no output: the calls mark the places
// where the library notes unusual input (bad indexes, id counter overflow,
// unreadable cache files), and the format is checked at compile time.
#pragma once

[[gnu::format(printf, 1, 2)]] inline void ParvelLog(const char* format, ...) { (void)format; }
