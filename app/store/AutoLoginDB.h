// AutoLogin.db: the accounts that have logged in on this computer, with the
// password when the user asked to remember it and three flags. Every record
// of the file is enciphered on its own with AES-128-ECB under the account-file
// key (core/ServiceConfig.h autoLoginKey); files written earlier are read
// only with the same key. UI thread only.
//
// File: a sequence of records {u32 little-endian length n, n enciphered
// bytes}; n is a multiple of 16, at most 512, and 0 for an empty text. The
// plain text of a record is the text followed by its NUL, zero-padded.
//   current format: "100", the count, then per account the number, the
//                   password (empty unless remembered) and the flags
//                   (bit 0 remember, bit 1 auto login, bit 2 invisible);
//   legacy format:  a first record whose value is 0 or below holding the key
//                   of the rest, the current number, its password, its
//                   flags, the count of further numbers, the numbers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct AutoLoginAccount {
  std::string Number;
  std::string Password;
  int Remember = 0;
  int AutoLogin = 0;
  int Invisible = 0;
};

// Enciphers text (length -1: the text and its NUL) block by block under the
// first 16 bytes of key, zero-padded. Answers 1; a missing key produces
// nothing and answers 0.
int AesEncryptString(const char* text, int length, std::string& out, int& outLength, const char* key);
// Deciphers bytes (length -1: the bytes as a NUL-terminated text); the text
// ends at the first zero byte. Answers 1; 0 without key or whole blocks.
int AesDecryptString(const char* bytes, int length, std::string& out, int& outLength, const char* key);

class CAutoLoginDB {
 public:
  // Longest enciphered record of the format.
  static constexpr size_t kMaxRecord = 512;
  // The key text holds at most 35 characters.
  static constexpr size_t kMaxKey = 35;

  CAutoLoginDB();
  // A file elsewhere (tests, tools).
  explicit CAutoLoginDB(const std::string& path);

  // Reads a current-format file (a legacy one through LoadLegacy). 1 when a
  // current-format file was read completely; a damaged or truncated file
  // keeps the accounts read before the damage and answers 0.
  int Load();
  void LoadLegacy();
  // Writes the current format, the current account first. 1 on success; on
  // failure the file on disk stays as it was.
  // A file found damaged by Load is first moved aside ("<path>.bad-<time>").
  int Save();
  // Makes number the current account, with its stored password and flags,
  // or with none when it is not stored, and saves.
  int Select(const char* number);
  // A login with the current account is starting, and may well be refused:
  // of what the user changed, only what takes something away from the
  // stored account of that number is written now (a password no longer to
  // be remembered goes, with automatic login; automatic login turned off).
  // Nothing is added and the list keeps its order; the rest is saved once
  // the login succeeds. 1 when the file holds that (or nothing changed).
  int SaveRemovals();

  int GetRemember() const { return m_current.Remember; }
  int GetAutoLogin() const { return m_current.AutoLogin; }
  int GetInvisible() const { return m_current.Invisible; }
  int GetCount() const { return int(m_list.size()); }
  // The number at index (0-based, list order); empty outside the list.
  std::string GetNumber(int index) const;

  void SetNumber(const std::string& number) { m_current.Number = number; }
  void SetPassword(const std::string& password) { m_current.Password = password; }
  void SetRemember(int v) { m_current.Remember = v; }
  void SetAutoLogin(int v) { m_current.AutoLogin = v; }
  void SetInvisible(int v) { m_current.Invisible = v; }

  // Reads one record; on failure closes the file (file becomes null) and
  // answers 0. A length above 512 or not a multiple of 16, or a text without
  // its NUL, is a damaged record.
  int ReadRecord(FILE*& file, std::string& text);
  // Writes one record; on failure closes the file and answers 0.
  int WriteRecord(FILE*& file, const std::string& text);

  const std::string& Path() const { return m_path; }

  // The current account: the login page and the main dialog set it before Save.
  AutoLoginAccount m_current;
  // Every account; the current one first after every save.
  std::vector<AutoLoginAccount> m_list;
  int m_format = 0;
  std::string m_key;

 private:
  void ResetKey();
  // Writes the list in its order.
  int WriteList();
  // Marks the file as damaged (when it holds anything); answers 0.
  int NoteDamage();

  std::string m_path;
  bool m_bDamaged = false;
};
