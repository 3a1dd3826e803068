// Package header chain (see package_header.h) on the value chain class and the archive.
#include "package/package_header.h"

#include "core/values/QRb.h"
#include "platform/fw/archive.h"

#include <QIODevice>

namespace kv::package {

namespace {

constexpr int kCodeVersionText = 1;
constexpr int kCodeKind = 2;
constexpr int kCodeProduct = 3;
constexpr int kCodeStartup = 4;
constexpr int kCodeProgramVersion = 70;
constexpr int kCodeFormatVersion = 71;
constexpr int kCodePassword = 310;
constexpr int kCodeChecksum = 313;
constexpr int kCodeMemberName = RTSTR;

std::vector<std::uint8_t> binaryOf(const QRb& value) {
    const resbuf* rb = value.getrb();
    if (!rb || rbclass(rb->restype) != RTBINARY || !rb->resval.rbinary.buf) return {};
    const auto& b = rb->resval.rbinary;
    return {b.buf, b.buf + b.len};
}

std::string textOf(const QRb& value) {
    const char* text = value;
    return text ? text : "";
}

} // namespace

std::string FormatPackageHeader(const PackageHeader& h) {
    QRb chain(kCodeVersionText, "1.0", kCodeProgramVersion, static_cast<short>(h.programVersion),
              kCodeProduct, "Data Kelvo", kCodeKind, h.kind, kCodeFormatVersion,
              static_cast<short>(h.formatVersion), kCodeStartup, h.startup);
    chain.append(kCodePassword, static_cast<long long>(h.password.size()),
                 static_cast<const void*>(h.password.data()));
    chain.append(kCodeChecksum, static_cast<long long>(h.checksumText.size()),
                 static_cast<const void*>(h.checksumText.data()));
    for (const auto& name : h.names)
        chain.append(kCodeMemberName, name);
    CArchive ar = CArchive::memoryStore();
    chain.Serialize(ar);
    ar.Close();
    return ar.memoryData();
}

bool ReadPackageHeaderList(QIODevice& device, PackageHeader& h) {
    h = PackageHeader{};
    h.kind.clear();
    h.programVersion = h.formatVersion = 0;
    QRb chain;
    try {
        CArchive ar(device, CArchive::load, 4096);
        chain.Serialize(ar);
        ar.Close(); // puts the device back at the first byte after the list
    } catch (const CArchiveException&) {
        return false;
    }
    if (chain.bfind(kCodeKind)) h.kind = textOf(chain.find(kCodeKind));
    if (chain.bfind(kCodeProgramVersion))
        h.programVersion =
            static_cast<std::uint16_t>(static_cast<int>(chain.find(kCodeProgramVersion)));
    if (chain.bfind(kCodeFormatVersion))
        h.formatVersion =
            static_cast<std::uint16_t>(static_cast<int>(chain.find(kCodeFormatVersion)));
    h.startup = textOf(chain.find(kCodeStartup));
    h.password = binaryOf(chain.find(kCodePassword));
    h.checksumText = binaryOf(chain.find(kCodeChecksum));
    for (int n = 1; chain.bfind(kCodeMemberName, n); ++n) {
        std::string name = textOf(chain.find(kCodeMemberName, n));
        if (name.empty()) break;
        h.names.push_back(std::move(name));
    }
    return true;
}

} // namespace kv::package
