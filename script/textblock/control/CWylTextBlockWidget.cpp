// The Qt window of the text-block control: painting, caret, scroll bars, keys, mouse, focus
// and clipboard.
#include "script/textblock/control/CWylTextBlockWidget.h"

#include "platform/fw/esc_poll.h"
#include "script/textblock/CWylTextAttributes.h"
#include "script/textblock/control/qt_text_device.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>

namespace {

// Connects Qt's widget events to a text-block control that holds the text and the editing rules.
// Key, mouse, focus, resize and scroll events are translated to the control's own codes and
// coordinates and passed to its On... methods. The control answers through the host methods here,
// which place the caret, set the scroll bars, request repaints and reach the clipboard. Painting
// runs the control into an off-screen image and lays the blinking caret over the result. The flag
// settingBars_ is set while the control's own scroll bar changes are applied, so that they are not
// sent straight back to it as user scrolling.
COLORREF toColorRef(const QColor& c) {
    return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

// The virtual key of a Qt key, 0 for keys the control does not know.
unsigned virtualKey(int key) {
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        // A letter's virtual key is its upper-case ASCII code: Key_C gives 'A' + 2 = 'C', 67.
        // Return, Enter and Tab end at 0, which is why keyPressEvent handles them separately.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
        return 0;
    }
}

// The edit keys the control turns into commands: they beat the window's shortcuts.
bool isEditShortcut(const QKeyEvent* e) {
    // Masking drops other bits such as the keypad modifier, which would make the equality tests
    // below fail for Ctrl with the keypad's Enter. The tests are exact, so Ctrl+Shift+Z is not an
    // edit shortcut here.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int key = e->key();
    if (mods == Qt::ControlModifier)
        return key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_Z ||
               key == Qt::Key_Y || key == Qt::Key_Insert || key == Qt::Key_Return ||
               key == Qt::Key_Enter;
    if (mods == Qt::ShiftModifier) return key == Qt::Key_Delete || key == Qt::Key_Insert;
    if (mods == Qt::AltModifier) return key == Qt::Key_Backspace;
    return false;
}

POINT toPoint(const QPointF& p) {
    // The conversion cuts the fraction off: 12.8 becomes 12.
    return {int(p.x()), int(p.y())};
}

} // namespace

void CWylTextBlockWidget::InstallQtMetrics() {
    // The initialiser of a function-local static runs once per process, so constructing further
    // widgets does not install the metrics again.
    static const bool installed = [] {
        CWylFormatRegistry::InstallMetrics(std::make_shared<QtTextMetrics>());
        return true;
    }();
    (void)installed;
}

CWylTextBlockWidget::CWylTextBlockWidget(QWidget* parent,
                                         std::unique_ptr<CWylTextBlockCtrlBase> control,
                                         int resourceId)
    : QAbstractScrollArea(parent) {
    // Must come before the next line, so that a control created here already measures with Qt.
    InstallQtMetrics();
    control_ = control ? std::move(control) : std::make_unique<CWylRichEditCtrl>();
    // A control made before Qt measured has its default format measured again.
    control_->SetDefaultCharFormat(control_->Model().InsertionFormat().cf);
    clock_.start();
    // Tab gives the focus; a click gives it through the control (a left click always, a right
    // click as the control's rule says), not before the control sees the click.
    setFocusPolicy(Qt::TabFocus);
    // Without this attribute Qt does not send inputMethodEvent to the widget.
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent covers the whole viewport with its image, so Qt need not clear the background
    // first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time is a full on-and-off cycle and each timeout toggles the caret once, hence
    // half: 1000 ms gives a 500 ms interval.
    blink_.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&blink_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        viewport()->update();
    });
    // Attached last, so that a host call made during attachment finds the viewport, timer and
    // scroll bar policies set up.
    control_->AttachHost(this, resourceId);
}

CWylTextBlockWidget::~CWylTextBlockWidget() {
    // Detached while the widget's members still exist, so the control does not keep a pointer to a
    // host that is being destroyed.
    control_->AttachHost(nullptr);
}

int CWylTextBlockWidget::ClientWidth() const {
    return viewport()->width();
}
int CWylTextBlockWidget::ClientHeight() const {
    return viewport()->height();
}
void CWylTextBlockWidget::Invalidate() {
    viewport()->update();
}

