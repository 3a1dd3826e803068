// The automation channel: the frame reader's refusals and splits, every carried value type
// there and back, the session's calls (get, put, method, errors with number and text, unknown
// handles, a disconnected object, enumeration), a client and the shell channel's server
// talking over a real socket, and a peer of another user refused before any call runs.
#include "platform/com/dispatch_object.h"
#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"
#include "platform/desktop/automation_client.h"
#include "platform/desktop/automation_session.h"
#include "platform/desktop/shell_channel.h"
#include "platform/fw/message_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace desktop;
using com::Args;
using com::Variant;

namespace {

QCoreApplication* App() {
    if (QCoreApplication::instance()) return QCoreApplication::instance();
    static int argc = 1;
    static char name[] = "test_platform_desktop";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

template <class F> bool WaitFor(F condition, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A small object model: a counter with a name, a child, a list to walk and an error member.
class Thing final : public com::DispatchObject<Thing> {
public:
    std::int32_t count = 0;
    std::string name = "thing";
    std::vector<std::string> log;
    std::atomic<int> waits = 0; // read by the tests' client threads
    Variant bytes;
    com::ComPtr<Thing> child;
    static const com::DispatchTable<Thing>& dispatchTable() {
        static const com::DispatchTable<Thing> table = [] {
            com::DispatchTable<Thing> t;
            t.property(
                "Name", DISPID_VALUE, VT_BSTR,
                [](Thing& x, Args&, Variant& r) { r = Variant::fromUtf8(x.name); },
                [](Thing& x, Args& a) { x.name = com::BstrToUtf8(a.value().bstrVal); });
            t.property("Count", 1, VT_I4,
                       [](Thing& x, Args&, Variant& r) { r = Variant(x.count); });
            t.method("Add", 2, {{"n", VT_I4}, com::Optional("times")}, VT_I4,
                     [](Thing& x, Args& a, Variant& r) {
                         x.count += a.i4(0) * (a.missing(1) ? 1 : a[1].convertedTo(VT_I4).lVal);
                         x.log.push_back("add");
                         r = Variant(x.count);
                     });
            t.property("Child", 3, VT_DISPATCH, [](Thing& x, Args&, Variant& r) {
                if (!x.child) x.child = com::make<Thing>();
                r = Variant(static_cast<IDispatch*>(x.child.get()));
            });
            t.method("Fail", 4, {}, VT_EMPTY, [](Thing&, Args&, Variant&) {
                throw com::DispatchError::withCode(65210, "Out of range");
            });
            t.method("Same", 5, {{"other", VT_DISPATCH}}, VT_BOOL,
                     [](Thing& x, Args& a, Variant& r) {
                         r = Variant(a.object(0) == static_cast<IDispatch*>(x.child.get()));
                     });
            // Runs the event loop for a while under the call, as a box or a Sleep does.
            t.method("Wait", 6, {{"ms", VT_I4}}, VT_EMPTY, [](Thing& x, Args& a, Variant&) {
                x.log.push_back("wait");
                ++x.waits;
                QEventLoop loop;
                QTimer::singleShot(a.i4(0), &loop, &QEventLoop::quit);
                loop.exec();
                x.log.push_back("waited");
            });
            // Shows a box of the given style and gives its answer.
            t.method("Ask", 7, {{"text", VT_BSTR}, {"style", VT_I4}}, VT_I4,
                     [](Thing&, Args& a, Variant& r) {
                         r = Variant(std::int32_t(AfxMessageBox(a.utf8(0), unsigned(a.i4(1)))));
                     });
            t.property(
                "Bytes", 8, VT_VARIANT, [](Thing& x, Args&, Variant& r) { r = x.bytes; },
                [](Thing& x, Args& a) { x.bytes = a.value(); });
            t.property("_NewEnum", DISPID_NEWENUM, VT_UNKNOWN, [](Thing&, Args&, Variant& r) {
                r = com::EnumeratorVariant(com::MakeEnumerator(
                    std::vector<Variant>{Variant(std::int32_t(1)), Variant::fromUtf8("two")}));
            });
            return t;
        }();
        return table;
    }
};

WireValue Wire(const Variant& v) {
    WireValue w;
    w.type = v.vt;
    w.value = v;
    return w;
}

AutomationMessage CallOf(std::uint32_t handle, std::string member, std::uint16_t flags,
                         std::vector<WireValue> args = {}) {
    AutomationMessage m;
    m.kind = AutomationKind::Call;
    m.handle = handle;
    m.member = std::move(member);
    m.flags = flags;
    m.args = std::move(args);
    return m;
}

std::string Header(std::uint8_t version, std::uint8_t kind, std::uint32_t size) {
    std::string out = "KVAR";
    out += char(version);
    out += char(kind);
    for (int shift = 0; shift < 32; shift += 8)
        out += char((size >> shift) & 0xFF);
    return out;
}

TEST(AutomationReader, EveryCarriedValueTravelsAndFramesSplitAnywhere) {
    AutomationMessage call =
        CallOf(7, "Cell", DISPATCH_PROPERTYPUT,
               {Wire(Variant()), Wire(Variant::null()), Wire(Variant(std::int16_t(-2))),
                Wire(Variant(std::int32_t(-70000))), Wire(Variant(static_cast<long long>(1) << 40)),
                Wire(Variant(1.5f)), Wire(Variant(-2.25)), Wire(Variant::currency(123456)),
                Wire(Variant::date(45000.5)), Wire(Variant::fromUtf8("Grüße")), Wire(Variant(true)),
                Wire(Variant::missing()), Wire(Variant(std::uint8_t(200)))});
    WireValue object;
    object.type = VT_DISPATCH;
    object.handle = 9;
    call.args.push_back(object);
    std::string frame;
    ASSERT_TRUE(EncodeAutomationMessage(call, frame));
    // Two frames in one read, then the same bytes a byte at a time.
    AutomationReader reader;
    ASSERT_EQ(reader.Feed(frame + frame), AutomationReader::State::Complete);
    for (int copy = 0; copy < 2; ++copy) {
        const AutomationMessage back = reader.Take();
        EXPECT_EQ(back.handle, 7u);
        EXPECT_EQ(back.member, "Cell");
        EXPECT_EQ(back.flags, DISPATCH_PROPERTYPUT);
        ASSERT_EQ(back.args.size(), call.args.size());
        for (std::size_t i = 0; i + 1 < call.args.size(); ++i) {
            EXPECT_EQ(back.args[i].type, call.args[i].type) << i;
            if (call.args[i].type == VT_ERROR)
                EXPECT_EQ(back.args[i].value.scode, call.args[i].value.scode) << i;
            else
                EXPECT_EQ(back.args[i].value.convertedTo(VT_BSTR).toUtf8(),
                          call.args[i].value.convertedTo(VT_BSTR).toUtf8())
                    << i;
        }
        EXPECT_EQ(back.args.back().handle, 9u);
    }
    EXPECT_EQ(reader.GetState(), AutomationReader::State::NeedMore);
    AutomationReader slow;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        ASSERT_EQ(slow.Feed(frame.substr(i, 1)), AutomationReader::State::NeedMore) << i;
    EXPECT_EQ(slow.Feed(frame.substr(frame.size() - 1)), AutomationReader::State::Complete);

    // What is not carried is refused when written.
    AutomationMessage bad = CallOf(1, "x", DISPATCH_METHOD);
    WireValue array;
    array.type = VT_ARRAY | VT_VARIANT;
    bad.args.push_back(array);
    std::string none, reason;
    EXPECT_FALSE(EncodeAutomationMessage(bad, none, &reason));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(EncodeAutomationMessage(CallOf(1, std::string("\xff"), 1), none));
}

Variant ByteArray(std::string_view bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, std::uint32_t(bytes.size()));
    com::SafeArrayData<char> data(array);
    if (!bytes.empty()) std::memcpy(data.data(), bytes.data(), bytes.size());
    return Variant(array, VT_UI1);
}

std::string BytesOf(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return "not a byte array";
    std::int32_t lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    com::SafeArrayData<char> data(v.parray);
    return hi < lo ? std::string() : std::string(data.data(), std::size_t(hi - lo + 1));
}

// A binary cell's bytes go both ways as a byte array: every byte value, none at all, and more
// than one read of the socket holds.
TEST(AutomationReader, ByteArraysTravelWithEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    const std::string cases[] = {"", std::string("\0\xff\x80", 3), all, std::string(70000, 'x')};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        AutomationMessage answer;
        answer.kind = AutomationKind::Result;
        answer.args.push_back(Wire(ByteArray(bytes)));
        std::string frame;
        ASSERT_TRUE(EncodeAutomationMessage(answer, frame));
        AutomationReader reader;
        ASSERT_EQ(reader.Feed(frame), AutomationReader::State::Complete);
        const AutomationMessage back = reader.Take();
        EXPECT_EQ(back.args.at(0).type, VT_ARRAY | VT_UI1);
        EXPECT_EQ(BytesOf(back.args[0].value), bytes);
    }
    // Either end puts a byte array on the wire as it is; other arrays stay refused.
    WireValue w;
    EXPECT_TRUE(ScalarToWire(ByteArray("ab"), w));
    EXPECT_EQ(BytesOf(w.value), "ab");
    SAFEARRAY* words = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_FALSE(ScalarToWire(Variant(words, VT_I4), w));
}

// An answer carries the Results lines of its call from version 2 on; one in version 1 is the
// frame such a client has always read.
TEST(AutomationReader, AnswersCarryTheirLinesFromVersionTwoOn) {
    for (const AutomationKind kind : {AutomationKind::Result, AutomationKind::Error}) {
        for (const std::uint8_t version : {std::uint8_t(1), std::uint8_t(2)}) {
            SCOPED_TRACE(std::to_string(int(kind)) + " in version " + std::to_string(version));
            AutomationMessage answer;
            answer.kind = kind;
            answer.version = version;
            if (kind == AutomationKind::Result) answer.args.push_back(Wire(Variant(1.5)));
            answer.description = "it failed";
            answer.lines = {"Updating 2 rows.", "Row 2 (id 3): changed"};
            std::string frame;
            ASSERT_TRUE(EncodeAutomationMessage(answer, frame));
            EXPECT_EQ(std::uint8_t(frame[4]), version);
            AutomationReader reader;
            ASSERT_EQ(reader.Feed(frame), AutomationReader::State::Complete);
            const AutomationMessage back = reader.Take();
            EXPECT_EQ(back.version, version);
            EXPECT_EQ(back.lines, version >= 2 ? answer.lines : std::vector<std::string>{});
        }
    }
    // A value too large for one message says so, not that it is no UTF-8.
    AutomationMessage big;
    big.kind = AutomationKind::Result;
    big.args.push_back(Wire(Variant::fromUtf8(std::string(kAutomationMaxPayload + 1, 'a'))));
    std::string none, reason;
    EXPECT_FALSE(EncodeAutomationMessage(big, none, &reason));
    EXPECT_EQ(reason, "a text of 17 MB is larger than the 16 MB one message carries");
}

// An error's text and the Results lines are the program's own messages: bytes in them that
// are no UTF-8 (a damaged file's value code) travel as the characters they stand for in
// Windows-1252, the valid UTF-8 around them as it is.
TEST(AutomationReader, AMessageWithBytesThatAreNoUtf8ArrivesWhole) {
    AutomationMessage answer;
    answer.kind = AutomationKind::Error;
    answer.version = 2;
    answer.description = "Invalid value code: \xCA\x01 in \xE2\x80\x9Cgrid\xE2\x80\x9D \xE2\x80";
    answer.lines = {"bad \xFF line", "plain"};
    std::string frame, reason;
    ASSERT_TRUE(EncodeAutomationMessage(answer, frame, &reason)) << reason;
    AutomationReader reader;
    ASSERT_EQ(reader.Feed(frame), AutomationReader::State::Complete);
    const AutomationMessage back = reader.Take();
    EXPECT_EQ(
        back.description,
        "Invalid value code: \xC3\x8A\x01 in \xE2\x80\x9Cgrid\xE2\x80\x9D \xC3\xA2\xE2\x82\xAC");
    EXPECT_EQ(back.lines, (std::vector<std::string>{"bad \xC3\xBF line", "plain"}));
}

TEST(AutomationReader, RefusesWhatItCannotTrust) {
    std::string good;
    ASSERT_TRUE(EncodeAutomationMessage(CallOf(1, "Name", DISPATCH_PROPERTYGET), good));
    const std::string body = good.substr(kAutomationHeaderSize);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"shell frame", "KVSR\x01\x01", "not an automation frame"},
        {"version", Header(3, 2, 0), "unknown format version"},
        {"kind", Header(1, 9, 0), "unknown message kind"},
        {"oversized", Header(1, 2, kAutomationMaxPayload + 1), "message too large"},
        {"trailing bytes", Header(1, 2, std::uint32_t(body.size() + 1)) + body + "x",
         "payload does not match its kind"},
        {"short payload", Header(1, 2, 3) + "abc", "bad call arguments"},
        {"bad text",
         Header(1, 2, 15) + std::string("\x01\0\0\0\x01\0\x03\0\0\0\xff\xfe\xfd\0\0", 15),
         "bad call arguments"},
        {"too many arguments",
         Header(1, 2, 14) + std::string("\x01\0\0\0\x01\0\0\0\0\0\x41\0\0\0", 14),
         "bad call arguments"},
        {"unknown value type",
         Header(1, 2, 16) + std::string("\x01\0\0\0\x01\0\0\0\0\0\x01\0\0\0\x0c\x40", 16),
         "bad argument value"},
        {"byte array longer than its frame",
         Header(1, 2, 22) +
             std::string("\x01\0\0\0\x01\0\0\0\0\0\x01\0\0\0\x11\x20\x05\0\0\0ab", 22),
         "bad argument value"},
    };
    for (const Case& c : cases) {
        AutomationReader reader;
        EXPECT_EQ(reader.Feed(c.bytes), AutomationReader::State::Refused) << c.name;
        EXPECT_EQ(reader.RefusalReason(), c.reason) << c.name;
        EXPECT_EQ(reader.Feed(good), AutomationReader::State::Refused) << c.name;
    }
}

