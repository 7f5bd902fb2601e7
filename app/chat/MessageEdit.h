// CMessageEdit: the rich-text control in which a conversation is shown (the
// read-only transcript) and typed (the input box). A window of the window
// layer that hosts a QTextEdit. What an item shows is decided by
// TranscriptWriter (record to runs); this control applies the runs in one
// edit, keeps the item and link lists in step and hosts the objects.
//
// Model: one position per character, per paragraph mark and per embedded
// object, so the item list (which range belongs to which stored record) and
// the link list (which range triggers which command) are plain integer
// ranges. Embedded controls (emoticon pictures, attachment tiles) and static
// bitmaps are Qt text objects that carry a user value: the emoticon index
// (0 .. 0xFFFE), 0xFFFF for a bitmap, 0x10000 for a tile. They draw through
// the control's IControlView and report changes through the control's site.
//
// Notifications to the parent window (sent synchronously):
// - WM_NOTIFY with an ENLINK (code EN_LINK) when a link is pressed with the
//   left button; chrg holds the link run's range;
// - WM_USER+107 (0, record ID) on a double click over an item.
//
// Threads: UI thread only. The animation moves in the 10 ms steps of one
// clock that every picture of every control keeps to, on a window timer
// that runs only while an animated picture is on screen (StartAnimation
// allows it) and wakes only when a frame on screen is due to change: it
// then brings the pictures to the clock's step.
#pragma once

#include <QTextCharFormat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/TranscriptFormat.h"
#include "app/chat/TranscriptRanges.h"
#include "app/chat/TranscriptWriter.h"
#include "app/store/Records.h"
#include "app/ui/Controls.h"

class IPictureObject;
class IAttachmentObject;
class IUnknown;
class QTextCursor;
class QTextDocument;
class QTextEdit;
class TranscriptTextEdit;
struct EmbeddedObject;

// User values of embedded objects.
constexpr uint32_t kObjectBitmap = 0xFFFF;
constexpr uint32_t kObjectAttachment = 0x10000;

// The link notification.
constexpr UINT EN_LINK = 0x070B;
struct CHARRANGE {
  int32_t cpMin;
  int32_t cpMax;
};
struct ENLINK {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
};

// Window messages of the transcript and the picker.
constexpr UINT WM_EMOTICON_PICKED = WM_USER + 103;  // wParam: emoticon index
constexpr UINT WM_QUOTE_RECORD = WM_USER + 107;     // lParam: record ID

// Rich-edit text formats for GetText.
constexpr int SF_TEXT = 1;

// The child ids the message view gives its two controls.
constexpr UINT IDC_INPUT_EDIT = 2001;
constexpr UINT IDC_TRANSCRIPT_EDIT = 2002;

class CMessageEdit : public CControlWnd {
  Q_OBJECT

 public:
  explicit CMessageEdit(QWidget* qtParent = nullptr);
  ~CMessageEdit() override;

  // The palette. The two text colours may be set by an owner (the slide-in
  // notice sets both); the others are fixed.
  COLORREF m_crNotice;
  COLORREF m_crOwnText;
  COLORREF m_crOtherText;
  COLORREF m_crLink;
  COLORREF m_crOwnName;
  COLORREF m_crOtherName;

  // Options.
  void SetDefaultCharFormat(const QTextCharFormat& format);
  void EnableLinkNotify(int on);
  void SetOptions(int showHeader, int showReply);
  void SetHeaderEffects(DWORD effects) { m_dwHeaderEffects = effects; }
  void StartAnimation();
  void StopAnimation();
  // The input box's limit in positions (0: none): typing, input methods and
  // paste never go beyond it.
  void SetLimitText(int limit) { m_limit = limit; }
  int GetLimitText() const { return m_limit; }
  // Drops what the box holds beyond its limit (a text put in whole, as a
  // kept draft, says nothing); true when it dropped anything.
  bool CutToLimit();

  // Rendering (appends at the end, keeps the user's selection, scrolls).
  void AddItem(const ChatMessageRecord& record);
  void AddMediaItem(const ViewMessageRecord& record);
  void ReplaceItem(const ChatMessageRecord& record);
  void UpdateMediaItem(const ViewMessageRecord& record);
  void AppendText(const char* text, COLORREF colour, int withEmoticons, DWORD effects, int indent);
  void AddHistoryLink();
  void AddSeparator();
  void Clear();

  // Reading the input box: with SF_TEXT the text with emoticons as their
  // codes, tiles dropped, "\r\n" between lines (GBK).
  void GetText(std::string& out, int format = SF_TEXT) const;
  // Text of a range as GetText gives it (copying, a link's address); the
  // break opportunities the transcript gave long runs are not part of it.
  std::string TextOfRange(int start, int end) const;
  int HasObject(DWORD userValue) const;

  // Embedding at the selection.
  void InsertEmoticonObject(IPictureObject* picture, int index);
  void InsertAttachmentObject(IAttachmentObject* tile);
  void InsertBitmapFile(const char* skinPath, DWORD userValue);
  // A new finished tile for a stored file, kept by the transfers for its
  // record; or null.
  IAttachmentObject* CreateAttachmentTile(const ViewMessageRecord& record);
  // The attachment tile in the box (borrowed), or null.
  IAttachmentObject* FindInputTile() const;
  // A new tile inserted into the box (borrowed; the box holds it), or null
  // after the message box.
  IAttachmentObject* NewInputTile();
  // A new tile held by nobody else (the caller's reference), or null after
  // the message box.
  IAttachmentObject* NewDetachedTile();

