/*
 * Logs customer-service chats in two places, a web form post and a CSV file, on a worker thread.
 * Queue puts a record in the deque under m_lock and sets the event; Run wakes, and ProcessOne
 * uploads the front record, appends its row with the outcome and only then removes it. The cslog
 * functions are the pure part: they turn a record into form fields or a row and read the answer.
 * m_stopFlag and the event work as a pair, so whoever sets the flag must also set the event, or a
 * waiting worker would not notice.
 */
#include "app/chat/history/CustomerServiceLogger.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "outside/httpora/Httpora.h"
#include "platform/Path.h"
#include "platform/Profile.h"

namespace cslog {

// tm_year counts from 1900 and tm_mon from 0, hence the additions: 109 and 2 give "2009-03".
std::string LogFileName(const std::tm& t) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d %02dH%02dM%02dS.csv", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

// Doubling inner quotes keeps commas and line breaks in a message within its one field: a"b
// becomes "a""b".
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

// Without the separator Before gives the whole text and After gives nothing, so the resource "S60"
// is a platform with no model, while "S60-N73-2" splits into "S60" and "N73-2".
std::string Before(const std::string& s, char c) {
  const size_t p = s.find(c);
  return p == std::string::npos ? s : s.substr(0, p);
}
std::string After(const std::string& s, char c) {
  const size_t p = s.find(c);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}
bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  // The casts matter: tolower is undefined for negative values, which the bytes of Chinese text
  // are where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
std::string Without(std::string s, const char* chars) {
  std::string out;
  for (char c : s)
    if (!std::strchr(chars, c)) out += c;
  return out;
}

}  // namespace

int PlatformCode(const std::string& resource) {
  const std::string p = Before(resource, '-');
  if (p == "win") return 6;
  if (p == "S60") return 1;
  if (p == "SPN") return 2;
  if (p == "ppc") return 3;
  if (p == "palm") return 5;
  if (p == "mur") return 4;
  return 0;
}

bool SentByStaff(const ChatMessageRecord& r, const std::string& ownUser) {
  // The empty check keeps a sender without a user part from counting as staff when no own number
  // is known.
  return !ownUser.empty() && r.Sender.User() == ownUser;
}

std::string CsvRow(const ChatMessageRecord& r, const std::string& ownUser, bool uploaded) {
  const bool staff = SentByStaff(r, ownUser);
  std::string date, time;
  const size_t blank = r.SendDate.find(' ');
  // With "[2009-03-07] 14:05:09" the blank is at 12, so 10 characters from index 1 give the date
  // and the rest from 13 the time. Without a blank both stay empty.
  if (blank != std::string::npos) {
    // "[yyyy-mm-dd] hh:mm:ss": the date without its brackets, then the time.
    date = blank >= 2 ? r.SendDate.substr(1, blank - 2) : std::string();
    time = r.SendDate.substr(blank + 1);
  }
  const std::string resource = r.Sender.Resource();
  std::string platform = Before(resource, '-');
  // Only a resource with a '-' is renamed: "MUR-K750" gives "Java", a bare "mur" stays as it is.
  if (resource.find('-') != std::string::npos && EqualsNoCase(platform, "mur")) platform = "Java";
  const std::string customer = staff ? r.Receiver.User() : r.Sender.User();
  // Thirteen fields in the order of kHeader; a column added to one must be added to the other. The
  // message goes under the customer's question or the staff's reply, and the other stays empty.
  const std::vector<std::string> fields = {date, time, customer, platform, After(resource, '-'), "", "",
                                           staff ? "" : r.Message, staff ? r.Message : "", "", "", "",
                                           uploaded ? "是" : "否"};
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) row += ',';
    row += Quote(fields[i]);
  }
  return row;
}

std::vector<std::pair<std::string, std::string>> FormFields(const ChatMessageRecord& r, const std::string& ownUser,
                                                            const std::string& account, const std::string& password) {
  const bool staff = SentByStaff(r, ownUser);
  // The platform and model sent are the customer's, so they come from the receiver when staff
  // wrote the message. The name of the last field, "reply" or "question", tells the direction.
  const std::string resource = staff ? r.Receiver.Resource() : r.Sender.Resource();
  return {{"murmora", ownUser},
          {"mur", account},
          {"password", password},
          {"contact", staff ? r.Receiver.User() : r.Sender.User()},
          {"mobileId", std::to_string(PlatformCode(resource))},
          {"mobileType", After(resource, '-')},
          {"msgDate", Without(r.SendDate, "[]")},
          {staff ? "reply" : "question", r.Message}};
}

// A failing answer loses its first two characters and the rest is the error text: "1:busy" gives
// "busy". One of two characters or fewer gives an empty error, so the return value, not the text,
// tells failure.
bool ReadAnswer(int processed, const char* answer, std::string* error) {
  error->clear();
  if (!processed) {
    *error = "系统暂时联系不上，请稍后在试";
    return false;
  }
  if (!answer) {
    *error = "远端服务器故障，请稍后在试";
    return false;
  }
  const std::string a = answer;
  if (a == "success") return true;
  *error = a.size() > 2 ? a.substr(2) : std::string();
  return false;
}

}  // namespace cslog

CCustomerServiceLogger::CCustomerServiceLogger(Setup setup) : m_setup(std::move(setup)), m_work(false, false) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  m_fileName = PathJoin(PathJoin(m_setup.dataFolder, "ServiceLogger"), cslog::LogFileName(local));
}

