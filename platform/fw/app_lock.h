// The application lock and the user-control mark: every object handed to an automation client
// holds one lock on the program, and a program that no user controls (started for automation
// or embedding) ends when the last lock goes. The object model takes and gives back the locks;
// the framework ends the program; the shell and the main frame read and set the mark. UI thread.
#pragma once

#include "platform/export.h"

// One more object holds the program.
KV_EXPORT void AfxOleLockApp();
// One object lets go; the last one ends a program the user does not control (queued, so the
// release that reached zero finishes first). Open documents count as locks, but once nothing
// else holds the program, they keep it only while one of them holds unsaved work
// (CDocument::HasUnsavedWork): the others are closed with it.
KV_EXPORT void AfxOleUnlockApp();
// The same for an open document's lock.
KV_EXPORT void AfxOleLockAppForDocument();
KV_EXPORT void AfxOleUnlockAppForDocument();
// No object holds the program.
KV_EXPORT bool AfxOleCanExitApp();
KV_EXPORT long AfxOleLockCount();

// Whether the user, not an automation client, controls the program (true when no application
// object exists).
KV_EXPORT bool AfxOleGetUserCtrl();
KV_EXPORT void AfxOleSetUserCtrl(bool userCtrl);

// From now on a key or mouse press that comes from the desktop into one of the program's
// windows gives the user control. The event loop installs it; installing twice is harmless.
KV_EXPORT void AfxWatchUserInput();

// One application lock for the lifetime of the holder.
class KV_EXPORT CAppLock {
public:
    CAppLock() { AfxOleLockApp(); }
    ~CAppLock() { AfxOleUnlockApp(); }
    CAppLock(const CAppLock&) = delete;
    CAppLock& operator=(const CAppLock&) = delete;
};

// An open document's application lock, for the document's lifetime.
class KV_EXPORT CDocumentAppLock {
public:
    CDocumentAppLock() { AfxOleLockAppForDocument(); }
    ~CDocumentAppLock() { AfxOleUnlockAppForDocument(); }
    CDocumentAppLock(const CDocumentAppLock&) = delete;
    CDocumentAppLock& operator=(const CDocumentAppLock&) = delete;
};
