// The view state of the page on screen: scroll position, focused item and
// focus id, the metrics taken from the canvas, and the page operations built
// on them (layout, drawing, scrolling, focus moves, activation, clicks and
// animation steps).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/cms/engine/CMSDocument.h"

class CCMSPageItem;

class CCMSNavigator {
 public:
  CCMSNavigator(CCMSClient* client, CCMSWatcher* watcher);

  void ResetState();
  // Resets the state and takes the document (not owned).
  void Attach(CCMSDocument* document);
  CCMSDocument* Document() const { return m_document; }
  CCMSClient* Client() const { return m_client; }
  CCMSWatcher* Watcher() const { return m_watcher; }

  // Lays the page out for the canvas, scrolls to the page's anchor, focuses
  // the item with focusId (or the first visible focusable one) and reports
  // to the watcher. Returns the scroll range.
  int Layout(CanvasSink* canvas, int scroll, int focusId);
  // Lays every block out again; returns the scroll range.
  int Relayout(CanvasSink* canvas);

  // Layout in slices, so that the host's window keeps answering on a page
  // of many thousands of items. With a yield test set, Layout and Relayout
  // stop once it answers true (it is asked every 64 items) and leave the
  // rest pending: LayoutPending() answers true and the host calls
  // ContinueLayout on later turns of its loop, with a canvas of the same
  // size, until it answers true. Layout reports OnPageLaidOut only once the
  // whole page is laid out. While a layout is pending the page must not be
  // drawn, moved in or clicked: its items are not all placed. A new Layout,
  // Relayout or document starts over. Without a yield test (the default)
  // every layout is whole at once.
  void SetYield(std::function<bool()> yield) { m_yield = std::move(yield); }
  bool LayoutPending() const { return m_job.phase != Job::kIdle; }
  // The yield test's answer now (false without one).
  bool YieldNow() const { return m_yield && m_yield(); }
  bool ContinueLayout(CanvasSink* canvas);
  void Draw(CanvasSink* canvas);
  // One animation step; true (and OnRedraw(0)) when something moved.
  bool Tick(CanvasSink* canvas);

  int LeftMargin(int paraStyle, const CCMSBox* box) const;
  // Sets the canvas colour and font for a text style; an index the page
  // never defined uses the page's default style.
  void ApplyTextStyle(CanvasSink* canvas, int index) const;
  // One animation step of a ticker or marquee box; true when it moved.
  static bool Animate(CCMSBox* box, int step, CCMSPageItem* focused);
  int Alignment(int paraStyle) const;
  int GridColumns(int listKind) const;

  int ScrollPosition() const { return m_scroll; }
  int SetScrollPosition(int scroll);
  int ScrollRange() const { return m_scrollRange; }
  int FocusId() const { return m_focusId; }
  CCMSPageItem* FocusedItem() const { return m_focused; }
  int FocusVisible() const { return m_focusVisible; }
  void SetMarqueeStep(int step) { m_marqueeStep = step; }
  int MarqueeStep() const { return m_marqueeStep; }
  bool Animating() const { return m_animate; }
  int LineHeight() const { return m_lineHeight; }
  int Indent() const { return m_indent; }

  // Scrolling; each returns the new scroll position.
  int LineDown();
  int LineUp();
  int PageDown();
  int PageUp();
  int HalfPageDown();
  int HalfPageUp();

  // Focus moves; each returns the new scroll position, except Left and
  // Right, which return -1 when the focus did not move.
  int Home();
  int End();
  int Down();
  int Up();
  int Right();
  int Left();
  // Activates the focused item; true when handled.
  bool Activate();
  // A click in view coordinates; true when it activated something.
  bool Click(int x, int y);
  bool CanMoveDown(int flag);
  void ScrollToAnchor(const char* name);

 private:
  CCMSBlock* Root() const;
  int RootHeight() const;
  int Clamp(int scroll) const;
  int ScrollBy(int delta);
  bool FullyVisible(CCMSPageItem* item, int scroll) const;
  bool PartlyVisible(CCMSPageItem* item, int scroll) const;
  CCMSPageItem* FirstItemWithId(int id) const;
  CCMSPageItem* LastItemWithId(int id) const;
  CCMSPageItem* FirstVisibleFocusable(bool rootOnly) const;
  CCMSPageItem* LastVisibleFocusable(bool rootOnly) const;
  void Focus(CCMSPageItem* item);
  int StepForward(int id) const;
  int StepBack(int id) const;
  bool FindNextRow(bool forward);
  void AfterFocusChange();
  int MoveVertical(bool down);

  // A layout in slices: which pass runs (the blocks of Layout, the second
  // pass of Layout for a focused unfolding row, or a Relayout), and where
  // it stands.
  struct Job {
    enum Phase { kIdle, kLayout, kLayoutAgain, kRelayout };
    Phase phase = kIdle;
    size_t block = 1;  // the pinned blocks in page order, then the root (0)
    bool begun = false;
    int top = 0, bottom = 0;
    bool animate = false;
    int focusId = -1;
  };
  void StartBlocks(CanvasSink* canvas);
  // Lays blocks out from where the job stands; false when it yielded.
  bool LayBlocks(CanvasSink* canvas);
  // The steps of Layout after its first pass; false when a second pass
  // yielded.
  bool FinishLayout(CanvasSink* canvas);
  std::function<bool()> m_yield;
  Job m_job;

  // First and last item of each focus id, built when the page has grown.
  void IndexFocusIds() const;
  mutable std::vector<CCMSPageItem*> m_firstOfId, m_lastOfId;
  mutable const CCMSDocument* m_indexedDocument = nullptr;
  mutable size_t m_indexedItems = 0;

  CCMSDocument* m_document = nullptr;
  CCMSClient* m_client;
  CCMSWatcher* m_watcher;
  CCMSPageItem* m_focused = nullptr;
  CCMSPageItem* m_previous = nullptr;
  int m_focusId = -1;
  int m_scrollRange = 0;
  int m_scroll = 0;
  int m_leftMargin = 4;
  int m_lineHeight = 0;
  int m_grid3 = 1;
  int m_grid4 = 1;
  int m_indent = 0;
  bool m_animate = false;
  int m_marqueeStep = 1;
  int m_focusVisible = 1;
};
