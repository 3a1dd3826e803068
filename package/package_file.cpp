// Writing, reading and unpacking package files (see package_file.h): the header with its
// enciphered fields, the members in header order, and the checks that keep a damaged or hostile
// package from writing outside the chosen folder or destroying files.
#include "package/package_file.h"

#include "core/services/messages.h"
#include "core/text/fn_paths.h"
#include "core/text/uni_encoding.h"
#include "package/CqVanduCipher.h"
#include "package/block_stream.h"
#include "package/byte_stream.h"
#include "package/package_checksum.h"
#include "package/package_header.h"
#include "package/pass_phrase.h"
#include "platform/fw/message_box.h"

#include <QFile>

#include <cctype>
#include <cstdio>
#include <filesystem>

using namespace kv::package;

namespace {

constexpr std::uint64_t kMaxMemberSize = 0xFFFFFFFFu;

// Shown even while a document loads (a package opened as a document unpacks inside its load,
// which would keep a box to the Results page): the user who chose the folder waits for it.
void showBox(const std::string& text) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

std::vector<std::uint8_t> runCipher(const std::string& phrase, std::span<const std::uint8_t> in,
                                    CqVanduCipher::Direction direction) {
    CqVanduCipher cipher;
    cipher.SetInput(in);
    cipher.SetPassPhrase(phrase);
    cipher.SetDirection(direction);
    cipher.Run();
    return cipher.GetOutput();
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The name and extension of a member path exactly as the file has them (a trailing dot too):
// the part after the last separator, the same rule the unpacking applies to stored names.
std::string fileNamePart(const std::string& path) {
    const auto sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    if (ec) return false;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// Reads and checks the header from an open package; reports through PrintError.
bool loadHeader(QFile& file, PackageHeader& header) {
    if (!ReadPackageHeaderList(file, header) || !equalsIgnoringCase(header.kind, kPackageKind)) {
        PrintError("File not recognized as a Package file.");
        return false;
    }
    const int v = header.formatVersion;
    if ((v >> 8) == 0) {
        PrintError("Different development versions are intentionally incompatible.");
        return false;
    }
    if (v > kFormatVersion) {
        const int w = header.programVersion;
        char text[96];
        std::snprintf(text, sizeof text, "File is from a newer version (%x.%x) and cannot be read.",
                      w >> 8, w & 0xFF);
        PrintError(text);
        return false;
    }
    return true;
}

bool openPackage(const std::string& path, QFile& file) {
    file.setFileName(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(("Could not open: " + path + ".").c_str());
        return false;
    }
    return true;
}

struct Deciphered {
    std::string password;
    std::uint32_t checksum = 0;

    ~Deciphered() { WipeBytes(password.data(), password.size()); }
};

void decipherFields(const PackageHeader& header, const std::string& phrase, Deciphered& out) {
    auto password = runCipher(phrase, header.password, CqVanduCipher::Decipher);
    WipeBytes(out.password.data(), out.password.size());
    out.password.assign(password.begin(), password.end());
    WipeBytes(password.data(), password.size());
    auto text = runCipher(phrase, header.checksumText, CqVanduCipher::Decipher);
    out.checksum = PackageChecksumFromText(std::string(text.begin(), text.end()));
}

} // namespace

std::string PackageMemberTargetName(const std::string& storedName) {
    std::string name = storedName;
    const auto sep = name.find_last_of("/\\");
    if (sep != std::string::npos) name.erase(0, sep + 1);
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        name.erase(0, 2);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return UniStoredToUtf8(name);
}

bool WritePackage(const std::string& outputPath, const std::string& startupPath,
                  const std::string& password, std::uint32_t checksum,
                  const std::vector<std::string>& memberPaths) {
    // Writing a package over one of its own members would destroy that member.
    for (const auto& member : memberPaths) {
        if (samePath(member, outputPath)) {
            showBox("Could not create: " + outputPath + ". It is one of the package's members.");
            return false;
        }
    }
    std::string why;
    auto output = FileWriter::create(outputPath, &why);
    if (!output) {
        showBox("Could not create: " + outputPath + ". " + why + ".");
        return false;
    }

    const std::string phrase = PackagePassPhrase();
    PackageHeader header;
    header.startup = startupPath.empty() ? std::string() : fileNamePart(startupPath);
    header.password = runCipher(phrase, bytesOf(password), CqVanduCipher::Encipher);
    header.checksumText =
        runCipher(phrase, bytesOf(PackageChecksumText(checksum)), CqVanduCipher::Encipher);
    for (const auto& member : memberPaths)
        header.names.push_back(fileNamePart(member));
    const std::string headerBytes = FormatPackageHeader(header);
    if (!output->write(headerBytes.data(), headerBytes.size())) {
        showBox("Could not write: " + outputPath + ". " + output->error() + ".");
        return false;
    }

    std::uint64_t total = 0;
    for (const auto& member : memberPaths) {
        auto input = FileReader::open(member);
        if (!input) {
            showBox("Could not open: " + member + ".");
            return false;
        }
        const std::uint64_t size = input->size();
        if (size > kMaxMemberSize ||
            CompressStream(*output, *input, kStreamCompress, static_cast<std::int64_t>(size),
                           true) == kStreamFailed) {
            showBox(output->writeFailed()
                        ? "Could not write: " + outputPath + ". " + output->error() + "."
                        : "Could not compress: " + outputPath + ".");
            return false;
        }
        total += size;
    }
    // A member that changed size since the caller computed the checksum would make a package
    // that fails its checksum audit on every open.
    if (PackageChecksum(header.names, password, total) != checksum) {
        showBox("Could not compress: " + outputPath +
                ". A member file changed while it was packed.");
        return false;
    }
    if (!output->commit()) {
        showBox("Could not write: " + outputPath + ". " + output->error() + ".");
        return false;
    }
    return true;
}

bool ReadPackageHeader(const std::string& path, std::vector<std::string>& names,
                       std::string& startup, std::string& password, std::uint32_t& checksum,
                       std::uint64_t& totalSize) {
    names.clear();
    startup.clear();
    password.clear();
    checksum = 0;
    totalSize = 0;

    QFile file;
    if (!openPackage(path, file)) return false;
    PackageHeader header;
    if (!loadHeader(file, header)) return false;
    DeviceStream members(file);
    std::vector<std::uint64_t> sizes;
    ScanBlocks(members, sizes);
    for (auto s : sizes)
        totalSize += s;

    Deciphered fields;
    const std::string phrase = PackagePassPhrase();
    decipherFields(header, phrase, fields);
    // A changed pass phrase setting must not lock out packages written with the default one.
    if (phrase != kDefaultPassPhrase &&
        PackageChecksum(header.names, fields.password, totalSize) != fields.checksum) {
        Deciphered fallback;
        decipherFields(header, kDefaultPassPhrase, fallback);
        if (PackageChecksum(header.names, fallback.password, totalSize) == fallback.checksum) {
            std::swap(fields.password, fallback.password);
            fields.checksum = fallback.checksum;
        }
    }
    names = header.names;
    startup = header.startup;
    password = fields.password;
    checksum = fields.checksum;
    return !names.empty();
}

bool UnpackPackage(const std::string& path, const std::string& outputFolder) {
    QFile file;
    if (!openPackage(path, file)) return false;
    PackageHeader header;
    if (!loadHeader(file, header)) return false;
    DeviceStream members(file);
    // A folder that is not there yet is made, as a save dialog's new folder would be.
    std::error_code made;
    if (!outputFolder.empty()) std::filesystem::create_directories(outputFolder, made);
    if (made) {
        showBox("Could not extract the package into " + outputFolder + ": " + made.message() + ".");
        return false;
    }
    std::string folder = outputFolder;
    fnslashadd(&folder);
    for (const auto& stored : header.names) {
        const std::string name = PackageMemberTargetName(stored);
        if (name.empty()) {
            showBox("Could not open: " + folder + UniStoredToUtf8(stored) +
                    ". The member name is not a file name.");
            return false;
        }
        const std::string target = folder + name;
        std::string why;
        auto output = FileWriter::create(target, &why);
        if (!output) {
            showBox("Could not open: " + target + ". " + why + ".");
            return false;
        }
        const bool expanded =
            CompressStream(*output, members, kStreamExpand, -1, false) != kStreamFailed;
        const bool readFailed = !expanded && !output->writeFailed();
        if (!expanded || !output->commit()) {
            // No half-written temporary file stays beside the target while the box is up.
            output->discard();
            showBox(readFailed
                        ? "Could not read: " + path + ". The package is incomplete or damaged."
                        : "Could not write: " + target + ". " + output->error() + ".");
            return false;
        }
    }
    return true;
}
