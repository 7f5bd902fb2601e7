// Host stand-ins for the engine: a canvas with fixed character widths that
// records what is drawn, a host that answers as the browser window does and
// records every report, and a page cache in memory with a settable clock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/cms/engine/CMSHost.h"

namespace cmstest {

// Every ASCII byte is 6 pixels wide, every double-byte character (lead byte
// 0x80 or above) 12, the "undrawable" byte 0; every text is 12 pixels high.
class FakeCanvas : public CanvasSink {
 public:
  explicit FakeCanvas(int width = 240, int height = 245) : m_width(width), m_height(height) {}

  int charWidth = 6;
  int wideWidth = 12;
  int lineHeight = 12;
  int zeroWidthByte = 0x01;
  bool record = true;
  std::vector<std::string> calls;
  // Bytes handed to GetTextWidth, for the linear-time guard of wrapping.
  uint64_t measuredBytes = 0;
  COLORREF colour = 0;

  int Width(const char* text, int length) const;
  // The recorded DrawString calls as "x,y:text".
  std::vector<std::string> Strings() const;
  // Recorded calls that begin with prefix.
  std::vector<std::string> CallsOf(const std::string& prefix) const;
  void ClearCalls() { calls.clear(); }
  void Resize(int width, int height) {
    m_width = width;
    m_height = height;
  }

  int GetWidth() override { return m_width; }
  int GetHeight() override { return m_height; }
  void SetBackColor(COLORREF c) override;
  void Clear() override;
  void Flush() override;
  int GetTextHeight(const char* text, int length) override;
  int GetTextWidth(const char* text, int length) override;
  void SetColor(COLORREF c) override;
  void SetFont(int sizeClass, int bold, int italic, int underline) override;
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void DrawRect(int x, int y, int w, int h) override;
  void FillRectangle(int x, int y, int w, int h, COLORREF c) override;
  void FillRoundRect(int x, int y, int w, int h, int corner, COLORREF c) override;
  void DrawCircle(int x, int y, int r) override;
  void FillCircle(int x, int y, int r, COLORREF c) override;
  void DrawString(int x, int y, const char* text, int length) override;
  void DrawImage(int x, int y, int w, int h, const uint8_t* data, uint32_t length) override;

 private:
  void Add(std::string s) {
    if (record) calls.push_back(std::move(s));
  }
  int m_width, m_height;
};

class MemCache;

// CCMSWatcher and CCMSClient as the browser window answers them, recording
// every watcher call as a line of text and every request sent.
class RecordingHost : public CCMSWatcher, public CCMSClient {
 public:
  struct Request {
    std::string address;
    std::string bytes;
    int kind = 0;
  };

  RecordingHost();

  // Answers.
  std::string userName = "alice";
  uint8_t deviceByte = 0;
  std::string platformText = "Win32, Ver 5.02";
  uint16_t viewWidth = 240;
  uint16_t viewHeight = 245;
  int cacheSize = 0;
  uint8_t optionByte = 3;
  uint8_t flags = 7;
  CCMSCache* cache = nullptr;
  std::string stockText = "cms test";
  uint8_t markerByte = 255;
  int longitude = 0;
  int latitude = 0;
  std::string sessionId = "S1";
  int theme = 0;
  int preferClientColors = 0;

  // Records.
  std::vector<std::string> events;
  std::vector<Request> requests;
  CCMSForm* submitted = nullptr;
  class CCMSFormItem* inputItem = nullptr;
  int laidOut = 0;
  int lastScrollHeight = -1;
  int lastAnimate = -1;

  bool Saw(const std::string& event) const;
  void ClearRecords() {
    events.clear();
    requests.clear();
  }

  // CCMSWatcher.
  void OnPhoneCall(const char* number) override;
  void OnSms(const char* text) override;
  void OnAction(const char* text) override;
  void OnOpenLink(const char* address, const char* prompt, const char* name,
                  uint8_t mode) override;
  void OnConfirmLink(const char* address, const char* question) override;
  void OnOpenExternal(const char* address, const char* caption) override;
  void OnSubmitForm(CCMSForm* form) override;
  void OnInputField(CCMSFormItem* item) override;
  void OnPickContact(CCMSFormItem* item) override;
  void SendRequest(const char* address, const uint8_t* data, uint32_t length, int kind) override;
  void OnPageLaidOut(int scrollHeight, int animate) override;
  void OnStopAnimation() override;
  void OnRedraw(int relayout) override;
  void OnAlert(const char* text) override;

  // CCMSClient.
  const char* GetUserName() override { return userName.c_str(); }
  uint8_t GetDeviceByte() override { return deviceByte; }
  const char* GetPlatformText() override { return platformText.c_str(); }
  uint16_t GetViewHeight() override { return viewHeight; }
  uint16_t GetViewWidth() override { return viewWidth; }
  int GetCacheSize() override { return cacheSize; }
  uint8_t GetOptionByte() override { return optionByte; }
  uint8_t GetFlags() override { return flags; }
  CCMSCache* GetCache() override { return cache; }
  int GetReserved10(int32_t, int32_t) override { return 0; }
  int GetStockText(int index, char* buffer, int size) override;
  uint8_t GetMarkerByte() override { return markerByte; }
  int GetLongitude() override { return longitude; }
  int GetLatitude() override { return latitude; }
  const char* GetSessionID() override { return sessionId.c_str(); }
  COLORREF GetThemeColor(int index) override { return CMSThemeColor(theme, index); }
  int PreferClientColors() override { return preferClientColors; }
};

// The page cache in memory, keyed by address, with a clock the test sets.
class MemCache : public CCMSCache {
 public:
  struct Stored {
    uint32_t expiry = 0, value = 0;
    uint16_t width = 0, height = 0;
    std::string data;
  };
  std::map<std::string, Stored> records;
  uint32_t now = 1000000;
  int pageWrites = 0, imageWrites = 0, deletes = 0, reads = 0;
  int outstanding = 0;  // records read and not yet freed

  int WritePage(const char* address, uint32_t secondsToLive, uint32_t value, const uint8_t* data,
                uint32_t length) override;
  int WriteImage(const char* address, uint16_t width, uint16_t height, const uint8_t* data,
                 uint32_t length) override;
  int ReadPage(const char* address, CCMSCacheRecord* record) override;
  int ReadImage(const char* address, uint16_t width, uint16_t height,
                CCMSCacheRecord* record) override;
  int Delete(const char* address) override;
  uint32_t Now() override { return now; }
  void FreeData(CCMSCacheRecord* record) override;

 private:
  int Fill(const char* address, CCMSCacheRecord* record);
};

}  // namespace cmstest
