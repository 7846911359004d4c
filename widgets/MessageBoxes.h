// The window's own message boxes, with their exact captions, icons, texts and buttons.
#pragma once

#include "JobFileCheck.h"
#include "Purgell.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

class QWidget;

// "Do You  Want To Close <title>?" (caption "Confirm", question mark, centred on the screen);
// true only when the user answers "&Yes".
bool ConfirmClose(QWidget* Owner);
// "<path> already exists.\r\nDo you want to replace it?" (caption "Warning", exclamation);
// true only when the user answers "&Yes".
bool ConfirmReplace(QWidget* Owner, const QString& Path);
// The failed save's message (caption "Error", stop icon, one OK button) with its code.
void ShowSaveError(QWidget* Owner, int Code);
// Names the date range's bounds that did not read when a job was opened, one line each with its
// key and text (caption "Warning", exclamation, one OK button).
void ShowUnreadableBounds(QWidget* Owner, const std::vector<TUnreadableBound>& Bounds);
// Lists the findings of a job file just opened, "line N: message" each (the first MaxShownFindings,
// then how many more), after the bounds that did not read when there are any: one box (caption
// "Warning", exclamation, one OK button).
void ShowJobFindings(QWidget* Owner, const std::vector<TJobFinding>& Findings,
                     const std::vector<TUnreadableBound>& Bounds);
inline constexpr size_t MaxShownFindings = 20;
// "<path> is on the kernel's <name> file system ..." (caption "Warning", exclamation, OK): "&Add"
// refuses such a folder.
void ShowPseudoFileSystemRefusal(QWidget* Owner, const QString& Path, const QString& FileSystem);
// The whole of the status bar's message (caption "Status", information icon, one OK button).
void ShowStatusDetails(QWidget* Owner, const QString& Message);
// Names each listed folder the run did not walk because another user could redirect its path,
// with the reason (caption "Warning", exclamation, one OK button).
void ShowUnsafeFolders(QWidget* Owner, const std::vector<std::pair<std::string, std::string>>& Folders);
