// The File and Folder objects of Scripting.FileSystemObject and the Files and Folders
// collections of a folder. Each object holds only its path and reads the file system on every
// call, so it shows the current state; an item deleted meanwhile fails with "File not found"
// or "Path not found". Collections list their items sorted by name.
#include "platform/vbscript/objects/file_system.h"
#include "platform/vbscript/objects/objects.h"
#include "platform/vbscript/objects/runtime_error.h"

#include "platform/com/date.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace vbs::fso {
namespace {

using com::Args;
using com::Variant;

constexpr std::int32_t kReadOnly = 1, kHidden = 2, kDirectory = 16, kArchive = 32, kAlias = 1024;

enum class Stamp { Created, Modified, Accessed };

// A file time as a local automation DATE.
Variant dateOf(const fs::path& path, Stamp which, std::uint16_t notFound) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Raise(notFound);
    std::time_t t = which == Stamp::Modified   ? st.st_mtime
                    : which == Stamp::Accessed ? st.st_atime
                                               : std::min(st.st_ctime, st.st_mtime);
    std::tm local{};
    localtime_r(&t, &local);
    com::DateParts parts{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         local.tm_sec,
                         0};
    std::optional<DATE> date = com::DateFromParts(parts);
    return date ? Variant::date(*date) : Variant();
}

// Sizes beyond a Long come as a Double, as the reference does.
Variant sizeVariant(std::uintmax_t size) {
    if (size <= std::uintmax_t(INT32_MAX)) return Variant(std::int32_t(size));
    return Variant(double(size));
}

std::int32_t attributesOf(const fs::path& path, bool folder, std::uint16_t notFound) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) Raise(notFound);
    std::int32_t a = folder ? kDirectory : kArchive;
    if ((fs::status(path, ec).permissions() & fs::perms::owner_write) == fs::perms::none)
        a |= kReadOnly;
    std::string name = path.filename().string();
    if (!name.empty() && name[0] == '.') a |= kHidden;
    if (fs::is_symlink(st)) a |= kAlias;
    return a;
}

// Only the read-only bit can be changed here.
void setAttributes(const fs::path& path, std::int32_t value) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write,
                    value & kReadOnly ? fs::perm_options::remove : fs::perm_options::add, ec);
    if (ec) RaiseFor(ec, kFileNotFound);
}

void rename(fs::path& path, std::u16string_view newName, std::uint16_t notFound) {
    std::string name = com::Utf16ToUtf8(newName);
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        Raise(kInvalidProcedureCall);
    fs::path to = path.parent_path() / name;
    std::error_code ec;
    if (!fs::exists(path, ec)) Raise(notFound);
    if (fs::exists(to, ec)) Raise(kFileAlreadyExists);
    fs::rename(path, to, ec);
    if (ec) RaiseFor(ec, notFound);
    path = to;
}

std::vector<fs::path> listFolder(const fs::path& folder, bool folders) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) Raise(kPathNotFound);
    std::vector<fs::path> out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (folders ? e.is_directory(ec) : !e.is_directory(ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

Variant objectVariant(const com::ComPtr<IDispatch>& object) {
    return Variant(object.get());
}

std::string typeOfFile(const fs::path& path) {
    std::string ext = ExtensionName(path.string());
    if (ext.empty()) return "File";
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext + " File";
}

class File final : public com::DispatchObject<File, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"File"; }
    explicit File(fs::path path) : path_(std::move(path)) {}
    static const com::DispatchTable<File>& dispatchTable();

private:
    const fs::path& existing() const {
        std::error_code ec;
        if (!fs::exists(path_, ec) || fs::is_directory(path_, ec)) Raise(kFileNotFound);
        return path_;
    }
    fs::path path_;
};

class Folder final : public com::DispatchObject<Folder, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"Folder"; }
    explicit Folder(fs::path path) : path_(std::move(path)) {}
    static const com::DispatchTable<Folder>& dispatchTable();

