// VBScript.RegExp with its Matches, Match and SubMatches collections, on QRegularExpression
// (PCRE2, which counts positions in UTF-16 units as scripts do). The script dialect is
// ECMAScript's; the few places where PCRE reads a pattern otherwise are rewritten before
// compiling: `$` outside multiline mode matches only at the very end, in multiline mode `^` and
// `$` take CR as a line break as well as LF, and \uXXXX and \v keep their script meaning.
#include "platform/vbscript/objects/objects.h"
#include "platform/vbscript/objects/runtime_error.h"

#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <optional>

namespace vbs {
namespace {

using com::Args;
using com::Variant;

QString toQt(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::u16string fromQt(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          std::size_t(text.size()));
}

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The script pattern in PCRE's reading.
QString translatePattern(std::u16string_view p, bool multiline) {
    std::u16string out;
    bool inClass = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char16_t c = p[i];
        if (c == u'\\' && i + 1 < p.size()) {
            char16_t e = p[++i];
            if (e == u'u') {
                if (i + 4 < p.size() && isHex(p[i + 1]) && isHex(p[i + 2]) && isHex(p[i + 3]) &&
                    isHex(p[i + 4])) {
                    out += u"\\x{";
                    out += p.substr(i + 1, 4);
                    out += u'}';
                    i += 4;
                } else {
                    out += u'u'; // \u without four hex digits is the letter
                }
            } else if (e == u'v') {
                out += u"\\x0B";
            } else {
                out += u'\\';
                out += e;
            }
            continue;
        }
        if (inClass) {
            if (c == u']') inClass = false;
            out += c;
        } else if (c == u'[') {
            inClass = true;
            out += c;
            // A ']' right after '[' or '[^' is a member in PCRE but ends an empty class in
            // ECMAScript; scripts rarely write it, and both read it without failing.
        } else if (c == u'$') {
            // The end, or in multiline mode also before a line break of either kind.
            out += multiline ? u"(?![^\\n\\r])" : u"\\z";
        } else if (c == u'^' && multiline) {
            // The start, or after a line break of either kind (also a last one).
            out += u"(?<![^\\n\\r])";
        } else {
            out += c;
        }
    }
    return toQt(out);
}

struct MatchData {
    std::u16string value;
    std::int32_t firstIndex = 0;
    std::vector<std::optional<std::u16string>> subMatches;
};

MatchData matchData(const QRegularExpressionMatch& m) {
    MatchData d;
    d.value = fromQt(m.captured(0));
    d.firstIndex = std::int32_t(m.capturedStart(0));
    for (int g = 1; g <= m.regularExpression().captureCount(); ++g) {
        if (m.capturedStart(g) < 0)
            d.subMatches.push_back(std::nullopt);
        else
            d.subMatches.push_back(fromQt(m.captured(g)));
    }
    return d;
}

std::int32_t indexArgument(const Variant& index, std::size_t count) {
    Variant i = index.convertedTo(VT_I4);
    if (i.vt != VT_I4) Raise(kTypeMismatch);
    if (i.lVal < 0 || std::size_t(i.lVal) >= count) Raise(kInvalidProcedureCall);
    return i.lVal;
}

class SubMatches final : public com::DispatchObject<SubMatches, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"ISubMatches"; }
    explicit SubMatches(std::shared_ptr<const MatchData> match) : match_(std::move(match)) {}
    static const com::DispatchTable<SubMatches>& dispatchTable() {
        static const com::DispatchTable<SubMatches> table = [] {
            com::DispatchTable<SubMatches> t;
            t.indexedProperty("Item", DISPID_VALUE, {{"index"}}, VT_VARIANT,
                              [](SubMatches& s, Args& a, Variant& r) {
                                  r = s.at(indexArgument(a[0], s.match_->subMatches.size()));
                              });
            t.property("Count", 1, VT_I4, [](SubMatches& s, Args&, Variant& r) {
                r = Variant(std::int32_t(s.match_->subMatches.size()));
            });
            t.method(
                "_NewEnum", DISPID_NEWENUM, {}, VT_UNKNOWN,
                [](SubMatches& s, Args&, Variant& r) {
                    std::vector<Variant> items;
                    for (std::size_t i = 0; i < s.match_->subMatches.size(); ++i)
                        items.push_back(s.at(i));
                    r = com::EnumeratorVariant(com::MakeEnumerator(std::move(items)));
                },
                com::kMemberRestricted | com::kMemberHidden);
            return t;
        }();
        return table;
    }

private:
    // A group that took no part in the match is Empty.
    Variant at(std::size_t i) const {
        const std::optional<std::u16string>& sub = match_->subMatches[i];
        return sub ? Variant(*sub) : Variant();
    }
    std::shared_ptr<const MatchData> match_;
};

