// CqVanduOleDbCug: the grid control of grids linked to the OLE DB agent. It is the program's
// grid control with one addition: the corner cell shows the agent's small data-link bitmap, so
// a linked grid is told from a plain one at a glance. The grid view creates it by run-time class
// from the agent's pGridCtrlClass; UI thread only.
#pragma once

#include "core/gridctl/CqVanduCug.h"

#include <QPixmap>

class CqVanduOleDbCug : public CqVanduCug {
    KV_DECLARE_DYNCREATE(CqVanduOleDbCug)

public:
    CqVanduOleDbCug();
    ~CqVanduOleDbCug() override;

    // The corner bitmap, 12 by 12 pixels.
    const QPixmap& CornerBitmap() const { return m_bitmap; }

protected:
    void OnGetCell(int col, long row, CUGCell* cell) override;

private:
    QPixmap m_bitmap;
};
