#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/image/GraphImage.h"
#include "media/image/ImageWriters.h"
#include "support/NonRegularFileCases.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

size_t EntryCount(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct Writer {
  const char* name;
  std::function<int(const char*, GraphImage*)> write;
  std::string magic;  // how the written file starts
};

// Every writer (the screenshots' PNG among them) replaces only a regular
// file: a FIFO, a device node, a link to one, a loop of links or a folder
// under the name fails the write and stays what it was, with no file left
// beside it. Through a link to a regular file, that file takes the image,
// keeps its mode, and the link stays.
TEST(ImageWriters, OnlyARegularFileIsReplaced) {
  ScratchFolder folder(true);
  GraphImage image{};
  ASSERT_EQ(AllocXRGB8GraphImage(5, 3, &image), 0);
  const Writer writers[] = {
      {"BMP", [](const char* file, GraphImage* from) { return WriteGraphImageBmp(file, from); }, "BM"},
      {"PNG", [](const char* file, GraphImage* from) { return WritePngFile(file, from, -1); }, "\x89PNG"},
      {"JPEG", [](const char* file, GraphImage* from) { return WriteJpegFile(file, from, 80, 0); }, "\xFF\xD8"},
  };
  bool skipped = false;
  for (const Writer& writer : writers) {
    {
      SCOPED_TRACE(std::string(writer.name) + " over what is no regular file");
      skipped |= !ForEachNonRegularFile(folder.Path() / "shot.img", [&](NonRegularFile, const auto& made) {
        EXPECT_EQ(writer.write("shot.img", &image), -1);
        EXPECT_EQ(EntryCount(folder.Path()), made.size());
      });
    }
    SCOPED_TRACE(std::string(writer.name) + " through a link");
    const fs::path real = folder.Write("real.img", "old");
    fs::permissions(real, fs::perms(0600));
    fs::create_symlink("real.img", folder.Path() / "link.img");
    EXPECT_EQ(writer.write("link.img", &image), 0);
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.img"));
    EXPECT_EQ(ScratchFolder::Read(real).substr(0, writer.magic.size()), writer.magic);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(EntryCount(folder.Path()), 2u);
    fs::remove(real);
    fs::remove(folder.Path() / "link.img");
  }
  FreeGraphImage(&image);
  if (skipped) GTEST_SKIP() << "device nodes need root; the other cases ran";
}

}  // namespace
