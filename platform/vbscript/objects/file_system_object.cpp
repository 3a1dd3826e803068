// Scripting.FileSystemObject: path text, existence tests, file and folder operations, File and
// Folder objects and text streams. Drives are not part of this system: DriveExists answers
// False and GetDriveName an empty text. The special folders are the user's XDG folders: 0 the
// data folder, 1 the configuration folder, 2 the temporary folder.
#include "platform/vbscript/objects/file_system.h"
#include "platform/vbscript/objects/objects.h"
#include "platform/vbscript/objects/runtime_error.h"

#include "platform/com/dispatch_object.h"

#include <cstdlib>
#include <random>

namespace vbs {
namespace {

using com::Args;
using com::Variant;
namespace fs = std::filesystem;

fs::path environmentFolder(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value && *value) return fs::path(value);
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / underHome;
}

fs::path specialFolder(std::int32_t which) {
    switch (which) {
    case 0:
        return environmentFolder("XDG_DATA_HOME", ".local/share");
    case 1:
        return environmentFolder("XDG_CONFIG_HOME", ".config");
    case 2: {
        const char* tmp = std::getenv("TMPDIR");
        return fs::path(tmp && *tmp ? tmp : "/tmp");
    }
    default:
        Raise(kInvalidProcedureCall);
    }
}

std::u16string tempName() {
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string name = u"rad";
    for (int i = 0; i < 5; ++i)
        name += char16_t(kHex[generator() % 16]);
    return name + u".tmp";
}

fs::path absolute(std::u16string_view text) {
    return fs::path(fso::AbsolutePathName(com::Utf16ToUtf8(text)));
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

Variant objectVariant(const com::ComPtr<IDispatch>& object) {
    return Variant(object.get());
}

class FileSystemObject final : public com::DispatchObject<FileSystemObject, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"FileSystemObject"; }
    static const com::DispatchTable<FileSystemObject>& dispatchTable();
};

// A method on path text giving text.
template <class F>
void textMethod(com::DispatchTable<FileSystemObject>& t, const char* name, DISPID id, F f) {
    t.method(name, id, {{"Path", VT_BSTR}}, VT_BSTR,
             [f](FileSystemObject&, Args& a, Variant& r) { r = Variant::fromUtf8(f(a.utf8(0))); });
}