CCustomerServiceLogger::~CCustomerServiceLogger() {
  // The worker uses this object's members, so it must be joined here, before they are destroyed.
  // Flag and event come first to get it out of its wait.
  m_stopFlag = true;
  m_work.Set();
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.clear();
    m_whiteList.clear();
  }
  Terminate();  // joins the worker
}

int CCustomerServiceLogger::StartLogging(const char* account, const char* password) {
  std::string text;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Lines may end in "\n" or "\r\n", and the last may have no line end: end is then the text's
    // size, and start moves past it and ends the loop.
    if (ReadWholeFile(PathJoin(m_setup.programFolder, "WhiteList.txt"), &text)) {
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_whiteList.push_back(line);
        start = end + 1;
      }
    }
    if (m_whiteList.empty()) return 0;
    const std::string a = account ? account : "";
    bool listed = false;
    for (const std::string& w : m_whiteList) listed = listed || w == a;
    if (!listed) return 0;
  }
  // m_lock is released by now: ProcessOne takes it too, so joining the worker while holding it
  // could block for ever. The account and password are changed only after the join, as Upload
  // reads them without a lock.
  if (IsRunning()) Terminate();  // a stopped worker ends its loop first
  m_account = account ? account : "";
  m_password = password ? password : "";
  // Clears a wake-up left by the last stop. Records still queued are not missed, since Run calls
  // ProcessOne before its first wait.
  m_work.Reset();
  m_headerPending = 1;
  m_stopFlag = false;
  return Start() ? 1 : 0;
}

// Does not wait for the worker: a record in progress is finished, and those behind it stay queued
// for the next start.
void CCustomerServiceLogger::StopLogging() {
  m_stopFlag = true;
  m_work.Set();
}

void CCustomerServiceLogger::OnStopRequested() {
  m_stopFlag = true;
  m_work.Set();
}

void CCustomerServiceLogger::Queue(const ChatMessageRecord& record) {
  std::lock_guard<std::mutex> g(m_lock);
  m_queue.push_back(record);
  m_work.Set();
}

DWORD CCustomerServiceLogger::Run() {
  while (!m_stopFlag && !StopRequested()) {
    ProcessOne();
    if (m_stopFlag || StopRequested()) break;
    // The flag is tested again just before this wait, as a stop may have come during the upload.
    m_work.Wait(INFINITE);
  }
  return 0;
}

void CCustomerServiceLogger::ProcessOne() {
  if (m_stopFlag) return;
  ChatMessageRecord r;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_queue.empty()) return;
    // Copied and left in the queue, so that the lock is not held during the upload and Queue need
    // not wait for the network.
    r = m_queue.front();
  }
  std::string error;
  const bool uploaded = Upload(r, &error);
  const std::string own = m_setup.ownUser ? m_setup.ownUser() : std::string();
  const std::string row = cslog::CsvRow(r, own, uploaded);
  CreateDirectories(PathJoin(m_setup.dataFolder, "ServiceLogger"));
  if (std::FILE* f = std::fopen(m_fileName.c_str(), "ab")) {
    // The flag is taken only once the file is open, so a failed open leaves the header due for the
    // next record.
    if (m_headerPending.exchange(0)) std::fprintf(f, "%s\r\n", cslog::kHeader);
    std::fprintf(f, "%s\r\n", row.c_str());
    std::fclose(f);
  }
  std::lock_guard<std::mutex> g(m_lock);
  // The destructor may have emptied the queue during the upload, hence the check. The record goes
  // whether or not the upload worked: there is no second try, only the last column of its row
  // tells.
  if (!m_queue.empty()) m_queue.pop_front();
  // Never reset the event here: a stop raised while this record was being
  // uploaded set it, and clearing it would leave the loop waiting for ever.
  if (!m_queue.empty()) m_work.Set();
}

bool CCustomerServiceLogger::Upload(const ChatMessageRecord& r, std::string* error) {
  error->clear();
  if (m_stopFlag) return false;
  if (m_host.empty()) {
    char host[512] = {};
    GetPrivateProfileString("CustomerService", "Host", m_setup.defaultHost.c_str(), host, sizeof host,
                            PathJoin(m_setup.programFolder, "CustomerService.ini").c_str());
    m_host = host;
  }
  // The record then fails without a request, and ProcessOne still writes its row, marked as not
  // uploaded.
  if (m_account.empty()) return false;
  const std::string own = m_setup.ownUser ? m_setup.ownUser() : std::string();
  CSimpleHttpClient http;
  http.SetURL(("http://" + m_host + "/callcenter/call_in.php").c_str());
  http.SetType(HTTP_TYPE_FORM);
  for (const auto& [name, value] : cslog::FormFields(r, own, m_account, m_password)) {
    // mobileId goes through the overload for numbers; its text comes from to_string in FormFields,
    // so stol can't throw.
    if (name == "mobileId")
      http.AddPostArguments(name.c_str(), std::stol(value));
    else
      http.AddPostArguments(name.c_str(), value.c_str(), 0);
  }
  // A request that went through but brought no bytes passes null, which ReadAnswer reports as a
  // server fault rather than a failed connection.
  const int processed = http.Process(nullptr, 0);
  return cslog::ReadAnswer(processed, processed && http.GetRecvLength() > 0 ? http.GetRecv() : nullptr, error);
}
