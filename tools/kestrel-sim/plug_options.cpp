/*
 * Pulls the plug options out of an argument list and leaves the remaining arguments, in their
 * order, for another parser. TakePlugOptions walks the list once, checks a value as soon as it has
 * taken it and returns at the first error, so a result with an error holds only what was read up
 * to then. Rules that involve several options are checked after the walk, because the options may
 * come in any order.
 */
#include "tools/kestrel-sim/plug_options.h"

namespace kestrel_sim {
namespace {

constexpr std::uint32_t kMaxWaitMs = 3600000;

std::optional<std::uint32_t> Milliseconds(const std::string& text) {
  // Seven digits at most keep the sum below 10000000, so it cannot overflow before it is compared
  // with the limit. Leading zeros count as digits: 0000500 gives 500, but 00000500 is refused for
  // its length.
  if (text.empty() || text.size() > 7) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > kMaxWaitMs) return std::nullopt;
  return value;
}

// Upper-case digits are refused, not converted, so an accepted id has a single spelling.
bool IsHexId(const std::string& text) {
  if (text.size() != 4) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsPrintableLine(const std::string& text) {
  for (const char c : text) {
    // The cast matters where char is signed: a byte from 0x80 up, as in UTF-8 text, would be
    // negative there and pass for a control character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

SplitPlugOptions TakePlugOptions(const std::vector<std::string>& args) {
  SplitPlugOptions split;
  PlugOptions& plug = split.plug;
  const auto fail = [&split](std::string text) {
    split.error = std::move(text);
    return split;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The -- goes along with what follows it, so nothing from here on is read as a plug option.
      split.rest.insert(split.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (arg == "--leave-after-check") {
      plug.leaveAfterCheck = true;
      continue;
    }
    static const std::vector<std::string> kValued = {"--plug-into", "--plug-after", "--usb-id", "--usb-serial",
                                                     "--come-back-as", "--come-back-after"};
    std::string name, value;
    for (const std::string& option : kValued) {
      if (arg == option) {
        if (i + 1 >= args.size()) return fail(option + " needs a value");
        name = option;
        // arg still refers to the option after i moves on, so the rest of this loop compares the
        // right text, and the outer loop then skips the value. The next argument is taken whatever
        // it looks like, leading dashes included.
        value = args[++i];
      } else if (arg.starts_with(option + "=")) {
        name = option;
        value = arg.substr(option.size() + 1);
      }
    }
    if (name.empty()) {
      split.rest.push_back(arg);
    } else if (name == "--plug-into") {
      if (value.empty()) return fail("--plug-into needs a folder");
      plug.systemRoot = value;
    } else if (name == "--plug-after" || name == "--come-back-after") {
      const auto ms = Milliseconds(value);
      if (!ms) return fail(name + " " + value + ": milliseconds from 0 to 3600000");
      (name == "--plug-after" ? plug.plugAfterMs : plug.comeBackAfterMs) = *ms;
    } else if (name == "--usb-id") {
      const std::size_t colon = value.find(':');
      // The split is at the first colon. A second one lands in the right half and fails the length
      // check: 1a86:55d4:1 leaves 55d4:1, six characters.
      if (colon == std::string::npos || !IsHexId(value.substr(0, colon)) || !IsHexId(value.substr(colon + 1))) {
        return fail("--usb-id " + value + ": not a VID:PID such as 1a86:55d4 (lower-case hex)");
      }
      plug.vendorId = value.substr(0, colon);
      plug.productId = value.substr(colon + 1);
    } else if (name == "--usb-serial") {
      if (!IsPrintableLine(value)) return fail("--usb-serial: control characters are not allowed");
      plug.serial = value;
    } else if (name == "--come-back-as") {
      if (value.empty() || value.find_first_of("\r\n") != std::string::npos) return fail("--come-back-as needs a version");
      plug.comeBackAs = value;
    }
  }
  const bool plugging = !plug.systemRoot.empty();
  // These tests compare with the defaults, so --plug-after 0 or an empty serial number passes
  // without --plug-into.
  if (!plugging && (plug.plugAfterMs != 0 || plug.comeBackAs || plug.leaveAfterCheck || !plug.serial.empty())) {
    return fail("--plug-after, --usb-serial, --come-back-as and --leave-after-check need --plug-into");
  }
  return split;
}

std::string PlugUsageText() {
  return "\n"
         "As a USB device that comes and goes:\n"
         "  --plug-into ROOT      appear as a USB serial device in the system tree ROOT (its sys/\n"
         "                        and dev/, as KESTREL_SYSTEM_ROOT names it), not in the port\n"
         "                        directory; prints 'plugged DEVICE PTY' and 'unplugged DEVICE'.\n"
         "                        When ROOT is a Wine prefix (it has dosdevices/), appear as the\n"
         "                        first free COM port from COM3 on (the link dosdevices/comN),\n"
         "                        without USB ids, and come back under the same name\n"
         "  --plug-after MS       plug in only after MS milliseconds\n"
         "  --usb-id VID:PID      the USB ids (default 1a86:55d4)\n"
         "  --usb-serial TEXT     the USB serial number (default: none)\n"
         "  --come-back-as VERSION  after a good update, restart: unplug, and after\n"
         "                        --come-back-after MS (default 500) plug in again under another\n"
         "                        device name, running VERSION\n"
         "  --leave-after-check   once back, unplug and end after the version has been read\n"
         "                        (or after 30 s when nobody reads it)\n";
}

}  // namespace kestrel_sim
