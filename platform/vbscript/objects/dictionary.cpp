// Scripting.Dictionary: keys to items in insertion order. Keys compare by value: numbers of
// any type by their numeric value, strings exactly or ignoring case (CompareMode), objects by
// identity. Reading an item of a missing key adds the key with an empty item, as scripts
// expect; adding a key twice fails with error 457.
#include "platform/vbscript/objects/objects.h"
#include "platform/vbscript/objects/runtime_error.h"

#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <list>
#include <unordered_map>

namespace vbs {
namespace {

using com::Args;
using com::Variant;

constexpr std::int32_t kBinaryCompare = 0;

// The canonical form of a key: a kind letter and the value, so equal keys hash alike.
std::u16string keyId(const Variant& key, bool ignoreCase) {
    switch (key.vt) {
    case VT_EMPTY:
        return u"e";
    case VT_NULL:
        return u"z";
    case VT_BSTR: {
        std::u16string text(key.bstrView());
        if (!ignoreCase) return u"s" + text;
        QString folded = QString::fromUtf16(text.data(), qsizetype(text.size())).toCaseFolded();
        return u"s" + std::u16string(reinterpret_cast<const char16_t*>(folded.utf16()),
                                     std::size_t(folded.size()));
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        com::ComPtr<IUnknown> identity;
        if (key.punkVal) key.punkVal->QueryInterface(IID_IUnknown, identity.put_void());
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer,
                                 reinterpret_cast<std::uintptr_t>(identity.get()), 16)
                       .ptr;
        return u"o" + com::Utf8ToUtf16(std::string_view(buffer, std::size_t(end - buffer)));
    }
    default:
        break;
    }
    if (key.isArray()) Raise(kTypeMismatch);
    // Numbers (and dates and booleans, which are numbers underneath) by value.
    char buffer[40];
    char* end = buffer;
    if (key.vt == VT_I8 || key.vt == VT_UI8) {
        end = key.vt == VT_I8 ? std::to_chars(buffer, buffer + sizeof buffer, key.llVal).ptr
                              : std::to_chars(buffer, buffer + sizeof buffer, key.ullVal).ptr;
    } else {
        Variant number = key.convertedTo(VT_R8);
        if (number.vt != VT_R8) Raise(kTypeMismatch);
        double d = number.dblVal == 0 ? 0.0 : number.dblVal;
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
            end = std::to_chars(buffer, buffer + sizeof buffer, std::int64_t(d)).ptr;
        else
            end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    }
    return u"n" + com::Utf8ToUtf16(std::string_view(buffer, std::size_t(end - buffer)));
}

Variant vectorOf(const std::vector<const Variant*>& values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, std::uint32_t(values.size()));
    if (!array) throw std::bad_alloc();
    com::SafeArrayData<VARIANT> data(array);
    for (std::size_t i = 0; i < values.size(); ++i)
        VariantCopy(&data[i], values[i]);
    return Variant(array, VT_VARIANT);
}

class Dictionary final : public com::DispatchObject<Dictionary, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"Dictionary"; }
    static const com::DispatchTable<Dictionary>& dispatchTable();

