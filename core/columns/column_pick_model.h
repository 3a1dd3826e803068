// The column pick dialog without its window: the labels of a column list, all chosen at first,
// and OK, which keeps only the columns whose label is one of the chosen ones. The grid
// document's Copy command runs CqVanduColumnPickDlg on it; tests drive it directly.
#pragma once

#include "core/values/QRbl.h"
#include "platform/export.h"

#include <string>
#include <vector>

class KV_EXPORT CqVanduColumnPickModel {
public:
    explicit CqVanduColumnPickModel(const QRbl& columns);

    QRbl m_rblColumns;
    // All labels after opening; the chosen labels after every choice and after OK.
    std::vector<std::string> m_asColumns;
    std::string m_sGrid;

    // The labels the list shows, item i for column i.
    const std::vector<std::string>& Labels() const { return m_asLabels; }
    // The chosen items changed (indexes into Labels()); OK's enabling.
    bool SetChosen(const std::vector<int>& items);
    // OK: false (nothing happens) with nothing chosen; else the unchosen columns are dropped.
    bool OnOK();

private:
    std::vector<std::string> m_asLabels;
};
