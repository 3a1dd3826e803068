// Format interning and measuring for the text-block model.
#include "script/textblock/CWylFormatRegistry.h"

#include <algorithm>

int CWylFontData::Advance(char32_t c) {
    auto it = widths.find(c);
    if (it != widths.end()) return it->second;
    int w = font ? std::max(0, font->Advance(c)) : 0; // unmeasurable: width 0
    widths.emplace(c, w);
    return w;
}

int CWylFontData::Kerning(char32_t first, char32_t second) {
    const std::uint64_t key = (std::uint64_t(second) << 32) | first;
    auto it = kerning.find(key);
    if (it != kerning.end()) return it->second;
    int k = font ? font->Kerning(first, second) : 0;
    kerning.emplace(key, k);
    return k;
}

void CWylCharFormat::Merge(const CHARFORMATA& change) {
    cf.dwMask |= change.dwMask;
    auto copyEffect = [&](std::uint32_t maskBit, std::uint32_t effect) {
        if (change.dwMask & maskBit)
            cf.dwEffects = (cf.dwEffects & ~effect) | (change.dwEffects & effect);
    };
    copyEffect(CFM_BOLD, CFE_BOLD);
    copyEffect(CFM_ITALIC, CFE_ITALIC);
    copyEffect(CFM_UNDERLINE, CFE_UNDERLINE);
    copyEffect(CFM_STRIKEOUT, CFE_STRIKEOUT);
    if (change.dwMask & CFM_SIZE) cf.yHeight = change.yHeight;
    if (change.dwMask & CFM_FACE) {
        cf.SetFaceName(change.FaceName());
        cf.bPitchAndFamily = change.bPitchAndFamily;
    }
    if (change.dwMask & CFM_CHARSET) cf.bCharSet = change.bCharSet;
    if (change.dwMask & CFM_COLOR) {
        cf.crTextColor = change.crTextColor;
        copyEffect(CFM_COLOR, CFE_AUTOCOLOR);
    }
    if (change.dwMask & CFM_OFFSET) cf.yOffset = change.yOffset;
}

void CWylParaFormat::Merge(const PARAFORMAT& change) {
    if (change.dwMask & PFM_ALIGNMENT)
        alignment = change.wAlignment == PFA_LEFT ? 0 : change.wAlignment == PFA_CENTER ? 1 : 2;
    if (change.dwMask & (PFM_STARTINDENT | PFM_OFFSETINDENT)) firstIndent = change.dxStartIndent;
    if (change.dwMask & PFM_OFFSET) leftIndent = change.dxOffset + firstIndent;
    if (change.dwMask & PFM_RIGHTINDENT) rightIndent = change.dxRightIndent;
}

PARAFORMAT CWylParaFormat::ToParaFormat() const {
    PARAFORMAT pf;
    pf.cbSize = sizeof(PARAFORMAT);
    pf.dwMask = 63;
    pf.dxStartIndent = firstIndent;
    pf.dxRightIndent = rightIndent;
    pf.dxOffset = leftIndent - firstIndent;
    pf.wAlignment = alignment == 0 ? PFA_LEFT : alignment == 1 ? PFA_CENTER : PFA_RIGHT;
    return pf;
}

namespace {

class CellFont : public ITextFont {
public:
    CellFont(int cell, int height, int ascent) : cell_(cell), height_(height), ascent_(ascent) {}
    int Height() const override { return height_; }
    int Ascent() const override { return ascent_; }
    int Advance(char32_t) override { return cell_; }
    int Kerning(char32_t, char32_t) override { return 0; }

private:
    int cell_, height_, ascent_;
};

std::shared_ptr<ITextMetrics>& installedMetrics() {
    static std::shared_ptr<ITextMetrics> metrics = std::make_shared<CWylCellMetrics>();
    return metrics;
}

} // namespace

std::unique_ptr<ITextFont> CWylCellMetrics::Open(const TextFontSpec&) {
    return std::make_unique<CellFont>(cell_, height_, ascent_);
}

// Forwards to whatever metrics are installed when a format is measured.
class InstalledMetrics : public ITextMetrics {
public:
    std::unique_ptr<ITextFont> Open(const TextFontSpec& spec) override {
        return installedMetrics()->Open(spec);
    }
    int PixelsPerInch() const override { return installedMetrics()->PixelsPerInch(); }
};

