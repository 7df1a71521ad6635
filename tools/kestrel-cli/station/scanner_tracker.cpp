/*
 * Moves each device through a chain of phases, from the first version check over the update and
 * the restart to the second check, and answers events with the actions that follow. `DevicesNow`
 * adds, finds again and forgets devices, `RunEnded` advances the one whose run ended, and `Tick`
 * and `Stop` end the wait for a restart. They share `m_scanners`, keyed by a number that stays the
 * same when path or identity changes. The caller must report the end of each run it is asked for,
 * or that device stays in its phase.
 */
#include "tools/kestrel-cli/station/scanner_tracker.h"

#include <algorithm>

namespace kestrel_cli::station {
namespace {

// Runs tried again when the version check (the station's, or an update's own, before it has
// written anything) goes unanswered: a scanner may be seen a moment before it answers, and
// the program waits only 300 ms for the answer, which a busy machine may miss.
constexpr int kRetries = 2;

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The version a scanner gave, when it answered as a scanner does.
std::optional<std::string> ScannerVersion(const RunEnd& end) {
  // A result record alone is not enough: a run that reports Completed but exits with a status
  // other than 0 counts as unanswered, and so does one without a version text.
  if (!end.result || end.result->outcome != Outcome::Completed || end.exitStatus != 0) return std::nullopt;
  if (end.result->version.empty()) return std::nullopt;
  return end.result->version;
}

std::string MessageOf(const RunEnd& end, const std::string& otherwise) {
  if (end.result && !end.result->message.empty()) return end.result->message;
  return otherwise;
}

}  // namespace

// With a serial number the path is left out, so the identity outlives a change of device name.
// Without one, a new name makes a new identity, and `DevicesNow` has to match the scanner by its
// USB ids instead.
std::string IdentityOf(const SeenDevice& device) {
  if (!device.serialNumber.empty()) {
    return "usb " + device.vendorId + ":" + device.productId + " " + device.serialNumber;
  }
  return "path " + device.path;
}

// Both filters must pass when both are set. Ids compare without regard to case, serial numbers
// exactly.
bool ScannerTracker::Taken(const SeenDevice& device) const {
  if (!m_rules.usbIds.empty()) {
    const bool listed = std::any_of(m_rules.usbIds.begin(), m_rules.usbIds.end(), [&device](const auto& id) {
      return SameText(id.first, device.vendorId) && SameText(id.second, device.productId);
    });
    if (!listed) return false;
  }
  if (!m_rules.serials.empty()) {
    const bool listed = std::find(m_rules.serials.begin(), m_rules.serials.end(), device.serialNumber) !=
                        m_rules.serials.end();
    if (!listed) return false;
  }
  return true;
}

std::vector<Action> ScannerTracker::DevicesNow(const std::vector<SeenDevice>& devices, Clock::time_point now) {
  std::vector<Action> actions;
  const bool atStart = !m_started;
  m_started = true;

  // Which of the known ones are still there, and where.
  for (auto& [id, scanner] : m_scanners) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&scanner](const SeenDevice& d) { return IdentityOf(d) == scanner.identity; });
    const bool present = found != devices.end();
    // Noted here only while waiting for the restart; a scanner that went away during the update
    // itself is caught in `RunEnded`, from `present`.
    if (scanner.present && !present && scanner.phase == Phase::AwaitingReturn) scanner.wentAway = true;
    scanner.present = present;
    if (!present) continue;
    // Either sign of a restart will do: it was seen to be gone, or it has another path. The second
    // catches a restart between two calls, as when a serial number last seen at /dev/ttyACM0 is
    // next listed at /dev/ttyACM1. This needs the old path, so `device` is replaced only
    // afterwards.
    const bool cameBack = scanner.phase == Phase::AwaitingReturn && (scanner.wentAway || found->path != scanner.device.path);
    scanner.device = *found;
    if (cameBack) {
      scanner.phase = Phase::Rechecking;
      actions.push_back({Action::Kind::CheckVersion, id, scanner.device.path, {}, {}});
    }
  }
  // Those that went away for good are forgotten: when they come again, they are new.
  for (auto it = m_scanners.begin(); it != m_scanners.end();) {
    const Phase phase = it->second.phase;
    // An absent scanner in any other phase still has a run that will end or a return to wait for,
    // and `RunEnded` and `Tick` need its entry.
    if (!it->second.present && (phase == Phase::Done || phase == Phase::Ignored)) {
      it = m_scanners.erase(it);
    } else {
      ++it;
    }
  }

  for (const SeenDevice& device : devices) {
    const std::string identity = IdentityOf(device);
    const bool known = std::any_of(m_scanners.begin(), m_scanners.end(),
                                   [&identity](const auto& entry) { return entry.second.identity == identity; });
    if (known) continue;
    // A scanner without a serial number cannot be known again by it: one that went away after
    // its update and a device with its USB ids that comes meanwhile are taken to be the same.
    const auto restarted = std::find_if(m_scanners.begin(), m_scanners.end(), [&device](const auto& entry) {
      const Scanner& s = entry.second;
      // The loop above has already set `wentAway` in this same call, so a scanner that leaves one
      // path and appears at another in a single listing is matched too. Without the test for an
      // empty vendor id, two devices that are not USB would match, their ids being equally empty.
      return s.phase == Phase::AwaitingReturn && s.wentAway && s.device.serialNumber.empty() &&
             device.serialNumber.empty() && !device.vendorId.empty() && s.device.vendorId == device.vendorId &&
             s.device.productId == device.productId;
    });
    if (restarted != m_scanners.end()) {
      Scanner& scanner = restarted->second;
      scanner.device = device;
      // This identity holds the path and must follow it, or the next call would take the scanner
      // for a new device.
      scanner.identity = identity;
      scanner.present = true;
      scanner.phase = Phase::Rechecking;
      actions.push_back({Action::Kind::CheckVersion, restarted->first, device.path, {}, {}});
      continue;
    }
    Scanner scanner;
    scanner.device = device;
    scanner.identity = identity;
    scanner.started = now;
    scanner.startedUtc = std::chrono::system_clock::now();
    const std::uint64_t id = m_nextId++;
    // Devices left alone are stored all the same, which makes them known at the next call. Once
    // unplugged they are forgotten, and plugged in again they are judged as new.
    if (atStart && !m_rules.takePresent) {
      scanner.phase = Phase::Ignored;
      actions.push_back({Action::Kind::Note, id, device.path, {}, "there at the start: left alone"});
    } else if (!Taken(device)) {
      scanner.phase = Phase::Ignored;
    } else {
      scanner.phase = Phase::Checking;
      actions.push_back({Action::Kind::CheckVersion, id, device.path, {}, {}});
    }
    m_scanners.emplace(id, std::move(scanner));
  }
  return actions;
}

