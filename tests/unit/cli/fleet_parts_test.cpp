// The run on several ports without processes: what a port's run hands over survives the way
// (a message box's line breaks included), each way a run can end gets the row it deserves,
// and the progress block on a terminal shows what it should, as a terminal draws it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/kestrel-cli/fleet_display.h"
#include "tools/kestrel-cli/fleet_record.h"
#include "tools/kestrel-cli/fleet_table.h"

namespace kestrel_cli {
namespace {

// Each text is encoded, stripped of its final newline and decoded again, and must return byte for
// byte. The texts hold the characters that the record form itself uses: line ends, tabs,
// backslashes and a leading @.
TEST(FleetRecordTest, EveryTextComesBackAsItWasWritten) {
  const std::vector<std::string> texts = {
      "INFOMATION: ZR3 Current Infomation \r\n OS Version : 1.00\n",
      "\r_ZR3QUBXI.SY3 [##........] 3/21 blocks     \r_ZR3QUBXI.SY3 [##........] 3/21 blocks",
      "a\tb\\c\\\\d\\n",
      "",
      "@say\tnot a record inside a record\n",
  };
  for (const RecordKind kind : {RecordKind::Say, RecordKind::Draw}) {
    for (const std::string& text : texts) {
      const std::string line = EncodeRecord({kind, {text}});
      // Must hold before going on: the lines below cut off the last character, and on an empty
      // line size() - 1 would wrap around.
      ASSERT_TRUE(line.ends_with("\n")) << line;
      EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line only: " << line;
      const auto record = DecodeRecord(line.substr(0, line.size() - 1));
      ASSERT_TRUE(record) << line;
      EXPECT_EQ(record->kind, kind);
      EXPECT_EQ(record->fields, std::vector<std::string>{text});
    }
  }
}

// A result passes through two layers: DecodeRecord splits the line and undoes the escapes, then
// ReadResult gives the fields their meaning. The samples put a newline in a message and a tab in a
// version, so the escapes have to work field by field.
TEST(FleetRecordTest, AResultComesBackWhole) {
  const std::vector<MemberResult> results = {
      {Outcome::Completed, "Update completed.", "1.00", 3},
      {Outcome::Failed, "Device not exist or device power off.\n Please check cable connect, device!", "", {}},
      {Outcome::Cancelled, "", "4.21\t(beta)", 0},
      {Outcome::LeftWriting, "", "1.00", 0},
  };
  for (const MemberResult& result : results) {
    const std::string line = EncodeRecord(ResultRecord(result));
    const auto record = DecodeRecord(line.substr(0, line.size() - 1));
    ASSERT_TRUE(record) << line;
    const auto read = ReadResult(*record);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(read->outcome, result.outcome) << line;
    EXPECT_EQ(read->message, result.message);
    EXPECT_EQ(read->version, result.version);
    // Both sides are optional, so a result without a count must come back without one: {} turned
    // into 0 would fail here, as would 0 turned into {}.
    EXPECT_EQ(read->resends, result.resends);
  }
}

// There are two levels of refusal. The first group fails in DecodeRecord: a kind with no tab after
// it, a longer word that merely begins with a kind, an unknown escape, an escape cut short, and an
// empty line.
TEST(FleetRecordTest, WhatIsNoRecordIsTakenAsPlainText) {
  for (const std::string line : {"Segmentation fault", "@say", "@saying\tx", "@say\tbad \\x escape",
                                 "@draw\tends in a lone backslash \\", ""}) {
    EXPECT_FALSE(DecodeRecord(line)) << line;
  }
  // These are well-formed records, so DecodeRecord accepts them whatever the number or content of
  // their fields. ReadResult is what rejects an unknown outcome, a resend count that is not a
  // non-negative number, and a result with too few fields.
  for (const std::string line : {"@result\tmaybe\tmessage\t1.00\t", "@result\tcompleted\tmessage\t1.00\tmany",
                                 "@result\tcompleted\tmessage\t1.00\t-1", "@result\tcompleted\tmessage"}) {
    const auto record = DecodeRecord(line);
    ASSERT_TRUE(record) << line;
    EXPECT_FALSE(ReadResult(*record)) << line;
  }
}

// A row is drawn from three sources: the error of a failed start, the result the run handed over,
// and its exit status. The status can overrule the result: the same completed result gives
// Completed with 0, Cancelled with 143 and Failed with 1.
TEST(FleetTableTest, EachEndingOfAPortsRunGetsItsRow) {
  const MemberResult updated{Outcome::Completed, "Update completed.", "1.00", 2};
  const MemberResult missing{Outcome::Failed, "Device not exist or device power off.\n Please check cable connect, device!",
                             "", {}};
  const MemberResult declined{Outcome::Cancelled, "", "1.00", {}};
  const MemberResult versionShown{Outcome::Completed, "", "4.21", {}};
  struct Case {
    const char* what;
    PortEnding ending;
    Outcome outcome;
    std::string text, version, resends;
  };
  // Statuses above 128 follow the shell's convention of 128 plus the signal number: 129 is SIGHUP,
  // 130 SIGINT, 143 SIGTERM and 139 SIGSEGV. The first three count as cancelled, while 139 is a
  // failure. A dash stands for a version or resend count that is not known, which differs from a
  // count of 0.
  const std::vector<Case> cases = {
      {"completed", {"COM4", "", updated, 0}, Outcome::Completed, "Update completed.", "1.00", "2"},
      {"the program's message on one line",
       {"COM5", "", missing, 1}, Outcome::Failed,
       "Device not exist or device power off. Please check cable connect, device!", "-", "-"},
      {"a version check shows no message but the version",
       {"COM6", "", versionShown, 0}, Outcome::Completed, "update completed", "4.21", "-"},
      {"declined", {"COM4", "", declined, 1}, Outcome::Cancelled, "update cancelled", "1.00", "-"},
      {"ended by Ctrl-C", {"COM4", "", std::nullopt, 130}, Outcome::Cancelled, "update cancelled", "-", "-"},
      {"ended cleanly after SIGTERM", {"COM4", "", updated, 143}, Outcome::Cancelled, "update cancelled", "1.00", "2"},
      {"terminal gone", {"COM4", "", std::nullopt, 129}, Outcome::Cancelled, "update cancelled", "-", "-"},
      // Stopped while the scanner wrote: never "cancelled", whether the run said so or only
      // its status does (asked twice, it ends without a result).
      {"left writing", {"COM4", "", MemberResult{Outcome::LeftWriting, "", "1.00", 0}, 5}, Outcome::LeftWriting,
       "left writing: the scanner has the whole image and is writing it; do not unplug it", "1.00", "0"},
      {"left writing, asked twice", {"COM4", "", std::nullopt, 5}, Outcome::LeftWriting,
       "left writing: the scanner has the whole image and is writing it; do not unplug it", "-", "-"},
      {"crashed", {"COM4", "", std::nullopt, 139}, Outcome::Failed,
       "ended without saying how (exit status 139)", "-", "-"},
      {"said completed, exited otherwise",
       {"COM4", "", updated, 1}, Outcome::Failed, "Update completed. (but exit status 1)", "1.00", "2"},
      {"never started", {"COM4", "No such file or directory", std::nullopt, std::nullopt}, Outcome::Failed,
       "could not start: No such file or directory", "-", "-"},
  };
  for (const Case& c : cases) {
    // The command's name goes into the texts made up for runs without a message of their own, such
    // as "update completed".
    const TableRow row = RowFor(c.ending, "update");
    EXPECT_EQ(row.outcome, c.outcome) << c.what;
    EXPECT_EQ(row.outcomeText, c.text) << c.what;
    EXPECT_EQ(row.version, c.version) << c.what;
    EXPECT_EQ(row.resends, c.resends) << c.what;
  }
}

// Columns are as wide as their widest cell plus two spaces, the heading included: "Update
// completed." has 17 characters, so the next column starts 19 further on. The last column is not
// padded, and 21.44 seconds are shown with one decimal.
TEST(FleetTableTest, ColumnsLineUp) {
  PortEnding done{"COM4", "", MemberResult{Outcome::Completed, "Update completed.", "1.00", 0}, 0, 21.44};
  PortEnding gone{"COM12", "", std::nullopt, 130, 3.0};
  EXPECT_EQ(Table({RowFor(done, "update"), RowFor(gone, "update")}),
            "port   outcome            OS version  time    resends\n"
            "COM4   Update completed.  1.00        21.4 s  0\n"
            "COM12  update cancelled   -           3.0 s   -\n");
}

// A terminal as far as the block uses one: a screen of lines that the cursor moves over.
class Screen {
public:
  // Understands just three escapes: cursor up, erase line (2K) and erase from the cursor to the
  // end (J); another one fails the test. An escape must be whole within one call, but the cursor
  // and the lines carry over between calls. The function returns void because the ASSERT macros
  // and FAIL leave it with a plain return.
  void Write(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[++i], '[');
        int n = 0;
        while (i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9') n = n * 10 + (bytes[++i] - '0');
        ASSERT_LT(i + 1, bytes.size());
        const char command = bytes[++i];
        if (command == 'A') {
          // Stops at the top row, as a terminal does; the unsigned row would otherwise wrap
          // around.
          row_ = row_ >= static_cast<std::size_t>(n) ? row_ - n : 0;
        } else if (command == 'K' && n == 2) {
          // The cursor keeps its column, so text written next without a carriage return would be
          // padded from the left.
          Line().clear();
        } else if (command == 'J' && n == 0) {
          Line().resize(std::min(Line().size(), column_));
          lines_.resize(row_ + 1);
        } else {
          FAIL() << "unexpected escape " << command;
        }
      } else if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        ++row_;
        column_ = 0;
      } else {
        std::string& line = Line();
        // Writing replaces single characters and leaves the rest of the line alone: "abcdef"
        // followed by "\rxy" reads "xycdef". This is how leftovers of a longer line become visible
        // to the test. Lines do not wrap here, so keeping within the width is up to the display.
        if (line.size() <= column_) line.resize(column_ + 1, ' ');
        line[column_++] = c;
      }
    }
  }
  // The lines with something on them, and where the cursor stands.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = lines_;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  std::size_t Row() const { return row_; }

