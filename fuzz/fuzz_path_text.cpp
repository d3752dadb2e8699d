// The path utilities and AddCandidateFolder on any text, in buffers of the
// size their callers give them: nothing is written past a buffer, each
// operation keeps its promise about the text, and the candidate list stays
// sound however many texts are offered and lists every plain spelling of an
// existing folder.
#include <memory>

#include "discovery/path_text.h"
#include "fuzz_support.h"

namespace {

// A heap buffer of exactly `capacity` bytes holding `text`.
std::unique_ptr<char[]> Buffer(const std::string& text, size_t capacity) {
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::memset(buffer.get(), 0, capacity);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  return buffer;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void CheckOperations(const std::string& text, fuzz::Input& input) {
  const size_t capacity = text.size() + 1 + input.Number(3);
  {
    auto buffer = Buffer(text, capacity);
    CapitalizeWords(buffer.get());
    FUZZ_CHECK(std::strlen(buffer.get()) == text.size(), text);
    std::string again = buffer.get();
    auto second = Buffer(again, again.size() + 1);
    CapitalizeWords(second.get());
    FUZZ_CHECK(again == second.get(), "capitalising twice differs: " + text);
  }
  {
    auto buffer = Buffer(text, capacity);
    EnsureTrailingBackslash(buffer.get(), capacity);
    const std::string result = buffer.get();
    FUZZ_CHECK(StartsWith(result, text) && result.size() <= text.size() + 1, text);
    if (capacity > text.size() + 1) FUZZ_CHECK(result.back() == '\\', text);
  }
  {
    auto buffer = Buffer(text, capacity);
    StripLeadingNonLetters(buffer.get());
    const std::string result = buffer.get();
    FUZZ_CHECK(text.find(result) != std::string::npos, text);
    if (!result.empty() && result != text) FUZZ_CHECK(IsCharAlphaA(result[0]), text);
  }
  {
    auto buffer = Buffer(text, capacity);
    const char mark = char(input.Flag() ? '\\' : input.Byte());
    CutAfterLast(buffer.get(), mark);
    FUZZ_CHECK(StartsWith(text, buffer.get()), text);
  }
  {
    const std::string name = input.Text(80);
    const std::string base = input.Text(300);
    const bool withBase = input.Flag();
    const size_t joinCapacity = 1 + input.Number(420);
    auto buffer = Buffer("", joinCapacity);
    if (!withBase) std::memcpy(buffer.get(), text.c_str(), std::min(text.size(), joinCapacity - 1));
    const std::string before = buffer.get();
    const std::string start = withBase ? base : before;
    const std::string joined =
        start + (start.empty() || start.back() != '\\' ? "\\" : "") + name;
    // Either the whole join, or nothing changed.
    if (JoinPath(buffer.get(), joinCapacity, name.c_str(), withBase ? base.c_str() : nullptr))
      FUZZ_CHECK(joined.size() < joinCapacity && buffer.get() == joined, text);
    else
      FUZZ_CHECK(joined.size() >= joinCapacity && buffer.get() == before, text);
  }
  {
    auto buffer = Buffer(text, capacity);
    std::string original = text;
    const bool found = TrimToExistingFolder(buffer.get());
    const std::string result = buffer.get();
    FUZZ_CHECK(StartsWith(original, result), text);
    if (found) {
      // The folder found is the current one now (a relative text named it
      // from the folder that was current before).
      FUZZ_CHECK(result.size() >= 4, text);
      char current[MAX_PATH];
      const DWORD length = GetCurrentDirectoryA(sizeof current, current);
      FUZZ_CHECK(length > 3 && length < sizeof current, "drive root taken: " + text);
      const DWORD attributes = GetFileAttributesA(current);
      FUZZ_CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY), text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = (fuzz::PrepareDrive(), true);
  (void)prepared;
  if (size > 8192) return 0;
  fuzz::Input input(data, size);
  fuzz::ResetList();
  int texts = 0;
  while (!input.empty() && texts++ < 40) {
    std::string text;
    // Often a real folder with something after it, else any text.
    if (input.Flag()) text = fuzz::Respelled(input.Pick(fuzz::kFolders), input);
    text += input.Text(398);
    if (text.size() > 398) text.resize(398);
    CheckOperations(text, input);
    const bool full = fuzz::ListFull();
    // Room for the one character that normalising may add.
    auto buffer = Buffer(text, text.size() + 2);
    AddCandidateFolder(buffer.get(), text.size() + 2);
    fuzz::CheckCandidateList();
    // And nothing right is left out.
    std::string entry;
    if (fuzz::EntryForPlainFolder(text, &entry))
      FUZZ_CHECK(fuzz::Listed(entry) || full, "existing folder not listed: " + text + " (as " + entry + ")");
  }
  fuzz::CheckNothingLeftBehind(0, 0);
  return 0;
}
