// Arguments and how a Windows command line must hold them, for the quoting's tests.
#pragma once

#include <string>

namespace platform_test {

struct QuotingCase {
  const wchar_t* argument;
  const wchar_t* quoted;
};

inline constexpr QuotingCase kQuotingCases[] = {
    {L"update", L"update"},
    {L"--port=COM4", L"--port=COM4"},
    {L"C:\\fw\\_ZR3QUBXI.SY3", L"C:\\fw\\_ZR3QUBXI.SY3"},  // backslashes alone need nothing
    {L"", L"\"\""},                                        // an empty argument is still one
    {L"two words", L"\"two words\""},
    {L"tab\there", L"\"tab\there\""},
    {L"line\nbreak", L"\"line\nbreak\""},
    {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {L"\"", L"\"\\\"\""},
    // Backslashes before a quote are doubled, and the quote escaped once more.
    {L"a\\\"b", L"\"a\\\\\\\"b\""},
    // A folder with a blank that ends in a backslash: doubled before the closing quote, or
    // the closing quote would be taken for a quote inside the argument.
    {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
    {L"C:\\a b\\\\", L"\"C:\\a b\\\\\\\\\""},
    // Inside quotes, backslashes not before a quote stay single.
    {L"C:\\fw dir\\x.SY3", L"\"C:\\fw dir\\x.SY3\""},
    {L"%PATH% & ^|<>", L"\"%PATH% & ^|<>\""},  // no shell reads it: nothing else to escape
};

}  // namespace platform_test
