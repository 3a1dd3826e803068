// The cell record of the grid kit: everything a data source tells the grid about one cell (text,
// parameter word, cell type, extended-type and property bits, read-only, colours, alignment,
// font, border). The grid builds one on the stack for every cell it paints or edits; it never
// keeps them, so the table data stays with the data source.
#pragma once

#include "platform/export.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <string>

class QPixmap;

class KV_EXPORT CUGCell {
public:
    void SetText(const std::string& text) {
        m_text = text;
        m_hasText = true;
    }
    const std::string& GetText() const { return m_text; }
    bool HasText() const { return m_hasText; }
    void ClearText() {
        m_text.clear();
        m_hasText = false;
    }
    // The text shown instead of the cell text when set (the painted form of a value).
    void SetLabelText(const std::string& text) { m_label = text; }
    const std::string& GetLabelText() const { return m_label; }

    void SetParam(long param) { m_param = param; }
    long GetParam() const { return m_param; }
    void SetCellType(int index) { m_cellType = index; }
    int GetCellType() const { return m_cellType; }
    void SetCellTypeEx(long bits) { m_cellTypeEx = bits; }
    long GetCellTypeEx() const { return m_cellTypeEx; }
    void SetPropertyFlags(long bits) { m_propFlags = bits; }
    long GetPropertyFlags() const { return m_propFlags; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool GetReadOnly() const { return m_readOnly; }
    void SetDataType(int type) { m_dataType = type; }
    int GetDataType() const { return m_dataType; }

    // A yes/no value and the decimals of a number, for cell types that show them.
    void SetBool(bool on) { m_bool = on; }
    bool GetBool() const { return m_bool; }
    void SetNumberDecimals(int decimals) { m_decimals = decimals; }
    int GetNumberDecimals() const { return m_decimals; }

    void SetTextColor(const QColor& c) { m_textColor = c; }
    QColor GetTextColor() const { return m_textColor; }
    void SetBackColor(const QColor& c) { m_backColor = c; }
    QColor GetBackColor() const { return m_backColor; }
    void SetAlignment(short bits) { m_alignment = bits; }
    short GetAlignment() const { return m_alignment; }
    void SetFont(const QFont& font) {
        m_font = font;
        m_hasFont = true;
    }
    bool HasFont() const { return m_hasFont; }
    const QFont& GetFont() const { return m_font; }
    void SetBorder(short sides) { m_border = sides; }
    short GetBorder() const { return m_border; }
    void SetBorderColor(const QPen& pen) { m_borderPen = pen; }
    const QPen& GetBorderColor() const { return m_borderPen; }

    // A bitmap drawn at the cell's left before its text; the caller keeps it alive while the
    // cell is drawn (the grid never owns it).
    void SetBitmap(const QPixmap* bitmap) { m_bitmap = bitmap; }
    const QPixmap* GetBitmap() const { return m_bitmap; }

    // The text to show: the label text when there is one, else the cell text.
    const std::string& DisplayText() const { return m_label.empty() ? m_text : m_label; }

private:
    std::string m_text;
    std::string m_label;
    bool m_hasText = false;
    long m_param = 0;
    int m_cellType = 0;
    long m_cellTypeEx = 0;
    long m_propFlags = 0;
    bool m_readOnly = false;
    int m_dataType = 0;
    bool m_bool = false;
    int m_decimals = -1; // -1: as the value has them
    QColor m_textColor;
    QColor m_backColor;
    short m_alignment = 0;
    QFont m_font;
    bool m_hasFont = false;
    short m_border = 0;
    QPen m_borderPen{Qt::NoPen};
    const QPixmap* m_bitmap = nullptr;
};
