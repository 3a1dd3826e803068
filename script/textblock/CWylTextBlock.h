// CWylTextBlock: the text-block model as a control holds it: the layout model plus the
// selection and caret, stepping by character and word, hit testing, text search, and painting
// of the laid-out text and the selection, upright or turned by an angle. Word characters are
// ASCII letters, digits and "_"; positions are byte offsets on character boundaries.
#pragma once

#include "script/textblock/CWylTextLayout.h"

class CWylTextBlock : public CWylTextLayout {
public:
    explicit CWylTextBlock(CWylFormatRegistry& registry = CWylFormatRegistry::Instance());
    ~CWylTextBlock() override;

    void Reset() override;

    int CharFromX(int x, int line) const;
    int CharFromPoint(int x, int y) const;
    // First character of the match (also stored in findtext.chrgText), or -1.
    int FindText(unsigned flags, FINDTEXTEXA& findtext) const;

    // The text alone, then (Draw) the selection inverted. clip is in text coordinates; output
    // goes to the painter with the clip's top-left corner at the origin.
    void DrawRuns(ITextPainter& painter, const RECT& clip, int angle) const;
    void Draw(ITextPainter& painter, const RECT& clip, int angle, bool withSelection = true) const;
    static POINT RotatePoint(POINT point, double sine, double cosine);

    void SetSel(int anchor, int caret);
    bool GetSel(int& start, int& end, bool ordered = true) const;
    bool HasSelection() const { return anchor_ != caret_; }
    int Anchor() const { return anchor_; }
    int Caret() const { return caret_; }
    int CaretX() const { return caretX_; }
    int CaretY() const { return caretY_; }
    bool DeleteSelection();
    bool SetSelCharFormat(const CHARFORMATA& cf);
    bool SetSelParaFormat(const PARAFORMAT& pf);
    void SelectWord(int pos, bool extend);
    void SelectParagraph(int pos, bool extend);
    int WordLeft(int pos) const;
    int WordRight(int pos) const;
    int PrevChar(int pos) const;
    int NextChar(int pos) const;
    int LineOfPos(int pos) const;
    int CaretLineLength() const;
    int DefaultLineHeight() const { return InsertionFormat().Height(); }

    static bool IsWordChar(char c);

private:
    void SelectRange(int start, int end, bool extend);

    int anchor_ = 0;
    int caret_ = 0;
    int caretX_ = 0;
    int caretY_ = 0;
};