CWylFormatRegistry& CWylFormatRegistry::Instance() {
    static CWylFormatRegistry registry(std::make_shared<InstalledMetrics>());
    return registry;
}

void CWylFormatRegistry::InstallMetrics(std::shared_ptr<ITextMetrics> metrics) {
    installedMetrics() = std::move(metrics);
}

CWylFormatRegistry::CWylFormatRegistry(std::shared_ptr<ITextMetrics> metrics)
    : metrics_(std::move(metrics)) {}

CWylFormatRegistry::~CWylFormatRegistry() = default;

int CWylFormatRegistry::TwipsToPixels(int twips) const {
    return int((std::int64_t(twips) * PixelsPerInch() + 720) / 1440);
}

TextFontSpec CWylFormatRegistry::FontSpecOf(const CHARFORMATA& cf, int pixelsPerInch) {
    TextFontSpec spec;
    if (cf.dwMask & CFM_BOLD) spec.bold = (cf.dwEffects & CFE_BOLD) != 0;
    if (cf.dwMask & CFM_ITALIC) spec.italic = (cf.dwEffects & CFE_ITALIC) != 0;
    if (cf.dwMask & CFM_UNDERLINE) spec.underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
    if (cf.dwMask & CFM_STRIKEOUT) spec.strikeOut = (cf.dwEffects & CFE_STRIKEOUT) != 0;
    if (cf.dwMask & CFM_SIZE)
        spec.pixelHeight = int((std::int64_t(cf.yHeight) * pixelsPerInch + 720) / 1440);
    if (cf.dwMask & CFM_FACE) {
        spec.face = std::string(cf.FaceName());
        spec.pitchAndFamily = cf.bPitchAndFamily;
    }
    if (cf.dwMask & CFM_CHARSET) spec.charSet = cf.bCharSet;
    return spec;
}

std::shared_ptr<CWylFontData> CWylFormatRegistry::Measure(const CHARFORMATA& cf, bool fixedCells) {
    CHARFORMATA measured = cf;
    if (fixedCells) measured.dwEffects &= ~(CFE_BOLD | CFE_ITALIC); // bold and italic keep the cell
    auto data = std::make_shared<CWylFontData>();
    data->spec = FontSpecOf(measured, PixelsPerInch());
    data->font = metrics_->Open(data->spec);
    if (data->font) {
        data->height = data->font->Height();
        data->ascent = data->font->Ascent();
    }
    // Paint with the real effects; only the measuring ignores them.
    data->spec = FontSpecOf(cf, PixelsPerInch());
    return data;
}

CWylCharFormat* CWylFormatRegistry::InternChar(const CHARFORMATA& cf,
                                               std::shared_ptr<CWylFontData> font) {
    for (auto it = charFormats_.rbegin(); it != charFormats_.rend(); ++it)
        if ((*it)->cf.SameBytes(cf)) return it->get();
    auto format = std::make_unique<CWylCharFormat>();
    format->cf = cf;
    format->font = font ? std::move(font) : Measure(cf, false);
    charFormats_.push_back(std::move(format));
    return charFormats_.back().get();
}

CWylParaFormat* CWylFormatRegistry::InternPara(const CWylParaFormat& format) {
    for (auto it = paraFormats_.rbegin(); it != paraFormats_.rend(); ++it)
        if ((*it)->SameAs(format)) return it->get();
    auto made = std::make_unique<CWylParaFormat>(format);
    made->refs = 0;
    paraFormats_.push_back(std::move(made));
    return paraFormats_.back().get();
}

void CWylFormatRegistry::Release(CWylCharFormat* f, int n) {
    f->refs -= n;
    if (f->refs > 0) return;
    auto it = std::find_if(charFormats_.begin(), charFormats_.end(),
                           [f](const auto& p) { return p.get() == f; });
    if (it != charFormats_.end()) charFormats_.erase(it);
}

void CWylFormatRegistry::Release(CWylParaFormat* f, int n) {
    f->refs -= n;
    if (f->refs > 0) return;
    auto it = std::find_if(paraFormats_.begin(), paraFormats_.end(),
                           [f](const auto& p) { return p.get() == f; });
    if (it != paraFormats_.end()) paraFormats_.erase(it);
}
