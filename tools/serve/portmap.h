// How clients find the VXI-11 core channel: through the portmapper on port
// 111. With rpcbind running the port is registered with it (and unregistered
// at the end); with none, the server answers GETPORT itself on 111, over TCP
// and UDP, broadcasts included, for its own program only.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tool::serve {

class Portmap {
  public:
    // Binds port 111 now, while the server may still be root, unless rpcbind
    // runs (start() registers with it then); logs what it did. Lacking the
    // right to bind 111 is one log line, not an error: the core channel is
    // then reached by its port alone.
    Portmap(const std::string &host, int core_port);
    ~Portmap();
    Portmap(const Portmap &) = delete;
    Portmap &operator=(const Portmap &) = delete;

    void start();
    void stop();
    // Port 111 of the host answers for the core channel.
    bool answering() const { return use_rpcbind_ || tcp_ >= 0; }

  private:
    struct Udp {
        int fd;       // where requests arrive
        int reply_fd; // where replies leave (a broadcast address cannot send)
    };
    void bind_own(const std::string &host);
    void serve();
    // Closes the TCP and UDP sockets (a broadcast one's reply socket last).
    void close_sockets();
    void answer_tcp(int fd);
    std::vector<char> answer(const char *data, std::size_t size);

    int core_port_;
    bool use_rpcbind_ = false;
    bool registered_ = false;
    int tcp_ = -1;
    std::vector<Udp> udp_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace tool::serve
