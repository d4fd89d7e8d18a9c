/*
 * Checks how a media address is found and opened. ResolveMediaAddress reads a .ram pointer file
 * and returns the first local entry, or the first network entry if there is no local one, or the
 * pointer's own path if it has no entries. IsNetworkAddress decides by the scheme at the start of
 * the text. OpenMediaInput tells an unknown format from a damaged header by its error code, leaves
 * Context null when it fails, and gives up on a network open at its time limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "FaultSupport.h"
#include "MediaSource.h"
#include "TestSupport.h"

namespace {

TEST(MediaSource, RamPointerLeadsToTheFirstLocalEntry) {
  TTempDir Dir;
  std::filesystem::create_directory(Dir.Path() / "sub dir");
  const std::string Clip = Dir.File("sub dir/clip one.rm");
  // Each case writes a pointer named Name containing Text; Expected is what resolving that file
  // must give. Entries are trimmed, comments and blank lines are skipped, and file URLs lose their
  // host and percent escapes.
  const struct {
    const char* Name;
    std::string Text;
    std::string Expected;
  } Cases[] = {
      {"relative.ram", "# comment\n\n  sub dir/clip one.rm  \r\n", Clip},
      {"absolute.RAM", "/media/x.rm\n", "/media/x.rm"},
      {"url.ram",
       "\xEF\xBB\xBF"
       "file://" +
           Dir.File("sub%20dir/clip%20one.rm") + "\n",
       Clip},
      {"localhost.ram", "file://localhost" + Dir.File("a.rm") + "\n", Dir.File("a.rm")},
      {"network-first.ram", "rtsp://example.invalid/a.rm\npnm://example.invalid/b.rm\nsub dir/clip one.rm\n", Clip},
      {"network-only.ram", "#x\nrtsp://example.invalid/a.rm\nhttp://example.invalid/b.rm\n",
       "rtsp://example.invalid/a.rm"},
      {"empty.ram", "", Dir.File("empty.ram")},
      {"comments.ram", "# only\n#comments\n", Dir.File("comments.ram")},
  };
  for (const auto& Case : Cases) {
    WriteFile(Dir.File(Case.Name), Case.Text);
    EXPECT_EQ(ResolveMediaAddress(Dir.File(Case.Name)), Case.Expected) << Case.Name;
  }
  // Anything else is opened as it is.
  EXPECT_EQ(ResolveMediaAddress(Dir.File("missing.ram")), Dir.File("missing.ram"));
  // A file that is not a pointer resolves to itself.
  EXPECT_EQ(ResolveMediaAddress(RealMedia("rv30-cook-176x144.rm")), RealMedia("rv30-cook-176x144.rm"));
  EXPECT_EQ(ResolveMediaAddress(RealMedia("pointer.ram")),
            "rtsp://media.real.com/showcase/service/samples/rob_h_realvideo9_28.rm");
}

TEST(MediaSource, NetworkAddresses) {
  EXPECT_TRUE(IsNetworkAddress("rtsp://host/a.rm"));
  EXPECT_TRUE(IsNetworkAddress("HTTP://host/a.rm"));
  EXPECT_FALSE(IsNetworkAddress("file:///tmp/a.rm"));
  EXPECT_FALSE(IsNetworkAddress("/tmp/a.rm"));
  // A "://" inside a local path is not a scheme, because only the start of the text counts.
  EXPECT_FALSE(IsNetworkAddress("/tmp/odd://name.rm"));
  // A drive letter followed by a colon is not a network scheme.
  EXPECT_FALSE(IsNetworkAddress("C:\\clips\\a.rm"));
}

TEST(MediaSource, UnknownFormatIsToldApartFromADamagedHeader) {
  TTempDir Dir;
  WriteFile(Dir.File("text.rm"), "plain text, no media here\n");
  std::ifstream Real(RealMedia("rv30-cook-176x144.rm"), std::ios::binary);
  // Only the first 300 bytes of a real clip are kept, so the file begins like RealMedia but its
  // header is cut short.
  std::string Head(300, '\0');
  Real.read(Head.data(), static_cast<std::streamsize>(Head.size()));
  WriteFile(Dir.File("cut.rm"), Head);

  TOpenDeadline Deadline;
  AVFormatContext* Context = nullptr;
  // Text that no reader recognises gives AVERROR(EILSEQ), which differs from the
  // AVERROR_INVALIDDATA of the cut file below.
  EXPECT_EQ(OpenMediaInput(Context, Dir.File("text.rm"), nullptr, nullptr, Deadline), AVERROR(EILSEQ));
  EXPECT_EQ(Context, nullptr);
  EXPECT_EQ(OpenMediaInput(Context, Dir.File("cut.rm"), nullptr, nullptr, Deadline), AVERROR_INVALIDDATA);
  EXPECT_EQ(Context, nullptr);
  ASSERT_GE(OpenMediaInput(Context, RealMedia("rv30-cook-176x144.rm"), nullptr, nullptr, Deadline), 0);
  ASSERT_NE(Context, nullptr);
  avformat_close_input(&Context);
}

TEST(MediaSource, NetworkOpenGivesUpAtTheDeadline) {
  TSilentServer Server;
  TOpenDeadline Deadline;
  AVFormatContext* Context = nullptr;
  const auto Start = std::chrono::steady_clock::now();
  // The last argument of 1'000'000 goes with the one-second wait checked below: the open must fail
  // no sooner than 0.9 s and well before 5 s.
  const int Code = OpenMediaInput(Context, "http://127.0.0.1:" + std::to_string(Server.Port()) + "/clip.rm", nullptr,
                                  nullptr, Deadline, 1'000'000);
  const auto Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  EXPECT_LT(Code, 0);
  EXPECT_EQ(Context, nullptr);
  EXPECT_GE(Seconds, 0.9);
  EXPECT_LT(Seconds, 5.0);
}

}  // namespace
