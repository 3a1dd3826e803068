// A peer Basic script for the formula tests, kept behind this small interface so that the
// tests of the grid control need not see the script headers: a Basic script document with its
// view and a Probe item (Value; Tick counts calls and runs a test's callback), bound to a grid
// document as its formula document, with every script error answered with Continue.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CqVanduGridDoc;

class TestPeerScript {
public:
    TestPeerScript();
    ~TestPeerScript();

    bool Create(const char* moduleText);
    void Bind(CqVanduGridDoc& grid);
    void Unbind(CqVanduGridDoc& grid);
    bool Run(bool rebuild, bool callMain, bool noResume);
    bool Stopped() const; // the engine was reset (initialized)
    int Ticks() const;
    void SetValue(int value);
    void OnTick(std::function<void()> callback);
    std::string ModuleText() const;
    // The body of a procedure of "(General)"; false when there is none.
    bool Body(const std::string& procedure, std::string* body) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