private:
    const fs::path& existing() const {
        std::error_code ec;
        if (!fs::is_directory(path_, ec)) Raise(kPathNotFound);
        return path_;
    }
    bool isRoot() const { return path_ == path_.root_path(); }
    fs::path path_;
};

// Files or SubFolders of a folder.
class Items final : public com::DispatchObject<Items, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return folders_ ? u"Folders" : u"Files"; }
    Items(fs::path folder, bool folders) : folder_(std::move(folder)), folders_(folders) {}
    static const com::DispatchTable<Items>& dispatchTable();

private:
    com::ComPtr<IDispatch> make(const fs::path& p) const {
        return folders_ ? MakeFolder(p) : MakeFile(p);
    }
    fs::path folder_;
    bool folders_;
};

const com::DispatchTable<File>& File::dispatchTable() {
    static const com::DispatchTable<File> table = [] {
        com::DispatchTable<File> t;
        t.property("Path", DISPID_VALUE, VT_BSTR,
                   [](File& f, Args&, Variant& r) { r = Variant(ScriptText(f.path_)); });
        t.property(
            "Name", 1000, VT_BSTR,
            [](File& f, Args&, Variant& r) { r = Variant(ScriptText(f.path_.filename())); },
            [](File& f, Args& a) { rename(f.path_, a.value().bstrView(), kFileNotFound); });
        t.property("ShortPath", 1002, VT_BSTR,
                   [](File& f, Args&, Variant& r) { r = Variant(ScriptText(f.path_)); });
        t.property("ShortName", 1001, VT_BSTR,
                   [](File& f, Args&, Variant& r) { r = Variant(ScriptText(f.path_.filename())); });
        t.property("ParentFolder", 1004, VT_DISPATCH, [](File& f, Args&, Variant& r) {
            r = objectVariant(MakeFolder(fs::absolute(f.path_).parent_path()));
        });
        t.property(
            "Attributes", 1005, VT_I4,
            [](File& f, Args&, Variant& r) {
                r = Variant(attributesOf(f.path_, false, kFileNotFound));
            },
            [](File& f, Args& a) { setAttributes(f.existing(), a.value().lVal); });
        t.property("DateCreated", 1006, VT_DATE, [](File& f, Args&, Variant& r) {
            r = dateOf(f.path_, Stamp::Created, kFileNotFound);
        });
        t.property("DateLastModified", 1007, VT_DATE, [](File& f, Args&, Variant& r) {
            r = dateOf(f.path_, Stamp::Modified, kFileNotFound);
        });
        t.property("DateLastAccessed", 1008, VT_DATE, [](File& f, Args&, Variant& r) {
            r = dateOf(f.path_, Stamp::Accessed, kFileNotFound);
        });
        t.property("Size", 1009, VT_VARIANT, [](File& f, Args&, Variant& r) {
            std::error_code ec;
            std::uintmax_t size = fs::file_size(f.existing(), ec);
            if (ec) RaiseFor(ec, kFileNotFound);
            r = sizeVariant(size);
        });
        t.property("Type", 1010, VT_BSTR,
                   [](File& f, Args&, Variant& r) { r = Variant::fromUtf8(typeOfFile(f.path_)); });
        t.method("Copy", 1200, {{"Destination", VT_BSTR}, com::Optional("OverWriteFiles", VT_BOOL)},
                 VT_EMPTY, [](File& f, Args& a, Variant&) {
                     CopyFile(f.existing().string(), a.utf8(0), a.missing(1) || a.boolean(1));
                 });
        t.method("Move", 1202, {{"Destination", VT_BSTR}}, VT_EMPTY,
                 [](File& f, Args& a, Variant&) {
                     std::string to = a.utf8(0);
                     MoveFile(f.existing().string(), to);
                     fs::path moved = NativePath(a.text(0));
                     f.path_ = IsSeparator(to.back()) ? moved / f.path_.filename() : moved;
                 });
        t.method("Delete", 1201, {com::Optional("Force", VT_BOOL)}, VT_EMPTY,
                 [](File& f, Args& a, Variant&) {
                     DeleteFile(f.existing().string(), !a.missing(0) && a.boolean(0));
                 });
        t.method("OpenAsTextStream", 1100,
                 {com::Optional("IOMode", VT_I4), com::Optional("Format", VT_I4)}, VT_DISPATCH,
                 [](File& f, Args& a, Variant& r) {
                     r = objectVariant(OpenTextStream(f.existing(),
                                                      a.missing(0) ? kForReading : a.i4(0), false,
                                                      a.missing(1) ? kTristateFalse : a.i4(1)));
                 });
        return t;
    }();
    return table;
}

