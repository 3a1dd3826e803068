// TextStream of Scripting.FileSystemObject: a file read whole when opened for reading, or
// written through as the script writes. ASCII streams are UTF-8 here (files whose bytes are
// not UTF-8 read as Windows-1252); Unicode streams are UTF-16LE with a byte-order mark. Lines
// written end with CR LF; lines read end at CR LF, LF or CR.
#include "platform/com/bstr.h"
#include "platform/vbscript/objects/file_system.h"
#include "platform/vbscript/objects/objects.h"
#include "platform/vbscript/objects/runtime_error.h"

#include "platform/com/dispatch_object.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace vbs::fso {
namespace {

using com::Args;
using com::Variant;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::u16string decodeAnsi(std::string_view bytes) {
    if (com::IsValidUtf8(bytes)) return com::Utf8ToUtf16(bytes);
    return com::Cp1252ToUtf16(bytes);
}

std::u16string decodeUtf16(std::string_view bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(static_cast<unsigned char>(bytes[2 * i]) |
                          static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
}

constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The characters of a file's bytes in a stream format.
std::u16string decode(std::string_view bytes, std::int32_t format) {
    bool unicode = format == kTristateTrue ||
                   (format == kTristateUseDefault && bytes.substr(0, 2) == kUtf16Mark);
    if (unicode) {
        if (bytes.substr(0, 2) == kUtf16Mark) bytes.remove_prefix(2);
        return decodeUtf16(bytes);
    }
    if (bytes.substr(0, 3) == kUtf8Mark) bytes.remove_prefix(3);
    return decodeAnsi(bytes);
}

class TextStream final : public com::DispatchObject<TextStream, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"TextStream"; }
    // Reading.
    explicit TextStream(std::u16string text) : reading_(true), text_(std::move(text)) {}
    // Writing or appending.
    TextStream(FilePtr file, bool unicode) : file_(std::move(file)), unicode_(unicode) {}

    static const com::DispatchTable<TextStream>& dispatchTable();

private:
    void needReading() const {
        if (!reading_ || closed_) Raise(kBadFileMode);
    }
    void needWriting() const {
        if (reading_ || closed_) Raise(kBadFileMode);
    }
    bool atEnd() const { return pos_ >= text_.size(); }

    // Moves over the characters [pos_, to), keeping Line and Column.
    std::u16string take(std::size_t to) {
        std::u16string out = text_.substr(pos_, to - pos_);
        for (std::size_t i = pos_; i < to; ++i)
            advance(text_[i], i + 1 < text_.size() ? text_[i + 1] : u'\0');
        pos_ = to;
        return out;
    }
    void advance(char16_t c, char16_t next) {
        // CR LF counts as one line end, at its LF.
        if (c == u'\n' || (c == u'\r' && next != u'\n')) {
            ++line_;
            column_ = 1;
        } else if (c != u'\r') {
            ++column_;
        }
    }
    std::size_t lineEnd() const {
        std::size_t i = pos_;
        while (i < text_.size() && text_[i] != u'\n' && text_[i] != u'\r')
            ++i;
        return i;
    }
    std::u16string readLine() {
        needReading();
        if (atEnd()) Raise(kInputPastEndOfFile);
        std::size_t end = lineEnd();
        std::u16string line = text_.substr(pos_, end - pos_);
        std::size_t next = end;
        if (next < text_.size())
            next +=
                text_[next] == u'\r' && next + 1 < text_.size() && text_[next + 1] == u'\n' ? 2 : 1;
        take(next);
        return line;
    }
    std::u16string read(std::int32_t count) {
        needReading();
        if (count < 0) Raise(kInvalidProcedureCall);
        if (atEnd() && count > 0) Raise(kInputPastEndOfFile);
        return take(std::min(text_.size(), pos_ + std::size_t(count)));
    }

