// RPC call headers, replies and record marking (see vxi11_rpc.h).
#include "vxi11_rpc.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tool::serve::rpc {

namespace {

// libtirpc's decoders read the padding of opaque data into one static
// buffer: decoding runs one at a time.
std::mutex decoding;

} // namespace

// Converts RPC calls and replies between structures and bytes, and moves them over a stream as
// marked records. A server reads a record, decodes the header here, decodes the arguments from the
// same XDR position, and sends back one of the reply buffers. A client encodes a call and checks
// the reply against it by transaction id. Decoding shares one process-wide mutex, while encoding
// takes none. Failures come back as false, an empty buffer or a header status, not as exceptions.
Header decode_call(XDR &xdrs, Call &call) {
    std::lock_guard<std::mutex> one(decoding);
    rpc_msg msg{};
    char cred[MAX_AUTH_BYTES];
    char verf[MAX_AUTH_BYTES];
    // With buffers supplied, the decoder fills them instead of allocating memory that would have
    // to be freed.
    msg.rm_call.cb_cred.oa_base = cred;
    msg.rm_call.cb_verf.oa_base = verf;
    if (!xdr_callmsg(&xdrs, &msg) || msg.rm_direction != CALL)
        return Header::garbage;
    // Reached only with a decoded header; on garbage the caller's call keeps its old values.
    call.xid = msg.rm_xid;
    call.prog = static_cast<std::uint32_t>(msg.rm_call.cb_prog);
    call.vers = static_cast<std::uint32_t>(msg.rm_call.cb_vers);
    call.proc = static_cast<std::uint32_t>(msg.rm_call.cb_proc);
    if (msg.rm_call.cb_rpcvers != RPC_MSG_VERSION)
        return Header::rpc_mismatch;
    return Header::call;
}

namespace {

bool_t encode_nothing(XDR *, void *) {
    return TRUE;
}

// Encodes msg and what its proc writes into a buffer sized for the largest
// reply.
std::vector<char> encode_reply(rpc_msg &msg) {
    // The extra 1024 bytes leave room for the reply header around a result of up to max_record.
    std::vector<char> out(max_record + 1024);
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    if (!xdr_replymsg(&xdrs, &msg)) {
        xdr_destroy(&xdrs);
        return {};
    }
    // Cuts the buffer to the bytes really written, as the caller sends all of it.
    out.resize(xdr_getpos(&xdrs));
    xdr_destroy(&xdrs);
    return out;
}

// Starts every accepted reply with an empty result. The encoder calls the result procedure on
// SUCCESS, so it must be a real function even when there is nothing to write.
rpc_msg accepted(const Call &call, accept_stat stat) {
    rpc_msg msg{};
    msg.rm_xid = call.xid;
    msg.rm_direction = REPLY;
    msg.rm_reply.rp_stat = MSG_ACCEPTED;
    msg.rm_reply.rp_acpt.ar_verf = _null_auth;
    msg.rm_reply.rp_acpt.ar_stat = stat;
    msg.rm_reply.rp_acpt.ar_results.where = nullptr;
    msg.rm_reply.rp_acpt.ar_results.proc = reinterpret_cast<xdrproc_t>(encode_nothing);
    return msg;
}

} // namespace

std::vector<char> reply_success(const Call &call, xdrproc_t encode, const void *result) {
    rpc_msg msg = accepted(call, SUCCESS);
    // The cast only satisfies the XDR signature; encoding reads the result.
    msg.rm_reply.rp_acpt.ar_results.where = const_cast<char *>(static_cast<const char *>(result));
    msg.rm_reply.rp_acpt.ar_results.proc = encode;
    return encode_reply(msg);
}

std::vector<char> reply_void(const Call &call) {
    rpc_msg msg = accepted(call, SUCCESS);
    return encode_reply(msg);
}

std::vector<char> reply_prog_unavail(const Call &call) {
    rpc_msg msg = accepted(call, PROG_UNAVAIL);
    return encode_reply(msg);
}

std::vector<char> reply_prog_mismatch(const Call &call, std::uint32_t low, std::uint32_t high) {
    rpc_msg msg = accepted(call, PROG_MISMATCH);
    // The version range shares a union with the result fields set by accepted; the encoder picks
    // the range because of the PROG_MISMATCH status.
    msg.rm_reply.rp_acpt.ar_vers.low = low;
    msg.rm_reply.rp_acpt.ar_vers.high = high;
    return encode_reply(msg);
}

std::vector<char> reply_proc_unavail(const Call &call) {
    rpc_msg msg = accepted(call, PROC_UNAVAIL);
    return encode_reply(msg);
}

std::vector<char> reply_garbage_args(const Call &call) {
    rpc_msg msg = accepted(call, GARBAGE_ARGS);
    return encode_reply(msg);
}

// A denied reply uses the other arm of the reply union and carries no verifier, so it is not built
// through accepted. Low and high are equal, as one RPC version is spoken.
std::vector<char> reply_rpc_mismatch(const Call &call) {
    rpc_msg msg{};
    msg.rm_xid = call.xid;
    msg.rm_direction = REPLY;
    msg.rm_reply.rp_stat = MSG_DENIED;
    msg.rm_reply.rp_rjct.rj_stat = RPC_MISMATCH;
    msg.rm_reply.rp_rjct.rj_vers.low = RPC_MSG_VERSION;
    msg.rm_reply.rp_rjct.rj_vers.high = RPC_MSG_VERSION;
    return encode_reply(msg);
}

