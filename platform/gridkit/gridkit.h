// The grid kit: a spreadsheet control that paints what its data source gives (CUGCtrl), its
// replaceable grid area, editor and multi-selection, cell types, the find and replace dialog
// and the month-calendar popup. The grid control of the shared library builds on it.
#pragma once

#include "platform/gridkit/CUGCell.h"
#include "platform/gridkit/CUGCellType.h"
#include "platform/gridkit/CUGCheckBoxType.h"
#include "platform/gridkit/CUGCtrl.h"
#include "platform/gridkit/CUGDataSource.h"
#include "platform/gridkit/CUGEdit.h"
#include "platform/gridkit/CUGFindReplaceDialog.h"
#include "platform/gridkit/CUGGrid.h"
#include "platform/gridkit/CUGMonthCalPopup.h"
#include "platform/gridkit/CUGMultiSelect.h"
#include "platform/gridkit/cell_text.h"
#include "platform/gridkit/clipboard_text.h"
#include "platform/gridkit/ug_defs.h"
