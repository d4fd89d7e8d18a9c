#include <gtest/gtest.h>
#include <unistd.h>

#include "OutputPath.h"
#include "TestSupport.h"

namespace {

TEST(OutputPath, WithoutOverwritingAFreeNameIsFoundByCounting) {
  TTempDir Out;
  const std::string Input = "/media/clips/clip.rmvb", Folder = Out.Path().string();
  EXPECT_EQ(OutputFilePath(Input, Folder, "AVI", false), Out.File("clip.avi"));
  WriteFile(Out.File("clip.avi"), "x");
  EXPECT_EQ(OutputFilePath(Input, Folder, "AVI", false), Out.File("clip-1.avi"));
  WriteFile(Out.File("clip-1.avi"), "x");
  EXPECT_EQ(OutputFilePath(Input, Folder, "AVI", false), Out.File("clip-2.avi"));
  // A dangling link is taken too: writing through it would create its target.
  ASSERT_EQ(symlink(Out.File("elsewhere.avi").c_str(), Out.File("clip-2.avi").c_str()), 0);
  EXPECT_EQ(OutputFilePath(Input, Folder, "AVI", false), Out.File("clip-3.avi"));
}

TEST(OutputPath, OverwritingKeepsTheNameExceptForTheInputItself) {
  TTempDir Out;
  const std::string Folder = Out.Path().string();
  EXPECT_EQ(OutputFilePath("/media/clip.rm", Folder, "AVI", true), Out.File("clip.avi"));
  WriteFile(Out.File("clip.avi"), "x");
  EXPECT_EQ(OutputFilePath("/media/clip.rm", Folder, "AVI", true), Out.File("clip.avi"));
  // Converting clip.rm to RM in its own folder must not write over the file being read.
  WriteFile(Out.File("clip.rm"), "source");
  EXPECT_EQ(OutputFilePath(Out.File("clip.rm"), Folder, "RM", true), Out.File("clip-1.rm"));
  EXPECT_EQ(OutputFilePath(Out.File("clip.rm"), Folder, "RM", false), Out.File("clip-1.rm"));
}

TEST(OutputPath, NamesAndFolders) {
  TTempDir Out;
  const std::string Folder = Out.Path().string();
  const struct {
    std::string Input;
    std::string Folder;
    std::string Expected;
  } Cases[] = {
      {"  /media/clip.rm  ", Folder, Out.File("clip.mp4")},          // the row caption is trimmed
      {"/media/clip", Folder, Out.File("clip.mp4")},                 // no extension: appended
      {"/media/.hidden", Folder, Out.File(".hidden.mp4")},           // a leading dot is no extension
      {"/media/my.clips/clip", Folder, Out.File("clip.mp4")},        // a dot in a folder is no extension
      {"/media/a.b.rm", Folder, Out.File("a.b.mp4")},                // only the last extension goes
      {"/media/clip.rm", " " + Folder + " ", Out.File("clip.mp4")},  // trimmed like the folder check
      {"/media/clip.rm", Folder + "/", Folder + "//clip.mp4"},       // a doubled separator is harmless
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(OutputFilePath(Case.Input, Case.Folder, "MP4", false), Case.Expected) << Case.Input;
}

TEST(OutputPath, UniqueOutputName) {
  TTempDir Out;
  EXPECT_EQ(UniqueOutputName(Out.File("clip.rmvb"), ".avi"), Out.File("clip.avi"));
  WriteFile(Out.File("clip.avi"), "x");
  EXPECT_EQ(UniqueOutputName(Out.File("clip.rmvb"), ".avi"), Out.File("clip-1.avi"));
  // A folder that cannot be looked into gives the plain name; opening it will fail and say why.
  EXPECT_EQ(UniqueOutputName("/nonexistent-folder/clip.rm", ".avi"), "/nonexistent-folder/clip.avi");
}

}  // namespace
