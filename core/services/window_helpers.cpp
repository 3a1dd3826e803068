// Window helpers over Qt. The Esc poll itself lives in platform/fw (EscPoll), which holds back
// every other event while it looks, so callers may poll in the middle of changing their lists.
#include "core/services/window_helpers.h"

#include "platform/fw/esc_poll.h"

#include <QComboBox>

bool qwndusercanceled(QWidget* window) {
    EscPoll* poll = EscPoll::instance();
    return poll && poll->escPending(window);
}

int qwndRecreateComboBox(QComboBox* combo, bool editable) {
    if (!combo || !combo->parentWidget()) return 0;
    int selected = combo->currentIndex();
    QString text = selected >= 0 ? combo->itemText(selected) : combo->currentText();

    // Qt changes the style of a live combo box, so the window itself is kept; its items and
    // their data stay in its model.
    combo->setEditable(editable);

    int found =
        selected >= 0 ? combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(text);
    }
    return 1;
}
