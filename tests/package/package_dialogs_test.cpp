// The package dialogs' logic without a window: Create Package's proposed output, enabling rules,
// start-up member and refusals; Open Package's member list, default start-up member, shared
// output folder, password and checksum checks and overwrite questions, each refusal leaving the
// output folder untouched.
#include "package/dialogs/package_dialogs.h"

#include "package/CqVanduCipher.h"
#include "package/block_stream.h"
#include "package/package_checksum.h"
#include "package/package_file.h"
#include "package/package_header.h"
#include "package/pass_phrase.h"
#include "platform/fw/message_box.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
using namespace kv::package;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class PackageDialogs : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    fs::path dir = tmp.path().toStdString();
    fs::path out = dir / "out";
    std::vector<std::string> boxes;
    int answer = IDYES;
    fw::ScopedMessageBoxHook hook{[this](const fw::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return (r.type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    }};

    void SetUp() override {
        fs::create_directories(out);
        OpenPackageModel::SetOutputFolder(out.string());
    }
    std::string file(const std::string& name, const std::string& bytes) {
        writeFile(dir / name, bytes);
        return (dir / name).string();
    }
    // A package of the members written with the dialog (start-up member and password given).
    std::string makePackage(const std::vector<std::string>& members, const std::string& startup,
                            const std::string& password) {
        CreatePackageModel create;
        create.Init(members, (dir / "p.qvp").string());
        if (!startup.empty()) {
            for (size_t i = 0; i < members.size(); ++i)
                if (members[i] == startup) create.Select(int(i));
            create.ToggleStartup();
        }
        create.SetUsePassword(!password.empty());
        create.SetPassword(password);
        EXPECT_EQ(create.Ok(), DialogResult::Close);
        boxes.clear();
        return (dir / "p.qvp").string();
    }
    bool outEmpty() const { return fs::is_empty(out); }
};

} // namespace

TEST_F(PackageDialogs, CreateProposesTheOutputAndEnablesOkByItsRules) {
    CreatePackageModel m;
    m.Init({"/data/sales.2026.qvg"}, "");
    EXPECT_EQ(m.Output(), "/data/sales.2026.qvp");
    m.Init({"/data/README"}, "");
    EXPECT_EQ(m.Output(), "/data/README.qvp");
    m.Init({"/data/a.qvg"}, "/keep/this.qvp");
    EXPECT_EQ(m.Output(), "/keep/this.qvp");

    struct Case {
        bool member, output, usePassword;
        const char* password;
        bool ok;
    };
    for (const Case& c :
         {Case{true, true, false, "", true}, Case{false, true, false, "", false},
          Case{true, false, false, "", false}, Case{true, true, true, "", false},
          Case{true, true, true, "s3cret", true}, Case{true, true, false, "ignored", true}}) {
        CreatePackageModel r;
        r.Init(c.member ? std::vector<std::string>{"/d/a.qvg"} : std::vector<std::string>{},
               c.output ? "/d/a.qvp" : "");
        if (!c.output) r.SetOutput("");
        r.SetUsePassword(c.usePassword);
        r.SetPassword(c.password);
        EXPECT_EQ(r.OkEnabled(), c.ok) << c.member << c.output << c.usePassword << c.password;
        EXPECT_EQ(r.PasswordEditEnabled(), c.usePassword);
    }
}

TEST_F(PackageDialogs, CreateStartupButtonAndRemovingTheStartupMember) {
    CreatePackageModel m;
    m.Init({"/d/a.qvg", "/d/b.qvb", "/d/c.txt"}, "");
    EXPECT_FALSE(m.RemoveEnabled());
    EXPECT_EQ(m.StartupButtonText(), "&Startup");
    m.Select(1);
    EXPECT_TRUE(m.StartupEnabled());
    m.ToggleStartup();
    EXPECT_EQ(m.Startup(), "/d/b.qvb");
    EXPECT_EQ(m.StartupButtonText(), "Clear");
    m.Select(0);
    m.Remove(); // another row: the start-up member stays
    EXPECT_EQ(m.Startup(), "/d/b.qvb");
    EXPECT_EQ(m.Members(), (std::vector<std::string>{"/d/b.qvb", "/d/c.txt"}));
    m.Select(0);
    m.Remove();
    EXPECT_EQ(m.Startup(), "");
    EXPECT_EQ(m.StartupButtonText(), "&Startup");
    m.Add("/d/e.qvt");
    EXPECT_EQ(m.Members().back(), "/d/e.qvt");
}

