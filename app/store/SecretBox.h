// Protection of the secrets the settings database keeps (the passwords of
// other-network accounts): AES-256-GCM under a per-user key kept in a file
// that only its owner can read. A protected value is stored as text:
// "MZP1:" followed by the hexadecimal nonce, cipher text and tag.
#pragma once

#include <string>
#include <string_view>

// Protects plain under the key in keyPath, creating the key file (mode
// 0600) when it is missing. False when no key can be had.
bool ProtectSecret(const std::string& keyPath, std::string_view plain, std::string& stored);
// True with the plain text when stored is a protected value that opens with
// the key in keyPath. Never creates the key file.
bool UnprotectSecret(const std::string& keyPath, std::string_view stored, std::string& plain);
// The loader's rule: a value that does not unprotect is plain text (values
// written before protection existed keep working).
std::string UnprotectOrPlain(const std::string& keyPath, std::string_view stored);
