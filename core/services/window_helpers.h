// Window helpers for long operations and dialogs: asking whether the user has pressed Esc (the
// loaders, readers and write-back poll it every few rows) and switching a combo box to another
// style in place with its items and selection (the column and data-link dialogs).
#pragma once

#include "platform/export.h"

class QComboBox;
class QWidget;

// True when an Esc key-down is pending for window (null: any window of the application); the key
// stays pending. False when there is no application object.
KV_EXPORT bool qwndusercanceled(QWidget* window = nullptr);

// Turns the combo box into an editable drop-down (editable true) or a plain list, keeping its
// items with their data, its selection (found again by its exact text) or, without a selection,
// its text. 1 on success; 0 when there is no combo box or it has no parent window.
KV_EXPORT int qwndRecreateComboBox(QComboBox* combo, bool editable);
