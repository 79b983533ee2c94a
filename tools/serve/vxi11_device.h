// The instrument as VXI-11 links see it: the links of every client, the one
// device lock, each link's pending answer, and the waits a call may end in
// (I/O time-out, lock time-out, abort). Transport-free: vxi11.cpp decodes the
// calls and hands them here; every message goes through the Gateway. (The
// names differ from the procedures', which rpcgen's header makes macros.)
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "../session.h"

namespace tool::serve {

class Gateway;
class Hold;

namespace vxi11 {

// The protocol's error codes.
enum Error : int {
    ok = 0,
    not_accessible = 3,
    invalid_link = 4,
    not_supported = 8,
    out_of_resources = 9,
    locked = 11,
    no_lock = 12,
    io_timeout = 15,
    io_error = 17,
    aborted = 23,
};

// Operation flags and read reasons.
constexpr std::int32_t flag_waitlock = 0x01;
constexpr std::int32_t flag_end = 0x08;
constexpr std::int32_t flag_termchrset = 0x80;
constexpr std::int32_t reason_reqcnt = 0x01;
constexpr std::int32_t reason_chr = 0x02;
constexpr std::int32_t reason_end = 0x04;

// What a message gave: its answer (LF-ended) when it was a query answered.
struct Outcome {
    bool answered = false;
    std::string answer;
};

// The rules a link's messages keep, the same as on the raw socket: queries,
// --read-only, the link's own error queue and SYST:ERR?.
class Messages {
  public:
    virtual ~Messages() = default;
    // Runs one message on the session (inside a gateway job); a failed
    // exchange throws DriverError, for the gateway to see.
    virtual Outcome handle(Session &session, const std::string &message) = 0;
    // The exchange of a message failed (or the link could not be reopened):
    // the link's own queue records it.
    virtual void failed(const DriverError &e) = 0;
    // device_clear: the link's own error queue is emptied.
    virtual void clear() = 0;
};
using MessagesFactory = std::function<std::unique_ptr<Messages>()>;

// The VXI-11 error of a failed exchange: 15 for a time-out, else 17. On the
// thread that made the call (the library's detail is per thread).
int error_for(const DriverError &e);

// The biggest message one link gathers; longer ones reach Messages cut to
// one byte over it, so they are refused as too long.
constexpr std::size_t max_message = 4096;

class Device {
  public:
    // gpib_address: the address "gpib0,N" names; -1 on the serial link, where
    // only inst0 is served.
    Device(Gateway &gateway, MessagesFactory messages, int gpib_address);
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // owner: the connection the link belongs to: only it may use the link,
    // and its links end with it.
    int create(const void *owner, const std::string &device, bool lock,
               std::uint32_t lock_timeout_ms, std::int32_t &lid);
    int write(const void *owner, std::int32_t lid, std::int32_t flags,
              std::uint32_t lock_timeout_ms, const std::string &data);
    int read(const void *owner, std::int32_t lid, std::uint32_t request_size,
             std::uint32_t io_timeout_ms, std::uint32_t lock_timeout_ms, std::int32_t flags,
             char term_char, std::string &data, std::int32_t &reason);
    int read_stb(const void *owner, std::int32_t lid, std::int32_t flags,
                 std::uint32_t lock_timeout_ms, unsigned char &stb);
    int clear(const void *owner, std::int32_t lid, std::int32_t flags,
              std::uint32_t lock_timeout_ms);
    // trigger, remote, local: the calibrator has no such command; answered
    // "not supported" once the link and the lock are checked.
    int unsupported(const void *owner, std::int32_t lid, std::int32_t flags,
                    std::uint32_t lock_timeout_ms);
    int lock(const void *owner, std::int32_t lid, std::int32_t flags,
             std::uint32_t lock_timeout_ms);
    int unlock(const void *owner, std::int32_t lid);
    int destroy(const void *owner, std::int32_t lid);
    // From the abort channel: ends the link's call in progress with 23.
    int abort(std::int32_t lid);

    // The connection ended: its links are destroyed, its lock released.
    void drop(const void *owner);
    // Ends every wait (the server stops).
    void stop();

  private:
    struct Link;
    using Clock = std::chrono::steady_clock;
    Link *find(const void *owner, std::int32_t lid);
    // Waits until no other link holds the lock; ok, locked or aborted.
    int wait_lock(std::unique_lock<std::mutex> &l, Link &link, std::int32_t flags,
                  std::uint32_t lock_timeout_ms);
    // Runs job in the gateway: through the hold when the link has the lock.
    void exchange(std::unique_lock<std::mutex> &l, Link &link,
                  const std::function<void(Session &)> &job);
    int lock_link(std::unique_lock<std::mutex> &l, Link &link, std::int32_t flags,
                  std::uint32_t lock_timeout_ms);
    void release_lock(std::unique_lock<std::mutex> &l);
    void remove(std::unique_lock<std::mutex> &l, std::int32_t lid);

    Gateway &gateway_;
    MessagesFactory messages_;
    int gpib_address_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::map<std::int32_t, std::unique_ptr<Link>> links_;
    std::int32_t next_lid_ = 1;
    std::int32_t lock_owner_ = 0; // 0: unlocked
    std::unique_ptr<Hold> hold_;  // the gateway held for the lock's owner
    int in_flight_ = 0;           // jobs of links without the lock, admitted
    bool stopping_ = false;
};

} // namespace vxi11
} // namespace tool::serve
