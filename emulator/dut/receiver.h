// The modelled receiver of the device under test (see control/zremu_dut_rx.h
// for the model): what a generator signal at its connector does to its
// packet error rate and acknowledgements.
#ifndef ZREMU_DUT_RECEIVER_H
#define ZREMU_DUT_RECEIVER_H

namespace emu {

// A generator signal offered to the DUT.
struct DutIncoming {
  int port = 0;            // tester RF port it leaves on
  double carrierHz = 0.0;
  double levelDbm = 0.0;   // mean power over the packet
  bool silent = false;     // the segment carries no signal at all
};

struct DutReception {
  int sent = 0;
  int acked = 0;              // ACKs back within the time-out
  double ackMinUs = 0.0;      // over the counted ACKs; 0 when there is none
  double ackMaxUs = 0.0;
};

// True when the signal reaches the DUT's receiver: the DUT listens, on the
// signal's port, tuned to its carrier.
bool DutReaches(const DutIncoming& incoming);

// Sends count packets. With answerWithAcks false the DUT is not asked to
// acknowledge and nothing is counted.
DutReception DutReceivePackets(const DutIncoming& incoming, int count, double ackTimeoutUs, bool answerWithAcks);

// PER (0..1) of the configured rate at an input level, for a signal that
// reaches the receiver.
double DutPacketErrorRate(double levelDbm);

}  // namespace emu

#endif