void CWylTextBlockWidget::ShowCaret(int height, POINT at) {
    caretHeight_ = height;
    caretAt_ = at;
    // Showing the caret also restarts the blink: starting a running timer begins a new interval,
    // so a caret that has just moved stays visible for a full interval.
    blinkOn_ = true;
    if (blink_.interval() > 0) blink_.start();
    viewport()->update();
}

void CWylTextBlockWidget::HideCaret() {
    // Height 0 is the hidden state that paintEvent tests for.
    caretHeight_ = 0;
    blink_.stop();
    viewport()->update();
}

void CWylTextBlockWidget::SetScrollBar(bool vertical, const ScrollBarState& state) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Changing the range, value or policy can call scrollContentsBy or resizeEvent before this
    // method returns; both check this flag.
    settingBars_ = true;
    // The state's max is the last document position, while Qt's maximum is the last scroll
    // position. With min 0, max 499 and page 100 the bar ends at 400, showing 400 to 499. A page
    // larger than the content clamps the range to min.
    bar->setRange(state.min, std::max(state.min, state.max - state.page + 1));
    bar->setPageStep(std::max(1, state.page));
    bar->setSingleStep(10);
    bar->setValue(state.pos);
    const Qt::ScrollBarPolicy policy =
        state.Shown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // The policy is set only when it differs, because setting it lays the scroll area out again.
    if (vertical && verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    else if (!vertical && horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
    settingBars_ = false;
}

int CWylTextBlockWidget::ScrollBarThickness(bool) const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

int CWylTextBlockWidget::DoubleClickTime() const {
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

int CWylTextBlockWidget::DoubleClickWidth() const {
    return std::max(2, QGuiApplication::styleHints()->mouseDoubleClickDistance());
}

bool CWylTextBlockWidget::KeyPending() const {
    // Keys come only to the window with the focus; without it nothing is polled.
    if (!isVisible() || !hasFocus()) return false;
    EscPoll* poll = EscPoll::instance();
    return poll && poll->keyPending(const_cast<CWylTextBlockWidget*>(this));
}

void CWylTextBlockWidget::ShowContextMenu(int resourceId, POINT at) {
    // The point arrives in viewport coordinates and the callback gets it in the widget's. Without
    // a callback nothing is shown.
    if (contextMenu_) contextMenu_(resourceId, viewport()->mapTo(this, QPoint(at.x, at.y)));
}

bool CWylTextBlockWidget::PutClipboard(const std::string& text,
                                       const std::vector<std::uint8_t>* block) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    // The attributes travel beside the plain text under their own format, so other programs can
    // still paste the text. A null block puts text only.
    if (block)
        data->setData(
            kTextBlockAttributesMime,
            QByteArray(reinterpret_cast<const char*>(block->data()), qsizetype(block->size())));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    clipboard->setMimeData(data);
    return true;
}

bool CWylTextBlockWidget::ClipboardHasText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText();
}

bool CWylTextBlockWidget::TakeClipboard(std::optional<std::string>& text,
                                        std::optional<std::vector<std::uint8_t>>& block) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return false;
    // Each output is filled only if its format is present and otherwise left as it was. The result
    // is true even if neither was found, so callers must test the two optionals.
    if (data->hasFormat(kTextBlockAttributesMime)) {
        const QByteArray bytes = data->data(kTextBlockAttributesMime);
        block.emplace(bytes.begin(), bytes.end());
    }
    if (data->hasText()) text = data->text().toStdString();
    return true;
}

unsigned CWylTextBlockWidget::AcceleratorFor(const QKeyEvent* e) const {
    const QKeySequence pressed(e->keyCombination());
    // The first exact match in list order wins. Command 0 cannot be bound, as 0 reports no match.
    for (const auto& [keys, command] : accelerators_)
        if (keys.matches(pressed) == QKeySequence::ExactMatch) return command;
    return 0;
}

bool CWylTextBlockWidget::event(QEvent* e) {
    // Qt asks with this event before it triggers a shortcut. Accepting it makes the key arrive as
    // an ordinary key press instead.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (AcceleratorFor(key) != 0) {
            e->accept();
            return true;
        }
        // Ctrl and Alt are excluded because such combinations can carry text too; Shift is
        // allowed, so capitals count as typing.
        const bool typing =
            !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (isEditShortcut(key) || typing) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void CWylTextBlockWidget::paintEvent(QPaintEvent*) {
    const QSize size = viewport()->size();
    if (size.isEmpty()) return;
    QImage buffer(size, QImage::Format_RGB32);
    buffer.fill(palette().color(QPalette::Base));
    {
        // The inner scope ends the painter on the image before the image is drawn to the screen.
        QPainter painter(&buffer);
        QtTextPainter device(painter, toColorRef(palette().color(QPalette::Text)));
        control_->Paint(device, RECT{0, 0, size.width(), size.height()});
    }
    QPainter screen(viewport());
    screen.drawImage(0, 0, buffer);
    // The caret is drawn on the screen, not into the image, at the viewport position last given to
    // ShowCaret. It disappears without focus even if HideCaret was not called.
    if (caretHeight_ > 0 && blinkOn_ && hasFocus())
        screen.fillRect(caretAt_.x, caretAt_.y, 1, caretHeight_, palette().color(QPalette::Text));
}

void CWylTextBlockWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    if (settingBars_) {
        // A bar appeared or went while the control set it: tell the control afterwards.
        QTimer::singleShot(0, this, [this] { control_->OnSize(viewport()->width()); });
        return;
    }
    control_->OnSize(viewport()->width());
}

void CWylTextBlockWidget::keyPressEvent(QKeyEvent* e) {
    // Accelerators come first, so a bound key never reaches OnKeyDown or the text.
    if (const unsigned command = AcceleratorFor(e); command != 0) {
        control_->SendCommand(command);
        return;
    }
    const auto mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    // A key that OnKeyDown does not use goes on to the steps below, so a plain letter can still be
    // typed from the event's text.
    if (const unsigned vk = virtualKey(e->key());
        vk != 0 && control_->OnKeyDown(vk, ctrl, shift, alt))
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Ctrl+Enter types a line feed, which the editors give its own meaning (run a history
        // line, end a procedure header); Enter with any other modifier is a plain Enter.
        control_->OnChar(ctrl ? U'\n' : U'\r');
        return;
    }
    if (e->key() == Qt::Key_Tab) {
        control_->OnChar(U'\t');
        return;
    }
    const QString text = e->text();
    if (text.isEmpty() || ctrl || alt) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Converting to UCS-4 joins surrogate pairs, so a character outside the basic plane gives one
    // OnChar call, not two.
    for (char32_t c : text.toUcs4())
        control_->OnChar(c);
}

// Text composed by an input method arrives whole, as if typed.
void CWylTextBlockWidget::inputMethodEvent(QInputMethodEvent* e) {
    // Only committed text is used. While composition is still going on the string is empty and the
    // loop does nothing.
    for (char32_t c : e->commitString().toUcs4())
        control_->OnChar(c);
    e->accept();
}

QVariant CWylTextBlockWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle)
        return QRect(caretAt_.x, caretAt_.y, 1, std::max(1, caretHeight_));
    return QAbstractScrollArea::inputMethodQuery(query);
}

void CWylTextBlockWidget::mousePressEvent(QMouseEvent* e) {
    const POINT at = toPoint(e->position());
    if (e->button() == Qt::LeftButton)
        control_->OnLButtonDown(at, e->modifiers() & Qt::ShiftModifier);
    else if (e->button() == Qt::RightButton)
        control_->OnRButtonDown(at);
}

void CWylTextBlockWidget::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) control_->OnMouseMove(toPoint(e->position()));
}

void CWylTextBlockWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) control_->OnLButtonUp();
}

void CWylTextBlockWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends this in place of the second press, so that press does not pass through
    // OnLButtonDown.
    if (e->button() == Qt::LeftButton)
        control_->OnLButtonDblClk(toPoint(e->position()), e->modifiers() & Qt::ShiftModifier);
}

void CWylTextBlockWidget::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    control_->OnSetFocus();
}

void CWylTextBlockWidget::focusOutEvent(QFocusEvent* e) {
    control_->OnKillFocus();
    QAbstractScrollArea::focusOutEvent(e);
}

void CWylTextBlockWidget::scrollContentsBy(int dx, int dy) {
    if (settingBars_) return;
    // The deltas only tell which bar moved; the control gets the absolute position. A bar dragged
    // from 40 to 70 sends 70.
    if (dy != 0) control_->OnScroll(true, SB_THUMBTRACK, verticalScrollBar()->value());
    if (dx != 0) control_->OnScroll(false, SB_THUMBTRACK, horizontalScrollBar()->value());
}

// Tab is typed into the text, never used to leave the control.
bool CWylTextBlockWidget::focusNextPrevChild(bool) {
    // When this returns false Qt passes Tab on to keyPressEvent, which types it.
    return false;
}
