// Colouring text-block lines from a formatter's colour classes.
#include "script/editor/colour_text.h"

#include <algorithm>

std::optional<COLORREF> JxDefaultClassColour(std::uint16_t cls) {
    // 0x00BBGGRR
    if (cls & jxcComment) return 0x008000;
    if (cls & jxcString) return 0x000080;
    if (cls & jxcKeyword) return 0xFF0000;
    if (cls & jxcNumber) return 0x808000;
    if (cls & jxcOperator) return 0x800080;
    if (cls & jxcConstant) return 0x0080C0;
    if (cls & jxcFunction) return 0x804000;
    return std::nullopt;
}

void JxColourLines(CWylTextLayout& model, int start, int end, CJxFormater& formatter,
                   const JxClassColour& colourOf) {
    model.ClampRange(start, end);
    const int firstPara = model.ParagraphOfLine(model.LineFromChar(start));
    const int lastPara = model.ParagraphOfLine(model.LineFromChar(std::max(start, end - 1)));
    std::vector<std::uint16_t> classes;
    model.Freeze(true);
    for (int p = firstPara; p <= lastPara; ++p) {
        const int from = model.ParagraphIndex(p);
        const int length = model.LineLength(from);
        const std::string_view line = model.Text().substr(std::size_t(from), std::size_t(length));
        formatter.ColorizeUtf8(line, classes);
        for (int i = 0; i < length;) {
            int j = i + 1;
            while (j < length && classes[j] == classes[i])
                ++j;
            CHARFORMATA cf;
            cf.dwMask = CFM_COLOR;
            if (auto colour = colourOf(classes[i]))
                cf.crTextColor = *colour;
            else
                cf.dwEffects = CFE_AUTOCOLOR;
            model.SetCharFormat(cf, from + i, from + j);
            i = j;
        }
    }
    model.Freeze(false);
}
