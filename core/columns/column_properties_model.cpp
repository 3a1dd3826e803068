// The column properties dialog's logic (see column_properties_model.h): loading and committing
// the current column, the enabling rules, OK and the commands of its controls.
#include "core/columns/column_properties_model.h"

#include "core/columns/column_types.h"
#include "core/services/code_tables.h"
#include "core/tables/CqVanduRblUtil.h"
#include "core/tables/column_defaults.h"
#include "core/values/resbuf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace coltext {

long long ReadLong(const std::string& text, bool* any) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '+') ++i;
    long long v = 0;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(begin, end, v);
    const bool read = r.ptr != begin;
    if (r.ec == std::errc::result_out_of_range) {
        // A number too long for any field: the largest value of its sign, which every check
        // refuses, rather than a wrapped small one that it would take.
        v = (begin < end && *begin == '-') ? std::numeric_limits<long long>::min()
                                           : std::numeric_limits<long long>::max();
    }
    if (any) *any = read;
    return read ? v : 0;
}

std::uint32_t ReadHex(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint32_t v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, 16);
    if (r.ec == std::errc::result_out_of_range) return 0xFFFFFFFFu;
    return r.ptr == text.data() + i ? 0 : v;
}

std::string Hex8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%.8X", v);
    return buf;
}

} // namespace coltext

using namespace coltext;

