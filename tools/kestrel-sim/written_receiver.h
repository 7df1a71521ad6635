// The scanner's own XMODEM-1K receiver, as it was written for the scanner: the counterpart
// that the program's sender meets in a real update. It is not the program's receiver
// (CSerialComm::XmodemReceive), which has since been mended; this one keeps every rule of the
// scanner's side as it stands, faults included:
//
// - any EOT before a packet's start byte ends the packets, even a data byte 0x04 of a packet
//   whose start byte the line lost; the repeat it then asks for with NAK may be one more such
//   byte;
// - the input is purged before every ACK, so a packet that a sender misled by a stray ACK has
//   already sent is thrown away, and the sender's EOT may then end a file one packet short;
// - a packet is taken whatever comes behind it in the same read;
// - a NAK goes out at once after a broken packet, while the rest of it may still be arriving.
//
// So on a faulty line it can take a wrong image where the program's sender did everything
// right; the simulation counts such runs apart from the program's own faults.
#pragma once

#include <cstdint>
#include <vector>

class CSerialComm;

namespace kestrel_sim {

// Receives one image on `port` (open, with its settings made). True with the image as
// received, padding included; false when the reception failed (the cancel sequence has gone
// out where the scanner sends it).
bool ReceiveAsWritten(CSerialComm& port, std::vector<std::uint8_t>* image);

}  // namespace kestrel_sim