TEST(AutomationSession, CallsResultsErrorsAndHandles) {
    com::ComPtr<Thing> root = com::make<Thing>();
    AutomationSession session(
        nullptr, {}, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr);
    AutomationMessage r = session.Serve(AutomationMessage{});
    ASSERT_EQ(r.kind, AutomationKind::Result);
    const std::uint32_t h = r.args.at(0).handle;
    ASSERT_NE(h, 0u);

    r = session.Serve(CallOf(h, "", DISPATCH_PROPERTYGET));
    EXPECT_EQ(r.args.at(0).value.toUtf8(), "thing");
    r = session.Serve(CallOf(h, "name", DISPATCH_PROPERTYPUT, {Wire(Variant::fromUtf8("new"))}));
    EXPECT_EQ(r.kind, AutomationKind::Result);
    EXPECT_EQ(root->name, "new");
    r = session.Serve(CallOf(h, "Add", DISPATCH_METHOD,
                             {Wire(Variant(std::int32_t(3))), Wire(Variant::missing())}));
    EXPECT_EQ(r.args.at(0).value.lVal, 3);
    r = session.Serve(CallOf(h, "Add", DISPATCH_METHOD,
                             {Wire(Variant(std::int32_t(2))), Wire(Variant(std::int32_t(4)))}));
    EXPECT_EQ(r.args.at(0).value.lVal, 11);

    // Objects come back as handles, the same object as the same handle, and go in as handles.
    r = session.Serve(CallOf(h, "Child", DISPATCH_PROPERTYGET));
    const std::uint32_t child = r.args.at(0).handle;
    EXPECT_NE(child, h);
    EXPECT_EQ(session.Serve(CallOf(h, "Child", DISPATCH_PROPERTYGET)).args.at(0).handle, child);
    WireValue asArg;
    asArg.type = VT_DISPATCH;
    asArg.handle = child;
    r = session.Serve(CallOf(h, "Same", DISPATCH_METHOD, {asArg}));
    EXPECT_EQ(r.args.at(0).value.boolVal, VARIANT_TRUE);

    // Errors: a program error number with its text, an unknown member, an unknown handle.
    r = session.Serve(CallOf(h, "Fail", DISPATCH_METHOD));
    EXPECT_EQ(r.kind, AutomationKind::Error);
    EXPECT_EQ(r.wCode, 65210);
    EXPECT_EQ(r.description, "Out of range");
    r = session.Serve(CallOf(h, "Nope", DISPATCH_METHOD));
    EXPECT_EQ(r.scode, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(session.Serve(CallOf(999, "Name", DISPATCH_PROPERTYGET)).scode, E_HANDLE);
    EXPECT_EQ(session.Serve(CallOf(h, "Name", 0x40)).scode, E_INVALIDARG);

    // Enumeration through an enumerator handle.
    r = session.Serve(CallOf(h, "_NewEnum", DISPATCH_PROPERTYGET));
    ASSERT_EQ(r.args.at(0).type, VT_UNKNOWN);
    AutomationMessage next;
    next.kind = AutomationKind::EnumNext;
    next.handle = r.args[0].handle;
    EXPECT_EQ(session.Serve(next).args.at(0).value.lVal, 1);
    EXPECT_EQ(session.Serve(next).args.at(0).value.toUtf8(), "two");
    EXPECT_EQ(session.Serve(next).scode, S_FALSE);

    // A disconnected object answers its own error; a handle handed out twice (Child was read
    // twice) lives until both of the client's objects for it are released.
    root->child->disconnect();
    EXPECT_EQ(session.Serve(CallOf(child, "Name", DISPATCH_PROPERTYGET)).scode, RPC_E_DISCONNECTED);
    AutomationMessage release;
    release.kind = AutomationKind::Release;
    release.handle = child;
    session.Serve(release);
    EXPECT_EQ(session.Serve(CallOf(child, "Name", DISPATCH_PROPERTYGET)).scode, RPC_E_DISCONNECTED);
    session.Serve(release);
    EXPECT_EQ(session.Serve(CallOf(child, "Name", DISPATCH_PROPERTYGET)).scode, E_HANDLE);
}

// A root request may name a class: the name travels (a plain root request stays an empty
// payload), an empty or broken name is refused, and the session creates through its class
// source, refusing every class when it has none and passing the source's failure on.
TEST(AutomationSession, ARootRequestNamingAClassCreatesThroughTheClassSource) {
    AutomationMessage plain;
    std::string frame;
    ASSERT_TRUE(EncodeAutomationMessage(plain, frame));
    EXPECT_EQ(frame, Header(kAutomationVersion, 1, 0));
    AutomationMessage named;
    named.member = "{00000000-0000-0000-0000-000000000001}";
    std::string namedFrame;
    ASSERT_TRUE(EncodeAutomationMessage(named, namedFrame));
    AutomationReader reader;
    ASSERT_EQ(reader.Feed(namedFrame), AutomationReader::State::Complete);
    EXPECT_EQ(reader.Take().member, named.member);
    const std::pair<const char*, std::string> refused[] = {
        {"empty name", Header(1, 1, 4) + std::string(4, '\0')},
        {"short name", Header(1, 1, 6) + std::string("\x05\0\0\0ab", 6)},
        {"bad text", Header(1, 1, 6) + std::string("\x02\0\0\0\xff\xfe", 6)}};
    for (const auto& [name, bytes] : refused) {
        AutomationReader r;
        EXPECT_EQ(r.Feed(bytes), AutomationReader::State::Refused) << name;
        EXPECT_EQ(r.RefusalReason(), "bad class name") << name;
    }

    com::ComPtr<Thing> root = com::make<Thing>();
    AutomationSession session(
        nullptr, {}, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr);
    AutomationMessage r = session.Serve(named);
    EXPECT_EQ(r.kind, AutomationKind::Error) << "no class source: no class";
    EXPECT_EQ(r.scode, REGDB_E_CLASSNOTREG);
    std::vector<std::string> asked;
    session.SetClassSource([&](const std::string& classId, HRESULT* hr) {
        asked.push_back(classId);
        if (classId != named.member) {
            *hr = REGDB_E_CLASSNOTREG;
            return com::ComPtr<IDispatch>();
        }
        return com::ComPtr<IDispatch>(com::make<Thing>().get());
    });
    r = session.Serve(named);
    ASSERT_EQ(r.kind, AutomationKind::Result);
    const std::uint32_t made = r.args.at(0).handle;
    ASSERT_NE(made, 0u);
    EXPECT_EQ(session.Serve(CallOf(made, "Name", DISPATCH_PROPERTYGET)).args.at(0).value.toUtf8(),
              "thing");
    AutomationMessage other;
    other.member = "{00000000-0000-0000-0000-000000000002}";
    r = session.Serve(other);
    EXPECT_EQ(r.scode, REGDB_E_CLASSNOTREG);
    EXPECT_NE(r.description.find(other.member), std::string::npos) << r.description;
    EXPECT_EQ(asked, (std::vector<std::string>{named.member, other.member}));
    // The plain root request still gives the root.
    r = session.Serve(plain);
    ASSERT_EQ(r.kind, AutomationKind::Result);
    EXPECT_NE(r.args.at(0).handle, made);
}

// No one sees what a call from outside shows: its boxes answer themselves with their default
// without the hook being asked, and a box that reports a failure makes the call fail with the
// box's text. Outside a call the hook (the user) is asked again.
TEST(AutomationSession, BoxesOfACallAnswerThemselvesAndAFailureIsTheCallsError) {
    com::ComPtr<Thing> root = com::make<Thing>();
    AutomationSession session(
        nullptr, {}, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr);
    const std::uint32_t h = session.Serve(AutomationMessage{}).args.at(0).handle;
    int asked = 0;
    fw::ScopedMessageBoxHook hook([&](const fw::MessageBoxRequest&) {
        ++asked;
        return IDCANCEL;
    });
    struct Case {
        const char* text;
        unsigned style;
        int answer; // 0: the call fails with the text
    };
    const Case cases[] = {
        {"Checksum audit fails.  Cannot open Package.", MB_ICONEXCLAMATION | MB_SYSTEMMODAL, 0},
        {"Failed to create empty document.", MB_OK, 0},
        {"Could not read the file.", MB_RETRYCANCEL | MB_ICONSTOP, 0},
        {"Registration successful.", MB_OK | MB_ICONINFORMATION, IDOK},
        {"Replace the file?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
        {"Save changes?", MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AutomationMessage r = session.Serve(
            CallOf(h, "Ask", DISPATCH_METHOD,
                   {Wire(Variant::fromUtf8(c.text)), Wire(Variant(std::int32_t(c.style)))}));
        if (c.answer == 0) {
            EXPECT_EQ(r.kind, AutomationKind::Error);
            EXPECT_EQ(r.description, c.text);
        } else {
            ASSERT_EQ(r.kind, AutomationKind::Result);
            EXPECT_EQ(r.args.at(0).value.lVal, c.answer);
        }
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(AfxMessageBox("Asked?", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(asked, 1);
}

TEST(AutomationSession, ByteArraysGoInAndComeBack) {
    com::ComPtr<Thing> root = com::make<Thing>();
    AutomationSession session(
        nullptr, {}, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr);
    const std::uint32_t h = session.Serve(AutomationMessage{}).args.at(0).handle;
    const std::string blob("\x89PNG\0\r\n", 7);
    EXPECT_EQ(session.Serve(CallOf(h, "Bytes", DISPATCH_PROPERTYPUT, {Wire(ByteArray(blob))})).kind,
              AutomationKind::Result);
    const AutomationMessage r = session.Serve(CallOf(h, "Bytes", DISPATCH_PROPERTYGET));
    ASSERT_EQ(r.kind, AutomationKind::Result) << r.description;
    EXPECT_EQ(BytesOf(r.args.at(0).value), blob);
}

std::string PrivateSocket(const QTemporaryDir& dir) {
    const std::string folder = dir.path().toStdString() + "/kelvo";
    EXPECT_TRUE(PrepareShellChannelFolder(folder));
    return folder + "/shell";
}

TEST(AutomationChannel, AClientDrivesTheServersObjectsOverTheSocket) {
    App();
    QTemporaryDir dir;
    const std::string path = PrivateSocket(dir);
    com::ComPtr<Thing> root = com::make<Thing>();
    std::vector<ShellRequest> shellRequests;
    ShellChannelServer server([&](const ShellRequest& r) { shellRequests.push_back(r); });
    server.SetAutomationHandler([&](QLocalSocket* socket, const std::string& head) {
        new AutomationSession(
            socket, head, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr, &server);
    });
    ASSERT_TRUE(server.Listen(path));

    bool done = false;
    std::string failure;
    std::thread client([&] {
        auto c = std::make_shared<AutomationConnection>();
        std::string reason;
        if (!c->Connect(path, &reason)) {
            failure = reason;
        } else if (com::ComPtr<IDispatch> app = RemoteApplication(c, &reason); !app) {
            failure = reason;
        } else {
            Variant result;
            const Variant five(std::int32_t(5));
            if (com::InvokeByName(app.get(), u"Add", DISPATCH_METHOD, {&five, 1}, &result) !=
                    S_OK ||
                result.lVal != 5)
                failure = "Add failed";
            EXCEPINFO excep{};
            if (com::InvokeByName(app.get(), u"Fail", DISPATCH_METHOD, {}, nullptr, &excep) !=
                    DISP_E_EXCEPTION ||
                excep.wCode != 65210)
                failure = "Fail did not raise 65210";
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrSource);
        }
        done = true;
    });
    WaitFor([&] { return done; }, 10000);
    client.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(root->count, 5);
    // The same socket still serves the shell's requests.
    HandOverResult handed = HandOverResult::NoInstance;
    done = false;
    std::thread shell([&] {
        handed = SendShellRequest(path, {ShellVerb::Open, "/tmp/a.qvg"}, 3000);
        done = true;
    });
    WaitFor([&] { return done && !shellRequests.empty(); });
    shell.join();
    EXPECT_EQ(handed, HandOverResult::Delivered);
    EXPECT_EQ(shellRequests.size(), 1u);
}

// A connection that sends raw bytes and goes away when told, as a client that is killed does.
// Serves `root` to every automation client of the server, logging nothing and answering boxes
// by their defaults.
void ServeQuietly(ShellChannelServer& server, const com::ComPtr<Thing>& root) {
    server.SetLogger([](const std::string&) {});
    server.SetAutomationHandler([&server, root](QLocalSocket* socket, const std::string& head) {
        new AutomationSession(
            socket, head, [root] { return com::ComPtr<IDispatch>(root.get()); }, [](auto&) {},
            &server);
    });
}

class RawClient {
public:
    explicit RawClient(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Kill();
    }
    ~RawClient() { Kill(); }
    bool Send(const std::string& bytes) {
        return m_fd >= 0 &&
               ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    void Kill() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Every byte the other side sent until it closed or was quiet for the time given.
    std::string Received(int quietMs) {
        std::string got;
        char buffer[4096];
        pollfd p{m_fd, POLLIN, 0};
        while (m_fd >= 0 && ::poll(&p, 1, quietMs) > 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, std::size_t(n));
        }
        return got;
    }

private:
    int m_fd = -1;
};

std::string Frames(const std::vector<AutomationMessage>& messages) {
    std::string out;
    for (const AutomationMessage& m : messages)
        EncodeAutomationMessage(m, out);
    return out;
}

// A call runs the event loop under it (as a box does); meanwhile its client is killed, another
// client calls and a third sends garbage. The session of the running call outlives its killed
// client until the call returns, the other client's call runs after it, not inside it, and
// every session is gone in the end.
TEST(AutomationChannel, ACallUnderANestedLoopKeepsItsSessionAndOthersWaitTheirTurn) {
    App();
    QTemporaryDir dir;
    const std::string path = PrivateSocket(dir);
    com::ComPtr<Thing> root = com::make<Thing>();
    ShellChannelServer server([](const ShellRequest&) {});
    ServeQuietly(server, root);
    ASSERT_TRUE(server.Listen(path));
    const std::size_t before = AutomationSession::LiveSessions();

    RawClient killed(path);
    // The root is the connection's first handle.
    ASSERT_TRUE(
        killed.Send(Frames({AutomationMessage{}, CallOf(1, "Wait", DISPATCH_METHOD,
                                                        {Wire(Variant(std::int32_t(400)))})})));
    // The others act while the call waits.
    auto whileWaiting = [&] {
        while (root->waits == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::atomic<bool> done = false;
    std::string failure;
    std::thread other([&] {
        whileWaiting();
        killed.Kill();
        RawClient garbage(path);
        garbage.Send(std::string("KVAR\x01\x02\xff\xff\xff\xff", 10) + std::string(64, '\x7f'));
        auto c = std::make_shared<AutomationConnection>();
        std::string reason;
        com::ComPtr<IDispatch> app;
        if (!c->Connect(path, &reason) || !(app = RemoteApplication(c, &reason))) {
            failure = reason;
        } else {
            Variant result;
            const Variant two(std::int32_t(2));
            if (com::InvokeByName(app.get(), u"Add", DISPATCH_METHOD, {&two, 1}, &result) != S_OK)
                failure = "Add failed";
        }
        app = nullptr;
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 10000));
    other.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(root->log, (std::vector<std::string>{"wait", "waited", "add"}));
    EXPECT_EQ(root->count, 2);
    EXPECT_TRUE(WaitFor([&] { return AutomationSession::LiveSessions() == before; }));
    EXPECT_FALSE(AutomationSession::CallRunning());
}

// Connections that each send most of a large frame and no more hold no more than the cap over
// all of them: the connection whose bytes would pass it is told why and closed, the others keep
// their bytes, and what they held is given back when they go.
TEST(AutomationChannel, UnfinishedFramesOfAllConnectionsStayUnderTheCap) {
    App();
    QTemporaryDir dir;
    const std::string path = PrivateSocket(dir);
    com::ComPtr<Thing> root = com::make<Thing>();
    ShellChannelServer server([](const ShellRequest&) {});
    ServeQuietly(server, root);
    ASSERT_TRUE(server.Listen(path));
    const std::size_t before = AutomationSession::LiveSessions();

    constexpr int kClients = 5;
    const std::size_t part = kAutomationMostUnfinished / 4 - (1u << 20); // of a full frame
    const std::string frameStart =
        Header(2, std::uint8_t(AutomationKind::Call), kAutomationMaxPayload) +
        std::string(part, '\0');
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<std::thread> senders;
    std::atomic<int> sent = 0;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(path));
        senders.emplace_back([&, c = clients.back().get()] {
            c->Send(frameStart);
            ++sent;
        });
    }
    EXPECT_TRUE(WaitFor([&] { return sent == kClients; }, 20000));
    for (std::thread& t : senders)
        t.join();
    // Sent is not yet read: the sockets may still hold bytes the program takes in a while.
    EXPECT_TRUE(WaitFor([&] { return AutomationSession::UnfinishedBytes() >= 4 * part; }));
    EXPECT_LE(AutomationSession::UnfinishedBytes(), kAutomationMostUnfinished);

    int refused = 0;
    for (auto& c : clients) {
        // The refusal was sent before its connection closed; the others hear nothing.
        const std::string answer = c->Received(200);
        if (answer.empty()) continue;
        AutomationReader reader;
        ++refused;
        ASSERT_EQ(reader.Feed(answer), AutomationReader::State::Complete);
        const AutomationMessage m = reader.Take();
        EXPECT_EQ(m.kind, AutomationKind::Error);
        EXPECT_EQ(m.version, 2);
        EXPECT_EQ(m.description, "the request was refused: Kelvo holds 64 MB of requests still "
                                 "arriving on its connections; send it again later");
    }
    EXPECT_EQ(refused, 1);

    // A client whose call would pass the cap gets the reason as the call's error.
    std::string said;
    std::atomic<bool> called = false;
    std::thread caller([&] {
        auto c = std::make_shared<AutomationConnection>();
        std::string reason;
        if (com::ComPtr<IDispatch> app;
            c->Connect(path, &reason) && (app = RemoteApplication(c, &reason))) {
            const Variant big = Variant::fromUtf8(std::string(8u << 20, 'b'));
            EXCEPINFO excep{};
            com::InvokeByName(app.get(), u"Name", DISPATCH_PROPERTYPUT, {&big, 1}, nullptr, &excep);
            said = excep.bstrDescription ? com::BstrToUtf8(excep.bstrDescription) : "";
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrSource);
        } else {
            said = reason;
        }
        called = true;
    });
    EXPECT_TRUE(WaitFor([&] { return called.load(); }, 20000));
    caller.join();
    EXPECT_NE(said.find("Kelvo holds 64 MB of requests still arriving"), std::string::npos) << said;
    EXPECT_EQ(root->name, "thing");

    clients.clear();
    EXPECT_TRUE(WaitFor([&] { return AutomationSession::LiveSessions() == before; }));
    EXPECT_EQ(AutomationSession::UnfinishedBytes(), 0u);
}

// A client pipelines 20,000 calls and never reads an answer, while another client calls and
// times each call: the other's calls stay well under a second, and the client that does not
// read is cut off once its unread answers pass the bound (large answers), or keeps its
// connection while they stay under it (small ones).
TEST(AutomationChannel, AClientThatNeverReadsStallsNoOtherClient) {
    App();
    QTemporaryDir dir;
    const std::string path = PrivateSocket(dir);
    com::ComPtr<Thing> root = com::make<Thing>();
    root->name = std::string(1000, 'n');
    ShellChannelServer server([](const ShellRequest&) {});
    ServeQuietly(server, root);
    ASSERT_TRUE(server.Listen(path));
    const std::size_t before = AutomationSession::LiveSessions();
    struct Case {
        const char* member;
        bool cutOff;
    };
    for (const Case& c : {Case{"Count", false}, Case{"Name", true}}) {
        SCOPED_TRACE(c.member);
        RawClient flooder(path);
        std::string calls;
        for (int i = 0; i < 100; ++i)
            EncodeAutomationMessage(CallOf(1, c.member, DISPATCH_PROPERTYGET), calls);
        std::atomic<bool> flooding = true;
        std::atomic<bool> refused = false;
        std::thread flood([&] {
            refused = !flooder.Send(Frames({AutomationMessage{}}));
            for (int i = 0; i < 200 && !refused; ++i)
                refused = !flooder.Send(calls);
            flooding = false;
        });
        double slowest = 0;
        int timed = 0;
        std::string failure;
        std::atomic<bool> done = false;
        std::thread other([&] {
            auto connection = std::make_shared<AutomationConnection>();
            std::string reason;
            com::ComPtr<IDispatch> app;
            if (!connection->Connect(path, &reason) ||
                !(app = RemoteApplication(connection, &reason)))
                failure = reason;
            while (app && (flooding || timed < 5)) {
                Variant result;
                const auto start = std::chrono::steady_clock::now();
                if (com::InvokeByName(app.get(), u"Count", DISPATCH_PROPERTYGET, {}, &result) !=
                    S_OK)
                    failure = "Count failed";
                slowest = std::max(
                    slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                 .count());
                ++timed;
            }
            app = nullptr;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done.load(); }, 60000));
        other.join();
        flood.join();
        EXPECT_EQ(failure, "");
        EXPECT_GE(timed, 5);
        EXPECT_LT(slowest, 0.5);
        // The other client has gone; the flooder's session stays only while it is not cut off.
        EXPECT_TRUE(WaitFor(
            [&] { return AutomationSession::LiveSessions() == before + (c.cutOff ? 0 : 1); }));
        EXPECT_EQ(AutomationSession::LiveSessions(), before + (c.cutOff ? 0 : 1));
        flooder.Kill();
        EXPECT_TRUE(WaitFor([&] { return AutomationSession::LiveSessions() == before; }));
    }
}

TEST(AutomationChannel, AClientOfAnotherUserIsRefusedBeforeAnyCall) {
    App();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a client as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/python3", X_OK))
        GTEST_SKIP() << "no user nobody, setpriv or python3 on this machine";
    QTemporaryDir dir(QStringLiteral("/tmp/kelvo-automation-peer-XXXXXX"));
    // The folder is opened on purpose: only the peer check stands between them and the server.
    const std::string folder = dir.path().toStdString() + "/open";
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    ::chmod(dir.path().toUtf8().constData(), 0755);
    const std::string path = folder + "/shell";
    com::ComPtr<Thing> root = com::make<Thing>();
    int sessions = 0;
    std::vector<std::string> log;
    ShellChannelServer server([](const ShellRequest&) {});
    server.SetLogger([&](const std::string& line) { log.push_back(line); });
    server.SetAutomationHandler([&](QLocalSocket* socket, const std::string& head) {
        ++sessions;
        new AutomationSession(
            socket, head, [&] { return com::ComPtr<IDispatch>(root.get()); }, nullptr, &server);
    });
    ASSERT_TRUE(server.Listen(path, false));
    ::chmod(path.c_str(), 0777);

    // The other user's client asks for the root object and then calls Add.
    std::string frames;
    EncodeAutomationMessage(AutomationMessage{}, frames);
    EncodeAutomationMessage(CallOf(1, "Add", DISPATCH_METHOD, {Wire(Variant(std::int32_t(1)))}),
                            frames);
    QString hex = QString::fromLatin1(QByteArray(frames.data(), qsizetype(frames.size())).toHex());
    const QString program = "import socket,sys\n"
                            "s=socket.socket(socket.AF_UNIX)\n"
                            "s.connect(sys.argv[1])\n"
                            "s.sendall(bytes.fromhex(sys.argv[2]))\n"
                            "s.settimeout(3)\n"
                            "try:\n d=s.recv(100)\nexcept Exception:\n d=b''\n"
                            "sys.exit(5 if d else 0)\n";
    QProcess client;
    client.start("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                  program, QString::fromStdString(path), hex});
    ASSERT_TRUE(WaitFor([&] { return client.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    WaitFor([&] { return !log.empty(); }, 5000);
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(root->count, 0);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("from user 65534"), std::string::npos) << log[0];
}

} // namespace
