// The program as the shell starts it, with the tests' note type for ".qvn" files, for the tests
// that run real processes (the single-instance hand-over). It says on standard output which
// files it opened.
#include "tests/app/test_documents.h"

#include <cstdio>

namespace {

class PrintingNote : public NoteDoc {
public:
    bool OnOpenDocument(const std::string& path) override {
        const bool ok = NoteDoc::OnOpenDocument(path);
        std::printf("opened %s\n", path.c_str());
        std::fflush(stdout);
        return ok;
    }
};

} // namespace

int main(int argc, char** argv) {
    RegisterDocumentType({211, TestDocStrings("Note", ".qvn"), [] { return new PrintingNote; },
                          [] { return new NoteView; }, "text-x-generic"});
    CqVanduApp app;
    return AfxWinMain(argc, argv);
}
