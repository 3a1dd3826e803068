// The grid control's grid area: painting runs under esGridPainting (the grid document then
// shows label texts), and while the control's painting is switched off the window keeps what
// it showed; getting the focus redraws the current cell (or everything when a redraw is
// pending); F1 calls the main window's help. Created by CqVanduCug's constructor.
#pragma once

#include "platform/export.h"
#include "platform/fw/runtime_class.h"
#include "platform/gridkit/CUGGrid.h"

class KV_EXPORT CqVanduGrid : public CUGGrid, public CObject {
    Q_OBJECT
    KV_DECLARE_DYNAMIC(CqVanduGrid)

public:
    CqVanduGrid() = default;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
