// The customer-service logger: its CSV rows and form fields, the white list,
// upload outcomes against a loopback HTTP server, the header once per
// start, and destruction that stops and joins the worker.
#include <gtest/gtest.h>

#include <atomic>

#include "app/chat/history/CustomerServiceLogger.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

// The staff side of each conversation: a message to this user is a question, one from it a reply.
constexpr const char* kStaff = "88888";

// The default date has the bracketed form of stored records, which the CSV row splits into a date
// cell and a time cell.
ChatMessageRecord Message(const char* sender, const char* receiver, const char* text,
                          const char* date = "[2009-03-07] 14:05:09") {
  ChatMessageRecord r;
  r.Sender = sender;
  r.Receiver = receiver;
  r.Message = text;
  r.SendDate = date;
  r.Type = kRecordTypeChat;
  return r;
}

// Checks one table of records against both outputs. A question stands in the eighth CSV cell and a
// reply in the ninth, the third holds the customer's number in either direction, and the last says
// 是 when uploaded and 否 when not. Quotes inside a cell are doubled.
TEST(CustomerServiceCsv, RowsAndForms) {
  struct Case {
    ChatMessageRecord r;
    bool uploaded;
    std::string row;
    std::string mobileId, mobileType, textField;
  } cases[] = {
      {Message("20002@mur/mur-Model", "88888@mur/win", "怎么\"登录\"?"), true,
       "\"2009-03-07\",\"14:05:09\",\"20002\",\"Java\",\"Model\",\"\",\"\",\"怎么\"\"登录\"\"?\",\"\",\"\",\"\",\"\",\"是\"",
       "4", "Model", "question"},
      {Message("20003@mur/win", "88888@mur/win", "a,b"), false,
       "\"2009-03-07\",\"14:05:09\",\"20003\",\"win\",\"\",\"\",\"\",\"a,b\",\"\",\"\",\"\",\"\",\"否\"", "6", "",
       "question"},
      // A staff reply: the CSV platform from the staff member's resource,
      // the form's from the customer's.
      {Message("88888@mur/win", "20002@mur/mur-Model", "好的"), true,
       "\"2009-03-07\",\"14:05:09\",\"20002\",\"win\",\"\",\"\",\"\",\"\",\"好的\",\"\",\"\",\"\",\"是\"", "4", "Model",
       "reply"},
      {Message("20004@mur/S60,x-N95", "88888@mur", "hi", ""), false,
       "\"\",\"\",\"20004\",\"S60,x\",\"N95\",\"\",\"\",\"hi\",\"\",\"\",\"\",\"\",\"否\"", "0", "N95", "question"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cslog::CsvRow(c.r, kStaff, c.uploaded), c.row);
    const auto form = cslog::FormFields(c.r, kStaff, "kf01", "pw");
    // Fatal on a mismatch, because the checks below index the fields up to 7.
    ASSERT_EQ(form.size(), 8u);
    EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"password", "pw"}));
    EXPECT_EQ(form[4].second, c.mobileId) << c.row;
    EXPECT_EQ(form[5].second, c.mobileType) << c.row;
    // Date and time are joined without the brackets; an empty date stays empty and does not become
    // a lone space.
    EXPECT_EQ(form[6].second, c.r.SendDate.empty() ? "" : "2009-03-07 14:05:09");
    // The name of the last field, not a value, tells a question from a reply.
    EXPECT_EQ(form[7].first, c.textField);
  }
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 109 and 2 are March 2009.
  t.tm_year = 109;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  EXPECT_EQ(cslog::LogFileName(t), "2009-03-07 14H05M09S.csv");
  std::string error;
  EXPECT_TRUE(cslog::ReadAnswer(1, "success", &error));
  // Only the exact word counts as success; a trailing line break makes it a failure.
  EXPECT_FALSE(cslog::ReadAnswer(1, "success\n", &error));
  // The text after "e:" becomes the error shown.
  EXPECT_FALSE(cslog::ReadAnswer(1, "e:账号错误", &error));
  EXPECT_EQ(error, "账号错误");
  // Without a body the first argument picks the message: 0 says the system cannot be reached, 1
  // that the remote server failed.
  EXPECT_FALSE(cslog::ReadAnswer(0, nullptr, &error));
  EXPECT_EQ(error, "系统暂时联系不上，请稍后在试");
  EXPECT_FALSE(cslog::ReadAnswer(1, nullptr, &error));
  EXPECT_EQ(error, "远端服务器故障，请稍后在试");
}

