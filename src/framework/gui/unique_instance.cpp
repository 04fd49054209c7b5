/*
 * Decides by an exclusive file lock whether this process is the first of its name, then either
 * listens for hand-overs or sends its command line and throws from the constructor.
 * CheckUniqueInstance turns that exception into false and keeps a successful guard in GGuard until
 * ReleaseUniqueInstance. Received bytes pass through the server's lambdas and a zero-delay timer
 * to GBringForward and then HandOver, so hand-overs need a running event loop. The save notice
 * shares the connect and send helpers but carries a fixed block without a frame.
 */
#include "framework/gui/unique_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/file_utils.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/gui/qt_text.h"

namespace orva {

namespace {

constexpr char kFrameMagic[] = "KVTH";
// Limits the text after the 8-byte header; a length of exactly 1048576 still passes.
constexpr std::uint32_t kMaxFrame = 1u << 20;
// The first instance takes its lock before it listens, so a later one keeps trying this long
// instead of giving up at the first refusal.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kNoticeTimeoutMs = 1000;

std::unique_ptr<TORVAUniqueAppInstance> GGuard;
// Empty until SetBringForward is called; a hand-over acted on before then is dropped.
std::function<bool()> GBringForward;

// A file-safe stem for an instance name: its ASCII letters and digits, then a hash of the
// whole name so that names differing only in other characters stay apart.
std::string FileStem(const std::string& name) {
  std::string stem;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Works on bytes, so a three-byte UTF-8 character becomes three underscores.
    stem += plain ? c : '_';
    if (stem.size() >= 40) break;
  }
  std::uint32_t hash = 2166136261u;
  // FNV-1a over the whole name, including what the 40-character cut above leaves out.
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", hash);
  return stem + "-" + hex;
}


// A text of 300 bytes gives the four marker bytes, then 2C 01 00 00, then the text. The shifts fix
// the byte order whatever the machine's own is.
std::string Frame(const std::string& text) {
  // The explicit 4 leaves out the array's terminating NUL.
  std::string frame(kFrameMagic, 4);
  const auto length = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) frame += static_cast<char>((length >> (8 * i)) & 0xFF);
  return frame + text;
}

// Connects to a listening socket of this user; nil when there is none within timeoutMs.
std::unique_ptr<QLocalSocket> ConnectToPeer(const std::string& path, int timeoutMs) {
  if (path.empty()) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(ToQ(path));
    // The deadline is looked at only after a failed try, so timeoutMs 0 still means one try of up
    // to 200 ms.
    if (socket->waitForConnected(200)) {
      if (ORVAUniqueAppInstance::PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
        return socket;
      }
      // A listener of another user ends the search at once; it is not retried.
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Writes everything without needing an event loop, since waitForBytesWritten drives the socket
// itself. timeoutMs bounds each wait for progress, not the whole transfer.
bool SendBytes(QLocalSocket& socket, const std::string& bytes, int timeoutMs) {
  if (socket.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    return false;
  }
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  }
  socket.disconnectFromServer();
  return true;
}

}  // namespace

struct TORVAUniqueAppInstance::TImpl {
  int LockFile = -1;
  std::unique_ptr<QLocalServer> Server;

  // The server goes before the lock. In the other order a new instance could take the lock and
  // create its socket file, which this server's close would then remove.
  ~TImpl() {
    if (Server) Server->close();
    Server.reset();
    if (LockFile >= 0) ::close(LockFile);
  }
};

TORVAUniqueAppInstance::TORVAUniqueAppInstance(std::string name, TCallback callback,
                                               const std::string& commandLine)
    : FName(std::move(name)), FCallback(std::move(callback)), FImpl(std::make_unique<TImpl>()) {
  const std::string folder = ORVAUniqueAppInstance::RuntimeFolder();
  if (folder.empty()) return;
  const std::string stem = folder + FileStem(FName);
  // O_CLOEXEC matters because an flock belongs to the open file: a child program that inherited
  // the descriptor would keep the lock after this process ended. O_NOFOLLOW refuses a symbolic
  // link in the file's place.
  FImpl->LockFile =
      ::open((stem + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FImpl->LockFile < 0) return;
  if (::flock(FImpl->LockFile, LOCK_EX | LOCK_NB) != 0) {
    ::close(FImpl->LockFile);
    // FImpl is destroyed when the constructor throws below; -1 keeps its destructor from closing
    // the descriptor a second time.
    FImpl->LockFile = -1;
    // Another instance runs: pass the command line on and give way.
    if (ORVAFileUtils::ParamCountOf(commandLine) == 0) base::ShowError(kMsgAlreadyRunning);
    if (auto socket = ConnectToPeer(stem + ".sock", kConnectTimeoutMs)) {
      // The result is not looked at: this process gives way whether or not the text arrived.
      SendBytes(*socket, Frame(commandLine), kConnectTimeoutMs);
    }
    throw EORVAAppException(kMsgAlreadyRunning);
  }
  // We hold the lock: a socket file left there belongs to an instance that has ended.
  const QString path = ToQ(stem + ".sock");
  // Listening on a path whose socket file still exists would fail.
  QLocalServer::removeServer(path);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // The lock stays held without a server, so later instances still give way, but Listening answers
  // false and their command lines reach nobody.
  if (!server->listen(path)) return;
  ::chmod((stem + ".sock").c_str(), 0600);
  QLocalServer* raw = server.get();
  QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw] {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = raw->nextPendingConnection()) {
      if (!ORVAUniqueAppInstance::PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // Shared with the readyRead lambda, because a frame may arrive in several pieces.
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, raw, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() < 8) return;
        if (!buffer->startsWith(kFrameMagic)) {
          socket->abort();
          return;
        }
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
          length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer->at(4 + i)))
                    << (8 * i);
        }
        if (length > kMaxFrame) {
          socket->abort();
          return;
        }
        // A 5-byte text is complete at 13 bytes. The limit checked above also keeps 8u + length
        // from wrapping around.
        if (static_cast<std::uint64_t>(buffer->size()) < 8u + length) return;
        const std::string commandLine(buffer->constData() + 8, length);
        buffer->clear();
        socket->disconnectFromServer();
        // Acted on from the event loop, so that the callback may pump events or open
        // dialogs while the socket goes away; the server (this guard) must still exist.
        QTimer::singleShot(0, raw, [this, commandLine] {
          if (!GBringForward || !GBringForward()) return;
          HandOver(commandLine);
        });
      });
    }
  });
  FImpl->Server = std::move(server);
}

