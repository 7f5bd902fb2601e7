/*
 * Turns the caller's queries into requests: a body, mostly from the protocol builders, is handed
 * to the sender with a pointer to the address-table member it goes to. Tag answers come back
 * through AddTags, which appends, so several add up until the list is cleared. A portrait bypasses
 * the sender: Post starts it, Answer notes success and Ended, which must come last, reports a
 * failure and frees the request.
 */
#include "nevaro/NevaroQueries.h"

namespace nevaro {

namespace {

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

int Positions::QueryInitLocation() {
  return m_sender.Send(&NevaroServices::location, BuildNevaroInitLocation(), false);
}

int Positions::PostCellTowerInfo(const char* text) {
  return m_sender.Send(&NevaroServices::location, Str(text), false);
}

int Blogs::QueryNewBlog(const char* jid) {
  if (!m_sender.Online()) return 0;
  // With a contact given the query goes out even when the marks are known.
  if (!jid && m_known.load()) return 1;  // the marks are known already
  return m_sender.Send(&NevaroServices::unreadflag, BuildNevaroUnreadFlag(jid), false);
}

int Lookups::CityLocation(const char* name) {
  return m_sender.Send(&NevaroServices::findcity, BuildNevaroFindCity(Str(name)), false);
}

int Lookups::QueryTagList() {
  // Checked before the list is cleared, so that an offline call keeps the old tags.
  if (!m_sender.Online()) return 0;
  ClearTags();
  return m_sender.Send(&NevaroServices::taglist, "", false);
}

void Lookups::AddTags(const std::vector<std::string>& tags) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_tags.insert(m_tags.end(), tags.begin(), tags.end());
}

void Lookups::ClearTags() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_tags.clear();
}

int Lookups::TagCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return int(m_tags.size());
}

std::string Lookups::Tag(int index) const {
  std::lock_guard<std::mutex> lock(m_mu);
  if (index < 0 || size_t(index) >= m_tags.size()) return std::string();
  return m_tags[size_t(index)];
}

int Portraits::Post(const std::string& url, const void* data, int length,
                    const char* extension) {
  // The old upload is given up before its pointer is overwritten, and the flag starts anew so that
  // an earlier success cannot hide a new failure.
  Release();
  m_answered = false;
  m_request = m_runner.Upload(url, static_cast<const char*>(data), length,
                              "octet-stream;filename=1." + Str(extension));
  return m_request ? 1 : 0;
}

void Portraits::Answer(std::string_view body, uint64_t generation, ListenerCalls& calls) {
  std::string result;
  // A body of another kind leaves m_answered false, so Ended still reports the failure.
  if (!ParseNevaroPortrait(body, result)) return;
  m_answered = true;
  calls.Add(generation, [result](NevaroListener* l) { l->OnPortrait(result.c_str()); });
}

void Portraits::Ended(uint64_t generation, ListenerCalls& calls) {
  if (!m_answered)
    calls.Add(generation, [](NevaroListener* l) { l->OnPortrait(NEVARO_PORTRAIT_FAILED); });
  delete m_request;
  m_request = nullptr;
}

}  // namespace nevaro
