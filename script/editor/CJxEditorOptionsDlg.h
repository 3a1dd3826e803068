// CJxEditorOptionsDlg: the "Script Editor Options" dialog: tab width, automatic indentation,
// keyword case, syntax colouring, the font (fixed-pitch faces only) and the colour, bold and
// italic of each colour category. It edits copies; CJxEditCtrl::OptionsDialog fills them from
// the editor and applies them on OK. UI thread only.
#pragma once

#include "script/editor/CJxEditCtrl.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

class CJxEditorOptionsDlg : public QDialog {
public:
    explicit CJxEditorOptionsDlg(QWidget* parent = nullptr, int pixelsPerInch = 96);

    // The dialog's copies.
    int tabSize = 4;
    bool autoIndent = true;
    bool keywordCase = true;
    bool syntaxColoring = true;
    std::string faceName = "Courier New";
    int height = -13;
    JxColourTable colors = JxDefaultColours();

    void LoadFrom(const CJxEditCtrl& editor);
    // Copies the options into the editor and applies font, tab stops and colours.
    void ApplyTo(CJxEditCtrl& editor) const;
    // Shows the copies in the controls (called before the dialog is shown).
    void InitControls();

    // The palette the colour box offers and the entry nearest to a colour (the first of equal
    // distances), by the sum of squared differences of red, green and blue.
    static const std::vector<COLORREF>& Palette();
    static int NearestPaletteIndex(COLORREF colour);
    // "face, N pt".
    std::string FontText() const;
    // Why OK was refused, "" when it was not.
    const QString& ValidationMessage() const { return validation_; }

    void accept() override;

private:
    void SelectCategory(int index);
    void ChooseColour(int item);
    void ChooseFont();
    void SyncKeywordCase();

    int ppi_;
    QSpinBox* tabWidth_;
    QCheckBox* autoIndent_;
    QCheckBox* keywordCase_;
    QCheckBox* syntaxColoring_;
    QPushButton* fontButton_;
    QLabel* fontText_;
    QListWidget* categories_;
    QComboBox* colour_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QLabel* message_;
    QString validation_;
};
