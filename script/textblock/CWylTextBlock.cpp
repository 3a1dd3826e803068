// Selection and caret, stepping, hit testing, search and painting of the text-block model.
#include "script/textblock/CWylTextBlock.h"

#include "script/textblock/utf8_text.h"

#include <algorithm>
#include <cmath>

namespace {

char foldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

} // namespace

CWylTextBlock::CWylTextBlock(CWylFormatRegistry& registry) : CWylTextLayout(registry) {}

CWylTextBlock::~CWylTextBlock() = default;

bool CWylTextBlock::IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void CWylTextBlock::Reset() {
    SetSel(0, 0);
    CWylTextLayout::Reset();
}

int CWylTextBlock::CharFromX(int x, int line) const {
    if (line < 0) return 0;
    if (line >= LineCount()) return Length();
    const int first = LineIndex(line);
    if (x <= LineStartX(line)) return first;
    int endPos;
    if (line == LineCount() - 1) {
        endPos = Length();
    } else {
        const int next = LineIndex(line + 1);
        if (next - first >= 2 && text_[next - 2] == '\r')
            endPos = next - 2;
        else
            endPos = SnapLeft(next - 1); // a wrapped line: its last character
    }
    auto xOf = [&](int p) { return p < Length() ? CharX(p) : PointFromChar(p).x; };
    int previous = first;
    for (int p = first;; p = NextChar(p)) {
        const int xp = xOf(p);
        if (xp >= x) {
            if (p == first) return first;
            return (x - xOf(previous) <= xp - x) ? previous : p;
        }
        if (p >= endPos) return endPos;
        previous = p;
    }
}

int CWylTextBlock::CharFromPoint(int x, int y) const {
    if (y < 0) return 0;
    int top = 0;
    for (int line = 0; line < LineCount(); ++line) {
        top += LineHeight(line);
        if (top > y) return CharFromX(x, line);
    }
    return Length();
}

int CWylTextBlock::FindText(unsigned flags, FINDTEXTEXA& findtext) const {
    const std::string_view needle(findtext.lpstrText ? findtext.lpstrText : "");
    const bool wholeWord = (flags & FR_WHOLEWORD) != 0;
    const bool matchCase = (flags & FR_MATCHCASE) != 0;
    if (needle.empty()) return -1;
    if (wholeWord && !std::all_of(needle.begin(), needle.end(), IsWordChar)) return -1;
    int start = findtext.chrg.cpMin;
    int end = findtext.chrg.cpMax;
    ClampRange(start, end);
    const int n = int(needle.size());
    const int last = end - n; // a match may fill the range exactly
    auto same = [matchCase](char a, char b) {
        return matchCase ? a == b : foldAscii(a) == foldAscii(b);
    };
    for (int c = start; c <= last; ++c) {
        if (!same(text_[c], needle[0]) || textblock::IsContinuationByte(text_[c])) continue;
        // Whole words are judged by the characters around the match, inside the range or not.
        if (wholeWord &&
            ((c > 0 && IsWordChar(text_[c - 1])) || (c + n < Length() && IsWordChar(text_[c + n]))))
            continue;
        bool match = true;
        for (int k = 1; k < n && match; ++k)
            match = same(text_[c + k], needle[k]);
        if (match) {
            findtext.chrgText = {c, c + n};
            return c;
        }
    }
    return -1;
}

POINT CWylTextBlock::RotatePoint(POINT point, double sine, double cosine) {
    return {int(point.x * cosine + point.y * sine + 0.5),
            int(point.y * cosine - point.x * sine + 0.5)};
}

