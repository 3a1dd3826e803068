// CqVanduGridDataSource: the grid kit data source through which the grid control reads and
// writes its grid document. Every cell the control draws, edits, clears or searches comes from
// the document's cell cursor; every change goes through the document's undoable cell edit. The
// document makes one when the grid view attaches its control; the control owns it.
#pragma once

#include "platform/gridkit/CUGDataSource.h"

class CqVanduGridDoc;

class CqVanduGridDataSource : public CUGDataSource {
public:
    explicit CqVanduGridDataSource(CqVanduGridDoc* doc) : m_pDoc(doc) {}
    ~CqVanduGridDataSource() override = default;

    long GetNumRows() override;
    int GetNumCols() override;
    int DeleteCell(int col, long row) override;
    int GetCell(int col, long row, CUGCell* cell) override;
    int SetCell(int col, long row, CUGCell* cell) override;
    int FindFirst(const std::string& text, int* col, long* row, long flags) override;
    int FindNext(const std::string& text, int* col, long* row, long flags) override;
    int OnEditStart(int col, long row, QWidget** editor) override;
    // Refuses, with the reason, a text the cell would take only by cutting it (a fraction for a
    // column of whole numbers): the editor stays open with the text as typed.
    int OnEditFinish(int col, long row, QWidget* editor, const std::string& text,
                     bool cancelled) override;

private:
    CqVanduGridDoc* m_pDoc;
};
