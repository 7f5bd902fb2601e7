// Address and text helpers of the content-page browser (no Qt).
#pragma once

#include <cstddef>
#include <string>

// Lower-case percent-encoding: letters, digits, '-', '.' and '_' stay, a
// blank becomes '+', every other byte "%hh". Writes the result and a NUL
// into out; answers its length without the NUL, or 0 when it does not fit
// in size bytes (out is then not to be used).
int PercentEncode(char* out, size_t size, const char* input, size_t length);

// ANSI (GBK) to UTF-8 and back into a caller's buffer of size bytes. A
// result that does not fit is cut at a character boundary; the buffer
// always ends with a NUL (nothing is written when size is 0).
// AnsiToUtf8Buffer answers the bytes written including the NUL, plus 1;
// Utf8ToAnsiBuffer the bytes written including the NUL.
int AnsiToUtf8Buffer(char* out, size_t size, const char* ansi);
int Utf8ToAnsiBuffer(char* out, size_t size, const char* utf8);

// The address a prompting link opens: the address, '?' when it holds none
// (else '&'), the name ("var" when empty), '=' and the entered ANSI text in
// UTF-8, percent-encoded. The encoded value is kept within 1023 bytes: a
// longer entry is cut at a character boundary.
std::string PromptAddress(const std::string& address, const std::string& name,
                          const std::string& enteredAnsi);

// The scheme ("http") and host ("example.com") of an address; empty when
// the address has no "scheme://".
std::string SchemeOf(const std::string& address);
std::string HostOf(const std::string& address);
bool IsWebAddress(const std::string& address);

// The address a link for the system web browser opens (UTF-8): the ANSI
// address in UTF-8 and, only when withSessionKey, "MUR=" with the user and
// "MURSID=" with the session id appended after '?' (or '&' when the address
// has a query already). Empty when it is not an http or https address.
std::string ExternalAddress(const std::string& ansiAddress, bool withSessionKey,
                            const std::string& user, const std::string& sessionId);
