// A VXI-11 core channel: RPC calls from one client connection, each link it
// creates with an instrument of its own. A read waits, without holding up
// other connections, until its instrument has a reply or the read's I/O time
// limit passes; further calls on the connection wait behind it, as the
// client waits for each reply.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "connection.h"
#include "quillform/simulated_instrument.h"
#include "rpc_records.h"
#include "vxi11.h"

namespace qf::tools {

class Vxi11Connection final : public Connection {
  public:
    explicit Vxi11Connection(int fd);
    short events(Clock::time_point now) override;
    bool serve(short revents, Clock::time_point now) override;
    Clock::time_point wakeAt() override;

    // The largest write a link takes in one call.
    static constexpr u_long maxRecvSize = 1 << 20;

    // The procedures, each answering its call (device_read: nullopt while it waits).
    std::optional<Create_LinkResp> createLink(const Create_LinkParms& parms, std::uint32_t xid);
    std::optional<Device_WriteResp> write(const Device_WriteParms& parms, std::uint32_t xid);
    std::optional<Device_ReadResp> read(const Device_ReadParms& parms, std::uint32_t xid);
    std::optional<Device_ReadStbResp> readStatusByte(const Device_GenericParms& parms,
                                                     std::uint32_t xid);
    std::optional<Device_Error> trigger(const Device_GenericParms& parms, std::uint32_t xid);
    std::optional<Device_Error> clear(const Device_GenericParms& parms, std::uint32_t xid);
    std::optional<Device_Error> remoteOrLocal(const Device_GenericParms& parms, std::uint32_t xid);
    std::optional<Device_Error> lock(const Device_LockParms& parms, std::uint32_t xid);
    std::optional<Device_Error> unlock(const Device_Link& lid, std::uint32_t xid);
    std::optional<Device_Error> destroyLink(const Device_Link& lid, std::uint32_t xid);

    // For the procedures' table: a reply to send.
    void queue(std::string reply) { output_ += reply; }

  private:
    struct Link {
        SimulatedInstrument instrument;
        bool locked = false;
    };
    struct PendingRead {
        std::uint32_t xid;
        Device_ReadParms parms;
        Clock::time_point deadline;
    };

    Link* find(Device_Link lid);
    // Answers the waiting read when its reply is ready or its time is up.
    void settleRead(Clock::time_point now);
    // One call from its record.
    void dispatch(const std::string& record);
    // Sends queued replies without waiting; false when the client is gone.
    bool flush();

    rpc::RecordReader reader_;
    std::map<Device_Link, std::unique_ptr<Link>> links_;
    std::optional<PendingRead> pending_;
    std::string output_;
    std::size_t sent_ = 0;  // bytes of output_ already sent
};

}  // namespace qf::tools
