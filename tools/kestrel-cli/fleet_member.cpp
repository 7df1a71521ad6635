#include "tools/kestrel-cli/fleet_member.h"

#include <cwchar>
#include <iostream>
#include <string>

#include "platform/child_process.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kestrel_cli {
namespace {

using platform::StandardStream;

// The program's captions of the question and of the version box ("INFOMATION" is its own
// spelling), and the words in front of the version in the latter.
constexpr const wchar_t* kQuestionCaption = L"CONFIRMATION";
constexpr const wchar_t* kVersionCaption = L"INFOMATION";
constexpr const wchar_t* kVersionLead = L"OS Version : ";

// A stream buffer that collects what is written and hands it on as one record at each flush.
class RecordBuffer : public std::streambuf {
public:
  RecordBuffer(RecordKind kind, std::streambuf& target) : m_kind(kind), m_target(target) {}
  ~RecordBuffer() override { sync(); }

protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) m_pending += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    m_pending.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    if (m_pending.empty()) return 0;
    const std::string line = EncodeRecord({m_kind, {m_pending}});
    m_pending.clear();
    m_target.sputn(line.data(), static_cast<std::streamsize>(line.size()));
    return m_target.pubsync();
  }

private:
  RecordKind m_kind;
  std::streambuf& m_target;
  std::string m_pending;
};

}  // namespace

FleetMemberOutput::FleetMemberOutput(FleetMember member) : m_member(member) {
  if (m_member == FleetMember::None) return;
  // A stop passed on by the run that started this one is a stop request of this run.
  platform::HearStopRequestsFromParent();
  std::cout.flush();
  std::cerr.flush();
  m_pOut = std::cout.rdbuf();
  m_say = std::make_unique<RecordBuffer>(RecordKind::Say, *m_pOut);
  m_draw = std::make_unique<RecordBuffer>(RecordKind::Draw, *m_pOut);
  std::cout.rdbuf(m_say.get());
  m_pErr = std::cerr.rdbuf(m_draw.get());
  // A progress line is written in pieces and flushed once whole: one record for each.
  m_bErrUnitBuffered = (std::cerr.flags() & std::ios::unitbuf) != 0;
  std::cerr.unsetf(std::ios::unitbuf);
}

FleetMemberOutput::~FleetMemberOutput() {
  if (m_member == FleetMember::None) return;
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(m_pOut);
  std::cerr.rdbuf(m_pErr);
  if (m_bErrUnitBuffered) std::cerr.setf(std::ios::unitbuf);
}

bool FleetMemberOutput::ProgressForTerminal() const {
  switch (m_member) {
    case FleetMember::None: return platform::IsTerminal(StandardStream::Error);
    case FleetMember::Terminal: return true;
    case FleetMember::Log: return false;
  }
  return false;
}

int FleetMemberOutput::ProgressColumns() const {
  return m_member == FleetMember::None ? platform::TerminalColumns(StandardStream::Error) : 0;
}

void FleetMemberOutput::Report(const MemberResult& result) {
  if (m_member == FleetMember::None) return;
  std::cout.flush();
  std::cerr.flush();
  const std::string line = EncodeRecord(ResultRecord(result));
  m_pOut->sputn(line.data(), static_cast<std::streamsize>(line.size()));
  m_pOut->pubsync();
}

std::string LastMessage(const std::vector<ConsoleOperator::ShownBox>& boxes) {
  for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
    if (box->caption == kQuestionCaption || box->caption == kVersionCaption) continue;
    return platform::WideToCodePage(box->text);
  }
  return {};
}

std::string ShownVersion(const std::vector<ConsoleOperator::ShownBox>& boxes) {
  for (const ConsoleOperator::ShownBox& box : boxes) {
    if (box.caption != kVersionCaption) continue;
    const std::size_t lead = box.text.find(kVersionLead);
    // As the bytes the scanner sent (the table shows them by the rule for outside text).
    if (lead != std::wstring::npos) return platform::WideToFileName(box.text.substr(lead + std::wcslen(kVersionLead)));
  }
  return {};
}

}  // namespace kestrel_cli