Action ScannerTracker::Finish(std::uint64_t id, Scanner& scanner, Outcome outcome, std::string message,
                              const std::string& versionAfter, Clock::time_point now) {
  // Only a scanner that was seen again after its restart has a device after it (the same one
  // when it never went away).
  const bool cameBack = scanner.phase == Phase::Rechecking;
  // Set only after the phase was read above, as `deviceAfter` depends on it. Done also keeps later
  // events from making a second record.
  scanner.phase = Phase::Done;
  Action action;
  action.kind = Action::Kind::Record;
  action.scanner = id;
  StationRecord& record = action.record;
  record.outcome = outcome;
  // `deviceBefore` is set only once an update has completed; a record made earlier names the path
  // the scanner has now.
  record.device = scanner.deviceBefore.empty() ? scanner.device.path : scanner.deviceBefore;
  if (cameBack) record.deviceAfter = scanner.device.path;
  record.vendorId = scanner.device.vendorId;
  record.productId = scanner.device.productId;
  record.serialNumber = scanner.device.serialNumber;
  record.message = std::move(message);
  record.versionBefore = scanner.versionBefore;
  record.versionAfter = versionAfter;
  record.seconds = std::chrono::duration<double>(now - scanner.started).count();
  record.resends = scanner.resends;
  record.started = scanner.startedUtc;
  return action;
}

