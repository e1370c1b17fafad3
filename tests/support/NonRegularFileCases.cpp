#include "support/NonRegularFileCases.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

bool ForEachNonRegularFile(const fs::path& path,
                           const std::function<void(NonRegularFile kind, const std::vector<fs::path>& made)>& check) {
  bool allMade = true;
  for (const NonRegularFile kind : kNonRegularFiles) {
    SCOPED_TRACE(NonRegularFileName(kind));
    const std::vector<fs::path> made = MakeNonRegularFile(kind, path);
    if (made.empty()) {
      allMade = false;
      continue;
    }
    const std::vector<EntryState> before = StatesOf(made);
    check(kind, made);
    EXPECT_EQ(StatesOf(made), before);
    for (const fs::path& entry : made) fs::remove_all(entry);
  }
  return allMade;
}