void CWylTextBlock::DrawRuns(ITextPainter& painter, const RECT& clip, int angle) const {
    angle %= 360;
    if (angle < 0) angle += 360;
    double sine = 0, cosine = 1;
    if (angle != 0) {
        const double radians = angle * std::atan(1.0) / 45.0;
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
    std::string run;
    std::vector<int> xs;
    int top = 0;
    for (int line = 0; line < LineCount(); top += LineHeight(line), ++line) {
        if (top + LineHeight(line) <= clip.top) continue;
        if (top >= clip.bottom) break;
        const int first = LineIndex(line);
        int end = LineIndex(line + 1);
        if (end - first >= 2 && text_[end - 2] == '\r') end -= 2;
        if (end > first && text_[end - 1] == ' ') --end; // a trailing blank is not drawn
        const int baseline = top + LineAscent(line) - clip.top;
        for (int p = first; p < end;) {
            const CWylCharFormat* format = Rec(p).format;
            int q = p;
            while (q < end && Rec(q).format == format)
                q = NextChar(q);
            const int lastChar = SnapLeft(q - 1);
            if (CharX(p) >= clip.right) break;
            if (CharX(lastChar) + CharWidth(lastChar) >= clip.left) {
                run.clear();
                xs.clear();
                for (int c = p; c < q; c = NextChar(c)) {
                    int len = 1;
                    const char32_t code = CodePointAt(c, &len);
                    run.append(code == U'\t' ? std::string_view(" ") : text_.substr(c, len));
                    xs.push_back(CharX(c) - clip.left);
                }
                int y = baseline;
                if (angle != 0) {
                    const POINT origin = RotatePoint({xs[0], baseline}, sine, cosine);
                    const int shift = origin.x - xs.front();
                    for (int& x : xs)
                        x += shift;
                    y = origin.y;
                }
                const COLORREF colour = (format->cf.dwEffects & CFE_AUTOCOLOR)
                                            ? painter.WindowTextColour()
                                            : format->cf.crTextColor;
                painter.DrawRun(format->font ? format->font->spec : TextFontSpec{}, colour, run, xs,
                                y, angle);
            }
            p = q;
        }
    }
}

void CWylTextBlock::Draw(ITextPainter& painter, const RECT& clip, int angle,
                         bool withSelection) const {
    DrawRuns(painter, clip, angle);
    int start, end;
    if (!withSelection || !GetSel(start, end)) return;
    const int firstLine = LineFromChar(start);
    const int lastLine = LineFromChar(end);
    int top = LineTop(firstLine);
    for (int line = firstLine; line <= lastLine; top += LineHeight(line), ++line) {
        if (top >= clip.bottom) break;
        int left = line == firstLine ? PointFromChar(start).x : 0;
        int right;
        if (line == lastLine)
            right = PointFromChar(end).x;
        else if (IsFixed())
            right = LineEndX(line) + CellWidth();
        else
            right = Width() - 1;
        left = std::max(left, clip.left);
        right = std::min(right, clip.right);
        if (right <= left || top + LineHeight(line) <= clip.top) continue;
        painter.InvertRect({left - clip.left, top - clip.top, right - clip.left,
                            top + LineHeight(line) - clip.top});
    }
}

void CWylTextBlock::SetSel(int anchor, int caret) {
    if (caret == -1) caret = Length();
    if (anchor == -1) anchor = Length();
    anchor = SnapLeft(std::clamp(anchor, 0, Length()));
    caret = SnapLeft(std::clamp(caret, 0, Length()));
    if (anchor != anchor_ || caret != caret_) changes_ |= tbcSelection;
    anchor_ = anchor;
    caret_ = caret;
    const CWylCharFormat& at = FormatAt(caret);
    if (&at != &insertion_) {
        insertion_.cf = at.cf;
        insertion_.font = at.font;
    }
    const POINT pt = PointFromChar(caret);
    caretX_ = pt.x;
    caretY_ = pt.y;
    if (IsWrapping() && caretX_ == Width()) caretX_ = Width() - 1;
}

bool CWylTextBlock::GetSel(int& start, int& end, bool ordered) const {
    start = anchor_;
    end = caret_;
    if (ordered && start > end) std::swap(start, end);
    return anchor_ != caret_;
}

bool CWylTextBlock::DeleteSelection() {
    int start, end;
    GetSel(start, end);
    if (DeleteRange(start, end) <= 0) return false;
    SetSel(start, start);
    return true;
}

bool CWylTextBlock::SetSelCharFormat(const CHARFORMATA& cf) {
    int start, end;
    if (cf.dwMask == 0 || !GetSel(start, end)) return false;
    return SetCharFormat(cf, start, end);
}

bool CWylTextBlock::SetSelParaFormat(const PARAFORMAT& pf) {
    if (pf.dwMask == 0) return false;
    int start, end;
    GetSel(start, end);
    return SetParaFormat(pf, start, end);
}

void CWylTextBlock::SelectRange(int start, int end, bool extend) {
    if (!extend) {
        SetSel(start, end);
        return;
    }
    SetSel(anchor_, caret_ < anchor_ ? start : end);
}

void CWylTextBlock::SelectWord(int pos, bool extend) {
    int start = SnapLeft(std::clamp(pos, 0, Length()));
    while (start > 0 && IsWordChar(text_[start - 1]))
        --start;
    int end = std::min(Length(), NextChar(start));
    while (end < Length() && IsWordChar(text_[end]))
        ++end;
    SelectRange(start, end, extend);
}

void CWylTextBlock::SelectParagraph(int pos, bool extend) {
    const int para = ParagraphOfLine(LineFromChar(std::clamp(pos, 0, Length())));
    SelectRange(ParagraphIndex(para), ParagraphIndex(para + 1), extend);
}

int CWylTextBlock::WordLeft(int pos) const {
    pos = std::clamp(pos, 0, Length());
    if (pos == 0) return 0;
    int i = pos - 1;
    while (i >= 0 && !IsWordChar(text_[i]))
        --i;
    while (i >= 0 && IsWordChar(text_[i]))
        --i;
    return SnapLeft(i + 1);
}

int CWylTextBlock::WordRight(int pos) const {
    pos = std::clamp(pos, 0, Length());
    int i = pos;
    while (i < Length() && IsWordChar(text_[i]))
        ++i;
    while (i < Length() && !IsWordChar(text_[i]))
        ++i;
    return SnapRight(i);
}

int CWylTextBlock::PrevChar(int pos) const {
    pos = std::clamp(pos, 0, Length());
    if (pos == 0) return 0;
    if (pos >= 2 && text_[pos - 2] == '\r' && text_[pos - 1] == '\n') return pos - 2;
    return SnapLeft(pos - 1);
}

int CWylTextBlock::NextChar(int pos) const {
    pos = std::clamp(pos, 0, Length());
    if (pos >= Length()) return Length();
    if (text_[pos] == '\r') return std::min(Length(), pos + 2);
    int len = 1;
    CodePointAt(pos, &len);
    return std::min(Length(), pos + len);
}

int CWylTextBlock::LineOfPos(int pos) const {
    if (pos == -1) {
        int start, end;
        GetSel(start, end);
        pos = HasSelection() ? start : caret_;
    }
    return LineFromChar(pos);
}

int CWylTextBlock::CaretLineLength() const {
    return LineLength(caret_);
}
