// The program with a grid document type (the grid's own document over the tests' plain view),
// for the tests that drive a running instance from another process through kelvo-script.
#include "tests/app/test_documents.h"

#include "grid/CqVanduGridDoc.h"

int main(int argc, char** argv) {
    RegisterDocumentType({241, TestDocStrings("Grid", ".qvg"), [] { return new CqVanduGridDoc; },
                          [] { return new NoteView; }, "x-office-spreadsheet"});
    CqVanduApp app;
    return AfxWinMain(argc, argv);
}
