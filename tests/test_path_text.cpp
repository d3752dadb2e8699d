// Path text utilities, with the folder test run against real folders of the
// test prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/path_text.h"
#include "test_support.h"

using namespace testing_support;

namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

constexpr size_t kBuffer = 400;

// Some cases are longer than a folder text: the buffer grows to hold them.
std::string Apply(char* (*operation)(char*), const std::string& input) {
  std::vector<char> text(std::max(kBuffer, input.size() + 1));
  std::memcpy(text.data(), input.c_str(), input.size() + 1);
  EXPECT_EQ(operation(text.data()), text.data());
  return text.data();
}

// The accented cases are only meaningful in the Western European code page.
TEST(PathText, AnsiCodePageIsWesternEuropean) { EXPECT_EQ(GetACP(), 1252u); }

TEST(PathText, CapitalizeWords) {
  const TextCase cases[] = {
      {"c:\\program files\\adobe\\photoshop ab2\\plug-ins\\", "C:\\Program Files\\Adobe\\Photoshop Ab2\\Plug-Ins\\"},
      {"D:\\GRAPHICS\\EDIT9\\PLUGINS\\", "D:\\Graphics\\Edit9\\Plugins\\"},
      {"e:\\my_tools\\3d filters", "E:\\My_Tools\\3D Filters"},
      {"", ""},
      {"a", "A"},
      // An accented letter is a letter: no word starts after it, and only the
      // first character goes through the platform's conversion.
      {"c:\\\xFC" "ber\\x", "C:\\\xFC" "ber\\X"},
      {"\xFC" "ber", "\xDC" "ber"},
      // Only a to z are upper-cased after a non-letter.
      {"x[a]b^c`d", "X[A]B^C`D"},
      {"x\xE9y z", "X\xE9y Z"},
      // The code page's own pairs outside Latin-1: \xFF upper-cases to \x9F,
      // \x9A to \x8A; \xB5 has no upper case in it.
      {"\xFF" "a", "\x9F" "a"},
      {"\x9A" "x", "\x8A" "x"},
      {"\xB5" "x", "\xB5" "x"},
  };
  for (const TextCase& c : cases) {
    char text[kBuffer];
    std::strcpy(text, c.input.c_str());
    CapitalizeWords(text);
    EXPECT_EQ(std::string(text), c.expected) << "input " << c.input;
  }
}

TEST(PathText, EnsureTrailingBackslash) {
  const TextCase cases[] = {{"C:\\Dir", "C:\\Dir\\"}, {"C:\\Dir\\", "C:\\Dir\\"}, {"", "\\"}};
  for (const TextCase& c : cases) {
    char text[kBuffer];
    std::strcpy(text, c.input.c_str());
    EXPECT_EQ(EnsureTrailingBackslash(text, sizeof text), text);
    EXPECT_EQ(std::string(text), c.expected) << "input " << c.input;
  }
  // A full buffer stays as it is.
  char full[12] = "C:\\Full";
  std::memset(full + 8, '#', 4);
  EnsureTrailingBackslash(full, 8);
  EXPECT_STREQ(full, "C:\\Full");
  EXPECT_EQ(std::string(full + 8, 4), "####");
}

TEST(PathText, StripLeadingNonLetters) {
  const std::string longLetters = "C" + std::string(499, 'x');
  const TextCase cases[] = {
      {"\"C:\\Program Files\\App\\\"", "C:\\Program Files\\App\\\""},
      {"C:\\x", "C:\\x"},
      {"  ;D:\\y", "D:\\y"},
      {"123", ""},
      {std::string(400, '!') + "C:\\", ""},
      {std::string(389, '!') + "C:\\", "C"},
      {"", ""},
      {"\"\xC9t\xE9\\", "\xC9t\xE9\\"},
      // Multiplication and division signs are no letters; \x83 and \xAA are.
      {"\xD7\xF7\x83x", "\x83x"},
      {"\xB2\xAA" "b", "\xAA" "b"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Apply(StripLeadingNonLetters, c.input), c.expected) << c.input;

  char text[600];
  std::strcpy(text, longLetters.c_str());
  StripLeadingNonLetters(text);
  EXPECT_EQ(std::string(text), longLetters);
}

TEST(PathText, CutAfterLast) {
  const TextCase cases[] = {
      {"C:\\Program Files\\App\\app.exe", "C:\\Program Files\\App\\"},
      {"C:\\Dir\\", "C:\\"},
      {"\"C:\\P\\edit.exe\" \"%1\"", "\"C:\\P\\"},
      {"\\abc", "\\abc"},
      {"C:", "C:"},
      {"", ""},
      {"a\\\\", "a\\"},
  };
  for (const TextCase& c : cases) {
    char text[kBuffer];
    std::strcpy(text, c.input.c_str());
    EXPECT_EQ(CutAfterLast(text, '\\'), text);
    EXPECT_EQ(std::string(text), c.expected) << "input " << c.input;
  }
}

TEST(PathText, JoinPath) {
  struct JoinCase {
    const char* destination;
    const char* name;
    const char* base;
    const char* expected;
  } cases[] = {
      {"C:\\App", "plug-ins", nullptr, "C:\\App\\plug-ins"},
      {"C:\\App\\", "plug-ins", nullptr, "C:\\App\\plug-ins"},
      {"ignored", "fireworks.exe", "SOFTWARE\\X", "SOFTWARE\\X\\fireworks.exe"},
  };
  for (const JoinCase& c : cases) {
    char text[kBuffer];
    std::strcpy(text, c.destination);
    EXPECT_EQ(JoinPath(text, sizeof text, c.name, c.base), text);
    EXPECT_STREQ(text, c.expected);
  }
  // A result that does not fit is refused whole: the destination stays as it
  // was, and nothing is written past its capacity.
  struct FitCase {
    const char* destination;
    const char* base;
    size_t capacity;
    const char* expected;  // null: refused
  } fits[] = {
      {"", "C:\\base", 10, "C:\\base\\a"},
      {"", "C:\\base", 9, nullptr},
      {"", "C:\\base\\", 9, nullptr},
      {"C:\\app", nullptr, 9, "C:\\app\\a"},
      {"C:\\app\\", nullptr, 9, "C:\\app\\a"},
      {"C:\\app", nullptr, 8, nullptr},
  };
  for (const FitCase& c : fits) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, c.destination);
    char* joined = JoinPath(buffer, c.capacity, "a", c.base);
    const std::string label = std::string(c.base ? c.base : c.destination) + " in " + std::to_string(c.capacity);
    if (c.expected) {
      EXPECT_EQ(joined, buffer) << label;
      EXPECT_STREQ(buffer, c.expected) << label;
    } else {
      EXPECT_EQ(joined, nullptr) << label;
      EXPECT_STREQ(buffer, c.destination) << label;
    }
    EXPECT_EQ(std::string(buffer + c.capacity, sizeof buffer - c.capacity), std::string(sizeof buffer - c.capacity, '#'))
        << label;
  }
}

class TrimToExistingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateFolderPath(scratch.path() + "Program Files\\App"));
    ASSERT_TRUE(CreateFolderPath(scratch.path() + "Plugins"));
    ASSERT_TRUE(CreateFolderPath(scratch.path() + "ab"));
    WriteFileBytes(scratch.path() + "Program Files\\App\\app.exe", "MZ");
  }
  ScratchFolder scratch{"path_text"};
};

TEST_F(TrimToExistingFolderTest, FindsTheLongestExistingFolder) {
  const std::string s = scratch.path();
  const std::string slashed = "C:/qwtest/path_text/";
  struct TrimCase {
    std::string input;
    bool found;
    std::string result;
  } cases[] = {
      {s + "Program Files\\App\\app.exe", true, s + "Program Files\\App\\"},
      {s + "Program Files\\App\\\"", true, s + "Program Files\\App\\"},
      {s + "Program Files\\App\\plug-ins", true, s + "Program Files\\App\\"},
      {s + "Plugins\\", true, s + "Plugins"},
      {s + "Plugins", true, s + "Plugins"},
      {s + "Nothing\\There", false, s + "Nothing\\"},
      // Two trailing backslashes: only one goes.
      {s + "Plugins\\\\", true, s + "Plugins\\"},
      {s + "Missing\\\\", false, s + "Missing\\"},
      // A drive root is never tried.
      {"C:\\", false, "C:"},
      // Longer texts that name a drive root do not pass either.
      {"C:\\\\\\", false, "C:\\\\"},
      // A text that names a drive root is refused whole, not shortened to a
      // folder it never named (C:\Windows\. is C:\Windows).
      {"C:\\..\\", false, "C:\\.."},
      {"C:\\Windows\\..", false, "C:\\Windows\\.."},
      {s + "Plugins\\..\\..\\..", false, s + "Plugins\\..\\..\\.."},
      {"C:\\qwtest\\..\\x", false, "C:\\qwtest\\..\\"},
      {"C:\\x", false, "C:\\"},
      {"", false, ""},
      // A text spelled with slashes is searched up to its last slash; in
      // one spelled with backslashes a slash may start an argument.
      {slashed + "Program Files/App/app.exe", true, slashed + "Program Files/App/"},
      {slashed + "Plugins/", true, slashed + "Plugins"},
      {slashed + "Nothing/There", false, slashed + "Nothing/"},
      {s + "Program Files\\App\\app.exe /s", true, s + "Program Files\\App\\"},
  };
  ASSERT_FALSE(FolderExists("C:\\x"));
  for (const TrimCase& c : cases) {
    char text[kBuffer];
    std::strcpy(text, c.input.c_str());
    EXPECT_EQ(TrimToExistingFolder(text), c.found) << c.input;
    EXPECT_EQ(std::string(text), c.result) << c.input;
  }
}

TEST_F(TrimToExistingFolderTest, TriesRelativeTextFromTheDrivesCurrentFolder) {
  ASSERT_TRUE(SetCurrentDirectoryA(scratch.path().c_str()));
  char text[kBuffer] = "C:abc";
  EXPECT_TRUE(TrimToExistingFolder(text));
  EXPECT_STREQ(text, "C:ab");

  ASSERT_TRUE(SetCurrentDirectoryA((scratch.path() + "Plugins").c_str()));
  std::strcpy(text, "C:abc");
  EXPECT_FALSE(TrimToExistingFolder(text));
  EXPECT_STREQ(text, "C:a");
}

}  // namespace
