// The payload packer's names: for a file name, the stored resource name that
// the installer's DecodePayloadName turns back into exactly that name, or a
// refusal that says which character is at fault.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "install/payload_name.h"
#include "tools/payload_name_encoder.h"

namespace {

// Copies the stored name into a writable array before decoding; Stored never writes more than 1024
// bytes, so the strcpy always fits.
std::string Decoded(const std::string& stored) {
  char text[1024];
  std::strcpy(text, stored.c_str());
  return DecodePayloadName(text);
}

// Encodes, checks the stored form is upper case and fits the installer's
// MAX_PATH copy, and returns it; empty when refused.
std::string Stored(const std::string& name) {
  char stored[1024];
  // Passing nullptr asks for no reason; a refusal comes back as an empty string, which callers
  // compare against or which fails the round trip.
  if (!EncodePayloadName(name.c_str(), stored, sizeof stored, nullptr)) return "";
  // These are non-fatal checks, so the name is still returned and the caller's own checks still
  // run.
  for (const char* c = stored; *c; ++c) EXPECT_FALSE(*c >= 'a' && *c <= 'z') << name << " -> " << stored;
  EXPECT_LT(std::strlen(stored), 260u) << name;
  return stored;
}

TEST(EncodePayloadName, GivesTheStoredNamesTheInstallerDecodes) {
  const struct {
    const char* name;
    const char* stored;
  } cases[] = {
      {"Tesserella3d.8bf", "TESSERELLA3:D.8BF"},
      {"Tesserella3D.8bf", "TESSERELLA3D.8BF"},
      {"My Filter 2.8bf", "MY_FILTER_2.8BF"},
      {"Old Master's Brush.8bf", "OLD_MASTER'S_BRUSH.8BF"},
      {"PresetsSketchesbin", "PRESETS__SKETCHESBIN"},
      {"PresetsBouquetsbin", "PRESETS__BOUQUETSBIN"},
      {"PresetsPatternsbin", "PRESETS__PATTERNSBIN"},
      {"PresetsSketches.bin", "PRESETS__SKETCHES.BIN"},
      // A lower-case start is kept by a ":" the decoder drops.
      {"tesserella.8bf", ":TESSERELLA.8BF"},
      {"x", ":X"},
      {"X8Y", "X8__Y"},
      {"X9y", "X9:Y"},
      {"a_b", ":A:_B"},
      {"Two  Spaces", "TWO_ SPACES"},
      {"Three   Spaces", "THREE_ _SPACES"},
      {"Lens Kit (x64).8bf", "LENS_KIT_(:X64).8BF"},
      {".hidden", ".HIDDEN"},
  };
  // Each case checks the exact stored form and also that decoding it gives back the original, e.g.
  // "X9y" must become "X9:Y" and return as "X9y".
  for (const auto& c : cases) {
    const std::string stored = Stored(c.name);
    EXPECT_EQ(stored, c.stored) << c.name;
    EXPECT_EQ(Decoded(stored), c.name) << c.name;
  }
}

TEST(EncodePayloadName, RoundTripsRealLookingNames) {
  const char* const names[] = {
      "Tesserella3d.8bf",        "Kaleido Lens Pro.8bf",       "ArtFilter-Pro (x64).8bf",
      "glowEffect_v2.8bf",       "Penwright Sketch Kit.8bf",   "Loomwise 2024 Patterns.8bf",
      "readme.txt",              "LICENSE",                    "Quenwold's Halftone 8x8.8bf",
      "PresetsSketchesbin",      "My_Presets__Bouquetsbin",    "a.b.c.8BF",
      "ALLCAPS.8BF",             "mixedCASE123abc.8bf",        "Filter #3 & More!.8bf",
      "_leading underscore.8bf", " leading space.8bf",         "8ball.8bf",
      "Tab-Less~Name{1}[2].8bf", "O'Neil's 'quoted'.8bf",      "semi;colon,comma=equals+plus.8bf",
  };
  // A refused name yields "", which never decodes to a non-empty name, so a refusal also fails
  // this check.
  for (const char* name : names) EXPECT_EQ(Decoded(Stored(name)), name) << name;
}

// Every name of up to three characters over the characters the decoder
// treats differently.
TEST(EncodePayloadName, RoundTripsEveryShortName) {
  const std::string alphabet = "aA8 _.'3";
  int checked = 0;
  // Lengths 1 to 3 over eight characters give 8 + 64 + 512 = 584 names.
  for (size_t length = 1; length <= 3; ++length) {
    std::string name(length, ' ');
    size_t total = 1;
    for (size_t n = 0; n < length; ++n) total *= alphabet.size();
    for (size_t code = 0; code < total; ++code) {
      // Treats code as base-8 digits, least significant first: code 9 with length 2 gives name[0]
      // = alphabet[1] = 'A' and name[1] = alphabet[1] = 'A', so "AA".
      for (size_t k = 0, rest = code; k < length; ++k, rest /= alphabet.size()) name[k] = alphabet[rest % alphabet.size()];
      // A name ending in a space or a dot must be refused rather than round-tripped.
      const bool trailing = name.back() == ' ' || name.back() == '.';
      const std::string stored = Stored(name);
      if (trailing) {
        EXPECT_EQ(stored, "") << '"' << name << '"';
      } else {
        EXPECT_EQ(Decoded(stored), name) << '"' << name << "\" stored as \"" << stored << '"';
        ++checked;
      }
    }
  }
  // Two of the eight last characters are refused, so 6 + 48 + 384 = 438 names are checked; a lower
  // count means the enumeration broke.
  EXPECT_GT(checked, 400);
}

TEST(EncodePayloadName, RoundTripsGeneratedNames) {
  const std::string alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _.'-()&#!~{}[];,=+@$%^`";
  // A fixed seed makes every run try the same 20000 names, so a failure can be reproduced.
  std::mt19937 random(20261212);
  for (int n = 0; n < 20000; ++n) {
    // Lengths run from 1 to 60.
    std::string name(1 + random() % 60, ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    while (name.back() == ' ' || name.back() == '.') name.back() = 'q';
    const std::string stored = Stored(name);
    // ASSERT stops at the first failure, so one bad name does not flood the output.
    ASSERT_FALSE(stored.empty()) << '"' << name << '"';
    ASSERT_EQ(Decoded(stored), name) << '"' << name << "\" stored as \"" << stored << '"';
  }
}

TEST(EncodePayloadName, RefusesNamesWindowsWouldNotTakeAndSaysWhere) {
  const struct {
    const char* name;
    bool aboutCharacter;
    // Zero-based index of the offending byte, e.g. 1 for the ':' in "a:b.8bf" and 3 for the first
    // non-ASCII byte.
    size_t position;
  } cases[] = {
      {"Caf\xC3\xA9.8bf", true, 3},      {"tab\there.8bf", true, 3},  {"what?.8bf", true, 4},
      {"a:b.8bf", true, 1},              {"back\\slash", true, 4},    {"quote\".8bf", true, 5},
      {"trailing.", true, 8},            {"trailing ", true, 8},      {"", false, 0},
      {"CON", false, 0},                 {"nul.txt", false, 0},       {"Com7.8bf", false, 0},
  };
  for (const auto& c : cases) {
    char stored[1024];
    NameProblem problem;
    EXPECT_FALSE(EncodePayloadName(c.name, stored, sizeof stored, &problem)) << c.name;
    EXPECT_EQ(problem.aboutCharacter, c.aboutCharacter) << c.name;
    // Refusals of the whole name, such as an empty name or a reserved device name like CON, NUL or
    // COM7, carry no position to check.
    if (c.aboutCharacter) {
      EXPECT_EQ(problem.position, c.position) << c.name;
    }
    // Every refusal, of either kind, must carry a non-empty reason.
    EXPECT_STRNE(problem.reason, "") << c.name;
  }
  // Device names only as the whole base name.
  EXPECT_EQ(Decoded(Stored("Console.8bf")), "Console.8bf");
  // COM10 is not a reserved device name, and "Console" only starts with CON, so both must
  // round-trip.
  EXPECT_EQ(Decoded(Stored("COM10.8bf")), "COM10.8bf");
}

TEST(EncodePayloadName, RefusesWhatDoesNotFit) {
  // 255 characters is the longest accepted name; one more character is refused.
  const std::string longest = "x" + std::string(254, 'a');
  EXPECT_EQ(Decoded(Stored(longest)), longest);
  EXPECT_EQ(Stored(longest + "a"), "");
  // Every upper-case letter after the first costs two more characters.
  EXPECT_EQ(Stored(std::string(200, 'A')), "");
  char small[8];
  NameProblem problem;
  // The stored form "TESSERELLA3:D.8BF" needs 18 bytes with its terminator, more than the 8 given,
  // so the refusal is about the whole name rather than a character.
  EXPECT_FALSE(EncodePayloadName("Tesserella3d.8bf", small, sizeof small, &problem));
  EXPECT_FALSE(problem.aboutCharacter);
}

}  // namespace
