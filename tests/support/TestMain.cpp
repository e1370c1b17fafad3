#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Backend.h"

// Every test program runs the platform layer on its headless backend: scripted
// input, a virtual clock, recorded dialogs, no window.
//
// What the tests write under the temporary folder goes into one folder of
// this program's own, removed at its end: a test that ends its process (a
// death test's child ends by exit, without destructors) leaves nothing in the
// machine's temporary folder. Children inherit the folder through TMPDIR.
int main(int argc, char** argv) {
  platform::SetBackend(platform::Backend::Headless);
  namespace fs = std::filesystem;
  fs::path own;
  if (std::getenv("PLAYER_TEST_TEMPORARY_FOLDER") == nullptr) {
    std::string pattern = (fs::temp_directory_path() / "player-tests-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      own = pattern;
      // As open as the system's own: tests run parts of themselves as nobody.
      std::error_code ignored;
      fs::permissions(own, fs::perms::all | fs::perms::sticky_bit, ignored);
      setenv("TMPDIR", pattern.c_str(), 1);
      setenv("PLAYER_TEST_TEMPORARY_FOLDER", pattern.c_str(), 1);
    }
  }
  testing::InitGoogleTest(&argc, argv);
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  if (!own.empty()) fs::remove_all(own, ignored);
  return result;
}
