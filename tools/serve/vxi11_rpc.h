// ONC RPC calls and replies over record-marked TCP streams and UDP
// datagrams: the part of the RPC protocol the VXI-11 channels and the
// portmapper share. libtirpc's XDR routines encode; the loop is ours, since
// libtirpc's server loop runs one call at a time for every connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <rpc/rpc.h>

namespace tool::serve::rpc {

// The biggest record or datagram taken: a device_write of the largest
// message accepted, with room for the headers.
constexpr std::size_t max_record = 64 * 1024;

struct Call {
    std::uint32_t xid = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t proc = 0;
};

// Reads the call header of a record; the arguments follow at xdrs's position.
// garbage: not a call (no reply is owed).
enum class Header { call, rpc_mismatch, garbage };
Header decode_call(XDR &xdrs, Call &call);

// The encoded replies.
std::vector<char> reply_success(const Call &call, xdrproc_t encode, const void *result);
// Success with no result (the NULL procedure).
std::vector<char> reply_void(const Call &call);
std::vector<char> reply_prog_unavail(const Call &call);
std::vector<char> reply_prog_mismatch(const Call &call, std::uint32_t low, std::uint32_t high);
std::vector<char> reply_proc_unavail(const Call &call);
std::vector<char> reply_garbage_args(const Call &call);
std::vector<char> reply_rpc_mismatch(const Call &call);

// A call of ours (to rpcbind), with no credentials; and the result of its
// accepted, successful reply. false: not encoded, or no such reply.
std::vector<char> encode_call(const Call &call, xdrproc_t encode, const void *args);
bool decode_result(const std::vector<char> &reply, const Call &call, xdrproc_t decode,
                   void *result);

// Decodes a call's arguments from its record; false for garbage. free_args
// releases what decoding allocated.
bool decode_args(XDR &xdrs, xdrproc_t decode, void *args);
void free_args(xdrproc_t decode, void *args);

// A record-marked stream on a connected socket. Reads wait at most
// read_timeout_ms for each part (-1: without a bound, for a peer that may
// stay idle; the server ends those with shutdown()); a write waits at most
// write_timeout_ms for a peer that stops reading.
class Stream {
  public:
    explicit Stream(int fd, int read_timeout_ms = -1)
        : fd_(fd), read_timeout_ms_(read_timeout_ms) {}
    // One whole record (its fragments joined); false at end of stream, on an
    // error or a record over max_record.
    bool read_record(std::vector<char> &record);
    bool write_record(const std::vector<char> &record);

  private:
    bool read_exact(char *data, std::size_t size);
    int fd_;
    int read_timeout_ms_;
};

constexpr int write_timeout_ms = 5000;

} // namespace tool::serve::rpc