class Match final : public com::DispatchObject<Match, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"IMatch2"; }
    explicit Match(std::shared_ptr<const MatchData> match) : match_(std::move(match)) {}
    static const com::DispatchTable<Match>& dispatchTable() {
        static const com::DispatchTable<Match> table = [] {
            com::DispatchTable<Match> t;
            t.property("Value", DISPID_VALUE, VT_BSTR,
                       [](Match& m, Args&, Variant& r) { r = Variant(m.match_->value); });
            t.property("FirstIndex", 10001, VT_I4,
                       [](Match& m, Args&, Variant& r) { r = Variant(m.match_->firstIndex); });
            t.property("Length", 10002, VT_I4, [](Match& m, Args&, Variant& r) {
                r = Variant(std::int32_t(m.match_->value.size()));
            });
            t.property("SubMatches", 10003, VT_DISPATCH, [](Match& m, Args&, Variant& r) {
                r = Variant(static_cast<IDispatch*>(com::make<SubMatches>(m.match_).get()));
            });
            return t;
        }();
        return table;
    }

private:
    std::shared_ptr<const MatchData> match_;
};

class MatchCollection final : public com::DispatchObject<MatchCollection, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"IMatchCollection2"; }
    explicit MatchCollection(std::vector<std::shared_ptr<const MatchData>> matches)
        : matches_(std::move(matches)) {}
    static const com::DispatchTable<MatchCollection>& dispatchTable() {
        static const com::DispatchTable<MatchCollection> table = [] {
            using M = MatchCollection;
            com::DispatchTable<M> t;
            t.indexedProperty("Item", DISPID_VALUE, {{"index"}}, VT_DISPATCH,
                              [](M& m, Args& a, Variant& r) {
                                  r = m.item(indexArgument(a[0], m.matches_.size()));
                              });
            t.property("Count", 1, VT_I4, [](M& m, Args&, Variant& r) {
                r = Variant(std::int32_t(m.matches_.size()));
            });
            t.method(
                "_NewEnum", DISPID_NEWENUM, {}, VT_UNKNOWN,
                [](M& m, Args&, Variant& r) {
                    std::vector<Variant> items;
                    for (std::size_t i = 0; i < m.matches_.size(); ++i)
                        items.push_back(m.item(i));
                    r = com::EnumeratorVariant(com::MakeEnumerator(std::move(items)));
                },
                com::kMemberRestricted | com::kMemberHidden);
            return t;
        }();
        return table;
    }

private:
    Variant item(std::size_t i) const {
        return Variant(static_cast<IDispatch*>(com::make<Match>(matches_[i]).get()));
    }
    std::vector<std::shared_ptr<const MatchData>> matches_;
};

class RegExp final : public com::DispatchObject<RegExp, ITypeNamed> {
public:
    std::u16string_view typeName() const override { return u"IRegExp2"; }
    static const com::DispatchTable<RegExp>& dispatchTable();

private:
    const QRegularExpression& compiled() {
        if (!compiled_) {
            QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
            if (ignoreCase_) options |= QRegularExpression::CaseInsensitiveOption;
            if (multiline_) options |= QRegularExpression::MultilineOption;
            compiled_.emplace(translatePattern(pattern_, multiline_), options);
        }
        if (!compiled_->isValid()) Raise(kRegExpSyntax);
        return *compiled_;
    }
    void changed() { compiled_.reset(); }

    // The matches Execute and Replace work on: all of them when Global, else the first.
    std::vector<QRegularExpressionMatch> run(const QString& text) {
        const QRegularExpression& re = compiled();
        std::vector<QRegularExpressionMatch> out;
        if (!global_) {
            QRegularExpressionMatch m = re.match(text);
            if (m.hasMatch()) out.push_back(m);
            return out;
        }
        QRegularExpressionMatchIterator it = re.globalMatch(text);
        while (it.hasNext())
            out.push_back(it.next());
        return out;
    }

    Variant execute(std::u16string_view text) {
        std::vector<std::shared_ptr<const MatchData>> matches;
        for (const QRegularExpressionMatch& m : run(toQt(text)))
            matches.push_back(std::make_shared<const MatchData>(matchData(m)));
        return Variant(
            static_cast<IDispatch*>(com::make<MatchCollection>(std::move(matches)).get()));
    }

    std::u16string replace(std::u16string_view source, const Variant& replacement);

    std::u16string pattern_;
    bool ignoreCase_ = false, global_ = false, multiline_ = false;
    std::optional<QRegularExpression> compiled_;
};

