// The application's command engine and the named-item set-up every program engine gets. The
// command engine is the silent program engine that runs each line of the command window: made
// on the first line with App, Grid, WScript and Fso and the program's type library, started
// once and then kept disconnected, so each line runs at once; errors come back in the engine's
// last-error fields and are reported in a box. The application owns one (created at start-up,
// closed at exit); the script documents use AddScriptNamedItems for their own engines.
#pragma once

#include "script/host/CqVanduScriptEngine.h"

#include "platform/com/unknown.h"

#include <functional>
#include <string>

class CDocument;

// Kinds of named items (bits of AddScriptNamedItems).
enum : unsigned {
    kNamedItemApp = 0x1,
    kNamedItemGrid = 0x2,
    kNamedItemWScript = 0x4,
    kNamedItemFso = 0x8,
};

// Where the object model's objects for the named items come from. The object model installs
// these; an item whose source is missing, or gives no object, is not added.
struct ScriptNamedItemSources {
    // The Application object, without a new reference; null when it does not exist yet.
    std::function<IDispatch*()> application;
    // A new Grid object bound to the document (null: the active grid).
    std::function<com::ComPtr<IDispatch>(CDocument*)> grid;
    // A new WScript host object.
    std::function<com::ComPtr<IDispatch>()> host;
};
ScriptNamedItemSources& NamedItemSources();

// Adds the named items of the kinds given (App as a visible event source without a reference;
// Grid as a visible event source; WScript and Fso visible) and the program's type library.
void AddScriptNamedItems(CJxEngine& engine, unsigned kinds, CDocument* doc);

class CqVanduCommandEngine {
public:
    CqVanduCommandEngine();
    ~CqVanduCommandEngine();
    CqVanduCommandEngine(const CqVanduCommandEngine&) = delete;
    CqVanduCommandEngine& operator=(const CqVanduCommandEngine&) = delete;

    // Runs one line of the command window; false when it failed (the box has said why and
    // errorColumn, when given, holds the error's column).
    bool RunCommandLine(const std::string& line, int* errorColumn = nullptr);
    // Forgets the named items and closes the engine; true.
    bool Close();
    // Back to the initialized state (all scripts stopped): the next line starts it afresh.
    void Stop();

    CqVanduScriptEngine& Engine() { return m_engine; }

private:
    CqVanduScriptEngine m_engine{true, nullptr};
};
