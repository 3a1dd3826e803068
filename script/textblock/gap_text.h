// GapText: the text block's byte buffer with a gap where the last edit was, so that typing
// in a long text moves only the bytes between two edits, not everything behind the caret.
// Reading a byte skips the gap; view() closes it to hand out the text in one piece.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace textblock {

class GapText {
public:
    std::size_t size() const { return buf_.size() - gap_; }
    bool empty() const { return size() == 0; }
    char operator[](std::size_t i) const { return i < start_ ? buf_[i] : buf_[i + gap_]; }

    void insert(std::size_t pos, std::string_view s) {
        if (s.empty()) return;
        if (gap_ < s.size()) Grow(s.size());
        MoveGap(pos);
        std::memcpy(&buf_[start_], s.data(), s.size());
        start_ += s.size();
        gap_ -= s.size();
    }
    void erase(std::size_t pos, std::size_t n) {
        MoveGap(pos);
        gap_ += n;
    }
    // Overwrites s.size() bytes at pos.
    void overwrite(std::size_t pos, std::string_view s) {
        for (std::size_t k = 0; k < s.size(); ++k)
            At(pos + k) = s[k];
    }
    bool equals(std::size_t pos, std::string_view s) const {
        for (std::size_t k = 0; k < s.size(); ++k)
            if ((*this)[pos + k] != s[k]) return false;
        return true;
    }
    std::string substr(std::size_t pos, std::size_t n) const {
        std::string out;
        out.reserve(n);
        const std::size_t end = pos + n;
        if (pos < start_) out.append(buf_, pos, std::min(end, start_) - pos);
        if (end > start_) {
            const std::size_t from = std::max(pos, start_);
            out.append(buf_, from + gap_, end - from);
        }
        return out;
    }
    // The whole text in one piece (valid until the next change).
    std::string_view view() const {
        MoveGap(size());
        return {buf_.data(), size()};
    }
    void clear() {
        buf_.clear();
        start_ = gap_ = 0;
    }

private:
    char& At(std::size_t i) { return i < start_ ? buf_[i] : buf_[i + gap_]; }
    void MoveGap(std::size_t pos) const {
        if (pos < start_)
            std::memmove(&buf_[pos + gap_], &buf_[pos], start_ - pos);
        else if (pos > start_)
            std::memmove(&buf_[start_], &buf_[start_ + gap_], pos - start_);
        start_ = pos;
    }
    // Widens the gap (kept at its place) to hold at least n more bytes.
    void Grow(std::size_t n) {
        const std::size_t extra = std::max<std::size_t>(n, std::max<std::size_t>(1024, size() / 8));
        const std::size_t tail = buf_.size() - start_ - gap_;
        buf_.resize(buf_.size() + extra);
        if (tail > 0) std::memmove(&buf_[buf_.size() - tail], &buf_[start_ + gap_], tail);
        gap_ += extra;
    }

    mutable std::string buf_;
    mutable std::size_t start_ = 0;
    std::size_t gap_ = 0;
};

} // namespace textblock
