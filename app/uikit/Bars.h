// The progress bar and the voice-message time bar.
//
// CProgressBar: a status text or a byte counter over a skin background,
// with a fill and a small looping animation at its right end (timer 203,
// 300 ms, running only while it animates). Start animates from frame 0,
// Stop pauses at frame 0.
//
// AudioWnd: the recording-time bar: a fill for the seconds left and the
// label "0:%2d".
#pragma once

#include <string>

#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"

class CProgressBar : public CWnd {
  Q_OBJECT

 public:
  static constexpr UINT kTimerId = 203;
  static constexpr UINT kTimerMs = 300;

  CProgressBar();
  ~CProgressBar() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);
  using CWnd::Create;
  // Animates from frame 0 (repaints).
  void Start();
  // Pauses at frame 0 (no repaint).
  void Stop();
  void SetTotal(uint32_t total);
  void AddProgress(uint32_t bytes);
  void SetShowProgress(BOOL flag) { showCounter_ = flag; }
  void SetText(const char* text) { status_ = text ? text : ""; }
  void SetFrameCount(int count) { frameCount_ = count; }

  BOOL IsStopped() const { return stopped_; }
  int GetFrame() const { return frame_; }
  uint32_t GetCurrent() const { return current_; }
  uint32_t GetTotal() const { return total_; }
  // The text drawn now (the status text or the counter).
  std::string GetDisplayText() const;
  // Width of the fill for a client width.
  int FillWidth(int clientWidth) const;
  void Paint(CDC& dc);

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnTimer(UINT_PTR id) override;

 private:
  std::string status_;
  int frameCount_ = 5;
  int frame_ = 0;
  CPen pen_;
  CFont font_;
  BOOL stopped_ = TRUE;
  uint32_t current_ = 0;
  uint32_t total_ = 0;
  BOOL showCounter_ = FALSE;
  ImageList images_;
};

class AudioWnd : public CWnd {
  Q_OBJECT

 public:
  static constexpr UINT kControlId = 7003;

  AudioWnd();
  ~AudioWnd() override;

  // A child window (not visible) with control id 7003.
  BOOL Create(const RECT& rect, CWnd* parent);
  using CWnd::Create;
  void Reset();
  // Clamped to 0 ... maximum.
  void SetValue(int seconds);
  int GetValue() const { return value_; }
  int GetMaximum() const { return maximum_; }
  std::string GetLabel() const;
  void Paint(CDC& dc);

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;

 private:
  int maximum_ = 60;
  int value_ = 60;
  CPen pen_;
};
