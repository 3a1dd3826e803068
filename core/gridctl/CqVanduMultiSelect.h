// The grid control's multi-selection: a key move extends the block with Shift only while no
// grid command or find runs (esGridStructureCmd), so that a find moving the current cell never
// grows the selection; otherwise the selection restarts at the target. Created by CqVanduCug.
#pragma once

#include "platform/export.h"
#include "platform/gridkit/CUGMultiSelect.h"

class KV_EXPORT CqVanduMultiSelect : public CUGMultiSelect {
public:
    CqVanduMultiSelect() = default;
    CqVanduMultiSelect(const CqVanduMultiSelect&) = default;
    CqVanduMultiSelect& operator=(const CqVanduMultiSelect&) = default;

    void OnKeyMove(int col, long row) override;
};