  // Links.
  int FindLink(int start, int end, int& recordId, int& command) const;
  void DisableItemLink(int recordId);
  int FindLinkRange(int recordId, int command, int& start, int& end) const;

  // Brings the live pictures to the step of the pictures' clock now (what
  // the timer does). Returns the steps until a frame on screen changes
  // next, 0 when no animated picture is on screen.
  uint32_t TickEmoticons();
  void ScrollToEnd();

  // The selection and text as positions.
  void GetSel(int& start, int& end) const;
  void SetSel(int start, int end);
  int GetTextLength() const;
  // Inserts GBK text at the selection, with emoticon codes as pictures when
  // withEmoticons is set (the input box's quote and quick reply use it).
  void ReplaceSel(const char* text, int withEmoticons);
  // The edit commands of the context menu (ids of TranscriptFormat.h).
  void DoEditCommand(UINT id);

  // The model, for tests and the message view.
  const std::vector<TranscriptItem>& Items() const { return m_items; }
  const std::vector<TranscriptLink>& Links() const { return m_links; }
  QTextEdit* Editor() const;
  QTextDocument* Document() const;
  // The user value of the object at a position, or -1 when none is there.
  int64_t ObjectAt(int position) const;
  // Embedded objects the control still holds (live or kept for undo).
  size_t HeldObjectCount() const { return m_objects.size(); }
  // Presses the link at a position as a left click would: the link run's
  // range goes to the parent with EN_LINK. False when no link is there.
  bool ClickLinkAt(int position);
  // A double click at a position (WM_USER+107 when it is inside an item).
  void DoubleClickAt(int position);
  // The enabled items of the context menu as it would open now; false for
  // the read-only transcript, which has no menu.
  bool ContextMenuStates(EditMenuState* out) const;

 protected:
  QWidget* MakeInner(DWORD style) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  friend class TranscriptTextEdit;
  friend class TranscriptObjectHandler;
  friend struct EmbeddedObject;

  struct SavedSelection {
    bool atEnd = false;
    int anchor = 0;
    int position = 0;
  };
  SavedSelection SaveSelection() const;
  void RestoreSelection(const SavedSelection& s);

  QTextCursor EndCursor() const;
  // The writer of this control's items: its palette, options and the
  // user's settings of the moment.
  TranscriptWriter Writer() const;
  // Inserts the runs at the caret in one edit; tile is the item's tile.
  // inputFormat, when given, is the look of every text run (the input box).
  void ApplyRuns(QTextCursor& c, const TranscriptRuns& runs, IAttachmentObject* tile = nullptr,
                 const QTextCharFormat* inputFormat = nullptr);
  static TileState StateOf(IAttachmentObject* tile);
  TranscriptRuns MediaRuns(const ViewMessageRecord& record, IAttachmentObject* tile, bool rerender) const;
  void InsertObject(QTextCursor& c, IUnknown* control, uint32_t userValue, const QImage& bitmap);
  void InsertBitmap(QTextCursor& c, const char* skinPath, uint32_t userValue);
  IAttachmentObject* FindTile(const ViewMessageRecord& record) const;
  void ReplaceWith(int recordId, const std::function<void(QTextCursor&)>& write);
  void TrimHistory();
  void Unlink(int start, int end);
  void CollectDeadObjects();
  void ReleaseAllObjects();
  QTextCharFormat PlainFormat(COLORREF colour, DWORD effects) const;
  bool IsReadOnly() const;

  void ObjectChanged(EmbeddedObject* object);
  void ObjectResized(EmbeddedObject* object);
  void LinkPressed(int start, int end);
  // After a paste of `pasted` positions ending at pastedEnd: what passes the
  // limit is cut from the pasted text's end, and the user is told.
  void EnforceLimitAfterPaste(int pastedEnd, int pasted);
  // The animation: a picture is drawn (brought to the clock; the timer
  // starts when it is an animated one and the owner allows it); the timer
  // stops (hidden, or no animated picture left on screen).
  void PictureDrawn(EmbeddedObject* object);
  void RestAnimation();
  bool OnScreen(const EmbeddedObject& o) const;
  // Arms the timer for the clock's step at which the next frame on screen
  // is due.
  void ArmAnimation(uint64_t step);
  // Brings the live pictures to a step of the clock; what TickEmoticons
  // returns.
  uint32_t StepPictures(uint64_t step);

  std::vector<TranscriptLink> m_links;
  std::vector<TranscriptItem> m_items;
  DWORD m_dwHeaderEffects = 0;
  int m_bShowHeader = 0;
  int m_bShowReply = 0;
  bool m_linkNotify = false;
  bool m_applying = false;
  bool m_animationOn = false;  // the owner allows the animation
  bool m_animating = false;    // the timer runs
  uint64_t m_armedStep = 0;    // the clock's step at which the timer wakes
  int m_limit = 0;
  QTextCharFormat m_default;
  std::map<int, std::unique_ptr<EmbeddedObject>> m_objects;
  int m_nextObjectId = 1;
  bool m_objectsDirty = false;
  std::vector<EmbeddedObject*> m_live;
  TranscriptTextEdit* m_edit = nullptr;
};
