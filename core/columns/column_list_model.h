// The column list control without its window: new, delete, move, cut, copy, paste and drop of
// columns in the dialog's working list, with the pending cut and the drop target item, and the
// transfer text that the clipboard and drag and drop carry (one column in the value text form,
// CR LF line ends). CqVanduGridColumnListCtrl shows the list and forwards its commands here.
#pragma once

#include "core/columns/column_properties_model.h"
#include "core/values/QRb.h"
#include "platform/export.h"

#include <string>
#include <string_view>

namespace coltransfer {
// The transfer text of one column.
KV_EXPORT std::string ColumnToText(const QRb& column);
// The column a transfer text holds, as the value text reader makes it: the values it reads up to
// the end of the text or to the first line it cannot read. A text that is no column gives what
// little of it reads as values, often nothing.
KV_EXPORT QRb ColumnFromText(std::string_view text);
// "Unrecognized column information:\n\"<text>\"".
KV_EXPORT std::string RefusalMessage(std::string_view text);
} // namespace coltransfer

class KV_EXPORT CqVanduColumnListModel {
public:
    explicit CqVanduColumnListModel(CqVanduColumnPropertiesModel& dialog) : m_dlg(dialog) {}
    CqVanduColumnPropertiesModel& Dialog() { return m_dlg; }
    const CqVanduColumnPropertiesModel& Dialog() const { return m_dlg; }

    // The list's highlighted item (the list keeps it when the dialog has no current column).
    int GetSelectedIndex() const { return m_nSelectedItem; }
    // Highlights an item and makes its column the dialog's current one (-1: none current).
    void SelectColumn(int index);
    int m_nCutItem = -1;
    int m_nDropItem = -1;

    bool InsertColumnItem(const QRb& column, int index, bool bSelect);
    void OnNewTextColumn();
    void OnNewDataColumn();
    void OnNewFormulaColumn();
    void OnEditClear();
    void OnMoveColumnUp();
    void OnMoveColumnDown();
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    // Copy and Cut: the transfer text of the selected column; empty with no selection.
    std::string CopyColumn(bool bCut);
    // Paste of a clipboard text; false with a message when it is not a column (nothing changes).
    bool OnEditPaste(std::string_view text, std::string* message);
    // A drop onto m_nDropItem; false with a message when the text is refused.
    bool DropColumn(std::string_view text, bool bMove, std::string* message);
    // Starting a drag marks the selected column as cut; its transfer text, empty with none.
    std::string BeginDrag();
    // The drag ended: a move removes the dragged column, wherever it went.
    void EndDrag(bool moved);
    void ClearMarks() {
        m_nCutItem = -1;
        m_nDropItem = -1;
    }

private:
    bool InsertFromText(std::string_view text, int index, bool bKeepIdentity, std::string* message);
    void RemoveCutColumn(int* index);

    CqVanduColumnPropertiesModel& m_dlg;
    int m_nSelectedItem = -1;
};
