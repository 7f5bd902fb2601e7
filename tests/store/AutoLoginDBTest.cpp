/*
 * Checks the saved-login file byte by byte, so a change to its format, cipher or account order
 * makes a test fail. A current file is a row of records, each a little-endian length and an
 * enciphered text: "100", a count, then number, password and flags for each account. Flags add 1
 * for remember, 2 for automatic login and 4 for invisible. Tests write such bytes and Load them,
 * or fill m_current, Save, and read the file through a second CAutoLoginDB so that nothing comes
 * from memory. Load answers 1 for a whole current file, but 0 for a legacy, damaged or missing
 * one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/store/AutoLoginDB.h"
#include "app/store/StorePaths.h"
#include "core/ServiceConfig.h"
#include "platform/Types.h"
#include "tests/store/StoreTestUtil.h"

using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Takes two digits at a time, so "20fd" gives the bytes 0x20 and 0xfd; an odd last digit is
// dropped.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The string must have its four bytes before PutLE32 writes into it: 16 becomes 10 00 00 00.
std::string Le32(uint32_t n) {
  std::string s(4, '\0');
  PutLE32(reinterpret_cast<unsigned char*>(s.data()), n);
  return s;
}

// One record: its length and its enciphered bytes (given in hex).
std::string Rec(const std::string& hex) {
  // The length counts bytes, not hex digits: 32 digits give 16 bytes, and the record takes 20 with
  // its length.
  std::string bytes = Unhex(hex);
  return Le32(uint32_t(bytes.size())) + bytes;
}

// Records under the key "vormish", made with an independent AES tool.
const std::string k100 = "20fdd9cf89531426a40fc759b49c69bb";
// The small numbers serve both as counts and as flags; only the place in the file tells them
// apart. The same text and key give the same bytes each time, which is what makes fixed constants
// possible.
const std::string k1 = "83b2c9257af6d60d5122ea2f25b15f64";
const std::string k2 = "8b624fbd6421d4cba1aaae77238028b1";
const std::string k3 = "4de4bf75d012b69a149178886c0d5722";
// Even an empty text fills one block, because its closing NUL is enciphered with it.
const std::string kEmpty = "f49e759f4c3d605bd67ac321e70ee09a";
const std::string k12345 = "c724534be2f18f9af134baea517b8876";
const std::string k67890 = "483afc62d8a1c229eea3126ffd12b2b9";
const std::string kSecret = "e04000e97d37c316cc0632b4068a9814";
const std::string kZero = "d32cf7b4894af12e7e1fd8ed61f11624";
const std::string kNoNul = "3c88583cdfc09231d16318bb71b1a1f6";  // 16 'A' bytes, no NUL
// A legacy file: its first record "legacy-key" (under "vormish") keys the rest.
const std::string kLegacyKeyRec = "513a51d763896aaa13119000c619ebf6";
// The kL constants are enciphered under "legacy-key", so they can only follow kLegacyKeyRec.
const std::string kL11111 = "352e9735b7114b371e43002403cda7ec";
const std::string kLpw1 = "0076c85156b85273e2bc8f59fbe8ff38";
const std::string kL5 = "9e503e4e816f939bde14eef3394f6022";
const std::string kL2 = "d4e91f2fbf08c449e235b0ac1e889fff";
const std::string kL22222 = "9afb456ac9cf70fbe50910cf50faceb5";

class AutoLoginDBTest : public StoreTest {
 protected:
  // Save does not create a missing folder, so the data folder must exist before a test writes to
  // it.
  void SetUp() override {
    StoreTest::SetUp();
    fs::create_directories(GetDataFolder());
  }
  std::string Path() const { return GetDataFolder() + "/AutoLogin.db"; }
};

TEST_F(AutoLoginDBTest, CipherHelpersMatchTheFormat) {
  EXPECT_EQ(GetServiceConfig().autoLoginKey, "vormish");
  std::string out;
  int len = 0;
  ASSERT_EQ(AesEncryptString("100", -1, out, len, "vormish"), 1);
  EXPECT_EQ(out, Unhex(k100));
  EXPECT_EQ(len, 16);
  ASSERT_EQ(AesEncryptString("", -1, out, len, "vormish"), 1);
  EXPECT_EQ(out, Unhex(kEmpty));
  // The closing NUL counts: 15 characters and the NUL fill one block of 16, while 16 characters
  // need a 17th byte and so a second block.
  ASSERT_EQ(AesEncryptString("123456789012345", -1, out, len, "vormish"), 1);
  EXPECT_EQ(len, 16);
  ASSERT_EQ(AesEncryptString("1234567890123456", -1, out, len, "vormish"), 1);
  EXPECT_EQ(len, 32);
  // A null key is refused, and the length is reset to 0 rather than left at the 32 of the call
  // before.
  EXPECT_EQ(AesEncryptString("x", -1, out, len, nullptr), 0);
  EXPECT_EQ(len, 0);
  std::string text;
  ASSERT_EQ(AesDecryptString(Unhex(k12345).data(), 16, text, len, "vormish"), 1);
  EXPECT_EQ(text, "12345");
  // The length handed back leaves out the NUL and the padding.
  EXPECT_EQ(len, 5);
  // Deciphering takes whole blocks only, so 15 bytes are refused.
  EXPECT_EQ(AesDecryptString(Unhex(k12345).data(), 15, text, len, "vormish"), 0);
}

TEST_F(AutoLoginDBTest, SaveWritesGoldenBytesOwnerOnly) {
  CAutoLoginDB db;
  EXPECT_EQ(db.Path(), Path());
  db.m_current.Number = "12345";
  db.m_current.Password = "secret";
  db.m_current.Remember = 1;
  ASSERT_EQ(db.Save(), 1);
  // With one account that has only remember set, count and flags are both "1", hence k1 at either
  // end.
  EXPECT_EQ(ReadFile(Path()), Rec(k100) + Rec(k1) + Rec(k12345) + Rec(kSecret) + Rec(k1));
  EXPECT_EQ(FileMode(Path()), 0600u);

  // A second number goes first; the first keeps its own flags, and without
  // remember its password record is an empty text (one block).
  db.m_current.Number = "67890";
  db.m_current.Password = "pw";
  db.m_current.Remember = 0;
  db.m_current.AutoLogin = 1;
  ASSERT_EQ(db.Save(), 1);
  // The count is now 2, and automatic login alone makes the new account's flags 2 as well. The
  // typed "pw" must not reach the file, since remember is off.
  EXPECT_EQ(ReadFile(Path()), Rec(k100) + Rec(k2) + Rec(k67890) + Rec(kEmpty) + Rec(k2) + Rec(k12345) +
                                  Rec(kSecret) + Rec(k1));

  CAutoLoginDB again;
  ASSERT_EQ(again.Load(), 1);
  ASSERT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.GetNumber(0), "67890");
  EXPECT_EQ(again.GetNumber(1), "12345");
  // An index past the end gives an empty text, so callers need no range check here.
  EXPECT_EQ(again.GetNumber(2), "");
  // After Load the current account is the first one in the list.
  EXPECT_EQ(again.m_current.Number, "67890");
  EXPECT_EQ(again.GetAutoLogin(), 1);
  EXPECT_EQ(again.GetRemember(), 0);
  EXPECT_TRUE(again.m_current.Password.empty());

  // Select of an account without remember leaves no password.
  again.m_current.Password = "typed";
  ASSERT_EQ(again.Select("67890"), 1);
  EXPECT_TRUE(again.m_current.Password.empty());
  ASSERT_EQ(again.Select("12345"), 1);
  EXPECT_EQ(again.m_current.Password, "secret");
  EXPECT_EQ(again.GetRemember(), 1);
  // Select also moves the chosen account to the front.
  EXPECT_EQ(again.GetNumber(0), "12345");
}

TEST_F(AutoLoginDBTest, ReadsEmptyRecordsAndInvisibleFlag) {
  // A zero length is an empty text; flags 7 set all three.
  const std::string k7 = [] {
    std::string out;
    int len;
    AesEncryptString("7", -1, out, len, "vormish");
    return out;
  }();
  // The password is a bare length of 0 with no bytes behind it, a second way to write an empty
  // text beside the one-block kEmpty.
  WriteFile(Path(), Rec(k100) + Rec(k1) + Rec(k12345) + Le32(0) + Le32(uint32_t(k7.size())) + k7);
  CAutoLoginDB db;
  ASSERT_EQ(db.Load(), 1);
  EXPECT_EQ(db.m_current.Number, "12345");
  EXPECT_TRUE(db.m_current.Password.empty());
  EXPECT_EQ(db.GetRemember(), 1);
  EXPECT_EQ(db.GetAutoLogin(), 1);
  EXPECT_EQ(db.GetInvisible(), 1);
}

TEST_F(AutoLoginDBTest, LegacyFileIsReadAndRewrittenInTheCurrentFormat) {
  // The legacy order differs: the key, then number, password and flags of the current account,
  // then a count and the bare numbers. Here the flags are 5, remember and invisible.
  WriteFile(Path(), Rec(kLegacyKeyRec) + Rec(kL11111) + Rec(kLpw1) + Rec(kL5) + Rec(kL2) + Rec(kL22222) +
                        Rec(kL11111));
  CAutoLoginDB db;
  // The 0 does not mean that nothing was read: the accounts are in the list and can be saved.
  EXPECT_EQ(db.Load(), 0);
  EXPECT_EQ(db.m_key, "legacy-key");
  // "11111" stands in the file twice, as the current account and in the number list, but is kept
  // once and first.
  ASSERT_EQ(db.GetCount(), 2);
  EXPECT_EQ(db.GetNumber(0), "11111");
  EXPECT_EQ(db.GetNumber(1), "22222");
  EXPECT_EQ(db.m_current.Password, "pw1");
  EXPECT_EQ(db.GetRemember(), 1);
  EXPECT_EQ(db.GetAutoLogin(), 0);
  EXPECT_EQ(db.GetInvisible(), 1);
  ASSERT_EQ(db.Save(), 1);
  CAutoLoginDB again;
  ASSERT_EQ(again.Load(), 1);
  EXPECT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.m_current.Password, "pw1");
  EXPECT_EQ(again.GetInvisible(), 1);
}

// The records are enciphered with all 40 characters yet still read with the 35 that are kept, so
// the cut loses nothing the cipher needs.
TEST_F(AutoLoginDBTest, LegacyKeyLongerThan35IsCut) {
  std::string longKey(40, 'k');
  longKey[0] = '-';
  std::string rec;
  int len;
  AesEncryptString(longKey.c_str(), -1, rec, len, "vormish");
  std::string num;
  AesEncryptString("33333", -1, num, len, longKey.c_str());
  std::string empty, zero;
  AesEncryptString("", -1, empty, len, longKey.c_str());
  AesEncryptString("0", -1, zero, len, longKey.c_str());
  auto r = [](const std::string& b) { return Le32(uint32_t(b.size())) + b; };
  WriteFile(Path(), r(rec) + r(num) + r(empty) + r(zero) + r(zero));
  CAutoLoginDB db;
  EXPECT_EQ(db.Load(), 0);
  EXPECT_EQ(db.m_key.size(), 35u);
  ASSERT_EQ(db.GetCount(), 1);
  EXPECT_EQ(db.GetNumber(0), "33333");
}

TEST_F(AutoLoginDBTest, DamagedFilesKeepTheAccountsReadSoFar) {
  // The count promises three accounts but only one follows, so each tail below is read as the
  // start of the second.
  const std::string good = Rec(k100) + Rec(k3) + Rec(k12345) + Rec(kSecret) + Rec(k1);
  // Each tail breaks one rule and keeps the others: 0x400 is a multiple of 16 and its bytes are
  // all there, so only the size can be refused. The short record promises 32 bytes and has 16; the
  // short length has two of its four bytes.
  struct Case {
    const char* name;
    std::string tail;
  } cases[] = {
      {"count larger than the records", ""},
      {"length too large", Le32(0x400) + std::string(0x400, 'a')},
      {"length not a multiple of 16", Le32(20) + std::string(20, 'a')},
      {"text without NUL", Rec(kNoNul) + Rec(kEmpty) + Rec(kZero)},
      {"short record", Le32(32) + Unhex(k67890)},
      {"short length", std::string("\x10\x00", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(), good + c.tail);
    CAutoLoginDB db;
    EXPECT_EQ(db.Load(), 0);
    ASSERT_EQ(db.GetCount(), 1);
    EXPECT_EQ(db.GetNumber(0), "12345");
  }
  WriteFile(Path(), "");
  CAutoLoginDB empty;
  EXPECT_EQ(empty.Load(), 0);
  EXPECT_EQ(empty.GetCount(), 0);
  fs::remove(Path());
  // The same object loads again with the file gone, and a missing file answers like an empty one.
  EXPECT_EQ(empty.Load(), 0);
}

TEST_F(AutoLoginDBTest, CountZeroLeavesNoCurrentAccount) {
  WriteFile(Path(), Rec(k100) + Rec(kZero));
  CAutoLoginDB db;
  // A number left from before must not outlive a Load that finds no accounts.
  db.m_current.Number = "stale";
  EXPECT_EQ(db.Load(), 1);
  EXPECT_EQ(db.GetCount(), 0);
  EXPECT_TRUE(db.m_current.Number.empty());
}

TEST_F(AutoLoginDBTest, FailedSaveLeavesTheFileAsItWas) {
  CAutoLoginDB db;
  db.m_current.Number = "12345";
  db.m_current.Password = "secret";
  db.m_current.Remember = 1;
  ASSERT_EQ(db.Save(), 1);
  // These bytes are the reference for the refused save, which must fail before the stored file is
  // touched.
  const std::string before = ReadFile(Path());
  // A text that does not fit a record is refused.
  db.m_current.Number = "54321";
  db.m_current.Password = std::string(600, 'p');
  EXPECT_EQ(db.Save(), 0);
  EXPECT_EQ(ReadFile(Path()), before);
  // A folder that cannot hold the file.
  CAutoLoginDB elsewhere(m_dir.File("missing/AutoLogin.db"));
  EXPECT_EQ(elsewhere.Save(), 0);
  int leftovers = 0;
  // Adds one for each entry other than the database, so a temporary file left by a failed save
  // would be counted.
  for (const auto& e : fs::directory_iterator(GetDataFolder())) leftovers += e.path().filename() != "AutoLogin.db";
  EXPECT_EQ(leftovers, 0);
}

}  // namespace

namespace {

// Logs the accounts in one after the other, as successful logins save
// them: the last one comes first in the file.
void SaveLogins(std::initializer_list<AutoLoginAccount> logins) {
  CAutoLoginDB db;
  for (const AutoLoginAccount& a : logins) {
    db.m_current = a;
    // A failed assertion leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(db.Save(), 1);
  }
}

TEST_F(AutoLoginDBTest, SelectOfAnUnknownNumberStartsEmpty) {
  SaveLogins({{"11111", "first-pw", 1, 1, 0}, {"22222", "second-pw", 1, 1, 1}});

  CAutoLoginDB loaded;
  ASSERT_EQ(loaded.Load(), 1);
  ASSERT_EQ(loaded.GetCount(), 2);
  ASSERT_EQ(loaded.m_current.Password, "second-pw");
  // An unknown number is accepted and becomes a new account. The password of "22222", current
  // until now, must not carry over to it.
  ASSERT_EQ(loaded.Select("33333"), 1);
  EXPECT_EQ(loaded.m_current.Password, "");
  EXPECT_EQ(loaded.GetRemember(), 0);
  EXPECT_EQ(loaded.GetAutoLogin(), 0);
  EXPECT_EQ(loaded.GetInvisible(), 0);

  // Select has written the file by itself, with no Save call, so a fresh object finds three
  // accounts.
  CAutoLoginDB reread;
  ASSERT_EQ(reread.Load(), 1);
  ASSERT_EQ(reread.GetCount(), 3);
  EXPECT_EQ(reread.GetNumber(0), "33333");
  EXPECT_EQ(reread.m_list[0].Password, "");
  EXPECT_EQ(reread.m_list[0].Remember + reread.m_list[0].AutoLogin + reread.m_list[0].Invisible, 0);
  // The two stored accounts keep their own passwords.
  EXPECT_EQ(reread.m_list[1].Number, "22222");
  EXPECT_EQ(reread.m_list[1].Password, "second-pw");
  EXPECT_EQ(reread.m_list[2].Number, "11111");
  EXPECT_EQ(reread.m_list[2].Password, "first-pw");
}

TEST_F(AutoLoginDBTest, ADamagedFileIsKeptBesideTheNextSave) {
  // Three accounts are promised, one is whole, and a length with no bytes ends the file.
  const std::string damaged = Rec(k100) + Rec(k3) + Rec(k12345) + Rec(kSecret) + Rec(k1) + Le32(20);
  WriteFile(Path(), damaged);
  CAutoLoginDB db;
  EXPECT_EQ(db.Load(), 0);
  db.m_current = {"54321", "", 0, 0, 0};
  ASSERT_EQ(db.Save(), 1);
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(GetDataFolder()))
    if (e.path().filename().string().rfind("AutoLogin.db.bad-", 0) == 0) kept.push_back(e.path().string());
  // The old bytes survive under a new name, so what Load could not read is not lost when Save
  // replaces the file.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept[0]), damaged);
  CAutoLoginDB reread;
  EXPECT_EQ(reread.Load(), 1);
  // The account read before the damage is saved together with the new "54321".
  EXPECT_EQ(reread.GetCount(), 2);
  // Only the first save after the damage moves a file aside.
  ASSERT_EQ(db.Save(), 1);
  int bad = 0;
  for (const auto& e : fs::directory_iterator(GetDataFolder()))
    bad += e.path().filename().string().rfind("AutoLogin.db.bad-", 0) == 0;
  EXPECT_EQ(bad, 1);
}

}  // namespace

namespace {

// A login that is starting writes only what takes something away from the
// stored account of its number; nothing is added, the order stays.
TEST_F(AutoLoginDBTest, ALoginWritesOnlyTheRemovalsBeforeItIsAnswered) {
  struct Case {
    const char* what;
    AutoLoginAccount attempt;
    std::vector<std::string> stored;  // number:password:flags, in list order
  };
  // In the second case "11111" goes from flags 3 to 1: automatic login is removed, but invisible
  // is not added and the typed password is not stored.
  const Case cases[] = {
      {"remember unticked", {"22222", "typed", 0, 0, 0}, {"11111:first-pw:3", "22222::0"}},
      {"automatic login unticked", {"11111", "typed", 1, 0, 1}, {"11111:first-pw:1", "22222:second-pw:1"}},
      {"nothing taken away", {"22222", "new-pw", 1, 1, 1}, {"11111:first-pw:3", "22222:second-pw:1"}},
      {"a number not stored", {"33333", "pw", 1, 0, 0}, {"11111:first-pw:3", "22222:second-pw:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both accounts are saved afresh for each case, which undoes the removals of the case before.
    SaveLogins({{"22222", "second-pw", 1, 0, 0}, {"11111", "first-pw", 1, 1, 0}});
    CAutoLoginDB db;
    ASSERT_EQ(db.Load(), 1);
    db.m_current = c.attempt;
    // Having nothing to remove, or no such number, still counts as success.
    ASSERT_EQ(db.SaveRemovals(), 1);
    CAutoLoginDB reread;
    ASSERT_EQ(reread.Load(), 1);
    std::vector<std::string> stored;
    for (const AutoLoginAccount& a : reread.m_list)
      stored.push_back(a.Number + ":" + a.Password + ":" +
                       std::to_string(a.Remember + a.AutoLogin * 2 + a.Invisible * 4));
    EXPECT_EQ(stored, c.stored);
    // The list in memory says the same: the number picked again brings no
    // password back.
    if (!c.attempt.Remember) {
      ASSERT_EQ(db.Select(c.attempt.Number.c_str()), 1);
      EXPECT_EQ(db.m_current.Password, "");
    }
  }
}

}  // namespace
