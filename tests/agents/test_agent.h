// A minimal agent for the loader tests: reports its Initialize on the Results page so that a
// test sees when and in which order the host called it, and claims ".tdata" files.
#pragma once

#include "core/services/CqVanduAgent.h"
#include "core/services/CqVanduAgentManager.h"

#include <string>

class TestAgentBase : public CqVanduAgent {
public:
    std::string GetName() override { return "Test"; }
    // The files the agent opens (the document manager's Open dialog lists them).
    std::string GetFileFilter() override { return "Test Data (*.tdata)|*.tdata|"; }
    bool NewDocument(CDocument*, QRbl*, QRbl*, std::string*, std::string*, std::string*) override {
        return false;
    }
    bool DataWrite(CDocument*, QRbl*, QRbl*, QRbl*) override { return false; }
    void Initialize() override {
        const std::string line =
            std::string(this->GetRuntimeClass()->m_lpszClassName) + " initialized";
        GetManager()->Results(line.c_str(), false, false, true, false);
    }
};
