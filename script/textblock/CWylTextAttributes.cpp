// The attribute runs of the text block: collecting them from a range, inserting text with
// them, and the clipboard block's writer and checked reader.
#include "script/textblock/CWylTextAttributes.h"

#include "script/textblock/CWylTextLayout.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

void putWord(std::uint8_t*& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        *out++ = std::uint8_t(v >> (8 * i));
}

std::uint32_t getWord(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) |
           (std::uint32_t(in[3]) << 24);
}

// The records are stored as they lie in memory (little-endian fields, no padding between).
template <class T> void putRecords(std::uint8_t*& out, const std::vector<T>& records) {
    putWord(out, std::uint32_t(records.size()));
    for (const T& r : records) {
        if constexpr (std::is_same_v<T, std::int32_t>) {
            putWord(out, std::uint32_t(r));
        } else {
            std::memcpy(out, &r, sizeof(T));
            out += sizeof(T);
        }
    }
}

} // namespace

void CWylTextAttributes::Clear() {
    charRunLengths.clear();
    charRunFormats.clear();
    charFormats.clear();
    paraRunLengths.clear();
    paraRunFormats.clear();
    paraFormats.clear();
}

std::size_t CWylTextAttributes::BlockSize() const {
    return 24 + sizeof(CHARFORMATA) * charFormats.size() + 8 * charRunFormats.size() +
           sizeof(PARAFORMAT) * paraFormats.size() + 8 * paraRunFormats.size();
}

std::size_t CWylTextAttributes::WriteBlock(std::uint8_t* buffer, std::size_t size) const {
    const std::size_t needed = BlockSize();
    if (buffer == nullptr || size < needed) return needed;
    std::uint8_t* out = buffer;
    putRecords(out, charFormats);
    putRecords(out, charRunFormats);
    putWord(out, std::uint32_t(charRunFormats.size()));
    for (std::size_t i = 0; i < charRunFormats.size(); ++i)
        putWord(out, std::uint32_t(i < charRunLengths.size() ? charRunLengths[i] : 0));
    putRecords(out, paraFormats);
    putRecords(out, paraRunFormats);
    putWord(out, std::uint32_t(paraRunFormats.size()));
    for (std::size_t i = 0; i < paraRunFormats.size(); ++i)
        putWord(out, std::uint32_t(i < paraRunLengths.size() ? paraRunLengths[i] : 0));
    return needed;
}

std::vector<std::uint8_t> CWylTextAttributes::WriteBlock() const {
    std::vector<std::uint8_t> block(BlockSize());
    WriteBlock(block.data(), block.size());
    return block;
}

int CWylTextAttributes::ReadBlock(const std::uint8_t* data, std::size_t size) {
    Clear();
    if (data == nullptr || size < 4) return -1;
    std::size_t at = 0;
    // Reads one section: its count word, then count records of recordSize bytes. Before the
    // records are taken they, and the next section's count word, must lie inside the data.
    auto section = [&](std::size_t recordSize, bool last, auto&& take) {
        if (at + 4 > size) return false;
        const std::uint64_t count = getWord(data + at);
        at += 4;
        const std::uint64_t bytes = count * recordSize; // cannot wrap: both below 2^32
        const std::uint64_t need = at + bytes + (last ? 0 : 4);
        if (need > size) return false;
        for (std::uint64_t i = 0; i < count; ++i, at += recordSize)
            take(data + at);
        return true;
    };
    auto word = [](std::vector<std::int32_t>& into) {
        return [&into](const std::uint8_t* p) { into.push_back(std::int32_t(getWord(p))); };
    };
    auto record = [](auto& into) {
        return [&into](const std::uint8_t* p) {
            typename std::decay_t<decltype(into)>::value_type r;
            std::memcpy(&r, p, sizeof r);
            into.push_back(r);
        };
    };
    const bool ok =
        section(sizeof(CHARFORMATA), false, record(charFormats)) &&
        section(4, false, word(charRunFormats)) && section(4, false, word(charRunLengths)) &&
        section(sizeof(PARAFORMAT), false, record(paraFormats)) &&
        section(4, false, word(paraRunFormats)) && section(4, true, word(paraRunLengths));
    return ok ? 0 : -1;
}

