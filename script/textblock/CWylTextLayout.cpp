// The text-block layout model: storing, cleaning and deleting text, interning formats,
// laying paragraphs out into lines, and the line geometry.
#include "script/textblock/CWylTextLayout.h"

#include "script/textblock/utf8_text.h"

#include <algorithm>
#include <climits>
#include <cstring>

using textblock::IsContinuationByte;

namespace {

int roundUpToStep(int bytes) {
    const int step = CWylTextLayout::kGrowthStep;
    return ((bytes + step - 1) / step) * step;
}

int floorHalf(int v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

CWylTextLayout::CWylTextLayout(CWylFormatRegistry& registry) : registry_(registry) {
    text_.reserve(kGrowthStep);
    paras_.resize(2);
    lines_.resize(2);
    Reset();
}

CWylTextLayout::~CWylTextLayout() {
    DeleteAllText();
    for (ParaRec& p : paras_)
        if (p.format) registry_.Release(p.format);
}

CHARFORMATA CWylTextLayout::DefaultCharFormat(bool fixed) {
    CHARFORMATA cf;
    cf.dwMask = 0xF800000F;
    cf.dwEffects = CFE_AUTOCOLOR;
    cf.yHeight = fixed ? 180 : 240;
    cf.bPitchAndFamily = fixed ? 0x11 : 0x12;
    cf.SetFaceName(fixed ? "Courier New" : "Times New Roman");
    return cf;
}

void CWylTextLayout::DeleteAllText() {
    for (ParaRec& p : paras_) {
        for (CharRec& r : p.chars)
            registry_.Release(r.format);
        p.chars.clear();
    }
    text_.clear();
    capacity_ = kGrowthStep;
    if (paras_.size() > 2) {
        for (std::size_t i = 1; i + 1 < paras_.size(); ++i)
            registry_.Release(paras_[i].format);
        ParaRec last = std::move(paras_.back());
        paras_.resize(1);
        paras_.push_back(std::move(last));
    }
    paras_[0].first = paras_[1].first = 0;
    lines_.assign(2, LineRec{});
}

void CWylTextLayout::Reset() {
    DeleteAllText();
    for (ParaRec& p : paras_)
        if (p.format) registry_.Release(p.format);
    CWylParaFormat* standard = registry_.InternPara(CWylParaFormat{});
    registry_.AddRef(standard, 2);
    paras_[0].format = paras_[1].format = standard;
    waiting_.assign(1, 0);
    insertion_ = CWylCharFormat{};
    insertion_.cf = CHARFORMATA{};
    SetDefaultCharFormat(DefaultCharFormat(IsFixed()));
    Update();
}

void CWylTextLayout::InvalidateAll() {
    for (int p = 0; p < ParagraphCount(); ++p)
        Wait(p);
}

void CWylTextLayout::Update() {
    if (freeze_ > 0 || waiting_.empty()) return;
    if (!IsWrapping() && lines_.size() != paras_.size()) {
        // Word wrap went off: one line per paragraph again, all laid out below.
        lines_.resize(paras_.size());
        for (std::size_t p = 0; p < paras_.size(); ++p)
            lines_[p] = LineRec{paras_[p].first, int(p), 0, 0};
        InvalidateAll();
    }
    std::sort(waiting_.begin(), waiting_.end());
    waiting_.erase(std::unique(waiting_.begin(), waiting_.end()), waiting_.end());
    for (int p : waiting_)
        if (p >= 0 && p < ParagraphCount()) LayoutParagraph(p);
    waiting_.clear();
    changes_ |= tbcLayout;
    ComputeExtents();
}

void CWylTextLayout::Freeze(bool freeze) {
    freeze_ += freeze ? 1 : -1;
    if (freeze_ <= 0) {
        freeze_ = 0;
        Update();
    }
}

void CWylTextLayout::SetWidth(int width) {
    if (width == width_) return;
    width_ = width;
    if (!(IsFixed() && !(flags_ & tbfWordWrap))) InvalidateAll();
    Update();
}

void CWylTextLayout::SetFlags(unsigned mask, unsigned value) {
    const unsigned flags = (flags_ & ~mask) | value;
    if (flags == flags_) return;
    flags_ = flags;
    InvalidateAll();
    Update();
}

int CWylTextLayout::ClampRange(int& start, int& end) const {
    const int len = Length();
    if (end == -1) end = len;
    start = std::clamp(start, 0, len);
    end = std::clamp(end, 0, len);
    return end - start;
}

int CWylTextLayout::SnapLeft(int pos) const {
    pos = std::clamp(pos, 0, Length());
    while (pos > 0 && pos < Length() && IsContinuationByte(text_[pos]))
        --pos;
    if (pos > 0 && pos < Length() && text_[pos] == '\n' && text_[pos - 1] == '\r') --pos;
    return pos;
}

int CWylTextLayout::SnapRight(int pos) const {
    pos = std::clamp(pos, 0, Length());
    while (pos < Length() && IsContinuationByte(text_[pos]))
        ++pos;
    if (pos > 0 && pos < Length() && text_[pos] == '\n' && text_[pos - 1] == '\r') ++pos;
    return pos;
}

char32_t CWylTextLayout::CodePointAt(int pos, int* length) const {
    return textblock::DecodeAt(text_, std::size_t(pos), length);
}

std::string CWylTextLayout::RangeText(int start, int end) const {
    if (ClampRange(start, end) <= 0) return {};
    start = SnapLeft(start);
    end = SnapRight(end);
    return text_.substr(start, end - start);
}

bool CWylTextLayout::GetRangeText(char* buffer, int size, int start, int end) const {
    const std::string range = RangeText(start, end);
    const int n = int(range.size());
    if (n >= 1 && n < size) {
        std::memcpy(buffer, range.data(), n);
        buffer[n] = '\0';
        return true;
    }
    if (buffer && size >= 1) buffer[0] = '\0';
    return false;
}

int CWylTextLayout::ParaOfPos(int pos) const {
    auto it = std::upper_bound(paras_.begin(), paras_.end() - 1, pos,
                               [](int p, const ParaRec& r) { return p < r.first; });
    return std::max(0, int(it - paras_.begin()) - 1);
}

const CWylTextLayout::CharRec& CWylTextLayout::Rec(int pos) const {
    const ParaRec& p = paras_[ParaOfPos(pos)];
    return p.chars[pos - p.first];
}

CWylTextLayout::CharRec& CWylTextLayout::Rec(int pos) {
    ParaRec& p = paras_[ParaOfPos(pos)];
    return p.chars[pos - p.first];
}

CWylCharFormat* CWylTextLayout::InternInsertionFormat() {
    return registry_.InternChar(insertion_.cf, insertion_.font);
}

void CWylTextLayout::RemeasureInsertionFormat() {
    insertion_.font = registry_.Measure(insertion_.cf, IsFixed());
}

const CWylCharFormat& CWylTextLayout::FormatAt(int pos) const {
    if (text_.empty() || pos >= Length()) return insertion_;
    pos = std::max(0, SnapLeft(pos));
    if (pos == 0 || text_[pos - 1] == '\n') return *Rec(pos).format;
    return *Rec(SnapLeft(pos - 1)).format;
}

const CWylCharFormat* CWylTextLayout::CharFormatOf(int pos) const {
    if (pos < 0 || pos >= Length()) return nullptr;
    return Rec(pos).format;
}

const CWylParaFormat* CWylTextLayout::ParaFormatOfLine(int line) const {
    return paras_[ParagraphOfLine(line)].format;
}

int CWylTextLayout::InsertText(int pos, const char* text, int length) {
    if (text == nullptr || length == 0) return 0;
    return InsertText(pos, length < 0 ? std::string_view(text) : std::string_view(text, length));
}

int CWylTextLayout::InsertText(int pos, std::string_view raw) {
    if (raw.empty()) return 0;
    const std::string s = textblock::CleanText(raw);
    const int n = int(s.size());
    pos = SnapLeft(std::clamp(pos, 0, Length()));

    CWylCharFormat* format = InternInsertionFormat();
    registry_.AddRef(format, n);
    if (Length() + n + 1 > capacity_) {
        capacity_ = roundUpToStep(Length() + n + 1);
        text_.reserve(capacity_);
    }
    const int L = LineFromChar(pos);
    const int P = ParaOfPos(pos);
    text_.insert(std::size_t(pos), s);

    ParaRec& para = paras_[P];
    const int offset = pos - para.first;
    para.chars.insert(para.chars.begin() + offset, std::size_t(n), CharRec{0, 0, format});
    for (std::size_t l = L + 1; l < lines_.size(); ++l)
        lines_[l].first += n;
    for (std::size_t p = P + 1; p < paras_.size(); ++p)
        paras_[p].first += n;

    std::vector<int> breaks; // offsets in s just behind each CR LF
    for (int i = 0; i < n; ++i)
        if (s[i] == '\r') breaks.push_back(i + 2);
    const int k = int(breaks.size());
    if (k > 0) {
        std::vector<ParaRec> added(k);
        std::vector<CharRec>& chars = paras_[P].chars;
        for (int i = 0; i < k; ++i) {
            added[i].first = pos + breaks[i];
            added[i].format = paras_[P].format;
            registry_.AddRef(added[i].format);
            const int from = offset + breaks[i];
            const int to = i + 1 < k ? offset + breaks[i + 1] : int(chars.size());
            added[i].chars.assign(chars.begin() + from, chars.begin() + to);
        }
        chars.resize(offset + breaks[0]);
        paras_.insert(paras_.begin() + P + 1, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
        for (std::size_t l = L + 1; l < lines_.size(); ++l)
            lines_[l].para += k;
        std::vector<LineRec> addedLines(k, lines_[L]);
        for (int i = 0; i < k; ++i) {
            addedLines[i].first = pos + breaks[i];
            addedLines[i].para = P + 1 + i;
        }
        lines_.insert(lines_.begin() + L + 1, addedLines.begin(), addedLines.end());
        for (int& w : waiting_)
            if (w > P) w += k;
        for (int i = 1; i <= k; ++i)
            Wait(P + i);
    }
    Wait(P);
    Update();
    changes_ |= tbcText;
    return n;
}

int CWylTextLayout::DeleteRange(int start, int end) {
    if (ClampRange(start, end) <= 0) return 0;
    start = SnapLeft(start);
    end = SnapRight(end);
    const int n = end - start;
    if (n <= 0) return 0;
    const int FL = LineFromChar(start);
    const int FP = ParaOfPos(start);
    const int LL = LineFromChar(end);
    const int LP = ParaOfPos(end);
    const int k = LP - FP;

    const int remaining = Length() - n + 1;
    if (remaining <= capacity_ - kGrowthStep) capacity_ = roundUpToStep(remaining);

    // Release every removed character's format, then join the head of FP to the tail of LP.
    for (int p = FP; p <= LP; ++p) {
        ParaRec& para = paras_[p];
        const int from = std::max(start, para.first) - para.first;
        const int to = std::min(end, para.first + int(para.chars.size())) - para.first;
        for (int i = from; i < to; ++i)
            registry_.Release(para.chars[i].format);
    }
    std::vector<CharRec>& head = paras_[FP].chars;
    if (k == 0) {
        head.erase(head.begin() + (start - paras_[FP].first),
                   head.begin() + (end - paras_[FP].first));
    } else {
        ParaRec& last = paras_[LP];
        head.resize(start - paras_[FP].first);
        head.insert(head.end(), last.chars.begin() + (end - last.first), last.chars.end());
        for (int p = FP + 1; p <= LP; ++p)
            registry_.Release(paras_[p].format);
        paras_.erase(paras_.begin() + FP + 1, paras_.begin() + LP + 1);
    }
    for (std::size_t p = FP + 1; p < paras_.size(); ++p)
        paras_[p].first -= n;

    if (LL > FL) lines_.erase(lines_.begin() + FL + 1, lines_.begin() + LL + 1);
    for (std::size_t l = FL + 1; l < lines_.size(); ++l) {
        lines_[l].para -= k;
        lines_[l].first -= n;
    }
    text_.erase(std::size_t(start), std::size_t(n));

    for (int& w : waiting_) {
        if (w > FP && w <= LP)
            w = FP;
        else if (w > LP)
            w -= k;
    }
    Wait(FP);
    Update();
    changes_ |= tbcText;
    return n;
}

int CWylTextLayout::ReplaceRange(int start, int end, std::string_view text) {
    ClampRange(start, end);
    start = SnapLeft(start);
    end = SnapRight(end);
    const std::string s = textblock::CleanText(text);
    const int P = ParaOfPos(start);
    const ParaRec& para = paras_[P];
    int contentEnd = para.first + int(para.chars.size());
    if (contentEnd >= 2 && text_[contentEnd - 2] == '\r') contentEnd -= 2;
    const bool inPlace = int(s.size()) == end - start && s.find('\r') == std::string::npos &&
                         end <= contentEnd && start >= para.first;
    if (inPlace) {
        // Same length within one paragraph: overwrite and keep every character's format.
        if (text_.compare(start, s.size(), s) != 0) {
            text_.replace(std::size_t(start), s.size(), s);
            changes_ |= tbcText;
            Wait(P);
            Update();
        }
        return int(s.size());
    }
    Freeze(true);
    if (end > start) DeleteRange(start, end);
    if (!s.empty()) InsertText(start, s);
    Freeze(false);
    return int(s.size());
}

bool CWylTextLayout::SetCharFormat(const CHARFORMATA& cf, int start, int end) {
    if (ClampRange(start, end) <= 0 || cf.dwMask == 0) return false;
    start = SnapLeft(start);
    end = SnapRight(end);
    struct Mapping {
        CWylCharFormat* from;
        CWylCharFormat* to;
        int moved;
    };
    std::vector<Mapping> mappings; // one interning per distinct old format
    const bool metric = (cf.dwMask & kMetricMask) != 0;
    const int FP = ParaOfPos(start);
    const int LP = ParaOfPos(end - 1);
    for (int p = FP; p <= LP; ++p) {
        ParaRec& para = paras_[p];
        const int from = std::max(start, para.first) - para.first;
        const int to = std::min(end, para.first + int(para.chars.size())) - para.first;
        for (int i = from; i < to; ++i) {
            CWylCharFormat* old = para.chars[i].format;
            auto it = std::find_if(mappings.begin(), mappings.end(),
                                   [old](const Mapping& m) { return m.from == old; });
            if (it == mappings.end()) {
                CWylCharFormat merged;
                merged.cf = old->cf;
                merged.Merge(cf);
                auto font = metric ? registry_.Measure(merged.cf, IsFixed()) : old->font;
                mappings.push_back({old, registry_.InternChar(merged.cf, std::move(font)), 0});
                it = mappings.end() - 1;
            }
            if (it->to != old) {
                para.chars[i].format = it->to;
                ++it->moved;
            }
        }
    }
    // References move only after the walk, so that no format is freed while it is still a key.
    for (const Mapping& m : mappings)
        registry_.AddRef(m.to, m.moved);
    for (const Mapping& m : mappings)
        if (m.moved > 0) registry_.Release(m.from, m.moved);
    changes_ |= tbcCharFormat;
    const bool relayout =
        IsFixed() ? (cf.dwMask & (CFM_SIZE | CFM_FACE)) != 0 : (cf.dwMask & kMetricMask) != 0;
    if (relayout) {
        const int first = ParagraphOfLine(LineFromChar(start));
        const int last = ParagraphOfLine(LineFromChar(end - 1));
        for (int p = first; p <= last; ++p)
            Wait(p);
        Update();
    }
    return true;
}

bool CWylTextLayout::SetParaFormat(const PARAFORMAT& pf, int start, int end) {
    if (pf.dwMask == 0) return false;
    if (IsFixed()) {
        // Only the tab stops count here: the first stop, in cells.
        if ((pf.dwMask & PFM_TABSTOPS) && pf.cTabCount >= 1) {
            const int px = registry_.TwipsToPixels(pf.rgxTabs[0]);
            const int cells = px / std::max(1, cellWidth_);
            if (cells >= 1 && cells != tabSize_) {
                tabSize_ = cells;
                InvalidateAll();
                Update();
            }
        }
        return true;
    }
    ClampRange(start, end);
    const int first = ParagraphOfLine(LineFromChar(start));
    const int last = start == end ? first : ParagraphOfLine(LineFromChar(end - 1));
    struct Mapping {
        CWylParaFormat* from;
        CWylParaFormat* to;
        int moved;
    };
    std::vector<Mapping> mappings;
    for (int p = first; p <= last; ++p) {
        CWylParaFormat* old = paras_[p].format;
        auto it = std::find_if(mappings.begin(), mappings.end(),
                               [old](const Mapping& m) { return m.from == old; });
        if (it == mappings.end()) {
            CWylParaFormat merged = *old;
            merged.Merge(pf);
            mappings.push_back({old, registry_.InternPara(merged), 0});
            it = mappings.end() - 1;
        }
        if (it->to != old) {
            paras_[p].format = it->to;
            ++it->moved;
            Wait(p);
        }
    }
    for (const Mapping& m : mappings)
        registry_.AddRef(m.to, m.moved);
    for (const Mapping& m : mappings)
        if (m.moved > 0) registry_.Release(m.from, m.moved);
    Update();
    return true;
}

bool CWylTextLayout::SetDefaultCharFormat(const CHARFORMATA& cf) {
    insertion_.Merge(cf);
    RemeasureInsertionFormat();
    const int cell = std::max(1, insertion_.Advance(U'.')); // never 0: tabs divide by it
    if (cell != cellWidth_ || lines_[0].height != insertion_.Height()) {
        cellWidth_ = cell;
        InvalidateAll();
        Update();
    }
    return true;
}

int CWylTextLayout::LineFromChar(int pos) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end() - 1, pos,
                               [](int p, const LineRec& l) { return p < l.first; });
    return std::max(0, int(it - lines_.begin()) - 1);
}

int CWylTextLayout::LineIndex(int line) const {
    line = std::clamp(line, 0, int(lines_.size()) - 1);
    return lines_[line].first;
}

int CWylTextLayout::LineLength(int pos) const {
    const int line = LineFromChar(std::clamp(pos, 0, Length()));
    int end = lines_[line + 1].first;
    if (line + 1 == int(lines_.size()) - 1) end = Length();
    if (end - lines_[line].first >= 2 && text_[end - 2] == '\r' && text_[end - 1] == '\n') end -= 2;
    return end - lines_[line].first;
}

int CWylTextLayout::ParagraphOfLine(int line) const {
    line = std::clamp(line, 0, int(lines_.size()) - 1);
    return std::min(lines_[line].para, ParagraphCount() - 1);
}

int CWylTextLayout::ParagraphIndex(int para) const {
    para = std::clamp(para, 0, int(paras_.size()) - 1);
    return paras_[para].first;
}

int CWylTextLayout::LineStartX(int line) const {
    if (IsFixed()) return 0;
    const int p = ParagraphOfLine(line);
    const CWylParaFormat* f = paras_[p].format;
    return lines_[line].first == paras_[p].first ? f->leftIndent + f->firstIndent : f->leftIndent;
}

int CWylTextLayout::LineEndX(int line) const {
    if (line < 0 || line >= LineCount()) return 0;
    const int first = lines_[line].first;
    const int next = lines_[line + 1].first;
    if (next <= first) return 0;
    const int c = SnapLeft(next - 1);
    const CharRec& r = Rec(c);
    if (text_[c] == '\n') return Rec(c - 1).x;
    if (text_[c] == ' ' && c != Length() - 1) return r.x;
    return r.x + r.width;
}

int CWylTextLayout::LineTop(int line) const {
    int top = 0;
    line = std::clamp(line, 0, LineCount());
    for (int l = 0; l < line; ++l)
        top += lines_[l].height;
    return top;
}

int CWylTextLayout::LineHeight(int line) const {
    return lines_[std::clamp(line, 0, int(lines_.size()) - 1)].height;
}

int CWylTextLayout::LineAscent(int line) const {
    return lines_[std::clamp(line, 0, int(lines_.size()) - 1)].ascent;
}

int CWylTextLayout::CharX(int pos) const {
    return Rec(SnapLeft(pos)).x;
}
int CWylTextLayout::CharWidth(int pos) const {
    return Rec(SnapLeft(pos)).width;
}

POINT CWylTextLayout::PointFromChar(int pos) const {
    pos = SnapLeft(std::clamp(pos, 0, Length()));
    const int line = LineFromChar(pos);
    POINT pt;
    pt.y = LineTop(line) + lines_[line].ascent - FormatAt(pos).Ascent();
    if (pos < Length()) {
        pt.x = Rec(pos).x;
        return pt;
    }
    const CWylParaFormat* f = paras_[ParagraphOfLine(line)].format;
    if (Length() == 0 || lines_[line].first == Length())
        pt.x = LineStartX(line);
    else if (IsWrapping() && f->alignment == 1)
        pt.x = (width_ + LineStartX(line) - f->rightIndent) / 2;
    else if (IsWrapping() && f->alignment == 2)
        pt.x = width_ - f->rightIndent;
    else {
        const CharRec& last = Rec(SnapLeft(Length() - 1));
        pt.x = last.x + last.width;
    }
    return pt;
}

void CWylTextLayout::LayoutParagraph(int P) {
    ParaRec& para = paras_[P];
    const CWylParaFormat& pf = *para.format;
    const bool wrap = IsWrapping();
    const bool fixed = IsFixed();
    int line;
    if (wrap) {
        auto it = std::lower_bound(lines_.begin(), lines_.end() - 1, P,
                                   [](const LineRec& l, int p) { return l.para < p; });
        line = int(it - lines_.begin());
        auto further = it + 1;
        auto stop = further;
        while (stop != lines_.end() - 1 && stop->para == P)
            ++stop;
        lines_.erase(further, stop);
    } else {
        line = P;
    }
    lines_[line].first = para.first;
    lines_[line].para = P;
    const int limit = wrap ? width_ - pf.rightIndent : INT_MAX;
    int x = LineStartX(line);
    const CWylCharFormat& startFormat = fixed ? insertion_ : FormatAt(para.first);
    int height = startFormat.Height();
    int ascent = startFormat.Ascent();

    std::vector<CharRec>& chars = para.chars;
    int contentEnd = int(chars.size());
    if (contentEnd >= 2 && text_[para.first + contentEnd - 2] == '\r') contentEnd -= 2;
    const int cell = std::max(1, cellWidth_);
    int lineStart = 0;
    int prev = -1;
    char32_t prevCode = 0;
    auto finishLine = [&](int l) {
        lines_[l].height = height;
        lines_[l].ascent = ascent;
    };
    for (int i = 0; i < contentEnd;) {
        int len = 1;
        const char32_t code = CodePointAt(para.first + i, &len);
        CharRec& r = chars[i];
        if (fixed) {
            r.width = code == U'\t' ? (tabSize_ - (x / cell) % tabSize_) * cell : cell;
        } else {
            if (prev < 0 || chars[prev].format != r.format) {
                height = std::max(height, r.format->Height());
                ascent = std::max(ascent, r.format->Ascent());
            } else {
                const int kern = r.format->Kerning(prevCode, code);
                chars[prev].width += kern;
                x += kern;
            }
            r.width = r.format->Advance(code);
        }
        r.x = x;
        x += r.width;
        for (int c = 1; c < len && i + c < int(chars.size()); ++c)
            chars[i + c] = CharRec{r.x, 0, chars[i + c].format};

        if (wrap && x > limit) {
            int next;
            if (i == lineStart) {
                next = i + len; // a line keeps at least its first character
            } else {
                next = i;
                int j = code == U' ' ? i : prev;
                for (; j >= lineStart; --j) {
                    const char c = text_[para.first + j];
                    if (c == ' ' || c == '-' || c == '/') {
                        next = j + 1;
                        break;
                    }
                }
                if (next != i) {
                    // The characters that stay decide the line's height again.
                    const bool firstOfPara = lines_[line].first == para.first;
                    height = firstOfPara ? startFormat.Height() : 0;
                    ascent = firstOfPara ? startFormat.Ascent() : 0;
                    for (int c = lineStart; c < next; ++c) {
                        height = std::max(height, chars[c].format->Height());
                        ascent = std::max(ascent, chars[c].format->Ascent());
                    }
                }
            }
            if (next < contentEnd) {
                finishLine(line);
                lines_.insert(lines_.begin() + line + 1, LineRec{para.first + next, P, 0, 0});
                ++line;
                x = LineStartX(line);
                height = 0;
                ascent = 0;
                lineStart = next;
                prev = -1;
                i = next;
                continue;
            }
        }
        prev = i;
        prevCode = code;
        i += len;
    }
    for (int i = contentEnd; i < int(chars.size()); ++i)
        chars[i] = CharRec{x, 0, chars[i].format};
    finishLine(line);

    if (wrap && pf.alignment != 0) {
        int l = line;
        while (l > 0 && lines_[l - 1].para == P)
            --l;
        for (; l <= line; ++l) {
            int shift = limit - LineEndX(l);
            if (pf.alignment == 1) shift = floorHalf(shift);
            const int from = lines_[l].first - para.first;
            const int to = (l == line) ? int(chars.size()) : lines_[l + 1].first - para.first;
            for (int c = from; c < to; ++c)
                chars[c].x += shift;
        }
    }
}

void CWylTextLayout::ComputeExtents() {
    int height = 0;
    int width = 0;
    const bool wrap = (flags_ & tbfWordWrap) != 0 && !IsFixed();
    for (int l = 0; l < LineCount(); ++l) {
        height += lines_[l].height;
        if (!wrap) width = std::max(width, LineEndX(l));
    }
    if (height != contentHeight_) {
        contentHeight_ = height;
        changes_ |= tbcExtent;
    }
    if (!wrap && width != contentWidth_) {
        contentWidth_ = width;
        changes_ |= tbcExtent;
    }
}

bool CWylTextLayout::CheckInvariants(std::string* why) const {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    if (!textblock::IsClean(text_)) return fail("text holds a lone CR, LF or malformed UTF-8");
    if (paras_.back().first != Length() || lines_.back().first != Length())
        return fail("sentinels do not stand at the text length");
    std::size_t total = 0;
    for (std::size_t p = 0; p + 1 < paras_.size(); ++p) {
        if (paras_[p + 1].first - paras_[p].first != int(paras_[p].chars.size()))
            return fail("character records do not run parallel to the text");
        if (paras_[p].first > paras_[p + 1].first) return fail("paragraphs out of order");
        total += paras_[p].chars.size();
    }
    if (total != text_.size() || !paras_.back().chars.empty())
        return fail("character record count differs from the text length");
    for (std::size_t l = 0; l + 1 < lines_.size(); ++l)
        if (lines_[l].first > lines_[l + 1].first || lines_[l].para > lines_[l + 1].para)
            return fail("lines out of order");
    if (capacity_ % kGrowthStep != 0 || capacity_ < Length() + 1)
        return fail("buffer capacity is not a multiple of the step holding the text");
    std::vector<std::pair<const CWylCharFormat*, int>> counts;
    for (const ParaRec& p : paras_)
        for (const CharRec& r : p.chars) {
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == r.format; });
            if (it == counts.end())
                counts.push_back({r.format, 1});
            else
                ++it->second;
        }
    for (const auto& [format, n] : counts)
        if (format->refs < n)
            return fail("a character format has fewer references than characters");
    return true;
}
