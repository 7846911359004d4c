// A read-only memo: lines of text with both scroll bars, whose lines are a TStrings, so that the
// engine writes its results straight into it.
//
// Built for long runs: the lines are kept as bytes in one buffer (about 8 bytes a line besides the
// text), an appended line costs no painting, and only the visible lines are drawn. The view catches
// up with the lines once per pass of Qt's event loop (or of a run's progress display), following
// the last line as a memo does while lines are appended. Selection is by whole lines; Ctrl+C copies
// the selected lines, Ctrl+A selects all; with SetRemovable, Delete and "&Remove" ask to take a line out. With SetElideCommonFolder, a line too wide for the view
// is drawn with the middle of the folder that all lines share (after any "NOT DELETED: ") elided,
// so that what differs stays in sight; its tool tip and a copy give the whole line.
#pragma once

#include "RunResult.h"
#include "Strings.h"

#include <QAbstractScrollArea>

#include <map>

#include <string>
#include <string_view>
#include <vector>

class TMemo;

// The memo's lines. Each change tells the memo, which repaints later.
class TMemoLines final : public TStrings {
public:
    explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}

    int Count() const override { return static_cast<int>(FEnds.size()); }
    std::string Get(int Index) const override { return std::string(View(Index)); }
    int Add(const std::string& S) override;
    void Clear() override;
    void Delete(int Index) override;
    void Assign(const TStrings& Source) override;

    // Line Index without a copy; valid until the lines change. Throws std::out_of_range.
    std::string_view View(int Index) const;
    // Index of the line with the most bytes; -1 when there are no lines.
    int LongestLine() const noexcept { return FLongest; }
    // The folder every line starts with (after "NOT DELETED: "), up to and with its last "/".
    const std::string& CommonFolder() const noexcept { return FCommonFolder; }

    static constexpr std::string_view RefusedPrefix = RefusedLinePrefix;

private:
    void CheckIndex(int Index) const;
    void FindLongest();
    void NarrowCommonFolder(std::string_view Line, bool First);
    void FindCommonFolder();

    TMemo& FMemo;
    std::string FText;          // every line's bytes, one after the other
    std::vector<size_t> FEnds;  // line i is FText[FEnds[i-1] (or 0), FEnds[i])
    int FLongest = -1;
    std::string FCommonFolder;
};

class TMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TMemo(QWidget* Parent = nullptr);

    TStrings& Lines() noexcept { return FLines; }
    const TMemoLines& Lines() const noexcept { return FLines; }

    // The lines shown from the top of the view, and the selected ones (FirstSelected..LastSelected,
    // -1 when none).
    int TopLine() const;
    int FirstSelected() const noexcept;
    int LastSelected() const noexcept;
    void SelectAll();
    // The selected lines joined by "\n", as Ctrl+C puts them on the clipboard.
    QString SelectedText() const;

    // Brings the view up to date with the lines now (Qt does it on its own at the next chance).
    void SyncView();
    // Whether lines too wide for the view elide the middle of their common folder (off at first).
    void SetElideCommonFolder(bool Value);
    // Line Index as drawn.
    QString DisplayText(int Index) const;
    // Whether the Delete key and the context menu's "&Remove" ask to take a line out (off at
    // first): they emit removeRequested with the current line, or the line under the mouse.
    void SetRemovable(bool Value) noexcept { FRemovable = Value; }
    // A note that line Line's tool tip gives after the line (such as why a file was not deleted);
    // the notes go when the lines are emptied or changed other than by adding.
    void SetLineNote(int Line, const QString& Note);
    QString LineNote(int Line) const;

signals:
    void removeRequested(int Line);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    friend class TMemoLines;
    void LinesAdded();    // from TMemoLines: the view follows the last line
    void LinesChanged();  // from TMemoLines: anything else

    void ScheduleSync();
    int LineHeight() const;
    int VisibleLineCount() const;
    int LineAt(int Y) const;
    int TextWidth(int Index) const;
    void UpdateScrollRanges();
    void MoveCurrent(int Line, bool Extend);
    void EnsureVisible(int Line);
    void CopySelection() const;

    TMemoLines FLines;
    bool FSyncPending = false;
    bool FFollowEnd = false;
    int FContentWidth = 0;  // widest line measured so far, in pixels
    int FCurrent = -1;      // the line with the keyboard focus
    int FAnchor = -1;       // where the selection started
    bool FElideCommonFolder = false;
    bool FRemovable = false;
    std::map<int, QString> FNotes;  // by line; only the few lines that have one
};
