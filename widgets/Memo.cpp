/*
 * Holds the memo's lines in a compact form and draws them. TMemoLines keeps all the bytes in FText
 * and each line's end offset in FEnds, along with the index of the longest line and the folder
 * prefix every line shares. Each change calls back into its TMemo: LinesAdded for appends and
 * LinesChanged for anything else. Neither callback repaints; ScheduleSync queues one SyncView on
 * the event loop, which widens the horizontal range, updates both scroll ranges and, after
 * appends, scrolls to the end. Painting draws only the visible rows, and selection, keys, mouse,
 * tool tips and the context menu all work on whole line indices.
 */
#include "Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int TextMargin = 2;  // pixels left of the text

QString Decode(std::string_view Bytes) {
    // The length is passed explicitly, so views into FText decode without needing a terminating
    // null.
    return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

}  // namespace

// ---- TMemoLines ----------------------------------------------------------------------------

void TMemoLines::CheckIndex(int Index) const {
    // Valid indices are 0 to Count()-1; anything else throws rather than reading FEnds out of
    // range.
    if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds");
}

std::string_view TMemoLines::View(int Index) const {
    CheckIndex(Index);
    const size_t start = Index == 0 ? 0 : FEnds[static_cast<size_t>(Index) - 1];
    return std::string_view(FText).substr(start, FEnds[static_cast<size_t>(Index)] - start);
}

int TMemoLines::Add(const std::string& S) {
    // No separator is stored; the end offsets alone split the lines.
    FText.append(S);
    FEnds.push_back(FText.size());
    const int index = Count() - 1;
    // The common folder is narrowed from this one line, so an append does not rescan every line.
    NarrowCommonFolder(S, index == 0);
    // Only a strictly longer line takes over, so among lines of equal length the earliest stays
    // the longest.
    if (FLongest < 0 || S.size() > View(FLongest).size()) FLongest = index;
    // The memo is told last, once the line, the longest index and the folder are all in place.
    FMemo.LinesAdded();
    return index;
}

void TMemoLines::Clear() {
    // Swapping gives the memory of a long run back at once.
    std::string().swap(FText);
    std::vector<size_t>().swap(FEnds);
    FLongest = -1;
    FCommonFolder.clear();
    // LinesChanged then drops the notes and clamps the cursor and anchor to -1, leaving no
    // selection.
    FMemo.LinesChanged();
}

void TMemoLines::Delete(int Index) {
    CheckIndex(Index);
    const size_t start = Index == 0 ? 0 : FEnds[static_cast<size_t>(Index) - 1];
    const size_t length = FEnds[static_cast<size_t>(Index)] - start;
    FText.erase(start, length);
    FEnds.erase(FEnds.begin() + Index);
    for (size_t i = static_cast<size_t>(Index); i < FEnds.size(); ++i) FEnds[i] -= length;
    // When the longest line itself goes, a full rescan is needed; when it lies after the deleted
    // line, it just shifts down one index.
    if (FLongest == Index)
        FindLongest();
    else if (FLongest > Index)
        --FLongest;
    // Removing a line can widen the common folder, which narrowing cannot undo, so the folder is
    // rebuilt from all the lines.
    FindCommonFolder();
    FMemo.LinesChanged();
}

void TMemoLines::Assign(const TStrings& Source) {
    if (&Source == this) return;
    // The new buffer is built apart and then swapped in, so the old lines stay intact until Source
    // has been read in full.
    std::string text;
    std::vector<size_t> ends;
    ends.reserve(static_cast<size_t>(Source.Count()));
    for (int i = 0; i < Source.Count(); ++i) {
        text += Source.Get(i);
        ends.push_back(text.size());
    }
    FText.swap(text);
    FEnds.swap(ends);
    // Nothing of the old state applies, so the longest line and the common folder are recomputed
    // from scratch.
    FindLongest();
    FindCommonFolder();
    // Assign counts as a change, not an append: the view goes back to the top instead of following
    // the end.
    FMemo.LinesChanged();
}

namespace {

std::string_view WithoutRefusal(std::string_view Line) {
    // RefusedPrefix is stripped only when the line starts with it, so the common folder is taken
    // from the path after it.
    if (Line.substr(0, TMemoLines::RefusedPrefix.size()) == TMemoLines::RefusedPrefix)
        Line.remove_prefix(TMemoLines::RefusedPrefix.size());
    return Line;
}

}  // namespace

