// The results of the formula cells the grid shows, computed before the grid paints them: the
// grid control paints only from here, so no script runs inside a paint. The grid document
// fills it for the visible cells (grid_formula.cpp) and empties it whenever a cell, the column
// list, the peer script or the formula state changes. Grid module only.
#pragma once

#include "core/services/CqVanduState.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CqVanduFormulaCache {
public:
    // The result of the formula at (grid column, row), or null when it was not computed.
    const std::string* Find(int column, int row) const {
        const auto it = m_results.find(Key(column, row));
        return it == m_results.end() ? nullptr : &it->second;
    }
    void Store(int column, int row, std::string text) {
        m_results[Key(column, row)] = std::move(text);
    }
    // Keeps only the cells of the range (the viewport), so the cache never outgrows it.
    void KeepRange(int leftCol, int rightCol, int topRow, int bottomRow) {
        std::erase_if(m_results, [&](const auto& entry) {
            const int column = static_cast<int>(entry.first >> 32);
            const int row = static_cast<int>(entry.first & 0xffffffffu);
            return column < leftCol || column > rightCol || row < topRow || row > bottomRow;
        });
    }
    // A formula that asks for a repaint while it is computed (Grid.Refresh) keeps the results
    // of its pass: dropping them would start the pass again after every paint, without end.
    void Clear() {
        if (!CqVanduState::IsSet(CqVanduState::esFormulaEval)) m_results.clear();
    }
    std::size_t Size() const { return m_results.size(); }

    // A cell a paint found without its result: the next pass computes it too.
    void Want(int column, int row) {
        m_wantLeft = std::min(m_wantLeft, column);
        m_wantRight = std::max(m_wantRight, column);
        m_wantTop = std::min(m_wantTop, row);
        m_wantBottom = std::max(m_wantBottom, row);
    }
    // Widens the range by the wanted cells and forgets them.
    void TakeWanted(int* left, int* right, int* top, int* bottom) {
        if (m_wantLeft <= m_wantRight) {
            *left = std::min(*left, m_wantLeft);
            *right = std::max(*right, m_wantRight);
            *top = std::min(*top, m_wantTop);
            *bottom = std::max(*bottom, m_wantBottom);
        }
        m_wantLeft = m_wantTop = INT32_MAX;
        m_wantRight = m_wantBottom = -1;
    }
    // Expires with the document, so a pass asked for after it has gone does nothing.
    std::weak_ptr<int> Token() const { return m_alive; }

    bool m_bPreparePending = false; // a pass is asked for and has not run yet
    bool m_bStoring = false;        // the results computed now are kept

private:
    int m_wantLeft = INT32_MAX, m_wantRight = -1, m_wantTop = INT32_MAX, m_wantBottom = -1;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

public:
private:
    static std::uint64_t Key(int column, int row) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32) |
               static_cast<std::uint32_t>(row);
    }
    std::unordered_map<std::uint64_t, std::string> m_results;
};
