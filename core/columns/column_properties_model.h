// The column properties dialog without its window: the working column list, the texts its
// controls show for the current column, how those texts are written back into the column, the
// enabling rules, OK with its checks, and the commands of the type, colour, width and advanced
// controls. CqVanduColumnPropertiesDlg shows it and forwards input; tests drive it directly.
// Colours are 0x00BBGGRR values, as code 97 and 98 store them.
#pragma once

#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Control ids of the column properties dialog and its advanced page.
namespace colctl {
enum : int {
    OK = 1,
    Cancel = 2,
    Help = 9,
    FormulaType = 1501,
    Spin = 1507,
    Width = 1508,
    Formula = 1525,
    Number = 1514,
    Name = 1513,
    List = 1515,
    DataName = 1516,
    Size = 1519,
    Type = 1520,
    Placeholder = 1522,
    Back = 1537,
    Text = 1538,
    DataType = 1536,
    Next = 1544,
    Prev = 1545,
    Advanced = 1547,
    TableName = 1548,
    Hidden = 1555,
    Sample = 1558,
    TypeName = 1582,
    // The advanced page.
    Ordinal = 1517,
    Flags = 1518,
    Precision = 1521,
    Parent = 1524,
    Scale = 1523,
    Default = 1526,
    ParentCheck = 1527,
    Constraint = 1528,
    Description = 1529,
    BaseTable = 1530,
    BaseColumn = 1531,
    FlagsPick = 1535,
    Reset = 1574,
    DefaultCheck = 1578,
    None = 1580,
};
} // namespace colctl

// Which controls are enabled, by control id; an id not in the map is always enabled.
using CqVanduEnabling = std::map<int, bool>;

// The texts of the advanced page for the current column.
struct CqVanduAdvancedTexts {
    std::string sPrecision, sScale, sParent, sOrdinal, sDefault, sConstraint, sDescription,
        sBaseTable, sBaseColumn, sFlags;
    bool bParent = false;
    bool bDefault = false;
};

class KV_EXPORT CqVanduColumnPropertiesModel {
public:
    CqVanduColumnPropertiesModel(bool bRequireColumn, bool bReadOnly, bool bDataOnly,
                                 const QRbl* prblTypes);

    // Set by the caller before Initialize; m_rblColumns is read back after OK.
    QRbl m_rblColumns;
    QRb m_rbGrid;
    std::string m_sTableName;
    int m_nInitialColumn = -1;
    // The desktop's window text and window colours (the window side sets them from its palette).
    std::uint32_t m_crSystemText = 0x000000;
    std::uint32_t m_crSystemBack = 0xFFFFFF;

    // What the controls show for the current column.
    int m_nSelected = -1;
    std::string m_sName, m_sWidth, m_sFormula, m_sDataName, m_sSize, m_sType, m_sTypeName;
    bool m_bHidden = false;
    int m_nFormulaType = -1; // Vandu::eFormulaType; -1 no selection
    std::uint32_t m_crText = 0x000000;
    std::uint32_t m_crBack = 0xFFFFFF;
    CqVanduAdvancedTexts m_adv;
    bool m_bModified = false; // the caption gets its "*"

    const bool m_bRequireColumn;
    const bool m_bReadOnly;
    const bool m_bDataOnly;
    const QRbl* const m_prblTypes;

    // The window side refreshes a list item (label and kind) when a column changes.
    std::function<void(int)> onItemChanged;

    // Completes a column list: labels, data ordinals and bookmark ordinals. Always true.
    static bool SetColumnDefaults(QRbl* columns);
    // "FormulaCol" and the label without spaces.
    static std::string DefaultFormulaName(const std::string& label);
    // The kind of a column as the list shows it: 0 data, 9 formula, 10 text (its image).
    static int ColumnImage(const QRb& column);
    // The entries of the provider type combo, in list order.
    static std::vector<std::string> ProviderTypeEntries(const QRbl& types);

    void clear();
    // Completes the list and selects the initial column (-1: the first).
    void Initialize();
    // Commits the current column and makes another current (-1 none, -2 commit and reload).
    void SetSelected(int nColumn);
    void SetColumn(int index, const QRb& column);
    CqVanduEnabling enable() const;
    void cleanupColumns();
    std::string Caption() const;

    // OK: commits, checks sizes, data-only columns and ordinals. Accept ends the dialog;
    // AskOrdinals wants the question answered with OrdinalsAnswer; Refused keeps it open (message
    // says why).
    enum class OkResult { Accept, AskOrdinals, Refused };
    OkResult OnOK(std::string* message);
    static constexpr const char* kOrdinalsQuestion =
        "Data Ordinals do not count up from 1.  Reset default vaules?";
    // Yes accepts; No makes the column current again and keeps the dialog open.
    bool OrdinalsAnswer(bool yes);

    // Commands of the controls.
    // The data-type picker chose newType for the current column (shift: every column of the
    // old type too). False when nothing changed.
    bool ChooseDataType(int newType, bool shift);
    // The advanced page closed: commit its texts, apply an " All" ordinal to every column.
    void AdvancedClosed();
    // An entry of the provider type combo was chosen.
    void SelectProviderType(int index);
    // A colour dialog returned a colour for the text (or the background).
    void ChooseColor(bool text, std::uint32_t color);
    // The width spin: true when the step is refused (the text was changed instead).
    bool DeltaposWidth(int position, int delta);
    // The list control renamed the current column's label.
    void RenameSelectedCol(const std::string& name);
    // The current index after a list operation changed the list (items follow the list).
    int ColumnCount() const { return m_rblColumns.count(); }

    // Advanced page rules.
    CqVanduEnabling enableAdvanced() const;
    std::string AdvancedCaption() const;
    void AdvancedReset(bool none, bool shift);
    void AdvancedOK();
    // The flags picker returned flags; false when they are not taken (read-only).
    bool AdvancedFlagsPicked(std::uint32_t flags);

    // The sizes, precisions and scales the columns' types allow; false with a message naming
    // the first column that breaks them.
    bool CheckSizes(std::string* message) const;
    // A data-only list (the columns of a table) holds no text or formula column: a table has
    // nowhere to keep one, so it would be dropped when the table is written. -1 when none.
    int FirstColumnWithoutData() const;

private:
    void LoadColumn();
    void CommitColumn();
    std::uint32_t GridColor(short code, std::uint32_t system) const;
    int m_nRemembered = -1;
};

// Reading numbers from the texts of the controls, as the dialog reads them: leading blanks, a
// sign and digits; 0 when there is no number. Hex texts may start with "0x".
namespace coltext {
KV_EXPORT long long ReadLong(const std::string& text, bool* any = nullptr);
KV_EXPORT std::uint32_t ReadHex(const std::string& text);
KV_EXPORT std::string Hex8(std::uint32_t v);
} // namespace coltext
