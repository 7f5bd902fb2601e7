// The four interfaces through which the content-page engine reaches its host,
// and the record the page cache exchanges. The engine keeps plain pointers to
// them and never deletes one.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class CCMSForm;
class CCMSFormItem;
class CCMSCache;

// What the engine reports to its host and asks of it.
class CCMSWatcher {
 public:
  virtual ~CCMSWatcher() = default;
  // A telephone link ("wtai://wp/mc;" and the number) was activated.
  virtual void OnPhoneCall(const char* number) = 0;
  // An "sms:" link was activated.
  virtual void OnSms(const char* text) = 0;
  // An "action:" link was activated; text is what follows the prefix.
  virtual void OnAction(const char* text) = 0;
  // An ordinary link; prompt and name are null when the link has none.
  virtual void OnOpenLink(const char* address, const char* prompt, const char* name,
                          uint8_t mode) = 0;
  // A link with a confirmation question.
  virtual void OnConfirmLink(const char* address, const char* question) = 0;
  // A link marked for the system web browser.
  virtual void OnOpenExternal(const char* address, const char* caption) = 0;
  // A submit button was activated; the host hands the form back to
  // CCMSBrowser::SendFormRequest.
  virtual void OnSubmitForm(CCMSForm* form) = 0;
  // A text, password, select or list control wants the host's input dialog.
  virtual void OnInputField(CCMSFormItem* item) = 0;
  // A contact-pick control was activated.
  virtual void OnPickContact(CCMSFormItem* item) = 0;
  // The engine wants a request posted: kind 2 page or form, 3 image list.
  virtual void SendRequest(const char* address, const uint8_t* data, uint32_t length,
                           int kind) = 0;
  // A decoded page was laid out.
  virtual void OnPageLaidOut(int scrollHeight, int animate) = 0;
  // A new page replaces the one on screen.
  virtual void OnStopAnimation() = 0;
  // The page changed: lay it out again first when relayout is non-zero.
  virtual void OnRedraw(int relayout) = 0;
  // The page carries an alert text.
  virtual void OnAlert(const char* text) = 0;
};

// Facts about the device, the user and the look.
class CCMSClient {
 public:
  virtual ~CCMSClient() = default;
  // Sent exactly as returned (UTF-8). Valid until the next call.
  virtual const char* GetUserName() = 0;
  virtual uint8_t GetDeviceByte() = 0;
  virtual const char* GetPlatformText() = 0;
  virtual uint16_t GetViewHeight() = 0;
  virtual uint16_t GetViewWidth() = 0;
  virtual int GetCacheSize() = 0;
  // Non-zero also makes the engine collect and request a page's images.
  virtual uint8_t GetOptionByte() = 0;
  virtual uint8_t GetFlags() = 0;
  virtual CCMSCache* GetCache() = 0;
  virtual int GetReserved10(int32_t a, int32_t b) = 0;
  // Length of host text index; copies at most size - 1 bytes and a NUL when
  // buffer is given.
  virtual int GetStockText(int index, char* buffer, int size) = 0;
  virtual uint8_t GetMarkerByte() = 0;
  virtual int GetLongitude() = 0;
  virtual int GetLatitude() = 0;
  virtual const char* GetSessionID() = 0;
  virtual COLORREF GetThemeColor(int index) = 0;
  // Non-zero: the theme colours win over the page's own.
  virtual int PreferClientColors() = 0;
};

// The drawing surface. Coordinates are pixels from the top left; colours are
// COLORREF values; texts are ANSI bytes with their length.
class CanvasSink {
 public:
  virtual ~CanvasSink() = default;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual void SetBackColor(COLORREF colour) = 0;
  virtual void Clear() = 0;
  virtual void Flush() = 0;
  virtual int GetTextHeight(const char* text, int length) = 0;
  virtual int GetTextWidth(const char* text, int length) = 0;
  virtual void SetColor(COLORREF colour) = 0;
  // Size class 0 normal, 1 big, 2 small; any non-zero flag means on.
  virtual void SetFont(int sizeClass, int bold, int italic, int underline) = 0;
  virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
  virtual void DrawRect(int x, int y, int width, int height) = 0;
  virtual void FillRectangle(int x, int y, int width, int height, COLORREF colour) = 0;
  virtual void FillRoundRect(int x, int y, int width, int height, int corner, COLORREF colour) = 0;
  virtual void DrawCircle(int x, int y, int radius) = 0;
  virtual void FillCircle(int x, int y, int radius, COLORREF colour) = 0;
  virtual void DrawString(int x, int y, const char* text, int length) = 0;
  virtual void DrawImage(int x, int y, int width, int height, const uint8_t* data,
                         uint32_t length) = 0;
};

// One stored page or image. A read allocates data; CCMSCache::FreeData
// releases it.
struct CCMSCacheRecord {
  uint32_t expiry = 0;
  uint32_t value = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;
};

// The file store of pages and images, keyed by address.
class CCMSCache {
 public:
  virtual ~CCMSCache() = default;
  virtual int WritePage(const char* address, uint32_t secondsToLive, uint32_t value,
                        const uint8_t* data, uint32_t length) = 0;
  virtual int WriteImage(const char* address, uint16_t width, uint16_t height,
                         const uint8_t* data, uint32_t length) = 0;
  virtual int ReadPage(const char* address, CCMSCacheRecord* record) = 0;
  virtual int ReadImage(const char* address, uint16_t width, uint16_t height,
                        CCMSCacheRecord* record) = 0;
  virtual int Delete(const char* address) = 0;
  virtual uint32_t Now() = 0;
  virtual void FreeData(CCMSCacheRecord* record) = 0;
};

// The values behind the browser window's CCMSClient answers, with their
// initial values.
struct CCMSClientInfo {
  const char* server = "";
  const char* homeurl = "";
  int fontheight = 12;
  int viewwidth = 240;
  int viewheight = 245;
  int flag0 = 1;
  int flag1 = 1;
  int flag2 = 1;
  int option = 3;
  int cacheon = 0;
  int cachekb = 64;
  const char* username = "";
  int spare3 = 4096;
  int devicebyte = 0;
  const char* platformtext = "Win32, Ver 5.02";
  const char* clientversion = "3.14";
};

// The browser window's three colour themes, six COLORREF values each
// (0 background, 1 text, 2 link, 3 focused link, 4 focus fill, 5 focus
// border). A theme or index out of range gives theme 0 and colour 0.
COLORREF CMSThemeColor(int theme, int index);

// The text every CCMSClient::GetStockText index answers in the browser window.
inline constexpr const char kCMSStockText[] = "cms test";