const com::DispatchTable<FileSystemObject>& FileSystemObject::dispatchTable() {
    static const com::DispatchTable<FileSystemObject> table = [] {
        using O = FileSystemObject;
        com::DispatchTable<O> t;
        t.method("BuildPath", 10000, {{"Path", VT_BSTR}, {"Name", VT_BSTR}}, VT_BSTR,
                 [](O&, Args& a, Variant& r) {
                     r = Variant::fromUtf8(fso::BuildPath(a.utf8(0), a.utf8(1)));
                 });
        textMethod(t, "GetDriveName", 10004, [](const std::string&) { return std::string(); });
        textMethod(t, "GetParentFolderName", 10005, fso::ParentFolderName);
        textMethod(t, "GetFileName", 10006, fso::FileName);
        textMethod(t, "GetBaseName", 10007, fso::BaseName);
        textMethod(t, "GetExtensionName", 10008, fso::ExtensionName);
        textMethod(t, "GetAbsolutePathName", 10009, fso::AbsolutePathName);
        t.method("GetTempName", 10010, {}, VT_BSTR,
                 [](O&, Args&, Variant& r) { r = Variant(tempName()); });
        t.method("DriveExists", 10011, {{"DriveSpec", VT_BSTR}}, VT_BOOL,
                 [](O&, Args&, Variant& r) { r = Variant(false); });
        t.method("FileExists", 10012, {{"FileSpec", VT_BSTR}}, VT_BOOL,
                 [](O&, Args& a, Variant& r) { r = Variant(isFile(fso::NativePath(a.text(0)))); });
        t.method(
            "FolderExists", 10013, {{"FolderSpec", VT_BSTR}}, VT_BOOL,
            [](O&, Args& a, Variant& r) { r = Variant(isFolder(fso::NativePath(a.text(0)))); });
        t.method("GetFile", 10015, {{"FilePath", VT_BSTR}}, VT_DISPATCH,
                 [](O&, Args& a, Variant& r) {
                     fs::path p = absolute(a.text(0));
                     if (!isFile(p)) Raise(kFileNotFound);
                     r = objectVariant(fso::MakeFile(p));
                 });
        t.method("GetFolder", 10016, {{"FolderPath", VT_BSTR}}, VT_DISPATCH,
                 [](O&, Args& a, Variant& r) {
                     fs::path p = absolute(a.text(0));
                     if (!isFolder(p)) Raise(kPathNotFound);
                     r = objectVariant(fso::MakeFolder(p));
                 });
        t.method("GetSpecialFolder", 10017, {{"SpecialFolder", VT_I4}}, VT_DISPATCH,
                 [](O&, Args& a, Variant& r) {
                     r = objectVariant(fso::MakeFolder(specialFolder(a.i4(0))));
                 });
        t.method("DeleteFile", 1200, {{"FileSpec", VT_BSTR}, com::Optional("Force", VT_BOOL)},
                 VT_EMPTY, [](O&, Args& a, Variant&) {
                     fso::DeleteFile(a.utf8(0), !a.missing(1) && a.boolean(1));
                 });
        t.method("DeleteFolder", 1201, {{"FolderSpec", VT_BSTR}, com::Optional("Force", VT_BOOL)},
                 VT_EMPTY, [](O&, Args& a, Variant&) {
                     fso::DeleteFolder(a.utf8(0), !a.missing(1) && a.boolean(1));
                 });
        t.method("MoveFile", 1204, {{"Source", VT_BSTR}, {"Destination", VT_BSTR}}, VT_EMPTY,
                 [](O&, Args& a, Variant&) { fso::MoveFile(a.utf8(0), a.utf8(1)); });
        t.method("MoveFolder", 1205, {{"Source", VT_BSTR}, {"Destination", VT_BSTR}}, VT_EMPTY,
                 [](O&, Args& a, Variant&) { fso::MoveFolder(a.utf8(0), a.utf8(1)); });
        t.method("CopyFile", 1202,
                 {{"Source", VT_BSTR},
                  {"Destination", VT_BSTR},
                  com::Optional("OverWriteFiles", VT_BOOL)},
                 VT_EMPTY, [](O&, Args& a, Variant&) {
                     fso::CopyFile(a.utf8(0), a.utf8(1), a.missing(2) || a.boolean(2));
                 });
        t.method("CopyFolder", 1203,
                 {{"Source", VT_BSTR},
                  {"Destination", VT_BSTR},
                  com::Optional("OverWriteFiles", VT_BOOL)},
                 VT_EMPTY, [](O&, Args& a, Variant&) {
                     fso::CopyFolder(a.utf8(0), a.utf8(1), a.missing(2) || a.boolean(2));
                 });
        t.method("CreateFolder", 1120, {{"Path", VT_BSTR}}, VT_DISPATCH,
                 [](O&, Args& a, Variant& r) {
                     fs::path p = fso::NativePath(a.text(0));
                     std::error_code ec;
                     if (fs::exists(p, ec)) Raise(kFileAlreadyExists);
                     fs::create_directory(p, ec);
                     if (ec) fso::RaiseFor(ec, kPathNotFound);
                     r = objectVariant(fso::MakeFolder(absolute(a.text(0))));
                 });
        t.method("CreateTextFile", 1101,
                 {{"FileName", VT_BSTR},
                  com::Optional("Overwrite", VT_BOOL),
                  com::Optional("Unicode", VT_BOOL)},
                 VT_DISPATCH, [](O&, Args& a, Variant& r) {
                     r = objectVariant(fso::CreateTextStream(fso::NativePath(a.text(0)),
                                                             a.missing(1) || a.boolean(1),
                                                             !a.missing(2) && a.boolean(2)));
                 });
        t.method("OpenTextFile", 1100,
                 {{"FileName", VT_BSTR},
                  com::Optional("IOMode", VT_I4),
                  com::Optional("Create", VT_BOOL),
                  com::Optional("Format", VT_I4)},
                 VT_DISPATCH, [](O&, Args& a, Variant& r) {
                     r = objectVariant(fso::OpenTextStream(
                         fso::NativePath(a.text(0)), a.missing(1) ? fso::kForReading : a.i4(1),
                         !a.missing(2) && a.boolean(2),
                         a.missing(3) ? fso::kTristateFalse : a.i4(3)));
                 });
        return t;
    }();
    return table;
}

} // namespace

com::ComPtr<IDispatch> CreateFileSystemObject() {
    return com::make<FileSystemObject>();
}

} // namespace vbs
