// VXI-11 links, the device lock and pending answers (see vxi11_device.h).
#include "vxi11_device.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>

#include "gateway.h"
#include "rk7153.h"
#include "vxi11_hold.h"

namespace tool::serve::vxi11 {

namespace {

// More links than any client needs: what a client that leaks them may hold.
constexpr std::size_t max_links = 64;

// The cast to unsigned char is required: tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// A read failure is a time-out or a real error, and only its text tells which. The two phrases
// below must therefore keep matching the messages the driver layer writes; reworded there, a
// time-out would reach the client as io_error.
int error_for(const DriverError &e) {
    if (e.status == RK7153_SERIAL_TIMEOUT)
        return io_timeout;
    if (e.status == RK7153_ERR_READ) {
        std::string detail = e.detail.empty() ? own_detail(e) : e.detail;
        if (detail.find("no answer within") != std::string::npos ||
            detail.find("timed out") != std::string::npos)
            return io_timeout;
    }
    return io_error;
}

struct Device::Link {
    // lock_owner_ holds this number while the link has the lock, and 0 when no link has it.
    std::int32_t id = 0;
    const void *owner = nullptr;
    std::unique_ptr<Messages> messages;
    std::string input; // a message arriving in several writes
    bool has_answer = false;
    std::string answer;
    // How much of answer earlier reads have already delivered.
    std::size_t answer_at = 0;
    bool busy = false; // a call of the link is in progress: abort ends its wait
    // Looked at only by the waits for a lock or an answer; an exchange already running with the
    // instrument goes on to its end.
    bool aborted = false;
};

namespace {

// Marks a link's call in progress for the abort channel.
template <class L> struct Busy {
    // Built and destroyed with m_ held, as abort() reads and sets the same flags under it. aborted
    // is cleared at both ends, so an abort counts for the call in progress and never for the next
    // one.
    explicit Busy(L &link) : link(link) {
        link.busy = true;
        link.aborted = false;
    }
    ~Busy() {
        link.busy = false;
        link.aborted = false;
    }
    L &link;
};

} // namespace

Device::Device(Gateway &gateway, MessagesFactory messages, int gpib_address)
    : gateway_(gateway), messages_(std::move(messages)), gpib_address_(gpib_address) {}

Device::~Device() {
    // Ends the waits first, then gives up a lock still held so that its hold on the gateway goes
    // too.
    stop();
    std::unique_lock<std::mutex> l(m_);
    if (lock_owner_ != 0)
        release_lock(l);
}

// Call with m_ held. The pointer stays good while a call gives m_ up to wait, because a link is
// erased only through its owner, whose calls run one after another on one connection.
Device::Link *Device::find(const void *owner, std::int32_t lid) {
    auto it = links_.find(lid);
    if (it == links_.end() || it->second->owner != owner)
        return nullptr;
    return it->second.get();
}

// Returns ok with m_ held and the lock free or owned by this link. The caller must go on to
// exchange, or take the lock, without releasing m_ in between, or another link could take the lock
// first.
int Device::wait_lock(std::unique_lock<std::mutex> &l, Link &link, std::int32_t flags,
                      std::uint32_t lock_timeout_ms) {
    auto held_off = [&] { return lock_owner_ != 0 && lock_owner_ != link.id; };
    if (!held_off())
        return ok;
    if ((flags & flag_waitlock) == 0)
        return locked;
    // The deadline is fixed once, so wake-ups meant for other links do not lengthen the wait. A
    // time-out of 0 gives up practically at once.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(lock_timeout_ms);
    while (held_off()) {
        if (link.aborted)
            return aborted;
        if (stopping_)
            return locked;
        // The lock is looked at again after a time-out: if it became free just then, the loop ends
        // and the call succeeds.
        if (cv_.wait_until(l, deadline) == std::cv_status::timeout && held_off())
            return link.aborted ? aborted : locked;
    }
    return ok;
}

// Runs the job with m_ released, so other links' calls and abort() go on during slow instrument
// traffic, and takes m_ again before returning or throwing. A link that holds the lock goes
// through its Hold; the others go through the gateway and are counted in in_flight_.
void Device::exchange(std::unique_lock<std::mutex> &l, Link &link,
                      const std::function<void(Session &)> &job) {
    if (lock_owner_ == link.id && hold_) {
        // The pointer stays good without m_, since only the owner's own calls give up its lock,
        // and the owner is busy here.
        Hold *hold = hold_.get();
        l.unlock();
        try {
            hold->run(job);
        } catch (...) {
            l.lock();
            throw;
        }
        l.lock();
        return;
    }
    ++in_flight_;
    l.unlock();
    try {
        gateway_.run(job);
    } catch (...) {
        l.lock();
        // Counted down on failure as well; otherwise lock_link would wait for a job that has
        // already ended.
        --in_flight_;
        cv_.notify_all();
        throw;
    }
    l.lock();
    --in_flight_;
    cv_.notify_all();
}

int Device::lock_link(std::unique_lock<std::mutex> &l, Link &link, std::int32_t flags,
                      std::uint32_t lock_timeout_ms) {
    // The lock does not nest: a second lock on the link that has it answers locked and leaves the
    // first in place.
    if (lock_owner_ == link.id)
        return locked;
    int rc = wait_lock(l, link, flags, lock_timeout_ms);
    if (rc != ok)
        return rc;
    // Set before the wait below, so no new job of another link gets past wait_lock while the
    // earlier ones drain.
    lock_owner_ = link.id;
    // Jobs of other links let in before the lock run first; queued behind
    // the hold they would wait for the unlock.
    cv_.wait(l, [this] { return in_flight_ == 0 || stopping_; });
    hold_ = std::make_unique<Hold>(gateway_);
    return ok;
}

void Device::release_lock(std::unique_lock<std::mutex> &l) {
    lock_owner_ = 0;
    // Moved out first, because m_ is open during the reset and another link may take the lock and
    // set a hold_ of its own. Waiting links are woken only after the old hold is gone.
    std::unique_ptr<Hold> hold = std::move(hold_);
    l.unlock();
    hold.reset();
    l.lock();
    cv_.notify_all();
}

int Device::create(const void *owner, const std::string &device, bool lock,
                   std::uint32_t lock_timeout_ms, std::int32_t &lid) {
    lid = 0;
    std::string name = lower(device);
    bool known = name == "inst0";
    // The bus form counts only when an address is configured (0 or more). With address 5,
    // "GPIB0,5" is lowered and the digits after its 6 leading characters read as 5, a match;
    // "gpib0,5x" leaves text over, and "gpib0," has no number, so both are refused.
    if (!known && gpib_address_ >= 0 && name.rfind("gpib0,", 0) == 0) {
        int address = -1;
        const char *first = name.data() + 6;
        const char *last = name.data() + name.size();
        auto [end, ec] = std::from_chars(first, last, address);
        known = ec == std::errc() && end == last && address == gpib_address_;
    }
    if (!known)
        return not_accessible;
    std::unique_lock<std::mutex> l(m_);
    if (links_.size() >= max_links)
        return out_of_resources;
    auto link = std::make_unique<Link>();
    link->id = next_lid_++;
    if (next_lid_ <= 0)
        next_lid_ = 1;
    link->owner = owner;
    link->messages = messages_();
    Link &made = *link;
    links_[made.id] = std::move(link);
    if (lock) {
        // The inner scope ends Busy before the link may be erased, since its destructor writes to
        // the link.
        int rc;
        {
            Busy<Link> busy(made);
            // The lock asked for at creation always waits up to its time-out, as create has no
            // flags to say otherwise.
            rc = lock_link(l, made, flag_waitlock, lock_timeout_ms);
        }
        if (rc != ok) {
            links_.erase(made.id);
            return rc;
        }
    }
    lid = made.id;
    return ok;
}

int Device::write(const void *owner, std::int32_t lid, std::int32_t flags,
                  std::uint32_t lock_timeout_ms, const std::string &data) {
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    Busy<Link> busy(*link);
    int rc = wait_lock(l, *link, flags, lock_timeout_ms);
    if (rc != ok)
        return rc;
    // Input may grow to one byte beyond max_message and no further. That byte keeps an overlong
    // message recognisable by its size while memory stays bounded, however many writes come
    // without the end flag.
    std::size_t room = max_message + 1 - std::min(link->input.size(), max_message + 1);
    link->input.append(data, 0, std::min(room, data.size()));
    // Without the end flag the message is not complete: the part is kept, and nothing goes to the
    // instrument.
    if ((flags & flag_end) == 0)
        return ok;
    std::string message = std::move(link->input);
    link->input.clear();
    // A new message ends an answer left unread.
    link->has_answer = false;
    link->answer.clear();
    Outcome outcome;
    int error = ok;
    Messages &messages = *link->messages;
    try {
        // The job uses locals by reference, so exchange must not return before the job has
        // finished.
        exchange(l, *link, [&](Session &session) {
            try {
                outcome = messages.handle(session, message);
            } catch (const DriverError &e) {
                // The error is noted and reported to messages inside the job, then thrown on so
                // that the layer running the session sees the failure too. A set error tells the
                // outer catch that this has been done, so failed() is called once for each
                // failure.
                error = error_for(e);
                messages.failed(e);
                throw;
            }
        });
    } catch (const DriverError &e) {
        if (error == ok) {
            // The link could not be reopened: the message never ran.
            error = error_for(e);
            messages.failed(e);
        }
        return error;
    } catch (const std::exception &) {
        return io_error;
    }
    if (outcome.answered) {
        link->answer = std::move(outcome.answer);
        link->answer_at = 0;
        link->has_answer = true;
    }
    return ok;
}

int Device::read(const void *owner, std::int32_t lid, std::uint32_t request_size,
                 std::uint32_t io_timeout_ms, std::uint32_t lock_timeout_ms, std::int32_t flags,
                 char term_char, std::string &data, std::int32_t &reason) {
    data.clear();
    reason = 0;
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    Busy<Link> busy(*link);
    int rc = wait_lock(l, *link, flags, lock_timeout_ms);
    if (rc != ok)
        return rc;
    // Only a write on the same link sets has_answer, and it would come over the connection this
    // read is holding up. The wait thus ends by time-out, abort or stop, and keeps the client
    // waiting as long as it asked.
    if (!link->has_answer) {
        // Nothing was asked, or the query failed: no answer will come.
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(io_timeout_ms);
        while (!link->has_answer) {
            if (link->aborted)
                return aborted;
            if (stopping_)
                return io_timeout;
            if (cv_.wait_until(l, deadline) == std::cv_status::timeout && !link->has_answer)
                return link->aborted ? aborted : io_timeout;
        }
    }
    std::size_t left = link->answer.size() - link->answer_at;
    std::size_t n = std::min<std::size_t>(left, request_size);
    if ((flags & flag_termchrset) != 0) {
        std::size_t at = link->answer.find(term_char, link->answer_at);
        // The terminator counts only inside the bytes to be returned and is delivered with them:
        // from "a;b" with term_char ';' and room for 10, n becomes 1 - 0 + 1 = 2 and the read
        // gives "a;".
        if (at != std::string::npos && at - link->answer_at < n) {
            n = at - link->answer_at + 1;
            reason |= reason_chr;
        }
    }
    data.assign(link->answer, link->answer_at, n);
    link->answer_at += n;
    // The rest stays for the next read until all is delivered. "1.25\n" read by 3 gives "1.2" with
    // reason_reqcnt, then "5\n" with reason_end; read by 5 it gives everything with both bits set.
    if (link->answer_at == link->answer.size()) {
        reason |= reason_end;
        link->has_answer = false;
        link->answer.clear();
    }
    if (n == request_size)
        reason |= reason_reqcnt;
    return ok;
}

int Device::read_stb(const void *owner, std::int32_t lid, std::int32_t flags,
                     std::uint32_t lock_timeout_ms, unsigned char &stb) {
    stb = 0;
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    Busy<Link> busy(*link);
    int rc = wait_lock(l, *link, flags, lock_timeout_ms);
    if (rc != ok)
        return rc;
    std::string answer;
    int error = ok;
    try {
        exchange(l, *link, [&](Session &session) {
            try {
                // Asked directly and not through the link's messages, so an answer waiting to be
                // read stays as it is.
                answer = ask(session, "*STB?");
            } catch (const DriverError &e) {
                error = error_for(e);
                throw;
            }
        });
    } catch (const DriverError &e) {
        return error == ok ? error_for(e) : error;
    } catch (const std::exception &) {
        return io_error;
    }
    int value = -1;
    const char *first = answer.data();
    const char *last = first + answer.size();
    // The whole text must be a number from 0 to 255; an empty answer or one with trailing text
    // leaves end or ec wrong and fails below.
    auto [end, ec] = std::from_chars(first, last, value);
    // An answer that is no status byte is no status byte of 0.
    if (ec != std::errc() || end != last || value < 0 || value > 255)
        return io_error;
    stb = static_cast<unsigned char>(value);
    return ok;
}

int Device::clear(const void *owner, std::int32_t lid, std::int32_t flags,
                  std::uint32_t lock_timeout_ms) {
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    Busy<Link> busy(*link);
    int rc = wait_lock(l, *link, flags, lock_timeout_ms);
    if (rc != ok)
        return rc;
    // Drops the half-received message and the unread answer of this link only; other links keep
    // theirs.
    link->input.clear();
    link->has_answer = false;
    link->answer.clear();
    link->messages->clear();
    return ok;
}

int Device::unsupported(const void *owner, std::int32_t lid, std::int32_t flags,
                        std::uint32_t lock_timeout_ms) {
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    Busy<Link> busy(*link);
    int rc = wait_lock(l, *link, flags, lock_timeout_ms);
    // An invalid link or a lock held by another link is reported before the missing support.
    return rc != ok ? rc : not_supported;
}

int Device::lock(const void *owner, std::int32_t lid, std::int32_t flags,
                 std::uint32_t lock_timeout_ms) {
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    Busy<Link> busy(*link);
    return lock_link(l, *link, flags, lock_timeout_ms);
}

int Device::unlock(const void *owner, std::int32_t lid) {
    std::unique_lock<std::mutex> l(m_);
    Link *link = find(owner, lid);
    if (link == nullptr)
        return invalid_link;
    // The link exists but is not the holder, so another link's lock stays untouched.
    if (lock_owner_ != lid)
        return no_lock;
    release_lock(l);
    return ok;
}

void Device::remove(std::unique_lock<std::mutex> &l, std::int32_t lid) {
    // The lock goes before the link, as a lock_owner_ naming an erased link would shut out all
    // others for good. release_lock opens m_ for a while, so the erase goes by number and not by
    // an iterator found earlier.
    if (lock_owner_ == lid)
        release_lock(l);
    links_.erase(lid);
}

int Device::destroy(const void *owner, std::int32_t lid) {
    std::unique_lock<std::mutex> l(m_);
    if (find(owner, lid) == nullptr)
        return invalid_link;
    remove(l, lid);
    return ok;
}

int Device::abort(std::int32_t lid) {
    // The abort comes over another connection than the link's, so the link is found by its number
    // without an owner. On an idle link nothing is marked, and the answer is still ok.
    std::lock_guard<std::mutex> l(m_);
    auto it = links_.find(lid);
    if (it == links_.end())
        return invalid_link;
    if (it->second->busy)
        it->second->aborted = true;
    cv_.notify_all();
    return ok;
}

void Device::drop(const void *owner) {
    std::unique_lock<std::mutex> l(m_);
    // Searches from the start each time, because remove may release m_ and other links may come or
    // go meanwhile.
    for (;;) {
        auto it = std::find_if(links_.begin(), links_.end(),
                               [&](const auto &entry) { return entry.second->owner == owner; });
        if (it == links_.end())
            return;
        remove(l, it->first);
    }
}

void Device::stop() {
    std::lock_guard<std::mutex> l(m_);
    // Stays set for good: waits under way end now, and later ones end as soon as they look at it.
    stopping_ = true;
    cv_.notify_all();
}

} // namespace tool::serve::vxi11