// Costs a comparison of the common folder's length per line.
void TMemoLines::NarrowCommonFolder(std::string_view Line, bool First) {
    // Example: "/a/b/x" first gives "/a/b/"; then "/a/c/y" shares "/a/" with it (same 3), whose
    // last slash is at 2, so the folder becomes "/a/".
    const std::string_view path = WithoutRefusal(Line);
    size_t same = 0;
    // The first line offers its whole path; each later line keeps only the prefix it shares with
    // the folder so far.
    if (First) {
        same = path.size();
    } else {
        const size_t limit = std::min(FCommonFolder.size(), path.size());
        while (same < limit && FCommonFolder[same] == path[same]) ++same;
    }
    // Cuts the match back to its last slash, so only whole folder names count; with no slash in
    // the match, the folder becomes empty.
    const size_t slash = path.substr(0, same).rfind('/');
    const size_t length = slash == std::string_view::npos ? 0 : slash + 1;
    // resize only ever shortens here, since length is at most same, and same is at most the
    // folder's size.
    if (First)
        FCommonFolder.assign(path.substr(0, length));
    else
        FCommonFolder.resize(length);
}

void TMemoLines::FindCommonFolder() {
    FCommonFolder.clear();
    for (int i = 0; i < Count(); ++i) NarrowCommonFolder(View(i), i == 0);
}

void TMemoLines::FindLongest() {
    FLongest = -1;
    size_t longest = 0;
    for (int i = 0; i < Count(); ++i) {
        const size_t length = View(i).size();
        // The first line is always taken; later ones only when strictly longer, matching Add's
        // rule for ties.
        if (FLongest < 0 || length > longest) {
            FLongest = i;
            longest = length;
        }
    }
}

// ---- TMemo ---------------------------------------------------------------------------------

TMemo::TMemo(QWidget* Parent) : QAbstractScrollArea(Parent), FLines(*this) {
    // With both scroll bars always shown, the viewport size does not change as lines come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Gives the empty memo its first ranges.
    UpdateScrollRanges();
}

// At least 1, so dividing by the line height never divides by zero.
int TMemo::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

// Counts whole lines only, and at least 1; e.g. a 100-pixel view with 16-pixel lines shows 6.
int TMemo::VisibleLineCount() const { return std::max(1, viewport()->height() / LineHeight()); }

int TMemo::TopLine() const { return verticalScrollBar()->value(); }

// A Y above the viewport gives the line before the top; otherwise it counts whole line heights
// down from the top, e.g. Y 40 with 16-pixel lines and top 10 gives 12. Results past the last line
// are not clamped; callers check them.
int TMemo::LineAt(int Y) const { return TopLine() + (Y < 0 ? -1 : Y / LineHeight()); }

int TMemo::TextWidth(int Index) const {
    if (Index < 0 || Index >= FLines.Count()) return 0;
    // Measures the displayed text, so with eliding on the width depends on the viewport's width.
    return fontMetrics().horizontalAdvance(DisplayText(Index));
}

void TMemo::SetElideCommonFolder(bool Value) {
    FElideCommonFolder = Value;
    // Resetting the measured width lets the horizontal range shrink to the new widths.
    FContentWidth = 0;
    ScheduleSync();
}

QString TMemo::DisplayText(int Index) const {
    const std::string_view line = FLines.View(Index);
    const QString full = Decode(line);
    const int room = viewport()->width() - 2 * TextMargin;
    // The line stays whole when eliding is off, the common folder is empty or just "/", or the
    // line fits.
    if (!FElideCommonFolder || FLines.CommonFolder().size() < 2 || fontMetrics().horizontalAdvance(full) <= room)
        return full;
    // head is the length of any refused prefix: the line's length minus its length without that
    // prefix.
    const size_t head = line.size() - WithoutRefusal(line).size();
    const std::string& common = FLines.CommonFolder();
    const QString prefix = Decode(line.substr(0, head));
    const QString folder = Decode(common);
    // The rest starts after the prefix and the whole common folder, since every line begins with
    // that folder once the prefix is removed.
    const QString rest = Decode(line.substr(head + common.size()));
    // The folder keeps at least its ends ("/home/…/") however narrow the view.
    const int minimum = fontMetrics().horizontalAdvance(QStringLiteral("/home/\u2026/"));
    // The folder gets whatever room the prefix and the rest leave, never less than minimum; e.g.
    // 300 pixels of room with 220 taken leaves 80, and the folder is elided in the middle to fit.
    const int budget = std::max(minimum, room - fontMetrics().horizontalAdvance(prefix + rest));
    return prefix + fontMetrics().elidedText(folder, Qt::ElideMiddle, budget) + rest;
}

int TMemo::FirstSelected() const noexcept {
    // A selection needs both ends set; otherwise there is none.
    return FAnchor < 0 || FCurrent < 0 ? -1 : std::min(FAnchor, FCurrent);
}

int TMemo::LastSelected() const noexcept {
    return FAnchor < 0 || FCurrent < 0 ? -1 : std::max(FAnchor, FCurrent);
}