// The replacement text with $& $` $' $$ and $n / $nn read as the script language does.
std::u16string expand(std::u16string_view replacement, std::u16string_view source,
                      const QRegularExpressionMatch& m) {
    const int groups = m.regularExpression().captureCount();
    auto group = [&](int g) {
        return m.capturedStart(g) < 0 ? std::u16string() : fromQt(m.captured(g));
    };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    std::u16string out;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        char16_t c = replacement[i];
        if (c != u'$' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        char16_t n = replacement[i + 1];
        const auto start = std::size_t(m.capturedStart(0)), end = std::size_t(m.capturedEnd(0));
        if (n == u'$') {
            out += u'$';
        } else if (n == u'&') {
            out += group(0);
        } else if (n == u'`') {
            out += source.substr(0, start);
        } else if (n == u'\'') {
            out += source.substr(end);
        } else if (isDigit(n)) {
            int one = n - u'0';
            bool two = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
            int both = two ? one * 10 + (replacement[i + 2] - u'0') : 0;
            if (two && both >= 1 && both <= groups) {
                out += group(both);
                i += 2;
                continue;
            }
            if (one >= 1 && one <= groups) {
                out += group(one);
            } else {
                out += c;
                continue;
            }
        } else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

std::u16string RegExp::replace(std::u16string_view source, const Variant& replacement) {
    QString text = toQt(source);
    std::vector<QRegularExpressionMatch> matches = run(text);
    IDispatch* function = replacement.vt == VT_DISPATCH ? replacement.pdispVal : nullptr;
    std::u16string with;
    if (!function) {
        Variant asText = replacement.convertedTo(VT_BSTR);
        if (asText.vt != VT_BSTR) Raise(kTypeMismatch);
        with = std::u16string(asText.bstrView());
    }
    std::u16string out;
    std::size_t done = 0;
    for (const QRegularExpressionMatch& m : matches) {
        const auto start = std::size_t(m.capturedStart(0));
        out += source.substr(done, start - done);
        if (function) {
            // A function reference is called with the match, its groups, the position and
            // the whole text, and answers the replacement.
            std::vector<Variant> args{Variant(fromQt(m.captured(0)))};
            for (int g = 1; g <= m.regularExpression().captureCount(); ++g)
                args.push_back(m.capturedStart(g) < 0 ? Variant() : Variant(fromQt(m.captured(g))));
            args.emplace_back(std::int32_t(start));
            args.emplace_back(source);
            Variant result;
            EXCEPINFO info;
            HRESULT hr =
                com::InvokeById(function, DISPID_VALUE, DISPATCH_METHOD, args, &result, &info);
            if (hr == DISP_E_EXCEPTION) {
                com::DispatchError e(info.scode, com::BstrToUtf8(info.bstrDescription),
                                     com::BstrToUtf8(info.bstrSource));
                e.wCode = info.wCode;
                com::ClearExcepInfo(info);
                throw e;
            }
            if (FAILED(hr)) throw com::DispatchError(hr);
            out += result.convertedTo(VT_BSTR).bstrView();
        } else {
            out += expand(with, source, m);
        }
        done = std::size_t(m.capturedEnd(0));
    }
    out += source.substr(done);
    return out;
}

const com::DispatchTable<RegExp>& RegExp::dispatchTable() {
    static const com::DispatchTable<RegExp> table = [] {
        com::DispatchTable<RegExp> t;
        auto flag = [&](const char* name, DISPID id, bool RegExp::*member) {
            t.property(
                name, id, VT_BOOL,
                [member](RegExp& re, Args&, Variant& r) { r = Variant(re.*member); },
                [member](RegExp& re, Args& a) {
                    re.*member = a.value().boolVal != VARIANT_FALSE;
                    re.changed();
                });
        };
        t.property(
            "Pattern", 10001, VT_BSTR,
            [](RegExp& re, Args&, Variant& r) { r = Variant(re.pattern_); },
            [](RegExp& re, Args& a) {
                re.pattern_ = std::u16string(a.value().bstrView());
                re.changed();
            });
        flag("IgnoreCase", 10002, &RegExp::ignoreCase_);
        flag("Global", 10003, &RegExp::global_);
        flag("Multiline", 10004, &RegExp::multiline_);
        t.method("Execute", 10005, {{"sourceString", VT_BSTR}}, VT_DISPATCH,
                 [](RegExp& re, Args& a, Variant& r) { r = re.execute(a.text(0)); });
        t.method("Test", 10006, {{"sourceString", VT_BSTR}}, VT_BOOL,
                 [](RegExp& re, Args& a, Variant& r) {
                     r = Variant(re.compiled().match(toQt(a.text(0))).hasMatch());
                 });
        t.method("Replace", 10007, {{"sourceString", VT_BSTR}, {"replaceVar"}}, VT_BSTR,
                 [](RegExp& re, Args& a, Variant& r) { r = Variant(re.replace(a.text(0), a[1])); });
        return t;
    }();
    return table;
}

} // namespace

com::ComPtr<IDispatch> CreateRegExp() {
    return com::make<RegExp>();
}

} // namespace vbs