TORVAUniqueAppInstance::~TORVAUniqueAppInstance() = default;

bool TORVAUniqueAppInstance::Listening() const {
  return FImpl->Server && FImpl->Server->isListening();
}

// FEnabled is the re-entry lock: a callback that pumps events can bring a second hand-over here,
// which then returns at once.
void TORVAUniqueAppInstance::HandOver(const std::string& commandLine) {
  if (!FEnabled || commandLine.empty() || !FCallback) return;
  FEnabled = false;
  // Sets the flag again on leaving the scope, also when the callback throws.
  struct TReenable {
    bool& Flag;
    ~TReenable() { Flag = true; }
  } reenable{FEnabled};
  FCallback(commandLine);
}

namespace ORVAUniqueAppInstance {

// The new guard is complete before it replaces GGuard. Asking again for a name this process
// already holds also gives false, because flock treats the second open of the file as another
// holder.
bool CheckUniqueInstance(const std::string& name, TORVAUniqueAppInstance::TCallback callback,
                         const std::string& commandLine) {
  try {
    auto guard = std::make_unique<TORVAUniqueAppInstance>(name, std::move(callback), commandLine);
    GGuard = std::move(guard);
    return true;
  } catch (...) {
    // Whatever the failed guard built is gone with it; a guard held already stays.
    return false;
  }
}

// Closes the socket and frees the lock, after which another process can become the first instance.
void ReleaseUniqueInstance() {
  GGuard.reset();
}

TORVAUniqueAppInstance* Instance() {
  return GGuard.get();
}

void SetBringForward(std::function<bool()> bringForward) {
  GBringForward = std::move(bringForward);
}

std::string RuntimeFolder() { return base::GetWinTempDir(); }

// Must build the same path as the constructor, or callers would look for a socket nobody listens
// on.
std::string InstanceSocketPath(const std::string& name) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + FileStem(name) + ".sock";
}

std::string SaveNotificationSocketPath(std::int64_t window) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "gbc-" + std::to_string(window) + ".sock";
}

std::string SaveNotificationBlock(const std::string& fileName) {
  std::string block(512, '\0');
  std::string text;
  try {
    text = base::Utf8ToGbk(fileName);
  } catch (...) {
    text = fileName;
  }
  // Cutting at 511 leaves at least the last of the 512 bytes as the ending NUL.
  if (text.size() > 511) text.resize(511);
  block.replace(0, text.size(), text);
  return block;
}

bool SendSaveNotification(std::int64_t window, const std::string& fileName) {
  // Timeout 0 makes a single try, so a save is not held up for a caller that no longer listens.
  auto socket = ConnectToPeer(SaveNotificationSocketPath(window), 0);
  return socket && SendBytes(*socket, SaveNotificationBlock(fileName), kNoticeTimeoutMs);
}

// The arguments /a/x y, an empty one and b become "/a/x y" "" b.
std::string BuildCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    std::string text;
    bool quote = arg.empty();
    for (char c : arg) {
      if (c == '"') continue;
      // Without the cast, UTF-8 bytes above 127 could be negative and count as blanks.
      if (static_cast<unsigned char>(c) <= 32) quote = true;
      text += c;
    }
    if (!line.empty()) line += ' ';
    line += quote ? "\"" + text + "\"" : text;
  }
  return line;
}

// Asks the kernel for the peer's user id, so nothing the peer sends can influence the answer. A
// bad descriptor or a failed query counts as a different user.
bool PeerIsSameUser(int socketDescriptor) {
  if (socketDescriptor < 0) return false;
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == ::geteuid();
}

}  // namespace ORVAUniqueAppInstance

}  // namespace orva
