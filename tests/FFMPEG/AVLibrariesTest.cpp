/*
 * Tests the loading of the FFmpeg shared libraries: the major-version check and its message, a
 * module whose version function reports the wrong major, the file name each module loads, loading
 * once and unloading, and the mapping between the program's log levels and FFmpeg's. The modules
 * are global and shared by all tests here. The load test expects them unloaded when it starts and
 * leaves them loaded after its last call.
 */
#include <gtest/gtest.h>

#include "AVLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/version.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

namespace {

// Packs a version one major above the build's in FFmpeg's layout, major << 16 | minor << 8 |
// micro. With a build major of 59 this reads 60.3.100, which is the text the mismatch message must
// show.
unsigned NextMajorVersion() { return (static_cast<unsigned>(LIBAVCODEC_VERSION_MAJOR + 1) << 16) | (3 << 8) | 100; }

TEST(LinkedLibrary, VersionMismatchFailsWithTheLoadMessage) {
  std::string Error = "untouched";
  // A matching version passes and leaves Error exactly as it was, so a caller cannot use Error to
  // tell that a check ran.
  EXPECT_TRUE(CheckLibraryVersion("libavcodec.so.59", avcodec_version(), LIBAVCODEC_VERSION_MAJOR, Error));
  EXPECT_EQ(Error, "untouched");

  EXPECT_FALSE(CheckLibraryVersion("libavcodec.so.59", NextMajorVersion(), LIBAVCODEC_VERSION_MAJOR, Error));
  const std::string Expected = "Load libraray libavcodec.so.59 error: version " +
                               std::to_string(LIBAVCODEC_VERSION_MAJOR + 1) + ".3.100 is installed";
  // rfind at position 0 tests that the message starts with Expected; the message may carry more
  // text after it.
  EXPECT_EQ(Error.rfind(Expected, 0), 0u) << Error;
}

TEST(LinkedLibrary, ModuleWithWrongVersionStaysUnloaded) {
  // The %d pattern is filled with the build's major for the first file name. The second name is
  // what Load uses when it is passed false.
  TLinkedLibrary Library("libfake.so.%d", "libfake.so", LIBAVCODEC_VERSION_MAJOR, &NextMajorVersion);
  std::string Error;
  EXPECT_FALSE(Library.Load(Error, true));
  EXPECT_FALSE(Library.IsLoaded());
  EXPECT_EQ(Error.rfind("Load libraray libfake.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR) + " error: ", 0), 0u);
  EXPECT_EQ(Library.LastError(), Error);

  // With false, Load uses the unversioned name instead, and LibraryFileName reports that name
  // afterwards.
  EXPECT_FALSE(Library.Load(Error, false));
  EXPECT_EQ(Library.LibraryFileName(), "libfake.so");
  EXPECT_EQ(Error.rfind("Load libraray libfake.so error: ", 0), 0u);
}

TEST(AVLibraries, ModulesNameTheSharedObjectsOfTheBuild) {
  EXPECT_EQ(AVCodecHlpr.LibraryFileName(), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_EQ(AVFormatHlpr.LibraryFileName(), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
  EXPECT_EQ(AVUtilHlpr.LibraryFileName(), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
  EXPECT_EQ(SwScaleHlpr.LibraryFileName(), "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
  // This module loads the C library, not an FFmpeg one.
  EXPECT_EQ(MyUtilHlpr.LibraryFileName(), "libc.so.6");
}

TEST(AVLibraries, LoadsOnceAndTakesTheLogThreshold) {
  EXPECT_FALSE(AVLibrariesLoaded());
  av_log_set_level(AV_LOG_DEBUG);
  // Loading must succeed even though the folder does not exist.
  ASSERT_TRUE(LoadAVLibraries("/nonexistent-folder/", true)) << AVLibrariesError();
  EXPECT_TRUE(AVLibrariesLoaded());
  EXPECT_EQ(AVLibrariesError(), "");
  // The threshold is read from FFmpeg's level at the first load, which here is AV_LOG_DEBUG, set
  // just before.
  EXPECT_EQ(AVLibraryLogThreshold(), AV_LOG_DEBUG);
  for (const TLinkedLibrary* Library : {&AVCodecHlpr, &AVFormatHlpr, &AVUtilHlpr, &SwScaleHlpr, &MyUtilHlpr})
    EXPECT_TRUE(Library->IsLoaded()) << Library->LibraryFileName();

  // A second call returns at once and leaves the threshold alone.
  av_log_set_level(AV_LOG_ERROR);
  EXPECT_TRUE(LoadAVLibraries("", true));
  EXPECT_EQ(AVLibraryLogThreshold(), AV_LOG_DEBUG);

  UnloadAVLibraries();
  EXPECT_FALSE(AVLibrariesLoaded());
  EXPECT_FALSE(AVCodecHlpr.IsLoaded());
  // After unloading, a fresh load reads the level again, and that level is now AV_LOG_ERROR.
  EXPECT_TRUE(LoadAVLibraries());
  EXPECT_EQ(AVLibraryLogThreshold(), AV_LOG_ERROR);
}

TEST(AVLibraries, LogLevelsMapBetweenTheProgramAndFFmpeg) {
  const struct {
    int Program, AV;
  } ToAV[] = {{-1, AV_LOG_QUIET}, {0, AV_LOG_WARNING}, {1, AV_LOG_INFO}, {2, AV_LOG_DEBUG}, {3, AV_LOG_TRACE}};
  for (const auto& Case : ToAV) {
    EXPECT_EQ(ProgramLogLevelToAV(Case.Program), Case.AV) << Case.Program;
    EXPECT_EQ(AVLogLevelToProgram(Case.AV), Case.Program) << Case.AV;
  }
  const struct {
    int AV, Program;
  } FromAV[] = {{AV_LOG_PANIC, 0}, {AV_LOG_FATAL, 0}, {AV_LOG_ERROR, 0}, {AV_LOG_VERBOSE, 2}};
  for (const auto& Case : FromAV) EXPECT_EQ(AVLogLevelToProgram(Case.AV), Case.Program) << Case.AV;
}

}  // namespace
