// Painting cost of the grid control against the length of its cells' texts: one full 1920x1080
// viewport paint whose cells each hold a 100 KB text, against the same viewport whose cells hold
// short texts, in the same run. A cell shapes only the beginning of its text that can show, so
// the ratio should stay near 1.
#include "bench/paint_time.h"
#include "core/gridctl/CqVanduCug.h"
#include "platform/gridkit/gridkit.h"

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Every cell holds the same text (headings are numbered), as a column of long notes would.
class TextSource : public CUGDataSource {
public:
    explicit TextSource(std::string text) : m_text(std::move(text)) {}
    long GetNumRows() override { return 1000; }
    int GetNumCols() override { return 20; }
    int GetCell(int col, long row, CUGCell* cell) override {
        if (row < 0 || col < 0) {
            cell->SetText(std::to_string(row < 0 ? col + 1 : row + 1));
            return UG_SUCCESS;
        }
        cell->SetText(m_text);
        return UG_SUCCESS;
    }

private:
    std::string m_text;
};

// A text of the length given, of words, as a note is.
std::string wordsOf(std::size_t length) {
    std::string out;
    const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur "};
    for (std::size_t i = 0; out.size() < length; ++i)
        out += words[i % 6];
    out.resize(length);
    return out;
}

struct Subject {
    explicit Subject(std::string text) : grid(std::make_unique<CqVanduCug>()) {
        grid->resize(1920, 1080);
        grid->CreateGrid();
        grid->AttachDataSource(std::make_unique<TextSource>(std::move(text)));
        grid->show();
        grid->GotoCell(0, 0);
    }
    std::unique_ptr<CqVanduCug> grid;
    QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    void paint() { grid->render(&image); }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Subject shortTexts(wordsOf(40));
    Subject longTexts(wordsOf(100 * 1024));
    shortTexts.paint();
    longTexts.paint();
    // The best of several rounds, alternating, so that neither side gets a warmer machine.
    double paintShort = 1e9, paintLong = 1e9;
    for (int round = 0; round < 5; ++round) {
        paintShort = std::min(paintShort, benchpaint::meanPaintSeconds(shortTexts, 10));
        paintLong = std::min(paintLong, benchpaint::meanPaintSeconds(longTexts, 10));
    }
    std::printf("# viewport paint: %.3f ms (40-byte texts), %.3f ms (100 KB texts)\n",
                paintShort * 1e3, paintLong * 1e3);
    std::printf("RATIO grid_paint_long_texts %.3f goal 1.5\n", paintLong / paintShort);
    return 0;
}
