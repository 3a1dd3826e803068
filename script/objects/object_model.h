// The object model's entry points for the application: the one Application object (created
// at start-up, released at exit), its Timer and Exit events, and the installation of the
// named-item sources (App, Grid, WScript) and the Properties reader that the script host and
// the automation argument helpers use. Called by CqVanduApp and the main frame; UI thread.
#pragma once

class CqXApp;
class CDocument;
struct IDispatch;
namespace desktop {
class ShellChannelServer;
}

// Makes the Application object (once) and installs the named-item sources.
void CreateXApp();
// Deletes the Application object when no reference is left, else gives up one reference.
void ReleaseXApp();
// The Application object; with addRef one reference is added for the receiver (and the
// application lock taken the first time). Null before CreateXApp.
CqXApp* GetXApp(bool addRef);
// The Application object's dispatch, without a reference (null when there is none).
IDispatch* GetXAppDispatch();

// Forwarders for the application shell.
void FireXAppTimer();
void FireXAppExit();
// The automation timer's interval (0: stopped).
int XAppTimerInterval();

// Other programs of this user that connect to the shell channel with automation frames get a
// session on the Application object.
void ServeAutomationOn(desktop::ShellChannelServer& channel);
