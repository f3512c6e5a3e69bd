#include "platform/macos/pcsc/pcsc_bus.h"

#include <PCSC/winscard.h>

#include "platform/host/control_server.h"
#include "platform/host/sim_piv.h"

namespace quillon::platform::macos {
namespace {

using namespace host;

class PcscLite final : public PcscApi {
 public:
  PcscCode establish_context(uint32_t scope, PcscContext& out) override {
    SCARDCONTEXT ctx = 0;
    LONG rc = SCardEstablishContext(scope, nullptr, nullptr, &ctx);
    out = static_cast<PcscContext>(ctx);
    return static_cast<PcscCode>(rc);
  }
  PcscCode release_context(PcscContext ctx) override {
    return static_cast<PcscCode>(SCardReleaseContext(static_cast<SCARDCONTEXT>(ctx)));
  }
  PcscCode list_readers(PcscContext ctx, char* buffer, uint32_t& length) override {
    DWORD len = length;
    LONG rc = SCardListReaders(static_cast<SCARDCONTEXT>(ctx), nullptr, buffer, &len);
    length = static_cast<uint32_t>(len);
    return static_cast<PcscCode>(rc);
  }
  PcscCode connect(PcscContext ctx, const std::string& reader, uint32_t share_mode, uint32_t protocols,
                   PcscHandle& out, uint32_t& active_protocol) override {
    SCARDHANDLE card = 0;
    DWORD active = 0;
    LONG rc = SCardConnect(static_cast<SCARDCONTEXT>(ctx), reader.c_str(), share_mode, protocols, &card, &active);
    out = static_cast<PcscHandle>(card);
    active_protocol = static_cast<uint32_t>(active);
    return static_cast<PcscCode>(rc);
  }
  PcscCode disconnect(PcscHandle card, uint32_t disposition) override {
    return static_cast<PcscCode>(SCardDisconnect(static_cast<SCARDHANDLE>(card), disposition));
  }
  PcscCode begin_transaction(PcscHandle card) override {
    return static_cast<PcscCode>(SCardBeginTransaction(static_cast<SCARDHANDLE>(card)));
  }
  PcscCode end_transaction(PcscHandle card, uint32_t disposition) override {
    return static_cast<PcscCode>(SCardEndTransaction(static_cast<SCARDHANDLE>(card), disposition));
  }
  PcscCode transmit(PcscHandle card, uint32_t protocol, std::span<const uint8_t> send,
                    std::vector<uint8_t>& received) override {
    const SCARD_IO_REQUEST* pci = protocol == kScardProtocolT0   ? SCARD_PCI_T0
                                  : protocol == kScardProtocolT1 ? SCARD_PCI_T1
                                                                 : SCARD_PCI_RAW;
    received.assign(264, 0);
    DWORD len = static_cast<DWORD>(received.size());
    LONG rc = SCardTransmit(static_cast<SCARDHANDLE>(card), pci, send.data(), static_cast<DWORD>(send.size()), nullptr,
                            received.data(), &len);
    received.resize(rc == SCARD_S_SUCCESS ? len : 0);
    return static_cast<PcscCode>(rc);
  }
};

}  // namespace

PcscApi& pcsc_lite() {
  static PcscLite api;
  return api;
}

PcscApi& pcsc_bus() { return host::control_server_running() ? host::sim_pcsc_bus() : pcsc_lite(); }

}  // namespace quillon::platform::macos
