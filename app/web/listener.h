// The server's connections, held against clients that would keep them.
//
// The HTTP library gives each connection one worker of a fixed pool for as long as it
// lasts, and waits for each byte afresh: a few clients sending a header line now and
// then would hold every worker, and every other client would go unanswered. So:
//   - a request (with the TLS handshake of a new connection) is read in at most
//     Limits::requestTime from when it is awaited, whatever the pace of its bytes,
//     and its header in at most Limits::headerBytes;
//   - an address holds at most Limits::perAddress connections and the server
//     Limits::total, and the pool has workers to spare beyond them: a connection over
//     a bound takes the place of the one of that address (of any, over the total)
//     that has waited longest for its request, header or body, which a slow client's
//     always is, and is closed only when every other is busy answering. A connection
//     is busy from when a route's handler takes its request, read whole, until the
//     next request is awaited: one whose body trickles in is not;
//   - connections not yet taken wait in the system's longest queue, not the library's
//     five places: a burst of them would have others' connections sent again seconds later;
//   - stopping ends every connection at once rather than waiting out their time.
// A person's client sends its request in one go and is never the one that waited
// longest, even from the address of the slow clients (this machine, behind a proxy).
#pragma once

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace app::web {

// An office reaches the server from one address (its router, or the proxy): twenty
// people with a tab or two each must fit in one address's share without the server
// letting their idle connections go between gestures.
struct Limits {
  std::chrono::milliseconds requestTime = std::chrono::seconds(10);
  std::size_t headerBytes = 32 * 1024;
  std::size_t perAddress = 48;
  std::size_t total = 128;
};

class Listener : public httplib::Server {
 public:
  // Serves plain HTTP, or TLS with the certificate chain and private key of these PEM
  // files when both are given. Throws HostError, naming the file, for a pair that
  // cannot be read or does not match.
  Listener(Limits limits, const std::string& tlsCert = {}, const std::string& tlsKey = {});
  ~Listener() override;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The library's routes, each handler counting its connection as busy while it runs.
  // The other verbs are not offered: a handler given through the library's own would
  // run on a connection counted as waiting, which a newcomer may take.
  Listener& Get(const std::string& pattern, Handler handler);
  Listener& Post(const std::string& pattern, Handler handler);
  Listener& Delete(const std::string& pattern, Handler handler);
  Listener& Put(const std::string& pattern, Handler handler) = delete;
  Listener& Patch(const std::string& pattern, Handler handler) = delete;
  Listener& Options(const std::string& pattern, Handler handler) = delete;

  bool tls() const { return tls_ != nullptr; }
  // Lengthens the queue of connections not yet taken. Once bound.
  void lengthenQueue() { ::listen(svr_sock_, SOMAXCONN); }
  // Ends every connection open, and refuses any that comes after. After stop().
  void closeAll();

 private:
  class Connection;
  struct Open {
    std::string address;
    std::chrono::steady_clock::time_point since;  // when its request was awaited
    bool waiting;                                 // for its request, until a handler takes it
  };

  bool process_and_close_socket(socket_t sock) override;
  // Counts the connection in, making room as said above; false when it is refused.
  bool admit(socket_t sock, const std::string& address);
  void awaiting(socket_t sock);  // a request is awaited on it
  void handling(socket_t sock);  // a handler takes its request, read whole
  // `handler`, counting its connection as busy while it runs.
  Handler busy(Handler handler);
  void leave(socket_t sock);

  const Limits limits_;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls_;
  std::mutex mutex_;
  std::map<socket_t, Open> open_;
  bool closing_ = false;
};

}  // namespace app::web
