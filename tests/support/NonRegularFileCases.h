#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "support/NonRegularFiles.h"

// Makes every kind of non-regular file at `path` in turn and runs `check`
// while it stands there (traced with the kind's name); then expects each
// entry made to be exactly as it was made, and removes them. False when a
// kind needs root that this process lacks and was left out.
bool ForEachNonRegularFile(
    const std::filesystem::path& path,
    const std::function<void(NonRegularFile kind, const std::vector<std::filesystem::path>& made)>& check);
