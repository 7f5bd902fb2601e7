// The callback interface of the location client and its connection state.
//
// Every operation is called on one of the client's own threads (its worker,
// its timer or an HTTP request thread), never on the thread that called
// Connect, Disconnect or a query; the one exception is
// CNevaroClient::OpenGpsError, which reports on its caller's thread. A listener that touches windows or other
// UI-thread objects hands the work over (posting a message) and copies the
// texts first: they belong to the client and are valid only during the call.
// Texts are ANSI (GBK) and never null (a missing value is an empty text).
//
// After CNevaroClient::Disconnect (or SetListener with another listener)
// returns, the old listener gets no further call. A listener must not block
// waiting for the thread that calls Disconnect.
#pragma once

// State of the connection to the location and social service.
enum NevaroState : int {
  NEVARO_OFFLINE = 0,
  NEVARO_CONNECTING = 1,
  NEVARO_ONLINE = 2,
};

class NevaroListener {
 public:
  // The login answer was accepted; queries may be sent now.
  virtual void OnLogin() = 0;
  // -1 when allocation or login failed 12 times or a request could not be
  // created; the service's own code after the fifth refused login.
  virtual void OnLoginError(int code) = 0;
  // A location answer carrying the position.
  virtual void OnLocation(const char* x, const char* y) = 0;
  // A location answer naming a new cell.
  virtual void OnLocationCell(const char* x, const char* y, const char* mcc, const char* mnc,
                              const char* lac, const char* cellId) = 0;
  // A location answer without a new cell.
  virtual void OnLocationNoCell() = 0;
  // One contact of an unread-blog answer: its number and unread count (text).
  virtual void OnNewBlog(const char* jid, const char* unread) = 0;
  // A city look-up answer.
  virtual void OnCityLocation(const char* name, int x, int y, int zoom) = 0;
  // An unknown city, or a GPS device that could not be opened.
  virtual void OnNevaroError(const char* text) = 0;
  // The tag list (CNevaroClient::GetTaglistMember) was replaced.
  virtual void OnTagList() = 0;
  // A portrait upload ended: the service's result text, or
  // NEVARO_PORTRAIT_FAILED when the upload got no usable answer.
  virtual void OnPortrait(const char* result) = 0;
  // After the last contact of an unread-blog answer.
  virtual void OnNewBlogEnd() = 0;

 protected:
  ~NevaroListener() = default;
};

// Result handed to NevaroListener::OnPortrait when the upload failed (no
// answer, an HTTP error or an answer that is not the portrait answer).
constexpr const char* NEVARO_PORTRAIT_FAILED = "fail";
