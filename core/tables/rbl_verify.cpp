// Grid checks before a join, a write or a reload: row lengths, repeated labels and data names,
// the data columns of a column list and the order of their ordinals; the renumbering of column
// indexes; and the hand-over of large lists to the host's idle deletion.
#include "core/tables/CqVanduRblUtil.h"

#include "core/services/CqVanduAgentManager.h"
#include "core/services/messages.h"
#include "core/tables/rbl_rows.h"
#include "core/text/str_helpers.h"

#include <memory>
#include <set>

using namespace rblrows;

namespace {

constexpr std::uint32_t kOrdinalMinus2AsUnknown = 0x200000;
constexpr long kIsBookmark = 0x1;

void error(const std::string& text) {
    PrintError(text.c_str());
}

} // namespace

bool CqVanduRblUtil::VerifyGrid(const QRbl& rows, const QRbl& columns, bool checkLabels,
                                bool checkDataNames) {
    const int width = columns.count();
    int index = 0;
    for (rblist* n : nodes(rows)) {
        ++index;
        int len = rblen(n->rb);
        if (len != width) {
            error("Row " + std::to_string(index) + " has " + std::to_string(len) +
                  " values but the grid has " + std::to_string(width) + " columns.");
            return false;
        }
    }

    std::set<std::string> labels, dataNames;
    for (rblist* n : nodes(columns)) {
        std::string label = codeText(n->rb, codeLabel);
        if (checkLabels && labels.count(label)) {
            error("Duplicate Label: \"" + label + "\"");
            return false;
        }
        labels.insert(label);

        std::string name;
        if (checkDataNames && ColumnDataInfo(nullptr, &name, nullptr, QRb(n->rb), 0)) {
            if (dataNames.count(name)) {
                error("Duplicate Data Name: \"" + name + "\"");
                return false;
            }
            dataNames.insert(name);
        }
    }
    return true;
}

bool CqVanduRblUtil::ColumnDataInfo(long* ordinal, std::string* name, DBTYPE* type,
                                    const QRb& column, std::uint32_t flags) {
    const resbuf* def = column.getrb();
    auto t = static_cast<DBTYPE>(codeInt(def, codeType, 0));
    long ord = codeInt(def, codeOrdinal, -1);
    if (ord == -2 && (flags & kOrdinalMinus2AsUnknown)) ord = -1;
    if (type) *type = t;
    if (name) *name = codeText(def, codeName);
    if (ordinal) *ordinal = ord;
    return t != 0 && ord != -2;
}

bool qOleDbColumnInfo(long* ordinal, std::string* name, DBTYPE* type, const QRb& column,
                      std::uint32_t flags) {
    return CqVanduRblUtil::ColumnDataInfo(ordinal, name, type, column, flags);
}

bool CqVanduRblUtil::ColumnDataInfoName(int* position, long* ordinal, DBTYPE* type,
                                        const QRbl& columns, const char* name,
                                        std::uint32_t flags) {
    int pos = 0;
    for (rblist* n : nodes(columns)) {
        long ord = 0;
        std::string dataName;
        DBTYPE t = 0;
        if (ColumnDataInfo(&ord, &dataName, &t, QRb(n->rb), flags) &&
            strieq(dataName.c_str(), name)) {
            if (position) *position = pos;
            if (ordinal) *ordinal = ord;
            if (type) *type = t;
            return true;
        }
        ++pos;
    }
    return false;
}

bool CqVanduRblUtil::ColumnDataInfoOrd(int* position, std::string* name, DBTYPE* type,
                                       const QRbl& columns, long ordinal) {
    int pos = 0;
    for (rblist* n : nodes(columns)) {
        auto t = static_cast<DBTYPE>(codeInt(n->rb, codeType, 0));
        if (t != 0 && codeInt(n->rb, codeOrdinal, -1) == ordinal) {
            if (position) *position = pos;
            if (name) *name = codeText(n->rb, codeName);
            if (type) *type = t;
            return true;
        }
        ++pos;
    }
    return false;
}

bool CqVanduRblUtil::ColumnDataOrdinals(std::vector<unsigned>* order, const QRbl& columns) {
    std::vector<unsigned> local;
    std::vector<unsigned>& result = order ? *order : local;
    result.clear();
    std::vector<rblist*> all = nodes(columns);
    if (all.empty()) return true;

    long highest = -2;
    const long count = static_cast<long>(all.size());
    for (rblist* n : all) {
        long ord = 0;
        if (!ColumnDataInfo(&ord, nullptr, nullptr, QRb(n->rb), 0)) continue;
        if (codeInt(n->rb, codeParent, 0) > 0) {
            PrintMessage("Cannot define ordinals in parent columns (Hierarchical Data currently "
                         "not supported for write or partial reload).",
                         true, false, true);
            return false;
        }
        if (ord != 0 && ord > highest) highest = ord;
        if (ord < -2 || ord > count) {
            error("Ordinal value in column " + codeText(n->rb, codeLabel) +
                  " out of range: " + std::to_string(ord) + ".");
            return false;
        }
        bool bookmark = (codeInt(n->rb, codeFlags, 0) & kIsBookmark) != 0;
        if (ord == 0 && !bookmark) {
            error("Invalid Bookmark (0 ord must have ISBOOKMARK flag).");
            return false;
        }
        if (ord != 0 && bookmark) {
            error("Invalid Bookmark (ISBOOKMARK flag can only be used on 0 ord).");
            return false;
        }
    }
    if (highest == -2) return true;

    std::vector<unsigned> found;
    for (long n = 1; n <= highest; ++n) {
        int pos = -1;
        if (!ColumnDataInfoOrd(&pos, nullptr, nullptr, columns, n)) {
            error("Column Ordinal " + std::to_string(n) + " not found.");
            return false;
        }
        found.push_back(static_cast<unsigned>(pos));
    }
    std::size_t dataColumns = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (codeInt(all[i]->rb, codeType, 0) == 0) continue;
        long ord = codeInt(all[i]->rb, codeOrdinal, -1);
        if (ord == -1) found.push_back(static_cast<unsigned>(i));
        if (ord == -1 || ord >= 1) ++dataColumns;
    }
    if (dataColumns != found.size()) {
        error("Duplicate ordinal(s).");
        return false;
    }
    result = std::move(found);
    return true;
}

void propChangeIndex(long from, long delta, QRbl& list, short code, bool /*unused*/) {
    for (rblist* n : nodes(list)) {
        long value = codeInt(n->rb, code, -1);
        if (value < from) continue;
        QRb element(&n->rb); // takes the chain out of the element for the edit
        element.set(QRb(static_cast<int>(value + delta)), code, 1); // replaced, or appended
        n->rb = element.detach();
    }
    list.reset();
}

void CqVanduRblUtil::IdleDelete(QRbl& list) {
    auto owned = std::make_unique<QRbl>();
    owned->attach(&list);
    // The host takes the list over; without a host it is freed here at once.
    const CqVanduAgentManager& manager = CqVanduAgentManager::Instance();
    if (manager.pfnIdleDelete) manager.pfnIdleDelete(owned.release());
}
