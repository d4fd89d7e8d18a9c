// The file's own titles through `vantaro-cli --profile` (the window's queue): one output of each
// container family read back with ffprobe, an untagged input, and --no-tags.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

// A tag of the input (as the probe names it) and the key ffprobe reads it back under.
using TKeys = std::vector<std::pair<std::string, std::string>>;

struct TFamily {
  const char* Name;
  const char* Profile;
  bool Video;  // a video profile converts the tagged clip; an audio profile the real sample
  // What the container keeps of title, author, copyright and comment, and of album, year, track and
  // genre, each under the key ffprobe reads it back with; what it cannot hold is not listed.
  TKeys Kept;
};

// Named in the test's messages by its family.
void PrintTo(const TFamily& Family, std::ostream* Out) { *Out << Family.Name; }

const TKeys FourAsArtist = {
    {"title", "title"}, {"author", "artist"}, {"copyright", "copyright"}, {"comment", "comment"}};
TKeys With(TKeys Keys, const TKeys& More) {
  Keys.insert(Keys.end(), More.begin(), More.end());
  return Keys;
}
const TKeys AllEight =
    With(FourAsArtist, {{"album", "album"}, {"date", "date"}, {"track", "track"}, {"genre", "genre"}});

const TFamily Families[] = {
    {"MP4", "MP4 - MPEG4 Video", true, AllEight},
    {"M4A", "M4A - Mpeg4 Audio File", false, AllEight},
    // QuickTime's user data has no track number.
    {"MOV", "MOV - QuickTime Video", true,
     With(FourAsArtist, {{"album", "album"}, {"date", "date"}, {"genre", "genre"}})},
    {"MP3", "MP3 - Mpeg Layer3 Audio", false, AllEight},
    {"WMA", "WMA - Windows Media Audio", false, AllEight},
    {"WMV", "WMV - Windows Media Video", true, AllEight},
    {"ASF", "ASF - Advance Streaming Format", false, AllEight},
    // RIFF INFO: the album is its product (IPRD).
    {"AVI", "AVI - Audio Video Interleave", true,
     With(FourAsArtist, {{"album", "product"}, {"date", "date"}, {"track", "track"}, {"genre", "genre"}})},
    {"Ogg", "OGG - Ogg Vorbis Audio", false, AllEight},
    // The content header holds the four and names the author as such.
    {"RealAudio",
     "RA - Real Audio",
     false,
     {{"title", "title"}, {"author", "author"}, {"copyright", "copyright"}, {"comment", "comment"}}},
    {"RealVideo",
     "RM - Real Video",
     true,
     {{"title", "title"}, {"author", "author"}, {"copyright", "copyright"}, {"comment", "comment"}}},
    {"FLV", "FLV - Flash Video", true, AllEight},
    // Containers with no place for tags: the conversion goes on without them.
    {"MPEG", "MPEG-1 Movie", true, {}},
    {"AAC", "AAC - Advance Audio Coding", false, {}},
};

// Every key a tag could be read back under.
const std::set<std::string> TagKeys = {"title",   "author", "artist", "copyright", "comment",
                                       "product", "album",  "date",   "track",     "genre"};

// 176x144 RealVideo 2 with AC-3, tagged the way RealMedia files are: title, author, copyright and
// comment in the content header.
std::string TaggedClip() {
  return FFmpegFixture("tagged-clip.rm",
                       "-f lavfi -i testsrc=size=176x144:rate=15:duration=2 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v rv20 -c:a ac3 "
                       "-metadata 'title=A Tagged Clip' -metadata 'author=Vantaro Tests' "
                       "-metadata 'copyright=2024 Kelbrin' -metadata 'comment=Made by the ffmpeg program'");
}

// The head of a real RealAudio file (11 s of its three minutes): its header keeps the title, author,
// copyright and comment as its encoder wrote them, and the conversions take no longer than the tags need.
std::string TaggedRealAudio() {
  std::ifstream File(RealMedia("dnet-mono-11k.ra"), std::ios::binary);
  std::string Head(24 * 1024, '\0');
  File.read(Head.data(), static_cast<std::streamsize>(Head.size()));
  Head.resize(static_cast<std::size_t>(File.gcount()));
  return BytesFixture("dnet-mono-11k-head.ra", Head);
}

// A Matroska file with all eight: what an input other than RealMedia may carry.
std::string FullyTaggedClip() {
  return FFmpegFixture("fully-tagged.mkv",
                       "-f lavfi -i testsrc=size=176x144:rate=15:duration=2 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v mpeg4 -c:a ac3 "
                       "-metadata 'title=Full Tags' -metadata 'artist=Some Band' -metadata 'copyright=1999 Someone' "
                       "-metadata 'comment=All eight' -metadata 'album=An Album' -metadata date=1999 "
                       "-metadata track=7 -metadata genre=Ragtime");
}

