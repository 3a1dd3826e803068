// Message boxes over QMessageBox, with the hook that answers them in tests and the
// application's handler in front of them.
#include "platform/fw/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace fw {
namespace {

MessageBoxHook& hookSlot() {
    static MessageBoxHook hook;
    return hook;
}

MessageBoxHandler& handlerSlot() {
    static MessageBoxHandler handler;
    return handler;
}

int& unattendedDepth() {
    static int depth = 0;
    return depth;
}

std::vector<FailureCollector*>& collectors() {
    static std::vector<FailureCollector*> open;
    return open;
}

bool canAnswer(unsigned type, int answer) {
    const auto buttons = MessageBoxButtons(type);
    return std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
}

QMessageBox::StandardButton qtButton(int answer) {
    switch (answer) {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

QMessageBox::Icon qtIcon(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QString captionOf(const MessageBoxRequest& request) {
    if (!request.caption.empty()) return QString::fromStdString(request.caption);
    QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Kelvo") : name;
}

// A box grows with its text, and one taller than the screen hides its buttons: a long text
// shows its beginning, and the whole of it is behind Show Details, where it scrolls.
constexpr qsizetype kShownLines = 20;
constexpr qsizetype kShownCharacters = 2000;

QString shownPart(const QString& text) {
    QString shown = text.section(u'\n', 0, int(kShownLines) - 1);
    if (shown.size() > kShownCharacters) shown.truncate(kShownCharacters);
    return shown.size() < text.size() ? shown + QStringLiteral("\n...") : text;
}

int showQtBox(const MessageBoxRequest& request) {
    const QString text = QString::fromStdString(request.text);
    const QString shown = shownPart(text);
    QMessageBox box(qtIcon(request.type), captionOf(request), shown);
    // The text carries file names, provider errors and script lines: a "<b" in one of them is
    // text to show, never markup.
    box.setTextFormat(Qt::PlainText);
    if (shown != text) box.setDetailedText(text);
    const auto answers = MessageBoxButtons(request.type);
    QMessageBox::StandardButtons buttons;
    for (int answer : answers)
        buttons |= qtButton(answer);
    box.setStandardButtons(buttons);
    box.setDefaultButton(qtButton(MessageBoxDefaultAnswer(request.type)));
    box.setEscapeButton(qtButton(MessageBoxEscapeAnswer(request.type)));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int answer : answers)
        if (clicked != nullptr && clicked == box.button(qtButton(answer))) return answer;
    return MessageBoxEscapeAnswer(request.type);
}

} // namespace

std::vector<int> MessageBoxButtons(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultAnswer(unsigned type) {
    const auto buttons = MessageBoxButtons(type);
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBoxUnansweredAnswer(unsigned type) {
    const auto buttons = MessageBoxButtons(type);
    const size_t keep = (type & MB_KEEPMASK) >> 16;
    return keep > 0 && keep <= buttons.size() ? buttons[keep - 1] : MessageBoxDefaultAnswer(type);
}

int MessageBoxEscapeAnswer(unsigned type) {
    if (canAnswer(type, IDCANCEL)) return IDCANCEL;
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    return std::exchange(hookSlot(), std::move(hook));
}

ScopedMessageBoxHook::ScopedMessageBoxHook(MessageBoxHook hook)
    : m_previous(SetMessageBoxHook(std::move(hook))) {}

ScopedMessageBoxHook::~ScopedMessageBoxHook() {
    SetMessageBoxHook(std::move(m_previous));
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

UnattendedScope::UnattendedScope() {
    ++unattendedDepth();
}

UnattendedScope::~UnattendedScope() {
    --unattendedDepth();
}

bool IsUnattended() {
    return unattendedDepth() > 0;
}

FailureCollector::FailureCollector() {
    collectors().push_back(this);
}

FailureCollector::~FailureCollector() {
    auto& open = collectors();
    open.erase(std::find(open.begin(), open.end(), this));
}

namespace {

int gDetailScopes = 0;

} // namespace

FailureDetailScope::FailureDetailScope() {
    ++gDetailScopes;
}

FailureDetailScope::~FailureDetailScope() {
    --gDetailScopes;
}

void NoteFailure(std::string_view text) {
    for (FailureCollector* c : collectors()) {
        std::string& first = gDetailScopes > 0 ? c->m_firstDetail : c->m_first;
        if (first.empty()) first = std::string(text);
    }
}

void NoteUnanswered(std::string_view text) {
    NoteFailure(text);
    for (FailureCollector* c : collectors())
        c->m_unanswered = true;
}

namespace {

std::vector<ResultsLineCollector*>& lineCollectors() {
    static std::vector<ResultsLineCollector*> open;
    return open;
}

} // namespace

ResultsLineCollector::ResultsLineCollector() {
    lineCollectors().push_back(this);
}

ResultsLineCollector::~ResultsLineCollector() {
    auto& open = lineCollectors();
    open.erase(std::find(open.begin(), open.end(), this));
}

void NoteResultsLine(std::string_view text) {
    for (ResultsLineCollector* c : lineCollectors())
        c->m_lines.emplace_back(text);
}

bool IsFailureBox(unsigned type) {
    const unsigned icon = type & MB_ICONMASK;
    if (icon == MB_ICONQUESTION || icon == MB_ICONINFORMATION) return false;
    const unsigned buttons = type & MB_TYPEMASK;
    return buttons != MB_YESNO && buttons != MB_YESNOCANCEL;
}

int ShowMessageBox(const MessageBoxRequest& request) {
    if (IsUnattended()) {
        // No one would see the box: it answers by itself, keeping what the user has, and a
        // failure it reports goes back to whoever started the work.
        if (IsFailureBox(request.type)) NoteUnanswered(request.text);
        return MessageBoxUnansweredAnswer(request.type);
    }
    if (MessageBoxHook hook = hookSlot()) {
        const int answer = hook(request);
        return canAnswer(request.type, answer) ? answer : MessageBoxEscapeAnswer(request.type);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets to show a box with (a tool or a test without an application object).
        std::fprintf(stderr, "%s: %s\n", captionOf(request).toUtf8().constData(),
                     request.text.c_str());
        return MessageBoxUnansweredAnswer(request.type);
    }
    return showQtBox(request);
}

} // namespace fw

int AfxMessageBox(std::string_view text, unsigned type, unsigned helpId) {
    fw::MessageBoxRequest request{std::string(text), {}, type, helpId};
    // Noted before the application's rules answer it: a box they swallow reported it all the same.
    if (fw::IsFailureBox(type)) fw::NoteFailure(request.text);
    if (fw::MessageBoxHandler handler = fw::handlerSlot()) return handler(request);
    return fw::ShowMessageBox(request);
}
