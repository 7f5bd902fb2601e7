// One running program per user. The first start listens on a local socket
// in the user's private runtime folder; a later start with a command line
// hands it over as one frame {u32 12, u32 length, the bytes without NUL}
// and ends; a later start without one runs as a second program (and does
// not listen). A socket left behind by a program that died is replaced.
//
// Nobody else can take the name: the socket lives in $XDG_RUNTIME_DIR when
// that is a folder of this user that nobody else may enter, else in a
// folder of its own under the temporary folder ("zavi-run-<uid>", made with
// mode 0700 and used only while it is this user's and closed to others).
// Before a command line goes out, the socket file and the process listening
// on it must both belong to this user; a name that belongs to someone else
// is neither written to nor removed, and the program starts as a program of
// its own (without listening).
//
// Whether a program listens is not told by its answer: a program whose UI
// thread is busy takes no connection for a while. The listening program
// holds an exclusive lock on a file beside the socket ("<socket>.lock") for
// its whole life, which the system lets go only when the process ends. A
// later start that finds the lock held never removes the socket: with a
// command line it waits up to kHandOverWaitMs for the program to take it,
// and when it cannot hand it over it tells the user so (TellBusy) and ends;
// without one it runs as a second program. A socket whose lock is free was
// left by a program that ended, and is replaced. An empty frame asks the listening program
// to bring its main window forward (a second program was refused an
// account that the listening one has logged in). The listening side serves only this user's
// processes, a few connections at a time, one frame each, and drops a
// connection that sends something else or stays silent.
//
// A flood of later starts (a script, a page that opens the "murmora:" link
// again and again) opens no flood of windows: the command lines handed over
// are passed on at most kHandOverBurst at once and then one every
// kHandOverSpacingMs of the program clock; those beyond are dropped. A user
// who starts the program by hand never comes near the bound.
//
// The socket is a plain local (AF_UNIX) stream socket served from the UI
// thread's event loop through socket notifiers: nothing here needs the
// toolkit's network module, which the program then does not load.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/session/ShellLogic.h"

class QSocketNotifier;
class QTimer;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // kBusy: another program of this user runs (it holds the lock) but did
  // not take the command line in time; this start tells the user and ends.
  enum Result { kFirst, kForwarded, kSecond, kBusy };
  // Connections served at once; more are closed as they come.
  static constexpr int kMaxConnections = 8;
  // A connection that has not sent its frame by then is closed.
  static constexpr int kConnectionTimeoutMs = 5000;
  // Command lines passed on at once, and the spacing of those after them.
  static constexpr int kHandOverBurst = 5;
  static constexpr uint32_t kHandOverSpacingMs = 2000;
  // How long a later start waits for a running program to take its
  // command line (to accept the connection and the frame).
  static constexpr int kHandOverWaitMs = 5000;
  // What a later start says when the running program did not take it.
  static constexpr const char* kBusyText = "Zavi已经在运行，但暂时没有响应，请稍后再试。";

  // path: the socket's full path; empty when there is no private folder
  // (then nothing is handed over and nothing listens).
  // handOverWaitMs: see kHandOverWaitMs (0: only what is taken at once).
  explicit SingleInstance(QString path = DefaultPath(), int handOverWaitMs = kHandOverWaitMs);
  ~SingleInstance() override;

  // "<private runtime folder>/zavi-instance", or empty.
  static QString DefaultPath();
  // The user's private runtime folder: xdgRuntimeDir when it is a folder
  // (not a link) owned by this user with no access for others; else
  // "<tempFolder>/zavi-run-<uid>", created with mode 0700 when missing and
  // used only when it is this user's folder (its mode is narrowed to 0700
  // when it was wider). Empty when neither can be had.
  static std::string PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& tempFolder);

  Result Start(const std::string& commandLine);
  // Tells the user that the running program did not take the command line
  // (a box with kBusyText).
  static void TellBusy();
  // The lock file of the socket at path.
  static QString LockPath(const QString& path) { return path + QStringLiteral(".lock"); }
  // Asks the program listening here to come forward (an empty frame), when
  // it is the process holderPid (an account's holder); false when nobody
  // listens or another process does.
  bool BringForward(int holderPid);
  // Forwarded texts arrive here, on the UI thread, in order.
  void SetReceiver(std::function<void(const std::string&)> receiver) { receiver_ = std::move(receiver); }
  bool Listening() const;
  size_t OpenConnections() const { return connections_.size(); }

 private:
  struct Connection;
  void OnNewConnection();
  void OnReadable(int fd);
  void Drop(int fd);
  // Whether a command line that arrived now may be passed on.
  bool TakeHandOver();
  enum class Lock { kTaken, kHeld, kUnavailable };
  // Takes the lock beside the socket when no other process holds it.
  Lock TakeLock();
  void ReleaseLock();
  // Binds and listens at the name (a socket left there goes first).
  bool Listen(bool replace);
  // Hands the command line to the program listening at the name, waiting
  // up to waitMs for it to take the connection: kForwarded; kFirst when
  // another user's process listens; kBusy otherwise (errno says why).
  Result HandOver(const std::string& commandLine, int waitMs);

  QString path_;
  int handOverWaitMs_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> listener_;
  std::map<int, std::unique_ptr<Connection>> connections_;
  std::function<void(const std::string&)> receiver_;
  // The hand-overs' budget: credit in milliseconds of spacing, earned with
  // the program clock up to a full burst.
  uint64_t credit_ = uint64_t(kHandOverBurst) * kHandOverSpacingMs;
  uint64_t creditAt_ = 0;
};