TEST_F(PackageDialogs, CreateRefusesEmptyMissingAndSameNamedMembersWithoutWriting) {
    const std::string good = file("a.qvg", "rows");
    const std::string empty = file("empty.qvt", "");
    fs::create_directories(dir / "sub");
    writeFile(dir / "sub" / "a.qvg", "other rows");
    const std::string output = (dir / "p.qvp").string();
    for (const auto& [members, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{good, empty}, "Empty or Unavailable File: " + empty + "."},
             {{good, (dir / "gone.qvg").string()},
              "Empty or Unavailable File: " + (dir / "gone.qvg").string() + "."},
             {{good, (dir / "sub" / "a.qvg").string()},
              "Two members have the file name a.qvg: " + good + " and " +
                  (dir / "sub" / "a.qvg").string() + "."}}) {
        boxes.clear();
        CreatePackageModel m;
        m.Init(members, output);
        EXPECT_EQ(m.Ok(), DialogResult::Stay);
        EXPECT_EQ(boxes, std::vector<std::string>{message});
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST_F(PackageDialogs, CreateWritesAndAsksBeforeOverwriting) {
    const std::string a = file("a.qvg", "grid rows");
    CreatePackageModel m;
    m.Init({a}, "");
    const std::string output = m.Output();
    EXPECT_EQ(m.Ok(), DialogResult::Close);
    EXPECT_EQ(boxes, std::vector<std::string>{output + " created."});
    const std::string first = readFile(output);

    boxes.clear();
    answer = IDNO;
    writeFile(a, "grid rows, longer now");
    EXPECT_EQ(m.Ok(), DialogResult::Stay);
    EXPECT_EQ(boxes, std::vector<std::string>{"Overwrite " + output + "?"});
    EXPECT_EQ(readFile(output), first);

    boxes.clear();
    answer = IDYES;
    EXPECT_EQ(m.Ok(), DialogResult::Close);
    EXPECT_EQ(boxes, std::vector<std::string>{"Overwrite " + output + "?"}); // no "created."
    EXPECT_NE(readFile(output), first);
}

TEST_F(PackageDialogs, OpenListsMembersDefaultsToTheFirstGridAndOpensItAfterUnpacking) {
    const std::string pkg =
        makePackage({file("notes.txt", "n"), file("Sales.QVG", "s"), file("b.qvg", "b")}, "", "");
    OpenPackageModel m;
    ASSERT_TRUE(m.Init(pkg));
    EXPECT_EQ(m.Members(), (std::vector<std::string>{"notes.txt", "Sales.QVG", "b.qvg"}));
    EXPECT_EQ(m.Startup(), "Sales.QVG");
    EXPECT_EQ(m.StartupRow(), 1);
    EXPECT_TRUE(m.OpenAfterUnpacking());
    EXPECT_TRUE(m.OpenCheckEnabled());
    EXPECT_FALSE(m.HasPassword());
    EXPECT_TRUE(m.OkEnabled());
    EXPECT_EQ(m.ProposedBrowsePath(), (out / "notes.txt").string());
    ASSERT_EQ(m.Ok(), DialogResult::Close);
    EXPECT_TRUE(boxes.empty()); // no file was there: no question
    EXPECT_EQ(m.StartFile(), (out / "Sales.QVG").string());
    EXPECT_EQ(readFile(out / "b.qvg"), "b");

    // A named start-up member wins; choosing another row makes that one the start-up member;
    // "Open:" unchecked hands nothing over.
    const std::string named =
        makePackage({file("x.qvg", "x"), file("run.qvb", "r")}, (dir / "run.qvb").string(), "");
    OpenPackageModel n;
    ASSERT_TRUE(n.Init(named));
    EXPECT_EQ(n.Startup(), "run.qvb");
    n.SelectMember(0);
    EXPECT_EQ(n.Startup(), "x.qvg");
    n.SetOpenAfterUnpacking(false);
    ASSERT_EQ(n.Ok(), DialogResult::Close);
    EXPECT_EQ(n.StartFile(), "");
}

TEST_F(PackageDialogs, OpenChecksThePasswordIgnoringCaseBeforeUnpacking) {
    const std::string pkg = makePackage({file("a.qvg", "a")}, "", "Kl\xc3\xa9Z");
    OpenPackageModel m;
    ASSERT_TRUE(m.Init(pkg));
    EXPECT_TRUE(m.HasPassword());
    EXPECT_TRUE(m.PasswordEditEnabled());
    EXPECT_FALSE(m.OkEnabled()); // nothing typed yet
    m.SetPassword("wrong");
    EXPECT_EQ(m.Ok(), DialogResult::StayOnPassword);
    EXPECT_EQ(boxes, std::vector<std::string>{"Password does not match."});
    EXPECT_TRUE(outEmpty());
    m.SetPassword("kL\xc3\x89z"); // other case, the accented letter too
    boxes.clear();
    EXPECT_EQ(m.Ok(), DialogResult::Close);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(readFile(out / "a.qvg"), "a");
}

TEST_F(PackageDialogs, OpenRefusesADamagedHeaderWithoutUnpacking) {
    const std::string pkg = makePackage({file("alpha.qvg", "a"), file("beta.qvt", "b")}, "", "");
    // The same length, another name: the stored checksum no longer fits the header.
    std::string bytes = readFile(pkg);
    const size_t at = bytes.find("alpha.qvg");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = 'z';
    writeFile(pkg, bytes);
    OpenPackageModel m;
    EXPECT_FALSE(m.Init(pkg));
    EXPECT_EQ(boxes, std::vector<std::string>{"Checksum audit fails.  Cannot open Package."});
    EXPECT_TRUE(outEmpty());
    // Not a package at all: the reader reports it, the dialog closes.
    OpenPackageModel n;
    EXPECT_FALSE(n.Init(file("plain.qvg", "not a package")));
    EXPECT_TRUE(outEmpty());
}

TEST_F(PackageDialogs, OpenAsksBeforeOverwritingAndRefusesATargetOpenAsADocument) {
    const std::string pkg = makePackage({file("a.qvg", "new a"), file("b.qvt", "new b")}, "", "");
    writeFile(out / "b.qvt", "old b");
    OpenPackageModel m;
    ASSERT_TRUE(m.Init(pkg));
    answer = IDNO;
    EXPECT_EQ(m.Ok(), DialogResult::Stay);
    EXPECT_EQ(boxes, std::vector<std::string>{"Existing files:\n\n" + (out / "b.qvt").string() +
                                              "\n\nOverwrite?"});
    EXPECT_EQ(readFile(out / "b.qvt"), "old b");
    EXPECT_FALSE(fs::exists(out / "a.qvg"));

    boxes.clear();
    m.isOpenDocument = [&](const std::string& p) { return p == (out / "b.qvt").string(); };
    answer = IDYES;
    EXPECT_EQ(m.Ok(), DialogResult::Stay);
    EXPECT_EQ(boxes, std::vector<std::string>{(out / "b.qvt").string() +
                                              " is already open.  Please choose another output "
                                              "directory."});
    EXPECT_EQ(readFile(out / "b.qvt"), "old b");

    boxes.clear();
    m.isOpenDocument = nullptr;
    EXPECT_EQ(m.Ok(), DialogResult::Close);
    EXPECT_EQ(readFile(out / "b.qvt"), "new b");
}

TEST_F(PackageDialogs, TheOutputFolderIsSharedAndFollowsTheChosenPath) {
    for (const auto& [chosen, folder] : std::vector<std::pair<std::string, std::string>>{
             {"/home/u/Packages/a.qvg", "/home/u/Packages"},
             {"/home/u/Packages/unpacked", "/home/u/Packages/unpacked"},
             {"/home/u/Packages/", "/home/u/Packages"},
             {"/home/u/v1.2/notes", "/home/u/v1.2/notes"}}) {
        OpenPackageModel::SetOutputFolderFromChosenPath(chosen);
        EXPECT_EQ(OpenPackageModel::OutputFolder(), folder) << chosen;
    }
    // A second dialog starts where the first one left it.
    OpenPackageModel::SetOutputFolder(out.string());
    const std::string pkg = makePackage({file("a.qvg", "a")}, "", "");
    OpenPackageModel later;
    ASSERT_TRUE(later.Init(pkg));
    EXPECT_EQ(later.TargetPath("a.qvg"), (out / "a.qvg").string());
    // An empty folder (nothing chosen yet) keeps OK disabled.
    OpenPackageModel::SetOutputFolder("");
    EXPECT_FALSE(later.OkEnabled());
}

// On a fresh account the documents folder the desktop names does not exist yet: the first Open
// Package makes it and unpacks there; where it cannot be made, the home folder is offered.
TEST_F(PackageDialogs, TheFirstOutputFolderIsTheDesktopsDocumentsFolderMadeWhenMissing) {
    const std::string pkg = makePackage({file("a.qvg", "a")}, "", "");
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    const fs::path account = dir / "account";
    fs::create_directories(account / ".config");
    qputenv("HOME", account.string().c_str());
    qputenv("XDG_CONFIG_HOME", (account / ".config").string().c_str());
    struct Case {
        const char* documentsLine; // in user-dirs.dirs
        fs::path offered;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", account / "Papers"},
        {"", account / "Documents"},
        // A documents folder below a plain file cannot be made.
        {"XDG_DOCUMENTS_DIR=\"$HOME/file/Papers\"\n", account},
    };
    writeFile(account / "file", "not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.documentsLine);
        writeFile(account / ".config" / "user-dirs.dirs", c.documentsLine);
        OpenPackageModel::SetOutputFolder("");
        OpenPackageModel open;
        ASSERT_TRUE(open.Init(pkg));
        EXPECT_EQ(fs::path(OpenPackageModel::OutputFolder()), c.offered);
        EXPECT_TRUE(fs::is_directory(c.offered));
        EXPECT_EQ(open.Ok(), DialogResult::Close);
        EXPECT_EQ(readFile(c.offered / "a.qvg"), "a");
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        fs::remove(c.offered / "a.qvg");
    }
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
}

// A package whose header names a member ".." (no writer makes one; a crafted file may): OK refuses
// it with the reason and asks nothing about overwriting the output folder itself.
TEST_F(PackageDialogs, OpenRefusesAMemberNamedAsAFolderWithTheReason) {
    const std::vector<std::string> names = {"a.qvt", ".."};
    const std::vector<std::string> contents = {"text", "dots"};
    const auto encipher = [](const std::string& text) {
        CqVanduCipher cipher;
        cipher.SetInput({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        cipher.SetPassPhrase(PackagePassPhrase());
        cipher.SetDirection(CqVanduCipher::Encipher);
        cipher.Run();
        return cipher.GetOutput();
    };
    PackageHeader header;
    header.names = names;
    header.password = encipher("");
    header.checksumText = encipher(PackageChecksumText(PackageChecksum(names, "", 8)));
    MemoryStream bytes;
    const std::string head = FormatPackageHeader(header);
    bytes.write(head.data(), head.size());
    for (const std::string& c : contents) {
        MemoryStream in(std::vector<std::uint8_t>(c.begin(), c.end()));
        CompressStream(bytes, in, kStreamCompress, static_cast<std::int64_t>(c.size()), true);
    }
    const std::string pkg =
        file("dots.qvp", std::string(bytes.bytes().begin(), bytes.bytes().end()));

    OpenPackageModel m;
    ASSERT_TRUE(m.Init(pkg)) << (boxes.empty() ? "" : boxes.front());
    boxes.clear();
    EXPECT_EQ(m.Ok(), DialogResult::Stay);
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not open: " + (out / "..").string() +
                                              ". The member name is not a file name."});
    EXPECT_TRUE(outEmpty());
}
