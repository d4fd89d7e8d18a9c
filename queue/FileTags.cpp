/*
 * Turns the fixed text fields a probe fills into trimmed UTF-8 tags, and copies tags back into
 * output options. Text that is already valid UTF-8 passes through unchanged. Any other text is
 * read one byte per letter: bytes 0x80 to 0x9F go through Windows1252High, and every other byte
 * stands for its own code, before each is encoded as UTF-8 again. KeepFileTags cuts each tag to
 * its option field without splitting a multi-byte letter.
 */
#include "FileTags.h"

#include "AVProbe.h"
#include "TaskOptions.h"
#include "TextHelpers.h"

namespace {

// The letters Windows-1252 puts at 0x80 to 0x9F; its five unused places keep their C1 code.
constexpr char16_t Windows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The lead byte gives the sequence length and its first bits. Each following byte must be a
// continuation byte, and each adds six bits to Code.
bool IsUtf8(const std::string& Text) {
  std::size_t I = 0;
  while (I < Text.size()) {
    const auto Byte = static_cast<unsigned char>(Text[I]);
    std::size_t Length = 0;
    char32_t Code = 0;
    if (Byte < 0x80) {
      ++I;
      continue;
    } else if ((Byte & 0xE0) == 0xC0) {
      Length = 2;
      Code = Byte & 0x1F;
    } else if ((Byte & 0xF0) == 0xE0) {
      Length = 3;
      Code = Byte & 0x0F;
    } else if ((Byte & 0xF8) == 0xF0) {
      Length = 4;
      Code = Byte & 0x07;
    } else {
      // A continuation byte seen as a lead byte, or a lead byte of 0xF8 or higher, fails the
      // check.
      return false;
    }
    if (I + Length > Text.size()) return false;
    for (std::size_t K = 1; K < Length; ++K) {
      const auto Next = static_cast<unsigned char>(Text[I + K]);
      if ((Next & 0xC0) != 0x80) return false;
      Code = (Code << 6) | (Next & 0x3F);
    }
    // Overlong forms, surrogates and codes past U+10FFFF are no UTF-8.
    static const char32_t Least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, which is below Least[2] of 0x80, so the overlong form is
    // rejected.
    if (Code < Least[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    I += Length;
  }
  return true;
}

// Only codes below 0x10000 are handled, as sequences of one to three bytes.
void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// Stops at the first NUL or at Size, whichever comes first, so a field that fills its buffer
// without a NUL is still bounded.
std::string TagText(const char* Text, std::size_t Size) {
  std::size_t Length = 0;
  while (Length < Size && Text[Length] != '\0') ++Length;
  return Trim(Utf8Text(std::string(Text, Length)));
}

// At most Length bytes of Text, not ending inside a letter.
std::string CutLetters(const std::string& Text, std::size_t Length) {
  if (Text.size() <= Length) return Text;
  while (Length > 0 && (static_cast<unsigned char>(Text[Length]) & 0xC0) == 0x80) --Length;
  return Text.substr(0, Length);
}

}  // namespace

std::string Utf8Text(const std::string& Text) {
  // Valid UTF-8, including plain ASCII, is returned as it is. The byte-by-byte reading applies
  // only to text that fails the check.
  if (IsUtf8(Text)) return Text;
  std::string Out;
  Out.reserve(Text.size() * 2);
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    AppendUtf8(Out, Byte >= 0x80 && Byte < 0xA0 ? Windows1252High[Byte - 0x80] : Byte);
  }
  return Out;
}

// A tag set counts as empty only when every field equals its default.
bool TFileTags::Empty() const { return *this == TFileTags(); }

TFileTags FileTagsOf(const TAVFileInfo& Info) {
  TFileTags Tags;
  Tags.Title = TagText(Info.Title, sizeof Info.Title);
  Tags.Author = TagText(Info.Author, sizeof Info.Author);
  Tags.Copyright = TagText(Info.Rights, sizeof Info.Rights);
  Tags.Comment = TagText(Info.Comment, sizeof Info.Comment);
  Tags.Album = TagText(Info.Album, sizeof Info.Album);
  Tags.Genre = TagText(Info.Genre, sizeof Info.Genre);
  // Zero or negative values become 0, which means the field is not set.
  Tags.Year = Info.Year > 0 ? Info.Year : 0;
  Tags.Track = Info.Track > 0 ? Info.Track : 0;
  return Tags;
}

void KeepFileTags(const TFileTags& Tags, TOutputOptions& Options) {
  // The engine writes at most one byte less than each field holds.
  SetFixedText(Options.MetaTitle, CutLetters(Tags.Title, Options.MetaTitle.size() - 1));
  SetFixedText(Options.MetaAuthor, CutLetters(Tags.Author, Options.MetaAuthor.size() - 1));
  SetFixedText(Options.MetaCopyright, CutLetters(Tags.Copyright, Options.MetaCopyright.size() - 1));
  SetFixedText(Options.MetaComment, CutLetters(Tags.Comment, Options.MetaComment.size() - 1));
  SetFixedText(Options.MetaAlbum, CutLetters(Tags.Album, Options.MetaAlbum.size() - 1));
  SetFixedText(Options.MetaGenre, CutLetters(Tags.Genre, Options.MetaGenre.size() - 1));
  // A tag of 0 becomes -1 in the options.
  Options.MetaYear = Tags.Year > 0 ? Tags.Year : -1;
  Options.MetaTrack = Tags.Track > 0 ? Tags.Track : -1;
}