namespace {

// The widest column width the column's 16-bit width code holds.
constexpr long long kWidestColumn = std::numeric_limits<short>::max();

bool Has(const QRb& column, short code) {
    return rbfindcode(column.getrb(), code) != nullptr;
}

std::string TextOf(const QRb& column, short code) {
    const resbuf* rb = rbfindcode(column.getrb(), code);
    return rb ? rbstring(rb) : std::string();
}

long long IntOf(const QRb& column, short code, long long def) {
    const resbuf* rb = rbfindcode(column.getrb(), code);
    std::int64_t v = 0;
    if (!rb || !rbtoint64(rb, &v)) return def;
    return v;
}

// Writes an integer, keeping the stored cell (and its storage class) when it already holds the
// value, so that an untouched column compares equal to what it was.
void SetInt(QRb& column, short code, long long v) {
    if (Has(column, code) && IntOf(column, code, v + 1) == v) return;
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        column.set(QRb(static_cast<int>(v)), code);
    else
        column.set(QRb(static_cast<long long>(v)), code);
}

void SetBool(QRb& column, short code, bool v) {
    if (Has(column, code) && (IntOf(column, code, 0) != 0) == v) return;
    column.set(QRb(v), code);
}

void SetText(QRb& column, short code, const std::string& text) {
    if (Has(column, code) && TextOf(column, code) == text) return;
    column.set(QRb(text), code);
}

// "when the column has the code or the text is non-empty: code = text".
void SaveText(QRb& column, short code, const std::string& text) {
    if (Has(column, code) || !text.empty()) SetText(column, code, text);
}

bool ContainsNoCase(const std::string& text, const char* part) {
    std::string a = text, b = part;
    auto lower = [](std::string& s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(a);
    lower(b);
    return a.find(b) != std::string::npos;
}

std::string OrdinalText(const QRb& column) {
    const long long v = IntOf(column, colcode::Ordinal, -1);
    if (v == -1) return "<Default>";
    if (v == -2) return "<None>";
    return std::to_string(v);
}

long long OrdinalFromText(const std::string& text) {
    if (ContainsNoCase(text, "<Default>")) return -1;
    if (ContainsNoCase(text, "<None>")) return -2;
    return ReadLong(text);
}

int TypeOfText(const std::string& text) {
    return static_cast<int>(ColumnTypes().typeOfName(text.c_str()));
}

// The largest precision a type with precision and scale takes.
int MaxPrecision(int type) {
    switch (type) {
    case 14:
        return 28; // DECIMAL
    case 131:
        return 38; // NUMERIC
    default:
        return 255; // VARNUMERIC: a byte
    }
}

} // namespace

CqVanduColumnPropertiesModel::CqVanduColumnPropertiesModel(bool bRequireColumn, bool bReadOnly,
                                                           bool bDataOnly, const QRbl* prblTypes)
    : m_bRequireColumn(bRequireColumn), m_bReadOnly(bReadOnly), m_bDataOnly(bDataOnly),
      m_prblTypes(prblTypes) {
    clear();
}

bool CqVanduColumnPropertiesModel::SetColumnDefaults(QRbl* columns) {
    return ::SetColumnDefaults(columns);
}

std::string CqVanduColumnPropertiesModel::DefaultFormulaName(const std::string& label) {
    std::string out = "FormulaCol";
    for (char c : label)
        if (c != ' ') out += c;
    return out;
}

int CqVanduColumnPropertiesModel::ColumnImage(const QRb& column) {
    if (IntOf(column, colcode::Type, 0) != 0) return 0;
    if (IntOf(column, colcode::FormulaType, 0) != 0) return 9;
    return 10;
}

std::vector<std::string> CqVanduColumnPropertiesModel::ProviderTypeEntries(const QRbl& types) {
    std::vector<std::string> out;
    for (int i = 0; i < types.count(); ++i) {
        const QRb t = types.getat(i);
        std::string entry = TextOf(t, colcode::TypeName);
        const char* shortName =
            ColumnTypes().nameOf(static_cast<DBTYPE>(IntOf(t, colcode::Type, 0)), true);
        if (shortName && *shortName) entry += std::string(" (") + shortName + ")";
        const long long size = IntOf(t, colcode::Size, 0);
        if (size != 0) entry += " (size " + std::to_string(static_cast<unsigned>(size)) + ")";
        out.push_back(entry);
    }
    return out;
}

void CqVanduColumnPropertiesModel::clear() {
    m_nSelected = -1;
    m_bHidden = false;
    m_crText = m_crSystemText;
    m_crBack = m_crSystemBack;
}

std::string CqVanduColumnPropertiesModel::Caption() const {
    std::string caption = m_bModified ? "Column Properties*" : "Column Properties";
    if (m_bReadOnly)
        caption += " (Read Only)";
    else if (m_bDataOnly)
        caption += " (Data Only)";
    return caption;
}

void CqVanduColumnPropertiesModel::Initialize() {
    clear();
    SetColumnDefaults(&m_rblColumns);
    SetSelected(-1);
    const int initial = m_nInitialColumn == -1 ? 0 : m_nInitialColumn;
    if (initial >= 0 && initial < m_rblColumns.count()) SetSelected(initial);
}

void CqVanduColumnPropertiesModel::SetColumn(int index, const QRb& column) {
    if (index < 0 || index >= m_rblColumns.count()) return;
    m_rblColumns.setat(index, column);
    m_bModified = true;
}

std::uint32_t CqVanduColumnPropertiesModel::GridColor(short code, std::uint32_t system) const {
    return static_cast<std::uint32_t>(IntOf(m_rbGrid, code, system));
}

void CqVanduColumnPropertiesModel::SetSelected(int nColumn) {
    if (nColumn == m_nSelected || m_rblColumns.count() == 0) return;
    if (m_nSelected != -1) CommitColumn();
    if (nColumn != -2) m_nSelected = nColumn;
    if (nColumn == -1 || m_nSelected < 0 || m_nSelected >= m_rblColumns.count()) return;
    LoadColumn();
}

void CqVanduColumnPropertiesModel::LoadColumn() {
    const QRb column = m_rblColumns.getat(m_nSelected);
    m_sName = TextOf(column, colcode::Label);
    const long long width = IntOf(column, colcode::Width, -1);
    m_sWidth = Has(column, colcode::Width) && width != -1 ? std::to_string(width) : "<default>";
    m_bHidden = IntOf(column, colcode::Hidden, 0) != 0;
    m_crText = static_cast<std::uint32_t>(
        IntOf(column, colcode::TextColor, GridColor(colcode::TextColor, m_crSystemText)));
    m_crBack = static_cast<std::uint32_t>(
        IntOf(column, colcode::Color, GridColor(colcode::Color, m_crSystemBack)));
    m_sType = ColumnTypes().nameOf(static_cast<DBTYPE>(IntOf(column, colcode::Type, 0)), false);
    m_sDataName = TextOf(column, colcode::Name);
    m_sSize = TextOf(column, colcode::Size);
    m_sTypeName = TextOf(column, colcode::TypeName);
    m_nFormulaType = static_cast<int>(IntOf(column, colcode::FormulaType, 0));
    if (m_nFormulaType < Vandu::ftNone || m_nFormulaType > Vandu::ftEval) m_nFormulaType = -1;
    m_sFormula = Has(column, colcode::Formula) ? TextOf(column, colcode::Formula)
                                               : DefaultFormulaName(m_sName);

    std::uint32_t flags = static_cast<std::uint32_t>(IntOf(column, colcode::Flags, 0));
    if (IntOf(column, colcode::Unique, 0)) flags |= 0x80000000u;
    if (IntOf(column, colcode::AutoIncrement, 0)) flags |= 0x40000000u;
    if (IntOf(column, colcode::KeyColumn, 0)) flags |= 0x20000000u;
    m_adv.sFlags = Hex8(flags);
    m_adv.sOrdinal = OrdinalText(column);
    m_adv.sPrecision = TextOf(column, colcode::Precision);
    m_adv.sScale = TextOf(column, colcode::Scale);
    m_adv.sParent = TextOf(column, colcode::Parent);
    m_adv.sDefault = TextOf(column, colcode::DefaultValue);
    m_adv.sConstraint = TextOf(column, colcode::ConstraintName);
    m_adv.sDescription = TextOf(column, colcode::Description);
    m_adv.sBaseTable = TextOf(column, colcode::BaseTable);
    m_adv.sBaseColumn = TextOf(column, colcode::BaseColumn);
}

void CqVanduColumnPropertiesModel::CommitColumn() {
    const QRb untouched = m_rblColumns.getat(m_nSelected);
    const std::string oldLabel = TextOf(untouched, colcode::Label);
    const std::string oldTypeText =
        ColumnTypes().nameOf(static_cast<DBTYPE>(IntOf(untouched, colcode::Type, 0)), false);
    QRb column = untouched;

    if (!m_sName.empty() || Has(column, colcode::Label)) SetText(column, colcode::Label, m_sName);

    bool anyNumber = false;
    const long long width = ReadLong(m_sWidth, &anyNumber);
    if (!anyNumber && (m_sWidth.empty() || m_sWidth[0] != '0')) m_sWidth = "<default>";
    if (m_sWidth == "<default>")
        column.del(colcode::Width);
    else
        // The width is kept in 16 bits: a wider one typed is held at the widest, not wrapped.
        SetInt(column, colcode::Width,
               static_cast<short>(std::clamp<long long>(width, 0, kWidestColumn)));

    if (Has(column, colcode::Hidden) || m_bHidden) SetBool(column, colcode::Hidden, m_bHidden);

    const auto saveColor = [&column](short code, std::uint32_t color, std::uint32_t def) {
        if (color == def)
            column.del(code);
        else
            SetInt(column, code, static_cast<long long>(color));
    };
    saveColor(colcode::TextColor, m_crText, GridColor(colcode::TextColor, m_crSystemText));
    saveColor(colcode::Color, m_crBack, GridColor(colcode::Color, m_crSystemBack));

    const int type = TypeOfText(m_sType);
    if (Has(column, colcode::Type) || type != 0) SetInt(column, colcode::Type, type);
    if (type != 0) {
        // An empty name is written only over a name the column had: a data column without one
        // would otherwise come back changed from a dialog in which nothing was edited.
        SaveText(column, colcode::Name, m_sDataName);
        const long long ordinal = OrdinalFromText(m_adv.sOrdinal);
        if (ordinal == -1)
            column.del(colcode::Ordinal);
        else
            SetInt(column, colcode::Ordinal, ordinal);

        const std::uint32_t flags = ReadHex(m_adv.sFlags);
        const auto saveBit = [&column](short code, bool bit) {
            if (Has(column, code) || bit) SetBool(column, code, bit);
        };
        saveBit(colcode::Unique, flags & 0x80000000u);
        saveBit(colcode::AutoIncrement, flags & 0x40000000u);
        saveBit(colcode::KeyColumn, flags & 0x20000000u);
        const std::uint32_t low = flags & 0x7FFFFFFu;
        if (Has(column, colcode::Flags) || low != 0) SetInt(column, colcode::Flags, low);

        const long long size = ReadLong(m_sSize);
        if (Has(column, colcode::Size) || size != 0) SetInt(column, colcode::Size, size);
        // Precision and scale are bytes; a value that does not fit is kept whole, so that the
        // size check at OK names it instead of a wrapped value being stored.
        for (auto [code, text] :
             {std::pair<short, const std::string*>{colcode::Precision, &m_adv.sPrecision},
              {colcode::Scale, &m_adv.sScale}}) {
            const long long v = ReadLong(*text);
            if (Has(column, code) || v != 0) SetInt(column, code, v);
        }
        const long long parent = ReadLong(m_adv.sParent);
        if (Has(column, colcode::Parent) || parent != 0) SetInt(column, colcode::Parent, parent);
        SaveText(column, colcode::DefaultValue, m_adv.sDefault);
        SaveText(column, colcode::ConstraintName, m_adv.sConstraint);
        SaveText(column, colcode::Description, m_adv.sDescription);
        SaveText(column, colcode::BaseTable, m_adv.sBaseTable);
        SaveText(column, colcode::BaseColumn, m_adv.sBaseColumn);
        const std::string typeName = m_sTypeName.substr(0, m_sTypeName.find(" ("));
        SaveText(column, colcode::TypeName, typeName);
    }

    if (m_nFormulaType == 0)
        column.del(colcode::FormulaType);
    else
        SetInt(column, colcode::FormulaType, m_nFormulaType);
    if (m_sFormula == DefaultFormulaName(oldLabel)) m_sFormula = DefaultFormulaName(m_sName);
    if (m_nFormulaType == Vandu::ftColumn)
        SetText(column, colcode::Formula, m_sFormula);
    else
        column.del(colcode::Formula);

    if (column != untouched) SetColumn(m_nSelected, column);
    if ((TextOf(column, colcode::Label) != oldLabel || m_sType != oldTypeText) && onItemChanged)
        onItemChanged(m_nSelected);
}

CqVanduEnabling CqVanduColumnPropertiesModel::enable() const {
    const int type = TypeOfText(m_sType);
    const bool bHasType = type != 0;
    const bool bBookmark = ReadHex(m_adv.sFlags) & 1u;
    const bool bFixed = ColumnTypes().fixedSize(static_cast<DBTYPE>(type));
    const int ft = m_nFormulaType;
    const bool rw = !m_bReadOnly;
    const bool grid = rw && !m_bDataOnly;
    const int count = m_rblColumns.count();
    return {
        {colctl::Width, grid && !m_bHidden},
        {colctl::Name, grid},
        {colctl::Back, grid},
        {colctl::Text, grid},
        {colctl::Hidden, grid},
        {colctl::Sample, grid},
        {colctl::FormulaType, rw},
        {colctl::Spin, grid && !m_bHidden},
        {colctl::Formula, rw && ft == Vandu::ftColumn},
        {colctl::Type, rw && ft == Vandu::ftNone},
        {colctl::DataName, rw && bHasType && !bBookmark},
        {colctl::Size, rw && bHasType && !bFixed},
        {colctl::Advanced, bHasType && m_nSelected >= 0},
        {colctl::OK, rw && (!m_bRequireColumn || count > 0)},
        {colctl::TypeName, rw && bHasType},
        {colctl::Prev, m_nSelected > 0},
        {colctl::Next, m_nSelected + 1 < count},
    };
}

void CqVanduColumnPropertiesModel::cleanupColumns() {
    const int count = m_rblColumns.count();
    for (int i = 0; i < count; ++i) {
        const long long index = IntOf(m_rblColumns.getat(i), colcode::Index, -1);
        if (index == -1) continue;
        for (int j = i + 1; j < count; ++j) {
            QRb later = m_rblColumns.getat(j);
            if (IntOf(later, colcode::Index, -1) != index) continue;
            later.del(colcode::Index);
            m_rblColumns.setat(j, later);
        }
    }
}

bool CqVanduColumnPropertiesModel::CheckSizes(std::string* message) const {
    for (int i = 0; i < m_rblColumns.count(); ++i) {
        const QRb column = m_rblColumns.getat(i);
        const int type = static_cast<int>(IntOf(column, colcode::Type, 0));
        if (type == 0) continue;
        const std::string label = TextOf(column, colcode::Label);
        const char* typeName = ColumnTypes().nameOf(static_cast<DBTYPE>(type), false);
        const long long size = IntOf(column, colcode::Size, 0);
        const auto refuse = [&](const char* what, long long v) {
            if (message)
                *message = "Column \"" + label + "\": " + what + " " + std::to_string(v) +
                           " is outside what type " + typeName + " allows.";
            return false;
        };
        if (size < 0 || size > std::numeric_limits<std::int32_t>::max())
            return refuse("size", size);
        // Precision and scale only mean something for the types that have them; the other
        // types keep what they carry (their fields are disabled, the engine drops the codes).
        if (!ColumnTypes().hasPrecisionScale(static_cast<DBTYPE>(type))) continue;
        const long long precision = IntOf(column, colcode::Precision, 0);
        const long long scale = IntOf(column, colcode::Scale, 0);
        if (precision < 0 || precision > MaxPrecision(type)) return refuse("precision", precision);
        const long long maxScale = precision > 0 ? precision : MaxPrecision(type);
        if (scale < 0 || scale > maxScale) return refuse("scale", scale);
    }
    return true;
}

int CqVanduColumnPropertiesModel::FirstColumnWithoutData() const {
    if (!m_bDataOnly) return -1;
    for (int i = 0; i < m_rblColumns.count(); ++i)
        if (ColumnImage(m_rblColumns.getat(i)) != 0) return i;
    return -1;
}

CqVanduColumnPropertiesModel::OkResult CqVanduColumnPropertiesModel::OnOK(std::string* message) {
    m_nRemembered = m_nSelected;
    SetSelected(-1);
    cleanupColumns();
    if (!CheckSizes(message)) {
        OrdinalsAnswer(false);
        return OkResult::Refused;
    }
    if (const int i = FirstColumnWithoutData(); i >= 0) {
        if (message)
            *message = "Column \"" + TextOf(m_rblColumns.getat(i), colcode::Label) +
                       "\" is not a Data column.\n\nOnly Data columns may be added.";
        m_nRemembered = i;
        OrdinalsAnswer(false);
        return OkResult::Refused;
    }
    std::vector<unsigned> order;
    if (CqVanduRblUtil::ColumnDataOrdinals(&order, m_rblColumns)) return OkResult::Accept;
    if (message) *message = kOrdinalsQuestion;
    return OkResult::AskOrdinals;
}

bool CqVanduColumnPropertiesModel::OrdinalsAnswer(bool yes) {
    if (yes) return true;
    if (m_nRemembered >= 0 && m_nRemembered < m_rblColumns.count()) SetSelected(m_nRemembered);
    return false;
}

namespace {

// The size of a new text column where nothing else decides it.
constexpr long long kDefaultTextSize = 50;

} // namespace

bool CqVanduColumnPropertiesModel::ChooseDataType(int newType, bool shift) {
    if (m_nSelected < 0) return false;
    const int oldType = TypeOfText(m_sType);
    if (newType == oldType || m_bReadOnly) return false;
    if (m_sDataName.empty() && newType != 0) m_sDataName = m_sName;
    m_sType = ColumnTypes().nameOf(static_cast<DBTYPE>(newType), false);
    // The size of a type of a fixed size is its bytes, no size of a text: a column made a type
    // that takes a size is offered one that holds its values (an integer's digits and sign), so
    // that changing the type keeps them.
    const auto fixed = [](int type) {
        return type != 0 && ColumnTypes().fixedSize(static_cast<DBTYPE>(type));
    };
    if (fixed(oldType) && newType != 0 && !fixed(newType)) {
        const long long wanted = IntegerTextLength(static_cast<DBTYPE>(oldType));
        m_sSize = std::to_string(wanted ? wanted : kDefaultTextSize);
    }
    if (shift) {
        for (int i = 0; i < m_rblColumns.count(); ++i) {
            if (i == m_nSelected) continue;
            QRb column = m_rblColumns.getat(i);
            if (IntOf(column, colcode::Type, 0) != oldType) continue;
            if (newType == 0)
                column.del(colcode::Type);
            else
                SetInt(column, colcode::Type, newType);
            if (TextOf(column, colcode::Name).empty())
                SetText(column, colcode::Name, TextOf(column, colcode::Label));
            SetColumn(i, column);
            if (onItemChanged) onItemChanged(i);
        }
    }
    SetSelected(-2);
    return true;
}

void CqVanduColumnPropertiesModel::AdvancedClosed() {
    const bool all = ContainsNoCase(m_adv.sOrdinal, " All");
    SetSelected(-2);
    if (!all || m_nSelected < 0) return;
    const long long ordinal = IntOf(m_rblColumns.getat(m_nSelected), colcode::Ordinal, -1);
    for (int i = 0; i < m_rblColumns.count(); ++i) {
        QRb column = m_rblColumns.getat(i);
        if ((IntOf(column, colcode::Flags, 0) & 1) || IntOf(column, colcode::Ordinal, -1) == -2)
            continue;
        if (ordinal == -1)
            column.del(colcode::Ordinal);
        else
            SetInt(column, colcode::Ordinal, ordinal);
        if (column != m_rblColumns.getat(i)) SetColumn(i, column);
    }
    LoadColumn();
}

void CqVanduColumnPropertiesModel::SelectProviderType(int index) {
    if (!m_prblTypes || index < 0 || index >= m_prblTypes->count()) return;
    const QRb t = m_prblTypes->getat(index);
    m_sType = ColumnTypes().nameOf(static_cast<DBTYPE>(IntOf(t, colcode::Type, 0)), false);
    m_sSize = std::to_string(IntOf(t, colcode::Size, 0));
    const std::uint32_t flags =
        (ReadHex(m_adv.sFlags) & ~0x90u) | static_cast<std::uint32_t>(IntOf(t, colcode::Flags, 0));
    m_adv.sFlags = Hex8(flags);
    m_sTypeName = ProviderTypeEntries(*m_prblTypes)[static_cast<std::size_t>(index)];
}

void CqVanduColumnPropertiesModel::ChooseColor(bool text, std::uint32_t color) {
    if (m_bReadOnly) return;
    (text ? m_crText : m_crBack) = color;
    SetSelected(-2);
}

bool CqVanduColumnPropertiesModel::DeltaposWidth(int position, int delta) {
    if (delta < 0 && position == 0) {
        m_sWidth = "<default>";
        return true;
    }
    if (m_sWidth == "<default>" && delta > 0) {
        m_sWidth = "0";
        return true;
    }
    return false;
}

void CqVanduColumnPropertiesModel::RenameSelectedCol(const std::string& name) {
    m_sName = name;
    m_sDataName = name;
    SetSelected(-2);
}

// ---- The advanced page -------------------------------------------------------------------

std::string CqVanduColumnPropertiesModel::AdvancedCaption() const {
    return "Advanced - " + TextOf(m_rblColumns.getat(m_nSelected), colcode::Name);
}

CqVanduEnabling CqVanduColumnPropertiesModel::enableAdvanced() const {
    const QRb column = m_rblColumns.getat(m_nSelected);
    const int type = static_cast<int>(IntOf(column, colcode::Type, 0));
    const bool bPrecision = type != 0 && ColumnTypes().hasPrecisionScale(static_cast<DBTYPE>(type));
    const bool rw = !m_bReadOnly;
    return {
        {colctl::Ordinal, rw},
        {colctl::Reset, rw},
        {colctl::None, rw},
        {colctl::Precision, bPrecision},
        {colctl::Scale, bPrecision},
        {colctl::ParentCheck, rw},
        {colctl::Parent, m_adv.bParent},
        {colctl::DefaultCheck, rw},
        {colctl::Default, rw && m_adv.bDefault},
        {colctl::Constraint, rw},
        {colctl::Description, rw},
        {colctl::Flags, rw},
        {colctl::BaseTable, rw && !m_bDataOnly},
        {colctl::BaseColumn, rw && !m_bDataOnly},
        {colctl::OK, rw},
    };
}

void CqVanduColumnPropertiesModel::AdvancedReset(bool none, bool shift) {
    m_adv.sOrdinal = none ? "<None>" : "<Default>";
    if (shift) m_adv.sOrdinal += " All";
}

void CqVanduColumnPropertiesModel::AdvancedOK() {
    std::uint32_t flags = ReadHex(m_adv.sFlags);
    if (flags & 1u)
        m_adv.sOrdinal = "0";
    else if (m_adv.sOrdinal == "0")
        flags |= 1u;
    m_adv.sFlags = Hex8(flags);
}

bool CqVanduColumnPropertiesModel::AdvancedFlagsPicked(std::uint32_t flags) {
    if (m_bReadOnly) return false;
    m_adv.sFlags = Hex8(flags);
    return true;
}