void TMemo::LinesAdded() {
    // An append only sets the follow flag; the scroll itself happens in SyncView.
    FFollowEnd = true;
    ScheduleSync();
}

void TMemo::LinesChanged() {
    // Notes are keyed by line index, which may stop meaning the same line after a delete or an
    // assign, so they all go.
    FNotes.clear();
    const int last = FLines.Count() - 1;
    // Clamps the cursor and the anchor to the last line, which is -1 when there are no lines,
    // leaving no selection.
    if (FCurrent > last) FCurrent = last;
    if (FAnchor > last) FAnchor = last;
    FContentWidth = 0;
    FFollowEnd = false;
    verticalScrollBar()->setValue(0);
    ScheduleSync();
}

void TMemo::ScheduleSync() {
    // At most one SyncView is queued, however many lines arrive before the event loop runs;
    // SyncView clears the flag.
    if (FSyncPending) return;
    FSyncPending = true;
    // Queued, so SyncView runs later from the event loop rather than inside the caller's Add.
    QMetaObject::invokeMethod(this, [this] { SyncView(); }, Qt::QueuedConnection);
}

void TMemo::SyncView() {
    FSyncPending = false;
    // Only the line with the most bytes is measured, and the width only grows here; painting
    // widens it when another line draws wider.
    FContentWidth = std::max(FContentWidth, TextWidth(FLines.LongestLine()));
    UpdateScrollRanges();
    // Following the end is a one-shot request from LinesAdded and is cleared after use.
    if (FFollowEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    FFollowEnd = false;
    viewport()->update();
}

void TMemo::UpdateScrollRanges() {
    const int visible = VisibleLineCount();
    // Vertical values are line indices, and the maximum puts the last line at the bottom: 100
    // lines with 6 visible gives 0..94.
    verticalScrollBar()->setRange(0, std::max(0, FLines.Count() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    // Horizontal values are pixels: the content width plus both margins, minus the view's width,
    // and 0 when everything fits.
    horizontalScrollBar()->setRange(0, std::max(0, FContentWidth + 2 * TextMargin - width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void TMemo::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    const int height = LineHeight();
    const int ascent = fontMetrics().ascent();
    // Text starts at the margin, shifted left by the horizontal scroll position.
    const int x = TextMargin - horizontalScrollBar()->value();
    const int first = TopLine();
    // Goes one line past the visible count, so a partly shown line at the bottom is drawn too;
    // clamped to the last line, so with no lines the loop does not run.
    const int last = std::min(FLines.Count() - 1, first + VisibleLineCount());
    const int selFirst = FirstSelected(), selLast = LastSelected();
    int widest = FContentWidth;
    for (int line = first; line <= last; ++line) {
        const int y = (line - first) * height;
        const QRect band(0, y, viewport()->width(), height);
        const QString text = DisplayText(line);
        const bool selected = line >= selFirst && line <= selLast && selFirst >= 0;
        if (selected) painter.fillRect(band, palette().color(group, QPalette::Highlight));
        painter.setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPoint(x, y + ascent), text);
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
        // The dotted focus frame marks the current line only while the memo has the focus.
        if (line == FCurrent && hasFocus()) {
            painter.setPen(QPen(palette().color(group, QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(band.adjusted(0, 0, -1, -1));
        }
    }
    // A line wider than the widest measured widens the horizontal range on the next pass.
    if (widest > FContentWidth) {
        FContentWidth = widest;
        ScheduleSync();
    }
}

void TMemo::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    if (FElideCommonFolder) {
        FContentWidth = 0;  // the elided lines' widths follow the view's
        ScheduleSync();
    }
    // The ranges follow the new viewport size at once, even while a sync is queued.
    UpdateScrollRanges();
}

// Notes are stored by index and cleared by LinesChanged, so they last only until the lines change
// other than by appending.
void TMemo::SetLineNote(int Line, const QString& Note) { FNotes[Line] = Note; }

QString TMemo::LineNote(int Line) const {
    const auto found = FNotes.find(Line);
    return found == FNotes.end() ? QString() : found->second;
}

bool TMemo::viewportEvent(QEvent* Event) {
    // Only tool tip events are handled here; every other viewport event goes to the base class.
    if (Event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(Event);
    const auto* help = static_cast<QHelpEvent*>(Event);
    const int line = LineAt(help->pos().y());
    if (line >= 0 && line < FLines.Count()) {
        const QString full = Decode(FLines.View(line));
        const QString note = LineNote(line);
        // A tip shows only when the drawn line is elided or has a note; it gives the full line,
        // then the note on a line of its own.
        if (DisplayText(line) != full || !note.isEmpty()) {
            QToolTip::showText(help->globalPos(), note.isEmpty() ? full : full + u'\n' + note, viewport());
            return true;
        }
    }
    // Anywhere else, an open tip is hidden and the event is reported as handled, so the base class
    // does not act on it.
    QToolTip::hideText();
    Event->ignore();
    return true;
}

void TMemo::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    // A new font changes every width and the line height, so the widest width is measured again.
    if (Event->type() == QEvent::FontChange) {
        FContentWidth = 0;
        ScheduleSync();
    }
}

void TMemo::EnsureVisible(int Line) {
    if (Line < TopLine())
        verticalScrollBar()->setValue(Line);
    else if (Line >= TopLine() + VisibleLineCount())
        verticalScrollBar()->setValue(Line - VisibleLineCount() + 1);
}

void TMemo::MoveCurrent(int Line, bool Extend) {
    // With no lines there is nothing to make current, and FCurrent is left as it is.
    if (FLines.Count() == 0) return;
    // Clamping makes the page keys and drags past either end land on the first or last line.
    FCurrent = std::clamp(Line, 0, FLines.Count() - 1);
    // Without Shift, or with no anchor yet, the selection collapses to the current line.
    if (!Extend || FAnchor < 0) FAnchor = FCurrent;
    EnsureVisible(FCurrent);
    viewport()->update();
}

void TMemo::SelectAll() {
    if (FLines.Count() == 0) return;
    FAnchor = 0;
    FCurrent = FLines.Count() - 1;
    viewport()->update();
}

QString TMemo::SelectedText() const {
    QString text;
    const int first = FirstSelected();
    if (first < 0) return text;
    for (int line = first; line <= LastSelected(); ++line) {
        // Lines are joined with "\n", with none after the last.
        if (line > first) text += QLatin1Char('\n');
        text += Decode(FLines.View(line));
    }
    return text;
}

void TMemo::CopySelection() const {
    // The clipboard is left untouched when nothing is selected.
    if (FirstSelected() >= 0) QApplication::clipboard()->setText(SelectedText());
}

void TMemo::keyPressEvent(QKeyEvent* Event) {
    if (Event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (Event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool extend = Event->modifiers() & Qt::ShiftModifier;
    const int current = std::max(FCurrent, 0);
    switch (Event->key()) {
        case Qt::Key_Up: MoveCurrent(FCurrent < 0 ? 0 : current - 1, extend); return;
        case Qt::Key_Down: MoveCurrent(FCurrent < 0 ? 0 : current + 1, extend); return;
        case Qt::Key_PageUp: MoveCurrent(current - VisibleLineCount(), extend); return;
        case Qt::Key_PageDown: MoveCurrent(current + VisibleLineCount(), extend); return;
        case Qt::Key_Home: MoveCurrent(0, extend); return;
        case Qt::Key_End: MoveCurrent(FLines.Count() - 1, extend); return;
        // Left and Right scroll by the horizontal single step, two average character widths.
        case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
        case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
        case Qt::Key_Delete:
            // Delete only asks: removeRequested carries the line, and the receiver changes the
            // lines. Otherwise the key falls through to the base class.
            if (FRemovable && FCurrent >= 0 && FCurrent < FLines.Count()) {
                emit removeRequested(FCurrent);
                return;
            }
            break;
        default: break;
    }
    QAbstractScrollArea::keyPressEvent(Event);
}

void TMemo::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(Event);
    const int line = LineAt(Event->position().toPoint().y());
    // Clicks below the last line do nothing.
    if (line < FLines.Count()) MoveCurrent(line, Event->modifiers() & Qt::ShiftModifier);
}

void TMemo::mouseMoveEvent(QMouseEvent* Event) {
    // Dragging with the left button extends the selection; lines beyond either edge of the view
    // are clamped to the lines and scrolled into view by EnsureVisible.
    if (Event->buttons() & Qt::LeftButton) MoveCurrent(LineAt(Event->position().toPoint().y()), true);
}

void TMemo::contextMenuEvent(QContextMenuEvent* Event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, [this] { CopySelection(); });
    copy->setEnabled(FirstSelected() >= 0);
    menu.addAction(tr("Select &All"), this, [this] { SelectAll(); })->setEnabled(FLines.Count() > 0);
    if (FRemovable) {
        // A mouse menu targets the line under the pointer, a keyboard menu the current line; the
        // line is captured now, so the action still refers to it when chosen.
        const int line = Event->reason() == QContextMenuEvent::Mouse ? LineAt(Event->pos().y()) : FCurrent;
        menu.addSeparator();
        QAction* remove = menu.addAction(tr("&Remove"), this, [this, line] { emit removeRequested(line); });
        // The object name lets the action be found by name.
        remove->setObjectName(QStringLiteral("miRemove"));
        // Disabled when the line lies outside the lines, such as after a right click below the
        // last one.
        remove->setEnabled(line >= 0 && line < FLines.Count());
    }
    menu.exec(Event->globalPos());
}
