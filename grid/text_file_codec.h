// The bytes of a plain text file and the text the text document edits. A file is read as it
// is: UTF-8 when its bytes are valid UTF-8, else Windows-1252; its line ends (CR LF or LF, the
// first one found decides) are remembered so that a save writes the file back the way it came.
// The text document (CqVanduEditDoc) and its fuzz target call these; pure functions.
#pragma once

#include <string>
#include <string_view>

enum class TextFileEncoding { Utf8, Windows1252 };

struct TextFileForm {
    TextFileEncoding encoding = TextFileEncoding::Utf8;
    bool crlf = false; // line ends are CR LF (else LF)
};

// The text (UTF-8, lines ended by LF) and the form of the file's bytes. With crlf, each CR LF
// becomes LF; lone CR or LF characters stay as they are.
std::string DecodeTextFile(std::string_view bytes, TextFileForm& form);
// The file's bytes for the text in that form. A Windows-1252 file whose text gained a
// character that code page cannot hold is written as UTF-8 (and form says so), so nothing the
// user typed is lost.
std::string EncodeTextFile(std::string_view text, TextFileForm& form);
