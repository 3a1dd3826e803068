// Block-comment tracking of the editor: the delimiter records follow each edit, the touched
// lines are rescanned with the formatter, and the records are paired again over the records
// alone; the stretches whose comment state changed are recoloured in windows bounded by the
// longest comment that may pair (1024 characters). Called from the editor's change handling.
#include "script/editor/CJxEditCtrl.h"

#include "script/textblock/utf8_text.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kPairingReach = 1024;

// A paired comment as the pairing values describe it: from its opening to its closing end.
struct Span {
    int from;
    int to;
    friend auto operator<=>(const Span&, const Span&) = default;
};

// The comments that `pairing` describes over `records`. An opening whose closing record is
// gone is taken to reach as far as any paired comment can.
std::set<Span> SpansOf(const std::vector<CJxBlockComment>& records,
                       const std::vector<int>& pairing) {
    std::set<Span> spans;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].isOpening || pairing[i] != 1) continue;
        int to = -1;
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            if (!records[j].isOpening && pairing[j] == int(j - i)) {
                to = records[j].position + records[j].length;
                break;
            }
            if (pairing[j] != int(j - i) + 1) break;
        }
        if (to < 0) to = records[i].position + kPairingReach + records[i].length;
        spans.insert({records[i].position, to});
    }
    return spans;
}

} // namespace

void CJxEditCtrl::UpdateBlockComments(bool deleted, int start, int end) {
    if (start == end) return;
    const int delta = end - start;
    auto& records = blockComments_;
    if (deleted) {
        std::erase_if(records, [&](const CJxBlockComment& r) {
            return r.position <= end && r.position + r.length > start;
        });
        for (CJxBlockComment& r : records)
            if (r.position > end) r.position -= delta;
    } else {
        std::erase_if(records, [&](const CJxBlockComment& r) {
            return r.position < start && start < r.position + r.length;
        });
        for (CJxBlockComment& r : records)
            if (r.position >= start) r.position += delta;
    }
    if (!formatter_) return;
    const int from = std::max(0, LineIndex(LineFromChar(start)));
    const int lastStart = LineIndex(LineFromChar(deleted ? start : end));
    const int to = std::min(model_.Length(), lastStart + LineLength(lastStart));
    if (from >= to) return;
    scanning_ = true;
    const std::string text = model_.RangeText(from, to);
    // The formatter counts UTF-16 units; offsets maps each unit back to its byte.
    std::u16string wide;
    std::vector<int> offsets;
    for (std::size_t i = 0; i < text.size();) {
        int n = 1;
        const char32_t c = textblock::DecodeAt(text, i, &n);
        if (c >= 0x10000) {
            wide.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            offsets.push_back(int(i));
            offsets.push_back(int(i));
        } else {
            wide.push_back(char16_t(c));
            offsets.push_back(int(i));
        }
        i += std::size_t(std::max(n, 1));
    }
    offsets.push_back(int(text.size()));
    std::vector<CJxBlockComment> found;
    formatter_->ScanBlockComments(wide.data(), int(wide.size()), found);
    for (CJxBlockComment r : found) {
        if (r.position < 0 || r.length <= 0 || r.position + r.length > int(wide.size())) continue;
        const int byteStart = offsets[std::size_t(r.position)];
        r.length = offsets[std::size_t(r.position + r.length)] - byteStart;
        r.position = from + byteStart;
        r.pairing = 0;
        auto at = std::lower_bound(
            records.begin(), records.end(), r.position,
            [](const CJxBlockComment& a, int position) { return a.position < position; });
        if (at != records.end() && at->position == r.position) continue;
        records.insert(at, r);
    }
    scanning_ = false;
}

void CJxEditCtrl::PairBlockComments(bool recolour) {
    auto& records = blockComments_;
    std::vector<int> before(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        before[i] = records[i].pairing;
    int candidate = -1;
    for (int i = 0; i < int(records.size()); ++i) {
        CJxBlockComment& r = records[std::size_t(i)];
        if (r.isOpening) {
            if (candidate < 0) candidate = i;
            continue; // nested openings are numbered with their comment
        }
        if (candidate < 0) {
            r.pairing = 0;
            continue;
        }
        const bool reaches = r.position - records[std::size_t(candidate)].position < kPairingReach;
        for (int k = candidate; k < i; ++k)
            records[std::size_t(k)].pairing = reaches ? k - candidate + 1 : 0;
        r.pairing = reaches ? i - candidate : 0;
        candidate = -1;
    }
    if (candidate >= 0)
        for (std::size_t k = std::size_t(candidate); k < records.size(); ++k)
            records[k].pairing = 0;
    if (!recolour) return;
    std::vector<int> after(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        after[i] = records[i].pairing;
    const std::set<Span> oldSpans = SpansOf(records, before);
    const std::set<Span> newSpans = SpansOf(records, after);
    std::vector<Span> changed;
    std::set_symmetric_difference(oldSpans.begin(), oldSpans.end(), newSpans.begin(),
                                  newSpans.end(), std::back_inserter(changed));
    // A delimiter whose state changed outside any comment still needs its own colours back.
    for (std::size_t i = 0; i < records.size(); ++i)
        if ((before[i] == 0) != (after[i] == 0))
            changed.push_back({records[i].position, records[i].position + records[i].length});
    const bool savedCase = keywordCase;
    keywordCase = false;
    for (const Span& s : changed)
        RecolourStretch(true, s.from, std::min(s.to, model_.Length()));
    keywordCase = savedCase;
}

void CJxEditCtrl::RecolourStretch(bool recolour, int from, int to) {
    if (!recolour || from >= to) return;
    ColorizeLines(from, to, false);
}
