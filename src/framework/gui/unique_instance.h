#pragma once

// One running instance per user and instance name, and the save notice to a caller.
//
// The first instance holds an exclusive lock on "<name>.lock" and listens on the local
// socket "<name>.sock", both in the per-user runtime folder (RuntimeFolder: mode 0700,
// owned by the user; the socket file gets mode 0600). A later instance finds the lock
// taken, connects, checks that the listening peer runs as the same user (SO_PEERCRED),
// sends its whole command line and ends. The first instance checks its peer the same way
// before it reads anything, brings its main form forward and hands the command line to the
// callback. Nothing is broadcast: only the same user's processes can connect.
//
// Hand-over frame: "KVTH", the text's byte length (uint32, little-endian), the UTF-8
// command line. Frames above 1 MiB are refused.
//
// Save notice: a program that starts this one with "--gbc=<n>" and wants to hear of every
// successful save listens on SaveNotificationSocketPath(n) in the same runtime folder.
// After each save a 512-byte block is sent to it: the saved path in 8-bit (GBK) text from
// byte 0, ended by a NUL byte; every other byte is zero. A path longer than 511 bytes is cut.
// A peer of another user, or no listener at all, gets nothing.
//
// A command line travels as text, each argument that holds a blank in double quotes; an
// argument that itself holds a double quote cannot be told apart from its quoting and
// loses its quotes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

inline constexpr char kMsgAlreadyRunning[] = "当前应用程序已经运行";

class TORVAUniqueAppInstance {
 public:
  using TCallback = std::function<void(const std::string& commandLine)>;

  // Becomes the first instance, or hands commandLine to the running one and raises
  // EORVAAppException(kMsgAlreadyRunning) (after the error box when commandLine has no
  // parameter). Without a safe runtime folder the process runs alone, unguarded.
  TORVAUniqueAppInstance(std::string name, TCallback callback, const std::string& commandLine);
  ~TORVAUniqueAppInstance();
  TORVAUniqueAppInstance(const TORVAUniqueAppInstance&) = delete;
  TORVAUniqueAppInstance& operator=(const TORVAUniqueAppInstance&) = delete;

  // Runs the callback with commandLine when idle and the text is not empty; a hand-over
  // that arrives while the callback runs is dropped.
  void HandOver(const std::string& commandLine);
  bool Enabled() const { return FEnabled; }
  const std::string& Name() const { return FName; }
  // Whether this instance listens for hand-overs.
  bool Listening() const;

 private:
  struct TImpl;
  std::string FName;
  TCallback FCallback;
  bool FEnabled = true;
  std::unique_ptr<TImpl> FImpl;
};

namespace ORVAUniqueAppInstance {

// True when this process is the first instance (the guard is kept); false when another one
// runs and has been handed commandLine.
bool CheckUniqueInstance(const std::string& name, TORVAUniqueAppInstance::TCallback callback,
                         const std::string& commandLine);
void ReleaseUniqueInstance();
TORVAUniqueAppInstance* Instance();

// Shows, restores and raises the main form at the end of a hand-over; answers false when
// there is no main form yet, and the hand-over is then dropped.
void SetBringForward(std::function<bool()> bringForward);

// The per-user private runtime folder (base::GetWinTempDir).
std::string RuntimeFolder();
// The socket a guard of that name listens on ("" without a runtime folder).
std::string InstanceSocketPath(const std::string& name);
// The socket a caller registered with "--gbc=<window>" listens on.
std::string SaveNotificationSocketPath(std::int64_t window);
// The 512-byte notice block for a saved file.
std::string SaveNotificationBlock(const std::string& fileName);
// Sends the notice; false when nobody of this user listens or the send fails.
bool SendSaveNotification(std::int64_t window, const std::string& fileName);

// A command line from the program's arguments (program path first).
std::string BuildCommandLine(const std::vector<std::string>& args);
// Whether the process at the other end of a connected local socket runs as this user.
bool PeerIsSameUser(int socketDescriptor);

}  // namespace ORVAUniqueAppInstance

}  // namespace orva
