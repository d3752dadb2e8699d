// The bounded copies every fixed buffer goes through, and the system's
// error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/bounded_text.h"
#include "base/system_error.h"

namespace {

// Selects which bounded call a case runs; CopyFirst3 calls CopyTextN with a length of 3.
enum class Op { Copy, CopyFirst3, Append };

// One case: the operation, the bytes laid down before the call, the capacity passed, the source,
// whether the call should report that the whole text fit, and the text expected afterwards.
struct BoundedCase {
  const char* what;
  Op op;
  std::string before;  // the destination's first bytes, NUL not implied
  size_t capacity;
  const char* source;
  bool fits;
  std::string after;  // the destination up to its NUL
};

TEST(BoundedText, NeverWritesPastCapacityAndSaysWhenTextWasCut) {
  const BoundedCase cases[] = {
      {"copy fits exactly", Op::Copy, "", 4, "abc", true, "abc"},
      {"copy one byte too long", Op::Copy, "", 4, "abcd", false, "abc"},
      {"copy into capacity 1", Op::Copy, "", 1, "", true, ""},
      {"copy a character into capacity 1", Op::Copy, "", 1, "a", false, ""},
      {"copy into capacity 0", Op::Copy, "x", 0, "a", false, "x"},
      {"copy stops at the length", Op::CopyFirst3, "", 4, "abcdef", true, "abc"},
      {"copy stops at an early NUL", Op::CopyFirst3, "", 4, "ab", true, "ab"},
      {"copy of the length one byte too long", Op::CopyFirst3, "", 3, "abcdef", false, "ab"},
      {"append fits exactly", Op::Append, std::string("ab\0", 3), 4, "c", true, "abc"},
      {"append one byte too long", Op::Append, std::string("ab\0", 3), 4, "cd", false, "abc"},
      {"append to a full buffer", Op::Append, std::string("abc\0", 4), 4, "d", false, "abc"},
      {"append nothing to a full buffer", Op::Append, std::string("abc\0", 4), 4, "", true, "abc"},
      {"append to an unterminated buffer", Op::Append, "abcd", 4, "e", false, "abc"},
      {"append into capacity 1", Op::Append, std::string("\0", 1), 1, "a", false, ""},
      {"append nothing into capacity 1", Op::Append, std::string("\0", 1), 1, "", true, ""},
      {"append into capacity 0", Op::Append, "x", 0, "a", false, "x"},
  };
  for (const BoundedCase& c : cases) {
    char buffer[16];
    // Filling with '#' makes any byte written past the capacity visible, and leaves the buffer
    // unterminated when before holds no NUL, as in the "abcd" append case.
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, c.before.data(), c.before.size());
    bool fits = false;
    switch (c.op) {
      case Op::Copy: fits = CopyText(buffer, c.capacity, c.source); break;
      case Op::CopyFirst3: fits = CopyTextN(buffer, c.capacity, c.source, 3); break;
      case Op::Append: fits = AppendText(buffer, c.capacity, c.source); break;
    }
    EXPECT_EQ(fits, c.fits) << c.what;
    // With capacity 0 nothing may be written, so only the bytes laid down before are read; "x"
    // with capacity 0 must stay "x".
    const size_t end = c.capacity ? c.capacity : c.before.size();
    EXPECT_EQ(std::string(buffer, strnlen(buffer, end)), c.after) << c.what;
    if (c.capacity) {
      // Every nonzero capacity must hold a NUL within it, even when the text was cut.
      EXPECT_NE(std::memchr(buffer, 0, c.capacity), nullptr) << c.what << ": not terminated";
    }
    // Bytes from max(capacity, before size) onward must still be '#'; for the "abcd" append with
    // capacity 4, that is bytes 4 to 15.
    const size_t untouched = std::max(c.capacity, c.before.size());
    EXPECT_EQ(std::string(buffer + untouched, sizeof buffer - untouched), std::string(sizeof buffer - untouched, '#'))
        << c.what << ": written past the capacity";
  }
}

TEST(SystemErrorText, GivesTheSystemsWordsWithoutTheLineBreak) {
  char text[256];
  SystemErrorText(ERROR_ACCESS_DENIED, text, sizeof text);
  char expected[256] = {};
  // The system's own message is the reference; a zero result from find means the returned text is
  // a prefix of it, so only a trailing part such as the line break may differ.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                 expected, sizeof expected, nullptr);
  ASSERT_GT(std::strlen(expected), 2u);
  EXPECT_EQ(std::string(expected).find(text), 0u) << text;
  EXPECT_GT(std::strlen(text), 0u);
  const char last = text[std::strlen(text) - 1];
  EXPECT_NE(last, '\n');
  EXPECT_NE(last, '\r');

  // With no system text, the result is "Error " and the code in decimal: 0x2000FFFF is 536936447.
  SystemErrorText(0x2000FFFF, text, sizeof text);  // no system text
  EXPECT_STREQ(text, "Error 536936447.");

  char small[8];
  std::memset(small, '#', sizeof small);
  // Capacity 6 cuts that text to "Error" plus its NUL, and the two bytes past the capacity must
  // keep their '#'.
  SystemErrorText(0x2000FFFF, small, 6);
  EXPECT_STREQ(small, "Error");
  EXPECT_EQ(std::string(small + 6, 2), "##");
}

}  // namespace