// Gives each test its own folder, white list and loopback server, whose address is only known at
// run time and so is written into the ini file here.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http.On("POST", "/callcenter/call_in.php", [this](const fakes::HttpRequest&) {
      // Read at each request, so a test can turn later uploads into refusals without a new
      // handler.
      return fakes::HttpReply::Text(200, answer.load() ? "success" : "e:busy");
    });
    testsupport::WriteFile(dir.path() + "/WhiteList.txt", "kf00\r\nkf01\r\n");
    testsupport::WriteFile(dir.path() + "/CustomerService.ini", "[CustomerService]\r\nHost=" + http.HostPort() + "\r\n");
  }
  CCustomerServiceLogger::Setup MakeSetup() {
    CCustomerServiceLogger::Setup s;
    s.programFolder = dir.path();
    s.dataFolder = dir.path();
    s.ownUser = [] { return std::string(kStaff); };
    return s;
  }
  // Counts finished lines, the header among them; a last line still without its CRLF is left out.
  size_t Rows(const std::string& file) {
    const std::string text = testsupport::ReadFile(file);
    size_t n = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
    return n;
  }

  testsupport::TempDir dir;
  fakes::FakeHttpServer http;
  std::atomic<bool> answer{true};
};

TEST_F(LoggerTest, UploadsAndLogsWithTheHeaderOncePerStart) {
  CCustomerServiceLogger logger(MakeSetup());
  // Queued before any start: the records wait until logging begins.
  logger.Queue(Message("20002@mur/mur-Model", "88888@mur/win", "第一"));
  logger.Queue(Message("20002@mur/mur-Model", "88888@mur/win", "第二"));
  ASSERT_EQ(logger.StartLogging("kf01", "pw"), 1);
  // The worker writes on its own time, so the test polls the file: one header and two messages
  // make 3.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Rows(logger.FileName()) == 3; }));
  // Stopped before the answer changes, so that no upload of the first run can meet the refusal.
  logger.StopLogging();
  answer = false;
  logger.Queue(Message("20002@mur/win", "88888@mur/win", "第三"));
  ASSERT_EQ(logger.StartLogging("kf01", "pw"), 1);
  // The second start adds its own header and one row to the same file: 3 + 2 = 5.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Rows(logger.FileName()) == 5; }));
  const std::string text = testsupport::ReadFile(logger.FileName());
  EXPECT_EQ(text.find(cslog::kHeader), 0u);
  // The second header follows directly on the last row of the first run.
  EXPECT_NE(text.find(std::string("\"第二\",\"\",\"\",\"\",\"\",\"是\"\r\n") + cslog::kHeader + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"第三\",\"\",\"\",\"\",\"\",\"否\"\r\n"), std::string::npos);
  logger.StopLogging();
  // The refused upload counts too: it was sent once and logged with 否.
  ASSERT_EQ(http.Requests().size(), 3u);
  EXPECT_EQ(http.Requests()[0].Form("question"), "第一");
  EXPECT_EQ(http.Requests()[0].Form("password"), "pw");
  EXPECT_EQ(http.Requests()[0].Form("mobileId"), "4");
  EXPECT_EQ(http.Requests()[2].Form("mobileId"), "6");
}

TEST_F(LoggerTest, WhiteListDecides) {
  {
    // Names are compared exactly, so KF01 does not pass for kf01, and a null name is refused like
    // an unlisted one.
    CCustomerServiceLogger logger(MakeSetup());
    EXPECT_EQ(logger.StartLogging("kf02", "pw"), 0);
    EXPECT_EQ(logger.StartLogging("KF01", "pw"), 0);
    EXPECT_EQ(logger.StartLogging(nullptr, nullptr), 0);
  }
  // With no list at all nobody is admitted, not even a name that was on it, and a waiting record
  // does not start the worker.
  std::remove((dir.path() + "/WhiteList.txt").c_str());
  CCustomerServiceLogger logger(MakeSetup());
  logger.Queue(Message("20002@mur/win", "88888@mur/win", "x"));
  EXPECT_EQ(logger.StartLogging("kf01", "pw"), 0);
  EXPECT_FALSE(logger.IsRunning());
}

TEST_F(LoggerTest, UnreachableServiceStillLogsAndDestructionJoins) {
  auto setup = MakeSetup();
  // Replaces the fixture's host before the logger is made, pointing it at a port picked as free so
  // that the upload fails.
  testsupport::WriteFile(dir.path() + "/CustomerService.ini",
                         "[CustomerService]\r\nHost=127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "\r\n");
  auto logger = std::make_unique<CCustomerServiceLogger>(setup);
  logger->Queue(Message("20002@mur/win", "88888@mur/win", "x"));
  // The empty password does not stop the start; the white list holds names only.
  ASSERT_EQ(logger->StartLogging("kf00", ""), 1);
  // One header and one row: a failed upload is still logged, marked 否.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Rows(logger->FileName()) == 2; }));
  EXPECT_NE(testsupport::ReadFile(logger->FileName()).find("\"否\"\r\n"), std::string::npos);
  // Gives the worker a backlog, so destruction is tried with records probably still waiting.
  for (int i = 0; i < 20; ++i) logger->Queue(Message("20002@mur/win", "88888@mur/win", "y"));
  logger.reset();  // without StopLogging: the destructor stops and joins
}

}  // namespace
