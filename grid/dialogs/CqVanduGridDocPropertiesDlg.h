// CqVanduGridDocPropertiesDlg ("Grid Properties"): edits one grid property list: size, default
// column width, font, colours, grid lines, focus rectangle, watermark, text display and the
// agent. The grid's Properties command and the New Grid command fill m_rbProperties and read it
// back after OK; the dialog changes nothing but its list. UI thread only.
#pragma once

#include "core/values/QRb.h"

#include <QColor>
#include <QDialog>
#include <QFont>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CqVanduGridDocPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CqVanduGridDocPropertiesDlg(QWidget* parent = nullptr);
    ~CqVanduGridDocPropertiesDlg() override;

    int DoModal() { return exec(); }
    void accept() override;

    // The border sample's text for the two grid-line boxes.
    static const char* BorderSample(bool horizontal, bool vertical);

    QRb m_rbProperties;
    bool m_bNewGrid = false;

    // The controls, named for tests.
    QSpinBox* m_pRows = nullptr;
    QSpinBox* m_pColumns = nullptr;
    QSpinBox* m_pWidth = nullptr;
    QLineEdit* m_pFontFace = nullptr;
    QCheckBox* m_pDisplayText = nullptr;
    QCheckBox* m_pWatermark = nullptr;
    QCheckBox* m_pFocus = nullptr;
    QCheckBox* m_pHorizontal = nullptr;
    QCheckBox* m_pVertical = nullptr;
    QLabel* m_pSample = nullptr;
    QLabel* m_pBorderSample = nullptr;
    QLabel* m_pBorderLabel = nullptr;
    QPushButton* m_pBorderButton = nullptr;

    // The members the controls show.
    int m_nRows = 0;
    int m_nColumns = 0;
    std::string m_sFontFace;
    int m_nFontHeight = 16;
    int m_nFontWeight = 0;
    bool m_bItalic = false;
    long m_crText = 0;
    long m_crBackground = 0xFFFFFF;
    long m_crBorder = -1;
    bool m_bWatermark = true;
    bool m_bFocus = true;
    bool m_bHorizontal = false;
    bool m_bVertical = false;
    bool m_bDisplayText = false;
    int m_nWidth = 75;
    std::string m_sAgent;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadMembers();
    void ReadControls();
    void RefreshControls();
    void OnFont();
    void OnColour(long* colour);
    void OnAgent();

    std::string m_sOpeningAgent;
};
