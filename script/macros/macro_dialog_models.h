// What the Macros and New Macro dialogs decide, without a window: the Macros dialog's sorted
// function box and macro list, its button states, Add, Add Global, Delete and the three ways
// it ends (OK, Edit, Run); the New Macro dialog's name rule. The dialog windows show these and
// forward the user's input; the macro commands read the results.
#pragma once

#include <string>
#include <vector>

// Whether New Macro accepts a name: not empty, no blank, neither "Main" nor "Formula" in any
// letter case (those two are the script's own procedures), and a name the script language
// takes for a procedure (no keyword, no "-", "." or leading digit).
bool IsValidMacroName(const std::string& name);

class MacrosDialogModel {
public:
    // In: the macro entries, the procedures offered, the file the dialog is for, the procedure
    // to preselect. Out (after an ending): the entries in list order and the one chosen with
    // Edit or Run.
    std::vector<std::string> m_aMacros;
    std::vector<std::string> m_aFunctions;
    std::string m_strFile;
    std::string m_strFunction;
    std::string m_strEdit;
    std::string m_strRun;

    // Fills the boxes from the inputs.
    void Open();
    std::string Title() const;
    // True: the focus starts in the macro list; false: in the function box.
    bool FocusOnList() const { return m_strFile.empty(); }

    // The function box: its sorted items, whether it can be used, and its text.
    const std::vector<std::string>& Functions() const { return m_functions; }
    bool FunctionsEnabled() const { return !m_functions.empty(); }
    const std::string& FunctionText() const { return m_function; }
    void ChooseFunction(const std::string& function) { m_function = function; }

    // The macro list: its sorted items and the selected one (-1: none).
    const std::vector<std::string>& Items() const { return m_items; }
    int Selected() const { return m_selected; }
    void Select(int index);

    bool CanAdd() const;
    bool CanAddGlobal() const;
    bool CanDelete() const { return m_selected >= 0; }
    bool CanEdit() const;
    bool CanRun() const { return CanEdit(); }

    void Add();
    void AddGlobal();
    void Delete();

    // The endings: each writes m_aMacros and answers whether the dialog ends (Edit and Run
    // need a selected item).
    bool Ok();
    bool Edit();
    bool Run();

private:
    std::string GlobalEntry() const;
    bool Holds(const std::string& item) const;
    void Insert(const std::string& item);
    void TakeItems();

    std::vector<std::string> m_functions;
    std::vector<std::string> m_items;
    std::string m_function;
    int m_selected = -1;
};
