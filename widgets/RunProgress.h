// Keeps the window alive during a run on the one thread: the run's result lines pass through to
// the memo's lines, and at most every RepaintInterval milliseconds (also between directories) the
// status label shows the counts so far and Qt paints and handles events. The run's stop button
// (captioned "&Stop" for the run) and Escape ask the engine to stop; a modal box the window shows
// during the run (the exit question) gets its input; every other click or key given during the run
// is dropped, so that no other command starts. The label then says how many files were deleted,
// not deleted or listed (from the engine's run result), and whether the run was stopped.
#pragma once

#include "Strings.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QAbstractButton;
class QLabel;
class QObject;
class TPurgell;
class TRunInputFilter;

class TRunProgress final : public TStrings {
public:
    // Hooks itself into Engine's per-directory progress, and StopButton and Escape into its stop
    // request, until it is destroyed.
    TRunProgress(TPurgell& Engine, TStrings& Target, QLabel& Status, QAbstractButton& StopButton);
    // The same for a run that lists (Preview) or changes files whatever the engine's preview switch
    // says (the act on what a preview listed).
    TRunProgress(TPurgell& Engine, TStrings& Target, QLabel& Status, QAbstractButton& StopButton, bool Preview);
    // Says the run stopped early unless Finish was called.
    ~TRunProgress() override;
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // The run has ended, at the end of the job or stopped: the final counts, the files not deleted
    // followed by RefusalTally when there is one ("1 read-only, 2 changed since they were listed").
    void Finish(const QString& RefusalTally = {});

    int Count() const override { return FTarget.Count(); }
    std::string Get(int Index) const override { return FTarget.Get(Index); }
    int Add(const std::string& S) override;
    void Clear() override;
    void Delete(int Index) override { FTarget.Delete(Index); }

    // How often the window is painted during a run (100 ms unless a test asks for every line).
    static void SetRepaintInterval(int Milliseconds);

    // The status texts, for a preview, a delete or a move to the trash; counts in the locale's digits.
    enum class TRunKind { Preview, Delete, Trash };
    static QString RunningText(TRunKind Kind, long Files, long Refused);
    static QString FinishedText(TRunKind Kind, long Files, long Refused, const QString& RefusalTally = {});
    static QString StoppedText(TRunKind Kind, long Files, long Refused);        // by an error
    static QString StoppedByUserText(TRunKind Kind, long Files, long Refused, const QString& RefusalTally = {});  // by Stop or Escape
    static QString StopCaption();

private:
    void Tick();
    void Show(const QString& Text);
    long Done() const;     // files deleted, trashed, or listed in preview, so far
    long NotDone() const;  // files and emptied folders refused, so far

    TPurgell& FEngine;
    TStrings& FTarget;
    QLabel& FStatus;
    const TRunKind FKind;
    bool FFinished = false;
    QElapsedTimer FSincePaint;
    QAbstractButton& FStopButton;
    const QString FStopButtonText;  // its caption before the run
    std::unique_ptr<TRunInputFilter> FInputFilter;
};

// Keeps the window alive while an undo puts a trash run's files back, as TRunProgress does for a
// run: the lines pass through to the memo's lines, and at most every RepaintInterval milliseconds
// the window is painted and answers the window system. An undo cannot be stopped: every click or
// key given meanwhile is dropped, except in a modal box (the exit question). In a preview each line
// of a file the undo would put back reads "would restore: " and its path.
class TUndoProgress final : public TStrings {
public:
    TUndoProgress(TStrings& Target, QLabel& Status, bool Preview);
    ~TUndoProgress() override;
    TUndoProgress(const TUndoProgress&) = delete;
    TUndoProgress& operator=(const TUndoProgress&) = delete;

    int Count() const override { return FTarget.Count(); }
    std::string Get(int Index) const override { return FTarget.Get(Index); }
    int Add(const std::string& S) override;
    void Clear() override { FTarget.Clear(); }
    void Delete(int Index) override { FTarget.Delete(Index); }

    static constexpr std::string_view WouldRestorePrefix = "would restore: ";

private:
    TStrings& FTarget;
    const bool FPreview;
    QElapsedTimer FSincePaint;
    std::unique_ptr<QObject> FInputFilter;
};