private:
  // Rows come into being when first used, since a newline can move the cursor below the last one.
  // The reference holds only until lines_ grows again.
  std::string& Line() {
    if (lines_.size() <= row_) lines_.resize(row_ + 1);
    return lines_[row_];
  }
  std::vector<std::string> lines_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

// The terminal is 40 columns wide. Names are padded to the longer one plus two spaces, 7 columns,
// and a cut line ends after 39, leaving the last column free.
TEST(FleetDisplayTest, OnATerminalEachPortKeepsOneLineBelowTheMessages) {
  std::ostringstream out;  // messages and progress on the same terminal
  FleetDisplay display({out, out, true, true, 40}, {"COM4", "COM12"});
  FleetDisplay::Clock::time_point now{};
  Screen screen;
  const auto show = [&] {
    // Time is handed in and moves one second per call, so the test need not wait for the clock.
    now += std::chrono::seconds(1);
    display.Refresh(now);
    screen.Write(out.str());
    // Emptied so that the screen gets each byte once; cursor movements played twice would put the
    // block in the wrong place.
    out.str("");
  };

  show();
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"COM4   starting", "COM12  starting"}));

  // A progress line longer than the terminal is wide is cut short; a shorter one drawn over
  // it (blanked out, then drawn again) leaves nothing of it behind.
  const std::string longLine = "_ZR3QUBXI.SY3 [####......] 8/21 blocks, 0 resends, 1.1 KiB/s";
  display.Draw(0, "\r" + longLine);
  show();
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"COM4   _ZR3QUBXI.SY3 [####......] 8/21 ",
                                                       "COM12  starting"}));
  const std::string shortLine = "_ZR3QUBXI.SY3 9/21";
  // The long line has 60 characters and the short one 18, so 42 blanks wipe out the rest before
  // the short text is drawn again. The blanks must not show up in the port's line.
  display.Draw(0, "\r" + shortLine + std::string(longLine.size() - shortLine.size(), ' ') + "\r" + shortLine);
  show();
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{"COM4   _ZR3QUBXI.SY3 9/21", "COM12  starting"}));

  // A message is printed above the block with the port's name before each of its lines, and its
  // first line also becomes the port's own line, cut to the width.
  display.Say(1, "ERROR: Device not exist or device power off.\n Please check cable connect, device!\n");
  show();
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{
                                "COM12: ERROR: Device not exist or device power off.",
                                "COM12:  Please check cable connect, device!",
                                "COM4   _ZR3QUBXI.SY3 9/21",
                                "COM12  ERROR: Device not exist or devic",
                            }));

  // All of this happens before the next refresh, so "scanner writing" is never seen: the ending
  // replaces it. An ending changes the port's line without adding a message above, and a message
  // without a final newline still gets whole lines.
  display.Draw(0, "\n");
  display.Draw(0, "\rscanner writing ... 3 s");
  display.Ended(1, "Device not exist or device power off. Please check cable connect, device!");
  display.Say(0, "INFORMATION: Update completed.\nkestrel-cli: update completed");
  display.Ended(0, "Update completed.");
  show();
  EXPECT_EQ(screen.Lines(), (std::vector<std::string>{
                                "COM12: ERROR: Device not exist or device power off.",
                                "COM12:  Please check cable connect, device!",
                                "COM4: INFORMATION: Update completed.",
                                "COM4: kestrel-cli: update completed",
                                "COM4   Update completed.",
                                "COM12  Device not exist or device power",
                            }));

  // The table comes next, on the same terminal: the block makes room for it.
  display.Finish();
  // The stream was emptied by the last show, so this plays only what Finish wrote.
  screen.Write(out.str());
  EXPECT_EQ(screen.Lines().size(), 4u);
  // Rows count from 0, so with four message lines left the cursor stands at the start of the free
  // row right below them, where the block began.
  EXPECT_EQ(screen.Row(), 4u);
}

}  // namespace
}  // namespace kestrel_cli