    void write(std::u16string_view text) {
        needWriting();
        std::string bytes;
        if (unicode_) {
            bytes.reserve(text.size() * 2);
            for (char16_t c : text) {
                bytes.push_back(char(c & 0xFF));
                bytes.push_back(char(c >> 8));
            }
        } else {
            bytes = com::Utf16ToUtf8(text);
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
            Raise(kPathFileAccessError);
        for (std::size_t i = 0; i < text.size(); ++i)
            advance(text[i], i + 1 < text.size() ? text[i + 1] : u'\0');
    }
    void close() {
        if (file_ && std::fflush(file_.get()) != 0) {
            file_.reset();
            closed_ = true;
            Raise(kPathFileAccessError);
        }
        file_.reset();
        closed_ = true;
    }

    bool reading_ = false;
    std::u16string text_;
    std::size_t pos_ = 0;
    FilePtr file_;
    bool unicode_ = false;
    bool closed_ = false;
    std::int32_t line_ = 1, column_ = 1;
};

const com::DispatchTable<TextStream>& TextStream::dispatchTable() {
    static const com::DispatchTable<TextStream> table = [] {
        using T = TextStream;
        com::DispatchTable<T> t;
        t.property("Line", 10000, VT_I4, [](T& s, Args&, Variant& r) { r = Variant(s.line_); });
        t.property("Column", 10001, VT_I4, [](T& s, Args&, Variant& r) { r = Variant(s.column_); });
        t.property("AtEndOfStream", 10002, VT_BOOL, [](T& s, Args&, Variant& r) {
            s.needReading();
            r = Variant(s.atEnd());
        });
        t.property("AtEndOfLine", 10003, VT_BOOL, [](T& s, Args&, Variant& r) {
            s.needReading();
            r = Variant(s.atEnd() || s.text_[s.pos_] == u'\n' || s.text_[s.pos_] == u'\r');
        });
        t.method("Read", 10004, {{"Characters", VT_I4}}, VT_BSTR,
                 [](T& s, Args& a, Variant& r) { r = Variant(s.read(a.i4(0))); });
        t.method("ReadLine", 10005, {}, VT_BSTR,
                 [](T& s, Args&, Variant& r) { r = Variant(s.readLine()); });
        t.method("ReadAll", 10006, {}, VT_BSTR, [](T& s, Args&, Variant& r) {
            s.needReading();
            if (s.atEnd()) Raise(kInputPastEndOfFile);
            r = Variant(s.take(s.text_.size()));
        });
        t.method("Write", 10007, {{"Text", VT_BSTR}}, VT_EMPTY,
                 [](T& s, Args& a, Variant&) { s.write(a.text(0)); });
        t.method("WriteLine", 10008, {com::Optional("Text", VT_BSTR)}, VT_EMPTY,
                 [](T& s, Args& a, Variant&) {
                     if (!a.missing(0)) s.write(a.text(0));
                     s.write(u"\r\n");
                 });
        t.method("WriteBlankLines", 10009, {{"Lines", VT_I4}}, VT_EMPTY,
                 [](T& s, Args& a, Variant&) {
                     if (a.i4(0) < 0) Raise(kInvalidProcedureCall);
                     for (std::int32_t i = 0; i < a.i4(0); ++i)
                         s.write(u"\r\n");
                 });
        t.method("Skip", 10010, {{"Characters", VT_I4}}, VT_EMPTY,
                 [](T& s, Args& a, Variant&) { s.read(a.i4(0)); });
        t.method("SkipLine", 10011, {}, VT_EMPTY, [](T& s, Args&, Variant&) { s.readLine(); });
        t.method("Close", 10012, {}, VT_EMPTY, [](T& s, Args&, Variant&) { s.close(); });
        return t;
    }();
    return table;
}

// The folder a new file goes into must exist.
void needFolderOf(const fs::path& path) {
    std::error_code ec;
    fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(parent, ec)) Raise(kPathNotFound);
}

// A file whose owner may not write it is read-only, also for a user the system would let
// write it anyway.
FilePtr openForWrite(const fs::path& path, const char* mode) {
    std::error_code ec;
    if (fs::exists(path, ec) &&
        (fs::status(path, ec).permissions() & fs::perms::owner_write) == fs::perms::none)
        Raise(kPermissionDenied);
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) RaiseFor(std::error_code(errno, std::generic_category()), kPathNotFound);
    return file;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Raise(kPermissionDenied);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first two bytes, where a byte-order mark would be.
std::string readHead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[2];
    in.read(head, 2);
    return std::string(head, std::size_t(in.gcount()));
}

} // namespace

com::ComPtr<IDispatch> OpenTextStream(const fs::path& path, std::int32_t iomode, bool create,
                                      std::int32_t format) {
    if (iomode != kForReading && iomode != kForWriting && iomode != kForAppending)
        Raise(kInvalidProcedureCall);
    if (format != kTristateFalse && format != kTristateTrue && format != kTristateUseDefault)
        Raise(kInvalidProcedureCall);
    std::error_code ec;
    if (fs::is_directory(path, ec)) Raise(kPermissionDenied);
    bool exists = fs::exists(path, ec);
    if (!exists) {
        needFolderOf(path);
        if (!create) Raise(kFileNotFound);
    }
    if (iomode == kForReading) {
        if (!exists) openForWrite(path, "wb"); // created empty, read as such
        return com::make<TextStream>(exists ? decode(readBytes(path), format) : std::u16string());
    }
    if (iomode == kForWriting) {
        bool unicode = format == kTristateTrue;
        FilePtr file = openForWrite(path, "wb");
        if (unicode) std::fwrite(kUtf16Mark.data(), 1, kUtf16Mark.size(), file.get());
        return com::make<TextStream>(std::move(file), unicode);
    }
    // Appending keeps the file's own form when it has one.
    std::string head = exists ? readHead(path) : std::string();
    bool unicode = format == kTristateTrue || (format == kTristateUseDefault && head == kUtf16Mark);
    FilePtr file = openForWrite(path, "ab");
    if (unicode && head.empty()) std::fwrite(kUtf16Mark.data(), 1, kUtf16Mark.size(), file.get());
    return com::make<TextStream>(std::move(file), unicode);
}

com::ComPtr<IDispatch> CreateTextStream(const fs::path& path, bool overwrite, bool unicode) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) Raise(kPermissionDenied);
    if (fs::exists(path, ec) && !overwrite) Raise(kFileAlreadyExists);
    needFolderOf(path);
    return OpenTextStream(path, kForWriting, true, unicode ? kTristateTrue : kTristateFalse);
}

} // namespace vbs::fso
