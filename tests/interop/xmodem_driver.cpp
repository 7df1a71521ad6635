// Runs one of our transfers on a real port, for the interoperability tests:
//   xmodem-driver send COMn FILE      sends FILE to a receiver on COMn
//   xmodem-driver receive COMn FILE   receives from a sender on COMn into FILE
// The port is set up as the program sets it up (11520 bit/s, 8N1, no flow control) and the
// transfer runs with the real clock and no progress window. Prints "open" on its output once
// the port is ready. Exit status: 0 when the transfer
// succeeded, 1 when it failed, 2 for a wrong call or a file that cannot be read or written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/text.h"
#include "serial/SerialComm.h"

namespace {

int Usage() {
  std::fputs("usage: xmodem-driver send|receive COMn FILE\n", stderr);
  return 2;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::uint32_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string mode = argv[1];
  const std::wstring port = platform::CodePageToWide(argv[2]);
  const std::string path = argv[3];
  if (mode != "send" && mode != "receive") return Usage();

  std::vector<std::uint8_t> image;
  if (mode == "send") {
    if (!ReadWholeFile(path, image) || image.size() > std::numeric_limits<std::uint32_t>::max()) {
      std::fprintf(stderr, "xmodem-driver: cannot read %s\n", path.c_str());
      return 2;
    }
  }

  CSerialComm comm;
  if (!comm.Open(port)) {
    std::fprintf(stderr, "xmodem-driver: cannot open %s\n", argv[2]);
    return 1;
  }
  if (!comm.SetCommSettings(L"11520", L"8", L"1", L"NONE", L"NONE")) {
    std::fprintf(stderr, "xmodem-driver: cannot set up %s\n", argv[2]);
    return 1;
  }
  // A peer that flushes its side when it opens may wait for this before it starts.
  std::puts("open");
  std::fflush(stdout);

  if (mode == "send") {
    const bool ok = comm.XmodemSend(image.data(), static_cast<std::uint32_t>(image.size()), false);
    std::fprintf(stderr, "xmodem-driver: send %s\n", ok ? "done" : "failed");
    return ok ? 0 : 1;
  }

  std::uint32_t dwSize = 0;
  std::uint8_t* pData = comm.XmodemReceive(&dwSize, false);
  if (pData == nullptr) {
    std::fputs("xmodem-driver: receive failed\n", stderr);
    return 1;
  }
  const bool written = WriteWholeFile(path, pData, dwSize);
  std::free(pData);
  if (!written) {
    std::fprintf(stderr, "xmodem-driver: cannot write %s\n", path.c_str());
    return 2;
  }
  std::fprintf(stderr, "xmodem-driver: received %u bytes\n", static_cast<unsigned>(dwSize));
  return 0;
}