const std::map<std::string, std::string> FullTags = {
    {"title", "Full Tags"},   {"author", "Some Band"}, {"copyright", "1999 Someone"},
    {"comment", "All eight"}, {"album", "An Album"},   {"date", "1999"},
    {"track", "7"},           {"genre", "Ragtime"}};

// The input's own tags as ffprobe reads them, under the names the probe gives them.
std::map<std::string, std::string> SourceTags(const std::string& Path) {
  std::map<std::string, std::string> Tags = ProbedTags(Path);
  if (!Tags.count("author") && Tags.count("artist")) Tags["author"] = Tags["artist"];
  return Tags;
}

// Converts Inputs with the profile; the output of each input by its path.
std::map<std::string, std::string> Convert(const std::string& Profile, const std::string& Folder,
                                           const std::vector<std::string>& Inputs, const std::string& Extra = "") {
  std::string Command =
      ShellQuoted(VANTARO_CLI) + " --profile " + ShellQuoted(Profile) + Extra + " --out " + ShellQuoted(Folder);
  for (const std::string& Input : Inputs) Command += " " + ShellQuoted(Input);
  const TCommandResult Run = RunCommand(Command + " 2>&1");
  EXPECT_EQ(Run.ExitStatus, 0) << Run.Output;
  std::map<std::string, std::string> Outputs;
  for (const std::string& Line : Split(Run.Output, '\n')) {
    const std::vector<std::string> Fields = Split(Line, '\t');
    if (Fields.size() >= 3 && Fields[1] == "Done") Outputs[Fields[0]] = Fields[2];
  }
  for (const std::string& Input : Inputs) EXPECT_TRUE(Outputs.count(Input)) << Input << " not done:\n" << Run.Output;
  return Outputs;
}

std::string TagsText(const std::map<std::string, std::string>& Tags) {
  std::string Text;
  for (const auto& [Key, Value] : Tags) Text += "\n  " + Key + "=" + Value;
  return Text;
}

class TagsCommand : public ::testing::TestWithParam<TFamily> {};

TEST_P(TagsCommand, OutputsKeepTheFilesOwnTitles) {
  const TFamily& Family = GetParam();
  const std::string Tagged = Family.Video ? TaggedClip() : TaggedRealAudio();
  const std::string Full = FullyTaggedClip();
  // RealVideo 3 with cook; its only tag is an empty comment.
  const std::string Untagged = RealMedia("rv30-cook-176x144.rm");
  TTempDir Dir, Plain;
  const auto Outputs = Convert(Family.Profile, Dir.Path().string(), {Tagged, Full, Untagged});
  if (Outputs.size() != 3) return;

  const std::map<std::string, std::string> Expected = SourceTags(Tagged);
  ASSERT_FALSE(Expected.at("title").empty());
  const std::map<std::string, std::string> FromTagged = ProbedTags(Outputs.at(Tagged));
  const std::map<std::string, std::string> FromFull = ProbedTags(Outputs.at(Full));
  std::set<std::string> KeptKeys;
  for (const auto& [Tag, Key] : Family.Kept) {
    KeptKeys.insert(Key);
    if (Expected.count(Tag)) {
      EXPECT_EQ(FromTagged.count(Key) ? FromTagged.at(Key) : "(none)", Expected.at(Tag))
          << Tag << " as " << Key << TagsText(FromTagged);
    }
    EXPECT_EQ(FromFull.count(Key) ? FromFull.at(Key) : "(none)", FullTags.at(Tag))
        << Tag << " as " << Key << TagsText(FromFull);
  }
  // Nothing else under a tag's name: no author twice, nothing where the container has no place.
  for (const auto& Tags : {FromTagged, FromFull}) {
    for (const auto& [Key, Value] : Tags) {
      if (TagKeys.count(Key)) {
        EXPECT_TRUE(KeptKeys.count(Key)) << Key << "=" << Value << TagsText(Tags);
      }
    }
  }

  // The untagged input: no tag of its own, and no empty one.
  for (const auto& [Key, Value] : ProbedTags(Outputs.at(Untagged))) {
    EXPECT_FALSE(TagKeys.count(Key)) << Key << "=" << Value;
    EXPECT_FALSE(Value.empty()) << Key;
  }

  // --no-tags leaves them out.
  const auto Untouched = Convert(Family.Profile, Plain.Path().string(), {Tagged}, " --no-tags");
  if (Untouched.count(Tagged)) {
    for (const auto& [Key, Value] : ProbedTags(Untouched.at(Tagged)))
      EXPECT_FALSE(TagKeys.count(Key)) << Key << "=" << Value;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, TagsCommand, ::testing::ValuesIn(Families),
                         [](const ::testing::TestParamInfo<TFamily>& Info) { return std::string(Info.param.Name); });

}  // namespace
