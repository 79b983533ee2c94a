// A scripted instrument side of the serial framing protocol on a
// pseudo-terminal, or as a raw TCP server on the loopback address (one
// connection at a time). It records every byte the driver sends and answers
// each frame, poll and acknowledge with the next scripted reply (defaults:
// ACK to a frame, EOT to a poll, EOT after the driver's ACK).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class SerialPeer {
  public:
    enum class Line { Terminal, Tcp };
    explicit SerialPeer(Line line = Line::Terminal);
    ~SerialPeer();
    SerialPeer(const SerialPeer &) = delete;
    SerialPeer &operator=(const SerialPeer &) = delete;

    // Path of the slave side, or socket://127.0.0.1:PORT, for RK7153_COMn.
    const std::string &path() const { return path_; }
    // Sets RK7153_COM<port> to this peer's path.
    void map_to(int port) const;

    // Scripted replies, each used once in order; "" sends nothing (silence).
    // A frame's reply may leave delay_ms after the frame's end, as an
    // instrument's that works one line after the other: a later reply
    // never overtakes it.
    void on_frame(const std::string &reply, int delay_ms = 0);
    void on_poll(const std::string &reply);
    void on_ack(const std::string &reply);
    // With no poll reply scripted, answer each poll with the text of the
    // frame before it (line feed removed): every query reads back itself.
    void echo_queries(bool on);
    // A poll reply carrying an answer: STX, text, CR LF, ETX.
    static std::string answer(const std::string &text);

    // Every byte received so far.
    std::string received();
    // Waits (bounded) until at least n bytes were received.
    std::string wait_received(std::size_t n, int timeout_ms = 3000);
    void clear();
    // Drops the replies not used yet and those waiting for their time.
    void forget_script();
    // Sends bytes at once, outside the script.
    void send_now(const std::string &bytes);
    // Closes the master side (the connection): the slave sees a hang-up.
    void hang_up();
    // The master's fd (for termios checks of the slave side use path()).
    int master() const { return master_; }

  private:
    struct Scripted {
        std::string bytes;
        int delay_ms;
    };
    void run();
    void reply(std::deque<Scripted> &queue, const char *fallback);
    void send_due();
    void put(const std::string &bytes);
    void accept_connection();

    int master_ = -1;   // the terminal's master, or the TCP connection
    int listener_ = -1; // TCP only
    int wake_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_;
    std::deque<Scripted> frame_replies_, poll_replies_, ack_replies_;
    // Replies waiting for their time, in order.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed_;
    bool in_frame_ = false;
    bool echo_ = false;
    std::string frame_; // text of the frame being received, or the last one
    bool stop_ = false;
};
