#include "app/web/listener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "host/error.h"

namespace app::web {

namespace {

using Steady = std::chrono::steady_clock;

// Each piece of an answer is written in at most this long: a client that reads
// nothing does not keep a worker either.
constexpr auto kWriteTime = std::chrono::seconds(10);

// Workers beyond the connections held, which make room for a newcomer or close it.
constexpr std::size_t kSpareWorkers = 8;

// The connection this worker serves: a route's handler runs on its worker.
thread_local socket_t served = INVALID_SOCKET;

// The numeric address and port of the client (`peer`) or of this end of `sock`.
void endpoint(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* a = reinterpret_cast<sockaddr*>(&address);
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "0";
  if ((peer ? ::getpeername(sock, a, &length) : ::getsockname(sock, a, &length)) != 0 ||
      ::getnameinfo(a, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    host[0] = '\0';
  ip = host;
  port = std::atoi(service);
}

// Waits until `sock` is ready for `events`, or false once `until` has passed.
bool ready(socket_t sock, short events, Steady::time_point until) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now()).count();
    if (left <= 0) return false;
    pollfd wanted{sock, events, 0};
    int n = ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

// One connection, plain or TLS, over a socket that never blocks: every wait is a poll
// bounded by the request's deadline (reading) or kWriteTime (writing).
class Listener::Connection final : public httplib::Stream {
 public:
  Connection(Listener& listener, socket_t sock, SSL* tls) : listener_(listener), sock_(sock), tls_(tls) {}

  // A request is awaited: its time and its header's size count from here.
  void await() {
    deadline_ = Steady::now() + listener_.limits_.requestTime;
    headerBytes_ = 0, inHeader_ = true, lineEmpty_ = false;
    listener_.awaiting(sock_);
  }

  bool handshake() {
    for (;;) {
      int done = SSL_accept(tls_);
      if (done == 1) return true;
      if (!retry(done, deadline_)) return false;
    }
  }

  bool is_readable() const override { return begin_ < end_ || ready(sock_, POLLIN, deadline_); }
  bool is_writable() const override { return ready(sock_, POLLOUT, Steady::now() + kWriteTime); }

  // A connection whose request was cut (late, too large) reads nothing more: the rest
  // of that request would be read as the next one.
  ssize_t read(char* ptr, size_t size) override {
    if (cut_) return -1;
    if (begin_ == end_) {
      ssize_t got = fill();
      cut_ = got <= 0;
      if (got <= 0) return got;
    }
    std::size_t n = std::min(size, end_ - begin_);
    // The header ends at its first empty line.
    for (std::size_t i = 0; inHeader_ && i < n; ++i) {
      char c = buffer_[begin_ + i];
      if ((cut_ = ++headerBytes_ > listener_.limits_.headerBytes)) return -1;
      if (c == '\n' && lineEmpty_) inHeader_ = false;
      else if (c != '\r') lineEmpty_ = c == '\n';
    }
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0) return 0;
    auto until = Steady::now() + kWriteTime;
    for (;;) {
      if (tls_) {
        int n = SSL_write(tls_, ptr, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (n > 0) return n;
        if (!retry(n, until)) return -1;
      } else {
        ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !ready(sock_, POLLOUT, until)) return -1;
      }
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { endpoint(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { endpoint(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // Reads what has come into the buffer, waiting until the deadline; 0 at the end.
  ssize_t fill() {
    begin_ = end_ = 0;
    for (;;) {
      if (tls_) {
        int n = SSL_read(tls_, buffer_, sizeof buffer_);
        if (n > 0) return static_cast<ssize_t>(end_ = std::size_t(n));
        if (SSL_get_error(tls_, n) == SSL_ERROR_ZERO_RETURN) return 0;
        if (!retry(n, deadline_)) return -1;
      } else {
        ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
        if (n >= 0) return static_cast<ssize_t>(end_ = std::size_t(n));
        if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !ready(sock_, POLLIN, deadline_)) return -1;
      }
    }
  }

  // Whether a TLS call that returned `result` may be made again, once the socket is
  // ready for what it waits for.
  bool retry(int result, Steady::time_point until) const {
    switch (SSL_get_error(tls_, result)) {
      case SSL_ERROR_WANT_READ: return ready(sock_, POLLIN, until);
      case SSL_ERROR_WANT_WRITE: return ready(sock_, POLLOUT, until);
      default: ERR_clear_error(); return false;
    }
  }

  Listener& listener_;
  const socket_t sock_;
  SSL* const tls_;
  Steady::time_point deadline_;
  std::size_t headerBytes_ = 0;
  bool inHeader_ = true, lineEmpty_ = false, cut_ = false;
  char buffer_[4096];
  std::size_t begin_ = 0, end_ = 0;
};

Listener::Listener(Limits limits, const std::string& tlsCert, const std::string& tlsKey)
    : limits_(limits), tls_(nullptr, SSL_CTX_free) {
  new_task_queue = [workers = limits_.total + kSpareWorkers] { return new httplib::ThreadPool(workers); };
  // The port is this process's alone: the library would share it with any other program
  // that asks (SO_REUSEPORT), and the system would hand a person's requests to either,
  // perhaps another dossier's. A port left waiting by a server just stopped is taken.
  set_socket_options([](socket_t sock) {
    int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  if (tlsCert.empty() && tlsKey.empty()) return;
  auto refuse = [](const std::string& why) {
    ERR_clear_error();
    return host::HostError(why);
  };
  if (tlsCert.empty() || tlsKey.empty()) throw refuse("--tls-cert et --tls-key se donnent ensemble");
  tls_.reset(SSL_CTX_new(TLS_server_method()));
  if (!tls_ || SSL_CTX_set_min_proto_version(tls_.get(), TLS1_2_VERSION) != 1) throw refuse("TLS indisponible");
  if (SSL_CTX_use_certificate_chain_file(tls_.get(), tlsCert.c_str()) != 1)
    throw refuse("certificat TLS illisible : « " + tlsCert + " »");
  if (SSL_CTX_use_PrivateKey_file(tls_.get(), tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(tls_.get()) != 1)
    throw refuse("clé TLS illisible ou d'un autre certificat : « " + tlsKey + " »");
  // TLS writes to the socket by itself: a client gone mid-answer must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
}

Listener::~Listener() = default;

bool Listener::process_and_close_socket(socket_t sock) {
  std::string address;
  int port = 0;
  endpoint(sock, true, address, port);
  if (admit(sock, address)) {
    served = sock;
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    // An answer goes in several writes (head, then body): held back until the client
    // acknowledges the first, which it delays, each would wait some 40 ms.
    int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::unique_ptr<SSL, decltype(&SSL_free)> tls(tls_ ? SSL_new(tls_.get()) : nullptr, SSL_free);
    Connection connection(*this, sock, tls.get());
    connection.await();
    if (!tls_ || (tls && SSL_set_fd(tls.get(), sock) == 1 && connection.handshake())) {
      for (std::size_t n = 1; n <= keep_alive_max_count_; ++n) {
        bool closed = false;
        bool last = n == keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
        if (!process_request(connection, last, closed, nullptr) || closed) break;
        connection.await();
      }
      if (tls) SSL_shutdown(tls.get());
      ERR_clear_error();  // the worker's next connection starts with none
    }
    leave(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

bool Listener::admit(socket_t sock, const std::string& address) {
  std::lock_guard lock(mutex_);
  if (closing_) return false;
  auto ofAddress = [&address](const std::pair<const socket_t, Open>& open) { return open.second.address == address; };
  bool full = std::size_t(std::count_if(open_.begin(), open_.end(), ofAddress)) >= limits_.perAddress;
  if (full || open_.size() >= limits_.total) {
    auto oldest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (it->second.waiting && (!full || ofAddress(*it)) && (oldest == open_.end() || it->second.since < oldest->second.since))
        oldest = it;
    if (oldest == open_.end()) return false;
    // Its worker finds the socket shut and lets it go; the socket stays open (so its
    // number is not given to another) until then.
    ::shutdown(oldest->first, SHUT_RDWR);
    open_.erase(oldest);
  }
  open_[sock] = {address, Steady::now(), true};
  return true;
}

void Listener::awaiting(socket_t sock) {
  std::lock_guard lock(mutex_);
  if (auto it = open_.find(sock); it != open_.end()) it->second.since = Steady::now(), it->second.waiting = true;
}

void Listener::handling(socket_t sock) {
  std::lock_guard lock(mutex_);
  if (auto it = open_.find(sock); it != open_.end()) it->second.waiting = false;
}

httplib::Server::Handler Listener::busy(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    handling(served);
    handler(req, res);
  };
}

Listener& Listener::Get(const std::string& pattern, Handler handler) {
  httplib::Server::Get(pattern, busy(std::move(handler)));
  return *this;
}

Listener& Listener::Post(const std::string& pattern, Handler handler) {
  httplib::Server::Post(pattern, busy(std::move(handler)));
  return *this;
}

Listener& Listener::Delete(const std::string& pattern, Handler handler) {
  httplib::Server::Delete(pattern, busy(std::move(handler)));
  return *this;
}

void Listener::leave(socket_t sock) {
  std::lock_guard lock(mutex_);
  open_.erase(sock);
}

void Listener::closeAll() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (const auto& [sock, open] : open_) ::shutdown(sock, SHUT_RDWR);
}

}  // namespace app::web
