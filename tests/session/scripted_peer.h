#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kolibrant::testing {

// What the peer does with one request, once it has read all of it.
enum class PeerStep {
  answer,         // 200 with a short body; the connection stays open for the next request
  close,          // closes the connection without a word
  reset,          // resets the connection without a word
  closeMidReply,  // sends the head and the first bytes of a longer declared body, then closes
  joined,         // a session's join reply with control, as a host that admits gives it
  cutHead,        // sends the first lines of a head, then closes
  garbledHead,    // answers with a head that is not HTTP
  wrongType,      // 200 with a web page where the caller wants its own format
};

// A TLS peer on 127.0.0.1 with the test certificate that treats the requests it reads as
// the test's script says, in the order they arrive (once the script has run out, it
// answers). Unlike a real server it cuts connections at the points a test picks. Its
// io thread is its own, so the process's network runtime stays the client's.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<PeerStep> script = {});
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  [[nodiscard]] std::string address() const;
  // "METHOD path" of every request read whole, in arrival order.
  [[nodiscard]] std::vector<std::string> requests() const;
  // Connections that got as far as their TLS handshake.
  [[nodiscard]] int connections() const;
  // Resets every open connection and returns once they are gone. Between two requests,
  // this drops a kept-alive connection while it is idle.
  void resetConnections();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kolibrant::testing