private:
    struct Entry {
        Variant key;
        Variant item;
    };
    using Position = std::list<Entry>::iterator;

    std::u16string idOf(const Variant& key) const {
        return keyId(key, compareMode_ != kBinaryCompare);
    }
    Position* find(const Variant& key) {
        auto it = index_.find(idOf(key));
        return it == index_.end() ? nullptr : &it->second;
    }
    Position insert(const Variant& key, Variant item) {
        std::u16string id = idOf(key);
        entries_.push_back({key, std::move(item)});
        Position p = std::prev(entries_.end());
        index_.emplace(std::move(id), p);
        return p;
    }

    void add(Args& a) {
        if (find(a[0])) Raise(kKeyAlreadyExists);
        insert(a[0], a[1]);
    }
    void item(Args& a, Variant& result) {
        Position* p = find(a[0]);
        result = p ? (*p)->item : insert(a[0], Variant())->item;
    }
    void setItem(Args& a) {
        if (Position* p = find(a[0]))
            (*p)->item = a.value();
        else
            insert(a[0], a.value());
    }
    void setKey(Args& a) {
        Position* p = find(a[0]);
        if (!p) Raise(kElementNotFound);
        std::u16string newId = idOf(a.value());
        if (index_.count(newId)) {
            if (newId == idOf(a[0])) {
                (*p)->key = a.value(); // same key, other spelling or type
                return;
            }
            Raise(kKeyAlreadyExists);
        }
        Position moved = *p;
        index_.erase(idOf(a[0]));
        moved->key = a.value();
        index_.emplace(std::move(newId), moved);
    }
    void remove(Args& a) {
        auto it = index_.find(idOf(a[0]));
        if (it == index_.end()) Raise(kElementNotFound);
        entries_.erase(it->second);
        index_.erase(it);
    }
    void setCompareMode(Args& a) {
        std::int32_t mode = a.value().lVal;
        if (mode < 0 || !entries_.empty()) Raise(kInvalidProcedureCall);
        compareMode_ = mode;
    }
    Variant column(bool keys) const {
        std::vector<const Variant*> values;
        for (const Entry& e : entries_)
            values.push_back(keys ? &e.key : &e.item);
        return vectorOf(values);
    }

    std::list<Entry> entries_;
    std::unordered_map<std::u16string, Position> index_;
    std::int32_t compareMode_ = kBinaryCompare;
};

const com::DispatchTable<Dictionary>& Dictionary::dispatchTable() {
    static const com::DispatchTable<Dictionary> table = [] {
        using D = Dictionary;
        com::DispatchTable<D> t;
        t.indexedProperty(
            "Item", DISPID_VALUE, {{"Key"}}, VT_VARIANT,
            [](D& d, Args& a, Variant& r) { d.item(a, r); }, [](D& d, Args& a) { d.setItem(a); });
        t.method("Add", 1, {{"Key"}, {"Item"}}, VT_EMPTY,
                 [](D& d, Args& a, Variant&) { d.add(a); });
        t.property("Count", 2, VT_I4,
                   [](D& d, Args&, Variant& r) { r = Variant(std::int32_t(d.entries_.size())); });
        t.method("Exists", 3, {{"Key"}}, VT_BOOL,
                 [](D& d, Args& a, Variant& r) { r = Variant(d.find(a[0]) != nullptr); });
        t.method("Items", 4, {}, VT_VARIANT, [](D& d, Args&, Variant& r) { r = d.column(false); });
        t.method("Keys", 5, {}, VT_VARIANT, [](D& d, Args&, Variant& r) { r = d.column(true); });
        t.method("Remove", 6, {{"Key"}}, VT_EMPTY, [](D& d, Args& a, Variant&) { d.remove(a); });
        t.method("RemoveAll", 7, {}, VT_EMPTY, [](D& d, Args&, Variant&) {
            d.index_.clear();
            d.entries_.clear();
        });
        t.property(
            "CompareMode", 8, VT_I4, [](D& d, Args&, Variant& r) { r = Variant(d.compareMode_); },
            [](D& d, Args& a) { d.setCompareMode(a); });
        t.indexedProperty("Key", 10, {{"Key"}}, VT_VARIANT, nullptr,
                          [](D& d, Args& a) { d.setKey(a); });
        t.method(
            "_NewEnum", DISPID_NEWENUM, {}, VT_UNKNOWN,
            [](D& d, Args&, Variant& r) {
                std::vector<Variant> keys;
                for (const Entry& e : d.entries_)
                    keys.push_back(e.key);
                r = com::EnumeratorVariant(com::MakeEnumerator(std::move(keys)));
            },
            com::kMemberRestricted | com::kMemberHidden);
        return t;
    }();
    return table;
}

} // namespace

com::ComPtr<IDispatch> CreateDictionary() {
    return com::make<Dictionary>();
}

} // namespace vbs
