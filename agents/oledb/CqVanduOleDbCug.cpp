// The OLE DB agent's grid control: the corner cell (column -1, row -1) gets the data-link
// bitmap after the document's data source has filled it; every other cell is the base's.
#include "agents/oledb/CqVanduOleDbCug.h"

#include "platform/gridkit/CUGCell.h"

#include <QIcon>
#include <QPainter>

KV_IMPLEMENT_DYNCREATE(CqVanduOleDbCug, CqVanduCug)

namespace {

constexpr int kBitmapSize = 12;

// The theme's server icon; where the desktop has no icon theme, a small drawn cylinder, so the
// corner is marked everywhere.
QPixmap dataLinkBitmap() {
    const QIcon icon = QIcon::fromTheme(QStringLiteral("network-server"));
    if (!icon.isNull()) return icon.pixmap(kBitmapSize, kBitmapSize);
    QPixmap drawn(kBitmapSize, kBitmapSize);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x30, 0x50, 0x80));
    p.setBrush(QColor(0x80, 0xa8, 0xd8));
    p.drawRect(QRectF(1.5, 2.5, 9, 7));
    p.drawEllipse(QRectF(1.5, 0.5, 9, 4));
    p.drawArc(QRectF(1.5, 7.5, 9, 4), 180 * 16, 180 * 16);
    return drawn;
}

} // namespace

CqVanduOleDbCug::CqVanduOleDbCug() : m_bitmap(dataLinkBitmap()) {}

CqVanduOleDbCug::~CqVanduOleDbCug() = default;

void CqVanduOleDbCug::OnGetCell(int col, long row, CUGCell* cell) {
    CqVanduCug::OnGetCell(col, row, cell);
    if (col == -1 && row == -1) cell->SetBitmap(&m_bitmap);
}
