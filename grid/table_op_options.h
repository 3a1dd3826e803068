// What the Sort, Group, Filter and Join dialogs decide, without their windows: the options the
// dialogs share and remember until the program ends, the captions, the enabling rules and the
// Join summary. The dialogs (grid/dialogs/CqVanduTableOpDlgs) show these models; the table
// commands of the grid document read their results. UI thread only.
#pragma once

#include <string>
#include <vector>

// The options of the table operation dialogs, remembered for the life of the process and never
// stored. Each dialog copies them when it opens and writes them back on OK.
struct CqVanduTableOptions {
    enum JoinType : int { joinAppend = 0, joinRelation = 1, joinOverlay = 2 };

    bool bCaseSensitive = true;
    bool bEntireRow = true;
    bool bEntireColumn = true;
    bool bReverse = false;
    bool bBlanksLast = true;
    bool bClear = false;
    bool bDeleteRow = true;
    bool bCutToClipboard = false;
    std::string sFilter;
    bool bMatchEntireCell = true;
    int nJoinType = joinAppend;
    bool bUpdate = false;
    bool bAddColumns = false;
    bool bOuter = false;
    bool bIgnoreBlanks = true;

    // The process-wide values.
    static CqVanduTableOptions& Remembered();
};

// What the command tells a Sort, Group or Filter dialog about the grid.
struct CqVanduTableOpInput {
    std::string sKeyLabel;
    int nHidden = 0;          // columns not shown
    int nSelectedColumns = 0; // columns the selection spans
    int nKeyOleDbType = 0;    // Sort: the key column's type
};

// The Sort dialog (384).
class CqVanduSortDlgModel {
public:
    explicit CqVanduSortDlgModel(CqVanduTableOpInput input);
    std::string Caption() const;
    std::string EntireRowText() const;
    // Writes the options back to the remembered values.
    void Accept();

    CqVanduTableOpInput m_in;
    CqVanduTableOptions m_opt;
};

// The Group (391) and Filter (397) dialogs.
class CqVanduCollateDlgModel {
public:
    CqVanduCollateDlgModel(CqVanduTableOpInput input, bool filter);
    std::string Caption() const;
    std::string EntireRowText() const;
    // Group's line that equal keys must be neighbours: the rows sorted by the key column first.
    std::string SortFirstNote() const;
    // Clear and Delete Row exclude each other: setting one sets the other to the opposite.
    void SetClear(bool on);
    void SetDeleteRow(bool on);
    void SetEntireRow(bool on);
    void SetEntireColumn(bool on);
    // The filter text as typed: with Delete Row on, OK follows it at once.
    void SetFilterText(std::string text);
    // OK as last evaluated: on opening, after each click of the four check boxes above and
    // after each change of the filter text.
    bool OkEnabled() const { return m_bOk; }
    void Evaluate();
    void Accept();

    CqVanduTableOpInput m_in;
    bool m_bFilter;
    CqVanduTableOptions m_opt;

private:
    bool m_bOk = false;
};

// The Join dialog (394).
struct CqVanduJoinSource {
    std::string sName;
    std::vector<std::string> asLabels;
};

struct CqVanduJoinInput {
    std::string sName; // this grid
    std::string sKeyLabel;
    std::vector<std::string> asLabels;         // this grid's columns
    std::vector<std::string> asSelectedLabels; // the selected columns, ascending
    std::vector<CqVanduJoinSource> aSources;   // the other open grids
};

class CqVanduJoinDlgModel {
public:
    // Control ids of the dialog whose enabling depends on the choices.
    enum : int {
        idCase = 1081,
        idRelationGroup = 1110,
        idKeyStatic = 1575,
        idKeyList = 1107,
        idUpdate = 1108,
        idOuter = 1105,
        idEntireColumn = 1075,
        idAddColumns = 1109,
        idSummary = 1111,
        idOk = 1,
    };

    explicit CqVanduJoinDlgModel(CqVanduJoinInput input);
    std::string Caption() const;
    // Choosing another source refills the key list.
    void SetFrom(int index);
    const std::vector<std::string>& KeyList() const { return m_asKeys; }
    void SetEntireRow(bool on);
    bool Enabled(int controlId) const;
    // Empty while OK is disabled.
    std::string Summary() const;
    // Writes the options back; then Append clears Outer and Update in the result.
    void Accept();

    CqVanduJoinInput m_in;
    CqVanduTableOptions m_opt;
    int m_nFrom = -1;
    int m_nKey = -1;

    std::string FromName() const;
    std::string KeyLabel() const;

private:
    std::vector<std::string> MatchingColumns() const;
    std::vector<std::string> NewColumns() const;
    std::vector<std::string> m_asKeys;
};
