/*
 * Builds the texts of the program's message boxes and shows them through Dialogs().MessageBox, one
 * TMessageRequest per box. Two helpers carry the shapes that repeat: AskYesNo for Yes/No
 * questions, whose answer is true only for Yes, and ShowWarning for an Ok box captioned "Warning".
 * Lines within a text are separated by "\r\n".
 */
#include "MessageBoxes.h"

#include "Application.h"
#include "Dialogs.h"

namespace {

bool AskYesNo(QWidget* Owner, const QString& Caption, const QString& Text, TMsgDlgType Type,
              bool CentreOnScreen) {
    // Fields not set here keep their default values.
    TMessageRequest request;
    request.Caption = Caption;
    request.Text = Text;
    request.Type = Type;
    request.Buttons = TMsgDlgButtons::YesNo;
    request.CentreOnScreen = CentreOnScreen;
    // Any result other than TModalResult::Yes gives false.
    return Dialogs().MessageBox(Owner, request) == TModalResult::Yes;
}

void ShowWarning(QWidget* Owner, const QString& Text) {
    TMessageRequest request;
    request.Caption = QStringLiteral("Warning");
    request.Text = Text;
    request.Type = TMsgDlgType::Warning;
    request.Buttons = TMsgDlgButtons::Ok;
    // The result is ignored, since the box only informs.
    Dialogs().MessageBox(Owner, request);
}

QString UnreadableBoundsText(const std::vector<TUnreadableBound>& Bounds) {
    QString text = QStringLiteral("The date range in this job file does not read in your date and time format:");
    for (const TUnreadableBound& bound : Bounds)
        text += QStringLiteral("\r\n") + QString::fromStdString(bound.Key) + QStringLiteral("=") +
                (bound.Text.empty() ? QStringLiteral("(missing or empty)") : QString::fromStdString(bound.Text));
    return text + QStringLiteral("\r\nSuch a bound now reads as 30 December 1899 or midnight; set it again before "
                                 "you run or save the job.");
}

}  // namespace

bool ConfirmClose(QWidget* Owner) {
    // Centred on the screen, unlike the replace question.
    return AskYesNo(Owner, QStringLiteral("Confirm"),
                    QStringLiteral("Do You  Want To Close ") + ApplicationTitle() + QStringLiteral("?"),
                    TMsgDlgType::Confirmation, true);
}

bool ConfirmReplace(QWidget* Owner, const QString& Path) {
    return AskYesNo(Owner, QStringLiteral("Warning"),
                    Path + QStringLiteral(" already exists.\r\nDo you want to replace it?"),
                    TMsgDlgType::Warning, false);
}

void ShowSaveError(QWidget* Owner, int Code) {
    TMessageRequest request;
    request.Caption = QStringLiteral("Error");
    // Code appears in decimal after "Error Code: ".
    request.Text = QStringLiteral("An error occurred while trying to save this configuration to the file.\r\n"
                                  "Error Code: ") + QString::number(Code);
    request.Type = TMsgDlgType::Error;
    request.Buttons = TMsgDlgButtons::Ok;
    Dialogs().MessageBox(Owner, request);
}

void ShowUnreadableBounds(QWidget* Owner, const std::vector<TUnreadableBound>& Bounds) {
    ShowWarning(Owner, UnreadableBoundsText(Bounds));
}

void ShowJobFindings(QWidget* Owner, const std::vector<TJobFinding>& Findings,
                     const std::vector<TUnreadableBound>& Bounds) {
    // Unreadable bounds, when there are any, come first in the same box, followed by a blank line.
    QString text = Bounds.empty() ? QString() : UnreadableBoundsText(Bounds) + QStringLiteral("\r\n\r\n");
    text += QStringLiteral("These lines of the job file do not say what they mean; it was opened as it reads:");
    // At most MaxShownFindings findings are listed, and a Line of 0 or less gives no line prefix;
    // e.g. if the limit were 10, 13 findings would give ten lines and then "(and 3 more)".
    for (size_t i = 0; i < Findings.size() && i < MaxShownFindings; ++i)
        text += QStringLiteral("\r\n") +
                (Findings[i].Line > 0 ? QStringLiteral("line %1: ").arg(Findings[i].Line) : QString()) +
                QString::fromStdString(Findings[i].Message);
    if (Findings.size() > MaxShownFindings)
        text += QStringLiteral("\r\n(and %1 more)").arg(Findings.size() - MaxShownFindings);
    ShowWarning(Owner, text);
}

void ShowPseudoFileSystemRefusal(QWidget* Owner, const QString& Path, const QString& FileSystem) {
    ShowWarning(Owner, Path + QStringLiteral(" is on the kernel's ") + FileSystem +
                           QStringLiteral(" file system: its entries are the system's state, not files to delete.\r\n"
                                          "It cannot be added."));
}

void ShowStatusDetails(QWidget* Owner, const QString& Message) {
    TMessageRequest request;
    request.Caption = QStringLiteral("Status");
    // An empty message still opens a box, with a text saying there is none.
    request.Text = Message.isEmpty() ? QStringLiteral("The status bar holds no message.") : Message;
    request.Type = TMsgDlgType::Information;
    request.Buttons = TMsgDlgButtons::Ok;
    Dialogs().MessageBox(Owner, request);
}

void ShowUnsafeFolders(QWidget* Owner, const std::vector<std::pair<std::string, std::string>>& Folders) {
    QString text = QStringLiteral("These folders were not walked, since another user could choose where they lead:");
    // One line per folder: its path, a colon, then its reason.
    for (const auto& [path, reason] : Folders)
        text += QStringLiteral("\r\n") + QString::fromStdString(path) + QStringLiteral(": ") + QString::fromStdString(reason);
    ShowWarning(Owner, text);
}