// Judges the ended run by the scanner's phase, since `end` does not say whether it was a check or
// an update. This holds only while a scanner has one run at a time.
std::vector<Action> ScannerTracker::RunEnded(std::uint64_t id, const RunEnd& end, Clock::time_point now) {
  const auto found = m_scanners.find(id);
  if (found == m_scanners.end()) return {};
  Scanner& scanner = found->second;
  const std::optional<std::string> version = ScannerVersion(end);
  const bool cancelled = end.stopped || (end.result && end.result->outcome == Outcome::Cancelled);
  switch (scanner.phase) {
    case Phase::Checking:
      if (cancelled) {
        scanner.phase = Phase::Ignored;
        return {};
      }
      // With `kRetries` at 2 a silent device is asked three times: `retries` goes 0, 1, 2, and the
      // third failure falls through. An absent one is not asked again, as there is nothing to
      // open.
      if (!version && scanner.present && scanner.retries < kRetries) {
        ++scanner.retries;
        return {{Action::Kind::CheckVersion, id, scanner.device.path, {}, {}}};
      }
      if (!version) {
        scanner.phase = Phase::Ignored;
        if (!scanner.present) return {{Action::Kind::Note, id, scanner.device.path, {}, "went away during its version check"}};
        return {Finish(id, scanner, Outcome::NoScanner,
                       MessageOf(end, "no answer to the version check") + " (left alone until it is unplugged)", "", now)};
      }
      scanner.versionBefore = *version;
      // The device may have answered and then been unplugged; an update must not start on a path
      // that is no longer there.
      if (!scanner.present) {
        scanner.phase = Phase::Ignored;
        return {{Action::Kind::Note, id, scanner.device.path, {}, "went away after its version check"}};
      }
      if (!m_rules.want.empty() && *version == m_rules.want) {
        return {Finish(id, scanner, Outcome::UpToDate, "already runs the wanted version: left alone", "", now)};
      }
      scanner.phase = Phase::Updating;
      scanner.retries = 0;
      return {{Action::Kind::Update, id, scanner.device.path, {}, {}}};
    case Phase::Updating:
      if (end.result) scanner.resends = end.result->resends;
      // LeftWriting outranks the cancelling: it goes on to the failure branch below, which keeps
      // that outcome for the record.
      if (cancelled && !(end.result && end.result->outcome == Outcome::LeftWriting)) return {Finish(id, scanner, Outcome::Cancelled, "update cancelled", "", now)};
      if (end.result && end.result->outcome == Outcome::NoScanner && scanner.present && scanner.retries < kRetries) {
        // Its own version check went unanswered, so nothing was written: it may be tried again.
        ++scanner.retries;
        return {{Action::Kind::Update, id, scanner.device.path, {}, {}}};
      }
      // A missing result record is a failure even with exit status 0, and so is NoScanner once its
      // retries are used up.
      if (!end.result || end.result->outcome != Outcome::Completed || end.exitStatus != 0) {
        // A scanner left writing is told as such: it must not be unplugged yet.
        const bool leftWriting = end.result && end.result->outcome == Outcome::LeftWriting;
        return {Finish(id, scanner, leftWriting ? Outcome::LeftWriting : Outcome::Failed, MessageOf(end, "update failed"),
                       "", now)};
      }
      scanner.phase = Phase::AwaitingReturn;
      scanner.retries = 0;
      scanner.deviceBefore = scanner.device.path;
      // The restart may have begun before the run ended. A scanner already absent counts as gone,
      // so the next listing that has it starts the recheck.
      scanner.wentAway = !scanner.present;
      scanner.returnDeadline = now + m_rules.returnWait;
      return {{Action::Kind::Note, id, scanner.device.path, {}, "update completed; waiting for the scanner to restart"}};
    case Phase::Rechecking: {
      if (cancelled) return {Finish(id, scanner, Outcome::Cancelled, "check after the update cancelled", "", now)};
      if (!version && scanner.present && scanner.retries < kRetries) {
        ++scanner.retries;
        return {{Action::Kind::CheckVersion, id, scanner.device.path, {}, {}}};
      }
      if (!version) {
        return {Finish(id, scanner, Outcome::Failed,
                       "Update completed., but the version check after it failed: " + MessageOf(end, "no answer"), "", now)};
      }
      // Without a wanted version any change is a success: "1.4" to "1.5" completes, "1.4" to "1.4"
      // fails. With "1.5" wanted, only "1.5" completes, whatever ran before.
      const bool isNew = m_rules.want.empty() ? *version != scanner.versionBefore : *version == m_rules.want;
      if (!isNew) {
        const std::string why = m_rules.want.empty() ? "it still runs the version it ran before"
                                                     : "it does not run the wanted version";
        return {Finish(id, scanner, Outcome::Failed, "Update completed., but " + why, *version, now)};
      }
      return {Finish(id, scanner, Outcome::Completed, "Update completed.", *version, now)};
    }
    // No run belongs to these phases, so an end reported now changes nothing.
    case Phase::AwaitingReturn:
    case Phase::Done:
    case Phase::Ignored:
      break;
  }
  return {};
}

std::vector<Action> ScannerTracker::Tick(Clock::time_point now) {
  std::vector<Action> actions;
  for (auto& [id, scanner] : m_scanners) {
    if (scanner.phase != Phase::AwaitingReturn || now < scanner.returnDeadline) continue;
    if (scanner.present && !scanner.wentAway) {
      // It never restarted where the system could see it: it is checked where it is.
      scanner.phase = Phase::Rechecking;
      actions.push_back({Action::Kind::CheckVersion, id, scanner.device.path, {}, {}});
      continue;
    }
    const auto seconds = std::to_string(m_rules.returnWait.count());
    // Still in AwaitingReturn here, so `Finish` leaves `deviceAfter` empty.
    actions.push_back(Finish(id, scanner, Outcome::Failed,
                             "Update completed., but the scanner did not come back within " + seconds + " s", "", now));
  }
  return actions;
}

// Scanners with a run in progress are not touched: `RunEnded` settles them when that run ends.
std::vector<Action> ScannerTracker::Stop(Clock::time_point now) {
  std::vector<Action> actions;
  for (auto& [id, scanner] : m_scanners) {
    if (scanner.phase != Phase::AwaitingReturn) continue;
    actions.push_back(Finish(id, scanner, Outcome::Cancelled,
                             "Update completed.; the station stopped before the scanner came back", "", now));
  }
  return actions;
}

// An empty list means that no scanner is being checked, updated or waited for.
std::vector<ScannerTracker::Entry> ScannerTracker::Active() const {
  std::vector<Entry> entries;
  for (const auto& [id, scanner] : m_scanners) {
    if (scanner.phase == Phase::Done || scanner.phase == Phase::Ignored) continue;
    entries.push_back({id, scanner.device, scanner.phase, scanner.versionBefore});
  }
  return entries;
}

}  // namespace kestrel_cli::station