bool CWylTextAttributes::Validate(std::size_t textLength) const {
    auto covers = [textLength](const std::vector<std::int32_t>& lengths,
                               const std::vector<std::int32_t>& indices, std::size_t formats) {
        if (lengths.size() != indices.size()) return false;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] < 0 || indices[i] < 0 || std::size_t(indices[i]) >= formats)
                return false;
            total += std::uint64_t(lengths[i]);
        }
        return total == textLength;
    };
    if (!covers(charRunLengths, charRunFormats, charFormats.size())) return false;
    if (!paraRunLengths.empty() && !covers(paraRunLengths, paraRunFormats, paraFormats.size()))
        return false;
    return std::all_of(charFormats.begin(), charFormats.end(), [](const CHARFORMATA& cf) {
        return std::memchr(cf.szFaceName, 0, LF_FACESIZE) != nullptr;
    });
}

namespace {

// A run boundary inside a character (or between CR and LF) would cut it in two.
bool RunsKeepCharacters(std::string_view text, const CWylTextAttributes& attributes) {
    std::size_t at = 0;
    for (std::int32_t length : attributes.charRunLengths) {
        at += std::size_t(length);
        if (at < text.size() && ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 ||
                                 (text[at] == '\n' && at > 0 && text[at - 1] == '\r')))
            return false;
    }
    return true;
}

} // namespace

bool CWylTextLayout::GetAttributes(CWylTextAttributes& attributes, int start, int end) const {
    attributes.Clear();
    if (ClampRange(start, end) < 0) return false;
    start = SnapLeft(start);
    end = SnapRight(end);
    const int n = end - start;
    if (n == 0) return true;
    std::vector<const CWylCharFormat*> seen;
    for (int pos = start; pos < end;) {
        const CWylCharFormat* format = Rec(pos).format;
        int runEnd = pos + 1;
        while (runEnd < end && Rec(runEnd).format == format)
            ++runEnd;
        auto it = std::find(seen.begin(), seen.end(), format);
        if (it == seen.end()) {
            seen.push_back(format);
            attributes.charFormats.push_back(format->cf);
            it = seen.end() - 1;
        }
        attributes.charRunFormats.push_back(std::int32_t(it - seen.begin()));
        attributes.charRunLengths.push_back(runEnd - pos);
        pos = runEnd;
    }
    std::vector<const CWylParaFormat*> seenParas;
    const int firstPara = ParagraphOfLine(LineFromChar(start));
    const int lastPara = ParagraphOfLine(LineFromChar(start + n - 1));
    int runStart = start;
    for (int p = firstPara; p <= lastPara;) {
        const CWylParaFormat* format = paras_[p].format;
        int q = p + 1;
        while (q <= lastPara && paras_[q].format == format)
            ++q;
        auto it = std::find(seenParas.begin(), seenParas.end(), format);
        if (it == seenParas.end()) {
            seenParas.push_back(format);
            attributes.paraFormats.push_back(format->ToParaFormat());
            it = seenParas.end() - 1;
        }
        attributes.paraRunFormats.push_back(std::int32_t(it - seenParas.begin()));
        const int runEnd = q <= lastPara ? paras_[q].first : end;
        attributes.paraRunLengths.push_back(runEnd - runStart);
        runStart = runEnd;
        p = q;
    }
    return true;
}

int CWylTextLayout::InsertWithAttributes(int pos, std::string_view text,
                                         const CWylTextAttributes& attributes) {
    // Runs that do not fit the text would read past it: such a block formats nothing, and the
    // text goes in as it is.
    if (!attributes.Validate(text.size()) || !RunsKeepCharacters(text, attributes))
        return InsertText(pos, text);
    Freeze(true);
    pos = SnapLeft(std::clamp(pos, 0, Length()));
    const int origin = pos;
    int inserted = 0;
    std::size_t consumed = 0;
    for (std::size_t r = 0; r < attributes.charRunLengths.size(); ++r) {
        const std::size_t length = std::size_t(attributes.charRunLengths[r]);
        const int n = InsertText(pos, text.substr(consumed, length));
        consumed += length;
        if (n > 0) {
            CHARFORMATA cf = attributes.charFormats[std::size_t(attributes.charRunFormats[r])];
            SetCharFormat(cf, pos, pos + n);
        }
        pos += n;
        inserted += n;
    }
    if (IsFixed()) {
        int at = origin;
        for (std::size_t r = 0; r < attributes.paraRunLengths.size(); ++r) {
            const PARAFORMAT& pf =
                attributes.paraFormats[std::size_t(attributes.paraRunFormats[r])];
            SetParaFormat(pf, at, at + attributes.paraRunLengths[r]);
            at += attributes.paraRunLengths[r];
        }
    }
    Freeze(false);
    return inserted;
}
