// CCustomerServiceLogger: for customer-service staff, a worker that posts
// each queued chat message between a staff account and a customer to the
// customer-service web service and appends a row to a CSV log (GBK) in the
// data folder's ServiceLogger folder, one file per logger object named by
// its construction time. Only white-listed staff accounts (WhiteList.txt in
// the program folder) start it; the service's host is the "Host" of section
// "CustomerService" in CustomerService.ini, read on the first upload.
//
// AddMessage, the entry the conversations would call, takes nothing yet:
// which messages a staff session logs is still to be decided, so the program
// logs none. Queue is the worker's own entry (used by the tests).
//
// Start, stop, queue and destruction from any one other thread; the
// destructor stops and joins the worker.
#pragma once

#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/store/Records.h"
#include "core/Thread.h"
#include "platform/Event.h"

namespace cslog {

// The header line of a log file (without its line end).
inline constexpr const char* kHeader =
    "日期,具体时间,Zavi号码,平台,手机型号,类别,问题类型,客户问题,客服答复,需跟进客户,客服人员,技术问题解答正确度,是否上传";
// "2009-03-07 14H05M09S.csv" for that local time.
std::string LogFileName(const std::tm& local);
// The text in double quotes, inner quotes doubled.
std::string Quote(const std::string& text);
// The mobileId of a resource: "win" 6, "S60" 1, "SPN" 2, "ppc" 3, "palm" 5,
// "mur" 4 (the part before the first '-', exactly), else 0.
int PlatformCode(const std::string& resource);
// The staff member sent the message: its sender's user part is ownUser.
bool SentByStaff(const ChatMessageRecord& r, const std::string& ownUser);
// One CSV row (every field quoted), without its line end.
std::string CsvRow(const ChatMessageRecord& r, const std::string& ownUser, bool uploaded);
// The form fields of an upload, in order (mobileId as its decimal text).
std::vector<std::pair<std::string, std::string>> FormFields(const ChatMessageRecord& r, const std::string& ownUser,
                                                            const std::string& account, const std::string& password);
// The outcome of an answer: true only for exactly "success"; else the
// error text.
bool ReadAnswer(int processed, const char* answer, std::string* error);

}  // namespace cslog

class CCustomerServiceLogger : public Thread {
 public:
  struct Setup {
    std::string programFolder;  // WhiteList.txt, CustomerService.ini
    std::string dataFolder;     // ServiceLogger/
    std::string defaultHost = "127.0.0.1";
    std::function<std::string()> ownUser;  // the logged-in number
  };

  explicit CCustomerServiceLogger(Setup setup);
  ~CCustomerServiceLogger() override;

  // Starts logging for a white-listed staff account; 1 when the worker runs.
  int StartLogging(const char* account, const char* password);
  void StopLogging();
  // Takes nothing (see above).
  void AddMessage(const ChatMessageRecord&) {}
  // Queues a copy for the worker.
  void Queue(const ChatMessageRecord& record);

  const std::string& FileName() const { return m_fileName; }

 protected:
  DWORD Run() override;
  void OnStopRequested() override;

 private:
  void ProcessOne();
  bool Upload(const ChatMessageRecord& r, std::string* error);

  Setup m_setup;
  std::string m_host;
  std::string m_account;
  std::string m_password;
  std::string m_fileName;
  std::atomic<int> m_headerPending{1};
  std::atomic<bool> m_stopFlag{false};
  std::mutex m_lock;
  std::deque<ChatMessageRecord> m_queue;
  Event m_work;
  std::vector<std::string> m_whiteList;
};