// Header and arguments go into one buffer of max_record bytes; if either does not fit or fails to
// encode, the result is empty.
std::vector<char> encode_call(const Call &call, xdrproc_t encode, const void *args) {
    rpc_msg msg{};
    msg.rm_xid = call.xid;
    msg.rm_direction = CALL;
    msg.rm_call.cb_rpcvers = RPC_MSG_VERSION;
    msg.rm_call.cb_prog = call.prog;
    msg.rm_call.cb_vers = call.vers;
    msg.rm_call.cb_proc = call.proc;
    msg.rm_call.cb_cred = _null_auth;
    msg.rm_call.cb_verf = _null_auth;
    std::vector<char> out(max_record);
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    bool ok = xdr_callmsg(&xdrs, &msg) && encode(&xdrs, const_cast<void *>(args));
    out.resize(ok ? xdr_getpos(&xdrs) : 0);
    xdr_destroy(&xdrs);
    return out;
}

bool decode_result(const std::vector<char> &reply, const Call &call, xdrproc_t decode,
                   void *result) {
    std::lock_guard<std::mutex> one(decoding);
    rpc_msg msg{};
    char verf[MAX_AUTH_BYTES];
    msg.rm_reply.rp_acpt.ar_verf.oa_base = verf;
    // The reply decoder runs this procedure itself on SUCCESS, so result may already be filled
    // when the id check below fails.
    msg.rm_reply.rp_acpt.ar_results.where = static_cast<char *>(result);
    msg.rm_reply.rp_acpt.ar_results.proc = decode;
    XDR xdrs;
    xdrmem_create(&xdrs, const_cast<char *>(reply.data()), static_cast<u_int>(reply.size()),
                  XDR_DECODE);
    bool ok = xdr_replymsg(&xdrs, &msg) && msg.rm_xid == call.xid &&
              msg.rm_reply.rp_stat == MSG_ACCEPTED && msg.rm_reply.rp_acpt.ar_stat == SUCCESS;
    xdr_destroy(&xdrs);
    return ok;
}

// The stream must stand just after the header, where decode_call leaves it.
bool decode_args(XDR &xdrs, xdrproc_t decode, void *args) {
    std::lock_guard<std::mutex> one(decoding);
    return decode(&xdrs, args) != 0;
}

// Runs the same procedure in its freeing mode, which releases what decoding allocated inside args
// but not args itself.
void free_args(xdrproc_t decode, void *args) {
    xdr_free(decode, static_cast<char *>(args));
}

// Loops because recv may return fewer bytes than asked. A negative time-out skips the poll and
// blocks in recv; otherwise it bounds each wait for more bytes, not the whole read. A closed peer,
// an error or a time-out gives false, and part of data may have been written.
bool Stream::read_exact(char *data, std::size_t size) {
    while (size > 0) {
        if (read_timeout_ms_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, read_timeout_ms_);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
        }
        ssize_t n = ::recv(fd_, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Stream::read_record(std::vector<char> &record) {
    record.clear();
    for (;;) {
        unsigned char mark[4];
        if (!read_exact(reinterpret_cast<char *>(mark), sizeof mark))
            return false;
        // The top bit marks the last fragment and the other 31 bits are its length: 80 00 00 2c is
        // a last fragment of 44 bytes.
        bool last = (mark[0] & 0x80) != 0;
        std::size_t length = (std::size_t(mark[0] & 0x7f) << 24) | (std::size_t(mark[1]) << 16) |
                             (std::size_t(mark[2]) << 8) | mark[3];
        // Checked before the resize, so a length from the wire cannot force a huge allocation. The
        // limit covers the sum of all fragments.
        if (length > max_record || record.size() + length > max_record)
            return false;
        std::size_t at = record.size();
        record.resize(at + length);
        if (!read_exact(record.data() + at, length))
            return false;
        if (last)
            return true;
    }
}

bool Stream::write_record(const std::vector<char> &record) {
    std::vector<char> out(4 + record.size());
    // The whole record goes out as a single last fragment: 40 bytes give the mark 80 00 00 28.
    std::uint32_t mark = 0x80000000u | static_cast<std::uint32_t>(record.size());
    out[0] = static_cast<char>(mark >> 24);
    out[1] = static_cast<char>(mark >> 16);
    out[2] = static_cast<char>(mark >> 8);
    out[3] = static_cast<char>(mark);
    std::memcpy(out.data() + 4, record.data(), record.size());
    std::size_t sent = 0;
    while (sent < out.size()) {
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, write_timeout_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        // The poll promises some room, not enough for everything, so MSG_DONTWAIT keeps send from
        // blocking past the time-out. MSG_NOSIGNAL turns a closed peer into an error instead of
        // SIGPIPE.
        ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        // A partial send moves the offset on, and the next round polls again for the rest.
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tool::serve::rpc
