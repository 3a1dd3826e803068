// Lists of the open documents and their grids, and desktop shortcuts, for the application and
// the grid control: the documents of one type (visible ones, or hidden ones too), the grid
// controls of the grid documents and the next grid in that order (the find in all grids), and
// reading and writing shortcut files. A document counts as visible while its first view and
// that view's frame are shown. UI thread only.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string>
#include <vector>

class CDocument;
class CqVanduCug;
class QWidget;

// The documents of the templates whose document name is typeName (case-sensitive; null: all).
KV_EXPORT bool VaAfxGetDocumentList(std::vector<CDocument*>& list, const char* typeName,
                                    bool includeHidden);
// The grid controls of the "Grid" documents, in the same order.
KV_EXPORT bool VaAfxGetGridList(std::vector<CqVanduCug*>& list, bool includeHidden);
// The grid after the given one among the visible grids (wrap: the first follows the last).
KV_EXPORT CqVanduCug* VaAfxGetNextGrid(CqVanduCug* grid, bool wrap);
// A desktop shortcut's target, description and arguments, each cut to its buffer's size.
KV_EXPORT bool VaAfxResolveShortcut(QWidget* window, const char* link, char* target,
                                    std::size_t targetSize, char* description,
                                    std::size_t descriptionSize, char* arguments,
                                    std::size_t argumentsSize);
KV_EXPORT bool VaAfxCreateShortcut(const char* link, const char* target, const char* description,
                                   const char* arguments);