const com::DispatchTable<Folder>& Folder::dispatchTable() {
    static const com::DispatchTable<Folder> table = [] {
        com::DispatchTable<Folder> t;
        t.property("Path", DISPID_VALUE, VT_BSTR,
                   [](Folder& f, Args&, Variant& r) { r = Variant(ScriptText(f.path_)); });
        t.property(
            "Name", 1000, VT_BSTR,
            [](Folder& f, Args&, Variant& r) { r = Variant::fromUtf8(FileName(f.path_.string())); },
            [](Folder& f, Args& a) { rename(f.path_, a.value().bstrView(), kPathNotFound); });
        t.property("ShortName", 1001, VT_BSTR, [](Folder& f, Args&, Variant& r) {
            r = Variant::fromUtf8(FileName(f.path_.string()));
        });
        t.property("ShortPath", 1002, VT_BSTR,
                   [](Folder& f, Args&, Variant& r) { r = Variant(ScriptText(f.path_)); });
        t.property("ParentFolder", 1004, VT_DISPATCH, [](Folder& f, Args&, Variant& r) {
            if (f.isRoot()) {
                r = Variant(static_cast<IDispatch*>(nullptr)); // Nothing
                return;
            }
            r = objectVariant(
                MakeFolder(fs::path(ParentFolderName(fs::absolute(f.path_).string()))));
        });
        t.property(
            "Attributes", 1005, VT_I4,
            [](Folder& f, Args&, Variant& r) {
                r = Variant(attributesOf(f.path_, true, kPathNotFound));
            },
            [](Folder& f, Args& a) { setAttributes(f.existing(), a.value().lVal); });
        t.property("DateCreated", 1006, VT_DATE, [](Folder& f, Args&, Variant& r) {
            r = dateOf(f.path_, Stamp::Created, kPathNotFound);
        });
        t.property("DateLastModified", 1007, VT_DATE, [](Folder& f, Args&, Variant& r) {
            r = dateOf(f.path_, Stamp::Modified, kPathNotFound);
        });
        t.property("DateLastAccessed", 1008, VT_DATE, [](Folder& f, Args&, Variant& r) {
            r = dateOf(f.path_, Stamp::Accessed, kPathNotFound);
        });
        t.property("Size", 1009, VT_VARIANT, [](Folder& f, Args&, Variant& r) {
            std::error_code ec;
            std::uintmax_t total = 0;
            for (auto it = fs::recursive_directory_iterator(f.existing(), ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file(ec)) total += it->file_size(ec);
            r = sizeVariant(total);
        });
        t.property("Type", 1010, VT_BSTR,
                   [](Folder&, Args&, Variant& r) { r = Variant(u"File folder"); });
        t.property("IsRootFolder", 10000, VT_BOOL,
                   [](Folder& f, Args&, Variant& r) { r = Variant(f.isRoot()); });
        t.property("Files", 10002, VT_DISPATCH, [](Folder& f, Args&, Variant& r) {
            r = objectVariant(com::make<Items>(f.existing(), false));
        });
        t.property("SubFolders", 10001, VT_DISPATCH, [](Folder& f, Args&, Variant& r) {
            r = objectVariant(com::make<Items>(f.existing(), true));
        });
        t.method("Copy", 1200, {{"Destination", VT_BSTR}, com::Optional("OverWriteFiles", VT_BOOL)},
                 VT_EMPTY, [](Folder& f, Args& a, Variant&) {
                     CopyFolder(f.existing().string(), a.utf8(0), a.missing(1) || a.boolean(1));
                 });
        t.method("Move", 1202, {{"Destination", VT_BSTR}}, VT_EMPTY,
                 [](Folder& f, Args& a, Variant&) {
                     std::string to = a.utf8(0);
                     MoveFolder(f.existing().string(), to);
                     fs::path moved = NativePath(a.text(0));
                     f.path_ = IsSeparator(to.back()) ? moved / f.path_.filename() : moved;
                 });
        t.method("Delete", 1201, {com::Optional("Force", VT_BOOL)}, VT_EMPTY,
                 [](Folder& f, Args& a, Variant&) {
                     DeleteFolder(f.existing().string(), !a.missing(0) && a.boolean(0));
                 });
        t.method("CreateTextFile", 10003,
                 {{"FileName", VT_BSTR},
                  com::Optional("Overwrite", VT_BOOL),
                  com::Optional("Unicode", VT_BOOL)},
                 VT_DISPATCH, [](Folder& f, Args& a, Variant& r) {
                     r = objectVariant(CreateTextStream(f.existing() / NativePath(a.text(0)),
                                                        a.missing(1) || a.boolean(1),
                                                        !a.missing(2) && a.boolean(2)));
                 });
        return t;
    }();
    return table;
}

const com::DispatchTable<Items>& Items::dispatchTable() {
    static const com::DispatchTable<Items> table = [] {
        com::DispatchTable<Items> t;
        t.indexedProperty("Item", DISPID_VALUE, {{"Key", VT_BSTR}}, VT_DISPATCH,
                          [](Items& c, Args& a, Variant& r) {
                              fs::path p = c.folder_ / NativePath(a.text(0));
                              std::error_code ec;
                              bool found = c.folders_
                                               ? fs::is_directory(p, ec)
                                               : fs::exists(p, ec) && !fs::is_directory(p, ec);
                              if (!found) Raise(c.folders_ ? kPathNotFound : kFileNotFound);
                              r = objectVariant(c.make(p));
                          });
        t.property("Count", 1, VT_I4, [](Items& c, Args&, Variant& r) {
            r = Variant(std::int32_t(listFolder(c.folder_, c.folders_).size()));
        });
        t.method("Add", 2, {{"Name", VT_BSTR}}, VT_DISPATCH, [](Items& c, Args& a, Variant& r) {
            if (!c.folders_) Raise(kInvalidProcedureCall);
            fs::path p = c.folder_ / NativePath(a.text(0));
            std::error_code ec;
            if (fs::exists(p, ec)) Raise(kFileAlreadyExists);
            fs::create_directory(p, ec);
            if (ec) RaiseFor(ec, kPathNotFound);
            r = objectVariant(MakeFolder(p));
        });
        t.method(
            "_NewEnum", DISPID_NEWENUM, {}, VT_UNKNOWN,
            [](Items& c, Args&, Variant& r) {
                std::vector<Variant> items;
                for (const fs::path& p : listFolder(c.folder_, c.folders_))
                    items.push_back(objectVariant(c.make(p)));
                r = com::EnumeratorVariant(com::MakeEnumerator(std::move(items)));
            },
            com::kMemberRestricted | com::kMemberHidden);
        return t;
    }();
    return table;
}

} // namespace

com::ComPtr<IDispatch> MakeFile(const fs::path& path) {
    return com::make<File>(path);
}

com::ComPtr<IDispatch> MakeFolder(const fs::path& path) {
    return com::make<Folder>(path);
}

} // namespace vbs::fso
